/*
 * Wraps one device proxy, with an optional second Dante proxy, as a component of the network view:
 * it answers questions by asking the proxies and passes their news on to listeners. Control enters
 * through the constructor, which subscribes to the main proxy, and XsetDanteAuxDeviceProxy(),
 * which does so for the Dante one. Both send text messages to actionListenerCallback(), which
 * handles the device's own and gives the rest to xrelayDanteAction(). The messages only say what
 * changed; the new value is read back from the proxy. Getters return a neutral value when the
 * proxy they need is missing, and Dante commands then do nothing.
 */
#include "registry/XPhysicalDevice.h"

#include "foundation/XLogger.h"
#include "foundation/XUtility.h"

// The vendor of a device whose class does not override XgetDeviceVendor(). The image name below it
// stands in when there is no proxy to ask, and the empty list when there is no Dante proxy.
const juce::String XPhysicalDevice::C_3rdPartyVendorName("Unknown");
const juce::String XPhysicalDevice::C_deviceDefaultImageName("device_default_png");
const XDanteDeviceID::NumberList XPhysicalDevice::C_emptyAvailableList;

namespace
{
// The enum value is the index into the proxies' text table, so a message is recognised by
// comparing it with the same entry that names the action there.
const juce::String& actionText(XProxyActionType type)
{
    return XBaseProxy::C_actionText[type];
}

/** A copy of an address of the proxy's record; none without a proxy or a record. */
template <class Get>
auto addressOfRecord(const XDeviceProxy* proxy, Get get) -> decltype(std::optional(get(*proxy)))
{
    // Both tests must come before the getter runs on *proxy. The return type is deduced through
    // std::optional(...): a getter that returns XIPAddress gives optional<XIPAddress>, and one
    // that already returns an optional keeps that type instead of being nested, so MAC and IP
    // getters can share the template.
    if (proxy == nullptr || proxy->XgetDeviceIDObj() == nullptr)
        return std::nullopt;
    return get(*proxy);
}
} // namespace

// A null proxy is allowed: the object then subscribes to nothing and its getters fall back to
// their neutral answers.
XPhysicalDevice::XPhysicalDevice(XDeviceProxy* proxy) : m_proxy(proxy), m_proxyAlive(proxy)
{
    if (m_proxy != nullptr)
    {
        m_proxy->addChangeListener(this);
        m_proxy->addActionListener(this);
        // These two copies are the baseline against which actionListenerCallback() recognises a
        // change. They are read after subscribing, so a change that comes later still brings a
        // message to compare with them.
        m_online = m_proxy->XgetProxyOnlineStatus();
        m_readyStatus = m_proxy->XisDeviceReady();
    }
    XsetComponentSize(200, 300);
}

// The destroyed message goes out first, while both proxies are still attached and handlers can
// still query the device. The derived part is already gone by then, so virtual calls end in this
// class: XgetDeviceVendor() on an XPellanorPhysicalDevice answers "Unknown" from inside
// XdeviceDestroyedHandler().
XPhysicalDevice::~XPhysicalDevice()
{
    m_onlineListeners.call([this](XPhysicalDeviceStatusListener& l) { l.XdeviceDestroyedHandler(this); });
    // Asks XgetDeviceProxy() instead of using m_proxy directly; when it answers null there is no
    // proxy to unsubscribe from.
    if (auto* proxy = XgetDeviceProxy())
    {
        proxy->removeChangeListener(this);
        proxy->removeActionListener(this);
    }
    m_proxy = nullptr;
    xdetachDanteProxy();
}

// The proxy's name is set after the base has initialised, so it is the one that stands. Without a
// proxy the component keeps whatever name the base gave it.
void XPhysicalDevice::XobjectInitialize()
{
    XNamedComponent::XobjectInitialize();
    if (auto* proxy = XgetDeviceProxy())
        XsetName(proxy->XgetDeviceName());
}

// Copies nothing and ignores both arguments; a call leaves this object as it was and only adds an
// error line to the log.
void XPhysicalDevice::XobjectClone(XBaseObject*, bool)
{
    XLogger::Xlog(XLOG_ERROR, "XPhysicalDevice::XobjectClone: Does NOT support object clone for Physical Device!");
}

// The own copy is written before the proxy's. If the proxy then announces the change, the exchange
// in actionListenerCallback() finds the same value and stays silent: with status 3 set here, a
// ready message that reads back 3 calls no listener. A caller that needs others to know must tell
// them itself. Without a proxy not even the own copy changes.
void XPhysicalDevice::XsetDeviceReadyStatus(OrvaneDeviceReadyStatus status)
{
    auto* proxy = XgetDeviceProxy();
    if (proxy == nullptr)
        return;
    m_readyStatus = status;
    proxy->XsetDeviceReadyStatus(status);
}

// Used both when the Dante proxy is replaced and in the destructor. It may be called with none
// attached and then just clears pointers that are already null. The two pointers are set and
// cleared together and must stay in step.
void XPhysicalDevice::xdetachDanteProxy()
{
    if (auto* dante = XgetAuxDanteProxy())
    {
        dante->removeChangeListener(this);
        dante->removeActionListener(this);
    }
    m_danteProxy = nullptr;
    m_danteProxyAlive = nullptr;
}

// The old proxy is detached first, since otherwise its messages would keep arriving and be
// answered with values of the new one. Null is a valid argument and simply removes the present
// proxy; passing the same proxy again ends with one subscription.
void XPhysicalDevice::XsetDanteAuxDeviceProxy(XDanteDeviceProxy* proxy)
{
    xdetachDanteProxy();
    m_danteProxy = proxy;
    m_danteProxyAlive = proxy;
    if (proxy != nullptr)
    {
        proxy->addChangeListener(this);
        proxy->addActionListener(this);
    }
    // Called for a null proxy too, so a handler must not take the call as proof that a Dante proxy
    // is now attached.
    m_onlineListeners.call([this](XPhysicalDeviceStatusListener& l) { l.XdeviceDanteComponentAddedHandler(this); });
}

