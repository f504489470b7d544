#pragma once
// The project document (object 130001, element "PROJECT"): its devices and wiring components
// as children, its own texts (type, ID, company, author, description, note, key), the preset
// the devices apply at power-on, and three parts it owns beside its children: the preset list,
// the schedule list and the control schematic. Devices find it by walking up their parents and
// ask it through the interfaces their folders declare (XDeviceProject, XSchematicProject).
//
// The project is the only caller of the devices' pipeline steps, always in the same order:
// a save validates every device (the worst status of all decides) and then lets each prepare
// its data; going online compiles the platform control devices first and then the others,
// pushes, and post-processes; going offline reads back. A step of one device never decides
// for another unless the order says it stops.
#include "project/XProjectPresetContainer.h"
#include "project/XProjectScheduleComponent.h"
#include "project/XProjectScheduleContainer.h"
#include "project/XProjectThirdPartyControlComponent.h"

#include "design/XBaseDevice.h"
#include "design/XDeviceHosts.h"

#include "compilable/XSchematicHosts.h"

#include "elements/XDeviceMaps.h"

#include "model/XDocumentContainer.h"
#include "model/XNamedComponent.h"

#include <vector>

class XControlSchematicContainer;
class XDravikDSPDevice;
class XDSP3rdPartyConfigData;
class XModuleValue;
class XBOMData;

/** What the compile of one device gave, and what the caller chooses for its push. */
struct XProjectDeviceStep
{
    XBaseDevice* device = nullptr;
    bool push = false;
    juce::String targetName;
    bool targetOnline = false;
    OrvaneDSPNetlistModifiedType netlistChange = OrvaneDSPNetlistModifiedType_NotCompared;
    /** The compile did not find the device the same as its physical device: its images load. */
    bool needsImages = false;
    /** Chosen by the caller: push this device, and force it. */
    bool selected = true;
    bool force = false;
};

/** Told after a third-party control configuration changed through the project. */
class XProject3rdPartyConfigListener
{
public:
    virtual ~XProject3rdPartyConfigListener() = default;
    virtual void X3rdPartyConfigModified() = 0;
};

