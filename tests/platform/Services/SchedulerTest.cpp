// The preset scheduler: the schedule file read with XPath, which schedules are due at a given
// local time, what a due minute sends to the group and recalls on the device, the
// clock duties of the same thread, and the thread itself ticking on the simulated RTC. Time is
// the test's clock.
#include "Services/Scheduler.h"

#include "Services/ClockService.h"
#include "board/XSystemClock.h"
#include "protocol/XDravikMessage.h"

#include "support/BoardServicesFixture.h"
#include "support/DataModelTestRoot.h"

#include "../../core/ChildProcess.h"

#include <gtest/gtest.h>

#include <linux/rtc.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

namespace
{
// 2024-03-03 08:30:00 UTC, a Sunday.
constexpr int64_t C_SundayMorning = 1709454600;

/** How a recall of a preset shows in what the recaller kept. */
std::string recallOf(int preset)
{
    return "recall " + std::to_string(preset);
}

std::string schedule(const std::string& type, const std::string& preset, const std::string& start,
                     const std::string& end, const std::string& time, const std::string& month, const std::string& day,
                     const std::string& weekday)
{
    return "<SCHEDULE TYPE=\"" + type + "\" PRESET=\"" + preset + "\" START_DATE=\"" + start + "\" END_DATE=\"" + end +
           "\" TIME=\"" + time + "\" MONTH=\"" + month + "\" DAY=\"" + day + "\" DAY_OF_WEEK=\"" + weekday + "\"/>";
}

std::string daily(const std::string& preset, const std::string& time = "08:30")
{
    return schedule("Daily", preset, "2024-01-01", "2024-12-31", time, "1", "1", "1");
}

class SchedulerTest : public BoardServicesFixture
{
protected:
    void SetUp() override
    {
        BoardServicesFixture::SetUp();
        zone = std::make_unique<dravik::test::ScopedEnv>("TZ", "UTC0");
        tzset();
        now.store(C_SundayMorning);
        dravik::clock::setSystemTimeSource([this] { return now.load(); });
        clock = std::make_unique<DravikClock>();
        clock->set_board_logic(logic.get());
        scheduler = std::make_unique<DravikScheduler>();
        scheduler->set_clock(clock.get());
        scheduler->set_preset_recaller([this](int preset) {
            std::lock_guard<std::mutex> lock(recalls_mutex);
            recalled.push_back(recallOf(preset));
            return true;
        });
        scheduler->set_group_sender([this](XDravikMessage& frame) {
            std::lock_guard<std::mutex> lock(frames_mutex);
            frames.push_back(segmentsOf(frame));
            return true;
        });
        data->set_data(SET_DATA_SILENT, "/Dev/Scheduler/Enable", 1);
    }

    void TearDown() override
    {
        scheduler.reset();
        clock.reset();
        dravik::clock::setSystemTimeSource(nullptr);
        zone.reset();
        tzset();
        BoardServicesFixture::TearDown();
    }

    static std::vector<std::string> segmentsOf(XDravikMessage& frame)
    {
        uint32_t length = 0;
        const char* bytes = frame.XgetOutgoingMessageBuffer(length);
        std::vector<std::string> segments;
        XDravikNumericMessage reader;
        if (!reader.XinterpretMessageBuffer(bytes, length))
            return segments;
        segments.push_back(reader.XgetMessageCommandID() == DravikCommand_Set ? "Set" : "other");
        const char* target = nullptr;
        const char* value = nullptr;
        uint32_t targetLength = 0;
        uint32_t valueLength = 0;
        while (reader.XinterpretNextSegment(target, targetLength, value, valueLength))
            segments.push_back(std::string(target, targetLength) + ":" + std::string(value, valueLength));
        return segments;
    }

    void writeSchedules(const std::vector<std::string>& schedules)
    {
        std::string body;
        for (const auto& s : schedules)
            body += "  " + s + "\n";
        writeFile("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ORVANE>\n <ORVANE_HEADER XML_TYPE=\"9\"/>\n"
                  " <SCHEDULE_LIST>\n" +
                  body + " </SCHEDULE_LIST>\n</ORVANE>\n");
    }

