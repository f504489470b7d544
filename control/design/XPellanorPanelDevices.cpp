#include "design/XPellanorPanelDevices.h"

#include "design/XDevicePanel.h"

#include "definitions/XDravikDeviceDefinition.h"
#include "foundation/XLiteral.h"
#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "foundation/XXMLUtility.h"
#include "registry/XPellanorPhysicalDevice.h"
#include "setting/XSystemSetting.h"

#include <cstring>
#include <memory>

namespace
{
constexpr int C_panelXMLType = 3;
constexpr int C_miniXMLType = 6;
// A panel has no presets: the schematic image keeps its own default power-on preset.
constexpr unsigned short C_noPowerOnPreset = 1000;

const juce::String& literal(int id)
{
    return XLiteral::XgetString(static_cast<XLiteralID>(id));
}

juce::String line(int id, const juce::String& name)
{
    return literal(id) + name + "\n";
}

juce::String notMapped(const juce::String& name)
{
    return literal(12) + name + literal(15) + "\n";
}

juce::File settingsFile(const juce::String& name)
{
    return juce::File(XSystemSetting::XgetInstance()->XgetSettingsFilePath(name));
}

juce::File transferFile(long long deviceID, const juce::String& name)
{
    return settingsFile(juce::String(deviceID) + "temp_" + name);
}

void log(const juce::String& method, const char* text)
{
    XLogger::Xlog(XLOG_ERROR, method + ": " + text);
}

/** The generic push of the touch and PC panels, which differ only in the physical class. */
template <class Physical>
bool pushPanelConfig(const juce::String& name, XPhysicalDevice* physicalDevice, XPellanorPanelConfig* config,
                     XPellanorPanelImageConfig* images, juce::Array<XPhysicalDevice*>& pushed, juce::String& message)
{
    auto* panel = dynamic_cast<Physical*>(physicalDevice);
    if (panel == nullptr)
    {
        message += notMapped(name);
        return false;
    }
    // A device that was not compiled has no image list.
    if (config == nullptr || images == nullptr)
    {
        message += line(68, name);
        return false;
    }
    pushed.add(physicalDevice);
    config->XgenerateHash();
    if (! panel->XloadDevicePanelConfig(config, images, name))
    {
        message += line(75, name);
        return false;
    }
    return true;
}
} // namespace

// ---- Shared -----------------------------------------------------------------------------------------

XPellanorPanelDeviceBase::XPellanorPanelDeviceBase(XPhysicalDevice* device, const juce::String* allowedChild)
    : XPellanorDevice(device)
{
    xsetAllowedChildElementNames(allowedChild, 1);
}

void XPellanorPanelDeviceBase::XobjectInitialize()
{
    XPellanorDevice::XobjectInitialize();
    XsetComponentSize(250, 120);
}

bool XPellanorPanelDeviceBase::XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3)
{
    const juce::String name(xdeviceElementName());
    return XXMLUtility::XappendText(stream, "\n<" + name) && XCardConnectivityComponent::XupdateXML(stream, flag1, flag2, flag3)
           && XXMLUtility::XappendText(stream, "\n</" + name + ">");
}

juce::Array<XDevicePanel*> XPellanorPanelDeviceBase::XgetDevicePanels(const juce::Array<XBaseObject*>& children)
{
    juce::Array<XDevicePanel*> panels;
    for (auto* child : children)
        if (auto* panel = dynamic_cast<XDevicePanel*>(child))
            panels.add(panel);
    return panels;
}

bool XPellanorPanelDeviceBase::xsaveDeviceXML(const juce::File& target, int xmlType, bool flag1, bool flag2, bool flag3,
                                              const juce::String& method)
{
    const juce::File temp = settingsFile("temp_PanelDevice.xml");
    temp.deleteFile();
    temp.create();
    if (! temp.existsAsFile())
    {
        log(method, "Error creating temp file");
        return false;
    }
    {
        juce::FileOutputStream stream(temp, 32768);
        if (! stream.openedOk())
            return false;
        if (! XXMLUtility::XwriteXMLHeader(&stream, static_cast<OrvaneXMLType>(xmlType)))
        {
            log(method, "Error writing header");
            return false;
        }
        if (! XupdateXML(&stream, flag1, flag2, flag3))
        {
            log(method, "Error writing panel XML");
            return false;
        }
        if (! XXMLUtility::XwriteXMLFooter(&stream))
        {
            log(method, "Error writing footer");
            return false;
        }
        // A file the disk did not take whole must not replace the target.
        if (! XUtility::XflushStreamWhole(stream))
        {
            log(method, "Error writing panel XML");
            return false;
        }
    }
    if (! temp.moveFileTo(target))
    {
        log(method, "Error copying temp file");
        return false;
    }
    XpropagateChildModifiedState(false);
    return true;
}

