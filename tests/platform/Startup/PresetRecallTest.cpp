// Presets on the host board: a DSP parameter written through the dispatcher reaches its
// simulated core, a recall applies a preset file's values through the handlers (muting and
// quiescing the device around it), the name and presence queries, the three preset commands
// and the netlist's preset triggers.
#include "support/NetlistTestBoard.h"

#include "Services/CurrentValue.h"
#include "Services/DataLoader.h"

#include <atomic>
#include <cstdio>

using namespace dravik::test;

namespace
{
const std::string C_Gain1 = "/DSP/Gain_0/12/0/3/0/9"; // core 1, dynamic module 5
const std::string C_Gain2 = "/DSP/Gain_0/12/0/4/0/9";
const std::string C_Meter = "/DSP/Meter_0/30/9/0/0/2"; // core 2, dynamic module 7, read back
const std::string C_Text = "/D_B/Text_0/40/2/0/0/1";
const std::string C_Logic = "/CTL/Logic/77/2/0/0/3";
const std::string C_Recalled = "/DSP/DVKCPU_0/1/7/255/0/0";

std::string text_record(const std::string& target, const std::string& value)
{
    return target + ":" + value + std::string(1, '\0');
}

std::string name_field(const std::string& name)
{
    std::string field = name;
    field.resize(32, '\0');
    return field;
}

class PresetRecallTest : public DeviceBoardTest
{
protected:
    void SetUp() override
    {
        DeviceBoardTest::SetUp();
        NetlistFile netlist;
        netlist.triggers[0] = {1, 0x00, 0x01};
        netlist.triggers[1] = {1, 0x00, 0xC8};
        netlist.records = C_Gain1 + ":0;" + C_Gain2 + ":0;" + C_Meter + ":0;" + text_record(C_Text, "none") +
                          text_record(C_Logic, "idle") + C_Recalled + ":0;";
        ASSERT_TRUE(loadNetlist(netlist)) << console;
        configureController();
        startHandlers();
        data->enable_listeners();
    }

    /** The preset most tests recall: muting, named "Show", two DSP values (one of them listed
        twice), a data-block and a control text. */
    void writeShow(int number)
    {
        writePreset(number, preset_bytes(number, "Show", 0xFF,
                                         C_Gain1 + ":7;" + C_Gain2 + ":-3;" + C_Gain1 + ":99;" + text_record(C_Text, "txt") +
                                             text_record(C_Logic, "go")));
    }

    /** Sends a request and keeps the console lines printed meanwhile. */
    TestClient::Answer request(OrvaneDravikCommandID cmd, const std::string& key, DataModelValue value = DataModelValue())
    {
        TestClient::Answer answer;
        quietly([&] { answer = client.send(cmd, key, value); });
        return answer;
    }

    size_t at(const std::string& text) const { return console.find(text); }

    TestClient client;
};
} // namespace

TEST_F(PresetRecallTest, ADspParameterSetThroughTheDispatcherReachesItsCoreAndReadsBack)
{
    dsp->enable_subscription();
    TestClient::Answer answer = request(DravikCommand_Set, C_Gain1, 123);
    ASSERT_TRUE(answer.arrived);
    EXPECT_EQ(0, answer.result);
    // The handler answers once the command is in the ring; the core takes it a moment later.
    EXPECT_TRUE(eventually([&] { return coreValue(0x005, 3, 0, 9) == std::optional<uint32_t>(123); }));
    answer = request(DravikCommand_Get, C_Gain1);
    EXPECT_EQ(123, DataModelContainer::variant_to_int(answer.value));

    // A value the core reports back reaches the data model, the snapshot and the front end.
    const uint64_t packed = sharc::packCommand(7, 0, 0, 2);
    core(1).setParameter(sharc::word0Of(packed), sharc::word1Of(packed), 4321);
    EXPECT_TRUE(eventually([&] { return data->get_data_to_int(C_Meter) == 4321; }));
    EXPECT_TRUE(eventually([&] { return DravikNetworkCurrentValue::instance().is_changed(C_Meter); }));
    const auto sent = frontEnd.sent("int");
    EXPECT_NE(sent.end(), std::find(sent.begin(), sent.end(), C_Meter));
}

