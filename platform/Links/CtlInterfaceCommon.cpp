#include "Links/CtlInterfaceCommon.h"

#include "Utility/Log.h"
#include "Utility/Util.h"
#include "board/XCtlInterfaceLayout.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace ctl_channel
{
namespace
{
int open_new_segment()
{
    return ::shm_open(C_ShmName, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
}

/** The whole content of a small file of the process table, or empty. */
std::string read_proc_file(pid_t pid, const char* entry)
{
    // The process table is the running kernel's own, the same on the board and on a
    // development machine: it is not part of the device's file system.
    const std::string path = "/proc/" + std::to_string(pid) + "/" + entry;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/** The value of one "Name:" line of /proc/<pid>/status, or empty. */
std::string status_field(const std::string& status, const char* name)
{
    const std::string key = std::string("\n") + name + ":";
    const std::string text = "\n" + status;
    const auto at = text.find(key);
    if (at == std::string::npos)
        return {};
    auto start = text.find_first_not_of(" \t", at + key.size());
    const auto end = text.find('\n', at + key.size());
    if (start == std::string::npos || (end != std::string::npos && start > end))
        return {};
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool has_ended(pid_t pid)
{
    const std::string status = read_proc_file(pid, "status");
    const std::string state = status_field(status, "State");
    if (state.empty())
        return true;
    if (state[0] == 'X' || state[0] == 'x')
        return true;
    if (state[0] != 'Z')
        return false;
    // The state is the main thread's. A process of several threads shows its main thread as a
    // zombie as soon as that thread is done, while the others may still run (and still use
    // the shared segment); it has ended only when the main thread is all that is left of it.
    return std::atoi(status_field(status, "Threads").c_str()) <= 1;
}

int open_pidfd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

int send_signal(pid_t pid, int pidfd, int signal)
{
#ifdef SYS_pidfd_send_signal
    if (pidfd >= 0)
        return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
#endif
    (void)pidfd;
    return ::kill(pid, signal);
}

/** Waits at most limitMs for the process to end; true when it did. */
bool wait_for_end(pid_t pid, int pidfd, int limitMs)
{
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(limitMs);
    for (;;)
    {
        if (has_ended(pid))
            return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        if (left <= 0)
            return false;
        if (pidfd >= 0)
        {
            // A pidfd becomes readable when its process ends.
            pollfd watch{pidfd, POLLIN, 0};
            const int ready = ::poll(&watch, 1, static_cast<int>(left < 10 ? left : 10));
            if (ready > 0)
                return true;
        }
        else
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(left < 10 ? left : 10));
        }
    }
}

void terminate_engine(pid_t pid, int termWaitMs, int killWaitMs)
{
    // Holding a pidfd pins the process: once it is confirmed as the engine, the signals cannot
    // reach another process that got the same number in between.
    const int pidfd = open_pidfd(pid);
    if (!is_engine_process(pid))
    {
        if (pidfd >= 0)
            ::close(pidfd);
        return;
    }
    send_signal(pid, pidfd, SIGTERM);
    if (!wait_for_end(pid, pidfd, termWaitMs))
    {
        DebugMsg::print_console("DravikControlDevice did not end on SIGTERM: killing it.");
        send_signal(pid, pidfd, SIGKILL);
        if (!wait_for_end(pid, pidfd, killWaitMs))
            DebugMsg::print_console("DravikControlDevice did not end.");
    }
    if (pidfd >= 0)
        ::close(pidfd);
}
} // namespace

uint64_t pack_command(int perm_id, int channel, int aux, int param)
{
    const uint64_t word1 = word1_of(perm_id, channel, aux, param, false);
    const uint64_t word0 = word0_of(param);
    return (word1 << 32) | word0;
}

bool KeyMaps::add(const std::string& target, int kind, int perm_id, int channel, int aux, int param)
{
    if (perm_id < 0 || perm_id >= C_InternalPermId || channel < 0 || channel > C_MaxByteField || aux < 0
        || aux > C_MaxByteField || param < 0 || param > C_MaxByteField)
    {
        // Packed anyway, such a key would alias another parameter or an internal command.
        DebugMsg::print_console("Controller key ", target, " not registered: module ", perm_id, ", channel ",
                                channel, ", aux ", aux, ", param ", param, " out of range.");
        return false;
    }
    const uint64_t packed = pack_command(perm_id, channel, aux, param);
    if (!command_map.emplace(target, packed).second)
        return false;
    if (kind == 1 || kind == 5 || kind == 9)
        return report_map.emplace(packed, target).second;
    return true;
}

void KeyMaps::clear()
{
    command_map.clear();
    report_map.clear();
}

bool create_segment(size_t size, SharedSegment& segment)
{
    segment = SharedSegment{};
    int fd = open_new_segment();
    if (fd < 0 && errno == EEXIST)
    {
        // Left by an earlier daemon (the name belongs to the daemon). Reusing it would keep
        // its permissions and let whoever still maps it read and write the new rings.
        ::shm_unlink(C_ShmName);
        fd = open_new_segment();
    }
    if (fd < 0)
        return false;

    struct stat info{};
    if (::fstat(fd, &info) != 0 || ::fchmod(fd, S_IRUSR | S_IWUSR) != 0
        || ::ftruncate(fd, static_cast<off_t>(size)) != 0)
    {
        ::close(fd);
        ::shm_unlink(C_ShmName);
        return false;
    }
    void* base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (base == MAP_FAILED)
    {
        ::close(fd);
        ::shm_unlink(C_ShmName);
        return false;
    }
    std::memset(base, 0, size);

    segment.fd = fd;
    segment.base = static_cast<uint8_t*>(base);
    segment.size = size;
    segment.device = info.st_dev;
    segment.inode = info.st_ino;
    segment.owned = true;
    return true;
}

void release_segment(SharedSegment& segment)
{
    if (segment.base != nullptr)
    {
        ::msync(segment.base, segment.size, MS_SYNC);
        ::munmap(segment.base, segment.size);
        segment.base = nullptr;
    }
    if (segment.fd >= 0)
    {
        ::close(segment.fd);
        segment.fd = -1;
    }
    if (segment.owned)
    {
        const int current = ::shm_open(C_ShmName, O_RDONLY | O_CLOEXEC, 0);
        if (current >= 0)
        {
            struct stat info{};
            const bool same = ::fstat(current, &info) == 0 && info.st_dev == segment.device
                              && info.st_ino == segment.inode;
            ::close(current);
            if (same)
                ::shm_unlink(C_ShmName);
        }
        segment.owned = false;
    }
}

pid_t parse_engine_pid(const char* text, size_t length)
{
    size_t i = 0;
    while (i < length && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
        ++i;
    long long value = 0;
    size_t digits = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i, ++digits)
    {
        value = value * 10 + (text[i] - '0');
        if (value > INT_MAX)
            return -1;
    }
    while (i < length && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
        ++i;
    if (digits == 0 || i != length)
        return -1;
    // 0 and 1 would address the process group and init; this process is never the engine.
    if (value <= 1 || value == ::getpid())
        return -1;
    return static_cast<pid_t>(value);
}

bool is_engine_process(pid_t pid)
{
    if (pid <= 1 || has_ended(pid))
        return false;
    std::string name = read_proc_file(pid, "comm");
    while (!name.empty() && (name.back() == '\n' || name.back() == '\0'))
        name.pop_back();
    // The kernel keeps at most 15 characters of a program's name.
    const std::string expected = std::string(C_EngineProcessName).substr(0, 15);
    return !name.empty() && name == expected;
}

void stop_engine(int termWaitMs, int killWaitMs)
{
    // The pid file lies in the temporary folder, which the file commands write: one larger
    // than any document is not read, and nothing is stopped or removed.
    std::vector<uint8_t> bytes;
    if (Util::load_document_to_vector(C_EnginePidFile, bytes, "ctl_channel::stop_engine") != Util::DocumentRead::loaded)
        return;
    const std::string text(bytes.begin(), bytes.end());

    DebugMsg::print_console("Stopping DravikControlDevice");
    const pid_t pid = parse_engine_pid(text.data(), text.size());
    if (pid < 0)
        DebugMsg::print_console("The pid file of DravikControlDevice names no process: nothing stopped.");
    else if (!is_engine_process(pid))
        DebugMsg::print_console("Process ", pid, " is not a running DravikControlDevice: not stopped.");
    else
        terminate_engine(pid, termWaitMs, killWaitMs);
    std::remove(C_EnginePidFile);
}

EngineState engine_state()
{
    std::vector<uint8_t> bytes;
    if (Util::load_document_to_vector(C_EnginePidFile, bytes, "ctl_channel::engine_state") != Util::DocumentRead::loaded)
        return EngineState::Unknown;
    const std::string text(bytes.begin(), bytes.end());
    const pid_t pid = parse_engine_pid(text.data(), text.size());
    return pid > 0 && is_engine_process(pid) ? EngineState::Running : EngineState::NotRunning;
}

WaitResult wait_for_engine(const std::function<bool()>& ready, bool engineStarted, int limitMs)
{
    using clock = std::chrono::steady_clock;
    if (ready())
        return WaitResult::Ready;
    if (!engineStarted)
        return WaitResult::EngineGone;
    const auto start = clock::now();
    const bool limited = limitMs >= 0;
    const auto deadline = start + std::chrono::milliseconds(limited ? limitMs : 0);
    auto nextEngineLook = start;
    for (;;)
    {
        const auto now = clock::now();
        if (now >= nextEngineLook)
        {
            if (engine_state() == EngineState::NotRunning)
                return ready() ? WaitResult::Ready : WaitResult::EngineGone;
            nextEngineLook = now + std::chrono::milliseconds(50);
        }
        if (limited && now >= deadline)
            return ready() ? WaitResult::Ready : WaitResult::TimedOut;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (ready())
            return WaitResult::Ready;
    }
}

// ---- ChannelEnd -----------------------------------------------------------------------------

ChannelEnd::~ChannelEnd()
{
    release_segment(segment);
    fd = -1;
    base = nullptr;
}

bool ChannelEnd::add_to_map(const std::string& target, int kind, int perm_id, int channel, int aux, int param)
{
    std::lock_guard<std::mutex> lock(mtx);
    return maps.add(target, kind, perm_id, channel, aux, param);
}

void ChannelEnd::clear_map()
{
    std::lock_guard<std::mutex> lock(mtx);
    maps.clear();
}

bool ChannelEnd::wait_for(const std::function<bool()>& ready, const char* what)
{
    switch (wait_for_engine(ready, active, wait_limit_ms))
    {
    case WaitResult::Ready:
        return true;
    case WaitResult::EngineGone:
        DebugMsg::print_console("DravikControlDevice is not running: ", what);
        return false;
    case WaitResult::TimedOut:
        DebugMsg::print_console("DravikControlDevice did not answer within ", wait_limit_ms, " ms: ", what);
        return false;
    }
    return false;
}
} // namespace ctl_channel