    static void writeFile(const std::string& content)
    {
        std::ofstream file(DravikScheduler::C_ScheduleFile, std::ios::trunc);
        file << content;
    }

    /** The presets due at that moment of local time (the due list is emptied again). */
    std::vector<int> dueAt(int64_t seconds)
    {
        const struct tm local = DravikClock::local_time_of(seconds);
        scheduler->scheduler_find_schedules(local);
        return scheduler->get_due_list();
    }

    std::vector<std::vector<std::string>> sentFrames()
    {
        std::lock_guard<std::mutex> lock(frames_mutex);
        return frames;
    }

    std::unique_ptr<dravik::test::ScopedEnv> zone;
    std::atomic<int64_t> now{0};
    std::unique_ptr<DravikClock> clock;
    std::unique_ptr<DravikScheduler> scheduler;
    std::mutex recalls_mutex;
    std::vector<std::string> recalled;
    /** Every recall of the scheduler so far, in order. */
    std::vector<std::string> takenRecalls()
    {
        std::lock_guard<std::mutex> lock(recalls_mutex);
        return recalled;
    }

    std::mutex frames_mutex;
    std::vector<std::vector<std::string>> frames;
};
} // namespace

TEST_F(SchedulerTest, TheTaskListHoldsEverySchedulesAttributesInFileOrder)
{
    writeSchedules({schedule("Weekly", "12", "2024-03-01", "2024-06-30", "07:05", "3", "1", "5"), daily("3")});
    scheduler->load_task_list();
    const std::vector<DravikSchedulerTask> tasks = scheduler->get_task_list();
    ASSERT_EQ(2u, tasks.size());
    const DravikSchedulerTask& first = tasks[0];
    EXPECT_EQ((std::vector<std::string>{first.type, first.preset, first.start_date, first.end_date, first.time,
                                        first.month, first.day, first.day_of_week}),
              (std::vector<std::string>{"Weekly", "12", "2024-03-01", "2024-06-30", "07:05", "3", "1", "5"}));
    EXPECT_EQ("Daily", tasks[1].type);
    EXPECT_EQ(2, scheduler->get_scheduler_child_node_count("/ORVANE/SCHEDULE_LIST"));
    EXPECT_EQ("3", scheduler->get_scheduler_attribute("/ORVANE/SCHEDULE_LIST/SCHEDULE[2]", "PRESET"));
    EXPECT_EQ("", scheduler->get_scheduler_attribute("/ORVANE/SCHEDULE_LIST/SCHEDULE[3]", "PRESET"));
    EXPECT_EQ("", scheduler->get_scheduler_attribute("/ORVANE/SCHEDULE_LIST/SCHEDULE[1]", "COLOUR"));
    EXPECT_EQ(-1, scheduler->get_scheduler_child_node_count("/ORVANE/["));
}

