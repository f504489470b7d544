// The daemon's byte and text conversions (Util).
#include "Utility/Util.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

using dravik::test::TempFolder;

namespace
{
using Bytes = std::vector<uint8_t>;

// One byte per character and no terminating zero, so results compared with it must not carry one
// either.
Bytes bytesOf(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}
} // namespace

TEST(ConversionUtilTest, HexDigitsAndBytes)
{
    // The first character becomes the high half of the byte, and both letter cases count: 'A' and
    // 'b' give 0xAB.
    EXPECT_EQ(Util::hextobyte('4', 'f'), 0x4F);
    EXPECT_EQ(Util::hextobyte('A', 'b'), 0xAB);
    // Characters that are no hexadecimal digits count as 0.
    EXPECT_EQ(Util::hextobyte('G', '1'), 0x01);
    EXPECT_EQ(Util::hextobyte('z', 'z'), 0x00);
    // The second argument picks the half: 1 the high one, 0 the low one. The 7 used on 0x0C also
    // yields the high digit, '0'.
    EXPECT_EQ(Util::bytetohex(0xAB, 1), 'A');
    EXPECT_EQ(Util::bytetohex(0xAB, 0), 'B');
    EXPECT_EQ(Util::bytetohex(0x0C, 7), '0');

    EXPECT_EQ(Util::u8vector_to_binary_str({0x00, 0x9F, 0xA0}), "009FA0");
    EXPECT_EQ(Util::u8vector_to_binary_str({}), "");
    // Digits are taken in pairs: "0a" and "Ff" make two bytes, and the 7 left without a partner is
    // dropped.
    EXPECT_EQ(Util::binary_str_to_u8vector("0aFf7"), (Bytes{0x0A, 0xFF}));
    EXPECT_TRUE(Util::binary_str_to_u8vector("7").empty());
    EXPECT_TRUE(Util::binary_str_to_u8vector("").empty());

    // Round trip over every byte value. The counter is an int because a uint8_t would wrap from
    // 255 to 0 and never reach 256.
    Bytes all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<uint8_t>(i));
    EXPECT_EQ(Util::binary_str_to_u8vector(Util::u8vector_to_binary_str(all)), all);
}

TEST(ConversionUtilTest, BigEndianNumbers)
{
    // Two's complement, highest byte first: -2 is 0xFFFFFFFE.
    EXPECT_EQ(Util::int_to_vector(-2), (Bytes{0xFF, 0xFF, 0xFF, 0xFE}));
    EXPECT_EQ(Util::int_to_vector(0x01020304), (Bytes{0x01, 0x02, 0x03, 0x04}));
    // The bytes are the IEEE 754 pattern. -2.5 is -1.25 * 2^1: sign bit 1, exponent 128 and
    // fraction 0.25 give 0xC0200000.
    EXPECT_EQ(Util::float_to_vector(1.0f), (Bytes{0x3F, 0x80, 0x00, 0x00}));
    EXPECT_EQ(Util::float_to_vector(-2.5f), (Bytes{0xC0, 0x20, 0x00, 0x00}));

    // The top bit is set in both inputs to pin the sign: read32 gives a negative int, while read16
    // widens without sign, so 0xFFFE is 65534 and not -2.
    const uint8_t word[4] = {0x80, 0x00, 0x00, 0x01};
    EXPECT_EQ(Util::read32(word), static_cast<int>(0x80000001u));
    const uint8_t half[2] = {0xFF, 0xFE};
    EXPECT_EQ(Util::read16(half), 65534);

    uint8_t out[4] = {};
    Util::write32(0xDEADBEEFu, out);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{0xDE, 0xAD, 0xBE, 0xEF}));
    uint8_t out16[2] = {};
    // Only the low 16 bits are written; the upper half, 0x1234, is ignored.
    Util::write16(0x12345678u, out16);
    EXPECT_EQ(Bytes(out16, out16 + 2), (Bytes{0x56, 0x78}));

    // The vector overloads append, so the 0x99 already there must stay in front.
    Bytes appended{0x99};
    Util::write32(0x0A0B0C0Du, appended);
    Util::write16(0xFFFF1234u, appended);
    EXPECT_EQ(appended, (Bytes{0x99, 0x0A, 0x0B, 0x0C, 0x0D, 0x12, 0x34}));
}

