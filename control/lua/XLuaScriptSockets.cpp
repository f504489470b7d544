#include "lua/XLuaScriptSockets.h"

#include "foundation/XLogger.h"
#include "network/XNetworkThreadCleanupManager.h"
#include "network/XTCPControllerProcessor.h"

// ---- XTCPLuaServer ------------------------------------------------------------------------------

int XTCPLuaServer::xregisterFraming(int port)
{
    XTCPControllerProcessor::XregisterWithTCPServers();
    return port;
}

XTCPLuaServer::XTCPLuaServer(int port, XNetworkProtocol framing, bool& ok)
    : XTCPServer(xregisterFraming(port), framing, ok)
{
}

XTCPLuaServer::~XTCPLuaServer() = default;

void XTCPLuaServer::XsetConnectionIdleTimeout(int timeoutMs)
{
    // 0 or less: the base's tick closes no connection for idleness, but still drops one that
    // ended. A live connection stays until the peer ends it or the script closes the server;
    // an ended one is taken off, reported to the script and its ID freed at the next tick, so
    // that a peer that connects and closes again and again leaves nothing behind (each ended
    // connection held its processor and its ID for ever before).
    XoverrideProcessorIdleTimeoutValue(timeoutMs);
}

XTCPProcessor* XTCPLuaServer::xcreateProcessor(juce::StreamingSocket* socket)
{
    XTCPProcessor* processor = XTCPServer::xcreateProcessor(socket);
    if (processor == nullptr)
        return nullptr;
    int connectionID = 0;
    {
        const juce::ScopedLock lock(m_idLock);
        connectionID = static_cast<int>(m_connectionIDs.XnextID(processor));
    }
    processor->XsetConnectionID(connectionID);
    const int serverID = m_serverID;
    const int localPort = processor->XgetLocalPort();
    // On the accept thread, before the processor's thread starts: the created event comes
    // before any data of the connection.
    m_luaListeners.call([&](XLuaNetworkListener& listener) {
        listener.XtcpLuaConnectionCreatedHandler(serverID, connectionID, processor, localPort);
    });
    return processor;
}

void XTCPLuaServer::xremoveProcessor(XTCPProcessor* processor)
{
    if (processor == nullptr)
        return;
    {
        const juce::ScopedLock lock(m_lock);
        // A stop that came first has taken the processor and ends it itself, unreported.
        if (m_processors.removeFirstMatchingValue(processor) < 0)
            return;
    }
    const int connectionID = processor->XgetConnectionID();
    const int localPort = processor->XgetLocalPort();
    const int serverID = m_serverID;
    // Reported without the server's lock: the script's answer to the event may reply on
    // another connection of this server, which takes that lock.
    m_luaListeners.call([&](XLuaNetworkListener& listener) {
        listener.XtcpLuaConnectionRemovedHandler(serverID, connectionID, processor, localPort);
    });
    {
        const juce::ScopedLock lock(m_idLock);
        m_connectionIDs.XreleaseID(static_cast<unsigned int>(connectionID));
    }
    XNetworkThreadCleanupManager::XgetInstance()->XaddThreadToCleanup(processor);
}

void XTCPLuaServer::XincomingTCPMessageHandler(int connectionID, const juce::MemoryBlock& message, uint32_t length,
                                               juce::MemoryBlock&, uint32_t* replyLength, uint8_t*)
{
    if (replyLength != nullptr)
        *replyLength = 0; // replies go only through XsendMessageToConnection
    const int serverID = m_serverID;
    m_luaListeners.call([&](XLuaNetworkListener& listener) {
        listener.XtcpLuaMessageHandler(serverID, connectionID, message, length);
    });
}

// ---- XTCPLuaClient ------------------------------------------------------------------------------

namespace
{
constexpr const char* C_clientNotRunning = "XTCPLuaClient->xgetConnection: TCP client service NOT running or exiting!";
} // namespace

XTCPLuaClient::XTCPLuaClient(const juce::String& ip, int port) : m_ip(ip), m_port(port) {}

XTCPLuaClient::~XTCPLuaClient()
{
    XstopClient();
}

void XTCPLuaClient::XoverrideConnectionIdleTimeoutValue(int timeoutMs)
{
    m_closeOnIdle = timeoutMs > 0;
    // The pool takes -1 for "drop every unused connection at the next tick": a script's time-out
    // of 0 or less keeps the connection instead, which a connection that is not closed on idle
    // does with any time-out that is not -1.
    XTCPConnectionPool::XoverrideConnectionIdleTimeoutValue(timeoutMs > 0 ? timeoutMs : 0);
}

void XTCPLuaClient::xdeleteConnection(XTCPControllerClientConnection* connection)
{
    connection->XremoveGenericMessageListener(this);
    delete connection;
}

void XTCPLuaClient::xretireConnection(XTCPControllerClientConnection* connection)
{
    connection->XremoveGenericMessageListener(this);
    XNetworkThreadCleanupManager::XgetInstance()->XaddThreadToCleanup(connection);
}

XTCPControllerClientConnection* XTCPLuaClient::xgetConnection(bool create, bool& created)
{
    return XfindOrOpenControllerConnection(
        m_table, m_ip, m_port, C_clientNotRunning, create, m_closeOnIdle, this,
        [this](XTCPControllerClientConnection* connection) { xretireConnection(connection); }, created);
}

bool XTCPLuaClient::XisTCPConnected()
{
    bool created = false;
    auto* connection = xgetConnection(false, created);
    if (connection == nullptr)
        return false;
    const bool connected = connection->XisConnected();
    xreleaseConnection(connection);
    return connected;
}

bool XTCPLuaClient::XsendMessage(const void* data, unsigned int length, bool& created)
{
    auto* connection = xgetConnection(true, created);
    if (connection == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XTCPLuaClient->XsendMessage: Failed to get connection! Aborted!");
        return false;
    }
    const bool sent = connection->XsendMessage(data, length);
    xreleaseConnection(connection);
    return sent;
}

void XTCPLuaClient::XgenericMessageHandler(OrvaneControlTransportType, const juce::String&, int, const uint8_t* data,
                                           uint32_t length)
{
    const int clientID = m_clientID;
    m_luaListeners.call([&](XLuaNetworkListener& listener) {
        listener.XtcpLuaClientMessageHandler(clientID, data, static_cast<int>(length));
    });
}

// ---- XUDPLuaServer ------------------------------------------------------------------------------

XUDPLuaServer::XUDPLuaServer(int port, bool& ok)
    : XUDPServer(port, ok, { "XUDPLuaServer", NetworkProtocol_Controller, C_receiveWaitMs, C_receiveBufferSize, true, true })
{
}

XUDPLuaServer::~XUDPLuaServer()
{
    xendReceiveLoop();
}

void XUDPLuaServer::run()
{
    xrunReceiveLoop();
}

void XUDPLuaServer::XincomingUDPMessageHandler(const juce::MemoryBlock& data, uint32_t length, uint8_t*)
{
    const int serverID = m_serverID;
    m_luaListeners.call([&](XLuaNetworkListener& listener) { listener.XudpLuaMessageHandler(serverID, data, length); });
}
