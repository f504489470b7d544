/*
 * Drives the NetworkMisc functions against a simulated board and checks both sides of them: the
 * exact shell lines they issue, in order, and what the getters read back from interfaces and text
 * files. The shell lines work on "./tmp", which the tests find on the device as /root/tmp. DHCP
 * tests install a lease on the simulated server before they bind, because binding reports at once
 * whether an address was obtained. Mind the opposite results: static_ip_config returns true on
 * success, bound_dhcp_client returns true when there is no address.
 */
#include "HostShellFixture.h"
#include "Utility/NetworkMisc.h"
#include "net/HostNetwork.h"
#include "shell/SimProcesses.h"

#include "board/XNetInterface.h"

#include <arpa/inet.h>
#include <climits>
#include <cstring>
#include <sys/ioctl.h>

using dravik::host::HostNetwork;
using dravik::host::SimDhcpLease;
using dravik::host::SimProcesses;

namespace
{
// The name server differs from the router, so a getter that mixed up the two would be noticed. The
// lease is returned by value, so a test can change its own copy.
SimDhcpLease officeLease()
{
    SimDhcpLease lease;
    lease.address = "192.168.1.50";
    lease.netmask = "255.255.255.0";
    lease.router = "192.168.1.1";
    lease.dns = "192.168.1.2";
    lease.server = "192.168.1.1";
    lease.leaseSeconds = 86400;
    return lease;
}

// The order matters: SIGUSR2 makes udhcpc release its lease, SIGTERM then ends it, and both
// commands read the pid file, so it can be removed only after them.
const std::vector<std::string> C_StopDhcpLines{"kill -SIGUSR2 `cat ./tmp/udhcpc.pid`", "kill -SIGTERM `cat ./tmp/udhcpc.pid`",
                                               "rm ./tmp/udhcpc.pid", "rm ./tmp/udhcpc.out"};
// With -b the client goes to the background when it gets no lease, instead of holding up the
// caller. The pid file serves the later signals, and the redirected output is where the lease time
// is read from.
const std::string C_StartDhcpLine = "udhcpc -i eth0 -b -p ./tmp/udhcpc.pid > ./tmp/udhcpc.out";
} // namespace

class NetworkMiscTest : public HostShellFixture
{
protected:
    void SetUp() override
    {
        HostShellFixture::SetUp();
        // A shell redirection creates a file but not its folder, so writing /etc/resolv.conf needs
        // this one. A failed assertion here keeps the test body from running.
        ASSERT_TRUE(root.child("etc").createDirectory());
    }
};

TEST_F(NetworkMiscTest, StaticSetUpRunsTheThreeCommandsAndTheGettersReadItBack)
{
    ASSERT_TRUE(NetworkMisc::static_ip_config("eth0", "192.168.10.20", "255.255.255.0", "192.168.10.1", "8.8.4.4"));
    // Compared before the getters run, because get_gateway_addr issues a shell line of its own
    // that would join the list.
    EXPECT_EQ(shellLines(), (std::vector<std::string>{"ifconfig eth0 192.168.10.20 netmask 255.255.255.0",
                                                      "route add default gw 192.168.10.1",
                                                      "echo nameserver 8.8.4.4 > /etc/resolv.conf"}));
    EXPECT_EQ(readDevice("/etc/resolv.conf"), "nameserver 8.8.4.4\n");

    EXPECT_EQ(NetworkMisc::get_ip_addr("eth0"), "192.168.10.20");
    EXPECT_EQ(NetworkMisc::get_netmask("eth0"), "255.255.255.0");
    EXPECT_EQ(NetworkMisc::get_gateway_addr("eth0"), "192.168.10.1");
    EXPECT_EQ(shellLines().back(), "ip route > ./tmp/gw.tmp");
    EXPECT_TRUE(deviceFile("/root/tmp/gw.tmp").existsAsFile()); // stays behind
    EXPECT_EQ(NetworkMisc::get_dns_address(), "8.8.4.4");
}

