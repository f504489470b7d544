#pragma once
// The pool of outgoing Dravik TCP connections: requests to other devices (and to the device
// itself) go out as Dravik frames over connections that are kept open for reuse.
//
// XTCPDravikClient finds or opens the connection for a device ID, host and port, sends a frame
// with or without waiting for the reply, retries once when the device answers that it is busy,
// blocks hosts that could not be reached for 30 ticks, and closes connections that are no
// longer used on the network tick. Each XTCPDravikClientConnection is a thread: on an
// asynchronous connection it reads every frame the device sends and hands it to the pool's
// listeners; on every connection it sends the pool's periodic message (the services use
// "KeepAlive") every 5000 ms of the monotonic clock. XTCPDravikGroupMessageProcessor sends one
// frame on a thread of its own.
//
// Connections are found by their whole key text (device ID, host and port), never by a hash
// of it alone, so two devices can never end up on one connection. Every use of a socket (a
// whole frame written, a request and its reply, one read of the reader thread) holds the
// connection's lock, so frames of two threads never interleave on the wire and requests to
// one device run one at a time, each answered by the frame that follows it.
#include "network/XClientConnectionPool.h"
#include "network/XConcurrentListenerList.h"
#include "network/XNetworkTimerListener.h"
#include "network/XServerListener.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

/** The times the pool works with; the defaults are the protocol's. Tests shorten them. */
struct XTCPDravikClientTiming
{
    int connectTimeoutMs = 3000;
    /** Silence after which a request gives up waiting for its reply. */
    int replyTimeoutMs = 55000;
    /** Pause before a request that found the device busy is sent again. */
    int busyRetryDelayMs = 5000;
    /** Period of the periodic message, on the monotonic clock (the wall clock in the upgrade tool). */
    int periodicIntervalMs = 5000;
    /** Reply wait of the periodic message on a synchronous connection. */
    int periodicReplyTimeoutMs = 3000;
    /** Ticks a host that could not be reached stays blocked. */
    int blockTicks = 30;
    /** How long a stop waits for one connection's thread before it looks again; a thread is
        waited for as long as it takes, never killed. */
    int stopWaitMs = 120000;
};

/** Lets a connection's thread call into its pool only while the pool exists, and lets the
    pool wait, as it goes, for calls under way (dropped connections end on the thread
    clean-up, possibly after their pool). */
class XTCPDravikDeliveryGate
{
public:
    /** False when the gate is closed; otherwise the caller must call XleaveDelivery. */
    bool XenterDelivery();
    void XleaveDelivery();
    /** Closes the gate and waits until no delivery is under way. */
    void XcloseAndWait();

private:
    std::mutex m_mutex;
    std::condition_variable m_idle;
    bool m_closed = false;
    int m_inFlight = 0;
};

