#include "network/XTCPDravikClient.h"

#include "foundation/XLogger.h"
#include "foundation/XThreadName.h"
#include "network/XNetworkThreadCleanupManager.h"
#include "network/XSocketIO.h"
#include "network/XTCPClientSocketIO.h"
#include "program/XProgramProfile.h"
#include "protocol/XDravikMessage.h"

#include <cstring>
#include <exception>

namespace
{
constexpr uint8_t C_esc = 0x1B;
constexpr uint8_t C_cr = 0x0D;
constexpr int16_t C_shrinkAfter = 10;

void logError(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}

size_t findByte(const uint8_t* bytes, uint8_t wanted, size_t from, size_t to)
{
    if (from >= to)
        return to;
    const void* hit = std::memchr(bytes + from, wanted, to - from);
    return hit == nullptr ? to : static_cast<size_t>(static_cast<const uint8_t*>(hit) - bytes);
}

/** Gives a delivery back to its gate however the listeners leave. */
class GateTicket
{
public:
    explicit GateTicket(XTCPDravikDeliveryGate* gate) : m_gate(gate), m_entered(gate == nullptr || gate->XenterDelivery()) {}
    ~GateTicket()
    {
        if (m_gate != nullptr && m_entered)
            m_gate->XleaveDelivery();
    }
    bool XisOpen() const { return m_entered; }

private:
    XTCPDravikDeliveryGate* m_gate;
    bool m_entered;
};

/** Holds a reference on a connection for the length of a scope. */
class ScopedReference
{
public:
    explicit ScopedReference(XTCPDravikClientConnection& connection) : m_connection(connection)
    {
        m_connection.XaddConnectionReference();
    }
    ~ScopedReference() { m_connection.XremoveConnectionReference(); }

private:
    XTCPDravikClientConnection& m_connection;
};
} // namespace

// ---- XTCPDravikDeliveryGate ----------------------------------------------------------------

bool XTCPDravikDeliveryGate::XenterDelivery()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_closed)
        return false;
    ++m_inFlight;
    return true;
}

void XTCPDravikDeliveryGate::XleaveDelivery()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (--m_inFlight == 0)
        m_idle.notify_all();
}

void XTCPDravikDeliveryGate::XcloseAndWait()
{
    std::unique_lock<std::mutex> guard(m_mutex);
    m_closed = true;
    m_idle.wait(guard, [this] { return m_inFlight == 0; });
}

// ---- XTCPDravikClientConnection ------------------------------------------------------------

XTCPDravikClientConnection::XTCPDravikClientConnection(uint64_t deviceID, const juce::String& host, int port,
                                                       bool asynchronous, const void* periodicMessage,
                                                       uint32_t periodicMessageLength,
                                                       const XTCPDravikClientTiming& timing)
    : juce::Thread("TCP_Dravik_" + juce::String(port)),
      m_deviceID(deviceID),
      m_host(host),
      m_port(port),
      m_asynchronous(asynchronous),
      m_periodicMessage(periodicMessage),
      m_periodicMessageLength(periodicMessage != nullptr ? periodicMessageLength : 0),
      m_timing(timing)
{
    const juce::ScopedLock lock(m_lock);
    m_socket = XTCPClientSocketIO::Xconnect(host, port, m_timing.connectTimeoutMs);
    if (m_socket == nullptr)
        logError("XTCPDravikClientConnection->XTCPDravikClientConnection: Cannot form connection to remore host "
                 + host + ":" + juce::String(port));
    m_active = m_socket != nullptr;
    m_closed = m_socket == nullptr;
}

XTCPDravikClientConnection::~XTCPDravikClientConnection()
{
    // Asked to end and waited for, never killed: the thread may hold the connection's lock.
    signalThreadShouldExit();
    notify();
    (void) waitForThreadToExit(-1);

    const juce::ScopedLock lock(m_lock);
    if (m_socket != nullptr)
        m_socket->close();
    m_socket.reset();
}

