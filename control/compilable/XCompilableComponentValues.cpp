// The values of a compilable module: current values built from the module definition, their
// listeners, the 200 preset slots, the parameter copy buffer and the count of limited
// parameters.
#include "compilable/XCompilableComponent.h"

#include "compilable/XDeviceParameterValues.h"

#include "definitions/XDSPModuleDefinition.h"
#include "foundation/XLogger.h"
#include "parameter/XDSPOrvaneParameterID.h"

#include <algorithm>
#include <cstdint>

namespace
{
const juce::String C_generationText("XCompilableComponent::xreGenerateCurrentValueList: ");

void logError(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}

// Accepts 0 up to one below the slot count, so with 200 slots 199 passes while 200 and -1 fail.
// Code that indexes m_presets directly checks this first, because the index is cast to size_t and
// a negative slot would become a huge one.
bool isSlot(int slot)
{
    return slot >= 0 && slot < XModulePreset::C_presetSlotCount;
}
} // namespace

// ---- current values -------------------------------------------------------------------------

bool XCompilableComponent::XgetCurrentValue(int32_t key, juce::var& value) const
{
    // Before the first generation there are no current values. The call then returns false and
    // leaves value as the caller passed it.
    return m_currentValues != nullptr && m_currentValues->XgetValue(key, value);
}

bool XCompilableComponent::XgetCurrentValue(unsigned char moduleType, unsigned char channel, unsigned char aux,
                                            unsigned char param, juce::var& value) const
{
    // The four bytes are packed into one key, so both forms share the lookup and its null check.
    return XgetCurrentValue(XDSPParameterDescription::XcomputeParamKey(moduleType, channel, aux, param), value);
}

bool XCompilableComponent::XsetCurrentValue(int32_t key, const juce::var& value)
{
    // With no value set to write into, nothing is stored, no listener is told and the module is
    // not marked modified.
    if (m_currentValues == nullptr)
        return false;
    m_currentValues->XsetValue(key, value);
    xtellValueListeners(static_cast<uint32_t>(key), false);
    return true;
}

bool XCompilableComponent::XsetCurrentValue(unsigned char moduleType, unsigned char channel, unsigned char aux,
                                            unsigned char param, const juce::var& value)
{
    return XsetCurrentValue(XDSPParameterDescription::XcomputeParamKey(moduleType, channel, aux, param), value);
}

// Tells the listeners about one key, or about the whole set when all is true, in which case the
// callers here pass key 0. It also marks the parent modified, so code that must not leave the
// module looking edited has to change values without coming through here.
void XCompilableComponent::xtellValueListeners(uint32_t key, bool all)
{
    // Walking from the end lets a listener remove itself inside its callback without another one
    // being skipped.
    for (int i = m_valueListeners.size(); --i >= 0;)
        m_valueListeners.getUnchecked(i)->XcurrentValueUpdatedHandler(key, all);
    XpropagateParentModifiedState(true);
}

// Counts the steps of the walk in xreGenerateCurrentValueList without making it, so the limits
// here have to stay in line with the loop bounds there. With 2 in groups, 4 out groups and 10
// parameters it gives (2 + 1) * 4 * 10 = 120. Without a definition there is nothing to walk and
// the answer is 0.
std::int64_t XCompilableComponent::XdefaultValueSteps() const
{
    const auto* definition = XgetModuleDefinition();
    if (definition == nullptr)
        return 0;
    const auto channels = static_cast<std::int64_t>(std::min(std::max(1, XgetNumberOfInGroup()), C_maxKeyedGroups));
    // Modules without out groups are walked by band instead: 0 out groups and 5 bands give 5, and
    // neither gives 1, so the product does not drop to 0 for lack of groups.
    const auto aux = static_cast<std::int64_t>(
        std::min(std::max(1, XgetNumberOfOutGroup() > 0 ? XgetNumberOfOutGroup() : m_bands), C_maxKeyedGroups));
    return (channels + 1) * aux * static_cast<std::int64_t>(definition->XgetParameterIDList().size());
}

