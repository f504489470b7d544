// Settings, actions and image loads sent to a Dravik device: the exact frame each request
// puts on the wire, how the device's answer decides the result, the progress of loads, and
// the broadcast paths of the network set-up, reset and UDP test requests.
#include "DravikRequestTestSupport.h"

#include <functional>

using namespace dravik::test;

namespace
{
using Request = std::function<bool(XDravikService&, XDeviceID*)>;

struct SettingCase
{
    const char* name;
    Request request;
    std::string expectedFrame;
    bool waitsForReply;
};

std::string setFrame(const std::string& target, const std::string& data)
{
    return numericFrame(DravikCommand_Set, { { target, data } });
}

std::string setStrFrame(const std::string& target, const std::string& data)
{
    return stringFrame(DravikCommand_SetStr, { { target, data } });
}

std::string runFrame(const std::string& target, const std::string& data)
{
    return stringFrame(DravikCommand_Run, { { target, data } });
}

std::vector<SettingCase> settingCases()
{
    const uint8_t dns[4] = { 192, 168, 7, 1 };
    return {
        { "flash", [](auto& s, auto* d) { return s.XsendDeviceFrontPanelFlashRequest(d, false); },
          setFrame("/Dev/Flash", "0"), true },
        { "scheduler", [](auto& s, auto* d) { return s.XsendDeviceSchedulerEnableRequest(d, true); },
          setFrame("/Dev/Scheduler/Enable", "1"), true },
        { "controller", [](auto& s, auto* d) { return s.XsendDeviceControllerEnableRequest(d, false); },
          setFrame("/Dev/Controller/Enable", "0"), true },
        { "samplingRate", [](auto& s, auto* d) { return s.XsendDeviceSamplingRateSetRequest(d, DSP_SAMPLING_RATE_96K); },
          setFrame("/Dev/SamplingRate", "1"), false },
        { "recall", [](auto& s, auto* d) { return s.XsendDevicePresetRecall(d, 17u); },
          setFrame("/Dev/CurrentPreset", "17"), true },
        { "powerOn", [](auto& s, auto* d) { return s.XsendDevicePowerOnPresetRequest(d, uint16_t(199)); },
          setFrame("/Dev/PowerOnPreset", "199"), true },
        { "name", [](auto& s, auto* d) { return s.XsendDeviceNameChangeRequest(d, "Hall A;B:C"); },
          setStrFrame("/Dev/Name", "Hall A;B:C"), true },
        { "password", [](auto& s, auto* d) { return s.XsendDevicePasswordChangeRequest(d, "s3cret"); },
          setStrFrame("/Dev/Password", "s3cret"), true },
        { "netlistInit", [](auto& s, auto* d) { return s.XsendDeviceNetlistInitRequest(d); },
          runFrame("/Dev/NetlistInit", "1"), true },
        { "netlistRun", [](auto& s, auto* d) { return s.XsendDeviceNetlistRunRequest(d); },
          runFrame("/Dev/NetlistRun", "1"), true },
        { "initialize", [](auto& s, auto* d) { return s.XsendDeviceInitializedRequest(d); },
          runFrame("/Dev/Initialize", "1"), true },
        { "clearData", [](auto& s, auto* d) { return s.XsendDeviceClearUserDataRequest(d); },
          runFrame("/Dev/ClearData", "1"), true },
        { "firmwareRun", [](auto& s, auto* d) { return s.XsendDeviceFirmwareUpgradeRunRequest(d); },
          runFrame("/Dev/FirmwareRun", "/root/tmp/Firmware.zip"), false },
        { "firmwareSet", [](auto& s, auto* d) { return s.XsendDeviceFirmwareUpgradeSetRequest(d, 8); },
          setStrFrame("/Dev/FirmwareRun", "8"), false },
        { "logPrepare", [](auto& s, auto* d) { return s.XsendDeviceLogPrepareRequest(d); },
          setFrame("/CPU/Log/Prepare", "1"), true },
        { "btEnable", [](auto& s, auto* d) { return s.XsendDeviceBTEnable(d, true); }, setFrame("/CPU/BT/Enable", "1"),
          true },
        { "btName", [](auto& s, auto* d) { return s.XsendDeviceBTBroadcastName(d, "Room 4"); },
          setStrFrame("/CPU/BT/BroadcastName", "Room 4"), true },
        { "btPairing", [](auto& s, auto* d) { return s.XsendDeviceBTPairing(d, false); },
          setFrame("/CPU/BT/Pairing", "0"), true },
        { "btMode", [](auto& s, auto* d) { return s.XsendDeviceBTConnectionMode(d, BT_CONNECT_MODE_RECONNECT); },
          setFrame("/CPU/BT/ConnectionMode", "1"), true },
        { "btLed", [](auto& s, auto* d) { return s.XsendDeviceBTLEDEnable(d, true); }, setFrame("/CPU/BT/LED", "1"),
          true },
        { "btProfile", [](auto& s, auto* d) { return s.XsendDeviceBTSupportedProfile(d, BT_PROFILE_HFP_A2DP_AVRCP); },
          setFrame("/CPU/BT/SupportedProfile", "2"), true },
        { "btPin", [](auto& s, auto* d) { return s.XsendDeviceBTPINEnable(d, false); }, setFrame("/CPU/BT/PIN", "0"),
          true },
        { "btPinCode", [](auto& s, auto* d) { return s.XsendDeviceBTPINCode(d, "0042"); },
          setStrFrame("/CPU/BT/PinCode", "0042"), true },
        { "btClear", [](auto& s, auto* d) { return s.XsendDeviceBTClearPairing(d); },
          setFrame("/CPU/BT/ClearPairing", "1"), true },
        { "btDisconnect", [](auto& s, auto* d) { return s.XsendDeviceBTDisconnect(d); },
          setFrame("/CPU/BT/Disconnect", "1"), true },
        { "btApply", [](auto& s, auto* d) { return s.XsendDeviceBTConfigApply(d); },
          setFrame("/CPU/BT/ConfigApply", "1"), true },
        { "usbEnable", [](auto& s, auto* d) { return s.XsendDeviceUSBEnable(d, true); },
          setFrame("/CPU/USB/Enable", "1"), true },
        { "usbName", [](auto& s, auto* d) { return s.XsendDeviceUSBName(d, "Conf USB"); },
          setStrFrame("/CPU/USB/Name", "Conf USB"), true },
        { "usbType", [](auto& s, auto* d) { return s.XsendDeviceUSBConnectionType(d, USB_CONNECTION_LINE_IN_OUT); },
          setFrame("/CPU/USB/ID", "2"), true },
        { "usbApply", [](auto& s, auto* d) { return s.XsendDeviceUSBConfigApply(d); },
          setFrame("/CPU/USB/ConfigApply", "1"), true },
        { "ampMic", [](auto& s, auto* d) { return s.XsendDeviceAmpMicName(d, "Lectern"); },
          setStrFrame("/CPU/VESSA-AMP/MicName", "Lectern"), true },
        { "ampCh1Name", [](auto& s, auto* d) { return s.XsendDeviceAmpCh1Name(d, "Left"); },
          setStrFrame("/CPU/VESSA-AMP/Ch1Name", "Left"), true },
        { "ampCh4Name", [](auto& s, auto* d) { return s.XsendDeviceAmpCh4Name(d, "Sub"); },
          setStrFrame("/CPU/VESSA-AMP/Ch4Name", "Sub"), true },
        { "ampCh2Test", [](auto& s, auto* d) { return s.XsendDeviceAmpCh2Test(d, 3); },
          setFrame("/CPU/VESSA-AMP/Ch2Test", "3"), true },
        { "ampCh3Test", [](auto& s, auto* d) { return s.XsendDeviceAmpCh3Test(d, 0); },
          setFrame("/CPU/VESSA-AMP/Ch3Test", "0"), true },
        { "ampTone", [](auto& s, auto* d) { return s.XsendDeviceAmpTestTone(d, 1000); },
          setFrame("/CPU/VESSA-AMP/TestTone", "1000"), true },
        { "ampVolume", [](auto& s, auto* d) { return s.XsendDeviceAmpTestVolume(d, -20); },
          setFrame("/CPU/VESSA-AMP/TestVol", "-20"), true },
        { "ampStart", [](auto& s, auto* d) { return s.XsendDeviceAmpStartTest(d, 1); },
          setFrame("/CPU/VESSA-AMP/StartTest", "1"), true },
        { "ampStandby", [](auto& s, auto* d) { return s.XsendDeviceAmpStandby(d, 1); },
          setFrame("/CPU/VESSA-AMP/Standby", "1"), true },
        { "ampMaster", [](auto& s, auto* d) { return s.XsendDeviceAmpMasterMute(d, 0); },
          setFrame("/CPU/VESSA-AMP/MasterMute", "0"), true },
        { "ampCh1Mute", [](auto& s, auto* d) { return s.XsendDeviceAmpCh1Mute(d, 1); },
          setFrame("/CPU/VESSA-AMP/Ch1Mute", "1"), true },
        { "ampCh4Mute", [](auto& s, auto* d) { return s.XsendDeviceAmpCh4Mute(d, 1); },
          setFrame("/CPU/VESSA-AMP/Ch4Mute", "1"), true },
        { "clock", [](auto& s, auto* d) { return s.XloadDeviceRTClock(d, "2026-03-01 08:15:00"); },
          setStrFrame("/Sys/Clock", "2026-03-01 08:15:00"), true },
        { "dns", [dns](auto& s, auto* d) { return s.XloadDeviceDNSIp(d, dns); }, setStrFrame("/Sys/DNSIp", "192.168.7.1"),
          true },
        { "timeZone", [](auto& s, auto* d) { return s.XloadDeviceTimeZone(d, "Europe/Berlin"); },
          setStrFrame("/Sys/TimeZone", "Europe/Berlin"), true },
        { "ntp", [](auto& s, auto* d) { return s.XloadDeviceNTPEnable(d, true); }, setFrame("/Sys/NTPEnable", "1"),
          true },
        { "tcpTest", [](auto& s, auto* d) { return s.XperformTcpTest(d); }, runFrame("/Int/TcpTest", "1"), true },
    };
}

std::string errorAnswer(const std::string&)
{
    return errorReply(3);
}
} // namespace

