#pragma once
// Stand-ins for the control engine's side of the control channel, for the daemon's tests:
// - CtlEnginePeer opens the existing "/ctl_shm" as the engine does (read-write, never
//   creating it), drains ring A, answers the check command with "2" and puts value reports
//   into ring B, byte for byte as the engine does; in the test's own process, on demand or
//   from a thread of its own;
// - spawn_engine_process() starts a separate process that the kernel knows by the engine's
//   name, writes the engine's pid file and serves the channel the same way (or deliberately
//   does not), so that the stop of an old engine and the look at a dead one run against a
//   real process;
// - RecordingShell takes the command lines the daemon hands to the shell;
// - CtlTestRoot lays out a temporary device root and works in its "/root".
#include "TestSupport.h"
#include "board/XCtlInterfaceLayout.h"
#include "board/XDeviceIo.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dravik::test
{
/** One message as it crossed a ring. */
struct CtlMessage
{
    uint32_t word0 = 0;
    uint32_t word1 = 0;
    /** The bytes behind the two words, NUL included when there was one. */
    std::string value;

    int perm_id() const { return ctl_channel::perm_id_of(word1); }
    int param() const { return ctl_channel::param_of(word0, word1); }
    bool write() const { return ctl_channel::is_write(word1); }
    bool is_internal(int command) const
    {
        return perm_id() == ctl_channel::C_InternalPermId && param() == command;
    }
};

class CtlEnginePeer
{
public:
    CtlEnginePeer() = default;
    ~CtlEnginePeer()
    {
        stop();
        if (base != nullptr)
            ::munmap(base, ctl_channel::C_SegmentSize);
        if (fd >= 0)
            ::close(fd);
    }
    CtlEnginePeer(const CtlEnginePeer&) = delete;
    CtlEnginePeer& operator=(const CtlEnginePeer&) = delete;

    /** Opens and maps the daemon's segment; false when it does not exist. */
    bool open()
    {
        fd = ::shm_open(ctl_channel::C_ShmName, O_RDWR, 0);
        if (fd < 0)
            return false;
        void* mapped = ::mmap(nullptr, ctl_channel::C_SegmentSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (mapped == MAP_FAILED)
            return false;
        base = static_cast<uint8_t*>(mapped);
        return true;
    }

    uint8_t* data() const { return base; }
    uint32_t index(uint32_t offset) const
    {
        return __atomic_load_n(reinterpret_cast<const uint32_t*>(base + offset), __ATOMIC_ACQUIRE);
    }
    void set_index(uint32_t offset, uint32_t value)
    {
        __atomic_store_n(reinterpret_cast<uint32_t*>(base + offset), value, __ATOMIC_RELEASE);
    }

    /** The bytes waiting in ring A, length fields included, without taking them. */
    std::vector<uint8_t> ring_a_bytes() const
    {
        std::vector<uint8_t> bytes;
        uint32_t position = index(ctl_channel::C_RingAReadIndex);
        const uint32_t end = index(ctl_channel::C_RingAWriteIndex);
        while (position != end)
        {
            bytes.push_back(base[ctl_channel::C_RingAOffset + position]);
            position = (position + 1) & ctl_channel::C_RingMask;
        }
        return bytes;
    }

    /** Takes every whole message waiting in ring A, as the engine's timer does. */
    std::vector<CtlMessage> take_all()
    {
        std::vector<CtlMessage> taken;
        uint32_t position = index(ctl_channel::C_RingAReadIndex);
        const uint32_t end = index(ctl_channel::C_RingAWriteIndex);
        while (position != end)
        {
            const uint32_t used = (end - position) & ctl_channel::C_RingMask;
            const uint32_t length = used >= 4 ? be32(ctl_channel::C_RingAOffset, position) : 0;
            if (used < 4 || length > used - 4)
            {
                // Not a message the daemon wrote (a test filled the ring by moving an index).
                position = end;
                break;
            }
            position = (position + 4) & ctl_channel::C_RingMask;
            std::string bytes;
            for (uint32_t i = 0; i < length; ++i)
            {
                bytes += static_cast<char>(base[ctl_channel::C_RingAOffset + position]);
                position = (position + 1) & ctl_channel::C_RingMask;
            }
            CtlMessage message;
            if (bytes.size() >= 8)
            {
                message.word0 = be32_of(bytes, 0);
                message.word1 = be32_of(bytes, 4);
                message.value = bytes.substr(8);
            }
            taken.push_back(message);
        }
        set_index(ctl_channel::C_RingAReadIndex, position);
        return taken;
    }

    /** Puts a message into ring B as the engine does: refused as a whole when it does not fit. */
    bool send(uint32_t word0, uint32_t word1, const std::string& valueBytes)
    {
        std::vector<uint8_t> bytes;
        const uint32_t length = static_cast<uint32_t>(8 + valueBytes.size());
        for (uint32_t word : {length, word0, word1})
            for (int shift = 24; shift >= 0; shift -= 8)
                bytes.push_back(static_cast<uint8_t>(word >> shift));
        bytes.insert(bytes.end(), valueBytes.begin(), valueBytes.end());
        return send_raw(bytes);
    }

    /** Puts raw bytes into ring B (a message with its length field, or anything else). */
    bool send_raw(const std::vector<uint8_t>& bytes)
    {
        const uint32_t readIndex = index(ctl_channel::C_RingBReadIndex);
        uint32_t position = index(ctl_channel::C_RingBWriteIndex);
        const uint32_t free = (readIndex - position - 1) & ctl_channel::C_RingMask;
        if (bytes.size() > free)
            return false;
        for (uint8_t byte : bytes)
        {
            base[ctl_channel::C_RingBOffset + position] = byte;
            position = (position + 1) & ctl_channel::C_RingMask;
        }
        set_index(ctl_channel::C_RingBWriteIndex, position);
        return true;
    }

    /** The engine's report of a changed value: header with the write flag clear, text, NUL. */
    bool report(int permId, int channel, int aux, int param, const std::string& text)
    {
        return send(ctl_channel::word0_of(param), ctl_channel::word1_of(permId, channel, aux, param, false),
                    text + std::string(1, '\0'));
    }

    /** One pass of the engine's timer: takes ring A, answers the check command, keeps the rest. */
    void serve_once()
    {
        for (auto& message : take_all())
        {
            if (answer_checks && message.is_internal(ctl_channel::C_CmdCheck) && !message.write())
                send(message.word0, message.word1, std::string(1, ctl_channel::C_CheckReplyText));
            std::lock_guard<std::mutex> lock(received_mutex);
            received.push_back(message);
        }
    }

    /** Serves from a thread of its own every intervalMs, after an optional first delay. */
    void start(int intervalMs, int firstDelayMs = 0)
    {
        running = true;
        worker = std::thread([this, intervalMs, firstDelayMs] {
            std::this_thread::sleep_for(std::chrono::milliseconds(firstDelayMs));
            while (running)
            {
                serve_once();
                std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
            }
        });
    }

    void stop()
    {
        running = false;
        if (worker.joinable())
            worker.join();
    }

    std::vector<CtlMessage> messages()
    {
        std::lock_guard<std::mutex> lock(received_mutex);
        return received;
    }

    /** False makes the peer swallow the check command without answering. */
    std::atomic<bool> answer_checks{true};

private:
    uint32_t be32(uint32_t ringOffset, uint32_t position) const
    {
        uint32_t value = 0;
        for (uint32_t i = 0; i < 4; ++i)
            value = (value << 8) | base[ringOffset + ((position + i) & ctl_channel::C_RingMask)];
        return value;
    }
    static uint32_t be32_of(const std::string& bytes, size_t at)
    {
        return (static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) << 24)
               | (static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 16)
               | (static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 8)
               | static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3]));
    }

    int fd = -1;
    uint8_t* base = nullptr;
    std::mutex received_mutex;
    std::vector<CtlMessage> received;
    std::atomic<bool> running{false};
    std::thread worker;
};

