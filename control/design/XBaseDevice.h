#pragma once
// The design devices of a project: each is a component (its XBaseObject part first) that also
// holds a container of its own design children (DSP schematic, panels, editors). A design
// device is mapped to the physical device it stands for, or to none (not owned: the
// registry keeps its devices). The factory gives every device the container checkers of its
// row. Devices of a family read their points by the device element-name tables, and every
// component inside a device learns the device's project ID, its own component ID.
#include "compilable/XSchematicHosts.h"

#include "model/XBaseContainer.h"
#include "model/XCardConnectivityComponent.h"
#include "model/XConnectivityComponent.h"

class XObjectDefinition;
class XPhysicalDevice;

/** The container part of a design device and the physical device it is mapped to. What its
    DSP schematic asks of it comes from the device's definition: the IO-buffer maxima and the
    processor name (0 and empty for a definition that names none). */
class XBaseDevice : public XBaseContainer, public XSchematicDevice
{
public:
    explicit XBaseDevice(XPhysicalDevice* device) : m_mappedDevice(device) {}
    ~XBaseDevice() override = default;

    XPhysicalDevice* XgetMappedPhysicalDevice() const { return m_mappedDevice; }

    std::uint16_t XgetDeviceMaxAudioIO() const override;
    std::uint16_t XgetDeviceMaxNetworkAudioIO() const override;
    std::uint16_t XgetDeviceMaxLogicIO() const override;
    std::uint16_t XgetDeviceMaxControlIO() const override;
    std::uint16_t XgetDeviceMaxTriggerIO() const override;
    std::uint16_t XgetDeviceMaxReservedIO() const override;
    juce::String XgetDevicePhysicalProcessorName() const override;

protected:
    /** The device's definition, or null. */
    virtual const XObjectDefinition* xdeviceDefinitionCache() const = 0;

private:
    XPhysicalDevice* m_mappedDevice;
};

/** The base of the design devices of one family: its connectivity part first (the component
    part), then the device part. */
template <class Connectivity>
class XFamilyDevice : public Connectivity, public XBaseDevice
{
public:
    explicit XFamilyDevice(XPhysicalDevice* device) : XBaseDevice(device) {}
    ~XFamilyDevice() override = default;

    /** The device's own component ID. */
    unsigned short XgetAssociatedDeviceProjectID() override { return this->XgetComponentID(); }
    juce::String XgetDeviceDisplayName() const override { return this->XgetComponentName(); }

protected:
    const XObjectDefinition* xdeviceDefinitionCache() const override { return this->XgetObjectDefinitionCache(); }
};

using XFamilyBaseDevice = XFamilyDevice<XConnectivityComponent>;

/** The consoles and processors of the older family. */
class XPellanorBaseDevice : public XFamilyBaseDevice
{
public:
    using XFamilyBaseDevice::XFamilyBaseDevice;
    /** The base initialisation, then the device element-name tables (length 11). */
    void XobjectInitialize() override;
};

/** The card-based devices of the own family, Dante devices and devices of other makers: their
    points come from the IO cards of their definition. Each class writes its points and cards
    inside its own element. */
class XDravikBaseDevice : public XFamilyDevice<XCardConnectivityComponent>
{
public:
    using XFamilyDevice::XFamilyDevice;
    /** The card component's initialisation, then the device element-name tables (length 11). */
    void XobjectInitialize() override;
    /** "\n<" and the class's element name, the card component's XML, "\n</", the name, ">". */
    bool XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3) override;
    /** The phantom-power budget of the device's definition; 0 without one. */
    std::uint16_t XgetDeviceMaxPhantom() const override;

protected:
    /** The element the device is written as. */
    virtual const char* xdeviceElementName() const = 0;
};

/** A card-based device class written as its element. */
#define DRAVIK_CARD_DEVICE(name, base, element)                                                                        \
    class name : public base                                                                                           \
    {                                                                                                                  \
    public:                                                                                                            \
        using base::base;                                                                                              \
                                                                                                                       \
    protected:                                                                                                         \
        const char* xdeviceElementName() const override { return element; }                                           \
    };

/** The devices on the Dante network; a Dante device offers the Dante counts of its master card. */
class XDanteDevice : public XDravikBaseDevice
{
public:
    using XDravikBaseDevice::XDravikBaseDevice;
    /** The base initialisation, then the Dante-master flag. */
    void XobjectInitialize() override;

protected:
    const char* xdeviceElementName() const override { return "DANTE_DEVICE"; }
};

/** A Dante device driven by a Lua driver: its master card takes the driver's channel counts. */
class XDanteLuaDevice : public XDanteDevice
{
public:
    using XDanteDevice::XDanteDevice;
    /** The definition's audio and network counts into the master card, then the card rebuild. */
    bool XreConstructIOPointsFromDefinition() override;
};

/** A Dante device that shows the connections of its channels. */
DRAVIK_CARD_DEVICE(XDanteConnectionDetailDevice, XDanteDevice, "DANTE_DEVICE")
DRAVIK_CARD_DEVICE(XDravikDSPDevice, XDravikBaseDevice, "DRAVIK_DSP_DEVICE")
DRAVIK_CARD_DEVICE(XDravikControlDevice, XDravikBaseDevice, "DRAVIK_CONTROL_DEVICE")
DRAVIK_CARD_DEVICE(XDravikZVRIODevice, XDravikBaseDevice, "DRAVIK_DSP_DEVICE")
DRAVIK_CARD_DEVICE(XTevrinDevice, XDravikBaseDevice, "TEVRIN_DEVICE")
/** The second wall-panel model: a wall controller of its own class. */
DRAVIK_CARD_DEVICE(XZVROmeldaDevice, XTevrinDevice, "TEVRIN_DEVICE")
/** A device driven by a protocol described in XML. */
DRAVIK_CARD_DEVICE(XGenericDevice, XDravikBaseDevice, "GENERIC_DEVICE")
/** A device driven by third-party text commands. */
DRAVIK_CARD_DEVICE(X3rdPartyDevice, XDravikBaseDevice, "THIRD_PARTY_DEVICE")

#undef DRAVIK_CARD_DEVICE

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
DRAVIK_DESIGN_DEVICE(XCantorelleDSPDevice, XCantorelleBasedDevice)

#undef DRAVIK_DESIGN_DEVICE
