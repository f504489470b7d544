#pragma once
// The proxies of the Cantorelle family: DSP processors found by service discovery and
// controlled over HTTP with JSON bodies (XCantorelleService). The family's base keeps the
// device model's definition and turns every change of the online state into the came-online
// or went-offline command on a worker of the proxy pool; it carries out no command itself.
#include "proxies/XDeviceProxy.h"

#include <atomic>

class XDravikDeviceDefinition;

class XCantorelleDeviceProxy : public XDeviceProxy
{
public:
    /** Takes the identity over; the definition is set by the manager right after. */
    explicit XCantorelleDeviceProxy(XDeviceID* identity);
    ~XCantorelleDeviceProxy() override = default;

    virtual void XsetDeviceDefinitionCache(XDravikDeviceDefinition* definition) { m_definition = definition; }
    XDravikDeviceDefinition* XgetDeviceDefinitionCache() const { return m_definition.load(); }

    /** As the base, and on a change of the online flag queues command 6 (online) or 7
        (offline) on a worker of the pool. */
    bool XsetDeviceOnlineStatus(bool online) override;
    /** On a change: action 2, and the network tick joined (online) or left (offline). */
    bool XsetProxyOnlineStatus(bool online) override;

private:
    std::atomic<XDravikDeviceDefinition*> m_definition { nullptr };
};

/** The proxy of a Cantorelle DSP device. */
class XCantorelleDSPDeviceProxy : public XCantorelleDeviceProxy
{
public:
    using XCantorelleDeviceProxy::XCantorelleDeviceProxy;
};
