// The 200 ms rounds of the service of described protocols, against devices played on plain
// sockets at 127.0.0.1. The rounds are stepped by the test (XrunRound, each call 200 ms) and
// the network tick too, so what a round sends is exact; time is measured only where a gap must
// have passed, as a lower bound on the kernel's arrival stamps or on the test's own clock.
// Also: start-up messages with their gaps, a device that is switched on only after its
// registration failed, a round that throws (which ends the thread), unregistering a device or
// clearing every registration while a round or one of its frames is being handled, and a service
// destroyed while its round runs.
#include "net/ClientPoolTestSupport.h"

#include "foundation/XLiteral.h"
#include "generic/GenericTestSupport.h"
#include "generic/XGenericDSPService.h"
#include "generic/XGenericProtocolDescription.h"
#include "parameter/XDSPGenericParameterID.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

using namespace dravik::test;

namespace
{
const juce::String C_host = "127.0.0.1";

/** Descriptions that a test has let go, deleted once the service and its connections have
    stopped: a connection's reader may still be handling a device's frame (with the device's
    description) when the test body ends, and a registered description must outlive that. */
std::vector<XGenericProtocolDescription*>& retiredDescriptions()
{
    static std::vector<XGenericProtocolDescription*> retired;
    return retired;
}

struct RetireDescription
{
    void operator()(XGenericProtocolDescription* description) const { retiredDescriptions().push_back(description); }
};

using Described = std::unique_ptr<XGenericProtocolDescription, RetireDescription>;

Described described(const std::string& xml)
{
    auto element = dravik::test::generic::element(xml);
    Described description(new XGenericProtocolDescription());
    description->XloadXML(element.get());
    return description;
}

/** A message of fixed text ended by CR. */
std::string textMessage(int id, const std::string& text)
{
    return "<MSG ID=\"" + std::to_string(id) + "\"><FIELD ID=\"0\" DEFINED_V=\"" + text
           + "\" FIELD_D_TYPE=\"30\" WIDTH=\"" + std::to_string(text.size())
           + "\"/><FIELD ID=\"1\" DEFINED_V=\"0d\" FIELD_D_TYPE=\"0\" WIDTH=\"1\"/></MSG>";
}

/** An outgoing entry; -1 leaves the attribute out. */
std::string outgoing(int id, int period = -1, int offset = -1, int gap = -1)
{
    std::string xml = "<OUT_MESSAGE MESSAGE_ID=\"" + std::to_string(id) + "\"";
    if (period >= 0)
        xml += " PERIODIC_TIME=\"" + std::to_string(period) + "\"";
    if (offset >= 0)
        xml += " MSG_START_OFFSET=\"" + std::to_string(offset) + "\"";
    if (gap >= 0)
        xml += " MSG_SEND_GAP=\"" + std::to_string(gap) + "\"";
    return xml + "/>";
}

/** The incoming message 'V' key value CR of the TCP devices below. */
const std::string C_valueMessage =
    "<MSG ID=\"20\" IN_OUT=\"1\"><FIELD ID=\"0\" DEFINED_V=\"V\" FIELD_D_TYPE=\"30\" WIDTH=\"1\" VALIDATE=\"TRUE\"/>"
    "<FIELD ID=\"1\" IS_KEY=\"TRUE\" PARAM_NUM=\"0\" FIELD_D_TYPE=\"10\" WIDTH=\"1\"/>"
    "<FIELD ID=\"2\" IS_VALUE=\"TRUE\" FIELD_D_TYPE=\"10\" WIDTH=\"1\"/><FIELD ID=\"3\" DEFINED_V=\"0d\" FIELD_D_TYPE=\"0\" WIDTH=\"1\"/>"
    "<PROCESS_PROXY ID=\"0\" KEY_FIELDS=\"1\" VALUE_FIELD=\"2\"/></MSG>";

/** A TCP device on the port: start-up messages, periodic messages, messages, and 'V' frames in;
    `attributes` are added to the description's own. */
std::string tcpDevice(int port, const std::string& startup, const std::string& periodic, const std::string& messages,
                      const std::string& attributes = "")
{
    return "<DEFINITION REMOTE_PORT=\"" + std::to_string(port)
           + "\" TRANSPORT=\"0\" TCP_KEEP=\"TRUE\" FRAME_TYPE=\"2\" STOP_BYTES=\"0d\" PROCESS_MESSAGE_ID_LIST=\"20\""
           + attributes + ">"
           + (startup.empty() ? "" : "<TCP_START_MESSAGE>" + startup + "</TCP_START_MESSAGE>")
           + (periodic.empty() ? "" : "<TCP_PERIODIC_MESSAGE>" + periodic + "</TCP_PERIODIC_MESSAGE>")
           + "<KEY_PARAM_ID ID=\"0\" PARAM_ID_D_TYPE=\"2\" NAME=\"Channel\" DEFAULT=\"0\"/>" + messages + C_valueMessage
           + "</DEFINITION>";
}

/** A UDP device without a server of ours: its periodic messages leave through the UDP client. */
std::string udpDevice(int port, const std::string& periodic, const std::string& messages)
{
    return "<DEFINITION REMOTE_PORT=\"" + std::to_string(port) + "\" TRANSPORT=\"1\" FRAME_TYPE=\"4\">"
           + "<UDP_PERIODIC_MESSAGE>" + periodic + "</UDP_PERIODIC_MESSAGE>"
           + "<KEY_PARAM_ID ID=\"0\" PARAM_ID_D_TYPE=\"2\" NAME=\"Output\" DEFAULT=\"0\"/>" + messages + "</DEFINITION>";
}

/** A UDP device that answers to a server of ours on a port the system chooses: 'P' polls every
    round, 'R' key value CR frames in, 'S' key value CR writes out. */
std::string udpDeviceWithServer(int port)
{
    return "<DEFINITION REMOTE_PORT=\"" + std::to_string(port)
           + "\" TRANSPORT=\"1\" NEED_UDP_SERVER=\"TRUE\" UDP_SERVER_PORT=\"0\" LOCAL_UDP_PORT=\"0\" FRAME_TYPE=\"2\""
             " STOP_BYTES=\"0d\" PROCESS_MESSAGE_ID_LIST=\"2\">"
           + "<UDP_PERIODIC_MESSAGE>" + outgoing(1, 200) + "</UDP_PERIODIC_MESSAGE>"
           + "<KEY_PARAM_ID ID=\"0\" PARAM_ID_D_TYPE=\"2\" NAME=\"Output\" DEFAULT=\"0\"/>" + textMessage(1, "P")
           + "<MSG ID=\"2\" IN_OUT=\"1\"><FIELD ID=\"0\" DEFINED_V=\"R\" FIELD_D_TYPE=\"30\" WIDTH=\"1\" VALIDATE=\"TRUE\"/>"
             "<FIELD ID=\"1\" IS_KEY=\"TRUE\" PARAM_NUM=\"0\" FIELD_D_TYPE=\"10\" WIDTH=\"1\"/>"
             "<FIELD ID=\"2\" IS_VALUE=\"TRUE\" FIELD_D_TYPE=\"10\" WIDTH=\"1\"/><FIELD ID=\"3\" DEFINED_V=\"0d\" FIELD_D_TYPE=\"0\" WIDTH=\"1\"/>"
             "<PROCESS_PROXY ID=\"0\" KEY_FIELDS=\"1\" VALUE_FIELD=\"2\"/></MSG>"
             "<MSG ID=\"3\"><FIELD ID=\"0\" DEFINED_V=\"S\" FIELD_D_TYPE=\"30\" WIDTH=\"1\"/>"
             "<FIELD ID=\"1\" IS_KEY=\"TRUE\" PARAM_NUM=\"0\" FIELD_D_TYPE=\"10\" WIDTH=\"1\"/>"
             "<FIELD ID=\"2\" IS_VALUE=\"TRUE\" FIELD_D_TYPE=\"10\" WIDTH=\"1\"/><FIELD ID=\"3\" DEFINED_V=\"0d\" FIELD_D_TYPE=\"0\" WIDTH=\"1\"/></MSG>"
             "</DEFINITION>";
}

std::string bytes(std::initializer_list<int> list)
{
    std::string out;
    for (int b : list)
        out.push_back(static_cast<char>(b));
    return out;
}

/** The next CR-ended frame of a TCP stream; empty when none came in time. */
std::string nextFrame(int connection)
{
    std::string frame;
    while (frame.empty() || frame.back() != '\r')
    {
        const auto got = RawListener::read(connection, 1);
        if (got.empty())
            return {};
        frame += got;
    }
    return frame;
}

/** A datagram with the kernel's arrival stamp, which no scheduling delay of the test moves. */
struct Stamped
{
    std::string bytes;
    std::chrono::nanoseconds arrived;
};

class StampingUdpPeer
{
public:
    StampingUdpPeer()
    {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof(on));
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t length = sizeof(address);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        boundPort = ntohs(address.sin_port);
        // The kernel turns its receive stamps on lazily: until it has, a datagram is stamped
        // when it is read rather than when it came, which would make the first datagrams of a
        // test seem to arrive late. Probe until a datagram's stamp precedes its read.
        liveStamps = eventually([&] {
            ::sendto(fd, "?", 1, 0, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
            pollfd pfd { fd, POLLIN, 0 };
            if (::poll(&pfd, 1, static_cast<int>(scaled(C_WaitLimit).count())) <= 0)
                return false;
            timespec before {};
            ::clock_gettime(CLOCK_REALTIME, &before);
            const Stamped probe = readOne();
            return probe.arrived.count() > 0
                   && probe.arrived < std::chrono::seconds(before.tv_sec) + std::chrono::nanoseconds(before.tv_nsec);
        });
    }
    ~StampingUdpPeer() { ::close(fd); }

