#include "project/XProjectContainer.h"

#include "design/XDSPBaseDevice.h"
#include "design/XDravikDSPDevice.h"
#include "design/XDravikControlDevice.h"
#include "design/XPellanorDSPDevice.h"
#include "design/XPellanorSMDevice.h"
#include "design/XQuorrelDevice.h"

#include "foundation/XCheckedNumber.h"
#include "modules/XControlSchematicContainer.h"

#include "foundation/XLogger.h"
#include "foundation/XXMLUtility.h"

#include <algorithm>
#include <memory>

// The third-party device writes its own element; without it here a saved project would lose
// its third-party devices on the next load.
const juce::String XProjectContainer::C_allowedXMLNode[16] = {
    "COMPONENT",          "PELLANOR_DEVICE",         "TAMSEL_MINI_DEVICE",  "TAMSEL_TOUCH_DEVICE",
    "TAMSEL_PC_DEVICE",   "PELLANOR_SITE_MASTER_DEVICE", "DANTE_DEVICE",    "GENERIC_DEVICE",
    "QUORREL_DEVICE",     "DRAVIK_DSP_DEVICE",       "DRAVIK_CONTROL_DEVICE", "TEVRIN_DEVICE",
    "DRAVIK_ZVR_IO_DEVICE", "ZVR_OMELDA_DEVICE",     "CANTORELLE_DSP_DEVICE",
    "THIRD_PARTY_DEVICE"
};
const juce::String XProjectContainer::C_powerOnPresetTag(" POWERON_PRESET=\"");
const juce::String XProjectContainer::C_elementName("PROJECT");

namespace
{
constexpr OrvaneObjectID C_presetListID = 78100;
constexpr OrvaneObjectID C_presetEntryID = 78101;
constexpr OrvaneObjectID C_scheduleListID = 130017;
constexpr OrvaneObjectID C_controlSchematicID = 130022;

template <class T>
T* made(OrvaneObjectID id, XBaseObject* parent)
{
    XOwnedObject<> object(XBaseObject::XcreateObject(id, parent, nullptr));
    auto* typed = dynamic_cast<T*>(object.get());
    if (typed != nullptr)
        object.release();
    return typed;
}

/** A platform DSP device among the children. */
XDravikDSPDevice* platformDSP(XBaseObject* child)
{
    return dynamic_cast<XDravikDSPDevice*>(child);
}

bool holdsRole(XDravikDSPDevice& device, int role)
{
    if (role == XDeviceProject::OptionComponent_Scheduler)
        return device.XhasScheduleOption();
    if (role == XDeviceProject::OptionComponent_Controller)
        return device.XhasControllerOption();
    return false;
}

/** Keeps the worse of two statuses: an error is never turned back into a warning. */
void rank(OrvaneResultStatus& status, OrvaneResultStatus step)
{
    status = std::max(status, step);
}
} // namespace

XProjectContainer::XProjectContainer()
{
    xsetAllowedChildElementNames(C_allowedXMLNode, 16);
    XoverrideComponentTreeType(static_cast<OrvaneSelectionPanelTreeItems>(1));
    m_presets = made<XProjectPresetContainer>(C_presetListID, this);
    if (m_presets != nullptr)
        m_presets->XaddProjectPresetModifiedListener(this);
    xcheckAndCreateDefaultChild();
    xsetChildPrintable(true);
    xsetContainerSizeAutoExpandable(true);
}

void XProjectContainer::xcheckAndCreateDefaultChild()
{
    if (m_schedules == nullptr)
        m_schedules = made<XProjectScheduleContainer>(C_scheduleListID, this);
    if (m_controlSchematic == nullptr)
        m_controlSchematic = made<XControlSchematicContainer>(C_controlSchematicID, this);
}

