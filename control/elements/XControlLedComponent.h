#pragma once
// The lamp of a control panel: shows its parameter as on or off. It only keeps the threshold,
// the lit colour and the reversal; whatever draws the lamp (a web page script, a panel device)
// makes the comparison.
#include "elements/XControlBaseComponent.h"

class XControlLedComponent : public XControlBaseComponent
{
public:
    static const juce::String C_ledThresholdTag;  // " THRESHOLD=\""
    static const juce::String C_ledledColorTag;   // " LED_COLOR=\""
    static const juce::String C_ledReverseTag;    // " REVERSE=\""

    XControlLedComponent() = default;
    ~XControlLedComponent() override = default;

    void XobjectInitialize() override;
    void XobjectClone(XBaseObject* target, bool flag) override;
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;
    bool XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2) override;
    bool XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value) override;
    bool XgenerateWebFiles(juce::FileOutputStream* page, juce::FileOutputStream* script,
                           XWebParameterPageMap& map, int& counter1, int& counter2) override;

    int XgetLedThreshold() const { return m_threshold; }
    void XsetLedThreshold(int threshold) { m_threshold = threshold; }
    const juce::String& XgetLedColourName() const { return m_colour; }
    void XsetLedColourName(const juce::String& name) { m_colour = name; }
    bool XgetLedReverseState() const { return m_reverse; }
    void XsetLedReverseState(bool reverse) { m_reverse = reverse; }

private:
    int m_threshold = 0;
    juce::String m_colour;
    bool m_reverse = false;
};
