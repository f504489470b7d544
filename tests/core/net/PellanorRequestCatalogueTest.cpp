// The requests of the Pellanor service against the simulated device: one table of the single
// exchanges (command, request body, what the reply fills, the failure line), then the
// requests of several exchanges (multi-read, preset information), the PC-configuration loads,
// the reset by TCP and UDP and the text forms of the DSP frames.
#include "PellanorServiceTestSupport.h"

#include "parameter/XDSPCantorelleParameterID.h"
#include "pellanor/XPellanorCPUDeviceMessages.h"
#include "pellanor/XPellanorCPUInfoMessages.h"
#include "pellanor/XPellanorDSPMessage.h"

#include <gmock/gmock.h>

using namespace dravik::test;
using testing::ElementsAre;
using testing::IsEmpty;

namespace
{
const std::string C_hash = "0123456789abcdef0123456789abcdef";

struct Outputs
{
    unsigned int size = 0;
    juce::String hash, clock, timeZone;
    juce::String email[6];
    unsigned char dns[4] = {};
    bool ntp = false;
    int value = 0;
};

std::vector<uint8_t> be32(uint32_t v)
{
    return { uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v) };
}

XDSPOrvaneParameterID parameterOf(unsigned short perm, unsigned char channel)
{
    XDSPOrvaneParameterID parameter;
    parameter.XsetModuleDefinitionName("EQ");
    parameter.XsetDSPModType(4);
    parameter.XsetModulePermID(perm);
    parameter.XsetDSPChannelID(channel);
    parameter.XsetDSPAuxID(2);
    parameter.XsetDSPParamID(9);
    return parameter;
}

using Reply = std::function<std::optional<std::vector<uint8_t>>(PellanorDeviceSim&, const PellanorFrame&)>;

struct CatalogueCase
{
    const char* name;
    uint16_t command;     // of a CPU or PC-data frame; 0xFFFF for DSP frames
    uint8_t payloadType;
    uint16_t preset;
    std::function<bool(XPellanorService&, XDeviceID*, Outputs&)> call;
    std::vector<uint8_t> body; // CPU body, or the DSP payload
    Reply reply;               // null: the device's default answer
    std::function<void(const Outputs&)> check;
    const char* failureLine;
};

const unsigned char C_ip1[4] = { 192, 168, 1, 20 }, C_gw1[4] = { 192, 168, 1, 1 }, C_mask1[4] = { 255, 255, 255, 0 };
const unsigned char C_ip2[4] = { 10, 0, 0, 20 }, C_gw2[4] = { 10, 0, 0, 1 }, C_mask2[4] = { 255, 0, 0, 0 };
const unsigned char C_ip3[4] = { 172, 16, 0, 20 }, C_gw3[4] = { 172, 16, 0, 1 }, C_mask3[4] = { 255, 255, 0, 0 };

std::vector<uint8_t> presetMask()
{
    std::vector<uint8_t> mask(70, 0xFF);
    mask[0] = mask[3] = mask[69] = 0;
    return mask;
}