XProjectContainer::~XProjectContainer()
{
    // Through their object parts: the factory made them as objects.
    delete static_cast<XBaseObject*>(m_presets);
    delete static_cast<XBaseObject*>(m_schedules);
    delete static_cast<XBaseObject*>(m_controlSchematic);
}

juce::String XProjectContainer::XreGenerateProjectID()
{
    m_projectID = juce::String(juce::Time::currentTimeMillis());
    return m_projectID;
}

void XProjectContainer::XsetProjectKey(const juce::String& key)
{
    m_key = key;
    XpropagateParentModifiedState(true);
}

XBaseObject* XProjectContainer::XgetProjectPresetContainer() const
{
    return m_presets;
}

XBaseObject* XProjectContainer::XgetProjectControlSchematicContainer() const
{
    return m_controlSchematic;
}

const juce::StringArray* XProjectContainer::XgetProjectPresetNames() const
{
    if (m_presets == nullptr)
        return nullptr;

    m_presetNames.clearQuick();
    bool any = false;
    for (const juce::String* name : m_presets->XgetPresetNamePointers())
    {
        m_presetNames.add(name != nullptr ? *name : juce::String());
        any = any || (name != nullptr && name->isNotEmpty());
    }
    return any ? &m_presetNames : nullptr;
}

void XProjectContainer::XsetProjectPresetName(int preset, const juce::String& name)
{
    if (m_presets == nullptr || preset < 0 || preset >= C_maxPresets)
        return;

    const auto id = static_cast<unsigned short>(preset);
    if (name.isEmpty())
    {
        if (m_presets->XgetProjectPreset(id) != nullptr)
            m_presets->XremoveProjectPresetData(id);
    }
    else if (m_presets->XgetProjectPreset(id) != nullptr)
        m_presets->XmodifyProjectPresetName(id, name);
    else
        m_presets->XaddProjectPresetData(id, name, true);
}

bool XProjectContainer::XgetProjectPresetEntry(unsigned short preset, juce::String& name, bool& muteAction) const
{
    const XProjectPreset* entry = m_presets != nullptr ? m_presets->XgetProjectPreset(preset) : nullptr;
    if (entry == nullptr)
        return false;
    name = m_presets->XgetPresetName(preset);
    muteAction = entry->XgetPresetMuteAction();
    return true;
}

const XDeviceProject::PresetNamePointers* XProjectContainer::XgetProjectPresetNamePointers() const
{
    static_assert(XProjectPresetContainer::C_maxPresets == XDeviceProject::C_presetNameCount,
                  "the devices read the preset list's whole name table");
    return m_presets != nullptr ? &m_presets->XgetPresetNamePointers() : nullptr;
}

void XProjectContainer::XregenerateMissingPresetEntry()
{
    if (m_presets == nullptr)
        return;

    for (int preset = 0; preset < C_maxPresets; ++preset)
    {
        const auto id = static_cast<unsigned short>(preset);
        if (m_presets->XgetProjectPreset(id) != nullptr)
            continue;

        for (auto* child : XgetAllChildrenArray())
        {
            auto* device = xprojectDSPDevice(child);
            if (device != nullptr && device->XhasPresetDefined(id))
            {
                m_presets->XaddProjectPresetData(id, "Preset " + juce::String(preset + 1), true);
                break;
            }
        }
    }
}

bool XProjectContainer::XcheckSiteManagerDeviceExists() const
{
    return std::any_of(XgetAllChildrenArray().begin(), XgetAllChildrenArray().end(),
                       [](XBaseObject* child) {
                           // A console whose definition makes it a site master counts as one too.
                           auto* console = dynamic_cast<XQuorrelDevice*>(child);
                           return dynamic_cast<XPellanorSMDevice*>(child) != nullptr || (console != nullptr && console->XisSMDevice());
                       });
}

bool XProjectContainer::XcheckProjectOptionComponentExists(OptionComponent role) const
{
    return XgetProjectOptionComponentDevice(role) != nullptr;
}

