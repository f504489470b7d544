#pragma once
// The design devices of a project: each is a component (its XBaseObject part first) that also
// holds a container of its own design children (DSP schematic, panels, editors). A design
// device is mapped to the physical device it stands for, or to none (not owned: the registry
// keeps its devices), by the 64-bit device ID; a device reached only by a control address is
// keyed by a pseudo ID made of that address. The project drives every device through the
// same virtual steps: validate and pre-process on save, compile, push, post-process, read
// back. The factory gives every device the container checkers of its row.
#include "compilable/OrvaneResultStatus.h"
#include "compilable/XSchematicHosts.h"

#include "design/XDSPBaseDevice.h"
#include "design/XDeviceHosts.h"

#include "model/OrvaneObjectID.h"
#include "model/XBaseContainer.h"
#include "model/XCardConnectivityComponent.h"
#include "model/XConnectivityComponent.h"

#include "registry/XPhysicalDevice.h"

#include "parameter/OrvaneParameterTypes.h"

#include <cstdint>

class XObjectDefinition;
class XDeviceGenericParameterID;
class XGenericParameterIDDescription;
class XDravikDeviceDefinition;
class XSchematicContainer;

/** What a compile found of a device against what its physical device reports. */
enum OrvaneDSPNetlistModifiedType : std::int32_t
{
    OrvaneDSPNetlistModifiedType_NotCompared = 0,
    OrvaneDSPNetlistModifiedType_Same = 1,
    OrvaneDSPNetlistModifiedType_Modified = 2,
    OrvaneDSPNetlistModifiedType_ControlIPOnly = 3,
    OrvaneDSPNetlistModifiedType_SamplingRate = 4
};

/** The four maps of the pipeline, keyed by each device's component ID. */
using XDeviceIDMap = juce::HashMap<short, long long>;
using XDeviceGenericParameterMap = juce::HashMap<short, XDeviceGenericParameterID*>;
using XDeviceDSPTypeMap = juce::HashMap<short, OrvaneDSPType>;

/** The container part of a design device, its mapping and the pipeline steps with the
    behaviour every device shares. What its DSP schematic asks of it, the IO-buffer maxima and
    the processor name, is 0 and empty here; the device families that carry them in their
    definitions answer them. */
