#pragma once
// A device on loopback that takes each connection, waits for the first bytes written on it
// and resets it at once (as a device that restarts on every message would). After the last
// connection it wanted it listens no more, before it resets that one, so the client's next
// connect is refused. Its receive buffer is small, so a message far larger than what the two
// ends can buffer is still being written when the reset comes: every write on such a
// connection fails, none succeeds by chance.
#include "NetTestSupport.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dravik::test
{
class ResettingPeer
{
public:
    /** A message size no connection to this peer can take before it is reset. */
    static constexpr size_t C_unbufferedMessageSize = 16u << 20;

    explicit ResettingPeer(int connections) : wanted(connections)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        // Taken over by every accepted connection.
        const int small = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        listening = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && ::listen(fd, 8) == 0;
        socklen_t length = sizeof(address);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        boundPort = ntohs(address.sin_port);
        thread = std::thread([this] { run(); });
    }

    ~ResettingPeer()
    {
        if (thread.joinable())
            thread.join();
        if (fd >= 0)
            ::close(fd);
    }

    ResettingPeer(const ResettingPeer&) = delete;
    ResettingPeer& operator=(const ResettingPeer&) = delete;

    int port() const { return boundPort; }
    bool isListening() const { return listening; }

    /** Waits until the peer has reset every connection it wanted (or gave up waiting for
        one); answers how many it reset. */
    int finish()
    {
        if (thread.joinable())
            thread.join();
        return resets.load();
    }

private:
    void run()
    {
        const int limit = static_cast<int>(scaled(C_WaitLimit).count());
        for (int i = 0; i < wanted; ++i)
        {
            pollfd waiting { fd, POLLIN, 0 };
            if (::poll(&waiting, 1, limit) <= 0)
                break;
            const int connection = ::accept(fd, nullptr, nullptr);
            if (connection < 0)
                break;
            pollfd written { connection, POLLIN, 0 };
            const bool bytesCame = ::poll(&written, 1, limit) > 0;
            if (i + 1 == wanted)
            {
                ::close(fd);
                fd = -1;
            }
            const linger reset { 1, 0 };
            ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
            ::close(connection);
            if (!bytesCame)
                break;
            ++resets;
        }
        if (fd >= 0)
        {
            ::close(fd);
            fd = -1;
        }
    }

    int fd = -1;
    int boundPort = 0;
    bool listening = false;
    const int wanted;
    std::atomic<int> resets { 0 };
    std::thread thread;
};

/** The lines a send of a connection of that class logged ("<class>->XsendMessage: ..."): the
    reader thread the connection started may log besides, when it runs only after the send has
    closed the connection. */
inline std::vector<LoggedLine> sendLinesOf(const std::vector<LoggedLine>& lines, const std::string& connectionClass)
{
    std::vector<LoggedLine> sent;
    for (const auto& line : lines)
        if (line.message.rfind(connectionClass + "->XsendMessage: ", 0) == 0)
            sent.push_back(line);
    return sent;
}

/** What such a send logs when each of its three attempts is reset while it writes and the peer
    at `to` is gone by the last: each attempt, the reconnection that fails, the end. */
inline std::vector<LoggedLine> linesOfThreeResetAttempts(const std::string& connectionClass, const std::string& to)
{
    std::vector<LoggedLine> lines;
    for (int left = 2; left >= 0; --left)
        lines.push_back(errorLine(connectionClass + "->XsendMessage: Error writing TCP message to " + to
                                  + " : error =-1. Retry " + std::to_string(left) + "..."));
    lines.push_back(errorLine(connectionClass + "->XsendMessage: Cannot form connection to remote host " + to
                              + ". Abort message sent"));
    lines.push_back(errorLine(connectionClass + "->XsendMessage: All retry failed writing TCP message to " + to
                              + ". Inactivating the connection."));
    return lines;
}
} // namespace dravik::test