juce::String XTCPDravikClientConnection::xdescribe() const
{
    return juce::String(static_cast<juce::uint64>(m_deviceID)) + "@" + m_host + ":" + juce::String(m_port);
}

int XTCPDravikClientConnection::XgetLocalPort() const
{
    const juce::ScopedLock lock(m_lock);
    return m_socket != nullptr ? XSocketIO::XgetLocalPort(m_socket->getRawSocketHandle()) : 0;
}

bool XTCPDravikClientConnection::XsendMessage(const void* data, uint32_t length)
{
    const juce::ScopedLock lock(m_lock);
    if (!m_active)
    {
        logError("XTCPDravikClientConnection->XsendMessage: Connective already inactive. Waiting for cleanup");
        return false;
    }
    if (!xwriteFrame(data, length))
        return false;
    // Nobody waits for this request's reply; it must not be taken for the next one's.
    if (!m_asynchronous)
        ++m_unreadReplies;
    return true;
}

void XTCPDravikClientConnection::xdiscardUnreadReplies()
{
    juce::MemoryBlock stale;
    while (m_unreadReplies > 0 && m_socket != nullptr)
    {
        uint32_t length = 0;
        if (xreadNextMessage(stale, length, C_unreadReplyWaitMs) < 0)
            break; // the device did not answer (it may be restarting): nothing more will come
        --m_unreadReplies;
    }
    m_unreadReplies = 0;
    m_fill = 0;
}

bool XTCPDravikClientConnection::xreplaceSocket()
{
    m_unreadReplies = 0;
    m_fill = 0;
    if (m_socket != nullptr)
        m_socket->close();
    m_socket = XTCPClientSocketIO::Xconnect(m_host, m_port, m_timing.connectTimeoutMs);
    if (m_socket != nullptr)
        return true;
    logError("XTCPDravikClientConnection->XsendMessage: Cannot form connection to remote host " + xdescribe()
             + ". Abort message sent");
    XcloseConnection();
    return false;
}

bool XTCPDravikClientConnection::xensureConnected(size_t& sent)
{
    if (m_socket == nullptr)
        return false;
    if (!XTCPClientSocketIO::XisPeerGone(m_socket.get()))
        return true;
    // The peer closed or reset the connection (a device that restarted, a server that closed
    // it for idleness): a new one carries the frame, from its first byte.
    sent = 0;
    return xreplaceSocket();
}

bool XTCPDravikClientConnection::xwriteFrame(const void* data, uint32_t length)
{
    m_idleTime = 0;

    // The bytes of the frame the connection has taken: an attempt after one that stopped
    // midway on the same connection goes on from there.
    size_t sent = 0;
    for (int attemptsLeft = C_writeAttempts - 1; attemptsLeft >= 0; --attemptsLeft)
    {
        int lastResult = -1;
        try
        {
            if (xensureConnected(sent)
                && XTCPClientSocketIO::XwriteRest(m_socket.get(), data, length, sent, C_writeTimeoutMs, lastResult)
                       == XTCPClientSocketIO::WriteOutcome::written)
                return true;

            logError("XTCPDravikClientConnection->XsendMessage: Error writing TCP message to " + xdescribe()
                     + " : error =" + juce::String(lastResult) + ". Retry " + juce::String(attemptsLeft) + "...");
        }
        catch (...)
        {
            logError("XTCPDravikClientConnection->XsendMessage: Exception writing TCP message to " + xdescribe()
                     + " : error =" + juce::String(lastResult) + ". Retry " + juce::String(attemptsLeft) + "...");
        }
    }

    XcloseConnection();
    logError("XTCPDravikClientConnection->XsendMessage: All retry failed writing TCP message to " + xdescribe()
             + ". Inactivating the connection.");
    return false;
}

