/*
 * Keeps the live parameter proxies in a two-level map, device ID first and proxy key second, and
 * passes values reported by the DSP services and drivers on to them. An incoming value looks its
 * proxy up, or in some paths makes it, under m_lock, counts a running command on it and is
 * delivered after the lock is released. Proxies without a reference stay mapped until a timer tick
 * finds the clean-up flag set; that pass unlinks them, sends the unsubscriptions and deletes them
 * once the lock is free. The same tick drives the periodic read of third-party devices. Starting
 * registers the listeners with the timer last, and stopping takes the timer off first.
 */
#include "proxies/XDSPProxyManager.h"

#include "foundation/XCheckedNumber.h"
#include "proxies/XDSP3rdPartyProxy.h"
#include "proxies/XDSPCantorelleProxy.h"
#include "proxies/XDSPGenericProxy.h"
#include "proxies/XDravikDeviceProxyManager.h"
#include "proxies/XPellanorDeviceProxyManager.h"

#include "definitions/XDSPModuleDefinition.h"
#include "definitions/XDefinitionLibraryManager.h"
#include "definitions/XParameterDefinition.h"
#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "model/XBaseObject.h"
#include "network/XNetworkTimerManager.h"
#include "service/XDravikService.h"
#include "service/XPellanorService.h"
#include "setting/XSystemSetting.h"

#include <functional>
#include <memory>
#include <vector>

std::atomic<XDSPProxyManager*> XDSPProxyManager::C_Singleton { nullptr };
// Guards making and deleting the instance, not the calls made on it.
std::mutex XDSPProxyManager::C_singletonLock;
std::atomic<XDSPDeviceLookup*> XDSPProxyManager::C_cantorelleLookup { nullptr };

namespace
{
/** A use of a proxy by the manager outside its lock (a delivery): counted as a running
    command, so that the clean-up waits for it before deleting the proxy. */
class ProxyUse
{
public:
    // Does not count the use itself: the pointer must come from xuseExisting or xuseOrCreate,
    // which already did so under the lock. Null is accepted and makes the destructor do nothing.
    explicit ProxyUse(XDSPProxy* proxy) : m_proxy(proxy) {}
    ~ProxyUse()
    {
        if (m_proxy != nullptr)
            m_proxy->XremoteCommandEnded();
    }
    // A copy would end the same command twice, and the count would no longer hold the clean-up
    // back from a proxy still in use.
    ProxyUse(const ProxyUse&) = delete;
    ProxyUse& operator=(const ProxyUse&) = delete;
    XDSPProxy* get() const { return m_proxy; }

private:
    XDSPProxy* m_proxy;
};

juce::var valueFromText(XDSPProxy* proxy, const juce::String& text)
{
    juce::var value;
    // An Orvane proxy knows the type its parameter expects, so the text is converted to that type;
    // for the other kinds the text is read as an integer.
    if (auto* own = dynamic_cast<XDSPOrvaneProxy*>(proxy))
        XUtility::XconvertStringToVarDataValue(value, own->XgetProxyValueType(), text);
    else
        value = XCheckedNumber::XreadInt(text);
    return value;
}

/** Deletes a proxy once nothing runs on it. */
void deleteProxy(XDSPProxy* proxy)
{
    // The retry pauses are ended before the wait, so that the wait does not have to sit through
    // them. The caller must not hold m_lock, since a running command may come back into the
    // manager.
    proxy->XendRetryPauses();
    proxy->XwaitForRunningCommands(-1);
    XBaseProxy::XdeleteOnMessageThreadTerms(proxy);
}
} // namespace

// ---- Singleton ----------------------------------------------------------------------------------

XDSPProxyManager* XDSPProxyManager::XgetInstance()
{
    // Acquire pairs with the store made under the lock, so a thread that sees the pointer also
    // sees the finished object without locking.
    if (auto* manager = C_Singleton.load(std::memory_order_acquire))
        return manager;
    const std::lock_guard<std::mutex> guard(C_singletonLock);
    // Looked at again under the lock: two threads may both have found null above, and the second
    // must take the first one's instance.
    if (C_Singleton.load() == nullptr)
        C_Singleton = new XDSPProxyManager();
    return C_Singleton;
}

void XDSPProxyManager::XclearInstance()
{
    const std::lock_guard<std::mutex> guard(C_singletonLock);
    // The exchange empties the pointer before the destructor runs, so an XclearDeviceIDCaches call
    // that begins during the deletion finds null and does nothing. With no instance this deletes
    // null, which is harmless.
    delete C_Singleton.exchange(nullptr);
}

// Reads the pointer directly instead of using XgetInstance, because without a manager there are no
// proxies to clear and none should be made for this.
void XDSPProxyManager::XclearDeviceIDCaches(std::uint64_t deviceID)
{
    if (auto* manager = C_Singleton.load(std::memory_order_acquire))
        manager->XclearAllProxyObjectDeviceIDCache(static_cast<long long>(deviceID));
}

XDSPProxyManager::XDSPProxyManager()
{
    xreloadCountdown();
}