TEST_F(DravikRequestTest, MuteSendsOneSetSegmentAndFollowsTheAnswer)
{
    EXPECT_TRUE(requester->XsendDeviceMuteRequest(&target, true));
    EXPECT_EQ(std::string("\x1bSet /Dev/Mute:1\r"), onlyFrame());

    scripted.respond = errorAnswer;
    const auto log = capturedLog([&] { EXPECT_FALSE(requester->XsendDeviceMuteRequest(&target, false)); });
    EXPECT_NE(std::find(log.begin(), log.end(), errorLine("XDravikService->XsendTCPCommand: Error sending message")),
              log.end());
    ASSERT_EQ(2u, scripted.frames().size());
    EXPECT_EQ(std::string("\x1bSet /Dev/Mute:0\r"), scripted.frames()[1]);
}

TEST_F(DravikRequestTest, EverySettingPutsItsTargetAndDataOnTheWire)
{
    for (const auto& c : settingCases())
    {
        SCOPED_TRACE(c.name);
        // Requests without a reply get none, so that no answer waits on the connection.
        scripted.respond = [&c](const std::string&) { return c.waitsForReply ? okNumeric() : std::string(); };
        const size_t before = scripted.frames().size();
        EXPECT_TRUE(c.request(*requester, &target));
        ASSERT_TRUE(scripted.waitForFrames(before + 1));
        EXPECT_EQ(c.expectedFrame, scripted.frames().back());
    }
    scripted.respond = [](const std::string&) { return okNumeric(); };
}

