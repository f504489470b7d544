/*
 * Connects the container and control kinds to the shared loading code: each library passes its own
 * definition type to the common loader, and each definition extends or simply forwards its base
 * load. A zero id from the base load stops the control load early.
 */
#include "definitions/XContainerDefinition.h"

unsigned int XContainerDefinition::XloadXML(const juce::XmlElement* element)
{
    return XConnectivityObjectDefinition::XloadXML(element);
}

unsigned int XControlDefinition::XloadXML(const juce::XmlElement* element)
{
    const unsigned int id = XDragableDefinition::XloadXML(element);
    // On a failed base load the template stays empty and the flag false.
    if (id == 0)
        return 0;
    m_controlTemplate = element->getStringAttribute("TEMPLATE");
    m_dravikOnly = xreadFlag(element, "DRAVIK_ONLY");
    return id;
}

bool XContainerDefinitionLibrary::xloadComponentDefinition(const juce::XmlElement* element)
{
    return xloadDefinitionOfKind<XContainerDefinition>(element, "XContainerDefinitionLibrary");
}

bool XControlDefinitionLibrary::xloadComponentDefinition(const juce::XmlElement* element)
{
    return xloadDefinitionOfKind<XControlDefinition>(element, "XControlDefinitionLibrary");
}
