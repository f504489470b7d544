#pragma once
// The design devices of the HTTP/JSON DSP family: a module component (points from the
// device's connectivity definition, no IO cards) joined with the device base. The family
// takes the pipeline of the device base as it is: its compile succeeds without outputs and
// its push sends nothing. The DSP device's only child is a DSP schematic from a template.
#include "design/XBaseDevice.h"

#include "model/XModuleConnectivityComponent.h"

class XDSPCompilableComponent;
class XDravikDeviceDefinition;

/** The family base; never made on its own. It writes the mapping attributes as the
    card-based devices do, and a loaded device always tries to map (no auto-map flag). */
class XCantorelleBasedDevice : public XFamilyDevice<XModuleConnectivityComponent>
{
public:
    /** The module component and the device part with the physical device; size 200 x 300. */
    explicit XCantorelleBasedDevice(XPhysicalDevice* device);
    ~XCantorelleBasedDevice() override = default;

    void XobjectInitialize() override;
    /** The module component into the target; the mapping is not cloned. */
    void XobjectClone(XBaseObject* target, bool flag) override;
    /** The component, then (mapped ID 1 or more) the mapping; a physical device not yet known
        leaves the stored ID and the load succeeds. */
    bool XloadXML(const juce::XmlElement* element) override;
    /** The module component's attributes, then MAPPED_DEVICE_ID and MAPPED_CONTROL_IP; the
        address is kept as text only: these devices are not controlled through it. */
    bool XloadXMLAttribute(const juce::XmlElement* element) override;
    bool XupdateXMLAttribute(juce::FileOutputStream* stream, bool flag2, bool flag3) override;
    bool XloadPropertyAttributes(XPropertyDataList& list, bool flag1, bool flag2) override;

    /** The definition's flag when it is a card-based device definition, else false. */
    bool XisSupportConfigMapping() override;
    /** The definition's physical model, else empty. */
    juce::String XgetDevicePhysicalModelName() override;
    /** The device base's mapping; a change marks the device modified. */
    bool XmapPhysicalDevice(long long id) override;
    bool XunMapPhysicalDevice() override;

    /** The three fixed system modules of the device's schematic (hardware, system, CPU),
        when its first child is one; else all three null. */
    void XgetSystemModules(XDSPCompilableComponent*& hardware, XDSPCompilableComponent*& system,
                           XDSPCompilableComponent*& cpu) const;

protected:
    /** The definition when it is a card-based device definition, else null. */
    const XDravikDeviceDefinition* xdravikDefinition() const;
    /** Writes the element: "\n<", the name, the component's XML, "\n</", the name, ">". */
    bool xupdateElement(juce::FileOutputStream* stream, const char* name, bool flag1, bool flag2, bool flag3);
};

/** The DSP device of the family, written as CANTORELLE_DSP_DEVICE. */
class XCantorelleDSPDevice : public XCantorelleBasedDevice
{
public:
    /** The schematic object a new device is given. */
    static constexpr OrvaneObjectID C_schematicObjectID = 130005;

    using XCantorelleBasedDevice::XCantorelleBasedDevice;
    ~XCantorelleDSPDevice() override = default;

    void XobjectClone(XBaseObject* target, bool flag) override;
    bool XupdateXML(juce::FileOutputStream* stream, bool flag1, bool flag2, bool flag3) override;
    /** The module component's change; true when it took it. */
    bool XupdatePropertyAttributes(OrvanePropertyID id, juce::var& value) override;
    /** The schematic of the definition's template; true when it was built. */
    bool XcreateDefaultChild() override;

    /** Builds the DSP schematic from the embedded template the definition names and adds it.
        Null, logged, when the schematic cannot be made, the definition names no template or
        the template does not load (nothing is added then). */
    XBaseObject* XcreateDefaultSchematic();
};
