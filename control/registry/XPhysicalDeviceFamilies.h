#pragma once
// The physical devices of the device families, each built by the factory under its object ID
// (XRegistryObjects.cpp) with the proxy of its family.
#include "registry/XDravikPhysicalDevice.h"
#include "registry/XDravikZVRIOPhysicalDevice.h"
#include "registry/XIP232PhysicalDevice.h"
#include "registry/XPellanorPhysicalDevice.h"

#define DRAVIK_PHYSICAL_DEVICE(name, base)                                                                             \
    class name : public base                                                                                           \
    {                                                                                                                  \
    public:                                                                                                            \
        using base::base;                                                                                              \
    };

// Dante devices and the devices of the HTTP family.
DRAVIK_PHYSICAL_DEVICE(XDantePhysicalDevice, XPhysicalDevice)
DRAVIK_PHYSICAL_DEVICE(XCantorelleDSPPhysicalDevice, XPhysicalDevice)

#undef DRAVIK_PHYSICAL_DEVICE
