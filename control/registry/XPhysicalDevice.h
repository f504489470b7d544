#pragma once
// A device of the physical-device registry: a named component wrapping the live proxy of a
// device found on the network (not owned: the proxy manager keeps its proxies) and, for a
// device that carries a Dante module, the module's proxy beside it. A proxy that its manager
// has deleted (a manager that goes deletes its proxies without announcing them) reads as no
// proxy: the device holds both through weak references and never touches a deleted one. It keeps no device state
// of its own: every getter reads the proxy at the time of the call. It turns the proxies'
// action letters into calls on its status listeners, the design devices mapped onto it; the
// online flag and ready status are cached only so that listeners hear of real changes.
#include "model/XNamedComponent.h"

#include "proxies/XDanteDeviceProxy.h"
#include "proxies/XDeviceProxy.h"

#include <atomic>
#include <cstdint>

/** What a design device learns of the physical device it is mapped to. */
class XPhysicalDeviceStatusListener
{
public:
    virtual ~XPhysicalDeviceStatusListener() = default;
    virtual void XdeviceOnlineStatusChangedHandler(XComponent*, bool) {}
    virtual void XdeviceReadyStatusChangedHandler(XComponent*, OrvaneDeviceReadyStatus) {}
    virtual void XdeviceNameChangedHandler(XComponent*, const juce::String&) {}
    virtual void XdeviceDanteComponentAddedHandler(XComponent*) {}
    virtual void XdeviceStatusFlagChangedHandler(XComponent*) {}
    virtual void XdeviceLocalStatusFlagChangedHandler(XComponent*) {}
    virtual void XdeviceNetworkTestResultChangedHandler(XComponent*) {}
    /** Raised by the older family's devices. */
    virtual void XdeviceUSBStatusChangedHandler(XComponent*, bool, bool) {}
    virtual void XdeviceDestroyedHandler(XComponent*) {}
};

/** What a design device learns of the Dante part of the physical device it is mapped to.
    confirmed is false for a changed value and true for a value that came back unchanged after
    a request to change it. */
class XPhysicalDanteDeviceStatusListener
{
public:
    virtual ~XPhysicalDanteDeviceStatusListener() = default;
    virtual void XdeviceDanteIdentityChangedHandler(const juce::String&, const juce::String&, const juce::String&) {}
    virtual void XdeviceDanteInterfaceChangedHandler(int, int, const unsigned char*, const unsigned char*) {}
    virtual void XdeviceDanteDeviceOnlineStatusChangedHandler(XComponent*, bool) {}
    virtual void XdeviceDanteInterfaceOnlineStatusChangedHandler(int, bool, int) {}
    virtual void XdeviceDanteDeviceDetailChangedHandler() {}
    virtual void XdeviceDanteNumberIOChangedHandler(int, int) {}
    virtual void XdeviceDanteTransmitNameChanged(bool, int, const juce::String&) {}
    virtual void XdeviceDanteTransmitLabelChanged(bool, int, const juce::String&) {}
    virtual void XdeviceDanteTransmitEnabledChanged(bool, int, bool) {}
    virtual void XdeviceDanteTransmitMuteChanged(bool, int, bool) {}
    virtual void XdeviceDanteTransmitSamplingChanged(int, int) {}
    virtual void XdeviceDanteReceiveNameChanged(bool, int, const juce::String&) {}
    virtual void XdeviceDanteReceiveMuteChanged(bool, int, bool) {}
    virtual void XdeviceDanteReceiveConnectionChanged(bool, int, const juce::String&) {}
    virtual void XdeviceDanteReceiveSamplingChanged(int, int) {}
    virtual void XdeviceDanteUnicastLatencyChanged() {}
    virtual void XdeviceDanteClockingStatusChanged() {}
    virtual void XdeviceDanteIfstatChanged(int) {}
};

class XPhysicalDevice : public XNamedComponent
{
public:
    static const juce::String C_3rdPartyVendorName;     // "Unknown"
    static const juce::String C_deviceDefaultImageName; // "device_default_png"
    static constexpr int C_defaultNetworkViewGUIObjectID = 410000;
    /** What the lists of available rates and encodings are without a Dante proxy. */
    static const XDanteDeviceID::NumberList C_emptyAvailableList;

    /** Listens to the proxy's change and action messages; the proxy may be null. */
    explicit XPhysicalDevice(XDeviceProxy* proxy);
    /** Tells the status listeners, then leaves the proxies' broadcasters. */
    ~XPhysicalDevice() override;

    /** The base initialisation, then the proxy's device name as the component name. */
    void XobjectInitialize() override;
    /** Refused with a line: a copy would wrap the same device twice. */
    void XobjectClone(XBaseObject* target, bool flag) override;
    /** Relays the proxies' action letters to the listeners (see the .cpp). */
    void actionListenerCallback(const juce::String& message) override;