void XProjectContainer::XclearAllProjectOptinoComponent(OptionComponent role)
{
    for (auto* child : XgetAllChildrenArray())
        if (auto* device = platformDSP(child); device != nullptr && holdsRole(*device, role))
        {
            if (role == OptionComponent_Scheduler)
                device->XsetScheduleOption(false);
            else
                device->XsetControllerOption(false);
        }
}

XBaseDevice* XProjectContainer::XgetProjectOptionComponentDevice(int role) const
{
    for (auto* child : XgetAllChildrenArray())
        if (auto* device = platformDSP(child); device != nullptr && holdsRole(*device, role))
            return device;
    return nullptr;
}

int XProjectContainer::XgetProjectOptionMasterDevicePermID(int role) const
{
    auto* device = dynamic_cast<XDravikDSPDevice*>(XgetProjectOptionComponentDevice(role));
    return device != nullptr ? device->XgetComponentID() : 0;
}

juce::String XProjectContainer::XgetProjectDeviceModuleName(unsigned short deviceID, unsigned short moduleID)
{
    auto* device = xprojectDSPDevice(XgetChildComponent(deviceID));
    return device != nullptr ? device->XgetDSPModuleName(moduleID) : juce::String();
}

juce::String XProjectContainer::XgetProjectDeviceModuleParamName(unsigned short deviceID, unsigned short moduleID,
                                                               unsigned char parameterID)
{
    auto* device = xprojectDSPDevice(XgetChildComponent(deviceID));
    return device != nullptr ? device->XgetDSPModuleParamName(moduleID, parameterID) : juce::String();
}

bool XProjectContainer::XgetProjectDeviceModuleParamRange(unsigned short deviceID, unsigned short moduleID,
                                                          unsigned char parameterID, double& minimum, double& maximum,
                                                          int& first, int& second, juce::String& unit)
{
    auto* child = XgetChildComponent(deviceID);
    if (platformDSP(child) != nullptr)
        return false;
    auto* device = xprojectDSPDevice(child);
    if (device == nullptr)
        return false;
    device->XgetDSPModuleParameterRange(moduleID, parameterID, minimum, maximum, first, second, unit);
    return true;
}

void XProjectContainer::XpresetModified(XBaseObject* source)
{
    if (m_powerOnPreset == C_noPowerOnPreset || source != m_presets)
        return;

    if (m_presets->XgetProjectPreset(m_powerOnPreset) == nullptr)
        m_powerOnPreset = C_noPowerOnPreset;
}

void XProjectContainer::XaddChild(XBaseObject* child)
{
    XDocumentContainer::XaddChild(child);
    xapplyOptionRoles(child);
}

void XProjectContainer::xapplyOptionRoles(XBaseObject* child)
{
    if (auto* device = platformDSP(child); device != nullptr && device->XneedToCheckCreateOption())
    {
        device->XsetScheduleOption(device->XisSupportScheduler() && ! XcheckProjectOptionComponentExists(OptionComponent_Scheduler)
                                   && ! XcheckSiteManagerDeviceExists());
        // The device itself holds no role yet, so the question is about the others.
        device->XsetControllerOption(device->XisSupportController()
                                     && ! XcheckProjectOptionComponentExists(OptionComponent_Controller));
    }
    else if (dynamic_cast<XPellanorSMDevice*>(child) != nullptr)
        XclearAllProjectOptinoComponent(OptionComponent_Scheduler);
}

void XProjectContainer::XremoveChild(XBaseObject* child)
{
    if (auto* control = dynamic_cast<XDravikControlDevice*>(child))
        for (auto* other : XgetAllChildrenArray())
            if (auto* device = platformDSP(other))
                device->XremoveAssoicatedControlDevice(control);

    XDocumentContainer::XremoveChild(child);
}

void XProjectContainer::XregenerateDravikDSPAssocaitedLorrinDevice()
{
    for (auto* child : XgetAllChildrenArray())
        if (auto* device = platformDSP(child))
            device->XreGenerateAssociatedControlDeviceObject();
}

