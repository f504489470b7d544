#include "proxies/XPellanorDeviceProxy.h"

#include "proxies/XProxyClock.h"

#include "definitions/XDravikDeviceDefinition.h"
#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "identity/XDravikDeviceID.h"
#include "identity/XPellanorDeviceID.h"
#include "image/XOrvaneFirmware.h"
#include "service/XPellanorService.h"

#include <cstring>
#include <vector>

const int XPellanorDeviceProxy::C_udpResponseTime[C_udpResponseBuckets] = { 1,   2,   3,    5,    10,   20,  30,
                                                                             50,  100, 500, 1000, 2000, 3000 };
const XLiteralID XPellanorDeviceProxy::C_testStatusMessageID[4] = { static_cast<XLiteralID>(56),
                                                                    static_cast<XLiteralID>(60),
                                                                    static_cast<XLiteralID>(57),
                                                                    static_cast<XLiteralID>(58) };

namespace
{
constexpr XLiteralID C_firmwareQueueRefused = static_cast<XLiteralID>(214);

XPellanorService* service()
{
    return XPellanorService::XgetInstance();
}

XOrvaneFirmware* firmwareOf(const juce::var& value)
{
    return dynamic_cast<XOrvaneFirmware*>(value.getObject());
}
} // namespace

// Sets the loading flag and the step counters of a network load, and clears them on whatever
// path the load leaves by: a load that failed half-way must not leave the device looking busy
// or a progress bar standing.
XPellanorDeviceProxy::LoadScope::LoadScope(XPellanorDeviceProxy& proxy, int steps) : m_proxy(proxy), m_load(proxy.xbeginLoad(steps))
{
}

XPellanorDeviceProxy::LoadScope::~LoadScope()
{
    // A transfer that failed half-way reported no last segment: its share stays shown, and
    // goes with the load.
    m_proxy.xendLoad(m_load, true);
}

XPellanorDeviceProxy::~XPellanorDeviceProxy() = default;

void XPellanorDeviceProxy::XobjectInitialize()
{
    {
        const juce::ScopedLock lock(m_udpLock);
        m_udpLoopInterface.clear();
        m_udpTestStatus = OrvaneNetworkTest_Ready;
        m_udpProbeWait = -1;
        m_udpLoopRunning = false;
        m_probesSent = 0;
        m_repliesReceived = 0;
        m_probesLost = 0;
        m_buckets.fill(0);
    }
    m_tcpTestStatus = OrvaneNetworkTest_Ready;
    {
        const std::lock_guard<std::mutex> guard(m_fullVersionLock);
        m_fullVersionText.clear();
    }
    m_usbStatusText.clear();
    m_usbProgress = 0.0;
    m_usbUpgradeInProgress = false;
    XDeviceProxy::XobjectInitialize();
}

XPellanorDeviceID* XPellanorDeviceProxy::xpellanorID() const
{
    return dynamic_cast<XPellanorDeviceID*>(XgetDeviceIDObj());
}

// ---- Commands -----------------------------------------------------------------------------------

bool XPellanorDeviceProxy::XperformRemoteCommand(XProxyCommandType command)
{
    switch (command)
    {
        case XProxyCommand_ResetDevice: return xremoteResetDevice();
        case XProxyCommand_TCPTest:
        {
            const bool result = xperformTCPTest();
            XsendActionMessage(XProxyAction_TCPTestResult);
            return result;
        }
        case XProxyCommand_UDPTest:
        {
            const bool result = xperformUDPTest();
            XsendActionMessage(XProxyAction_UDPTestResult);
            return result;
        }
        case XProxyCommand_ClearUDPTest:
        {
            {
                const juce::ScopedLock lock(m_udpLock);
                m_udpLoopRunning = false;
                m_udpTestStatus = OrvaneNetworkTest_Ready;
            }
            XsendActionMessage(XProxyAction_UDPTestResult);
            return true;
        }
        case XProxyCommand_ClearAllUserData: return xperformClearAllUserData();
        case XProxyCommand_SyncRealTimeClock: return xsyncDeviceRealTimeClock();
        default: return XDeviceProxy::XperformRemoteCommand(command);
    }
}

