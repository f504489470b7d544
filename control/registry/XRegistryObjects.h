#pragma once
// The factory rows of this layer.

/** Physical devices 320000 to 320015, built with the data as XDeviceProxy, with the family
    code of their device family. Calling it again changes nothing. */
void XregisterRegistryObjects();
