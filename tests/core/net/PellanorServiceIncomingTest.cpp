// What the Pellanor service does with the frames devices and design tools send it, end to end
// over loopback: datagrams to UDP 10002, 10006 and 10003 from a peer device, and requests on
// TCP 10001 from a peer design tool (server flag on). The frames are built with the frame
// classes and sent from MACs of the peers' own.
#include "PellanorPeer.h"
#include "ImageTestSupport.h"

#include "foundation/XLogger.h"
#include "identity/XPellanorDeviceID.h"
#include "network/XBroadcastAddress.h"
#include "service/XPellanorService.h"
#include "setting/XSystemSetting.h"

#include <gmock/gmock.h>

#include <memory>

using namespace dravik::test;
using namespace dravik::test::pellanor;
using testing::ElementsAre;

namespace
{
constexpr Mac C_ownMac { 0x00, 0x11, 0x22, 0x33, 0x44, 0x55 };
constexpr Mac C_deviceMac { 0x02, 0x00, 0x00, 0x00, 0x01, 0x07 };
constexpr Mac C_otherMac { 0x02, 0x00, 0x00, 0x00, 0x01, 0x08 };
constexpr Mac C_toolMac { 0x02, 0x00, 0x00, 0x00, 0x02, 0x01 };

const std::string C_device = std::to_string(idOf(C_deviceMac));
const std::string C_other = std::to_string(idOf(C_otherMac));

std::string textOf(const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData(bytes))
        return {};
    return std::string(static_cast<const char*>(bytes.getData()), bytes.getSize());
}

/** Bytes that differ from segment to segment and from kind to kind. */
std::string pattern(size_t size, int seed)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + static_cast<size_t>(seed) * 31) & 0xFF);
    return bytes;
}

/** The frame cut to its first size - 1 bytes and its end byte, with length and checksum made
    right again: a well-formed frame too short for what its kind carries once it lacks two of
    its bytes or more (the end byte comes after the last field). */
std::string cutTo(std::string frame, size_t size)
{
    frame.erase(size - 1, frame.size() - size);
    const auto L = static_cast<uint16_t>(frame.size() - 2);
    frame[1] = static_cast<char>(L >> 8);
    frame[2] = static_cast<char>(L);
    frame[3] = static_cast<char>(XPellanorMessage::XcomputeChecksum(reinterpret_cast<const uint8_t*>(frame.data()), L));
    return frame;
}

/** The own identity is the settings' own identity (MAC 00-11-22-33-44-55, 127.0.0.1), the
    settings folder a temporary one; the service under test is an instance of the case's own.
    The settings go back to their first-use values after the case. */
class PellanorServiceIncoming : private FreshSettingsAfterwards, public SteppedTickTest
{
protected:
    void SetUp() override
    {
        SteppedTickTest::SetUp();
        XBroadcastAddress::XsetBroadcastOverride(XBroadcastAddress::C_loopbackBroadcast);
        settings = XSystemSetting::XgetInstance();
        ASSERT_TRUE(settingsFolder.createDirectory().wasOk());
        settings->m_settingsFolder = settingsFolder.getFullPathName();
        auto* identity = new XPellanorDeviceID();
        settings->XinitializeSystemDevice(identity, "00-11-22-33-44-55", "127.0.0.1", juce::StringArray("127.0.0.1"));
        identity->XsetDeviceMac(C_ownMac.data());
        identity->XsetDeviceName("Hall");
        own = identity;
    }

    void TearDown() override
    {
        stop();
        XPellanorMessage::XsetSystemDevice(nullptr);
        XBroadcastAddress::XsetBroadcastOverride({});
        SteppedTickTest::TearDown();
    }

    void stop()
    {
        if (service == nullptr)
            return;
        service->XstopService();
        service->XstopClient();
        service->XremoveDeviceServiceListener(&listeners);
        service->XremoveDSPServiceListener(&listeners);
        service.reset();
    }

    XPellanorService& start(bool server, bool heartbeat = false) { return startWith(own, server, heartbeat); }

    XPellanorService& startWith(XDeviceID* identity, bool server, bool heartbeat = false)
    {
        service = std::make_unique<XPellanorService>();
        service->XaddDeviceServiceListener(&listeners);
        service->XaddDSPServiceListener(&listeners);
        service->XstartClient();
        juce::Array<int> failed;
        EXPECT_TRUE(service->XstartService(identity, server, heartbeat, failed));
        EXPECT_TRUE(failed.isEmpty());
        return *service;
    }

    /** An identity's name as a service thread left it (the name is set under the settings' lock). */
    juce::String nameOf(const XDeviceID& identity)
    {
        const auto access = settings->XaccessSystemDevice();
        return identity.XgetDeviceName();
    }

    /** The name a new start of the program reads from the settings folder (the service goes
        first: the identity it holds goes with the one replaced). */
    juce::String savedName()
    {
        stop();
        auto* reloaded = new XPellanorDeviceID();
        settings->XinitializeSystemDevice(reloaded, "00-11-22-33-44-55", "127.0.0.1", juce::StringArray("127.0.0.1"));
        own = reloaded;
        return reloaded->XgetDeviceName();
    }

    /** Sends a heartbeat of the marker device to port 10002 and waits for it: by then the
        server has taken every datagram sent there before it (a frame that is passed on may
        still be delivered alongside, on another processor thread). */
    void passMarker()
    {
        static uint16_t round = 0;
        ++round;
        ASSERT_TRUE(udp.broadcast(C_udpPort, cpuFrame(PellanorCPU_Heartbeat, C_otherMac, 0, round)));
        ASSERT_TRUE(listeners.waitFor("HeartBeat " + C_other + " " + std::to_string(round)));
    }

    /** The calls other than the marker's heartbeats. */
    std::vector<std::string> callsBesideMarkers()
    {
        std::vector<std::string> out;
        for (const auto& call : listeners.calls())
            if (call.rfind("HeartBeat " + C_other + " ", 0) != 0)
                out.push_back(call);
        return out;
    }

    /** One step of a load on the connection: the reply's command and result. */
    static CpuReply step(TcpClient& tool, const std::string& frame) { return cpuReplyOf(tool.exchange(frame)); }