// Brings the current values in line with the definition and group counts. If the shape is
// unchanged, the existing set is edited in place: a plain call only adds missing values, reset
// writes defaults over all walked values, and a device ID writes the read-back candidate. If the
// shape changed, a second set is built, surviving values are moved into it, and it then replaces
// the old one. Listeners are not told here; that is left to the callers.
void XCompilableComponent::xreGenerateCurrentValueList(bool reset, bool fromDevice, std::uint64_t deviceID)
{
    const auto* definition = XgetModuleDefinition();
    if (definition == nullptr)
    {
        logError(C_generationText + "Module definition not found");
        return;
    }

    // The counts come from a file while its load is under way: a parent that bounds the load
    // counts the walk before it is made, and one it refuses is not made.
    if (m_valuesRefused)
        return;
    if (auto* budget = dynamic_cast<XCompilableLoadBudget*>(XgetParent());
        budget != nullptr && ! budget->XmayBuildLoadedValues(XdefaultValueSteps()))
    {
        // The refusal is remembered, so later calls return above without asking the parent again.
        m_valuesRefused = true;
        return;
    }

    const int channels = std::max(1, XgetNumberOfInGroup());
    // Same fallback from out groups to bands as in XdefaultValueSteps, but not yet capped, since
    // the uncapped counts are what the shape is compared by.
    const int aux = std::max(1, XgetNumberOfOutGroup() > 0 ? XgetNumberOfOutGroup() : m_bands);
    const auto& parameters = definition->XgetParameterIDList();
    // The shape is the channel, aux and parameter counts of the last completed build. Going from 2
    // to 4 in groups forces a rebuild, while a call with equal counts works on the existing set.
    const bool rebuild = m_currentValues == nullptr || m_shapeChannels != channels || m_shapeAux != aux
                         || m_shapeParams != parameters.size();
    // A device ID of 0 means no device, so such a call behaves like a plain one.
    const bool fromProxies = fromDevice && deviceID != 0;
    // The read-back looks each value up by the key the device's mirrors are kept under.
    XDeviceParameterValueSource* const source = ! reset && fromProxies ? XDeviceParameterValueSource::XgetSource() : nullptr;
    XDSPOrvaneParameterID key;
    key.XsetModuleDefinitionName(XgetModuleDefinitionName());
    key.XsetDSPDeviceType(XgetDSPDeviceType());

    std::unique_ptr<XModulePreset> rebuilt;
    if (rebuild)
    {
        // The new set grows beside the old one. If it cannot be created, the method leaves before
        // any value has been detached, and the current values stay whole.
        rebuilt = xnewPreset();
        if (rebuilt == nullptr)
            return;
        rebuilt->XsetPresetID(XModulePreset::C_currentValuesID);
    }

    // Beyond 256 groups the walk would only name keys it named before (and set a value it kept
    // back to its default): it covers the first 256, and the channel values of the module as a
    // whole come after them.
    const int walkedChannels = std::min(channels, C_maxKeyedGroups);
    const int walkedAux = std::min(aux, C_maxKeyedGroups);
    // The bound is inclusive, giving one pass more than there are channels: with 2 channels i runs
    // 0, 1, 2. The duplication policy decides which of these passes a parameter takes part in.
    for (int i = 0; i <= walkedChannels; ++i)
        for (int j = 0; j < walkedAux; ++j)
            for (const std::uint8_t p : parameters)
            {
                const auto* parameter = definition->XgetParameterDefinition(p);
                if (parameter == nullptr)
                {
                    logError(C_generationText + "Not able to locate parameter Definition for ID:" + juce::String(p));
                    continue;
                }
                // Filled in by the policy check below, which picks the channel byte to store
                // under. The loop index i is not used as the channel directly.
                unsigned char channel = 0;
                if (! parameter->XisCurrentValueParameter()
                    || ! XselectedByDuplicationPolicy(parameter->XgetDuplicationPolicy(), i, walkedChannels, j, channel))
                    continue;

                const auto moduleType = static_cast<unsigned char>(parameter->XgetModType());
                const auto auxByte = static_cast<unsigned char>(j);
                // The default is the starting point. If the device source leaves the candidate
                // untouched, the default is what gets used.
                juce::var candidate = parameter->XgetDefaultRawValue();
                if (source != nullptr)
                {
                    key.XsetDravikProcessorType(XdetermineDravikProcessType(parameter->XgetDefaultValueType()));
                    key.XsetDevicePhysicalID(deviceID);
                    key.XsetModulePermID(XgetComponentID());
                    key.XsetDSPModType(moduleType);
                    key.XsetDSPChannelID(channel);
                    key.XsetDSPAuxID(auxByte);
                    key.XsetDSPParamID(p);
                    // The proxy key is derived from the fields set above, so it has to be
                    // regenerated after the last of them and before the lookup. The key object is
                    // reused between parameters, and a skipped regeneration would look up the
                    // previous one.
                    key.XregenerateProxyKey();
                    source->XgetExistingParameterValue(deviceID, &key, candidate);
                }

                if (rebuild)
                {
                    // Detaching takes the value out of the old set and hands its ownership to this
                    // code. It then passes to the rebuilt set, or is deleted if that set does not
                    // take it. Without a reset the value keeps what it held, so a change of group
                    // count does not lose settings for groups that still exist.
                    XModuleValue* kept = m_currentValues != nullptr ? m_currentValues->XdetachValue(moduleType, channel, auxByte, p) : nullptr;
                    if (kept != nullptr)
                    {
                        if (reset)
                            kept->XsetValue(candidate);
                        if (! rebuilt->XaddValue(kept))
                            delete kept;
                    }
                    else if (! rebuilt->XsetValue(moduleType, channel, auxByte, p, candidate))
                        logError(C_generationText + "Error setting new parameter ID:" + juce::String(p));
                    continue;
                }

                // A missing value is created, then reset, then read back: every step that applies
                // sets the same candidate, so the first one does; its failure is logged with its
                // own line.
                const auto failed = [&](const char* line) {
                    logError(C_generationText + line + XgetComponentName() + "(" + XgetModuleDefinitionName() + ")" + " Channel:"
                             + juce::String(channel) + " Parameter ID:" + juce::String(p));
                };
                if (! m_currentValues->XhasValueDefined(moduleType, channel, auxByte, p)
                    && ! m_currentValues->XsetValue(moduleType, channel, auxByte, p, candidate))
                    failed("Error creating current value :");
                else if (reset && ! m_currentValues->XsetValue(moduleType, channel, auxByte, p, candidate))
                    failed("Error resetting current value :");
                else if (fromProxies && ! m_currentValues->XsetValue(moduleType, channel, auxByte, p, candidate))
                    failed("Error settinbg current value from proxy :");
            }

    if (! rebuild)
        return;

    // Values that were not detached belong to groups or parameters the new shape no longer has,
    // and they go away with the old set here.
    xclearModuleCurrentValue();
    m_currentValues = std::move(rebuilt);
    // Recorded only once the new set is in place. A build that was abandoned earlier leaves the
    // old shape standing, so the next call tries again.
    m_shapeChannels = channels;
    m_shapeAux = aux;
    m_shapeParams = parameters.size();
    // Has to follow the swap, because the presets are cleaned up against m_currentValues and must
    // see the new set.
    xreGeneratePresetValueList();
}

