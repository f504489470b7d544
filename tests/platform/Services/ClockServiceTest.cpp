// The clock service on the simulated board: the boot by NTP or from the board clock, the local
// time read and set, the daily re-synchronisation, and the zone-change check around
// daylight-saving transitions (time given by a clock of the test).
#include "Services/ClockService.h"
#include "board/XSystemClock.h"

#include "DataModel/DataModelArchive.h"

#include "rtc/HostClock.h"
#include "support/BoardServicesFixture.h"
#include "../../core/ChildProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sys/resource.h>

using dravik::host::HostClock;
using dravik::host::MicroFault;

namespace
{
// POSIX zone text, in which the sign is reversed: CET-1 is one hour ahead of UTC. Summer time runs
// from the last Sunday of March at 02:00, the default hour, to the last Sunday of October at
// 03:00.
const char* const C_CentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";
// 2024-02-29 12:34:56 UTC.
constexpr int64_t C_LeapDayNoon = 1709210096;

// Gives the tests a fixed instant and a fixed zone on top of the simulated board, so that expected
// times can be written out as text. Time stands still until a test stores a new value in now.
class ClockServiceTest : public BoardServicesFixture
{
protected:
    void SetUp() override
    {
        BoardServicesFixture::SetUp();
        setZone("UTC0");
        now.store(C_LeapDayNoon);
        // The source captures this, so it has to be removed before the fixture is destroyed;
        // TearDown does that first.
        dravik::clock::setSystemTimeSource([this] { return now.load(); });
    }

    void TearDown() override
    {
        dravik::clock::setSystemTimeSource(nullptr);
        // Drops the zone override, after which tzset() makes the C library read TZ again. The
        // board fixture is taken down last, in reverse order of SetUp.
        zone.reset();
        tzset();
        BoardServicesFixture::TearDown();
    }

    /** The process's zone, as the clock service's time-zone setting leaves it. */
    void setZone(const char* text)
    {
        // The old override must go before the new one is made. With a plain assignment it would be
        // destroyed after the new one had set TZ, and could undo that setting.
        zone.reset();
        zone = std::make_unique<dravik::test::ScopedEnv>("TZ", text);
        tzset();
    }

    void writeDataFile(const std::unordered_map<std::string, DataModelValue>& values)
    {
        DataFileStorage stored;
        stored.data = values;
        std::string bytes;
        // A failed assertion leaves this helper but not the calling test, which carries on without
        // a fresh data file.
        ASSERT_TRUE(stored.write_to(bytes));
        std::ofstream file(DataModelContainer::C_DataFilePath, std::ios::binary | std::ios::trunc);
        file << bytes;
    }

    // The clock gets a plain pointer to the board logic, which the fixture goes on owning. A clock
    // held in a local variable is gone before TearDown runs.
    std::unique_ptr<DravikClock> makeClock()
    {
        auto clock = std::make_unique<DravikClock>();
        clock->set_board_logic(logic.get());
        return clock;
    }

    std::atomic<int64_t> now{0};
    std::unique_ptr<dravik::test::ScopedEnv> zone;
};
} // namespace

TEST_F(ClockServiceTest, BootWithNtpStartsTheTimeServerWaitsAndLeavesTheBoardClockAlone)
{
    writeDataFile({{"/Sys/NTPEnable", DataModelValue(1)}, {"/Sys/TimeZone", DataModelValue(std::string(C_CentralEurope))},
                   {"/Dev/Name", DataModelValue(std::string("Hall"))}});
    auto clock = makeClock();
    clock->set_ntp_settle_time(std::chrono::milliseconds(300));
    // Taken after the clock is built and connected, so the comparison below covers the traffic of
    // init() alone.
    const size_t busBefore = micro->busLog().size();

    const auto start = std::chrono::steady_clock::now();
    const std::string out = console([&] { clock->init(); });
    // A lower bound proves the wait; an upper one would depend on the load of the machine. The
    // steady clock is used because it does not follow changes of the system time.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));

    EXPECT_EQ(shellLines(), std::vector<std::string>{"ntpd -g -p ./tmp/ntp.pid"});
    EXPECT_EQ(busBefore, micro->busLog().size());
    EXPECT_STREQ(C_CentralEurope, std::getenv("TZ"));
    EXPECT_NE(out.find("[DEBUG] Setting default clock & time zone using NTP ... \n"), std::string::npos) << out;
    EXPECT_NE(out.find(std::string("[DEBUG] User Time Zone = ") + C_CentralEurope + "\n"), std::string::npos) << out;
    // The boot's local time and the zone it recorded.
    EXPECT_NE(out.find("[DEBUG] Current Time is: 2024-02-29 13:34:56  CET\n"), std::string::npos) << out;
    EXPECT_EQ("CET", clock->get_current_time_zone());
}

