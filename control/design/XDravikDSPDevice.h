#pragma once
// The platform DSP processor of a project: a card-based device whose first child is its DSP
// schematic (one card module per IO card of the device), with the three platform options (web
// interface, project scheduler, project controller) and the control devices whose
// configuration it carries to the hardware.
//
// Compile and push. The compile builds the four device images from the schematic (netlist,
// presets, schematic file, third-party control names), writes the control devices'
// configuration into "<settings>/<device ID>temp_LorrinConfig.xml" and compares the result with
// what the physical device reports, so that the project pushes only devices that differ. The
// push completes the netlist with what only the project knows (the network GPIO routing tables,
// the generic protocols and Lua drivers of the project's control schematic) and hands the
// images to the physical device, whose proxy transfers them on a worker thread: the images are
// reference-counted, and the device lets go of its own references right after the request.
//
// A transfer file the disk does not take whole is removed, so that nothing truncated reaches
// the device: the control devices' configuration fails the compile (logged as its footer), the
// generic protocol export leaves the push going on without descriptions (logged).
#include "design/XBaseDevice.h"
#include "design/XDSPBaseDevice.h"

#include "image/XDSPDravikNetlist.h"
#include "image/XDSPDravikPreset.h"
#include "image/XDSPOrvane3rdPartyControlConfig.h"
#include "image/XDSPOrvaneSchematic.h"

#include "identity/XUniqueName.h"
#include "model/XNamedContainer.h"

class XDanteDeviceProxy;
class XIOBoardDefinition;
class XDSPCompilableComponent;
class XDravikDSPPhysicalDevice;

class XDravikDSPDevice : public XDravikDevice, public XDSPBaseDevice
{
public:
    /** The associated-device ID that stands for the own default control device. */
    static constexpr std::uint16_t C_defaultControlDeviceID = 0xFFFF;
    /** The object of the CAN controller's panel container. */
    static constexpr OrvaneObjectID C_canControllerObjectID = 130025;
    /** The schematic slots of the network cards. */
    static constexpr unsigned int C_danteSlot = 31;
    static constexpr unsigned int C_presetTriggerSlot = 32;
    static constexpr unsigned int C_networkLogicSlot = 33;
    static constexpr unsigned int C_networkControlSlot = 34;
    /** The point types of the network GPIO ports. */
    static constexpr int C_networkLogicPointType = 3;
    static constexpr int C_networkControlPointType = 7;
    static const char* const C_lorrinConfigFileName;    // "LorrinConfig.xml"
    static const char* const C_genericProtocolFileName; // "ControlGenericProtocol.xml"
    static const char* const C_schematicFileName;       // "Schematic.xml"
    static const char* const C_internalErrorCode;       // "DSP0001"

    using XDravikDevice::XDravikDevice;
    ~XDravikDSPDevice() override;

