#pragma once
// The fixed list of time zones offered for the device clock: display name, daylight-saving
// flag and the zone value in the POSIX form of the TZ variable. Only the control engine
// carries it, beside the definitions the design files name their zones with; the daemon and
// the upgrade tool have no use for it and are built without it.
#include <juce_core/juce_core.h>

/** Row of the time-zone list, 0 to 99. Row 0 is the custom zone and also means "not found". */
enum OrvaneTimeZoneIndex : int
{
    ORVANE_TIME_ZONE_CUSTOM = 0,
    ORVANE_TIME_ZONE_LAST = 99
};

class XTimeZone
{
public:
    XTimeZone() = delete;

    static constexpr int C_numberOfTimeZones = 100;
    /** 100 rows of display name, daylight-saving flag ("true", "none" or "custom") and value. */
    static const juce::String C_timeZoneList[C_numberOfTimeZones * 3];

    /** Row with exactly this display name (rows 1 to 99); 0 when none or when empty. */
    static OrvaneTimeZoneIndex XgetTimeZoneIndexByName(const juce::String& name);
    /** First row with exactly this value (rows 1 to 99); 0 when none or when empty. */
    static OrvaneTimeZoneIndex XgetTimeZoneIndexByValue(const juce::String& value);
    /** Display name; empty for a row outside 0 to 99. */
    static const juce::String& XgetTimeZoneName(OrvaneTimeZoneIndex index);
    /** Zone value; empty for a row outside 0 to 99. */
    static const juce::String& XgetTimeZoneValue(OrvaneTimeZoneIndex index);
    /** True only when the row's flag is exactly "true". */
    static bool XisTimeZoneHasDLT(OrvaneTimeZoneIndex index);
};