TEST_F(ClockServiceTest, BootWithoutNtpSetsTheSystemClockFromTheBoardClock)
{
    ASSERT_TRUE(logic->set_time(1700000000u));
    // Replaces the fixture's frozen time by the simulated host clock, so that the effect of the
    // date command can be read back.
    dravik::clock::setSystemTimeSource(&HostClock::systemNow);
    auto clock = makeClock();
    const std::string out = console([&] { clock->init(); });

    EXPECT_NE(out.find("[DEBUG] No data file found, default NTP=OFF and TZ=<empty>\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[DEBUG] Setting default clock & time zone using RTC ...\n"), std::string::npos) << out;
    ASSERT_EQ(1u, shellLines().size());
    // rfind() from position 0 tests for a prefix. The last digit is left off because the board
    // clock keeps running: any second from 1700000000 to 1700000009 matches.
    EXPECT_EQ(0u, shellLines()[0].rfind("date -s @170000000", 0)) << shellLines()[0];
    EXPECT_NEAR(1700000000.0, static_cast<double>(HostClock::systemNow()), 3.0);
    // An empty zone is the C library's default zone.
    EXPECT_STREQ("", std::getenv("TZ"));
}

TEST_F(ClockServiceTest, BootWithoutRealTimeClockLeavesEverythingAsItIs)
{
    // Has to come before makeClock(), so that the clock finds no device behind /dev/rtc0 when it
    // is built.
    dravik::io::registerSimulatedDevice("/dev/rtc0", [](const std::string&, int) {
        return std::unique_ptr<dravik::io::SimulatedDevice>();
    });
    // Stored settings are present on purpose: TZ staying at UTC0 and not EST5 shows that init()
    // does not apply them without a real-time clock.
    writeDataFile({{"/Sys/NTPEnable", DataModelValue(1)}, {"/Sys/TimeZone", DataModelValue(std::string("EST5"))}});
    auto clock = makeClock();
    EXPECT_FALSE(clock->get_rtc().is_active());
    const std::string out = console([&] { clock->init(); });
    EXPECT_EQ("", out);
    EXPECT_TRUE(shellLines().empty());
    EXPECT_STREQ("UTC0", std::getenv("TZ"));
}

// The day is taken from the test's time, not from the board clock, which stands in 2020 here. The
// first call has no earlier date to print, hence the gap in its message.
TEST_F(ClockServiceTest, TheSystemClockIsSetFromTheBoardClockOncePerDay)
{
    ASSERT_TRUE(logic->set_time(1600000000u));
    auto clock = makeClock();
    std::string first = console([&] { clock->sync_clock(); });
    std::string second = console([&] { clock->sync_clock(); });
    ASSERT_EQ(1u, shellLines().size());
    EXPECT_NE(first.find("[DEBUG] last sync date =    current sync date = 2024-02-29\n"), std::string::npos) << first;
    EXPECT_EQ("[DEBUG] Already sync with RTC today.\n", second);

    // One day of 86400 seconds leads from 29 February to 1 March in the leap year and makes the
    // clock due again.
    now.store(C_LeapDayNoon + 86400);
    const std::string next = console([&] { clock->sync_clock(); });
    EXPECT_EQ(2u, shellLines().size());
    EXPECT_NE(next.find("last sync date = 2024-02-29   current sync date = 2024-03-01"), std::string::npos) << next;
}

TEST_F(ClockServiceTest, AnUnreadableBoardClockChangesNothing)
{
    auto clock = makeClock();
    // The fault is injected for one exchange, so the second attempt gets its reply. That attempt
    // falls on the same day, which shows that a failed one is not recorded as done.
    micro->injectFault(MicroFault::noReply, 1);
    const std::string out = console([&] { clock->sync_clock(); });
    EXPECT_NE(out.find("Failed to update RTC"), std::string::npos) << out;
    EXPECT_TRUE(shellLines().empty());

    // The next attempt finds the board and sets the clock.
    console([&] { clock->sync_clock(); });
    EXPECT_EQ(1u, shellLines().size());
}

