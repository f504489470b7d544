#pragma once
// The proxy of the wall amplifier "ZVR-OMELDA": a wall controller of the family whose firmware
// comes as a package. An upgrade sends the CPU image, and the main-board image when its version
// differs from the device's, in one upgrade request; a recovery over a serial port carries the
// amplifier's boot ID 0x6120.
#include "proxies/XControlPanelDeviceProxy.h"
#include "proxies/XDravikPackageFirmware.h"

class XZVROmeldaDeviceProxy : public XDravikPackageFirmware<XTevrinDeviceProxy>
{
public:
    static constexpr std::uint16_t C_recoveryBootID = 0x6120;

    /** Uploads its firmware as "/root/tmp/Firmware.zip". */
    explicit XZVROmeldaDeviceProxy(XDeviceID* identity);

    using XTevrinDeviceProxy::XperformRemoteCommand;
    /** Command 24 takes a type-4 image to the serial recovery (anything else: done, nothing
        sent); every other command is the wall controller's. */
    bool XperformRemoteCommand(XProxyCommandType command, const juce::var& a1) override;

    /** A type-4 package: the CPU image and, when its version differs from the device's (one the
        device does not tell differs too), the main board; any other image
        goes the family's single-image way. */
    bool xloadDeviceFirmware(XOrvaneFirmware* firmware) override;
    bool xloadDeviceUSBFirmware(XOrvaneFirmware* firmware) override;
};
