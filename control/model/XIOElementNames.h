#pragma once
// The three element-name tables a connectivity component reads its points by (the tables
// themselves are XIO's: DSP modules, control-logic blocks, system-diagram boxes and design
// devices), bundled so that each kind of component names its set in one call.
#include <juce_core/juce_core.h>

/** The three tables and their common length; no tables and length 0 for a component that
    reads no point elements. */
struct XIOElementNameTables
{
    const juce::String* input = nullptr;
    const juce::String* output = nullptr;
    const juce::String* inputOutput = nullptr;
    int count = 0;

    static XIOElementNameTables XforDSPModules();
    static XIOElementNameTables XforControlLogicBlocks();
    static XIOElementNameTables XforSystemComponents();
    static XIOElementNameTables XforDevices();
};
