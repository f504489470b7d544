#include "network/XUDPServer.h"

#include "foundation/XLogger.h"
#include "foundation/XThreadName.h"
#include "network/XNetworkThreadCleanupManager.h"
#include "network/XNetworkTimerManager.h"
#include "network/XSocketIO.h"

#include <vector>

namespace
{
/** A processor waits up to this long between its checks, or until a datagram or its stop
    wakes it (both notify it). */
constexpr int C_processorWaitMs = 50;
constexpr int C_tickElapsedMs = 1000;

void logError(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}

juce::String quoted(juce::int64 value)
{
    return "\"" + juce::String(value) + "\"";
}
} // namespace

// ---- XUDPDeliveryGate -------------------------------------------------------------------

bool XUDPDeliveryGate::XenterDelivery()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_closed)
        return false;
    ++m_inFlight;
    return true;
}

void XUDPDeliveryGate::XleaveDelivery()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (--m_inFlight == 0)
        m_idle.notify_all();
}

void XUDPDeliveryGate::Xclose()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_closed = true;
}

void XUDPDeliveryGate::XcloseAndWait()
{
    std::unique_lock<std::mutex> guard(m_mutex);
    m_closed = true;
    m_idle.wait(guard, [this] { return m_inFlight == 0; });
}

// ---- XUDPProcessor ------------------------------------------------------------------------

XUDPProcessor::XUDPProcessor(XServerProcessListener* listener, std::shared_ptr<XUDPDeliveryGate> gate)
    : juce::Thread("UDP Processor Thread"), m_gate(std::move(gate))
{
    m_listeners.add(listener);
}

XUDPProcessor::~XUDPProcessor()
{
    XstopProcessor();
    signalThreadShouldExit();
    (void) waitForThreadToExit(-1);
}

bool XUDPProcessor::XprocessBuffer(XNetworkProtocol protocol, const uint8_t* data, uint32_t length)
{
    {
        const juce::ScopedLock lock(m_lock);
        if (!m_active || m_busy)
            return false;
        m_busy = true;
        m_protocol = protocol;
        m_length = length;
        if (m_data.getSize() < length)
            m_data.setSize(length);
        if (length > 0 && data != nullptr)
            m_data.copyFrom(data, 0, length);
    }
    notify();
    return true;
}

void XUDPProcessor::XstopProcessor()
{
    {
        const juce::ScopedLock lock(m_lock);
        m_stop = true;
    }
    notify();
}

bool XUDPProcessor::XcheckAndCloseIdleProcessor(int elapsedMs, int timeoutMs)
{
    const juce::ScopedLock lock(m_lock);
    if (!m_active)
        return true;
    if (m_busy)
        return false;
    m_idleTime += elapsedMs;
    if (m_idleTime > timeoutMs)
    {
        m_active = false;
        return true;
    }
    return false;
}

bool XUDPProcessor::XisActive() const
{
    const juce::ScopedLock lock(m_lock);
    return m_active;
}

bool XUDPProcessor::XisBusy() const
{
    const juce::ScopedLock lock(m_lock);
    return m_busy;
}

void XUDPProcessor::run()
{
    XThreadName::XnameCurrentThread(getThreadName());
    {
        const juce::ScopedLock lock(m_lock);
        m_stop = false;
    }

    for (;;)
    {
        bool deliver = false;
        bool held = false;
        uint32_t length = 0;
        {
            const juce::ScopedLock lock(m_lock);
            if (m_stop || threadShouldExit())
                break;
            held = m_active && m_busy;
            length = m_length;
            deliver = held && length != 0;
        }

        if (deliver && (m_gate == nullptr || m_gate->XenterDelivery()))
        {
            // The listener runs without the processor's lock, so the tick and the receive
            // thread never wait for it. The data block is not written while busy is set.
            uint8_t flag = 0;
            try
            {
                m_listeners.call([&](XServerProcessListener& listener) {
                    listener.XincomingUDPMessageHandler(m_data, length, &flag);
                });
            }
            catch (...)
            {
                logError("XUDPProcessor->run: Exception in message listener. Message skipped!");
            }
            if (m_gate != nullptr)
                m_gate->XleaveDelivery();
        }

        if (held)
        {
            const juce::ScopedLock lock(m_lock);
            m_length = 0;
            m_busy = false;
            m_idleTime = 0;
        }

        {
            const juce::ScopedLock lock(m_lock);
            if (m_stop)
                break;
            if (m_busy)
                continue; // a message came in meanwhile
        }
        wait(C_processorWaitMs);
    }
}

