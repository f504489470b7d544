#pragma once
// Every thread of the test process on one processor, as on the board's single core.
#include <dirent.h>
#include <sched.h>

#include <cerrno>
#include <cstdlib>

namespace dravik::test
{
/** Pins every thread of the process to one processor for the life of the object, as
    "taskset -c 0" does; the threads they start meanwhile inherit it. Threads that could run
    side by side on a machine of many cores then take turns, preempted at moments that vary
    from run to run, as on the board's single core. */
class OneProcessor
{
public:
    OneProcessor()
    {
        if (::sched_getaffinity(0, sizeof before, &before) != 0)
            return;
        // The processor the test already runs on, so that tests run side by side do not all
        // crowd onto the first one.
        cpu_set_t one;
        CPU_ZERO(&one);
        const int current = ::sched_getcpu();
        if (current >= 0 && current < CPU_SETSIZE && CPU_ISSET(current, &before))
            CPU_SET(current, &one);
        else
            for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
                if (CPU_ISSET(cpu, &before))
                {
                    CPU_SET(cpu, &one);
                    break;
                }
        pinned = setAll(one);
    }
    ~OneProcessor()
    {
        if (pinned)
            setAll(before);
    }
    OneProcessor(const OneProcessor&) = delete;
    OneProcessor& operator=(const OneProcessor&) = delete;
    bool ok() const { return pinned; }

private:
    static bool setAll(const cpu_set_t& set)
    {
        bool all = ::sched_setaffinity(0, sizeof set, &set) == 0;
        DIR* tasks = ::opendir("/proc/self/task");
        if (tasks == nullptr)
            return false;
        while (const dirent* entry = ::readdir(tasks))
        {
            const pid_t task = static_cast<pid_t>(std::atoi(entry->d_name));
            // A thread that ended meanwhile is gone from the list's point of view too.
            if (task > 0 && ::sched_setaffinity(task, sizeof set, &set) != 0 && errno != ESRCH)
                all = false;
        }
        ::closedir(tasks);
        return all;
    }

    cpu_set_t before;
    bool pinned = false;
};
} // namespace dravik::test
