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
#include "network/XTCPFramingProcessor.h"

/** The shared loop; subclasses say where a message starts and how they are named in logs. */
class XTCPTextFrameProcessor : public XTCPFramingProcessor<int>
{
public:
    XTCPTextFrameProcessor(juce::StreamingSocket* socket, XServerProcessListener* listener);

    void run() override;

protected:
    /** Index of the first byte that may start a message, or -1. */
    virtual int xfindMessageStart(const uint8_t* bytes, int count) const = 0;
    /** "XTCPDravikProcessor->run: " and the like. */
    virtual const char* xlogPrefix() const = 0;

private:
    /** One pass of the loop: one message cut out, handed over and answered; false ends the loop. */
    bool xhandleNextMessage(Buffers& buffers);
    void xlog(XLogLevel level, const char* text) const;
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
