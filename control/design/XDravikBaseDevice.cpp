#include "design/XBaseDevice.h"
#include "design/XDanteChannels.h"

#include "definitions/XDravikDeviceDefinition.h"
#include "foundation/XLiteral.h"
#include "foundation/XLogger.h"
#include "foundation/XXMLUtility.h"
#include "registry/XDantePhysicalDevice.h"
#include "registry/XPellanorPhysicalDevice.h"

namespace
{
const juce::String& literal(int id)
{
    return XLiteral::XgetString(static_cast<XLiteralID>(id));
}
} // namespace

XDravikBaseDevice::XDravikBaseDevice(XPhysicalDevice* device) : XFamilyDevice(device)
{
    XsetComponentSize(200, 300);
}

const XDravikDeviceDefinition* XDravikBaseDevice::xdravikDefinition() const
{
    return dynamic_cast<const XDravikDeviceDefinition*>(XgetObjectDefinitionCache());
}

// ---- Object ------------------------------------------------------------------------------------------

void XDravikBaseDevice::XobjectInitialize()
{
    m_autoMap = true;
    XFamilyDevice::XobjectInitialize();
    xsetElementNameTables(XIO::C_DeviceAllowedInputIO, XIO::C_DeviceAllowedOutputIO,
                          XIO::C_DeviceAllowedInputOutputIO, XIO::C_DeviceTableLength);
    xsetAllowedContainerMask(XgetAllowedContainerMask() | 1);
}

void XDravikBaseDevice::XobjectClone(XBaseObject* target, bool flag)
{
    XCardConnectivityComponent::XobjectClone(target, flag);
    if (dynamic_cast<XDravikBaseDevice*>(target) == nullptr)
        XLogger::Xlog(XLOG_ERROR, "XDravikBaseDevice::XobjectClone: Invalid object type!");
}

bool XDravikBaseDevice::XloadXMLAttribute(const juce::XmlElement* element)
{
    if (! XCardConnectivityComponent::XloadXMLAttribute(element))
        return false;

    xloadMappingAttributes(element);
    return true;
}

bool XDravikBaseDevice::XloadXML(const juce::XmlElement* element)
{
    if (! XCardConnectivityComponent::XloadXML(element))
        return false;

    // A physical device not yet on the network keeps the stored ID: the load still succeeds.
    if (m_autoMap && XgetMappedDeviceID() >= 1)
        XmapPhysicalDevice(XgetMappedDeviceID());
    return true;
}

bool XDravikBaseDevice::XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3)
{
    const juce::String name(xdeviceElementName());
    return XXMLUtility::XappendText(stream, "\n<" + name) && XCardConnectivityComponent::XupdateXML(stream, flag1, flag2, flag3)
           && XXMLUtility::XappendText(stream, "\n</" + name + ">");
}

bool XDravikBaseDevice::XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3)
{
    return XCardConnectivityComponent::XupdateXMLAttribute(stream, flag2, flag3) && xappendMappingAttributes(stream);
}

bool XDravikBaseDevice::XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2)
{
    if (! XCardConnectivityComponent::XloadPropertyAttributes(list, flag1, flag2))
        return false;

    const juce::String& manufacturerOverride = XgetOverrideManufacturer();
    const juce::String& modelOverride = XgetOverrideModel();
    juce::String manufacturer = manufacturerOverride, model = modelOverride;
    bool editable = true;

    if (const auto* definition = xdravikDefinition())
    {
        manufacturer = definition->XgetManufacturer();
        model = definition->XgetDefinitionDescription();
        editable = manufacturer == C_3rdPartyVendorName;
        if (editable)
        {
            if (manufacturerOverride.isNotEmpty())
                manufacturer = manufacturerOverride;
            if (modelOverride.isNotEmpty())
                model = modelOverride;
        }
    }

    list.XaddPropertyData(static_cast<OrvanePropertyID>(20), editable, juce::var(manufacturer));
    list.XaddPropertyData(static_cast<OrvanePropertyID>(42), editable, juce::var(model));
    return true;
}

juce::String XDravikBaseDevice::XgetBOMOptionText() const
{
    const auto* definition = xdravikDefinition();
    if (definition == nullptr)
        return {};

    juce::StringArray skus;
    juce::Array<int> counts;
    if (definition->XisIOCardConfigurable())
        for (int slot = 0; slot < definition->XgetDeviceMaxIOSlots(); ++slot)
            if (const juce::String& sku = XgetOptionCardSKU(slot); sku.isNotEmpty())
            {
                const int index = skus.indexOf(sku);
                if (index < 0)
                {
                    skus.add(sku);
                    counts.add(1);
                }
                else
                    counts.set(index, counts[index] + 1);
            }

    juce::StringArray parts;
    for (int i = 0; i < skus.size(); ++i)
        parts.add(juce::String(counts[i]) + " x (" + skus[i] + ")");
    // An offered Dante option that no card fills (or a card without SKU) is nothing to order.
    if (definition->XisDanteOptionAvailable() && XgetDanteOptionCardSKU().isNotEmpty())
        parts.add("1 x (" + XgetDanteOptionCardSKU() + ")");
    return parts.joinIntoString(", ");
}

