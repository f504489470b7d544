// "/Sys/NetworkConfig": the 17-byte value a read builds from the five network keys, and a
// write spread onto them, applied to the interface and announced, on the simulated board.
#include "Commands/NetworkSetupCommand.h"

#include "Board/NetworkSetup.h"
#include "Board/Platform.h"
#include "Dispatch/TimerEventManager.h"
#include "Models/ModelTableRow.h"
#include "Services/FrontPanel.h"

#include "micro/SimMicroFrame.h"
#include "net/HostNetwork.h"
#include "support/BoardServicesFixture.h"

#include "board/XMicroFirmware.h"

#include <gtest/gtest.h>

using dravik::host::HostNetwork;
using Bytes = std::vector<unsigned char>;

namespace
{
const Bytes C_Current = {10, 1, 2, 3, 10, 1, 2, 1, 255, 255, 255, 0, 0, 10, 1, 2, 53};

class NetworkConfigCommandTest : public BoardServicesFixture
{
protected:
    void SetUp() override
    {
        BoardServicesFixture::SetUp();
        NetworkSetup::set_board_logic(logic.get());
        DravikFrontpanel* panel = DravikFrontpanel::GetInstance();
        panel->set_board_logic(logic.get());
        const std::string map = "/Sys/NetworkConfig:NC;";
        panel->create_subscription_map(reinterpret_cast<const unsigned char*>(map.data()), map.size());

        data->set_data(SET_DATA_SILENT, NetworkSetup::C_DhcpKey, 0);
        setText(NetworkSetup::C_IpKey, "10.1.2.3");
        setText(NetworkSetup::C_GatewayKey, "10.1.2.1");
        setText(NetworkSetup::C_SubnetKey, "255.255.255.0");
        setText(NetworkSetup::C_DnsKey, "10.1.2.53");
    }

    void TearDown() override
    {
        DravikFrontpanel::GetInstance()->set_board_logic(nullptr);
        NetworkSetup::set_board_logic(nullptr);
        TimerEventManager::GetInstance()->unregister_task(NetworkSetup::C_StatusTaskName);
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        TimerEventManager::GetInstance()->tick(now);
        BoardServicesFixture::TearDown();
    }

    /** The message after the command of the factory table's network entry acted on it. */
    std::unique_ptr<Msg> run(OrvaneDravikCommandID cmd, const Bytes& value)
    {
        std::unique_ptr<Msg> msg(new Msg(MsgCallback(), SET_DATA_NOTIFY, cmd, NetworkSetup::C_ConfigKey,
                                         value.empty() ? DataModelValue() : DataModelValue(DataModelVector(value))));
        std::unique_ptr<ISysMsg> command(sys_command_factory(SYS_CMD_NETWORK_INFO)());
        lastConsole = console([&] { command->process(msg); });
        return msg;
    }

    static Bytes bytesOf(const DataModelValue& value)
    {
        return value.which() == VALUE_VECTOR ? boost::get<DataModelVector>(value).data : Bytes();
    }

    Bytes identityBytes(const XIPAddress& address) const { return Bytes(address.begin(), address.end()); }

    /** The front-panel status words written over the bus so far, in order. */
    std::vector<int> panelStatuses() const
    {
        std::vector<int> statuses;
        for (const auto& event : micro->busLog())
            for (int status = 0; status <= 6; ++status)
                if (event.kind == dravik::host::MicroBusEvent::write &&
                    event.written == dravik::host::microframe::encodeWrite(0, dravik::micro::C_cmdFrontPanelStatus,
                                                                           {0, static_cast<std::uint8_t>(status)}))
                    statuses.push_back(status);
        return statuses;
    }

    std::string lastConsole;
};

class NetworkConfigWithoutPanelTest : public NetworkConfigCommandTest
{
protected:
    dravik::host::MicroBoardInfo boardInfo() const override
    {
        dravik::host::MicroBoardInfo info;
        info.modelId = "DRAVIK_VINT";
        return info;
    }
};
} // namespace

