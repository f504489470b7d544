#include "Utility/IntervalTimer.h"

#include <cstdint>

namespace orvane_linux
{
namespace
{
/** A 64-bit count cut to the signed 32-bit result, wrapping as the board's int arithmetic
    does. */
int wrap32(int64_t value)
{
    return static_cast<int>(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value))));
}

int elapsed(const timespec& from, const timespec& to, int64_t per_second, int64_t ns_per_unit)
{
    const timespec d = Timer::timer_elapse(from, to);
    return wrap32(static_cast<int64_t>(d.tv_sec) * per_second + d.tv_nsec / ns_per_unit);
}
} // namespace

Timer::~Timer() = default;

int Timer::timer_start()
{
    return clock_gettime(clock_id, &start_time);
}

int Timer::timer_stop()
{
    return clock_gettime(clock_id, &stop_time);
}

timespec Timer::timer_elapse(timespec from, timespec to)
{
    timespec d;
    d.tv_sec = to.tv_sec - from.tv_sec;
    d.tv_nsec = to.tv_nsec - from.tv_nsec;
    if (d.tv_nsec < 0)
    {
        d.tv_sec -= 1;
        d.tv_nsec += 1000000000L;
    }
    return d;
}

int Timer::timer_elapse_us() const
{
    return elapsed(start_time, stop_time, 1000000, 1000);
}

int Timer::timer_elapse_ms() const
{
    return elapsed(start_time, stop_time, 1000, 1000000);
}

int Timer::timer_lapped_us()
{
    clock_gettime(clock_id, &lap_time);
    return elapsed(start_time, lap_time, 1000000, 1000);
}

int Timer::timer_lapped_ms()
{
    clock_gettime(clock_id, &lap_time);
    return elapsed(start_time, lap_time, 1000, 1000000);
}
} // namespace orvane_linux
