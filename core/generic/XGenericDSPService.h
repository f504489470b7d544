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
// every path (the UDP send, the UDP part of a round, unregistering, clearing). A UDP server is
// stopped with neither lock held: its thread may be inside a listener that sends or asks this
// service something, and waiting for it under a lock that it needs would never end. It leaves
// the maps first, under both locks, so that nothing finds it any more. Lists are used outside
// the lock only after being taken in use, so the clean-up never deletes a list in use and two
// threads never decode into one parameter key; a round gives up what it took also when a send
// throws. A send gap of the protocol file holds no lock and no other device's periodic
// messages: its list waits out the gap taken, and the rest of it follows when the gap ends.
// Listeners are called on the thread that decoded the message, without a lock.
#include "generic/XGenericMessageProcessingList.h"
#include "generic/XTCPGenericClient.h"
#include "generic/XUDPGenericServer.h"
#include "network/XServerListener.h"
#include "network/XUDPClient.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <initializer_list>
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
    /** The process's service, built when the program starts; further instances exist only
        for tests. */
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

    /** Registers the device's protocol; false with the user's error text on failure. A protocol
        refused for its UDP server or for an endpoint taken by another protocol leaves nothing
        behind. A TCP protocol whose start-up messages cannot be sent fails too, but keeps its
        lists, keys and UDP server, so that the parameter sends reach the device once it answers
        (each sends the start-up messages first on a newly opened connection). Only a
        registration that succeeds sets the registered flag, without which no round sends a
        periodic message. */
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
    /** Runs XrunRound 200 ms after the end of the one before, and XcontinueAfterGaps when a
        send gap ends, until stopped or a round throws. */
    void run() override;
    /** One 200 ms round: sends the periodic messages that are due and counts towards the
        clean-up, which runs once more than 60 s of rounds have passed. A list whose message
        has a send gap before another message waits out the gap taken (the rounds skip it),
        and its rest follows from XcontinueAfterGaps; the round goes on with the other lists.
        A round that throws is logged, gives back the lists it took and those waiting, and
        answers false: the thread then ends. The thread calls it; without the thread the
        caller steps the rounds itself, each call standing for 200 ms. */
    bool XrunRound();
    /** Goes on with each list whose send gap has ended, up to its next gap or its end; a
        list unregistered meanwhile is given up unsent. nextInMs becomes the milliseconds until
        the next gap ends, -1 when no list waits. Throws as a round does (false). Called by the
        thread, or by the caller that steps the rounds. */
    bool XcontinueAfterGaps(int& nextInMs);

    /** The port the device's UDP server got, 0 without one. */
    int XgetBoundUDPPort(const juce::String& ipAddress, const XGenericProtocolDescription* description) const;
    /** Lists still waiting for the clean-up. */
    int XgetNumberOfProcessingLists() const;
    int XgetNumberOfUDPServers() const;
    XTCPGenericClient* XgetTCPClient() const { return m_tcpClient.get(); }

    static juce::String XmakeTargetKey(const juce::String& ipAddress, int port);

    /** The dynamic values of proxy fields are gathered by the generic DSP proxies themselves
        and handed to the two send operations; the service has none to obtain. True. */
    bool xobtainProxyDynamicValues() const { return true; }

    static constexpr int C_roundMs = 200;
    static constexpr int C_cleanupEveryMs = 60000;
    static constexpr int C_tcpIdleTimeoutMs = 500;
    static constexpr int C_serverStopWaitMs = 120000;
    static constexpr int C_replyCapacity = 1024;

protected:
    /** Puts one due periodic message of a taken list on the network: through the TCP client,
        or through the device's UDP server, else the UDP client. The one step of a round that
        reaches the network, so that a stand-in can watch or hold the rounds. */
    virtual void xsendPeriodicMessage(XGenericMessageProcessingList& list, int index, XTCPGenericClient* tcpClient,
                                      XUDPGenericServer* server, XUDPClient* udpClient);

private:
    static XGenericDSPService C_Singleton;

    using ListMap = juce::HashMap<juce::String, XGenericMessageProcessingList*>;

    bool xstartUDPServer(const juce::String& ipAddress, const XGenericProtocolDescription* description,
                         const juce::String& key, int& boundPort);
    /** Takes the key's server out of the maps (the UDP server lock and the registration lock
        held by the caller); the server, or null. When it was the one its port's sends leave
        through, another server bound to that port, if there is one, takes its place. */
    XUDPGenericServer* xdetachUDPServer(const juce::String& key);
    /** Stops and deletes a detached server; no lock of this service may be held. */
    void xstopUDPServer(XUDPGenericServer* server);
    /** Marks the key's lists of the maps ready to clean up and takes them out. */
    static void xretire(std::initializer_list<ListMap*> maps, const juce::String& key);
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
    void xsendPeriodic(bool tcp);
    /** Sends the taken list's due messages from index from on; at a gap before another
        message the list waits for it, else it is given up. */
    void xworkList(XGenericMessageProcessingList& list, bool tcp, int from);
    void xgiveUpWaitingLists();
    static juce::int64 xnowMs();
    void xnotify(XDSPGenericParameterID* parameterID, const juce::var& value, bool createProxy);
    void xprocessOrvaneQVMessage(XGenericMessageProcessingList* list, const uint8_t* data, uint32_t length);

    std::atomic<bool> m_stop { true };
    bool m_registered = false;
    int m_sinceCleanupMs = 0;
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
    /** The TCP target keys whose registration is sending their start-up messages. */
    juce::StringArray m_registeringStartup;
    juce::OwnedArray<XGenericMessageProcessingList> m_allLists;
    /** A taken periodic list that waits out a send gap: its message next goes on at dueMs. */
    struct WaitingList
    {
        XGenericMessageProcessingList* list = nullptr;
        bool tcp = false;
        int next = 0;
        juce::int64 dueMs = 0;
    };
    /** Only the thread that runs the rounds touches it. */
    juce::Array<WaitingList> m_waitingLists;
    juce::CriticalSection m_listenerLock;
    juce::Array<XGenericDSPServiceListener*> m_listeners;

    JUCE_DECLARE_NON_COPYABLE(XGenericDSPService)
};
