// The script TCP client: outside its running time (before its start and after its stop) it finds
// and opens no connection, and says so in its own words; an idle time-out of 0 or less keeps its
// connection; a send without a connection logs the client's own line only. The scripts' UDP
// server keeps its processor pool within the bound of every UDP server.
#include "../../core/CapturedLog.h"

#include "foundation/XLogger.h"
#include "lua/XLuaScriptSockets.h"
#include "network/XNetworkThreadCleanupManager.h"
#include "network/XNetworkTimerManager.h"

#include <gmock/gmock.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

using namespace dravik::test;
using testing::ElementsAre;

namespace
{
const LoggedLine C_notRunning { "WARNING", "XTCPLuaClient->xgetConnection: TCP client service NOT running or exiting!" };
const LoggedLine C_sendFailed { "ERROR  ", "XTCPLuaClient->XsendMessage: Failed to get connection! Aborted!" };

class LuaScriptClientTest : public LogCaptureTest
{
protected:
    LuaScriptClientTest() { XLogger::C_CurrentLogLevel = XLOG_WARNING; }
    ~LuaScriptClientTest() override
    {
        XLogger::C_CurrentLogLevel = XLOG_ERROR;
    }

    /** A send and a connection check, with what they logged. */
    std::vector<LoggedLine> sendAndCheck(XTCPLuaClient& client, bool& sent, bool& connected)
    {
        return capturedLog([&] {
            bool created = true;
            sent = client.XsendMessage("x", 1, created);
            EXPECT_FALSE(created);
            connected = client.XisTCPConnected();
        });
    }
};

TEST_F(LuaScriptClientTest, AClientThatDoesNotRunGivesNoConnectionAndWarns)
{
    // Port 9 of loopback: were a connection tried, it would be refused and logged.
    XTCPLuaClient client("127.0.0.1", 9);
    bool sent = true, connected = true;
    EXPECT_THAT(sendAndCheck(client, sent, connected), ElementsAre(C_notRunning, C_sendFailed, C_notRunning));
    EXPECT_FALSE(sent);
    EXPECT_FALSE(connected);

    client.XstartClient();
    client.XstopClient();
    sent = connected = true;
    EXPECT_THAT(sendAndCheck(client, sent, connected), ElementsAre(C_notRunning, C_sendFailed, C_notRunning));
    EXPECT_FALSE(sent);
    EXPECT_FALSE(connected);
}

/** A loopback listener on a port of its own that accepts the connections made to it, in turn. */
class LoopbackPeer
{
public:
    LoopbackPeer()
    {
        EXPECT_TRUE(listener.createListener(0, "127.0.0.1"));
        acceptor = std::thread([this] {
            for (;;)
            {
                std::unique_ptr<juce::StreamingSocket> socket(listener.waitForNextConnection());
                if (socket == nullptr)
                    return;
                std::lock_guard<std::mutex> guard(mutex);
                accepted.push_back(std::move(socket));
            }
        });
    }
    ~LoopbackPeer()
    {
        listener.close();
        acceptor.join();
    }
    int port() const { return listener.getBoundPort(); }

private:
    juce::StreamingSocket listener;
    std::thread acceptor;
    std::mutex mutex;
    std::vector<std::unique_ptr<juce::StreamingSocket>> accepted;
};

class LuaScriptClientOnTheTick : public LuaScriptClientTest
{
protected:
    void SetUp() override { ASSERT_TRUE(XNetworkTimerManager::XuseExternalTimeOut()); }
    void TearDown() override { XNetworkThreadCleanupManager::XclearInstance(); }
    static void tick() { XNetworkTimerManager::XgetInstance()->XexternalTimeOut(); }
};

// An idle time-out of 0 or less keeps the connection for as long as the script wants it, -1 as
// well; a time-out above 0 closes it after that long without a send.
TEST_F(LuaScriptClientOnTheTick, AnIdleTimeOutOfZeroOrLessNeverClosesTheConnection)
{
    for (int idle : { 0, -1, -2, 2000 })
    {
        SCOPED_TRACE("idle time-out " + std::to_string(idle));
        LoopbackPeer peer;
        XTCPLuaClient client("127.0.0.1", peer.port());
        client.XoverrideConnectionIdleTimeoutValue(idle);
        client.XstartClient();
        bool created = false;
        ASSERT_TRUE(client.XsendMessage("x", 1, created));
        EXPECT_TRUE(created);
        ASSERT_TRUE(client.XisTCPConnected());
        if (idle > 0)
            EXPECT_TRUE(eventually([&] {
                tick();
                return !client.XisTCPConnected();
            })) << "an idle connection was kept";
        else
        {
            for (int i = 0; i < 6; ++i)
                tick();
            EXPECT_TRUE(client.XisTCPConnected()) << "the connection was dropped on the tick";
            EXPECT_EQ(client.XgetNumberOfConnections(), 1);
        }
        client.XreleaseAllConnections();
        client.XstopClient();
    }
}

// A send that finds no connection says so in the client's own words, once: after a refused
// connect (beside the connection's own line), while the destination is blocked, and while a
// connection the script released waits for the tick that removes it.
TEST_F(LuaScriptClientOnTheTick, ASendWithoutAConnectionLogsTheClientsOwnLineOnly)
{
    int refusing = 0;
    {
        juce::StreamingSocket probe;
        ASSERT_TRUE(probe.createListener(0, "127.0.0.1"));
        refusing = probe.getBoundPort(); // nobody listens there once it is closed
    }
    XTCPLuaClient refused("127.0.0.1", refusing);
    refused.XstartClient();
    bool created = false;
    bool sent = true;
    auto lines = capturedLog([&] { sent = refused.XsendMessage("x", 1, created); });
    EXPECT_FALSE(sent);
    EXPECT_TRUE(created);
    EXPECT_THAT(lines, ElementsAre(LoggedLine { "ERROR  ", "XTCPControllerClientConnection::XTCPControllerClientConnection: "
                                                           "Cannot form connection to remote host 127.0.0.1:"
                                                               + std::to_string(refusing) },
                                   C_sendFailed));
    lines = capturedLog([&] { sent = refused.XsendMessage("x", 1, created); });
    EXPECT_FALSE(sent);
    EXPECT_FALSE(created) << "a blocked destination is not tried";
    EXPECT_THAT(lines, ElementsAre(C_sendFailed));
    refused.XstopClient();

    LoopbackPeer peer;
    XTCPLuaClient client("127.0.0.1", peer.port());
    client.XstartClient();
    ASSERT_TRUE(client.XsendMessage("x", 1, created));
    client.XreleaseAllConnections();
    lines = capturedLog([&] { sent = client.XsendMessage("x", 1, created); });
    EXPECT_FALSE(sent);
    EXPECT_THAT(lines, ElementsAre(C_sendFailed));
    // The tick removes the released connection; the next send makes a new one.
    EXPECT_TRUE(eventually([&] {
        tick();
        return client.XgetNumberOfConnections() == 0;
    }));
    lines = capturedLog([&] { sent = client.XsendMessage("x", 1, created); });
    EXPECT_TRUE(sent);
    EXPECT_TRUE(created);
    EXPECT_TRUE(lines.empty());
    client.XreleaseAllConnections();
    client.XstopClient();
}

// ---- The scripts' UDP server --------------------------------------------------------------------

/** Holds every datagram delivered to it until released. */
class HoldingLuaListener : public XLuaNetworkListener
{
public:
    void XtcpLuaConnectionCreatedHandler(int, int, XTCPProcessor*, int) override {}
    void XtcpLuaConnectionRemovedHandler(int, int, XTCPProcessor*, int) override {}
    void XtcpLuaMessageHandler(int, int, const juce::MemoryBlock&, unsigned int) override {}
    void XtcpLuaClientMessageHandler(int, const void*, int) override {}
    void XudpLuaMessageHandler(int, const juce::MemoryBlock& data, unsigned int length) override
    {
        std::unique_lock<std::mutex> guard(mutex);
        ++entered;
        changed.notify_all();
        changed.wait(guard, [this] { return released; });
        delivered.emplace_back(static_cast<const char*>(data.getData()), length);
        changed.notify_all();
    }

