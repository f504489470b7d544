#include "design/XQuorrelDevice.h"
#include "design/XSchematicDeviceLists.h"

#include "compilable/XDSPModuleComponent.h"
#include "compilable/XSchematicContainer.h"
#include "definitions/XPellanorDeviceDefinition.h"
#include "design/XDravikControlDevice.h"
#include "design/XPellanorPanelDevices.h"
#include "design/XPellanorSMDevice.h"
#include "foundation/XLiteral.h"
#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "foundation/XXMLUtility.h"
#include "registry/XPellanorPhysicalDevice.h"

#include <algorithm>

namespace
{
const juce::String& literal(int id)
{
    return XLiteral::XgetString(static_cast<XLiteralID>(id));
}

juce::String internalError(const char* code)
{
    return literal(71) + code + "\n";
}

constexpr int C_streamBuffer = 32768;
} // namespace

const char* const XQuorrelDevice::C_elementName = "QUORREL_DEVICE";

XQuorrelDevice::XQuorrelDevice(XPhysicalDevice* device) : XPellanorBaseDevice(device)
{
    XsetComponentSize(250, 120);
}

XQuorrelDevice::~XQuorrelDevice() = default;

int XQuorrelDevice::XgetCompileType() const
{
    const auto* definition = xpellanorDefinition();
    return definition != nullptr ? static_cast<int>(definition->XgetCompileType()) : 0;
}

juce::String XQuorrelDevice::XgetDeviceVendor()
{
    const auto* definition = xpellanorDefinition();
    return definition != nullptr ? definition->XgetManufacturer() : C_orvaneVendorName;
}

juce::String XQuorrelDevice::XgetDeviceImageName()
{
    if (XgetMappedPhysicalDevice() != nullptr)
        return XgetMappedPhysicalDevice()->XgetDeviceImageName();
    const auto* definition = xpellanorDefinition();
    if (definition != nullptr && definition->XgetDefinitionImageFile().isNotEmpty())
        return definition->XgetDefinitionImageFile();
    return C_deviceDefaultImageName;
}

XBaseObject* XQuorrelDevice::xchildOfObjectID(std::initializer_list<OrvaneObjectID> ids) const
{
    for (auto* child : XgetAllChildrenArray())
        if (child != nullptr && std::find(ids.begin(), ids.end(), child->XgetObjectID()) != ids.end())
            return child;
    return nullptr;
}

// The project containers lie above this folder: a console knows them by the object IDs the
// factory builds them from. Projects of older releases hold the lists under their older IDs.
XBaseObject* XQuorrelDevice::XgetWebServerContainer() const { return xchildOfObjectID({ 130014 }); }
XBaseObject* XQuorrelDevice::XgetScheduleContainer() const { return xchildOfObjectID({ 130017, 78102 }); }
XBaseObject* XQuorrelDevice::XgetThirdPartyControlContainer() const { return xchildOfObjectID({ 130016, 78104 }); }

XSchematicContainer* XQuorrelDevice::xfirstSchematic() const
{
    const juce::Array<XBaseObject*>& children = XgetAllChildrenArray();
    return children.isEmpty() ? nullptr : dynamic_cast<XSchematicContainer*>(children.getFirst());
}

juce::Array<XSchematicContainer*> XQuorrelDevice::xschematics() const
{
    juce::Array<XSchematicContainer*> schematics;
    for (auto* child : XgetAllChildrenArray())
        if (auto* schematic = dynamic_cast<XSchematicContainer*>(child))
            schematics.add(schematic);
    return schematics;
}

// ---- XML -------------------------------------------------------------------------------------------------

bool XQuorrelDevice::XloadXML(const juce::XmlElement* element)
{
    if (! XPellanorBaseDevice::XloadXML(element))
        return false;
    xupdateSchematicPhysicalIO();
    if (XisDSPDevice())
    {
        m_3rdPartyCount = 0;
        Xcheck3rdPartyControlConfigCount(m_3rdPartyCount);
        Xregenerate3rdPartyControlNameChecker();
    }
    return true;
}

bool XQuorrelDevice::XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3)
{
    return XupdateXMLWithNodeName(stream, C_elementName, flag1, flag2, flag3);
}

bool XQuorrelDevice::XupdateXMLWithNodeName(juce::FileOutputStream* stream, const juce::String& tag, bool flag1, bool flag2,
                                            bool flag3)
{
    return stream != nullptr && XXMLUtility::XappendText(stream, "\n<" + tag)
           && XConnectivityComponent::XupdateXML(stream, flag1, flag2, flag3) && XXMLUtility::XappendText(stream, "\n</" + tag + ">");
}