// The source of the Dante getters and commands further down: the attached second proxy, not the
// main one, even if the main one is itself a Dante proxy.
XDanteDeviceProxy* XPhysicalDevice::xdanteProxy() const
{
    return XgetAuxDanteProxy();
}

// The source for relayed messages. A main proxy that is itself a Dante proxy wins over the
// attached one, so a pure Dante device relays its own news with nothing attached. dynamic_cast
// gives null for a null or other proxy, and the attached one is used then.
XDanteDeviceProxy* XPhysicalDevice::xrelayedDanteProxy() const
{
    if (auto* own = dynamic_cast<XDanteDeviceProxy*>(XgetDeviceProxy()))
        return own;
    return XgetAuxDanteProxy();
}

// Start of the log line for a bad interface number. The two clock-state getters pass the same text
// literally instead of calling this, so a change here does not reach their lines.
juce::String XPhysicalDevice::xinterfaceLogPrefix() const
{
    return "XPhysicalDevice->";
}

// Only 0 and 1 pass; 2 logs "XPhysicalDevice->XgetDanteDeviceIp: Invalid interface Number 2" when
// asked through that getter. The number is not compared with the interface count of the device, so
// 1 passes for a device that reports a single interface.
bool XPhysicalDevice::xvalidInterface(int interface, const juce::String& prefix, const char* getter) const
{
    if (interface == 0 || interface == 1)
        return true;
    XLogger::Xlog(XLOG_ERROR, prefix + getter + ": Invalid interface Number " + juce::String(interface));
    return false;
}

// Works in two stages: messages without a number are compared as a whole, then the rest are split
// into text and number. Detail news goes to m_danteDetailListeners and everything else to
// m_danteListeners. A message that matches nothing goes to XComponent, but with no Dante proxy at
// all it is dropped here before that.
void XPhysicalDevice::xrelayDanteAction(const juce::String& message)
{
    auto* dante = xrelayedDanteProxy();
    if (dante == nullptr)
        return;
    auto is = [&message](XProxyActionType type) { return message == actionText(type); };
    auto danteListeners = [this](auto&& call) { m_danteListeners.call(call); };

    if (is(XProxyAction_DanteIdentity))
    {
        // Read once before the loop over the listeners, so that each of them gets the same three
        // texts.
        const auto name = dante->XgetDeviceName(), vendor = dante->XgetDanteDeviceVendor(), model = dante->XgetDanteDeviceModelName();
        danteListeners([&](XPhysicalDanteDeviceStatusListener& l) { l.XdeviceDanteIdentityChangedHandler(name, vendor, model); });
        return;
    }
    if (is(XProxyAction_DanteOnline))
    {
        const bool online = dante->XgetProxyOnlineStatus();
        danteListeners([&](XPhysicalDanteDeviceStatusListener& l) { l.XdeviceDanteDeviceOnlineStatusChangedHandler(this, online); });
        // Only the two online messages also refresh the data model; the other Dante messages end
        // with their listeners.
        XinvokeDataModelUpdatedCallback();
        return;
    }
    if (is(XProxyAction_DanteInterface))
    {
        // One call per interface, each with the total: a count of 2 gives calls with (2, 0) and
        // (2, 1), a count of 0 gives none.
        const int count = dante->XgetDanteNumOfInterface();
        for (int i = 0; i < count; ++i)
            danteListeners([&](XPhysicalDanteDeviceStatusListener& l) {
                // These optionals live inside the lambda, so the pointers passed below hold only
                // for the duration of the call; a handler that wants to keep an address must copy
                // it. Either pointer is null when the proxy has no such address.
                const auto mac = dante->XgetDanteDeviceMac(i);
                const auto ip = dante->XgetDanteDeviceIp(i);
                l.XdeviceDanteInterfaceChangedHandler(count, i, mac ? mac->data() : nullptr, ip ? ip->data() : nullptr);
            });
        return;
    }
    if (is(XProxyAction_DanteInterfaceOnline))
    {
        // Here the count is not passed on, so a listener sees one interface at a time with its
        // link state and speed.
        const int count = dante->XgetDanteNumOfInterface();
        for (int i = 0; i < count; ++i)
            danteListeners([&](XPhysicalDanteDeviceStatusListener& l) {
                l.XdeviceDanteInterfaceOnlineStatusChangedHandler(i, dante->XgetDanteInterfaceOnline(i),
                                                                  static_cast<int>(dante->XgetDanteInterfaceSpeed(i)));
            });
        XinvokeDataModelUpdatedCallback();
        return;
    }
    // Three different messages end in one handler without arguments. The listener is not told
    // which of them came and has to read again all the details it shows.
    if (is(XProxyAction_DanteDetails) || is(XProxyAction_DanteUnicastLatency) || is(XProxyAction_DanteClocking))
    {
        m_danteDetailListeners.call([](XPhysicalDanteDeviceStatusListener& l) { l.XdeviceDanteDeviceDetailChangedHandler(); });
        return;
    }
    if (is(XProxyAction_DanteChannelCount))
    {
        const int inputs = dante->XgetDanteNumOfInput(), outputs = dante->XgetDanteNumOfOutput();
        danteListeners([&](XPhysicalDanteDeviceStatusListener& l) { l.XdeviceDanteNumberIOChangedHandler(inputs, outputs); });
        return;
    }

    // The channel letters carry "@" and the channel (or interface) number.
    juce::String letter;
    // For example, the text of XProxyAction_DanteTxName followed by "@5" gives that text in letter
    // and 5 in n, and the branch below then reads transmit channel 5. This split has to follow the
    // comparisons above, which expect the message whole.
    int n = 0;
    XUtility::XbreakActionEventString(message, letter, n);
    auto was = [&letter](XProxyActionType type) { return letter == actionText(type); };
    // The interface number in n is not used here, because the detail handler takes no arguments.
    if (was(XProxyAction_DanteInterfaceStatistics))
        m_danteDetailListeners.call([](XPhysicalDanteDeviceStatusListener& l) { l.XdeviceDanteDeviceDetailChangedHandler(); });
    else if (was(XProxyAction_DanteTxName) || was(XProxyAction_DanteTxNameConfirmed))
    {
        // The plain and the confirmed message of a property share a branch and read the same
        // getter; only this flag tells the listener which one arrived. The other paired branches
        // below follow the same pattern, so a new property needs both tests in its condition and
        // one of them again here.
        const bool confirmed = was(XProxyAction_DanteTxNameConfirmed);
        const auto value = dante->XgetDanteTransmitChannelName(n);
        danteListeners([&](XPhysicalDanteDeviceStatusListener& l) { l.XdeviceDanteTransmitNameChanged(confirmed, n, value); });
    }
    else if (was(XProxyAction_DanteTxLabel) || was(XProxyAction_DanteTxLabelConfirmed))
    {
        const bool confirmed = was(XProxyAction_DanteTxLabelConfirmed);
        const auto value = dante->XgetDanteTransmitChannelLabel(n);
        danteListeners([&](XPhysicalDanteDeviceStatusListener& l) { l.XdeviceDanteTransmitLabelChanged(confirmed, n, value); });
    }
    else if (was(XProxyAction_DanteTxSamplingRate))
    {
        // Sampling rates come with a single message and have no confirmed form, so this handler
        // takes no flag.
        const int rate = static_cast<int>(dante->XgetDanteTransmitChannelSamplingRate(n));
        danteListeners([&](XPhysicalDanteDeviceStatusListener& l) { l.XdeviceDanteTransmitSamplingChanged(n, rate); });
    }
    else if (was(XProxyAction_DanteTxMute) || was(XProxyAction_DanteTxMuteConfirmed))
    {
        const bool confirmed = was(XProxyAction_DanteTxMuteConfirmed);
        const bool value = dante->XgetDanteTransmitChannelMuteState(n);
        danteListeners([&](XPhysicalDanteDeviceStatusListener& l) { l.XdeviceDanteTransmitMuteChanged(confirmed, n, value); });
    }
    else if (was(XProxyAction_DanteTxEnable) || was(XProxyAction_DanteTxEnableConfirmed))
    {
        const bool confirmed = was(XProxyAction_DanteTxEnableConfirmed);
        const bool value = dante->XgetDanteTransmitChannelEnableState(n);
        danteListeners([&](XPhysicalDanteDeviceStatusListener& l) { l.XdeviceDanteTransmitEnabledChanged(confirmed, n, value); });
    }
    else if (was(XProxyAction_DanteRxName) || was(XProxyAction_DanteRxNameConfirmed))
    {
        const bool confirmed = was(XProxyAction_DanteRxNameConfirmed);
        const auto value = dante->XgetDanteReceiveChannelName(n);
        danteListeners([&](XPhysicalDanteDeviceStatusListener& l) { l.XdeviceDanteReceiveNameChanged(confirmed, n, value); });
    }
    else if (was(XProxyAction_DanteRxSamplingRate))
    {
        const int rate = static_cast<int>(dante->XgetDanteReceiveChannelSamplingRate(n));
        danteListeners([&](XPhysicalDanteDeviceStatusListener& l) { l.XdeviceDanteReceiveSamplingChanged(n, rate); });
    }
    else if (was(XProxyAction_DanteRxMute) || was(XProxyAction_DanteRxMuteConfirmed))
    {
        const bool confirmed = was(XProxyAction_DanteRxMuteConfirmed);
        const bool value = dante->XgetDanteReceiveChannelMuteState(n);
        danteListeners([&](XPhysicalDanteDeviceStatusListener& l) { l.XdeviceDanteReceiveMuteChanged(confirmed, n, value); });
    }
    else if (was(XProxyAction_DanteRxConnection) || was(XProxyAction_DanteRxConnectionConfirmed))
    {
        const bool confirmed = was(XProxyAction_DanteRxConnectionConfirmed);
        const auto value = dante->XgetDanteReceiveConnectionName(n);
        danteListeners([&](XPhysicalDanteDeviceStatusListener& l) { l.XdeviceDanteReceiveConnectionChanged(confirmed, n, value); });
    }
    else
        XComponent::actionListenerCallback(message);
}

