// Start, stop, suspend and resume of the Pellanor service, its heartbeat and device
// information, the devices of interest, and the bytes of its UDP frames.
#include "PellanorServiceTestSupport.h"

#include <gmock/gmock.h>

#include <functional>
#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace dravik::test;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

namespace
{
/** Occupies a port on every address, without address reuse, as another program would. */
class PortBlocker
{
public:
    // Binds on all local addresses, so a service socket clashes with it whichever address that
    // socket asks for. The outcome goes to blocking instead of an exception; a case has to check
    // it before relying on the port.
    PortBlocker(int port, bool tcp)
    {
        fd = ::socket(AF_INET, tcp ? SOCK_STREAM : SOCK_DGRAM, 0);
        // A TCP port that a connection of an earlier case left in TIME_WAIT is taken with
        // address reuse; listening, the blocker still keeps every other socket off it. (Two
        // UDP sockets with address reuse would share the port: UDP goes without.)
        if (tcp)
        {
            const int reuse = 1;
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
        }
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        // For UDP the bind alone holds the port. For TCP the short-circuit goes on to listen, and
        // only both together count as blocking.
        blocking = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0
                   && (!tcp || ::listen(fd, 4) == 0);
    }
    // Gives the port back, so the blocker must stay in scope for as long as the start under test
    // runs.
    ~PortBlocker() { ::close(fd); }
    bool blocking = false;

private:
    int fd = -1;
};

// Tells the service's frames from others the simulated device records. These bytes are
// C_ownMacText in binary; change the two together, or no frame matches and the waits run out.
bool fromOwn(const PellanorFrame& frame)
{
    const std::array<uint8_t, 6> ownMac { { 0x00, 0x11, 0x22, 0x33, 0x44, 0x55 } };
    return frame.source == ownMac;
}

// Filters a fresh copy of the records on each call and keeps their order, so front() is the
// earliest match. Cases call it again inside eventually() to see new arrivals; the result itself
// does not grow.
std::vector<PellanorFrame> ownFrames(PellanorDeviceSim* sim, uint16_t command)
{
    std::vector<PellanorFrame> out;
    for (const auto& frame : sim->datagrams())
        if (fromOwn(frame) && frame.command == command)
            out.push_back(frame);
    return out;
}

/** A service whose first turn after its sleep throws. */
class ThrowingOnceService : public XPellanorService
{
public:
    // Atomic because the service thread counts while the test thread reads.
    std::atomic<int> turns { 0 };
    void xserviceTurn() override
    {
        // The post-increment lets the first turn see 0 and throw with turns already at 1. A second
        // turn would see 1, reach the base class and leave 2, so a final count of 1 proves there
        // was none.
        if (turns++ == 0)
            throw std::runtime_error("turn failed");
        XPellanorService::xserviceTurn();
    }
};

/** A service that counts its turns and, after the first, sleeps a minute between two: its
    thread then wakes only when it is woken. */
class CountingService : public XPellanorService
{
public:
    std::atomic<int> turns { 0 };
    void xserviceTurn() override
    {
        // Set before the count goes up: whoever sees turns reach 1 can rely on the next sleep
        // being the long one.
        XsetServiceTurnInterval(60000);
        ++turns;
        XPellanorService::xserviceTurn();
    }
};

/** The own identity, whose version text is read while a start prepares the device
    information: reading it runs what the case holds there. */
class ReadOnStartIdentity : public XPellanorDeviceID
{
public:
    std::function<void()> onRead;
    juce::String XgetDeviceVersion() const override
    {
        // The exchange empties onRead before the call, so the hook runs once, even if the version
        // is read again from within it. The cast is needed because the getter is const; the object
        // itself must not be declared const.
        if (onRead)
            std::exchange(const_cast<ReadOnStartIdentity*>(this)->onRead, nullptr)();
        return XPellanorDeviceID::XgetDeviceVersion();
    }
};

class PellanorLifecycleTest : public PellanorServiceTest
{
protected:
    // The service's own TCP server takes port 10001 in some cases: the device keeps off it.
    PellanorLifecycleTest() { simTcpPort = 20001; }

