// The network-status task on the simulated board, one wake-up at a time: the link watch, the
// DHCP binding when the link comes back, and the address check of every fifth pass.
#include "Tasks/NetworkStatusTimerEvent.h"

#include "Board/NetworkSetup.h"
#include "Dispatch/TimerEventManager.h"

#include "net/HostNetwork.h"
#include "support/BoardServicesFixture.h"

#include <gtest/gtest.h>

using dravik::host::HostNetwork;
using dravik::host::SimInterface;

namespace
{
std::vector<unsigned char> addressOf(const XIPAddress& address)
{
    return std::vector<unsigned char>(address.begin(), address.end());
}

const std::string C_DhcpLine = "udhcpc -i eth0 -b -p ./tmp/udhcpc.pid > ./tmp/udhcpc.out";

dravik::host::SimDhcpLease lease(const std::string& address)
{
    dravik::host::SimDhcpLease offered;
    offered.address = address;
    offered.netmask = "255.255.255.0";
    offered.router = "10.4.0.1";
    offered.dns = "10.4.0.2";
    offered.server = "10.4.0.1";
    return offered;
}

class NetworkStatusTest : public BoardServicesFixture
{
protected:
    void SetUp() override
    {
        BoardServicesFixture::SetUp();
        HostNetwork::setDhcpServer(lease("10.4.0.10"));
        // The device came up by DHCP; the task works with the same board logic.
        console([&] { ASSERT_EQ(1, logic->network_init(false, 1)); });
        task = std::make_unique<DravikNetworkStatusTimerEvent>(TimerEventManager::timerevent_thread_arg("NetworkStatus"),
                                                               "NetworkStatus", 2000, false);
    }

    void TearDown() override
    {
        task.reset();
        BoardServicesFixture::TearDown();
    }

    void setCarrier(bool on)
    {
        SimInterface eth0 = HostNetwork::effectiveInterface("eth0").value_or(SimInterface());
        eth0.carrier = on;
        ASSERT_TRUE(HostNetwork::writeInterface("eth0", eth0));
    }

    void setAddress(const std::string& address)
    {
        SimInterface eth0 = HostNetwork::effectiveInterface("eth0").value_or(SimInterface());
        eth0.address = address;
        ASSERT_TRUE(HostNetwork::writeInterface("eth0", eth0));
    }

    /** What the passes printed. */
    std::string wake(int passes = 1)
    {
        return console([&] {
            for (int i = 0; i < passes; ++i)
                task->on_wake();
        });
    }

    std::unique_ptr<DravikNetworkStatusTimerEvent> task;
};
} // namespace

TEST_F(NetworkStatusTest, ALinkThatComesBackIsBoundAgainByDhcp)
{
    EXPECT_EQ(DravikNetworkStatusTimerEvent::LINK_UNKNOWN, task->get_link_state());
    EXPECT_EQ("", wake());
    EXPECT_EQ(DravikNetworkStatusTimerEvent::LINK_UP, task->get_link_state());

    setCarrier(false);
    EXPECT_EQ("[DEBUG] Ethernet link is down.\n", wake());
    EXPECT_EQ("", wake());
    EXPECT_EQ(DravikNetworkStatusTimerEvent::LINK_DOWN, task->get_link_state());

    // Meanwhile the server has another address for the device.
    HostNetwork::setDhcpServer(lease("10.4.0.77"));
    setCarrier(true);
    const size_t before = shellLines().size();
    const std::string out = wake();
    EXPECT_NE(out.find("[DEBUG] Link Changed, Auto re-config network via DHCP.\n"), std::string::npos) << out;
    const std::vector<std::string> lines = shellLinesSince(before);
    EXPECT_EQ(1, std::count(lines.begin(), lines.end(), C_DhcpLine));
    EXPECT_EQ("10.4.0.77", text(NetworkSetup::C_IpKey));
    EXPECT_EQ(std::vector<unsigned char>({10, 4, 0, 77}),
              addressOf(own().XgetDeviceIP()));
    EXPECT_TRUE(own().XgetDeviceDHCPEnabled());
    EXPECT_EQ(announcer.taken(), (std::vector<std::string>{"set 128", "heartbeat 128", "info", "clear 128"}));
    EXPECT_EQ(DravikNetworkStatusTimerEvent::LINK_UP, task->get_link_state());
}

TEST_F(NetworkStatusTest, ALinkDownFromTheStartSaysNothing)
{
    setCarrier(false);
    EXPECT_EQ("", wake());
    EXPECT_EQ(DravikNetworkStatusTimerEvent::LINK_DOWN, task->get_link_state());
}

