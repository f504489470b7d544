#include "proxies/XDravikZVRIODeviceProxy.h"

#include "foundation/BinaryData.h"
#include "parameter/XDSPParameterID.h"

#include <cstring>
#include <optional>

namespace
{
const juce::String C_proxyPrefix("XDravikZVRIODeviceProxy->");
const juce::String C_firmwarePrefix("XDravikZVRIODeviceProxy::xloadDeviceFirmware");
const juce::String C_usbPrefix("XDravikZVRIODeviceProxy::xloadDeviceUSBFirmware");
const juce::String C_online("XDravikZVRIODeviceProxy->xcheckDSPDeviceOnlineAction: ");
const juce::String C_reload("XDravikZVRIODeviceProxy->xreloadDefaultNetlistSchematic: ");
const juce::String C_deploy("XDravikZVRIODeviceProxy->xloadDeviceNetlistPresetSchematic: ");
/** Hashes of blanks and sizes of 0: the configuration is being replaced. */
const juce::String C_blankHash = juce::String::repeatedString(" ", 32);

bool fail(const juce::String& line)
{
    XLogger::Xlog(XLOG_ERROR, line);
    return false;
}

/** The embedded default files of a model and the information block it has. */
struct ModelDefaults
{
    const char* model;
    const char* netlist;
    const char* schematic;
    bool bluetooth, usbAudio, amplifier;
};

constexpr ModelDefaults C_modelDefaults[] = {
    { "ZVR-IO-XLR", "PemdraXLR_Netlist_dat", "PemdraXLR_Schematic_xml", false, false, false },
    { "ZVR-IO-USB", "PemdraUSB_Netlist_dat", "PemdraUSB_Schematic_xml", false, true, false },
    { "ZVR-IO-BT", "PemdraBT_Netlist_dat", "PemdraBT_Schematic_xml", true, false, false },
    { "VESSA-AMP", "VessaAmp_Netlist_dat", "VessaAmp_Schematic_xml", false, false, true },
};

/** The recovery boot ID of each recovery type of the line. */
std::uint16_t recoveryBootID(int recoveryType)
{
    switch (recoveryType)
    {
    case 10: return 0x6121;
    case 11: return 0x6122;
    case 12: return 0x6123;
    case 13: return 0x6124;
    default: return 0;
    }
}
} // namespace

XDravikZVRIODeviceProxy::XDravikZVRIODeviceProxy(XDeviceID* identity) : XDravikPackageFirmware<XDravikDSPDeviceProxy>(identity)
{
}

bool XDravikZVRIODeviceProxy::XperformRemoteCommand(XProxyCommandType command)
{
    const char* failure = nullptr;
    bool done = false;
    switch (command)
    {
    case XProxyCommand_ReadBluetoothInfo:
        done = xreadDeviceBluetoothInfo();
        failure = "Error reading device bluetooth info";
        break;
    case XProxyCommand_ReadUSBInfo:
        done = xreadDeviceUSBInfo();
        failure = "Error reading device usb info";
        break;
    case XProxyCommand_ReadAmplifierInfo:
        done = xreadDeviceAmpInfo();
        failure = "Error reading device Amp info";
        break;
    default:
        return XDravikDSPDeviceProxy::XperformRemoteCommand(command);
    }
    if (! done)
        XLogger::Xlog(XLOG_ERROR, C_proxyPrefix + "XperformRemoteCommand: " + failure);
    return done;
}

bool XDravikZVRIODeviceProxy::XperformRemoteCommand(XProxyCommandType command, const juce::var& a1)
{
    if (command == XProxyCommand_LoadUSBFirmware && dynamic_cast<XDravikRecoveryFirmware*>(a1.getObject()) != nullptr)
        return xloadDeviceUSBFirmware(dynamic_cast<XOrvaneFirmware*>(a1.getObject()));
    return XDravikDSPDeviceProxy::XperformRemoteCommand(command, juce::var(a1));
}

