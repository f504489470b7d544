#pragma once
// The design devices of a project: each is a component (its XBaseObject part first) that also
// holds a container of its own design children (DSP schematic, panels, editors). A design
// device is mapped to the physical device it stands for, or to none (not owned: the
// registry keeps its devices). The factory gives every device the container checkers of its
// row. Devices of a family read their points by the device element-name tables, and every
// component inside a device learns the device's project ID, its own component ID.
#include "model/XBaseContainer.h"
#include "model/XConnectivityComponent.h"

class XPhysicalDevice;

/** The container part of a design device and the physical device it is mapped to. */
class XBaseDevice : public XBaseContainer
{
public:
    explicit XBaseDevice(XPhysicalDevice* device) : m_mappedDevice(device) {}
    ~XBaseDevice() override = default;

    XPhysicalDevice* XgetMappedPhysicalDevice() const { return m_mappedDevice; }

private:
    XPhysicalDevice* m_mappedDevice;
};

/** The base of the design devices of one family: component part, then the device part. */
class XFamilyBaseDevice : public XConnectivityComponent, public XBaseDevice
{
public:
    explicit XFamilyBaseDevice(XPhysicalDevice* device) : XBaseDevice(device) {}
    ~XFamilyBaseDevice() override = default;

    /** The device's own component ID. */
    unsigned short XgetAssociatedDeviceProjectID() override { return XgetComponentID(); }
};

/** The consoles and processors of the older family. */
class XPellanorBaseDevice : public XFamilyBaseDevice
{
public:
    using XFamilyBaseDevice::XFamilyBaseDevice;
    /** The base initialisation, then the device element-name tables (length 11). */
    void XobjectInitialize() override;
};

/** The card-based devices of the own family, Dante devices and devices of other makers. */
class XDravikBaseDevice : public XFamilyBaseDevice
{
public:
    using XFamilyBaseDevice::XFamilyBaseDevice;
    /** The base initialisation, then the device element-name tables (length 11). */
    void XobjectInitialize() override;
};

/** The HTTP/JSON DSPs: they read no point elements (their points come from their definition). */
class XCantorelleBasedDevice : public XFamilyBaseDevice
{
public:
    using XFamilyBaseDevice::XFamilyBaseDevice;
};

#define DRAVIK_DESIGN_DEVICE(name, base)                                                                               \
    class name : public base                                                                                           \
    {                                                                                                                  \
    public:                                                                                                            \
        using base::base;                                                                                              \
    };

DRAVIK_DESIGN_DEVICE(XQuorrelDevice, XPellanorBaseDevice)
DRAVIK_DESIGN_DEVICE(XPellanorDSPDevice, XPellanorBaseDevice)
DRAVIK_DESIGN_DEVICE(XPellanorMiniDevice, XPellanorBaseDevice)
DRAVIK_DESIGN_DEVICE(XPellanorTouchDevice, XPellanorBaseDevice)
DRAVIK_DESIGN_DEVICE(XPellanorPCDevice, XPellanorBaseDevice)
DRAVIK_DESIGN_DEVICE(XPellanorSMDevice, XPellanorBaseDevice)
DRAVIK_DESIGN_DEVICE(XDanteDevice, XDravikBaseDevice)
/** A Dante device driven by a Lua driver. */
DRAVIK_DESIGN_DEVICE(XDanteLuaDevice, XDanteDevice)
/** A Dante device that shows the connections of its channels. */
DRAVIK_DESIGN_DEVICE(XDanteConnectionDetailDevice, XDanteDevice)
DRAVIK_DESIGN_DEVICE(XDravikDSPDevice, XDravikBaseDevice)
DRAVIK_DESIGN_DEVICE(XDravikControlDevice, XDravikBaseDevice)
DRAVIK_DESIGN_DEVICE(XDravikZVRIODevice, XDravikBaseDevice)
DRAVIK_DESIGN_DEVICE(XTevrinDevice, XDravikBaseDevice)
/** The second wall-panel model: a wall controller of its own class. */
DRAVIK_DESIGN_DEVICE(XZVROmeldaDevice, XTevrinDevice)
/** A device driven by a protocol described in XML. */
DRAVIK_DESIGN_DEVICE(XGenericDevice, XDravikBaseDevice)
/** A device driven by third-party text commands. */
DRAVIK_DESIGN_DEVICE(X3rdPartyDevice, XDravikBaseDevice)
DRAVIK_DESIGN_DEVICE(XCantorelleDSPDevice, XCantorelleBasedDevice)

#undef DRAVIK_DESIGN_DEVICE
