// "/Dev/ClearData": the device back in its delivered state, reachable with its network settings
// and password, or left alone while a netlist loads.
#include "Commands/ClearUserData.h"

#include "DataModel/DataModelContainer.h"
#include "Dispatch/SysCommand.h"

#include "support/InstalledLogicFixture.h"

#include <gtest/gtest.h>

namespace
{
constexpr std::uint32_t C_SysCmdClearData = 9;

class ClearUserDataTest : public InstalledLogicFixture
{
protected:
    void SetUp() override
    {
        InstalledLogicFixture::SetUp();
        ClearUserDataSysMsg::set_quiet_step(std::chrono::milliseconds(1));
        seed();
    }

    /** User data and network settings as a device in use holds them. */
    void seed()
    {
        data->set_data(SET_DATA_SILENT, "/Sys/Dhcp", 0);
        setText("/Sys/Ip", "10.1.2.3");
        setText("/Sys/Subnet", "255.255.0.0");
        setText("/Sys/Gateway", "10.1.0.1");
        setText("/Dev/Password", "pw");
        setText("/Sys/DNSIp", "10.1.0.53");
        setText("/Dev/Name", "Hall A");
        ASSERT_TRUE(writeDevice("/root/data/dravik_netlist", "netlist"));
        ASSERT_TRUE(writeDevice("/root/data/dravik_preset_3", "preset"));
        ASSERT_TRUE(writeDevice("/root/data/scheduler.conf", "<ORVANE/>"));
    }

    std::string clear(OrvaneDravikCommandID cmd)
    {
        std::unique_ptr<Msg> msg(new Msg(MsgCallback(), SET_DATA_NONE, cmd, "/Dev/ClearData", DataModelValue()));
        std::unique_ptr<ISysMsg> command(sys_command_factory(C_SysCmdClearData)());
        return console([&] { command->process(msg); });
    }

    /** The key's model-table default (the key keeps its value). */
    std::string defaultOf(const std::string& key)
    {
        const std::string now = text(key);
        data->reset_data(key);
        const std::string value = text(key);
        setText(key, now);
        return value;
    }
};

TEST_F(ClearUserDataTest, RunClearsEverythingButTheNetworkSettingsAndPassword)
{
    const std::string dnsDefault = defaultOf("/Sys/DNSIp");
    const std::string nameDefault = defaultOf("/Dev/Name");
    ASSERT_NE(dnsDefault, "10.1.0.53");
    ASSERT_NE(nameDefault, "Hall A");

    const std::string out = clear(DravikCommand_Run);

    EXPECT_NE(out.find("[DEBUG] Clear All User Data\n"), std::string::npos);
    EXPECT_EQ(data->get_data_to_int("/Sys/Dhcp"), 0);
    EXPECT_EQ(text("/Sys/Ip"), "10.1.2.3");
    EXPECT_EQ(text("/Sys/Subnet"), "255.255.0.0");
    EXPECT_EQ(text("/Sys/Gateway"), "10.1.0.1");
    EXPECT_EQ(text("/Dev/Password"), "pw");
    EXPECT_EQ(text("/Sys/DNSIp"), dnsDefault);
    EXPECT_EQ(text("/Dev/Name"), nameDefault);
    EXPECT_TRUE(deviceFile("/root/data").getNumberOfChildFiles(juce::File::findFilesAndDirectories) == 0);
    EXPECT_EQ(micro->clearDataCount(), 1);
    EXPECT_EQ(micro->muted(), 1);
    EXPECT_EQ(own().XgetDeviceName(), juce::String(nameDefault));
    const std::vector<std::string> expected{"set 256", "heartbeat 256", "info", "clear 256"};
    EXPECT_EQ(announcer.taken(), expected);
}

// Every request for the key clears, whatever its command: a read too.
TEST_F(ClearUserDataTest, EveryCommandClearsTheUserDataReadsIncluded)
{
    const std::string nameDefault = defaultOf("/Dev/Name");
    int clears = micro->clearDataCount();
    for (OrvaneDravikCommandID cmd : {DravikCommand_Get, DravikCommand_GetStr, DravikCommand_Download, DravikCommand_Set})
    {
        seed();
        const std::string out = clear(cmd);
        EXPECT_NE(out.find("[DEBUG] Clear All User Data\n"), std::string::npos) << cmd;
        EXPECT_EQ(text("/Dev/Name"), nameDefault) << cmd;
        EXPECT_EQ(text("/Sys/Ip"), "10.1.2.3") << cmd;
        EXPECT_EQ(deviceFile("/root/data").getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0) << cmd;
        EXPECT_EQ(micro->clearDataCount(), ++clears) << cmd;
    }
}

TEST_F(ClearUserDataTest, ClearDuringANetlistLoadChangesNothing)
{
    logic->set_netlist_loading(true);
    const std::string out = clear(DravikCommand_SetStr);
    logic->set_netlist_loading(false);

    EXPECT_NE(out.find("[DEBUG] Loading Netlist, cannot clear all user data.\n"), std::string::npos);
    EXPECT_EQ(text("/Sys/DNSIp"), "10.1.0.53");
    EXPECT_EQ(text("/Dev/Name"), "Hall A");
    EXPECT_EQ(readDevice("/root/data/dravik_netlist"), "netlist");
    EXPECT_EQ(micro->clearDataCount(), 0);
    EXPECT_TRUE(announcer.taken().empty());
}
} // namespace
