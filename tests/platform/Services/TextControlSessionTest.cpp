// The session of a text control connection: replies and error codes of whole lines, login,
// keep-alive, push interval, device information, reboot, the console diagnostics and what
// becomes of a connection's state when it closes or the configuration is reloaded.
#include "support/TextControlTestSupport.h"


using namespace textcontrol;
using dravik::test::eventually;

namespace
{
// Adds nothing to its base; it only gives these cases a suite name of their own. Configuration,
// connections and line sending come from the shared test support.
class TextControlSessionTest : public TextControlTest
{
};

// Sets Gain to a known value, sends each bad line on one connection and then checks three things:
// the stored value is the old one, the handler saw no request, and a correct GET still works.
TEST_F(TextControlSessionTest, MalformedLinesAreAnsweredWithTheirCodeAndChangeNothing)
{
    load();
    open(1);
    // The raw value is ten times the shown one, so -35 reads back as -3.5 at the end. The set is
    // silent, so it does not count as a handler request itself; the zero expected below depends on
    // that.
    data->set_data(SET_DATA_SILENT, C_GainKey, -35);
    // The codes tell where reading a line stopped: 101 for an unknown command word (commands are
    // case-sensitive), 102 for broken spacing or quotes, 103 for a value that does not fit the
    // control, 104 for an unknown control name. The explicit length 11 keeps the NUL inside the
    // string; without it the text would end after "SET Gain" and another line would be tested.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"get Gain", "ERROR=101\r"},
        {"GET  Gain", "ERROR=102\r"},
        {"GET Gain ", "ERROR=102\r"},
        {"SET Gain \"5", "ERROR=102\r"},
        {"SET Gain loud", "ERROR=103\r"},
        {"SET Mute true", "ERROR=103\r"},
        {"SET Gain \"5\"", "ERROR=103\r"},
        {"SET Nothing 1", "ERROR=104\r"},
        {"SETRAW Gain 99999999999", "ERROR=103\r"},
        {"SETRAW Gain ", "ERROR=103\r"},
        {"SET Gain 1000000000000000000000000000000000000000000", "ERROR=103\r"},
        {"INC Gain 1000000000000000000000000000000000000000000", "ERROR=103\r"},
        {"SET Raw 5", "ERROR=103\r"},
        {"\n", "ERROR=101\r"},
        {std::string("SET Gain\0 5", 11), "ERROR=104\r"},
        {std::string(2000, 'A'), "ERROR=101\r"},
        {"SET " + std::string(3000, 'x') + " 1", "ERROR=104\r"},
    };
    // Processing prints each line's size and reply; the text is captured and thrown away to keep
    // it out of the test log.
    testing::internal::CaptureStdout();
    for (const auto& c : cases)
        EXPECT_EQ(c.second, send(1, c.first)) << c.first.substr(0, 40);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(-35, data->get_data_to_int(C_GainKey));
    EXPECT_EQ(0u, handler.requests()) << "no malformed line reaches a handler";
    EXPECT_EQ("Gain=-3.5\r", send(1, "GET Gain")) << "the connection still works";
}

// Calls process_line() directly, because the place of CR and LF is what matters here.
TEST_F(TextControlSessionTest, LineEndedByCarriageReturnAndLineFeedIsTheSameLine)
{
    load();
    open(1);
    data->set_data(SET_DATA_SILENT, C_GainKey, 20);
    // The service cuts lines at CR, so the LF of "GET Gain\r\n" starts the next line.
    EXPECT_EQ("Gain=2.0\r", control->process_line(1, "GET Gain\r"));
    // The leading LF is skipped because a command follows it; an LF alone is answered with
    // ERROR=101 in the case above. The value 3 is stored as raw 30.
    EXPECT_EQ("OK\r", control->process_line(1, "\nSET Gain 3\r"));
    EXPECT_EQ(30, data->get_data_to_int(C_GainKey));
}