bool XProjectContainer::XcreateObjectEditorForChild(XBaseObject* parent, XBaseObject* child)
{
    if (child == nullptr || ! XgetAllChildrenArray().contains(child))
    {
        XLogger::Xlog(XLOG_ERROR, "XProjectContainer->XcreateObjectEditorForChild: Child not found!");
        return false;
    }
    const std::unique_ptr<XBaseObject> editor(XBaseObject::XcreateObject(C_projectEditorID, parent, this));
    return editor != nullptr;
}

bool XProjectContainer::XallowComponentPaste(unsigned int mask)
{
    return (mask & 1u) != 0;
}

bool XProjectContainer::XpropagateChildModifiedState(bool state)
{
    XDocumentContainer::XpropagateChildModifiedState(state);
    if (m_presets != nullptr)
        m_presets->XpropagateChildModifiedState(state);
    if (m_schedules != nullptr)
        m_schedules->XpropagateChildModifiedState(state);
    if (m_controlSchematic != nullptr)
        m_controlSchematic->XpropagateChildModifiedState(state);
    return true;
}

std::vector<XBaseDevice*> XProjectContainer::XgetProjectDevices() const
{
    std::vector<XBaseDevice*> devices;
    for (auto* child : XgetAllChildrenArray())
        if (auto* device = dynamic_cast<XBaseDevice*>(child))
            devices.push_back(device);
    return devices;
}

// ---- XML ------------------------------------------------------------------------------------------------

bool XProjectContainer::XloadXML(const juce::XmlElement* element)
{
    if (! XDocumentContainer::XloadXML(element))
        return false;

    if (m_presets != nullptr)
    {
        if (const auto* list = element->getChildByName(XProjectPresetContainer::C_elementName))
        {
            if (! m_presets->XloadXML(list))
                return false;
        }
        else
        {
            for (const auto* entry : element->getChildWithTagNameIterator(XProjectPreset::C_elementName))
            {
                auto* preset = made<XProjectPreset>(C_presetEntryID, m_presets);
                if (preset == nullptr)
                    return false;
                if (! preset->XloadXML(entry))
                {
                    delete static_cast<XBaseObject*>(preset);
                    return false;
                }
                m_presets->XaddChild(preset);
            }
        }
    }

    // Each SCHEDULER replaces what the one before it gave: the last one is what remains.
    if (m_schedules != nullptr)
        for (const auto* schedules : element->getChildWithTagNameIterator(XProjectScheduleContainer::C_elementName))
        {
            m_schedules->XclearContainer();
            if (! m_schedules->XloadXML(schedules))
                return false;
        }

    if (m_controlSchematic != nullptr)
        for (const auto* schematic : element->getChildWithTagNameIterator(XControlSchematicContainer::C_elementName))
        {
            m_controlSchematic->XUndoableContainer::XclearContainer();
            if (! m_controlSchematic->XloadXML(schematic))
                return false;
        }

    XregenerateDravikDSPAssocaitedLorrinDevice();
    XpropagateChildModifiedState(false);
    return true;
}

bool XProjectContainer::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XDocumentContainer::XloadXMLAttribute(element))
        return false;

    m_projectType = XCheckedNumber::XreadIntAttribute(*element, "PROJECT_TYPE", 0);
    m_projectID = element->getStringAttribute("PROJECT_ID");
    m_companyName = element->getStringAttribute("COMPANY_NAME");
    m_companyAddress = element->getStringAttribute("COMPANY_ADDRESS");
    m_author = element->getStringAttribute("AUTHOR");
    m_description = element->getStringAttribute("DESC");
    m_note = element->getStringAttribute("NOTE");
    m_key = element->getStringAttribute("KEY");
    m_powerOnPreset = static_cast<unsigned short>(XCheckedNumber::XreadIntAttribute(*element, "POWERON_PRESET", C_noPowerOnPreset));
    return true;
}

