/*
 * Holds the settings by which a component can be repeated per channel or sized and named after a
 * device, and resets, copies, loads and saves them. Each override deals with this level's fields
 * and leaves the rest to XSizableComponent; load and save run the base first and give up when it
 * fails. Save leaves out whatever equals the loader's fallback (zero, false, an empty name), so
 * the two must change together. The display names count only while m_hasDynamicNames is set, and
 * the flag and the list are therefore set, copied and cleared as a pair.
 */
#include "model/XExpandableComponent.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/XLogger.h"
#include "foundation/XXMLUtility.h"

// Each tag runs from the leading space to the opening quote, so the value can follow it directly.
// The loader repeats the bare names as literals: a name changed on one side only is written but
// never found again.
const juce::String XExpandableComponent::C_dynMaxOffsetTag(" DYN_MAX_OFFSET=\"");
const juce::String XExpandableComponent::C_dynInputMaxTag(" DYN_INPUT_MAX=\"");
const juce::String XExpandableComponent::C_dynOutputMaxTag(" DYN_OUTPUT_MAX=\"");
const juce::String XExpandableComponent::C_dynFreqMaxTag(" DYN_FREQ_MAX=\"");
const juce::String XExpandableComponent::C_dynInputLabelTag(" DYN_INPUT_LABEL=\"");
const juce::String XExpandableComponent::C_dynOutputLabelTag(" DYN_OUTPUT_LABEL=\"");
const juce::String XExpandableComponent::C_hasDynNameTag(" HAS_DYN_NAME=\"");
const juce::String XExpandableComponent::C_perChInputTag(" PER_INPUT=\"");
const juce::String XExpandableComponent::C_perChOutputTag(" PER_OUTPUT=\"");
const juce::String XExpandableComponent::C_perChFreqTag(" PER_FREQUENCY=\"");
const juce::String XExpandableComponent::C_perChCardTag(" PER_CARD=\"");
const juce::String XExpandableComponent::C_perChDirTag(" CHANNEL_DIRECTION=\"");
const juce::String XExpandableComponent::C_multiXOffsetTag(" MULTI_X_OFFSET=\"");
const juce::String XExpandableComponent::C_multiYOffsetTag(" MULTI_Y_OFFSET=\"");

namespace
{
// Load and save both build the attribute name from this prefix and the index, as in DYN_NAME_12.
const juce::String C_dynamicNamePrefix("DYN_NAME_");
const juce::String C_vertical("Vertical");
const juce::String C_horizontal("Horizontal");

// Compares the exact text, so "true" or "1" reads as false, as does a missing attribute.
bool isTrue(const juce::XmlElement* element, const char* name)
{
    return element->getStringAttribute(name) == XXMLUtility::C_strue;
}
} // namespace

// Repeats the defaults of the member initialisers, so a new field needs its default in both
// places. This is also the one method here that takes the expanded mark off again.
void XExpandableComponent::XobjectInitialize()
{
    m_hasDynamicNames = false;
    m_dynamicNames.clear();
    m_perInput = false;
    m_perOutput = false;
    m_perFrequency = false;
    m_perCard = false;
    m_expanded = false;
    m_dynamicMaxOffset = 0;
    m_dynamicInputMax = false;
    m_dynamicOutputMax = false;
    m_dynamicFrequencyMax = false;
    m_dynamicInputLabel = false;
    m_dynamicOutputLabel = false;
    m_perChannelVertical = false;
    m_perChannelXOffset = 0;
    m_perChannelYOffset = 0;
    XSizableComponent::XobjectInitialize();
}

