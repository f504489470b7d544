#pragma once
// The shell of the simulated board. Every command line a program hands to the shell is
// recorded in $DRAVIK_ROOT/sim/shell.log and answered as the device would answer it, without
// touching the host:
// - ifconfig, route, ip, udhcpc, ntpd, date, flashcp, kill, SysReset and echo are simulated
//   (so is a signal a program sends itself, through dravik::io::signalProcess):
//   they print and write what the device's would, and their effect lands in the simulated
//   board's state under $DRAVIK_ROOT/sim/ (flashcp writes $DRAVIK_ROOT/dev/mtdN);
// - tar, unzip, cat, rm, mv, cp, mkdir and the device's own programs (the start of the control
//   engine) run for real, in $DRAVIK_ROOT/root, with every device path mapped under
//   $DRAVIK_ROOT; a path that would leave $DRAVIK_ROOT is refused;
// - anything else is a command the board does not have.
#include "board/XDeviceIo.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace dravik::host
{
class HostShellRunner : public dravik::io::ShellRunner
{
public:
    HostShellRunner();
    ~HostShellRunner() override;

    int run(const std::string& commandLine) override;
    int runArgv(const std::vector<std::string>& argv) override;
    /** The limit is set in the child of a program run for real, as on the board. A simulated
        command runs in this process, whose own limit must stay as it is: it runs unlimited. */
    int runArgvWithFileSizeLimit(const std::vector<std::string>& argv, long long bytes) override;
    int runCapture(const std::string& commandLine, std::string& output) override;
    /** Reaches only the board's own processes (the simulated daemons and the device's programs
        the shell started), never one of the host: the signal goes as the board's kill command
        sends it, and recordedAs is recorded as a line the shell ran. */
    int signalProcess(pid_t pid, const std::string& programName, int signal, const std::string& recordedAs) override;

    /** What SysReset does once the reboot is recorded and the board's processes are gone. By
        default the process ends at once, as everything does when the board reboots; a test
        installs an action that returns, and the command then answers 0. */
    void setRebootAction(std::function<void()> action);

    /** $DRAVIK_ROOT/sim/shell.log. */
    static std::string shellLogPath();
    /** The command lines recorded so far, oldest first. */
    static std::vector<std::string> recordedCommands();
    /** $DRAVIK_ROOT/sim/reboots.log: one line per SysReset. */
    static std::string rebootLogPath();
    /** An argument vector written as the command line it stands for (arguments quoted where
        the shell would read them otherwise). */
    static std::string argvAsCommandLine(const std::vector<std::string>& argv);

private:
    int xrun(const std::string& commandLine);
    int xrunCapture(const std::string& commandLine, std::string& output);
    int xrunArgv(const std::vector<std::string>& argv, long long fileSizeLimit);

    std::recursive_mutex lock;
    std::function<void()> rebootAction;
};
} // namespace dravik::host
