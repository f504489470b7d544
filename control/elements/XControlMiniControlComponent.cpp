/*
 * Loads, saves and edits the controls of a mini panel and turns their parameter bindings into
 * items of the panel's configuration image. Three levels work in a chain: the button calls the
 * mini control, which calls XControlBaseComponent, and a level adds its part only after the one
 * below has succeeded or, for edits, has not taken the id. The button's reversal and target value
 * reach the image through XfillMiniPanelConfigBuffer, which all mini controls share. A button is
 * either a toggle or an action, and that mode decides which target properties are offered.
 */
#include "elements/XControlMiniControlComponent.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/XLabelText.h"
#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "foundation/XXMLUtility.h"
#include "image/XPellanorMiniPanelConfig.h"
#include "parameter/XDSPParameterID.h"
#include "parameter/XPropertyData.h"

const juce::String XControlMiniControlComponent::C_miniControlIDTag(" CONTROLLER_ID=\"");
const juce::String XControlMiniControlComponent::C_miniLabelTag(" MINI_LABEL=\"");
// The panel's own files carry these two with a second blank in front; kept as they are read.
const juce::String XControlMiniButtonComponent::C_miniInvertTag("  REVERSE=\"");
const juce::String XControlMiniButtonComponent::C_miniAsActionTag("  AS_ACTION=\"");

namespace
{
// Serves both as the text shown for property 28 and as the text an edit is compared with, so the
// two sides have to use the same label.
const juce::String& actionText()
{
    return XLabelText::XgetLabel(static_cast<XLabelTextID>(780));
}

const juce::String& toggleText()
{
    return XLabelText::XgetLabel(static_cast<XLabelTextID>(781));
}
} // namespace

void XControlMiniControlComponent::XobjectInitialize()
{
    // The button sets this value, but it lives in the shared class because
    // XfillMiniPanelConfigBuffer writes it for every mini control.
    m_reverse = 0;
    m_controllerID = 0;
    XControlBaseComponent::XobjectInitialize();
}

void XControlMiniControlComponent::XobjectClone(XBaseObject* target, bool flag)
{
    XControlBaseComponent::XobjectClone(target, flag);

    auto* other = dynamic_cast<XControlMiniControlComponent*>(target);

    if (other == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XControlMiniControlComponent::XobjectClone: Invalid object type!");
        return;
    }

    // A cloned button starts as a toggle button: the action flag stays the target's.
    other->m_reverse = m_reverse;
    other->m_controllerID = m_controllerID;
    other->m_label = m_label;
}

bool XControlMiniControlComponent::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XControlBaseComponent::XloadXMLAttribute(element))
        return false;

    // The panel numbers its controls with one byte.
    m_controllerID = static_cast<juce::uint8>(XCheckedNumber::XreadIntAttribute(*element, "CONTROLLER_ID", 0));
    m_label = element->getStringAttribute("MINI_LABEL");
    return true;
}

bool XControlMiniControlComponent::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    if (! XControlBaseComponent::XupdateXMLAttribute(stream, flag2, flag3))
        return false;

    // A controller number of 0 is not written, and a missing CONTROLLER_ID reads as 0 again.
    return (m_controllerID == 0 || xappendNumber(stream, C_miniControlIDTag, m_controllerID))
           && (m_label.isEmpty() || xappendTagged(stream, C_miniLabelTag, XXMLUtility::XconvertTextForXML(m_label)));
}

bool XControlMiniControlComponent::XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2)
{
    if (! XControlBaseComponent::XloadPropertyAttributes(list, flag1, flag2))
        return false;

    list.XaddPropertyData(static_cast<OrvanePropertyID>(33), flag1 && flag2, juce::var(m_label));
    // Has to follow the base call: a removal can only reach entries that are already in the list.
    list.XremovePropertyData(static_cast<OrvanePropertyID>(95));
    return true;
}

bool XControlMiniControlComponent::XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value)
{
    if (XControlBaseComponent::XupdatePropertyAttributes(id, value))
        return true;

    if (static_cast<int>(id) != 33)
        return false;

    m_label = value.toString();
    XpropagateParentModifiedState(true);
    return true;
}

bool XControlMiniControlComponent::XfillMiniPanelConfigBuffer(const juce::Array<juce::uint64>& devices, XPellanorMiniPanelConfig* image)
{
    if (image == nullptr)
        return false;

    // An element without parameters still takes up one item, a blank one. When the image is
    // already full, it is left out and the call succeeds.
    if (! XhasData())
        return image->XcheckMiniPanelBufferFull() || (image->XwriteBlankControlItem() && image->XcommitDataPosition());

    const bool toAll = XisControlToAllDevices();
    // An element bound to all devices repeats its parameters for each device: 2 devices and 3
    // parameters give 6 items, the first device's three before the second's. With an empty device
    // list it writes nothing and returns true. Otherwise there is one round, the list is not used,
    // and each parameter names its own device.
    const int rounds = toAll ? devices.size() : 1;

    for (int round = 0; round < rounds; ++round)
        for (int i = 0; i < XgetNumberOfDSPParameters(); ++i)
        {
            const XDSPParameterID* parameter = XgetDSPParameter(i);

            // A full image leaves the rest out without failing.
            if (parameter == nullptr || image->XcheckMiniPanelBufferFull())
                continue;

            const auto device = toAll ? devices[round] : parameter->XgetDevicePhysicalID();

            // The writes form one item and are committed last, so a failed write ends the call
            // before its item is committed. Items committed earlier are not taken back. Keep the
            // order of the calls, since the image receives the values in this sequence.
            if (! (image->XwriteDeviceID(static_cast<long long>(device))
                   && image->XwriteModuleData(parameter->XgetModulePermID(), parameter->XgetDSPModType(),
                                              parameter->XgetModuleDefinitionName())
                   && image->XwriteParamData(parameter->XgetDSPChannelID(), parameter->XgetDSPAuxID(), parameter->XgetDSPParamID())
                   && image->XwriteDSPData(XgetUIRawMaxValue(), XgetUIRawMinValue(), XgetUIRawStep(), XgetUIRawTargetValue())
                   && image->XwriteControllerID(m_controllerID)
                   && image->XwriteReverseStatus(m_reverse)
                   && image->XcommitDataPosition()))
                return false;
        }

    return true;
}

