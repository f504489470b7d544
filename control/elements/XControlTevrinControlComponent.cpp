/*
 * Holds the settings of one wall-controller item, stores them as XML attributes and offers them
 * for editing as numbered properties. The action type steers most of it: XloadPropertyAttributes
 * picks the properties to show by it, and XupdatePropertyAttributes takes edited values back,
 * converting the shown forms to the stored ones. The two must therefore agree on ids and on shifts
 * such as type plus one. A generic control takes its value texts from the element's own option
 * list, which the display methods index by range and step; other controls use the base's texts.
 */
#include "elements/XControlTevrinControlComponent.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/XLiteral.h"
#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "foundation/XXMLUtility.h"
#include "parameter/XPropertyData.h"

// The names inside these tags must match the ones XloadXMLAttribute asks for; each tag ends in the
// opening quote of its value.
const juce::String XControlTevrinControlComponent::C_tevrinControlIDTag(" CONTROLLER_ID=\"");
const juce::String XControlTevrinControlComponent::C_tevrinLabelTag(" TEVRIN_LABEL=\"");
const juce::String XControlTevrinControlComponent::C_tevrinInvertTag(" REVERSE=\"");
const juce::String XControlTevrinControlComponent::C_tevrinActionTag(" ACTION_TYPE=\"");
const juce::String XControlTevrinControlComponent::C_tevrinOnTextTag(" TOGGLE_ON_TEXT=\"");
const juce::String XControlTevrinControlComponent::C_tevrinOffTextTag(" TOGGLE_OFF_TEXT=\"");
const juce::String XControlTevrinControlComponent::C_tevrinAdvanceTag(" ADVANCE=\"");
const juce::String XControlTevrinControlComponent::C_tevrinOptionStringTag(" OPT_STR=\"");
const juce::String XControlTevrinControlComponent::C_tevrinLabelImageTag(" LABEL_IMAGE=\"");
const juce::String XControlTevrinControlComponent::C_tevrinImageNameTag(" IMAGE=\"");
const juce::String XControlTevrinControlComponent::C_tevrinImageDataTag(" IMAGE_DATA=\"");
const juce::String XControlTevrinControlComponent::C_tevrinSliderTimeoutTag(" SLIDER_TIMEOUT=\"");

namespace
{
/** The property list shows a time-out of 0 (the device's default) as 99. */
constexpr int C_defaultTimeoutShown = 99;
} // namespace

void XControlTevrinControlComponent::XobjectInitialize()
{
    // These are also the values that XupdateXMLAttribute leaves out and XloadXMLAttribute falls
    // back to, so a changed default has to be changed in all three methods.
    m_controllerID = 0;
    m_label = {};
    m_actionType = 0;
    m_invert = 0;
    m_onText = m_offText = {};
    m_advance = false;
    m_options.clear();
    m_labelIsImage = false;
    m_imageName = {};
    m_imageData.reset();
    m_sliderTimeout = 0;

    XControlBaseComponent::XobjectInitialize();
}

void XControlTevrinControlComponent::XobjectClone(XBaseObject* target, bool flag)
{
    XControlBaseComponent::XobjectClone(target, flag);

    auto* other = dynamic_cast<XControlTevrinControlComponent*>(target);

    if (other == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XControlTevrinControlComponent::XobjectClone: Invalid object type!");
        return;
    }

    // The image is copied as bytes, so the clone does not depend on this element's block
    // afterwards.
    other->m_controllerID = m_controllerID;
    other->m_label = m_label;
    other->m_invert = m_invert;
    other->m_actionType = m_actionType;
    other->m_onText = m_onText;
    other->m_offText = m_offText;
    other->m_options = m_options;
    other->m_advance = m_advance;
    other->m_labelIsImage = m_labelIsImage;
    other->m_imageName = m_imageName;
    other->m_imageData = m_imageData;
    other->m_sliderTimeout = m_sliderTimeout;
}

const void* XControlTevrinControlComponent::XgetImageData(int& size) const
{
    // The pointer leads into m_imageData: it holds until the image is changed or the element is
    // destroyed, and with a size of 0 there is nothing to read.
    size = static_cast<int>(m_imageData.getSize());
    return m_imageData.getData();
}

