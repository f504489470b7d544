// The raw controller transports over loopback: the pooled TCP client with its reader threads,
// blocked destinations, idle closing that a read in progress holds off (ticks stepped by the
// test), the attempts of a send on a dropped connection, the UDP server that cuts
// datagrams to 1024 bytes and refuses oversized sends, and the kind-4 processor of a TCP
// server that writes back its listener's reply.
#include "ClientPoolTestSupport.h"

#include "network/XTCPControllerClient.h"
#include "network/XTCPControllerProcessor.h"
#include "network/XTCPServer.h"
#include "network/XUDPControllerServer.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <memory>
#include <mutex>

using namespace dravik::test;
using namespace std::chrono_literals;

namespace
{
const juce::String C_host = "127.0.0.1";

/** Records every chunk a pool hands on, with where it came from. */
class ChunkRecorder : public XGenericProtocolListener
{
public:
    void XgenericMessageHandler(OrvaneControlTransportType transport, const juce::String& ipAddress, int port,
                                const uint8_t* data, uint32_t length) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        chunks.emplace_back(reinterpret_cast<const char*>(data), length);
        sources.push_back(ipAddress.toStdString() + ":" + std::to_string(port) + "/" + std::to_string(transport));
    }

    std::vector<std::string> received()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return chunks;
    }

    size_t bytes()
    {
        std::lock_guard<std::mutex> guard(mutex);
        size_t total = 0;
        for (const auto& c : chunks)
            total += c.size();
        return total;
    }

    std::mutex mutex;
    std::vector<std::string> chunks;
    std::vector<std::string> sources;
};

struct ControllerPool
{
    ControllerPool()
    {
        client.XaddGenericMessageListener(&recorder);
        client.XstartClient();
    }
    ~ControllerPool()
    {
        client.XstopClient();
        client.XremoveGenericMessageListener(&recorder);
    }

    bool send(int port, const std::string& bytes, bool closeOnIdle = true, const juce::String& host = C_host)
    {
        bool fresh = false;
        return sendTracked(port, bytes, fresh, closeOnIdle, host);
    }

    bool sendTracked(int port, const std::string& bytes, bool& fresh, bool closeOnIdle = true,
                     const juce::String& host = C_host)
    {
        return client.XsendMessage(host, port, closeOnIdle, bytes.data(), static_cast<uint32_t>(bytes.size()), fresh);
    }

    ChunkRecorder recorder;
    XTCPControllerClient client;
};

bool containsLine(const std::vector<LoggedLine>& lines, const LoggedLine& wanted)
{
    return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

class ControllerClient : public SteppedTickTest
{
};

/** Keeps the reader that delivers to it inside the delivery until it is released. */
class HoldingListener : public XGenericProtocolListener
{
public:
    void XgenericMessageHandler(OrvaneControlTransportType, const juce::String&, int, const uint8_t*, uint32_t) override
    {
        hold.enterAndWait();
    }

    bool waitEntered() { return hold.waitEntered(); }
    void release() { hold.release(); }

private:
    DeliveryHold hold;
};
} // namespace

TEST_F(ControllerClient, OneConnectionPerHostAndPortCarriesBytesBothWays)
{
    RawListener first, second;
    ControllerPool pool;
    bool fresh = false;
    ASSERT_TRUE(pool.sendTracked(first.port(), "ab", fresh));
    EXPECT_TRUE(fresh);
    const int connection = first.accept();
    ASSERT_GE(connection, 0);
    ASSERT_TRUE(pool.sendTracked(first.port(), "cd", fresh));
    EXPECT_FALSE(fresh) << "the second send reuses the pooled connection";
    EXPECT_EQ(RawListener::read(connection, 4), "abcd");
    EXPECT_LT(first.accept(100ms), 0) << "no second connection to the same destination";

    ASSERT_TRUE(pool.sendTracked(second.port(), "x", fresh));
    EXPECT_TRUE(fresh);
    EXPECT_GE(second.accept(), 0);
    EXPECT_EQ(pool.client.XgetNumberOfConnections(), 2);
    EXPECT_TRUE(pool.client.XisTCPConnected(C_host, first.port(), true));
    EXPECT_FALSE(pool.client.XisTCPConnected(C_host, first.port() + 1000, true));

    // What the peer writes reaches the pool's listeners, with its origin.
    ASSERT_TRUE(RawListener::write(connection, "reply"));
    ASSERT_TRUE(eventually([&] { return pool.recorder.bytes() == 5; }));
    EXPECT_EQ(pool.recorder.received(), std::vector<std::string> {"reply"});
    EXPECT_EQ(pool.recorder.sources.at(0), "127.0.0.1:" + std::to_string(first.port()) + "/0");
}

