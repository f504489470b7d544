#include "network/XTCPServer.h"

#include "foundation/XLogger.h"
#include "foundation/XThreadName.h"
#include "network/XNetworkThreadCleanupManager.h"
#include "network/XNetworkTimerManager.h"
#include "network/XTCPControllerProcessor.h"
#include "network/XTCPDravikProcessor.h"
#include "network/XTCPPellanorProcessor.h"

#include <map>
#include <mutex>

namespace
{
constexpr int C_listenAttempts = 3;
constexpr int C_listenRetryMs = 1000;
constexpr int C_wakeConnectTimeoutMs = 3000;
constexpr int C_tickElapsedMs = 1000;

void logError(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}

template <typename Processor>
XTCPProcessor* makeProcessor(juce::StreamingSocket* socket, XServerProcessListener* server)
{
    return new Processor(socket, server);
}

/** The factories by protocol kind. Built on first use with the processor of every kind, so
    that a server never depends on anyone having registered one. RO232 records travel on UDP
    only: a TCP server of that kind, or of the unused one, speaks Pellanor. */
struct FactoryTable
{
    std::mutex lock;
    std::map<int, XTCPServer::XProcessorFactory> factories {
        { NetworkProtocol_Pellanor, &makeProcessor<XTCPPellanorProcessor> },
        { NetworkProtocol_IP232, &makeProcessor<XTCPPellanorProcessor> },
        { NetworkProtocol_Unused, &makeProcessor<XTCPPellanorProcessor> },
        { NetworkProtocol_Dravik, &makeProcessor<XTCPDravikProcessor> },
        { NetworkProtocol_Controller, &makeProcessor<XTCPControllerProcessor> },
        { NetworkProtocol_ExternalControl, &makeProcessor<XTCPDravik3rdPartyControlProcessor> },
    };
};

FactoryTable& factoryTable()
{
    static FactoryTable table;
    return table;
}
} // namespace

void XTCPServer::XregisterProcessorFactory(XNetworkProtocol protocol, XProcessorFactory factory)
{
    FactoryTable& table = factoryTable();
    const std::lock_guard<std::mutex> guard(table.lock);
    if (factory != nullptr)
        table.factories[static_cast<int>(protocol)] = factory;
    else
        table.factories.erase(static_cast<int>(protocol));
}

XTCPServer::XProcessorFactory XTCPServer::XgetProcessorFactory(XNetworkProtocol protocol)
{
    FactoryTable& table = factoryTable();
    const std::lock_guard<std::mutex> guard(table.lock);
    const auto found = table.factories.find(static_cast<int>(protocol));
    return found != table.factories.end() ? found->second : nullptr;
}

XTCPServer::XTCPServer(int port, XNetworkProtocol protocol, bool& ok)
    : juce::Thread("TCP Server Thread :" + juce::String(port)), m_port(port), m_protocol(protocol)
{
    logError("XTCPServer->XTCPServer: In New XTCPServer before new Streaming Socket port : " + juce::String(port));
    m_listeningSocket = std::make_unique<juce::StreamingSocket>();
    logError("XTCPServer->XTCPServer: Trying to Listen on Port : " + juce::String(port));

    ok = false;
    for (int attemptsLeft = C_listenAttempts; attemptsLeft > 0; --attemptsLeft)
    {
        if (m_listeningSocket->createListener(port, juce::String()))
        {
            logError("XTCPServer->XTCPServer: Port listen successful on Port : " + juce::String(port));
            ok = true;
            break;
        }
        logError("XTCPServer->XTCPServer: ****** Listen failed on Port : " + juce::String(port) + "  retry count : "
                 + juce::String(attemptsLeft));
        m_listeningSocket->close();
        juce::Thread::sleep(C_listenRetryMs);
    }

    if (ok && port == 0)
        m_port = m_listeningSocket->getBoundPort();
    if (!ok)
        m_listeningSocket.reset();

    logError("XTCPServer->XTCPServer: Server setup completed on Port : " + juce::String(port)
             + (ok ? "  SUCCESSFUL" : " *** FAILED ***"));
}

