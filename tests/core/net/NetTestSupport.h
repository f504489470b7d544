#pragma once
// Loopback peers and recording listeners for the server tests. The peers use plain POSIX
// sockets, independent of the code under test.
#include "CapturedLog.h"
#include "OwnProcess.h"
#include "TestSupport.h"
#include "network/XNetworkThreadCleanupManager.h"
#include "network/XNetworkTimerManager.h"
#include "network/XServerListener.h"
#include "network/XTCPProcessor.h"
#include "network/XTCPServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace dravik::test
{
using namespace std::chrono_literals;

inline std::string frame(const std::string& body)
{
    return "\x1b" + body + "\r";
}

/** A TCP client on loopback. */
class TcpPeer
{
public:
    explicit TcpPeer(int port)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~TcpPeer() { close(); }
    TcpPeer(const TcpPeer&) = delete;
    TcpPeer& operator=(const TcpPeer&) = delete;

    bool isConnected() const { return connected; }

    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    bool send(const std::string& bytes)
    {
        size_t done = 0;
        while (done < bytes.size())
        {
            const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

    /** Reads until count bytes came, the peer closed or the (scaled) time ran out. */
    std::string receive(size_t count, std::chrono::milliseconds limit = C_WaitLimit)
    {
        std::string out;
        const auto end = std::chrono::steady_clock::now() + scaled(limit);
        while (out.size() < count)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            pollfd pfd { fd, POLLIN, 0 };
            if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0)
                break;
            char buffer[65536];
            const ssize_t n = ::recv(fd, buffer, std::min(sizeof(buffer), count - out.size()), 0);
            if (n <= 0)
            {
                peerClosed = true;
                break;
            }
            out.append(buffer, static_cast<size_t>(n));
        }
        return out;
    }

    /** Everything that arrives within the (scaled) quiet time after the last byte. */
    std::string receiveFor(std::chrono::milliseconds quiet)
    {
        std::string out;
        for (;;)
        {
            pollfd pfd { fd, POLLIN, 0 };
            if (::poll(&pfd, 1, static_cast<int>(scaled(quiet).count())) <= 0)
                return out;
            char buffer[65536];
            const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
            if (n <= 0)
            {
                peerClosed = true;
                return out;
            }
            out.append(buffer, static_cast<size_t>(n));
        }
    }

    /** True when the server closed the connection within the time (data before is skipped). */
    bool closedByServer(std::chrono::milliseconds limit = C_WaitLimit)
    {
        return eventually(
            [&] {
                if (!peerClosed)
                    receive(1 << 20, 50ms);
                return peerClosed;
            },
            limit);
    }

    int handle() const { return fd; }

private:
    int fd = -1;
    bool connected = false;
    bool peerClosed = false;
};

/** A UDP socket on loopback with a port of its own. */
class UdpPeer
{
public:
    UdpPeer()
    {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t length = sizeof(address);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        boundPort = ntohs(address.sin_port);
    }
    ~UdpPeer() { ::close(fd); }
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    int port() const { return boundPort; }

    bool sendTo(int port, const std::string& bytes)
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof(address))
               == static_cast<ssize_t>(bytes.size());
    }

    /** The datagrams that arrive until none has come for the (scaled) quiet time. Never
        returns while a sender repeats more often than that: use receiveOne for periodic
        traffic. */
    std::vector<std::string> receiveFor(std::chrono::milliseconds quiet)
    {
        std::vector<std::string> out;
        while (auto datagram = receiveOne(quiet))
            out.push_back(std::move(*datagram));
        return out;
    }

    /** The next datagram if one arrives within the (scaled) wait. */
    std::optional<std::string> receiveOne(std::chrono::milliseconds wait)
    {
        pollfd pfd { fd, POLLIN, 0 };
        if (::poll(&pfd, 1, static_cast<int>(scaled(wait).count())) <= 0)
            return std::nullopt;
        char buffer[70000];
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n < 0)
            return std::nullopt;
        return std::string(buffer, static_cast<size_t>(n));
    }

private:
    int fd = -1;
    int boundPort = 0;
};

/** A server owner that records what it is told. Replies with reply(message) when set. A
    held gate keeps every message call waiting until it is opened. */
class RecordingServerListener : public XServerListener
{
public:
    std::function<std::string(const std::string&)> reply;
    /** Called in the created handler (on the accept thread). */
    std::function<void(XTCPProcessor*)> onCreated;

    void XtcpConnectionCreatedHandler(XTCPProcessor* processor, int localPort) override
    {
        if (onCreated)
            onCreated(processor);
        std::lock_guard<std::mutex> guard(mutex);
        created.push_back(processor);
        createdPorts.push_back(localPort);
        changed.notify_all();
    }