XDSPProxyManager::~XDSPProxyManager()
{
    // Also when the service was never stopped: the driver manager must not call a deleted one.
    XLuaDeviceDriverListenerHost::XsignOff(this);
    // The proxies are gathered here and deleted after the lock is released, because deleteProxy
    // waits for running commands and such a command may need m_lock to finish. The inner maps and
    // target lists are owned as raw pointers, so they are deleted by hand.
    std::vector<XDSPProxy*> proxies;
    {
        const juce::ScopedLock lock(m_lock);
        for (auto it = m_proxies.begin(); it != m_proxies.end(); ++it)
        {
            for (auto inner = it.getValue()->begin(); inner != it.getValue()->end(); ++inner)
                proxies.push_back(inner.getValue());
            delete it.getValue();
        }
        m_proxies.clear();
        for (auto it = m_subscriptions.begin(); it != m_subscriptions.end(); ++it)
            delete it.getValue();
        m_subscriptions.clear();
        m_valueTypes.clear();
    }
    for (auto* proxy : proxies)
        deleteProxy(proxy);
    // Takes the proxies that an aborted clean-up put aside; they are in no map, so the loop above
    // does not reach them.
    xdeleteLeftForStop();
}

void XDSPProxyManager::xreloadCountdown()
{
    const int seconds = XSystemSetting::XgetInstance()->m_thirdPartyPeriodicRead;
    // The setting is in seconds and the countdown in milliseconds: 30 gives 30000. Zero or less
    // loads the default, although XtimerCallback does not count down at all while the setting is
    // not positive.
    m_periodicReadCountdown = seconds > 0 ? seconds * 1000 : C_defaultPeriodicReadMs;
}

void XDSPProxyManager::XstartService()
{
    // Undoes the XabortWaits of an earlier stop; without it the clean-ups after a restart could
    // not wait for the message thread.
    m_deletionLock.XallowWaits();
    // Each start begins with the periodic read off, until Xenable3rdPartyProxyPeriodicSync turns
    // it on.
    m_periodicReadEnabled = false;
    xreloadCountdown();
    XconstructParamDataTypeCache();
    XDravikService::XgetInstance()->XaddDSPServiceListener(this);
    XPellanorService::XgetInstance()->XaddDSPServiceListener(this);
    XGenericDSPService::XgetInstance()->XaddDSPServiceListener(this);
    XLuaDeviceDriverListenerHost::XsignOn(this);
    // The timer is joined last, so that the first tick finds the value types loaded and the
    // listeners in place.
    XNetworkTimerManager::XgetInstance()->XaddTimerListener(this);
}

void XDSPProxyManager::XstopService()
{
    // The engine stops on the message thread, and leaving the tick waits for a tick under way:
    // a clean-up of that tick waiting for the message thread is released first, and what it
    // would have deleted is deleted here once it is off the tick.
    m_deletionLock.XabortWaits();
    // Once this returns no tick is running, so nothing can add to m_leftForStop after the final
    // call below has emptied it.
    XNetworkTimerManager::XgetInstance()->XremoveTimerListener(this);
    XLuaDeviceDriverListenerHost::XsignOff(this);
    XGenericDSPService::XgetInstance()->XremoveDSPServiceListener(this);
    XPellanorService::XgetInstance()->XremoveDSPServiceListener(this);
    XDravikService::XgetInstance()->XremoveDSPServiceListener(this);
    xdeleteLeftForStop();
}

// Takes over proxies that are already out of the maps, so no new use can be found for them.
// Commands counted earlier are waited for first, and then the whole batch is deleted in one hold
// of the message lock.
void XDSPProxyManager::xdeleteRemoved(std::vector<XDSPProxy*> removed)
{
    // Spares a pass that removed nothing from waiting for the message thread.
    if (removed.empty())
        return;
    for (auto* proxy : removed)
    {
        proxy->XendRetryPauses();
        proxy->XwaitForRunningCommands(-1);
    }
    using Outcome = XProxyManagerSupport::XAbortableMessageLock::Outcome;
    // The list is captured by reference, which holds because the lambda is done with it before the
    // outcome is returned.
    const Outcome outcome = m_deletionLock.XrunLocked([&removed] {
        for (auto* proxy : removed)
            delete proxy;
    });
    if (outcome == Outcome::Ran)
        return;
    // The stop is waiting for this tick, so the tick gives up its claim on the message thread and
    // hands the proxies over; XstopService or the destructor deletes them.
    if (outcome == Outcome::Aborted)
    {
        const std::lock_guard<std::mutex> guard(m_leftForStopLock);
        m_leftForStop.insert(m_leftForStop.end(), removed.begin(), removed.end());
        return;
    }
    // No message loop, or the tick itself is going: nothing delivers to them any more.
    for (auto* proxy : removed)
        delete proxy;
}

// Does not wait for commands as deleteProxy does, because xdeleteRemoved finished that wait before
// it put a proxy in this list.
void XDSPProxyManager::xdeleteLeftForStop()
{
    std::vector<XDSPProxy*> left;
    {
        const std::lock_guard<std::mutex> guard(m_leftForStopLock);
        // The swap leaves the member empty, so the call from the destructor after a normal stop
        // deletes nothing twice, and the deletions run without m_leftForStopLock.
        left.swap(m_leftForStop);
    }
    for (auto* proxy : left)
        XBaseProxy::XdeleteOnMessageThreadTerms(proxy);
}

// ---- Value types --------------------------------------------------------------------------------