    // Called from start(), so the flags count only if set before it. With both set, throwing wins.
    std::unique_ptr<XPellanorService> makeService() override
    {
        if (throwing)
            return std::make_unique<ThrowingOnceService>();
        if (counting)
            return std::make_unique<CountingService>();
        return PellanorServiceTest::makeService();
    }

    /** A counting service started as the control engine starts it, with its thread, once the
        thread has had its first turn and sleeps its minute. */
    CountingService& startCounting()
    {
        // Must come before start(), which builds the service through makeService(); the cast in
        // the next statement is valid only because of this flag.
        counting = true;
        auto& started = static_cast<CountingService&>(start(false, false, false));
        // The thread is left out of start() so that this interval is in place before it runs. 10
        // ms brings the first turn quickly; that turn then raises the interval to 60000 itself.
        started.XsetServiceTurnInterval(10);
        started.startThread();
        EXPECT_TRUE(eventually([&] { return started.turns.load() >= 1; }));
        return started;
    }

    bool throwing = false;
    bool counting = false;
};
} // namespace

TEST_F(PellanorLifecycleTest, TheControlEnginesStartOpensTheThreeUdpPortsOnlyAndNoHeartbeat)
{
    auto& service = start(false, false);
    EXPECT_FALSE(service.XhasTCPServer());
    EXPECT_EQ(3, service.XgetNumberOfUDPServers());
    EXPECT_FALSE(service.XisHeartbeatRunning());
    EXPECT_TRUE(service.XisClientRunning());
    EXPECT_EQ(C_shortBusyDelayMs, service.XgetBusyRetryDelay());
    // The fixture shortens the delay to 50 ms for every service it starts, so the default is read
    // from an untouched one.
    EXPECT_EQ(2000, XPellanorService().XgetBusyRetryDelay());
}

TEST_F(PellanorLifecycleTest, AServerWithoutHeartbeatOpensTheTcpPortAndSendsNoHeartbeat)
{
    auto& service = start(true, false);
    EXPECT_TRUE(service.XhasTCPServer());
    EXPECT_FALSE(service.XisHeartbeatRunning());
}

struct BlockedPortCase
{
    int port;
    bool tcp;
    bool server;
};

// The ports are set in the constructor because SetUp() builds the simulated device from them
// before the test body runs.
class PellanorBlockedPortTest : public PellanorServiceTest, public testing::WithParamInterface<BlockedPortCase>
{
protected:
    // No device here: its sockets would hold the ports.
    PellanorBlockedPortTest() { simTcpPort = 0; simUdpPort = 0; }
};

TEST_P(PellanorBlockedPortTest, APortAlreadyTakenEndsInTheFailedArrayAndTheOthersStillOpen)
{
    const auto param = GetParam();
    PortBlocker blocker(param.port, param.tcp);
    ASSERT_TRUE(blocker.blocking);

    // Built by hand instead of through start(), which expects success and an empty array of failed
    // ports.
    service = std::make_unique<XPellanorService>();
    service->XstartClient();
    juce::Array<int> failed;
    // A left-over entry would break the exact match below: the array must hold the blocked port
    // and nothing else.
    failed.add(4711); // emptied first
    EXPECT_FALSE(service->XstartService(own, param.server, false, failed));
    EXPECT_THAT(std::vector<int>(failed.begin(), failed.end()), ElementsAre(param.port));
    // A blocked UDP port leaves two of the three open; a blocked TCP port costs no UDP server.
    EXPECT_EQ(param.tcp ? 3 : 2, service->XgetNumberOfUDPServers());
}

// The TCP port is tried only when a server is asked for, so its case alone sets the server flag.
INSTANTIATE_TEST_SUITE_P(Ports, PellanorBlockedPortTest,
                         testing::Values(BlockedPortCase { 10002, false, false }, BlockedPortCase { 10006, false, false },
                                         BlockedPortCase { 10003, false, false }, BlockedPortCase { 10001, true, true }));

