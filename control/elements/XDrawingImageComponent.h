#pragma once
// The image and the label of panels. An image shows a picture (see XDrawingPicture); a panel
// device receives it through its panel image list, under the list's name. A label shows a
// text; a label copied per channel by an expandable panel derives its text from a dynamic
// text with the tokens "#i" (input), "#o" (output), "#f" (band number) or the whole text
// "#GEQFrequency" (the band's frequency).
#include "elements/XDrawingComponent.h"

class XDrawingImageComponent : public XDrawingComponent
{
public:
    static const juce::String C_imgNameTag;     // " IMAGE=\""
    static const juce::String C_imgDataTag;     // " IMAGE_DATA=\""
    static const juce::String C_imgLocationTag; // " SYS=\""

    void XobjectInitialize() override;
    void XobjectClone(XBaseObject* target, bool flag) override;
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;
    /** 31, the image name. */
    bool XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2) override;
    /** 31: an empty name drops the bytes; another name leaves them stale until loaded. */
    bool XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value) override;
    bool XgenerateWebFiles(juce::FileOutputStream* page, juce::FileOutputStream* list,
                           XWebParameterPageMap& map, int& pageIndex, int& counter) override;

    const juce::String& XgetImageName() const { return m_picture.m_name; }
    void XsetImageName(const juce::String& name) { m_picture.m_name = name; }
    juce::MemoryBlock* XgetImageDataPtr() { return &m_picture.m_data; }
    bool XhasImageData() const { return m_picture.XhasImageData(); }
    bool XisImageStored() const { return m_picture.m_stored; }
    bool XloadImageDataFromImageName(juce::String& message) { return m_picture.XloadImageDataFromImageName(message); }
    bool XloadImageDataFromFile(const juce::String& path, juce::String& message)
    {
        return m_picture.XloadImageDataFromFile(path, message);
    }
    bool XgenerateImageList(XPellanorPanelImageConfig* list, OrvaneResultStatus& status, juce::String& message)
    {
        return m_picture.XgenerateImageList(list, status, message);
    }

private:
    XDrawingPicture m_picture;
};

class XDrawingLabelComponent : public XDrawingComponent
{
public:
    static const juce::String C_labelTextTag;    // " LABEL_TEXT=\""
    static const juce::String C_labelDynTextTag; // " DYNAMIC_LABEL_TEXT=\""
    static const juce::String C_inputSubstitudeString;            // "#i"
    static const juce::String C_outputSubstitudeString;           // "#o"
    static const juce::String C_frequencySubstitudeString;        // "#f"
    static const juce::String C_frequencyStringSubtitudeString;   // "#GEQFrequency"

    void XobjectInitialize() override;
    void XobjectClone(XBaseObject* target, bool flag) override;
    /** LABEL_TEXT (NAME when it is empty, as older documents stored it), DYNAMIC_LABEL_TEXT. */
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;
    /** 33, the label text. */
    bool XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2) override;
    bool XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value) override;
    bool XgenerateWebFiles(juce::FileOutputStream* page, juce::FileOutputStream* list,
                           XWebParameterPageMap& map, int& pageIndex, int& counter) override;

    const juce::String& XgetLabelText() const { return m_text; }
    void XsetLabelText(const juce::String& text) { m_text = text; }
    const juce::String& XgetDynamicLabelText() const { return m_dynamicText; }

    /** The label of the copy at row and column of an expansion with perRow copies per row:
        each token present recomputes the label from the dynamic text, the last one decides.
        "#i" and "#o" give the channel's name when the list holds a non-empty one, else the
        first whole-word token replaced by the channel number from 1; "#f" the band number from
        1; "#GEQFrequency" the band's frequency by the band count (10, 15 or 31). One change
        notification when anything applied. */
    void XsubstitudeDynamicLabel(int perRow, int row, int column, const juce::Array<juce::String*>* inputNames,
                                 const juce::Array<juce::String*>* outputNames);

private:
    juce::String m_text;
    juce::String m_dynamicText;
};
