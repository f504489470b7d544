#pragma once
// The three libraries of module definitions: DSP blocks ("OrvaneDSPComponentConf_xml"),
// control-logic blocks ("OrvaneCTLComponentConf_xml", the one the control engine loads) and
// definition-driven DSP modules ("OrvaneAWDSPComponentConf_xml").
#include "definitions/XDSPModuleDefinition.h"
#include "definitions/XObjectDefinitionLibrary.h"

class XDSPDefinitionLibrary : public XObjectDefinitionLibrary
{
protected:
    bool xloadComponentDefinition(const juce::XmlElement* element) override;
};

class XCTLDefinitionLibrary : public XObjectDefinitionLibrary
{
protected:
    bool xloadComponentDefinition(const juce::XmlElement* element) override;
};

class XAWDSPDefinitionLibrary : public XObjectDefinitionLibrary
{
protected:
    bool xloadComponentDefinition(const juce::XmlElement* element) override;
};