bool XPellanorPanelDeviceBase::xloadDeviceXML(const juce::File& file, const juce::String& method)
{
    if (! file.existsAsFile())
    {
        log(method, "Panel Device file does not exists!");
        return false;
    }
    // The checked parse: JUCE's parser alone never returns on some damaged files and
    // over-reads on others.
    juce::String error;
    const auto root = XXMLUtility::XparseXMLFile(file, error);
    const juce::XmlElement* element = root != nullptr ? root->getChildByName(xdeviceElementName()) : nullptr;
    if (element == nullptr)
    {
        log(method, "Panel Device Node not found, Invalid XML file!");
        return false;
    }
    return XloadXML(element);
}

bool XPellanorPanelDeviceBase::xloadDeviceXMLPath(const juce::String& path, int xmlType, const juce::String& method)
{
    juce::String file(path), application, version;
    OrvaneOemID oem {};
    if (XXMLUtility::XretrieverOrvaneXMLType(file, application, version, oem) != xmlType)
    {
        XComponent::xshowWarningMessage(literal(2));
        return false;
    }
    return xloadDeviceXML(juce::File(path), method);
}

bool XPellanorPanelDeviceBase::XreadFileInto(const juce::File& file, const std::function<unsigned char*(unsigned int)>& allocate)
{
    juce::MemoryBlock bytes;
    if (! file.existsAsFile() || ! file.loadFileAsData(bytes))
        return false;
    unsigned char* buffer = allocate(static_cast<unsigned int>(bytes.getSize()));
    if (bytes.getSize() == 0)
        return true;
    if (buffer == nullptr)
        return false;
    std::memcpy(buffer, bytes.getData(), bytes.getSize());
    return true;
}

// ---- Touch and PC -----------------------------------------------------------------------------------

bool XPellanorPageDevice::XcreateDefaultChild()
{
    XBaseObject* page = XBaseObject::XcreateObject(xpageObjectID(), this, nullptr);
    if (page == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, juce::String(xclassName()) + "::XcreateDefaultChild: Error creating child " + xchildName());
        return false;
    }
    if (auto* named = dynamic_cast<XNamedComponent*>(page))
        named->XsetName(C_deviceDefaultScreenName);
    XaddChild(page);
    return true;
}

bool XPellanorPageDevice::XcreateObjectEditor(XBaseObject* owner, OrvaneEditingPanelType& type, juce::Array<XBaseObject*>& editors)
{
    type = static_cast<OrvaneEditingPanelType>(1);
    int order = 0;
    for (int i = 0; i < XgetNumberOfChild(); ++i)
        if (XBaseObject* page = XgetNextOrderedObject(order); dynamic_cast<XDevicePanel*>(page) != nullptr)
            if (XBaseObject* editor = XBaseObject::XcreateObject(xpageEditorObjectID(), owner, page))
                editors.add(editor);
    return true;
}

bool XPellanorPageDevice::XcreateObjectEditorForChild(XBaseObject* owner, XBaseObject* child)
{
    if (XgetAllChildrenArray().contains(child) && dynamic_cast<XDevicePanel*>(child) != nullptr)
    {
        // The editor would belong to the designer that asked; none is kept here.
        const std::unique_ptr<XBaseObject> editor(XBaseObject::XcreateObject(xpageEditorObjectID(), owner, child));
        return editor != nullptr;
    }
    XLogger::Xlog(XLOG_ERROR, juce::String(xclassName()) + "->XcreateObjectEditorForChild: Child not found!");
    return false;
}