void XDSPProxyManager::XconstructParamDataTypeCache()
{
    auto* library = XDefinitionLibraryManager::XgetInstance();
    const juce::ScopedLock lock(m_lock);
    // Emptied first, or a second start would report every entry of the first one as a duplicate.
    m_valueTypes.clear();
    // Adds the parameters of one library type. The flag picks which parameter class counts: a
    // control parameter is stored even with value type 0, while a DSP parameter of type 0 is left
    // out. A look-up gives 0 in both cases, but only the stored zero takes up its key.
    const auto addModules = [&](OrvaneDefintionLibraryType type, bool controlModules) {
        for (int id : library->XgetDefinitionIDList(type))
        {
            auto* module = dynamic_cast<XDSPModuleDefinition*>(library->XgetDefinition(static_cast<unsigned int>(id)));
            // Definitions in the list that are not DSP modules have no parameters to read here.
            if (module == nullptr)
                continue;
            for (const auto paramID : module->XgetParameterIDList())
            {
                auto* parameter = module->XgetParameterDefinition(paramID);
                int valueType = 0;
                if (controlModules && dynamic_cast<XCTLParameterDefinition*>(parameter) != nullptr)
                    valueType = parameter->XgetDefaultValueType();
                else if (!controlModules && dynamic_cast<XDSPParameterDefinition*>(parameter) != nullptr
                         && parameter->XgetDefaultValueType() != 0)
                    valueType = parameter->XgetDefaultValueType();
                else
                    continue;
                const juce::String name = module->XgetDefinitionName();
                // The key is the hash of the module name with the decimal parameter ID joined on:
                // module Mixer and ID 7 give the text Mixer7. XgetCTLModuleParamDataType must
                // build the very same text, or its look-ups miss.
                const juce::int64 key = (name + juce::String(static_cast<int>(paramID))).hashCode64();
                // The first entry stays and the later one is only logged.
                if (m_valueTypes.contains(key))
                {
                    XLogger::Xlog(XLOG_ERROR, "XDSPProxyManager->XconstructParamDataTypeCache: duplicate parameter ID " + name
                                                  + " : " + juce::String(static_cast<int>(paramID)));
                    continue;
                }
                m_valueTypes.set(key, valueType);
            }
        }
    };
    // Control blocks go in first, so their value type wins when a DSP module yields the same key.
    addModules(OrvaneDefintionLibraryType_ControlBlock, true);
    addModules(OrvaneDefintionLibraryType_DSPModule, false);
}

// Gives 0 for a pair that is not in the cache, since the map returns a default value for a missing
// key.
int XDSPProxyManager::XgetCTLModuleParamDataType(const juce::String& moduleName, std::uint8_t paramID) const
{
    const juce::ScopedLock lock(m_lock);
    return m_valueTypes[(moduleName + juce::String(static_cast<int>(paramID))).hashCode64()];
}

// ---- Proxy access -------------------------------------------------------------------------------

void XDSPProxyManager::xensureDeviceLocked(long long deviceID, XDSPParameterID* key)
{
    // The caller must hold m_lock. A device gets its proxy map and its subscription list together,
    // and xcleanup removes both together, so the two maps have the same device IDs.
    if (m_proxies.contains(deviceID))
        return;
    m_proxies.set(deviceID, new ProxyMap(101));
    m_subscriptions.set(deviceID, new TargetList());
    auto* own = dynamic_cast<XDSPOrvaneParameterID*>(key);
    // Looks only at the key that opens the device entry. Later passes of xcleanup add the ID again
    // while the device holds proxies and take it off when the last one is gone.
    if (own != nullptr && own->XgetDSPDeviceType() == OrvaneDSPType_Pellanor)
        XPellanorService::XgetInstance()->XaddInterestedDSPBroadcastDeviceID(static_cast<uint64_t>(deviceID));
}

