#pragma once
// The daemon's access to the system clock: setting the Linux time from a date-and-time text
// or from seconds since the epoch (the device's date program), starting and stopping the NTP
// daemon, the process's time zone (TZ), and "/dev/rtc0" with its periodic interrupt on, which
// the preset scheduler uses as its tick source.
//
// Two set_time(text) calls, or two NTP starts, must not overlap: they share "./tmp/rtc_sec.tmp"
// and "./tmp/ntp.pid".
#include <string>

class TimeRtc
{
public:
    /** Opens "/dev/rtc0" non-blocking and switches its periodic interrupt on; active only when
        both succeed. */
    TimeRtc();
    ~TimeRtc();
    TimeRtc(const TimeRtc&) = delete;
    TimeRtc& operator=(const TimeRtc&) = delete;

    /** The descriptor of "/dev/rtc0" (-1 when it could not be opened); each periodic
        interrupt makes one 4-byte word readable on it. */
    int get_rtc_descriptor() const { return rtc_fd; }
    bool is_active() const { return active; }

    /** Sets the system time from a local date and time "YYYY-MM-DD hh:mm:ss" (under the
        process's TZ; characters after the seconds are ignored). Returns the same moment in
        seconds since the epoch, or 0 when the text does not parse, the date program refuses
        the date or the moment lies beyond 03:14:07 UTC on 19 January 2038. */
    int set_time(const std::string& date_time);
    /** Sets the system time to that many seconds since the epoch (UTC). */
    void set_time(int seconds);

    /** Stops a running NTP daemon, then starts a new one. */
    void start_ntp();
    /** Stops the NTP daemon named by its pid file, when there is one, and removes the file.
        The file's text is read by the program and must be a process number that runs "ntpd";
        anything else stops nothing (and says so on the console). */
    void stop_ntp();

    /** TZ of the process (and a console line with it), or empty when TZ is not set. */
    std::string get_time_zone();
    /** Sets TZ for the process, replacing any value; 0, or -1 when it cannot be set. */
    int set_time_zone(const std::string& time_zone);

private:
    int rtc_fd = -1;
    bool active = false;
};