TEST_F(NetworkStatusTest, WithDhcpOffOnlyTheLinkChangesAreReported)
{
    data->set_data(SET_DATA_SILENT, NetworkSetup::C_DhcpKey, 0);
    wake();
    setCarrier(false);
    EXPECT_EQ("[DEBUG] Ethernet link is down.\n", wake());
    setCarrier(true);
    setAddress("10.4.0.99");
    const size_t before = shellLines().size();
    // Back up, and through a checking pass: neither a binding nor a re-acquisition.
    const std::string out = wake(5);
    EXPECT_EQ(std::string::npos, out.find("Link Changed"));
    EXPECT_EQ(std::string::npos, out.find("IP changed"));
    EXPECT_TRUE(shellLinesSince(before).empty());
    EXPECT_EQ("10.4.0.10", text(NetworkSetup::C_IpKey));
    EXPECT_TRUE(announcer.taken().empty());
}

TEST_F(NetworkStatusTest, AnAddressThatChangedUnderTheDeviceIsTakenOverAtTheFifthPass)
{
    setAddress("10.4.0.55");
    // Passes 1 to 4 do not check.
    const std::string early = wake(4);
    EXPECT_EQ(std::string::npos, early.find("IP changed")) << early;
    EXPECT_EQ("10.4.0.10", text(NetworkSetup::C_IpKey));

    const std::string fifth = wake();
    EXPECT_NE(fifth.find("[DEBUG] NetworkStatusTimer fired!\n"), std::string::npos) << fifth;
    EXPECT_NE(fifth.find("[DEBUG] IP changed unexpectedly!\n"), std::string::npos) << fifth;
    EXPECT_NE(fifth.find("[DEBUG] DHCP re-acquired: IP=10.4.0.55 GW=10.4.0.1 MASK=255.255.255.0 DNS=10.4.0.2\n"),
              std::string::npos)
        << fifth;
    EXPECT_EQ("10.4.0.55", text(NetworkSetup::C_IpKey));
    EXPECT_EQ(std::vector<unsigned char>({10, 4, 0, 55}),
              addressOf(own().XgetDeviceIP()));
    EXPECT_EQ(1u, occurrences(daemonLog(), "DHCP re-acquired: IP=10.4.0.55 GW=10.4.0.1 MASK=255.255.255.0 DNS=10.4.0.2"));
    EXPECT_EQ(announcer.taken(), (std::vector<std::string>{"set 128", "heartbeat 128", "info", "clear 128"}));

    // The next checking pass finds them equal; the one after that is the tenth.
    const std::string later = wake(5);
    EXPECT_EQ(1u, occurrences(later, "NetworkStatusTimer fired!"));
    EXPECT_EQ(std::string::npos, later.find("IP changed")) << later;
}

TEST_F(NetworkStatusTest, AfterFailedDhcpOnlyARealAddressIsTakenOver)
{
    HostNetwork::setDhcpServer(std::nullopt);
    console([&] { ASSERT_EQ(1, logic->network_init(false, 1)); });
    ASSERT_TRUE(logic->get_dhcp_failed());
    ASSERT_EQ("0.0.0.0", NetworkMisc::get_ip_addr("eth0"));
    const std::string linkLocal = text(NetworkSetup::C_IpKey);

    EXPECT_EQ(std::string::npos, wake(5).find("re-acquired"));
    EXPECT_EQ(linkLocal, text(NetworkSetup::C_IpKey));
    EXPECT_TRUE(logic->get_dhcp_failed());

    // A server answers at last and the interface has an address: taken over, no "changed".
    setAddress("10.4.0.31");
    const std::string out = wake(5);
    EXPECT_EQ(std::string::npos, out.find("IP changed")) << out;
    EXPECT_NE(out.find("DHCP re-acquired: IP=10.4.0.31"), std::string::npos) << out;
    EXPECT_FALSE(logic->get_dhcp_failed());
    EXPECT_EQ("10.4.0.31", text(NetworkSetup::C_IpKey));
}

TEST_F(NetworkStatusTest, ARebindingWhileASetUpRunsChangesNothing)
{
    wake();
    setCarrier(false);
    wake();
    setCarrier(true);
    ASSERT_TRUE(NetworkSetup::guard().try_enter());
    size_t before = shellLines().size();
    size_t announced = announcer.taken().size();
    const std::string out = wake();
    EXPECT_NE(out.find("Link Changed, Auto re-config network via DHCP."), std::string::npos) << out;
    EXPECT_TRUE(shellLinesSince(before).empty());
    EXPECT_EQ(announced, announcer.taken().size()) << "the running set-up announces its own change";

    // The pass that saw the link come back meets a switch to a static address, which has
    // stored the configuration it is applying.
    data->set_data(SET_DATA_SILENT, NetworkSetup::C_DhcpKey, 0);
    setText(NetworkSetup::C_IpKey, "192.168.7.7");
    setText(NetworkSetup::C_GatewayKey, "192.168.7.1");
    setText(NetworkSetup::C_SubnetKey, "255.255.0.0");
    const std::vector<unsigned char> identity_before = addressOf(own().XgetDeviceIP());
    before = shellLines().size();
    console([&] { task->dhcp_binding(1); });
    NetworkSetup::guard().leave();

    EXPECT_TRUE(shellLinesSince(before).empty());
    EXPECT_FALSE(data->get_data_to_bool(NetworkSetup::C_DhcpKey)) << "the stored configuration was reset";
    EXPECT_EQ("192.168.7.7", text(NetworkSetup::C_IpKey));
    EXPECT_EQ("192.168.7.1", text(NetworkSetup::C_GatewayKey));
    EXPECT_EQ("255.255.0.0", text(NetworkSetup::C_SubnetKey));
    EXPECT_EQ(identity_before, addressOf(own().XgetDeviceIP())) << "defaults announced in the identity";
    EXPECT_EQ(announced, announcer.taken().size()) << "the running set-up announces its own change";

    // Once the set-up is over, a re-binding resets and binds as before.
    data->set_data(SET_DATA_SILENT, NetworkSetup::C_DhcpKey, 1);
    console([&] { task->dhcp_binding(1); });
    EXPECT_EQ("10.4.0.10", text(NetworkSetup::C_IpKey));
    EXPECT_EQ(announcer.taken().back(), "clear 128");
}