    // ---- Listeners (no duplicates; from any thread) ----------------------------------------------
    void XaddOnlineStatusChangedListener(XPhysicalDeviceStatusListener* l) { m_onlineListeners.add(l); }
    void XremoveOnlineStatusChangedListener(XPhysicalDeviceStatusListener* l) { m_onlineListeners.remove(l); }
    void XaddNameChangedListener(XPhysicalDeviceStatusListener* l) { m_nameListeners.add(l); }
    void XremoveNameChangedListener(XPhysicalDeviceStatusListener* l) { m_nameListeners.remove(l); }
    void XaddDanteUpdatedListener(XPhysicalDanteDeviceStatusListener* l) { m_danteListeners.add(l); }
    void XremoveDanteUpdatedListener(XPhysicalDanteDeviceStatusListener* l) { m_danteListeners.remove(l); }
    void XaddDanteDetailUpdatedListener(XPhysicalDanteDeviceStatusListener* l) { m_danteDetailListeners.add(l); }
    void XremoveDanteDetailUpdatedListener(XPhysicalDanteDeviceStatusListener* l) { m_danteDetailListeners.remove(l); }

    // ---- Proxies --------------------------------------------------------------------------------
    /** The proxies, each null once deleted. */
    XDeviceProxy* XgetDeviceProxy() const { return m_proxyAlive != nullptr ? m_proxy : nullptr; }
    XDanteDeviceProxy* XgetAuxDanteProxy() const { return m_danteProxyAlive != nullptr ? m_danteProxy : nullptr; }
    bool XhasDanteProxy() const { return XgetAuxDanteProxy() != nullptr; }
    /** Leaves the broadcasters of the Dante proxy attached so far, listens to the new one (may
        be null) and tells the status listeners, on every call. */
    void XsetDanteAuxDeviceProxy(XDanteDeviceProxy* proxy);
    /** Stores the status first, so that the proxy's ready action finds it cached and no
        listener hears of a status set here; nothing without a proxy. */
    void XsetDeviceReadyStatus(OrvaneDeviceReadyStatus status);

    // ---- Identity and status, read from the proxy --------------------------------------------
    std::uint64_t XgetDeviceID() const;
    XDeviceID* XgetDeviceIDObj() const;
    juce::String XgetDeviceName() const;
    juce::String XgetDeviceModel() const;
    juce::String XgetDeviceModelDescription() const;
    bool XisWanBasedDevice() const;
    /** The proxy's online status; the cached flag without a proxy. */
    bool XisDeviceOnline() const;
    bool XgetDeviceOnline() const;
    OrvaneDeviceReadyStatus XisDeviceReady() const;
    bool XisDeviceLoadingInProgress() const;
    bool XisDeviceBusy() const;
    bool XisDeviceFlashing() const;
    bool XisDeviceMute() const;
    bool XisDeviceOverheat() const;
    bool XisDeviceDSPError() const;
    bool XisDeviceDSPCore1Overload() const;
    bool XisDeviceDSPCore2Overload() const;
    bool XisDeviceSamplingRateMismatch() const;
    bool XisDeviceRecoveryInProgress() const;
    bool XisDeviceFirmwareUpgradeError() const;
    bool XisDeviceFaultDCVoltage() const;
    bool XisDeviceFaultOverCurrent() const;
    bool XisDeviceFaultOverVoltage() const;
    bool XisDeviceFaultUnderVoltage() const;
    bool XisDeviceFaultOverTempShutdown() const;
    bool XisDeviceFaultOverTempWarning() const;
    bool XisDeviceFaultAmpShutdown() const;
    bool XisDeviceDanteError() const;
    bool XisDeviceRTCError(bool& ahead) const;
    std::uint32_t XgetDeviceStatusFlag() const;
    std::uint32_t XgetDeviceLocalStatusFlag() const;
    /** Copies of the device's addresses; none without a proxy and record. */
    std::optional<XMacAddress> XgetDeviceMac() const;
    std::optional<XIPAddress> XgetDeviceIp() const;
    std::optional<XIPAddress> XgetDeviceSubnetMask() const;
    std::optional<XIPAddress> XgetDeviceGateway() const;
    bool XgetDeviceDHCPEnableFlag() const;

    virtual int XgetNetworkViewGUIObjectID() const;
    virtual juce::String XgetDeviceVendor() const;
    virtual juce::String XgetDeviceImageName() const;
    virtual juce::String XgetDeviceSerialNumber() const;
    virtual juce::String XgetDeviceVersionString() const;
    virtual juce::String XgetDeviceFullVersionString() const;
    virtual int XgetNumIOPoints(OrvaneIOType type, OrvaneIOBehavior behavior) const;

