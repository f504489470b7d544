// Reads of the system keys on a booted simulated board, through the system-command handler
// with the daemon's own command classes: each of "Get", "GetStr" and "Download" is answered as
// the key's command says (its value, a value it builds, or the message as it came), and
// whatever the command does for its writes (store, clear, recall, delete, hand over), a read
// leaves the data model, the microcontroller, the shell, the announcer and the console as they
// were, whatever data it carries. The front-panel flash, the mute, the log package and the
// clear of user data are the commands that a read sets going: the first two apply the state
// their key holds again (the mute not while a netlist loads; BoardCommandsTest), the log
// package packs the logs (not while the package is being downloaded; LogPackageTest), the
// clear clears as for any command (ClearUserDataTest).
#include "Board/NetworkSetup.h"
#include "Commands/BoardCommands.h"
#include "DataModel/PresetFile.h"
#include "Dispatch/SysMsgHandler.h"
#include "Models/ModelTableRow.h"

#include "support/BoardServicesFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Bytes = std::vector<unsigned char>;

/** The handler without its thread: the test runs its cycles. */
class CycledSysHandler : public SysMsgHandler
{
public:
    using SysMsgHandler::run_cycle;
};

struct Answer
{
    bool arrived = false;
    int32_t result = -1;
    DataModelValue value;
};

class SystemReadsTest : public BoardServicesFixture
{
protected:
    Answer read(OrvaneDravikCommandID cmd, const std::string& key, const DataModelValue& carried)
    {
        auto answer = std::make_shared<Answer>();
        // A read as a careless sender could pass it on: with data and a write mode.
        std::unique_ptr<Msg> msg(new Msg(
            [answer](std::unique_ptr<Msg>& done) {
                answer->arrived = true;
                answer->result = done->result;
                answer->value = done->value;
            },
            SET_DATA_NOTIFY, cmd, key, carried));
        EXPECT_TRUE(handler.add_to_queue(msg));
        lastConsole = console([&] { handler.run_cycle(0); });
        return *answer;
    }

    /** Every value the data model holds, as kind and bytes (byte queues left out: reading one
        takes from it). */
    std::map<std::string, std::pair<int, Bytes>> snapshot()
    {
        std::vector<std::string> keys;
        for (const auto& entry : data->get_data_objects())
            keys.push_back(entry.first);
        std::map<std::string, std::pair<int, Bytes>> values;
        for (const std::string& key : keys)
        {
            if (data->get_data_type(key) == DATA_BYTE_QUEUE)
                continue;
            const DataModelValue value = data->get_data(key);
            values[key] = {value.which(), DataModelContainer::variant_to_vector(value)};
        }
        return values;
    }

    /** Plain writes that reached the microcontroller since its bus log was cleared (reads
        go as combined transfers). */
    size_t microWrites() const
    {
        size_t count = 0;
        for (const auto& event : micro->busLog())
            if (event.kind == dravik::host::MicroBusEvent::write)
                ++count;
        return count;
    }

    CycledSysHandler handler;
    std::string lastConsole;
};
} // namespace

