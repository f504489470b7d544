#include "registry/XDantePhysicalDevice.h"

#include <array>

namespace
{
/** A manufacturer code packed into 64 bits, its first character in the lowest byte. */
constexpr std::uint64_t lowFirst(const char* code)
{
    std::uint64_t id = 0;
    for (int i = 0; code[i] != 0 && i < 8; ++i)
        id |= static_cast<std::uint64_t>(static_cast<unsigned char>(code[i])) << (8 * i);
    return id;
}

/** The same with the first character in the highest byte, zero bytes after the code. */
constexpr std::uint64_t highFirst(const char* code)
{
    std::uint64_t id = 0;
    for (int i = 0; code[i] != 0 && i < 8; ++i)
        id |= static_cast<std::uint64_t>(static_cast<unsigned char>(code[i])) << (8 * (7 - i));
    return id;
}

struct VendorLogo
{
    std::uint64_t manufacturerID;
    const char* logo;
};

// Makers report their code in either packing; some makers appear in both.
constexpr std::array<VendorLogo, 9> C_vendorLogos { {
    { lowFirst("Orvane"), "device_orvane_png" },
    { highFirst("Ashly"), "device_ashley_png" },
    { lowFirst("Yamaha"), "device_yamaha_png" },
    { highFirst("Bose"), "device_bose_png" },
    { lowFirst("RDL"), "device_rdl_png" },
    { lowFirst("Ashly"), "device_ashley_png" },
    { lowFirst("Powersft"), "device_powersoft_png" },
    { lowFirst("AtteroT"), "device_atterotech_png" },
    { highFirst("KArray"), "device_karray_png" },
} };
static_assert(highFirst("Bose") == 0x426F736500000000ULL && lowFirst("RDL") == 0x4C4452ULL, "packing of the codes");
} // namespace

XDantePhysicalDevice::XDantePhysicalDevice(XDeviceProxy* proxy) : XPhysicalDevice(proxy)
{
    XsetComponentSize(250, 120);
}

juce::String XDantePhysicalDevice::XgetDanteVendorLogoImageName(std::uint64_t manufacturerID)
{
    for (const auto& row : C_vendorLogos)
        if (row.manufacturerID == manufacturerID)
            return row.logo;
    return {};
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
        const auto logo = XgetDanteVendorLogoImageName(manufacturer);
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