    XSystemSetting* settings = nullptr;
    XPellanorDeviceID* own = nullptr;
    /** An identity of the case's own, not the settings' (same MAC, another name). */
    XPellanorDeviceID stranger;
    juce::File settingsFolder = home.child("settings");
    RecordingListeners listeners;
    UdpSender udp;
    std::unique_ptr<XPellanorService> service;
};

// ---- UDP -----------------------------------------------------------------------------------------

TEST_F(PellanorServiceIncoming, DeviceFramesOnEveryUdpPortReachTheDeviceListeners)
{
    start(false);
    XPellanorDeviceID described;
    described.XsetDeviceMac(C_deviceMac.data());
    described.XsetDeviceName("Foyer");
    described.XsetDeviceModelName("PL-480");

    struct Case
    {
        int port;
        std::string frame;
        std::string call;
    };
    const Case cases[] = {
        { C_udpPort, cpuFrame(PellanorCPU_Heartbeat, C_deviceMac, 0, 0x0005), "HeartBeat " + C_device + " 5" },
        { C_udpAuxPort, cpuFrame(PellanorCPU_Heartbeat, C_deviceMac, 0, 0xBEEF), "HeartBeat " + C_device + " 48879" },
        { C_udpPort, cpuFrame(PellanorCPU_PresetRecalledNotice, C_deviceMac), "PresetRecalled " + C_device },
        { C_udpAuxPort, cpuFrame(PellanorCPU_NetlistRenewedNotice, C_deviceMac), "NetlistRenewed " + C_device },
        { C_udpPort, cpuFrame(PellanorCPU_UDPTestReply, C_deviceMac), "UDPTestResult " + C_device },
        { C_udpPort, deviceInfoFrame(described, C_deviceMac), "DeviceInfo " + C_device + " Foyer PL-480 1" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.call);
        listeners.clear();
        ASSERT_TRUE(udp.sendTo(c.port, c.frame));
        ASSERT_TRUE(listeners.waitFor(c.call));
        EXPECT_THAT(listeners.calls(), ElementsAre(c.call));
    }
}