int XTCPDravikClientConnection::XsendMessageAndGetReply(const void* data, uint32_t length, juce::MemoryBlock& reply,
                                                        uint32_t& replyLength, int replyTimeoutMs)
{
    replyLength = 0;
    if (m_asynchronous)
    {
        logError("XTCPDravikClientConnection->XsendMessageAndGetReply: Trying to send message and get reply on an "
                 "async connection. This operation is NOT supported. Abort send!");
        return -1;
    }

    const juce::ScopedLock lock(m_lock);
    if (!m_active)
    {
        logError("XTCPDravikClientConnection->XsendMessageAndGetReply: Connection already inactive. Waiting for cleanup");
        return -1;
    }

    if (m_unreadReplies > 0)
        xdiscardUnreadReplies();
    if (!xwriteFrame(data, length))
    {
        XcloseConnection();
        logError("XTCPDravikClientConnection->XsendMessageAndGetReply: Send Failure: Abort Read!");
        return -1;
    }

    try
    {
        const int received = xreadNextMessage(reply, replyLength, replyTimeoutMs);
        if (received < 0)
        {
            // Closing makes sure that a reply which comes late is never taken for the answer
            // to a later request.
            XcloseConnection();
            logError("XTCPDravikClientConnection->XsendMessageAndGetReply: Timeout on Read. Abort Read!");
            replyLength = 0;
            return -1;
        }
        return received;
    }
    catch (...)
    {
        XcloseConnection();
        logError("XTCPDravikClientConnection->XsendMessageAndGetReply: Read Exception: Abort Read!");
        replyLength = 0;
        return -1;
    }
}

int XTCPDravikClientConnection::xreceiveMore(int waitMs)
{
    if (m_socket == nullptr)
        return -1;

    if (m_fill == m_receive.getSize())
    {
        if (m_receive.getSize() >= C_maxFrameSize)
        {
            logError("XTCPDravikClientConnection->xreadNextMessage: No frame end within " + juce::String(C_maxFrameSize)
                     + " bytes from " + xdescribe() + ". Data discarded, closing the connection.");
            m_fill = 0;
            XcloseConnection();
            return -1;
        }
        m_receive.setSize(juce::jmin(m_receive.getSize() * 2, C_maxFrameSize));
        m_shrinkCountdown = C_shrinkAfter;
    }

    auto* bytes = static_cast<uint8_t*>(m_receive.getData());
    const int count =
        XSocketIO::XreadAvailable(m_socket->getRawSocketHandle(), bytes + m_fill, m_receive.getSize() - m_fill, waitMs);
    if (count < 0)
    {
        XLogger::Xlog(XLOG_DEBUG, "XTCPDravikClientConnection->xreadNextMessage: Connection closed by " + xdescribe());
        XcloseConnection();
        return -1;
    }
    m_fill += static_cast<size_t>(count);
    return count;
}