TEST_F(NetworkMiscTest, StaticSetUpFirstReleasesAndStopsARunningDhcpClient)
{
    ASSERT_TRUE(HostNetwork::setDhcpServer(officeLease()));
    // False means that the client got its address, so there is a running client for the static
    // set-up to stop.
    ASSERT_FALSE(NetworkMisc::bound_dhcp_client("eth0"));
    ASSERT_EQ(SimProcesses::list().size(), 1u);
    // Marks where the lines of the static set-up begin; those of the binding above are left out of
    // the comparison.
    const auto before = shellLines().size();

    ASSERT_TRUE(NetworkMisc::static_ip_config("eth0", "10.0.0.7", "255.0.0.0", "10.0.0.1", "10.0.0.2"));
    // The client has to be stopped before the interface is configured: one still running could put
    // its leased address back over the static one.
    std::vector<std::string> expected = C_StopDhcpLines;
    expected.insert(expected.end(), {"ifconfig eth0 10.0.0.7 netmask 255.0.0.0", "route add default gw 10.0.0.1",
                                     "echo nameserver 10.0.0.2 > /etc/resolv.conf"});
    const auto lines = shellLines();
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()), expected);
    EXPECT_TRUE(SimProcesses::list().empty());
    EXPECT_FALSE(deviceFile("/root/tmp/udhcpc.pid").exists());
    EXPECT_EQ(NetworkMisc::get_ip_addr("eth0"), "10.0.0.7");
    EXPECT_EQ(NetworkMisc::get_gateway_addr("eth0"), "10.0.0.1");
}

// Every address, the name server included, is digits and dots or nothing runs.
TEST_F(NetworkMiscTest, AnIpv6NameServerRunsNothing)
{
    // A known content to start from, so that an unchanged file proves that the echo line did not
    // run.
    ASSERT_TRUE(writeDevice("/etc/resolv.conf", "nameserver 10.0.0.2\n"));
    // The last text ends in a valid IPv4 address, yet its colons are enough to refuse it. Each
    // text is tried as name server and as gateway.
    for (const char* dns : {"2001:db8::1", "::1", "::ffff:10.0.0.2"})
    {
        EXPECT_FALSE(NetworkMisc::static_ip_config("eth0", "10.0.0.7", "255.0.0.0", "10.0.0.1", dns)) << dns;
        EXPECT_FALSE(NetworkMisc::static_ip_config("eth0", "10.0.0.7", "255.0.0.0", dns, "10.0.0.2")) << dns;
    }
    EXPECT_TRUE(shellLines().empty());
    EXPECT_EQ(readDevice("/etc/resolv.conf"), "nameserver 10.0.0.2\n");
}

TEST_F(NetworkMiscTest, HostileAddressTextsAndInterfaceNamesRunNothing)
{
    // The arguments become part of shell lines, so a text has to match as a whole. One trailing
    // blank is enough to refuse it, and it is not trimmed; a leading dash could be read as an
    // option.
    const std::string hostile[] = {"1.2.3.4; SysReset", "1.2.3.4 ", "1.2.3.4'", "$(SysReset)", "`SysReset`",
                                   "1.2.3.4\nSysReset", "1.2.3.4 > /etc/passwd", "1.2.3.4&&SysReset", "-1.2.3.4",
                                   "::1;SysReset", "2001:db8::1 >/etc/passwd", "::1\nSysReset"};
    for (const auto& text : hostile)
    {
        // The other arguments are valid in each call, so a refusal can come only from the text
        // under test.
        const std::string good = "192.168.1.1";
        EXPECT_FALSE(NetworkMisc::static_ip_config("eth0", text, good, good, good)) << text;
        EXPECT_FALSE(NetworkMisc::static_ip_config("eth0", good, text, good, good)) << text;
        EXPECT_FALSE(NetworkMisc::static_ip_config("eth0", good, good, text, good)) << text;
        EXPECT_FALSE(NetworkMisc::static_ip_config("eth0", good, good, good, text)) << text;
        EXPECT_FALSE(NetworkMisc::static_ip_config(text, good, good, good, good)) << text;
        EXPECT_TRUE(NetworkMisc::bound_dhcp_client(text)) << text; // true: no address
    }
    EXPECT_FALSE(NetworkMisc::static_ip_config("eth0;SysReset", "1.1.1.1", "255.0.0.0", "1.1.1.1", "1.1.1.1"));
    // Linux interface names have at most 15 characters; this one has 26. The name before it fails
    // by its characters, not by its length.
    EXPECT_FALSE(NetworkMisc::static_ip_config("an_interface_name_too_long", "1.1.1.1", "255.0.0.0", "1.1.1.1", "1.1.1.1"));
    EXPECT_TRUE(shellLines().empty());
    EXPECT_EQ(reboots, 0);
}

