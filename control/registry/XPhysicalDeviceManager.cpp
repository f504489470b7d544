/*
 * Keeps the registry of physical devices, one for each host proxy or stand-alone Dante proxy that
 * the four proxy managers announce and that passes the checks here. An announced proxy is
 * classified and wrapped in a device built by the object factory, which is stored under the device
 * ID and announced later through an action message the registry sends to itself. Dante modules
 * that belong to a host are attached to the host's device, or wait in one of two maps until it
 * comes. Where several locks are held together, the message-thread lock is taken first, then the
 * device lock, then the Dante lock. In persistent mode the device list is rewritten after changes,
 * and loading it replays the saved identities through the managers, so that listed devices arrive
 * by the same path as discovered ones.
 */
#include "registry/XPhysicalDeviceManager.h"

#include "registry/XDantePhysicalDevice.h"

#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "foundation/XXMLUtility.h"
#include "identity/XDravikDeviceID.h"
#include "identity/XDanteDeviceID.h"
#include "identity/XIP232DeviceID.h"
#include "identity/XIdentityFileAccess.h"
#include "identity/XPellanorDeviceID.h"
#include "model/XObjectFactory.h"
#include "proxies/XCantorelleDeviceProxy.h"
#include "proxies/XControlPanelDeviceProxy.h"
#include "proxies/XDanteDeviceProxyManager.h"
#include "proxies/XDravikDeviceProxy.h"
#include "proxies/XDravikZVRIODeviceProxy.h"
#include "proxies/XDravikDeviceProxyManager.h"
#include "proxies/XIP232DeviceProxyManager.h"
#include "proxies/XPellanorDeviceProxyManager.h"
#include "proxies/XPellanorPanelDeviceProxy.h"
#include "proxies/XProxyManagerSupport.h"
#include "setting/XSystemSetting.h"

#include <memory>
#include <vector>

XPhysicalDeviceManager* XPhysicalDeviceManager::C_Singleton = nullptr;
const juce::String XPhysicalDeviceManager::C_deviceListFileName("Devices.xml");

namespace
{
const juce::String C_devicesTag("DEVICES");
// Listed Pellanor entries with this model name are passed over when the list is loaded: no proxy
// is made for them.
const juce::String C_skippedPellanorModel("DRAVIK_CONTROL");

/** The letters of the wrapped proxies after which the device list is written again. */
bool changesTheList(const juce::String& message)
{
    // The action texts are indexed by the action enumerators, so a message is matched against the
    // text table and not against letters spelled out here.
    for (auto type : { XProxyAction_IdentityUpdated, XProxyAction_DeviceName, XProxyAction_DSPConfiguration,
                       XProxyAction_Firmware, XProxyAction_DeviceSettings })
        if (message == XBaseProxy::C_actionText[type])
            return true;
    return false;
}

// The two maps of waiting Dante modules are keyed by this hash and not by the text. "ab" and "AB"
// give different keys, so the side that stores and the side that looks up must both convert to
// upper case first.
juce::int64 keyOf(const juce::String& text)
{
    return text.hashCode64();
}

/** The model definition a proxy holds, whichever family keeps it; null without one. */
XDravikDeviceDefinition* definitionOf(XDeviceProxy* proxy)
{
    // The families share no common accessor for the definition, so each one is tried in turn. A
    // proxy outside these three, such as an IP232 one, ends at null, which is why its row in the
    // class table asks for no definition.
    if (auto* dravik = dynamic_cast<XDravikDeviceProxy*>(proxy))
        return dravik->XgetDeviceDefinitionCache();
    if (auto* pellanor = dynamic_cast<XPellanorDeviceProxy*>(proxy))
        return pellanor->XgetDeviceDefinitionCache();
    if (auto* cantorelle = dynamic_cast<XCantorelleDeviceProxy*>(proxy))
        return cantorelle->XgetDeviceDefinitionCache();
    return nullptr;
}

/** One row of the class table: tested in order, a class before the classes it derives from. */
struct DeviceClassRow
{
    bool (*matches)(XDeviceProxy*);
    // The number under which the object factory builds the device class for this kind of proxy.
    int objectID;
    const char* name; // in the line logged when the model definition is missing; null: none needed
    // Whether a waiting Dante module is looked for when a device of this class is added.
    bool searchDante;
};

// Gives the class table a plain function pointer for each type. The test is also true for classes
// derived from T, so the order of the rows decides which one wins.
template <class T>
bool is(XDeviceProxy* proxy)
{
    return dynamic_cast<T*>(proxy) != nullptr;
}

// Stand-alone Dante devices (320007) have no row: XproxyAddedHandler hands Dante proxies to
// xaddDanteProxy before this table is consulted. A new proxy class needs a row here, or its
// proxies are refused as an unexpected type.
const DeviceClassRow C_deviceClassTable[] = {
    { &is<XIP232DeviceProxy>, 320010, nullptr, false },
    { &is<XPellanorDSPDeviceProxy>, 320002, "Pellanor DSP", true },
    { &is<XPellanorMiniDeviceProxy>, 320003, "Pellanor Mini", false },
    { &is<XPellanorTouchDeviceProxy>, 320004, "Pellanor Touch", false },
    { &is<XPellanorPCDeviceProxy>, 320005, "Pellanor PC", false },
    { &is<XPellanorSMDeviceProxy>, 320006, "Pellanor SM", false },
    { &is<XDravikZVRIODeviceProxy>, 320013, "Dravik ZVR_IO", true },
    { &is<XDravikDSPDeviceProxy>, 320008, "Dravik DSP", true },
    { &is<XDravikControlDeviceProxy>, 320009, "Dravik Control", false },
    { &is<XLorrinDeviceProxy>, 320011, "Lorrin", false },
    { &is<XZVROmeldaDeviceProxy>, 320014, "ZVR Omelda", false },
    { &is<XTevrinDeviceProxy>, 320012, "Tevrin", false },
    { &is<XCantorelleDSPDeviceProxy>, 320015, "Cantorelle DSP", true },
};
} // namespace