TEST_F(ControllerClient, ThreeThousandBytesArriveAsThreeChunksOfAtMost1024)
{
    RawListener peer;
    ControllerPool pool;
    ASSERT_TRUE(pool.send(peer.port(), "?"));
    const int connection = peer.accept();
    ASSERT_GE(connection, 0);

    std::string block(3000, '\0');
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>('a' + i % 26);
    ASSERT_TRUE(RawListener::write(connection, block));
    ASSERT_TRUE(eventually([&] { return pool.recorder.bytes() == 3000; }));
    const auto chunks = pool.recorder.received();
    std::string joined;
    for (const auto& c : chunks)
    {
        EXPECT_LE(c.size(), 1024u);
        joined += c;
    }
    EXPECT_EQ(joined, block);
    EXPECT_EQ(chunks.size(), 3u);
}

TEST_F(ControllerClient, ARefusedDestinationIsBlockedForThirtyTicks)
{
    int port = 0;
    {
        RawListener probe;
        port = probe.port();
    }
    ControllerPool pool;
    bool fresh = false;
    auto lines = capturedLog([&] { EXPECT_FALSE(pool.sendTracked(port, "x", fresh)); });
    EXPECT_TRUE(fresh) << "a connection was tried";
    EXPECT_TRUE(containsLine(lines, errorLine("XTCPControllerClient->XsendMessage: Failed to get connection! Aborted!")));
    EXPECT_TRUE(pool.client.XisBlocked(C_host, port));

    RawListener peer(8, false, port);
    ASSERT_TRUE(peer.isListening());
    tick(29);
    EXPECT_FALSE(pool.sendTracked(port, "x", fresh));
    EXPECT_FALSE(fresh) << "blocked: no connection tried";
    EXPECT_LT(peer.accept(100ms), 0);

    tick();
    EXPECT_FALSE(pool.client.XisBlocked(C_host, port));
    EXPECT_TRUE(pool.sendTracked(port, "y", fresh));
    EXPECT_TRUE(fresh);
    const int connection = peer.accept();
    ASSERT_GE(connection, 0);
    EXPECT_EQ(RawListener::read(connection, 1), "y");
}

TEST_F(ControllerClient, IdleConnectionClosesOnTheThirdTickUnlessKeptOpen)
{
    RawListener idle, kept;
    ControllerPool pool;
    ASSERT_TRUE(pool.send(idle.port(), "a", true));
    ASSERT_TRUE(pool.send(kept.port(), "b", false));
    const int idleConnection = idle.accept();
    ASSERT_GE(idleConnection, 0);

    tick(2);
    EXPECT_EQ(pool.client.XgetNumberOfConnections(), 2);
    // The third tick closes it, unless a read of its reader holds it then: such a tick passes
    // it by, and the next one that finds it free does.
    EXPECT_TRUE(eventually([&] {
        tick();
        return pool.client.XgetNumberOfConnections() == 1;
    }));
    EXPECT_EQ(RawListener::read(idleConnection, 1), "a");
    tick(20);
    EXPECT_EQ(pool.client.XgetNumberOfConnections(), 1);

    pool.client.XreleaseConnection(C_host, idle.port()); // none pooled: nothing happens
    EXPECT_EQ(pool.client.XgetNumberOfConnections(), 1);
    pool.client.XreleaseConnection(C_host, kept.port());
    EXPECT_TRUE(eventually([&] {
        tick();
        return pool.client.XgetNumberOfConnections() == 0;
    }));
}

TEST_F(ControllerClient, AReadInProgressHoldsItsConnectionAgainstTheIdleTick)
{
    HoldingListener holding;
    RawListener peer;
    ControllerPool pool;
    pool.client.XaddGenericMessageListener(&holding);
    ASSERT_TRUE(pool.send(peer.port(), "a"));
    const int connection = peer.accept();
    ASSERT_GE(connection, 0);

    // The reader delivers what it read and is held there: the ticks, far past the idle
    // time-out, neither close the connection nor charge it.
    ASSERT_TRUE(RawListener::write(connection, "read"));
    ASSERT_TRUE(holding.waitEntered());
    tick(5);
    EXPECT_EQ(pool.client.XgetNumberOfConnections(), 1);
    EXPECT_TRUE(pool.client.XisTCPConnected(C_host, peer.port(), true));

    holding.release();
    tick(2);
    EXPECT_EQ(pool.client.XgetNumberOfConnections(), 1) << "the ticks during the read counted no idle time";
    EXPECT_TRUE(eventually([&] {
        tick();
        return pool.client.XgetNumberOfConnections() == 0;
    }));
    pool.client.XremoveGenericMessageListener(&holding);
}

