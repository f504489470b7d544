#pragma once
// One device model that the system can place in a project or meet on the network, found by the
// model name a device reports: its IO counts, its DSP processor (linked by name), its feature
// flags, its firmware kind and, through its boot ID, its device model (proxy class, network
// view, expected firmware, card table). Own-family devices, third-party devices and the devices
// of installed Lua drivers share this kind and one library; they differ only by ID family.
//
// Two design flags are crossed in the library files and kept so: "EXPORT_DSG" says the device
// can import a design, "IMPORT_DSG" that it can export one. The attributes of this kind are
// read only: the writer and the clone are those of the card-based part.
//
// The links point into the device model and processor libraries, which outlive the device
// definitions; without a link the getters answer the defaults their comments name.
#include "definitions/XCardBasedDeviceDefinition.h"
#include "definitions/XHeldCostBook.h"
#include "definitions/XObjectDefinitionLibrary.h"

#include "identity/OrvaneDeviceEnums.h"
#include "image/OrvaneFirmwareTypes.h"
#include "parameter/OrvaneParameterTypes.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <unordered_map>

class XDeviceModelDefinition;
class XDeviceProcessorDefinition;
class XLuaDriverCacheFile;

class XDravikDeviceDefinition : public XCardBasedDeviceDefinition
{
public:
    /** The processor name of a row without PROCESSOR. */
    static const juce::String C_noProcessorString;
    static const juce::Array<OrvaneDSPSamplingRate> C_emptySamplingArray;
    static const std::uint32_t C_emptyDeviceMemory[7];
    /** The network view of a device without model. */
    static constexpr std::int32_t C_defaultNetworkViewObjectID = 410000;

    XDravikDeviceDefinition() = default;
    ~XDravikDeviceDefinition() override = default;

    /** The card-based load; when it refuses (0) nothing further is read. Every field is
        assigned on every load, so a reload replaces earlier values. A boot ID without model
        or a processor name without processor is logged and the load still succeeds. */
    unsigned int XloadXML(const juce::XmlElement* element) override;

    const juce::String& XgetProcessorName() const { return m_processorName; }
    bool XisNetworkGPIOAvailable() const { return m_networkGPIOAvailable; }
    const juce::String& XgetNetworkLogicCardName() const { return m_networkLogicCardName; }
    const juce::String& XgetNetworkControlCardName() const { return m_networkControlCardName; }
    const juce::StringArray& XgetSeriesModels() const { return m_seriesModels; }
    const juce::String& XgetChildContainerTemplate() const { return m_childTemplate; }

    std::uint16_t XgetNumIn() const { return xcount(Count_NumIn); }
    std::uint16_t XgetNumOut() const { return xcount(Count_NumOut); }
    std::uint16_t XgetNumNetworkIn() const { return xcount(Count_NumNetIn); }
    std::uint16_t XgetNumNetworkOut() const { return xcount(Count_NumNetOut); }
    std::uint16_t XgetNumLogicIn() const { return xcount(Count_NumLogIn); }
    std::uint16_t XgetNumLogicOut() const { return xcount(Count_NumLogOut); }
    std::uint16_t XgetMaxHWMicPreChannel() const { return xcount(Count_HWMicPre); }
    std::uint16_t XgetMaxHWLogicOutChannel() const { return xcount(Count_HWLogicOut); }
    std::uint16_t XgetMaxHWChannel() const { return xcount(Count_HW); }
    std::uint16_t XgetMaxSysChannel() const { return xcount(Count_Sys); }
    std::uint16_t XgetMaxCPUChannel() const { return xcount(Count_CPU); }
    std::uint16_t XgetMaxNumOfAnalogInput() const { return xcount(Count_AnalogIn); }
    std::uint16_t XgetMaxNumOfAnalogOutput() const { return xcount(Count_AnalogOut); }
    std::uint16_t XgetMaxPhantom() const { return xcount(Count_Phantom); }
    const juce::String& XgetHWPanelName() const { return m_hwPanelName; }
    const juce::String& XgetSysPanelName() const { return m_sysPanelName; }
    const juce::String& XgetCPUPanelName() const { return m_cpuPanelName; }

