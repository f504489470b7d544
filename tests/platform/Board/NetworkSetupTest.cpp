// The set-up of "eth0" from the network keys on the simulated board: the exact command lines,
// the keys and the DHCP-failed flag that result, the network-status task it restarts, and the
// guard that lets one set-up run at a time.
#include "Board/NetworkSetup.h"

#include "Dispatch/TimerEventManager.h"

#include "net/HostNetwork.h"
#include "support/BoardServicesFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using dravik::host::HostNetwork;
using dravik::host::SimDhcpLease;

namespace
{
const std::string C_DhcpLine = "udhcpc -i eth0 -b -p ./tmp/udhcpc.pid > ./tmp/udhcpc.out";
const std::string C_GatewayQuery = "ip route > ./tmp/gw.tmp";
const std::vector<std::string> C_StopDhcpClient = {"kill -SIGUSR2 `cat ./tmp/udhcpc.pid`",
                                                   "kill -SIGTERM `cat ./tmp/udhcpc.pid`", "rm ./tmp/udhcpc.pid",
                                                   "rm ./tmp/udhcpc.out"};

SimDhcpLease lease(const std::string& address)
{
    SimDhcpLease offered;
    offered.address = address;
    offered.netmask = "255.255.0.0";
    offered.router = "10.9.0.1";
    offered.dns = "10.9.0.53";
    offered.server = "10.9.0.1";
    return offered;
}

class NetworkSetupTest : public BoardServicesFixture
{
protected:
    void TearDown() override
    {
        TimerEventManager::GetInstance()->unregister_task(NetworkSetup::C_StatusTaskName);
        liveStatusTasks();
        BoardServicesFixture::TearDown();
    }

    void storeStatic(const std::string& ip, const std::string& gateway, const std::string& mask, const std::string& dns)
    {
        data->set_data(SET_DATA_SILENT, NetworkSetup::C_DhcpKey, 0);
        setText(NetworkSetup::C_IpKey, ip);
        setText(NetworkSetup::C_GatewayKey, gateway);
        setText(NetworkSetup::C_SubnetKey, mask);
        setText(NetworkSetup::C_DnsKey, dns);
    }

    bool statusTaskExists() { return TimerEventManager::GetInstance()->task_exist(NetworkSetup::C_StatusTaskName); }

    /** The status tasks left once the manager has removed those marked for removal (which
        it does on its tick). */
    int liveStatusTasks()
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        TimerEventManager::GetInstance()->tick(now);
        return statusTaskExists() ? 1 : 0;
    }
};
} // namespace

TEST_F(NetworkSetupTest, AStaticConfigurationRunsTheThreeCommandsWithTheStoredAddresses)
{
    storeStatic("10.1.2.3", "10.1.2.1", "255.255.255.0", "10.1.2.53");
    int result = 0;
    const std::string out = console([&] { result = logic->network_init(true, 1); });

    EXPECT_EQ(1, result);
    EXPECT_EQ(shellLines(), (std::vector<std::string>{"ifconfig eth0 10.1.2.3 netmask 255.255.255.0",
                                                      "route add default gw 10.1.2.1",
                                                      "echo nameserver 10.1.2.53 > /etc/resolv.conf"}));
    EXPECT_NE(out.find("[DEBUG] Static: IP=10.1.2.3 GW=10.1.2.1 MASK=255.255.255.0 DNS=10.1.2.53\n"), std::string::npos)
        << out;
    EXPECT_NE(daemonLog().find(
                  ": DHCP: Off  IP Addr: 10.1.2.3  Gateway: 10.1.2.1  Subnet: 255.255.255.0  DNS IP: 10.1.2.53"),
              std::string::npos)
        << daemonLog();
    // The simulated interface took the addresses, and the system reports them back.
    EXPECT_EQ("10.1.2.3", NetworkMisc::get_ip_addr("eth0"));
    EXPECT_EQ("255.255.255.0", NetworkMisc::get_netmask("eth0"));
    EXPECT_EQ("10.1.2.53", NetworkMisc::get_dns_address());
    // No network-status task watches a static configuration.
    EXPECT_EQ(0, liveStatusTasks());
}