    /** False when the kernel never stamped a datagram on its arrival. */
    bool stampsLive() const { return liveStamps; }
    StampingUdpPeer(const StampingUdpPeer&) = delete;
    StampingUdpPeer& operator=(const StampingUdpPeer&) = delete;

    int port() const { return boundPort; }

    /** The next datagram, or one with empty bytes when none came within the (scaled) limit. */
    Stamped receive(std::chrono::milliseconds limit = C_WaitLimit)
    {
        pollfd pfd { fd, POLLIN, 0 };
        if (::poll(&pfd, 1, static_cast<int>(scaled(limit).count())) <= 0)
            return {};
        return readOne();
    }

private:
    /** Reads the datagram waiting with its stamp. */
    Stamped readOne()
    {
        char buffer[2048];
        char control[256];
        iovec io { buffer, sizeof(buffer) };
        msghdr header {};
        header.msg_iov = &io;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof(control);
        const ssize_t n = ::recvmsg(fd, &header, 0);
        if (n <= 0)
            return {};
        Stamped out { std::string(buffer, static_cast<size_t>(n)), {} };
        for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c))
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS)
            {
                timespec stamp {};
                std::memcpy(&stamp, CMSG_DATA(c), sizeof(stamp));
                out.arrived = std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec);
            }
        return out;
    }

    int fd = -1;
    int boundPort = 0;
    bool liveStamps = false;
};

/** The service with a hand on the one step of a round that reaches the network. */
class WatchedService : public XGenericDSPService
{
public:
    ~WatchedService() override { stopThread(5000); }

    /** Called with the message's bytes before each periodic send; may block or throw. */
    std::function<void(const std::string& message)> beforeSend;

protected:
    void xsendPeriodicMessage(XGenericMessageProcessingList& list, int index, XTCPGenericClient* tcpClient,
                              XUDPGenericServer* server, XUDPClient* udpClient) override
    {
        if (beforeSend)
            beforeSend(std::string(reinterpret_cast<const char*>(list.XgetMessageBufferList()[index]),
                                   list.XgetMessageSizeList()[index]));
        XGenericDSPService::xsendPeriodicMessage(list, index, tcpClient, server, udpClient);
    }
};


struct Update
{
    int key;
    int value;
};

class RecordingServiceListener : public XGenericDSPServiceListener
{
public:
    /** The hook that runs on the thread that decoded a frame, before the update is recorded.
        Set under the lock: the frame that calls it comes through a socket, which orders
        nothing between the test's thread and the decoding one. */
    void setOnUpdate(std::function<void(int key)> hook)
    {
        std::lock_guard<std::mutex> guard(mutex);
        onUpdate = std::move(hook);
    }

    void XDSPGenericDataUpdated(XDSPGenericParameterID* parameterID, const juce::var& value, bool) override
    {
        unsigned char key = 0;
        parameterID->XreadKeyAttr(0, key);
        std::function<void(int key)> hook;
        {
            std::lock_guard<std::mutex> guard(mutex);
            hook = onUpdate;
        }
        if (hook)
            hook(key);
        std::lock_guard<std::mutex> guard(mutex);
        updates.push_back({ key, static_cast<int>(value) });
        changed.notify_all();
    }

    bool waitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return eventually(changed, lock, [&] { return updates.size() >= count; });
    }

    /** The key and value of every update so far, in order. */
    std::vector<std::pair<int, int>> keysAndValues()
    {
        std::lock_guard<std::mutex> guard(mutex);
        std::vector<std::pair<int, int>> out;
        for (const auto& update : updates)
            out.emplace_back(update.key, update.value);
        return out;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Update> updates;

private:
    std::function<void(int key)> onUpdate;
};

/** The service with its clients, its rounds stepped by the test (the thread is not started). */
class SteppedGenericService : public SteppedTickTest
{
protected:
    void SetUp() override
    {
        SteppedTickTest::SetUp();
        service = std::make_unique<WatchedService>();
        service->XaddDSPServiceListener(&listener);
        ASSERT_TRUE(service->XstartClient());
        ASSERT_TRUE(service->XstartService());
    }

    void TearDown() override
    {
        service->XstopService();
        service->XstopClient();
        service.reset();
        for (auto* description : retiredDescriptions())
            delete description;
        retiredDescriptions().clear();
        SteppedTickTest::TearDown();
    }

    /** Registers a TCP device; the device's end of the connection that the registration opens. */
    int registerTcp(RawListener& device, const XGenericProtocolDescription* protocol)
    {
        juce::String error;
        std::atomic<bool> registered { false };
        std::thread registration([&] { registered = service->XregisterGenericProtocolProcessing(C_host, protocol, nullptr, error); });
        const int connection = device.accept();
        registration.join();
        EXPECT_TRUE(registered) << error;
        return connection;
    }

