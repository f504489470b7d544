#include "pellanor/XPellanorMessage.h"

#include "foundation/XLogger.h"
#include "foundation/XUtility.h"

#include <cstring>

std::atomic<XDeviceID*> XPellanorMessage::C_systemDevice { nullptr };
bool XPellanorMessage::C_needToGenerateCRC = true;

namespace
{
constexpr uint32_t C_lengthOffset = 1;
constexpr uint32_t C_checksumOffset = 3;
constexpr uint32_t C_portTypeOffset = 4;
constexpr uint32_t C_sourceMacOffset = 5;
constexpr uint32_t C_destMacOffset = 11;
constexpr uint32_t C_payloadTypeOffset = 17;
constexpr uint32_t C_resultCodeOffset = 18;
constexpr uint32_t C_extendedLengthOffset = 21;
constexpr uint32_t C_extendedHeaderSize = 25;
constexpr uint32_t C_largestOwnedBuffer = 0xFFFE;

void logError(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}
} // namespace

// ---- XPellanorPayload ------------------------------------------------------------------------

void XPellanorPayload::XinitializeMessage(uint8_t* buffer, uint32_t bufferSize, uint32_t&)
{
    xbindFrame(buffer, bufferSize);
}

bool XPellanorPayload::xinsideFrame(const uint8_t* p, uint64_t count) const
{
    if (m_frame == nullptr || p == nullptr || p < m_frame)
        return false;
    const auto start = static_cast<uint64_t>(p - m_frame);
    return start <= m_frameSize && count <= m_frameSize - start;
}

uint32_t XPellanorPayload::xframeLength() const
{
    if (m_frame == nullptr || m_frameSize < 3)
        return 0;
    return XPellanorBytes::XgetU16(m_frame + C_lengthOffset);
}

// ---- XPellanorMessage ------------------------------------------------------------------------

XPellanorMessage::XPellanorMessage() = default;

XPellanorMessage::~XPellanorMessage()
{
    xreleaseBuffer();
}

void XPellanorMessage::xreleaseBuffer()
{
    if (m_ownsBuffer)
        delete[] m_buffer;
    m_ownsBuffer = false;
    m_buffer = nullptr;
    m_bufferSize = 0;
    m_bufferCapacity = 0;
}

bool XPellanorMessage::xadjustBufferSize(uint32_t size)
{
    if (m_buffer == nullptr || size > m_bufferCapacity)
        return false;
    m_bufferSize = size;
    return true;
}

void XPellanorMessage::xunbind()
{
    xreleaseBuffer();
    m_payloadTypeField = nullptr;
    m_lengthField = nullptr;
    m_extendedLengthField = nullptr;
    m_checksumField = nullptr;
    m_portTypeField = nullptr;
    m_sourceMacField = nullptr;
    m_destMacField = nullptr;
    m_resultCodeField = nullptr;
    uint32_t offset = C_payloadOffset;
    xbindPayloads(nullptr, 0, offset);
}

void XPellanorMessage::xbindPayloads(uint8_t* buffer, uint32_t size, uint32_t& offset)
{
    if (m_payload != nullptr)
        m_payload->XinitializeMessage(buffer, size, offset);
}

bool XPellanorMessage::xbind(uint8_t* buffer, uint32_t size, bool owned, uint32_t& offset)
{
    m_buffer = buffer;
    m_bufferSize = size;
    m_bufferCapacity = size;
    m_ownsBuffer = owned;

    // The payload binds first so that the whole extent of the fixed fields is known before
    // any header byte is touched.
    offset = C_payloadOffset;
    xbindPayloads(buffer, size, offset);
    if (size < C_payloadOffset || offset > size)
    {
        logError("XPellanorMessage->XinitializeMessage: Buffer of " + juce::String(size)
                 + " bytes too short for the message fields (" + juce::String(offset) + " bytes)");
        xunbind();
        return false;
    }

    m_lengthField = buffer + C_lengthOffset;
    m_checksumField = buffer + C_checksumOffset;
    m_portTypeField = buffer + C_portTypeOffset;
    m_sourceMacField = buffer + C_sourceMacOffset;
    m_destMacField = buffer + C_destMacOffset;
    m_payloadTypeField = buffer + C_payloadTypeOffset;
    m_resultCodeField = buffer + C_resultCodeOffset;
    m_extendedLengthField = size >= C_extendedHeaderSize ? buffer + C_extendedLengthOffset : nullptr;

    // Also in a borrowed buffer: a received frame loses its result code here (a caller that
    // needs it reads it from the raw bytes before binding) and takes the kind's payload type.
    *m_resultCodeField = 0;
    if (m_payloadType >= 0)
        *m_payloadTypeField = static_cast<uint8_t>(m_payloadType);
    return true;
}

