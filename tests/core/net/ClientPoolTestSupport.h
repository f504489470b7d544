#pragma once
// A bare listening socket for the client pool tests: the test accepts, reads and writes the
// connections itself, byte by byte, to play a peer that is slow, silent or misbehaving.
#include "NetTestSupport.h"

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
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

    /** Resets a connection it accepted (what the client writes to it fails from then on) and
        forgets it. */
    void reset(int connection)
    {
        const linger abort { 1, 0 };
        ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort, sizeof(abort));
        ::close(connection);
        connections.erase(std::remove(connections.begin(), connections.end(), connection), connections.end());
    }

private:
    int fd = -1;
    int boundPort = 0;
    bool listening = false;
    std::vector<int> connections;
};

/** The client's own end of the connection that the device accepted: the socket of this process
    whose local port is the device's peer. -1 when there is none. */
inline int clientEndOf(int accepted)
{
    sockaddr_in peer {};
    socklen_t length = sizeof(peer);
    if (::getpeername(accepted, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
        return -1;
    sockaddr_in local {};
    length = sizeof(local);
    if (::getsockname(accepted, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return -1;
    int found = -1;
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr)
        return -1;
    while (const dirent* entry = ::readdir(folder))
    {
        const int fd = std::atoi(entry->d_name);
        sockaddr_in mine {}, other {};
        socklen_t a = sizeof(mine), b = sizeof(other);
        if (fd != accepted && ::getsockname(fd, reinterpret_cast<sockaddr*>(&mine), &a) == 0 && mine.sin_family == AF_INET
            && mine.sin_port == peer.sin_port && ::getpeername(fd, reinterpret_cast<sockaddr*>(&other), &b) == 0
            && other.sin_port == local.sin_port)
            found = fd;
    }
    ::closedir(folder);
    return found;
}

/** A listener of a client pool that sends through the pool, from the reader thread that
    delivers to it, once that thread is asked to end: what an owner does that answers a device
    just as the client is being stopped. */
class SendingWhileStoppedListener : public XGenericProtocolListener
{
public:
    explicit SendingWhileStoppedListener(std::function<bool()> sendThroughThePool) : send(std::move(sendThroughThePool)) {}

    void XgenericMessageHandler(OrvaneControlTransportType, const juce::String&, int, const uint8_t*, uint32_t) override
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            entered = true;
            changed.notify_all();
        }
        const auto end = std::chrono::steady_clock::now() + scaled(C_WaitLimit);
        while (!juce::Thread::currentThreadShouldExit() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const bool sent = send();
        std::lock_guard<std::mutex> guard(mutex);
        result = sent ? 1 : 0;
        changed.notify_all();
    }

    bool waitEntered()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return eventually(changed, lock, [&] { return entered; });
    }

    /** -1 until the send returned, then 1 when it went out and 0 when it was refused. */
    int sendResult()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return result;
    }

private:
    std::function<bool()> send;
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    int result = -1;
};

/** The device's end writes one byte every interval (2 ms unless given) until stopped: a
    stream that never ends. */
class DeviceStream
{
public:
    DeviceStream(int connection, char byte, std::chrono::milliseconds interval = std::chrono::milliseconds(2))
        : thread([this, connection, byte, interval] {
              while (running && RawListener::write(connection, std::string(1, byte)))
              {
                  ++sent;
                  std::this_thread::sleep_for(interval);
              }
          })
    {
    }
    ~DeviceStream() { stop(); }
    /** Bytes written so far. */
    int written() const { return sent; }
    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

private:
    std::atomic<bool> running { true };
    std::atomic<int> sent { 0 };
    std::thread thread;
};

/** A large message for a device that stops reading in the middle of it: more than the
    socket buffers of both ends hold, so the client's write has to wait for the device. */
inline std::string messageLargerThanTheSocketBuffers(char fill)
{
    return "\x1b" + std::string(16 * 1024 * 1024, fill) + "\r";
}

/** The device's side of a write that stalls midway: it reads nothing until the client has
    logged the line of a failed write attempt (the wait for the device ran out with part of the
    message written), then reads on until the send has returned (sendReturned) and nothing more
    comes. Answers everything that came, or nothing when the line never came. */
inline std::string receiveAcrossAStalledWrite(int connection, LoggedLineWatch& log, const std::string& retryLine,
                                              const std::atomic<bool>& sendReturned)
{
    if (!log.waitFor(retryLine))
        return {};
    std::string stream;
    while (!sendReturned)
        stream += RawListener::read(connection, 1 << 20, std::chrono::milliseconds(100));
    // What the socket buffers still held when the send returned, and anything after it.
    for (std::string more = "-"; !more.empty(); stream += more)
        more = RawListener::read(connection, 1 << 20, std::chrono::milliseconds(200));
    return stream;
}

/** The number a retry line gives after "error =" (the last write's result): what follows
    the first line holding the text; -2 when there is none. */
inline long retryLineResult(const std::string& logged, const std::string& retryLine)
{
    const size_t line = logged.find(retryLine);
    if (line == std::string::npos)
        return -2;
    const size_t at = logged.find(" : error =", line);
    if (at == std::string::npos)
        return -2;
    return std::strtol(logged.c_str() + at + 10, nullptr, 10);
}

/** The device's side of a write that it breaks off midway: it reads the start of the message
    on the connection the client opened, resets that connection, and reads from the next one
    the client opens. Answers what came on that one, once size bytes have come or the wait ran
    out; nothing when there was no such connection. */
inline std::string receiveAfterAResetMidway(RawListener& device, size_t size)
{
    const int first = device.accept();
    if (first < 0 || RawListener::read(first, 64 * 1024).size() < 64 * 1024)
        return {};
    device.reset(first);
    const int second = device.accept();
    return second < 0 ? std::string() : RawListener::read(second, size);
}

/** Whether the peer of this process's socket fd has closed its side (the close has reached the
    socket); nothing is read. */
inline bool peerHasClosed(int fd)
{
    pollfd pfd { fd, POLLRDHUP, 0 };
    return ::poll(&pfd, 1, 0) == 1 && (pfd.revents & (POLLRDHUP | POLLHUP)) != 0;
}
} // namespace dravik::test
