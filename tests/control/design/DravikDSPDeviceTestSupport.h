#pragma once
// A project as the platform DSP device sees it (presets with names and mute actions, a project
// ID, a power-on preset, the control schematic) and the DSP device of a project: made by the
// factory with the physical device it maps to, its DSP schematic as first child; and a DSP
// device whose points a test lays out one by one.
#include "../model/ModelTestSupport.h"

#include "compilable/XDSPCompilableComponent.h"
#include "compilable/XSchematicContainer.h"
#include "design/XDeviceHosts.h"
#include "design/XDravikDSPDevice.h"
#include "model/XDocumentContainer.h"
#include "model/XObjectFactory.h"

#include <map>
#include <optional>
#include <set>
#include <vector>
#include <memory>

namespace dravik::test
{
constexpr OrvaneObjectID C_testDeviceProjectID = 7100901;

class XTestDeviceProject : public XDocumentContainer, public XDeviceProject, public XSchematicProject
{
public:
    struct Preset
    {
        juce::String name;
        bool mute = false;
    };

    bool XisProjectContainer() const override { return true; }

    juce::String XgetProjectID() const override { return projectID; }
    juce::String XgetProjectFileName() const override { return fileName; }
    unsigned short XgetProjectPowerOnPreset() const override { return powerOn; }
    XBaseObject* XgetProjectPresetContainer() const override
    {
        return withPresets ? static_cast<XBaseObject*>(const_cast<XTestDeviceProject*>(this)) : nullptr;
    }
    XBaseObject* XgetProjectControlSchematicContainer() const override { return controlSchematic; }
    bool XgetProjectPresetEntry(unsigned short preset, juce::String& name, bool& mute) const override
    {
        const auto found = presets.find(preset);
        if (found == presets.end())
            return false;
        name = found->second.name;
        mute = found->second.mute;
        return true;
    }
    /** The names of presets, by number; none without the preset container or the list. */
    const PresetNamePointers* XgetProjectPresetNamePointers() const override
    {
        if (! withPresets || ! withPresetNames)
            return nullptr;
        nameTable.fill(nullptr);
        for (const auto& [number, preset] : presets)
            if (number < nameTable.size())
                nameTable[number] = &preset.name;
        return &nameTable;
    }
    void XregenerateMissingPresetEntry() override {}
    bool XcheckSiteManagerDeviceExists() const override { return siteManager; }
    bool XcheckProjectOptionComponentExists(OptionComponent role) const override { return rolesHeld.count(role) != 0; }
    void XclearAllProjectOptinoComponent(OptionComponent role) override
    {
        rolesHeld.erase(role);
        cleared.push_back(role);
    }

    const juce::StringArray* XgetProjectPresetNames() const override
    {
        names.clearQuick();
        for (int preset = 0; preset < 200; ++preset)
        {
            const auto found = presets.find(static_cast<unsigned short>(preset));
            names.add(found != presets.end() ? found->second.name : juce::String());
        }
        return presets.empty() ? nullptr : &names;
    }

