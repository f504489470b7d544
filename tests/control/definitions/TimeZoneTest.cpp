#include "definitions/XTimeZone.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <ctime>
#include <set>

using dravik::test::ScopedEnv;

namespace
{
OrvaneTimeZoneIndex zone(int row)
{
    return static_cast<OrvaneTimeZoneIndex>(row);
}
} // namespace

TEST(TimeZone, FullyKnownRows)
{
    const struct
    {
        int row;
        const char* name;
        bool dlt;
        const char* value;
    } rows[] = {
        { 0, "Custom TimeZone", false, "" },
        { 1, "(UTC-12:00) International Date Line West", false, "IDWL+12:00:00" },
        { 4, "(UTC-09:00) Alaska", true, "AKST+09:00:00AKDT+08:00:00" },
        { 5, "(UTC-08:00) Baja California", true, "PST+08:00:00PDT+07:00:00" },
        { 6, "(UTC-08:00) Pacific Time (US,Canada)", true, "PST+08:00:00PDT+07:00:00" },
        { 15, "(UTC-05:00) Eastern Time (US, Canada)", true, "EST+05:00:00EDT+04:00:00,M3.2.0,M11.1.0" },
        { 17, "(UTC-04:30) Caracas", false, "VET+04:30:00" },
        { 29, "(UTC-03:00) Salvador", true, "BRT+03:00:00" },
        { 33, "(UTC) Casablanca", false, "WET+00:00:00WEST-01:00:00" },
        { 36, "(UTC+01:00) Amsterdam, Berlin, Bern, Rme, Stockholm, Vienna", true, "CET-01:00:00CEST-02:00:00" },
        { 68, "(UTC+05:45) Kathmandu", false, "NPT-05:45:00" },
        { 88, "(UTC+10:00) Canberra, Melbourne, Sydney", true, "AEST-10AEDT-11,M10.1.0,M4.1.0/3" },
        { 94, "(UTC+12:00) Auckland, Wellington", true, "NZST-12:00NZDT-13:00:00" },
        { 95, "(UTC+12:00) Fiji", false, "FJT-12:00:00FJST-13:00:00" },
        { 99, "(UTC+14:00) Kiritimati", false, "LINT-14:00:00" },
        { 3, "(UTC-10:00) Hawaii", false, "HAST+10:00:00" },
        // Central Standard Time as row 10, written apart from it.
        { 13, "(UTC-06:00) Saskatchewan", false, "CST+06:00" },
        { 98, "(UTC+13:00) Samoa", true, "WST-13:00:00WST-14:00:00" },
    };
    for (const auto& r : rows)
    {
        EXPECT_EQ(XTimeZone::XgetTimeZoneName(zone(r.row)), juce::String(r.name)) << r.row;
        EXPECT_EQ(XTimeZone::XgetTimeZoneValue(zone(r.row)), juce::String(r.value)) << r.row;
        EXPECT_EQ(XTimeZone::XisTimeZoneHasDLT(zone(r.row)), r.dlt) << r.row;
    }
    EXPECT_EQ(XTimeZone::C_timeZoneList[95 * 3 + 1], "custom");
}

TEST(TimeZone, DaylightSavingFlagsOfAllRows)
{
    const std::set<int> withDlt = { 4, 5, 6, 8, 9, 11, 12, 15, 16, 18, 19, 20, 22, 23, 24, 27, 28, 29, 31, 34, 36,
                                    37, 38, 39, 41, 42, 43, 44, 46, 48, 49, 50, 51, 56, 58, 62, 85, 88, 90, 94, 98 };
    for (int row = 0; row < 100; ++row)
    {
        EXPECT_EQ(XTimeZone::XisTimeZoneHasDLT(zone(row)), withDlt.count(row) == 1) << row;
        const juce::String& flag = XTimeZone::C_timeZoneList[row * 3 + 1];
        EXPECT_EQ(flag, withDlt.count(row) == 1 ? "true" : (row == 95 ? "custom" : "none")) << row;
    }
    for (int row : { 100, -1, 1000 })
        EXPECT_FALSE(XTimeZone::XisTimeZoneHasDLT(zone(row))) << row;
}

