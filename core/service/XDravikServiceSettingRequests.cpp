// Settings and actions sent to a Dravik device: one segment each, or a few in one frame, and
// the two requests that fall back to a broadcast addressed by MAC (network set-up and reset)
// so that they reach a device whose IP settings do not fit the local network.
#include "service/XDravikService.h"

#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "program/XProgramProfile.h"

#include <cstring>

namespace
{
const juce::String& flagText(bool on)
{
    return on ? XUtility::C_string1 : XUtility::C_string0;
}

void logError(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}
} // namespace

bool XDravikService::xsendSettingValue(XDeviceID* device, OrvaneDravikCommandID command, const char* target,
                                       const juce::String& data, bool waitForReply)
{
    const juce::String targetText(target);
    if (command == DravikCommand_Set)
        return waitForReply ? XsendTCPCommand(device, command, targetText, data)
                            : XsendTCPCommandNoReply(device, command, targetText, data);
    return waitForReply ? XsendTCPStringCommand(device, command, targetText, data)
                        : XsendTCPStringCommandNoReply(device, command, targetText, data);
}

// ---- Device settings -------------------------------------------------------------------------

bool XDravikService::XsendDeviceFrontPanelFlashRequest(XDeviceID* device, bool on)
{
    return xsendSettingValue(device, DravikCommand_Set, "/Dev/Flash", flagText(on), true);
}

bool XDravikService::XsendDeviceMuteRequest(XDeviceID* device, bool mute)
{
    return xsendSettingValue(device, DravikCommand_Set, "/Dev/Mute", flagText(mute), true);
}

bool XDravikService::XsendDeviceSchedulerEnableRequest(XDeviceID* device, bool enable)
{
    return xsendSettingValue(device, DravikCommand_Set, "/Dev/Scheduler/Enable", flagText(enable), true);
}

bool XDravikService::XsendDeviceControllerEnableRequest(XDeviceID* device, bool enable)
{
    return xsendSettingValue(device, DravikCommand_Set, "/Dev/Controller/Enable", flagText(enable), true);
}

bool XDravikService::XsendDeviceSamplingRateSetRequest(XDeviceID* device, OrvaneDSPSamplingRate rate)
{
    return xsendSettingValue(device, DravikCommand_Set, "/Dev/SamplingRate", juce::String(static_cast<int>(rate)),
                             false);
}

bool XDravikService::XsendDevicePresetRecall(XDeviceID* device, unsigned int presetNumber)
{
    return xsendSettingValue(device, DravikCommand_Set, "/Dev/CurrentPreset", juce::String(presetNumber), true);
}

bool XDravikService::XsendDevicePowerOnPresetRequest(XDeviceID* device, uint16_t presetNumber)
{
    return xsendSettingValue(device, DravikCommand_Set, "/Dev/PowerOnPreset",
                             juce::String(static_cast<int>(presetNumber)), true);
}

bool XDravikService::XsendDeviceNameChangeRequest(XDeviceID* device, const juce::String& name)
{
    return xsendSettingValue(device, DravikCommand_SetStr, "/Dev/Name", name, true);
}

bool XDravikService::XsendDevicePasswordChangeRequest(XDeviceID* device, const juce::String& password)
{
    return xsendSettingValue(device, DravikCommand_SetStr, "/Dev/Password", password, true);
}

bool XDravikService::XsendDeviceNetlistInitRequest(XDeviceID* device)
{
    return xsendSettingValue(device, DravikCommand_Run, "/Dev/NetlistInit", XUtility::C_string1, true);
}

bool XDravikService::XsendDeviceNetlistRunRequest(XDeviceID* device)
{
    return xsendSettingValue(device, DravikCommand_Run, "/Dev/NetlistRun", XUtility::C_string1, true);
}

bool XDravikService::XsendDeviceInitializedRequest(XDeviceID* device)
{
    return xsendSettingValue(device, DravikCommand_Run, "/Dev/Initialize", XUtility::C_string1, true);
}

bool XDravikService::XsendDeviceClearUserDataRequest(XDeviceID* device)
{
    return xsendSettingValue(device, DravikCommand_Run, "/Dev/ClearData", XUtility::C_string1, true);
}

bool XDravikService::XsendDeviceFirmwareUpgradeRunRequest(XDeviceID* device)
{
    // The device restarts into the upgrade at once and may never answer.
    return xsendSettingValue(device, DravikCommand_Run, "/Dev/FirmwareRun", "/root/tmp/Firmware.zip", false);
}