// Finds the proxy or makes it in three steps: a look under the lock, the making without it, and a
// second look under the lock before the new one is put in the map. The result carries a handed-out
// mark that gives the caller time to take its reference. Null comes back for a null key or a key
// of none of the four kinds handled here.
XDSPProxy* XDSPProxyManager::XgetDSPProxyObject(long long deviceID, XDSPParameterID* key)
{
    if (key == nullptr)
        return nullptr;
    const juce::int64 proxyKey = key->XgenerateProxyKey();
    auto* own = dynamic_cast<XDSPOrvaneParameterID*>(key);
    const bool subscribeCapable = own != nullptr && own->XsupportUpdateSubscription();

    std::uint64_t identityClears = 0;
    {
        const juce::ScopedLock lock(m_lock);
        if (auto* map = m_proxies[deviceID])
        {
            if (auto* proxy = (*map)[proxyKey])
            {
                // Marked in the same hold of the lock as the look-up, so a clean-up cannot remove
                // the proxy in between.
                proxy->XmarkHandedOut();
                return proxy;
            }
        }
        else
        {
            xensureDeviceLocked(deviceID, key);
        }
        // Remembered for comparison at publication: if 4 is read here and the counter stands at 5
        // later, an identity was cleared while the proxy was being made.
        identityClears = m_identityClears;
    }

    // Made without the lock: the look-ups of the family managers take their own locks. The
    // device proxies' online status is read under those locks: a device proxy found here may
    // be deleted as soon as its manager lets go of it.
    std::unique_ptr<XDSPProxy> made;
    bool online = false;
    if (own != nullptr)
    {
        made.reset(dynamic_cast<XDSPProxy*>(XBaseObject::XcreateObject(310001, nullptr, nullptr)));
        // The Dravik manager is asked only when the Pellanor manager returns false; if both do,
        // the proxy starts offline.
        if (!XPellanorDeviceProxyManager::XgetInstance()->XgetDeviceOnlineStatus(deviceID, online)
            && !XDravikDeviceProxyManager::XgetInstance()->XgetDeviceOnlineStatus(deviceID, online))
            online = false;
    }
    else if (dynamic_cast<XDSPCantorelleParameterID*>(key) != nullptr)
    {
        made.reset(dynamic_cast<XDSPProxy*>(XBaseObject::XcreateObject(310004, nullptr, nullptr)));
        // Without a registered look-up the status stays at its initial false, so the proxy starts
        // offline.
        if (auto* lookup = XgetCantorelleDeviceLookup(); lookup != nullptr && !lookup->XgetDeviceOnlineStatus(deviceID, online))
            online = false;
    }
    else if (dynamic_cast<XDSP3rdPartyParameterID*>(key) != nullptr)
    {
        made.reset(dynamic_cast<XDSPProxy*>(XBaseObject::XcreateObject(310002, nullptr, nullptr)));
        // No device manager is asked for third-party keys, nor for generic keys below: both kinds
        // start online.
        online = true;
    }
    else if (dynamic_cast<XDSPGenericParameterID*>(key) != nullptr)
    {
        made.reset(dynamic_cast<XDSPProxy*>(XBaseObject::XcreateObject(310003, nullptr, nullptr)));
        online = true;
    }
    if (made == nullptr)
        return nullptr;
    // Status and key are set while only this thread knows the proxy, so other threads cannot meet
    // it half set up.
    made->XsetProxyOnlineStatus(online);
    made->XinitializeDSPProxyObject(key);

    const juce::ScopedLock lock(m_lock);
    xensureDeviceLocked(deviceID, key); // a clean-up may have removed the empty entry meanwhile
    auto* map = m_proxies[deviceID];
    // On this return the lock is released before the spare proxy is destroyed, because locals go
    // in reverse order and made was declared earlier.
    if (auto* other = (*map)[proxyKey])
    {
        // Another thread made the same proxy first: keep its, drop ours (nobody saw it).
        other->XmarkHandedOut();
        return other;
    }
    // A device proxy removed while this one was made had its identity let go of by the proxies
    // in the maps only: the new one may hold it too, and lets go of it before anyone sees it
    // (it finds the identity again when it needs one).
    if (m_identityClears != identityClears)
        made->XclearDeviceIDCache();
    // Ownership passes to the map here; from then on only the clean-up or the destructor deletes
    // the proxy.
    XDSPProxy* proxy = made.release();
    proxy->XmarkHandedOut();
    map->set(proxyKey, proxy);
    // Reached once for each proxy, when it is new, so the manager is not registered twice.
    // xcleanup takes the registration off again.
    if (subscribeCapable)
        if (auto* orvane = dynamic_cast<XDSPOrvaneProxy*>(proxy))
            orvane->XaddSubscriptionListener(this);
    return proxy;
}

bool XDSPProxyManager::XhasDSPProxy(long long deviceID, XDSPParameterID* key)
{
    return XgetExistingDSPProxyObject(deviceID, key) != nullptr;
}

// Returns false and leaves value as it was when there is no such proxy; none is made. The counted
// use keeps the proxy alive while its value is read after the lock is released.
bool XDSPProxyManager::XgetExistingDSPProxyValue(long long deviceID, XDSPParameterID* key, juce::var& value)
{
    if (key == nullptr)
        return false;
    const ProxyUse use(xuseExisting(deviceID, key->XgenerateProxyKey()));
    if (use.get() == nullptr)
        return false;
    value = use.get()->XgetProxyDSPValue();
    return true;
}

XDSPProxy* XDSPProxyManager::XgetExistingDSPProxyObject(long long deviceID, XDSPParameterID* key)
{
    if (key == nullptr)
        return nullptr;
    return XgetExistingDSPProxyObject(deviceID, key->XgenerateProxyKey());
}

// Returns the bare pointer, with neither a mark nor a counted use, so this call does nothing to
// keep the proxy alive. An unknown device or key gives null.
XDSPProxy* XDSPProxyManager::XgetExistingDSPProxyObject(long long deviceID, juce::int64 proxyKey)
{
    const juce::ScopedLock lock(m_lock);
    auto* map = m_proxies[deviceID];
    return map != nullptr ? (*map)[proxyKey] : nullptr;
}

// Finding and counting share one hold of the lock, and xcleanup skips a proxy with a running
// command. The caller must end the command, which the callers here do by giving the result to a
// ProxyUse.
XDSPProxy* XDSPProxyManager::xuseExisting(long long deviceID, juce::int64 proxyKey)
{
    const juce::ScopedLock lock(m_lock);
    auto* map = m_proxies[deviceID];
    XDSPProxy* proxy = map != nullptr ? (*map)[proxyKey] : nullptr;
    if (proxy != nullptr)
        proxy->XremoteCommandStarted();
    return proxy;
}

