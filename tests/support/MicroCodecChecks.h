#pragma once
// The microcontroller frame's stuffing and checksum as a program names them (the daemon's
// orvane_linux::cobs and orvane_linux::crc, the upgrade tool's cobs_ and crc_ functions),
// checked through what they do: known CRC values, known streams, refused streams and round
// trips in place. The codec itself is tested in depth in tests/core/MicroFrameTest.cpp.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dravik::test
{
template <typename Encode, typename Decode, typename Crc16>
void expectMicroCodec(Encode encode, Decode decode, Crc16 crc16)
{
    using Bytes = std::vector<std::uint8_t>;

    // CRC-16/CCITT-FALSE: the check string, no bytes, and the CRC of a write header's fields
    // ("W", target 0, command 20) that the microcontroller checks.
    const std::string check = "123456789";
    EXPECT_EQ(crc16(reinterpret_cast<const std::uint8_t*>(check.data()), check.size()), 0x29B1);
    EXPECT_EQ(crc16(nullptr, 0), 0xFFFF);
    const Bytes writeHeader20 {0x57, 0x00, 0x00, 0x14};
    EXPECT_EQ(crc16(writeHeader20.data(), writeHeader20.size()), 0xF263);

    Bytes run254;
    for (int i = 0; i < 254; ++i)
        run254.push_back(static_cast<std::uint8_t>(i % 255 + 1));
    Bytes run254Stuffed {0xFF};
    run254Stuffed.insert(run254Stuffed.end(), run254.begin(), run254.end());
    run254Stuffed.push_back(0x01);

    struct Case
    {
        const char* name;
        Bytes plain;
        Bytes stuffed;
    };
    const std::vector<Case> known = {
        {"empty", {}, {0x01}},
        {"one zero", {0x00}, {0x01, 0x01}},
        {"length block 8", {0x00, 0x08}, {0x01, 0x02, 0x08}},
        {"body of command 20", {0x4F, 0xBA, 0x00, 0x14}, {0x03, 0x4F, 0xBA, 0x02, 0x14}},
        {"254 non-zero bytes", run254, run254Stuffed},
    };
    for (const auto& c : known)
    {
        Bytes out(c.plain.size() + 1 + c.plain.size() / 254, 0xEE);
        const int written = encode(c.plain.data(), c.plain.size(), out.data());
        EXPECT_EQ(written, static_cast<int>(c.stuffed.size())) << c.name;
        EXPECT_EQ(out, c.stuffed) << c.name;

        // Decoded in place; the zero behind the last block is written but not counted.
        Bytes buffer = c.stuffed;
        const int decoded = decode(buffer.data(), buffer.size(), buffer.data());
        ASSERT_EQ(decoded, static_cast<int>(c.plain.size())) << c.name;
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + decoded), c.plain) << c.name;
    }

    // Streams whose blocks run past their end, or that are empty, are refused.
    for (const Bytes& refused : {Bytes {}, Bytes {0x05, 0x41, 0x42}, Bytes {0x02, 0x11, 0x00, 0x22}})
    {
        Bytes out(refused.size() + 4, 0xA5);
        EXPECT_EQ(decode(refused.data(), refused.size(), out.data()), -1) << refused.size() << " bytes";
    }

    // Round trips over the lengths around a full block, with zeros among the bytes.
    for (std::size_t length : {1u, 7u, 253u, 254u, 255u, 509u})
    {
        Bytes plain(length);
        for (std::size_t i = 0; i < length; ++i)
            plain[i] = static_cast<std::uint8_t>(i % 37 == 5 ? 0 : (i * 7 + 3) % 256);
        Bytes stuffed(length + 1 + length / 254);
        const int written = encode(plain.data(), plain.size(), stuffed.data());
        ASSERT_GT(written, 0) << length;
        stuffed.resize(static_cast<std::size_t>(written));
        for (std::uint8_t b : stuffed)
            ASSERT_NE(b, 0) << length;
        const int decoded = decode(stuffed.data(), stuffed.size(), stuffed.data());
        ASSERT_EQ(decoded, static_cast<int>(length));
        EXPECT_EQ(Bytes(stuffed.begin(), stuffed.begin() + decoded), plain) << length;
    }
}
} // namespace dravik::test
