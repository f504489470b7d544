#include "service/XIP232Service.h"

#include "foundation/XLogger.h"
#include "network/XIP232Message.h"

std::unique_ptr<XIP232Service> XIP232Service::C_Singleton;
juce::CriticalSection XIP232Service::C_singletonLock;
const char* const XIP232Service::C_broadcastIP = "255.255.255.255";
const char XIP232Service::C_discoverRequest[41] = "0123456789012345678901234567890123456789";

namespace
{
void logError(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}
} // namespace

XIP232Service* XIP232Service::XgetInstance()
{
    const juce::ScopedLock lock(C_singletonLock);
    if (C_Singleton == nullptr)
        C_Singleton = std::make_unique<XIP232Service>();
    return C_Singleton.get();
}

void XIP232Service::XclearInstance()
{
    const juce::ScopedLock lock(C_singletonLock);
    C_Singleton.reset();
}

XIP232Service::XIP232Service() : juce::Thread("RO232 Network Service")
{
}

XIP232Service::~XIP232Service()
{
    m_stop = true;
    signalThreadShouldExit();
    notify();
    stopThread(C_loopStepMs * 4 + 1000);
    XstopClient();
    xcloseServer();
}

bool XIP232Service::xopenServer()
{
    bool ok = false;
    auto server = std::make_unique<XUDPIP232Server>(C_port, ok);
    if (ok)
    {
        server->XaddServerListener(this);
        server->startThread();
    }
    const juce::ScopedLock lock(m_lock);
    m_server = std::move(server);
    return ok;
}

void XIP232Service::xcloseServer()
{
    std::unique_ptr<XUDPIP232Server> server;
    {
        const juce::ScopedLock lock(m_lock);
        server = std::move(m_server);
    }
    if (server == nullptr)
        return;
    server->XstopServer();
    server->signalThreadShouldExit();
    server->waitForThreadToExit(C_stopWaitMs);
    server->XremoveServerListener(this);
}

bool XIP232Service::XstartService(XDeviceID* ownIdentity)
{
    m_stop = false;
    m_countdownMs = m_discoveryIntervalMs.load();
    if (!xopenServer())
        return false;
    m_ownIdentity = ownIdentity;
    return true;
}

bool XIP232Service::XstartClient()
{
    auto client = std::make_unique<XUDPClient>(C_port);
    client->XstartClient();
    const juce::ScopedLock lock(m_lock);
    m_client = std::move(client);
    return true;
}

bool XIP232Service::XstopClient()
{
    std::unique_ptr<XUDPClient> client;
    {
        const juce::ScopedLock lock(m_lock);
        client = std::move(m_client);
    }
    if (client != nullptr)
        client->XstopClient();
    return true;
}

bool XIP232Service::XstopService()
{
    xcloseServer();
    m_stop = true;
    notify();
    return true;
}

bool XIP232Service::XsuspendService()
{
    XstopClient();
    xcloseServer();
    return true;
}

bool XIP232Service::XresumeServie()
{
    m_stop = false;
    XstartClient();
    xopenServer();
    return true;
}

void XIP232Service::xsendDiscoveryMessage()
{
    const juce::ScopedLock lock(m_lock);
    if (m_client == nullptr)
    {
        logError("XIP232Service->xsendDiscoveryMessage: UDP Client not available. Send Aborted!");
        return;
    }
    if (!m_client->XsendMessage(C_broadcastIP, C_port, C_discoverRequest, 40))
        logError("XIP232Service->xsendDiscoveryMessage: Error writing UDP message to remote");
}

bool XIP232Service::XsendRO232Config(const XIP232DeviceID* identity)
{
    {
        const juce::ScopedLock lock(m_lock);
        if (identity == nullptr || m_client == nullptr)
        {
            logError("XIP232Service->XsendRO232Config: Error sending UDP message to remote");
            return false;
        }
        uint8_t record[XIP232ConfigMessage::C_size] = {};
        XIP232ConfigMessage message;
        uint16_t offset = 0;
        message.XinitializeMessage(offset, record, sizeof(record));
        if (!message.XloadMessage(identity))
        {
            logError("XIP232Service->XsendRO232Config: Error sending UDP message to remote");
            return false;
        }
        if (!m_client->XsendMessage(C_broadcastIP, C_port, record, sizeof(record)))
        {
            logError("XIP232Service->XsendRO232Config: Error writing UDP message to remote");
            return false;
        }
    }
    juce::Thread::sleep(C_configToDiscoveryMs);
    xsendDiscoveryMessage();
    return true;
}

void XIP232Service::run()
{
    m_stop = false;
    try
    {
        while (!threadShouldExit() && !m_stop)
        {
            if (m_countdownMs >= m_discoveryIntervalMs)
            {
                m_countdownMs = 0;
                xsendDiscoveryMessage();
            }
            wait(C_loopStepMs);
            m_countdownMs += C_loopStepMs;
        }
    }
    catch (...)
    {
        logError("XIP232Service->run: Exception detected! Skipping...");
    }
}

void XIP232Service::XtcpMessageHandler(int, const juce::MemoryBlock&, uint32_t, juce::MemoryBlock&,
                                       uint32_t* replyLength, uint8_t*)
{
    if (replyLength != nullptr)
        *replyLength = 0;
    logError("XIP232Service->XtcpMessageHandler: Do not expect TCP message received");
}

void XIP232Service::XudpMessageHandler(const juce::MemoryBlock& data, uint32_t length, uint8_t*)
{
    if (length < XIP232ReplyMessage::C_size || data.getSize() < XIP232ReplyMessage::C_size)
        return;
    XIP232DeviceID identity;
    XIP232ReplyMessage reply;
    uint16_t offset = 0;
    reply.XinitializeMessage(offset, static_cast<uint8_t*>(const_cast<void*>(data.getData())),
                             static_cast<unsigned int>(data.getSize()));
    reply.XreadMessage(&identity);
    m_listeners.call([&](XIP232DeviceServiceListener& listener) {
        listener.XIP232DeviceInfoReceived(identity.XgetDeviceID(), &identity, true);
    });
}