// Creates the registry on first use. It holds no devices until XstartService has registered it
// with the proxy managers.
XPhysicalDeviceManager* XPhysicalDeviceManager::XgetInstance()
{
    if (C_Singleton == nullptr)
        C_Singleton = new XPhysicalDeviceManager();
    return C_Singleton;
}

void XPhysicalDeviceManager::XclearInstance()
{
    if (C_Singleton == nullptr)
        return;
    // The registry broadcasts its announcements to itself: it goes while the message thread
    // delivers none (or where there is no message loop to deliver any).
    auto clear = [] {
        delete C_Singleton;
        C_Singleton = nullptr;
    };
    // XunderMessageLock answers false when it could not run the work under the lock; the work is
    // then done here directly. The other callers in this file follow the same pattern.
    if (! XProxyManagerSupport::XunderMessageLock(clear))
        clear();
}

XPhysicalDeviceManager::XPhysicalDeviceManager()
{
    // The registry is its own listener: xaddDevice sends a message that comes back to
    // actionListenerCallback on the message thread, where new devices are announced.
    addActionListener(this);
}

XPhysicalDeviceManager::~XPhysicalDeviceManager()
{
    // The devices are moved out of the map under the device lock and deleted after it is released.
    // xdisposeDevice takes the message-thread lock, and taking that while holding the device lock
    // would reverse the order used elsewhere and could deadlock.
    std::vector<XPhysicalDevice*> all;
    {
        const juce::ScopedLock guard(m_deviceLock);
        m_pendingAnnouncements.clear();
        for (juce::HashMap<juce::int64, XPhysicalDevice*>::Iterator it(m_devices); it.next();)
            all.push_back(it.getValue());
        m_devices.clear();
    }
    for (auto* device : all)
    {
        // The proxies that are still there hear nothing more of the registry.
        if (auto* proxy = device->XgetDeviceProxy())
            proxy->removeActionListener(this);
        if (auto* dante = device->XgetAuxDanteProxy())
            dante->removeActionListener(this);
        // Passing false keeps the removed listeners silent while the registry goes; the devices'
        // own status listeners are still told by the device destructor.
        xdisposeDevice(device, false);
    }
    {
        // The waiting modules must not keep a listener that is gone.
        const juce::ScopedLock guard(m_danteLock);
        for (auto* map : { &m_danteByMac, &m_danteByName })
            for (juce::HashMap<juce::int64, XDanteDeviceProxy*>::Iterator it(*map); it.next();)
                it.getValue()->removeActionListener(this);
    }
    removeActionListener(this);
}

juce::File XPhysicalDeviceManager::XgetDeviceListFile()
{
    // Built from the settings folder at each call, so a changed folder counts from the next read
    // or write on.
    return juce::File(XSystemSetting::XgetInstance()->m_settingsFolder).getChildFile(C_deviceListFileName);
}

// ---- Service -----------------------------------------------------------------------------------------

