#include "design/XBaseDevice.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/XLiteral.h"
#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "foundation/XXMLUtility.h"
#include "parameter/XDeviceGenericParameterID.h"
#include "registry/XDantePhysicalDevice.h"
#include "registry/XPellanorPhysicalDevice.h"
#include "registry/XPhysicalDeviceManager.h"

#include <algorithm>

const juce::String XBaseDevice::C_deviceDefaultScreenName("Page 1");
const juce::String XBaseDevice::C_allowedXMLNode[9] = { "SCHEMATIC",   "MINI_PANEL",          "TOUCH_PANEL",
                                                        "PC_PANEL",    "WEB_SERVER",          "THIRD_PARTY_CONTROL",
                                                        "SCHEDULER",   "DRAVIK_PANEL",        "EXPANABLE_PANEL" };
const juce::String XBaseDevice::C_orvaneVendorName("Orvane");
const juce::String XBaseDevice::C_deviceDefaultImageName("device_default_png");
const juce::String XBaseDevice::C_3rdPartyVendorName("Unknown");
const XDanteDeviceID::NumberList XBaseDevice::C_emptyAvailableList;
const juce::StringArray XDravikBaseDevice::C_emptyStringArray;

namespace
{
bool isDante(const XPhysicalDevice* device)
{
    return device != nullptr && (dynamic_cast<const XDantePhysicalDevice*>(device) != nullptr || device->XhasDanteProxy());
}
} // namespace

// ---- XBaseDevice: mapping -----------------------------------------------------------------------

XBaseDevice::XBaseDevice(XPhysicalDevice* device)
{
    xsetAllowedChildElementNames(C_allowedXMLNode, 9);
    // Only the mapping here: the device joins the physical device's listener lists once it is
    // whole (xlistenToPhysicalDevice), since the message thread relays through them and would
    // otherwise reach a device whose own constructors have not run yet.
    if (device != nullptr)
    {
        m_physicalDevice = device;
        m_mappedDeviceID = static_cast<long long>(device->XgetDeviceID());
    }
}

XBaseDevice::~XBaseDevice()
{
    xdetach();
    delete m_genericParameter;
}

void XBaseDevice::xattach(XPhysicalDevice* device, long long id)
{
    m_physicalDevice = device;
    m_mappedDeviceID = id;
    xlistenToPhysicalDevice();
}

void XBaseDevice::xlistenToPhysicalDevice()
{
    // The registry's lists hold a listener once, so listening again registers once.
    if (m_physicalDevice == nullptr)
        return;
    m_physicalDevice->XaddOnlineStatusChangedListener(this);
    if (isDante(m_physicalDevice))
    {
        m_physicalDevice->XaddDanteUpdatedListener(this);
        m_physicalDevice->XaddDanteDetailUpdatedListener(this);
    }
}

void XBaseDevice::xdetach()
{
    if (m_physicalDevice != nullptr)
    {
        m_physicalDevice->XremoveOnlineStatusChangedListener(this);
        if (isDante(m_physicalDevice))
        {
            m_physicalDevice->XremoveDanteUpdatedListener(this);
            m_physicalDevice->XremoveDanteDetailUpdatedListener(this);
        }
    }
    m_physicalDevice = nullptr;
    m_mappedDeviceID = 0;
}

bool XBaseDevice::XmapPhysicalDevice(long long id)
{
    if (m_physicalDevice != nullptr)
        XunMapPhysicalDevice();

    XPhysicalDevice* device = XPhysicalDeviceManager::XgetInstance()->XgetDevice(id);
    if (device == nullptr)
        return false;

    xattach(device, id);
    return true;
}

bool XBaseDevice::XunMapPhysicalDevice()
{
    xdetach();
    return true;
}

std::uint64_t XBaseDevice::XcontrolDeviceIDForAddress(const juce::String& address)
{
    return C_controlIDPrefix | XUtility::XconvertStringToIPAddress(address);
}