TEST_F(PellanorLifecycleTest, WithBothFlagsDeviceInformationGoesOutAtThreadStartThenAHeartbeatEverySecond)
{
    start(true, true, true);
    ASSERT_TRUE(sim->waitForDatagram([](const PellanorFrame& f) { return fromOwn(f) && f.command == 0x8000; }));
    // With two heartbeats recorded, the snapshot taken next covers the thread's start and the
    // first interval.
    ASSERT_TRUE(eventually([&] { return ownFrames(sim, 0x8000).size() >= 2; }));

    const auto all = sim->datagrams();
    std::vector<uint16_t> order;
    for (const auto& frame : all)
        if (fromOwn(frame))
            order.push_back(frame.command);
    // Asserted, not expected: front() on an empty vector is undefined.
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(0x800E, order.front());

    const auto info = ownFrames(sim, 0x800E).front();
    EXPECT_EQ(PellanorPortType_UDP, info.portType);
    EXPECT_EQ(PellanorPayloadType_CPU, info.payloadType);
    EXPECT_TRUE(info.checksumValid);
    EXPECT_THAT(info.destination, ElementsAre(0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF));
    // The password travels in clear at its place in the device information, as devices expect.
    const auto body = info.body();
    // The field is 8 bytes wide from offset 50, so it ends at 58. The six-character password is
    // followed by two zero bytes; a shorter body would put the iterators past its end.
    ASSERT_GE(body.size(), 58u);
    EXPECT_EQ(field("pw1234", 8), std::vector<uint8_t>(body.begin() + 50, body.begin() + 58));

    const auto beats = ownFrames(sim, 0x8000);
    // The sequence field of a heartbeat carries the status word, which is 0 while no status flag
    // is set.
    EXPECT_EQ(0, beats[0].preset);
    EXPECT_EQ(0, beats[0].sequence);
    EXPECT_EQ(26u, beats[0].bytes.size());
}

TEST_F(PellanorLifecycleTest, AChangedStatusWordIsCarriedByTheNextHeartbeatInItsLowSixteenBits)
{
    start(true, true, true);
    ASSERT_TRUE(sim->waitForDatagram([](const PellanorFrame& f) { return fromOwn(f) && f.command == 0x8000; }));
    settings->XupdateSystemDeviceStatusFlag(DEVICE_STATUS_MUTE, true);
    // Bit 16 lies just above what the 16-bit field can hold: with both flags set the heartbeat
    // still shows 0x0004, the mute bit alone.
    settings->XupdateSystemDeviceStatusFlag(DEVICE_STATUS_FAULT_OVER_VOLTAGE, true); // bit 16
    EXPECT_TRUE(sim->waitForDatagram(
        [](const PellanorFrame& f) { return fromOwn(f) && f.command == 0x8000 && f.sequence == 0x0004; }));
    // The first heartbeats carried 0 as well and would satisfy the wait below at once. The fault
    // flag stays set, so a 0 now also shows again that bit 16 is cut off.
    sim->clearRecords();
    settings->XupdateSystemDeviceStatusFlag(DEVICE_STATUS_MUTE, false);
    EXPECT_TRUE(sim->waitForDatagram(
        [](const PellanorFrame& f) { return fromOwn(f) && f.command == 0x8000 && f.sequence == 0; }));
}

TEST_F(PellanorLifecycleTest, HeartbeatsAreAboutOneSecondApart)
{
    start(true, true, true);
    ASSERT_TRUE(eventually([&] { return ownFrames(sim, 0x8000).size() >= 3; }, std::chrono::milliseconds(20000)));
    // Taken before the count: a heartbeat that slips in between is part of seen and can only
    // lengthen the measured time.
    const auto begin = std::chrono::steady_clock::now();
    const size_t seen = ownFrames(sim, 0x8000).size();
    // One more heartbeat could come at once, so two are needed. If the next one is 10 ms away, the
    // second comes at about 1010 ms. Only the lower bound is checked, so a slow machine does not
    // fail the case.
    ASSERT_TRUE(eventually([&] { return ownFrames(sim, 0x8000).size() >= seen + 2; }, std::chrono::milliseconds(20000)));
    // Two more heartbeats take at least one full interval and a bit.
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(1000));
}

