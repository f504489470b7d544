#pragma once
// The one registry of parameter proxies in the control engine: at most one proxy per (device,
// proxy key), made on first request. It is also the listener through which the device
// services, the described protocols and the Lua drivers deliver values, so that a value from
// the network reaches the proxy of its parameter. It keeps per device the targets its own-family proxies
// subscribed (offered to the Dravik service whenever it opens an update connection), keeps the
// Pellanor service's list of devices whose DSP broadcasts are wanted, deletes on the network
// tick the proxies nobody references, and caches the value types of control-module parameters.
//
// Locks: the manager's lock guards the maps and lists. It is held while the Pellanor
// service's list, the proxies' subscription listeners and online status are changed, while
// reads are started and while the clean-up resolves identities and sends its unsubscriptions;
// never while a value is delivered to a proxy (no proxy lock under it), never while the
// message-thread lock is asked for and never while a proxy is deleted. A family proxy manager
// calls in only after releasing its own lock.
#include "proxies/XDSPOrvaneProxy.h"
#include "proxies/XLuaDeviceDriverListener.h"
#include "proxies/XProxyManagerSupport.h"

#include "generic/XGenericDSPService.h"
#include "network/XNetworkTimerListener.h"
#include "parameter/XDSP3rdPartyParameterID.h"
#include "parameter/XDSPGenericParameterID.h"
#include "service/X3rdPartyService.h"
#include "service/XDravikDSPServiceListener.h"
#include "service/XPellanorDSPServiceListener.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_set>
#include <vector>

/** How the manager and the Cantorelle parameter proxies learn of Cantorelle devices; set by
    the family's proxy manager. */
class XDSPDeviceLookup
{
public:
    virtual ~XDSPDeviceLookup() = default;
    /** The device's identity, or null while it has no proxy. */
    virtual XDeviceID* XgetDeviceIDObj(long long deviceID) = 0;
    /** Whether the device has a proxy; online is set to its online status then. */
    virtual bool XgetDeviceOnlineStatus(long long deviceID, bool& online) = 0;
};

