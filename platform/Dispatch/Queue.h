#pragma once
// A bounded ring of owned elements with one consumer that sleeps until woken or timed out.
// The handler threads take their messages from a Queue<Msg, 100>; the serial bridge uses it
// for bytes and serial messages.
//
// The consumer sleeps on a futex word (orvane_linux::WakeSignal): a message for an idle
// handler costs the producer one system call and nothing more, with no lock of the wake-up
// for either side to take. Every request of a front end that a handler thread carries out
// crosses here, so this wake-up is on the path of each of them.
#include "Dispatch/AnswerLook.h"
#include "Utility/WakeSignal.h"

#include <array>
#include <chrono>
#include <memory>
#include <mutex>

template <typename T, int N>
class Queue
{
    static_assert(N >= 2, "a ring holds N - 1 elements");

public:
    Queue() = default;
    virtual ~Queue() = default;
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    /** Takes the element when there is room (the caller's pointer becomes empty) and wakes
        the consumer; false, with the caller keeping the element, when the ring is full. */
    bool add_to_queue(std::unique_ptr<T>& element)
    {
        {
            std::lock_guard<std::mutex> lock(slot_mutex);
            if ((tail + 1) % N == head)
                return false;
            slots[tail] = std::move(element);
            tail = (tail + 1) % N;
        }
        wakeup();
        return true;
    }

    /** Moves the oldest element into the pointer (deleting what it held); leaves the pointer
        as it was when the ring is empty. */
    void remove_from_queue(std::unique_ptr<T>& element)
    {
        std::lock_guard<std::mutex> lock(slot_mutex);
        if (head == tail)
            return;
        element = std::move(slots[head]);
        head = (head + 1) % N;
    }

    /** The number of queued elements, 0 to N - 1. */
    int num_available()
    {
        std::lock_guard<std::mutex> lock(slot_mutex);
        return tail >= head ? tail - head : tail - head + N;
    }

    /** Returns once wakeup() has been called since the last wait, or when the time has
        passed; a negative time waits for the wake-up alone, so that a consumer with nothing
        periodic to do sleeps until there is work. The deadline is taken once, on the monotonic
        clock: setting the wall clock (the daemon does so itself) or an early return of the
        sleep never stretches it. For the one consumer of the queue. */
    void wait(int milliseconds)
    {
        if (milliseconds < 0)
        {
            seen = signal.wait_while(seen);
            return;
        }
        wait_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds));
    }

    /** The same up to a point in time on the monotonic clock. */
    void wait_until(std::chrono::steady_clock::time_point deadline)
    {
        // A consumer that was woken a moment ago, while no other asker waits, looks for the next
        // wake-up a short while before it sleeps: one connection's requests come one after the
        // other, each a few tens of microseconds after the answer to the one before.
        const auto now = std::chrono::steady_clock::now();
        if (look_after_wake && now - last_wake < C_LookAfterWakeWithin && deadline - now > C_LookTime
            && answer_look::askers() == 0
            && answer_look::look_for(signal, seen, C_LookTime, 1))
        {
            seen = signal.current();
            last_wake = std::chrono::steady_clock::now();
            return;
        }
        const uint32_t before = seen;
        seen = signal.wait_while(seen, deadline);
        if (look_after_wake && seen != before)
            last_wake = std::chrono::steady_clock::now();
    }

    /** Wakes the consumer; remembered until its next wait. */
    void wakeup() { signal.wake(); }

protected:
    /** Lets the consumer look for the next wake-up before it sleeps, when the last one came a
        moment ago (the handler threads, whose messages each carry a request). */
    void look_for_wakes_after_a_wake() { look_after_wake = true; }

private:
    static constexpr std::chrono::microseconds C_LookTime{50};
    static constexpr std::chrono::microseconds C_LookAfterWakeWithin{1000};

    std::mutex slot_mutex;
    int head = 0;
    int tail = 0;
    std::array<std::unique_ptr<T>, N> slots;
    orvane_linux::WakeSignal signal;
    /** The wake-ups the consumer has taken: any later one ends its next wait at once. */
    uint32_t seen = 0;
    bool look_after_wake = false;
    /** When the consumer's last wait ended with a wake-up. */
    std::chrono::steady_clock::time_point last_wake{};
};
