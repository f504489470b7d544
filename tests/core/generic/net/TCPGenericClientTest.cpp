// The TCP client of described protocols against a device played on plain sockets at
// 127.0.0.1: frames cut from the stream (a frame left incomplete dropped at the reader's
// time-out, a reply in parts within its own), requests with a framed reply, start-up and
// periodic sends (each start-up message with its own attempts), a connection the device
// dropped opened again for the frame alone, the refused host blocked for 30 ticks, idle close, and one description per endpoint; over a live connection, the framing kinds without a
// reader (fixed length, length in the message) deliver nothing. The network tick is stepped,
// never waited for.
#include "net/ClientPoolTestSupport.h"
#include "net/ResettingPeer.h"

#include "generic/GenericTestSupport.h"
#include "generic/XGenericProtocolDescription.h"
#include "generic/XTCPGenericClient.h"
#include "foundation/XLogger.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/ioctl.h>

using namespace dravik::test;

namespace
{
const juce::String C_host = "127.0.0.1";

std::unique_ptr<XGenericProtocolDescription> described(const std::string& attributes)
{
    auto xml = dravik::test::generic::element("<DEFINITION " + attributes + "/>");
    auto description = std::make_unique<XGenericProtocolDescription>();
    description->XloadXML(xml.get());
    return description;
}

class RecordingGenericListener : public XGenericProtocolListener
{
public:
    void XgenericMessageHandler(OrvaneControlTransportType transport, const juce::String& ipAddress, int port,
                                const uint8_t* data, uint32_t length) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        messages.emplace_back(reinterpret_cast<const char*>(data), length);
        transports.push_back(transport);
        addresses.push_back(ipAddress.toStdString() + ":" + std::to_string(port));
        changed.notify_all();
    }

    bool waitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return eventually(changed, lock, [&] { return messages.size() >= count; });
    }

    std::vector<std::string> received()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return messages;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> messages;
    std::vector<OrvaneControlTransportType> transports;
    std::vector<std::string> addresses;
};

/** Bytes that arrived at the socket and are not read yet. */
int unread(int fd)
{
    int count = -1;
    return ::ioctl(fd, FIONREAD, &count) == 0 ? count : -1;
}

class TCPGenericClientTest : public SteppedTickTest
{
protected:
    void SetUp() override
    {
        SteppedTickTest::SetUp();
        client = std::make_unique<XTCPGenericClient>();
        client->XaddGenericMessageListener(&listener);
        client->XstartClient();
    }

    void TearDown() override
    {
        client->XstopClient();
        client.reset();
        SteppedTickTest::TearDown();
    }

    bool send(const XGenericProtocolDescription* description, int port, const std::string& bytes, bool closeOnIdle = true)
    {
        return client->XsendMessage(C_host, port, description, closeOnIdle, bytes.data(),
                                    static_cast<unsigned int>(bytes.size()));
    }

    /** The device's end of a connection the client opened to it with a first frame "go";
        -1 (with a failed expectation) when none came. */
    int connectedDevice(const XGenericProtocolDescription* description, RawListener& device)
    {
        EXPECT_TRUE(send(description, device.port(), "go"));
        const int connection = device.accept();
        EXPECT_GE(connection, 0);
        EXPECT_EQ(RawListener::read(connection, 2), "go");
        return connection;
    }

    RecordingGenericListener listener;
    std::unique_ptr<XTCPGenericClient> client;
};

// A device that stops reading in the middle of a large frame for longer than the write waits:
// the attempt after the one that gave up goes on where it stopped, so the device gets the frame
// once, whole.
TEST_F(TCPGenericClientTest, AFrameWhoseWriteStallsMidwayReachesTheDeviceOnceWhole)
{
    auto description = described("FRAME_TYPE=\"2\" STOP_BYTES=\"0d\"");
    RawListener device;
    const std::string message = messageLargerThanTheSocketBuffers('g');

    LoggedLineWatch log;
    std::atomic<bool> returned { false };
    std::atomic<bool> sent { false };
    std::thread sender([&] {
        sent = send(description.get(), device.port(), message, false);
        returned = true;
    });
    const int connection = device.accept();
    const std::string stream = connection < 0 ? std::string() : receiveAcrossAStalledWrite(
        connection, log, "XTCPGenericClientConnection->XsendMessage: Error writing TCP message to ", returned);
    sender.join();
    // The attempt that gave up had written part of the frame: its line gives what the last
    // write took.
    EXPECT_GT(retryLineResult(log.text(), "XTCPGenericClientConnection->XsendMessage: Error writing TCP message to "), 0) << log.text().substr(0, 2000);

    EXPECT_TRUE(sent);
    EXPECT_EQ(stream.size(), message.size());
    EXPECT_TRUE(stream == message);
}

