/*
 * Holds a meter's look, LED count, colours and end captions, and moves them between XML, the
 * property editor and the web page. The look is a number from 1 to 4, and XgetWebObjectType is the
 * one table that gives it a name; loading searches that table backwards when a document brings a
 * name instead of a number. Saving leaves out values that loading would restore by itself. Web
 * output goes to two streams: an object entry in the script and, for a known look, the matching
 * elements in the page.
 */
#include "elements/XControlMeterComponent.h"

#include "elements/XElementWeb.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/XLogger.h"
#include "foundation/XXMLUtility.h"
#include "parameter/XPropertyData.h"

const juce::String XControlMeterComponent::C_numLEDTag(" NUM_LED=\"");
const juce::String XControlMeterComponent::C_meterTypeTag(" METER_TYPE=\"");
const juce::String XControlMeterComponent::C_ledColorTag(" LED_COLOR=\"");
const juce::String XControlMeterComponent::C_ledOffColorTag(" LED_OFF_COLOR=\"");
const juce::String XControlMeterComponent::C_maxLabelTag(" MAX_LABEL=\"");
const juce::String XControlMeterComponent::C_minLabelTag(" MIN_LABEL=\"");
const juce::String XControlMeterComponent::C_quorrelMeterTypeTag(" DEF_NAME=\"");

namespace
{
/** The type a panel device file names; 0 for any other name. */
OrvaneControlMeterType typeOfFamilyName(const juce::String& name)
{
    // Asks XgetWebObjectType for each look instead of keeping a second list of names, so a renamed
    // look is found here as well. "VerticalPeakMeter" matches at 3. An empty name matches nothing,
    // because all four looks have a name. A fifth look would need this bound raised, and also the
    // range check in XgenerateWebFiles.
    for (OrvaneControlMeterType type = 1; type <= 4; ++type)
        if (name == XControlMeterComponent::XgetWebObjectType(type))
            return type;

    return 0;
}
} // namespace

juce::String XControlMeterComponent::XgetWebObjectType(OrvaneControlMeterType type)
{
    switch (type)
    {
        case 1: return "VerticalMeter";
        case 2: return "HorizontalMeter";
        case 3: return "VerticalPeakMeter";
        case 4: return "HorizontalPeakMeter";
        default: return {};
    }
}

void XControlMeterComponent::XobjectInitialize()
{
    m_type = 1;
    m_numLEDs = C_defaultNumOfLEDs;
    m_colour = m_offColour = m_maxLabel = m_minLabel = m_familyTypeName = {};

    XControlBaseComponent::XobjectInitialize();
    xsetOnline(false);
    XsetComponentWidth(50);
    XsetComponentHeight(100);
}

// m_familyTypeName is not copied, so a clone that is later saved with flag3 writes the name its
// target already held, or none.
void XControlMeterComponent::XobjectClone(XBaseObject* target, bool flag)
{
    XControlBaseComponent::XobjectClone(target, flag);

    auto* other = dynamic_cast<XControlMeterComponent*>(target);

    if (other == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XControlMeterComponent::XobjectClone: Invalid object type!");
        return;
    }

    // The panel device's type name belongs to the file it came from.
    other->m_type = m_type;
    other->m_colour = m_colour;
    other->m_offColour = m_offColour;
    other->m_numLEDs = m_numLEDs;
    other->m_maxLabel = m_maxLabel;
    other->m_minLabel = m_minLabel;
}

bool XControlMeterComponent::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XControlBaseComponent::XloadXMLAttribute(element))
        return false;

    // The limit is applied to the number read: 40 becomes 32, while 10 stays 10. Without the
    // attribute the count is 16, the same value that saving leaves out.
    m_numLEDs = juce::jmin(XCheckedNumber::XreadIntAttribute(*element, "NUM_LED", C_defaultNumOfLEDs), C_maxNumOfLEDs);
    // The fallback here is 0, not the 1 of a new meter: 0 means that the document gave no number,
    // and it lets DEF_NAME decide below.
    m_type = XCheckedNumber::XreadIntAttribute(*element, "METER_TYPE", 0);
    m_colour = element->getStringAttribute("LED_COLOR");
    m_offColour = element->getStringAttribute("LED_OFF_COLOR");
    m_maxLabel = element->getStringAttribute("MAX_LABEL");
    m_minLabel = element->getStringAttribute("MIN_LABEL");
    m_familyTypeName = element->getStringAttribute("DEF_NAME");

    // A number in METER_TYPE wins over the name. With no METER_TYPE and DEF_NAME "HorizontalMeter"
    // the type becomes 2; with an unknown name it stays 0, and the meter then gets no page
    // elements.
    if (m_type == 0 && m_familyTypeName.isNotEmpty())
        m_type = typeOfFamilyName(m_familyTypeName);

    return true;
}

bool XControlMeterComponent::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    if (! XControlBaseComponent::XupdateXMLAttribute(stream, flag2, flag3))
        return false;

    // An empty text counts as success without writing, so that the chain below goes on to the next
    // attribute.
    const auto text = [stream](const juce::String& tag, const juce::String& value) {
        return value.isEmpty() || xappendTagged(stream, tag, XXMLUtility::XconvertTextForXML(value));
    };

    // The defaults skipped here have to match those of XloadXMLAttribute. That is why type 1 is
    // written although a new meter starts with it: left out, it would be read back as 0. A type
    // found through DEF_NAME is saved as its number, so the next load no longer depends on the
    // name. The name itself is written only with flag3.
    return (m_numLEDs == C_defaultNumOfLEDs || xappendNumber(stream, C_numLEDTag, m_numLEDs))
           && (m_type == 0 || xappendNumber(stream, C_meterTypeTag, m_type))
           && text(C_ledColorTag, m_colour)
           && text(C_ledOffColorTag, m_offColour)
           && text(C_maxLabelTag, m_maxLabel)
           && text(C_minLabelTag, m_minLabel)
           && (! flag3 || text(C_quorrelMeterTypeTag, m_familyTypeName));
}