int XTCPDravikClientConnection::xreadNextMessage(juce::MemoryBlock& target, uint32_t& length, int timeoutMs)
{
    length = 0;
    try
    {
        if (target.getSize() > m_receive.getSize())
        {
            m_receive.setSize(target.getSize());
            m_shrinkCountdown = C_shrinkAfter;
        }

        auto giveUp = [this](int silence, int limit) {
            return silence >= limit || m_closed || juce::Thread::currentThreadShouldExit();
        };

        // The start of a frame; bytes before an ESC belong to no frame.
        // Bytes before an ESC are dropped as they come, so they never fill the buffer; counted,
        // they end the read once a buffer's worth has come without a frame: a device that
        // streams bytes that are no frame would otherwise keep the read, and the connection's
        // lock with it, for as long as it streams (every byte restarts the silence).
        size_t start = findByte(static_cast<const uint8_t*>(m_receive.getData()), C_esc, 0, m_fill);
        int silence = 0;
        size_t dropped = 0;
        while (start >= m_fill)
        {
            dropped += m_fill;
            m_fill = 0;
            start = 0;
            if (giveUp(silence, timeoutMs) || dropped >= m_receive.getSize())
                return -1;
            const int count = xreceiveMore(C_readStepMs);
            if (count < 0)
                return -1;
            if (count == 0)
                silence += C_readStepMs;
            else
            {
                silence = 0;
                start = findByte(static_cast<const uint8_t*>(m_receive.getData()), C_esc, 0, m_fill);
            }
        }

        if (start > 0)
        {
            auto* bytes = static_cast<uint8_t*>(m_receive.getData());
            std::memmove(bytes, bytes + start, m_fill - start);
            m_fill -= start;
        }

        // Its end. What has come of a frame stays buffered when the wait ends, so a frame
        // with a pause inside it is read whole by a later call.
        size_t searched = 1;
        size_t end = findByte(static_cast<const uint8_t*>(m_receive.getData()), C_cr, searched, m_fill);
        silence = 0;
        while (end >= m_fill)
        {
            searched = m_fill;
            if (giveUp(silence, timeoutMs))
                return -1;
            const int count = xreceiveMore(C_readStepMs);
            if (count < 0)
                return -1;
            if (count == 0)
                silence += C_readStepMs;
            else
            {
                silence = 0;
                end = findByte(static_cast<const uint8_t*>(m_receive.getData()), C_cr, searched, m_fill);
            }
        }

        const size_t frameLength = end + 1;
        if (target.getSize() < frameLength)
            target.setSize(frameLength);
        auto* bytes = static_cast<uint8_t*>(m_receive.getData());
        target.copyFrom(bytes, 0, frameLength);
        std::memmove(bytes, bytes + frameLength, m_fill - frameLength);
        m_fill -= frameLength;
        if (m_fill == 0)
            xshrinkReceiveBufferWhenEmpty();

        length = static_cast<uint32_t>(frameLength);
        return static_cast<int>(frameLength);
    }
    catch (const std::exception& e)
    {
        logError("XTCPDravikClientConnection->xreadNextMessage: Exception reading from " + xdescribe() + ": "
                 + juce::String(e.what()));
    }
    catch (...)
    {
        logError("XTCPDravikClientConnection->xreadNextMessage: Exception reading from " + xdescribe());
    }
    m_fill = 0;
    return -1;
}

void XTCPDravikClientConnection::xshrinkReceiveBufferWhenEmpty()
{
    if (m_shrinkCountdown > 0)
        --m_shrinkCountdown;
    if (m_shrinkCountdown == 0 && m_receive.getSize() > C_initialBufferSize)
    {
        m_receive.setSize(C_initialBufferSize);
        m_shrinkCountdown = -1;
    }
}

void XTCPDravikClientConnection::XcloseConnection()
{
    const juce::ScopedLock lock(m_lock);
    m_closed = true;
    m_active = false;
    m_unreadReplies = 0;
    if (m_socket != nullptr)
        m_socket->close();
    m_socket.reset();
    notify();
}

bool XTCPDravikClientConnection::XisClosed() const
{
    return m_closed;
}

int XTCPDravikClientConnection::XgetIdleTime() const
{
    return m_idleTime;
}

void XTCPDravikClientConnection::XaddDravikMessageListener(XDravikProtocolListener* listener)
{
    m_listeners.add(listener);
}

void XTCPDravikClientConnection::XremoveDravikMessageListener(XDravikProtocolListener* listener)
{
    m_listeners.remove(listener);
}

void XTCPDravikClientConnection::XsetDeliveryGate(std::shared_ptr<XTCPDravikDeliveryGate> gate)
{
    m_gate = std::move(gate);
}

void XTCPDravikClientConnection::xdeliver(const juce::MemoryBlock& frame, uint32_t length)
{
    const GateTicket ticket(m_gate.get());
    if (!ticket.XisOpen())
        return;
    m_listeners.call([&](XDravikProtocolListener& listener) {
        listener.XdravikMessageHandler(m_deviceID, m_host, m_port, frame, length);
    });
}