// A device that breaks the connection off in the middle of a large frame: the attempt on the
// new connection carries the frame from its first byte.
TEST_F(TCPGenericClientTest, AFrameWhoseConnectionIsResetMidwayGoesOutWholeOnANewOne)
{
    auto description = described("FRAME_TYPE=\"2\" STOP_BYTES=\"0d\"");
    RawListener device;
    const std::string message = messageLargerThanTheSocketBuffers('g');
    std::atomic<bool> sent { false };
    std::thread sender([&] { sent = send(description.get(), device.port(), message, false); });
    const std::string stream = receiveAfterAResetMidway(device, message.size());
    sender.join();
    EXPECT_TRUE(sent);
    EXPECT_EQ(stream.size(), message.size());
    EXPECT_TRUE(stream == message);
}

TEST_F(TCPGenericClientTest, StartStopFramesReachTheListenersAndAFrameLeftIncompleteIsDropped)
{
    auto description = described("FRAME_TYPE=\"1\" START_BYTES=\"7e\" STOP_BYTES=\"0a\"");
    RawListener device;
    ASSERT_TRUE(send(description.get(), device.port(), "hello"));
    const int connection = device.accept();
    ASSERT_GE(connection, 0);
    EXPECT_EQ(RawListener::read(connection, 5), "hello");

    // A stop byte before the start is not the stop; what follows the message stays held.
    ASSERT_TRUE(RawListener::write(connection, std::string("\x0A\x41\x7E\x01\x02\x0A\x7E\x03", 8)));
    ASSERT_TRUE(listener.waitFor(1));
    EXPECT_EQ(listener.received()[0], std::string("\x7E\x01\x02\x0A", 4));
    EXPECT_EQ(listener.addresses[0], "127.0.0.1:" + std::to_string(device.port()));
    EXPECT_EQ(listener.transports[0], ControlTransport_TCP);

    // The held start waits no longer than a reader pass's time-out: then it is dropped, and the
    // rest of that frame, arriving later, cannot join it. The count is read under the socket
    // lock, so only between passes.
    ASSERT_TRUE(RawListener::write(connection, std::string("\x04", 1)));
    ASSERT_TRUE(eventually([&] { return client->XgetHeldByteCount(C_host, device.port()) == 0; }));
    ASSERT_TRUE(RawListener::write(connection, std::string("\x05\x0A\x7E\x06\x0A", 5)));
    ASSERT_TRUE(listener.waitFor(2));
    EXPECT_EQ(listener.received(), std::vector<std::string>({ std::string("\x7E\x01\x02\x0A", 4), "\x7E\x06\x0A" }));
}

TEST_F(TCPGenericClientTest, AReplyMayComeInPartsAndAStaleFrameNeverJoinsIt)
{
    auto description = described("FRAME_TYPE=\"2\" STOP_BYTES=\"0d\"");
    RawListener device;
    const int connection = connectedDevice(description.get(), device);
    ASSERT_GE(connection, 0);

    // The beginning of a frame the device never finished is dropped by the reader's pass ...
    ASSERT_TRUE(RawListener::write(connection, "VAL 3"));
    const int clientEnd = clientEndOf(connection);
    ASSERT_GE(clientEnd, 0);
    ASSERT_TRUE(eventually([&] { return unread(clientEnd) == 0 && client->XgetHeldByteCount(C_host, device.port()) == 0; }));

    // ... so the reply to the next request is the device's answer alone, however it is cut up:
    // the reply's time-out counts only the pauses, each far shorter than it.
    std::thread peer([&] {
        if (RawListener::read(connection, 4) != "GET\r")
            return;
        RawListener::write(connection, "VA");
        ASSERT_TRUE(eventually([&] { return unread(clientEnd) == 0; }));
        RawListener::write(connection, "L 7");
        ASSERT_TRUE(eventually([&] { return unread(clientEnd) == 0; }));
        RawListener::write(connection, "\r");
    });
    char reply[64] = {};
    const int length = client->XsendMessageAndGetReply(C_host, device.port(), description.get(), true, "GET\r", 4,
                                                       reply, sizeof(reply));
    peer.join();
    ASSERT_EQ(length, 6);
    EXPECT_EQ(std::string(reply, 6), "VAL 7\r");
    EXPECT_TRUE(listener.received().empty());
}

TEST_F(TCPGenericClientTest, AConnectionCutsWithTheFramingItWasMadeWith)
{
    // The owner of a description may reload or edit it while a connection made with it stays
    // open; the connection's reader thread keeps to its own copy of the framing and never reads
    // the description meanwhile (which would race with the edit and cut "ab;" here).
    auto description = described("FRAME_TYPE=\"2\" STOP_BYTES=\"0a\"");
    RawListener device;
    const int connection = connectedDevice(description.get(), device);
    ASSERT_GE(connection, 0);

    const unsigned char semicolon = ';';
    description->XsetFramingStopBytes(&semicolon, 1);
    ASSERT_TRUE(RawListener::write(connection, "ab;cd\n"));
    ASSERT_TRUE(listener.waitFor(1));
    EXPECT_EQ(listener.received(), std::vector<std::string>({ "ab;cd\n" }));
}

