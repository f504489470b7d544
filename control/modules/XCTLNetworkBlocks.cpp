#include "modules/XCTLNetworkBlocks.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/XLogger.h"
#include "network/XTCPControllerClient.h"
#include "network/XTCPControllerProcessor.h"
#include "network/XTCPServer.h"
#include "network/XUDPClient.h"
#include "network/XUDPControllerServer.h"

namespace
{
juce::String hexOf(const juce::MemoryBlock& bytes)
{
    return XCTLBlockBase::XhexText(bytes);
}

/** Stops and frees a server: out of its listeners, its connections ended, its thread joined. */
template <class Server>
void stopServer(std::unique_ptr<Server>& server, XServerListener* listener)
{
    if (server == nullptr)
        return;
    server->XremoveServerListener(listener);
    server->XstopServer();
    server->stopThread(XTCPServer::C_processorStopTimeoutMs);
    server.reset();
}

/** A UDP server on the port for the listener, started; ok tells whether it listens. A server
    that cannot listen is logged and kept, neither listened to nor started: it has no socket, so
    the sends of a block that sends through it fail and are logged. */
std::unique_ptr<XUDPControllerServer> startUDPServer(int port, XServerListener* listener, const char* owner, bool& ok)
{
    ok = false;
    auto server = std::make_unique<XUDPControllerServer>(port, ok);
    if (! ok)
    {
        XLogger::Xlog(XLOG_ERROR, juce::String(owner) + "::XinitializeProcessControl: Error setting up UDP Server Port : "
                                      + juce::String(port));
        return server;
    }
    server->XaddServerListener(listener);
    server->startThread();
    return server;
}
} // namespace

// ---- shared -------------------------------------------------------------------------------------------------

int XCTLNetworkBlock::XgetQueuedMessageCount() const
{
    const juce::ScopedLock lock(m_receiveLock);
    return m_queue.XgetSize();
}

juce::int64 XCTLNetworkBlock::XgetDroppedMessageCount() const
{
    const juce::ScopedLock lock(m_receiveLock);
    return m_queue.XgetDroppedCount();
}

void XCTLNetworkBlock::XprocessControlModule(juce::var** values, bool* valid, bool* changed, int count,
                                             juce::Array<juce::String*>& reportTargets, juce::StringArray& reportValues)
{
    XCTLPassBuffers pass { values, valid, changed, reportTargets, reportValues };
    xprocess(pass);
    XCTLCompilableComponent::XprocessControlModule(values, valid, changed, count, reportTargets, reportValues);
}

void XCTLNetworkBlock::xreceived(const void* data, size_t size)
{
    if (size > 0)
    {
        const juce::ScopedLock lock(m_receiveLock);
        m_queue.XpushBack(juce::MemoryBlock(data, size), XgetComponentName());
    }
    xrequestControllerProcessing();
}

void XCTLNetworkBlock::xdeliver(XCTLPassBuffers& pass, juce::String* rxTarget)
{
    juce::MemoryBlock message;
    bool taken = false;
    bool more = false;
    {
        const juce::ScopedLock lock(m_receiveLock);
        taken = m_queue.XpopFront(message);
        more = ! m_queue.XisEmpty();
    }

    if (taken)
    {
        xwrite(pass, 0, message);
        if (rxTarget != nullptr)
            xreport(pass, rxTarget, hexOf(message));
    }
    if (more)
        xrequestControllerProcessing();
}

bool XCTLNetworkBlock::xtakeTx(XCTLPassBuffers& pass, juce::String* txTarget, juce::MemoryBlock& bytes)
{
    if (XgetBufferedInputCount() < 1 || ! xinputValid(pass, 0) || ! xinputChanged(pass, 0))
        return false;

    const auto* block = xinput(pass, 0).getBinaryData();
    bytes = block != nullptr ? *block : juce::MemoryBlock();
    if (txTarget != nullptr)
        xreport(pass, txTarget, hexOf(bytes));
    return true;
}

void XCTLNetworkBlock::xclearQueue()
{
    const juce::ScopedLock lock(m_receiveLock);
    m_queue.Xclear();
}

