// A device and a client side by side in one network namespace, over real sockets: the client
// hears the device's heartbeat, fetches its information, opens the update connection with its
// subscriptions, receives pushed values, and sends requests whose answers it judges.
#include "DravikServiceTestSupport.h"

#include <algorithm>

#include <gmock/gmock.h>

using namespace dravik::test;
using testing::ElementsAre;
using testing::IsEmpty;

namespace
{
/** The client's picture of the device, as its proxies hold it. */
void describeDevice(XDravikDeviceID& device)
{
    unsigned char mac[6] = {};
    XUtility::XconvertStringToMacAddress(C_deviceMac, mac);
    device.XsetDeviceMac(mac);
    device.XsetDeviceID(C_deviceID);
    const unsigned char ip[4] = { 127, 0, 0, 1 };
    device.XsetDeviceIP(ip);
    device.XsetControlPort(XDravikService::C_controlPort);
    device.XsetUpdatePort(XDravikService::C_updatePort);
}

std::vector<std::string> lineTexts(const std::vector<LoggedLine>& lines, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const auto& line : lines)
        if (line.message.rfind(prefix, 0) == 0)
            out.push_back(line.message);
    return out;
}

/** Shortens the pool's waits so that keep-alives and busy repeats happen within a test. */
XTCPDravikClientTiming quickTiming()
{
    XTCPDravikClientTiming timing;
    timing.periodicIntervalMs = 300;
    timing.busyRetryDelayMs = 200;
    timing.replyTimeoutMs = 2000;
    return timing;
}
} // namespace

TEST_F(DravikServiceTest, AClientDiscoversTheDeviceAndReceivesItsPushedValues)
{
    own->XsetDeviceVersion("4.9.0");
    own->XsetDevicePassword("1234");
    auto& device = startDevice();
    devices.newDevice = true;
    devices.query = true;
    dsp.startupTargets = { "/DSP/Gain/1/7/0/0/0", "/DSP/Mute/1/8/0/0/0" };
    startClient();

    ASSERT_TRUE(devices.waitFor("info 2000000000a", 4000ms));
    // A heartbeat that comes while the first query is still on its way finds no control
    // connection yet and queries again (a slow machine shows it): every answer is the device's.
    const auto infos = devices.deviceInfos();
    ASSERT_GE(infos.size(), 1u);
    for (const auto& info : infos)
        EXPECT_EQ(info.deviceID, C_deviceID);
    EXPECT_EQ(infos[0].name, "Hall");
    EXPECT_EQ(infos[0].model, "DVK-CP8");
    EXPECT_EQ(infos[0].ip, "127.0.0.1");
    EXPECT_EQ(infos[0].version, "4.9.0");
    EXPECT_EQ(infos[0].password, "1234");
    EXPECT_EQ(infos[0].controlPort, 19150u);
    EXPECT_EQ(infos[0].updatePort, 19151u);
    EXPECT_FALSE(infos[0].wan);
    // The first heartbeat comes first; the device is new after it (more heartbeats may come
    // in between while the device information is fetched).
    const auto events = devices.events();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0], "heartbeat 2000000000a");
    const auto firstOther = std::find_if(events.begin(), events.end(),
                                         [](const std::string& e) { return e.rfind("heartbeat ", 0) != 0; });
    ASSERT_NE(firstOther, events.end());
    EXPECT_EQ(*firstOther, "new 2000000000a DVK-CP8 127.0.0.1 127.0.0.254 255.0.0.0 static");

    // The update connection opens with the start-up subscriptions in one frame.
    ASSERT_TRUE(control.waitFor([](const auto& calls) { return calls.size() >= 3; }));
    const auto calls = control.calls();
    EXPECT_EQ(calls[0].operation, "connected");
    EXPECT_EQ(calls[1].operation, "updateTarget");
    EXPECT_EQ(calls[1].command, int(DravikCommand_Subscribe));
    EXPECT_EQ(calls[1].target, "/DSP/Gain/1/7/0/0/0");
    EXPECT_EQ(calls[2].target, "/DSP/Mute/1/8/0/0/0");
    const int connection = calls[0].connectionID;

    XDravikNumericMessage update;
    update.XinitializeMessage(DravikCommand_Update);
    update.XaddNumericSegment(DravikCommand_Update, "/DSP/Gain/1/7/0/0/0", "-12");
    update.XaddNumericSegment(DravikCommand_Update, "/DSP/Mute/1/8/0/0/0", "1");
    update.XaddNumericSegment(DravikCommand_Update, "/DSP/Mute/1/9/0/0/0", "");
    EXPECT_TRUE(device.XsendDSPTCPUpdateMessage(connection, &update));
    ASSERT_TRUE(dsp.waitForCount(3));
    const auto values = dsp.received();
    EXPECT_EQ(values[0].hash, juce::String("/DSP/Gain/1/7/0/0/0").hashCode64());
    EXPECT_EQ(values[0].value, "-12");
    EXPECT_EQ(values[1].hash, juce::String("/DSP/Mute/1/8/0/0/0").hashCode64());
    EXPECT_EQ(values[1].value, "1");
    EXPECT_EQ(values[2].value, "");
    EXPECT_EQ(values[2].deviceID, C_deviceID);
    EXPECT_EQ(devices.count("allowUpdate 2000000000a"), 1u);

    // While the control connection exists, further heartbeats ask for no new query: two more
    // heartbeats, and no more answers than there were once the connection stood.
    const size_t answered = devices.deviceInfos().size();
    const size_t heartbeats = devices.count("heartbeat 2000000000a");
    ASSERT_TRUE(eventually([&] { return devices.count("heartbeat 2000000000a") >= heartbeats + 2; }));
    EXPECT_EQ(devices.deviceInfos().size(), answered);
}

