#pragma once
// The process's registry of Dante device proxies, by 64-bit device ID and by device name. It
// owns every proxy it holds, tells its removed listeners when one goes, renames proxies and
// takes devices offline. Nothing in the programs feeds it yet: a source of Dante devices
// registers its proxies here and tells the added listeners when the registration says so.
//
// Locks: one re-entrant lock guards the two maps. It is never held while listeners are called,
// while a proxy is told it went offline or while one is deleted; a proxy is deleted only once
// no command runs on it any more. A removal is told under the message-thread lock when there
// is one to gain (a removed listener may ask for it, and the message thread edits the
// listener lists), as the other families' managers tell theirs.
#include "proxies/XDanteDeviceProxy.h"
#include "proxies/XProxyRegistry.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <cstdint>
#include <mutex>
#include <vector>

class XDanteDeviceProxyManager : private XProxyRegistry<XDanteDeviceProxy, juce::int64>
{
public:
    /** Device IDs above this (48 bits: a MAC) are kept by name only. */
    static constexpr long long C_maxDeviceID = (1LL << 48) - 1;

    static XDanteDeviceProxyManager* XgetInstance();
    static void XclearInstance();

    XDanteDeviceProxyManager() = default;
    /** Deletes every proxy once (after the commands running on it), telling nobody. */
    ~XDanteDeviceProxyManager() = default;

    /** Nothing to start or stop: no source of Dante devices runs in the programs. */
    void XstartService() {}
    void XstopService() {}

    void XaddDanteProxyAddedListener(XProxyListener* listener);
    void XaddDanteProxyRemovedListener(XProxyListener* listener);
    void XremoveDanteProxyAddedListener(XProxyListener* listener);
    void XremoveDanteProxyRemovedListener(XProxyListener* listener);

    XDanteDeviceProxy* XgetDanteDeviceProxy(long long id) const;
    /** Null for an empty name. */
    XDanteDeviceProxy* XgetDanteDeviceProxy(const juce::String& name) const;

    /** Moves the proxy's name entry from the old name to the new one and renames the proxy
        (action 3); false when the proxy is null, a name is empty, the old name is not the
        proxy's entry or the new one is taken. */
    bool XrenameDanteDeviceProxy(XDanteDeviceProxy* proxy, const juce::String& oldName, const juce::String& newName);
    /** Saved Dante devices get no proxy: nothing is created and the identity is not taken. */
    void XcreateOfflineDeviceProxy(std::uint64_t, XDanteDeviceID*) {}
    /** Removes the proxy of an offline device; false (with a warning) when unknown or online. */
    bool XremoveOfflineProxy(std::uint64_t id);
    /** Sets the device's proxy offline; an unknown ID is ignored. */
    void XsetDeviceProxyOffline(std::uint64_t id);

    /** Registers the proxy under the ID (at most C_maxDeviceID) and under the name (not
        empty). announce comes back true once per proxy: the first time it is registered
        with its IO counts and product type known; the caller then tells the added
        listeners (XannounceAddedProxy). A proxy this displaces from every map is removed:
        the removed listeners are told and it is deleted. */
    void xaddDeviceProxy(long long id, const juce::String& name, XDanteDeviceProxy* proxy, bool& announce);
    /** Tells the added listeners of the proxy, on the calling thread. */
    void XannounceAddedProxy(XDanteDeviceProxy* proxy);
    /** Takes the ID's proxy out of both maps, tells the removed listeners and deletes it. */
    void xremoveDeviceProxy(long long id);

private:
    static std::atomic<XDanteDeviceProxyManager*> C_Singleton;
    static std::mutex C_singletonLock;

};
