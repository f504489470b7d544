#pragma once
// The DSP devices of the Cantorelle family: found through JUCE's network service discovery
// (announcements of the service type "_http._tcp." on UDP 5678) and controlled over HTTP with
// JSON bodies on port 8000. A device's control list is at "/dspmodctrllist/0"; each value is
// read with GET and written with PUT at a path of its own (the protocol target string of its
// parameter identity, XDSPCantorelleParameterID). Requests are synchronous on the caller's
// thread; they work only for a Cantorelle identity, and only between XstartService and
// XstopService (without a URL client they return false and send nothing).
//
// Discovery: every change of the list of announced services makes one pass, on the JUCE
// message thread, over all services of the list: a service last seen 2000 ms ago or longer is
// skipped, so is one whose address does not start with the address prefix ("192." unless
// XsetDiscoveryAddressPrefix chooses another) and one whose description does not carry a MAC
// address after its first 15 characters (the length of "CANTORELLE_DSP-"), or the all-zero
// one: such a service names no device. The MAC's six bytes, first byte most significant, are the device ID; the
// description up to its first "-" is the model. Each device listener hears
// XDeviceHeartBeatReceived, XNewDeviceHeartBeatReceived when it called the device new, then
// XupdateDeviceOnlineCount.
//
// One instance per process (XgetInstance); nothing in the programs starts it yet.
#include "identity/XCantorelleDeviceID.h"
#include "identity/XDeviceID.h"
#include "network/XConcurrentListenerList.h"
#include "network/XURLClientConnection.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class XCantorelleDeviceServiceListener
{
public:
    virtual ~XCantorelleDeviceServiceListener() = default;
    /** A device was announced; the listener sets newDevice (false on entry) when the device
        is new to it. */
    virtual void XDeviceHeartBeatReceived(uint64_t deviceID, bool& newDevice) = 0;
    /** The announcement of a device this listener called new. Discovery learns neither
        gateway, mask nor DHCP: they come empty and false. */
    virtual void XNewDeviceHeartBeatReceived(uint64_t deviceID, const juce::String& model, const juce::String& ip,
                                             const juce::String& gateway, const juce::String& subnetMask,
                                             bool dhcpEnabled) = 0;
    /** The device was seen alive with these status bits. */
    virtual void XupdateDeviceOnlineCount(uint64_t deviceID, unsigned int statusFlags) = 0;
    /** Device information (not raised by the service itself). */
    virtual void XDeviceInfoReceived(uint64_t deviceID, XCantorelleDeviceID* identity, bool online) = 0;
};

/** For the users of the devices' DSP values; the service itself raises nothing yet. */
class XCantorelleDSPServiceListener
{
public:
    virtual ~XCantorelleDSPServiceListener() = default;
    virtual void XDSPValueReceived(uint64_t deviceID, const juce::String& path, const juce::String& value) = 0;
};

class XCantorelleService : public juce::Thread, public XURLConnectionListener
{
public:
    using Service = juce::NetworkServiceDiscovery::Service;

    static XCantorelleService* XgetInstance();
    /** Stops and deletes the instance (the next XgetInstance makes a new one). */
    static void XclearInstance();

    XCantorelleService();
    ~XCantorelleService() override;

    /** Stops the service, keeps the identity (false when null), makes the URL client and the
        discovery list. The flag is not used; the thread is not started. */
    bool XstartService(XDeviceID* ownIdentity, bool flag);
    /** Drops the discovery list and the URL client. */
    bool XstopService();
    bool XsuspendService() { return true; }
    bool XresumeServie();

    void XaddDeviceServiceListener(XCantorelleDeviceServiceListener* listener) { m_deviceListeners.add(listener); }
    void XremoveDeviceServiceListener(XCantorelleDeviceServiceListener* listener)
    {
        m_deviceListeners.remove(listener);
    }
    void XaddDSPServiceListener(XCantorelleDSPServiceListener* listener) { m_dspListeners.add(listener); }
    void XremoveDSPServiceListener(XCantorelleDSPServiceListener* listener) { m_dspListeners.remove(listener); }

