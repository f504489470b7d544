#include "Dispatch/TimerEventManager.h"

#include "Utility/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace
{
constexpr long C_NanosPerMilli = 1000000;
constexpr long C_NanosPerSecond = 1000000000;
/** Ticks later than planned by more than this are reported for the watchdog task. */
constexpr uint64_t C_LateTickMs = 20;
/** The longest sleep between two ticks when no task is due sooner: a safety net only, since
    a new, unpaused or removed task wakes the manager. */
constexpr int C_LongestSleepMs = 1000;
const char* const C_WatchdogTaskName = "K10Wdt";

orvane_linux::thread_arg manager_thread_arg()
{
    return orvane_linux::thread_arg{"TimerManager", 0, 17, SCHED_RR, false, 16384};
}
} // namespace

TimerEventManager* TimerEventManager::GetInstance()
{
    static TimerEventManager* instance = nullptr;
    if (instance == nullptr)
        instance = new TimerEventManager();
    return instance;
}

TimerEventManager::TimerEventManager()
    : orvane_linux::Thread(manager_thread_arg()), wake_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

TimerEventManager::~TimerEventManager()
{
    if (started)
    {
        stopping = true;
        xwake();
        join();
    }
    if (wake_fd >= 0)
        ::close(wake_fd);
    std::vector<std::unique_ptr<ITimerEvent>> all;
    {
        std::lock_guard<std::mutex> lock(list_mutex);
        all.swap(tasks);
    }
    xremove(all);
}

int TimerEventManager::start(void* arg)
{
    const int result = orvane_linux::Thread::start(arg);
    started = true;
    return result;
}

orvane_linux::thread_arg TimerEventManager::timerevent_thread_arg(const std::string& name)
{
    return orvane_linux::thread_arg{name.c_str(), 0, 17, SCHED_RR, false, 16384};
}

void TimerEventManager::add_task(std::unique_ptr<ITimerEvent> task)
{
    if (!task)
        return;
    {
        std::lock_guard<std::mutex> lock(list_mutex);
        tasks.push_back(std::move(task));
    }
    xwake();
}

void TimerEventManager::xwake()
{
    // The manager may sleep until the deadline of the tasks it knew: it looks again now.
    if (wake_fd < 0)
        return;
    const uint64_t one = 1;
    while (::write(wake_fd, &one, sizeof one) < 0 && errno == EINTR)
    {
    }
}

void TimerEventManager::unregister_task(const std::string& name)
{
    {
        std::lock_guard<std::mutex> lock(list_mutex);
        for (auto& task : tasks)
            if (task->task_name == name)
                task->terminate = true;
    }
    xwake();
}

void TimerEventManager::pause_task(const std::string& name)
{
    std::lock_guard<std::mutex> lock(list_mutex);
    for (auto& task : tasks)
        if (task->task_name == name)
            task->paused = true;
}

void TimerEventManager::unpause_task(const std::string& name)
{
    {
        std::lock_guard<std::mutex> lock(list_mutex);
        for (auto& task : tasks)
            if (task->task_name == name)
                task->paused = false;
    }
    xwake();
}

bool TimerEventManager::is_task_running(const std::string& name)
{
    std::lock_guard<std::mutex> lock(list_mutex);
    ITimerEvent* task = xlast_task(name);
    return task != nullptr && task->is_running();
}

bool TimerEventManager::task_exist(const std::string& name)
{
    std::lock_guard<std::mutex> lock(list_mutex);
    return xlast_task(name) != nullptr;
}

ITimerEvent* TimerEventManager::xlast_task(const std::string& name)
{
    for (auto it = tasks.rbegin(); it != tasks.rend(); ++it)
        if ((*it)->task_name == name)
            return it->get();
    return nullptr;
}

