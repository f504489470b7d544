#include "generic/XTCPGenericClient.h"

#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "generic/XGenericProtocolDescription.h"
#include "network/XNetworkThreadCleanupManager.h"
#include "network/XSocketIO.h"
#include "network/XTCPClientSocketIO.h"

#include <chrono>
#include <cstring>

namespace
{
void logError(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}

/** The reader of a framing kind as its log lines name it. */
juce::String readerName(const XGenericFraming& framing)
{
    switch (framing.XgetFrameType())
    {
        case X_START_STOP_BYTE:
            return "XTCPGenericClientConnection::xreadNextStartStopFramingMessage: ";
        case X_STOP_BYTE_ONLY:
            return "XTCPGenericClientConnection::xreadNextStopFramingMessage: ";
        case X_USE_IP_FRAME:
            return "XTCPGenericClientConnection::xreadNextIPFramingMessage: ";
        default:
            // The kinds without a reader deliver nothing and so log nothing of their own.
            return "XTCPGenericClientConnection::xreadNextMessage: ";
    }
}

void notifyListeners(juce::CriticalSection& lock, const juce::Array<XGenericProtocolListener*>& listeners,
            const juce::String& host, int port, const uint8_t* data, uint32_t length)
{
    juce::Array<XGenericProtocolListener*> copy;
    {
        const juce::ScopedLock guard(lock);
        copy = listeners;
    }
    for (auto* listener : copy)
        listener->XgenericMessageHandler(ControlTransport_TCP, host, port, data, length);
}
} // namespace

// ---- XTCPGenericClientConnection -----------------------------------------------------------

XTCPGenericClientConnection::XTCPGenericClientConnection(const juce::String& host, int port,
                                                         const XGenericProtocolDescription* description,
                                                         int connectTimeoutMs)
    : juce::Thread("TCP_Generic_" + juce::String(port)), m_host(host), m_port(port),
      m_connectTimeoutMs(connectTimeoutMs), m_description(description), m_framing(description)
{
    const juce::ScopedLock lock(m_socketLock);
    m_socket = XTCPClientSocketIO::Xconnect(host, port, connectTimeoutMs);
    if (m_socket == nullptr)
        logError("XTCPGenericClientConnection->XTCPGenericClientConnection: Cannot form connection to remote host "
                 + host + ":" + juce::String(port));
    else if (description == nullptr)
    {
        logError("XTCPGenericClientConnection->XTCPGenericClientConnection: Framing type missing for " + host + ":"
                 + juce::String(port));
        m_socket->close();
        m_socket.reset();
    }
    m_active = m_socket != nullptr;
    m_closed = m_socket == nullptr;
}

XTCPGenericClientConnection::~XTCPGenericClientConnection()
{
    // The owner stops the thread first; stopping here too keeps a forgotten one from running
    // on a deleted object.
    stopThread(C_replyTimeoutMs);
    XcloseConnection();
}

void XTCPGenericClientConnection::XaddGenericMessageListener(XGenericProtocolListener* listener)
{
    const juce::ScopedLock lock(m_listenerLock);
    if (listener != nullptr)
        m_listeners.addIfNotAlreadyThere(listener);
}

void XTCPGenericClientConnection::XremoveGenericMessageListener(XGenericProtocolListener* listener)
{
    const juce::ScopedLock lock(m_listenerLock);
    m_listeners.removeAllInstancesOf(listener);
}

void XTCPGenericClientConnection::XcloseConnection()
{
    const juce::ScopedLock lock(m_socketLock);
    m_closed = true;
    m_active = false;
    xdropSocket();
    notify();
}

void XTCPGenericClientConnection::xdropSocket()
{
    m_heldCount = 0;
    if (m_socket != nullptr)
    {
        XSocketIO::XshutdownConnection(m_socket->getRawSocketHandle());
        m_socket->close();
    }
    m_socket.reset();
}

int XTCPGenericClientConnection::XgetHeldByteCount() const
{
    const juce::ScopedLock lock(m_socketLock);
    return m_heldCount;
}

bool XTCPGenericClientConnection::xisWritable() const
{
    return ! m_closed && m_socket != nullptr && ! XTCPClientSocketIO::XisPeerGone(m_socket.get());
}

