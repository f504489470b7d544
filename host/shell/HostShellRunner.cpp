/*
 * Runs command lines for the simulated board inside this process, with a device root folder
 * standing in for "/". The public run calls move to a thread of their own, take the runner's lock,
 * build a ShellContext, log the line and hand it to an Executor. That parses the line, expands
 * words, opens redirections and then either calls a simulated command or forks a real program with
 * its paths mapped under the root. A reboot comes back through a callback, after the command's
 * output is written.
 */
#include "shell/HostShellRunner.h"

#include "foundation/XDevicePath.h"
#include "net/HostNetwork.h"
#include "shell/ShellContext.h"
#include "shell/ShellLine.h"
#include "shell/SimProcesses.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <glob.h>
#include <pthread.h>
#include <set>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace dravik::host
{
namespace fs = std::filesystem;

// The path is put together as text and then checked, so the result may still hold "..". With cwd
// at root/root, "../etc/x" becomes root/root/../etc/x and passes, while "../../x" steps above the
// root and gives nothing.
std::optional<std::string> ShellContext::hostPath(const std::string& devicePath) const
{
    if (devicePath == "/dev/null")
        return devicePath;
    if (devicePath.empty())
        return std::nullopt;
    const std::string path = devicePath[0] == '/' ? root + devicePath : cwd + "/" + devicePath;
    if (!insideRoot(path))
        return std::nullopt;
    return path;
}

// weakly_canonical resolves links in the part of the path that exists and tidies the rest as text,
// so a file about to be created can be checked too. An error counts as outside.
bool ShellContext::insideRoot(const std::string& hostPath) const
{
    std::error_code error;
    const fs::path base = fs::weakly_canonical(root, error);
    if (error)
        return false;
    const fs::path target = fs::weakly_canonical(fs::path(hostPath), error);
    if (error)
        return false;
    const std::string b = base.string();
    const std::string t = target.string();
    // A bare prefix test would let a sibling folder through: /tmp/dev2/x starts with the base
    // /tmp/dev, but the character after the prefix is 2 and not a slash. The root itself passes by
    // equality.
    return t == b || (t.size() > b.size() && t.compare(0, b.size(), b) == 0 && t[b.size()] == '/');
}

namespace
{
/** The programs the simulated board runs for real, inside the device root. */
const std::set<std::string>& realTools()
{
    static const std::set<std::string> tools{"tar", "unzip", "cat", "rm", "mv", "cp", "mkdir"};
    return tools;
}

// write may take only part of the text, so the loop goes on from there. An interrupted call is
// repeated; another error drops the rest without a report.
void writeAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size())
    {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return;
        }
        done += static_cast<size_t>(n);
    }
}

bool makeContext(ShellContext& context)
{
    const juce::String root = XgetDeviceRoot();
    if (root.isEmpty())
        return false;
    context.root = root.toStdString();
    context.cwd = context.root + "/root";
    return true;
}