XDSPProxy* XDSPProxyManager::xuseOrCreate(long long deviceID, XDSPParameterID* key)
{
    // The proxy handed out keeps its mark until the next clean-up pass but one; the use is
    // counted under the lock so that no later pass deletes it while the value is delivered.
    for (;;)
    {
        XDSPProxy* proxy = XgetDSPProxyObject(deviceID, key);
        if (proxy == nullptr)
            return nullptr;
        const juce::ScopedLock lock(m_lock);
        auto* map = m_proxies[deviceID];
        // A clean-up may have run between the two calls, so the pointer is only compared, not
        // followed, until the map confirms it. If the entry is gone or differs, the loop fetches
        // the proxy again.
        if (map != nullptr && (*map)[key->XgenerateProxyKey()] == proxy)
        {
            proxy->XremoteCommandStarted();
            return proxy;
        }
    }
}

// Visits only keys whose proxy is referenced and that ask for periodic queries. The action runs
// with m_lock held.
void XDSPProxyManager::xforEachQueriedParameter(long long deviceID, const std::function<void(XDSPParameterID&)>& action)
{
    const juce::ScopedLock lock(m_lock);
    if (auto* map = m_proxies[deviceID])
        for (auto it = map->begin(); it != map->end(); ++it)
            if (auto* key = it.getValue()->XgetProxyDSPParameter();
                key != nullptr && it.getValue()->XisProxyHasReference() && key->XneedPeriodicQueryFromNetwork())
                action(*key);
}

// Appends to the array without clearing it, and what it adds are the addresses of the keys
// themselves, not copies.
void XDSPProxyManager::XgetAllDSPProxyParametersForDevice(long long deviceID, juce::Array<XDSPParameterID*>& out)
{
    xforEachQueriedParameter(deviceID, [&out](XDSPParameterID& key) { out.add(&key); });
}

void XDSPProxyManager::XgetAllSubscriptionTargetForDevice(long long deviceID, juce::StringArray& out)
{
    // Cleared before the look-up, so an unknown device gives an empty list and not the caller's
    // old content.
    out.clear();
    const juce::ScopedLock lock(m_lock);
    if (auto* list = m_subscriptions[deviceID])
        for (const auto& target : *list)
            out.add(target);
}

// The action runs with m_lock held for the whole walk. It may call back into the manager on this
// thread, as the lock is re-entrant, but it must not add or remove proxies of the device being
// walked.
void XDSPProxyManager::xforEachProxyOfDevice(long long deviceID, const std::function<void(XDSPProxy&)>& action)
{
    const juce::ScopedLock lock(m_lock);
    if (auto* map = m_proxies[deviceID])
        for (auto it = map->begin(); it != map->end(); ++it)
            action(*it.getValue());
}

// May include a device without proxies, as its entry is made before its first proxy and stays
// until a clean-up.
void XDSPProxyManager::XgetAllDSPProxyDeviceID(juce::Array<juce::int64>& out)
{
    const juce::ScopedLock lock(m_lock);
    for (auto it = m_proxies.begin(); it != m_proxies.end(); ++it)
        out.add(it.getKey());
}

void XDSPProxyManager::XupdateAllDSPProxyValueFromNetwork(long long deviceID)
{
    xforEachProxyOfDevice(deviceID, [](XDSPProxy& proxy) { proxy.XreadProxyDSPValueFromNetwork(); });
}

void XDSPProxyManager::XupdateAll3rdParyDSPProxyValueFromNetwork()
{
    const juce::ScopedLock lock(m_lock);
    // Only bits 48 to 55 of the device ID decide: 0x0001000000000000 gives 1 and is read, while
    // 0x0000FFFFFFFFFFFF and 0x0100000000000000 both give 0 and are skipped.
    for (auto it = m_proxies.begin(); it != m_proxies.end(); ++it)
        if (((static_cast<juce::uint64>(it.getKey()) >> 48) & 0xff) != 0)
            for (auto inner = it.getValue()->begin(); inner != it.getValue()->end(); ++inner)
                inner.getValue()->XreadProxyDSPValueFromNetwork();
}

// Reaches the proxies already in the map; one being made at this moment takes its status from the
// look-ups in XgetDSPProxyObject.
void XDSPProxyManager::XupdateDSPProxyOnlineStatus(long long deviceID, bool online)
{
    xforEachProxyOfDevice(deviceID, [online](XDSPProxy& proxy) { proxy.XsetProxyOnlineStatus(online); });
}

// The counter is shared by all devices, so a clear for one device also makes a proxy under
// construction for another drop its identity, at the cost of finding it again.
void XDSPProxyManager::XclearAllProxyObjectDeviceIDCache(long long deviceID)
{
    const juce::ScopedLock lock(m_lock);
    // Counted for the proxies being made meanwhile, which no map holds yet.
    ++m_identityClears;
    if (auto* map = m_proxies[deviceID])
        for (auto it = map->begin(); it != map->end(); ++it)
            it.getValue()->XclearDeviceIDCache();
}

