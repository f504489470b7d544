// The clock keys' system command on the simulated board: the clock read from the clock
// service, writes carried out through it, and the announcement and identity update that a
// time-zone or time-server change makes.
#include "Commands/ClockCommand.h"

#include "Models/ModelTableRow.h"
#include "Services/ClockService.h"
#include "board/XSystemClock.h"

#include "rtc/HostClock.h"
#include "support/BoardServicesFixture.h"

#include <gtest/gtest.h>

namespace
{
// 2024-02-29 12:34:56 UTC.
constexpr int64_t C_LeapDayNoon = 1709210096;

class ClockCommandTest : public BoardServicesFixture
{
protected:
    void SetUp() override
    {
        BoardServicesFixture::SetUp();
        zone = std::make_unique<dravik::test::ScopedEnv>("TZ", "UTC0");
        tzset();
        dravik::clock::setSystemTimeSource([] { return C_LeapDayNoon; });
        DravikClock::GetInstance()->set_board_logic(logic.get());
    }

    void TearDown() override
    {
        DravikClock::GetInstance()->set_board_logic(nullptr);
        dravik::clock::setSystemTimeSource(nullptr);
        zone.reset();
        tzset();
        BoardServicesFixture::TearDown();
    }

    /** The message after the factory table's clock command acted on it. */
    std::unique_ptr<Msg> run(OrvaneDravikCommandID cmd, const std::string& key, DataModelValue value = DataModelValue())
    {
        std::unique_ptr<Msg> msg(new Msg(MsgCallback(), SET_DATA_NOTIFY, cmd, key, std::move(value)));
        std::unique_ptr<ISysMsg> command(sys_command_factory(SYS_CMD_CLOCK_TIME_ZONE)());
        command->process(msg);
        return msg;
    }

    std::unique_ptr<dravik::test::ScopedEnv> zone;
};
} // namespace

TEST_F(ClockCommandTest, AReadOfTheClockAsksTheClockServiceNotTheStoredValue)
{
    EXPECT_EQ("", text("/Sys/Clock"));
    for (OrvaneDravikCommandID cmd : {DravikCommand_Get, DravikCommand_GetStr})
        EXPECT_EQ("2024-02-29 12:34:56", DataModelContainer::variant_to_string(run(cmd, "/Sys/Clock")->value)) << cmd;

    setText("/Sys/TimeZone", "EST5");
    EXPECT_EQ("EST5", DataModelContainer::variant_to_string(run(DravikCommand_Get, "/Sys/TimeZone")->value));
    data->set_data(SET_DATA_SILENT, "/Sys/NTPEnable", 1);
    EXPECT_EQ(1, DataModelContainer::variant_to_int(run(DravikCommand_GetStr, "/Sys/NTPEnable")->value));
    EXPECT_TRUE(shellLines().empty());
}

TEST_F(ClockCommandTest, SettingTheClockSetsTheSystemAndBoardClocksWithoutAnnouncing)
{
    std::unique_ptr<Msg> msg = run(DravikCommand_SetStr, "/Sys/Clock", std::string("2024-03-01 08:00:00"));
    EXPECT_EQ(SYS_MSG_DONE, msg->result);
    EXPECT_EQ("2024-03-01 08:00:00", DataModelContainer::variant_to_string(msg->value));
    ASSERT_FALSE(shellLines().empty());
    EXPECT_EQ("date -s \"2024-03-01 08:00:00\" > /dev/null 2>&1", shellLines()[0]);
    EXPECT_NEAR(1709280000.0, static_cast<double>(micro->clockSeconds()), 2.0);
    EXPECT_NEAR(1709280000.0, static_cast<double>(dravik::host::HostClock::systemNow()), 2.0);
    EXPECT_TRUE(announcer.taken().empty());
}

TEST_F(ClockCommandTest, OnlyTheParsedDateAndTimeReachTheDateCommand)
{
    // Whatever follows the seconds in a stored clock text never reaches the shell.
    run(DravikCommand_Set, "/Sys/Clock", std::string("2024-03-01 08:00:00\"; SysReset; echo \""));
    for (const std::string& line : shellLines())
    {
        EXPECT_EQ(std::string::npos, line.find("SysReset")) << line;
        EXPECT_EQ(std::string::npos, line.find("echo")) << line;
    }
    EXPECT_EQ(0, reboots);
    EXPECT_EQ("date -s \"2024-03-01 08:00:00\" > /dev/null 2>&1", shellLines().at(0));
}

TEST_F(ClockCommandTest, TheTimeServerSettingStartsAndStopsNtpAndIsAnnounced)
{
    run(DravikCommand_Set, "/Sys/NTPEnable", 1);
    EXPECT_EQ(shellLines(), std::vector<std::string>{"ntpd -g -p ./tmp/ntp.pid"});
    EXPECT_TRUE(own().XgetDeviceNTPEnabled());
    EXPECT_EQ(announcer.taken(), (std::vector<std::string>{"set 256", "heartbeat 256", "info", "clear 256"}));

    run(DravikCommand_Set, "/Sys/NTPEnable", 0);
    EXPECT_EQ(shellLines(), (std::vector<std::string>{"ntpd -g -p ./tmp/ntp.pid", "kill -9 `cat ./tmp/ntp.pid`",
                                                      "rm ./tmp/ntp.pid"}));
    EXPECT_FALSE(own().XgetDeviceNTPEnabled());
    EXPECT_EQ(0, data->get_data_to_int("/Sys/NTPEnable"));
    EXPECT_EQ(8u, announcer.taken().size());
}