    /** GET of the control list. reply gets the reply text (empty on failure); true, with json
        the parsed reply, when the status is 200 and the reply is JSON. */
    bool XgetDeviceControlList(const XDeviceID* identity, juce::String& reply, juce::var& json);
    /** PUT of "[value]" at the path; true once the request was made, whatever the answer. */
    bool XsendDSPWrite(const XDeviceID* identity, const juce::String& path, int value);
    /** GET at the path; a 200 reply that is a JSON array starting with a number gives value
        that number as text and true. Anything else: false, value unchanged. */
    bool XsendDSPRead(const XDeviceID* identity, const juce::String& path, juce::String& value);
    /** The devices take no command strings: text is left as it is. */
    void XobtainDSPWriteCommandString(const XDeviceID*, const juce::String&, int, juce::String&) {}
    void XobtainDSPReadCommandString(const XDeviceID*, const juce::String&, juce::String&) {}
    /** Nothing to ask: the announcement carries what is known. */
    bool XgetDeviceInfoFromDevice(const XDeviceID*) { return true; }

    /** Services whose address starts otherwise are not devices of this network ("192."). */
    void XsetDiscoveryAddressPrefix(const juce::String& prefix);
    juce::String XgetDiscoveryAddressPrefix() const;

    /** The discovery list's change callback: one pass over its services. */
    static void XnetworkServiceChanged();
    /** One discovery pass over the services at the time nowMs (milliseconds since 1970). */
    void XprocessDiscoveredServices(const std::vector<Service>& services, juce::int64 nowMs);

    void run() override;

    /** The service asks nothing in the background: a reply is only logged. */
    void XURLCompleted(int clientID, const juce::String& url, bool get, int status, bool& jsonOK,
                       const juce::String& reply) override;
    void XHTTPAsyncMessageHandler(int, int, const juce::String&) override {}

    /** The services of the last discovery pass. */
    static std::vector<Service> C_detectedServiceList;

    static constexpr const char* C_cantorellePrefix = "CANTORELLE_DSP-";
    static constexpr const char* C_httpPrefix = "http://";
    static constexpr const char* C_controlListCmd = "/dspmodctrllist/0";
    static constexpr const char* C_httpPortString = ":8000";
    static constexpr const char* C_jsonContent = "Content-Type: application/json";
    static constexpr const char* C_httpGetCmd = "GET";
    static constexpr const char* C_httpPutCmd = "PUT";
    static constexpr const char* C_httpPostCmd = "POST";
    static constexpr const char* C_serviceType = "_http._tcp.";
    static constexpr const char* C_defaultAddressPrefix = "192.";
    static constexpr int C_discoveryPort = 5678;
    static constexpr int C_freshMs = 2000;
    static constexpr int C_loopStepMs = 1000;

private:
    /** The request's reply and status; false (nothing sent) without a client or for an
        identity of another family. */
    bool xrequest(const XDeviceID* identity, const juce::String& path, const char* method, const juce::String& body,
                  juce::String& reply, int& status, bool& jsonOK, juce::var* json);

    std::atomic<bool> m_stop { true };
    XDeviceID* m_ownIdentity = nullptr;
    juce::CriticalSection m_lock; // start, stop, resume, a discovery pass, the client and the list
    std::shared_ptr<XURLClientConnection> m_client;
    std::unique_ptr<juce::NetworkServiceDiscovery::AvailableServiceList> m_serviceList;
    juce::String m_addressPrefix { C_defaultAddressPrefix };
    XConcurrentListenerList<XCantorelleDeviceServiceListener> m_deviceListeners;
    XConcurrentListenerList<XCantorelleDSPServiceListener> m_dspListeners;

    static std::unique_ptr<XCantorelleService> C_Singleton;
    static juce::CriticalSection C_singletonLock;
};
