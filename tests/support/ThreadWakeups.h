#pragma once
// For tests of how often a thread wakes: how often it has slept, and whether it keeps waking
// in a rhythm.
#include <chrono>
#include <string>

namespace dravik::test
{
/** How often the process's thread of that name has gone to sleep of its own accord (its
    voluntary context switches): each sleep that ended is one wake-up. -1 when the process has
    no thread of that name. (Defined in TestSupport.cpp.) */
long voluntarySwitches(const std::string& threadName);

/** True once the thread has woken `count` times in a row, each wake-up less than `gap` after
    the one before (as a thread does that sleeps a fixed time between passes), within the
    scaled limit; false when it has not by then (a thread that sleeps until there is work, with
    none given). */
bool keepsWaking(const std::string& threadName, std::chrono::milliseconds gap, int count,
                 std::chrono::milliseconds limit = std::chrono::milliseconds(10000));
} // namespace dravik::test
