#pragma once
#include <string>

namespace orvane_linux
{
/** The one-letter scheduling state (R, S, D, Z, T, ...) of the thread with that ID (decimal
    text) as the kernel reports it, after a console line with its state and name lines; "not
    found" when the kernel has no status for it or the ID is not a decimal number. Leaves its
    copy of the status in "/root/tmp/tid_status". */
std::string get_thread_status(const std::string& thread_id);
} // namespace orvane_linux