TEST_F(DravikRequestTest, RequestsThatWaitFailOnAnErrorAndThoseThatDoNotSucceedOnceWritten)
{
    scripted.respond = [](const std::string& frame) {
        const bool noReply = frame.find("/Dev/SamplingRate") != std::string::npos
                             || frame.find("/Dev/FirmwareRun") != std::string::npos;
        return noReply ? std::string() : errorReply(3);
    };
    for (const auto& c : settingCases())
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(!c.waitsForReply, c.request(*requester, &target));
    }
}

TEST_F(DravikRequestTest, FirmwareUpgradeTypesOutsideZeroToEightAreNotSent)
{
    for (int type : { 9, -1, 100 })
    {
        const auto log = capturedLog([&] { EXPECT_FALSE(requester->XsendDeviceFirmwareUpgradeSetRequest(&target, type)); });
        EXPECT_EQ(std::vector<LoggedLine> { errorLine(
                      "XDravikService->XsendDeviceFirmwareUpgradeSetRequest: Error invalid Dravik FW upgrade type") },
                  log);
    }
    EXPECT_TRUE(requester->XsendDeviceFirmwareUpgradeSetRequest(&target, 0));
    ASSERT_TRUE(scripted.waitForFrames(1));
    EXPECT_EQ(setStrFrame("/Dev/FirmwareRun", "0"), onlyFrame());
}