TEST_F(PresetRecallTest, TheRecallCommandAppliesThePresetWithTheDeviceMutedAndQuiet)
{
    writeShow(2);
    std::vector<int> statusDuringRecall;
    frontEnd.on_accept = [&](bool accept) {
        if (!accept)
            statusDuringRecall.push_back(micro->frontPanelStatus());
    };

    const TestClient::Answer answer = request(DravikCommand_Set, "/Dev/CurrentPreset", 2);
    ASSERT_TRUE(answer.arrived);
    EXPECT_EQ(0, answer.result);

    // The first record of a key wins.
    EXPECT_EQ(7, data->get_data_to_int(C_Gain1));
    EXPECT_EQ(-3, data->get_data_to_int(C_Gain2));
    // The cores take the last commands a moment after the recall is answered.
    EXPECT_TRUE(eventually([&] { return coreValue(0x005, 3, 0, 9) == std::optional<uint32_t>(7); }));
    EXPECT_TRUE(eventually([&] { return coreValue(0x005, 4, 0, 9) == std::optional<uint32_t>(static_cast<uint32_t>(-3)); }));
    EXPECT_EQ("txt", data->get_data_to_str(C_Text));
    EXPECT_EQ("go", data->get_data_to_str(C_Logic));
    EXPECT_EQ(2, data->get_data_to_int(C_Recalled));
    EXPECT_EQ(name_field("Show"), data->get_data_to_str("/Dev/ActivePresetName"));
    EXPECT_EQ(2, data->get_data_to_int("/Dev/CurrentPreset"));

    // Quiet while it ran, with the display showing the recall; open again afterwards.
    EXPECT_EQ(std::vector<int>{4}, statusDuringRecall);
    EXPECT_EQ(0, micro->frontPanelStatus());
    EXPECT_EQ((std::vector<bool>{false, true}), frontEnd.accept_calls());
    EXPECT_EQ((std::vector<bool>{false, true}), frontPanel.accepts);
    EXPECT_TRUE(dsp->is_subscription_enable());
    EXPECT_TRUE(ctl->is_subscription_enable());

    // Muted around the values, unmuted after.
    // The line carries the whole name field, its NUL padding included.
    const size_t recalling = at("[DEBUG] Recalling Preset #: 3(" + name_field("Show") + ")\n");
    const size_t muted = at("[DEBUG] Device muted\n");
    const size_t total = at("[DEBUG] Total dispatched: 4\n");
    const size_t unmuted = at("[DEBUG] Device unmuted\n");
    ASSERT_NE(std::string::npos, recalling) << console;
    ASSERT_NE(std::string::npos, muted) << console;
    ASSERT_NE(std::string::npos, total) << console;
    ASSERT_NE(std::string::npos, unmuted) << console;
    EXPECT_LT(recalling, muted);
    EXPECT_LT(muted, total);
    EXPECT_LT(total, unmuted);
    EXPECT_EQ(0, micro->muted());

    // One "Update" with the DSP values and one "UpdateStr" with the texts went to every update
    // connection; the snapshot and the text control took the new values.
    const auto frames = frontEnd.broadcast_frames();
    ASSERT_EQ(2u, frames.size());
    XDravikNumericMessage numeric;
    XDravikStringMessage text;
    EXPECT_EQ((std::map<std::string, std::string>{{C_Gain1, "7"}, {C_Gain2, "-3"}}), segments_of(numeric, frames[0]));
    EXPECT_EQ((std::map<std::string, std::string>{{C_Text, "txt"}, {C_Logic, "go"}}), segments_of(text, frames[1]));
    EXPECT_EQ(7, DataModelContainer::variant_to_int(DravikNetworkCurrentValue::instance().value_of(C_Gain1)));
    EXPECT_EQ(1, textControl.refreshes.load());
}

TEST_F(PresetRecallTest, ThePowerOnPresetNeverMutes)
{
    writeShow(0);
    bool recalled = false;
    quietly([&] { recalled = logic->preset_recall(0, true); });
    EXPECT_TRUE(recalled) << console;
    EXPECT_EQ(7, data->get_data_to_int(C_Gain1));
    EXPECT_FALSE(consoleHas("Device muted")) << console;
    EXPECT_FALSE(consoleHas("Device unmuted")) << console;

    // A preset that does not ask for it is recalled unmuted by every caller.
    writePreset(1, preset_bytes(1, "Quiet", 0, C_Gain1 + ":8;"));
    quietly([&] { recalled = logic->preset_recall(1, false); });
    EXPECT_TRUE(recalled);
    EXPECT_EQ(8, data->get_data_to_int(C_Gain1));
    EXPECT_FALSE(consoleHas("Device muted")) << console;
}