void XTCPGenericClientConnection::xreconnectWhenDropped(size_t& sent)
{
    if (m_closed || xisWritable())
        return;

    // The device closed the connection (seen by the failed attempt): a new socket carries the
    // next attempt, with the frame alone from its first byte. Bytes held from the old one can
    // never be completed.
    sent = 0;
    xdropSocket();
    m_socket = XTCPClientSocketIO::Xconnect(m_host, m_port, m_connectTimeoutMs);
    if (m_socket == nullptr)
    {
        logError("XTCPGenericClientConnection->XsendMessage: Cannot form connection to remote host " + m_host + ":"
                 + juce::String(m_port) + ". Abort message sent");
        XcloseConnection();
    }
}

bool XTCPGenericClientConnection::xwriteFrame(const void* data, unsigned int length, size_t& sent, int triesLeft,
                                              int& lastResult)
{
    if (XTCPClientSocketIO::XwriteRest(m_socket.get(), data, length, sent, C_writeTimeoutMs, lastResult)
        == XTCPClientSocketIO::WriteOutcome::written)
        return true;
    xreportWriteFailure(data, length, lastResult, triesLeft);
    return false;
}

void XTCPGenericClientConnection::xreportWriteFailure(const void* data, unsigned int length, int lastResult,
                                                      int triesLeft) const
{
    const bool whole = length <= C_dumpLimit;
    XUtility::XdumpBuffer(whole ? "Error Sending Generic TCP Message:" : "Error Sending Generic TCP Message first 100 bytes:",
                          data, whole ? length : C_dumpLimit);
    logError("XTCPGenericClientConnection->XsendMessage: Error writing TCP message to " + m_host + ":"
             + juce::String(m_port) + " : error =" + juce::String(lastResult) + ". Retry " + juce::String(triesLeft)
             + "...");
}

bool XTCPGenericClientConnection::XsendMessage(const void* data, unsigned int length)
{
    const juce::ScopedLock lock(m_socketLock);
    return xsend(data, length);
}

bool XTCPGenericClientConnection::xsend(const void* data, unsigned int length)
{
    if (! m_active)
    {
        logError("XTCPGenericClientConnection->XsendMessage: Connective already inactive. Waiting for cleanup");
        return false;
    }

    m_idleTime = 0;
    // Each attempt writes the frame and logs its failure; only then is a connection the device
    // dropped opened again (after the last attempt too), and once that fails (closing the
    // connection) the attempts left fail at once. An attempt after one that stopped midway on the
    // same connection goes on from the byte where it stopped.
    size_t sent = 0;
    for (int triesLeft = C_writeAttempts - 1; triesLeft >= 0; --triesLeft)
    {
        int lastResult = 0;
        try
        {
            if (! xisWritable())
                xreportWriteFailure(data, length, lastResult, triesLeft);
            else if (xwriteFrame(data, length, sent, triesLeft, lastResult))
                return true;
        }
        catch (...)
        {
            logError("XTCPGenericClientConnection->XsendMessage: Exception writing TCP message to " + m_host + ":"
                     + juce::String(m_port) + " : error =" + juce::String(lastResult) + ". Retry "
                     + juce::String(triesLeft) + "...");
        }
        xreconnectWhenDropped(sent);
    }

    XcloseConnection();
    logError("XTCPGenericClientConnection->XsendMessage: All retry failed writing TCP message to " + m_host + ":"
             + juce::String(m_port) + ". Inactivating the connection.");
    return false;
}

int XTCPGenericClientConnection::XsendMessageAndGetReply(const void* data, unsigned int length, void* reply,
                                                         unsigned int capacity, int replyTimeoutMs)
{
    const juce::ScopedLock lock(m_socketLock);
    if (! m_active)
    {
        logError("XTCPGenericClientConnection->XsendMessageAndGetReply: Connective already inactive. Waiting for "
                 "cleanup");
        return -1;
    }
    if (! xsend(data, length))
    {
        XcloseConnection();
        logError("XTCPGenericClientConnection->XsendMessageAndGetReply: Send Failure: Abort Read!");
        return -1;
    }
    try
    {
        const int received = xreadNextMessage(static_cast<unsigned char*>(reply), capacity, replyTimeoutMs);
        if (received > 0)
            return received;
        XcloseConnection();
        logError("XTCPGenericClientConnection->XsendMessageAndGetReply: Timeout on Read. Abort Read!");
        return -1;
    }
    catch (...)
    {
        XcloseConnection();
        logError("XTCPGenericClientConnection->XsendMessageAndGetReply: Read Exception: Abort Read!");
        return -1;
    }
}