TEST_F(PellanorLifecycleTest, AnExceptionInAServiceTurnIsLoggedAndEndsTheThread)
{
    throwing = true;
    std::vector<LoggedLine> lines;
    // Both the start and the wait for the thread's end lie inside the capture, since the line is
    // logged from the service thread at a time the test does not control.
    lines = capturedLog([&] {
        start(true, true, true);
        EXPECT_TRUE(eventually([&] { return !service->isThreadRunning(); }, std::chrono::milliseconds(20000)));
    });
    EXPECT_TRUE(logged(lines, "XPellanorService->run: Exception detected! Skipping..."));
    EXPECT_EQ(static_cast<ThrowingOnceService&>(*service).turns.load(), 1);
    // The override throws before it reaches the base class turn, so not even a first heartbeat is
    // sent.
    EXPECT_TRUE(ownFrames(sim, 0x8000).empty()) << "no heartbeat after the turn that threw";
}

// Uses the base fixture, whose device listens on its standard TCP port, because the netlist is
// loaded into it. No TCP server is started here, so the two do not compete for the port.
TEST_F(PellanorServiceTest, StopKeepsClientsListenersAndInterestSetAndAStartWorksWithThem)
{
    auto& service = start(false, false);
    service.XaddInterestedDSPBroadcastDeviceID(7);
    service.XaddInterestedDSPBroadcastDeviceID(7);
    service.XaddInterestedDSPBroadcastDeviceID(9);
    service.XremoveInterestedDSPBroadcastDeviceID(12345);
    // The set ignores the second 7, and removing the unknown 12345 changes nothing: 7 and 9
    // remain.
    EXPECT_EQ(2, service.XgetNumberOfInterestedDSPBroadcastDevices());

    EXPECT_TRUE(service.XstopService());
    EXPECT_EQ(0, service.XgetNumberOfUDPServers());
    EXPECT_TRUE(service.XisClientRunning());
    EXPECT_TRUE(service.XisInterestedDSPBroadcastDeviceID(7));
    EXPECT_TRUE(service.XisInterestedDSPBroadcastDeviceID(9));

    juce::Array<int> failed;
    EXPECT_TRUE(service.XstartService(own, false, false, failed));
    EXPECT_EQ(3, service.XgetNumberOfUDPServers());
    std::vector<uint8_t> image = pattern(100);
    EXPECT_TRUE(service.XloadNetlistToDevice(&device, image.data(), uint32_t(image.size())));
    EXPECT_EQ(1u, devices.reports().size()); // the listener stayed registered

    service.XremoveInterestedDSPBroadcastDeviceID(7);
    EXPECT_FALSE(service.XisInterestedDSPBroadcastDeviceID(7));
    EXPECT_EQ(1, service.XgetNumberOfInterestedDSPBroadcastDevices());
}

TEST_F(PellanorLifecycleTest, SuspendDropsClientsServersAndHeartbeatResumeBringsThemBack)
{
    auto& service = start(true, true, true);
    EXPECT_TRUE(service.XsuspendService());
    EXPECT_FALSE(service.XisClientRunning());
    EXPECT_FALSE(service.XhasTCPServer());
    EXPECT_EQ(0, service.XgetNumberOfUDPServers());
    EXPECT_FALSE(service.XisHeartbeatRunning());
    // Unlike a stop, a suspend leaves the thread alive; requests fail meanwhile because the
    // clients are gone.
    EXPECT_TRUE(service.isThreadRunning());
    EXPECT_FALSE(service.XperformTcpTest(&device));

    // Takes no arguments: the TCP server and the heartbeat come back as the earlier start had
    // asked for them.
    EXPECT_TRUE(service.XresumeServie());
    EXPECT_TRUE(service.XisClientRunning());
    EXPECT_TRUE(service.XhasTCPServer());
    EXPECT_EQ(3, service.XgetNumberOfUDPServers());
    EXPECT_TRUE(service.XisHeartbeatRunning());

    // Drops heartbeats from before the suspend, so the one awaited was sent after the resume.
    sim->clearRecords();
    EXPECT_TRUE(sim->waitForDatagram([](const PellanorFrame& f) { return fromOwn(f) && f.command == 0x8000; }));
}