// ---- Default children ---------------------------------------------------------------------------------

XBaseObject* XQuorrelDevice::xcreateTemplateChild(OrvaneObjectID id, const XPellanorDeviceDefinition& definition)
{
    std::unique_ptr<XBaseObject> made(XBaseObject::XcreateObject(id, this, nullptr));
    auto* container = dynamic_cast<XBaseContainer*>(made.get());
    const juce::String& resource = definition.XgetChildContainerTemplate();
    if (container == nullptr || resource.isEmpty() || ! container->XloadContainerXMLFromResource(resource.toRawUTF8()))
        return nullptr;
    XaddChild(made.get());
    return made.release();
}

XBaseObject* XQuorrelDevice::xcreatePageChild(OrvaneObjectID id)
{
    XBaseObject* page = XBaseObject::XcreateObject(id, this, nullptr);
    if (page == nullptr)
        return nullptr;
    if (auto* named = dynamic_cast<XNamedComponent*>(page))
        named->XsetName(C_deviceDefaultScreenName);
    XaddChild(page);
    return page;
}

XBaseObject* XQuorrelDevice::XcreateDefaultChildObject()
{
    const auto* definition = xpellanorDefinition();
    if (definition == nullptr)
        return nullptr;

    const auto fail = [](const char* what) -> XBaseObject* {
        XLogger::Xlog(XLOG_ERROR, juce::String("XQuorrelDevice::XcreateDefaultChild: Error creating child ") + what);
        return nullptr;
    };

    switch (XgetCompileType())
    {
    case CompileType_DSP:
    {
        XBaseObject* schematic = xcreateTemplateChild(130005, *definition);
        if (schematic == nullptr)
            return fail("schematic");
        xupdateSchematicPhysicalIO();
        return schematic;
    }
    case CompileType_Touch:
        if (XBaseObject* page = xcreatePageChild(130013))
            return page;
        return fail("touch panel");
    case CompileType_Mini:
        if (XBaseObject* panel = xcreateTemplateChild(130008, *definition))
            return panel;
        return fail("mini panel");
    case CompileType_PC:
        if (XBaseObject* page = xcreatePageChild(130007))
            return page;
        return fail("PC panel");
    case CompileType_SiteMaster:
    {
        // All three or none: a site master without one of them cannot compile.
        juce::OwnedArray<XBaseObject> made;
        for (OrvaneObjectID id : { 130014, 130016, 130017 })
        {
            XBaseObject* child = XBaseObject::XcreateObject(id, this, nullptr);
            if (child == nullptr)
                return fail("web panel");
            made.add(child);
        }
        if (auto* web = dynamic_cast<XBaseContainer*>(made[0]))
            web->XcreateDefaultChild();
        XBaseObject* web = made[0];
        while (! made.isEmpty())
            XaddChild(made.removeAndReturn(0));
        return web;
    }
    case CompileType_ControlPanel:
        if (XBaseObject* panel = xcreatePageChild(130020))
            return panel;
        return fail("control panel");
    default:
        return nullptr;
    }
}

void XQuorrelDevice::xupdateSchematicPhysicalIO()
{
    const auto* definition = xpellanorDefinition();
    if (definition == nullptr || ! XisDSPDevice())
        return;

    const OrvaneDSPType type = definition->XgetOrvaneDSPDeviceType();
    for (auto* schematic : xschematics())
    {
        schematic->XsetHardwarePanelName(definition->XgetHWPanelName());
        schematic->XsetHardwareModuleNumberOfIO(definition->XgetMaxHWChannel(), definition->XgetMaxSysChannel(),
                                                definition->XgetMaxCPUChannel(), 0, 0);
        schematic->XsetDSPDeviceType(type, 1);
        if (static_cast<int>(type) == 0)
        {
            schematic->XsetAvailablePhysicalIO(4, definition->XgetNumIn(), definition->XgetNumOut());
            schematic->XsetAvailablePhysicalIO(2, definition->XgetNumNetworkIn(), definition->XgetNumNetworkOut());
            schematic->XsetAvailablePhysicalIO(5, definition->XgetNumLogicIn(), definition->XgetNumLogicOut());
        }
    }

    const juce::Array<XBaseObject*>& children = XgetAllChildrenArray();
    if (auto* last = children.isEmpty() ? nullptr : dynamic_cast<XSchematicContainer*>(children.getLast()))
    {
        std::array<unsigned int, XSchematicContainer::C_memoryKinds> memory {};
        const std::uint32_t* figures = definition->XgetDeviceMemory();
        for (size_t kind = 0; kind < memory.size() && figures != nullptr; ++kind)
            memory[kind] = figures[kind];
        last->XsetDeviceResource(static_cast<unsigned int>(definition->XgetDeviceMIPs()), memory, definition->XgetMaxIO(),
                                 definition->XgetMaxNetworkIO(), definition->XgetSupportedSamplingRate());
    }
}

