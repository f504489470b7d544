#include "HostShellFixture.h"
#include "Utility/TimeRtc.h"
#include "rtc/HostClock.h"
#include "shell/SimProcesses.h"

#include "board/XDeviceIo.h"

#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <linux/rtc.h>
#include <unistd.h>
#include <sys/epoll.h>
#include <thread>

using dravik::host::HostClock;
using dravik::host::SimProcesses;
namespace io = dravik::io;

class ClockRtcTest : public HostShellFixture
{
protected:
    void SetUp() override
    {
        HostShellFixture::SetUp();
        zone = std::make_unique<dravik::test::ScopedUnsetEnv>("TZ");
        tzset();
    }

    void TearDown() override
    {
        // The time zone the clock set goes with the case.
        zone.reset();
        tzset();
        HostShellFixture::TearDown();
    }

    std::unique_ptr<dravik::test::ScopedUnsetEnv> zone;
};

TEST_F(ClockRtcTest, SetTimeFromTextSetsTheClockAndAnswersTheEpochSeconds)
{
    TimeRtc rtc;
    const std::time_t hostBefore = std::time(nullptr);
    EXPECT_EQ(rtc.set_time("2020-03-03 14:05:09"), 1583244309);
    EXPECT_EQ(shellLines(), (std::vector<std::string>{
                                "date -s \"2020-03-03 14:05:09\" > /dev/null 2>&1",
                                "date -d \"2020-03-03 14:05:09\" > /dev/null 2>&1 +%s > ./tmp/rtc_sec.tmp"}));
    EXPECT_NEAR(static_cast<double>(HostClock::systemNow()), 1583244309.0, 2.0);
    EXPECT_GE(std::time(nullptr), hostBefore);
    EXPECT_TRUE(deviceFile("/root/tmp/rtc_sec.tmp").existsAsFile());
}

TEST_F(ClockRtcTest, SetTimeFromTextIsLocalTimeUnderTheProcessesTimeZone)
{
    TimeRtc rtc;
    ASSERT_EQ(rtc.set_time_zone("EST5EDT"), 0);
    EXPECT_EQ(rtc.set_time("2020-03-03 14:05:09"), 1583244309 + 5 * 3600);
    EXPECT_EQ(rtc.set_time("2020-07-01 12:00:00"), 1593604800 + 4 * 3600); // daylight saving time
}

TEST_F(ClockRtcTest, TextsThatDoNotParseRunNothing)
{
    TimeRtc rtc;
    for (const char* text : {"2020-03-03", "", "garbage", "2020-03-03 14:05", "14:05:09", "2020/03/03 14:05:09"})
        EXPECT_EQ(rtc.set_time(text), 0) << text;
    EXPECT_TRUE(shellLines().empty());
}

TEST_F(ClockRtcTest, OnlyTheParsedDateAndTimeReachTheShell)
{
    TimeRtc rtc;
    EXPECT_EQ(rtc.set_time("2020-03-03 14:05:09\"; SysReset; echo \""), 1583244309);
    EXPECT_EQ(rtc.set_time("2020-03-03 14:05:09`SysReset`"), 1583244309);
    for (const auto& line : shellLines())
        EXPECT_EQ(line.find("SysReset"), std::string::npos) << line;
    EXPECT_EQ(reboots, 0);
}