class XProjectContainer : public XDocumentContainer,
                          public XSchematicProject,
                          public XDeviceProject,
                          public XElementHostProject,
                          public XProjectPresetContainerListener
{
public:
    static constexpr int C_maxPresets = XProjectPresetContainer::C_maxPresets;
    static constexpr unsigned short C_noPowerOnPreset = 1000;
    static const juce::String C_allowedXMLNode[16];
    static const juce::String C_powerOnPresetTag; // " POWERON_PRESET=\""
    static const juce::String C_elementName;      // "PROJECT"
    /** The design tool's project editor. */
    static constexpr OrvaneObjectID C_projectEditorID = 220000;

    /** Allowed children, tree type 1, printable and growing with its children; the preset list
        (78100, this project listening to it), the schedule list (130017) and the control
        schematic (130022) from the factory; power-on preset 1000. */
    XProjectContainer();
    /** The owned parts go first, then the children. */
    ~XProjectContainer() override;

    bool XisProjectContainer() const override { return true; }

    // ---- Texts and settings ------------------------------------------------------------------------
    int XgetProjectType() const { return m_projectType; }
    void XsetProjectType(int type) { m_projectType = type; }
    juce::String XgetProjectID() const override { return m_projectID; }
    void XsetProjectID(const juce::String& id) { m_projectID = id; }
    /** The current time in milliseconds since 1970 as the project ID; returns it. */
    juce::String XreGenerateProjectID();
    juce::String XgetProjectFileName() const override { return m_fileName; }
    void XsetProjectFileName(const juce::String& name) { m_fileName = name; }
    const juce::String& XgetProjectCompanyName() const { return m_companyName; }
    void XsetProjectCompanyName(const juce::String& text) { m_companyName = text; }
    const juce::String& XgetProjectCompanyAddress() const { return m_companyAddress; }
    void XsetProjectCompanyAddress(const juce::String& text) { m_companyAddress = text; }
    const juce::String& XgetProjectAuthor() const { return m_author; }
    void XsetProjectAuthor(const juce::String& text) { m_author = text; }
    const juce::String& XgetProjectDescription() const { return m_description; }
    void XsetProjectDescription(const juce::String& text) { m_description = text; }
    const juce::String& XgetProjectNote() const { return m_note; }
    void XsetProjectNote(const juce::String& text) { m_note = text; }
    const juce::String& XgetProjectKey() const { return m_key; }
    /** Also marks the project modified. */
    void XsetProjectKey(const juce::String& key);
    unsigned short XgetProjectPowerOnPreset() const override { return m_powerOnPreset; }
    void XsetProjectPowerOnPreset(unsigned short preset) { m_powerOnPreset = preset; }

    // ---- Owned parts ----------------------------------------------------------------------------------
    /** The preset list and the control schematic as objects (null when the factory made none). */
    XBaseObject* XgetProjectPresetContainer() const override;
    XBaseObject* XgetProjectControlSchematicContainer() const override;
    XProjectPresetContainer* XgetProjectPresetList() const { return m_presets; }
    /** The schedule list (null when the factory made none). */
    XProjectScheduleContainer* XgetProjectScheduleContainer() const { return m_schedules; }
    XControlSchematicContainer* XgetProjectControlSchematic() const { return m_controlSchematic; }
    /** The preset names by number for a schematic's preset image (empty: none); null while no
        preset has a name. */
    const juce::StringArray* XgetProjectPresetNames() const override;
    /** Names preset number preset (0 to 199) through the preset list: a new entry, a new name,
        or none (an empty name removes it). */
    void XsetProjectPresetName(int preset, const juce::String& name);

    // ---- What devices ask -------------------------------------------------------------------------------
    /** Adds "Preset <n+1>" (mute true) for each number 0 to 199 the list lacks and a DSP device
        defines; numbers the list holds stay as they are. */
    void XregenerateMissingPresetEntry() override;
    /** The preset list's entry of that number: its name and mute action. */
    bool XgetProjectPresetEntry(unsigned short preset, juce::String& name, bool& muteAction) const override;
    /** The preset list's name table (XProjectPresetContainer::XgetPresetNamePointers); null
        without a preset list. */
    const PresetNamePointers* XgetProjectPresetNamePointers() const override;
    /** A direct child is a site master. */
    bool XcheckSiteManagerDeviceExists() const override;
    bool XcheckProjectOptionComponentExists(OptionComponent role) const override;
    void XclearAllProjectOptinoComponent(OptionComponent role) override;
    /** "project.conf" of the settings folder: the project's name and, in child order, the
        mapped device ID of every DSP device (twelve zeros for an unmapped one). The file is
        deleted again when it cannot be written whole (XProjectSiteFiles.cpp). */
    bool XgenerateProjectWebConfigFile() override;
    /** The component ID of the first platform DSP device holding the role; 0 when none does. */
    int XgetProjectOptionMasterDevicePermID(int role) const override;
    XBaseDevice* XgetProjectOptionComponentDevice(int role) const;
    /** The name of a module (or of one of its parameters) in the DSP device with that
        component ID; empty for another child or none. */
    juce::String XgetProjectDeviceModuleName(unsigned short deviceID, unsigned short moduleID) override;
    juce::String XgetProjectDeviceModuleParamName(unsigned short deviceID, unsigned short moduleID, unsigned char parameterID) override;
    /** A parameter's limits, integer properties and unit from an older-family DSP device or a
        console; false, with the outputs untouched, for any other child (the platform DSP device
        included) or none. */
    bool XgetProjectDeviceModuleParamRange(unsigned short deviceID, unsigned short moduleID, unsigned char parameterID,
                                           double& minimum, double& maximum, int& first, int& second, juce::String& unit);
    /** The preset list removed the power-on preset: the project falls back to 1000. */
    void XpresetModified(XBaseObject* source) override;

    // ---- Over all DSP devices (XProjectDeviceOperations.cpp) -----------------------------------------
    // Each older-family DSP device, console and platform DSP device is asked in child order, and
    // every one of them even after another answered false: true only when all answered true.
    /** Recalls the preset on the physical devices (online) or applies it to the designs; the
        project stays as it is. */
    bool XactivatePreset(bool online, unsigned short preset);
    /** The project is marked modified once any device was asked. */
    bool XcopyPresetValues(unsigned short from, unsigned short to);
    bool XremovePresetValues(unsigned short preset);
    /** Every DSP device appends the values it keeps for the preset. */
    void XfillProjectPresetList(juce::Array<XModuleValue*>& list, unsigned short preset);
    /** Appends the platform DSP devices in child order; true when there was one. */
    bool XgetProjectDravikDSPDeviceList(juce::Array<XDravikDSPDevice*>& list);
    /** Every DSP device appends its third-party control entries. */
    void XfillProject3rdPartyControlConfigList(juce::Array<XDSP3rdPartyConfigData*>& list);
    /** One record per device and per system component, numbered in child order through counters
        shared by all of them; the records belong to the caller. */
    void XfillProjectBOMList(juce::Array<XBOMData*>& list);

    // ---- Children ---------------------------------------------------------------------------------------
    /** Adds as a document does; then a new platform DSP device is offered the roles nobody
        holds, and a site master takes the scheduler role from every platform DSP device. */
    void XaddChild(XBaseObject* child) override;
    /** A leaving platform control device is first dropped by every platform DSP device. */
    void XremoveChild(XBaseObject* child) override;
    using XDocumentContainer::XremoveChild;
    /** Every platform DSP device rebuilds its control devices from what it keeps. */
    void XregenerateDravikDSPAssocaitedLorrinDevice() override;
    /** The project editor (object 220000) for one of the project's own children, made with
        the given parent over the project; this system builds no editor, so the answer is false.
        Another child is logged and refused. */
    bool XcreateObjectEditorForChild(XBaseObject* parent, XBaseObject* child) override;
    /** Bit 0 (1) of the mask. */
    bool XallowComponentPaste(unsigned int mask) override;
    /** The children, then the preset list, the schedule list and the control schematic. */
    bool XpropagateChildModifiedState(bool state) override;
    /** The devices among the children, in child order. */
    std::vector<XBaseDevice*> XgetProjectDevices() const;

    // ---- XML -----------------------------------------------------------------------------------------------
    /** The document, its children, the presets (a PROJECT_PRESET_LIST, else the PROJECT_PRESET
        elements of older files), the schedules (the last SCHEDULER), the control schematic; the platform DSP devices find their
        control devices; then nothing counts as modified. */
    bool XloadXML(const juce::XmlElement* element) override;
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    /** "\n<PROJECT", attributes, children, the presets, the schedules, the control schematic,
        "\n</PROJECT>". */
    bool XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3) override;
    /** The document's attributes, then the project's, the texts escaped and left out when empty,
        PROJECT_TYPE always, POWERON_PRESET unless 1000. */
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;

    // ---- Properties ------------------------------------------------------------------------------------
    /** The document's properties; a project of type 1 also offers 113, the power-on preset by
        name among the preset list's options (read-only unless both flags are set and the project
        is editable). */
    bool XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2) override;
    /** The document's; 113 takes the preset of that name (1000 for a name no preset has): true,
        and the project marked modified, only when the power-on preset changed. */
    bool XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value) override;

    // ---- Third-party control names, asked from inside a DSP device's schematic -------------------
    // The device meant is the first DSP device with the component ID; without one the requests
    // answer false (a count of 0) and nothing is called.
    bool XpropagateParentCheck3rdPartyControlConfigNameRequest(unsigned short deviceID, juce::String& name) override;
    int XpropagateParentCheck3rdPartyControlConfigCountRequest(unsigned short deviceID) override;
    /** On success the listeners are told. */
    bool XpropagateParentSet3rdPartyControlConfigRequest(int key, unsigned short deviceID, unsigned short moduleID,
                                                         juce::String& name) override;
    bool XpropagateParentRemove3rdPartyControlConfigRequest(int key, unsigned short deviceID, unsigned short moduleID) override;
    /** A listener is held once; listeners are told newest first. */
    void XaddProject3rdPartyConfigModifiedListener(XProject3rdPartyConfigListener* listener);
    void XremoveProject3rdPartyConfigModifiedListener(XProject3rdPartyConfigListener* listener);

    // ---- Project files (XProjectFiles.cpp) ----------------------------------------------------------
    static const juce::String C_projectFileName; // "Project.xml"
    static const juce::String C_webConfigFileName; // "project.conf"
    /** The largest project file a device keeps a copy of. */
    static constexpr juce::int64 C_backupSizeLimit = 52480000;
    /** Checks the header (type 4) first; any other type shows message 2, message untouched. */
    bool XloadProjectXML(const juce::String& path, juce::String& message);
    /** Loads the PROJECT element of the file once its Lua drivers are all installed; message: the
        texts of the drivers that are missing. The file's path becomes the project file name. */
    bool XloadProjectXML(const juce::File& file, juce::String& message);
    /** Saves to the path, or to the project file name when it is empty; with neither, to no
        file, which fails at the move. */
    bool XsaveProjectXML(const juce::String& path);
    /** Validates, writes "temp_Project.xml" in the settings folder whole, then rotates the backups
        (only when the file exists) and moves it onto the file. A failure leaves the file and its
        backups as they were and no temporary file behind. */
    bool XsaveProjectXML(const juce::File& file);
    /** Whether a device may keep a copy of the project file; message: always a text. */
    bool XcheckProjectBackupFileSizeLimit(juce::String& message);
    /** Tests the Lua drivers of every Lua-driven Dante device of the element, all of them. */
    bool XpreValidateXMLForLuaDeviceDriver(const juce::XmlElement* element, juce::String& message);
    /** Tests the loaded Lua-driven Dante devices again; a driver installed under a new ID moves
        the device and the panel controls bound to it there (changed). */
    bool XvalidateLuaDeviceDriver(bool& changed, juce::String& message);

    // ---- Pipeline ----------------------------------------------------------------------------------------
    /** The four maps over the devices, keyed by component ID: the device ID (the control pseudo ID
        for a device controlled by address), the same and the DSP type for DSP devices, and every
        device's generic control parameter. */
    void XbuildDeviceMaps(XDeviceIDMap& deviceIDs, XDeviceIDMap& dspDeviceIDs, XDeviceGenericParameterMap& parameters,
                          XDeviceDSPTypeMap& dspTypes) const;
    /** Before a save: every device validates, then the control schematic (status: the worst of
        all); only when all pass do the devices prepare their data with the maps. */
    bool XprepareProjectSave(OrvaneResultStatus& status, juce::String& message);
    /** Compiles the platform control devices, then the others, each with fresh outputs; the
        first failure stops it. steps: one entry per compiled device, in compile order. */
    bool XcompileProjectDevices(std::vector<XProjectDeviceStep>& steps, OrvaneResultStatus& status, juce::String& message);
    /** Pre-processes the online devices, pushes every selected device that asks for it (all of
        them, whatever one of them answers), then post-processes what was pre-processed (up to
        the first that fails), also after a failed push, so no device stays prepared. */
    bool XpushProjectDevices(std::vector<XProjectDeviceStep>& steps, bool skipDante, juce::Array<XPhysicalDevice*>& pushed,
                             OrvaneResultStatus& status, juce::String& message);
    /** Every online device reads back; true only when all did. */
    bool XretrieveProjectDevicesData(OrvaneResultStatus& status, juce::String& message);
    /** The first device controlled by address that uses it answers (other: its message). */
    bool XpropagateParentCheckConfigIPUsedRequest(juce::String& ip, juce::String& other) override;

    // ---- Going online and offline (XProjectOnline.cpp) ------------------------------------------------
    static const juce::String C_controlSchematicFileName; // "ProjectControlSchematic.xml"
    static const juce::String C_projectZipFileName;       // "TempProjectXML.zip"
    /** Compiles every device (platform control devices first) into the nine parallel lists,
        then the schedule list and the control schematic into the settings folder, marks the
        platform DSP devices whose roles changed for loading and the scheduler holder for the
        project backup; then checks the online devices (firmware, login, one Dante rate). */
    bool XgoOnlinePreProcessingCheck(juce::Array<XBaseDevice*>& devices, juce::Array<juce::String>& deviceNames,
                                     juce::Array<bool>& mapped, juce::Array<juce::String>& physicalNames,
                                     juce::Array<bool>& online, juce::Array<bool>& selected,
                                     juce::Array<OrvaneDSPNetlistModifiedType>& modifiedTypes,
                                     juce::Array<bool>& loadNeeded, juce::Array<bool>& backups,
                                     juce::String& backupMessage, bool& backupAllowed, juce::String& message,
                                     OrvaneResultStatus& status);
    /** Zips the project file for the device backup, then pushes every chosen device of the
        list (a backup flag forces that device's load; every push configures the Dante
        channels); a failing push does not stop the others. */
    bool XgoOnline(juce::Array<XPhysicalDevice*>& physicalDevices, juce::Array<XBaseDevice*>& devices,
                   juce::Array<bool>& firstPush, juce::Array<bool>& secondPush,
                   juce::Array<OrvaneDSPNetlistModifiedType>& modifiedTypes, juce::Array<bool>& backups,
                   bool& backupAllowed, juce::String& message);
    /** Every online device post-processes, up to the first that fails. */
    bool XgoOnlineSuccessPostProcessing(OrvaneResultStatus& status, juce::String& message);
    /** Stops every described-protocol and Lua-driver processing; status 0, message untouched. */
    bool XgoOffline(OrvaneResultStatus& status, juce::String& message);
    /** With readBack, every online device reads its data back (all of them, whatever one answers). */
    bool XgoOfflineSuccessPostProcessing(bool readBack, OrvaneResultStatus& status, juce::String& message);

