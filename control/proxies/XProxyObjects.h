#pragma once
// The factory rows of this layer.

/** Device proxies 300000 to 300016, built with the data as XDeviceID (taken over), and the
    DSP parameter proxies 310001 to 310004; no family code. Also makes the parameter proxies
    the source of the device values the compilable modules read back. Calling it again
    changes nothing. */
void XregisterProxyObjects();
