#pragma once
// The process's standard output sent to a regular file for a while, as a program's console is
// sent to a file on the board.
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <unistd.h>

namespace dravik::test
{
/** While alive, descriptor 1 is the file (appended to); the old one comes back when the
    object goes. */
class StandardOutputInFile
{
public:
    explicit StandardOutputInFile(const std::string& path)
    {
        std::cout.flush();
        std::fflush(stdout);
        saved = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
        const int file = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        placed = saved >= 0 && file >= 0 && ::dup2(file, STDOUT_FILENO) == STDOUT_FILENO;
        if (file >= 0)
            ::close(file);
    }
    ~StandardOutputInFile()
    {
        std::cout.flush();
        std::fflush(stdout);
        if (saved >= 0)
        {
            ::dup2(saved, STDOUT_FILENO);
            ::close(saved);
        }
    }
    StandardOutputInFile(const StandardOutputInFile&) = delete;
    StandardOutputInFile& operator=(const StandardOutputInFile&) = delete;

    bool ok() const { return placed; }

private:
    int saved = -1;
    bool placed = false;
};
} // namespace dravik::test