void XDravikBaseDevice::XfillBOMList(XBOMData* record, bool add, bool& added, juce::Array<XBOMData*>& list, bool primary,
                                     int& primaryCount, int& secondaryCount)
{
    if (record == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XDravikBaseDevice::XfillBOMList: null bomData");
        return;
    }

    const auto* definition = xdravikDefinition();
    record->m_manufacturer = XgetOverrideManufacturer().isNotEmpty() || definition == nullptr ? &XgetOverrideManufacturer()
                                                                                              : &definition->XgetManufacturer();
    record->m_modelDescription = XgetOverrideModel().isNotEmpty() || definition == nullptr ? &XgetOverrideModel()
                                                                                           : &definition->XgetDefinitionDescription();

    XConnectivityComponent::XfillBOMList(record, add, added, list, primary, primaryCount, secondaryCount);
    record->m_text += XgetBOMOptionText();
}

bool XDravikBaseDevice::XpropagateChildModifiedState(bool state)
{
    XCardConnectivityComponent::XpropagateChildModifiedState(state);
    XsetChildModifiedState(state);
    return true;
}

bool XDravikBaseDevice::XtriggerConnectivityComponentCheckLabelName(bool input, XComponent* component, XComponent* point,
                                                                    juce::String& label, juce::String& message)
{
    if (! dante_channels::XcheckOutputLabel(*this, component != nullptr ? component : point, label, message))
        return false;

    return XCardConnectivityComponent::XtriggerConnectivityComponentCheckLabelName(input, component, point, label, message);
}

// ---- The physical device's state -------------------------------------------------------------

int XDravikBaseDevice::XgetPhysicalDeviceFirmwareStatus() const
{
    const XPhysicalDevice* device = XgetMappedPhysicalDevice();
    if (const auto* own = dynamic_cast<const XPellanorPhysicalDevice*>(device))
        return own->XgetDeviceFirmwareStatus();
    return dynamic_cast<const XDantePhysicalDevice*>(device) != nullptr ? 2 : 0;
}

bool XDravikBaseDevice::XisPhysicalDeviceHasPassword() const
{
    const auto* own = dynamic_cast<const XPellanorPhysicalDevice*>(XgetMappedPhysicalDevice());
    return own != nullptr && own->XisDeviceHasPassword();
}

bool XDravikBaseDevice::XisPhysicalDevicePasswordValid() const
{
    const auto* own = dynamic_cast<const XPellanorPhysicalDevice*>(XgetMappedPhysicalDevice());
    return own != nullptr && own->XisDevicePasswordValid();
}

// ---- Answers of the definition -----------------------------------------------------------------

#define CARD_DEVICE_ANSWER(type, name, query, fallback)                                                                \
    type XDravikBaseDevice::name()                                                                                     \
    {                                                                                                                  \
        const auto* definition = xdravikDefinition();                                                                  \
        return definition != nullptr ? type(definition->query()) : type(fallback);                                     \
    }
#define CARD_DEVICE_CONST_ANSWER(type, name, query, fallback)                                                          \
    type XDravikBaseDevice::name() const                                                                               \
    {                                                                                                                  \
        const auto* definition = xdravikDefinition();                                                                  \
        return definition != nullptr ? type(definition->query()) : type(fallback);                                     \
    }

