#pragma once
// The connection processors of the text-framed protocols. Both cut messages that end at CR
// out of the byte stream, which may arrive in chunks of any size; they differ in where a message
// starts:
//  - XTCPDravikProcessor (Dravik control, update and group ports): at the ESC of a frame;
//    bytes before it are dropped;
//  - XTCPDravik3rdPartyControlProcessor (external-control text lines): at the first byte that
//    is not CR, so empty lines are skipped.
// A message that has not ended within XTCPProcessor::C_maxMessageSize bytes is discarded with
// a log line and the connection is closed.
#include "foundation/XLogger.h"
#include "network/XTCPProcessor.h"

#include <atomic>

/** The shared loop; subclasses say where a message starts and how they are named in logs. */
class XTCPTextFrameProcessor : public XTCPProcessor
{
public:
    XTCPTextFrameProcessor(juce::StreamingSocket* socket, XServerProcessListener* listener);

    void run() override;

    /** Size of the receive and reply buffers now (for observing their growth and shrink). */
    size_t XgetReceiveBufferSize() const { return m_receiveBufferSize.load(); }
    size_t XgetReplyBufferSize() const { return m_replyBufferSize.load(); }

    /** Messages handled since growth are counted down from this before a buffer shrinks. */
    static constexpr int C_shrinkCountdown = 10;

protected:
    /** Index of the first byte that may start a message, or -1. */
    virtual int xfindMessageStart(const uint8_t* bytes, int count) const = 0;
    /** "XTCPDravikProcessor->run: " and the like. */
    virtual const char* xlogPrefix() const = 0;

private:
    void xlog(XLogLevel level, const char* text) const;

    std::atomic<size_t> m_receiveBufferSize { 0 };
    std::atomic<size_t> m_replyBufferSize { 0 };
};

class XTCPDravikProcessor : public XTCPTextFrameProcessor
{
public:
    XTCPDravikProcessor(juce::StreamingSocket* socket, XServerProcessListener* listener);

    /** Sends a frame the owner pushes to this connection (update notifications); it never
        interleaves with a reply being written. False, logged, when the connection is stopped
        or closed, when there is nothing to send, or when the peer does not take the bytes. */
    bool XsendSimpleTCPMessage(const void* data, uint32_t length);

protected:
    int xfindMessageStart(const uint8_t* bytes, int count) const override;
    const char* xlogPrefix() const override { return "XTCPDravikProcessor->run: "; }
};

class XTCPDravik3rdPartyControlProcessor : public XTCPTextFrameProcessor
{
public:
    XTCPDravik3rdPartyControlProcessor(juce::StreamingSocket* socket, XServerProcessListener* listener);

protected:
    int xfindMessageStart(const uint8_t* bytes, int count) const override;
    const char* xlogPrefix() const override { return "XTCPDravik3rdPartyControlProcessor->run: "; }
};
