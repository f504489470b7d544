#include "WallClockShift.h"

#include <sys/syscall.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

namespace
{
std::atomic<long long> g_wallClockShiftMs { 0 };

void shiftTimeval(struct timeval* tv)
{
    const long long shift = g_wallClockShiftMs.load();
    if (tv == nullptr || shift == 0)
        return;
    long long micros = static_cast<long long>(tv->tv_sec) * 1000000 + tv->tv_usec + shift * 1000;
    tv->tv_sec = static_cast<time_t>(micros / 1000000);
    tv->tv_usec = static_cast<suseconds_t>(micros % 1000000);
}

void shiftTimespec(struct timespec* ts)
{
    const long long shift = g_wallClockShiftMs.load();
    if (ts == nullptr || shift == 0)
        return;
    long long nanos = static_cast<long long>(ts->tv_sec) * 1000000000LL + ts->tv_nsec + shift * 1000000LL;
    ts->tv_sec = static_cast<time_t>(nanos / 1000000000LL);
    ts->tv_nsec = static_cast<long>(nanos % 1000000000LL);
}
} // namespace

void dravik::test::setWallClockShiftMs(long long shiftMs)
{
    g_wallClockShiftMs = shiftMs;
}

extern "C" int gettimeofday(struct timeval* tv, void* tz) noexcept
{
    const int result = static_cast<int>(::syscall(SYS_gettimeofday, tv, tz));
    if (result == 0)
        shiftTimeval(tv);
    return result;
}

extern "C" int clock_gettime(clockid_t clock, struct timespec* ts) noexcept
{
    const int result = static_cast<int>(::syscall(SYS_clock_gettime, clock, ts));
    if (result == 0 && (clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE))
        shiftTimespec(ts);
    return result;
}
