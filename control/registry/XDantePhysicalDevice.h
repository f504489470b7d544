#pragma once
// The physical device of a stand-alone Dante network-audio device: its own proxy is the Dante
// proxy, so every Dante value is read from it (around a proxy of another class it answers the
// defaults, whatever is attached). Its picture is the logo of its maker when the
// maker is one of the known ones (the design devices keep the table).
#include "registry/XPhysicalDevice.h"

class XDantePhysicalDevice : public XPhysicalDevice
{
public:
    static constexpr int C_networkViewGUIObjectID = 410007;

    explicit XDantePhysicalDevice(XDeviceProxy* proxy);

    int XgetNetworkViewGUIObjectID() const override { return C_networkViewGUIObjectID; }
    /** The Dante proxy's vendor; "Unknown" without one. */
    juce::String XgetDeviceVendor() const override;
    /** The logo of a known maker (by the manufacturer ID, when it is not 0), else the base's. */
    juce::String XgetDeviceImageName() const override;
    /** Both the product version of the Dante device. */
    juce::String XgetDeviceVersionString() const override;
    juce::String XgetDeviceFullVersionString() const override;

    std::uint64_t XgetDanteDeviceManufacturerID() const;
    std::uint64_t XgetDanteDeviceModelID() const;

    /** The logo image of the maker of a manufacturer ID, or "" for a maker without one. */
    using XVendorLogoLookup = juce::String (*)(std::uint64_t manufacturerID);
    /** The known makers are the design devices' table: the layer that holds it tells this one
        where to look before any device asks. Without it no maker has a logo. */
    static void XsetDanteVendorLogoLookup(XVendorLogoLookup lookup);

protected:
    juce::String xinterfaceLogPrefix() const override { return "XDanteDevice->"; }
    /** The device proxy when it is a Dante proxy; an attached one is not asked (null: the
        defaults of a device without a Dante proxy). */
    XDanteDeviceProxy* xdanteProxy() const override;
};
