/*
 * Implements three text elements that leave most of their work to the base component and add their
 * own start values, XML attributes or web output. The plain text box stores nothing extra but
 * writes a script entry and a page block. The CTL text box saves three numbers and the CTL text
 * editor one flag, leaving out values that loading restores by itself. In each override the base
 * runs its part, and where it reports failure the method stops there.
 */
#include "elements/XControlTextBoxComponent.h"

#include "elements/XElementWeb.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/XLogger.h"
#include "foundation/XXMLUtility.h"

// Loading looks these names up without the space, equals sign and quote, so both spellings have to
// change together.
const juce::String XControlCTLTextBoxComponent::C_textDataTypeTag(" TEXT_VT=\"");
const juce::String XControlCTLTextBoxComponent::C_textHexStringTag(" HEX_CONV=\"");
const juce::String XControlCTLTextBoxComponent::C_textMaxAsciiTag(" MAX_ASCII=\"");
const juce::String XControlCTLTextEditorComponent::C_supportLoadFromFileTag(" LOAD_FILE=\"");

namespace
{
/** A text box starts offline and 100 by 30. */
void shapeTextBox(XControlBaseComponent& element)
{
    element.XsetComponentWidth(100);
    element.XsetComponentHeight(30);
}
} // namespace

void XControlTextBoxComponent::XobjectInitialize()
{
    XControlBaseComponent::XobjectInitialize();
    // Offline state and size follow the base call, so they hold whatever the base sets.
    xsetOnline(false);
    shapeTextBox(*this);
}

void XControlTextBoxComponent::XobjectClone(XBaseObject* target, bool flag)
{
    XControlBaseComponent::XobjectClone(target, flag);

    // There are no fields of its own to copy; the cast just reports a target of another type,
    // after the base has done its copying.
    if (dynamic_cast<XControlTextBoxComponent*>(target) == nullptr)
        XLogger::Xlog(XLOG_ERROR, "XControlTextBoxComponent::XobjectClone: Invalid object type!");
}

bool XControlTextBoxComponent::XgenerateWebFiles(juce::FileOutputStream* page, juce::FileOutputStream* script,
                                                 XWebParameterPageMap& map, int& counter1, int& counter2)
{
    // The entry takes the current index and the counter moves on before the base runs: with
    // counter2 at 4 this opens G_objectList[4] and leaves 5 for the next entry.
    XXMLUtility::XappendText(script, "G_objectList[" + juce::String(counter2) + "] =\n{\n");
    ++counter2;

    if (! XControlBaseComponent::XgenerateWebFiles(page, script, map, counter1, counter2))
        return false;

    // Closes the brace opened above, so it must come after everything the base adds to the entry.
    XXMLUtility::XappendText(script, "\n};\n");
    xelement_web::XwriteLampPage(page, "   <!-- Text Box -->\n", juce::String(static_cast<int>(XgetComponentID())),
                                 XisNonControllable());
    return true;
}

void XControlCTLTextBoxComponent::XobjectInitialize()
{
    m_valueType = 0;
    m_displayOption = 0;
    // Here -1 means no value, since 0 is a value that gets saved.
    m_maxAscii = -1;

    XControlBaseComponent::XobjectInitialize();
    xsetOnline(false);
    shapeTextBox(*this);
}

void XControlCTLTextBoxComponent::XobjectClone(XBaseObject* target, bool flag)
{
    XControlBaseComponent::XobjectClone(target, flag);

    auto* other = dynamic_cast<XControlCTLTextBoxComponent*>(target);

    // A target of another type has received the base's part by now, but none of the three fields
    // below.
    if (other == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XControlCTLTextBoxComponent::XobjectClone: Invalid object type!");
        return;
    }

    other->m_valueType = m_valueType;
    other->m_displayOption = m_displayOption;
    other->m_maxAscii = m_maxAscii;
}

bool XControlCTLTextBoxComponent::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XControlBaseComponent::XloadXMLAttribute(element))
        return false;

    m_valueType = XCheckedNumber::XreadIntAttribute(*element, "TEXT_VT", 0);
    m_displayOption = XCheckedNumber::XreadIntAttribute(*element, "HEX_CONV", 0);
    // The fallback must equal the value XupdateXMLAttribute leaves out, or an unset limit would
    // come back as a set one.
    m_maxAscii = XCheckedNumber::XreadIntAttribute(*element, "MAX_ASCII", -1);
    return true;
}

bool XControlCTLTextBoxComponent::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    if (! XControlBaseComponent::XupdateXMLAttribute(stream, flag2, flag3))
        return false;

    // Values at their defaults are skipped and count as success; a failed write stops the rest and
    // returns false.
    return (m_valueType == 0 || xappendNumber(stream, C_textDataTypeTag, m_valueType))
           && (m_displayOption == 0 || xappendNumber(stream, C_textHexStringTag, m_displayOption))
           && (m_maxAscii == -1 || xappendNumber(stream, C_textMaxAsciiTag, m_maxAscii));
}

void XControlCTLTextEditorComponent::XobjectInitialize()
{
    // A new editor starts with the flag on, whereas loading an element without LOAD_FILE turns it
    // off.
    m_loadFromFile = true;
    XControlBaseComponent::XobjectInitialize();
}

void XControlCTLTextEditorComponent::XobjectClone(XBaseObject* target, bool flag)
{
    XControlBaseComponent::XobjectClone(target, flag);

    auto* other = dynamic_cast<XControlCTLTextEditorComponent*>(target);

    if (other == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XControlCTLTextEditorComponent::XobjectClone: Invalid object type!");
        return;
    }

    other->m_loadFromFile = m_loadFromFile;
}

bool XControlCTLTextEditorComponent::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XControlBaseComponent::XloadXMLAttribute(element))
        return false;

    // This replaces the start value of true: absence has to mean false, because that is how a
    // cleared flag is saved.
    m_loadFromFile = element->getStringAttribute("LOAD_FILE") == XXMLUtility::C_strue;
    return true;
}

bool XControlCTLTextEditorComponent::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    if (! XControlBaseComponent::XupdateXMLAttribute(stream, flag2, flag3))
        return false;

    // A cleared flag writes nothing and still succeeds; a set one returns the result of the write.
    return ! m_loadFromFile || xappendTagged(stream, C_supportLoadFromFileTag, XXMLUtility::C_strue);
}
