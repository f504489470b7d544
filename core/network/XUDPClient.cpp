#include "network/XUDPClient.h"

#include "foundation/XLogger.h"
#include "network/XBroadcastAddress.h"
#include "network/XSocketIO.h"

namespace
{
void logError(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}

juce::String quoted(const juce::String& text)
{
    return "\"" + text + "\"";
}
} // namespace

// ---- XUDPClientConnection ------------------------------------------------------------------

XUDPClientConnection::XUDPClientConnection(const juce::String& host, const juce::String& interfaceAddress,
                                           int destinationPort, int localPort)
    : m_host(host),
      m_destination(XBroadcastAddress::XresolveDestination(host)),
      m_interfaceAddress(interfaceAddress),
      m_destinationPort(destinationPort)
{
    xopen(localPort, false);
}

XUDPClientConnection::XUDPClientConnection(const juce::String& host, const juce::String& interfaceAddress,
                                           int destinationPort)
    : m_host(host),
      m_destination(XBroadcastAddress::XresolveDestination(host)),
      m_interfaceAddress(interfaceAddress),
      m_destinationPort(destinationPort)
{
    xopen(destinationPort, true);
}

void XUDPClientConnection::xopen(int bindPort, bool bindingDestinationPort)
{
    const juce::ScopedLock lock(m_socketLock);
    m_socket = std::make_unique<juce::DatagramSocket>(true);

    const bool bound = bindPort >= 0 && bindPort <= 65535 && m_socket->getRawSocketHandle() >= 0
                       && m_socket->bindToPort(bindPort, m_interfaceAddress);
    if (!bound)
    {
        logError(juce::String(bindingDestinationPort
                                  ? "XUDPClientConnection::XUDPClientConnection: Error binding to remote port : "
                                  : "XUDPClientConnection::XUDPClientConnection: Error binding to local port : ")
                 + juce::String(bindPort));
        m_active = false;
        return;
    }
    m_active = true;
}

XUDPClientConnection::~XUDPClientConnection()
{
    XcloseConnection();
}

bool XUDPClientConnection::XsendMessage(const void* data, unsigned int length)
{
    if (length > C_maxDatagramSize)
    {
        logError("XUDPClientConnection->XsendMessage: Message size " + quoted(juce::String(length))
                 + " exceed system maximum of " + quoted(juce::String(C_maxDatagramSize)));
        return false;
    }

    const juce::ScopedLock lock(m_socketLock);
    if (!m_active)
    {
        logError("XUDPClientConnection->XsendMessage: Connective already inactive. Waiting for cleanup");
        return false;
    }

    m_idleTime = 0;
    const auto* bytes = static_cast<const char*>(data);
    unsigned int remaining = length;
    int lastResult = 0;
    bool failed = false;

    try
    {
        while (remaining > 0)
        {
            if (m_socket == nullptr || m_socket->waitUntilReady(false, C_sendTimeoutMs) != 1)
            {
                failed = true;
                break;
            }
            lastResult = m_socket->write(m_destination, m_destinationPort, bytes + (length - remaining),
                                         static_cast<int>(remaining));
            if (lastResult < 0)
            {
                failed = true;
                break;
            }
            remaining -= static_cast<unsigned int>(lastResult);
        }
        if (failed)
            logError("XUDPClientConnection->XsendMessage: Error writing UDP message to " + m_host + ":"
                     + juce::String(m_destinationPort) + " to interface : " + m_interfaceAddress
                     + " : error=" + juce::String(lastResult));
    }
    catch (...)
    {
        failed = true;
        logError("XUDPClientConnection->XsendMessage: Exception writing UDP message to " + m_host + ":"
                 + juce::String(m_destinationPort) + " to interface : " + m_interfaceAddress
                 + " : error=" + juce::String(lastResult));
    }

    if (!failed)
        return true;

    XinactivateConnection();
    logError("XUDPClientConnection->XsendMessage: Error sending to UDP port " + m_host + ":"
             + juce::String(m_destinationPort) + " to interface : " + m_interfaceAddress
             + "!! Inactivating the connection.");
    return false;
}

void XUDPClientConnection::XcloseConnection()
{
    const juce::ScopedLock lock(m_socketLock);
    m_socket.reset();
}

void XUDPClientConnection::XinactivateConnection()
{
    const juce::ScopedLock lock(m_socketLock);
    if (m_socket != nullptr)
        m_socket->shutdown();
    m_active = false;
}