// ---- Relay of the proxies' action letters ----------------------------------------------------------

void XPhysicalDevice::actionListenerCallback(const juce::String& message)
{
    // This return protects the branches below, which use the proxy without a further test, and it
    // also drops messages of an attached Dante proxy when the main one is gone. The callback is
    // not told who sent a message, so the text alone decides which proxy is read: the device's own
    // texts read the main proxy, the Dante texts the one chosen by xrelayedDanteProxy().
    if (XgetDeviceProxy() == nullptr)
        return;

    if (message == actionText(XProxyAction_IdentityUpdated))
    {
        XinvokeDataModelUpdatedCallback();
    }
    else if (message == actionText(XProxyAction_ReadyStatus))
    {
        // The value is the proxy's present one, so several changes before delivery collapse into
        // the last.
        const auto status = XgetDeviceProxy()->XisDeviceReady();
        // exchange() stores the new value and returns the old one in a single step, so a repeated
        // message is silent: when the status has moved from A to B and two messages arrive, the
        // first gets A back and calls the listeners, the second gets B back and does not.
        if (m_readyStatus.exchange(status) != status)
        {
            m_onlineListeners.call([&](XPhysicalDeviceStatusListener& l) { l.XdeviceReadyStatusChangedHandler(this, status); });
        }
    }
    else if (message == actionText(XProxyAction_OnlineStatus) || message == actionText(XProxyAction_SerialGatewayOnline))
    {
        // Both messages lead to the same question and the same stored copy, so when a gateway and
        // the proxy report one change together the listeners hear of it once.
        const bool online = XgetDeviceProxy()->XgetProxyOnlineStatus();
        if (m_online.exchange(online) != online)
        {
            m_onlineListeners.call([&](XPhysicalDeviceStatusListener& l) { l.XdeviceOnlineStatusChangedHandler(this, online); });
        }
    }
    else if (message == actionText(XProxyAction_DeviceName))
    {
        const auto name = XgetDeviceProxy()->XgetDeviceName();
        // Skips renaming the component to the name it already has; the data model is refreshed
        // either way.
        if (name != XgetComponentName())
            XsetName(name);
        XinvokeDataModelUpdatedCallback();
    }
    else if (message == actionText(XProxyAction_DeviceStatus))
    {
        // Unlike ready and online there is no stored copy to compare with, so each message reaches
        // the listeners even if the flags are the same. They get only the device and read the
        // flags from it.
        m_onlineListeners.call([this](XPhysicalDeviceStatusListener& l) { l.XdeviceStatusFlagChangedHandler(this); });
    }
    else if (message == actionText(XProxyAction_LocalStatus))
    {
        m_onlineListeners.call([this](XPhysicalDeviceStatusListener& l) { l.XdeviceLocalStatusFlagChangedHandler(this); });
    }
    else if (message == actionText(XProxyAction_TCPTestResult) || message == actionText(XProxyAction_UDPTestResult))
    {
        // TCP and UDP results share one handler, so a listener has to look at both.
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
        // Everything not recognised above is tried as a Dante message; that method also hands
        // unknown text on to XComponent.
        xrelayDanteAction(message);
    }
}

