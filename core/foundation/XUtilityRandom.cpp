#include "foundation/XUtility.h"

juce::int64 XUtility::XgenerateRandom64BitNumber()
{
    juce::Random random(juce::Time::currentTimeMillis());
    return random.nextInt64();
}