// A send on a connection the peer dropped: the first attempt fails and is logged, then the
// connection is opened again. When that works the second attempt carries the bytes; when it is
// refused it closes the connection, and the two attempts left fail at once, each with its line.
TEST_F(ControllerClient, ADroppedConnectionFailsOneAttemptAndAFailedReconnectionTheRest)
{
    auto peer = std::make_unique<RawListener>();
    const int port = peer->port();
    const std::string to = "127.0.0.1:" + std::to_string(port);
    const auto attempt = [&](int left) {
        return errorLine("XTCPControllerClientConnection->XsendMessage: Error writing TCP message to " + to
                         + " : error =-1. Retry " + std::to_string(left) + "...");
    };
    /** The peer drops the connection it accepted; the client has seen it once this returns. */
    const auto dropped = [&](int connection) {
        const int clientEnd = clientEndOf(connection);
        EXPECT_GE(clientEnd, 0);
        ::shutdown(connection, SHUT_RDWR);
        EXPECT_TRUE(eventually([&] { return peerHasClosed(clientEnd); }));
    };
    ControllerPool pool;

    ASSERT_TRUE(pool.send(port, "a"));
    int connection = peer->accept();
    ASSERT_GE(connection, 0);
    dropped(connection);
    auto lines = capturedLog([&] { EXPECT_TRUE(pool.send(port, "b")); });
    EXPECT_EQ(lines, std::vector<LoggedLine> { attempt(2) });
    connection = peer->accept();
    ASSERT_GE(connection, 0);
    EXPECT_EQ(RawListener::read(connection, 1), "b");

    dropped(connection);
    peer.reset(); // and listens no more
    lines = capturedLog([&] { EXPECT_FALSE(pool.send(port, "c")); });
    EXPECT_EQ(lines, (std::vector<LoggedLine> {
                         attempt(2),
                         errorLine("XTCPControllerClientConnection->XsendMessage: Cannot form connection to remote host "
                                   + to + ". Abort message sent"),
                         attempt(1),
                         attempt(0),
                         errorLine("XTCPControllerClientConnection->XsendMessage: All retry failed writing TCP message to "
                                   + to + ". Inactivating the connection."),
                     }));
}

// A device that stops reading in the middle of a large message for longer than the write
// waits: the attempt after the one that gave up goes on where it stopped, so the device gets
// the message once, whole.
TEST_F(ControllerClient, AMessageWhoseWriteStallsMidwayReachesTheDeviceOnceWhole)
{
    RawListener device;
    ControllerPool pool;
    const std::string message = messageLargerThanTheSocketBuffers('c');

    LoggedLineWatch log;
    std::atomic<bool> returned { false };
    std::atomic<bool> sent { false };
    std::thread sender([&] {
        sent = pool.send(device.port(), message, false);
        returned = true;
    });
    const int connection = device.accept();
    const std::string stream = connection < 0 ? std::string() : receiveAcrossAStalledWrite(
        connection, log, "XTCPControllerClientConnection->XsendMessage: Error writing TCP message to ", returned);
    sender.join();

    EXPECT_TRUE(sent);
    EXPECT_EQ(stream.size(), message.size());
    EXPECT_TRUE(stream == message);
}

// A device that breaks the connection off in the middle of a large message: the attempt on the
// new connection carries the message from its first byte.
TEST_F(ControllerClient, AMessageWhoseConnectionIsResetMidwayGoesOutWholeOnANewOne)
{
    RawListener device;
    ControllerPool pool;
    const std::string message = messageLargerThanTheSocketBuffers('c');
    std::atomic<bool> sent { false };
    std::thread sender([&] { sent = pool.send(device.port(), message, false); });
    const std::string stream = receiveAfterAResetMidway(device, message.size());
    sender.join();
    EXPECT_TRUE(sent);
    EXPECT_EQ(stream.size(), message.size());
    EXPECT_TRUE(stream == message);
}