juce::String XCTLNetworkBlock::xtextSetting(unsigned char param) const
{
    const auto value = xstartValue(0, 255, param);
    return value.isVoid() ? juce::String() : value.toString();
}

// ---- TCP server -----------------------------------------------------------------------------------------------

XCTLBTCPIN_CComponent::XCTLBTCPIN_CComponent() = default;

XCTLBTCPIN_CComponent::~XCTLBTCPIN_CComponent()
{
    XCTLBTCPIN_CComponent::XcleanupProcessControl();
}

int XCTLBTCPIN_CComponent::xidleTimeoutFor(int selection, int current)
{
    switch (selection)
    {
        case 0: return 10000;
        case 1: return 60000;
        case 2: return 300000;
        case 3: return 0;
        default: return current;
    }
}

void XCTLBTCPIN_CComponent::XinitializeProcessControl()
{
    XCTLBTCPIN_CComponent::XcleanupProcessControl();
    m_txTarget = xaddTarget(255, 0);
    m_rxTarget = xaddTarget(255, 1);
    m_port = xsetting(2);
    m_sendToAll = xsetting(3) == 0;
    m_idleTimeout = xidleTimeoutFor(xsetting(4), 10000);

    if (m_port >= 1)
    {
        bool ok = false;
        auto server = XTCPControllerProcessor::XcreateTCPServer(m_port, ok);
        if (! ok || server == nullptr)
        {
            XLogger::Xlog(XLOG_ERROR, "XCTLBTCPIN_CComponent::XinitializeProcessControl: Error setting up TCP Server Port : "
                                          + juce::String(m_port));
            return;
        }
        server->XoverrideProcessorIdleTimeoutValue(m_idleTimeout);
        server->XaddServerListener(this);
        server->startThread();
        m_server = std::move(server);
    }
    XCTLBlockBase::XinitializeProcessControl();
}

void XCTLBTCPIN_CComponent::XcleanupProcessControl()
{
    stopServer(m_server, this);
    {
        const juce::ScopedLock lock(m_receiveLock);
        m_connections.clear();
        m_connectionIDs.Xcleanup();
        m_lastConnection = -1;
    }
    xclearQueue();
    m_txTarget = m_rxTarget = nullptr;
    xfreeTargets();
    m_port = 1024;
    m_sendToAll = false;
    XCTLBlockBase::XcleanupProcessControl();
}

int XCTLBTCPIN_CComponent::XgetListeningPort() const
{
    return m_server != nullptr ? m_server->XgetPort() : 0;
}

int XCTLBTCPIN_CComponent::XgetConnectionCount() const
{
    const juce::ScopedLock lock(m_receiveLock);
    return static_cast<int>(m_connections.size());
}

bool XCTLBTCPIN_CComponent::XneedToProcessModule(bool* changed)
{
    return XgetQueuedMessageCount() > 0 || (XgetBufferedInputCount() > 0 && changed[XgetInputIOBuffer(0)]);
}

void XCTLBTCPIN_CComponent::XupdateModuleParamFromNetwork(unsigned char channel, unsigned char aux, unsigned char param,
                                                          juce::String& value)
{
    if (channel != 255)
        return;

    if (param == 3)
        m_sendToAll = value == "0";
    else if (param == 4)
    {
        m_idleTimeout = xidleTimeoutFor(XCheckedNumber::XreadInt(value), m_idleTimeout);
        if (m_server != nullptr)
            m_server->XoverrideProcessorIdleTimeoutValue(m_idleTimeout);
    }
    XCTLBlockBase::XupdateModuleParamFromNetwork(channel, aux, param, value);
}