bool XPellanorDeviceProxy::XperformRemoteCommand(XProxyCommandType command, const juce::var& a1)
{
    switch (command)
    {
        case XProxyCommand_SetDeviceName: return xsetDeviceName(a1.toString());
        case XProxyCommand_IdentifyDevice: return xflashDeviceFrontPanel(static_cast<bool>(a1));
        case XProxyCommand_MuteDevice: return xmuteDevice(static_cast<bool>(a1));
        case XProxyCommand_SetDevicePassword: return xsetDevicePassword(a1.toString());
        case XProxyCommand_SetEthernetConfig:
        {
            auto* config = dynamic_cast<XOrvaneNetworkConfig*>(a1.getObject());
            return config != nullptr && xsetDeviceEthernet(config);
        }
        case XProxyCommand_DeviceOnline: XsetDeviceReadyStatus(OrvaneDeviceReadyStatus_Ready); return true;
        case XProxyCommand_UDPTestOnInterface:
        {
            const bool result = xstartUDPLoopTest(a1.toString());
            XsendActionMessage(XProxyAction_UDPTestResult);
            return result;
        }
        case XProxyCommand_LoadMainFirmware:
        {
            auto* firmware = firmwareOf(a1);
            if (firmware == nullptr)
                return true;
            if (firmware->XgetFirmwareType() == OrvaneFirmwareType_AndroidZip)
                return xloadAndroidDeviceFirmware(firmware);
            return xloadDeviceFirmware(firmware);
        }
        case XProxyCommand_LoadUSBFirmware:
        {
            auto* firmware = firmwareOf(a1);
            if (firmware == nullptr || firmware->XgetFirmwareType() != OrvaneFirmwareType_PellanorImage)
                return true;
            return xloadDeviceUSBFirmware(firmware);
        }
        case XProxyCommand_SetDNSServer: return xsetDNSIP(static_cast<unsigned int>(static_cast<juce::int64>(a1)));
        default: return XDeviceProxy::XperformRemoteCommand(command, a1);
    }
}

bool XPellanorDeviceProxy::XperformRemoteCommand(XProxyCommandType command, const juce::var& a1, const juce::var& a2)
{
    if (command == XProxyCommand_SetTimeZone)
        return xsetTimeZone(static_cast<bool>(a1), a2.toString());
    return XDeviceProxy::XperformRemoteCommand(command, a1, a2);
}

// ---- Online state and identity ------------------------------------------------------------------

bool XPellanorDeviceProxy::XsetProxyOnlineStatus(bool online)
{
    const bool changed = XDeviceProxy::XsetProxyOnlineStatus(online);
    if (changed)
        XsendActionMessage(XProxyAction_OnlineStatus);
    return changed;
}

bool XPellanorDeviceProxy::XsetDeviceOnlineStatus(bool online)
{
    return xsetDeviceOnlineStatusQueueingWork(online);
}

bool XPellanorDeviceProxy::XcheckAndUpdateDeviceID(XDeviceID* incoming)
{
    const auto* own = xpellanorID();
    const auto* other = dynamic_cast<XPellanorDeviceID*>(incoming);
    const bool upgradeChanged = own != nullptr && other != nullptr && !own->XisTheSameFirmwareUpgradeStatus(other);

    const bool updated = XDeviceProxy::XcheckAndUpdateDeviceID(incoming);
    if (updated)
        XupdateDeviceFirmwareStatus();
    if (upgradeChanged)
        XsendActionMessage(XProxyAction_Firmware);
    return updated;
}

// ---- Capabilities -------------------------------------------------------------------------------

#define DRAVIK_DEFINITION_FLAG(name, definitionCall)                                                                   \
    bool XPellanorDeviceProxy::name() const                                                                            \
    {                                                                                                                  \
        const auto* definition = m_definition.load();                                                                  \
        return definition != nullptr && definition->definitionCall();                                                  \
    }

DRAVIK_DEFINITION_FLAG(XisSupportClearAllUserData, XisSupportClearAllUserData)
DRAVIK_DEFINITION_FLAG(XisSupportImportDesign, XisSupportImportDesign)
DRAVIK_DEFINITION_FLAG(XisSupportConfigMapping, XisSupportConfigMapping)
DRAVIK_DEFINITION_FLAG(XisSupportControlMapping, XisSupportControlMapping)
DRAVIK_DEFINITION_FLAG(XisSupportExportDesign, XisSupportExportDesign)
DRAVIK_DEFINITION_FLAG(XisSupportFlash, XisSupportFlash)
DRAVIK_DEFINITION_FLAG(XisSupportMute, XisSupportMute)
DRAVIK_DEFINITION_FLAG(XisSupportFWUpgrade, XisSupportFWUpgrade)
DRAVIK_DEFINITION_FLAG(XisSupportFPFWUpgrade, XisSupportFPFWUpgrade)
DRAVIK_DEFINITION_FLAG(XisSupportIOFWUpgrade, XisSupportIOFWUpgrade)
DRAVIK_DEFINITION_FLAG(XisSupportSetNetwork, XisSupportSetNetwork)
DRAVIK_DEFINITION_FLAG(XisSupportNetworkTest, XisSupportNetworkTest)
DRAVIK_DEFINITION_FLAG(XisSupportSetName, XisSupportSetName)
DRAVIK_DEFINITION_FLAG(XisSupportPassword, XisSupportPassword)
DRAVIK_DEFINITION_FLAG(XisSupportRemoteReset, XisSupportRemoteReset)
DRAVIK_DEFINITION_FLAG(XisSupportOnlineCheckClock, XisOnlineCheckClock)