    /** A marker frame through the device's own connection, after everything sent before it. */
    void mark(const XGenericProtocolDescription* protocol, int port, int round)
    {
        const std::string marker = "M" + std::to_string(round) + "\r";
        ASSERT_TRUE(service->XgetTCPClient()->XsendMessage(C_host, port, protocol, false, marker.data(),
                                                           static_cast<unsigned int>(marker.size())));
    }

    /** How many periodic messages the given number of rounds send. */
    int periodicSendsIn(int rounds)
    {
        int sent = 0;
        service->beforeSend = [&](const std::string&) { ++sent; };
        for (int i = 0; i < rounds; ++i)
            service->XrunRound();
        service->beforeSend = nullptr;
        return sent;
    }

    /** Goes on with the lists that wait out a send gap, as the thread would, until none waits. */
    void finishGaps()
    {
        int next = 0;
        EXPECT_TRUE(eventually([&] { return service->XcontinueAfterGaps(next) && next < 0; })) << "a list still waits";
    }

    /** The cleanup runs once more than 60 s of rounds have passed. */
    void stepPastTheCleanup()
    {
        for (int i = 0; i <= XGenericDSPService::C_cleanupEveryMs / XGenericDSPService::C_roundMs; ++i)
            service->XrunRound();
    }

    /** Whether the port is free again: a socket of ours binds it. */
    static bool udpPortFree(int port)
    {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        ::close(fd);
        return bound;
    }

    /** The listener held inside the device's next frame, on its server's thread; let go, it
        writes to the device through this service, as a proxy answering a value would. */
    struct HeldFrame
    {
        Gate gate;
        std::atomic<bool> listenerDone { false };
        XDSPGenericParameterID key;
    };

    void holdTheNextFrame(HeldFrame& held, const XGenericProtocolDescription* protocol)
    {
        protocol->XinitializeParameterIDData(&held.key);
        held.key.XreplaceKeyAttr(0, static_cast<unsigned char>(6));
        held.key.XsetDeviceIPAddress(C_host);
        listener.setOnUpdate([this, &held, protocol](int) {
            held.gate.wait();
            service->XsendDSPUDPCommand(protocol, protocol->XgetMessageDefinition(3), &held.key, nullptr, juce::var(8));
            service->XgetNumberOfProcessingLists();
            held.listenerDone = true;
        });
    }

    /** Runs the action (which stops the device's server) while the frame is held: the server
        leaves the maps first, and the action ends once the frame is let go. */
    void expectItEndsOnceTheFrameIsLetGo(HeldFrame& held, const std::function<void()>& action)
    {
        ASSERT_TRUE(held.gate.someoneWaits());
        std::atomic<bool> ended { false };
        std::thread acting([&] {
            action();
            ended = true;
        });
        EXPECT_TRUE(eventually([&] { return service->XgetNumberOfUDPServers() == 0; }));
        held.gate.release();
        EXPECT_TRUE(eventually([&] { return ended.load(); })) << "it waits for a listener that waits for it";
        acting.join();
        EXPECT_TRUE(held.listenerDone);
        EXPECT_TRUE(listener.waitFor(1));
    }

    RecordingServiceListener listener;
    std::unique_ptr<WatchedService> service;
};

TEST_F(SteppedGenericService, PeriodicMessagesFireOnTheirRounds)
{
    RawListener device;
    // A period 300 fires every second round, 1000 every fifth, a one-shot with offset 400 in the
    // third round only, a period 600 with offset 400 first in the second round.
    auto protocol = described(tcpDevice(device.port(), outgoing(1),
                                        outgoing(2, 300) + outgoing(3, 1000) + outgoing(4, -1, 400) + outgoing(5, 600, 400),
                                        textMessage(1, "S") + textMessage(2, "A") + textMessage(3, "B")
                                            + textMessage(4, "C") + textMessage(5, "D")));
    const int connection = registerTcp(device, protocol.get());
    ASSERT_GE(connection, 0);
    EXPECT_EQ(nextFrame(connection), "S\r");

    const std::vector<std::vector<std::string>> expected = {
        { "A\r", "B\r" }, { "D\r" }, { "A\r", "C\r" }, {}, { "A\r", "D\r" }, { "B\r" }, { "A\r" }, { "D\r" }, { "A\r" }, {},
        { "A\r", "B\r", "D\r" },
    };
    for (size_t round = 1; round <= expected.size(); ++round)
    {
        service->XrunRound();
        mark(protocol.get(), device.port(), static_cast<int>(round));
        std::vector<std::string> sent;
        const std::string marker = "M" + std::to_string(round) + "\r";
        for (std::string frame = nextFrame(connection); frame != marker; frame = nextFrame(connection))
        {
            ASSERT_FALSE(frame.empty()) << "no marker after round " << round;
            sent.push_back(frame);
        }
        EXPECT_EQ(sent, expected[round - 1]) << "round " << round;
    }
}

TEST_F(SteppedGenericService, SendGapsWithinARound)
{
    StampingUdpPeer device;
    ASSERT_TRUE(device.stampsLive());
    // The gap follows a sent message unless it is the list's last; the last one's gap is long
    // enough that a list which waited it out could not be mistaken for one that did not.
    const int lastGap = 10000;
    auto protocol = described(udpDevice(device.port(), outgoing(1, 200, -1, 150) + outgoing(2, 400) + outgoing(3, 200, -1, lastGap),
                                        textMessage(1, "P") + textMessage(2, "Q") + textMessage(3, "R")));
    juce::String error;
    ASSERT_TRUE(service->XregisterGenericProtocolProcessing(C_host, protocol.get(), nullptr, error)) << error;
    RawListener other;
    auto otherProtocol = described(tcpDevice(other.port(), outgoing(5), outgoing(4, 200), textMessage(5, "S") + textMessage(4, "O")));
    const int otherConnection = registerTcp(other, otherProtocol.get());
    ASSERT_GE(otherConnection, 0);
    EXPECT_EQ(nextFrame(otherConnection), "S\r");

    const std::vector<std::vector<std::string>> expected = { { "P\r", "Q\r", "R\r" }, { "P\r", "R\r" } };
    for (const auto& round : expected)
    {
        // The round sends up to the gap and goes on with the other device: the rest of the
        // list follows only once its gap has ended.
        service->XrunRound();
        EXPECT_EQ(nextFrame(otherConnection), "O\r");
        std::vector<Stamped> got { device.receive() };
        EXPECT_EQ(got[0].bytes, round[0]);
        EXPECT_EQ(device.receive(std::chrono::milliseconds(50)).bytes, "") << "the rest came before its gap";

        finishGaps();
        for (size_t i = 1; i < round.size(); ++i)
            got.push_back(device.receive());
        for (size_t i = 0; i < round.size(); ++i)
            EXPECT_EQ(got[i].bytes, round[i]);
        // Measured where the datagrams arrive: the first may be delivered a little later than
        // it was sent, on a loaded machine.
        EXPECT_GE(got[1].arrived - got[0].arrived, std::chrono::milliseconds(150) - std::chrono::milliseconds(5));
    }
}

