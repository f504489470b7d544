// Reads of the system keys on a booted simulated board, through the system-command handler
// with the daemon's own command classes: whatever data a read carries, and whatever the key's
// command does for its writes (store, mute, flash, clear, pack, recall, delete, hand over), a
// read answers the key's value and leaves the data model, the microcontroller, the shell, the
// announcer and the console as they were.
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

TEST_F(SystemReadsTest, EveryReadAnswersTheKeysValueAndChangesNothing)
{
    struct Row
    {
        const char* key;
        int command;
        /** Stored before the reads (blank: the key keeps what it has), so that a read that
            stored its data "0" would show. */
        DataModelValue stored;
        /** The answer when it is not the stored value (blank: the stored value). */
        std::function<DataModelValue()> expected;
        /** A key that holds no value (a trigger) or is never read back: every read is
            answered without value, which the front end answers as a segment that cannot be
            read. */
        bool unreadable;
    };
    const auto stored = DataModelValue();
    const std::vector<Row> rows = {
        {"/Dev/Mute", SYS_CMD_ANALOG_MUTE, 1, nullptr, false},
        {"/Dev/Flash", SYS_CMD_FRONT_PANEL_FLASH, 1, nullptr, false},
        {"/Dev/ClearData", SYS_CMD_CLEAR_USER_DATA, stored, nullptr, true},
        {"/CPU/Log/Prepare", SYS_CMD_LOG_PREPARE, stored, nullptr, false},
        {"/Dev/CurrentPreset", SYS_CMD_PRESET_RECALL, 3, nullptr, false},
        {"/Dev/PresetDelete", SYS_CMD_PRESET_DELETE, 5, nullptr, false},
        {"/Dev/SelectedPresetNum", SYS_CMD_SELECTED_PRESET_NUM, 4, nullptr, false},
        {"/Dev/Name", SYS_CMD_DEVICE_NAME, std::string("Hall A"), nullptr, false},
        {"/Sys/Dhcp", SYS_CMD_GENERIC, 1, nullptr, false},
        {"/Sys/TimeZone", SYS_CMD_CLOCK_TIME_ZONE, std::string("EST5"), nullptr, false},
        {"/Sys/NTPEnable", SYS_CMD_CLOCK_TIME_ZONE, 1, nullptr, false},
        {"/Dev/FirmwareRun", SYS_CMD_UPGRADE_RUN, std::string("7"), nullptr, false},
        {"/Dev/NetlistInit", SYS_CMD_NETLIST_INIT, stored, nullptr, true},
        {"/Dev/NetlistRun", SYS_CMD_NETLIST_RUN, stored, nullptr, true},
        {"/Dev/Password", SYS_CMD_PASSWORD, std::string("pw"), nullptr, true},
        {"/Dev/Model", SYS_CMD_MODEL_NAME, stored, [] { return DataModelValue(std::string("DRAVIK MOSK1")); }, false},
        {"/Dev/SerialNumber", SYS_CMD_SERIAL_NO, stored,
         [this] { return DataModelValue(micro->boardInfo().serialNumber); }, false},
        {"/Dev/SamplingRate", SYS_CMD_SAMPLING_RATE, stored, [this] { return DataModelValue(logic->get_sampling_rate()); },
         false},
        {"/Dev/SlotInfo", SYS_CMD_SLOT_INFO, stored,
         [this] {
             const std::vector<std::uint8_t> report = slot_report(logic->get_slot_type(), logic->get_slot_ctl_type());
             return DataModelValue(DataModelVector(Bytes(report.begin(), report.end())));
         },
         false},
        {"/Sys/NetworkConfig", SYS_CMD_NETWORK_INFO, stored,
         [] { return DataModelValue(DataModelVector(NetworkSetup::configuration_value())); }, false},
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
        for (OrvaneDravikCommandID cmd : {DravikCommand_Get, DravikCommand_GetStr})
            for (const DataModelValue& carried : {DataModelValue(), DataModelValue(std::string("0")), DataModelValue(0)})
            {
                SCOPED_TRACE(std::string(row.key) + " command " + std::to_string(cmd) + " data \"" +
                             DataModelContainer::variant_to_string(carried) + "\"");
                const Answer answer = read(cmd, row.key, carried);
                ASSERT_TRUE(answer.arrived);
                EXPECT_EQ(SYS_MSG_DONE, answer.result);
                if (row.unreadable)
                    EXPECT_EQ(VALUE_BLANK, answer.value.which());
                else
                {
                    EXPECT_NE(VALUE_BLANK, answer.value.which());
                    const Bytes expected = row.expected ? DataModelContainer::variant_to_vector(row.expected())
                                                        : before.at(row.key).second;
                    EXPECT_EQ(expected, DataModelContainer::variant_to_vector(answer.value));
                }
                EXPECT_EQ("", lastConsole);
            }

    EXPECT_EQ(before, snapshot());
    EXPECT_EQ(shellBefore, shellLines().size()) << "no shell line: no log package, no address set-up";
    EXPECT_EQ(0u, microWrites());
    EXPECT_EQ(muted, micro->muted());
    EXPECT_EQ(flashing, micro->flashLed());
    EXPECT_EQ(cleared, micro->clearDataCount());
    EXPECT_EQ(status, XSystemSetting::XgetInstance()->XgetSystemDeviceStatusFlag());
    EXPECT_TRUE(announcer.taken().empty());
    EXPECT_TRUE(deviceFile(preset).exists());
    EXPECT_FALSE(deviceFile("/root/tmp/orvane_log.tar.gz").exists());
}
