// A Dante connection-detail device on a physical device that carries a Dante module: it is a
// module inside an older-family device only when the device's own proxy is not of the platform
// family.
#include "../model/ModelTestSupport.h"
#include "../registry/RegistryTestSupport.h"

#include "design/XDanteDevice.h"
#include "proxies/XDanteDeviceProxy.h"

#include <gtest/gtest.h>

using namespace dravik::test;

namespace
{
// Keeps the module proxies that the cases attach alive for the whole test, because the cases pass
// them on as raw pointers.
class DanteDetailHostTest : public RegistryTest
{
protected:
    void TearDown() override
    {
        // The proxies go first, while what RegistryTest set up for them still stands.
        proxies.clear();
        RegistryTest::TearDown();
    }

    // Returns a raw pointer to a new module proxy; proxies stays its owner until TearDown, so the
    // caller must not delete it.
    XDanteDeviceProxy* module(std::uint64_t id)
    {
        auto* identity = new XDanteDeviceID();
        identity->XsetDeviceID(id);
        identity->XsetDeviceName("Module");
        auto proxy = makeMessageLocked<XDanteDeviceProxy>(identity);
        auto* kept = proxy.get();
        proxies.push_back(std::move(proxy));
        return kept;
    }

    std::vector<MessageLocked<XDeviceProxy>> proxies;
};

TEST_F(DanteDetailHostTest, AModuleIsOfAnOlderFamilyDeviceOnlyWhenItsHostIsNoPlatformDevice)
{
    const struct
    {
        int proxyClass;
        bool older;
    } cases[] = { { 300002, true }, { 300007, false } };
    std::uint64_t id = 0x001DC1000201ULL;
    for (const auto& c : cases)
    {
        auto host = proxyOfClass(c.proxyClass, id++, "Host");
        ASSERT_NE(host, nullptr);
        auto owned = makeMessageLocked<XPhysicalDevice>(host.get());
        XPhysicalDevice& physical = *owned;
        // The id++ above has already run, so module and host differ: the first host gets
        // 0x001DC1000201 and its module 0x8000001DC1000302.
        physical.XsetDanteAuxDeviceProxy(module(0x8000000000000100ULL + id));
        XDanteConnectionDetailDevice device(&physical);
        device.XobjectInitialize();

        XPhysicalDevice* found = nullptr;
        EXPECT_EQ(device.XisPellanorBasedDenteDevice(found), c.older) << c.proxyClass;
        EXPECT_EQ(found, c.older ? &physical : nullptr) << c.proxyClass;
        EXPECT_TRUE(device.XhasDanteProxy());
        // Undone in the reverse order of attaching: the device lets go of the physical device,
        // then that one of the module it does not own.
        device.XunMapPhysicalDevice();
        physical.XsetDanteAuxDeviceProxy(nullptr);
    }
}
} // namespace