    juce::String projectID = "PRJ-29";
    juce::String fileName;
    unsigned short powerOn = 0;
    bool withPresets = true;
    bool withPresetNames = true;
    std::map<unsigned short, Preset> presets;
    XBaseObject* controlSchematic = nullptr;
    bool siteManager = false;
    std::set<OptionComponent> rolesHeld;
    std::vector<OptionComponent> cleared;

private:
    mutable juce::StringArray names;
    mutable PresetNamePointers nameTable {};
};

/** The factory row of the test project for the life of the object. */
class ScopedTestProjectRow
{
public:
    ScopedTestProjectRow() { EXPECT_TRUE(XObjectFactory::XaddRows(rows)); }
    ~ScopedTestProjectRow() { XObjectFactory::XremoveRows(rows); }
    ScopedTestProjectRow(const ScopedTestProjectRow&) = delete;
    ScopedTestProjectRow& operator=(const ScopedTestProjectRow&) = delete;

private:
    std::vector<XObjectFactoryRow> rows { XObjectFactory::XclassRow<XTestDeviceProject>(C_testDeviceProjectID, C_testDeviceProjectID) };
};

/** A DSP device of the project mapped to the physical device, with an empty schematic of the
    platform (DSP type 1) on the cores given as its first child. */
template <class Project>
XDravikDSPDevice* addDSPDevice(Project& project, OrvaneObjectID id, XPhysicalDevice* physical, unsigned int cores,
                               const juce::String& name)
{
    auto* device = dynamic_cast<XDravikDSPDevice*>(XBaseObject::XcreateObject(id, &project, physical));
    if (device == nullptr)
        return nullptr;
    device->XsetName(name);
    project.XaddChild(device);
    auto* schematic = dynamic_cast<XSchematicContainer*>(XBaseObject::XcreateObject(130005, device, nullptr));
    if (schematic == nullptr)
        return device;
    schematic->XsetDSPDeviceType(OrvaneDSPType_Dravik, cores);
    schematic->XsetDeviceResource(400000, { 100000, 0, 50000, 0, 0, 0, 20000 }, 64, 32, {});
    device->XaddChild(schematic);
    return device;
}

/** The first child of the device as its DSP schematic. */
inline XSchematicContainer* schematicOf(XDravikDSPDevice& device)
{
    const auto& children = device.XgetAllChildrenArray();
    return children.isEmpty() ? nullptr : dynamic_cast<XSchematicContainer*>(children.getFirst());
}

/** A DSP block of the fixture library (tests/control/resources/DSPModuleFixtureLibrary.xml)
    added to the schematic with the groups given. */
inline XDSPCompilableComponent* addModule(XSchematicContainer& schematic, OrvaneObjectID id, int inGroups, int outGroups,
                                          const juce::String& name)
{
    auto* made = XBaseObject::XcreateObject(id, dynamic_cast<XBaseObject*>(&schematic), nullptr);
    auto* block = dynamic_cast<XDSPCompilableComponent*>(made);
    if (block == nullptr)
    {
        delete made;
        return nullptr;
    }
    block->XsetDSPDeviceType(OrvaneDSPType_Dravik);
    block->XsetName(name);
    if (inGroups > 0)
        block->XsetNumberOfInGroup(inGroups);
    if (outGroups > 0)
        block->XsetNumberOfOutGroup(outGroups);
    schematic.XaddChild(block);
    return block;
}

/** A source, a gain and an output of the fixture library in a chain; the gain, or null. */
inline XDSPCompilableComponent* addGainChain(XSchematicContainer& schematic, const juce::String& name)
{
    auto* source = addModule(schematic, 1, 0, 1, name + " in");
    auto* gain = addModule(schematic, 5, 1, 1, name);
    auto* sink = addModule(schematic, 8, 1, 0, name + " out");
    if (source == nullptr || gain == nullptr || sink == nullptr)
        return nullptr;
    source->XgetOutputPoint(0)->XcreateNewOutputLink(source->XgetComponentID(), 0, gain->XgetComponentID(), 0);
    gain->XgetOutputPoint(0)->XcreateNewOutputLink(gain->XgetComponentID(), 0, sink->XgetComponentID(), 0);
    return gain;
}

/** A DSP device of either family, made without a physical device, whose points the test lays
    out one by one. */
template <class Device>
class XPointedDevice : public Device
{
public:
    XPointedDevice() : Device(nullptr) {}
    /** A point of the list of inputs or outputs, of its own behaviour or of the one given. */
    XIO* add(bool input, int type, std::optional<OrvaneIOBehavior> behavior = std::nullopt)
    {
        auto& points = input ? this->xinputPoints() : this->xoutputPoints();
        XIO* point = this->xcreatePoint(type, behavior.value_or(input ? OrvaneIOBehavior_Input : OrvaneIOBehavior_Output),
                                        "P" + juce::String(points.size()), points.size());
        points.add(point);
        this->xsetPointCounts(this->xinputPoints().size(), this->xoutputPoints().size());
        return point;
    }
};

/** One compile as the project runs it, with its outputs. */
struct Compiled
{
    bool result = false;
    bool push = false;
    bool online = false;
    OrvaneDSPNetlistModifiedType change = OrvaneDSPNetlistModifiedType_NotCompared;
    OrvaneResultStatus status = OrvaneResultStatus_None;
    juce::String target;
    juce::String message;
};

inline Compiled compile(XDravikDSPDevice& device, XDeviceIDMap* dspDevices = nullptr)
{
    XDeviceIDMap ids, own;
    XDeviceGenericParameterMap parameters;
    XDeviceDSPTypeMap types;
    if (dspDevices == nullptr)
        own.set(static_cast<short>(device.XgetComponentID()), device.XgetMappedDeviceID());
    Compiled c;
    c.result = device.XcompileDevice(ids, dspDevices != nullptr ? *dspDevices : own, parameters, types, c.push, c.target, c.online,
                                     c.change, c.message, c.status);
    return c;
}
} // namespace dravik::test
