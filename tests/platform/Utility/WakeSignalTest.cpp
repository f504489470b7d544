// The futex wake-up of the handler queues and request waits: no wake is lost, every sleeper is
// woken, a deadline ends a sleep, and a sleeper does not wake on its own.
#include "Utility/WakeSignal.h"

#include "TestSupport.h"
#include "ThreadWakeups.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

using orvane_linux::WakeSignal;

namespace
{
/** Runs the wait on a thread of its own and says whether it returned within the (scaled)
    limit; a wait that never returns is woken afterwards so that the test can end. */
template <typename Wait>
bool returns(WakeSignal& signal, Wait wait)
{
    auto waiting = std::async(std::launch::async, wait);
    const bool returned = waiting.wait_for(dravik::test::scaled(std::chrono::seconds(5))) == std::future_status::ready;
    if (!returned)
    {
        signal.wake();
        waiting.wait();
    }
    return returned;
}
} // namespace

TEST(WakeSignal, AWakeBeforeTheWaitIsKeptAndEndsItAtOnce)
{
    WakeSignal signal;
    const uint32_t seen = signal.current();
    signal.wake();
    uint32_t after = seen;
    // Without limit: a lost wake would leave it asleep for good.
    EXPECT_TRUE(returns(signal, [&] { after = signal.wait_while(seen); }));
    EXPECT_NE(seen, after);
    EXPECT_EQ(signal.current(), after);
}

TEST(WakeSignal, AWakeFromAnotherThreadEndsEverySleepOnTheWord)
{
    WakeSignal signal;
    const uint32_t seen = signal.current();
    std::atomic<int> asleep{0};
    std::atomic<int> woken{0};
    std::vector<std::thread> sleepers;
    for (int i = 0; i < 3; ++i)
        sleepers.emplace_back([&] {
            ++asleep;
            signal.wait_while(seen);
            ++woken;
        });
    ASSERT_TRUE(dravik::test::eventually([&] { return asleep.load() == 3; }));
    signal.wake();
    const bool all = dravik::test::eventually([&] { return woken.load() == 3; });
    if (!all)
        signal.wake();
    for (auto& t : sleepers)
        t.join();
    EXPECT_TRUE(all) << woken.load() << " of 3 sleepers woken";
}

TEST(WakeSignal, ADeadlineEndsTheSleepWithoutAWakeAndAPastOneDoesNotSleep)
{
    WakeSignal signal;
    const uint32_t seen = signal.current();
    uint32_t after = seen + 1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(30);
    EXPECT_TRUE(returns(signal, [&] { after = signal.wait_while(seen, deadline); }));
    EXPECT_EQ(seen, after);
    EXPECT_GE(std::chrono::steady_clock::now(), deadline);

    EXPECT_TRUE(returns(signal, [&] {
        after = signal.wait_while(seen, std::chrono::steady_clock::now() - std::chrono::milliseconds(1));
    }));
    EXPECT_EQ(seen, after);
}

// A wait that polled (a short timed sleep in a loop) would wake many times in the window.
TEST(WakeSignal, ASleeperDoesNotWakeUntilItIsWoken)
{
    WakeSignal signal;
    const uint32_t seen = signal.current();
    std::atomic<bool> done{false};
    std::thread sleeper([&] {
        pthread_setname_np(pthread_self(), "WakeSleeper");
        signal.wait_while(seen);
        done = true;
    });
    ASSERT_TRUE(dravik::test::eventually([] { return dravik::test::voluntarySwitches("WakeSleeper") >= 1; }));
    const long before = dravik::test::voluntarySwitches("WakeSleeper");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const long during = dravik::test::voluntarySwitches("WakeSleeper") - before;
    EXPECT_FALSE(done.load());
    signal.wake();
    sleeper.join();
    EXPECT_TRUE(done.load());
    EXPECT_LE(during, 2) << "the sleeper woke with nothing to wake it";
}