TEST_F(PellanorServiceIncoming, DatagramsThatAreNotPassedOn)
{
    start(false);
    XPellanorDeviceID otherDevice;
    otherDevice.XsetDeviceMac(C_otherMac.data());
    otherDevice.XsetDeviceName("Stolen");

    struct Case
    {
        const char* what;
        std::string frame;
    };
    const Case cases[] = {
        { "own broadcast", cpuFrame(PellanorCPU_Heartbeat, C_ownMac, 0, 7) },
        { "non-zero result", cpuFrame(PellanorCPU_Heartbeat, C_deviceMac, 0, 7, 3) },
        { "non-zero result of a notice", cpuFrame(PellanorCPU_PresetRecalledNotice, C_deviceMac, 0, 0, 20) },
        { "device information of another MAC", deviceInfoFrame(otherDevice, C_deviceMac) },
        { "ignored 0x0032", cpuFrame(PellanorCPU_IgnoredUDP, C_deviceMac) },
        { "ignored 0x8001", cpuFrame(PellanorCPU_ResetReply, C_deviceMac) },
        { "ignored 0x8032", cpuFrame(PellanorCPU_IgnoredUDPReply, C_deviceMac) },
        { "unexpected command", cpuFrame(0x1234, C_deviceMac) },
        // Too short for their kind: nothing of them is read.
        { "DSP frame cut short", cutTo(dspWriteFrame(dspParameter("GAIN", 3, 17, 2, 0, 1), 5, C_deviceMac), 20) },
        { "multi-DSP frame cut short",
          cutTo(multiDspWriteFrame({ { dspParameter("EQ", 5, 300, 1, 2, 3), 1 } }, C_deviceMac), 20) },
        { "device information cut short", [&] {
              const std::string whole = deviceInfoFrame(otherDevice, C_deviceMac);
              return cutTo(whole, whole.size() - 2);
          }() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        listeners.clear();
        ASSERT_TRUE(udp.broadcast(C_udpPort, c.frame));
        passMarker();
        EXPECT_THAT(callsBesideMarkers(), testing::IsEmpty());
    }
}

TEST_F(PellanorServiceIncoming, DeviceInformationOfAnotherMacIsLogged)
{
    // Its line is the first file line of the run, which fixes the log file for the rest of it.
    if (!inOwnProcess())
        return;
    start(false);
    XPellanorDeviceID otherDevice;
    otherDevice.XsetDeviceMac(C_otherMac.data());
    // The line is written on a processor thread: the log goes to a file that can be waited on.
    XSystemSetting* settings = XSystemSetting::XgetInstance();
    settings->m_settingsFolder = home.path();
    settings->m_logToFile = true;
    const juce::File log = home.child("DravikSystem.log");
    ASSERT_TRUE(udp.sendTo(C_udpPort, deviceInfoFrame(otherDevice, C_deviceMac)));
    const std::string line = "XPellanorService->xhandleUDPCPUMessage: Received invalid Device Info Message : id=" + C_device
                             + " Not match with Device Info Data! Skipping Device Info";
    EXPECT_TRUE(eventually([&] { return textOf(log).find(line) != std::string::npos; })) << textOf(log);
    settings->m_logToFile = false;
    EXPECT_THAT(listeners.calls(), testing::IsEmpty());
}

TEST_F(PellanorServiceIncoming, UdpTestIsAnsweredToEveryDevice)
{
    DatagramListener heard(C_udpPort);
    ASSERT_TRUE(heard.isBound());
    start(false);

    ASSERT_TRUE(udp.broadcast(C_udpPort, cpuFrame(PellanorCPU_UDPTest, C_deviceMac)));
    const auto datagrams = heard.receiveUntil(PellanorCPU_UDPTestReply);
    ASSERT_FALSE(datagrams.empty());
    EXPECT_EQ("04 00 18 CB 02 00 11 22 33 44 55 FF FF FF FF FF FF 01 00 80 37 00 00 00 00 05", hexOf(datagrams.back()));
    // The answer comes back to the service's own port too, and is dropped there.
    passMarker();
    EXPECT_THAT(callsBesideMarkers(), testing::IsEmpty());
}

TEST_F(PellanorServiceIncoming, DeviceInformationRequestIsAnsweredOnlyWithTheHeartbeatFlag)
{
    const std::string ownSource(C_ownMac.begin(), C_ownMac.end());
    auto isOwnInformation = [&](const std::string& frame) {
        return commandOf(frame) == PellanorCPU_DeviceInfo && frame.substr(5, 6) == ownSource;
    };
    {
        DatagramListener heard(C_udpPort);
        start(false, true);
        ASSERT_TRUE(udp.broadcast(C_udpPort, cpuFrame(PellanorCPU_DeviceInfoRequest, C_deviceMac)));
        const auto answered = heard.receiveUntil(isOwnInformation);
        ASSERT_FALSE(answered.empty());
        EXPECT_TRUE(isOwnInformation(answered.back()));
        stop();
    }

    // A listener of its own: the answer above goes out on every interface, more than once.
    DatagramListener heard(C_udpPort);
    start(false, false);
    ASSERT_TRUE(udp.broadcast(C_udpPort, cpuFrame(PellanorCPU_DeviceInfoRequest, C_deviceMac)));
    // A test answer after it: the request has had its turn by then.
    ASSERT_TRUE(udp.broadcast(C_udpPort, cpuFrame(PellanorCPU_UDPTest, C_deviceMac)));
    const auto unanswered = heard.receiveUntil(PellanorCPU_UDPTestReply);
    ASSERT_FALSE(unanswered.empty());
    EXPECT_EQ(PellanorCPU_UDPTestReply, commandOf(unanswered.back()));
    EXPECT_EQ(0, std::count_if(unanswered.begin(), unanswered.end(), isOwnInformation));
}

TEST_F(PellanorServiceIncoming, DspBroadcastsOnPort10006OnlyFromDevicesOfInterest)
{
    start(false);
    const auto gain = dspParameter("GAIN", 3, 17, 2, 0, 1);
    const std::string update = "Data " + C_device + " GAIN/3/17/2/0/1 ";
    const std::string marker = "Data " + C_other + " GAIN/3/17/2/0/1 ";
    // The marker device is of interest throughout: once its value is through, a frame sent to
    // the port before it has been judged.
    service->XaddInterestedDSPBroadcastDeviceID(idOf(C_otherMac));

    // Not of interest: dropped on 10006, taken on 10002.
    ASSERT_TRUE(udp.sendTo(C_udpDSPPort, dspWriteFrame(gain, -6, C_deviceMac)));
    ASSERT_TRUE(udp.sendTo(C_udpDSPPort, dspWriteFrame(gain, 1, C_otherMac)));
    ASSERT_TRUE(listeners.waitFor(marker + "1"));
    ASSERT_TRUE(udp.sendTo(C_udpPort, dspWriteFrame(gain, -7, C_deviceMac)));
    ASSERT_TRUE(listeners.waitFor(update + "-7"));

    service->XaddInterestedDSPBroadcastDeviceID(idOf(C_deviceMac));
    ASSERT_TRUE(udp.sendTo(C_udpDSPPort, dspWriteFrame(gain, -8, C_deviceMac)));
    ASSERT_TRUE(listeners.waitFor(update + "-8"));

    service->XremoveInterestedDSPBroadcastDeviceID(idOf(C_deviceMac));
    ASSERT_TRUE(udp.sendTo(C_udpDSPPort, dspWriteFrame(gain, -9, C_deviceMac)));
    ASSERT_TRUE(udp.sendTo(C_udpDSPPort, dspWriteFrame(gain, 2, C_otherMac)));
    ASSERT_TRUE(listeners.waitFor(marker + "2"));
    EXPECT_THAT(listeners.calls(), ElementsAre(marker + "1", update + "-7", update + "-8", marker + "2"));
}

TEST_F(PellanorServiceIncoming, MultiDspValuesAreReadOnlyAfterTheInterestQuery)
{
    start(false);
    const std::vector<std::pair<XDSPOrvaneParameterID, int32_t>> values {
        { dspParameter("EQ", 5, 300, 1, 2, 3), 100 },
        { dspParameter("EQ", 5, 300, 1, 2, 4), -200 },
        { dspParameter("MIX", 9, 12, 0, 0, 7), 0x7FFFFFFF },
    };

    ASSERT_TRUE(udp.sendTo(C_udpPort, multiDspWriteFrame(values, C_deviceMac)));
    ASSERT_TRUE(listeners.waitFor("Query " + C_device));
    passMarker();
    EXPECT_THAT(callsBesideMarkers(), ElementsAre("Query " + C_device));

    listeners.clear();
    listeners.interested = true;
    ASSERT_TRUE(udp.sendTo(C_udpPort, multiDspWriteFrame(values, C_deviceMac)));
    ASSERT_TRUE(listeners.waitFor("Data " + C_device + " MIX/9/12/0/0/7 2147483647"));
    EXPECT_THAT(listeners.calls(),
                ElementsAre("Query " + C_device, "Data " + C_device + " EQ/5/300/1/2/3 100",
                            "Data " + C_device + " EQ/5/300/1/2/4 -200", "Data " + C_device + " MIX/9/12/0/0/7 2147483647"));
}

TEST_F(PellanorServiceIncoming, MultiDspFrameIsReadNoFurtherThanItHolds)
{
    start(false);
    listeners.interested = true;
    const std::vector<std::pair<XDSPOrvaneParameterID, int32_t>> two {
        { dspParameter("EQ", 5, 300, 1, 2, 3), 11 },
        { dspParameter("EQ", 5, 300, 1, 2, 4), 22 },
    };
    // Two records, a count of 70.
    ASSERT_TRUE(udp.sendTo(C_udpPort, withMultiCount(multiDspWriteFrame(two, C_deviceMac), 70)));
    ASSERT_TRUE(listeners.waitFor("Data " + C_device + " EQ/5/300/1/2/4 22"));
    passMarker();
    EXPECT_THAT(callsBesideMarkers(), ElementsAre("Query " + C_device, "Data " + C_device + " EQ/5/300/1/2/3 11",
                                                  "Data " + C_device + " EQ/5/300/1/2/4 22"));
}

// ---- TCP -----------------------------------------------------------------------------------------

TEST_F(PellanorServiceIncoming, RequestsAreAnsweredWithTheirCommandAndStatus)
{
    start(true);
    TcpClient tool;
    ASSERT_TRUE(tool.isConnected());

    struct Case
    {
        const char* what;
        std::string frame;
        CpuReply reply;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        { "remote reset", cpuFrame(PellanorCPU_RemoteReset, C_toolMac, 3, 9, 0, PellanorPortType_TCP), { 0x8001, 3, 9, 0 }, {} },
        // The one command whose reply code is not its own with bit 0x8000 set.
        { "TCP test", cpuFrame(PellanorCPU_TCPTest, C_toolMac, 0, 42, 0, PellanorPortType_TCP), { 0x8001, 0, 42, 0 }, {} },
        { "flash on", actionFrame(PellanorCPU_FrontPanelFlash, 1, C_toolMac), { 0x800D, 0, 0, 0 }, { "Flash 1" } },
        { "flash off", actionFrame(PellanorCPU_FrontPanelFlash, 0, C_toolMac), { 0x800D, 0, 0, 0 }, { "Flash 0" } },
        { "flash other", actionFrame(PellanorCPU_FrontPanelFlash, 2, C_toolMac), { 0x800D, 0, 0, 0 }, { "Flash 0" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        listeners.clear();
        const std::string reply = tool.exchange(c.frame);
        EXPECT_EQ(c.reply, cpuReplyOf(reply));
        EXPECT_TRUE(checksumHolds(reply)) << hexOf(reply);
        // Addressed back to the tool from the own MAC, by TCP, as a CPU frame.
        EXPECT_EQ(hexOf(std::string(C_ownMac.begin(), C_ownMac.end()) + std::string(C_toolMac.begin(), C_toolMac.end())),
                  hexOf(reply.substr(5, 12)));
        EXPECT_EQ(PellanorPortType_TCP, reply[4]);
        EXPECT_EQ(PellanorPayloadType_CPU, reply[17]);
        EXPECT_EQ(c.calls, listeners.calls());
    }
}

TEST_F(PellanorServiceIncoming, NameChangeIsSavedToTheOwnIdentity)
{
    start(true);
    TcpClient tool;
    EXPECT_EQ((CpuReply { 0x800B, 0, 0, 0 }), cpuReplyOf(tool.exchange(nameChangeFrame("Chapel East", C_toolMac))));
    EXPECT_EQ(juce::String("Chapel East"), nameOf(*own));
    EXPECT_EQ(juce::String("Chapel East"), savedName());
}

// A service given an identity other than the settings' renames that one; the settings still
// save, and what they save is their own identity.
TEST_F(PellanorServiceIncoming, NameChangeOfAnotherIdentityStillHasTheSettingsSave)
{
    stranger.XsetDeviceMac(C_ownMac.data());
    stranger.XsetDeviceName("Annex");
    const juce::File saved = settingsFolder.getChildFile("SystemDevice.xml");
    ASSERT_FALSE(saved.exists());

    startWith(&stranger, true);
    TcpClient tool;
    EXPECT_EQ((CpuReply { 0x800B, 0, 0, 0 }), cpuReplyOf(tool.exchange(nameChangeFrame("Chapel East", C_toolMac))));
    EXPECT_EQ(juce::String("Chapel East"), nameOf(stranger));
    EXPECT_EQ(juce::String("Hall"), nameOf(*own));
    EXPECT_TRUE(saved.existsAsFile());
    EXPECT_EQ(juce::String("Hall"), savedName());
}

// A name the device could not keep is not answered as done: the settings folder takes no file.
TEST_F(PellanorServiceIncoming, ANameChangeThatCannotBeSavedIsAnsweredWithTheFileStatus)
{
    stranger.XsetDeviceMac(C_ownMac.data());
    // Where the save writes its temporary file there is a folder with something in it.
    const juce::File blocking = settingsFolder.getChildFile("temp_SystemDevice.xml");
    ASSERT_TRUE(blocking.createDirectory().wasOk());
    ASSERT_TRUE(blocking.getChildFile("kept").replaceWithText("x"));

    for (XDeviceID* identity : { static_cast<XDeviceID*>(own), static_cast<XDeviceID*>(&stranger) })
    {
        SCOPED_TRACE(identity == own ? "the settings' identity" : "another identity");
        startWith(identity, true);
        TcpClient tool;
        CpuReply reply {};
        const auto lines = capturedLog([&] { reply = cpuReplyOf(tool.exchange(nameChangeFrame("Chapel East", C_toolMac))); });
        EXPECT_EQ((CpuReply { 0x800B, 0, 0, 135 }), reply);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), errorLine("XPellanorService->xhandleTCPCPUMessage: Error saving the device name")), 1);
        EXPECT_FALSE(settingsFolder.getChildFile("SystemDevice.xml").existsAsFile());
        stop();
    }
    blocking.deleteRecursively();
}

