// The UDP server of described protocols: datagrams cut into messages by the framing, the bytes
// after a message kept for the next call and dropped by a call that finds no whole message or
// by a datagram of another sender, every message reported with the device's address and the
// configured port whoever sent it; the servers of two devices on one port, each receiving its
// own device's datagrams; a listener that throws, and the readers of the framing kinds called
// without the server's thread.
#include "GenericServiceTestSupport.h"
#include "net/NetTestSupport.h"

#include "foundation/XLogger.h"
#include "generic/GenericTestSupport.h"
#include "generic/XGenericProtocolDescription.h"
#include "generic/XUDPGenericServer.h"

#include <gtest/gtest.h>

using namespace dravik::test;

namespace
{
std::unique_ptr<XGenericProtocolDescription> described(const std::string& attributes)
{
    auto xml = dravik::test::generic::element("<DEFINITION " + attributes + "/>");
    auto description = std::make_unique<XGenericProtocolDescription>();
    description->XloadXML(xml.get());
    return description;
}

class Recorder : public XGenericProtocolListener
{
public:
    void XgenericMessageHandler(OrvaneControlTransportType transport, const juce::String& ipAddress, int port,
                                const uint8_t* data, uint32_t length) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        messages.emplace_back(reinterpret_cast<const char*>(data), length);
        origins.push_back(std::to_string(transport) + " " + ipAddress.toStdString() + ":" + std::to_string(port));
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

    /** Read under the lock too: the server's thread may be delivering the next message. */
    std::vector<std::string> receivedFrom()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return origins;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> messages;
    std::vector<std::string> origins;
};

class UDPGenericServerTest : public LogCaptureTest
{
protected:
    /** Makes the server; its thread runs at once unless the case runs it itself. */
    void start(const std::string& attributes, bool run = true)
    {
        description = described(attributes);
        bool ok = false;
        server = std::make_unique<XUDPGenericServer>("127.0.0.1", 0, description.get(), ok);
        ASSERT_TRUE(ok);
        port = server->XgetLocalServerPort();
        server->XaddGenericMessageListener(&recorder);
        if (run)
            server->startThread();
    }

    void TearDown() override
    {
        if (server != nullptr)
        {
            server->XstopServer();
            server->stopThread(5000);
        }
        XNetworkThreadCleanupManager::XclearInstance();
    }