void XCompilableComponent::xreGeneratePresetValueList()
{
    if (m_currentValues == nullptr)
        return;
    for (auto& preset : m_presets)
        if (preset != nullptr)
            preset->XcleanupPresetValueSet(*m_currentValues);
}

void XCompilableComponent::xclearModuleCurrentValue()
{
    m_currentValues.reset();
}

// Puts parameters that presets do not cover back to their defaults for one channel, always at aux
// 0. Only duplication policies 2 and 5 take part, and parameters that support presets keep their
// values. Listeners are told by the caller.
void XCompilableComponent::xreGenerateNoPresetValueForChannel(unsigned char channel)
{
    const auto* definition = XgetModuleDefinition();
    if (definition == nullptr || m_currentValues == nullptr)
    {
        logError(C_generationText + "Module definition not found");
        return;
    }

    for (const std::uint8_t p : definition->XgetParameterIDList())
    {
        const auto* parameter = definition->XgetParameterDefinition(p);
        if (parameter == nullptr)
        {
            logError(C_generationText + "Not able to locate parameter Definition for ID:" + juce::String(p));
            continue;
        }
        const int policy = parameter->XgetDuplicationPolicy();
        if (! parameter->XsupportPresetSetting() && (policy == 2 || policy == 5)
            && ! m_currentValues->XsetValue(static_cast<unsigned char>(parameter->XgetModType()), channel, 0, p,
                                            parameter->XgetDefaultRawValue()))
            logError(C_generationText + "Error setting parameter ID:" + juce::String(p));
    }
}

// The import comes after the reset, so the defaults cannot overwrite anything it puts into the
// current values. Listeners are told last and once, when the values are final.
void XCompilableComponent::XapplyDefaultValueToModule()
{
    xreGenerateCurrentValueList(true);
    ximportDefinedParameters();
    xtellValueListeners(0, true);
}

bool XCompilableComponent::XsetCurrentValueFromPhysicalDevice(std::uint64_t deviceID)
{
    // Tells no listener and marks nothing modified: the values come from the device the panel
    // controls follow while online, and taking them back changes nothing a user made.
    xreGenerateCurrentValueList(false, true, deviceID);
    return true;
}

