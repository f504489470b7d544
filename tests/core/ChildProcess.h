#pragma once
// Runs an action that might never return in a child process of its own, so that a test can
// fail on it instead of blocking.
#include "TestSupport.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <ostream>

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

/** The action's answer, computed in a forked child; DidNotReturn when it takes longer than
    the limit or dies. */
inline ChildOutcome answerInChild(const std::function<bool()>& action, std::chrono::milliseconds limit = C_WaitLimit)
{
    const pid_t child = fork();
    if (child < 0)
        return ChildOutcome::DidNotReturn;
    if (child == 0)
        _exit(action() ? 0 : 1);

    int status = 0;
    const bool ended = eventually([&] { return waitpid(child, &status, WNOHANG) == child; }, limit);
    if (!ended)
    {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return ChildOutcome::DidNotReturn;
    }
    if (!WIFEXITED(status))
        return ChildOutcome::DidNotReturn;
    return WEXITSTATUS(status) == 0 ? ChildOutcome::True : ChildOutcome::False;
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
/** The action's answer, computed in a forked child whose files may grow to limit bytes only
    (limitFileSize); false when the limit cannot be set. */
inline ChildOutcome answerInChildWithFileSizeLimit(rlim_t limit, const std::function<bool()>& action,
                                                   std::chrono::milliseconds wait = C_WaitLimit)
{
    return answerInChild([&] { return limitFileSize(limit) && action(); }, wait);
}
} // namespace dravik::test
