#pragma once
// The clocks of the simulated board: the Linux system clock that the device's date and ntpd
// set, and the real-time clock chip behind "/dev/rtc0". Each is kept as an offset from the
// host's clock in a file under $DRAVIK_ROOT/sim/, so that it ticks, outlives the process (the
// daemon replaces itself with the upgrade tool) and never changes the host's clock.
#include "board/XDeviceIo.h"

#include <cstdint>
#include <memory>
#include <string>

namespace dravik::host
{
class HostClock
{
public:
    /** Seconds since the epoch on the device's system clock. */
    static int64_t systemNow();
    /** Sets the device's system clock (date -s). */
    static bool setSystemTime(int64_t epochSeconds);
    /** Brings the device's system clock back to the true time (as a synchronising ntpd). */
    static bool synchroniseSystemTime();

    /** Seconds since the epoch on the real-time clock. */
    static int64_t rtcNow();
    static bool setRtcTime(int64_t epochSeconds);

    /** Local time of the device: the process's TZ; UTC when TZ is not set, as on the board,
        which has no zone file of its own. */
    static bool toLocal(int64_t epochSeconds, struct tm& local);
    /** The moment of a local date and time (fields as in struct tm); false when the fields do
        not name a real date and time (30 February, hour 24). */
    static bool fromLocal(const struct tm& local, int64_t& epochSeconds);
};

/** Opens the simulated "/dev/rtc0": RTC_PIE_ON/OFF, RTC_IRQP_READ/SET, RTC_RD_TIME and
    RTC_SET_TIME; each read takes one 4-byte interrupt word (count of periodic interrupts since
    the last read in the upper bytes, RTC_PF | RTC_IRQF in the low byte); a non-blocking read
    without an interrupt due fails with EAGAIN. */
std::unique_ptr<dravik::io::SimulatedDevice> openSimulatedRtc(const std::string& devicePath, int flags);
} // namespace dravik::host