    std::unique_ptr<XGenericProtocolDescription> description;
    std::unique_ptr<XUDPGenericServer> server;
    Recorder recorder;
    int port = 0;
};

TEST_F(UDPGenericServerTest, StartStopFramingKeepsTheBytesAfterAMessageForTheNext)
{
    // Both datagrams wait in the socket before the server runs: the frame begun after the first
    // message is finished by the next datagram's stop, and the leading byte and the stop before
    // the start are not part of any message.
    start("TRANSPORT=\"1\" FRAME_TYPE=\"1\" START_BYTES=\"02\" STOP_BYTES=\"03\"", false);
    Sender device("127.0.0.1");
    ASSERT_TRUE(device.send(port, "\x41\x02\x31\x32\x03\x02\x33"));
    ASSERT_TRUE(device.send(port, "\x34\x03"));
    server->startThread();
    ASSERT_TRUE(recorder.waitFor(2));
    EXPECT_EQ(recorder.received(), std::vector<std::string>({ "\x02\x31\x32\x03", "\x02\x33\x34\x03" }));
    EXPECT_EQ(recorder.receivedFrom(), std::vector<std::string>({ "1 127.0.0.1:0", "1 127.0.0.1:0" }));

    ASSERT_TRUE(device.send(port, "\x03\x02\x35\x03"));
    ASSERT_TRUE(recorder.waitFor(3));
    EXPECT_EQ(recorder.received()[2], "\x02\x35\x03");
}

TEST_F(UDPGenericServerTest, StopFramingGivesEveryMessageOfOneDatagram)
{
    start("TRANSPORT=\"1\" FRAME_TYPE=\"2\" STOP_BYTES=\"0d\"");
    Sender device("127.0.0.1");
    ASSERT_TRUE(device.send(port, "A\rB\r"));
    ASSERT_TRUE(recorder.waitFor(2));
    EXPECT_EQ(recorder.received(), std::vector<std::string>({ "A\r", "B\r" }));
}

TEST_F(UDPGenericServerTest, TheServerCutsWithTheFramingItWasMadeWith)
{
    // The description may be edited while the server runs: the server's thread keeps to its
    // own copy of the framing and never reads the description meanwhile.
    start("TRANSPORT=\"1\" FRAME_TYPE=\"2\" STOP_BYTES=\"0d\"");
    const unsigned char semicolon = ';';
    description->XsetFramingStopBytes(&semicolon, 1);
    Sender device("127.0.0.1");
    ASSERT_TRUE(device.send(port, "A;B\r"));
    ASSERT_TRUE(recorder.waitFor(1));
    EXPECT_EQ(recorder.received(), std::vector<std::string>({ "A;B\r" }));
}

class ThrowingRecorder : public Recorder
{
public:
    void XgenericMessageHandler(OrvaneControlTransportType transport, const juce::String& ipAddress, int port,
                                const uint8_t* data, uint32_t length) override
    {
        Recorder::XgenericMessageHandler(transport, ipAddress, port, data, length);
        if (length > 0 && data[0] == '!')
            throw std::runtime_error("listener failed");
    }
};

TEST_F(UDPGenericServerTest, AListenerThatThrowsIsLoggedAndTheNextMessageArrives)
{
    ThrowingRecorder throwing;
    start("TRANSPORT=\"1\" FRAME_TYPE=\"2\" STOP_BYTES=\"0d\"");
    server->XremoveGenericMessageListener(&recorder);
    server->XaddGenericMessageListener(&throwing);
    Sender device("127.0.0.1");
    const auto lines = capturedLog([&] {
        ASSERT_TRUE(device.send(port, "!A\r"));
        ASSERT_TRUE(device.send(port, "B\r"));
        ASSERT_TRUE(throwing.waitFor(2));
    });
    server->XremoveGenericMessageListener(&throwing);
    EXPECT_EQ(throwing.received(), std::vector<std::string>({ "!A\r", "B\r" }));
    EXPECT_EQ(lines, std::vector<LoggedLine>({ errorLine("XUDPGenericServer->run: Exception detected! Skipping message...") }));
}

TEST_F(UDPGenericServerTest, DatagramsOfOtherSendersAreDeliveredInTheDevicesName)
{
    // A device may answer from another address of its own: its datagrams are messages like any
    // other, reported with the device's address and the configured port.
    start("TRANSPORT=\"1\" FRAME_TYPE=\"4\"");
    Sender other("127.0.0.2");
    Sender device("127.0.0.1");
    ASSERT_TRUE(other.bound);
    const auto lines = capturedLog([&] {
        ASSERT_TRUE(other.send(port, "from another address"));
        ASSERT_TRUE(recorder.waitFor(1));
        ASSERT_TRUE(device.send(port, "from the device"));
        ASSERT_TRUE(recorder.waitFor(2));
    });
    EXPECT_EQ(recorder.received(), std::vector<std::string>({ "from another address", "from the device" }));
    EXPECT_EQ(recorder.receivedFrom(), std::vector<std::string>({ "1 127.0.0.1:0", "1 127.0.0.1:0" }));
    EXPECT_TRUE(lines.empty());
}

/** Servers of two devices bound to one fixed port, each with a recorder, running. */
class SharedPortServers
{
public:
    SharedPortServers(const XGenericProtocolDescription* description, int port, bool reversed)
    {
        const char* const addresses[] = { "127.0.0.2", "127.0.0.3" };
        for (int i = 0; i < 2; ++i)
        {
            const int device = reversed ? 1 - i : i;
            bool ok = false;
            servers[device] = std::make_unique<XUDPGenericServer>(addresses[device], port, description, ok);
            bound = bound && ok;
        }
        for (int device = 0; device < 2; ++device)
        {
            servers[device]->XaddGenericMessageListener(&recorders[device]);
            servers[device]->startThread();
        }
    }
    ~SharedPortServers()
    {
        for (auto& server : servers)
        {
            server->XstopServer();
            server->stopThread(5000);
        }
    }