// A service started without an identity has no device to take the name: the request is
// refused with the file status and a line, and the service goes on answering.
TEST_F(PellanorServiceIncoming, NameChangeWithoutAnOwnIdentityIsRefused)
{
    startWith(nullptr, true);
    TcpClient tool;
    CpuReply reply {};
    const auto lines = capturedLog([&] { reply = cpuReplyOf(tool.exchange(nameChangeFrame("Chapel East", C_toolMac))); });
    EXPECT_EQ((CpuReply { 0x800B, 0, 0, 135 }), reply);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), errorLine("XPellanorService->xhandleTCPCPUMessage: No own device to take the name")), 1);
    EXPECT_EQ(juce::String("Hall"), nameOf(*own));
    EXPECT_FALSE(settingsFolder.getChildFile("SystemDevice.xml").exists());
    EXPECT_EQ((CpuReply { 0x8001, 0, 0, 0 }),
              cpuReplyOf(tool.exchange(cpuFrame(PellanorCPU_TCPTest, C_toolMac, 0, 0, 0, PellanorPortType_TCP))));
}

TEST_F(PellanorServiceIncoming, UnexpectedRequestsAreNotAnswered)
{
    start(true);
    TcpClient tool;
    struct Case
    {
        const char* what;
        std::string frame;
    };
    const Case cases[] = {
        { "unknown command", cpuFrame(0x1234, C_toolMac, 0, 0, 0, PellanorPortType_TCP) },
        // The senders' firmware end: no end of a firmware load on this side.
        { "0x0025", cpuFrame(PellanorCPU_FirmwareReadEnd, C_toolMac, 0, 0, 0, PellanorPortType_TCP) },
        { "a read request", cpuFrame(PellanorCPU_NetlistReadBegin, C_toolMac, 0, 0, 0, PellanorPortType_TCP) },
        { "PC data of an unknown command", pcDataFrame(0x8206, "x.xml", "abc", C_toolMac) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(tool.send(c.frame));
        // The stream keeps its order: the next answer is the reset's, nothing came before it.
        EXPECT_EQ((CpuReply { 0x8001, 0, 0, 0 }),
                  cpuReplyOf(tool.exchange(cpuFrame(PellanorCPU_RemoteReset, C_toolMac, 0, 0, 0, PellanorPortType_TCP))));
    }

    // A frame of an unknown payload type neither.
    std::string frame = cpuFrame(PellanorCPU_RemoteReset, C_toolMac, 0, 0, 0, PellanorPortType_TCP);
    frame[17] = 7;
    ASSERT_TRUE(tool.send(frame));
    EXPECT_EQ((CpuReply { 0x8001, 0, 0, 0 }),
              cpuReplyOf(tool.exchange(cpuFrame(PellanorCPU_TCPTest, C_toolMac, 0, 0, 0, PellanorPortType_TCP))));
}

TEST_F(PellanorServiceIncoming, DspFramesOverTcpAreAnsweredWithTheParameter)
{
    start(true);
    TcpClient tool;
    const auto gain = dspParameter("GAIN", 3, 17, 2, 0, 1);

    const std::string reply = tool.exchange(dspWriteFrame(gain, 1234, C_toolMac, PellanorPortType_TCP));
    ASSERT_TRUE(checksumHolds(reply)) << hexOf(reply);
    EXPECT_EQ(PellanorPayloadType_DSP, reply[17]);
    EXPECT_EQ(0, resultOf(reply));
    XPellanorDSPReadMessage read;
    std::string held = reply;
    uint16_t offset = 0;
    ASSERT_TRUE(read.XinitializeMessage(offset, reinterpret_cast<uint8_t*>(held.data()), uint32_t(held.size())));
    XDSPOrvaneParameterID back;
    read.XreadDSPParameter(&back);
    EXPECT_EQ("GAIN/3/17/2/0/1", fieldsOf(back));
    EXPECT_THAT(listeners.calls(), ElementsAre("Data " + std::to_string(idOf(C_toolMac)) + " GAIN/3/17/2/0/1 1234"));

    // A multi frame: answered with the last parameter read.
    listeners.clear();
    listeners.interested = true;
    const std::string multiReply = tool.exchange(multiDspWriteFrame(
        { { gain, 1 }, { dspParameter("MIX", 9, 12, 0, 0, 7), 2 } }, C_toolMac, PellanorPortType_TCP));
    held = multiReply;
    ASSERT_TRUE(read.XinitializeMessage(offset, reinterpret_cast<uint8_t*>(held.data()), uint32_t(held.size())));
    read.XreadDSPParameter(&back);
    EXPECT_EQ("MIX/9/12/0/0/7", fieldsOf(back));
    EXPECT_EQ(3u, listeners.calls().size());
}

// ---- Bulk loads ----------------------------------------------------------------------------------

struct BulkKind
{
    const char* file;
    XPellanorCPUCommand begin, segment, end;
};

const BulkKind C_bulkKinds[] = {
    { "TempNetlistReceiveBuffer", 0x0014, 0x0016, 0x0018 },
    { "TempSchematicReceiveBuffer", 0x001C, 0x001E, 0x0020 },
    { "TempDigitalUpgradeReceiveBuffer", 0x0022, 0x0024, 0x0026 },
    { "TempPresetReceiveBuffer", 0x002C, 0x002E, 0x0030 },
    { "TempFileReceiveBuffer", 0x003D, 0x003F, 0x0041 },
    { "TempPanelMiniReceiveBuffer", 0x0039, 0x0033, 0x003B },
};

std::string tcpCommand(XPellanorCPUCommand command, uint16_t sequence = 0)
{
    return cpuFrame(command, C_toolMac, 0, sequence, 0, PellanorPortType_TCP);
}

// A request too short for what its kind carries is not read: a CPU request is answered with its
// status, a DSP frame is not answered, and no listener hears of either.
TEST_F(PellanorServiceIncoming, RequestsTooShortForTheirKindAreRefused)
{
    start(true);
    TcpClient tool;
    listeners.interested = true;
    const std::string name = nameChangeFrame("Chapel East", C_toolMac);
    const std::string flash = actionFrame(PellanorCPU_FrontPanelFlash, 1, C_toolMac);
    EXPECT_EQ((CpuReply { 0x800B, 0, 0, 130 }), cpuReplyOf(tool.exchange(cutTo(name, name.size() - 2))));
    // Two bytes off a one-byte action: the end byte takes the place of the sequence's low byte.
    EXPECT_EQ((CpuReply { 0x800D, 0, 5, 130 }), cpuReplyOf(tool.exchange(cutTo(flash, flash.size() - 2))));

    const auto gain = dspParameter("GAIN", 3, 17, 2, 0, 1);
    for (const std::string& frame :
         { cutTo(dspWriteFrame(gain, 1234, C_toolMac, PellanorPortType_TCP), 20),
           cutTo(multiDspWriteFrame({ { gain, 1 } }, C_toolMac, PellanorPortType_TCP), 20) })
    {
        ASSERT_TRUE(tool.send(frame));
        // The stream keeps its order: the next answer is the reset's, nothing came before it.
        EXPECT_EQ((CpuReply { 0x8001, 0, 0, 0 }),
                  cpuReplyOf(tool.exchange(cpuFrame(PellanorCPU_RemoteReset, C_toolMac, 0, 0, 0, PellanorPortType_TCP))));
    }

    // A segment of a load under way that is too short for its own header.
    const BulkKind& netlist = C_bulkKinds[0];
    EXPECT_EQ(0, step(tool, tcpCommand(netlist.begin)).result);
    EXPECT_EQ(136, step(tool, cutTo(segmentFrame(netlist.segment, 0, "abc", C_toolMac), 26)).result);
    EXPECT_EQ(0, step(tool, segmentFrame(netlist.segment, 0, "abc", C_toolMac)).result);
    EXPECT_EQ(0, step(tool, tcpCommand(netlist.end)).result);
    EXPECT_EQ("abc", textOf(settingsFolder.getChildFile(netlist.file)));

    EXPECT_EQ(juce::String("Hall"), nameOf(*own));
    EXPECT_THAT(listeners.calls(), testing::IsEmpty());
}

TEST_F(PellanorServiceIncoming, BulkLoadsFillTheirReceiveFiles)
{
    start(true);
    TcpClient tool;
    int seed = 0;
    for (const auto& kind : C_bulkKinds)
    {
        SCOPED_TRACE(kind.file);
        const juce::File file = settingsFolder.getChildFile(kind.file);
        ASSERT_TRUE(file.replaceWithText("left from before"));
        const std::string parts[] = { pattern(1024, ++seed), pattern(700, ++seed), pattern(3, ++seed) };

        EXPECT_EQ((CpuReply { XPellanorCPUCommand(kind.begin | 0x8000), 0, 0, 0 }), step(tool, tcpCommand(kind.begin)));
        EXPECT_EQ("", textOf(file));
        for (uint16_t i = 0; i < 3; ++i)
            EXPECT_EQ((CpuReply { XPellanorCPUCommand(kind.segment | 0x8000), 0, i, 0 }),
                      step(tool, segmentFrame(kind.segment, i, parts[i], C_toolMac)));
        EXPECT_EQ((CpuReply { XPellanorCPUCommand(kind.end | 0x8000), 0, 0, 0 }), step(tool, tcpCommand(kind.end)));
        EXPECT_EQ(parts[0] + parts[1] + parts[2], textOf(file));
    }
}

TEST_F(PellanorServiceIncoming, BulkLoadStepsOutOfOrderAreRefused)
{
    start(true);
    TcpClient tool;
    const BulkKind& netlist = C_bulkKinds[0];
    const juce::File file = settingsFolder.getChildFile(netlist.file);
    auto result = [&](const std::string& frame) { return step(tool, frame).result; };

    EXPECT_EQ(134, result(segmentFrame(netlist.segment, 0, "early", C_toolMac)));
    EXPECT_EQ(134, result(tcpCommand(netlist.end)));
    EXPECT_EQ(0, result(tcpCommand(netlist.begin)));
    EXPECT_EQ(133, result(tcpCommand(netlist.begin)));
    EXPECT_EQ(136, result(segmentFrame(netlist.segment, 1, "skipped", C_toolMac)));
    EXPECT_EQ(136, result(segmentFrame(netlist.segment, 0, "", C_toolMac)));
    EXPECT_EQ(0, result(segmentFrame(netlist.segment, 0, "zero ", C_toolMac)));
    EXPECT_EQ(136, result(segmentFrame(netlist.segment, 0, "again", C_toolMac)));
    EXPECT_EQ(0, result(segmentFrame(netlist.segment, 1, "one", C_toolMac)));
    // Another kind is not held up by this one.
    EXPECT_EQ(0, result(tcpCommand(C_bulkKinds[3].begin)));
    EXPECT_EQ(0, result(tcpCommand(netlist.end)));
    EXPECT_EQ(134, result(segmentFrame(netlist.segment, 2, "late", C_toolMac)));
    EXPECT_EQ(134, result(tcpCommand(netlist.end)));
    EXPECT_EQ("zero one", textOf(file));
}

TEST_F(PellanorServiceIncoming, BulkLoadWithoutAReceiveFileIsRefused)
{
    start(true);
    TcpClient tool;
    // A settings folder below a plain file: no receive file can be made in it.
    ASSERT_TRUE(home.child("plain").replaceWithText("a file"));
    settings->m_settingsFolder = home.child("plain").getChildFile("settings").getFullPathName();
    const BulkKind& firmware = C_bulkKinds[2];

    EXPECT_EQ((CpuReply { 0x8022, 0, 0, 135 }), step(tool, tcpCommand(firmware.begin)));
    // Nothing was begun: the kind is free and takes no segment.
    EXPECT_EQ(134, step(tool, segmentFrame(firmware.segment, 0, "data", C_toolMac)).result);
    settings->m_settingsFolder = settingsFolder.getFullPathName();
    EXPECT_EQ(0, step(tool, tcpCommand(firmware.begin)).result);
}

// A receive file the disk does not take whole is no received file: its end is answered with
// the file status, never as done.
TEST_F(PellanorServiceIncoming, BulkLoadTheDiskDoesNotTakeWholeEndsWithTheFileStatus)
{
    start(true);
    TcpClient tool;
    const BulkKind& netlist = C_bulkKinds[0];
    const std::string parts[] = { pattern(1024, 7), pattern(700, 8) };
    {
        const FileSizeLimit room(1000);
        EXPECT_EQ(0, step(tool, tcpCommand(netlist.begin)).result);
        for (uint16_t i = 0; i < 2; ++i)
            step(tool, segmentFrame(netlist.segment, i, parts[i], C_toolMac));
        EXPECT_EQ(135, step(tool, tcpCommand(netlist.end)).result);
    }
    // Nothing is left in progress: the kind can be loaded again.
    EXPECT_EQ(0, step(tool, tcpCommand(netlist.begin)).result);
}

// The receive stream holds 32 KiB before it writes to the file: the segment that no longer
// fits makes the write, and a write the disk refuses answers that segment with the file
// status, never as done, and frees the kind.
TEST_F(PellanorServiceIncoming, BulkLoadSegmentTheDiskRefusesIsAnsweredWithTheFileStatus)
{
    start(true);
    TcpClient tool;
    const BulkKind& file = C_bulkKinds[4];
    const size_t size = XPellanorCPUFileLoadPayload::C_segmentSize;
    constexpr size_t C_streamBuffer = 32768;
    const size_t most = C_streamBuffer / size + 2;

    std::vector<int> results;
    std::vector<LoggedLine> lines;
    {
        const FileSizeLimit room(1000);
        EXPECT_EQ(0, step(tool, tcpCommand(file.begin)).result);
        lines = capturedLog([&] {
            for (uint16_t i = 0; i < most && (results.empty() || results.back() == 0); ++i)
                results.push_back(step(tool, segmentFrame(file.segment, i, pattern(size, i), C_toolMac)).result);
        });
    }
    ASSERT_FALSE(results.empty());
    const size_t failed = results.size() - 1;
    EXPECT_EQ(135, results.back()) << "segments sent: " << results.size();
    // The one that failed is the first whose bytes no longer fit the buffer; all before it were taken.
    EXPECT_LT(failed * size, C_streamBuffer);
    EXPECT_GE((failed + 1) * size, C_streamBuffer);
    const std::string path = settingsFolder.getChildFile(file.file).getFullPathName().toStdString();
    EXPECT_EQ(1, std::count(lines.begin(), lines.end(),
                            errorLine("XPellanorService->xhandleBulkDataLoadMessage: Error writing temp file :" + path)));

    // The kind is free: no further segment is taken, and a new load begins.
    EXPECT_EQ(134, step(tool, segmentFrame(file.segment, uint16_t(failed + 1), "late", C_toolMac)).result);
    EXPECT_EQ(0, step(tool, tcpCommand(file.begin)).result);
}

TEST_F(PellanorServiceIncoming, BulkLoadBelongsToTheConnectionThatBeganIt)
{
    start(true);
    TcpClient first;
    TcpClient second;
    const BulkKind& schematic = C_bulkKinds[1];
    const juce::File file = settingsFolder.getChildFile(schematic.file);

    EXPECT_EQ(0, step(first, tcpCommand(schematic.begin)).result);
    EXPECT_EQ(0, step(first, segmentFrame(schematic.segment, 0, "first's", C_toolMac)).result);
    EXPECT_EQ(133, step(second, tcpCommand(schematic.begin)).result);
    EXPECT_EQ(134, step(second, segmentFrame(schematic.segment, 1, "second's", C_toolMac)).result);
    EXPECT_EQ(134, step(second, tcpCommand(schematic.end)).result);
    EXPECT_EQ(0, step(first, segmentFrame(schematic.segment, 1, " own", C_toolMac)).result);
    EXPECT_EQ(0, step(first, tcpCommand(schematic.end)).result);
    EXPECT_EQ("first's own", textOf(file));
    // Ended, the kind is free for anyone.
    EXPECT_EQ(0, step(second, tcpCommand(schematic.begin)).result);
}

TEST_F(PellanorServiceIncoming, ConnectionThatGoesAwayFreesItsLoads)
{
    start(true);
    const BulkKind& preset = C_bulkKinds[3];
    const BulkKind& file = C_bulkKinds[4];
    const juce::File presetFile = settingsFolder.getChildFile(preset.file);
    const juce::File fileFile = settingsFolder.getChildFile(file.file);

    for (const bool closes : { true, false })
    {
        SCOPED_TRACE(closes ? "closed by the peer" : "dropped idle");
        auto gone = std::make_unique<TcpClient>();
        TcpClient stays;
        EXPECT_EQ(0, step(*gone, tcpCommand(preset.begin)).result);
        EXPECT_EQ(0, step(*gone, segmentFrame(preset.segment, 0, "partial", C_toolMac)).result);
        EXPECT_EQ(0, step(stays, tcpCommand(file.begin)).result);
        EXPECT_EQ(133, step(stays, tcpCommand(preset.begin)).result);

        if (closes)
            gone.reset();
        // The network tick drops a connection that ended or stayed idle too long; the one that
        // stays is kept busy meanwhile, and begins the kind as soon as it is free.
        ASSERT_TRUE(eventually([&] {
            EXPECT_EQ(0, step(stays, tcpCommand(PellanorCPU_TCPTest)).result);
            tick();
            return step(stays, tcpCommand(preset.begin)).result == 0;
        }));
        EXPECT_EQ("", textOf(presetFile)) << "the begin starts the receive file anew";

        EXPECT_EQ(0, step(stays, segmentFrame(preset.segment, 0, "whole", C_toolMac)).result);
        EXPECT_EQ(0, step(stays, tcpCommand(preset.end)).result);
        EXPECT_EQ("whole", textOf(presetFile));
        // The load of the connection that stayed is untouched.
        EXPECT_EQ(0, step(stays, segmentFrame(file.segment, 0, "kept", C_toolMac)).result);
        EXPECT_EQ(0, step(stays, tcpCommand(file.end)).result);
        EXPECT_EQ("kept", textOf(fileFile));
    }
}

TEST_F(PellanorServiceIncoming, LoadsUnfinishedAtARestartAreFreed)
{
    start(true);
    const BulkKind& netlist = C_bulkKinds[0];
    const juce::File netlistFile = settingsFolder.getChildFile(netlist.file);
    {
        TcpClient before;
        EXPECT_EQ(0, step(before, tcpCommand(netlist.begin)).result);
        EXPECT_EQ(0, step(before, segmentFrame(netlist.segment, 0, "partial", C_toolMac)).result);
        ASSERT_TRUE(service->XstopService());
    }
    // Freed, the load's file is left as it was received, until the next begin replaces it.
    EXPECT_EQ("partial", textOf(netlistFile));

    // The same service comes back: the kind must not stay taken by the connection that is gone.
    juce::Array<int> failed;
    ASSERT_TRUE(service->XstartService(own, true, false, failed));
    TcpClient after;
    EXPECT_EQ(0, step(after, tcpCommand(netlist.begin)).result);
    EXPECT_EQ(0, step(after, segmentFrame(netlist.segment, 0, "whole", C_toolMac)).result);
    EXPECT_EQ(0, step(after, tcpCommand(netlist.end)).result);
    EXPECT_EQ("whole", textOf(netlistFile));
}

// ---- PC configuration ----------------------------------------------------------------------------

TEST_F(PellanorServiceIncoming, PcConfigurationsAreStoredInTheSettingsFolderUnderTheirLastNameOnly)
{
    start(true);
    TcpClient tool;
    ASSERT_TRUE(settingsFolder.getChildFile("ControlPanelConfig.xml").replaceWithText("old panel"));
    ASSERT_TRUE(settingsFolder.getChildFile("DravikControlFW.zip").replaceWithText("old archive"));

    struct Case
    {
        XPellanorCPUCommand command;
        const char* name;
        const char* stored;
        XPellanorCPUCommand reply;
        const char* call;
    };
    const Case cases[] = {
        { 0x8200, "anything.xml", "ControlPanelConfig.xml", 0x8201, "ConfigReLoad" },
        { 0x8202, "logo.png", "logo.png", 0x8203, "ConfigReLoad" },
        // Names that would leave the folder lead at most into the case's temporary home, so
        // that not even a faulty build writes anywhere else.
        { 0x8202, "../x", "x", 0x8203, "ConfigReLoad" },
        { 0x8202, "images/../../y.png", "y.png", 0x8203, "ConfigReLoad" },
        { 0x8202, "..\\w.png", "w.png", 0x8203, "ConfigReLoad" },
        { 0x8204, "../fw.zip", "DravikControlFW.zip", 0x8205, "AndroidFirmwareLoad" },
    };
    int seed = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        listeners.clear();
        const std::string data = pattern(5000, ++seed);
        EXPECT_EQ((CpuReply { c.reply, 0, 0, 0 }), cpuReplyOf(tool.exchange(pcDataFrame(c.command, c.name, data, C_toolMac))));
        EXPECT_EQ(data, textOf(settingsFolder.getChildFile(c.stored)));
        EXPECT_THAT(listeners.calls(), ElementsAre(c.call));
    }
    // Nothing beside the settings folder.
    for (const char* escaped : { "x", "y.png", "fw.zip" })
        EXPECT_FALSE(home.child(escaped).exists()) << escaped;
}