    // ---- Object ------------------------------------------------------------------------------
    /** Options off, the need-to-check-create-option flag set, no associated devices, then the
        card-based initialisation. */
    void XobjectInitialize() override;
    /** The card-based clone and the three options (the associated IDs are not copied). */
    void XobjectClone(XBaseObject* target, bool flag) override;
    /** The own control device leaves its physical device too (it is no child of the
        container, which prepares only its children), then the device itself. */
    void XprepareForDeletion() override;
    /** The bases, the third-party count and names recounted, the first "DRAVIK_CONTROL_DEVICE"
        that holds a control device as the default control device (an element of another
        class is left out with one line). */
    bool XloadXML(const juce::XmlElement* element) override;
    /** The bases' attributes, the options ("TRUE") and LORRIN_ID. */
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    /** The device element with the default control device's and the CAN controller's
        elements inside. */
    bool XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3) override;
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;
    bool XpropagateChildModifiedState(bool state) override;
    /** The card-based properties, then 166 (scheduler) and 167 (controller) where the model
        supports them: label 721 when the option is set, else 269. */
    bool XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2) override;
    /** 166 and 167 switch the project's scheduler and controller role to this device; a role
        another device holds moves only when the user answers yes (the engine answers no). */
    bool XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value) override;
    /** The schematic from the model's template, the built-in Dante card, the network GPIO
        cards and the preset trigger module in their schematic slots. */
    bool XcreateDefaultChild() override;
    bool XcontainerClone(XBaseContainer* target) override;
    bool XcreateObjectEditor(XBaseObject* object, OrvaneEditingPanelType& type, juce::Array<XBaseObject*>& editors) override;
    bool XcreateObjectEditorForChild(XBaseObject* object, XBaseObject* child) override;
    /** The label of the point (by its place among the points of its type and direction with
        byType, else by its place in the list). */
    bool XtriggerConnectivityComponentLabelChange(bool propagate, XComponent* point, XComponent* origin, bool byType,
                                                 juce::String& label) override;
    /** The label of the schematic's card module point that stands for the device's point. */
    bool XtriggerConnectivityComponentPostLabelChangeProcessing(bool propagate, XComponent* point, XComponent* origin,
                                                                juce::String& label) override;
    bool XpropagateParentCheck3rdPartyControlConfigNameRequest(unsigned short deviceID, juce::String& name) override;
    int XpropagateParentCheck3rdPartyControlConfigCountRequest(unsigned short deviceID) override;
    bool XpropagateParentSet3rdPartyControlConfigRequest(int index, unsigned short deviceID, unsigned short componentID,
                                                         juce::String& name) override;
    bool XpropagateParentRemove3rdPartyControlConfigRequest(int index, unsigned short deviceID,
                                                            unsigned short componentID) override;

    // ---- Options -------------------------------------------------------------------------------
    void XsetWebOption(bool on);
    void XsetScheduleOption(bool on) override;
    void XsetControllerOption(bool on) override;
    bool XhasWebOption() const { return m_webOption; }
    bool XhasScheduleOption() override { return m_scheduleOption; }
    bool XhasControllerOption() override { return m_controllerOption; }
    bool XneedToCheckCreateOption() override { return m_needToCheckCreateOption; }
    bool XhasCANControlOption() const;

    // ---- Associated control devices ------------------------------------------------------------
    juce::Array<std::uint16_t> XgetAssociatedControlDeviceIDList() const { return m_associatedIDs; }
    juce::Array<XBaseDevice*> XgetAssociatedControlDeviceList() const { return m_associatedDevices; }
    bool XhasAssociatedControlDevice() const { return ! m_associatedIDs.isEmpty() && ! m_associatedDevices.isEmpty(); }
    bool XcheckIncludedControlDevice(XBaseDevice* device) const { return m_associatedDevices.contains(device); }
    /** A control device held by neither list is appended to both. */
    bool XaddAssociatedControlDevice(XBaseDevice* device);
    /** A control device held by both lists leaves both (true); anything else changes nothing
        (false). */
    bool XremoveAssoicatedControlDevice(XBaseDevice* device) override;
    /** The resolved list from the IDs against the parent container (null where none resolves). */
    void XreGenerateAssociatedControlDeviceObject() override;
    XDravikBaseDevice* XgetDefaultControlDevice() const { return m_defaultControlDevice.get(); }
    /** The CAN controller's panels (object 130025), held only while the model supports CAN
        control; null otherwise. */
    XNamedContainer* XgetAssociatedCANControllerContainer() const { return m_canController.get(); }

    // ---- Schematic and compiled data -----------------------------------------------------------
    OrvaneDSPSamplingRate XgetSchematicSamplingRate() const;
    void XsetSchematicSamplingRate(OrvaneDSPSamplingRate rate);
    /** The sampling rate of the device's schematic; 0 without one. */
    OrvaneDSPSamplingRate XgetComponentSamplingRate() override;
    /** The compiled netlist's hash, empty while no compiled netlist is held. */
    juce::String XgetCompiledDSPNetlistHash() const override;
    void XsetDanteDeviceProxy(XDanteDeviceProxy* proxy) { m_danteProxy = proxy; }
    XDanteDeviceProxy* XgetDanteDeviceProxy() const { return m_danteProxy; }
    /** The containing project adds the preset entries its devices' designs use and it lacks. */
    void XregenerateProjectMissingPresetEntry();
    /** The control devices' configuration hash of the last compile (empty without one). */
    const juce::String& XgetLorrinConfigHash() const { return m_lorrinConfigHash; }
    /** Whether the device holds compiled images (all four or none). */
    bool XhasCompiledImages() const { return m_netlist != nullptr; }
    XDSPDravikNetlist* XgetCompiledNetlist() const { return m_netlist.get(); }
    XDSPDravikPreset* XgetCompiledPreset() const { return m_preset.get(); }
    XDSPOrvaneSchematic* XgetCompiledSchematic() const { return m_schematic.get(); }
    XDSPDravik3rdPartyControlConfig* XgetCompiled3rdPartyControlConfig() const { return m_3rdPartyConfig.get(); }

    /** A transfer file of the device: the settings folder, "/", the device ID as a signed
        decimal number, "temp_" and the name. */
    static juce::File XgetDeviceTransferFile(long long deviceID, const juce::String& name);

    // ---- Pipeline -------------------------------------------------------------------------------
    bool XcompileDevice(XDeviceIDMap& deviceIDs, XDeviceIDMap& dspDeviceIDs, XDeviceGenericParameterMap& parameters,
                        XDeviceDSPTypeMap& dspTypes, bool& push, juce::String& targetName, bool& targetOnline,
                        OrvaneDSPNetlistModifiedType& netlistChange, juce::String& message, OrvaneResultStatus& status) override;
    static bool XgenericCompileDSPDevice(XBaseDevice* device, const juce::Array<XBaseObject*>& children,
                                         const juce::String& deviceName, XPhysicalDevice* physicalDevice,
                                         XDSPOrvaneNetlist* netlist, XDSPOrvanePreset* preset, XDSPOrvaneSchematic* schematic,
                                         XDSPOrvane3rdPartyControlConfig* config,
                                         const juce::Array<XBaseDevice*>& associatedControlDevices, juce::String& lorrinHash,
                                         OrvaneResultStatus& status, juce::String& message);
    bool xgenerateDeviceCardConfigInfo(XDSPOrvaneNetlist* netlist);
    bool XcheckSchedulerConfigChanged(const juce::String& hash) const;
    bool XcheckControllerConfigChanged(const juce::String& hash) const;

    bool XpushProjectToPhysicalDevice(juce::Array<XPhysicalDevice*>& pushed, bool force, bool skipDante,
                                      juce::String& message) override;
    static bool XgenericPushProjectToPhysicalDevice(const juce::String& deviceName, const juce::String& projectFileName,
                                                    const juce::Array<XBaseObject*>& children, long long deviceID,
                                                    XPhysicalDevice* physicalDevice, XDSPOrvaneNetlist* netlist,
                                                    XDSPOrvanePreset* preset, XDSPOrvaneSchematic* schematic,
                                                    XDSPOrvane3rdPartyControlConfig* config, bool hasAssociatedControlDevices,
                                                    juce::Array<XPhysicalDevice*>& pushed, bool force, juce::String& message);
    bool XvalidateDeviceForSave(OrvaneResultStatus& status, juce::String& message) override;
    static bool XgenericValidateDeviceForSave(XBaseDevice* device, const juce::Array<XBaseObject*>& children,
                                              OrvaneResultStatus& status, juce::String& message);
    bool XretreveDataFromPhysicalDevice(OrvaneResultStatus& status, juce::String& message) override;

    // ---- The DSP side -----------------------------------------------------------------------------
    bool XexportSchematic(juce::File& target) override;
    bool XimportSchematic(juce::File& source, juce::String& message) override;
    juce::String XgetDSPModuleName(unsigned short moduleID) override;
    juce::String XgetDSPModuleParamName(unsigned short moduleID, unsigned char parameterID) override;
    void XgetDSPModuleParameterRange(unsigned short moduleID, unsigned char parameterID, double& minimum, double& maximum,
                                     int& first, int& second, juce::String& unit) override;
    bool XactivateDevicePreset(bool online, unsigned short preset) override;
    bool XhasPresetDefined(unsigned short preset) override;
    bool Xhas3rdPartyConfigDefined() override;
    bool XsetCurrentValueToPreset(unsigned short preset) override;
    bool XcopyPresetValues(unsigned short from, unsigned short to) override;
    bool XremovePresetValues(unsigned short preset) override;
    bool Xcheck3rdPartyControlConfigName(juce::String& name) override;
    void Xcheck3rdPartyControlConfigCount(unsigned int& count) override;
    void Xregenerate3rdPartyControlNameChecker() override;
    void XfillDevice3rdPartyControlConfigList(juce::Array<XDSP3rdPartyConfigData*>& list) override;
    void XfillDevicePresetList(juce::Array<XModuleValue*>& list, unsigned short preset) override;
    int Xget3rdPartyControlConfigCount() override { return static_cast<int>(m_3rdPartyCount); }
    bool Xset3rdPartyControlConfig(int parameterKey, unsigned short moduleID, juce::String& name) override;
    bool Xremove3rdPartyControlConfig(int parameterKey, unsigned short moduleID) override;
    bool XisDSPDevice() override { return true; }

    // ---- Cards --------------------------------------------------------------------------------------
    /** The card module of the slot (1 to 24) in the schematic follows the slot's card. */
    void xpostCardSlotChangedAction(unsigned int slotNumber, OrvaneObjectID moduleID, int points) override;
    /** The network card modules (slots 31, 33, 34) follow the cards, unless the model's
        architecture is fixed. */
    void xpostDanteCardSlotChangedAction(OrvaneObjectID moduleID, int points) override;
    void xpostNetworkLogicCardSlotChangedAction(OrvaneObjectID moduleID, int points) override;
    void xpostNetworkControlCardSlotChangedAction(OrvaneObjectID moduleID, int points) override;
    /** The base's points, then the schematics take the model's IO figures again. */
    bool xconstructCardPoints(XDeviceIOCard* card, juce::uint32 limit, int slotNumber, OrvaneIOCardAvailableType cardType,
                              OrvaneIOType ioType, OrvaneIOBehavior behavior, juce::Array<XIO*>& oldPoints,
                              juce::Array<XIO*>& newPoints, int& oldCursor, int& newCount) override;

