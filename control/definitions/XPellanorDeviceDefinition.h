#pragma once
// One device of the older Pellanor family (processors, panel devices, site managers, consoles)
// as the design side places it: its IO counts, its DSP budgets stated in the row itself rather
// than through a processor definition, the hardware, system and CPU modules of its fixed
// schematic, its feature flags, control mapping, firmware kind and the compile type that tells
// the design side how to compile it. Being a connectivity definition, a row also carries the IO
// points of its device object.
//
// The same models are described again, with the newer attributes, by the Dravik device
// definitions, and the control engine and the proxies use only those; this library is filled
// only where designs are edited. The processor name is kept as text and not looked up. No
// attribute gives the sampling rates or a minimum firmware version: every such device runs at
// 48 kHz only and names no minimum firmware.
//
// The design flags are crossed in the library files and kept so: "EXPORT_DSG" says the device
// can import a design, "IMPORT_DSG" that it can export one. The attributes are read only; the
// writer and the clone are those of the connectivity part.
#include "definitions/XConnectivityObjectDefinition.h"
#include "definitions/XObjectDefinitionLibrary.h"

#include "identity/OrvaneDeviceEnums.h"
#include "image/OrvaneFirmwareTypes.h"
#include "parameter/OrvaneParameterTypes.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

class XDeviceModelDefinition;

class XPellanorDeviceDefinition : public XConnectivityObjectDefinition
{
public:
    /** The processor name of a row without PROCESSOR. */
    static const juce::String C_noProcessorString;
    /** The rates every such device supports: 48 kHz alone. */
    static const juce::Array<OrvaneDSPSamplingRate> C_supportedSamplingRates;
    static constexpr int C_memoryCount = 7;
    /** The budgets that MAX_DM, MAX_PM and MAX_EM set; the others stay 0. */
    static constexpr int C_dataMemoryIndex = 0;
    static constexpr int C_programMemoryIndex = 2;
    static constexpr int C_externalMemoryIndex = 6;
    /** The network view of a device without model. */
    static constexpr std::int32_t C_defaultNetworkViewObjectID = 410000;
    static constexpr std::int32_t C_noControlProtocol = 9999999;

    /** How the design side compiles the device, from COMPILE_TYPE (compared exactly). */
    static constexpr std::int32_t C_compileTypeNone = 0;
    static constexpr std::int32_t C_compileTypePellanorDSP = 1;
    static constexpr std::int32_t C_compileTypePellanorTouch = 2;
    static constexpr std::int32_t C_compileTypePellanorMini = 3;
    static constexpr std::int32_t C_compileTypePellanorPC = 4;
    static constexpr std::int32_t C_compileTypePellanorSiteManager = 5;
    static constexpr std::int32_t C_compileTypeDravikControl = 6;
    static constexpr std::int32_t C_compileTypeDravikDSP = 7;

    XPellanorDeviceDefinition() = default;
    ~XPellanorDeviceDefinition() override = default;

    /** The connectivity load; when it refuses (0) nothing further is read. Every field of this
        kind is assigned on every load, the model link included, so a reload leaves nothing of
        an earlier row. A boot ID without model is logged and the load still succeeds. */
    unsigned int XloadXML(const juce::XmlElement* element) override;

    const juce::String& XgetProcessorName() const { return m_processorName; }
    const juce::String& XgetPhysicalModel() const { return m_physicalModel; }
    std::uint16_t XgetBootID() const { return m_bootID; }
    std::int32_t XgetCompileType() const { return m_compileType; }
    const juce::String& XgetChildContainerTemplate() const { return m_childTemplate; }

    std::uint16_t XgetNumIn() const { return xcount(Count_NumIn); }
    std::uint16_t XgetNumOut() const { return xcount(Count_NumOut); }
    std::uint16_t XgetNumNetworkIn() const { return xcount(Count_NumNetIn); }
    std::uint16_t XgetNumNetworkOut() const { return xcount(Count_NumNetOut); }
    std::uint16_t XgetNumLogicIn() const { return xcount(Count_NumLogIn); }
    std::uint16_t XgetNumLogicOut() const { return xcount(Count_NumLogOut); }