// A load reads the file once and takes from it what the scheduler's queries give: the number of
// element children of the first node "/ORVANE/SCHEDULE_LIST" selects, and for i = 1 to that
// number the attributes of the first node "/ORVANE/SCHEDULE_LIST/SCHEDULE[i]" selects. The
// queries themselves, which parse the file afresh for each call, tell what each task must hold.
TEST_F(SchedulerTest, TheLoadHoldsWhatTheQueriesOfTheFileGive)
{
    const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const std::string first = schedule("Weekly", "12", "2024-03-01", "2024-06-30", "07:05", "3", "1", "5");
    const struct
    {
        const char* what;
        std::string document;
        size_t tasks;
    } cases[] = {
        {"schedules in order", header + "<ORVANE><SCHEDULE_LIST>" + first + daily("3") + daily("4") + "</SCHEDULE_LIST></ORVANE>", 3},
        {"other elements, text and comments among them",
         header + "<ORVANE><SCHEDULE_LIST>\n <A TYPE=\"Daily\"/>" + daily("3") + "text<!-- c --><B/>" + daily("4") +
             "</SCHEDULE_LIST></ORVANE>",
         4},
        // The i-th SCHEDULE of the first list that has i of them.
        {"two lists", header + "<ORVANE><SCHEDULE_LIST>" + daily("1") + "<A/>" + daily("2") + "<B/></SCHEDULE_LIST><SCHEDULE_LIST>" +
                          daily("5") + daily("6") + daily("7") + "</SCHEDULE_LIST></ORVANE>",
         4},
        {"a first list shorter than its count, a second list of more",
         header + "<ORVANE><OTHER/><SCHEDULE_LIST><A/><B/><C/>" + daily("1") + "</SCHEDULE_LIST><X><SCHEDULE_LIST>" + daily("8") +
             "</SCHEDULE_LIST></X><SCHEDULE_LIST>" + daily("5") + daily("6") + "</SCHEDULE_LIST></ORVANE>",
         4},
        {"schedules in a namespace and nested ones",
         header + "<ORVANE xmlns:p=\"urn:p\"><SCHEDULE_LIST><p:SCHEDULE TYPE=\"Daily\" PRESET=\"9\"/>" +
             "<SCHEDULE xmlns=\"urn:d\" PRESET=\"8\"/><SCHEDULE PRESET=\"3\"><SCHEDULE PRESET=\"7\"/></SCHEDULE>" +
             "</SCHEDULE_LIST></ORVANE>",
         3},
        {"attributes from the type declaration and its entities",
         header + "<!DOCTYPE ORVANE [<!ATTLIST SCHEDULE PRESET CDATA \"9\" TIME CDATA #FIXED \"08:30\"><!ENTITY d \"Daily\">]>" +
             "<ORVANE><SCHEDULE_LIST><SCHEDULE TYPE=\"&d;\" START_DATE=\"2024-01-01\"/>" + daily("3") + "</SCHEDULE_LIST></ORVANE>",
         2},
        {"a root of another name", header + "<OTHER><SCHEDULE_LIST>" + daily("3") + "</SCHEDULE_LIST></OTHER>", 0},
        {"an empty list", header + "<ORVANE><SCHEDULE_LIST/>" + "<SCHEDULE_LIST>" + daily("3") + "</SCHEDULE_LIST></ORVANE>", 0},
    };
    const char* const names[] = {"TYPE", "PRESET", "START_DATE", "END_DATE", "TIME", "MONTH", "DAY", "DAY_OF_WEEK"};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        writeFile(c.document);
        scheduler->load_task_list();
        const std::vector<DravikSchedulerTask> tasks = scheduler->get_task_list();
        ASSERT_EQ(c.tasks, tasks.size());
        ASSERT_EQ(static_cast<int>(c.tasks), scheduler->get_scheduler_child_node_count("/ORVANE/SCHEDULE_LIST"));
        for (size_t i = 0; i < tasks.size(); ++i)
        {
            const DravikSchedulerTask& task = tasks[i];
            const std::string fields[] = {task.type, task.preset, task.start_date, task.end_date,
                                          task.time, task.month, task.day,    task.day_of_week};
            const std::string node = "/ORVANE/SCHEDULE_LIST/SCHEDULE[" + std::to_string(i + 1) + "]";
            for (size_t f = 0; f < std::size(names); ++f)
                EXPECT_EQ(scheduler->get_scheduler_attribute(node, names[f]), fields[f]) << node << " " << names[f];
        }
    }
    // What the queries gave in the cases above, written out for two of them.
    writeFile(cases[3].document);
    scheduler->load_task_list();
    std::string presets;
    for (const auto& task : scheduler->get_task_list())
        presets += "[" + task.preset + "]";
    EXPECT_EQ("[1][6][][]", presets);
    writeFile(cases[5].document);
    scheduler->load_task_list();
    ASSERT_EQ(2u, scheduler->get_task_list().size());
    const DravikSchedulerTask declared = scheduler->get_task_list()[0];
    EXPECT_EQ((std::vector<std::string>{declared.type, declared.preset, declared.time, declared.end_date}),
              (std::vector<std::string>{"Daily", "9", "08:30", ""}));
}