std::uint64_t XBaseDevice::xcontrolIDForText(const juce::String& text)
{
    // Any text the user gave is keyed: one that is no IPv4 address (a host name, say) has the
    // pseudo ID of address 0, and the service it is handed to at the push reaches or refuses it.
    return text.isEmpty() ? 0 : XcontrolDeviceIDForAddress(text);
}

bool XBaseDevice::XsetControlDeviceID(const juce::String& address)
{
    // Whatever the text, the empty one too: only a load that finds no text and the clearing
    // leave the control mapped ID at 0.
    m_controlDeviceIP = address;
    m_controlMappedDeviceID = XcontrolDeviceIDForAddress(address);
    return true;
}

bool XBaseDevice::XclearControlDeviceID()
{
    m_controlDeviceIP.clear();
    m_controlMappedDeviceID = 0;
    return true;
}

void XBaseDevice::xsetStoredMapping(long long mappedID, const juce::String& controlIP, bool formControlID)
{
    m_mappedDeviceID = mappedID;
    // The text is kept whatever it holds, so that the project saves back what it was given.
    m_controlDeviceIP = controlIP;
    m_controlMappedDeviceID = formControlID ? xcontrolIDForText(controlIP) : 0;
}

void XBaseDevice::xloadMappingAttributes(const juce::XmlElement* element, bool formControlID)
{
    xsetStoredMapping(XCheckedNumber::XreadInt64(element->getStringAttribute("MAPPED_DEVICE_ID")),
                      element->getStringAttribute("MAPPED_CONTROL_IP"), formControlID);
}

bool XBaseDevice::xappendMappingAttributes(juce::FileOutputStream* stream) const
{
    if (m_mappedDeviceID != 0 && ! XXMLUtility::XappendNumberAttribute(stream, " MAPPED_DEVICE_ID=\"", m_mappedDeviceID))
        return false;
    // The text is written as the user typed it, which need not be an address.
    return m_controlDeviceIP.isEmpty()
           || XXMLUtility::XappendText(stream, " MAPPED_CONTROL_IP=\"" + XXMLUtility::XconvertTextForXML(m_controlDeviceIP) + "\"");
}

void XBaseDevice::XdeviceDestroyedHandler(XComponent* component)
{
    if (component != nullptr && component == m_physicalDevice)
        XunMapPhysicalDevice();
}

void XBaseDevice::xsetGenericControlDeviceParameter(XDeviceGenericParameterID* parameter)
{
    if (parameter != m_genericParameter)
        delete m_genericParameter;
    m_genericParameter = parameter;
}

// ---- XBaseDevice: queries --------------------------------------------------------------------------

juce::String XBaseDevice::XgetDeviceModel()
{
    return m_physicalDevice != nullptr ? m_physicalDevice->XgetDeviceModel() : juce::String();
}

bool XBaseDevice::XisOnline()
{
    return m_mappedDeviceID != 0 && m_physicalDevice != nullptr && m_physicalDevice->XisDeviceOnline();
}

bool XBaseDevice::XcheckConfigIPUsed(const juce::String&, juce::String&)
{
    return false;
}

juce::String XBaseDevice::XgetDeviceImageName()
{
    return m_physicalDevice != nullptr ? m_physicalDevice->XgetDeviceImageName() : C_deviceDefaultImageName;
}

int XBaseDevice::XgetNumIOPoints(OrvaneIOType type, OrvaneIOBehavior behavior)
{
    return m_physicalDevice != nullptr ? m_physicalDevice->XgetNumIOPoints(type, behavior) : 0;
}

std::uint64_t XBaseDevice::XgetDeviceID() const
{
    return m_physicalDevice != nullptr ? m_physicalDevice->XgetDeviceID() : 0;
}

std::optional<XMacAddress> XBaseDevice::XgetDeviceMac() const
{
    return m_physicalDevice != nullptr ? m_physicalDevice->XgetDeviceMac() : std::nullopt;
}

std::optional<XIPAddress> XBaseDevice::XgetDeviceIp() const
{
    return m_physicalDevice != nullptr ? m_physicalDevice->XgetDeviceIp() : std::nullopt;
}

