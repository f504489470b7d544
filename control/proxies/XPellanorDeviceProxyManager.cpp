#include "proxies/XPellanorDeviceProxyManager.h"

#include "proxies/XDSPProxyManager.h"
#include "proxies/XDravikDeviceProxy.h"
#include "proxies/XProxyClock.h"
#include "proxies/XProxyLifetime.h"
#include "proxies/XProxyManagerSupport.h"

#include "definitions/XDefinitionLibraryManager.h"
#include "definitions/XDravikDeviceDefinition.h"
#include "foundation/XLogger.h"
#include "identity/XPellanorDeviceID.h"
#include "service/XPellanorService.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace
{
std::mutex g_singletonLock;
// Deleted by XclearInstance only: at the process's exit the service it unregisters from may be
// gone already.
XPellanorDeviceProxyManager* g_singleton = nullptr;

juce::String quoted(const juce::String& text)
{
    return "\"" + text + "\"";
}

bool isPowerOfTwo(int count)
{
    return count > 0 && (count & (count - 1)) == 0;
}
} // namespace

/** Counts the manager's use of a proxy as a running command, from the look-up under the lock
    until the handler is done with it, so that nobody deletes it meanwhile. */
class XPellanorDeviceProxyManager::Use : public XProxyUse<XPellanorDeviceProxy>
{
public:
    using XProxyUse<XPellanorDeviceProxy>::XProxyUse;
};

XPellanorDeviceProxyManager* XPellanorDeviceProxyManager::XgetInstance()
{
    const std::lock_guard<std::mutex> guard(g_singletonLock);
    if (g_singleton == nullptr)
        g_singleton = new XPellanorDeviceProxyManager();
    return g_singleton;
}

void XPellanorDeviceProxyManager::XclearInstance()
{
    XPellanorDeviceProxyManager* gone = nullptr;
    {
        const std::lock_guard<std::mutex> guard(g_singletonLock);
        std::swap(gone, g_singleton);
    }
    delete gone;
}

XPellanorDeviceProxyManager::XPellanorDeviceProxyManager() = default;

XPellanorDeviceProxyManager::~XPellanorDeviceProxyManager()
{
    XPellanorService::XgetInstance()->XremoveDeviceServiceListener(this);

    std::vector<XPellanorDeviceProxy*> all;
    {
        const juce::ScopedLock lock(m_lock);
        for (juce::HashMap<int, XPellanorDeviceProxy*>::Iterator i(m_nameIndex); i.next();)
            all.push_back(i.getValue());
        for (juce::HashMap<long long, XPellanorDeviceProxy*, IDHash>::Iterator i(m_idIndex); i.next();)
            all.push_back(i.getValue());
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
        m_nameIndex.clear();
        m_idIndex.clear();
        m_missedInfo.clear();
    }
    xdisposeProxies(all, false);
}

void XPellanorDeviceProxyManager::XstartService(OrvaneDSPDeviceProxyBehaviour behaviour)
{
    XPellanorDSPDeviceProxy::C_proxyBehaviour = behaviour;
    XPellanorService::XgetInstance()->XaddDeviceServiceListener(this);
}

void XPellanorDeviceProxyManager::XstopService()
{
    XPellanorService::XgetInstance()->XremoveDeviceServiceListener(this);
}

// ---- Look-ups -----------------------------------------------------------------------------------

XPellanorDeviceProxy* XPellanorDeviceProxyManager::XgetPellanorDeviceProxy(long long deviceID)
{
    const juce::ScopedLock lock(m_lock);
    return m_idIndex[deviceID];
}

XPellanorDeviceProxy* XPellanorDeviceProxyManager::XgetPellanorDeviceProxy(const juce::String& name)
{
    if (name.isEmpty())
        return nullptr;
    const juce::ScopedLock lock(m_lock);
    return m_nameIndex[name.hashCode()];
}

XDeviceID* XPellanorDeviceProxyManager::XgetPellanorDeviceIDObj(long long deviceID)
{
    const juce::ScopedLock lock(m_lock);
    auto* proxy = m_idIndex[deviceID];
    return proxy != nullptr ? proxy->XgetDeviceIDObj() : nullptr;
}

bool XPellanorDeviceProxyManager::XgetDeviceOnlineStatus(long long deviceID, bool& online)
{
    const juce::ScopedLock lock(m_lock);
    const auto* proxy = m_idIndex[deviceID];
    if (proxy == nullptr)
        return false;
    online = proxy->XgetProxyOnlineStatus();
    return true;
}

