// The service of described protocols end to end at 127.0.0.1: a device played on plain sockets
// speaks a TCP and a UDP described protocol. Start-up messages in order with their gaps,
// periodic messages on the 200 ms rounds, sequence numbers per target, frames of the device
// reaching the listeners, a write with its reply read back, a UDP write through the device's
// server, two devices of one protocol on one fixed server port, the registration errors, and
// unregistering and clearing.
#include "GenericServiceTestSupport.h"
#include "net/ClientPoolTestSupport.h"

#include "foundation/XLiteral.h"
#include "generic/GenericTestSupport.h"
#include "generic/XGenericDSPService.h"
#include "generic/XGenericProtocolDescription.h"
#include "parameter/XDSPGenericParameterID.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

using namespace dravik::test;

namespace
{
const juce::String C_host = "127.0.0.1";

std::unique_ptr<XGenericProtocolDescription> described(const std::string& xml)
{
    auto element = dravik::test::generic::element(xml);
    auto description = std::make_unique<XGenericProtocolDescription>();
    description->XloadXML(element.get());
    return description;
}

std::string tcpProtocol(int port)
{
    return "<DEFINITION REMOTE_PORT=\"" + std::to_string(port)
           + "\" TRANSPORT=\"0\" TCP_KEEP=\"TRUE\" FRAME_TYPE=\"2\" STOP_BYTES=\"0d\" PROCESS_MESSAGE_ID_LIST=\"4 5\">"
             "<TCP_START_MESSAGE><OUT_MESSAGE MESSAGE_ID=\"1\" MSG_SEND_GAP=\"150\"/><OUT_MESSAGE MESSAGE_ID=\"2\"/></TCP_START_MESSAGE>"
             "<TCP_PERIODIC_MESSAGE><OUT_MESSAGE MESSAGE_ID=\"3\" PERIODIC_TIME=\"400\"/></TCP_PERIODIC_MESSAGE>"
             "<KEY_PARAM_ID ID=\"0\" PARAM_ID_D_TYPE=\"2\" NAME=\"Channel\" DEFAULT=\"1\"/>"
             "<MSG ID=\"1\"><FIELD ID=\"0\" DEFINED_V=\"HELLO\" FIELD_D_TYPE=\"30\" WIDTH=\"5\"/>"
             "<FIELD ID=\"1\" IS_SEQUENCE_NUMBER=\"TRUE\" FIELD_D_TYPE=\"10\" WIDTH=\"1\"/><FIELD ID=\"2\" DEFINED_V=\"0d\" FIELD_D_TYPE=\"0\" WIDTH=\"1\"/></MSG>"
             "<MSG ID=\"2\"><FIELD ID=\"0\" DEFINED_V=\"LOGIN\" FIELD_D_TYPE=\"30\" WIDTH=\"5\"/>"
             "<FIELD ID=\"1\" IS_SEQUENCE_NUMBER=\"TRUE\" FIELD_D_TYPE=\"10\" WIDTH=\"1\"/><FIELD ID=\"2\" DEFINED_V=\"0d\" FIELD_D_TYPE=\"0\" WIDTH=\"1\"/></MSG>"
             "<MSG ID=\"3\"><FIELD ID=\"0\" DEFINED_V=\"PING\" FIELD_D_TYPE=\"30\" WIDTH=\"4\"/>"
             "<FIELD ID=\"1\" IS_SEQUENCE_NUMBER=\"TRUE\" FIELD_D_TYPE=\"10\" WIDTH=\"1\"/><FIELD ID=\"2\" DEFINED_V=\"0d\" FIELD_D_TYPE=\"0\" WIDTH=\"1\"/></MSG>"
             "<MSG ID=\"4\" IN_OUT=\"1\"><FIELD ID=\"0\" DEFINED_V=\"V\" FIELD_D_TYPE=\"30\" WIDTH=\"1\" VALIDATE=\"TRUE\"/>"
             "<FIELD ID=\"1\" IS_KEY=\"TRUE\" PARAM_NUM=\"0\" FIELD_D_TYPE=\"10\" WIDTH=\"1\"/>"
             "<FIELD ID=\"2\" IS_VALUE=\"TRUE\" FIELD_D_TYPE=\"15\" WIDTH=\"2\"/><FIELD ID=\"3\" DEFINED_V=\"0d\" FIELD_D_TYPE=\"0\" WIDTH=\"1\"/>"
             "<PROCESS_PROXY ID=\"0\" KEY_FIELDS=\"1\" VALUE_FIELD=\"2\" VALUE_BIT_MASK=\"0x0f\" CREATE_PROXY_IF_NEEDED=\"TRUE\"/></MSG>"
             "<MSG ID=\"5\" IN_OUT=\"1\"><FIELD ID=\"0\" DEFINED_V=\"A\" FIELD_D_TYPE=\"30\" WIDTH=\"1\" VALIDATE=\"TRUE\"/>"
             "<FIELD ID=\"1\" IS_KEY=\"TRUE\" PARAM_NUM=\"0\" FIELD_D_TYPE=\"10\" WIDTH=\"1\"/>"
             "<FIELD ID=\"2\" IS_VALUE=\"TRUE\" FIELD_D_TYPE=\"15\" WIDTH=\"2\"/><FIELD ID=\"3\" DEFINED_V=\"0d\" FIELD_D_TYPE=\"0\" WIDTH=\"1\"/>"
             "<PROCESS_PROXY ID=\"0\" KEY_FIELDS=\"1\" VALUE_FIELD=\"2\"/></MSG>"
             "<MSG ID=\"6\"><FIELD ID=\"0\" DEFINED_V=\"W\" FIELD_D_TYPE=\"30\" WIDTH=\"1\"/>"
             "<FIELD ID=\"1\" IS_KEY=\"TRUE\" PARAM_NUM=\"0\" FIELD_D_TYPE=\"10\" WIDTH=\"1\"/>"
             "<FIELD ID=\"2\" IS_VALUE=\"TRUE\" FIELD_D_TYPE=\"15\" WIDTH=\"2\"/>"
             "<FIELD ID=\"3\" IS_SEQUENCE_NUMBER=\"TRUE\" FIELD_D_TYPE=\"10\" WIDTH=\"1\"/><FIELD ID=\"4\" DEFINED_V=\"0d\" FIELD_D_TYPE=\"0\" WIDTH=\"1\"/></MSG>"
             "</DEFINITION>";
}

/** The server's port is chosen by the system unless one is given (it is then also the port
    messages leave from); polled, the device is sent a poll every 200 ms. */
std::string udpProtocol(int devicePort, int serverPort = 0, bool polled = true)
{
    return "<DEFINITION REMOTE_PORT=\"" + std::to_string(devicePort) + "\" TRANSPORT=\"1\" NEED_UDP_SERVER=\"TRUE\" UDP_SERVER_PORT=\""
           + std::to_string(serverPort) + "\" LOCAL_UDP_PORT=\"" + std::to_string(serverPort)
           + "\" FRAME_TYPE=\"2\" STOP_BYTES=\"0d\" PROCESS_MESSAGE_ID_LIST=\"2\">"
           + (polled ? "<UDP_PERIODIC_MESSAGE><OUT_MESSAGE MESSAGE_ID=\"1\" PERIODIC_TIME=\"200\"/></UDP_PERIODIC_MESSAGE>" : "")
           + "<KEY_PARAM_ID ID=\"0\" PARAM_ID_D_TYPE=\"2\" NAME=\"Output\" DEFAULT=\"0\"/>"
             "<MSG ID=\"1\"><FIELD ID=\"0\" DEFINED_V=\"P\" FIELD_D_TYPE=\"30\" WIDTH=\"1\"/>"
             "<FIELD ID=\"1\" IS_DYNAMIC_UDP_PORT=\"TRUE\" FIELD_D_TYPE=\"11\" WIDTH=\"2\"/><FIELD ID=\"2\" DEFINED_V=\"0d\" FIELD_D_TYPE=\"0\" WIDTH=\"1\"/></MSG>"
             "<MSG ID=\"2\" IN_OUT=\"1\"><FIELD ID=\"0\" DEFINED_V=\"R\" FIELD_D_TYPE=\"30\" WIDTH=\"1\" VALIDATE=\"TRUE\"/>"
             "<FIELD ID=\"1\" IS_KEY=\"TRUE\" PARAM_NUM=\"0\" FIELD_D_TYPE=\"10\" WIDTH=\"1\"/>"
             "<FIELD ID=\"2\" IS_VALUE=\"TRUE\" FIELD_D_TYPE=\"10\" WIDTH=\"1\"/><FIELD ID=\"3\" DEFINED_V=\"0d\" FIELD_D_TYPE=\"0\" WIDTH=\"1\"/>"
             "<PROCESS_PROXY ID=\"0\" KEY_FIELDS=\"1\" VALUE_FIELD=\"2\"/></MSG>"
             "<MSG ID=\"3\"><FIELD ID=\"0\" DEFINED_V=\"S\" FIELD_D_TYPE=\"30\" WIDTH=\"1\"/>"
             "<FIELD ID=\"1\" IS_KEY=\"TRUE\" PARAM_NUM=\"0\" FIELD_D_TYPE=\"10\" WIDTH=\"1\"/>"
             "<FIELD ID=\"2\" IS_VALUE=\"TRUE\" FIELD_D_TYPE=\"10\" WIDTH=\"1\"/><FIELD ID=\"3\" DEFINED_V=\"0d\" FIELD_D_TYPE=\"0\" WIDTH=\"1\"/></MSG>"
             "</DEFINITION>";
}

struct Update
{
    int key;
    int value;
    bool create;
    juce::uint64 physicalID;
};

class RecordingServiceListener : public XGenericDSPServiceListener
{
public:
    void XDSPGenericDataUpdated(XDSPGenericParameterID* parameterID, const juce::var& value, bool createProxy) override
    {
        unsigned char key = 0;
        parameterID->XreadKeyAttr(0, key);
        std::lock_guard<std::mutex> guard(mutex);
        updates.push_back({ key, static_cast<int>(value), createProxy, parameterID->XgetDevicePhysicalID() });
        changed.notify_all();
    }

