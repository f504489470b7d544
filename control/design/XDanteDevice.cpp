#include "design/XDanteDevice.h"

#include "definition/XGenericProtocolDefinition.h"
#include "definitions/XDefinitionLibraryManager.h"
#include "definitions/XDravikDeviceDefinition.h"
#include "definitions/XLuaDeviceDriverDefinition.h"
#include "foundation/BinaryData.h"
#include "foundation/XDevicePath.h"
#include "foundation/XLogger.h"
#include "foundation/XSystemSettingBase.h"
#include "foundation/XUtility.h"
#include "foundation/XXMLUtility.h"
#include "generic/XGenericDSPService.h"
#include "lua/XLuaDeviceDriverManager.h"
#include "parameter/XDeviceGenericParameterID.h"
#include "registry/XDantePhysicalDevice.h"

#include <algorithm>

namespace
{
/** A manufacturer code packed into 64 bits, its first character in the lowest byte. */
constexpr std::uint64_t lowFirst(const char* code)
{
    std::uint64_t id = 0;
    for (int i = 0; code[i] != 0 && i < 8; ++i)
        id |= static_cast<std::uint64_t>(static_cast<unsigned char>(code[i])) << (8 * i);
    return id;
}

/** The same with the first character in the highest byte, zero bytes after the code. */
constexpr std::uint64_t highFirst(const char* code)
{
    std::uint64_t id = 0;
    for (int i = 0; code[i] != 0 && i < 8; ++i)
        id |= static_cast<std::uint64_t>(static_cast<unsigned char>(code[i])) << (8 * (7 - i));
    return id;
}
static_assert(highFirst("Bose") == 0x426F736500000000ULL && lowFirst("RDL") == 0x4C4452ULL, "packing of the codes");

void logError(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}

/** The point counts of the card availability kinds, all 0. */
struct KindCounts
{
    int inputs[XDeviceIOCard::C_cardTypeCount] {};
    int inOuts[XDeviceIOCard::C_cardTypeCount] {};
    int outputs[XDeviceIOCard::C_cardTypeCount] {};
};
} // namespace

// Makers report their code in either packing; one maker appears in both.
const std::uint64_t XDanteDevice::C_danteKnownVendorID[9] = {
    lowFirst("Orvane"), highFirst("Ashly"),    lowFirst("Yamaha"),  highFirst("Bose"),   lowFirst("RDL"),
    lowFirst("Ashly"),  lowFirst("Powersft"), lowFirst("AtteroT"), highFirst("KArray"),
};
const char* const XDanteDevice::C_danteKnownVendorLogo[9] = {
    "device_orvane_png", "device_ashley_png",    "device_yamaha_png",     "device_bose_png",   "device_rdl_png",
    "device_ashley_png", "device_powersoft_png", "device_atterotech_png", "device_karray_png",
};

XDanteDevice::XDanteDevice(XPhysicalDevice* device) : XDravikBaseDevice(device)
{
    XsetComponentSize(250, 120);
}

juce::String XDanteDevice::XgetDanteVendorLogoImageName(std::uint64_t manufacturerID)
{
    for (size_t row = 0; row < std::size(C_danteKnownVendorID); ++row)
        if (C_danteKnownVendorID[row] == manufacturerID)
            return C_danteKnownVendorLogo[row];
    return {};
}

void XDanteDevice::XobjectInitialize()
{
    XDravikBaseDevice::XobjectInitialize();
    xsetDanteMaster(true);
}

// ---- XML ----------------------------------------------------------------------------------------

bool XDanteDevice::XloadXML(const juce::XmlElement* element)
{
    if (! XDravikBaseDevice::XloadXML(element))
        return false;
    XDeviceGenericParameterID* parameter = XgetGenericControlDeviceParameter();
    return parameter == nullptr || parameter->XloadDeviceParamXMLAttribute(element);
}