TEST_F(PresetRecallTest, ARecallThatCannotRunRestoresTheDeviceOrTouchesNothing)
{
    struct Case
    {
        const char* what;
        int number;
        std::function<void()> prepare;
        std::string line;
        bool quiesced;
    };
    const std::vector<Case> cases = {
        {"number 200", 200, [] {}, "", false},
        {"no file", 0, [] {}, "[DEBUG] Preset 0 not found.\n", true},
        {"negative number", -1, [] {}, "[DEBUG] Preset -1 not found.\n", true},
        {"ends within its name", 4, [this] { writePreset(4, Bytes(38, 0)); }, "[DEBUG] Preset 4 refused: its file ends within its name.\n", true},
        {"netlist loading", 6,
         [this] {
             writeShow(6);
             logic->set_netlist_loading(true);
         },
         "[DEBUG] Loading Netlist, cannot recall preset.\n", false},
    };
    for (const Case& c : cases)
    {
        c.prepare();
        const size_t acceptsBefore = frontEnd.accept_calls().size();
        dsp->disable_subscription();
        bool recalled = true;
        quietly([&] { recalled = logic->preset_recall(c.number, false); });
        logic->set_netlist_loading(false);

        EXPECT_FALSE(recalled) << c.what;
        if (c.line.empty())
            EXPECT_EQ("", console) << c.what;
        else
            EXPECT_TRUE(consoleHas(c.line)) << c.what << ":\n" << console;
        EXPECT_FALSE(consoleHas("Recalling Preset")) << c.what;
        EXPECT_EQ(0, data->get_data_to_int(C_Gain1)) << c.what;
        const auto accepts = frontEnd.accept_calls();
        if (c.quiesced)
        {
            EXPECT_EQ((std::vector<bool>{false, true}), std::vector<bool>(accepts.begin() + static_cast<long>(acceptsBefore), accepts.end()))
                << c.what;
            EXPECT_TRUE(dsp->is_subscription_enable()) << c.what;
        }
        else
        {
            EXPECT_EQ(acceptsBefore, accepts.size()) << c.what;
            EXPECT_FALSE(dsp->is_subscription_enable()) << c.what;
        }
    }
}

// A file that holds its name but ends before its values is a preset without values: it is
// recalled, named and found like any other.
TEST_F(PresetRecallTest, AFileThatEndsBeforeItsValuesIsRecalledWithItsNameAndMute)
{
    for (size_t size : {size_t(39), size_t(50), size_t(79)})
    {
        Bytes file = preset_bytes(4, "Fifty", 0xFF, "");
        file.resize(size);
        writePreset(4, file);
        bool recalled = false;
        quietly([&] { recalled = logic->preset_recall(4, false); });
        EXPECT_TRUE(recalled) << size << ":\n" << console;
        EXPECT_TRUE(consoleHas("[DEBUG] Recalling Preset #: 5(" + name_field("Fifty") + ")\n")) << size << ":\n" << console;
        EXPECT_TRUE(consoleHas("Device muted")) << size << ":\n" << console;
        EXPECT_FALSE(consoleHas("refused")) << size;
        EXPECT_EQ(4, data->get_data_to_int(C_Recalled)) << size;
        EXPECT_EQ(name_field("Fifty"), DravikPlatformLogic::get_preset_name(4)) << size;
        EXPECT_EQ(4, DravikPlatformLogic::find_preset_name("Fifty")) << size;
        EXPECT_TRUE(DravikPlatformLogic::is_preset_enable(4)) << size;
    }
}

// Bytes 2 to 5 of the header are not read: whatever length the design side wrote there, the
// records are read up to the end of the file.
TEST_F(PresetRecallTest, TheRecordsAreReadUpToTheEndOfTheFileWhateverTheHeaderSays)
{
    for (long announced : {4096L, 0L, 3L})
    {
        data->set_data(SET_DATA_NOTIFY, C_Gain1, 0);
        writePreset(5, preset_bytes(5, "Long", 0, C_Gain1 + ":55;" + C_Gain2 + ":-6;", announced));
        bool recalled = false;
        quietly([&] { recalled = logic->preset_recall(5, false); });
        EXPECT_TRUE(recalled) << announced << ":\n" << console;
        EXPECT_EQ(55, data->get_data_to_int(C_Gain1)) << announced;
        EXPECT_EQ(-6, data->get_data_to_int(C_Gain2)) << announced;
        EXPECT_EQ(name_field("Long"), DravikPlatformLogic::get_preset_name(5)) << announced;
        EXPECT_TRUE(DravikPlatformLogic::is_preset_enable(5)) << announced;
        EXPECT_EQ(5, DravikPlatformLogic::find_preset_name("Long")) << announced;
    }
}

