#pragma once
// One segment of a received Dravik frame at a time, as the service's readers walk a frame:
// the target and data pointers point into the frame, which must outlive the segment.
#include "foundation/XCheckedNumber.h"
#include "foundation/XUtility.h"
#include "protocol/XDravikMessage.h"

#include <juce_core/juce_core.h>

#include <cstdint>

struct XDravikFrameSegment
{
    const char* target = nullptr;
    uint32_t targetLength = 0;
    const char* data = nullptr;
    uint32_t dataLength = 0;

    /** Moves to the frame's next segment; false when there is none, and for binary data that
        was cut short or damaged (the frame's XisLastSegmentTruncated then tells it): what
        decoded of it is no request and no reply. */
    bool Xnext(XDravikMessage& frame)
    {
        target = data = nullptr;
        targetLength = dataLength = 0;
        if (frame.XinterpretNextSegment(target, targetLength, data, dataLength) && !frame.XisLastSegmentTruncated())
            return true;
        target = data = nullptr;
        targetLength = dataLength = 0;
        return false;
    }

    /** Reads the reply frame into parsed and moves to its first segment; false when the
        frame cannot be read or carries no segment. */
    bool XreadFirst(XDravikMessage& parsed, const void* frame, uint32_t length)
    {
        return parsed.XinterpretMessageBuffer(frame, length) && Xnext(parsed);
    }

    bool XhasData() const { return data != nullptr && dataLength > 0; }
    OrvaneSystemTargetID XgetID() const { return XDravikMessage::XdetermineTargetID(target, targetLength); }
    /** The hash that keys the target's value. */
    juce::int64 XgetTargetHash() const
    {
        juce::int64 hash = 0;
        XDravikMessage::XdetermineTargetID(target, targetLength, hash);
        return hash;
    }
    juce::String XgetTargetText() const { return juce::String::fromUTF8(target, static_cast<int>(targetLength)); }
    /** The data as UTF-8 text; "" without data. */
    juce::String XgetText() const { return XgetText(data, dataLength); }
    int XgetInteger() const { return XCheckedNumber::XreadInt(XgetText()); }

    /** "" also for bytes that are not valid UTF-8: binary data reaches here unchecked by the
        frame reader. */
    static juce::String XgetText(const char* bytes, uint32_t length)
    {
        juce::String text;
        if (bytes != nullptr)
            XUtility::XconvertUTF8ToString(bytes, length, text);
        return text;
    }
};