// ---- Third-party control requests ------------------------------------------------------------------

bool XQuorrelDevice::XpropagateParentCheck3rdPartyControlConfigNameRequest(unsigned short, juce::String& name)
{
    return XisDSPDevice() && XComponent::XpropagateParentCheck3rdPartyControlConfigNameRequest(XgetComponentID(), name);
}

int XQuorrelDevice::XpropagateParentCheck3rdPartyControlConfigCountRequest(unsigned short)
{
    return XisDSPDevice() ? XComponent::XpropagateParentCheck3rdPartyControlConfigCountRequest(XgetComponentID()) : 0;
}

bool XQuorrelDevice::XpropagateParentSet3rdPartyControlConfigRequest(int index, unsigned short, unsigned short componentID,
                                                                     juce::String& name)
{
    return XisDSPDevice() && XComponent::XpropagateParentSet3rdPartyControlConfigRequest(index, XgetComponentID(), componentID, name);
}

bool XQuorrelDevice::XpropagateParentRemove3rdPartyControlConfigRequest(int index, unsigned short, unsigned short componentID)
{
    return XisDSPDevice() && XComponent::XpropagateParentRemove3rdPartyControlConfigRequest(index, XgetComponentID(), componentID);
}

// ---- Point labels --------------------------------------------------------------------------------------

bool XQuorrelDevice::XtriggerConnectivityComponentLabelChange(bool, XComponent* point, XComponent*, bool byKind,
                                                              juce::String& label)
{
    const auto* io = dynamic_cast<const XIO*>(point);
    if (! XisDSPDevice() || io == nullptr)
        return false;
    const auto behavior = io->XgetPointBehavior();
    if (behavior != OrvaneIOBehavior_Input && behavior != OrvaneIOBehavior_Output)
        return false;
    const bool input = behavior == OrvaneIOBehavior_Input;
    const int count = input ? XgetNumberOfInputConnection() : XgetNumberOfOutputConnection();
    const int index = io->XgetPointIndex();
    XIO* found = nullptr;
    if (byKind)
    {
        int seen = 0;
        for (int i = 0; i < count && found == nullptr; ++i)
            if (XIO* candidate = input ? XgetInputPoint(i) : XgetOutputPoint(i);
                candidate != nullptr && candidate->XgetPointType() == io->XgetPointType() && candidate->XgetPointBehavior() == behavior
                && seen++ == index)
                found = candidate;
    }
    else if (index >= 0 && index < count)
    {
        found = input ? XgetInputPoint(index) : XgetOutputPoint(index);
    }
    if (found == nullptr)
        return false;
    found->XsetPointLabel(label);
    XinvokeDataModelUpdatedCallback();
    return true;
}

bool XQuorrelDevice::XtriggerConnectivityComponentPostLabelChangeProcessing(bool, XComponent* point, XComponent*,
                                                                            juce::String& label)
{
    if (! XisDSPDevice())
        return false;
    const auto* io = dynamic_cast<const XIO*>(point);
    XSchematicContainer* schematic = xfirstSchematic();
    if (io == nullptr || schematic == nullptr)
        return true;
    const bool input = io->XgetPointBehavior() == OrvaneIOBehavior_Input;
    const int count = input ? XgetNumberOfInputConnection() : XgetNumberOfOutputConnection();
    int position = 0;
    for (int i = 0; i < count; ++i)
    {
        const XIO* candidate = input ? XgetInputPoint(i) : XgetOutputPoint(i);
        if (candidate == io)
        {
            schematic->XsetIOModulePointLabel(io->XgetPointType(), io->XgetPointBehavior(), position, label);
            break;
        }
        if (candidate != nullptr && candidate->XgetPointType() == io->XgetPointType()
            && candidate->XgetPointBehavior() == io->XgetPointBehavior())
            ++position;
    }
    return true;
}

