#pragma once
// A bare listening socket for the client pool tests: the test accepts, reads and writes the
// connections itself, byte by byte, to play a peer that is slow, silent or misbehaving.
#include "NetTestSupport.h"

#include <algorithm>
#include <string>
#include <vector>

namespace dravik::test
{
/** A listening socket on loopback whose connections the test serves byte by byte. */
class RawListener
{
public:
    /** Listens on loopback (or on all addresses) on a port of its own or the given one. */
    explicit RawListener(int backlog = 8, bool allAddresses = false, int port = 0)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(allAddresses ? INADDR_ANY : INADDR_LOOPBACK);
        listening = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && ::listen(fd, backlog) == 0;
        socklen_t length = sizeof(address);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        boundPort = ntohs(address.sin_port);
    }
    ~RawListener()
    {
        for (int connection : connections)
            ::close(connection);
        ::close(fd);
    }
    RawListener(const RawListener&) = delete;
    RawListener& operator=(const RawListener&) = delete;

    int port() const { return boundPort; }
    bool isListening() const { return listening; }

    /** The next connection, or -1 when none came within the time. */
    int accept(std::chrono::milliseconds limit = C_WaitLimit)
    {
        pollfd pfd { fd, POLLIN, 0 };
        if (::poll(&pfd, 1, static_cast<int>(scaled(limit).count())) <= 0)
            return -1;
        const int connection = ::accept(fd, nullptr, nullptr);
        if (connection >= 0)
            connections.push_back(connection);
        return connection;
    }

    static std::string read(int connection, size_t count, std::chrono::milliseconds limit = C_WaitLimit)
    {
        std::string out;
        const auto end = std::chrono::steady_clock::now() + scaled(limit);
        std::vector<char> buffer(1 << 16);
        while (out.size() < count && std::chrono::steady_clock::now() < end)
        {
            pollfd pfd { connection, POLLIN, 0 };
            if (::poll(&pfd, 1, 50) <= 0)
                continue;
            const ssize_t n = ::recv(connection, buffer.data(), std::min(buffer.size(), count - out.size()), 0);
            if (n <= 0)
                break;
            out.append(buffer.data(), static_cast<size_t>(n));
        }
        return out;
    }

    static bool write(int connection, const std::string& bytes)
    {
        size_t done = 0;
        while (done < bytes.size())
        {
            const ssize_t n = ::send(connection, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

private:
    int fd = -1;
    int boundPort = 0;
    bool listening = false;
    std::vector<int> connections;
};
} // namespace dravik::test
