/*
 * Gives the ellipse, rectangle and line their start values, copying, XML attributes, property
 * edits and web page entries. Ellipse and rectangle share one template body that takes the
 * concrete class as its parameter and reads that class's default size, name and tags; the line
 * keeps its own fields and repeats the same pattern. The load, save and property methods run the
 * XDragableComponent step first and go on or stop according to its result. An edit that lands on a
 * field of these classes ends by marking the parent as modified.
 */
#include "elements/XDrawingShapes.h"

#include "foundation/XCheckedNumber.h"

// Each text starts with a space and ends with the opening quote, so it can follow the previous
// attribute directly. The load methods look the same names up as bare literals: a renamed tag
// needs its literal changed too, or saved values are no longer found.
const juce::String XDrawingEllipseComponent::C_elliLineThicknessTag(" LINE_THICKNESS=\"");
const juce::String XDrawingEllipseComponent::C_elliFillTag(" FILL_AREA=\"");
const juce::String XDrawingRectangleComponent::C_rectLineThicknessTag(" LINE_THICKNESS=\"");
const juce::String XDrawingRectangleComponent::C_rectFillTag(" FILL_AREA=\"");
const juce::String XDrawingLineComponent::C_lineThicknessTag(" LINE_THICKNESS=\"");
const juce::String XDrawingLineComponent::C_lineTypeTag(" LINE_TYPE=\"");

namespace
{
// Line and outline shapes both answer to the thickness property; they differ in the second one,
// fill for the outline shapes and type for the line.
constexpr auto C_thicknessProperty = static_cast<OrvanePropertyID>(71);
constexpr auto C_fillProperty = static_cast<OrvanePropertyID>(72);
constexpr auto C_lineTypeProperty = static_cast<OrvanePropertyID>(89);

// The tags of the two outline shapes have the same texts; each class keeps its own.
const juce::String& thicknessTag(const XDrawingEllipseComponent*) { return XDrawingEllipseComponent::C_elliLineThicknessTag; }
// The argument only picks the overload by its static type; the pointer itself is not read.
const juce::String& thicknessTag(const XDrawingRectangleComponent*) { return XDrawingRectangleComponent::C_rectLineThicknessTag; }
const juce::String& fillTag(const XDrawingEllipseComponent*) { return XDrawingEllipseComponent::C_elliFillTag; }
const juce::String& fillTag(const XDrawingRectangleComponent*) { return XDrawingRectangleComponent::C_rectFillTag; }
} // namespace

template <class Self>
void XDrawingOutlineShape<Self>::XobjectInitialize()
{
    m_thickness = 1;
    m_fill = false;
    XDrawingComponent::XobjectInitialize();
    // The default box comes from the concrete class and is set after the base initialisation: 60
    // by 40 for an ellipse, 60 by 60 for a rectangle.
    xsetDrawingDefaults(Self::C_defaultWidth, Self::C_defaultHeight, true);
}

template <class Self>
void XDrawingOutlineShape<Self>::XobjectClone(XBaseObject* target, bool flag)
{
    // The base copy runs before the class check. A target of another class has therefore been
    // through the base step when the mismatch is logged, but it gets neither thickness nor fill.
    XDragableComponent::XobjectClone(target, flag);
    auto* other = dynamic_cast<Self*>(target);

    if (other == nullptr)
    {
        xlogInvalidClone(Self::C_className);
        return;
    }

    other->XsetLineThickness(m_thickness);
    other->XsetFillArea(m_fill);
}

template <class Self>
bool XDrawingOutlineShape<Self>::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XDragableComponent::XloadXMLAttribute(element))
        return false;

    m_thickness = XCheckedNumber::XreadIntAttribute(*element, "LINE_THICKNESS", 1);
    m_fill = xreadFlag(element, "FILL_AREA");
    return true;
}

template <class Self>
bool XDrawingOutlineShape<Self>::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    // The cast holds because each shape passes itself as Self. It gives the tag helpers the
    // concrete pointer type they need to choose between the ellipse and rectangle tags.
    const auto* self = static_cast<const Self*>(this);
    // The chain stops at the first step that fails, so a false result can leave some of the
    // attributes already written to the stream.
    return XDragableComponent::XupdateXMLAttribute(stream, flag2, flag3) && xappendNumber(stream, thicknessTag(self), m_thickness)
           && xappendFlag(stream, fillTag(self), m_fill);
}

template <class Self>
bool XDrawingOutlineShape<Self>::XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2)
{
    if (! XDragableComponent::XloadPropertyAttributes(list, flag1, flag2))
        return false;

    list.XaddPropertyData(C_thicknessProperty, xeditable(flag1, flag2), juce::var(m_thickness));
    list.XaddPropertyData(C_fillProperty, xeditable(flag1, flag2), juce::var(m_fill));
    return true;
}

