#pragma once
// A simulated RO232 gateway on UDP port 1500 of the test's own network namespace: it records
// the 40-byte datagrams that reach the port (discoveries and configuration records) with their
// arrival times, and answers by broadcast on the loopback broadcast, as gateways do.
#include "TestSupport.h"

#include "identity/XIP232DeviceID.h"
#include "network/XBroadcastAddress.h"
#include "network/XIP232Message.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dravik::test
{
inline const std::string C_discovery = "0123456789012345678901234567890123456789";

/** A gateway on port 1500: records what arrives and answers by broadcast, as gateways do. */
class Gateway
{
public:
    Gateway()
    {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(1500);
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        reader = std::thread([this] { readLoop(); });
    }
    ~Gateway()
    {
        stop = true;
        reader.join();
        ::close(fd);
    }

    bool broadcast(const std::string& bytes)
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(1500);
        address.sin_addr.s_addr = inet_addr(XBroadcastAddress::C_loopbackBroadcast);
        return ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof(address))
               == static_cast<ssize_t>(bytes.size());
    }

    struct Arrival
    {
        std::string bytes;
        std::chrono::steady_clock::time_point at;
    };

    /** What came of 40 bytes (discoveries and configurations); answers are left out. */
    std::vector<Arrival> requests()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return received;
    }

    size_t count(const std::string& bytes)
    {
        size_t n = 0;
        for (const auto& a : requests())
            n += a.bytes == bytes ? 1 : 0;
        return n;
    }

    bool bound = false;

private:
    void readLoop()
    {
        while (!stop)
        {
            pollfd pfd { fd, POLLIN, 0 };
            if (::poll(&pfd, 1, 20) <= 0)
                continue;
            char buffer[2048];
            const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
            if (n == 40)
            {
                std::lock_guard<std::mutex> guard(mutex);
                received.push_back({ std::string(buffer, static_cast<size_t>(n)), std::chrono::steady_clock::now() });
            }
        }
    }

    int fd = -1;
    std::atomic<bool> stop { false };
    std::mutex mutex;
    std::vector<Arrival> received;
    std::thread reader;
};

/** A gateway's discovery answer (35 bytes, or the size given) for the last MAC byte and port. */
inline std::string replyRecord(uint8_t lastMacByte, uint16_t devicePort, size_t size = 35)
{
    XIP232DeviceID id;
    const unsigned char mac[6] = { 0x00, 0x1A, 0x2B, 0x3C, 0x4D, lastMacByte };
    id.XsetDeviceMac(mac);
    id.XsetDevicePort(devicePort);
    std::string bytes(std::max<size_t>(size, 35), '\0');
    XIP232ReplyMessage message;
    uint16_t offset = 0;
    message.XinitializeMessage(offset, reinterpret_cast<uint8_t*>(&bytes[0]), 35);
    message.XloadMessage(&id);
    bytes.resize(size);
    return bytes;
}

} // namespace dravik::test