bool XDanteDevice::XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3)
{
    const juce::String name(xdeviceElementName());
    if (! XXMLUtility::XappendText(stream, "\n<" + name) || ! XCardConnectivityComponent::XupdateXML(stream, flag1, flag2, flag3))
        return false;
    // Only a parameter that exists is written: writing must not make one.
    if (const XDeviceGenericParameterID* parameter = XBaseDevice::XgetGenericControlDeviceParameter();
        parameter != nullptr && ! parameter->XupdateDeviceParamXML(stream))
        return false;
    return XXMLUtility::XappendText(stream, "\n</" + name + ">");
}

// ---- The control protocol --------------------------------------------------------------------------

const XObjectDefinition* XDanteDevice::XgetControlProtocolDefinition() const
{
    const int protocolID = XgetControlProtocolID();
    if (xdravikDefinition() == nullptr || protocolID == C_noControlProtocol || XgetControlDriverType() != C_driverTypeGeneric)
        return nullptr;
    return dynamic_cast<const XGenericProtocolDefinition*>(
        XDefinitionLibraryManager::XgetInstance()->XgetDefinition(static_cast<unsigned int>(protocolID)));
}

XLuaDeviceDriverDefinition* XDanteDevice::XgetControlLuaDriverDefinition() const
{
    const int protocolID = XgetControlProtocolID();
    if (xdravikDefinition() == nullptr || protocolID == C_noControlProtocol || XgetControlDriverType() != C_driverTypeLua)
        return nullptr;
    return XDefinitionLibraryManager::XgetInstance()->XgetLuaDeviceDriverDefinition(static_cast<unsigned int>(protocolID));
}

XDeviceGenericParameterID* XDanteDevice::XgetGenericControlDeviceParameter()
{
    if (XDeviceGenericParameterID* existing = XBaseDevice::XgetGenericControlDeviceParameter())
        return existing;

    // A protocol without device descriptions needs nothing of this device: none is made, and a
    // later call (another definition installed meanwhile) tries again.
    if (const auto* generic = dynamic_cast<const XGenericProtocolDefinition*>(XgetControlProtocolDefinition()))
    {
        if (generic->XgetDeviceIDDescription().isEmpty())
            return nullptr;
        auto* parameter = new XDeviceGenericParameterID();
        xsetGenericControlDeviceParameter(parameter);
        generic->XinitializeDeviceParameterIDData(parameter);
        return parameter;
    }
    if (const auto* driver = XgetControlLuaDriverDefinition())
    {
        if (driver->XgetDeviceIDDescription().isEmpty())
            return nullptr;
        auto* parameter = new XDeviceGenericParameterID();
        xsetGenericControlDeviceParameter(parameter);
        driver->XinitializeDeviceParameterIDData(parameter);
        return parameter;
    }
    return nullptr;
}

const juce::OwnedArray<XGenericParameterIDDescription>* XDanteDevice::XgetGenericControlDeviceParamDescription()
{
    if (const auto* generic = dynamic_cast<const XGenericProtocolDefinition*>(XgetControlProtocolDefinition()))
        return generic->XgetDeviceIDDescription().isEmpty() ? nullptr : &generic->XgetDeviceIDDescription();
    if (const auto* driver = XgetControlLuaDriverDefinition())
        return driver->XgetDeviceIDDescription().isEmpty() ? nullptr : &driver->XgetDeviceIDDescription();
    return nullptr;
}

bool XDanteDevice::XpushProjectToPhysicalDevice(juce::Array<XPhysicalDevice*>& pushed, bool force, bool skipDante,
                                                juce::String& message)
{
    if (! XDravikBaseDevice::XpushProjectToPhysicalDevice(pushed, force, skipDante, message))
        return false;
    if (! XisSupportControlMapping() || ! XisDeviceControlIPSet())
        return true;
    if (const auto* generic = dynamic_cast<const XGenericProtocolDefinition*>(XgetControlProtocolDefinition()))
        return XGenericDSPService::XgetInstance()->XregisterGenericProtocolProcessing(
            XgetControlDeviceIP(), &generic->XgetProtocolDescription(), XgetGenericControlDeviceParameter(), message);
    if (auto* driver = XgetControlLuaDriverDefinition())
        return XLuaDeviceDriverManager::XgetInstance()->XregisterLuaDeviceDriverProcessing(
            XgetControlDeviceIP(), driver, XgetGenericControlDeviceParameter(), message);
    return true;
}

