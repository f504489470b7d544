#pragma once
// The process's registry of the Cantorelle family's proxies. It listens to the family's
// service: a device reported by discovery gets the proxy its model definition names (offline
// at first), the report's online count brings it online and keeps it so, and information of a
// device that came back offline with another model replaces its proxy. Proxy listeners are
// told of additions, updates and removals.
//
// Locks: the manager's lock guards the maps only. It is never held while the message-thread
// lock is asked for (the message thread may be waiting for the manager's lock), while a proxy
// is told something or while one is deleted; a proxy is deleted only once no command, nor the
// manager's own use of it, runs on it any more. No use is held while the message-thread lock
// is asked for, since a removal on the message thread waits there for the uses to end.
#include "proxies/OrvaneDSPDeviceProxyBehaviour.h"
#include "proxies/XCantorelleDeviceProxy.h"
#include "proxies/XDSPProxyManager.h"
#include "proxies/XProxyRegistry.h"

#include "identity/XCantorelleDeviceID.h"
#include "service/XCantorelleService.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class XCantorelleDeviceProxyManager : public XCantorelleDeviceServiceListener,
                                      public XDSPDeviceLookup,
                                      private XProxyRegistry<XCantorelleDeviceProxy>
{
public:
    static XCantorelleDeviceProxyManager* XgetInstance();
    static void XclearInstance();

    /** Becomes where the parameter proxies find Cantorelle devices. */
    XCantorelleDeviceProxyManager();
    /** Deletes every proxy (once no command runs on it); they are not announced as removed. */
    ~XCantorelleDeviceProxyManager() override;

    /** Listens to the Cantorelle service; the DSP read behaviour does not concern the family. */
    void XstartService(OrvaneDSPDeviceProxyBehaviour behaviour = OrvaneDSPDeviceProxyBehaviour_ReadAll);
    void XstopService();

    void XaddCantorelleProxyAddedListener(XProxyListener* listener);
    void XaddCantorelleProxyRemovedListener(XProxyListener* listener);
    void XremoveCantorelleProxyAddedListener(XProxyListener* listener);
    void XremoveCantorelleProxyRemovedListener(XProxyListener* listener);

    XCantorelleDeviceProxy* XgetCantorelleDeviceProxy(long long id) const;
    /** Null for an empty name. */
    XCantorelleDeviceProxy* XgetCantorelleDeviceProxy(const juce::String& name) const;
    XDeviceID* XgetCantorelleDeviceIDObj(long long id) const;

    // ---- The parameter proxies' look-up ------------------------------------------------------------
    XDeviceID* XgetDeviceIDObj(long long id) override { return XgetCantorelleDeviceIDObj(id); }
    bool XgetDeviceOnlineStatus(long long id, bool& online) override;
    /** Queues command 15 (read all DSP values) on every proxy kept by name. */
    void XsynchAllRemoteDSPDeviceData();
    /** Saved devices of the family get no proxy. */
    void XcreateOfflineDeviceProxy(std::uint64_t, XDeviceID*) {}
    /** Removes the proxy of an offline device; false (with a warning) when unknown or online. */
    bool XremoveOfflineProxy(std::uint64_t id);
    void XsetDeviceProxyOffline(std::uint64_t id);
    /** The most devices the manager holds (XProxyManagerSupport::C_maxDevicesPerFamily unless
        set): a heartbeat of a new ID beyond it makes no proxy. */
    void XsetMaxDevices(int count) { xsetDeviceBound(count); }

    // ---- The service's calls ---------------------------------------------------------------------
    void XDeviceHeartBeatReceived(std::uint64_t id, bool& isNew) override;
    void XNewDeviceHeartBeatReceived(std::uint64_t id, const juce::String& model, const juce::String& ip,
                                     const juce::String& gateway, const juce::String& mask, bool dhcp) override;
    void XupdateDeviceOnlineCount(std::uint64_t id, unsigned int statusFlags) override;
    void XDeviceInfoReceived(std::uint64_t id, XCantorelleDeviceID* identity, bool online) override;

protected:
    /** Stores the proxy under its ID (unless negative as a signed number) and its name (unless
        empty). A proxy it displaces from the ID map leaves the name map too and is appended
        to displaced, as is one displaced from the name map that no map holds any more. */
    void xaddDeviceProxy(long long id, const juce::String& name, XCantorelleDeviceProxy* proxy, bool& added,
                         std::vector<XCantorelleDeviceProxy*>& displaced);
    /** Takes the proxy of the ID out of the maps, tells the removed listeners and deletes it. */
    void xremoveDeviceProxy(long long id);

private:
    /** Builds the proxy the model definition names; null (logged) when it names none of the
        family. */
    XCantorelleDeviceProxy* xcreateProxy(XCantorelleDeviceID* received);

    static std::atomic<XCantorelleDeviceProxyManager*> C_Singleton;
    static std::mutex C_singletonLock;

};
