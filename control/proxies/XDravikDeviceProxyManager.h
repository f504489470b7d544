#pragma once
// The process's registry of the own family's device proxies. It listens to the family's
// service: from heartbeats and device-information replies it makes one proxy per device (of
// the class its model definition names), keeps it up to date and online, and replaces a proxy
// whose device came back offline with another model. It tells proxy listeners of additions,
// updates and removals, and paces the service's information queries over TCP.
//
// Locks: the manager's lock guards the maps only. It is never held while the message-thread
// lock is asked for (the message thread may be waiting for the manager's lock), and never while
// a proxy is deleted: a proxy leaves the maps under the lock and is deleted after it, once it
// is off the tick (so that no new command starts) and no command runs on it any more. A proxy
// the manager calls outside the lock is counted as in use (as a running command) from its
// look-up under the lock until the call is done, so that no removal deletes it in between; no
// use is held while the message-thread lock is asked for, since a removal on the message
// thread waits there for the uses to end.
#include "proxies/OrvaneDSPDeviceProxyBehaviour.h"
#include "proxies/XDravikDSPDeviceProxy.h"
#include "proxies/XDravikDeviceProxy.h"
#include "proxies/XProxyLifetime.h"
#include "proxies/XProxyRegistry.h"

#include "service/XDravikDeviceServiceListener.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>


class XDravikDeviceProxyManager : public XDravikDeviceServiceListener, private XProxyRegistry<XDravikDeviceProxy>
{
public:
    /** Two heartbeats of a device closer than this are one. */
    static constexpr std::int64_t C_duplicateHeartbeatMs = 100;
    /** A stored heartbeat time further ahead than this does not make a duplicate. */
    static constexpr std::int64_t C_futureHeartbeatToleranceMs = 4999;
    /** The shortest time between two information queries of a device over TCP. */
    static constexpr std::int64_t C_reconnectIntervalMs = 10000;
    /** The extra ticks of a device reached over a WAN before it counts as offline. */
    static constexpr int C_wanOnlineDelayTicks = 10;
    /** The most heartbeat times kept for the duplicate check: one is kept for every ID a
        heartbeat names, proxy or not. */
    static constexpr int C_maxHeartbeatTimes = 2 * XProxyManagerSupport::C_maxDevicesPerFamily;

    static XDravikDeviceProxyManager* XgetInstance();
    static void XclearInstance();

    XDravikDeviceProxyManager() = default;
    /** Deletes every proxy (once no command runs on it); they are not announced as removed. */
    ~XDravikDeviceProxyManager() override = default;

    /** Stores the behaviour in XDravikDSPDeviceProxy::C_proxyBehaviour and the mode in
        XDravikDeviceProxy::C_dravikDeviceProxyMode, then listens to the Dravik service. */
    void XstartService(OrvaneDSPDeviceProxyBehaviour behaviour, OrvaneDravikDeviceProxyMode mode);
    void XstopService();

    void XaddDravikProxyAddedListener(XProxyListener* listener);
    void XaddDravikProxyRemovedListener(XProxyListener* listener);
    void XremoveDravikProxyAddedListener(XProxyListener* listener);
    void XremoveDravikProxyRemovedListener(XProxyListener* listener);

    XDravikDeviceProxy* XgetDravikDeviceProxy(long long id) const;
    XDravikDeviceProxy* XgetDravikDeviceProxy(const juce::String& name) const;
    bool XgetDravikDSPDeviceProxyList(juce::Array<XDravikDSPDeviceProxy*>& out) const;
    XDeviceID* XgetDravikDeviceIDObj(long long id) const;
    /** Whether the ID has a proxy; online is set to its online status then, read under the
        lock (a proxy handed out may be deleted as soon as the lock is let go of). */
    bool XgetDeviceOnlineStatus(long long id, bool& online) const;
    /** Queues command 15 (read all DSP values) on every DSP proxy kept by name. */
    void XsynchAllRemoteDSPDeviceData();
    void XcreateOfflineDeviceProxy(std::uint64_t id, XDeviceID* identity);
    bool XremoveOfflineProxy(std::uint64_t id);
    void XsetDeviceProxyOffline(std::uint64_t id);
    /** The most devices the manager holds (XProxyManagerSupport::C_maxDevicesPerFamily unless
        set): a heartbeat or information reply of a new ID beyond it makes no proxy. */
    void XsetMaxDevices(int count) { xsetDeviceBound(count); }
    /** The number of heartbeat times kept (for tests). */
    int XgetHeartbeatTimeCount() const;