void XCTLBTCPIN_CComponent::XtcpConnectionCreatedHandler(XTCPProcessor* processor, int)
{
    if (dynamic_cast<XTCPControllerProcessor*>(processor) == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XCTLBTCPIN_CComponent::XtcpConnectionCreatedHandler: Invalid Protocol");
        return;
    }

    const juce::ScopedLock lock(m_receiveLock);
    for (const auto& entry : m_connections)
        if (entry.second == processor)
        {
            XLogger::Xlog(XLOG_ERROR, "XCTLBTCPIN_CComponent::XtcpConnectionCreatedHandler: duplicate TCP connection detected. ignore this new one!");
            return;
        }

    const int id = static_cast<int>(m_connectionIDs.XnextID(this));
    if (id == 0 || m_connections.count(id) != 0)
    {
        XLogger::Xlog(XLOG_ERROR, "XCTLBTCPIN_CComponent::XtcpConnectionCreatedHandler: Cannot obtain next unique ID. ignore this connection");
        return;
    }
    processor->XsetConnectionID(id);
    m_connections[id] = processor;
}

void XCTLBTCPIN_CComponent::XtcpConnectionRemovedHandler(XTCPProcessor* processor, int)
{
    if (dynamic_cast<XTCPControllerProcessor*>(processor) == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XCTLBTCPIN_CComponent::XtcpConnectionRemovedHandler: Invalid Protocol");
        return;
    }

    const juce::ScopedLock lock(m_receiveLock);
    const int id = processor->XgetConnectionID();
    const auto it = m_connections.find(id);
    if (it == m_connections.end() || it->second != processor)
    {
        XLogger::Xlog(XLOG_ERROR, "XCTLBTCPIN_CComponent::XtcpConnectionRemovedHandler: Cannot location connection to remote. Ignore!");
        return;
    }
    m_connections.erase(it);
    m_connectionIDs.XreleaseID(static_cast<unsigned int>(id));
    // The last connection ID stays: sends to the last client reach no one until a later
    // connection is given the released ID, which then counts as the last client.
}

void XCTLBTCPIN_CComponent::XtcpMessageHandler(int connectionID, const juce::MemoryBlock& message, uint32_t length,
                                               juce::MemoryBlock&, uint32_t* replyLength, uint8_t* flag)
{
    xreceived(message.getData(), std::min<size_t>(length, message.getSize()));
    {
        const juce::ScopedLock lock(m_receiveLock);
        m_lastConnection = connectionID;
    }
    if (replyLength != nullptr)
        *replyLength = 0;
    if (flag != nullptr)
        *flag = 0;
}

void XCTLBTCPIN_CComponent::xprocess(XCTLPassBuffers& pass)
{
    juce::MemoryBlock bytes;
    if (xtakeTx(pass, m_txTarget, bytes) && m_server != nullptr && bytes.getSize() > 0)
    {
        int target = -1;
        {
            const juce::ScopedLock lock(m_receiveLock);
            if (m_lastConnection != -1 && m_connections.count(m_lastConnection) != 0)
                target = m_lastConnection;
        }
        if (m_sendToAll)
            m_server->XsendMessageToAllConnections(bytes.getData(), static_cast<uint32_t>(bytes.getSize()));
        else if (target != -1)
            m_server->XsendMessageToConnection(target, bytes.getData(), static_cast<uint32_t>(bytes.getSize()));
    }
    xdeliver(pass, m_rxTarget);
}

// ---- UDP server -------------------------------------------------------------------------------------------------

XCTLBUDPIN_CComponent::~XCTLBUDPIN_CComponent()
{
    XCTLBUDPIN_CComponent::XcleanupProcessControl();
}

void XCTLBUDPIN_CComponent::XinitializeProcessControl()
{
    XCTLBUDPIN_CComponent::XcleanupProcessControl();
    m_rxTarget = xaddTarget(255, 0);
    m_port = xsetting(1);
    if (m_port >= 1)
    {
        bool listening = false;
        m_server = startUDPServer(m_port, this, "XCTLBUDPIN_CComponent", listening);
        if (! listening)
            return;
    }
    XCTLBlockBase::XinitializeProcessControl();
}

void XCTLBUDPIN_CComponent::XcleanupProcessControl()
{
    stopServer(m_server, this);
    xclearQueue();
    m_rxTarget = nullptr;
    xfreeTargets();
    m_port = 1024;
    XCTLBlockBase::XcleanupProcessControl();
}