class XBaseDevice : public XBaseContainer,
                    public XPhysicalDeviceStatusListener,
                    public XPhysicalDanteDeviceStatusListener,
                    public XSchematicDevice
{
public:
    static const juce::String C_deviceDefaultScreenName; // "Page 1"
    static const juce::String C_allowedXMLNode[9];
    static const juce::String C_orvaneVendorName;     // "Orvane"
    static const juce::String C_deviceDefaultImageName; // "device_default_png"
    static const juce::String C_3rdPartyVendorName;   // "Unknown"
    static const XDanteDeviceID::NumberList C_emptyAvailableList;
    /** The high half of the pseudo ID of a device reached by its control address. */
    static constexpr std::uint64_t C_controlIDPrefix = 0x0F00000000000000ULL;
    /** The clock servo state of a device without Dante. */
    static constexpr int C_unknownServoState = 6;

    /** Maps the physical device when there is one (its ID becomes the mapped ID); the device
        hears of it from its initialisation on (xlistenToPhysicalDevice), once it is whole. */
    explicit XBaseDevice(XPhysicalDevice* device);
    /** Detaches as this class's unmapping does (not an override's), then frees the generic
        control parameter. */
    ~XBaseDevice() override;

    // ---- The virtual steps, with the behaviour of a device that adds nothing ---------------
    virtual unsigned short XgetDeviceProjectPermID() { return 0; }
    /** The attached physical device's model name, else empty. */
    virtual juce::String XgetDeviceModel();
    virtual juce::String XgetDevicePhysicalModelName() { return {}; }
    juce::String XgetDevicePhysicalProcessorName() const override;
    virtual bool XisDeviceFixedArchitecture() { return true; }
    virtual bool XisDeviceFixedModules() { return false; }
    /** Mapped, attached, and the physical device reports itself online. */
    virtual bool XisOnline();
    /** Whether this device uses the control address (message: why); false here. */
    virtual bool XcheckConfigIPUsed(const juce::String& address, juce::String& message);
    virtual OrvaneObjectID XgetNetworkViewGUIObjectID() { return XPhysicalDevice::C_defaultNetworkViewGUIObjectID; }
    /** Drops an attachment (through the virtual unmapping), then attaches the registry's
        device of that ID; false, and no attachment, when the registry holds none. */
    virtual bool XmapPhysicalDevice(long long id);
    /** Removes the listeners from an attached device; the mapped ID becomes 0 either way. */
    virtual bool XunMapPhysicalDevice();
    /** Stores the text and its pseudo ID: 0x0F000000 above the IPv4 number of the text, which
        is 0 for a text that is no address, the empty one included. True. */
    virtual bool XsetControlDeviceID(const juce::String& address);
    virtual bool XclearControlDeviceID();
    virtual bool XisDSPDevice() { return false; }
    /** The hash of the netlist the device's last compile holds; empty without one. */
    virtual juce::String XgetCompiledDSPNetlistHash() const { return {}; }
    virtual bool XisSupportImportDesign() { return false; }
    virtual bool XisSupportExportDesign() { return false; }
    /** Mapped to a physical device for its configuration. */
    virtual bool XisSupportConfigMapping() { return false; }
    /** Controlled through a control address. */
    virtual bool XisSupportControlMapping() { return false; }
    virtual XDeviceGenericParameterID* XgetGenericControlDeviceParameter() { return m_genericParameter; }
    /** The device-identification descriptions of the device's control protocol, or null. */
    virtual const juce::OwnedArray<XGenericParameterIDDescription>* XgetGenericControlDeviceParamDescription() { return nullptr; }
    virtual void XupdateDanteIONamesFromPhysicalDevice(int& inputs, int& outputs);
    virtual juce::String XgetDeviceVendor() { return C_3rdPartyVendorName; }
    /** The attached physical device's image name, else "device_default_png". */
    virtual juce::String XgetDeviceImageName();
    virtual OrvaneDSPType XgetDSPDeviceType() { return static_cast<OrvaneDSPType>(0); }
    /** The attached physical device's count of that kind and direction, else 0. */
    virtual int XgetNumIOPoints(OrvaneIOType type, OrvaneIOBehavior behavior);
    virtual int XgetDeviceMaxHWChannel() { return 0; }
    virtual int XgetDeviceHWModuleID() { return 0; }
    virtual int XgetDeviceMaxCPUChannel() { return 0; }
    virtual int XgetDeviceCPUModuleID() { return 0; }
    virtual int XgetDeviceMaxSysChannel() { return 0; }
    virtual int XgetDeviceSysModuleID() { return 0; }

    /** Before the project file is written (the four maps of the project). */
    virtual void XsaveDevicePreProcessing(XDeviceIDMap& deviceIDs, XDeviceIDMap& dspDeviceIDs,
                                          XDeviceGenericParameterMap& parameters, XDeviceDSPTypeMap& dspTypes);
    /** Builds the device's images; the outputs are left as the project set them here. */
    virtual bool XcompileDevice(XDeviceIDMap& deviceIDs, XDeviceIDMap& dspDeviceIDs, XDeviceGenericParameterMap& parameters,
                                XDeviceDSPTypeMap& dspTypes, bool& push, juce::String& targetName, bool& targetOnline,
                                OrvaneDSPNetlistModifiedType& netlistChange, juce::String& message,
                                OrvaneResultStatus& status);
    virtual bool XvalidateDeviceForSave(OrvaneResultStatus& status, juce::String& message);
    virtual bool XpushProjectPreProcessing(OrvaneResultStatus& status, juce::String& message);
    virtual bool XpushProjectToPhysicalDevice(juce::Array<XPhysicalDevice*>& pushed, bool force, bool skipDante,
                                              juce::String& message);
    virtual bool XpushProjectPostProcessing(OrvaneResultStatus& status, juce::String& message);
    virtual bool XretreveDataFromPhysicalDevice(OrvaneResultStatus& status, juce::String& message);

    /** The attached device going away: the device unmaps (through the virtual unmapping). */
    void XdeviceDestroyedHandler(XComponent* component) override;

    // ---- Queries on the mapping -----------------------------------------------------------------
    long long XgetMappedDeviceID() const { return m_mappedDeviceID; }
    std::uint64_t XgetControlMappedDeviceID() const { return m_controlMappedDeviceID; }
    const juce::String& XgetControlDeviceIP() const { return m_controlDeviceIP; }
    bool XisDeviceControlIPSet() const { return m_controlDeviceIP.isNotEmpty(); }
    bool XisDeviceMappedAndConnected() const { return m_mappedDeviceID != 0 && m_physicalDevice != nullptr; }
    XPhysicalDevice* XgetMappedPhysicalDevice() const { return m_physicalDevice; }
    std::uint64_t XgetDeviceID() const;
    /** Copies of the attached device's addresses; none without one. */
    std::optional<XMacAddress> XgetDeviceMac() const;
    std::optional<XIPAddress> XgetDeviceIp() const;
    juce::String XgetDevicePhysicalName() const;
    /** The attached device's online state, remembered; the last one seen when detached. */
    bool XgetDeviceOnline();
    void XsetDeviceOnline(bool online) { m_online = online; }
    /** A Dante physical device, or one that carries a Dante proxy, is attached. */
    bool XhasDanteProxy() const;
    /** The project the device belongs to, or null. */
    XDeviceProject* XgetDeviceProject();

    /** The pseudo ID of a device reached by this address (0x0F00000000000000 for a text that
        is no IPv4 address). */
    static std::uint64_t XcontrolDeviceIDForAddress(const juce::String& address);
    /** The channels of one Dante direction the attached device holds: its count bounded by
        the channel lists (transmit: the outputs; receive: the inputs); 0 without names. */
    static int XdanteChannelCount(const XPhysicalDevice& device, bool transmit);

    // ---- The Dante part of the attached device (defaults when detached) ----------------------
    juce::String XgetDanteDeviceName() const;
    juce::String XgetDanteDeviceVendor() const;
    juce::String XgetDanteDeviceProductType() const;
    juce::String XgetDanteDeviceProductVersion() const;
    juce::String XgetDanteDeviceModelName() const;
    juce::String XgetDanteDeviceSWVersion() const;
    juce::String XgetDanteDeviceFWVersion() const;
    std::uint64_t XgetDanteDeviceSRate() const;
    XDanteDeviceID::NumberList XgetDanteDeviceAvailableSRate() const;
    std::uint64_t XgetDanteDeviceEnc() const;
    XDanteDeviceID::NumberList XgetDanteDeviceAvailabeEnc() const;
    std::uint64_t XgetDanteDeviceUnicastLatency() const;
    std::uint64_t XgetDanteDeviceLatencyFPP() const;
    std::uint64_t XgetDanteDeviceLatencyMin() const;
    std::uint32_t XgetDanteDeviceCapability() const;
    OrvaneDanteClockState XgetDanteDeviceClockState(int interface) const;
    OrvaneDanteClockServoState XgetDanteDeviceClockServoState() const;
    juce::String XgetDanteDeviceClockStateName(int interface) const;
    juce::String XgetDanteDeviceClockServoStateName() const;
    bool XgetDanteDeviceClockPreferredMaster() const;
    std::int32_t XgetDanteDeviceClockDrift() const;
    std::int32_t XgetDanteDeviceClockMaxDrift() const;
    std::uint16_t XgetDanteDeviceClockCapabilityFlag() const;
    int XgetDanteNumOfInterface() const;
    std::uint32_t XgetDanteInterfaceTxUtil(int interface) const;
    std::uint32_t XgetDanteInterfaceRxUtil(int interface) const;
    std::uint32_t XgetDanteInterfaceTxError(int interface) const;
    std::uint32_t XgetDanteInterfaceRxError(int interface) const;
    std::uint16_t XgetDanteInterfaceFlags(int interface) const;
    // Interfaces 0 and 1 only; another number, with a device attached, is logged and answers 0.
    bool XgetDanteInterfaceOnline(int interface) const;
    std::optional<XIPAddress> XgetDanteDeviceIp(int interface) const;
    std::optional<XIPAddress> XgetDanteDeviceSubnetMask(int interface) const;
    std::optional<XIPAddress> XgetDanteDeviceGateway(int interface) const;
    std::optional<XIPAddress> XgetDanteDeviceDNS(int interface) const;
    bool XgetDanteDeviceDHCP(int interface) const;
    std::optional<XMacAddress> XgetDanteDeviceMac(int interface) const;
    std::uint32_t XgetDanteInterfaceSpeed(int interface) const;
    int XgetDanteNumOfInput() const;
    int XgetDanteNumOfOutput() const;
    const juce::String* XgetDanteTransmitChannelNames() const;
    const juce::String* XgetDanteTransmitChannelLabels() const;
    const bool* XgetDanteTransmitChannelMuteStates() const;
    const bool* XgetDanteTransmitChannelEnableStates() const;
    const std::uint32_t* XgetDanteTransmitChannelSamplingRates() const;
    const juce::String* XgetDanteReceiveChannelNames() const;
    const juce::String* XgetDanteReceiveConnectionNames() const;
    const bool* XgetDanteReceiveChannelMuteStates() const;
    const std::uint32_t* XgetDanteReceiveChannelSamplingRates() const;
    juce::String XgetDanteTransmitChannelName(int channel) const;
    juce::String XgetDanteTransmitChannelLabel(int channel) const;
    /** True (muted) when detached. */
    bool XgetDanteTransmitChannelMuteState(int channel) const;
    bool XgetDanteTransmitChannelEnableState(int channel) const;
    std::uint32_t XgetDanteTransmitChannelSamplingRate(int channel) const;
    juce::String XgetDanteReceiveChannelName(int channel) const;
    juce::String XgetDanteReceiveConnectionName(int channel) const;
    /** True (muted) when detached. */
    bool XgetDanteReceiveChannelMuteState(int channel) const;
    std::uint32_t XgetDanteReceiveChannelSamplingRate(int channel) const;

    // ---- What the DSP schematic asks ----------------------------------------------------------
    std::uint16_t XgetDeviceMaxAudioIO() const override;
    std::uint16_t XgetDeviceMaxNetworkAudioIO() const override;
    std::uint16_t XgetDeviceMaxLogicIO() const override;
    std::uint16_t XgetDeviceMaxControlIO() const override;
    std::uint16_t XgetDeviceMaxTriggerIO() const override;
    std::uint16_t XgetDeviceMaxReservedIO() const override;

protected:
    /** The device's definition, or null. */
    virtual const XObjectDefinition* xdeviceDefinitionCache() const = 0;
    /** The component part of the device, through which the project is found. */
    virtual XComponent* xdeviceComponent() = 0;
    /** Replaces the generic control parameter (the device owns it). */
    void xsetGenericControlDeviceParameter(XDeviceGenericParameterID* parameter);
    /** Loading: the stored mapping, without attaching and without marking anything. The
        control text is kept whatever it holds; its pseudo ID is formed as XsetControlDeviceID
        forms it when the text is not empty, and is 0 for no text or without formControlID. */
    void xsetStoredMapping(long long mappedID, const juce::String& controlIP, bool formControlID = true);
    /** Loading: MAPPED_DEVICE_ID (missing gives 0) and MAPPED_CONTROL_IP of the element, as
        xsetStoredMapping takes them. */
    void xloadMappingAttributes(const juce::XmlElement* element, bool formControlID = true);
    /** Writing: MAPPED_DEVICE_ID when the mapped ID is not 0, MAPPED_CONTROL_IP when the text
        is not empty; false at the first failed append. */
    bool xappendMappingAttributes(juce::FileOutputStream* stream) const;
    /** Before the device is deleted: it leaves the physical device's listener lists (waiting
        for a relay in progress), so that no relay reaches it while its destructors run. The
        mapping is not marked as a change. */
    void xleavePhysicalDevice() { xdetach(); }
    /** Joins the mapped physical device's listener lists (nothing without one; once only).
        Called by the family's initialisation, after construction: the constructor maps the
        device it is given but leaves the lists alone. */
    void xlistenToPhysicalDevice();

private:
    void xattach(XPhysicalDevice* device, long long id);
    /** What this class's unmapping does, whatever a subclass makes of it. */
    void xdetach();
    /** The attached device, and the interface number valid (or logged under the name). */
    const XPhysicalDevice* xinterfaceDevice(int interface, const char* name) const;
    /** The control mapped ID of a control text: its address's pseudo ID (the prefix alone for
        a text that is no IPv4 address); 0 for no text. */
    static std::uint64_t xcontrolIDForText(const juce::String& text);

    long long m_mappedDeviceID = 0;
    XPhysicalDevice* m_physicalDevice = nullptr;
    juce::String m_controlDeviceIP;
    std::uint64_t m_controlMappedDeviceID = 0;
    XDeviceGenericParameterID* m_genericParameter = nullptr;
    bool m_online = false;
};

