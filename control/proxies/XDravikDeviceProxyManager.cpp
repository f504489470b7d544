#include "proxies/XDravikDeviceProxyManager.h"

#include "proxies/XDSPProxyManager.h"
#include "proxies/XProxyClock.h"
#include "proxies/XProxyManagerSupport.h"

#include "definitions/XDefinitionLibraryManager.h"
#include "definitions/XDravikDeviceDefinition.h"
#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "service/XDravikService.h"

#include <algorithm>
#include <memory>

std::atomic<XDravikDeviceProxyManager*> XDravikDeviceProxyManager::C_Singleton { nullptr };
std::mutex XDravikDeviceProxyManager::C_singletonLock;

using namespace XProxyManagerSupport;

XDravikDeviceProxyManager* XDravikDeviceProxyManager::XgetInstance()
{
    if (auto* instance = C_Singleton.load())
        return instance;
    const std::lock_guard<std::mutex> guard(C_singletonLock);
    if (C_Singleton.load() == nullptr)
        C_Singleton = new XDravikDeviceProxyManager();
    return C_Singleton.load();
}

void XDravikDeviceProxyManager::XclearInstance()
{
    const std::lock_guard<std::mutex> guard(C_singletonLock);
    delete C_Singleton.exchange(nullptr);
}

void XDravikDeviceProxyManager::XstartService(OrvaneDSPDeviceProxyBehaviour behaviour, OrvaneDravikDeviceProxyMode mode)
{
    XDravikDSPDeviceProxy::C_proxyBehaviour = behaviour;
    XDravikDeviceProxy::C_dravikDeviceProxyMode = mode;
    XDravikService::XgetInstance()->XaddDeviceServiceListener(this);
}

void XDravikDeviceProxyManager::XstopService()
{
    XDravikService::XgetInstance()->XremoveDeviceServiceListener(this);
}

// ---- Listeners ----------------------------------------------------------------------------------

void XDravikDeviceProxyManager::XaddDravikProxyAddedListener(XProxyListener* listener)
{
    xaddListener(m_addedListeners, listener);
}

void XDravikDeviceProxyManager::XaddDravikProxyRemovedListener(XProxyListener* listener)
{
    xaddListener(m_removedListeners, listener);
}

void XDravikDeviceProxyManager::XremoveDravikProxyAddedListener(XProxyListener* listener)
{
    xremoveListener(m_addedListeners, listener);
}

void XDravikDeviceProxyManager::XremoveDravikProxyRemovedListener(XProxyListener* listener)
{
    xremoveListener(m_removedListeners, listener);
}

// ---- Look-ups -----------------------------------------------------------------------------------

XDravikDeviceProxy* XDravikDeviceProxyManager::XgetDravikDeviceProxy(long long id) const
{
    return xproxyByID(id);
}

XDravikDeviceProxy* XDravikDeviceProxyManager::XgetDravikDeviceProxy(const juce::String& name) const
{
    return xproxyByName(name);
}

bool XDravikDeviceProxyManager::XgetDravikDSPDeviceProxyList(juce::Array<XDravikDSPDeviceProxy*>& out) const
{
    const juce::ScopedLock lock(m_lock);
    for (auto it = m_proxiesByID.begin(); it != m_proxiesByID.end(); ++it)
        if (auto* dsp = dynamic_cast<XDravikDSPDeviceProxy*>(it.getValue()))
            out.add(dsp);
    return !out.isEmpty();
}

XDeviceID* XDravikDeviceProxyManager::XgetDravikDeviceIDObj(long long id) const
{
    return xidentityByID(id);
}

bool XDravikDeviceProxyManager::XgetDeviceOnlineStatus(long long id, bool& online) const
{
    return xonlineStatusByID(id, online);
}

void XDravikDeviceProxyManager::XsynchAllRemoteDSPDeviceData()
{
    // The proxies known by name: one made from a heartbeat has no name (and no information)
    // yet, and is read once its information has come.
    const juce::ScopedLock lock(m_lock);
    for (auto it = m_proxiesByName.begin(); it != m_proxiesByName.end(); ++it)
        if (auto* dsp = dynamic_cast<XDravikDSPDeviceProxy*>(it.getValue()))
            dsp->XprocessRemoteCommand(XProxyProcessingMode_Async, XProxyCommand_ReadAllDSPValues);
}