void record(const ShellContext& context, const std::string& line)
{
    const std::string folder = context.root + "/sim";
    ::mkdir(folder.c_str(), 0755);
    const int fd = ::open((folder + "/shell.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    writeAll(fd, line + "\n");
    ::close(fd);
}

bool hasGlob(const std::string& text)
{
    return text.find_first_of("*?[") != std::string::npos;
}

/** The descriptors 0, 1 and 2 of one command, with the files they stand for. */
struct CommandFds
{
    // -1 means not open. The struct owns these descriptors and closes them at its end, so pass it
    // by reference: a copy would close the same numbers a second time.
    std::array<int, 3> fd{-1, -1, -1};
    std::array<std::string, 3> path;

    ~CommandFds()
    {
        for (int f : fd)
            if (f >= 0)
                ::close(f);
    }

    // Takes over newFd. Callers create it before the old descriptor is closed here, so duplicating
    // a descriptor onto itself works.
    void replace(int which, int newFd, const std::string& newPath)
    {
        if (fd[which] >= 0)
            ::close(fd[which]);
        fd[which] = newFd;
        path[which] = newPath;
    }
};

/** The board's tar takes one folder to work in, the last -C given, before all names; the
    host's tar changes folder at each -C in turn. One -C, where the first stood, makes both
    read the line alike. */
std::vector<std::string> boardTarFolder(const std::vector<std::string>& argv)
{
    // For tar -C a -xf x -C b f, first is 1 and folder ends as b, so the result is tar -C b -xf x
    // f.
    std::string folder;
    size_t first = 0;
    for (size_t i = 1; i + 1 < argv.size(); ++i)
        if (argv[i] == "-C")
        {
            if (first == 0)
                first = i;
            folder = argv[i + 1];
            ++i;
        }
    if (first == 0)
        return argv;
    std::vector<std::string> result;
    for (size_t i = 0; i < argv.size(); ++i)
    {
        if (i + 1 < argv.size() && argv[i] == "-C")
        {
            if (i == first)
            {
                result.push_back("-C");
                result.push_back(folder);
            }
            ++i;
            continue;
        }
        result.push_back(argv[i]);
    }
    return result;
}

// Carries out parsed lines and ready argument vectors. runLine reaches itself again through
// substitute for nested substitutions, and each command has its own CommandFds. The context is
// held by reference and must outlive the executor.
class Executor
{
public:
    Executor(const ShellContext& shellContext, std::function<void()> reboot)
        : context(shellContext), onReboot(std::move(reboot))
    {
    }

    // The whole line is parsed before its first command runs, so a syntax error gives 2 with
    // nothing done. defaultOut stays open and belongs to the caller.
    int runLine(const std::string& line, int defaultOut)
    {
        std::vector<ShellListItem> items;
        std::string error;
        if (!parseShellLine(line, items, error))
        {
            writeAll(STDERR_FILENO, "sh: " + error + "\n");
            return 2;
        }
        int status = 0;
        ShellListItem::Next previous = ShellListItem::Sequence;
        for (const auto& item : items)
        {
            // && and || have equal rank and go from left to right, and a skipped command leaves
            // status alone. In a && b || c with a giving 1, b is skipped, status is still 1, and c
            // runs.
            const bool runIt = previous == ShellListItem::Sequence || (previous == ShellListItem::And && status == 0) ||
                               (previous == ShellListItem::Or && status != 0);
            if (runIt)
                status = runCommand(item.command, item.background, defaultOut);
            previous = item.next;
        }
        return status;
    }

    /** A limit of 0 or more bounds the files a program run for real writes. */
    int runArgv(const std::vector<std::string>& argv, long long fileSizeLimit)
    {
        // Nothing is parsed or expanded on this path, so a word such as * or ; stays as it is.
        // execute() reads argv[0], so argv must not be empty.
        CommandFds fds;
        if (!openDefaults(fds, STDOUT_FILENO))
            return -1;
        return execute(argv, fds, false, fileSizeLimit);
    }

private:
    // Input is empty until a redirection replaces it. The outputs are duplicates, so closing them
    // leaves the originals open. They are numbered from 3 up, so the child's dup2 onto 0, 1 and 2
    // does not overwrite one it still has to copy.
    bool openDefaults(CommandFds& fds, int defaultOut)
    {
        fds.fd[0] = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        fds.fd[1] = ::fcntl(defaultOut, F_DUPFD_CLOEXEC, 3);
        fds.fd[2] = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        return fds.fd[0] >= 0 && fds.fd[1] >= 0 && fds.fd[2] >= 0;
    }

    /** The output of a command line, without its trailing line feeds. */
    std::string substitute(const std::string& inner)
    {
        // Reading starts only after runLine returns. A memory file takes long output until then,
        // where a pipe nobody reads would fill up and block the inner command.
        const int capture = ::memfd_create("substitution", MFD_CLOEXEC);
        if (capture < 0)
            return {};
        runLine(inner, capture);
        std::string output;
        ::lseek(capture, 0, SEEK_SET);
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(capture, buffer, sizeof buffer)) > 0)
            output.append(buffer, static_cast<size_t>(n));
        ::close(capture);
        while (!output.empty() && output.back() == '\n')
            output.pop_back();
        return output;
    }

    /** A word as the shell expands it: substitutions, field splitting of their unquoted
        output, file-name patterns of unquoted text. */
    void expandWord(const ShellWord& word, std::vector<std::string>& fields)
    {
        std::string current;
        // Tells an empty field from no field: "" sets it and yields one empty argument, while an
        // unquoted substitution without output yields none.
        bool haveField = false;
        bool pattern = false;
        auto finish = [&]() {
            if (!haveField)
                return;
            if (pattern)
                expandPattern(current, fields);
            else
                fields.push_back(current);
            current.clear();
            haveField = false;
            pattern = false;
        };
        for (const auto& part : word.parts)
        {
            if (part.substitution)
            {
                const std::string output = substitute(part.text);
                if (part.quoted)
                {
                    current += output;
                    haveField = true;
                    continue;
                }
                // pre$(echo a b)post gives two fields: a joins pre, the blank ends prea, and b is
                // still open when post is added, giving bpost.
                for (char c : output)
                {
                    if (c == ' ' || c == '\t' || c == '\n')
                        finish();
                    else
                    {
                        current += c;
                        haveField = true;
                    }
                }
                continue;
            }
            if (!part.quoted && hasGlob(part.text))
                pattern = true;
            current += part.text;
            haveField = true;
        }
        finish();
    }

    /** File names matching a pattern of the device's paths; the pattern itself when none do. */
    void expandPattern(const std::string& pattern, std::vector<std::string>& fields)
    {
        const bool absolute = !pattern.empty() && pattern[0] == '/';
        // The prefix for an absolute pattern has no slash at its end, so the names keep theirs:
        // with the root /r, /a* is searched as /r/a*, and /r/ab comes back as /ab. A relative a*
        // is searched in the working folder and comes back as ab.
        const std::string prefix = absolute ? context.root : context.cwd + "/";
        glob_t found{};
        if (::glob((prefix + pattern).c_str(), 0, nullptr, &found) == 0)
        {
            for (size_t i = 0; i < found.gl_pathc; ++i)
            {
                const std::string match = found.gl_pathv[i];
                fields.push_back(match.compare(0, prefix.size(), prefix) == 0 ? match.substr(prefix.size()) : match);
            }
        }
        else
            fields.push_back(pattern);
        ::globfree(&found);
    }

    int runCommand(const ShellCommand& command, bool background, int defaultOut)
    {
        // Words are expanded before any redirection is opened, so echo $(cat f) > f reads the old
        // text of f before the file is truncated.
        std::vector<std::string> argv;
        for (const auto& word : command.words)
            expandWord(word, argv);

        CommandFds fds;
        if (!openDefaults(fds, defaultOut))
            return 1;
        // Redirections take effect from left to right: > log 2>&1 sends both outputs to log, while
        // 2>&1 > log first copies the default output to 2, so only 1 goes to log. A failure
        // message goes to whatever descriptor 2 is at that moment.
        for (const auto& redirect : command.redirects)
        {
            if (redirect.fd < 0 || redirect.fd > 2)
            {
                writeAll(fds.fd[2], "sh: only descriptors 0, 1 and 2 can be redirected\n");
                return 1;
            }
            if (redirect.kind == ShellRedirect::Duplicate)
            {
                if (redirect.sourceFd < 0 || redirect.sourceFd > 2)
                {
                    writeAll(fds.fd[2], "sh: " + std::to_string(redirect.sourceFd) + ": bad file descriptor\n");
                    return 1;
                }
                fds.replace(redirect.fd, ::fcntl(fds.fd[redirect.sourceFd], F_DUPFD_CLOEXEC, 3),
                            fds.path[redirect.sourceFd]);
                continue;
            }
            std::vector<std::string> target;
            expandWord(redirect.target, target);
            if (target.size() != 1)
            {
                writeAll(fds.fd[2], "sh: ambiguous redirect\n");
                return 1;
            }
            const auto path = context.hostPath(target[0]);
            if (!path)
            {
                writeAll(fds.fd[2], "sh: can't create " + target[0] + ": Permission denied\n");
                return 1;
            }
            int flags = O_CLOEXEC;
            if (redirect.kind == ShellRedirect::Read)
                flags |= O_RDONLY;
            else
                flags |= O_WRONLY | O_CREAT | (redirect.kind == ShellRedirect::Append ? O_APPEND : O_TRUNC);
            const int fd = ::open(path->c_str(), flags, 0644);
            if (fd < 0)
            {
                const bool reading = redirect.kind == ShellRedirect::Read;
                writeAll(fds.fd[2], std::string("sh: can't ") + (reading ? "open " : "create ") + target[0] + ": " +
                                        (errno == ENOENT ? (reading ? "no such file" : "nonexistent directory")
                                                         : std::strerror(errno)) +
                                        "\n");
                return 1;
            }
            fds.replace(redirect.fd, fd, *path == "/dev/null" ? std::string() : *path);
        }
        if (argv.empty())
            return 0;
        const int status = execute(argv, fds, background);
        return background ? 0 : status;
    }

    // nice is stripped first, then simulated commands are tried, then the device's programs or the
    // host's tools. argv is a copy because it is rewritten on the way.
    int execute(std::vector<std::string> argv, CommandFds& fds, bool background, long long fileSizeLimit = -1)
    {
        int niceness = 0;
        if (argv[0] == "nice")
        {
            // Index of the command behind nice: nice -n 5 tar gives niceness 5 and first 3, and
            // nice -5 tar gives 5 and first 2.
            size_t first = 1;
            if (argv.size() > 2 && argv[1] == "-n")
            {
                niceness = std::atoi(argv[2].c_str());
                first = 3;
            }
            else if (argv.size() > 1 && argv[1].size() > 1 && argv[1][0] == '-')
            {
                niceness = std::atoi(argv[1].c_str() + 1);
                first = 2;
            }
            if (first >= argv.size())
            {
                writeAll(fds.fd[1], "0\n");
                return 0;
            }
            argv.erase(argv.begin(), argv.begin() + static_cast<std::ptrdiff_t>(first));
        }

        // No process is forked for a simulated command, so niceness and the size limit do not
        // reach it, and one started with & is finished before the next command begins.
        if (auto simulated = findSimulatedCommand(argv[0]))
        {
            SimulatedCall call{context, argv, {}, {}, fds.path[1], false};
            const int status = simulated(call);
            // Written before the reboot, as onReboot may end the process. If it returns, the
            // command's own status is the answer.
            writeAll(fds.fd[1], call.out);
            writeAll(fds.fd[2], call.err);
            if (call.reboot && onReboot)
                onReboot();
            return status;
        }

        std::string program;
        bool deviceProgram = false;
        if (argv[0].find('/') != std::string::npos)
        {
            const auto path = context.hostPath(argv[0]);
            struct stat info;
            if (path && ::stat(path->c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path->c_str(), X_OK) == 0)
            {
                program = *path;
                deviceProgram = true;
            }
        }
        else if (realTools().count(argv[0]) != 0)
        {
            for (const char* folder : {"/usr/bin/", "/bin/"})
                if (::access((folder + argv[0]).c_str(), X_OK) == 0)
                {
                    program = folder + argv[0];
                    break;
                }
        }
        if (program.empty())
        {
            writeAll(fds.fd[2], "sh: " + argv[0] + ": not found\n");
            return 127;
        }

        // Done before the arguments are mapped, so the one folder kept goes through the loop below
        // like the other words.
        if (argv[0] == "tar")
            argv = boardTarFolder(argv);

        // Every path the program is given names a file of the device.
        std::vector<std::string> args{argv[0]};
        // With the root /r, /etc/x is handed on as /r/etc/x. A relative name is checked but passed
        // unchanged, because the child changes to the working folder before it starts the program.
        for (size_t i = 1; i < argv.size(); ++i)
        {
            const std::string& a = argv[i];
            if (a.empty())
                args.push_back(a);
            else if (a[0] == '-')
            {
                // Options are not taken apart, so a path inside one, as in -f/etc/x, could not be
                // mapped and is refused.
                if (a.find('/') != std::string::npos)
                    return refuse(fds, argv[0], a);
                args.push_back(a);
            }
            else if (argv[0] == "cat" && a.compare(0, 6, "/proc/") == 0 && a.find("..") == std::string::npos)
                args.push_back(a); // the kernel's view of the processes is the same on the board
            else if (const auto path = context.hostPath(a))
                args.push_back(a[0] == '/' ? *path : a);
            else
                return refuse(fds, argv[0], a);
        }
        return spawn(program, args, fds, niceness, background, deviceProgram, fileSizeLimit);
    }

    static int refuse(CommandFds& fds, const std::string& name, const std::string& argument)
    {
        writeAll(fds.fd[2], name + ": " + argument + ": outside the device's file system\n");
        return 1;
    }

    int spawn(const std::string& program, const std::vector<std::string>& args, CommandFds& fds, int niceness,
              bool background, bool deviceProgram, long long fileSizeLimit)
    {
        // Built before fork: another thread may hold the heap's lock at that moment, and the child
        // could then hang on an allocation. The pointers lead into args, which outlives the call,
        // and execv needs the null pointer at the end.
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const std::string cwd = context.cwd;

        // As the board's runner does: a console that is a regular file is reached through a
        // pipe, which the limit does not cut.
        dravik::io::ChildOutputRelay output;
        if (fileSizeLimit >= 0 && !background && !output.prepare(fds.fd[1], fds.fd[2]))
        {
            writeAll(fds.fd[2], "sh: can't make a pipe\n");
            return 2;
        }
        const pid_t pid = ::fork();
        if (pid < 0)
        {
            writeAll(fds.fd[2], "sh: can't fork\n");
            return 2;
        }
        if (pid == 0)
        {
            // Copies made by dup2 lose close-on-exec, so 0, 1 and 2 survive execv, and close_range
            // then shuts everything from 3 up. The child leaves through _exit, which does not
            // flush the stdio buffers copied from the parent.
            for (int k = 0; k < 3; ++k)
                ::dup2(fds.fd[k], k);
            output.adoptInChild();
            if (::chdir(cwd.c_str()) != 0)
                ::_exit(126);
            if (niceness != 0)
                (void)::nice(niceness);
            // As the board's runner does: the limit is the child's alone.
            if (fileSizeLimit >= 0 && !dravik::io::limitFileSizeInChild(fileSizeLimit))
                ::_exit(126);
            ::syscall(SYS_close_range, 3u, ~0u, 0u);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        if (background)
        {
            // Entered so that a signal or a reboot can find the process later. A host tool such as
            // tar is not entered.
            if (deviceProgram)
                SimProcesses::addReal(pid, fs::path(program).filename().string(), program);
            // Without a wait the ended child would stay a zombie. The thread holds only a copy of
            // pid, so it may outlive this call.
            std::thread([pid]() {
                ::pthread_setname_np(::pthread_self(), "simreap");
                int status;
                while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
                {
                }
            }).detach();
            return 0;
        }
        // Comes before waitpid: a child blocked on a full pipe would not end, and neither would
        // the wait.
        output.relay();
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0)
            if (errno != EINTR)
                return 2;
        // An exit code of 3 gives 3; a program killed by SIGKILL, signal 9, gives 128 + 9 = 137.
        if (WIFEXITED(status))
            return WEXITSTATUS(status);
        if (WIFSIGNALED(status))
            return 128 + WTERMSIG(status);
        return 2;
    }

    const ShellContext& context;
    std::function<void()> onReboot;
};

