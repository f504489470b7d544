#include "network/XTCPClient.h"

#include "foundation/XLogger.h"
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

void XTCPClientConnection::XcloseConnection()
{
    const juce::ScopedLock lock(m_socketLock);
    m_active = false;
    if (m_socket != nullptr)
        m_socket->close();
    m_socket.reset();
}

int XTCPClientConnection::XgetLocalPort() const
{
    const juce::ScopedLock lock(m_socketLock);
    return m_socket != nullptr ? XSocketIO::XgetLocalPort(m_socket->getRawSocketHandle()) : 0;
}

bool XTCPClientConnection::XsendMessage(const void* data, unsigned int length)
{
    const juce::ScopedLock lock(m_socketLock);
    return xsend(data, length);
}

bool XTCPClientConnection::xensureConnected(size_t& sent)
{
    if (m_socket == nullptr)
        return false;
    if (!XTCPClientSocketIO::XisPeerGone(m_socket.get()))
        return true;

    // The peer closed or reset the connection: a new one carries the message, from its first
    // byte.
    sent = 0;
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
    // The bytes of the message the connection has taken: a try after one that stopped midway
    // on the same connection goes on from there.
    size_t sent = 0;
    for (int triesLeft = C_writeAttempts - 1; triesLeft >= 0; --triesLeft)
    {
        int lastResult = -1;
        try
        {
            if (xensureConnected(sent)
                && XTCPClientSocketIO::XwriteRest(m_socket.get(), data, length, sent, C_writeTimeoutMs, lastResult)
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
                                                  unsigned char endByte, int replyBudgetMs,
                                                  XReplySizeReader sizeReader)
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
        // The bytes awaited: the whole buffer, or less once the reply has told its own size.
        unsigned int wanted = replyCapacity;
        unsigned int announced = 0;

        // The budget counts polls of at most 20 ms each, so the wait has a bound however the
        // bytes trickle in.
        while (received < wanted && lastRead >= 0 && !endReached() && budget < replyBudgetMs)
        {
            const int handle = m_socket != nullptr ? m_socket->getRawSocketHandle() : -1;
            lastRead = XSocketIO::XreadAvailable(handle, bytes + received, wanted - received, C_pollMs);
            if (lastRead > 0)
            {
                received += static_cast<unsigned int>(lastRead);
                if (sizeReader != nullptr && announced == 0)
                {
                    announced = sizeReader(bytes, received);
                    if (announced > 0)
                        wanted = juce::jmin(announced, replyCapacity);
                }
            }
            if (received < wanted)
            {
                m_idleTime = 0;
                budget += C_pollMs;
            }
        }

        if (received >= wanted || endReached())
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

void XTCPClient::XoverrideReplyTimeoutValue(int timeoutMs)
{
    m_replyBudgetMs = timeoutMs;
}

XTCPClientConnection* XTCPClient::xgetConnection(const juce::String& host, int port, bool closeOnIdle)
{
    // The connect time-out is read under the table's lock, which XfindOrOpen holds.
    return m_table.XfindOrOpen(
        XmakeConnectionKey(host, port), "XTCPClient->xgetConnection: TCP client service NOT running or exiting!", true,
        C_blockTicks, [&] { return new XTCPClientConnection(host, port, m_connectTimeoutMs); },
        [](XTCPClientConnection* failed) { delete failed; },
        [closeOnIdle](XTCPClientConnection& connection, bool) { connection.XsetCloseOnIdle(closeOnIdle); });
}

void XTCPClient::xremoveConnection(XTCPClientConnection* connection)
{
    m_table.XremoveConnection(connection);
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

int XTCPClient::XsendMessageAndGetFramedReply(const juce::String& host, int port, bool closeOnIdle, const void* data,
                                             unsigned int length, void* reply, unsigned int replyCapacity,
                                             XReplySizeReader sizeReader)
{
    auto* connection = xgetConnection(host, port, closeOnIdle);
    if (connection == nullptr)
    {
        logError("XTCPClient->XsendMessageAndGetFramedReply: Failed to get connection! Aborted!");
        return -1;
    }
    const int received = connection->XsendMessageAndGetReply(data, length, reply, replyCapacity, false, false, 0,
                                                             m_replyBudgetMs, sizeReader);
    xreleaseConnection(connection);
    return received;
}
