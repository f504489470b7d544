#pragma once
// Module definitions: a DSP block or a control-logic block (XDSPModuleDefinition, with its IO
// points, capability flags, the processors and sampling rates it runs on, its cost per DSP
// platform, band and delay choices and its parameters), and a definition-driven DSP module
// (XAWDSPModuleDefinition, whose parameters are also reached by their handle names).
//
// Parameters are numbered by a signed 8-bit value, the low eight bits of the number a row
// gives: one that makes a negative value (128 to 255 modulo 256), or one already taken, is
// refused (logged with that value) without failing the module.
#include "definitions/XConnectivityObjectDefinition.h"
#include "definitions/XParameterDefinition.h"

#include "identity/OrvaneDeviceEnums.h"
#include "parameter/OrvaneParameterTypes.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>

/** The memory kinds whose cost a module gives per DSP platform. */
constexpr int C_DSPMemoryTypeCount = 7;

/** What a module costs on one DSP platform (child DSP_PELLANOR_MIPS or DSP_DRAVIK_MIPS). */
struct XDSPModuleCost
{
    bool channelOnly = false;                               // CH_ONLY
    bool mipsHardcoded = false;                             // MIPS_HARDCODE
    int mipsBase = 0;                                       // MIPS_BASE
    int mipsFirstChannel = 0;                               // MIPS_1_CH
    int mipsAddedChannel = 0;                               // MIPS_ADD_CH
    bool dataMemoryHardcoded = false;                       // DM_HARDCODE
    int perCoreLimit = 0;                                   // PER_CORE_LIMIT
    bool singleMips = false;                                // SINGLE_MIPS
    int singleMipsGroup = 0;                                // SINGLE_MIPS_GROUP
    std::array<int, C_DSPMemoryTypeCount> singleDataMemoryBase {}; // SINGLE_DM_BASE
    int singleDataMemoryGroup = 0;                          // SINGLE_DM_GROUP
    std::array<int, C_DSPMemoryTypeCount> memoryBase {};    // MEM_BASE
    std::array<int, C_DSPMemoryTypeCount> memoryFirstChannel {}; // MEM_1_CH
    std::array<int, C_DSPMemoryTypeCount> memoryAddedChannel {}; // MEM_ADD_CH
};

class XDSPModuleDefinition : public XConnectivityObjectDefinition
{
public:
    static constexpr int C_DSPPlatformCount = 2;

    XDSPModuleDefinition() = default;
    ~XDSPModuleDefinition() override = default;

    /** The connectivity load; when it succeeds, the module's attributes, costs, choices and
        parameters (DSP_PARAMETER children, then CTL_PARAMETER children). */
    unsigned int XloadXML(const juce::XmlElement* element) override;

    bool XisObsolute() const { return m_obsolete; }
    bool XisSource() const { return m_signalSource; }
    bool XisOutput() const { return m_signalOutput; }
    bool XisUseAux() const { return m_usesAux; }
    bool XisMultiFrequency() const { return m_multiFrequency; }
    bool XisDefinedParam() const { return m_definedParameters; }
    bool XisPhysicalIO() const { return m_physicalIO; }
    bool XisNetworkIO() const { return m_networkIO; }
    bool XisXIONetworkIO() const { return m_xioNetworkIO; }
    bool XsupportPresetSetting() const { return ! m_noPreset; }
    bool XsupportExportConfig() const { return m_exportConfig; }

    const juce::String& XgetSupportedProcessor() const { return m_supportedProcessors; }
    const juce::String& XgetExcludedProcessor() const { return m_excludedProcessors; }
    const juce::String& XgetExcludedSamplingRate() const { return m_excludedSamplingRates; }
    const juce::Array<int>& XgetExclusiveModuleIDList() const { return m_exclusiveModuleIDs; }

    // The cost on a DSP platform; a platform outside 0..1 costs nothing.
    bool XisCalculateChannelOnly(OrvaneDSPType platform) const { return xcost(platform).channelOnly; }
    bool XisMIPSHardcode(OrvaneDSPType platform) const { return xcost(platform).mipsHardcoded; }
    int XgetMIPsBase(OrvaneDSPType platform) const { return xcost(platform).mipsBase; }
    int XgetMIPs1Channel(OrvaneDSPType platform) const { return xcost(platform).mipsFirstChannel; }
    int XgetMIPsAddChannel(OrvaneDSPType platform) const { return xcost(platform).mipsAddedChannel; }
    bool XisDMHardcode(OrvaneDSPType platform) const { return xcost(platform).dataMemoryHardcoded; }
    int XgetPerCoreLimitCount(OrvaneDSPType platform) const { return xcost(platform).perCoreLimit; }
    bool XisSingleMIPs(OrvaneDSPType platform) const { return xcost(platform).singleMips; }
    int XgetSingleMIPsGroup(OrvaneDSPType platform) const { return xcost(platform).singleMipsGroup; }
    const std::array<int, C_DSPMemoryTypeCount>& XgetSingleDMBase(OrvaneDSPType platform) const
    {
        return xcost(platform).singleDataMemoryBase;
    }
    int XgetSingleDMGroup(OrvaneDSPType platform) const { return xcost(platform).singleDataMemoryGroup; }
    /** Per memory kind 0..6; 0 outside. */
    int XgetMemBase(OrvaneDSPType platform, int memoryType) const;
    int XgetMem1Channel(OrvaneDSPType platform, int memoryType) const;
    int XgetMemAddChannel(OrvaneDSPType platform, int memoryType) const;

