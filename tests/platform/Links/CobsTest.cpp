// Byte stuffing and checksums of the microcontroller link.
#include "Links/Cobs.h"
#include "Links/Crc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

namespace
{
Bytes encoded(const Bytes& in)
{
    Bytes out(in.size() + 1 + in.size() / 254 + 1, 0xEE);
    const int n = orvane_linux::cobs::encode(in.data(), static_cast<int>(in.size()), out.data());
    out.resize(static_cast<size_t>(n));
    return out;
}

Bytes nonZeroRun(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(1 + i % 255);
    return b;
}
} // namespace

TEST(Cobs, EncodesKnownStreams)
{
    struct Case
    {
        const char* name;
        Bytes input;
        Bytes expected;
    };
    const std::vector<Case> cases = {
        {"empty", {}, {0x01}},
        {"one zero", {0x00}, {0x01, 0x01}},
        {"two zeros", {0x00, 0x00}, {0x01, 0x01, 0x01}},
        {"length 9 of the write example", {0x00, 0x09}, {0x01, 0x02, 0x09}},
        {"body of the write example", {0x8C, 0x5A, 0x00, 0x22, 0x02}, {0x03, 0x8C, 0x5A, 0x03, 0x22, 0x02}},
        {"body without data", {0x19, 0x2F, 0x00, 0x22}, {0x03, 0x19, 0x2F, 0x02, 0x22}},
        {"trailing zero", {0x11, 0x22, 0x00}, {0x03, 0x11, 0x22, 0x01}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(encoded(c.input), c.expected) << c.name;
}

TEST(Cobs, FullBlockGetsItsOwnFinalCode)
{
    const Bytes run = nonZeroRun(254);
    const Bytes out = encoded(run);
    ASSERT_EQ(out.size(), 256u);
    EXPECT_EQ(out.front(), 0xFF);
    EXPECT_EQ(out.back(), 0x01);
    EXPECT_EQ(Bytes(out.begin() + 1, out.end() - 1), run);

    Bytes decoded(out.size());
    EXPECT_EQ(orvane_linux::cobs::decode(out.data(), static_cast<int>(out.size()), decoded.data()), 254);
    EXPECT_EQ(Bytes(decoded.begin(), decoded.begin() + 254), run);
}

TEST(Cobs, EncodedLengthCountsEveryFullBlock)
{
    for (size_t n : {0u, 1u, 253u, 254u, 255u, 508u, 600u})
    {
        const Bytes out = encoded(nonZeroRun(n));
        EXPECT_EQ(out.size(), n + 1 + n / 254) << n;
        for (std::uint8_t b : out)
            ASSERT_NE(b, 0) << n;
    }
}

TEST(Cobs, RoundTripsInPlace)
{
    const std::vector<Bytes> inputs = {
        {0x00},
        {0x01, 0x00, 0x02, 0x00, 0x00, 0x03},
        nonZeroRun(300),
        [] {
            Bytes b = nonZeroRun(254);
            b.push_back(0);
            b.push_back(7);
            return b;
        }(),
    };
    for (const Bytes& in : inputs)
    {
        Bytes buffer = encoded(in);
        const int n = orvane_linux::cobs::decode(buffer.data(), static_cast<int>(buffer.size()), buffer.data());
        ASSERT_EQ(n, static_cast<int>(in.size()));
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + n), in);
    }
}

TEST(Cobs, DecodesAndWritesTheZeroBehindTheLastBlock)
{
    Bytes in {0x01, 0x01};
    Bytes out(2, 0xEE);
    EXPECT_EQ(orvane_linux::cobs::decode(in.data(), 2, out.data()), 1);
    EXPECT_EQ(out, (Bytes {0x00, 0x00}));

    Bytes in2 {0x03, 0x41, 0x42};
    Bytes out2(3, 0xEE);
    EXPECT_EQ(orvane_linux::cobs::decode(in2.data(), 3, out2.data()), 2);
    EXPECT_EQ(out2, (Bytes {0x41, 0x42, 0x00}));
}

TEST(Cobs, RefusesStreamsThatRunPastTheirEnd)
{
    struct Case
    {
        const char* name;
        Bytes input;
    };
    // Each input is exactly as long as given; a block that claims more bytes must not be
    // copied from beyond it.
    std::vector<Case> cases = {
        {"empty", {}},
        {"code beyond the end", {0x05, 0x41, 0x42}},
        {"zero codes hide a long block", {0x00, 0x00, 0x03, 0x41}},
        {"full block one byte short", [] {
             Bytes b {0xFF};
             const Bytes run = nonZeroRun(253);
             b.insert(b.end(), run.begin(), run.end());
             return b;
         }()},
    };
    for (auto& c : cases)
    {
        Bytes out(c.input.size() + 1, 0xEE);
        EXPECT_EQ(orvane_linux::cobs::decode(c.input.data(), static_cast<int>(c.input.size()), out.data()), -1) << c.name;
    }
}

TEST(Crc, Crc16IsCcittFalse)
{
    const std::string check = "123456789";
    EXPECT_EQ(orvane_linux::crc::cal16(reinterpret_cast<const std::uint8_t*>(check.data()), 9), 0x29B1);
    EXPECT_EQ(orvane_linux::crc::cal16(nullptr, 0), 0xFFFF);
    // The header and body CRCs of the frames the firmware expects.
    const Bytes writeHeader {0x57, 0x00, 0x00, 0x22};
    EXPECT_EQ(orvane_linux::crc::cal16(writeHeader.data(), 4), 0xA4F6);
    const Bytes body {0x00, 0x22, 0x02};
    EXPECT_EQ(orvane_linux::crc::cal16(body.data(), 3), 0x8C5A);
}

TEST(Crc, Crc32IsTheUninvertedRegister)
{
    const std::string check = "123456789";
    const auto* data = reinterpret_cast<const std::uint8_t*>(check.data());
    orvane_linux::crc::initialize_crc32_table();
    // The common CRC-32 of the check text is 0xCBF43926; the register before the final
    // inversion is its complement.
    EXPECT_EQ(orvane_linux::crc::cal32(data, 9), 0x340BC6D9u);
    EXPECT_EQ(~orvane_linux::crc::cal32(data, 9), 0xCBF43926u);
    EXPECT_EQ(orvane_linux::crc::cal32(data, 0), 0xFFFFFFFFu);
    EXPECT_EQ(orvane_linux::crc::cal32(data, -3), 0xFFFFFFFFu);

    const std::uint32_t head = orvane_linux::crc::cal32(data, 4);
    EXPECT_EQ(orvane_linux::crc::cal32(head, data + 4, 5), 0x340BC6D9u);
    EXPECT_EQ(orvane_linux::crc::cal32(0x12345678u, data, 0), 0x12345678u);
}