juce::String XBaseDevice::XgetDevicePhysicalName() const
{
    return m_physicalDevice != nullptr ? m_physicalDevice->XgetDeviceName() : juce::String();
}

bool XBaseDevice::XgetDeviceOnline()
{
    if (m_physicalDevice != nullptr)
        m_online = m_physicalDevice->XgetDeviceOnline();
    return m_online;
}

bool XBaseDevice::XhasDanteProxy() const
{
    return isDante(m_physicalDevice);
}

XDeviceProject* XBaseDevice::XgetDeviceProject()
{
    XComponent* component = xdeviceComponent();
    return component != nullptr ? dynamic_cast<XDeviceProject*>(component->XgetContainerProject()) : nullptr;
}

int XBaseDevice::XdanteChannelCount(const XPhysicalDevice& device, bool transmit)
{
    // The Dante proxy counts its transmit channels as outputs and its receive channels as
    // inputs, and holds at most C_maxChannels of each.
    const int count = transmit ? device.XgetDanteNumOfOutput() : device.XgetDanteNumOfInput();
    const juce::String* names = transmit ? device.XgetDanteTransmitChannelNames() : device.XgetDanteReceiveChannelNames();
    return names != nullptr ? juce::jlimit(0, XDanteDeviceProxy::C_maxChannels, count) : 0;
}

// ---- XBaseDevice: the pipeline steps every device shares ------------------------------------------

void XBaseDevice::XsaveDevicePreProcessing(XDeviceIDMap&, XDeviceIDMap&, XDeviceGenericParameterMap&, XDeviceDSPTypeMap&) {}

bool XBaseDevice::XcompileDevice(XDeviceIDMap&, XDeviceIDMap&, XDeviceGenericParameterMap&, XDeviceDSPTypeMap&, bool&,
                                 juce::String&, bool&, OrvaneDSPNetlistModifiedType&, juce::String&, OrvaneResultStatus&)
{
    return true;
}

bool XBaseDevice::XvalidateDeviceForSave(OrvaneResultStatus&, juce::String&)
{
    return true;
}

bool XBaseDevice::XpushProjectPreProcessing(OrvaneResultStatus&, juce::String&)
{
    return true;
}

bool XBaseDevice::XpushProjectToPhysicalDevice(juce::Array<XPhysicalDevice*>&, bool, bool, juce::String&)
{
    return true;
}

bool XBaseDevice::XpushProjectPostProcessing(OrvaneResultStatus&, juce::String&)
{
    return true;
}

bool XBaseDevice::XretreveDataFromPhysicalDevice(OrvaneResultStatus&, juce::String&)
{
    return true;
}

void XBaseDevice::XupdateDanteIONamesFromPhysicalDevice(int&, int&) {}

// ---- XBaseDevice: the Dante part of the attached device -------------------------------------------

#define BASE_DEVICE_DANTE(type, name, fallback)                                                                        \
    type XBaseDevice::name() const { return m_physicalDevice != nullptr ? static_cast<type>(m_physicalDevice->name()) : static_cast<type>(fallback); }
#define BASE_DEVICE_DANTE_ARG(type, name, fallback)                                                                    \
    type XBaseDevice::name(int index) const                                                                            \
    {                                                                                                                  \
        return m_physicalDevice != nullptr ? static_cast<type>(m_physicalDevice->name(index)) : static_cast<type>(fallback); \
    }
