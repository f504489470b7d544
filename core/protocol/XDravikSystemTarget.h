#pragma once
// Numbers of the fixed system targets of the Dravik protocol. A number is the row of its text
// in XDravikMessage::C_systemTarget; code names a target by it and switches on a received
// target after looking the text up. The texts are in XDravikSystemTargetList.h.
#include <cstdint>

enum OrvaneSystemTargetID : uint32_t
{
#define DRAVIK_SYSTEM_TARGET(id, text) id,
#include "protocol/XDravikSystemTargetList.h"
#undef DRAVIK_SYSTEM_TARGET

    /** One past the last row: the answer of a lookup that found no system target. */
    DravikTarget_NotFound
};

/** Number of rows of the system-target table (729). */
constexpr uint32_t C_systemTargetCount = DravikTarget_NotFound;

/** The kind of a target by its prefix (XDravikMessage::XdetermineTargetType). */
enum OrvaneDravikTargetType : uint8_t
{
    DravikTargetType_Internal = 0,   // "/Int/"
    DravikTargetType_System = 1,     // "/Sys/"
    DravikTargetType_Device = 2,     // "/Dev/"
    DravikTargetType_DSPText = 3,    // "/DSP/": DSP parameter, value as text
    DravikTargetType_DSPBinary = 4,  // "/D_B/": DSP parameter, value as binary text
    DravikTargetType_Controller = 5, // "/CTL": controller parameter
    DravikTargetType_Other = 6       // anything else, every "/CPU/" target included
};