TEST_F(ClockRtcTest, ADateTheDateProgramRefusesGivesZeroAndTheConversionsError)
{
    TimeRtc rtc;
    ASSERT_TRUE(writeDevice("/root/tmp/rtc_sec.tmp", "1583244309\n")); // left from an earlier call
    testing::internal::CaptureStdout();
    EXPECT_EQ(rtc.set_time("2020-02-30 10:00:00"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[DEBUG] TimeRtc::set_time:stoi\n");
    EXPECT_EQ(shellLines().size(), 2u);
}

TEST_F(ClockRtcTest, AMomentBeyond2038SetsTheClockButAnswersZero)
{
    TimeRtc rtc;
    testing::internal::CaptureStdout();
    EXPECT_EQ(rtc.set_time("2040-01-01 00:00:00"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[DEBUG] TimeRtc::set_time:stoi\n");
    EXPECT_NEAR(static_cast<double>(HostClock::systemNow()), 2208988800.0, 2.0);
}

TEST_F(ClockRtcTest, SetTimeFromSecondsRunsDateWithTheEpochForm)
{
    TimeRtc rtc;
    rtc.set_time(0);
    rtc.set_time(-5);
    rtc.set_time(1700000000);
    EXPECT_EQ(shellLines(), (std::vector<std::string>{"date -s @0 > /dev/null 2>&1", "date -s @-5 > /dev/null 2>&1",
                                                      "date -s @1700000000 > /dev/null 2>&1"}));
    EXPECT_NEAR(static_cast<double>(HostClock::systemNow()), 1700000000.0, 2.0);
}

TEST_F(ClockRtcTest, StartingNtpTwiceKillsTheFirstDaemonByItsPidFile)
{
    TimeRtc rtc;
    rtc.stop_ntp(); // nothing runs: no pid file
    EXPECT_TRUE(shellLines().empty());

    rtc.start_ntp();
    const int first = std::stoi(readDevice("/root/tmp/ntp.pid"));
    rtc.start_ntp();
    EXPECT_EQ(shellLines(), (std::vector<std::string>{"ntpd -g -p ./tmp/ntp.pid", "kill -9 `cat ./tmp/ntp.pid`",
                                                      "rm ./tmp/ntp.pid", "ntpd -g -p ./tmp/ntp.pid"}));
    const auto processes = SimProcesses::list();
    ASSERT_EQ(processes.size(), 1u);
    EXPECT_NE(processes[0].pid, first);
    EXPECT_EQ(std::stoi(readDevice("/root/tmp/ntp.pid")), processes[0].pid);

    rtc.stop_ntp();
    EXPECT_TRUE(SimProcesses::list().empty());
    EXPECT_FALSE(deviceFile("/root/tmp/ntp.pid").exists());
}

TEST_F(ClockRtcTest, TimeZoneIsTheProcessesTzAndLocalConversionsFollowIt)
{
    TimeRtc rtc;
    EXPECT_EQ(rtc.get_time_zone(), "");
    ASSERT_EQ(rtc.set_time_zone("EST5EDT"), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(rtc.get_time_zone(), "EST5EDT");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[DEBUG] EST5EDT\n");

    // The re-entrant conversion (as the daemon log uses) sees the new zone at once.
    const std::time_t moment = 1583244309; // 14:05:09 UTC
    struct tm local;
    localtime_r(&moment, &local);
    EXPECT_EQ(local.tm_hour, 9);
    ASSERT_EQ(rtc.set_time_zone("UTC0"), 0);
    localtime_r(&moment, &local);
    EXPECT_EQ(local.tm_hour, 14);
}

TEST_F(ClockRtcTest, TheRtcOpensWithItsPeriodicInterruptAndTicks)
{
    TimeRtc rtc;
    ASSERT_TRUE(rtc.is_active());
    const int fd = rtc.get_rtc_descriptor();
    ASSERT_GE(fd, 0);

    uint32_t word = 0;
    EXPECT_EQ(io::read(fd, &word, sizeof word), -1); // no interrupt due yet, and non-blocking
    EXPECT_EQ(errno, EAGAIN);

    ASSERT_EQ(io::ioctl(fd, RTC_IRQP_SET, reinterpret_cast<void*>(64ul)), 0);
    unsigned long rate = 0;
    ASSERT_EQ(io::ioctl(fd, RTC_IRQP_READ, &rate), 0);
    EXPECT_EQ(rate, 64ul);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    ASSERT_EQ(io::read(fd, &word, sizeof word), 4);
    EXPECT_EQ(word & 0xFFu, static_cast<uint32_t>(RTC_PF | RTC_IRQF));
    EXPECT_GE(word >> 8, 2u); // the interrupts since the last read
    EXPECT_EQ(io::read(fd, &word, sizeof word), -1);
    EXPECT_EQ(io::ioctl(fd, RTC_IRQP_SET, reinterpret_cast<void*>(100ul)), -1); // not a power of two
}

TEST_F(ClockRtcTest, AProgramWaitingOnTheRtcWithEpollWakesAtItsInterrupts)
{
    TimeRtc rtc;
    ASSERT_TRUE(rtc.is_active());
    const int fd = rtc.get_rtc_descriptor();
    ASSERT_EQ(io::ioctl(fd, RTC_IRQP_SET, reinterpret_cast<void*>(64ul)), 0);

    const int poller = ::epoll_create1(EPOLL_CLOEXEC);
    ASSERT_GE(poller, 0);
    epoll_event wanted {};
    wanted.events = EPOLLIN;
    wanted.data.fd = fd;
    ASSERT_EQ(::epoll_ctl(poller, EPOLL_CTL_ADD, fd, &wanted), 0);

    // Each wait ends with an interrupt to read, and reading it quiets the descriptor again.
    for (int tick = 0; tick < 3; ++tick)
    {
        epoll_event ready {};
        ASSERT_EQ(::epoll_wait(poller, &ready, 1, 1000), 1) << "tick " << tick;
        uint32_t word = 0;
        ASSERT_EQ(io::read(fd, &word, sizeof word), 4);
        EXPECT_GE(word >> 8, 1u);
    }
    ::close(poller);
}

// A daemon started with its standard input closed gets descriptor 0 for the RTC: a descriptor
// like any other, and the RTC is there.
TEST_F(ClockRtcTest, AnRtcOpenedAsDescriptorZeroIsActive)
{
    std::fflush(stdin);
    const int input = ::dup(STDIN_FILENO);
    ASSERT_GE(input, 0);
    ::close(STDIN_FILENO);
    bool active = false;
    int fd = -1;
    {
        TimeRtc rtc;
        active = rtc.is_active();
        fd = rtc.get_rtc_descriptor();
    }
    ASSERT_EQ(::dup2(input, STDIN_FILENO), STDIN_FILENO);
    ::close(input);
    EXPECT_EQ(0, fd);
    EXPECT_TRUE(active);
}

TEST_F(ClockRtcTest, WithoutAnRtcTheObjectIsInactive)
{
    dravik::host::uninstallHostBoard();
    TimeRtc rtc;
    EXPECT_FALSE(rtc.is_active());
    EXPECT_EQ(rtc.get_rtc_descriptor(), -1);
}

TEST_F(ClockRtcTest, TheRtcKeepsItsTimeForTheNextOpenAndNeverTheHostsClock)
{
    const int fd = io::open("/dev/rtc0", O_RDONLY);
    ASSERT_GE(fd, 0);
    struct rtc_time set{};
    set.tm_year = 121;
    set.tm_mon = 5;
    set.tm_mday = 1;
    set.tm_hour = 12;
    ASSERT_EQ(io::ioctl(fd, RTC_SET_TIME, &set), 0);
    io::close(fd);

    const int again = io::open("/dev/rtc0", O_RDONLY);
    struct rtc_time read{};
    ASSERT_EQ(io::ioctl(again, RTC_RD_TIME, &read), 0);
    EXPECT_EQ(read.tm_year, 121);
    EXPECT_EQ(read.tm_mon, 5);
    EXPECT_EQ(read.tm_mday, 1);
    EXPECT_EQ(read.tm_hour, 12);
    EXPECT_LE(read.tm_min * 60 + read.tm_sec, 2);

    struct rtc_time impossible = set;
    impossible.tm_mon = 1;
    impossible.tm_mday = 30;
    EXPECT_EQ(io::ioctl(again, RTC_SET_TIME, &impossible), -1);
    io::close(again);
    EXPECT_GT(std::time(nullptr), 1700000000); // the host's clock was not touched
}
