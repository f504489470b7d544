#pragma once
// What a Pellanor DSP proxy needs to apply a current-value buffer, for the tests with and without
// a network: a netlist in the proxy's mirror whose parameter table names the parameters, and a
// buffer of the layout the device sends.
#include "image/XDSPPellanorNetlist.h"
#include "proxies/XPellanorDSPDeviceProxy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace dravik::test
{
/** Fills the proxy's netlist with one core whose parameter table holds the perm IDs given
    (channel 1, aux 0, parameter 2, module type 0). */
inline void pellanorNetlistWith(XPellanorDSPDeviceProxy& proxy, std::uint64_t device, const std::vector<std::uint16_t>& permIDs)
{
    XDSPOrvaneNetlist* netlist = nullptr;
    XDSPOrvaneSchematic* schematic = nullptr;
    XDSPOrvanePreset* presets = nullptr;
    proxy.XobtainDeviceSchematicAndPresetData(netlist, schematic, presets);
    auto* image = dynamic_cast<XDSPPellanorNetlist*>(netlist);
    ASSERT_NE(image, nullptr);
    image->XinitializeNetlistHeader(device, 1);
    image->XsetHeaderNumOfModule(0, static_cast<std::uint16_t>(permIDs.size()));
    for (const auto perm : permIDs)
    {
        ASSERT_TRUE(image->XwriteModuleNumber(perm));
        ASSERT_TRUE(image->XwriteChannelNumber(1));
        ASSERT_TRUE(image->XwriteAuxNumber(0));
        ASSERT_TRUE(image->XwriteParamNumber(2));
        ASSERT_TRUE(image->XwriteModTye(0));
    }
    // The counts are taken from the buffer, as after a read from the device.
    unsigned int size = 0;
    ASSERT_NE(image->XgetEntireNetlistBuffer(size), nullptr);
    image->XUpdateCacheFromBuffer(size);
    ASSERT_EQ(image->XgetTotalNumberOfModules(), permIDs.size());
}

/** A current-value buffer with the values of parameter index 0, 1 ...; enabled 0 means the
    values are enabled. */
inline std::vector<unsigned char> pellanorValueBuffer(const std::vector<std::int32_t>& values, unsigned char enabled = 0)
{
    std::vector<unsigned char> buffer(XPellanorDSPDeviceProxy::C_currentValueBufferSize, 0);
    buffer[0] = enabled;
    for (size_t i = 0; i < values.size(); ++i)
    {
        const auto v = static_cast<std::uint32_t>(values[i]);
        auto* at = buffer.data() + XPellanorDSPDeviceProxy::C_currentValueOffset + 4 * i;
        at[0] = static_cast<unsigned char>(v >> 24);
        at[1] = static_cast<unsigned char>(v >> 16);
        at[2] = static_cast<unsigned char>(v >> 8);
        at[3] = static_cast<unsigned char>(v);
    }
    return buffer;
}
} // namespace dravik::test
