#include "network/XSocketIO.h"

#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

namespace
{
/** 1 ready, 0 wait ran out, -1 error or hang-up without data. */
int waitFor(int handle, short events, int waitMs)
{
    pollfd pfd { handle, events, 0 };
    for (;;)
    {
        const int result = ::poll(&pfd, 1, waitMs);
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0)
            return result;
        if ((pfd.revents & events) != 0)
            return 1;
        return -1; // POLLERR, POLLHUP or POLLNVAL without the wanted readiness
    }
}
} // namespace

int XSocketIO::XreadAvailable(int handle, void* buffer, size_t maxBytes, int waitMs)
{
    if (handle < 0)
        return -1;
    if (maxBytes == 0)
        return 0;

    const int ready = waitFor(handle, POLLIN, waitMs);
    if (ready == 0)
        return 0;
    if (ready < 0)
        return -1;

    for (;;)
    {
        const ssize_t count = ::recv(handle, buffer, maxBytes, MSG_DONTWAIT);
        if (count > 0)
            return static_cast<int>(count);
        if (count == 0)
            return -1; // orderly close by the peer
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        return -1;
    }
}

bool XSocketIO::XsetReadWait(int handle, int waitMs)
{
    if (handle < 0 || waitMs <= 0)
        return false;
    const int flags = ::fcntl(handle, F_GETFL);
    if (flags < 0)
        return false;
    timeval wait {};
    wait.tv_sec = waitMs / 1000;
    wait.tv_usec = (waitMs % 1000) * 1000;
    if (::setsockopt(handle, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait)) != 0)
        return false;
    if ((flags & O_NONBLOCK) != 0 && ::fcntl(handle, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return false;
    // A stream that is no TCP (a test's socket pair) refuses this; it has no delay to lose.
    const int on = 1;
    (void) ::setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    return true;
}

int XSocketIO::XreadWaiting(int handle, void* buffer, size_t maxBytes)
{
    if (handle < 0)
        return -1;
    if (maxBytes == 0)
        return 0;
    const ssize_t count = ::recv(handle, buffer, maxBytes, 0);
    if (count > 0)
        return static_cast<int>(count);
    if (count == 0)
        return -1; // orderly close by the peer
    // The wait ran out, or a signal came: nothing read this time, the caller looks again.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return 0;
    return -1;
}

bool XSocketIO::XwriteAll(int handle, const void* data, size_t length, int waitMs)
{
    if (handle < 0)
        return false;

    const auto* bytes = static_cast<const char*>(data);
    size_t written = 0;

    // The send is tried first and the wait comes only when the socket's buffer is full: a
    // reply almost always fits at once, and a look before every send was one system call more
    // on each request's path.
    while (written < length)
    {
        const ssize_t count = ::send(handle, bytes + written, length - written, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (count >= 0)
        {
            written += static_cast<size_t>(count);
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        if (waitFor(handle, POLLOUT, waitMs) != 1)
            return false;
    }
    return true;
}

void XSocketIO::XshutdownConnection(int handle)
{
    if (handle >= 0)
        ::shutdown(handle, SHUT_RDWR);
}

int XSocketIO::XgetLocalPort(int handle)
{
    if (handle < 0)
        return 0;
    sockaddr_storage address {};
    socklen_t length = sizeof(address);
    if (::getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    return 0;
}

int XSocketIO::XwaitUntilWritable(int handle, int waitMs)
{
    if (handle < 0)
        return -1;
    return waitFor(handle, POLLOUT, waitMs);
}
