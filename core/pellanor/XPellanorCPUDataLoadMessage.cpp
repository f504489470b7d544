#include "pellanor/XPellanorCPUDataLoadMessage.h"

#include "foundation/XLogger.h"
#include "foundation/XUtility.h"

#include <cstring>

namespace
{
constexpr uint32_t C_dataFrameOverhead = 24; // L of a data frame without data

void logError(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}

void writeText(uint8_t* field, uint32_t width, const juce::String& text)
{
    XUtility::XfillCharArrayWithString(reinterpret_cast<char*>(field), static_cast<int>(width), text);
}

juce::String readText(const uint8_t* field, uint32_t width)
{
    return XUtility::XcreateStringFromCharArray(reinterpret_cast<const char*>(field), static_cast<int>(width));
}
} // namespace

// ---- XPellanorCPUDataLoadPayload -------------------------------------------------------------

XPellanorCPUDataLoadPayload::XPellanorCPUDataLoadPayload(uint16_t segmentSize) : m_segmentSize(segmentSize)
{
}

void XPellanorCPUDataLoadPayload::XinitializeMessage(uint8_t* buffer, uint32_t bufferSize, uint32_t& offset)
{
    XPellanorCPUPayload::XinitializeMessage(buffer, bufferSize, offset);
    // The data's extent varies per frame; each operation checks it against the bound buffer.
    m_dataField = xfield(offset);
}

uint16_t XPellanorCPUDataLoadPayload::XcalculateMessageLength()
{
    return static_cast<uint16_t>(C_headerSize + m_currentDataSize);
}

uint32_t XPellanorCPUDataLoadPayload::XcalculateMaxMessageLength()
{
    return C_headerSize + m_segmentSize;
}

int32_t XPellanorCPUDataLoadPayload::XgetCarriedDataSize() const
{
    const uint32_t length = xframeLength();
    if (m_frame == nullptr || length == XPellanorMessage::C_extendedLengthMark || length < C_dataFrameOverhead)
        return -1;
    // Bytes 0 to L must all be bound for the data up to L to be read.
    if (static_cast<uint64_t>(length) + 1 > m_frameSize)
        return -1;
    return static_cast<int32_t>(length - C_dataFrameOverhead);
}

bool XPellanorCPUDataLoadPayload::XloadDataSegment(uint16_t segmentNumber, const uint8_t* source, uint16_t length)
{
    if (m_dataField == nullptr)
        return false;
    if (length > m_segmentSize)
    {
        logError("XPellanorCPUDataLoadPayload->XloadDataSegment: Segment of " + juce::String(length)
                 + " bytes larger than the segment size " + juce::String(m_segmentSize));
        return false;
    }
    // The data and the end byte after it must fit the bound buffer.
    if (!xinsideFrame(m_dataField, static_cast<uint64_t>(length) + 1) || (source == nullptr && length > 0))
    {
        logError("XPellanorCPUDataLoadPayload->XloadDataSegment: Segment of " + juce::String(length)
                 + " bytes does not fit the buffer of " + juce::String(m_frameSize) + " bytes");
        return false;
    }
    XPellanorBytes::XputU16(m_sequenceField, segmentNumber);
    m_currentDataSize = length;
    if (length > 0)
        std::memcpy(m_dataField, source, length);
    return true;
}

uint16_t XPellanorCPUDataLoadPayload::XreadDataSegment(uint16_t& segmentNumber, uint8_t* destination,
                                                       uint16_t& length)
{
    if (m_dataField == nullptr)
        return 0;
    segmentNumber = XPellanorBytes::XgetU16(m_sequenceField);

    const uint64_t start = static_cast<uint64_t>(segmentNumber) * m_segmentSize;
    if (start >= m_fullSize)
    {
        logError("XPellanorCPUDataLoadPayload->XreadDataSegment: Segment " + juce::String(segmentNumber)
                 + " starts beyond the full size " + juce::String(m_fullSize));
        length = 0;
        return 0;
    }
    const uint64_t end = start + m_segmentSize;
    const auto expected = static_cast<uint16_t>(m_fullSize < end ? m_fullSize - start : m_segmentSize);

    const int32_t carried = XgetCarriedDataSize();
    if (carried < 0 || expected > carried)
    {
        logError("XPellanorCPUDataLoadPayload->XreadDataSegment: Segment " + juce::String(segmentNumber) + " of "
                 + juce::String(expected) + " bytes not held by the frame (" + juce::String(carried) + ")");
        length = 0;
        return 0;
    }
    if (destination != nullptr)
        std::memcpy(destination, m_dataField, expected);
    length = expected;
    return expected;
}

