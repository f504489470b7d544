#include "service/XExternalControlServer.h"

#include "foundation/XLogger.h"
#include "foundation/XThreadName.h"
#include "network/XBroadcastAddress.h"
#include "setting/XSystemSetting.h"

#include <cstring>

namespace
{
void logError(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}
} // namespace

XDravik3rdPartyControlService XDravik3rdPartyControlService::C_Singleton;
const juce::String XDravik3rdPartyControlService::C_broadcastAddress("255.255.255.255");

XDravik3rdPartyControlService::XDravik3rdPartyControlService() : juce::Thread("Dravik 3rd Party Control Service")
{
}

XDravik3rdPartyControlService::~XDravik3rdPartyControlService()
{
    m_stop = true;
    stopThread(2 * C_runStepMs + 1000);

    const juce::ScopedLock serverLock(m_serverLock);
    if (m_server != nullptr)
        xcloseServer();
    const juce::ScopedLock udpLock(m_udpLock);
    if (m_udpClient != nullptr)
        m_udpClient->XstopClient();
    m_udpClient.reset();
}

// ---- Lifecycle -------------------------------------------------------------------------------

bool XDravik3rdPartyControlService::xcreateServer()
{
    bool ok = false;
    auto server = std::make_unique<XTCPServer>(C_tcpPort, NetworkProtocol_ExternalControl, ok);
    if (!ok)
        return false;

    server->XoverrideProcessorIdleTimeoutValue(C_connectionIdleTimeoutMs);
    server->XaddServerListener(this);
    {
        const juce::ScopedLock lock(m_lock);
        m_accepting = true;
    }
    m_server = std::move(server);
    m_server->startThread();
    return true;
}

void XDravik3rdPartyControlService::xcloseServer()
{
    // The processors are deleted with the server: nothing may find them in the table any
    // more, and no connection accepted from here on may enter it. The table is emptied before
    // the server is stopped, and without the lock held while it stops, since a connection's
    // thread may be waiting for the lock in XtcpSendMessage while the stop waits for it.
    {
        const juce::ScopedLock lock(m_lock);
        m_accepting = false;
        m_connections.clear();
        m_connectionIDs.Xcleanup();
    }
    if (m_server == nullptr)
        return;

    // The accept loop is ended first: a connection it is accepting right now would otherwise
    // get its processor started after the stop below has already deleted it. A connection of
    // our own wakes the loop from its wait.
    m_server->signalThreadShouldExit();
    {
        juce::StreamingSocket wake;
        if (wake.connect("127.0.0.1", m_server->XgetPort(), C_wakeConnectTimeoutMs))
            wake.close();
    }
    if (!m_server->waitForThreadToExit(C_acceptStopTimeoutMs))
        logError("XDravik3rdPartyControlService::XstopService: TCP server accept loop did not end in time");

    m_server->XstopServer();
    if (!m_server->waitForThreadToExit(C_serverStopTimeoutMs))
        logError("XDravik3rdPartyControlService::XstopService: TCP server thread did not end in time");
    m_server->XremoveServerListener(this);
    m_server.reset();
}

bool XDravik3rdPartyControlService::XstartService(juce::Array<int>& failedPorts)
{
    failedPorts.clearQuick();
    bool result = true;
    {
        const juce::ScopedLock serverLock(m_serverLock);
        if (m_server != nullptr)
            xcloseServer();
        if (!xcreateServer())
        {
            failedPorts.add(C_tcpPort);
            result = false;
        }
    }

    const juce::ScopedLock udpLock(m_udpLock);
    if (m_udpClient != nullptr)
        m_udpClient->XstopClient();
    m_udpClient = std::make_unique<XUDPClient>();
    m_udpClient->XstartClient();
    return result;
}