bool XProjectContainer::XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3)
{
    if (! XXMLUtility::XappendText(stream, "\n<" + C_elementName) || ! XDocumentContainer::XupdateXML(stream, flag1, flag2, flag3))
        return false;
    if (m_presets != nullptr && ! m_presets->XupdateXML(stream, flag1, flag2, flag3))
        return false;
    if (m_schedules != nullptr && ! m_schedules->XupdateXML(stream, flag1, flag2, flag3))
        return false;
    if (m_controlSchematic != nullptr && ! m_controlSchematic->XupdateXML(stream, flag1, flag2, flag3))
        return false;
    return XXMLUtility::XappendText(stream, "\n</" + C_elementName + ">");
}

bool XProjectContainer::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    if (! XDocumentContainer::XupdateXMLAttribute(stream, flag2, flag3))
        return false;

    const auto text = [stream](const char* name, const juce::String& value) {
        return value.isEmpty() || xappendAttribute(stream, name, XXMLUtility::XconvertTextForXML(value));
    };
    return text("COMPANY_NAME", m_companyName) && xappendAttribute(stream, "PROJECT_TYPE", juce::String(m_projectType))
           && text("PROJECT_ID", m_projectID) && text("COMPANY_ADDRESS", m_companyAddress) && text("AUTHOR", m_author)
           && text("DESC", m_description) && text("NOTE", m_note) && text("KEY", m_key)
           && (m_powerOnPreset == C_noPowerOnPreset || xappendTagged(stream, C_powerOnPresetTag, juce::String(m_powerOnPreset)));
}

// ---- Third-party control names ------------------------------------------------------------------------

XDSPBaseDevice* XProjectContainer::xdspDeviceByID(unsigned short deviceID) const
{
    for (auto* child : XgetAllChildrenArray())
        if (auto* dsp = xanyDSPDevice(child); dsp != nullptr && child->XgetComponentID() == deviceID)
            return dsp;
    return nullptr;
}

bool XProjectContainer::XpropagateParentCheck3rdPartyControlConfigNameRequest(unsigned short deviceID, juce::String& name)
{
    auto* device = xdspDeviceByID(deviceID);
    return device != nullptr && device->Xcheck3rdPartyControlConfigName(name);
}

int XProjectContainer::XpropagateParentCheck3rdPartyControlConfigCountRequest(unsigned short deviceID)
{
    auto* device = xdspDeviceByID(deviceID);
    return device != nullptr ? device->Xget3rdPartyControlConfigCount() : 0;
}

bool XProjectContainer::XpropagateParentSet3rdPartyControlConfigRequest(int key, unsigned short deviceID, unsigned short moduleID,
                                                                        juce::String& name)
{
    auto* device = xdspDeviceByID(deviceID);
    if (device == nullptr || ! device->Xset3rdPartyControlConfig(key, moduleID, name))
        return false;
    xinvoke3rdPartyConfigModifiedCallback();
    return true;
}

bool XProjectContainer::XpropagateParentRemove3rdPartyControlConfigRequest(int key, unsigned short deviceID, unsigned short moduleID)
{
    auto* device = xdspDeviceByID(deviceID);
    if (device == nullptr || ! device->Xremove3rdPartyControlConfig(key, moduleID))
        return false;
    xinvoke3rdPartyConfigModifiedCallback();
    return true;
}

void XProjectContainer::XaddProject3rdPartyConfigModifiedListener(XProject3rdPartyConfigListener* listener)
{
    m_configListeners.addIfNotAlreadyThere(listener);
}

void XProjectContainer::XremoveProject3rdPartyConfigModifiedListener(XProject3rdPartyConfigListener* listener)
{
    m_configListeners.removeFirstMatchingValue(listener);
}