void XPhysicalDeviceManager::XstartService(bool persistent)
{
    // The registry must be listening before the list is loaded: loading only creates offline
    // proxies in the managers, and the devices come into being through the added announcements
    // that follow.
    auto* dante = XDanteDeviceProxyManager::XgetInstance();
    dante->XaddDanteProxyAddedListener(this);
    dante->XaddDanteProxyRemovedListener(this);
    auto* pellanor = XPellanorDeviceProxyManager::XgetInstance();
    pellanor->XaddPellanorProxyAddedListener(this);
    pellanor->XaddPellanorProxyRemovedListener(this);
    auto* dravik = XDravikDeviceProxyManager::XgetInstance();
    dravik->XaddDravikProxyAddedListener(this);
    dravik->XaddDravikProxyRemovedListener(this);
    auto* ro232 = XIP232DeviceProxyManager::XgetInstance();
    ro232->XaddRO232ProxyAddedListener(this);
    ro232->XaddRO232ProxyRemovedListener(this);

    m_persistent = persistent;
    if (m_persistent)
        xloadDeviceListXML();
}

void XPhysicalDeviceManager::XstopService()
{
    {
        const juce::ScopedLock guard(m_deviceLock);
        // An announcement message already on its way then finds nothing to announce. The devices
        // themselves stay registered until they are removed or the registry is destroyed.
        m_pendingAnnouncements.clear();
    }
    auto* dante = XDanteDeviceProxyManager::XgetInstance();
    dante->XremoveDanteProxyAddedListener(this);
    dante->XremoveDanteProxyRemovedListener(this);
    auto* pellanor = XPellanorDeviceProxyManager::XgetInstance();
    pellanor->XremovePellanorProxyAddedListener(this);
    pellanor->XremovePellanorProxyRemovedListener(this);
    auto* dravik = XDravikDeviceProxyManager::XgetInstance();
    dravik->XremoveDravikProxyAddedListener(this);
    dravik->XremoveDravikProxyRemovedListener(this);
    auto* ro232 = XIP232DeviceProxyManager::XgetInstance();
    ro232->XremoveRO232ProxyAddedListener(this);
    ro232->XremoveRO232ProxyRemovedListener(this);
}

bool XPhysicalDeviceManager::XupdateSystemDeviceList()
{
    // An explicit request writes the list even when the service was started without persistence.
    return xupdateDeviceListXML();
}

void XPhysicalDeviceManager::xwriteWhenPersistent()
{
    if (m_persistent)
        xupdateDeviceListXML();
}

// ---- Look-ups ----------------------------------------------------------------------------------------

XPhysicalDevice* XPhysicalDeviceManager::XgetDevice(long long id)
{
    // The lock covers the look-up only; the pointer stays good until the device is removed from
    // the registry.
    const juce::ScopedLock guard(m_deviceLock);
    return m_devices.contains(id) ? m_devices[id] : nullptr;
}

XPhysicalDevice* XPhysicalDeviceManager::XgetDeviceWithMacName(const juce::String& mac)
{
    const juce::ScopedLock guard(m_deviceLock);
    for (juce::HashMap<juce::int64, XPhysicalDevice*>::Iterator it(m_devices); it.next();)
    {
        const auto bytes = it.getValue()->XgetDeviceMac();
        // Compared exactly as the conversion spells the address, with no change of case. A device
        // without a known address is skipped.
        if (bytes && XUtility::XconvertMacAddressToString(bytes->data()) == mac)
            return it.getValue();
    }
    return nullptr;
}

XPhysicalDevice* XPhysicalDeviceManager::XgetDeviceWithDanteMac(const juce::String& mac)
{
    const juce::ScopedLock guard(m_deviceLock);
    for (juce::HashMap<juce::int64, XPhysicalDevice*>::Iterator it(m_devices); it.next();)
    {
        auto* proxy = dynamic_cast<XPellanorDeviceProxy*>(it.getValue()->XgetDeviceProxy());
        const auto bytes = proxy != nullptr ? proxy->XgetDeviceDante1MacAddress() : std::nullopt;
        // Only the device's side is converted to upper case, so the caller must pass upper-case
        // text, as xaddDanteProxy does.
        if (bytes && XUtility::XconvertMacAddressToString(bytes->data()).toUpperCase() == mac)
            return it.getValue();
    }
    return nullptr;
}