bool XDravik3rdPartyControlService::XstopService()
{
    {
        const juce::ScopedLock serverLock(m_serverLock);
        xcloseServer();
    }
    {
        const juce::ScopedLock udpLock(m_udpLock);
        if (m_udpClient != nullptr)
            m_udpClient->XstopClient();
        m_udpClient.reset();
    }
    m_stop = true;
    notify();
    return true;
}

bool XDravik3rdPartyControlService::XsuspendService()
{
    const juce::ScopedLock serverLock(m_serverLock);
    xcloseServer();
    return true;
}

bool XDravik3rdPartyControlService::XresumeServie()
{
    m_stop = false;
    const juce::ScopedLock serverLock(m_serverLock);
    if (m_server == nullptr)
        xcreateServer();
    return true;
}

bool XDravik3rdPartyControlService::XresetAllConnections()
{
    const juce::ScopedLock serverLock(m_serverLock);
    xcloseServer();
    xcreateServer();
    return true;
}

void XDravik3rdPartyControlService::run()
{
    XThreadName::XnameCurrentThread(getThreadName());
    m_stop = false;
    try
    {
        // Nothing to do but wait for the stop, which wakes the thread.
        while (!threadShouldExit() && !m_stop)
            wait(-1);
    }
    catch (...)
    {
        logError("XDravik3rdPartyControlService->run: Exception detected! Skipping...");
    }
}

// ---- Listeners -------------------------------------------------------------------------------

void XDravik3rdPartyControlService::XaddDravik3rdPartyControlCommandListener(
    XDravik3rdPartyControlCommandListener* listener)
{
    m_listeners.add(listener);
}

void XDravik3rdPartyControlService::XremoveDravik3rdPartyControlCommandListener(
    XDravik3rdPartyControlCommandListener* listener)
{
    m_listeners.remove(listener);
}

// ---- Connections -----------------------------------------------------------------------------

void XDravik3rdPartyControlService::XtcpConnectionCreatedHandler(XTCPProcessor* processor, int localPort)
{
    juce::ignoreUnused(localPort);
    if (processor == nullptr)
        return;

    const juce::ScopedLock lock(m_lock);
    for (juce::HashMap<int, XTCPProcessor*>::Iterator it(m_connections); it.next();)
    {
        if (it.getValue() == processor)
        {
            logError("XDravik3rdPartyControlService::XtcpConnectionCreatedHandler: duplicate TCP connection "
                     "detected. ignore this new one!");
            return;
        }
    }

    const int id = m_accepting ? static_cast<int>(m_connectionIDs.XnextID(processor)) : 0;
    // 0 is no ID, and -1 (all bits set) is what a connection without one carries.
    if (id <= 0 || m_connections.contains(id))
    {
        logError("XDravik3rdPartyControlService::XtcpConnectionCreatedHandler: Cannot obtain next unique ID. ignore "
                 "this connection");
        return;
    }

    processor->XsetConnectionID(id);
    m_connections.set(id, processor);
    m_listeners.call([id](XDravik3rdPartyControlCommandListener& listener) {
        listener.XDravik3rdPartyConnectionDetected(id);
    });
}

void XDravik3rdPartyControlService::XtcpConnectionRemovedHandler(XTCPProcessor* processor, int localPort)
{
    juce::ignoreUnused(localPort);
    if (processor == nullptr)
        return;

    const juce::ScopedLock lock(m_lock);
    const int id = processor->XgetConnectionID();
    // Only an ID this connection holds is given back: releasing the -1 of a connection that
    // never got one (or an ID a reset has already forgotten and handed to a newer connection)
    // would make the allocator hand out that value again while it is in use.
    if (!m_connections.contains(id) || m_connections[id] != processor)
    {
        logError("XDravik3rdPartyControlService::XtcpConnectionRemovedHandler: Cannot locate connection " + juce::String(id)
                 + ". Ignore!");
        return;
    }

    m_connectionIDs.XreleaseID(static_cast<unsigned int>(id));
    m_listeners.call([id](XDravik3rdPartyControlCommandListener& listener) {
        listener.XDravik3rdPartyConnectionDisconnected(id);
    });
    m_connections.remove(id);
}

