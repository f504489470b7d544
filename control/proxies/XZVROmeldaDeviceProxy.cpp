#include "proxies/XZVROmeldaDeviceProxy.h"

namespace
{
const juce::String C_firmwarePrefix("XZVROmeldaDeviceProxy::xloadDeviceFirmware");
const juce::String C_usbPrefix("XZVROmeldaDeviceProxy::xloadDeviceUSBFirmware");
} // namespace

XZVROmeldaDeviceProxy::XZVROmeldaDeviceProxy(XDeviceID* identity) : XDravikPackageFirmware<XTevrinDeviceProxy>(identity)
{
    m_firmwareUploadPath = "/root/tmp/Firmware.zip";
}

bool XZVROmeldaDeviceProxy::XperformRemoteCommand(XProxyCommandType command, const juce::var& a1)
{
    if (command != XProxyCommand_LoadUSBFirmware)
        return XTevrinDeviceProxy::XperformRemoteCommand(command, juce::var(a1));
    auto* firmware = dynamic_cast<XOrvaneFirmware*>(a1.getObject());
    if (firmware == nullptr || firmware->XgetFirmwareType() != OrvaneFirmwareType_Dravik)
        return true;
    return xloadDeviceUSBFirmware(firmware);
}

bool XZVROmeldaDeviceProxy::xloadDeviceFirmware(XOrvaneFirmware* firmware)
{
    auto* package = dynamic_cast<XDravikFirmware*>(firmware);
    if (package == nullptr || package->XgetFirmwareType() != OrvaneFirmwareType_Dravik)
        return XDravikDeviceProxy::xloadDeviceFirmware(firmware);
    juce::Array<Image> images;
    bool mainBoard = false;
    if (! xpackageImages(*package, images, mainBoard, C_firmwarePrefix, MainBoardRule::WhenVersionsDiffer))
        return false;
    return xsendPackage(images, XdravikUpgradeMode(true, mainBoard, false), C_firmwarePrefix);
}

bool XZVROmeldaDeviceProxy::xloadDeviceUSBFirmware(XOrvaneFirmware* firmware)
{
    return xrecoverOverSerialPort(firmware, C_recoveryBootID, C_usbPrefix);
}