void XDravikZVRIODeviceProxy::XsetDeviceDefinitionCache(XDravikDeviceDefinition* definition)
{
    XDravikDSPDeviceProxy::XsetDeviceDefinitionCache(definition);
    auto* id = xdravikID();
    if (id == nullptr)
        return;
    m_hasBluetooth = m_hasUSBAudio = m_hasAmplifier = false;
    const ModelDefaults* defaults = nullptr;
    for (const auto& row : C_modelDefaults)
        if (id->XgetDeviceModelName() == row.model)
            defaults = &row;
    if (defaults == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, C_proxyPrefix + "XDravikZVRIODeviceProxy: Unexpected model name : " + id->XgetDeviceModelName());
        return;
    }
    m_hasBluetooth = defaults->bluetooth;
    m_hasUSBAudio = defaults->usbAudio;
    m_hasAmplifier = defaults->amplifier;
    if (definition == nullptr)
        return;

    // A missing embedded file leaves its default empty (size 0) over the bare header.
    int size = 0;
    m_defaultNetlistSize = 0;
    m_defaultNetlist.XinitializeNetlistHeader(id->XgetDeviceID(), static_cast<unsigned int>(definition->XgetDeviceNumberOfDSPCore()));
    const char* netlist = BinaryData::getNamedResource(defaults->netlist, size);
    const bool loaded = netlist != nullptr && size > 0
                        && m_defaultNetlist.XloadFromMemoryBuffer(reinterpret_cast<const unsigned char*>(netlist), size);
    m_defaultNetlistHash = m_defaultNetlist.XgenerateHash();
    if (loaded)
        m_defaultNetlist.XgetFilledNetlistBuffer(m_defaultNetlistSize);

    size = 0;
    if (const char* schematic = BinaryData::getNamedResource(defaults->schematic, size); schematic != nullptr && size > 0)
    {
        std::memcpy(m_defaultSchematic.XcreateSchematicBuffer(static_cast<std::uint32_t>(size)), schematic, static_cast<size_t>(size));
        m_defaultSchematicSize = static_cast<unsigned int>(size);
    }
    m_defaultSchematicHash = m_defaultSchematic.XgenerateHash();
}

// ---- Cached settings ----------------------------------------------------------------------------------

void XDravikZVRIODeviceProxy::XgetDeviceBluetoothInfo(bool& enable, juce::String& broadcastName, bool& pairing, bool& ledEnable,
                                                      OrvaneBluetoothConnectMode& mode, OrvaneBluetoothProfile& profile,
                                                      bool& pinEnable, juce::String& pinCode) const
{
    const auto* id = xdravikID();
    if (id == nullptr)
        return;
    enable = id->XgetDeviceBTEnable();
    broadcastName = id->XgetDeviceBTBroadcastName();
    pairing = id->XgetDeviceBTPairing();
    ledEnable = id->XgetDeviceBTLedEnable();
    mode = id->XgetDeviceBTConnectionMode();
    profile = id->XgetDeviceBTSupportedProfile();
    pinEnable = id->XgetDeviceBTPINEnable();
    pinCode = id->XgetDeviceBTPinCode();
}

void XDravikZVRIODeviceProxy::XgetDeviceUSBInfo(bool& enable, juce::String& name, OrvaneUSBConnectionType& type) const
{
    const auto* id = xdravikID();
    if (id == nullptr)
        return;
    enable = id->XgetDeviceUSBEnable();
    name = id->XgetDeviceUSBName();
    type = id->XgetDeviceUSBConnectionType();
}

