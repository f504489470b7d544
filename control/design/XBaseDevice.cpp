#include "design/XBaseDevice.h"

#include "definitions/XDravikDeviceDefinition.h"
#include "foundation/XXMLUtility.h"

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