void XPellanorPageDevice::XsaveDevicePreProcessing(XDeviceIDMap& deviceIDs, XDeviceIDMap& dspDeviceIDs,
                                                   XDeviceGenericParameterMap& parameters, XDeviceDSPTypeMap& dspTypes)
{
    OrvaneResultStatus status = OrvaneResultStatus_None;
    juce::String message;
    XgenericCompileTouchDevice(deviceIDs, dspDeviceIDs, parameters, dspTypes, XgetAllChildrenArray(), status, message);
}

bool XPellanorPageDevice::XgenericCompileTouchDevice(XDeviceIDMap& deviceIDs, XDeviceIDMap& dspDeviceIDs,
                                                     XDeviceGenericParameterMap& parameters, XDeviceDSPTypeMap& dspTypes,
                                                     const juce::Array<XBaseObject*>& children, OrvaneResultStatus& status,
                                                     juce::String& message)
{
    for (auto* panel : XgetDevicePanels(children))
        if (! panel->XcompileDevicePanel(deviceIDs, dspDeviceIDs, parameters, dspTypes, status, message))
            return false;
    return true;
}

bool XPellanorPageDevice::XgenericGenerateImageList(const juce::Array<XBaseObject*>& children, XPellanorPanelImageConfig* images,
                                                    OrvaneResultStatus& status, juce::String& message)
{
    for (auto* panel : XgetDevicePanels(children))
        if (! panel->XgenerateImageList(images, status, message))
            return false;
    return true;
}

bool XPellanorPanelDeviceBase::XgenericValidateDeviceForSave(OrvaneResultStatus& status, juce::String&)
{
    status = OrvaneResultStatus_None;
    return true;
}

bool XPellanorPageDevice::XvalidateDeviceForSave(OrvaneResultStatus& status, juce::String& message)
{
    return XgenericValidateDeviceForSave(status, message);
}

bool XPellanorPageDevice::XcompileDevice(XDeviceIDMap& deviceIDs, XDeviceIDMap& dspDeviceIDs, XDeviceGenericParameterMap& parameters,
                                         XDeviceDSPTypeMap& dspTypes, bool& push, juce::String& targetName, bool& targetOnline,
                                         OrvaneDSPNetlistModifiedType& netlistChange, juce::String& message,
                                         OrvaneResultStatus& status)
{
    XPhysicalDevice* physical = XgetMappedPhysicalDevice();
    if (XgetMappedDeviceID() == 0 || physical == nullptr || ! xisPanelPhysicalDevice(physical))
    {
        push = false;
        status = OrvaneResultStatus_Warning;
        return true;
    }
    push = true;
    targetName = physical->XgetDeviceName();
    m_images = new XPellanorPanelImageConfig();
    m_images->XsetDeviceID(static_cast<unsigned long long>(XgetMappedDeviceID()));
    m_images->XclearBuffer();
    // A panel never reports itself the same: the project always loads a mapped panel.
    netlistChange = OrvaneDSPNetlistModifiedType_NotCompared;
    if (! XgenericCompileTouchDevice(deviceIDs, dspDeviceIDs, parameters, dspTypes, XgetAllChildrenArray(), status, message))
        return false;
    if (xcompileImages() && ! XgenericGenerateImageList(XgetAllChildrenArray(), m_images.get(), status, message))
        return false;
    if (physical->XisDeviceOnline())
        targetOnline = true;
    return true;
}

bool XPellanorPageDevice::XpushProjectToPhysicalDevice(juce::Array<XPhysicalDevice*>& pushed, bool force, bool skipDante,
                                                       juce::String& message)
{
    const juce::String name = XgetComponentName();
    XPhysicalDevice* physical = XgetMappedPhysicalDevice();
    if (XgetMappedDeviceID() == 0 || physical == nullptr)
    {
        message += notMapped(name);
        return false;
    }
    const auto release = [this] {
        m_config = nullptr;
        if (xreleaseImagesAfterPush())
            m_images = nullptr;
    };
    m_config = new XPellanorPanelConfig();
    m_config->XsetDeviceID(static_cast<unsigned long long>(XgetMappedDeviceID()));

    const juce::File file = transferFile(XgetMappedDeviceID(), xtransferFileName());
    file.deleteFile();
    file.create();
    if (! xsaveOwnXML(file))
    {
        file.deleteFile();
        m_config = nullptr;
        m_images = nullptr;
        message += line(74, name);
        return false;
    }
    if (! XreadFileInto(file, [this](unsigned int size) { return m_config->XcreatePanelConfigBuffer(size); }))
    {
        file.deleteFile();
        m_config = nullptr;
        m_images = nullptr;
        message += line(68, name);
        return false;
    }
    m_config->XgenerateHash();
    file.deleteFile();

    const bool loaded = xgenericPush(name, physical, m_config.get(), m_images.get(), pushed, message);
    // The proxy holds its own references for the transfer.
    release();
    return loaded && XPellanorDevice::XpushProjectToPhysicalDevice(pushed, force, skipDante, message);
}

