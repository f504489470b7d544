#pragma once
// The two numbers that tell how a parameter of the system's own devices is reached: the DSP
// platform of the device, and the kind of target the parameter lives under on that device.
// Both travel as plain decimal numbers (XML attributes DSP_TYPE and DVK_PROC_T), so any
// 32-bit value may be held; only the named ones have a meaning.
#include <cstdint>

/** DSP platform of a device, schematic, module or parameter. */
enum OrvaneDSPType : int32_t
{
    OrvaneDSPType_Pellanor = 0, // the older family
    OrvaneDSPType_Dravik = 1    // the current family
};

/** Kind of target a parameter of a current-family device is reached through. */
enum XDravikProcessType : int32_t
{
    DravikProcessType_DSP = 0,     // "/DSP/" targets
    DravikProcessType_Control = 1, // "/CTL/" targets of the control engine
    DravikProcessType_Binary = 2   // "/D_B/" targets holding byte data
};
