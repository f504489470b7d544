#include "board/XDeviceIo.h"
#include "TestSupport.h"
#include "StandardOutputInFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <thread>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace io = dravik::io;

namespace
{
// Echoes what was written, and answers ioctl with the request number it was given.
class EchoDevice : public io::SimulatedDevice
{
public:
    ssize_t read(void* buffer, size_t count) override
    {
        const size_t n = std::min(count, pending.size());
        std::memcpy(buffer, pending.data(), n);
        pending.erase(0, n);
        return static_cast<ssize_t>(n);
    }
    ssize_t write(const void* data, size_t count) override
    {
        pending.append(static_cast<const char*>(data), count);
        return static_cast<ssize_t>(count);
    }
    int ioctl(unsigned long request, void*) override { return static_cast<int>(request & 0xFF); }

private:
    std::string pending;
};

std::unique_ptr<io::SimulatedDevice> makeEcho(const std::string&, int) { return std::make_unique<EchoDevice>(); }

struct RecordingShell : io::ShellRunner
{
    std::vector<std::string> lines;
    int run(const std::string& commandLine) override
    {
        lines.push_back(commandLine);
        return 7;
    }
    int runArgv(const std::vector<std::string>& argv) override
    {
        lines.push_back("argv:" + argv.front());
        return 3;
    }
    int runCapture(const std::string& commandLine, std::string& output) override
    {
        lines.push_back("capture:" + commandLine);
        output = "UTC\n";
        return 0;
    }
};
} // namespace

TEST(DeviceIo, RegisteredPathsReachTheirSimulatedDeviceAndEachOpenIsItsOwnInstance)
{
    io::registerSimulatedDevice("/dev/echo0", &makeEcho);
    const int a = io::open("/dev/echo0", O_RDWR);
    const int b = io::open("/dev/echo0", O_RDWR);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ASSERT_NE(a, b);

    EXPECT_EQ(io::write(a, "abc", 3), 3);
    char buffer[8] = {};
    EXPECT_EQ(io::read(b, buffer, sizeof buffer), 0); // b has its own state
    EXPECT_EQ(io::read(a, buffer, sizeof buffer), 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    EXPECT_EQ(io::ioctl(a, 0x0707, nullptr), 0x07);

    EXPECT_EQ(io::close(a), 0);
    EXPECT_EQ(io::close(b), 0);
    io::clearSimulatedDevices();
}

TEST(DeviceIo, UnregisteredPathsOpenRealFilesUnderTheDeviceRoot)
{
    dravik::test::TempFolder root;
    dravik::test::ScopedEnv env("DRAVIK_ROOT", root.path());
    ASSERT_TRUE(root.child("etc").createDirectory());
    ASSERT_TRUE(dravik::test::writeText(root.child("etc/hostname"), "board\n"));

    const int fd = io::open("/etc/hostname", O_RDONLY);
    ASSERT_GE(fd, 0);
    char buffer[16] = {};
    EXPECT_EQ(io::read(fd, buffer, sizeof buffer), 6);
    EXPECT_EQ(std::string(buffer, 6), "board\n");
    io::close(fd);

    EXPECT_LT(io::open("/dev/i2c-1", O_RDWR), 0); // nothing there and nothing registered
}

TEST(DeviceIo, ShellLinesGoToTheInstalledRunner)
{
    RecordingShell shell;
    io::setShellRunner(&shell);
    EXPECT_EQ(io::runShell("ifconfig eth0 up"), 7);
    EXPECT_EQ(io::runArgv({ "udhcpc", "-i", "eth0" }), 3);
    std::string zone;
    EXPECT_EQ(io::runShellCapture("date +%Z", zone), 0);
    EXPECT_EQ(zone, "UTC\n");
    // A runner that keeps no processes runs a program under a limit as any other.
    EXPECT_EQ(io::runArgvWithFileSizeLimit({ "unzip", "-o", "io.zip" }, 4096), 3);
    io::setShellRunner(nullptr);
    EXPECT_EQ(shell.lines,
              (std::vector<std::string> { "ifconfig eth0 up", "argv:udhcpc", "capture:date +%Z", "argv:unzip" }));
}

namespace
{
/** A child process whose program name the kernel keeps as the given one; it waits to be ended. */
pid_t childNamed(const char* name)
{
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::prctl(PR_SET_NAME, name, 0, 0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
        for (;;)
            ::pause();
    }
    return pid;
}

std::string programNameOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

bool stillRuns(pid_t pid)
{
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == 0;
}

/** Waits for the child to end; true when a signal ended it. */
bool endedBy(pid_t pid, int signal)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFSIGNALED(status) && WTERMSIG(status) == signal;
}
} // namespace

