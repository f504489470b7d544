#pragma once
// The holder of one of the daemon's process-wide objects (a handler, a service): made on first
// use, by whichever thread asks first, while the others that ask meanwhile wait for it, as a
// function-local static would make it. Unlike such a static it can be taken out again, so that
// a test program can give each of its cases the object a new run of the daemon would make; the
// daemon itself never takes one out.
//
// A holder at namespace scope is initialised before any code runs (its constructor is
// constexpr), so a first use during the start-up of other statics finds it ready.
#include <atomic>
#include <mutex>

template <typename T>
class DaemonInstance
{
public:
    constexpr DaemonInstance() = default;
    DaemonInstance(const DaemonInstance&) = delete;
    DaemonInstance& operator=(const DaemonInstance&) = delete;

    /** The object; made by make() (which returns a new T) when there is none. */
    template <typename Make>
    T* get(Make&& make)
    {
        if (T* object = instance.load(std::memory_order_acquire))
            return object;
        std::lock_guard<std::mutex> lock(creation);
        T* object = instance.load(std::memory_order_relaxed);
        if (object == nullptr)
        {
            object = make();
            instance.store(object, std::memory_order_release);
        }
        return object;
    }

    /** Takes the object out (null when there is none); the caller deletes it. The next get()
        makes a new one. */
    T* take()
    {
        std::lock_guard<std::mutex> lock(creation);
        return instance.exchange(nullptr, std::memory_order_acq_rel);
    }

private:
    std::atomic<T*> instance{nullptr};
    std::mutex creation;
};