#undef DRAVIK_DEFINITION_FLAG

bool XPellanorDeviceProxy::XisSupportQuilletRecovery() const
{
    const auto* definition = m_definition.load();
    const auto* dravik = dynamic_cast<const XDravikDeviceID*>(XgetDeviceIDObj());
    return definition != nullptr && definition->XisSupportQuilletRecovery() && dravik != nullptr
           && dravik->XgetDeviceSupportQuilletRecovery();
}

bool XPellanorDeviceProxy::XisDanteDefined() const
{
    const auto* definition = m_definition.load();
    if (definition == nullptr)
        return false;
    const auto* dravik = dynamic_cast<const XDravikDeviceID*>(XgetDeviceIDObj());
    if (dravik == nullptr)
        return definition->XisDante();
    return definition->XisDante() && definition->XisDanteOptionAvailable() && dravik->XgetCardDanteID() != 0;
}

OrvaneFirmwareType XPellanorDeviceProxy::XgetDeviceFirmwareType() const
{
    const auto* definition = m_definition.load();
    return definition != nullptr ? definition->XgetFWType() : OrvaneFirmwareType_None;
}

juce::String XPellanorDeviceProxy::XgetDeviceModelBaseName() const
{
    const auto* definition = m_definition.load();
    return definition != nullptr ? definition->XgetModelBaseName() : juce::String();
}

std::uint16_t XPellanorDeviceProxy::XgetDeviceBootID() const
{
    const auto* definition = m_definition.load();
    return definition != nullptr ? definition->XgetBootID() : 0;
}

juce::String XPellanorDeviceProxy::XgetDeviceModelDescription() const
{
    const auto* definition = m_definition.load();
    return definition != nullptr ? definition->XgetDefinitionDescription() : XDeviceProxy::XgetDeviceModelDescription();
}

int XPellanorDeviceProxy::XgetNetworkViewGUIObjectID() const
{
    const auto* definition = m_definition.load();
    return definition != nullptr ? definition->XgetDeviceNetworkViewObjectID() : C_networkViewGUIObjectID;
}

juce::String XPellanorDeviceProxy::XgetDeviceImageName() const
{
    const auto* definition = m_definition.load();
    return definition != nullptr ? definition->XgetDefinitionImageFile() : C_defaultDeviceImageName;
}

int XPellanorDeviceProxy::XgetNumIOPoints(OrvaneIOType type, OrvaneIOBehavior behaviour) const
{
    const auto* definition = m_definition.load();
    if (definition == nullptr || (behaviour != OrvaneIOBehavior_Input && behaviour != OrvaneIOBehavior_Output))
        return 0;
    const bool in = behaviour == OrvaneIOBehavior_Input;
    switch (static_cast<int>(type))
    {
        case 4: return in ? definition->XgetNumIn() : definition->XgetNumOut();
        case 2: return in ? definition->XgetNumNetworkIn() : definition->XgetNumNetworkOut();
        case 5: return in ? definition->XgetNumLogicIn() : definition->XgetNumLogicOut();
        default: return 0;
    }
}

void XPellanorDeviceProxy::XsetDeviceDefinitionCache(XDravikDeviceDefinition* definition)
{
    m_definition = definition;
    XupdateDeviceFirmwareStatus();
}

juce::String XPellanorDeviceProxy::XgetDeviceFullVersionString() const
{
    const auto* id = xpellanorID();
    if (id == nullptr)
        return {};
    const auto analog = id->XgetDeviceAnalogInfo();
    const auto panel = id->XgetDeviceFrontPanelInfo();
    return xkeepFullVersionString("Digital(" + id->XgetDeviceVersion() + ") Analog(" + juce::String(analog[0]) + ":"
                                  + juce::String(analog[1]) + ") Panel(" + juce::String(panel[0]) + ":"
                                  + juce::String(panel[1]) + ")");
}

juce::String XPellanorDeviceProxy::xkeepFullVersionString(const juce::String& text) const
{
    const std::lock_guard<std::mutex> guard(m_fullVersionLock);
    m_fullVersionText = text;
    return m_fullVersionText;
}

// ---- Record data --------------------------------------------------------------------------------

juce::String XPellanorDeviceProxy::XgetDevicePassword() const
{
    const auto* id = xpellanorID();
    return id != nullptr ? id->XgetDevicePassword() : juce::String();
}

juce::String XPellanorDeviceProxy::XgetDeviceLocalPassword() const
{
    const auto* id = xpellanorID();
    return id != nullptr ? id->XgetDeviceLocalPassword() : juce::String();
}