void XExpandableComponent::XobjectClone(XBaseObject* target, bool flag)
{
    // The base runs before the class check, so a target of another class has already been through
    // the base's copying when this level logs and returns.
    XSizableComponent::XobjectClone(target, flag);

    auto* other = dynamic_cast<XExpandableComponent*>(target);

    if (other == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XExpandableComponent::XobjectClone: Invalid object type!");
        return;
    }

    // The expanded flag belongs to the copy an expansion made, not to what it was made from.
    other->m_hasDynamicNames = m_hasDynamicNames;
    // The target gets a list of its own: later changes to either component's names do not reach
    // the other.
    other->m_dynamicNames = m_dynamicNames;
    other->m_perInput = m_perInput;
    other->m_perOutput = m_perOutput;
    other->m_perFrequency = m_perFrequency;
    other->m_perCard = m_perCard;
    other->m_dynamicMaxOffset = m_dynamicMaxOffset;
    other->m_dynamicInputMax = m_dynamicInputMax;
    other->m_dynamicOutputMax = m_dynamicOutputMax;
    other->m_dynamicFrequencyMax = m_dynamicFrequencyMax;
    other->m_dynamicInputLabel = m_dynamicInputLabel;
    other->m_dynamicOutputLabel = m_dynamicOutputLabel;
    other->m_perChannelVertical = m_perChannelVertical;
    other->m_perChannelXOffset = m_perChannelXOffset;
    other->m_perChannelYOffset = m_perChannelYOffset;
}

bool XExpandableComponent::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XSizableComponent::XloadXMLAttribute(element))
        return false;

    // The fallback 0 matches the saver, which writes no zero offset; a missing attribute and a
    // zero are the same setting.
    m_dynamicMaxOffset = XCheckedNumber::XreadIntAttribute(*element, "DYN_MAX_OFFSET", 0);
    m_dynamicInputMax = isTrue(element, "DYN_INPUT_MAX");
    m_dynamicOutputMax = isTrue(element, "DYN_OUTPUT_MAX");
    m_dynamicFrequencyMax = isTrue(element, "DYN_FREQ_MAX");
    m_dynamicInputLabel = isTrue(element, "DYN_INPUT_LABEL");
    m_dynamicOutputLabel = isTrue(element, "DYN_OUTPUT_LABEL");
    m_hasDynamicNames = isTrue(element, "HAS_DYN_NAME");
    m_perInput = isTrue(element, "PER_INPUT");
    m_perOutput = isTrue(element, "PER_OUTPUT");
    m_perFrequency = isTrue(element, "PER_FREQUENCY");
    m_perCard = isTrue(element, "PER_CARD");
    // Anything but exactly "Vertical" means horizontal, a missing attribute included. A component
    // repeated only per card has no direction in the file and so loads with false.
    m_perChannelVertical = element->getStringAttribute("CHANNEL_DIRECTION") == C_vertical;
    m_perChannelXOffset = XCheckedNumber::XreadIntAttribute(*element, "MULTI_X_OFFSET", 0);
    m_perChannelYOffset = XCheckedNumber::XreadIntAttribute(*element, "MULTI_Y_OFFSET", 0);

    // Every index takes its place, so a name keeps its channel even when those before it are
    // missing from the file. The names read take the place of any the list held: appended
    // behind them, they would stand beyond the indices that are shown and written, and a
    // component read a second time would show and write the first file's names. Without
    // HAS_DYN_NAME the list is left as it is (the names are then not in use).
    if (m_hasDynamicNames)
    {
        m_dynamicNames.clear();

        // The bound is inclusive. A file holding only DYN_NAME_2 still gives 257 entries, with the
        // text at position 2 and empty strings around it.
        for (int index = 0; index <= C_lastDynamicNameIndex; ++index)
            m_dynamicNames.add(element->getStringAttribute(C_dynamicNamePrefix + juce::String(index)));
    }

    return true;
}

