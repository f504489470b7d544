#pragma once
// A stopwatch base class on a POSIX clock: start, stop and lap times with elapsed times in
// microseconds or milliseconds. Abstract: a derived class chooses the clock (monotonic unless
// it says otherwise, so that a change of the wall clock never shows as elapsed time).
#include <ctime>

namespace orvane_linux
{
class Timer
{
public:
    virtual ~Timer() = 0;

    /** Reads the clock into the start time; 0, or -1 when the clock cannot be read. */
    int timer_start();
    /** Reads the clock into the stop time; 0, or -1 when the clock cannot be read. */
    int timer_stop();
    /** to minus from, with nanoseconds from 0 to 999999999. */
    static timespec timer_elapse(timespec from, timespec to);
    /** Stop minus start in microseconds (a signed 32-bit value: wraps after 2147 s). */
    int timer_elapse_us() const;
    /** Stop minus start in milliseconds (wraps after about 24.8 days). */
    int timer_elapse_ms() const;
    /** Reads the clock into the lap time; lap minus start in microseconds. */
    int timer_lapped_us();
    /** Reads the clock into the lap time; lap minus start in milliseconds. */
    int timer_lapped_ms();
    /** Always false. */
    bool timer_expired(timespec) const { return false; }

protected:
    explicit Timer(clockid_t clock = CLOCK_MONOTONIC) : clock_id(clock) {}

    timespec start_time{};
    timespec stop_time{};
    timespec lap_time{};
    clockid_t clock_id;
};
} // namespace orvane_linux
