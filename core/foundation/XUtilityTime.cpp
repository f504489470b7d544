#include "foundation/XUtility.h"

juce::String XUtility::XgetTimeStamp(const juce::Time& time)
{
    // juce::Time counts months from 0; the stamp shows them from 1.
    return juce::String::formatted("%4d-%02d-%02d %02d:%02d:%02d.%03d",
                                   time.getYear(), time.getMonth() + 1, time.getDayOfMonth(),
                                   time.getHours(), time.getMinutes(), time.getSeconds(),
                                   time.getMilliseconds());
}

juce::String XUtility::XgetTimeStampUpToSecond(const juce::Time& time)
{
    return juce::String::formatted("%4d-%02d-%02d %02d:%02d:%02d",
                                   time.getYear(), time.getMonth() + 1, time.getDayOfMonth(),
                                   time.getHours(), time.getMinutes(), time.getSeconds());
}

juce::String XUtility::XgetCurrentTimeStamp()
{
    return XgetTimeStamp(juce::Time::getCurrentTime());
}

juce::String XUtility::XgetCurrentTimeStampUpToSecond()
{
    return XgetTimeStampUpToSecond(juce::Time::getCurrentTime());
}

juce::String XUtility::XgetSystemClock()
{
    return juce::Time::getCurrentTime().formatted(C_timeFormat);
}
