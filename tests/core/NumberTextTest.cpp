// The controller's report texts of numbers: the fast path must give the very characters
// juce::String(double) gives, since the daemon stores and compares these texts.
#include "foundation/XNumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
// Holds both entry points against JUCE's own text. Comparing texts instead of numbers lets NaN be
// checked, which is not equal to itself, and keeps 0 and -0 apart.
void expectSameAsJuce(double value)
{
    const juce::String expected(value);
    EXPECT_EQ(XNumberText::XdoubleText(value), expected) << "bits of " << expected;
    char buffer[XNumberText::C_maxDoubleChars];
    // The returned length marks the end of the text; the check does not count on a terminating
    // zero in the buffer.
    const size_t length = XNumberText::XwriteDouble(buffer, value);
    EXPECT_EQ(juce::String(juce::CharPointer_UTF8(buffer), juce::CharPointer_UTF8(buffer + length)), expected);
}
} // namespace

TEST(NumberTextTest, WritesTheTextsOfATableOfValuesAsJuceStringDoes)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        double value;
        const char* text;
    };
    // Six significant digits decide the form. 999999.5 rounds up to seven digits and turns into
    // 1e+06, while 999999.4 stays plain. 99999.95 gives 99999.9 because the nearest double lies
    // just below the halfway point.
    const Case cases[] = {
        {0.0, "0"},
        {-0.0, "-0"},
        {1.0, "1"},
        {-1.0, "-1"},
        {50.0, "50"},
        {100.0, "100"},
        {255.0, "255"},
        {1024.0, "1024"},
        {-1024.0, "-1024"},
        {1025.0, "1025"},
        {-32768.0, "-32768"},
        {999999.0, "999999"},
        {-999999.0, "-999999"},
        {1e6, "1e+06"},
        {-1e6, "-1e+06"},
        {1234567.0, "1.23457e+06"},
        {999999.5, "1e+06"},
        {999999.4, "999999"},
        {2147483647.0, "2.14748e+09"},
        {-2147483648.0, "-2.14748e+09"},
        {4294967295.0, "4.29497e+09"},
        {2.5, "2.5"},
        {-2.5, "-2.5"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.333333"},
        {-2.0 / 3.0, "-0.666667"},
        {123.456789, "123.457"},
        {99999.95, "99999.9"},
        {99999.96, "100000"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {0.000123456789, "0.000123457"},
        {1.5e-300, "1.5e-300"},
        {std::numeric_limits<double>::denorm_min(), "4.94066e-324"},
        {std::numeric_limits<double>::max(), "1.79769e+308"},
        {std::numeric_limits<double>::lowest(), "-1.79769e+308"},
        {1e21, "1e+21"},
        {inf, "inf"},
        {-inf, "-inf"},
        {nan, "nan"},
        {-nan, "-nan"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Checks the table against JUCE first, so a failure tells whether the expected text or the
        // number writer is wrong.
        EXPECT_EQ(juce::String(c.value), juce::String(c.text)) << "the table itself";
        expectSameAsJuce(c.value);
    }
}

TEST(NumberTextTest, AgreesWithJuceStringOverManyValuesOfEveryKind)
{
    // The fixed seed gives the same values on each run with the same standard library, so a
    // failure can be repeated.
    std::mt19937_64 random(28);
    std::uniform_int_distribution<int> small(-3000, 3000);
    std::uniform_int_distribution<int64_t> whole(-5000000, 5000000);
    std::uniform_int_distribution<int> decimals(0, 9);
    // Goes below the smallest normal exponent, about -308, so that subnormal results and zero come
    // up as well.
    std::uniform_int_distribution<int> exponent(-320, 308);
    std::uniform_real_distribution<double> unit(-10.0, 10.0);
    for (int i = 0; i < 20000; ++i)
    {
        // Whole numbers about the shared ones and the six-digit limit.
        expectSameAsJuce(static_cast<double>(small(random)));
        expectSameAsJuce(static_cast<double>(whole(random)));
        // Decimal fractions as blocks compute them (gains, times, thresholds).
        expectSameAsJuce(static_cast<double>(whole(random)) / std::pow(10.0, decimals(random)));
        // Every magnitude.
        expectSameAsJuce(unit(random) * std::pow(10.0, exponent(random)));
        // Any bit pattern, NaNs of either sign and subnormals included.
        const uint64_t bits = random();
        // memcpy turns the 64 random bits into a double without the undefined behaviour of a
        // pointer cast.
        double any = 0;
        std::memcpy(&any, &bits, sizeof(any));
        expectSameAsJuce(any);
        // Stops at the first round with a mismatch, as one wrong rule could otherwise report
        // thousands of values.
        if (HasFailure())
            return;
    }
}

TEST(NumberTextTest, RoundsAtTheSixthDigitAsTheStreamDoes)
{
    // Halfway cases and the neighbours of every power of ten, where the form changes between
    // plain digits and exponent and where a carry adds a digit.
    for (int p = -6; p <= 8; ++p)
    {
        // The range covers both changes of form: exponents begin below 0.0001 and again at
        // 1000000. For power 1000, the factor 0.9999995 gives 999.9995, halfway between 999.999
        // and 1000.00, and the two factors beside it fall just under and just over that.
        const double power = std::pow(10.0, p);
        for (double v : {power, std::nextafter(power, 0.0), std::nextafter(power, 1e300), power * 0.9999995,
                         power * 0.99999949, power * 0.99999951, power * 1.0000005, power * 9.999995})
        {
            expectSameAsJuce(v);
            expectSameAsJuce(-v);
        }
    }
}

TEST(NumberTextTest, WritesFixedDecimalsAsTheFormatterDoes)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(XNumberText::XfixedText(2.5, 3), "2.500");
    // The sign of a negative zero is kept, as the C formatter does.
    EXPECT_EQ(XNumberText::XfixedText(-0.0, 3), "-0.000");
    EXPECT_EQ(XNumberText::XfixedText(0.0005, 3), "0.001") << "halfway above, rounds up";
    EXPECT_EQ(XNumberText::XfixedText(1e15, 0), "1000000000000000");
    // Besides halfway cases the list has whole numbers around 1e15 and far above, infinities and
    // NaNs of both signs, where a shortcut through integers would reach its limits.
    std::vector<double> values{0.0, -0.0, 1.0, -1.0, 50.0, 2.5, 0.0005, 0.0015, 1.0005, -2.0 / 3.0, 123456.789,
                               999999999999999.0, 1e15, -1e15, 1e16 + 2, 4.5e18, 1e300,
                               std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
                               std::numeric_limits<double>::denorm_min(), inf, -inf, nan, -nan};
    std::mt19937_64 random(3);
    std::uniform_int_distribution<int64_t> whole(-5000000, 5000000);
    std::uniform_int_distribution<int> exponent(-12, 20);
    std::uniform_real_distribution<double> unit(-10.0, 10.0);
    for (int i = 0; i < 5000; ++i)
    {
        values.push_back(static_cast<double>(whole(random)));
        values.push_back(static_cast<double>(whole(random)) / 1000.0);
        // For example 128 / 2048 is exactly 0.0625, halfway between 0.062 and 0.063 at three
        // decimals. Thousandths, as in the line above, mostly have no exact double and so are
        // rarely true halves.
        values.push_back(static_cast<double>(whole(random)) / 2048.0); // exact halves at the last decimal
        values.push_back(unit(random) * std::pow(10.0, exponent(random)));
    }
    // Each value is tried at five precisions, over 100000 comparisons in all, and ASSERT ends the
    // test at the first difference.
    for (int decimals : {0, 1, 3, 6, 9})
        for (double v : values)
        {
            ASSERT_EQ(XNumberText::XfixedText(v, decimals),
                      juce::String::formatted("%." + juce::String(decimals) + "f", v))
                << decimals << " decimals";
        }
}
