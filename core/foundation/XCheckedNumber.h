#pragma once
// Conversions of numbers that come from outside (scripts, devices, files, user texts) into
// integers of a fixed width. A number beyond the width comes out as the end of the range it
// passed, never wrapped around and never converted the way the language leaves undefined (a
// double that is NaN, infinite or beyond the integer's range); that is also what the board's
// processor gives for such a conversion.
#include <juce_core/juce_core.h>

namespace XCheckedNumber
{
/** The value truncated toward zero into 32 bits; beyond the range its nearest end, 0 for NaN. */
int XsaturatedInt(double value) noexcept;

/** The value of a decimal text (an optional leading "-", then digits; reading stops at the first
    other character, and no digits read as 0) in 64 signed bits; beyond the range its nearest
    end. */
juce::int64 XsaturatedDecimal64(const juce::String& text) noexcept;
} // namespace XCheckedNumber