TEST(ConversionUtilTest, NumbersAndFlagsAsText)
{
    // Written as a subtraction because 2147483648 alone does not fit an int, and the minus would
    // be applied only afterwards.
    EXPECT_EQ(Util::int_to_ascii_vector(-2147483647 - 1), bytesOf("-2147483648"));
    EXPECT_EQ(Util::int_to_ascii_vector(0), bytesOf("0"));
    EXPECT_EQ(Util::float_to_ascii_vector(1.5f), bytesOf("1.500000"));
    EXPECT_EQ(Util::float_to_ascii_vector(-0.25f), bytesOf("-0.250000"));
    // Large values are written out in full, without an exponent: 39 digits, the point and six
    // decimals make 46 characters.
    EXPECT_EQ(Util::float_to_ascii_vector(3.0e38f).size(), 46u);
    EXPECT_EQ(Util::bool_to_vector(true), bytesOf("true"));
    EXPECT_EQ(Util::bool_to_vector(false), bytesOf("false"));
    // The length is given explicitly; built from the literal alone, the string would end at the
    // zero byte.
    const std::string withZero("a\0b", 3);
    EXPECT_EQ(Util::str_to_vector(withZero), (Bytes{'a', 0, 'b'}));
}

TEST(ConversionUtilTest, TextToIntReadsLeadingNumberOrLeavesTargetAlone)
{
    struct Case
    {
        std::string text;
        bool ok;
        int value;
    };
    // Leading blanks and a sign are accepted and reading stops at the first other character.
    // 2147483647 is the largest int that fits; -2147483649 is one below the smallest.
    const Case cases[] = {
        {" 42abc", true, 42},          {"-17", true, -17},        {"+8", true, 8},
        {"2147483647", true, 2147483647}, {"abc", false, 0},     {"", false, 0},
        {"-", false, 0},               {"12345678901", false, 0}, {"-2147483649", false, 0},
    };
    for (const auto& c : cases)
    {
        // 555 is none of the expected values, so a target left alone can be told from one set to
        // 0.
        int value = 555;
        EXPECT_EQ(Util::ascii_vector_to_int(bytesOf(c.text), value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : 555) << c.text;
    }
}

TEST(ConversionUtilTest, TextToFloatRefusesNoNumberAndOverflow)
{
    float value = 7.0f;
    EXPECT_TRUE(Util::ascii_vector_to_float(bytesOf("  -3.5e2x"), value));
    EXPECT_FLOAT_EQ(value, -350.0f);
    value = 7.0f;
    EXPECT_FALSE(Util::ascii_vector_to_float(bytesOf("x1"), value));
    // 1e39 lies above the largest float, about 3.4e38, and 1e-50 below the smallest one above
    // zero. Both are refused, and value must still hold the 7 set before.
    EXPECT_FALSE(Util::ascii_vector_to_float(bytesOf("1e39"), value));
    EXPECT_FALSE(Util::ascii_vector_to_float(bytesOf("1e-50"), value));
    EXPECT_EQ(value, 7.0f);
}

TEST(ConversionUtilTest, Ipv4TextAndBack)
{
    EXPECT_EQ(Util::write_vector_to_ipv4str({192, 168, 1, 10}, 0), "192.168.1.10");
    // The second argument is the index of the first of four bytes. Index 1 in a vector of four
    // would need a fifth byte, which throws.
    EXPECT_EQ(Util::write_vector_to_ipv4str({9, 10, 0, 0, 1}, 1), "10.0.0.1");
    EXPECT_THROW(Util::write_vector_to_ipv4str({1, 2, 3, 4}, 1), std::out_of_range);

    Bytes out{0xEE};
    Util::load_ipv4_to_vector("10.0.0.1", out);
    EXPECT_EQ(out, (Bytes{0xEE, 10, 0, 0, 1}));

    // Each number keeps its low 8 bits; any character separates.
    out.clear();
    // 300 is 256 + 44, so 44 remains.
    Util::load_ipv4_to_vector("300-1:2/3", out);
    EXPECT_EQ(out, (Bytes{44, 1, 2, 3}));

    // A blank is skipped, not taken as the separator: the next digit is.
    out.clear();
    // After 192 the 1 of "168" is used up as separator, leaving 68; the next 1 separates again,
    // and the last 1 is read as a number.
    Util::load_ipv4_to_vector("192 168 1 1", out);
    EXPECT_EQ(out, (Bytes{192, 68, 1}));

    out.clear();
    // The groups are decimal, not hexadecimal: "17" gives 17, not 0x17.
    Util::load_hwaddr_to_vector("0:17:34:51:68:255", out);
    EXPECT_EQ(out, (Bytes{0, 17, 34, 51, 68, 255}));
}

TEST(ConversionUtilTest, FixedPointAndBits)
{
    struct Case
    {
        uint32_t raw;
        float value;
    };
    // The low 8 bits are the fraction: 0x1980 is 6528, and 6528 / 256 = 25.5. Multiples of 1/256
    // in this range are exact in a float, so the test can compare for equality.
    const Case cases[] = {{0x1980, 25.5f}, {0xFF80, -0.5f}, {0xFE00, -2.0f}, {0x8040, 0.25f}, {0x0000, 0.0f},
                          {0x7FFF, 127.99609375f}};
    for (const auto& c : cases)
        EXPECT_EQ(Util::fixed_point_to_float(c.raw), c.value) << std::hex << c.raw;

    EXPECT_EQ(Util::reverse_bits(1u), 0x80000000u);
    // The low half 1111 0000 0000 1101 mirrors to 1011 0000 0000 1111, which is 0xB00F, and lands
    // in the high half.
    EXPECT_EQ(Util::reverse_bits(0x0000F00Du), 0xB00F0000u);
}

TEST(ConversionUtilTest, TimeDifferences)
{
    // The end has fewer nanoseconds than the start, so a second must be borrowed: 7.1 s - 5.9 s is
    // 1 s and 200000000 ns.
    const timespec start{5, 900000000};
    const timespec end{7, 100000000};
    const timespec diff = Util::time_difference(start, end);
    EXPECT_EQ(diff.tv_sec, 1);
    EXPECT_EQ(diff.tv_nsec, 200000000);
    EXPECT_EQ(Util::time_difference_ns(start, end), 200000000);
    EXPECT_EQ(Util::time_difference_ns(timespec{1, 5}, timespec{1, 5}), 1000000000);
}

TEST(ConversionUtilTest, FilesAndDirectories)
{
    TempFolder tmp;
    const std::string file = tmp.child("f.bin").getFullPathName().toStdString();
    EXPECT_FALSE(Util::check_file_exist(file));
    EXPECT_FALSE(Util::check_directory_exist(file));
    EXPECT_TRUE(Util::check_directory_exist(tmp.path().toStdString()));

    ASSERT_TRUE(Util::write_vector_to_file(file, {0x61, 0x20, 0x62, 0x0A}));
    EXPECT_TRUE(Util::check_file_exist(file));
    EXPECT_FALSE(Util::check_directory_exist(file));

    // Appends, blanks and line ends included, without clearing the vector.
    Bytes loaded{0x01};
    ASSERT_TRUE(Util::load_file_to_vector(file, loaded));
    EXPECT_EQ(loaded, (Bytes{0x01, 0x61, 0x20, 0x62, 0x0A}));

    // A shorter second write shows that the file is replaced: bytes left from the first would turn
    // up in the read below.
    ASSERT_TRUE(Util::write_vector_to_file(file, {0x7A}));
    loaded.clear();
    ASSERT_TRUE(Util::load_file_to_vector(file, loaded));
    EXPECT_EQ(loaded, (Bytes{0x7A}));

    // The writer does not create missing parent folders; it reports failure.
    EXPECT_FALSE(Util::write_vector_to_file(tmp.child("no/such/folder").getFullPathName().toStdString(), {1}));
    EXPECT_FALSE(Util::load_file_to_vector(tmp.child("missing").getFullPathName().toStdString(), loaded));
}

TEST(ConversionUtilTest, WriteThatFailsAfterOpeningIsReported)
{
    // /dev/full opens but refuses every byte, as a full flash would.
    ASSERT_TRUE(Util::check_file_exist("/dev/full"));
    // So few bytes may sit in a stream's buffer until it is flushed or closed, so the result has
    // to cover that step too.
    EXPECT_FALSE(Util::write_vector_to_file("/dev/full", Bytes(100, 0x55)));
}