protected:
    const char* xdeviceElementName() const override { return "DRAVIK_DSP_DEVICE"; }
    /** The first child when it is the DSP schematic, else null. */
    XSchematicContainer* xfirstSchematic() const;
    /** The first child that is a DSP schematic, else null. */
    XSchematicContainer* xanySchematic() const;
    /** Every child that is a DSP schematic, in order. */
    juce::Array<XSchematicContainer*> xschematics() const;
    /** The model's panel, IO figures, DSP type and resources into every schematic. */
    void xupdateSchematicPhysicalIO();
    /** The schematic of XcreateDefaultChild; the network GPIO cards and the preset trigger
        only with withGPIO. Null (the failure logged) without a template. */
    XSchematicContainer* xcreateDefaultSchematic(bool withGPIO, const char* failure);
    /** The IO board of that card name, or null. */
    static const XIOBoardDefinition* xnetworkBoard(const juce::String& cardName);
    /** The count raised to the board's minimum, else lowered to its maximum. */
    static juce::uint32 xcountWithinBoard(juce::uint32 count, const XIOBoardDefinition& board);
    /** A network card's module into its slot of the schematic (not on a model of fixed
        architecture), with points below 0 the card's own count, else points. */
    void xplaceNetworkCard(XSchematicContainer& schematic, const XIOBoardDefinition& board, int points, unsigned int slot) const;
    /** The network GPIO cards (slots 33, 34), with the device's counts brought into their
        cards' range, and the preset trigger (slot 32), as the model has them. */
    void xplaceGPIOAndTrigger(XSchematicContainer& schematic);