bool XPellanorDeviceProxy::XisDeviceHasPassword() const
{
    const auto* id = xpellanorID();
    return id != nullptr && id->XgetDevicePassword().isNotEmpty();
}

bool XPellanorDeviceProxy::XisDevicePasswordValid() const
{
    const auto* id = xpellanorID();
    if (id == nullptr)
        return false;
    return id->XgetDevicePassword().isEmpty()
           || XisSameDevicePassword(id->XgetDeviceLocalPassword(), id->XgetDevicePassword());
}

bool XPellanorDeviceProxy::XloginToDevice(const juce::String& password, bool)
{
    auto* id = xpellanorID();
    if (id == nullptr)
        return false;
    id->XsetDeviceLocalPassword(password);
    return XisDevicePasswordValid();
}

bool XPellanorDeviceProxy::XisFirmwareUpgrading() const
{
    const auto* id = xpellanorID();
    return id != nullptr && id->XgetDeviceUpgrading();
}

#define DRAVIK_RECORD_FIELD(type, name, recordCall, none)                                                              \
    type XPellanorDeviceProxy::name() const                                                                            \
    {                                                                                                                  \
        const auto* id = xpellanorID();                                                                                \
        if (id == nullptr)                                                                                             \
            return none;                                                                                               \
        return id->recordCall();                                                                                       \
    }

DRAVIK_RECORD_FIELD(std::optional<XIPAddress>, XgetDeviceDante1IPAddress, XgetDeviceDante1IP, std::nullopt)
DRAVIK_RECORD_FIELD(std::optional<XIPAddress>, XgetDeviceDante1SubnetMaskAddress, XgetDeviceDante1SubnetMask, std::nullopt)
DRAVIK_RECORD_FIELD(std::optional<XIPAddress>, XgetDeviceDante1GatewayAddress, XgetDeviceDante1Gateway, std::nullopt)
DRAVIK_RECORD_FIELD(bool, XgetDeviceDante1DHCPEnableFlag, XgetDeviceDante1DHCPEnabled, false)
DRAVIK_RECORD_FIELD(std::optional<XIPAddress>, XgetDeviceDante2IPAddress, XgetDeviceDante2IP, std::nullopt)
DRAVIK_RECORD_FIELD(std::optional<XIPAddress>, XgetDeviceDante2SubnetMaskAddress, XgetDeviceDante2SubnetMask, std::nullopt)
DRAVIK_RECORD_FIELD(std::optional<XIPAddress>, XgetDeviceDante2GatewayAddress, XgetDeviceDante2Gateway, std::nullopt)
DRAVIK_RECORD_FIELD(bool, XgetDeviceDante2DHCPEnableFlag, XgetDeviceDante2DHCPEnabled, false)
DRAVIK_RECORD_FIELD(std::optional<XIPAddress>, XgetDeviceDNSIP, XgetDeviceDNSIP, std::nullopt)
DRAVIK_RECORD_FIELD(bool, XgetDeviceNTPEnabled, XgetDeviceNTPEnabled, false)
DRAVIK_RECORD_FIELD(juce::String, XgetDeviceTimeZone, XgetDeviceTimeZone, juce::String())

#undef DRAVIK_RECORD_FIELD

// ---- Firmware status ----------------------------------------------------------------------------

void XPellanorDeviceProxy::XupdateDeviceFirmwareStatus()
{
    const auto* definition = m_definition.load();
    const auto* id = XgetDeviceIDObj();
    if (definition == nullptr || id == nullptr)
        return;

    const juce::String& minimum = definition->XgetMinimumFWVersion();
    const juce::String& version = id->XgetDeviceVersion();
    bool minor = false;
    bool major = false;
    if (!XUtility::XcheckDeviceVersion(minimum, version))
    {
        if (XUtility::XcheckDeviceMajorVersion(minimum, version))
            minor = true;
        else
            major = true;
    }
    XupdateDeviceIDLocalStatusFlag(LOCAL_STATUS_FW_MINOR_OUTDATED, minor);
    XupdateDeviceIDLocalStatusFlag(LOCAL_STATUS_FW_MAJOR_OUTDATED, major);
}

int XPellanorDeviceProxy::XgetDeviceFirmwareStatus() const
{
    const auto local = XgetDeviceLocalStatusFlag();
    if ((local & LOCAL_STATUS_FW_MAJOR_OUTDATED) != 0)
        return 0;
    if ((local & LOCAL_STATUS_FW_MINOR_OUTDATED) != 0)
        return 1;
    return 2;
}

// ---- Tests --------------------------------------------------------------------------------------

int XPellanorDeviceProxy::XgetDeviceUDPTestStatus() const
{
    const juce::ScopedLock lock(m_udpLock);
    return m_udpTestStatus;
}