TEST_F(PellanorLifecycleTest, StopEndsTheServiceThread)
{
    auto& service = start(true, true, true);
    EXPECT_TRUE(service.XstopService());
    EXPECT_TRUE(service.waitForThreadToExit(5000));
    EXPECT_FALSE(service.XisHeartbeatRunning());
}

// The thread ends when it wakes from its sleep and finds the stop: a start before then keeps it
// (the control engine's shutdown stops the thread itself, which wakes it).
TEST_F(PellanorLifecycleTest, AStopLetsTheThreadSleepOnAndAStartBeforeItWakesKeepsIt)
{
    auto& service = startCounting();
    EXPECT_TRUE(service.XstopService());
    // Half a second is far less than the minute the thread sleeps, so it can end in this time only
    // if the stop woke it.
    EXPECT_FALSE(service.waitForThreadToExit(500)) << "the stop ended the thread at once";

    juce::Array<int> failed;
    EXPECT_TRUE(service.XstartService(own, false, false, failed));
    // Read before notify(), or the woken turn might already be counted and the wait would see no
    // increase.
    const int before = service.turns;
    service.notify();
    EXPECT_TRUE(eventually([&] { return service.turns.load() > before; })) << "the thread makes its turns";
    EXPECT_TRUE(service.isThreadRunning());
}

// A start on a running service closes what the earlier one opened and goes on: a thread that
// wakes meanwhile (here: woken while the start prepares the device information) is not ended.
TEST_F(PellanorLifecycleTest, AStartOnARunningServiceNeverEndsItsThread)
{
    auto& service = startCounting();
    ReadOnStartIdentity identity;
    identity.XsetDeviceMac(own->XgetDeviceMac().data());
    const int before = service.turns;
    identity.onRead = [&] {
        service.notify();
        // Holds the start open until the woken thread has either ended or made a turn. Both
        // outcomes end the wait; the check after the start tells which it was.
        EXPECT_TRUE(eventually([&] { return !service.isThreadRunning() || service.turns.load() > before; }));
    };

    juce::Array<int> failed;
    EXPECT_TRUE(service.XstartService(&identity, false, false, failed));
    // The hook empties itself when it runs. Without this check the case could pass with no wake
    // during the start at all.
    EXPECT_EQ(nullptr, identity.onRead) << "the start read the version";
    EXPECT_TRUE(service.isThreadRunning()) << "the thread ended during the start";
    EXPECT_EQ(3, service.XgetNumberOfUDPServers());
    // Puts the fixture's identity back: the local one is destroyed at the end of this body, before
    // TearDown() stops the service.
    EXPECT_TRUE(service.XstartService(own, false, false, failed));
}

// ---- UDP frames ----------------------------------------------------------------------------------

TEST_F(PellanorLifecycleTest, TheUdpTestAnswerToEveryDeviceIsExactlyTheseBytes)
{
    auto& service = start();
    // A null device addresses every device, which shows as six 0xFF bytes for the destination.
    EXPECT_TRUE(service.XsendDeviceUDPTestResponse(nullptr));
    ASSERT_TRUE(sim->waitForDatagram([](const PellanorFrame& f) { return f.command == 0x8037; }));
    // 26 bytes in all. Counted from 0, the own MAC stands at 5 to 10, the destination at 11 to 16,
    // and the command 0x8037 at 19 and 20, high byte first.
    const std::vector<uint8_t> expected { 0x04, 0x00, 0x18, 0xCB, 0x02, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0xFF, 0xFF,
                                          0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x80, 0x37, 0x00, 0x00, 0x00, 0x00, 0x05 };
    EXPECT_EQ(expected, ownFrames(sim, 0x8037).front().bytes);
}

