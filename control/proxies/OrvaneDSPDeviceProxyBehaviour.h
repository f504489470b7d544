#pragma once
// What a DSP device proxy reads when its device comes online. The Pellanor and the Dravik
// proxy managers each keep their own setting of it; one enum, so that a file that works with
// both families (the DSP parameter proxies) can see both managers.
enum OrvaneDSPDeviceProxyBehaviour : int
{
    // The whole current-value buffer, with a full check of netlist, schematic and presets.
    OrvaneDSPDeviceProxyBehaviour_FullRead = 0,
    OrvaneDSPDeviceProxyBehaviour_ReadAll = 0,
    // Only the parameters that have a referenced parameter proxy, one by one.
    OrvaneDSPDeviceProxyBehaviour_PartialRead = 1,
    OrvaneDSPDeviceProxyBehaviour_ReadProxied = 1
};
