#include "registry/XPhysicalDevice.h"

#include "foundation/XLogger.h"

const juce::String XPhysicalDevice::C_3rdPartyVendorName("Unknown");
const juce::String XPhysicalDevice::C_deviceDefaultImageName("device_default_png");

namespace
{
const juce::String& actionText(XProxyActionType type)
{
    return XBaseProxy::C_actionText[type];
}
} // namespace

XPhysicalDevice::XPhysicalDevice(XDeviceProxy* proxy) : m_proxy(proxy)
{
    if (m_proxy != nullptr)
    {
        m_proxy->addChangeListener(this);
        m_proxy->addActionListener(this);
        m_online = m_proxy->XgetProxyOnlineStatus();
        m_readyStatus = m_proxy->XisDeviceReady();
    }
    XsetComponentSize(200, 300);
}

XPhysicalDevice::~XPhysicalDevice()
{
    m_onlineListeners.call([this](XPhysicalDeviceStatusListener& l) { l.XdeviceDestroyedHandler(this); });
    if (m_proxy != nullptr)
    {
        m_proxy->removeChangeListener(this);
        m_proxy->removeActionListener(this);
        m_proxy = nullptr;
    }
    xdetachDanteProxy();
}

void XPhysicalDevice::XobjectInitialize()
{
    XNamedComponent::XobjectInitialize();
    if (m_proxy != nullptr)
        XsetName(m_proxy->XgetDeviceName());
}

void XPhysicalDevice::XobjectClone(XBaseObject*, bool)
{
    XLogger::Xlog(XLOG_ERROR, "XPhysicalDevice::XobjectClone: Does NOT support object clone for Physical Device!");
}

void XPhysicalDevice::XsetDeviceReadyStatus(OrvaneDeviceReadyStatus status)
{
    if (m_proxy == nullptr)
        return;
    m_readyStatus = status;
    m_proxy->XsetDeviceReadyStatus(status);
}

void XPhysicalDevice::xdetachDanteProxy()
{
    if (m_danteProxy == nullptr)
        return;
    m_danteProxy->removeChangeListener(this);
    m_danteProxy->removeActionListener(this);
    m_danteProxy = nullptr;
}

void XPhysicalDevice::XsetDanteAuxDeviceProxy(XDanteDeviceProxy* proxy)
{
    xdetachDanteProxy();
    m_danteProxy = proxy;
    if (m_danteProxy != nullptr)
    {
        m_danteProxy->addChangeListener(this);
        m_danteProxy->addActionListener(this);
    }
    m_onlineListeners.call([this](XPhysicalDeviceStatusListener& l) { l.XdeviceDanteComponentAddedHandler(this); });
}

void XPhysicalDevice::xrelayDanteAction(const juce::String&)
{
}

// ---- Relay of the proxies' action letters ----------------------------------------------------------

void XPhysicalDevice::actionListenerCallback(const juce::String& message)
{
    if (m_proxy == nullptr)
        return;

    if (message == actionText(XProxyAction_IdentityUpdated))
    {
        XinvokeDataModelUpdatedCallback();
    }
    else if (message == actionText(XProxyAction_ReadyStatus))
    {
        const auto status = m_proxy->XisDeviceReady();
        if (status != m_readyStatus)
        {
            m_readyStatus = status;
            m_onlineListeners.call([&](XPhysicalDeviceStatusListener& l) { l.XdeviceReadyStatusChangedHandler(this, status); });
        }
    }
    else if (message == actionText(XProxyAction_OnlineStatus) || message == actionText(XProxyAction_SerialGatewayOnline))
    {
        const bool online = m_proxy->XgetProxyOnlineStatus();
        if (online != m_online)
        {
            m_online = online;
            m_onlineListeners.call([&](XPhysicalDeviceStatusListener& l) { l.XdeviceOnlineStatusChangedHandler(this, online); });
        }
    }
    else if (message == actionText(XProxyAction_DeviceName))
    {
        const auto name = m_proxy->XgetDeviceName();
        if (name != XgetComponentName())
            XsetName(name);
        XinvokeDataModelUpdatedCallback();
    }
    else if (message == actionText(XProxyAction_DeviceStatus))
    {
        m_onlineListeners.call([this](XPhysicalDeviceStatusListener& l) { l.XdeviceStatusFlagChangedHandler(this); });
    }
    else if (message == actionText(XProxyAction_LocalStatus))
    {
        m_onlineListeners.call([this](XPhysicalDeviceStatusListener& l) { l.XdeviceLocalStatusFlagChangedHandler(this); });
    }
    else if (message == actionText(XProxyAction_TCPTestResult) || message == actionText(XProxyAction_UDPTestResult))
    {
        m_onlineListeners.call([this](XPhysicalDeviceStatusListener& l) { l.XdeviceNetworkTestResultChangedHandler(this); });
    }
    else if (message == actionText(XProxyAction_DSPConfiguration))
    {
        // The design state of the device reaches its design device through the registry's list.
    }
    else if (message == actionText(XProxyAction_Firmware) || message == actionText(XProxyAction_DeviceSettings))
    {
        XinvokeDataModelUpdatedCallback();
    }
    else
    {
        xrelayDanteAction(message);
    }
}

