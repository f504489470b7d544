#pragma once
// The DSP schematic of one DSP device (object 130005): the document in which the device's DSP
// modules are placed and wired, with four system modules of its own (hardware, CPU, and one
// system module per DSP core) and the modules that stand for the device's IO cards. The
// device design gives it its platform data (DSP type, cores, capacities, IO maxima, rates),
// imports and exports it as a file, validates it and compiles it into the device's netlist,
// preset and third-party configuration images. The factory gives it a name checker and a
// unique 32-bit ID allocator.
//
// The system modules are not children: they are held here, created with the schematic as
// their parent, written inside "HW_COMP", "CPU_COMP", "SYS_COMP" and "SYS_COMP_CORE2", and
// deleted with the schematic.
//
// The file: the common envelope (XML type 1) around one "SCHEMATIC" element: the document's
// attributes, the platform figures (DSP_TYPE, NUM_DSP_CORE, SAMPLING_RATE, the per-core MIPS
// and Memory1..Memory7 figures as blank-separated lists, AUDIO_IO_BUFFER, LOGIC_IO_BUFFER,
// "Phatom" when there is a phantom figure, MODEL "Generic" and a blank FILE_HASH slot), the
// modules as "COMPONENT" elements, then the system modules. It is written through
// "temp_Schematic.xml" in the settings folder and moved over the target, so the target is
// either the old file or the whole new one.
//
// A file, a buffer or an embedded document is checked to be well-formed and read into the
// schematic, beside what it holds; a JSON module list adds its modules one by one. A system
// module element builds that module anew, as its DEF_ID names, in place of the one held. A load
// that fails half way keeps what it read before the failure.
//
// Results of the design-side operations (validate, compile) are a success flag, an
// OrvaneResultStatus and lines added to a message text for the user (a text of the message
// table, or "Internal Error. Code=" with a code such as "SCH0001" and a line break).
//
// A compile holds the process-wide IO-buffer allocators of the compilable modules for its
// whole run: a second compile, on any thread, waits for the first one.
#include "compilable/OrvaneResultStatus.h"
#include "compilable/XCompilableLoadReckoning.h"
#include "compilable/XDSPCompilableComponent.h"
#include "compilable/XModulePreset.h"
#include "compilable/XSchematicHosts.h"
#include "compilable/XSchematicResource.h"

#include "model/XDocumentContainer.h"

#include "foundation/XUtility.h"
#include "identity/OrvaneDeviceEnums.h"
#include "image/XDSPOrvane3rdPartyControlConfig.h"
#include "image/XDSPOrvaneNetlist.h"
#include "image/XDSPOrvanePreset.h"

#include <array>
#include <memory>

class XDSPPhysicalIOCardComponent;
class XPhysicalDevice;
class XUniqueName;
struct XCardLayout;

class XSchematicContainer : public XDocumentContainer, public XModuleComponentListener, public XCompilableLoadBudget
{
public:
    /** The most memory the modules of one load may take, as the load reckons them (the
        control schematic's bound): a file or buffer within the size limit could otherwise ask
        for hundreds of gigabytes (a graph element of a panel takes 180 KB for 30 bytes). */
    static constexpr juce::int64 C_maxLoadCost = XCompilableLoadReckoning::C_maxLoadCost;
    static constexpr int C_memoryKinds = XSchematicResourceModule::C_memoryKinds;
    static constexpr int C_ioTypeCount = 21;
    static constexpr unsigned int C_maxCores = XSchematicResourceAccount::C_maxCores;
    static const juce::String C_elementName;       // "SCHEMATIC"
    static const juce::String C_temporaryFileName; // "temp_Schematic.xml"
    static const juce::String C_allowedXMLNode[1]; // "COMPONENT"
    /** The largest schematic file or buffer read: the size of any document a peer
        can put on the device. */
    static constexpr juce::int64 C_maxFileSize = XUtility::C_maxDocumentSize;