bool XPhysicalDeviceManager::XgetDeviceListForModel(const juce::String& model, juce::Array<long long>& ids)
{
    const juce::ScopedLock guard(m_deviceLock);
    bool found = false;
    for (juce::HashMap<juce::int64, XPhysicalDevice*>::Iterator it(m_devices); it.next();)
    {
        if (it.getValue()->XgetDeviceModel() == model)
        {
            // The IDs are appended and the array is not cleared first, so entries from an earlier
            // call remain. The result tells whether this call added something.
            ids.add(it.getKey());
            found = true;
        }
    }
    return found;
}

bool XPhysicalDeviceManager::XgetDeviceListForDante(unsigned int inputs, unsigned int outputs, juce::Array<long long>& ids)
{
    const juce::ScopedLock guard(m_deviceLock);
    bool found = false;
    for (juce::HashMap<juce::int64, XPhysicalDevice*>::Iterator it(m_devices); it.next();)
    {
        auto* dante = dynamic_cast<XDantePhysicalDevice*>(it.getValue());
        // Both counts must match exactly: a request for 2 inputs and 2 outputs does not list a
        // device with 4 and 2. Only stand-alone Dante devices count, not a device of another class
        // whose attached module has the same counts.
        if (dante != nullptr && static_cast<unsigned int>(dante->XgetDanteNumOfInput()) == inputs
            && static_cast<unsigned int>(dante->XgetDanteNumOfOutput()) == outputs)
        {
            ids.add(it.getKey());
            found = true;
        }
    }
    return found;
}

// The comparison is case-sensitive, so "Amp" is still available when a device is called "amp".
// Offline devices in the registry occupy their names too.
bool XPhysicalDeviceManager::XcheckAvailableDeviceName(const juce::String& name)
{
    const juce::ScopedLock guard(m_deviceLock);
    for (juce::HashMap<juce::int64, XPhysicalDevice*>::Iterator it(m_devices); it.next();)
        if (it.getValue()->XgetDeviceName() == name)
            return false;
    return true;
}

bool XPhysicalDeviceManager::XremoveOfflinePhysicalDevice(std::uint64_t id)
{
    // The managers are asked one after another until one reports that it removed the proxy.
    // Nothing leaves the registry's map here; that happens in XproxyRemovedHandler when a manager
    // tells of the removal.
    if (XPellanorDeviceProxyManager::XgetInstance()->XremoveOfflineProxy(id))
        return true;
    if (XDravikDeviceProxyManager::XgetInstance()->XremoveOfflineProxy(id))
        return true;
    if (XDanteDeviceProxyManager::XgetInstance()->XremoveOfflineProxy(id))
        return true;
    return XIP232DeviceProxyManager::XgetInstance()->XremoveOfflineProxy(id);
}

// ---- Devices in and out ------------------------------------------------------------------------------

bool XPhysicalDeviceManager::xaddDevice(long long id, XPhysicalDevice* device)
{
    // On true the registry owns the device and will delete it. On false the device was not stored,
    // and the caller has to dispose of it.
    const juce::ScopedLock guard(m_deviceLock);
    if (! m_devices.contains(id))
    {
        m_devices.set(id, device);
        // The message carries only a text, so the device itself travels in this list and must be
        // in it before the message is sent. If two devices are added before the first message is
        // delivered, that delivery announces both and the second finds the list empty.
        m_pendingAnnouncements.add(device);
        sendActionMessage(XBaseProxy::C_actionText[XProxyAction_PhysicalDeviceAdded]);
        return true;
    }
    if (m_devices[id] != device)
        XLogger::Xlog(XLOG_ERROR, "XPhysicalDeviceManager::XaddDevice: try to add in duplicate device");
    return false;
}

XPhysicalDevice* XPhysicalDeviceManager::xtakeDevice(long long id)
{
    const juce::ScopedLock guard(m_deviceLock);
    if (! m_devices.contains(id))
        return nullptr;
    // Read before the entry is removed. From here on the caller owns the device and has to pass it
    // to xdisposeDevice.
    auto* device = m_devices[id];
    m_devices.remove(id);
    // A device that goes before its announcement was handled must never be announced.
    m_pendingAnnouncements.removeAllInstancesOf(device);
    return device;
}

void XPhysicalDeviceManager::xdisposeDevice(XPhysicalDevice* device, bool tellRemoved)
{
    // The removed listeners are called while the device still exists, so they can read from it but
    // must not keep the pointer. Call this without the device lock unless the message-thread lock
    // is already held.
    auto dispose = [this, device, tellRemoved] {
        if (tellRemoved)
            m_removedListeners.call([device](XPhysicalDeviceListener& l) { l.XphysicalDeviceRemovedHandler(device); });
        delete device;
    };
    if (! XProxyManagerSupport::XunderMessageLock(dispose))
        dispose();
}

