// The checks of a DSP schematic's modules against the device: processor, sampling rate,
// exclusive module types, counts of a type and the card configuration of the parent device.
#include "compilable/XSchematicContainer.h"

#include "compilable/XDSPCompilableComponent.h"

#include "model/XCardConnectivityComponent.h"

#include "foundation/XLiteral.h"
#include "foundation/XLogger.h"

namespace
{
constexpr auto C_internalErrorText = static_cast<XLiteralID>(71);
constexpr auto C_moduleTypeText = static_cast<XLiteralID>(122);
constexpr auto C_notSupportedText = static_cast<XLiteralID>(123);
constexpr auto C_rateNotSupportedText = static_cast<XLiteralID>(373);

/** The start of a module's line: its name, the module type and its description. */
juce::String moduleLine(const XDSPModuleComponent& module)
{
    // The text ends with the closing quote and no line break: the caller adds the reason it failed
    // and the newline.
    return "\"" + module.XgetComponentName() + "\" -- " + XLiteral::XgetString(C_moduleTypeText) + "\""
           + module.XgetObjectDefinitionDescription() + "\"";
}
} // namespace

// Runs through every module even after a failure, so one call collects a line for each failing
// module and rewrites all the validity flags. Text is appended to the message; what the caller put
// there stays.
bool XSchematicContainer::xcheckModules(const juce::String& processor, bool checkRate, juce::String& message)
{
    bool valid = true;
    const juce::String rate = xsamplingRateName(m_samplingRate);

    for (auto* child : XgetAllChildrenArray())
    {
        auto* module = dynamic_cast<XDSPModuleComponent*>(child);

        if (module == nullptr)
            continue;

        // Clears the result of an earlier check first, so that a module which failed before and
        // fits now does not stay marked invalid.
        module->XsetModuleValid(true);

        // The processor is tested before the rate, and a module that fails it gets no rate line:
        // each failing module adds one line.
        if (! module->XcheckValidModuleForDeviceProcessor(processor))
        {
            module->XsetModuleValid(false);
            message << moduleLine(*module) << XLiteral::XgetString(C_notSupportedText) << "\n";
            valid = false;
        }
        else if (checkRate && ! module->XcheckValidModuleForDeviceSamplingRate(m_samplingRate))
        {
            module->XsetModuleValid(false);
            message << moduleLine(*module) << XLiteral::XgetString(C_rateNotSupportedText) << rate << "\n";
            valid = false;
        }
    }

    return valid;
}

// A null device returns before any module is touched, so the validity flags keep their earlier
// values. The rate is tested only when the schematic's type is Dravik.
bool XSchematicContainer::XvalidateDSPModules(XSchematicDevice* device, XPhysicalDevice*, juce::String& message)
{
    if (device == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XSchematicContainer::XvalidateDSPModules: Null device passed in. Abort!");
        message << XLiteral::XgetString(C_internalErrorText) << "SCH0007" << "\n";
        return false;
    }

    return xcheckModules(device->XgetDevicePhysicalProcessorName(), m_dspType == OrvaneDSPType_Dravik, message);
}

// Here the rate is tested whatever the DSP type.
bool XSchematicContainer::XreValidateDSPModule(const juce::String& processor, juce::String& message)
{
    return xcheckModules(processor, true, message);
}

// Stops at the first module whose definition ID is listed. The name is written only then and is
// left as it was when the answer is true. Modules without a cached definition are passed over.
bool XSchematicContainer::XvalidateDSPModuleExclusiveID(const juce::Array<int>& ids, juce::String& name) const
{
    for (auto* child : XgetAllChildrenArray())
    {
        const auto* module = dynamic_cast<const XDSPModuleComponent*>(child);
        const XObjectDefinition* definition = module != nullptr ? module->XgetObjectDefinitionCache() : nullptr;

        if (definition != nullptr && ids.contains(static_cast<int>(definition->XgetDefinitionID())))
        {
            name = definition->XgetDefinitionDescription();
            return false;
        }
    }

    return true;
}

// True from the count upwards: with a count of 2, two modules of the type give true and one gives
// false. A count of 0 is true for an empty schematic too.
bool XSchematicContainer::XcheckDSPModuleCountReached(OrvaneObjectID id, unsigned int count) const
{
    unsigned int found = 0;

    for (auto* child : XgetAllChildrenArray())
        if (dynamic_cast<const XDSPModuleComponent*>(child) != nullptr && child->XgetObjectID() == id)
            ++found;

    return found >= count;
}

// With another DSP type, or a parent that is absent or has no card connectivity, there is nothing
// to check and the answer is true.
bool XSchematicContainer::XcheckParentDeviceCardConfig(OrvaneDSPSamplingRate rate, juce::String& message)
{
    auto* parent = m_dspType == OrvaneDSPType_Dravik ? dynamic_cast<XCardConnectivityComponent*>(XgetParent()) : nullptr;
    return parent == nullptr || parent->XcheckIOCardConfig(rate, message);
}

// Finds the parent as the check above does and does nothing where that check would pass for want
// of one.
void XSchematicContainer::XremoveInvalidParentDeviceCardConfig(OrvaneDSPSamplingRate rate)
{
    if (auto* parent = m_dspType == OrvaneDSPType_Dravik ? dynamic_cast<XCardConnectivityComponent*>(XgetParent()) : nullptr)
        parent->XremoveReplaceInvalidIOCardConfig(rate);
}
