#pragma once
// The byte stuffing of the microcontroller frame under the daemon's names. One codec serves the
// daemon, the upgrade tool and the simulated microcontroller: core/board/XMicroFrame.h.
#include "board/XMicroFrame.h"

#include <cstddef>
#include <cstdint>

namespace orvane_linux::cobs
{
/** COBS of `length` bytes; the number of bytes written. The output must hold
    length + 1 + length / 254 bytes. */
inline int encode(const std::uint8_t* input, std::size_t length, std::uint8_t* output)
{
    return dravik::micro::XencodeCobs(input, length, output);
}

/** The decoded length, or -1 for an empty input or a block that runs past it; works in place. */
inline int decode(const std::uint8_t* input, std::size_t length, std::uint8_t* output)
{
    return dravik::micro::XdecodeCobs(input, length, output);
}
} // namespace orvane_linux::cobs
