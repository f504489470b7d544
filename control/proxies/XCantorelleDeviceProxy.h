#pragma once
// The proxies of the Cantorelle family: DSP processors found by service discovery and
// controlled over HTTP with JSON bodies (XCantorelleService). The family's base keeps the
// device model's definition and turns every change of the online state into the came-online
// or went-offline command on a worker of the proxy pool; it carries out no command itself.
// The DSP device's proxy reads the device's controls into parameter proxies.
#include "proxies/XDeviceProxy.h"

#include "image/XDSPOrvaneSchematic.h"

#include <atomic>
#include <unordered_set>

class XDravikDeviceDefinition;
class XDSPProxy;

class XCantorelleDeviceProxy : public XDeviceProxy
{
public:
    /** Takes the identity over; the definition is set by the manager right after. */
    explicit XCantorelleDeviceProxy(XDeviceID* identity);
    ~XCantorelleDeviceProxy() override = default;

    virtual void XsetDeviceDefinitionCache(XDravikDeviceDefinition* definition) { m_definition = definition; }
    XDravikDeviceDefinition* XgetDeviceDefinitionCache() const { return m_definition.load(); }

    /** As the base, and on a change of the online flag queues command 6 (online) or 7
        (offline) on a worker of the pool. */
    bool XsetDeviceOnlineStatus(bool online) override;
    /** On a change: action 2, and the network tick joined (online) or left (offline). */
    bool XsetProxyOnlineStatus(bool online) override;

private:
    std::atomic<XDravikDeviceDefinition*> m_definition { nullptr };
};

/** The proxy of a Cantorelle DSP device. When the device comes online it fetches the device's
    control list, makes a parameter proxy for every element of every control the list names
    (holding one reference on each while it lives), keeps the list's text as the device's
    schematic image with its cache file, and reads every parameter's current value. */
class XCantorelleDSPDeviceProxy : public XCantorelleDeviceProxy
{
public:
    /** The most elements one control may name. A device's "size" is a hexadecimal text;
        each element becomes a parameter proxy and a read request, so a larger (or garbled)
        count is refused before anything is made for it. */
    static constexpr juce::int64 C_maxControlElements = 4096;
    /** The most elements one control list may name over all its controls, and the most
        parameter proxies the device's proxy makes and holds over its life: each costs a
        look-up when the list is read and a read request at every came-online, and a list of a
        few kilobytes could name millions. A control that would take the list beyond is
        skipped; once the proxy holds that many, the list makes no more. */
    static constexpr juce::int64 C_maxListElements = 16384;
    /** Attempts of the came-online work, and the pause after each failed one. */
    static constexpr int C_onlineAttempts = 3;
    static constexpr int C_onlineRetryPauseMs = 5000;

    explicit XCantorelleDSPDeviceProxy(XDeviceID* identity);
    /** Gives the references on its parameter proxies back (the parameter-proxy manager, which
        owns them, is still there: it goes after the family managers). */
    ~XCantorelleDSPDeviceProxy() override;

    using XCantorelleDeviceProxy::XperformRemoteCommand;
    /** 6: came online (parameter proxies online, then the control list and the values, up to
        three attempts); 7: went offline (parameter proxies offline). Others: the base's. */
    bool XperformRemoteCommand(XProxyCommandType command) override;

    /** Reads the current value of every parameter of the device that is in use; a second read
        while one runs answers true at once without reading. False only without the service
        or the parameter-proxy manager. */
    virtual bool XupdateAllDSPValueFromNetwork();
    /** Makes (or finds) the parameter proxies of a control list, within C_maxControlElements
        per control and C_maxListElements per list and per device (the controls skipped told in
        one line for the list, the proxies no longer made in another);
        true also for a list that is not an array (it names nothing). */
    bool XinterpretDSPControlList(const juce::var& controlList);

    juce::String XgetDeviceSchematicFileName();
    unsigned char* XgetDeviceSchematicBuffer(std::uint32_t& size) const;
    /** The parameter proxies this proxy holds a reference on. */
    int XgetNumOfDSPProxy() const;

protected:
    /** Fetches the control list, interprets it, keeps it as the schematic image and reads all
        values; false (logged) when the fetch or the read fails. */
    bool xcheckDSPDeviceOnlineAction();
    bool xperformDSPDeviceOfflineAction() { return true; }
    /** Keeps the control list's text as the schematic image and writes its cache file. */
    void xkeepSchematicImage(const juce::String& reply);
    /** Gives back every reference this proxy holds and empties its list. */
    void xdeReferenceAllDSPProxyObject();

private:
    std::atomic<bool> m_readBusy { false };
    juce::CriticalSection m_readLock;
    // Two came-online runs may overlap when the device flaps: the image is replaced under its
    // own lock, so that one run never copies into a buffer the other has just freed.
    mutable juce::CriticalSection m_schematicLock;
    XDSPOrvaneSchematic m_schematic;
    mutable juce::CriticalSection m_proxyListLock;
    juce::Array<XDSPProxy*> m_proxyList;
    /** The proxies of m_proxyList, to tell in one look-up whether one is held. */
    std::unordered_set<XDSPProxy*> m_proxiesHeld;
};
