#pragma once
// The process-wide registry of the proxies of the older family's devices. It listens to the
// Pellanor service: device information creates a proxy of the class the device's model names,
// accepted heartbeats keep proxies online and carry their status words, and the other device
// events go to the proxy concerned. A device that sends heartbeats without having a proxy is
// asked for its information again at growing intervals. Observers are told when proxies are
// added or removed.
//
// Locking: one re-entrant lock guards the indexes and counters. It is never held while the
// message-thread lock is asked for, while a proxy is told something or while listeners are
// called. A proxy is deleted only after no command runs on it any more; the manager counts its
// own use of a proxy the same way, so a proxy looked up by an event handler is not deleted
// under it.
#include "proxies/OrvaneDSPDeviceProxyBehaviour.h"
#include "proxies/XPellanorDeviceProxy.h"

#include "proxies/XProxyLifetime.h"
#include "proxies/XProxyManagerSupport.h"

#include "network/XConcurrentListenerList.h"
#include "service/XPellanorDeviceServiceListener.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>


class XPellanorDeviceProxyManager : public XPellanorDeviceServiceListener
{
public:
    /** Heartbeats of a device without proxy after which its information is asked for again:
        1, 2, 4 ... 128, then every 128th. */
    static constexpr int C_missedInfoLoggedLimit = 128;
    /** The most of those requests sent in one second, whichever devices' heartbeats ask for
        them. Each is a broadcast that every device answers, so one in a second serves every
        device that came meanwhile; without a bound a peer announcing a new ID in every
        datagram would have one broadcast sent for each. */
    static constexpr int C_maxInfoRequestsPerSecond = 10;

    static XPellanorDeviceProxyManager* XgetInstance();
    /** Deletes the manager and every proxy it holds. */
    static void XclearInstance();

    XPellanorDeviceProxyManager();
    /** Deletes every proxy (after the commands running on it), telling nobody. */
    ~XPellanorDeviceProxyManager() override;
    XPellanorDeviceProxyManager(const XPellanorDeviceProxyManager&) = delete;
    XPellanorDeviceProxyManager& operator=(const XPellanorDeviceProxyManager&) = delete;

    /** Stores the behaviour in XPellanorDSPDeviceProxy::C_proxyBehaviour and listens to the
        Pellanor service. */
    void XstartService(OrvaneDSPDeviceProxyBehaviour behaviour);
    void XstopService();

    void XaddPellanorProxyAddedListener(XProxyListener* listener) { m_addedListeners.add(listener); }
    void XaddPellanorProxyRemovedListener(XProxyListener* listener) { m_removedListeners.add(listener); }
    void XremovePellanorProxyAddedListener(XProxyListener* listener) { m_addedListeners.remove(listener); }
    void XremovePellanorProxyRemovedListener(XProxyListener* listener) { m_removedListeners.remove(listener); }

    // ---- Look-ups ---------------------------------------------------------------------------------
    XPellanorDeviceProxy* XgetPellanorDeviceProxy(long long deviceID);
    /** By the name the device had when its proxy was made; null for an empty name. */
    XPellanorDeviceProxy* XgetPellanorDeviceProxy(const juce::String& name);
    XDeviceID* XgetPellanorDeviceIDObj(long long deviceID);
    /** Whether the ID has a proxy; online is set to its online status then, read under the
        lock (a proxy handed out may be deleted as soon as the lock is let go of). */
    bool XgetDeviceOnlineStatus(long long deviceID, bool& online);
    /** Heartbeats counted for a device that has no accepted proxy (0: none). */
    int XgetMissedInfoCount(long long deviceID);

    // ---- Offline proxies of the saved device list -------------------------------------------------
    /** Creates (or updates) the proxy from a copy of the record and sets it offline. */
    void XcreateOfflineDeviceProxy(unsigned long long deviceID, XDeviceID* identity);
    /** Removes an offline proxy; false (with a warning) when unknown or online. */
    bool XremoveOfflineProxy(unsigned long long deviceID);
    void XsetDeviceProxyOffline(unsigned long long deviceID);
    /** The most devices the manager holds (XProxyManagerSupport::C_maxDevicesPerFamily unless
        set): an information report of a new ID beyond it makes no proxy. The heartbeat counts
        of devices without proxy are kept for as many IDs. */
    void XsetMaxDevices(int count);

    /** Queues command 15 on every DSP proxy. */
    void XsynchAllRemoteDSPDeviceData();

    // ---- The Pellanor service's events -----------------------------------------------------------
    void XDeviceHeartBeatReceived(uint64_t deviceID, uint16_t statusWord) override;
    void XDeviceLocalProgressUpdate(uint64_t deviceID, bool firstSegment, bool lastSegment, const juce::String& label,
                                    double fraction) override;
    void XDeviceInfoReceived(uint64_t deviceID, XDeviceID* identity, bool online) override;
    void XDevicePresetRecalled(uint64_t deviceID) override;
    void XDeviceNetlistRenewed(uint64_t deviceID) override;
    void XConfigReLoadReceived() override {}
    void XAndroidFirmwareLoadReceived() override {}
    void XDeviceFlashActionReceived(bool) override {}
    void XDeviceUDPTestResultReceived(uint64_t deviceID) override;

private:
    /** A proxy looked up under the lock and counted as in use until this goes. */
    class Use;

    /** Enters the proxy under the ID (when not negative) and the name (when not empty); added
        tells whether it is new in the ID index. Proxies it displaces from both indexes are
        handed back to be removed. */
    void xaddDeviceProxy(long long deviceID, const juce::String& name, XPellanorDeviceProxy* proxy, bool& added,
                         std::vector<XPellanorDeviceProxy*>& displaced);
    /** Removes the device's proxy, tells the removed listeners and deletes it. */
    void xremoveDeviceProxy(long long deviceID);
    /** Under the lock: takes the proxy out of both indexes. */
    void xunindex(XPellanorDeviceProxy* proxy);
    /** Without the lock: tells the removed listeners, then deletes the proxy once nothing runs
        on it. */
    void xdisposeProxies(const std::vector<XPellanorDeviceProxy*>& proxies, bool announce);
    /** Under the lock: whether the proxy is in either index. */
    bool xisIndexed(XPellanorDeviceProxy* proxy) const;
    /** Builds the proxy of the model; null (logged) when the model has none of this family. */
    XPellanorDeviceProxy* xcreateProxy(uint64_t deviceID, XDeviceID* identity);
    /** Under m_lock: whether one more request for missed information may go now (counted when
        it may). */
    bool xtakeInfoRequestLocked();
    /** Tells the added listeners under the message-thread lock, while the proxy is still the
        device's; false when it was not told. */
    bool xtellAdded(long long deviceID, XPellanorDeviceProxy* proxy);

    using IDHash = XProxyIDHash;

    juce::CriticalSection m_lock;
    XProxyManagerSupport::XDeviceBound m_deviceBound;
    juce::HashMap<long long, XPellanorDeviceProxy*, IDHash> m_idIndex { 101 };
    juce::HashMap<int, XPellanorDeviceProxy*> m_nameIndex { 101 };
    juce::HashMap<long long, int, IDHash> m_missedInfo { 101 };
    /** The requests for missed information sent in the second that began at the window's start
        (XProxyClock), under m_lock. */
    std::int64_t m_infoRequestWindowStart = 0;
    int m_infoRequestsInWindow = 0;
    bool m_infoRequestWindowOpen = false;
    XConcurrentListenerList<XProxyListener> m_addedListeners;
    XConcurrentListenerList<XProxyListener> m_removedListeners;
};