TEST_F(SteppedGenericService, NoPeriodicMessageComesBetweenTheStartupMessages)
{
    // A round that comes while the start-up messages are still going out (here in the gap
    // after the first) leaves the device alone: a device that expects its log-in first must
    // not see a poll before it.
    RawListener device;
    const int gap = static_cast<int>(scaled(std::chrono::milliseconds(1000)).count());
    auto protocol = described(tcpDevice(device.port(), outgoing(1, -1, -1, gap) + outgoing(2),
                                        outgoing(3, 200), textMessage(1, "S1") + textMessage(2, "S2") + textMessage(3, "P")));
    juce::String error;
    std::atomic<bool> registered { false };
    std::thread registration([&] { registered = service->XregisterGenericProtocolProcessing(C_host, protocol.get(), nullptr, error); });
    const int connection = device.accept();
    ASSERT_GE(connection, 0);
    EXPECT_EQ(nextFrame(connection), "S1\r");
    service->XrunRound();
    EXPECT_EQ(nextFrame(connection), "S2\r");
    registration.join();
    EXPECT_TRUE(registered) << error;

    // Once the start-up is out, the rounds poll.
    service->XrunRound();
    EXPECT_EQ(nextFrame(connection), "P\r");
}

/** What a TCP device needs besides: a UDP server of ours on a port the system chooses. */
const std::string C_withUDPServer = " NEED_UDP_SERVER=\"TRUE\" UDP_SERVER_PORT=\"0\"";

/** A port on loopback that nothing listens on (until a test listens there itself). */
int refusedPort()
{
    RawListener gone;
    return gone.port();
}

/** The user's text of a registration whose start-up messages could not be sent. */
juce::String cannotConnect(int port)
{
    return XLiteral::XgetString(static_cast<XLiteralID>(237)) + "127.0.0.1:" + juce::String(port)
           + XLiteral::XgetString(static_cast<XLiteralID>(238));
}

/** The write 'W' key value CR. */
std::string writeMessage(int id)
{
    return "<MSG ID=\"" + std::to_string(id) + "\"><FIELD ID=\"0\" DEFINED_V=\"W\" FIELD_D_TYPE=\"30\" WIDTH=\"1\"/>"
           + "<FIELD ID=\"1\" IS_KEY=\"TRUE\" PARAM_NUM=\"0\" FIELD_D_TYPE=\"10\" WIDTH=\"1\"/>"
             "<FIELD ID=\"2\" IS_VALUE=\"TRUE\" FIELD_D_TYPE=\"10\" WIDTH=\"1\"/>"
             "<FIELD ID=\"3\" DEFINED_V=\"0d\" FIELD_D_TYPE=\"0\" WIDTH=\"1\"/></MSG>";
}

TEST_F(SteppedGenericService, ARegistrationWhoseStartupFailsKeepsItsListsAndServerButSendsNoPeriodicMessage)
{
    const int refused = refusedPort();
    auto protocol = described(tcpDevice(refused, outgoing(1), outgoing(2, 200), textMessage(1, "S") + textMessage(2, "P"),
                                        C_withUDPServer));
    juce::String error;
    EXPECT_FALSE(service->XregisterGenericProtocolProcessing(C_host, protocol.get(), nullptr, error));
    EXPECT_EQ(error, cannotConnect(refused));

    // The device's UDP server stays, and what the device sends to it is decoded.
    EXPECT_EQ(service->XgetNumberOfUDPServers(), 1);
    const int bound = service->XgetBoundUDPPort(C_host, protocol.get());
    ASSERT_GT(bound, 0);
    UdpPeer device;
    ASSERT_TRUE(device.sendTo(bound, bytes({ 'V', 5, 77, 0x0D })));
    ASSERT_TRUE(listener.waitFor(1));
    EXPECT_EQ(listener.keysAndValues(), (std::vector<std::pair<int, int>> { { 5, 77 } }));

    // The failed registration did not count: the rounds send nothing.
    EXPECT_EQ(periodicSendsIn(4), 0) << "periodic messages while no registration has succeeded";
}

TEST_F(SteppedGenericService, ADeviceSwitchedOnAfterAFailedRegistrationIsControlledByTheNextWrites)
{
    const int port = refusedPort();
    auto protocol = described(tcpDevice(port, outgoing(1) + outgoing(2), outgoing(3, 200),
                                        textMessage(1, "S1") + textMessage(2, "S2") + textMessage(3, "P") + writeMessage(6)));
    juce::String error;
    EXPECT_FALSE(service->XregisterGenericProtocolProcessing(C_host, protocol.get(), nullptr, error));
    EXPECT_EQ(error, cannotConnect(port));

    // The device comes up; the refused endpoint is tried again after its 30 ticks.
    RawListener device(8, false, port);
    ASSERT_TRUE(device.isListening());
    tick(30);

    XDSPGenericParameterID key;
    protocol->XinitializeParameterIDData(&key);
    key.XreplaceKeyAttr(0, static_cast<unsigned char>(9));
    key.XsetDeviceIPAddress(C_host);
    // A write as a proxy sends it, with the reply it reads back; the device answers each write
    // with its new value.
    const auto write = [&](int value, const std::function<std::vector<std::string>()>& answer) {
        std::atomic<bool> written { false };
        std::thread sending([&] {
            written = service->XsendDSPTCPCommand(protocol.get(), protocol->XgetMessageDefinition(6),
                                                  protocol->XgetMessageDefinition(20), &key, nullptr, juce::var(value));
        });
        const auto frames = answer();
        sending.join();
        EXPECT_TRUE(written) << "write of " << value;
        return frames;
    };

    // The first write opens the connection and sends the start-up messages first.
    int connection = -1;
    const auto first = write(44, [&] {
        connection = device.accept();
        std::vector<std::string> frames;
        for (int i = 0; i < 3 && connection >= 0; ++i)
            frames.push_back(nextFrame(connection));
        RawListener::write(connection, bytes({ 'V', 9, 45, 0x0D }));
        return frames;
    });
    ASSERT_GE(connection, 0);
    EXPECT_EQ(first, std::vector<std::string>({ "S1\r", "S2\r", bytes({ 'W', 9, 44, 0x0D }) }));

    // On the connection that stays open, the next write goes alone.
    const auto second = write(46, [&] {
        std::vector<std::string> frames { nextFrame(connection) };
        RawListener::write(connection, bytes({ 'V', 9, 47, 0x0D }));
        return frames;
    });
    EXPECT_EQ(second, std::vector<std::string>({ bytes({ 'W', 9, 46, 0x0D }) }));

    // Both replies were decoded for the listeners; a frame the device sends of its own accord
    // is decoded too.
    ASSERT_TRUE(RawListener::write(connection, bytes({ 'V', 4, 33, 0x0D })));
    ASSERT_TRUE(listener.waitFor(3));
    EXPECT_EQ(listener.keysAndValues(), (std::vector<std::pair<int, int>> { { 9, 45 }, { 9, 47 }, { 4, 33 } }));

    // The writes do not make the failed registration count: the rounds still send nothing.
    EXPECT_EQ(periodicSendsIn(4), 0) << "periodic messages while no registration has succeeded";
}