std::vector<CatalogueCase> catalogue()
{
    const auto header = std::vector<uint8_t>();
    return {
        { "TcpTest", 0x0036, 1, 0, [](auto& s, auto d, auto&) { return s.XperformTcpTest(d); }, header, nullptr, nullptr,
          "XPellanorService->xtcpSendCommandAndGetReply: Error in reply result code :5" },
        { "NetlistInfo", 0x0011, 1, 0, [](auto& s, auto d, auto& o) { return s.XsendNetlistInfoRequest(d, &o.size, o.hash); },
          header,
          [](auto& sim, const auto& r) {
              return replyOf<XPellanorCPUNetlistInfoMessage>(sim, r, [](auto& m) { m.XloadNetlistInfo(123456, C_hash); });
          },
          [](const Outputs& o) {
              EXPECT_EQ(123456u, o.size);
              EXPECT_EQ(C_hash, o.hash.toStdString());
          },
          "XPellanorService->XsendNetlistInfoRequest: Error sending Netlist Info Request to device!" },
        { "SchematicInfo", 0x0019, 1, 0,
          [](auto& s, auto d, auto& o) { return s.XsendSchematicInfoRequest(d, &o.size, o.hash); }, header,
          [](auto& sim, const auto& r) {
              return replyOf<XPellanorCPUSchematicInfoMessage>(sim, r, [](auto& m) { m.XloadSchematicInfo(777, C_hash); });
          },
          [](const Outputs& o) {
              EXPECT_EQ(777u, o.size);
              EXPECT_EQ(C_hash, o.hash.toStdString());
          },
          "XPellanorService->XsendSchematicInfoRequest: Error sending Schematic Info Request to device!" },
        { "FileInfo", 0x0043, 1, 0,
          [](auto& s, auto d, auto& o) { return s.XreadFileInfoFromDevice(d, "/root/a.lua", o.hash, &o.size); },
          field("/root/a.lua", 120),
          [](auto& sim, const auto& r) {
              return replyOf<XPellanorCPUFileInfoMessage>(sim, r, [](auto& m) { m.XloadFileInfo(4242, C_hash); });
          },
          [](const Outputs& o) {
              EXPECT_EQ(4242u, o.size);
              EXPECT_EQ(C_hash, o.hash.toStdString());
          },
          "XPellanorService->XreadFileInfoFromDevice: Error sending File Info Request to device!" },
        { "ReadClock", 0x0046, 1, 0, [](auto& s, auto d, auto& o) { return s.XreadDeviceRTClock(d, o.clock); }, header,
          [](auto& sim, const auto& r) {
              return replyOf<XPellanorCPURTCMessage>(sim, r, [](auto& m) { m.XloadRTCString("2026-12-17 08:00:00"); });
          },
          [](const Outputs& o) { EXPECT_EQ("2026-12-17 08:00:00", o.clock.toStdString()); },
          "XPellanorService->XreadDeviceRTClock: Error sending read RTC Request to device!" },
        { "HalvatInfo", 0x004F, 1, 0,
          [](auto& s, auto d, auto& o) {
              return s.XreadDeviceHalvatInfo(d, o.dns, o.timeZone, &o.ntp, o.email[0], o.email[1], o.email[2],
                                             o.email[3], o.email[4], o.email[5]);
          },
          header,
          [](auto& sim, const auto& r) {
              return replyOf<XPellanorCPUDeviceHalvatInfoMessage>(sim, r, [](auto& m) {
                  const uint8_t dns[4] = { 8, 8, 4, 4 };
                  m.XloadDNSIp(dns);
                  m.XloadTimeZone(true, "Europe/Zurich");
                  XPellanorEmailSetting email;
                  for (int i = 0; i < 6; ++i)
                      email.setting[i] = "e" + juce::String(i + 1);
                  m.XloadEmailSetting(email);
              });
          },
          [](const Outputs& o) {
              EXPECT_THAT(o.dns, ElementsAre(8, 8, 4, 4));
              EXPECT_TRUE(o.ntp);
              EXPECT_EQ("Europe/Zurich", o.timeZone.toStdString());
              for (int i = 0; i < 6; ++i)
                  EXPECT_EQ("e" + std::to_string(i + 1), o.email[i].toStdString());
          },
          "XPellanorService->XreadDeviceHalvatInfo: Error sending read Halvat Request to device!" },
        { "LoadNetlistInfo", 0x0012, 1, 0, [](auto& s, auto d, auto&) { return s.XloadNetlistInfoToDevice(d, 70000, C_hash); },
          concat({ be32(70000), field(C_hash, 32) }), nullptr, nullptr,
          "XPellanorService->XloadNetlistInfoToDevice: Error sending Netlist Info Load Request to device!" },
        { "LoadSchematicInfo", 0x001A, 1, 0,
          [](auto& s, auto d, auto&) { return s.XloadSchematicInfoToDevice(d, 512, C_hash); },
          concat({ be32(512), field(C_hash, 32) }), nullptr, nullptr,
          "XPellanorService->XloadSchematicInfoToDevice: Error sending Schematic Info Load Request to device!" },
        { "PresetMask", 0x0010, 1, 0,
          [](auto& s, auto d, auto&) {
              const auto mask = presetMask();
              return s.XloadPresetMaskToDevice(d, mask.data());
          },
          presetMask(), nullptr, nullptr, "XPellanorService->XloadPresetMaskToDevice: Error writing Preset mask to device!" },
        { "LoadClock", 0x0045, 1, 0, [](auto& s, auto d, auto&) { return s.XloadRTClockToDevice(d, "2026-12-17 09:30:00"); },
          bytesOf("2026-12-17 09:30:00"), nullptr, nullptr,
          "XPellanorService->XloadRTClockToDevice: Error sending Read Time Clock to device!" },
        { "LoadDNS", 0x004C, 1, 0,
          [](auto& s, auto d, auto&) {
              const unsigned char dns[4] = { 10, 0, 0, 53 };
              return s.XloadDNSIPToDevice(d, dns);
          },
          { 10, 0, 0, 53 }, nullptr, nullptr, "XPellanorService->XloadDNSIPToDevice: Error sending DNS ip to device!" },
        { "LoadTimeZone", 0x004D, 1, 0, [](auto& s, auto d, auto&) { return s.XloadTimeZoneToDevice(d, "Asia/Tokyo", true); },
          concat({ { 1 }, field("Asia/Tokyo", 80) }), nullptr, nullptr,
          "XPellanorService->XloadTimeZoneToDevice: Error sending timeZone to device!" },
        { "LoadEmail", 0x004E, 1, 0,
          [](auto& s, auto d, auto&) {
              return s.XloadEmailConfigToDevice(d, "smtp.example.net", "alarm@example.net", "ops@example.net", "587",
                                                "user", "pass");
          },
          concat({ field("smtp.example.net", 33), field("alarm@example.net", 33), field("ops@example.net", 33),
                   field("587", 6), field("user", 33), field("pass", 33) }),
          nullptr, nullptr, "XPellanorService->XloadEmailConfigToDevice: Error sending email config to device!" },
        { "ConsoleApp", 0x0050, 1, 0,
          [](auto& s, auto d, auto&) { return s.XsendDeviceSetConsoleAppRequest(d, CONSOLE_APP_DRAVIK_CONSOLE); }, { 1 },
          nullptr, nullptr,
          "XPellanorService->xtcpSendSimpleCPUActionCommandMessage: Error sending TCP action message to device! "
          "Command:0x  50" },
        { "NetlistRun", 0x0027, 1, 0, [](auto& s, auto d, auto&) { return s.XsendDeviceNetlistRunRequest(d); }, header,
          nullptr, nullptr, "XPellanorService->XsendDeviceNetlistRunRequest: Error sending netlist run command to device" },
        { "SiteManagerClear", 0x0048, 1, 0,
          [](auto& s, auto d, auto&) { return s.XsendDeviceSiteManagerClearConfigRequest(d); }, header, nullptr, nullptr,
          "XPellanorService->XsendDeviceSiteManagerClearConfigRequest: Error sending Site Manager Config clear command "
          "to device" },
        { "SiteManagerReload", 0x0047, 1, 0,
          [](auto& s, auto d, auto&) { return s.XsendDeviceSiteManagerConfigReloadRequest(d); }, header, nullptr, nullptr,
          "XPellanorService->XsendDeviceSiteManagerConfigReloadRequest: Error sending Site Manager Config Reload "
          "command to device" },
        { "Initialized", 0x0028, 1, 0, [](auto& s, auto d, auto&) { return s.XsendDeviceInitializedRequest(d); }, header,
          nullptr, nullptr,
          "XPellanorService->xtcpSendSimpleCPUCommandMessage: Error sending simple command request to device! "
          "Command:0x  28" },
        { "ClearUserData", 0x0049, 1, 0, [](auto& s, auto d, auto&) { return s.XsendDeviceClearUserDataRequest(d); },
          header, nullptr, nullptr,
          "XPellanorService->xtcpSendSimpleCPUCommandMessage: Error sending simple command request to device! "
          "Command:0x  49" },
        { "Name", 0x000B, 1, 0, [](auto& s, auto d, auto&) { return s.XsendDeviceNameChangeRequest(d, "Stage Left"); },
          field("Stage Left", 32), nullptr, nullptr,
          "XPellanorService->XsendDeviceNameChangeRequest: Error sending TCP name change message to device!" },
        // The password travels in clear, as the devices expect.
        { "Password", 0x0003, 1, 0, [](auto& s, auto d, auto&) { return s.XsendDevicePasswordChangeRequest(d, "secret12"); },
          bytesOf("secret12"), nullptr, nullptr,
          "XPellanorService->XsendDevicePasswordChangeRequest: Error sending TCP password change message to device!" },
        { "FlashOn", 0x000D, 1, 0, [](auto& s, auto d, auto&) { return s.XsendDeviceFrontPanelFlashRequest(d, true); },
          { 1 }, nullptr, nullptr,
          "XPellanorService->xtcpSendSimpleCPUActionCommandMessage: Error sending TCP action message to device! "
          "Command:0x   d" },
        { "MuteOff", 0x002A, 1, 0, [](auto& s, auto d, auto&) { return s.XsendDeviceMuteRequest(d, false); }, { 0 },
          nullptr, nullptr,
          "XPellanorService->xtcpSendSimpleCPUActionCommandMessage: Error sending TCP action message to device! "
          "Command:0x  2a" },
        { "PresetRecall", 0x0031, 1, 7, [](auto& s, auto d, auto&) { return s.XsendDevicePresetRecallRequest(d, 7); },
          header, nullptr, nullptr,
          "XPellanorService->XsendDevicePresetRecallRequest: Error sending TCP preset recall message to device!" },
        { "Ethernet", 0x000C, 1, 0,
          [](auto& s, auto d, auto&) {
              return s.XsendDeviceEthernetSetupRequest(d, C_ip1, C_gw1, C_mask1, 0, C_ip2, C_gw2, C_mask2, 1, C_ip3,
                                                       C_gw3, C_mask3, 0);
          },
          { 192, 168, 1, 20, 192, 168, 1, 1, 255, 255, 255, 0, 0, 10, 0, 0, 20, 10, 0, 0, 1, 255, 0, 0, 0, 1,
            172, 16, 0, 20, 172, 16, 0, 1, 255, 255, 0, 0, 0 },
          nullptr, nullptr, "XPellanorService->XsendDeviceEthernetSetupRequest: Error sending IP setup message to device!" },
        { "ResetByTcp", 0x0001, 1, 0, [](auto& s, auto d, auto&) { return s.XsendRemoteResetRequest(d, true, false); },
          header, nullptr, nullptr,
          "XPellanorService->XsendRemoteResetRequest: Error sending TCP remote reset message to device!" },
        { "DSPRead", 0xFFFF, 0, 0,
          [](auto& s, auto d, auto& o) {
              auto parameter = parameterOf(300, 5);
              return s.XsendDSPReadCommand(d, &parameter, &o.value);
          },
          { 'E', 'Q', 0, 0, 0, 0, 0, 0, 4, 0x01, 0x2C, 5, 2, 9 }, nullptr,
          [](const Outputs& o) { EXPECT_EQ(1300, o.value); },
          "XPellanorService->XsendDSPReadCommand: Error sending DSP read command. Send Aborted!" },
        { "DSPWrite", 0xFFFF, 0, 0,
          [](auto& s, auto d, auto&) {
              auto parameter = parameterOf(300, 5);
              return s.XsendDSPWriteCommand(d, &parameter, -2);
          },
          { 'E', 'Q', 0, 0, 0, 0, 0, 0, 4, 0x81, 0x2C, 5, 2, 9, 0xFF, 0xFF, 0xFF, 0xFE }, nullptr, nullptr,
          "XPellanorService->XsendDSPWriteCommand: Error sending DSP write command. Send Aborted!" },
        { "PCPanelConfig", 0x8200, 3, 0,
          [](auto& s, auto d, auto&) {
              const auto data = pattern(3000);
              return s.XloadPCPanelConfigToDevice(d, "Panel.xml", data.data(), 3000);
          },
          concat({ field("Panel.xml", 32), be32(3000), pattern(3000) }), nullptr, nullptr,
          "XPellanorService->XloadPCPanelConfigToDevice: Error sending Panel Config Load Request to device!" },
        // Larger than a normal frame can announce: only the extended length tells it.
        { "PCImage", 0x8202, 3, 0,
          [](auto& s, auto d, auto&) {
              const auto data = pattern(70000);
              return s.XloadPCImageFileToDevice(d, "logo.png", data.data(), 70000);
          },
          concat({ field("logo.png", 32), be32(70000), pattern(70000) }), nullptr, nullptr,
          "XPellanorService->XloadPCImageFileToDevice: Error sending Image Load Request to device!" },
        { "ControlFirmware", 0x8204, 3, 0,
          [](auto& s, auto d, auto&) {
              const auto data = pattern(5000);
              return s.XloadAndroidFirmwareToDevice(d, "fw.zip", data.data(), 5000);
          },
          concat({ field("fw.zip", 32), be32(5000), pattern(5000) }), nullptr, nullptr,
          "XPellanorService->XloadAndroidFirmwareToDevice: Error sending Android Firmware upgrade Request to device!" },
    };
}

