#pragma once
// The byte stuffing of the microcontroller frame under the upgrade tool's names; the codec is the
// one the daemon uses too (core/board/XMicroFrame.h).
#include "board/XMicroFrame.h"

#include <cstddef>
#include <cstdint>

/** COBS of `length` bytes; the number of bytes written (length + 1 + one per full block of
    254 non-zero bytes). */
inline int cobs_encode(const std::uint8_t* input, std::size_t length, std::uint8_t* output)
{
    return dravik::micro::XencodeCobs(input, length, output);
}

/** The number of decoded bytes (a zero is written behind them), or -1 for a stream that cannot
    be decoded; works in place. */
inline int cobs_decode(const std::uint8_t* input, std::size_t length, std::uint8_t* output)
{
    return dravik::micro::XdecodeCobs(input, length, output);
}