XLiteralID XPellanorDeviceProxy::XgetDeviceTCPTestStatusMessage() const
{
    return C_testStatusMessageID[XgetDeviceTCPTestStatus() & 3];
}

XLiteralID XPellanorDeviceProxy::XgetDeviceUDPTestStatusMessage() const
{
    return C_testStatusMessageID[XgetDeviceUDPTestStatus() & 3];
}

std::array<int, XPellanorDeviceProxy::C_udpResponseBuckets> XPellanorDeviceProxy::XgetUDPLoopTestStatistic(
    int& sent, int& lost) const
{
    const juce::ScopedLock lock(m_udpLock);
    sent = m_probesSent;
    lost = m_probesLost;
    return m_buckets;
}

void XPellanorDeviceProxy::XgetUDPLoopTestReplies(int& sent, int& received) const
{
    const juce::ScopedLock lock(m_udpLock);
    sent = m_probesSent;
    received = m_repliesReceived;
}

bool XPellanorDeviceProxy::xrunTCPTest(const std::function<bool()>& request)
{
    m_tcpTestStatus = OrvaneNetworkTest_Running;
    const bool passed = request();
    m_tcpTestStatus = passed ? OrvaneNetworkTest_Passed : OrvaneNetworkTest_Failed;
    return passed;
}

bool XPellanorDeviceProxy::xperformTCPTest()
{
    auto* id = XgetDeviceIDObj();
    return xrunTCPTest([id] { return id != nullptr && service()->XperformTcpTest(id); });
}

bool XPellanorDeviceProxy::xsendUDPProbe(const std::function<bool()>& request)
{
    // The probe counts as sent before it leaves: on loopback its reply may arrive on the
    // service's thread before the send returns, and must find the probe awaited. The test
    // lock is not held while sending, the reply's thread would wait for it.
    {
        const juce::ScopedLock lock(m_udpLock);
        m_udpTestStatus = OrvaneNetworkTest_Running;
        m_probeSendTime = XProxyClock::XnowMs();
        ++m_probesSent;
        m_udpProbeWait = 0;
    }
    if (request())
        return true;
    const juce::ScopedLock lock(m_udpLock);
    --m_probesSent;
    m_udpProbeWait = -1;
    m_udpTestStatus = OrvaneNetworkTest_Failed;
    return false;
}

bool XPellanorDeviceProxy::xperformUDPTest()
{
    auto* id = XgetDeviceIDObj();
    return xsendUDPProbe([id] { return id != nullptr && service()->XperformUdpTest(id); });
}

bool XPellanorDeviceProxy::xperformUDPTestOnInterface(juce::String& interfaceName)
{
    auto* id = XgetDeviceIDObj();
    return xsendUDPProbe([id, &interfaceName] { return id != nullptr && service()->XperformUdpTestOnInterface(id, interfaceName); });
}

bool XPellanorDeviceProxy::xstartUDPLoopTest(const juce::String& interfaceName)
{
    juce::String name;
    {
        const juce::ScopedLock lock(m_udpLock);
        m_udpLoopRunning = true;
        m_probesSent = 0;
        m_repliesReceived = 0;
        m_probesLost = 0;
        m_udpLoopInterface = interfaceName;
        m_buckets.fill(0);
        name = m_udpLoopInterface;
    }
    return xperformUDPTestOnInterface(name);
}

void XPellanorDeviceProxy::XhandleUDPTestResultMessage()
{
    {
        const juce::ScopedLock lock(m_udpLock);
        if (!m_udpLoopRunning)
        {
            m_udpTestStatus = OrvaneNetworkTest_Passed;
            m_udpProbeWait = -1;
        }
        else
        {
            if (m_udpProbeWait < 0)
                return; // the probe was already counted lost
            ++m_repliesReceived;
            m_udpProbeWait = -1;
            const std::int64_t elapsed = XProxyClock::XnowMs() - m_probeSendTime;
            int bucket = C_udpResponseBuckets - 1;
            for (int i = 0; i < C_udpResponseBuckets; ++i)
                if (C_udpResponseTime[i] >= elapsed)
                {
                    bucket = i;
                    break;
                }
            ++m_buckets[static_cast<size_t>(bucket)];
        }
    }
    XsendActionMessage(XProxyAction_UDPTestResult);
}