// ---- The DSP side ------------------------------------------------------------------------------------

bool XQuorrelDevice::XexportSchematic(juce::File& target)
{
    XSchematicContainer* schematic = XisDSPDevice() ? xfirstSchematic() : nullptr;
    return schematic != nullptr && schematic->XsaveSchematicXML(target, true);
}

bool XQuorrelDevice::XimportSchematic(juce::File& source, juce::String& message)
{
    std::unique_ptr<XBaseObject> made(XisDSPDevice() ? XBaseObject::XcreateObject(130005, this, nullptr) : nullptr);
    auto* loaded = dynamic_cast<XSchematicContainer*>(made.get());
    if (loaded == nullptr)
    {
        message = literal(140);
        return false;
    }
    if (! loaded->XloadSchematicXML(source))
    {
        message = literal(260);
        return false;
    }
    // A console takes only designs of the plain DSP type, whatever its definition names.
    if (static_cast<int>(loaded->XgetDSPDeviceType()) != 0)
    {
        message = literal(261);
        return false;
    }

    for (auto* child : juce::Array<XBaseObject*>(XgetAllChildrenArray()))
        XremoveChild(child);
    XaddChild(made.release());
    xupdateSchematicPhysicalIO();
    if (auto* project = XgetDeviceProject())
        project->XregenerateMissingPresetEntry();
    return true;
}

juce::String XQuorrelDevice::XgetDSPModuleName(unsigned short moduleID)
{
    return schematic_lists::XmoduleName(XisDSPDevice() ? xfirstSchematic() : nullptr, moduleID);
}

juce::String XQuorrelDevice::XgetDSPModuleParamName(unsigned short moduleID, unsigned char parameterID)
{
    return schematic_lists::XmoduleParameterName(XisDSPDevice() ? xfirstSchematic() : nullptr, moduleID, parameterID);
}

void XQuorrelDevice::XgetDSPModuleParameterRange(unsigned short moduleID, unsigned char parameterID, double& minimum,
                                                 double& maximum, int& first, int& second, juce::String& unit)
{
    schematic_lists::XmoduleParameterRange(XisDSPDevice() ? xfirstSchematic() : nullptr, moduleID, parameterID, minimum, maximum,
                                           first, second, unit);
}

bool XQuorrelDevice::XactivateDevicePreset(bool online, unsigned short preset)
{
    if (! XisDSPDevice())
        return true;
    if (online)
    {
        auto* physical = dynamic_cast<XPellanorDSPPhysicalDevice*>(XgetMappedPhysicalDevice());
        return physical == nullptr || physical->XrecallDevicePreset(preset);
    }
    schematic_lists::XapplyOfflinePreset(xschematics(), preset);
    return true;
}

bool XQuorrelDevice::XhasPresetDefined(unsigned short preset)
{
    return XisDSPDevice() && schematic_lists::XanyHasPreset(xschematics(), preset);
}

bool XQuorrelDevice::Xhas3rdPartyConfigDefined()
{
    return XisDSPDevice() && schematic_lists::XanyHasThirdParty(xschematics());
}

bool XQuorrelDevice::XsetCurrentValueToPreset(unsigned short preset)
{
    return XisDSPDevice() && schematic_lists::XsetCurrentValuesToPreset(xschematics(), preset);
}

bool XQuorrelDevice::XcopyPresetValues(unsigned short from, unsigned short to)
{
    return ! XisDSPDevice() || schematic_lists::XcopyPresetValues(xschematics(), from, to);
}

bool XQuorrelDevice::XremovePresetValues(unsigned short preset)
{
    return ! XisDSPDevice() || schematic_lists::XremovePresetValues(xschematics(), preset);
}

bool XQuorrelDevice::Xcheck3rdPartyControlConfigName(juce::String& name)
{
    return XisDSPDevice() && ! m_3rdPartyNames.XisNameUsed(name);
}

void XQuorrelDevice::Xcheck3rdPartyControlConfigCount(unsigned int& count)
{
    if (XisDSPDevice())
        schematic_lists::XaddThirdPartyCount(xschematics(), count);
}

void XQuorrelDevice::Xregenerate3rdPartyControlNameChecker()
{
    if (! XisDSPDevice())
        return;
    schematic_lists::XregenerateThirdPartyNames(xschematics(), m_3rdPartyNames);
}