// A load parsed the file once for the number of schedules and once again for each attribute
// of each one: 1 + 8 n parses of a file of n schedules, which for a file of 50,000 (7 MB) would
// take days. It now reads the file once: the load ends well within the wait limit of a child
// process, with every schedule in order.
TEST(SchedulerLoad, AFileOfManySchedulesLoadsInTimeOfItsLength)
{
    // The load runs in a forked child, which needs a process without other threads: the cases
    // before this one in the same process may have left some.
    if (!dravik::test::whyNoChildNow().empty() && !dravik::test::inOwnProcess())
        return;
    DataModelTestRoot root;
    if (const std::string why = dravik::test::whyNoChildNow(); !why.empty())
        GTEST_SKIP() << why;
    constexpr int C_schedules = 50000;
    std::string body;
    for (int i = 0; i < C_schedules; ++i)
        body += "  " + schedule("Daily", std::to_string(i % 200), "2024-01-01", "2024-12-31", "08:30", "1", "1", "1") + "\n";
    ASSERT_TRUE(dravik::test::writeText(root.file("data/scheduler.conf"),
                                        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ORVANE>\n <SCHEDULE_LIST>\n" + body +
                                            " </SCHEDULE_LIST>\n</ORVANE>\n"));
    EXPECT_EQ(dravik::test::answerInChild([] {
                  DravikScheduler scheduler;
                  scheduler.load_task_list();
                  const std::vector<DravikSchedulerTask> tasks = scheduler.get_task_list();
                  if (tasks.size() != static_cast<size_t>(C_schedules))
                      return false;
                  for (int i = 0; i < C_schedules; ++i)
                      if (tasks[static_cast<size_t>(i)].preset != std::to_string(i % 200) || tasks[static_cast<size_t>(i)].day_of_week != "1")
                          return false;
                  return true;
              }),
              dravik::test::ChildOutcome::True);
}

// libxml2 compares each attribute of an element with all those before it (a SCHEDULE of 200,000
// attributes took about 12 s a parse, and a load parsed it 9 times), and building the type
// declaration reports each further ID attribute of an element on the standard error stream. A
// file whose reading would cost that counts as one that does not parse: the list is empty,
// and nothing is written.
TEST(SchedulerLoad, AFileThatWouldCostTheParserWithoutBoundLoadsNoSchedules)
{
    // The load runs in a forked child, which needs a process without other threads: the cases
    // before this one in the same process may have left some.
    if (!dravik::test::whyNoChildNow().empty() && !dravik::test::inOwnProcess())
        return;
    DataModelTestRoot root;
    if (const std::string why = dravik::test::whyNoChildNow(); !why.empty())
        GTEST_SKIP() << why;
    std::string attributes;
    for (int i = 0; i < 200000; ++i)
        attributes += " A" + std::to_string(i) + "=\"1\"";
    const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const std::string list = "<ORVANE><SCHEDULE_LIST>" + daily("3") + "</SCHEDULE_LIST></ORVANE>";
    const struct
    {
        const char* what;
        std::string document;
    } cases[] = {
        {"a schedule of 200,000 attributes",
         header + "<ORVANE><SCHEDULE_LIST><SCHEDULE TYPE=\"Daily\"" + attributes + "/></SCHEDULE_LIST></ORVANE>"},
        {"two ID attributes declared for an element",
         header + "<!DOCTYPE ORVANE [<!ATTLIST SCHEDULE A ID #IMPLIED B ID #IMPLIED C ID #IMPLIED>]>" + list},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(dravik::test::writeText(root.file("data/scheduler.conf"), c.document));
        EXPECT_EQ(dravik::test::answerInChild([] {
                      testing::internal::CaptureStderr();
                      DravikScheduler scheduler;
                      scheduler.load_task_list();
                      const bool empty = scheduler.get_task_list().empty();
                      const bool unparsed = scheduler.get_scheduler_child_node_count("/ORVANE/SCHEDULE_LIST") == -1;
                      return testing::internal::GetCapturedStderr().empty() && empty && unparsed;
                  }),
                  dravik::test::ChildOutcome::True);
    }
}

