#include "definitions/XSystemComponentDefinition.h"

unsigned int XSystemComponentDefinition::XloadXML(const juce::XmlElement* element)
{
    return XConnectivityObjectDefinition::XloadXML(element);
}

bool XSystemComponentDefinitionLibrary::xloadComponentDefinition(const juce::XmlElement* element)
{
    return xloadDefinitionOfKind<XSystemComponentDefinition>(element, "XSystemComponentDefinitionLibrary");
}