void XPellanorCPUDataLoadPayload::XgetDataSegmentSizeAndBufferFromMessage(uint16_t& segmentNumber, uint8_t*& data,
                                                                          uint16_t& size) const
{
    if (m_dataField == nullptr)
        return;
    segmentNumber = XPellanorBytes::XgetU16(m_sequenceField);
    data = m_dataField;
    size = m_currentDataSize;
}

// ---- XPellanorCPUDataLoadMessage -------------------------------------------------------------

bool XPellanorCPUDataLoadMessage::XloadDataSegment(uint16_t segmentNumber, const uint8_t* source, uint16_t length)
{
    auto* payload = xpayloadAs<XPellanorCPUDataLoadPayload>();
    return payload != nullptr && payload->XloadDataSegment(segmentNumber, source, length);
}

uint16_t XPellanorCPUDataLoadMessage::XreadDataSegment(uint16_t& segmentNumber, uint8_t* destination,
                                                       uint16_t& length)
{
    auto* payload = xpayloadAs<XPellanorCPUDataLoadPayload>();
    if (payload == nullptr)
    {
        logError("XPellanorCPUDataLoadMessage->XreadDataSegment: Null payload. Command aborted!");
        return 0;
    }
    return payload->XreadDataSegment(segmentNumber, destination, length);
}

bool XPellanorCPUDataLoadMessage::XgetDataSegmentSizeAndBufferFromMessage(uint16_t& segmentNumber, uint8_t*& data,
                                                                          uint16_t& size)
{
    auto* payload = xpayloadAs<XPellanorCPUDataLoadPayload>();
    if (payload == nullptr)
    {
        logError("XPellanorCPUDataLoadMessage->XgetDataSegmentSizeAndBufferFromMessage: Null payload. Command aborted!");
        return false;
    }
    if (!XisBound())
        return false;
    const int32_t carried = payload->XgetCarriedDataSize();
    if (carried < 0)
    {
        logError("XPellanorCPUDataLoadMessage->XgetDataSegmentSizeAndBufferFromMessage: Frame length "
                 + juce::String(XgetLength()) + " does not fit the " + juce::String(xbufferSize())
                 + " bytes received");
        data = nullptr;
        size = 0;
        return false;
    }
    payload->XsetupCurrentDataSize(static_cast<uint16_t>(carried));
    payload->XgetDataSegmentSizeAndBufferFromMessage(segmentNumber, data, size);
    return true;
}

void XPellanorCPUDataLoadMessage::XsetupFullMessageSize(uint32_t fullSize)
{
    if (auto* payload = xpayloadAs<XPellanorCPUDataLoadPayload>())
        payload->XsetupFullMessageSize(fullSize);
    else
        logError("XPellanorCPUDataLoadMessage->XsetupFullMessageSize: Null payload. Command aborted!");
}

void XPellanorCPUDataLoadMessage::XsetupCurrentDataSize(uint16_t size)
{
    if (auto* payload = xpayloadAs<XPellanorCPUDataLoadPayload>())
        payload->XsetupCurrentDataSize(size);
    else
        logError("XPellanorCPUDataLoadMessage->XsetupCurrentDataSize: Null payload. Command aborted!");
}

// ---- Load begin --------------------------------------------------------------------------------

void XPellanorCPULoadBeginPayload::XinitializeMessage(uint8_t* buffer, uint32_t bufferSize, uint32_t& offset)
{
    XPellanorCPUPayload::XinitializeMessage(buffer, bufferSize, offset);
    m_loadTypeField = xfield(offset);
    offset += C_bodySize;
}

void XPellanorCPULoadBeginPayload::XloadLoadType(uint8_t loadType)
{
    if (m_loadTypeField != nullptr)
        *m_loadTypeField = loadType;
}