class PellanorCatalogueTest : public PellanorServiceTest
{
protected:
    void SetUp() override
    {
        PellanorServiceTest::SetUp();
        start();
    }
};
} // namespace

TEST_F(PellanorCatalogueTest, EveryRequestSendsItsFrameAndReadsItsReply)
{
    for (const auto& c : catalogue())
    {
        SCOPED_TRACE(c.name);
        sim->clearRecords();
        sim->resultCode = -1;
        if (c.reply)
            sim->setResponder([&](const PellanorFrame& request) { return c.reply(*sim, request); });
        else
            sim->setResponder(nullptr);

        Outputs outputs;
        ASSERT_TRUE(c.call(*service, &device, outputs));
        const auto frames = sim->requests();
        ASSERT_EQ(1u, frames.size());
        const auto& frame = frames.front();
        EXPECT_EQ(c.payloadType, frame.payloadType);
        EXPECT_EQ(PellanorPortType_TCP, frame.portType);
        EXPECT_TRUE(frame.checksumValid);
        EXPECT_EQ(c.payloadType == PellanorPayloadType_PCData, frame.extended);
        EXPECT_TRUE(std::equal(frame.destination.begin(), frame.destination.end(), sim->mac.begin()));
        EXPECT_THAT(frame.source, ElementsAre(0x00, 0x11, 0x22, 0x33, 0x44, 0x55));
        if (c.payloadType == PellanorPayloadType_DSP)
        {
            EXPECT_EQ(c.body, frame.payload());
        }
        else
        {
            EXPECT_EQ(c.command, frame.command);
            // An extended frame's 32-bit length takes the place of preset and sequence.
            if (c.payloadType != PellanorPayloadType_PCData)
            {
                EXPECT_EQ(c.preset, frame.preset);
                EXPECT_EQ(0, frame.sequence);
            }
            EXPECT_EQ(c.body, frame.body());
        }
        if (c.check)
            c.check(outputs);
    }
}

