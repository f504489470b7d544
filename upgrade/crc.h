#pragma once
// The tool's checksums: the CRC-16 of the microcontroller frame (from the codec the daemon uses
// too, core/board/XMicroFrame.h), and the CRC-32 that guards a firmware file, in the register
// form the file check runs: started at 0xFFFFFFFF and not inverted at the end, so the caller
// complements the final register to get the CRC of zlib, which computes it.
#include "board/XMicroFrame.h"

#include <cstddef>
#include <cstdint>

#include <zlib.h>

/** CRC-16/CCITT-FALSE of the bytes, as the microcontroller frame carries it. */
inline std::uint16_t crc_cal16(const std::uint8_t* data, std::size_t length)
{
    return dravik::micro::XcalculateCrc16(data, length);
}

/** The reflected polynomial of the CRC-32 (zlib's and IEEE 802.3's) and the register's start. */
inline constexpr std::uint32_t polynomial = 0xEDB88320u;
inline constexpr std::uint32_t seed = 0xFFFFFFFFu;

/** The 256-entry table of that CRC-32: zlib's own, which it builds from the polynomial above
    (entry n is the register after one byte n from a zero register). */
inline const z_crc_t* const crc_table = ::get_crc_table();

/** Continues a CRC-32 register over further data; no data leaves it as it is. */
inline std::uint32_t cal32_multi(std::uint32_t reg, const std::uint8_t* data, std::size_t length)
{
    return length == 0 ? reg : ~static_cast<std::uint32_t>(::crc32_z(~reg, data, length));
}

/** The CRC-32 register from its start value (seed) over the data. */
inline std::uint32_t cal32(const std::uint8_t* data, std::size_t length)
{
    return cal32_multi(seed, data, length);
}