int TimerEventManager::tick(const timespec& now)
{
    long seconds = 0;
    long nanos = 0;
    if (has_previous)
    {
        seconds = now.tv_sec - previous.tv_sec;
        nanos = now.tv_nsec - previous.tv_nsec;
        if (nanos < 0)
        {
            nanos += C_NanosPerSecond;
            --seconds;
        }
    }
    previous = now;
    has_previous = true;

    // The step follows the length of the last cycle, so that ticks come every 3 to 7 ms.
    int step = 4;
    if (nanos > 11 * C_NanosPerMilli)
        step = 3;
    else if (nanos <= 5 * C_NanosPerMilli - 1)
        step = 7;

    // Countdowns run on the measured time, not on the nominal step: a late tick does not
    // make the tasks late.
    const uint64_t elapsed = seconds > 0 ? static_cast<uint64_t>(seconds) * 1000u + static_cast<uint64_t>(nanos / C_NanosPerMilli)
                                         : static_cast<uint64_t>(nanos / C_NanosPerMilli);
    // A tick is late when it comes later than the sleep before it was meant to last.
    const uint64_t late = elapsed > planned_gap_ms ? elapsed - planned_gap_ms : 0;
    int due = C_LongestSleepMs;
    {
        std::lock_guard<std::mutex> lock(list_mutex);
        for (auto it = tasks.begin(); it != tasks.end();)
        {
            ITimerEvent* task = it->get();
            if (task->terminate.load())
            {
                doomed.push_back(std::move(*it));
                it = tasks.erase(it);
                continue;
            }
            const uint32_t left = task->left.load();
            if (left != 0)
            {
                if (late > C_LateTickMs && task->task_name == C_WatchdogTaskName)
                    DebugMsg::print_console("diff = ", elapsed, "  interval = ", task->interval, "   count left = ", left);
                const uint32_t rest = elapsed >= left ? 0u : static_cast<uint32_t>(left - elapsed);
                task->left = rest;
                // A countdown that reaches 0 wakes its task on the tick after, which then
                // comes at once.
                due = std::min(due, static_cast<int>(std::min<uint32_t>(rest, C_LongestSleepMs)));
            }
            else if (!task->paused.load())
            {
                if (!task->is_running())
                {
                    task->wakeup();
                    // The task starts its countdown again when it takes the wake-up.
                    due = std::min(due, static_cast<int>(std::min<uint32_t>(std::max<uint32_t>(task->interval, 1), C_LongestSleepMs)));
                }
                else
                {
                    // A job longer than its interval: looked at again every step until it ends.
                    due = std::min(due, step);
                }
            }
            ++it;
        }
    }
    next_due_ms = due;
    // Joined outside the list lock: a task that is slow to reach wait() must not block
    // registration or the lookups by name.
    if (!doomed.empty())
        xremove(doomed);
    return step;
}

void TimerEventManager::xremove(std::vector<std::unique_ptr<ITimerEvent>>& removed)
{
    for (auto& task : removed)
    {
        task->cancel();
        task->join();
        task.reset();
    }
    removed.clear();
}

void TimerEventManager::run()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    previous = now;
    has_previous = true;
    // The destructor's stop wakes the sleep below and is seen before the next tick.
    while (!stopping.load())
    {
        clock_gettime(CLOCK_MONOTONIC, &now);
        try
        {
            (void)tick(now);
        }
        catch (const std::exception& e)
        {
            DebugMsg::print_console("TimerEventManager::run: ", e.what());
        }
        // Sleeps until the next countdown ends (or a task is added, unpaused or removed),
        // rather than ticking every few milliseconds through a daemon that has nothing due.
        const int sleep_ms = std::max(0, next_due_ms);
        planned_gap_ms = static_cast<uint64_t>(sleep_ms);
        if (sleep_ms == 0)
            continue;
        timespec deadline = now;
        deadline.tv_sec += sleep_ms / 1000;
        deadline.tv_nsec += static_cast<long>(sleep_ms % 1000) * C_NanosPerMilli;
        if (deadline.tv_nsec >= C_NanosPerSecond)
        {
            deadline.tv_nsec -= C_NanosPerSecond;
            ++deadline.tv_sec;
        }
        xsleep_until(deadline);
    }
}

void TimerEventManager::xsleep_until(const timespec& deadline)
{
    if (wake_fd < 0)
    {
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR)
        {
        }
        return;
    }
    for (;;)
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        long long left_ns = (static_cast<long long>(deadline.tv_sec) - now.tv_sec) * C_NanosPerSecond +
                            (deadline.tv_nsec - now.tv_nsec);
        if (left_ns <= 0)
            return;
        const timespec wait{static_cast<time_t>(left_ns / C_NanosPerSecond), static_cast<long>(left_ns % C_NanosPerSecond)};
        pollfd pfd{wake_fd, POLLIN, 0};
        const int ready = ::ppoll(&pfd, 1, &wait, nullptr);
        if (ready > 0)
        {
            uint64_t count = 0;
            (void)::read(wake_fd, &count, sizeof count);
            return;
        }
        if (ready == 0 || errno != EINTR)
            return;
    }
}

bool IsTerminated(const std::unique_ptr<ITimerEvent>& task)
{
    return task && task->is_terminated();
}
