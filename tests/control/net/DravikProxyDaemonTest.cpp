// The own family's proxy manager beside the real DravikDsp on the host board: the daemon's
// heartbeat makes the proxy its model definition names ("DRAVIK MOSK1" on the host board), the
// information query reaches the daemon at the link-local address it reports, the daemon
// killed goes offline on the 4th stepped tick, and the network tests (single and loop) pass
// on the daemon's answers.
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

namespace
{
/** The device's own proxy stays online while the test steps many ticks: its heartbeats are
    counted on those ticks too. */
class DravikNetworkTestBesideDaemon : public DravikProxyBesideDaemon
{
protected:
    void SetUp() override
    {
        DravikProxyBesideDaemon::SetUp();
        settings->m_offlineTolerance = 1000;
    }

    static int probesSent(XDravikDeviceProxy* proxy)
    {
        int sent = 0, lost = 0;
        proxy->XgetUDPLoopTestStatistic(sent, lost);
        return sent;
    }
    /** Replies counted in the buckets (every lost probe is counted in the last one too). */
    static int replies(XDravikDeviceProxy* proxy)
    {
        int sent = 0, lost = 0;
        const auto buckets = proxy->XgetUDPLoopTestStatistic(sent, lost);
        int total = 0;
        for (const int count : buckets)
            total += count;
        return total - lost;
    }
};
} // namespace

TEST_F(DravikNetworkTestBesideDaemon, TheDaemonAnswersASingleUDPTestAndTheTestPasses)
{
    auto daemon = startDaemon();
    startManagedClient();
    XDravikDeviceProxy* proxy = informedProxy(*daemon);
    ASSERT_NE(proxy, nullptr);

    ASSERT_TRUE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_UDPTest));
    EXPECT_TRUE(eventually([&] { return proxy->XgetDeviceUDPTestStatus() == OrvaneNetworkTest_Passed; }, std::chrono::milliseconds(10000)))
        << "status " << proxy->XgetDeviceUDPTestStatus() << daemon->out();
    EXPECT_EQ(proxy->XgetDeviceUDPTestStatusMessage(), static_cast<XLiteralID>(57));
    // Answered: no tick fails it any more.
    tick(63);
    EXPECT_EQ(proxy->XgetDeviceUDPTestStatus(), OrvaneNetworkTest_Passed);
}

TEST_F(DravikNetworkTestBesideDaemon, TheLoopTestSendsTheNextProbeOnTheTickAfterEachAnswer)
{
    auto daemon = startDaemon();
    startManagedClient();
    XDravikDeviceProxy* proxy = informedProxy(*daemon);
    ASSERT_NE(proxy, nullptr);

    ASSERT_TRUE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_UDPTestOnInterface,
                                             juce::var("127.0.0.1")));
    for (int probe = 1; probe <= 3; ++probe)
    {
        ASSERT_TRUE(eventually([&] { return replies(proxy) == probe; }, std::chrono::milliseconds(10000)))
            << "probe " << probe << " sent " << probesSent(proxy) << daemon->out();
        EXPECT_EQ(probesSent(proxy), probe) << "one probe at a time";
        if (probe < 3)
            tick(); // the next probe leaves
    }
    ASSERT_TRUE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_ClearUDPTest));
    EXPECT_EQ(proxy->XgetDeviceUDPTestStatus(), OrvaneNetworkTest_Ready);
    int sent = 0, lost = 0;
    proxy->XgetUDPLoopTestStatistic(sent, lost);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(sent, 3);
}