TEST_F(PellanorCatalogueTest, EveryRequestFailsOnAnErrorResultWithItsLineAndWritesNoOutput)
{
    for (const auto& c : catalogue())
    {
        SCOPED_TRACE(c.name);
        sim->clearRecords();
        sim->resultCode = 5;
        Outputs outputs;
        outputs.value = -77;
        const auto lines = capturedLog([&] { EXPECT_FALSE(c.call(*service, &device, outputs)); });
        EXPECT_TRUE(logged(lines, c.failureLine)) << testing::PrintToString(pellanorServiceLines(lines));
        EXPECT_EQ(0u, outputs.size);
        EXPECT_EQ(-77, outputs.value);
        EXPECT_TRUE(outputs.hash.isEmpty());
    }
}

TEST_F(PellanorCatalogueTest, ADSPReadHandsTheValueToTheDSPListeners)
{
    sim->setDSPValue(300, -123456);
    auto parameter = parameterOf(300, 5);
    int value = 0;
    ASSERT_TRUE(service->XsendDSPReadCommand(&device, &parameter, &value));
    EXPECT_EQ(-123456, value);
    const auto values = dsp.received();
    ASSERT_EQ(1u, values.size());
    EXPECT_EQ(sim->deviceID(), values[0].deviceID);
    EXPECT_EQ(300, values[0].permID);
    EXPECT_EQ(5, values[0].channel);
    EXPECT_EQ(-123456, values[0].value);
}

