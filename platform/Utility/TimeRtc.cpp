#include "Utility/TimeRtc.h"

#include "Utility/Log.h"
#include "Utility/Util.h"
#include "board/XDeviceIo.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <linux/rtc.h>
#include <signal.h>
#include <stdexcept>

namespace
{
const char* const C_RtcDevice = "/dev/rtc0";
const char* const C_SecondsFile = "./tmp/rtc_sec.tmp";
const char* const C_NtpPidFile = "./tmp/ntp.pid";
const char* const C_NtpProgram = "ntpd";
} // namespace

TimeRtc::TimeRtc()
{
    rtc_fd = dravik::io::open(C_RtcDevice, O_RDONLY | O_NONBLOCK);
    if (rtc_fd >= 0)
        active = true;
    if (active && dravik::io::ioctl(rtc_fd, RTC_PIE_ON, nullptr) == -1)
        active = false;
}

TimeRtc::~TimeRtc()
{
    if (rtc_fd >= 0)
        dravik::io::close(rtc_fd);
}

int TimeRtc::set_time(const std::string& date_time)
{
    struct tm parsed;
    std::memset(&parsed, 0, sizeof parsed);
    if (strptime(date_time.c_str(), "%Y-%m-%d %H:%M:%S", &parsed) == nullptr)
        return 0;

    // Rebuilt from the parsed fields only, so that nothing of the caller's text but the
    // digits of a date and a time reaches the shell.
    char quoted[64];
    if (std::strftime(quoted, sizeof quoted, "\"%Y-%m-%d %H:%M:%S\"", &parsed) == 0)
        return 0;

    std::string command = std::string("date -s ") + quoted + " > /dev/null 2>&1";
    dravik::io::runShell(command);

    // The same command with "-d" in place of "-s" prints the moment as epoch seconds.
    command[6] = 'd';
    command += std::string(" +%s > ") + C_SecondsFile;
    dravik::io::runShell(command);

    std::ifstream file(C_SecondsFile);
    if (!file.is_open())
        return 0;
    std::string line;
    std::getline(file, line);
    try
    {
        return std::stoi(line, nullptr, 0);
    }
    catch (const std::exception& e)
    {
        DebugMsg::print_console("TimeRtc::set_time:", e.what());
        return 0;
    }
}

void TimeRtc::set_time(int seconds)
{
    dravik::io::runShell("date -s @" + std::to_string(seconds) + " > /dev/null 2>&1");
}

void TimeRtc::stop_ntp()
{
    if (!Util::check_file_exist(C_NtpPidFile))
        return;
    // The pid file lies in the temporary folder, which any peer can write with the file
    // commands: its text is read here and never by a shell, and the signal goes only to the
    // NTP daemon it names. A file that names no such daemon is removed all the same.
    Util::signal_pid_file_process(C_NtpPidFile, C_NtpProgram, SIGKILL, std::string("kill -9 `cat ") + C_NtpPidFile + "`");
    dravik::io::runShell(std::string("rm ") + C_NtpPidFile);
}

void TimeRtc::start_ntp()
{
    stop_ntp();
    dravik::io::runShell(std::string("ntpd -g -p ") + C_NtpPidFile);
}

std::string TimeRtc::get_time_zone()
{
    const char* zone = std::getenv("TZ");
    if (zone == nullptr)
        return {};
    DebugMsg::print_console(zone);
    return zone;
}

int TimeRtc::set_time_zone(const std::string& time_zone)
{
    if (::setenv("TZ", time_zone.c_str(), 1) != 0)
        return -1;
    // The re-entrant local-time conversions do not look at TZ again by themselves.
    tzset();
    return 0;
}
