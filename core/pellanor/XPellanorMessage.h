#pragma once
// One binary frame of the Pellanor protocol and the base of its payload kinds.
//
// Frame layout (offsets from the start byte, numbers big-endian):
//   0 start 0x04 | 1 length L (2) | 3 checksum | 4 port type | 5 source MAC (6)
//   11 destination MAC (6) | 17 payload type | 18 result code | 19 payload | L+1 end 0x05
// L counts the bytes from offset 1 to the last payload byte (18 + payload length). An
// extended frame holds 0xFFFF in the length field and the real L as a 32-bit number at
// offsets 21 to 24, inside the payload area.
//
// A message object owns one payload object and owns or borrows one frame buffer; the payload
// binds pointers to its fields inside that buffer and never copies frame bytes.
//
// Frames come from the network, so nothing here trusts what a frame announces: binding
// refuses a buffer that cannot hold the kind's fixed fields, and every read of a length or
// count that a frame carries is checked against the bytes actually bound before a byte is
// read behind it. Binding writes 0 into the result-code byte and the kind's payload type into
// its byte, also in a borrowed buffer: whoever needs the result code of a received frame (a
// busy device's 20, say) reads it from the raw bytes before binding.
#include "identity/XDeviceID.h"
#include "network/XPellanorFraming.h"

#include <atomic>
#include <cstdint>
#include <memory>

/** How a frame travels; written at frame offset 4. */
enum XPellanorPortType : uint8_t
{
    PellanorPortType_TCP = 1,
    PellanorPortType_UDP = 2
};

/** What the payload of a frame is; written at frame offset 17. */
enum XPellanorPayloadType : uint8_t
{
    PellanorPayloadType_DSP = 0,      // one DSP parameter
    PellanorPayloadType_CPU = 1,      // device management, begins with the CPU header
    PellanorPayloadType_MultiDSP = 2, // several DSP parameters
    PellanorPayloadType_PCData = 3    // PC configuration data, in extended frames
};

/** Base of every payload kind: a view onto the frame buffer. Binding with no buffer leaves
    every field pointer null, and every operation of a kind does nothing on null fields. */
class XPellanorPayload
{
public:
    XPellanorPayload() = default;
    virtual ~XPellanorPayload() = default;
    XPellanorPayload(const XPellanorPayload&) = delete;
    XPellanorPayload& operator=(const XPellanorPayload&) = delete;

    /** Binds the fields from offset on and advances offset past them. */
    virtual void XinitializeMessage(uint8_t* buffer, uint32_t bufferSize, uint32_t& offset);
    virtual uint16_t XcalculateMessageLength() { return 0; }
    virtual uint32_t XcalculateMaxMessageLength() { return 0; }
    virtual uint32_t XcalculateExtendedMessageLength() { return 0; }

protected:
    /** Remembers the frame the payload is bound to (null and 0 when unbound). */
    void xbindFrame(uint8_t* buffer, uint32_t bufferSize)
    {
        m_frame = buffer;
        m_frameSize = buffer != nullptr ? bufferSize : 0;
    }
    /** Pointer to offset in the bound frame, null without a frame. */
    uint8_t* xfield(uint32_t offset) const { return m_frame != nullptr ? m_frame + offset : nullptr; }
    /** Whether count bytes from p lie inside the bound frame. */
    bool xinsideFrame(const uint8_t* p, uint64_t count) const;
    /** The frame's 16-bit length field, 0 when the frame is shorter than the field. */
    uint32_t xframeLength() const;

    uint8_t* m_frame = nullptr;
    uint32_t m_frameSize = 0;
};

class XPellanorMessage
{
public:
    XPellanorMessage();
    virtual ~XPellanorMessage();
    XPellanorMessage(const XPellanorMessage&) = delete;
    XPellanorMessage& operator=(const XPellanorMessage&) = delete;

    /** Smallest frame: header, no payload, end byte. */
    static constexpr uint32_t C_minimumFrameSize = 20;
    /** Offset of the first payload byte. */
    static constexpr uint32_t C_payloadOffset = 19;
    /** The length field's mark of an extended frame. */
    static constexpr uint16_t C_extendedLengthMark = XPellanorFraming::C_extendedLengthMark;
    static constexpr uint8_t C_startByte = XPellanorFraming::C_startByte;
    static constexpr uint8_t C_endByte = XPellanorFraming::C_endByte;
    /** Result code of a device that is busy; the request is worth sending once more. */
    static constexpr uint8_t C_resultBusy = 20;

    // ---- Virtual operations ---------------------------------------------------------------
    /** Binds a buffer: the given one is borrowed (not copied); without one a zero-filled
        buffer of XcalculateMaxMessageLength() bytes is allocated and owned. Then the payload
        binds its fields, and the result code (0) and the kind's payload type are written. offset is left past the payload's fixed fields. False,
        logged, when no buffer can be made (extended kinds need the caller's buffer) or the
        buffer cannot hold the header and the kind's fixed fields; the message is then
        unbound and later operations find no buffer. */
    virtual bool XinitializeMessage(uint16_t& offset, uint8_t* buffer, uint32_t size);
    /** L of a normal frame: 18 plus the payload's length. */
    virtual uint16_t XcalculateMessageLength();
    /** Buffer size of the largest frame of this kind: 20 plus the payload's maximum. */
    virtual uint32_t XcalculateMaxMessageLength();
    /** L of an extended frame: 18 plus the payload's extended length. */
    virtual uint32_t XcalculateExtendedMessageLength();