// ---- Identity and status ---------------------------------------------------------------------------

std::uint64_t XPhysicalDevice::XgetDeviceID() const
{
    // 0 stands for a missing proxy as well as a proxy without an ID record, so callers can treat
    // it as "no ID".
    return XgetDeviceProxy() != nullptr && XgetDeviceProxy()->XgetDeviceIDObj() != nullptr ? XgetDeviceProxy()->XgetDeviceID() : 0;
}

XDeviceID* XPhysicalDevice::XgetDeviceIDObj() const
{
    return XgetDeviceProxy() != nullptr ? XgetDeviceProxy()->XgetDeviceIDObj() : nullptr;
}

juce::String XPhysicalDevice::XgetDeviceName() const
{
    return XgetDeviceProxy() != nullptr ? XgetDeviceProxy()->XgetDeviceName() : juce::String();
}

juce::String XPhysicalDevice::XgetDeviceModel() const
{
    // The model name needs the ID record as well as the proxy, whereas the description below asks
    // for the proxy alone.
    return XgetDeviceProxy() != nullptr && XgetDeviceProxy()->XgetDeviceIDObj() != nullptr ? XgetDeviceProxy()->XgetDeviceModelName() : juce::String();
}

juce::String XPhysicalDevice::XgetDeviceModelDescription() const
{
    return XgetDeviceProxy() != nullptr ? XgetDeviceProxy()->XgetDeviceModelDescription() : juce::String();
}

bool XPhysicalDevice::XisWanBasedDevice() const
{
    return XgetDeviceProxy() != nullptr && XgetDeviceProxy()->XisWanBasedDevice();
}

bool XPhysicalDevice::XisDeviceOnline() const
{
    // Without a proxy this answers with the last state the messages brought, which then no longer
    // changes, because actionListenerCallback() returns early. XgetDeviceOnline() answers false in
    // that case: for a device that was online when its proxy went, this one gives true and the
    // other false.
    return XgetDeviceProxy() != nullptr ? XgetDeviceProxy()->XgetProxyOnlineStatus() : m_online.load();
}

bool XPhysicalDevice::XgetDeviceOnline() const
{
    return XgetDeviceProxy() != nullptr && XgetDeviceProxy()->XgetProxyOnlineStatus();
}

OrvaneDeviceReadyStatus XPhysicalDevice::XisDeviceReady() const
{
    // The stored m_readyStatus is not used as a fallback here: a device without a proxy is not
    // ready, whatever it was before.
    return XgetDeviceProxy() != nullptr ? XgetDeviceProxy()->XisDeviceReady() : OrvaneDeviceReadyStatus_NotReady;
}

// These status questions are passed as member pointers to xtest(), which puts them to the proxy,
// so a further flag of the proxy needs only one more line of this form.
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
    if (XgetDeviceProxy() == nullptr)
    {
        // The out parameter is written on this path too, so that the caller's variable does not
        // keep an older value.
        ahead = false;
        return false;
    }
    return XgetDeviceProxy()->XisDeviceRTCError(ahead);
}

std::uint32_t XPhysicalDevice::XgetDeviceStatusFlag() const
{
    // 0 means that no flag is set or that there is no proxy; a caller that must tell them apart
    // has to look at the proxy itself.
    return XgetDeviceProxy() != nullptr ? XgetDeviceProxy()->XgetDeviceStatusFlag() : 0;
}

std::uint32_t XPhysicalDevice::XgetDeviceLocalStatusFlag() const
{
    return XgetDeviceProxy() != nullptr ? XgetDeviceProxy()->XgetDeviceLocalStatusFlag() : 0;
}

// This and the next three address getters return an optional so that a missing record cannot be
// confused with a real address such as 0.0.0.0.
std::optional<XMacAddress> XPhysicalDevice::XgetDeviceMac() const
{
    return addressOfRecord(XgetDeviceProxy(), [](const XDeviceProxy& p) { return p.XgetDeviceMacAddress(); });
}

std::optional<XIPAddress> XPhysicalDevice::XgetDeviceIp() const
{
    return addressOfRecord(XgetDeviceProxy(), [](const XDeviceProxy& p) { return p.XgetDeviceIPAddress(); });
}

std::optional<XIPAddress> XPhysicalDevice::XgetDeviceSubnetMask() const
{
    return addressOfRecord(XgetDeviceProxy(), [](const XDeviceProxy& p) { return p.XgetDeviceSubnetMaskAddress(); });
}

std::optional<XIPAddress> XPhysicalDevice::XgetDeviceGateway() const
{
    return addressOfRecord(XgetDeviceProxy(), [](const XDeviceProxy& p) { return p.XgetDeviceGatewayAddress(); });
}

// false covers a static address as well as a missing proxy or record.
bool XPhysicalDevice::XgetDeviceDHCPEnableFlag() const
{
    return XgetDeviceProxy() != nullptr && XgetDeviceProxy()->XgetDeviceIDObj() != nullptr && XgetDeviceProxy()->XgetDeviceDHCPEnableFlag();
}

