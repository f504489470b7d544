#include "definition/XDragableDefinition.h"

unsigned int XDragableDefinition::XloadXML(const juce::XmlElement* element)
{
    const unsigned int id = XManufacturerDefinition::XloadXML(element);
    if (id == 0)
        return 0;
    m_imageFile = element->getStringAttribute("IMAGE");
    m_dragCursor = element->getStringAttribute("DRAG_CUR");
    m_dragType = element->getStringAttribute("DRAG_TYPE");
    m_displayOrder = xreadInteger(element, "DISPLAY_ORDER", 0);
    m_limitedInstance = xreadFlag(element, "LIMITED_OBJ");
    m_totalLimit = xreadInteger(element, "TOTAL_LIMIT", 0);
    return id;
}