/** The base of the design devices of one family: its connectivity part first (the component
    part), then the device part. */
template <class Connectivity>
class XFamilyDevice : public Connectivity, public XBaseDevice
{
public:
    explicit XFamilyDevice(XPhysicalDevice* device) : XBaseDevice(device) {}
    ~XFamilyDevice() override = default;
    XBaseContainer* XasContainer() override { return this; }

    /** The connectivity part's initialisation, keeping the drawing size the device's
        constructor chose: the sizable part starts every component at its smallest side, and
        the factory initialises right after construction. The device, whole by now, then
        listens to the physical device it was made with. */
    void XobjectInitialize() override
    {
        const int width = this->XgetComponentWidth();
        const int height = this->XgetComponentHeight();
        Connectivity::XobjectInitialize();
        this->XsetComponentSize(width, height);
        this->xlistenToPhysicalDevice();
    }

    /** Leaves the physical device before the device goes (its relays come on the message
        thread), then whatever the component part lets go of. */
    void XprepareForDeletion() override
    {
        this->xleavePhysicalDevice();
        Connectivity::XprepareForDeletion();
    }

    /** The device's own component ID. */
    unsigned short XgetAssociatedDeviceProjectID() override { return this->XgetComponentID(); }
    juce::String XgetDeviceDisplayName() const override { return this->XgetComponentName(); }

protected:
    const XObjectDefinition* xdeviceDefinitionCache() const override { return this->XgetObjectDefinitionCache(); }
    XComponent* xdeviceComponent() override { return this; }
    /** A mapping change made through the device class marks the device modified. */
    bool xmarkModifiedWhen(bool changed)
    {
        if (changed)
            this->XpropagateParentModifiedState(true);
        return changed;
    }
};