void XCompilableComponent::XresetNoPresetValueParamToModule(unsigned char channel)
{
    xreGenerateNoPresetValueForChannel(channel);
    xtellValueListeners(0, true);
}

// ---- preset slots ---------------------------------------------------------------------------

XModulePreset* XCompilableComponent::xcreateEmptyPreset(int slot)
{
    if (! isSlot(slot))
    {
        logError("XCompilableComponent::xcreateEmptyPreset: Invalid Preset ID:" + juce::String(slot));
        return nullptr;
    }
    // Whatever the slot held is destroyed by the assignment, so pointers to the earlier preset
    // become invalid. The slot owns the new preset and the returned pointer is only borrowed.
    auto& held = m_presets[static_cast<size_t>(slot)];
    held = xnewPreset();
    if (held == nullptr)
    {
        logError("XCompilableComponent::xcreateEmptyPreset: Error creating Preset ID:" + juce::String(slot));
        return nullptr;
    }
    held->XsetPresetID(static_cast<unsigned short>(slot));
    return held.get();
}

// An existing preset is returned with its values intact, so single values can be added to it. A
// fresh one is made only when the slot is empty.
XModulePreset* XCompilableComponent::xpresetForStoring(int slot)
{
    if (auto* preset = XgetPreset(slot))
        return preset;
    return xcreateEmptyPreset(slot);
}

bool XCompilableComponent::XhasPresetDefined(int slot, int32_t key) const
{
    const auto* preset = XgetPreset(slot);
    return preset != nullptr && preset->XhasValueDefined(key);
}

bool XCompilableComponent::XgetPresetValue(int slot, int32_t key, juce::var& value) const
{
    const auto* preset = XgetPreset(slot);
    return preset != nullptr && preset->XgetValue(key, value);
}

bool XCompilableComponent::XhasPresetDefined(int slot, unsigned char moduleType, unsigned char channel, unsigned char aux,
                                             unsigned char param) const
{
    return XhasPresetDefined(slot, XDSPParameterDescription::XcomputeParamKey(moduleType, channel, aux, param));
}

bool XCompilableComponent::XgetPresetValue(int slot, unsigned char moduleType, unsigned char channel, unsigned char aux,
                                           unsigned char param, juce::var& value) const
{
    return XgetPresetValue(slot, XDSPParameterDescription::XcomputeParamKey(moduleType, channel, aux, param), value);
}

void XCompilableComponent::XclearPreset(int slot)
{
    if (isSlot(slot))
        m_presets[static_cast<size_t>(slot)].reset();
}

// Copying an empty source clears the target and counts as success: if slot 3 is empty, copying 3
// to 7 empties 7 and returns true. An invalid target returns false.
bool XCompilableComponent::XcopyPreset(int sourceSlot, int targetSlot)
{
    const auto* source = XgetPreset(sourceSlot);
    if (source != nullptr && ! source->XisEmpty() && isSlot(targetSlot))
    {
        if (auto* target = xpresetForStoring(targetSlot))
        {
            target->XcopyPreset(*source);
            return true;
        }
        logError("XDSPModuleComponent::XcopyPreset: Error copying Preset to ID:" + juce::String(targetSlot));
        return false;
    }
    if (! isSlot(targetSlot))
        return false;
    XclearPreset(targetSlot);
    return true;
}

void XCompilableComponent::XapplyPreset(int slot)
{
    const auto* preset = XgetPreset(slot);
    // An empty slot changes nothing, so listeners stay untold and the module is not marked
    // modified.
    if (preset == nullptr || m_currentValues == nullptr)
        return;
    preset->XapplyPreset(*m_currentValues);
    xtellValueListeners(0, true);
}

bool XCompilableComponent::XsetCurrentValueToPreset(int slot)
{
    // A module without preset support has nothing to store, which counts as success so that
    // callers storing many modules are not stopped by it.
    if (! XsupportPresetSetting())
        return true;
    if (m_currentValues == nullptr)
    {
        logError("XCompilableComponent::XsetCurrentValueToPreset: Current value does not exists!");
        return false;
    }
    auto* preset = xpresetForStoring(slot);
    if (preset == nullptr)
    {
        // An invalid slot was already logged by xcreateEmptyPreset, so only a failure on a valid
        // slot is logged here.
        if (isSlot(slot))
            logError("XCompilableComponent::XsetCurrentValueToPreset: Error copying Preset ID:" + juce::String(slot));
        return false;
    }
    preset->XcopyPreset(*m_currentValues);
    return true;
}

