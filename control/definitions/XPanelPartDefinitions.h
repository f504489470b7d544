#pragma once
// Four small definition kinds that complete the manager's set: IO point kinds, link kinds,
// editor kinds and mini panel kinds. The first three carry only the object attributes, by
// which components find their name and description through their object ID; a mini panel adds
// its size (WIDTH, HEIGHT) to the connectivity attributes.
#include "definitions/XConnectivityObjectDefinition.h"
#include "definitions/XObjectDefinitionLibrary.h"

class XIODefinition : public XObjectDefinition
{
public:
    XIODefinition() = default;
    ~XIODefinition() override = default;
    unsigned int XloadXML(const juce::XmlElement* element) override;
};

class XLinkDefinition : public XObjectDefinition
{
public:
    XLinkDefinition() = default;
    ~XLinkDefinition() override = default;
    unsigned int XloadXML(const juce::XmlElement* element) override;
};

class XEditorDefinition : public XObjectDefinition
{
public:
    XEditorDefinition() = default;
    ~XEditorDefinition() override = default;
    unsigned int XloadXML(const juce::XmlElement* element) override;
};

class XMiniPanelDefinition : public XConnectivityObjectDefinition
{
public:
    XMiniPanelDefinition() = default;
    ~XMiniPanelDefinition() override = default;

    /** The connectivity load; when it succeeds, WIDTH and HEIGHT (0 when absent). */
    unsigned int XloadXML(const juce::XmlElement* element) override;

    int XgetPanelWidth() const { return m_panelWidth; }
    int XgetPanelHeight() const { return m_panelHeight; }

private:
    int m_panelWidth = 0;
    int m_panelHeight = 0;
};

class XIODefinitionLibrary : public XObjectDefinitionLibrary
{
protected:
    bool xloadComponentDefinition(const juce::XmlElement* element) override;
};

class XLinkDefinitionLibrary : public XObjectDefinitionLibrary
{
protected:
    bool xloadComponentDefinition(const juce::XmlElement* element) override;
};

class XEditorDefinitionLibrary : public XObjectDefinitionLibrary
{
protected:
    bool xloadComponentDefinition(const juce::XmlElement* element) override;
};

class XMiniPanelDefinitionLibrary : public XObjectDefinitionLibrary
{
protected:
    bool xloadComponentDefinition(const juce::XmlElement* element) override;
};