void XPellanorDeviceProxy::XtimerCallback()
{
    XDeviceProxy::XtimerCallback();

    bool changed = false;
    bool sendNext = false;
    juce::String loopInterface;
    {
        const juce::ScopedLock lock(m_udpLock);
        if (m_udpTestStatus != OrvaneNetworkTest_Running)
            return;
        if (m_udpProbeWait >= 0)
        {
            const int before = m_udpProbeWait++;
            if (!m_udpLoopRunning && before > C_udpSingleTestTicks)
            {
                m_udpProbeWait = -1;
                m_udpTestStatus = OrvaneNetworkTest_Failed;
                changed = true;
            }
            else if (m_udpLoopRunning && before > C_udpLoopTestTicks)
            {
                ++m_probesLost;
                ++m_buckets[C_udpResponseBuckets - 1];
                m_udpProbeWait = -1;
                changed = true;
            }
        }
        sendNext = m_udpLoopRunning && m_udpProbeWait < 0;
        loopInterface = m_udpLoopInterface;
    }
    if (changed)
        XsendActionMessage(XProxyAction_UDPTestResult);
    if (sendNext)
        xperformUDPTestOnInterface(loopInterface);
}

// ---- Network actions ----------------------------------------------------------------------------

bool XPellanorDeviceProxy::xremoteResetDevice()
{
    auto* id = xpellanorID();
    return id != nullptr && service()->XsendRemoteResetRequest(id, true, true);
}

bool XPellanorDeviceProxy::xperformClearAllUserData()
{
    auto* id = xpellanorID();
    const bool result = id != nullptr && service()->XsendDeviceClearUserDataRequest(id);
    XsetDeviceReadyStatus(OrvaneDeviceReadyStatus_3);
    return result;
}

bool XPellanorDeviceProxy::xsetDeviceName(const juce::String& name)
{
    auto* id = xpellanorID();
    return id != nullptr && service()->XsendDeviceNameChangeRequest(id, name);
}

bool XPellanorDeviceProxy::xsetDevicePassword(const juce::String& password)
{
    auto* id = xpellanorID();
    return id != nullptr && service()->XsendDevicePasswordChangeRequest(id, password);
}

bool XPellanorDeviceProxy::xsetDeviceEthernet(XOrvaneNetworkConfig* config)
{
    auto* id = xpellanorID();
    if (id == nullptr || config == nullptr)
        return false;
    return service()->XsendDeviceEthernetSetupRequest(
        id, config->ipAddress, config->gateway, config->subnetMask, config->dhcpEnabled ? 1 : 0,
        config->interfaceIPAddress[0], config->interfaceGateway[0], config->interfaceSubnetMask[0],
        config->interfaceDHCPEnabled[0] ? 1 : 0, config->interfaceIPAddress[1], config->interfaceGateway[1],
        config->interfaceSubnetMask[1], config->interfaceDHCPEnabled[1] ? 1 : 0);
}

bool XPellanorDeviceProxy::xflashDeviceFrontPanel(bool on)
{
    auto* id = xpellanorID();
    return id != nullptr && service()->XsendDeviceFrontPanelFlashRequest(id, on);
}

bool XPellanorDeviceProxy::xmuteDevice(bool on)
{
    auto* id = xpellanorID();
    return id != nullptr && service()->XsendDeviceMuteRequest(id, on);
}

bool XPellanorDeviceProxy::xsendUDPTestResponse()
{
    auto* id = xpellanorID();
    return id != nullptr && service()->XsendDeviceUDPTestResponse(id);
}

bool XPellanorDeviceProxy::xsyncDeviceRealTimeClock()
{
    const juce::String clock = XUtility::XgetSystemClock();
    auto* id = xpellanorID();
    juce::String deviceClock;
    if (id == nullptr || !service()->XloadRTClockToDevice(id, clock) || !service()->XreadDeviceRTClock(id, deviceClock))
        return false;

    bool ahead = false;
    const bool within = XUtility::XvalidateTimeWithSystemClock(deviceClock, ahead);
    XupdateDeviceIDLocalStatusFlag(LOCAL_STATUS_RTC_ERROR, !within);
    XupdateDeviceIDLocalStatusFlag(LOCAL_STATUS_RTC_AHEAD, ahead);
    return true;
}

bool XPellanorDeviceProxy::xsetDNSIP(unsigned int address)
{
    auto* id = xpellanorID();
    if (id == nullptr)
        return false;
    unsigned char bytes[4] = {};
    XUtility::XconvertIpAddressToByteArray(address, bytes);
    return service()->XloadDNSIPToDevice(id, bytes);
}

bool XPellanorDeviceProxy::xsetTimeZone(bool ntp, const juce::String& zone)
{
    auto* id = xpellanorID();
    if (id == nullptr || !service()->XloadTimeZoneToDevice(id, zone, ntp))
        return false;
    return xcheckDNSTimeZoneFromDevice();
}

