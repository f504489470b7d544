#include "network/XTCPPellanorProcessor.h"

#include "foundation/XLogger.h"
#include "network/XPellanorFraming.h"
#include "network/XTCPServer.h"

#include <cstring>

namespace
{
constexpr size_t C_normalHeader = 3;    // start byte and 16-bit length
constexpr size_t C_extendedHeader = 25; // up to the 32-bit length at 21 to 24

XTCPProcessor* makePellanorProcessor(juce::StreamingSocket* socket, XServerProcessListener* server)
{
    return new XTCPPellanorProcessor(socket, server);
}
} // namespace

XTCPPellanorProcessor::XTCPPellanorProcessor(juce::StreamingSocket* socket, XServerProcessListener* listener)
    : XTCPFramingProcessor<size_t>(socket, listener)
{
}

void XTCPPellanorProcessor::XregisterWithTCPServers()
{
    for (XNetworkProtocol kind : { NetworkProtocol_Pellanor, NetworkProtocol_IP232, NetworkProtocol_Unused })
        XTCPServer::XregisterProcessorFactory(kind, &makePellanorProcessor);
}

std::unique_ptr<XTCPServer> XTCPPellanorProcessor::XcreateTCPServer(int port, bool& ok)
{
    XregisterWithTCPServers();
    return std::make_unique<XTCPServer>(port, NetworkProtocol_Pellanor, ok);
}

void XTCPPellanorProcessor::xlogDebug(const juce::String& text) const
{
    xlogFraming(XLOG_DEBUG, "XTCPPellanorProcessor->run: ", text);
}

bool XTCPPellanorProcessor::xreadUntil(juce::MemoryBlock& receive, size_t& fill, uint64_t count, int& shrinkCountdown)
{
    while (fill < count)
    {
        if (!xshouldContinue())
            return false;

        // Room for the next bytes only once the bytes before them have come.
        if (fill == receive.getSize())
        {
            const auto grown = static_cast<size_t>(juce::jmin<uint64_t>(count, receive.getSize() * 2));
            receive.setSize(grown, false);
            m_receiveBufferSize = receive.getSize();
            shrinkCountdown = C_shrinkCountdown;
        }

        const size_t wanted = static_cast<size_t>(juce::jmin<uint64_t>(count - fill, receive.getSize() - fill));
        const int read = xreadAvailable(static_cast<uint8_t*>(receive.getData()) + fill, wanted, C_pollMs);
        if (read > 0)
        {
            fill += static_cast<size_t>(read);
            // A large frame may take longer than the idle time-out to arrive: bytes coming
            // in are activity, so the tick must not drop the connection half-way through.
            xmarkRunning();
        }
    }
    return true;
}

void XTCPPellanorProcessor::run()
{
    xrunFramingLoop("XTCPPellanorProcessor->run: ", C_initialPellanorBufferSize,
                    [this](Buffers& buffers) { return xhandleNextFrame(buffers); });
}

bool XTCPPellanorProcessor::xhandleNextFrame(Buffers& buffers)
{
    juce::MemoryBlock& receive = buffers.receive;
    juce::MemoryBlock& reply = buffers.reply;
    size_t& fill = buffers.fill;

    // Fill: only read when nothing is buffered; the read's own wait paces the loop.
    if (fill == 0)
    {
        const int read = xreadAvailable(receive.getData(), receive.getSize(), C_pollMs);
        if (read <= 0)
            return true;
        fill = static_cast<size_t>(read);
        xmarkRunning();
    }

    if (!xshouldContinue())
    {
        fill = 0;
        return true;
    }

    // Header.
    if (static_cast<const uint8_t*>(receive.getData())[0] != XPellanorFraming::C_startByte)
    {
        fill = 0;
        return true;
    }
    if (!xreadUntil(receive, fill, C_normalHeader, buffers.receiveShrink))
    {
        fill = 0;
        return true;
    }
    uint64_t length = XPellanorBytes::XgetU16(static_cast<const uint8_t*>(receive.getData()) + 1);
    if (length == XPellanorFraming::C_extendedLengthMark)
    {
        if (!xreadUntil(receive, fill, C_extendedHeader, buffers.receiveShrink))
        {
            fill = 0;
            return true;
        }
        length = XPellanorBytes::XgetU32(static_cast<const uint8_t*>(receive.getData()) + 21);
    }

    // Size: checked before a byte of the body is read or room is made for it.
    const uint64_t total = length + 2;
    if (total > C_maxFrameSize)
    {
        XLogger::Xlog(XLOG_ERROR, "XTCPPellanorProcessor->run: Frame of " + juce::String(static_cast<juce::int64>(total))
                                      + " bytes exceeds " + juce::String(static_cast<juce::int64>(C_maxFrameSize))
                                      + " bytes. Discarded, closing connection");
        fill = 0;
        xmarkStoppedAndClose();
        return false;
    }

    // Body.
    if (!xreadUntil(receive, fill, total, buffers.receiveShrink))
    {
        fill = 0;
        return true;
    }

    // End.
    const auto frameSize = static_cast<size_t>(total);
    if (static_cast<const uint8_t*>(receive.getData())[frameSize - 1] != XPellanorFraming::C_endByte)
    {
        fill = 0;
        return true;
    }

    // Dispatch.
    uint32_t replyLength = 0;
    if (!xdispatchFrame(buffers, static_cast<uint32_t>(length), frameSize, replyLength))
        return false;

    // Reply.
    if (replyLength == 0 || replyLength > reply.getSize())
        xlogDebug("No reply message generated!");
    else if (!xwriteFrame(reply.getData(), replyLength))
        xlogDebug("Error writing response back! ignore");

    // Leftover: the first reads may have fetched the start of the next frame.
    if (fill > frameSize)
    {
        auto* bytes = static_cast<uint8_t*>(receive.getData());
        std::memmove(bytes, bytes + frameSize, fill - frameSize);
        fill -= frameSize;
        xlogDebug("Still has data in buffer size " + juce::String(static_cast<juce::int64>(fill)));
    }
    else
    {
        fill = 0;
    }
    buffers.handed = 0;

    // Shrink.
    if (buffers.receiveShrink >= 0 && --buffers.receiveShrink == 0)
    {
        if (receive.getSize() > C_shrunkBufferSize)
            receive.setSize(juce::jmax(C_shrunkBufferSize, fill));
        buffers.receiveShrink = -1;
    }
    if (buffers.replyShrink >= 0 && --buffers.replyShrink == 0)
    {
        if (reply.getSize() > C_shrunkBufferSize)
            reply.setSize(C_shrunkBufferSize);
        buffers.replyShrink = -1;
    }
    xpublishBufferSizes(buffers);
    return true;
}