void XQuorrelDevice::XfillDevice3rdPartyControlConfigList(juce::Array<XDSP3rdPartyConfigData*>& list)
{
    if (! XisDSPDevice())
        return;
    schematic_lists::XfillThirdPartyList(xschematics(), list, XgetComponentID(), XgetComponentName());
}

void XQuorrelDevice::XfillDevicePresetList(juce::Array<XModuleValue*>& list, unsigned short preset)
{
    if (XisDSPDevice())
        schematic_lists::XfillPresetList(xschematics(), list, preset, XgetComponentName());
}

int XQuorrelDevice::Xget3rdPartyControlConfigCount()
{
    return XisDSPDevice() ? static_cast<int>(m_3rdPartyCount) : 0;
}

bool XQuorrelDevice::Xset3rdPartyControlConfig(int parameterKey, unsigned short moduleID, juce::String& name)
{
    if (! XisDSPDevice())
        return false;
    return schematic_lists::XsetThirdParty(xschematics(), parameterKey, moduleID, name, m_3rdPartyNames, m_3rdPartyCount);
}

bool XQuorrelDevice::Xremove3rdPartyControlConfig(int parameterKey, unsigned short moduleID)
{
    if (! XisDSPDevice())
        return false;
    return schematic_lists::XremoveThirdParty(xschematics(), parameterKey, moduleID, m_3rdPartyNames, m_3rdPartyCount);
}

// ---- Pipeline -----------------------------------------------------------------------------------------

void XQuorrelDevice::XsaveDevicePreProcessing(XDeviceIDMap& deviceIDs, XDeviceIDMap& dspDeviceIDs,
                                              XDeviceGenericParameterMap& parameters, XDeviceDSPTypeMap& dspTypes)
{
    // The pages bind their elements to the mapped devices before the project file is written;
    // what the binding reports is the compile's to tell.
    OrvaneResultStatus status {};
    juce::String message;
    switch (XgetCompileType())
    {
    case CompileType_Touch:
        XPellanorTouchDevice::XgenericCompileTouchDevice(deviceIDs, dspDeviceIDs, parameters, dspTypes, XgetAllChildrenArray(),
                                                         status, message);
        break;
    case CompileType_PC:
        XPellanorPCDevice::XgenericCompileTouchDevice(deviceIDs, dspDeviceIDs, parameters, dspTypes, XgetAllChildrenArray(),
                                                      status, message);
        break;
    case CompileType_ControlPanel:
        XDravikControlDevice::XgenericCompileDravikControlDevice(deviceIDs, dspDeviceIDs, parameters, dspTypes,
                                                                 XgetAllChildrenArray(), status, message);
        break;
    default:
        break;
    }
}

void XQuorrelDevice::xreleasePanelImages()
{
    m_schematicImage = nullptr;
    m_panelConfig = nullptr;
    m_miniConfig = nullptr;
    m_imageList = nullptr;
    m_webFiles = nullptr;
}

bool XQuorrelDevice::xcompileDSPImages(XPhysicalDevice* physical, XDeviceProject* project, bool& targetOnline,
                                       OrvaneDSPNetlistModifiedType& netlistChange, OrvaneResultStatus& status,
                                       juce::String& message)
{
    auto* dsp = dynamic_cast<XPellanorDSPPhysicalDevice*>(physical);
    const XDeviceProject::PresetNamePointers* names =
        dsp != nullptr ? XPellanorDSPDevice::XcreateDSPImages(project, XgetMappedDeviceID(), m_dspImages) : nullptr;
    if (names == nullptr)
    {
        status = OrvaneResultStatus_Error;
        return false;
    }

    // The presets the project names are enabled; the others stay as the new image holds them,
    // absent.
    for (int preset = 0; preset < XPellanorDSPDevice::C_presetCount; ++preset)
    {
        juce::String presetName;
        bool mute = false;
        const auto number = static_cast<std::uint16_t>(preset);
        if (project->XgetNamedProjectPreset(*names, number, presetName, mute))
            m_dspImages.preset->XenablePreset(number, presetName, mute);
    }

    if (! XPellanorDSPDevice::XgenericCompileDSPDevice(this, XgetAllChildrenArray(), XgetComponentName(), dsp,
                                                       m_dspImages.netlist.get(), m_dspImages.preset.get(),
                                                       m_dspImages.schematic.get(), m_dspImages.config.get(), status, message))
    {
        m_dspImages.clear();
        return false;
    }

    if (! dsp->XisDeviceOnline())
        return true;
    // Netlist and schematic only: the presets are not compared, so a change of presets alone
    // finds the console the same. Its push still hands the presets over, and the proxy loads
    // those whose hashes differ from what the processor holds.
    targetOnline = true;
    netlistChange = m_dspImages.netlist->XgetHash() != dsp->XgetPhysicalDeviceNetlistHash()
                            || m_dspImages.schematic->XgetHash() != dsp->XgetPhysicalDeviceSchematicHash()
                        ? OrvaneDSPNetlistModifiedType_Modified
                        : OrvaneDSPNetlistModifiedType_Same;
    return true;
}

