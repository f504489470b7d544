#include "Dispatch/AnswerLook.h"

#include <sched.h>
#include <unistd.h>

#include <atomic>

namespace answer_look
{
namespace
{
std::atomic<int> g_askers{0};

void pause_a_moment()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    asm volatile("yield");
#endif
}
} // namespace

Asking::Asking()
{
    g_askers.fetch_add(1, std::memory_order_relaxed);
}

Asking::~Asking()
{
    g_askers.fetch_sub(1, std::memory_order_relaxed);
}

int askers()
{
    return g_askers.load(std::memory_order_relaxed);
}

bool several_cores()
{
    static const bool several = [] {
        cpu_set_t cores;
        CPU_ZERO(&cores);
        // The cores of the process's main thread, which the process was started with: a
        // handler thread may be kept to one core of its own.
        return ::sched_getaffinity(::getpid(), sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 1;
    }();
    return several;
}

bool look_for(const orvane_linux::WakeSignal& signal, uint32_t seen, std::chrono::microseconds time, int most_askers)
{
    if (!several_cores() || askers() > most_askers)
        return false;
    const auto until = std::chrono::steady_clock::now() + time;
    for (unsigned int turn = 1; signal.current() == seen; ++turn)
    {
        pause_a_moment();
        // The clock and the count are read every so often only: each look at the word is a
        // load that the other thread's store ends.
        if (turn % 64 == 0 && (std::chrono::steady_clock::now() >= until || askers() > most_askers))
            return false;
    }
    return true;
}
} // namespace answer_look
