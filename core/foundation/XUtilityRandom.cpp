#include "foundation/XUtility.h"

juce::int64 XUtility::XgenerateRandom64BitNumber()
{
    return juce::Random(juce::Time::currentTimeMillis()).nextInt64();
}
