#pragma once
// The daemon's clock service. At boot it sets the system clock, either by starting the NTP
// daemon or from the board's real-time clock (kept by the board microcontroller), and installs
// the user's time zone. Afterwards it reads and sets the local time, switches NTP on and off,
// re-synchronises the system clock from the board clock once a day, and tells the scheduler
// when the time-zone abbreviation changes (a daylight-saving jump).
//
// The system clock is read through the board's clock door (board/XSystemClock.h): the kernel's
// clock on the board, the simulated one on the simulated board.
#include "Utility/TimeRtc.h"

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

class DravikPlatformLogic;

class DravikClock
{
public:
    /** Four characters of the zone abbreviation are compared ("CET" is padded with NUL). */
    static constexpr size_t C_ZoneAbbreviationSize = 4;
    /** How long the boot waits for a freshly started NTP daemon to set the clock. */
    static constexpr std::chrono::milliseconds C_NtpSettleTime{5000};

    /** The daemon's clock service, created on the first call (from main, on the main
        thread, once the simulated board is installed when there is one). */
    static DravikClock* GetInstance();
    /** Deletes the daemon's clock service and with it its RTC link: the next GetInstance() makes a
        new one. The daemon never does; a test does, so that the next test meets it as a new run of
        the daemon would. Nothing may use it meanwhile. */
    static void ClearInstance();

    /** Opens the RTC link. The daemon uses GetInstance; a second object is for tests. */
    DravikClock();
    DravikClock(const DravikClock&) = delete;
    DravikClock& operator=(const DravikClock&) = delete;

    /** The board logic whose clock operations the service uses (the daemon's start-up sets
        it before init). Not owned. */
    void set_board_logic(DravikPlatformLogic* logic) { board = logic; }

    /** The boot sequence: nothing when the RTC link is not active; otherwise NTP (and a wait
        for it to settle) or one synchronisation from the board clock, by the stored NTP flag;
        then the stored time zone; then the zone abbreviation is recorded. */
    void init();

    /** The local time now, "%Y-%m-%d %H:%M:%S". */
    std::string get_localtime();
    /** Sets the system clock and the board clock to a local time "%Y-%m-%d %H:%M:%S".
        Returns 1 when the board clock was written, 0 when nothing was written (the text did
        not parse, or the board refused). */
    int set_localtime(const std::string& local_time);
    /** Seconds since the epoch on the system clock. */
    int64_t get_time_in_sec();
    /** Sets the system clock from the board clock, at most once per calendar day. */
    void sync_clock();
    /** Starts the NTP daemon (a running one is stopped first). */
    void enable_ntp();
    void disable_ntp();
    /** The abbreviation recorded at the last check, up to its padding. */
    std::string get_current_time_zone();
    /** 0 when the zone abbreviation is the one recorded at the last call, else the hours the
        wall clock jumped: hour - last hour - 1 (1 for a spring-forward, -1 for a fall-back
        when called at minute 0 of every hour). Records the abbreviation and the hour. */
    int has_time_zone_changed(int hour);
    /** The NTP flag and the time zone as the data file "./data/dravik_data.bin" holds them
        (read directly: the boot runs before the data model has loaded it); 0 and the empty
        text when it holds neither. */
    void get_clock_data(int& ntp_enabled, std::string& time_zone);

    /** The link to "/dev/rtc0", whose periodic interrupt ticks the scheduler. */
    TimeRtc& get_rtc() { return rtc; }

    /** How long init waits after starting NTP. */
    void set_ntp_settle_time(std::chrono::milliseconds time) { ntp_settle_time = time; }

    /** Seconds since the epoch on the system clock. */
    static int64_t system_time();
    /** The local broken-down time (under the process's TZ) of seconds since the epoch. */
    static struct tm local_time_of(int64_t seconds);

private:
    TimeRtc rtc;
    std::string zone_abbreviation;
    int last_hour = 0;
    std::string last_sync_date;
    DravikPlatformLogic* board = nullptr;
    std::chrono::milliseconds ntp_settle_time{C_NtpSettleTime};
};