void XTCPDravikClientConnection::run()
{
    XThreadName::XnameCurrentThread(getThreadName());
    {
        const juce::ScopedLock lock(m_lock);
        if (m_socket == nullptr)
        {
            logError("XTCPDravikClientConnection->run: Not able to run background processing Thread on TCP port "
                     + juce::String(m_port));
            return;
        }
        m_closed = false;
    }

    juce::MemoryBlock frame(C_initialBufferSize);
    int16_t frameShrinkCountdown = -1;
    // Periods are measured on the monotonic clock, so that setting the device's clock neither
    // holds the periodic message back nor sends a burst of them; the upgrade tool measures them
    // on the wall clock. The first goes out at once.
    const bool wallClock = XgetProgramProfile().periodicSendByWallClock;
    double nextPeriodicSend = 0.0;

    while (!threadShouldExit() && !m_closed)
    {
        bool frameCame = false;
        try
        {
            const double now = wallClock ? static_cast<double>(juce::Time::currentTimeMillis())
                                         : juce::Time::getMillisecondCounterHiRes();
            const size_t frameSizeBefore = frame.getSize();

            // The reader holds a reference while it reads and while its listeners take the
            // frame: the tick does not drop the connection under it.
            if (m_asynchronous && m_active)
            {
                const ScopedReference reference(*this);
                uint32_t length = 0;
                int received = -1;
                {
                    const juce::ScopedLock lock(m_lock);
                    received = xreadNextMessage(frame, length, C_readStepMs);
                }
                if (received > 0)
                {
                    frameCame = true;
                    xdeliver(frame, length);
                }
            }

            if (m_periodicMessageLength > 0 && now >= nextPeriodicSend)
            {
                nextPeriodicSend = now + m_timing.periodicIntervalMs;
                if (m_active)
                {
                    const ScopedReference reference(*this);
                    if (m_asynchronous)
                    {
                        (void) XsendMessage(m_periodicMessage, m_periodicMessageLength);
                    }
                    else
                    {
                        uint32_t length = 0;
                        if (XsendMessageAndGetReply(m_periodicMessage, m_periodicMessageLength, frame, length,
                                                    m_timing.periodicReplyTimeoutMs)
                            > 0)
                            xdeliver(frame, length);
                    }
                }
            }

            if (frame.getSize() > frameSizeBefore)
                frameShrinkCountdown = C_shrinkAfter;
            else if (frameShrinkCountdown > 0 && --frameShrinkCountdown == 0)
            {
                frame.setSize(C_initialBufferSize);
                frameShrinkCountdown = -1;
            }
        }
        catch (...)
        {
            logError("XTCPDravikClientConnection->run: Exception detected! Skipping message...");
        }

        if (!frameCame && !m_closed)
            wait(C_readStepMs);
    }
}

// ---- XTCPDravikClient ----------------------------------------------------------------------

XTCPDravikClient::XTCPDravikClient() : m_gate(std::make_shared<XTCPDravikDeliveryGate>())
{
    XsetMaxConnections(C_defaultMaxConnections);
}

XTCPDravikClient::~XTCPDravikClient()
{
    XstopClient();
    // Connections dropped earlier may still be ending on the clean-up thread; none of them
    // reaches this pool once the gate is closed.
    m_gate->XcloseAndWait();
}

juce::String XTCPDravikClient::XmakeConnectionKey(uint64_t deviceID, const juce::String& host, int port)
{
    return juce::String(static_cast<juce::uint64>(deviceID)) + ":" + host + ":" + juce::String(port);
}

void XTCPDravikClient::XstartClient(bool asynchronous, const void* periodicMessage, uint32_t periodicMessageLength)
{
    m_table.XstartPool([&] {
        m_asynchronous = asynchronous;
        m_periodicMessage = periodicMessage;
        m_periodicMessageLength = periodicMessage != nullptr ? periodicMessageLength : 0;
    });
}