template <class Self>
bool XDrawingOutlineShape<Self>::XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value)
{
    // The base class is asked first, and an identifier it accepts never reaches the fields below.
    // One that neither side knows returns false without marking the parent.
    if (XDragableComponent::XupdatePropertyAttributes(id, value))
        return true;

    if (id == C_thicknessProperty)
        m_thickness = static_cast<int>(value);
    else if (id == C_fillProperty)
        m_fill = static_cast<bool>(value);
    else
        return false;

    XpropagateParentModifiedState(true);
    return true;
}

// The template's bodies exist only in this source file, so both instantiations must be spelled out
// here, after the definitions, for other sources to link. A further outline shape needs its own
// line here and its own pair of tag overloads.
template class XDrawingOutlineShape<XDrawingEllipseComponent>;
template class XDrawingOutlineShape<XDrawingRectangleComponent>;

bool XDrawingEllipseComponent::XgenerateWebFiles(juce::FileOutputStream* page, juce::FileOutputStream* list,
                                                 XWebParameterPageMap& map, int& pageIndex, int& counter)
{
    // An ellipse is described by its half axes, in whole numbers: a box 61 wide and 40 high with
    // thickness 2 gives "lineThickness:2, halfWidth:30, halfHeight:20".
    const juce::String fields = "lineThickness:" + juce::String(XgetLineThickness()) + ", halfWidth:"
                                + juce::String(XgetComponentWidth() / 2) + ", halfHeight:" + juce::String(XgetComponentHeight() / 2)
                                + "\n";
    return xgenerateWebEntry(page, list, map, pageIndex, counter, XgetFillArea() ? "SolidEllipse" : "Ellipse", fields, "Ellipse",
                             xplainMarkup("XEllipseObject"));
}

bool XDrawingRectangleComponent::XgenerateWebFiles(juce::FileOutputStream* page, juce::FileOutputStream* list,
                                                   XWebParameterPageMap& map, int& pageIndex, int& counter)
{
    // Filling changes only the object type; the "Rectangle" text and the markup class are the same
    // for both forms.
    return xgenerateWebEntry(page, list, map, pageIndex, counter, XgetFillArea() ? "SolidRectangle" : "Rectangle",
                             "lineThickness:" + juce::String(XgetLineThickness()) + "\n", "Rectangle",
                             xplainMarkup("XRectangleObject"));
}

// ---- line -----------------------------------------------------------------------------------------

void XDrawingLineComponent::XobjectInitialize()
{
    m_thickness = 1;
    m_type = 1;
    XDrawingComponent::XobjectInitialize();
    xsetDrawingDefaults(60, 20, true);
}

void XDrawingLineComponent::XobjectClone(XBaseObject* target, bool flag)
{
    XDragableComponent::XobjectClone(target, flag);
    // Only a line, or a class derived from it, passes this cast; a rectangle or ellipse target is
    // logged and left without the line's fields.
    auto* other = dynamic_cast<XDrawingLineComponent*>(target);

    if (other == nullptr)
    {
        xlogInvalidClone("XDrawingLineComponent");
        return;
    }

    other->m_thickness = m_thickness;
    other->m_type = m_type;
}

bool XDrawingLineComponent::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XDragableComponent::XloadXMLAttribute(element))
        return false;

    m_thickness = XCheckedNumber::XreadIntAttribute(*element, "LINE_THICKNESS", 1);
    m_type = XCheckedNumber::XreadIntAttribute(*element, "LINE_TYPE", 1);
    return true;
}

bool XDrawingLineComponent::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    return XDragableComponent::XupdateXMLAttribute(stream, flag2, flag3) && xappendNumber(stream, C_lineThicknessTag, m_thickness)
           && xappendNumber(stream, C_lineTypeTag, m_type);
}

bool XDrawingLineComponent::XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2)
{
    if (! XDragableComponent::XloadPropertyAttributes(list, flag1, flag2))
        return false;

    list.XaddPropertyData(C_thicknessProperty, xeditable(flag1, flag2), juce::var(m_thickness));
    list.XaddPropertyData(C_lineTypeProperty, xeditable(flag1, flag2), juce::var(m_type));
    return true;
}

bool XDrawingLineComponent::XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value)
{
    if (XDragableComponent::XupdatePropertyAttributes(id, value))
        return true;

    // Setting the value a field already has still counts as an edit and marks the parent. The fill
    // property ends in the false branch, since a line has no such field.
    if (id == C_thicknessProperty)
        m_thickness = static_cast<int>(value);
    else if (id == C_lineTypeProperty)
        m_type = static_cast<int>(value);
    else
        return false;

    XpropagateParentModifiedState(true);
    return true;
}

bool XDrawingLineComponent::XgenerateWebFiles(juce::FileOutputStream* page, juce::FileOutputStream* list,
                                              XWebParameterPageMap& map, int& pageIndex, int& counter)
{
    return xgenerateWebEntry(page, list, map, pageIndex, counter, "Line", "lineThickness:" + juce::String(m_thickness) + "\n",
                             "Line", xplainMarkup("XLineObject"));
}
