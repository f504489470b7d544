#pragma once
// Consistent Overhead Byte Stuffing of the microcontroller frames: the encoded bytes hold no
// zero, so a zero byte can delimit a frame on the bus.
#include <cstddef>
#include <cstdint>

/** Encodes `length` bytes; writes at most length + 1 + length / 254 bytes (no delimiter) and
    answers their number. The code byte of the last run is always written, so 254 non-zero
    bytes become 0xFF, the bytes, 0x01. */
std::size_t cobs_encode(const std::uint8_t* input, std::size_t length, std::uint8_t* output);

/** Decodes `length` encoded bytes; answers the number of decoded bytes, or -1 when the input
    is not a valid encoding (a zero code byte, or a run that claims more bytes than the input
    holds). A zero is written after the last run without being counted, so the output needs
    room for the result plus one; that never exceeds `length`, which lets the decoding work in
    place and keeps it inside the input's own buffer whatever the bytes say. */
long cobs_decode(const std::uint8_t* input, std::size_t length, std::uint8_t* output);
