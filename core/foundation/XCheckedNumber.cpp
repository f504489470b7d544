#include "foundation/XCheckedNumber.h"

#include <cmath>
#include <limits>

namespace XCheckedNumber
{
int XsaturatedInt(double value) noexcept
{
    // Every double strictly between these two truncates to an int; NaN fails both tests.
    constexpr double C_below = -2147483649.0;
    constexpr double C_above = 2147483648.0;
    if (value > C_below && value < C_above)
        return static_cast<int>(value);
    if (std::isnan(value))
        return 0;
    return value > 0 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min();
}

juce::int64 XsaturatedDecimal64(const juce::String& text) noexcept
{
    auto p = text.getCharPointer();
    const bool negative = *p == '-';
    if (negative)
        ++p;
    // The magnitude is gathered unsigned, up to the largest the sign allows.
    constexpr juce::uint64 C_maxPositive = static_cast<juce::uint64>(std::numeric_limits<juce::int64>::max());
    const juce::uint64 limit = negative ? C_maxPositive + 1 : C_maxPositive;
    juce::uint64 magnitude = 0;
    for (auto c = *p; c >= '0' && c <= '9'; c = *++p)
    {
        const auto digit = static_cast<juce::uint64>(c - '0');
        if (magnitude > (limit - digit) / 10)
            return negative ? std::numeric_limits<juce::int64>::min() : std::numeric_limits<juce::int64>::max();
        magnitude = magnitude * 10 + digit;
    }
    if (negative)
        return magnitude == C_maxPositive + 1 ? std::numeric_limits<juce::int64>::min()
                                              : -static_cast<juce::int64>(magnitude);
    return static_cast<juce::int64>(magnitude);
}
} // namespace XCheckedNumber
