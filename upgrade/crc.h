#pragma once
// Checksums of the upgrade tool: the CRC-16 of every microcontroller frame and the CRC-32 that
// guards a firmware file.
#include <cstddef>
#include <cstdint>

/** Table of the reflected CRC-32, rebuilt by every cal32() from `polynomial`. */
extern std::uint32_t crc_table[256];
/** Reflected polynomial of the CRC-32 of zlib and IEEE 802.3 (0xEDB88320). */
extern std::uint32_t polynomial;
/** Starting value of the CRC-32 register (0xFFFFFFFF). */
extern std::uint32_t seed;

/** CRC-16/CCITT-FALSE: polynomial 0x1021, start 0xFFFF, no reflection, no final XOR. */
std::uint16_t crc_cal16(const std::uint8_t* data, std::size_t length);

/** Builds the table and runs the CRC-32 register from `seed` over the data. The caller
    complements the final register to get the CRC of zlib. */
std::uint32_t cal32(const std::uint8_t* data, std::size_t length);

/** Continues a CRC-32 register from cal32() over further data. */
std::uint32_t cal32_multi(std::uint32_t reg, const std::uint8_t* data, std::size_t length);
