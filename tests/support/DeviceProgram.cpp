#include "DeviceProgram.h"
#include "TestSupport.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace dravik::test
{
DeviceProgram::DeviceProgram(const char* binary, const juce::String& root, const std::vector<std::string>& args,
                             const Environment& extra)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return;
    // Everything the child needs is prepared before the fork: after it only async-signal-safe
    // calls are made.
    const std::string home = root.toStdString() + "/root";
    Environment environment{{"DRAVIK_ROOT", root.toStdString()}, {"HOME", root.toStdString()}, {"DRAVIK_BOARD", "sim"}};
    environment.insert(environment.end(), extra.begin(), extra.end());
    std::vector<char*> argv{const_cast<char*>(binary)};
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid = ::fork();
    if (pid == 0)
    {
        ::dup2(fds[1], STDOUT_FILENO);
        ::dup2(fds[1], STDERR_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        for (const auto& variable : environment)
            ::setenv(variable.first.c_str(), variable.second.c_str(), 1);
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
            for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + text.size()))
                ++found;
            return found >= times;
        },
        limit);
}

ProgramRun DeviceProgram::wait(std::chrono::seconds limit)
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
                run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return true;
            },
            limit);
    // Once the program has ended, its last output is read to the end before it is handed out.
    if (ended && reader.joinable())
        reader.join();
    run.out = out();
    return run;
}
} // namespace dravik::test
