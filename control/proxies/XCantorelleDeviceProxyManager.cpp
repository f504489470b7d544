#include "proxies/XCantorelleDeviceProxyManager.h"

#include "proxies/XProxyLifetime.h"
#include "proxies/XProxyManagerSupport.h"

#include "definitions/XDefinitionLibraryManager.h"
#include "definitions/XDravikDeviceDefinition.h"
#include "foundation/XLogger.h"

#include <algorithm>
#include <memory>

using namespace XProxyManagerSupport;

std::atomic<XCantorelleDeviceProxyManager*> XCantorelleDeviceProxyManager::C_Singleton { nullptr };
std::mutex XCantorelleDeviceProxyManager::C_singletonLock;

XCantorelleDeviceProxyManager* XCantorelleDeviceProxyManager::XgetInstance()
{
    if (auto* instance = C_Singleton.load())
        return instance;
    const std::lock_guard<std::mutex> guard(C_singletonLock);
    if (C_Singleton.load() == nullptr)
        C_Singleton = new XCantorelleDeviceProxyManager();
    return C_Singleton.load();
}

void XCantorelleDeviceProxyManager::XclearInstance()
{
    const std::lock_guard<std::mutex> guard(C_singletonLock);
    delete C_Singleton.exchange(nullptr);
}

XCantorelleDeviceProxyManager::XCantorelleDeviceProxyManager()
{
    XDSPProxyManager::XsetCantorelleDeviceLookup(this);
}

XCantorelleDeviceProxyManager::~XCantorelleDeviceProxyManager()
{
    if (XDSPProxyManager::XgetCantorelleDeviceLookup() == this)
        XDSPProxyManager::XsetCantorelleDeviceLookup(nullptr);
}

void XCantorelleDeviceProxyManager::XstartService(OrvaneDSPDeviceProxyBehaviour)
{
    XCantorelleService::XgetInstance()->XaddDeviceServiceListener(this);
}

void XCantorelleDeviceProxyManager::XstopService()
{
    XCantorelleService::XgetInstance()->XremoveDeviceServiceListener(this);
}

// ---- Listeners ----------------------------------------------------------------------------------

void XCantorelleDeviceProxyManager::XaddCantorelleProxyAddedListener(XProxyListener* listener)
{
    xaddListener(m_addedListeners, listener);
}

void XCantorelleDeviceProxyManager::XaddCantorelleProxyRemovedListener(XProxyListener* listener)
{
    xaddListener(m_removedListeners, listener);
}

void XCantorelleDeviceProxyManager::XremoveCantorelleProxyAddedListener(XProxyListener* listener)
{
    xremoveListener(m_addedListeners, listener);
}

void XCantorelleDeviceProxyManager::XremoveCantorelleProxyRemovedListener(XProxyListener* listener)
{
    xremoveListener(m_removedListeners, listener);
}

// ---- Look-ups -----------------------------------------------------------------------------------

XCantorelleDeviceProxy* XCantorelleDeviceProxyManager::XgetCantorelleDeviceProxy(long long id) const
{
    return xproxyByID(id);
}

XCantorelleDeviceProxy* XCantorelleDeviceProxyManager::XgetCantorelleDeviceProxy(const juce::String& name) const
{
    return xproxyByName(name);
}

XDeviceID* XCantorelleDeviceProxyManager::XgetCantorelleDeviceIDObj(long long id) const
{
    return xidentityByID(id);
}

bool XCantorelleDeviceProxyManager::XgetDeviceOnlineStatus(long long id, bool& online)
{
    return xonlineStatusByID(id, online);
}

void XCantorelleDeviceProxyManager::XsynchAllRemoteDSPDeviceData()
{
    // The command is counted on the proxy before the lock goes: no removal deletes it under
    // the worker.
    const juce::ScopedLock lock(m_lock);
    for (auto it = m_proxiesByName.begin(); it != m_proxiesByName.end(); ++it)
        it.getValue()->XprocessRemoteCommand(XProxyProcessingMode_Async, XProxyCommand_ReadAllDSPValues);
}

void XCantorelleDeviceProxyManager::XsetDeviceProxyOffline(std::uint64_t id)
{
    auto* proxy = xuse(static_cast<long long>(id));
    if (proxy != nullptr)
        proxy->XsetDeviceOnlineStatus(false);
    xrelease(proxy);
}

// ---- Adding and removing ------------------------------------------------------------------------

