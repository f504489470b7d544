#pragma once
// A pool of outgoing TCP connections, one per destination host and port, for protocols whose
// framing the caller knows (the Pellanor service's requests on TCP 10001, the raw transport's
// commands). A connection is made on first use, kept open and reused, and closed on the
// network tick after an idle time unless its user asked to keep it. A destination that
// refused a connection is blocked for 30 ticks, so callers fail at once instead of waiting for
// the connect time-out again. Sends are tried three times, reconnecting when the peer has gone.
//
// Connections are found by the whole "host:port" text, never by a hash of it alone. A
// connection's socket lock is held for a whole send or request, so requests to one
// destination run one at a time and no reply is mixed up with another request's bytes.
#include "network/XClientConnectionPool.h"
#include "network/XTCPConnectionPool.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

/** Tells from the first received bytes of a reply how many bytes the whole reply has; 0 while
    the bytes received so far do not tell yet. Given to a request, it lets the read stop at the
    end the reply announces instead of waiting for a full buffer. */
using XReplySizeReader = unsigned int (*)(const unsigned char* bytes, unsigned int received);

class XTCPClientConnection : public XIdleClosingConnection<XTCPClientConnection>
{
public:
    /** Connects at once, within connectTimeoutMs; active exactly when that worked. */
    XTCPClientConnection(const juce::String& host, int port, int connectTimeoutMs = C_connectTimeoutMs);
    ~XTCPClientConnection();

    /** Inactive, socket closed and deleted. */
    void XcloseConnection();

    /** Writes all bytes: up to three tries, each from the first byte, reconnecting when the
        peer has gone; after the third failure the connection is closed. */
    bool XsendMessage(const void* data, unsigned int length);

    /** Sends the request and reads the reply into the buffer until it is full, until (with
        useEndByte) the last byte read is endByte, or until the reply budget of 20 ms polls
        is spent. Returns the bytes read; 0 when the connection was inactive; -1 when the
        request could not be sent. A short reply is logged and closes the connection. With
        flushFirst, stale bytes waiting on the connection are dropped before sending. With a
        sizeReader the reply is also whole once the size it announces has arrived (at most the
        buffer). */
    int XsendMessageAndGetReply(const void* data, unsigned int length, void* reply, unsigned int replyCapacity,
                                bool flushFirst, bool useEndByte, unsigned char endByte,
                                int replyBudgetMs = C_replyBudgetMs, XReplySizeReader sizeReader = nullptr);

    const juce::String& XgetHost() const { return m_host; }
    int XgetPort() const { return m_port; }
    /** The local port of the socket, 0 without one. */
    int XgetLocalPort() const;

    static constexpr int C_connectTimeoutMs = 3000;
    static constexpr int C_writeTimeoutMs = 3000;
    static constexpr int C_replyBudgetMs = 55000;
    static constexpr int C_pollMs = 20;
    static constexpr int C_writeAttempts = 3;
    static constexpr size_t C_flushChunkSize = 100;

private:
    /** A send under the held socket lock. */
    bool xsend(const void* data, unsigned int length);
    /** Reconnects when the peer has gone, and then sets sent (the bytes of the message the
        connection has taken) back to 0; false (connection closed) when that fails. */
    bool xensureConnected(size_t& sent);

    const juce::String m_host;
    const int m_port;
    const int m_connectTimeoutMs;
    std::unique_ptr<juce::StreamingSocket> m_socket;
    /** Held for a whole send or request. */
    juce::CriticalSection m_socketLock;

    JUCE_DECLARE_NON_COPYABLE(XTCPClientConnection)
};

class XTCPClient : public XTCPConnectionPool<XTCPClientConnection>
{
public:
    XTCPClient();
    /** Stops the pool if it still runs. */
    ~XTCPClient() override;

    /** How long a request waits for its reply, as a budget of 20 ms polls (55000 by default). */
    void XoverrideReplyTimeoutValue(int timeoutMs);
    /** Connect time-out of new connections (3000 ms by default). */
    using XTCPConnectionPool::XoverrideConnectTimeoutValue;
    /** Connects a fresh socket within the connect time-out and closes it; the pool is not used. */
    using XTCPConnectionPool::XtestTCPConnection;

    bool XsendMessage(const juce::String& host, int port, bool closeOnIdle, const void* data, unsigned int length);
    /** A request over the destination's connection; see XTCPClientConnection. -1 also when no
        connection can be had. */
    int XsendMessageAndGetReply(const juce::String& host, int port, bool closeOnIdle, const void* data,
                                unsigned int length, void* reply, unsigned int replyCapacity, bool flushFirst,
                                bool useEndByte, unsigned char endByte);
    /** A request whose reply is whole once the size sizeReader reads from its first bytes
        has arrived (or the buffer is full, or the reply budget is spent). -1 when no
        connection can be had or the send failed; otherwise the bytes read. */
    int XsendMessageAndGetFramedReply(const juce::String& host, int port, bool closeOnIdle, const void* data,
                                      unsigned int length, void* reply, unsigned int replyCapacity,
                                      XReplySizeReader sizeReader);

    /** The destination's connection with one reference added, or null (pool stopped,
        destination blocked or unreachable, connection inactive). */
    XTCPClientConnection* xgetConnection(const juce::String& host, int port, bool closeOnIdle);
    /** Gives back a reference from xgetConnection; null is ignored. */
    using XTCPConnectionPool::xreleaseConnection;
    /** Takes the connection out of the pool and deletes it. */
    void xremoveConnection(XTCPClientConnection* connection);

private:
    std::atomic<int> m_replyBudgetMs { XTCPClientConnection::C_replyBudgetMs };

    JUCE_DECLARE_NON_COPYABLE(XTCPClient)
};
