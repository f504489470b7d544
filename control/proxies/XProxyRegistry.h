#pragma once
// The part every family proxy manager has alike: the proxies it owns, by device ID and by the
// hash of the device name (32-bit for most families, 64-bit where the family asks for it), the
// lock that guards the two maps, and the listeners told of added and removed proxies.
//
// The lock guards the maps only; listeners are called, and proxies deleted, without it. The
// listener lock is taken inside the message-thread lock, never the other way round: the
// message thread edits the listener lists (the registry joins and leaves them there), and a
// listener may ask for the message-thread lock while it is told.
#include "proxies/XDSPProxyManager.h"
#include "proxies/XDeviceProxy.h"
#include "proxies/XProxyLifetime.h"
#include "proxies/XProxyManagerSupport.h"

#include "foundation/XLogger.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <mutex>
#include <vector>

template <class Proxy, class NameKey = int>
class XProxyRegistry
{
public:
    XProxyRegistry() = default;
    XProxyRegistry(const XProxyRegistry&) = delete;
    XProxyRegistry& operator=(const XProxyRegistry&) = delete;

protected:
    /** Deletes every proxy once, telling nobody; the parameter proxies let go of its identity
        first. Each goes as a removed one does (XProxyLifetime::XdeleteRemovedProxy): after the
        commands running on it, off the tick, and under the message-thread lock. */
    ~XProxyRegistry()
    {
        std::vector<Proxy*> all;
        {
            const juce::ScopedLock lock(m_lock);
            all = XProxyManagerSupport::XuniqueProxies<Proxy>(m_proxiesByID, m_proxiesByName);
            m_proxiesByID.clear();
            m_proxiesByName.clear();
        }
        for (auto* proxy : all)
        {
            XDSPProxyManager::XclearDeviceIDCaches(proxy->XgetDeviceID());
            XProxyLifetime::XdeleteRemovedProxy(proxy);
        }
    }

    static NameKey xnameKey(const juce::String& name)
    {
        if constexpr (sizeof(NameKey) == sizeof(juce::int64))
            return name.hashCode64();
        else
            return name.hashCode();
    }

    void xaddListener(juce::ListenerList<XProxyListener>& list, XProxyListener* listener)
    {
        const std::lock_guard<std::recursive_mutex> guard(m_listenerLock);
        list.add(listener);
    }
    void xremoveListener(juce::ListenerList<XProxyListener>& list, XProxyListener* listener)
    {
        const std::lock_guard<std::recursive_mutex> guard(m_listenerLock);
        list.remove(listener);
    }
    /** Calls every listener of the list with the proxy, on the calling thread. */
    template <class Handler>
    void xtell(juce::ListenerList<XProxyListener>& list, Proxy* proxy, Handler handler)
    {
        const std::lock_guard<std::recursive_mutex> guard(m_listenerLock);
        list.call([proxy, handler](XProxyListener& l) { (l.*handler)(proxy); });
    }

    /** Tells the added listeners of a proxy just added, or else updated, under the
        message-thread lock, while a map still holds it (it is in use while they are told);
        nobody is told when the lock cannot be gained or the proxy was removed meanwhile. The
        caller holds neither the lock nor a use of the proxy: a removal on the message thread
        may be waiting there for the uses to end. */
    void xannounceAddedOrUpdated(Proxy* proxy, bool added)
    {
        XProxyManagerSupport::XunderMessageLock([&] {
            XProxyUse<Proxy> told;
            if (xuseIfIndexed(told, proxy))
                xtell(m_addedListeners, proxy, added ? &XProxyListener::XproxyAddedHandler : &XProxyListener::XproxyUpdatedHandler);
        });
    }
    /** Tells the removed listeners of a proxy no map holds any more and has the parameter
        proxies let go of its identity (a send that copied it keeps the copy); the caller then
        deletes it. The lock is not held. */
    void xannounceRemoved(Proxy* proxy)
    {
        // Told under the message-thread lock when there is one to gain (the listeners are views
        // and the registry); a removal is told in any case, so that nobody keeps the pointer.
        auto tell = [this, proxy] { xtell(m_removedListeners, proxy, &XProxyListener::XproxyRemovedHandler); };
        if (!XProxyManagerSupport::XunderMessageLock(tell))
            tell();
        XDSPProxyManager::XclearDeviceIDCaches(proxy->XgetDeviceID());
    }
    /** Tells the removed listeners of a proxy no map holds any more and deletes it, as every
        removal does (XProxyLifetime::XdeleteRemovedProxy). The lock is not held. */
    void xdisposeRemoved(Proxy* proxy)
    {
        xannounceRemoved(proxy);
        XProxyLifetime::XdeleteRemovedProxy(proxy);
    }

