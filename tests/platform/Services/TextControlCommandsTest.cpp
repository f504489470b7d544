// Commands on control objects, presets, groups and subscriptions: what they write to the data
// model through the handlers, what they answer, and their error codes.
#include "support/TextControlTestSupport.h"
#include "TestSupport.h"

#include <cstring>
#include <future>
#include <tuple>

using namespace textcontrol;
using dravik::test::eventually;

namespace
{
class TextControlCommandsTest : public TextControlTest
{
protected:
    void SetUp() override
    {
        TextControlTest::SetUp();
        load();
        open(1);
    }
};

TEST_F(TextControlCommandsTest, WritesConvertScaleAndClampTheValue)
{
    struct Case
    {
        const char* line;
        const char* reply;
        const std::string* key;
        int start;
        int stored;
    };
    const std::vector<Case> cases = {
        {"SET Mute TRUE", "OK\r", &C_MuteKey, 0, 1},
        {"SET Mute FALSE", "OK\r", &C_MuteKey, 1, 0},
        {"SET Gain 2.55", "OK\r", &C_GainKey, 0, 25},          // 25.5 truncated
        {"SET Gain -2.55", "OK\r", &C_GainKey, 0, -25},        // toward zero
        {"SET Gain 50", "OK\r", &C_GainKey, 0, 100},           // above the range: the maximum
        {"SET Gain -500", "OK\r", &C_GainKey, 0, -1000},
        {"SET Gain 99999999999999", "OK\r", &C_GainKey, 0, 100}, // far beyond 32 bits: still clamped
        {"SET Filter \"LR\"", "OK\r", &C_FilterKey, 0, 2},
        {"SET Filter \"Bessel\"", "OK\r", &C_FilterKey, 0, 3},
        {"SETRAW Gain -17", "OK\r", &C_GainKey, 0, -17},
        {"SETRAW Gain 2000", "OK\r", &C_GainKey, 0, 100},
        {"SETRAW Raw -70", "OK\r", &C_RawKey, 0, -50},
        {"INC Gain 1.5", "OK\r", &C_GainKey, 10, 25},
        {"DEC Gain 0.25", "OK\r", &C_GainKey, 10, 8},          // 2.5 truncated to 2
        {"INC Gain 100", "OK\r", &C_GainKey, 10, 100},
        {"DEC Gain 1000000", "OK\r", &C_GainKey, 10, -1000},
        {"INCRAW Raw 7", "OK\r", &C_RawKey, -3, 4},
        {"DECRAW Raw 2147483647", "OK\r", &C_RawKey, -3, -50},  // no overflow below the minimum
        {"INCRAW Raw 2147483647", "OK\r", &C_RawKey, 49, 50},
        {"TOGGLE Mute", "OK\r", &C_MuteKey, 1, 0},
        {"TOGGLE Mute", "OK\r", &C_MuteKey, 0, 1},
    };
    std::vector<std::pair<OrvaneDravikCommandID, std::string>> expected;
    for (const Case& c : cases)
    {
        data->set_data(SET_DATA_SILENT, *c.key, c.start);
        EXPECT_EQ(c.reply, send(1, c.line)) << c.line;
        EXPECT_EQ(c.stored, data->get_data_to_int(*c.key)) << c.line;
        // A step or toggle reads the current value through the handler first.
        if (std::strncmp(c.line, "SET", 3) != 0)
            expected.emplace_back(DravikCommand_Get, *c.key);
        expected.emplace_back(DravikCommand_Set, *c.key);
    }
    EXPECT_EQ(expected, handler.seen_requests()) << "every write is one Set";
}

TEST_F(TextControlCommandsTest, RefusedWritesLeaveTheValueAndReachNoHandler)
{
    struct Case
    {
        const char* line;
        const char* reply;
    };
    const std::vector<Case> cases = {
        {"SET Gain TRUE", "ERROR=103\r"},       // a boolean for a number
        {"SET Mute 1", "ERROR=103\r"},          // a number for a boolean
        {"SET Filter 2", "ERROR=103\r"},
        {"SET Filter \"lr\"", "ERROR=106\r"},   // names match exactly
        {"SET Filter \"LR \"", "ERROR=106\r"},
        {"SET Raw 3", "ERROR=103\r"},           // raw objects take only the RAW commands
        {"SETRAW Gain 1.5", "ERROR=103\r"},
        {"INCRAW Raw 1.5", "ERROR=103\r"},
        {"SETRAW Gain 2147483648", "ERROR=103\r"},
        {"INC Mute 1", "ERROR=110\r"},          // no step flag
        {"DECRAW Filter 1", "ERROR=110\r"},
        {"TOGGLE Gain", "ERROR=110\r"},         // no toggle flag
        {"SET Nobody 1", "ERROR=104\r"},
        {"GET Nobody", "ERROR=104\r"},
        {"GET $nogroup", "ERROR=111\r"},
    };
    data->set_data(SET_DATA_SILENT, C_GainKey, 5);
    data->set_data(SET_DATA_SILENT, C_MuteKey, 1);
    data->set_data(SET_DATA_SILENT, C_FilterKey, 1);
    data->set_data(SET_DATA_SILENT, C_RawKey, 2);
    for (const Case& c : cases)
        EXPECT_EQ(c.reply, send(1, c.line)) << c.line;
    EXPECT_EQ(5, data->get_data_to_int(C_GainKey));
    EXPECT_EQ(1, data->get_data_to_int(C_MuteKey));
    EXPECT_EQ(1, data->get_data_to_int(C_FilterKey));
    EXPECT_EQ(2, data->get_data_to_int(C_RawKey));
    EXPECT_EQ(0u, handler.requests());
}

TEST_F(TextControlCommandsTest, ToggleBetweenTheBoundsIsRefused)
{
    load({{"Level", flags_of(THIRDPARTY_FORM_BOOLEAN, true, false), 0, 0, 1, 0, 10, C_RawKey}});
    data->set_data(SET_DATA_SILENT, C_RawKey, 4);
    EXPECT_EQ("ERROR=106\r", send(1, "TOGGLE Level"));
    EXPECT_EQ(4, data->get_data_to_int(C_RawKey));
    // Only the read of the current value reached the handler: nothing was written.
    EXPECT_EQ((std::vector<std::pair<OrvaneDravikCommandID, std::string>>{{DravikCommand_Get, C_RawKey}}),
              handler.seen_requests());
    data->set_data(SET_DATA_SILENT, C_RawKey, 10);
    EXPECT_EQ("OK\r", send(1, "TOGGLE Level"));
    EXPECT_EQ(0, data->get_data_to_int(C_RawKey));
}

// Another front end's write that waits in the handler's queue when a step or toggle arrives
// is carried out first, and the step or toggle starts from the value it leaves: read from the
// data model instead, the current value would be the one before that write, and the line's
// write, queued behind it, would undo it.
TEST_F(TextControlCommandsTest, AStepOrToggleStartsFromTheWritesQueuedBeforeIt)
{
    struct OtherFrontEnd : MsgDispatcher
    {
    };
    struct Case
    {
        const char* line;
        const std::string* key;
        int start;
        int queued;
        int stored;
    };
    const std::vector<Case> cases = {
        {"INC Gain 1", &C_GainKey, 10, 50, 60},
        {"DECRAW Raw 5", &C_RawKey, 0, 20, 15},
        {"TOGGLE Mute", &C_MuteKey, 0, 1, 0},
    };
    OtherFrontEnd other;
    for (const Case& c : cases)
    {
        data->set_data(SET_DATA_SILENT, *c.key, c.start);
        // The handler takes a while over the key, so the other write is still queued or being
        // carried out when the line comes.
        handler.slow(*c.key, std::chrono::milliseconds(150));
        DataModelValue value(c.queued);
        ASSERT_EQ(DISPATCH_QUEUED, other.dispatch(SET_DATA_NOTIFY, DravikCommand_Set, *c.key, value)) << c.line;
        EXPECT_EQ("OK\r", send(1, c.line)) << c.line;
        EXPECT_EQ(c.stored, data->get_data_to_int(*c.key)) << c.line;
    }
}

TEST_F(TextControlCommandsTest, ReadsAnswerTheValueInTheObjectsForm)
{
    data->set_data(SET_DATA_SILENT, C_GainKey, -35);
    data->set_data(SET_DATA_SILENT, C_MuteKey, 1);
    data->set_data(SET_DATA_SILENT, C_FilterKey, 2);
    data->set_data(SET_DATA_SILENT, C_RawKey, 17);
    EXPECT_EQ("Gain=-3.5\r", send(1, "GET Gain"));
    EXPECT_EQ("Gain=-35\r", send(1, "GETRAW Gain"));
    EXPECT_EQ("Gain=-3.5\r", send(1, "GET \"Gain\"")) << "the object without its quotes";
    EXPECT_EQ("Mute=TRUE\r", send(1, "GET Mute"));
    EXPECT_EQ("Filter=LR\r", send(1, "GET Filter"));
    EXPECT_EQ("Raw=\r", send(1, "GET Raw"));
    EXPECT_EQ("Raw=17\r", send(1, "GETRAW Raw"));
    for (const auto& request : handler.seen_requests())
        EXPECT_EQ(DravikCommand_Get, request.first);
}

TEST_F(TextControlCommandsTest, GroupCommandsAddressEveryMember)
{
    data->set_data(SET_DATA_SILENT, C_GainKey, 10);
    data->set_data(SET_DATA_SILENT, C_Gain2Key, 20);
    EXPECT_EQ("OK\r", send(1, "CREATE zone"));
    EXPECT_EQ("OK\r", send(1, "GET $zone")) << "an empty group";
    EXPECT_EQ("OK\r", send(1, "JOIN $zone \"Gain\""));
    EXPECT_EQ("$zone=1.0\r", send(1, "GET $zone")) << "one member: the group name stands before =";
    EXPECT_EQ("OK\r", send(1, "JOIN $zone \"Gain2\""));
    EXPECT_EQ("Gain=1.0\rGain2=2.0\r", send(1, "GET $zone"));
    EXPECT_EQ("Gain=10\rGain2=20\r", send(1, "GETRAW $zone"));

    EXPECT_EQ("OK\r", send(1, "SET $zone -1.5"));
    EXPECT_EQ(-15, data->get_data_to_int(C_GainKey));
    EXPECT_EQ(-15, data->get_data_to_int(C_Gain2Key));
    EXPECT_EQ("OK\r", send(1, "INC $zone 0.5"));
    EXPECT_EQ(-10, data->get_data_to_int(C_GainKey));
    EXPECT_EQ(-10, data->get_data_to_int(C_Gain2Key));
    EXPECT_EQ("ERROR=110\r", send(1, "TOGGLE $zone"));
}

TEST_F(TextControlCommandsTest, GroupsBelongToTheirConnection)
{
    open(2);
    EXPECT_EQ("OK\r", send(1, "CREATE zone"));
    EXPECT_EQ("OK\r", send(1, "CREATE zone")) << "an existing group stays";
    EXPECT_EQ("OK\r", send(1, "JOIN $zone \"Gain\""));
    EXPECT_EQ("OK\r", send(1, "CREATE zone"));
    EXPECT_EQ("$zone=0.0\r", send(1, "GET $zone")) << "still with its member";
    EXPECT_EQ("ERROR=111\r", send(2, "GET $zone"));
    EXPECT_EQ("ERROR=111\r", send(2, "JOIN $zone \"Gain2\""));
}

TEST_F(TextControlCommandsTest, GroupMembershipRules)
{
    const std::vector<std::pair<std::string, std::string>> steps = {
        {"CREATE g", "OK\r"},
        {"REMOVE g", "ERROR=111\r"},                 // the stored name has its "$"
        {"JOIN g \"Gain\"", "ERROR=111\r"},
        {"JOIN $h \"Gain\"", "ERROR=111\r"},
        {"JOIN $g \"Nobody\"", "ERROR=104\r"},
        {"JOIN $g \"Gain\"", "OK\r"},
        {"JOIN $g \"Gain\"", "ERROR=114\r"},
        {"JOIN $g \"Mute\"", "ERROR=116\r"},         // another module and parameter
        {"JOIN $g \"Locked\"", "OK\r"},              // same module name and parameter
        {"LEAVE $g \"Mute\"", "ERROR=115\r"},
        {"LEAVE $h \"Gain\"", "ERROR=111\r"},
        {"LEAVE $g \"Gain\"", "OK\r"},
        {"LEAVE $g \"Gain\"", "ERROR=115\r"},
        {"REMOVE $g", "OK\r"},
        {"REMOVE $g", "ERROR=111\r"},
    };
    testing::internal::CaptureStdout();
    for (const auto& step : steps)
        EXPECT_EQ(step.second, send(1, step.first)) << step.first;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("[DEBUG] Error removing group: g\n"));
    EXPECT_NE(std::string::npos, out.find("[DEBUG] Cannot found group: $h\n"));
    EXPECT_NE(std::string::npos, out.find("[DEBUG] Gain already belongs to group $g\n"));
    EXPECT_NE(std::string::npos, out.find("[DEBUG] Nobody is an invalid control object!\n"));
    EXPECT_NE(std::string::npos, out.find("[DEBUG] Mute cannot be joined with other members in group $g\n"));
    EXPECT_NE(std::string::npos, out.find("[DEBUG] Mute does not belongs to group $g\n"));
}

