#pragma once
// The factory rows of this layer.

/** The design devices, built with the data as XPhysicalDevice (null: not mapped), with the
    family code and the checkers of their device family, including the touch panel device
    at 130012. Calling it again changes nothing. */
void XregisterDesignObjects();
