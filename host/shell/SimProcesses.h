#pragma once
// The processes of the simulated board that the device's commands start and signal: the
// simulated daemons (udhcpc, ntpd), which exist only as entries here, and the device's own
// programs that the shell started for real (the control engine). Kept in
// $DRAVIK_ROOT/sim/processes, so that a process that replaced the daemon by exec finds them.
#include <optional>
#include <string>
#include <vector>

namespace dravik::host
{
struct SimProcess
{
    int pid = 0;
    std::string name;
    /** A real process of the host, started by the shell runner from the device's files. */
    bool real = false;
    /** For a real process: its program's host path and its start time ("<path>|<start>").
        For a simulated one: what it needs
        (udhcpc: "if=<interface> out=<host path of its output>"). */
    std::string detail;
};

class SimProcesses
{
public:
    static std::vector<SimProcess> list();
    static std::optional<SimProcess> find(int pid);
    /** Enters a simulated process; its new process number (0 when nothing can be kept). */
    static int addSimulated(const std::string& name, const std::string& detail);
    static void addReal(int pid, const std::string& name, const std::string& program);
    static void remove(int pid);
    static void clear();
    /** True when a real entry's process is still the one that was started (same start time),
        so that a recycled process number never gets a signal meant for the device's program. */
    static bool stillRuns(const SimProcess& process);
    /** The kernel's start time of a process, empty when it does not exist. */
    static std::string startTimeOf(int pid);
};
} // namespace dravik::host