// ---- Touch ------------------------------------------------------------------------------------------

const juce::String XPellanorTouchDevice::C_allowedXMLNode[1] = { "TOUCH_PANEL" };

XPellanorTouchDevice::XPellanorTouchDevice(XPhysicalDevice* device) : XPellanorPageDevice(device, C_allowedXMLNode) {}

bool XPellanorTouchDevice::XsaveTouchDeviceXML(const juce::File& target)
{
    return xsaveOwnXML(target);
}

bool XPellanorTouchDevice::xsaveOwnXML(const juce::File& target)
{
    return xsaveDeviceXML(target, C_panelXMLType, false, true, true, "XPellanorTouchDevice::XsaveTouchDeviceXML");
}

bool XPellanorTouchDevice::XloadTouchDeviceXML(const juce::File& file)
{
    return xloadDeviceXML(file, "XPellanorTouchDevice::XloadTouchDeviceXML");
}

bool XPellanorTouchDevice::XloadTouchDeviceXML(const juce::String& path)
{
    return xloadDeviceXMLPath(path, C_panelXMLType, "XPellanorTouchDevice::XloadTouchDeviceXML");
}

bool XPellanorTouchDevice::xisPanelPhysicalDevice(XPhysicalDevice* physical) const
{
    return dynamic_cast<XPellanorTouchPhysicalDevice*>(physical) != nullptr;
}

bool XPellanorTouchDevice::XgenericPushProjectToPhysicalDevice(const juce::String& deviceName, XPhysicalDevice* physicalDevice,
                                                          XPellanorPanelConfig* config, XPellanorPanelImageConfig* images,
                                                          juce::Array<XPhysicalDevice*>& pushed, juce::String& message)
{
    return pushPanelConfig<XPellanorTouchPhysicalDevice>(deviceName, physicalDevice, config, images, pushed, message);
}

// ---- PC ---------------------------------------------------------------------------------------------

const juce::String XPellanorPCDevice::C_allowedXMLNode[1] = { "PC_PANEL" };

XPellanorPCDevice::XPellanorPCDevice(XPhysicalDevice* device) : XPellanorPageDevice(device, C_allowedXMLNode) {}

bool XPellanorPCDevice::XsavePCDeviceXML(const juce::File& target)
{
    return xsaveOwnXML(target);
}

bool XPellanorPCDevice::xsaveOwnXML(const juce::File& target)
{
    return xsaveDeviceXML(target, C_panelXMLType, false, false, true, "XPellanorPCDevice::XsavePCDeviceXML");
}

bool XPellanorPCDevice::XloadPCDeviceXML(const juce::File& file)
{
    return xloadDeviceXML(file, "XPellanorPCDevice::XloadPCDeviceXML");
}

bool XPellanorPCDevice::XloadPCDeviceXML(const juce::String& path)
{
    return xloadDeviceXMLPath(path, C_panelXMLType, "XPellanorPCDevice::XloadPCDeviceXML");
}

bool XPellanorPCDevice::xisPanelPhysicalDevice(XPhysicalDevice* physical) const
{
    return dynamic_cast<XPellanorPCPhysicalDevice*>(physical) != nullptr;
}

bool XPellanorPCDevice::XgenericPushProjectToPhysicalDevice(const juce::String& deviceName, XPhysicalDevice* physicalDevice,
                                                          XPellanorPanelConfig* config, XPellanorPanelImageConfig* images,
                                                          juce::Array<XPhysicalDevice*>& pushed, juce::String& message)
{
    return pushPanelConfig<XPellanorPCPhysicalDevice>(deviceName, physicalDevice, config, images, pushed, message);
}

