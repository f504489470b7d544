// The UDP server of described protocols: datagrams of the device cut into messages by the
// framing, reported with the device's address and the configured port, and datagrams of any
// other sender dropped.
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

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> messages;
    std::vector<std::string> origins;
};

/** A datagram sender bound to a loopback address of its choice. */
class Sender
{
public:
    explicit Sender(const char* address)
    {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local {};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, address, &local.sin_addr);
        bound = ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) == 0;
    }
    ~Sender() { ::close(fd); }

    bool send(int port, const std::string& bytes)
    {
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to))
               == static_cast<ssize_t>(bytes.size());
    }

    int fd = -1;
    bool bound = false;
};

class UDPGenericServerTest : public LogCaptureTest
{
protected:
    void start(const std::string& attributes)
    {
        description = described(attributes);
        bool ok = false;
        server = std::make_unique<XUDPGenericServer>("127.0.0.1", 0, description.get(), ok);
        ASSERT_TRUE(ok);
        port = server->XgetLocalServerPort();
        server->XaddGenericMessageListener(&recorder);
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

TEST_F(UDPGenericServerTest, StartStopFramingKeepsTheRestForTheNextDatagram)
{
    start("TRANSPORT=\"1\" FRAME_TYPE=\"1\" START_BYTES=\"02\" STOP_BYTES=\"03\"");
    Sender device("127.0.0.1");
    ASSERT_TRUE(device.send(port, "\x41\x02\x31\x32\x03\x42"));
    ASSERT_TRUE(recorder.waitFor(1));
    EXPECT_EQ(recorder.received()[0], "\x02\x31\x32\x03");
    // The stop before the start is not the stop; the frame completes over two datagrams.
    ASSERT_TRUE(device.send(port, "\x03\x02\x33"));
    ASSERT_TRUE(device.send(port, "\x34\x03"));
    ASSERT_TRUE(recorder.waitFor(2));
    EXPECT_EQ(recorder.received()[1], "\x02\x33\x34\x03");
    EXPECT_EQ(recorder.origins[1], "1 127.0.0.1:0");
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

TEST_F(UDPGenericServerTest, OtherSendersAreDropped)
{
    start("TRANSPORT=\"1\" FRAME_TYPE=\"4\"");
    Sender stranger("127.0.0.2");
    Sender device("127.0.0.1");
    ASSERT_TRUE(stranger.bound);
    XLogger::C_CurrentLogLevel = XLOG_DEBUG;
    std::vector<LoggedLine> lines = capturedLog([&] {
        ASSERT_TRUE(stranger.send(port, "forged"));
        ASSERT_TRUE(device.send(port, "real"));
        ASSERT_TRUE(recorder.waitFor(1));
    });
    XLogger::C_CurrentLogLevel = XLOG_ERROR;
    // On loopback the stranger's datagram is queued before the device's, so it has been read
    // (and dropped) by the time the device's message is delivered.
    EXPECT_EQ(recorder.received(), std::vector<std::string>({ "real" }));
    bool logged = false;
    for (const auto& line : lines)
        logged = logged || line.message.rfind("XUDPGenericServer->run: Datagram from 127.0.0.2:", 0) == 0;
    EXPECT_TRUE(logged);
}
} // namespace