    void XtcpConnectionRemovedHandler(XTCPProcessor* processor, int localPort) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        removed.push_back(processor);
        removedPorts.push_back(localPort);
        changed.notify_all();
    }

    /** Whether the connection of the processor created at the index has ended: removed, or
        stopped and not removed yet. A removed processor is deleted on the clean-up thread soon
        after its removal is told, so it is read only while the lock shows it not removed. */
    bool connectionEnded(size_t index)
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (index >= created.size())
            return false;
        XTCPProcessor* processor = created[index];
        return std::find(removed.begin(), removed.end(), processor) != removed.end() || processor->XisStopped();
    }

    void XtcpMessageHandler(int connectionID, const juce::MemoryBlock& message, uint32_t length,
                            juce::MemoryBlock& replyBlock, uint32_t* replyLength, uint8_t*) override
    {
        const std::string text(static_cast<const char*>(message.getData()), length);
        {
            std::unique_lock<std::mutex> guard(mutex);
            ++calls;
            changed.notify_all();
            changed.wait(guard, [this] { return !held; });
            tcpMessages.push_back(text);
            connectionIDs.push_back(connectionID);
            changed.notify_all();
        }
        *replyLength = 0;
        if (reply)
        {
            const std::string answer = reply(text);
            if (replyBlock.getSize() < answer.size())
                replyBlock.setSize(answer.size());
            replyBlock.copyFrom(answer.data(), 0, answer.size());
            *replyLength = static_cast<uint32_t>(answer.size());
        }
    }

    void XudpMessageHandler(const juce::MemoryBlock& data, uint32_t length, uint8_t*) override
    {
        const std::string text(static_cast<const char*>(data.getData()), length);
        std::unique_lock<std::mutex> guard(mutex);
        ++calls;
        changed.notify_all();
        changed.wait(guard, [this] { return !held; });
        udpMessages.push_back(text);
        changed.notify_all();
    }

    void hold()
    {
        std::lock_guard<std::mutex> guard(mutex);
        held = true;
    }

    void release()
    {
        std::lock_guard<std::mutex> guard(mutex);
        held = false;
        changed.notify_all();
    }

    /** Waits until the predicate, evaluated under the lock, holds. */
    bool waitFor(const std::function<bool()>& predicate, std::chrono::milliseconds limit = C_WaitLimit)
    {
        std::unique_lock<std::mutex> guard(mutex);
        return eventually(changed, guard, predicate, limit);
    }

    std::vector<std::string> tcp()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return tcpMessages;
    }

    std::vector<std::string> udp()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return udpMessages;
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    int calls = 0;
    std::vector<std::string> tcpMessages;
    std::vector<int> connectionIDs;
    std::vector<std::string> udpMessages;
    std::vector<XTCPProcessor*> created;
    std::vector<int> createdPorts;
    std::vector<XTCPProcessor*> removed;
    std::vector<int> removedPorts;
};

/** Keeps the thread that enters it there until it is released (or a long time has passed,
    so that a failing case cannot hang): a listener that holds its caller's delivery. */
class DeliveryHold
{
public:
    void enterAndWait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait_for(lock, scaled(C_WaitLimit), [&] { return released; });
    }

    bool waitEntered()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return eventually(changed, lock, [&] { return entered; });
    }

    void release()
    {
        std::lock_guard<std::mutex> guard(mutex);
        released = true;
        changed.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
};

/** Counts the datagrams a UDP server's receive thread has handled (cut into messages and given
    to the pool, or dropped), so that a test knows what the pool made of every datagram sent. */
class DatagramCount
{
public:
    virtual ~DatagramCount() = default;

    bool waitHandled(int count, std::chrono::milliseconds limit = C_WaitLimit)
    {
        std::unique_lock<std::mutex> guard(mutex);
        return eventually(changed, guard, [&] { return handled >= count; }, limit);
    }

    int handledSoFar()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return handled;
    }

protected:
    void countOne()
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            ++handled;
        }
        changed.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    int handled = 0;
};

/** A UDP server of the kind Server whose every handled datagram is counted after the kind has
    handled it. */
template <typename Server>
class ObservedUdpServer : public Server, public DatagramCount
{
public:
    using Server::Server;
    // The receive loop calls the handler below: it ends before this part goes.
    ~ObservedUdpServer() override { this->xendReceiveLoop(); }

protected:
    void xhandleDatagram(const uint8_t* data, int length, const juce::String& sender, int senderPort) override
    {
        Server::xhandleDatagram(data, length, sender, senderPort);
        countOne();
    }
};