TEST_F(DravikRequestTest, SeveralSegmentsGoInOneFrame)
{
    EXPECT_TRUE(requester->XremoveDevicePreset(&target, juce::Array<uint16_t> { 3, 17 }));
    EXPECT_TRUE(requester->XsendDeviceAmpChannelConfig(&target, 1, 0, 2, 3));
    EXPECT_TRUE(requester->XsetDeviceConfigInfo(&target, "P-77", "abcd", 123456u, "ef01", 4000000000u));

    const auto frames = scripted.frames();
    ASSERT_EQ(3u, frames.size());
    EXPECT_EQ(std::string("\x1bSet /Dev/PresetDelete:3;/Dev/PresetDelete:17\r"), frames[0]);
    EXPECT_EQ("Set", commandOf(frames[1]));
    EXPECT_EQ((std::vector<std::pair<std::string, std::string>> { { "/CPU/VESSA-AMP/Out1Config", "1" },
                                                                  { "/CPU/VESSA-AMP/Out2Config", "0" },
                                                                  { "/CPU/VESSA-AMP/Out3Config", "2" },
                                                                  { "/CPU/VESSA-AMP/Out4Config", "3" },
                                                                  { "/CPU/VESSA-AMP/ConfigApply", "1" } }),
              segmentsOf(frames[1]));
    EXPECT_EQ(stringFrame(DravikCommand_SetStr, { { "/Dev/ProjectID", "P-77" },
                                                  { "/Dev/Netlist/Hash", "abcd" },
                                                  { "/Dev/Netlist/Size", "123456" },
                                                  { "/Dev/Schematic/Hash", "ef01" },
                                                  { "/Dev/Schematic/Size", "4000000000" } }),
              frames[2]);
}

TEST_F(DravikRequestTest, MultiSegmentRequestsLogTheirOwnFailure)
{
    scripted.respond = errorAnswer;
    const auto presetLog = capturedLog([&] { EXPECT_FALSE(requester->XremoveDevicePreset(&target, { 1 })); });
    EXPECT_EQ(errorLine("XDravikService->XremoveDevicePreset: Error sending message"), presetLog.back());
    const auto ampLog = capturedLog([&] { EXPECT_FALSE(requester->XsendDeviceAmpChannelConfig(&target, 0, 0, 0, 0)); });
    EXPECT_EQ(errorLine("XDravikService->XsendDeviceAmpChannelConfig: Error sending message"), ampLog.back());
}

// ---- Image loads -------------------------------------------------------------------------------

namespace
{
struct LoadCase
{
    const char* name;
    std::function<bool(XDravikService&, XDeviceID*, const std::string&)> request;
    OrvaneDravikCommandID command;
    std::string target;
    int label; // -1: no progress
};

std::vector<LoadCase> loadCases()
{
    auto bytes = [](const std::string& d) { return static_cast<const void*>(d.data()); };
    auto size = [](const std::string& d) { return static_cast<uint32_t>(d.size()); };
    return {
        { "netlist", [=](auto& s, auto* d, auto& x) { return s.XloadDeviceNetlist(d, bytes(x), size(x)); },
          DravikCommand_Upload, "/Dev/Netlist", 257 },
        { "schematic", [=](auto& s, auto* d, auto& x) { return s.XloadDeviceSchematic(d, bytes(x), size(x)); },
          DravikCommand_Upload, "/Dev/Schematic", 259 },
        { "group", [=](auto& s, auto* d, auto& x) { return s.XloadDeviceGroupID(d, bytes(x), size(x)); },
          DravikCommand_ProjectGroup, "/Dev/GroupID", 697 },
        { "3rdParty", [=](auto& s, auto* d, auto& x) { return s.XloadDevice3rdPartyConfig(d, bytes(x), size(x)); },
          DravikCommand_Upload, "/Dev/3rdPartyConfig", 489 },
        { "cards", [=](auto& s, auto* d, auto& x) { return s.XloadDeviceCardConfigInfo(d, bytes(x), size(x)); },
          DravikCommand_Upload, "/Dev/SlotInfo", 832 },
        { "preset0", [=](auto& s, auto* d, auto& x) { return s.XloadDevicePresetData(d, 0u, bytes(x), size(x)); },
          DravikCommand_Upload, "/Dev/Preset/1", 261 },
        { "preset199", [=](auto& s, auto* d, auto& x) { return s.XloadDevicePresetData(d, 199u, bytes(x), size(x)); },
          DravikCommand_Upload, "/Dev/Preset/200", 261 },
        { "firmware", [=](auto& s, auto* d, auto& x) { return s.XloadDeviceFirmware(d, bytes(x), size(x)); },
          DravikCommand_Upload, "/Dev/Firmware", 623 },
        { "powerTest",
          [=](auto& s, auto* d, auto& x) { return s.XloadDeviceVessaAmpTAS5822Command(d, bytes(x), size(x)); },
          DravikCommand_Upload, "/CPU/VESSA-AMP/PowerTest", -1 },
    };
}

/** Bytes that need the binary stuffing: CR, ESC, NUL, ";" and a run longer than one block. */
std::string imageBytes()
{
    std::string data("\r\x1b\0;:\r", 6);
    for (int i = 0; i < 700; ++i)
        data += static_cast<char>(i * 7);
    return data;
}
} // namespace

