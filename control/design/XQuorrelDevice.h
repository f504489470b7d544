#pragma once
// A console of the older family. One class serves every console model: what a console is, and
// so what it holds and compiles, is the compile type of its definition: 1 a DSP processor
// (one DSP schematic), 2 a touch panel, 3 a mini panel, 4 a PC panel, 5 a site master (web
// server, third-party control and schedule containers), 6 a platform control panel. It
// answers the DSP device interface only as a DSP processor.
#include "design/XDSPBaseDevice.h"
#include "design/XPellanorBaseDevice.h"
#include "design/XPellanorDSPDevice.h"

#include "foundation/XXMLUtility.h"
#include "identity/XUniqueName.h"
#include "image/XPellanorMiniPanelConfig.h"
#include "image/XPellanorPanelConfig.h"

#include <functional>
#include <initializer_list>

class XPellanorDeviceDefinition;
class XSchematicContainer;

class XQuorrelDevice : public XPellanorBaseDevice, public XDSPBaseDevice
{
public:
    static const char* const C_elementName; // "QUORREL_DEVICE"
    /** The compile types of the definitions. */
    enum CompileType
    {
        CompileType_DSP = 1,
        CompileType_Touch = 2,
        CompileType_Mini = 3,
        CompileType_PC = 4,
        CompileType_SiteMaster = 5,
        CompileType_ControlPanel = 6
    };

    /** The module device base with the physical device; size 250 x 120. */
    explicit XQuorrelDevice(XPhysicalDevice* device);
    ~XQuorrelDevice() override;

    /** The definition's compile type; 0 without an older-family definition. */
    int XgetCompileType() const;
    bool XisDSPDevice() override { return XgetCompileType() == CompileType_DSP; }
    bool XisSMDevice() const { return XgetCompileType() == CompileType_SiteMaster; }
    OrvaneObjectID XgetNetworkViewGUIObjectID() override { return 410001; }
    /** The definition's manufacturer, else "Orvane". */
    juce::String XgetDeviceVendor() override;
    /** The attached device's image, else the definition's, else "device_default_png". */
    juce::String XgetDeviceImageName() override;
    /** The first child built as that container, or null: the web server from 130014, the
        schedule list from 130017 or the older 78102, the third-party control list from 130016
        or the older 78104 (the factory builds each list's class from both). */
    XBaseObject* XgetWebServerContainer() const;
    XBaseObject* XgetScheduleContainer() const;
    XBaseObject* XgetThirdPartyControlContainer() const;

    // ---- XML ----------------------------------------------------------------------------------------
    /** The base's load, then the physical IO update and (DSP consoles) the third-party count
        and names rebuilt. */
    bool XloadXML(const juce::XmlElement* element) override;
    bool XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3) override;
    /** The console written under the tag of the device kind it stands for. */
    bool XupdateXMLWithNodeName(juce::FileOutputStream* stream, const juce::String& tag, bool flag1, bool flag2, bool flag3);

    /** The default children of the compile type; the first one made, or null (logged). */
    XBaseObject* XcreateDefaultChildObject();
    bool XcreateDefaultChild() override { return XcreateDefaultChildObject() != nullptr; }

    // ---- Third-party control requests of the children (DSP consoles only) -----------------------
    bool XpropagateParentCheck3rdPartyControlConfigNameRequest(unsigned short deviceID, juce::String& name) override;
    int XpropagateParentCheck3rdPartyControlConfigCountRequest(unsigned short deviceID) override;
    bool XpropagateParentSet3rdPartyControlConfigRequest(int index, unsigned short deviceID, unsigned short componentID,
                                                         juce::String& name) override;
    bool XpropagateParentRemove3rdPartyControlConfigRequest(int index, unsigned short deviceID, unsigned short componentID) override;

    // ---- Point labels (DSP consoles only) ------------------------------------------------------
    bool XtriggerConnectivityComponentLabelChange(bool flag, XComponent* point, XComponent* other, bool byKind,
                                                  juce::String& label) override;
    bool XtriggerConnectivityComponentPostLabelChangeProcessing(bool flag, XComponent* point, XComponent* other,
                                                                juce::String& label) override;

    // ---- Pipeline -------------------------------------------------------------------------------------
    void XsaveDevicePreProcessing(XDeviceIDMap& deviceIDs, XDeviceIDMap& dspDeviceIDs, XDeviceGenericParameterMap& parameters,
                                  XDeviceDSPTypeMap& dspTypes) override;
    bool XcompileDevice(XDeviceIDMap& deviceIDs, XDeviceIDMap& dspDeviceIDs, XDeviceGenericParameterMap& parameters,
                        XDeviceDSPTypeMap& dspTypes, bool& push, juce::String& targetName, bool& targetOnline,
                        OrvaneDSPNetlistModifiedType& netlistChange, juce::String& message, OrvaneResultStatus& status) override;
    bool XvalidateDeviceForSave(OrvaneResultStatus& status, juce::String& message) override;
    bool XpushProjectToPhysicalDevice(juce::Array<XPhysicalDevice*>& pushed, bool force, bool skipDante,
                                      juce::String& message) override;
    bool XretreveDataFromPhysicalDevice(OrvaneResultStatus& status, juce::String& message) override;

    // ---- The DSP side ---------------------------------------------------------------------------------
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
    int Xget3rdPartyControlConfigCount() override;
    bool Xset3rdPartyControlConfig(int parameterKey, unsigned short moduleID, juce::String& name) override;
    bool Xremove3rdPartyControlConfig(int parameterKey, unsigned short moduleID) override;

    // What a compile made, held until the push that hands it over; null otherwise.
    XPellanorPanelConfig* XgetPanelConfig() const { return m_panelConfig.get(); }
    const XPellanorDSPImages& XgetCompiledDSPImages() const { return m_dspImages; }
    XDSPOrvaneSchematic* XgetSchematicImage() const { return m_schematicImage.get(); }
    XPellanorMiniPanelConfig* XgetMiniPanelConfig() const { return m_miniConfig.get(); }
    XPellanorPanelImageConfig* XgetPanelImageList() const { return m_imageList.get(); }
    XPellanorWebFileListConfig* XgetWebFileList() const { return m_webFiles.get(); }