TEST_F(PellanorLifecycleTest, AUdpTestToADeviceGoesToItsAddressAndMacOnEveryInterface)
{
    auto& service = start();
    settings->m_ownIPList = juce::StringArray("127.0.0.1", "127.0.0.3");
    EXPECT_TRUE(service.XperformUdpTest(&device));
    ASSERT_TRUE(eventually([&] { return ownFrames(sim, 0x0037).size() >= 2; }));
    std::vector<std::string> sources;
    for (const auto& frame : ownFrames(sim, 0x0037))
    {
        EXPECT_TRUE(std::equal(frame.destination.begin(), frame.destination.end(), sim->mac.begin()));
        EXPECT_EQ(PellanorPortType_UDP, frame.portType);
        sources.push_back(frame.fromAddress);
    }
    // One frame from each own address and no further one; their order is left open here.
    EXPECT_THAT(sources, UnorderedElementsAre("127.0.0.1", "127.0.0.3"));
}

TEST_F(PellanorLifecycleTest, ToEveryDeviceTheDefaultInterfaceComesFirstThenEachListedOne)
{
    auto& service = start();
    settings->m_ownIPList = juce::StringArray("127.0.0.3");
    EXPECT_TRUE(service.XsendDeviceInfoRequest());
    ASSERT_TRUE(eventually([&] { return ownFrames(sim, 0x000E).size() >= 2; }));
    std::vector<std::string> sources;
    for (const auto& frame : ownFrames(sim, 0x000E))
        sources.push_back(frame.fromAddress);
    // Matches in order, so the default interface has to come first.
    EXPECT_THAT(sources, ElementsAre("127.0.0.1", "127.0.0.3"));
}

TEST_F(PellanorLifecycleTest, WithoutOwnAddressesAFrameToEveryDeviceGoesOutOnce)
{
    auto& service = start();
    settings->m_ownIPList.clear();
    EXPECT_TRUE(service.XsendDeviceInfoRequest());
    // A marker sent after it on the same way: once it is there, the first had all its copies.
    EXPECT_TRUE(service.XsendDeviceUDPTestResponse(nullptr));
    ASSERT_TRUE(eventually([&] { return !ownFrames(sim, 0x8037).empty(); }));
    // With an empty list just the default interface's copy remains.
    EXPECT_EQ(1u, ownFrames(sim, 0x000E).size());
}

TEST_F(PellanorLifecycleTest, TheInterfaceOfASpecificSendIsUsedOnlyWhenItIsAnOwnAddress)
{
    auto& service = start();
    settings->m_ownIPList = juce::StringArray("127.0.0.1", "127.0.0.3");
    EXPECT_TRUE(service.XperformUdpTestOnInterface(&device, "127.0.0.3"));
    ASSERT_TRUE(eventually([&] { return ownFrames(sim, 0x0037).size() == 1; }));
    EXPECT_EQ("127.0.0.3", ownFrames(sim, 0x0037).front().fromAddress);

    sim->clearRecords();
    EXPECT_TRUE(service.XperformUdpTestOnInterface(&device, "127.0.0.4"));
    ASSERT_TRUE(eventually([&] { return ownFrames(sim, 0x0037).size() == 1; }));
    EXPECT_EQ("127.0.0.1", ownFrames(sim, 0x0037).front().fromAddress);
}

TEST_F(PellanorLifecycleTest, UdpRequestsWithoutClientFailWithTheirLine)
{
    auto& service = start();
    // TearDown() calls this a second time, so stopping an already stopped client has to stay
    // harmless.
    service.XstopClient();
    const auto lines = capturedLog([&] {
        EXPECT_FALSE(service.XsendDeviceInfoRequest());
        EXPECT_FALSE(service.XperformUdpTest(&device));
        EXPECT_FALSE(service.XsendDeviceUDPTestResponse(nullptr));
    });
    // Lines of other classes are filtered out first. Each refused call must log exactly one line,
    // in call order and under its own method name.
    EXPECT_THAT(pellanorServiceLines(lines),
                ElementsAre("XPellanorService->XsendDeviceInfoRequest: UDP Client not available. Send Aborted!",
                            "XPellanorService->XperformUdpTest: UDP Client not available. Send Aborted!",
                            "XPellanorService->XsendDeviceUDPTestResponse: UDP Client not available. Send Aborted!"));
}
