/*
 * Keeps Dante device proxies findable by ID and by name in two maps that can point at the same
 * proxy, on top of the locking, look-up and disposal helpers of the registry base. Registration
 * edits both maps under the lock, then works out which proxies lost their last entry and disposes
 * of those after unlocking. Removal follows the same order: out of the maps first, disposal
 * second. Telling the added listeners is a separate call, made by whoever registered the proxy
 * when announce came back true.
 */
#include "proxies/XDanteDeviceProxyManager.h"

#include "foundation/XLogger.h"

#include <algorithm>

// Atomic because XgetInstance reads it before taking the lock; it is written only with
// C_singletonLock held.
std::atomic<XDanteDeviceProxyManager*> XDanteDeviceProxyManager::C_Singleton { nullptr };
std::mutex XDanteDeviceProxyManager::C_singletonLock;

namespace
{
// For ID 5 and name amp the text is "5" device Name "amp", quotes included.
juce::String describe(long long id, const juce::String& name)
{
    return "\"" + juce::String(id) + "\" device Name \"" + name + "\"";
}
} // namespace

// The second load, under the lock, keeps two threads that both saw null from each creating a
// manager. The pointer is valid only until XclearInstance.
XDanteDeviceProxyManager* XDanteDeviceProxyManager::XgetInstance()
{
    if (auto* instance = C_Singleton.load())
        return instance;
    const std::lock_guard<std::mutex> guard(C_singletonLock);
    if (C_Singleton.load() == nullptr)
        C_Singleton = new XDanteDeviceProxyManager();
    return C_Singleton.load();
}

void XDanteDeviceProxyManager::XclearInstance()
{
    const std::lock_guard<std::mutex> guard(C_singletonLock);
    // The slot is emptied before the destructor runs, and the lock is held throughout. Code
    // reached from the destructor must not call XgetInstance: it would find null and wait on a
    // mutex that is not re-entrant.
    delete C_Singleton.exchange(nullptr);
}

// ---- Listeners ----------------------------------------------------------------------------------

void XDanteDeviceProxyManager::XaddDanteProxyAddedListener(XProxyListener* listener)
{
    xaddListener(m_addedListeners, listener);
}

void XDanteDeviceProxyManager::XaddDanteProxyRemovedListener(XProxyListener* listener)
{
    xaddListener(m_removedListeners, listener);
}

// The two lists are independent: a listener added to both must be removed from both.
void XDanteDeviceProxyManager::XremoveDanteProxyAddedListener(XProxyListener* listener)
{
    xremoveListener(m_addedListeners, listener);
}

void XDanteDeviceProxyManager::XremoveDanteProxyRemovedListener(XProxyListener* listener)
{
    xremoveListener(m_removedListeners, listener);
}

void XDanteDeviceProxyManager::XannounceAddedProxy(XDanteDeviceProxy* proxy)
{
    if (proxy != nullptr)
        xtell(m_addedListeners, proxy, &XProxyListener::XproxyAddedHandler);
}

// ---- Look-ups -----------------------------------------------------------------------------------

XDanteDeviceProxy* XDanteDeviceProxyManager::XgetDanteDeviceProxy(long long id) const
{
    return xproxyByID(id);
}

XDanteDeviceProxy* XDanteDeviceProxyManager::XgetDanteDeviceProxy(const juce::String& name) const
{
    return xproxyByName(name);
}

// ---- Registering ----------------------------------------------------------------------------------

