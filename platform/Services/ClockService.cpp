/*
 * Turns seconds since the epoch into local texts, and moves time between the system clock, the
 * board clock and the stored settings. The boot sequence in init() reads the stored settings
 * first, because they choose between NTP and the board clock, and records the zone abbreviation
 * last. Later calls build on what boot left behind: the date of the last board synchronisation,
 * and the abbreviation and hour against which the next zone check compares. The board pointer must
 * be set before init(), or the board-clock path only logs a failure.
 */
#include "Services/ClockService.h"

#include "Board/DravikPlatformLogic.h"
#include "DataModel/DataModelArchive.h"
#include "DataModel/DataModelContainer.h"
#include "Utility/DaemonInstance.h"
#include "Utility/Log.h"

#include "board/XSystemClock.h"

#include <fstream>
#include <iostream>
#include <mutex>
#include <new>
#include <thread>

namespace
{
const char* const C_NtpKey = "/Sys/NTPEnable";
const char* const C_TimeZoneKey = "/Sys/TimeZone";

std::string format_local(int64_t seconds, const char* format)
{
    const struct tm local = DravikClock::local_time_of(seconds);
    char text[64];
    const size_t length = std::strftime(text, sizeof text, format, &local);
    // strftime returns 0 when the result does not fit and leaves the buffer undefined, so the text
    // is built from the returned length and comes out empty in that case.
    return std::string(text, length);
}

/** The zone abbreviation in force now, cut or padded with NUL to four characters. */
std::string current_abbreviation(int64_t seconds)
{
    std::string zone = format_local(seconds, "%Z");
    // The fixed size makes "CET" plus one NUL differ from "CEST", and an unset record (size 0)
    // differ from every zone.
    zone.resize(DravikClock::C_ZoneAbbreviationSize, '\0');
    return zone;
}
} // namespace

namespace
{
DaemonInstance<DravikClock> g_instance;
} // namespace

DravikClock* DravikClock::GetInstance()
{
    return g_instance.get([] { return new DravikClock(); });
}

void DravikClock::ClearInstance()
{
    delete g_instance.take();
}

DravikClock::DravikClock() = default;

int64_t DravikClock::system_time()
{
    return dravik::clock::systemNow();
}

struct tm DravikClock::local_time_of(int64_t seconds)
{
    const time_t moment = static_cast<time_t>(seconds);
    struct tm local{};
    localtime_r(&moment, &local);
    return local;
}

void DravikClock::init()
{
    // Without the link neither the clock nor the zone is touched, and the recorded abbreviation
    // stays empty.
    if (!rtc.is_active())
        return;
    try
    {
        int ntp_enabled = 0;
        std::string time_zone;
        get_clock_data(ntp_enabled, time_zone);
        if (ntp_enabled != 0)
        {
            DebugMsg::print_console("Setting default clock & time zone using NTP ... ");
            enable_ntp();
            // Blocks the calling thread, so that the time read further down is more likely to be
            // the one NTP has set.
            std::this_thread::sleep_for(ntp_settle_time);
        }
        else
        {
            DebugMsg::print_console("Setting default clock & time zone using RTC ...");
            sync_clock();
        }

        DebugMsg::print_console("User Time Zone = ", time_zone);
        // Must come before the abbreviation is recorded, or the first hourly check would report
        // the switch to the user's zone as a jump.
        rtc.set_time_zone(time_zone);

        const int64_t seconds = get_time_in_sec();
        // Records the abbreviation and hour, so that the scheduler's first hourly check
        // compares against the boot's.
        (void)has_time_zone_changed(local_time_of(seconds).tm_hour);
        DebugMsg::print_console("Current Time is: ", format_local(seconds, "%Y-%m-%d %H:%M:%S"), "  ",
                                get_current_time_zone());
    }
    catch (const std::bad_alloc& e)
    {
        std::cout << "DravikClock::init: bad_alloc caught: " << e.what() << std::endl;
    }
}

std::string DravikClock::get_localtime()
{
    return format_local(get_time_in_sec(), "%Y-%m-%d %H:%M:%S");
}

int DravikClock::set_localtime(const std::string& local_time)
{
    const int seconds = rtc.set_time(local_time);
    // Zero seconds marks a text that did not parse, so the board clock keeps its time.
    if (seconds == 0 || board == nullptr)
        return 0;
    return board->set_time(static_cast<std::uint32_t>(seconds)) ? 1 : 0;
}

int64_t DravikClock::get_time_in_sec()
{
    return system_time();
}

void DravikClock::sync_clock()
{
    if (board == nullptr)
    {
        DebugMsg::print_console("Failed to update RTC");
        return;
    }
    bool ok = false;
    const std::uint32_t board_seconds = board->get_time(ok);
    // Returning before the date is recorded lets a later call on the same day try again.
    if (!ok)
        return;

    // The date the system clock shows before it is set.
    const std::string today = format_local(get_time_in_sec(), "%Y-%m-%d");
    // The recorded date starts empty, so the first call after start always gets past this check.
    if (today == last_sync_date)
    {
        DebugMsg::print_console("Already sync with RTC today.");
        return;
    }
    rtc.set_time(static_cast<int>(board_seconds));
    DebugMsg::print_console("last sync date = ", last_sync_date, "   current sync date = ", today);
    last_sync_date = today;
}

void DravikClock::enable_ntp()
{
    rtc.start_ntp();
}

void DravikClock::disable_ntp()
{
    rtc.stop_ntp();
}

std::string DravikClock::get_current_time_zone()
{
    // Building from c_str() stops at the first NUL, which drops the padding: four stored
    // characters for "CET" come back as three.
    return std::string(zone_abbreviation.c_str());
}

int DravikClock::has_time_zone_changed(int hour)
{
    const std::string zone = current_abbreviation(get_time_in_sec());
    if (zone == zone_abbreviation)
    {
        last_hour = hour;
        return 0;
    }
    zone_abbreviation = zone;
    // One hour normally passes between checks, hence the 1 taken off. Spring: last hour 1, now 3,
    // gives 3 - 1 - 1 = 1. Autumn: last hour 2, now 2 again, gives -1.
    const int jump = hour - last_hour - 1;
    last_hour = hour;
    return jump;
}

void DravikClock::get_clock_data(int& ntp_enabled, std::string& time_zone)
{
    ntp_enabled = 0;
    time_zone.clear();
    {
        // The probe only separates a missing file from an unreadable one in the log; its scope
        // closes it before the real read opens the file.
        std::ifstream probe(DataModelContainer::C_DataFilePath, std::ios::binary);
        if (!probe.is_open())
        {
            DebugMsg::print_console("No data file found, default NTP=OFF and TZ=<empty>");
            return;
        }
    }
    // Only the two keys are held: the data file comes from outside and may hold millions of
    // other values.
    DataFileStorage stored;
    DataFileStorage::Keep keep;
    keep.known = [](const std::string& key) { return key == C_NtpKey || key == C_TimeZoneKey; };
    if (!stored.read_from_file(DataModelContainer::C_DataFilePath, keep))
    {
        DebugMsg::print_console("get_clock_data exception");
        return;
    }
    // A key that is absent leaves its default from the top of the method: NTP off, empty zone.
    for (const auto& entry : stored.data)
    {
        if (entry.first == C_NtpKey)
            ntp_enabled = DataModelContainer::variant_to_int(entry.second);
        else if (entry.first == C_TimeZoneKey)
            time_zone = DataModelContainer::variant_to_string(entry.second);
    }
}
