#include "network/XTCPControllerClient.h"

#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "network/XNetworkThreadCleanupManager.h"
#include "network/XSocketIO.h"
#include "network/XTCPClientSocketIO.h"

#include <cstring>

namespace
{
void logError(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}

constexpr const char* C_notRunning = "XTCPControllerClient->xgetConnection: TCP client service NOT running or exiting!";
constexpr size_t C_dumpLimit = 100;

/** Holds a reference on a connection for the length of a scope. */
class ScopedReference
{
public:
    explicit ScopedReference(XTCPControllerClientConnection& connection) : m_connection(connection)
    {
        m_connection.XaddConnectionReference();
    }
    ~ScopedReference() { m_connection.XremoveConnectionReference(); }
    ScopedReference(const ScopedReference&) = delete;
    ScopedReference& operator=(const ScopedReference&) = delete;

private:
    XTCPControllerClientConnection& m_connection;
};
} // namespace

// ---- XTCPControllerClientConnection --------------------------------------------------------

XTCPControllerClientConnection::XTCPControllerClientConnection(const juce::String& host, int port)
    : juce::Thread("TCP_Controller_"), m_host(host), m_port(port)
{
    const juce::ScopedLock lock(m_connectionLock);
    m_socket = XTCPClientSocketIO::Xconnect(host, port, C_connectTimeoutMs);
    if (m_socket == nullptr)
        logError("XTCPControllerClientConnection::XTCPControllerClientConnection: Cannot form connection to remote host "
                 + host + ":" + juce::String(port));
    m_active = m_socket != nullptr;
    m_stop = !m_active;
}

XTCPControllerClientConnection::~XTCPControllerClientConnection()
{
    m_stop = true;
    stopThread(C_connectTimeoutMs + 1000);
    XcloseConnection();
}

void XTCPControllerClientConnection::XcloseConnection()
{
    m_stop = true;
    const juce::ScopedLock lock(m_connectionLock);
    m_active = false;
    if (m_socket != nullptr)
        m_socket->close();
    m_socket.reset();
}

bool XTCPControllerClientConnection::XisConnected() const
{
    const juce::ScopedLock lock(m_connectionLock);
    return m_socket != nullptr && m_socket->isConnected();
}

bool XTCPControllerClientConnection::xisWritable() const
{
    return m_socket != nullptr && !XTCPClientSocketIO::XisPeerGone(m_socket.get());
}

void XTCPControllerClientConnection::xreconnectWhenDropped(size_t& sent)
{
    if (m_socket == nullptr || xisWritable())
        return;

    // The peer closed or reset the connection: a new one carries the next attempt, from the
    // message's first byte.
    sent = 0;
    m_socket->close();
    m_socket = XTCPClientSocketIO::Xconnect(m_host, m_port, C_connectTimeoutMs);
    if (m_socket != nullptr)
        return;

    logError("XTCPControllerClientConnection->XsendMessage: Cannot form connection to remote host " + m_host + ":"
             + juce::String(m_port) + ". Abort message sent");
    XcloseConnection();
}

bool XTCPControllerClientConnection::XsendMessage(const void* data, uint32_t length)
{
    const juce::ScopedLock lock(m_connectionLock);
    if (!m_active)
    {
        logError("XTCPControllerClientConnection->XsendMessage: Connective already inactive. Waiting for cleanup");
        return false;
    }

    m_idleTime = 0;
    // Each attempt logs its failure; only then is a connection the peer dropped opened again
    // (after the last attempt too), and once that fails (closing the connection) the attempts
    // left fail at once. A try after one that stopped midway on the same connection goes on
    // from the byte where it stopped.
    size_t sent = 0;
    for (int triesLeft = C_writeAttempts - 1; triesLeft >= 0; --triesLeft)
    {
        int lastResult = -1;
        try
        {
            if (xisWritable()
                && XTCPClientSocketIO::XwriteRest(m_socket.get(), data, length, sent, C_writeTimeoutMs, lastResult)
                       == XTCPClientSocketIO::WriteOutcome::written)
                return true;

            const bool whole = length <= C_dumpLimit;
            XUtility::XdumpBuffer(whole ? "Error Sending Generic TCP Message:"
                                        : "Error Sending Generic TCP Message first 100 bytes:",
                                  static_cast<const unsigned char*>(data),
                                  static_cast<int>(whole ? length : C_dumpLimit));
            logError("XTCPControllerClientConnection->XsendMessage: Error writing TCP message to " + m_host + ":"
                     + juce::String(m_port) + " : error =" + juce::String(lastResult) + ". Retry "
                     + juce::String(triesLeft) + "...");
        }
        catch (...)
        {
            logError("XTCPControllerClientConnection->XsendMessage: Exception writing TCP message to " + m_host + ":"
                     + juce::String(m_port) + " : error =" + juce::String(lastResult) + ". Retry "
                     + juce::String(triesLeft) + "...");
        }
        xreconnectWhenDropped(sent);
    }

    XcloseConnection();
    logError("XTCPControllerClientConnection->XsendMessage: All retry failed writing TCP message to " + m_host + ":"
             + juce::String(m_port) + ". Inactivating the connection.");
    return false;
}

