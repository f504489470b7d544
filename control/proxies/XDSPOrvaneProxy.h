#pragma once
// The parameter proxy of a device of the maker's own two families. The key's DSP device type
// picks the protocol: 0 a Pellanor device (XPellanorService), 1 a Dravik device
// (XDravikService, by the key's target string; its processor type picks a DSP value "/DSP/",
// a controller value "/CTL/" or a byte value "/D_B/").
//
// Users may subscribe to the pushed updates of a Dravik target; the subscriptions are
// counted, so that the device is told once however many users subscribe, and the proxy
// manager is told through XDSPOrvaneProxyListener, so that the targets of a device are
// subscribed again when its update connection is opened anew.
#include "proxies/XDSPProxy.h"

#include "foundation/OrvaneValueDataType.h"
#include "parameter/XDSPOrvaneParameterID.h"

#include <mutex>

class XDSPOrvaneProxyListener
{
public:
    virtual ~XDSPOrvaneProxyListener() = default;
    virtual void XDSPSubscriptionStateChangedHandler(unsigned long long deviceID, juce::String& target,
                                                     bool subscribed) = 0;
};

class XDSPOrvaneProxy : public XDSPProxy
{
public:
    XDSPOrvaneProxy() = default;
    ~XDSPOrvaneProxy() override = default;

    /** Copies an own-family key and resolves its device at once; takes the value type of
        control-module parameters from the manager's cache. */
    void XinitializeDSPProxyObject(XDSPParameterID* id) override;
    /** From the Pellanor, else the Dravik proxy manager; cached. */
    XDeviceID* XgetDeviceIDCache() override;
    void XclearDeviceIDCache() override;
    void XobtainDSPWriteCommandString(juce::var value, juce::String& out) override;
    void XobtainDSPReadCommandString(juce::String& out) override;

    /** The key's target string; empty without an own-family key. */
    const juce::String& XgetProtocolControlString() const;
    OrvaneValueDataType XgetProxyValueType() const { return m_valueType; }
    /** Dravik parameters of module types 1 and 9. */
    bool XsupportUpdateSubscription() const;

    /** Counted: the first subscribe and the last unsubscribe reach the device (when it is
        known) and the listeners (always). Nothing for a key without subscriptions. */
    void XsubscribeDSPNetworkUpdate(bool subscribe);
    int XgetSubscriptionCount() const;
    bool XneedSubscriptionToNetworkUpdate() const { return XgetSubscriptionCount() > 0; }

    void XaddSubscriptionListener(XDSPOrvaneProxyListener* listener);
    void XremoteSubscriptionListener(XDSPOrvaneProxyListener* listener);

protected:
    bool xDSPWrite() override;
    bool xDSPRead() override;

private:
    XDSPOrvaneParameterID* xkey() const { return dynamic_cast<XDSPOrvaneParameterID*>(m_parameter.get()); }
    void xtellListeners(bool subscribed);

    mutable std::mutex m_subscriptionLock;
    int m_subscriptionCount = 0;
    OrvaneValueDataType m_valueType = OrvaneValueDataTypeInteger;
    juce::Array<XDSPOrvaneProxyListener*> m_listeners;
    std::mutex m_listenerLock;
    juce::CriticalSection m_sendLock;
};