CARD_DEVICE_ANSWER(OrvaneDSPType, XgetDSPDeviceType, XgetOrvaneDSPDeviceType, 0)
CARD_DEVICE_ANSWER(bool, XisSupportImportDesign, XisSupportImportDesign, false)
CARD_DEVICE_ANSWER(bool, XisSupportExportDesign, XisSupportExportDesign, false)
CARD_DEVICE_ANSWER(bool, XisSupportControlMapping, XisSupportControlMapping, false)
CARD_DEVICE_ANSWER(juce::String, XgetDevicePhysicalModelName, XgetPhysicalModel, juce::String())
CARD_DEVICE_ANSWER(bool, XisDeviceFixedArchitecture, XisFixedArchitecture, true)
CARD_DEVICE_ANSWER(bool, XisDeviceFixedModules, XisFixedModules, false)
CARD_DEVICE_ANSWER(int, XgetDeviceMaxHWChannel, XgetMaxHWChannel, 0)
CARD_DEVICE_ANSWER(int, XgetDeviceHWModuleID, XgetHWModuleID, 0)
CARD_DEVICE_ANSWER(int, XgetDeviceMaxCPUChannel, XgetMaxCPUChannel, 0)
CARD_DEVICE_ANSWER(int, XgetDeviceCPUModuleID, XgetCPUModuleID, 0)
CARD_DEVICE_ANSWER(int, XgetDeviceMaxSysChannel, XgetMaxSysChannel, 0)
CARD_DEVICE_ANSWER(int, XgetDeviceSysModuleID, XgetSysModuleID, 0)
CARD_DEVICE_CONST_ANSWER(int, XgetControlDriverType, XgetControlDriverType, 0)
CARD_DEVICE_CONST_ANSWER(int, XgetControlProtocolID, XgetControlProtocolID, C_noObjectID)
CARD_DEVICE_CONST_ANSWER(juce::String, XgetExcludeProjectList, XgetExcludeProjectList, juce::String())
CARD_DEVICE_CONST_ANSWER(bool, XisSupportScheduler, XisSupportScheduler, false)
CARD_DEVICE_CONST_ANSWER(bool, XisSupportController, XisSupportController, false)
CARD_DEVICE_CONST_ANSWER(std::uint16_t, XgetDeviceMaxPhantom, XgetMaxPhantom, 0)
CARD_DEVICE_CONST_ANSWER(std::uint16_t, XgetDeviceMaxAudioIO, XgetMaxAudioIO, 0)
CARD_DEVICE_CONST_ANSWER(std::uint16_t, XgetDeviceMaxNetworkAudioIO, XgetMaxNetworkIO, 0)
CARD_DEVICE_CONST_ANSWER(std::uint16_t, XgetDeviceMaxLogicIO, XgetMaxLogicIO, 0)
CARD_DEVICE_CONST_ANSWER(std::uint16_t, XgetDeviceMaxControlIO, XgetMaxControlIO, 0)
CARD_DEVICE_CONST_ANSWER(std::uint16_t, XgetDeviceMaxTriggerIO, XgetMaxTriggerIO, 0)
CARD_DEVICE_CONST_ANSWER(std::uint16_t, XgetDeviceMaxReservedIO, XgetMaxReservedIO, 0)

#undef CARD_DEVICE_ANSWER
#undef CARD_DEVICE_CONST_ANSWER

bool XDravikBaseDevice::XisSupportConfigMapping()
{
    const auto* definition = xdravikDefinition();
    return definition != nullptr && (definition->XisSupportConfigMapping() || XhasDanteIODefined());
}

juce::String XDravikBaseDevice::XgetDeviceModel()
{
    const auto* definition = xdravikDefinition();
    return definition != nullptr ? definition->XgetDefinitionName() : XBaseDevice::XgetDeviceModel();
}

juce::String XDravikBaseDevice::XgetDevicePhysicalProcessorName() const
{
    const auto* definition = xdravikDefinition();
    return definition != nullptr ? definition->XgetProcessorName() : juce::String();
}

const juce::StringArray& XDravikBaseDevice::XgetDevicePhysicalModelSeriesModelNames() const
{
    const auto* definition = xdravikDefinition();
    return definition != nullptr ? definition->XgetSeriesModels() : C_emptyStringArray;
}

juce::String XDravikBaseDevice::XgetDeviceImageName()
{
    if (XgetMappedPhysicalDevice() != nullptr)
        return XgetMappedPhysicalDevice()->XgetDeviceImageName();
    const auto* definition = xdravikDefinition();
    if (definition != nullptr && definition->XgetDefinitionImageFile().isNotEmpty())
        return definition->XgetDefinitionImageFile();
    return C_deviceDefaultImageName;
}

OrvaneObjectID XDravikBaseDevice::XgetNetworkViewGUIObjectID()
{
    if (const auto* definition = xdravikDefinition())
        return definition->XgetDeviceNetworkViewObjectID();
    XLogger::Xlog(XLOG_WARNING, "XDravikBaseDevice::XgetNetworkViewGUIObjectID: Cannot obtain Network View Object ID! Trying Generic Object");
    return XPhysicalDevice::C_defaultNetworkViewGUIObjectID;
}

int XDravikBaseDevice::XgetNumIOPoints(OrvaneIOType type, OrvaneIOBehavior behavior)
{
    return XgetNumberOfPointForType(type, behavior);
}

