#pragma once
// What the processors that cut frames out of a byte stream (Pellanor frames, CR-ended text
// messages) do the same way: the loop's start and end with their log lines, a receive and a
// reply buffer whose sizes can be watched, the hand-over of one message to the server, and a
// failure in a pass that costs only the message in the listener's hands. How a message is
// found, answered and shrunk after is each protocol's own pass.
//
// Count is the type the protocol counts its buffered bytes in.
#include "foundation/XLogger.h"
#include "foundation/XThreadName.h"
#include "network/XTCPProcessor.h"

#include <atomic>
#include <cstring>

template <typename Count>
class XTCPFramingProcessor : public XTCPProcessor
{
public:
    /** Size of the receive and reply buffers now (for observing their growth and shrink). */
    size_t XgetReceiveBufferSize() const { return m_receiveBufferSize.load(); }
    size_t XgetReplyBufferSize() const { return m_replyBufferSize.load(); }

    /** Messages handled since growth are counted down from this before a buffer shrinks. */
    static constexpr int C_shrinkCountdown = 10;

protected:
    XTCPFramingProcessor(juce::StreamingSocket* socket, XServerProcessListener* listener)
        : XTCPProcessor(socket, listener)
    {
    }

    /** The loop's state between passes. */
    struct Buffers
    {
        juce::MemoryBlock receive;
        juce::MemoryBlock reply;
        /** Bytes buffered in receive. */
        Count fill = 0;
        /** The size of the message in the listener's hands, while it is there. */
        Count handed = 0;
        /** Messages left before a grown buffer shrinks, or -1. */
        int receiveShrink = -1;
        int replyShrink = -1;
    };

    /** The connection loop. Without a socket it logs the error and ends; otherwise it runs
        pass(buffers) while the processor may go on, until a pass returns false, then marks the
        processor stopped and closes the connection. logPrefix starts every line it logs. */
    template <typename Pass>
    void xrunFramingLoop(const juce::String& logPrefix, size_t initialBufferSize, Pass&& pass)
    {
        XThreadName::XnameCurrentThread(getThreadName());
        if (!xhasSocket())
        {
            XLogger::Xlog(XLOG_ERROR, logPrefix + "Cannot Start TCP Server Thread. Socket is null");
            return;
        }
        xlogFraming(XLOG_DEBUG, logPrefix, "Start TCP Server Thread");
        xmarkRunning();

        Buffers buffers { juce::MemoryBlock(initialBufferSize), juce::MemoryBlock(initialBufferSize) };
        xpublishBufferSizes(buffers);

        while (xshouldContinue())
        {
            buffers.handed = 0;
            try
            {
                if (!pass(buffers))
                    break;
            }
            catch (...)
            {
                XLogger::Xlog(XLOG_ERROR, logPrefix + "Exception in Message Processing");
                // A listener that fails costs only its own message: the messages read together
                // with it stay for the next pass (everything goes when the failure came from
                // elsewhere).
                if (buffers.handed > 0 && buffers.handed < buffers.fill)
                {
                    auto* bytes = static_cast<uint8_t*>(buffers.receive.getData());
                    buffers.fill -= buffers.handed;
                    std::memmove(bytes, bytes + buffers.handed, static_cast<size_t>(buffers.fill));
                }
                else
                {
                    buffers.fill = 0;
                }
            }
        }

        xmarkStoppedAndClose();
        xlogFraming(XLOG_DEBUG, logPrefix, "Stopped TCP Server Thread");
    }

    /** Hands the first length bytes of the receive buffer to the server, the message being
        frameSize bytes of it, and gives the reply length it set; a reply buffer that the server
        resized starts its shrink count. False when the processor was stopped meanwhile. */
    bool xdispatchFrame(Buffers& buffers, uint32_t length, Count frameSize, uint32_t& replyLength)
    {
        const size_t replySizeBefore = buffers.reply.getSize();
        replyLength = 0;
        buffers.handed = frameSize;
        if (!xdispatchMessage(buffers.receive, length, buffers.reply, replyLength))
            return false;
        if (buffers.reply.getSize() != replySizeBefore)
            buffers.replyShrink = C_shrinkCountdown;
        return true;
    }

    void xpublishBufferSizes(const Buffers& buffers)
    {
        m_receiveBufferSize = buffers.receive.getSize();
        m_replyBufferSize = buffers.reply.getSize();
    }

    /** Logs logPrefix and text at level; the line is only built when the level is logged. */
    static void xlogFraming(XLogLevel level, const juce::String& logPrefix, const juce::String& text)
    {
        if (XLogger::XisLevelEnabled(level))
            XLogger::Xlog(level, logPrefix + text);
    }

    std::atomic<size_t> m_receiveBufferSize { 0 };
    std::atomic<size_t> m_replyBufferSize { 0 };
};