TEST_F(TCPGenericClientTest, StopFramedReplyIsReadBackAndNotGivenToListeners)
{
    auto description = described("FRAME_TYPE=\"2\" STOP_BYTES=\"0d\"");
    RawListener device;
    std::thread peer([&] {
        const int connection = device.accept();
        if (RawListener::read(connection, 4) == "GET\r")
            RawListener::write(connection, "VAL 7\rNEXT\r");
    });
    char reply[64] = {};
    const int length = client->XsendMessageAndGetReply(C_host, device.port(), description.get(), true, "GET\r", 4,
                                                       reply, sizeof(reply));
    peer.join();
    ASSERT_EQ(length, 6);
    EXPECT_EQ(std::string(reply, 6), "VAL 7\r");
    // The second message of the same read comes to the listeners from the held bytes.
    ASSERT_TRUE(listener.waitFor(1));
    EXPECT_EQ(listener.received(), std::vector<std::string>({ "NEXT\r" }));
}

TEST_F(TCPGenericClientTest, AReplyTooLargeForTheCallerIsLoggedByTheReaderOfItsFraming)
{
    const struct
    {
        const char* attributes;
        std::string reply;
        std::string reader;
    } cases[] = {
        { "FRAME_TYPE=\"1\" START_BYTES=\"7e\" STOP_BYTES=\"0a\"", "\x7E" "abcdefgh\x0A", "xreadNextStartStopFramingMessage" },
        { "FRAME_TYPE=\"2\" STOP_BYTES=\"0d\"", "abcdefgh\r", "xreadNextStopFramingMessage" },
        { "FRAME_TYPE=\"4\"", "abcdefgh", "xreadNextIPFramingMessage" },
    };
    for (const auto& c : cases)
    {
        auto description = described(c.attributes);
        RawListener device;
        std::thread peer([&] {
            const int connection = device.accept();
            if (RawListener::read(connection, 3) == "GET")
                RawListener::write(connection, c.reply);
        });
        char reply[4] = {};
        int length = 0;
        auto lines = capturedLog([&] {
            length = client->XsendMessageAndGetReply(C_host, device.port(), description.get(), true, "GET", 3, reply, sizeof(reply));
        });
        peer.join();
        EXPECT_EQ(length, -1) << c.reader;
        // The connection's reader thread may start only after the failed read closed it, and
        // then says so: that line is not the reply's.
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [](const LoggedLine& line) {
                                       return line.message.rfind("XTCPGenericClientConnection->run: ", 0) == 0;
                                   }),
                    lines.end());
        EXPECT_EQ(lines, std::vector<LoggedLine>(
                             { errorLine("XTCPGenericClientConnection::" + c.reader
                                         + ": Error Processing message. Buffer too small to hold message. Skipped!"),
                               errorLine("XTCPGenericClientConnection->XsendMessageAndGetReply: Timeout on Read. Abort Read!") }));
    }
}

/** Frames as the client's start-up and periodic sends take them: pointers and lengths. */
struct FrameList
{
    explicit FrameList(std::vector<std::string> list) : texts(std::move(list))
    {
        for (const auto& text : texts)
        {
            frames.add(reinterpret_cast<const unsigned char*>(text.data()));
            lengths.add(static_cast<unsigned int>(text.size()));
        }
    }

    const std::vector<std::string> texts;
    juce::Array<const unsigned char*> frames;
    juce::Array<unsigned int> lengths;
};

TEST_F(TCPGenericClientTest, StartupOnlyOnANewConnectionPeriodicOnlyOnAnOpenOne)
{
    auto description = described("FRAME_TYPE=\"4\"");
    RawListener device;
    const FrameList list({ "AB", "CD" });
    const auto& frames = list.frames;
    const auto& lengths = list.lengths;

    EXPECT_TRUE(client->XsendPeriodicMessage(C_host, device.port(), description.get(), true, frames, lengths));
    EXPECT_EQ(device.accept(std::chrono::milliseconds(50)), -1);
    EXPECT_EQ(client->XgetNumberOfConnections(), 0);

    EXPECT_TRUE(client->XsendStartupMessage(C_host, device.port(), description.get(), true, frames, lengths, { 20, 20 }));
    const int connection = device.accept();
    ASSERT_GE(connection, 0);
    EXPECT_EQ(RawListener::read(connection, 4), "ABCD");
    EXPECT_TRUE(client->XsendStartupMessage(C_host, device.port(), description.get(), true, frames, lengths, { 0, 0 }));
    EXPECT_TRUE(client->XsendPeriodicMessage(C_host, device.port(), description.get(), true, frames, lengths));
    // Only the periodic frames follow: the second start-up call found the connection open.
    EXPECT_EQ(RawListener::read(connection, 4), "ABCD");
    EXPECT_EQ(RawListener::read(connection, 1, std::chrono::milliseconds(100)), "");
}

