/*
 * Keeps one proxy per device ID in an index and turns reports from the service into new or
 * refreshed proxies. For an unknown ID a proxy is built under the lock, and the added listeners
 * are told outside it; a known ID has its record updated instead, and both then get their online
 * and ready states. Code that works on a proxy outside the lock first takes a use of it there,
 * which holds off its deletion. Removal takes the proxy out of the index under the lock, then
 * disposes of it without the lock.
 */
#include "proxies/XIP232DeviceProxyManager.h"

#include "foundation/XLogger.h"
#include "proxies/XProxyManagerSupport.h"

#include <juce_events/juce_events.h>

#include <mutex>

namespace
{
std::mutex g_singletonLock;
XIP232DeviceProxyManager* g_singleton = nullptr;

using Use = XProxyUse<XIP232DeviceProxy>;
} // namespace

XIP232DeviceProxyManager* XIP232DeviceProxyManager::XgetInstance()
{
    const std::lock_guard<std::mutex> guard(g_singletonLock);
    if (g_singleton == nullptr)
        g_singleton = new XIP232DeviceProxyManager();
    return g_singleton;
}

void XIP232DeviceProxyManager::XclearInstance()
{
    XIP232DeviceProxyManager* gone = nullptr;
    {
        const std::lock_guard<std::mutex> guard(g_singletonLock);
        std::swap(gone, g_singleton);
    }
    // Deleted outside the singleton lock, because the destructor calls the service and waits for
    // running commands, and holding the lock through that would block XgetInstance. The pointer is
    // already null, so a call meanwhile builds a new manager.
    delete gone;
}

XIP232DeviceProxyManager::XIP232DeviceProxyManager() = default;

XIP232DeviceProxyManager::~XIP232DeviceProxyManager()
{
    // Comes first, so that the service is told to drop this listener before the index is emptied;
    // a report after that would put a proxy into a manager that is going away.
    XstopService();
    std::vector<XIP232DeviceProxy*> all;
    {
        const juce::ScopedLock lock(m_lock);
        for (juce::HashMap<long long, XIP232DeviceProxy*, IDHash>::Iterator i(m_idIndex); i.next();)
            all.push_back(i.getValue());
        m_idIndex.clear();
    }
    xdisposeProxies(all, false);
}

void XIP232DeviceProxyManager::XstartService()
{
    XIP232Service::XgetInstance()->XaddDeviceServiceListener(this);
}

void XIP232DeviceProxyManager::XstopService()
{
    XIP232Service::XgetInstance()->XremoveDeviceServiceListener(this);
}

XIP232DeviceProxy* XIP232DeviceProxyManager::XgetRO232DeviceProxy(long long deviceID)
{
    const juce::ScopedLock lock(m_lock);
    // Looking up an ID that is not in the index gives a null pointer and adds no entry. The
    // pointer is returned without a use that would hold off the proxy's deletion.
    return m_idIndex[deviceID];
}

XDeviceID* XIP232DeviceProxyManager::XgetRO232DeviceIDObj(long long deviceID)
{
    const juce::ScopedLock lock(m_lock);
    auto* proxy = m_idIndex[deviceID];
    return proxy != nullptr ? proxy->XgetDeviceIDObj() : nullptr;
}

// Apart from the refused negative IDs there are three outcomes: a new ID is entered and added
// becomes true; the same proxy again changes nothing; a different proxy takes the place of the old
// one, which goes to displaced while added stays false. The caller disposes of the displaced ones
// after releasing the lock.
void XIP232DeviceProxyManager::xaddDeviceProxy(long long deviceID, XIP232DeviceProxy* proxy, bool& added,
                                               std::vector<XIP232DeviceProxy*>& displaced)
{
    const juce::ScopedLock lock(m_lock);
    added = false;
    if (deviceID < 0)
        return;
    if (!m_idIndex.contains(deviceID))
    {
        m_idIndex.set(deviceID, proxy);
        added = true;
        return;
    }
    auto* old = m_idIndex[deviceID];
    if (old == proxy)
        return;
    XLogger::Xlog(XLOG_WARNING, "XIP232DeviceProxyManager::xaddDeviceProxy: try to add in duplicate device ID \""
                                    + juce::String(deviceID));
    m_idIndex.set(deviceID, proxy);
    // The index owned it: it goes entirely, or nobody would ever free it.
    if (old != nullptr)
        displaced.push_back(old);
}

void XIP232DeviceProxyManager::xdisposeProxies(const std::vector<XIP232DeviceProxy*>& proxies, bool announce)
{
    // Listeners hear of the removal while the proxy still exists, so they can use the pointer
    // during the call and must drop it before returning.
    for (auto* proxy : proxies)
    {
        if (announce)
            m_removedListeners.call([proxy](XProxyListener& listener) { listener.XproxyRemovedHandler(proxy); });
        XProxyLifetime::XdeleteRemovedProxy(proxy);
    }
}

void XIP232DeviceProxyManager::xremoveDeviceProxy(long long deviceID)
{
    XIP232DeviceProxy* proxy = nullptr;
    {
        const juce::ScopedLock lock(m_lock);
        proxy = m_idIndex[deviceID];
        if (proxy == nullptr)
        {
            XLogger::Xlog(XLOG_ERROR, "XIP232DeviceProxyManager::xremoveDeviceProxy: Cannot find RO232 Device Proxy to delete");
            return;
        }
        m_idIndex.remove(deviceID);
    }
    xdisposeProxies({ proxy }, true);
}