TEST_F(ClockServiceTest, SettingTheLocalTimeSetsTheSystemAndTheBoardClock)
{
    setZone(C_CentralEurope);
    auto clock = makeClock();
    // 13:34:56 in CET is 12:34:56 UTC, the instant both clocks are compared with below. The second
    // command writes the same time as seconds to a file.
    EXPECT_EQ(1, clock->set_localtime("2024-02-29 13:34:56"));
    EXPECT_EQ(shellLines(), (std::vector<std::string>{
                                 "date -s \"2024-02-29 13:34:56\" > /dev/null 2>&1",
                                 "date -d \"2024-02-29 13:34:56\" > /dev/null 2>&1 +%s > ./tmp/rtc_sec.tmp"}));
    EXPECT_NEAR(static_cast<double>(C_LeapDayNoon), static_cast<double>(micro->clockSeconds()), 2.0);
    EXPECT_NEAR(static_cast<double>(C_LeapDayNoon), static_cast<double>(HostClock::systemNow()), 2.0);
}

// A rejected text gives 0 and leads to no shell command at all. The board clock is compared with a
// tolerance because it runs on during the test.
TEST_F(ClockServiceTest, ALocalTimeThatDoesNotParseSetsNoClock)
{
    auto clock = makeClock();
    const uint32_t board = micro->clockSeconds();
    for (const char* text : {"", "tomorrow", "2024/02/29 10:00:00", "10:00:00"})
        EXPECT_EQ(0, clock->set_localtime(text)) << text;
    EXPECT_TRUE(shellLines().empty());
    EXPECT_NEAR(static_cast<double>(board), static_cast<double>(micro->clockSeconds()), 2.0);
}

TEST_F(ClockServiceTest, TheLocalTimeFollowsTheProcessZone)
{
    auto clock = makeClock();
    EXPECT_EQ("2024-02-29 12:34:56", clock->get_localtime());
    EXPECT_EQ(C_LeapDayNoon, clock->get_time_in_sec());
    // Changes the zone of the process while now stays the same, so the text moves by one hour and
    // the instant does not.
    clock->get_rtc().set_time_zone(C_CentralEurope);
    EXPECT_EQ("2024-02-29 13:34:56", clock->get_localtime());
}

TEST_F(ClockServiceTest, AZoneChangeReportsTheHoursTheWallClockJumped)
{
    setZone(C_CentralEurope);
    auto clock = makeClock();
    struct Step
    {
        int64_t utc;
        int hour; // the local hour the scheduler passes at minute 0
        // Expected as hour - previous hour - 1 when the zone name differs from the recorded one,
        // and 0 otherwise. In March 3 - 1 - 1 = 1; in October 2 - 2 - 1 = -1.
        int jump;
        const char* zone;
    };
    const std::vector<Step> steps = {
        // The first call compares against nothing: hour - 0 - 1.
        {1711843200, 1, 0, "CET"},  // 2024-03-31 01:00 CET
        {1711846800, 3, 1, "CEST"}, // 03:00 CEST, an hour skipped
        {1711850400, 4, 0, "CEST"}, // 04:00, unchanged
        {1729987200, 2, 0, "CEST"}, // 2024-10-27 02:00 CEST
        {1729990800, 2, -1, "CET"}, // 02:00 CET again, an hour repeated
        {1729994400, 3, 0, "CET"},
    };
    now.store(steps[0].utc);
    EXPECT_EQ(0, clock->has_time_zone_changed(1));
    // (the boot makes that first call; its answer, hour - 1 = 0 here, is not used)
    for (size_t i = 1; i < steps.size(); ++i)
    {
        now.store(steps[i].utc);
        EXPECT_EQ(steps[i].jump, clock->has_time_zone_changed(steps[i].hour)) << i;
        EXPECT_EQ(steps[i].zone, clock->get_current_time_zone()) << i;
    }
}

// With no zone recorded yet, the first call sees a change from hour 0 and gives 12. Afterwards the
// zone stays the same, so even a fall from 14 to 2 gives 0.
TEST_F(ClockServiceTest, TheFirstZoneCheckComparesAgainstNothing)
{
    auto clock = makeClock();
    EXPECT_EQ(13 - 0 - 1, clock->has_time_zone_changed(13));
    EXPECT_EQ(0, clock->has_time_zone_changed(14));
    EXPECT_EQ(0, clock->has_time_zone_changed(2));
}

