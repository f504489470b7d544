// The DSP schematic's dealings with its modules: adding and removing them, their resource
// figures as the accounting sees them, and the preset operations over all modules.
#include "compilable/XSchematicContainer.h"

#include "compilable/XDSPModuleComponent.h"

void XSchematicContainer::XaddChild(XBaseObject* child)
{
    if (auto* module = dynamic_cast<XDSPModuleComponent*>(child))
        module->XsetDSPDeviceType(m_dspType);

    XDocumentContainer::XaddChild(child);
    xlistenToModule(child, nullptr);
    xrecalculateModuleResource(child);
    m_resourceOutOfDate = true;
}

void XSchematicContainer::XremoveChild(XBaseObject* child)
{
    XDocumentContainer::XremoveChild(child);
    m_resourceOutOfDate = true;
}

void XSchematicContainer::XmoduleResourceUpdateRequestHandler(XBaseObject* module)
{
    xrecalculateModuleResource(module);
    m_resourceOutOfDate = true;
}

std::vector<XSchematicResourceModule> XSchematicContainer::xresourceModules(const juce::Array<XDSPCompilableComponent*>& modules,
                                                                            bool recalculate) const
{
    std::vector<XSchematicResourceModule> figures;
    figures.reserve(static_cast<size_t>(modules.size()));

    for (auto* module : modules)
    {
        if (recalculate)
            xrecalculateModuleResource(module);

        XSchematicResourceModule figure;
        figure.objectID = module->XgetObjectID();
        figure.output = module->XisOutput();
        figure.feedback = module->XisFeedback();
        figure.description = module->XgetObjectDefinitionDescription();
        figures.push_back(figure);
    }

    return figures;
}

void XSchematicContainer::xtakeCoreAssignment(const juce::Array<XDSPCompilableComponent*>& modules,
                                              const std::vector<XSchematicResourceModule>& figures, bool perCore)
{
    for (size_t i = 0; i < figures.size() && static_cast<int>(i) < modules.size(); ++i)
        if (perCore)
            modules[static_cast<int>(i)]->XsetComponentDynamicModuleID(figures[i].dynamicID);
}

void XSchematicContainer::xrecalculateModuleResource(XBaseObject*) const
{
}

void XSchematicContainer::xlistenToModule(XBaseObject*, XModuleComponentListener*)
{
}

void XSchematicContainer::xupdateCardSystemModules()
{
}

void XSchematicContainer::xsetModuleHardwareChannels(XDSPModuleComponent*, unsigned short, unsigned short)
{
}

void XSchematicContainer::xapplyAvailablePhysicalIO(int, int, int)
{
}

bool XSchematicContainer::xisDSPIOModule(const XBaseObject* object)
{
    return dynamic_cast<const XDSPAudioIOModuleComponent*>(object) != nullptr
           || dynamic_cast<const XDSPNetworkIOModuleComponent*>(object) != nullptr
           || dynamic_cast<const XDSPLogicIOModuleComponent*>(object) != nullptr
           || dynamic_cast<const XDSPControlIOModuleComponent*>(object) != nullptr;
}

// ---- presets and current values -------------------------------------------------------------------

juce::Array<XCompilableComponent*> XSchematicContainer::xallModules() const
{
    juce::Array<XCompilableComponent*> modules;

    for (auto* module : { m_hardwareModule.get(), m_systemModule.get(), m_systemModuleCore2.get(), m_cpuModule.get() })
        if (module != nullptr)
            modules.add(module);

    for (auto* child : XgetAllChildrenArray())
        if (auto* module = dynamic_cast<XDSPModuleComponent*>(child))
            modules.add(module);

    return modules;
}

XCompilableComponent* XSchematicContainer::xfindModule(unsigned short componentID) const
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

bool XSchematicContainer::XsetCurrentValueToPreset(unsigned short preset)
{
    for (auto* module : xallModules())
        if (! module->XsetCurrentValueToPreset(preset))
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
    return module != nullptr && module->XsetDataValueToPreset(preset, moduleType, channel, aux, parameter, value);
}
