#pragma once
// The sockets that driver scripts open: a TCP server whose accepted connections carry
// connection IDs, a TCP client for one remote address and port whose connection is opened on
// demand and closed when idle, and a UDP server. Each carries the ID its driver gave it and
// reports its events to XLuaNetworkListener (the driver processor) instead of to the
// transport's own listeners. All three are thin layers over the class library's controller
// transports (raw bytes, at most 1024 per delivery).
#include "network/XServerListener.h"
#include "network/XTCPConnectionPool.h"
#include "network/XTCPControllerClient.h"
#include "network/XTCPServer.h"
#include "network/XUDPServer.h"

#include "identity/XUniqueID.h"

#include <juce_core/juce_core.h>

#include <atomic>

class XTCPProcessor;

class XLuaNetworkListener
{
public:
    virtual ~XLuaNetworkListener() = default;
    virtual void XtcpLuaConnectionCreatedHandler(int serverID, int connectionID, XTCPProcessor* connection,
                                                 int localPort) = 0;
    /** The connection has left its server; the pointer may already be gone and is not to be
        followed. */
    virtual void XtcpLuaConnectionRemovedHandler(int serverID, int connectionID, XTCPProcessor* connection,
                                                 int localPort) = 0;
    /** Only the first length bytes of the data are valid. */
    virtual void XtcpLuaMessageHandler(int serverID, int connectionID, const juce::MemoryBlock& data,
                                       unsigned int length) = 0;
    virtual void XtcpLuaClientMessageHandler(int clientID, const void* data, int length) = 0;
    virtual void XudpLuaMessageHandler(int serverID, const juce::MemoryBlock& data, unsigned int length) = 0;
};

class XTCPLuaServer : public XTCPServer
{
public:
    /** Listens on the port (up to three attempts 1000 ms apart); ok tells whether it does. The
        controller kind's processor is registered before the base server is made. */
    XTCPLuaServer(int port, XNetworkProtocol framing, bool& ok);
    ~XTCPLuaServer() override;

    void XsetServerId(int serverID) { m_serverID = serverID; }
    int XgetServerId() const { return m_serverID; }
    void XaddLuaServerListener(XLuaNetworkListener* listener) { m_luaListeners.add(listener); }
    void XremoveLuaServerListener(XLuaNetworkListener* listener) { m_luaListeners.remove(listener); }

    /** The idle time-out of the connections; 0 or less: the tick closes none for idleness and
        removes only those that ended. */
    void XsetConnectionIdleTimeout(int timeoutMs);

    void XincomingTCPMessageHandler(int connectionID, const juce::MemoryBlock& message, uint32_t length,
                                    juce::MemoryBlock& reply, uint32_t* replyLength, uint8_t* flag) override;

protected:
    XTCPProcessor* xcreateProcessor(juce::StreamingSocket* socket) override;
    void xremoveProcessor(XTCPProcessor* processor) override;

private:
    static int xregisterFraming(int port);

    std::atomic<int> m_serverID { 0 };
    juce::CriticalSection m_idLock; // the connection ID allocator
    XUnique32BitID m_connectionIDs;
    XConcurrentListenerList<XLuaNetworkListener> m_luaListeners;
};

/** The client keeps its one connection in a pool of its own (the controller transport's
    connection class), so that a refused destination, an idle time-out of 0 or less and a failed
    send go as the script expects: the client's own line when no connection is to be had, and
    an idle connection kept for ever when asked. */
class XTCPLuaClient : public XGenericProtocolListener, public XTCPConnectionPool<XTCPControllerClientConnection>
{
public:
    XTCPLuaClient(const juce::String& ip, int port);
    ~XTCPLuaClient() override;

    void XsetClientId(int clientID) { m_clientID = clientID; }
    int XgetClientId() const { return m_clientID; }
    void XaddLuaServerListener(XLuaNetworkListener* listener) { m_luaListeners.add(listener); }
    void XremoveLuaServerListener(XLuaNetworkListener* listener) { m_luaListeners.remove(listener); }

    /** 0 or less: the connection is never closed for idleness (-1 included). */
    void XoverrideConnectionIdleTimeoutValue(int timeoutMs);
    // XstartClient (registers with the network tick), XstopClient (stops the reader and waits
    // until the connection is no longer in use, then deletes it) and XreleaseAllConnections
    // (marks the connection to be closed; the next network tick removes it) are the pool's.

    /** True when the connection exists, is active and its socket connected; opens nothing. */
    bool XisTCPConnected();
    /** Opens the connection when there is none (3000 ms); true when every byte was written. */
    bool XsendMessage(const void* data, unsigned int length, bool& created);

    const juce::String& XgetIP() const { return m_ip; }
    int XgetPort() const { return m_port; }

    /** From the connection's reader: passed on to every Lua listener. */
    void XgenericMessageHandler(OrvaneControlTransportType transport, const juce::String& ipAddress, int port,
                                const uint8_t* data, uint32_t length) override;

    static constexpr int C_stopWaitMs = 120000;

protected:
    /** Stops the reader thread (outside the pool's lock: it may take up to a read wait). */
    bool xsettleConnections() override { return xstopReaderThreads(C_stopWaitMs); }
    /** Unhooked and deleted. */
    void xdeleteConnection(XTCPControllerClientConnection* connection) override;
    /** Unhooked and handed to the thread clean-up, which stops and deletes it. */
    void xretireConnection(XTCPControllerClientConnection* connection) override;

private:
    /** The connection with a reference added (its reader thread started), or null: not
        running (with the warning), none and create clear, the destination blocked, or a new
        one that did not connect (the destination is then blocked for 30 ticks). */
    XTCPControllerClientConnection* xgetConnection(bool create, bool& created);

    std::atomic<int> m_clientID { 0 };
    const juce::String m_ip;
    const int m_port;
    std::atomic<bool> m_closeOnIdle { true };
    XConcurrentListenerList<XLuaNetworkListener> m_luaListeners;
};

class XUDPLuaServer : public XUDPServer
{
public:
    /** Binds a datagram socket with address reuse to the port; ok tells whether it is bound. */
    XUDPLuaServer(int port, bool& ok);
    ~XUDPLuaServer() override;

    /** Reads whole datagrams (xrunReceiveLoop). */
    void run() override;

    void XsetServerId(int serverID) { m_serverID = serverID; }
    int XgetServerId() const { return m_serverID; }
    void XaddLuaServerListener(XLuaNetworkListener* listener) { m_luaListeners.add(listener); }
    void XremoveLuaServerListener(XLuaNetworkListener* listener) { m_luaListeners.remove(listener); }

    void XincomingUDPMessageHandler(const juce::MemoryBlock& data, uint32_t length, uint8_t* flag) override;

    static constexpr int C_receiveBufferSize = 1024;
    static constexpr int C_receiveWaitMs = 20;

private:
    std::atomic<int> m_serverID { 0 };
    XConcurrentListenerList<XLuaNetworkListener> m_luaListeners;
};
