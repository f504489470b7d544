// The physical-device registry beside devices on real sockets, in the test's network
// namespace: the real DravikDsp on the host board and a simulated wall amplifier. Each
// announced proxy gets the physical device of its class, announced on the message thread, and
// the device's listeners hear once that it went offline.
#include "DravikProxyNetSupport.h"

#include "../registry/RegistryTestSupport.h"
#include "DeviceProgram.h"

#include "foundation/XMessageThreadLock.h"
#include "registry/XPhysicalDeviceFamilies.h"

#include <gmock/gmock.h>

#include <algorithm>

using namespace dravik::test;
using testing::ElementsAre;

namespace
{
constexpr std::uint64_t C_daemonID = 0x021122334455ULL;

class RegistryBesideDevices : public DravikProxyDiscovery
{
protected:
    void SetUp() override
    {
        DravikProxyDiscovery::SetUp();
        XregisterRegistryObjects();
        settings->m_settingsFolder = home.path();
        registry = makeMessageLocked<XPhysicalDeviceManager>();
        registry->XaddDeviceAddedListener(&devices);
        managed->XaddDravikProxyAddedListener(registry.get());
        managed->XaddDravikProxyRemovedListener(registry.get());
        for (const char* folder : { "root/tmp", "root/data", "etc", "dev" })
            ASSERT_TRUE(device.child(folder).createDirectory());
    }
    void TearDown() override
    {
        managed->XremoveDravikProxyAddedListener(registry.get());
        managed->XremoveDravikProxyRemovedListener(registry.get());
        registry.reset();
        DravikProxyDiscovery::TearDown();
    }
    XPhysicalDevice* deviceOf(std::uint64_t id)
    {
        XPhysicalDevice* found = nullptr;
        eventually([&] { return (found = registry->XgetDevice(static_cast<long long>(id))) != nullptr; },
                   std::chrono::milliseconds(60000));
        return found;
    }

    TempFolder device;
    MessageLocked<XPhysicalDeviceManager> registry;
    DeviceRecorder devices;
    StatusRecorder status;
};
} // namespace

TEST_F(RegistryBesideDevices, TheDaemonGetsADSPPhysicalDeviceThatTellsItsListenersOnceWhenItGoesOffline)
{
    auto daemon = std::make_unique<DeviceProgram>(DRAVIK_DSP_BINARY, device.path(), std::vector<std::string> { "0" },
                                                  DeviceProgram::Environment { { "DRAVIK_MAC", "02-11-22-33-44-55" },
                                                                               { "DRAVIK_NET_IF", "lo" } });
    startManagedClient();
    auto* physical = deviceOf(C_daemonID);
    ASSERT_NE(physical, nullptr) << daemon->out();
    EXPECT_NE(dynamic_cast<XDravikDSPPhysicalDevice*>(physical), nullptr);
    EXPECT_EQ(physical->XgetObjectID(), 320008);
    EXPECT_EQ(physical->XgetDeviceModel(), "DRAVIK MOSK1");
    ASSERT_TRUE(eventually([&] { return ! devices.events().empty(); }));
    EXPECT_THAT(devices.onMessageThread(), ElementsAre(true));

    ASSERT_TRUE(eventually([&] { return physical->XisDeviceOnline(); }, std::chrono::milliseconds(60000)));
    {
        const XMessageThreadLock lock(nullptr);
        physical->XaddOnlineStatusChangedListener(&status);
    }
    daemon.reset(); // killed
    tick(4);
    EXPECT_FALSE(physical->XisDeviceOnline());
    physical->XgetDeviceProxy()->XsendActionMessage(XProxyAction_DeviceStatus);
    // Only the online reports count: the proxy's own online work may report its local state
    // meanwhile (on a loaded machine its reads of the killed daemon fail at any time).
    auto reports = status.until("status");
    reports.erase(std::remove_if(reports.begin(), reports.end(), [](const std::string& r) { return r.rfind("online", 0) != 0; }),
                  reports.end());
    EXPECT_THAT(reports, ElementsAre("online 0"));
    const XMessageThreadLock lock(nullptr);
    physical->XremoveOnlineStatusChangedListener(&status);
}

TEST_F(RegistryBesideDevices, ASimulatedWallAmplifierGetsItsOwnPhysicalDeviceBeforeTheWallControllers)
{
    own->XsetDeviceModelName("OMELDA W2");
    ASSERT_NE(discoveredProxy(), nullptr);
    auto* physical = deviceOf(C_deviceID);
    ASSERT_NE(physical, nullptr);
    EXPECT_EQ(physical->XgetObjectID(), 320014);
    EXPECT_NE(dynamic_cast<XZVROmeldaPhysicalDevice*>(physical), nullptr);
    EXPECT_TRUE(eventually([&] { return devices.events().size() == 1; }));
}
