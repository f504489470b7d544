#pragma once
// The kinds of component that can stand in a system wiring diagram: connectivity definitions
// and nothing more ("OrvaneSystemComponentConf_xml").
#include "definitions/XConnectivityObjectDefinition.h"
#include "definitions/XObjectDefinitionLibrary.h"

class XSystemComponentDefinition : public XConnectivityObjectDefinition
{
public:
    XSystemComponentDefinition() = default;
    ~XSystemComponentDefinition() override = default;
    unsigned int XloadXML(const juce::XmlElement* element) override;
};

class XSystemComponentDefinitionLibrary : public XObjectDefinitionLibrary
{
protected:
    bool xloadComponentDefinition(const juce::XmlElement* element) override;
};