    int XgetDeviceMIPs() const { return m_mips; }
    /** The seven memory budgets. */
    const std::uint32_t* XgetDeviceMemory() const { return m_memory.data(); }
    std::uint16_t XgetMaxIO() const { return xcount(Count_MaxIO); }
    std::uint16_t XgetMaxNetworkIO() const { return xcount(Count_MaxNetworkIO); }
    std::uint16_t XgetMaxReservedIO() const { return xcount(Count_MaxReservedIO); }
    std::uint16_t XgetMaxLogicIO() const { return xcount(Count_MaxLogicIO); }

    std::uint16_t XgetHWModuleID() const { return xcount(Count_HWModuleID); }
    std::uint16_t XgetMaxHWChannel() const { return xcount(Count_HWChannels); }
    std::uint16_t XgetHWModuleDefinition() const { return xcount(Count_HWModuleDefinition); }
    const juce::String& XgetHWPanelName() const { return m_hwPanelName; }
    std::uint16_t XgetSysModuleID() const { return xcount(Count_SysModuleID); }
    std::uint16_t XgetMaxSysChannel() const { return xcount(Count_SysChannels); }
    std::uint16_t XgetSysModuleDefinition() const { return xcount(Count_SysModuleDefinition); }
    const juce::String& XgetSysPanelName() const { return m_sysPanelName; }
    std::uint16_t XgetCPUModuleID() const { return xcount(Count_CPUModuleID); }
    std::uint16_t XgetMaxCPUChannel() const { return xcount(Count_CPUChannels); }
    std::uint16_t XgetCPUModuleDefinition() const { return xcount(Count_CPUModuleDefinition); }
    const juce::String& XgetCPUPanelName() const { return m_cpuPanelName; }

    bool XisOnlineCheckSchematic() const { return xflag(Flag_CheckSchematic); }
    bool XisOnlineCheckMiniPanel() const { return xflag(Flag_CheckMini); }
    bool XisOnlineCheckTouchPanel() const { return xflag(Flag_CheckTouch); }
    bool XisOnlineCheckClock() const { return xflag(Flag_CheckClock); }
    bool XisNeedInitialization() const { return xflag(Flag_NeedInit); }
    bool XisDante() const { return xflag(Flag_Dante); }
    bool XisFixedArchitecture() const { return xflag(Flag_FixedArchitecture); }
    bool XisFixedModules() const { return xflag(Flag_FixedModules); }
    const juce::String& XgetChildDragType() const { return m_childDragType; }
    const juce::String& XgetModelBaseName() const { return m_baseName; }
    bool XisHideMIPs() const { return xflag(Flag_HideMIPs); }
    bool XisSupportClearAllUserData() const { return xflag(Flag_ClearData); }
    /** From "EXPORT_DSG". */
    bool XisSupportImportDesign() const { return xflag(Flag_ExportDesignAttribute); }
    /** From "IMPORT_DSG". */
    bool XisSupportExportDesign() const { return xflag(Flag_ImportDesignAttribute); }
    bool XisSupportFlash() const { return xflag(Flag_Flash); }
    bool XisSupportMute() const { return xflag(Flag_Mute); }
    bool XisSupportFWUpgrade() const { return xflag(Flag_FWUpgrade); }
    bool XisSupportFPFWUpgrade() const { return xflag(Flag_FPFWUpgrade); }
    bool XisSupportIOFWUpgrade() const { return xflag(Flag_IOFWUpgrade); }
    bool XisSupportSetNetwork() const { return xflag(Flag_SetNetwork); }
    bool XisSupportNetworkTest() const { return xflag(Flag_NetworkTest); }
    bool XisSupportSetName() const { return xflag(Flag_SetName); }
    bool XisSupportPassword() const { return xflag(Flag_SetPassword); }
    bool XisSupportRemoteReset() const { return xflag(Flag_RemoteReset); }
    bool XisSupportDravikControlElement() const { return xflag(Flag_DravikControl); }
    OrvaneFirmwareType XgetFWType() const { return m_firmwareType; }
    bool XisSupportConfigMapping() const { return xflag(Flag_ConfigMapping); }
    bool XisSupportControlMapping() const { return xflag(Flag_ControlMapping); }
    std::int32_t XgetControlDriverType() const { return m_controlDriverType; }
    std::int32_t XgetControlProtocolID() const { return m_controlProtocolID; }
    OrvaneDSPType XgetOrvaneDSPDeviceType() const { return m_dspType; }
    /** 48 kHz alone, for every device of the family. */
    const juce::Array<OrvaneDSPSamplingRate>& XgetSupportedSamplingRate() const { return C_supportedSamplingRates; }
    /** Always empty: no attribute names one. */
    const juce::String& XgetMinimumFWVersion() const;