void XDanteDeviceProxyManager::xaddDeviceProxy(long long id, const juce::String& name, XDanteDeviceProxy* proxy,
                                               bool& announce)
{
    announce = false;
    if (proxy == nullptr)
        return;

    // Filled under the lock but disposed of after it, since disposal calls listeners and deletes.
    std::vector<XDanteDeviceProxy*> displaced;
    {
        const juce::ScopedLock lock(m_lock);
        std::vector<XDanteDeviceProxy*> replaced;
        const auto ready = [proxy] { return proxy->XisNumIOReady() && proxy->XisProductTypeReady(); };
        if (id <= C_maxDeviceID)
        {
            auto* old = m_proxiesByID[id];
            // The same proxy may be registered again under its ID. That is how one first added
            // before its IO counts and product type were known gets announced later.
            if (old == nullptr || old == proxy)
            {
                m_proxiesByID.set(id, proxy);
                if (!proxy->XisProxyAddedToManager() && ready())
                {
                    announce = true;
                    // Set under the same lock as the test, so two threads registering this proxy
                    // cannot both be told to announce it.
                    proxy->XsetProxyAddedToManager();
                }
            }
            else
            {
                XLogger::Xlog(XLOG_WARNING, "XDanteDeviceProxyManager->xaddDeviceProxy: try to add in duplicate device ID "
                                                + describe(id, name));
                m_proxiesByID.set(id, proxy);
                // Only noted here, because its name entry may be replaced below too. Say A holds
                // ID 5 and "amp": if B registers as 5 and "mix", A survives under "amp"; if B
                // registers as 5 and "amp", A is in neither map and goes.
                replaced.push_back(old);
            }
        }

        if (name.isNotEmpty())
        {
            const juce::int64 hash = xnameKey(name);
            auto* old = m_proxiesByName[hash];
            if (old == nullptr)
            {
                XLogger::Xlog(XLOG_DEBUG, "XDanteDeviceProxyManager->xaddDeviceProxy: Add in Name list device ID "
                                              + describe(id, name));
                m_proxiesByName.set(hash, proxy);
            }
            else if (old != proxy)
            {
                XLogger::Xlog(XLOG_WARNING, "XDanteDeviceProxyManager->xaddDeviceProxy: try to add in duplicate device Name "
                                                + describe(id, name));
                m_proxiesByName.set(hash, proxy);
                replaced.push_back(old);
            }
        }
        // A replaced proxy still held under its own name or ID stays the manager's there; one
        // that no map holds any more goes, or nobody would ever free it.
        for (auto* old : replaced)
            if (!xisIndexedLocked(old))
                xnoteDisplaced(displaced, old);
    }

    for (auto* old : displaced)
        xdisposeRemoved(old);
}

// ---- Removing -------------------------------------------------------------------------------------

void XDanteDeviceProxyManager::xremoveDeviceProxy(long long id)
{
    // Once taken out, the proxy belongs to this call, which must pass it on for disposal.
    auto* proxy = xtakeOut(id);
    if (proxy == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XDanteDeviceProxyManager::xremoveDeviceProxy: Cannot find Dante Device Proxy to delete");
        return;
    }
    xdisposeRemoved(proxy);
}

bool XDanteDeviceProxyManager::XremoveOfflineProxy(std::uint64_t id)
{
    if (!xisRemovableOffline(id, "XDanteDeviceProxyManager"))
        return false;
    // xremoveDeviceProxy does not look at the online state itself, so the check above has to come
    // first.
    xremoveDeviceProxy(static_cast<long long>(id));
    return true;
}

void XDanteDeviceProxyManager::XsetDeviceProxyOffline(std::uint64_t id)
{
    // Counted as in use, so that a removal on another thread waits for it.
    auto* proxy = xuse(static_cast<long long>(id));
    if (proxy != nullptr)
        proxy->XsetDeviceOnlineStatus(false);
    // Must balance xuse on every path, or a removal would go on waiting for this use to end.
    xrelease(proxy);
}

// ---- Renaming -------------------------------------------------------------------------------------

bool XDanteDeviceProxyManager::XrenameDanteDeviceProxy(XDanteDeviceProxy* proxy, const juce::String& oldName,
                                                       const juce::String& newName)
{
    if (proxy == nullptr || oldName.isEmpty() || newName.isEmpty())
        return false;
    const juce::ScopedLock lock(m_lock);
    const juce::int64 oldHash = xnameKey(oldName);
    const juce::int64 newHash = xnameKey(newName);
    // Renaming to the current name is refused too, as its key is already present. All tests
    // precede the first edit, so a refusal leaves the map unchanged.
    if (!m_proxiesByName.contains(oldHash) || m_proxiesByName.contains(newHash) || m_proxiesByName[oldHash] != proxy)
        return false;
    m_proxiesByName.remove(oldHash);
    m_proxiesByName.set(newHash, proxy);
    proxy->XsetDeviceName(newName);
    return true;
}