bool isPlainWord(const std::string& word)
{
    if (word.empty())
        return false;
    for (char c : word)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || std::strchr("_@%+=:,./-", c) != nullptr))
            return false;
    return true;
}

/** What a reboot does to the board before the program ends. */
void bringBoardDown(const ShellContext& context)
{
    {
        // The inner block closes the file, so the entry is written out before reboot() may leave
        // through _exit, which runs no destructors.
        std::ofstream log(context.root + "/sim/reboots.log", std::ios::app);
        log << "SysReset\n";
    }
    for (const auto& process : SimProcesses::list())
        if (process.real && SimProcesses::stillRuns(process))
            ::kill(process.pid, SIGKILL);
    SimProcesses::clear();
    HostNetwork::resetVolatileState();
}
} // namespace

namespace
{
/** The board goes down: its processes end, and so does this program unless a test asked
    otherwise. */
void reboot(const ShellContext& context, const std::function<void()>& action)
{
    bringBoardDown(context);
    if (action)
    {
        // Runs on the shell thread with the runner's lock held. The action must not call run() on
        // the same runner: that starts another thread, which would wait for this lock while this
        // one waits for it.
        action();
        return;
    }
    std::fflush(nullptr);
    ::_exit(0);
}
} // namespace

HostShellRunner::HostShellRunner() = default;
HostShellRunner::~HostShellRunner() = default;

