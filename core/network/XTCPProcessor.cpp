#include "network/XTCPProcessor.h"

#include "foundation/XLogger.h"
#include "network/XSocketIO.h"

XTCPProcessor::XTCPProcessor(juce::StreamingSocket* socket, XServerProcessListener* listener)
    : juce::Thread("TCP Processor Thread"),
      m_socket(socket),
      // The accepted socket's own address: JUCE gives it the port the listener was asked for,
      // which is 0 for a listener on a port the system chose.
      m_localPort(socket != nullptr ? XSocketIO::XgetLocalPort(socket->getRawSocketHandle()) : 0)
{
    // A processor with a connection counts as running from the start: the server lists it
    // before its thread starts, and a tick in between must not take it for one that ended.
    m_stopped = (m_socket == nullptr);
    if (listener != nullptr)
        m_listeners.add(listener);
}

XTCPProcessor::~XTCPProcessor()
{
    signalThreadShouldExit();
    notify();
    (void) waitForThreadToExit(-1);
    if (m_socket != nullptr)
        m_socket->close();
}

bool XTCPProcessor::XsendMessage(const void* data, uint32_t length)
{
    if (m_socket == nullptr || !m_socket->isConnected())
        return false;
    {
        const juce::ScopedLock lock(m_lock);
        if (m_peerClosed)
            return false;
    }
    return xwriteFrame(data, length);
}

bool XTCPProcessor::xwriteFrame(const void* data, size_t length)
{
    const juce::ScopedLock lock(m_writeLock);
    if (XSocketIO::XwriteAll(xsocketHandle(), data, length, C_writeTimeoutMs))
        return true;
    // A frame that could not be written whole may have left a part of it on the wire: whatever
    // followed would be read as the rest of it. And a peer that took nothing for the whole wait
    // would make every later write wait as long, holding up the thread that writes (often one
    // that serves other connections too). The connection is ended instead, so the peer learns
    // of it and the writes after it fail at once.
    bool stopping = false;
    {
        const juce::ScopedLock state(m_lock);
        stopping = !m_stopped && !m_socketClosed;
    }
    if (stopping)
    {
        XLogger::Xlog(XLOG_DEBUG, "XTCPProcessor::xwriteFrame: The peer did not take a frame; closing the connection.");
        XstopProcessor();
    }
    return false;
}

bool XTCPProcessor::XcheckAndCloseIdleProcessor(int elapsedMs, int timeoutMs)
{
    const juce::ScopedLock lock(m_lock);
    if (m_stopped)
        return true;
    if (m_busy)
        return false;
    m_idleTime += elapsedMs;
    if (timeoutMs > 0 && m_idleTime > timeoutMs)
    {
        XstopProcessor();
        return true;
    }
    return false;
}

void XTCPProcessor::XstopProcessor()
{
    XLogger::Xlog(XLOG_DEBUG, "XTCPProcessor->XstopProcessor: Stopping TCP Processor Thread.");
    {
        const juce::ScopedLock lock(m_lock);
        m_stopped = true;
        // A stopped processor no longer counts toward the server's bound of connections, so it
        // must hold no thread: a reply under way to a peer that reads it slowly would keep
        // writing for as long as the peer keeps taking bytes. Shutting the connection down ends
        // that write (and any read) at once. Under the lock under which the socket is closed,
        // so the handle is still this connection's.
        if (!m_socketClosed)
            XSocketIO::XshutdownConnection(xsocketHandle());
    }
    notify();
}

int XTCPProcessor::XgetConnectionID() const
{
    const juce::ScopedLock lock(m_lock);
    return m_connectionID;
}

void XTCPProcessor::XsetConnectionID(int connectionID)
{
    const juce::ScopedLock lock(m_lock);
    m_connectionID = connectionID;
}

bool XTCPProcessor::XisStopped() const
{
    const juce::ScopedLock lock(m_lock);
    return m_stopped;
}

bool XTCPProcessor::XisBusy() const
{
    const juce::ScopedLock lock(m_lock);
    return m_busy;
}

int XTCPProcessor::XgetIdleTime() const
{
    const juce::ScopedLock lock(m_lock);
    return m_idleTime;
}

int XTCPProcessor::xreadAvailable(void* buffer, size_t maxBytes, int waitMs)
{
    // The connection is readied once for reads that wait in the receive itself: one system
    // call per read instead of a poll and a receive. Only this thread reads the socket; the
    // writes of other threads do not wait on it (they send without blocking).
    const int handle = xsocketHandle();
    if (waitMs != m_readWaitMs && waitMs > 0 && XSocketIO::XsetReadWait(handle, waitMs))
        m_readWaitMs = waitMs;
    const bool readied = waitMs > 0 && waitMs == m_readWaitMs;
    const int count = readied ? XSocketIO::XreadWaiting(handle, buffer, maxBytes)
                              : XSocketIO::XreadAvailable(handle, buffer, maxBytes, waitMs);
    if (count < 0)
    {
        const juce::ScopedLock lock(m_lock);
        m_peerClosed = true;
        m_stopped = true;
    }
    return count;
}

bool XTCPProcessor::xshouldContinue() const
{
    if (threadShouldExit() || m_socket == nullptr)
        return false;
    const juce::ScopedLock lock(m_lock);
    return !m_stopped && !m_peerClosed;
}

void XTCPProcessor::xmarkRunning()
{
    // The stopped flag is not cleared here: a stop asked before the thread started holds.
    const juce::ScopedLock lock(m_lock);
    m_idleTime = 0;
}

void XTCPProcessor::xmarkStoppedAndClose()
{
    {
        const juce::ScopedLock lock(m_lock);
        m_stopped = true;
    }
    // Shut first: a write of another thread that waits for room wakes and fails at once, so
    // the close below does not wait out its time-out. Only this thread closes the socket while
    // the processor lives, so the handle is still this connection's here.
    XSocketIO::XshutdownConnection(xsocketHandle());
    // Closed at once, not when the tick drops the processor: a peer that opens and closes
    // connections quickly would otherwise hold a descriptor for every one that ended since the
    // last tick, and the process would run out of them. Under the write lock, under which every
    // write takes the handle: no write reaches the number once it is closed (it may belong to
    // another file by then); the writes after it find no handle and fail.
    const juce::ScopedLock writing(m_writeLock);
    const juce::ScopedLock lock(m_lock);
    if (m_socket != nullptr)
        m_socket->close();
    m_socketClosed = true;
}

bool XTCPProcessor::xdispatchMessage(const juce::MemoryBlock& message, uint32_t length, juce::MemoryBlock& reply,
                                     uint32_t& replyLength)
{
    int connectionID = -1;
    {
        // Checked together with setting busy: a processor the idle tick has just stopped
        // (and handed to the clean-up) must not call into the server any more.
        const juce::ScopedLock lock(m_lock);
        if (m_stopped)
            return false;
        m_busy = true;
        connectionID = m_connectionID;
    }

    uint8_t flag = 0;
    replyLength = 0;
    try
    {
        m_listeners.call([&](XServerProcessListener& listener) {
            listener.XincomingTCPMessageHandler(connectionID, message, length, reply, &replyLength, &flag);
        });
    }
    catch (...)
    {
        const juce::ScopedLock lock(m_lock);
        m_busy = false;
        m_idleTime = 0;
        throw;
    }

    const juce::ScopedLock lock(m_lock);
    m_busy = false;
    m_idleTime = 0;
    return true;
}
