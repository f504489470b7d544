// The board's system commands on a booted simulated board: the slot report, the mute and the
// front-panel flash (both with the own identity's status bits), the model name and the serial
// number kept by the microcontroller.
#include "Commands/BoardCommands.h"

#include "support/BoardServicesFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;

/** A card-kind word per slot as "/Dev/SlotInfo" stores them: 32 bits, little-endian. */
DataModelVector kindWords(const std::vector<std::uint32_t>& kinds)
{
    DataModelVector words;
    for (std::uint32_t kind : kinds)
        for (int i = 0; i < 4; ++i)
            words.data.push_back(static_cast<unsigned char>(kind >> (8 * i)));
    return words;
}

Bytes zeroPadded(Bytes bytes)
{
    bytes.resize(C_SlotReportLength, 0);
    return bytes;
}

class BoardCommandsTest : public BoardServicesFixture
{
protected:
    dravik::host::MicroBoardInfo boardInfo() const override
    {
        dravik::host::MicroBoardInfo info;
        info.slotTypes = {12, 11, 17};
        return info;
    }

    template <typename TCommand>
    std::unique_ptr<Msg> run(OrvaneDravikCommandID cmd, const std::string& key, DataModelValue value = DataModelValue(),
                             SetDataMode mode = SET_DATA_NOTIFY)
    {
        std::unique_ptr<Msg> msg(new Msg(MsgCallback(), mode, cmd, key, std::move(value)));
        lastConsole = console([&] { TCommand().process(msg); });
        return msg;
    }

    void quietly_configure()
    {
        console([&] { logic->config_slots(); });
    }

    unsigned int status() const { return XSystemSetting::XgetInstance()->XgetSystemDeviceStatusFlag(); }

    std::string lastConsole;
};
} // namespace

