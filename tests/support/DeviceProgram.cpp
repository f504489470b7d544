/*
 * Starts a program under test in a child process, collects its output, and makes a simulated
 * board's addresses reachable on the loopback interface. The child's standard output and error
 * share one pipe, which a reader thread drains into a string guarded by a mutex; waiting for text
 * and fetching the output both work on copies of it. Reaping the child sets a flag that tells the
 * destructor whether there is still a process to kill. The address part first makes sure that the
 * network namespace belongs to the test, because it changes interface settings.
 */
#include "DeviceProgram.h"
#include "TestSupport.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <net/if.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace dravik::test
{
DeviceProgram::DeviceProgram(const char* binary, const juce::String& root, const std::vector<std::string>& args,
                             const Environment& extra, const StartSignals& signals)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return;
    // Everything the child needs is prepared before the fork: after it only async-signal-safe
    // calls are made.
    const std::string home = root.toStdString() + "/root";
    // The child sets these in order and overwrites earlier values, so an entry in extra wins: a
    // DRAVIK_BOARD given there replaces "sim".
    Environment environment{{"DRAVIK_ROOT", root.toStdString()}, {"HOME", root.toStdString()}, {"DRAVIK_BOARD", "sim"}};
    environment.insert(environment.end(), extra.begin(), extra.end());
    std::vector<char*> argv{const_cast<char*>(binary)};
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction byDefault = ignore;
    byDefault.sa_handler = SIG_DFL;
    sigset_t unblocked;
    sigemptyset(&unblocked);
    // Blocked and ignored signals both survive an exec, so a signal that has to act by default is
    // unblocked as well as reset.
    for (const int signal : signals.defaulted)
        sigaddset(&unblocked, signal);

    pid = ::fork();
    if (pid == 0)
    {
        if (signals.ownGroup)
            ::setpgid(0, 0);
        for (const int signal : signals.ignored)
            ::sigaction(signal, &ignore, nullptr);
        for (const int signal : signals.defaulted)
            ::sigaction(signal, &byDefault, nullptr);
        ::sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
        ::dup2(fds[1], STDOUT_FILENO);
        ::dup2(fds[1], STDERR_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        for (const auto& variable : environment)
            ::setenv(variable.first.c_str(), variable.second.c_str(), 1);
        // A status of 126 means the working folder could not be entered, 127 that the binary could
        // not be executed. _exit leaves the parent's exit handlers and buffered output alone.
        if (::chdir(home.c_str()) != 0)
            ::_exit(126);
        ::execv(binary, argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    if (pid < 0)
    {
        ::close(fds[0]);
        return;
    }
    // Also from here, so that the group exists once the constructor returns, whichever of the
    // two runs first (the second call fails harmlessly, or after the exec, with EACCES).
    if (signals.ownGroup)
        ::setpgid(pid, pid);
    // The loop ends when the last write end is closed. This process has closed its own above, but
    // a descendant of the program that inherited the output can keep the reader going after the
    // program itself ends.
    reader = std::thread([this, fd = fds[0]] {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        {
            std::lock_guard<std::mutex> guard(lock);
            output.append(buffer, static_cast<size_t>(n));
        }
        ::close(fd);
    });
}

DeviceProgram::~DeviceProgram()
{
    // Once wait has reaped the child its pid may belong to another process, so it must not be
    // signalled again.
    if (pid > 0 && !ended)
    {
        ::kill(pid, SIGKILL);
        int status;
        ::waitpid(pid, &status, 0);
    }
    if (reader.joinable())
        reader.join();
}

std::string DeviceProgram::out() const
{
    std::lock_guard<std::mutex> guard(lock);
    return output;
}

bool DeviceProgram::waitFor(const std::string& text, std::chrono::seconds limit, int times) const
{
    return eventually(
        [&] {
            const std::string all = out();
            int found = 0;
            // Matches are counted without overlap: "aa" occurs twice in "aaaa", at 0 and 2. The
            // text needs at least one character, as the search moves on by its length.
            for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + text.size()))
                ++found;
            return found >= times;
        },
        limit);
}

// On a time-out the program keeps running, ended stays unset and the output so far is returned.
// Without wholeOutput the reader is not joined, so a descendant holding the pipe open cannot delay
// the return.
ProgramRun DeviceProgram::wait(std::chrono::seconds limit, bool wholeOutput)
{
    ProgramRun run;
    if (pid > 0)
        eventually(
            [&] {
                int status = 0;
                if (::waitpid(pid, &status, WNOHANG) != pid)
                    return false;
                ended = true;
                run.exited = WIFEXITED(status);
                // An exit with code 3 gives status 3 and signal 0; a death by SIGKILL gives status
                // -1 and signal 9.
                run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
                return true;
            },
            limit);
    // Once the program has ended, its last output is read to the end before it is handed out.
    if (ended && wholeOutput && reader.joinable())
        reader.join();
    run.out = out();
    return run;
}

namespace
{
std::string linkTarget(const char* path)
{
    char target[256] = {};
    const ssize_t n = ::readlink(path, target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

/** True only when this process's network namespace is not the one the machine started with. */
bool inOwnNetworkNamespace(std::string& why)
{
    const std::string own = linkTarget("/proc/self/ns/net");
    const std::string first = linkTarget("/proc/1/ns/net");
    if (!own.empty() && !first.empty())
    {
        if (own != first)
            return true;
        why = "the test runs in the machine's own network namespace";
        return false;
    }
    // In a user namespace the first process's link cannot be read: a namespace that has
    // nothing but its loopback is one made for the test.
    const juce::StringArray names = juce::StringArray::fromLines(
        juce::File("/proc/net/dev").loadFileAsString().fromFirstOccurrenceOf("\n", false, false)
            .fromFirstOccurrenceOf("\n", false, false));
    for (const auto& line : names)
    {
        // The two heading lines are already cut off, so a line such as "    lo: 1200 10" yields
        // "lo".
        const juce::String name = line.upToFirstOccurrenceOf(":", false, false).trim();
        if (name.isNotEmpty() && name != "lo")
        {
            why = "the network namespace has interfaces other than loopback (" + name.toStdString() + ")";
            return false;
        }
    }
    return true;
}

struct BoardAddress
{
    std::string address;
    std::string netmask;
};

std::vector<BoardAddress> boardAddresses(const juce::String& root)
{
    std::vector<BoardAddress> found;
    for (const auto& file : juce::File(root + "/sim/net").findChildFiles(juce::File::findFiles, false, "if-*"))
    {
        if (file.getFileName().contains(".new"))
            continue;
        BoardAddress entry;
        for (const auto& line : juce::StringArray::fromLines(file.loadFileAsString()))
        {
            if (line.startsWith("address "))
                entry.address = line.fromFirstOccurrenceOf(" ", false, false).trim().toStdString();
            else if (line.startsWith("netmask "))
                entry.netmask = line.fromFirstOccurrenceOf(" ", false, false).trim().toStdString();
        }
        in_addr parsed;
        // A file with no address line leaves the text empty, which does not parse, so it is passed
        // over just like 0.0.0.0.
        if (inet_pton(AF_INET, entry.address.c_str(), &parsed) == 1 && parsed.s_addr != 0)
            found.push_back(entry);
    }
    return found;
}

bool setAddress(int sock, const std::string& name, unsigned long request, const std::string& text)
{
    struct ifreq ifr;
    std::memset(&ifr, 0, sizeof ifr);
    std::strncpy(ifr.ifr_name, name.c_str(), IFNAMSIZ - 1);
    // The address and netmask fields of ifreq share one union, so filling ifr_addr serves both
    // requests.
    auto* in = reinterpret_cast<sockaddr_in*>(&ifr.ifr_addr);
    in->sin_family = AF_INET;
    return inet_pton(AF_INET, text.c_str(), &in->sin_addr) == 1 && ::ioctl(sock, request, &ifr) == 0;
}
} // namespace

bool reachBoardAddresses(const juce::String& root, std::string& why)
{
    if (!inOwnNetworkNamespace(why))
        return false;
    std::vector<BoardAddress> addresses;
    // The last list read stays in addresses, so the loop below works on the one that ended the
    // wait.
    if (!eventually([&] { return !(addresses = boardAddresses(root)).empty(); }))
    {
        why = "the simulated board set no address in " + root.toStdString() + "/sim/net";
        return false;
    }
    const int sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0)
    {
        why = "no socket for the address requests";
        return false;
    }
    bool all = true;
    int alias = 1;
    for (const auto& entry : addresses)
    {
        if (entry.address.compare(0, 4, "127.") == 0)
            continue; // loopback answers those already
        const std::string name = "lo:" + std::to_string(alias++);
        const std::string mask = entry.netmask.empty() || entry.netmask == "0.0.0.0" ? "255.255.255.255" : entry.netmask;
        // The address goes first because setting it creates the alias that the netmask request
        // then refers to. A failure is noted in why and the remaining addresses are still tried.
        if (!setAddress(sock, name, SIOCSIFADDR, entry.address) || !setAddress(sock, name, SIOCSIFNETMASK, mask))
        {
            why += "cannot give " + name + " the address " + entry.address + "/" + mask + ": " + std::strerror(errno) + "; ";
            all = false;
        }
    }
    ::close(sock);
    return all;
}
} // namespace dravik::test