bool XQuorrelDevice::XcompileDevice(XDeviceIDMap& deviceIDs, XDeviceIDMap& dspDeviceIDs, XDeviceGenericParameterMap& parameters,
                                    XDeviceDSPTypeMap& dspTypes, bool& push, juce::String& targetName, bool& targetOnline,
                                    OrvaneDSPNetlistModifiedType& netlistChange, juce::String& message, OrvaneResultStatus& status)
{
    XPhysicalDevice* physical = XgetMappedPhysicalDevice();
    if (! XisDeviceMappedAndConnected())
    {
        push = false;
        status = OrvaneResultStatus_Warning;
        return true;
    }
    push = true;
    targetName = physical->XgetDeviceName();

    XDeviceProject* project = XgetDeviceProject();
    if (xpellanorDefinition() == nullptr || project == nullptr)
    {
        message += internalError("COM0001");
        status = OrvaneResultStatus_Error;
        return false;
    }

    const auto id = static_cast<unsigned long long>(XgetMappedDeviceID());
    const juce::Array<XBaseObject*>& children = XgetAllChildrenArray();
    const auto* older = dynamic_cast<XPellanorPhysicalDevice*>(physical);
    const auto panelOnline = [&] {
        if (older != nullptr && older->XisDeviceOnline())
            targetOnline = true;
        return true;
    };
    const auto newImageList = [&] {
        m_imageList = new XPellanorPanelImageConfig();
        m_imageList->XsetDeviceID(id);
        m_imageList->XclearBuffer();
    };

    switch (XgetCompileType())
    {
    case CompileType_DSP:
        return xcompileDSPImages(physical, project, targetOnline, netlistChange, status, message);
    case CompileType_Touch:
    case CompileType_PC:
    {
        const bool touch = XgetCompileType() == CompileType_Touch;
        m_panelConfig = new XPellanorPanelConfig();
        m_panelConfig->XsetDeviceID(id);
        newImageList();
        const bool compiled =
            touch ? XPellanorTouchDevice::XgenericCompileTouchDevice(deviceIDs, dspDeviceIDs, parameters, dspTypes, children, status, message)
                      && XPellanorTouchDevice::XgenericGenerateImageList(children, m_imageList.get(), status, message)
                  : XPellanorPCDevice::XgenericCompileTouchDevice(deviceIDs, dspDeviceIDs, parameters, dspTypes, children, status, message)
                      && XPellanorPCDevice::XgenericGenerateImageList(children, m_imageList.get(), status, message);
        if (! compiled)
        {
            xreleasePanelImages();
            return false;
        }
        return panelOnline();
    }
    case CompileType_Mini:
        m_miniConfig = new XPellanorMiniPanelConfig();
        m_miniConfig->XsetDeviceID(id);
        m_schematicImage = new XDSPOrvaneSchematic();
        m_schematicImage->XsetDeviceID(static_cast<juce::uint64>(id), juce::String(), project->XgetProjectPowerOnPreset());
        if (! XPellanorMiniDevice::XgenericCompileMiniDevice(deviceIDs, dspDeviceIDs, parameters, dspTypes, children,
                                                             XgetComponentName(), physical, m_miniConfig.get(), status, message))
        {
            xreleasePanelImages();
            return false;
        }
        return panelOnline();
    case CompileType_SiteMaster:
    {
        m_webFiles = new XPellanorWebFileListConfig();
        m_webFiles->XsetDeviceID(id);
        m_webFiles->XclearArrays();
        newImageList();
        auto* server = dynamic_cast<XBaseContainer*>(XgetWebServerContainer());
        auto* schedules = dynamic_cast<XBaseContainer*>(XgetScheduleContainer());
        auto* controls = dynamic_cast<XBaseContainer*>(XgetThirdPartyControlContainer());
        const bool compiled =
            server != nullptr && schedules != nullptr && controls != nullptr
            && XPellanorSMDevice::XgenericCompileWebPanels(project, deviceIDs, dspDeviceIDs, parameters, dspTypes,
                                                           server->XgetAllChildrenArray(), status, message)
            && XPellanorSMDevice::XgenericGenerateImageList(server->XgetAllChildrenArray(), m_imageList.get(), status, message)
            && XPellanorSMDevice::XgenericCompileScheduler(*schedules, status, message)
            && XPellanorSMDevice::XgenericCompile3rdPartyControl(*controls, deviceIDs, status, message);
        if (! compiled)
        {
            xreleasePanelImages();
            message += internalError("COM0001");
            status = OrvaneResultStatus_Error;
            return false;
        }
        return panelOnline();
    }
    case CompileType_ControlPanel:
        m_panelConfig = new XPellanorPanelConfig();
        m_panelConfig->XsetDeviceID(id);
        if (! XDravikControlDevice::XgenericCompileDravikControlDevice(deviceIDs, dspDeviceIDs, parameters, dspTypes, children,
                                                                       status, message))
        {
            m_panelConfig = nullptr;
            return false;
        }
        return panelOnline();
    default:
        return true;
    }
}

