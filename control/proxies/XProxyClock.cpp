#include "proxies/XProxyClock.h"

#include "foundation/XUtility.h"

#include <juce_core/juce_core.h>

#include <algorithm>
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
    return XProxyClock::XmillisecondsOf(now);
}
} // namespace

std::int64_t XProxyClock::XmillisecondsOf(const timespec& reading)
{
    return static_cast<std::int64_t>(reading.tv_sec) * 1000 + static_cast<std::int64_t>(reading.tv_nsec) / 1000000;
}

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

bool XProxyClock::XpauseMs(int milliseconds, const std::atomic<bool>& cut)
{
    bool installed = false;
    {
        const std::lock_guard<std::mutex> guard(sourceLock());
        installed = static_cast<bool>(sleepSource());
    }
    if (installed)
    {
        XsleepMs(milliseconds);
        return ! cut.load();
    }
    constexpr int C_sliceMs = 20;
    const std::int64_t end = monotonicMs() + milliseconds;
    for (std::int64_t now = monotonicMs(); now < end && ! cut.load(); now = monotonicMs())
        juce::Thread::sleep(static_cast<int>(std::min<std::int64_t>(C_sliceMs, end - now)));
    return ! cut.load();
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