// ---- Identity and status ---------------------------------------------------------------------------

std::uint64_t XPhysicalDevice::XgetDeviceID() const
{
    return m_proxy != nullptr && m_proxy->XgetDeviceIDObj() != nullptr ? m_proxy->XgetDeviceID() : 0;
}

XDeviceID* XPhysicalDevice::XgetDeviceIDObj() const
{
    return m_proxy != nullptr ? m_proxy->XgetDeviceIDObj() : nullptr;
}

juce::String XPhysicalDevice::XgetDeviceName() const
{
    return m_proxy != nullptr ? m_proxy->XgetDeviceName() : juce::String();
}

juce::String XPhysicalDevice::XgetDeviceModel() const
{
    return m_proxy != nullptr && m_proxy->XgetDeviceIDObj() != nullptr ? m_proxy->XgetDeviceModelName() : juce::String();
}

juce::String XPhysicalDevice::XgetDeviceModelDescription() const
{
    return m_proxy != nullptr ? m_proxy->XgetDeviceModelDescription() : juce::String();
}

bool XPhysicalDevice::XisWanBasedDevice() const
{
    return m_proxy != nullptr && m_proxy->XisWanBasedDevice();
}

bool XPhysicalDevice::XisDeviceOnline() const
{
    return m_proxy != nullptr ? m_proxy->XgetProxyOnlineStatus() : m_online;
}

bool XPhysicalDevice::XgetDeviceOnline() const
{
    return m_proxy != nullptr && m_proxy->XgetProxyOnlineStatus();
}

OrvaneDeviceReadyStatus XPhysicalDevice::XisDeviceReady() const
{
    return m_proxy != nullptr ? m_proxy->XisDeviceReady() : OrvaneDeviceReadyStatus_NotReady;
}

bool XPhysicalDevice::XisDeviceLoadingInProgress() const { return xtest(&XDeviceProxy::XisDeviceLoadingInProgress); }
bool XPhysicalDevice::XisDeviceBusy() const { return xtest(&XDeviceProxy::XisDeviceBusy); }
bool XPhysicalDevice::XisDeviceFlashing() const { return xtest(&XDeviceProxy::XisDeviceFlashing); }
bool XPhysicalDevice::XisDeviceMute() const { return xtest(&XDeviceProxy::XisDeviceMute); }
bool XPhysicalDevice::XisDeviceOverheat() const { return xtest(&XDeviceProxy::XisDeviceOverheat); }
bool XPhysicalDevice::XisDeviceDSPError() const { return xtest(&XDeviceProxy::XisDeviceDSPError); }
bool XPhysicalDevice::XisDeviceDSPCore1Overload() const { return xtest(&XDeviceProxy::XisDeviceDSPCore1Overload); }
bool XPhysicalDevice::XisDeviceDSPCore2Overload() const { return xtest(&XDeviceProxy::XisDeviceDSPCore2Overload); }
bool XPhysicalDevice::XisDeviceSamplingRateMismatch() const { return xtest(&XDeviceProxy::XisDeviceSamplingRateMismatch); }
bool XPhysicalDevice::XisDeviceRecoveryInProgress() const { return xtest(&XDeviceProxy::XisDeviceRecoveryInProgress); }
bool XPhysicalDevice::XisDeviceFirmwareUpgradeError() const { return xtest(&XDeviceProxy::XisDeviceFirmwareUpgradeError); }
bool XPhysicalDevice::XisDeviceFaultDCVoltage() const { return xtest(&XDeviceProxy::XisDeviceFaultDCVoltage); }
bool XPhysicalDevice::XisDeviceFaultOverCurrent() const { return xtest(&XDeviceProxy::XisDeviceFaultOverCurrent); }
bool XPhysicalDevice::XisDeviceFaultOverVoltage() const { return xtest(&XDeviceProxy::XisDeviceFaultOverVoltage); }
bool XPhysicalDevice::XisDeviceFaultUnderVoltage() const { return xtest(&XDeviceProxy::XisDeviceFaultUnderVoltage); }
bool XPhysicalDevice::XisDeviceFaultOverTempShutdown() const { return xtest(&XDeviceProxy::XisDeviceFaultOverTempShutdown); }
bool XPhysicalDevice::XisDeviceFaultOverTempWarning() const { return xtest(&XDeviceProxy::XisDeviceFaultOverTempWarning); }
bool XPhysicalDevice::XisDeviceFaultAmpShutdown() const { return xtest(&XDeviceProxy::XisDeviceFaultAmpShutdown); }
bool XPhysicalDevice::XisDeviceDanteError() const { return xtest(&XDeviceProxy::XisDeviceDanteError); }