    XSchematicContainer();
    /** Deletes the system modules: hardware, system, second-core system, CPU. */
    ~XSchematicContainer() override;

    // ---- platform data (the device designs) ---------------------------------------------------
    /** Stores type and core count and passes the type to the system modules and to every DSP
        module child. */
    void XsetDSPDeviceType(OrvaneDSPType type, unsigned int cores);
    OrvaneDSPType XgetDSPDeviceType() const { return m_dspType; }
    unsigned int XgetNumberOfDSPCore() const { return m_cores; }
    /** Does not mark the resources out of date. */
    void XsetDSPSamplingRate(OrvaneDSPSamplingRate rate) { m_samplingRate = rate; }
    OrvaneDSPSamplingRate XgetDSPSamplingRate() const { return m_samplingRate; }
    /** Capacities, IO maxima and rates; a rate list without the current rate makes its first
        entry current; then the figures are regenerated (modules recalculated) when out of date. */
    void XsetDeviceResource(unsigned int mips, const std::array<unsigned int, C_memoryKinds>& memory, unsigned int maxAudioIO,
                            unsigned int maxNetworkAudioIO, const juce::Array<OrvaneDSPSamplingRate>& rates);
    const juce::Array<OrvaneDSPSamplingRate>& XgetSupportedSamplingRates() const { return m_supportedRates; }
    unsigned int XgetDeviceMIPsCapacity() const { return m_mipsCapacity; }
    const std::array<unsigned int, C_memoryKinds>& XgetDeviceMemoryCapacity() const { return m_memoryCapacity; }
    void XsetHardwarePanelName(const juce::String& name) { m_hardwarePanelName = name; }
    const juce::String& XgetHardwarePanelName() const { return m_hardwarePanelName; }
    void XsetHardwareModuleNumberOfIO(unsigned short hw, unsigned short sys, unsigned short cpu, unsigned short micPre,
                                      unsigned short logicOut);
    /** Records a and b for the IO type (0 to 20; others are ignored). */
    void XsetAvailablePhysicalIO(int ioType, int a, int b);
    void XgetAvailablePhysicalIO(int ioType, int& a, int& b) const;
    void XgetSchematicMicPreModules(juce::String& panelName, XDSPModuleComponent*& micPre, XDSPCompilableComponent*& hardware,
                                    XDSPCompilableComponent*& system, XDSPCompilableComponent*& cpu) const;
    void XgetSchematicMIPsModules(XDSPCompilableComponent*& system, XDSPCompilableComponent*& systemCore2) const;
    XDSPCompilableComponent* XgetHardwareModule() const { return m_hardwareModule.get(); }
    XDSPCompilableComponent* XgetCPUModule() const { return m_cpuModule.get(); }
    XDSPCompilableComponent* XgetSystemModule() const { return m_systemModule.get(); }
    XDSPCompilableComponent* XgetSystemModuleCore2() const { return m_systemModuleCore2.get(); }

    // ---- figures -------------------------------------------------------------------------------
    double XgetMIPsFigure(unsigned int core) const { return core < C_maxCores ? m_figures.mips[core] : 0.0; }
    double XgetMemoryFigure(unsigned int core, int kind) const;
    double XgetPhantomFigure() const { return m_phantomFigure; }
    int XgetAudioIOBufferCount() const { return m_audioIOBuffers; }
    int XgetLogicIOBufferCount() const { return m_logicIOBuffers; }
    bool XisResourceOutOfDate() const { return m_resourceOutOfDate; }
    /** Marks the figures out of date and regenerates them with every module recalculated and
        the stored IO buffer counts. */
    void XupdateSchematicResource();

