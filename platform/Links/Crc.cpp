#include "Links/Crc.h"

#include <array>

namespace orvane_linux::crc
{
namespace
{
constexpr std::uint32_t C_crc32Polynomial = 0xEDB88320u;
constexpr std::uint32_t C_crc32Initial = 0xFFFFFFFFu;

// Built once, on first use; the table never changes afterwards, so readers on any thread
// see the same values without a lock.
const std::array<std::uint32_t, 256>& crc32Table()
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t {};
        for (std::uint32_t i = 0; i < 256; ++i)
        {
            std::uint32_t c = i;
            for (int bit = 0; bit < 8; ++bit)
                c = (c & 1u) != 0 ? (c >> 1) ^ C_crc32Polynomial : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}
} // namespace

std::uint16_t cal16(const std::uint8_t* data, int length)
{
    std::uint16_t crc = 0xFFFF;
    for (int i = 0; i < length; ++i)
    {
        crc ^= static_cast<std::uint16_t>(data[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) != 0 ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021) : static_cast<std::uint16_t>(crc << 1);
    }
    return crc;
}

void initialize_crc32_table()
{
    crc32Table();
}

std::uint32_t cal32(const std::uint8_t* data, int length)
{
    if (length <= 0)
        return C_crc32Initial;
    return cal32(C_crc32Initial, data, length);
}

std::uint32_t cal32(std::uint32_t crc, const std::uint8_t* data, int length)
{
    const auto& table = crc32Table();
    for (int i = 0; i < length; ++i)
        crc = table[(crc ^ data[i]) & 0xFFu] ^ (crc >> 8);
    return crc;
}
} // namespace orvane_linux::crc
