// Target/value record buffers: the parameter target area of a netlist and the value records of
// presets. Records are "target:value", separated by ";", and the last one is followed by a
// carriage return. A target beginning "/CTL" or "/D_B" carries a text value ended by a zero
// byte (the text may hold ";" and ":"); every other target carries a numeric value that ends at
// the next ";" or carriage return.
//
// The reader decides a record's kind from its target alone, so a record written with the wrong
// kind, or one whose target or value holds a delimiter, could make every following record
// unreadable. The writers therefore refuse a record whose target or value holds a delimiter
// of the kind the reader takes it for, and a numeric record on a text target (the reader would
// take everything up to the next zero byte as its text), and leave the buffer as it was. A text
// record on a numeric target is written after a warning: the reader takes its value, zero byte
// included, up to the record's end, and the records after it stay readable.
#include "foundation/XLogger.h"
#include "foundation/XUtility.h"

#include <cstring>

namespace
{
constexpr unsigned char C_recordSeparator = ';';
constexpr unsigned char C_targetValueSeparator = ':';
constexpr unsigned char C_recordEnd = '\r';
constexpr unsigned char C_targetStart = '/';

/** True when the target's first four bytes are "/CTL" or "/D_B": its value is text. */
bool xisTextTarget(const unsigned char* target, unsigned int targetLength)
{
    if (target == nullptr || targetLength < 4)
        return false;

    return std::memcmp(target, "/CTL", 4) == 0 || std::memcmp(target, "/D_B", 4) == 0;
}

/** A target must begin with "/" and hold no ":", ";" or carriage return, or the reader
    would split it or stop inside it. */
bool xisWellFormedTarget(const unsigned char* target, unsigned int targetLength)
{
    if (target == nullptr || targetLength == 0 || target[0] != C_targetStart)
        return false;

    for (unsigned int i = 1; i < targetLength; ++i)
    {
        const unsigned char c = target[i];

        if (c == C_targetValueSeparator || c == C_recordSeparator || c == C_recordEnd)
            return false;
    }

    return true;
}

/** A numeric value ends at the first ";" or carriage return; a text value at the first zero
    byte. A value holding its own terminator would be cut short and the rest misread. */
bool xisWellFormedValue(const unsigned char* value, unsigned int valueLength, bool textValue)
{
    if (valueLength == 0)
        return true;

    if (value == nullptr)
        return false;

    for (unsigned int i = 0; i < valueLength; ++i)
    {
        const unsigned char c = value[i];

        if (textValue ? (c == 0) : (c == C_recordSeparator || c == C_recordEnd))
            return false;
    }

    return true;
}

bool xappendRecord(const char* method, unsigned char* buffer, unsigned int capacity, unsigned int& usedLength,
                   const unsigned char* target, unsigned int targetLength,
                   const unsigned char* value, unsigned int valueLength, bool textValue)
{
    if (buffer == nullptr)
        return false;

    // 64-bit sum: a huge target or value length must not wrap round and pass the check.
    const unsigned long long needed = static_cast<unsigned long long>(usedLength) + targetLength + valueLength
                                      + (textValue ? 3u : 2u);

    if (needed > capacity)
        return false;

    if (usedLength != 0 && buffer[usedLength - 1] != C_recordEnd)
    {
        XLogger::Xlog(XLOG_ERROR, juce::String(method)
                                      + ": The used length does not end on a record. Record not written.");
        return false;
    }

    if (! xisWellFormedTarget(target, targetLength))
    {
        XLogger::Xlog(XLOG_ERROR, juce::String(method)
                                      + ": The target must begin with \"/\" and hold no \":\", \";\" or carriage return. Record not written.");
        return false;
    }

    const bool textTarget = xisTextTarget(target, targetLength);

    if (textTarget && ! textValue)
    {
        XLogger::Xlog(XLOG_ERROR, "Detected writing numeric data to CTL and D_B target. Warning this can cause error !!!!");
        return false;
    }

    // Read back as a numeric value, the text may hold neither ";" nor a carriage return.
    if (! textTarget && textValue && ! xisWellFormedValue(value, valueLength, false))
    {
        XLogger::Xlog(XLOG_ERROR, juce::String(method)
                                      + ": A text value on a numeric target cannot hold \";\" or a carriage return. Record not written.");
        return false;
    }

    if (! textTarget && textValue)
        XLogger::Xlog(XLOG_ERROR, "XUtility::XaddNextStringSegmentToBuffer: Detected writing non CTL and D_B target as string. Warning this can cause error !!!!");

    if (! xisWellFormedValue(value, valueLength, textValue))
    {
        XLogger::Xlog(XLOG_ERROR, juce::String(method)
                                      + (textValue ? ": A text value cannot hold a zero byte. Record not written."
                                                   : ": A numeric value cannot hold \";\" or a carriage return. Record not written."));
        return false;
    }

    unsigned int position = usedLength;

    if (position != 0)
        buffer[position - 1] = C_recordSeparator; // the previous record's end becomes a separator

    std::memcpy(buffer + position, target, targetLength);
    position += targetLength;
    buffer[position++] = C_targetValueSeparator;

    if (valueLength != 0)
        std::memcpy(buffer + position, value, valueLength);

    position += valueLength;

    if (textValue)
        buffer[position++] = 0;

    buffer[position++] = C_recordEnd;
    usedLength = position;
    return true;
}

const unsigned char* xutf8Bytes(const juce::String& text)
{
    return reinterpret_cast<const unsigned char*>(text.toRawUTF8());
}

unsigned int xutf8Length(const juce::String& text)
{
    return static_cast<unsigned int>(text.getNumBytesAsUTF8());
}
} // namespace