class XDSPProxyManager : public XDravikDSPServiceListener,
                         public XPellanorDSPServiceListener,
                         public X3rdPartyDSPServiceListener,
                         public XGenericDSPServiceListener,
                         public XLuaDeviceDriverListener,
                         public XDSPOrvaneProxyListener,
                         public XNetworkTimerListener
{
public:
    static constexpr int C_defaultPeriodicReadMs = 5000;
    /** The most proxies a device may hold for a described-protocol or Lua-driver value of a
        new key to make one: a driver (or the peer it reads its keys from) may report any
        number of keys, and each would otherwise be held until some reference somewhere is
        let go. At the bound the value is dropped, logged once per device until the next
        clean-up, and a clean-up is asked for, which takes the proxies nobody uses. */
    static constexpr int C_maxProxiesMadeByValues = 4096;

    static XDSPProxyManager* XgetInstance();
    static void XclearInstance();
    /** XclearAllProxyObjectDeviceIDCache on the instance when there is one: what the family
        proxy managers call before they delete a device proxy (after releasing their lock). */
    static void XclearDeviceIDCaches(std::uint64_t deviceID);

    /** Where Cantorelle devices are found (not owned; null: nowhere). */
    static void XsetCantorelleDeviceLookup(XDSPDeviceLookup* lookup) { C_cantorelleLookup = lookup; }
    static XDSPDeviceLookup* XgetCantorelleDeviceLookup() { return C_cantorelleLookup.load(); }

    XDSPProxyManager();
    /** Deletes every proxy (once no command runs on it); a manager still signed on for the Lua
        drivers' calls signs off first. */
    ~XDSPProxyManager() override;

    /** Builds the value-type cache and listens to the Dravik, Pellanor and described-protocol
        services, to the Lua drivers (signed on with the Lua driver manager, made or to be
        made: XLuaDeviceDriverListenerHost) and to the network tick. */
    void XstartService();
    /** Removes the same registrations. */
    void XstopService();

    // ---- Proxy access -------------------------------------------------------------------------
    /** The proxy of (deviceID, the key's proxy key), made when missing; null for a key of no
        known kind (its device has an entry all the same, without proxies, until a clean-up).
        Handed out without a reference: the caller adds one. */
    XDSPProxy* XgetDSPProxyObject(long long deviceID, XDSPParameterID* key);
    bool XhasDSPProxy(long long deviceID, XDSPParameterID* key);
    /** The value of the existing proxy of (deviceID, key); false when there is none. The
        proxy is counted in use while it is read, so that the clean-up does not delete it. */
    bool XgetExistingDSPProxyValue(long long deviceID, XDSPParameterID* key, juce::var& value);
    XDSPProxy* XgetExistingDSPProxyObject(long long deviceID, XDSPParameterID* key);
    XDSPProxy* XgetExistingDSPProxyObject(long long deviceID, juce::int64 proxyKey);
    /** Appends the keys of the device's referenced proxies that want a periodic query. The
        keys belong to the proxies: valid while the caller holds a reference on them. */
    void XgetAllDSPProxyParametersForDevice(long long deviceID, juce::Array<XDSPParameterID*>& out);
    /** Copies of those keys that are of the kind Key, made under the registry's lock, so that a
        read that waits for its device on them outlives a proxy let go meanwhile. */
    template <class Key>
    std::vector<Key> XcopyAllDSPProxyParametersForDevice(long long deviceID)
    {
        std::vector<Key> copies;
        xforEachQueriedParameter(deviceID, [&copies](XDSPParameterID& key) {
            if (auto* typed = dynamic_cast<Key*>(&key))
                copies.push_back(*typed);
        });
        return copies;
    }
    /** Replaces out with copies of the device's subscribed targets. */
    void XgetAllSubscriptionTargetForDevice(long long deviceID, juce::StringArray& out);
    void XgetAllDSPProxyDeviceID(juce::Array<juce::int64>& out);
    void XupdateAllDSPProxyValueFromNetwork(long long deviceID);
    void XupdateAll3rdParyDSPProxyValueFromNetwork();
    void XupdateDSPProxyOnlineStatus(long long deviceID, bool online);
    void XclearAllProxyObjectDeviceIDCache(long long deviceID);
    void XreInitializeGenericProtocolDescription();
    /** A value a DSP device proxy read (its current-value buffer): the proxy is made when
        missing, then the value is delivered. */
    void XupdateDSPProxyValueFromNetwork(XDSPParameterID* key, juce::String& text);
    void XupdateDSPProxyValueFromNetwork(XDSPParameterID* key, int value);
    int XgetCTLModuleParamDataType(const juce::String& moduleName, std::uint8_t paramID) const;
    /** Rebuilds the value-type cache from the definition libraries: the default value type of
        every control-module parameter, and of every DSP-module parameter that has one, by the
        module's name and the parameter ID; the first of two equal keys stays (the second is
        logged). XstartService builds it. */
    void XconstructParamDataTypeCache();
    void Xenable3rdPartyProxyPeriodicSync(bool enable);
    int XgetPeriodicReadCountdown() const;

    // ---- What the services deliver ------------------------------------------------------------
    void XDSPDravikDataUpdated(uint64_t deviceID, juce::int64 targetHash, const juce::String& value) override;
    void XObtainStartupSubscriptionList(uint64_t deviceID, juce::Array<const juce::String*>& targets) override;
    void XDSPPellanorDataUpdated(uint64_t deviceID, XDSPOrvaneParameterID* key, int value) override;
    void XDSPQueryInterestedInDevice(uint64_t deviceID, bool& interested) override;
    void XDSP3rdPartyDataUpdated(XDSP3rdPartyParameterID* key, juce::MemoryBlock& data) override;
    void XDSPGenericDataUpdated(XDSPGenericParameterID* key, const juce::var& value, bool create) override;
    /** What the Lua drivers deliver and ask. */
    void XLuaDeviceDriverDataUpdated(XDSPGenericParameterID* key, juce::var& value, bool create) override;
    void XLuaDeviceDriverDataGetState(XDSPGenericParameterID* key, juce::var& out) override;
    void XLuaDeviceDriverConsoleLogUpdated(juce::String&) override {}
    void XDSPSubscriptionStateChangedHandler(unsigned long long deviceID, juce::String& target,
                                             bool subscribed) override;
    /** Every 1000 ms: the clean-up of unreferenced proxies, and the periodic 3rd-party read. */
    void XtimerCallback() override;

private:
    using ProxyMap = juce::HashMap<juce::int64, XDSPProxy*>;
    using TargetList = juce::Array<juce::String>;

    /** Makes the device's map and list when it has none; the lock is held. */
    void xensureDeviceLocked(long long deviceID, XDSPParameterID* key);
    /** Looks the proxy up under the lock and counts a use of it, so that the clean-up does
        not delete it while the value is delivered without the lock. */
    XDSPProxy* xuseExisting(long long deviceID, juce::int64 proxyKey);
    /** Obtains (or makes) the proxy and counts a use of it. */
    XDSPProxy* xuseOrCreate(long long deviceID, XDSPParameterID* key);
    /** Delivers a device value: store, online, validated. */
    static void xdeliver(XDSPProxy* proxy, juce::var& value, bool setOnline);
    /** A current value a device proxy read: the proxy is made when missing. */
    void xdeliverCurrentValue(XDSPParameterID* key, const std::function<juce::var(XDSPProxy*)>& valueFor);
    /** Runs the action on every proxy of the device, the lock held. */
    void xforEachProxyOfDevice(long long deviceID, const std::function<void(XDSPProxy&)>& action);
    /** Runs the action on the key of every referenced proxy of the device that wants a periodic
        query, the lock held. */
    void xforEachQueriedParameter(long long deviceID, const std::function<void(XDSPParameterID&)>& action);
    /** method: the listener operation's name, which begins its lines. */
    void xgenericDataUpdated(XDSPGenericParameterID* key, const juce::var& value, bool create, const char* method);
    /** Whether a value may make a proxy for the device (C_maxProxiesMadeByValues); at the
        bound it asks for a clean-up and logs once per device until the next one. */
    bool xmayMakeForValue(long long deviceID, const char* method);
    void xcleanup();
    /** Deletes proxies the maps no longer hold, once nothing runs on them, under the
        message-thread lock; those a stop released the clean-up from are left for the stop. */
    void xdeleteRemoved(std::vector<XDSPProxy*> removed);
    /** Deletes what a clean-up left for the stop. */
    void xdeleteLeftForStop();
    void xreloadCountdown();

    mutable juce::CriticalSection m_lock;
    juce::HashMap<juce::int64, ProxyMap*> m_proxies { 101 };
    juce::HashMap<juce::int64, TargetList*> m_subscriptions { 101 };
    juce::HashMap<juce::int64, int> m_valueTypes { 101 };
    /** Identity releases of device proxies so far (under the lock), whatever the device: a
        proxy made meanwhile outside the lock lets go of its identity too. */
    std::uint64_t m_identityClears = 0;
    /** The devices told since the last clean-up that a value made no proxy (under the lock). */
    std::unordered_set<juce::int64> m_valueBoundTold;
    /** The clean-up's wait for the message thread, which a stop ends: the stop comes from
        the message thread and takes the manager off the tick, so it waits for the clean-up. */
    XProxyManagerSupport::XAbortableMessageLock m_deletionLock;
    std::mutex m_leftForStopLock;
    std::vector<XDSPProxy*> m_leftForStop;
    std::atomic<bool> m_periodicReadEnabled { false };
    std::atomic<int> m_periodicReadCountdown { C_defaultPeriodicReadMs };

    static std::atomic<XDSPProxyManager*> C_Singleton;
    static std::mutex C_singletonLock;
    static std::atomic<XDSPDeviceLookup*> C_cantorelleLookup;

    JUCE_DECLARE_NON_COPYABLE(XDSPProxyManager)
};