using XFamilyBaseDevice = XFamilyDevice<XConnectivityComponent>;

/** The card-based devices: their points come from the IO cards of their definition, their
    capabilities from that definition (an XDravikDeviceDefinition); each class writes its
    points and cards inside its own element, with the mapping attributes. */
class XDravikBaseDevice : public XFamilyDevice<XCardConnectivityComponent>
{
public:
    static const juce::StringArray C_emptyStringArray;

    /** The card component and the device part with the physical device; size 200 x 300. */
    explicit XDravikBaseDevice(XPhysicalDevice* device);
    ~XDravikBaseDevice() override = default;

    /** Sets the auto-map flag, the card component's initialisation, the device element-name
        tables (length 11), and bit 0 of the container mask. */
    void XobjectInitialize() override;
    /** The card component into the target; the mapping is not cloned. */
    void XobjectClone(XBaseObject* target, bool flag) override;
    /** The card component, then (auto-map set, ID 1 or more) the mapping; a physical device
        not yet known leaves the stored ID and the load succeeds. */
    bool XloadXML(const juce::XmlElement* element) override;
    /** The card component's attributes, then MAPPED_DEVICE_ID and MAPPED_CONTROL_IP. */
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    /** "\n<" and the class's element name, the card component's XML, "\n</", the name, ">". */
    bool XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3) override;
    /** The card component's attributes, then the two mapping attributes when set. */
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;
    /** The card component's entries, then 20 (manufacturer) and 42 (model). */
    bool XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2) override;
    void XfillBOMList(XBOMData* record, bool add, bool& added, juce::Array<XBOMData*>& list, bool primary,
                      int& primaryCount, int& secondaryCount) override;
    bool XpropagateChildModifiedState(bool state) override;
    /** Dante outputs: no empty label, no label of another Dante output; then the card
        component's check. */
    bool XtriggerConnectivityComponentCheckLabelName(bool input, XComponent* component, XComponent* point,
                                                     juce::String& label, juce::String& message) override;
    bool XtriggerConnectivityComponentLabelChange(bool, XComponent*, XComponent*, bool, juce::String&) override { return true; }
    bool XtriggerConnectivityComponentPostLabelChangeProcessing(bool, XComponent*, XComponent*, juce::String&) override
    {
        return true;
    }

    void XsetAutoMapToPhysicalDevice(bool autoMap) { m_autoMap = autoMap; }
    bool XgetAutoMapToPhysicalDevice() const { return m_autoMap; }
    /** The firmware state of an own-family physical device; 2 for a Dante device; else 0. */
    int XgetPhysicalDeviceFirmwareStatus() const;
    bool XisPhysicalDeviceHasPassword() const;
    bool XisPhysicalDevicePasswordValid() const;

    // ---- Answers of the definition ----------------------------------------------------------------
    OrvaneDSPType XgetDSPDeviceType() override;
    bool XcheckConfigIPUsed(const juce::String& address, juce::String& message) override;
    bool XisSupportImportDesign() override;
    bool XisSupportExportDesign() override;
    bool XisSupportConfigMapping() override;
    bool XisSupportControlMapping() override;
    unsigned short XgetDeviceProjectPermID() override { return XgetComponentID(); }
    juce::String XgetDeviceModel() override;
    juce::String XgetDevicePhysicalModelName() override;
    juce::String XgetDevicePhysicalProcessorName() const override;
    bool XisDeviceFixedArchitecture() override;
    bool XisDeviceFixedModules() override;
    juce::String XgetDeviceImageName() override;
    OrvaneObjectID XgetNetworkViewGUIObjectID() override;
    int XgetNumIOPoints(OrvaneIOType type, OrvaneIOBehavior behavior) override;
    int XgetDeviceMaxHWChannel() override;
    int XgetDeviceHWModuleID() override;
    int XgetDeviceMaxCPUChannel() override;
    int XgetDeviceCPUModuleID() override;
    int XgetDeviceMaxSysChannel() override;
    int XgetDeviceSysModuleID() override;
    int XgetControlDriverType() const;
    int XgetControlProtocolID() const;
    juce::String XgetExcludeProjectList() const;
    const juce::StringArray& XgetDevicePhysicalModelSeriesModelNames() const;
    bool XisSupportScheduler() const;
    bool XisSupportController() const;
    // The project roles (scheduler, controller) only a platform DSP device holds; the project
    // asks every card-based device, so the others answer that they hold none and take none.
    /** True while the device has not yet been offered the roles (a new device, not a loaded one). */
    virtual bool XneedToCheckCreateOption() { return false; }
    virtual bool XhasScheduleOption() { return false; }
    virtual bool XhasControllerOption() { return false; }
    virtual void XsetScheduleOption(bool) {}
    virtual void XsetControllerOption(bool) {}
    /** A platform DSP device forgets a control device that leaves the project (true when it
        carried it); it rebuilds its control devices from the component IDs it keeps after a
        load. Others keep none and answer false. */
    virtual bool XremoveAssoicatedControlDevice(XBaseDevice*) { return false; }
    virtual void XreGenerateAssociatedControlDeviceObject() {}
    /** The phantom-power budget of the device's definition; 0 without one. */
    std::uint16_t XgetDeviceMaxPhantom() const override;
    /** The IO-buffer maxima of the device's definition (through its processor); 0 without one. */
    std::uint16_t XgetDeviceMaxAudioIO() const override;
    std::uint16_t XgetDeviceMaxNetworkAudioIO() const override;
    std::uint16_t XgetDeviceMaxLogicIO() const override;
    std::uint16_t XgetDeviceMaxControlIO() const override;
    std::uint16_t XgetDeviceMaxTriggerIO() const override;
    std::uint16_t XgetDeviceMaxReservedIO() const override;

    // ---- Mapping (a change marks the device modified) ----------------------------------------
    bool XmapPhysicalDevice(long long id) override;
    bool XunMapPhysicalDevice() override;
    bool XsetControlDeviceID(const juce::String& address) override;
    bool XclearControlDeviceID() override;

    // ---- Pipeline ---------------------------------------------------------------------------------
    void XupdateDanteIONamesFromPhysicalDevice(int& inputs, int& outputs) override;
    bool XcompileDevice(XDeviceIDMap& deviceIDs, XDeviceIDMap& dspDeviceIDs, XDeviceGenericParameterMap& parameters,
                        XDeviceDSPTypeMap& dspTypes, bool& push, juce::String& targetName, bool& targetOnline,
                        OrvaneDSPNetlistModifiedType& netlistChange, juce::String& message, OrvaneResultStatus& status) override;
    /** Mutes the Dante transmit channel of every network-audio output point. */
    bool XpushProjectPreProcessing(OrvaneResultStatus& status, juce::String& message) override;
    /** The Dante channel labels, names and subscriptions of the design (unless skipped). */
    bool XpushProjectToPhysicalDevice(juce::Array<XPhysicalDevice*>& pushed, bool force, bool skipDante,
                                      juce::String& message) override;
    /** Unmutes the Dante transmit channels muted before the push. */
    bool XpushProjectPostProcessing(OrvaneResultStatus& status, juce::String& message) override;

    /** The option text of the bill of materials: "<n> x (<SKU>)" per distinct slot card in
        the order of its first slot, then the Dante option card; empty without either. */
    juce::String XgetBOMOptionText() const;

