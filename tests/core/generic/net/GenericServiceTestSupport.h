#pragma once
// A service of described protocols of the test's own, run as the control engine runs the
// process's one: clients, service and thread started, and stopped in the opposite order. And a
// device's datagram socket on a loopback address of the test's choice.
#include "TestSupport.h"
#include "generic/XGenericDSPService.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>

namespace dravik::test
{
/** Starts the clients, the service and its thread; false when the clients or the service did not start. */
inline bool startTestService(XGenericDSPService& service)
{
    if (! service.XstartClient() || ! service.XstartService())
        return false;
    service.startThread();
    return true;
}

/** Stops the service, its thread (within 5 s) and its clients. */
inline void stopTestService(XGenericDSPService& service)
{
    service.XstopService();
    service.stopThread(5000);
    service.XstopClient();
}

/** A datagram sender bound to a loopback address of its choice (127.0.0.1 to 127.0.0.255 are
    all the machine's own), sending to 127.0.0.1. */
class Sender
{
public:
    /** Bound to the address and the port (0: one the system chooses). */
    explicit Sender(const char* address, int port = 0)
    {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local {};
        local.sin_family = AF_INET;
        local.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, address, &local.sin_addr);
        bound = ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) == 0;
    }
    ~Sender() { ::close(fd); }
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;

    bool send(int port, const std::string& bytes)
    {
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to))
               == static_cast<ssize_t>(bytes.size());
    }

    /** The next datagram that comes to the sender's socket within the (scaled) wait, with the
        port it came from. */
    std::optional<std::pair<std::string, int>> receiveOne(std::chrono::milliseconds wait)
    {
        pollfd pfd { fd, POLLIN, 0 };
        if (::poll(&pfd, 1, static_cast<int>(scaled(wait).count())) <= 0)
            return std::nullopt;
        char buffer[2048];
        sockaddr_in from {};
        socklen_t length = sizeof(from);
        const ssize_t n = ::recvfrom(fd, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0)
            return std::nullopt;
        return std::make_pair(std::string(buffer, static_cast<size_t>(n)), static_cast<int>(ntohs(from.sin_port)));
    }

    /** The port the sender's datagrams come from. */
    int port() const
    {
        sockaddr_in local {};
        socklen_t length = sizeof(local);
        return ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0 ? ntohs(local.sin_port) : 0;
    }

    int fd = -1;
    bool bound = false;
};

/** A UDP port that no socket holds at the moment, for a case that needs a fixed one. */
inline int freeUdpPort()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    socklen_t length = sizeof(address);
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}
} // namespace dravik::test
