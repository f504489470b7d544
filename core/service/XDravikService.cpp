// Lifecycle of the Dravik service: start and stop of the servers and the client pools, the
// service thread, the listener lists and the frame helpers shared by the other source files.
#include "service/XDravikService.h"

#include "foundation/XLogger.h"
#include "foundation/XThreadName.h"
#include "foundation/XUtility.h"

namespace
{
void logError(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}
} // namespace

// ---- Reset thread ------------------------------------------------------------------------------

XDravikResetProcessor::XDravikResetProcessor() : juce::Thread("Dravik Device Reset Thread") {}

XDravikResetProcessor::~XDravikResetProcessor()
{
    stopThread(2 * C_resetDelayMs);
}

void XDravikResetProcessor::XsetListener(XConcurrentListenerList<XDravikControlCommandListener>* listeners)
{
    m_listeners = listeners;
}

void XDravikResetProcessor::run()
{
    XThreadName::XnameCurrentThread(getThreadName());
    // Short steps, so that a program that ends during the wait is not held up by it.
    const auto end = juce::Time::getMillisecondCounterHiRes() + C_resetDelayMs;
    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        if (threadShouldExit())
            return;
        juce::Thread::sleep(20);
    }
    if (auto* listeners = m_listeners.exchange(nullptr))
        listeners->call([](XDravikControlCommandListener& listener) { listener.XProcessDeviceReset(); });
}

// ---- Construction ------------------------------------------------------------------------------

XDravikService::XDravikService() : juce::Thread("Dravik Network Service") {}

XDravikService::~XDravikService()
{
    XstopService();
    stopThread(3 * C_serviceTurnMs);
    XstopClient();
    m_resetProcessor.stopThread(2 * XDravikResetProcessor::C_resetDelayMs);
}

XDravikService* XDravikService::XgetInstance()
{
    // Built on first use rather than before main: its members reach the settings and the
    // network singletons, which must exist first.
    static XDravikService instance;
    return &instance;
}

// ---- Service side ------------------------------------------------------------------------------

std::unique_ptr<XTCPServer> XDravikService::xcreateTCPServer(int port, const char* name, bool logStart, bool logged,
                                                             juce::Array<int>* failedPorts, bool& failed)
{
    const juce::String prefix("XDravikService::XstartService: ");
    const juce::String portText(" port " + juce::String(port));
    if (logged && logStart)
        logError(prefix + "Starting TCP " + juce::String(name).toLowerCase() + " server" + portText);

    bool ok = false;
    auto server = std::make_unique<XTCPServer>(port, NetworkProtocol_Dravik, ok);
    if (ok)
    {
        if (logged)
            logError(prefix + "Successfully start TCP " + name + " Server" + portText);
        server->XaddServerListener(this);
        server->startThread();
        if (logged)
            logError(prefix + "Successfully start TCP " + name + " Server Thread" + portText);
    }
    else
    {
        if (logged)
            logError(prefix + "TCP " + juce::String(name).toLowerCase() + " server start failure" + portText);
        if (failedPorts != nullptr)
            failedPorts->add(port);
        failed = true;
    }
    // A server that could not listen stays in its place, unstarted, until the next stop.
    return server;
}

void XDravikService::xcreateUDPServer(juce::Array<int>* failedPorts, bool& failed)
{
    bool ok = false;
    m_udpServer = std::make_unique<XUDPDravikServer>(C_udpPort, ok);
    if (ok)
    {
        m_udpServer->XaddServerListener(this);
        m_udpServer->startThread();
    }
    else
    {
        if (failedPorts != nullptr)
            failedPorts->add(C_udpPort);
        failed = true;
    }
}

