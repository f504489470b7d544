/*
 * Writes the script and page text that panel elements have in common and maps colour names to
 * their stored form. The script entry and the page markup both build their names from "X_" and the
 * component ID, so the two sides must keep the same prefix.
 */
#include "elements/XElementWeb.h"

#include "foundation/XUtility.h"
#include "foundation/XXMLUtility.h"

namespace xelement_web
{
// With counter 4 it writes "G_objectList[4]" and leaves 5. The brace stays open after the head
// line, so the caller adds the remaining fields and closes it.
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
    // Both endings finish the input tag and also close the value holder.
    XXMLUtility::XappendText(page, "   <input class=\"XLedValue\" id=\"X_" + id + "_Value\" type=\"text\" "
                                       + juce::String(readOnly ? "readonly></div>\n" : "></div>\n"));
    XXMLUtility::XappendText(page, "   <div class=\"XControlOff\" id=\"X_" + id + "_Off\"></div>\n   </div>\n");
}

juce::String XstoredColourName(const juce::String& name)
{
    return name == XUtility::C_defaultColourName ? juce::String() : name;
}
} // namespace xelement_web