bool XUtility::XaddNextNumericSegmentToBuffer(unsigned char* buffer, unsigned int capacity, unsigned int& usedLength,
                                              const unsigned char* target, unsigned int targetLength,
                                              const unsigned char* value, unsigned int valueLength)
{
    return xappendRecord("XUtility::XaddNextNumericSegmentToBuffer", buffer, capacity, usedLength,
                         target, targetLength, value, valueLength, false);
}

bool XUtility::XaddNextStringSegmentToBuffer(unsigned char* buffer, unsigned int capacity, unsigned int& usedLength,
                                             const unsigned char* target, unsigned int targetLength,
                                             const unsigned char* value, unsigned int valueLength)
{
    return xappendRecord("XUtility::XaddNextStringSegmentToBuffer", buffer, capacity, usedLength,
                         target, targetLength, value, valueLength, true);
}

bool XUtility::XaddNextTargetNumericDataToBuffer(unsigned char* buffer, unsigned int capacity, unsigned int& usedLength,
                                                 const juce::String& target, const juce::String& value)
{
    return XaddNextNumericSegmentToBuffer(buffer, capacity, usedLength, xutf8Bytes(target), xutf8Length(target),
                                          xutf8Bytes(value), xutf8Length(value));
}

bool XUtility::XaddNextTargetNumericDataToBuffer(unsigned char* buffer, unsigned int capacity, unsigned int& usedLength,
                                                 const juce::String& target, int value)
{
    return XaddNextTargetNumericDataToBuffer(buffer, capacity, usedLength, target, juce::String(value));
}

bool XUtility::XaddNextTargetNumericDataToBuffer(unsigned char* buffer, unsigned int capacity, unsigned int& usedLength,
                                                 const juce::String& target, double value)
{
    return XaddNextTargetNumericDataToBuffer(buffer, capacity, usedLength, target, juce::String(value));
}

bool XUtility::XaddNextTargetNumericDataToBuffer(unsigned char* buffer, unsigned int capacity, unsigned int& usedLength,
                                                 const juce::String& target, bool value)
{
    return XaddNextTargetNumericDataToBuffer(buffer, capacity, usedLength, target,
                                             juce::String(value ? C_stringTrue : C_stringFalse));
}

bool XUtility::XobtainNextTargetDataPairFromBuffer(unsigned char* buffer, unsigned int size, unsigned int& position,
                                                   unsigned char*& target, unsigned int& targetLength,
                                                   unsigned char*& value, unsigned int& valueLength)
{
    target = nullptr;
    targetLength = 0;
    value = nullptr;
    valueLength = 0;

    // After the last record the position rests on the final carriage return, so this is also
    // how the end of the content is recognised.
    if (buffer == nullptr || position >= size || buffer[position] != C_targetStart)
        return false;

    unsigned int colon = position + 1;

    for (;; ++colon)
    {
        if (colon >= size)
            return false;

        const unsigned char c = buffer[colon];

        if (c == C_targetValueSeparator)
            break;

        if (c == C_recordSeparator || c == C_recordEnd)
            return false;
    }

    const unsigned int foundTargetLength = colon - position;
    const bool textValue = xisTextTarget(buffer + position, foundTargetLength);
    const unsigned int valueStart = colon + 1;
    unsigned int scan = valueStart;
    unsigned int nextPosition = 0;

    if (textValue)
    {
        // A text value ends at its zero byte; the last byte of the range ends it too (a
        // record cut short before its zero byte then still reads, without that last byte).
        for (;; ++scan)
        {
            if (scan >= size)
                return false;

            if (buffer[scan] == 0 || scan == size - 1)
            {
                nextPosition = scan + 1;
                break;
            }
        }
    }
    else
    {
        for (;; ++scan)
        {
            if (scan >= size)
                return false;

            if (buffer[scan] == C_recordSeparator || buffer[scan] == C_recordEnd)
            {
                nextPosition = scan;
                break;
            }
        }
    }

    if (nextPosition < size && buffer[nextPosition] == C_recordSeparator)
        ++nextPosition;

    target = buffer + position;
    targetLength = foundTargetLength;
    valueLength = scan - valueStart;
    value = valueLength == 0 ? nullptr : buffer + valueStart;
    position = nextPosition;
    return true;
}
