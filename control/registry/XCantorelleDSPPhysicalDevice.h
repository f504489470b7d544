#pragma once
// The physical device of a DSP processor of the HTTP/JSON family: the model definition and the
// schematic file its proxy keeps; everything else is the base's.
#include "registry/XPhysicalDevice.h"

#include "proxies/XCantorelleDeviceProxy.h"

class XCantorelleDSPPhysicalDevice : public XPhysicalDevice
{
public:
    static constexpr int C_networkViewGUIObjectID = 410013;

    explicit XCantorelleDSPPhysicalDevice(XDeviceProxy* proxy);

    int XgetNetworkViewGUIObjectID() const override { return C_networkViewGUIObjectID; }
    XDravikDeviceDefinition* XgetDeviceDefinitionCache() const;
    juce::String XgetPhysicalDeviceSchematicFileName() const;
    const unsigned char* XgetPhysicalDeviceSchematicBuffer(std::uint32_t* size) const;

private:
    XCantorelleDSPDeviceProxy* xdsp() const { return dynamic_cast<XCantorelleDSPDeviceProxy*>(XgetDeviceProxy()); }
};