TEST_F(ControllerClient, DestinationsWhoseKeysHashAlikeGetConnectionsOfTheirOwn)
{
    // These two "host:port" texts have the same 32-bit string hash whatever port follows.
    const juce::String hostA = "127.14.100.100", hostB = "127.15.8.92";
    ASSERT_EQ(XTCPControllerClient::XmakeConnectionKey(hostA, 1).hashCode(),
              XTCPControllerClient::XmakeConnectionKey(hostB, 1).hashCode());
    RawListener peer(8, true);
    ControllerPool pool;
    ASSERT_TRUE(pool.send(peer.port(), "A", true, hostA));
    ASSERT_TRUE(pool.send(peer.port(), "B", true, hostB));
    const int a = peer.accept(), b = peer.accept();
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(pool.client.XgetNumberOfConnections(), 2);
    EXPECT_EQ(RawListener::read(a, 1) + RawListener::read(b, 1), "AB");
}

TEST_F(ControllerClient, SendsAfterStopFail)
{
    RawListener peer;
    ControllerPool pool;
    ASSERT_TRUE(pool.send(peer.port(), "a"));
    ASSERT_GE(peer.accept(), 0);
    pool.client.XstopClient();
    EXPECT_EQ(pool.client.XgetNumberOfConnections(), 0);
    const auto lines = capturedLog([&] { EXPECT_FALSE(pool.send(peer.port(), "b")); });
    EXPECT_TRUE(containsLine(lines, errorLine("XTCPControllerClient->XsendMessage: Failed to get connection! Aborted!")));
    EXPECT_LT(peer.accept(100ms), 0) << "only the first send connected";
}

// A device writes just as the owner stops the client, and the owner's listener answers through
// the client from the reader thread: the stop waits for that reader without holding the
// client's lock, so the answer is refused at once (the client is stopping) and the reader
// ends, instead of the two waiting for each other until the stop's 120 s run out.
TEST_F(ControllerClient, AStopDoesNotWaitForAReaderWhoseListenerSendsThroughTheClient)
{
    RawListener peer;
    auto* pool = new ControllerPool; // left alive if the stop never returns
    SendingWhileStoppedListener answering([&] {
        bool fresh = false;
        return pool->client.XsendMessage(C_host, peer.port(), true, "answer", 6, fresh);
    });
    pool->client.XaddGenericMessageListener(&answering);
    ASSERT_TRUE(pool->send(peer.port(), "a"));
    const int connection = peer.accept();
    ASSERT_GE(connection, 0);
    ASSERT_TRUE(RawListener::write(connection, "device"));
    ASSERT_TRUE(answering.waitEntered());

    if (!returnsWithin([pool] { pool->client.XstopClient(); }, 20s))
        FAIL() << "the stop and the reader's listener wait for each other";
    EXPECT_EQ(answering.sendResult(), 0) << "a stopping client sends nothing";
    EXPECT_EQ(pool->client.XgetNumberOfConnections(), 0);
    EXPECT_EQ(RawListener::read(connection, 2, 100ms), "a") << "only the first send went out";
    pool->client.XremoveGenericMessageListener(&answering);
    delete pool;
}

// ---- UDP ------------------------------------------------------------------------------------

namespace
{
struct RunningControllerUdp
{
    RunningControllerUdp()
    {
        bool ok = false;
        server = std::make_unique<XUDPControllerServer>(0, ok);
        bound = ok;
        server->XaddServerListener(&owner);
        server->startThread();
    }
    ~RunningControllerUdp()
    {
        server->XstopServer();
        server->signalThreadShouldExit();
        server->waitForThreadToExit(5000);
        server->XremoveServerListener(&owner);
    }

    RecordingServerListener owner;
    std::unique_ptr<XUDPControllerServer> server;
    bool bound = false;
};

class ControllerUdp : public SteppedTickTest
{
};
} // namespace

TEST_F(ControllerUdp, DatagramsAreCutTo1024BytesAndHandedOnAsTheyAre)
{
    RunningControllerUdp udp;
    ASSERT_TRUE(udp.bound);
    UdpPeer peer;
    const std::string big(1500, 'z');
    ASSERT_TRUE(peer.sendTo(udp.server->XgetLocalServerPort(), "\x1b raw\r\n"));
    ASSERT_TRUE(peer.sendTo(udp.server->XgetLocalServerPort(), big));
    ASSERT_TRUE(udp.owner.waitFor([&] { return udp.owner.udpMessages.size() == 2; }));
    EXPECT_THAT(udp.owner.udp(), testing::UnorderedElementsAre("\x1b raw\r\n", std::string(1024, 'z')));
}