namespace
{
/** Runs the work on a thread of its own and waits for it. The board's shell is a process of
    its own; here the line is parsed and run in this process, and its expansions need far
    more stack than the daemon's threads have (16 KiB), so it never runs on the caller's. */
template <typename Work>
int onShellThread(Work&& work)
{
    int status = -1;
    std::thread shell([&]() {
        ::pthread_setname_np(::pthread_self(), "simshell");
        status = work();
    });
    shell.join();
    return status;
}
} // namespace

int HostShellRunner::run(const std::string& commandLine)
{
    return onShellThread([&]() { return xrun(commandLine); });
}

int HostShellRunner::runCapture(const std::string& commandLine, std::string& output)
{
    return onShellThread([&]() { return xrunCapture(commandLine, output); });
}

int HostShellRunner::runArgv(const std::vector<std::string>& argv)
{
    return onShellThread([&]() { return xrunArgv(argv, -1); });
}

int HostShellRunner::runArgvWithFileSizeLimit(const std::vector<std::string>& argv, long long bytes)
{
    // Refused here, since a negative number means no limit further in.
    if (bytes < 0)
        return -1;
    return onShellThread([&]() { return xrunArgv(argv, bytes); });
}

int HostShellRunner::xrun(const std::string& commandLine)
{
    // Held until the line is done, so lines given to one runner by several threads run one after
    // another.
    std::lock_guard<std::recursive_mutex> guard(lock);
    ShellContext context;
    if (!makeContext(context))
    {
        // Without a device root every path would be the host's own.
        writeAll(STDERR_FILENO, "sh: DRAVIK_ROOT is not set: the simulated board runs nothing\n");
        return -1;
    }
    // Recorded before it runs, since a reboot may not come back.
    record(context, commandLine);
    Executor executor(context, [this, &context]() { reboot(context, rebootAction); });
    return executor.runLine(commandLine, STDOUT_FILENO);
}

