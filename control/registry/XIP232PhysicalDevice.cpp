/*
 * Answers questions about a serial gateway from its proxy and gives a fixed value for each answer
 * when the device has no gateway proxy. No setting is stored here. A new configuration travels the
 * other way, as a command for a worker, so the getters may show the old settings for a while after
 * it was accepted.
 */
#include "registry/XIP232PhysicalDevice.h"

#include "identity/XIdentityTables.h"

XIP232PhysicalDevice::XIP232PhysicalDevice(XDeviceProxy* proxy) : XPhysicalDevice(proxy)
{
    XsetComponentSize(250, 120);
}

juce::String XIP232PhysicalDevice::XgetDeviceVendor() const
{
    return XIP232DeviceIDConstants::C_defaultManufacture;
}

std::array<unsigned char, 4> XIP232PhysicalDevice::XgetDeviceTargetIP() const
{
    auto* gateway = xgateway();
    return gateway != nullptr ? gateway->XgetDeviceTargetIP() : XIP232DeviceIDConstants::XgetDefaultIPAddress();
}

juce::String XIP232PhysicalDevice::XgetDeviceTargetIPString() const
{
    auto* gateway = xgateway();
    return gateway != nullptr ? gateway->XgetDeviceTargetIPString() : XIP232DeviceIDConstants::C_defaultIPAddressString;
}

int XIP232PhysicalDevice::XgetRO232VersionStatus() const
{
    auto* gateway = xgateway();
    return gateway != nullptr ? gateway->XgetRO232VersionStatus() : 0;
}

int XIP232PhysicalDevice::XgetDevicePort() const
{
    auto* gateway = xgateway();
    return gateway != nullptr ? gateway->XgetDevicePort() : 0;
}

int XIP232PhysicalDevice::XgetDeviceTargetPort() const
{
    auto* gateway = xgateway();
    return gateway != nullptr ? gateway->XgetDeviceTargetPort() : 0;
}

int XIP232PhysicalDevice::XgetDeviceOperatingMode() const
{
    auto* gateway = xgateway();
    return gateway != nullptr ? gateway->XgetDeviceOperatingMode() : 1;
}

// Without a gateway the answer is 600, not 0, so a zero baud rate is no sign of a missing proxy.
int XIP232PhysicalDevice::XgetDeviceBaudRate() const
{
    auto* gateway = xgateway();
    return gateway != nullptr ? static_cast<int>(gateway->XgetDeviceBaudRate()) : 600;
}

int XIP232PhysicalDevice::XgetDeviceCommParam() const
{
    auto* gateway = xgateway();
    return gateway != nullptr ? gateway->XgetDeviceCommParam() : 3;
}

bool XIP232PhysicalDevice::XconfigRO232Device(XIP232DeviceID* identity)
{
    // No identity is handed on as well: the worker finds none in the var and sends nothing.
    auto* gateway = xgateway();
    if (gateway == nullptr)
        return false;
    // The var holds a counted reference, so the identity stays alive until the worker is done with
    // it. A caller that goes on using the object must hold a reference too, or it is deleted when
    // the last one goes.
    return gateway->XprocessRemoteCommand(XProxyProcessingMode_Async, XProxyCommand_ConfigSerialGateway,
                                          juce::var(static_cast<juce::ReferenceCountedObject*>(identity)));
}
