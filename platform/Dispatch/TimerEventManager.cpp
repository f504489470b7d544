#include "Dispatch/TimerEventManager.h"

#include "Utility/Log.h"

#include <cerrno>
#include <cstring>
#include <exception>

namespace
{
constexpr long C_NanosPerMilli = 1000000;
constexpr long C_NanosPerSecond = 1000000000;
/** Ticks further apart than this are reported for the watchdog task. */
constexpr uint64_t C_LateTickMs = 20;
const char* const C_WatchdogTaskName = "K10Wdt";

orvane_linux::thread_arg manager_thread_arg()
{
    return orvane_linux::thread_arg{"TimerManager", 0, 17, SCHED_RR, false, 16384};
}

TimerEventManager* g_instance = nullptr;
} // namespace

TimerEventManager* TimerEventManager::GetInstance()
{
    if (g_instance == nullptr)
        g_instance = new TimerEventManager();
    return g_instance;
}

void TimerEventManager::ClearInstance()
{
    TimerEventManager* instance = g_instance;
    g_instance = nullptr;
    delete instance;
}

TimerEventManager::TimerEventManager() : orvane_linux::Thread(manager_thread_arg()) {}

TimerEventManager::~TimerEventManager()
{
    if (started)
    {
        stopping = true;
        join();
    }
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
    std::lock_guard<std::mutex> lock(list_mutex);
    tasks.push_back(std::move(task));
}

void TimerEventManager::unregister_task(const std::string& name)
{
    std::lock_guard<std::mutex> lock(list_mutex);
    for (auto& task : tasks)
        if (task->task_name == name)
            task->terminate = true;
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
    std::lock_guard<std::mutex> lock(list_mutex);
    for (auto& task : tasks)
        if (task->task_name == name)
            task->paused = false;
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
                if (elapsed > C_LateTickMs && task->task_name == C_WatchdogTaskName)
                    DebugMsg::print_console("diff = ", elapsed, "  interval = ", task->interval, "   count left = ", left);
                // A countdown that reaches 0 wakes its task only on the tick after.
                task->left = elapsed >= left ? 0u : static_cast<uint32_t>(left - elapsed);
            }
            else if (!task->paused.load() && !task->is_running())
            {
                // The task starts its countdown again when it takes the wake-up.
                task->wakeup();
            }
            ++it;
        }
    }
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
    // The destructor's stop is seen at the next tick, at most 7 ms later.
    while (!stopping.load())
    {
        clock_gettime(CLOCK_MONOTONIC, &now);
        int step = 4;
        try
        {
            step = tick(now);
        }
        catch (const std::exception& e)
        {
            DebugMsg::print_console("TimerEventManager::run: ", e.what());
        }
        // Absolute deadlines: the time the tick itself took does not stretch the step.
        timespec next = now;
        next.tv_nsec += step * C_NanosPerMilli;
        if (next.tv_nsec >= C_NanosPerSecond)
        {
            next.tv_nsec -= C_NanosPerSecond;
            ++next.tv_sec;
        }
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR)
        {
        }
    }
}

bool IsTerminated(const std::unique_ptr<ITimerEvent>& task)
{
    return task && task->is_terminated();
}
