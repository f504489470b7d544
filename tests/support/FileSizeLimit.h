#pragma once
// A cap on the size of the files the process writes, as a full disk would set it, that leaves
// the process's standard output and error as they were.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace dravik::test
{
/** While alive, what the process writes to one of its standard streams that is a regular file
    goes to a pipe instead, and reaches the file when the object goes. The cap on file size
    counts for every regular file of the process: standard output sent to a file longer than
    the cap (the output of a whole test program sent to one, unlike ctest's pipe) would refuse
    every line, and std::cout, once a write failed, writes nothing more for the rest of the
    process, log captures of later cases included. */
class StandardStreamsBeside
{
public:
    StandardStreamsBeside()
    {
        std::cout.flush();
        std::cerr.flush();
        std::fflush(stdout);
        std::fflush(stderr);
        for (int fd : { STDOUT_FILENO, STDERR_FILENO })
        {
            struct stat status {};
            if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
                continue;
            auto held = std::make_unique<Held>();
            int ends[2];
            if (::pipe2(ends, O_CLOEXEC) != 0)
                continue;
            held->fd = fd;
            held->saved = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
            held->readEnd = ends[0];
            if (held->saved < 0 || ::pipe2(held->stop, O_CLOEXEC) != 0 || ::dup2(ends[1], fd) < 0)
            {
                ::close(ends[0]);
                ::close(ends[1]);
                if (held->saved >= 0)
                    ::close(held->saved);
                continue;
            }
            ::close(ends[1]);
            Held& h = *held;
            h.reader = std::thread([&h] { h.read(); });
            streams.push_back(std::move(held));
        }
    }

    ~StandardStreamsBeside()
    {
        std::cout.flush();
        std::cerr.flush();
        std::fflush(stdout);
        std::fflush(stderr);
        for (auto& held : streams)
            held->finish();
    }

    StandardStreamsBeside(const StandardStreamsBeside&) = delete;
    StandardStreamsBeside& operator=(const StandardStreamsBeside&) = delete;

private:
    struct Held
    {
        int fd = -1;
        int saved = -1;
        int readEnd = -1;
        int stop[2] = { -1, -1 };
        std::string bytes;
        std::thread reader;

        void read()
        {
            char buffer[4096];
            for (;;)
            {
                pollfd waits[2] = { { readEnd, POLLIN, 0 }, { stop[0], POLLIN, 0 } };
                if (::poll(waits, 2, -1) < 0)
                    continue;
                if (waits[0].revents != 0)
                {
                    const ssize_t n = ::read(readEnd, buffer, sizeof(buffer));
                    if (n > 0)
                    {
                        bytes.append(buffer, static_cast<size_t>(n));
                        continue;
                    }
                    return; // every write end has gone
                }
                if (waits[1].revents != 0)
                    return; // asked to end with nothing left to read (a child may still hold the pipe)
            }
        }

        void finish()
        {
            // The stream is the file again; what is still in the pipe is read before the end.
            ::dup2(saved, fd);
            const char end = 0;
            (void) ::write(stop[1], &end, 1);
            reader.join();
            for (size_t done = 0; done < bytes.size();)
            {
                const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
                if (n <= 0)
                    break;
                done += static_cast<size_t>(n);
            }
            ::close(saved);
            ::close(readEnd);
            ::close(stop[0]);
            ::close(stop[1]);
        }
    };

    std::vector<std::unique_ptr<Held>> streams;
};

/** While alive, no file of this process may grow beyond the limit: a write that would pass
    it comes back short and the next one fails, instead of the signal ending the process. The
    standard streams stay out of it (StandardStreamsBeside). */
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved);
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }

    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
    }

    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    // Made before the limit and gone after it is lifted.
    StandardStreamsBeside streams;
    rlimit saved {};
    void (*oldHandler)(int) = nullptr;
};
} // namespace dravik::test