bool XDravikBaseDevice::XcheckConfigIPUsed(const juce::String& address, juce::String& message)
{
    if (XgetControlDeviceIP() != address)
        return false;
    message = literal(233) + address + literal(234) + XgetComponentName() + literal(235);
    return true;
}

// ---- Mapping --------------------------------------------------------------------------------------

bool XDravikBaseDevice::XmapPhysicalDevice(long long id)
{
    return xmarkModifiedWhen(XBaseDevice::XmapPhysicalDevice(id));
}

bool XDravikBaseDevice::XunMapPhysicalDevice()
{
    return xmarkModifiedWhen(XBaseDevice::XunMapPhysicalDevice());
}

bool XDravikBaseDevice::XsetControlDeviceID(const juce::String& address)
{
    return xmarkModifiedWhen(XBaseDevice::XsetControlDeviceID(address));
}

bool XDravikBaseDevice::XclearControlDeviceID()
{
    return xmarkModifiedWhen(XBaseDevice::XclearControlDeviceID());
}

// ---- Pipeline -----------------------------------------------------------------------------------------

bool XDravikBaseDevice::XcompileDevice(XDeviceIDMap&, XDeviceIDMap&, XDeviceGenericParameterMap&, XDeviceDSPTypeMap&, bool& push,
                                       juce::String& targetName, bool& targetOnline,
                                       OrvaneDSPNetlistModifiedType& netlistChange, juce::String&, OrvaneResultStatus& status)
{
    const bool configMapping = XisSupportConfigMapping();

    if (configMapping && ! XisDeviceMappedAndConnected())
    {
        push = false;
        status = OrvaneResultStatus_Warning;
        return true;
    }
    if (XisSupportControlMapping() && XgetControlMappedDeviceID() == 0)
    {
        push = false;
        netlistChange = OrvaneDSPNetlistModifiedType_ControlIPOnly;
        status = OrvaneResultStatus_Warning;
        return true;
    }

    push = true;
    if (configMapping)
    {
        netlistChange = OrvaneDSPNetlistModifiedType_NotCompared;
        targetOnline = XgetMappedPhysicalDevice()->XisDeviceOnline();
        targetName = XgetMappedPhysicalDevice()->XgetDeviceName();
    }
    else if (XgetControlMappedDeviceID() != 0)
    {
        netlistChange = OrvaneDSPNetlistModifiedType_ControlIPOnly;
        targetOnline = false;
        targetName = XgetControlDeviceIP();
    }
    return true;
}

void XDravikBaseDevice::xsetDanteTransmitMute(bool muted)
{
    if (XhasDanteProxy())
        dante_channels::XsetTransmitMute(*this, *XgetMappedPhysicalDevice(), muted);
}

bool XDravikBaseDevice::XpushProjectPreProcessing(OrvaneResultStatus& status, juce::String& message)
{
    XBaseDevice::XpushProjectPreProcessing(status, message);
    xsetDanteTransmitMute(true);
    return true;
}

bool XDravikBaseDevice::XpushProjectPostProcessing(OrvaneResultStatus& status, juce::String& message)
{
    XBaseDevice::XpushProjectPostProcessing(status, message);
    xsetDanteTransmitMute(false);
    return true;
}

void XDravikBaseDevice::xconfigureDanteChannels()
{
    dante_channels::XconfigureChannels(*this, *XgetMappedPhysicalDevice());
}

bool XDravikBaseDevice::XpushProjectToPhysicalDevice(juce::Array<XPhysicalDevice*>& pushed, bool force, bool skipDante,
                                                     juce::String& message)
{
    XBaseDevice::XpushProjectToPhysicalDevice(pushed, force, skipDante, message);
    if (! skipDante && XhasDanteProxy())
        xconfigureDanteChannels();
    return true;
}

void XDravikBaseDevice::XupdateDanteIONamesFromPhysicalDevice(int& inputs, int& outputs)
{
    if (! XhasDanteProxy())
    {
        XLogger::Xlog(XLOG_WARNING, "XDravikBaseDevice::XupdateDanteIONamesFromPhysicalDevice: NON Dante device called. Ignored");
        return;
    }
    dante_channels::XreadNames(*this, *XgetMappedPhysicalDevice(), inputs, outputs);
}

// ---- The older family's base ------------------------------------------------------------------------

XPellanorDevice::XPellanorDevice(XPhysicalDevice* device) : XDravikBaseDevice(device)
{
    XsetComponentSize(250, 120);
}

juce::String XPellanorDevice::XgetDeviceVendor()
{
    const auto* definition = xdravikDefinition();
    return definition != nullptr ? definition->XgetManufacturer() : C_orvaneVendorName;
}