TEST_F(NetworkSetupTest, AStaticConfigurationStopsARunningDhcpClientFirst)
{
    HostNetwork::setDhcpServer(lease("10.9.8.7"));
    ASSERT_EQ(1, logic->network_init(false, 1));
    ASSERT_TRUE(deviceFile("/root/tmp/udhcpc.pid").existsAsFile());
    const size_t before = shellLines().size();

    storeStatic("192.168.5.10", "192.168.5.1", "255.255.255.0", "192.168.5.1");
    console([&] { EXPECT_EQ(1, logic->network_init(true, 1)); });

    std::vector<std::string> expected = C_StopDhcpClient;
    expected.push_back("ifconfig eth0 192.168.5.10 netmask 255.255.255.0");
    expected.push_back("route add default gw 192.168.5.1");
    expected.push_back("echo nameserver 192.168.5.1 > /etc/resolv.conf");
    EXPECT_EQ(expected, shellLinesSince(before));
    EXPECT_FALSE(deviceFile("/root/tmp/udhcpc.pid").existsAsFile());
    EXPECT_EQ("192.168.5.10", NetworkMisc::get_ip_addr("eth0"));
}

TEST_F(NetworkSetupTest, StoredTextThatIsNoAddressNeverReachesAShell)
{
    // Values that came in by another way than the checked system command (an old data file,
    // a direct store) are checked again before they are used.
    struct Case
    {
        std::string ip, gateway, mask, dns;
    };
    const std::vector<Case> cases = {
        {"10.0.0.5; reboot", "10.0.0.1", "255.255.255.0", "10.0.0.1"},
        {"10.0.0.5", "10.0.0.1 && SysReset", "255.255.255.0", "10.0.0.1"},
        {"10.0.0.5", "10.0.0.1", "255.255.255.0 up", "10.0.0.1"},
        {"", "10.0.0.1", "255.255.255.0", "10.0.0.1"},
        {"10.0.0.300", "10.0.0.1", "255.255.255.0", "10.0.0.1"},
        {"10.0.0.5", "10.0.0.1", "255.255.255.0", "10.0.0.1; SysReset"},
        {"10.0.0.5", "10.0.0.1", "255.255.255.0", "2001:db8::1 > /etc/passwd"},
        {"10.0.0.5", "10.0.0.1", "255.255.255.0", "`SysReset`"},
        {"10.0.0.5", "10.0.0.1", "255.255.255.0", "dead:beef"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.ip + " " + c.gateway + " " + c.mask + " " + c.dns);
        storeStatic(c.ip, c.gateway, c.mask, c.dns);
        const size_t before = shellLines().size();
        const size_t logBefore = daemonLog().size();
        int result = 0;
        const std::string out = console([&] { result = logic->network_init(false, 1); });
        EXPECT_EQ(1, result);
        EXPECT_TRUE(shellLinesSince(before).empty());
        // A refused set-up is reported as such, never as applied.
        EXPECT_NE(out.find("[DEBUG] Static: not applied"), std::string::npos) << out;
        EXPECT_EQ(out.find("[DEBUG] Static: IP="), std::string::npos) << out;
        EXPECT_NE(daemonLog().find("static set-up refused", logBefore), std::string::npos) << daemonLog();
        // The keys hold what was stored; nothing was made of them.
        EXPECT_EQ(c.ip, text(NetworkSetup::C_IpKey));
        EXPECT_EQ(c.dns, text(NetworkSetup::C_DnsKey));
    }
}

TEST_F(NetworkSetupTest, AStaticSetUpNamesTheStoredNameServerAsItIs)
{
    // A configuration that never carried a name server (the key's default is empty).
    storeStatic("10.1.2.3", "10.1.2.1", "255.255.255.0", "");
    console([&] { logic->network_init(false, 1); });
    EXPECT_EQ(shellLines().back(), "echo nameserver  > /etc/resolv.conf");
    EXPECT_EQ("", text(NetworkSetup::C_DnsKey));
}