// Each connection is a thread, and the devices a heartbeat names (and the addresses it gives)
// are the sender's to choose: a device no listener follows gets no update connection, neither
// from its information nor from its keep-alive replies, and the query's control connection is
// let go at the next tick, so that the device is asked again at a later heartbeat.
TEST_F(DravikServiceTest, ADeviceNoListenerFollowsGetsNoUpdateConnectionAndItsQueryConnectionIsLetGo)
{
    startDevice();
    devices.newDevice = true;
    devices.query = true;
    devices.followed = false;
    auto& client = startClient();
    client.XsetClientTiming(quickTiming());

    ASSERT_TRUE(devices.waitFor("info 2000000000a", 4000ms));
    // Asked again: the connection of the first query went at a tick.
    ASSERT_TRUE(eventually([&] {
        tick();
        return devices.deviceInfos().size() >= 3;
    }, 8000ms));
    EXPECT_EQ(control.count("connected"), 0u);

    // Followed, the device's next answer opens its update connection, and the control
    // connection stays: further heartbeats ask for no query.
    devices.followed = true;
    ASSERT_TRUE(eventually([&] {
        tick();
        return control.count("connected") >= 1;
    }, 8000ms));
    // Queries on their way when the answer changed settle within a few heartbeats; after them
    // the answers stop.
    const auto heartbeatsFurther = [&](size_t more) {
        const size_t heartbeats = devices.count("heartbeat 2000000000a");
        return eventually([&] {
            tick();
            return devices.count("heartbeat 2000000000a") >= heartbeats + more;
        }, 8000ms);
    };
    ASSERT_TRUE(heartbeatsFurther(3));
    const size_t answered = devices.deviceInfos().size();
    ASSERT_TRUE(heartbeatsFurther(2));
    EXPECT_EQ(devices.deviceInfos().size(), answered);
}

