#pragma once
// What the DSP schematic needs of the objects above it: the design device that owns it (its IO
// maxima, processor and phantom-power budget) and the project it belongs to (its preset names).
// The design device and the project document implement these in their own folders; the
// schematic only ever sees them through these two interfaces.
#include <juce_core/juce_core.h>

#include <cstdint>

/** The design device a DSP schematic is compiled and validated for. */
class XSchematicDevice
{
public:
    virtual ~XSchematicDevice() = default;

    // The maxima of the device's IO-buffer ranges (0 when the device's definition names none).
    virtual std::uint16_t XgetDeviceMaxAudioIO() const = 0;
    virtual std::uint16_t XgetDeviceMaxNetworkAudioIO() const = 0;
    virtual std::uint16_t XgetDeviceMaxLogicIO() const = 0;
    virtual std::uint16_t XgetDeviceMaxControlIO() const = 0;
    virtual std::uint16_t XgetDeviceMaxTriggerIO() const = 0;
    virtual std::uint16_t XgetDeviceMaxReservedIO() const = 0;
    /** The processor the DSP modules are checked against. */
    virtual juce::String XgetDevicePhysicalProcessorName() const = 0;
    /** The number of phantom-powered inputs the device can feed at once; 0 where the device
        has no such budget, and then no phantom figure is worked out. */
    virtual std::uint16_t XgetDeviceMaxPhantom() const { return 0; }
    /** The name the user gave the device, for the texts shown to the user. */
    virtual juce::String XgetDeviceDisplayName() const = 0;
};

/** The project a schematic belongs to, as far as its presets go. */
class XSchematicProject
{
public:
    virtual ~XSchematicProject() = default;

    /** The preset names indexed by preset number (an empty name: no such preset); null when
        the project has no preset names. */
    virtual const juce::StringArray* XgetProjectPresetNames() const = 0;
};
