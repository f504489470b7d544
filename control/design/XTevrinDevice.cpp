/*
 * Keeps the device's two passwords, logo and driver list in XML, offers the passwords as editable
 * properties, makes and edits the device's page, and takes the device through compile and push.
 * Compile checks the mapping and compiles the pages. Push writes a new device file, builds a panel
 * config from it, hashes that and hands it to the mapped unit with the driver text. The working
 * parts of both are static and take what they need as arguments, so they read nothing from the
 * object. The panel config is filled only inside a push and is null again when the push returns.
 */
#include "design/XTevrinDevice.h"

#include "design/XDevicePanel.h"

#include "definitions/XDravikDeviceDefinition.h"
#include "foundation/XLiteral.h"
#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "foundation/XXMLUtility.h"
#include "registry/XDravikPhysicalDevice.h"

namespace
{
const juce::String& literal(int id)
{
    return XLiteral::XgetString(static_cast<XLiteralID>(id));
}

// The line, with its newline, that both the compile and the push add for a device without a usable
// physical unit, so the two read the same.
juce::String notMapped(const juce::String& name)
{
    return literal(12) + name + literal(15) + "\n";
}
} // namespace

const juce::String XTevrinDevice::C_allowedXMLNode[1] = { "TEVRIN_PANEL" };

XTevrinDevice::XTevrinDevice(XPhysicalDevice* device) : XPanelDeviceBase(device)
{
    // The count must equal the length of C_allowedXMLNode; a further element name needs both
    // changed.
    xsetAllowedChildElementNames(C_allowedXMLNode, 1);
}

XTevrinDevice::~XTevrinDevice() = default;

void XTevrinDevice::XobjectInitialize()
{
    m_configPassword.clear();
    m_controlPassword.clear();
    m_logoName.clear();
    m_logoData.reset();
    XDravikBaseDevice::XobjectInitialize();
    // Set after the base has initialised, so this size stands whatever size the base chose.
    XsetContainerSize(200, 800);
}

void XTevrinDevice::XobjectClone(XBaseObject* target, bool flag)
{
    // The base part is copied before the target's class is checked, so a target of another class
    // has already received it when the error is logged. A target of a class derived from this one
    // passes the check.
    XDravikBaseDevice::XobjectClone(target, flag);
    auto* other = dynamic_cast<XTevrinDevice*>(target);
    if (other == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XTevrinDevice::XobjectClone: Invalid object type!");
        return;
    }
    other->m_configPassword = m_configPassword;
    other->m_controlPassword = m_controlPassword;
    other->m_logoName = m_logoName;
    other->m_logoData = m_logoData;
}

bool XTevrinDevice::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XDravikBaseDevice::XloadXMLAttribute(element))
        return false;
    // A missing attribute reads as empty text, so loading replaces old passwords and logo name
    // instead of keeping them.
    m_configPassword = element->getStringAttribute("PASSWORD");
    m_controlPassword = element->getStringAttribute("CTRL_PASSWORD");
    m_logoName = element->getStringAttribute("LOGO");
    m_logoData.reset();
    const juce::String logo = element->getStringAttribute("LOGO_DATA");
    if (logo.isNotEmpty())
    {
        // Decodes straight into m_logoData, overwriting from its start. The stream may reserve
        // more room than it has written, so the block's size means nothing until it is trimmed
        // below.
        juce::MemoryOutputStream decoded(m_logoData, false);
        if (! juce::Base64::convertFromBase64(decoded, logo))
        {
            XLogger::Xlog(XLOG_ERROR, "XTevrinDevice::XloadXMLAttribute: Invalid LOGO_DATA, logo dropped");
            // Bytes decoded before the bad character are discarded by setting the written size
            // back to 0. The load still succeeds, only without a picture.
            decoded.reset();
        }
        decoded.flush();
        // Cuts the block to the bytes really written: "QUJD" decodes to 3 bytes, so the size
        // becomes 3. XgetLogoData and the next save both rely on this size.
        m_logoData.setSize(decoded.getDataSize());
    }
    xsetInstalledDrivers(element->getStringAttribute("INSTALLED_DRIVERS"));
    return true;
}

