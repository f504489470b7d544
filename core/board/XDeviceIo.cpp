#include "board/XDeviceIo.h"

#include "foundation/XDevicePath.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <string>
#include <mutex>
#include <cstdio>
#include <sys/eventfd.h>
#include <signal.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace dravik::io
{
namespace
{
struct Registry
{
    std::mutex lock;
    std::map<std::string, SimulatedDeviceFactory> factories;
    // Open instances, keyed by a real descriptor (of /dev/null) that keeps the number unique.
    std::map<int, std::shared_ptr<SimulatedDevice>> open;
    ShellRunner* shell = nullptr;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

std::shared_ptr<SimulatedDevice> simulatedFor(int fd)
{
    auto& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.open.find(fd);
    return it == r.open.end() ? nullptr : it->second;
}
} // namespace

void SimulatedDevice::notifyReadable()
{
    if (readyFd >= 0)
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(readyFd, &one, sizeof one);
    }
}

void SimulatedDevice::clearReadable()
{
    if (readyFd >= 0)
    {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t n = ::read(readyFd, &count, sizeof count);
    }
}

void registerSimulatedDevice(const std::string& devicePath, SimulatedDeviceFactory factory)
{
    auto& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.factories[devicePath] = factory;
}

void clearSimulatedDevices()
{
    auto& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.factories.clear();
}

void setShellRunner(ShellRunner* runner)
{
    auto& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.shell = runner;
}

int open(const std::string& devicePath, int flags, mode_t mode)
{
    auto& r = registry();
    SimulatedDeviceFactory factory = nullptr;
    bool simulated = false;
    {
        std::lock_guard<std::mutex> guard(r.lock);
        auto it = r.factories.find(devicePath);
        if (it != r.factories.end())
        {
            simulated = true;
            factory = it->second;
        }
    }
    if (!simulated)
        return ::open(XgetDevicePath(devicePath).toRawUTF8(), flags, mode);

    std::unique_ptr<SimulatedDevice> device = factory != nullptr ? factory(devicePath, flags) : nullptr;
    if (device == nullptr)
    {
        errno = ENODEV;
        return -1;
    }
    // A real descriptor keeps the number unique and lets the program poll it.
    const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0)
        return -1;
    device->readyFd = fd;
    std::lock_guard<std::mutex> guard(r.lock);
    r.open[fd] = std::shared_ptr<SimulatedDevice>(std::move(device));
    return fd;
}

int close(int fd)
{
    auto& r = registry();
    {
        std::lock_guard<std::mutex> guard(r.lock);
        r.open.erase(fd);
    }
    return ::close(fd);
}

ssize_t read(int fd, void* buffer, size_t count)
{
    if (auto device = simulatedFor(fd))
        return device->read(buffer, count);
    return ::read(fd, buffer, count);
}

ssize_t write(int fd, const void* data, size_t count)
{
    if (auto device = simulatedFor(fd))
        return device->write(data, count);
    return ::write(fd, data, count);
}

int ioctl(int fd, unsigned long request, void* argument)
{
    if (auto device = simulatedFor(fd))
        return device->ioctl(request, argument);
    return ::ioctl(fd, request, argument);
}