int XPellanorDeviceProxyManager::XgetMissedInfoCount(long long deviceID)
{
    const juce::ScopedLock lock(m_lock);
    return m_missedInfo[deviceID];
}

// ---- Registry -----------------------------------------------------------------------------------

bool XPellanorDeviceProxyManager::xisIndexed(XPellanorDeviceProxy* proxy) const
{
    for (juce::HashMap<long long, XPellanorDeviceProxy*, IDHash>::Iterator i(m_idIndex); i.next();)
        if (i.getValue() == proxy)
            return true;
    for (juce::HashMap<int, XPellanorDeviceProxy*>::Iterator i(m_nameIndex); i.next();)
        if (i.getValue() == proxy)
            return true;
    return false;
}

void XPellanorDeviceProxyManager::xunindex(XPellanorDeviceProxy* proxy)
{
    m_idIndex.removeValue(proxy);
    m_nameIndex.removeValue(proxy);
}

void XPellanorDeviceProxyManager::xaddDeviceProxy(long long deviceID, const juce::String& name,
                                                   XPellanorDeviceProxy* proxy, bool& added,
                                                   std::vector<XPellanorDeviceProxy*>& displaced)
{
    const juce::ScopedLock lock(m_lock);
    added = false;
    const juce::String tail = quoted(juce::String(deviceID)) + " device Name " + quoted(name);
    std::vector<XPellanorDeviceProxy*> replaced;

    if (deviceID >= 0)
    {
        auto* old = m_idIndex.contains(deviceID) ? m_idIndex[deviceID] : nullptr;
        if (!m_idIndex.contains(deviceID))
        {
            m_idIndex.set(deviceID, proxy);
            added = true;
        }
        else if (old != proxy)
        {
            XLogger::Xlog(XLOG_ERROR, "XPellanorDeviceProxyManager::xaddDeviceProxy: try to add in duplicate device ID " + tail);
            m_idIndex.set(deviceID, proxy);
            if (old != nullptr)
                replaced.push_back(old);
        }
    }

    if (name.isNotEmpty())
    {
        const int hash = name.hashCode();
        auto* old = m_nameIndex.contains(hash) ? m_nameIndex[hash] : nullptr;
        if (!m_nameIndex.contains(hash))
        {
            m_nameIndex.set(hash, proxy);
        }
        else if (old != proxy)
        {
            XLogger::Xlog(XLOG_ERROR, "XPellanorDeviceProxyManager::xaddDeviceProxy: try to add in duplicate device Name " + tail);
            m_nameIndex.set(hash, proxy);
            if (old != nullptr)
                replaced.push_back(old);
        }
    }

    // A proxy still held under its own ID or name stays; one that no index holds any more
    // goes, or nobody would ever free it.
    for (auto* old : replaced)
        if (!xisIndexed(old) && std::find(displaced.begin(), displaced.end(), old) == displaced.end())
            displaced.push_back(old);
}

void XPellanorDeviceProxyManager::xdisposeProxies(const std::vector<XPellanorDeviceProxy*>& proxies, bool announce)
{
    for (auto* proxy : proxies)
    {
        if (announce)
            m_removedListeners.call([proxy](XProxyListener& listener) { listener.XproxyRemovedHandler(proxy); });
        // Out of both indexes nothing of the manager starts work on it any more; what runs
        // ends first. Leaving the tick without the came-offline work means no new command
        // either, and a command the tick started meanwhile is waited for as well.
        // The parameter proxies let go of its identity (a send that copied it keeps the copy).
        XDSPProxyManager::XclearDeviceIDCaches(proxy->XgetDeviceID());
        XProxyLifetime::XdeleteRemovedProxy(proxy);
    }
}

void XPellanorDeviceProxyManager::xremoveDeviceProxy(long long deviceID)
{
    XPellanorDeviceProxy* proxy = nullptr;
    {
        const juce::ScopedLock lock(m_lock);
        proxy = m_idIndex[deviceID];
        if (proxy == nullptr)
        {
            XLogger::Xlog(XLOG_ERROR, "XPellanorDeviceProxyManager::xremoveDeviceProxy: Cannot find Pellanor Device Proxy to delete");
            return;
        }
        xunindex(proxy);
        m_missedInfo.remove(deviceID);
    }
    xdisposeProxies({ proxy }, true);
}

