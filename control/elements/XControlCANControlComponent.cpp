/*
 * Adds one byte of state, the control ID, to the base control and carries it through reset,
 * cloning and the XML document. The loading and saving overrides let the base go first and return
 * false as soon as it does. The property list is also built by the base and then trimmed here.
 */
#include "elements/XControlCANControlComponent.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/XLogger.h"
#include "parameter/XPropertyData.h"

const juce::String XControlCANControlComponent::C_canControlIDTag(" CONTROL_ID=\"");

void XControlCANControlComponent::XobjectInitialize()
{
    m_controlID = 0;
    XControlBaseComponent::XobjectInitialize();
}

void XControlCANControlComponent::XobjectClone(XBaseObject* target, bool flag)
{
    XControlBaseComponent::XobjectClone(target, flag);

    auto* other = dynamic_cast<XControlCANControlComponent*>(target);

    if (other == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XControlCANControlComponent::XobjectClone: Invalid object type!");
        return;
    }

    other->m_controlID = m_controlID;
}

// The cast keeps the low 8 bits, so 300 in the document becomes 44.
bool XControlCANControlComponent::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XControlBaseComponent::XloadXMLAttribute(element))
        return false;

    // The panel addresses its controls with one byte.
    m_controlID = static_cast<juce::uint8>(XCheckedNumber::XreadIntAttribute(*element, "CONTROL_ID", 0));
    return true;
}

bool XControlCANControlComponent::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    if (! XControlBaseComponent::XupdateXMLAttribute(stream, flag2, flag3))
        return false;

    // An ID of 0 is not written; loading turns the absent attribute back into 0.
    return m_controlID == 0 || xappendNumber(stream, C_canControlIDTag, m_controlID);
}

bool XControlCANControlComponent::XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2)
{
    if (! XControlBaseComponent::XloadPropertyAttributes(list, flag1, flag2))
        return false;

    // The base fills the list, so the removal has to follow its call.
    list.XremovePropertyData(static_cast<OrvanePropertyID>(95));
    return true;
}
