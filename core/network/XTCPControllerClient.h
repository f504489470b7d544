#pragma once
// Raw byte transports of the control engine's network logic blocks and of the drivers' TCP
// client ("controller" kind): no framing of their own, a message is whatever one socket read
// returns, at most 1024 bytes.
//
// XTCPControllerClient pools outgoing connections, one per "host:port" text (the whole text is
// the key, so two destinations never share a connection by a hash collision). Each
// connection reads on a thread of its own and hands every chunk it reads to the pool's
// listeners. A connection opened with close-on-idle is closed on the tick once it has been
// idle longer than the idle time-out (a tick that meets a read, which holds a reference,
// passes it by); a destination that refused a connection is blocked for 30 ticks. Owner's order: XstartClient, use, XstopClient, then delete.
#include "network/XClientConnectionPool.h"
#include "network/XConcurrentListenerList.h"
#include "network/XServerListener.h"
#include "network/XTCPConnectionPool.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

class XTCPControllerClientConnection : public juce::Thread,
                                       public XIdleClosingConnection<XTCPControllerClientConnection>
{
public:
    /** Connects at once, within 3000 ms; active exactly when that worked. */
    XTCPControllerClientConnection(const juce::String& host, int port);
    /** Stops the reader thread (when it still runs) and closes the socket. */
    ~XTCPControllerClientConnection() override;

    /** Writes all bytes: up to three tries, each failure logged; after a failed try a
        connection the peer dropped is opened again (a failed reconnection closes it, and the
        tries left fail at once); after the third failure the connection is closed. */
    bool XsendMessage(const void* data, uint32_t length);

    void XaddGenericMessageListener(XGenericProtocolListener* listener) { m_listeners.add(listener); }
    void XremoveGenericMessageListener(XGenericProtocolListener* listener) { m_listeners.remove(listener); }

    /** Stops the reader loop, inactive, socket closed and dropped. */
    void XcloseConnection();
    /** A socket exists and is connected. */
    bool XisConnected() const;

    const juce::String& XgetHost() const { return m_host; }
    int XgetPort() const { return m_port; }

    /** The reader loop: one chunk of at most 1024 bytes per read, handed to the listeners,
        with a reference held around each read and its delivery. */
    void run() override;

    static constexpr int C_connectTimeoutMs = 3000;
    static constexpr int C_writeTimeoutMs = 3000;
    static constexpr int C_writeAttempts = 3;
    static constexpr int C_receiveBufferSize = 1024;
    static constexpr int C_readWaitMs = 10;
    static constexpr int C_readPauseMs = 50;

private:
    /** Waits up to timeoutMs (in 10 ms steps) for bytes and copies what one read brings into
        buffer; its length, or -1 when nothing came or the buffer is too small. */
    int xreadNextMessage(uint8_t* buffer, int bufferSize, int timeoutMs);
    /** A socket exists and its peer has not gone. */
    bool xisWritable() const;
    /** After a failed try: a new socket when the peer dropped the connection, with sent (the
        bytes of the message the connection has taken) back to 0; a failed reconnection is
        logged and closes the connection. */
    void xreconnectWhenDropped(size_t& sent);

    uint8_t m_receive[C_receiveBufferSize] {};
    int m_received = 0;
    const juce::String m_host;
    const int m_port;
    std::unique_ptr<juce::StreamingSocket> m_socket;
    /** Held while the socket is read or written. */
    juce::CriticalSection m_connectionLock;
    std::atomic<bool> m_stop { true };
    XConcurrentListenerList<XGenericProtocolListener> m_listeners;

    JUCE_DECLARE_NON_COPYABLE(XTCPControllerClientConnection)
};

/** The look-up of the pools of controller connections (the drivers' client, the script
    client): the destination's connection from table, with a reference added, its close-on-idle
    flag set to closeOnIdle and its reader thread started; or null, as XfindOrOpen gives it
    (notRunning is the warning logged when the pool does not run). A connection made here that
    connected gets listener as its message listener; one that did not blocks the destination
    for 30 ticks and goes to retire. created tells whether this call made a connection (whether
    or not it connected). */
XTCPControllerClientConnection* XfindOrOpenControllerConnection(
    XClientConnectionTable<XTCPControllerClientConnection>& table, const juce::String& host, int port,
    const char* notRunning, bool create, bool closeOnIdle, XGenericProtocolListener* listener,
    const std::function<void(XTCPControllerClientConnection*)>& retire, bool& created);

class XTCPControllerClient : public XGenericProtocolListener,
                             public XTCPConnectionPool<XTCPControllerClientConnection>
{
public:
    XTCPControllerClient();
    /** Stops the pool when the owner has not. */
    ~XTCPControllerClient() override;

    void XaddGenericMessageListener(XGenericProtocolListener* listener) { m_listeners.add(listener); }
    void XremoveGenericMessageListener(XGenericProtocolListener* listener) { m_listeners.remove(listener); }

    /** Sends on the destination's connection, opening it when there is none. newConnection
        tells whether this call tried to open one (whether or not that worked). True when all
        bytes were written. */
    bool XsendMessage(const juce::String& host, int port, bool closeOnIdle, const void* data, uint32_t length,
                      bool& newConnection);
    /** True when a pooled connection to the destination exists and is connected (its
        close-on-idle flag is set to the value given); opens nothing. */
    bool XisTCPConnected(const juce::String& host, int port, bool closeOnIdle);
    /** Marks the destination's connection, if any, to be closed; the tick removes it. */
    void XreleaseConnection(const juce::String& host, int port);

    /** From the pooled connections: passed on to every listener. */
    void XgenericMessageHandler(OrvaneControlTransportType transport, const juce::String& ipAddress, int port,
                                const uint8_t* data, uint32_t length) override;

    static constexpr int C_stopWaitMs = 120000;

protected:
    /** Stops every reader thread (outside the pool's lock: it may take up to a read wait). */
    bool xsettleConnections() override { return xstopReaderThreads(C_stopWaitMs); }
    /** Out of the pool's listeners and deleted. */
    void xdeleteConnection(XTCPControllerClientConnection* connection) override;
    /** Out of the pool's listeners and to the thread clean-up, which stops and deletes it. */
    void xretireConnection(XTCPControllerClientConnection* connection) override;

private:
    /** The destination's connection with a reference added (its reader thread started), or
        null. newConnection as in XsendMessage. */
    XTCPControllerClientConnection* xgetConnection(const juce::String& host, int port, bool closeOnIdle, bool create,
                                                   bool& newConnection);

    XConcurrentListenerList<XGenericProtocolListener> m_listeners;

    JUCE_DECLARE_NON_COPYABLE(XTCPControllerClient)
};
