#include "network/XTCPClient.h"

#include "foundation/XLogger.h"
#include "network/XNetworkTimerManager.h"
#include "network/XSocketIO.h"
#include "network/XTCPClientSocketIO.h"

namespace
{
void logError(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}
} // namespace

// ---- XTCPClientConnection ------------------------------------------------------------------

XTCPClientConnection::XTCPClientConnection(const juce::String& host, int port, int connectTimeoutMs)
    : m_host(host), m_port(port), m_connectTimeoutMs(connectTimeoutMs)
{
    const juce::ScopedLock lock(m_socketLock);
    m_socket = XTCPClientSocketIO::Xconnect(host, port, connectTimeoutMs);
    if (m_socket == nullptr)
        logError("XTCPClientConnection->XTCPClientConnection: Cannot form connection to remore host " + host + ":"
                 + juce::String(port));
    m_active = m_socket != nullptr;
}

XTCPClientConnection::~XTCPClientConnection()
{
    XcloseConnection();
}

void XTCPClientConnection::XaddConnectionReference()
{
    const juce::ScopedLock lock(m_referenceLock);
    ++m_referenceCount;
}

void XTCPClientConnection::XremoveConnectionReference()
{
    const juce::ScopedLock lock(m_referenceLock);
    if (m_referenceCount > 0)
        --m_referenceCount;
}

int XTCPClientConnection::XgetReferenceCount() const
{
    const juce::ScopedLock lock(m_referenceLock);
    return m_referenceCount;
}

void XTCPClientConnection::XcloseConnection()
{
    const juce::ScopedLock lock(m_socketLock);
    m_active = false;
    if (m_socket != nullptr)
        m_socket->close();
    m_socket.reset();
}

void XTCPClientConnection::XmarkConnectionToBeClose()
{
    m_active = false;
}

void XTCPClientConnection::XsetCloseOnIdle(bool closeOnIdle)
{
    m_closeOnIdle = closeOnIdle;
}

bool XTCPClientConnection::XisActive() const
{
    return m_active;
}

int XTCPClientConnection::XgetLocalPort() const
{
    const juce::ScopedLock lock(m_socketLock);
    return m_socket != nullptr ? XSocketIO::XgetLocalPort(m_socket->getRawSocketHandle()) : 0;
}

bool XTCPClientConnection::XcheckAndCloseIdleClient(int elapsedMs, int timeoutMs)
{
    {
        const juce::ScopedLock lock(m_referenceLock);
        if (m_referenceCount > 0)
            return false;
    }
    if (!m_active || timeoutMs == -1)
        return true;
    if (!m_closeOnIdle)
        return false;

    m_idleTime += elapsedMs;
    if (m_idleTime > timeoutMs)
    {
        XcloseConnection();
        return true;
    }
    return false;
}

bool XTCPClientConnection::XsendMessage(const void* data, unsigned int length)
{
    const juce::ScopedLock lock(m_socketLock);
    return xsend(data, length);
}

bool XTCPClientConnection::xensureConnected()
{
    if (m_socket == nullptr)
        return false;
    if (!XTCPClientSocketIO::XisPeerGone(m_socket.get()))
        return true;

    // The peer closed or reset the connection: a new one carries the message.
    m_socket->close();
    m_socket = XTCPClientSocketIO::Xconnect(m_host, m_port, m_connectTimeoutMs);
    if (m_socket != nullptr)
        return true;

    logError("XTCPClientConnection->XsendMessage: Cannot form connection to remote host " + m_host + ":"
             + juce::String(m_port) + ". Abort message sent");
    XcloseConnection();
    return false;
}

bool XTCPClientConnection::xsend(const void* data, unsigned int length)
{
    if (!m_active)
    {
        logError("XTCPClientConnection->XsendMessage: Connective already inactive. Waiting for cleanup");
        return false;
    }

    m_idleTime = 0;
    for (int triesLeft = C_writeAttempts - 1; triesLeft >= 0; --triesLeft)
    {
        int lastResult = -1;
        try
        {
            if (xensureConnected()
                && XTCPClientSocketIO::XwriteAll(m_socket.get(), data, length, C_writeTimeoutMs, lastResult)
                       == XTCPClientSocketIO::WriteOutcome::written)
                return true;

            logError("XTCPClientConnection->XsendMessage: Error writing TCP message to " + m_host + ":"
                     + juce::String(m_port) + " : error =" + juce::String(lastResult) + ". Retry "
                     + juce::String(triesLeft) + "...");
        }
        catch (...)
        {
            logError("XTCPClientConnection->XsendMessage: Exception writing TCP message to " + m_host + ":"
                     + juce::String(m_port) + " : error =" + juce::String(lastResult) + ". Retry "
                     + juce::String(triesLeft) + "...");
        }
    }

    XcloseConnection();
    logError("XTCPClientConnection->XsendMessage: All retry failed writing TCP message to " + m_host + ":"
             + juce::String(m_port) + ". Inactivating the connection.");
    return false;
}

