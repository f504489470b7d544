#pragma once
// A device of the physical-device registry: a named component wrapping the live proxy of a
// device found on the network (not owned: the proxy manager keeps its proxies) and, for a
// device that carries a Dante module, the module's proxy beside it. It keeps no device state
// of its own: every getter reads the proxy at the time of the call. It turns the proxies'
// action letters into calls on its status listeners, the design devices mapped onto it; the
// online flag and ready status are cached only so that listeners hear of real changes.
#include "model/XNamedComponent.h"

#include "proxies/XDeviceProxy.h"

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

class XPhysicalDevice : public XNamedComponent
{
public:
    static const juce::String C_3rdPartyVendorName;     // "Unknown"
    static const juce::String C_deviceDefaultImageName; // "device_default_png"
    static constexpr int C_defaultNetworkViewGUIObjectID = 410000;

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

    // ---- Listeners (no duplicates, no lock: the message thread or its lock) ----------------------
    void XaddOnlineStatusChangedListener(XPhysicalDeviceStatusListener* l) { m_onlineListeners.add(l); }
    void XremoveOnlineStatusChangedListener(XPhysicalDeviceStatusListener* l) { m_onlineListeners.remove(l); }
    void XaddNameChangedListener(XPhysicalDeviceStatusListener* l) { m_nameListeners.add(l); }
    void XremoveNameChangedListener(XPhysicalDeviceStatusListener* l) { m_nameListeners.remove(l); }

    // ---- Proxies --------------------------------------------------------------------------------
    XDeviceProxy* XgetDeviceProxy() const { return m_proxy; }
    XDanteDeviceProxy* XgetAuxDanteProxy() const { return m_danteProxy; }
    bool XhasDanteProxy() const { return m_danteProxy != nullptr; }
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
    const unsigned char* XgetDeviceMac() const;
    const unsigned char* XgetDeviceIp() const;
    const unsigned char* XgetDeviceSubnetMask() const;
    const unsigned char* XgetDeviceGateway() const;
    bool XgetDeviceDHCPEnableFlag() const;

    virtual int XgetNetworkViewGUIObjectID() const;
    virtual juce::String XgetDeviceVendor() const;
    virtual juce::String XgetDeviceImageName() const;
    virtual juce::String XgetDeviceSerialNumber() const;
    virtual juce::String XgetDeviceVersionString() const;
    virtual juce::String XgetDeviceFullVersionString() const;
    virtual int XgetNumIOPoints(OrvaneIOType type, OrvaneIOBehavior behavior) const;

    // ---- The Dante part: the attached Dante proxy's values (defaults without one) ---------------
    virtual int XgetDanteNumOfInterface() const;
    virtual const unsigned char* XgetDanteDeviceIp(int interface) const;
    virtual const unsigned char* XgetDanteDeviceSubnetMask(int interface) const;
    virtual const unsigned char* XgetDanteDeviceGateway(int interface) const;
    virtual bool XgetDanteDeviceDHCP(int interface) const;

protected:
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

    /** The status test of the proxy, or false without one. */
    bool xtest(bool (XDeviceProxy::*test)() const) const { return m_proxy != nullptr && (m_proxy->*test)(); }

    XDeviceProxy* m_proxy = nullptr;
    XDanteDeviceProxy* m_danteProxy = nullptr;
    bool m_online = false;
    OrvaneDeviceReadyStatus m_readyStatus = OrvaneDeviceReadyStatus_NotReady;
    juce::ListenerList<XPhysicalDeviceStatusListener> m_onlineListeners;
    juce::ListenerList<XPhysicalDeviceStatusListener> m_nameListeners;
};