bool XQuorrelDevice::XvalidateDeviceForSave(OrvaneResultStatus& status, juce::String& message)
{
    if (xpellanorDefinition() == nullptr)
    {
        message += internalError("VAL0001");
        status = OrvaneResultStatus_Error;
        return false;
    }
    switch (XgetCompileType())
    {
    case CompileType_DSP:
        return XPellanorDSPDevice::XgenericValidateDeviceForSave(this, XgetAllChildrenArray(), status, message);
    case CompileType_Touch:
        return XPellanorTouchDevice::XgenericValidateDeviceForSave(status, message);
    case CompileType_Mini:
        return XPellanorMiniDevice::XgenericValidateDeviceForSave(status, message);
    case CompileType_PC:
        return XPellanorPCDevice::XgenericValidateDeviceForSave(status, message);
    case CompileType_SiteMaster:
        return XPellanorSMDevice::XgenericValidateDeviceForSave(status, message);
    case CompileType_ControlPanel:
        return XDravikControlDevice::XgenericValidateDeviceForSave(status, message);
    default:
        return true;
    }
}

bool XQuorrelDevice::xwritePanelDeviceFile(const juce::String& fileName, const juce::String& tag, int xmlType, bool flag1,
                                           bool flag2, bool flag3, const std::function<unsigned char*(unsigned int)>& allocate,
                                           juce::String& message)
{
    const juce::String& name = XgetComponentName();
    const juce::File file = XPanelDeviceBase::XgetTransferFile(XgetMappedDeviceID(), fileName);
    file.deleteFile();
    file.create();

    // The copy that travels with the push is no save of the design: the modified state stays.
    bool ok = true;
    if (! file.existsAsFile())
    {
        message += literal(70) + name + "\n";
        ok = false;
    }
    else
    {
        bool written = false;
        {
            juce::FileOutputStream stream(file, C_streamBuffer);
            written = stream.openedOk() && XXMLUtility::XwriteXMLHeader(&stream, static_cast<OrvaneXMLType>(xmlType))
                      && XupdateXMLWithNodeName(&stream, tag, flag1, flag2, flag3) && XXMLUtility::XwriteXMLFooter(&stream);
            // The last buffered bytes are written only here: a file the disk did not take whole
            // is no device file.
            written = XUtility::XflushStreamWhole(stream) && written;
        }
        if (! written)
        {
            message += literal(70) + name + "\n";
            ok = false;
        }
    }

    // A file that could not be created cannot be read back either: both lines are reported.
    if (! XPellanorPanelDeviceBase::XreadFileInto(file, allocate))
    {
        message += literal(68) + name + "\n";
        ok = false;
    }
    file.deleteFile();
    return ok;
}