bool XDravikService::XstartService(XDeviceID* identity, bool server, bool deviceInfoQuery, bool heartbeat, bool filter,
                                   juce::Array<int>& failedPorts)
{
    failedPorts.clearQuick();
    if (identity == nullptr)
    {
        XstopService();
        logError("XDravikService::XstartService: no own identity given. Service not started!");
        return false;
    }
    // What an earlier start opened goes; the stop flag is left alone, so that a service thread
    // that wakes meanwhile never takes this restart for a stop and ends for good.
    xstartStopDeviceHeartBeat(false);
    xstopServers();
    xstopGroupProcessors();

    m_ownIdentity = identity;
    {
        const juce::ScopedLock lock(m_ownMacLock);
        m_ownMacText = XUtility::XconvertMacAddressToString(identity->XgetDeviceMac().data());
    }

    {
        const juce::ScopedLock lock(m_frameLock);
        m_statusCache = -1;
    }
    xupdateSystemHeartBeatAndKeepAliveMessage();
    {
        const juce::ScopedLock lock(m_frameLock);
        m_deviceInfoRequest.XinitializeMessage(DravikCommand_DevInfo);
        m_deviceInfoRequest.XaddStringSystemSegment(DravikCommand_DevInfo, DravikTarget_Int_SrcMac, xgetOwnMacText());
        m_deviceInfoRequest.XaddStringSystemSegment(DravikCommand_DevInfo, DravikTarget_Int_DestMac,
                                                    XDravikMessage::C_systemBroadcastMac);
    }
    XupdateSystemDeviceInfoMessage();

    m_stop = false;
    m_server = server;
    m_deviceInfoQuery = deviceInfoQuery;
    m_heartbeat = heartbeat;
    m_filter = filter;

    bool failed = false;
    if (server)
    {
        {
            const juce::ScopedWriteLock lock(m_connectionLock);
            m_acceptUpdateConnections = true;
        }
        m_controlServer = xcreateTCPServer(C_controlPort, "Control", false, true, &failedPorts, failed);
        m_updateServer = xcreateTCPServer(C_updatePort, "Update", true, true, &failedPorts, failed);
        m_groupServer = xcreateTCPServer(C_groupPort, "group", true, true, &failedPorts, failed);
    }
    xcreateUDPServer(&failedPorts, failed);

    // A client-only program never announces itself.
    xstartStopDeviceHeartBeat(server && heartbeat);
    return !failed;
}

void XDravikService::xstopServers()
{
    // Update connections leave the table before their processors are deleted, and no push
    // can be under way on them then (pushes hold the read lock while they write).
    {
        const juce::ScopedWriteLock lock(m_connectionLock);
        m_acceptUpdateConnections = false;
        m_connections.clear();
        m_connectionIDs.Xcleanup();
    }

    for (auto* server : { m_controlServer.get(), m_updateServer.get(), m_groupServer.get() })
        if (server != nullptr && server->isThreadRunning())
            server->XstopServer();
    // The UDP server's receive thread ends first: a datagram arriving during the stop (the
    // last heartbeat comes back to this very server) must not start a processor while the
    // pool is being handed to the clean-up.
    if (m_udpServer != nullptr)
    {
        m_udpServer->stopThread(C_serverStopTimeoutMs);
        m_udpServer->XstopServer();
    }

    for (auto* slot : { &m_controlServer, &m_updateServer, &m_groupServer })
    {
        if (*slot == nullptr)
            continue;
        xstopServerThread(**slot);
        (*slot)->XremoveServerListener(this);
        slot->reset();
    }
    if (m_udpServer != nullptr)
    {
        m_udpServer->XremoveServerListener(this);
        m_udpServer.reset();
    }
}

void XDravikService::xstopServerThread(XTCPServer& server)
{
    // A server whose thread had not yet begun when it was stopped may still sit in its accept
    // wait: it is woken with a connection until it sees the exit request.
    server.signalThreadShouldExit();
    const auto end = juce::Time::getMillisecondCounterHiRes() + C_serverStopTimeoutMs;
    while (!server.waitForThreadToExit(C_serverWakeIntervalMs) && juce::Time::getMillisecondCounterHiRes() < end)
    {
        juce::StreamingSocket wake;
        if (wake.connect("127.0.0.1", server.XgetPort(), C_serverWakeIntervalMs))
            wake.close();
    }
}

void XDravikService::xstopGroupProcessors()
{
    const juce::ScopedLock lock(m_processorListLock);
    {
        // The senders end after the send each one is making.
        const juce::ScopedLock sendLock(m_groupSendLock);
        m_pendingGroupSends.clear();
    }
    for (auto* processor : m_groupProcessors)
    {
        processor->stopThread(C_serverStopTimeoutMs);
        delete processor;
    }
    m_groupProcessors.clear();
}

