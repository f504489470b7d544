#pragma once
// The device a DSP schematic of the fixture library is compiled for: the IO ranges of the
// fixture processor "SHARC_2C" (tests/control/resources/DSPModuleFixtureLibrary.xml).
#include "compilable/XSchematicHosts.h"

namespace dravik::test
{
class XFixtureSchematicDevice : public XSchematicDevice
{
public:
    std::uint16_t XgetDeviceMaxAudioIO() const override { return 64; }
    std::uint16_t XgetDeviceMaxNetworkAudioIO() const override { return 32; }
    std::uint16_t XgetDeviceMaxLogicIO() const override { return 16; }
    std::uint16_t XgetDeviceMaxControlIO() const override { return 8; }
    std::uint16_t XgetDeviceMaxTriggerIO() const override { return 4; }
    std::uint16_t XgetDeviceMaxReservedIO() const override { return 2; }
    juce::String XgetDevicePhysicalProcessorName() const override { return processor; }
    std::uint16_t XgetDeviceMaxPhantom() const override { return phantom; }
    juce::String XgetDeviceDisplayName() const override { return "Rack 1"; }

    juce::String processor = "SHARC_2C";
    std::uint16_t phantom = 0;
};
} // namespace dravik::test
