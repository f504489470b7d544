#pragma once
// The control engine's service for devices that speak a protocol described in XML. A device is
// registered by IP address with its protocol description and device attributes; the service
// then opens what the protocol needs (a UDP server on the device's behalf, the TCP start-up
// messages), sends the protocol's periodic messages every 200 ms on its own thread, decodes the
// frames that arrive from the device into parameter values for its listeners, and sends the
// parameter writes and reads of the generic DSP proxies.
//
// Targets are keyed by the whole "ip:port" text (TCP: the protocol's REMOTE_PORT; UDP: its
// UDP_SERVER_PORT). Messages of the start-up, periodic and incoming lists are built once at
// registration, so that rounds and incoming frames only send or decode prepared buffers.
//
// Locks: where both are held, the UDP server lock is taken before the registration lock, on
// every path (the UDP send, the UDP part of a round, unregistering, clearing). Lists are used
// outside the lock only after being taken in use, so the clean-up never deletes a list in use
// and two threads never decode into one parameter key. Listeners are called on the thread that
// decoded the message, without a lock.
#include "generic/XGenericMessageProcessingList.h"
#include "generic/XTCPGenericClient.h"
#include "generic/XUDPGenericServer.h"
#include "network/XServerListener.h"
#include "network/XUDPClient.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

class XDSPGenericParameterID;
class XDeviceGenericParameterID;
class XGenericMessageDescription;
class XGenericOutgoingMessageDescription;
class XGenericProtocolDescription;

class XGenericDSPServiceListener
{
public:
    virtual ~XGenericDSPServiceListener() = default;
    /** A decoded value of a parameter; createProxy asks for its proxy when none exists. */
    virtual void XDSPGenericDataUpdated(XDSPGenericParameterID* parameterID, const juce::var& value,
                                        bool createProxy) = 0;
};

class XGenericDSPService : public XGenericProtocolListener, public juce::Thread
{
public:
    /** The process's service. */
    static XGenericDSPService* XgetInstance();

    XGenericDSPService();
    /** Runs the clean-up; stops the clients and servers it still has. The thread must have been
        stopped before. */
    ~XGenericDSPService() override;

    /** (Re)creates and starts the TCP client (idle time-out 500 ms, this service its listener)
        and the UDP client; true. */
    bool XstartClient();
    /** Stops and deletes both clients; true. */
    bool XstopClient();
    /** Stops the service, then clears the stop flag; the caller starts the thread. */
    bool XstartService();
    /** Sets the stop flag and clears every registration. */
    void XstopService();
    void XsuspendService() { XstopClient(); }
    void XresumeServie();
    void XclearOpenedConnections();

    void XaddDSPServiceListener(XGenericDSPServiceListener* listener);
    void XremoveDSPServiceListener(XGenericDSPServiceListener* listener);

    /** Registers the device's protocol; false with the user's error text on failure. */
    bool XregisterGenericProtocolProcessing(const juce::String& ipAddress, const XGenericProtocolDescription* description,
                                            const XDeviceGenericParameterID* deviceAttributes, juce::String& error);
    bool XunregisterGenericProtocolProcessing(const juce::String& ipAddress,
                                              const XGenericProtocolDescription* description);
    bool XclearAllGenericProtocolProcessing();

    /** A parameter write or read over TCP; with a reply description the reply is read back and
        its values go to the listeners. */
    bool XsendDSPTCPCommand(const XGenericProtocolDescription* description, XGenericMessageDescription* outMessage,
                            XGenericMessageDescription* replyMessage, const XDSPGenericParameterID* parameterID,
                            const juce::Array<juce::var*>* dynamicValues, const juce::var& value);
    /** A parameter write over UDP, through the device's UDP server when it has one. */
    bool XsendDSPUDPCommand(const XGenericProtocolDescription* description, XGenericMessageDescription* outMessage,
                            const XDSPGenericParameterID* parameterID, const juce::Array<juce::var*>* dynamicValues,
                            const juce::var& value);

