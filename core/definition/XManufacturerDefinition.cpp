#include "definition/XManufacturerDefinition.h"

#include "foundation/XXMLUtility.h"

unsigned int XManufacturerDefinition::XloadXML(const juce::XmlElement* element)
{
    const unsigned int id = XObjectDefinition::XloadXML(element);
    if (id == 0)
        return 0;
    m_manufacturer = element->getStringAttribute("MANUFACTURER");
    m_oemName = element->getStringAttribute("OEM");
    m_regionName = element->getStringAttribute("REGION");
    return id;
}

bool XManufacturerDefinition::XupdateXML(juce::FileOutputStream* stream)
{
    return XObjectDefinition::XupdateXML(stream)
           && xwriteAttribute(stream, "MANUFACTURER", XXMLUtility::XconvertTextForXML(m_manufacturer))
           && xwriteAttribute(stream, "OEM", XXMLUtility::XconvertTextForXML(m_oemName))
           && xwriteAttribute(stream, "REGION", XXMLUtility::XconvertTextForXML(m_regionName));
}

void XManufacturerDefinition::XcloneObject(XObjectDefinition* target)
{
    XObjectDefinition::XcloneObject(target);
    if (auto* manufacturer = dynamic_cast<XManufacturerDefinition*>(target); manufacturer != nullptr && manufacturer != this)
    {
        manufacturer->m_manufacturer = m_manufacturer;
        manufacturer->m_oemName = m_oemName;
        manufacturer->m_regionName = m_regionName;
    }
}

void XManufacturerDefinition::XinitDefinitionForLuaDriver()
{
    XObjectDefinition::XinitDefinitionForLuaDriver();
    m_manufacturer = "User Defined";
}
