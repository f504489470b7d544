#include "foundation/XCheckedNumber.h"

#include <cmath>
#include <limits>

namespace
{
using Pointer = juce::String::CharPointerType;

/** Walks a number as juce::CharacterFunctions::readDoubleValue does (blanks, a sign, "nan"
    and "inf", digits with at most one ".", then "e" or "E", a sign and digits) and answers
    whether its exponent has ten significant digits or more, where JUCE's int overflows.
    text is left where JUCE's reading ends; negative and negativeExponent tell the signs. */
bool xexponentOverflows(Pointer& text, bool& negative, bool& negativeExponent) noexcept
{
    negative = false;
    negativeExponent = false;
    const Pointer start = text.findEndOfWhitespace();
    text = start;
    if (*text == '-' || *text == '+')
    {
        negative = *text == '-';
        ++text;
    }
    const auto c = *text;
    if (c == 'n' || c == 'N' || c == 'i' || c == 'I')
    {
        const auto a = text[1];
        const auto b = text[2];
        const bool nan = (c == 'n' || c == 'N') && (a == 'a' || a == 'A') && (b == 'n' || b == 'N');
        const bool inf = (c == 'i' || c == 'I') && (a == 'n' || a == 'N') && (b == 'f' || b == 'F');
        if (nan || inf)
            text += 3;
        else
            text = start;
        return false;
    }
    bool digits = false;
    bool point = false;
    for (;;)
    {
        if (text.isDigit())
        {
            digits = true;
            ++text;
        }
        else if (! point && *text == '.')
        {
            point = true;
            ++text;
        }
        else
            break;
    }
    if (! digits)
    {
        text = start;
        return false;
    }
    if (*text != 'e' && *text != 'E')
        return false;
    const Pointer beforeExponent = text;
    ++text;
    if (*text == '-' || *text == '+')
    {
        negativeExponent = *text == '-';
        ++text;
    }
    if (! text.isDigit())
    {
        text = beforeExponent;
        negativeExponent = false;
        return false;
    }
    int significant = 0;
    for (; text.isDigit(); ++text)
        if (significant > 0 || *text != '0')
            ++significant;
    return significant >= 10;
}

/** The C library's strtoll of the text in base 10, without endptr: white space skipped as
    isspace skips it in the "C" locale, an optional sign, the digits; a negative number beyond
    the range as -2^63, a positive one beyond positiveLimit as 2^63 - 1 (strtoll's own limit
    when positiveLimit is 2^63 - 1), as a two's complement pattern. Gathered as an unsigned
    magnitude, so that no step overflows. */
juce::uint64 xreadDecimalUpTo(const juce::String& text, juce::uint64 positiveLimit) noexcept
{
    const char* p = text.toRawUTF8();
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    const bool negative = *p == '-';
    if (negative || *p == '+')
        ++p;
    constexpr juce::uint64 C_maxPositive = static_cast<juce::uint64>(std::numeric_limits<juce::int64>::max());
    const juce::uint64 limit = negative ? C_maxPositive + 1 : positiveLimit;
    juce::uint64 magnitude = 0;
    bool beyond = false;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        const auto digit = static_cast<juce::uint64>(*p - '0');
        if (beyond || magnitude > (limit - digit) / 10)
            beyond = true;
        else
            magnitude = magnitude * 10 + digit;
    }
    if (beyond)
        magnitude = negative ? limit : C_maxPositive;
    if (! negative)
        return magnitude;
    return 0u - magnitude;
}

juce::int64 xreadDecimal(const juce::String& text) noexcept
{
    // The two's complement of a number within 64 signed bits, by steps the language defines.
    const juce::uint64 value = xreadDecimalUpTo(text, static_cast<juce::uint64>(std::numeric_limits<juce::int64>::max()));
    constexpr juce::uint64 C_maxPositive = static_cast<juce::uint64>(std::numeric_limits<juce::int64>::max());
    if (value <= C_maxPositive)
        return static_cast<juce::int64>(value);
    return -static_cast<juce::int64>(std::numeric_limits<juce::uint64>::max() - value) - 1;
}

/** Whether the number JUCE's JSON reader reads at text (text at the character after the
    optional "-" and the blanks after it, which JUCE takes as the first digit whatever it is)
    stays within what it reads without overflow; text is left after the number. */
