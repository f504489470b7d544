// A due schedule on the host board with the handler threads running: the board logic recalls
// the preset on the scheduler's thread, so its values reach the data model, the netlist's
// current-preset key names it and the console names it without the padding of its file's name
// field. It is no client's recall: "/Dev/CurrentPreset" keeps its number and the display shows
// no recall status.
#include "support/NetlistTestBoard.h"

#include "Services/ClockService.h"
#include "Services/Scheduler.h"

#include <fstream>

using namespace dravik::test;

namespace
{
const std::string C_Gain = "/DSP/Gain_0/12/0/3/0/9"; // core 1, dynamic module 5
const std::string C_Recalled = "/DSP/DVKCPU_0/1/7/255/0/0";
// 2024-03-03 08:30:00 UTC, a Sunday.
constexpr int64_t C_SundayMorning = 1709454600;

class SchedulerRecallTest : public DeviceBoardTest
{
protected:
    void SetUp() override
    {
        DeviceBoardTest::SetUp();
        zone = std::make_unique<ScopedEnv>("TZ", "UTC0");
        tzset();
        NetlistFile netlist;
        netlist.records = C_Gain + ":0;" + C_Recalled + ":0;";
        ASSERT_TRUE(loadNetlist(netlist)) << console;
        configureController();
        startHandlers();
        data->enable_listeners();
        clock = std::make_unique<DravikClock>();
        clock->set_board_logic(logic.get());
        scheduler = std::make_unique<DravikScheduler>();
        scheduler->set_clock(clock.get());
        scheduler->set_group_sender([this](XDravikMessage&) { return ++groupFrames > 0; });
        data->set_data(SET_DATA_SILENT, "/Dev/Scheduler/Enable", 1);
    }

    void TearDown() override
    {
        scheduler.reset();
        clock.reset();
        zone.reset();
        tzset();
        DeviceBoardTest::TearDown();
    }

    static void writeSchedule(const std::string& preset, const std::string& time)
    {
        std::ofstream file(DravikScheduler::C_ScheduleFile, std::ios::trunc);
        file << "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<ORVANE>\n<SCHEDULE_LIST>\n<SCHEDULE TYPE=\"Daily\" PRESET=\""
             << preset << "\" START_DATE=\"2024-01-01\" END_DATE=\"2024-12-31\" TIME=\"" << time
             << "\" MONTH=\"1\" DAY=\"1\" DAY_OF_WEEK=\"1\"></SCHEDULE>\n</SCHEDULE_LIST>\n</ORVANE>";
    }

    std::unique_ptr<ScopedEnv> zone;
    std::unique_ptr<DravikClock> clock;
    std::unique_ptr<DravikScheduler> scheduler;
    std::atomic<int> groupFrames{0};
};
} // namespace

TEST_F(SchedulerRecallTest, ADueMinuteRecallsThePresetThroughTheBoardLogic)
{
    writePreset(2, preset_bytes(2, "Show", 0x00, C_Gain + ":7;"));
    writePreset(4, preset_bytes(4, "Music", 0x00, C_Gain + ":-5;"));
    data->set_data(SET_DATA_SILENT, "/Dev/CurrentPreset", 9);
    const int statusesBefore = panel_status_writes(*micro);

    struct Minute
    {
        const char* time;
        int64_t at;
        int preset;
        int gain;
        std::string line;
    };
    // The recall's line carries the whole 32-byte name field, its NUL padding included.
    const auto recalling = [](int shown, std::string name) {
        name.resize(32, '\0');
        return "[DEBUG] Recalling Preset #: " + std::to_string(shown) + "(" + name + ")\n";
    };
    const Minute minutes[] = {
        {"08:30", C_SundayMorning, 2, 7, recalling(3, "Show")},
        {"08:31", C_SundayMorning + 60, 4, -5, recalling(5, "Music")},
    };
    for (const Minute& minute : minutes)
    {
        SCOPED_TRACE(minute.time);
        writeSchedule(std::to_string(minute.preset), minute.time);
        scheduler->load_task_list();
        // The recall is done when the minute's work returns: it ran on this thread.
        quietly([&] { scheduler->on_second(minute.at); });
        EXPECT_EQ(minute.gain, data->get_data_to_int(C_Gain)) << console;
        EXPECT_EQ(minute.preset, data->get_data_to_int(C_Recalled));
        EXPECT_TRUE(consoleHas(minute.line)) << console;
    }
    EXPECT_EQ(9, data->get_data_to_int("/Dev/CurrentPreset"));
    EXPECT_EQ(statusesBefore, panel_status_writes(*micro));
    // The group heard of each minute too.
    EXPECT_EQ(2, groupFrames.load());
}