// ---- XUDPServer ---------------------------------------------------------------------------

XUDPServer::XUDPServer(int port, bool& ok) : XUDPServer(port, ok, XReceiveSettings {})
{
}

XUDPServer::XUDPServer(int port, bool& ok, const XReceiveSettings& settings)
    : juce::Thread("UDP Server Thread :" + juce::String(port)),
      m_port(port),
      m_receive(settings),
      m_gate(std::make_shared<XUDPDeliveryGate>())
{
    auto socket = std::make_unique<juce::DatagramSocket>(false);
    const bool bound = socket->getRawSocketHandle() >= 0 && socket->setEnablePortReuse(true) && socket->bindToPort(port);
    if (!bound)
    {
        logError("XUDPServer->XUDPServer: Cannot create datagram and bind to port " + juce::String(port) + ". Abort!");
        ok = false;
        return;
    }
    m_socket = std::move(socket);
    ok = true;
}

XUDPServer::~XUDPServer()
{
    // No processor may call into this object once it is gone; wait for calls under way.
    m_gate->XcloseAndWait();

    juce::Array<XUDPProcessor*> remaining;
    {
        const juce::ScopedLock lock(m_poolLock);
        remaining.swapWith(m_pool);
    }
    for (auto* processor : remaining)
    {
        processor->XstopProcessor();
        XNetworkThreadCleanupManager::XgetInstance()->XaddThreadToCleanup(processor);
    }
    xunregisterFromTimer();
}

void XUDPServer::xlogFromLoop(int level, const juce::String& text) const
{
    XLogger::Xlog(static_cast<XLogLevel>(level), juce::String(m_receive.logName) + "->run: " + text);
}

void XUDPServer::xrunReceiveLoop()
{
    XThreadName::XnameCurrentThread(getThreadName());
    if (m_socket == nullptr)
    {
        xlogFromLoop(XLOG_ERROR, "Not able to run UDP Server Thread on port " + juce::String(m_port));
        return;
    }

    xclearStopFlag();
    if (m_receive.onNetworkTick)
        xregisterWithTimer();

    std::vector<uint8_t> buffer(static_cast<size_t>(juce::jmax(1, m_receive.bufferSize)));
    while (!xshouldStop())
    {
        try
        {
            const int ready = m_socket->waitUntilReady(true, m_receive.waitMs);
            if (ready < 0)
            {
                if (m_receive.logSocketErrors)
                    xlogFromLoop(XLOG_ERROR, "***** UDP socket wait error ***** !");
                if (!xshouldStop())
                    wait(m_receive.waitMs); // a failing socket must not spin
                continue;
            }
            if (ready == 0)
                continue;
            // A datagram read after the stop would only be refused by the pool.
            if (xshouldStop())
                break;

            juce::String sender;
            int senderPort = 0;
            const int read = m_socket->read(buffer.data(), static_cast<int>(buffer.size()), false, sender, senderPort);
            if (read < 0)
            {
                if (m_receive.logSocketErrors)
                    xlogFromLoop(XLOG_ERROR, "***** UDP socket read error ***** !");
                continue;
            }
            if (read == 0)
                continue;
            xhandleDatagram(buffer.data(), read, sender, senderPort);
        }
        catch (...)
        {
            xlogFromLoop(XLOG_ERROR, "Exception detected! Skipping message...");
        }
    }

    if (m_receive.onNetworkTick)
        xunregisterFromTimer();
}