bool xjsonNumberIsDefined(Pointer& text) noexcept
{
    if (text.isEmpty())
        return true; // JUCE's reading stops there (a "-" before the end is refused apart)
    const Pointer start = text;
    // JUCE's own steps: the first character minus '0', then each digit after it.
    juce::int64 value = static_cast<juce::int64>(text.getAndAdvance()) - '0';
    constexpr juce::int64 C_max = std::numeric_limits<juce::int64>::max();
    constexpr juce::int64 C_min = std::numeric_limits<juce::int64>::min();
    for (;;)
    {
        const auto c = *text;
        if (c >= '0' && c <= '9')
        {
            const juce::int64 digit = c - '0';
            if (value > (C_max - digit) / 10 || value < C_min / 10)
                return false;
            value = value * 10 + digit;
            ++text;
            continue;
        }
        if (c == 'e' || c == 'E' || c == '.')
        {
            text = start;
            bool negative = false;
            bool negativeExponent = false;
            return ! xexponentOverflows(text, negative, negativeExponent);
        }
        return true;
    }
}
} // namespace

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

int XclampedInt(juce::int64 value) noexcept
{
    if (value > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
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

int XreadInt(const juce::String& text) noexcept
{
    // The low 32 bits as two's complement, by steps the language defines whatever they hold.
    const auto low = static_cast<juce::uint32>(static_cast<juce::uint64>(xreadDecimal(text)));
    constexpr juce::uint32 C_maxPositive = static_cast<juce::uint32>(std::numeric_limits<int>::max());
    if (low <= C_maxPositive)
        return static_cast<int>(low);
    return -static_cast<int>(std::numeric_limits<juce::uint32>::max() - low) - 1;
}

juce::int64 XreadInt64(const juce::String& text) noexcept
{
    return xreadDecimal(text);
}

juce::uint64 XreadUnsigned64(const juce::String& text) noexcept
{
    return xreadDecimalUpTo(text, std::numeric_limits<juce::uint64>::max());
}

int XreadIntAttribute(const juce::XmlElement& element, juce::StringRef name, int fallback) noexcept
{
    if (! element.hasAttribute(name))
        return fallback;
    return XreadInt(element.getStringAttribute(name));
}

int XintOf(const juce::var& value) noexcept
{
    if (value.isString())
        return XreadInt(value.toString());
    if (value.isDouble())
        return XsaturatedInt(static_cast<double>(value));
    return static_cast<int>(value);
}

double XreadDouble(const juce::String& text) noexcept
{
    auto p = text.getCharPointer();
    bool negative = false;
    bool negativeExponent = false;
    if (xexponentOverflows(p, negative, negativeExponent))
    {
        if (negativeExponent)
            return negative ? -0.0 : 0.0;
        constexpr double C_infinity = std::numeric_limits<double>::infinity();
        return negative ? -C_infinity : C_infinity;
    }
    return text.getDoubleValue();
}

double XreadDoubleAttribute(const juce::XmlElement& element, juce::StringRef name, double fallback) noexcept
{
    if (! element.hasAttribute(name))
        return fallback;
    return XreadDouble(element.getStringAttribute(name));
}

double XdoubleOf(const juce::var& value) noexcept
{
    if (value.isString())
        return XreadDouble(value.toString());
    return static_cast<double>(value);
}

juce::Result XparseJSON(const juce::String& text, juce::var& result)
{
    // The numbers are found as JUCE's reader finds them: within the object or array it reads
    // (it reads nothing after it, nor anything when the text begins otherwise), outside the
    // quoted texts (in double or single quotes, a backslash taking the character after it),
    // at a digit or after a "-" and the blanks after it. Where JUCE stops earlier at a syntax
    // error, the text fails either way. The brackets outside the quoted texts are the levels
    // JUCE's reader goes down, each a call within the one before, as far as it reads.
    auto refuse = [&result](const char* reason) {
        result = juce::var();
        return juce::Result::fail(reason);
    };
    auto p = text.getCharPointer().findEndOfWhitespace();
    if (*p != '{' && *p != '[')
        return juce::JSON::parse(text, result);
    juce::juce_wchar quote = 0;
    int depth = 0;
    while (! p.isEmpty())
    {
        const auto c = *p;
        if (quote != 0)
        {
            ++p;
            if (c == '\\')
            {
                if (p.isEmpty())
                    break;
                ++p;
            }
            else if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '"' || c == '\'')
        {
            quote = c;
            ++p;
            continue;
        }
        if (c == '{' || c == '[')
        {
            if (++depth > C_maxJSONDepth)
                return refuse("nested deeper than the levels JSON texts are read to");
        }
        else if ((c == '}' || c == ']') && --depth == 0)
            break;
        if (c == '-' || (c >= '0' && c <= '9'))
        {
            if (c == '-')
            {
                // JUCE takes the character after a "-" and its blanks as the number's first
                // digit and reads on after it: at the end of the text, past the terminator.
                p = (p + 1).findEndOfWhitespace();
                if (p.isEmpty())
                    return refuse("a \"-\" without a number at the end of the text");
            }
            if (! xjsonNumberIsDefined(p))
                return refuse("a number beyond the range JSON numbers are read in");
            continue;
        }
        ++p;
    }
    return juce::JSON::parse(text, result);
}
} // namespace XCheckedNumber