    // Through the model link (the default without one in brackets).
    std::int32_t XgetDeviceProxyObjectID() const;        // [0]
    std::int32_t XgetDeviceNetworkViewObjectID() const;  // [410000]
    const XDeviceModelDefinition* XgetDeviceModelDefinition() const { return m_model; }

private:
    enum Count
    {
        Count_NumIn, Count_NumOut, Count_NumNetIn, Count_NumNetOut, Count_NumLogIn, Count_NumLogOut,
        Count_MaxIO, Count_MaxNetworkIO, Count_MaxReservedIO, Count_MaxLogicIO,
        Count_HWModuleID, Count_HWChannels, Count_HWModuleDefinition,
        Count_SysModuleID, Count_SysChannels, Count_SysModuleDefinition,
        Count_CPUModuleID, Count_CPUChannels, Count_CPUModuleDefinition,
        Count_Number
    };
    enum Flag
    {
        // online and architecture flags
        Flag_CheckSchematic, Flag_CheckMini, Flag_CheckTouch, Flag_CheckClock, Flag_NeedInit, Flag_Dante,
        Flag_FixedArchitecture, Flag_FixedModules,
        // feature flags
        Flag_HideMIPs, Flag_ClearData, Flag_ExportDesignAttribute, Flag_ImportDesignAttribute, Flag_Flash, Flag_Mute,
        Flag_FWUpgrade, Flag_FPFWUpgrade, Flag_IOFWUpgrade, Flag_SetNetwork, Flag_NetworkTest, Flag_SetName,
        Flag_SetPassword, Flag_RemoteReset, Flag_DravikControl,
        // control
        Flag_ConfigMapping, Flag_ControlMapping,
        Flag_Number
    };

    std::uint16_t xcount(Count count) const { return m_counts[static_cast<size_t>(count)]; }
    bool xflag(Flag flag) const { return m_flags[static_cast<size_t>(flag)]; }
    void xlinkModel();

    juce::String m_processorName;
    juce::String m_physicalModel;
    std::uint16_t m_bootID = 0;
    std::int32_t m_compileType = C_compileTypeNone;
    juce::String m_childTemplate;
    int m_mips = 0;
    std::array<std::uint32_t, C_memoryCount> m_memory {};
    std::array<std::uint16_t, Count_Number> m_counts {};
    juce::String m_hwPanelName;
    juce::String m_sysPanelName;
    juce::String m_cpuPanelName;
    std::array<bool, Flag_Number> m_flags {};
    juce::String m_childDragType;
    juce::String m_baseName;
    OrvaneFirmwareType m_firmwareType = OrvaneFirmwareType_None;
    std::int32_t m_controlDriverType = 0;
    std::int32_t m_controlProtocolID = C_noControlProtocol;
    OrvaneDSPType m_dspType = OrvaneDSPType_Pellanor;
    const XDeviceModelDefinition* m_model = nullptr;
};

/** The older family's devices by ID and by name. */
class XPellanorDeviceDefinitionLibrary : public XObjectDefinitionLibrary
{
protected:
    bool xloadComponentDefinition(const juce::XmlElement* element) override;
};