TEST_F(DravikServiceTest, KeepAlivesReportTheStatusAndMakeALostUpdateConnectionAgain)
{
    startDevice(false);
    auto& client = startClient();
    client.XsetClientTiming(quickTiming());
    dsp.startupTargets = { "/DSP/Gain/1/7/0/0/0" };
    XDravikDeviceID device;
    describeDevice(device);

    // The first request makes the control connection; its keep-alives follow.
    EXPECT_TRUE(client.XsendTCPStringCommand(&device, DravikCommand_GetStr, "/Int/TcpTest", "1"));
    ASSERT_TRUE(devices.waitFor("online 2000000000a 0"));
    ASSERT_TRUE(control.waitFor([](const auto& calls) { return calls.size() >= 2; }));
    EXPECT_EQ(control.calls()[0].operation, "connected");

    // The update connection is released; the next keep-alive reply makes it again, with the
    // subscriptions the listeners hold now.
    dsp.startupTargets = { "/DSP/Gain/1/7/0/0/0", "/DSP/Gain/1/7/1/0/0" };
    EXPECT_TRUE(client.XdisconnectRemoteDevice(&device, false, true));
    ASSERT_TRUE(eventually([&] {
        tick();
        return control.count("connected") >= 2;
    }));
    ASSERT_TRUE(control.waitFor([](const auto& calls) { return calls.back().target == "/DSP/Gain/1/7/1/0/0"; }));
    std::vector<std::string> operations = control.operations();
    // Unsubscribe of the old list, disconnection, new connection, new subscriptions.
    EXPECT_NE(std::find(operations.begin(), operations.end(), "disconnected"), operations.end());

    // A device that loads its netlist reports its status but gets no update connection.
    settings->XupdateSystemDeviceStatusFlag(DEVICE_STATUS_LOADING_NETLIST, true);
    ASSERT_TRUE(devices.waitFor("online 2000000000a 32"));
    const size_t connections = control.count("connected");
    const size_t disconnections = control.count("disconnected");
    EXPECT_TRUE(client.XdisconnectRemoteDevice(&device, false, true));
    ASSERT_TRUE(eventually([&] {
        tick();
        return control.count("disconnected") > disconnections;
    }));
    const size_t onlineBefore = devices.count("online 2000000000a 32");
    ASSERT_TRUE(eventually([&] { return devices.count("online 2000000000a 32") >= onlineBefore + 2; }));
    EXPECT_EQ(control.count("connected"), connections);
}

TEST_F(DravikServiceTest, RequestsSucceedOnlyOnOk)
{
    control.answer = [](const RecordingControlListener::Call& call, XDravikMessage* reply) {
        reply->XsetMessageResultCode(call.target == "/Dev/Broken" ? 5 : 0);
    };
    startDevice(false);
    auto& client = startClient();
    XDravikDeviceID device;
    describeDevice(device);

    EXPECT_TRUE(client.XsendTCPCommand(&device, DravikCommand_Set, "/Dev/Mute", "1"));
    EXPECT_TRUE(client.XsendTCPStringCommand(&device, DravikCommand_SetStr, "/Dev/Name", "Foyer; upstairs"));
    const std::string bytes("\x00\x0d\x1b\r;:", 6);
    EXPECT_TRUE(client.XsendTCPBinaryCommand(&device, DravikCommand_Upload, "/Dev/Netlist", bytes.data(), 6));

    std::vector<LoggedLine> lines;
    lines = capturedLog([&] { EXPECT_FALSE(client.XsendTCPCommand(&device, DravikCommand_Set, "/Dev/Broken", "1")); });
    // The device's own line about the refused request comes first in the shared log.
    EXPECT_THAT(lineTexts(lines, "XDravikService"),
                ElementsAre("XDravikService->XtcpMessageHandler: Error processing request message",
                            "XDravikService->xtcpSendControlCommandAndGetReply: Error writing TCP message to remote. "
                            "Checking whether need to retry...",
                            "XDravikService->XsendTCPCommand: Error sending message"));

    // A command that does not fit the frame's form is never sent.
    lines = capturedLog([&] { EXPECT_FALSE(client.XsendTCPCommand(&device, DravikCommand_SetStr, "/Dev/Name", "x")); });
    EXPECT_THAT(lineTexts(lines, "XDravikService"), ElementsAre("XDravikService->XsendTCPCommand: Error sending message"));

    const auto calls = control.calls("target");
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].target, "/Dev/Mute");
    EXPECT_EQ(calls[1].data, "Foyer; upstairs");
    EXPECT_EQ(calls[2].command, int(DravikCommand_Upload));
    EXPECT_EQ(calls[2].data, bytes);
    EXPECT_EQ(calls[3].target, "/Dev/Broken");
}

