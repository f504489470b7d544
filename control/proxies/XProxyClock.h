#pragma once
// The time the proxies live by: CLOCK_MONOTONIC as a signed 64-bit count of milliseconds
// (seconds x 1000 plus nanoseconds / 1000000), and the pauses they take. A 32-bit count taken as
// signed turns negative after 24.8 days of uptime (and again every 49.7 days), and an elapsed
// time across that moment would be nonsense.
//
// Both can be replaced for the whole process, so that the pauses of retries and shutdowns and
// the times of probes can be stepped by a test instead of waited for.
#include <atomic>
#include <cstdint>
#include <functional>
#include <time.h>

namespace XProxyClock
{
using NowSource = std::function<std::int64_t()>;
using SleepSource = std::function<void(int milliseconds)>;

/** Milliseconds of the monotonic clock (or of the installed source). */
std::int64_t XnowMs();

/** A clock reading as milliseconds, seconds x 1000 plus nanoseconds / 1000000, in 64 bits. */
std::int64_t XmillisecondsOf(const timespec& reading);

/** Pauses the calling thread (or calls the installed sleep). */
void XsleepMs(int milliseconds);

/** The same pause, cut short once the flag is raised (checked every few milliseconds; an
    installed sleep is called for the whole pause, as XsleepMs calls it). False when the flag
    stands at its end. */
bool XpauseMs(int milliseconds, const std::atomic<bool>& cut);

/** The range of the random phase a periodic read is put back to when the reads are off. */
constexpr int C_periodicReadPhaseWhenOff = 60;

/** The starting phase, in ticks, of a periodic read every period ticks: 0 when the period is 0
    or less, else -(|r| mod period) with r the low 32 bits of a random number taken as signed,
    so that proxies made together do not read together. */
int XperiodicReadPhase(int period);

/** Installs the sources for the whole process; an empty function restores the real one. */
void XsetNowSource(NowSource source);
void XsetSleepSource(SleepSource source);
} // namespace XProxyClock