// Walks one connection from locked to logged in while a second one stays locked. Refused commands
// must also leave the data alone, so Gain is checked to be still raw 10.
TEST_F(TextControlSessionTest, PasswordGatesEveryCommandButLoginAndKeepAlive)
{
    load();
    data->set_data(SET_DATA_SILENT, "/Dev/Password", std::string("OPEN SESAME"));
    data->set_data(SET_DATA_SILENT, C_GainKey, 10);
    open(1);
    open(2);

    EXPECT_EQ("ERROR=109\r", send(1, "GET Gain"));
    // HEARTBEAT stands behind the gate although it touches no control. KEEPALIVE passes it, and
    // its normal answer is empty, so "" here means accepted.
    EXPECT_EQ("ERROR=109\r", send(1, "HEARTBEAT"));
    EXPECT_EQ("ERROR=109\r", send(1, "SET Gain 5"));
    EXPECT_EQ(10, data->get_data_to_int(C_GainKey));
    EXPECT_EQ("ERROR=102\r", send(1, "GET  Gain")) << "malformed lines are answered before the gate";
    EXPECT_EQ("", send(1, "KEEPALIVE"));
    // One character too many is a wrong password. The GET after it shows that a failed login
    // leaves the connection locked.
    EXPECT_EQ("ERROR=108\r", send(1, "LOGIN \"open sesame!\""));
    EXPECT_EQ("ERROR=109\r", send(1, "GET Gain"));
    EXPECT_EQ("OK\r", send(1, "LOGIN \"Open Sesame\"")) << "compared in upper case";
    EXPECT_EQ("Gain=1.0\r", send(1, "GET Gain"));
    EXPECT_EQ("ERROR=109\r", send(2, "GET Gain")) << "login belongs to one connection";

    // A connection that closes is logged out; the same ID later starts a fresh session.
    control->XDravik3rdPartyConnectionDisconnected(1);
    open(1);
    EXPECT_EQ("ERROR=109\r", send(1, "GET Gain"));
}

TEST_F(TextControlSessionTest, WithoutPasswordNoLoginIsNeeded)
{
    load();
    open(1);
    EXPECT_EQ("OK\r", send(1, "HEARTBEAT"));
    EXPECT_EQ("", send(1, "KEEPALIVE"));
    // LOGIN still compares its argument when no password is required, so a wrong one gets
    // ERROR=108 although the other commands already pass.
    EXPECT_EQ("ERROR=108\r", send(1, "LOGIN \"x\""));
    EXPECT_EQ("OK\r", send(1, "LOGIN \"\""));
}

// Asks twice with different values in between, so a reply built from creation values or from an
// earlier request would fail. No configuration is loaded: DEVINFO needs only these three objects.
TEST_F(TextControlSessionTest, DeviceInformationReportsTheDevicesAddressDhcpAndName)
{
    data->create("/Sys/Ip", std::string(), std::string(), std::string("192.168.1.243"), DATA_IPV4, true,
                 CREATION_MODEL_TABLE, HANDLER_SYS);
    data->create("/Sys/Dhcp", 0, 1, 1, DATA_BOOL, true, CREATION_MODEL_TABLE, HANDLER_SYS);
    data->create("/Dev/Name", std::string(), std::string(), std::string("Dravik Device"), DATA_STRING, true,
                 CREATION_MODEL_TABLE, HANDLER_SYS);
    open(1);
    data->set_data(SET_DATA_SILENT, "/Sys/Ip", std::string("10.20.30.40"));
    data->set_data(SET_DATA_SILENT, "/Sys/Dhcp", 0);
    data->set_data(SET_DATA_SILENT, "/Dev/Name", std::string("Hall A"));
    // One reply carries three lines, each with its own CR. All values are quoted, the DHCP flag
    // too.
    EXPECT_EQ("IP=\"10.20.30.40\"\rDHCP=\"0\"\rDevName=\"Hall A\"\r", send(1, "DEVINFO"));

    data->set_data(SET_DATA_SILENT, "/Sys/Ip", std::string("172.16.0.9"));
    data->set_data(SET_DATA_SILENT, "/Sys/Dhcp", 1);
    data->set_data(SET_DATA_SILENT, "/Dev/Name", std::string("Foyer"));
    EXPECT_EQ("IP=\"172.16.0.9\"\rDHCP=\"1\"\rDevName=\"Foyer\"\r", send(1, "DEVINFO"));
}

TEST_F(TextControlSessionTest, IntervalTakesLeadingDigitsAndFallsBackTo100)
{
    open(1);
    // Reading stops at the first character that is no digit, so "2.5" gives 2; a leading plus is
    // allowed. 4294967295 is the largest 32-bit value and is kept, 99999999999 is beyond it and
    // falls back to 100, as a negative number does. 0 is taken as it is.
    const std::vector<std::pair<std::string, uint32_t>> cases = {
        {"250", 250},  {"2.5", 2},         {"50", 50},           {"+7", 7},
        {"-5", 100},   {"99999999999", 100}, {"4294967295", 4294967295u}, {"0", 0},
    };
    for (const auto& c : cases)
    {
        testing::internal::CaptureStdout();
        EXPECT_EQ("OK\r", send(1, "INTERVAL " + c.first)) << c.first;
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.second, control->get_push_interval()) << c.first;
        // Compares both ways: the error text must appear for the two inputs that fall back and
        // must be absent for the others. The client gets OK in either case.
        EXPECT_EQ(c.first == "-5" || c.first == "99999999999", out.find("[DEBUG] INTERVAL ERROR\n") != std::string::npos)
            << c.first;
    }
    EXPECT_EQ("ERROR=103\r", send(1, "INTERVAL \"200\""));
    // This case has not called load(), so a configuration has to be written before init_config()
    // can read one.
    write_config(standard_objects());
    // 700 moves the interval away from 100, so the 100 read after the reload can only come from
    // the reload.
    send(1, "INTERVAL 700");
    control->init_config();
    EXPECT_EQ(100u, control->get_push_interval()) << "a reload sets the interval back";
}

