#pragma once
// Consistent overhead byte stuffing with 0x00 as the removed value: the microcontroller's
// frames carry no zero byte except their delimiter.
#include <cstdint>

namespace orvane_linux::cobs
{
/** Encodes length bytes; answers the number of bytes written: length + 1 + one per full block
    of 254 non-zero bytes (a final code byte follows even a full last block). The output must
    hold length + 1 + length / 254 bytes. An empty input encodes to the single byte 0x01. */
int encode(const std::uint8_t* input, int length, std::uint8_t* output);

/** Decodes length bytes (output may be the input buffer): answers the decoded length, not
    counting the zero that is still written after the last block, or -1 for an empty input or
    one whose blocks run past its end. The output must hold length bytes. */
int decode(const std::uint8_t* input, int length, std::uint8_t* output);
} // namespace orvane_linux::cobs
