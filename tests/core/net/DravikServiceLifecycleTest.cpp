// Start, restart and stop of the Dravik service: which ports it opens in which role, how a
// port that cannot be opened is reported, and that its thread ends after a stop.
#include "DravikServiceTestSupport.h"

#include <gmock/gmock.h>

#include <functional>
#include <utility>

using namespace dravik::test;
using testing::ElementsAre;
using testing::IsEmpty;

namespace
{
/** Occupies a TCP port on every address, as another program would. */
class TcpPortBlocker
{
public:
    explicit TcpPortBlocker(int port)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // Address reuse lets it take the port that a connection of an earlier case left in
        // TIME_WAIT; a listening socket still keeps every other socket off the port.
        const int reuse = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        blocking = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && ::listen(fd, 4) == 0;
    }
    ~TcpPortBlocker() { release(); }
    void release()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    bool blocking = false;

private:
    int fd = -1;
};

/** Binds a UDP port without address reuse, so that no second socket may bind it. */
class UdpPortBlocker
{
public:
    explicit UdpPortBlocker(int port)
    {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        blocking = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~UdpPortBlocker() { ::close(fd); }
    bool blocking = false;

private:
    int fd = -1;
};

std::vector<std::string> startLines(const std::vector<LoggedLine>& lines)
{
    std::vector<std::string> out;
    for (const auto& line : lines)
        if (line.message.rfind("XDravikService::XstartService", 0) == 0)
            out.push_back(line.message);
    return out;
}
/** An identity whose version text, read while a start builds the device information, runs
    what the case holds there. */
class ReadOnStartIdentity : public XDravikDeviceID
{
public:
    std::function<void()> onRead;
    juce::String XgetDeviceVersion() const override
    {
        if (onRead)
            std::exchange(const_cast<ReadOnStartIdentity*>(this)->onRead, nullptr)();
        return XDravikDeviceID::XgetDeviceVersion();
    }
};
} // namespace

TEST_F(DravikServiceTest, AClientOpensOnlyTheUdpPortAndNeverAnnouncesItself)
{
    BroadcastListener listener;
    auto& service = *XDravikService::XgetInstance();
    service.XstartClient();
    juce::Array<int> failed { 1, 2 };
    EXPECT_TRUE(service.XstartService(own, false, true, true, true, failed));
    EXPECT_TRUE(failed.isEmpty());
    service.startThread();
    startedServices.push_back(&service);

    for (int port : { XDravikService::C_controlPort, XDravikService::C_updatePort, XDravikService::C_groupPort })
        EXPECT_FALSE(TcpPeer(port).isConnected()) << port;
    EXPECT_THAT(listener.receiveFor(1500ms), IsEmpty());

    // Its UDP port is open: a UDP test request for it is answered.
    ASSERT_TRUE(listener.broadcast(stringFrame(DravikCommand_Run, { { "/Int/SrcMac", C_otherMac },
                                                                    { "/Int/DestMac", C_deviceMac },
                                                                    { "/Int/UdpTest", "1" } })));
    const std::string answer = stringFrame(DravikCommand_Run, { { "/Int/SrcMac", C_deviceMac },
                                                                { "/Int/DestMac", C_otherMac },
                                                                { "/Int/UdpTestResp", "1" } });
    const auto datagrams = listener.receive(2, 1000ms);
    EXPECT_NE(std::find(datagrams.begin(), datagrams.end(), answer), datagrams.end());
}

TEST_F(DravikServiceTest, ATcpPortInUseIsReportedAndTheOtherServersRun)
{
    TcpPortBlocker blocker(XDravikService::C_updatePort);
    ASSERT_TRUE(blocker.blocking);
    auto& service = *XDravikService::XgetInstance();
    service.XaddControlCommandListener(&control);
    service.XstartClient();
    startedServices.push_back(&service);
    juce::Array<int> failed;
    bool started = true;
    const auto lines = capturedLog([&] { started = service.XstartService(own, true, false, true, true, failed); });
    EXPECT_FALSE(started);
    EXPECT_EQ(failed, juce::Array<int>({ XDravikService::C_updatePort }));
    EXPECT_THAT(startLines(lines),
                ElementsAre("XDravikService::XstartService: Successfully start TCP Control Server port 19150",
                            "XDravikService::XstartService: Successfully start TCP Control Server Thread port 19150",
                            "XDravikService::XstartService: Starting TCP update server port 19151",
                            "XDravikService::XstartService: TCP update server start failure port 19151",
                            "XDravikService::XstartService: Starting TCP group server port 19152",
                            "XDravikService::XstartService: Successfully start TCP group Server port 19152",
                            "XDravikService::XstartService: Successfully start TCP group Server Thread port 19152"));

    for (int port : { XDravikService::C_controlPort, XDravikService::C_groupPort })
    {
        TcpPeer peer(port);
        EXPECT_EQ(commandOf(request(peer, numericFrame(DravikCommand_KeepAlive, {}))), "KeepAlive") << port;
    }

    // A second start closes what the first opened and lists only its own failures.
    blocker.release();
    EXPECT_TRUE(service.XstartService(own, true, false, true, true, failed));
    EXPECT_TRUE(failed.isEmpty());
    TcpPeer update(XDravikService::C_updatePort);
    EXPECT_EQ(commandOf(request(update, numericFrame(DravikCommand_KeepAlive, {}))), "KeepAlive");
}