TEST(TimeZone, LookupByNameIsExact)
{
    EXPECT_EQ(XTimeZone::XgetTimeZoneIndexByName(""), 0);
    EXPECT_EQ(XTimeZone::XgetTimeZoneIndexByName("(UTC+05:45) Kathmandu"), 68);
    EXPECT_EQ(XTimeZone::XgetTimeZoneIndexByName("(utc+05:45) kathmandu"), 0);
    EXPECT_EQ(XTimeZone::XgetTimeZoneIndexByName("Custom TimeZone"), 0);
    EXPECT_EQ(XTimeZone::XgetTimeZoneIndexByName("(UTC+05:45) Kathmandu "), 0);

    // No two rows share a display name: each name leads back to its own row.
    for (int row = 1; row < 100; ++row)
        EXPECT_EQ(XTimeZone::XgetTimeZoneIndexByName(XTimeZone::XgetTimeZoneName(zone(row))), row) << row;
}

TEST(TimeZone, LookupByValueGivesTheLowestRowOfASharedValue)
{
    const std::vector<std::vector<int>> shared = {
        { 5, 6 }, { 8, 9 }, { 11, 12 }, { 36, 37, 38, 39 }, { 42, 43, 44, 46, 48, 49, 51 }, { 52, 54 }, { 66, 67 }, { 75, 80 },
    };
    for (int row = 1; row < 100; ++row)
    {
        int expected = row;
        for (const auto& group : shared)
            for (int member : group)
                if (member == row)
                    expected = group.front();
        EXPECT_EQ(XTimeZone::XgetTimeZoneIndexByValue(XTimeZone::XgetTimeZoneValue(zone(row))), expected) << row;
    }
    EXPECT_EQ(XTimeZone::XgetTimeZoneValue(zone(8)), "MST+07:00:00MDT+06:00:00");
    EXPECT_EQ(XTimeZone::XgetTimeZoneValue(zone(11)), "CST+06:00:00CDT+05:00:00");
    EXPECT_EQ(XTimeZone::XgetTimeZoneValue(zone(52)), "AST-03:00:00");
    EXPECT_EQ(XTimeZone::XgetTimeZoneValue(zone(66)), "IST-05:30:00");
    EXPECT_EQ(XTimeZone::XgetTimeZoneValue(zone(75)), "CST-08:00:00");
    EXPECT_EQ(XTimeZone::XgetTimeZoneIndexByValue("EET-02:00:00EEST-03:00:00"), 42);
    EXPECT_EQ(XTimeZone::XgetTimeZoneIndexByValue(""), 0);
    EXPECT_EQ(XTimeZone::XgetTimeZoneIndexByValue("XYZ+01:00:00"), 0);
}

TEST(TimeZone, RowsOutsideTheListGiveEmptyTexts)
{
    EXPECT_EQ(XTimeZone::XgetTimeZoneName(zone(100)), juce::String());
    EXPECT_EQ(XTimeZone::XgetTimeZoneValue(zone(100)), juce::String());
    EXPECT_EQ(XTimeZone::XgetTimeZoneName(zone(-1)), juce::String());
    EXPECT_EQ(XTimeZone::XgetTimeZoneName(zone(0)), "Custom TimeZone");
}

TEST(TimeZone, EveryValueIsAPosixZoneWithTheOffsetOfItsDisplayName)
{
    // The C library reads each value as the TZ variable would be read on the device; its
    // standard offset must be the one the display name shows.
    ScopedEnv tz("TZ", "UTC0");
    for (int row = 1; row < 100; ++row)
    {
        const juce::String name = XTimeZone::XgetTimeZoneName(zone(row));
        const juce::String value = XTimeZone::XgetTimeZoneValue(zone(row));
        ASSERT_TRUE(name.startsWith("(UTC")) << name;
        const juce::String offsetText = name.fromFirstOccurrenceOf("(UTC", false, false).upToFirstOccurrenceOf(")", false, false);
        long eastSeconds = 0;
        if (offsetText.isNotEmpty())
        {
            ASSERT_TRUE(offsetText.length() == 6 && (offsetText[0] == '+' || offsetText[0] == '-') && offsetText[3] == ':') << name;
            eastSeconds = offsetText.substring(1, 3).getIntValue() * 3600L + offsetText.substring(4).getIntValue() * 60L;
            if (offsetText[0] == '-')
                eastSeconds = -eastSeconds;
        }

        ::setenv("TZ", value.toRawUTF8(), 1);
        ::tzset();
        EXPECT_EQ(::timezone, -eastSeconds) << row << " " << value;
        const juce::String letters("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
        const juce::String standardName = value.initialSectionContainingOnly(letters);
        EXPECT_STREQ(::tzname[0], standardName.toRawUTF8()) << row;
        // A second abbreviation after the offset names the daylight-saving time.
        const bool hasDaylightPart = value.substring(standardName.length()).upToFirstOccurrenceOf(",", false, false).containsAnyOf(letters);
        EXPECT_EQ(::daylight != 0, hasDaylightPart) << row << " " << value;
    }
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
}