class XTCPDravikClientConnection : public juce::Thread,
                                   public XIdleClosingConnection<XTCPDravikClientConnection>
{
public:
    /** Connects at once (within the connect time-out); XisActive tells whether it worked. The
        periodic message is borrowed: its owner keeps it unchanged while the connection runs. */
    XTCPDravikClientConnection(uint64_t deviceID, const juce::String& host, int port, bool asynchronous,
                               const void* periodicMessage, uint32_t periodicMessageLength,
                               const XTCPDravikClientTiming& timing = {});
    /** Stops the thread (waiting, never killing) and closes the socket. */
    ~XTCPDravikClientConnection() override;

    /** Writes the whole frame, with up to three attempts and one reconnection when the peer
        has gone. A connection that cannot write is closed. */
    bool XsendMessage(const void* data, uint32_t length);

    /** Sends the frame and waits for the next complete frame on the connection, at most
        replyTimeoutMs of silence. Returns the reply's length (the frame is at the start of
        reply, which grows as needed) or -1; a failure closes the connection. Not on an
        asynchronous connection, whose frames belong to its reader thread. */
    int XsendMessageAndGetReply(const void* data, uint32_t length, juce::MemoryBlock& reply, uint32_t& replyLength,
                                int replyTimeoutMs);

    /** Ends the connection: closed, inactive, socket closed and deleted. */
    void XcloseConnection();
    bool XisClosed() const;
    int XgetIdleTime() const;

    void XaddDravikMessageListener(XDravikProtocolListener* listener);
    void XremoveDravikMessageListener(XDravikProtocolListener* listener);
    /** Deliveries to the listeners go through the gate while one is set. */
    void XsetDeliveryGate(std::shared_ptr<XTCPDravikDeliveryGate> gate);

    uint64_t XgetDeviceID() const { return m_deviceID; }
    const juce::String& XgetHost() const { return m_host; }
    int XgetPort() const { return m_port; }
    bool XisAsynchronous() const { return m_asynchronous; }
    /** The local port of the socket, 0 without one. */
    int XgetLocalPort() const;

    void run() override;

    /** Receive buffers start at, and shrink back to, this size. */
    static constexpr size_t C_initialBufferSize = 1024;
    /** Largest frame accepted from the peer: a 1 MiB file chunk with its encoding and target
        fits well; a stream that passes this without a CR is no protocol and is dropped. */
    static constexpr size_t C_maxFrameSize = 2 * 1024 * 1024;
    static constexpr int C_writeTimeoutMs = 3000;
    static constexpr int C_readStepMs = 20;
    static constexpr int C_writeAttempts = 3;

private:
    /** One attempt's connection check: reconnects when the peer has gone, and then sets sent
        (the bytes of the frame the connection has taken) back to 0. False (and the connection
        closed) when no connection can be had. */
    bool xensureConnected(size_t& sent);
    /** Reads the next frame, ESC to CR, into target: its length, or -1 when none came within
        timeoutMs of silence, the connection closed or the frame passed the size bound.
        Bytes of a frame whose CR has not come stay for the next read. Under m_lock. */
    int xreadNextMessage(juce::MemoryBlock& target, uint32_t& length, int timeoutMs);
    /** Appends what arrives within waitMs: bytes read, 0 for silence, -1 when the peer
        closed (the connection is then closed) or the buffer may not grow further. */
    int xreceiveMore(int waitMs);
    void xshrinkReceiveBufferWhenEmpty();
    bool xwriteFrame(const void* data, uint32_t length);
    /** Closes the socket and opens a new one to the same device; false when that fails. */
    bool xreplaceSocket();
    /** Reads off the replies nobody waited for, so the next reply read is the next request's. */
    void xdiscardUnreadReplies();
    void xdeliver(const juce::MemoryBlock& frame, uint32_t length);
    juce::String xdescribe() const;

    // Receive buffer, guarded by m_lock.
    juce::MemoryBlock m_receive { C_initialBufferSize };
    size_t m_fill = 0;
    int16_t m_shrinkCountdown = -1;
    /** Requests that went out on this socket of a synchronous connection without anyone
        reading their replies. The device answers in order, so their replies (if it sends any:
        some of those requests restart it) come before the next request's own and are read
        off first, each for a short while at most. Guarded by m_lock. */
    int m_unreadReplies = 0;
    static constexpr int C_unreadReplyWaitMs = 200;

    const uint64_t m_deviceID;
    const juce::String m_host;
    const int m_port;
    std::unique_ptr<juce::StreamingSocket> m_socket;

    std::atomic<bool> m_closed { true };
    const bool m_asynchronous;
    const void* const m_periodicMessage;
    const uint32_t m_periodicMessageLength;
    const XTCPDravikClientTiming m_timing;

    /** Guards the socket and the receive buffer; held for a whole frame written, for a whole
        request and reply, and for each read of the reader thread. */
    juce::CriticalSection m_lock;
    XConcurrentListenerList<XDravikProtocolListener> m_listeners;
    std::shared_ptr<XTCPDravikDeliveryGate> m_gate;

    JUCE_DECLARE_NON_COPYABLE(XTCPDravikClientConnection)
};

class XTCPDravikClient : public XDravikProtocolListener, public XNetworkTimerListener
{
public:
    XTCPDravikClient();
    /** Stops the pool if it still runs and waits for frames being handed to its listeners. */
    ~XTCPDravikClient() override;

    /** Registers with the network tick and starts handing out connections. asynchronous is
        given to every new connection; the periodic message (may be null) is borrowed and must
        stay unchanged while the pool runs. */
    void XstartClient(bool asynchronous, const void* periodicMessage, uint32_t periodicMessageLength);
    /** Leaves the tick, hands out no more connections, waits until no connection is in use
        and deletes them all. Blocked hosts stay blocked. */
    void XstopClient();

    void XaddDravikMessageListener(XDravikProtocolListener* listener);
    void XremoveDravikMessageListener(XDravikProtocolListener* listener);

    /** Idle time-out in milliseconds (2000 by default); -1 drops every unused connection at
        the next tick. */
    void XoverrideConnectionIdleTimeoutValue(int timeoutMs);
    /** For connections opened from now on, and for the request path at once. */
    void XoverrideTiming(const XTCPDravikClientTiming& timing);
    /** The most connections open at once (at least 1; C_defaultMaxConnections unless set): a
        connection to one more device is refused, with one line each time the bound is reached. */
    void XsetMaxConnections(int count);
    int XgetMaxConnections() const;

