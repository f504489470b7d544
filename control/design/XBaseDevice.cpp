#include "design/XBaseDevice.h"

#include "definitions/XDravikDeviceDefinition.h"
#include "definitions/XPellanorDeviceDefinition.h"
#include "foundation/XXMLUtility.h"

namespace
{
/** One IO-buffer maximum as the device's definition gives it: a current-family device through
    its processor, an older-family device by its own counts (which have no control or trigger
    ranges); 0 for any other definition. */
template <class Dravik, class Pellanor>
std::uint16_t definitionMaximum(const XObjectDefinition* definition, Dravik dravik, Pellanor pellanor)
{
    if (const auto* own = dynamic_cast<const XDravikDeviceDefinition*>(definition))
        return dravik(*own);
    if (const auto* older = dynamic_cast<const XPellanorDeviceDefinition*>(definition))
        return pellanor(*older);
    return 0;
}
} // namespace

std::uint16_t XBaseDevice::XgetDeviceMaxAudioIO() const
{
    return definitionMaximum(xdeviceDefinitionCache(), [](const XDravikDeviceDefinition& d) { return d.XgetMaxAudioIO(); },
                             [](const XPellanorDeviceDefinition& d) { return d.XgetMaxIO(); });
}

std::uint16_t XBaseDevice::XgetDeviceMaxNetworkAudioIO() const
{
    return definitionMaximum(xdeviceDefinitionCache(), [](const XDravikDeviceDefinition& d) { return d.XgetMaxNetworkIO(); },
                             [](const XPellanorDeviceDefinition& d) { return d.XgetMaxNetworkIO(); });
}

std::uint16_t XBaseDevice::XgetDeviceMaxLogicIO() const
{
    return definitionMaximum(xdeviceDefinitionCache(), [](const XDravikDeviceDefinition& d) { return d.XgetMaxLogicIO(); },
                             [](const XPellanorDeviceDefinition& d) { return d.XgetMaxLogicIO(); });
}

std::uint16_t XBaseDevice::XgetDeviceMaxControlIO() const
{
    return definitionMaximum(xdeviceDefinitionCache(), [](const XDravikDeviceDefinition& d) { return d.XgetMaxControlIO(); },
                             [](const XPellanorDeviceDefinition&) { return std::uint16_t { 0 }; });
}

std::uint16_t XBaseDevice::XgetDeviceMaxTriggerIO() const
{
    return definitionMaximum(xdeviceDefinitionCache(), [](const XDravikDeviceDefinition& d) { return d.XgetMaxTriggerIO(); },
                             [](const XPellanorDeviceDefinition&) { return std::uint16_t { 0 }; });
}

std::uint16_t XBaseDevice::XgetDeviceMaxReservedIO() const
{
    return definitionMaximum(xdeviceDefinitionCache(), [](const XDravikDeviceDefinition& d) { return d.XgetMaxReservedIO(); },
                             [](const XPellanorDeviceDefinition& d) { return d.XgetMaxReservedIO(); });
}

juce::String XBaseDevice::XgetDevicePhysicalProcessorName() const
{
    const XObjectDefinition* definition = xdeviceDefinitionCache();

    if (const auto* own = dynamic_cast<const XDravikDeviceDefinition*>(definition))
        return own->XgetProcessorName();
    if (const auto* older = dynamic_cast<const XPellanorDeviceDefinition*>(definition))
        return older->XgetProcessorName();
    return {};
}

std::uint16_t XDravikBaseDevice::XgetDeviceMaxPhantom() const
{
    const auto* definition = dynamic_cast<const XDravikDeviceDefinition*>(xdeviceDefinitionCache());
    return definition != nullptr ? definition->XgetMaxPhantom() : std::uint16_t { 0 };
}

void XPellanorBaseDevice::XobjectInitialize()
{
    XFamilyBaseDevice::XobjectInitialize();
    xsetElementNameTables(XIO::C_DeviceAllowedInputIO, XIO::C_DeviceAllowedOutputIO,
                          XIO::C_DeviceAllowedInputOutputIO, XIO::C_DeviceTableLength);
}

void XDravikBaseDevice::XobjectInitialize()
{
    XFamilyDevice::XobjectInitialize();
    xsetElementNameTables(XIO::C_DeviceAllowedInputIO, XIO::C_DeviceAllowedOutputIO,
                          XIO::C_DeviceAllowedInputOutputIO, XIO::C_DeviceTableLength);
}

bool XDravikBaseDevice::XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3)
{
    const juce::String name(xdeviceElementName());
    return XXMLUtility::XappendText(stream, "\n<" + name) && XCardConnectivityComponent::XupdateXML(stream, flag1, flag2, flag3)
           && XXMLUtility::XappendText(stream, "\n</" + name + ">");
}

void XDanteDevice::XobjectInitialize()
{
    XDravikBaseDevice::XobjectInitialize();
    xsetDanteMaster(true);
}

bool XDanteLuaDevice::XreConstructIOPointsFromDefinition()
{
    if (const auto* definition = xdeviceDefinition())
        xsetupMasterCardIOPoints(definition->XgetNumIn(), definition->XgetNumOut(), definition->XgetNumNetworkIn(),
                                 definition->XgetNumNetworkOut());

    return XDanteDevice::XreConstructIOPointsFromDefinition();
}
