#include "definitions/XPanelPartDefinitions.h"

unsigned int XIODefinition::XloadXML(const juce::XmlElement* element)
{
    return XObjectDefinition::XloadXML(element);
}

unsigned int XLinkDefinition::XloadXML(const juce::XmlElement* element)
{
    return XObjectDefinition::XloadXML(element);
}

unsigned int XEditorDefinition::XloadXML(const juce::XmlElement* element)
{
    return XObjectDefinition::XloadXML(element);
}

unsigned int XMiniPanelDefinition::XloadXML(const juce::XmlElement* element)
{
    const unsigned int id = XConnectivityObjectDefinition::XloadXML(element);
    if (id == 0)
        return 0;
    m_panelWidth = xreadInteger(element, "WIDTH", 0);
    m_panelHeight = xreadInteger(element, "HEIGHT", 0);
    return id;
}

bool XIODefinitionLibrary::xloadComponentDefinition(const juce::XmlElement* element)
{
    return xloadDefinitionOfKind<XIODefinition>(element, "XIODefinitionLibrary");
}

bool XLinkDefinitionLibrary::xloadComponentDefinition(const juce::XmlElement* element)
{
    return xloadDefinitionOfKind<XLinkDefinition>(element, "XLinkDefinitionLibrary");
}

bool XEditorDefinitionLibrary::xloadComponentDefinition(const juce::XmlElement* element)
{
    return xloadDefinitionOfKind<XEditorDefinition>(element, "XEditorDefinitionLibrary");
}

bool XMiniPanelDefinitionLibrary::xloadComponentDefinition(const juce::XmlElement* element)
{
    return xloadDefinitionOfKind<XMiniPanelDefinition>(element, "XMiniPanelDefinitionLibrary");
}