XTCPServer::~XTCPServer()
{
    m_stop = true;
    if (isThreadRunning())
    {
        // Closing a listener wakes its accept; the loop then sees the stop flag.
        signalThreadShouldExit();
        if (m_listeningSocket != nullptr)
            m_listeningSocket->close();
        (void) waitForThreadToExit(-1);
    }

    juce::Array<XTCPProcessor*> remaining;
    {
        const juce::ScopedLock lock(m_lock);
        remaining.swapWith(m_processors);
    }
    for (auto* processor : remaining)
    {
        processor->XstopProcessor();
        processor->signalThreadShouldExit();
        (void) processor->waitForThreadToExit(-1);
        delete processor;
    }
}

void XTCPServer::run()
{
    XThreadName::XnameCurrentThread(getThreadName());
    if (m_listeningSocket == nullptr)
    {
        logError("XTCPServer->run: Not able to run TCP Server Thread on port " + juce::String(m_port));
        return;
    }

    logError("XTCPServer->run: starting TCP Server processing for port " + juce::String(m_port));
    if (auto* timer = XNetworkTimerManager::XgetInstance())
        timer->XaddTimerListener(this);

    while (!threadShouldExit() && !m_stop)
    {
        try
        {
            logError("XTCPServer->run: waiting for new connection from port " + juce::String(m_port));
            juce::StreamingSocket* socket = m_listeningSocket->waitForNextConnection();
            logError("XTCPServer->run: detected new connection from port " + juce::String(m_port));

            if (socket == nullptr)
            {
                // A listener that fails at once must not spin; a stop request wakes the wait.
                if (!threadShouldExit() && !m_stop)
                    wait(20);
                continue;
            }

            const juce::ScopedLock accepting(m_acceptLock);
            // A connection that comes once the server is stopping, or its thread asked to end,
            // gets no processor: it is the wake-up connection of XstopServer or of an owner
            // that ends the loop before the stop, and a processor for it would reach the
            // listeners as a connection they must refuse.
            if (m_stop || threadShouldExit())
            {
                delete socket;
                break;
            }

            // Beyond the bound the connection is closed at once: each one served is a thread.
            if (!xhasRoomForConnection())
            {
                delete socket;
                continue;
            }

            if (XTCPProcessor* processor = xcreateProcessor(socket))
            {
                processor->startThread();
            }
            else
            {
                delete socket;
                logError("XTCPServer->run: Cannot create TCP Processor on port " + juce::String(m_port));
            }
        }
        catch (...)
        {
            logError("XTCPServer->run: Exception detected! Skipping message...");
        }
    }

    if (auto* timer = XNetworkTimerManager::XgetInstance())
        timer->XremoveTimerListener(this);
    logError("XTCPServer->run: Stopped TCP Server Thread on port " + juce::String(m_port));
}

bool XTCPServer::xhasRoomForConnection()
{
    // Connections that ended and wait for the tick to drop them hold no thread any more: a
    // client that opens and closes connections quickly is never refused for them.
    int served = 0;
    {
        const juce::ScopedLock lock(m_lock);
        for (auto* processor : m_processors)
            if (!processor->XisStopped())
                ++served;
    }
    const int bound = m_maxConnections;
    if (served < bound)
    {
        m_refusing = false;
        return true;
    }
    if (!m_refusing)
        logError("XTCPServer->run: " + juce::String(bound) + " connections are served on port " + juce::String(m_port)
                 + "; further connections are closed until one ends");
    m_refusing = true;
    return false;
}

XTCPProcessor* XTCPServer::xcreateProcessor(juce::StreamingSocket* socket)
{
    // Any kind without a processor of its own is served as kind 0, the Pellanor frames.
    XProcessorFactory factory = XgetProcessorFactory(m_protocol);
    if (factory == nullptr && m_protocol != NetworkProtocol_Pellanor)
        factory = XgetProcessorFactory(NetworkProtocol_Pellanor);
    XTCPProcessor* processor = factory != nullptr ? factory(socket, this) : nullptr;
    if (processor == nullptr)
    {
        logError("XTCPServer->xcreateProcessor: No connection processor for protocol "
                 + juce::String(static_cast<int>(m_protocol)) + " on port " + juce::String(m_port));
        return nullptr;
    }

    {
        const juce::ScopedLock lock(m_lock);
        m_processors.add(processor);
    }
    const int localPort = processor->XgetLocalPort();
    m_serverListeners.call([&](XServerListener& listener) { listener.XtcpConnectionCreatedHandler(processor, localPort); });
    return processor;
}