TEST_F(DravikServiceTest, ABusyDeviceIsAskedOnceMoreAndItsSecondAnswerCounts)
{
    int answers = 0;
    control.answer = [&answers](const RecordingControlListener::Call&, XDravikMessage* reply) {
        reply->XsetMessageResultCode(++answers == 1 ? 10 : 0);
    };
    startDevice(false);
    auto& client = startClient();
    client.XsetClientTiming(quickTiming());
    XDravikDeviceID device;
    describeDevice(device);
    EXPECT_TRUE(client.XsendTCPCommand(&device, DravikCommand_Set, "/Dev/Mute", "1"));
    EXPECT_EQ(control.count("target"), 2u);
}

TEST_F(DravikServiceTest, RequestsWithoutAReplyReturnOnceWritten)
{
    startDevice(false);
    auto& client = startClient();
    XDravikDeviceID device;
    describeDevice(device);
    EXPECT_TRUE(client.XsendTCPCommandNoReply(&device, DravikCommand_Set, "/Dev/SamplingRate", "1"));
    EXPECT_TRUE(client.XsendTCPStringCommandNoReply(&device, DravikCommand_Run, "/Dev/FirmwareRun", "/root/tmp/Firmware.zip"));
    ASSERT_TRUE(eventually([&] { return control.calls("target").size() >= 2; }));
    EXPECT_EQ(control.calls("target")[1].data, "/root/tmp/Firmware.zip");
}

TEST_F(DravikServiceTest, MultiSegmentRequestsPairTargetsWithDataUpToTheShorterList)
{
    startDevice(false);
    auto& client = startClient();
    XDravikDeviceID device;
    describeDevice(device);
    const juce::String texts[] = { "/Dev/A", "/Dev/B", "/Dev/C", "/Dev/D", "/Dev/E", "1", "2", "3" };
    XDravikTextPointerArray targets { &texts[0], &texts[1], &texts[2], &texts[3], &texts[4] };
    XDravikTextPointerArray data { &texts[5], &texts[6], &texts[7] };
    EXPECT_TRUE(client.XsendTCPMultiSegmentStringCommand(&device, DravikCommand_SetStr, targets, data));
    const auto calls = control.calls("target");
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].target, "/Dev/C");
    EXPECT_EQ(calls[2].data, "3");

    // With no pair at all the frame has no segment: no listener takes it, so the answer is
    // "Error" and the request fails.
    EXPECT_FALSE(client.XsendTCPMultiSegmentStringCommand(&device, DravikCommand_SetStr, {}, {}));
    EXPECT_FALSE(client.XsendSimpleTCPStringCommand(&device, DravikCommand_GetStr));
    EXPECT_EQ(control.calls("target").size(), 3u);
}

TEST_F(DravikServiceTest, SubscriptionsGoOutAsOneFrameOnTheUpdateConnection)
{
    startDevice(false);
    auto& client = startClient();
    XDravikDeviceID device;
    describeDevice(device);
    const juce::String target("/DSP/Gain/1/7/0/0/0");
    EXPECT_TRUE(client.XsendDSPSubscriptionMessage(&device, { &target }));
    ASSERT_TRUE(control.waitFor([](const auto& calls) { return calls.size() >= 2; }));
    auto calls = control.calls();
    EXPECT_EQ(calls[0].operation, "connected");
    EXPECT_EQ(calls[1].operation, "updateTarget");
    EXPECT_EQ(calls[1].command, int(DravikCommand_Subscribe));
    EXPECT_EQ(calls[1].target, "/DSP/Gain/1/7/0/0/0");

    EXPECT_TRUE(client.XsendDSPUnsubscriptionMessage(&device, { &target }));
    ASSERT_TRUE(control.waitFor([](const auto& c) { return c.size() >= 3; }));
    EXPECT_EQ(control.calls()[2].command, int(DravikCommand_Unsubscribe));
    // The connection existed: reconnecting makes none.
    EXPECT_FALSE(client.XreconnectRemoteDeviceUpdateConnection(&device));
}