TEST_F(SchedulerTest, AMissingFileKeepsTheListAndABrokenOneEmptiesIt)
{
    writeSchedules({daily("3")});
    scheduler->load_task_list();
    ASSERT_EQ(1u, scheduler->get_task_list().size());

    ASSERT_EQ(0, std::remove(DravikScheduler::C_ScheduleFile));
    scheduler->load_task_list();
    EXPECT_EQ(1u, scheduler->get_task_list().size());

    for (const std::string& content : {std::string("<ORVANE><SCHEDULE_LIST>"), std::string("<ORVANE><OTHER/></ORVANE>"),
                                       std::string("<ORVANE><SCHEDULE_LIST/></ORVANE>")})
    {
        writeSchedules({daily("3")});
        scheduler->load_task_list();
        ASSERT_EQ(1u, scheduler->get_task_list().size());
        writeFile(content);
        scheduler->load_task_list();
        EXPECT_TRUE(scheduler->get_task_list().empty()) << content;
        EXPECT_EQ(content == "<ORVANE><SCHEDULE_LIST>" ? -1 : 0,
                  scheduler->get_scheduler_child_node_count("/ORVANE/SCHEDULE_LIST"))
            << content;
    }
}

TEST_F(SchedulerTest, WhichSchedulesAreDueAtALocalTime)
{
    struct Case
    {
        std::string what;
        std::string schedule;
        int64_t at;
        bool due;
    };
    const int64_t sunday = C_SundayMorning; // 2024-03-03 08:30, a Sunday
    const int64_t april30 = 1714465800;    // 2024-04-30 08:30, a Tuesday
    const std::vector<Case> cases = {
        {"daily in its window", daily("1"), sunday, true},
        {"daily a minute early", daily("1", "08:31"), sunday, false},
        {"daily on its end date", schedule("Daily", "1", "2024-02-01", "2024-03-03", "08:30", "1", "1", "1"), sunday, true},
        {"daily from tomorrow", schedule("Daily", "1", "2024-03-04", "2024-03-10", "08:30", "1", "1", "1"), sunday, false},
        {"daily until yesterday", schedule("Daily", "1", "2024-02-01", "2024-03-02", "08:30", "1", "1", "1"), sunday, false},
        {"one time today", schedule("OneTime", "1", "2024-03-03", "2024-03-03", "08:30", "3", "3", "0"), sunday, true},
        {"weekly on Sunday", schedule("Weekly", "1", "2024-01-01", "2024-12-31", "08:30", "1", "1", "0"), sunday, true},
        {"weekly on Monday", schedule("Weekly", "1", "2024-01-01", "2024-12-31", "08:30", "1", "1", "1"), sunday, false},
        {"monthly on the 3rd", schedule("Monthly", "1", "2024-01-01", "2024-12-31", "08:30", "1", "3", "1"), sunday, true},
        {"monthly on the 4th", schedule("Monthly", "1", "2024-01-01", "2024-12-31", "08:30", "1", "4", "1"), sunday, false},
        {"monthly on the 31st in April", schedule("Monthly", "1", "2024-01-01", "2024-12-31", "08:30", "1", "31", "1"),
         april30, false},
        {"monthly on the 30th in April", schedule("Monthly", "1", "2024-01-01", "2024-12-31", "08:30", "1", "30", "1"),
         april30, true},
        {"yearly on 3 March", schedule("Yearly", "1", "2024-01-01", "2030-12-31", "08:30", "3", "3", "1"), sunday, true},
        {"yearly on 3 April", schedule("Yearly", "1", "2024-01-01", "2030-12-31", "08:30", "4", "3", "1"), sunday, false},
        {"a type in other case", schedule("daily", "1", "2024-01-01", "2024-12-31", "08:30", "1", "1", "1"), sunday, false},
        {"an unknown type", schedule("Hourly", "1", "2024-01-01", "2024-12-31", "08:30", "1", "1", "1"), sunday, false},
        {"a time that does not parse", daily("1", "half past eight"), sunday, false},
    };
    for (const Case& c : cases)
    {
        writeSchedules({c.schedule});
        DravikScheduler fresh;
        fresh.set_clock(clock.get());
        fresh.load_task_list();
        fresh.scheduler_find_schedules(DravikClock::local_time_of(c.at));
        EXPECT_EQ(c.due ? std::vector<int>{1} : std::vector<int>{}, fresh.get_due_list()) << c.what;
    }
}