bool XPellanorMessage::XinitializeMessage(uint16_t& offset, uint8_t* buffer, uint32_t size)
{
    xunbind();

    uint32_t bound = C_payloadOffset;
    bool ok = false;
    if (buffer != nullptr)
    {
        ok = xbind(buffer, size, false, bound);
    }
    else
    {
        const uint32_t needed = XcalculateMaxMessageLength();
        if (needed > C_largestOwnedBuffer)
        {
            logError("XPellnaorMessage->XinitializeMessage: Message cannot create buffer for Extended message. "
                     "Need to provie buffer to this message.");
            return false;
        }
        ok = xbind(new uint8_t[needed](), needed, true, bound);
    }
    offset = static_cast<uint16_t>(ok ? bound : 0);
    return ok;
}

uint16_t XPellanorMessage::XcalculateMessageLength()
{
    const uint32_t payload = m_payload != nullptr ? m_payload->XcalculateMessageLength() : 0;
    return static_cast<uint16_t>(18 + payload);
}

uint32_t XPellanorMessage::XcalculateMaxMessageLength()
{
    return 20 + (m_payload != nullptr ? m_payload->XcalculateMaxMessageLength() : 0);
}

uint32_t XPellanorMessage::XcalculateExtendedMessageLength()
{
    return 18 + (m_payload != nullptr ? m_payload->XcalculateExtendedMessageLength() : 0);
}

void XPellanorMessage::XregenerateMessageBufferFromMessageLength()
{
    const uint32_t length = XcalculateMessageLength();
    // 0xFFFF marks an extended frame: no normal frame has that length.
    if (length >= C_extendedLengthMark)
    {
        logError("XPellnaorMessage->XregenerateMessageBufferFromMessageLength: Message cannot create buffer for "
                 "Extended message. Need to provie buffer to this message.");
        return;
    }
    const uint32_t size = length + 2;
    if (m_buffer != nullptr && m_bufferSize == size)
        return;

    xunbind();
    uint32_t offset = C_payloadOffset;
    (void) xbind(new uint8_t[size](), size, true, offset);
}

void XPellanorMessage::XupdateSourceDestMacAddress(const unsigned char* destinationMac)
{
    if (m_buffer == nullptr)
        return;
    if (destinationMac != nullptr)
        std::memcpy(m_destMacField, destinationMac, 6);
    else
        std::memset(m_destMacField, 0, 6);

    const XDeviceID* own = C_systemDevice.load();
    if (own != nullptr)
        std::memcpy(m_sourceMacField, own->XgetDeviceMac().data(), 6);
    else
        std::memset(m_sourceMacField, 0, 6);
}

void XPellanorMessage::XupdatePortType(XPellanorPortType portType)
{
    if (m_portTypeField != nullptr)
        *m_portTypeField = static_cast<uint8_t>(portType);
}

void XPellanorMessage::XupdateResultCode(uint8_t resultCode)
{
    if (m_resultCodeField != nullptr)
        *m_resultCodeField = resultCode;
}

uint16_t XPellanorMessage::XupdateMessageLengthAndCRC()
{
    if (m_buffer == nullptr)
    {
        logError("XPellanorMessage->XupdateMessageLengthAndCRC: Invalid Buffer");
        return 0;
    }
    const uint16_t length = XcalculateMessageLength();
    if (static_cast<uint32_t>(length) + 2 > m_bufferSize)
    {
        logError("XPellanorMessage->XupdateMessageLengthAndCRC: Message length larger than buffer");
        return 0;
    }

    XPellanorBytes::XputU16(m_lengthField, length);
    m_buffer[0] = C_startByte;
    m_buffer[length + 1] = C_endByte;
    *m_checksumField = C_needToGenerateCRC ? XcomputeChecksum(m_buffer, length) : 0;
    return length;
}

uint32_t XPellanorMessage::XupdateExtendedMessageLengthAndCRC()
{
    if (m_buffer == nullptr)
    {
        logError("XPellanorMessage->XupdateExtendedMessageLengthAndCRC: Invalid Buffer");
        return 0;
    }
    const uint32_t length = XcalculateExtendedMessageLength();
    // The 32-bit length lives at offsets 21 to 24: a frame shorter than that cannot carry it.
    if (m_extendedLengthField == nullptr || length < C_extendedHeaderSize - 1
        || static_cast<uint64_t>(length) + 2 > m_bufferSize)
    {
        logError("XPellanorMessage->XupdateExtendedMessageLengthAndCRC: Message length larger than buffer");
        return 0;
    }

    XPellanorBytes::XputU16(m_lengthField, C_extendedLengthMark);
    XPellanorBytes::XputU32(m_extendedLengthField, length);
    m_buffer[0] = C_startByte;
    m_buffer[static_cast<size_t>(length) + 1] = C_endByte;
    *m_checksumField = C_needToGenerateCRC ? XcomputeChecksum(m_buffer, length) : 0;
    return length;
}

