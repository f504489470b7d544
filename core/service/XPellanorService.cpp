// Lifecycle of the Pellanor service: start and stop of the servers and the clients, the
// listener lists and the devices of interest, the service thread with the heartbeat and the
// device information, and the three UDP senders.
#include "service/XPellanorService.h"

#include "foundation/XLogger.h"
#include "network/XBroadcastAddress.h"
#include "network/XTCPPellanorProcessor.h"
#include "setting/XSystemSetting.h"

namespace
{
void logError(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}
} // namespace

const unsigned char XPellanorService::C_broadcastDestMac[6] = { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF };

const char* const XPellanorService::C_receivingBulkLoadFileName[PellanorBulkLoad_Count] = {
    "TempNetlistReceiveBuffer", "TempSchematicReceiveBuffer", "TempDigitalUpgradeReceiveBuffer",
    "TempPresetReceiveBuffer",  "TempFileReceiveBuffer",      "TempPanelMiniReceiveBuffer"
};

// ---- Construction ------------------------------------------------------------------------------

XPellanorService::XPellanorService() : juce::Thread("Pellanor Network Service")
{
    uint16_t offset = 0;
    m_heartbeatFrame.XinitializeMessage(offset, nullptr, 0);
    m_deviceInfoFrame.XinitializeMessage(offset, nullptr, 0);
}

XPellanorService::~XPellanorService()
{
    // Whatever still runs is stopped, so that no server or thread calls into a dead object.
    XstopService();
    stopThread(3 * C_heartbeatIntervalMs);
    XstopClient();
}

XPellanorService* XPellanorService::XgetInstance()
{
    // Built on first use rather than before main: its members reach the settings and the
    // network singletons, which must exist first.
    static XPellanorService instance;
    return &instance;
}

// ---- Service side ------------------------------------------------------------------------------

std::unique_ptr<XUDPPellanorServer> XPellanorService::xcreateUDPServer(int port, bool filtered,
                                                                       juce::Array<int>* failedPorts, bool& failed)
{
    bool ok = false;
    auto server = std::make_unique<XUDPPellanorServer>(port, ok);
    if (ok)
    {
        server->XaddServerListener(this);
        if (filtered)
        {
            server->XaddMessageFilterListener(this);
            server->XsetMessageFilter(true);
        }
        server->startThread();
    }
    else
    {
        if (failedPorts != nullptr)
            failedPorts->add(port);
        failed = true;
    }
    // A server that could not listen stays in its place, unstarted, until the next stop.
    return server;
}

bool XPellanorService::xcreateServers(juce::Array<int>* failedPorts)
{
    bool failed = false;
    if (m_server)
    {
        bool ok = false;
        m_tcpServer = XTCPPellanorProcessor::XcreateTCPServer(C_tcpPort, ok);
        if (ok && m_tcpServer != nullptr)
        {
            m_tcpServer->XaddServerListener(this);
            m_tcpServer->startThread();
        }
        else
        {
            if (failedPorts != nullptr)
                failedPorts->add(C_tcpPort);
            failed = true;
        }
    }
    m_udpServer = xcreateUDPServer(C_udpPort, false, failedPorts, failed);
    m_udpDSPServer = xcreateUDPServer(C_udpDSPPort, true, failedPorts, failed);
    m_udpAuxServer = xcreateUDPServer(C_udpAuxPort, false, failedPorts, failed);
    return !failed;
}

bool XPellanorService::XstartService(XDeviceID* identity, bool server, bool heartbeat, juce::Array<int>& failedPorts)
{
    // What an earlier start opened goes; the stop flag is left alone, so that a service thread
    // that wakes meanwhile never takes this restart for a stop.
    xstartStopDeviceHeartBeat(false);
    xstopServers();
    failedPorts.clearQuick();

    {
        const juce::ScopedLock lock(m_frameLock);
        uint16_t offset = 0;
        m_heartbeatFrame.XinitializeMessage(offset, nullptr, 0);
        m_heartbeatFrame.XloadCommand(C_heartbeatCommand, 0, static_cast<uint16_t>(m_statusCache));

        // The frame keeps this content until the next start: a later change of the identity
        // reaches the devices only then.
        m_deviceInfoFrame.XinitializeMessage(offset, nullptr, 0);
        m_deviceInfoFrame.XloadCommand(C_deviceInfoCommand, 0, 0);
        m_deviceInfoFrame.XloadDeviceInfo(identity);
    }

    m_stop = false;
    m_server = server;
    m_heartbeat = heartbeat;

    const bool opened = xcreateServers(&failedPorts);

    m_ownIdentity = identity;
    XPellanorMessage::XsetSystemDevice(identity);

    // Only a program that is a Pellanor device itself announces itself.
    xstartStopDeviceHeartBeat(server && heartbeat);
    return opened;
}

