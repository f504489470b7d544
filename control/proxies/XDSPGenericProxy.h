#pragma once
// The parameter proxy of a device driven by a protocol described in XML (protocol IDs
// 2,000,000 to 3,999,999, through XGenericDSPService) or by a Lua device driver (4,000,000
// to 5,999,999). Its values come back through the proxy manager (XDSPGenericDataUpdated and
// the drivers' deliveries); a read only sends the read message.
//
// A described write message may carry the current values of other parameters of the same
// device ("dynamic" fields): for each the proxy keeps a key, made from its own key with the
// field's fixed key attributes, and takes that parameter's value from its proxy before every
// write.
#include "proxies/XDSPProxy.h"

#include "parameter/XDSPGenericParameterID.h"

#include <functional>
#include <memory>
#include <vector>

class XGenericProtocolDefinition;
class XGenericProtocolDescription;
class XGenericMessageDescription;
class XObjectDefinition;

class XDSPGenericProxy : public XDSPProxy
{
public:
    static constexpr unsigned int C_noProtocol = 9999999;

    /** Hands a write of a Lua-driven parameter to its driver: true when the device at the IP
        text has a running driver that took it. Set by the Lua runtime (which lies above the
        proxies); unset, such writes are taken without effect. */
    using LuaWriteHandler = std::function<bool(const juce::String& deviceIP, XDSPGenericParameterID* key,
                                               const juce::var& value)>;
    static void XsetLuaWriteHandler(LuaWriteHandler handler);

    XDSPGenericProxy() = default;
    ~XDSPGenericProxy() override;

    /** Copies the key and binds it to its protocol. */
    void XinitializeDSPProxyObject(XDSPParameterID* id) override;
    XDeviceID* XgetDeviceIDCache() override { return nullptr; }
    void XclearDeviceIDCache() override {}

    /** Binds the proxy to its protocol as the definition libraries hold it now; a generic
        proxy counts as validated from then on. */
    void XreInitializeGenericProtocolDescription();

    unsigned int XgetProtocolID() const { return m_protocolID; }
    /** Copies of the dynamic keys and their last values. */
    int XgetNumberOfDynamicKeys() const;
    juce::int64 XgetDynamicProxyKey(int index) const;
    juce::var XgetDynamicValue(int index) const;
    bool XisBoundToProtocol() const;
    bool XisBoundToLuaDriver() const;

protected:
    bool xDSPWrite() override;
    bool xDSPRead() override;

private:
    XDSPGenericParameterID* xkey() const { return dynamic_cast<XDSPGenericParameterID*>(m_parameter.get()); }
    void xreleaseDynamicLocked();
    /** Fetches the current values of the dynamic parameters from their proxies; the binding
        lock is not held meanwhile (the manager's lock is taken). */
    void xupdateDynamicValues();
    /** Sends the message by the protocol's transport with the dynamic values; the send lock
        and the binding lock are held. False (the line of the transport logged) on failure. */
    bool xsendLocked(XGenericMessageDescription* message, XGenericMessageDescription* reply,
                     XDSPGenericParameterID* key, const juce::var& value, const char* tcpFailure,
                     const char* udpFailure);

    juce::CriticalSection m_sendLock;
    // Guards the binding (definition, description, messages, dynamic keys and values): it is
    // changed by the manager under its lock and read by the workers' sends.
    mutable juce::CriticalSection m_bindingLock;
    std::vector<std::unique_ptr<XDSPGenericParameterID>> m_dynamicKeys;
    std::vector<std::unique_ptr<juce::var>> m_dynamicValues;
    unsigned int m_protocolID = C_noProtocol;
    XGenericProtocolDefinition* m_protocolDefinition = nullptr;
    XGenericProtocolDescription* m_protocolDescription = nullptr;
    XGenericMessageDescription* m_writeMessage = nullptr;
    XGenericMessageDescription* m_writeReplyMessage = nullptr;
    XGenericMessageDescription* m_readMessage = nullptr;
    XGenericMessageDescription* m_readReplyMessage = nullptr;
    XObjectDefinition* m_luaDriverDefinition = nullptr;
};
