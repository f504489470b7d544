#pragma once
// A bounded ring of owned elements with one consumer that sleeps until woken or timed out.
// The handler threads take their messages from a Queue<Msg, 100>; the serial bridge uses it
// for bytes and serial messages.
#include <array>
#include <chrono>
#include <condition_variable>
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
        condition wait never stretches it. */
    void wait(int milliseconds)
    {
        if (milliseconds < 0)
        {
            std::unique_lock<std::mutex> lock(signal_mutex);
            signal.wait(lock, [this] { return woken; });
            woken = false;
            return;
        }
        wait_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds));
    }

    /** The same up to a point in time on the monotonic clock. */
    void wait_until(std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock<std::mutex> lock(signal_mutex);
        signal.wait_until(lock, deadline, [this] { return woken; });
        woken = false;
    }

    /** Sets woken and wakes every waiter; remembered until the next wait. */
    void wakeup()
    {
        {
            std::lock_guard<std::mutex> lock(signal_mutex);
            woken = true;
        }
        signal.notify_all();
    }

private:
    std::mutex slot_mutex;
    int head = 0;
    int tail = 0;
    std::array<std::unique_ptr<T>, N> slots;
    std::condition_variable signal;
    std::mutex signal_mutex;
    bool woken = false;
};