TEST_F(PellanorServiceIncoming, PcConfigurationThatCannotBeStoredIsRefused)
{
    start(true);
    TcpClient tool;
    struct Case
    {
        const char* what;
        XPellanorCPUCommand command;
        const char* name;
        int result;
    };
    const Case cases[] = {
        { "no name left", 0x8202, "..", 137 },
        { "a folder's name", 0x8202, "images/", 137 },
        { "old file not deletable", 0x8200, "panel.xml", 137 },
        { "folder not writable", 0x8202, "logo.png", 135 },
    };
    // A folder where the configuration goes: it cannot be deleted.
    ASSERT_TRUE(settingsFolder.getChildFile("ControlPanelConfig.xml").getChildFile("inside").create().wasOk());
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.result == 135)
        {
            // A settings folder below a plain file: nothing can be created in it.
            ASSERT_TRUE(home.child("plain").replaceWithText("a file"));
            settings->m_settingsFolder = home.child("plain").getChildFile("settings").getFullPathName();
        }
        listeners.clear();
        EXPECT_EQ(c.result, cpuReplyOf(tool.exchange(pcDataFrame(c.command, c.name, "data", C_toolMac))).result);
        EXPECT_THAT(listeners.calls(), testing::IsEmpty());
    }
    EXPECT_TRUE(settingsFolder.getChildFile("ControlPanelConfig.xml").isDirectory());
}

