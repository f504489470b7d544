#pragma once
// The physical device of a stand-alone Dante network-audio device: its own proxy is the Dante
// proxy, so every Dante value is read from it. Its picture is the logo of its maker when the
// maker is one of the known ones.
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

    /** The logo image of the maker of a manufacturer ID ("device_bose_png"), or "" when the
        maker is none of the nine known ones. */
    static juce::String XgetDanteVendorLogoImageName(std::uint64_t manufacturerID);

protected:
    juce::String xinterfaceLogPrefix() const override { return "XDanteDevice->"; }
};