    bool waitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return eventually(changed, lock, [&] { return updates.size() >= count; });
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Update> updates;
};

class GenericDSPServiceTest : public SteppedTickTest
{
protected:
    void SetUp() override
    {
        SteppedTickTest::SetUp();
        service = std::make_unique<XGenericDSPService>();
        service->XaddDSPServiceListener(&listener);
        ASSERT_TRUE(startTestService(*service));
    }

    void TearDown() override
    {
        stopTestService(*service);
        service.reset();
        SteppedTickTest::TearDown();
    }

    RecordingServiceListener listener;
    std::unique_ptr<XGenericDSPService> service;
};

std::string bytes(std::initializer_list<int> list)
{
    std::string out;
    for (int b : list)
        out.push_back(static_cast<char>(b));
    return out;
}

TEST_F(GenericDSPServiceTest, TcpDeviceEndToEnd)
{
    RawListener device;
    auto protocol = described(tcpProtocol(device.port()));
    juce::String error;

    const auto begun = std::chrono::steady_clock::now();
    std::thread registration([&] { EXPECT_TRUE(service->XregisterGenericProtocolProcessing(C_host, protocol.get(), nullptr, error)); });
    const int connection = device.accept();
    ASSERT_GE(connection, 0);
    // Start-up messages in order, with their own sequence numbers from 0, the second at least
    // the gap after the first.
    EXPECT_EQ(RawListener::read(connection, 7), "HELLO" + bytes({ 0, 0x0D }));
    EXPECT_EQ(RawListener::read(connection, 7), "LOGIN" + bytes({ 1, 0x0D }));
    const auto second = std::chrono::steady_clock::now();
    registration.join();
    EXPECT_GE(second - begun, std::chrono::milliseconds(150));

    // Periodic messages carry 0 and come on the rounds.
    EXPECT_EQ(RawListener::read(connection, 6), "PING" + bytes({ 0, 0x0D }));
    EXPECT_EQ(RawListener::read(connection, 6), "PING" + bytes({ 0, 0x0D }));

    // A frame of the device reaches the listeners with its key, the masked value and the
    // create flag; the key names the device.
    ASSERT_TRUE(RawListener::write(connection, bytes({ 'V', 3, 0x12, 0x34, 0x0D })));
    ASSERT_TRUE(listener.waitFor(1));
    {
        std::lock_guard<std::mutex> guard(listener.mutex);
        EXPECT_EQ(listener.updates[0].key, 3);
        EXPECT_EQ(listener.updates[0].value, 4);
        EXPECT_TRUE(listener.updates[0].create);
        EXPECT_EQ(listener.updates[0].physicalID, 0x0F0000007F000001ull);
    }

    // A write with its reply read back: the write takes the next sequence number of the target.
    XDSPGenericParameterID key;
    protocol->XinitializeParameterIDData(&key);
    key.XreplaceKeyAttr(0, static_cast<unsigned char>(9));
    key.XsetDeviceIPAddress(C_host);
    std::thread peer([&] {
        std::string got;
        while (got.size() < 6)
        {
            got = RawListener::read(connection, 6);
            if (got.rfind("PING", 0) == 0)
                got.clear(); // a periodic message in between
        }
        EXPECT_EQ(got, bytes({ 'W', 9, 0x01, 0x2C, 2, 0x0D }));
        RawListener::write(connection, bytes({ 'A', 9, 0x01, 0x2D, 0x0D }));
    });
    EXPECT_TRUE(service->XsendDSPTCPCommand(protocol.get(), protocol->XgetMessageDefinition(6),
                                            protocol->XgetMessageDefinition(5), &key, nullptr, juce::var(300)));
    peer.join();
    ASSERT_TRUE(listener.waitFor(2));
    {
        std::lock_guard<std::mutex> guard(listener.mutex);
        EXPECT_EQ(listener.updates[1].key, 9);
        EXPECT_EQ(listener.updates[1].value, 301);
        EXPECT_FALSE(listener.updates[1].create);
    }
}

/** One frame of the stop-framed test protocol: the bytes up to and including the next CR. */
std::string readFrame(int connection)
{
    std::string frame;
    while (frame.empty() || frame.back() != '\r')
    {
        const std::string next = RawListener::read(connection, 1);
        if (next.empty())
            break;
        frame += next;
    }
    return frame;
}

TEST_F(GenericDSPServiceTest, ADeviceThatDroppedTheConnectionGetsTheNextWriteOnANewOneWithoutTheStartupMessages)
{
    RawListener device;
    auto protocol = described(tcpProtocol(device.port()));
    juce::String error;
    std::thread registration([&] { EXPECT_TRUE(service->XregisterGenericProtocolProcessing(C_host, protocol.get(), nullptr, error)); });
    int connection = device.accept();
    ASSERT_GE(connection, 0);
    EXPECT_EQ(readFrame(connection), "HELLO" + bytes({ 0, 0x0D }));
    EXPECT_EQ(readFrame(connection), "LOGIN" + bytes({ 1, 0x0D }));
    registration.join();

    // The device drops the connection; the next write opens a new one for itself: the start-up
    // messages went out on the connection the client still holds, and are not sent again (a
    // periodic message may come before the write).
    ::shutdown(connection, SHUT_RDWR);
    XDSPGenericParameterID key;
    protocol->XinitializeParameterIDData(&key);
    key.XreplaceKeyAttr(0, static_cast<unsigned char>(9));
    key.XsetDeviceIPAddress(C_host);
    EXPECT_TRUE(service->XsendDSPTCPCommand(protocol.get(), protocol->XgetMessageDefinition(6), nullptr, &key, nullptr,
                                            juce::var(300)));
    connection = device.accept();
    ASSERT_GE(connection, 0);
    std::string frame = readFrame(connection);
    for (int skipped = 0; frame.rfind("PING", 0) == 0 && skipped < 5; ++skipped)
        frame = readFrame(connection);
    EXPECT_EQ(frame, bytes({ 'W', 9, 0x01, 0x2C, 2, 0x0D }));
}

TEST_F(GenericDSPServiceTest, UdpDeviceThroughItsServer)
{
    UdpPeer device;
    auto protocol = described(udpProtocol(device.port()));
    juce::String error;
    ASSERT_TRUE(service->XregisterGenericProtocolProcessing(C_host, protocol.get(), nullptr, error)) << error;
    const int bound = service->XgetBoundUDPPort(C_host, protocol.get());
    ASSERT_GT(bound, 0);

    // The periodic poll carries the port of the device's server. Taken one at a time: the
    // polls never pause for long.
    std::vector<std::string> polls;
    ASSERT_TRUE(eventually([&] {
        if (auto got = device.receiveOne(std::chrono::milliseconds(50)))
            polls.push_back(*got);
        return polls.size() >= 2;
    }));
    EXPECT_EQ(polls[0], bytes({ 'P', (bound >> 8) & 0xFF, bound & 0xFF, 0x0D }));

    // The device answers the server's port: the frame reaches the listeners.
    ASSERT_TRUE(device.sendTo(bound, bytes({ 'R', 5, 77, 0x0D })));
    ASSERT_TRUE(listener.waitFor(1));
    {
        std::lock_guard<std::mutex> guard(listener.mutex);
        EXPECT_EQ(listener.updates[0].key, 5);
        EXPECT_EQ(listener.updates[0].value, 77);
    }

    // A write goes out through the bound server.
    XDSPGenericParameterID key;
    protocol->XinitializeParameterIDData(&key);
    key.XreplaceKeyAttr(0, static_cast<unsigned char>(6));
    key.XsetDeviceIPAddress(C_host);
    EXPECT_TRUE(service->XsendDSPUDPCommand(protocol.get(), protocol->XgetMessageDefinition(3), &key, nullptr, juce::var(8)));
    ASSERT_TRUE(eventually([&] { return device.receiveOne(std::chrono::milliseconds(50)) == bytes({ 'S', 6, 8, 0x0D }); }));

    // A second registration of the same server fails with its text; unregistering frees it.
    juce::String second;
    EXPECT_FALSE(service->XregisterGenericProtocolProcessing(C_host, protocol.get(), nullptr, second));
    EXPECT_EQ(second, XLiteral::XgetString(static_cast<XLiteralID>(239)) + "127.0.0.1:0");
    EXPECT_EQ(service->XgetNumberOfUDPServers(), 1);
    EXPECT_TRUE(service->XunregisterGenericProtocolProcessing(C_host, protocol.get()));
    EXPECT_EQ(service->XgetNumberOfUDPServers(), 0);
    EXPECT_TRUE(service->XclearAllGenericProtocolProcessing());
    EXPECT_TRUE(eventually([&] { return service->XgetNumberOfProcessingLists() == 0; }));
}

TEST_F(GenericDSPServiceTest, UdpWritesToADeviceWithoutAServerOfOursCountTheirSequenceNumbers)
{
    // The device is reached through the UDP client only: its writes still take one sequence
    // number after another, from 0.
    UdpPeer device;
    auto protocol = described("<DEFINITION REMOTE_PORT=\"" + std::to_string(device.port())
                              + "\" TRANSPORT=\"1\" FRAME_TYPE=\"4\"><KEY_PARAM_ID ID=\"0\" PARAM_ID_D_TYPE=\"2\" NAME=\"Output\" DEFAULT=\"0\"/>"
                                "<MSG ID=\"1\"><FIELD ID=\"0\" DEFINED_V=\"Q\" FIELD_D_TYPE=\"30\" WIDTH=\"1\"/>"
                                "<FIELD ID=\"1\" IS_SEQUENCE_NUMBER=\"TRUE\" FIELD_D_TYPE=\"10\" WIDTH=\"1\"/>"
                                "<FIELD ID=\"2\" IS_VALUE=\"TRUE\" FIELD_D_TYPE=\"10\" WIDTH=\"1\"/></MSG></DEFINITION>");
    juce::String error;
    ASSERT_TRUE(service->XregisterGenericProtocolProcessing(C_host, protocol.get(), nullptr, error)) << error;
    EXPECT_EQ(service->XgetNumberOfUDPServers(), 0);
    XDSPGenericParameterID key;
    protocol->XinitializeParameterIDData(&key);
    key.XsetDeviceIPAddress(C_host);
    std::vector<std::string> got;
    for (int value = 7; value < 10; ++value)
    {
        ASSERT_TRUE(service->XsendDSPUDPCommand(protocol.get(), protocol->XgetMessageDefinition(1), &key, nullptr, juce::var(value)));
        const auto datagram = device.receiveOne(C_WaitLimit);
        ASSERT_TRUE(datagram.has_value());
        got.push_back(*datagram);
    }
    EXPECT_EQ(got, std::vector<std::string>({ bytes({ 'Q', 0, 7 }), bytes({ 'Q', 1, 8 }), bytes({ 'Q', 2, 9 }) }));
}

// Two devices of one protocol whose server has a fixed port: each device gets a server of its
// own on that port, and whichever of them the system hands a datagram to, the frame reaches the
// listeners in the name of the device that sent it. A frame begun by one device is never
// finished by the other's datagram.
TEST_F(GenericDSPServiceTest, TwoDevicesOfOneProtocolOnOneFixedPort)
{
    const int port = freeUdpPort();
    ASSERT_GT(port, 0);
    Sender second("127.0.0.2");
    Sender third("127.0.0.3");
    ASSERT_TRUE(second.bound && third.bound);
    // The devices listen on one port of their own; the third device's is the protocol's.
    Sender secondListening("127.0.0.2", third.port());
    ASSERT_TRUE(secondListening.bound);
    auto protocol = described(udpProtocol(third.port(), port, false));
    juce::String error;
    ASSERT_TRUE(service->XregisterGenericProtocolProcessing("127.0.0.2", protocol.get(), nullptr, error)) << error;
    ASSERT_TRUE(service->XregisterGenericProtocolProcessing("127.0.0.3", protocol.get(), nullptr, error)) << error;
    ASSERT_EQ(service->XgetBoundUDPPort("127.0.0.2", protocol.get()), port);
    ASSERT_EQ(service->XgetBoundUDPPort("127.0.0.3", protocol.get()), port);

    const juce::uint64 secondID = 0x0F0000007F000002ull;
    const juce::uint64 thirdID = 0x0F0000007F000003ull;

    ASSERT_TRUE(second.send(port, bytes({ 'R', 2, 20, 0x0D })));
    ASSERT_TRUE(third.send(port, bytes({ 'R', 3, 30, 0x0D })));
    // The second device begins a frame after a whole one; the third device's datagram that
    // follows at once would end it. The third device's next frame comes after that datagram
    // on the same server, so once it is there nothing of the two is still under way.
    ASSERT_TRUE(second.send(port, bytes({ 'R', 4, 40, 0x0D, 'R', 5 })));
    ASSERT_TRUE(third.send(port, bytes({ 42, 0x0D })));
    ASSERT_TRUE(third.send(port, bytes({ 'R', 6, 60, 0x0D })));
    ASSERT_TRUE(listener.waitFor(4));

    std::vector<std::tuple<juce::uint64, int, int>> got;
    {
        std::lock_guard<std::mutex> guard(listener.mutex);
        for (const auto& update : listener.updates)
            got.emplace_back(update.physicalID, update.key, update.value);
    }
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::tuple<juce::uint64, int, int>> {
                       { secondID, 2, 20 }, { secondID, 4, 40 }, { thirdID, 3, 30 }, { thirdID, 6, 60 } }));

    // Writes leave from the shared port for either device; once the device whose server they
    // left through is gone, through the other server of the port.
    const auto write = [&](const char* address, int output, int value) {
        XDSPGenericParameterID key;
        protocol->XinitializeParameterIDData(&key);
        key.XreplaceKeyAttr(0, static_cast<unsigned char>(output));
        key.XsetDeviceIPAddress(address);
        return service->XsendDSPUDPCommand(protocol.get(), protocol->XgetMessageDefinition(3), &key, nullptr, juce::var(value));
    };
    const auto expected = [&](int output, int value) {
        return std::make_optional(std::make_pair(bytes({ 'S', output, value, 0x0D }), port));
    };
    EXPECT_TRUE(write("127.0.0.2", 1, 11));
    EXPECT_EQ(secondListening.receiveOne(std::chrono::milliseconds(5000)), expected(1, 11));
    EXPECT_TRUE(write("127.0.0.3", 1, 12));
    EXPECT_EQ(third.receiveOne(std::chrono::milliseconds(5000)), expected(1, 12));
    EXPECT_TRUE(service->XunregisterGenericProtocolProcessing("127.0.0.2", protocol.get()));
    EXPECT_EQ(service->XgetNumberOfUDPServers(), 1);
    EXPECT_TRUE(write("127.0.0.3", 2, 13));
    EXPECT_EQ(third.receiveOne(std::chrono::milliseconds(5000)), expected(2, 13));
    // The remaining server still reports its device's frames.
    ASSERT_TRUE(third.send(port, bytes({ 'R', 8, 80, 0x0D })));
    ASSERT_TRUE(listener.waitFor(5));
    {
        std::lock_guard<std::mutex> guard(listener.mutex);
        EXPECT_EQ(listener.updates[4].physicalID, thirdID);
        EXPECT_EQ(listener.updates[4].value, 80);
    }
    EXPECT_TRUE(service->XunregisterGenericProtocolProcessing("127.0.0.3", protocol.get()));
    EXPECT_EQ(service->XgetNumberOfUDPServers(), 0);
}