void XDravikDeviceProxyManager::XcreateOfflineDeviceProxy(std::uint64_t id, XDeviceID* identity)
{
    const auto* dravik = dynamic_cast<const XDravikDeviceID*>(identity);
    XDeviceInfoReceived(id, identity, false, dravik != nullptr && dravik->XgetDeviceWanBased());
}

void XDravikDeviceProxyManager::XsetDeviceProxyOffline(std::uint64_t id)
{
    Use use;
    xuseProxy(use, static_cast<long long>(id));
    if (auto* proxy = use.get())
        proxy->XsetDeviceOnlineStatus(false);
}

void XDravikDeviceProxyManager::xuseProxy(Use& use, long long id) const
{
    const juce::ScopedLock lock(m_lock);
    use.take(m_proxiesByID[id]);
}

// ---- Adding and removing ------------------------------------------------------------------------

void XDravikDeviceProxyManager::xaddDeviceProxy(long long id, const juce::String& name, XDravikDeviceProxy* proxy,
                                                bool& added, std::vector<XDravikDeviceProxy*>& displaced)
{
    const juce::ScopedLock lock(m_lock);
    added = false;
    if (id >= 0)
    {
        auto* old = m_proxiesByID[id];
        if (old == nullptr)
        {
            added = true;
        }
        else if (old != proxy)
        {
            XLogger::Xlog(XLOG_ERROR, "XDravikDeviceProxyManager::xaddDeviceProxy: try to add in duplicate device ID \""
                                          + juce::String(id) + "\" device Name \"" + name + "\"");
            // The older proxy is no longer reachable by its ID: it goes altogether.
            xunindexLocked(old);
            displaced.push_back(old);
        }
        m_proxiesByID.set(id, proxy);
    }
    xstoreNameLocked(id, name, proxy, displaced);
}

void XDravikDeviceProxyManager::xstoreNameLocked(long long id, const juce::String& name, XDravikDeviceProxy* proxy,
                                                 std::vector<XDravikDeviceProxy*>& displaced)
{
    if (name.isEmpty() || m_proxiesByName[name.hashCode()] == proxy)
        return;
    // A renamed device is found by its new name only.
    m_proxiesByName.removeValue(proxy);
    auto* old = m_proxiesByName[name.hashCode()];
    if (old != nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XDravikDeviceProxyManager::xaddDeviceProxy: try to add in duplicate device Name for ID \""
                                      + juce::String(id) + "\" device Name \"" + name + "\"");
        // Another device of the same name keeps its proxy under its own ID; only one that no
        // map would hold any more goes.
        if (!m_proxiesByID.containsValue(old))
            displaced.push_back(old);
    }
    m_proxiesByName.set(name.hashCode(), proxy);
}

void XDravikDeviceProxyManager::xremoveDeviceProxy(long long id)
{
    auto* proxy = xtakeOut(id);
    if (proxy == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XDravikDeviceProxyManager::xremoveDeviceProxy: Cannot find Pellanor Device Proxy to delete");
        return;
    }
    xdisposeRemoved(proxy);
}

bool XDravikDeviceProxyManager::XremoveOfflineProxy(std::uint64_t id)
{
    if (!xisRemovableOffline(id, "XDravikDeviceProxyManager"))
        return false;
    xremoveDeviceProxy(static_cast<long long>(id));
    return true;
}

// ---- The service's calls ------------------------------------------------------------------------

void XDravikDeviceProxyManager::XDeviceHeartBeatReceived(std::uint64_t id, bool& ignore, bool& isNew, bool& reconnect)
{
    const std::int64_t now = XProxyClock::XnowMs();
    const auto key = static_cast<long long>(id);
    {
        const juce::ScopedLock lock(m_lock);
        if (m_lastHeartbeat.contains(key))
        {
            const std::int64_t since = now - m_lastHeartbeat[key];
            if (since < C_duplicateHeartbeatMs && since >= -C_futureHeartbeatToleranceMs)
            {
                ignore = true;
                isNew = false;
                reconnect = false;
                return;
            }
        }
        ignore = false;
        // One time per ID a heartbeat names, and the IDs are the sender's to choose: past the
        // bound, the times that can make no duplicate any more go; when none can go, the new
        // ID's time is not kept (its next heartbeat is then no duplicate).
        if (!m_lastHeartbeat.contains(key) && m_lastHeartbeat.size() >= C_maxHeartbeatTimes)
            xforgetStaleHeartbeatsLocked(now);
        if (m_lastHeartbeat.contains(key) || m_lastHeartbeat.size() < C_maxHeartbeatTimes)
            m_lastHeartbeat.set(key, now);
    }

    // The proxy is looked at under the lock: it must not be deleted in between.
    const juce::ScopedLock lock(m_lock);
    auto* proxy = m_proxiesByID[key];
    if (proxy == nullptr)
    {
        isNew = true;
        // With the devices held at the bound, the information would make no proxy: a query
        // would only leave a control connection and an update connection (two threads) open
        // to a device nobody follows, one pair for every ID a peer cares to announce.
        reconnect = xhasRoomForNewDeviceLocked();
        return;
    }
    isNew = false;
    reconnect = now - proxy->XgetLastTCPReConnectTime() > C_reconnectIntervalMs;
    if (reconnect)
        proxy->XsetLastTCPReconnectTime(now);
}