XPellanorDeviceProxy* XPellanorDeviceProxyManager::xcreateProxy(uint64_t deviceID, XDeviceID* identity)
{
    const juce::String name = identity->XgetDeviceName();
    const juce::String model = identity->XgetDeviceModelName();
    auto* definition = dynamic_cast<XDravikDeviceDefinition*>(XDefinitionLibraryManager::XgetInstance()->XgetDefinition(model));
    if (definition == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XPellanorDeviceProxyManager::XDeviceInfoReceived: Unknown device model proxy object NOT created! Device Name="
                                      + quoted(name) + " device Model " + quoted(model));
        return nullptr;
    }

    auto* record = new XPellanorDeviceID();
    record->XcopyFromIDObject(identity, false);
    const int objectID = definition->XgetDeviceProxyObjectID();
    XBaseObject* object = XBaseObject::XcreateObject(static_cast<OrvaneObjectID>(objectID), nullptr, record);
    // The own family's proxies build on the Pellanor one but belong to their own manager.
    auto* proxy = dynamic_cast<XDravikDeviceProxy*>(object) == nullptr ? dynamic_cast<XPellanorDeviceProxy*>(object) : nullptr;
    if (proxy == nullptr)
    {
        // Whatever was built took the record over; without an object nobody did.
        if (object != nullptr)
            delete object;
        else
            delete record;
        XLogger::Xlog(XLOG_ERROR, "XPellanorDeviceProxyManager::XDeviceInfoReceived: Proxy object "
                                      + juce::String(objectID) + " of device model " + quoted(model)
                                      + " is not of the Pellanor family! Device " + juce::String(deviceID)
                                      + " ignored.");
        return nullptr;
    }
    proxy->XsetDeviceDefinitionCache(definition);
    return proxy;
}

bool XPellanorDeviceProxyManager::xtellAdded(long long deviceID, XPellanorDeviceProxy* proxy)
{
    // The caller holds no use of the proxy while this waits for the message thread: the
    // message thread may itself be waiting, in a removal, for the uses of the proxy to end.
    // A service thread asked to stop leaves the wait and tells nobody.
    bool told = false;
    XProxyManagerSupport::XunderMessageLock([&] {
        Use use;
        {
            const juce::ScopedLock lock(m_lock);
            if (m_idIndex[deviceID] == proxy)
                use.take(proxy);
        }
        if (use.get() == nullptr)
            return; // removed meanwhile, and announced as such
        m_addedListeners.call([proxy](XProxyListener& listener) { listener.XproxyAddedHandler(proxy); });
        told = true;
    });
    return told;
}

// ---- Offline proxies ----------------------------------------------------------------------------

void XPellanorDeviceProxyManager::XcreateOfflineDeviceProxy(unsigned long long deviceID, XDeviceID* identity)
{
    XDeviceInfoReceived(deviceID, identity, false);
}

bool XPellanorDeviceProxyManager::XremoveOfflineProxy(unsigned long long deviceID)
{
    XPellanorDeviceProxy* proxy = nullptr;
    {
        const juce::ScopedLock lock(m_lock);
        const auto id = static_cast<long long>(deviceID);
        proxy = m_idIndex[id];
        if (proxy == nullptr)
        {
            XLogger::Xlog(XLOG_WARNING, "XPellanorDeviceProxyManager::XremoveOfflineProxy: Device Not found! Device ID:"
                                            + juce::String(deviceID));
            return false;
        }
        if (proxy->XgetProxyOnlineStatus())
        {
            XLogger::Xlog(XLOG_WARNING, "XPellanorDeviceProxyManager::XremoveOfflineProxy: Device is ONLINE! Device ID:"
                                            + juce::String(deviceID));
            return false;
        }
        xunindex(proxy);
        m_missedInfo.remove(id);
    }
    xdisposeProxies({ proxy }, true);
    return true;
}

void XPellanorDeviceProxyManager::XsetMaxDevices(int count)
{
    const juce::ScopedLock lock(m_lock);
    m_deviceBound.XsetBound(juce::jmax(1, count));
}

void XPellanorDeviceProxyManager::XsetDeviceProxyOffline(unsigned long long deviceID)
{
    Use use;
    {
        const juce::ScopedLock lock(m_lock);
        use.take(m_idIndex[static_cast<long long>(deviceID)]);
    }
    if (use.get() != nullptr)
        use.get()->XsetDeviceOnlineStatus(false);
}

void XPellanorDeviceProxyManager::XsynchAllRemoteDSPDeviceData()
{
    const juce::ScopedLock lock(m_lock);
    for (juce::HashMap<int, XPellanorDeviceProxy*>::Iterator i(m_nameIndex); i.next();)
        if (dynamic_cast<XPellanorDSPDeviceProxy*>(i.getValue()) != nullptr)
            i.getValue()->XprocessRemoteCommand(XProxyProcessingMode_Async, XProxyCommand_ReadAllDSPValues);
}