bool XCTLBUDPIN_CComponent::XneedToProcessModule(bool*)
{
    return XgetQueuedMessageCount() > 0;
}

void XCTLBUDPIN_CComponent::XudpMessageHandler(const juce::MemoryBlock& data, uint32_t length, uint8_t* flag)
{
    xreceived(data.getData(), std::min<size_t>(length, data.getSize()));
    if (flag != nullptr)
        *flag = 0;
}

void XCTLBUDPIN_CComponent::xprocess(XCTLPassBuffers& pass)
{
    xdeliver(pass, m_rxTarget);
}

// ---- UDP server and client ----------------------------------------------------------------------------------------

XCTLBUDPIO_CComponent::~XCTLBUDPIO_CComponent()
{
    XCTLBUDPIO_CComponent::XcleanupProcessControl();
}

void XCTLBUDPIO_CComponent::XinitializeProcessControl()
{
    XCTLBUDPIO_CComponent::XcleanupProcessControl();
    m_txTarget = xaddTarget(255, 0);
    m_rxTarget = xaddTarget(255, 1);
    m_remoteAddress = xtextSetting(2);
    m_remotePort = xsetting(3);
    m_localPort = xsetting(4);
    if (m_localPort >= 1)
    {
        bool listening = false;
        m_server = startUDPServer(m_localPort, this, "XCTLBUDPIO_CComponent", listening);
        if (! listening)
            return;
    }
    XCTLBlockBase::XinitializeProcessControl();
}

void XCTLBUDPIO_CComponent::XcleanupProcessControl()
{
    stopServer(m_server, this);
    xclearQueue();
    m_txTarget = m_rxTarget = nullptr;
    xfreeTargets();
    m_remoteAddress = {};
    m_remotePort = 1024;
    m_localPort = 0;
    XCTLBlockBase::XcleanupProcessControl();
}

bool XCTLBUDPIO_CComponent::XneedToProcessModule(bool* changed)
{
    return XgetQueuedMessageCount() > 0 || XCTLBlockBase::XneedToProcessModule(changed);
}

void XCTLBUDPIO_CComponent::XudpMessageHandler(const juce::MemoryBlock& data, uint32_t length, uint8_t* flag)
{
    xreceived(data.getData(), std::min<size_t>(length, data.getSize()));
    if (flag != nullptr)
        *flag = 0;
}

void XCTLBUDPIO_CComponent::xprocess(XCTLPassBuffers& pass)
{
    juce::MemoryBlock bytes;
    if (xtakeTx(pass, m_txTarget, bytes) && m_server != nullptr && bytes.getSize() > 0
        && ! m_server->XsendMessage(m_remoteAddress, m_remotePort, m_localPort, bytes.getData(),
                                    static_cast<uint32_t>(bytes.getSize())))
        XLogger::Xlog(XLOG_ERROR, "XCTLBUDPIO_CComponent::XprocessControlModule: Error sending UDP message to remote "
                                      + m_remoteAddress + ":" + juce::String(m_remotePort));
    xdeliver(pass, m_rxTarget);
}

// ---- UDP client ------------------------------------------------------------------------------------------------------

XCTLBUDPOUTCComponent::~XCTLBUDPOUTCComponent()
{
    XCTLBUDPOUTCComponent::XcleanupProcessControl();
}

void XCTLBUDPOUTCComponent::XinitializeProcessControl()
{
    XCTLBUDPOUTCComponent::XcleanupProcessControl();
    m_txTarget = xaddTarget(255, 0);
    m_address = xtextSetting(1);
    m_remotePort = xsetting(2);
    m_localPort = xsetting(3);
    if (m_address.isEmpty() || m_remotePort <= 0)
    {
        XLogger::Xlog(XLOG_ERROR, "XCTLBUDPOUTCComponent::XinitializeProcessControl: Empty IP address or invalid port. Port : "
                                      + juce::String(m_remotePort));
        return;
    }
    m_client = std::make_unique<XUDPClient>();
    m_client->XstartClient();
    XCTLBlockBase::XinitializeProcessControl();
}