TEST_F(SystemReadsTest, EveryReadIsAnsweredAsItsCommandSaysAndChangesNothing)
{
    /** How a read is answered: the message as it came, the key's stored value, or a value the
        command builds. */
    enum Answered
    {
        AsItCame,
        Stored,
        Built
    };
    struct Row
    {
        const char* key;
        int command;
        /** Stored before the reads (blank: the key keeps what it has), so that a read that
            stored its data, or acted on the stored value, would show. */
        DataModelValue stored;
        /** For "Get", "GetStr" and "Download". */
        Answered get, getStr, download;
        /** The answer of a Built read. */
        std::function<DataModelValue()> built;
    };
    const auto keep = DataModelValue();
    const std::vector<Row> rows = {
        {"/Dev/CurrentPreset", SYS_CMD_PRESET_RECALL, 3, AsItCame, AsItCame, AsItCame, nullptr},
        {"/Dev/PresetDelete", SYS_CMD_PRESET_DELETE, 5, AsItCame, AsItCame, AsItCame, nullptr},
        {"/Dev/SelectedPresetNum", SYS_CMD_SELECTED_PRESET_NUM, 4, Stored, AsItCame, AsItCame, nullptr},
        {"/Dev/Name", SYS_CMD_DEVICE_NAME, std::string("Hall A"), Stored, AsItCame, AsItCame, nullptr},
        {"/Sys/Dhcp", SYS_CMD_GENERIC, 1, Stored, Stored, Stored, nullptr},
        {"/Sys/TimeZone", SYS_CMD_CLOCK_TIME_ZONE, std::string("EST5"), Stored, Stored, AsItCame, nullptr},
        {"/Sys/NTPEnable", SYS_CMD_CLOCK_TIME_ZONE, 1, Stored, Stored, AsItCame, nullptr},
        {"/Dev/FirmwareRun", SYS_CMD_UPGRADE_RUN, std::string("7"), AsItCame, AsItCame, AsItCame, nullptr},
        {"/Dev/NetlistInit", SYS_CMD_NETLIST_INIT, keep, AsItCame, AsItCame, AsItCame, nullptr},
        {"/Dev/NetlistRun", SYS_CMD_NETLIST_RUN, keep, AsItCame, AsItCame, AsItCame, nullptr},
        {"/Dev/Password", SYS_CMD_PASSWORD, std::string("pw"), AsItCame, AsItCame, AsItCame, nullptr},
        {"/CPU/File/Info", SYS_CMD_FILE_TRANSFER, keep, AsItCame, AsItCame, AsItCame, nullptr},
        {"/Dev/Model", SYS_CMD_MODEL_NAME, keep, Built, AsItCame, AsItCame,
         [] { return DataModelValue(std::string("DRAVIK MOSK1")); }},
        {"/Dev/SerialNumber", SYS_CMD_SERIAL_NO, keep, AsItCame, Built, AsItCame,
         [this] { return DataModelValue(micro->boardInfo().serialNumber); }},
        {"/Dev/SamplingRate", SYS_CMD_SAMPLING_RATE, keep, Built, AsItCame, AsItCame,
         [this] { return DataModelValue(logic->get_sampling_rate()); }},
        {"/Dev/SlotInfo", SYS_CMD_SLOT_INFO, keep, Built, AsItCame, Stored,
         [this] {
             const std::vector<std::uint8_t> report = slot_report(logic->get_slot_type(), logic->get_slot_ctl_type());
             return DataModelValue(DataModelVector(Bytes(report.begin(), report.end())));
         }},
        {"/Sys/NetworkConfig", SYS_CMD_NETWORK_INFO, keep, Built, AsItCame, AsItCame,
         [] { return DataModelValue(DataModelVector(NetworkSetup::configuration_value())); }},
    };
    for (const Row& row : rows)
    {
        ASSERT_TRUE(data->is_exist(row.key)) << row.key;
        handler.set_handler(row.key, sys_command_factory(static_cast<std::uint32_t>(row.command)));
        if (row.stored.which() != VALUE_BLANK)
            data->set_data(SET_DATA_SILENT, row.key, row.stored);
    }
    // The preset a delete would remove.
    const std::string preset = "/root/data/dravik_preset_5";
    ASSERT_EQ("./data/dravik_preset_5", preset_file::path(5));
    ASSERT_TRUE(writeDevice(preset, "preset five"));

    const auto before = snapshot();
    const size_t shellBefore = shellLines().size();
    const int muted = micro->muted();
    const int flashing = micro->flashLed();
    const int cleared = micro->clearDataCount();
    const unsigned int status = XSystemSetting::XgetInstance()->XgetSystemDeviceStatusFlag();
    micro->clearBusLog();

    for (const Row& row : rows)
        for (OrvaneDravikCommandID cmd : {DravikCommand_Get, DravikCommand_GetStr, DravikCommand_Download})
            for (const DataModelValue& carried : {DataModelValue(), DataModelValue(std::string("0")), DataModelValue(0)})
            {
                SCOPED_TRACE(std::string(row.key) + " command " + std::to_string(cmd) + " data \"" +
                             DataModelContainer::variant_to_string(carried) + "\"");
                const Answered how = cmd == DravikCommand_Get ? row.get : cmd == DravikCommand_GetStr ? row.getStr
                                                                                                      : row.download;
                const Answer answer = read(cmd, row.key, carried);
                ASSERT_TRUE(answer.arrived);
                EXPECT_EQ(SYS_MSG_DONE, answer.result);
                if (how == AsItCame)
                    EXPECT_EQ(carried, answer.value);
                else
                {
                    const DataModelValue expected = how == Built ? row.built() : data->get_data(row.key);
                    EXPECT_EQ(DataModelContainer::variant_to_vector(expected),
                              DataModelContainer::variant_to_vector(answer.value));
                }
                // The slot report's own download says so on the console.
                const bool slotDownload = std::string(row.key) == "/Dev/SlotInfo" && cmd == DravikCommand_Download;
                EXPECT_EQ(slotDownload ? "[DEBUG] download slot info\n" : "", lastConsole);
            }

    EXPECT_EQ(before, snapshot());
    EXPECT_EQ(shellBefore, shellLines().size()) << "no shell line: no address set-up";
    EXPECT_EQ(0u, microWrites());
    EXPECT_EQ(muted, micro->muted());
    EXPECT_EQ(flashing, micro->flashLed());
    EXPECT_EQ(cleared, micro->clearDataCount());
    EXPECT_EQ(status, XSystemSetting::XgetInstance()->XgetSystemDeviceStatusFlag());
    EXPECT_TRUE(announcer.taken().empty());
    EXPECT_TRUE(deviceFile(preset).exists());
}