TEST_F(SteppedGenericService, ARoundDuringAParameterSendsStartupSendsTheDevicesPeriodicMessages)
{
    // Only a registration keeps the rounds away from its device's start-up. A write that finds
    // the device's connection gone opens it anew and sends the start-up messages first; a round
    // that comes meanwhile (here in the gap after the first) polls the device as usual.
    RawListener device;
    const int gap = static_cast<int>(scaled(std::chrono::milliseconds(1000)).count());
    auto protocol = described(tcpDevice(device.port(), outgoing(1, -1, -1, gap) + outgoing(2), outgoing(3, 200),
                                        textMessage(1, "S1") + textMessage(2, "S2") + textMessage(3, "P") + writeMessage(6)));
    const int first = registerTcp(device, protocol.get());
    ASSERT_GE(first, 0);
    EXPECT_EQ(nextFrame(first), "S1\r");
    EXPECT_EQ(nextFrame(first), "S2\r");

    // The connection goes: released, and taken out of the pool at a tick once nothing holds it.
    auto* client = service->XgetTCPClient();
    client->XreleaseConnection(C_host, device.port(), protocol.get());
    ASSERT_TRUE(eventually([&] {
        tick();
        return client->XgetNumberOfConnections() == 0;
    }));

    XDSPGenericParameterID key;
    protocol->XinitializeParameterIDData(&key);
    key.XreplaceKeyAttr(0, static_cast<unsigned char>(9));
    key.XsetDeviceIPAddress(C_host);
    std::atomic<bool> written { false };
    std::thread sending([&] {
        written = service->XsendDSPTCPCommand(protocol.get(), protocol->XgetMessageDefinition(6), nullptr, &key, nullptr,
                                              juce::var(44));
    });
    const int second = device.accept();
    ASSERT_GE(second, 0);
    EXPECT_EQ(nextFrame(second), "S1\r");
    service->XrunRound();
    std::vector<std::string> frames;
    for (int i = 0; i < 3; ++i)
        frames.push_back(nextFrame(second));
    sending.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(frames, std::vector<std::string>({ "P\r", "S2\r", bytes({ 'W', 9, 44, 0x0D }) }));
}

TEST_F(SteppedGenericService, ARegistrationInItsStartupGapHoldsNoOtherDevicesFramesWritesOrRounds)
{
    // Device B is registered and polled; device C is written to over UDP. Device A's start-up
    // has a gap after its first message that lasts as long as its protocol file says.
    RawListener deviceB;
    auto protocolB = described(tcpDevice(deviceB.port(), outgoing(1), outgoing(2, 200), textMessage(1, "S") + textMessage(2, "P")));
    const int connectionB = registerTcp(deviceB, protocolB.get());
    ASSERT_GE(connectionB, 0);
    EXPECT_EQ(nextFrame(connectionB), "S\r");
    UdpPeer deviceC;
    auto protocolC = described(udpDevice(deviceC.port(), "", textMessage(4, "U")));
    XDSPGenericParameterID keyC;
    protocolC->XinitializeParameterIDData(&keyC);
    keyC.XsetDeviceIPAddress(C_host);

    RawListener deviceA;
    const int gap = static_cast<int>(scaled(3 * C_WaitLimit).count());
    auto protocolA = described(tcpDevice(deviceA.port(), outgoing(1, -1, -1, gap) + outgoing(2), "",
                                         textMessage(1, "S1") + textMessage(2, "S2")));
    juce::String error;
    std::atomic<bool> registeredA { true };
    std::atomic<bool> returnedA { false };
    std::thread registrationA([&] {
        registeredA = service->XregisterGenericProtocolProcessing(C_host, protocolA.get(), nullptr, error);
        returnedA = true;
    });
    const int connectionA = deviceA.accept();
    ASSERT_GE(connectionA, 0);
    EXPECT_EQ(nextFrame(connectionA), "S1\r");

    // Meanwhile B's frame is decoded, a round polls B, and a write reaches C.
    ASSERT_TRUE(RawListener::write(connectionB, bytes({ 'V', 5, 77, 0x0D })));
    std::atomic<bool> rounded { false };
    std::thread round([&] {
        service->XrunRound();
        rounded = true;
    });
    std::atomic<bool> written { false };
    std::thread writing([&] {
        written = service->XsendDSPUDPCommand(protocolC.get(), protocolC->XgetMessageDefinition(4), &keyC, nullptr, juce::var());
    });
    EXPECT_TRUE(listener.waitFor(1)) << "B's frame waits for A's gap";
    EXPECT_TRUE(eventually([&] { return rounded.load(); })) << "the round waits for A's gap";
    EXPECT_TRUE(eventually([&] { return written.load(); })) << "the write waits for A's gap";
    EXPECT_FALSE(returnedA);

    // A's gap ends once its connection goes; its registration then fails.
    service->XgetTCPClient()->XreleaseConnection(C_host, deviceA.port(), protocolA.get());
    EXPECT_TRUE(eventually([&] { return returnedA.load(); }));
    registrationA.join();
    round.join();
    writing.join();
    EXPECT_FALSE(registeredA);
    EXPECT_EQ(error, cannotConnect(deviceA.port()));
    EXPECT_EQ(listener.keysAndValues(), (std::vector<std::pair<int, int>> { { 5, 77 } }));
    EXPECT_EQ(nextFrame(connectionB), "P\r");
    EXPECT_EQ(deviceC.receiveOne(C_WaitLimit), std::optional<std::string>("U\r"));
}

// A gap of the protocol file as long as an int holds: the device waits for its next message
// that long, and nothing else does.
TEST_F(SteppedGenericService, ASendGapAsLongAsTheFileSaysHoldsNoOtherDeviceAndNoWrite)
{
    UdpPeer device;
    auto protocol = described(udpDevice(device.port(), outgoing(1, 200, -1, std::numeric_limits<int>::max()) + outgoing(2, 200),
                                        textMessage(1, "P") + textMessage(2, "Q")));
    juce::String error;
    ASSERT_TRUE(service->XregisterGenericProtocolProcessing(C_host, protocol.get(), nullptr, error)) << error;
    RawListener other;
    auto otherProtocol = described(tcpDevice(other.port(), outgoing(5), outgoing(4, 200), textMessage(5, "S") + textMessage(4, "O")));
    const int otherConnection = registerTcp(other, otherProtocol.get());
    ASSERT_GE(otherConnection, 0);
    EXPECT_EQ(nextFrame(otherConnection), "S\r");
    // A device written to over UDP, as the device with the gap is polled.
    UdpPeer written;
    auto writtenProtocol = described(udpDevice(written.port(), "", writeMessage(6)));

    std::atomic<int> rounds { 0 };
    std::thread rounding([&] {
        for (int i = 0; i < 2; ++i)
        {
            service->XrunRound();
            ++rounds;
        }
    });
    const bool roundsEnded = eventually([&] { return rounds.load() == 2; });
    EXPECT_TRUE(roundsEnded) << "a round waits out the gap";

    XDSPGenericParameterID key;
    writtenProtocol->XinitializeParameterIDData(&key);
    key.XreplaceKeyAttr(0, static_cast<unsigned char>(9));
    key.XsetDeviceIPAddress(C_host);
    std::atomic<bool> wrote { false };
    std::thread writing([&] {
        wrote = service->XsendDSPUDPCommand(writtenProtocol.get(), writtenProtocol->XgetMessageDefinition(6), &key, nullptr,
                                            juce::var(44));
    });
    EXPECT_TRUE(eventually([&] { return wrote.load(); })) << "the write waits for the gap";

    // A round that waits out the gap is woken, at each of its gaps, so that the case ends.
    if (! roundsEnded)
        EXPECT_TRUE(eventually([&] {
            service->notify();
            return rounds.load() == 2;
        }));
    rounding.join();
    writing.join();
    // The other device was polled in both rounds, and the write went out; the device got its
    // first message once: its list waits out its gap, and the second round passed it by.
    EXPECT_EQ(nextFrame(otherConnection), "O\r");
    EXPECT_EQ(nextFrame(otherConnection), "O\r");
    EXPECT_EQ(written.receiveOne(C_WaitLimit), std::optional<std::string>(bytes({ 'W', 9, 44, 0x0D })));
    EXPECT_EQ(device.receiveFor(std::chrono::milliseconds(50)), std::vector<std::string>({ "P\r" }));

    // Unregistered during its gap, the device gets no more and its lists go with the clean-up.
    const int lists = service->XgetNumberOfProcessingLists();
    EXPECT_TRUE(service->XunregisterGenericProtocolProcessing(C_host, protocol.get()));
    int next = 0;
    EXPECT_TRUE(service->XcontinueAfterGaps(next));
    EXPECT_EQ(next, -1);
    stepPastTheCleanup();
    EXPECT_EQ(service->XgetNumberOfProcessingLists(), lists - 1);
    for (const auto& datagram : device.receiveFor(std::chrono::milliseconds(50)))
        EXPECT_NE(datagram, "Q\r");
}

