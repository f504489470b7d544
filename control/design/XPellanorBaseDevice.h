#pragma once
// The base of the older family's consoles. Where the card-based devices take their points
// from IO cards, a console takes them from its connectivity definition and its chosen input
// and output groups (the module component). Its capabilities come from that definition, an
// XPellanorDeviceDefinition; without one every query answers as the device base does.
#include "design/XBaseDevice.h"

#include "model/XModuleConnectivityComponent.h"

class XPellanorDeviceDefinition;

class XPellanorBaseDevice : public XFamilyDevice<XModuleConnectivityComponent>
{
public:
    explicit XPellanorBaseDevice(XPhysicalDevice* device) : XFamilyDevice(device) {}
    ~XPellanorBaseDevice() override = default;

    /** The module component's initialisation (the constructor's size kept), then the device
        element-name tables (length 11) and bit 0 of the allowed-container mask. */
    void XobjectInitialize() override;
    /** The module component into the target; the mapping is not cloned. */
    void XobjectClone(XBaseObject* target, bool flag) override;
    /** The component, then the stored mapping (ID 1 or more); a physical device not yet known
        keeps the stored ID and the load succeeds. */
    bool XloadXML(const juce::XmlElement* element) override;
    /** The module component's attributes, then MAPPED_DEVICE_ID and MAPPED_CONTROL_IP. */
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    /** The module component's attributes, then the two mapping attributes when set. */
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;
    /** The module component's entries, then 20 (manufacturer) and 42 (model). */
    bool XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2) override;
    /** Manufacturer and model (the override texts first), then the points; no card text. */
    void XfillBOMList(XBOMData* record, bool add, bool& added, juce::Array<XBOMData*>& list, bool primary,
                      int& primaryCount, int& secondaryCount) override;
    bool XpropagateChildModifiedState(bool state) override;
    /** Dante outputs: no empty label, no label of another Dante output; then the component's check. */
    bool XtriggerConnectivityComponentCheckLabelName(bool input, XComponent* component, XComponent* point,
                                                     juce::String& label, juce::String& message) override;
    bool XtriggerConnectivityComponentLabelChange(bool, XComponent*, XComponent*, bool, juce::String&) override { return true; }
    bool XtriggerConnectivityComponentPostLabelChangeProcessing(bool, XComponent*, XComponent*, juce::String&) override
    {
        return true;
    }

    /** The firmware state of an older-family physical device; 0 for any other device, a Dante
        device among them (unlike the card-based devices, which count a Dante device as current). */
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
    bool XisDeviceFixedArchitecture() override;
    OrvaneObjectID XgetNetworkViewGUIObjectID() override;
    int XgetNumIOPoints(OrvaneIOType type, OrvaneIOBehavior behavior) override;
    int XgetDeviceMaxHWChannel() override;
    int XgetDeviceHWModuleID() override;
    int XgetDeviceMaxCPUChannel() override;
    int XgetDeviceCPUModuleID() override;
    int XgetDeviceMaxSysChannel() override;
    int XgetDeviceSysModuleID() override;
    /** The IO-buffer maxima and the processor of the definition (0 and empty without one);
        the definition has no control or trigger ranges, which stay the device base's 0. */
    std::uint16_t XgetDeviceMaxAudioIO() const override;
    std::uint16_t XgetDeviceMaxNetworkAudioIO() const override;
    std::uint16_t XgetDeviceMaxLogicIO() const override;
    std::uint16_t XgetDeviceMaxReservedIO() const override;
    juce::String XgetDevicePhysicalProcessorName() const override;

    // ---- Mapping (a change marks the device modified) ----------------------------------------
    bool XmapPhysicalDevice(long long id) override;
    bool XunMapPhysicalDevice() override;
    bool XsetControlDeviceID(const juce::String& address) override;
    bool XclearControlDeviceID() override;

    // ---- Pipeline ---------------------------------------------------------------------------------
    void XupdateDanteIONamesFromPhysicalDevice(int& inputs, int& outputs) override;
    /** Mutes the Dante transmit channel of every network-audio output point. */
    bool XpushProjectPreProcessing(OrvaneResultStatus& status, juce::String& message) override;
    /** The base's push, then the Dante channel labels, names and subscriptions of the design. */
    bool XpushProjectToPhysicalDevice(juce::Array<XPhysicalDevice*>& pushed, bool force, bool skipDante,
                                      juce::String& message) override;
    /** Unmutes the Dante transmit channels muted before the push. */
    bool XpushProjectPostProcessing(OrvaneResultStatus& status, juce::String& message) override;

    // ---- Design-time editors (none of their IDs is built by this system's factory) ----------
    /** The editors of the first child by its class; false (logged) for any other child. */
    bool XcreateObjectEditor(XBaseObject* owner, OrvaneEditingPanelType& type, juce::Array<XBaseObject*>& editors) override;
    /** The editor of one of the device's children by its class; false (logged) when it is none. */
    bool XcreateObjectEditorForChild(XBaseObject* owner, XBaseObject* child) override;

protected:
    /** The definition when it is an older-family device definition, else null. */
    const XPellanorDeviceDefinition* xpellanorDefinition() const;
};
