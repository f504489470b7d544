#pragma once
// What a DSP-capable device answers about its modules, its third-party control names and its
// presets is the sum of what its DSP schematics answer; every such device walks its schematics
// the same way.
#include "compilable/XDSPModuleComponent.h"
#include "compilable/XSchematicContainer.h"
#include "foundation/XLiteral.h"
#include "foundation/XLogger.h"
#include "image/XDSPOrvaneSchematic.h"

#include <cstring>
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

// ---- Modules: the first schematic holds the device's modules -----------------------------------

inline XDSPModuleComponent* xmodule(XSchematicContainer* schematic, unsigned short moduleID)
{
    return schematic != nullptr ? dynamic_cast<XDSPModuleComponent*>(schematic->XgetChildComponent(moduleID)) : nullptr;
}

inline juce::String XmoduleName(XSchematicContainer* first, unsigned short moduleID)
{
    return first != nullptr ? first->XgetChildComponentName(moduleID) : juce::String();
}

inline juce::String XmoduleParameterName(XSchematicContainer* first, unsigned short moduleID, unsigned char parameterID)
{
    const auto* module = xmodule(first, moduleID);
    return module != nullptr ? module->XgetModuleParameterName(parameterID) : juce::String();
}

inline void XmoduleParameterRange(XSchematicContainer* first, unsigned short moduleID, unsigned char parameterID, double& minimum,
                                  double& maximum, int& firstValue, int& secondValue, juce::String& unit)
{
    if (const auto* module = xmodule(first, moduleID))
        module->XgetModuleParameterRange(parameterID, minimum, maximum, firstValue, secondValue, unit);
}

// ---- Presets over every schematic -------------------------------------------------------------

inline void XapplyOfflinePreset(const Schematics& schematics, unsigned short preset)
{
    for (auto* schematic : schematics)
        schematic->XapplyOfflinePreset(preset);
}

inline bool XanyHasPreset(const Schematics& schematics, unsigned short preset)
{
    for (auto* schematic : schematics)
        if (schematic->XhasPresetDefined(preset))
            return true;
    return false;
}

inline bool XanyHasThirdParty(const Schematics& schematics)
{
    for (auto* schematic : schematics)
        if (schematic->Xhas3rdPartyConfigDefined())
            return true;
    return false;
}

/** False at the first schematic that fails. */
inline bool XsetCurrentValuesToPreset(const Schematics& schematics, unsigned short preset)
{
    for (auto* schematic : schematics)
        if (! schematic->XsetCurrentValueToPreset(preset))
            return false;
    return true;
}

inline bool XcopyPresetValues(const Schematics& schematics, unsigned short from, unsigned short to)
{
    for (auto* schematic : schematics)
        if (! schematic->XcopyPresetValues(from, to))
            return false;
    return true;
}

inline bool XremovePresetValues(const Schematics& schematics, unsigned short preset)
{
    for (auto* schematic : schematics)
        if (! schematic->XremovePresetValues(preset))
            return false;
    return true;
}
// ---- The schematic image of a compile ----------------------------------------------------------

/** Saves the compiled design into the device's transfer file and takes its bytes into the
    schematic image (with its hash); the transfer file goes in every case. On failure the
    message gains the device's line (70 the save, 68 the read, 71 + the internal error code a file
    gone after its save) and the status is an error. */
inline bool XstoreSchematicImage(XSchematicContainer* design, const juce::File& file, XDSPOrvaneSchematic* image,
                                 const juce::String& deviceName, const juce::String& logOrigin, const char* internalErrorCode,
                                 OrvaneResultStatus& status, juce::String& message)
{
    const auto line = [&deviceName](int id) { return XLiteral::XgetString(static_cast<XLiteralID>(id)) + deviceName + "\n"; };
    file.deleteFile();
    file.create();
    if (! design->XsaveSchematicXML(file, false))
    {
        file.deleteFile();
        message += line(70);
        status = OrvaneResultStatus_Error;
        return false;
    }
    if (! file.existsAsFile())
    {
        XLogger::Xlog(XLOG_ERROR, logOrigin + ": Schematic file missing after its save: " + file.getFullPathName());
        message += XLiteral::XgetString(static_cast<XLiteralID>(71)) + internalErrorCode + "\n";
        status = OrvaneResultStatus_Error;
        return false;
    }
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData(bytes))
    {
        file.deleteFile();
        message += line(68);
        status = OrvaneResultStatus_Error;
        return false;
    }
    unsigned char* buffer = image->XcreateSchematicBuffer(static_cast<std::uint32_t>(bytes.getSize()));
    if (buffer != nullptr && bytes.getSize() != 0)
        std::memcpy(buffer, bytes.getData(), bytes.getSize());
    image->XgenerateHash();
    file.deleteFile();
    return true;
}
} // namespace schematic_lists
