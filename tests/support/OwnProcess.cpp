/*
 * Runs the body of a test case in a process of its own. inOwnProcess() and inOwnProcessWith()
 * answer true in the process where the body belongs; elsewhere they start this same program again,
 * filtered to the current case, and answer false. The child asks the same question and gets true,
 * because it has a single case to run or finds the variable set to "1". Its exit status and
 * gtest's result line become the outcome of the case in the parent.
 */
#include "OwnProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace dravik::test
{
namespace
{
std::string currentCaseName()
{
    // Null when no test is running, so a case must be under way here.
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}

std::string thisProgram()
{
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return {};
    return std::string(path, static_cast<size_t>(length));
}

struct ChildRun
{
    bool started = false;
    int status = 0;
    std::string out;
};

/** Runs the program with the arguments and the environment, standard output and error into
    one pipe that is read to its end. Everything the child needs is prepared before the fork:
    other threads of this process may hold locks the child would wait for. */
ChildRun run(const std::vector<std::string>& args, const std::vector<std::string>& environment)
{
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& variable : environment)
        envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);

    ChildRun result;
    int pipeEnds[2];
    // The child's copies made by dup2 lose the close-on-exec flag and outlive execve; the original
    // ends do not.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return result;
    std::cout.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    if (child < 0)
    {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        return result;
    }
    if (child == 0)
    {
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::dup2(pipeEnds[1], STDERR_FILENO);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    // Tells only that the fork worked: a failed execve shows as exit status 127.
    result.started = true;
    char buffer[4096];
    for (;;)
    {
        const ssize_t n = ::read(pipeEnds[0], buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        result.out.append(buffer, static_cast<size_t>(n));
    }
    ::close(pipeEnds[0]);
    // Comes after the pipe is drained: a child blocked on a full pipe would never end.
    while (::waitpid(child, &result.status, 0) < 0 && errno == EINTR)
    {
    }
    return result;
}

void recordSkip()
{
    // The macro returns from a void function, so it cannot stand in runHereAgain itself.
    GTEST_SKIP() << "skipped in its own process";
}

bool hasLine(const std::string& out, const std::string& start)
{
    std::istringstream lines(out);
    std::string line;
    // Only the start is compared, as gtest puts the time taken behind the name.
    while (std::getline(lines, line))
        if (line.rfind(start, 0) == 0)
            return true;
    return false;
}

/** Runs the current case again in a new process of this program, with the variable set to "1"
    when one is named, and reports its outcome as the current case's; always false. */
bool runHereAgain(const char* variable)
{
    const std::string name = currentCaseName();
    const std::string program = thisProgram();
    if (program.empty())
    {
        ADD_FAILURE() << "cannot find this test program to run " << name << " in a process of its own";
        return false;
    }
    std::vector<std::string> environment;
    for (char** inherited = environ; *inherited != nullptr; ++inherited)
    {
        const std::string entry = *inherited;
        // Inherited gtest settings, such as sharding, could leave the child without its case. An
        // old "X=0" goes too, since getenv could find it before the "X=1" added below.
        if (entry.rfind("GTEST_", 0) != 0 && (variable == nullptr || entry.rfind(std::string(variable) + "=", 0) != 0))
            environment.push_back(entry);
    }
    if (variable != nullptr)
        environment.push_back(std::string(variable) + "=1");

    // Colour codes would keep hasLine from matching.
    const ChildRun child = run({ program, "--gtest_filter=" + name, "--gtest_also_run_disabled_tests", "--gtest_color=no" },
                               environment);
    std::cout << "---- " << name << " in a process of its own:\n" << child.out << "---- end of its process" << std::endl;
    if (!child.started)
    {
        ADD_FAILURE() << "cannot start a process for " << name;
        return false;
    }
    const bool exitedWell = WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0;
    if (exitedWell && hasLine(child.out, "[  SKIPPED ] " + name))
    {
        recordSkip();
        return false;
    }
    // Exit status 0 is not enough: a filter that matches nothing, or a body that calls exit(0),
    // gives it too.
    if (!exitedWell || !hasLine(child.out, "[       OK ] " + name))
    {
        if (WIFSIGNALED(child.status))
            ADD_FAILURE() << name << " ended by signal " << WTERMSIG(child.status) << " in its own process (its output is above)";
        else
            ADD_FAILURE() << name << " failed in its own process (its output is above)";
    }
    return false;
}
} // namespace

bool inOwnProcess()
{
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    // With repeats, the rounds would share one process. The child gets no repeat setting, so it
    // stops here and starts no further one.
    if (unit.test_to_run_count() == 1 && GTEST_FLAG_GET(repeat) == 1)
        return true;
    return runHereAgain(nullptr);
}

bool inOwnProcessWith(const char* variable)
{
    const char* value = std::getenv(variable);
    // Even a case run alone gets a child unless the variable was already "1".
    if (value != nullptr && std::strcmp(value, "1") == 0)
        return true;
    return runHereAgain(variable);
}
} // namespace dravik::test