bool XDravikService::XsendDeviceFirmwareUpgradeSetRequest(XDeviceID* device, int upgradeType)
{
    if (upgradeType < 0 || upgradeType > 8)
    {
        logError("XDravikService->XsendDeviceFirmwareUpgradeSetRequest: Error invalid Dravik FW upgrade type");
        return false;
    }
    return xsendSettingValue(device, DravikCommand_SetStr, "/Dev/FirmwareRun", juce::String(upgradeType), false);
}

bool XDravikService::XsendDeviceLogPrepareRequest(XDeviceID* device)
{
    return xsendSettingValue(device, DravikCommand_Set, "/CPU/Log/Prepare", XUtility::C_string1, true);
}

// ---- Bluetooth -------------------------------------------------------------------------------

bool XDravikService::XsendDeviceBTEnable(XDeviceID* device, bool enable)
{
    return xsendSettingValue(device, DravikCommand_Set, "/CPU/BT/Enable", flagText(enable), true);
}

bool XDravikService::XsendDeviceBTBroadcastName(XDeviceID* device, const juce::String& name)
{
    return xsendSettingValue(device, DravikCommand_SetStr, "/CPU/BT/BroadcastName", name, true);
}

bool XDravikService::XsendDeviceBTPairing(XDeviceID* device, bool on)
{
    return xsendSettingValue(device, DravikCommand_Set, "/CPU/BT/Pairing", flagText(on), true);
}

bool XDravikService::XsendDeviceBTConnectionMode(XDeviceID* device, OrvaneBluetoothConnectMode mode)
{
    return xsendSettingValue(device, DravikCommand_Set, "/CPU/BT/ConnectionMode", juce::String(static_cast<int>(mode)),
                             true);
}

bool XDravikService::XsendDeviceBTLEDEnable(XDeviceID* device, bool enable)
{
    return xsendSettingValue(device, DravikCommand_Set, "/CPU/BT/LED", flagText(enable), true);
}

bool XDravikService::XsendDeviceBTSupportedProfile(XDeviceID* device, OrvaneBluetoothProfile profile)
{
    return xsendSettingValue(device, DravikCommand_Set, "/CPU/BT/SupportedProfile",
                             juce::String(static_cast<int>(profile)), true);
}

bool XDravikService::XsendDeviceBTPINEnable(XDeviceID* device, bool enable)
{
    return xsendSettingValue(device, DravikCommand_Set, "/CPU/BT/PIN", flagText(enable), true);
}

bool XDravikService::XsendDeviceBTPINCode(XDeviceID* device, const juce::String& code)
{
    return xsendSettingValue(device, DravikCommand_SetStr, "/CPU/BT/PinCode", code, true);
}

bool XDravikService::XsendDeviceBTClearPairing(XDeviceID* device)
{
    return xsendSettingValue(device, DravikCommand_Set, "/CPU/BT/ClearPairing", XUtility::C_string1, true);
}

bool XDravikService::XsendDeviceBTDisconnect(XDeviceID* device)
{
    return xsendSettingValue(device, DravikCommand_Set, "/CPU/BT/Disconnect", XUtility::C_string1, true);
}

bool XDravikService::XsendDeviceBTConfigApply(XDeviceID* device)
{
    return xsendSettingValue(device, DravikCommand_Set, "/CPU/BT/ConfigApply", XUtility::C_string1, true);
}

// ---- USB audio -------------------------------------------------------------------------------

bool XDravikService::XsendDeviceUSBEnable(XDeviceID* device, bool enable)
{
    return xsendSettingValue(device, DravikCommand_Set, "/CPU/USB/Enable", flagText(enable), true);
}

bool XDravikService::XsendDeviceUSBName(XDeviceID* device, const juce::String& name)
{
    return xsendSettingValue(device, DravikCommand_SetStr, "/CPU/USB/Name", name, true);
}

bool XDravikService::XsendDeviceUSBConnectionType(XDeviceID* device, OrvaneUSBConnectionType type)
{
    return xsendSettingValue(device, DravikCommand_Set, "/CPU/USB/ID", juce::String(static_cast<int>(type)), true);
}

bool XDravikService::XsendDeviceUSBConfigApply(XDeviceID* device)
{
    return xsendSettingValue(device, DravikCommand_Set, "/CPU/USB/ConfigApply", XUtility::C_string1, true);
}

// ---- Amplifier -------------------------------------------------------------------------------

bool XDravikService::XsendDeviceAmpMicName(XDeviceID* device, const juce::String& name)
{
    return xsendSettingValue(device, DravikCommand_SetStr, "/CPU/VESSA-AMP/MicName", name, true);
}

