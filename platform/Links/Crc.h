#pragma once
// Checksums of the board microcontroller's frames (CRC-16) and of firmware data (CRC-32).
#include <cstdint>

namespace orvane_linux::crc
{
/** CRC-16/CCITT-FALSE: polynomial 0x1021, start 0xFFFF, no reflection, no final XOR.
    Computed bit by bit without a table; an empty or negative length gives 0xFFFF. */
std::uint16_t cal16(const std::uint8_t* data, int length);

/** Prepares the CRC-32 table (reflected polynomial 0xEDB88320, start 0xFFFFFFFF). */
void initialize_crc32_table();
/** The CRC-32 register after the data, started at 0xFFFFFFFF and not inverted at the end
    (the complement of the common CRC-32); a length of 0 or less gives 0xFFFFFFFF. */
std::uint32_t cal32(const std::uint8_t* data, int length);
/** Continues a CRC-32 register over more data (no start value, no final inversion); a length
    of 0 or less gives the register unchanged. */
std::uint32_t cal32(std::uint32_t crc, const std::uint8_t* data, int length);
} // namespace orvane_linux::crc