/** How a spawned engine process behaves. */
struct EngineProcessOptions
{
    /** Known to the kernel by the engine's name (false: by the test program's name). */
    bool engine_name = true;
    /** Writes its process number to "./tmp/DravikControlDevice.pid" at start. */
    bool write_pid_file = true;
    /** Opens the channel and drains ring A every 10 ms, answering the check command. */
    bool serve = true;
    /** Ignores SIGTERM, so that only SIGKILL ends it. */
    bool ignore_term = false;
    /** Serves from a second thread and ends its main thread, which then shows as a zombie
        while the process runs on (as a program does whose main thread returns first). */
    bool main_thread_ends_first = false;
};

/** Starts a separate process as described by the options; it runs until a signal ends it. Call
    only while the test has no other thread running (the child goes on without exec). */
inline pid_t spawn_engine_process(const EngineProcessOptions& options = {})
{
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid != 0)
    {
        ::close(ready[1]);
        char byte = 0;
        // Returns once the child has named itself and written its pid file.
        while (::read(ready[0], &byte, 1) < 0 && errno == EINTR)
        {
        }
        ::close(ready[0]);
        return pid;
    }
    ::close(ready[0]);
    // Never outlives the test, whatever happens to it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    ::signal(SIGTERM, options.ignore_term ? SIG_IGN : SIG_DFL);
    if (options.engine_name)
        ::prctl(PR_SET_NAME, ctl_channel::C_EngineProcessName, 0, 0, 0);
    if (options.write_pid_file)
    {
        if (FILE* file = std::fopen(ctl_channel::C_EnginePidFile, "w"))
        {
            std::fprintf(file, "%d\n", static_cast<int>(::getpid()));
            std::fclose(file);
        }
    }
    const auto serve = [options] {
        CtlEnginePeer peer;
        bool open = false;
        for (int round = 0; round < 6000; ++round)
        {
            if (options.serve)
            {
                if (!open)
                    open = peer.open();
                if (open)
                    peer.serve_once();
            }
            ::usleep(10000);
        }
        ::_exit(0);
    };
    const auto report_ready = [done = ready[1]] {
        const char byte = 1;
        (void)!::write(done, &byte, 1);
        ::close(done);
    };
    if (!options.main_thread_ends_first)
    {
        report_ready();
        serve();
    }
    const pid_t self = ::getpid();
    std::thread([serve, report_ready, self] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
        // Ready once the main thread is seen as a zombie.
        const std::string stat = "/proc/" + std::to_string(self) + "/stat";
        for (;;)
        {
            std::string text;
            if (FILE* file = std::fopen(stat.c_str(), "r"))
            {
                char buffer[512] = {};
                text.assign(buffer, std::fread(buffer, 1, sizeof buffer - 1, file));
                std::fclose(file);
            }
            const auto close = text.rfind(')');
            if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z')
                break;
            ::usleep(1000);
        }
        report_ready();
        serve();
    }).detach();
    // Ends this thread alone; the process lives on in the other one.
    ::syscall(SYS_exit, 0);
    ::_exit(1);
}