TEST_F(TextControlCommandsTest, AConnectionsGroupsAreBoundedInNumberNameAndMembers)
{
    // Seventeen objects of one module parameter: each group may hold them all, so that the
    // groups could hold more members than the bound.
    std::vector<ObjectRecord> records;
    for (int i = 0; i < 17; ++i)
        records.push_back({"G" + std::to_string(i), flags_of(THIRDPARTY_FORM_SCALED, false, true), 0, 1, 10, -1000, 100,
                           "/DSP/Gain_0/" + std::to_string(100 + i) + "/5/" + std::to_string(i) + "/0/9"});
    load(records);
    open(2);

    testing::internal::CaptureStdout();
    const size_t groups = Dravik3rdPartyControl::C_MaxGroupsPerConnection;
    for (size_t g = 0; g < groups; ++g)
        ASSERT_EQ("OK\r", send(1, "CREATE g" + std::to_string(g))) << g;
    // Beyond the number of groups, and with a name too long, a creation fails as the text says
    // a failed one does: "OK", and the group is not there.
    EXPECT_EQ("OK\r", send(1, "CREATE extra"));
    EXPECT_EQ("ERROR=111\r", send(1, "JOIN $extra \"G0\""));
    EXPECT_EQ("OK\r", send(1, "CREATE g0")) << "an existing group is still named";
    EXPECT_EQ("OK\r", send(1, "REMOVE $g0"));
    const std::string longest(Dravik3rdPartyControl::C_MaxGroupNameBytes, 'n');
    EXPECT_EQ("OK\r", send(1, "CREATE " + longest + "x"));
    EXPECT_EQ("ERROR=111\r", send(1, "JOIN $" + longest + "x \"G0\""));
    EXPECT_EQ("OK\r", send(1, "CREATE " + longest));
    EXPECT_EQ("OK\r", send(1, "JOIN $" + longest + " \"G0\""));
    // Another connection has groups of its own.
    EXPECT_EQ("OK\r", send(2, "CREATE extra"));
    EXPECT_EQ("OK\r", send(2, "JOIN $extra \"G0\""));

    // Members over all the connection's groups: the one beyond the bound is not inserted.
    size_t members = 1;
    for (size_t g = 1; g < groups && members < Dravik3rdPartyControl::C_MaxGroupMembersPerConnection; ++g)
        for (int i = 0; i < 17 && members < Dravik3rdPartyControl::C_MaxGroupMembersPerConnection; ++i, ++members)
            ASSERT_EQ("OK\r", send(1, "JOIN $g" + std::to_string(g) + " \"G" + std::to_string(i) + "\""));
    ASSERT_EQ(Dravik3rdPartyControl::C_MaxGroupMembersPerConnection, members);
    EXPECT_EQ("OK\r", send(1, "JOIN $" + longest + " \"G1\""));
    EXPECT_EQ("ERROR=115\r", send(1, "LEAVE $" + longest + " \"G1\"")) << "it was not inserted";
    EXPECT_EQ("OK\r", send(1, "LEAVE $" + longest + " \"G0\""));
    EXPECT_EQ("OK\r", send(1, "JOIN $" + longest + " \"G1\"")) << "a member that left makes room";
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("[DEBUG] Error creating group: extra\n"));
    EXPECT_NE(std::string::npos, out.find("[DEBUG] Error joining group: $" + longest + " for target = G1\n"));
}