int XPhysicalDeviceManager::xphysicalDeviceObjectID(XDeviceProxy* proxy, bool& searchDante)
{
    for (const auto& row : C_deviceClassTable)
    {
        if (! row.matches(proxy))
            continue;
        // A missing definition ends the search at once, without trying later rows; otherwise a
        // ZVR_IO proxy could be taken for a row of a class it derives from.
        if (row.name != nullptr && definitionOf(proxy) == nullptr)
        {
            XLogger::Xlog(XLOG_ERROR, "XPhysicalDeviceManager::XproxyAddedHandler: " + juce::String(row.name)
                                          + " Device Definition is null. Abort Adding Device!");
            // Zero is the refusal; searchDante is then left as the caller set it.
            return 0;
        }
        searchDante = row.searchDante;
        return row.objectID;
    }
    XLogger::Xlog(XLOG_ERROR, "XPhysicalDeviceManager::XproxyAddedHandler: Unexpected Proxy Type \""
                                  + juce::String(proxy->XgetObjectID()) + "\". Abort Adding Device!");
    return 0;
}

void XPhysicalDeviceManager::XproxyAddedHandler(XBaseProxy* baseProxy)
{
    // The cast also gives null for a null argument, so both cases end in the same refusal.
    auto* proxy = dynamic_cast<XDeviceProxy*>(baseProxy);
    if (proxy == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XPhysicalDeviceManager::XproxyAddedHandler: Null Device Proxy object to add. Abort Adding Device!");
        return;
    }
    // A Dante proxy is a device proxy as well, so it has to be diverted before the class table,
    // which would refuse it.
    if (auto* dante = dynamic_cast<XDanteDeviceProxy*>(proxy))
    {
        xaddDanteProxy(dante);
        return;
    }

    // The map uses signed keys. The conversion keeps the 64 bits, so an ID of 0xFFFFFFFFFFFFFFFF
    // is stored under -1, and look-ups must convert the same way.
    const auto id = static_cast<long long>(proxy->XgetDeviceID());
    bool searchDante = false;
    const int objectID = xphysicalDeviceObjectID(proxy, searchDante);
    if (objectID == 0)
        return;
    auto* device = dynamic_cast<XPhysicalDevice*>(XBaseObject::XcreateObject(objectID, nullptr, proxy));
    if (device == nullptr)
        return;

    // Searched before the device is registered, so that it already has its Dante proxy when it can
    // first be found or announced.
    const bool danteAttached = searchDante && xsearchDanteComponentForOrvaneDevice(proxy, device);
    // From here on a change of identity, name, configuration, firmware or settings reaches
    // actionListenerCallback and has the list written again.
    proxy->addActionListener(this);

    bool kept = false;
    {
        const juce::ScopedLock guard(m_deviceLock);
        kept = xaddDevice(id, device);
    }
    // A device refused as a duplicate was never announced, so the removed listeners are not told.
    // For a stored one the update call is made directly while the added call waits for its
    // message, so a listener can hear of the update first.
    if (! kept)
        xdisposeDevice(device, false);
    else if (danteAttached)
        m_addedListeners.call([device](XPhysicalDeviceListener& l) { l.XphysicalDeviceUpdatedHandler(device); });
    xwriteWhenPersistent();
}

void XPhysicalDeviceManager::XproxyRemovedHandler(XBaseProxy* baseProxy)
{
    // The managers tell of a removal from their own threads, not all of them holding the
    // message-thread lock; the broadcasters' listener lists change only under it (the message
    // thread reads them while it delivers), and the device goes under it. Taken before the
    // device lock, as the message thread holds it when it takes the device lock.
    auto remove = [this, baseProxy] { xremoveProxy(baseProxy); };
    if (! XProxyManagerSupport::XunderMessageLock(remove))
        remove();
}

void XPhysicalDeviceManager::xremoveProxy(XBaseProxy* baseProxy)
{
    if (auto* proxy = dynamic_cast<XDeviceProxy*>(baseProxy))
    {
        // A Dante proxy may be attached to a host, waiting for one, or wrapped as a device of its
        // own. Nothing records which, so both removals are tried, and the one that does not apply
        // finds nothing.
        if (auto* dante = dynamic_cast<XDanteDeviceProxy*>(proxy))
            xforgetDanteProxy(dante);
        xremoveDevice(proxy);
        proxy->removeActionListener(this);
    }
    xwriteWhenPersistent();
}

