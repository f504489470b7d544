// The physical device of the HTTP/JSON DSP family: the registry makes it only for a proxy that
// holds its model definition, and it reads the definition and the schematic image its proxy
// keeps; a device wrapping any other proxy answers nothing.
#include "RegistryTestSupport.h"

#include "foundation/XMessageThreadLock.h"
#include "identity/XCantorelleDeviceID.h"
#include "registry/XCantorelleDSPPhysicalDevice.h"
#include "registry/XDantePhysicalDevice.h"
#include "registry/XIP232PhysicalDevice.h"
#include "registry/XPellanorPhysicalDevice.h"

#include <gmock/gmock.h>

using namespace dravik::test;
using testing::Contains;

namespace
{
constexpr std::uint64_t C_deviceID = 0x001DC1000C01ULL;

/** A Cantorelle DSP proxy whose schematic image the test can set, as the came-online work
    does with the device's control list. */
class XImageProxy : public XCantorelleDSPDeviceProxy
{
public:
    using XCantorelleDSPDeviceProxy::XCantorelleDSPDeviceProxy;
    using XCantorelleDSPDeviceProxy::xkeepSchematicImage;
};

std::unique_ptr<XImageProxy> cantorelleProxy(std::uint64_t id, bool withDefinition)
{
    auto* identity = new XCantorelleDeviceID();
    identity->XsetDeviceID(id);
    identity->XsetDeviceName("Rack");
    identity->XsetDeviceModelName("CANTORELLE DSP16");
    auto proxy = std::make_unique<XImageProxy>(identity);
    if (withDefinition)
        proxy->XsetDeviceDefinitionCache(definitionFor("DRAVIK MOSK1"));
    return proxy;
}

class CantorellePhysical : public RegistryTest
{
};
} // namespace

TEST_F(CantorellePhysical, TheRegistryMakesItOnlyForAProxyWithItsModelDefinition)
{
    XPhysicalDeviceManager registry;
    auto bare = cantorelleProxy(C_deviceID, false);
    const auto lines = capturedLog([&] {
        const XMessageThreadLock lock(nullptr);
        registry.XproxyAddedHandler(bare.get());
    });
    EXPECT_THAT(lines, Contains(errorLine("XPhysicalDeviceManager::XproxyAddedHandler: Cantorelle DSP Device Definition is null. Abort Adding Device!")));
    EXPECT_EQ(registry.XgetDevice(static_cast<long long>(C_deviceID)), nullptr);

    auto defined = cantorelleProxy(C_deviceID + 1, true);
    {
        const XMessageThreadLock lock(nullptr);
        registry.XproxyAddedHandler(defined.get());
    }
    auto* device = dynamic_cast<XCantorelleDSPPhysicalDevice*>(registry.XgetDevice(static_cast<long long>(C_deviceID + 1)));
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->XgetObjectID(), 320015);
    EXPECT_EQ(device->XgetNetworkViewGUIObjectID(), 410013);
    EXPECT_EQ(device->XgetDeviceDefinitionCache(), definitionFor("DRAVIK MOSK1"));
    {
        const XMessageThreadLock lock(nullptr);
        registry.XproxyRemovedHandler(defined.get());
    }
    EXPECT_EQ(registry.XgetDevice(static_cast<long long>(C_deviceID + 1)), nullptr);
}

TEST_F(CantorellePhysical, TheSchematicImageIsTheProxysAtTheTimeOfTheCall)
{
    auto proxy = cantorelleProxy(C_deviceID, true);
    auto held = makeMessageLocked<XCantorelleDSPPhysicalDevice>(proxy.get());
    XCantorelleDSPPhysicalDevice& device = *held;
    std::uint32_t size = 99;
    EXPECT_EQ(device.XgetPhysicalDeviceSchematicBuffer(&size), nullptr);
    EXPECT_EQ(size, 0u);

    const std::string list = R"([{"name":"Gain","size":"2"}])";
    proxy->xkeepSchematicImage(list);
    const unsigned char* image = device.XgetPhysicalDeviceSchematicBuffer(&size);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image), size), list);
    EXPECT_EQ(device.XgetPhysicalDeviceSchematicFileName(), proxy->XgetDeviceSchematicFileName());
    EXPECT_EQ(device.XgetPhysicalDeviceSchematicBuffer(nullptr), image);
}

TEST_F(CantorellePhysical, AroundAnotherProxyItAnswersNothing)
{
    auto other = proxyOfClass(300007, C_deviceID, "Host");
    for (XDeviceProxy* proxy : { other.get(), static_cast<XDeviceProxy*>(nullptr) })
    {
        auto held = makeMessageLocked<XCantorelleDSPPhysicalDevice>(proxy);
        XCantorelleDSPPhysicalDevice& device = *held;
        std::uint32_t size = 99;
        EXPECT_EQ(device.XgetDeviceDefinitionCache(), nullptr);
        EXPECT_EQ(device.XgetPhysicalDeviceSchematicBuffer(&size), nullptr);
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(device.XgetPhysicalDeviceSchematicFileName(), "");
        EXPECT_EQ(device.XgetNetworkViewGUIObjectID(), 410013);
    }
}

// The size each physical device shows in the network view: the Cantorelle device keeps the one
// of the base class, where the Pellanor family, the Dante device and the serial gateway set
// their own.
TEST(CantorellePhysicalSize, TheCantorelleDeviceKeepsTheSizeOfTheBaseClass)
{
    struct Case
    {
        const char* name;
        std::unique_ptr<XPhysicalDevice> device;
        int width, height;
    };
    Case cases[] = {
        { "XPhysicalDevice", std::make_unique<XPhysicalDevice>(nullptr), 200, 300 },
        { "XCantorelleDSPPhysicalDevice", std::make_unique<XCantorelleDSPPhysicalDevice>(nullptr), 200, 300 },
        { "XPellanorPhysicalDevice", std::make_unique<XPellanorPhysicalDevice>(nullptr), 250, 120 },
        { "XDantePhysicalDevice", std::make_unique<XDantePhysicalDevice>(nullptr), 250, 120 },
        { "XIP232PhysicalDevice", std::make_unique<XIP232PhysicalDevice>(nullptr), 250, 120 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.device->XgetComponentWidth(), c.width) << c.name;
        EXPECT_EQ(c.device->XgetComponentHeight(), c.height) << c.name;
    }
}
