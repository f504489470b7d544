#pragma once
// A definition that names its maker: manufacturer, OEM and region (MANUFACTURER, OEM, REGION),
// the base of device, protocol and most other definition kinds.
#include "definition/XObjectDefinition.h"

class XManufacturerDefinition : public XObjectDefinition
{
public:
    XManufacturerDefinition() = default;
    ~XManufacturerDefinition() override = default;

    /** The base load; when it refuses (0) nothing further is read. */
    unsigned int XloadXML(const juce::XmlElement* element) override;
    /** The base attributes, then MANUFACTURER, OEM and REGION. */
    bool XupdateXML(juce::FileOutputStream* stream) override;
    /** The base copy, then the three texts when the target is a manufacturer definition. */
    void XcloneObject(XObjectDefinition* target) override;
    /** The base values and the manufacturer "User Defined". */
    void XinitDefinitionForLuaDriver() override;

    const juce::String& XgetManufacturer() const { return m_manufacturer; }
    const juce::String& XgetOEMName() const { return m_oemName; }
    const juce::String& XgetRegionName() const { return m_regionName; }
    void XsetManufacturer(const juce::String& manufacturer) { m_manufacturer = manufacturer; }

protected:
    XManufacturerDefinition(const XManufacturerDefinition&) = default;
    XManufacturerDefinition& operator=(const XManufacturerDefinition&) = default;

    juce::String m_manufacturer;
    juce::String m_oemName;
    juce::String m_regionName;
};