void XPellanorCPULoadBeginPayload::XreadLoadType(uint8_t& loadType) const
{
    if (m_loadTypeField != nullptr)
        loadType = *m_loadTypeField;
}

XPellanorCPULoadBeginMessage::XPellanorCPULoadBeginMessage()
{
    xsetPayload(std::make_unique<XPellanorCPULoadBeginPayload>());
}

void XPellanorCPULoadBeginMessage::XloadLoadType(uint8_t loadType)
{
    if (auto* payload = xpayloadAs<XPellanorCPULoadBeginPayload>())
        payload->XloadLoadType(loadType);
    else
        logError("XPellanorCPULoadBeginMessage->XloadLoadType: Null payload. Command aborted!");
}

void XPellanorCPULoadBeginMessage::XreadLoadType(uint8_t& loadType) const
{
    if (auto* payload = xpayloadAs<XPellanorCPULoadBeginPayload>())
        payload->XreadLoadType(loadType);
    else
        logError("XPellanorCPULoadBeginMessage->XreadLoadType: Null payload. Command aborted!");
}

// ---- File load begin ---------------------------------------------------------------------------

void XPellanorCPUFileLoadBeginPayload::XinitializeMessage(uint8_t* buffer, uint32_t bufferSize, uint32_t& offset)
{
    XPellanorCPUPayload::XinitializeMessage(buffer, bufferSize, offset);
    m_nameField = xfield(offset);
    m_hashField = xfield(offset + C_nameSize);
    m_sizeField = xfield(offset + C_nameSize + C_hashSize);
    offset += C_bodySize;
}

void XPellanorCPUFileLoadBeginPayload::XloadFileInfo(const juce::String& fileName, uint32_t fileSize,
                                                     const juce::String& hash)
{
    if (m_nameField == nullptr)
        return;
    writeText(m_nameField, C_nameSize, fileName);
    writeText(m_hashField, C_hashSize, hash);
    XPellanorBytes::XputU32(m_sizeField, fileSize);
}

void XPellanorCPUFileLoadBeginPayload::XreadFileInfo(juce::String& fileName, uint32_t& fileSize,
                                                     juce::String& hash) const
{
    if (m_nameField == nullptr)
        return;
    fileName = readText(m_nameField, C_nameSize);
    hash = readText(m_hashField, C_hashSize);
    fileSize = XPellanorBytes::XgetU32(m_sizeField);
}

XPellanorCPUFileLoadBeginMessage::XPellanorCPUFileLoadBeginMessage()
{
    xsetPayload(std::make_unique<XPellanorCPUFileLoadBeginPayload>());
}

void XPellanorCPUFileLoadBeginMessage::XloadFileInfo(const juce::String& fileName, uint32_t fileSize,
                                                     const juce::String& hash)
{
    if (auto* payload = xpayloadAs<XPellanorCPUFileLoadBeginPayload>())
        payload->XloadFileInfo(fileName, fileSize, hash);
}

void XPellanorCPUFileLoadBeginMessage::XreadFileInfo(juce::String& fileName, uint32_t& fileSize,
                                                     juce::String& hash) const
{
    if (auto* payload = xpayloadAs<XPellanorCPUFileLoadBeginPayload>())
        payload->XreadFileInfo(fileName, fileSize, hash);
}

// ---- PC data load ------------------------------------------------------------------------------

void XPellanorCPUPCDataLoadPayload::XinitializeMessage(uint8_t* buffer, uint32_t bufferSize, uint32_t& offset)
{
    XPellanorCPUPayload::XinitializeMessage(buffer, bufferSize, offset);
    m_nameField = xfield(offset);
    m_sizeField = xfield(offset + C_nameSize);
    m_dataField = xfield(offset + C_bodySize);
    offset += C_bodySize;
}

uint16_t XPellanorCPUPCDataLoadPayload::XcalculateMessageLength()
{
    return static_cast<uint16_t>(juce::jmin<uint32_t>(XcalculateExtendedMessageLength(), 0xFFFF));
}

uint32_t XPellanorCPUPCDataLoadPayload::XcalculateMaxMessageLength()
{
    return 0xFFFF;
}