void XDravikZVRIODeviceProxy::XgetDeviceAmpInfo(juce::String& micName, juce::String& ch1Name, juce::String& ch2Name,
                                                juce::String& ch3Name, juce::String& ch4Name, int& micStatus, int& ch1Auto,
                                                int& ch2Auto, int& ch3Auto, int& ch4Auto, int& ch1Conf, int& ch2Conf,
                                                int& ch3Conf, int& ch4Conf, int& ch1Test, int& ch2Test, int& ch3Test,
                                                int& ch4Test, int& testTone, int& testVolume, int& startTest, int& inputPower,
                                                bool& standby, int& ch1Impedance, int& ch2Impedance, int& ch3Impedance,
                                                int& ch4Impedance, bool& masterMute, bool& ch1Mute, bool& ch2Mute,
                                                bool& ch3Mute, bool& ch4Mute) const
{
    const auto* id = xdravikID();
    if (id == nullptr)
        return;
    micName = id->XgetDeviceAmpMicName();
    ch1Name = id->XgetDeviceAmpCh1Name();
    ch2Name = id->XgetDeviceAmpCh2Name();
    ch3Name = id->XgetDeviceAmpCh3Name();
    ch4Name = id->XgetDeviceAmpCh4Name();
    micStatus = id->XgetDeviceAmpMicStatus();
    ch1Auto = id->XgetDeviceAmpCh1AutoStatus();
    ch2Auto = id->XgetDeviceAmpCh2AutoStatus();
    ch3Auto = id->XgetDeviceAmpCh3AutoStatus();
    ch4Auto = id->XgetDeviceAmpCh4AutoStatus();
    ch1Conf = id->XgetDeviceAmpCh1ConfStatus();
    ch2Conf = id->XgetDeviceAmpCh2ConfStatus();
    ch3Conf = id->XgetDeviceAmpCh3ConfStatus();
    ch4Conf = id->XgetDeviceAmpCh4ConfStatus();
    ch1Test = id->XgetDeviceAmpCh1Test();
    ch2Test = id->XgetDeviceAmpCh2Test();
    ch3Test = id->XgetDeviceAmpCh3Test();
    ch4Test = id->XgetDeviceAmpCh4Test();
    testTone = id->XgetDeviceAmpTestTone();
    testVolume = id->XgetDeviceAmpTestVolume();
    startTest = id->XgetDeviceAmpStartTest();
    inputPower = id->XgetDeviceAmpInputPower();
    standby = id->XgetDeviceAmpStandby();
    ch1Impedance = id->XgetDeviceAmpCh1Impedance();
    ch2Impedance = id->XgetDeviceAmpCh2Impedance();
    ch3Impedance = id->XgetDeviceAmpCh3Impedance();
    ch4Impedance = id->XgetDeviceAmpCh4Impedance();
    masterMute = id->XgetDeviceAmpMasterMute();
    ch1Mute = id->XgetDeviceAmpCh1Mute();
    ch2Mute = id->XgetDeviceAmpCh2Mute();
    ch3Mute = id->XgetDeviceAmpCh3Mute();
    ch4Mute = id->XgetDeviceAmpCh4Mute();
}

// ---- Setters -------------------------------------------------------------------------------------------

