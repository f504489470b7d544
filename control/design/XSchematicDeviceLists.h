#pragma once
// What a DSP-capable device answers about its third-party control names and its presets is the
// sum of what its DSP schematics answer; every such device walks its schematics the same way.
#include "compilable/XSchematicContainer.h"
#include "identity/XUniqueName.h"

namespace schematic_lists
{
using Schematics = juce::Array<XSchematicContainer*>;

inline void XaddThirdPartyCount(const Schematics& schematics, unsigned int& count)
{
    for (auto* schematic : schematics)
        schematic->Xcheck3rdPartyControlConfigCount(count);
}

inline void XregenerateThirdPartyNames(const Schematics& schematics, XUniqueName& names)
{
    names.Xcleanup();
    for (auto* schematic : schematics)
        schematic->Xregenerate3rdPartyControlNameChecker(names);
}

inline void XfillThirdPartyList(const Schematics& schematics, juce::Array<XDSP3rdPartyConfigData*>& list, int componentID,
                                const juce::String& deviceName)
{
    int sequence = 0;
    for (auto* schematic : schematics)
        schematic->XfillSchematic3rdPartyControlConfigList(list, sequence, componentID, deviceName);
}

inline void XfillPresetList(const Schematics& schematics, juce::Array<XModuleValue*>& list, unsigned short preset,
                            const juce::String& deviceName)
{
    for (auto* schematic : schematics)
        schematic->XfillSchematicPresetList(list, preset, deviceName);
}

/** False at the first schematic that refuses the name. */
inline bool XsetThirdParty(const Schematics& schematics, int parameterKey, unsigned short moduleID, juce::String& name,
                           XUniqueName& names, unsigned int& count)
{
    for (auto* schematic : schematics)
        if (! schematic->Xset3rdPartyControlConfig(parameterKey, moduleID, name, names, count))
            return false;
    return true;
}

inline bool XremoveThirdParty(const Schematics& schematics, int parameterKey, unsigned short moduleID, XUniqueName& names,
                              unsigned int& count)
{
    for (auto* schematic : schematics)
        if (! schematic->Xremove3rdPartyControlConfig(parameterKey, moduleID, names, count))
            return false;
    return true;
}
} // namespace schematic_lists