// ---- Mini -------------------------------------------------------------------------------------------

const juce::String XPellanorMiniDevice::C_allowedXMLNode[1] = { "MINI_PANEL" };

XPellanorMiniDevice::XPellanorMiniDevice(XPhysicalDevice* device) : XPellanorPanelDeviceBase(device, C_allowedXMLNode) {}

void XPellanorMiniDevice::xrelease()
{
    m_config = nullptr;
    m_schematic = nullptr;
}

bool XPellanorMiniDevice::XcreateDefaultChild()
{
    const auto* definition = xdravikDefinition();
    std::unique_ptr<XBaseObject> made(XBaseObject::XcreateObject(130008, this, nullptr));
    auto* panel = dynamic_cast<XBaseContainer*>(made.get());
    if (definition == nullptr || panel == nullptr || definition->XgetChildContainerTemplate().isEmpty()
        || ! panel->XloadContainerXMLFromResource(definition->XgetChildContainerTemplate().toRawUTF8()))
    {
        XLogger::Xlog(XLOG_ERROR, "XPellanorMiniDevice::XcreateDefaultChild: Error creating child mini panel");
        return false;
    }
    XaddChild(made.release());
    return true;
}

namespace
{
constexpr OrvaneObjectID C_miniPanelEditorID = 220005;
} // namespace

bool XPellanorMiniDevice::XcreateObjectEditor(XBaseObject* owner, OrvaneEditingPanelType& type, juce::Array<XBaseObject*>& editors)
{
    type = static_cast<OrvaneEditingPanelType>(0);
    XBaseObject* first = XgetAllChildrenArray().isEmpty() ? nullptr : XgetAllChildrenArray().getFirst();
    if (dynamic_cast<XDevicePanel*>(first) == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XPellanorMiniDevice::XcreateObjectEditor: Not able to obtain mini panel for device");
        return false;
    }
    if (XBaseObject* editor = XBaseObject::XcreateObject(C_miniPanelEditorID, owner, first))
        editors.add(editor);
    return true;
}

bool XPellanorMiniDevice::XcreateObjectEditorForChild(XBaseObject* owner, XBaseObject* child)
{
    if (XgetAllChildrenArray().contains(child) && dynamic_cast<XDevicePanel*>(child) != nullptr)
    {
        const std::unique_ptr<XBaseObject> editor(XBaseObject::XcreateObject(C_miniPanelEditorID, owner, child));
        return editor != nullptr;
    }
    XLogger::Xlog(XLOG_ERROR, "XPellanorMiniDevice->XcreateObjectEditorForChild: Child not found!");
    return false;
}

bool XPellanorMiniDevice::XvalidateDeviceForSave(OrvaneResultStatus& status, juce::String& message)
{
    return XgenericValidateDeviceForSave(status, message);
}

bool XPellanorMiniDevice::XcompileDevice(XDeviceIDMap& deviceIDs, XDeviceIDMap& dspDeviceIDs, XDeviceGenericParameterMap& parameters,
                                         XDeviceDSPTypeMap& dspTypes, bool& push, juce::String& targetName, bool& targetOnline,
                                         OrvaneDSPNetlistModifiedType& netlistChange, juce::String& message,
                                         OrvaneResultStatus& status)
{
    auto* physical = dynamic_cast<XPellanorMiniPhysicalDevice*>(XgetMappedPhysicalDevice());
    if (XgetMappedDeviceID() == 0 || physical == nullptr)
    {
        push = false;
        status = OrvaneResultStatus_Warning;
        return true;
    }
    push = true;
    targetName = physical->XgetDeviceName();
    const auto id = static_cast<unsigned long long>(XgetMappedDeviceID());
    m_config = new XPellanorMiniPanelConfig();
    m_config->XsetDeviceID(id);
    m_schematic = new XDSPOrvaneSchematic();
    m_schematic->XsetDeviceID(id, juce::String(), C_noPowerOnPreset);
    netlistChange = OrvaneDSPNetlistModifiedType_NotCompared;
    if (! XgenericCompileMiniDevice(deviceIDs, dspDeviceIDs, parameters, dspTypes, XgetAllChildrenArray(), XgetComponentName(), physical,
                                    m_config.get(), status, message))
    {
        xrelease();
        return false;
    }
    if (physical->XisDeviceOnline())
        targetOnline = true;
    return true;
}