int XDravik3rdPartyControlService::XgetNumberOfConnections() const
{
    const juce::ScopedLock lock(m_lock);
    return m_connections.size();
}

bool XDravik3rdPartyControlService::XisServerRunning() const
{
    const juce::ScopedLock serverLock(m_serverLock);
    return m_server != nullptr;
}

// ---- Messages --------------------------------------------------------------------------------

void XDravik3rdPartyControlService::XtcpMessageHandler(int connectionID, const juce::MemoryBlock& message,
                                                       uint32_t length, juce::MemoryBlock& reply,
                                                       uint32_t* replyLength, uint8_t* flag)
{
    juce::ignoreUnused(flag);
    if (replyLength == nullptr)
        return;

    const auto requestLength = static_cast<unsigned int>(juce::jmin<size_t>(length, message.getSize()));
    const auto* request = static_cast<const char*>(message.getData());
    char buffer[C_replyBufferSize];
    unsigned int answerLength = 0;
    m_listeners.call([&](XDravik3rdPartyControlCommandListener& listener) {
        listener.XProcessDravik3rdPartyControlCommand(connectionID, request, requestLength, buffer, C_replyBufferSize,
                                                      answerLength);
    });

    if (answerLength > C_replyBufferSize)
    {
        logError("XDravik3rdPartyControlService::XtcpMessageHandler: reply message larger than provided buffer");
        *replyLength = 0;
        return;
    }
    if (reply.getSize() < answerLength)
        reply.setSize(answerLength);
    if (answerLength != 0)
        reply.copyFrom(buffer, 0, answerLength);
    *replyLength = answerLength;
}

void XDravik3rdPartyControlService::XudpMessageHandler(const juce::MemoryBlock& data, uint32_t length, uint8_t* flag)
{
    juce::ignoreUnused(data, length, flag);
}

bool XDravik3rdPartyControlService::XtcpSendMessage(int connectionID, const void* bytes, unsigned int length)
{
    const juce::ScopedLock lock(m_lock);
    if (!m_connections.contains(connectionID))
        return false;
    XTCPProcessor* processor = m_connections[connectionID];
    return processor != nullptr && processor->XsendMessage(bytes, length);
}

bool XDravik3rdPartyControlService::XudpSendBroadcastMessage(const void* bytes, unsigned int length)
{
    juce::String ownBroadcast;
    if (auto* settings = XSystemSetting::XgetInstance())
        if (auto own = settings->XaccessSystemDevice())
            ownBroadcast = own->XgetDeviceBroadcastIPString();

    // Where the own subnet's broadcast really goes: on the simulated board (or wherever
    // broadcasts are steered) it stays where every broadcast goes, never on a real network.
    const juce::String steered = XBroadcastAddress::XgetGlobalBroadcastAddress();
    const juce::String destination =
        steered != XBroadcastAddress::C_globalBroadcast ? steered : ownBroadcast;

    const juce::ScopedLock udpLock(m_udpLock);
    if (bytes == nullptr || length == 0 || m_udpClient == nullptr || ownBroadcast.isEmpty()
        || !m_udpClient->XsendMessage(destination, C_udpPort, bytes, length))
    {
        logError("XDravik3rdPartyControlService::XudpSendBroadcastMessage: Error writing UDP message to remote");
        return false;
    }

    // The second copy only where it reaches somewhere else: where broadcasts are steered both
    // destinations are one, and a listener would get every push twice.
    if (ownBroadcast != C_broadcastAddress && XBroadcastAddress::XresolveDestination(C_broadcastAddress) != destination
        && !m_udpClient->XsendMessage(C_broadcastAddress, C_udpPort, bytes, length))
    {
        logError("XDravik3rdPartyControlService::XudpSendBroadcastMessage: Error writing UDP message to 255.255.255.255");
        return false;
    }
    return true;
}