TEST_F(SchedulerTest, APresetThatIsNoNumberIsReportedAndSkipped)
{
    writeSchedules({daily("x7"), schedule("Weekly", "", "2024-01-01", "2024-12-31", "08:30", "1", "1", "0"),
                    daily("99999999999"), daily(" 12abc"), daily("-4")});
    scheduler->load_task_list();
    std::vector<int> due;
    const std::string out = console([&] { due = dueAt(C_SundayMorning); });
    EXPECT_EQ((std::vector<int>{12, -4}), due);
    EXPECT_EQ(2u, occurrences(out, "[DEBUG] scheduler_find_schedules - SCHEDULE_TYPE_DAILY : stoi\n")) << out;
    EXPECT_EQ(1u, occurrences(out, "[DEBUG] scheduler_find_schedules - SCHEDULE_TYPE_WEEKLY : stoi\n")) << out;
}

TEST_F(SchedulerTest, ADueMinuteTellsTheGroupThenRecallsEachPresetInFileOrder)
{
    writeSchedules({daily("5"), daily("9"), daily("7", "09:00"), daily("5")});
    scheduler->load_task_list();
    const std::string out = console([&] { scheduler->on_second(C_SundayMorning); });

    EXPECT_NE(out.find("[DEBUG] Scheduler alarm rang on 2024-3-3 @ 8:30:0\n"), std::string::npos) << out;
    EXPECT_EQ(sentFrames(), (std::vector<std::vector<std::string>>{
                                {"Set", "/Dev/CurrentPreset:5", "/Dev/CurrentPreset:9", "/Dev/CurrentPreset:5"}}));
    // Then recalled here, each in turn.
    EXPECT_EQ((std::vector<std::string>{recallOf(5), recallOf(9), recallOf(5)}), takenRecalls());
    EXPECT_TRUE(scheduler->get_due_list().empty());

    // Only at second 0 of the minute.
    console([&] { scheduler->on_second(C_SundayMorning + 1); });
    EXPECT_EQ(3u, takenRecalls().size());
}

TEST_F(SchedulerTest, AMinuteWithoutDueSchedulesSendsNothing)
{
    writeSchedules({daily("5", "09:00")});
    scheduler->load_task_list();
    console([&] { scheduler->on_second(C_SundayMorning); });
    EXPECT_TRUE(sentFrames().empty());
    EXPECT_TRUE(takenRecalls().empty());
}

TEST_F(SchedulerTest, SwitchedOffItRecallsNothingButKeepsItsClockDuties)
{
    writeSchedules({daily("5", "00:00"), daily("6", "00:01")});
    scheduler->load_task_list();
    data->set_data(SET_DATA_SILENT, "/Dev/Scheduler/Enable", 0);
    ASSERT_TRUE(logic->set_time(1700000000u));
    const int64_t midnight = C_SundayMorning - 8 * 3600 - 30 * 60; // 2024-03-03 00:00:00

    now.store(midnight);
    console([&] { scheduler->on_second(midnight); });
    const std::string out = console([&] {
        for (int64_t s = midnight + 60; s <= midnight + 95; ++s)
            scheduler->on_second(s);
    });
    EXPECT_TRUE(takenRecalls().empty());
    EXPECT_TRUE(sentFrames().empty());
    EXPECT_EQ(std::string::npos, out.find("Scheduler alarm rang")) << out;
    // 00:01:30 with NTP off: the system clock from the board clock, once.
    ASSERT_EQ(1u, shellLines().size());
    EXPECT_EQ(0u, shellLines()[0].rfind("date -s @170000", 0)) << shellLines()[0];

    // With NTP on there is no such re-synchronisation.
    data->set_data(SET_DATA_SILENT, "/Sys/NTPEnable", 1);
    console([&] { scheduler->on_second(midnight + 86400 + 90); });
    EXPECT_EQ(1u, shellLines().size());
}