// The network record keeps each dotted number's low eight bits; the identity takes only an
// address of four numbers of 0 to 255, anything else as 0.0.0.0.
TEST_F(NetworkConfigCommandTest, StoredAddressesOutsideTheRangeReachTheRecordByTheirLowBitsAndTheIdentityAsNone)
{
    setText(NetworkSetup::C_IpKey, "10.0.256.300");
    setText(NetworkSetup::C_DnsKey, "2001:db8::1");
    NetworkSetup::copy_keys_to_identity(true, true);
    EXPECT_EQ(Bytes({0, 0, 0, 0}), identityBytes(own().XgetDeviceIP()));
    EXPECT_EQ(Bytes({0, 0, 0, 0}), identityBytes(own().XgetDeviceDNSIP()));
    EXPECT_EQ(Bytes({10, 1, 2, 1}), identityBytes(own().XgetDeviceGateway()));
    const std::vector<unsigned char> record = NetworkSetup::configuration_value();
    ASSERT_EQ(17u, record.size());
    EXPECT_EQ(Bytes({10, 0, 0, 44}), Bytes(record.begin(), record.begin() + 4));
    EXPECT_EQ(Bytes({209, 0, 0, 0}), Bytes(record.begin() + 13, record.end()));
}

TEST_F(NetworkConfigCommandTest, AReadGivesSeventeenBytesFromTheKeys)
{
    std::unique_ptr<Msg> msg = run(DravikCommand_Get, Bytes());
    EXPECT_EQ(SYS_MSG_DONE, msg->result);
    EXPECT_EQ(C_Current, bytesOf(msg->value));

    // A key that holds no address reads as 0.0.0.0, and the value keeps its length.
    setText(NetworkSetup::C_DnsKey, "");
    data->set_data(SET_DATA_SILENT, NetworkSetup::C_DhcpKey, 1);
    Bytes expected = C_Current;
    expected[12] = 1;
    std::fill(expected.begin() + 13, expected.end(), 0);
    EXPECT_EQ(expected, bytesOf(run(DravikCommand_Get, Bytes())->value));
    EXPECT_TRUE(shellLines().empty());
}

TEST_F(NetworkConfigCommandTest, TheConfigurationInForceChangesNothing)
{
    const int statusBefore = micro->frontPanelStatus();
    for (const Bytes& same : {Bytes(C_Current.begin(), C_Current.begin() + 13), C_Current})
    {
        std::unique_ptr<Msg> msg = run(DravikCommand_Set, same);
        EXPECT_EQ(SYS_MSG_DONE, msg->result);
        EXPECT_NE(lastConsole.find("[DEBUG] Network Configurations are the same!\n"), std::string::npos) << lastConsole;
    }
    EXPECT_TRUE(shellLines().empty());
    EXPECT_TRUE(announcer.taken().empty());
    EXPECT_EQ(statusBefore, micro->frontPanelStatus());
    EXPECT_TRUE(micro->frontPanelWrites().empty());
}

TEST_F(NetworkConfigCommandTest, AStaticChangeIsStoredAppliedAnnouncedAndShown)
{
    const Bytes wanted = {192, 168, 7, 20, 192, 168, 7, 1, 255, 255, 0, 0, 0, 192, 168, 7, 2};
    std::unique_ptr<Msg> msg = run(DravikCommand_Set, wanted);

    EXPECT_EQ(SYS_MSG_DONE, msg->result);
    EXPECT_EQ(wanted, bytesOf(msg->value));
    EXPECT_EQ("192.168.7.20", text(NetworkSetup::C_IpKey));
    EXPECT_EQ("192.168.7.1", text(NetworkSetup::C_GatewayKey));
    EXPECT_EQ("255.255.0.0", text(NetworkSetup::C_SubnetKey));
    EXPECT_EQ("192.168.7.2", text(NetworkSetup::C_DnsKey));
    EXPECT_EQ(shellLines(), (std::vector<std::string>{"ifconfig eth0 192.168.7.20 netmask 255.255.0.0",
                                                      "route add default gw 192.168.7.1",
                                                      "echo nameserver 192.168.7.2 > /etc/resolv.conf"}));
    EXPECT_EQ("192.168.7.20", NetworkMisc::get_ip_addr("eth0"));

    // The identity carries what is in force; the change was shown as "updating" meanwhile.
    EXPECT_EQ(Bytes({192, 168, 7, 20}), identityBytes(own().XgetDeviceIP()));
    EXPECT_EQ(Bytes({255, 255, 0, 0}), identityBytes(own().XgetDeviceSubnetMask()));
    EXPECT_EQ(Bytes({192, 168, 7, 1}), identityBytes(own().XgetDeviceGateway()));
    EXPECT_EQ(Bytes({192, 168, 7, 2}), identityBytes(own().XgetDeviceDNSIP()));
    EXPECT_FALSE(own().XgetDeviceDHCPEnabled());
    EXPECT_EQ(announcer.taken(), (std::vector<std::string>{"set 128", "heartbeat 128", "info", "clear 128"}));
    EXPECT_EQ(0u, XSystemSetting::XgetInstance()->XgetSystemDeviceStatusFlag() & DEVICE_STATUS_UPDATING_CONFIG);

    // The display got the configuration under its code and is ready again.
    Bytes shown = {'N', 'C', ':'};
    shown.insert(shown.end(), wanted.begin(), wanted.end());
    ASSERT_EQ(1u, micro->frontPanelWrites().size());
    EXPECT_EQ(shown, micro->frontPanelWrites()[0]);
    // "Applying network settings" while it worked, "ready" after (the start showed 1).
    EXPECT_EQ(panelStatuses(), (std::vector<int>{1, 2, 0}));
}

