#pragma once
// The physical device of a serial-over-IP gateway (RO232): the gateway's settings as its proxy
// keeps them, and a new configuration handed to a pool worker.
#include "registry/XPhysicalDevice.h"

#include "proxies/XIP232DeviceProxy.h"

class XIP232PhysicalDevice : public XPhysicalDevice
{
public:
    static constexpr int C_networkViewGUIObjectID = 410010;

    explicit XIP232PhysicalDevice(XDeviceProxy* proxy);

    int XgetNetworkViewGUIObjectID() const override { return C_networkViewGUIObjectID; }
    /** The one vendor text of every gateway. */
    juce::String XgetDeviceVendor() const override;

    /** The gateway's settings; the defaults of the table without a gateway proxy. */
    /** A copy of the target address; the default address without a gateway. */
    std::array<unsigned char, 4> XgetDeviceTargetIP() const;
    juce::String XgetDeviceTargetIPString() const;
    int XgetRO232VersionStatus() const;
    int XgetDevicePort() const;
    int XgetDeviceTargetPort() const;
    int XgetDeviceOperatingMode() const;
    int XgetDeviceBaudRate() const;
    int XgetDeviceCommParam() const;

    /** Hands command 22 with the identity to a worker; true when one took it. The identity is
        shared through its reference count, so it must be a heap object; it is not touched
        without a gateway proxy. */
    bool XconfigRO232Device(XIP232DeviceID* identity);

private:
    XIP232DeviceProxy* xgateway() const { return dynamic_cast<XIP232DeviceProxy*>(XgetDeviceProxy()); }
};
