#include "generic/XGenericFraming.h"

#include "generic/XGenericProtocolDescription.h"

#include <cstring>

namespace
{
/** The first place at or after from where the sequence begins, or -1. */
int xfind(const unsigned char* held, int heldCount, int from, const unsigned char* sequence, int count)
{
    for (int i = from; i + count <= heldCount; ++i)
        if (std::memcmp(held + i, sequence, static_cast<size_t>(count)) == 0)
            return i;
    return -1;
}

/** Bytes before the last count - 1 held ones cannot begin a sequence of count bytes that is
    still arriving. */
int xcannotBegin(int heldCount, int count)
{
    return juce::jmax(0, heldCount - (count - 1));
}

XGenericFrameCut xnone(int heldCount)
{
    XGenericFrameCut cut;
    cut.kind = XGenericFrameCut::XNoMessages;
    cut.consumed = juce::jmax(0, heldCount);
    return cut;
}

XGenericFrameCut xmessage(int start, int last)
{
    XGenericFrameCut cut;
    cut.kind = XGenericFrameCut::XMessage;
    cut.start = start;
    cut.length = last - start + 1;
    cut.consumed = last + 1;
    return cut;
}

XGenericFrameCut xneedMore(int droppable)
{
    XGenericFrameCut cut;
    cut.kind = XGenericFrameCut::XNeedMoreBytes;
    cut.consumed = droppable;
    return cut;
}
} // namespace

XGenericFrameCut XfindNextGenericFrame(int frameType, const unsigned char* startBytes, int startCount,
                                       const unsigned char* stopBytes, int stopCount, const unsigned char* held,
                                       int heldCount)
{
    if (held == nullptr || heldCount < 0)
        heldCount = 0;

    switch (frameType)
    {
        case X_START_STOP_BYTE:
        {
            if (startBytes == nullptr || startCount <= 0 || stopBytes == nullptr || stopCount <= 0)
                return xnone(heldCount);
            const int start = xfind(held, heldCount, 0, startBytes, startCount);
            if (start < 0)
                return xneedMore(xcannotBegin(heldCount, startCount));
            const int stop = xfind(held, heldCount, start + startCount, stopBytes, stopCount);
            if (stop < 0)
                return xneedMore(start);
            return xmessage(start, stop);
        }
        case X_STOP_BYTE_ONLY:
        {
            if (stopBytes == nullptr || stopCount <= 0)
                return xnone(heldCount);
            const int stop = xfind(held, heldCount, 0, stopBytes, stopCount);
            if (stop < 0)
                return xneedMore(0);
            return xmessage(0, stop);
        }
        case X_USE_IP_FRAME:
            if (heldCount == 0)
                return xneedMore(0);
            return xmessage(0, heldCount - 1);
        default:
            return xnone(heldCount);
    }
}

XGenericFrameCut XfindNextGenericFrame(const XGenericProtocolDescription* description, const unsigned char* held,
                                       int heldCount)
{
    if (description == nullptr)
        return xnone(heldCount);
    return XfindNextGenericFrame(description->XgetFrameType(), description->XgetStartBytes(),
                                 description->XgetStartBytesCount(), description->XgetStopBytes(),
                                 description->XgetStopBytesCount(), held, heldCount);
}

XGenericFraming::XGenericFraming(const XGenericProtocolDescription* description)
{
    if (description == nullptr)
        return;
    m_frameType = description->XgetFrameType();
    m_startBytes.replaceAll(description->XgetStartBytes(), static_cast<size_t>(description->XgetStartBytesCount()));
    m_stopBytes.replaceAll(description->XgetStopBytes(), static_cast<size_t>(description->XgetStopBytesCount()));
}

XGenericFrameCut XGenericFraming::XfindNext(const unsigned char* held, int heldCount) const
{
    return XfindNextGenericFrame(m_frameType, static_cast<const unsigned char*>(m_startBytes.getData()),
                                 static_cast<int>(m_startBytes.getSize()),
                                 static_cast<const unsigned char*>(m_stopBytes.getData()),
                                 static_cast<int>(m_stopBytes.getSize()), held, heldCount);
}

bool XGenericFraming::XisOneReadPerMessage() const
{
    return m_frameType == X_USE_IP_FRAME;
}

bool XGenericFraming::XdeliversMessages() const
{
    static const unsigned char C_probe = 0;
    return XfindNext(&C_probe, 0).kind != XGenericFrameCut::XNoMessages;
}

bool XgenericFramingDelivers(const XGenericProtocolDescription* description)
{
    static const unsigned char C_probe = 0;
    return XfindNextGenericFrame(description, &C_probe, 0).kind != XGenericFrameCut::XNoMessages;
}
