// The proxies' clock: the monotonic clock in 64-bit milliseconds, and the sources a test puts
// in its place.
#include "proxies/XProxyClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <time.h>

namespace
{
std::int64_t kernelMonotonicMs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

TEST(ProxyClock, ReadsTheMonotonicClockInMilliseconds)
{
    const std::int64_t before = kernelMonotonicMs();
    const std::int64_t now = XProxyClock::XnowMs();
    const std::int64_t after = kernelMonotonicMs();

    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
}

TEST(ProxyClock, AnInstalledSourceIsAnsweredWithAllItsBits)
{
    // Beyond 32 bits: 58 days of uptime.
    XProxyClock::XsetNowSource([] { return std::int64_t { 5'000'000'123 }; });
    EXPECT_EQ(XProxyClock::XnowMs(), 5'000'000'123);
    XProxyClock::XsetNowSource({});
    EXPECT_LT(XProxyClock::XnowMs() - kernelMonotonicMs(), 1000);
}

TEST(ProxyClock, ElapsedTimesAcrossTheWrapOfA32BitCountStayAsTheyAre)
{
    // A probe sent just before the moment a signed 32-bit millisecond count would turn negative
    // (24.8 days of uptime), answered just after it: the elapsed time must stay the few
    // milliseconds it was, or the answer lands in a wrong bucket. Readings past 32 bits keep
    // their value.
    struct Case
    {
        const char* name;
        std::int64_t sentMs;
        std::int64_t elapsedMs;
    };
    const Case cases[] = {
        { "before the sign bit", (std::int64_t { 1 } << 31) - 2, 7 },
        { "before the wrap", (std::int64_t { 1 } << 32) - 3, 12 },
        { "an ordinary uptime", 3'600'000, 5 },
    };
    const auto readingAt = [](std::int64_t ms) {
        timespec reading {};
        reading.tv_sec = static_cast<time_t>(ms / 1000);
        reading.tv_nsec = static_cast<long>((ms % 1000) * 1000000 + 999999);
        return reading;
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::int64_t sent = XProxyClock::XmillisecondsOf(readingAt(c.sentMs));
        const std::int64_t answered = XProxyClock::XmillisecondsOf(readingAt(c.sentMs + c.elapsedMs));
        EXPECT_EQ(sent, c.sentMs);
        EXPECT_EQ(answered - sent, c.elapsedMs);
    }
}

TEST(ProxyClock, AnInstalledSleepIsCalledInsteadOfPausing)
{
    int asked = 0;
    XProxyClock::XsetSleepSource([&](int ms) { asked += ms; });
    XProxyClock::XsleepMs(1000);
    XProxyClock::XsleepMs(5000);
    XProxyClock::XsetSleepSource({});
    EXPECT_EQ(asked, 6000);
}

TEST(ProxyClock, APauseEndsWhenItsFlagIsRaisedAndTellsSo)
{
    // A pause of ten minutes: without the flag the case runs into the test run's time limit.
    std::atomic<bool> cut { false };
    std::atomic<int> whole { -1 };
    std::thread pausing([&] { whole = XProxyClock::XpauseMs(600'000, cut) ? 1 : 0; });
    cut = true;
    pausing.join();
    EXPECT_EQ(whole.load(), 0);
}

TEST(ProxyClock, AnInstalledSleepTakesTheWholePauseAndTheFlagIsReadAfterIt)
{
    std::atomic<bool> cut { false };
    int asked = 0;
    XProxyClock::XsetSleepSource([&](int ms) { asked += ms; });
    EXPECT_TRUE(XProxyClock::XpauseMs(5000, cut));
    cut = true;
    EXPECT_FALSE(XProxyClock::XpauseMs(5000, cut));
    XProxyClock::XsetSleepSource({});
    EXPECT_EQ(asked, 10000);
    // The real clock: a pause of nothing passes whole.
    cut = false;
    EXPECT_TRUE(XProxyClock::XpauseMs(0, cut));
}
} // namespace
