/*
 * Loads module definitions from XML and answers queries about their cost, parameters and supported
 * hardware. Both module classes run their base load first and stop on id 0, then read their own
 * attributes and children. Parameters of either class pass through one helper, which checks the
 * number, takes ownership and records the load order. Costs sit in an array indexed by platform,
 * and the cost getters reach it through one bounds-checked accessor.
 */
#include "definitions/XDSPModuleDefinition.h"

#include "foundation/XLogger.h"

namespace
{
/** The seven values of a memory attribute, separated by white space; missing ones stay 0 and
    those beyond the seventh are ignored. */
void readSeven(const juce::XmlElement& element, const char* name, std::array<int, C_DSPMemoryTypeCount>& values,
               int (*parse)(const juce::String&))
{
    // Clearing first gives missing values their 0 and drops whatever an earlier element of the
    // same platform had left here.
    values.fill(0);
    juce::StringArray tokens;
    tokens.addTokens(element.getStringAttribute(name), true);
    // Consecutive white space yields empty tokens, which would shift the later values to the wrong
    // memory kind.
    tokens.removeEmptyStrings();
    for (int i = 0; i < tokens.size() && i < C_DSPMemoryTypeCount; ++i)
        values[static_cast<size_t>(i)] = parse(tokens[i]);
}

/** A parameter number as modules key it: the number taken as a signed 8-bit value (its low
    eight bits), valid from 0 to 127. */
std::int8_t parameterKey(unsigned int number)
{
    // Only the low eight bits count: 257 becomes key 1, while 130 becomes -126 and is refused by
    // storeParameter.
    return static_cast<std::int8_t>(static_cast<std::uint8_t>(number & 0xFFu));
}

/** Stores a loaded parameter under its number, or deletes it (logged) when the number is not a
    valid key or is taken. Answers the stored definition or null. */
template <class Parameter>
Parameter* storeParameter(std::unique_ptr<Parameter> parameter, unsigned int number,
                          std::map<std::int8_t, std::unique_ptr<Parameter>>& parameters, juce::Array<std::uint8_t>& numbers,
                          const char* caller)
{
    const std::int8_t key = parameterKey(number);
    // A refused parameter is deleted when the unique_ptr goes out of scope on return, so the
    // caller must not keep a pointer taken before the call.
    if (key < 0 || parameters.count(key) != 0)
    {
        XLogger::Xlog(XLOG_ERROR, juce::String(caller) + "->XloadXML: Duplicate parameter ID :" + juce::String(static_cast<int>(key)));
        return nullptr;
    }
    // The raw pointer is taken before the move empties the unique_ptr. It stays valid afterwards
    // because the map owns the same heap object.
    Parameter* stored = parameter.get();
    parameters.emplace(key, std::move(parameter));
    // The map sorts by key, so this list is what preserves the order of loading.
    numbers.add(static_cast<std::uint8_t>(key));
    return stored;
}
} // namespace

// ---- DSP and control-logic blocks ----------------------------------------------------------