void XDSPProxyManager::XreInitializeGenericProtocolDescription()
{
    // Rebound without the lock: a proxy's send holds its binding while the reply's values
    // come back through this manager.
    std::vector<XDSPGenericProxy*> generic;
    {
        const juce::ScopedLock lock(m_lock);
        for (auto it = m_proxies.begin(); it != m_proxies.end(); ++it)
            for (auto inner = it.getValue()->begin(); inner != it.getValue()->end(); ++inner)
                if (auto* proxy = dynamic_cast<XDSPGenericProxy*>(inner.getValue()))
                {
                    // Counted under the lock so that no clean-up deletes the proxy before its turn
                    // in the second loop, which ends the command.
                    proxy->XremoteCommandStarted();
                    generic.push_back(proxy);
                }
    }
    for (auto* proxy : generic)
    {
        proxy->XreInitializeGenericProtocolDescription();
        proxy->XremoteCommandEnded();
    }
}

// Restarts the full period in either direction, so switching on never causes a read from a
// countdown that was left nearly finished.
void XDSPProxyManager::Xenable3rdPartyProxyPeriodicSync(bool enable)
{
    m_periodicReadEnabled = enable;
    xreloadCountdown();
}

// Milliseconds to the next third-party read; the figure stands still while the periodic read is
// off.
int XDSPProxyManager::XgetPeriodicReadCountdown() const
{
    return m_periodicReadCountdown.load();
}

// ---- Deliveries ---------------------------------------------------------------------------------

void XDSPProxyManager::xdeliver(XDSPProxy* proxy, juce::var& value, bool setOnline)
{
    // The value is handed over before the proxy is marked validated, because
    // XLuaDeviceDriverDataGetState tests that mark first and then reads the value. The caller must
    // hold a counted use, as no lock is held here.
    proxy->XupdateUIObject(value);
    if (setOnline)
        proxy->XsetProxyOnlineStatus(true);
    proxy->XsetProxyValueValidated();
}

void XDSPProxyManager::XupdateDSPProxyValueFromNetwork(XDSPParameterID* key, juce::String& text)
{
    // The text is converted inside the callback because its type depends on the proxy, which is
    // only known once it has been found or made.
    xdeliverCurrentValue(key, [&text](XDSPProxy* proxy) { return valueFromText(proxy, text); });
}

void XDSPProxyManager::XupdateDSPProxyValueFromNetwork(XDSPParameterID* key, int number)
{
    xdeliverCurrentValue(key, [number](XDSPProxy*) { return juce::var(number); });
}

// Makes the proxy when there is none, unlike the Dravik, Pellanor and third-party callbacks below,
// which drop values nobody holds a proxy for. The device ID is taken from the key.
void XDSPProxyManager::xdeliverCurrentValue(XDSPParameterID* key, const std::function<juce::var(XDSPProxy*)>& valueFor)
{
    if (key == nullptr)
        return;
    const ProxyUse use(xuseOrCreate(static_cast<long long>(key->XgetDevicePhysicalID()), key));
    if (use.get() == nullptr)
        return;
    juce::var value = valueFor(use.get());
    xdeliver(use.get(), value, true);
}

void XDSPProxyManager::XDSPDravikDataUpdated(uint64_t deviceID, juce::int64 targetHash, const juce::String& text)
{
    // The hash is used directly as the proxy key, so it must equal what XgenerateProxyKey gives
    // for the same parameter.
    const ProxyUse use(xuseExisting(static_cast<long long>(deviceID), targetHash));
    if (use.get() == nullptr)
        return; // nobody mirrors that target: nothing is made for it
    juce::var value = valueFromText(use.get(), text);
    xdeliver(use.get(), value, true);
}

void XDSPProxyManager::XObtainStartupSubscriptionList(uint64_t deviceID, juce::Array<const juce::String*>& targets)
{
    // The service uses the texts after this returns, while the list may change on other
    // threads: it gets copies that live until this thread asks again.
    thread_local juce::StringArray copies;
    // Refills the array, so pointers given out by this thread's previous call end here. The
    // addresses are taken only after the array is complete, as growing it could move the strings.
    XgetAllSubscriptionTargetForDevice(static_cast<long long>(deviceID), copies);
    for (const auto& target : copies)
        targets.add(&target);
}

void XDSPProxyManager::XDSPPellanorDataUpdated(uint64_t deviceID, XDSPOrvaneParameterID* key, int number)
{
    if (key == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XDSPProxyManager->XDSPPellanorDataUpdated: Parameter ID not valid");
        return;
    }
    // The device comes from the argument and the key supplies only the proxy key.
    const ProxyUse use(xuseExisting(static_cast<long long>(deviceID), key->XgenerateProxyKey()));
    if (use.get() == nullptr)
        return;
    juce::var value(number);
    xdeliver(use.get(), value, true);
}

void XDSPProxyManager::XDSPQueryInterestedInDevice(uint64_t deviceID, bool& interested)
{
    const juce::ScopedLock lock(m_lock);
    auto* map = m_proxies[static_cast<juce::int64>(deviceID)];
    // An entry alone is not enough, since a device can have an empty map before its first proxy is
    // added or until the next clean-up.
    interested = map != nullptr && map->size() > 0;
}

// The data block is not used: an existing proxy is only marked as validated, with no value or
// online status set.
void XDSPProxyManager::XDSP3rdPartyDataUpdated(XDSP3rdPartyParameterID* key, juce::MemoryBlock&)
{
    if (key == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XDSPProxyManager->XDSP3rdPartyDataUpdated: 3rd Parameter Parameter ID not valid");
        return;
    }
    const ProxyUse use(xuseExisting(static_cast<long long>(key->XgetDevicePhysicalID()), key->XgenerateProxyKey()));
    if (use.get() != nullptr)
        use.get()->XsetProxyValueValidated();
}