    // ---- files and buffers ---------------------------------------------------------------------
    bool XloadSchematicXML(const juce::File& file);
    /** Checks the file's XML type first (1): another type shows the invalid-project warning. */
    bool XloadSchematicXML(const juce::String& path);
    bool XsaveSchematicXML(const juce::File& target, bool withValues);
    bool XsaveSchematicXML(const juce::String& path, bool withValues);
    /** The schematic file's content into a stream the caller opened (and replaces the target
        with); false when a write failed. */
    bool XwriteSchematicXML(juce::FileOutputStream& stream, bool withValues) { return xwriteFile(stream, withValues); }
    bool XloadContainerXMLFromDataBuffer(unsigned char* data, unsigned int size) override;
    bool XloadContainerXMLFromResource(const char* name) override;
    /** Builds definition-driven modules from a JSON module list. The modules its entries
        would build are reckoned first: beyond C_maxLoadCost the list is refused with one line,
        and nothing is built. */
    bool XloadContainerAWJsonFromDataBuffer(const unsigned char* data, unsigned int size);

    /** What the modules of the element (its children and those of the system modules) would
        take is reckoned before any is built, the points each lays out and the value walks are
        added as they are read; beyond C_maxLoadCost the load is refused with one line, keeping
        what was read before. */
    bool XloadXML(const juce::XmlElement* element) override;
    /** While a load is under way: a module's value walk counted as one value per step; false
        (logged) beyond C_maxLoadCost. Outside a load, true. */
    bool XmayBuildLoadedValues(std::int64_t steps) override;
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    bool XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3) override;
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;
    bool XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2) override;
    bool XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value) override;

    // ---- children ------------------------------------------------------------------------------
    bool XcontainerClone(XBaseContainer* target) override;
    bool XcreateObjectEditor(XBaseObject* object, OrvaneEditingPanelType& type, juce::Array<XBaseObject*>& editors) override;
    bool XcreateObjectEditorForChild(XBaseObject* object, XBaseObject* child) override;
    /** Bit 2 of the mask. */
    bool XallowComponentPaste(unsigned int mask) override;
    /** A child, else 1 the CPU, 2 the hardware, 3 the system, 4 the second-core system module. */
    XBaseObject* XgetChildComponent(unsigned short id) override;
    juce::String XgetChildComponentName(unsigned short id) override;
    void XaddChild(XBaseObject* child) override;
    void XremoveChild(XBaseObject* child) override;
    using XDocumentContainer::XremoveChild;
    bool XpropagateChildModifiedState(bool state) override;

    void XcurrentValueUpdatedHandler(uint32_t key, bool allValues) override;
    void XnumOfFrequencyBandUpdatedHandler(uint32_t bands) override;
    void XmoduleResourceUpdateRequestHandler(XBaseObject* module) override;

    // ---- point labels --------------------------------------------------------------------------
    void XsetIOModulePointLabel(int ioType, OrvaneIOBehavior behaviour, int index, const juce::String& label);
    void XsetPhysicalIOCardModulePointLabel(int ioType, OrvaneIOBehavior behaviour, int index, const juce::String& label);

    // ---- compile -------------------------------------------------------------------------------
    /** The whole compile into the three images; true only when all three are complete. A
        failed compile leaves the images as it found them on failing, partial data included. */
    bool XcompileSchematic(XSchematicDevice* device, XDSPOrvaneNetlist* netlist, XDSPOrvanePreset* preset,
                           XDSPOrvane3rdPartyControlConfig* config, OrvaneResultStatus& status, juce::String& message);
    /** The hardware module's count of phantom-powered inputs in use (0 without one). */
    int XcheckNumberOfLimitedPowerDSPParameter() const;

    // ---- validation ----------------------------------------------------------------------------
    bool XvalidateSchematic(XSchematicDevice* device, OrvaneResultStatus& status, juce::String& message);
    bool XvalidateDSPModules(XSchematicDevice* device, XPhysicalDevice* physicalDevice, juce::String& message);
    bool XreValidateDSPModule(const juce::String& processor, juce::String& message);
    bool XvalidateDSPModuleExclusiveID(const juce::Array<int>& ids, juce::String& name) const;
    bool XcheckDSPModuleCountReached(OrvaneObjectID id, unsigned int count) const;
    bool XcheckParentDeviceCardConfig(OrvaneDSPSamplingRate rate, juce::String& message);
    void XremoveInvalidParentDeviceCardConfig(OrvaneDSPSamplingRate rate);

    // ---- presets and current values ------------------------------------------------------------
    bool XhasPresetDefined(unsigned short preset) const;
    bool XsetCurrentValueToPreset(unsigned short preset);
    /** Every module reads its current values back from the device's parameter proxies. */
    bool XsetCurrentValueFromPhysicalDevice(juce::uint64 deviceID);
    bool XcopyPresetValues(unsigned short from, unsigned short to);
    bool XremovePresetValues(unsigned short preset);
    bool XapplyOfflinePreset(unsigned short preset);
    void XfillSchematicPresetList(juce::Array<XModuleValue*>& list, unsigned short preset, const juce::String& deviceName) const;
    bool XsetDataValueToPreset(unsigned short preset, unsigned short componentID, unsigned char moduleType,
                               unsigned char channel, unsigned char aux, unsigned char parameter, const juce::var& value);

    // ---- third-party control configs --------------------------------------------------------
    bool Xhas3rdPartyConfigDefined() const;
    void Xcheck3rdPartyControlConfigCount(unsigned int& count) const;
    void Xregenerate3rdPartyControlNameChecker(XUniqueName& names) const;
    void XfillSchematic3rdPartyControlConfigList(juce::Array<XDSP3rdPartyConfigData*>& list, int& sequence,
                                                 unsigned short deviceComponentID, const juce::String& deviceName);
    bool Xset3rdPartyControlConfig(int index, unsigned short componentID, const juce::String& name, XUniqueName& names,
                                   unsigned int& count);
    bool Xremove3rdPartyControlConfig(int index, unsigned short componentID, XUniqueName& names, unsigned int& count);
    bool Xremove3rdPartyControlConfig(unsigned short componentID, XUniqueName& names, unsigned int& count);
    bool Xremove3rdPartyControlConfig(XUniqueName& names, unsigned int& count);

    // ---- card modules --------------------------------------------------------------------------
    bool XgetCardModuleDetail(unsigned int slot, OrvaneObjectID& card, bool& inputCard, unsigned int& pointsPerCard, int& x,
                              int& y);
    bool XreplaceCardModuleToSchematic(OrvaneObjectID card, unsigned int slot, unsigned int channels);
    bool XreplaceNetworkCardModuleToSchematic(OrvaneObjectID card, unsigned int slot, unsigned int channels);
    bool XclearAllCardModuleFromSchematic();
    bool xclearCardModuleFromSchematic(unsigned int slot);
    void xreOrderCardModulesInSchematic();

    // ---- resource accounting -------------------------------------------------------------------
    /** The whole-device figures; nothing unless out of date. */
    void xreGenerateSchematicResource(bool recalculate, int audioBuffers, int logicBuffers, unsigned int& total,
                                      std::array<unsigned int, C_memoryKinds>& sums);
    /** The per-core assignment of a compile; nothing unless out of date. */
    void xreGenerateSchematicMultiCoreResource(bool recalculate, int audioBuffers, int logicBuffers,
                                               const juce::Array<XDSPCompilableComponent*>& sequence, bool& error,
                                               juce::String& message);

    /** Adds the points a module laid out once read to what the load takes. */
    bool xacceptLoadedChild(XBaseObject& child) override;