bool XDravikService::XsendDeviceAmpCh1Name(XDeviceID* device, const juce::String& name)
{
    return xsendSettingValue(device, DravikCommand_SetStr, "/CPU/VESSA-AMP/Ch1Name", name, true);
}

bool XDravikService::XsendDeviceAmpCh2Name(XDeviceID* device, const juce::String& name)
{
    return xsendSettingValue(device, DravikCommand_SetStr, "/CPU/VESSA-AMP/Ch2Name", name, true);
}

bool XDravikService::XsendDeviceAmpCh3Name(XDeviceID* device, const juce::String& name)
{
    return xsendSettingValue(device, DravikCommand_SetStr, "/CPU/VESSA-AMP/Ch3Name", name, true);
}

bool XDravikService::XsendDeviceAmpCh4Name(XDeviceID* device, const juce::String& name)
{
    return xsendSettingValue(device, DravikCommand_SetStr, "/CPU/VESSA-AMP/Ch4Name", name, true);
}

bool XDravikService::XsendDeviceAmpCh1Test(XDeviceID* device, int value)
{
    return xsendSettingValue(device, DravikCommand_Set, "/CPU/VESSA-AMP/Ch1Test", juce::String(value), true);
}

bool XDravikService::XsendDeviceAmpCh2Test(XDeviceID* device, int value)
{
    return xsendSettingValue(device, DravikCommand_Set, "/CPU/VESSA-AMP/Ch2Test", juce::String(value), true);
}

bool XDravikService::XsendDeviceAmpCh3Test(XDeviceID* device, int value)
{
    return xsendSettingValue(device, DravikCommand_Set, "/CPU/VESSA-AMP/Ch3Test", juce::String(value), true);
}

bool XDravikService::XsendDeviceAmpCh4Test(XDeviceID* device, int value)
{
    return xsendSettingValue(device, DravikCommand_Set, "/CPU/VESSA-AMP/Ch4Test", juce::String(value), true);
}

bool XDravikService::XsendDeviceAmpTestTone(XDeviceID* device, int value)
{
    return xsendSettingValue(device, DravikCommand_Set, "/CPU/VESSA-AMP/TestTone", juce::String(value), true);
}

bool XDravikService::XsendDeviceAmpTestVolume(XDeviceID* device, int value)
{
    return xsendSettingValue(device, DravikCommand_Set, "/CPU/VESSA-AMP/TestVol", juce::String(value), true);
}

bool XDravikService::XsendDeviceAmpStartTest(XDeviceID* device, int value)
{
    return xsendSettingValue(device, DravikCommand_Set, "/CPU/VESSA-AMP/StartTest", juce::String(value), true);
}

bool XDravikService::XsendDeviceAmpStandby(XDeviceID* device, int value)
{
    return xsendSettingValue(device, DravikCommand_Set, "/CPU/VESSA-AMP/Standby", juce::String(value), true);
}

bool XDravikService::XsendDeviceAmpMasterMute(XDeviceID* device, int value)
{
    return xsendSettingValue(device, DravikCommand_Set, "/CPU/VESSA-AMP/MasterMute", juce::String(value), true);
}

bool XDravikService::XsendDeviceAmpCh1Mute(XDeviceID* device, int value)
{
    return xsendSettingValue(device, DravikCommand_Set, "/CPU/VESSA-AMP/Ch1Mute", juce::String(value), true);
}

bool XDravikService::XsendDeviceAmpCh2Mute(XDeviceID* device, int value)
{
    return xsendSettingValue(device, DravikCommand_Set, "/CPU/VESSA-AMP/Ch2Mute", juce::String(value), true);
}

bool XDravikService::XsendDeviceAmpCh3Mute(XDeviceID* device, int value)
{
    return xsendSettingValue(device, DravikCommand_Set, "/CPU/VESSA-AMP/Ch3Mute", juce::String(value), true);
}

bool XDravikService::XsendDeviceAmpCh4Mute(XDeviceID* device, int value)
{
    return xsendSettingValue(device, DravikCommand_Set, "/CPU/VESSA-AMP/Ch4Mute", juce::String(value), true);
}

