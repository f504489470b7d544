#pragma once
// What cutting Pellanor frames out of a byte stream needs of the frame: its start and end
// bytes, the mark of an extended frame and the big-endian numbers of its length fields. The
// frame itself and its payloads are core/pellanor's (XPellanorMessage).
#include <cstdint>

/** Big-endian access to frame fields. */
class XPellanorBytes
{
public:
    XPellanorBytes() = delete;

    static uint16_t XgetU16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
    static uint32_t XgetU32(const uint8_t* p)
    {
        return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16)
               | (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
    }
    static void XputU16(uint8_t* p, uint16_t v)
    {
        p[0] = static_cast<uint8_t>(v >> 8);
        p[1] = static_cast<uint8_t>(v);
    }
    static void XputU32(uint8_t* p, uint32_t v)
    {
        p[0] = static_cast<uint8_t>(v >> 24);
        p[1] = static_cast<uint8_t>(v >> 16);
        p[2] = static_cast<uint8_t>(v >> 8);
        p[3] = static_cast<uint8_t>(v);
    }
};

/** The bytes that frame a Pellanor frame. */
struct XPellanorFraming
{
    XPellanorFraming() = delete;

    static constexpr uint8_t C_startByte = 0x04;
    static constexpr uint8_t C_endByte = 0x05;
    /** The length field's mark of an extended frame. */
    static constexpr uint16_t C_extendedLengthMark = 0xFFFF;
};
