#include "proxies/XProxyClock.h"

#include "foundation/XUtility.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <time.h>

namespace
{
// Sources are swapped rarely and read often; each reader takes a copy under the lock so that a
// swap never pulls a function out from under a call.
std::mutex& sourceLock()
{
    static std::mutex lock;
    return lock;
}

XProxyClock::NowSource& nowSource()
{
    static XProxyClock::NowSource source;
    return source;
}

XProxyClock::SleepSource& sleepSource()
{
    static XProxyClock::SleepSource source;
    return source;
}

std::int64_t monotonicMs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + static_cast<std::int64_t>(now.tv_nsec) / 1000000;
}
} // namespace

std::int64_t XProxyClock::XnowMs()
{
    NowSource source;
    {
        const std::lock_guard<std::mutex> guard(sourceLock());
        source = nowSource();
    }
    return source ? source() : monotonicMs();
}

void XProxyClock::XsleepMs(int milliseconds)
{
    SleepSource source;
    {
        const std::lock_guard<std::mutex> guard(sourceLock());
        source = sleepSource();
    }
    if (source)
        source(milliseconds);
    else
        juce::Thread::sleep(milliseconds);
}

int XProxyClock::XperiodicReadPhase(int period)
{
    if (period <= 0)
        return 0;
    const auto r = static_cast<std::int32_t>(static_cast<std::uint32_t>(XUtility::XgenerateRandom64BitNumber() & 0xFFFFFFFFu));
    // |r| of the most negative number does not fit in 32 bits: taken in 64.
    return -static_cast<int>(std::llabs(static_cast<long long>(r)) % period);
}

void XProxyClock::XsetNowSource(NowSource source)
{
    const std::lock_guard<std::mutex> guard(sourceLock());
    nowSource() = std::move(source);
}

void XProxyClock::XsetSleepSource(SleepSource source)
{
    const std::lock_guard<std::mutex> guard(sourceLock());
    sleepSource() = std::move(source);
}