int XTCPControllerClientConnection::xreadNextMessage(uint8_t* buffer, int bufferSize, int timeoutMs)
{
    try
    {
        int waited = 0;
        m_received = 0;
        while (m_received == 0 && waited < timeoutMs && !m_stop)
        {
            const int handle = m_socket != nullptr ? m_socket->getRawSocketHandle() : -1;
            const int read = XSocketIO::XreadAvailable(handle, m_receive, sizeof(m_receive), C_readWaitMs);
            if (read > 0)
                m_received = read;
            else
                waited += C_readWaitMs;
        }
        if (m_received == 0)
            return -1;

        const int length = m_received;
        m_received = 0;
        if (length > bufferSize)
        {
            logError("XTCPControllerClientConnection->xreadNextMessage: Buffer too small to hold the message");
            return -1;
        }
        std::memcpy(buffer, m_receive, static_cast<size_t>(length));
        return length;
    }
    catch (...)
    {
        m_received = 0;
        logError("XTCPControllerClientConnection->xreadNextMessage: Exception reading TCP message");
        return -1;
    }
}

void XTCPControllerClientConnection::run()
{
    {
        const juce::ScopedLock lock(m_connectionLock);
        if (m_socket == nullptr)
        {
            logError("XTCPControllerClientConnection->run: Not able to run background processing Thread on TCP port "
                     + juce::String(m_port));
            return;
        }
    }
    m_stop = false;

    uint8_t chunk[C_receiveBufferSize];
    while (!threadShouldExit() && !m_stop)
    {
        try
        {
            // A reference is held around each read and the delivery of what it brought: a tick
            // that meets one neither charges idle time nor closes the connection under it.
            if (m_active)
            {
                const ScopedReference reference(*this);
                int length;
                {
                    const juce::ScopedLock lock(m_connectionLock);
                    length = xreadNextMessage(chunk, sizeof(chunk), C_readWaitMs);
                }
                if (length > 0)
                    m_listeners.call([&](XGenericProtocolListener& listener) {
                        listener.XgenericMessageHandler(ControlTransport_TCP, m_host, m_port, chunk,
                                                        static_cast<uint32_t>(length));
                    });
            }
        }
        catch (...)
        {
            logError("XTCPControllerClientConnection->run: Exception detected! Skipping message...");
        }
        if (!m_stop)
            wait(C_readPauseMs);
    }
}

// ---- XTCPControllerClient ------------------------------------------------------------------

XTCPControllerClient::XTCPControllerClient() = default;

XTCPControllerClient::~XTCPControllerClient()
{
    XstopClient();
}

void XTCPControllerClient::XreleaseConnection(const juce::String& host, int port)
{
    m_table.XmarkToBeClosed(XmakeConnectionKey(host, port));
}

void XTCPControllerClient::xdeleteConnection(XTCPControllerClientConnection* connection)
{
    connection->XremoveGenericMessageListener(this);
    delete connection;
}

void XTCPControllerClient::xretireConnection(XTCPControllerClientConnection* connection)
{
    connection->XremoveGenericMessageListener(this);
    XNetworkThreadCleanupManager::XgetInstance()->XaddThreadToCleanup(connection);
}

XTCPControllerClientConnection* XfindOrOpenControllerConnection(
    XClientConnectionTable<XTCPControllerClientConnection>& table, const juce::String& host, int port,
    const char* notRunning, bool create, bool closeOnIdle, XGenericProtocolListener* listener,
    const std::function<void(XTCPControllerClientConnection*)>& retire, bool& created)
{
    created = false;
    return table.XfindOrOpen(
        XTCPConnectionPool<XTCPControllerClientConnection>::XmakeConnectionKey(host, port), notRunning, create,
        XTCPConnectionPool<XTCPControllerClientConnection>::C_blockTicks,
        [&] {
            created = true;
            auto* connection = new XTCPControllerClientConnection(host, port);
            if (connection->XisActive())
                connection->XaddGenericMessageListener(listener);
            return connection;
        },
        retire,
        [&](XTCPControllerClientConnection& connection, bool) {
            connection.XsetCloseOnIdle(closeOnIdle);
            if (!connection.isThreadRunning())
                connection.startThread();
        });
}

XTCPControllerClientConnection* XTCPControllerClient::xgetConnection(const juce::String& host, int port,
                                                                     bool closeOnIdle, bool create,
                                                                     bool& newConnection)
{
    return XfindOrOpenControllerConnection(
        m_table, host, port, C_notRunning, create, closeOnIdle, this,
        [this](XTCPControllerClientConnection* connection) { xretireConnection(connection); }, newConnection);
}

bool XTCPControllerClient::XsendMessage(const juce::String& host, int port, bool closeOnIdle, const void* data,
                                        uint32_t length, bool& newConnection)
{
    auto* connection = xgetConnection(host, port, closeOnIdle, true, newConnection);
    if (connection == nullptr)
    {
        logError("XTCPControllerClient->XsendMessage: Failed to get connection! Aborted!");
        return false;
    }
    const bool sent = connection->XsendMessage(data, length);
    xreleaseConnection(connection);
    return sent;
}

bool XTCPControllerClient::XisTCPConnected(const juce::String& host, int port, bool closeOnIdle)
{
    const juce::ScopedLock lock(m_table.XgetLock());
    for (auto* connection : m_table.XgetConnections())
        if (connection->XgetHost() == host && connection->XgetPort() == port)
        {
            connection->XsetCloseOnIdle(closeOnIdle);
            return connection->XisConnected();
        }
    return false;
}

void XTCPControllerClient::XgenericMessageHandler(OrvaneControlTransportType transport, const juce::String& ipAddress,
                                                  int port, const uint8_t* data, uint32_t length)
{
    m_listeners.call([&](XGenericProtocolListener& listener) {
        listener.XgenericMessageHandler(transport, ipAddress, port, data, length);
    });
}
