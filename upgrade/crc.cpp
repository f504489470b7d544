#include "crc.h"

std::uint32_t crc_table[256];
std::uint32_t polynomial = 0xEDB88320u;
std::uint32_t seed = 0xFFFFFFFFu;

std::uint16_t crc_cal16(const std::uint8_t* data, std::size_t length)
{
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < length; ++i)
    {
        crc = static_cast<std::uint16_t>(crc ^ (static_cast<std::uint16_t>(data[i]) << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) != 0 ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021) : static_cast<std::uint16_t>(crc << 1);
    }
    return crc;
}

namespace
{
void build_table()
{
    for (std::uint32_t n = 0; n < 256; ++n)
    {
        std::uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1u) != 0 ? (c >> 1) ^ polynomial : c >> 1;
        crc_table[n] = c;
    }
}
} // namespace

std::uint32_t cal32(const std::uint8_t* data, std::size_t length)
{
    build_table();
    return cal32_multi(seed, data, length);
}

std::uint32_t cal32_multi(std::uint32_t reg, const std::uint8_t* data, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
        reg = crc_table[(reg ^ data[i]) & 0xFFu] ^ (reg >> 8);
    return reg;
}