    const juce::Array<int>& XgetFrequencyList() const { return m_frequencies; }
    const juce::StringArray& XgetPossibleFrequencyStrings() const { return m_frequencyTexts; }
    const juce::Array<int>& XgetDelayList() const { return m_delays; }
    const juce::StringArray& XgetPossibleDelayStrings() const { return m_delayTexts; }

    /** The parameter numbers in load order. */
    const juce::Array<std::uint8_t>& XgetParameterIDList() const { return m_parameterIDs; }
    /** The parameter with that number, or null (always null for 128 and above). */
    XParameterDefinition* XgetParameterDefinition(std::uint8_t parameterID) const;

    /** Whether the module runs on the named processor: the supported list, when there is one,
        must name it; else the excluded list, when there is one, must not. Each name in a list
        stands in parentheses, "(A)(B)", so that "A" does not match "(AB)". An empty name is
        never supported. */
    bool XisModuleSupportByProcessor(const juce::String& processor) const;
    /** Whether the module runs at the sampling rate: unless the excluded text contains the
        rate's number in decimal anywhere ("12" excludes 1, 2 and 12). */
    bool XisModuleSupportSamplingRate(OrvaneDSPSamplingRate rate) const;

private:
    const XDSPModuleCost& xcost(OrvaneDSPType platform) const;
    static void xloadCost(const juce::XmlElement& element, XDSPModuleCost& cost);

    juce::String m_supportedProcessors;
    juce::String m_excludedProcessors;
    juce::String m_excludedSamplingRates;
    juce::Array<int> m_exclusiveModuleIDs;
    bool m_obsolete = false;
    bool m_signalSource = false;
    bool m_signalOutput = false;
    bool m_usesAux = false;
    bool m_multiFrequency = false;
    bool m_definedParameters = false;
    bool m_physicalIO = false;
    bool m_networkIO = false;
    bool m_xioNetworkIO = false;
    bool m_noPreset = false;
    bool m_exportConfig = false;
    std::array<XDSPModuleCost, C_DSPPlatformCount> m_costs {};
    juce::Array<int> m_frequencies;
    juce::StringArray m_frequencyTexts;
    juce::Array<int> m_delays;
    juce::StringArray m_delayTexts;
    juce::Array<std::uint8_t> m_parameterIDs;
    std::map<std::int8_t, std::unique_ptr<XParameterDefinition>> m_parameters;
};

class XAWDSPModuleDefinition : public XObjectDefinition
{
public:
    XAWDSPModuleDefinition() = default;
    ~XAWDSPModuleDefinition() override = default;

    /** The object load; when it succeeds, CHANNEL_PARAM. Then every AW_DSP_PARAMETER child.
        Answers the object load, so that a module without ID is refused. */
    unsigned int XloadXML(const juce::XmlElement* element) override;
    /** The object attributes only. */
    bool XupdateXML(juce::FileOutputStream* stream) override;
    /** The object copy only. */
    void XcloneObject(XObjectDefinition* target) override;

    const juce::String& XgetChannelParameterName() const { return m_channelParameterName; }
    const juce::Array<std::uint8_t>& XgetParameterIDList() const { return m_parameterIDs; }
    XAWDSPParameterDefinition* XgetParameterDefinition(std::uint8_t parameterID) const;
    /** By HANDLE, not by NAME; a handle that repeats an earlier one finds the earlier parameter. */
    XAWDSPParameterDefinition* XgetParameterDefinition(const juce::String& handle) const;

private:
    juce::String m_channelParameterName;
    juce::Array<std::uint8_t> m_parameterIDs;
    std::map<std::int8_t, std::unique_ptr<XAWDSPParameterDefinition>> m_parameters;
    std::unordered_map<juce::uint64, XAWDSPParameterDefinition*> m_parametersByHandle;
};