bool XPellanorDeviceProxy::xcheckDNSTimeZoneFromDevice()
{
    auto* id = xpellanorID();
    if (id == nullptr)
        return false;
    unsigned char dns[4] = {};
    juce::String zone;
    bool ntp = false;
    juce::String mail[6];
    if (!service()->XreadDeviceHalvatInfo(id, dns, zone, &ntp, mail[0], mail[1], mail[2], mail[3], mail[4], mail[5]))
        return false;

    bool changed = false;
    if (std::memcmp(dns, id->XgetDeviceDNSIP().data(), 4) != 0)
    {
        id->XsetDeviceDNSIP(dns);
        changed = true;
    }
    if (ntp != id->XgetDeviceNTPEnabled())
    {
        id->XsetDeviceNTPEnabled(ntp);
        changed = true;
    }
    if (zone != id->XgetDeviceTimeZone())
    {
        id->XsetDeviceTimeZone(zone);
        changed = true;
    }
    if (changed)
        XsendActionMessage(XProxyAction_DeviceSettings);
    return true;
}

// ---- Firmware -----------------------------------------------------------------------------------

bool XPellanorDeviceProxy::xloadDeviceFirmware(XOrvaneFirmware* firmware)
{
    if (firmware == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XPellanorDeviceProxy::xloadDeviceFirmware: Null firmware data passed in!");
        return false;
    }
    const OrvaneFirmwareType type = firmware->XgetFirmwareType();
    if (type != OrvaneFirmwareType_PellanorImage && type != OrvaneFirmwareType_PellanorZip)
        return false;
    const unsigned int blockSize = type == OrvaneFirmwareType_PellanorImage ? 512 : 4096;

    auto* id = xpellanorID();
    if (id == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XPellanorDeviceProxy::xloadDeviceFirmware: Invalid Device ID object");
        return false;
    }
    unsigned int size = 0;
    const unsigned char* image = firmware->XgetFirmwareBuffer(size);
    if (image == nullptr || size == 0)
    {
        XLogger::Xlog(XLOG_ERROR, "XPellanorDeviceProxy::xloadDeviceFirmware: Invalid buffer size!");
        return false;
    }

    std::vector<unsigned char> readBack(size);
    const LoadScope load(*this, 2);
    const bool transferred = type == OrvaneFirmwareType_PellanorImage
                                 ? service()->XloadFirmwareToDevice(id, image, size, blockSize)
                                       && service()->XreadFirmwareFromDevice(id, readBack.data(), size, blockSize)
                                 : service()->XloadZipFirmwareToDevice(id, image, size, blockSize)
                                       && service()->XreadZipFirmwareFromDevice(id, readBack.data(), size, blockSize);
    if (!transferred)
    {
        XLogger::Xlog(XLOG_ERROR, "XPellanorDeviceProxy::xloadDeviceFirmware: error loading device firmware!");
        return false;
    }

    for (unsigned int p = 0; p < size; ++p)
        if (readBack[p] != image[p])
        {
            XLogger::Xlog(XLOG_ERROR, "XPellanorDeviceProxy::xloadDeviceFirmware: Validation error at positoin :"
                                          + juce::String(p) + " value:" + juce::String(image[p])
                                          + " device value:" + juce::String(readBack[p]));
            return false;
        }

    if (!service()->XsendDeviceFirmwareUpgradeRunRequest(id))
    {
        XLogger::Xlog(XLOG_ERROR, "XPellanorDeviceProxy::xloadDeviceFirmware: error sending upgrade run command!");
        return false;
    }
    id->XsetDeviceUpgrading(true);
    XsendActionMessage(XProxyAction_Firmware);
    return true;
}

bool XPellanorDeviceProxy::xloadAndroidDeviceFirmware(XOrvaneFirmware* firmware)
{
    if (firmware == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XPellanorDeviceProxy::xloadAndroidDeviceFirmware: Null firmware data passed in!");
        return false;
    }
    if (firmware->XgetFirmwareType() != OrvaneFirmwareType_AndroidZip)
        return false;
    auto* id = xpellanorID();
    if (id == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XPellanorDeviceProxy::xloadAndroidDeviceFirmware: Invalid Device ID object");
        return false;
    }
    unsigned int size = 0;
    const unsigned char* image = firmware->XgetFirmwareBuffer(size);
    if (image == nullptr || size < C_androidMinimumSize || size > C_androidMaximumSize)
    {
        XLogger::Xlog(XLOG_ERROR, "XPellanorDeviceProxy::xloadAndroidDeviceFirmware: Invalid buffer size!");
        return false;
    }
    if (!service()->XloadAndroidFirmwareToDevice(id, "AndroidApp.zip", image, size))
    {
        XLogger::Xlog(XLOG_ERROR,
                      "XPellanorDeviceProxy::xloadAndroidDeviceFirmware: error loading Android device firmware!");
        return false;
    }
    id->XsetDeviceUpgrading(true);
    return true;
}