// A start-up gap comes from the protocol file and holds its caller (a registration, a write)
// for as long as the file says. A release of the connection, of all connections, or the
// client's stop ends it, and what was to follow it is not sent.
TEST_F(TCPGenericClientTest, AStartupGapEndsOnceTheConnectionIsReleasedOrTheClientStops)
{
    const int gap = static_cast<int>(scaled(3 * C_WaitLimit).count());
    using Ending = std::function<void(int port, const XGenericProtocolDescription* description)>;
    const std::vector<std::pair<std::string, Ending>> endings = {
        { "release", [&](int port, const XGenericProtocolDescription* description) { client->XreleaseConnection(C_host, port, description); } },
        { "release all", [&](int, const XGenericProtocolDescription*) { client->XreleaseAllConnections(); } },
        { "stop", [&](int, const XGenericProtocolDescription*) { client->XstopClient(); } },
    };
    for (const auto& [name, ending] : endings)
    {
        SCOPED_TRACE(name);
        auto description = described("FRAME_TYPE=\"2\" STOP_BYTES=\"0d\"");
        RawListener device;
        const FrameList startup({ "HELLO\r", "LOGIN\r" });
        std::atomic<bool> returned { false };
        std::atomic<bool> sent { true };
        std::thread sending([&] {
            sent = client->XsendStartupMessage(C_host, device.port(), description.get(), false, startup.frames,
                                               startup.lengths, { gap, 0 });
            returned = true;
        });
        const int connection = device.accept();
        EXPECT_GE(connection, 0);
        EXPECT_EQ(RawListener::read(connection, 6), "HELLO\r");
        std::atomic<bool> ended { false };
        std::thread ender([&] {
            ending(device.port(), description.get());
            ended = true;
        });
        EXPECT_TRUE(eventually([&] { return returned.load() && ended.load(); })) << "the gap went on";
        ender.join();
        sending.join();
        EXPECT_FALSE(sent);
        EXPECT_EQ(RawListener::read(connection, 1, std::chrono::milliseconds(100)), "");
        // A fresh pool for the next case.
        client->XstopClient();
        client->XstartClient();
    }
}

/** The local port of the IPv4 socket fd, -1 when fd is none. */
int localPortOf(int fd)
{
    sockaddr_in local {};
    socklen_t length = sizeof(local);
    return ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0 && local.sin_family == AF_INET
               ? ntohs(local.sin_port)
               : -1;
}

TEST_F(TCPGenericClientTest, AConnectionTheDeviceDroppedOpensAgainForTheFrameAlone)
{
    // The service's order for every write: the start-up messages (sent only on a connection
    // that call opens), then the frame. A device that dropped the connection gets a new one
    // for the frame, and only the frame: the connection in the pool is the one the start-up
    // messages were sent on. The same whether the client has seen the drop before the write
    // or not.
    auto description = described("FRAME_TYPE=\"2\" STOP_BYTES=\"0d\"");
    RawListener device;
    const FrameList startup({ "HELLO\r", "LOGIN\r" });
    const auto sendStartup = [&] {
        return client->XsendStartupMessage(C_host, device.port(), description.get(), false, startup.frames,
                                           startup.lengths, { 20, 0 });
    };

    ASSERT_TRUE(sendStartup());
    int connection = device.accept();
    ASSERT_GE(connection, 0);
    EXPECT_EQ(RawListener::read(connection, 12), "HELLO\rLOGIN\r");

    for (int cycle = 0; cycle < 10; ++cycle)
    {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        const int clientEnd = clientEndOf(connection);
        ASSERT_GE(clientEnd, 0);
        ::shutdown(connection, SHUT_RDWR);
        if (cycle % 2 == 1)
        {
            ASSERT_TRUE(eventually([&] { return peerHasClosed(clientEnd); })) << "the drop has arrived";
        }

        const std::string frame = "SET " + std::to_string(cycle) + "\r";
        EXPECT_TRUE(sendStartup());
        EXPECT_TRUE(send(description.get(), device.port(), frame, false));
        connection = device.accept();
        ASSERT_GE(connection, 0);
        EXPECT_EQ(RawListener::read(connection, frame.size()), frame);
        EXPECT_EQ(RawListener::read(connection, 1, std::chrono::milliseconds(100)), "") << "nothing before or after";
        EXPECT_EQ(client->XgetNumberOfConnections(), 1);
    }
}