int XTCPGenericClientConnection::xtakeHeldMessage(unsigned char* destination, unsigned int capacity, bool& failed)
{
    failed = false;
    const auto cut = m_framing.XfindNext(m_held, m_heldCount);
    int result = -1;
    if (cut.kind == XGenericFrameCut::XMessage)
    {
        if (destination == nullptr || static_cast<unsigned int>(cut.length) > capacity)
        {
            logError(readerName(m_framing) + "Error Processing message. Buffer too small to hold message. Skipped!");
            failed = true;
        }
        else
        {
            std::memcpy(destination, m_held + cut.start, static_cast<size_t>(cut.length));
            result = cut.length;
        }
    }
    const int consumed = juce::jlimit(0, m_heldCount, cut.consumed);
    std::memmove(m_held, m_held + consumed, static_cast<size_t>(m_heldCount - consumed));
    m_heldCount -= consumed;
    return result;
}

int XTCPGenericClientConnection::xreadNextMessage(unsigned char* destination, unsigned int capacity, int timeoutMs)
{
    const juce::ScopedLock lock(m_socketLock);
    // A framing without a reader (none, fixed length, length in the message) has nothing to
    // wait for: what the device sends stays unread.
    if (! m_framing.XdeliversMessages())
        return -1;
    try
    {
        bool failed = false;
        // A message may already be complete among the held bytes (several came in one read).
        if (m_description != nullptr && ! m_framing.XisOneReadPerMessage())
        {
            const int held = xtakeHeldMessage(destination, capacity, failed);
            if (held > 0 || failed)
                return held;
        }

        // The time-out counts only the polls in which nothing arrived: a message may come in
        // parts, as long as no pause between them reaches the time-out. A read takes at most
        // the 1024 bytes of the buffer, counted with the bytes dropped meanwhile because they
        // can begin no message: a device that streams bytes that never make one would
        // otherwise keep the read, and the socket's lock with it, for as long as it streams.
        // The stop of the connection's thread ends it too.
        int silentMs = 0;
        int taken = m_heldCount;
        while (! m_closed && m_socket != nullptr && silentMs < timeoutMs && taken < C_genericReceiveBufferSize
               && ! threadShouldExit())
        {
            const int read = XSocketIO::XreadAvailable(m_socket->getRawSocketHandle(), m_held + m_heldCount,
                                                       static_cast<size_t>(C_genericReceiveBufferSize - taken),
                                                       C_pollMs);
            if (read <= 0)
            {
                // Nothing came (also when the device has closed the connection: the next send
                // finds that out and connects again).
                silentMs += C_pollMs;
                continue;
            }
            silentMs = 0;
            m_heldCount += read;
            taken += read;
            const int result = xtakeHeldMessage(destination, capacity, failed);
            if (result > 0 || failed)
                return result;
        }
        // No whole message within the time-out or the 1024 bytes: the bytes of a frame that did
        // not complete are dropped, so they never join a later one.
        m_heldCount = 0;
        return -1;
    }
    catch (...)
    {
        m_heldCount = 0;
        logError(readerName(m_framing) + "Exception detected! Skipping message...");
        return -1;
    }
}

void XTCPGenericClientConnection::run()
{
    {
        const juce::ScopedLock lock(m_socketLock);
        if (m_socket == nullptr)
        {
            logError("XTCPGenericClientConnection->run: Not able to run background processing Thread on TCP port "
                     + juce::String(m_port));
            return;
        }
    }

    unsigned char message[C_genericReceiveBufferSize];
    while (! threadShouldExit() && ! m_closed)
    {
        if (XisActive())
        {
            XaddConnectionReference();
            try
            {
                const int length = xreadNextMessage(message, sizeof(message), C_pollMs);
                if (length > 0)
                    notifyListeners(m_listenerLock, m_listeners, m_host, m_port, message, static_cast<uint32_t>(length));
            }
            catch (...)
            {
                logError("XTCPGenericClientConnection->run: Exception detected! Skipping message...");
            }
            XremoveConnectionReference();
        }
        if (! m_closed)
            wait(C_passPauseMs);
    }
}