bool XPellanorMiniDevice::XgenericCompileMiniDevice(XDeviceIDMap& deviceIDs, XDeviceIDMap& dspDeviceIDs,
                                                    XDeviceGenericParameterMap& parameters, XDeviceDSPTypeMap& dspTypes,
                                                    const juce::Array<XBaseObject*>& children, const juce::String& deviceName,
                                                    XPhysicalDevice* physicalDevice, XPellanorMiniPanelConfig* config,
                                                    OrvaneResultStatus& status, juce::String& message)
{
    if (dynamic_cast<XPellanorMiniPhysicalDevice*>(physicalDevice) == nullptr)
    {
        message += notMapped(deviceName);
        return false;
    }
    for (auto* panel : XgetDevicePanels(children))
        if (! panel->XcompileDeviceMiniPanel(deviceIDs, dspDeviceIDs, parameters, dspTypes, config, status, message))
            return false;
    return true;
}

bool XPellanorMiniDevice::XpushProjectToPhysicalDevice(juce::Array<XPhysicalDevice*>& pushed, bool force, bool skipDante,
                                                       juce::String& message)
{
    const juce::String name = XgetComponentName();
    if (XgetMappedDeviceID() == 0 || XgetMappedPhysicalDevice() == nullptr)
    {
        xrelease();
        message += notMapped(name);
        return false;
    }
    if (m_config == nullptr || m_schematic == nullptr)
    {
        xrelease();
        message += line(68, name);
        return false;
    }
    const juce::File file = transferFile(XgetMappedDeviceID(), "PanelSchematic.xml");
    if (! XsaveMiniPanelDeviceXML(file))
    {
        file.deleteFile();
        xrelease();
        message += line(70, name);
        return false;
    }
    if (! XreadFileInto(file, [this](unsigned int size) { return m_schematic->XcreateSchematicBuffer(size); }))
    {
        file.deleteFile();
        xrelease();
        message += line(68, name);
        return false;
    }
    m_schematic->XgenerateHash();
    file.deleteFile();

    const bool loaded = XgenericPushProjectToPhysicalDevice(name, XgetMappedPhysicalDevice(), m_config.get(), m_schematic.get(), pushed, message);
    // The proxy holds its own references for the transfer.
    xrelease();
    return loaded && XPellanorDevice::XpushProjectToPhysicalDevice(pushed, force, skipDante, message);
}

bool XPellanorMiniDevice::XgenericPushProjectToPhysicalDevice(const juce::String& deviceName, XPhysicalDevice* physicalDevice,
                                                              XPellanorMiniPanelConfig* config, XDSPOrvaneSchematic* schematic,
                                                              juce::Array<XPhysicalDevice*>& pushed, juce::String& message)
{
    auto* mini = dynamic_cast<XPellanorMiniPhysicalDevice*>(physicalDevice);
    if (mini == nullptr)
    {
        message += notMapped(deviceName);
        return false;
    }
    if (config == nullptr || schematic == nullptr)
    {
        message += line(68, deviceName);
        return false;
    }
    pushed.add(physicalDevice);
    config->XgenerateHash();
    // The panel loads both even when it reports the same sizes and hashes.
    if (! mini->XloadDeviceMiniPanelConfig(config, schematic, deviceName, true))
    {
        message += line(67, deviceName);
        return false;
    }
    return true;
}

bool XPellanorMiniDevice::XsaveMiniPanelDeviceXML(const juce::File& target)
{
    return xsaveDeviceXML(target, C_miniXMLType, false, false, false, "XPellanorMiniDevice::XsaveMiniPanelDeviceXML");
}

bool XPellanorMiniDevice::XloadMiniPanelDeviceXML(const juce::File& file)
{
    return xloadDeviceXML(file, "XPellanorMiniDevice::XloadMiniPanelDeviceXML");
}

bool XPellanorMiniDevice::XloadMiniPanelDeviceXML(const juce::String& path)
{
    return xloadDeviceXMLPath(path, C_miniXMLType, "XPellanorMiniDevice::XloadMiniPanelDeviceXML");
}
