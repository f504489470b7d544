#pragma once
// Periodic work of the daemon runs as timer tasks: each task is a thread of its own that sleeps
// in wait() until the timer-task manager wakes it, does its job once and sleeps again. The
// manager (TimerEventManager.h) counts every task's interval down in milliseconds.
#include "Utility/Thread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

class TimerEventManager;

/** Base of the timer tasks. A task class has a constructor (thread_arg, name, interval in ms,
    once flag) and a run() that loops while wait() says so: wait(), then its job.

    The manager removes a task by cancelling its thread and joining it; the task takes the
    cancellation as a stop, only in wait(), which then answers false and run() returns, so a
    job is never cut off halfway. run_each_wakeup() is that loop. */
class ITimerEvent : public orvane_linux::Thread
{
public:
    ITimerEvent(const orvane_linux::thread_arg& arg, const std::string& name, uint32_t interval_ms, bool once);
    ~ITimerEvent() override = 0;

    /** Called by the task thread: blocks until the manager wakes it, then marks the task
        running, starts its countdown again from the interval and answers true. Answers false,
        at once or as soon as it comes, once the task was asked to stop: run() then returns. */
    bool wait();
    /** Called by the manager: wakes the task (remembered until the task takes it). */
    void wakeup();
    /** Asks the task's thread to end at its next wait(); a job under way runs to its end.
        Join the thread afterwards. */
    void stop();
    /** True while the task does its job, between two waits. */
    bool is_running();

    const std::string& get_task_name() const { return task_name; }
    uint32_t get_interval() const { return interval; }
    /** Milliseconds until the task is due. */
    uint32_t get_left() const { return left.load(); }
    bool is_paused() const { return paused.load(); }
    bool is_once() const { return once.load(); }
    bool is_terminated() const { return terminate.load(); }
    /** A wake-up was given and the task has not taken it yet. */
    bool is_wake_pending();
    /** How many wake-ups the task has taken since it was built. */
    uint64_t wake_count();

protected:
    /** The usual run(): waits, does the job, and again, until the task is asked to stop. A job
        that throws is named on the console with `who` and runs again at the next wake-up, so
        one bad pass never ends the daemon. */
    void run_each_wakeup(const char* who, const std::function<void()>& job);
    /** A cancellation of the task's thread is a stop: taken at the next wait(). */
    void on_cancel() override { stop(); }

private:
    friend class TimerEventManager;

    std::condition_variable signal;
    std::mutex lock;
    bool woken = false;
    bool stopping = false;
    bool running = false;
    uint64_t taken = 0;
    std::atomic<uint32_t> left;
    const uint32_t interval;
    std::atomic<bool> terminate{false};
    std::atomic<bool> once;
    std::atomic<bool> paused{false};
    const std::string task_name;
};
