#pragma once
// What a design device needs of the objects above it: the project it belongs to and the
// network-audio points of the system diagram. The project document and the diagram's points
// live in a higher folder and implement these interfaces there; a device only ever sees them
// through these, found by walking up its parents (the project) or by a cross cast (a point).
#include "compilable/OrvaneResultStatus.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

class XBaseObject;
class XBaseContainer;

/** The project a design device belongs to, as far as the devices ask it. */
class XDeviceProject
{
public:
    /** The roles a device may hold for its project. */
    enum OptionComponent
    {
        OptionComponent_Scheduler = 0,
        OptionComponent_Controller = 1
    };

    /** The preset name list: one text pointer per preset number, none where the project has
        no preset of that number. */
    static constexpr int C_presetNameCount = 200;
    using PresetNamePointers = std::array<const juce::String*, C_presetNameCount>;

    virtual ~XDeviceProject() = default;

    virtual juce::String XgetProjectID() const = 0;
    virtual juce::String XgetProjectFileName() const = 0;
    virtual unsigned short XgetProjectPowerOnPreset() const = 0;
    /** The project's preset container and control schematic, null when it has none. */
    virtual XBaseObject* XgetProjectPresetContainer() const = 0;
    virtual XBaseObject* XgetProjectControlSchematicContainer() const = 0;
    /** The name and mute action of the project's preset of that number; false when the
        project holds no such preset. A project without preset entries keeps this answer. */
    virtual bool XgetProjectPresetEntry(unsigned short preset, juce::String& name, bool& muteAction) const
    {
        juce::ignoreUnused(preset, name, muteAction);
        return false;
    }
    /** The preset container's name list; null when the project has no preset container or
        the container no name list. */
    virtual const PresetNamePointers* XgetProjectPresetNamePointers() const = 0;
    /** Whether a DSP device compiles the project's preset of that number: its name in the
        name list is not empty and the project holds the preset; then its name and mute
        action. */
    bool XgetNamedProjectPreset(const PresetNamePointers& names, unsigned short preset, juce::String& name,
                                bool& muteAction) const
    {
        if (preset >= names.size() || names[preset] == nullptr || names[preset]->isEmpty())
            return false;
        juce::String held;
        if (! XgetProjectPresetEntry(preset, held, muteAction))
            return false;
        name = *names[preset];
        return true;
    }
    /** Adds the preset entries the devices' presets name but the project lacks. */
    virtual void XregenerateMissingPresetEntry() = 0;
    /** True when a direct child is a site manager. */
    virtual bool XcheckSiteManagerDeviceExists() const = 0;
    /** True when a device of the project holds the role. */
    virtual bool XcheckProjectOptionComponentExists(OptionComponent role) const = 0;
    /** Switches the role off on every device of the project. */
    virtual void XclearAllProjectOptinoComponent(OptionComponent role) = 0;
    /** Writes "project.conf" of the settings folder (the project's name and its DSP devices)
        for a site master; false when it was not written whole. */
    virtual bool XgenerateProjectWebConfigFile() { return false; }
    /** Resolves the associated control devices of every platform DSP device again, after one
        of them changed its own default control device. */
    virtual void XregenerateDravikDSPAssocaitedLorrinDevice() {}
};

/** The writers of the two configuration files a site master serves that the project's lists
    become (the scheduler file and the translator table). They belong to the project, which
    plugs its implementation in at start-up (XPellanorSMDevice::XsetSiteConfigFileWriter), so
    that every writer of these files produces the same bytes. Both return false, with status
    and message as the project's writers set them, when the file was not written whole. */
class XSiteConfigFileWriter
{
public:
    virtual ~XSiteConfigFileWriter() = default;

    /** One line per schedule entry among the list's children; other children are passed over. */
    virtual bool XwriteSiteSchedulerFile(const juce::File& file, const XBaseContainer& list, OrvaneResultStatus& status,
                                         juce::String& message) = 0;
    /** One line per third-party control entry, each resolved through the device map (component
        ID to device ID); any other child, or an entry that does not resolve, fails the file. */
    virtual bool XwriteSiteTranslatorFile(const juce::File& file, const XBaseContainer& list,
                                          const juce::HashMap<short, long long>& devices, OrvaneResultStatus& status,
                                          juce::String& message) = 0;
};

/** A network-audio point of a device in the system diagram: one Dante channel. */
class XDeviceNetworkAudioPoint
{
public:
    virtual ~XDeviceNetworkAudioPoint() = default;

    /** The point's Dante channel index (DANTE_IDX; 0 when absent). */
    virtual int XgetPointDanteIndex() const = 0;
    /** The Dante device name of the device at the other end of the point's system link and
        the label of the point there; both empty when the point is not linked to a
        network-audio point. */
    virtual void XgetConnectedDanteSourceInfo(juce::String& deviceName, juce::String& label) const = 0;
};

/** A network-logic or network-control port of a device in the system diagram: one end of a
    network GPIO route. */
class XDeviceNetworkGPIOPoint
{
public:
    virtual ~XDeviceNetworkGPIOPoint() = default;

    /** For an input fed by a cable of its kind from a port of its kind: the ID of the physical
        device the source's device is mapped to and the source's point type index; 0 and 0
        otherwise. */
    virtual void XgetConnectedNetworkGPIOInfo(unsigned long long& deviceID, int& point) const = 0;
};

/** A Dante connection-detail point of a device in the connection view: one Dante channel,
    with the names of the connections the view shows on it. */
class XDeviceDanteDetailPoint
{
public:
    virtual ~XDeviceDanteDetailPoint() = default;

    virtual void XclearConnectionName() = 0;
    virtual void XaddConnectionName(const juce::String& name) = 0;
};
