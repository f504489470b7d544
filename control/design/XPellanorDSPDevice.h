#pragma once
// The DSP processor of the older family in a project. Its one child is the DSP schematic; the
// compile turns it into the four images the older processors load (netlist on one core, 70
// presets, the schematic file, the third-party control names), compares them with what the
// physical device reports, and the push hands them to the physical device, whose proxy
// transfers them on a worker thread. The images are reference-counted: the device lets go of
// its own references right after the request, the transfer keeps its own.
//
// The three static operations take all they need as arguments, so that a console holding a
// DSP processor compiles, validates and pushes it the same way.
#include "design/XBaseDevice.h"
#include "design/XDSPBaseDevice.h"
#include "design/XDeviceHosts.h"

#include "image/XDSPOrvane3rdPartyControlConfig.h"
#include "image/XDSPOrvaneNetlist.h"
#include "image/XDSPOrvanePreset.h"
#include "image/XDSPOrvaneSchematic.h"

#include "identity/XUniqueName.h"

class XSchematicContainer;

/** The four images an older processor loads, made by a compile and let go of by the push that
    hands them over (the transfer keeps its own references). */
struct XPellanorDSPImages
{
    XDSPOrvaneNetlist::Ptr netlist;
    XDSPOrvanePreset::Ptr preset;
    XDSPOrvaneSchematic::Ptr schematic;
    XDSPOrvane3rdPartyControlConfig::Ptr config;

    void clear()
    {
        netlist = nullptr;
        preset = nullptr;
        schematic = nullptr;
        config = nullptr;
    }
};

class XPellanorDSPDevice : public XPellanorDevice, public XDSPBaseDevice
{
public:
    static const juce::String C_allowedXMLNode[1]; // "SCHEMATIC"
    /** The presets an older processor holds. */
    static constexpr int C_presetCount = 70;
    static const char* const C_schematicFileName;  // "Schematic.xml"
    static const char* const C_internalErrorCode;  // "DSP0001"

    explicit XPellanorDSPDevice(XPhysicalDevice* device);
    ~XPellanorDSPDevice() override;

    /** The card-based initialisation, then the older family's size on the drawing (250 x 120),
        which the initialisation would otherwise leave at the smallest side. */
    void XobjectInitialize() override;