// Each start-up message is sent with its own attempts, and the later ones are attempted also
// after one failed: a first message that the device resets on every connection fails its
// three attempts (which close the connection), and the second is still tried and refused.
TEST_F(TCPGenericClientTest, AFailedStartupMessageDoesNotKeepTheLaterOnesFromBeingTried)
{
    auto description = described("FRAME_TYPE=\"2\" STOP_BYTES=\"0d\"");
    ResettingPeer device(3);
    ASSERT_TRUE(device.isListening());
    const std::string to = "127.0.0.1:" + std::to_string(device.port());
    std::string first(ResettingPeer::C_unbufferedMessageSize, 'm');
    first.back() = '\r';
    const FrameList startup({ first, "LOGIN\r" });

    bool sent = true;
    const auto lines = capturedLog([&] {
        sent = client->XsendStartupMessage(C_host, device.port(), description.get(), true, startup.frames,
                                           startup.lengths, { 0, 0 });
    });
    EXPECT_FALSE(sent);
    EXPECT_EQ(device.finish(), 3);
    auto expected = linesOfThreeResetAttempts("XTCPGenericClientConnection", to);
    expected.push_back(
        errorLine("XTCPGenericClientConnection->XsendMessage: Connective already inactive. Waiting for cleanup"));
    EXPECT_EQ(sendLinesOf(lines, "XTCPGenericClientConnection"), expected);
}

// A send on a connection the device dropped: the first attempt fails and is logged, then the
// connection is opened again. When that works the second attempt carries the frame; when it is
// refused it closes the connection, and the two attempts left fail at once, each with its line.
TEST_F(TCPGenericClientTest, ADroppedConnectionFailsOneAttemptAndAFailedReconnectionTheRest)
{
    auto description = described("FRAME_TYPE=\"2\" STOP_BYTES=\"0d\"");
    auto device = std::make_unique<RawListener>();
    const int port = device->port();
    const std::string to = "127.0.0.1:" + std::to_string(port);
    const auto attempt = [&](int left) {
        return errorLine("XTCPGenericClientConnection->XsendMessage: Error writing TCP message to " + to
                         + " : error =0. Retry " + std::to_string(left) + "...");
    };
    /** The device drops the connection it accepted; the client has seen it once this returns. */
    const auto dropped = [&](int connection) {
        const int clientEnd = clientEndOf(connection);
        EXPECT_GE(clientEnd, 0);
        ::shutdown(connection, SHUT_RDWR);
        EXPECT_TRUE(eventually([&] { return peerHasClosed(clientEnd) || localPortOf(clientEnd) < 0; }));
    };

    ASSERT_TRUE(send(description.get(), port, "go\r"));
    int connection = device->accept();
    ASSERT_GE(connection, 0);
    dropped(connection);
    auto lines = capturedLog([&] { EXPECT_TRUE(send(description.get(), port, "ONE\r")); });
    EXPECT_EQ(lines, std::vector<LoggedLine> { attempt(2) });
    connection = device->accept();
    ASSERT_GE(connection, 0);
    EXPECT_EQ(RawListener::read(connection, 4), "ONE\r");

    dropped(connection);
    device.reset(); // and listens no more
    lines = capturedLog([&] { EXPECT_FALSE(send(description.get(), port, "TWO\r")); });
    EXPECT_EQ(lines, (std::vector<LoggedLine> {
                         attempt(2),
                         errorLine("XTCPGenericClientConnection->XsendMessage: Cannot form connection to remote host "
                                   + to + ". Abort message sent"),
                         attempt(1),
                         attempt(0),
                         errorLine("XTCPGenericClientConnection->XsendMessage: All retry failed writing TCP message to "
                                   + to + ". Inactivating the connection."),
                     }));
}

// Every failed attempt is followed by a new connection when the device dropped the old one, the
// last attempt too: a device that resets each connection while the frame is written, and is
// gone by the third, is reported as such before the connection is given up.
TEST_F(TCPGenericClientTest, EveryFailedAttemptIsFollowedByAReconnectionTheLastOneToo)
{
    auto description = described("FRAME_TYPE=\"2\" STOP_BYTES=\"0d\"");
    ResettingPeer device(3);
    ASSERT_TRUE(device.isListening());
    const std::string to = "127.0.0.1:" + std::to_string(device.port());
    std::string frame(ResettingPeer::C_unbufferedMessageSize, 'm');
    frame.back() = '\r';

    const auto lines = capturedLog([&] { EXPECT_FALSE(send(description.get(), device.port(), frame)); });
    EXPECT_EQ(device.finish(), 3);
    EXPECT_EQ(sendLinesOf(lines, "XTCPGenericClientConnection"),
              linesOfThreeResetAttempts("XTCPGenericClientConnection", to));
}