bool XPhysicalDevice::XisDeviceRTCError(bool& ahead) const
{
    if (m_proxy == nullptr)
    {
        ahead = false;
        return false;
    }
    return m_proxy->XisDeviceRTCError(ahead);
}

std::uint32_t XPhysicalDevice::XgetDeviceStatusFlag() const
{
    return m_proxy != nullptr ? m_proxy->XgetDeviceStatusFlag() : 0;
}

std::uint32_t XPhysicalDevice::XgetDeviceLocalStatusFlag() const
{
    return m_proxy != nullptr ? m_proxy->XgetDeviceLocalStatusFlag() : 0;
}

const unsigned char* XPhysicalDevice::XgetDeviceMac() const
{
    return m_proxy != nullptr && m_proxy->XgetDeviceIDObj() != nullptr ? m_proxy->XgetDeviceMacAddress() : nullptr;
}

const unsigned char* XPhysicalDevice::XgetDeviceIp() const
{
    return m_proxy != nullptr && m_proxy->XgetDeviceIDObj() != nullptr ? m_proxy->XgetDeviceIPAddress() : nullptr;
}

const unsigned char* XPhysicalDevice::XgetDeviceSubnetMask() const
{
    return m_proxy != nullptr && m_proxy->XgetDeviceIDObj() != nullptr ? m_proxy->XgetDeviceSubnetMaskAddress() : nullptr;
}

const unsigned char* XPhysicalDevice::XgetDeviceGateway() const
{
    return m_proxy != nullptr && m_proxy->XgetDeviceIDObj() != nullptr ? m_proxy->XgetDeviceGatewayAddress() : nullptr;
}

bool XPhysicalDevice::XgetDeviceDHCPEnableFlag() const
{
    return m_proxy != nullptr && m_proxy->XgetDeviceIDObj() != nullptr && m_proxy->XgetDeviceDHCPEnableFlag();
}

int XPhysicalDevice::XgetNetworkViewGUIObjectID() const
{
    return m_proxy != nullptr ? m_proxy->XgetNetworkViewGUIObjectID() : C_defaultNetworkViewGUIObjectID;
}

juce::String XPhysicalDevice::XgetDeviceVendor() const
{
    return C_3rdPartyVendorName;
}

juce::String XPhysicalDevice::XgetDeviceImageName() const
{
    return m_proxy != nullptr ? m_proxy->XgetDeviceImageName() : C_deviceDefaultImageName;
}

juce::String XPhysicalDevice::XgetDeviceSerialNumber() const
{
    return m_proxy != nullptr ? m_proxy->XgetDeviceSerialNumber() : juce::String();
}

juce::String XPhysicalDevice::XgetDeviceVersionString() const
{
    return m_proxy != nullptr ? m_proxy->XgetDeviceVersionString() : juce::String();
}

juce::String XPhysicalDevice::XgetDeviceFullVersionString() const
{
    return m_proxy != nullptr ? m_proxy->XgetDeviceFullVersionString() : juce::String();
}

int XPhysicalDevice::XgetNumIOPoints(OrvaneIOType type, OrvaneIOBehavior behavior) const
{
    return m_proxy != nullptr ? m_proxy->XgetNumIOPoints(type, behavior) : 0;
}

// ---- The Dante part --------------------------------------------------------------------------------

int XPhysicalDevice::XgetDanteNumOfInterface() const
{
    return 0;
}

const unsigned char* XPhysicalDevice::XgetDanteDeviceIp(int) const
{
    return nullptr;
}

const unsigned char* XPhysicalDevice::XgetDanteDeviceSubnetMask(int) const
{
    return nullptr;
}

const unsigned char* XPhysicalDevice::XgetDanteDeviceGateway(int) const
{
    return nullptr;
}

bool XPhysicalDevice::XgetDanteDeviceDHCP(int) const
{
    return false;
}