bool XDravikService::XsendDeviceAmpChannelConfig(XDeviceID* device, int out1, int out2, int out3, int out4)
{
    static const char* const targets[] = { "/CPU/VESSA-AMP/Out1Config", "/CPU/VESSA-AMP/Out2Config",
                                           "/CPU/VESSA-AMP/Out3Config", "/CPU/VESSA-AMP/Out4Config" };
    const int values[] = { out1, out2, out3, out4 };

    XDravikNumericMessage message;
    bool built = message.XinitializeMessage(DravikCommand_Set);
    for (int i = 0; built && i < 4; ++i)
        built = message.XaddNumericSegment(DravikCommand_Set, juce::String(targets[i]), values[i]) != 0;
    built = built
            && message.XaddNumericSegment(DravikCommand_Set, juce::String("/CPU/VESSA-AMP/ConfigApply"),
                                          XUtility::C_string1)
                   != 0;

    juce::MemoryBlock reply(C_replyBlockSize);
    unsigned int replyLength = 0;
    if (!built || !xtcpSendControlCommandAndGetReply(device, &message, reply, replyLength))
    {
        logError("XDravikService->XsendDeviceAmpChannelConfig: Error sending message");
        return false;
    }
    return true;
}

// ---- Clock, time zone, DNS, tests ------------------------------------------------------------

bool XDravikService::XloadDeviceRTClock(XDeviceID* device, const juce::String& clock)
{
    return xsendSettingValue(device, DravikCommand_SetStr, "/Sys/Clock", clock, true);
}

bool XDravikService::XloadDeviceDNSIp(XDeviceID* device, const uint8_t* address)
{
    if (address == nullptr)
    {
        logError("XDravikService->XloadDeviceDNSIp: No address given");
        return false;
    }
    return xsendSettingValue(device, DravikCommand_SetStr, "/Sys/DNSIp", XUtility::XconvertIpAddressToString(address),
                             true);
}

bool XDravikService::XloadDeviceTimeZone(XDeviceID* device, const juce::String& timeZone)
{
    return xsendSettingValue(device, DravikCommand_SetStr, "/Sys/TimeZone", timeZone, true);
}

bool XDravikService::XloadDeviceNTPEnable(XDeviceID* device, bool enable)
{
    return xsendSettingValue(device, DravikCommand_Set, "/Sys/NTPEnable", flagText(enable), true);
}

bool XDravikService::XperformTcpTest(XDeviceID* device)
{
    return xsendSettingValue(device, DravikCommand_Run, "/Int/TcpTest", XUtility::C_string1, true);
}

// ---- Several segments in one frame -----------------------------------------------------------

bool XDravikService::XsetDeviceConfigInfo(XDeviceID* device, const juce::String& projectID,
                                          const juce::String& netlistHash, uint32_t netlistSize,
                                          const juce::String& schematicHash, uint32_t schematicSize)
{
    static const juce::String targetTexts[] = { "/Dev/ProjectID", "/Dev/Netlist/Hash", "/Dev/Netlist/Size",
                                                "/Dev/Schematic/Hash", "/Dev/Schematic/Size" };
    const juce::String netlistSizeText(static_cast<juce::uint64>(netlistSize));
    const juce::String schematicSizeText(static_cast<juce::uint64>(schematicSize));

    XDravikTextPointerArray targets;
    for (const auto& target : targetTexts)
        targets.add(&target);
    XDravikTextPointerArray data;
    data.add(&projectID);
    data.add(&netlistHash);
    data.add(&netlistSizeText);
    data.add(&schematicHash);
    data.add(&schematicSizeText);

    return XsendTCPMultiSegmentStringCommand(device, DravikCommand_SetStr, targets, data);
}

bool XDravikService::XremoveDevicePreset(XDeviceID* device, const juce::Array<uint16_t>& presetNumbers)
{
    const juce::String target("/Dev/PresetDelete");
    XDravikNumericMessage message;
    bool built = message.XinitializeMessage(DravikCommand_Set);
    for (int i = 0; built && i < presetNumbers.size(); ++i)
        built = message.XaddNumericSegment(DravikCommand_Set, target, static_cast<int>(presetNumbers[i])) != 0;

    juce::MemoryBlock reply(C_replyBlockSize);
    unsigned int replyLength = 0;
    if (!built || !xtcpSendControlCommandAndGetReply(device, &message, reply, replyLength))
    {
        logError("XDravikService->XremoveDevicePreset: Error sending message");
        return false;
    }
    return true;
}

// ---- Requests with a broadcast path ----------------------------------------------------------

bool XDravikService::xstartMacAddressedFrame(XDravikStringMessage& message, OrvaneDravikCommandID command,
                                             XDeviceID* device)
{
    return message.XinitializeMessage(command)
           && message.XaddStringSegment(command, "/Int/SrcMac", xgetOwnMacText()) != 0
           && message.XaddStringSegment(command, "/Int/DestMac",
                                        XUtility::XconvertMacAddressToString(device->XgetDeviceMac().data()))
                  != 0;
}