void XTCPDravikClient::XstopClient()
{
    // The threads are waited for outside the lock, so that one busy in a listener that calls
    // the pool can finish; nothing new is handed out meanwhile. Never killed.
    auto threadsEnded = [this] {
        juce::Array<XTCPDravikClientConnection*> connections;
        int stopWaitMs = 0;
        {
            const juce::ScopedLock lock(m_table.XgetLock());
            stopWaitMs = m_timing.stopWaitMs;
            connections = m_table.XgetOwnedConnections();
        }
        for (auto* connection : connections)
        {
            connection->signalThreadShouldExit();
            connection->notify();
        }
        bool ended = true;
        for (auto* connection : connections)
            if (!connection->waitForThreadToExit(stopWaitMs))
                ended = false;
        return ended;
    };

    m_table.XstopPool(
        threadsEnded, [](XTCPDravikClientConnection& connection) { return connection.XcheckAndCloseIdleClient(0, -1); },
        [this](XTCPDravikClientConnection* connection) {
            connection->XremoveDravikMessageListener(this);
            delete connection;
        });
}

void XTCPDravikClient::XaddDravikMessageListener(XDravikProtocolListener* listener)
{
    m_listeners.add(listener);
}

void XTCPDravikClient::XremoveDravikMessageListener(XDravikProtocolListener* listener)
{
    m_listeners.remove(listener);
}

void XTCPDravikClient::XoverrideConnectionIdleTimeoutValue(int timeoutMs)
{
    m_table.XsetIdleTimeout(timeoutMs);
}

void XTCPDravikClient::XsetMaxConnections(int count)
{
    const int bound = juce::jmax(1, count);
    m_table.XsetMaxConnections(bound, "XTCPDravikClient->xgetConnection: " + juce::String(bound)
                                          + " connections are open; connections to further devices are refused"
                                            " until one ends");
}

int XTCPDravikClient::XgetMaxConnections() const
{
    return m_table.XgetMaxConnections();
}

void XTCPDravikClient::XoverrideTiming(const XTCPDravikClientTiming& timing)
{
    const juce::ScopedLock lock(m_table.XgetLock());
    m_timing = timing;
}

bool XTCPDravikClient::XisRunning() const
{
    return m_table.XisRunning();
}

int XTCPDravikClient::XgetNumberOfConnections() const
{
    return m_table.XgetNumberOfConnections();
}

bool XTCPDravikClient::XisBlocked(uint64_t deviceID, const juce::String& host, int port) const
{
    return m_table.XisBlocked(XmakeConnectionKey(deviceID, host, port));
}

XTCPDravikClientConnection* XTCPDravikClient::xgetConnection(const juce::String& key, uint64_t deviceID,
                                                             const juce::String& host, int port, bool closeOnIdle,
                                                             bool mayOpen, bool* opened)
{
    if (opened != nullptr)
        *opened = false;

    // The settings are read under the table's lock, which XfindOrOpen holds throughout.
    const juce::ScopedLock lock(m_table.XgetLock());
    return m_table.XfindOrOpen(
        key, "XTCPDravikClient->xgetConnection: TCP client service NOT running or exiting!", mayOpen,
        m_timing.blockTicks,
        [&] {
            return new XTCPDravikClientConnection(deviceID, host, port, m_asynchronous, m_periodicMessage,
                                                  m_periodicMessageLength, m_timing);
        },
        [](XTCPDravikClientConnection* failed) {
            // Its thread never ran, but a thread is only ever deleted on the clean-up thread.
            XNetworkThreadCleanupManager::XgetInstance()->XaddThreadToCleanup(failed);
        },
        [&](XTCPDravikClientConnection& connection, bool fresh) {
            if (fresh)
            {
                connection.XsetDeliveryGate(m_gate);
                connection.XaddDravikMessageListener(this);
                if (opened != nullptr)
                    *opened = true;
            }
            connection.XsetCloseOnIdle(closeOnIdle);
            connection.startThread();
        });
}