protected:
    /** The element the device is written as. */
    virtual const char* xdeviceElementName() const = 0;
    /** The definition when it is a card-based device definition, else null. */
    const XDravikDeviceDefinition* xdravikDefinition() const;

private:
    /** Mutes (or unmutes) the transmit channel of each network-audio output point in order. */
    void xsetDanteTransmitMute(bool muted);
    void xconfigureDanteChannels();

    bool m_autoMap = false;
};

/** The base of the older family's single-purpose devices, and of the platform DSP device. */
class XPellanorDevice : public XDravikBaseDevice
{
public:
    /** The card-based base with the physical device; size 250 x 120. */
    explicit XPellanorDevice(XPhysicalDevice* device);
    ~XPellanorDevice() override = default;

    bool XloadXML(const juce::XmlElement* element) override { return XDravikBaseDevice::XloadXML(element); }
    bool XloadXMLAttribute(const juce::XmlElement* element) override { return XDravikBaseDevice::XloadXMLAttribute(element); }
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override
    {
        return XDravikBaseDevice::XupdateXMLAttribute(stream, flag2, flag3);
    }
    /** The definition's manufacturer for a card-based definition, else "Orvane". */
    juce::String XgetDeviceVendor() override;
};

/** Between the older-family base and the platform DSP device; never made on its own. */
class XDravikDevice : public XPellanorDevice
{
public:
    using XPellanorDevice::XPellanorDevice;
};

/** A card-based device class written as its element. */
#define DRAVIK_CARD_DEVICE(name, base, element)                                                                        \
    class name : public base                                                                                           \
    {                                                                                                                  \
    public:                                                                                                            \
        using base::base;                                                                                              \
                                                                                                                       \
    protected:                                                                                                         \
        const char* xdeviceElementName() const override { return element; }                                           \
    };


#undef DRAVIK_CARD_DEVICE