TEST_F(TextControlCommandsTest, GroupReplyFollowsTheLastMember)
{
    // "Gain" and "Locked" share module and parameter; "Locked" takes no steps.
    data->set_data(SET_DATA_SILENT, C_GainKey, 10);
    data->set_data(SET_DATA_SILENT, C_LockedKey, 10);
    ASSERT_EQ("OK\r", send(1, "CREATE g"));
    ASSERT_EQ("OK\r", send(1, "JOIN $g \"Gain\""));
    ASSERT_EQ("OK\r", send(1, "JOIN $g \"Locked\""));
    EXPECT_EQ("ERROR=110\r", send(1, "INC $g 1")) << "the last member failed";
    EXPECT_EQ(20, data->get_data_to_int(C_GainKey)) << "the other member was still written";
    EXPECT_EQ(10, data->get_data_to_int(C_LockedKey));

    handler.fail(C_GainKey);
    testing::internal::CaptureStdout();
    EXPECT_EQ("Locked=1.0\r", send(1, "GET $g")) << "a later success decides the reply of a read";
    testing::internal::GetCapturedStdout();
}

TEST_F(TextControlCommandsTest, HandlerFailureAnswers119AndRefreshesTheCache)
{
    ASSERT_EQ("OK\r", send(1, "SUBSCRIBE Gain"));
    transport.clear();
    handler.fail(C_GainKey);
    data->set_data(SET_DATA_SILENT, C_GainKey, 44); // a change the cache has not seen
    EXPECT_EQ("ERROR=119\r", send(1, "SET Gain 1"));
    EXPECT_EQ("ERROR=119\r", send(1, "GET Gain"));
    control->push_changed_values();
    EXPECT_EQ(std::vector<std::string>{"#Gain=4.4\r"}, transport.sent_to(1));
}