uint8_t XPellanorMessage::XcomputeChecksum(const uint8_t* frame, uint32_t L)
{
    if (frame == nullptr)
        return 0;
    uint8_t sum = 0;
    for (uint32_t i = 1; i <= L; ++i)
        sum = static_cast<uint8_t>(sum + frame[i]);
    if (L >= C_checksumOffset)
        sum = static_cast<uint8_t>(sum - frame[C_checksumOffset]);
    return sum;
}

bool XPellanorMessage::XvalidateMessageCRC()
{
    if (m_buffer == nullptr)
    {
        logError("XPellanorMessage->XvalidateMessageCRC: Invalid Buffer");
        return false;
    }
    const uint32_t length = XgetLength();
    if (length + 2 > m_bufferSize)
    {
        logError("XPellanorMessage->XvalidateMessageCRC: Message length " + juce::String(length)
                 + " larger than buffer " + juce::String(m_bufferSize));
        return false;
    }
    const uint8_t expected = XcomputeChecksum(m_buffer, length);
    const uint8_t received = *m_checksumField;
    if (expected != received)
    {
        logError("XPellanorMessage->XvalidateMessageCRC: Invalid CRC value " + juce::String(received) + " expected "
                 + juce::String(expected));
        return false;
    }
    return true;
}

uint8_t* XPellanorMessage::XgetMessageBufferAndSize(uint16_t& size)
{
    size = static_cast<uint16_t>(juce::jmin<uint32_t>(m_bufferSize, 0xFFFF));
    return m_buffer;
}

uint8_t* XPellanorMessage::XgetExtendedMessageBufferAndSize(uint32_t& size)
{
    size = m_bufferSize;
    return m_buffer;
}

uint8_t* XPellanorMessage::XgetMessageBufferAndMessageLength(uint16_t& size)
{
    const uint32_t frame = m_buffer != nullptr ? static_cast<uint32_t>(XgetLength()) + 2 : 0;
    size = static_cast<uint16_t>(juce::jmin<uint32_t>(frame, m_bufferSize, 0xFFFF));
    return m_buffer;
}

uint16_t XPellanorMessage::XgetLength() const
{
    return m_lengthField != nullptr ? XPellanorBytes::XgetU16(m_lengthField) : 0;
}

uint32_t XPellanorMessage::XgetExtendedMessageLength() const
{
    return m_extendedLengthField != nullptr ? XPellanorBytes::XgetU32(m_extendedLengthField) : 0;
}

// ---- Raw received frames ---------------------------------------------------------------------

bool XPellanorMessage::XisSelfBroadcastMessage(const uint8_t* frame, uint32_t count)
{
    const XDeviceID* own = C_systemDevice.load();
    if (own == nullptr || frame == nullptr || count < C_sourceMacOffset + 6)
        return false;
    return std::memcmp(frame + C_sourceMacOffset, own->XgetDeviceMac().data(), 6) == 0;
}

uint64_t XPellanorMessage::XgetDeviceID(const uint8_t* frame, uint32_t count)
{
    if (frame == nullptr || count < C_sourceMacOffset + 6)
    {
        logError("XPellanorMessage->XgetDeviceID: Message length too short %" + juce::String(count));
        return 0;
    }
    return static_cast<uint64_t>(XUtility::XconvertMacAddressToID(frame + C_sourceMacOffset));
}

uint8_t XPellanorMessage::XgetPortType(const uint8_t* frame, uint32_t count)
{
    if (frame == nullptr || count < C_portTypeOffset + 1)
    {
        logError("XPellanorMessage->XgetPortType: Message length too short %" + juce::String(count));
        return 99;
    }
    return frame[C_portTypeOffset];
}

uint8_t XPellanorMessage::XgetPayloadType(const uint8_t* frame, uint32_t count)
{
    if (frame == nullptr || count < C_payloadTypeOffset + 1)
    {
        logError("XPellanorMessage->XgetPayloadType: Message length too short " + juce::String(count));
        return 99;
    }
    return frame[C_payloadTypeOffset];
}

uint8_t XPellanorMessage::XgetResultCode(const uint8_t* frame, uint32_t count)
{
    if (frame == nullptr || count < C_resultCodeOffset + 1)
    {
        logError("XPellanorMessage->XgetResultCode: Message length too short " + juce::String(count));
        return 0;
    }
    return frame[C_resultCodeOffset];
}
