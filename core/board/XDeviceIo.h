#pragma once
// The one door through which the programs reach the board's device files and its shell.
//
// Device code opens "/dev/i2c-1", "/dev/rtc0" and the like and runs shell command lines
// exactly as it would on the board, through these functions. On the board they are the
// plain system calls. A program that runs on the simulated board installs, before anything
// opens a device, a simulated device for each path that does not exist on a development
// machine and a shell runner that answers command lines without touching the host; the code
// above this door never knows which of the two it talks to.
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace dravik::io
{
/** A device file that is not on this machine: one open instance of it.
    The descriptor handed to the program is a real, pollable one (an eventfd): the device marks
    it readable with notifyReadable() when it has something to read, so that poll, select and
    epoll on it work as on the real device, and clears it with clearReadable(). */
class SimulatedDevice
{
public:
    virtual ~SimulatedDevice() = default;
    virtual ssize_t read(void* buffer, size_t count) = 0;
    virtual ssize_t write(const void* data, size_t count) = 0;
    /** As ioctl(2): 0 or a positive value on success, -1 with errno set on failure. */
    virtual int ioctl(unsigned long request, void* argument) = 0;

    /** Makes the program's descriptor readable (safe from any thread). */
    void notifyReadable();
    /** Makes the program's descriptor not readable again. */
    void clearReadable();

private:
    friend int open(const std::string&, int, mode_t);
    int readyFd = -1;
};

/** Makes a new open instance of a simulated device; null makes open() fail with ENODEV. */
using SimulatedDeviceFactory = std::unique_ptr<SimulatedDevice> (*)(const std::string& devicePath, int flags);

/** Answers command lines in place of the board's shell. */
class ShellRunner
{
public:
    virtual ~ShellRunner() = default;
    /** A command line as the board's shell would take it; answers its exit status. */
    virtual int run(const std::string& commandLine) = 0;
    /** A program and its arguments, run without a shell; answers its exit status. */
    virtual int runArgv(const std::vector<std::string>& argv) = 0;
    /** runArgvWithFileSizeLimit (below) for the programs of this board. A runner that keeps no
        processes cannot limit them: by default this is runArgv. */
    virtual int runArgvWithFileSizeLimit(const std::vector<std::string>& argv, long long bytes);
    /** A command line whose standard output the caller wants; answers its exit status. */
    virtual int runCapture(const std::string& commandLine, std::string& output) = 0;
    /** signalProcess (below) for the processes of this board: 0, or -1 with errno set. A
        runner that keeps no processes reaches none: -1 with ESRCH, and nothing recorded. */
    virtual int signalProcess(pid_t pid, const std::string& programName, int signal, const std::string& recordedAs);
};

/** Routes every later open() of the device path to the factory (replacing an earlier one). */
void registerSimulatedDevice(const std::string& devicePath, SimulatedDeviceFactory factory);
/** Removes every simulated device registration (open instances stay open). */
void clearSimulatedDevices();
/** Installs the shell runner; null restores the board's own shell. Not owned. */
void setShellRunner(ShellRunner* runner);

/** open(2) of a device path (mapped under DRAVIK_ROOT when it is a real file). */
int open(const std::string& devicePath, int flags, mode_t mode = 0);
int close(int fd);
ssize_t read(int fd, void* buffer, size_t count);
ssize_t write(int fd, const void* data, size_t count);
int ioctl(int fd, unsigned long request, void* argument);

/** Runs a shell command line (system(3) on the board); answers the exit status, -1 when it
    could not be run. */
int runShell(const std::string& commandLine);
/** Runs a shell command line and collects its standard output (popen(3) on the board);
    answers the exit status, -1 when it could not be run. */
int runShellCapture(const std::string& commandLine, std::string& output);
/** Runs a program with its arguments and no shell, so that no outside text is ever parsed
    as shell syntax; answers the exit status, -1 when it could not be run. */
int runArgv(const std::vector<std::string>& argv);
/** As runArgv, and no file the program writes grows past that many bytes: past them it is
    stopped (SIGXFSZ, answered as 128 and the signal). The limit is the program's alone, set in
    the child before it starts: the caller's own limit, which its other threads write under,
    stays as it is. */
int runArgvWithFileSizeLimit(const std::vector<std::string>& argv, long long bytes);
/** In a child between fork and exec (async-signal-safe): no file it writes grows past bytes
    (never above the hard limit), and it is stopped there even where the parent ignores the
    signal; false when the limit cannot be set. */
bool limitFileSizeInChild(long long bytes);
/** A file-size limit applies to every file the child writes, its standard output and error
    too when they are regular files (a console written to a file, which may already be past
    the limit): the child would be stopped at its first line of output. For each of the two
    that is a regular file the child is given a pipe instead, and the caller copies what comes
    through to its own descriptor while the child runs. Pipes, terminals and devices are left
    as they are: the limit does not apply to them. */
class ChildOutputRelay
{
public:
    ChildOutputRelay() = default;
    ~ChildOutputRelay();
    ChildOutputRelay(const ChildOutputRelay&) = delete;
    ChildOutputRelay& operator=(const ChildOutputRelay&) = delete;

    /** Before fork: out and err are what the child's 1 and 2 would be. False when a pipe
        cannot be made. */
    bool prepare(int out, int err);
    /** In the child, after its 1 and 2 are set and before exec: the pipes take their place
        (async-signal-safe calls only). */
    void adoptInChild() const;
    /** In the caller after fork: copies what comes through the pipes to out and err until
        the child and whatever it started have closed them. */
    void relay();

private:
    struct Stream
    {
        int target = -1;
        int readEnd = -1;
        int writeEnd = -1;
    };
    Stream streams[2];
    /** fd 2 shares the pipe of fd 1 when both are the same file, so that their lines keep
        their order. */
    bool errSharesOut = false;
};

/** Sends the signal (kill(2) on the board) to the process of that number only while it runs
    the named program, its name as the kernel keeps it (/proc/<pid>/comm, at most 15
    characters): 0, or -1 with errno set, ESRCH when no such process runs that program, EINVAL
    for a number of 1 or below (init, or a group of processes). On the board the process is
    held (a pidfd) from the look at its name to the signal, so that a number handed out again
    in between never gets the signal. Nothing goes through a shell; recordedAs is the shell
    command line the signal stands for, which the simulated board records with the lines it
    runs when the signal is sent. */
int signalProcess(pid_t pid, const std::string& programName, int signal, const std::string& recordedAs);
/** Quotes one argument for a shell command line (single quotes, embedded quotes escaped). */
std::string shellQuote(const std::string& argument);
} // namespace dravik::io