void XUDPServer::xhandleDatagram(const uint8_t* data, int length, const juce::String&, int)
{
    xpassToProcessor(m_receive.protocol, data, static_cast<uint32_t>(length));
}

void XUDPServer::xpassToProcessor(XNetworkProtocol protocol, const uint8_t* data, uint32_t length)
{
    try
    {
        if (!xassignProcessor(protocol, data, length))
            xlogFromLoop(XLOG_DEBUG, "Error Processing UDP message. Skipped!");
    }
    catch (...)
    {
        xlogFromLoop(XLOG_ERROR, "Exception detected! Skipping message...");
    }
}

void XUDPServer::xendReceiveLoop()
{
    signalThreadShouldExit();
    (void) waitForThreadToExit(-1);
}

void XUDPServer::xregisterWithTimer()
{
    if (auto* timer = XNetworkTimerManager::XgetInstance())
    {
        timer->XaddTimerListener(this);
        m_registeredWithTimer = true;
    }
}

void XUDPServer::xunregisterFromTimer()
{
    if (!m_registeredWithTimer)
        return;
    if (auto* timer = XNetworkTimerManager::XgetInstance())
        timer->XremoveTimerListener(this);
    m_registeredWithTimer = false;
}

bool XUDPServer::xassignProcessor(XNetworkProtocol protocol, const uint8_t* data, uint32_t length)
{
    const juce::ScopedLock lock(m_poolLock);
    // A datagram read just before a stop must not start a processor the stop never sees.
    if (m_stop)
        return false;

    for (auto* processor : m_pool)
        if (processor->XprocessBuffer(protocol, data, length))
            return true;

    if (m_pool.size() >= m_maxPoolSize)
    {
        logError("XUDPServer::xassignProcessor: Processor pool full. Current pool size:" + juce::String(m_pool.size())
                 + ". Message dropped!");
        return false;
    }

    // Every processor is busy and the pool has room: it grows by one.
    auto* processor = new XUDPProcessor(this, m_gate);
    (void) processor->XprocessBuffer(protocol, data, length);
    if (!processor->startThread())
    {
        delete processor;
        logError("XUDPServer::xassignProcessor: Cannot create thread. Current pool size:" + juce::String(m_pool.size()));
        return false;
    }
    m_pool.add(processor);
    return true;
}

void XUDPServer::xremoveProcessor(XUDPProcessor* processor)
{
    if (processor == nullptr)
        return;
    processor->XstopProcessor();
    {
        const juce::ScopedLock lock(m_poolLock);
        m_pool.removeFirstMatchingValue(processor);
    }
    XNetworkThreadCleanupManager::XgetInstance()->XaddThreadToCleanup(processor);
}

bool XUDPServer::xcheckMessageFilter(XNetworkProtocol protocol, const uint8_t* data, uint32_t length)
{
    if (!m_filterOn)
        return false;
    bool drop = false;
    m_filterListeners.call([&](XMessageFilterListener& listener) {
        bool dropThis = false;
        listener.XcheckMessageFilter(protocol, data, length, &dropThis);
        drop = drop || dropThis;
    });
    return drop;
}

void XUDPServer::XtimerCallback()
{
    const juce::ScopedLock lock(m_poolLock);
    // A copy: a removal must not make the loop skip the processor after it.
    const juce::Array<XUDPProcessor*> pool = m_pool;
    for (auto* processor : pool)
        if (processor->XcheckAndCloseIdleProcessor(C_tickElapsedMs, C_processorIdleTimeoutMs))
            xremoveProcessor(processor);
}