// The recall's result says that the preset's values were applied; a value that no handler
// answered (here one whose key the system handler has no command for, so that it drops the
// message) does not make it a failed recall.
TEST_F(PresetRecallTest, ARecallIsTrueOnceItsValuesWereAppliedAnsweredOrNot)
{
    const std::string stray = "/DSP/Stray_0/1/0/0/0/0";
    data->create(stray, 0, 10, 0, DATA_NUMBER, false, CREATION_NETLIST, HANDLER_SYS);
    writePreset(7, preset_bytes(7, "Mixed", 0, stray + ":3;" + C_Gain1 + ":21;"));
    bool recalled = false;
    quietly([&] { recalled = logic->preset_recall(7, false); });
    EXPECT_TRUE(recalled) << console;
    EXPECT_EQ(21, data->get_data_to_int(C_Gain1));
    EXPECT_EQ(0, data->get_data_to_int(stray));
    EXPECT_TRUE(consoleHas("Total replied: 1")) << console;
}

TEST_F(PresetRecallTest, ASecondRecallWhileOneRunsIsRefusedNotQueued)
{
    writeShow(0);
    writePreset(1, preset_bytes(1, "Other", 0, C_Gain2 + ":11;"));
    std::atomic<int> secondResult{-1};
    frontEnd.on_accept = [&](bool accept) {
        if (accept || secondResult.load() != -1)
            return;
        std::thread other([&] { secondResult = logic->preset_recall(1, false) ? 1 : 0; });
        other.join();
    };
    bool recalled = false;
    quietly([&] { recalled = logic->preset_recall(0, false); });
    EXPECT_TRUE(recalled);
    EXPECT_EQ(0, secondResult.load());
    EXPECT_EQ(-3, data->get_data_to_int(C_Gain2)) << "only the first recall applied its values";

    // Once it has ended, the next recall runs.
    frontEnd.on_accept = nullptr;
    quietly([&] { recalled = logic->preset_recall(1, false); });
    EXPECT_TRUE(recalled);
    EXPECT_EQ(11, data->get_data_to_int(C_Gain2));
}

TEST_F(PresetRecallTest, PresetsAreFoundByNumberAndByName)
{
    writePreset(0, preset_bytes(0, "Show", 0, ""));
    writePreset(1, preset_bytes(1, "Show" + std::string(28, ' '), 0, ""));
    const std::string full = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
    writePreset(3, preset_bytes(3, full, 0, ""));
    writePreset(4, Bytes(20, 0));

    EXPECT_EQ(name_field("Show"), DravikPlatformLogic::get_preset_name(0));
    EXPECT_EQ(32u, DravikPlatformLogic::get_preset_name(1).size());
    EXPECT_EQ(full, DravikPlatformLogic::get_preset_name(3));
    for (int number : {2, 4, 200, -1})
        EXPECT_EQ("", DravikPlatformLogic::get_preset_name(number)) << number;

    EXPECT_EQ(0, DravikPlatformLogic::find_preset_name("Show"));
    EXPECT_EQ(1, DravikPlatformLogic::find_preset_name("Show" + std::string(28, ' ')));
    EXPECT_EQ(-1, DravikPlatformLogic::find_preset_name("Show "));
    EXPECT_EQ(3, DravikPlatformLogic::find_preset_name(full));
    EXPECT_EQ(2, DravikPlatformLogic::find_preset_name("")) << "the first preset without a file";

    // A preset is there when its file can be read, even one too short to name it.
    const std::vector<std::pair<int, bool>> enabled = {{0, true}, {1, true}, {2, false}, {3, true},
                                                       {4, true}, {199, false}, {200, false}, {-1, false}};
    for (const auto& e : enabled)
        EXPECT_EQ(e.second, DravikPlatformLogic::is_preset_enable(e.first)) << e.first;
}

