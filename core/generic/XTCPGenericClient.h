#pragma once
// Outgoing TCP connections to devices whose protocol is described in XML, one per host and
// port. Each connection is a thread that owns its socket, sends frames for its callers and reads
// what the device sends, cut into messages by its own copy of the framing of the connection's
// protocol description (XGenericFraming.h), taken when the connection is made; every message read in the background goes to the client's
// listeners with the transport, host and port it came from.
//
// The pool (XClientConnectionTable) keys its connections by the whole "host:port" text, blocks a
// host that refused a connection for 30 network ticks, closes unused connections idle past the
// time-out on the tick, and refuses to serve one endpoint with a second protocol description.
//
// A read (a reader pass of 10 ms, a reply's 10000 ms) counts only the polls in which nothing
// arrived, so a message may come in parts; a read that ends without a whole message, by its
// time-out or with a full buffer, drops what it held, so the start of a frame never joins the
// bytes of a later one (a stale reply with a fresh one). Bytes that follow a message in the
// same read stay for the next read. A stop sequence of more than one byte ends the message at
// its first byte; the others stay held and begin what follows.
//
// A connection object may open its TCP connection again: when a write attempt finds that the
// device has dropped it, the connection connects anew and the next attempt carries the frame.
// Start-up messages go out only on a connection that XsendStartupMessage itself opened.
//
// Locks: the pool's lock before a connection's socket and reference locks; the listeners are
// called on the reader thread without any lock, so a listener may send through the client.
#include "generic/XGenericFraming.h"
#include "network/XClientConnectionPool.h"
#include "network/XServerListener.h"
#include "network/XTCPConnectionPool.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

class XGenericProtocolDescription;

class XTCPGenericClientConnection : public juce::Thread,
                                    public XIdleClosingConnection<XTCPGenericClientConnection>
{
public:
    /** Connects at once within the connect time-out; active exactly when a socket connected and
        a description was given. The thread is started by the client on first use. */
    XTCPGenericClientConnection(const juce::String& host, int port, const XGenericProtocolDescription* description,
                                int connectTimeoutMs = C_connectTimeoutMs);
    ~XTCPGenericClientConnection() override;

    void XaddGenericMessageListener(XGenericProtocolListener* listener);
    void XremoveGenericMessageListener(XGenericProtocolListener* listener);

    /** Closed, inactive, socket shut and deleted, held bytes dropped. */
    void XcloseConnection();
    bool XisClosed() const { return m_closed; }
    bool XisSameProtocolDescription(const XGenericProtocolDescription* description) const
    {
        return description == m_description;
    }

    /** Writes the whole frame: up to three tries. A try on a connection the peer has dropped
        fails like any other; after a failed try such a connection is opened again, and when
        that fails it is closed and the tries left fail at once. After the third failure the
        connection is closed. Each failed try is logged and passes the frame (its first 100
        bytes) to the buffer dump. */
    bool XsendMessage(const void* data, unsigned int length);
    /** Sends the frame and reads one framed reply within the reply time-out, holding the socket
        so that the reader thread cannot take the reply. The reply's length, or -1 (the
        connection is then closed). */
    int XsendMessageAndGetReply(const void* data, unsigned int length, void* reply, unsigned int capacity,
                                int replyTimeoutMs = C_replyTimeoutMs);

    /** The next message by the framing, copied to the destination; -1 when none came within
        timeoutMs of silence, or within 1024 bytes, or before the connection's thread was asked
        to exit (the held bytes are then dropped), or it did not fit (it is then dropped,
        logged). A framing without messages gives -1 at once and reads nothing. */
    int xreadNextMessage(unsigned char* destination, unsigned int capacity, int timeoutMs);

    const juce::String& XgetHost() const { return m_host; }
    int XgetPort() const { return m_port; }
    /** Bytes held for a message still arriving. */
    int XgetHeldByteCount() const;

    void run() override;

    static constexpr int C_connectTimeoutMs = 3000;
    static constexpr int C_writeTimeoutMs = 3000;
    static constexpr int C_replyTimeoutMs = 10000;
    static constexpr int C_pollMs = 10;
    static constexpr int C_passPauseMs = 50;
    static constexpr int C_writeAttempts = 3;
    /** A failed frame is dumped whole up to this length, else its first bytes as many. */
    static constexpr unsigned int C_dumpLimit = 100;

private:
    bool xsend(const void* data, unsigned int length);
    /** An attempt can write: the connection is open and its socket still connected. */
    bool xisWritable() const;
    /** After a failed attempt: a new socket when the device dropped the connection, with sent
        (the bytes of the frame the connection has taken) back to 0; a failed reconnection is
        logged and closes the connection. */
    void xreconnectWhenDropped(size_t& sent);
    /** Writes the frame from the byte at sent on (sent moves on with what goes out); a
        failure is dumped and logged with the tries left. */
    bool xwriteFrame(const void* data, unsigned int length, size_t& sent, int triesLeft, int& lastResult);
    void xreportWriteFailure(const void* data, unsigned int length, int lastResult, int triesLeft) const;
    /** Closes and forgets the socket and the held bytes; the connection stays usable. */
    void xdropSocket();
    /** Cuts the next message from the held bytes; -1 when there is none yet. */
    int xtakeHeldMessage(unsigned char* destination, unsigned int capacity, bool& failed);

    const juce::String m_host;
    const int m_port;
    const int m_connectTimeoutMs;
    /** Only compared, never read: the reader thread cuts frames with its own copy of the
        framing, taken when the connection was made. */
    const XGenericProtocolDescription* const m_description;
    const XGenericFraming m_framing;
    std::unique_ptr<juce::StreamingSocket> m_socket;
    unsigned char m_held[C_genericReceiveBufferSize] {};
    int m_heldCount = 0;
    std::atomic<bool> m_closed { true };
    juce::CriticalSection m_socketLock;
    juce::CriticalSection m_listenerLock;
    juce::Array<XGenericProtocolListener*> m_listeners;

    JUCE_DECLARE_NON_COPYABLE(XTCPGenericClientConnection)
};

