/*
 * Each getter casts the proxy's identity to an RO232 record on every call and reads the setting
 * from it, or gives a fixed fallback when the cast yields null, so a caller cannot tell a fallback
 * from a reported value. A configuration goes the other way: XperformRemoteCommand unpacks the
 * record from the command argument and XconfigRO232Device hands it to the service. The online
 * override adds a notification to the base's status change.
 */
#include "proxies/XIP232DeviceProxy.h"

#include "foundation/XLogger.h"
#include "service/XIP232Service.h"

const juce::String XIP232DeviceProxy::C_defaultRO232DeviceImageName = "device_ro232_png";

XIP232DeviceProxy::XIP232DeviceProxy(XDeviceID* identity) : XDeviceProxy(identity)
{
    // The countdown counts only while the proxy is online, and every reply reloads it.
    XsetDeviceSpecialOnlineDetectionDelay(C_onlineDetectionDelay);
}

XIPAddress XIP232DeviceProxy::XgetDeviceTargetIP() const
{
    const auto* id = xro232ID();
    return id != nullptr ? id->XgetTargetIP() : XIP232DeviceID::XgetDefaultIPAddress();
}

juce::String XIP232DeviceProxy::XgetDeviceTargetIPString() const
{
    const auto* id = xro232ID();
    return id != nullptr ? id->XgetTargetIPString() : XIP232DeviceID::C_defaultIPAddressString;
}

std::uint8_t XIP232DeviceProxy::XgetRO232VersionStatus() const
{
    const auto* id = xro232ID();
    return id != nullptr ? id->XgetVersionStatus() : 0;
}

std::uint16_t XIP232DeviceProxy::XgetDevicePort() const
{
    const auto* id = xro232ID();
    return id != nullptr ? id->XgetDevicePort() : 0;
}

std::uint16_t XIP232DeviceProxy::XgetDeviceTargetPort() const
{
    const auto* id = xro232ID();
    return id != nullptr ? id->XgetTargetPort() : 0;
}

std::uint8_t XIP232DeviceProxy::XgetDeviceOperatingMode() const
{
    const auto* id = xro232ID();
    // Without a record the serial settings fall back to mode 1, 600 baud and communication
    // parameter 3, while the version status and both ports fall back to 0.
    return id != nullptr ? id->XgetMode() : 1;
}

std::uint32_t XIP232DeviceProxy::XgetDeviceBaudRate() const
{
    const auto* id = xro232ID();
    return id != nullptr ? id->XgetBaudRate() : 600;
}

std::uint8_t XIP232DeviceProxy::XgetDeviceCommParam() const
{
    const auto* id = xro232ID();
    return id != nullptr ? id->XgetCommParam() : 3;
}

bool XIP232DeviceProxy::XconfigRO232Device(XIP232DeviceID* identity)
{
    return XIP232Service::XgetInstance()->XsendRO232Config(identity);
}

bool XIP232DeviceProxy::XperformRemoteCommand(XProxyCommandType command, const juce::var& a1)
{
    if (command != XProxyCommand_ConfigSerialGateway)
        return XDeviceProxy::XperformRemoteCommand(command, a1);
    // getObject gives null for a var that holds no object, and the cast gives null for an object
    // of another class; either way the command answers false and nothing is sent.
    auto* identity = dynamic_cast<XIP232DeviceID*>(a1.getObject());
    return identity != nullptr && XconfigRO232Device(identity);
}

bool XIP232DeviceProxy::XsetProxyOnlineStatus(bool online)
{
    if (!XDeviceProxy::XsetProxyOnlineStatus(online))
        return false;
    // The tick registration followed the change (XDeviceProxy::XsetProxyOnlineStatus).
    XsendActionMessage(XProxyAction_SerialGatewayOnline);
    return true;
}
