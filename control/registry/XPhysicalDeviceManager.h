#pragma once
// The process's registry of physical devices, one per 64-bit device ID. It listens to the
// proxy managers of the families: each announced proxy gets the physical device of its class,
// or, for the proxy of a Dante module built into another device, is attached to its host's
// device (a module announced before its host waits until the host comes). Added devices are
// announced to the registry's own listeners on the message thread; a device goes when its
// proxy goes. With persistence on, the identities of all devices are kept in "Devices.xml" in
// the settings folder, so that the next start recreates them as offline proxies.
//
// Locks: the device lock guards the device map and the announcement list, the Dante lock the
// two maps of waiting Dante proxies; the device lock is taken first (reading the device list
// holds it while the additions take the Dante lock), and the message-thread lock, where a
// thread takes it, before both. A device leaves the map under the device lock but is told of
// and deleted only after it was let go, holding the message-thread lock: the message thread
// relays the proxies' letters to the devices and may be waiting for the device lock itself,
// and a device must never go in the middle of a relay.
#include "registry/XPhysicalDevice.h"

#include <juce_events/juce_events.h>

#include <cstdint>

/** What the registry tells of its devices, each given as its component. */
class XPhysicalDeviceListener
{
public:
    virtual ~XPhysicalDeviceListener() = default;
    /** A device was added (on the message thread). */
    virtual void XphysicalDeviceAddedHandler(XComponent* device) = 0;
    /** A device is being removed; it is deleted right after the call. */
    virtual void XphysicalDeviceRemovedHandler(XComponent* device) = 0;
    /** A Dante module's proxy was attached to the device. */
    virtual void XphysicalDeviceUpdatedHandler(XComponent* device) = 0;
};

class XPhysicalDeviceManager : public XProxyListener, public juce::ActionListener, public juce::ActionBroadcaster
{
public:
    static const juce::String C_deviceListFileName; // "Devices.xml"

    static XPhysicalDeviceManager* XgetInstance();
    static void XclearInstance();

    XPhysicalDeviceManager();
    /** Deletes every device (each tells its own listeners). */
    ~XPhysicalDeviceManager() override;

    /** Listens to the Dante, Pellanor, Dravik and RO232 proxy managers, in that order; with
        persistence the device list is read and written from now on. The control engine starts
        the registry without persistence, after the Pellanor and Dravik managers. */
    void XstartService(bool persistent);
    /** Drops the pending announcements and stops listening; the devices stay. */
    void XstopService();
    /** Writes the device list now, whatever the persistence flag. */
    bool XupdateSystemDeviceList();

    void XaddDeviceAddedListener(XPhysicalDeviceListener* listener) { m_addedListeners.add(listener); }
    void XaddDeviceRemovedListener(XPhysicalDeviceListener* listener) { m_removedListeners.add(listener); }

    XPhysicalDevice* XgetDevice(long long id);
    /** The first device whose MAC text ("00-1D-...", upper case) is mac. */
    XPhysicalDevice* XgetDeviceWithMacName(const juce::String& mac);
    /** The first device of the older or own family whose first Dante MAC text is mac. */
    XPhysicalDevice* XgetDeviceWithDanteMac(const juce::String& mac);
    /** Appends the IDs of the model's devices (the array is not cleared); true when any. */
    bool XgetDeviceListForModel(const juce::String& model, juce::Array<long long>& ids);
    /** Appends the IDs of the Dante devices with these channel counts; true when any. */
    bool XgetDeviceListForDante(unsigned int inputs, unsigned int outputs, juce::Array<long long>& ids);
    /** Asks the Pellanor, Dravik, Dante and RO232 managers in turn to remove the proxy of an
        offline device; the first that does so answers true (its announcement removes the
        device here). */
    bool XremoveOfflinePhysicalDevice(std::uint64_t id);
    /** False when a device already has the name. */
    bool XcheckAvailableDeviceName(const juce::String& name);

    // ---- XProxyListener ---------------------------------------------------------------------------
    void XproxyAddedHandler(XBaseProxy* proxy) override;
    void XproxyRemovedHandler(XBaseProxy* proxy) override;
    void XproxyUpdatedHandler(XBaseProxy* proxy) override;

    /** "P": announces the devices added since the last one; the proxies' identity letters
        rewrite the device list when persistence is on. */
    void actionListenerCallback(const juce::String& message) override;

    /** The device list file and its temporary sibling in the settings folder. */
    static juce::File XgetDeviceListFile();

private:
    /** Registers the device under the ID and queues its announcement; false (the caller
        deletes it) when the ID is taken. */
    bool xaddDevice(long long id, XPhysicalDevice* device);
    /** Takes the device out of the map and the announcements (under the device lock); null
        when the ID has none. The caller disposes of it once it let go of the lock. */
    XPhysicalDevice* xtakeDevice(long long id);
    /** Holding the message-thread lock (or without it when it cannot be gained: no message
        loop): tells the removed listeners when asked to and deletes the device. The caller
        holds neither of the registry's locks. */
    void xdisposeDevice(XPhysicalDevice* device, bool tellRemoved);
    /** What a removal does, once the message-thread lock is held (when it can be had). */
    void xremoveProxy(XBaseProxy* proxy);
    /** Takes the device of this very proxy out of the map and, with the device lock let go,
        tells the removed listeners and deletes it; false when none is registered for it. */
    bool xremoveDevice(XDeviceProxy* proxy);
    /** Attaches a Dante proxy that waits for this device; true when one was attached. */
    bool xsearchDanteComponentForOrvaneDevice(XDeviceProxy* proxy, XPhysicalDevice* device);
    /** The physical device's object ID for the proxy's class, or 0 (logged) when the class has
        none or the proxy lacks its model definition. */
    static int xphysicalDeviceObjectID(XDeviceProxy* proxy, bool& searchDante);
    void xattachDanteProxy(XPhysicalDevice* host, XDanteDeviceProxy* dante);
    /** Forgets a Dante proxy that is going: detached from its host, dropped from the waiting
        maps. */
    void xforgetDanteProxy(XDanteDeviceProxy* dante);
    void xaddDanteProxy(XDanteDeviceProxy* dante);

    bool xupdateDeviceListXML();
    void xloadDeviceListXML();
    void xwriteWhenPersistent();

    juce::CriticalSection m_deviceLock;
    juce::CriticalSection m_danteLock;
    bool m_persistent = true;
    juce::ListenerList<XPhysicalDeviceListener> m_addedListeners;
    juce::ListenerList<XPhysicalDeviceListener> m_removedListeners;
    juce::HashMap<juce::int64, XPhysicalDevice*> m_devices { 101 };
    juce::HashMap<juce::int64, XDanteDeviceProxy*> m_danteByName { 101 };
    juce::HashMap<juce::int64, XDanteDeviceProxy*> m_danteByMac { 101 };
    juce::Array<XPhysicalDevice*> m_pendingAnnouncements;

    static XPhysicalDeviceManager* C_Singleton;
};
