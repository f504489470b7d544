#pragma once
// The physical devices of the device families, each built by the factory under its object ID
// (XRegistryObjects.cpp) with the proxy of its family.
#include "registry/XIP232PhysicalDevice.h"
#include "registry/XPellanorPhysicalDevice.h"

#define DRAVIK_PHYSICAL_DEVICE(name, base)                                                                             \
    class name : public base                                                                                           \
    {                                                                                                                  \
    public:                                                                                                            \
        using base::base;                                                                                              \
    };

// The own family's devices, Dante devices and the devices of other makers.
DRAVIK_PHYSICAL_DEVICE(XDantePhysicalDevice, XPhysicalDevice)
DRAVIK_PHYSICAL_DEVICE(XDravikDSPPhysicalDevice, XPhysicalDevice)
DRAVIK_PHYSICAL_DEVICE(XLorrinPhysicalDevice, XPhysicalDevice)
DRAVIK_PHYSICAL_DEVICE(XTevrinPhysicalDevice, XPhysicalDevice)
/** The second wall-panel model is a wall controller of its own name. */
DRAVIK_PHYSICAL_DEVICE(XZVROmeldaPhysicalDevice, XTevrinPhysicalDevice)
DRAVIK_PHYSICAL_DEVICE(XDravikZVRIOPhysicalDevice, XPhysicalDevice)
DRAVIK_PHYSICAL_DEVICE(XCantorelleDSPPhysicalDevice, XPhysicalDevice)

#undef DRAVIK_PHYSICAL_DEVICE