TEST_F(TextControlCommandsTest, RequestNobodyAnswersFailsInsteadOfReadingAnEarlierReply)
{
    // "Ghost" names a key the data model lacks: no handler takes it. The read before it left
    // its value in the reply, which must not be given out as the ghost's.
    std::vector<ObjectRecord> records = standard_objects();
    records.push_back({"Ghost", flags_of(THIRDPARTY_FORM_SCALED, true, true), 0, 1, 10, -1000, 100,
                       "/DSP/Ghost_0/40/5/0/0/9"});
    load(records);
    data->set_data(SET_DATA_SILENT, C_GainKey, 55);
    EXPECT_EQ("Gain=5.5\r", send(1, "GET Gain"));
    testing::internal::CaptureStdout();
    EXPECT_EQ("ERROR=119\r", send(1, "GET Ghost"));
    EXPECT_EQ("ERROR=119\r", send(1, "SET Ghost 1"));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ("Gain=5.5\r", send(1, "GET Gain"));
}

TEST_F(TextControlCommandsTest, RequestAHandlerDropsFailsAndTheNextLineStillRuns)
{
    handler.drop(C_MuteKey);
    testing::internal::CaptureStdout();
    EXPECT_EQ("ERROR=119\r", send(1, "GET Mute"));
    EXPECT_EQ("ERROR=119\r", send(1, "TOGGLE Mute"));
    testing::internal::GetCapturedStdout();
    data->set_data(SET_DATA_SILENT, C_GainKey, 12);
    EXPECT_EQ("Gain=1.2\r", send(1, "GET Gain"));
}

