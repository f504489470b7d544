#pragma once
// The microcontroller's side of the frame: reading what the programs send and building what the
// firmware answers, with faults a test may put in. The checksum and the stuffing are the one
// codec of the frame (core/board/XMicroFrame.h), checked against known streams and CRC values
// of its own (tests/core/MicroFrameTest.cpp).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dravik::host::microframe
{
using Bytes = std::vector<std::uint8_t>;

std::uint16_t crc16(const std::uint8_t* data, size_t length);
Bytes cobsEncode(const Bytes& input);
/** Strict decoding: nullopt when a block runs past the input or a zero code appears. The
    result holds the decoded bytes without the zero that ends the last block. */
std::optional<Bytes> cobsDecode(const std::uint8_t* input, size_t length);

/** The 6-byte header of a transaction. */
Bytes header(std::uint8_t kind, int target, int command);

struct Header
{
    std::uint8_t kind = 0;
    int target = 0;
    int command = 0;
};
/** Reads a header; nullopt (with the reason) when it is short or its CRC is wrong. */
std::optional<Header> parseHeader(const std::uint8_t* bytes, size_t length, std::string& reason);

struct Frame
{
    int command = 0;
    Bytes data;
};
/** The frame behind a header and its delimiter: length block and body block, both CRCs
    and the stuffing checked. */
std::optional<Frame> parsePayload(const std::uint8_t* payload, size_t length, std::string& reason);

/** Frame fields as the firmware builds them before encoding; tests may spoil any of them. */
struct ReplyParts
{
    int command = 0;
    Bytes data;
    int crcXor = 0;      // flipped into the body CRC
    int lengthDelta = 0; // added to the length field
};
/** A whole reply as it goes over the bus: 0x00, length block, body block. */
Bytes encodeReply(const ReplyParts& parts);
inline Bytes encodeReply(int command, const Bytes& data) { return encodeReply(ReplyParts {command, data, 0, 0}); }

/** A whole write transaction (header and payload) as the link must send it. */
Bytes encodeWrite(int target, int command, const Bytes& data);
} // namespace dravik::host::microframe