bool XControlMiniButtonComponent::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XControlMiniControlComponent::XloadXMLAttribute(element))
        return false;

    // The reversal is a number here, while AS_ACTION on the next line is compared with the text of
    // C_strue.
    m_reverse = static_cast<juce::uint8>(XCheckedNumber::XreadIntAttribute(*element, "REVERSE", 0));
    m_asAction = element->getStringAttribute("AS_ACTION") == XXMLUtility::C_strue;
    return true;
}

bool XControlMiniButtonComponent::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    if (! XControlMiniControlComponent::XupdateXMLAttribute(stream, flag2, flag3))
        return false;

    return (m_reverse == 0 || xappendNumber(stream, C_miniInvertTag, m_reverse))
           && (! m_asAction || xappendTagged(stream, C_miniAsActionTag, XXMLUtility::C_strue));
}

bool XControlMiniButtonComponent::XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2)
{
    if (! XControlMiniControlComponent::XloadPropertyAttributes(list, flag1, flag2))
        return false;

    const bool editable = flag1 && flag2;
    list.XaddPropertyData(static_cast<OrvanePropertyID>(32), editable, juce::var(m_reverse == 1));
    list.XaddPropertyData(static_cast<OrvanePropertyID>(28), editable, juce::var(m_asAction ? actionText() : toggleText()));

    // Only an action button has a target value to show. A parameter with named values offers them
    // as a choice under 27; one without shows the value as text under 26.
    if (m_asAction)
    {
        const auto strings = XgetParameterStringList();
        const auto text = XgetDSPDisplayStirngFromDisplayRawValue(XgetUIRawTargetValue());

        if (strings.isEmpty())
        {
            list.XaddPropertyData(static_cast<OrvanePropertyID>(26), editable, juce::var(text));
        }
        else
        {
            list.XaddPropertyData(static_cast<OrvanePropertyID>(27), editable, juce::var(text));
            list.XsetPropertyOptions(static_cast<OrvanePropertyID>(27), strings, XgetParameterValueList());
        }
    }

    for (int id : { 23, 24, 25 })
        list.XremovePropertyData(static_cast<OrvanePropertyID>(id));

    return true;
}

bool XControlMiniButtonComponent::XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value)
{
    if (XControlMiniControlComponent::XupdatePropertyAttributes(id, value))
        return true;

    bool changed = false;
    // Read before the switch, so that the cases can compare the new target with the old one.
    const int target = XgetUIRawTargetValue();

    switch (static_cast<int>(id))
    {
        case 26:
            // Text that is not a number is ignored and leaves the target as it was.
            if (XUtility::XisDoubleNumberString(value.toString()))
            {
                const int next = XconvertDisplayDoubleToDisplayRawValue(XCheckedNumber::XreadDouble(value.toString()));
                changed = next != target;
                XsetUIRawTargetValue(next);
            }
            break;
        case 27:
        {
            const auto values = XgetParameterValueList();
            // The two lists run in parallel: the position of the text gives the position of its
            // value. A text that is not found gives entry 0, which the check below rejects.
            const int at = XgetParameterStringList().indexOf(value.toString());
            const int entry = at >= 0 && at < values.size() ? values[at] : 0;

            // Entries are one higher than the raw value. With the texts Off and On and the values
            // 1 and 2, choosing On gives entry 2 and stores raw value 1; if the target is already
            // 1, nothing changes. The comparison uses 64 bits because adding 1 to the largest int
            // would overflow.
            if (entry >= 1 && static_cast<juce::int64>(entry) != static_cast<juce::int64>(target) + 1)
            {
                XsetUIRawTargetValue(entry - 1);
                changed = true;
            }
            break;
        }
        case 28:
        {
            // Any text other than the action label selects toggle.
            const bool action = value.toString() == actionText();
            if (action != m_asAction)
            {
                m_asAction = action;
                // A mode change replaces the target: a new action button starts at the minimum raw
                // value, and a toggle button gets -1. The former target is not kept, so switching
                // to toggle and back ends at the minimum.
                XsetUIRawTargetValue(action ? XgetUIRawMinValue() : -1);
                changed = true;
            }
            break;
        }
        case 32:
            // Stores exactly 1 or 0, which fits the test for 1 in XloadPropertyAttributes. Setting
            // the same state again still counts as a change.
            m_reverse = static_cast<bool>(value) ? 1 : 0;
            changed = true;
            break;
        default: break;
    }

    if (changed)
        XpropagateParentModifiedState(true);

    return changed;
}