TEST_F(NetworkStatusTest, AReacquisitionStoresTheAddressesAsTheSystemReportsThem)
{
    setAddress("10.4.0.56");
    ASSERT_TRUE(writeDevice("/etc/resolv.conf", "nameserver 2001:db8::1\n"));
    const std::string out = console([&] { task->dhcp_reacquire(); });
    EXPECT_EQ("10.4.0.56", text(NetworkSetup::C_IpKey));
    EXPECT_EQ("2001:db8::1", text(NetworkSetup::C_DnsKey));
    EXPECT_NE(out.find("[DEBUG] DHCP re-acquired: IP=10.4.0.56 GW=10.4.0.1 MASK=255.255.255.0 DNS=2001:db8::1\n"),
              std::string::npos)
        << out;
}

// A re-acquisition reads the interface through the same files as a set-up, and stores over
// the keys a set-up is filling: while one runs it leaves both alone.
TEST_F(NetworkStatusTest, AReacquisitionWhileASetUpRunsLeavesTheSetUpsAddressesAlone)
{
    setAddress("10.4.0.55");
    ASSERT_TRUE(NetworkSetup::guard().try_enter());
    // The set-up has stored the addresses it is about to apply.
    setText(NetworkSetup::C_IpKey, "192.168.7.7");
    setText(NetworkSetup::C_GatewayKey, "192.168.7.1");
    setText(NetworkSetup::C_SubnetKey, "255.255.255.0");
    const size_t before = shellLines().size();
    const std::string out = console([&] { task->dhcp_reacquire(); });
    NetworkSetup::guard().leave();

    EXPECT_EQ("192.168.7.7", text(NetworkSetup::C_IpKey));
    EXPECT_EQ("192.168.7.1", text(NetworkSetup::C_GatewayKey));
    EXPECT_EQ("255.255.255.0", text(NetworkSetup::C_SubnetKey));
    EXPECT_TRUE(shellLinesSince(before).empty()) << "the route query shares its file with the set-up";
    EXPECT_EQ(std::string::npos, out.find("re-acquired")) << out;
    EXPECT_TRUE(announcer.taken().empty());

    // Once the set-up is over, the re-acquisition takes the interface's addresses.
    console([&] { task->dhcp_reacquire(); });
    EXPECT_EQ("10.4.0.55", text(NetworkSetup::C_IpKey));
}

TEST_F(NetworkStatusTest, ItsThreadWakesWithTheTimerTaskManager)
{
    // The task takes its wake-ups from the manager. It is built as the manager builds it but
    // with a larger stack: the simulated shell answers on the calling thread and needs more
    // than the 16 KiB the board's tasks have for a call of the real shell.
    TimerEventManager manager;
    orvane_linux::thread_arg arg = TimerEventManager::timerevent_thread_arg(NetworkSetup::C_StatusTaskName);
    arg.name = NetworkSetup::C_StatusTaskName;
    arg.stack_size = 512 * 1024;
    std::unique_ptr<ITimerEvent> built(
        new DravikNetworkStatusTimerEvent(arg, NetworkSetup::C_StatusTaskName, 10, false));
    built->start(nullptr);
    manager.add_task(std::move(built));
    setCarrier(false);
    timespec now{};
    const std::string out = console([&] {
        // Ticks on the real clock until the announcement, the carrier coming back after 20.
        const auto end = std::chrono::steady_clock::now() + dravik::test::scaled(dravik::test::C_WaitLimit);
        for (int i = 0; announcer.taken().empty() && std::chrono::steady_clock::now() < end; ++i)
        {
            clock_gettime(CLOCK_MONOTONIC, &now);
            manager.tick(now);
            if (i == 20)
                setCarrier(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        dravik::test::eventually([&] { return !manager.is_task_running(NetworkSetup::C_StatusTaskName); });
    });
    EXPECT_NE(out.find("Link Changed, Auto re-config network via DHCP."), std::string::npos) << out;
    EXPECT_FALSE(announcer.taken().empty());
}