bool XPellanorDeviceProxy::xloadDeviceUSBFirmware(XOrvaneFirmware* firmware)
{
    if (firmware == nullptr || firmware->XgetSerialPortName().isEmpty())
    {
        XLogger::Xlog(XLOG_ERROR,
                      "XPellanorDeviceProxy::xloadDeviceUSBFirmware: Null firmware data or null serial port passed in!");
        return false;
    }
    if (m_usbUpgradeInProgress)
    {
        XLogger::Xlog(XLOG_ERROR, "XPellanorDeviceProxy::xloadDeviceUSBFirmware: Loading already in progress! Abort!");
        return false;
    }
    if (firmware->XgetFirmwareType() != OrvaneFirmwareType_PellanorImage)
        return false;
    auto* id = xpellanorID();
    if (id == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XPellanorDeviceProxy::xloadDeviceUSBFirmware: Invalid Device ID object");
        return false;
    }

    unsigned int size = 0;
    unsigned char* image = firmware->XgetFirmwareBuffer(size);
    unsigned int lineCount = 0, lineLength = 0, third = 0, fourth = 0;
    if (image == nullptr || size == 0
        || !XUtility::XgetPellanorFirmwareInfo(image, size, lineCount, lineLength, third, fourth))
    {
        XLogger::Xlog(XLOG_ERROR,
                      "XPellanorDeviceProxy::xloadDeviceUSBFirmware: Invalid buffer size or invalid buffer data!");
        return false;
    }
    // The device's model names go into the image it is sent.
    const juce::String model = XgetDeviceModelBaseName();
    XUtility::XinsertModelStringIntoPellanorFirmware(image, size, lineCount, lineLength, model, model);

    m_usbUpgradeInProgress = true;
    id->XsetDeviceUpgrading(true);
    XsendActionMessage(XProxyAction_Firmware);
    const bool result = xprocessPellanorUSBFirmwareUpgrade(firmware->XgetSerialPortName(), image, size,
                                                           lineCount, lineLength, third, fourth);
    id->XsetDeviceUpgrading(false);
    m_usbUpgradeInProgress = false;
    return result;
}

bool XPellanorDeviceProxy::xprocessPellanorUSBFirmwareUpgrade(const juce::String& port, unsigned char*, unsigned int,
                                                              unsigned int, unsigned int, unsigned int, unsigned int)
{
    XLogger::Xlog(XLOG_ERROR, "XPellanorDeviceProxy::xprocessPellanorUSBFirmwareUpgrade: No serial link to the device on "
                                  + port + " in this system! Firmware not loaded.");
    return false;
}

void XPellanorDeviceProxy::xusbModeSet(OrvaneUSBUpgradeState& state, int& timeoutMs, OrvaneUSBUpgradeState newState,
                                       int timeoutSeconds)
{
    state = newState;
    timeoutMs = timeoutSeconds * 1000;
}

namespace
{
/** Where the pattern first starts in the buffer, or -1. */
int findBytePattern(const unsigned char* buffer, int length, const unsigned char* pattern, int patternLength)
{
    if (buffer == nullptr || pattern == nullptr || patternLength <= 0 || length < patternLength)
        return -1;
    for (int m = 0; m <= length - patternLength; ++m)
        if (std::memcmp(buffer + m, pattern, static_cast<size_t>(patternLength)) == 0)
            return m;
    return -1;
}
} // namespace

bool XPellanorDeviceProxy::xcheckBufferForBytePattern(const unsigned char* buffer, int length, const unsigned char* pattern,
                                                      int patternLength)
{
    return findBytePattern(buffer, length, pattern, patternLength) >= 0;
}

bool XPellanorDeviceProxy::xcheckAndClearBufferForBytePattern(unsigned char* buffer, int& length,
                                                              const unsigned char* pattern, int patternLength)
{
    const int m = findBytePattern(buffer, length, pattern, patternLength);
    if (m < 0)
        return false;
    const int consumed = m + patternLength;
    std::memmove(buffer, buffer + consumed, static_cast<size_t>(length - consumed));
    length -= consumed;
    return true;
}

bool XPellanorDeviceProxy::xqueueFirmware(XProxyCommandType command, XOrvaneFirmware* firmware, juce::String& errorText)
{
    if (firmware == nullptr)
        return false;
    if (XprocessRemoteCommand(XProxyProcessingMode_Async, command, juce::var(firmware)))
        return true;
    errorText = XLiteral::XgetString(C_firmwareQueueRefused);
    return false;
}

bool XPellanorDeviceProxy::XloadFirmwareFile(XOrvaneFirmware* firmware, juce::String& errorText)
{
    return xqueueFirmware(XProxyCommand_LoadMainFirmware, firmware, errorText);
}

bool XPellanorDeviceProxy::XloadUSBFirmwareFile(XOrvaneFirmware* firmware, juce::String& errorText)
{
    return xqueueFirmware(XProxyCommand_LoadUSBFirmware, firmware, errorText);
}
