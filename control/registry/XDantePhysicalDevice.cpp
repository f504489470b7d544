#include "registry/XDantePhysicalDevice.h"

#include <atomic>

namespace
{
std::atomic<XDantePhysicalDevice::XVendorLogoLookup> C_vendorLogoLookup { nullptr };
} // namespace

XDantePhysicalDevice::XDantePhysicalDevice(XDeviceProxy* proxy) : XPhysicalDevice(proxy)
{
    XsetComponentSize(250, 120);
}

XDanteDeviceProxy* XDantePhysicalDevice::xdanteProxy() const
{
    return dynamic_cast<XDanteDeviceProxy*>(XgetDeviceProxy());
}

void XDantePhysicalDevice::XsetDanteVendorLogoLookup(XVendorLogoLookup lookup)
{
    C_vendorLogoLookup = lookup;
}

juce::String XDantePhysicalDevice::XgetDeviceVendor() const
{
    auto* dante = xdanteProxy();
    return dante != nullptr ? dante->XgetDanteDeviceVendor() : C_3rdPartyVendorName;
}

juce::String XDantePhysicalDevice::XgetDeviceImageName() const
{
    const auto manufacturer = XgetDanteDeviceManufacturerID();
    if (manufacturer != 0)
    {
        const XVendorLogoLookup lookup = C_vendorLogoLookup;
        const auto logo = lookup != nullptr ? lookup(manufacturer) : juce::String();
        if (logo.isNotEmpty())
            return logo;
    }
    return XPhysicalDevice::XgetDeviceImageName();
}

juce::String XDantePhysicalDevice::XgetDeviceVersionString() const
{
    return XgetDanteDeviceProductVersion();
}

juce::String XDantePhysicalDevice::XgetDeviceFullVersionString() const
{
    return XgetDanteDeviceProductVersion();
}

std::uint64_t XDantePhysicalDevice::XgetDanteDeviceManufacturerID() const
{
    auto* dante = xdanteProxy();
    return dante != nullptr ? dante->XgetDanteDeviceManufacturerID() : 0;
}

std::uint64_t XDantePhysicalDevice::XgetDanteDeviceModelID() const
{
    auto* dante = xdanteProxy();
    return dante != nullptr ? dante->XgetDanteDeviceModelID() : 0;
}