void XCTLBUDPOUTCComponent::XcleanupProcessControl()
{
    if (m_client != nullptr)
    {
        m_client->XstopClient();
        m_client.reset();
    }
    m_txTarget = nullptr;
    xfreeTargets();
    m_address = {};
    m_remotePort = 1024;
    m_localPort = 0;
    XCTLBlockBase::XcleanupProcessControl();
}

void XCTLBUDPOUTCComponent::xprocess(XCTLPassBuffers& pass)
{
    juce::MemoryBlock bytes;
    if (xtakeTx(pass, m_txTarget, bytes) && m_client != nullptr
        && ! m_client->XsendMessage(m_address, m_remotePort, m_localPort, bytes.getData(),
                                    static_cast<unsigned int>(bytes.getSize())))
        XLogger::Xlog(XLOG_ERROR, "XCTLBUDPOUTCComponent::XprocessControlModule: Error sending UDP message to remote "
                                      + m_address + ":" + juce::String(m_remotePort));
}

// ---- TCP client -------------------------------------------------------------------------------------------------------

XCTLBTCPOUTCComponent::~XCTLBTCPOUTCComponent()
{
    XCTLBTCPOUTCComponent::XcleanupProcessControl();
}

void XCTLBTCPOUTCComponent::XinitializeProcessControl()
{
    XCTLBTCPOUTCComponent::XcleanupProcessControl();
    for (unsigned char p = 0; p < 4; ++p)
        m_targets[p] = xaddTarget(255, p);
    m_address = xtextSetting(4);
    m_port = xsetting(5);
    m_keepConnected = xsetting(6) == 1;
    if (m_address.isEmpty() || m_port <= 0)
    {
        XLogger::Xlog(XLOG_ERROR, "XCTLBTCPOUTCComponent::XinitializeProcessControl: Empty IP address or invalid port. Port : "
                                      + juce::String(m_port));
        return;
    }
    m_client = std::make_unique<XTCPControllerClient>();
    m_client->XaddGenericMessageListener(this);
    m_client->XstartClient();
    XCTLBlockBase::XinitializeProcessControl();
}

void XCTLBTCPOUTCComponent::XcleanupProcessControl()
{
    if (m_client != nullptr)
    {
        m_client->XreleaseAllConnections();
        m_client->XstopClient();
        m_client->XremoveGenericMessageListener(this);
        m_client.reset();
    }
    xclearQueue();
    std::fill(std::begin(m_targets), std::end(m_targets), nullptr);
    xfreeTargets();
    m_connecting = m_connected = false;
    m_address = {};
    m_port = 1024;
    m_keepConnected = true;
    XCTLBlockBase::XcleanupProcessControl();
}

void XCTLBTCPOUTCComponent::XgenericMessageHandler(OrvaneControlTransportType transport, const juce::String&, int,
                                                   const uint8_t* data, uint32_t length)
{
    if (transport != ControlTransport_TCP)
        return;
    xreceived(data, length);
}

void XCTLBTCPOUTCComponent::xsetState(XCTLPassBuffers& pass, int output, juce::String* target, bool& held, bool state)
{
    if (state == held)
        return;
    held = state;
    xwrite(pass, output, state);
    xreport(pass, target, state);
}

void XCTLBTCPOUTCComponent::xprocess(XCTLPassBuffers& pass)
{
    if (m_targets[0] == nullptr)
        return;

    xdeliver(pass, m_targets[1]);

    bool opened = false;
    juce::MemoryBlock bytes;
    if (xtakeTx(pass, m_targets[0], bytes) && m_client != nullptr)
        m_client->XsendMessage(m_address, m_port, ! m_keepConnected, bytes.getData(), static_cast<uint32_t>(bytes.getSize()),
                               opened);

    xsetState(pass, 1, m_targets[2], m_connecting, opened);
    xsetState(pass, 2, m_targets[3], m_connected, xisConnectionConnected());
}

bool XCTLBTCPOUTCComponent::xisConnectionConnected() const
{
    return m_client != nullptr && m_client->XisTCPConnected(m_address, m_port, ! m_keepConnected);
}
