#pragma once
// The meter of a control panel: a bar of LEDs, vertical or horizontal, with or without a peak
// mark. It keeps the look, the LED count, the colours and the two end captions.
#include "elements/XControlBaseComponent.h"

using OrvaneControlMeterType = int32_t;

class XControlMeterComponent : public XControlBaseComponent
{
public:
    static const juce::String C_numLEDTag;            // " NUM_LED=\""
    static const juce::String C_meterTypeTag;         // " METER_TYPE=\""
    static const juce::String C_ledColorTag;          // " LED_COLOR=\""
    static const juce::String C_ledOffColorTag;       // " LED_OFF_COLOR=\""
    static const juce::String C_maxLabelTag;          // " MAX_LABEL=\""
    static const juce::String C_minLabelTag;          // " MIN_LABEL=\""
    static const juce::String C_quorrelMeterTypeTag;  // " DEF_NAME=\""

    /** The most LEDs a loaded document keeps. */
    static constexpr int C_maxNumOfLEDs = 32;
    static constexpr int C_defaultNumOfLEDs = 16;

    /** The web object type of a look ("VerticalMeter" ...); empty outside 1 to 4. */
    static juce::String XgetWebObjectType(OrvaneControlMeterType type);

    XControlMeterComponent() = default;
    ~XControlMeterComponent() override = default;

    void XobjectInitialize() override;
    void XobjectClone(XBaseObject* target, bool flag) override;
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;
    bool XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2) override;
    bool XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value) override;
    bool XgenerateWebFiles(juce::FileOutputStream* page, juce::FileOutputStream* script,
                           XWebParameterPageMap& map, int& counter1, int& counter2) override;

    OrvaneControlMeterType XgetMeterType() const { return m_type; }
    void XsetMeterType(OrvaneControlMeterType type) { m_type = type; }
    int XgetNumberOfLEDs() const { return m_numLEDs; }
    void XsetNumberOfLEDs(int count) { m_numLEDs = count; }
    const juce::String& XgetMaxLabel() const { return m_maxLabel; }
    void XsetMaxLabel(juce::String& label) { m_maxLabel = label; }
    const juce::String& XgetMinLabel() const { return m_minLabel; }
    void XsetMinLabel(juce::String& label) { m_minLabel = label; }
    const juce::String& XgetLedColourName() const { return m_colour; }
    const juce::String& XgetLedOffColourName() const { return m_offColour; }

private:
    OrvaneControlMeterType m_type = 1;
    int m_numLEDs = C_defaultNumOfLEDs;
    juce::String m_colour;
    juce::String m_offColour;
    juce::String m_maxLabel;
    juce::String m_minLabel;
    juce::String m_familyTypeName;
};