    bool bound = true;
    std::unique_ptr<XUDPGenericServer> servers[2];
    Recorder recorders[2];
};

TEST_F(UDPGenericServerTest, DatagramsOfEachDeviceOfASharedPortReachItsOwnServer)
{
    // The system hands the port's datagrams to one of the two sockets; whichever was bound
    // last, each device's datagrams are its own server's, reported in its name, and those of
    // any other sender are the datagrams of the server that read them.
    description = described("TRANSPORT=\"1\" FRAME_TYPE=\"2\" STOP_BYTES=\"0d\"");
    for (const bool reversed : { false, true })
    {
        SCOPED_TRACE(reversed ? "the third device's server bound first" : "the second device's server bound first");
        const int shared = freeUdpPort();
        ASSERT_GT(shared, 0);
        SharedPortServers pair(description.get(), shared, reversed);
        ASSERT_TRUE(pair.bound);
        Sender second("127.0.0.2");
        Sender third("127.0.0.3");
        Sender other("127.0.0.4");
        ASSERT_TRUE(second.send(shared, "A\r"));
        ASSERT_TRUE(third.send(shared, "B\r"));
        ASSERT_TRUE(other.send(shared, "C\r"));
        ASSERT_TRUE(second.send(shared, "D\r"));
        ASSERT_TRUE(eventually([&] { return pair.recorders[0].received().size() + pair.recorders[1].received().size() >= 4; }));

        const std::string name[2] = { "1 127.0.0.2:" + std::to_string(shared), "1 127.0.0.3:" + std::to_string(shared) };
        std::vector<std::string> messages[2] = { pair.recorders[0].received(), pair.recorders[1].received() };
        // The other sender's message is in the list of one of them.
        const int reader = std::find(messages[0].begin(), messages[0].end(), "C\r") != messages[0].end() ? 0 : 1;
        messages[reader].erase(std::remove(messages[reader].begin(), messages[reader].end(), "C\r"), messages[reader].end());
        EXPECT_EQ(messages[0], std::vector<std::string>({ "A\r", "D\r" }));
        EXPECT_EQ(messages[1], std::vector<std::string>({ "B\r" }));
        for (int device = 0; device < 2; ++device)
        {
            std::lock_guard<std::mutex> guard(pair.recorders[device].mutex);
            for (const auto& origin : pair.recorders[device].origins)
                EXPECT_EQ(origin, name[device]);
        }
    }
}
} // namespace

namespace
{
struct ReaderCase
{
    const char* name;
    const char* attributes;
    std::vector<std::string> datagrams; // all queued before the first read
    unsigned int capacity;
    std::vector<std::string> reads;      // one result per call; "" for -1
    std::vector<std::string> logged;     // error lines, in order
};

void PrintTo(const ReaderCase& c, std::ostream* out)
{
    *out << c.name;
}

class UDPGenericServerReaders : public LogCaptureTest, public ::testing::WithParamInterface<ReaderCase>
{
};

/** A server whose readers the test calls itself: its stop flag cleared as the loop clears it. */
class ReadingServer : public XUDPGenericServer
{
public:
    using XUDPGenericServer::XUDPGenericServer;
    void XbeginReading() { xclearStopFlag(); }
};

/** A server of the start and stop bytes 02 and 03 whose readers the case calls, with the
    device's sender; next gives the next message, "" for none. */
struct StartStopReading
{
    std::string next(int waitMs)
    {
        const int length = server.xreadNextMessage(message, sizeof(message), waitMs);
        return length > 0 ? std::string(reinterpret_cast<const char*>(message), static_cast<size_t>(length)) : std::string();
    }

