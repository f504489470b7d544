#pragma once
// Runs an action in a child process of its own: one that might never return, so that a test
// can fail on it instead of blocking, or one that changes the process for good. A forked child
// is a copy of this process as earlier cases left it; a case that needs a fresh process (the
// first use of a static) runs through inOwnProcess (OwnProcess.h) instead.
#include "OwnProcess.h"
#include "TestSupport.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <ostream>
#include <string>

namespace dravik::test
{
enum class ChildOutcome
{
    True,
    False,
    /** Still running at the limit (then killed), or ended by a signal. */
    DidNotReturn
};

inline std::ostream& operator<<(std::ostream& os, ChildOutcome outcome)
{
    const char* const names[] = { "true", "false", "did not return" };
    return os << names[static_cast<int>(outcome)];
}

/** Why a child forked now could block on what another thread of this process holds (a lock
    of the allocator, the log, a sanitizer's runtime); empty when this process runs no other
    thread, so that the child may do anything. */
inline std::string whyNoChildNow()
{
    const int threads = juce::File("/proc/self/task").getNumberOfChildFiles(juce::File::findDirectories);
    if (threads == 1)
        return {};
    return std::to_string(threads) + " threads run: a child forked now could block (run the case by itself, as ctest does)";
}

/** The exit code of the action, run in a forked child that ends with it; -1 when the child
    takes longer than the limit (it is killed then) or dies. Output buffered so far goes out
    before the fork, so that the child does not write it again. */
inline int exitCodeInChild(const std::function<int()>& action, std::chrono::milliseconds limit = C_WaitLimit)
{
    std::cout.flush();
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0)
        _exit(action());

    int status = 0;
    const bool ended = eventually([&] { return waitpid(child, &status, WNOHANG) == child; }, limit);
    if (!ended)
    {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/** The action's answer, computed in a forked child; DidNotReturn when it takes longer than
    the limit or dies. */
inline ChildOutcome answerInChild(const std::function<bool()>& action, std::chrono::milliseconds limit = C_WaitLimit)
{
    const int code = exitCodeInChild([&] { return action() ? 0 : 1; }, limit);
    if (code < 0)
        return ChildOutcome::DidNotReturn;
    return code == 0 ? ChildOutcome::True : ChildOutcome::False;
}
/** For a child process: no file it writes may grow beyond limit bytes, as on a disk with only
    that much room. A write past the limit fails, or writes only the bytes below it, instead of
    ending the process. */
inline bool limitFileSize(rlim_t limit)
{
    signal(SIGXFSZ, SIG_IGN);
    const rlimit bounds { limit, limit };
    return setrlimit(RLIMIT_FSIZE, &bounds) == 0;
}
/** The address space the process holds now, in bytes (a child's room is counted from it). */
inline rlim_t addressSpaceInUse()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 7, "VmSize:") == 0)
            return static_cast<rlim_t>(std::stoull(line.substr(7))) * 1024;
    return 0;
}

/** The action's answer, computed in a forked child whose files may grow to limit bytes only
    (limitFileSize); false when the limit cannot be set. */
inline ChildOutcome answerInChildWithFileSizeLimit(rlim_t limit, const std::function<bool()>& action,
                                                   std::chrono::milliseconds wait = C_WaitLimit)
{
    return answerInChild([&] { return limitFileSize(limit) && action(); }, wait);
}
} // namespace dravik::test
