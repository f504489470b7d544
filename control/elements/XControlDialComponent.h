#pragma once
// The dial of a control panel: round dials, sliders, text and up/down dials, option menus and
// a radio-button dial. Besides its look and captions it can show its device value on a scale
// of the designer's choosing (the display remap), e.g. 0 to 1000 on the device as 0.0 to 10.0.
#include "elements/XControlBaseComponent.h"

using OrvaneControlDialType = int32_t;

/** The linear rescaling between a device range and the display range of a dial. A zero-width
    range on either side maps everything onto the other side's minimum, so that no conversion
    divides by zero and every integer result is defined. */
struct XDialRemap
{
    double m_max = 0.0;
    double m_min = 0.0;
    int m_decimals = 0;

    /** The display value of device value v for the device range dspMin..dspMax. */
    double XtoDisplay(int v, int dspMax, int dspMin) const;
    /** The same as text with the remap's decimals (no unit). */
    juce::String XtoDisplayText(int v, int dspMax, int dspMin) const;
    /** The device value of display value d, truncated toward zero and held in 32 bits. */
    int XtoDevice(double d, int dspMax, int dspMin) const;
    /** "%.<n>f" of the value: fixed point with the remap's decimals (none below 0, at most
        C_mostDecimals, past which a double's digits are all 0). */
    juce::String Xformat(double value) const;

    static constexpr int C_mostDecimals = 1074;
    /** A sign, the 309 digits of the largest double, the point, the decimals and the end. */
    static constexpr int C_widestText = 1 + 309 + 1 + C_mostDecimals + 1;
};

class XControlDialComponent : public XControlBaseComponent
{
public:
    static const juce::String C_dialTypeTag;           // " DIAL_TYPE=\""
    static const juce::String C_maxLabelTag;           // " MAX_LABEL=\""
    static const juce::String C_minLabelTag;           // " MIN_LABEL=\""
    static const juce::String C_optionLabelTag;        // " OPTION_LABEL=\""
    static const juce::String C_radioLabelTag;         // " RADIO_LABEL=\""
    static const juce::String C_knobColorNameTag;      // " KNOB_COLOR=\""
    static const juce::String C_railColorNameTag;      // " RAIL_COLOR=\""
    static const juce::String C_optionNotextInputTag;  // " NO_TEXT_INPUT=\""
    static const juce::String C_ctlRemapTag;           // " CTL_REMAP=\""
    static const juce::String C_ctlRemapMaxTag;        // " CTL_REMAP_MAX=\""
    static const juce::String C_ctlRemapMinTag;        // " CTL_REMAP_MIN=\""
    static const juce::String C_ctlRemapDecTag;        // " CTL_REMAP_DEC=\""
    static const juce::String C_ctlRemapUnitTag;       // " CTL_REMAP_UNIT=\""
    static const juce::String C_quorrelDialTypeTag;    // " DEF_NAME=\""

    /** The web object type of a look ("Dial", "VerticalSlider" ...); empty outside 1 to 12. */
    static juce::String XgetWebObjectType(OrvaneControlDialType type);
    /** Knob and rail colours belong to the simple dials and sliders (9, 10, 11). */
    static bool XhasKnobAndRail(OrvaneControlDialType type) { return type >= 9 && type <= 11; }

    XControlDialComponent() = default;
    ~XControlDialComponent() override = default;

    void XobjectInitialize() override;
    void XobjectClone(XBaseObject* target, bool flag) override;
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;
    bool XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2) override;
    bool XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value) override;
    bool XgenerateWebFiles(juce::FileOutputStream* page, juce::FileOutputStream* script,
                           XWebParameterPageMap& map, int& counter1, int& counter2) override;

    // With the remap on, texts show the remapped value and typed values are taken back through
    // the remap before the base converts them; with it off these are the base's.
    juce::String XgetDisplayString() override;
    juce::String XgetDSPDisplayStringFromDSPValue(int value) override;
    juce::var& XconvertDisplayDoubleToDSPRawValue(double value) override;
    int XconvertDisplayDoubleToDisplayRawValue(double value) override;
    int XconvertDisplayDoubleToDisplayRawValueWithoutMaxMinCheck(double value) override;
    double XconvertDisplayRawValueToDisplayDouble(int value) override;

    OrvaneControlDialType XgetDialType() const { return m_type; }
    void XsetDialType(OrvaneControlDialType type) { m_type = type; }
    const juce::String& XgetMaxLabel() const { return m_maxLabel; }
    void XsetMaxLabel(juce::String& label) { m_maxLabel = label; }
    const juce::String& XgetMinLabel() const { return m_minLabel; }
    void XsetMinLabel(juce::String& label) { m_minLabel = label; }
    const juce::String& XgetOptionLabel() const { return m_optionLabel; }
    void XsetOptionLabel(juce::String& label) { m_optionLabel = label; }
    const juce::String& XgetRadioButtonLabel() const { return m_radioLabel; }
    void XsetRadioButtonLabel(juce::String& label) { m_radioLabel = label; }
    const juce::String& XgetKnobColorName() const { return m_knobColour; }
    const juce::String& XgetRailColorName() const { return m_railColour; }
    bool XgetNoTextInput() const { return m_noTextInput; }
    void XsetNoTextInput(bool noInput) { m_noTextInput = noInput; }

    bool XisRemapOn() const { return m_remapOn; }
    const XDialRemap& XgetRemap() const { return m_remap; }
    const juce::String& XgetRemapUnit() const { return m_remapUnit; }

private:
    /** The remapped text of a device value, kept as the last display text. */
    const juce::String& xremappedText(int value);
    /** The display double of the device value a remapped display value stands for. */
    double xunmapped(double value) const;
    /** The radio-button dial's options, from the largest value down: text and value + 1. */
    void xradioOptions(juce::StringArray& texts, juce::Array<int>& values, juce::Array<int>* raw = nullptr);
    juce::String xradioText(int value);
    /** Property 27: the chosen option text becomes the target value. */
    bool xchooseRadioOption(const juce::String& chosen);
    void xwritePage(juce::FileOutputStream* page, const juce::String& id) const;

    OrvaneControlDialType m_type = 2;
    juce::String m_maxLabel;
    juce::String m_minLabel;
    juce::String m_optionLabel;
    juce::String m_radioLabel;
    juce::String m_knobColour;
    juce::String m_railColour;
    bool m_noTextInput = false;
    juce::String m_familyTypeName;
    bool m_remapOn = false;
    XDialRemap m_remap;
    juce::String m_remapUnit;
    juce::String m_remapDisplayText;
};