/** The threads of this process now. */
inline int threadCount()
{
    return juce::File("/proc/self/task").getNumberOfChildFiles(juce::File::findDirectories);
}

/** Whether a thread of this kernel name (its first 15 bytes) sits in accept now: a server's
    accept loop that waits for the next connection. */
inline bool threadWaitsInAccept(const std::string& kernelName)
{
    for (const juce::File& task : juce::File("/proc/self/task").findChildFiles(juce::File::findDirectories, false))
    {
        if (task.getChildFile("comm").loadFileAsString().trim().toStdString() != kernelName)
            continue;
        const int call = task.getChildFile("syscall").loadFileAsString().upToFirstOccurrenceOf(" ", false, false).getIntValue();
        if (call == SYS_accept || call == SYS_accept4)
            return true;
    }
    return false;
}

/** Runs work on a thread of its own and tells whether it returned within the (scaled) limit.
    When it did not, the thread is left running, detached: what it uses must be left alive. */
inline bool returnsWithin(std::function<void()> work, std::chrono::milliseconds limit)
{
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::thread running([work = std::move(work), ended] {
        work();
        *ended = true;
    });
    if (!eventually([&] { return ended->load(); }, limit))
    {
        running.detach();
        return false;
    }
    running.join();
    return true;
}

/** The TCP servers' processor factories as they are now, put back when the object goes. A
    registration lasts for the process: a case after one that replaced or took away a factory
    would find what a case run alone does not have. Kept for the protocol kinds and for the
    kinds around them that cases register for themselves. */
class KeptProcessorFactories
{
public:
    KeptProcessorFactories()
    {
        for (int kind = C_first; kind <= C_last; ++kind)
            saved.push_back(XTCPServer::XgetProcessorFactory(static_cast<XNetworkProtocol>(kind)));
    }
    ~KeptProcessorFactories()
    {
        for (int kind = C_first; kind <= C_last; ++kind)
            XTCPServer::XregisterProcessorFactory(static_cast<XNetworkProtocol>(kind), saved[static_cast<size_t>(kind - C_first)]);
    }
    KeptProcessorFactories(const KeptProcessorFactories&) = delete;
    KeptProcessorFactories& operator=(const KeptProcessorFactories&) = delete;

private:
    static constexpr int C_first = -64;
    static constexpr int C_last = 64;
    std::vector<XTCPServer::XProcessorFactory> saved;
};

/** Set to "1" in the process of its own of a case that needs the process's network tick to run
    by itself: the programs whose cases step the tick make it stepped for every case otherwise
    (SteppedProcessTick.cpp). */
constexpr const char* C_ownTickVariable = "DRAVIK_TEST_TICK_OF_ITS_OWN";

/** For a case that uses the process's own tick, running by itself: see inOwnProcessWith. */
inline bool inOwnProcessWithItsOwnTick()
{
    return inOwnProcessWith(C_ownTickVariable);
}

/** Every case steps the process's network tick itself and leaves it as it found it.

    The tick is made once per process and never again after XclearInstance, so the cases of a
    program share it: each case's objects leave it as they go, and the fixture checks, once they
    are gone, that none of them was left on it (the next case's tick would call it). A case that
    clears the tick needs a process of its own (OwnProcess.h). The clean-up manager, which is
    made again on use, is cleared after the case's objects, so that no thread they queued is
    left running into the next case. */
class SteppedTickTest : public LogCaptureTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(XNetworkTimerManager::XuseExternalTimeOut()) << "an earlier case made the process's tick run by itself";
        XNetworkTimerManager* timer = XNetworkTimerManager::XgetInstance();
        ASSERT_NE(timer, nullptr) << "an earlier case cleared the process's tick";
        listenersBefore = timer->XgetNumberOfListeners();
    }

    // The end of a case is the destructor's, after the case's own members have gone.
    void TearDown() override {}

    ~SteppedTickTest() override
    {
        if (XNetworkTimerManager* timer = XNetworkTimerManager::XgetInstance(); timer != nullptr && listenersBefore >= 0)
        {
            EXPECT_EQ(timer->XgetNumberOfListeners(), listenersBefore) << "the case left a listener on the process's tick";
        }
        XNetworkThreadCleanupManager::XclearInstance();
    }

    static void tick(int times = 1)
    {
        for (int i = 0; i < times; ++i)
            XNetworkTimerManager::XgetInstance()->XexternalTimeOut();
    }

private:
    int listenersBefore = -1;
    // Put back after the case's members are gone.
    KeptProcessorFactories factories;
};
} // namespace dravik::test
