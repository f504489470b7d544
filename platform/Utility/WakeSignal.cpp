#include "Utility/WakeSignal.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace orvane_linux
{
namespace
{
long futex(std::atomic<uint32_t>* word, int operation, uint32_t value, const timespec* time)
{
    // The kernel works on the word's plain storage: a lock-free atomic of 32 bits is laid out
    // as the integer itself.
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "a futex word is 32 bits");
    return ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), operation, value, time, nullptr,
                     FUTEX_BITSET_MATCH_ANY);
}
} // namespace

void WakeSignal::wake()
{
    // Both sides use sequentially consistent order: either this sees the sleeper, or the
    // sleeper sees the new count (and the kernel refuses its sleep).
    counter.fetch_add(1);
    if (sleepers.load() != 0)
        futex(&counter, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr);
}

uint32_t WakeSignal::wait_while(uint32_t seen)
{
    return sleep_while(seen, nullptr);
}

uint32_t WakeSignal::wait_while(uint32_t seen, std::chrono::steady_clock::time_point deadline)
{
    return sleep_while(seen, &deadline);
}

uint32_t WakeSignal::sleep_while(uint32_t seen, const std::chrono::steady_clock::time_point* deadline)
{
    timespec until{};
    if (deadline != nullptr)
    {
        // An absolute time on CLOCK_MONOTONIC, which steady_clock reads: a wait that is woken
        // early for nothing and sleeps again keeps its deadline.
        const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline->time_since_epoch()).count();
        if (since <= 0)
            return current();
        until.tv_sec = static_cast<time_t>(since / 1000000000);
        until.tv_nsec = static_cast<long>(since % 1000000000);
    }
    sleepers.fetch_add(1);
    uint32_t now = counter.load();
    while (now == seen)
    {
        const long result = futex(&counter, FUTEX_WAIT_BITSET_PRIVATE, seen, deadline != nullptr ? &until : nullptr);
        now = counter.load();
        if (result != 0 && errno == ETIMEDOUT)
            break;
    }
    sleepers.fetch_sub(1);
    return now;
}
} // namespace orvane_linux