TEST_F(NetworkMiscTest, DhcpWithAServerKeepsItsAddressAndAddsNoRoute)
{
    ASSERT_TRUE(HostNetwork::setDhcpServer(officeLease()));
    EXPECT_FALSE(NetworkMisc::bound_dhcp_client("eth0"));
    // No "route add" line follows: with a lease the gateway comes from its router entry, as the
    // getter below confirms.
    EXPECT_EQ(shellLines(), (std::vector<std::string>{C_StartDhcpLine}));
    EXPECT_EQ(NetworkMisc::get_ip_addr("eth0"), "192.168.1.50");
    EXPECT_EQ(NetworkMisc::get_netmask("eth0"), "255.255.255.0");
    EXPECT_EQ(NetworkMisc::get_gateway_addr("eth0"), "192.168.1.1");
    EXPECT_EQ(NetworkMisc::get_dns_address(), "192.168.1.2");
    EXPECT_EQ(NetworkMisc::get_dhcp_leasetime(), 86400);
    // The pid file must name the live client, since the stop and renew commands find the process
    // only through it.
    EXPECT_EQ(std::stoi(readDevice("/root/tmp/udhcpc.pid")), SimProcesses::list().at(0).pid);

    // A second binding stops the first client before it starts the next.
    EXPECT_FALSE(NetworkMisc::bound_dhcp_client("eth0"));
    // Expected are six lines: one start, the four stop lines, and the second start.
    std::vector<std::string> expected{C_StartDhcpLine};
    expected.insert(expected.end(), C_StopDhcpLines.begin(), C_StopDhcpLines.end());
    expected.push_back(C_StartDhcpLine);
    auto lines = shellLines();
    // get_gateway_addr above added this line between the two bindings; it is taken out so that
    // only the DHCP commands are compared.
    lines.erase(std::remove(lines.begin(), lines.end(), "ip route > ./tmp/gw.tmp"), lines.end());
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(SimProcesses::list().size(), 1u);
}

TEST_F(NetworkMiscTest, DhcpWithoutAServerReportsNoAddressAndRoutesOverTheDevice)
{
    EXPECT_TRUE(NetworkMisc::bound_dhcp_client("eth0"));
    // Without a lease there is no gateway to name, so the default route goes over the device
    // itself.
    EXPECT_EQ(shellLines(), (std::vector<std::string>{C_StartDhcpLine, "route add default eth0"}));
    EXPECT_EQ(NetworkMisc::get_ip_addr("eth0"), "0.0.0.0");
    // -1 stands for no lease time found, which keeps it apart from a real number of seconds.
    EXPECT_EQ(NetworkMisc::get_dhcp_leasetime(), -1);

    // The link-local alias serves instead; a route over the device alone has no gateway.
    const std::string alias = NetworkMisc::get_ip_addr("eth0:avahi");
    EXPECT_EQ(alias.compare(0, 8, "169.254."), 0) << alias;
    EXPECT_EQ(NetworkMisc::get_netmask("eth0:avahi"), "255.255.0.0");
    // ip route has not run yet in this test, so the text found further down was written by the
    // getter call in between.
    EXPECT_EQ(readDevice("/root/tmp/gw.tmp"), "");
    EXPECT_EQ(NetworkMisc::get_gateway_addr("eth0:avahi"), "0.0.0.0");
    const std::string deviceRoute = "default dev eth0 scope link \n";
    EXPECT_EQ(readDevice("/root/tmp/gw.tmp").substr(0, deviceRoute.size()), deviceRoute);
}