TEST_F(GenericDSPServiceTest, RegistrationErrors)
{
    RawListener device;
    auto protocol = described(tcpProtocol(device.port()));
    auto other = described(tcpProtocol(device.port()));
    juce::String error;
    std::thread registration([&] { EXPECT_TRUE(service->XregisterGenericProtocolProcessing(C_host, protocol.get(), nullptr, error)); });
    ASSERT_GE(device.accept(), 0);
    registration.join();

    // The same description again changes nothing; another one on the endpoint is refused.
    EXPECT_TRUE(service->XregisterGenericProtocolProcessing(C_host, protocol.get(), nullptr, error));
    const int lists = service->XgetNumberOfProcessingLists();
    auto lines = capturedLog([&] { EXPECT_FALSE(service->XregisterGenericProtocolProcessing(C_host, other.get(), nullptr, error)); });
    EXPECT_EQ(error, XLiteral::XgetString(static_cast<XLiteralID>(236)) + "127.0.0.1");
    EXPECT_EQ(service->XgetNumberOfProcessingLists(), lists);

    // A device that refuses: the start-up messages fail with texts 237 and 238.
    int refused = 0;
    {
        RawListener gone;
        refused = gone.port();
    }
    auto absent = described(tcpProtocol(refused));
    juce::String connectError;
    EXPECT_FALSE(service->XregisterGenericProtocolProcessing(C_host, absent.get(), nullptr, connectError));
    EXPECT_EQ(connectError, XLiteral::XgetString(static_cast<XLiteralID>(237)) + "127.0.0.1:" + juce::String(refused)
                                + XLiteral::XgetString(static_cast<XLiteralID>(238)));

    // Unregistering one never registered is logged and succeeds.
    auto never = described(tcpProtocol(1));
    lines = capturedLog([&] { EXPECT_TRUE(service->XunregisterGenericProtocolProcessing(C_host, never.get())); });
    // The service's own thread may log its periodic sends to the refused device meanwhile.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        errorLine("XGenericDSPService::XunregisterGenericProtocolProcessing: *** protocol not registered "
                                  "to TCP IP address:127.0.0.1:1")),
              lines.end());

    EXPECT_TRUE(service->XunregisterGenericProtocolProcessing(C_host, protocol.get()));
    EXPECT_TRUE(service->XclearAllGenericProtocolProcessing());
    EXPECT_TRUE(eventually([&] { return service->XgetNumberOfProcessingLists() == 0; }));
}
} // namespace