    /** Whether the ID's proxy is offline and of another model than the identity says: such a
        device gets a new proxy. */
    template <class Identity>
    bool xisOfflineWithOtherModel(long long id, Identity* identity) const
    {
        const juce::ScopedLock lock(m_lock);
        return xisOutdatedLocked(m_proxiesByID[id], identity);
    }
    template <class Identity>
    static bool xisOutdatedLocked(const Proxy* proxy, Identity* identity)
    {
        return proxy != nullptr && !proxy->XgetProxyOnlineStatus() && !proxy->XcheckDeviceModelValid(identity);
    }

    /** A device back offline with another model gets a new proxy: the old one is taken out of
        both maps and announced removed under the message-thread lock, then deleted. When that
        lock cannot be gained (no message loop, or the calling thread is being stopped) it stays
        where it is, nobody told, and the proxy made for the device then takes its place in the
        maps (xaddDeviceProxy's duplicate lines). Answers the instance number of an outdated
        proxy so kept, for the caller to go on as if the device had none; 0 otherwise. The
        caller holds no lock: the manager's lock is taken inside the message-thread lock only. */
    template <class Identity>
    std::uint64_t xremoveOutdatedProxy(long long id, Identity* identity)
    {
        if (!xisOfflineWithOtherModel(id, identity))
            return 0;
        Proxy* removed = nullptr;
        const bool gained = XProxyManagerSupport::XunderMessageLock([&] {
            {
                const juce::ScopedLock lock(m_lock);
                auto* proxy = m_proxiesByID[id];
                if (!xisOutdatedLocked(proxy, identity))
                    return;
                xunindexLocked(proxy);
                removed = proxy;
            }
            xtell(m_removedListeners, removed, &XProxyListener::XproxyRemovedHandler);
        });
        if (removed != nullptr)
        {
            XDSPProxyManager::XclearDeviceIDCaches(removed->XgetDeviceID());
            XProxyLifetime::XdeleteRemovedProxy(removed);
            return 0;
        }
        if (gained)
            return 0; // no longer outdated meanwhile
        const juce::ScopedLock lock(m_lock);
        auto* kept = m_proxiesByID[id];
        return xisOutdatedLocked(kept, identity) ? kept->XgetInstanceNumber() : 0;
    }
    /** Under the lock: the ID's proxy, unless it is the outdated one numbered (see
        xremoveOutdatedProxy). */
    Proxy* xcurrentProxyLocked(long long id, std::uint64_t outdated) const
    {
        auto* proxy = m_proxiesByID[id];
        return proxy != nullptr && outdated != 0 && proxy->XgetInstanceNumber() == outdated ? nullptr : proxy;
    }

    /** Under the lock, once a new proxy was stored: true when a map holds it. Otherwise (neither
        a usable ID nor a name) nothing could find or delete it later, so it is deleted, the
        refusal logged with the manager's name, and false answered. */
    bool xkeepNewProxyLocked(Proxy* proxy, long long id, const char* manager)
    {
        if (xisIndexedLocked(proxy))
            return true;
        XLogger::Xlog(XLOG_ERROR, juce::String(manager) + "::XDeviceInfoReceived: Device ID " + juce::String(id)
                                      + " without name cannot be kept; proxy object NOT created!");
        delete proxy;
        return false;
    }

    Proxy* xproxyByID(long long id) const
    {
        const juce::ScopedLock lock(m_lock);
        return m_proxiesByID[id];
    }
    /** Null for an empty name. */
    Proxy* xproxyByName(const juce::String& name) const
    {
        if (name.isEmpty())
            return nullptr;
        const juce::ScopedLock lock(m_lock);
        return m_proxiesByName[xnameKey(name)];
    }
    /** Whether the ID has a proxy; online is set to its online status then (read under the
        lock: the proxy may go as soon as it is let go of). */
    bool xonlineStatusByID(long long id, bool& online) const
    {
        const juce::ScopedLock lock(m_lock);
        const auto* proxy = m_proxiesByID[id];
        if (proxy == nullptr)
            return false;
        online = proxy->XgetProxyOnlineStatus();
        return true;
    }
    XDeviceID* xidentityByID(long long id) const
    {
        const juce::ScopedLock lock(m_lock);
        auto* proxy = m_proxiesByID[id];
        return proxy != nullptr ? proxy->XgetDeviceIDObj() : nullptr;
    }