void XDravikDeviceProxyManager::xforgetStaleHeartbeatsLocked(std::int64_t now)
{
    // Once per duplicate interval at most: a flood of new IDs would otherwise walk the whole
    // map at every heartbeat.
    if (m_heartbeatPruned && now - m_lastHeartbeatPrune < C_duplicateHeartbeatMs && now >= m_lastHeartbeatPrune)
        return;
    m_heartbeatPruned = true;
    m_lastHeartbeatPrune = now;
    std::vector<long long> stale;
    for (auto it = m_lastHeartbeat.begin(); it != m_lastHeartbeat.end(); ++it)
    {
        const std::int64_t since = now - it.getValue();
        if (since >= C_duplicateHeartbeatMs || since < -C_futureHeartbeatToleranceMs)
            stale.push_back(it.getKey());
    }
    for (const long long id : stale)
        m_lastHeartbeat.remove(id);
}

int XDravikDeviceProxyManager::XgetHeartbeatTimeCount() const
{
    const juce::ScopedLock lock(m_lock);
    return m_lastHeartbeat.size();
}

void XDravikDeviceProxyManager::XNewDeviceHeartBeatReceived(std::uint64_t id, const juce::String& model, const juce::String& ip,
                                                            const juce::String& gateway, const juce::String& mask, bool dhcp)
{
    if (model.isEmpty())
        return;
    XDravikDeviceID identity;
    XfillHeartbeatIdentity(identity, id, model, ip, gateway, mask, dhcp);
    XDeviceInfoReceived(id, &identity, false, false);
}

void XDravikDeviceProxyManager::XUpdateDeviceIPConfigAfterFailed(std::uint64_t id, const juce::String& ip,
                                                                 const juce::String& gateway, const juce::String& mask, bool dhcp)
{
    Use use;
    xuseProxy(use, static_cast<long long>(id));
    if (auto* proxy = use.get())
    {
        proxy->XcheckAndUpdateDeviceEthernetConfig(ip, gateway, mask, dhcp);
        proxy->XsetDeviceReadyStatus(OrvaneDeviceReadyStatus_2);
    }
}

void XDravikDeviceProxyManager::XupdateDeviceOnlineCount(std::uint64_t id, unsigned int statusFlags)
{
    const auto key = static_cast<long long>(id);
    XDravikDeviceProxy::StatusWork work;
    std::uint64_t instance = 0;
    {
        Use use;
        xuseProxy(use, key);
        auto* proxy = use.get();
        if (proxy == nullptr)
            return;
        instance = proxy->XgetInstanceNumber();
        proxy->XsetDeviceOnlineStatus(true);
        proxy->XsetDeviceIDStatusFlagDeferringWork(statusFlags, work);
    }
    // What the status word asks for over TCP (the re-read of a renewed netlist, the information
    // query) is done on copies of the identity, after the use is let go of: it waits for TCP
    // round trips, and a reply (XDeviceInfoReceived) asks for the message-thread lock, where a
    // removal may be waiting for the uses to end. What it brings goes to the proxy that handed
    // it out, under a use of a moment each time, while the device still has that proxy.
    XDravikDeviceProxy::XcarryOutStatusWork(work, XProxyLifetime::XreachByLookUp<XDravikDeviceProxy>(instance, [this, key](Use& use) {
        xuseProxy(use, key);
    }));
}

bool XDravikDeviceProxyManager::XisDeviceFollowed(std::uint64_t id)
{
    const juce::ScopedLock lock(m_lock);
    return m_proxiesByID[static_cast<long long>(id)] != nullptr;
}