    // ---- The Dante part: the values of the Dante proxy (defaults without one). The getters of an
    // ---- interface take 0 and 1 only; another number is logged and answers the default.
    virtual juce::String XgetDanteDeviceName() const;
    virtual juce::String XgetDanteDeviceVendor() const;
    virtual juce::String XgetDanteDeviceProductType() const;
    virtual juce::String XgetDanteDeviceProductVersion() const;
    virtual juce::String XgetDanteDeviceModelName() const;
    virtual juce::String XgetDanteDeviceSWVersion() const;
    virtual juce::String XgetDanteDeviceFWVersion() const;
    virtual std::uint64_t XgetDanteDeviceSRate() const;
    virtual std::uint64_t XgetDanteDeviceEnc() const;
    virtual std::uint64_t XgetDanteDeviceUnicastLatency() const;
    virtual std::uint64_t XgetDanteDeviceLatencyFPP() const;
    virtual std::uint64_t XgetDanteDeviceLatencyMin() const;
    virtual std::uint32_t XgetDanteDeviceCapability() const;
    virtual OrvaneDanteClockServoState XgetDanteDeviceClockServoState() const;
    virtual juce::String XgetDanteDeviceClockServoStateName() const;
    virtual bool XgetDanteDeviceClockPreferredMaster() const;
    virtual std::int32_t XgetDanteDeviceClockDrift() const;
    virtual std::int32_t XgetDanteDeviceClockMaxDrift() const;
    virtual std::uint16_t XgetDanteDeviceClockCapabilityFlag() const;
    virtual int XgetDanteNumOfInterface() const;
    virtual int XgetDanteNumOfInput() const;
    virtual int XgetDanteNumOfOutput() const;
    virtual XDanteDeviceID::NumberList XgetDanteDeviceAvailableSRate() const;
    virtual XDanteDeviceID::NumberList XgetDanteDeviceAvailabeEnc() const;
    virtual OrvaneDanteClockState XgetDanteDeviceClockState(int interface) const;
    virtual juce::String XgetDanteDeviceClockStateName(int interface) const;
    virtual bool XgetDanteInterfaceOnline(int interface) const;
    virtual std::optional<XIPAddress> XgetDanteDeviceIp(int interface) const;
    virtual std::optional<XIPAddress> XgetDanteDeviceSubnetMask(int interface) const;
    virtual std::optional<XIPAddress> XgetDanteDeviceGateway(int interface) const;
    virtual std::optional<XIPAddress> XgetDanteDeviceDNS(int interface) const;
    virtual bool XgetDanteDeviceDHCP(int interface) const;
    virtual std::optional<XMacAddress> XgetDanteDeviceMac(int interface) const;
    virtual std::uint32_t XgetDanteInterfaceSpeed(int interface) const;
    virtual std::uint32_t XgetDanteInterfaceTxUtil(int interface) const;
    virtual std::uint32_t XgetDanteInterfaceTxError(int interface) const;
    virtual std::uint32_t XgetDanteInterfaceRxUtil(int interface) const;
    virtual std::uint32_t XgetDanteInterfaceRxError(int interface) const;
    virtual std::uint16_t XgetDanteInterfaceFlags(int interface) const;
    virtual const juce::String* XgetDanteTransmitChannelNames() const;
    virtual const juce::String* XgetDanteTransmitChannelLabels() const;
    virtual const bool* XgetDanteTransmitChannelMuteStates() const;
    virtual const bool* XgetDanteTransmitChannelEnableStates() const;
    virtual const std::uint32_t* XgetDanteTransmitChannelSamplingRates() const;
    virtual const juce::String* XgetDanteReceiveChannelNames() const;
    virtual const juce::String* XgetDanteReceiveConnectionNames() const;
    virtual const bool* XgetDanteReceiveChannelMuteStates() const;
    virtual const std::uint32_t* XgetDanteReceiveChannelSamplingRates() const;
    virtual juce::String XgetDanteTransmitChannelName(int channel) const;
    virtual juce::String XgetDanteTransmitChannelLabel(int channel) const;
    virtual bool XgetDanteTransmitChannelMuteState(int channel) const;
    virtual bool XgetDanteTransmitChannelEnableState(int channel) const;
    virtual std::uint32_t XgetDanteTransmitChannelSamplingRate(int channel) const;
    virtual juce::String XgetDanteReceiveChannelName(int channel) const;
    virtual juce::String XgetDanteReceiveConnectionName(int channel) const;
    virtual bool XgetDanteReceiveChannelMuteState(int channel) const;
    virtual std::uint32_t XgetDanteReceiveChannelSamplingRate(int channel) const;
    virtual void XenableDanteIfstatPeriodicQuery(bool enable);
    virtual void XcleanupAndDisconnectDevice();
    virtual void XsendDeviceSoftReset();
    virtual void XsendDeviceIdentify();
    virtual void XsendDeviceIfstatQuery();
    virtual void XsendDeviceIfstatClearError();
    virtual void XconfigDeviceClockingPerferredMaster(bool on);
    virtual void XconfigDeviceClockingSlaveOnly(bool on);
    virtual void XconfigDeviceSamplingRate(std::uint64_t rate);
    virtual void XconfigDeviceEncodingFormat(std::uint64_t encoding);
    virtual void XconfigDeviceInterfaceDynamic(int interface);
    virtual void XconfigDeviceInterfaceStatic(int interface, int ip, int mask, int gateway, int dns);
    virtual void XconfigDeviceUnicastPerformance(std::uint64_t latency, std::uint64_t fpp);
    virtual void XconfigConnectDeviceReceiveChannel(std::uint32_t channel, const juce::String& txChannel, const juce::String& txDevice);
    virtual void XconfigClearDeviceReceiveChannel(std::uint32_t channel);
    virtual void XconfigSetDeviceReceiveChannelName(std::uint32_t channel, const juce::String& name);
    virtual void XconfigSetDeviceTransmitChannelLabel(std::uint32_t channel, const juce::String& label);
    virtual void XconfigSetDeviceReceiveChannelMute(std::uint32_t channel, bool mute);
    virtual void XconfigSetDeviceTransmitChannelMute(std::uint32_t channel, bool mute);
    virtual void XconfigSetDeviceTransmitChannelEnable(std::uint32_t channel, bool enable);
    virtual void XconfigSetDeviceName(const juce::String& name);

protected:
    /** The Dante proxy the Dante getters, commands and setters use: here the attached one
        (null without it); a stand-alone Dante device uses its own device proxy instead. */
    virtual XDanteDeviceProxy* xdanteProxy() const;
    /** The Dante proxy whose letters are relayed: the device proxy itself for a stand-alone
        Dante device, else the attached one; null without either. */
    XDanteDeviceProxy* xrelayedDanteProxy() const;
    /** How the refusal of an interface number names the getter's class. */
    virtual juce::String xinterfaceLogPrefix() const;
    /** The cached online flag and ready status, which the relay compares with the proxy's. */
    bool xcachedOnline() const { return m_online; }
    /** Calls the operation on every online-status listener. */
    template <class Call>
    void xcallStatusListeners(Call&& call)
    {
        m_onlineListeners.call(call);
    }

private:
    /** Leaves the broadcasters of the attached Dante proxy and forgets it. */
    void xdetachDanteProxy();
    /** The letters of the Dante part (see the .cpp). */
    void xrelayDanteAction(const juce::String& message);
    /** Interface 0 or 1; another is logged under the prefix and the getter's name. */
    bool xvalidInterface(int interface, const juce::String& prefix, const char* getter) const;

