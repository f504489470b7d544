/*
 * Keeps the lamp's threshold, colour and reversal and carries them through defaults, cloning, XML,
 * the property list and the generated web page. The loading, saving and listing methods run the
 * base class first and add their own part only when it succeeds. Editing works the other way
 * round: the switch sees an id only when the base class has not taken it. The ids 29, 30 and 32
 * link the property list to that switch, so both have to change together.
 */
#include "elements/XControlLedComponent.h"

#include "elements/XElementWeb.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "foundation/XXMLUtility.h"
#include "parameter/XPropertyData.h"

const juce::String XControlLedComponent::C_ledThresholdTag(" THRESHOLD=\"");
const juce::String XControlLedComponent::C_ledledColorTag(" LED_COLOR=\"");
const juce::String XControlLedComponent::C_ledReverseTag(" REVERSE=\"");

void XControlLedComponent::XobjectInitialize()
{
    m_threshold = 0;
    m_colour = {};
    m_reverse = false;

    XControlBaseComponent::XobjectInitialize();
    // A lamp stays dark until its proxies report.
    xsetOnline(false);
    // Set after the base call, so that the lamp's own size stands whatever the base initialisation
    // has put there.
    XsetComponentWidth(70);
    XsetComponentHeight(30);
}

void XControlLedComponent::XobjectClone(XBaseObject* target, bool flag)
{
    XControlBaseComponent::XobjectClone(target, flag);

    auto* other = dynamic_cast<XControlLedComponent*>(target);

    // The base clone has already run at this point; a target of another class gets nothing further
    // but the log entry.
    if (other == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XControlLedComponent::XobjectClone: Invalid object type!");
        return;
    }

    other->m_threshold = m_threshold;
    other->m_colour = m_colour;
    other->m_reverse = m_reverse;
}

bool XControlLedComponent::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XControlBaseComponent::XloadXMLAttribute(element))
        return false;

    m_threshold = XCheckedNumber::XreadIntAttribute(*element, "THRESHOLD", 0);
    m_colour = element->getStringAttribute("LED_COLOR");
    // Only the exact text of C_strue turns the reversal on; a missing attribute or another
    // spelling reads as false.
    m_reverse = element->getStringAttribute("REVERSE") == XXMLUtility::C_strue;
    return true;
}

bool XControlLedComponent::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    if (! XControlBaseComponent::XupdateXMLAttribute(stream, flag2, flag3))
        return false;

    // A value equal to its default is left out, and loading puts the same default back: a
    // threshold of 0 writes nothing and is read as 0. The chain stops at the first failed write.
    return (m_threshold == 0 || xappendNumber(stream, C_ledThresholdTag, m_threshold))
           && (m_colour.isEmpty() || xappendTagged(stream, C_ledledColorTag, XXMLUtility::XconvertTextForXML(m_colour)))
           && (! m_reverse || xappendTagged(stream, C_ledReverseTag, XXMLUtility::C_strue));
}

bool XControlLedComponent::XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2)
{
    if (! XControlBaseComponent::XloadPropertyAttributes(list, flag1, flag2))
        return false;

    const bool editable = flag1 && flag2 && XisEditable();
    list.XaddPropertyData(static_cast<OrvanePropertyID>(29), editable, juce::var(m_threshold));
    list.XaddPropertyData(static_cast<OrvanePropertyID>(30), editable, juce::var(m_colour));
    list.XaddPropertyData(static_cast<OrvanePropertyID>(32), editable, juce::var(m_reverse));
    return true;
}

bool XControlLedComponent::XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value)
{
    if (XControlBaseComponent::XupdatePropertyAttributes(id, value))
        return true;

    switch (static_cast<int>(id))
    {
        case 29: m_threshold = static_cast<int>(value); break;
        case 30: m_colour = xelement_web::XstoredColourName(value.toString()); break;
        case 32: m_reverse = static_cast<bool>(value); break;
        default: return false;
    }

    // An edit counts even when it stores the same value: the editor asked for it.
    XpropagateParentModifiedState(true);
    return true;
}

bool XControlLedComponent::XgenerateWebFiles(juce::FileOutputStream* page, juce::FileOutputStream* script,
                                             XWebParameterPageMap& map, int& counter1, int& counter2)
{
    const juce::String id(static_cast<int>(XgetComponentID()));

    xelement_web::XopenEntry(script, counter2, "Led", id);

    if (! XControlBaseComponent::XgenerateWebFiles(page, script, map, counter1, counter2))
        return false;

    // The leading comma continues the entry opened by XopenEntry, so the base call has to stay
    // between the two. Threshold 5, no reversal and the colour red give reverse:false,
    // threshold:5, ledColor:"red".
    XXMLUtility::XappendText(script, ",\nreverse:" + juce::String(m_reverse ? "true" : "false") + ", threshold:"
                                         + juce::String(m_threshold) + ", ledColor:\"" + XescapeForScript(m_colour) + "\"\n");
    XXMLUtility::XappendText(script, "\n};\n");

    xelement_web::XwriteLampPage(page, "   <!-- Led -->\n", id, XisNonControllable());
    return true;
}