int XPhysicalDevice::XgetNetworkViewGUIObjectID() const
{
    return XgetDeviceProxy() != nullptr ? XgetDeviceProxy()->XgetNetworkViewGUIObjectID() : C_defaultNetworkViewGUIObjectID;
}

// Does not ask the proxy at all. Families with a known vendor override it, as
// XPellanorPhysicalDevice does.
juce::String XPhysicalDevice::XgetDeviceVendor() const
{
    return C_3rdPartyVendorName;
}

juce::String XPhysicalDevice::XgetDeviceImageName() const
{
    return XgetDeviceProxy() != nullptr ? XgetDeviceProxy()->XgetDeviceImageName() : C_deviceDefaultImageName;
}

juce::String XPhysicalDevice::XgetDeviceSerialNumber() const
{
    return XgetDeviceProxy() != nullptr ? XgetDeviceProxy()->XgetDeviceSerialNumber() : juce::String();
}

juce::String XPhysicalDevice::XgetDeviceVersionString() const
{
    return XgetDeviceProxy() != nullptr ? XgetDeviceProxy()->XgetDeviceVersionString() : juce::String();
}

juce::String XPhysicalDevice::XgetDeviceFullVersionString() const
{
    return XgetDeviceProxy() != nullptr ? XgetDeviceProxy()->XgetDeviceFullVersionString() : juce::String();
}

int XPhysicalDevice::XgetNumIOPoints(OrvaneIOType type, OrvaneIOBehavior behavior) const
{
    return XgetDeviceProxy() != nullptr ? XgetDeviceProxy()->XgetNumIOPoints(type, behavior) : 0;
}

// ---- The Dante part ---------------------------------------------------------------------------------

juce::String XPhysicalDevice::XgetDanteDeviceName() const
{
    // The getters of this part fetch the Dante proxy once into a local, so that the test and the
    // use concern the same pointer. The fallback is an empty text, 0 or false unless a getter
    // below says otherwise.
    auto* dante = xdanteProxy();
    return dante != nullptr ? dante->XgetDeviceName() : juce::String();
}

juce::String XPhysicalDevice::XgetDanteDeviceVendor() const
{
    auto* dante = xdanteProxy();
    return dante != nullptr ? dante->XgetDanteDeviceVendor() : juce::String();
}

juce::String XPhysicalDevice::XgetDanteDeviceProductType() const
{
    auto* dante = xdanteProxy();
    return dante != nullptr ? dante->XgetDanteDeviceProductType() : juce::String();
}

juce::String XPhysicalDevice::XgetDanteDeviceProductVersion() const
{
    auto* dante = xdanteProxy();
    return dante != nullptr ? dante->XgetDanteDeviceProductVersion() : juce::String();
}

juce::String XPhysicalDevice::XgetDanteDeviceModelName() const
{
    auto* dante = xdanteProxy();
    return dante != nullptr ? dante->XgetDanteDeviceModelName() : juce::String();
}

juce::String XPhysicalDevice::XgetDanteDeviceSWVersion() const
{
    auto* dante = xdanteProxy();
    return dante != nullptr ? dante->XgetDanteDeviceSWVersion() : juce::String();
}

juce::String XPhysicalDevice::XgetDanteDeviceFWVersion() const
{
    auto* dante = xdanteProxy();
    return dante != nullptr ? dante->XgetDanteDeviceFWVersion() : juce::String();
}

std::uint64_t XPhysicalDevice::XgetDanteDeviceSRate() const
{
    auto* dante = xdanteProxy();
    return dante != nullptr ? dante->XgetDanteDeviceSRate() : 0;
}

std::uint64_t XPhysicalDevice::XgetDanteDeviceEnc() const
{
    auto* dante = xdanteProxy();
    return dante != nullptr ? dante->XgetDanteDeviceEnc() : 0;
}

std::uint64_t XPhysicalDevice::XgetDanteDeviceUnicastLatency() const
{
    auto* dante = xdanteProxy();
    return dante != nullptr ? dante->XgetDanteDeviceUnicastLatency() : 0;
}

std::uint64_t XPhysicalDevice::XgetDanteDeviceLatencyFPP() const
{
    auto* dante = xdanteProxy();
    return dante != nullptr ? dante->XgetDanteDeviceLatencyFPP() : 0;
}

std::uint64_t XPhysicalDevice::XgetDanteDeviceLatencyMin() const
{
    auto* dante = xdanteProxy();
    return dante != nullptr ? dante->XgetDanteDeviceLatencyMin() : 0;
}

std::uint32_t XPhysicalDevice::XgetDanteDeviceCapability() const
{
    auto* dante = xdanteProxy();
    return dante != nullptr ? dante->XgetDanteDeviceCapability() : 0;
}

OrvaneDanteClockServoState XPhysicalDevice::XgetDanteDeviceClockServoState() const
{
    auto* dante = xdanteProxy();
    return dante != nullptr ? dante->XgetDanteDeviceClockServoState() : OrvaneDanteClockServoState_None;
}

juce::String XPhysicalDevice::XgetDanteDeviceClockServoStateName() const
{
    auto* dante = xdanteProxy();
    return dante != nullptr ? dante->XgetDanteDeviceClockServoStateName() : juce::String();
}

bool XPhysicalDevice::XgetDanteDeviceClockPreferredMaster() const
{
    auto* dante = xdanteProxy();
    return dante != nullptr ? dante->XgetDanteDeviceClockPreferredMaster() : false;
}

// 0 is also a perfectly good drift, so it does not prove that a Dante proxy is attached.
std::int32_t XPhysicalDevice::XgetDanteDeviceClockDrift() const
{
    auto* dante = xdanteProxy();
    return dante != nullptr ? dante->XgetDanteDeviceClockDrift() : 0;
}

std::int32_t XPhysicalDevice::XgetDanteDeviceClockMaxDrift() const
{
    auto* dante = xdanteProxy();
    return dante != nullptr ? dante->XgetDanteDeviceClockMaxDrift() : 0;
}