// A setter that only sends; false without an own-family identity.
#define ZVR_SEND(request, ...)                                                                               \
    {                                                                                                                  \
        auto* id = xdravikID();                                                                                        \
        return id != nullptr && xservice()->request(id, ##__VA_ARGS__);                                               \
    }
// A setter that keeps the value in the identity before it sends.
#define ZVR_KEEP_AND_SEND(store, request, value)                                                                       \
    {                                                                                                                  \
        auto* id = xdravikID();                                                                                        \
        if (id == nullptr)                                                                                             \
            return false;                                                                                              \
        id->store(value);                                                                                              \
        return xservice()->request(id, value);                                                                         \
    }

bool XDravikZVRIODeviceProxy::XsetDeviceBTEnable(bool enable) ZVR_SEND(XsendDeviceBTEnable, enable)
bool XDravikZVRIODeviceProxy::XsetDeviceBTBroadcastName(juce::String& name) ZVR_SEND(XsendDeviceBTBroadcastName, name)
bool XDravikZVRIODeviceProxy::XsetDeviceBTPairing(bool on) ZVR_SEND(XsendDeviceBTPairing, on)
bool XDravikZVRIODeviceProxy::XsetDeviceBTConnectionMode(OrvaneBluetoothConnectMode mode) ZVR_SEND(XsendDeviceBTConnectionMode, mode)
bool XDravikZVRIODeviceProxy::XsetDeviceBTLEDEnable(bool enable) ZVR_SEND(XsendDeviceBTLEDEnable, enable)
bool XDravikZVRIODeviceProxy::XsetDeviceBTSupportedProfile(OrvaneBluetoothProfile profile) ZVR_SEND(XsendDeviceBTSupportedProfile, profile)
bool XDravikZVRIODeviceProxy::XsetDeviceBTPINEnable(bool enable) ZVR_SEND(XsendDeviceBTPINEnable, enable)
bool XDravikZVRIODeviceProxy::XsetDeviceBTPINCode(juce::String& code) ZVR_SEND(XsendDeviceBTPINCode, code)
bool XDravikZVRIODeviceProxy::XsetDeviceBTClearPairing() ZVR_SEND(XsendDeviceBTClearPairing)
bool XDravikZVRIODeviceProxy::XsetDeviceBTDisconnect() ZVR_SEND(XsendDeviceBTDisconnect)
bool XDravikZVRIODeviceProxy::XsetDeviceBTConfigApply() ZVR_SEND(XsendDeviceBTConfigApply)
bool XDravikZVRIODeviceProxy::XsetDeviceUSBEnable(bool enable) ZVR_SEND(XsendDeviceUSBEnable, enable)
bool XDravikZVRIODeviceProxy::XsetDeviceUSBName(juce::String& name) ZVR_SEND(XsendDeviceUSBName, name)
bool XDravikZVRIODeviceProxy::XsetDeviceUSBConnectionType(OrvaneUSBConnectionType type) ZVR_SEND(XsendDeviceUSBConnectionType, type)
bool XDravikZVRIODeviceProxy::XsetDeviceUSBConfigApply() ZVR_SEND(XsendDeviceUSBConfigApply)
bool XDravikZVRIODeviceProxy::XsetDeviceAmpChannelConfig(int out1, int out2, int out3, int out4)
    ZVR_SEND(XsendDeviceAmpChannelConfig, out1, out2, out3, out4)

bool XDravikZVRIODeviceProxy::XsetDeviceAmpMicName(juce::String& name) ZVR_KEEP_AND_SEND(XsetDeviceAmpMicName, XsendDeviceAmpMicName, name)
bool XDravikZVRIODeviceProxy::XsetDeviceAmpCh1Name(juce::String& name) ZVR_KEEP_AND_SEND(XsetDeviceAmpCh1Name, XsendDeviceAmpCh1Name, name)
bool XDravikZVRIODeviceProxy::XsetDeviceAmpCh2Name(juce::String& name) ZVR_KEEP_AND_SEND(XsetDeviceAmpCh2Name, XsendDeviceAmpCh2Name, name)
bool XDravikZVRIODeviceProxy::XsetDeviceAmpCh3Name(juce::String& name) ZVR_KEEP_AND_SEND(XsetDeviceAmpCh3Name, XsendDeviceAmpCh3Name, name)
bool XDravikZVRIODeviceProxy::XsetDeviceAmpCh4Name(juce::String& name) ZVR_KEEP_AND_SEND(XsetDeviceAmpCh4Name, XsendDeviceAmpCh4Name, name)
bool XDravikZVRIODeviceProxy::XsetDeviceAmpCh1Test(int value) ZVR_KEEP_AND_SEND(XsetDeviceAmpCh1Test, XsendDeviceAmpCh1Test, value)
bool XDravikZVRIODeviceProxy::XsetDeviceAmpCh2Test(int value) ZVR_KEEP_AND_SEND(XsetDeviceAmpCh2Test, XsendDeviceAmpCh2Test, value)
bool XDravikZVRIODeviceProxy::XsetDeviceAmpCh3Test(int value) ZVR_KEEP_AND_SEND(XsetDeviceAmpCh3Test, XsendDeviceAmpCh3Test, value)
bool XDravikZVRIODeviceProxy::XsetDeviceAmpCh4Test(int value) ZVR_KEEP_AND_SEND(XsetDeviceAmpCh4Test, XsendDeviceAmpCh4Test, value)
bool XDravikZVRIODeviceProxy::XsetDeviceAmpTestTone(int value) ZVR_KEEP_AND_SEND(XsetDeviceAmpTestTone, XsendDeviceAmpTestTone, value)
bool XDravikZVRIODeviceProxy::XsetDeviceAmpTestVolume(int value) ZVR_KEEP_AND_SEND(XsetDeviceAmpTestVolume, XsendDeviceAmpTestVolume, value)
bool XDravikZVRIODeviceProxy::XsetDeviceAmpStartTest(int value) ZVR_KEEP_AND_SEND(XsetDeviceAmpStartTest, XsendDeviceAmpStartTest, value)
bool XDravikZVRIODeviceProxy::XsetDeviceAmpStandby(bool standby) ZVR_KEEP_AND_SEND(XsetDeviceAmpStandby, XsendDeviceAmpStandby, standby)
bool XDravikZVRIODeviceProxy::XsetDeviceAmpMasterMute(bool mute) ZVR_KEEP_AND_SEND(XsetDeviceAmpMasterMute, XsendDeviceAmpMasterMute, mute)
bool XDravikZVRIODeviceProxy::XsetDeviceAmpCh1Mute(bool mute) ZVR_KEEP_AND_SEND(XsetDeviceAmpCh1Mute, XsendDeviceAmpCh1Mute, mute)
bool XDravikZVRIODeviceProxy::XsetDeviceAmpCh2Mute(bool mute) ZVR_KEEP_AND_SEND(XsetDeviceAmpCh2Mute, XsendDeviceAmpCh2Mute, mute)
bool XDravikZVRIODeviceProxy::XsetDeviceAmpCh3Mute(bool mute) ZVR_KEEP_AND_SEND(XsetDeviceAmpCh3Mute, XsendDeviceAmpCh3Mute, mute)
bool XDravikZVRIODeviceProxy::XsetDeviceAmpCh4Mute(bool mute) ZVR_KEEP_AND_SEND(XsetDeviceAmpCh4Mute, XsendDeviceAmpCh4Mute, mute)

#undef ZVR_SEND
#undef ZVR_KEEP_AND_SEND

bool XDravikZVRIODeviceProxy::XsetDeviceAmpTestCmd(juce::MemoryBlock& command)
{
    auto* id = xdravikID();
    if (id == nullptr || command.getSize() != C_ampTestCommandSize)
        return false;
    return xservice()->XloadDeviceVessaAmpTAS5822Command(id, command.getData(), static_cast<std::uint32_t>(command.getSize()));
}

// ---- Information reads ------------------------------------------------------------------------------------

bool XDravikZVRIODeviceProxy::xreadDeviceBluetoothInfo()
{
    auto* id = xdravikID();
    bool enable = false, pairing = false, led = false, pin = false;
    juce::String name, code;
    auto mode = id != nullptr ? id->XgetDeviceBTConnectionMode() : OrvaneBluetoothConnectMode {};
    auto profile = id != nullptr ? id->XgetDeviceBTSupportedProfile() : OrvaneBluetoothProfile {};
    if (id == nullptr || ! xservice()->XreadDeviceBluetoothInfo(id, enable, name, pairing, led, mode, profile, pin, code))
        return false;
    id->XsetDeviceBTEnable(enable);
    id->XsetDeviceBTBroadcastName(name);
    id->XsetDeviceBTPairing(pairing);
    id->XsetDeviceBTLedEnable(led);
    id->XsetDeviceBTConnectionMode(mode);
    id->XsetDeviceBTSupportedProfile(profile);
    id->XsetDeviceBTPINEnable(pin);
    id->XsetDeviceBTPinCode(code);
    XsendActionMessage(XProxyAction_DeviceStatus);
    return true;
}

bool XDravikZVRIODeviceProxy::xreadDeviceUSBInfo()
{
    auto* id = xdravikID();
    bool enable = false;
    juce::String name;
    auto type = id != nullptr ? id->XgetDeviceUSBConnectionType() : OrvaneUSBConnectionType {};
    if (id == nullptr || ! xservice()->XreadDeviceUSBInfo(id, enable, name, type))
        return false;
    id->XsetDeviceUSBEnable(enable);
    id->XsetDeviceUSBName(name);
    id->XsetDeviceUSBConnectionType(type);
    XsendActionMessage(XProxyAction_DeviceStatus);
    return true;
}

bool XDravikZVRIODeviceProxy::xreadDeviceAmpInfo()
{
    auto* id = xdravikID();
    juce::StringArray names;
    juce::Array<int> v;
    if (id == nullptr || ! xservice()->XreadDeviceAmpInfo(id, names, v) || names.size() < 5 || v.size() < 27)
        return false;
    id->XsetDeviceAmpMicName(names[0]);
    id->XsetDeviceAmpCh1Name(names[1]);
    id->XsetDeviceAmpCh2Name(names[2]);
    id->XsetDeviceAmpCh3Name(names[3]);
    id->XsetDeviceAmpCh4Name(names[4]);
    id->XsetDeviceAmpMicStatus(v[0]);
    id->XsetDeviceAmpCh1AutoStatus(v[1]);
    id->XsetDeviceAmpCh2AutoStatus(v[2]);
    id->XsetDeviceAmpCh3AutoStatus(v[3]);
    id->XsetDeviceAmpCh4AutoStatus(v[4]);
    id->XsetDeviceAmpCh1ConfStatus(v[5]);
    id->XsetDeviceAmpCh2ConfStatus(v[6]);
    id->XsetDeviceAmpCh3ConfStatus(v[7]);
    id->XsetDeviceAmpCh4ConfStatus(v[8]);
    id->XsetDeviceAmpCh1Test(v[9]);
    id->XsetDeviceAmpCh2Test(v[10]);
    id->XsetDeviceAmpCh3Test(v[11]);
    id->XsetDeviceAmpCh4Test(v[12]);
    id->XsetDeviceAmpTestTone(v[13]);
    id->XsetDeviceAmpTestVolume(v[14]);
    id->XsetDeviceAmpStartTest(v[15]);
    id->XsetDeviceAmpInputPower(v[16]);
    id->XsetDeviceAmpStandby(v[17] != 0);
    id->XsetDeviceAmpCh1Impedance(v[18]);
    id->XsetDeviceAmpCh2Impedance(v[19]);
    id->XsetDeviceAmpCh3Impedance(v[20]);
    id->XsetDeviceAmpCh4Impedance(v[21]);
    id->XsetDeviceAmpMasterMute(v[22] != 0);
    id->XsetDeviceAmpCh1Mute(v[23] != 0);
    id->XsetDeviceAmpCh2Mute(v[24] != 0);
    id->XsetDeviceAmpCh3Mute(v[25] != 0);
    id->XsetDeviceAmpCh4Mute(v[26] != 0);
    XsendActionMessage(XProxyAction_DeviceStatus);
    return true;
}

// ---- Firmware ------------------------------------------------------------------------------------------------

bool XDravikZVRIODeviceProxy::xloadDeviceFirmware(XOrvaneFirmware* firmware)
{
    auto* package = dynamic_cast<XDravikFirmware*>(firmware);
    if (package == nullptr || package->XgetFirmwareType() != OrvaneFirmwareType_Dravik)
        return false;
    juce::Array<Image> images;
    bool mainBoard = false;
    if (! xpackageImages(*package, images, mainBoard, C_firmwarePrefix, MainBoardRule::WhenKnownVersionsDiffer))
        return false;

    bool frontPanel = false;
    const auto deviceFrontPanel = xdravikID()->XextractFrontPanelVersionFromVersionString();
    const auto& packageFrontPanel = package->XgetFPFirmwareVersion();
    if (packageFrontPanel.isNotEmpty() && deviceFrontPanel.isNotEmpty() && packageFrontPanel != deviceFrontPanel)
    {
        Image panel { nullptr, 0, "/root/tmp/board/frontpanel.bin", "Front Panel FW " };
        panel.bytes = package->XgetFPFirmwareBuffer(panel.size);
        if (panel.bytes == nullptr || panel.size == 0)
        {
            XLogger::Xlog(XLOG_ERROR, C_firmwarePrefix + ": Detected new version of FW but no FW file found! Skipping FP upgrade");
        }
        else
        {
            images.add(panel);
            frontPanel = true;
        }
    }
    return xsendPackage(images, XdravikUpgradeMode(true, mainBoard, frontPanel), C_firmwarePrefix);
}

bool XDravikZVRIODeviceProxy::xloadDeviceUSBFirmware(XOrvaneFirmware* firmware)
{
    auto* recovery = dynamic_cast<XDravikRecoveryFirmware*>(firmware);
    if (recovery == nullptr || recovery->XgetSerialPortName().isEmpty())
    {
        XLogger::Xlog(XLOG_ERROR, C_usbPrefix + ": Null firmware data or null serial port passed in!");
        return false;
    }
    const auto bootID = recoveryBootID(static_cast<int>(recovery->XgetRecoveryType()));
    if (bootID == 0)
    {
        XLogger::Xlog(XLOG_ERROR, C_usbPrefix + ": Invalid recovery type! Operation aborted");
        return false;
    }
    return xrecoverOverSerialPort(recovery, bootID, C_usbPrefix);
}

// ---- Online check ----------------------------------------------------------------------------------------

bool XDravikZVRIODeviceProxy::xreadConfigInfo(XDravikDeviceID* id, std::uint32_t& netlistSize, juce::String& netlistHash)
{
    juce::String projectID, schematicHash;
    std::uint32_t schematicSize = 0;
    return xservice()->XreadDeviceConfigInfo(id, projectID, netlistHash, netlistSize, schematicHash, schematicSize)
           && netlistSize != 0xFFFFFFFFu;
}

bool XDravikZVRIODeviceProxy::xcheckDSPDeviceOnlineAction(bool readNetlist, bool readValues, bool updateCache)
{
    if (! xstartOnlineCheckProcess())
        return true;
    auto* id = xdravikID();
    if (id == nullptr)
    {
        xfinishOnlineCheckProcess();
        return fail(C_online + "Invalid Device ID object");
    }
    bool changed = false;
    // Ends the check with the configuration message: always after a failure, after success
    // only when something changed.
    auto finish = [this, &changed](bool result, bool announce) {
        if (announce || changed)
            XsendActionMessage(XProxyAction_DSPConfiguration);
        xfinishOnlineCheckProcess();
        return result;
    };

    std::uint32_t netlistSize = 0;
    juce::String netlistHash;
    if (! xreadConfigInfo(id, netlistSize, netlistHash))
    {
        XLogger::Xlog(XLOG_ERROR, C_online + "error reading device config!");
        XsetDeviceReadyStatus(OrvaneDeviceReadyStatus_2);
        return finish(false, true);
    }

    xcheckDSPDeviceConfigFileStatus(changed);
    if (m_hasBluetooth)
        xreadDeviceBluetoothInfo();
    if (m_hasUSBAudio)
        xreadDeviceUSBInfo();
    if (m_hasAmplifier)
        xreadDeviceAmpInfo();

    if (netlistSize != 0 && netlistHash.isNotEmpty() && (readNetlist || netlistHash != id->XgetDeviceNetlistHash())
        && ! xreadDeviceNetlistIntoMirror(id, netlistSize, updateCache, changed, C_online))
        return finish(false, true);
    id->XsetDeviceNetlistHash(netlistHash);

    if (netlistSize == 0 || netlistHash.isEmpty())
    {
        if (xreloadDefaultNetlistSchematic())
            XupdateDeviceIDLocalStatusFlag(LOCAL_STATUS_NETLIST_MISMATCH, false);
        if (! xreadConfigInfo(id, netlistSize, netlistHash))
        {
            XLogger::Xlog(XLOG_ERROR, C_online + "error reading device config!");
            XsetDeviceReadyStatus(OrvaneDeviceReadyStatus_2);
            return finish(false, true);
        }
    }
    else
    {
        XupdateDeviceIDLocalStatusFlag(LOCAL_STATUS_NETLIST_MISMATCH, netlistHash != m_defaultNetlistHash);
    }

    if (netlistSize == 0 || netlistHash.isEmpty())
    {
        XLogger::Xlog(XLOG_DEBUG, C_online + "detected empty device!");
        m_preset.XclearAllPreset();
        if (updateCache)
            m_preset.XwriteToCacheFile();
        XsetDeviceReadyStatus(OrvaneDeviceReadyStatus_3);
        return finish(false, false);
    }

    id->XclearAllPresetHash();
    bool read = true;
    if (readValues && ! XupdateAllDSPValueFromNetwork())
    {
        XLogger::Xlog(XLOG_ERROR, C_online + "error reading or applying Current Value from Device!");
        read = false;
    }
    return finish(read, false);
}

// ---- Default netlist ---------------------------------------------------------------------------------------

bool XDravikZVRIODeviceProxy::xsendNetlist(XDravikDeviceID* id, const unsigned char* bytes, unsigned int size,
                                           const juce::String& projectID, const juce::String& netlistHash,
                                           unsigned int netlistSize, const juce::String& schematicHash,
                                           unsigned int schematicSize)
{
    return xservice()->XsendDeviceNetlistInitRequest(id) && xservice()->XsetDeviceConfigInfo(id, {}, C_blankHash, 0, C_blankHash, 0)
           && xservice()->XloadDeviceNetlist(id, bytes, size)
           && xservice()->XsetDeviceConfigInfo(id, projectID, netlistHash, netlistSize, schematicHash, schematicSize);
}

bool XDravikZVRIODeviceProxy::xreloadDefaultNetlistSchematic()
{
    auto* id = xdravikID();
    if (id == nullptr)
        return fail(C_reload + "Invalid Device ID object");
    // The default's filled buffer: without the model's embedded netlist its bare header, named
    // to the device with the default's size 0, so that the device still reports itself empty.
    unsigned int size = 0;
    const unsigned char* bytes = m_defaultNetlist.XgetFilledNetlistBuffer(size);

    struct LoadingEnd
    {
        XDravikZVRIODeviceProxy& proxy;
        std::uint64_t load;
        ~LoadingEnd() { proxy.xendLoading(load); }
    };
    // The steps planned stay as they are; none is done yet.
    const LoadingEnd loadingEnd { *this, xbeginLoading(xplannedLoadSteps()) };
    if (! xsendNetlist(id, bytes, size, {}, m_defaultNetlistHash, m_defaultNetlistSize, m_defaultSchematicHash,
                       m_defaultSchematicSize))
        return fail(C_reload + "error updating device Netlist!");
    id->XsetDeviceNetlistHash(m_defaultNetlistHash);
    id->XsetDeviceNetlistSize(m_defaultNetlistSize);
    XsendActionMessage(XProxyAction_DSPConfiguration);
    if (! xservice()->XsendDeviceNetlistRunRequest(id))
        return fail(C_reload + "error issuing netlist run command to device!");
    return true;
}

// ---- Deployment -------------------------------------------------------------------------------------------

bool XDravikZVRIODeviceProxy::xloadDeviceNetlistPresetSchematic(XDSPOrvaneNetlist* netlist, XDSPOrvanePreset* preset,
                                                                XDSPOrvaneSchematic* schematic,
                                                                XDSPOrvane3rdPartyControlConfig* config, bool, const juce::String& name,
                                                                const juce::String&, bool force)
{
    if (netlist == nullptr || preset == nullptr || schematic == nullptr || config == nullptr)
        return fail(C_deploy + "Null netlist, preset, schematic or config passed in!");
    auto* id = xdravikID();
    if (id == nullptr)
        return fail(C_deploy + "Invalid Device ID object");

    unsigned int netlistSize = 0;
    const unsigned char* netlistBytes = netlist->XgetFilledNetlistBuffer(netlistSize);
    std::uint32_t schematicSize = 0;
    schematic->XgetSchematicBuffer(schematicSize);
    const juce::String netlistHash = netlist->XgenerateHash();
    const juce::String schematicHash = schematic->XgenerateHash();

    bool load = force;
    if (! force)
    {
        // The device keeps its own project: its ID goes into the schematic, and from there back
        // to the device with the new netlist.
        juce::String deviceProjectID, deviceNetlistHash, deviceSchematicHash;
        std::uint32_t deviceNetlistSize = 0, deviceSchematicSize = 0;
        // A failed read leaves the schematic's own project as it was.
        if (! xservice()->XreadDeviceConfigInfo(id, deviceProjectID, deviceNetlistHash, deviceNetlistSize, deviceSchematicHash,
                                                deviceSchematicSize))
            return fail(C_deploy + "error reading Netlist or Schematic info!");
        schematic->XsetDeviceID(schematic->XgetDeviceID(), deviceProjectID, schematic->XgetProjectPowerOnPreset());
        load = deviceNetlistHash != netlistHash;
        if (! load)
            XLogger::Xlog(XLOG_INFO, C_deploy + "No need to load same netlist to device. Return.");
    }

    std::uint32_t configSize = 2;
    const unsigned char noConfig[2] = { 0, 0 };
    const unsigned char* configBytes = noConfig;
    if (config->XgetNumOfConfig() != 0)
        configBytes = config->XgetConfigBuffer(configSize);

    struct LoadingEnd
    {
        LoadingEnd(XDravikZVRIODeviceProxy& owner, std::uint64_t begun) : proxy(owner), load(begun) {}
        LoadingEnd(const LoadingEnd&) = delete;
        LoadingEnd& operator=(const LoadingEnd&) = delete;
        ~LoadingEnd() { proxy.xendLoading(load); }
        XDravikZVRIODeviceProxy& proxy;
        std::uint64_t load;
    };
    // Made in place: a temporary moved in would end the load as soon as it was begun.
    std::optional<LoadingEnd> loadingEnd;
    loadingEnd.emplace(*this, xbeginLoading(load ? 3 : 1));

    if (load
        && ! xsendNetlist(id, netlistBytes, netlistSize, schematic->XgetProjectID(), netlistHash, netlistSize, schematicHash,
                          schematicSize))
        return fail(C_deploy + "error updating device Netlist!");

    const bool thirdParty = id->XgetDeviceSupport3rdPartyControl();
    if (thirdParty && configSize != 0 && ! xservice()->XloadDevice3rdPartyConfig(id, configBytes, configSize))
        return fail(C_deploy + "error updating device 3rd Party Config!");

    if (! xcheckDSPDeviceOnlineAction(load, false, false) || m_netlist.XgetHash() != netlistHash)
        return fail(C_deploy + "Netlist verification error");
    if (thirdParty && ! xreadBack3rdPartyConfig(config))
        return fail(C_deploy + "3rd party config verification error!");
    if (! m_netlist.XwriteToCacheFile() || ! m_3rdPartyConfig.XwriteToCacheFile())
        return fail(C_deploy + "error saving netlist, preset or 3rd party config to cache file!");

    id->XsetDeviceNetlistHash(m_netlist.XgetHash());
    id->XsetDeviceNetlistSize(netlistSize);
    XsendActionMessage(XProxyAction_DSPConfiguration);
    loadingEnd.reset();

    if (! xservice()->XsendDeviceNameChangeRequest(id, name))
        return fail(C_deploy + "error setting device name!");
    if (load && ! xservice()->XsendDeviceNetlistRunRequest(id))
        return fail(C_deploy + "error issuing netlist run command to device!");
    if (! XupdateAllDSPValueFromNetwork())
        return fail(C_deploy + "error reading back current value from device!");
    XsetDeviceReadyStatus(OrvaneDeviceReadyStatus_Ready);
    return true;
}
