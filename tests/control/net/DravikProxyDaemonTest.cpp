// The own family's proxy manager beside the real DravikDsp on the host board: the daemon's
// heartbeat makes the proxy its model definition names ("DRAVIK MOSK1" on the host board), the
// information query reaches the daemon at the link-local address it reports, and the daemon
// killed goes offline on the 4th stepped tick.
#include "DravikDaemonProxySupport.h"

using namespace dravik::test;

namespace
{
TEST_F(DravikProxyBesideDaemon, TheDaemonsHeartbeatMakesItsDSPProxyWhichGoesOfflineWhenTheDaemonIsKilled)
{
    auto daemon = startDaemon();
    startManagedClient();

    XDravikDeviceProxy* proxy = informedProxy(*daemon);
    ASSERT_NE(proxy, nullptr);
    EXPECT_NE(dynamic_cast<XDravikDSPDeviceProxy*>(proxy), nullptr);
    EXPECT_EQ(proxy->XgetDeviceModelName(), "DRAVIK MOSK1");
    EXPECT_TRUE(proxy->XgetDeviceIPAddressString().startsWith("169.254.")) << proxy->XgetDeviceIPAddressString();

    daemon.reset(); // killed
    tick(3);
    EXPECT_TRUE(proxy->XgetProxyOnlineStatus());
    tick();
    EXPECT_FALSE(proxy->XgetProxyOnlineStatus());
}

TEST_F(DravikProxyBesideDaemon, TheInformationQueryReachesTheDaemonAtItsLinkLocalAddress)
{
    auto daemon = startDaemon();
    startManagedClient();

    XDravikDeviceProxy* proxy = informedProxy(*daemon);
    ASSERT_NE(proxy, nullptr);
    // Only the information reply carries the device's name and versions; the heartbeat does not.
    EXPECT_EQ(proxy->XgetDeviceName(), "Dravik Device");
    const juce::String versions = proxy->XgetDeviceFullVersionString();
    EXPECT_TRUE(versions.startsWith("CPU (") && !versions.contains("()")) << versions;
}
} // namespace
