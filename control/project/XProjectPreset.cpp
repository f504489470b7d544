/*
 * Carries one preset's number, name and mute flag through initialising, cloning, loading and
 * saving, with the base component doing its part in each. Loading and saving give up as soon as
 * the base part fails. The number decides what is saved: an entry of 200 writes nothing of its own
 * and still counts as a success. The comparator orders entries by that number.
 */
#include "project/XProjectPreset.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/XLogger.h"
#include "foundation/XXMLUtility.h"

const juce::String XProjectPreset::C_elementName("PROJECT_PRESET");

void XProjectPreset::XobjectInitialize()
{
    m_presetName = {};
    m_presetID = C_unnumberedID;
    m_muteAction = true;
    XComponent::XobjectInitialize();
}

void XProjectPreset::XobjectClone(XBaseObject* target, bool flag)
{
    XComponent::XobjectClone(target, flag);

    auto* preset = dynamic_cast<XProjectPreset*>(target);
    if (preset == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XProjectPreset::XobjectClone: Invalid object type!");
        return;
    }

    // The copy carries the same number and name as its source; the list tests for duplicates in
    // XaddProjectPresetData, not in XaddChild.
    preset->m_presetName = m_presetName;
    preset->m_presetID = m_presetID;
    preset->m_muteAction = m_muteAction;
}

bool XProjectPreset::XloadXML(const juce::XmlElement* element)
{
    return XComponent::XloadXML(element);
}

bool XProjectPreset::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XComponent::XloadXMLAttribute(element))
        return false;

    m_presetName = element->getStringAttribute("NAME");
    // The cast keeps the remainder by 65536, so an ID of 65541 becomes 5.
    m_presetID = static_cast<unsigned short>(XCheckedNumber::XreadIntAttribute(*element, "ID", C_noPresetID));
    // An absent attribute reads as empty text and so gives false, although a new entry starts with
    // true.
    m_muteAction = element->getStringAttribute("NOMUTE") == "TRUE";
    return true;
}

bool XProjectPreset::XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3)
{
    return XXMLUtility::XappendElementStart(stream, C_elementName) && XComponent::XupdateXML(stream, flag1, flag2, flag3)
           && XXMLUtility::XappendElementEndOnNewLine(stream, C_elementName);
}

bool XProjectPreset::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    if (! XComponent::XupdateXMLAttribute(stream, flag2, flag3))
        return false;

    if (m_presetID == C_noPresetID)
        return true;

    return xappendAttribute(stream, "ID", juce::String(m_presetID))
           && xappendAttribute(stream, "NAME", XXMLUtility::XconvertTextForXML(m_presetName))
           && xappendAttribute(stream, "NOMUTE", m_muteAction ? "TRUE" : "FALSE");
}

int XProjectPresetIDOrderComparator::compareElements(const XProjectPreset* a, const XProjectPreset* b)
{
    if (a == nullptr || b == nullptr || a->XgetPresetID() == b->XgetPresetID())
        return 0;
    // Numbers 3 and 7 give -1, 7 and 3 give 1.
    return a->XgetPresetID() < b->XgetPresetID() ? -1 : 1;
}