TEST(SlotReport, CardsOfTypes11And17AreToldApartByTheirKindWord)
{
    struct Case
    {
        int type;
        int kind;
        std::uint8_t report;
    };
    const std::vector<Case> cases = {{11, 600103, 8},  {11, 600119, 8},  {11, 600123, 8}, {11, 600124, 8},
                                     {11, 600120, 9},  {11, 600122, 9},  {11, 600121, 11}, {11, 0, 11},
                                     {17, 600130, 15}, {17, 600131, 16}, {17, 600120, 17}, {12, 600120, 12},
                                     {1, 600103, 1},   {0, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.report, slot_report_byte(c.type, c.kind)) << c.type << "/" << c.kind;
}

TEST(SlotReport, EverySlotInOrderThenZerosUpTo24)
{
    EXPECT_EQ(zeroPadded({12, 9, 16}), slot_report({12, 11, 17}, {0, 600120, 600131}));
    // Kind words not read yet: no special kinds.
    EXPECT_EQ(zeroPadded({11, 17}), slot_report({11, 17}, {}));
    const std::vector<int> many(26, 3);
    EXPECT_EQ(Bytes(26, 3), slot_report(many, {}));
}

TEST_F(BoardCommandsTest, GetOfTheSlotInfoReportsTheCardsThatTheSlotConfigurationFound)
{
    data->set_data(SET_DATA_SILENT, "/Dev/SlotInfo", kindWords({600100, 600120, 600131}));
    quietly_configure();
    const auto msg = run<SlotInfoSysMsg>(DravikCommand_Get, "/Dev/SlotInfo");
    const DataModelVector* report = boost::get<DataModelVector>(&msg->value);
    ASSERT_NE(nullptr, report);
    EXPECT_EQ(zeroPadded({12, 9, 16}), report->data);
}

TEST_F(BoardCommandsTest, UploadedSlotInfoIsKeptForTheNextStartAndDownloadAnswersIt)
{
    const DataModelVector words = kindWords({1, 2, 3});
    run<SlotInfoSysMsg>(DravikCommand_Upload, "/Dev/SlotInfo", words);
    EXPECT_EQ(words.data, DataModelContainer::variant_to_vector(data->get_data("/Dev/SlotInfo")));
    // A blank write keeps what is stored.
    run<SlotInfoSysMsg>(DravikCommand_Upload, "/Dev/SlotInfo");
    const auto msg = run<SlotInfoSysMsg>(DravikCommand_Download, "/Dev/SlotInfo");
    EXPECT_EQ(words.data, DataModelContainer::variant_to_vector(msg->value));
    EXPECT_NE(std::string::npos, lastConsole.find("download slot info"));
}

TEST_F(BoardCommandsTest, MutingStoresSilentlySetsTheMuteBitAndMutesTheBoard)
{
    int notified = 0;
    data->set_listener("/Dev/Mute", [&](const std::string&, const DataModelValue&) { ++notified; });
    data->enable_listeners();

    run<AnalogMuteSysMsg>(DravikCommand_Set, "/Dev/Mute", 1);
    EXPECT_EQ(1, data->get_data_to_int("/Dev/Mute"));
    EXPECT_EQ(1, micro->muted());
    EXPECT_NE(0u, status() & DEVICE_STATUS_MUTE);
    EXPECT_EQ(0, notified);
}

TEST_F(BoardCommandsTest, AReadAppliesTheStoredMuteUnlessANetlistLoads)
{
    for (OrvaneDravikCommandID cmd : {DravikCommand_Get, DravikCommand_GetStr, DravikCommand_Download})
    {
        SCOPED_TRACE(cmd);
        data->set_data(SET_DATA_SILENT, "/Dev/Mute", 1);
        XSystemSetting::XgetInstance()->XupdateSystemDeviceStatusFlag(DEVICE_STATUS_MUTE, false);
        logic->set_netlist_loading(true);
        run<AnalogMuteSysMsg>(cmd, "/Dev/Mute");
        EXPECT_EQ(0u, status() & DEVICE_STATUS_MUTE) << "a read while a netlist loads changes nothing";
        logic->set_netlist_loading(false);
        run<AnalogMuteSysMsg>(cmd, "/Dev/Mute");
        EXPECT_EQ(1, data->get_data_to_int("/Dev/Mute"));
        EXPECT_NE(0u, status() & DEVICE_STATUS_MUTE);
        EXPECT_EQ(1, micro->muted());
    }
}

TEST_F(BoardCommandsTest, UnmutingWithoutARunningNetlistClearsTheBitButKeepsTheBoardMuted)
{
    run<AnalogMuteSysMsg>(DravikCommand_Set, "/Dev/Mute", 1);
    run<AnalogMuteSysMsg>(DravikCommand_Set, "/Dev/Mute", 0);
    EXPECT_EQ(0, data->get_data_to_int("/Dev/Mute"));
    EXPECT_EQ(0u, status() & DEVICE_STATUS_MUTE);
    EXPECT_EQ(1, micro->muted());
    EXPECT_NE(std::string::npos, lastConsole.find("Netlist not ready, forced to stay muted."));
}

TEST_F(BoardCommandsTest, FlashingFollowsTheStoredValue)
{
    run<FrontPanelFlashSysMsg>(DravikCommand_Set, "/Dev/Flash", 1);
    EXPECT_EQ(1, micro->flashLed());
    EXPECT_NE(0u, status() & DEVICE_STATUS_FLASHING);
    EXPECT_NE(std::string::npos, lastConsole.find("Flashing front panel"));

    run<FrontPanelFlashSysMsg>(DravikCommand_Set, "/Dev/Flash", 0);
    EXPECT_EQ(0, micro->flashLed());
    EXPECT_EQ(0u, status() & DEVICE_STATUS_FLASHING);
    EXPECT_NE(std::string::npos, lastConsole.find("Not flashing front panel"));
    // A value the key refuses is not stored: the held value decides.
    run<FrontPanelFlashSysMsg>(DravikCommand_Set, "/Dev/Flash", 7);
    EXPECT_EQ(0, data->get_data_to_int("/Dev/Flash"));
    EXPECT_EQ(0, micro->flashLed());

    // Every command applies the held value, a read (which comes without a value) included.
    int held = 0;
    for (OrvaneDravikCommandID cmd : {DravikCommand_Get, DravikCommand_GetStr, DravikCommand_Download, DravikCommand_Run})
    {
        SCOPED_TRACE(cmd);
        held = 1 - held;
        data->set_data(SET_DATA_SILENT, "/Dev/Flash", held);
        ASSERT_EQ(1 - held, micro->flashLed());
        run<FrontPanelFlashSysMsg>(cmd, "/Dev/Flash");
        EXPECT_EQ(held, data->get_data_to_int("/Dev/Flash"));
        EXPECT_EQ(held, micro->flashLed());
        EXPECT_EQ(held != 0, (status() & DEVICE_STATUS_FLASHING) != 0);
        EXPECT_NE(std::string::npos, lastConsole.find(held != 0 ? "Flashing front panel" : "Not flashing front panel"));
    }
}

TEST_F(BoardCommandsTest, TheModelNameIsReadOnly)
{
    EXPECT_EQ("DRAVIK MOSK1", DataModelContainer::variant_to_string(run<ModelNameSysMsg>(DravikCommand_Get, "/Dev/Model")->value));
    const auto written = run<ModelNameSysMsg>(DravikCommand_Set, "/Dev/Model", std::string("Other"));
    EXPECT_EQ("Other", DataModelContainer::variant_to_string(written->value));
    EXPECT_EQ("", text("/Dev/Model"));
}

TEST_F(BoardCommandsTest, TheSerialNumberLivesInTheMicrocontroller)
{
    EXPECT_EQ("SIM00000001",
              DataModelContainer::variant_to_string(run<SerialNoSysMsg>(DravikCommand_GetStr, "/Dev/SerialNumber")->value));
    run<SerialNoSysMsg>(DravikCommand_SetStr, "/Dev/SerialNumber", DataModelVector(Bytes{'S', 'N', '4', '2'}));
    EXPECT_EQ("SN42", micro->boardInfo().serialNumber);
    EXPECT_EQ("", text("/Dev/SerialNumber"));
    // Longer than the microcontroller keeps: not written.
    run<SerialNoSysMsg>(DravikCommand_SetStr, "/Dev/SerialNumber", std::string(25, '9'));
    EXPECT_EQ("SN42", micro->boardInfo().serialNumber);
}

TEST_F(BoardCommandsTest, CommandsACommandDoesNotServeLeaveTheMessageAsItCame)
{
    struct Case
    {
        std::function<std::unique_ptr<Msg>()> run;
        const char* what;
    };
    const std::vector<Case> cases = {
        {[&] { return run<ModelNameSysMsg>(DravikCommand_Upload, "/Dev/Model", std::string("as sent")); }, "model Upload"},
        {[&] { return run<SerialNoSysMsg>(DravikCommand_Set, "/Dev/SerialNumber", std::string("as sent")); }, "serial Set"},
        {[&] { return run<SlotInfoSysMsg>(DravikCommand_Set, "/Dev/SlotInfo", std::string("as sent")); }, "slot Set"},
        // Each answers the one read it serves; the others come back as they came.
        {[&] { return run<ModelNameSysMsg>(DravikCommand_GetStr, "/Dev/Model", std::string("as sent")); }, "model GetStr"},
        {[&] { return run<ModelNameSysMsg>(DravikCommand_Download, "/Dev/Model", std::string("as sent")); }, "model Download"},
        {[&] { return run<SerialNoSysMsg>(DravikCommand_Get, "/Dev/SerialNumber", std::string("as sent")); }, "serial Get"},
        {[&] { return run<SerialNoSysMsg>(DravikCommand_Download, "/Dev/SerialNumber", std::string("as sent")); },
         "serial Download"},
        {[&] { return run<SlotInfoSysMsg>(DravikCommand_GetStr, "/Dev/SlotInfo", std::string("as sent")); }, "slot GetStr"},
    };
    const std::string serial = micro->boardInfo().serialNumber;
    for (const Case& c : cases)
    {
        const auto msg = c.run();
        EXPECT_EQ("as sent", DataModelContainer::variant_to_string(msg->value)) << c.what;
        EXPECT_EQ(0, msg->result) << c.what;
        EXPECT_EQ("", lastConsole) << c.what;
    }
    EXPECT_EQ(serial, micro->boardInfo().serialNumber);
    EXPECT_TRUE(DataModelContainer::variant_to_vector(data->get_data("/Dev/SlotInfo")).empty());
}