    std::unique_ptr<XGenericProtocolDescription> description =
        described("TRANSPORT=\"1\" FRAME_TYPE=\"1\" START_BYTES=\"02\" STOP_BYTES=\"03\"");
    bool ok = false;
    ReadingServer server { "127.0.0.1", 0, description.get(), ok };
    const int port = (server.XbeginReading(), server.XgetLocalServerPort());
    Sender device { "127.0.0.1" };
    unsigned char message[C_genericReceiveBufferSize] {};
};

// The readers without the server's thread: the datagrams wait in the socket, and each call
// gives the next message of the held bytes, or of them and the next datagram.
TEST_P(UDPGenericServerReaders, GiveTheMessagesOfEachDatagram)
{
    const auto& c = GetParam();
    auto description = described(c.attributes);
    bool ok = false;
    ReadingServer server("127.0.0.1", 0, description.get(), ok);
    ASSERT_TRUE(ok);
    server.XbeginReading();
    Sender device("127.0.0.1");
    for (const auto& datagram : c.datagrams)
        ASSERT_TRUE(device.send(server.XgetLocalServerPort(), datagram));

    std::vector<std::string> reads;
    const auto lines = capturedLog([&] {
        for (size_t i = 0; i < c.reads.size(); ++i)
        {
            // A read that is to find a datagram may wait long; one that is to find none waits
            // as the loop does.
            const int waitMs = c.reads[i].empty() ? XUDPGenericServer::C_waitMs : 5000;
            unsigned char message[C_genericReceiveBufferSize];
            const int length = server.xreadNextMessage(message, c.capacity, waitMs);
            reads.push_back(length > 0 ? std::string(reinterpret_cast<const char*>(message), static_cast<size_t>(length))
                                       : std::string());
        }
    });
    EXPECT_EQ(reads, c.reads);
    std::vector<LoggedLine> expected;
    for (const auto& line : c.logged)
        expected.push_back(errorLine(line));
    EXPECT_EQ(lines, expected);
}

// The bytes after a message wait for the next call, and a datagram that comes within its wait
// joins them; a call that ends without a whole message drops everything held, so the rest of a
// datagram never joins one that comes after such a call.
TEST_F(UDPGenericServerReaders, ACallWithoutAWholeMessageDropsTheHeldBytes)
{
    StartStopReading reading;
    ASSERT_TRUE(reading.ok);
    auto& device = reading.device;
    const int port = reading.port;
    const auto next = [&](int waitMs) { return reading.next(waitMs); };

    ASSERT_TRUE(device.send(port, "\x02\x31\x03\x02\x32"));
    ASSERT_TRUE(device.send(port, "\x33\x03"));
    EXPECT_EQ(next(5000), "\x02\x31\x03");
    EXPECT_EQ(next(5000), "\x02\x32\x33\x03") << "the held frame is finished by the datagram of the next call";

    ASSERT_TRUE(device.send(port, "\x02\x34\x03\x02\x35"));
    EXPECT_EQ(next(5000), "\x02\x34\x03");
    EXPECT_EQ(next(XUDPGenericServer::C_waitMs), "") << "no datagram within the wait";
    ASSERT_TRUE(device.send(port, "\x36\x03"));
    EXPECT_EQ(next(5000), "") << "the begun frame was dropped: this stop ends nothing";
    ASSERT_TRUE(device.send(port, "\x02\x37\x03"));
    EXPECT_EQ(next(5000), "\x02\x37\x03");
}
TEST_F(UDPGenericServerReaders, DatagramsWaitingForAServerOfTheSharedPortAreBounded)
{
    // The second device's server does not run, and the system hands the port's datagrams to the
    // socket bound last, the third device's: what its server reads for the second waits, up to
    // the bound; beyond it each is dropped with a line. The second's reading then gives what
    // waited, in order.
    auto description = described("TRANSPORT=\"1\" FRAME_TYPE=\"4\"");
    Recorder recorder;
    const int shared = freeUdpPort();
    ASSERT_GT(shared, 0);
    bool ok = false;
    ReadingServer idle("127.0.0.2", shared, description.get(), ok);
    ASSERT_TRUE(ok);
    XUDPGenericServer reading("127.0.0.3", shared, description.get(), ok);
    ASSERT_TRUE(ok);
    reading.XaddGenericMessageListener(&recorder);
    Sender second("127.0.0.2");
    Sender third("127.0.0.3");
    const int sent = XUDPGenericServer::C_maxHandedDatagrams + 2;
    for (int i = 0; i < sent; ++i)
        ASSERT_TRUE(second.send(shared, std::to_string(i)));
    ASSERT_TRUE(third.send(shared, "own"));

    const auto lines = capturedLog([&] {
        reading.startThread();
        // The third device's datagram came last: once it is delivered, the others were read.
        ASSERT_TRUE(recorder.waitFor(1));
        reading.XstopServer();
        reading.stopThread(5000);
    });
    EXPECT_EQ(recorder.received(), std::vector<std::string>({ "own" }));
    std::vector<LoggedLine> expected;
    for (int i = XUDPGenericServer::C_maxHandedDatagrams; i < sent; ++i)
        expected.push_back(errorLine("XUDPGenericServer->run: Datagram from 127.0.0.2:" + std::to_string(second.port())
                                     + " for the device 127.0.0.2 dropped: "
                                     + std::to_string(XUDPGenericServer::C_maxHandedDatagrams) + " are waiting already"));
    EXPECT_EQ(lines, expected);

    idle.XbeginReading();
    unsigned char message[C_genericReceiveBufferSize];
    for (int i = 0; i < XUDPGenericServer::C_maxHandedDatagrams; ++i)
    {
        const int length = idle.xreadNextMessage(message, sizeof(message), 0);
        ASSERT_GT(length, 0);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(message), static_cast<size_t>(length)), std::to_string(i));
    }
    EXPECT_EQ(idle.xreadNextMessage(message, sizeof(message), XUDPGenericServer::C_waitMs), -1);
}