    bool XisOnlineCheckSchematic() const { return xflag(Flag_CheckSchematic); }
    bool XisOnlineCheckMiniPanel() const { return xflag(Flag_CheckMini); }
    bool XisOnlineCheckTouchPanel() const { return xflag(Flag_CheckTouch); }
    bool XisOnlineCheckClock() const { return xflag(Flag_CheckClock); }
    bool XisNeedInitialization() const { return xflag(Flag_NeedInit); }
    bool XisFixedArchitecture() const { return xflag(Flag_FixedArchitecture); }
    bool XisFixedModules() const { return xflag(Flag_FixedModules); }
    const juce::String& XgetChildDragType() const { return m_childDragType; }
    bool XisHideMIPs() const { return xflag(Flag_HideMIPs); }
    bool XisSupportClearAllUserData() const { return xflag(Flag_ClearData); }
    /** From "EXPORT_DSG". */
    bool XisSupportImportDesign() const { return xflag(Flag_ExportDesignAttribute); }
    /** From "IMPORT_DSG". */
    bool XisSupportExportDesign() const { return xflag(Flag_ImportDesignAttribute); }
    bool XisSupportFlash() const { return xflag(Flag_Flash); }
    bool XisSupportMute() const { return xflag(Flag_Mute); }
    bool XisSupportScheduler() const { return xflag(Flag_Scheduler); }
    bool XisSupportController() const { return xflag(Flag_Controller); }
    bool XisSupportCANControl() const { return xflag(Flag_CAN); }
    bool XisSupportPresetTrigger() const { return xflag(Flag_PresetTrigger); }
    bool XisSupportFWUpgrade() const { return xflag(Flag_FWUpgrade); }
    bool XisSupportFPFWUpgrade() const { return xflag(Flag_FPFWUpgrade); }
    bool XisSupportIOFWUpgrade() const { return xflag(Flag_IOFWUpgrade); }
    bool XisSupportQuilletRecovery() const { return xflag(Flag_QuilletRecovery); }
    bool XisSupportSetNetwork() const { return xflag(Flag_SetNetwork); }
    bool XisSupportNetworkTest() const { return xflag(Flag_NetworkTest); }
    bool XisSupportSetName() const { return xflag(Flag_SetName); }
    bool XisSupportPassword() const { return xflag(Flag_SetPassword); }
    bool XisSupportRemoteReset() const { return xflag(Flag_RemoteReset); }
    bool XisSupportDravikControlElement() const { return xflag(Flag_DravikControl); }
    OrvaneFirmwareType XgetFWType() const { return m_firmwareType; }
    OrvaneDSPType XgetOrvaneDSPDeviceType() const { return m_dspType; }
    const juce::String& XgetExcludeProjectList() const { return m_excludeProjectTypes; }

    // Through the processor link (the default without one in brackets).
    int XgetDeviceNumberOfDSPCore() const;                                 // [1]
    int XgetDeviceMIPs() const;                                            // [0]
    const std::uint32_t* XgetDeviceMemory() const;                         // [C_emptyDeviceMemory]
    std::uint16_t XgetMaxAudioIO() const;                                  // [0]
    std::uint16_t XgetMaxNetworkIO() const;                                // [0]
    std::uint16_t XgetMaxReservedIO() const;                               // [0]
    std::uint16_t XgetMaxLogicIO() const;                                  // [0]
    std::uint16_t XgetMaxControlIO() const;                                // [0]
    std::uint16_t XgetMaxTriggerIO() const;                                // [0]
    std::uint16_t XgetHWModuleID() const;                                  // [0]
    std::uint16_t XgetHWModuleDefinition() const;                          // [0]
    std::uint16_t XgetSysModuleID() const;                                 // [0]
    std::uint16_t XgetSysModuleDefinition() const;                         // [0]
    std::uint16_t XgetCPUModuleID() const;                                 // [0]
    std::uint16_t XgetCPUModuleDefinition() const;                         // [0]
    const juce::Array<OrvaneDSPSamplingRate>& XgetSupportedSamplingRate() const; // [C_emptySamplingArray]

    // Through the model link.
    /** The model's expected CPU firmware [empty]. */
    const juce::String& XgetMinimumFWVersion() const;
    /** The model's expected analog firmware [empty]. */
    const juce::String& XgetMinimumMainBoardFWVersion() const;
    std::int32_t XgetDeviceProxyObjectID() const;        // [0]
    std::int32_t XgetDeviceNetworkViewObjectID() const;  // [410000]
    std::int32_t XgetBoardObjectIDFromType(OrvaneDravikDeviceIOBoardType type) const; // [9999999]

