#include "registry/XCantorelleDSPPhysicalDevice.h"

XCantorelleDSPPhysicalDevice::XCantorelleDSPPhysicalDevice(XDeviceProxy* proxy) : XPhysicalDevice(proxy) {}

XDravikDeviceDefinition* XCantorelleDSPPhysicalDevice::XgetDeviceDefinitionCache() const
{
    auto* proxy = xdsp();
    return proxy != nullptr ? proxy->XgetDeviceDefinitionCache() : nullptr;
}

juce::String XCantorelleDSPPhysicalDevice::XgetPhysicalDeviceSchematicFileName() const
{
    auto* proxy = xdsp();
    return proxy != nullptr ? proxy->XgetDeviceSchematicFileName() : juce::String();
}

const unsigned char* XCantorelleDSPPhysicalDevice::XgetPhysicalDeviceSchematicBuffer(std::uint32_t* size) const
{
    auto* proxy = xdsp();
    std::uint32_t length = 0;
    const unsigned char* bytes = proxy != nullptr ? proxy->XgetDeviceSchematicBuffer(length) : nullptr;
    if (size != nullptr)
        *size = bytes != nullptr ? length : 0;
    return bytes;
}