TEST_F(NetworkConfigCommandTest, AChangeOfTheNameServerAloneIsApplied)
{
    Bytes wanted = C_Current;
    wanted[16] = 54;
    run(DravikCommand_Upload, wanted);
    EXPECT_EQ("10.1.2.54", text(NetworkSetup::C_DnsKey));
    EXPECT_EQ(shellLines().back(), "echo nameserver 10.1.2.54 > /etc/resolv.conf");
}

TEST_F(NetworkConfigCommandTest, WithDhcpOnTheReceivedAddressesGiveWayToTheLeases)
{
    dravik::host::SimDhcpLease lease;
    lease.address = "172.20.0.40";
    lease.netmask = "255.255.255.0";
    lease.router = "172.20.0.1";
    lease.dns = "172.20.0.2";
    lease.server = "172.20.0.1";
    HostNetwork::setDhcpServer(lease);

    Bytes wanted = C_Current;
    wanted[0] = 99;
    wanted[12] = 1;
    run(DravikCommand_Set, wanted);

    EXPECT_TRUE(data->get_data_to_bool(NetworkSetup::C_DhcpKey));
    EXPECT_EQ("172.20.0.40", text(NetworkSetup::C_IpKey));
    EXPECT_EQ("172.20.0.1", text(NetworkSetup::C_GatewayKey));
    EXPECT_EQ("172.20.0.2", text(NetworkSetup::C_DnsKey));
    EXPECT_EQ(shellLines(), (std::vector<std::string>{"udhcpc -i eth0 -b -p ./tmp/udhcpc.pid > ./tmp/udhcpc.out",
                                                      "ip route > ./tmp/gw.tmp"}));
    EXPECT_TRUE(own().XgetDeviceDHCPEnabled());
    EXPECT_EQ(Bytes({172, 20, 0, 40}), identityBytes(own().XgetDeviceIP()));
    EXPECT_TRUE(TimerEventManager::GetInstance()->task_exist(NetworkSetup::C_StatusTaskName));
}

TEST_F(NetworkConfigCommandTest, AFlagOtherThanZeroOrOneFollowsTheStoredFlag)
{
    Bytes wanted = C_Current;
    wanted[0] = 11;
    wanted[12] = 2;
    run(DravikCommand_Set, wanted);
    // Stored static: the addresses of the value are applied statically.
    EXPECT_FALSE(data->get_data_to_bool(NetworkSetup::C_DhcpKey));
    EXPECT_EQ("11.1.2.3", text(NetworkSetup::C_IpKey));
    EXPECT_EQ(shellLines().front(), "ifconfig eth0 11.1.2.3 netmask 255.255.255.0");
}

TEST_F(NetworkConfigCommandTest, AValueOutsideTheFormatIsRefusedWithoutAnyChange)
{
    for (size_t length : {size_t(0), size_t(1), size_t(12), size_t(14), size_t(16)})
    {
        Bytes wanted(length, 7);
        std::unique_ptr<Msg> msg = run(DravikCommand_Set, wanted);
        EXPECT_EQ(SYS_MSG_REFUSED, msg->result) << length;
    }
    EXPECT_EQ("10.1.2.3", text(NetworkSetup::C_IpKey));
    EXPECT_EQ("10.1.2.53", text(NetworkSetup::C_DnsKey));
    EXPECT_FALSE(data->get_data_to_bool(NetworkSetup::C_DhcpKey));
    EXPECT_TRUE(shellLines().empty());
    EXPECT_TRUE(announcer.taken().empty());
}