// The held bytes are one sender's: a datagram of another address, or of another port of the
// same address, drops them before it joins, so it finishes no frame begun by the first.
TEST_F(UDPGenericServerReaders, AFrameBegunByOneSenderIsNotFinishedByAnother)
{
    StartStopReading reading;
    ASSERT_TRUE(reading.ok);
    auto& device = reading.device;
    const int port = reading.port;
    const auto next = [&] { return reading.next(5000); };

    for (const char* address : { "127.0.0.2", "127.0.0.1" })
    {
        SCOPED_TRACE(address);
        Sender other(address);
        ASSERT_TRUE(other.bound);
        ASSERT_TRUE(device.send(port, "\x02\x31\x03\x02\x32"));
        ASSERT_TRUE(other.send(port, "\x33\x03"));
        EXPECT_EQ(next(), "\x02\x31\x03");
        EXPECT_EQ(next(), "") << "the other sender's stop ends nothing of the device's";
        // The other sender's own frames come as any sender's.
        ASSERT_TRUE(other.send(port, "\x02\x36\x03\x02\x37"));
        ASSERT_TRUE(other.send(port, "\x38\x03"));
        EXPECT_EQ(next(), "\x02\x36\x03");
        EXPECT_EQ(next(), "\x02\x37\x38\x03");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UDPGenericServerReaders,
    ::testing::Values(
        // The frame begun after the first message is held and finished by the next datagram's
        // stop; a stop before the start ends nothing.
        ReaderCase { "StartStop", "TRANSPORT=\"1\" FRAME_TYPE=\"1\" START_BYTES=\"02\" STOP_BYTES=\"03\"",
                     { "\x41\x02\x31\x32\x03\x02\x33", "\x34\x03", "\x03\x02\x35\x03" }, 1024,
                     { "\x02\x31\x32\x03", "\x02\x33\x34\x03", "\x02\x35\x03", "" }, {} },
        // A frame begun alone in a datagram goes with the call that read it: the whole frame
        // of the next datagram is not read into the bytes that call drops.
        ReaderCase { "StartStopBegunFrameAlone", "TRANSPORT=\"1\" FRAME_TYPE=\"1\" START_BYTES=\"02\" STOP_BYTES=\"03\"",
                     { "\x02\x31", "\x02\x32\x03" }, 1024, { "", "\x02\x32\x03" }, {} },
        // Two messages of one datagram come one per call, even with no datagram after them;
        // the rest joins the next datagram.
        ReaderCase { "Stop", "TRANSPORT=\"1\" FRAME_TYPE=\"2\" STOP_BYTES=\"0d\"", { "A\rB\rC", "D\r" }, 1024,
                     { "A\r", "B\r", "CD\r", "" }, {} },
        // What does not fit behind the held bytes is lost, the stop with it: the full buffer
        // holds no message and is dropped.
        ReaderCase { "StartStopFullBuffer", "TRANSPORT=\"1\" FRAME_TYPE=\"1\" START_BYTES=\"02\" STOP_BYTES=\"03\"",
                     { "\x02\x41\x03\x02" + std::string(1000, 'x'), std::string(100, 'y') + "\x03" }, 1024,
                     { "\x02\x41\x03", "", "" }, {} },
        ReaderCase { "IPFrame", "TRANSPORT=\"1\" FRAME_TYPE=\"4\"", { "AB", "C\rD" }, 1024, { "AB", "C\rD", "" }, {} },
        ReaderCase { "FixedLength", "TRANSPORT=\"1\" FRAME_TYPE=\"3\" FIXED_LENGTH=\"2\"", { "AB" }, 1024, { "", "" }, {} },
        ReaderCase { "LengthInMessage", "TRANSPORT=\"1\" FRAME_TYPE=\"5\" LENGTH_SIZE=\"1\" LENGTH_START=\"0\"",
                     { "\x01" "A" }, 1024, { "", "" }, {} },
        ReaderCase { "LengthInMessageWithStartStop",
                     "TRANSPORT=\"1\" FRAME_TYPE=\"6\" LENGTH_SIZE=\"1\" LENGTH_START=\"1\" START_BYTES=\"02\" STOP_BYTES=\"03\"",
                     { "\x02\x01\x03" }, 1024, { "", "" }, {} },
        ReaderCase { "NoFraming", "TRANSPORT=\"1\" FRAME_TYPE=\"0\"", { "A\r" }, 1024, { "", "" }, {} },
        // A message larger than the caller's buffer is dropped with its reader's line; the
        // next one of the same datagram still comes.
        ReaderCase { "StopTooLarge", "TRANSPORT=\"1\" FRAME_TYPE=\"2\" STOP_BYTES=\"0d\"", { "ABC\rD\r" }, 2, { "", "D\r" },
                     { "XUDPGenericServer::xreadNextStopFramingMessage: Error Processing message. Buffer too small to hold "
                       "message. Skipped!" } },
        ReaderCase { "StartStopTooLarge", "TRANSPORT=\"1\" FRAME_TYPE=\"1\" START_BYTES=\"02\" STOP_BYTES=\"03\"",
                     { "\x02\x31\x32\x03" }, 3, { "" },
                     { "XUDPGenericServer::xreadNextStartStopFramingMessage: Error Processing message. Buffer too small to "
                       "hold message. Skipped!" } },
        ReaderCase { "IPFrameTooLarge", "TRANSPORT=\"1\" FRAME_TYPE=\"4\"", { "ABCD", "E" }, 3, { "", "E" },
                     { "XUDPGenericServer::xreadNextIPFramingMessage: Error Processing message. Buffer too small to hold "
                       "message. Skipped!" } }),
    [](const ::testing::TestParamInfo<ReaderCase>& info) { return std::string(info.param.name); });
} // namespace