TEST_F(TextControlCommandsTest, ARequestAHandlerDropsFailsTheLineAtOnce)
{
    // Far longer than the test waits: only the drop can end the wait in time.
    control->set_reply_wait_limit(std::chrono::minutes(10));
    handler.drop(C_MuteKey);
    testing::internal::CaptureStdout();
    std::future<std::string> reply = std::async(std::launch::async, [this] { return send(1, "SET Mute TRUE"); });
    const bool ended = reply.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ended) << "the line waits out its limit";
    EXPECT_EQ("ERROR=119\r", reply.get());
    EXPECT_NE(out.find("3rdPartyControl - request dropped for " + C_MuteKey), std::string::npos) << out;
}

TEST_F(TextControlCommandsTest, AHandlerThatAnswersTooLateFailsTheLineAndItsAnswerIsNeverTakenForTheNext)
{
    control->set_reply_wait_limit(std::chrono::milliseconds(200));
    handler.slow(C_MuteKey, std::chrono::milliseconds(600));
    testing::internal::CaptureStdout();
    EXPECT_EQ("ERROR=119\r", send(1, "GET Mute"));
    testing::internal::GetCapturedStdout();
    // The late answer about Mute arrives meanwhile and must be dropped.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    data->set_data(SET_DATA_SILENT, C_GainKey, 12);
    EXPECT_EQ("Gain=1.2\r", send(1, "GET Gain"));
}