TEST_F(NetworkConfigCommandTest, OnlySetAndUploadActAndOnlyGetAnswersTheConfiguration)
{
    Bytes wanted = C_Current;
    wanted[0] = 99;
    // The other reads leave the message as it came, like every command that does not act.
    for (OrvaneDravikCommandID cmd : {DravikCommand_GetStr, DravikCommand_SetStr, DravikCommand_Subscribe,
                                      DravikCommand_Download})
    {
        std::unique_ptr<Msg> msg = run(cmd, wanted);
        EXPECT_EQ(SYS_MSG_DONE, msg->result) << cmd;
        EXPECT_EQ(wanted, bytesOf(msg->value)) << cmd;
    }
    EXPECT_EQ(C_Current, bytesOf(run(DravikCommand_Get, wanted)->value));
    EXPECT_EQ("10.1.2.3", text(NetworkSetup::C_IpKey));
    EXPECT_TRUE(shellLines().empty());

    run(DravikCommand_Upload, wanted);
    EXPECT_EQ("99.1.2.3", text(NetworkSetup::C_IpKey));
}

TEST_F(NetworkConfigCommandTest, AShortStaticValueLeavesTheNameServerKeyAsItIs)
{
    // The key stays empty, and the set-up names the name server as the key holds it.
    setText(NetworkSetup::C_DnsKey, "");
    const Bytes wanted = {10, 5, 0, 9, 10, 5, 0, 1, 255, 255, 255, 0, 0};
    run(DravikCommand_Set, wanted);
    EXPECT_EQ("10.5.0.9", text(NetworkSetup::C_IpKey));
    EXPECT_EQ("", text(NetworkSetup::C_DnsKey));
    EXPECT_EQ(shellLines().back(), "echo nameserver  > /etc/resolv.conf");

    // One that has a name server keeps it.
    setText(NetworkSetup::C_DnsKey, "10.5.0.53");
    run(DravikCommand_Set, {10, 5, 0, 10, 10, 5, 0, 1, 255, 255, 255, 0, 0});
    EXPECT_EQ("10.5.0.53", text(NetworkSetup::C_DnsKey));
}

TEST_F(NetworkConfigCommandTest, AChangeWhileAnotherSetUpRunsIsStoredButNotApplied)
{
    ASSERT_TRUE(NetworkSetup::guard().try_enter());
    run(DravikCommand_Set, {10, 1, 2, 4, 10, 1, 2, 1, 255, 255, 255, 0, 0});
    NetworkSetup::guard().leave();
    EXPECT_EQ("10.1.2.4", text(NetworkSetup::C_IpKey));
    EXPECT_TRUE(shellLines().empty());
    // The announcement still ends, so the device does not stay "updating".
    EXPECT_EQ(announcer.taken().back(), "clear 128");
}

TEST_F(NetworkConfigCommandTest, BeforeAnySetUpTheCommandUsesThePlatformsBoardLogic)
{
    NetworkSetup::set_board_logic(nullptr);
    const Bytes wanted = {10, 1, 2, 9, 10, 1, 2, 1, 255, 255, 255, 0, 0};
    EXPECT_EQ(SYS_MSG_FAILED, run(DravikCommand_Set, wanted)->result);
    EXPECT_TRUE(shellLines().empty());

    Platform::GetInstance()->SetLogic(logic.get());
    EXPECT_EQ(SYS_MSG_DONE, run(DravikCommand_Set, wanted)->result);
    Platform::GetInstance()->SetLogic(nullptr);
    EXPECT_EQ("ifconfig eth0 10.1.2.9 netmask 255.255.255.0", shellLines().at(0));
}

TEST_F(NetworkConfigWithoutPanelTest, AModelWithoutDisplayShowsNothing)
{
    const std::vector<int> statusesBefore = panelStatuses();
    run(DravikCommand_Set, {192, 168, 7, 20, 192, 168, 7, 1, 255, 255, 0, 0, 0});
    EXPECT_EQ("192.168.7.20", text(NetworkSetup::C_IpKey));
    EXPECT_TRUE(micro->frontPanelWrites().empty());
    EXPECT_EQ(statusesBefore, panelStatuses());
}
