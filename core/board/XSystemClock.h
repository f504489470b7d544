#pragma once
// The door to the device's system clock (the seconds since the epoch that the kernel keeps and
// that "date -s" or the NTP daemon set).
//
// On the board the time comes from the kernel. A program on the simulated board installs the
// simulated system clock, which the device's own "date -s" sets without touching the host's
// clock; tests install a clock of their own.
#include <cstdint>
#include <functional>

namespace dravik::clock
{
/** Seconds since the epoch. */
using TimeSource = std::function<int64_t()>;

/** Installs the time source for the whole process; an empty function restores the kernel. */
void setSystemTimeSource(TimeSource source);

/** Seconds since the epoch on the device's system clock. */
int64_t systemNow();
} // namespace dravik::clock
