#pragma once
// The element names under which the IO points of a component are stored, one table per side
// (inputs, outputs, in/outs) for each kind of component that owns points: DSP modules,
// control-logic blocks, system-diagram boxes and design devices. A connectivity component
// points at the three tables of its kind and reads a child element as a point only when its
// name is in one of them. The system and the device tables hold the same names but are
// separate arrays. No table holds the names of Dante connection-detail points.
#include <juce_core/juce_core.h>

struct XIOElementNames
{
    static constexpr int C_DSPTableLength = 9;
    static constexpr int C_CTLTableLength = 3;
    static constexpr int C_SystemTableLength = 11;
    static constexpr int C_DeviceTableLength = 11;

    static const juce::String C_DSPAllowedInputIO[C_DSPTableLength];
    static const juce::String C_DSPAllowedOutputIO[C_DSPTableLength];
    /** Six names, then three empty entries: the physical points have no in/out kind. */
    static const juce::String C_DSPAllowedInputOutputIO[C_DSPTableLength];
    static const juce::String C_CTLAllowedInputIO[C_CTLTableLength];
    static const juce::String C_CTLAllowedOutputIO[C_CTLTableLength];
    static const juce::String C_CTLAllowedInputOutputIO[C_CTLTableLength];
    static const juce::String C_SystemAllowedInputIO[C_SystemTableLength];
    static const juce::String C_SystemAllowedOutputIO[C_SystemTableLength];
    static const juce::String C_SystemAllowedInputOutputIO[C_SystemTableLength];
    static const juce::String C_DeviceAllowedInputIO[C_DeviceTableLength];
    static const juce::String C_DeviceAllowedOutputIO[C_DeviceTableLength];
    static const juce::String C_DeviceAllowedInputOutputIO[C_DeviceTableLength];
};
