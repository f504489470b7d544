#pragma once
// The factory rows of this layer.

/** The control panel containers (130003 to 130027 and the small panels 210000 to 210005),
    none with a checker. Calling it again changes nothing. */
void XregisterPanelObjects();