void XTCPServer::xremoveProcessor(XTCPProcessor* processor)
{
    if (processor == nullptr)
        return;
    XLogger::Xlog(XLOG_DEBUG, "XTCPServer->xremoveProcessor: Removing processor from TCP Server");
    {
        const juce::ScopedLock lock(m_lock);
        // A stop that came first has taken the processor and ends it itself.
        if (m_processors.removeFirstMatchingValue(processor) < 0)
            return;
    }
    const int localPort = processor->XgetLocalPort();
    m_serverListeners.call([&](XServerListener& listener) { listener.XtcpConnectionRemovedHandler(processor, localPort); });
    XNetworkThreadCleanupManager::XgetInstance()->XaddThreadToCleanup(processor);
}

void XTCPServer::XtimerCallback()
{
    juce::Array<XTCPProcessor*> ended;
    {
        const juce::ScopedLock lock(m_lock);
        const int timeout = m_idleTimeoutMs;
        for (auto* processor : m_processors)
            if (processor->XcheckAndCloseIdleProcessor(C_tickElapsedMs, timeout))
                ended.add(processor);
    }
    // Removed, and the listeners told, outside the server's lock, as every listener call of the
    // library: a listener may call back into the server under a lock of its own, which another
    // thread may hold while it waits for the server's lock (a service sending to a connection).
    for (auto* processor : ended)
        xremoveProcessor(processor);
}

void XTCPServer::XincomingTCPMessageHandler(int connectionID, const juce::MemoryBlock& message, uint32_t length,
                                            juce::MemoryBlock& reply, uint32_t* replyLength, uint8_t* flag)
{
    m_serverListeners.call([&](XServerListener& listener) {
        listener.XtcpMessageHandler(connectionID, message, length, reply, replyLength, flag);
    });
}

void XTCPServer::XincomingUDPMessageHandler(const juce::MemoryBlock&, uint32_t, uint8_t*)
{
    logError("XTCPServer->XincomingUDPMessageHandler: Unexpected UDP message");
}

void XTCPServer::XaddServerListener(XServerListener* listener)
{
    m_serverListeners.add(listener);
}

void XTCPServer::XremoveServerListener(XServerListener* listener)
{
    m_serverListeners.remove(listener);
}

void XTCPServer::XoverrideProcessorIdleTimeoutValue(int timeoutMs)
{
    m_idleTimeoutMs = timeoutMs;
}

void XTCPServer::XsetMaxConnections(int count)
{
    m_maxConnections = juce::jmax(1, count);
}

int XTCPServer::XgetNumberOfConnections() const
{
    const juce::ScopedLock lock(m_lock);
    return m_processors.size();
}

bool XTCPServer::XsendMessageToAllConnections(const void* data, uint32_t length)
{
    const juce::ScopedLock lock(m_lock);
    if (m_listeningSocket == nullptr)
    {
        logError("XTCPServer->XsendMessageToAllConnections: No socket to send on port " + juce::String(m_port));
        return false;
    }
    bool allSent = true;
    for (auto* processor : m_processors)
        allSent = processor->XsendMessage(data, length) && allSent;
    return allSent;
}

bool XTCPServer::XsendMessageToConnection(int connectionID, const void* data, uint32_t length)
{
    const juce::ScopedLock lock(m_lock);
    for (auto* processor : m_processors)
        if (processor->XgetConnectionID() == connectionID)
            return processor->XsendMessage(data, length);
    return false;
}

void XTCPServer::XstopServer()
{
    juce::Array<XTCPProcessor*> stopping;
    {
        const juce::ScopedLock accepting(m_acceptLock);
        const juce::ScopedLock lock(m_lock);
        if (m_listeningSocket == nullptr)
        {
            logError("XTCPServer->XstopServer: No socket to stop on port " + juce::String(m_port));
            return;
        }
        stopping.swapWith(m_processors);
        m_stop = true;
    }

    // The processors are waited for outside the server's lock: a listener busy on one of
    // them may be sending through this server right now, and would otherwise wait for the
    // lock while we wait for it.
    for (auto* processor : stopping)
    {
        processor->XstopProcessor();
        processor->signalThreadShouldExit();
        if (processor->waitForThreadToExit(C_processorStopTimeoutMs))
            delete processor;
        else
            XNetworkThreadCleanupManager::XgetInstance()->XaddThreadToCleanup(processor); // never killed
    }

    // Wake the accept loop so that it sees the stop flag.
    juce::StreamingSocket wake;
    if (wake.connect("127.0.0.1", m_port, C_wakeConnectTimeoutMs))
        wake.close();
}
