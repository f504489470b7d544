#pragma once
// The checksums under the daemon's names: the CRC-16 of the microcontroller frame, computed by
// the one codec in core/board/XMicroFrame.h, and the CRC-32 register, computed with the one
// CRC-32 table of the class library (XUtility).
#include "board/XMicroFrame.h"
#include "foundation/XUtility.h"

#include <cstddef>
#include <cstdint>

namespace orvane_linux::crc
{
/** The reflected polynomial of the CRC-32 and the register's start value. */
constexpr std::uint32_t C_crc32Polynomial = 0xEDB88320u;
constexpr std::uint32_t C_crc32InitialValue = 0xFFFFFFFFu;

/** CRC-16/CCITT-FALSE of the bytes ("123456789" gives 0x29B1, no bytes 0xFFFF). */
inline std::uint16_t cal16(const std::uint8_t* data, std::size_t length)
{
    return dravik::micro::XcalculateCrc16(data, length);
}

/** Makes the CRC-32 table ready (the class library builds it once for the whole process). */
inline void initialize_crc32_table()
{
    XUtility::XinitializeCRC32Table(C_crc32Polynomial);
}

/** Continues a CRC-32 register over further bytes, with no inversion at either end; a length
    of 0 or less leaves the register as it is. */
inline std::uint32_t cal32(std::uint32_t reg, const std::uint8_t* data, int length)
{
    initialize_crc32_table();
    return XUtility::XcalculateCRC32(reg, data, length);
}

/** The CRC-32 register from 0xFFFFFFFF over the bytes, not inverted at the end ("123456789"
    gives 0x340BC6D9, the complement of the zlib CRC); a length of 0 or less gives 0xFFFFFFFF. */
inline std::uint32_t cal32(const std::uint8_t* data, int length)
{
    return cal32(C_crc32InitialValue, data, length);
}
} // namespace orvane_linux::crc