TEST_F(NetworkMiscTest, RenewSignalsOnlyARunningClient)
{
    // Without a client no kill line may be issued: there is no pid file for its `cat` to read.
    EXPECT_FALSE(NetworkMisc::renew_dhcp_lease());
    EXPECT_TRUE(shellLines().empty());

    ASSERT_TRUE(HostNetwork::setDhcpServer(officeLease()));
    ASSERT_FALSE(NetworkMisc::bound_dhcp_client("eth0"));
    // The server now offers 600 seconds instead of 86400, so the renewal leaves a second,
    // different lease line in the output.
    auto lease = officeLease();
    lease.leaseSeconds = 600;
    ASSERT_TRUE(HostNetwork::setDhcpServer(lease));
    EXPECT_TRUE(NetworkMisc::renew_dhcp_lease());
    // SIGUSR1 is the signal on which udhcpc renews its lease.
    EXPECT_EQ(shellLines().back(), "kill -SIGUSR1 `cat ./tmp/udhcpc.pid`");
    // The first lease line of the client's output counts.
    EXPECT_EQ(NetworkMisc::get_dhcp_leasetime(), 86400);
    // Proves that the renewal did happen: 86400 was returned although the line with 600 is in the
    // file.
    EXPECT_NE(readDevice("/root/tmp/udhcpc.out").find("lease time 600"), std::string::npos);
}

TEST_F(NetworkMiscTest, TextFilesAreReadByTheirFirstMatchingLine)
{
    struct Case
    {
        const char* resolver;
        const char* dns;
    };
    const Case resolvers[] = {
        {"nameserver 192.168.0.1\nnameserver 8.8.8.8\n", "192.168.0.1"},
        {"nameserver 10.1.2.3", "10.1.2.3"},            // ends right after the address
        {"nameserver 10.1.2.3 # office\n", "10.1.2.3"}, // cut at the first blank
        {"search lan\nnameserver\t172.16.0.9\n", "172.16.0.9"},
        {"search lan\n", "0.0.0.0"},
        {"nameserver none\n", "0.0.0.0"},
    };
    for (const auto& c : resolvers)
    {
        ASSERT_TRUE(writeDevice("/etc/resolv.conf", c.resolver));
        EXPECT_EQ(NetworkMisc::get_dns_address(), c.dns) << c.resolver;
    }
    deviceFile("/etc/resolv.conf").deleteFile();
    EXPECT_EQ(NetworkMisc::get_dns_address(), "0.0.0.0");

    struct LeaseCase
    {
        const char* output;
        int seconds;
    };
    // The second case starts with a capital letter and holds two times; the first, 7200, wins over
    // 5. 4294967295 is 2^32 - 1, too large for an int, so it is capped at INT_MAX.
    const LeaseCase leases[] = {
        {"udhcpc: started, v1.36.1\nudhcpc: lease of 10.0.0.9 obtained from 10.0.0.1, lease time 3600\n", 3600},
        {"Lease of 10.0.0.9 obtained, lease time 7200\nlease time 5\n", 7200},
        {"udhcpc: lease of 10.0.0.9 obtained from 10.0.0.1, lease time 4294967295\n", INT_MAX}, // infinite
        {"udhcpc: no lease, forking to background\n", -1},
    };
    for (const auto& c : leases)
    {
        ASSERT_TRUE(writeDevice("/root/tmp/udhcpc.out", c.output));
        EXPECT_EQ(NetworkMisc::get_dhcp_leasetime(), c.seconds) << c.output;
    }
    deviceFile("/root/tmp/udhcpc.out").deleteFile();
    EXPECT_EQ(NetworkMisc::get_dhcp_leasetime(), -1);
}

TEST_F(NetworkMiscTest, LinkNeedsTheInterfaceUpAndACarrier)
{
    EXPECT_TRUE(NetworkMisc::check_link_status("eth0"));

    // A changed copy of the current state is written back, so nothing but the carrier differs from
    // the interface that just passed.
    dravik::host::SimInterface noCable = *HostNetwork::effectiveInterface("eth0");
    noCable.carrier = false;
    ASSERT_TRUE(HostNetwork::writeInterface("eth0", noCable));
    EXPECT_FALSE(NetworkMisc::check_link_status("eth0"));

    // The carrier is restored and checked first, so that the failure after "ifconfig eth0 down"
    // comes from the interface being down alone.
    noCable.carrier = true;
    ASSERT_TRUE(HostNetwork::writeInterface("eth0", noCable));
    EXPECT_TRUE(NetworkMisc::check_link_status("eth0"));
    ASSERT_EQ(dravik::io::runShell("ifconfig eth0 down"), 0);
    EXPECT_FALSE(NetworkMisc::check_link_status("eth0"));

    EXPECT_FALSE(NetworkMisc::check_link_status("eth5"));
}

