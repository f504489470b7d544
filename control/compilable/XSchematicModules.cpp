// The DSP schematic's dealings with its modules: adding and removing them, their resource
// figures as the accounting sees them, and the preset operations over all modules.
#include "compilable/XSchematicContainer.h"

#include <algorithm>

// Adding runs in a fixed order: the DSP type goes to the module first, the base class then takes
// the child in, and only after that is this schematic registered as listener and the figures
// worked out. A child that is no module skips those steps through the failed casts, but still
// marks the resource totals out of date.
void XSchematicContainer::XaddChild(XBaseObject* child)
{
    if (auto* module = dynamic_cast<XDSPModuleComponent*>(child))
        module->XsetDSPDeviceType(m_dspType);

    XDocumentContainer::XaddChild(child);
    // A new child has no earlier listener to take off, hence the null.
    xlistenToModule(child, nullptr);
    xrecalculateModuleResource(child);
    m_resourceOutOfDate = true;
}

// Mirrors XaddChild in reverse: everything that needs the module happens before the base class
// call, and the child pointer is not used after it.
void XSchematicContainer::XremoveChild(XBaseObject* child)
{
    if (auto* module = dynamic_cast<XDSPModuleComponent*>(child))
    {
        // Sent while the module is still a child and this schematic still listens to it.
        module->Xremove3rdPartyConfigRequest(-1);
        // Before the removal, which may delete the module.
        module->XremoveResourceChangedListener(this);
    }

    XDocumentContainer::XremoveChild(child);
    m_resourceOutOfDate = true;
}

// Refreshes only the module that reported a change. The totals are not added up here; the flag
// just records that they no longer match.
void XSchematicContainer::XmoduleResourceUpdateRequestHandler(XBaseObject* module)
{
    xrecalculateModuleResource(module);
    m_resourceOutOfDate = true;
}

// Moves a module from one listener to this schematic. With a previous listener given, that one is
// taken off first, so a previous equal to this schematic still ends up registered.
void XSchematicContainer::xlistenToModule(XBaseObject* child, XModuleComponentListener* previous)
{
    if (auto* module = dynamic_cast<XDSPModuleComponent*>(child))
    {
        if (previous != nullptr)
            module->XremoveResourceChangedListener(previous);
        module->XaddResourceChangedListener(this);
    }
}

// Const because the result is stored in the module, not in the schematic. An object that is not a
// compilable component, or a null pointer, fails the cast and is passed over.
void XSchematicContainer::xrecalculateModuleResource(XBaseObject* object) const
{
    if (auto* module = dynamic_cast<XDSPCompilableComponent*>(object))
        module->XcalculateModuleResource(m_mipsCapacity, m_memoryCapacity.data(), m_samplingRate);
}

// Builds one figure per entry, in the order of the array. xtakeCoreAssignment pairs the two by
// index, so entries must not be skipped or reordered here; a module listed twice gets two figures.
// Null entries are not allowed for.
std::vector<XSchematicResourceModule> XSchematicContainer::xresourceModules(const juce::Array<XDSPCompilableComponent*>& modules,
                                                                            bool recalculate) const
{
    std::vector<XSchematicResourceModule> figures;
    figures.reserve(static_cast<size_t>(modules.size()));

    for (auto* module : modules)
    {
        // Must come before the figures are read below, or the copy would hold the module's earlier
        // values.
        if (recalculate)
            xrecalculateModuleResource(module);

        XSchematicResourceModule figure;
        module->XgetModuleResource(figure.mips, figure.memory.data());
        figure.singleMIPs = module->XisSingleMIPs(m_dspType);
        figure.mipsGroup = module->XgetSingleMIPsGroup(m_dspType);

        // A null base leaves hasSharedDataMemory false and the shared figures at 0. Otherwise the
        // array must hold at least C_memoryKinds values.
        if (const int* base = module->XgetSingleDMBase(m_dspType))
        {
            figure.hasSharedDataMemory = true;
            for (int k = 0; k < C_memoryKinds; ++k)
                figure.sharedDataMemory[static_cast<size_t>(k)] = static_cast<unsigned int>(base[k]);
        }

        figure.dataMemoryGroup = module->XgetSingleDMGroup(m_dspType);
        figure.limited = module->XisLimitedObject();
        // A negative limit becomes 0, which the accounting reads as no limit. Without the clamp,
        // -1 would turn into 4294967295 in the unsigned field.
        figure.perCoreLimit = static_cast<unsigned int>(std::max(0, module->XgetModulePerCoreLimit(m_dspType)));
        figure.objectID = module->XgetObjectID();
        figure.output = module->XisOutput();
        figure.feedback = module->XisFeedback();
        figure.description = module->XgetObjectDefinitionDescription();
        figures.push_back(figure);
    }

    return figures;
}

// Writes the results back by index, so modules must be the array the figures were built from, in
// the same order. A module listed twice keeps the values of its later entry: with dynamic IDs 3
// and 9 it ends with 9. Without perCore the dynamic IDs stay as they were.
void XSchematicContainer::xtakeCoreAssignment(const juce::Array<XDSPCompilableComponent*>& modules,
                                              const std::vector<XSchematicResourceModule>& figures, bool perCore)
{
    for (size_t i = 0; i < figures.size() && static_cast<int>(i) < modules.size(); ++i)
    {
        modules[static_cast<int>(i)]->XsetDSPCore(figures[i].core);
        if (perCore)
            modules[static_cast<int>(i)]->XsetComponentDynamicModuleID(figures[i].dynamicID);
    }
}

// ---- presets and current values -------------------------------------------------------------------

