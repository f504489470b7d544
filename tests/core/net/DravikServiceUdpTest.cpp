// Heartbeats and the other datagrams of UDP 19153: what a device broadcasts, how a listening
// program reads heartbeats and their MAC addresses, and the UDP reset, network set-up and test.
#include "DravikServiceTestSupport.h"

#include <gmock/gmock.h>

#include <array>

using namespace dravik::test;
using testing::ElementsAre;
using testing::IsEmpty;
using Segments = std::vector<std::pair<std::string, std::string>>;

namespace
{
Segments heartbeatSegments(const std::string& ip = "127.0.0.1", const std::string& status = "0")
{
    return { { "/Int/SrcMac", C_deviceMac }, { "/Int/DestMac", "00-00-00-00-00-00" }, { "/Sys/CtrlPort", "19150" },
             { "/Sys/Status", status },      { "/Sys/Ip", ip },                         { "/Dev/Model", "DVK-CP8" },
             { "/Sys/Gateway", "127.0.0.254" }, { "/Sys/Subnet", "255.0.0.0" },       { "/Sys/Dhcp", "0" } };
}

/** A heartbeat of another device as a peer sends it. */
std::string peerHeartbeat(const Segments& segments)
{
    return stringFrame(DravikCommand_HeartBeat, segments);
}

Segments otherHeartbeat(const std::string& mac = C_otherMac)
{
    return { { "/Int/SrcMac", mac },     { "/Int/DestMac", "00-00-00-00-00-00" }, { "/Sys/CtrlPort", "19150" },
             { "/Sys/Status", "5" },     { "/Sys/Ip", "127.0.0.9" },              { "/Dev/Model", "DVK-AMP4" },
             { "/Sys/Gateway", "127.0.0.1" }, { "/Sys/Subnet", "255.0.0.0" },     { "/Sys/Dhcp", "1" } };
}

std::vector<std::string> xdravikLines(const std::vector<LoggedLine>& lines)
{
    std::vector<std::string> out;
    for (const auto& line : lines)
        if (line.message.find("XDravikService") != std::string::npos)
            out.push_back(line.message);
    return out;
}
} // namespace

// ---- What a device broadcasts ------------------------------------------------------------------

TEST_F(DravikServiceTest, HeartbeatGoesOutEverySecondToTheSubnetAndToEveryNetwork)
{
    BroadcastListener listener;
    ASSERT_TRUE(listener.isBound());
    startDevice();
    const auto datagrams = listener.receive(4, 3000ms);
    ASSERT_EQ(datagrams.size(), 4u);
    for (const auto& datagram : datagrams)
        EXPECT_EQ(segmentsOf(datagram), heartbeatSegments());
    EXPECT_EQ(datagrams[0], peerHeartbeat(heartbeatSegments()));
}

TEST_F(DravikServiceTest, ADeviceWhoseSubnetBroadcastIsEveryNetworkSendsOneDatagram)
{
    for (const auto& [mask, count] : { std::pair<std::array<unsigned char, 4>, size_t> { { 0, 0, 0, 0 }, 1u },
                                       { { 255, 0, 0, 0 }, 2u } })
    {
        own->XsetDeviceSubnetMask(mask.data());
        BroadcastListener listener;
        auto& service = startDevice(false);
        EXPECT_TRUE(service.XforceBraodcastDeviceHeartbeatAndStatusFlag());
        EXPECT_EQ(listener.receiveFor(300ms).size(), count) << int(mask[0]);
        service.XstopService();
    }
}

TEST_F(DravikServiceTest, SwitchingTheHeartbeatOffSendsOneLastOneAndOnSendsNoneAtOnce)
{
    BroadcastListener listener;
    auto& service = startDevice(false);
    EXPECT_TRUE(service.XSuspendHeartBeat());
    EXPECT_EQ(listener.receiveFor(300ms).size(), 2u);
    EXPECT_TRUE(service.XSuspendHeartBeat());
    EXPECT_THAT(listener.receiveFor(300ms), IsEmpty());
    EXPECT_TRUE(service.XResumeHeartBeat());
    EXPECT_THAT(listener.receiveFor(300ms), IsEmpty());
}