    /** The ID's proxy counted as in use (as a running command) until xrelease, so that no
        removal deletes it meanwhile; null when there is none. */
    Proxy* xuse(long long id) const
    {
        const juce::ScopedLock lock(m_lock);
        auto* proxy = m_proxiesByID[id];
        if (proxy != nullptr)
            proxy->XremoteCommandStarted();
        return proxy;
    }
    static void xrelease(Proxy* proxy)
    {
        if (proxy != nullptr)
            proxy->XremoteCommandEnded();
    }
    /** Takes the proxy into use when a map still holds it; false (nothing taken) otherwise. */
    bool xuseIfIndexed(XProxyUse<Proxy>& use, Proxy* proxy) const
    {
        const juce::ScopedLock lock(m_lock);
        use.take(xisIndexedLocked(proxy) ? proxy : nullptr);
        return use.get() != nullptr;
    }

    /** Under the lock: whether either map holds the proxy, and taking it out of both. */
    bool xisIndexedLocked(Proxy* proxy) const
    {
        return m_proxiesByID.containsValue(proxy) || m_proxiesByName.containsValue(proxy);
    }
    void xunindexLocked(Proxy* proxy)
    {
        m_proxiesByID.removeValue(proxy);
        m_proxiesByName.removeValue(proxy);
    }
    /** Under the lock: appends the proxy unless it is listed already. */
    static void xnoteDisplaced(std::vector<Proxy*>& displaced, Proxy* proxy)
    {
        if (std::find(displaced.begin(), displaced.end(), proxy) == displaced.end())
            displaced.push_back(proxy);
    }

    /** Whether the ID has a proxy and it is offline, so that it may be removed; otherwise logs
        why not (a warning beginning with the manager's name) and answers false. */
    bool xisRemovableOffline(std::uint64_t id, const char* manager) const
    {
        const juce::ScopedLock lock(m_lock);
        auto* proxy = m_proxiesByID[static_cast<long long>(id)];
        const char* refusal = proxy == nullptr ? "::XremoveOfflineProxy: Device Not found! Device ID:"
                              : proxy->XgetProxyOnlineStatus() ? "::XremoveOfflineProxy: Device is ONLINE! Device ID:"
                                                               : nullptr;
        if (refusal == nullptr)
            return true;
        XLogger::Xlog(XLOG_WARNING, juce::String(manager) + refusal + juce::String(id));
        return false;
    }

    /** Takes the ID's proxy out of both maps; null (nothing changed) when there is none. */
    Proxy* xtakeOut(long long id)
    {
        const juce::ScopedLock lock(m_lock);
        auto* proxy = m_proxiesByID[id];
        if (proxy != nullptr)
            xunindexLocked(proxy);
        return proxy;
    }

    /** Under the lock, before a proxy is made for an ID no map holds: whether the bound on the
        devices (XProxyManagerSupport::XDeviceBound) leaves room for it; the refusal is logged
        with the manager's name once each time the bound is reached. */
    bool xadmitNewDeviceLocked(long long id, const char* manager)
    {
        return m_deviceBound.XadmitLocked(juce::jmax(m_proxiesByID.size(), m_proxiesByName.size()), manager, id);
    }
    /** Under the lock: whether a new device would be admitted now (nothing logged). */
    bool xhasRoomForNewDeviceLocked() const
    {
        return juce::jmax(m_proxiesByID.size(), m_proxiesByName.size()) < m_deviceBound.XgetBound();
    }
    /** The most devices held (at least 1). */
    void xsetDeviceBound(int bound)
    {
        const juce::ScopedLock lock(m_lock);
        m_deviceBound.XsetBound(juce::jmax(1, bound));
    }

    mutable juce::CriticalSection m_lock;
    XProxyManagerSupport::XDeviceBound m_deviceBound;
    juce::HashMap<long long, Proxy*> m_proxiesByID { 101 };
    juce::HashMap<NameKey, Proxy*> m_proxiesByName { 101 };
    juce::ListenerList<XProxyListener> m_addedListeners;
    juce::ListenerList<XProxyListener> m_removedListeners;
    // The listener lists are edited and called from several threads.
    mutable std::recursive_mutex m_listenerLock;
};