bool XControlMeterComponent::XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2)
{
    if (! XControlBaseComponent::XloadPropertyAttributes(list, flag1, flag2))
        return false;

    const bool editable = flag1 && flag2 && XisEditable();
    list.XaddPropertyData(static_cast<OrvanePropertyID>(87), editable, juce::var(m_type));
    list.XaddPropertyData(static_cast<OrvanePropertyID>(75), editable, juce::var(m_numLEDs));
    list.XaddPropertyData(static_cast<OrvanePropertyID>(76), editable, juce::var(m_colour));
    list.XaddPropertyData(static_cast<OrvanePropertyID>(77), editable, juce::var(m_offColour));
    list.XaddPropertyData(static_cast<OrvanePropertyID>(90), editable, juce::var(m_maxLabel));
    list.XaddPropertyData(static_cast<OrvanePropertyID>(91), editable, juce::var(m_minLabel));
    return true;
}

bool XControlMeterComponent::XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value)
{
    if (XControlBaseComponent::XupdatePropertyAttributes(id, value))
        return true;

    // Stores the value only when it differs and tells whether it did, so that entering the same
    // look or caption again does not mark the parent as modified.
    const auto changeTo = [](auto& member, const auto& next) {
        if (member == next)
            return false;
        member = next;
        return true;
    };

    bool changed = false;

    switch (static_cast<int>(id))
    {
        // The count is taken as given: the limit of 32 belongs to loading a document.
        case 75: m_numLEDs = static_cast<int>(value); changed = true; break;
        case 76: m_colour = xelement_web::XstoredColourName(value.toString()); changed = true; break;
        case 77: m_offColour = xelement_web::XstoredColourName(value.toString()); changed = true; break;
        // No range check is made here. A number outside 1 to 4 is stored, and XgetWebObjectType
        // then returns an empty name for it.
        case 87: changed = changeTo(m_type, static_cast<int>(value)); break;
        case 90: changed = changeTo(m_maxLabel, value.toString()); break;
        case 91: changed = changeTo(m_minLabel, value.toString()); break;
        default: break;
    }

    if (changed)
        XpropagateParentModifiedState(true);

    // False covers two cases: an id that is not handled here, and a look or caption that already
    // had this value.
    return changed;
}

bool XControlMeterComponent::XgenerateWebFiles(juce::FileOutputStream* page, juce::FileOutputStream* script,
                                               XWebParameterPageMap& map, int& counter1, int& counter2)
{
    const juce::String id(static_cast<int>(XgetComponentID()));

    // The entry is opened before the base call and closed only after the colours, since all three
    // parts write to the same script in turn.
    xelement_web::XopenEntry(script, counter2, XgetWebObjectType(m_type), id);

    if (! XControlBaseComponent::XgenerateWebFiles(page, script, map, counter1, counter2))
        return false;

    XXMLUtility::XappendText(script, ",\n");
    XXMLUtility::XappendText(script, "objLEDColor:\"" + XescapeForScript(m_colour) + "\", " + "objLEDOffColor:\""
                                         + XescapeForScript(m_offColour) + "\"");
    XXMLUtility::XappendText(script, "\n};\n");

    // The script entry is complete by now, so a meter without a known look still succeeds; it only
    // adds nothing to the page.
    if (m_type < 1 || m_type > 4)
        return true;

    // Odd types are vertical and even ones horizontal. The peak looks 3 and 4 share the class
    // names of 1 and 2, so in the page they differ from them in nothing; the difference lies in
    // the type name given to the script entry.
    const juce::String p = (m_type == 1 || m_type == 3) ? "Vertical" : "Horizontal";
    XXMLUtility::XappendText(page, "   <!-- " + p + " Meter -->\n");
    // This outer element stays open until the last line below, which closes it after the _Off
    // element. The component id makes the element ids distinct: component 12 gets X_12_Obj,
    // X_12_Scale and so on.
    XXMLUtility::XappendText(page, "   <div class=\"X" + p + "MeterObject\" id=\"X_" + id + "_Obj\" >\n");
    XXMLUtility::XappendText(page, "   <div class=\"X" + p + "MeterScale\" id=\"X_" + id + "_Scale\"></div>\n");
    XXMLUtility::XappendText(page, "   <div class=\"X" + p + "MeterMask\" id=\"X_" + id + "_Mask\"></div>\n");
    XXMLUtility::XappendText(page, "   <div class=\"X" + p + "MeterOffMask\" id=\"X_" + id + "_OffMask\"></div>\n");
    XXMLUtility::XappendText(page, "   <div class=\"X" + p + "MeterPeak\" id=\"X_" + id + "_Peak\"></div>\n");
    XXMLUtility::XappendText(page, "   <div class=\"X" + p + "MeterValueHolder\" id=\"X_" + id + "_ValueHolder\">\n");
    XXMLUtility::XappendText(page, "   <input class=\"X" + p + "MeterValue\" id=\"X_" + id + "_Value\" type=\"text\" readonly></div>\n");
    XXMLUtility::XappendText(page, "   <div class=\"XControlOff\" id=\"X_" + id + "_Off\"></div>\n   </div>\n");
    return true;
}