std::uint16_t XPhysicalDevice::XgetDanteDeviceClockCapabilityFlag() const
{
    auto* dante = xdanteProxy();
    return dante != nullptr ? dante->XgetDanteDeviceClockCapabilityFlag() : 0;
}

int XPhysicalDevice::XgetDanteNumOfInterface() const
{
    auto* dante = xdanteProxy();
    return dante != nullptr ? dante->XgetDanteNumOfInterface() : 0;
}

int XPhysicalDevice::XgetDanteNumOfInput() const
{
    auto* dante = xdanteProxy();
    return dante != nullptr ? dante->XgetDanteNumOfInput() : 0;
}

int XPhysicalDevice::XgetDanteNumOfOutput() const
{
    auto* dante = xdanteProxy();
    return dante != nullptr ? dante->XgetDanteNumOfOutput() : 0;
}

XDanteDeviceID::NumberList XPhysicalDevice::XgetDanteDeviceAvailableSRate() const
{
    auto* dante = xdanteProxy();
    // The fallback is the class's empty list, so a caller can run through the result without a
    // test of its own.
    return dante != nullptr ? dante->XgetDanteDeviceAvailableSRate() : C_emptyAvailableList;
}

XDanteDeviceID::NumberList XPhysicalDevice::XgetDanteDeviceAvailabeEnc() const
{
    auto* dante = xdanteProxy();
    return dante != nullptr ? dante->XgetDanteDeviceAvailabeEnc() : C_emptyAvailableList;
}

OrvaneDanteClockState XPhysicalDevice::XgetDanteDeviceClockState(int interface) const
{
    auto* dante = xdanteProxy();
    // The proxy is tested first and || stops there, so a device without Dante logs nothing, even
    // for a bad interface number. The interface getters that follow keep this order.
    if (dante == nullptr || ! xvalidInterface(interface, "XPhysicalDevice->", "XgetDanteDeviceClockState"))
        return OrvaneDanteClockState_Unknown;
    return dante->XgetDanteDeviceClockState(interface);
}

juce::String XPhysicalDevice::XgetDanteDeviceClockStateName(int interface) const
{
    auto* dante = xdanteProxy();
    if (dante == nullptr || ! xvalidInterface(interface, "XPhysicalDevice->", "XgetDanteDeviceClockStateName"))
        return juce::String();
    return dante->XgetDanteDeviceClockStateName(interface);
}

bool XPhysicalDevice::XgetDanteInterfaceOnline(int interface) const
{
    auto* dante = xdanteProxy();
    if (dante == nullptr || ! xvalidInterface(interface, xinterfaceLogPrefix(), "XgetDanteInterfaceOnline"))
        return false;
    return dante->XgetDanteInterfaceOnline(interface);
}

// Empty without a Dante proxy or for a bad interface number. XPellanorPhysicalDevice overrides
// this getter, the mask, the gateway and the DHCP flag, to fall back on the device's own record of
// its Dante interfaces.
std::optional<XIPAddress> XPhysicalDevice::XgetDanteDeviceIp(int interface) const
{
    auto* dante = xdanteProxy();
    if (dante == nullptr || ! xvalidInterface(interface, xinterfaceLogPrefix(), "XgetDanteDeviceIp"))
        return std::nullopt;
    return dante->XgetDanteDeviceIp(interface);
}

std::optional<XIPAddress> XPhysicalDevice::XgetDanteDeviceSubnetMask(int interface) const
{
    auto* dante = xdanteProxy();
    if (dante == nullptr || ! xvalidInterface(interface, xinterfaceLogPrefix(), "XgetDanteDeviceSubnetMask"))
        return std::nullopt;
    return dante->XgetDanteDeviceSubnetMask(interface);
}

std::optional<XIPAddress> XPhysicalDevice::XgetDanteDeviceGateway(int interface) const
{
    auto* dante = xdanteProxy();
    if (dante == nullptr || ! xvalidInterface(interface, xinterfaceLogPrefix(), "XgetDanteDeviceGateway"))
        return std::nullopt;
    return dante->XgetDanteDeviceGateway(interface);
}

std::optional<XIPAddress> XPhysicalDevice::XgetDanteDeviceDNS(int interface) const
{
    auto* dante = xdanteProxy();
    if (dante == nullptr || ! xvalidInterface(interface, xinterfaceLogPrefix(), "XgetDanteDeviceDNS"))
        return std::nullopt;
    return dante->XgetDanteDeviceDNS(interface);
}

bool XPhysicalDevice::XgetDanteDeviceDHCP(int interface) const
{
    auto* dante = xdanteProxy();
    if (dante == nullptr || ! xvalidInterface(interface, xinterfaceLogPrefix(), "XgetDanteDeviceDHCP"))
        return false;
    return dante->XgetDanteDeviceDHCP(interface);
}

std::optional<XMacAddress> XPhysicalDevice::XgetDanteDeviceMac(int interface) const
{
    auto* dante = xdanteProxy();
    if (dante == nullptr || ! xvalidInterface(interface, xinterfaceLogPrefix(), "XgetDanteDeviceMac"))
        return std::nullopt;
    return dante->XgetDanteDeviceMac(interface);
}

std::uint32_t XPhysicalDevice::XgetDanteInterfaceSpeed(int interface) const
{
    auto* dante = xdanteProxy();
    if (dante == nullptr || ! xvalidInterface(interface, xinterfaceLogPrefix(), "XgetDanteInterfaceSpeed"))
        return 0;
    return dante->XgetDanteInterfaceSpeed(interface);
}

// The interface statistics return 0 when nothing can be asked, which is also a normal reading.
// Their news arrives without values through XdeviceDanteDeviceDetailChangedHandler(), after which
// a listener calls these getters again.
std::uint32_t XPhysicalDevice::XgetDanteInterfaceTxUtil(int interface) const
{
    auto* dante = xdanteProxy();
    if (dante == nullptr || ! xvalidInterface(interface, xinterfaceLogPrefix(), "XgetDanteInterfaceTxUtil"))
        return 0;
    return dante->XgetDanteIfstatTxUtilitization(interface);
}