void XControlTevrinControlComponent::XsetLabelIsImage(bool image)
{
    m_labelIsImage = image;
    XpropagateParentModifiedState(true);
}

void XControlTevrinControlComponent::XsetLabelImageFileName(juce::String& name)
{
    m_imageName = name;
    XpropagateParentModifiedState(true);
}

void XControlTevrinControlComponent::XsetGenericControlOptionStringList(juce::String& text)
{
    // addTokens appends, so without this the new options would follow the old ones.
    m_options.clear();

    if (text.isNotEmpty())
        m_options.addTokens(text, C_optionStringTokens, C_optionStringQuotes);
}

bool XControlTevrinControlComponent::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XControlBaseComponent::XloadXMLAttribute(element))
        return false;

    // The wall controller numbers its items, and keeps its invert switch, in one byte.
    m_controllerID = static_cast<unsigned char>(XCheckedNumber::XreadIntAttribute(*element, "CONTROLLER_ID", 0));
    m_label = element->getStringAttribute("TEVRIN_LABEL");
    m_invert = static_cast<unsigned char>(XCheckedNumber::XreadIntAttribute(*element, "REVERSE", 0));
    m_actionType = XCheckedNumber::XreadIntAttribute(*element, "ACTION_TYPE", 0);
    m_onText = element->getStringAttribute("TOGGLE_ON_TEXT");
    m_offText = element->getStringAttribute("TOGGLE_OFF_TEXT");
    // Any text other than C_strue, a missing attribute included, reads as false.
    m_advance = element->getStringAttribute("ADVANCE") == XXMLUtility::C_strue;
    // The setter takes a non-const reference, so the text needs a named variable.
    auto options = element->getStringAttribute("OPT_STR");
    XsetGenericControlOptionStringList(options);
    m_labelIsImage = element->getStringAttribute("LABEL_IMAGE") == XXMLUtility::C_strue;
    m_imageName = element->getStringAttribute("IMAGE");
    // Emptied first, so that an element without IMAGE_DATA does not keep the image of an earlier
    // load.
    m_imageData.reset();
    if (const auto data = element->getStringAttribute("IMAGE_DATA"); data.isNotEmpty())
        XUtility::XdecodeBase64MemoryBlock(data, m_imageData);
    m_sliderTimeout = XCheckedNumber::XreadIntAttribute(*element, "SLIDER_TIMEOUT", 0);

    // Taken from the action type read above, so it has to come after that read; type 2 turns
    // forced writing on and the other types turn it off.
    xsetForcedWrite(m_actionType == 2);
    return true;
}

bool XControlTevrinControlComponent::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    if (! XControlBaseComponent::XupdateXMLAttribute(stream, flag2, flag3))
        return false;

    // An empty text counts as success without writing, so the chain below carries on.
    const auto text = [stream](const juce::String& tag, const juce::String& value) {
        return value.isEmpty() || xappendTagged(stream, tag, XXMLUtility::XconvertTextForXML(value));
    };

    juce::StringArray escaped;
    // Options are escaped one by one before joining, so the separators between them are added as
    // they are.
    for (const auto& option : m_options)
        escaped.add(XXMLUtility::XconvertTextForXML(option));

    // Each term is true when its value is the default and skipped, or when it was written. The
    // first failed write ends the chain, so later attributes are not tried and the caller gets
    // false. The order of the terms is the order of the attributes in the file.
    return (m_controllerID == 0 || xappendNumber(stream, C_tevrinControlIDTag, m_controllerID))
           && text(C_tevrinLabelTag, m_label)
           && (m_invert != 1 || xappendNumber(stream, C_tevrinInvertTag, 1))
           && (m_actionType == 0 || xappendNumber(stream, C_tevrinActionTag, m_actionType))
           && text(C_tevrinOnTextTag, m_onText)
           && text(C_tevrinOffTextTag, m_offText)
           && (! m_advance || xappendTagged(stream, C_tevrinAdvanceTag, XXMLUtility::C_strue))
           && (! m_labelIsImage || xappendTagged(stream, C_tevrinLabelImageTag, XXMLUtility::C_strue))
           && text(C_tevrinImageNameTag, m_imageName)
           && (m_imageData.getSize() == 0 || xappendTagged(stream, C_tevrinImageDataTag, m_imageData.toBase64Encoding()))
           && (m_sliderTimeout == 0 || xappendNumber(stream, C_tevrinSliderTimeoutTag, m_sliderTimeout))
           && (m_options.isEmpty() || xappendTagged(stream, C_tevrinOptionStringTag, escaped.joinIntoString(C_optionStringTokens)));
}