TEST_F(TCPGenericClientTest, RefusedHostIsBlockedForThirtyTicks)
{
    auto description = described("FRAME_TYPE=\"4\"");
    int port = 0;
    {
        RawListener closed;
        port = closed.port();
    }
    auto lines = capturedLog([&] { EXPECT_FALSE(send(description.get(), port, "x")); });
    EXPECT_NE(std::find(lines.begin(), lines.end(), errorLine("XTCPGenericClient->XsendMessage: Failed to get connection! Aborted!")),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        errorLine("XTCPGenericClientConnection->XTCPGenericClientConnection: Cannot form connection to "
                                  "remote host 127.0.0.1:" + std::to_string(port))),
              lines.end());
    EXPECT_TRUE(client->XisBlocked(C_host, port));

    // Blocked: the sends fail at once, without a connection attempt (no connection error).
    RawListener device(8, false, port);
    ASSERT_TRUE(device.isListening());
    tick(29);
    lines = capturedLog([&] { EXPECT_FALSE(send(description.get(), port, "y")); });
    EXPECT_EQ(lines, std::vector<LoggedLine>({ errorLine("XTCPGenericClient->XsendMessage: Failed to get connection! Aborted!") }));
    EXPECT_EQ(device.accept(std::chrono::milliseconds(50)), -1);

    tick(1);
    EXPECT_FALSE(client->XisBlocked(C_host, port));
    EXPECT_TRUE(send(description.get(), port, "z"));
    const int connection = device.accept();
    ASSERT_GE(connection, 0);
    EXPECT_EQ(RawListener::read(connection, 1), "z");
}

TEST_F(TCPGenericClientTest, IdleConnectionClosesAt500msUnlessKeptOpen)
{
    auto description = described("FRAME_TYPE=\"4\"");
    client->XoverrideConnectionIdleTimeoutValue(500);
    RawListener device;
    ASSERT_TRUE(send(description.get(), device.port(), "a"));
    const int connection = device.accept();
    ASSERT_GE(connection, 0);
    // Closed at the first tick at which no reader pass holds it.
    EXPECT_TRUE(eventually([&] {
        tick();
        return client->XgetNumberOfConnections() == 0;
    }));
    EXPECT_EQ(RawListener::read(connection, 2), "a"); // then end of stream

    RawListener kept;
    ASSERT_TRUE(send(description.get(), kept.port(), "b", false));
    ASSERT_GE(kept.accept(), 0);
    tick(5);
    EXPECT_EQ(client->XgetNumberOfConnections(), 1);
    client->XreleaseConnection(C_host, kept.port(), description.get());
    EXPECT_TRUE(eventually([&] {
        tick();
        return client->XgetNumberOfConnections() == 0;
    }));
}

TEST_F(TCPGenericClientTest, SecondDescriptionOnOneEndpointIsRefused)
{
    auto first = described("FRAME_TYPE=\"4\"");
    auto second = described("FRAME_TYPE=\"4\"");
    RawListener device;
    ASSERT_TRUE(send(first.get(), device.port(), "1"));
    ASSERT_GE(device.accept(), 0);
    auto lines = capturedLog([&] { EXPECT_FALSE(send(second.get(), device.port(), "2")); });
    EXPECT_EQ(lines, std::vector<LoggedLine>(
                         { errorLine("XTCPGenericClient->xgetConnection: Detected a different protocol for connection. Abort!"),
                           errorLine("XTCPGenericClient->XsendMessage: Failed to get connection! Aborted!") }));
    EXPECT_TRUE(send(first.get(), device.port(), "3"));
}

// A device writes just as the owner stops the client, and the owner's listener answers through
// the client from the reader thread: the stop waits for that reader without holding the
// client's lock, so the answer is refused at once (the client is stopping) and the reader
// ends, instead of the two waiting for each other until the stop's 120 s run out.
TEST_F(TCPGenericClientTest, AStopDoesNotWaitForAReaderWhoseListenerSendsThroughTheClient)
{
    auto description = described("FRAME_TYPE=\"1\" START_BYTES=\"7e\" STOP_BYTES=\"0a\"");
    RawListener device;
    XTCPGenericClient* pool = client.get();
    SendingWhileStoppedListener answering([&] { return send(description.get(), device.port(), "answer"); });
    client->XaddGenericMessageListener(&answering);
    const int connection = connectedDevice(description.get(), device);
    ASSERT_GE(connection, 0);
    ASSERT_TRUE(RawListener::write(connection, "\x7e\x01\x0a"));
    ASSERT_TRUE(answering.waitEntered());

    if (!returnsWithin([pool] { pool->XstopClient(); }, 20s))
    {
        (void) client.release(); // still in use by the stop
        client = std::make_unique<XTCPGenericClient>();
        FAIL() << "the stop and the reader's listener wait for each other";
    }
    EXPECT_EQ(answering.sendResult(), 0) << "a stopping client sends nothing";
    EXPECT_EQ(client->XgetNumberOfConnections(), 0);
    EXPECT_EQ(RawListener::read(connection, 1, std::chrono::milliseconds(100)), "") << "only the first frame went out";
    client->XremoveGenericMessageListener(&answering);
}

