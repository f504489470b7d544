#pragma once
// Checks and conversions of the value texts that described protocols hold (defined values of
// fields, defaults of key and device attributes, fixed bytes). One place, so that the editing
// checks and the readers agree on what a decimal text and a number are.
#include "foundation/XCheckedNumber.h"
#include "foundation/XUtility.h"

#include <juce_core/juce_core.h>

namespace XGenericValueText
{
/** Not empty, only digits and "-", the minus at most first. */
inline bool XisDecimal(const juce::String& text)
{
    return XUtility::XisDecimalString(text);
}

/** A decimal text that may also hold one ".". */
inline bool XisNumber(const juce::String& text)
{
    return XUtility::XisDoubleNumberString(text);
}

/** Checks a decimal text against a range, in the order form, lower bound, upper bound, and
    sets the error text of the first failed check. A number beyond 64 bits fails the bound it
    passed (read modulo 2^64, "18446744073709551621" would pass as 5). */
inline bool XcheckDecimalRange(const juce::String& text, juce::int64 minimum, juce::int64 maximum,
                               const juce::String& belowText, const juce::String& aboveText, juce::String& error)
{
    if (! XisDecimal(text))
    {
        error = "Value contain non-decimal characters.";
        return false;
    }
    const juce::int64 value = XCheckedNumber::XsaturatedDecimal64(text);
    if (value < minimum)
    {
        error = belowText;
        return false;
    }
    if (value > maximum)
    {
        error = aboveText;
        return false;
    }
    return true;
}

/** The leading decimal number of a text (white space skipped, an optional sign) modulo 2^64,
    as JUCE's readers take it, but without their overflow: every integer type takes its width
    by plain truncation, and an unsigned 64-bit value above the largest signed one comes back
    unchanged. */
inline juce::uint64 XreadInteger64(const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }
    juce::uint64 value = 0;
    for (auto c = *p; c >= '0' && c <= '9'; c = *++p)
        value = value * 10 + static_cast<juce::uint64>(c - '0');
    return negative ? 0 - value : value;
}

/** The bytes of a text of hexadecimal tokens cut as JUCE's StringArray::addTokens cuts at
    white space: adjacent or trailing white space gives an empty token, whose value is 0. */
inline void XparseHexTokens(const juce::String& text, juce::MemoryBlock& bytes)
{
    XUtility::XreadHexTokenBytes(text, bytes);
}
} // namespace XGenericValueText