TEST_F(NetworkSetupTest, DhcpStoresTheLeasesAddressesAndRestartsTheStatusTask)
{
    HostNetwork::setDhcpServer(lease("10.9.8.7"));
    logic->set_dhcp_failed(true);
    const int refreshes = micro->watchdog().refreshes;
    int result = 0;
    const std::string out = console([&] { result = logic->network_init(true, 1); });

    EXPECT_EQ(1, result);
    EXPECT_EQ(shellLines(), (std::vector<std::string>{C_DhcpLine, C_GatewayQuery}));
    EXPECT_EQ(refreshes + 1, micro->watchdog().refreshes);
    EXPECT_FALSE(logic->get_dhcp_failed());
    EXPECT_EQ("10.9.8.7", text(NetworkSetup::C_IpKey));
    EXPECT_EQ("10.9.0.1", text(NetworkSetup::C_GatewayKey));
    EXPECT_EQ("255.255.0.0", text(NetworkSetup::C_SubnetKey));
    EXPECT_EQ("10.9.0.53", text(NetworkSetup::C_DnsKey));
    EXPECT_NE(out.find("[DEBUG] DHCP successful: IP=10.9.8.7 GW=10.9.0.1 MASK=255.255.0.0 DNS=10.9.0.53\n"),
              std::string::npos)
        << out;
    EXPECT_NE(daemonLog().find(": DHCP: On  IP Addr: 10.9.8.7  Gateway: 10.9.0.1  Subnet: 255.255.0.0  DNS IP: 10.9.0.53"),
              std::string::npos);
    EXPECT_EQ(1, liveStatusTasks());
    EXPECT_EQ(logic.get(), NetworkSetup::board_logic());
}

TEST_F(NetworkSetupTest, FailedDhcpKeepsTheLinkLocalAliasAndSaysSo)
{
    HostNetwork::setDhcpServer(std::nullopt);
    const int refreshes = micro->watchdog().refreshes;
    std::string out = console([&] { EXPECT_EQ(1, logic->network_init(false, 3)); });

    // Every attempt refreshes the watchdog first and ends with a way out over eth0.
    std::vector<std::string> expected;
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        if (attempt > 0)
            expected.insert(expected.end(), C_StopDhcpClient.begin(), C_StopDhcpClient.end());
        expected.push_back(C_DhcpLine);
        expected.push_back("route add default eth0");
    }
    expected.push_back(C_GatewayQuery);
    EXPECT_EQ(expected, shellLines());
    EXPECT_EQ(refreshes + 3, micro->watchdog().refreshes);
    EXPECT_TRUE(logic->get_dhcp_failed());

    const std::string linkLocal = HostNetwork::linkLocalAddress();
    EXPECT_EQ(linkLocal, text(NetworkSetup::C_IpKey));
    EXPECT_EQ("255.255.0.0", text(NetworkSetup::C_SubnetKey));
    EXPECT_EQ("0.0.0.0", text(NetworkSetup::C_GatewayKey));
    EXPECT_EQ("0.0.0.0", text(NetworkSetup::C_DnsKey));
    EXPECT_NE(out.find("[DEBUG] DHCP fail: IP=" + linkLocal + " GW=0.0.0.0 MASK=255.255.0.0 DNS=0.0.0.0\n"),
              std::string::npos)
        << out;
    // Without the restart flag the task is neither removed nor made.
    EXPECT_EQ(0, liveStatusTasks());
}

TEST_F(NetworkSetupTest, NoDhcpAttemptCountsAsSuccessAndStoresWhatEth0Has)
{
    logic->set_dhcp_failed(true);
    console([&] { EXPECT_EQ(1, logic->network_init(false, 0)); });
    EXPECT_EQ(shellLines(), std::vector<std::string>{C_GatewayQuery});
    EXPECT_FALSE(logic->get_dhcp_failed());
    EXPECT_EQ(NetworkMisc::get_ip_addr("eth0"), text(NetworkSetup::C_IpKey));
    EXPECT_EQ(NetworkMisc::get_netmask("eth0"), text(NetworkSetup::C_SubnetKey));
}