TEST_F(TextControlCommandsTest, RefusedDispatchIsNotWaitedFor)
{
    board.presets = {0};
    control->AcceptNewMessage(false);
    testing::internal::CaptureStdout();
    EXPECT_EQ("ERROR=119\r", send(1, "SET Gain 1"));
    EXPECT_EQ("ERROR=119\r", send(1, "PRESET 1"));
    testing::internal::GetCapturedStdout();
    control->AcceptNewMessage(true);
    EXPECT_EQ("OK\r", send(1, "SET Gain 1"));
}

TEST_F(TextControlCommandsTest, PresetsCountFromOneOnTheWire)
{
    board.presets = {0, 4, 199};
    board.preset_names = {{"Show", 4}};
    const std::vector<std::tuple<std::string, std::string, int>> cases = {
        {"PRESET 1", "OK\r", 0},
        {"PRESET 5", "OK\r", 4},
        {"PRESET 1.5", "OK\r", 0},
        {"PRESET 200", "OK\r", 199},
        {"PRESET \"Show\"", "OK\r", 4},
        {"PRESET 0", "ERROR=117\r", -1},
        {"PRESET 201", "ERROR=117\r", -1},
        {"PRESET 2", "ERROR=117\r", -1},       // no such preset
        {"PRESET -3", "ERROR=117\r", -1},
        {"PRESET 99999999999", "ERROR=117\r", -1},
        {"PRESET -2147483648", "ERROR=117\r", -1}, // one less is below the int range
        {"PRESET 2147483647", "ERROR=117\r", -1},
        {"PRESET \"show\"", "ERROR=118\r", -1},
    };
    for (const auto& c : cases)
    {
        data->set_data(SET_DATA_SILENT, "/Dev/CurrentPreset", 77);
        EXPECT_EQ(std::get<1>(c), send(1, std::get<0>(c))) << std::get<0>(c);
        EXPECT_EQ(std::get<2>(c) < 0 ? 77 : std::get<2>(c), data->get_data_to_int("/Dev/CurrentPreset"))
            << std::get<0>(c);
    }
    handler.fail("/Dev/CurrentPreset");
    EXPECT_EQ("ERROR=119\r", send(1, "PRESET 1"));
}

TEST_F(TextControlCommandsTest, SubscriptionSendsTheValueNowAndPollsDspReadBacks)
{
    data->set_data(SET_DATA_NOTIFY, C_MuteKey, 1);
    EXPECT_EQ("OK\r", send(1, "SUBSCRIBE Mute"));
    EXPECT_EQ(std::vector<std::string>{"#Mute=TRUE\r"}, transport.sent_to(1));
    EXPECT_EQ(1, board.poll_requests(C_MuteKey)) << "a read-back key (type 1) is polled";

    EXPECT_EQ("OK\r", send(1, "SUBSCRIBE Mute \"UDP\"")) << "already subscribed: nothing changes";
    EXPECT_EQ(1u, transport.sent_to(1).size());
    EXPECT_TRUE(transport.broadcast_lines().empty());
    EXPECT_EQ(1, board.poll_requests(C_MuteKey));

    EXPECT_EQ("OK\r", send(1, "SUBSCRIBE Gain \"UDP\""));
    EXPECT_EQ(std::vector<std::string>{"#Gain=0.0\r"}, transport.broadcast_lines());
    EXPECT_FALSE(board.is_polled(C_GainKey)) << "a key of type 5 is not polled";
    EXPECT_EQ("OK\r", send(1, "SUBSCRIBE Filter \"any\""));
    EXPECT_EQ(1u, transport.sent_to(1).size());

    data->set_data(SET_DATA_NOTIFY, C_MuteKey, 0);
    control->push_changed_values();
    EXPECT_EQ((std::vector<std::string>{"#Mute=TRUE\r", "#Mute=FALSE\r"}), transport.sent_to(1))
        << "the first transport stays";

    testing::internal::CaptureStdout();
    EXPECT_EQ("ERROR=107\r", send(1, "UNSUBSCRIBE Raw"));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("[DEBUG] Raw is not subscribed.\n"));
    EXPECT_EQ("ERROR=104\r", send(1, "SUBSCRIBE Nobody"));
    EXPECT_EQ("OK\r", send(1, "UNSUBSCRIBE Mute"));
    EXPECT_FALSE(board.is_polled(C_MuteKey));
}