    const XDeviceModelDefinition* XgetDeviceModelDefinition() const { return m_model; }
    const XDeviceProcessorDefinition* XgetDeviceProcessorDefinition() const { return m_processor; }

private:
    enum Count
    {
        Count_NumIn, Count_NumOut, Count_NumNetIn, Count_NumNetOut, Count_NumLogIn, Count_NumLogOut,
        Count_HWMicPre, Count_HWLogicOut, Count_HW, Count_Sys, Count_CPU, Count_AnalogIn, Count_AnalogOut, Count_Phantom,
        Count_Number
    };
    enum Flag
    {
        // online and architecture flags
        Flag_CheckSchematic, Flag_CheckMini, Flag_CheckTouch, Flag_CheckClock, Flag_NeedInit, Flag_FixedArchitecture,
        Flag_FixedModules,
        // feature flags
        Flag_HideMIPs, Flag_ClearData, Flag_ExportDesignAttribute, Flag_ImportDesignAttribute, Flag_Flash, Flag_Mute,
        Flag_Scheduler, Flag_Controller, Flag_CAN, Flag_PresetTrigger, Flag_FWUpgrade, Flag_FPFWUpgrade, Flag_IOFWUpgrade,
        Flag_QuilletRecovery, Flag_SetNetwork, Flag_NetworkTest, Flag_SetName, Flag_SetPassword, Flag_RemoteReset,
        Flag_DravikControl,
        Flag_Number
    };

    std::uint16_t xcount(Count count) const { return m_counts[static_cast<size_t>(count)]; }
    bool xflag(Flag flag) const { return m_flags[static_cast<size_t>(flag)]; }
    void xlinkModel();
    void xlinkProcessor();

    juce::String m_processorName;
    bool m_networkGPIOAvailable = false;
    juce::String m_networkLogicCardName;
    juce::String m_networkControlCardName;
    juce::StringArray m_seriesModels;
    juce::String m_childTemplate;
    std::array<std::uint16_t, Count_Number> m_counts {};
    juce::String m_hwPanelName;
    juce::String m_sysPanelName;
    juce::String m_cpuPanelName;
    std::array<bool, Flag_Number> m_flags {};
    juce::String m_childDragType;
    OrvaneFirmwareType m_firmwareType = OrvaneFirmwareType_None;
    OrvaneDSPType m_dspType = OrvaneDSPType_Pellanor;
    juce::String m_excludeProjectTypes;
    const XDeviceProcessorDefinition* m_processor = nullptr;
    const XDeviceModelDefinition* m_model = nullptr;
};

/** The own-family, third-party and Lua driver devices, by ID and by the model name a device
    reports. */
class XDravikDeviceDefinitionLibrary : public XObjectDefinitionLibrary
{
public:
    /** The base clean-up; what the official list's rows were charged goes with them. */
    void XcleanupLibraries() override;

    /** Loads one DEFINITION element of the official Lua driver list: a definition the library
        holds is reloaded in place (pointers to it stay valid), any other is created and added.
        False for an element without ID (no log line) or one that does not load. The list is
        put on the device from outside and a definition stays for the library's life: the rows
        loaded from it are reckoned as the Lua driver library reckons its drivers, with a text
        for each series model, and a new row or a reload beyond C_maxHeldCost is refused with a
        line (false), the library as it was. */
    bool XreloadComponentDefinition(const juce::XmlElement* element);
    /** The most the rows of the official list may take, as reckoned (the Lua driver library's
        bound, which the same list feeds). */
    static constexpr juce::int64 C_maxHeldCost = 128LL * 1024 * 1024;
    /** What the reckoning holds for the rows loaded from the official list. */
    juce::int64 XgetHeldCost() const;
    /** Loads or reloads the device definitions of one Lua driver cache file (XML type 15):
        every DEFINITION of every DRIVER_DEF of every LIBRARY. False, logged, when the file is
        missing or of another type; false at once for a definition without ID; false after the
        walk when a definition failed to load. */
    bool XreInstallLuaDriverDeviceXML(const juce::String& path);
    /** The same from a cache file read before (the Lua driver library installs from the same
        one). A DEFINITION whose ID is not a Lua driver ID (4000000 to 5999999) is skipped with
        a line and makes the result false: a cache file never changes a built-in row. */
    bool XreInstallLuaDriverDeviceXML(const XLuaDriverCacheFile& file);

protected:
    bool xloadComponentDefinition(const juce::XmlElement* element) override;
    /** Gives back what the definition's ID was charged, then removes it as the base does. */
    void xremoveDefinition(XObjectDefinition* definition) override;

private:
    /** Charges the element's reckoning to the ID in place of what the ID held; false, with
        one line until the library has room again, beyond C_maxHeldCost. held gets what the ID
        held before (-1 for nothing), for xrestoreCharge. */
    bool xcharge(unsigned int definitionID, const juce::XmlElement& element, juce::int64& held);
    /** Puts back what the ID held before a charge whose load failed. */
    void xrestoreCharge(unsigned int definitionID, juce::int64 held);

    XHeldCostBook m_book{C_maxHeldCost};
};