bool XDravikService::XsendDeviceEthernetSetupRequest(XDeviceID* device, const uint8_t* ipAddress,
                                                     const uint8_t* gateway, const uint8_t* subnetMask, uint8_t dhcp,
                                                     const uint8_t* dnsServer, const uint8_t* ipAddress2,
                                                     const uint8_t* gateway2, const uint8_t* subnetMask2,
                                                     uint8_t dhcp2, const uint8_t* ipAddress3, const uint8_t* gateway3,
                                                     const uint8_t* subnetMask3, uint8_t dhcp3)
{
    // The device takes one interface's settings; the other two sets have no target.
    juce::ignoreUnused(ipAddress2, gateway2, subnetMask2, dhcp2, ipAddress3, gateway3, subnetMask3, dhcp3);

    if (device == nullptr || ipAddress == nullptr || gateway == nullptr || subnetMask == nullptr
        || dnsServer == nullptr)
    {
        logError("XDravikService->XsendDeviceEthernetSetupRequest: Null device or address! Operation aborted!");
        return false;
    }

    uint8_t block[17];
    std::memcpy(block, ipAddress, 4);
    std::memcpy(block + 4, gateway, 4);
    std::memcpy(block + 8, subnetMask, 4);
    block[12] = dhcp;
    std::memcpy(block + 13, dnsServer, 4);

    if (XsendTCPBinaryCommand(device, DravikCommand_Upload, "/Sys/NetworkConfig", block, sizeof(block)))
        return true;

    XDravikStringMessage message;
    xstartMacAddressedFrame(message, DravikCommand_SetEthernet, device);
    message.XaddStringSegment(DravikCommand_SetEthernet, "/Sys/Ip", XUtility::XconvertIpAddressToString(ipAddress));
    message.XaddStringSegment(DravikCommand_SetEthernet, "/Sys/Gateway", XUtility::XconvertIpAddressToString(gateway));
    message.XaddStringSegment(DravikCommand_SetEthernet, "/Sys/Subnet",
                              XUtility::XconvertIpAddressToString(subnetMask));
    message.XaddStringSegment(DravikCommand_SetEthernet, "/Sys/Dhcp", flagText(dhcp != 0));
    message.XaddStringSegment(DravikCommand_SetEthernet, "/Sys/DNSIp", XUtility::XconvertIpAddressToString(dnsServer));

    return xudpSendFallbackBroadcast(&message);
}

bool XDravikService::XsendDeviceRemoteResetRequest(XDeviceID* device, bool byTCP, bool byUDP)
{
    if (byTCP && XsendSimpleTCPStringCommand(device, DravikCommand_Reset))
        return true;
    if (!byUDP || device == nullptr)
        return false;

    XDravikStringMessage message;
    xstartMacAddressedFrame(message, DravikCommand_Reset, device);
    return xudpSendFallbackBroadcast(&message);
}

bool XDravikService::xudpSendFallbackBroadcast(XDravikMessage* frame)
{
    // Addressed by MAC, so it reaches a device whose IP set-up does not fit the network: on
    // every interface and, but for the upgrade tool, once more to every network. The result is
    // the per-interface broadcast's.
    const bool sent = xudpSendBroadcastCommandToAllInterfaces(frame);
    if (XgetProgramProfile().fallbackBroadcastToEveryNetwork)
        xudpSendBroadcastCommandtoUniverse(frame);
    return sent;
}

bool XDravikService::XperformUdpTest(XDeviceID* device)
{
    if (device == nullptr)
    {
        logError("XDravikService::XperformUdpTest: Null device to send to! Operation aborted!");
        return false;
    }
    XDravikStringMessage message;
    xstartMacAddressedFrame(message, DravikCommand_Run, device);
    message.XaddStringSegment(DravikCommand_Run, "/Int/UdpTest", XUtility::C_string1);

    // The answer comes later as a datagram of its own; whether this one left is not the result.
    xudpSendBroadcastCommandToAllInterfaces(&message);
    return true;
}

bool XDravikService::XperformUdpTestOnInterface(XDeviceID* device, const juce::String& interfaceAddress)
{
    if (device == nullptr)
    {
        logError("XDravikService::XperformUdpTestOnInterface: Null device to send to! Operation aborted!");
        return false;
    }
    XDravikStringMessage message;
    xstartMacAddressedFrame(message, DravikCommand_Run, device);
    message.XaddStringSegment(DravikCommand_Run, "/Int/UdpTest", XUtility::C_string1);

    xudpSendBroadcastCommandToSpecificInterfaces(device, interfaceAddress, &message);
    return true;
}