bool XTevrinDevice::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    if (! XDravikBaseDevice::XupdateXMLAttribute(stream, flag2, flag3))
        return false;
    // An empty value writes no attribute and counts as success, which matches the load, where a
    // missing attribute gives empty text. False therefore means a failed write, and the chain
    // below stops at the first one.
    const auto text = [stream](const char* key, const juce::String& value) {
        return value.isEmpty() || XXMLUtility::XappendText(stream, juce::String(" ") + key + "=\"" + value + "\"");
    };
    return text("PASSWORD", XXMLUtility::XconvertTextForXML(m_configPassword))
           && text("CTRL_PASSWORD", XXMLUtility::XconvertTextForXML(m_controlPassword))
           && text("LOGO", XXMLUtility::XconvertTextForXML(m_logoName))
           && text("LOGO_DATA", juce::Base64::toBase64(m_logoData.getData(), m_logoData.getSize()))
           && text("INSTALLED_DRIVERS", xinstalledDriverText());
}

bool XTevrinDevice::XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2)
{
    if (! XDravikBaseDevice::XloadPropertyAttributes(list, flag1, flag2))
        return false;
    // Both flags and the device's own editable state must agree; otherwise the passwords are
    // listed but read-only.
    const bool editable = flag1 && flag2 && XisEditable();
    list.XaddPropertyData(static_cast<OrvanePropertyID>(69), editable, juce::var(m_configPassword));
    list.XaddPropertyData(static_cast<OrvanePropertyID>(70), editable, juce::var(m_controlPassword));
    return true;
}

bool XTevrinDevice::XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value)
{
    if (XCardConnectivityComponent::XupdatePropertyAttributes(id, value))
        return true;
    const int key = static_cast<int>(id);
    // False covers both an ID that is not handled here and, below, a refused password; in neither
    // case is anything stored or the device marked modified.
    if (key != 69 && key != 70)
        return false;
    const juce::String password = value.toString();
    if (! XUtility::XvalidateSimplePassword(password))
        return false;
    (key == 69 ? m_configPassword : m_controlPassword) = password;
    XpropagateParentModifiedState(true);
    return true;
}

XBaseObject* XTevrinDevice::XcreateDefaultPanel()
{
    const auto* definition = xdravikDefinition();
    // Owns the panel until it is complete, so one whose template fails to load is deleted on the
    // early return.
    std::unique_ptr<XBaseObject> panel;
    if (definition != nullptr && definition->XgetChildContainerTemplate().isNotEmpty())
        panel.reset(XBaseObject::XcreateObject(C_pageObjectID, this, nullptr));
    auto* container = dynamic_cast<XBaseContainer*>(panel.get());
    // The order of the tests matters: without a definition no panel is made, container is null,
    // and the definition is never dereferenced.
    if (container == nullptr || ! container->XloadContainerXMLFromResource(definition->XgetChildContainerTemplate().toRawUTF8()))
    {
        XLogger::Xlog(XLOG_ERROR, "XTevrinDevice::XcreateDefaultChild: Error creating child Tevrin panel");
        return nullptr;
    }
    XaddChild(panel.get());
    // Ownership is given up only after the panel has been added as a child; the returned pointer
    // is for the caller's use.
    return panel.release();
}

bool XTevrinDevice::XcreateObjectEditor(XBaseObject* parent, OrvaneEditingPanelType& type, juce::Array<XBaseObject*>& editors)
{
    XBaseObject* first = XgetAllChildrenArray().isEmpty() ? nullptr : XgetAllChildrenArray().getFirst();
    if (dynamic_cast<XDevicePanel*>(first) == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XTevrinDevice::XcreateObjectEditor: Not able to obtain Tevrin panel for device");
        type = static_cast<OrvaneEditingPanelType>(0);
        return false;
    }
    if (XBaseObject* editor = XBaseObject::XcreateObject(220018, parent, first))
        editors.add(editor);
    return true;
}