juce::Array<XDSPModuleComponent*> XSchematicContainer::xallModules() const
{
    // The fixed modules come first, in this order, then the children. The array is built anew on
    // each call and holds plain pointers, so it should not be kept across a change of modules.
    juce::Array<XDSPModuleComponent*> modules;

    for (auto* module : { m_hardwareModule.get(), m_systemModule.get(), m_systemModuleCore2.get(), m_cpuModule.get() })
        if (module != nullptr)
            modules.add(module);

    for (auto* child : XgetAllChildrenArray())
        if (auto* module = dynamic_cast<XDSPModuleComponent*>(child))
            modules.add(module);

    return modules;
}

// Returns the first match in xallModules order, so a fixed module wins over a child with the same
// ID.
XDSPModuleComponent* XSchematicContainer::xfindModule(unsigned short componentID) const
{
    for (auto* module : xallModules())
        if (module->XgetComponentID() == componentID)
            return module;

    return nullptr;
}

bool XSchematicContainer::XhasPresetDefined(unsigned short preset) const
{
    for (auto* module : xallModules())
        if (module->XhasPresetDefined(preset))
            return true;

    return false;
}

// Stops at the first module that refuses: if the third of five returns false, the first two have
// already been handled and the last two are not asked. With no modules the result is true. The
// device, copy and remove operations below follow the same pattern.
bool XSchematicContainer::XsetCurrentValueToPreset(unsigned short preset)
{
    for (auto* module : xallModules())
        if (! module->XsetCurrentValueToPreset(preset))
            return false;

    return true;
}

bool XSchematicContainer::XsetCurrentValueFromPhysicalDevice(juce::uint64 deviceID)
{
    for (auto* module : xallModules())
        if (! module->XsetCurrentValueFromPhysicalDevice(deviceID))
            return false;

    return true;
}

bool XSchematicContainer::XcopyPresetValues(unsigned short from, unsigned short to)
{
    for (auto* module : xallModules())
        if (! module->XcopyPreset(from, to))
            return false;

    return true;
}

bool XSchematicContainer::XremovePresetValues(unsigned short preset)
{
    for (auto* module : xallModules())
        if (! module->XremovePresetValues(preset))
            return false;

    return true;
}

// Unlike the operations above, this one has no early exit: every module is given the preset.
bool XSchematicContainer::XapplyOfflinePreset(unsigned short preset)
{
    for (auto* module : xallModules())
        module->XapplyPreset(preset);

    return true;
}

void XSchematicContainer::XfillSchematicPresetList(juce::Array<XModuleValue*>& list, unsigned short preset,
                                                   const juce::String& deviceName) const
{
    for (auto* module : xallModules())
        module->XfillModulePresetList(list, preset, deviceName);
}

bool XSchematicContainer::XsetDataValueToPreset(unsigned short preset, unsigned short componentID, unsigned char moduleType,
                                                unsigned char channel, unsigned char aux, unsigned char parameter,
                                                const juce::var& value)
{
    auto* module = xfindModule(componentID);
    // The null test must stay on the left, as it keeps an unknown component ID from being
    // dereferenced and turns it into false.
    return module != nullptr && module->XsetDataValueToPreset(preset, moduleType, channel, aux, parameter, value);
}

// ---- third-party control configs ------------------------------------------------------------------

bool XSchematicContainer::Xhas3rdPartyConfigDefined() const
{
    for (auto* module : xallModules())
        if (module->Xhas3rdPartyConfigDefined())
            return true;

    return false;
}

// The count is handed from module to module and not reset here, so the caller decides its starting
// value.
void XSchematicContainer::Xcheck3rdPartyControlConfigCount(unsigned int& count) const
{
    for (auto* module : xallModules())
        module->Xcheck3rdPartyControlConfigCount(count);
}

void XSchematicContainer::Xregenerate3rdPartyControlNameChecker(XUniqueName& names) const
{
    for (auto* module : xallModules())
        module->Xregenerate3rdPartyControlNameChecker(names);
}

// One sequence variable runs through all modules, so its value after one module is the starting
// value for the next.
void XSchematicContainer::XfillSchematic3rdPartyControlConfigList(juce::Array<XDSP3rdPartyConfigData*>& list, int& sequence,
                                                                  unsigned short deviceComponentID, const juce::String& deviceName)
{
    for (auto* module : xallModules())
        module->XfillModule3rdPartyControlConfigList(list, sequence, deviceComponentID, deviceName);
}

bool XSchematicContainer::Xset3rdPartyControlConfig(int index, unsigned short componentID, const juce::String& name,
                                                    XUniqueName& names, unsigned int& count)
{
    auto* module = xfindModule(componentID);
    return module != nullptr && module->Xset3rdPartyConfig(index, name, names, count);
}

bool XSchematicContainer::Xremove3rdPartyControlConfig(int index, unsigned short componentID, XUniqueName& names,
                                                       unsigned int& count)
{
    // Component ID 0 stands for all modules. It is tested before the lookup, the single results
    // are ignored and the answer is true even when there are no modules.
    if (componentID == 0)
    {
        for (auto* module : xallModules())
            module->Xremove3rdPartyConfig(index, names, count);
        return true;
    }

    auto* module = xfindModule(componentID);
    return module != nullptr && module->Xremove3rdPartyConfig(index, names, count);
}

// Without an index, the request concerns one module as a whole; an unknown ID gives false.
bool XSchematicContainer::Xremove3rdPartyControlConfig(unsigned short componentID, XUniqueName& names, unsigned int& count)
{
    auto* module = xfindModule(componentID);
    return module != nullptr && module->Xremove3rdPartyConfig(names, count);
}

bool XSchematicContainer::Xremove3rdPartyControlConfig(XUniqueName& names, unsigned int& count)
{
    for (auto* module : xallModules())
        module->Xremove3rdPartyConfig(names, count);

    return true;
}
