/*
 * Pins the text form of the time stamps. Fixed times check padding and month numbering, and the
 * current-time calls are checked for shape and then against each other, since their value cannot
 * be known beforehand.
 */
#include "foundation/XUtility.h"

#include <gtest/gtest.h>

#include <regex>

TEST(TimeStamp, FieldsArePaddedAndMonthsCountFromOne)
{
    struct Case
    {
        int year, month0, day, hours, minutes, seconds, millis;
        const char* stamp;
    };
    const Case cases[] = {
        { 2021, 0, 2, 9, 5, 3, 7, "2021-01-02 09:05:03.007" },
        { 1999, 11, 31, 23, 59, 59, 999, "1999-12-31 23:59:59.999" },
        { 2024, 1, 29, 0, 0, 0, 0, "2024-02-29 00:00:00.000" },
    };
    for (const Case& c : cases)
    {
        // juce::Time counts months from 0, so month0 1 with day 29 gives 2024-02-29. The last
        // argument reads the fields as local time.
        const juce::Time time(c.year, c.month0, c.day, c.hours, c.minutes, c.seconds, c.millis, true);
        EXPECT_EQ(XUtility::XgetTimeStamp(time), juce::String(c.stamp));
        // The same text without the full stop and the milliseconds.
        EXPECT_EQ(XUtility::XgetTimeStampUpToSecond(time), juce::String(c.stamp).dropLastCharacters(4));
    }
}

TEST(TimeStamp, CurrentStampsHaveTheirShapeAndTheClockTextMatchesTheStampToTheSecond)
{
    EXPECT_TRUE(std::regex_match(XUtility::XgetCurrentTimeStamp().toStdString(),
                                 std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3})")));
    // Retry across a second boundary: the three calls must fall into the same second.
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        const juce::String before = XUtility::XgetCurrentTimeStampUpToSecond();
        const juce::String clock = XUtility::XgetSystemClock();
        const juce::String after = XUtility::XgetCurrentTimeStampUpToSecond();
        // Equal stamps on both sides of the clock read pin it to that second. If they differ, the
        // clock may belong to either, so the attempt proves nothing.
        if (before != after)
            continue;
        EXPECT_EQ(clock, before);
        EXPECT_TRUE(std::regex_match(clock.toStdString(), std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})")));
        return;
    }
    FAIL() << "the clock never stayed within one second";
}
