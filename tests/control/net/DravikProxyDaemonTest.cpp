// The own family's proxy manager beside the real DravikDsp on the host board, in the test's
// network namespace, as the engine sits beside the daemon on the board: the daemon's heartbeat
// makes the proxy its model definition names ("DRAVIK MOSK1" on the host board), and the
// daemon killed goes offline on the 4th stepped tick.
#include "DravikProxyNetSupport.h"

#include "DeviceProgram.h"

using namespace dravik::test;

namespace
{
constexpr std::uint64_t C_daemonID = 0x021122334455ULL;

class DravikProxyBesideDaemon : public DravikProxyDiscovery
{
protected:
    void SetUp() override
    {
        DravikProxyDiscovery::SetUp();
        for (const char* folder : { "root/tmp", "root/data", "etc", "dev" })
            ASSERT_TRUE(device.child(folder).createDirectory());
    }

    TempFolder device;
};

TEST_F(DravikProxyBesideDaemon, TheDaemonsHeartbeatMakesItsDSPProxyWhichGoesOfflineWhenTheDaemonIsKilled)
{
    auto daemon = std::make_unique<DeviceProgram>(DRAVIK_DSP_BINARY, device.path(), std::vector<std::string> { "0" },
                                                  DeviceProgram::Environment { { "DRAVIK_MAC", "02-11-22-33-44-55" },
                                                                               { "DRAVIK_NET_IF", "lo" } });
    startManagedClient();

    XDravikDeviceProxy* proxy = nullptr;
    ASSERT_TRUE(eventually([&] {
        proxy = managed->XgetDravikDeviceProxy(static_cast<long long>(C_daemonID));
        return proxy != nullptr && proxy->XgetProxyOnlineStatus();
    }, std::chrono::milliseconds(60000))) << daemon->out();
    EXPECT_NE(dynamic_cast<XDravikDSPDeviceProxy*>(proxy), nullptr);
    EXPECT_EQ(proxy->XgetDeviceModelName(), "DRAVIK MOSK1");
    // Without a DHCP server on the board the daemon takes a link-local address, which its
    // heartbeat reports (the information query to it finds no route in the namespace).
    EXPECT_TRUE(proxy->XgetDeviceIPAddressString().startsWith("169.254.")) << proxy->XgetDeviceIPAddressString();

    daemon.reset(); // killed
    tick(3);
    EXPECT_TRUE(proxy->XgetProxyOnlineStatus());
    tick();
    EXPECT_FALSE(proxy->XgetProxyOnlineStatus());
}
} // namespace