class XTCPGenericClient : public XGenericProtocolListener, public XTCPConnectionPool<XTCPGenericClientConnection>
{
public:
    XTCPGenericClient();
    /** Stops the pool if it still runs. */
    ~XTCPGenericClient() override;

    void XaddGenericMessageListener(XGenericProtocolListener* listener);
    void XremoveGenericMessageListener(XGenericProtocolListener* listener);

    using XTCPConnectionPool::XoverrideConnectTimeoutValue;

    /** Sends the frames with their gaps only on a connection this call opened, each with the
        tries of XsendMessage and every one also after one failed; true when one existed
        already (nothing sent) or every frame went out. The gaps come from the protocol file:
        a gap ends early once the client stops or the connection is released, and then the
        frames after it are not sent and the answer is false. */
    bool XsendStartupMessage(const juce::String& host, int port, const XGenericProtocolDescription* description,
                             bool closeOnIdle, const juce::Array<const unsigned char*>& frames,
                             const juce::Array<unsigned int>& lengths, const juce::Array<int>& gaps);
    /** Sends the frames without gaps only on an open connection; true without one. */
    bool XsendPeriodicMessage(const juce::String& host, int port, const XGenericProtocolDescription* description,
                              bool closeOnIdle, const juce::Array<const unsigned char*>& frames,
                              const juce::Array<unsigned int>& lengths);
    bool XsendMessage(const juce::String& host, int port, const XGenericProtocolDescription* description,
                      bool closeOnIdle, const void* data, unsigned int length);
    int XsendMessageAndGetReply(const juce::String& host, int port, const XGenericProtocolDescription* description,
                                bool closeOnIdle, const void* data, unsigned int length, void* reply,
                                unsigned int capacity);
    /** Marks the endpoint's connection to be closed; the next tick removes it. A start-up
        gap on it ends. */
    void XreleaseConnection(const juce::String& host, int port, const XGenericProtocolDescription* description);
    /** Marks every connection to be closed, as the pool does, and ends every start-up gap. */
    void XreleaseAllConnections();
    /** Connects a fresh socket and closes it; the pool is not used. */
    using XTCPConnectionPool::XtestTCPConnection;

    /** From the connections' reader threads: passed to every listener on that thread. */
    void XgenericMessageHandler(OrvaneControlTransportType transport, const juce::String& ipAddress, int port,
                                const uint8_t* data, uint32_t length) override;

    /** Bytes the endpoint's connection holds for a message still arriving; -1 without one. */
    int XgetHeldByteCount(const juce::String& host, int port) const;

    static constexpr int C_stopWaitMs = 120000;

protected:
    /** Ends the start-up gaps (the pool no longer runs) and stops every reader. */
    bool xsettleConnections() override;
    /** Out of the client's listeners and deleted. */
    void xdeleteConnection(XTCPGenericClientConnection* connection) override;
    /** Out of the client's listeners, its thread asked to end, and to the thread clean-up. */
    void xretireConnection(XTCPGenericClientConnection* connection) override;

private:
    /** The endpoint's connection with a reference added, or null (logged where a caller must
        know). fresh tells whether this call opened it. */
    XTCPGenericClientConnection* xgetConnection(const juce::String& host, int port,
                                                const XGenericProtocolDescription* description, bool closeOnIdle,
                                                bool create, bool& fresh);

    /** Waits out a start-up gap on the connection; false as soon as the client stops or the
        connection is no longer active. */
    bool xwaitStartupGap(const XTCPGenericClientConnection& connection, int gapMs);
    /** Wakes the start-up gaps to look again at what ends them. */
    void xwakeStartupGaps();

    juce::CriticalSection m_listenerLock;
    juce::Array<XGenericProtocolListener*> m_listeners;
    // Never held while the pool's lock is: a gap takes the pool's lock under it to ask
    // whether the pool still runs.
    std::mutex m_gapMutex;
    std::condition_variable m_gapChanged;

    JUCE_DECLARE_NON_COPYABLE(XTCPGenericClient)
};
