#pragma once
// A wake-up between threads on one futex word: a counter that every wake() moves on, and
// waits that sleep in the kernel while it still holds the value the waiter last saw.
//
// A wake costs one atomic increment and, only when a thread sleeps on the word, one system
// call; a wait that finds the counter moved returns without any. Nothing polls: a waiter
// sleeps until a wake or its deadline (on the monotonic clock, so that setting the wall clock
// never stretches it). A wake is never lost: one that comes between a waiter's look at the
// counter and its sleep makes the kernel refuse the sleep. Every waiter on the word is woken.
#include <atomic>
#include <chrono>
#include <cstdint>

namespace orvane_linux
{
class WakeSignal
{
public:
    WakeSignal() = default;
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    /** The counter now: a waiter reads it before it looks at what it waits for, and sleeps
        with it. */
    uint32_t current() const { return counter.load(std::memory_order_acquire); }

    /** Moves the counter on and wakes every thread that sleeps on it. */
    void wake();

    /** Sleeps while the counter still reads `seen`, without limit; returns the counter then. */
    uint32_t wait_while(uint32_t seen);
    /** The same up to a point in time on the monotonic clock. */
    uint32_t wait_while(uint32_t seen, std::chrono::steady_clock::time_point deadline);

private:
    uint32_t sleep_while(uint32_t seen, const std::chrono::steady_clock::time_point* deadline);

    std::atomic<uint32_t> counter{0};
    /** Threads between their decision to sleep and their return: a wake with none saves the
        system call. */
    std::atomic<uint32_t> sleepers{0};
};
} // namespace orvane_linux
