#pragma once
// Firmware packages of the own family built in a test: a sound CPU image of a boot ID (CRC-32
// of the rest, length, boot ID, payload) and zip archives with exactly the given entries.
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace dravik::test
{
using Bytes = std::vector<unsigned char>;

inline Bytes bytesOfText(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

inline void putBE32(Bytes& bytes, size_t at, juce::uint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<size_t>(i)] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

/** CRC-32 from zlib, apart from the code under test. */
inline juce::uint32 crcOf(const unsigned char* bytes, size_t count)
{
    return static_cast<juce::uint32>(::crc32(::crc32(0L, Z_NULL, 0), bytes, static_cast<uInt>(count)));
}

/** A sound CPU image of the boot ID around the payload. */
inline Bytes cpuImage(juce::uint16 bootID, const std::string& payload = "image data of the CPU")
{
    Bytes image(10 + payload.size());
    putBE32(image, 4, static_cast<juce::uint32>(image.size() - 8));
    image[8] = static_cast<unsigned char>(bootID >> 8);
    image[9] = static_cast<unsigned char>(bootID & 0xFF);
    std::copy(payload.begin(), payload.end(), image.begin() + 10);
    putBE32(image, 0, crcOf(image.data() + 4, image.size() - 4));
    return image;
}

struct ZipEntry
{
    std::string name;
    Bytes bytes;
};

/** A zip archive with exactly these entries, in this order. */
inline Bytes zipOf(const std::vector<ZipEntry>& entries)
{
    juce::ZipFile::Builder builder;

    for (const auto& entry : entries)
        builder.addEntry(new juce::MemoryInputStream(entry.bytes.data(), entry.bytes.size(), true), 9,
                         juce::String(entry.name), juce::Time(2024, 0, 1, 0, 0));

    juce::MemoryOutputStream out;
    EXPECT_TRUE(builder.writeToStream(out, nullptr));
    const auto* data = static_cast<const unsigned char*>(out.getData());
    return Bytes(data, data + out.getDataSize());
}
} // namespace dravik::test