#define BASE_DEVICE_DANTE_INTERFACE(type, name)                                                                        \
    type XBaseDevice::name(int interface) const                                                                        \
    {                                                                                                                  \
        const XPhysicalDevice* device = xinterfaceDevice(interface, #name);                                            \
        return device != nullptr ? device->name(interface) : type {};                                                  \
    }

BASE_DEVICE_DANTE(juce::String, XgetDanteDeviceName, juce::String())
BASE_DEVICE_DANTE(juce::String, XgetDanteDeviceVendor, juce::String())
BASE_DEVICE_DANTE(juce::String, XgetDanteDeviceProductType, juce::String())
BASE_DEVICE_DANTE(juce::String, XgetDanteDeviceProductVersion, juce::String())
BASE_DEVICE_DANTE(juce::String, XgetDanteDeviceModelName, juce::String())
BASE_DEVICE_DANTE(juce::String, XgetDanteDeviceSWVersion, juce::String())
BASE_DEVICE_DANTE(juce::String, XgetDanteDeviceFWVersion, juce::String())
BASE_DEVICE_DANTE(std::uint64_t, XgetDanteDeviceSRate, 0)
BASE_DEVICE_DANTE(std::uint64_t, XgetDanteDeviceEnc, 0)
BASE_DEVICE_DANTE(std::uint64_t, XgetDanteDeviceUnicastLatency, 0)
BASE_DEVICE_DANTE(std::uint64_t, XgetDanteDeviceLatencyFPP, 0)
BASE_DEVICE_DANTE(std::uint64_t, XgetDanteDeviceLatencyMin, 0)
BASE_DEVICE_DANTE(std::uint32_t, XgetDanteDeviceCapability, 0)
BASE_DEVICE_DANTE(OrvaneDanteClockServoState, XgetDanteDeviceClockServoState, C_unknownServoState)
BASE_DEVICE_DANTE(juce::String, XgetDanteDeviceClockServoStateName, juce::String())
BASE_DEVICE_DANTE(bool, XgetDanteDeviceClockPreferredMaster, false)
BASE_DEVICE_DANTE(std::int32_t, XgetDanteDeviceClockDrift, 0)
BASE_DEVICE_DANTE(std::int32_t, XgetDanteDeviceClockMaxDrift, 0)
BASE_DEVICE_DANTE(std::uint16_t, XgetDanteDeviceClockCapabilityFlag, 0)
BASE_DEVICE_DANTE(int, XgetDanteNumOfInterface, 0)
BASE_DEVICE_DANTE(int, XgetDanteNumOfInput, 0)
BASE_DEVICE_DANTE(int, XgetDanteNumOfOutput, 0)
BASE_DEVICE_DANTE(const juce::String*, XgetDanteTransmitChannelNames, nullptr)
BASE_DEVICE_DANTE(const juce::String*, XgetDanteTransmitChannelLabels, nullptr)
BASE_DEVICE_DANTE(const bool*, XgetDanteTransmitChannelMuteStates, nullptr)
BASE_DEVICE_DANTE(const bool*, XgetDanteTransmitChannelEnableStates, nullptr)
BASE_DEVICE_DANTE(const std::uint32_t*, XgetDanteTransmitChannelSamplingRates, nullptr)
BASE_DEVICE_DANTE(const juce::String*, XgetDanteReceiveChannelNames, nullptr)
BASE_DEVICE_DANTE(const juce::String*, XgetDanteReceiveConnectionNames, nullptr)
BASE_DEVICE_DANTE(const bool*, XgetDanteReceiveChannelMuteStates, nullptr)
BASE_DEVICE_DANTE(const std::uint32_t*, XgetDanteReceiveChannelSamplingRates, nullptr)
BASE_DEVICE_DANTE_ARG(OrvaneDanteClockState, XgetDanteDeviceClockState, 0)
BASE_DEVICE_DANTE_ARG(juce::String, XgetDanteDeviceClockStateName, juce::String())
BASE_DEVICE_DANTE_ARG(std::uint32_t, XgetDanteInterfaceTxUtil, 0)
BASE_DEVICE_DANTE_ARG(std::uint32_t, XgetDanteInterfaceRxUtil, 0)
BASE_DEVICE_DANTE_ARG(std::uint32_t, XgetDanteInterfaceTxError, 0)
BASE_DEVICE_DANTE_ARG(std::uint32_t, XgetDanteInterfaceRxError, 0)
BASE_DEVICE_DANTE_ARG(std::uint16_t, XgetDanteInterfaceFlags, 0)
BASE_DEVICE_DANTE_ARG(juce::String, XgetDanteTransmitChannelName, juce::String())
BASE_DEVICE_DANTE_ARG(juce::String, XgetDanteTransmitChannelLabel, juce::String())
BASE_DEVICE_DANTE_ARG(bool, XgetDanteTransmitChannelMuteState, true)
BASE_DEVICE_DANTE_ARG(bool, XgetDanteTransmitChannelEnableState, false)
BASE_DEVICE_DANTE_ARG(std::uint32_t, XgetDanteTransmitChannelSamplingRate, 0)
BASE_DEVICE_DANTE_ARG(juce::String, XgetDanteReceiveChannelName, juce::String())
BASE_DEVICE_DANTE_ARG(juce::String, XgetDanteReceiveConnectionName, juce::String())
BASE_DEVICE_DANTE_ARG(bool, XgetDanteReceiveChannelMuteState, true)
BASE_DEVICE_DANTE_ARG(std::uint32_t, XgetDanteReceiveChannelSamplingRate, 0)
BASE_DEVICE_DANTE_INTERFACE(bool, XgetDanteInterfaceOnline)
BASE_DEVICE_DANTE_INTERFACE(std::optional<XIPAddress>, XgetDanteDeviceIp)
BASE_DEVICE_DANTE_INTERFACE(std::optional<XIPAddress>, XgetDanteDeviceSubnetMask)
BASE_DEVICE_DANTE_INTERFACE(std::optional<XIPAddress>, XgetDanteDeviceGateway)
BASE_DEVICE_DANTE_INTERFACE(std::optional<XIPAddress>, XgetDanteDeviceDNS)
BASE_DEVICE_DANTE_INTERFACE(bool, XgetDanteDeviceDHCP)
BASE_DEVICE_DANTE_INTERFACE(std::optional<XMacAddress>, XgetDanteDeviceMac)
BASE_DEVICE_DANTE_INTERFACE(std::uint32_t, XgetDanteInterfaceSpeed)

#undef BASE_DEVICE_DANTE
#undef BASE_DEVICE_DANTE_ARG
#undef BASE_DEVICE_DANTE_INTERFACE

XDanteDeviceID::NumberList XBaseDevice::XgetDanteDeviceAvailableSRate() const
{
    return m_physicalDevice != nullptr ? m_physicalDevice->XgetDanteDeviceAvailableSRate() : C_emptyAvailableList;
}

XDanteDeviceID::NumberList XBaseDevice::XgetDanteDeviceAvailabeEnc() const
{
    return m_physicalDevice != nullptr ? m_physicalDevice->XgetDanteDeviceAvailabeEnc() : C_emptyAvailableList;
}

const XPhysicalDevice* XBaseDevice::xinterfaceDevice(int interface, const char* name) const
{
    if (m_physicalDevice == nullptr)
        return nullptr;
    if (interface == 0 || interface == 1)
        return m_physicalDevice;
    XLogger::Xlog(XLOG_ERROR, "XBaseDevice->" + juce::String(name) + ": Invalid interface Number " + juce::String(interface));
    return nullptr;
}

// ---- XBaseDevice: what the DSP schematic asks --------------------------------------------------
// The device base knows no IO-buffer range and no processor; the card-based devices and the
// older family's consoles answer from their definitions, the Cantorelle devices keep these.

std::uint16_t XBaseDevice::XgetDeviceMaxAudioIO() const { return 0; }
std::uint16_t XBaseDevice::XgetDeviceMaxNetworkAudioIO() const { return 0; }
std::uint16_t XBaseDevice::XgetDeviceMaxLogicIO() const { return 0; }
std::uint16_t XBaseDevice::XgetDeviceMaxControlIO() const { return 0; }
std::uint16_t XBaseDevice::XgetDeviceMaxTriggerIO() const { return 0; }
std::uint16_t XBaseDevice::XgetDeviceMaxReservedIO() const { return 0; }
juce::String XBaseDevice::XgetDevicePhysicalProcessorName() const { return {}; }
