#pragma once
// A sizable component that an expandable control panel may multiply: whether it is repeated
// once per input, output, frequency band or card channel of the device the panel serves,
// whether its maximum and its display names follow the device's counts and names, and how the
// copies are laid out. The panel performs the expansion through the getters; a copy it makes
// is marked expanded, which lives only in memory (never cloned, never written).
//
// Attributes (booleans written as "TRUE" when set and read as true only for exactly "TRUE"):
// DYN_MAX_OFFSET, DYN_INPUT_MAX, DYN_OUTPUT_MAX, DYN_FREQ_MAX, DYN_INPUT_LABEL,
// DYN_OUTPUT_LABEL, HAS_DYN_NAME, PER_INPUT, PER_OUTPUT, PER_FREQUENCY, PER_CARD,
// CHANNEL_DIRECTION ("Vertical" or "Horizontal", written only when copies are made per input,
// output or frequency), MULTI_X_OFFSET, MULTI_Y_OFFSET and, with HAS_DYN_NAME, one
// DYN_NAME_<index> (0 to 256, escaped) per non-empty display name. A load with HAS_DYN_NAME
// makes the list the 257 names it reads (empty where absent); one without leaves the list.
#include "model/XSizableComponent.h"

class XExpandableComponent : public XSizableComponent
{
public:
    static const juce::String C_dynMaxOffsetTag;    // " DYN_MAX_OFFSET=\""
    static const juce::String C_dynInputMaxTag;     // " DYN_INPUT_MAX=\""
    static const juce::String C_dynOutputMaxTag;    // " DYN_OUTPUT_MAX=\""
    static const juce::String C_dynFreqMaxTag;      // " DYN_FREQ_MAX=\""
    static const juce::String C_dynInputLabelTag;   // " DYN_INPUT_LABEL=\""
    static const juce::String C_dynOutputLabelTag;  // " DYN_OUTPUT_LABEL=\""
    static const juce::String C_hasDynNameTag;      // " HAS_DYN_NAME=\""
    static const juce::String C_perChInputTag;      // " PER_INPUT=\""
    static const juce::String C_perChOutputTag;     // " PER_OUTPUT=\""
    static const juce::String C_perChFreqTag;       // " PER_FREQUENCY=\""
    static const juce::String C_perChCardTag;       // " PER_CARD=\""
    static const juce::String C_perChDirTag;        // " CHANNEL_DIRECTION=\""
    static const juce::String C_multiXOffsetTag;    // " MULTI_X_OFFSET=\""
    static const juce::String C_multiYOffsetTag;    // " MULTI_Y_OFFSET=\""

    /** Highest index of a dynamic display name. */
    static constexpr int C_lastDynamicNameIndex = 256;

    XExpandableComponent() = default;
    ~XExpandableComponent() override = default;

    void XobjectInitialize() override;
    /** Every setting but the expanded flag; logged and not copied at this level when the
        target is of another class. */
    void XobjectClone(XBaseObject* target, bool flag) override;
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;

    /** Copies the has-dynamic-names flag and the names into the target. */
    virtual void XcloneDynamicDisplayNames(XBaseObject* target);
    virtual void XclearDynamicDisplayNames();

    /** The names become a copy of the array; sends a change message. */
    void XsetDynamicDisplayNames(const juce::StringArray& names);
    /** The names become copies of the pointed-to strings (empty for a null entry) and a change
        message goes out; a null array leaves the list empty, the flag set and sends nothing. */
    void XsetDynamicDisplayNames(const juce::Array<juce::String*>* names);
    /** Marks the component as a copy made by an expansion; there is no way back. */
    void XsetExpandedComponent() { m_expanded = true; }

    bool XhasDynamicDisplayNames() const { return m_hasDynamicNames; }
    const juce::StringArray& XgetDynamicDisplayNames() const { return m_dynamicNames; }
    bool XisExpandedComponent() const { return m_expanded; }
    bool XisControlPerInputChannel() const { return m_perInput; }
    bool XIsControlPerOutputChannel() const { return m_perOutput; }
    bool XIsControlPerFrequencyChannel() const { return m_perFrequency; }
    bool XisControlPerCardChannel() const { return m_perCard; }
    bool XisDynamicInputMax() const { return m_dynamicInputMax; }
    bool XisDynamicOutputMax() const { return m_dynamicOutputMax; }
    bool XisDynamicFrequencyMax() const { return m_dynamicFrequencyMax; }
    int XgetDynamicMaxOffset() const { return m_dynamicMaxOffset; }
    bool XisDynamicInputLabel() const { return m_dynamicInputLabel; }
    bool XisDynamicOutputLabel() const { return m_dynamicOutputLabel; }
    bool XisPerChannelVertical() const { return m_perChannelVertical; }
    int XgetPerChannelXOffset() const { return m_perChannelXOffset; }
    int XgetPerChannelYOffset() const { return m_perChannelYOffset; }

private:
    bool m_hasDynamicNames = false;
    juce::StringArray m_dynamicNames;
    bool m_perInput = false;
    bool m_perOutput = false;
    bool m_perFrequency = false;
    bool m_perCard = false;
    bool m_expanded = false;
    int m_dynamicMaxOffset = 0;
    bool m_dynamicInputMax = false;
    bool m_dynamicOutputMax = false;
    bool m_dynamicFrequencyMax = false;
    bool m_dynamicInputLabel = false;
    bool m_dynamicOutputLabel = false;
    bool m_perChannelVertical = false;
    int m_perChannelXOffset = 0;
    int m_perChannelYOffset = 0;
};
