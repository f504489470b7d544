#pragma once
// The frame of the board microcontroller, in one place for every program that talks to it:
// the transaction header, the command frame and the checks of a reply, with the byte stuffing
// and the CRC-16 they rest on.
//
// A transaction starts with the 6-byte header (XbuildHeader). A write carries a frame behind
// it: the delimiter 0x00, the length block (the COBS encoding of a 16-bit length) and the body
// block (the COBS encoding of CRC-16, command and data). A reply comes back in the same shape
// behind its own leading zero. Only byte buffers go in and out; the bus stays with each
// program.
#include "board/XMicroFirmware.h"

#include <cstddef>
#include <cstdint>

namespace dravik::micro
{
/** Most data bytes a reply may carry: a reply of n data bytes is a stream of n + 8 bytes
    behind its leading zero, and the stream may not exceed C_maxReplyStream. */
constexpr int C_maxReplyData = C_maxReplyStream - (C_replyOverhead - 1);
/** Fewest encoded bytes a reply stream may have before it is decoded at all. */
constexpr int C_minReplyStream = 5;

// ---- Checksum and stuffing ---------------------------------------------------------------------

/** CRC-16/CCITT-FALSE: polynomial 0x1021, start 0xFFFF, no reflection, no final XOR. An
    empty input gives 0xFFFF. */
std::uint16_t XcalculateCrc16(const std::uint8_t* data, std::size_t length);

/** COBS with 0x00 as the removed value. Answers the number of bytes written: length + 1 + one
    per full block of 254 non-zero bytes (a final code byte follows even a full last block, so
    254 non-zero bytes become 0xFF, the bytes, 0x01). An empty input encodes to 0x01. The
    output must hold length + 1 + length / 254 bytes. */
int XencodeCobs(const std::uint8_t* input, std::size_t length, std::uint8_t* output);

/** Decodes `length` encoded bytes; the output may be the input buffer. Answers the decoded
    length, or -1 for an empty input or a block that runs past the input (a code byte 0, as a
    code byte 1, is a block of no bytes).
    Behind the last block a zero is written that is not counted; the output never needs more
    than `length` bytes, whatever the input says. */
int XdecodeCobs(const std::uint8_t* input, std::size_t length, std::uint8_t* output);

// ---- Frames ------------------------------------------------------------------------------------

/** The 6-byte header of a transaction: CRC-16 of the next four bytes (high first), the kind
    (C_kindWrite or C_kindRead), the low byte of the target and the command (high first). */
void XbuildHeader(std::uint8_t kind, int target, int command, std::uint8_t* header);

/** The frame of a command behind its write header: delimiter, length block, body block.
    Answers its length (9 + length for up to C_maxData data bytes), or 0 when it is refused:
    more than C_maxData data bytes, or a frame longer than C_maxPayload. The output must hold
    C_maxPayload bytes; nothing is written to it when the frame is refused. */
int XencodeCommand(int command, const std::uint8_t* data, std::size_t length, std::uint8_t* frame);

/** What the check of a reply found, in the order of the checks. */
enum class XReplyStatus
{
    ok,
    noLeadingZero,   // the first byte is not the delimiter
    tooShort,        // no stream behind it, or fewer than C_minReplyStream encoded bytes
    tooLong,         // more than C_maxReplyStream encoded bytes: no end seen inside a reply
    badStuffing,     // a code byte of the stream runs past its end
    noRoomForFields, // decodes to fewer bytes than length, CRC and command take
    wrongCommand,    // the reply echoes another command
    badLength,       // the length field disagrees with the encoded stream
    badCrc,          // the body CRC does not match command and data
};

/** The receive-buffer replies of the firmware may come with 0x00 as their first code byte;
    it stands for 0x01 as long as the stream goes on behind it. Every other reply has none. */
enum class XFirstCode
{
    asSent,
    zeroStandsForOne,
};

struct XReply
{
    XReplyStatus status = XReplyStatus::tooShort;
    /** Data bytes copied to the caller (0 unless the status is ok). */
    int dataLength = 0;
};

/** Checks the reply to `command` in the first `size` bytes of `reply` (the bytes read from the
    bus, zeros where the microcontroller sent nothing) and copies its data to `data`, which
    needs room for C_maxReplyData bytes. Nothing is copied unless the reply passes every
    check; the reply bytes are not changed. */
XReply XdecodeReply(const std::uint8_t* reply, std::size_t size, int command, std::uint8_t* data,
                    XFirstCode firstCode = XFirstCode::asSent);
} // namespace dravik::micro