/** Waits for a child process to end (at most limitMs, scaled); its wait status, or -1 when it
    still runs. */
inline int wait_child(pid_t pid, int limitMs)
{
    int status = -1;
    eventually(
        [&] {
            int ended = 0;
            const pid_t done = ::waitpid(pid, &ended, WNOHANG);
            if (done == pid)
                status = ended;
            return done != 0;
        },
        std::chrono::milliseconds(limitMs));
    return status;
}

/** True when the child process has ended (without reaping it). */
inline bool child_has_ended(pid_t pid)
{
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

/** Records every command line; runs an optional action for each (on the caller's thread). */
class RecordingShell : public dravik::io::ShellRunner
{
public:
    int run(const std::string& commandLine) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            lines.push_back(commandLine);
        }
        if (on_run)
            on_run(commandLine);
        return status;
    }
    int runArgv(const std::vector<std::string>& argv) override
    {
        std::string line;
        for (const auto& argument : argv)
            line += (line.empty() ? "" : " ") + argument;
        return run(line);
    }
    int runCapture(const std::string& commandLine, std::string& output) override
    {
        output.clear();
        return run(commandLine);
    }
    std::vector<std::string> recorded()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return lines;
    }

    std::function<void(const std::string&)> on_run;
    int status = 0;

private:
    std::mutex mutex;
    std::vector<std::string> lines;
};

/** A temporary device root with "/root/tmp", the working folder moved into its "/root" and the
    recording shell installed, all undone at the end. */
class CtlTestRoot
{
public:
    CtlTestRoot() : env("DRAVIK_ROOT", folder.path())
    {
        folder.child("root/tmp").createDirectory();
        char* cwd = ::getcwd(nullptr, 0);
        if (cwd != nullptr)
        {
            previous = cwd;
            std::free(cwd);
        }
        if (::chdir(folder.child("root").getFullPathName().toRawUTF8()) != 0)
            throw std::runtime_error("cannot enter the test root");
        dravik::io::setShellRunner(&shell);
    }
    ~CtlTestRoot()
    {
        dravik::io::setShellRunner(nullptr);
        for (pid_t pid : children)
        {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (!previous.empty())
            (void)!::chdir(previous.c_str());
    }

    /** Puts an engine executable where the daemon looks for it. */
    void install_engine() { writeText(folder.child("root/DravikControlDevice"), "#!/bin/sh\n"); }
    juce::File pid_file() const { return folder.child("root/tmp/DravikControlDevice.pid"); }
    void write_pid_file(const std::string& text) { writeText(pid_file(), text); }

    /** A spawned process that is ended and reaped at the end, unless the test reaped it. */
    pid_t spawn(const EngineProcessOptions& options = {})
    {
        const pid_t pid = spawn_engine_process(options);
        if (pid > 0)
            children.push_back(pid);
        return pid;
    }
    void forget(pid_t pid)
    {
        for (auto it = children.begin(); it != children.end(); ++it)
            if (*it == pid)
            {
                children.erase(it);
                return;
            }
    }

    TempFolder folder;
    ScopedEnv env;
    RecordingShell shell;

private:
    std::string previous;
    std::vector<pid_t> children;
};
} // namespace dravik::test
