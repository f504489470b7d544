// The upgrade tool's entry and the address queries of its network presence, in this process
// on the host board.
#include "entry.h"
#include "network.h"

#include "HostBoard.h"
#include "micro/SimulatedMicro.h"
#include "net/HostNetwork.h"

#include "TestSupport.h"
#include "board/XDeviceIo.h"

#include <gtest/gtest.h>

#include <unistd.h>

using dravik::host::HostNetwork;
using dravik::host::SimDefaultRoute;
using dravik::host::SimInterface;
using dravik::host::SimulatedMicro;

// Leading blanks and a sign are accepted, reading stops at the first character that is no digit,
// text without a number gives 0, and the low byte is kept: 258 - 256 = 2, -1 + 256 = 255, -300 +
// 512 = 212.
TEST(UpgradeEntry, ModeIsTheNumberModulo256)
{
    struct Case
    {
        const char* text;
        unsigned char mode;
    };
    // The longest numbers must wrap, not clamp: clamping to a signed 64-bit range would give 255
    // for 2^64 + 256, whose low byte is 0, and 0 for -(2^64 + 1), whose low byte is 255.
    const Case cases[] = {{"0", 0}, {"1", 1}, {"2", 2}, {"x", 0}, {"", 0}, {"258", 2}, {"3", 3}, {"2abc", 2}, {"-1", 255},
                          {"-300", 212}, {" +7", 7},
                          // Beyond 64 bits: 2^64 + 256, and twenty nines.
                          {"18446744073709551872", 0}, {"99999999999999999999", 255}, {"-18446744073709551617", 255}};
    for (const auto& c : cases)
        EXPECT_EQ(upgrade_mode(c.text), c.mode) << '"' << c.text << '"';
}

// The program name and four arguments make argc 5, one argument short of the five in the usage
// text. The call must then return 0 without using the bus or starting the host.
TEST(UpgradeEntry, FourArgumentsPrintUsageAndLeaveTheBoardAlone)
{
    dravik::test::TempFolder root;
    dravik::test::ScopedEnv env("DRAVIK_ROOT", root.path());
    dravik::host::installSimulatedMicro();
    auto micro = SimulatedMicro::current();

    std::vector<std::string> args {"DravikUpgrade2", "0", "/root/tmp/board/mainboard.xfw", "DRAVIK MOSK1", "4.10.0"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    // As for main(), argv ends in a null pointer that argc does not count. Its pointers lead into
    // args, which must outlive the call.
    argv.push_back(nullptr);

    testing::internal::CaptureStdout();
    const int status = upgrade_main(static_cast<int>(args.size()), argv.data());
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "DravikUpgrade2 Ver: 2.2   JUCE Ver: 4.8.0_Test4\n"
                   "Usage:   DravikUpgrade2 <mode: 0=mb  1=io/fp  2=io package> <filename> <dev model> <dev version> "
                   "<current fw version>\r\n");
    EXPECT_TRUE(micro->busLog().empty());
    EXPECT_EQ(micro->hostStartCount(), 0);
    dravik::io::clearSimulatedDevices();
}

namespace
{
// Members are built before SetUp() and go after TearDown(), so the folder and the three variables
// stay in place while the board is installed. root is declared first because env takes its path.
class UpgradeNetworkQueries : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.child("root/tmp").createDirectory());
        dravik::host::installHostBoard();
    }
    void TearDown() override { dravik::host::uninstallHostBoard(); }

    dravik::test::TempFolder root;
    dravik::test::ScopedEnv env {"DRAVIK_ROOT", root.path()};
    dravik::test::ScopedEnv mac {"DRAVIK_MAC", "02:1a:2b:3c:4d:5e"};
    dravik::test::ScopedEnv netIf {"DRAVIK_NET_IF", "lo"};
};
} // namespace

TEST_F(UpgradeNetworkQueries, AddressesOfTheInterface)
{
    Network* network = Network::GetInstance();
    EXPECT_EQ(network->get_hw_addr("eth0"), "02-1A-2B-3C-4D-5E");
    SimInterface configured;
    configured.address = "127.0.0.23";
    configured.netmask = "255.255.0.0";
    ASSERT_TRUE(HostNetwork::writeInterface("eth0", configured));
    EXPECT_EQ(network->get_ip_addr("eth0"), "127.0.0.23");
    EXPECT_EQ(network->get_netmask("eth0"), "255.255.0.0");
    // An alias that has no address reads as zeros.
    EXPECT_EQ(network->get_ip_addr("eth0:avahi"), "0.0.0.0");
    EXPECT_EQ(network->get_netmask("eth0:avahi"), "0.0.0.0");
}

// Goes from no route to a route and back, and the query must follow each change, with zeros for no
// route. The interface name does not affect the answer, as "any name" shows.
TEST_F(UpgradeNetworkQueries, GatewayFromTheRoutingTable)
{
    Network* network = Network::GetInstance();
    EXPECT_EQ(network->get_gateway_addr("eth0"), "0.0.0.0");
    ASSERT_TRUE(HostNetwork::writeDefaultRoute(SimDefaultRoute {"127.0.0.254", "eth0"}));
    EXPECT_EQ(network->get_gateway_addr("eth0"), "127.0.0.254");
    EXPECT_EQ(network->get_gateway_addr("any name"), "127.0.0.254");
    // The routing table stays where it was written.
    EXPECT_TRUE(root.child("root/tmp/gw.tmp").loadFileAsString().contains("default via 127.0.0.254"));
    ASSERT_TRUE(HostNetwork::writeDefaultRoute(std::nullopt));
    EXPECT_EQ(network->get_gateway_addr("eth0"), "0.0.0.0");
}

// Even with a full address and netmask the request must store no interface and leave no shell log;
// the printed line is the one effect expected.
TEST_F(UpgradeNetworkQueries, NetworkSetUpRequestOnlyPrints)
{
    const std::uint8_t ip[4] = {127, 0, 0, 9};
    const std::uint8_t mask[4] = {255, 0, 0, 0};
    const std::uint8_t none[4] = {};
    testing::internal::CaptureStdout();
    Network::GetInstance()->XProcessDeviceEthernetSetup(ip, none, mask, false, none);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[DEBUG] Network::XProcessDeviceEthernetSetup\n");
    EXPECT_FALSE(HostNetwork::readInterface("eth0").has_value());
    EXPECT_FALSE(root.child("sim/shell.log").exists());
}