protected:
    /** Builds the schedule list (130017) and the control schematic (130022) where they are
        absent; lists already there stay. */
    void xcheckAndCreateDefaultChild();

private:
    /** The child as a DSP device of the project (older-family DSP device, console or platform
        DSP device), or null. */
    static XDSPBaseDevice* xprojectDSPDevice(XBaseObject* child);
    /** The child as a DSP device in general: a device answering XisDSPDevice with the DSP side. */
    static XDSPBaseDevice* xanyDSPDevice(XBaseObject* child);
    void xapplyOptionRoles(XBaseObject* child);
    /** The first DSP device (XisDSPDevice and the DSP interface) with the component ID, or null. */
    XDSPBaseDevice* xdspDeviceByID(unsigned short deviceID) const;
    void xinvoke3rdPartyConfigModifiedCallback();
    bool xcompileProject(juce::Array<XBaseDevice*>& devices, juce::Array<juce::String>& deviceNames,
                         juce::Array<bool>& mapped, juce::Array<juce::String>& physicalNames, juce::Array<bool>& online,
                         juce::Array<bool>& selected, juce::Array<OrvaneDSPNetlistModifiedType>& modifiedTypes,
                         juce::Array<bool>& loadNeeded, juce::Array<bool>& backups, juce::String& backupMessage,
                         bool& backupAllowed, juce::String& message, OrvaneResultStatus& status);
    bool xcheckOnlineMode(OrvaneResultStatus& status, juce::String& message);
    bool xcompileControlSchematic(const juce::File& target, juce::String& hash, OrvaneResultStatus& status,
                                  juce::String& message);
    bool xpushProjectToPhysicalDevice(juce::Array<XPhysicalDevice*>& physicalDevices, juce::Array<XBaseDevice*>& devices,
                                      juce::Array<bool>& firstPush, juce::Array<bool>& secondPush,
                                      juce::Array<OrvaneDSPNetlistModifiedType>& modifiedTypes, juce::Array<bool>& backups,
                                      bool& backupAllowed, juce::String& message);
    bool xpushProjectSuccessPostProcessing(OrvaneResultStatus& status, juce::String& message);
    bool xretrieveProjectDataFromPhysicalDevice(OrvaneResultStatus& status, juce::String& message);

    int m_projectType = 0;
    juce::String m_projectID;
    juce::String m_fileName;
    juce::String m_companyName;
    juce::String m_companyAddress;
    juce::String m_author;
    juce::String m_description;
    juce::String m_note;
    juce::String m_key;
    unsigned short m_powerOnPreset = C_noPowerOnPreset;
    XProjectPresetContainer* m_presets = nullptr;
    XProjectScheduleContainer* m_schedules = nullptr;
    XControlSchematicContainer* m_controlSchematic = nullptr;
    mutable juce::StringArray m_presetNames;
    juce::Array<XProject3rdPartyConfigListener*> m_configListeners;
};
