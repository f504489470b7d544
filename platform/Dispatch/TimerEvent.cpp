#include "Dispatch/TimerEvent.h"

#include "Utility/Log.h"

#include <exception>

ITimerEvent::ITimerEvent(const orvane_linux::thread_arg& arg, const std::string& name, uint32_t interval_ms, bool once_flag)
    : orvane_linux::Thread(arg), left(interval_ms), interval(interval_ms), once(once_flag), task_name(name)
{
}

ITimerEvent::~ITimerEvent() = default;

bool ITimerEvent::wait()
{
    std::unique_lock<std::mutex> guard(lock);
    running = false;
    // A once task has done its one job: the manager removes it on its next tick.
    if (once.load() && taken > 0)
        terminate = true;

    // A stop is taken only here, never in the middle of a job.
    signal.wait(guard, [this] { return woken || stopping; });
    if (stopping)
        return false;

    woken = false;
    running = true;
    ++taken;
    left = interval;
    return true;
}

void ITimerEvent::wakeup()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        woken = true;
    }
    signal.notify_all();
}

void ITimerEvent::stop()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    signal.notify_all();
}

bool ITimerEvent::is_running()
{
    std::lock_guard<std::mutex> guard(lock);
    return running;
}

bool ITimerEvent::is_wake_pending()
{
    std::lock_guard<std::mutex> guard(lock);
    return woken;
}

uint64_t ITimerEvent::wake_count()
{
    std::lock_guard<std::mutex> guard(lock);
    return taken;
}

void ITimerEvent::run_each_wakeup(const char* who, const std::function<void()>& job)
{
    while (wait())
    {
        try
        {
            job();
        }
        catch (const std::exception& e)
        {
            DebugMsg::print_console(who, ": ", e.what());
        }
        catch (...)
        {
            DebugMsg::print_console(who, ": unknown exception");
        }
    }
}