void XProjectContainer::xinvoke3rdPartyConfigModifiedCallback()
{
    for (int i = m_configListeners.size(); --i >= 0;)
        if (i < m_configListeners.size())
            m_configListeners.getUnchecked(i)->X3rdPartyConfigModified();
}

// ---- Properties -----------------------------------------------------------------------------------------

namespace
{
constexpr auto C_powerOnPresetProperty = static_cast<OrvanePropertyID>(113);
}

bool XProjectContainer::XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2)
{
    if (! XDocumentContainer::XloadPropertyAttributes(list, flag1, flag2))
        return false;

    if (m_presets != nullptr && m_projectType == 1)
    {
        list.XaddPropertyData(C_powerOnPresetProperty, flag1 && flag2 && XisEditable(),
                              juce::var(m_presets->XgetPresetName(m_powerOnPreset)));
        list.XsetPropertyOptions(C_powerOnPresetProperty, m_presets->XgetpresetOptionNameList(),
                                 m_presets->XgetpresetOptionIDList());
    }
    return true;
}

bool XProjectContainer::XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value)
{
    if (XDocumentContainer::XupdatePropertyAttributes(id, value))
        return true;
    if (id != C_powerOnPresetProperty || m_presets == nullptr)
        return false;

    const auto preset = static_cast<unsigned short>(m_presets->XgetPresetIDByName(value.toString()));
    if (preset == m_powerOnPreset)
        return false;

    m_powerOnPreset = preset;
    XpropagateParentModifiedState(true);
    return true;
}

// ---- Pipeline -------------------------------------------------------------------------------------------

void XProjectContainer::XbuildDeviceMaps(XDeviceIDMap& deviceIDs, XDeviceIDMap& dspDeviceIDs, XDeviceGenericParameterMap& parameters,
                                         XDeviceDSPTypeMap& dspTypes) const
{
    for (auto* device : XgetProjectDevices())
    {
        const auto key = static_cast<short>(dynamic_cast<XBaseObject*>(device)->XgetComponentID());
        const long long id = device->XisSupportControlMapping() ? static_cast<long long>(device->XgetControlMappedDeviceID())
                                                                : device->XgetMappedDeviceID();
        deviceIDs.set(key, id);
        const bool console = dynamic_cast<XQuorrelDevice*>(device) != nullptr;
        if (dynamic_cast<XDSPBaseDevice*>(device) != nullptr && (! console || device->XisDSPDevice()))
        {
            dspDeviceIDs.set(key, id);
            dspTypes.set(key, device->XgetDSPDeviceType());
        }
        parameters.set(key, device->XgetGenericControlDeviceParameter());
    }
}

bool XProjectContainer::XprepareProjectSave(OrvaneResultStatus& status, juce::String& message)
{
    bool valid = true;
    for (auto* device : XgetProjectDevices())
    {
        OrvaneResultStatus own = OrvaneResultStatus_None;
        if (! device->XvalidateDeviceForSave(own, message))
            valid = false;
        rank(status, own);
    }
    // A control schematic the device's engine could not run is not saved either.
    if (m_controlSchematic != nullptr)
    {
        OrvaneResultStatus own = OrvaneResultStatus_None;
        if (! m_controlSchematic->XvalidateSchematic(own, message))
            valid = false;
        rank(status, own);
    }
    // The prompts answer no, so a save with anything to report is not made.
    if (! valid)
        return false;

    XDeviceIDMap deviceIDs, dspDeviceIDs;
    XDeviceGenericParameterMap parameters;
    XDeviceDSPTypeMap dspTypes;
    XbuildDeviceMaps(deviceIDs, dspDeviceIDs, parameters, dspTypes);
    for (auto* device : XgetProjectDevices())
        device->XsaveDevicePreProcessing(deviceIDs, dspDeviceIDs, parameters, dspTypes);
    return true;
}