    /** Sends without waiting for a reply, opening the connection when needed. */
    bool XsendMessage(uint64_t deviceID, const juce::String& host, int port, bool closeOnIdle, const void* data,
                      uint32_t length);
    /** Sends and returns the reply frame's length (reply holds it), or -1. A reply "Error"
        whose "/Int/Error" is "10" (device busy) is retried once after the busy delay. */
    int XsendMessageAndGetReply(uint64_t deviceID, const juce::String& host, int port, bool closeOnIdle,
                                const void* data, uint32_t length, juce::MemoryBlock& reply, uint32_t& replyLength);
    /** Sends the frame only when the connection had to be opened for this call; an open
        connection answers true without sending. */
    bool XsendStartupMessage(uint64_t deviceID, const juce::String& host, int port, bool closeOnIdle,
                             const void* data, uint32_t length);
    /** Sends every frame on the open connection (none is opened); true when all were
        written, and also when there is no connection. */
    bool XsendPeriodicMessage(uint64_t deviceID, const juce::String& host, int port, bool closeOnIdle,
                              const juce::Array<const void*>& frames, const juce::Array<uint32_t>& lengths);

    /** True when the pool runs and holds a connection for the key. */
    bool XcheckTCPConnectionExists(uint64_t deviceID, const juce::String& host, int port) const;
    /** Opens a separate connection within the connect time-out and closes it again. */
    bool XtestTCPConnection(uint64_t deviceID, const juce::String& host, int port) const;
    /** Marks the key's connection to be closed; the next tick drops it. */
    void XreleaseConnection(uint64_t deviceID, const juce::String& host, int port);
    /** Drops a connection released and not yet dropped at once, so that the key's next use
        makes a new one instead of finding the old one (one still in use is kept until it is
        let go, out of the key's way); nothing for any other connection. */
    void XdropReleasedConnection(uint64_t deviceID, const juce::String& host, int port);
    void XreleaseAllConnections();

    /** Hands a frame of a connection on to the pool's listeners, unchanged. */
    void XdravikMessageHandler(uint64_t deviceID, const juce::String& ipAddress, int port,
                               const juce::MemoryBlock& frame, uint32_t length) override;
    /** Drops unused and idle connections and counts blocked hosts down. */
    void XtimerCallback() override;

    bool XisRunning() const;
    int XgetNumberOfConnections() const;
    bool XisBlocked(uint64_t deviceID, const juce::String& host, int port) const;

    /** The text a connection is found by: device ID in decimal, ":", host, ":", port. */
    static juce::String XmakeConnectionKey(uint64_t deviceID, const juce::String& host, int port);

    static constexpr int C_defaultIdleTimeoutMs =
        XClientConnectionTable<XTCPDravikClientConnection>::C_defaultIdleTimeoutMs;
    static constexpr int C_tickElapsedMs = XClientConnectionTable<XTCPDravikClientConnection>::C_tickElapsedMs;
    /** Each connection is a thread, and the devices a pool connects to are whatever their
        heartbeats and replies say. The control engine follows at most 1024 devices of the
        family, each with one connection in each pool; the rest is room for the own device and
        the queries on the way. No real site comes near it. */
    static constexpr int C_defaultMaxConnections = 1280;

private:
    /** The key's connection with one reference added, or null. opened tells whether it was
        made for this call. */
    XTCPDravikClientConnection* xgetConnection(const juce::String& key, uint64_t deviceID, const juce::String& host,
                                               int port, bool closeOnIdle, bool mayOpen, bool* opened);
    void xdropConnection(XTCPDravikClientConnection* connection);
    static bool xisBusyReply(const juce::MemoryBlock& reply, uint32_t length);

    /** Its lock also guards the settings below, which new connections are opened with. */
    XClientConnectionTable<XTCPDravikClientConnection> m_table { *this };
    bool m_asynchronous = false;
    const void* m_periodicMessage = nullptr;
    uint32_t m_periodicMessageLength = 0;
    XTCPDravikClientTiming m_timing;
    XConcurrentListenerList<XDravikProtocolListener> m_listeners;
    std::shared_ptr<XTCPDravikDeliveryGate> m_gate;

    JUCE_DECLARE_NON_COPYABLE(XTCPDravikClient)
};

/** Sends one frame to one device through a pool, on a thread of its own. The owner starts it
    and deletes it after it has ended. */
class XTCPDravikGroupMessageProcessor : public juce::Thread
{
public:
    XTCPDravikGroupMessageProcessor();
    ~XTCPDravikGroupMessageProcessor() override;

    /** Copies the frame. */
    void XsetMessage(XTCPDravikClient* client, uint64_t deviceID, const juce::String& host, int port,
                     const void* data, uint32_t length);

    /** Sends the copy once (close on idle) and frees it. */
    void run() override;

    /** Whether the send worked (false before the thread has sent). */
    bool XwasSent() const { return m_sent; }

private:
    XTCPDravikClient* m_client = nullptr;
    uint64_t m_deviceID = 0;
    juce::String m_host;
    int m_port = 0;
    juce::MemoryBlock m_frame;
    std::atomic<bool> m_sent { false };

    JUCE_DECLARE_NON_COPYABLE(XTCPDravikGroupMessageProcessor)
};
