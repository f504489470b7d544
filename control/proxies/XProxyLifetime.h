#pragma once
// How the proxy managers keep a proxy alive while they use it and let it go when they remove
// it. A manager's use of a proxy counts as a running command from the look-up under the
// manager's lock until the handler is done with it, and a removed proxy is deleted only after
// every command on it has ended, so that nobody deletes a proxy under a worker or a handler.
// Work that waits for the network (a request and its round trips) is done without a use: it
// reaches the proxy anew, for a moment, for each step that needs it.
#include "proxies/XDeviceProxy.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <functional>

/** One use of a proxy, counted as a running command while it is held. */
template <class Proxy>
class XProxyUse
{
public:
    explicit XProxyUse(Proxy* proxy = nullptr) { xtake(proxy); }
    ~XProxyUse() { xrelease(); }
    XProxyUse(const XProxyUse&) = delete;
    XProxyUse& operator=(const XProxyUse&) = delete;

    /** Under the manager's lock. */
    void take(Proxy* proxy)
    {
        xrelease();
        xtake(proxy);
    }
    Proxy* get() const { return m_proxy; }
    void release() { xrelease(); }

private:
    void xtake(Proxy* proxy)
    {
        m_proxy = proxy;
        if (m_proxy != nullptr)
            m_proxy->XremoteCommandStarted();
    }
    void xrelease()
    {
        if (m_proxy != nullptr)
            m_proxy->XremoteCommandEnded();
        m_proxy = nullptr;
    }

    Proxy* m_proxy = nullptr;
};

/** Runs fn on the device's proxy while it is still there, holding it meanwhile; false when it
    is gone (fn not run). Work made without holding a proxy reaches it through one for each of
    its steps on the proxy, and never waits for the network inside fn. */
template <class Proxy>
using XProxyReach = std::function<bool(const std::function<void(Proxy&)>&)>;

/** The hash of the managers' device-ID indexes. */
struct XProxyIDHash
{
    static int generateHash(long long key, int upperLimit) noexcept
    {
        return static_cast<int>(static_cast<unsigned long long>(key) % static_cast<unsigned long long>(upperLimit));
    }
};

namespace XProxyLifetime
{
/** The reach of a caller that holds the proxy itself (a command running on it): always there. */
template <class Proxy>
XProxyReach<Proxy> XreachHeld(Proxy& proxy)
{
    return [&proxy](const std::function<void(Proxy&)>& fn) {
        fn(proxy);
        return true;
    };
}

/** The reach of a manager for work that the proxy numbered instance (XgetInstanceNumber)
    handed out: lookUp takes the device's proxy into use under the manager's lock (or leaves the
    use empty when there is none), for each step anew; the use ends with the step. A step runs
    only on that proxy: once it is removed, the device's ID may name another one (the device
    back at another address, with another model, a duplicate), which the work knows nothing of
    and whose state it must not overwrite, and which may even sit at the freed proxy's address. */
template <class Proxy, class LookUp>
XProxyReach<Proxy> XreachByLookUp(std::uint64_t instance, LookUp lookUp)
{
    return [instance, lookUp](const std::function<void(Proxy&)>& fn) {
        XProxyUse<Proxy> use;
        lookUp(use);
        if (use.get() == nullptr || use.get()->XgetInstanceNumber() != instance)
            return false;
        fn(*use.get());
        return true;
    };
}

/** Runs fn on the proxy that reach finds, when it is a Derived; whether it ran. */
template <class Derived, class Proxy, class Fn>
bool XreachAs(const XProxyReach<Proxy>& reach, Fn&& fn)
{
    bool reached = false;
    reach([&](Proxy& proxy) {
        if (auto* derived = dynamic_cast<Derived*>(&proxy))
        {
            fn(*derived);
            reached = true;
        }
    });
    return reached;
}

/** Deletes a proxy that no index holds any more, the one way every deleter of a device proxy
    goes (a manager's removal, its destructor, the engine's shutdown through it): waits for the
    commands running on it, takes it off the tick without the went-offline work and waits for a
    call of the tick under way (whatever the online flag said: the tick's own offline step may
    be running, the flag already off, its work not yet queued), so that no new command starts;
    waits again for what the tick started, and deletes it with the message thread held. The
    caller holds no lock. */
inline void XdeleteRemovedProxy(XDeviceProxy* proxy)
{
    proxy->XendRetryPauses();
    proxy->XwaitForRunningCommands(-1);
    proxy->XleaveTickForRemoval();
    proxy->XwaitForRunningCommands(-1);
    // The message thread may be delivering one of the proxy's broadcasts: JUCE lets a
    // broadcaster go only on that thread or under its lock.
    XBaseProxy::XdeleteOnMessageThreadTerms(proxy);
}
} // namespace XProxyLifetime