    void release()
    {
        std::lock_guard<std::mutex> guard(mutex);
        released = true;
        changed.notify_all();
    }

    bool waitFor(const std::function<bool()>& condition)
    {
        std::unique_lock<std::mutex> guard(mutex);
        return eventually(changed, guard, condition);
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    int entered = 0;
    std::vector<std::string> delivered;
};

/** The scripts' UDP server, telling when its receive thread has handled a datagram. */
class CountingLuaServer : public XUDPLuaServer
{
public:
    using XUDPLuaServer::XUDPLuaServer;
    ~CountingLuaServer() override { xendReceiveLoop(); }

    bool waitHandled(int count)
    {
        std::unique_lock<std::mutex> guard(mutex);
        return eventually(changed, guard, [&] { return handled >= count; });
    }

protected:
    void xhandleDatagram(const uint8_t* data, int length, const juce::String& sender, int senderPort) override
    {
        XUDPLuaServer::xhandleDatagram(data, length, sender, senderPort);
        std::lock_guard<std::mutex> guard(mutex);
        ++handled;
        changed.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    int handled = 0;
};

class LuaScriptUdpServerTest : public LogCaptureTest
{
protected:
    void SetUp() override { ASSERT_TRUE(XNetworkTimerManager::XuseExternalTimeOut()); }
    void TearDown() override
    {
        XNetworkThreadCleanupManager::XclearInstance();
    }
};

TEST_F(LuaScriptUdpServerTest, ThePoolStopsAtItsBoundAndDropsTheRestWithALogLine)
{
    constexpr int C_bound = XUDPServer::C_defaultMaxProcessorPoolSize;
    constexpr int C_messages = C_bound + 2;
    HoldingLuaListener listener;
    bool ok = false;
    CountingLuaServer server(0, ok);
    ASSERT_TRUE(ok);
    server.XaddLuaServerListener(&listener);
    server.startThread();
    struct Ending
    {
        HoldingLuaListener& listener;
        CountingLuaServer& server;
        ~Ending()
        {
            listener.release();
            server.XstopServer();
            server.signalThreadShouldExit();
            server.waitForThreadToExit(5000);
            server.XremoveLuaServerListener(&listener);
        }
    } ending { listener, server };

    const int peer = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(server.XgetLocalServerPort()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto lines = capturedLog([&] {
        for (int i = 0; i < C_messages; ++i)
        {
            const std::string datagram = "raw " + std::to_string(i);
            ASSERT_EQ(::sendto(peer, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&address),
                               sizeof(address)),
                      static_cast<ssize_t>(datagram.size()));
            // A few at a time, so that the socket's receive buffer never drops one.
            if (i % 8 == 7)
                ASSERT_TRUE(server.waitHandled(i + 1));
        }
        ASSERT_TRUE(server.waitHandled(C_messages));
    });
    ::close(peer);

    EXPECT_EQ(server.XgetProcessorPoolSize(), C_bound);
    EXPECT_EQ(lines, std::vector<LoggedLine>(2, LoggedLine { "ERROR  ", "XUDPServer::xassignProcessor: Processor pool full. "
                                                                         "Current pool size:64. Message dropped!" }));
    ASSERT_TRUE(listener.waitFor([&] { return listener.entered == C_bound; }));
    listener.release();
    ASSERT_TRUE(listener.waitFor([&] { return listener.delivered.size() == size_t(C_bound); }));
    std::vector<std::string> first;
    for (int i = 0; i < C_bound; ++i)
        first.push_back("raw " + std::to_string(i));
    EXPECT_THAT(listener.delivered, testing::UnorderedElementsAreArray(first));
}
} // namespace
