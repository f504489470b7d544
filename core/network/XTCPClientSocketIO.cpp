#include "network/XTCPClientSocketIO.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

std::unique_ptr<juce::StreamingSocket> XTCPClientSocketIO::Xconnect(const juce::String& host, int port,
                                                                    int timeoutMs)
{
    if (host.isEmpty() || port <= 0 || port > 65535)
        return nullptr;
    auto socket = std::make_unique<juce::StreamingSocket>();
    if (!socket->connect(host, port, timeoutMs) || socket->getRawSocketHandle() < 0)
        return nullptr;
    return socket;
}

bool XTCPClientSocketIO::XisPeerGone(const juce::StreamingSocket* socket)
{
    if (socket == nullptr || !socket->isConnected())
        return true;
    const int handle = socket->getRawSocketHandle();
    if (handle < 0)
        return true;

    pollfd pfd { handle, static_cast<short>(POLLIN | POLLRDHUP), 0 };
    int ready = 0;
    do
        ready = ::poll(&pfd, 1, 0);
    while (ready < 0 && errno == EINTR);

    if (ready <= 0)
        return false;
    if ((pfd.revents & (POLLERR | POLLHUP | POLLNVAL | POLLRDHUP)) != 0)
        return true;
    if ((pfd.revents & POLLIN) != 0)
    {
        char byte = 0;
        const ssize_t count = ::recv(handle, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (count == 0)
            return true;
        if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return true;
    }
    return false;
}

XTCPClientSocketIO::WriteOutcome XTCPClientSocketIO::XwriteAll(juce::StreamingSocket* socket, const void* data,
                                                               size_t length, int waitMs, int& lastResult)
{
    size_t written = 0;
    return XwriteRest(socket, data, length, written, waitMs, lastResult);
}

XTCPClientSocketIO::WriteOutcome XTCPClientSocketIO::XwriteRest(juce::StreamingSocket* socket, const void* data,
                                                                size_t length, size_t& written, int waitMs,
                                                                int& lastResult)
{
    lastResult = -1;
    if (socket == nullptr || !socket->isConnected() || socket->getRawSocketHandle() < 0)
        return WriteOutcome::failed;

    const int handle = socket->getRawSocketHandle();
    const auto* bytes = static_cast<const char*>(data);
    lastResult = 0;

    while (written < length)
    {
        pollfd pfd { handle, POLLOUT, 0 };
        int ready = 0;
        do
            ready = ::poll(&pfd, 1, waitMs);
        while (ready < 0 && errno == EINTR);

        // A wait that runs out leaves the result of the last write as it was: what the peer
        // last took.
        if (ready == 0)
            return WriteOutcome::timedOut;
        if (ready < 0 || (pfd.revents & POLLOUT) == 0)
        {
            lastResult = -1;
            return WriteOutcome::failed;
        }

        const ssize_t count = ::send(handle, bytes + written, length - written, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (count < 0)
        {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            lastResult = -1;
            return WriteOutcome::failed;
        }
        lastResult = static_cast<int>(count);
        written += static_cast<size_t>(count);
    }
    return WriteOutcome::written;
}

void XTCPClientSocketIO::XdiscardWaiting(juce::StreamingSocket* socket, size_t chunkSize)
{
    if (socket == nullptr || socket->getRawSocketHandle() < 0 || chunkSize == 0)
        return;
    juce::HeapBlock<char> chunk(chunkSize);
    for (;;)
    {
        const ssize_t count = ::recv(socket->getRawSocketHandle(), chunk.get(), chunkSize, MSG_DONTWAIT);
        if (count < static_cast<ssize_t>(chunkSize))
            return;
    }
}