void XIP232DeviceProxyManager::XcreateOfflineDeviceProxy(unsigned long long deviceID, XIP232DeviceID* identity)
{
    XIP232DeviceInfoReceived(deviceID, identity, false);
}

bool XIP232DeviceProxyManager::XremoveOfflineProxy(unsigned long long deviceID)
{
    const auto id = static_cast<long long>(deviceID);
    XIP232DeviceProxy* proxy = nullptr;
    {
        const juce::ScopedLock lock(m_lock);
        proxy = m_idIndex[id];
        if (proxy == nullptr)
        {
            XLogger::Xlog(XLOG_WARNING, "XIP232DeviceProxyManager::XremoveOfflineProxy: Device Not found! Device ID:"
                                            + juce::String(deviceID));
            return false;
        }
        if (proxy->XgetProxyOnlineStatus())
        {
            XLogger::Xlog(XLOG_WARNING, "XIP232DeviceProxyManager::XremoveOfflineProxy: Device is ONLINE! Device ID:"
                                            + juce::String(deviceID));
            return false;
        }
        // Taken out under the same lock as the check, so that no reply brings it online between.
        m_idIndex.remove(id);
    }
    xdisposeProxies({ proxy }, true);
    return true;
}

void XIP232DeviceProxyManager::XsetMaxDevices(int count)
{
    const juce::ScopedLock lock(m_lock);
    // A bound of 0 or less becomes 1. Lowering it below the current count removes no proxy, since
    // it is consulted only when a new ID arrives.
    m_deviceBound.XsetBound(juce::jmax(1, count));
}

void XIP232DeviceProxyManager::XsetDeviceProxyOffline(unsigned long long deviceID)
{
    Use use;
    {
        const juce::ScopedLock lock(m_lock);
        // The use is taken under the lock, while the index still holds the pointer, and the status
        // change runs after it. For an unknown ID the use stays empty and nothing happens.
        use.take(m_idIndex[static_cast<long long>(deviceID)]);
    }
    if (use.get() != nullptr)
        use.get()->XsetDeviceOnlineStatus(false);
}

void XIP232DeviceProxyManager::XIP232DeviceInfoReceived(uint64_t deviceID, XIP232DeviceID* identity, bool online)
{
    if (identity == nullptr)
        return;
    const auto id = static_cast<long long>(deviceID);

    Use use;
    bool existing = false;
    bool added = false;
    std::vector<XIP232DeviceProxy*> displaced;
    {
        const juce::ScopedLock lock(m_lock);
        auto* proxy = m_idIndex[id];
        existing = proxy != nullptr;
        if (proxy == nullptr)
        {
            // The bound applies to new IDs only: with a bound of 2 and two devices held, a third
            // ID is turned away while reports for the two go on being handled.
            if (!m_deviceBound.XadmitLocked(m_idIndex.size(), "XIP232DeviceProxyManager::XIP232DeviceInfoReceived", id))
                return;
            auto* record = new XIP232DeviceID();
            record->XcopyFromIDObject(identity, false);
            XBaseObject* object = XBaseObject::XcreateObject(static_cast<OrvaneObjectID>(C_proxyObjectID), nullptr, record);
            proxy = dynamic_cast<XIP232DeviceProxy*>(object);
            if (proxy == nullptr)
            {
                // Whatever was built took the record over; without an object nobody did.
                if (object != nullptr)
                    delete object;
                else
                    delete record;
                XLogger::Xlog(XLOG_ERROR, "XIP232DeviceProxyManager::XIP232DeviceInfoReceived: no RO232 proxy built for device "
                                              + juce::String(deviceID));
                return;
            }
            xaddDeviceProxy(id, proxy, added, displaced);
        }
        use.take(proxy);
    }
    xdisposeProxies(displaced, true);

    auto* proxy = use.get();
    if (existing)
        proxy->XcheckAndUpdateDeviceID(identity);
    if (added)
    {
        // No use is held while this waits for the message thread: the message thread may
        // itself be waiting, in a removal, for the uses of the proxy to end.
        use.release();
        const auto tellAdded = [this, id, proxy] {
            // The ID is looked up again once the message lock is held, because the proxy may have
            // been removed or replaced during the wait; if the index then holds another pointer or
            // none, nobody is told.
            Use told;
            {
                const juce::ScopedLock lock(m_lock);
                if (m_idIndex[id] == proxy)
                    told.take(proxy);
            }
            if (told.get() != nullptr)
                m_addedListeners.call([proxy](XProxyListener& listener) { listener.XproxyAddedHandler(proxy); });
        };
        // Told only holding the message-thread lock: not gained (no message loop, or the
        // thread is being stopped), nobody is told.
        XProxyManagerSupport::XunderMessageLock(tellAdded);
        const juce::ScopedLock lock(m_lock);
        if (m_idIndex[id] != proxy)
            return; // removed meanwhile
        use.take(proxy);
    }
    proxy->XsetDeviceOnlineStatus(online);
    proxy->XsetDeviceReadyStatus(online ? OrvaneDeviceReadyStatus_Ready : OrvaneDeviceReadyStatus_NotReady);
}
