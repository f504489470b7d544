#include "definitions/XScriptText.h"

juce::String XScriptText::XescapeForScript(const juce::String& text)
{
    juce::String out;
    out.preallocateBytes(text.getNumBytesAsUTF8());

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const juce::juce_wchar c = *p;

        switch (c)
        {
            case '\\': out << "\\\\"; break;
            case '"': out << "\\\""; break;
            case '\'': out << "\\'"; break;
            case '\n': out << "\\n"; break;
            case '\r': out << "\\r"; break;
            case '\t': out << "\\t"; break;
            case 0x2028: out << "\\u2028"; break;
            case 0x2029: out << "\\u2029"; break;
            case '/':
                // "</" inside a script string would close the page's script element.
                out << (out.endsWithChar('<') ? "\\/" : "/");
                break;
            default:
                if (c < 0x20 || c == 0x7f)
                    out << "\\u" << juce::String::toHexString(static_cast<int>(c)).paddedLeft('0', 4);
                else
                    out << juce::String::charToString(c);
        }
    }

    return out;
}
