/*
 * Each override passes its element to the shared template loader; DSP and control-logic blocks are
 * built from the same definition class and differ here only in the logged library name.
 */
#include "definitions/XModuleDefinitionLibraries.h"

bool XDSPDefinitionLibrary::xloadComponentDefinition(const juce::XmlElement* element)
{
    return xloadDefinitionOfKind<XDSPModuleDefinition>(element, "XDSPDefinitionLibrary");
}

bool XCTLDefinitionLibrary::xloadComponentDefinition(const juce::XmlElement* element)
{
    return xloadDefinitionOfKind<XDSPModuleDefinition>(element, "XCTLDefinitionLibrary");
}

bool XAWDSPDefinitionLibrary::xloadComponentDefinition(const juce::XmlElement* element)
{
    return xloadDefinitionOfKind<XAWDSPModuleDefinition>(element, "XAWDSPDefinitionLibrary");
}