bool XProjectContainer::XcompileProjectDevices(std::vector<XProjectDeviceStep>& steps, OrvaneResultStatus& status,
                                               juce::String& message)
{
    XDeviceIDMap deviceIDs, dspDeviceIDs;
    XDeviceGenericParameterMap parameters;
    XDeviceDSPTypeMap dspTypes;
    XbuildDeviceMaps(deviceIDs, dspDeviceIDs, parameters, dspTypes);

    // The control devices first: the DSP devices they serve read what their compile set up.
    const auto devices = XgetProjectDevices();
    std::vector<XBaseDevice*> order;
    std::copy_if(devices.begin(), devices.end(), std::back_inserter(order),
                 [](XBaseDevice* device) { return dynamic_cast<XDravikControlDevice*>(device) != nullptr; });
    std::copy_if(devices.begin(), devices.end(), std::back_inserter(order),
                 [](XBaseDevice* device) { return dynamic_cast<XDravikControlDevice*>(device) == nullptr; });

    for (auto* device : order)
    {
        XProjectDeviceStep step;
        step.device = device;
        if (! device->XcompileDevice(deviceIDs, dspDeviceIDs, parameters, dspTypes, step.push, step.targetName,
                                     step.targetOnline, step.netlistChange, message, status))
            return false;
        step.needsImages = step.netlistChange != OrvaneDSPNetlistModifiedType_Same;
        steps.push_back(step);
    }
    return true;
}

bool XProjectContainer::XpushProjectDevices(std::vector<XProjectDeviceStep>& steps, bool skipDante,
                                            juce::Array<XPhysicalDevice*>& pushed, OrvaneResultStatus& status,
                                            juce::String& message)
{
    std::vector<XBaseDevice*> prepared;
    bool result = true;
    for (auto* device : XgetProjectDevices())
    {
        if (! device->XisOnline())
            continue;
        OrvaneResultStatus own = OrvaneResultStatus_None;
        const bool ready = device->XpushProjectPreProcessing(own, message);
        rank(status, own);
        if (! ready)
        {
            result = false;
            break;
        }
        prepared.push_back(device);
    }

    if (result)
    {
        const auto devices = XgetProjectDevices();
        for (auto& step : steps)
        {
            const bool wanted = step.push || step.netlistChange == OrvaneDSPNetlistModifiedType_ControlIPOnly;
            if (step.device == nullptr || ! wanted || ! step.selected)
                continue;
            // A control device carries the hashes of the netlists this run compiled for the DSP
            // devices its pages control.
            if (auto* control = dynamic_cast<XDravikControlDevice*>(step.device))
                control->XsetupDravikDSPDeviceList(juce::Array<XBaseDevice*>(devices.data(), static_cast<int>(devices.size())));
            if (! step.device->XpushProjectToPhysicalDevice(pushed, step.force, skipDante, message))
                result = false;
        }
    }

    // Also after a failure: what the pre-processing did (muted outputs) must not stay.
    for (auto* device : prepared)
    {
        OrvaneResultStatus own = OrvaneResultStatus_None;
        const bool done = device->XpushProjectPostProcessing(own, message);
        rank(status, own);
        if (! done)
            return false;
    }
    return result;
}

bool XProjectContainer::XretrieveProjectDevicesData(OrvaneResultStatus& status, juce::String& message)
{
    bool result = true;
    for (auto* device : XgetProjectDevices())
    {
        if (! device->XisOnline())
            continue;
        OrvaneResultStatus own = OrvaneResultStatus_None;
        if (! device->XretreveDataFromPhysicalDevice(own, message))
            result = false;
        rank(status, own);
    }
    return result;
}

bool XProjectContainer::XpropagateParentCheckConfigIPUsedRequest(juce::String& ip, juce::String& other)
{
    for (auto* device : XgetProjectDevices())
        if (device->XisSupportControlMapping() && device->XcheckConfigIPUsed(ip, other))
            return true;
    return false;
}