void XPellanorService::xstopTCPServerThread(XTCPServer& server)
{
    // A server whose thread had not yet begun when it was stopped may still sit in its accept
    // wait: it is woken with a connection until it sees the exit request.
    server.signalThreadShouldExit();
    const auto end = juce::Time::getMillisecondCounterHiRes() + C_serverStopTimeoutMs;
    while (!server.waitForThreadToExit(100) && juce::Time::getMillisecondCounterHiRes() < end)
    {
        juce::StreamingSocket wake;
        if (wake.connect("127.0.0.1", server.XgetPort(), 100))
            wake.close();
    }
}

void XPellanorService::xstopServers()
{
    if (m_udpDSPServer != nullptr)
        m_udpDSPServer->XremoveMessageFilterListener(this);

    // Every server is stopped first, then each one's thread, and the server goes. A UDP server
    // that is stopped starts no delivery of a datagram its thread still reads.
    const auto udpServers = { &m_udpServer, &m_udpDSPServer, &m_udpAuxServer };
    if (m_tcpServer != nullptr)
        m_tcpServer->XstopServer();
    for (auto* slot : udpServers)
        if (*slot != nullptr)
            (*slot)->XstopServer();

    if (m_tcpServer != nullptr)
    {
        xstopTCPServerThread(*m_tcpServer);
        m_tcpServer->XremoveServerListener(this);
        m_tcpServer.reset();
        // The server deletes its connections without telling us, so no load begun on one of
        // them can be finished any more: free the kinds (what was received stays in the
        // receive files until the next load of each kind replaces it).
        xabandonBulkLoads(C_allConnections);
    }
    for (auto* slot : udpServers)
    {
        if (*slot == nullptr)
            continue;
        (*slot)->stopThread(C_serverStopTimeoutMs);
        (*slot)->XremoveServerListener(this);
        slot->reset();
    }
}

bool XPellanorService::XstopService()
{
    xstartStopDeviceHeartBeat(false);
    xstopServers();
    // The thread sees the flag when its current sleep ends: a start before then keeps it.
    m_stop = true;
    return true;
}

bool XPellanorService::XsuspendService()
{
    xstartStopDeviceHeartBeat(false);
    XstopClient();
    xstopServers();
    return true;
}

bool XPellanorService::XresumeServie()
{
    m_stop = false;
    XstartClient();
    (void) xcreateServers(nullptr);
    xstartStopDeviceHeartBeat(m_server && m_heartbeat);
    return true;
}

int XPellanorService::XgetNumberOfUDPServers() const
{
    int count = 0;
    for (const auto* server : { m_udpServer.get(), m_udpDSPServer.get(), m_udpAuxServer.get() })
        count += server != nullptr && server->isThreadRunning();
    return count;
}

// ---- Client side -------------------------------------------------------------------------------

bool XPellanorService::XstartClient()
{
    XstopClient();

    auto* tcp = new XTCPClient();
    tcp->XoverrideReplyTimeoutValue(m_replyTimeoutMs);
    tcp->XstartClient();
    auto* udp = new XUDPClient();
    udp->XstartClient();

    const juce::ScopedWriteLock lock(m_clientLock);
    m_tcpClient = tcp;
    m_udpClient = udp;
    return true;
}

bool XPellanorService::XstopClient()
{
    XTCPClient* tcp = nullptr;
    XUDPClient* udp = nullptr;
    {
        // Waits for the requests still running on the clients.
        const juce::ScopedWriteLock lock(m_clientLock);
        tcp = m_tcpClient;
        udp = m_udpClient;
        m_tcpClient = nullptr;
        m_udpClient = nullptr;
    }
    if (tcp != nullptr)
    {
        tcp->XreleaseAllConnections();
        tcp->XstopClient();
        delete tcp;
    }
    if (udp != nullptr)
    {
        udp->XstopClient();
        delete udp;
    }
    return true;
}

bool XPellanorService::XisClientRunning() const
{
    const juce::ScopedReadLock lock(m_clientLock);
    return m_tcpClient != nullptr && m_udpClient != nullptr;
}