TEST_F(PresetRecallTest, TheRecallCommandActsOnSetOnly)
{
    writeShow(2);
    TestClient::Answer answer = request(DravikCommand_Get, "/Dev/CurrentPreset");
    ASSERT_TRUE(answer.arrived);
    EXPECT_FALSE(consoleHas("Recalling Preset"));
    EXPECT_EQ(0, data->get_data_to_int(C_Gain1));

    answer = request(DravikCommand_Set, "/Dev/CurrentPreset", 2);
    EXPECT_TRUE(consoleHas("[DEBUG] Recalling Preset #: 3("));
    data->set_data(SET_DATA_SILENT, C_Gain1, 0);

    // A Set without a value, and one the key refuses, recall the number the key holds.
    for (const DataModelValue& value : {DataModelValue(), DataModelValue(250)})
    {
        answer = request(DravikCommand_Set, "/Dev/CurrentPreset", value);
        ASSERT_TRUE(answer.arrived);
        EXPECT_TRUE(consoleHas("[DEBUG] Recalling Preset #: 3(")) << console;
        EXPECT_EQ(7, data->get_data_to_int(C_Gain1));
        EXPECT_EQ(2, data->get_data_to_int("/Dev/CurrentPreset"));
        data->set_data(SET_DATA_SILENT, C_Gain1, 0);
    }
}

TEST_F(PresetRecallTest, DeletingRemovesTheNamedPresetOnly)
{
    for (int number : {5, 6})
        writePreset(number, preset_bytes(number, "P", 0, ""));

    TestClient::Answer answer = request(DravikCommand_Set, "/Dev/PresetDelete", 5);
    EXPECT_EQ(0, answer.result);
    EXPECT_FALSE(root.child("root/data/dravik_preset_5").exists());
    EXPECT_TRUE(root.child("root/data/dravik_preset_6").exists());

    // A number the key refuses must not delete the preset of the number it held before; the
    // answer is that of any Set, without a console line.
    writePreset(5, preset_bytes(5, "P", 0, ""));
    answer = request(DravikCommand_Set, "/Dev/PresetDelete", 250);
    EXPECT_EQ(0, answer.result);
    EXPECT_TRUE(root.child("root/data/dravik_preset_5").exists());
    EXPECT_EQ(std::string::npos, console.find("Preset delete")) << console;
    // Nor a refused number that reads as the number held: -0.5 is refused, and the key holds 0.
    request(DravikCommand_Set, "/Dev/PresetDelete", 0);
    writePreset(0, preset_bytes(0, "Zero", 0, ""));
    answer = request(DravikCommand_Set, "/Dev/PresetDelete", -0.5f);
    EXPECT_EQ(0, answer.result);
    EXPECT_EQ(0, data->get_data_to_int("/Dev/PresetDelete"));
    EXPECT_TRUE(root.child("root/data/dravik_preset_0").exists());

    answer = request(DravikCommand_Get, "/Dev/PresetDelete");
    EXPECT_EQ(0, answer.result);
    EXPECT_TRUE(root.child("root/data/dravik_preset_5").exists());
    answer = request(DravikCommand_Set, "/Dev/PresetDelete", 7);
    EXPECT_EQ(0, answer.result) << "a preset without a file is gone already";
}

TEST_F(PresetRecallTest, BrowsingPresetsShowsTheirNamesOnTheDisplay)
{
    writePreset(3, preset_bytes(3, "Stage", 0, ""));
    const std::string before = data->get_data_to_str("/Dev/SelectedPresetName");

    request(DravikCommand_Set, "/Dev/SelectedPresetNum", 3);
    request(DravikCommand_Set, "/Dev/SelectedPresetNum", 4);
    const TestClient::Answer answer = request(DravikCommand_Get, "/Dev/SelectedPresetNum");
    EXPECT_EQ(4, DataModelContainer::variant_to_int(answer.value));

    const std::vector<std::pair<std::string, std::string>> expected = {
        {"/Dev/SelectedPresetName", name_field("Stage")}, {"/Dev/SelectedPresetName", std::string(32, ' ')}};
    EXPECT_EQ(expected, frontPanel.values);
    EXPECT_EQ(before, data->get_data_to_str("/Dev/SelectedPresetName"));
}

TEST_F(PresetRecallTest, ANetlistTriggerRecallsItsPreset)
{
    writePreset(1, preset_bytes(1, "Trig", 0, C_Gain1 + ":42;"));
    int type = 0;
    quietly([&] { type = logic->do_action_trigger(0); });
    EXPECT_EQ(1, type);
    EXPECT_EQ(42, data->get_data_to_int(C_Gain1));

    quietly([&] { type = logic->do_action_trigger(1); });
    EXPECT_EQ(1, type) << "preset 200 is named";
    EXPECT_FALSE(consoleHas("Recalling Preset")) << "but there is no preset 200";
}