TEST_F(ControllerUdp, SendsAtMost2048BytesFromTheServersPort)
{
    RunningControllerUdp udp;
    ASSERT_TRUE(udp.bound);
    UdpPeer peer;
    const std::string tooBig(2049, 'q');
    const auto lines = capturedLog([&] {
        EXPECT_FALSE(udp.server->XsendMessage(C_host, peer.port(), 1234, tooBig.data(), 2049));
    });
    EXPECT_THAT(lines, testing::ElementsAre(errorLine(
                           "XUDPControllerServer->XsendMessage: Message size \"2049\" exceed system maximum of \"2048\"")));
    ASSERT_TRUE(udp.server->XsendMessage(C_host, peer.port(), 1234, tooBig.data(), 2048));
    const auto got = peer.receiveFor(500ms);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], std::string(2048, 'q'));
}

TEST_F(ControllerUdp, AFailedSendIsLoggedAsTheControllerServersAndTheServerSendsOn)
{
    RunningControllerUdp udp;
    ASSERT_TRUE(udp.bound);
    // Port 0 is no destination: the system refuses the datagram without sending anything.
    const auto lines = capturedLog([&] { EXPECT_FALSE(udp.server->XsendMessage(C_host, 0, 1234, "x", 1)); });
    EXPECT_THAT(lines, testing::ElementsAre(
                           errorLine("XUDPControllerServer->XsendMessage: Error writing UDP message to 127.0.0.1:0 : error=-1"),
                           errorLine("XUDPControllerServer->XsendMessage: Error sending to UDP port 127.0.0.1:0!! Inactivating the "
                                     "connection.")));

    UdpPeer peer;
    ASSERT_TRUE(udp.server->XsendMessage(C_host, peer.port(), 1234, "after", 5));
    EXPECT_EQ(peer.receiveOne(C_WaitLimit), std::optional<std::string>("after"));
}

// ---- TCP server of kind 4 -------------------------------------------------------------------

namespace
{
class ControllerTcpServer : public SteppedTickTest
{
};
} // namespace

TEST_F(ControllerTcpServer, ProcessorWritesTheListenersReplyAndNothingWithoutOne)
{
    bool ok = false;
    auto server = XTCPControllerProcessor::XcreateTCPServer(0, ok);
    ASSERT_TRUE(ok);
    RecordingServerListener owner;
    owner.reply = [](const std::string& message) { return message == "quiet" ? std::string() : "<" + message + ">"; };
    server->XaddServerListener(&owner);
    server->startThread();

    TcpPeer peer(server->XgetPort());
    ASSERT_TRUE(peer.isConnected());
    ASSERT_TRUE(owner.waitFor([&] { return owner.created.size() == 1; }));
    EXPECT_NE(dynamic_cast<XTCPControllerProcessor*>(owner.created[0]), nullptr);

    ASSERT_TRUE(peer.send("ping"));
    EXPECT_EQ(peer.receive(6), "<ping>");
    std::vector<LoggedLine> lines = capturedLog([&] {
        ASSERT_TRUE(peer.send("quiet"));
        ASSERT_TRUE(owner.waitFor([&] { return owner.tcpMessages.size() == 2; }));
        // Nothing was written back for it: the next bytes to come are the next message's reply.
        ASSERT_TRUE(peer.send("pong"));
        EXPECT_EQ(peer.receive(6), "<pong>");
    });
    // The server's own wait for its next connection follows the first one at a time of its
    // choosing, also inside this window: it is not the processor's.
    const LoggedLine serverWaits =
        errorLine("XTCPServer->run: waiting for new connection from port " + std::to_string(server->XgetPort()));
    lines.erase(std::remove(lines.begin(), lines.end(), serverWaits), lines.end());
    EXPECT_TRUE(lines.empty()) << testing::PrintToString(lines);
    EXPECT_EQ(owner.tcp(), (std::vector<std::string> {"ping", "quiet", "pong"}));

    server->XstopServer();
    server->signalThreadShouldExit();
    server->waitForThreadToExit(5000);
    server->XremoveServerListener(&owner);
}
