#pragma once
// Finds and configures the RO232 serial gateways on UDP port 1500. A discovery request (the
// text "0123456789" four times) is broadcast at start and then every ten seconds; every
// gateway answers with a 35-byte reply record, which the service reads into an RO232 identity
// and reports to its device listeners. A configuration record names the gateway by its MAC and
// carries the gateways' access code (a setting, see XIP232DeviceID::XsetAdapterPassword); a
// discovery follows it 100 ms later so that the gateway's answer shows its new settings.
//
// One instance per process. No program starts it yet: the owner calls XstartService, then
// XstartClient, and starts the thread; to end, XstopClient and XstopService, then stops the
// thread. Device listeners are registered before the service starts.
#include "identity/XDeviceID.h"
#include "identity/XIP232DeviceID.h"
#include "network/XConcurrentListenerList.h"
#include "network/XServerListener.h"
#include "network/XUDPClient.h"
#include "network/XUDPIP232Server.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

class XIP232DeviceServiceListener
{
public:
    virtual ~XIP232DeviceServiceListener() = default;
    /** A gateway answered. The identity lives only for the call: copy what is kept. */
    virtual void XIP232DeviceInfoReceived(uint64_t deviceID, XIP232DeviceID* identity, bool online) = 0;
};

class XIP232Service : public juce::Thread, public XServerListener
{
public:
    static XIP232Service* XgetInstance();
    /** Stops and deletes the instance (the next XgetInstance makes a new one). */
    static void XclearInstance();

    XIP232Service();
    ~XIP232Service() override;

    /** Opens the server of port 1500 and starts its thread; false when it cannot bind. */
    bool XstartService(XDeviceID* ownIdentity);
    /** The client that sends from port 1500. */
    bool XstartClient();
    bool XstopClient();
    /** Stops and deletes the server and ends the discovery loop; the client stays. */
    bool XstopService();
    /** Client and server go; the discovery loop goes on (and logs that it cannot send). */
    bool XsuspendService();
    bool XresumeServie();

    void XaddDeviceServiceListener(XIP232DeviceServiceListener* listener) { m_listeners.add(listener); }
    void XremoveDeviceServiceListener(XIP232DeviceServiceListener* listener) { m_listeners.remove(listener); }

    /** Broadcasts a configuration record for the identity, then (100 ms later) a discovery.
        False, logged, with a null identity, without a client, without an access code setting
        or when the send fails. */
    bool XsendRO232Config(const XIP232DeviceID* identity);

    /** Time between discovery requests; 10000 ms unless the owner chooses otherwise. */
    void XoverrideDiscoveryInterval(int intervalMs) { m_discoveryIntervalMs = intervalMs; }

    void run() override;

    void XtcpConnectionCreatedHandler(XTCPProcessor*, int) override {}
    void XtcpConnectionRemovedHandler(XTCPProcessor*, int) override {}
    void XtcpMessageHandler(int connectionID, const juce::MemoryBlock& message, uint32_t length,
                            juce::MemoryBlock& reply, uint32_t* replyLength, uint8_t* flag) override;
    /** A datagram of at least 35 bytes is a reply record: reported to every device listener. */
    void XudpMessageHandler(const juce::MemoryBlock& data, uint32_t length, uint8_t* flag) override;

    static constexpr int C_port = 1500;
    static constexpr int C_discoveryIntervalMs = 10000;
    static constexpr int C_loopStepMs = 500;
    static constexpr int C_configToDiscoveryMs = 100;
    static constexpr int C_stopWaitMs = 120000;
    static const char* const C_broadcastIP;
    /** "0123456789" four times: 40 bytes, no terminator. */
    static const char C_discoverRequest[41];

private:
    void xsendDiscoveryMessage();
    /** Makes, registers and starts the server; false (nothing registered) on a failed bind. */
    bool xopenServer();
    void xcloseServer();

    XDeviceID* m_ownIdentity = nullptr;
    std::atomic<bool> m_stop { false };
    std::atomic<int> m_countdownMs { 0 };
    std::atomic<int> m_discoveryIntervalMs { C_discoveryIntervalMs };
    juce::CriticalSection m_lock; // guards server and client
    std::unique_ptr<XUDPIP232Server> m_server;
    std::unique_ptr<XUDPClient> m_client;
    XConcurrentListenerList<XIP232DeviceServiceListener> m_listeners;

    static std::unique_ptr<XIP232Service> C_Singleton;
    static juce::CriticalSection C_singletonLock;
};