void XCantorelleDeviceProxyManager::xaddDeviceProxy(long long id, const juce::String& name,
                                                    XCantorelleDeviceProxy* proxy, bool& added,
                                                    std::vector<XCantorelleDeviceProxy*>& displaced)
{
    const juce::ScopedLock lock(m_lock);
    added = false;
    const juce::String tail = "\"" + juce::String(id) + "\" device Name \"" + name + "\"";
    if (id >= 0)
    {
        auto* old = m_proxiesByID[id];
        if (old == nullptr)
        {
            added = true;
        }
        else if (old != proxy)
        {
            XLogger::Xlog(XLOG_ERROR, "XCantorelleDeviceProxyManager::xaddDeviceProxy: try to add in duplicate device ID " + tail);
            // No longer the device's proxy: it leaves the name map as well and goes.
            xunindexLocked(old);
            displaced.push_back(old);
        }
        m_proxiesByID.set(id, proxy);
    }
    if (name.isEmpty() || m_proxiesByName[xnameKey(name)] == proxy)
        return;
    auto* old = m_proxiesByName[xnameKey(name)];
    if (old != nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XCantorelleDeviceProxyManager::xaddDeviceProxy: try to add in duplicate device Name " + tail);
        // Another device of the same name keeps its proxy under its own ID; one that no map
        // would hold any more goes.
        if (!m_proxiesByID.containsValue(old))
            xnoteDisplaced(displaced, old);
    }
    m_proxiesByName.set(xnameKey(name), proxy);
}

void XCantorelleDeviceProxyManager::xremoveDeviceProxy(long long id)
{
    auto* proxy = xtakeOut(id);
    if (proxy == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XCantorelleDeviceProxyManager::xremoveDeviceProxy: Cannot find Pellanor Device Proxy to delete");
        return;
    }
    xdisposeRemoved(proxy);
}

bool XCantorelleDeviceProxyManager::XremoveOfflineProxy(std::uint64_t id)
{
    if (!xisRemovableOffline(id, "XCantorelleDeviceProxyManager"))
        return false;
    xremoveDeviceProxy(static_cast<long long>(id));
    return true;
}

// ---- The service's calls ------------------------------------------------------------------------

void XCantorelleDeviceProxyManager::XDeviceHeartBeatReceived(std::uint64_t id, bool& isNew)
{
    const juce::ScopedLock lock(m_lock);
    isNew = m_proxiesByID[static_cast<long long>(id)] == nullptr;
}

void XCantorelleDeviceProxyManager::XNewDeviceHeartBeatReceived(std::uint64_t id, const juce::String& model,
                                                                const juce::String& ip, const juce::String& gateway,
                                                                const juce::String& mask, bool dhcp)
{
    if (model.isEmpty())
        return;
    XCantorelleDeviceID identity;
    XfillHeartbeatIdentity(identity, id, model, ip, gateway, mask, dhcp);
    XDeviceInfoReceived(id, &identity, false);
}

void XCantorelleDeviceProxyManager::XupdateDeviceOnlineCount(std::uint64_t id, unsigned int statusFlags)
{
    auto* proxy = xuse(static_cast<long long>(id));
    if (proxy == nullptr)
        return;
    proxy->XsetDeviceOnlineStatus(true);
    proxy->XsetDeviceIDStatusFlag(statusFlags);
    xrelease(proxy);
}

XCantorelleDeviceProxy* XCantorelleDeviceProxyManager::xcreateProxy(XCantorelleDeviceID* received)
{
    return XcreateFamilyProxy<XCantorelleDeviceProxy, XCantorelleDeviceID>(
        "XCantorelleDeviceProxyManager", received, received->XgetDeviceModelName(),
        [](XCantorelleDeviceID*, XDravikDeviceDefinition*) {});
}

void XCantorelleDeviceProxyManager::XDeviceInfoReceived(std::uint64_t id, XCantorelleDeviceID* identity, bool online)
{
    if (identity == nullptr)
        return;
    const auto key = static_cast<long long>(id);

    // A device that came back offline with another model gets a new proxy; the old one goes
    // under the message-thread lock, or, when that cannot be gained, is replaced in the maps.
    // The manager's lock is never held while waiting for the message-thread lock.
    const std::uint64_t outdated = xremoveOutdatedProxy(key, identity);

    XCantorelleDeviceProxy* proxy = nullptr;
    bool added = false;
    bool created = false;
    std::vector<XCantorelleDeviceProxy*> displaced;
    XProxyUse<XCantorelleDeviceProxy> use;
    {
        const juce::ScopedLock lock(m_lock);
        proxy = xcurrentProxyLocked(key, outdated);
        if (proxy == nullptr)
        {
            // An outdated proxy kept in the maps is replaced, not joined.
            if (outdated == 0 && !xadmitNewDeviceLocked(key, "XCantorelleDeviceProxyManager::XDeviceInfoReceived"))
                return;
            proxy = xcreateProxy(identity);
            if (proxy == nullptr)
                return;
            created = true;
            xaddDeviceProxy(key, identity->XgetDeviceName(), proxy, added, displaced);
            if (!xkeepNewProxyLocked(proxy, key, "XCantorelleDeviceProxyManager"))
                return;
        }
        // Counted as in use while this call works on it, so that no removal deletes it.
        use.take(proxy);
    }

    if (!created)
        proxy->XcheckAndUpdateDeviceID(identity);

    // Without the use while the message-thread lock is asked for: a removal on the message
    // thread may be waiting for it.
    use.release();
    xannounceAddedOrUpdated(proxy, added);
    for (auto* old : displaced)
        xdisposeRemoved(old);

    // Removed meanwhile: its removal has gone offline with it.
    if (!xuseIfIndexed(use, proxy))
        return;
    proxy->XsetDeviceOnlineStatus(online);
}