TEST_F(PellanorCatalogueTest, AMultiReadGoesInBatchesOfSeventy)
{
    std::vector<XDSPOrvaneParameterID> parameters;
    for (unsigned short i = 0; i < 150; ++i)
        parameters.push_back(parameterOf(i, uint8_t(i % 3)));
    XDSPCantorelleParameterID other;
    juce::Array<XDSPParameterID*> list;
    list.add(&other); // other kinds are skipped and take no place
    for (auto& parameter : parameters)
        list.add(&parameter);

    ASSERT_TRUE(service->XsendDeviceDSPMultiReadRequest(&device, list));
    std::vector<uint16_t> counts;
    for (const auto& frame : sim->requests())
    {
        EXPECT_EQ(PellanorPayloadType_MultiDSP, frame.payloadType);
        counts.push_back(uint16_t((frame.bytes[19] << 8) | frame.bytes[20]));
    }
    EXPECT_THAT(counts, ElementsAre(70, 70, 10));
    const auto values = dsp.received();
    ASSERT_EQ(150u, values.size());
    for (size_t i = 0; i < values.size(); ++i)
    {
        EXPECT_EQ(i, values[i].permID);
        EXPECT_EQ(int(1000 + i), values[i].value);
        EXPECT_EQ(sim->deviceID(), values[i].deviceID);
    }
}