std::uint32_t XPhysicalDevice::XgetDanteInterfaceTxError(int interface) const
{
    auto* dante = xdanteProxy();
    if (dante == nullptr || ! xvalidInterface(interface, xinterfaceLogPrefix(), "XgetDanteInterfaceTxError"))
        return 0;
    return dante->XgetDanteIfstatTxErrorCount(interface);
}

std::uint32_t XPhysicalDevice::XgetDanteInterfaceRxUtil(int interface) const
{
    auto* dante = xdanteProxy();
    if (dante == nullptr || ! xvalidInterface(interface, xinterfaceLogPrefix(), "XgetDanteInterfaceRxUtil"))
        return 0;
    return dante->XgetDanteIfstatRxUtilitization(interface);
}

std::uint32_t XPhysicalDevice::XgetDanteInterfaceRxError(int interface) const
{
    auto* dante = xdanteProxy();
    if (dante == nullptr || ! xvalidInterface(interface, xinterfaceLogPrefix(), "XgetDanteInterfaceRxError"))
        return 0;
    return dante->XgetDanteIfstatRxErrorCount(interface);
}

std::uint16_t XPhysicalDevice::XgetDanteInterfaceFlags(int interface) const
{
    auto* dante = xdanteProxy();
    if (dante == nullptr || ! xvalidInterface(interface, xinterfaceLogPrefix(), "XgetDanteInterfaceFlags"))
        return 0;
    return dante->XgetDanteIfstatFlags(interface);
}

// Gives the start of the array obtained from the proxy, or null. No length comes with it and the
// caller does not own it, so the pointer must not be kept beyond the proxy.
// XgetDanteTransmitChannelName() returns a single name as a string instead.
const juce::String* XPhysicalDevice::XgetDanteTransmitChannelNames() const
{
    auto* dante = xdanteProxy();
    return dante != nullptr ? dante->XgetDanteTransmitChannelNames().data() : nullptr;
}

const juce::String* XPhysicalDevice::XgetDanteTransmitChannelLabels() const
{
    auto* dante = xdanteProxy();
    return dante != nullptr ? dante->XgetDanteTransmitChannelLabels().data() : nullptr;
}

const bool* XPhysicalDevice::XgetDanteTransmitChannelMuteStates() const
{
    auto* dante = xdanteProxy();
    // Relies on the proxy's container having data() for bool, which std::vector<bool> lacks;
    // changing the storage to that type would stop this and the other bool arrays from compiling.
    return dante != nullptr ? dante->XgetDanteTransmitChannelMuteStates().data() : nullptr;
}

const bool* XPhysicalDevice::XgetDanteTransmitChannelEnableStates() const
{
    auto* dante = xdanteProxy();
    return dante != nullptr ? dante->XgetDanteTransmitChannelEnableStates().data() : nullptr;
}

const std::uint32_t* XPhysicalDevice::XgetDanteTransmitChannelSamplingRates() const
{
    auto* dante = xdanteProxy();
    return dante != nullptr ? dante->XgetDanteTransmitChannelSamplingRates().data() : nullptr;
}

const juce::String* XPhysicalDevice::XgetDanteReceiveChannelNames() const
{
    auto* dante = xdanteProxy();
    return dante != nullptr ? dante->XgetDanteReceiveChannelNames().data() : nullptr;
}

const juce::String* XPhysicalDevice::XgetDanteReceiveConnectionNames() const
{
    auto* dante = xdanteProxy();
    return dante != nullptr ? dante->XgetDanteReceiveConnectionNames().data() : nullptr;
}

const bool* XPhysicalDevice::XgetDanteReceiveChannelMuteStates() const
{
    auto* dante = xdanteProxy();
    return dante != nullptr ? dante->XgetDanteReceiveChannelMuteStates().data() : nullptr;
}

const std::uint32_t* XPhysicalDevice::XgetDanteReceiveChannelSamplingRates() const
{
    auto* dante = xdanteProxy();
    return dante != nullptr ? dante->XgetDanteReceiveChannelSamplingRates().data() : nullptr;
}

// In contrast to interface numbers, the channel number is not checked in this class and goes to
// the proxy as given. The same holds for the other channel getters and the channel commands.
juce::String XPhysicalDevice::XgetDanteTransmitChannelName(int channel) const
{
    auto* dante = xdanteProxy();
    return dante != nullptr ? dante->XgetDanteTransmitChannelName(channel) : juce::String();
}

juce::String XPhysicalDevice::XgetDanteTransmitChannelLabel(int channel) const
{
    auto* dante = xdanteProxy();
    return dante != nullptr ? dante->XgetDanteTransmitChannelLabel(channel) : juce::String();
}

bool XPhysicalDevice::XgetDanteTransmitChannelMuteState(int channel) const
{
    auto* dante = xdanteProxy();
    // The fallback is true, so a channel without a Dante proxy reads as muted, just as the enable
    // state below reads as off. The receive side does the same.
    return dante != nullptr ? dante->XgetDanteTransmitChannelMuteState(channel) : true;
}

bool XPhysicalDevice::XgetDanteTransmitChannelEnableState(int channel) const
{
    auto* dante = xdanteProxy();
    return dante != nullptr ? dante->XgetDanteTransmitChannelEnableState(channel) : false;
}

std::uint32_t XPhysicalDevice::XgetDanteTransmitChannelSamplingRate(int channel) const
{
    auto* dante = xdanteProxy();
    return dante != nullptr ? dante->XgetDanteTransmitChannelSamplingRate(channel) : 0;
}

juce::String XPhysicalDevice::XgetDanteReceiveChannelName(int channel) const
{
    auto* dante = xdanteProxy();
    return dante != nullptr ? dante->XgetDanteReceiveChannelName(channel) : juce::String();
}

juce::String XPhysicalDevice::XgetDanteReceiveConnectionName(int channel) const
{
    auto* dante = xdanteProxy();
    return dante != nullptr ? dante->XgetDanteReceiveConnectionName(channel) : juce::String();
}