// ---- Service events -----------------------------------------------------------------------------

void XPellanorDeviceProxyManager::XDeviceHeartBeatReceived(uint64_t deviceID, uint16_t statusWord)
{
    const auto id = static_cast<long long>(deviceID);
    Use use;
    int missed = 0;
    bool request = false;
    {
        const juce::ScopedLock lock(m_lock);
        auto* proxy = m_idIndex[id];
        // A device that says it is busy does not bring an offline proxy back.
        if (proxy != nullptr && ((statusWord & DEVICE_STATUS_BUSY) == 0 || proxy->XgetProxyOnlineStatus()))
        {
            m_missedInfo.remove(id);
            use.take(proxy);
        }
        else
        {
            // A count per ID a heartbeat names: past the bound they start again from nothing,
            // so that a device still without proxy is asked for its information again soon.
            if (!m_missedInfo.contains(id) && m_missedInfo.size() >= m_deviceBound.XgetBound())
                m_missedInfo.clear();
            missed = m_missedInfo[id] + 1;
            m_missedInfo.set(id, missed);
            const bool due = missed <= C_missedInfoLoggedLimit ? isPowerOfTwo(missed) : missed % C_missedInfoLoggedLimit == 0;
            // A request not sent for the bound is not owed: one sent in the same second asked
            // every device, and the device's next due count asks again.
            request = due && xtakeInfoRequestLocked();
        }
    }

    if (auto* proxy = use.get())
    {
        proxy->XsetDeviceIDStatusFlag(statusWord);
        proxy->XsetDeviceOnlineStatus(true);
        return;
    }

    if (!request)
        return;
    if (missed <= C_missedInfoLoggedLimit)
        XLogger::Xlog(XLOG_ERROR, "XPellanorDeviceProxyManager::XDeviceHeartBeatReceived: *** Sending missed device info request!");
    XPellanorService::XgetInstance()->XsendDeviceInfoRequest();
}

bool XPellanorDeviceProxyManager::xtakeInfoRequestLocked()
{
    const std::int64_t now = XProxyClock::XnowMs();
    // A clock that went back starts a new window too.
    if (!m_infoRequestWindowOpen || now - m_infoRequestWindowStart >= 1000 || now < m_infoRequestWindowStart)
    {
        m_infoRequestWindowOpen = true;
        m_infoRequestWindowStart = now;
        m_infoRequestsInWindow = 0;
    }
    if (m_infoRequestsInWindow >= C_maxInfoRequestsPerSecond)
        return false;
    ++m_infoRequestsInWindow;
    return true;
}

void XPellanorDeviceProxyManager::XDeviceLocalProgressUpdate(uint64_t deviceID, bool firstSegment, bool lastSegment,
                                                             const juce::String& label, double fraction)
{
    Use use;
    {
        const juce::ScopedLock lock(m_lock);
        use.take(m_idIndex[static_cast<long long>(deviceID)]);
    }
    if (use.get() == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XPellanorDeviceProxyManager::XDeviceLocalProgressUpdate: Error locating device proxy object");
        return;
    }
    use.get()->XupdateDeviceIDLocalProgress(firstSegment, lastSegment, label, fraction);
}

