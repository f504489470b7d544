#include "identity/XUniqueName.h"

#include "foundation/XLogger.h"

#include <limits>

XUniqueName::XUniqueName() = default;

XUniqueName::~XUniqueName()
{
    Xcleanup();
}

juce::int64 XUniqueName::xkeyOf(const juce::String& name)
{
    return name.toUpperCase().hashCode64();
}

void XUniqueName::XaddName(const juce::String& name)
{
    const juce::int64 key = xkeyOf(name);

    if (names.contains(key))
    {
        XLogger::Xlog(XLOG_ERROR, "XUniqueName::XaddName: Duplicate name already exists Name=\"" + name + "\"");
        return;
    }

    names.set(key, key);
}

bool XUniqueName::XisNameUsed(const juce::String& name) const
{
    return names.contains(xkeyOf(name));
}

void XUniqueName::XreleaseName(const juce::String& name)
{
    names.remove(xkeyOf(name));
}

namespace
{
// The value of the decimal digits at the end of a text, negative when a "-" stands right
// before them, 0 without trailing digits: what juce::String::getTrailingIntValue answers,
// computed without its int overflow. Returns false when the value does not fit in an int
// with room for one more, so that the caller never counts past the int range.
bool xtrailingValue(const juce::String& text, int& value)
{
    constexpr juce::int64 limit = std::numeric_limits<int>::max() - 1;
    juce::int64 n = 0;
    juce::int64 mult = 1;
    bool fits = true;
    int i = text.length();

    while (--i >= 0)
    {
        const juce::juce_wchar c = text[i];

        if (! juce::CharacterFunctions::isDigit(c))
        {
            if (c == '-')
                n = -n;
            break;
        }

        if (c != '0')
        {
            if (! fits || mult > limit || n + mult * (c - '0') > limit)
                fits = false;
            else
                n += mult * (c - '0');
        }

        if (mult <= limit)
            mult *= 10;
    }

    value = static_cast<int>(n);
    return fits;
}
} // namespace

juce::String XUniqueName::XgenerateName(const juce::String& name) const
{
    if (! XisNameUsed(name))
        return name;

    const juce::String withSuffix = name + "-1";

    int v = 0;

    // A trailing number too large to count on is treated like any other ending.
    if (! xtrailingValue(name, v))
        return withSuffix;

    if (v == 0 && name.getLastCharacter() != '0')
        return withSuffix;

    // Only the digits of the value count: "Gain_007" has the value 7 and one digit, so its
    // prefix "Gain_00" does not end in a separator.
    int len = juce::String(v).length();

    if (v < 0 && len > 1)
    {
        // The "-" before the digits separates, it is no sign.
        v = -v;
        --len;
    }

    const juce::String prefix = name.dropLastCharacters(len);
    const juce::juce_wchar last = prefix.getLastCharacter();

    if (last == '_' || last == '-' || last == ' ')
        return prefix + juce::String(v + 1);

    return withSuffix;
}

void XUniqueName::Xcleanup()
{
    names.clear();
}
