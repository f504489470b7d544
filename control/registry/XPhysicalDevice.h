#pragma once
// A device of the physical-device registry: a named component wrapping the proxy of a device
// found on the network (not owned: the proxy manager keeps its proxies). Without a proxy the
// device stays offline. Design devices are mapped to physical devices.
#include "model/XNamedComponent.h"

class XDeviceProxy;

class XPhysicalDevice : public XNamedComponent
{
public:
    explicit XPhysicalDevice(XDeviceProxy* proxy) : m_proxy(proxy) {}
    ~XPhysicalDevice() override = default;

    XDeviceProxy* XgetDeviceProxy() const { return m_proxy; }

private:
    XDeviceProxy* m_proxy;
};

#define DRAVIK_PHYSICAL_DEVICE(name, base)                                                                             \
    class name : public base                                                                                           \
    {                                                                                                                  \
    public:                                                                                                            \
        using base::base;                                                                                              \
    };

/** The devices of the older family. */
DRAVIK_PHYSICAL_DEVICE(XPellanorPhysicalDevice, XPhysicalDevice)
DRAVIK_PHYSICAL_DEVICE(XPellanorDSPPhysicalDevice, XPellanorPhysicalDevice)
DRAVIK_PHYSICAL_DEVICE(XPellanorMiniPhysicalDevice, XPellanorPhysicalDevice)
DRAVIK_PHYSICAL_DEVICE(XPellanorTouchPhysicalDevice, XPellanorPhysicalDevice)
DRAVIK_PHYSICAL_DEVICE(XPellanorPCPhysicalDevice, XPellanorPhysicalDevice)
DRAVIK_PHYSICAL_DEVICE(XPellanorSMPhysicalDevice, XPellanorPhysicalDevice)
// The own family's devices, Dante devices and the devices of other makers.
DRAVIK_PHYSICAL_DEVICE(XDantePhysicalDevice, XPhysicalDevice)
DRAVIK_PHYSICAL_DEVICE(XDravikDSPPhysicalDevice, XPhysicalDevice)
DRAVIK_PHYSICAL_DEVICE(XDravikControlPhysicalDevice, XPhysicalDevice)
DRAVIK_PHYSICAL_DEVICE(XIP232PhysicalDevice, XPhysicalDevice)
DRAVIK_PHYSICAL_DEVICE(XLorrinPhysicalDevice, XPhysicalDevice)
DRAVIK_PHYSICAL_DEVICE(XTevrinPhysicalDevice, XPhysicalDevice)
/** The second wall-panel model is a wall controller of its own name. */
DRAVIK_PHYSICAL_DEVICE(XZVROmeldaPhysicalDevice, XTevrinPhysicalDevice)
DRAVIK_PHYSICAL_DEVICE(XDravikZVRIOPhysicalDevice, XPhysicalDevice)
DRAVIK_PHYSICAL_DEVICE(XCantorelleDSPPhysicalDevice, XPhysicalDevice)

#undef DRAVIK_PHYSICAL_DEVICE