namespace
{
struct RefusedRequestCase
{
    const char* name;
    std::function<bool(XDravikService&, XDeviceID*)> call;
    bool dravikDevice;
    std::vector<std::string> logged;
};

void PrintTo(const RefusedRequestCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<RefusedRequestCase> refusedRequestCases()
{
    const std::string nullDevice = "XDravikService::xtcpSendControlCommandAndGetReply: Null device to send to! "
                                   "Operation aborted!";
    return {
        { "AnotherFamilyForARequest",
          [](XDravikService& s, XDeviceID* d) { return s.XsendTCPCommand(d, DravikCommand_Set, "/Dev/Mute", "1"); }, false,
          { nullDevice, "XDravikService->XsendTCPCommand: Error sending message" } },
        { "AnotherFamilyWithoutReply",
          [](XDravikService& s, XDeviceID* d) { return s.XsendTCPCommandNoReply(d, DravikCommand_Set, "/Dev/Mute", "1"); },
          false,
          { "XDravikService::xtcpSendControlCommandNoReply: Null device to send to! Operation aborted!",
            "XDravikService->XsendTCPCommandNoReply: Error sending message" } },
        { "NoDeviceForASubscription",
          [](XDravikService& s, XDeviceID*) {
              const juce::String t("/DSP/x");
              return s.XsendDSPSubscriptionMessage(nullptr, { &t });
          },
          true, { "XDravikService::XsendDSPSubscriptionMessage: Null device to send to! Operation aborted!" } },
        { "EmptySubscription", [](XDravikService& s, XDeviceID* d) { return s.XsendDSPSubscriptionMessage(d, {}); }, true,
          { "XDravikService::XsendDSPSubscriptionMessage: empty subscription list! Operation aborted!" } },
        { "EmptyUnsubscription", [](XDravikService& s, XDeviceID* d) { return s.XsendDSPUnsubscriptionMessage(d, {}); },
          true, { "XDravikService::XsendDSPUnsubscriptionMessage: empty subscription list! Operation aborted!" } },
        { "UpdateConnectionToDeviceZero",
          [](XDravikService& s, XDeviceID*) { return s.xcheckAndCreateUpdateTCPConnection(0, "127.0.0.1", 19151); }, true,
          { "XDravikService::xcheckAndCreateUpdateTCPConnection: Error writing TCP async message to remote, null "
            "connection or ID" } },
        { "UnsubscribeAllOfDeviceZero",
          [](XDravikService& s, XDeviceID*) { return s.xunscribeAllforUpdateTCPConnection(0, "127.0.0.1", 19151); }, true,
          { "XDravikService::xunscribeAllforUpdateTCPConnection: Error writing TCP async message to remote, null "
            "connection or ID" } },
        { "AsyncToDeviceZero",
          [](XDravikService& s, XDeviceID*) {
              XDravikDeviceID zero;
              XDravikNumericMessage m;
              m.XinitializeMessage(DravikCommand_Subscribe);
              return s.xtcpSendUpdateAysncCommand(&zero, &m);
          },
          true,
          { "XDravikService::xtcpSendAysncCommand: Error writing TCP async message to remote, null connection or ID" } },
        { "DeviceInfoOfAnotherFamily", [](XDravikService& s, XDeviceID* d) { return s.XsendDeviceInfoRequest(d); }, false,
          {} },
    };
}

class DravikServiceRefusedRequest : public DravikServiceTest, public testing::WithParamInterface<RefusedRequestCase>
{
};

// Refused before any connection is made: the device never hears of it.
TEST_P(DravikServiceRefusedRequest, FailsWithItsLogLinesAndSendsNothing)
{
    const RefusedRequestCase& c = GetParam();
    startDevice(false);
    auto& client = startClient();
    XDravikDeviceID dravik;
    describeDevice(dravik);
    XDeviceID other;
    bool result = true;
    const auto lines = capturedLog([&] { result = c.call(client, c.dravikDevice ? &dravik : &other); });
    EXPECT_FALSE(result);
    EXPECT_EQ(lineTexts(lines, "XDravikService"), c.logged);
    std::this_thread::sleep_for(100ms);
    EXPECT_THAT(control.calls(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, DravikServiceRefusedRequest, testing::ValuesIn(refusedRequestCases()),
                         [](const testing::TestParamInfo<RefusedRequestCase>& info) { return std::string(info.param.name); });
} // namespace

TEST_F(DravikServiceTest, DisconnectingWithoutFlagsTouchesNothing)
{
    startDevice(false);
    auto& client = startClient();
    XDravikDeviceID device;
    describeDevice(device);
    EXPECT_TRUE(client.XsendTCPCommand(&device, DravikCommand_Set, "/Dev/Mute", "1"));
    EXPECT_TRUE(client.XdisconnectRemoteDevice(&device, false, false));
    tick();
    EXPECT_TRUE(client.XsendTCPCommand(&device, DravikCommand_Set, "/Dev/Mute", "0"));
    XDeviceID other;
    EXPECT_FALSE(client.XdisconnectRemoteDevice(&other, true, true));
}

TEST_F(DravikServiceTest, AWanQueryFillsTheGivenIdentityAndIsReportedOnlyFromTheExpectedDevice)
{
    startDevice(false);
    auto& client = startClient();
    const juce::String host("127.0.0.1");

    XDravikDeviceID expected;
    EXPECT_TRUE(client.XsendWanDeviceInfoQueryRequest(C_deviceID, host, 19150, &expected));
    ASSERT_TRUE(devices.waitFor("info 2000000000a"));
    EXPECT_TRUE(devices.deviceInfos().front().wan);
    EXPECT_EQ(expected.XgetDeviceName().toStdString(), "Hall");

    XDravikDeviceID other;
    EXPECT_TRUE(client.XsendWanDeviceInfoQueryRequest(C_otherID, host, 19150, &other));
    EXPECT_EQ(other.XgetDeviceName().toStdString(), "Hall");
    EXPECT_EQ(other.XgetDeviceID(), C_otherID);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(devices.deviceInfos().size(), 1u);

    const auto lines = capturedLog([&] {
        XDravikDeviceID unreachable;
        EXPECT_FALSE(client.XsendWanDeviceInfoQueryRequest(C_otherID, host, 19160, &unreachable));
    });
    EXPECT_THAT(lineTexts(lines, "XDravikService"),
                ElementsAre("XDravikService::XsendWanDeviceInfoQueryRequest: Error getting device info from device"));
}

TEST_F(DravikServiceTest, KeepAliveRepliesForDeviceNinetyNineNeverOpenAnUpdateConnection)
{
    startDevice(false);
    auto& client = startClient();
    client.XsetClientTiming(quickTiming());
    XDravikDeviceID device;
    describeDevice(device);
    device.XsetDeviceID(XDravikService::C_noUpdateConnectionDeviceID);

    EXPECT_TRUE(client.XsendTCPStringCommand(&device, DravikCommand_GetStr, "/Int/TcpTest", "1"));
    // Several keep-alives report the device, none opens an update connection.
    ASSERT_TRUE(eventually([&] { return devices.count("online 63 0") >= 3; }));
    EXPECT_EQ(control.count("connected"), 0u);
}
