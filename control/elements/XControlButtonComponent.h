#pragma once
// The button of a control panel: writes a value when it is pressed. Action buttons (types 1,
// 2, 3, 7, 9) write their one target value on every press; toggle buttons (4, 5, 6, 8, 10)
// switch between off and on; momentary buttons (11, 12, 13) stay on while held, at least their
// minimum hold time. Image buttons (7, 8, 12) carry their pictures by name or embedded in the
// document; a panel device receives them through its panel image list.
#include "elements/XControlBaseComponent.h"

#include "compilable/OrvaneResultStatus.h"

class XPellanorPanelImageConfig;

using OrvaneControlButtonType = int32_t;

class XControlButtonComponent : public XControlBaseComponent
{
public:
    static const juce::String C_buttonOffTextTag;               // " BUTTON_TEXT=\""
    static const juce::String C_buttonOnTextTag;                // " BUTTON_ON_TEXT=\""
    static const juce::String C_buttonOffColorTag;              // " BUTTON_OFF_COLOR=\""
    static const juce::String C_buttonImageNameTag;             // " BUTTON_IMG_NAME=\""
    static const juce::String C_buttonOnImageNameTag;           // " BUTTON_ON_IMG_NAME=\""
    static const juce::String C_buttonImageDataTag;             // " BUTTON_IMG_DATA=\""
    static const juce::String C_buttonOnImageDataTag;           // " BUTTON_ON_IMG_DATA=\""
    static const juce::String C_buttonImgLocationTag;           // " IMG_SYS=\""
    static const juce::String C_buttonOnImgLocationTag;         // " ON_IMG_SYS=\""
    static const juce::String C_buffonTypeTag;                  // " BUTTON_TYPE=\""
    static const juce::String C_buttonNameTag;                  // " NAME=\""
    static const juce::String C_buttonReverseTag;               // " REVERSE=\""
    static const juce::String C_buttonMomentaryMinHoldTimeTag;  // " BUTTON_MIN_HOLD_TIME=\""
    static const juce::String C_buttonMomentaryRepeatTimeTag;   // " BUTTON_REPEAT_TIME=\""
    static const juce::String C_quorrelButtonTypeTag;           // " DEF_NAME=\""

    static constexpr int C_minHoldTime = 50;

    /** Behaviour groups of the button types. */
    static bool XisActionType(OrvaneControlButtonType type);
    static bool XisToggleType(OrvaneControlButtonType type);
    static bool XisMomentaryType(OrvaneControlButtonType type);

    XControlButtonComponent() = default;
    ~XControlButtonComponent() override = default;

    void XobjectInitialize() override;
    void XobjectClone(XBaseObject* target, bool flag) override;
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;
    bool XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2) override;
    bool XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value) override;
    /** The button's script entry and its page markup. */
    bool XgenerateWebFiles(juce::FileOutputStream* page, juce::FileOutputStream* script,
                           XWebParameterPageMap& parameterPages, int& pageIndex, int& objectIndex) override;
    /** The web page's object type of a button type; empty outside 1 to 13. */
    static juce::String XgetWebObjectType(OrvaneControlButtonType type);

    OrvaneControlButtonType XgetButtonType() const { return m_type; }
    /** Stores the type; an action type also sets the forced write (nothing clears it here). */
    void XsetButtonType(OrvaneControlButtonType type);
    const juce::String& XgetButtonOffText() const { return m_offText; }
    const juce::String& XgetButtonOnText() const { return m_onText; }
    void XsetButtonOffText(const juce::String& text) { m_offText = text; }
    void XsetButtonOnText(const juce::String& text) { m_onText = text; }
    bool XgetButtonReverseState() const { return m_reverse; }
    void XsetButtonReverseState(bool reverse) { m_reverse = reverse; }
    int XgetButtonMomentaryMinHoldTime() const { return m_minHoldTime; }
    int XgetButtonMomentaryRepeatTime() const { return m_repeatTime; }
    const juce::String& XgetButtonImageName() const { return m_imageName; }
    const juce::String& XgetButtonOnImageName() const { return m_onImageName; }
    void XsetButtonImageName(const juce::String& name) { m_imageName = name; }
    void XsetButtonOnImageName(const juce::String& name) { m_onImageName = name; }
    const juce::String& XgetButtonOffColorName() const { return m_offColour; }
    bool XhasButtonImageData() const { return m_imageData.getSize() > 0 && ! m_imageStale; }
    bool XhasButtonOnImageData() const { return m_onImageData.getSize() > 0 && ! m_onImageStale; }
    juce::MemoryBlock* XgetButtonImageDataPtr() { return &m_imageData; }
    juce::MemoryBlock* XgetButtonOnImageDataPtr() { return &m_onImageData; }
    bool XisButtonImageStored() const { return m_imageStored; }
    bool XisButtonOnImageStored() const { return m_onImageStored; }

    bool XloadButtonImageDataFromImageName(juce::String& message);
    bool XloadButtonOnImageDataFromImageName(juce::String& message);
    bool XloadButtonImageDataFromFile(const juce::String& path, juce::String& message);
    bool XloadButtonOnImageDataFromFile(const juce::String& path, juce::String& message);

    /** Adds both pictures to the list (a named picture without data only warns: status 1 and
        literal 84); each added picture takes its list name. Always true. */
    bool XgenerateImageList(XPellanorPanelImageConfig* list, OrvaneResultStatus& status, juce::String& message);

private:
    bool xapplyButtonProperty(int key, const juce::var& value);
    void xchangeType(OrvaneControlButtonType type);

    OrvaneControlButtonType m_type = 1;
    juce::String m_offText;
    juce::String m_onText;
    juce::String m_imageName;
    juce::String m_onImageName;
    juce::String m_offColour;
    juce::MemoryBlock m_imageData;
    juce::MemoryBlock m_onImageData;
    bool m_imageStored = true;
    bool m_onImageStored = true;
    bool m_imageStale = false;
    bool m_onImageStale = false;
    bool m_reverse = false;
    int m_minHoldTime = C_minHoldTime;
    int m_repeatTime = 0;
    juce::String m_familyTypeName;
};