    // ---- XML and children ----------------------------------------------------------------------
    /** The base load, the schematic's IO from the definition, the third-party count and names
        rebuilt from the schematic. */
    bool XloadXML(const juce::XmlElement* element) override;
    bool XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3) override;
    /** The schematic from the definition's template, with the definition's IO. */
    bool XcreateDefaultChild() override;
    bool XcreateObjectEditor(XBaseObject* object, OrvaneEditingPanelType& type, juce::Array<XBaseObject*>& editors) override;
    bool XcreateObjectEditorForChild(XBaseObject* object, XBaseObject* child) override;
    bool XisDSPDevice() override { return true; }

    /** The device point's label, found by its place among the points of its kind and
        direction (byType) or by its place in the list. */
    bool XtriggerConnectivityComponentLabelChange(bool propagate, XComponent* point, XComponent* origin, bool byType,
                                                 juce::String& label) override;
    /** The schematic's IO module point that stands for the device's point takes the label. */
    bool XtriggerConnectivityComponentPostLabelChangeProcessing(bool propagate, XComponent* point, XComponent* origin,
                                                                juce::String& label) override;
    // The requests reach the project as coming from this device.
    bool XpropagateParentCheck3rdPartyControlConfigNameRequest(unsigned short deviceID, juce::String& name) override;
    int XpropagateParentCheck3rdPartyControlConfigCountRequest(unsigned short deviceID) override;
    bool XpropagateParentSet3rdPartyControlConfigRequest(int index, unsigned short deviceID, unsigned short componentID,
                                                         juce::String& name) override;
    bool XpropagateParentRemove3rdPartyControlConfigRequest(int index, unsigned short deviceID,
                                                            unsigned short componentID) override;

    // ---- Pipeline -------------------------------------------------------------------------------
    bool XcompileDevice(XDeviceIDMap& deviceIDs, XDeviceIDMap& dspDeviceIDs, XDeviceGenericParameterMap& parameters,
                        XDeviceDSPTypeMap& dspTypes, bool& push, juce::String& targetName, bool& targetOnline,
                        OrvaneDSPNetlistModifiedType& netlistChange, juce::String& message, OrvaneResultStatus& status) override;
    bool XvalidateDeviceForSave(OrvaneResultStatus& status, juce::String& message) override;
    bool XpushProjectToPhysicalDevice(juce::Array<XPhysicalDevice*>& pushed, bool force, bool skipDante,
                                      juce::String& message) override;
    bool XretreveDataFromPhysicalDevice(OrvaneResultStatus& status, juce::String& message) override;

    /** The compile of a mapped processor after its mapping test: new images for the mapped
        device ID, presets 0-69 named by the project (any other cleared), the generic compile
        and, online, the comparison with what the device reports (netlist, then schematic, then
        every preset). Status 2 without a line when the device is of another class or the
        project, its presets or their name list are missing; the images are let go of on
        failure. */
    static bool XgenericCompileDSPImages(XBaseDevice* device, const juce::Array<XBaseObject*>& children,
                                         const juce::String& deviceName, long long mappedID, XPhysicalDevice* physicalDevice,
                                         XDeviceProject* project, XPellanorDSPImages& images, bool& targetOnline,
                                         OrvaneDSPNetlistModifiedType& netlistChange, OrvaneResultStatus& status,
                                         juce::String& message);
    /** What a processor's compile and a DSP console's have in common before they fill the
        presets: the project's preset name list (null, and nothing made, when the project, its
        preset container or the list is missing), and four new images for the mapped device
        ID: the netlist on one core, the presets, the schematic image with the project's
        power-on preset, the third-party names. */
    static const XDeviceProject::PresetNamePointers* XcreateDSPImages(XDeviceProject* project, long long mappedID,
                                                                      XPellanorDSPImages& images);
    /** The first schematic child into the schematic image (and, through the schematic, the
        netlist, presets and third-party names); the schematic file goes through
        "<settings>/<device ID>temp_Schematic.xml", removed before the call returns. */
    static bool XgenericCompileDSPDevice(XBaseDevice* device, const juce::Array<XBaseObject*>& children,
                                         const juce::String& deviceName, XPhysicalDevice* physicalDevice,
                                         XDSPOrvaneNetlist* netlist, XDSPOrvanePreset* preset, XDSPOrvaneSchematic* schematic,
                                         XDSPOrvane3rdPartyControlConfig* config, OrvaneResultStatus& status,
                                         juce::String& message);
    static bool XgenericValidateDeviceForSave(XBaseDevice* device, const juce::Array<XBaseObject*>& children,
                                              OrvaneResultStatus& status, juce::String& message);
    /** The load request of the four images to an older-family DSP physical device. */
    static bool XgenericPushProjectToPhysicalDevice(const juce::String& deviceName, const juce::Array<XBaseObject*>& children,
                                                    long long deviceID, XPhysicalDevice* physicalDevice,
                                                    XDSPOrvaneNetlist* netlist, XDSPOrvanePreset* preset,
                                                    XDSPOrvaneSchematic* schematic, XDSPOrvane3rdPartyControlConfig* config,
                                                    juce::Array<XPhysicalDevice*>& pushed, bool force, juce::String& message);

    /** Whether the device holds compiled images (all four or none). */
    bool XhasCompiledImages() const { return m_images.netlist != nullptr; }
    XDSPOrvaneNetlist* XgetCompiledNetlist() const { return m_images.netlist.get(); }
    XDSPOrvanePreset* XgetCompiledPreset() const { return m_images.preset.get(); }
    XDSPOrvaneSchematic* XgetCompiledSchematic() const { return m_images.schematic.get(); }
    XDSPOrvane3rdPartyControlConfig* XgetCompiled3rdPartyControlConfig() const { return m_images.config.get(); }
    juce::String XgetCompiledDSPNetlistHash() const override;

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

protected:
    const char* xdeviceElementName() const override { return "PELLANOR_DEVICE"; }

private:
    XSchematicContainer* xfirstSchematic() const;
    juce::Array<XSchematicContainer*> xschematics() const;
    /** The schematics take the definition's hardware panel, IO counts, DSP type and resources. */
    void xupdateSchematicPhysicalIO();

    XPellanorDSPImages m_images;
    XUniqueName m_3rdPartyNames;
    unsigned int m_3rdPartyCount = 0;
};
