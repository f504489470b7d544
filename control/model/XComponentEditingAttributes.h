#pragma once
// The editor view of a component or container: position, size and scale, kept as the
// "EDIT_ATTR" child element of the object's own element. Attributes are written only when
// they differ from what a missing attribute reads as (X, Y, WIDTH and HEIGHT when above 0,
// SCALE only below 1, so a scale of 1 or more reads back as 1).
#include "model/XBaseObject.h"

class XComponentEditingAttributes : public XBaseObject
{
public:
    static const juce::String C_editorXTag;      // " X=\""
    static const juce::String C_editorXYTag;     // " Y=\""
    static const juce::String C_editorWidthTag;  // " WIDTH=\""
    static const juce::String C_editorHeightTag; // " HEIGHT=\""
    static const juce::String C_editorScaleTag;  // " SCALE=\""
    static const juce::String C_elementName;     // "EDIT_ATTR"

    XComponentEditingAttributes() = default;
    ~XComponentEditingAttributes() override = default;

    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    /** The whole element: "\n<EDIT_ATTR", the attributes, ">", "\n</EDIT_ATTR>". */
    bool XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3) override;
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;

    /** Each answers whether it changed anything. */
    bool XsetPosition(int x, int y);
    bool XsetSize(int width, int height);
    /** Changes smaller than 0.01 are ignored. */
    bool XsetScale(double scale);

    int XgetX() const { return m_x; }
    int XgetY() const { return m_y; }
    int XgetWidth() const { return m_width; }
    int XgetHeight() const { return m_height; }
    double XgetScale() const { return m_scale; }

private:
    int m_x = 0;
    int m_y = 0;
    int m_width = 0;
    int m_height = 0;
    double m_scale = 1.0;
};

/** The editor view of a container (object 231001); the same element as a component's. */
class XContainerEditingAttributes : public XComponentEditingAttributes
{
public:
    XContainerEditingAttributes() = default;
    ~XContainerEditingAttributes() override = default;
};
