#pragma once
// One accepted TCP connection, served on a thread of its own. Each protocol's subclass runs
// the loop that cuts messages out of the byte stream, hands each to the server (its one
// XServerProcessListener) and writes the reply back.
//
// Every write to the connection (a reply, a frame the owner sends or pushes) takes the
// connection's write lock for the whole frame, so frames written from several threads never
// interleave on the wire. The socket is closed as soon as the loop ends, under that lock; the
// processor object stays until the server's tick drops it.
#include "network/XConcurrentListenerList.h"
#include "network/XServerListener.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

class XTCPProcessor : public juce::Thread
{
public:
    /** Takes ownership of the accepted socket; reports messages to the listener. */
    XTCPProcessor(juce::StreamingSocket* socket, XServerProcessListener* listener);
    /** The thread must have ended (the server or the thread clean-up stops it first). */
    ~XTCPProcessor() override;

    /** Writes all bytes, waiting at most 3000 ms for the socket to accept each part. False
        without a connection or when the peer does not take the bytes; the connection is then
        ended (the processor stopped), as a part of the frame may be on the wire already. */
    bool XsendMessage(const void* data, uint32_t length);

    /** The tick's question: true when the server may drop the processor. A stopped one says
        yes; a busy one says no and is not charged; otherwise the idle time grows by elapsed
        and a processor idle longer than timeout is stopped and says yes. A time-out of 0 or
        less never stops it for idleness. */
    bool XcheckAndCloseIdleProcessor(int elapsedMs, int timeoutMs);

    /** Asks the loop to end and shuts the connection down, so that a read or a write under
        way on the processor's thread ends at once. */
    void XstopProcessor();

    int XgetLocalPort() const { return m_localPort; }
    int XgetConnectionID() const;
    void XsetConnectionID(int connectionID);
    bool XisStopped() const;
    bool XisBusy() const;
    int XgetIdleTime() const;

    /** Largest message a stream processor accepts. A 1 MiB file chunk is about 1.05 MB once
        encoded, plus its target; anything past this bound is no legitimate frame. */
    static constexpr uint32_t C_maxMessageSize = 2 * 1024 * 1024;
    /** How long a write waits for the socket to accept the next part. */
    static constexpr int C_writeTimeoutMs = 3000;
    /** Receive and reply buffers start at, and shrink back to, this size. */
    static constexpr size_t C_initialBufferSize = 1024;

protected:
    /** Waits at most waitMs and reads what came: bytes read, 0 for nothing, -1 when the peer
        closed (the processor is then marked stopped). Virtual, with xwriteFrame, so that a
        test can feed a protocol's framing loop a byte stream of its own without a socket. */
    virtual int xreadAvailable(void* buffer, size_t maxBytes, int waitMs);
    /** Writes a whole frame under the write lock. */
    virtual bool xwriteFrame(const void* data, size_t length);

    /** Whether the loop may go on: no exit request, not stopped, connected. */
    bool xshouldContinue() const;
    /** Starts the idle count afresh (as the loop begins, and whenever bytes arrive). A stop
        asked before stays asked. */
    void xmarkRunning();
    /** Marks the processor stopped and closes the connection, so the peer learns at once and
        the processor holds no descriptor while it waits for the tick to drop it. Every run
        loop calls it as it ends; sends after it fail. */
    void xmarkStoppedAndClose();
    /** Hands one message to the listener and returns the reply length it set. The busy flag
        is held during the call; the idle time restarts after it. False (no call) when the
        processor was stopped in the meantime. */
    bool xdispatchMessage(const juce::MemoryBlock& message, uint32_t length, juce::MemoryBlock& reply,
                          uint32_t& replyLength);

    bool xhasSocket() const { return m_socket != nullptr; }
    int xsocketHandle() const { return m_socket != nullptr ? m_socket->getRawSocketHandle() : -1; }

    /** Guards the flags, the idle time and the connection ID. Taken after the write lock, never
        before it. */
    juce::CriticalSection m_lock;

private:
    std::unique_ptr<juce::StreamingSocket> m_socket;
    const int m_localPort;
    int m_connectionID = -1;
    bool m_stopped = true; // until the loop ends or a stop is asked; false from the start with a socket
    bool m_busy = false;
    int m_idleTime = 0;
    bool m_peerClosed = false;
    /** Set, under both locks, once the socket is closed: its handle number may belong to
        another file from then on. */
    bool m_socketClosed = false;
    /** The wait the socket's receive time-out is set to (0: not set, reads look first);
        only the processor's thread reads it. */
    int m_readWaitMs = 0;
    /** Held while one frame is written, whoever writes it. */
    juce::CriticalSection m_writeLock;
    XConcurrentListenerList<XServerProcessListener> m_listeners;

    JUCE_DECLARE_NON_COPYABLE(XTCPProcessor)
};
