/*
 * Wraps one FIFO descriptor that open_pipe sets and the read and write methods share. The
 * constructor only resolves the path, so open_pipe must succeed first; until then the descriptor
 * is -1, a non-empty write reports C_WriteFailed and reads return an empty string. Interrupted
 * system calls are retried throughout, so a signal handler does not cut a message short.
 */
#include "Utility/Pipe.h"

#include "foundation/XDevicePath.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const char* const C_Error = "Error";

ssize_t read_retrying(int fd, void* buffer, size_t count)
{
    ssize_t n;
    do
        n = ::read(fd, buffer, count);
    while (n < 0 && errno == EINTR);
    return n;
}
} // namespace

Pipe::Pipe(const std::string& fifo_path, FileModeType open_mode)
    : path(XgetDevicePath(juce::String::fromUTF8(fifo_path.c_str())).toStdString()), mode(open_mode)
{
}

Pipe::~Pipe()
{
    if (fd >= 0)
        ::close(fd);
    ::unlink(path.c_str());
}

int Pipe::open_pipe()
{
    const bool created = ::mkfifo(path.c_str(), 0600) == 0 || errno == EEXIST;

    // Stays -1 for a mode outside the enum; nothing is opened then and the call throws.
    int flags = -1;
    switch (mode)
    {
        case PIPE_READ_NONBLOCK: flags = O_RDONLY | O_NONBLOCK; break;
        case PIPE_WRITE_NONBLOCK: flags = O_WRONLY | O_NONBLOCK; break;
        case PIPE_READ_BLOCK: flags = O_RDONLY; break;
        case PIPE_WRITE_BLOCK: flags = O_WRONLY; break;
    }
    if (created && flags != -1)
    {
        if (fd >= 0)
            ::close(fd);
        do
            fd = ::open(path.c_str(), flags | O_CLOEXEC);
        while (fd < 0 && errno == EINTR);
    }
    if (!created || fd == -1)
        throw C_Error;
    return fd;
}

unsigned int Pipe::write_msg(const std::string& msg)
{
    // A FIFO whose reader has gone answers a write with SIGPIPE, whose default action would end
    // the daemon; the write is to fail instead. The signal is held back for this thread and a
    // SIGPIPE this write raised is taken again before the mask is restored.
    sigset_t pipe_signal;
    sigset_t previous;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
    sigset_t pending;
    sigpending(&pending);
    // A SIGPIPE already pending before the write belongs to someone else and must stay pending.
    const bool was_pending = sigismember(&pending, SIGPIPE) == 1;

    size_t written = 0;
    bool failed = false;
    while (written < msg.size())
    {
        // A write may take only part: if 4 of 10 bytes go, the next round offers the remaining 6.
        // On a non-blocking descriptor a full FIFO counts as a failure.
        const ssize_t n = ::write(fd, msg.data() + written, msg.size() - written);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            failed = true;
            break;
        }
        written += static_cast<size_t>(n);
    }

    if (failed && errno == EPIPE && !was_pending)
    {
        // The zero timeout makes sigtimedwait poll, so it cannot block here.
        const timespec no_wait{0, 0};
        while (sigtimedwait(&pipe_signal, nullptr, &no_wait) < 0 && errno == EINTR)
        {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return failed ? C_WriteFailed : static_cast<unsigned int>(written);
}

std::string Pipe::read_msg(unsigned int count)
{
    std::string buffer(count, '\0');
    size_t received = 0;
    while (received < count)
    {
        const ssize_t n = read_retrying(fd, &buffer[received], count - received);
        if (n <= 0)
            break;
        received += static_cast<size_t>(n);
    }
    // Cuts off the zero filler after a short read.
    buffer.resize(received);
    return buffer;
}

std::string Pipe::read_line()
{
    std::string line;
    while (line.size() < C_MaxLineLength)
    {
        char c;
        // Reading single bytes leaves everything after the line feed in the FIFO. A 300-character
        // line comes back as 255, then 45. An empty line and a closed writer both give an empty
        // string.
        if (read_retrying(fd, &c, 1) != 1 || c == '\n')
            break;
        line += c;
    }
    return line;
}
