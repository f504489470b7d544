#pragma once
// Container definitions name the kinds of containers and project items of the object model
// (projects, devices, schematics, panels, preset and schedule lists, editing attributes);
// control definitions describe the panel control elements of the design side.
#include "definitions/XConnectivityObjectDefinition.h"
#include "definitions/XObjectDefinitionLibrary.h"

/** A container kind: the connectivity attributes and nothing more. */
class XContainerDefinition : public XConnectivityObjectDefinition
{
public:
    XContainerDefinition() = default;
    ~XContainerDefinition() override = default;
    unsigned int XloadXML(const juce::XmlElement* element) override;
};

/** A panel control kind: its template (TEMPLATE) and whether it exists on the newer platform
    only (DRAVIK_ONLY, true only for "TRUE"). */
class XControlDefinition : public XDragableDefinition
{
public:
    XControlDefinition() = default;
    ~XControlDefinition() override = default;

    /** The dragable load; when it succeeds, TEMPLATE and DRAVIK_ONLY. */
    unsigned int XloadXML(const juce::XmlElement* element) override;

    const juce::String& XgetControlTemplate() const { return m_controlTemplate; }
    bool XisDravikOnly() const { return m_dravikOnly; }

private:
    juce::String m_controlTemplate;
    bool m_dravikOnly = false;
};

/** The container library ("OrvaneContainerConf_xml"). */
class XContainerDefinitionLibrary : public XObjectDefinitionLibrary
{
protected:
    bool xloadComponentDefinition(const juce::XmlElement* element) override;
};

/** A control library: the manager holds three of them (control elements, third-party
    controls, generic controls). */
class XControlDefinitionLibrary : public XObjectDefinitionLibrary
{
protected:
    bool xloadComponentDefinition(const juce::XmlElement* element) override;
};