// On the board a signal reaches a process only while it runs the program named; no number of 1
// or below is ever signalled; with a runner installed the runner answers for its board, and a
// runner that keeps no processes reaches none.
TEST(DeviceIo, ASignalReachesOnlyAProcessRunningTheNamedProgram)
{
    const pid_t daemon = childNamed("ntpd");
    const pid_t other = childNamed("other");
    ASSERT_GT(daemon, 0);
    ASSERT_GT(other, 0);
    ASSERT_TRUE(dravik::test::eventually([&] { return programNameOf(daemon) == "ntpd" && programNameOf(other) == "other"; }));

    errno = 0;
    EXPECT_EQ(io::signalProcess(other, "ntpd", SIGKILL, "kill -9 `cat ./tmp/ntp.pid`"), -1);
    EXPECT_EQ(errno, ESRCH);
    for (const pid_t none : { 0, 1, -1 })
    {
        errno = 0;
        EXPECT_EQ(io::signalProcess(none, "ntpd", 0, "kill -0"), -1) << none;
        EXPECT_EQ(errno, EINVAL) << none;
    }
    RecordingShell shell;
    io::setShellRunner(&shell);
    errno = 0;
    EXPECT_EQ(io::signalProcess(daemon, "ntpd", SIGKILL, "kill -9 `cat ./tmp/ntp.pid`"), -1);
    EXPECT_EQ(errno, ESRCH);
    io::setShellRunner(nullptr);
    EXPECT_TRUE(shell.lines.empty());
    EXPECT_TRUE(stillRuns(other));
    EXPECT_TRUE(stillRuns(daemon)) << "the runner reached a process of the host";

    EXPECT_EQ(io::signalProcess(daemon, "ntpd", SIGKILL, "kill -9 `cat ./tmp/ntp.pid`"), 0);
    EXPECT_TRUE(endedBy(daemon, SIGKILL));
    EXPECT_TRUE(stillRuns(other));
    ::kill(other, SIGKILL);
    EXPECT_TRUE(endedBy(other, SIGKILL));
}

TEST(DeviceIo, TheBoardsShellHandsBackWhatACommandPrinted)
{
    std::string output;
    EXPECT_EQ(io::runShellCapture("printf 'a\\nb'; exit 3", output), 3);
    EXPECT_EQ(output, "a\nb");
}