    // ---- The service's calls ---------------------------------------------------------------------
    /** A device without proxy is new and is queried, unless the manager holds the most devices
        it may: then the query is not asked for, since its answer would make no proxy. */
    void XDeviceHeartBeatReceived(std::uint64_t id, bool& ignore, bool& isNew, bool& reconnect) override;
    void XNewDeviceHeartBeatReceived(std::uint64_t id, const juce::String& model, const juce::String& ip,
                                     const juce::String& gateway, const juce::String& mask, bool dhcp) override;
    void XUpdateDeviceIPConfigAfterFailed(std::uint64_t id, const juce::String& ip, const juce::String& gateway,
                                          const juce::String& mask, bool dhcp) override;
    void XupdateDeviceOnlineCount(std::uint64_t id, unsigned int statusFlags) override;
    /** A device is followed while the manager holds a proxy for its ID. */
    bool XisDeviceFollowed(std::uint64_t id) override;
    void XDeviceLocalProgressUpdate(std::uint64_t id, bool started, bool finished, const juce::String& text,
                                    double fraction) override;
    void XDeviceInfoReceived(std::uint64_t id, XDeviceID* identity, bool online, bool wanBased) override;
    void XDevicePresetRecalled(std::uint64_t) override {}
    void XDeviceNetlistRenewed(std::uint64_t) override {}
    void XConfigReLoadReceived() override {}
    void XAndroidFirmwareLoadReceived() override {}
    void XDeviceFlashActionReceived(bool) override {}
    /** The device answered a UDP test: its proxy hears of it. */
    void XDeviceUDPTestResultReceived(std::uint64_t id) override;
    /** Returns once no current-value read of the device's DSP proxy runs: values the device
        pushes meanwhile would be overwritten by the older ones of the read. */
    void XDeviceCheckDSPAllowUpdate(std::uint64_t id) override;

protected:
    /** Stores the proxy under its ID (unless negative as a signed number) and its name (unless
        empty). Proxies it displaces from the ID map leave the name map too and are appended to
        displaced; one displaced only from the name map stays reachable by its ID. A proxy of
        a device whose name changes is stored under the new name when the update arrives. */
    void xaddDeviceProxy(long long id, const juce::String& name, XDravikDeviceProxy* proxy, bool& added,
                         std::vector<XDravikDeviceProxy*>& displaced);
    /** Takes the proxy of the ID out of the maps, tells the removed listeners and deletes it. */
    void xremoveDeviceProxy(long long id);

private:
    using Use = XProxyUse<XDravikDeviceProxy>;
    /** Takes the ID's proxy (or none) into use under the lock. */
    void xuseProxy(Use& use, long long id) const;

    /** Stores the proxy under the name (not empty) instead of any name it had; a proxy it
        displaces that no map holds any more is appended to displaced. The lock is held. */
    void xstoreNameLocked(long long id, const juce::String& name, XDravikDeviceProxy* proxy,
                          std::vector<XDravikDeviceProxy*>& displaced);
    /** Builds the proxy the model definition names; null (logged) when it names no class of
        the family. */
    XDravikDeviceProxy* xcreateProxy(XDeviceID* received, const juce::String& modelName);

    /** Under the lock, with the heartbeat times full: forgets the times that can no longer
        make a duplicate, at most once per duplicate interval. */
    void xforgetStaleHeartbeatsLocked(std::int64_t now);

    juce::HashMap<long long, std::int64_t> m_lastHeartbeat { 101 };
    std::int64_t m_lastHeartbeatPrune = 0;
    bool m_heartbeatPruned = false;

    static std::atomic<XDravikDeviceProxyManager*> C_Singleton;
    static std::mutex C_singletonLock;

};