unsigned int XDSPModuleDefinition::XloadXML(const juce::XmlElement* element)
{
    const unsigned int id = XConnectivityObjectDefinition::XloadXML(element);
    if (id == 0)
        return 0;

    m_supportedProcessors = element->getStringAttribute("SUPPORTED_PROCESSOR");
    m_excludedProcessors = element->getStringAttribute("EXCLUDED_PROCESSOR");
    m_excludedSamplingRates = element->getStringAttribute("EXCLUDED_SAMPLING_RATE");
    juce::StringArray exclusive;
    exclusive.addTokens(element->getStringAttribute("EXCLUSIVE_MOD_ID"), true);
    // Empty tokens are removed so that extra white space does not add IDs that nobody listed.
    exclusive.removeEmptyStrings();
    for (const auto& token : exclusive)
        m_exclusiveModuleIDs.add(xparseInteger(token));

    m_obsolete = xreadFlag(element, "OBSOLETE");
    m_signalSource = xreadFlag(element, "IS_SIGNAL_SOURCE");
    m_signalOutput = xreadFlag(element, "IS_SIGNAL_OUTPUT");
    m_usesAux = xreadFlag(element, "IS_USE_AUX");
    m_multiFrequency = xreadFlag(element, "IS_MULTI_FREQUENCY");
    m_definedParameters = xreadFlag(element, "DEFINED_PARAM");
    m_physicalIO = xreadFlag(element, "IS_PHYSICAL_IO");
    m_networkIO = xreadFlag(element, "IS_NETWORK_IO");
    m_xioNetworkIO = xreadFlag(element, "IS_XIO_NETWORK_IO");
    m_noPreset = xreadFlag(element, "NO_PRESET");
    m_exportConfig = xreadFlag(element, "SUPPORT_EXPORT_CONFIG");

    // Each cost element rewrites every field of its platform's entry, so when several are present
    // the last one counts as a whole and nothing is merged.
    for (const auto* cost : element->getChildWithTagNameIterator("DSP_PELLANOR_MIPS"))
        xloadCost(*cost, m_costs[OrvaneDSPType_Pellanor]);
    for (const auto* cost : element->getChildWithTagNameIterator("DSP_DRAVIK_MIPS"))
        xloadCost(*cost, m_costs[OrvaneDSPType_Dravik]);

    // Numbers and texts are added in pairs and in ascending order within one element, so both
    // lists share their indices. The delays below follow the same pattern.
    for (const auto* frequency : element->getChildWithTagNameIterator("DSP_FREQUENCY"))
        for (int n = 1; n <= 32; ++n)
            if (xreadFlag(frequency, "FRQ_" + juce::String(n)))
            {
                m_frequencies.add(n);
                m_frequencyTexts.add(juce::String(n));
            }
    for (const auto* delay : element->getChildWithTagNameIterator("DSP_DELAY"))
        for (int n = 1; n <= 8; ++n)
            if (xreadFlag(delay, "DELAY_" + juce::String(n)))
            {
                m_delays.add(n);
                m_delayTexts.add(juce::String(n));
            }

    // DSP parameters are stored before the control ones and both share one number space, so a
    // CTL_PARAMETER that repeats a DSP_PARAMETER number is the one refused.
    for (const auto* child : element->getChildWithTagNameIterator("DSP_PARAMETER"))
    {
        auto parameter = std::make_unique<XDSPParameterDefinition>();
        const unsigned int number = parameter->XloadXML(child);
        // The template argument is spelled out because the pointer is to a derived type: deduction
        // would see two different types in the pointer and the map, while naming the base lets the
        // unique_ptr convert.
        storeParameter<XParameterDefinition>(std::move(parameter), number, m_parameters, m_parameterIDs, "XDSPModuleDefinition");
    }
    for (const auto* child : element->getChildWithTagNameIterator("CTL_PARAMETER"))
    {
        auto parameter = std::make_unique<XCTLParameterDefinition>();
        const unsigned int number = parameter->XloadXML(child);
        storeParameter<XParameterDefinition>(std::move(parameter), number, m_parameters, m_parameterIDs, "XDSPModuleDefinition");
    }
    return id;
}

void XDSPModuleDefinition::xloadCost(const juce::XmlElement& element, XDSPModuleCost& cost)
{
    cost.channelOnly = xreadFlag(&element, "CH_ONLY");
    cost.mipsHardcoded = xreadFlag(&element, "MIPS_HARDCODE");
    cost.mipsBase = xreadInteger(&element, "MIPS_BASE", 0);
    cost.mipsFirstChannel = xreadInteger(&element, "MIPS_1_CH", 0);
    cost.mipsAddedChannel = xreadInteger(&element, "MIPS_ADD_CH", 0);
    cost.dataMemoryHardcoded = xreadFlag(&element, "DM_HARDCODE");
    cost.perCoreLimit = xreadInteger(&element, "PER_CORE_LIMIT", 0);
    cost.singleMips = xreadFlag(&element, "SINGLE_MIPS");
    cost.singleMipsGroup = xreadInteger(&element, "SINGLE_MIPS_GROUP", 0);
    readSeven(element, "SINGLE_DM_BASE", cost.singleDataMemoryBase, &xparseInteger);
    cost.singleDataMemoryGroup = xreadInteger(&element, "SINGLE_DM_GROUP", 0);
    readSeven(element, "MEM_BASE", cost.memoryBase, &xparseInteger);
    readSeven(element, "MEM_1_CH", cost.memoryFirstChannel, &xparseInteger);
    readSeven(element, "MEM_ADD_CH", cost.memoryAddedChannel, &xparseInteger);
}

const XDSPModuleCost& XDSPModuleDefinition::xcost(OrvaneDSPType platform) const
{
    // A zeroed entry that lives as long as the program, so that a reference can be returned for an
    // unknown platform and the getters need no check of their own.
    static const XDSPModuleCost none {};
    if (platform < 0 || platform >= C_DSPPlatformCount)
        return none;
    return m_costs[static_cast<size_t>(platform)];
}