void XDravikDeviceProxyManager::XDeviceLocalProgressUpdate(std::uint64_t id, bool started, bool finished,
                                                           const juce::String& text, double fraction)
{
    Use use;
    xuseProxy(use, static_cast<long long>(id));
    if (auto* proxy = use.get())
        proxy->XupdateDeviceIDLocalProgress(started, finished, text, fraction);
    else
        XLogger::Xlog(XLOG_ERROR, "XDravikDeviceProxyManager::XDeviceLocalProgressUpdate: Error locating device proxy object");
}

void XDravikDeviceProxyManager::XDeviceCheckDSPAllowUpdate(std::uint64_t id)
{
    std::shared_ptr<XValueReadGate> gate;
    {
        Use use;
        xuseProxy(use, static_cast<long long>(id));
        if (auto* dsp = dynamic_cast<XDravikDSPDeviceProxy*>(use.get()))
            gate = dsp->XgetValueReadGate();
    }
    // Waited for without the use (XcheckDeviceDSPAllowUpdate's wait): the read may be one made
    // without holding the proxy, whose removal must not wait for it through this thread.
    if (gate != nullptr)
        gate->XwaitForRead();
}

void XDravikDeviceProxyManager::XDeviceUDPTestResultReceived(std::uint64_t id)
{
    Use use;
    xuseProxy(use, static_cast<long long>(id));
    if (auto* proxy = use.get())
        proxy->XhandleUDPTestResultMessage();
}

XDravikDeviceProxy* XDravikDeviceProxyManager::xcreateProxy(XDeviceID* received, const juce::String& modelName)
{
    return XcreateFamilyProxy<XDravikDeviceProxy, XDravikDeviceID>(
        "XDravikDeviceProxyManager", received, modelName,
        [](XDravikDeviceID* identity, XDravikDeviceDefinition* definition) { XDravikDeviceProxy::xmapCardIDs(identity, definition); });
}

void XDravikDeviceProxyManager::XDeviceInfoReceived(std::uint64_t id, XDeviceID* identity, bool online, bool wanBased)
{
    if (identity == nullptr)
        return;
    const auto key = static_cast<long long>(id);

    // A device that came back offline with another model gets a new proxy; the old one goes
    // under the message-thread lock, or, when that cannot be gained, is replaced in the maps.
    // The manager's lock is never held while waiting for the message-thread lock.
    const std::uint64_t outdated = xremoveOutdatedProxy(key, identity);

    if (auto* dravik = dynamic_cast<XDravikDeviceID*>(identity))
        dravik->XsetDeviceWanBased(wanBased);

    XDravikDeviceProxy* proxy = nullptr;
    bool created = false;
    bool added = false;
    std::vector<XDravikDeviceProxy*> displaced;
    Use use;
    {
        const juce::ScopedLock lock(m_lock);
        proxy = xcurrentProxyLocked(key, outdated);
        if (proxy == nullptr)
        {
            // An outdated proxy kept in the maps is replaced, not joined.
            if (outdated == 0 && !xadmitNewDeviceLocked(key, "XDravikDeviceProxyManager::XDeviceInfoReceived"))
                return;
            proxy = xcreateProxy(identity, identity->XgetDeviceModelName());
            if (proxy == nullptr)
                return;
            created = true;
            xaddDeviceProxy(key, identity->XgetDeviceName(), proxy, added, displaced);
            if (!xkeepNewProxyLocked(proxy, key, "XDravikDeviceProxyManager"))
                return;
        }
        use.take(proxy);
    }
    const bool update = !created;

    if (wanBased)
        proxy->XsetDeviceSpecialOnlineDetectionDelay(C_wanOnlineDelayTicks);
    if (update && proxy->XcheckAndUpdateDeviceID(identity))
    {
        // A proxy made from a heartbeat has no name yet: its name arrives with an update.
        const juce::ScopedLock lock(m_lock);
        if (m_proxiesByID[key] == proxy)
            xstoreNameLocked(key, proxy->XgetDeviceName(), proxy, displaced);
    }

    // Without the use while the message-thread lock is asked for: a removal on the message
    // thread may be waiting for it.
    use.release();
    xannounceAddedOrUpdated(proxy, added);
    for (auto* old : displaced)
        xdisposeRemoved(old);

    // Removed meanwhile: its removal has gone offline with it.
    if (!xuseIfIndexed(use, proxy))
        return;
    if (online && proxy->XgetProxyOnlineStatus() && proxy->XisDeviceReady() == OrvaneDeviceReadyStatus_2)
        proxy->XforceDravikOnlineCheck();
    proxy->XsetDeviceOnlineStatus(online);
}
