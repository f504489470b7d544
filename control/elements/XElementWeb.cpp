#include "elements/XElementWeb.h"

#include "foundation/XUtility.h"
#include "foundation/XXMLUtility.h"

namespace xelement_web
{
juce::String XescapeForScript(const juce::String& text)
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

void XopenEntry(juce::FileOutputStream* script, int& counter, const juce::String& type, const juce::String& id)
{
    const int n = counter++;
    XXMLUtility::XappendText(script, "G_objectList[" + juce::String(n) + "] =\n{\n");
    XXMLUtility::XappendText(script, "objType:\"" + type + "\", " + "objName:\"" + "X_" + id + "\", \n");
}

void XwriteLampPage(juce::FileOutputStream* page, const juce::String& comment, const juce::String& id, bool readOnly)
{
    XXMLUtility::XappendText(page, comment);
    XXMLUtility::XappendText(page, "   <div class=\"XLedObject\" id=\"X_" + id + "_Obj\" >\n");
    XXMLUtility::XappendText(page, "   <div class=\"XLedOnMask\" id=\"X_" + id + "_OnMask\"></div>\n");
    XXMLUtility::XappendText(page, "   <div class=\"XLedOffMask\" id=\"X_" + id + "_OffMask\"></div>\n");
    XXMLUtility::XappendText(page, "   <div class=\"XLedValueHolder\" id=\"X_" + id + "_ValueHolder\">\n");
    XXMLUtility::XappendText(page, "   <input class=\"XLedValue\" id=\"X_" + id + "_Value\" type=\"text\" "
                                       + juce::String(readOnly ? "readonly></div>\n" : "></div>\n"));
    XXMLUtility::XappendText(page, "   <div class=\"XControlOff\" id=\"X_" + id + "_Off\"></div>\n   </div>\n");
}

juce::String XstoredColourName(const juce::String& name)
{
    return name == XUtility::C_defaultColourName ? juce::String() : name;
}
} // namespace xelement_web