// A TCP device that answers to a UDP server of ours learns the server's port from its periodic
// messages, as a UDP device does: the field of the dynamic port carries the port the server got.
TEST_F(SteppedGenericService, TheTcpPeriodicMessagesOfADeviceWithAUdpServerCarryThatServersPort)
{
    RawListener device;
    const std::string announce = "<MSG ID=\"2\"><FIELD ID=\"0\" DEFINED_V=\"U\" FIELD_D_TYPE=\"30\" WIDTH=\"1\"/>"
                                 "<FIELD ID=\"1\" IS_DYNAMIC_UDP_PORT=\"TRUE\" FIELD_D_TYPE=\"11\" WIDTH=\"2\"/>"
                                 "<FIELD ID=\"2\" DEFINED_V=\"0d\" FIELD_D_TYPE=\"0\" WIDTH=\"1\"/></MSG>";
    auto protocol = described(tcpDevice(device.port(), outgoing(1), outgoing(2, 200), textMessage(1, "S") + announce,
                                        C_withUDPServer));
    const int connection = registerTcp(device, protocol.get());
    ASSERT_GE(connection, 0);
    EXPECT_EQ(nextFrame(connection), "S\r");
    const int bound = service->XgetBoundUDPPort(C_host, protocol.get());
    ASSERT_GT(bound, 0);

    std::vector<std::string> sent;
    service->beforeSend = [&](const std::string& message) { sent.push_back(message); };
    service->XrunRound();
    service->beforeSend = nullptr;
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], bytes({ 'U', bound >> 8 & 0xFF, bound & 0xFF, 0x0D }));
}

TEST_F(SteppedGenericService, AProtocolRefusedForATakenEndpointOpensNoUDPServer)
{
    RawListener device;
    auto first = described(tcpDevice(device.port(), outgoing(1), "", textMessage(1, "S")));
    ASSERT_GE(registerTcp(device, first.get()), 0);
    const int lists = service->XgetNumberOfProcessingLists();

    auto other = described(tcpDevice(device.port(), "", outgoing(2, 200), textMessage(2, "Q"), C_withUDPServer));
    for (int attempt = 1; attempt <= 2; ++attempt)
    {
        juce::String error;
        EXPECT_FALSE(service->XregisterGenericProtocolProcessing(C_host, other.get(), nullptr, error));
        EXPECT_EQ(error, XLiteral::XgetString(static_cast<XLiteralID>(236)) + "127.0.0.1") << "attempt " << attempt;
        EXPECT_EQ(service->XgetNumberOfUDPServers(), 0) << "attempt " << attempt;
        EXPECT_EQ(service->XgetNumberOfProcessingLists(), lists) << "attempt " << attempt;
    }
}

TEST_F(SteppedGenericService, StartupMessagesInOrderWithTheirGaps)
{
    RawListener device;
    const int lastGap = 10000;
    auto protocol = described(tcpDevice(device.port(), outgoing(1, -1, -1, 120) + outgoing(2, -1, -1, 120) + outgoing(3, -1, -1, lastGap),
                                        "", textMessage(1, "S1") + textMessage(2, "S2") + textMessage(3, "S3")));
    const auto begun = std::chrono::steady_clock::now();
    juce::String error;
    std::atomic<bool> registered { false };
    std::atomic<std::chrono::steady_clock::rep> returned { 0 };
    std::thread registration([&] {
        registered = service->XregisterGenericProtocolProcessing(C_host, protocol.get(), nullptr, error);
        returned = (std::chrono::steady_clock::now() - begun).count();
    });
    const int connection = device.accept();
    ASSERT_GE(connection, 0);
    EXPECT_EQ(nextFrame(connection), "S1\r");
    EXPECT_EQ(nextFrame(connection), "S2\r");
    const auto second = std::chrono::steady_clock::now() - begun;
    EXPECT_EQ(nextFrame(connection), "S3\r");
    const auto third = std::chrono::steady_clock::now() - begun;
    registration.join();
    EXPECT_TRUE(registered) << error;
    // The first message left after begun: the gaps are lower bounds from there.
    EXPECT_GE(second, std::chrono::milliseconds(120));
    EXPECT_GE(third, std::chrono::milliseconds(240));
    EXPECT_LT(std::chrono::steady_clock::duration(returned.load()), std::chrono::milliseconds(lastGap));
}

TEST_F(SteppedGenericService, ARoundThatThrowsIsLoggedAnswersFalseAndGivesBackTheListsItTook)
{
    StampingUdpPeer device;
    ASSERT_TRUE(device.stampsLive());
    auto protocol = described(udpDevice(device.port(), outgoing(1, 200) + outgoing(2, 200),
                                        textMessage(1, "P") + textMessage(2, "Q")));
    juce::String error;
    ASSERT_TRUE(service->XregisterGenericProtocolProcessing(C_host, protocol.get(), nullptr, error)) << error;

    bool thrown = false;
    service->beforeSend = [&](const std::string& message) {
        if (! thrown && message == "P\r")
        {
            thrown = true;
            throw std::runtime_error("send failed");
        }
    };
    bool ran = true;
    const auto lines = capturedLog([&] { ran = service->XrunRound(); });
    EXPECT_TRUE(thrown);
    EXPECT_FALSE(ran);
    EXPECT_EQ(lines, std::vector<LoggedLine>({ errorLine("XGenericDSPService->run: Exception detected! Skipping...") }));

    // The list the faulty round had taken is given back: rounds stepped by hand send all of
    // it (the thread would have ended, ThreadedGenericService.ARoundThatThrowsEndsTheRounds).
    EXPECT_TRUE(service->XrunRound());
    EXPECT_TRUE(service->XrunRound());
    std::vector<std::string> got;
    for (int i = 0; i < 4; ++i)
        got.push_back(device.receive().bytes);
    EXPECT_EQ(got, std::vector<std::string>({ "P\r", "Q\r", "P\r", "Q\r" }));
    EXPECT_EQ(device.receive(std::chrono::milliseconds(50)).bytes, "");

    // Unregistered, the list goes with the clean-up.
    EXPECT_TRUE(service->XunregisterGenericProtocolProcessing(C_host, protocol.get()));
    stepPastTheCleanup();
    EXPECT_EQ(service->XgetNumberOfProcessingLists(), 0);
}