int XTCPClientConnection::XsendMessageAndGetReply(const void* data, unsigned int length, void* reply,
                                                  unsigned int replyCapacity, bool flushFirst, bool useEndByte,
                                                  unsigned char endByte, int replyBudgetMs)
{
    const juce::ScopedLock lock(m_socketLock);
    if (!m_active)
    {
        logError("XTCPClientConnection->XsendMessageAndGetReply: Connective already inactive. Waiting for cleanup");
        return 0;
    }

    if (flushFirst && m_socket != nullptr)
        XTCPClientSocketIO::XdiscardWaiting(m_socket.get(), C_flushChunkSize);

    if (!xsend(data, length))
    {
        XcloseConnection();
        logError("XTCPClientConnection->XsendMessageAndGetReply: Send Failure: Abort Read!");
        return -1;
    }

    auto* bytes = static_cast<unsigned char*>(reply);
    unsigned int received = 0;
    try
    {
        int lastRead = 0;
        int budget = 0;
        auto endReached = [&] { return useEndByte && received > 0 && bytes[received - 1] == endByte; };

        // The budget counts polls of at most 20 ms each, so the wait has a bound however the
        // bytes trickle in.
        while (received < replyCapacity && lastRead >= 0 && !endReached() && budget < replyBudgetMs)
        {
            const int handle = m_socket != nullptr ? m_socket->getRawSocketHandle() : -1;
            lastRead = XSocketIO::XreadAvailable(handle, bytes + received, replyCapacity - received, C_pollMs);
            if (lastRead > 0)
                received += static_cast<unsigned int>(lastRead);
            if (received < replyCapacity)
            {
                m_idleTime = 0;
                budget += C_pollMs;
            }
        }

        if (received >= replyCapacity || endReached())
            return static_cast<int>(received);

        logError("XTCPClientConnection->XsendMessageAndGetReply: Timeout on waiting for remote reply. Only "
                 + juce::String(received) + " bytes read");
        XcloseConnection();
        return static_cast<int>(received);
    }
    catch (...)
    {
        XcloseConnection();
        logError("XTCPClientConnection->XsendMessageAndGetReply: Read Exception: Abort Read!");
        return -1;
    }
}

// ---- XTCPClient ----------------------------------------------------------------------------

XTCPClient::XTCPClient() = default;

XTCPClient::~XTCPClient()
{
    XstopClient();
}

juce::String XTCPClient::XmakeConnectionKey(const juce::String& host, int port)
{
    return host + ":" + juce::String(port);
}

void XTCPClient::XstartClient()
{
    bool registerNow = false;
    {
        const juce::ScopedLock lock(m_lock);
        m_running = true;
        registerNow = !m_registeredWithTimer;
        m_registeredWithTimer = true;
    }
    // Outside the pool's lock: the tick takes the timer's lock first and then this one.
    if (registerNow)
        if (auto* timer = XNetworkTimerManager::XgetInstance())
            timer->XaddTimerListener(this);
}

void XTCPClient::XstopClient()
{
    bool unregister = false;
    {
        const juce::ScopedLock lock(m_lock);
        m_running = false;
        unregister = m_registeredWithTimer;
        m_registeredWithTimer = false;
    }
    if (unregister)
        if (auto* timer = XNetworkTimerManager::XgetInstance())
            timer->XremoveTimerListener(this);

    for (;;)
    {
        {
            const juce::ScopedLock lock(m_lock);
            bool allUnused = true;
            for (juce::HashMap<juce::String, XTCPClientConnection*>::Iterator i(m_connections); i.next();)
                if (!i.getValue()->XcheckAndCloseIdleClient(C_tickElapsedMs, -1))
                    allUnused = false;

            if (allUnused)
            {
                for (juce::HashMap<juce::String, XTCPClientConnection*>::Iterator i(m_connections); i.next();)
                    delete i.getValue();
                m_connections.clear();
                return;
            }
        }
        juce::Thread::sleep(1000);
    }
}

void XTCPClient::XreleaseAllConnections()
{
    const juce::ScopedLock lock(m_lock);
    for (juce::HashMap<juce::String, XTCPClientConnection*>::Iterator i(m_connections); i.next();)
        i.getValue()->XmarkConnectionToBeClose();
}

void XTCPClient::XoverrideConnectionIdleTimeoutValue(int timeoutMs)
{
    const juce::ScopedLock lock(m_lock);
    m_idleTimeoutMs = timeoutMs;
}

void XTCPClient::XoverrideReplyTimeoutValue(int timeoutMs)
{
    m_replyBudgetMs = timeoutMs;
}

