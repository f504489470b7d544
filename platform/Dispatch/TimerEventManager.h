#pragma once
// The timer-task manager: one thread that ticks every 3 to 7 ms on the monotonic clock, counts
// every task's countdown down by the milliseconds measured since the previous tick and wakes a
// task whose countdown has reached 0 on the tick after.
#include "Dispatch/TimerEvent.h"

#include <atomic>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TimerEventManager : public orvane_linux::Thread
{
public:
    /** The daemon's manager, created on the first call; main starts its thread. */
    static TimerEventManager* GetInstance();
    /** Deletes the daemon's manager, its thread and its tasks with it (see the destructor);
        the next GetInstance() makes a new one without tasks. The daemon never does; a test
        does, so that the next test meets the manager as a new run of the daemon would. */
    static void ClearInstance();

    /** A manager with no task; its thread ("TimerManager", core 0, priority 17, SCHED_RR,
        16384-byte stack) is not started. */
    TimerEventManager();
    /** Stops the manager's thread if it runs, then stops, joins and deletes every task. */
    ~TimerEventManager() override;

    /** Starts the manager's thread. */
    int start(void* arg);

    /** The parameters of a task thread: the task's name, core 0, priority 17, SCHED_RR, not
        detached, 16384-byte stack. */
    static orvane_linux::thread_arg timerevent_thread_arg(const std::string& name);

    /** Builds a task of class TTask (constructor: thread_arg, name, interval, once), starts its
        thread and appends it. Failures throw "Error" to the caller (as the thread wrapper does);
        a task whose thread cannot start is deleted. */
    template <typename TTask>
    void register_task(const std::string& name, uint32_t interval_ms, bool once)
    {
        std::unique_ptr<ITimerEvent> task(new TTask(timerevent_thread_arg(name), name, interval_ms, once));
        task->start(nullptr);
        add_task(std::move(task));
    }

    /** Appends a task whose thread already runs (for callers that build their tasks
        themselves). */
    void add_task(std::unique_ptr<ITimerEvent> task);

    /** Marks every task of that name for removal on the next tick. */
    void unregister_task(const std::string& name);
    /** The manager keeps counting down but does not wake the tasks of that name. */
    void pause_task(const std::string& name);
    void unpause_task(const std::string& name);
    /** The running flag of the last task of that name; false when there is none. */
    bool is_task_running(const std::string& name);
    bool task_exist(const std::string& name);

    /** One tick at the monotonic time now: counts the time since the previous tick off every
        task, wakes the due ones and removes the terminated ones. Returns the step in
        milliseconds after which the next tick is due (3, 4 or 7). */
    int tick(const timespec& now);

    void run() override;

private:
    ITimerEvent* xlast_task(const std::string& name);
    void xremove(std::vector<std::unique_ptr<ITimerEvent>>& doomed);

    std::mutex list_mutex;
    std::vector<std::unique_ptr<ITimerEvent>> tasks;
    /** Tasks taken out of the list in this tick; kept to reuse its storage. */
    std::vector<std::unique_ptr<ITimerEvent>> doomed;
    timespec previous{};
    bool has_previous = false;
    bool started = false;
    /** Set by the destructor: the manager's thread ends after its current tick. */
    std::atomic<bool> stopping{false};
};

/** True when the task is marked for removal. */
bool IsTerminated(const std::unique_ptr<ITimerEvent>& task);