TEST_F(DravikServiceTest, HeartbeatIsRebuiltOnlyWhenTheStatusWordChanges)
{
    BroadcastListener listener;
    auto& service = startDevice(false);
    const unsigned char newIp[4] = { 127, 0, 0, 7 };
    own->XsetDeviceIP(newIp);

    service.XforceBraodcastDeviceHeartbeatAndStatusFlag();
    auto datagrams = listener.receiveFor(300ms);
    ASSERT_FALSE(datagrams.empty());
    EXPECT_EQ(segmentsOf(datagrams[0]), heartbeatSegments("127.0.0.1", "0"));

    settings->XupdateSystemDeviceStatusFlag(DEVICE_STATUS_INFO_UPDATED, true);
    service.XforceBraodcastDeviceHeartbeatAndStatusFlag();
    datagrams = listener.receiveFor(300ms);
    ASSERT_FALSE(datagrams.empty());
    EXPECT_EQ(segmentsOf(datagrams[0]), heartbeatSegments("127.0.0.7", "256"));
}

TEST_F(DravikServiceTest, TheOwnHeartbeatComingBackIsIgnoredWithoutAnError)
{
    auto& service = startDevice(false);
    service.XaddDeviceServiceListener(&devices);
    devices.newDevice = true;
    service.XaddInterestedDeviceList({ C_deviceID });
    const auto lines = capturedLog([&] {
        service.XforceBraodcastDeviceHeartbeatAndStatusFlag();
        std::this_thread::sleep_for(300ms);
    });
    EXPECT_THAT(xdravikLines(lines), IsEmpty());
    EXPECT_THAT(devices.events(), IsEmpty());
    service.XremoveDeviceServiceListener(&devices);
}

// ---- Reading heartbeats ------------------------------------------------------------------------