TEST_F(SchedulerTest, TheTopOfTheHourReportsADaylightSavingJump)
{
    zone.reset();
    zone = std::make_unique<dravik::test::ScopedEnv>("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    tzset();
    data->set_data(SET_DATA_SILENT, "/Dev/Scheduler/Enable", 0);
    auto at = [&](int64_t seconds) {
        now.store(seconds);
        return console([&] { scheduler->on_second(seconds); });
    };
    at(1711839600);                                // 2024-03-31 00:00 CET: the first check
    EXPECT_EQ("", at(1711843200));                 // 01:00 CET
    EXPECT_EQ("[DEBUG] Time moved forward by 1 hour(s)!\n", at(1711846800)); // 03:00 CEST
    EXPECT_EQ("", at(1711850400));                 // 04:00 CEST
    EXPECT_EQ("", at(1729987200));                 // 2024-10-27 02:00 CEST
    EXPECT_EQ("[DEBUG] Time moved backward by -1 hour(s)!\n", at(1729990800)); // 02:00 CET
    // Not at minute 0: no check at all.
    EXPECT_EQ("", at(1729990800 + 60));
}

TEST_F(SchedulerTest, EachSecondIsHandledOnceAndALateTickCatchesUp)
{
    writeSchedules({daily("4")});
    scheduler->load_task_list();
    console([&] {
        scheduler->on_rtc_tick(C_SundayMorning - 1);
        // The tick of 08:30:00 came late, together with the next ones.
        scheduler->on_rtc_tick(C_SundayMorning + 2);
        scheduler->on_rtc_tick(C_SundayMorning + 2);
        scheduler->on_rtc_tick(C_SundayMorning + 3);
    });
    EXPECT_EQ(std::vector<std::string>{recallOf(4)}, takenRecalls());

    // A jump of the clock is no missed tick: the minute it skipped is not played again.
    console([&] {
        scheduler->on_rtc_tick(C_SundayMorning + 86400 - 120);
        scheduler->on_rtc_tick(C_SundayMorning + 86400 + 60);
    });
    EXPECT_EQ(std::vector<std::string>{recallOf(4)}, takenRecalls());
}

TEST_F(SchedulerTest, TheThreadTicksOnTheRealTimeClock)
{
    writeSchedules({daily("8")});
    // The test speeds the periodic interrupt up; the time it reads stays the test's.
    const int rtc = clock->get_rtc().get_rtc_descriptor();
    ASSERT_EQ(0, dravik::io::ioctl(rtc, RTC_IRQP_SET, reinterpret_cast<void*>(64UL)));
    now.store(C_SundayMorning - 1);
    testing::internal::CaptureStdout();
    scheduler->start(nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    now.store(C_SundayMorning);
    dravik::test::eventually([&] { return !takenRecalls().empty(); });
    // Many interrupts in the same second recall once.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    scheduler->stop();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::vector<std::string>{recallOf(8)}, takenRecalls());
    EXPECT_EQ(1u, sentFrames().size());
}

TEST_F(SchedulerTest, WithoutRealTimeClockTheThreadEndsAndNothingRuns)
{
    dravik::io::registerSimulatedDevice("/dev/rtc0", [](const std::string&, int) {
        return std::unique_ptr<dravik::io::SimulatedDevice>();
    });
    auto noRtc = std::make_unique<DravikClock>();
    scheduler->set_clock(noRtc.get());
    writeSchedules({daily("8")});
    testing::internal::CaptureStdout();
    scheduler->start(nullptr);
    EXPECT_EQ(0, scheduler->join());
    // The thread just ends.
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_TRUE(scheduler->get_task_list().empty());
    EXPECT_TRUE(takenRecalls().empty());
    scheduler.reset();
}