    /** Sizes an owned buffer to exactly the frame the payload's fields now describe (for a
        reply expected with n parameters). The fields start empty again afterwards. */
    void XregenerateMessageBufferFromMessageLength();

    // ---- Header fields ---------------------------------------------------------------------
    /** Destination as given (six zero bytes for none); source the own device's MAC (six zero
        bytes when no own device is set). */
    void XupdateSourceDestMacAddress(const unsigned char* destinationMac);
    void XupdatePortType(XPellanorPortType portType);
    void XupdateResultCode(uint8_t resultCode);

    /** Completes a normal frame: length, start and end byte, payload type, checksum. Call it
        last: the checksum covers what was written before. L, or 0 (logged) on failure. */
    uint16_t XupdateMessageLengthAndCRC();
    /** The same for an extended frame. */
    uint32_t XupdateExtendedMessageLengthAndCRC();
    /** Whether the checksum byte of a received normal frame is right. False, logged, also
        when the frame's length reaches past the bound buffer. */
    bool XvalidateMessageCRC();

    /** The buffer and its size (sizes above 0xFFFF are reported as 0xFFFF). */
    uint8_t* XgetMessageBufferAndSize(uint16_t& size);
    uint8_t* XgetExtendedMessageBufferAndSize(uint32_t& size);
    /** The buffer and the bytes to send: L + 2, at most the buffer size. */
    uint8_t* XgetMessageBufferAndMessageLength(uint16_t& size);
    /** L from the 16-bit field; 0 without a buffer. */
    uint16_t XgetLength() const;
    /** L from the 32-bit field at offset 21; 0 without a buffer or in one too short for it. */
    uint32_t XgetExtendedMessageLength() const;
    /** The six source MAC bytes in the buffer; null without a buffer. */
    const unsigned char* XgetSourceMacAddress() const { return m_sourceMacField; }
    bool XisBound() const { return m_buffer != nullptr; }
    XPellanorPayload* XgetPayload() const { return m_payload.get(); }

    // ---- Raw received frames ----------------------------------------------------------------
    // Each takes the frame bytes and how many of them may be read.
    static void XsetSystemDevice(XDeviceID* device) { C_systemDevice.store(device); }
    static XDeviceID* XgetSystemDevice() { return C_systemDevice.load(); }
    /** True when an own device is set and the frame's source MAC is its MAC. */
    static bool XisSelfBroadcastMessage(const uint8_t* frame, uint32_t count);
    /** The device ID made of the source MAC; 0, logged, when count is below 11. */
    static uint64_t XgetDeviceID(const uint8_t* frame, uint32_t count);
    /** The byte at offset 4; 99, logged, when count is below 5. */
    static uint8_t XgetPortType(const uint8_t* frame, uint32_t count);
    /** The byte at offset 17; 99, logged, when count is below 18. */
    static uint8_t XgetPayloadType(const uint8_t* frame, uint32_t count);
    /** The byte at offset 18; 0, logged, when count is below 19. */
    static uint8_t XgetResultCode(const uint8_t* frame, uint32_t count);

    /** The 8-bit sum of bytes 1 to L, offset 3 left out (the frame must hold L + 1 bytes). */
    static uint8_t XcomputeChecksum(const uint8_t* frame, uint32_t L);

    /** The own device, whose MAC is sent as source and recognised in self-broadcasts. */
    static std::atomic<XDeviceID*> C_systemDevice;
    /** When false the completions write 0 as checksum. */
    static bool C_needToGenerateCRC;

protected:
    /** Hands the kind's payload object to the frame. */
    void xsetPayload(std::unique_ptr<XPellanorPayload> payload) { m_payload = std::move(payload); }
    /** The payload type this kind writes; -1 leaves the byte as the buffer holds it. */
    void xsetPayloadType(int payloadType) { m_payloadType = payloadType; }
    /** Binds every payload object from offset on; kinds with further payloads extend it. */
    virtual void xbindPayloads(uint8_t* buffer, uint32_t size, uint32_t& offset);
    /** The payload as the kind's payload class; null when missing or of another class. */
    template <class P>
    P* xpayloadAs() const
    {
        return dynamic_cast<P*>(m_payload.get());
    }
    /** Size of the bound buffer. */
    uint32_t xbufferSize() const { return m_bufferSize; }
    uint8_t* xbuffer() const { return m_buffer; }
    /** Takes size as the buffer size without reallocating; false when the bound buffer is
        smaller than that. */
    bool xadjustBufferSize(uint32_t size);

private:
    void xreleaseBuffer();
    /** Binds header and payload to the buffer; false (and unbound) when it is too short. */
    bool xbind(uint8_t* buffer, uint32_t size, bool owned, uint32_t& offset);
    void xunbind();

    std::unique_ptr<XPellanorPayload> m_payload;
    uint8_t* m_payloadTypeField = nullptr;
    bool m_ownsBuffer = false;
    uint8_t* m_buffer = nullptr;
    uint32_t m_bufferSize = 0;
    uint32_t m_bufferCapacity = 0; // what the bound buffer really holds
    uint8_t* m_lengthField = nullptr;
    uint8_t* m_extendedLengthField = nullptr;
    uint8_t* m_checksumField = nullptr;
    uint8_t* m_portTypeField = nullptr;
    uint8_t* m_sourceMacField = nullptr;
    uint8_t* m_destMacField = nullptr;
    uint8_t* m_resultCodeField = nullptr;
    int m_payloadType = -1;
};
