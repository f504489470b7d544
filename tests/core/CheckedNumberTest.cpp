// Numbers from outside converted into integers of a fixed width: beyond the width they come out
// as the end of the range they passed, never wrapped and never converted the undefined way.
#include "foundation/XCheckedNumber.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
constexpr int C_intMax = std::numeric_limits<int>::max();
constexpr int C_intMin = std::numeric_limits<int>::min();
constexpr juce::int64 C_int64Max = std::numeric_limits<juce::int64>::max();
constexpr juce::int64 C_int64Min = std::numeric_limits<juce::int64>::min();
} // namespace

TEST(CheckedNumber, DoublesBecomeIntsTruncatedOrAtTheEndTheyPassed)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double value;
        int expected;
    };
    const Case cases[] = {
        {0.0, 0},
        {-0.0, 0},
        {3.9, 3},
        {-3.9, -3},
        {-0.5, 0},
        {2147483647.0, C_intMax},
        {2147483647.9, C_intMax},
        {2147483648.0, C_intMax},
        {1e10, C_intMax},
        {1e300, C_intMax},
        {inf, C_intMax},
        {-2147483648.0, C_intMin},
        {-2147483648.9, C_intMin},
        {-2147483649.0, C_intMin},
        {-1e10, C_intMin},
        {-inf, C_intMin},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {-std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::denorm_min(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XCheckedNumber::XsaturatedInt(c.value), c.expected) << c.value;
}

TEST(CheckedNumber, DecimalTextsBeyond64BitsReadAsTheEndTheyPassed)
{
    struct Case
    {
        const char* text;
        juce::int64 expected;
    };
    const Case cases[] = {
        {"0", 0},
        {"5", 5},
        {"-5", -5},
        {"0005", 5},
        {"-", 0},
        {"", 0},
        {"12ab", 12},
        {"9223372036854775807", C_int64Max},
        {"9223372036854775808", C_int64Max},
        // 2^64 + 5: read modulo 2^64 it would be 5.
        {"18446744073709551621", C_int64Max},
        {"99999999999999999999999999999999", C_int64Max},
        {"-9223372036854775807", -C_int64Max},
        {"-9223372036854775808", C_int64Min},
        {"-9223372036854775809", C_int64Min},
        {"-18446744073709551621", C_int64Min},
        {"00000000000000000000000000000000000000042", 42},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XCheckedNumber::XsaturatedDecimal64(c.text), c.expected) << c.text;
}
