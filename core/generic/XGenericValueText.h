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

/** The bytes of a text of hexadecimal tokens cut as JUCE's StringArray::addTokens cuts at
    white space: adjacent or trailing white space gives an empty token, whose value is 0. */
inline void XparseHexTokens(const juce::String& text, juce::MemoryBlock& bytes)
{
    XUtility::XreadHexTokenBytes(text, bytes);
}
} // namespace XGenericValueText