void XTCPDravikClient::xdropConnection(XTCPDravikClientConnection* connection)
{
    connection->XremoveDravikMessageListener(this);
    connection->signalThreadShouldExit();
    connection->notify();
    XNetworkThreadCleanupManager::XgetInstance()->XaddThreadToCleanup(connection);
}

bool XTCPDravikClient::XsendMessage(uint64_t deviceID, const juce::String& host, int port, bool closeOnIdle,
                                   const void* data, uint32_t length)
{
    auto* connection =
        xgetConnection(XmakeConnectionKey(deviceID, host, port), deviceID, host, port, closeOnIdle, true, nullptr);
    if (connection == nullptr)
    {
        logError("XTCPDravikClient->XsendMessage: Failed to get connection! Aborted!");
        return false;
    }
    const bool sent = connection->XsendMessage(data, length);
    connection->XremoveConnectionReference();
    return sent;
}

bool XTCPDravikClient::xisBusyReply(const juce::MemoryBlock& reply, uint32_t length)
{
    if (XDravikMessage::XobtainValidateCommandID(reply.getData(), length) != DravikCommand_Error)
        return false;

    XDravikNumericMessage message;
    if (!message.XinterpretMessageBuffer(reply.getData(), length))
        return false;
    const char* target = nullptr;
    const char* data = nullptr;
    uint32_t targetLength = 0;
    uint32_t dataLength = 0;
    if (!message.XinterpretNextSegment(target, targetLength, data, dataLength))
        return false;

    static constexpr char C_errorTarget[] = "/Int/Error";
    return targetLength == sizeof(C_errorTarget) - 1 && std::memcmp(target, C_errorTarget, targetLength) == 0
           && dataLength == 2 && data != nullptr && data[0] == '1' && data[1] == '0';
}

int XTCPDravikClient::XsendMessageAndGetReply(uint64_t deviceID, const juce::String& host, int port,
                                             bool closeOnIdle, const void* data, uint32_t length,
                                             juce::MemoryBlock& reply, uint32_t& replyLength)
{
    replyLength = 0;
    auto* connection =
        xgetConnection(XmakeConnectionKey(deviceID, host, port), deviceID, host, port, closeOnIdle, true, nullptr);
    if (connection == nullptr)
    {
        logError("XTCPDravikClient->XsendMessageAndGetReply: Failed to get connection to IP :" + host + ":"
                 + juce::String(port));
        return -1;
    }

    XTCPDravikClientTiming timing;
    {
        const juce::ScopedLock lock(m_table.XgetLock());
        timing = m_timing;
    }

    int received = connection->XsendMessageAndGetReply(data, length, reply, replyLength, timing.replyTimeoutMs);
    if (received > 0 && xisBusyReply(reply, static_cast<uint32_t>(received)))
    {
        logError("XTCPDravikClient->XsendMessageAndGetReply: Detect device busy and temperory not accepting command. IP:"
                 + host + ":" + juce::String(port));
        juce::Thread::sleep(timing.busyRetryDelayMs);
        received = connection->XsendMessageAndGetReply(data, length, reply, replyLength, timing.replyTimeoutMs);
    }

    connection->XremoveConnectionReference();
    return received;
}

bool XTCPDravikClient::XsendStartupMessage(uint64_t deviceID, const juce::String& host, int port, bool closeOnIdle,
                                          const void* data, uint32_t length)
{
    bool opened = false;
    auto* connection =
        xgetConnection(XmakeConnectionKey(deviceID, host, port), deviceID, host, port, closeOnIdle, true, &opened);
    if (connection == nullptr)
    {
        logError("XTCPDravikClient->XsendStartupMessage: Failed to get connection! Aborted!");
        return false;
    }
    const bool sent = !opened || connection->XsendMessage(data, length);
    connection->XremoveConnectionReference();
    return sent;
}