// ---- Points -------------------------------------------------------------------------------------

bool XDanteDevice::xapplyDanteCounts(const int* inputs, const int* outputs)
{
    const int inOuts[XDeviceIOCard::C_cardTypeCount] {};
    return XsetCustomMasterCardConfig(inputs, inOuts, outputs);
}

bool XDanteDevice::XsetNumOfDanteInputOutput(int interfaces, int inputs, int outputs)
{
    KindCounts counts;
    if (interfaces < 0)
        interfaces = XgetDanteNumOfInterface();
    counts.inputs[OrvaneIOCardAvailableType_Network] = interfaces;
    counts.inputs[OrvaneIOCardAvailableType_Dante] = inputs;
    counts.outputs[OrvaneIOCardAvailableType_Dante] = outputs;
    return xapplyDanteCounts(counts.inputs, counts.outputs);
}

void XDanteDevice::XdeviceDanteNumberIOChangedHandler(int inputs, int outputs)
{
    XsetNumOfDanteInputOutput(-1, inputs, outputs);
    XinvokeDataModelUpdatedCallback();
}

void XDanteDevice::XsetInputLabelNames(const juce::StringArray& names)
{
    // Every point takes its channel's name; a channel the list does not name has none (the
    // array answers an empty text beyond its end).
    const int count = juce::jmin(XgetNumberOfInputConnection(), XDanteDeviceProxy::C_maxChannels);
    for (int j = 0; j < count; ++j)
        if (XIO* point = XgetInputPoint(j))
            point->XsetPointLabel(names[j]);
}

void XDanteDevice::XsetOutputLabelNames(const juce::StringArray& names, const juce::StringArray& labels)
{
    const int count = juce::jmin(XgetNumberOfOutputConnection(), XDanteDeviceProxy::C_maxChannels);
    for (int j = 0; j < count; ++j)
        if (XIO* point = XgetOutputPoint(j))
            point->XsetPointLabel(labels[j].isNotEmpty() ? labels[j] : names[j]);
}

// ---- Online, vendor -----------------------------------------------------------------------------

bool XDanteDevice::XisOnline()
{
    return XisSupportConfigMapping() ? XBaseDevice::XisOnline() : true;
}

juce::String XDanteDevice::XgetDeviceVendor()
{
    if (XhasDanteProxy())
        return XgetMappedPhysicalDevice()->XgetDeviceVendor();
    return XBaseDevice::XgetDeviceVendor();
}

// ---- Panels ----------------------------------------------------------------------------------------

XBaseObject* XDanteDevice::xaddPanel(const juce::XmlElement& element)
{
    std::unique_ptr<XBaseObject> panel(XBaseObject::XcreateObject(C_controlPanelObjectID, this, nullptr));
    if (panel == nullptr || ! panel->XloadXML(&element))
        return nullptr;
    XBaseObject* added = panel.release();
    XaddChild(added);
    return added;
}

