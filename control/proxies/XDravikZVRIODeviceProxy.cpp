#include "proxies/XDravikZVRIODeviceProxy.h"

#include "foundation/BinaryData.h"

#include <cstring>

namespace
{
const juce::String C_proxyPrefix("XDravikZVRIODeviceProxy->");
const juce::String C_firmwarePrefix("XDravikZVRIODeviceProxy::xloadDeviceFirmware");
const juce::String C_usbPrefix("XDravikZVRIODeviceProxy::xloadDeviceUSBFirmware");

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

    // A missing embedded file leaves its default empty (size 0).
    int size = 0;
    m_defaultNetlist.XinitializeNetlistHeader(id->XgetDeviceID(), static_cast<unsigned int>(definition->XgetDeviceNumberOfDSPCore()));
    if (const char* netlist = BinaryData::getNamedResource(defaults->netlist, size); netlist != nullptr && size > 0)
        m_defaultNetlist.XloadFromMemoryBuffer(reinterpret_cast<const unsigned char*>(netlist), size);
    m_defaultNetlistHash = m_defaultNetlist.XgenerateHash();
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
    if (! xpackageImages(*package, images, mainBoard, C_firmwarePrefix))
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
