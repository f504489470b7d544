#pragma once
// A CPU message whose body is a run of raw bytes of a length fixed at construction: any
// command code in front of an opaque body, for senders and receivers that need no kind of
// their own.
//
// Frame: the CPU header at offset 19, the n body bytes at 25, the end byte at 25 + n; the
// length field is L = 24 + n. A received frame is bound only when its buffer holds all
// 26 + n bytes, so that a body length taken from the frame's own length field never lets the
// copies run past the bytes received.
#include "pellanor/XPellanorCPUMessage.h"

class XPellanorSYSGenericPayload : public XPellanorCPUPayload
{
public:
    explicit XPellanorSYSGenericPayload(int32_t bodyLength) : m_length(bodyLength < 0 ? 0 : bodyLength) {}

    /** Binds the CPU header, then the body, and advances the offset past the body. */
    void XinitializeMessage(uint8_t* buffer, uint32_t bufferSize, uint32_t& offset) override;
    uint16_t XcalculateMessageLength() override { return static_cast<uint16_t>(C_headerSize + m_length); }
    uint32_t XcalculateMaxMessageLength() override { return C_headerSize + static_cast<uint32_t>(m_length); }

    /** A new length counts for the next binding and the lengths; the bound body stays. */
    void XsetLength(int32_t bodyLength) { m_length = bodyLength < 0 ? 0 : bodyLength; }
    int32_t XgetLength() const { return m_length; }

    /** Copies the body's n bytes in or out; nothing without a bound body or with null. */
    void XloadData(const uint8_t* source);
    void XreadData(uint8_t* destination) const;

private:
    int32_t m_length;
    /** The body's bytes as bound, with the length they were bound with. */
    uint8_t* m_body = nullptr;
    int32_t m_boundLength = 0;
};

class XPellanorSYSMessageGeneric : public XPellanorCPUMessage
{
public:
    explicit XPellanorSYSMessageGeneric(int32_t bodyLength);

    /** As for every message; a given buffer must also hold the body and the end byte
        (26 + n bytes), else false, logged, and the message is left as it was. */
    bool XinitializeMessage(uint16_t& offset, uint8_t* buffer, uint32_t size) override;

    void XloadData(const uint8_t* source);
    void XreadData(uint8_t* destination) const;

    /** Frame bytes besides the body: 19 header, 6 CPU header, 1 end byte. */
    static constexpr uint32_t C_frameOverhead = 26;
};