bool XDanteDevice::xcreateTemplatePanels(const juce::String& templateName)
{
    std::unique_ptr<juce::XmlElement> root;
    int size = 0;
    const juce::String resourceName = XUtility::XconvertFileNameToResourceName(templateName);
    if (const char* data = BinaryData::getNamedResource(resourceName.toRawUTF8(), size); data != nullptr && size > 0)
    {
        root = juce::parseXML(juce::String::fromUTF8(data, size));
    }
    else
    {
        // The name comes from a definition file, which may come from outside: it names a file of
        // the template folder and nothing beside or above it.
        const juce::File folder(XSystemSettingBase::XgetCurrent().XgetSettingsFilePath("ThirdPartyControlScreen"));
        juce::File file(XSystemSettingBase::XgetCurrent().XgetSettingsFilePath("ThirdPartyControlScreen/" + templateName));
        if (! file.isAChildOf(folder))
        {
            logError("XDanteDevice::XcreateDefaultChild: Template name is not a file of the template folder: " + templateName);
            return false;
        }
        juce::String application, version, error;
        OrvaneOemID oem {};
        if (! file.existsAsFile() || XXMLUtility::XretrieverOrvaneXMLType(file, application, version, oem) != ORVANE_XML_TYPE_SYSTEM)
        {
            logError("XDanteDevice::XcreateDefaultChild: Cannot locate panel config. Aborted!");
            return false;
        }
        root = XXMLUtility::XparseXMLFile(file, error);
    }
    if (root == nullptr)
        return false;

    bool created = false;
    for (const auto* element : root->getChildWithTagNameIterator("DRAVIK_PANEL"))
    {
        if (xaddPanel(*element) == nullptr)
        {
            logError("XDanteDevice::XcreateDefaultChild: Error loading panel. Aborted!");
            return false;
        }
        created = true;
    }
    return created;
}

bool XDanteDevice::xcreateLuaDriverPanels(int driverID)
{
    const juce::String path = XLuaDeviceDriverDefinition::XgetLuaDriverCachedFileFullName(static_cast<unsigned int>(driverID));
    if (path.isEmpty())
        return false;
    juce::File file(XgetDevicePath(path));
    juce::String error;
    if (! file.existsAsFile())
        return false;
    // The driver cache is written by driver packages and from the network: a file is read only
    // up to the size of a document.
    const auto root = XXMLUtility::XparsePeerDocument(file, "XDanteDevice::xcreateLuaDriverPanels", error);
    juce::String luaVersion;
    if (root == nullptr || ! root->hasTagName("ORVANE")
        || XXMLUtility::XretrieverOrvaneXMLLuaDriverType(root.get(), luaVersion) != ORVANE_XML_TYPE_LUA_DRIVER)
        return false;

    bool created = false;
    for (const auto* library : root->getChildWithTagNameIterator("LIBRARY"))
        for (const auto* interface : library->getChildWithTagNameIterator("LUA_INTERFACE_DEF"))
            for (const auto* page : interface->getChildWithTagNameIterator("LUA_PANEL"))
            {
                if (xaddPanel(*page) == nullptr)
                {
                    logError("XDanteDevice::XcreateDefaultChild: Error loading Lua driver panel. Aborted!");
                    return false;
                }
                created = true;
            }
    return created;
}

bool XDanteDevice::XcreateDefaultChild()
{
    if (xdravikDefinition() == nullptr)
        return false;
    const int driverType = XgetControlDriverType();
    const int protocolID = XgetControlProtocolID();
    const juce::String& templateName = xdravikDefinition()->XgetChildContainerTemplate();

    if (driverType != C_driverTypeLua && templateName.isNotEmpty())
        return xcreateTemplatePanels(templateName);
    if (driverType == C_driverTypeLua && protocolID >= C_firstLuaDriverID && protocolID <= C_lastLuaDriverID)
        return xcreateLuaDriverPanels(protocolID);
    return false;
}

bool XDanteDevice::XcreateObjectControlPanel(XBaseObject* parent, juce::Array<XBaseObject*>& panels, juce::StringArray& names)
{
    juce::Array<XBaseObject*> ordered(XgetAllChildrenArray());
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const XBaseObject* a, const XBaseObject* b) { return a->XgetDisplayOrder() < b->XgetDisplayOrder(); });
    for (XBaseObject* child : ordered)
    {
        if (child->XgetObjectID() != C_controlPanelObjectID)
            continue;
        // The design tool's panel display; the engine's factory builds none.
        if (XBaseObject* display = XBaseObject::XcreateObject(C_panelDisplayObjectID, parent, child))
        {
            const auto* named = dynamic_cast<const XNamedComponent*>(child);
            names.add(named != nullptr ? named->XgetComponentName() : juce::String());
            panels.add(display);
        }
    }
    return true;
}