bool XPhysicalDevice::XgetDanteReceiveChannelMuteState(int channel) const
{
    auto* dante = xdanteProxy();
    return dante != nullptr ? dante->XgetDanteReceiveChannelMuteState(channel) : true;
}

std::uint32_t XPhysicalDevice::XgetDanteReceiveChannelSamplingRate(int channel) const
{
    auto* dante = xdanteProxy();
    return dante != nullptr ? dante->XgetDanteReceiveChannelSamplingRate(channel) : 0;
}

void XPhysicalDevice::XenableDanteIfstatPeriodicQuery(bool enable)
{
    // The commands from here on return nothing and do nothing without a Dante proxy, so a caller
    // cannot tell from the call whether it was passed on. Changes show up later through the
    // messages that xrelayDanteAction() relays.
    if (auto* dante = xdanteProxy())
        dante->XenableIfstatPeriodicQuery(enable);
}

void XPhysicalDevice::XcleanupAndDisconnectDevice()
{
    // Concerns the Dante proxy only. The main proxy is untouched, and the Dante one stays attached
    // and subscribed until XsetDanteAuxDeviceProxy() or the destructor detaches it.
    if (auto* dante = xdanteProxy())
        dante->XcleanupAndDisconnectDevice();
}

void XPhysicalDevice::XsendDeviceSoftReset()
{
    if (auto* dante = xdanteProxy())
        dante->XsendDeviceSoftReset();
}

void XPhysicalDevice::XsendDeviceIdentify()
{
    if (auto* dante = xdanteProxy())
        dante->XsendDeviceIdentify();
}

void XPhysicalDevice::XsendDeviceIfstatQuery()
{
    if (auto* dante = xdanteProxy())
        dante->XsendDeviceIfstatQuery();
}

void XPhysicalDevice::XsendDeviceIfstatClearError()
{
    if (auto* dante = xdanteProxy())
        dante->XsendDeviceIfstatClearError();
}

void XPhysicalDevice::XconfigDeviceClockingPerferredMaster(bool on)
{
    if (auto* dante = xdanteProxy())
        dante->XconfigDeviceClockingPerferredMaster(on);
}

void XPhysicalDevice::XconfigDeviceClockingSlaveOnly(bool on)
{
    if (auto* dante = xdanteProxy())
        dante->XconfigDeviceClockingSlaveOnly(on);
}

void XPhysicalDevice::XconfigDeviceSamplingRate(std::uint64_t rate)
{
    if (auto* dante = xdanteProxy())
        dante->XconfigDeviceSamplingRate(rate);
}

void XPhysicalDevice::XconfigDeviceEncodingFormat(std::uint64_t encoding)
{
    if (auto* dante = xdanteProxy())
        dante->XconfigDeviceEncodingFormat(encoding);
}

void XPhysicalDevice::XconfigDeviceInterfaceDynamic(int interface)
{
    if (auto* dante = xdanteProxy())
        dante->XconfigDeviceInterfaceDynamic(interface);
}

// The addresses are plain int values here, not the XIPAddress that the getters return, and are
// passed on without conversion. The interface number is not put through xvalidInterface() either.
void XPhysicalDevice::XconfigDeviceInterfaceStatic(int interface, int ip, int mask, int gateway, int dns)
{
    if (auto* dante = xdanteProxy())
        dante->XconfigDeviceInterfaceStatic(interface, ip, mask, gateway, dns);
}

// One call carries both values, so a caller that means to change just one has to supply the other
// too, for instance from XgetDanteDeviceLatencyFPP().
void XPhysicalDevice::XconfigDeviceUnicastPerformance(std::uint64_t latency, std::uint64_t fpp)
{
    if (auto* dante = xdanteProxy())
        dante->XconfigDeviceUnicastPerformance(latency, fpp);
}

// The receiving channel is given by number but the source by the names of its channel and device.
// XconfigClearDeviceReceiveChannel() is the counterpart and needs the number alone.
void XPhysicalDevice::XconfigConnectDeviceReceiveChannel(std::uint32_t channel, const juce::String& txChannel, const juce::String& txDevice)
{
    if (auto* dante = xdanteProxy())
        dante->XconfigConnectDeviceReceiveChannel(channel, txChannel, txDevice);
}

void XPhysicalDevice::XconfigClearDeviceReceiveChannel(std::uint32_t channel)
{
    if (auto* dante = xdanteProxy())
        dante->XconfigClearDeviceReceiveChannel(channel);
}

void XPhysicalDevice::XconfigSetDeviceReceiveChannelName(std::uint32_t channel, const juce::String& name)
{
    if (auto* dante = xdanteProxy())
        dante->XconfigSetDeviceReceiveChannelName(channel, name);
}

void XPhysicalDevice::XconfigSetDeviceTransmitChannelLabel(std::uint32_t channel, const juce::String& label)
{
    if (auto* dante = xdanteProxy())
        dante->XconfigSetDeviceTransmitChannelLabel(channel, label);
}

void XPhysicalDevice::XconfigSetDeviceReceiveChannelMute(std::uint32_t channel, bool mute)
{
    if (auto* dante = xdanteProxy())
        dante->XconfigSetDeviceReceiveChannelMute(channel, mute);
}

void XPhysicalDevice::XconfigSetDeviceTransmitChannelMute(std::uint32_t channel, bool mute)
{
    if (auto* dante = xdanteProxy())
        dante->XconfigSetDeviceTransmitChannelMute(channel, mute);
}

void XPhysicalDevice::XconfigSetDeviceTransmitChannelEnable(std::uint32_t channel, bool enable)
{
    if (auto* dante = xdanteProxy())
        dante->XconfigSetDeviceTransmitChannelEnable(channel, enable);
}

// Sends the name to the Dante proxy only; neither the component's name nor the main proxy's is set
// here. An identity message from the Dante proxy passes its name to the listeners, while
// XgetDeviceName() keeps answering with the main proxy's name.
void XPhysicalDevice::XconfigSetDeviceName(const juce::String& name)
{
    if (auto* dante = xdanteProxy())
        dante->XconfigSetDeviceName(name);
}