TEST_F(TextControlSessionTest, ReplyLongerThanTheBufferIsDroppedSilently)
{
    // 40 members of 32-character names read back as 40 lines of about 38 bytes: more than the
    // 1024 bytes a reply may have.
    std::vector<ObjectRecord> records;
    for (int i = 0; i < 40; ++i)
    {
        // The running number makes each key unique, from 100 to 139, so each member has an object
        // of its own.
        const std::string key = "/DSP/Gain_0/" + std::to_string(100 + i) + "/5/0/0/9";
        data->create(key, -100000, 100000, 0, DATA_NUMBER, false, CREATION_NETLIST, HANDLER_DSP);
        char name[40];
        // The fixed text has 27 characters and the number 5, which makes 32, or 33 with the NUL,
        // within the 40 of the buffer. The names alone come to 40 * 32 = 1280 bytes, already more
        // than a reply holds.
        std::snprintf(name, sizeof(name), "Zone_Gain_Long_Name_Number_%05d", i);
        records.push_back({name, flags_of(THIRDPARTY_FORM_SCALED, false, true), 0, 1, 10, -1000, 100, key});
    }
    load(records);
    open(1);
    EXPECT_EQ("OK\r", send(1, "CREATE all"));
    // An assertion, because with members left out the reply might fit and the case would no longer
    // test the limit.
    for (const auto& r : records)
        ASSERT_EQ("OK\r", send(1, "JOIN $all \"" + r.name + "\""));
    testing::internal::CaptureStdout();
    EXPECT_EQ("", send(1, "GET $all"));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::string::npos, out.find("reply")) << "the dropped reply is neither shown nor named: " << out;

    // Through the service's call the reply length stays 0 as well.
    char reply[1024];
    // Starts at 99 so that the 0 expected below must have been written by the call.
    unsigned int length = 99;
    const std::string line = "GET $all\r";
    testing::internal::CaptureStdout();
    control->XProcessDravik3rdPartyControlCommand(1, line.data(), static_cast<unsigned int>(line.size()), reply,
                                                  sizeof(reply), length);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(0u, length);
    // The group and the connection outlive the dropped reply: a member can still be taken out.
    EXPECT_EQ("OK\r", send(1, "LEAVE $all \"" + records[0].name + "\""));
}

TEST_F(TextControlSessionTest, ServiceCallWritesTheReplyIntoItsBuffer)
{
    load();
    open(3);
    data->set_data(SET_DATA_SILENT, C_GainKey, -35);
    char reply[1024];
    unsigned int length = 0;
    const std::string line = "GET Gain\r";
    control->XProcessDravik3rdPartyControlCommand(3, line.data(), static_cast<unsigned int>(line.size()), reply,
                                                  sizeof(reply), length);
    // Builds the string from the returned length, so the check does not depend on a NUL after the
    // reply.
    EXPECT_EQ("Gain=-3.5\r", std::string(reply, length));
}

// Connection 4 only subscribes and connection 7 only has a group, so each listing can be tied to
// its kind of state. Connection 4 asks for all of them and also sees what belongs to 7.
TEST_F(TextControlSessionTest, ConsoleDiagnosticsListConnectionsGroupsAndControls)
{
    load();
    open(4);
    open(7);
    EXPECT_EQ("OK\r", send(4, "SUBSCRIBE Gain"));
    EXPECT_EQ("OK\r", send(7, "CREATE zone"));
    EXPECT_EQ("OK\r", send(7, "JOIN $zone \"Gain\""));

    // Only one stdout capture can be open at a time, so each one is collected before the next
    // begins.
    testing::internal::CaptureStdout();
    EXPECT_EQ("OK\r", send(4, "LS"));
    std::string out = testing::internal::GetCapturedStdout();
    // Searched as one string, so the control must stand directly under its own connection.
    EXPECT_NE(std::string::npos, out.find("[DEBUG] Connection ID = 4\n[DEBUG]      [Gain]\n")) << out;
    EXPECT_NE(std::string::npos, out.find("[DEBUG] Connection ID = 7\n")) << out;

    testing::internal::CaptureStdout();
    EXPECT_EQ("OK\r", send(4, "LG"));
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("[DEBUG] Connection ID = 7\n[DEBUG]      [$zone]\n[DEBUG]         Gain\n"))
        << out;

    testing::internal::CaptureStdout();
    EXPECT_EQ("OK\r", send(4, "LC"));
    out = testing::internal::GetCapturedStdout();
    // The controls are listed by name in alphabetical order, after their total.
    EXPECT_NE(std::string::npos,
              out.find("[DEBUG] Total # of controls: 6\n[DEBUG] Filter\n[DEBUG] Gain\n[DEBUG] Gain2\n[DEBUG] Locked\n"
                       "[DEBUG] Mute\n[DEBUG] Raw\n"))
        << out;

    testing::internal::CaptureStdout();
    EXPECT_EQ("OK\r", send(4, "STATUS"));
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::string::npos, out.find("Connection ID")) << out;
}