// ---- XTCPGenericClient ---------------------------------------------------------------------

XTCPGenericClient::XTCPGenericClient() = default;

XTCPGenericClient::~XTCPGenericClient()
{
    XstopClient();
}

void XTCPGenericClient::xdeleteConnection(XTCPGenericClientConnection* connection)
{
    connection->XremoveGenericMessageListener(this);
    delete connection;
}

void XTCPGenericClient::XaddGenericMessageListener(XGenericProtocolListener* listener)
{
    const juce::ScopedLock lock(m_listenerLock);
    if (listener != nullptr)
        m_listeners.addIfNotAlreadyThere(listener);
}

void XTCPGenericClient::XremoveGenericMessageListener(XGenericProtocolListener* listener)
{
    const juce::ScopedLock lock(m_listenerLock);
    m_listeners.removeAllInstancesOf(listener);
}

void XTCPGenericClient::xretireConnection(XTCPGenericClientConnection* connection)
{
    connection->XremoveGenericMessageListener(this);
    connection->signalThreadShouldExit();
    connection->notify();
    if (auto* cleanup = XNetworkThreadCleanupManager::XgetInstance())
        cleanup->XaddThreadToCleanup(connection);
    else
        delete connection;
}

XTCPGenericClientConnection* XTCPGenericClient::xgetConnection(const juce::String& host, int port,
                                                               const XGenericProtocolDescription* description,
                                                               bool closeOnIdle, bool create, bool& fresh)
{
    fresh = false;
    const auto key = XmakeConnectionKey(host, port);
    const juce::ScopedLock lock(m_table.XgetLock());
    if (m_table.XisRunning())
        for (auto* existing : m_table.XgetConnections())
            if (XmakeConnectionKey(existing->XgetHost(), existing->XgetPort()) == key
                && ! existing->XisSameProtocolDescription(description))
            {
                logError("XTCPGenericClient->xgetConnection: Detected a different protocol for connection. Abort!");
                return nullptr;
            }

    return m_table.XfindOrOpen(
        key, "XTCPGenericClient->xgetConnection: TCP client service NOT running or exiting!", create, C_blockTicks,
        [&] { return new XTCPGenericClientConnection(host, port, description, m_connectTimeoutMs); },
        [this](XTCPGenericClientConnection* failed) { xretireConnection(failed); },
        [&](XTCPGenericClientConnection& connection, bool opened) {
            fresh = opened;
            connection.XsetCloseOnIdle(closeOnIdle);
            if (opened)
                connection.XaddGenericMessageListener(this);
            if (! connection.isThreadRunning())
                connection.startThread();
        });
}

bool XTCPGenericClient::XsendStartupMessage(const juce::String& host, int port,
                                            const XGenericProtocolDescription* description, bool closeOnIdle,
                                            const juce::Array<const unsigned char*>& frames,
                                            const juce::Array<unsigned int>& lengths, const juce::Array<int>& gaps)
{
    bool fresh = false;
    auto* connection = xgetConnection(host, port, description, closeOnIdle, true, fresh);
    if (connection == nullptr)
    {
        logError("XTCPGenericClient->XsendStartupMessage: Failed to get connection! Aborted!");
        return false;
    }
    // Only on a connection this call opened; each message with its own attempts, the later ones
    // also after one failed. A gap holds the calling thread (a registration, a parameter send)
    // for as long as the protocol file says, so a stop or a release of the connection ends it:
    // what was to follow it is not sent to a connection that is going.
    bool ok = true;
    const int count = fresh ? juce::jmin(frames.size(), lengths.size()) : 0;
    for (int i = 0; i < count; ++i)
    {
        ok = connection->XsendMessage(frames[i], lengths[i]) && ok;
        if (i + 1 < count && i < gaps.size() && gaps[i] > 0 && ! xwaitStartupGap(*connection, gaps[i]))
        {
            ok = false;
            break;
        }
    }
    xreleaseConnection(connection);
    return ok;
}