// A frame that announces more data than it holds (an upload cut short) replaces nothing: the
// file stored before stays, the answer is the file status and nobody is told to load it.
TEST_F(PellanorServiceIncoming, PcConfigurationThatAnnouncesMoreDataThanItHoldsReplacesNothing)
{
    start(true);
    TcpClient tool;
    struct Case
    {
        XPellanorCPUCommand command;
        const char* name;
        const char* stored;
        XPellanorCPUCommand reply;
    };
    const Case cases[] = {
        { 0x8200, "panel.xml", "ControlPanelConfig.xml", 0x8201 },
        { 0x8202, "logo.png", "logo.png", 0x8203 },
        { 0x8204, "fw.zip", "DravikControlFW.zip", 0x8205 },
    };
    int seed = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const juce::File stored = settingsFolder.getChildFile(c.stored);
        ASSERT_TRUE(stored.replaceWithText("stored before"));
        const std::string data = pattern(3000, ++seed);
        std::string frame = pcDataFrame(c.command, c.name, data, C_toolMac);
        // The 32-bit data size right before the data: 100 bytes more than the frame holds.
        const size_t at = frame.find(data);
        ASSERT_NE(at, std::string::npos);
        ASSERT_GE(at, 4u);
        const uint32_t announced = static_cast<uint32_t>(data.size()) + 100;
        for (int i = 0; i < 4; ++i)
            frame[at - 4 + static_cast<size_t>(i)] = static_cast<char>(announced >> (24 - 8 * i));

        listeners.clear();
        CpuReply reply {};
        const auto lines = capturedLog([&] { reply = cpuReplyOf(tool.exchange(frame)); });
        EXPECT_EQ((CpuReply { c.reply, 0, 0, 135 }), reply);
        EXPECT_THAT(listeners.calls(), testing::IsEmpty());
        EXPECT_EQ("stored before", textOf(stored));
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const LoggedLine& line) {
            return line.message.find("Data size " + std::to_string(announced) + " larger than the frame") != std::string::npos;
        }));
    }
}

TEST_F(PellanorServiceIncoming, ExtendedFramesAreTakenWithTheirFullLength)
{
    start(true);
    TcpClient tool;
    // L = 60 + data size: 65478 bytes make L = 0x10002, whose low 16 bits could not even
    // hold a payload type; 65578 make 0x10066.
    for (const size_t size : { size_t(10), size_t(65478), size_t(65578), size_t(300000) })
    {
        SCOPED_TRACE(size);
        listeners.clear();
        const std::string data = pattern(size, int(size));
        EXPECT_EQ((CpuReply { 0x8203, 0, 0, 0 }),
                  cpuReplyOf(tool.exchange(pcDataFrame(0x8202, "image.bin", data, C_toolMac))));
        EXPECT_EQ(data, textOf(settingsFolder.getChildFile("image.bin")));
        EXPECT_THAT(listeners.calls(), ElementsAre("ConfigReLoad"));
    }
}
} // namespace