TEST_F(DravikRequestTest, LoadsSendTheWholeImageInOneBinaryFrameWithProgress)
{
    const std::string image = imageBytes();
    for (const auto& c : loadCases())
    {
        SCOPED_TRACE(c.name);
        const size_t framesBefore = scripted.frames().size();
        const size_t reportsBefore = progress.reports().size();
        EXPECT_TRUE(c.request(*requester, &target, image));

        const auto frames = scripted.frames();
        ASSERT_EQ(framesBefore + 1, frames.size());
        EXPECT_EQ(binaryFrame(c.command, c.target, image), frames.back());

        const auto reports = progress.reports();
        const std::vector<ProgressListener::Report> added(reports.begin() + long(reportsBefore), reports.end());
        if (c.label < 0)
            EXPECT_TRUE(added.empty());
        else
            EXPECT_EQ((std::vector<ProgressListener::Report> { { true, false, label(c.label), 0.0 },
                                                               { false, true, label(c.label), 1.0 } }),
                      added);
    }
    for (auto id : progress.devicesReported())
        EXPECT_EQ(C_targetID, id);
}

TEST_F(DravikRequestTest, AFailedLoadLeavesItsProgressStarted)
{
    scripted.respond = errorAnswer;
    const std::string image = imageBytes();
    EXPECT_FALSE(requester->XloadDeviceSchematic(&target, image.data(), uint32_t(image.size())));
    EXPECT_EQ((std::vector<ProgressListener::Report> { { true, false, label(259), 0.0 } }), progress.reports());
}

TEST_F(DravikRequestTest, PresetNumbersPastTheTableAreRefusedUnsent)
{
    const std::string image = imageBytes();
    uint8_t buffer[16];
    for (unsigned int preset : { 200u, 0xFFFFFFFFu })
    {
        EXPECT_FALSE(requester->XloadDevicePresetData(&target, preset, image.data(), uint32_t(image.size())));
        EXPECT_FALSE(requester->XreadDevicePresetData(&target, preset, buffer, sizeof(buffer)));
    }
    EXPECT_TRUE(scripted.frames().empty());
    EXPECT_TRUE(progress.reports().empty());
}

TEST_F(DravikRequestTest, RequestsNeedADravikIdentity)
{
    XDeviceID other;
    for (XDeviceID* device : { static_cast<XDeviceID*>(nullptr), &other })
    {
        const auto log = capturedLog([&] {
            EXPECT_FALSE(requester->XsendDeviceMuteRequest(device, true));
            juce::String text;
            EXPECT_FALSE(requester->XreadDeviceRTClock(device, text));
            int value = 0;
            EXPECT_FALSE(requester->XsendDSPRead(device, "/DSP/A/1/1/0/0/1", 0, value));
        });
        EXPECT_NE(std::find(log.begin(), log.end(),
                            errorLine("XDravikService::xtcpSendControlCommandAndGetReply: Null device to send to! "
                                      "Operation aborted!")),
                  log.end());
        EXPECT_NE(std::find(log.begin(), log.end(),
                            errorLine("XDravikService::XreadDeviceRTClock: Null device to send to! Operation aborted!")),
                  log.end());
        EXPECT_NE(std::find(log.begin(), log.end(),
                            errorLine("XDravikService::XsendDSPRead: Null device to send to! Operation aborted!")),
                  log.end());
    }
    EXPECT_FALSE(requester->XloadDeviceNetlist(nullptr, "x", 1));
    EXPECT_TRUE(scripted.frames().empty());
}