    /** The status test of the proxy, or false without one. */
    bool xtest(bool (XDeviceProxy::*test)() const) const
    {
        auto* proxy = XgetDeviceProxy();
        return proxy != nullptr && (proxy->*test)();
    }

    // Each proxy with the weak reference that tells whether it still exists (a proxy's action
    // broadcaster is the part that knows).
    XDeviceProxy* m_proxy = nullptr;
    juce::WeakReference<juce::ActionBroadcaster> m_proxyAlive;
    XDanteDeviceProxy* m_danteProxy = nullptr;
    juce::WeakReference<juce::ActionBroadcaster> m_danteProxyAlive;
    // Set through the device on its user's thread, compared and set by the relay on the
    // message thread.
    std::atomic<bool> m_online { false };
    std::atomic<OrvaneDeviceReadyStatus> m_readyStatus { OrvaneDeviceReadyStatus_NotReady };
    // The lists are guarded: the message thread relays through them while the design devices
    // attach and detach on their own threads, and a listener that has left a list (its remove
    // waits for a relay in progress) hears nothing more.
    template <class Listener>
    using GuardedList = juce::ListenerList<Listener, juce::Array<Listener*, juce::CriticalSection>>;
    GuardedList<XPhysicalDeviceStatusListener> m_onlineListeners;
    GuardedList<XPhysicalDeviceStatusListener> m_nameListeners;
    GuardedList<XPhysicalDanteDeviceStatusListener> m_danteListeners;
    GuardedList<XPhysicalDanteDeviceStatusListener> m_danteDetailListeners;
};