bool XQuorrelDevice::XpushProjectToPhysicalDevice(juce::Array<XPhysicalDevice*>& pushed, bool force, bool skipDante,
                                                  juce::String& message)
{
    const juce::String& name = XgetComponentName();
    XPhysicalDevice* physical = XgetMappedPhysicalDevice();
    if (XgetMappedDeviceID() == 0 || physical == nullptr)
    {
        message += literal(12) + name + literal(15) + "\n";
        return false;
    }
    if (xpellanorDefinition() == nullptr)
    {
        message += internalError("PSH0001");
        return false;
    }

    const auto notCompiled = [&] {
        xreleasePanelImages();
        message += literal(68) + name + "\n";
        return false;
    };
    const auto panelConfig = [this](unsigned int size) { return m_panelConfig->XcreatePanelConfigBuffer(size); };

    bool result = true;
    switch (XgetCompileType())
    {
    case CompileType_DSP:
        result = XPellanorDSPDevice::XgenericPushProjectToPhysicalDevice(
            name, XgetAllChildrenArray(), XgetMappedDeviceID(), physical, m_dspImages.netlist.get(), m_dspImages.preset.get(),
            m_dspImages.schematic.get(), m_dspImages.config.get(), pushed, force, message);
        // The proxy holds its own references for the transfer.
        m_dspImages.clear();
        break;
    case CompileType_Touch:
    case CompileType_PC:
    {
        if (m_panelConfig == nullptr || m_imageList == nullptr)
            return notCompiled();
        const bool touch = XgetCompileType() == CompileType_Touch;
        result = xwritePanelDeviceFile(touch ? "PanelDevice.xml" : "PCPanelDevice.xml", touch ? "TAMSEL_TOUCH_DEVICE" : "TAMSEL_PC_DEVICE",
                                       3, false, touch, true, panelConfig, message);
        if (result)
        {
            m_panelConfig->XgenerateHash();
            result = touch ? XPellanorTouchDevice::XgenericPushProjectToPhysicalDevice(name, physical, m_panelConfig.get(),
                                                                                        m_imageList.get(), pushed, message)
                           : XPellanorPCDevice::XgenericPushProjectToPhysicalDevice(name, physical, m_panelConfig.get(),
                                                                                     m_imageList.get(), pushed, message);
        }
        xreleasePanelImages();
        break;
    }
    case CompileType_Mini:
        if (m_miniConfig == nullptr || m_schematicImage == nullptr)
            return notCompiled();
        result = xwritePanelDeviceFile("PanelSchematic.xml", "TAMSEL_MINI_DEVICE", 6, false, false, true,
                                       [this](unsigned int size) { return m_schematicImage->XcreateSchematicBuffer(size); }, message);
        if (result)
        {
            m_schematicImage->XgenerateHash();
            result = XPellanorMiniDevice::XgenericPushProjectToPhysicalDevice(name, physical, m_miniConfig.get(),
                                                                              m_schematicImage.get(), pushed, message);
        }
        xreleasePanelImages();
        break;
    case CompileType_SiteMaster:
    {
        if (m_webFiles == nullptr || m_imageList == nullptr)
            return notCompiled();
        auto* server = dynamic_cast<XBaseContainer*>(XgetWebServerContainer());
        if (server == nullptr)
        {
            message += XPellanorSMDevice::C_noWebServerError;
            result = false;
        }
        else
        {
            result = XPellanorSMDevice::XgenericPushProjectToPhysicalDevice(name, physical, server->XgetAllChildrenArray(),
                                                                            m_webFiles.get(), m_imageList.get(), pushed, message);
        }
        xreleasePanelImages();
        break;
    }
    case CompileType_ControlPanel:
        if (m_panelConfig == nullptr)
            return notCompiled();
        result = xwritePanelDeviceFile("DravikControlDevice.xml", "DRAVIK_CONTROL_DEVICE", 3, false, true, true, panelConfig, message);
        if (result)
        {
            m_panelConfig->XgenerateHash();
            // The console's control panel carries no protocol descriptions and no Lua drivers.
            result = XDravikControlDevice::XgenericPushProjectToPhysicalDevice(name, physical, m_panelConfig.get(), pushed,
                                                                               juce::String(), message);
        }
        xreleasePanelImages();
        break;
    default:
        break;
    }
    return result && XPellanorBaseDevice::XpushProjectToPhysicalDevice(pushed, force, skipDante, message);
}

bool XQuorrelDevice::XretreveDataFromPhysicalDevice(OrvaneResultStatus&, juce::String&)
{
    auto* physical = dynamic_cast<XPellanorDSPPhysicalDevice*>(XgetMappedPhysicalDevice());
    if (! XisDSPDevice() || physical == nullptr || ! physical->XisDeviceOnline())
        return true;
    for (auto* schematic : xschematics())
        if (! schematic->XsetCurrentValueFromPhysicalDevice(static_cast<juce::uint64>(XgetMappedDeviceID())))
            return false;
    return true;
}
