#include "network/XTCPDravikProcessor.h"

#include "foundation/XLogger.h"

#include <cstring>

namespace
{
constexpr uint8_t C_esc = 0x1B;
constexpr uint8_t C_cr = 0x0D;
constexpr int C_pollMs = 20;

int findByte(const uint8_t* bytes, int from, int count, uint8_t value)
{
    const void* hit = from < count ? std::memchr(bytes + from, value, static_cast<size_t>(count - from)) : nullptr;
    return hit == nullptr ? -1 : static_cast<int>(static_cast<const uint8_t*>(hit) - bytes);
}
} // namespace

XTCPTextFrameProcessor::XTCPTextFrameProcessor(juce::StreamingSocket* socket, XServerProcessListener* listener)
    : XTCPFramingProcessor<int>(socket, listener)
{
}

void XTCPTextFrameProcessor::xlog(XLogLevel level, const char* text) const
{
    xlogFraming(level, xlogPrefix(), text);
}

void XTCPTextFrameProcessor::run()
{
    xrunFramingLoop(xlogPrefix(), C_initialBufferSize, [this](Buffers& buffers) { return xhandleNextMessage(buffers); });
}

bool XTCPTextFrameProcessor::xhandleNextMessage(Buffers& buffers)
{
    juce::MemoryBlock& receive = buffers.receive;
    juce::MemoryBlock& reply = buffers.reply;
    int& fill = buffers.fill;
    auto* bytes = static_cast<uint8_t*>(receive.getData());

    // Fill: only read when nothing is buffered; buffered bytes are looked at first.
    if (fill == 0)
    {
        // The read itself waits up to 20 ms for data, which paces the loop; data that
        // arrives ends the wait at once, so a request is never held back by a pause.
        const int count = xreadAvailable(bytes, receive.getSize(), C_pollMs);
        if (count <= 0)
            return true;
        fill = count;
    }

    // Start: bytes before it belong to no message.
    const int start = xfindMessageStart(bytes, fill);
    if (start < 0)
    {
        fill = 0;
        return true;
    }
    if (start > 0)
    {
        std::memmove(bytes, bytes + start, static_cast<size_t>(fill - start));
        fill -= start;
    }

    // End: the next CR after the start, reading on until it arrives.
    int scan = 1;
    int end = -1;
    bool oversized = false;
    while ((end = findByte(bytes, scan, fill, C_cr)) < 0)
    {
        scan = fill;
        if (!xshouldContinue())
            break;

        if (static_cast<size_t>(fill) == receive.getSize())
        {
            if (receive.getSize() >= C_maxMessageSize)
            {
                oversized = true;
                break;
            }
            receive.setSize(juce::jmin(receive.getSize() * 2, static_cast<size_t>(C_maxMessageSize)));
            bytes = static_cast<uint8_t*>(receive.getData());
            m_receiveBufferSize = receive.getSize();
            buffers.receiveShrink = C_shrinkCountdown;
        }

        const int count = xreadAvailable(bytes + fill, receive.getSize() - static_cast<size_t>(fill), C_pollMs);
        if (count > 0)
            fill += count;
    }

    if (oversized)
    {
        XLogger::Xlog(XLOG_ERROR, juce::String(xlogPrefix()) + "Message without end exceeds "
                                      + juce::String(C_maxMessageSize) + " bytes. Discarded, closing connection");
        fill = 0;
        xmarkStoppedAndClose();
        return false;
    }
    if (end < 0)
    {
        fill = 0;
        return true;
    }

    // Dispatch.
    const auto length = static_cast<uint32_t>(end + 1);
    uint32_t replyLength = 0;
    if (!xdispatchFrame(buffers, length, static_cast<int>(length), replyLength))
        return false;

    // Reply.
    if (replyLength != 0)
    {
        if (replyLength > reply.getSize())
            xlog(XLOG_DEBUG, "No reply message generated!");
        else if (!xwriteFrame(reply.getData(), replyLength))
            xlog(XLOG_DEBUG, "Error writing response back! ignore");
    }

    // Keep what follows the message for the next pass.
    bytes = static_cast<uint8_t*>(receive.getData());
    fill -= static_cast<int>(length);
    if (fill > 0)
        std::memmove(bytes, bytes + length, static_cast<size_t>(fill));
    buffers.handed = 0;

    if (buffers.receiveShrink >= 0)
        --buffers.receiveShrink;
    if (receive.getSize() > C_initialBufferSize && buffers.receiveShrink == 0)
    {
        if (static_cast<size_t>(fill) <= C_initialBufferSize)
        {
            receive.setSize(C_initialBufferSize);
            buffers.receiveShrink = -1;
        }
        else
        {
            buffers.receiveShrink = C_shrinkCountdown;
        }
    }

    if (buffers.replyShrink >= 0)
        --buffers.replyShrink;
    if (reply.getSize() > C_initialBufferSize && buffers.replyShrink == 0)
    {
        reply.setSize(C_initialBufferSize);
        buffers.replyShrink = -1;
    }
    xpublishBufferSizes(buffers);
    return true;
}

XTCPDravikProcessor::XTCPDravikProcessor(juce::StreamingSocket* socket, XServerProcessListener* listener)
    : XTCPTextFrameProcessor(socket, listener)
{
}

int XTCPDravikProcessor::xfindMessageStart(const uint8_t* bytes, int count) const
{
    return findByte(bytes, 0, count, C_esc);
}

bool XTCPDravikProcessor::XsendSimpleTCPMessage(const void* data, uint32_t length)
{
    if (XisStopped() || !xhasSocket())
    {
        XLogger::Xlog(XLOG_ERROR, "XTCPDravikProcessor::XsendSimpleTCPMessage: TCP connection not ready to send data. Abort sending!");
        return false;
    }
    if (data == nullptr || length == 0)
    {
        XLogger::Xlog(XLOG_DEBUG, "XTCPDravikProcessor::XsendSimpleTCPMessage: No message to sent!");
        return false;
    }
    if (!xwriteFrame(data, length))
    {
        XLogger::Xlog(XLOG_DEBUG, "XTCPDravikProcessor::XsendSimpleTCPMessage: Error writing TCP message! ignored!");
        return false;
    }
    return true;
}

XTCPDravik3rdPartyControlProcessor::XTCPDravik3rdPartyControlProcessor(juce::StreamingSocket* socket,
                                                                       XServerProcessListener* listener)
    : XTCPTextFrameProcessor(socket, listener)
{
}

int XTCPDravik3rdPartyControlProcessor::xfindMessageStart(const uint8_t* bytes, int count) const
{
    for (int i = 0; i < count; ++i)
        if (bytes[i] != C_cr)
            return i;
    return -1;
}
