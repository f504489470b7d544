#pragma once
// For tests of threads that must sleep until there is work: how often a thread has slept.
#include <string>

namespace dravik::test
{
/** How often the process's thread of that name has gone to sleep of its own accord (its
    voluntary context switches): each sleep that ended is one wake-up. -1 when the process has
    no thread of that name. (Defined in TestSupport.cpp.) */
long voluntarySwitches(const std::string& threadName);
} // namespace dravik::test