TEST_F(TextControlCommandsTest, PollingStaysWhileAnotherConnectionSubscribes)
{
    open(2);
    EXPECT_EQ("OK\r", send(1, "SUBSCRIBE Mute"));
    EXPECT_EQ("OK\r", send(2, "SUBSCRIBE Mute"));
    EXPECT_EQ("OK\r", send(1, "UNSUBSCRIBE Mute"));
    EXPECT_TRUE(board.is_polled(C_MuteKey));
    control->XDravik3rdPartyConnectionDisconnected(2);
    EXPECT_FALSE(board.is_polled(C_MuteKey));
}

TEST_F(TextControlCommandsTest, SubscriptionOfAGroupCoversEachMember)
{
    EXPECT_EQ("OK\r", send(1, "CREATE g"));
    EXPECT_EQ("OK\r", send(1, "JOIN $g \"Gain\""));
    EXPECT_EQ("OK\r", send(1, "JOIN $g \"Gain2\""));
    EXPECT_EQ("ERROR=111\r", send(1, "SUBSCRIBE $h"));
    EXPECT_EQ("OK\r", send(1, "SUBSCRIBE $g"));
    EXPECT_EQ((std::vector<std::string>{"#Gain=0.0\r", "#Gain2=0.0\r"}), transport.sent_to(1));
    EXPECT_EQ("OK\r", send(1, "UNSUBSCRIBE Gain"));
    EXPECT_EQ("ERROR=107\r", send(1, "UNSUBSCRIBE $g")) << "Gain is no longer subscribed";
    EXPECT_EQ("ERROR=107\r", send(1, "UNSUBSCRIBE Gain2")) << "the other member was still handled";
}

TEST_F(TextControlCommandsTest, WriteNotifiesSubscribersAtTheNextPush)
{
    open(2);
    ASSERT_EQ("OK\r", send(2, "SUBSCRIBE Gain"));
    transport.clear();
    EXPECT_EQ("OK\r", send(1, "SET Gain -3.5"));
    control->push_changed_values();
    EXPECT_EQ(std::vector<std::string>{"#Gain=-3.5\r"}, transport.sent_to(2));
}

// Every line used to hold one lock of the whole object while it waited for its handler, so a
// handler slow to answer one connection held up the lines of every other connection.
TEST_F(TextControlCommandsTest, ALineWaitingForItsHandlerHoldsUpNoOtherConnectionsLine)
{
    // Far longer than the test waits: only the release ends the first line's wait.
    control->set_reply_wait_limit(std::chrono::minutes(10));
    open(2);
    data->set_data(SET_DATA_SILENT, C_Gain2Key, 12);
    handler.hold(DravikCommand_Set, C_GainKey);
    std::future<std::string> waiting = std::async(std::launch::async, [this] { return send(1, "SET Gain 2"); });
    ASSERT_TRUE(eventually([&] { return handler.held_count() == 1; }));

    // Reads, writes and session lines of another connection, each waiting for its answer.
    std::future<std::vector<std::string>> other = std::async(std::launch::async, [this] {
        return std::vector<std::string>{send(2, "GET Gain2"), send(2, "SET Mute TRUE"), send(2, "GETRAW Mute"),
                                        send(2, "HEARTBEAT")};
    });
    const bool answered = other.wait_for(dravik::test::scaled(std::chrono::seconds(30))) == std::future_status::ready;
    const bool firstStillWaits = waiting.wait_for(std::chrono::seconds(0)) == std::future_status::timeout;
    handler.release_held();
    ASSERT_TRUE(answered) << "the other connection waited for the first one's answer";
    EXPECT_TRUE(firstStillWaits) << "the first line did not wait for its answer";
    EXPECT_EQ((std::vector<std::string>{"Gain2=1.2\r", "OK\r", "Mute=1\r", "OK\r"}), other.get());
    EXPECT_EQ("OK\r", waiting.get());
    EXPECT_EQ(20, data->get_data_to_int(C_GainKey));
    EXPECT_EQ(1, data->get_data_to_int(C_MuteKey));
}