// Bytes that can begin no message (none of them a start) are dropped as they come, so they
// never fill the buffer: the reader's pass still ends after 1024 of them, and lets a send
// through, however long the device streams.
TEST_F(TCPGenericClientTest, BytesThatNeverMakeAMessageDoNotKeepASendWaiting)
{
    auto description = described("FRAME_TYPE=\"1\" START_BYTES=\"7e\" STOP_BYTES=\"0a\"");
    RawListener device;
    const int connection = connectedDevice(description.get(), device);
    ASSERT_GE(connection, 0);
    DeviceStream stream(connection, 'A');
    // The send begins once the reader takes the stream: inside its pass, not in the pause
    // between two passes.
    const int clientEnd = clientEndOf(connection);
    ASSERT_GE(clientEnd, 0);
    ASSERT_TRUE(eventually([&] { return stream.written() >= 10 && unread(clientEnd) == 0; }));

    std::atomic<bool> returned { false };
    std::atomic<bool> sent { false };
    std::thread sender([&] {
        sent = send(description.get(), device.port(), "x");
        returned = true;
    });
    EXPECT_TRUE(eventually([&] { return returned.load(); })) << "the send waits for as long as the device streams";
    stream.stop();
    sender.join();
    EXPECT_TRUE(sent);
    EXPECT_EQ(RawListener::read(connection, 1), "x");
}

// A framing without messages has no reader: a request's reply read gives -1 at once (and the
// connection is closed), not when the device has been silent for the reply time-out, nor
// after 1024 bytes of a device that sends a byte now and then.
TEST_F(TCPGenericClientTest, AFramingWithoutMessagesGivesNoReplyAtOnceWhileTheDeviceStreams)
{
    auto description = described("FRAME_TYPE=\"3\" FIXED_LENGTH=\"4\"");
    RawListener device;
    const int connection = connectedDevice(description.get(), device);
    ASSERT_GE(connection, 0);
    DeviceStream stream(connection, 'B', std::chrono::milliseconds(50));

    std::atomic<bool> returned { false };
    std::atomic<int> length { 0 };
    std::thread requester([&] {
        char reply[64] = {};
        length = client->XsendMessageAndGetReply(C_host, device.port(), description.get(), true, "GET", 3, reply,
                                                 sizeof(reply));
        returned = true;
    });
    EXPECT_TRUE(eventually([&] { return returned.load(); })) << "the reply read waits for the device's silence";
    stream.stop();
    requester.join();
    EXPECT_EQ(length.load(), -1);
}

// A stop asks each connection's thread to end: a reader pass in the middle of a stream ends
// at its next poll, so the stop neither waits out its bound nor has the thread killed.
TEST_F(TCPGenericClientTest, AStopEndsAReaderPassWhileTheDeviceStreams)
{
    auto description = described("FRAME_TYPE=\"1\" START_BYTES=\"7e\" STOP_BYTES=\"0a\"");
    RawListener device;
    const int connection = connectedDevice(description.get(), device);
    ASSERT_GE(connection, 0);
    const int clientEnd = clientEndOf(connection);
    ASSERT_GE(clientEnd, 0);
    DeviceStream stream(connection, 'A');
    ASSERT_TRUE(eventually([&] { return stream.written() > 100 && unread(clientEnd) == 0; }))
        << "the reader takes the stream";

    std::atomic<bool> stopped { false };
    std::thread stopper([&] {
        client->XstopClient();
        stopped = true;
    });
    EXPECT_TRUE(eventually([&] { return stopped.load(); })) << "the stop waits for a reader pass that the stream keeps going";
    stream.stop();
    stopper.join();
    EXPECT_EQ(client->XgetNumberOfConnections(), 0);
}

// A request's reply read that a device keeps going with a byte now and then (never silent for
// the reply time-out, 1024 bytes only after minutes) ends when the stop asks the connection's
// thread to end: the stop does not wait for it.
TEST_F(TCPGenericClientTest, AStopEndsARequestsReplyReadThatTheDeviceKeepsGoing)
{
    auto description = described("FRAME_TYPE=\"1\" START_BYTES=\"7e\" STOP_BYTES=\"0a\"");
    RawListener device;
    const int connection = connectedDevice(description.get(), device);
    ASSERT_GE(connection, 0);
    DeviceStream stream(connection, 'A', std::chrono::milliseconds(100));

    std::atomic<int> length { 0 };
    std::thread requester([&] {
        char reply[64] = {};
        length = client->XsendMessageAndGetReply(C_host, device.port(), description.get(), true, "GET", 3, reply,
                                                 sizeof(reply));
    });
    ASSERT_EQ(RawListener::read(connection, 3), "GET") << "the request went out; its reply read runs";

    std::atomic<bool> stopped { false };
    std::thread stopper([&] {
        client->XstopClient();
        stopped = true;
    });
    EXPECT_TRUE(eventually([&] { return stopped.load(); })) << "the stop waits for the reply read";
    stream.stop();
    stopper.join();
    requester.join();
    EXPECT_EQ(length.load(), -1);
}