bool XPhysicalDeviceManager::xremoveDevice(XDeviceProxy* proxy)
{
    XPhysicalDevice* gone = nullptr;
    {
        const juce::ScopedLock guard(m_deviceLock);
        // A proxy that no longer has its identity object is looked up under 0; the proxy
        // comparison below then decides whether the entry found is really its own.
        const auto id = static_cast<long long>(proxy->XgetDeviceIDObj() != nullptr ? proxy->XgetDeviceID() : 0);
        // Only the device that wraps this very proxy goes: a Dante module shares no ID
        // with its host, but a stale entry must not take another proxy's device along.
        if (m_devices.contains(id) && m_devices[id]->XgetDeviceProxy() == proxy)
            gone = xtakeDevice(id);
    }
    if (gone == nullptr)
        return false;
    // Done after the device lock is released, because listeners are called and the message-thread
    // lock may be taken.
    xdisposeDevice(gone, true);
    return true;
}

void XPhysicalDeviceManager::XproxyUpdatedHandler(XBaseProxy* baseProxy)
{
    auto* proxy = dynamic_cast<XDeviceProxy*>(baseProxy);
    XPhysicalDevice* device = proxy != nullptr ? XgetDevice(static_cast<long long>(proxy->XgetDeviceID())) : nullptr;
    if (device == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XPhysicalDeviceManager::XproxyUpdatedHandler: Null Device Proxy object to update. Abort operation!");
        return;
    }
    // A second chance to find the module: a host whose address was not yet known when it was added
    // could not be matched then.
    if (xsearchDanteComponentForOrvaneDevice(proxy, device))
        m_addedListeners.call([device](XPhysicalDeviceListener& l) { l.XphysicalDeviceUpdatedHandler(device); });
    xwriteWhenPersistent();
}

void XPhysicalDeviceManager::actionListenerCallback(const juce::String& message)
{
    if (message == XBaseProxy::C_actionText[XProxyAction_PhysicalDeviceAdded])
    {
        // Held while the listeners are called, so that no other thread can take out and delete a
        // device between the copy and its announcement. The lock is recursive, so a listener may
        // call back into the registry on this thread.
        const juce::ScopedLock guard(m_deviceLock);
        // A listener may add or remove devices meanwhile; announce what was pending now.
        const auto pending = m_pendingAnnouncements;
        m_pendingAnnouncements.clear();
        for (auto* device : pending)
            m_addedListeners.call([device](XPhysicalDeviceListener& l) { l.XphysicalDeviceAddedHandler(device); });
    }
    else if (changesTheList(message))
    {
        xwriteWhenPersistent();
    }
}

// ---- Dante modules --------------------------------------------------------------------------------------

void XPhysicalDeviceManager::xattachDanteProxy(XPhysicalDevice* host, XDanteDeviceProxy* dante)
{
    host->XsetDanteAuxDeviceProxy(dante);
    // The registry listens to the module too, so that a change there also has the list written
    // again.
    dante->addActionListener(this);
}

bool XPhysicalDeviceManager::xsearchDanteComponentForOrvaneDevice(XDeviceProxy* proxy, XPhysicalDevice* device)
{
    if (proxy == nullptr || device == nullptr)
        return false;
    const juce::ScopedLock guard(m_danteLock);
    juce::HashMap<juce::int64, XDanteDeviceProxy*>* map = nullptr;
    std::optional<XMacAddress> mac;
    // The two families are matched differently: a Dravik DSP by the address of its Dante
    // interface, a Pellanor device by its own address, after which its module is named. The map
    // and the address must be chosen as a pair.
    if (auto* dsp = dynamic_cast<XDravikDSPDeviceProxy*>(proxy))
    {
        map = &m_danteByMac;
        mac = dsp->XgetDeviceDante1MacAddress();
    }
    else if (auto* pellanor = dynamic_cast<XPellanorDeviceProxy*>(proxy))
    {
        map = &m_danteByName;
        mac = pellanor->XgetDeviceMacAddress();
    }
    if (map == nullptr || ! mac)
        return false;
    // Must be formed as in xaddDanteProxy, from upper-case text, or a waiting module is not found.
    const auto key = keyOf(XUtility::XconvertMacAddressToString(mac->data()).toUpperCase());
    if (! map->contains(key))
        return false;
    auto* dante = (*map)[key];
    // Taken out of the map so that no second host can claim the same module.
    map->remove(key);
    xattachDanteProxy(device, dante);
    return true;
}