bool XControlTevrinControlComponent::XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2)
{
    if (! XControlBaseComponent::XloadPropertyAttributes(list, flag1, flag2))
        return false;

    // Both flags are needed for editing; otherwise the properties are still listed, but read-only.
    const bool editable = flag1 && flag2;
    const auto add = [&list, editable](int id, const juce::var& value) {
        list.XaddPropertyData(static_cast<OrvanePropertyID>(id), editable, value);
    };

    list.XremovePropertyData(static_cast<OrvanePropertyID>(95));

    if (XhasData())
    {
        // Shown one higher than stored, so type 2 appears as 3; case 178 in
        // XupdatePropertyAttributes takes the one off again.
        add(178, m_actionType + 1);
        add(183, m_advance);
    }

    // Type 3 keeps the range properties 23 to 25 and gains the time-out; the other types lose the
    // three.
    if (m_actionType == 3)
        add(179, m_sliderTimeout == 0 ? C_defaultTimeoutShown : m_sliderTimeout);
    else
        for (int id : { 23, 24, 25 })
            list.XremovePropertyData(static_cast<OrvanePropertyID>(id));

    if (m_actionType == 2)
    {
        const auto strings = XgetParameterStringList();
        const auto shown = XgetDSPDisplayStirngFromDisplayRawValue(XgetUIRawTargetValue());

        // Without value names the target is offered as property 26, to be typed in; with names it
        // is a choice, property 27. Both show the same text for the current target.
        if (strings.isEmpty())
        {
            add(26, shown);
        }
        else
        {
            list.XsetPropertyOptions(static_cast<OrvanePropertyID>(27), strings, XgetParameterValueList());
            add(27, shown);
        }
    }

    if (m_actionType == 1 || m_actionType == 5)
    {
        // The switch and the two toggle texts are offered for types 1 and 5 alone; for other types
        // the stored values stay but are not shown.
        add(32, m_invert == 1);
        add(78, m_onText);
        add(79, m_offText);
    }

    return true;
}

bool XControlTevrinControlComponent::xverifyNewActionType(OrvaneTevrinActionType type, juce::String& message)
{
    // Other types pass at once, with the message untouched.
    if (type != 4)
        return true;

    // In 64 bits: the sentinel range is wider than an int. A step of 0 counts no list at all; a
    // negative step divides like any other, and a negative count is within the limit.
    const juce::int64 step = XgetUIRawStep();
    // A range of 0 to 100 with step 1 gives 100 intervals and is refused, with step 2 it gives 50
    // and passes. Exactly 64 still passes.
    const juce::int64 width = static_cast<juce::int64>(XgetUIRawMaxValue()) - XgetUIRawMinValue();

    if (step != 0 && width / step <= C_maxSelectionItems)
        return true;

    message = XLiteral::XgetString(static_cast<XLiteralID>(425)) + juce::String(C_maxSelectionItems);
    return false;
}

