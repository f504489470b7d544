#pragma once
// One item of a wall-controller panel: the number of the item on the wall controller, its
// label (text or image), what the item does, toggle texts, an invert switch, an advance flag,
// the value names of a generic-protocol parameter and a slider time-out.
#include "elements/XControlBaseComponent.h"

using OrvaneTevrinActionType = int32_t;

class XControlTevrinControlComponent : public XControlBaseComponent
{
public:
    static const juce::String C_tevrinControlIDTag;      // " CONTROLLER_ID=\""
    static const juce::String C_tevrinLabelTag;          // " TEVRIN_LABEL=\""
    static const juce::String C_tevrinInvertTag;         // " REVERSE=\""
    static const juce::String C_tevrinActionTag;         // " ACTION_TYPE=\""
    static const juce::String C_tevrinOnTextTag;         // " TOGGLE_ON_TEXT=\""
    static const juce::String C_tevrinOffTextTag;        // " TOGGLE_OFF_TEXT=\""
    static const juce::String C_tevrinAdvanceTag;        // " ADVANCE=\""
    static const juce::String C_tevrinOptionStringTag;   // " OPT_STR=\""
    static const juce::String C_tevrinLabelImageTag;     // " LABEL_IMAGE=\""
    static const juce::String C_tevrinImageNameTag;      // " IMAGE=\""
    static const juce::String C_tevrinImageDataTag;      // " IMAGE_DATA=\""
    static const juce::String C_tevrinSliderTimeoutTag;  // " SLIDER_TIMEOUT=\""

    /** The most intervals a selection list (action type 4) may have. */
    static constexpr int C_maxSelectionItems = 64;
    /** The longest label the property list takes. */
    static constexpr int C_maxLabelLength = 10;

    XControlTevrinControlComponent() = default;
    ~XControlTevrinControlComponent() override = default;

    void XobjectInitialize() override;
    void XobjectClone(XBaseObject* target, bool flag) override;
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;
    bool XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2) override;
    bool XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value) override;

    /** A generic control shows the element's own option texts. */
    juce::StringArray XgetParameterStringList() override;
    juce::String XgetDSPDisplayStringFromDSPValue(int value) override;
    juce::String XgetDSPDisplayStirngFromDisplayRawValue(int value) override;

    unsigned char XgetControllerID() const { return m_controllerID; }
    const juce::String& XgetTevrinLabel() const { return m_label; }
    OrvaneTevrinActionType XgetActionType() const { return m_actionType; }
    const juce::String& XgetOnText() const { return m_onText; }
    const juce::String& XgetOffText() const { return m_offText; }
    bool XisAdvanceItem() const { return m_advance; }
    int XgetSliderTimeout() const { return m_sliderTimeout; }
    bool XisLabelImage() const { return m_labelIsImage; }
    const juce::String& XgetImageFileName() const { return m_imageName; }
    const juce::MemoryBlock& XgetImageMemoryBlock() const { return m_imageData; }
    const juce::StringArray& XgetOptionStrings() const { return m_options; }
    bool XgetButtonReverseState() const { return m_invert != 0; }
    const void* XgetImageData(int& size) const;
    bool XhasData() const { return XgetNumberOfDSPParameters() > 0; }

    void XsetTevrinLabel(juce::String& label) { m_label = label; }
    void XsetActionType(OrvaneTevrinActionType type) { m_actionType = type; }
    void XsetOnText(const juce::String& text) { m_onText = text; }
    void XsetOffText(const juce::String& text) { m_offText = text; }
    void XsetAdvanceItem(bool advance) { m_advance = advance; }
    void XsetSliderTimeout(int timeout) { m_sliderTimeout = timeout; }
    void XsetLabelIsImage(bool image);
    void XsetLabelImageFileName(juce::String& name);
    /** Splits the text into option texts at "," with "'" as quote; an empty text leaves none. */
    void XsetGenericControlOptionStringList(juce::String& text);

    /** Type 4 is refused (literal 425 and "64" in the message) when (maximum - minimum) / step,
        in integer division, is above 64, or when the step is 0. */
    bool xverifyNewActionType(OrvaneTevrinActionType type, juce::String& message);

private:
    unsigned char m_controllerID = 0;
    juce::String m_label;
    unsigned char m_invert = 0;
    OrvaneTevrinActionType m_actionType = 0;
    juce::String m_onText;
    juce::String m_offText;
    juce::StringArray m_options;
    bool m_advance = false;
    bool m_labelIsImage = false;
    juce::String m_imageName;
    juce::MemoryBlock m_imageData;
    int m_sliderTimeout = 0;
};
