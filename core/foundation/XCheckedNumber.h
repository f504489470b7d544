#pragma once
// Conversions of numbers that come from outside (scripts, devices, files, user texts) into
// integers of a fixed width. A number beyond the width comes out as the end of the range it
// passed, never wrapped around and never converted the way the language leaves undefined (a
// double that is NaN, infinite or beyond the integer's range); that is also what the board's
// processor gives for such a conversion. Integer texts are the exception: they read exactly as
// JUCE's own reading gives them, which keeps the low 32 bits of a number beyond an int, but
// through steps the language defines whatever the text holds.
#include <juce_core/juce_core.h>

namespace XCheckedNumber
{
/** The value truncated toward zero into 32 bits; beyond the range its nearest end, 0 for NaN. */
int XsaturatedInt(double value) noexcept;

/** The value held in 32 bits: beyond the range its nearest end. */
int XclampedInt(juce::int64 value) noexcept;

/** The value of a decimal text (an optional leading "-", then digits; reading stops at the first
    other character, and no digits read as 0) in 64 signed bits; beyond the range its nearest
    end. */
juce::int64 XsaturatedDecimal64(const juce::String& text) noexcept;

/** juce::String::getIntValue of the text, defined for every text. JUCE reads it with the C
    library's atoi, which the language leaves undefined for a number an int cannot hold; this
    is atoi as glibc carries it out: white space skipped (blank, tab, line
    feed, vertical tab, form feed, carriage return), an optional "+" or "-", then the decimal
    digits up to the first other character (none read as 0); the number is taken in 64 signed
    bits, one beyond them as the end it passed, and its low 32 bits are the int. So every
    number an int holds reads as itself, "2147483648" as -2147483648, "-2147483649" as
    2147483647, "99999999999" as 1215752191 and "99999999999999999999" as -1. */
int XreadInt(const juce::String& text) noexcept;

/** juce::String::getLargeIntValue of the text (the C library's atoll), defined for every text:
    read as XreadInt reads, a number beyond 64 signed bits as the end it passed. */
juce::int64 XreadInt64(const juce::String& text) noexcept;

/** The text read as XreadInt64 reads it, in 64 bits, except that a number from 2^63 to
    2^64 - 1 reads whole: what a writer of an unsigned 64-bit value wrote reads back. A
    negative number is its two's complement, beyond -2^63 that of -2^63; a number beyond
    2^64 - 1 reads as 2^63 - 1, as XreadInt64 gives it. */
juce::uint64 XreadUnsigned64(const juce::String& text) noexcept;

/** juce::XmlElement::getIntAttribute with the attribute's text read by XreadInt: the fallback
    when the element has no such attribute. */
int XreadIntAttribute(const juce::XmlElement& element, juce::StringRef name, int fallback = 0) noexcept;

/** The var as an int, as static_cast<int> gives it, a text read by XreadInt and a double by
    XsaturatedInt (JUCE's own conversion of a double beyond an int is undefined). */
int XintOf(const juce::var& value) noexcept;

/** juce::String::getDoubleValue of the text, defined for every text. JUCE gathers the
    exponent in an int, which overflows from ten digits on; such an exponent gives the end
    the number goes to, as JUCE gives it for every exponent beyond a double's range: infinity
    with the number's sign for a positive exponent, zero with its sign for a negative one.
    Every other text reads exactly as JUCE reads it. */
double XreadDouble(const juce::String& text) noexcept;

/** juce::XmlElement::getDoubleAttribute with the attribute's text read by XreadDouble: the
    fallback when the element has no such attribute. */
double XreadDoubleAttribute(const juce::XmlElement& element, juce::StringRef name, double fallback) noexcept;

/** The var as a double, as static_cast<double> gives it, a text read by XreadDouble. */
double XdoubleOf(const juce::var& value) noexcept;

/** The deepest nesting of arrays and objects XparseJSON takes. JUCE's reader goes down a
    level of the stack per level of the text (about a quarter of a kilobyte), and its value is
    deleted the same way; the replies of devices nest a few levels. */
constexpr int C_maxJSONDepth = 256;

/** juce::JSON::parse of a text from outside. JUCE gathers an integer in 64 signed bits and
    the exponent of a number in an int, without a check: a text holding a number whose
    reading would overflow either (an integer part beyond 9223372036854775807, an exponent
    of ten digits or more) is refused, with a failed result and a void var, instead of being
    read the way the language leaves undefined. So is a text whose arrays and objects nest
    deeper than C_maxJSONDepth, which would take JUCE's reader down the stack without bound,
    and one that ends in a "-" (and blanks), after which that reader reads past the end of
    the text. Every other text is JUCE's parse. */
juce::Result XparseJSON(const juce::String& text, juce::var& result);
} // namespace XCheckedNumber
