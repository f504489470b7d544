#pragma once
// What a command of the simulated board's shell sees: the folder that stands in for the
// device's "/", its working folder, and the mapping of the device's paths into them.
#include <optional>
#include <string>
#include <vector>

namespace dravik::host
{
struct ShellContext
{
    /** Host path of the device's "/" ($DRAVIK_ROOT). */
    std::string root;
    /** Host path of the shell's working folder ($DRAVIK_ROOT/root, the device's "/root"). */
    std::string cwd;

    /** The host path of a file the device names (absolute from the device's "/", or relative
        to the working folder); nothing when it would lie outside the device root. "/dev/null"
        is the host's null device. */
    std::optional<std::string> hostPath(const std::string& devicePath) const;
    /** True when the host path lies inside the device root (following links that exist). */
    bool insideRoot(const std::string& hostPath) const;
};

/** One run of a simulated command: its arguments in, its output and status out. */
struct SimulatedCall
{
    const ShellContext& context;
    std::vector<std::string> args;
    std::string out;
    std::string err;
    /** Host path of the file standard output goes to, empty when it is not a file. */
    std::string stdoutPath;
    /** Set by SysReset: the board goes down once the output is written. */
    bool reboot = false;
};

using SimulatedCommand = int (*)(SimulatedCall&);

/** The command the simulated board answers itself, or null. */
SimulatedCommand findSimulatedCommand(const std::string& name);

struct SimProcess;
/** A signal to a process of the simulated board, as its kill command sends one: the device's
    programs get it for real while they still run, the simulated daemons act on it. False when
    it did not arrive (the process had ended; its entry is then gone). */
bool deliverSignal(const SimProcess& process, int signal);
} // namespace dravik::host