int XDSPModuleDefinition::XgetMemBase(OrvaneDSPType platform, int memoryType) const
{
    // The memory kind is checked here, before it indexes the array; the platform is checked inside
    // xcost. The two getters below divide the work in the same way.
    return memoryType >= 0 && memoryType < C_DSPMemoryTypeCount ? xcost(platform).memoryBase[static_cast<size_t>(memoryType)] : 0;
}

int XDSPModuleDefinition::XgetMem1Channel(OrvaneDSPType platform, int memoryType) const
{
    return memoryType >= 0 && memoryType < C_DSPMemoryTypeCount ? xcost(platform).memoryFirstChannel[static_cast<size_t>(memoryType)] : 0;
}

int XDSPModuleDefinition::XgetMemAddChannel(OrvaneDSPType platform, int memoryType) const
{
    return memoryType >= 0 && memoryType < C_DSPMemoryTypeCount ? xcost(platform).memoryAddedChannel[static_cast<size_t>(memoryType)] : 0;
}

XParameterDefinition* XDSPModuleDefinition::XgetParameterDefinition(std::uint8_t parameterID) const
{
    // Uses the same signed conversion as storing. An ID such as 200 turns into -56, and since
    // negative keys are never stored the search ends in null.
    const auto found = m_parameters.find(static_cast<std::int8_t>(parameterID));
    return found != m_parameters.end() ? found->second.get() : nullptr;
}

bool XDSPModuleDefinition::XisModuleSupportByProcessor(const juce::String& processor) const
{
    if (processor.isEmpty())
        return false;
    // The parentheses make the search match a whole name, and the comparison is case-sensitive.
    const juce::String listed = "(" + processor + ")";
    // A supported list settles the answer alone: with "(A)" supported, B is refused even if the
    // excluded list is empty, and the excluded list is not looked at.
    if (m_supportedProcessors.isNotEmpty())
        return m_supportedProcessors.contains(listed);
    if (m_excludedProcessors.isNotEmpty())
        return ! m_excludedProcessors.contains(listed);
    return true;
}

bool XDSPModuleDefinition::XisModuleSupportSamplingRate(OrvaneDSPSamplingRate rate) const
{
    // Kept as the library files expect it: the rate's number anywhere in the text excludes it.
    if (m_excludedSamplingRates.isEmpty())
        return true;
    return ! m_excludedSamplingRates.contains(juce::String(static_cast<int>(rate)));
}

// ---- Definition-driven DSP modules ---------------------------------------------------------

unsigned int XAWDSPModuleDefinition::XloadXML(const juce::XmlElement* element)
{
    // This class derives from the plain object definition, so no IO points, costs or processor
    // lists are read for it.
    const unsigned int id = XObjectDefinition::XloadXML(element);
    if (id == 0)
        return 0;
    m_channelParameterName = element->getStringAttribute("CHANNEL_PARAM");
    for (const auto* child : element->getChildWithTagNameIterator("AW_DSP_PARAMETER"))
    {
        auto parameter = std::make_unique<XAWDSPParameterDefinition>();
        const unsigned int number = parameter->XloadXML(child);
        // Only a stored parameter enters the handle index, so the index never points to one that
        // was refused and deleted. Its pointers do not own; m_parameters does. emplace keeps the
        // first entry when a handle comes again, though the later parameter can still be reached
        // by number.
        if (auto* stored = storeParameter(std::move(parameter), number, m_parameters, m_parameterIDs, "XAWDSPModuleDefinition"))
            m_parametersByHandle.emplace(static_cast<juce::uint64>(stored->XgetAWHandle().hashCode64()), stored);
    }
    return id;
}

bool XAWDSPModuleDefinition::XupdateXML(juce::FileOutputStream* stream)
{
    return XObjectDefinition::XupdateXML(stream);
}

void XAWDSPModuleDefinition::XcloneObject(XObjectDefinition* target)
{
    XObjectDefinition::XcloneObject(target);
}

XAWDSPParameterDefinition* XAWDSPModuleDefinition::XgetParameterDefinition(std::uint8_t parameterID) const
{
    // The cast must match the one made when storing, as in the lookup of XDSPModuleDefinition.
    const auto found = m_parameters.find(static_cast<std::int8_t>(parameterID));
    return found != m_parameters.end() ? found->second.get() : nullptr;
}

XAWDSPParameterDefinition* XAWDSPModuleDefinition::XgetParameterDefinition(const juce::String& handle) const
{
    // The index holds the 64-bit hash of the handle and not its text, so this line and the
    // insertion in XloadXML must compute the key in the same way.
    const auto found = m_parametersByHandle.find(static_cast<juce::uint64>(handle.hashCode64()));
    return found != m_parametersByHandle.end() ? found->second : nullptr;
}