bool XTevrinDevice::XcreateObjectEditorForChild(XBaseObject* parent, XBaseObject* child)
{
    // The child is looked up by address before the cast touches it, so a pointer that is not among
    // the children is never dereferenced.
    if (XgetAllChildrenArray().contains(child) && dynamic_cast<XDevicePanel*>(child) != nullptr)
        return XBaseObject::XcreateObject(220018, parent, child) != nullptr;
    XLogger::Xlog(XLOG_ERROR, "XTevrinDevice->XcreateObjectEditorForChild: Child not found!");
    return false;
}

const void* XTevrinDevice::XgetLogoData(int& size) const
{
    // The returned pointer refers to the device's own block and holds only until the logo is next
    // loaded, set or cleared.
    size = static_cast<int>(m_logoData.getSize());
    return m_logoData.getData();
}

void XTevrinDevice::XsetLogoName(const juce::String& name)
{
    m_logoName = name;
    XpropagateParentModifiedState(true);
}

// ---- Device file -----------------------------------------------------------------------------------------

bool XTevrinDevice::XsaveTevrinDeviceXML(const juce::File& target)
{
    // Type 13 is what the load by path looks for in the header, so the two must stay equal.
    if (! XwriteDeviceFile(target, "TevrinDevice.xml", static_cast<OrvaneXMLType>(13),
                           [this](juce::FileOutputStream* stream) { return XupdateXML(stream, false, true, false); },
                           "XTevrinDevice::XsaveTevrinDeviceXML: "))
        return false;
    // Reached only after a successful write, so a failed save leaves the modified state as it was.
    XpropagateChildModifiedState(false);
    return true;
}

bool XTevrinDevice::XloadTevrinDeviceXML(const juce::File& source)
{
    if (! source.existsAsFile())
    {
        XLogger::Xlog(XLOG_ERROR, "XTevrinDevice::XloadTevrinDeviceXML: Panel Device file does not exists!");
        return false;
    }
    juce::String error;
    const auto root = XXMLUtility::XparseXMLFile(source, error);
    // The element belongs to the parsed root, which must stay alive until XloadXML has returned.
    // TEVRIN_DEVICE has to be a direct child of the root.
    const juce::XmlElement* element = root != nullptr ? root->getChildByName("TEVRIN_DEVICE") : nullptr;
    if (element == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XTevrinDevice::XloadTevrinDeviceXML: Panel Device Node not found, Invalid XML file!");
        return false;
    }
    return XloadXML(element);
}

bool XTevrinDevice::XloadTevrinDeviceXML(const juce::String& path)
{
    juce::String application, version, file(path);
    OrvaneOemID oem {};
    if (XXMLUtility::XretrieverOrvaneXMLType(file, application, version, oem) != 13)
    {
        xshowWarningMessage(literal(2));
        return false;
    }
    return XloadTevrinDeviceXML(juce::File(path));
}

// ---- Pipeline ------------------------------------------------------------------------------------------------

bool XTevrinDevice::XgenericCompileTevrinDevice(XDeviceIDMap& deviceIDs, XDeviceIDMap& dspDeviceIDs,
                                                XDeviceGenericParameterMap& parameters, XDeviceDSPTypeMap& dspTypes,
                                                const juce::Array<XBaseObject*>& children, const juce::String& deviceName,
                                                XPhysicalDevice* physical, OrvaneResultStatus& status, juce::String& message)
{
    if (dynamic_cast<XTevrinPhysicalDevice*>(physical) == nullptr)
    {
        message += notMapped(deviceName);
        return false;
    }
    return xcompilePages(children, deviceIDs, dspDeviceIDs, parameters, dspTypes, status, message);
}