TEST_F(SteppedGenericService, UnregisteringWhileTheDevicesFrameIsHandled)
{
    // A second device whose lists must stay.
    RawListener other;
    auto otherProtocol = described(tcpDevice(other.port(), outgoing(1), "", textMessage(1, "S")));
    ASSERT_GE(registerTcp(other, otherProtocol.get()), 0);
    const int otherLists = service->XgetNumberOfProcessingLists();

    UdpPeer device;
    auto protocol = described(udpDeviceWithServer(device.port()));
    juce::String error;
    ASSERT_TRUE(service->XregisterGenericProtocolProcessing(C_host, protocol.get(), nullptr, error)) << error;
    const int bound = service->XgetBoundUDPPort(C_host, protocol.get());
    ASSERT_GT(bound, 0);
    ASSERT_EQ(service->XgetNumberOfProcessingLists(), otherLists + 2);

    HeldFrame held;
    holdTheNextFrame(held, protocol.get());
    ASSERT_TRUE(device.sendTo(bound, bytes({ 'R', 5, 77, 0x0D })));
    expectItEndsOnceTheFrameIsLetGo(held, [&] { EXPECT_TRUE(service->XunregisterGenericProtocolProcessing(C_host, protocol.get())); });

    EXPECT_TRUE(udpPortFree(bound));
    EXPECT_EQ(service->XgetBoundUDPPort(C_host, protocol.get()), 0);
    stepPastTheCleanup();
    EXPECT_EQ(service->XgetNumberOfProcessingLists(), otherLists);
    // No poll of the device any more: its periodic list went with it.
    for (const auto& datagram : device.receiveFor(std::chrono::milliseconds(50)))
        EXPECT_NE(datagram.substr(0, 1), "P");
}

TEST_F(SteppedGenericService, UnregisteringWhileARoundSendsThroughTheDevicesServer)
{
    RawListener other;
    auto otherProtocol = described(tcpDevice(other.port(), outgoing(1), "", textMessage(1, "S")));
    const int otherConnection = registerTcp(other, otherProtocol.get());
    ASSERT_GE(otherConnection, 0);

    UdpPeer device;
    auto protocol = described(udpDeviceWithServer(device.port()));
    juce::String error;
    ASSERT_TRUE(service->XregisterGenericProtocolProcessing(C_host, protocol.get(), nullptr, error)) << error;
    const int bound = service->XgetBoundUDPPort(C_host, protocol.get());

    Gate gate;
    service->beforeSend = [&](const std::string& message) {
        if (message.rfind("P", 0) == 0)
            gate.wait();
    };
    std::thread round([&] { service->XrunRound(); });
    ASSERT_TRUE(gate.someoneWaits());

    std::atomic<bool> unregistered { false };
    std::thread unregistering([&] {
        EXPECT_TRUE(service->XunregisterGenericProtocolProcessing(C_host, protocol.get()));
        unregistered = true;
    });
    // Neither the held round nor the waiting unregistering keeps another device's frame out.
    ASSERT_TRUE(RawListener::write(otherConnection, bytes({ 'V', 2, 9, 0x0D })));
    ASSERT_TRUE(listener.waitFor(1));
    EXPECT_FALSE(unregistered) << "the server went while the round used it";
    EXPECT_EQ(service->XgetNumberOfUDPServers(), 1);

    // Let go, the round sends through the server it holds; then the server goes.
    gate.release();
    round.join();
    bool polled = false;
    for (const auto& datagram : device.receiveFor(std::chrono::milliseconds(200)))
        polled = polled || datagram == "P\r";
    EXPECT_TRUE(polled);
    ASSERT_TRUE(eventually([&] { return unregistered.load(); }));
    unregistering.join();
    EXPECT_EQ(service->XgetNumberOfUDPServers(), 0);
    EXPECT_TRUE(udpPortFree(bound));
}

TEST_F(SteppedGenericService, UnregisteringWhileARoundSendsToTheTcpDevice)
{
    RawListener device;
    auto protocol = described(tcpDevice(device.port(), outgoing(1), outgoing(2, 200), textMessage(1, "S") + textMessage(2, "A")));
    const int connection = registerTcp(device, protocol.get());
    ASSERT_GE(connection, 0);

    Gate gate;
    service->beforeSend = [&](const std::string&) { gate.wait(); };
    std::thread round([&] { service->XrunRound(); });
    ASSERT_TRUE(gate.someoneWaits());

    // The round holds only the list, not a lock: unregistering does not wait for it.
    std::atomic<bool> unregistered { false };
    std::thread unregistering([&] {
        EXPECT_TRUE(service->XunregisterGenericProtocolProcessing(C_host, protocol.get()));
        unregistered = true;
    });
    const bool ended = eventually([&] { return unregistered.load(); });
    EXPECT_TRUE(ended);
    // The clean-up keeps the list the round holds, and frees the others.
    EXPECT_TRUE(service->XclearAllGenericProtocolProcessing());
    EXPECT_EQ(service->XgetNumberOfProcessingLists(), 1);

    gate.release();
    round.join();
    unregistering.join();
    EXPECT_TRUE(service->XclearAllGenericProtocolProcessing());
    EXPECT_EQ(service->XgetNumberOfProcessingLists(), 0);
}

/** The service's own thread, for what only the running thread shows. */
class ThreadedGenericService : public SteppedGenericService
{
protected:
    void TearDown() override
    {
        service->XstopService();
        service->stopThread(5000);
        SteppedGenericService::TearDown();
    }
};

TEST_F(ThreadedGenericService, TheThreadPacesTheRoundsAt200ms)
{
    StampingUdpPeer device;
    ASSERT_TRUE(device.stampsLive());
    // Q goes every round, P (period 300) every second round: between two Ps come exactly two Qs.
    auto protocol = described(udpDevice(device.port(), outgoing(1, 300) + outgoing(2, 200),
                                        textMessage(1, "P") + textMessage(2, "Q")));
    juce::String error;
    ASSERT_TRUE(service->XregisterGenericProtocolProcessing(C_host, protocol.get(), nullptr, error)) << error;
    service->startThread();

    std::vector<Stamped> got;
    int ps = 0;
    while (ps < 4)
    {
        got.push_back(device.receive());
        ASSERT_FALSE(got.back().bytes.empty());
        ps += got.back().bytes == "P\r" ? 1 : 0;
    }
    std::string order;
    std::vector<std::chrono::nanoseconds> pTimes, qTimes;
    for (const auto& datagram : got)
    {
        order += datagram.bytes.substr(0, 1);
        (datagram.bytes == "P\r" ? pTimes : qTimes).push_back(datagram.arrived);
    }
    EXPECT_EQ(order, "PQQPQQPQQP");
    // Rounds are at least 200 ms apart by the kernel's stamps (the clock's resolution aside).
    const auto slack = std::chrono::milliseconds(2);
    for (size_t i = 1; i < pTimes.size(); ++i)
        EXPECT_GE(pTimes[i] - pTimes[i - 1], std::chrono::milliseconds(400) - slack);
    for (size_t i = 1; i < qTimes.size(); ++i)
        EXPECT_GE(qTimes[i] - qTimes[i - 1], std::chrono::milliseconds(200) - slack);
}

