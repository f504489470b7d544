#pragma once
// The registry of the RO232 gateway proxies, fed by the discovery replies of the RO232 service.
// Nothing in the control engine starts the service or this manager; a saved device list may
// create offline proxies.
//
// Locking: the manager's lock guards only the index. It is never held while the message-thread
// lock is asked for, while a proxy is updated or set online, or while listeners are told. A
// proxy is deleted only after every command on it has ended.
#include "proxies/XIP232DeviceProxy.h"

#include "proxies/XProxyLifetime.h"
#include "proxies/XProxyManagerSupport.h"

#include "network/XConcurrentListenerList.h"
#include "service/XIP232Service.h"

#include <juce_core/juce_core.h>

#include <vector>

class XIP232DeviceProxyManager : public XIP232DeviceServiceListener
{
public:
    static constexpr int C_proxyObjectID = 300010;

    static XIP232DeviceProxyManager* XgetInstance();
    /** Deletes the manager and every proxy it holds. */
    static void XclearInstance();

    XIP232DeviceProxyManager();
    /** Deletes every proxy (after the commands running on it), telling nobody. */
    ~XIP232DeviceProxyManager() override;
    XIP232DeviceProxyManager(const XIP232DeviceProxyManager&) = delete;
    XIP232DeviceProxyManager& operator=(const XIP232DeviceProxyManager&) = delete;

    void XIP232DeviceInfoReceived(uint64_t deviceID, XIP232DeviceID* identity, bool online) override;

    /** Listens to the RO232 service, or stops listening. */
    void XstartService();
    void XstopService();

    void XaddRO232ProxyAddedListener(XProxyListener* listener) { m_addedListeners.add(listener); }
    void XaddRO232ProxyRemovedListener(XProxyListener* listener) { m_removedListeners.add(listener); }
    void XremoveRO232ProxyAddedListener(XProxyListener* listener) { m_addedListeners.remove(listener); }
    void XremoveRO232ProxyRemovedListener(XProxyListener* listener) { m_removedListeners.remove(listener); }

    XIP232DeviceProxy* XgetRO232DeviceProxy(long long deviceID);
    XDeviceID* XgetRO232DeviceIDObj(long long deviceID);

    /** A discovery reply with the online flag false. */
    void XcreateOfflineDeviceProxy(unsigned long long deviceID, XIP232DeviceID* identity);
    /** Removes an offline proxy; false (with a warning) when unknown or online. */
    bool XremoveOfflineProxy(unsigned long long deviceID);
    void XsetDeviceProxyOffline(unsigned long long deviceID);
    /** The most gateways the manager holds (XProxyManagerSupport::C_maxDevicesPerFamily unless
        set): a report of a new ID beyond it makes no proxy. */
    void XsetMaxDevices(int count);

private:
    /** Enters the proxy under the ID (not for a negative one); added tells whether the ID was
        new. A different proxy it displaces is handed back to be removed. */
    void xaddDeviceProxy(long long deviceID, XIP232DeviceProxy* proxy, bool& added,
                         std::vector<XIP232DeviceProxy*>& displaced);
    /** Removes the device's proxy, tells the removed listeners and deletes it. */
    void xremoveDeviceProxy(long long deviceID);
    /** Without the lock: tells the removed listeners, then deletes each proxy once nothing
        runs on it. */
    void xdisposeProxies(const std::vector<XIP232DeviceProxy*>& proxies, bool announce);

    using IDHash = XProxyIDHash;

    juce::CriticalSection m_lock;
    XProxyManagerSupport::XDeviceBound m_deviceBound;
    juce::HashMap<long long, XIP232DeviceProxy*, IDHash> m_idIndex { 101 };
    XConcurrentListenerList<XProxyListener> m_addedListeners;
    XConcurrentListenerList<XProxyListener> m_removedListeners;
};