TEST_F(PellanorCatalogueTest, AMultiReadOfOtherKindsOnlySendsOneExchangeOfNone)
{
    XDSPCantorelleParameterID other1, other2;
    juce::Array<XDSPParameterID*> list;
    list.add(&other1);
    list.add(&other2);
    ASSERT_TRUE(service->XsendDeviceDSPMultiReadRequest(&device, list));
    const auto frames = sim->requests();
    ASSERT_EQ(1u, frames.size());
    EXPECT_EQ(0, (frames[0].bytes[19] << 8) | frames[0].bytes[20]);
    EXPECT_FALSE(service->XsendDeviceDSPMultiReadRequest(&device, {}));
    EXPECT_EQ(1u, sim->requestCount());
}

TEST_F(PellanorCatalogueTest, AFailedMultiReadBatchStopsAfterTheValuesOfEarlierBatches)
{
    std::vector<XDSPOrvaneParameterID> parameters;
    for (unsigned short i = 0; i < 150; ++i)
        parameters.push_back(parameterOf(i, 0));
    juce::Array<XDSPParameterID*> list;
    for (auto& parameter : parameters)
        list.add(&parameter);
    sim->failRequestIndex = 1;
    const auto lines = capturedLog([&] { EXPECT_FALSE(service->XsendDeviceDSPMultiReadRequest(&device, list)); });
    EXPECT_EQ(2u, sim->requestCount());
    EXPECT_EQ(70u, dsp.received().size());
    EXPECT_TRUE(logged(lines, "XPellanorService->XsendDSPReadCommand: Error sending DSP read command. Send Aborted!"));
}