TEST_F(NetworkMiscTest, MacAddressIsStableLocallyAdministeredAndTakenFromTheEnvironmentWhenGiven)
{
    const std::string mac = NetworkMisc::get_hw_addr("eth0");
    // Six pairs of digits and five dashes make 17 characters.
    ASSERT_EQ(mac.size(), 17u);
    EXPECT_NE(mac, "00-00-00-00-00-00");
    // In the first byte, 0x02 sets the locally administered bit and leaves the multicast bit
    // clear.
    EXPECT_EQ(mac.compare(0, 3, "02-"), 0) << mac;
    EXPECT_EQ(NetworkMisc::get_hw_addr("eth0"), mac);
    for (char c : mac)
        EXPECT_TRUE(c == '-' || std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F')) << mac;

    {
        // Declared before the variable that points to it, so it is destroyed after it: DRAVIK_ROOT
        // is restored before the folder goes.
        dravik::test::TempFolder otherRoot;
        dravik::test::ScopedEnv other("DRAVIK_ROOT", otherRoot.path());
        EXPECT_NE(NetworkMisc::get_hw_addr("eth0"), mac); // another simulated board
    }
    {
        // A given address is brought into the getter's own form: colons become dashes and letters
        // become capitals.
        dravik::test::ScopedEnv given("DRAVIK_MAC", "0a:1b:2c:3d:4e:5f");
        EXPECT_EQ(NetworkMisc::get_hw_addr("eth0"), "0A-1B-2C-3D-4E-5F");
    }
    {
        // All zeros is what the getter returns for an interface that does not exist, so it is not
        // taken as an address; the board's own one comes back.
        dravik::test::ScopedEnv zeros("DRAVIK_MAC", "00:00:00:00:00:00");
        EXPECT_EQ(NetworkMisc::get_hw_addr("eth0"), mac);
    }
}

TEST_F(NetworkMiscTest, AnInterfaceTheDeviceDoesNotHaveReadsAsZeros)
{
    EXPECT_EQ(NetworkMisc::get_hw_addr("eth7"), "00-00-00-00-00-00");
    EXPECT_EQ(NetworkMisc::get_ip_addr("eth7"), "0.0.0.0");
    EXPECT_EQ(NetworkMisc::get_netmask("eth7"), "0.0.0.0");
    EXPECT_EQ(NetworkMisc::get_ip_addr("an_interface_name_too_long"), "0.0.0.0");
    // Before any set-up the device's interface shows the host interface standing in for it.
    EXPECT_EQ(NetworkMisc::get_ip_addr("eth0"), "127.0.0.1");
    EXPECT_EQ(NetworkMisc::get_netmask("eth0"), "255.0.0.0");
}

TEST_F(NetworkMiscTest, BroadcastsOfTheSimulatedBoardStayOnLoopback)
{
    const int sock = dravik::net::openInterfaceSocket();
    ASSERT_GE(sock, 0);
    struct ifreq ifr;
    // Cleared first, so that the request holds no leftover bytes besides the name; "eth0" with its
    // terminator fits ifr_name.
    std::memset(&ifr, 0, sizeof ifr);
    std::strcpy(ifr.ifr_name, "eth0");
    ASSERT_EQ(dravik::net::interfaceRequest(sock, SIOCGIFBRDADDR, ifr), 0);
    dravik::net::closeInterfaceSocket(sock);
    char text[INET_ADDRSTRLEN] = {};
    // The request holds a generic sockaddr; for IPv4 it is laid out as sockaddr_in, hence the cast
    // to reach the address.
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&ifr.ifr_broadaddr)->sin_addr, text, sizeof text);
    EXPECT_STREQ(text, "127.255.255.255");
}