void XPellanorService::XsetReplyTimeout(int timeoutMs)
{
    m_replyTimeoutMs = timeoutMs;
    const juce::ScopedReadLock lock(m_clientLock);
    if (m_tcpClient != nullptr)
        m_tcpClient->XoverrideReplyTimeoutValue(timeoutMs);
}

// ---- Listeners and devices of interest ---------------------------------------------------------

void XPellanorService::XaddDeviceServiceListener(XPellanorDeviceServiceListener* listener)
{
    m_deviceListeners.add(listener);
}

void XPellanorService::XremoveDeviceServiceListener(XPellanorDeviceServiceListener* listener)
{
    m_deviceListeners.remove(listener);
}

void XPellanorService::XaddDSPServiceListener(XPellanorDSPServiceListener* listener)
{
    m_dspListeners.add(listener);
}

void XPellanorService::XremoveDSPServiceListener(XPellanorDSPServiceListener* listener)
{
    m_dspListeners.remove(listener);
}

void XPellanorService::XaddInterestedDSPBroadcastDeviceID(uint64_t deviceID)
{
    const juce::ScopedLock lock(m_interestLock);
    if (!m_interestSet.contains(deviceID))
        m_interestSet.set(deviceID, deviceID);
}

void XPellanorService::XremoveInterestedDSPBroadcastDeviceID(uint64_t deviceID)
{
    const juce::ScopedLock lock(m_interestLock);
    if (m_interestSet.contains(deviceID))
        m_interestSet.remove(deviceID);
}

bool XPellanorService::XisInterestedDSPBroadcastDeviceID(uint64_t deviceID) const
{
    const juce::ScopedLock lock(m_interestLock);
    return m_interestSet.contains(deviceID);
}

int XPellanorService::XgetNumberOfInterestedDSPBroadcastDevices() const
{
    const juce::ScopedLock lock(m_interestLock);
    return m_interestSet.size();
}

// ---- Service thread, heartbeat, device information ---------------------------------------------

void XPellanorService::run()
{
    m_stop = false;
    // An exception is logged and ends the thread.
    try
    {
        if (m_heartbeatOn)
            xsendSystemDeviceInfo();
        while (!threadShouldExit() && !m_stop)
        {
            wait(m_turnIntervalMs);
            if (threadShouldExit() || m_stop)
                break;
            xserviceTurn();
        }
    }
    catch (...)
    {
        logError("XPellanorService->run: Exception detected! Skipping...");
    }
}

void XPellanorService::xserviceTurn()
{
    if (m_heartbeatOn && m_ownIdentity.load() != nullptr)
        xsendSystemHeartBeat();
}

void XPellanorService::xstartStopDeviceHeartBeat(bool on)
{
    m_heartbeatOn = on;
}

bool XPellanorService::xsendSystemHeartBeat()
{
    {
        const juce::ScopedReadLock lock(m_clientLock);
        if (m_udpClient == nullptr)
        {
            logError("XPellanorService->xsendSystemHeartBeat: UDP Client not available. Send Aborted!");
            return false;
        }
    }

    auto* settings = XSystemSetting::XgetInstance();
    const auto status = static_cast<std::int32_t>(settings != nullptr ? settings->XgetSystemDeviceStatusFlag() : 0u);

    const juce::ScopedLock lock(m_frameLock);
    if (status != m_statusCache)
    {
        m_statusCache = status;
        // The sequence field carries the low 16 bits of the status word.
        m_heartbeatFrame.XloadCommand(C_heartbeatCommand, 0, static_cast<uint16_t>(status & 0xFFFF));
    }
    if (!xudpSendCommand(nullptr, &m_heartbeatFrame))
        logError("XPellanorService->xsendSystemHeartBeat: Error writing UDP message to remote");
    return true;
}

bool XPellanorService::xsendSystemDeviceInfo()
{
    bool clientReady = false;
    {
        const juce::ScopedReadLock lock(m_clientLock);
        clientReady = m_udpClient != nullptr;
    }
    if (!clientReady || m_ownIdentity.load() == nullptr)
    {
        logError("XPellanorService->xsendSystemDeviceInfo: UDP Client not available. Send Aborted!");
        return false;
    }

    const juce::ScopedLock lock(m_frameLock);
    if (!xudpSendCommandToAllInterfaces(nullptr, &m_deviceInfoFrame))
        logError("XPellanorService->xsendSystemDeviceInfo: Error writing UDP message to remote");
    return true;
}