void XPhysicalDeviceManager::xforgetDanteProxy(XDanteDeviceProxy* dante)
{
    {
        // The device lock is released before the Dante lock is taken. A host that loses its module
        // stays registered, and its status listeners hear of the change through the setter.
        const juce::ScopedLock guard(m_deviceLock);
        for (juce::HashMap<juce::int64, XPhysicalDevice*>::Iterator it(m_devices); it.next();)
            if (it.getValue()->XgetAuxDanteProxy() == dante)
                it.getValue()->XsetDanteAuxDeviceProxy(nullptr);
    }
    const juce::ScopedLock guard(m_danteLock);
    // Removal goes by value, because the module's name or address may have changed since its key
    // was formed.
    for (auto* map : { &m_danteByMac, &m_danteByName })
        map->removeValue(dante);
}

void XPhysicalDeviceManager::xaddDanteProxy(XDanteDeviceProxy* dante)
{
    const auto name = dante->XgetDeviceName().toUpperCase();
    const auto macBytes = dante->XgetDeviceMacAddress();
    const auto mac = macBytes ? XUtility::XconvertMacAddressToString(macBytes->data()).toUpperCase() : juce::String();
    const auto productType = dante->XgetDanteDeviceProductType();
    bool builtIn = false;
    // The product type must match one of these texts exactly, including case. It decides whether
    // the module is paired with its host by address or by name.
    for (const char* type : { "Dravik Module", "ZVR2 Module", "Pemdra Device", "Vessa Device" })
        builtIn = builtIn || productType == type;
    const bool namedAfterHost = ! builtIn && XUtility::XisOrvaneDanteName(name);

    if (! builtIn && ! namedAfterHost)
    {
        // A stand-alone Dante device: a physical device of its own.
        auto* device = dynamic_cast<XPhysicalDevice*>(XBaseObject::XcreateObject(320007, nullptr, dante));
        // The factory may return nothing or another type; no device is then registered.
        if (device != nullptr)
        {
            // Added before the device is stored, as for the other proxies. The device is announced
            // later, through the message xaddDevice sends.
            dante->addActionListener(this);
            bool kept = false;
            {
                const juce::ScopedLock guard(m_deviceLock);
                kept = xaddDevice(static_cast<long long>(dante->XgetDeviceID()), device);
            }
            if (! kept)
                xdisposeDevice(device, false);
        }
        xwriteWhenPersistent();
        return;
    }

    // A built-in module is paired by the address of its interface; any other module reaching this
    // point carries its host's address as its name.
    auto* host = builtIn ? XgetDeviceWithDanteMac(mac) : XgetDeviceWithMacName(name);
    if (host != nullptr)
    {
        xattachDanteProxy(host, dante);
        m_addedListeners.call([host](XPhysicalDeviceListener& l) { l.XphysicalDeviceUpdatedHandler(host); });
    }
    else
    {
        // The host is not known yet: the module waits until it comes (an entry already waiting
        // under the key stays).
        const juce::ScopedLock guard(m_danteLock);
        // The same choice as in the look-up above: a module stored in the wrong map would not be
        // found when its host arrives.
        auto& map = builtIn ? m_danteByMac : m_danteByName;
        const auto key = keyOf(builtIn ? mac : name);
        if (! map.contains(key))
            map.set(key, dante);
    }
    xwriteWhenPersistent();
}

// ---- The device list ------------------------------------------------------------------------------------

