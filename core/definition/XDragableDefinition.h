#pragma once
// A definition whose objects a user drags from a palette onto a design: the palette image,
// the drag cursor and type, the order in the palette and an optional limit on the number of
// instances (IMAGE, DRAG_CUR, DRAG_TYPE, DISPLAY_ORDER, LIMITED_OBJ, TOTAL_LIMIT). The base of
// the connectivity, control and card-based device definitions. These attributes come from the
// library files only and are not written back.
#include "definition/XManufacturerDefinition.h"

class XDragableDefinition : public XManufacturerDefinition
{
public:
    XDragableDefinition() = default;
    ~XDragableDefinition() override = default;

    /** The manufacturer load; when it refuses (0) nothing further is read. */
    unsigned int XloadXML(const juce::XmlElement* element) override;

    const juce::String& XgetDefinitionImageFile() const { return m_imageFile; }
    const juce::String& XgetDefinitionDragCursor() const { return m_dragCursor; }
    const juce::String& XgetDefinitionDragType() const { return m_dragType; }
    int XgetDefinitionDisplayOrder() const { return m_displayOrder; }
    bool XisLimitedInstanceObject() const { return m_limitedInstance; }
    int XgetTotalLimitCount() const { return m_totalLimit; }

protected:
    XDragableDefinition(const XDragableDefinition&) = default;
    XDragableDefinition& operator=(const XDragableDefinition&) = default;

    juce::String m_imageFile;
    juce::String m_dragCursor;
    juce::String m_dragType;
    int m_displayOrder = 0;
    bool m_limitedInstance = false;
    int m_totalLimit = 0;
};
