#pragma once
// The factory rows of this layer.

/** The control-logic blocks 800000 to 800800, one class per ID (family 500005 for the three
    IO modules, 500006 for the three feedback blocks, 500004 for the others; the IDs between
    them are unknown), the Lua driver container (130026, no checker) and the control
    schematic (130022, no checker). Calling it again changes nothing. */
void XregisterModuleObjects();