void XPellanorDeviceProxyManager::XDeviceInfoReceived(uint64_t deviceID, XDeviceID* identity, bool online)
{
    if (identity == nullptr)
        return;
    const auto id = static_cast<long long>(deviceID);

    bool outdated = false;
    {
        const juce::ScopedLock lock(m_lock);
        auto* proxy = m_idIndex[id];
        outdated = proxy != nullptr && !proxy->XgetProxyOnlineStatus() && !proxy->XcheckDeviceModelValid(identity);
    }
    // Not gained, the message-thread lock leaves the outdated proxy where it is: the device
    // then gets a new proxy all the same, which takes its place in both indexes.
    std::uint64_t kept = 0;
    if (outdated)
    {
        // The message-thread lock first, the manager's inside it, never the other way round.
        XPellanorDeviceProxy* old = nullptr;
        const bool gained = XProxyManagerSupport::XunderMessageLock([&] {
            {
                const juce::ScopedLock lock(m_lock);
                old = m_idIndex[id];
                if (old != nullptr && !old->XgetProxyOnlineStatus() && !old->XcheckDeviceModelValid(identity))
                {
                    xunindex(old);
                    m_missedInfo.remove(id);
                }
                else
                {
                    old = nullptr;
                }
            }
            if (old != nullptr)
                m_removedListeners.call([old](XProxyListener& listener) { listener.XproxyRemovedHandler(old); });
        });
        if (old != nullptr)
            xdisposeProxies({ old }, false);
        if (!gained)
        {
            const juce::ScopedLock lock(m_lock);
            auto* proxy = m_idIndex[id];
            if (proxy != nullptr && !proxy->XgetProxyOnlineStatus() && !proxy->XcheckDeviceModelValid(identity))
                kept = proxy->XgetInstanceNumber();
        }
    }
    // The ID's proxy, unless it is the outdated one kept.
    const auto current = [this, id, kept]() -> XPellanorDeviceProxy* {
        auto* proxy = m_idIndex[id];
        return proxy != nullptr && kept != 0 && proxy->XgetInstanceNumber() == kept ? nullptr : proxy;
    };

    Use use;
    bool existing = false;
    bool added = false;
    std::vector<XPellanorDeviceProxy*> displaced;
    {
        const juce::ScopedLock lock(m_lock);
        auto* proxy = current();
        existing = proxy != nullptr;
        if (existing)
            use.take(proxy);
        // An outdated proxy kept in the indexes is replaced, not joined.
        else if (kept == 0
                 && !m_deviceBound.XadmitLocked(juce::jmax(m_idIndex.size(), m_nameIndex.size()),
                                                "XPellanorDeviceProxyManager::XDeviceInfoReceived", id))
            return;
    }
    if (! existing)
    {
        // Made outside the manager's lock: a new proxy takes its own lock while it is set up,
        // and a proxy's online check holds its lock while it reports progress through the
        // manager's, so the manager's lock never comes first.
        auto* made = xcreateProxy(deviceID, identity);
        if (made == nullptr)
            return;
        {
            const juce::ScopedLock lock(m_lock);
            auto* proxy = current();
            existing = proxy != nullptr;
            if (proxy == nullptr)
            {
                proxy = made;
                made = nullptr;
                xaddDeviceProxy(id, identity->XgetDeviceName(), proxy, added, displaced);
            }
            use.take(proxy);
        }
        // Another report of the device made its proxy meanwhile; nobody knows this one.
        delete made;
    }
    xdisposeProxies(displaced, true);

    auto* proxy = use.get();
    if (existing)
        proxy->XcheckAndUpdateDeviceID(identity);
    if (added)
    {
        use.release();
        xtellAdded(id, proxy);
        const juce::ScopedLock lock(m_lock);
        if (m_idIndex[id] != proxy)
            return;
        use.take(proxy);
    }
    proxy->XsetDeviceOnlineStatus(online);
}

void XPellanorDeviceProxyManager::XDevicePresetRecalled(uint64_t deviceID)
{
    // A recall changes the device's values behind its parameter proxies: they are read again
    // at once, on the service's thread. The read waits for the device's answers without a use
    // of the proxy (a removal, on the message thread too, waits for the uses to end): its
    // requests go out on a copy of the identity, and each of its steps on the proxy takes the
    // device's proxy into use for a moment, while the device still has the proxy it had when
    // the recall was heard.
    const auto id = static_cast<long long>(deviceID);
    const auto lookUp = [this, id](XProxyUse<XPellanorDeviceProxy>& use) {
        const juce::ScopedLock lock(m_lock);
        use.take(m_idIndex[id]);
    };
    std::uint64_t instance = 0;
    {
        Use use;
        lookUp(use);
        if (use.get() == nullptr)
            return;
        instance = use.get()->XgetInstanceNumber();
    }
    XPellanorDSPDeviceProxy::XupdateAllDSPValueWithoutHolding(XProxyLifetime::XreachByLookUp<XPellanorDeviceProxy>(instance, lookUp));
}

void XPellanorDeviceProxyManager::XDeviceNetlistRenewed(uint64_t deviceID)
{
    Use use;
    {
        const juce::ScopedLock lock(m_lock);
        use.take(dynamic_cast<XPellanorDSPDeviceProxy*>(m_idIndex[static_cast<long long>(deviceID)]));
    }
    if (use.get() != nullptr)
        use.get()->XprocessRemoteCommand(XProxyProcessingMode_Async, XProxyCommand_FullRead);
}

void XPellanorDeviceProxyManager::XDeviceUDPTestResultReceived(uint64_t deviceID)
{
    Use use;
    {
        const juce::ScopedLock lock(m_lock);
        use.take(m_idIndex[static_cast<long long>(deviceID)]);
    }
    if (use.get() != nullptr)
        use.get()->XhandleUDPTestResultMessage();
}
