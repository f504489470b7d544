#include "registry/XRegistryObjects.h"

#include "registry/XPhysicalDeviceFamilies.h"

#include "proxies/XDeviceProxy.h"

#include "model/XObjectFactory.h"

namespace
{
template <class T>
XObjectFactoryRow physicalDevice(OrvaneObjectID id, int family)
{
    return XObjectFactory::XclassRowWithData<T, XDeviceProxy>(id, id, family);
}
} // namespace

void XregisterRegistryObjects()
{
    // Several classes share a device family: the site master with the PC panel, the other
    // maker's controller with the control device, the second wall panel with the first.
    XObjectFactory::XaddRows({
        physicalDevice<XPhysicalDevice>(320000, 400000),
        physicalDevice<XPellanorPhysicalDevice>(320001, 400001),
        physicalDevice<XPellanorDSPPhysicalDevice>(320002, 400002),
        physicalDevice<XPellanorMiniPhysicalDevice>(320003, 400003),
        physicalDevice<XPellanorTouchPhysicalDevice>(320004, 400004),
        physicalDevice<XPellanorPCPhysicalDevice>(320005, 400005),
        physicalDevice<XPellanorSMPhysicalDevice>(320006, 400005),
        physicalDevice<XDantePhysicalDevice>(320007, 400007),
        physicalDevice<XDravikDSPPhysicalDevice>(320008, 400008),
        physicalDevice<XDravikControlPhysicalDevice>(320009, 400009),
        physicalDevice<XIP232PhysicalDevice>(320010, 400011),
        physicalDevice<XLorrinPhysicalDevice>(320011, 400009),
        physicalDevice<XTevrinPhysicalDevice>(320012, 400013),
        physicalDevice<XDravikZVRIOPhysicalDevice>(320013, 400014),
        physicalDevice<XZVROmeldaPhysicalDevice>(320014, 400013),
        physicalDevice<XCantorelleDSPPhysicalDevice>(320015, 400015),
    });
}