// A step reads the value through the handler and writes one computed from it. Another
// connection's write must not come between the two: the step would then write over it with
// a value computed from the one before it.
TEST_F(TextControlCommandsTest, AnotherConnectionsWriteNeverComesBetweenTheReadAndTheWriteOfAStep)
{
    control->set_reply_wait_limit(std::chrono::minutes(10));
    open(2);
    const struct
    {
        const char* step;
        const std::string* key;
        int start;
        const char* write;
        int written;
    } cases[] = {
        {"INC Gain 1", &C_GainKey, 10, "SET Gain 5", 50},
        {"DECRAW Raw 3", &C_RawKey, 0, "SETRAW Raw 30", 30},
        {"TOGGLE Mute", &C_MuteKey, 0, "SET Mute FALSE", 0},
    };
    for (const auto& c : cases)
    {
        data->set_data(SET_DATA_SILENT, *c.key, c.start);
        // The step's read is answered only on release, with the value it read before.
        handler.hold(DravikCommand_Get, *c.key);
        const size_t before = handler.requests();
        std::future<std::string> step = std::async(std::launch::async, [&] { return send(1, c.step); });
        ASSERT_TRUE(eventually([&] { return handler.held_count() == 1; })) << c.step;
        std::future<std::string> write = std::async(std::launch::async, [&] { return send(2, c.write); });
        // The write has every chance to reach the handler now; it must not before the step's own
        // write, so this wait ends only by its limit when all is well.
        const bool overtook = eventually([&] { return handler.requests() > before + 1; }, std::chrono::milliseconds(300));
        handler.release_held();
        EXPECT_EQ("OK\r", step.get()) << c.step;
        EXPECT_EQ("OK\r", write.get()) << c.step;
        EXPECT_FALSE(overtook) << c.step << ": the write reached the handler while the step waited for its read";
        EXPECT_EQ(c.written, data->get_data_to_int(*c.key)) << c.step << ": the step wrote after the other write";
    }
}

TEST(TextControlDaemonBoard, PresetsAreTheReadableFilesAndFoundByTheirWholeName)
{
    DataModelTestRoot root;
    auto preset = [](int index, const std::string& name) {
        std::vector<uint8_t> bytes(80, 0xFF);
        std::fill(bytes.begin() + 2, bytes.begin() + 6, 0); // no records behind the header
        std::fill(bytes.begin() + 7, bytes.begin() + 39, 0);
        std::memcpy(bytes.data() + 7, name.data(), std::min<size_t>(name.size(), 32));
        write_file("./data/dravik_preset_" + std::to_string(index), bytes);
    };
    preset(3, "Show ");
    preset(5, "Show");
    preset(7, std::string(32, 'L'));
    // A file shorter than its header is there, though it names nothing; what bytes 2 to 5 of a
    // header say is not read.
    write_file("./data/dravik_preset_9", std::vector<uint8_t>(40, 0));
    write_file("./data/dravik_preset_11", std::vector<uint8_t>(80, 0xFF));
    Dravik3rdPartyDaemonBoard board;
    EXPECT_TRUE(board.is_preset_enable(3));
    EXPECT_TRUE(board.is_preset_enable(5));
    EXPECT_FALSE(board.is_preset_enable(4));
    EXPECT_TRUE(board.is_preset_enable(9));
    EXPECT_TRUE(board.is_preset_enable(11));
    EXPECT_FALSE(board.is_preset_enable(200));
    EXPECT_FALSE(board.is_preset_enable(-1));
    EXPECT_EQ(5, board.find_preset_name("Show"));
    EXPECT_EQ(3, board.find_preset_name("Show "));
    EXPECT_EQ(7, board.find_preset_name(std::string(32, 'L')));
    EXPECT_EQ(0, board.find_preset_name("")) << "a missing preset has an empty name";
    EXPECT_EQ(-1, board.find_preset_name("show"));
}
} // namespace