namespace
{
/** Answers preset-information requests with "P<n>", hash of n and flag n % 2. */
std::optional<std::vector<uint8_t>> presetInfoReply(PellanorDeviceSim& sim, const PellanorFrame& request)
{
    if (request.command != PellanorCPU_PresetInfoRequest)
        return std::nullopt;
    uint8_t states[70] = {};
    juce::String names[70], hashes[70];
    for (int i = 0; i < 70; ++i)
    {
        states[i] = uint8_t(i % 2);
        names[i] = "P" + juce::String(i);
        hashes[i] = juce::String::repeatedString(juce::String(i % 10), 32);
    }
    return replyOf<XPellanorCPUPresetInfoMultiResponseMessage>(
        sim, request, [&](auto& m) { m.XloadPresetInfo(request.preset, states, names, hashes); });
}
} // namespace

TEST_F(PellanorCatalogueTest, PresetInformationComesInSevenExchangesOfTen)
{
    sim->setResponder([&](const PellanorFrame& r) { return presetInfoReply(*sim, r); });
    unsigned char flags[70];
    juce::String names[70], hashes[70];
    std::fill(std::begin(flags), std::end(flags), 0xAA);
    ASSERT_TRUE(service->XsendPresetInfoRequest(&device, flags, names, hashes));

    const auto frames = sim->requests();
    ASSERT_EQ(7u, frames.size());
    for (size_t k = 0; k < frames.size(); ++k)
    {
        // Ten CPU headers: 0x000F with presets 10k to 10k + 9.
        for (int e = 0; e < 10; ++e)
        {
            const uint8_t* h = frames[k].bytes.data() + 19 + e * 6;
            EXPECT_EQ(0x000F, (h[0] << 8) | h[1]);
            EXPECT_EQ(int(10 * k) + e, (h[2] << 8) | h[3]);
        }
    }
    for (int i = 0; i < 70; ++i)
    {
        EXPECT_EQ(i % 2, flags[i]);
        EXPECT_EQ("P" + std::to_string(i), names[i].toStdString());
        EXPECT_EQ(std::string(32, char('0' + i % 10)), hashes[i].toStdString());
    }
}

TEST_F(PellanorCatalogueTest, PresetInformationFailingAtTheFourthExchangeKeepsTheFirstThirty)
{
    sim->setResponder([&](const PellanorFrame& r) -> std::optional<std::vector<uint8_t>> {
        if (r.preset == 30)
            return sim->headerReply(r, 5);
        return presetInfoReply(*sim, r);
    });
    unsigned char flags[70];
    juce::String names[70], hashes[70];
    std::fill(std::begin(flags), std::end(flags), 0xAA);
    const auto lines = capturedLog([&] { EXPECT_FALSE(service->XsendPresetInfoRequest(&device, flags, names, hashes)); });
    EXPECT_EQ(4u, sim->requestCount());
    EXPECT_EQ("P29", names[29].toStdString());
    EXPECT_TRUE(names[30].isEmpty());
    EXPECT_EQ(0xAA, flags[30]);
    EXPECT_TRUE(logged(lines, "XPellanorService->XsendPresetInfoRequest: Error sending Preset Info Request to device!"));
}