TEST(DeviceIo, SimulatedDescriptorsCanBePolledForReadiness)
{
    static io::SimulatedDevice* lastOpened = nullptr;
    io::registerSimulatedDevice("/dev/tick0", [](const std::string&, int) -> std::unique_ptr<io::SimulatedDevice> {
        auto device = std::make_unique<EchoDevice>();
        lastOpened = device.get();
        return device;
    });
    const int fd = io::open("/dev/tick0", O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_NE(lastOpened, nullptr);

    pollfd waiting { fd, POLLIN, 0 };
    EXPECT_EQ(::poll(&waiting, 1, 0), 0); // nothing yet
    lastOpened->notifyReadable();
    EXPECT_EQ(::poll(&waiting, 1, 0), 1);
    EXPECT_TRUE(waiting.revents & POLLIN);
    lastOpened->clearReadable();
    waiting.revents = 0;
    EXPECT_EQ(::poll(&waiting, 1, 0), 0);

    io::close(fd);
    io::clearSimulatedDevices();
}

TEST(DeviceIo, ArgumentVectorsAreNotParsedByAShell)
{
    dravik::test::TempFolder folder;
    const juce::File marker = folder.child("marker");
    // Were this text handed to a shell, the second command would create the marker.
    EXPECT_EQ(io::runArgv({ "echo", "x; touch " + marker.getFullPathName().toStdString() }), 0);
    EXPECT_FALSE(marker.exists());
    EXPECT_EQ(io::runArgv({ "false" }), 1);
    EXPECT_EQ(io::runArgv({ "/nonexistent/program" }), 127);
}

// A program killed by a signal answers as a shell reports it, 128 and the signal, not as one
// that could not be run: a caller that goes on with what a failed program left (the firmware
// files an unzip extracted) goes on alike.
TEST(DeviceIo, AProgramKilledByASignalAnswersAsAShellReportsIt)
{
    // The shell signals its own process ($$), never a group or every process.
    EXPECT_EQ(io::runArgv({ "sh", "-c", "kill -s TERM $$" }), 128 + SIGTERM);
    EXPECT_EQ(io::runArgv({ "sh", "-c", "kill -s KILL $$" }), 128 + SIGKILL);
    std::string output;
    EXPECT_EQ(io::runShellCapture("printf out; kill -s KILL $$", output), 128 + SIGKILL);
    EXPECT_EQ(output, "out");
    EXPECT_EQ(io::runArgv({ "sh", "-c", "exit 9" }), 9);
}

// A program run under a file-size limit is stopped when a file it writes would grow past it.
// The limit is the child's alone: the caller's stays as it was, and while the child runs the
// caller's other threads write past that size as ever (a limit of the whole process would end
// it with SIGXFSZ, or here, with the signal ignored, cut its write short).
TEST(DeviceIo, AFileSizeLimitBoundsOnlyTheChildRunUnderIt)
{
    constexpr long long limitBytes = 64 * 1024;
    dravik::test::TempFolder folder;
    const std::string gate = folder.child("gate").getFullPathName().toStdString();
    const std::string childOut = folder.child("child.out").getFullPathName().toStdString();
    const std::string ownOut = folder.child("own.out").getFullPathName().toStdString();
    ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
    rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // Were the caller's limit lowered, its own write past it fails instead of ending the test.
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);

    // The child waits at the gate (a fifo) until the caller has written its own file, then
    // writes four times the limit.
    int status = -2;
    int releaseFd = -1;
    std::thread runner([&]() {
        status = io::runArgvWithFileSizeLimit(
            { "sh", "-c", "read line < \"$1\"; head -c \"$2\" /dev/zero > \"$3\"", "sh", gate,
              std::to_string(4 * limitBytes), childOut },
            limitBytes);
        // Should the child never open the gate, this releases the caller's open of it.
        releaseFd = ::open(gate.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    });
    // Opening the gate for writing waits for the child to open it: it runs under its limit now.
    const int gateFd = ::open(gate.c_str(), O_WRONLY | O_CLOEXEC);
    rlimit during {};
    const bool gotDuring = ::getrlimit(RLIMIT_FSIZE, &during) == 0;
    const std::string own(size_t(2 * limitBytes), 'x');
    const int ownFd = ::open(ownOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const ssize_t ownWritten = ownFd >= 0 ? ::write(ownFd, own.data(), own.size()) : -1;
    if (ownFd >= 0)
        ::close(ownFd);
    if (gateFd >= 0)
    {
        [[maybe_unused]] const ssize_t n = ::write(gateFd, "go\n", 3);
        ::close(gateFd);
    }
    runner.join();
    if (releaseFd >= 0)
        ::close(releaseFd);
    ::sigaction(SIGXFSZ, &previous, nullptr);

    EXPECT_EQ(status, 128 + SIGXFSZ);
    struct stat written {};
    ASSERT_EQ(::stat(childOut.c_str(), &written), 0);
    EXPECT_LE(written.st_size, limitBytes);
    ASSERT_TRUE(gotDuring);
    EXPECT_EQ(during.rlim_cur, before.rlim_cur);
    EXPECT_EQ(ownWritten, static_cast<ssize_t>(own.size()));
    rlimit after {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &after), 0);
    EXPECT_EQ(after.rlim_cur, before.rlim_cur);
}

// The limit bounds the files the child writes, not the caller's console: a console sent to a
// regular file already past the limit still takes the child's lines, and the child is stopped
// only at a file of its own that grows past the limit.
TEST(DeviceIo, AFileSizeLimitLeavesAConsoleInAFileLargerThanItToTheChild)
{
    constexpr long long limitBytes = 64 * 1024;
    dravik::test::TempFolder folder;
    const std::string console = folder.child("console.log").getFullPathName().toStdString();
    const std::string small = folder.child("small.bin").getFullPathName().toStdString();
    const std::string large = folder.child("large.bin").getFullPathName().toStdString();
    const std::string earlier(size_t(2 * limitBytes), 'c');
    {
        std::ofstream file(console, std::ios::binary);
        file << earlier;
    }
    int underLimit = -2;
    int pastLimit = -2;
    {
        const dravik::test::StandardOutputInFile out(console);
        ASSERT_TRUE(out.ok());
        underLimit = io::runArgvWithFileSizeLimit(
            { "sh", "-c", "echo extracting: small.bin; head -c 1000 /dev/zero > \"$1\"", "sh", small }, limitBytes);
        pastLimit = io::runArgvWithFileSizeLimit(
            { "sh", "-c", "echo extracting: large.bin; head -c \"$2\" /dev/zero > \"$1\"", "sh", large,
              std::to_string(4 * limitBytes) },
            limitBytes);
    }

    EXPECT_EQ(underLimit, 0);
    struct stat written {};
    ASSERT_EQ(::stat(small.c_str(), &written), 0);
    EXPECT_EQ(written.st_size, 1000);
    EXPECT_EQ(pastLimit, 128 + SIGXFSZ);
    ASSERT_EQ(::stat(large.c_str(), &written), 0);
    EXPECT_LE(written.st_size, limitBytes);
    EXPECT_EQ(dravik::test::readText(juce::File(console)),
              earlier + "extracting: small.bin\nextracting: large.bin\n");
}

TEST(DeviceIo, ShellQuoteKeepsEveryCharacterLiteral)
{
    const std::string nasty = "a'b $(rm -rf /) `x` \"q\"";
    dravik::test::TempFolder folder;
    const juce::File out = folder.child("out");
    const std::string line = "printf %s " + io::shellQuote(nasty) + " > " + io::shellQuote(out.getFullPathName().toStdString());
    EXPECT_EQ(io::runShell(line), 0);
    EXPECT_EQ(dravik::test::readText(out), nasty);
}
