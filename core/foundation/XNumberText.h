#pragma once
// The text of a double exactly as juce::String(double) writes it (the stream's default form:
// six significant digits, trailing zeros dropped, an exponent from 1e+06 and below 1e-04, "nan"
// and "inf" as the C library spells them), without building a stream for every value. The
// controller reports thousands of values per pass and the daemon compares and stores these
// texts, so they must stay the same to the byte.
#include <juce_core/juce_core.h>

#include <cstddef>

namespace XNumberText
{
/** Room XwriteDouble needs; more than the longest text ("-2.22507e-308"). */
constexpr size_t C_maxDoubleChars = 32;

/** Writes the text of value into buffer (at least C_maxDoubleChars bytes, no terminating zero)
    and returns its length. */
size_t XwriteDouble(char* buffer, double value) noexcept;

/** juce::String::formatted("%.<decimals>f", value) in the C locale the programs run in (0 to
    9 decimals), without the formatter's wide-character round trip. */
juce::String XfixedText(double value, int decimals);

/** juce::String(value), the same characters; whole numbers of small magnitude share one
    string each, so that reporting them allocates nothing. */
juce::String XdoubleText(double value);
} // namespace XNumberText