TEST_F(ClockServiceTest, TheStoredSettingsAreReadFromTheDataFile)
{
    auto clock = makeClock();
    // Start values that no expected result shares, so an output left unwritten would be noticed.
    // NTPEnable is stored as text here and as a number in the boot test; both read as 1.
    int ntp = -1;
    std::string zoneText = "x";
    writeDataFile({{"/Sys/NTPEnable", DataModelValue(std::string("1"))}, {"/Sys/TimeZone", DataModelValue(std::string("EST5"))}});
    clock->get_clock_data(ntp, zoneText);
    EXPECT_EQ(1, ntp);
    EXPECT_EQ("EST5", zoneText);

    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // read. The failed read then resets both outputs instead of leaving the values of the first
    // call.
    std::ofstream(DataModelContainer::C_DataFilePath, std::ios::binary | std::ios::trunc) << "not an archive";
    const std::string out = console([&] { clock->get_clock_data(ntp, zoneText); });
    EXPECT_EQ("[DEBUG] get_clock_data exception\n", out);
    EXPECT_EQ(0, ntp);
    EXPECT_EQ("", zoneText);
}

// The data file comes from outside and may hold millions of other values: the clock holds its
// two, not the file's whole storage (some 100 bytes a value), while it reads them.
TEST_F(ClockServiceTest, TheStoredSettingsAreFoundAmongManyOtherValuesWithoutHoldingThem)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the instrumented runtimes end a process whose allocation fails instead of throwing";
#endif
    auto clock = makeClock();
    // Written by a child, so that this process's heap does not keep room for the values that
    // the reading child could take without asking for more address space.
    ASSERT_EQ(dravik::test::answerInChild([&] {
                  std::unordered_map<std::string, DataModelValue> values;
                  constexpr int C_others = 400000;
                  values.reserve(C_others + 2);
                  for (int i = 0; i < C_others; ++i)
                      values.emplace("/X/" + std::to_string(i), DataModelValue(i));
                  values.emplace("/Sys/NTPEnable", DataModelValue(std::string("1")));
                  values.emplace("/Sys/TimeZone", DataModelValue(std::string("EST5")));
                  writeDataFile(values);
                  // An assertion that fails inside the child is not seen by this process, so it is
                  // passed back as the child's answer.
                  return !::testing::Test::HasFailure();
              }),
              dravik::test::ChildOutcome::True);

    // Holding every value would take some 40 MB beyond the file's bytes.
    const auto outcome = dravik::test::answerInChild([&] {
        // 24 MiB of headroom is well below the 40 MB that 400000 values of about 100 bytes would
        // take. The limit is set in the child because it would otherwise hold for the whole test
        // process.
        const rlim_t room = dravik::test::addressSpaceInUse() + 24u * 1024 * 1024;
        const rlimit bounds { room, room };
        if (setrlimit(RLIMIT_AS, &bounds) != 0)
            return false;
        int ntp = -1;
        std::string zoneText;
        clock->get_clock_data(ntp, zoneText);
        return ntp == 1 && zoneText == "EST5";
    });
    EXPECT_EQ(outcome, dravik::test::ChildOutcome::True);
}

// The first start finds no pid file and issues one command. The second finds it, so kill and rm
// come before the new start, and disable_ntp() repeats that pair: 1 + 3 + 2 = 6 commands in this
// order.
TEST_F(ClockServiceTest, NtpIsStartedAfterStoppingARunningOneAndStoppedByItsPidFile)
{
    auto clock = makeClock();
    clock->enable_ntp();
    ASSERT_TRUE(deviceFile("/root/tmp/ntp.pid").existsAsFile());
    clock->enable_ntp();
    clock->disable_ntp();
    EXPECT_EQ(shellLines(), (std::vector<std::string>{"ntpd -g -p ./tmp/ntp.pid", "kill -9 `cat ./tmp/ntp.pid`",
                                                      "rm ./tmp/ntp.pid", "ntpd -g -p ./tmp/ntp.pid",
                                                      "kill -9 `cat ./tmp/ntp.pid`", "rm ./tmp/ntp.pid"}));
    EXPECT_FALSE(deviceFile("/root/tmp/ntp.pid").existsAsFile());
}