bool XUDPClientConnection::XisActive() const
{
    const juce::ScopedLock lock(m_socketLock);
    return m_active;
}

int XUDPClientConnection::XgetLocalPort() const
{
    const juce::ScopedLock lock(m_socketLock);
    if (m_socket == nullptr)
        return 0;
    const int port = m_socket->getBoundPort();
    return port > 0 ? port : 0;
}

bool XUDPClientConnection::XcheckAndCloseIdleClient(int elapsedMs, int timeoutMs)
{
    const juce::ScopedLock lock(m_socketLock);
    if (XgetReferenceCount() > 0)
        return false;
    if (!m_active)
        return true;

    m_idleTime += elapsedMs;
    if (m_idleTime > timeoutMs)
    {
        XinactivateConnection();
        return true;
    }
    return false;
}

// ---- XUDPClient ----------------------------------------------------------------------------

XUDPClient::XUDPClient() : m_defaultLocalPort(0) {}

XUDPClient::XUDPClient(int localPort) : m_defaultLocalPort(localPort) {}

XUDPClient::~XUDPClient()
{
    XstopClient();
}

juce::String XUDPClient::XmakeConnectionKey(const juce::String& host, const juce::String& interfaceAddress, int port,
                                            int localPort)
{
    return host + ":" + interfaceAddress + ":" + juce::String(port) + ":" + juce::String(localPort);
}

void XUDPClient::XstartClient()
{
    m_table.XstartPool();
}

void XUDPClient::XstopClient()
{
    // A time-out of 0 closes every unreferenced connection at once.
    m_table.XstopPool(
        [](XUDPClientConnection& connection) { return connection.XcheckAndCloseIdleClient(C_tickElapsedMs, 0); });
}

void XUDPClient::XoverrideConnectionIdleTimeoutValue(int timeoutMs)
{
    m_table.XsetIdleTimeout(timeoutMs);
}

XUDPClientConnection* XUDPClient::xgetConnection(const juce::String& host, const juce::String& interfaceAddress,
                                                 int port, int localPort)
{
    // No destination is blocked: a socket that could not bind stays listed, refusing every
    // send, until the tick removes it.
    return m_table.XfindOrOpen(
        XmakeConnectionKey(host, interfaceAddress, port, localPort),
        "XUDPClient->xgetConnection: UDP client service NOT running or exiting!", true, std::nullopt,
        [&] { return new XUDPClientConnection(host, interfaceAddress, port, localPort); },
        [](XUDPClientConnection* failed) { delete failed; }, [](XUDPClientConnection&, bool) {});
}

void XUDPClient::xreleaseConnection(XUDPClientConnection* connection)
{
    if (connection != nullptr)
        connection->XremoveConnectionReference();
}

void XUDPClient::xremoveConnection(XUDPClientConnection* connection)
{
    m_table.XremoveConnection(connection);
}

bool XUDPClient::xsend(const char* operation, const juce::String& host, const juce::String& interfaceAddress,
                       int port, int localPort, const void* data, unsigned int length)
{
    auto* connection = xgetConnection(host, interfaceAddress, port, localPort);
    if (connection == nullptr)
    {
        logError(juce::String("XUDPClient->") + operation + ": Failed to get connection! Aborted!");
        return false;
    }
    const bool sent = connection->XsendMessage(data, length);
    xreleaseConnection(connection);
    return sent;
}

bool XUDPClient::XsendMessage(const juce::String& host, int port, int localPort, const void* data,
                             unsigned int length)
{
    return xsend("XsendMessage", host, XUDPClientConnection::C_emptyInterfaceIP, port, localPort, data, length);
}

bool XUDPClient::XsendMessage(const juce::String& host, int port, const void* data, unsigned int length)
{
    return xsend("XsendMessage", host, XUDPClientConnection::C_emptyInterfaceIP, port, m_defaultLocalPort, data,
                 length);
}

bool XUDPClient::XsendMessageToInterface(const juce::String& host, const juce::String& interfaceAddress, int port,
                                         const void* data, unsigned int length)
{
    return xsend("XsendMessageToInterface", host, interfaceAddress, port, m_defaultLocalPort, data, length);
}

void XUDPClient::XtimerCallback()
{
    m_table.XsweepIdle([](XUDPClientConnection* connection) { delete connection; });
}

bool XUDPClient::XisRunning() const
{
    return m_table.XisRunning();
}

int XUDPClient::XgetNumberOfConnections() const
{
    return m_table.XgetNumberOfConnections();
}