bool XTCPGenericClient::xwaitStartupGap(const XTCPGenericClientConnection& connection, int gapMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(gapMs);
    std::unique_lock<std::mutex> lock(m_gapMutex);
    return ! m_gapChanged.wait_until(lock, end, [&] { return ! connection.XisActive() || ! XisRunning(); });
}

void XTCPGenericClient::xwakeStartupGaps()
{
    // Taken, so that a gap that has just found nothing to end it is already waiting.
    { const std::lock_guard<std::mutex> lock(m_gapMutex); }
    m_gapChanged.notify_all();
}

bool XTCPGenericClient::xsettleConnections()
{
    xwakeStartupGaps();
    return xstopReaderThreads(C_stopWaitMs);
}

void XTCPGenericClient::XreleaseAllConnections()
{
    XTCPConnectionPool::XreleaseAllConnections();
    xwakeStartupGaps();
}

bool XTCPGenericClient::XsendPeriodicMessage(const juce::String& host, int port,
                                             const XGenericProtocolDescription* description, bool closeOnIdle,
                                             const juce::Array<const unsigned char*>& frames,
                                             const juce::Array<unsigned int>& lengths)
{
    bool fresh = false;
    auto* connection = xgetConnection(host, port, description, closeOnIdle, false, fresh);
    if (connection == nullptr)
        return true;
    bool ok = true;
    const int count = juce::jmin(frames.size(), lengths.size());
    for (int i = 0; i < count; ++i)
        ok = connection->XsendMessage(frames[i], lengths[i]) && ok;
    xreleaseConnection(connection);
    return ok;
}

bool XTCPGenericClient::XsendMessage(const juce::String& host, int port,
                                     const XGenericProtocolDescription* description, bool closeOnIdle,
                                     const void* data, unsigned int length)
{
    bool fresh = false;
    auto* connection = xgetConnection(host, port, description, closeOnIdle, true, fresh);
    if (connection == nullptr)
    {
        logError("XTCPGenericClient->XsendMessage: Failed to get connection! Aborted!");
        return false;
    }
    const bool sent = connection->XsendMessage(data, length);
    xreleaseConnection(connection);
    return sent;
}

int XTCPGenericClient::XsendMessageAndGetReply(const juce::String& host, int port,
                                               const XGenericProtocolDescription* description, bool closeOnIdle,
                                               const void* data, unsigned int length, void* reply,
                                               unsigned int capacity)
{
    bool fresh = false;
    auto* connection = xgetConnection(host, port, description, closeOnIdle, true, fresh);
    if (connection == nullptr)
    {
        logError("XTCPGenericClient->XsendMessageAndGetReply: Failed to get connection! Aborted!");
        return -1;
    }
    const int received = connection->XsendMessageAndGetReply(data, length, reply, capacity);
    xreleaseConnection(connection);
    return received;
}

void XTCPGenericClient::XreleaseConnection(const juce::String& host, int port,
                                           const XGenericProtocolDescription* description)
{
    bool fresh = false;
    auto* connection = xgetConnection(host, port, description, true, false, fresh);
    if (connection == nullptr)
        return;
    connection->XmarkConnectionToBeClose();
    xreleaseConnection(connection);
    xwakeStartupGaps();
}

void XTCPGenericClient::XgenericMessageHandler(OrvaneControlTransportType transport, const juce::String& ipAddress,
                                               int port, const uint8_t* data, uint32_t length)
{
    juce::Array<XGenericProtocolListener*> copy;
    {
        const juce::ScopedLock lock(m_listenerLock);
        copy = m_listeners;
    }
    for (auto* listener : copy)
        listener->XgenericMessageHandler(transport, ipAddress, port, data, length);
}

int XTCPGenericClient::XgetHeldByteCount(const juce::String& host, int port) const
{
    const auto key = XmakeConnectionKey(host, port);
    const juce::ScopedLock lock(m_table.XgetLock());
    for (auto* connection : m_table.XgetConnections())
        if (XmakeConnectionKey(connection->XgetHost(), connection->XgetPort()) == key)
            return connection->XgetHeldByteCount();
    return -1;
}
