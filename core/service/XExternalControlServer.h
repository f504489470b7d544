#pragma once
// The device's server for external control systems: TCP port 10007, where each connection
// carries lines of the text control protocol ending in CR, and a UDP sender for the
// notifications that go to every control system on port 10008.
//
// The server knows no grammar: it numbers the connections, hands each line to its listener
// (the daemon's text-control handler) with a reply buffer of 1024 bytes and sends back what
// the listener wrote; the listener may also push text to one connection or broadcast it.
//
// Threads: the server's accept thread calls the connection handlers; each connection's
// processor thread calls the message handler (connections are served in parallel, without a
// lock); the listener's own threads call XtcpSendMessage and XudpSendBroadcastMessage. The
// connection lock is held for the whole of the connection handlers, listener calls included,
// so a listener must not wait there for a thread that needs it.
#include "identity/XUniqueID.h"
#include "network/XConcurrentListenerList.h"
#include "network/XServerListener.h"
#include "network/XTCPProcessor.h"
#include "network/XTCPServer.h"
#include "network/XUDPClient.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>

/** Implemented by the daemon's text-control handler, which parses the commands. */
class XDravik3rdPartyControlCommandListener
{
public:
    virtual ~XDravik3rdPartyControlCommandListener() = default;

    /** A connection was accepted and given this ID (on the accept thread, under the lock). */
    virtual void XDravik3rdPartyConnectionDetected(int connectionID) = 0;
    /** The connection with this ID is gone; the ID may be handed out again. */
    virtual void XDravik3rdPartyConnectionDisconnected(int connectionID) = 0;
    /** One line of a connection, its CR included. The listener writes its answer into the
        reply buffer (replyBufferSize bytes) and sets replyLength to its size; 0 sends nothing.
        A length above the buffer size sends nothing either. */
    virtual void XProcessDravik3rdPartyControlCommand(int connectionID, const char* request, unsigned int requestLength,
                                                      char* replyBuffer, unsigned int replyBufferSize,
                                                      unsigned int& replyLength) = 0;
};

class XDravik3rdPartyControlService : public juce::Thread, public XServerListener
{
public:
    /** Programs use C_Singleton; further instances exist only for tests. */
    XDravik3rdPartyControlService();
    /** Stops the thread, the server and the UDP client when they still run. */
    ~XDravik3rdPartyControlService() override;

    static XDravik3rdPartyControlService* XgetInstance() { return &C_Singleton; }

    /** Opens the TCP server (failedPorts lists 10007 when it cannot listen, and the result is
        then false) and starts the UDP client in either case, so broadcasts still work. Does
        not start the service's own thread. */
    bool XstartService(juce::Array<int>& failedPorts);
    /** Closes the server (dropping every connection) and the UDP client; ends run. */
    bool XstopService();
    /** Closes the server only. */
    bool XsuspendService();
    /** Opens the server again; a failure to listen is not reported. */
    bool XresumeServie();
    /** Drops every connection, forgets every connection ID and serves the port anew. */
    bool XresetAllConnections();

    void XaddDravik3rdPartyControlCommandListener(XDravik3rdPartyControlCommandListener* listener);
    void XremoveDravik3rdPartyControlCommandListener(XDravik3rdPartyControlCommandListener* listener);

    /** Writes the bytes on the connection with that ID; false when there is none. */
    bool XtcpSendMessage(int connectionID, const void* bytes, unsigned int length);
    /** Sends one datagram to the own subnet's broadcast address on port 10008 and, when that
        is not 255.255.255.255 itself, another to 255.255.255.255. */
    bool XudpSendBroadcastMessage(const void* bytes, unsigned int length);

    /** Sleeps in steps of 100 ms until asked to end; the work is done on the network threads. */
    void run() override;

    void XtcpConnectionCreatedHandler(XTCPProcessor* processor, int localPort) override;
    void XtcpConnectionRemovedHandler(XTCPProcessor* processor, int localPort) override;
    void XtcpMessageHandler(int connectionID, const juce::MemoryBlock& message, uint32_t length,
                            juce::MemoryBlock& reply, uint32_t* replyLength, uint8_t* flag) override;
    /** Nothing: the service receives no datagrams. */
    void XudpMessageHandler(const juce::MemoryBlock& data, uint32_t length, uint8_t* flag) override;

    /** Number of connections that hold an ID now. */
    int XgetNumberOfConnections() const;
    bool XisServerRunning() const;

    static XDravik3rdPartyControlService C_Singleton;
    static const juce::String C_broadcastAddress;

    static constexpr int C_tcpPort = 10007;
    static constexpr int C_udpPort = 10008;
    static constexpr int C_connectionIdleTimeoutMs = 60000;
    static constexpr unsigned int C_replyBufferSize = 1024;
    static constexpr int C_serverStopTimeoutMs = 120000;
    static constexpr int C_runStepMs = 100;
    static constexpr int C_wakeConnectTimeoutMs = 3000;
    static constexpr int C_acceptStopTimeoutMs = 10000;

private:
    /** Creates and starts the server; false when it cannot listen. Under m_serverLock. */
    bool xcreateServer();
    /** Empties the connection table and closes the server. Under m_serverLock. */
    void xcloseServer();

    std::atomic<bool> m_stop { false };

    /** Serialises start, stop, suspend, resume and reset; guards m_server. */
    juce::CriticalSection m_serverLock;
    std::unique_ptr<XTCPServer> m_server;

    juce::CriticalSection m_udpLock;
    std::unique_ptr<XUDPClient> m_udpClient;

    /** Guards the connection table, the ID allocator and the accepting flag. */
    mutable juce::CriticalSection m_lock;
    XUnique32BitID m_connectionIDs;
    juce::HashMap<int, XTCPProcessor*> m_connections { 101 };
    /** Cleared while the server is being closed: a connection accepted then gets no ID, since
        its processor is deleted with the server and must not stay in the table. */
    bool m_accepting = false;

    XConcurrentListenerList<XDravik3rdPartyControlCommandListener> m_listeners;

    JUCE_DECLARE_NON_COPYABLE(XDravik3rdPartyControlService)
};