TEST_F(DravikServiceTest, AUdpPortInUseIsListedWithoutALogLine)
{
    UdpPortBlocker blocker(XDravikService::C_udpPort);
    ASSERT_TRUE(blocker.blocking);
    auto& service = *XDravikService::XgetInstance();
    service.XstartClient();
    startedServices.push_back(&service);
    juce::Array<int> failed;
    bool started = true;
    const auto lines = capturedLog([&] { started = service.XstartService(own, true, false, true, true, failed); });
    EXPECT_FALSE(started);
    EXPECT_EQ(failed, juce::Array<int>({ XDravikService::C_udpPort }));
    // The UDP server logs its own failure; the service adds nothing.
    for (const auto& line : lines)
    {
        if (line.message.rfind("XDravikService", 0) == 0)
        {
            EXPECT_EQ(line.message.find("19153"), std::string::npos) << line.message;
        }
    }
}

TEST_F(DravikServiceTest, AfterStopTheThreadEndsWithinATurnAndALastHeartbeatWasSent)
{
    BroadcastListener listener;
    auto& service = startDevice();
    ASSERT_EQ(listener.receive(2, 2500ms).size(), 2u);
    EXPECT_TRUE(service.XstopService());
    EXPECT_EQ(listener.receiveFor(200ms).size(), 2u);
    EXPECT_TRUE(eventually([&] { return !service.isThreadRunning(); }, 1500ms));
    EXPECT_THAT(listener.receiveFor(1200ms), IsEmpty());
    EXPECT_FALSE(TcpPeer(XDravikService::C_controlPort).isConnected());
}

// A start on a running service closes what the earlier one opened and goes on: a thread that
// wakes meanwhile (here: woken while the start builds the device information) is not ended, and
// the heartbeats go on. A group member's countdown shows the thread's turns.
TEST_F(DravikServiceTest, AStartOnARunningServiceNeverEndsItsThread)
{
    auto& service = startDevice();
    service.XcreateGroupDeviceList(&C_otherID, 1);
    service.xupdateGroupDeviceOnlineStatus(C_otherID, "127.0.0.9");
    const int before = service.XgetGroupTable().XgetCountdown(C_otherID);

    ReadOnStartIdentity identity;
    identity.XcopyFromIDObject(own, false);
    identity.onRead = [&] {
        service.notify();
        EXPECT_TRUE(eventually([&] {
            return !service.isThreadRunning() || service.XgetGroupTable().XgetCountdown(C_otherID) < before;
        }));
    };
    juce::Array<int> failed;
    EXPECT_TRUE(service.XstartService(&identity, true, false, true, true, failed));
    EXPECT_EQ(nullptr, identity.onRead) << "the start read the version";
    EXPECT_TRUE(service.isThreadRunning()) << "the thread ended during the start";

    EXPECT_TRUE(service.XstartService(own, true, false, true, true, failed));
    BroadcastListener listener;
    EXPECT_FALSE(listener.receive(1, 2500ms).empty()) << "heartbeats go on";
}

TEST_F(DravikServiceTest, SuspendClosesEverythingAndResumeOpensItAgain)
{
    auto& service = startDevice(false);
    EXPECT_TRUE(service.XsuspendService());
    EXPECT_FALSE(TcpPeer(XDravikService::C_controlPort).isConnected());
    EXPECT_FALSE(service.XforceBraodcastDeviceHeartbeatAndStatusFlag());
    EXPECT_TRUE(service.XresumeServie());
    TcpPeer peer(XDravikService::C_controlPort);
    EXPECT_EQ(commandOf(request(peer, numericFrame(DravikCommand_KeepAlive, {}))), "KeepAlive");
    EXPECT_TRUE(service.XforceBraodcastDeviceHeartbeatAndStatusFlag());
}

TEST_F(DravikServiceTest, TheFilterQuestionIsLeftAsItIsAndTheProxyModeIsStored)
{
    XDravikService service;
    for (bool answer : { false, true })
    {
        bool drop = answer;
        service.XcheckMessageFilter(NetworkProtocol_Dravik, reinterpret_cast<const uint8_t*>("x"), 1, &drop);
        EXPECT_EQ(drop, answer);
    }
    EXPECT_FALSE(service.XgetConstructNewProxyObjectMode());
    service.XconstructNewProxyObjectMode(true);
    EXPECT_TRUE(service.XgetConstructNewProxyObjectMode());
}

TEST_F(DravikServiceTest, WithoutAnIdentityNothingIsBuiltAndNothingIsSent)
{
    XDravikService service;
    const auto lines = capturedLog([&] {
        service.XupdateSystemDeviceInfoMessage();
        EXPECT_FALSE(service.XforceBraodcastDeviceHeartbeatAndStatusFlag());
    });
    EXPECT_THAT(lines, ElementsAre(errorLine("XDravikService::XupdateSystemDeviceInfoMessage: cannot create system device info "
                                             "message"),
                                   errorLine("XDravikService->XsendSystemHeartBeat: UDP Client not available. Send Aborted!")));
}