// ---- Requests with a broadcast path ------------------------------------------------------------

namespace
{
const std::string C_requesterMac = C_clientMac;
const std::string C_targetMac = "02-00-00-00-00-42";
} // namespace

TEST_F(DravikRequestTest, EthernetSetupGoesOverTcpAsSeventeenBytes)
{
    BroadcastListener udp;
    ASSERT_TRUE(udp.isBound());
    const uint8_t ip[4] = { 192, 168, 1, 20 }, gateway[4] = { 192, 168, 1, 1 }, mask[4] = { 255, 255, 255, 0 },
                  dns[4] = { 8, 8, 4, 4 }, none[4] = {};

    EXPECT_TRUE(requester->XsendDeviceEthernetSetupRequest(&target, ip, gateway, mask, 2, dns, none, none, none, 0, none,
                                                           none, none, 0));

    const std::string block("\xc0\xa8\x01\x14\xc0\xa8\x01\x01\xff\xff\xff\x00\x02\x08\x08\x04\x04", 17);
    EXPECT_EQ(binaryFrame(DravikCommand_Upload, "/Sys/NetworkConfig", block), onlyFrame());
    EXPECT_TRUE(udp.receiveFor(300ms).empty());
}

TEST_F(DravikRequestTest, EthernetSetupFallsBackToABroadcastAddressedByMac)
{
    BroadcastListener udp;
    ASSERT_TRUE(udp.isBound());
    scripted.respond = errorAnswer;
    const uint8_t ip[4] = { 10, 1, 2, 3 }, gateway[4] = { 10, 1, 2, 254 }, mask[4] = { 255, 255, 0, 0 },
                  dns[4] = { 10, 1, 0, 53 }, none[4] = {};

    EXPECT_TRUE(requester->XsendDeviceEthernetSetupRequest(&target, ip, gateway, mask, 2, dns, none, none, none, 0, none,
                                                           none, none, 0));

    const std::string expected = stringFrame(DravikCommand_SetEthernet, { { "/Int/SrcMac", C_requesterMac },
                                                                          { "/Int/DestMac", C_targetMac },
                                                                          { "/Sys/Ip", "10.1.2.3" },
                                                                          { "/Sys/Gateway", "10.1.2.254" },
                                                                          { "/Sys/Subnet", "255.255.0.0" },
                                                                          { "/Sys/Dhcp", "1" },
                                                                          { "/Sys/DNSIp", "10.1.0.53" } });
    // Once on every interface, once more to every network.
    EXPECT_EQ((std::vector<std::string> { expected, expected }), udp.receive(2));
    EXPECT_TRUE(udp.receiveFor(200ms).empty());
}

TEST_F(DravikRequestTest, RemoteResetTriesTcpFirstAndBroadcastsOnlyWhenItFails)
{
    BroadcastListener udp;
    ASSERT_TRUE(udp.isBound());
    const std::string broadcastReset =
        stringFrame(DravikCommand_Reset, { { "/Int/SrcMac", C_requesterMac }, { "/Int/DestMac", C_targetMac } });
    const std::string tcpReset = stringFrame(DravikCommand_Reset, {});

    EXPECT_TRUE(requester->XsendDeviceRemoteResetRequest(&target, true, true));
    EXPECT_EQ(tcpReset, onlyFrame());
    EXPECT_TRUE(udp.receiveFor(300ms).empty());

    EXPECT_TRUE(requester->XsendDeviceRemoteResetRequest(&target, false, true));
    EXPECT_EQ(1u, scripted.frames().size());
    EXPECT_EQ((std::vector<std::string> { broadcastReset, broadcastReset }), udp.receive(2));

    scripted.respond = errorAnswer;
    EXPECT_TRUE(requester->XsendDeviceRemoteResetRequest(&target, true, true));
    EXPECT_EQ(2u, scripted.frames().size());
    EXPECT_EQ((std::vector<std::string> { broadcastReset, broadcastReset }), udp.receive(2));

    EXPECT_FALSE(requester->XsendDeviceRemoteResetRequest(&target, false, false));
    EXPECT_FALSE(requester->XsendDeviceRemoteResetRequest(&target, true, false));
    EXPECT_TRUE(udp.receiveFor(300ms).empty());
}