TEST_F(TCPGenericClientTest, StoppedClientRefusesButPeriodicAnswersTrue)
{
    auto description = described("FRAME_TYPE=\"4\"");
    RawListener device;
    client->XstopClient();
    const std::string frame = "P";
    const juce::Array<const unsigned char*> frames { reinterpret_cast<const unsigned char*>(frame.data()) };
    XLogger::C_CurrentLogLevel = XLOG_WARNING;
    auto lines = capturedLog([&] {
        EXPECT_FALSE(send(description.get(), device.port(), "x"));
        EXPECT_TRUE(client->XsendPeriodicMessage(C_host, device.port(), description.get(), true, frames, { 1u }));
    });
    XLogger::C_CurrentLogLevel = XLOG_ERROR;
    const LoggedLine warning { "WARNING", "XTCPGenericClient->xgetConnection: TCP client service NOT running or exiting!" };
    EXPECT_EQ(lines, std::vector<LoggedLine>({ warning, errorLine("XTCPGenericClient->XsendMessage: Failed to get connection! Aborted!"),
                                               warning }));
    EXPECT_EQ(device.accept(std::chrono::milliseconds(50)), -1);
}
} // namespace

namespace
{
struct FramingCase
{
    const char* name;
    const char* attributes;
    std::vector<std::string> parts;    // written one after the other, each read on its own
    std::vector<std::string> expected; // what reaches the listeners
    bool read = true;                  // false: a framing without messages, which reads nothing
};

void PrintTo(const FramingCase& framing, std::ostream* out)
{
    *out << framing.name;
}

class TCPGenericClientFraming : public TCPGenericClientTest, public ::testing::WithParamInterface<FramingCase>
{
};

// Every write is taken off the socket by the reader before the next one is written, so each
// is one read; a write holds whole messages (a frame whose parts come further apart than a
// reader pass's time-out is dropped, see above), with bytes around them that belong to no
// message. A framing without messages has no reader: what the device writes stays unread.
// Once the expected messages came, the connection is released and removed on the tick, which
// happens only once no reader pass holds it, so every delivery the writes could cause is over.
TEST_P(TCPGenericClientFraming, LiveConnectionDeliversByItsKind)
{
    const auto& param = GetParam();
    auto description = described(param.attributes);
    RawListener device;
    const int connection = connectedDevice(description.get(), device);
    ASSERT_GE(connection, 0);
    const int clientEnd = clientEndOf(connection);
    ASSERT_GE(clientEnd, 0);

    int written = 0;
    for (const auto& part : param.parts)
    {
        ASSERT_TRUE(RawListener::write(connection, part));
        written += static_cast<int>(part.size());
        if (param.read)
            ASSERT_TRUE(eventually([&] { return unread(clientEnd) == 0; })) << "the reader takes what arrives";
    }
    if (!param.read)
    {
        ASSERT_TRUE(eventually([&] { return unread(clientEnd) == written; })) << "the bytes reached the client";
        EXPECT_FALSE(eventually([&] { return unread(clientEnd) < written; }, std::chrono::milliseconds(300)))
            << "a framing without messages reads nothing";
    }
    // Messages of one read after its first come out of the held bytes on the next passes.
    ASSERT_TRUE(listener.waitFor(param.expected.size()));
    client->XreleaseConnection(C_host, device.port(), description.get());
    ASSERT_TRUE(eventually([&] {
        tick();
        return client->XgetNumberOfConnections() == 0;
    }));
    EXPECT_EQ(listener.received(), param.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, TCPGenericClientFraming,
    ::testing::Values(
        FramingCase { "StartStop", "FRAME_TYPE=\"1\" START_BYTES=\"7e\" STOP_BYTES=\"0a\"",
                      { "\x41\x7E\x01\x02\x03\x0A\x42", "\x0A\x7E\x04\x0A\x7E\x05\x0A" },
                      { "\x7E\x01\x02\x03\x0A", "\x7E\x04\x0A", "\x7E\x05\x0A" } },
        FramingCase { "StopOnly", "FRAME_TYPE=\"2\" STOP_BYTES=\"0d\"", { "ABC\rD\r", "E\r" }, { "ABC\r", "D\r", "E\r" } },
        FramingCase { "OneReadOneMessage", "FRAME_TYPE=\"4\"", { "AB", "CDE" }, { "AB", "CDE" } },
        FramingCase { "FixedLength", "FRAME_TYPE=\"3\" FIXED_LENGTH=\"4\"", { "AB", "CD", "EFGH" }, {}, false },
        FramingCase { "LengthInMessage", "FRAME_TYPE=\"5\" LENGTH_SIZE=\"1\" LENGTH_START=\"0\"",
                      { std::string("\x03", 1), "AB", std::string("\x02XY", 3) }, {}, false },
        FramingCase { "LengthInMessageWithStartStop",
                      "FRAME_TYPE=\"6\" LENGTH_SIZE=\"1\" LENGTH_START=\"1\" START_BYTES=\"7e\" STOP_BYTES=\"0a\"",
                      { "\x7E\x03", "AB\x0A", "\x7E\x01Z\x0A" }, {}, false },
        FramingCase { "NoFraming", "FRAME_TYPE=\"0\"", { "AB\r" }, {}, false }),
    [](const ::testing::TestParamInfo<FramingCase>& info) { return std::string(info.param.name); });
} // namespace