bool XTevrinDevice::XcompileDevice(XDeviceIDMap& deviceIDs, XDeviceIDMap& dspDeviceIDs, XDeviceGenericParameterMap& parameters,
                                   XDeviceDSPTypeMap& dspTypes, bool& push, juce::String& targetName, bool& targetOnline,
                                   OrvaneDSPNetlistModifiedType& netlistChange, juce::String& message,
                                   OrvaneResultStatus& status)
{
    XPhysicalDevice* physical = XgetMappedPhysicalDevice();
    if (XgetMappedDeviceID() == 0 || dynamic_cast<XTevrinPhysicalDevice*>(physical) == nullptr)
    {
        // An unmapped device, or one mapped to a unit of another class, does not fail the compile:
        // the result is true with a warning, push is off, and the target name and online state are
        // left untouched.
        push = false;
        status = OrvaneResultStatus_Warning;
        return true;
    }
    push = true;
    targetName = physical->XgetDeviceName();
    netlistChange = OrvaneDSPNetlistModifiedType_NotCompared;
    if (! XgenericCompileTevrinDevice(deviceIDs, dspDeviceIDs, parameters, dspTypes, XgetAllChildrenArray(),
                                      XgetComponentName(), physical, status, message))
    {
        m_panelConfig = nullptr;
        return false;
    }
    // Runs only once the pages have compiled, so a failed compile leaves the installed driver list
    // alone.
    xupdateLuaDriverInstalledList();
    targetOnline = physical->XisDeviceOnline();
    return true;
}

bool XTevrinDevice::XvalidateDeviceForSave(OrvaneResultStatus& status, juce::String&)
{
    status = OrvaneResultStatus_None;
    return true;
}

bool XTevrinDevice::XgenericPushProjectToPhysicalDevice(const juce::String& deviceName, XPhysicalDevice* physical,
                                                        XPellanorPanelConfig* config, juce::Array<XPhysicalDevice*>& pushed,
                                                        const juce::String& luaDrivers, juce::String& message)
{
    auto* wall = dynamic_cast<XTevrinPhysicalDevice*>(physical);
    if (wall == nullptr)
    {
        message += notMapped(deviceName);
        return false;
    }
    if (config == nullptr)
    {
        message += literal(68) + deviceName + "\n";
        return false;
    }
    // Entered before the transfer, so the unit is in the list even when loading the config then
    // fails.
    pushed.add(physical);
    // The hash has to be made before the hand-over, so that the config carries one matching its
    // content.
    config->XgenerateHash();
    const bool loaded = wall->XloadDeviceWallPanelConfig(config, luaDrivers, deviceName);
    if (! loaded)
        message += literal(67) + deviceName + "\n";
    return loaded;
}

bool XTevrinDevice::XpushProjectToPhysicalDevice(juce::Array<XPhysicalDevice*>& pushed, bool force, bool skipDante,
                                                 juce::String& message)
{
    const juce::String& name = XgetComponentName();
    // Only the presence of a unit is tested here; its class is checked in the generic push, after
    // the device file has been built.
    if (XgetMappedDeviceID() == 0 || XgetMappedPhysicalDevice() == nullptr)
    {
        m_panelConfig = nullptr;
        message += notMapped(name);
        return false;
    }
    // A wall controller's push keeps its protocol file in the settings folder (the control
    // device removes its own). The device file is written by the save, which clears the
    // modified state as the user's save does.
    m_panelConfig = xbuildPanelConfig(
        "TevrinDevice.xml", [this](const juce::File& file) { return XsaveTevrinDeviceXML(file); }, 70, true, message);
    if (m_panelConfig == nullptr)
        return false;
    const bool loaded = XgenericPushProjectToPhysicalDevice(name, XgetMappedPhysicalDevice(), m_panelConfig.get(), pushed,
                                                            xpushedDriverText(), message);
    // Let go of whether or not the unit took it. The base's push follows only after a successful
    // load.
    m_panelConfig = nullptr;
    return loaded && XDravikBaseDevice::XpushProjectToPhysicalDevice(pushed, force, skipDante, message);
}