TEST_F(NetworkSetupTest, WhatTheSystemReportsIsStoredAsItReportsIt)
{
    // The name server line holds an IPv6 address: the key holds the text the query cut out of
    // the file.
    ASSERT_TRUE(writeDevice("/etc/resolv.conf", "nameserver 2001:db8::1\n"));
    console([&] { EXPECT_EQ(1, logic->network_init(false, 0)); });
    EXPECT_EQ("2001:db8::1", text(NetworkSetup::C_DnsKey));
    EXPECT_EQ(NetworkMisc::get_ip_addr("eth0"), text(NetworkSetup::C_IpKey));

    // A later static set-up takes only digits and dots into its command lines: with that name
    // server it runs nothing and says so.
    data->set_data(SET_DATA_SILENT, NetworkSetup::C_DhcpKey, 0);
    setText(NetworkSetup::C_IpKey, "10.1.2.3");
    setText(NetworkSetup::C_GatewayKey, "10.1.2.1");
    setText(NetworkSetup::C_SubnetKey, "255.255.255.0");
    const std::string address = NetworkMisc::get_ip_addr("eth0");
    const size_t before = shellLines().size();
    const std::string out = console([&] { EXPECT_EQ(1, logic->network_init(false, 1)); });
    EXPECT_TRUE(shellLinesSince(before).empty());
    EXPECT_NE(out.find("[DEBUG] Static: not applied, the stored name server is no address: "), std::string::npos)
        << out;
    EXPECT_EQ(out.find("[DEBUG] Static: IP="), std::string::npos) << out;
    EXPECT_EQ(address, NetworkMisc::get_ip_addr("eth0"));
    EXPECT_EQ("2001:db8::1", NetworkMisc::get_dns_address());
    EXPECT_EQ("2001:db8::1", text(NetworkSetup::C_DnsKey));
}

TEST_F(NetworkSetupTest, ASetUpThatFindsAnotherRunningDoesNothing)
{
    storeStatic("10.1.2.3", "10.1.2.1", "255.255.255.0", "10.1.2.53");
    ASSERT_TRUE(NetworkSetup::guard().try_enter());
    EXPECT_EQ(0, logic->network_init(true, 1));
    EXPECT_TRUE(shellLines().empty());
    NetworkSetup::guard().leave();

    // Once the other has ended, a set-up runs again, and one that ends leaves the guard free.
    console([&] { EXPECT_EQ(1, logic->network_init(false, 1)); });
    EXPECT_FALSE(NetworkSetup::guard().is_busy());
    EXPECT_EQ(3u, shellLines().size());
}

TEST(NetworkSetupGuardTest, ThreadsThatTryTogetherNeverHoldTheGuardTogether)
{
    // Many threads try at the same moments; whoever gets in checks that it is alone. A test
    // followed by a separate set lets two in now and then, so the rounds are repeated until
    // such an overlap would have shown almost surely.
    const unsigned count = std::max(4u, std::thread::hardware_concurrency());
    int overlaps = 0;
    int entries = 0;
    for (int round = 0; round < 20 && overlaps == 0; ++round)
    {
        NetworkSetupGuard guard;
        std::atomic<int> inside{0};
        std::atomic<int> seen_overlaps{0};
        std::atomic<int> seen_entries{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (unsigned t = 0; t < count; ++t)
            threads.emplace_back([&] {
                while (!go.load())
                    std::this_thread::yield();
                for (int i = 0; i < 200000; ++i)
                {
                    if (!guard.try_enter())
                        continue;
                    if (inside.fetch_add(1) != 0)
                        seen_overlaps.fetch_add(1);
                    seen_entries.fetch_add(1);
                    inside.fetch_sub(1);
                    guard.leave();
                }
            });
        go.store(true);
        for (auto& thread : threads)
            thread.join();
        overlaps += seen_overlaps.load();
        entries += seen_entries.load();
        EXPECT_FALSE(guard.is_busy());
    }
    EXPECT_EQ(0, overlaps);
    EXPECT_GT(entries, 0);
}

TEST(NetworkSetupAddressTest, AnAddressGivesItsDottedNumbersEachItsLowEightBits)
{
    const std::vector<std::pair<std::string, std::vector<unsigned char>>> rows{
        {"192.168.1.243", {0xC0, 0xA8, 0x01, 0xF3}},
        {"10.0.0.255", {10, 0, 0, 255}},
        {"10.0.256.300", {10, 0, 0, 44}},
        {"1.2.3", {1, 2, 3, 0}},
        {"", {0, 0, 0, 0}},
        {"abc", {0, 0, 0, 0}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.second, NetworkSetup::address_bytes(row.first)) << row.first;
}
