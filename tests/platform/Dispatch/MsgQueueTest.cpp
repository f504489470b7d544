#include "Dispatch/Queue.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace
{
/** How far the process's view of the wall clock is moved ahead of the kernel's. */
std::atomic<long> wall_clock_offset_seconds{0};
} // namespace

// The daemon sets the wall clock itself (NTP, RTC, the design software). To see what a wait
// does when that happens, without touching the host's clock, this program's own view of the
// wall clock can be moved: every clock read of the process goes through here.
extern "C" int clock_gettime(clockid_t clock, struct timespec* time)
{
    using Function = int (*)(clockid_t, struct timespec*);
    static const Function real = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "clock_gettime"));
    const int result = real(clock, time);
    if (result == 0 && (clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE))
        time->tv_sec += wall_clock_offset_seconds.load();
    return result;
}

namespace
{
/** An element that counts how many of its kind are alive. */
struct Item
{
    explicit Item(int n) : number(n) { ++alive; }
    ~Item() { --alive; }
    int number;
    static int alive;
};
int Item::alive = 0;

using Ring = Queue<Item, 100>;

std::unique_ptr<Item> item(int n)
{
    return std::unique_ptr<Item>(new Item(n));
}

long elapsed_ms(std::chrono::steady_clock::time_point since)
{
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count());
}
} // namespace

TEST(MsgQueue, HoldsNinetyNineAndRefusesTheHundredthToTheCallersKeeping)
{
    Ring ring;
    EXPECT_EQ(0, ring.num_available());
    for (int i = 0; i < 99; ++i)
    {
        auto element = item(i);
        ASSERT_TRUE(ring.add_to_queue(element)) << i;
        EXPECT_EQ(nullptr, element);
    }
    EXPECT_EQ(99, ring.num_available());

    auto hundredth = item(99);
    Item* kept = hundredth.get();
    EXPECT_FALSE(ring.add_to_queue(hundredth));
    EXPECT_EQ(kept, hundredth.get());
    EXPECT_EQ(99, ring.num_available());

    std::unique_ptr<Item> out;
    ring.remove_from_queue(out);
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(0, out->number);
    EXPECT_TRUE(ring.add_to_queue(hundredth));
    EXPECT_EQ(99, ring.num_available());
}

TEST(MsgQueue, CountsAndOrderStayRightAfterTheRingWraps)
{
    Ring ring;
    std::unique_ptr<Item> out;
    int next_in = 0;
    int next_out = 0;
    // Walk head and tail round the ring more than once, with different fill levels.
    for (int round = 0; round < 5; ++round)
    {
        const int fill = 37 + round * 13; // 37, 50, 63, 76, 89
        for (int i = 0; i < fill; ++i)
        {
            auto element = item(next_in++);
            ASSERT_TRUE(ring.add_to_queue(element));
        }
        ASSERT_EQ(fill, ring.num_available());
        for (int i = 0; i < fill; ++i)
        {
            ring.remove_from_queue(out);
            ASSERT_NE(nullptr, out);
            EXPECT_EQ(next_out++, out->number);
            EXPECT_EQ(fill - i - 1, ring.num_available());
        }
    }
    for (int i = 0; i < 99; ++i)
    {
        auto element = item(next_in++);
        ASSERT_TRUE(ring.add_to_queue(element));
    }
    EXPECT_EQ(99, ring.num_available());
}

TEST(MsgQueue, RemovingReplacesWhatThePointerHeldAndLeavesItOnAnEmptyRing)
{
    Item::alive = 0;
    {
        Ring ring;
        auto element = item(1);
        ring.add_to_queue(element);

        std::unique_ptr<Item> out = item(7);
        ring.remove_from_queue(out);
        EXPECT_EQ(1, out->number);
        EXPECT_EQ(1, Item::alive); // the 7 it held is gone

        ring.remove_from_queue(out);
        ASSERT_NE(nullptr, out);
        EXPECT_EQ(1, out->number);

        auto left_behind = item(2);
        ring.add_to_queue(left_behind);
        EXPECT_EQ(2, Item::alive);
    }
    // The ring frees what it still holds.
    EXPECT_EQ(0, Item::alive);
}

TEST(MsgQueue, WakeupBeforeWaitReturnsAtOnceOnlyOnce)
{
    Ring ring;
    ring.wakeup();
    auto start = std::chrono::steady_clock::now();
    ring.wait(2000);
    EXPECT_LT(elapsed_ms(start), 500);

    start = std::chrono::steady_clock::now();
    ring.wait(60);
    const long waited = elapsed_ms(start);
    EXPECT_GE(waited, 60);
    EXPECT_LT(waited, 1000);
}

TEST(MsgQueue, AddingWakesAWaitingConsumer)
{
    Ring ring;
    std::thread producer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        auto element = item(5);
        ring.add_to_queue(element);
    });
    const auto start = std::chrono::steady_clock::now();
    ring.wait(5000);
    const long waited = elapsed_ms(start);
    producer.join();
    EXPECT_LT(waited, 1000);
    EXPECT_EQ(1, ring.num_available());
}

// A handler's queue looks for the next wake-up a moment before it sleeps when the last one came
// just now. Whenever the next one comes, during that look or after it, it ends the wait, once;
// and with none, the wait lasts its time, the look included.
TEST(MsgQueue, AWakeUpSoonAfterTheLastEndsTheWaitOnceWhenEverItComes)
{
    struct HandlerRing : Ring
    {
        HandlerRing() { look_for_wakes_after_a_wake(); }
    };
    for (const auto delay : {std::chrono::microseconds(0), std::chrono::microseconds(10), std::chrono::microseconds(40),
                             std::chrono::microseconds(300), std::chrono::microseconds(5000)})
    {
        SCOPED_TRACE(delay.count());
        HandlerRing ring;
        ring.wakeup();
        ring.wait(2000); // the wake-up the next wait counts from
        std::thread producer([&] {
            std::this_thread::sleep_for(delay);
            auto element = item(7);
            ring.add_to_queue(element);
        });
        auto start = std::chrono::steady_clock::now();
        ring.wait(5000);
        EXPECT_LT(elapsed_ms(start), 1000);
        producer.join();
        EXPECT_EQ(1, ring.num_available());

        // That wake-up was taken: the next wait, begun a moment after it, lasts its time.
        start = std::chrono::steady_clock::now();
        ring.wait(20);
        EXPECT_GE(elapsed_ms(start), 20);
    }
}

TEST(MsgQueue, WaitKeepsItsTimeWhenTheWallClockIsSet)
{
    Ring ring;
    // As if the wall clock were set back an hour just as the wait began: a wait timed on the
    // wall clock would then sleep for an hour.
    wall_clock_offset_seconds = 3600;
    auto waiting = std::async(std::launch::async, [&] {
        const auto start = std::chrono::steady_clock::now();
        ring.wait(50);
        return elapsed_ms(start);
    });
    const bool returned = waiting.wait_for(dravik::test::scaled(std::chrono::seconds(3))) == std::future_status::ready;
    wall_clock_offset_seconds = 0;
    if (!returned)
    {
        ring.wakeup();
        waiting.wait();
        FAIL() << "a 50 ms wait did not return within 3 s after the wall clock moved";
    }
    const long waited = waiting.get();
    EXPECT_GE(waited, 50);
    EXPECT_LT(waited, 1000);
}