private:
    /** The first child when it is a DSP schematic, else null. */
    XSchematicContainer* xfirstSchematic() const;
    /** Every child that is a DSP schematic, in order. */
    juce::Array<XSchematicContainer*> xschematics() const;
    /** The first child built from one of those object IDs, or null. */
    XBaseObject* xchildOfObjectID(std::initializer_list<OrvaneObjectID> ids) const;
    /** The model's panel, IO figures, DSP type and resources into every schematic (DSP consoles). */
    void xupdateSchematicPhysicalIO();
    /** A child made from the definition's template (types 1 and 3), added; null when it cannot be. */
    XBaseObject* xcreateTemplateChild(OrvaneObjectID id, const XPellanorDeviceDefinition& definition);
    /** A child named "Page 1" (types 2, 4 and 6), added; null when it cannot be made. */
    XBaseObject* xcreatePageChild(OrvaneObjectID id);
    /** The console as a device file of the panel kind it stands for (header of that XML type,
        the console under that tag, footer) in "<settings>/<device ID>temp_<file>", read back
        whole into the buffer the allocator gives; the file is gone afterwards. False with the
        message lines (70 when it cannot be written, 68 when it cannot be read back). */
    bool xwritePanelDeviceFile(const juce::String& fileName, const juce::String& tag, int xmlType, bool flag1, bool flag2,
                               bool flag3, const std::function<unsigned char*(unsigned int)>& allocate, juce::String& message);
    /** The images of the panel kinds and the site master let go of. */
    void xreleasePanelImages();
    /** The DSP console's compile after the mapping and definition checks: the four images, the
        presets the project names (no other preset touched), the processor's generic compile
        and, online, netlist and schematic compared with what the device reports (presets are
        not compared). Status 2 without a line when the physical device is of another class or
        the project, its presets or their name list are missing; the images are let go of when
        the generic compile fails. */
    bool xcompileDSPImages(XPhysicalDevice* physical, XDeviceProject* project, bool& targetOnline,
                           OrvaneDSPNetlistModifiedType& netlistChange, OrvaneResultStatus& status, juce::String& message);

    XUniqueName m_3rdPartyNames;
    unsigned int m_3rdPartyCount = 0;
    XPellanorDSPImages m_dspImages;                // type 1
    XDSPOrvaneSchematic::Ptr m_schematicImage;     // type 3: the device file
    XPellanorPanelConfig::Ptr m_panelConfig;       // types 2, 4 and 6: the device file
    XPellanorMiniPanelConfig::Ptr m_miniConfig;    // type 3
    XPellanorPanelImageConfig::Ptr m_imageList;    // types 2, 4 and 5
    XPellanorWebFileListConfig::Ptr m_webFiles;    // type 5
};