// A read of the flash key, without value as the front end dispatches every read, stores
// nothing and puts the front panel's flashing, the flashing bit and the console line to the
// state the key holds, whatever the board shows at that moment.
TEST_F(SystemReadsTest, AReadOfTheFlashKeyShowsTheStoredFlashStateAgain)
{
    const std::string key = "/Dev/Flash";
    ASSERT_TRUE(data->is_exist(key));
    handler.set_handler(key, sys_command_factory(SYS_CMD_FRONT_PANEL_FLASH));
    const struct
    {
        int stored;
        const char* line;
    } rows[] = {
        {1, "[DEBUG] Flashing front panel\n"},
        {0, "[DEBUG] Not flashing front panel\n"},
    };
    for (const auto& row : rows)
        for (OrvaneDravikCommandID cmd : {DravikCommand_Get, DravikCommand_GetStr, DravikCommand_Download})
        {
            SCOPED_TRACE("stored " + std::to_string(row.stored) + " command " + std::to_string(cmd));
            // The board shows the other state; the key holds this one.
            logic->flash_k10_led(row.stored == 0);
            ASSERT_EQ(1 - row.stored, micro->flashLed());
            data->set_data(SET_DATA_SILENT, key, row.stored);
            micro->clearBusLog();

            const Answer answer = read(cmd, key, DataModelValue());
            ASSERT_TRUE(answer.arrived);
            EXPECT_EQ(SYS_MSG_DONE, answer.result);
            EXPECT_EQ(DataModelValue(), answer.value) << "answered as it came";
            EXPECT_EQ(row.stored, data->get_data_to_int(key));
            EXPECT_EQ(row.stored, micro->flashLed());
            EXPECT_EQ(row.stored != 0, (XSystemSetting::XgetInstance()->XgetSystemDeviceStatusFlag() & DEVICE_STATUS_FLASHING) != 0);
            EXPECT_EQ(row.line, lastConsole);
            EXPECT_EQ(1u, microWrites());
        }
}

// The generic store's reads answer a byte queue's content without taking from it: the byte
// the serial-IO task is to send next stays for it.
TEST_F(SystemReadsTest, AReadOfAByteQueueTakesNothingFromIt)
{
    const std::string key = "/System/Test/Queue";
    data->create(key, DataModelVector(), DataModelVector(), DataModelVector(), DATA_BYTE_QUEUE, false,
                 CREATION_MODEL_TABLE, HANDLER_SYS);
    handler.set_handler(key, sys_command_factory(SYS_CMD_GENERIC));
    data->set_data(SET_DATA_SILENT, key, DataModelVector(Bytes{'a', 'b', 'c'}));
    for (OrvaneDravikCommandID cmd : {DravikCommand_Get, DravikCommand_GetStr, DravikCommand_Download})
    {
        const Answer answer = read(cmd, key, DataModelValue());
        ASSERT_TRUE(answer.arrived);
        EXPECT_EQ((Bytes{'a', 'b', 'c'}), DataModelContainer::variant_to_vector(answer.value)) << cmd;
    }
    // The queue still gives its bytes one by one, the first one first.
    for (unsigned char expected : {'a', 'b', 'c'})
        EXPECT_EQ(Bytes{expected}, DataModelContainer::variant_to_vector(data->get_data(key)));
}