bool XDravikService::XstopService()
{
    xstartStopDeviceHeartBeat(false);
    xstopServers();
    m_stop = true;
    xstopGroupProcessors();
    return true;
}

bool XDravikService::XsuspendService()
{
    xstartStopDeviceHeartBeat(false);
    XstopClient();
    xstopServers();
    xstopGroupProcessors();
    return true;
}

bool XDravikService::XresumeServie()
{
    m_stop = false;
    XstartClient();
    bool failed = false;
    if (m_server)
    {
        {
            const juce::ScopedWriteLock lock(m_connectionLock);
            m_acceptUpdateConnections = true;
        }
        m_controlServer = xcreateTCPServer(C_controlPort, "Control", false, false, nullptr, failed);
        m_updateServer = xcreateTCPServer(C_updatePort, "Update", true, false, nullptr, failed);
        m_groupServer = xcreateTCPServer(C_groupPort, "group", true, false, nullptr, failed);
    }
    xcreateUDPServer(nullptr, failed);
    xstartStopDeviceHeartBeat(m_server && m_heartbeat);
    return true;
}

// ---- Client side -------------------------------------------------------------------------------

bool XDravikService::XstartClient()
{
    XstopClient();

    // The pools borrow this frame as their periodic message; it changes only while they are
    // down.
    m_startupKeepAlive.XinitializeMessage(DravikCommand_KeepAlive);
    uint32_t length = 0;
    const char* keepAlive = m_startupKeepAlive.XgetOutgoingMessageBuffer(length);

    ClientSide created;
    created.control = new XTCPDravikClient();
    created.control->XoverrideTiming(m_clientTiming);
    created.control->XaddDravikMessageListener(this);
    created.control->XstartClient(false, keepAlive, length);

    created.update = new XTCPDravikClient();
    created.update->XoverrideTiming(m_clientTiming);
    created.update->XaddDravikMessageListener(this);
    created.update->XstartClient(true, keepAlive, length);

    // Every group message makes a connection of its own, dropped at the next tick.
    created.group = new XTCPDravikClient();
    created.group->XoverrideTiming(m_clientTiming);
    created.group->XoverrideConnectionIdleTimeoutValue(-1);
    created.group->XstartClient(false, keepAlive, length);

    created.udp = new XUDPClient();
    created.udp->XstartClient();

    const juce::ScopedWriteLock lock(m_clientLock);
    m_clients = created;
    return true;
}

bool XDravikService::XstopClient()
{
    ClientSide old;
    {
        const juce::ScopedReadLock lock(m_clientLock);
        old = m_clients;
    }
    if (old.control == nullptr && old.update == nullptr && old.group == nullptr && old.udp == nullptr)
        return true;

    // The pools are stopped before the write lock is taken: their connection threads may be
    // handing a frame to this service, which takes the read lock, and stopping waits for them.
    for (auto* pool : { old.control, old.update })
    {
        if (pool == nullptr)
            continue;
        pool->XremoveDravikMessageListener(this);
        pool->XreleaseAllConnections();
        pool->XstopClient();
    }
    if (old.udp != nullptr)
        old.udp->XstopClient();

    {
        // Waits for requests still running on the stopped pools, and for a group message
        // being handed to the group senders: from here on none is.
        const juce::ScopedWriteLock lock(m_clientLock);
        m_clients = ClientSide();
    }
    // Group senders use the group pool: they end before it goes.
    xstopGroupProcessors();
    if (old.group != nullptr)
    {
        old.group->XreleaseAllConnections();
        old.group->XstopClient();
    }
    delete old.control;
    delete old.update;
    delete old.group;
    delete old.udp;
    return true;
}

void XDravikService::XsetClientTiming(const XTCPDravikClientTiming& timing)
{
    m_clientTiming = timing;
    const juce::ScopedReadLock lock(m_clientLock);
    for (auto* pool : { m_clients.control, m_clients.update, m_clients.group })
        if (pool != nullptr)
            pool->XoverrideTiming(timing);
}