namespace
{
struct HeartbeatCase
{
    const char* name;
    Segments segments;
    bool read;
};

void PrintTo(const HeartbeatCase& c, std::ostream* os)
{
    *os << c.name;
}

Segments replaced(Segments segments, const std::string& target, const std::string& data)
{
    for (auto& segment : segments)
        if (segment.first == target)
            segment.second = data;
    return segments;
}

Segments without(Segments segments, const std::string& target)
{
    segments.erase(std::remove_if(segments.begin(), segments.end(), [&](const auto& s) { return s.first == target; }),
                   segments.end());
    return segments;
}

std::vector<HeartbeatCase> heartbeatCases()
{
    const Segments base = otherHeartbeat();
    Segments destFirst = base;
    std::swap(destFirst[0], destFirst[1]);
    return {
        { "ToEveryDevice", base, true },
        { "ToThisProgram", replaced(base, "/Int/DestMac", C_clientMac), true },
        { "ToAnotherDevice", replaced(base, "/Int/DestMac", "02-00-00-00-00-0D"), false },
        { "DestinationBeforeSource", destFirst, false },
        { "WithoutControlPort", without(base, "/Sys/CtrlPort"), false },
        { "ControlPortZero", replaced(base, "/Sys/CtrlPort", "0"), false },
        { "WithoutAddress", without(base, "/Sys/Ip"), false },
        { "FromThisProgram", replaced(base, "/Int/SrcMac", C_clientMac), false },
        { "SourceNoMacText", replaced(base, "/Int/SrcMac", "02-00-00-00-00-0Z"), false },
        // The MAC is the text's first six pairs; what follows them does not count.
        { "SourceMacTextFollowedByMore", replaced(base, "/Int/SrcMac", std::string(C_otherMac) + "-11"), true },
        { "OwnMacInLowerCaseIsAnotherDevice", replaced(base, "/Int/DestMac", "02-00-00-00-00-0b"), false },
    };
}

class DravikServiceHeartbeatReading : public DravikServiceTest, public testing::WithParamInterface<HeartbeatCase>
{
};

// Each case is followed by a heartbeat of a third device: once that one is reported, the case's
// heartbeat has been handled too.
TEST_P(DravikServiceHeartbeatReading, ReportsOnlyHeartbeatsAddressedToThisProgram)
{
    const HeartbeatCase& c = GetParam();
    devices.newDevice = true;
    startClient();
    BroadcastListener sender;

    ASSERT_TRUE(sender.broadcast(peerHeartbeat(c.segments)));
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(sender.broadcast(peerHeartbeat(otherHeartbeat("02-00-00-00-00-0E"))));
    ASSERT_TRUE(devices.waitFor("online 2000000000e 5"));

    std::vector<std::string> expected;
    if (c.read)
        expected = { "heartbeat 2000000000c", "new 2000000000c DVK-AMP4 127.0.0.9 127.0.0.1 255.0.0.0 dhcp",
                     "online 2000000000c 5" };
    expected.insert(expected.end(), { "heartbeat 2000000000e", "new 2000000000e DVK-AMP4 127.0.0.9 127.0.0.1 255.0.0.0 dhcp",
                                      "online 2000000000e 5" });
    EXPECT_EQ(devices.events(), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DravikServiceHeartbeatReading, testing::ValuesIn(heartbeatCases()),
                         [](const testing::TestParamInfo<HeartbeatCase>& info) { return std::string(info.param.name); });
} // namespace

TEST_F(DravikServiceTest, ADroppedHeartbeatEndsAtTheListenersAnswer)
{
    devices.drop = true;
    devices.newDevice = true;
    startClient();
    BroadcastListener sender;
    ASSERT_TRUE(sender.broadcast(peerHeartbeat(otherHeartbeat())));
    ASSERT_TRUE(devices.waitFor("heartbeat 2000000000c"));
    std::this_thread::sleep_for(200ms);
    EXPECT_THAT(devices.events(), ElementsAre("heartbeat 2000000000c"));
}

TEST_F(DravikServiceTest, WithTheFilterOnlyInterestingDevicesAreHeardButGroupMembersAlwaysFollowTheirHeartbeats)
{
    auto& client = startClient(true);
    const uint64_t member = C_otherID;
    client.XcreateGroupDeviceList(&member, 1);
    BroadcastListener sender;

    ASSERT_TRUE(sender.broadcast(peerHeartbeat(otherHeartbeat())));
    ASSERT_TRUE(eventually([&] { return client.XgetGroupDeviceIP(C_otherID) == "127.0.0.9"; }));
    EXPECT_THAT(devices.events(), IsEmpty());

    client.XaddInterestedDeviceList({ C_otherID });
    ASSERT_TRUE(sender.broadcast(peerHeartbeat(otherHeartbeat())));
    EXPECT_TRUE(devices.waitFor("online 2000000000c 5"));
    client.XclearInterestedDevicesList();
}

TEST_F(DravikServiceTest, AFailedDeviceInformationQueryReportsTheHeartbeatsAddressesAndIsLogged)
{
    devices.query = true;
    startClient();
    BroadcastListener sender;
    const auto lines = capturedLog([&] {
        // Nobody listens on 127.0.0.9:19150: the query fails at once.
        ASSERT_TRUE(sender.broadcast(peerHeartbeat(otherHeartbeat())));
        ASSERT_TRUE(devices.waitFor("online 2000000000c 5"));
        std::this_thread::sleep_for(100ms);
    });
    EXPECT_THAT(devices.events(),
                ElementsAre("heartbeat 2000000000c", "failed 2000000000c 127.0.0.9", "online 2000000000c 5"));
    EXPECT_THAT(xdravikLines(lines),
                ElementsAre("XDravikService::xhandleHeartBeatMessage: Error getting device info from device",
                            "XDravikService->XudpMessageHandler: Error processing heartbeat message"));
}

// ---- UDP commands on a device ------------------------------------------------------------------

namespace
{
struct UdpCommandCase
{
    const char* name;
    std::string datagram;
    std::vector<std::string> calls; // "operation target data" of the control listener
    std::vector<std::string> logged;
};

void PrintTo(const UdpCommandCase& c, std::ostream* os)
{
    *os << c.name;
}

const std::string C_resetError = "XDravikService->XudpMessageHandler: Error processing UDP device reset message";
const std::string C_ethernetError =
    "XDravikService->XudpMessageHandler: Error processing UDP device ethernet setup message";

Segments ethernet(const std::string& dest = C_deviceMac)
{
    return { { "/Int/SrcMac", C_otherMac }, { "/Int/DestMac", dest },        { "/Sys/Ip", "10.0.0.5" },
             { "/Sys/Gateway", "10.0.0.1" }, { "/Sys/Subnet", "255.255.255.0" }, { "/Sys/Dhcp", "0" },
             { "/Sys/DNSIp", "8.8.8.8" } };
}

std::vector<UdpCommandCase> udpCommandCases()
{
    const auto reset = [](const std::string& src, const std::string& dest) {
        return stringFrame(DravikCommand_Reset, { { "/Int/SrcMac", src }, { "/Int/DestMac", dest } });
    };
    return {
        { "ResetToEveryDevice", reset(C_otherMac, "00-00-00-00-00-00"), { "reset  " }, {} },
        { "ResetToThisDevice", reset(C_otherMac, C_deviceMac), { "reset  " }, {} },
        { "ResetToAnotherDevice", reset(C_otherMac, "02-00-00-00-00-0D"), {}, { C_resetError } },
        { "ResetWithoutSource", stringFrame(DravikCommand_Reset, { { "/Int/DestMac", "00-00-00-00-00-00" } }), {},
          { C_resetError } },
        { "ResetFromItself", reset(C_deviceMac, "00-00-00-00-00-00"), {}, { C_resetError } },
        { "Ethernet", stringFrame(DravikCommand_SetEthernet, ethernet()),
          { "ethernet 10.0.0.5 10.0.0.1 255.255.255.0 8.8.8.8 static" }, {} },
        { "EthernetWithoutDhcpMeansDhcp", stringFrame(DravikCommand_SetEthernet, without(ethernet(), "/Sys/Dhcp")),
          { "ethernet 10.0.0.5 10.0.0.1 255.255.255.0 8.8.8.8 dhcp" }, {} },
        { "EthernetWithoutGatewayHandsOnZeros",
          stringFrame(DravikCommand_SetEthernet, without(ethernet(), "/Sys/Gateway")),
          { "ethernet 10.0.0.5 0.0.0.0 255.255.255.0 8.8.8.8 static" }, {} },
        { "EthernetAddressPartAbove255", stringFrame(DravikCommand_SetEthernet, replaced(ethernet(), "/Sys/Ip", "10.0.0.256")),
          {}, { C_ethernetError } },
        { "EthernetForAnotherDevice", stringFrame(DravikCommand_SetEthernet, ethernet("02-00-00-00-00-0D")), {},
          { C_ethernetError } },
        { "EthernetWithoutSource", stringFrame(DravikCommand_SetEthernet, without(ethernet(), "/Int/SrcMac")), {},
          { C_ethernetError } },
        { "RequestOverUdp", numericFrame(DravikCommand_Get, { { "/Dev/Mute", "0" } }), {},
          { "XDravikService->XudpMessageHandler: Unexpected Message Command for UDP:7" } },
        { "NoCommand", frame("Bogus /Dev/Mute:0"), {}, { "XDravikService->XudpMessageHandler: Invalid command. Skipping message" } },
    };
}

class DravikServiceUdpCommand : public DravikServiceTest, public testing::WithParamInterface<UdpCommandCase>
{
};

TEST_P(DravikServiceUdpCommand, IsCarriedOutOnlyWhenAddressedToThisDevice)
{
    const UdpCommandCase& c = GetParam();
    // The program-wide service takes one reset in its life (the device goes down with it): a
    // row that sends one needs a process of its own.
    if (std::string(c.name).rfind("Reset", 0) == 0 && !inOwnProcess())
        return;
    startDevice(false);
    BroadcastListener sender;
    const auto lines = capturedLog([&] {
        ASSERT_TRUE(sender.broadcast(c.datagram));
        std::this_thread::sleep_for(300ms);
    });
    std::vector<std::string> calls;
    for (const auto& call : control.calls())
        calls.push_back(call.operation + " " + call.target + " " + call.data);
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(xdravikLines(lines), c.logged);
}

INSTANTIATE_TEST_SUITE_P(Cases, DravikServiceUdpCommand, testing::ValuesIn(udpCommandCases()),
                         [](const testing::TestParamInfo<UdpCommandCase>& info) { return std::string(info.param.name); });
} // namespace

TEST_F(DravikServiceTest, AUdpResetIsCarriedOutOnceAndAtOnce)
{
    // The program-wide service takes one reset in its life.
    if (!inOwnProcess())
        return;
    startDevice(false);
    BroadcastListener sender;
    const auto frameBytes = stringFrame(DravikCommand_Reset, { { "/Int/SrcMac", C_otherMac },
                                                               { "/Int/DestMac", "00-00-00-00-00-00" } });
    ASSERT_TRUE(sender.broadcast(frameBytes));
    ASSERT_TRUE(control.waitFor([](const auto& calls) { return !calls.empty(); }, 500ms));
    ASSERT_TRUE(sender.broadcast(frameBytes));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(control.count("reset"), 1u);
    // A later TCP reset is still answered, and carries out nothing more.
    TcpPeer peer(XDravikService::C_controlPort);
    EXPECT_EQ(request(peer, stringFrame(DravikCommand_Reset, {})), frame("Ok "));
}

TEST_F(DravikServiceTest, AUdpTestIsAnsweredOnEveryInterfaceAndItsAnswerIsReported)
{
    auto& service = startDevice(false);
    service.XaddDeviceServiceListener(&devices);
    BroadcastListener peer;

    ASSERT_TRUE(peer.broadcast(stringFrame(DravikCommand_Run, { { "/Int/SrcMac", C_otherMac },
                                                                { "/Int/DestMac", C_deviceMac },
                                                                { "/Int/UdpTest", "1" } })));
    const std::string answer = stringFrame(DravikCommand_Run, { { "/Int/SrcMac", C_deviceMac },
                                                                { "/Int/DestMac", C_otherMac },
                                                                { "/Int/UdpTestResp", "1" } });
    bool answered = false;
    for (const auto& datagram : peer.receive(3, 1000ms))
        answered = answered || datagram == answer;
    EXPECT_TRUE(answered);

    ASSERT_TRUE(peer.broadcast(stringFrame(DravikCommand_Run, { { "/Int/SrcMac", C_otherMac },
                                                                { "/Int/DestMac", C_deviceMac },
                                                                { "/Int/UdpTestResp", "1" } })));
    EXPECT_TRUE(devices.waitFor("udpTest 2000000000c"));
    // A test for another device is neither answered nor reported.
    ASSERT_TRUE(peer.broadcast(stringFrame(DravikCommand_Run, { { "/Int/SrcMac", C_otherMac },
                                                                { "/Int/DestMac", "02-00-00-00-00-0D" },
                                                                { "/Int/UdpTestResp", "1" } })));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(devices.count("udpTest 2000000000c"), 1u);
    service.XremoveDeviceServiceListener(&devices);
}