TEST_F(TextControlSessionTest, ProcessingPrintsTheLineLengthAndTheReply)
{
    load();
    open(1);
    testing::internal::CaptureStdout();
    send(1, "HEARTBEAT");
    const std::string out = testing::internal::GetCapturedStdout();
    // HEARTBEAT has 9 characters and its CR makes 10: the printed size includes the line end.
    EXPECT_NE(std::string::npos, out.find("[DEBUG] 3rd process, commandSize = 10\n")) << out;
    EXPECT_NE(std::string::npos, out.find("[DEBUG] reply string = OK\r\n")) << out;
}

// Both connections subscribe to Mute, which is polled once for both. Polling must go on when the
// first of them closes and stop with the last.
TEST_F(TextControlSessionTest, ClosingConnectionEndsItsGroupsAndSubscriptions)
{
    load();
    open(1);
    testing::internal::CaptureStdout();
    control->XDravik3rdPartyConnectionDetected(2);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("[DEBUG] Dravik3rdPaty Connection Detected\n"));
    EXPECT_EQ("OK\r", send(1, "SUBSCRIBE Mute"));
    EXPECT_EQ("OK\r", send(2, "SUBSCRIBE Mute"));
    EXPECT_EQ("OK\r", send(2, "CREATE g"));
    ASSERT_TRUE(board.is_polled(C_MuteKey));

    testing::internal::CaptureStdout();
    control->XDravik3rdPartyConnectionDisconnected(2);
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("[DEBUG] Dravik3rdPaty Disconnection Detected\n"));
    EXPECT_TRUE(board.is_polled(C_MuteKey)) << "connection 1 still subscribes";
    // The same ID is opened again to show that neither the group nor the subscription of the
    // closed connection is passed on.
    open(2);
    EXPECT_EQ("ERROR=111\r", send(2, "GET $g")) << "groups end with the connection";
    EXPECT_EQ("ERROR=107\r", send(2, "UNSUBSCRIBE Mute"));

    control->XDravik3rdPartyConnectionDisconnected(1);
    EXPECT_FALSE(board.is_polled(C_MuteKey));
}

// Reloads under an open connection that has a login, a subscription and a group, then looks for
// each of them. The connection is not opened again, so it survives while its state goes.
TEST_F(TextControlSessionTest, ReloadEndsEverySessionsStateAndLogsOut)
{
    load();
    data->set_data(SET_DATA_SILENT, "/Dev/Password", std::string("PW"));
    open(1);
    EXPECT_EQ("OK\r", send(1, "LOGIN \"pw\""));
    EXPECT_EQ("OK\r", send(1, "SUBSCRIBE Gain"));
    EXPECT_EQ("OK\r", send(1, "CREATE g"));
    control->init_config();
    EXPECT_EQ("ERROR=109\r", send(1, "GET Gain")) << "the connection starts again logged out";
    // Needed before the next two checks: without a login both would get ERROR=109, whatever became
    // of the group and the subscription.
    EXPECT_EQ("OK\r", send(1, "LOGIN \"pw\""));
    EXPECT_EQ("ERROR=111\r", send(1, "GET $g"));
    EXPECT_EQ("ERROR=107\r", send(1, "UNSUBSCRIBE Gain"));
}

TEST_F(TextControlSessionTest, RebootResetsTheDeviceAndAnswersNothing)
{
    load();
    open(1);
    // The rebooting line never ends, so its object is never destroyed.
    auto* rebooting = new Dravik3rdPartyControl(&board, &transport);
    rebooting->XDravik3rdPartyConnectionDetected(1);
    // Detached because process_line() does not return from REBOOT; joining this thread would hang
    // the test.
    std::thread([rebooting] { rebooting->process_line(1, "REBOOT\r"); }).detach();
    eventually([&] { return board.resets.load() != 0; });
    EXPECT_EQ(1, board.resets.load());

    // No other line is processed before the restart.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    // The flag is shared by value, so it stays valid for the thread even after the test body has
    // ended.
    std::thread([rebooting, answered] {
        rebooting->process_line(1, "HEARTBEAT\r");
        answered->store(true);
    }).detach();
    // Nothing signals that a line was not answered, so the check gives it 300 ms in which it could
    // have been.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(answered->load());
}
} // namespace