bool XCompilableComponent::XsetCurrentValueToPreset(int slot, int32_t key)
{
    juce::var value;
    // The value is read before the slot is touched. Otherwise an unknown key would leave a new
    // empty preset behind.
    if (! XgetCurrentValue(key, value))
        return false;
    auto* preset = xpresetForStoring(slot);
    return preset != nullptr && preset->XsetValue(key, value);
}

bool XCompilableComponent::XsetCurrentValueToPreset(int slot, unsigned char moduleType, unsigned char channel, unsigned char aux,
                                                    unsigned char param)
{
    return XsetCurrentValueToPreset(slot, XDSPParameterDescription::XcomputeParamKey(moduleType, channel, aux, param));
}

// Stores the given value in the slot without reading or changing the current values, and without
// telling listeners.
bool XCompilableComponent::XsetDataValueToPreset(int slot, unsigned char moduleType, unsigned char channel, unsigned char aux,
                                                 unsigned char param, const juce::var& value)
{
    auto* preset = xpresetForStoring(slot);
    return preset != nullptr && preset->XsetValue(moduleType, channel, aux, param, value);
}

bool XCompilableComponent::XremovePresetValues(int slot)
{
    XclearPreset(slot);
    return true;
}

bool XCompilableComponent::XremovePresetValues(int slot, int32_t key)
{
    auto* preset = XgetPreset(slot);
    if (preset == nullptr || ! preset->XhasValueDefined(key))
        return false;
    // The result is kept in a local because removing the last value also destroys the preset.
    // Clearing the slot then makes it read as undefined instead of holding an empty preset.
    const bool removed = preset->XremoveValue(key);
    if (removed && preset->XisEmpty())
        XclearPreset(slot);
    return removed;
}

bool XCompilableComponent::XremovePresetValues(int slot, unsigned char moduleType, unsigned char channel, unsigned char aux,
                                               unsigned char param)
{
    return XremovePresetValues(slot, XDSPParameterDescription::XcomputeParamKey(moduleType, channel, aux, param));
}

void XCompilableComponent::XfillModulePresetList(juce::Array<XModuleValue*>& list, int slot, const juce::String& ownerName) const
{
    if (const auto* preset = XgetPreset(slot))
        preset->XfillPresetList(list, ownerName, XgetComponentName(), XgetModuleDefinition());
}

// ---- copy buffer and counts -----------------------------------------------------------------

bool XCompilableComponent::XsetCurrentValueToParamCopyBuffer() const
{
    const auto* definition = XgetModuleDefinition();
    if (definition == nullptr || m_currentValues == nullptr)
        return false;
    // The buffer is shared between modules, so filling it replaces what another module copied
    // before. The method can be const because the module itself does not change.
    auto& buffer = C_globalModuleParamCopyBuffer;
    buffer.XcleanupPresetValues();
    // The module name and raw group counts go in with the values, since
    // XsameAsGlobalParamCopyBuffer compares exactly these four.
    buffer.XsetBufferInfo(definition->XgetDefinitionName(), XgetNumberOfInGroup(), XgetNumberOfOutGroup(), m_bands);
    buffer.XcopyPreset(*m_currentValues);
    return true;
}

bool XCompilableComponent::XsameAsGlobalParamCopyBuffer() const
{
    const auto* definition = XgetModuleDefinition();
    if (definition == nullptr)
        return false;
    juce::String name;
    int inGroups = 0, outGroups = 0, bands = 0;
    C_globalModuleParamCopyBuffer.XgetBufferInfo(name, inGroups, outGroups, bands);
    // All four must match exactly: values copied from a module with 2 in and 4 out groups do not
    // fit one with 4 in and 2 out, even if the name is the same.
    return name == definition->XgetDefinitionName() && inGroups == XgetNumberOfInGroup() && outGroups == XgetNumberOfOutGroup()
           && bands == m_bands;
}

int XCompilableComponent::XcheckNumberOfLimitedPowerDSPParameter() const
{
    const auto* definition = XgetModuleDefinition();
    if (definition == nullptr || m_currentValues == nullptr)
        return 0;
    int count = 0;
    for (const std::uint8_t p : definition->XgetParameterIDList())
        if (const auto* parameter = dynamic_cast<const XDSPParameterDefinition*>(definition->XgetParameterDefinition(p));
            parameter != nullptr && parameter->XisLimitedOnParameter())
            count += m_currentValues->XcheckNumberOfParametersWithValue1(p);
    return count;
}