bool XControlTevrinControlComponent::XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value)
{
    // The base goes first; ids it handles never reach the switch below.
    if (XControlBaseComponent::XupdatePropertyAttributes(id, value))
        return true;

    bool changed = false;
    // Read before the switch, so that cases 26 and 27 compare with the value from before the edit.
    const int target = XgetUIRawTargetValue();

    switch (static_cast<int>(id))
    {
        case 26:
            // Text that is not a number leaves the target alone and reports no change.
            if (XUtility::XisDoubleNumberString(value.toString()))
            {
                const int next = XconvertDisplayDoubleToDisplayRawValue(XCheckedNumber::XreadDouble(value.toString()));
                changed = next != target;
                XsetUIRawTargetValue(next);
            }
            break;
        case 27:
        {
            // Entries count from 1 and raw values from 0. With values 1, 2, 3 the third name gives
            // entry 3 and target 2. An unknown name, or one without a matching value, gives 0 and
            // is ignored.
            const auto values = XgetParameterValueList();
            const int at = XgetParameterStringList().indexOf(value.toString());
            const int entry = at >= 0 && at < values.size() ? values[at] : 0;

            // Compared in 64 bits because adding one to the largest int would overflow.
            if (entry >= 1 && static_cast<juce::int64>(entry) != static_cast<juce::int64>(target) + 1)
            {
                XsetUIRawTargetValue(entry - 1);
                changed = true;
            }
            break;
        }
        case 32: m_invert = static_cast<bool>(value) ? 1 : 0; changed = true; break;
        case 33:
        {
            const auto label = value.toString();
            // An empty label or one above 10 characters is dropped and the old label stays.
            if (label.length() >= 1 && label.length() <= C_maxLabelLength)
            {
                m_label = label;
                changed = true;
            }
            break;
        }
        case 78: m_onText = value.toString(); changed = true; break;
        case 79: m_offText = value.toString(); changed = true; break;
        case 178:
        {
            // Undoes the shift of the shown value. A shown 1 means type 0, which cannot be chosen
            // here, and choosing the current type again changes nothing, so the target is not
            // reset.
            const int next = static_cast<int>(value) - 1;
            juce::String message;

            if (next != 0 && next != m_actionType && xverifyNewActionType(next, message))
            {
                m_actionType = next;
                // The old target belonged to the old action: type 2 starts at the minimum, any
                // other type at -1.
                XsetUIRawTargetValue(next == 2 ? XgetUIRawMinValue() : -1);
                changed = true;
            }
            break;
        }
        case 179:
        {
            const int timeout = static_cast<int>(value);
            // The shown 99 goes back to 0, the reverse of XloadPropertyAttributes; a time-out of
            // 99 itself therefore cannot be set by this path.
            m_sliderTimeout = timeout == C_defaultTimeoutShown ? 0 : timeout;
            changed = true;
            break;
        }
        case 183: m_advance = static_cast<bool>(value); changed = true; break;
        default: break;
    }

    // The cases merely set the flag, so an edit marks the parent modified once, and a refused one
    // not at all.
    if (changed)
        XpropagateParentModifiedState(true);

    return changed;
}

juce::StringArray XControlTevrinControlComponent::XgetParameterStringList()
{
    // A generic control without options returns an empty list, which makes XloadPropertyAttributes
    // offer property 26 instead of the choice.
    return XisGenericControl() ? m_options : XControlBaseComponent::XgetParameterStringList();
}

juce::String XControlTevrinControlComponent::XgetDSPDisplayStringFromDSPValue(int value)
{
    if (! XisGenericControl())
        return XControlBaseComponent::XgetDSPDisplayStringFromDSPValue(value);

    // Goes from DSP value to display number to display raw value, so that both display methods end
    // in the same option lookup.
    const int raw = XconvertDisplayDoubleToDisplayRawValue(XconvertDSPtoDoubleDisplayValue(value));
    return XgetDSPDisplayStirngFromDisplayRawValue(raw);
}

juce::String XControlTevrinControlComponent::XgetDSPDisplayStirngFromDisplayRawValue(int value)
{
    // The stored range and step: a generic control has no definition to narrow them, and the
    // option texts are the element's own.
    const juce::int64 minimum = XgetUIRawMinValue();
    const juce::int64 maximum = XgetUIRawMaxValue();
    const juce::int64 step = XgetUIRawStepValue();

    // A step of 0 selects nothing rather than divide by it; a negative one gives index 0 for
    // the values up to its size above the minimum, and below 0 for the rest.
    if (XisGenericControl() && step != 0 && minimum <= value && value <= maximum)
    {
        // Integer division: with minimum 10 and step 5, value 20 gives index 2, the third option,
        // and 17 gives index 1.
        const juce::int64 index = (value - minimum) / step;

        // There may be fewer options than steps; a value past the last one gets the base's text.
        if (index >= 0 && index < m_options.size())
            return m_options[static_cast<int>(index)];
    }

    return XControlBaseComponent::XgetDSPDisplayStirngFromDisplayRawValue(value);
}