private:
    /** Adds to what the load takes; false, with one level-1 line, beyond C_maxLoadCost. */
    bool xchargeLoad(juce::int64 cost);
    /** What the components of a schematic element would take, before any is built. */
    static juce::int64 xreckonElement(const juce::XmlElement& element);

    juce::int64 m_loadCost = 0;
    bool m_loading = false;

    /** The platform the accounting works against. */
    XSchematicCapacity xcapacity() const;
    struct XCompileRun;
    /** The allocators of a compile or validation for the DSP type, held through the compile
        environment, and the card buffer offsets; false (status and message set) without. */
    bool xstartCompileRun(XSchematicDevice& device, XCompileRun& run, bool seedMaps, const char* method,
                          OrvaneResultStatus& status, juce::String& message);
    /** Starts the run (maps seeded for a compile, that is with the limits checked) and runs the
        pre-compile into it. */
    bool xrunPreCompile(XSchematicDevice& device, XCompileRun& run, bool checkLimits, const char* method,
                        OrvaneResultStatus& status, juce::String& message);
    bool xcompile(XSchematicDevice& device, XDSPOrvaneNetlist& netlist, XDSPOrvanePreset* preset,
                  XDSPOrvane3rdPartyControlConfig* config, OrvaneResultStatus& status, juce::String& message);
    bool xpreCompileSchematic(XSchematicDevice* device, juce::Array<XDSPCompilableComponent*>& sequence,
                              unsigned short& moduleCount, unsigned short& pinCount, unsigned short& nextAudio,
                              unsigned short& nextLogic, unsigned short& lastInterCoreAudio, unsigned short& lastInterCoreLogic,
                              bool& multiCore, XIOBufferMap& audioMap, XIOBufferMap& logicMap, bool checkLimits,
                              OrvaneResultStatus& status, juce::String& message);
    bool xgenerateSchematicNetlist(XSchematicDevice* device, const juce::Array<XDSPCompilableComponent*>& sequence,
                                   const juce::Array<XDSPCompilableComponent*>& sorted, XDSPOrvaneNetlist* netlist,
                                   unsigned int cores, unsigned short nextAudio, unsigned short nextLogic,
                                   unsigned short lastInterCoreAudio, unsigned short lastInterCoreLogic, bool multiCore,
                                   XIOBufferMap& audioMap, XIOBufferMap& logicMap, OrvaneResultStatus& status,
                                   juce::String& message);
    bool xgeneratePresetData(XSchematicDevice* device, const juce::Array<XDSPCompilableComponent*>& sorted,
                             XDSPOrvanePreset* preset, OrvaneResultStatus& status, juce::String& message);
    bool xgenerate3rdPartyConfigData(XSchematicDevice* device, const juce::Array<XDSPCompilableComponent*>& sorted,
                                     XDSPOrvane3rdPartyControlConfig* config, OrvaneResultStatus& status, juce::String& message);
    /** Every card module takes the first buffer of its kind's range (the maxima are not needed). */
    void xupdatePhysicalIOCardIOBufferPosition(unsigned short maxAudio, unsigned short maxNetworkAudio,
                                               unsigned short maxLogic, unsigned short maxControl, unsigned short maxTrigger);
    void xsetSystemModuleDynamicIDs();
    /** CPU, hardware, system, second-core system: the order the image writers go. */
    juce::Array<XDSPCompilableComponent*> xsystemModulesInWriteOrder() const;
    /** Marks every DSP module valid, then checks it; one line per module that fails. */
    bool xcheckModules(const juce::String& processor, bool checkRate, juce::String& message);

    /** The DSP compilable children in child order. */
    juce::Array<XDSPCompilableComponent*> xdspCompilableChildren() const;
    /** The accounting's view of the modules (recalculated first when asked). */
    std::vector<XSchematicResourceModule> xresourceModules(const juce::Array<XDSPCompilableComponent*>& modules,
                                                           bool recalculate) const;
    /** Every DSP compilable child recalculates its figures from the platform. */
    void xrecalculateModuleResource(XBaseObject* module) const;
    /** Regenerates the whole-device figures when out of date. */
    void xregenerateFigures(bool recalculate, int audioBuffers, int logicBuffers);

    /** The system module held for a tag, by reference. */
    std::unique_ptr<XDSPCompilableComponent>* xsystemModuleFor(const juce::String& tag);
    /** Every physical IO card child learns the current hardware, system and CPU modules. */
    void xupdateCardSystemModules();
    /** The module takes the place of the one held, which is deleted: the blocks' links bound to
        it are unbound at that end and stay with their blocks; its own links go with it. */
    void xreplaceSystemModule(std::unique_ptr<XDSPCompilableComponent>& held, XDSPCompilableComponent* module);
    bool xwriteFile(juce::FileOutputStream& stream, bool withValues);
    /** The system modules and DSP module children in the order of the preset operations. */
    juce::Array<XDSPModuleComponent*> xallModules() const;
    XDSPModuleComponent* xfindModule(unsigned short componentID) const;

    // The ties to the module and card classes (XSchematicModules.cpp, XSchematicCards.cpp).
    /** The physical IO card modules among the children, in child order. */
    juce::Array<XDSPPhysicalIOCardComponent*> xcardModules() const;
    /** The part of both card replacements that ends them: no card empties the slot, another
        platform is refused. done tells whether the result is the replacement's. */
    bool xremoveOrRefuseCard(OrvaneObjectID id, unsigned int slot, const char* method, bool& done);
    /** A card made by the factory for the slot, placed, told the system modules and added. */
    XDSPPhysicalIOCardComponent* xplaceCard(OrvaneObjectID id, unsigned int slot, unsigned int channels, int x, int y);
    /** Places a new card (at the matched card's place, else after the cards of its side) and
        the output card that comes with it, if any. */
    bool xplaceCards(OrvaneObjectID id, OrvaneObjectID outputID, unsigned int slot, unsigned int channels, bool input,
                     bool matched, int matchX, int matchY, const XCardLayout& layout);
    /** Every DSP IO module of the type takes its physical counts. */
    void xapplyAvailablePhysicalIO(int ioType, int a, int b);
    static bool xisDSPIOModule(const XBaseObject* object);
    /** The name the settings give the rate ("48KHz", "96KHz", "192KHz"); empty for a code
        without one. */
    static juce::String xsamplingRateName(OrvaneDSPSamplingRate rate);
    /** Writes the cores (and, for a per-core assignment, the dynamic IDs) back to the modules. */
    static void xtakeCoreAssignment(const juce::Array<XDSPCompilableComponent*>& modules,
                                    const std::vector<XSchematicResourceModule>& figures, bool perCore);
    /** A DSP module reports its resource changes to this schematic instead of previous. */
    void xlistenToModule(XBaseObject* child, XModuleComponentListener* previous);

    std::unique_ptr<XDSPCompilableComponent> m_hardwareModule;
    std::unique_ptr<XDSPCompilableComponent> m_cpuModule;
    std::unique_ptr<XDSPCompilableComponent> m_systemModule;
    std::unique_ptr<XDSPCompilableComponent> m_systemModuleCore2;
    juce::String m_hardwarePanelName;
    std::array<std::array<int, C_ioTypeCount>, 2> m_availableIO {};
    OrvaneDSPType m_dspType = OrvaneDSPType_Pellanor;
    unsigned int m_cores = 1;
    OrvaneDSPSamplingRate m_samplingRate = DSP_SAMPLING_RATE_48K;
    juce::Array<OrvaneDSPSamplingRate> m_supportedRates;
    unsigned int m_mipsCapacity = 0;
    std::array<unsigned int, C_memoryKinds> m_memoryCapacity {};
    unsigned int m_maxAudioIO = 0;
    unsigned int m_maxNetworkAudioIO = 0;
    XSchematicFigures m_figures;
    double m_phantomFigure = -1.0;
    int m_audioIOBuffers = 0;
    int m_logicIOBuffers = 0;
    bool m_resourceOutOfDate = true;
};