private:
    void xreplaceNetworkCard(unsigned int slot, OrvaneObjectID moduleID, int points);
    void xaddDefaultControlDeviceToAssociateList();
    /** The default control device's elements address this device (by its component ID) and
        the physical device given (0 while none is known). */
    void xretargetDefaultControlDevice(juce::int64 deviceID);
    /** A new, empty CAN controller under this device; null when the factory makes none. */
    XOwnedObject<XNamedContainer> xmakeCANController();
    void xclearCompiledImages();
    /** The network GPIO routing tables of the netlist from the device's input ports. */
    void xfillNetworkRoutes(XDSPDravikNetlist& netlist);
    /** The generic protocols and Lua drivers of the project's control schematic into the
        netlist; a protocol file that cannot be written or read whole leaves the netlist
        without protocol descriptions (logged), and the drivers are listed all the same. */
    void xaddControllerFiles(XDSPDravikNetlist& netlist, XBaseObject* controlSchematic);

    XDanteDeviceProxy* m_danteProxy = nullptr;
    XDSPDravikNetlist::Ptr m_netlist;
    XDSPDravikPreset::Ptr m_preset;
    XDSPOrvaneSchematic::Ptr m_schematic;
    XDSPDravik3rdPartyControlConfig::Ptr m_3rdPartyConfig;
    XUniqueName m_3rdPartyNames;
    unsigned int m_3rdPartyCount = 0;
    bool m_webOption = false;
    bool m_scheduleOption = false;
    bool m_controllerOption = false;
    bool m_needToCheckCreateOption = true;
    juce::Array<std::uint16_t> m_associatedIDs;
    juce::Array<XBaseDevice*> m_associatedDevices;
    /** Mapped to a physical device of its own: replaced or dropped only through the
        deleter, which has it leave that device first. */
    XOwnedObject<XDravikBaseDevice> m_defaultControlDevice;
    XOwnedObject<XNamedContainer> m_canController;
    juce::String m_lorrinConfigHash;
};

/** The wall-panel IO models: the platform DSP device but for its default schematic, which has
    neither network GPIO cards nor a preset trigger. */
class XDravikZVRIODevice : public XDravikDSPDevice
{
public:
    using XDravikDSPDevice::XDravikDSPDevice;

    bool XcreateDefaultChild() override;
    /** The hardware, system and CPU modules of the first schematic; null without one. */
    void XgetSystemModules(XDSPCompilableComponent*& hardware, XDSPCompilableComponent*& system, XDSPCompilableComponent*& cpu);
};
