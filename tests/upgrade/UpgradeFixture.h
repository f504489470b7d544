#pragma once
// Firmware files and upgrade-log lines as the tests build and expect them.
#include "board/XMicroFirmware.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>
#include <zlib.h>

namespace upgradetest
{
using Bytes = std::vector<std::uint8_t>;

/** The 128 blocks of an image (data and trailing bytes), different for every seed. */
inline Bytes imageBlocks(int seed)
{
    Bytes b(size_t(dravik::micro::C_firmwareBlocks) * dravik::micro::C_firmwareBlockSize);
    std::uint32_t x = 0x9E3779B9u * static_cast<std::uint32_t>(seed + 1);
    for (auto& byte : b)
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        byte = static_cast<std::uint8_t>(x);
    }
    return b;
}

/** A ".xfw" file: zlib's CRC-32 of everything behind the CRC field, boot ID, blocks. */
inline Bytes xfwFile(std::uint16_t bootId, const Bytes& blocks)
{
    Bytes file(6 + blocks.size());
    file[4] = static_cast<std::uint8_t>(bootId >> 8);
    file[5] = static_cast<std::uint8_t>(bootId);
    std::copy(blocks.begin(), blocks.end(), file.begin() + 6);
    const auto crc = static_cast<std::uint32_t>(::crc32(0, file.data() + 4, static_cast<uInt>(file.size() - 4)));
    for (int i = 0; i < 4; ++i)
        file[static_cast<size_t>(i)] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    return file;
}

inline bool writeFile(const juce::File& file, const Bytes& bytes)
{
    file.getParentDirectory().createDirectory();
    return file.replaceWithData(bytes.data(), bytes.size());
}

/** One line of the upgrade log: prefix and message, each ended by a NUL byte. */
inline std::string logLine(const std::string& prefix, const std::string& message)
{
    std::string line = prefix;
    line.push_back('\0');
    line += message;
    line.push_back('\0');
    return line;
}
} // namespace upgradetest