namespace
{
/** The status as a shell gives it: a program killed by a signal answers 128 and the signal's
    number, like one that failed, so that a caller tells it from one that could not be run
    (-1), as it does on the simulated board. */
int exitStatusOf(int status)
{
    if (status == -1)
        return -1;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

ShellRunner* installedShell()
{
    auto& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.shell;
}
} // namespace

int runShell(const std::string& commandLine)
{
    if (auto* shell = installedShell())
        return shell->run(commandLine);
    return exitStatusOf(std::system(commandLine.c_str()));
}

int runShellCapture(const std::string& commandLine, std::string& output)
{
    output.clear();
    if (auto* shell = installedShell())
        return shell->runCapture(commandLine, output);

    FILE* pipe = ::popen(commandLine.c_str(), "r");
    if (pipe == nullptr)
        return -1;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    return exitStatusOf(::pclose(pipe));
}

namespace
{
void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

/** A descriptor of 3 or more, so that putting it in place of 1 or 2 never closes another. */
int aboveStandard(int fd)
{
    if (fd < 0 || fd > 2)
        return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return moved;
}

bool writeAllTo(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}
} // namespace

ChildOutputRelay::~ChildOutputRelay()
{
    for (Stream& s : streams)
    {
        closeFd(s.readEnd);
        closeFd(s.writeEnd);
    }
}

bool ChildOutputRelay::prepare(int out, int err)
{
    const int targets[2] = { out, err };
    struct stat info[2] {};
    bool regular[2] {};
    for (int k = 0; k < 2; ++k)
        regular[k] = targets[k] >= 0 && ::fstat(targets[k], &info[k]) == 0 && S_ISREG(info[k].st_mode);
    errSharesOut = regular[0] && regular[1] && info[0].st_dev == info[1].st_dev && info[0].st_ino == info[1].st_ino;
    for (int k = 0; k < 2; ++k)
    {
        if (!regular[k] || (k == 1 && errSharesOut))
            continue;
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return false;
        streams[k].readEnd = aboveStandard(ends[0]);
        streams[k].writeEnd = aboveStandard(ends[1]);
        streams[k].target = targets[k];
        if (streams[k].readEnd < 0 || streams[k].writeEnd < 0)
            return false;
    }
    return true;
}

void ChildOutputRelay::adoptInChild() const
{
    if (streams[0].writeEnd >= 0)
        ::dup2(streams[0].writeEnd, STDOUT_FILENO);
    if (streams[1].writeEnd >= 0)
        ::dup2(streams[1].writeEnd, STDERR_FILENO);
    else if (errSharesOut)
        ::dup2(streams[0].writeEnd, STDERR_FILENO);
}

void ChildOutputRelay::relay()
{
    for (Stream& s : streams)
        closeFd(s.writeEnd);
    char buffer[4096];
    for (;;)
    {
        pollfd fds[2];
        nfds_t count = 0;
        Stream* polled[2];
        for (Stream& s : streams)
            if (s.readEnd >= 0)
            {
                fds[count] = pollfd { s.readEnd, POLLIN, 0 };
                polled[count++] = &s;
            }
        if (count == 0)
            return;
        if (::poll(fds, count, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            return;
        }
        for (nfds_t i = 0; i < count; ++i)
        {
            if (fds[i].revents == 0)
                continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0)
            {
                closeFd(polled[i]->readEnd);
                continue;
            }
            // A target that takes no more is drained all the same, so that the child never
            // waits on a full pipe.
            if (polled[i]->target >= 0 && !writeAllTo(polled[i]->target, buffer, static_cast<size_t>(n)))
                polled[i]->target = -1;
        }
    }
}

namespace
{
/** Runs the program without a shell; a limit of 0 or more bounds the files it writes. */
int forkAndRun(const std::vector<std::string>& argv, long long fileSizeLimit)
{
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    ChildOutputRelay output;
    if (fileSizeLimit >= 0 && !output.prepare(STDOUT_FILENO, STDERR_FILENO))
        return -1;
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0)
    {
        if (fileSizeLimit >= 0)
        {
            output.adoptInChild();
            if (!limitFileSizeInChild(fileSizeLimit))
                ::_exit(126);
        }
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    output.relay();
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return exitStatusOf(status);
}
} // namespace

bool limitFileSizeInChild(long long bytes)
{
    // Only async-signal-safe calls: this runs between fork and exec. The child is stopped at
    // the limit even where the caller ignores the signal.
    rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return false;
    if (limit.rlim_max == RLIM_INFINITY || static_cast<long long>(limit.rlim_max) > bytes)
        limit.rlim_cur = static_cast<rlim_t>(bytes);
    else
        limit.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
        return false;
    ::signal(SIGXFSZ, SIG_DFL);
    return true;
}

int runArgv(const std::vector<std::string>& argv)
{
    if (argv.empty())
        return -1;
    if (auto* shell = installedShell())
        return shell->runArgv(argv);
    return forkAndRun(argv, -1);
}

int ShellRunner::runArgvWithFileSizeLimit(const std::vector<std::string>& argv, long long)
{
    return runArgv(argv);
}

int runArgvWithFileSizeLimit(const std::vector<std::string>& argv, long long bytes)
{
    if (argv.empty() || bytes < 0)
        return -1;
    if (auto* shell = installedShell())
        return shell->runArgvWithFileSizeLimit(argv, bytes);
    return forkAndRun(argv, bytes);
}

namespace
{
/** The program name the kernel keeps for a process, without its line feed; empty when it runs
    no longer. The process table is the running kernel's own, on the board as anywhere. */
std::string programNameOf(pid_t pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/comm";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    char name[64];
    const ssize_t n = ::read(fd, name, sizeof name);
    ::close(fd);
    if (n <= 0)
        return {};
    std::string text(name, static_cast<size_t>(n));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\0'))
        text.pop_back();
    return text;
}
} // namespace

int ShellRunner::signalProcess(pid_t, const std::string&, int, const std::string&)
{
    errno = ESRCH;
    return -1;
}

int signalProcess(pid_t pid, const std::string& programName, int signal, const std::string& recordedAs)
{
    if (pid <= 1)
    {
        errno = EINVAL;
        return -1;
    }
    if (auto* shell = installedShell())
        return shell->signalProcess(pid, programName, signal, recordedAs);

#ifdef SYS_pidfd_open
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0 && errno != ENOSYS)
        return -1;
#else
    const int pidfd = -1;
#endif
    // The kernel keeps at most 15 characters of a program's name.
    const std::string expected = programName.substr(0, 15);
    if (expected.empty() || programNameOf(pid) != expected)
    {
        if (pidfd >= 0)
            ::close(pidfd);
        errno = ESRCH;
        return -1;
    }
    int result;
#ifdef SYS_pidfd_send_signal
    if (pidfd >= 0)
        result = static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
    else
#endif
        result = ::kill(pid, signal);
    const int error = errno;
    if (pidfd >= 0)
        ::close(pidfd);
    errno = error;
    return result;
}

std::string shellQuote(const std::string& argument)
{
    std::string quoted = "'";
    for (char c : argument)
    {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += "'";
    return quoted;
}
} // namespace dravik::io