TEST_F(PellanorCatalogueTest, AResetByTcpAndUdpSendsBothAndTheDatagramEvenAfterATcpFailure)
{
    ASSERT_TRUE(service->XsendRemoteResetRequest(&device, true, true));
    EXPECT_THAT(sim->commands(), ElementsAre(0x0001));
    ASSERT_TRUE(sim->waitForDatagram([](const PellanorFrame& f) { return f.command == 0x0001; }));
    for (const auto& frame : sim->datagrams())
        if (frame.command == 0x0001)
        {
            EXPECT_EQ(PellanorPortType_UDP, frame.portType);
            EXPECT_TRUE(std::equal(frame.destination.begin(), frame.destination.end(), sim->mac.begin()));
        }

    sim->clearRecords();
    sim->resultCode = 5;
    std::vector<LoggedLine> lines;
    lines = capturedLog([&] { EXPECT_FALSE(service->XsendRemoteResetRequest(&device, true, true)); });
    EXPECT_TRUE(sim->waitForDatagram([](const PellanorFrame& f) { return f.command == 0x0001; }));
    EXPECT_TRUE(logged(lines, "XPellanorService->XsendRemoteResetRequest: Error sending TCP remote reset message to "
                              "device!"));

    sim->clearRecords();
    EXPECT_TRUE(service->XsendRemoteResetRequest(&device, false, false));
    EXPECT_EQ(0u, sim->requestCount());
}

TEST_F(PellanorCatalogueTest, TheFirmwareUpgradeRunIsSentWithoutAwaitingAReply)
{
    sim->setResponder([](const PellanorFrame&) { return std::vector<uint8_t>(); }); // never answers
    ASSERT_TRUE(service->XsendDeviceFirmwareUpgradeRunRequest(&device));
    ASSERT_TRUE(sim->waitForRequests(1));
    EXPECT_THAT(sim->commands(), ElementsAre(0x0029));

    service->XstopClient();
    const auto lines = capturedLog([&] { EXPECT_FALSE(service->XsendDeviceFirmwareUpgradeRunRequest(&device)); });
    EXPECT_TRUE(logged(lines, "XPellanorService->XsendDeviceFirmwareUpgradeRunRequest: Error sending firmware upgrade "
                              "run command to device"));
}

// A DSP write is answered with the parameter echoed in a read frame, as this side's own TCP
// handler answers one, or with a bare DSP frame: the write takes either as success.
TEST_F(PellanorCatalogueTest, ADSPWriteTakesTheEchoedParameterAndABareFrame)
{
    auto parameter = parameterOf(300, 5);
    for (const bool bare : { false, true })
    {
        SCOPED_TRACE(bare ? "bare DSP frame" : "parameter echoed");
        sim->setResponder([&](const PellanorFrame& request) -> std::optional<std::vector<uint8_t>> {
            if (request.payloadType != PellanorPayloadType_DSP)
                return std::nullopt;
            XPellanorDSPMessage reply;
            uint16_t offset = 0;
            reply.XinitializeMessage(offset, nullptr, 0);
            return sim->finish(reply, request.source, 0);
        });
        if (!bare)
            sim->setResponder({});
        const auto lines = capturedLog([&] { EXPECT_TRUE(service->XsendDSPWriteCommand(&device, &parameter, 17)); });
        EXPECT_TRUE(pellanorServiceLines(lines).empty());
    }
}

TEST_F(PellanorCatalogueTest, TheDSPFramesAsTextAreTheBytesThatWouldBeSent)
{
    auto parameter = parameterOf(300, 5);
    juce::String text = "unchanged";
    service->XobtainDSPReadCommandString(nullptr, &parameter, text);
    EXPECT_TRUE(text.isEmpty());

    service->XobtainDSPReadCommandString(&device, &parameter, text);
    int value = 0;
    ASSERT_TRUE(service->XsendDSPReadCommand(&device, &parameter, &value));
    auto asText = [](const std::vector<uint8_t>& bytes) {
        juce::String out;
        for (uint8_t byte : bytes)
            out << juce::String::formatted("%02x ", byte);
        return out;
    };
    const auto readFrame = sim->requests().back();
    const juce::String sent = asText(readFrame.bytes);
    EXPECT_EQ(sent, text);
    EXPECT_TRUE(text.startsWith("04 00 20 "));

    service->XobtainDSPWriteCommandString(&device, &parameter, 17, text);
    ASSERT_TRUE(service->XsendDSPWriteCommand(&device, &parameter, 17));
    const auto writeFrame = sim->requests().back();
    EXPECT_EQ(asText(writeFrame.bytes), text);
}
