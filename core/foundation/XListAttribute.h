#pragma once
// The lists that devices and definitions keep in one attribute of their element (driver IDs, DSP
// device IDs, control device IDs, card types): white-space separated tokens. The design devices
// read theirs in place: a string per token takes some 45 bytes beside the number it gives, and an
// element of a file that reaches the engine from outside may name millions of them; the load
// budgets count them with the same breaks.
#include <juce_core/juce_core.h>

namespace XListAttribute
{
/** White space between the tokens: blank, tab, carriage return, line feed (what an XML
    attribute holds of it). A double quote is a character of a token like any other. */
inline bool XisBreak(juce::juce_wchar c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

/** Calls each(begin, end) with the bounds of every token of the text, in order; the number of
    tokens. */
template <class Each>
int XforEachTokenRange(const juce::String& text, Each&& each)
{
    int count = 0;
    for (auto token = text.getCharPointer();;)
    {
        while (XisBreak(*token))
            ++token;
        if (token.isEmpty())
            return count;
        auto end = token;
        while (! end.isEmpty() && ! XisBreak(*end))
            ++end;
        each(token, end);
        ++count;
        token = end;
    }
}

/** The number of tokens of the text. */
inline int XcountTokens(const juce::String& text)
{
    return XforEachTokenRange(text, [](juce::String::CharPointerType, juce::String::CharPointerType) {});
}

/** Calls each(token) with every token of the text, in order, as a string of its own that lives
    for that call only; the number of tokens. */
template <class Each>
int XforEachToken(const juce::String& text, Each&& each)
{
    return XforEachTokenRange(text, [&](juce::String::CharPointerType begin, juce::String::CharPointerType end) {
        each(juce::String(begin, end));
    });
}
} // namespace XListAttribute
