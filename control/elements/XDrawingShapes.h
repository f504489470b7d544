#pragma once
// The shapes of panels and schematics: an ellipse or a rectangle in its box, outlined or
// filled, and a line of a type and thickness. Their geometry and colours are the sizable
// component's. Attributes: LINE_THICKNESS (always written) and FILL_AREA ("TRUE" when filled)
// for ellipse and rectangle, LINE_THICKNESS and LINE_TYPE (both always written) for the line.
// Properties: 71 thickness, 72 fill, 89 line type.
#include "elements/XDrawingComponent.h"

using OrvaneDrawingLineType = int;

/** Ellipse and rectangle: one class each (a clone goes only to its own class), the same
    fields. */
template <class Self>
class XDrawingOutlineShape : public XDrawingComponent
{
public:
    void XobjectInitialize() override;
    void XobjectClone(XBaseObject* target, bool flag) override;
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;
    bool XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2) override;
    bool XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value) override;

    int XgetLineThickness() const { return m_thickness; }
    void XsetLineThickness(int thickness) { m_thickness = thickness; }
    bool XgetFillArea() const { return m_fill; }
    void XsetFillArea(bool fill) { m_fill = fill; }

private:
    int m_thickness = 1;
    bool m_fill = false;
};

class XDrawingEllipseComponent : public XDrawingOutlineShape<XDrawingEllipseComponent>
{
public:
    static const juce::String C_elliLineThicknessTag; // " LINE_THICKNESS=\""
    static const juce::String C_elliFillTag;          // " FILL_AREA=\""
    static constexpr const char* C_className = "XDrawingEllipseComponent";
    static constexpr int C_defaultWidth = 60;
    static constexpr int C_defaultHeight = 40;

    /** "SolidEllipse" or "Ellipse", the thickness and the half sizes (truncated). */
    bool XgenerateWebFiles(juce::FileOutputStream* page, juce::FileOutputStream* list,
                           XWebParameterPageMap& map, int& pageIndex, int& counter) override;
};

class XDrawingRectangleComponent : public XDrawingOutlineShape<XDrawingRectangleComponent>
{
public:
    static const juce::String C_rectLineThicknessTag; // " LINE_THICKNESS=\""
    static const juce::String C_rectFillTag;          // " FILL_AREA=\""
    static constexpr const char* C_className = "XDrawingRectangleComponent";
    static constexpr int C_defaultWidth = 60;
    static constexpr int C_defaultHeight = 60;

    /** "SolidRectangle" or "Rectangle" and the thickness. */
    bool XgenerateWebFiles(juce::FileOutputStream* page, juce::FileOutputStream* list,
                           XWebParameterPageMap& map, int& pageIndex, int& counter) override;
};

class XDrawingLineComponent : public XDrawingComponent
{
public:
    static const juce::String C_lineThicknessTag; // " LINE_THICKNESS=\""
    static const juce::String C_lineTypeTag;      // " LINE_TYPE=\""

    void XobjectInitialize() override;
    void XobjectClone(XBaseObject* target, bool flag) override;
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;
    bool XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2) override;
    bool XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value) override;
    /** "Line" and the thickness; the type stays with the drawing. */
    bool XgenerateWebFiles(juce::FileOutputStream* page, juce::FileOutputStream* list,
                           XWebParameterPageMap& map, int& pageIndex, int& counter) override;

    int XgetLineThickness() const { return m_thickness; }
    void XsetLineThickness(int thickness) { m_thickness = thickness; }
    OrvaneDrawingLineType XgetLineType() const { return m_type; }
    void XsetLineType(OrvaneDrawingLineType type) { m_type = type; }

private:
    int m_thickness = 1;
    OrvaneDrawingLineType m_type = 1;
};