bool XPhysicalDeviceManager::xupdateDeviceListXML()
{
    const auto file = XgetDeviceListFile();
    // Held for the whole write, so that the map cannot change while it is walked and two threads
    // cannot write the list at the same time.
    const juce::ScopedLock guard(m_deviceLock);
    const auto result = XIdentityFileAccess::XreplaceOwnerOnlyFile(file, [this](juce::FileOutputStream& stream) {
        if (! XXMLUtility::XwriteXMLHeader(&stream, ORVANE_XML_TYPE_SYSTEM)
            || ! XXMLUtility::XappendText(&stream, "\n<" + C_devicesTag + ">"))
        {
            XLogger::Xlog(XLOG_INFO, "XPhysicalDeviceManager::xupdateDeviceListXML: Error writing header");
            return false;
        }
        // An element the stream refused is not told on its own: the stream keeps the failure,
        // and the file is then not taken (not every byte is on the disk).
        for (juce::HashMap<juce::int64, XPhysicalDevice*>::Iterator it(m_devices); it.next();)
            if (auto* identity = it.getValue()->XgetDeviceIDObj())
                identity->XupdateDeviceIDXML(&stream);
        if (! XXMLUtility::XappendText(&stream, "\n</" + C_devicesTag + ">") || ! XXMLUtility::XwriteXMLFooter(&stream))
        {
            XLogger::Xlog(XLOG_INFO, "XPhysicalDeviceManager::xupdateDeviceListXML: Error writing footer");
            return false;
        }
        return true;
    });
    // True only when the new file has taken the place of the old one. The remaining results all
    // give false and differ in what is logged here.
    switch (result)
    {
    case XIdentityFileAccess::ReplaceResult::Replaced:
        return true;
    case XIdentityFileAccess::ReplaceResult::CannotCreate:
        XLogger::Xlog(XLOG_ERROR, "XPhysicalDeviceManager->xupdateDeviceListXML: Cannot open device list file");
        return false;
    case XIdentityFileAccess::ReplaceResult::NotOnDisk:
    case XIdentityFileAccess::ReplaceResult::CannotCommit:
        XLogger::Xlog(XLOG_INFO, "XPhysicalDeviceManager::xupdateDeviceListXML: Error copying temp file to device file");
        return false;
    case XIdentityFileAccess::ReplaceResult::CannotOpen:
    case XIdentityFileAccess::ReplaceResult::WriteFailed: // the writer told why
        return false;
    }
    return false;
}

void XPhysicalDeviceManager::xloadDeviceListXML()
{
    const auto file = XgetDeviceListFile();
    // A missing or empty list is normal, not an error: the registry then starts without listed
    // devices.
    if (! file.existsAsFile() || file.getSize() == 0)
        return;

    // The list is parsed and walked under the device lock, so that a proxy a service thread
    // announces meanwhile is added only once every listed device is in. The managers announce
    // each proxy they create at once, under the message-thread lock, and the registry adds its
    // device on this thread (the device lock is recursive; the additions take the Dante lock
    // after it). The message-thread lock is taken first, as every announcing thread does: read
    // off the message thread, a manager would otherwise wait for it holding the device lock,
    // while the message thread waits for the device lock to tell of the first device read.
    auto read = [this, &file] {
        const juce::ScopedLock guard(m_deviceLock);
        // A damaged list is read as an empty one; the next write replaces it. The header (and
        // the root's name) is not looked at: the DEVICES children are what is read. The
        // checked parse: JUCE's parser alone never returns on some damaged files and
        // over-reads on others.
        juce::String error;
        // The whole tree is in memory before the first proxy is created. That matters because each
        // device added below has this same file written again while the loop is still running.
        auto root = XXMLUtility::XparseXMLFile(file, error);
        if (root == nullptr)
            return;

        // One identity object per family, filled anew for each element; an element that fails to
        // load creates no proxy.
        XPellanorDeviceID pellanor;
        XDravikDeviceID dravik;
        XIP232DeviceID ro232;
        XDanteDeviceID dante;
        // Walks further DEVICES elements beside the first one as well, so a list split over
        // several is read completely.
        for (auto* devices = root->getChildByName(C_devicesTag); devices != nullptr;
             devices = devices->getNextElementWithTagName(C_devicesTag))
        {
            for (auto* element : devices->getChildWithTagNameIterator(XPellanorDeviceID::C_elementTag))
                if (pellanor.XloadDeviceIDXML(element) && pellanor.XgetDeviceModelName() != C_skippedPellanorModel)
                    XPellanorDeviceProxyManager::XgetInstance()->XcreateOfflineDeviceProxy(pellanor.XgetDeviceID(), &pellanor);
            for (auto* element : devices->getChildWithTagNameIterator(XDravikDeviceID::C_elementTag))
                if (dravik.XloadDeviceIDXML(element))
                    XDravikDeviceProxyManager::XgetInstance()->XcreateOfflineDeviceProxy(dravik.XgetDeviceID(), &dravik);
            for (auto* element : devices->getChildWithTagNameIterator(XDanteDeviceID::C_elementTag))
                if (dante.XloadDeviceIDXML(element))
                    XDanteDeviceProxyManager::XgetInstance()->XcreateOfflineDeviceProxy(dante.XgetDeviceID(), &dante);
            for (auto* element : devices->getChildWithTagNameIterator(XIP232DeviceID::C_elementTag))
                if (ro232.XloadDeviceIDXML(element))
                    XIP232DeviceProxyManager::XgetInstance()->XcreateOfflineDeviceProxy(ro232.XgetDeviceID(), &ro232);
        }
    };
    if (! XProxyManagerSupport::XunderMessageLock(read))
        read();
}