    void XgenericMessageHandler(OrvaneControlTransportType transport, const juce::String& ipAddress, int port,
                                const uint8_t* data, uint32_t length) override;
    void run() override;

    /** The port the device's UDP server got, 0 without one. */
    int XgetBoundUDPPort(const juce::String& ipAddress, const XGenericProtocolDescription* description) const;
    /** Lists still waiting for the clean-up. */
    int XgetNumberOfProcessingLists() const;
    int XgetNumberOfUDPServers() const;
    XTCPGenericClient* XgetTCPClient() const { return m_tcpClient.get(); }

    static juce::String XmakeTargetKey(const juce::String& ipAddress, int port);

    static constexpr int C_roundMs = 200;
    static constexpr int C_cleanupEveryMs = 60000;
    static constexpr int C_tcpIdleTimeoutMs = 500;
    static constexpr int C_serverStopWaitMs = 120000;
    static constexpr int C_replyCapacity = 1024;

private:
    using ListMap = juce::HashMap<juce::String, XGenericMessageProcessingList*>;

    bool xstartUDPServer(const juce::String& ipAddress, const XGenericProtocolDescription* description,
                         const juce::String& key, int& boundPort);
    bool xstopUDPServer(const juce::String& key);
    XGenericMessageProcessingList* xmakeList(const juce::String& ipAddress, int port, int localPort,
                                             const XGenericProtocolDescription* description,
                                             const XDeviceGenericParameterID* deviceAttributes);
    void xregisterProcessingMessage(ListMap& map, const juce::String& key, const juce::String& ipAddress, int port,
                                    const XGenericProtocolDescription* description,
                                    const XDeviceGenericParameterID* deviceAttributes);
    bool xregisterTCPStartupMessage(const juce::String& key, const juce::String& ipAddress,
                                    const XGenericProtocolDescription* description,
                                    const XDeviceGenericParameterID* deviceAttributes);
    void xregisterPeriodicMessage(ListMap& map, const juce::String& key, const juce::String& ipAddress, int port,
                                  int dynamicUDPPort, const XGenericProtocolDescription* description,
                                  const juce::OwnedArray<XGenericOutgoingMessageDescription>& outgoing,
                                  const XDeviceGenericParameterID* deviceAttributes);
    static void xretireAll(ListMap& map);
    void xcheckAndCleanupProcessingList();
    void xrunRound();
    void xsendPeriodic(bool tcp);
    void xnotify(XDSPGenericParameterID* parameterID, const juce::var& value, bool createProxy);
    void xprocessOrvaneQVMessage(XGenericMessageProcessingList* list, const uint8_t* data, uint32_t length);

    std::atomic<bool> m_stop { true };
    bool m_registered = false;
    std::unique_ptr<XTCPGenericClient> m_tcpClient;
    std::unique_ptr<XUDPClient> m_udpClient;
    juce::HashMap<juce::String, const XGenericProtocolDescription*> m_tcpProtocols { 101 };
    juce::HashMap<juce::String, const XGenericProtocolDescription*> m_udpProtocols { 101 };
    juce::HashMap<juce::String, int> m_tcpSequence { 101 };
    juce::HashMap<juce::String, int> m_udpSequence { 101 };
    juce::HashMap<juce::String, XUDPGenericServer*> m_udpServers { 101 };
    juce::HashMap<juce::String, int> m_boundPorts { 101 };
    juce::HashMap<int, XUDPGenericServer*> m_serversByPort { 101 };
    juce::CriticalSection m_udpServerLock;
    juce::CriticalSection m_registrationLock;
    ListMap m_tcpIncoming { 101 };
    ListMap m_tcpStartup { 101 };
    ListMap m_tcpPeriodic { 101 };
    ListMap m_udpIncoming { 101 };
    ListMap m_udpPeriodic { 101 };
    juce::OwnedArray<XGenericMessageProcessingList> m_allLists;
    juce::CriticalSection m_listenerLock;
    juce::Array<XGenericDSPServiceListener*> m_listeners;

    JUCE_DECLARE_NON_COPYABLE(XGenericDSPService)
};