// ---- Listeners ---------------------------------------------------------------------------------

void XDravikService::XaddDeviceServiceListener(XDravikDeviceServiceListener* listener)
{
    m_deviceListeners.add(listener);
}

void XDravikService::XremoveDeviceServiceListener(XDravikDeviceServiceListener* listener)
{
    m_deviceListeners.remove(listener);
}

void XDravikService::XaddDSPServiceListener(XDravikDSPServiceListener* listener)
{
    m_dspListeners.add(listener);
}

void XDravikService::XremoveDSPServiceListener(XDravikDSPServiceListener* listener)
{
    m_dspListeners.remove(listener);
}

void XDravikService::XaddControlCommandListener(XDravikControlCommandListener* listener)
{
    m_controlListeners.add(listener);
}

void XDravikService::XremoveControlCommandListener(XDravikControlCommandListener* listener)
{
    m_controlListeners.remove(listener);
}

void XDravikService::XaddInterestedDeviceList(const juce::Array<uint64_t>& deviceIDs)
{
    const juce::ScopedLock lock(m_interestedLock);
    m_interestedDevices = deviceIDs;
}

void XDravikService::XclearInterestedDevicesList()
{
    const juce::ScopedLock lock(m_interestedLock);
    m_interestedDevices.clear();
}

void XDravikService::XcheckMessageFilter(XNetworkProtocol, const uint8_t*, uint32_t, bool*) {}

// ---- Service thread ----------------------------------------------------------------------------

void XDravikService::run()
{
    XThreadName::XnameCurrentThread(getThreadName());
    m_stop = false;
    try
    {
        while (!threadShouldExit() && !m_stop)
        {
            wait(C_serviceTurnMs);
            if (threadShouldExit())
                break;
            if (m_heartbeatOn && m_ownIdentity.load() != nullptr)
                xsendSystemHeartBeat();
            xcheckGroupDeviceOnline();
            xremoveGroupProcessors();
        }
    }
    catch (...)
    {
        logError("XDravikService->run: Exception detected! Skipping...");
    }
}

// ---- Frame helpers -----------------------------------------------------------------------------

std::unique_ptr<XDravikMessage> XDravikService::xcreateMessage(OrvaneDravikCommandID command)
{
    const uint8_t form = command < DravikCommand_Count ? XDravikMessage::C_protocolCommandMsgType[command]
                                                       : uint8_t(DravikMessageType_Numeric);
    switch (form)
    {
        case DravikMessageType_String:
            return std::make_unique<XDravikStringMessage>();
        case DravikMessageType_Binary:
            return std::make_unique<XDravikBinaryMessage>();
        default:
            return std::make_unique<XDravikNumericMessage>();
    }
}

void XDravikService::xcopyToReply(const void* bytes, uint32_t length, juce::MemoryBlock& reply, uint32_t* replyLength)
{
    if (replyLength == nullptr)
        return;
    if (bytes == nullptr || length == 0)
    {
        *replyLength = 0;
        return;
    }
    if (reply.getSize() < length)
        reply.setSize(length);
    reply.copyFrom(bytes, 0, length);
    *replyLength = length;
}

void XDravikService::xwriteMessageReply(const XDravikMessage& message, juce::MemoryBlock& reply, uint32_t* replyLength)
{
    uint32_t length = 0;
    const char* bytes = message.XgetOutgoingMessageBuffer(length);
    xcopyToReply(bytes, length, reply, replyLength);
}

void XDravikService::xwriteErrorReply(int code, juce::MemoryBlock& reply, uint32_t* replyLength)
{
    XDravikNumericMessage error;
    error.XinitializeMessage(DravikCommand_Error);
    error.XaddNumericSystemSegment(DravikCommand_Error, DravikTarget_Int_Error, code);
    xwriteMessageReply(error, reply, replyLength);
}

void XDravikService::xcopyPrebuiltFrame(const XDravikMessage& frame, juce::MemoryBlock& reply, uint32_t* replyLength)
{
    const juce::ScopedLock lock(m_frameLock);
    xwriteMessageReply(frame, reply, replyLength);
}