uint32_t XPellanorCPUPCDataLoadPayload::XcalculateExtendedMessageLength()
{
    const uint32_t fixed = C_headerSize + C_bodySize;
    const uint32_t size = m_sizeField != nullptr ? XPellanorBytes::XgetU32(m_sizeField) : 0;
    // A size that would overflow the length leaves a length no buffer can hold.
    return size > 0xFFFFFFFFu - fixed ? 0xFFFFFFFFu : fixed + size;
}

bool XPellanorCPUPCDataLoadPayload::XloadData(const juce::String& name, const uint8_t* data, uint32_t size)
{
    if (m_nameField == nullptr)
        return false;
    if (!xinsideFrame(m_dataField, static_cast<uint64_t>(size) + 1) || (data == nullptr && size > 0))
    {
        logError("XPellanorCPUPCDataLoadPayload->XloadData: Data of " + juce::String(size)
                 + " bytes does not fit the buffer of " + juce::String(m_frameSize) + " bytes");
        return false;
    }
    writeText(m_nameField, C_nameSize, name);
    XPellanorBytes::XputU32(m_sizeField, size);
    if (size > 0)
        std::memcpy(m_dataField, data, size);
    return true;
}

uint32_t XPellanorCPUPCDataLoadPayload::XgetDataSizeAndBufferFromMessage(juce::String& name, uint8_t*& data,
                                                                         uint32_t& size) const
{
    if (m_nameField == nullptr)
        return 0;
    name = readText(m_nameField, C_nameSize);
    const uint32_t announced = XPellanorBytes::XgetU32(m_sizeField);

    // The frame's own length (the 32-bit one of an extended frame) must cover the data too.
    const uint32_t lengthField = xframeLength();
    const uint64_t frameLength = lengthField == XPellanorMessage::C_extendedLengthMark
                                     ? XPellanorBytes::XgetU32(m_frame + 21)
                                     : lengthField;
    const uint64_t needed = static_cast<uint64_t>(C_headerSize + C_bodySize) + 18 + announced;
    if (!xinsideFrame(m_dataField, announced) || frameLength < needed)
    {
        logError("XPellanorCPUPCDataLoadPayload->XgetDataSizeAndBufferFromMessage: Data size " + juce::String(announced)
                 + " larger than the frame (" + juce::String(static_cast<juce::int64>(frameLength)) + ", "
                 + juce::String(m_frameSize) + " bytes received)");
        data = nullptr;
        size = 0;
        return 0;
    }
    data = m_dataField;
    size = announced;
    return announced;
}

void XPellanorCPUPCDataLoadPayload::XsetupCurrentDataSize(uint32_t size)
{
    if (m_sizeField != nullptr)
        XPellanorBytes::XputU32(m_sizeField, size);
}

XPellanorCPUPCDataLoadMessage::XPellanorCPUPCDataLoadMessage()
{
    xsetPayloadType(PellanorPayloadType_PCData);
    xsetPayload(std::make_unique<XPellanorCPUPCDataLoadPayload>());
}

bool XPellanorCPUPCDataLoadMessage::XloadData(const juce::String& name, const uint8_t* data, uint32_t size)
{
    if (auto* payload = xpayloadAs<XPellanorCPUPCDataLoadPayload>())
        return payload->XloadData(name, data, size);
    logError("XPellanorCPUPCDataLoadMessage->XloadData: Null payload. Command aborted!");
    return false;
}

uint32_t XPellanorCPUPCDataLoadMessage::XgetDataSizeAndBufferFromMessage(juce::String& name, uint8_t*& data,
                                                                         uint32_t& size)
{
    if (auto* payload = xpayloadAs<XPellanorCPUPCDataLoadPayload>())
        return payload->XgetDataSizeAndBufferFromMessage(name, data, size);
    logError("XPellanorCPUPCDataLoadMessage->XgetDataSizeAndBufferFromMessage: Null payload. Command aborted!");
    return 0;
}

void XPellanorCPUPCDataLoadMessage::XsetupCurrentDataSize(uint32_t size)
{
    if (auto* payload = xpayloadAs<XPellanorCPUPCDataLoadPayload>())
        payload->XsetupCurrentDataSize(size);
    else
        logError("XPellanorCPUPCDataLoadMessage->XsetupCurrentDataSize: Null payload. Command aborted!");
}
