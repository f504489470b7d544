#pragma once
// One of the device's programs started as a process of its own on the simulated board, in a
// device file system of its own, as the board (or another program) would start it.
#include <juce_core/juce_core.h>

#include <sys/types.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace dravik::test
{
/** How a program ended, and all it printed. */
struct ProgramRun
{
    bool exited = false;
    int status = -1;
    /** The signal that ended it; 0 when it exited or has not ended. */
    int signal = 0;
    std::string out;
};

/** The dispositions a parent leaves to the program it starts: each signal of `ignored` ignored
    (as nohup or a shell's background job leaves them), each of `defaulted` at its default action
    and unblocked; every other one as the test process has it. With `ownGroup` the program leads
    a process group of its own, as a shell's job does, which the programs it starts share; a
    signal sent to that group reaches them all and never the test. */
struct StartSignals
{
    std::vector<int> ignored;
    std::vector<int> defaulted;
    bool ownGroup = false;
};

/** Runs `binary` with DRAVIK_ROOT and HOME set to the device root, the simulated board chosen
    and the extra variables given, in the device's "/root" (its working folder on the board).
    Standard output and error are collected together. A program still running when the object
    goes is killed. */
class DeviceProgram
{
public:
    using Environment = std::vector<std::pair<std::string, std::string>>;

    DeviceProgram(const char* binary, const juce::String& root, const std::vector<std::string>& args,
                  const Environment& extra = {}, const StartSignals& signals = {});
    ~DeviceProgram();

    DeviceProgram(const DeviceProgram&) = delete;
    DeviceProgram& operator=(const DeviceProgram&) = delete;

    std::string out() const;

    /** Waits until the output holds the text `times` times (the limit scaled as every wait's):
        what a program prints reaches the pipe a little after the answers it gives on its
        sockets. */
    bool waitFor(const std::string& text, std::chrono::seconds limit, int times = 1) const;

    /** Waits up to `limit` (scaled) for the program to end; its output is then read to its
        end, unless `wholeOutput` is false: a program it started that runs on holds the output
        open, and the output is what came so far. */
    ProgramRun wait(std::chrono::seconds limit, bool wholeOutput = true);

    pid_t id() const { return pid; }

private:
    pid_t pid = -1;
    bool ended = false;
    std::thread reader;
    mutable std::mutex lock;
    std::string output;
};

/** Gives the loopback of the test's network namespace every address that the simulated
    board's interface "eth0" and its aliases carry (as the device's own commands set them, in
    `root`/sim/net), with their netmasks, so that the address a device reports (a link-local
    one when no DHCP server answers) is reachable in the namespace as it is on the device's
    LAN. Waits (bounded) until the board holds at least one address other than 0.0.0.0.
    Refuses, with the reason in `why`, outside a network namespace of the test's own: the
    host's network is never changed. */
bool reachBoardAddresses(const juce::String& root, std::string& why);
} // namespace dravik::test