void XUDPServer::XincomingTCPMessageHandler(int, const juce::MemoryBlock&, uint32_t, juce::MemoryBlock&, uint32_t*,
                                            uint8_t*)
{
    logError("XUDPServer->XincomingTCPMessageHandler: Unexpected TCP message");
}

void XUDPServer::XincomingUDPMessageHandler(const juce::MemoryBlock& data, uint32_t length, uint8_t* flag)
{
    m_serverListeners.call([&](XServerListener& listener) { listener.XudpMessageHandler(data, length, flag); });
}

void XUDPServer::XstopServer()
{
    const juce::ScopedLock lock(m_poolLock);
    if (m_socket == nullptr)
    {
        logError("XUDPServer->XstopServer: No socket to stop on port " + juce::String(m_port));
        return;
    }
    for (auto* processor : m_pool)
    {
        processor->XstopProcessor();
        XNetworkThreadCleanupManager::XgetInstance()->XaddThreadToCleanup(processor);
    }
    m_pool.clear();
    m_gate->Xclose();
    m_stop = true;
}

void XUDPServer::XaddServerListener(XServerListener* listener)
{
    m_serverListeners.add(listener);
}

void XUDPServer::XremoveServerListener(XServerListener* listener)
{
    m_serverListeners.remove(listener);
}

void XUDPServer::XaddMessageFilterListener(XMessageFilterListener* listener)
{
    m_filterListeners.add(listener);
}

void XUDPServer::XremoveMessageFilterListener(XMessageFilterListener* listener)
{
    m_filterListeners.remove(listener);
}

void XUDPServer::XsetMessageFilter(bool on)
{
    m_filterOn = on;
}

int XUDPServer::XgetLocalServerPort() const
{
    if (m_socket == nullptr)
        return 0;
    return juce::jmax(0, m_socket->getBoundPort());
}

void XUDPServer::XsetMaximumProcessorPoolSize(int maximum)
{
    m_maxPoolSize = juce::jmax(1, maximum);
}

int XUDPServer::XgetProcessorPoolSize() const
{
    const juce::ScopedLock lock(m_poolLock);
    return m_pool.size();
}

bool XUDPServer::XsendMessage(const juce::String& host, int port, const void* data, uint32_t length)
{
    return xsendMessage(host, port, data, length, "XUDPServer", "");
}

bool XUDPServer::xsendMessage(const juce::String& host, int port, const void* data, uint32_t length, const char* className,
                              const char* failureTail)
{
    const juce::String method = juce::String(className) + "->XsendMessage: ";
    if (length > C_maxDatagramSize)
    {
        logError(method + "Message size " + quoted(length) + " exceed system maximum of " + quoted(C_maxDatagramSize));
        return false;
    }

    const auto* bytes = static_cast<const uint8_t*>(data);
    uint32_t remaining = length;
    int lastResult = 0;
    bool failed = false;
    bool thrown = false;

    try
    {
        const juce::ScopedLock lock(m_sendLock);
        while (remaining > 0)
        {
            // JUCE's own wait gives up at once while the receive thread waits on the socket.
            if (m_socket == nullptr || XSocketIO::XwaitUntilWritable(m_socket->getRawSocketHandle(), C_sendTimeoutMs) != 1)
            {
                failed = true;
                break;
            }
            lastResult = m_socket->write(host, port, bytes + (length - remaining), static_cast<int>(remaining));
            if (lastResult < 0)
            {
                failed = true;
                break;
            }
            remaining -= static_cast<uint32_t>(juce::jmin<juce::int64>(lastResult, remaining));
        }
    }
    catch (...)
    {
        failed = thrown = true;
    }

    if (failed)
    {
        const juce::String destination = host + ":" + juce::String(port);
        logError(method + (thrown ? "Exception writing UDP message to " : "Error writing UDP message to ") + destination
                 + " : error=" + juce::String(lastResult));
        logError(method + "Error sending to UDP port " + destination + failureTail);
        return false;
    }
    return true;
}