// A request given no device or no address sends nothing and answers false, with a line of its
// own; a reset without a device has no MAC to address its broadcast to.
TEST_F(DravikRequestTest, RequestsGivenNoDeviceOrAddressAreRefusedUnsent)
{
    BroadcastListener udp;
    ASSERT_TRUE(udp.isBound());
    scripted.respond = errorAnswer; // a TCP request that got through would fail and fall back
    const uint8_t a[4] = { 10, 0, 0, 1 }, none[4] = {};
    const std::string ethernetLine = "XDravikService->XsendDeviceEthernetSetupRequest: Null device or address! Operation aborted!";
    const auto ethernet = [&](XDeviceID* device, const uint8_t* ip, const uint8_t* gateway, const uint8_t* mask, const uint8_t* dns) {
        return requester->XsendDeviceEthernetSetupRequest(device, ip, gateway, mask, 0, dns, none, none, none, 0, none, none, none, 0);
    };
    struct Case
    {
        const char* name;
        std::function<bool()> request;
        std::string line;
    };
    const Case cases[] = {
        { "DNS without address", [&] { return requester->XloadDeviceDNSIp(&target, nullptr); },
          "XDravikService->XloadDeviceDNSIp: No address given" },
        { "network set-up without device", [&] { return ethernet(nullptr, a, a, a, a); }, ethernetLine },
        { "without IP address", [&] { return ethernet(&target, nullptr, a, a, a); }, ethernetLine },
        { "without gateway", [&] { return ethernet(&target, a, nullptr, a, a); }, ethernetLine },
        { "without subnet mask", [&] { return ethernet(&target, a, a, nullptr, a); }, ethernetLine },
        { "without DNS server", [&] { return ethernet(&target, a, a, a, nullptr); }, ethernetLine },
        { "reset without device", [&] { return requester->XsendDeviceRemoteResetRequest(nullptr, true, true); },
          "XDravikService::xtcpSendControlCommandAndGetReply: Null device to send to! Operation aborted!" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        bool result = true;
        const auto log = capturedLog([&] { result = c.request(); });
        EXPECT_FALSE(result);
        EXPECT_NE(std::find(log.begin(), log.end(), errorLine(c.line)), log.end());
    }
    EXPECT_TRUE(scripted.frames().empty());
    EXPECT_TRUE(udp.receiveFor(300ms).empty());
}

// On a machine whose settings list no interface address the fall-backs make one broadcast
// through no named interface, and its outcome is theirs: a send that is refused answers false.
// The refused send goes to the IPv6 loopback address, which the client's IPv4 socket cannot
// reach, so nothing leaves.
TEST_F(DravikRequestTest, WithoutAnInterfaceAFallBackWhoseBroadcastIsRefusedAnswersFalse)
{
    BroadcastListener udp;
    ASSERT_TRUE(udp.isBound());
    scripted.respond = errorAnswer;
    {
        auto access = settings->XaccessSystemDevice();
        settings->m_ownIPList.clear();
    }
    const uint8_t ip[4] = { 10, 1, 2, 3 }, gateway[4] = { 10, 1, 2, 254 }, mask[4] = { 255, 255, 0, 0 },
                  dns[4] = { 10, 1, 0, 53 }, none[4] = {};
    const std::function<bool()> fallBacks[] = {
        [&] {
            return requester->XsendDeviceEthernetSetupRequest(&target, ip, gateway, mask, 2, dns, none, none, none, 0,
                                                              none, none, none, 0);
        },
        [&] { return requester->XsendDeviceRemoteResetRequest(&target, true, true); },
    };
    const LoggedLine generic = errorLine("XDravikService::xudpSendBroadcastCommandToAllInterfaces: *** Error writing "
                                         "UDP message to generic interface");

    for (size_t i = 0; i < std::size(fallBacks); ++i)
    {
        SCOPED_TRACE("fall-back " + std::to_string(i));
        // The broadcast leaves: the fall-back answers true, and the device hears it twice
        // (once for the interfaces, once to every network).
        auto lines = capturedLog([&] { EXPECT_TRUE(fallBacks[i]()); });
        EXPECT_EQ(std::count(lines.begin(), lines.end(), generic), 0);
        EXPECT_EQ(udp.receive(2).size(), 2u);

        // The send is refused: false, with the line that says so.
        XBroadcastAddress::XsetBroadcastOverride("::1");
        requester->XstartClient(); // new pools: their connections take the steered address anew
        lines = capturedLog([&] { EXPECT_FALSE(fallBacks[i]()); });
        EXPECT_EQ(std::count(lines.begin(), lines.end(), generic), 1);
        EXPECT_TRUE(udp.receiveFor(200ms).empty());

        XBroadcastAddress::XsetBroadcastOverride(XBroadcastAddress::C_loopbackBroadcast);
        requester->XstartClient();
    }
}

TEST_F(DravikRequestTest, UdpTestsAreBroadcastAndCountAsSentWhateverTheInterface)
{
    BroadcastListener udp;
    ASSERT_TRUE(udp.isBound());
    const std::string expected = stringFrame(
        DravikCommand_Run, { { "/Int/SrcMac", C_requesterMac }, { "/Int/DestMac", C_targetMac }, { "/Int/UdpTest", "1" } });

    EXPECT_TRUE(requester->XperformUdpTest(&target));
    EXPECT_EQ(std::vector<std::string> { expected }, udp.receive(1));

    EXPECT_TRUE(requester->XperformUdpTestOnInterface(&target, "10.99.99.99"));
    EXPECT_EQ(std::vector<std::string> { expected }, udp.receive(1));

    const auto log = capturedLog([&] { EXPECT_FALSE(requester->XperformUdpTest(nullptr)); });
    EXPECT_EQ(std::vector<LoggedLine> { errorLine("XDravikService::XperformUdpTest: Null device to send to! Operation "
                                                  "aborted!") },
              log);
    EXPECT_TRUE(scripted.frames().empty());
}

TEST_F(DravikRequestTest, AUdpTestReachesADeviceServiceWhichAnswersTheRequester)
{
    auto& device = startDevice();
    (void) device;
    // The device is this machine's own identity: its test answer comes back to the requester.
    unsigned char mac[6] = {};
    XUtility::XconvertStringToMacAddress(C_deviceMac, mac);
    target.XsetDeviceMac(mac);
    target.XsetDeviceID(C_deviceID);

    EXPECT_TRUE(requester->XperformUdpTest(&target));
    EXPECT_TRUE(devices.waitFor("udpTest " + RecordingDeviceListener::hex(C_deviceID)));
}

TEST_F(DravikRequestTest, TheNumericSendersWithoutACallerPutTheirFramesOnTheWire)
{
    EXPECT_TRUE(requester->XsendSimpleTCPCommand(&target, DravikCommand_Get));
    const juce::String texts[] = { "/Dev/Mute", "/Dev/Volume", "/Dev/Spare", "1", "-12" };
    const XDravikTextPointerArray targets { &texts[0], &texts[1], &texts[2] };
    const XDravikTextPointerArray data { &texts[3], &texts[4] };
    EXPECT_TRUE(requester->XsendTCPMultiSegmentCommand(&target, DravikCommand_Set, targets, data));

    const auto frames = scripted.frames();
    ASSERT_EQ(2u, frames.size());
    EXPECT_EQ(numericFrame(DravikCommand_Get, {}), frames[0]);
    // The third target has no data: it is left out.
    EXPECT_EQ(std::string("\x1bSet /Dev/Mute:1;/Dev/Volume:-12\r"), frames[1]);

    // Any answer but "Ok" fails, with the sender's own line.
    scripted.respond = errorAnswer;
    const auto simpleLog = capturedLog([&] { EXPECT_FALSE(requester->XsendSimpleTCPCommand(&target, DravikCommand_Get)); });
    EXPECT_EQ(errorLine("XDravikService->XsendSimpleTCPCommand: Error sending message"), simpleLog.back());
    const auto multiLog = capturedLog(
        [&] { EXPECT_FALSE(requester->XsendTCPMultiSegmentCommand(&target, DravikCommand_Set, targets, data)); });
    EXPECT_EQ(errorLine("XDravikService->XsendTCPMultiSegmentCommand: Error sending message"), multiLog.back());
    EXPECT_EQ(4u, scripted.frames().size());

    // A command of the string form does not fit a numeric frame: it fails before anything is sent.
    const auto refusedLog = capturedLog(
        [&] { EXPECT_FALSE(requester->XsendTCPMultiSegmentCommand(&target, DravikCommand_SetStr, targets, data)); });
    EXPECT_EQ(errorLine("XDravikService->XsendTCPMultiSegmentCommand: Error sending message"), refusedLog.back());
    EXPECT_EQ(4u, scripted.frames().size());
}