int HostShellRunner::xrunCapture(const std::string& commandLine, std::string& output)
{
    output.clear();
    std::lock_guard<std::recursive_mutex> guard(lock);
    ShellContext context;
    if (!makeContext(context))
    {
        writeAll(STDERR_FILENO, "sh: DRAVIK_ROOT is not set: the simulated board runs nothing\n");
        return -1;
    }
    const int capture = ::memfd_create("capture", MFD_CLOEXEC);
    if (capture < 0)
        return -1;
    record(context, commandLine);
    Executor executor(context, [this, &context]() { reboot(context, rebootAction); });
    // The commands write through duplicates that share one file position with capture. It stands
    // behind the last output afterwards, so it is set back to 0 before reading.
    const int status = executor.runLine(commandLine, capture);
    ::lseek(capture, 0, SEEK_SET);
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(capture, buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<size_t>(n));
    ::close(capture);
    return status;
}

int HostShellRunner::xrunArgv(const std::vector<std::string>& argv, long long fileSizeLimit)
{
    if (argv.empty())
        return -1;
    std::lock_guard<std::recursive_mutex> guard(lock);
    ShellContext context;
    if (!makeContext(context))
    {
        writeAll(STDERR_FILENO, "sh: DRAVIK_ROOT is not set: the simulated board runs nothing\n");
        return -1;
    }
    record(context, argvAsCommandLine(argv));
    Executor executor(context, [this, &context]() { reboot(context, rebootAction); });
    return executor.runArgv(argv, fileSizeLimit);
}

