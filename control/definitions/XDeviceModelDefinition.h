#pragma once
// Two small kinds behind the device definitions.
//
// A device model describes one hardware model as the network sees it, keyed by its boot ID,
// the 16-bit number that a device's firmware and firmware files carry: the proxy class and the
// network-view object that stand for such a device, the firmware versions it is expected to
// run (kept as the text of the file; their users interpret them), the IO card object that each
// board type of the model stands for, and the model names of the series (T_1 .. T_16). Device
// definitions link their model through the boot ID when they load.
//
// A device processor describes the DSP resources of a processor type: cores, MIPS and memory
// budgets, the maxima of IO buffers by kind, the hardware, system and CPU modules and the
// sampling rates it supports. Device definitions link their processor by name.
#include "definitions/XObjectDefinitionLibrary.h"

#include "definition/XManufacturerDefinition.h"
#include "identity/OrvaneDeviceEnums.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <unordered_map>

class XDeviceModelDefinition : public XManufacturerDefinition
{
public:
    static constexpr int C_modelTypeCount = 16;
    static constexpr int C_boardTypeCount = 23;
    /** "T_1" .. "T_16". */
    static const juce::String C_modelTypeNames[C_modelTypeCount];

    XDeviceModelDefinition() = default;
    ~XDeviceModelDefinition() override = default;

    /** The manufacturer load; when it refuses (0) nothing further is read. Then the firmware
        versions, BOOT_ID as hexadecimal text, PROXY_ID and NV_GUI, each non-empty T_n appended
        to the type list in the order of n, and IO_BOARD_T_0 .. IO_BOARD_T_22. */
    unsigned int XloadXML(const juce::XmlElement* element) override;

    juce::StringArray XgetModelTypeList() const { return m_modelTypes; }
    const juce::String& XgetExpectedCPUFWVersion() const { return m_expectedCPUFW; }
    const juce::String& XgetExpectedAnalogFWVersion() const { return m_expectedAnalogFW; }
    const juce::String& XgetExpectedFrontPanelFWVersion() const { return m_expectedPanelFW; }
    std::uint16_t XgetModelBootID() const { return m_bootID; }
    std::int32_t XgetProxyObjectID() const { return m_proxyObjectID; }
    std::int32_t XgetNetworkViewObjectID() const { return m_networkViewObjectID; }
    /** The card object of a board type, 0 when the model names none; a type outside 0..22
        names no card (9999999). */
    std::int32_t XgetBoardObjectIDFromType(OrvaneDravikDeviceIOBoardType type) const;

private:
    juce::StringArray m_modelTypes;
    juce::String m_expectedCPUFW;
    juce::String m_expectedAnalogFW;
    juce::String m_expectedPanelFW;
    std::uint16_t m_bootID = 0;
    std::int32_t m_proxyObjectID = 0;
    std::int32_t m_networkViewObjectID = 0;
    std::array<std::int32_t, C_boardTypeCount> m_boardObjectIDs {};
};

/** The device models by ID, by name and by boot ID. The first model of a boot ID keeps it; a
    later one with the same boot ID is reachable by its ID and name only. */
class XDeviceModelDefinitionLibrary : public XObjectDefinitionLibrary
{
public:
    /** The model with that boot ID, or null. */
    XDeviceModelDefinition* XgetDeviceModelDefinition(std::uint16_t bootID) const;
    /** The base clean-up, and the boot IDs are forgotten with the models. */
    void XcleanupLibraries() override;

protected:
    bool xloadComponentDefinition(const juce::XmlElement* element) override;
    /** The base add; a model the library took also enters the boot-ID map unless its boot ID
        is held already (logged). */
    bool xaddDefinition(XObjectDefinition* definition) override;
    /** The base remove; the boot ID is released when this model held it. */
    void xremoveDefinition(XObjectDefinition* definition) override;

private:
    std::unordered_map<std::int16_t, XDeviceModelDefinition*> m_byBootID;
};

class XDeviceProcessorDefinition : public XObjectDefinition
{
public:
    static constexpr int C_memoryCount = 7;

    XDeviceProcessorDefinition() = default;
    ~XDeviceProcessorDefinition() override = default;

    /** The object load; when it refuses (0) nothing further is read. MAX_MEM sets the budgets
        of its first seven white-space separated integers, in order; SAMPLE_RATES appends one
        rate per integer. */
    unsigned int XloadXML(const juce::XmlElement* element) override;

    int XgetNumberOfDSPCore() const { return m_dspCores; }
    int XgetDeviceMIPs() const { return m_mips; }
    const std::uint32_t* XgetDeviceMemory() const { return m_memory.data(); }
    std::uint16_t XgetMaxAudioIO() const { return m_maxAudioIO; }
    std::uint16_t XgetMaxNetworkIO() const { return m_maxNetworkIO; }
    std::uint16_t XgetMaxReservedIO() const { return m_maxReservedIO; }
    std::uint16_t XgetMaxLogicIO() const { return m_maxLogicIO; }
    std::uint16_t XgetMaxControlIO() const { return m_maxControlIO; }
    std::uint16_t XgetMaxTriggerIO() const { return m_maxTriggerIO; }
    std::uint16_t XgetHWModuleID() const { return m_hwModuleID; }
    std::uint16_t XgetHWModuleDefinition() const { return m_hwModuleDefinition; }
    std::uint16_t XgetSysModuleID() const { return m_sysModuleID; }
    std::uint16_t XgetSysModuleDefinition() const { return m_sysModuleDefinition; }
    std::uint16_t XgetCPUModuleID() const { return m_cpuModuleID; }
    std::uint16_t XgetCPUModuleDefinition() const { return m_cpuModuleDefinition; }
    const juce::Array<OrvaneDSPSamplingRate>& XgetSupportedSamplingRate() const { return m_samplingRates; }

private:
    int m_dspCores = 1;
    int m_mips = 0;
    std::array<std::uint32_t, C_memoryCount> m_memory {};
    std::uint16_t m_maxAudioIO = 0;
    std::uint16_t m_maxNetworkIO = 0;
    std::uint16_t m_maxReservedIO = 0;
    std::uint16_t m_maxLogicIO = 0;
    std::uint16_t m_maxControlIO = 0;
    std::uint16_t m_maxTriggerIO = 0;
    std::uint16_t m_hwModuleID = 0;
    std::uint16_t m_hwModuleDefinition = 0;
    std::uint16_t m_sysModuleID = 0;
    std::uint16_t m_sysModuleDefinition = 0;
    std::uint16_t m_cpuModuleID = 0;
    std::uint16_t m_cpuModuleDefinition = 0;
    juce::Array<OrvaneDSPSamplingRate> m_samplingRates;
};

class XDeviceProcessorDefinitionLibrary : public XObjectDefinitionLibrary
{
protected:
    bool xloadComponentDefinition(const juce::XmlElement* element) override;
};
