// The system rows of the model tables against the system-command factory: every class a row
// names is one the factory builds, and each key is served by its own class.
#include "Dispatch/SysCommand.h"
#include "support/ModelTableTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

using namespace model_table_test;

namespace
{
TEST(ModelTableCommands, EverySystemRowNamesAClassTheFactoryBuilds)
{
    std::set<std::uintptr_t> used;
    for (const auto& named : all_tables())
        for (const auto& row : *named.table)
        {
            if (row.handler_type != HANDLER_SYS)
                continue;
            used.insert(row.handler_arg);
            const SysMsgFactory factory = sys_command_factory(static_cast<std::uint32_t>(row.handler_arg));
            ASSERT_NE(factory, nullptr) << named.name << " " << row.key() << " names index " << row.handler_arg;
            EXPECT_FALSE(sys_command_class(static_cast<std::uint32_t>(row.handler_arg)).empty()) << row.key();
            std::unique_ptr<ISysMsg> command(factory());
            EXPECT_NE(command, nullptr) << named.name << " " << row.key();
        }
    // Between them the tables name every command class of the factory.
    for (std::uint32_t index = 0; index < C_SysDataHandlerCount; ++index)
    {
        if (sys_command_factory(index) != nullptr)
        {
            EXPECT_EQ(used.count(index), 1u) << sys_command_class(index) << " is named by no row";
        }
    }
}

TEST(ModelTableCommands, EachKeyIsServedByItsOwnClass)
{
    struct Case
    {
        const char* key;
        const char* command_class;
    };
    const Case cases[] = {
        {"/Sys/Ip", "GenericSysMsg"},
        {"/CPU/ProjectGroupList", "GenericSysMsg"},
        {"/CPU/Temperature", "GenericSysMsg"},
        {"/Dev/Name", "DeviceNameSysMsg"},
        {"/Sys/NetworkConfig", "NetworkInfoSysMsg"},
        {"/Dev/NetlistRun", "NetlistRunSysMsg"},
        {"/Dev/PresetDelete", "PresetDeleteSysMsg"},
        {"/Dev/FirmwareRun", "UpgradeRunSysMsg"},
        {"/Dev/Mute", "AnalogMuteSysMsg"},
        {"/Dev/Flash", "FrontPanelFlashSysMsg"},
        {"/CPU/File/Upload", "FileTransferSysMsg"},
        {"/CPU/File/Delete", "FileTransferSysMsg"},
        {"/Dev/ClearData", "ClearUserDataSysMsg"},
        {"/Dev/CurrentPreset", "PresetRecallSysMsg"},
        {"/Dev/Password", "PasswordSysMsg"},
        {"/Sys/Clock", "ClockTimeZoneSysMsg"},
        {"/Sys/NTPEnable", "ClockTimeZoneSysMsg"},
        {"/Dev/NetlistInit", "NetlistInitSysMsg"},
        {"/Dev/SamplingRate", "SamplingRateSysMsg"},
        {"/Dev/SelectedPresetNum", "SelectedPresetNumSysMsg"},
        {"/Dev/SlotInfo", "SlotInfoSysMsg"},
        {"/Dev/Model", "ModelNameSysMsg"},
        {"/Dev/SerialNumber", "SerialNoSysMsg"},
        {"/CPU/Log/Prepare", "LogPrepareSysMsg"},
    };
    for (const Case& c : cases)
    {
        int holding = 0;
        for (const auto& named : all_tables())
        {
            const static_data_object* row = find_row(*named.table, c.key);
            if (row == nullptr)
                continue;
            ++holding;
            ASSERT_EQ(row->handler_type, HANDLER_SYS) << named.name << " " << c.key;
            EXPECT_EQ(sys_command_class(static_cast<std::uint32_t>(row->handler_arg)), c.command_class)
                << named.name << " " << c.key;
        }
        EXPECT_GT(holding, 0) << c.key;
    }
}
} // namespace