void XDSPProxyManager::XDSPGenericDataUpdated(XDSPGenericParameterID* key, const juce::var& value, bool create)
{
    xgenericDataUpdated(key, value, create, "XDSPProxyManager->XDSPGenericDataUpdated");
}

void XDSPProxyManager::XLuaDeviceDriverDataUpdated(XDSPGenericParameterID* key, juce::var& value, bool create)
{
    xgenericDataUpdated(key, value, create, "XDSPProxyManager->XLuaDeviceDriverDataUpdated");
}

// Tells whether a reported value may make a new proxy for this device. The limit applies to values
// only; direct calls to XgetDSPProxyObject are not held to it.
bool XDSPProxyManager::xmayMakeForValue(long long deviceID, const char* method)
{
    bool tell = false;
    {
        const juce::ScopedLock lock(m_lock);
        auto* map = m_proxies[deviceID];
        if (map == nullptr || map->size() < C_maxProxiesMadeByValues)
            return true;
        // The proxies nobody uses go at the clean-up, which makes room again.
        XDSPProxy::C_needDSPProxyCleanup = true;
        // insert reports true only the first time, and xcleanup empties the set, so a device at
        // its limit is logged once between two passes and not for each value.
        tell = m_valueBoundTold.insert(deviceID).second;
    }
    // Logged after the lock is released, so that writing the message does not hold up other
    // threads.
    if (tell)
        XLogger::Xlog(XLOG_ERROR, juce::String(method) + ": device " + juce::String(deviceID) + " holds "
                                      + juce::String(C_maxProxiesMadeByValues)
                                      + " parameter proxies; values of new keys make none until the clean-up");
    return false;
}

void XDSPProxyManager::xgenericDataUpdated(XDSPGenericParameterID* key, const juce::var& value, bool create,
                                           const char* method)
{
    if (key == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, juce::String(method) + ": Generic Parameter Parameter ID not valid");
        return;
    }
    const auto deviceID = static_cast<long long>(key->XgetDevicePhysicalID());
    const juce::int64 proxyKey = key->XgenerateProxyKey();
    // An existing proxy is tried first, so a device at its limit still gets the values of the keys
    // it already has.
    XDSPProxy* proxy = xuseExisting(deviceID, proxyKey);
    if (proxy == nullptr && create && xmayMakeForValue(deviceID, method))
        proxy = xuseOrCreate(deviceID, key);
    const ProxyUse use(proxy);
    if (proxy == nullptr)
        return;
    // xdeliver takes a changeable reference, so the caller's constant value is copied. The false
    // leaves the online status as it is.
    juce::var copy(value);
    xdeliver(proxy, copy, false);
}

// Gives an empty string when there is no proxy or its value is not validated yet, so the driver
// does not receive an unconfirmed value. A null key leaves out unchanged.
void XDSPProxyManager::XLuaDeviceDriverDataGetState(XDSPGenericParameterID* key, juce::var& out)
{
    if (key == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XDSPProxyManager->XLuaDeviceDriverDataGetState: Generic Parameter Parameter ID not valid");
        return;
    }
    const ProxyUse use(xuseExisting(static_cast<long long>(key->XgetDevicePhysicalID()), key->XgenerateProxyKey()));
    if (use.get() != nullptr && use.get()->XgetProxyValueValidatedState())
        out = use.get()->XgetProxyDSPValue();
    else
        out = juce::String();
}

void XDSPProxyManager::XDSPSubscriptionStateChangedHandler(unsigned long long deviceID, juce::String& target,
                                                           bool subscribed)
{
    const juce::ScopedLock lock(m_lock);
    auto* list = m_subscriptions[static_cast<juce::int64>(deviceID)];
    if (list == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XDSPProxyManager::XDSPSubscriptionStateChangedHandler: Cannot locate device subscription list");
        return;
    }
    // A repeated subscription leaves a single entry, so one unsubscription is enough to remove the
    // target.
    if (subscribed)
        list->addIfNotAlreadyThere(target);
    else if (list->contains(target))
        list->removeFirstMatchingValue(target);
    else
        XLogger::Xlog(XLOG_ERROR, "XDSPProxyManager::XDSPSubscriptionStateChangedHandler: Cannot locate target to unsubscribe");
}

// ---- Tick ---------------------------------------------------------------------------------------

void XDSPProxyManager::XtimerCallback()
{
    // Runs before the periodic read, so that no reads are spent on proxies that are about to go.
    if (XDSPProxy::C_needDSPProxyCleanup.load())
        xcleanup();

    if (m_periodicReadEnabled && XSystemSetting::XgetInstance()->m_thirdPartyPeriodicRead > 0)
    {
        // With a setting of 5 and a tick of, say, 1000 ms, the countdown goes from 5000 to 0 in
        // five ticks, reads and starts again at 5000. Testing for less than 1 also catches a tick
        // length that steps past zero.
        m_periodicReadCountdown -= XNetworkTimerManager::C_tickIntervalMs;
        if (m_periodicReadCountdown < 1)
        {
            XupdateAll3rdParyDSPProxyValueFromNetwork();
            xreloadCountdown();
        }
    }
}

