#pragma once
// The checksum of the microcontroller frame under the daemon's name; computed by the one codec
// in core/board/XMicroFrame.h.
#include "board/XMicroFrame.h"

#include <cstddef>
#include <cstdint>

namespace orvane_linux::crc
{
/** CRC-16/CCITT-FALSE of the bytes ("123456789" gives 0x29B1, no bytes 0xFFFF). */
inline std::uint16_t cal16(const std::uint8_t* data, std::size_t length)
{
    return dravik::micro::XcalculateCrc16(data, length);
}
} // namespace orvane_linux::crc