void XTCPClient::XoverrideConnectTimeoutValue(int timeoutMs)
{
    const juce::ScopedLock lock(m_lock);
    m_connectTimeoutMs = timeoutMs;
}

bool XTCPClient::XtestTCPConnection(const juce::String& host, int port) const
{
    int timeoutMs = 0;
    {
        const juce::ScopedLock lock(m_lock);
        timeoutMs = m_connectTimeoutMs;
    }
    auto socket = XTCPClientSocketIO::Xconnect(host, port, timeoutMs);
    if (socket == nullptr)
        return false;
    socket->close();
    return true;
}

XTCPClientConnection* XTCPClient::xgetConnection(const juce::String& host, int port, bool closeOnIdle)
{
    const juce::String key = XmakeConnectionKey(host, port);

    const juce::ScopedLock lock(m_lock);
    if (!m_running)
    {
        XLogger::Xlog(XLOG_WARNING, "XTCPClient->xgetConnection: TCP client service NOT running or exiting!");
        return nullptr;
    }

    XTCPClientConnection* connection = m_connections.contains(key) ? m_connections[key] : nullptr;
    if (connection == nullptr)
    {
        if (m_blocked.contains(key))
            return nullptr;

        auto fresh = std::make_unique<XTCPClientConnection>(host, port, m_connectTimeoutMs);
        if (!fresh->XisActive())
        {
            if (!m_blocked.contains(key))
                m_blocked.set(key, C_blockTicks);
            return nullptr;
        }
        connection = fresh.release();
        m_connections.set(key, connection);
    }

    if (!connection->XisActive())
        return nullptr;

    connection->XaddConnectionReference();
    connection->XsetCloseOnIdle(closeOnIdle);
    return connection;
}

void XTCPClient::xreleaseConnection(XTCPClientConnection* connection)
{
    if (connection != nullptr)
        connection->XremoveConnectionReference();
}

void XTCPClient::xremoveConnection(XTCPClientConnection* connection)
{
    if (connection == nullptr)
        return;
    const juce::ScopedLock lock(m_lock);
    juce::StringArray keys;
    for (juce::HashMap<juce::String, XTCPClientConnection*>::Iterator i(m_connections); i.next();)
        if (i.getValue() == connection)
            keys.add(i.getKey());
    for (const auto& key : keys)
        m_connections.remove(key);
    delete connection;
}

bool XTCPClient::XsendMessage(const juce::String& host, int port, bool closeOnIdle, const void* data,
                             unsigned int length)
{
    auto* connection = xgetConnection(host, port, closeOnIdle);
    if (connection == nullptr)
    {
        logError("XTCPClient->XsendMessage: Failed to get connection! Aborted!");
        return false;
    }
    const bool sent = connection->XsendMessage(data, length);
    xreleaseConnection(connection);
    return sent;
}

int XTCPClient::XsendMessageAndGetReply(const juce::String& host, int port, bool closeOnIdle, const void* data,
                                       unsigned int length, void* reply, unsigned int replyCapacity,
                                       bool flushFirst, bool useEndByte, unsigned char endByte)
{
    auto* connection = xgetConnection(host, port, closeOnIdle);
    if (connection == nullptr)
    {
        logError("XTCPClient->XsendMessageAndGetReply: Failed to get connection! Aborted!");
        return -1;
    }
    const int received = connection->XsendMessageAndGetReply(data, length, reply, replyCapacity, flushFirst,
                                                             useEndByte, endByte, m_replyBudgetMs);
    xreleaseConnection(connection);
    return received;
}

void XTCPClient::XtimerCallback()
{
    const juce::ScopedLock lock(m_lock);

    juce::StringArray removed;
    for (juce::HashMap<juce::String, XTCPClientConnection*>::Iterator i(m_connections); i.next();)
        if (i.getValue()->XcheckAndCloseIdleClient(C_tickElapsedMs, m_idleTimeoutMs))
            removed.add(i.getKey());
    for (const auto& key : removed)
    {
        delete m_connections[key];
        m_connections.remove(key);
    }

    juce::StringArray keys;
    for (juce::HashMap<juce::String, int>::Iterator i(m_blocked); i.next();)
        keys.add(i.getKey());
    for (const auto& key : keys)
    {
        const int left = m_blocked[key] - 1;
        if (left <= 0)
            m_blocked.remove(key);
        else
            m_blocked.set(key, left);
    }
}

bool XTCPClient::XisRunning() const
{
    const juce::ScopedLock lock(m_lock);
    return m_running;
}

int XTCPClient::XgetNumberOfConnections() const
{
    const juce::ScopedLock lock(m_lock);
    return m_connections.size();
}

bool XTCPClient::XisBlocked(const juce::String& host, int port) const
{
    const juce::ScopedLock lock(m_lock);
    return m_blocked.contains(XmakeConnectionKey(host, port));
}