int HostShellRunner::signalProcess(pid_t pid, const std::string& programName, int signal, const std::string& recordedAs)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    ShellContext context;
    // For kill, 0 and negative numbers address groups, and 1 is init, so they are turned away
    // before the lookup. makeContext also fills the context that record() needs below.
    const auto process = pid > 1 && makeContext(context) ? SimProcesses::find(static_cast<int>(pid)) : std::nullopt;
    // The kernel keeps at most 15 characters of a program's name.
    const std::string expected = programName.substr(0, 15);
    // The name is checked too, in case the number has passed to another program. Both sides are
    // cut to the same length: averylongprogramname is compared as averylongprogra.
    if (!process || expected.empty() || process->name.substr(0, 15) != expected
        || (process->real && !SimProcesses::stillRuns(*process)))
    {
        errno = ESRCH;
        return -1;
    }
    record(context, recordedAs);
    if (!deliverSignal(*process, signal))
    {
        errno = ESRCH;
        return -1;
    }
    return 0;
}

void HostShellRunner::setRebootAction(std::function<void()> action)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    rebootAction = std::move(action);
}

std::string HostShellRunner::shellLogPath()
{
    const juce::String root = XgetDeviceRoot();
    return root.isEmpty() ? std::string() : root.toStdString() + "/sim/shell.log";
}

std::string HostShellRunner::rebootLogPath()
{
    const juce::String root = XgetDeviceRoot();
    return root.isEmpty() ? std::string() : root.toStdString() + "/sim/reboots.log";
}

std::vector<std::string> HostShellRunner::recordedCommands()
{
    std::vector<std::string> lines;
    // With no device root or no log yet, the stream does not open and the list stays empty.
    std::ifstream file(shellLogPath());
    std::string line;
    while (std::getline(file, line))
        lines.push_back(line);
    return lines;
}

std::string HostShellRunner::argvAsCommandLine(const std::vector<std::string>& argv)
{
    std::string line;
    for (const auto& word : argv)
    {
        if (!line.empty())
            line += ' ';
        line += isPlainWord(word) ? word : dravik::io::shellQuote(word);
    }
    return line;
}
} // namespace dravik::host