bool XTCPDravikClient::XsendPeriodicMessage(uint64_t deviceID, const juce::String& host, int port, bool closeOnIdle,
                                           const juce::Array<const void*>& frames, const juce::Array<uint32_t>& lengths)
{
    auto* connection =
        xgetConnection(XmakeConnectionKey(deviceID, host, port), deviceID, host, port, closeOnIdle, false, nullptr);
    if (connection == nullptr)
        return true;

    bool allSent = true;
    const int count = juce::jmin(frames.size(), lengths.size());
    for (int i = 0; i < count; ++i)
        if (!connection->XsendMessage(frames[i], lengths[i]))
            allSent = false;
    if (frames.size() != lengths.size())
        allSent = false;

    connection->XremoveConnectionReference();
    return allSent;
}

bool XTCPDravikClient::XcheckTCPConnectionExists(uint64_t deviceID, const juce::String& host, int port) const
{
    return m_table.XisListedWhileRunning(XmakeConnectionKey(deviceID, host, port));
}

bool XTCPDravikClient::XtestTCPConnection(uint64_t /*deviceID*/, const juce::String& host, int port) const
{
    int timeoutMs = 0;
    {
        const juce::ScopedLock lock(m_table.XgetLock());
        timeoutMs = m_timing.connectTimeoutMs;
    }
    auto socket = XTCPClientSocketIO::Xconnect(host, port, timeoutMs);
    if (socket == nullptr)
        return false;
    socket->close();
    return true;
}

void XTCPDravikClient::XreleaseConnection(uint64_t deviceID, const juce::String& host, int port)
{
    m_table.XmarkToBeClosed(XmakeConnectionKey(deviceID, host, port));
}

void XTCPDravikClient::XdropReleasedConnection(uint64_t deviceID, const juce::String& host, int port)
{
    m_table.XtakeOutReleased(XmakeConnectionKey(deviceID, host, port),
                             [this](XTCPDravikClientConnection* connection) { xdropConnection(connection); });
}

void XTCPDravikClient::XreleaseAllConnections()
{
    m_table.XmarkAllToBeClosed();
}

void XTCPDravikClient::XdravikMessageHandler(uint64_t deviceID, const juce::String& ipAddress, int port,
                                            const juce::MemoryBlock& frame, uint32_t length)
{
    m_listeners.call([&](XDravikProtocolListener& listener) {
        listener.XdravikMessageHandler(deviceID, ipAddress, port, frame, length);
    });
}

void XTCPDravikClient::XtimerCallback()
{
    m_table.XsweepIdle([this](XTCPDravikClientConnection* connection) { xdropConnection(connection); });
}

// ---- XTCPDravikGroupMessageProcessor -------------------------------------------------------

XTCPDravikGroupMessageProcessor::XTCPDravikGroupMessageProcessor() : juce::Thread("TCP Group Processor Thread") {}

XTCPDravikGroupMessageProcessor::~XTCPDravikGroupMessageProcessor()
{
    signalThreadShouldExit();
    (void) waitForThreadToExit(-1);
}

void XTCPDravikGroupMessageProcessor::XsetMessage(XTCPDravikClient* client, uint64_t deviceID,
                                                  const juce::String& host, int port, const void* data,
                                                  uint32_t length)
{
    m_client = client;
    m_deviceID = deviceID;
    m_host = host;
    m_port = port;
    m_frame.reset();
    if (data != nullptr && length > 0)
        m_frame.append(data, length);
}

void XTCPDravikGroupMessageProcessor::run()
{
    XThreadName::XnameCurrentThread(getThreadName());
    if (m_client != nullptr && m_frame.getSize() > 0)
        m_sent = m_client->XsendMessage(m_deviceID, m_host, m_port, true, m_frame.getData(),
                                        static_cast<uint32_t>(m_frame.getSize()));
    m_frame.reset();
}
