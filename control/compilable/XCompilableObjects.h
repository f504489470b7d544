#pragma once
// The factory rows of this layer.

/** DSP blocks and DSP card modules (families 500000, 500001, 500002, 500003, 500007,
    500008), the DSP schematic (130005, both checkers), module presets (230000), third-party
    control lists (230003) and DSP editing attributes (231002). Calling it again changes
    nothing. */
void XregisterCompilableObjects();