// Works in two parts. Under m_lock it picks the unused proxies, unlinks them and sends the
// unsubscriptions; after releasing it, it waits for commands and deletes.
void XDSPProxyManager::xcleanup()
{
    std::vector<XDSPProxy*> removed;
    std::vector<ProxyMap*> emptyMaps;
    std::vector<TargetList*> emptyLists;
    bool keepFlag = false;
    // Cleared before the pass: a reference let go during it sets it again for the next.
    XDSPProxy::C_needDSPProxyCleanup = false;
    {
        const juce::ScopedLock lock(m_lock);
        // This pass may make room, so devices at their limit may be logged again.
        m_valueBoundTold.clear();
        juce::Array<juce::int64> emptied;
        // The unsubscriptions, one message per device, in the order the devices were met.
        std::vector<std::pair<juce::int64, juce::StringArray>> unsubscribe;

        for (auto it = m_proxies.begin(); it != m_proxies.end(); ++it)
        {
            const juce::int64 deviceID = it.getKey();
            ProxyMap* map = it.getValue();
            // Keys are collected first and removed after the walk, as removing entries during it
            // would upset the iterator.
            juce::Array<juce::int64> keys;
            for (auto inner = map->begin(); inner != map->end(); ++inner)
            {
                XDSPProxy* proxy = inner.getValue();
                if (proxy == nullptr || proxy->XisProxyHasReference())
                    continue;
                // Just handed out: its caller is about to take its reference.
                if (proxy->XtakeHandedOutMark())
                {
                    // Asks for another pass. If the caller never takes a reference, none is let go
                    // either, so nothing else might set the flag for this proxy.
                    keepFlag = true;
                    continue;
                }
                // A worker is about to begin on it (its reference comes when it starts).
                if (proxy->XgetRunningCommandCount() > 0)
                {
                    keepFlag = true;
                    continue;
                }
                keys.add(inner.getKey());
            }
            auto* list = m_subscriptions[deviceID];
            for (const auto key : keys)
            {
                XDSPProxy* proxy = (*map)[key];
                map->remove(key);
                removed.push_back(proxy);
                auto* orvane = dynamic_cast<XDSPOrvaneProxy*>(proxy);
                if (orvane == nullptr)
                    continue;
                // The target is taken off the list here and the listener removed right after, so
                // the proxy's later state changes no longer reach the subscription handler.
                if (list != nullptr)
                    list->removeFirstMatchingValue(orvane->XgetProtocolControlString());
                orvane->XremoteSubscriptionListener(this);
                if (orvane->XsupportUpdateSubscription())
                {
                    // Looking at the last entry is enough because devices are handled one at a
                    // time: two targets of device 5 and one of device 9 give two messages, with
                    // two texts and one.
                    if (unsubscribe.empty() || unsubscribe.back().first != deviceID)
                        unsubscribe.emplace_back(deviceID, juce::StringArray());
                    unsubscribe.back().second.add(orvane->XgetProtocolControlString());
                }
            }
            if (map->size() == 0)
            {
                XPellanorService::XgetInstance()->XremoveInterestedDSPBroadcastDeviceID(static_cast<uint64_t>(deviceID));
                emptied.add(deviceID);
            }
            else
            {
                XPellanorService::XgetInstance()->XaddInterestedDSPBroadcastDeviceID(static_cast<uint64_t>(deviceID));
            }
        }

        for (const auto& [deviceID, targets] : unsubscribe)
        {
            // The identity is resolved through a removed proxy of that device, copied for
            // the message, whatever its subscription count.
            std::unique_ptr<XDeviceID> identity;
            for (auto* proxy : removed)
                if (auto* orvane = dynamic_cast<XDSPOrvaneProxy*>(proxy);
                    orvane != nullptr && orvane->XgetProxyDSPParameter() != nullptr
                    && static_cast<juce::int64>(orvane->XgetProxyDSPParameter()->XgetDevicePhysicalID()) == deviceID)
                {
                    // Tries the device's removed proxies in turn until one yields an identity. If
                    // none does, no unsubscription is sent for that device.
                    identity = orvane->XcopyDeviceIDCache();
                    if (identity != nullptr)
                        break;
                }
            if (identity == nullptr)
                continue;
            XDravikTextPointerArray pointers;
            // The array holds addresses of the strings in unsubscribe, which outlives the call.
            for (const auto& target : targets)
                pointers.add(&target);
            XDravikService::XgetInstance()->XsendDSPUnsubscriptionMessage(identity.get(), pointers);
        }

        // Done after the walk over m_proxies for the same iterator reason as above. The pointers
        // are saved before the removal, which drops the entries but does not delete the objects.
        for (const auto deviceID : emptied)
        {
            emptyMaps.push_back(m_proxies[deviceID]);
            emptyLists.push_back(m_subscriptions[deviceID]);
            m_proxies.remove(deviceID);
            m_subscriptions.remove(deviceID);
        }
    }
    // Only ever sets the flag: writing keepFlag itself could wipe out a request made by another
    // thread during the pass.
    if (keepFlag)
        XDSPProxy::C_needDSPProxyCleanup = true;

    // m_lock is free by now, which matters because this waits for commands and for the message
    // thread, and either may need the manager to finish.
    xdeleteRemoved(std::move(removed));
    for (auto* map : emptyMaps)
        delete map;
    for (auto* list : emptyLists)
        delete list;
}