TEST_F(ClockCommandTest, TheTimeZoneGoesToTheProcessAndTheIdentity)
{
    run(DravikCommand_SetStr, "/Sys/TimeZone", std::string("CET-1CEST,M3.5.0,M10.5.0/3"));
    EXPECT_STREQ("CET-1CEST,M3.5.0,M10.5.0/3", std::getenv("TZ"));
    EXPECT_EQ("CET-1CEST,M3.5.0,M10.5.0/3", own().XgetDeviceTimeZone().toStdString());
    EXPECT_EQ("2024-02-29 13:34:56", DravikClock::GetInstance()->get_localtime());
    EXPECT_EQ(announcer.taken(), (std::vector<std::string>{"set 256", "heartbeat 256", "info", "clear 256"}));
    EXPECT_TRUE(shellLines().empty());
}

TEST_F(ClockCommandTest, ARefusedValueReappliesTheStoredSetting)
{
    setText("/Sys/TimeZone", "EST5");
    data->set_data(SET_DATA_SILENT, "/Sys/NTPEnable", 1);
    run(DravikCommand_Set, "/Sys/NTPEnable", 7);
    EXPECT_EQ(1, data->get_data_to_int("/Sys/NTPEnable"));
    EXPECT_EQ(shellLines(), std::vector<std::string>{"ntpd -g -p ./tmp/ntp.pid"});
    EXPECT_TRUE(own().XgetDeviceNTPEnabled());
}

TEST_F(ClockCommandTest, AByteBlockIsStoredAsItCameAndTheTextKeyRefusesIt)
{
    // A byte block, empty or not, is a value: the time-zone key refuses it, and the zone it
    // holds is applied and announced again.
    setText("/Sys/TimeZone", "EST5");
    using Bytes = std::vector<unsigned char>;
    for (const Bytes& bytes : {Bytes(), Bytes{'U', 'T', 'C', '0'}})
    {
        const size_t announced = announcer.taken().size();
        std::unique_ptr<Msg> msg = run(DravikCommand_SetStr, "/Sys/TimeZone", DataModelVector(bytes));
        EXPECT_EQ(SYS_MSG_DONE, msg->result);
        ASSERT_EQ(VALUE_VECTOR, msg->value.which()) << "the message is left as it came";
        EXPECT_EQ(bytes, boost::get<DataModelVector>(msg->value).data);
        EXPECT_EQ("EST5", text("/Sys/TimeZone")) << bytes.size();
        EXPECT_STREQ("EST5", std::getenv("TZ"));
        EXPECT_EQ("EST5", own().XgetDeviceTimeZone().toStdString());
        const std::vector<std::string> taken = announcer.taken();
        EXPECT_EQ(std::vector<std::string>(taken.begin() + static_cast<long>(announced), taken.end()),
                  (std::vector<std::string>{"set 256", "heartbeat 256", "info", "clear 256"}))
            << bytes.size();
    }
}

TEST_F(ClockCommandTest, UploadsOtherCommandsAndEmptyWritesDoNothing)
{
    setText("/Sys/TimeZone", "EST5");
    struct Case
    {
        OrvaneDravikCommandID cmd;
        std::string key;
        DataModelValue value;
    };
    const std::vector<Case> cases = {
        {DravikCommand_Upload, "/Sys/Clock", std::string("2024-03-01 08:00:00")},
        {DravikCommand_Upload, "/Sys/TimeZone", std::string("UTC0")},
        {DravikCommand_Upload, "/Sys/NTPEnable", 1},
        {DravikCommand_Subscribe, "/Sys/NTPEnable", 1},
        {DravikCommand_Set, "/Sys/NTPEnable", DataModelValue()},
        {DravikCommand_Set, "/Sys/Clock", DataModelValue()},
        // A download is no read of these keys: the message stays as it came.
        {DravikCommand_Download, "/Sys/Clock", std::string("as sent")},
        {DravikCommand_Download, "/Sys/TimeZone", DataModelValue()},
        {DravikCommand_Download, "/Sys/NTPEnable", DataModelValue()},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<Msg> msg = run(c.cmd, c.key, c.value);
        EXPECT_EQ(SYS_MSG_DONE, msg->result) << c.key << " " << c.cmd;
        EXPECT_EQ(c.value, msg->value) << c.key << " " << c.cmd;
    }
    EXPECT_TRUE(shellLines().empty());
    EXPECT_TRUE(announcer.taken().empty());
    EXPECT_EQ("EST5", text("/Sys/TimeZone"));
    EXPECT_EQ(0, data->get_data_to_int("/Sys/NTPEnable"));
    EXPECT_EQ("", text("/Sys/Clock"));
}