// ---- UDP senders -------------------------------------------------------------------------------

juce::String XPellanorService::xudpTarget(XDeviceID* device)
{
    return device != nullptr ? device->XgetDeviceIPString() : juce::String(XBroadcastAddress::C_globalBroadcast);
}

const uint8_t* XPellanorService::xfinishUDPFrame(XDeviceID* device, XPellanorMessage* frame, uint16_t& size)
{
    size = 0;
    if (frame == nullptr || !frame->XisBound())
        return nullptr;
    frame->XupdateSourceDestMacAddress(device != nullptr ? device->XgetDeviceMac().data() : C_broadcastDestMac);
    frame->XupdatePortType(PellanorPortType_UDP);
    if (frame->XupdateMessageLengthAndCRC() == 0)
        return nullptr;
    return frame->XgetMessageBufferAndMessageLength(size);
}

bool XPellanorService::xudpSendCommand(XDeviceID* device, XPellanorMessage* frame)
{
    const juce::ScopedReadLock lock(m_clientLock);
    uint16_t size = 0;
    const uint8_t* bytes = m_udpClient != nullptr ? xfinishUDPFrame(device, frame, size) : nullptr;
    if (bytes == nullptr || size == 0 || !m_udpClient->XsendMessage(xudpTarget(device), C_udpPort, bytes, size))
    {
        logError("XPellanorService->xudpSendCommand: Error writing UDP message to remote");
        return false;
    }
    return true;
}

bool XPellanorService::xudpSendCommandToSpecificInterfaces(XDeviceID* device, const juce::String& interfaceAddress,
                                                           XPellanorMessage* frame)
{
    auto* settings = XSystemSetting::XgetInstance();
    if (settings == nullptr)
        return false;
    bool listed = false;
    {
        auto access = settings->XaccessSystemDevice();
        listed = settings->m_ownIPList.contains(interfaceAddress);
    }

    const juce::ScopedReadLock lock(m_clientLock);
    if (m_udpClient == nullptr)
    {
        logError("XPellanorService::xudpSendBroadcastCommandToSpecificInterfaces: *** Null udp client object :");
        return false;
    }
    uint16_t size = 0;
    const uint8_t* bytes = xfinishUDPFrame(device, frame, size);
    // An address that is not one of the own interfaces would bind nothing: the datagram then
    // leaves by the default interface.
    if (bytes == nullptr || size == 0
        || !m_udpClient->XsendMessageToInterface(xudpTarget(device), listed ? interfaceAddress : juce::String(),
                                                 C_udpPort, bytes, size))
    {
        logError("XPellanorService::xudpSendBroadcastCommandToSpecificInterfaces: *** Error writing UDP message to "
                 "interface :"
                 + interfaceAddress);
        return false;
    }
    return true;
}

bool XPellanorService::xudpSendCommandToAllInterfaces(XDeviceID* device, XPellanorMessage* frame)
{
    auto* settings = XSystemSetting::XgetInstance();
    juce::StringArray interfaces;
    if (settings != nullptr)
    {
        auto access = settings->XaccessSystemDevice();
        interfaces = settings->m_ownIPList;
    }

    const juce::ScopedReadLock lock(m_clientLock);
    uint16_t size = 0;
    const uint8_t* bytes = m_udpClient != nullptr ? xfinishUDPFrame(device, frame, size) : nullptr;
    if (bytes == nullptr || size == 0 || settings == nullptr)
    {
        logError("XPellanorService::xudpSendCommandToAllInterfaces: empty message. Abort!");
        return false;
    }

    const juce::String target = xudpTarget(device);
    // To every device, the default interface first: it reaches the network of the default
    // route even when the list of own addresses is stale.
    if (device == nullptr || interfaces.isEmpty())
    {
        if (!m_udpClient->XsendMessage(target, C_udpPort, bytes, size))
        {
            logError("XPellanorService::xudpSendCommandToAllInterfaces: *** Error writing UDP message to generic "
                     "interface");
            return false;
        }
        // Without own addresses that one datagram was all: it is not sent twice.
        if (interfaces.isEmpty())
            return true;
    }

    for (const auto& address : interfaces)
        if (!m_udpClient->XsendMessageToInterface(target, address, C_udpPort, bytes, size))
            logError("XPellanorService::xudpSendCommandToAllInterfaces: *** Error writing UDP message to interface :"
                     + address);
    return true;
}
