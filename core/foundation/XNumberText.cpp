#include "foundation/XNumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

namespace XNumberText
{
namespace
{
/** Whole numbers from -C_shared to C_shared are kept as ready strings. */
constexpr int C_shared = 1024;

/** Six significant digits write every whole number below a million in full. */
constexpr double C_wholeLimit = 1e6;

size_t writeWhole(char* buffer, double value) noexcept
{
    // A whole value below 1e15 in magnitude: its digits, with the sign of a negative zero kept
    // ("-0"), as both printf forms write it.
    char digits[20];
    char* end = digits + sizeof(digits);
    char* at = end;
    auto magnitude = static_cast<uint64_t>(std::fabs(value));
    do
    {
        *--at = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    size_t length = 0;
    if (std::signbit(value))
        buffer[length++] = '-';
    while (at < end)
        buffer[length++] = *at++;
    return length;
}

const std::vector<juce::String>& sharedWholes()
{
    static const std::vector<juce::String> texts = [] {
        std::vector<juce::String> made;
        made.reserve(2 * C_shared + 1);
        for (int k = -C_shared; k <= C_shared; ++k)
            made.emplace_back(k);
        return made;
    }();
    return texts;
}
} // namespace

size_t XwriteDouble(char* buffer, double value) noexcept
{
    if (std::fabs(value) < C_wholeLimit && value == std::trunc(value))
        return writeWhole(buffer, value);
    // The general form with precision 6 is defined as printf's "%.6g" in the C locale, which
    // is what the classic-locale stream writes.
    const auto result = std::to_chars(buffer, buffer + C_maxDoubleChars, value, std::chars_format::general, 6);
    return static_cast<size_t>(result.ptr - buffer);
}

juce::String XfixedText(double value, int decimals)
{
    decimals = std::clamp(decimals, 0, 9);
    // 309 digits of the largest double, its sign, the point and the decimals.
    char buffer[330];
    size_t length = 0;
    if (std::fabs(value) < 1e15 && value == std::trunc(value))
    {
        // Whole: its digits and as many zeros as decimals.
        length = writeWhole(buffer, value);
        if (decimals > 0)
        {
            buffer[length++] = '.';
            for (int d = 0; d < decimals; ++d)
                buffer[length++] = '0';
        }
    }
    else
    {
        const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, decimals);
        length = static_cast<size_t>(result.ptr - buffer);
    }
    return juce::String(juce::CharPointer_UTF8(buffer), juce::CharPointer_UTF8(buffer + length));
}

juce::String XdoubleText(double value)
{
    if (std::fabs(value) <= C_shared && value == std::trunc(value) && !(value == 0.0 && std::signbit(value)))
        return sharedWholes()[static_cast<size_t>(static_cast<int>(value) + C_shared)];
    char buffer[C_maxDoubleChars];
    const size_t length = XwriteDouble(buffer, value);
    return juce::String(juce::CharPointer_UTF8(buffer), juce::CharPointer_UTF8(buffer + length));
}
} // namespace XNumberText