TEST_F(ThreadedGenericService, TheThreadSendsTheRestOfAListWhenItsGapEndsAndPollsTheOthersMeanwhile)
{
    RawListener device;
    const int gap = 500;
    auto protocol = described(tcpDevice(device.port(), outgoing(1), outgoing(2, 200, -1, gap) + outgoing(3, 200),
                                        textMessage(1, "S") + textMessage(2, "P") + textMessage(3, "Q")));
    const int connection = registerTcp(device, protocol.get());
    ASSERT_GE(connection, 0);
    EXPECT_EQ(nextFrame(connection), "S\r");
    UdpPeer other;
    auto otherProtocol = described(udpDevice(other.port(), outgoing(4, 200), textMessage(4, "O")));
    juce::String error;
    ASSERT_TRUE(service->XregisterGenericProtocolProcessing(C_host, otherProtocol.get(), nullptr, error)) << error;

    // Every periodic send in order, with the time it began, from the thread.
    std::mutex mutex;
    std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> sends;
    service->beforeSend = [&](const std::string& message) {
        const std::lock_guard<std::mutex> guard(mutex);
        sends.emplace_back(message, std::chrono::steady_clock::now());
    };
    service->startThread();
    EXPECT_EQ(nextFrame(connection), "P\r");
    EXPECT_EQ(nextFrame(connection), "Q\r");
    service->XstopService();
    service->stopThread(5000);
    service->beforeSend = nullptr;

    const auto first = std::find_if(sends.begin(), sends.end(), [](const auto& send) { return send.first == "P\r"; });
    const auto rest = std::find_if(first, sends.end(), [](const auto& send) { return send.first == "Q\r"; });
    ASSERT_NE(rest, sends.end());
    EXPECT_GE(rest->second - first->second, std::chrono::milliseconds(gap));
    EXPECT_GE(std::count_if(first, rest, [](const auto& send) { return send.first == "O\r"; }), 1)
        << "no other device was polled during the gap";
}

TEST_F(ThreadedGenericService, ARoundThatThrowsEndsTheRounds)
{
    StampingUdpPeer device;
    ASSERT_TRUE(device.stampsLive());
    auto protocol = described(udpDevice(device.port(), outgoing(1, 200), textMessage(1, "P")));
    juce::String error;
    ASSERT_TRUE(service->XregisterGenericProtocolProcessing(C_host, protocol.get(), nullptr, error)) << error;

    std::atomic<int> attempts { 0 };
    service->beforeSend = [&](const std::string&) {
        ++attempts;
        throw std::runtime_error("send failed");
    };
    bool ended = false;
    const auto lines = capturedLog([&] {
        service->startThread();
        ended = eventually([&] { return attempts.load() > 0 && ! service->isThreadRunning(); });
    });
    ASSERT_TRUE(ended) << "the thread went on after a round threw";
    EXPECT_EQ(attempts.load(), 1);
    EXPECT_EQ(lines, std::vector<LoggedLine>({ errorLine("XGenericDSPService->run: Exception detected! Skipping...") }));
    service->beforeSend = nullptr;
    EXPECT_EQ(device.receive(std::chrono::milliseconds(450)).bytes, "");
}

TEST_F(SteppedGenericService, ClearingWhileTheDevicesFrameIsHandledByAListenerThatSends)
{
    UdpPeer device;
    auto protocol = described(udpDeviceWithServer(device.port()));
    juce::String error;
    ASSERT_TRUE(service->XregisterGenericProtocolProcessing(C_host, protocol.get(), nullptr, error)) << error;
    const int bound = service->XgetBoundUDPPort(C_host, protocol.get());
    ASSERT_GT(bound, 0);

    HeldFrame held;
    holdTheNextFrame(held, protocol.get());
    ASSERT_TRUE(device.sendTo(bound, bytes({ 'R', 5, 77, 0x0D })));
    expectItEndsOnceTheFrameIsLetGo(held, [&] { EXPECT_TRUE(service->XclearAllGenericProtocolProcessing()); });
    EXPECT_TRUE(udpPortFree(bound));
    EXPECT_EQ(service->XgetNumberOfProcessingLists(), 0);
}

/** A service whose own destructor leaves the thread as it is: what the service's destructor
    does is all that stands between a running round and the members it uses. The hook it calls
    before each send belongs to the test and outlives it. */
class HeldRoundService : public XGenericDSPService
{
public:
    explicit HeldRoundService(const std::function<void()>& beforeSend) : m_beforeSend(beforeSend) {}

protected:
    void xsendPeriodicMessage(XGenericMessageProcessingList& list, int index, XTCPGenericClient* tcpClient,
                              XUDPGenericServer* server, XUDPClient* udpClient) override
    {
        m_beforeSend();
        XGenericDSPService::xsendPeriodicMessage(list, index, tcpClient, server, udpClient);
    }

private:
    const std::function<void()>& m_beforeSend;
};

TEST(GenericServiceLifetime, DestroyedWhileARoundSendsTheServiceLetsTheRoundEndFirst)
{
    UdpPeer device;
    auto protocol = described(udpDevice(device.port(), outgoing(1, 200), textMessage(1, "P")));

    // The first round is held at its send until the thread is asked to end; then it looks at
    // the service it runs in and sends.
    std::atomic<XGenericDSPService*> running { nullptr };
    std::atomic<bool> inRound { false };
    std::atomic<bool> asked { false };
    std::atomic<int> listsWhenAsked { -1 };
    std::atomic<int> rounds { 0 };
    const std::function<void()> beforeSend = [&] {
        if (rounds++ > 0)
            return;
        inRound = true;
        asked = eventually([&] { return running.load()->threadShouldExit(); });
        listsWhenAsked = running.load()->XgetNumberOfProcessingLists();
    };
    auto service = std::make_unique<HeldRoundService>(beforeSend);
    running = service.get();
    ASSERT_TRUE(service->XstartClient());
    ASSERT_TRUE(service->XstartService());
    juce::String error;
    ASSERT_TRUE(service->XregisterGenericProtocolProcessing(C_host, protocol.get(), nullptr, error)) << error;
    service->startThread();
    ASSERT_TRUE(eventually([&] { return inRound.load(); }));
    service.reset();

    EXPECT_TRUE(asked);
    EXPECT_EQ(rounds.load(), 1);
    EXPECT_GT(listsWhenAsked.load(), 0) << "the service's lists went while its round still ran";
    // The held round's message went out through the client it had taken.
    bool sent = false;
    for (const auto& datagram : device.receiveFor(std::chrono::milliseconds(200)))
        sent = sent || datagram == "P\r";
    EXPECT_TRUE(sent);

    protocol.reset();
    for (auto* description : retiredDescriptions())
        delete description;
    retiredDescriptions().clear();
}
} // namespace
