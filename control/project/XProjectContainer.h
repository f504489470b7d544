#pragma once
// The project document and the lists it keeps: presets, schedules, third-party control
// configurations and the web server's pages. Components find their project by walking up
// their parents. What a project reads, writes and does comes with the project itself.
#include "compilable/XSchematicHosts.h"

#include "model/XDocumentContainer.h"
#include "model/XNamedComponent.h"

class XProjectContainer : public XDocumentContainer, public XSchematicProject
{
public:
    static constexpr int C_maxPresets = 200;

    XProjectContainer() = default;
    ~XProjectContainer() override = default;

    bool XisProjectContainer() const override { return true; }

    /** The preset names by preset number (empty: not defined); null while no preset has a name. */
    const juce::StringArray* XgetProjectPresetNames() const override;
    /** Names preset number preset (0 to 199; others are ignored); an empty name undefines it. */
    void XsetProjectPresetName(int preset, const juce::String& name);

private:
    juce::StringArray m_presetNames;
};

class XProjectPresetContainer : public XNamedContainer {};
class XProjectScheduleContainer : public XNamedContainer {};
class XProjectThirdPartyControlContainer : public XNamedContainer {};
class XProjectWebServerContainer : public XNamedContainer {};

/** One project preset. */
class XProjectPreset : public XNamedComponent {};
/** One entry of the project's schedule. */
class XProjectScheduleComponent : public XNamedComponent {};
/** One third-party control configuration of the project. */
class XProjectThirdPartyControlComponent : public XNamedComponent {};