bool XExpandableComponent::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    // Nothing is taken back on failure: what was written before the failing step stays in the
    // stream, and the caller learns of it only by the false.
    if (! XSizableComponent::XupdateXMLAttribute(stream, flag2, flag3))
        return false;

    const auto nonZero = [](int value) { return value != 0; };

    if (! xappendNumbers(stream, { { &C_dynMaxOffsetTag, m_dynamicMaxOffset } }, nonZero))
        return false;

    // The rows refer to the static tags and hold copies of the flags; their order is the order of
    // the attributes in the file. A false flag is skipped, since its absence reads back as false.
    const struct
    {
        const juce::String& tag;
        bool value;
    } flags[] = { { C_dynInputMaxTag, m_dynamicInputMax },       { C_dynOutputMaxTag, m_dynamicOutputMax },
                  { C_dynFreqMaxTag, m_dynamicFrequencyMax },    { C_dynInputLabelTag, m_dynamicInputLabel },
                  { C_dynOutputLabelTag, m_dynamicOutputLabel }, { C_hasDynNameTag, m_hasDynamicNames },
                  { C_perChInputTag, m_perInput },               { C_perChOutputTag, m_perOutput },
                  { C_perChFreqTag, m_perFrequency },            { C_perChCardTag, m_perCard } };

    for (const auto& flag : flags)
        if (flag.value && ! xappendTagged(stream, flag.tag, XXMLUtility::C_strue))
            return false;

    // Copies made per card channel follow the card's own layout, so no direction is stored.
    if ((m_perInput || m_perOutput || m_perFrequency)
        && ! xappendTagged(stream, C_perChDirTag, m_perChannelVertical ? C_vertical : C_horizontal))
        return false;

    if (! xappendNumbers(stream, { { &C_multiXOffsetTag, m_perChannelXOffset }, { &C_multiYOffsetTag, m_perChannelYOffset } },
                         nonZero))
        return false;

    if (m_hasDynamicNames)
    {
        // A list set from code may be longer than the loader can read. Of 300 names only 0 to 256
        // are written; a list of three stops after index 2.
        const int count = juce::jmin(m_dynamicNames.size(), C_lastDynamicNameIndex + 1);

        // Skipping an empty name does not shift the others: "A", "", "C" writes DYN_NAME_0 and
        // DYN_NAME_2, and the loader puts the empty one back at 1.
        for (int index = 0; index < count; ++index)
            if (m_dynamicNames[index].isNotEmpty()
                && ! xappendAttribute(stream, C_dynamicNamePrefix + juce::String(index),
                                      XXMLUtility::XconvertTextForXML(m_dynamicNames[index])))
                return false;
    }

    return true;
}

// Unlike the setters this sends no change message, so a caller that needs one must send it.
void XExpandableComponent::XcloneDynamicDisplayNames(XBaseObject* target)
{
    auto* other = dynamic_cast<XExpandableComponent*>(target);

    if (other == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XExpandableComponent::XcloneDynamicDisplayNames: Invalid object type!");
        return;
    }

    other->m_hasDynamicNames = m_hasDynamicNames;
    other->m_dynamicNames = m_dynamicNames;
}

// Sends no change message. With the flag off, a save writes neither HAS_DYN_NAME nor a single
// name.
void XExpandableComponent::XclearDynamicDisplayNames()
{
    m_hasDynamicNames = false;
    m_dynamicNames.clear();
}

// The flag is set even for an empty array. The message goes last, so whoever it reaches finds the
// flag and the names already in place.
void XExpandableComponent::XsetDynamicDisplayNames(const juce::StringArray& names)
{
    m_hasDynamicNames = true;
    m_dynamicNames = names;
    XinvokeDataModelUpdatedCallback();
}

void XExpandableComponent::XsetDynamicDisplayNames(const juce::Array<juce::String*>* names)
{
    m_hasDynamicNames = true;
    m_dynamicNames.clear();

    if (names == nullptr)
        return;

    // A null entry keeps its place so that the names behind it keep their channel: "a", null, "c"
    // becomes "a", "", "c". The strings are copied; the pointers stay the caller's.
    for (const juce::String* name : *names)
        m_dynamicNames.add(name != nullptr ? *name : juce::String());

    XinvokeDataModelUpdatedCallback();
}
