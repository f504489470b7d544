/*
 * Drives a control-channel handler from both ends: requests go in through its queue, while a test
 * peer plays the engine on the shared rings. The handler writes frames into ring A for the engine
 * and takes the engine's reports and replies from ring B. The fixture's tests run single cycles by
 * hand, so each step can be checked against the data model, the recorded replies and the bytes
 * left in ring A. Most behaviour hinges on a passed state check, which pass_check arranges and
 * which must come before requests have any effect. The last test repeats the round trip with the
 * singleton handler on its own thread, reached through the dispatcher.
 */
#include "DataModel/DataModelContainer.h"
#include "Dispatch/CtlMsgHandler.h"
#include "Dispatch/MsgDispatcher.h"
#include "Dispatch/MsgResponder.h"
#include "support/CtlEnginePeer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace dravik::test;
using namespace ctl_channel;

namespace
{
using Clock = std::chrono::steady_clock;

// The second number of the path is the kind and the other four are the command's numbers:
// 5/1/2/0/9 is registered below as kind 1 with 5, 2, 0, 9.
const std::string C_Gain = "/CTL/Gain/5/1/2/0/9";   // kind 1: reported back by the engine
const std::string C_Label = "/CTL/Label/6/0/0/0/1"; // kind 0: never reported
const std::string C_Other = "/CTL/Other/7/5/0/0/2"; // a netlist key that is not registered

// Serves two uses: comparing console lines exactly, and silencing a call when the result is
// dropped. The capture takes over standard output for the whole process, so calls must not be
// nested or overlap on two threads.
std::string captured(const std::function<void()>& action)
{
    testing::internal::CaptureStdout();
    action();
    // Text still buffered in the stream would otherwise surface after the capture ends and be
    // missing from the result.
    std::cout.flush();
    return testing::internal::GetCapturedStdout();
}

// Builds the bytes one message occupies in a ring: three big-endian 32-bit words (length, word0,
// word1) and then the value as given. No terminator is added, so a caller that expects one must
// put it into the value.
std::vector<uint8_t> frame(uint32_t word0, uint32_t word1, const std::string& value = std::string())
{
    // The length counts the two command words and the value but not itself: "12" with its
    // terminator gives 8 + 3 = 11, and the whole frame takes 15 bytes.
    const uint32_t length = static_cast<uint32_t>(8 + value.size());
    std::vector<uint8_t> bytes;
    for (uint32_t word : {length, word0, word1})
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<uint8_t>(word >> shift));
    bytes.insert(bytes.end(), value.begin(), value.end());
    return bytes;
}

/** The handler without its thread: the test runs its cycles. */
class CycledCtlHandler : public CtlMsgHandler
{
public:
    using CtlMsgHandler::run_cycle;
};

/** What a reply callback was given. */
struct Reply
{
    OrvaneDravikCommandID cmd;
    std::string target;
    std::string value;
};

class CtlMsgHandlerTest : public ::testing::Test
{
protected:
    // The engine is installed before the handler is constructed, because the handler finds out at
    // construction whether its channel is active. The keys exist in the data model before they are
    // registered with the handler.
    void SetUp() override
    {
        board.install_engine();
        dm = DataModelContainer::GetInstance();
        create_keys();
        dm->enable_listeners();
        fresh_handler();
    }

    /** A new handler on a new segment, with the keys registered and a peer on it. */
    void fresh_handler()
    {
        // The old handler goes before the old peer, and the new peer opens only after the new
        // handler exists, since it attaches to the segment that handler made. The registrations
        // live in the handler, so they have to be repeated for each new one.
        handler.reset();
        peer.reset();
        captured([&] { handler = std::make_unique<CycledCtlHandler>(); });
        register_keys();
        peer = std::make_unique<CtlEnginePeer>();
        ASSERT_TRUE(peer->open());
    }

    // The numeric keys accept 0 to 1000, which is why the long report sequences further down count
    // modulo 1000. The enable key is created as a model-table key and not a netlist key; that
    // difference decides what survives init_config.
    void create_keys()
    {
        dm->create(C_Gain, 0, 1000, 0, DATA_NUMBER, false, CREATION_NETLIST, HANDLER_CTL);
        dm->create(C_Label, std::string(), std::string(), std::string("none"), DATA_STRING, false, CREATION_NETLIST,
                   HANDLER_CTL);
        dm->create(C_Other, 0, 1000, 0, DATA_NUMBER, false, CREATION_NETLIST, HANDLER_CTL);
        dm->create(CtlMsgHandler::C_EnableKey, 0, 1, 1, DATA_NUMBER, false, CREATION_MODEL_TABLE, HANDLER_SYS);
    }

    // C_Other is left out on purpose: it exists in the data model, but the handler has no command
    // for it, so a write to it can be stored and not forwarded.
    void register_keys()
    {
        ASSERT_TRUE(handler->add_to_map(C_Gain, 1, 5, 2, 0, 9));
        ASSERT_TRUE(handler->add_to_map(C_Label, 0, 6, 0, 0, 1));
    }

    /** A check that the engine answered; ring A is emptied afterwards. */
    void pass_check()
    {
        // The reply is put into ring B before the question is asked, so check_state finds it
        // waiting and no second thread is needed. Emptying ring A afterwards removes the query
        // frame, so later comparisons see just what the test itself caused.
        ASSERT_TRUE(peer->send(0xE0000000, 0x7FE00000, "2"));
        bool passed = false;
        captured([&] { passed = handler->check_state(); });
        ASSERT_TRUE(passed);
        peer->take_all();
    }

    // Queues a request whose callback records the command, target and value as they stand when the
    // handler answers. Nothing is carried out until a cycle runs.
    void queue(OrvaneDravikCommandID cmd, const std::string& key, DataModelValue value,
               SetDataMode mode = SET_DATA_NOTIFY)
    {
        std::unique_ptr<Msg> msg(new Msg(
            [this](std::unique_ptr<Msg>& done) {
                // The callback runs on whichever thread runs the cycle, so the list is shared
                // under the lock.
                std::lock_guard<std::mutex> lock(replies_mutex);
                replies.push_back({done->cmd, done->target, DataModelContainer::variant_to_string(done->value)});
            },
            mode, cmd, key, std::move(value)));
        ASSERT_TRUE(handler->add_to_queue(msg));
    }

    // Returns a copy and does not clear the list, so counts add up over the cycles of one test.
    std::vector<Reply> taken_replies()
    {
        std::lock_guard<std::mutex> lock(replies_mutex);
        return replies;
    }

    // Members are destroyed in reverse order, so the handler goes first, then the peer, and the
    // board's root last, the same order fresh_handler uses for the first two.
    CtlTestRoot board;
    std::unique_ptr<CtlEnginePeer> peer;
    DataModelContainer* dm = nullptr;
    std::unique_ptr<CycledCtlHandler> handler;
    std::mutex replies_mutex;
    std::vector<Reply> replies;
};

// --- requests ------------------------------------------------------------------------------

TEST_F(CtlMsgHandlerTest, BeforeASuccessfulCheckRequestsAreAnsweredWithoutEffect)
{
    queue(DravikCommand_Set, C_Gain, 12);
    queue(DravikCommand_GetStr, C_Gain, std::string("unchanged"));
    handler->enable_subscription();
    ASSERT_TRUE(peer->report(5, 2, 0, 9, "42"));

    handler->run_cycle(0);

    // Both requests come back with the value they carried, 12 and "unchanged", while the stored
    // gain stays 0. An answer alone therefore does not show that a write took effect.
    const auto answered = taken_replies();
    ASSERT_EQ(answered.size(), 2u);
    EXPECT_EQ(answered[0].value, "12");
    EXPECT_EQ(answered[1].value, "unchanged") << "a read too is answered as it came";
    EXPECT_EQ(dm->get_data_to_int(C_Gain), 0);
    EXPECT_TRUE(peer->ring_a_bytes().empty());
    EXPECT_EQ(handler->msg_available(), 1) << "a report was taken before the engine was checked";
    EXPECT_TRUE(handler->is_empty());
}

TEST_F(CtlMsgHandlerTest, AWriteIsStoredAndForwardedToTheEngine)
{
    pass_check();
    queue(DravikCommand_Set, C_Gain, 12);
    queue(DravikCommand_SetStr, C_Label, std::string("Lobby"));
    handler->run_cycle(0);

    EXPECT_EQ(dm->get_data_to_int(C_Gain), 12);
    EXPECT_EQ(dm->get_data_to_str(C_Label), "Lobby");
    // The explicit length 3 keeps the terminating zero in the string. The words follow from 5, 2,
    // 0, 9: 5 << 21 is 0xA00000 and 2 << 13 is 0x4000; 9 is split, its low three bits (1) going to
    // the top of word0 as 0x20000000 and the rest (9 >> 3 = 1) to the bottom of word1. The top bit
    // of word1, 0x80000000, marks a write.
    std::vector<uint8_t> expected = frame(0x20000000, 0x80A04001, std::string("12\0", 3));
    const std::vector<uint8_t> label = frame(0x20000000, 0x80C00000, std::string("Lobby\0", 6));
    expected.insert(expected.end(), label.begin(), label.end());
    EXPECT_EQ(peer->ring_a_bytes(), expected);
    EXPECT_EQ(taken_replies().size(), 2u);
}

TEST_F(CtlMsgHandlerTest, AWriteTheEngineCannotTakeIsStillStoredAndAnswered)
{
    pass_check();
    // Ring A with room for 4 bytes only, and a netlist key the channel does not know.
    peer->set_index(C_RingAWriteIndex, 5);
    // One byte of the ring stays unused so that equal indices can mean empty: 10 - 5 - 1 = 4 bytes
    // are free. The frame for "13" needs 4 + 8 + 3 = 15 and cannot fit.
    peer->set_index(C_RingAReadIndex, 10);
    queue(DravikCommand_Set, C_Gain, 13);
    queue(DravikCommand_Set, C_Other, 14);

    const auto start = Clock::now();
    handler->run_cycle(0);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), 200)
        << "a value write waited for room";

    EXPECT_EQ(dm->get_data_to_int(C_Gain), 13);
    EXPECT_EQ(dm->get_data_to_int(C_Other), 14);
    // An unmoved write index shows that no part of the frame was published; a partial one would
    // leave the engine reading a broken message.
    EXPECT_EQ(peer->index(C_RingAWriteIndex), 5u);
    EXPECT_EQ(taken_replies().size(), 2u);
}

TEST_F(CtlMsgHandlerTest, AGetStrIsAnsweredFromTheDataModelOtherCommandsLeaveTheValue)
{
    pass_check();
    dm->set_data(SET_DATA_NOTIFY, C_Gain, 33);
    // The stored 33 differs from every carried value, so each answer shows where it came from: the
    // blank GetStr is filled from the data model, and the others return 77, 79 and 78 untouched.
    queue(DravikCommand_GetStr, C_Gain, DataModelValue());
    queue(DravikCommand_Get, C_Gain, 77, SET_DATA_NONE);
    queue(DravikCommand_Download, C_Gain, 79, SET_DATA_NONE);
    queue(DravikCommand_Any, C_Gain, 78, SET_DATA_NONE);
    handler->run_cycle(0);

    const auto answered = taken_replies();
    ASSERT_EQ(answered.size(), 4u);
    EXPECT_EQ(answered[0].value, "33");
    EXPECT_EQ(answered[1].value, "77");
    EXPECT_EQ(answered[2].value, "79");
    EXPECT_EQ(answered[3].value, "78");
    EXPECT_EQ(dm->get_data_to_int(C_Gain), 33);
    EXPECT_TRUE(peer->ring_a_bytes().empty());
}

// Runs every mix of two keys, three read commands and three carried values, once before and once
// after the check passes. That is 18 requests a pass, and the second pass differs only in the
// GetStr answers.
TEST_F(CtlMsgHandlerTest, ReadsReachNoEngineAndOnlyAGetStrOnceTheEngineRunsAnswersTheStoredValue)
{
    dm->set_data(SET_DATA_SILENT, C_Gain, 33);
    dm->set_data(SET_DATA_SILENT, C_Label, std::string("Lobby"));
    // Replies accumulate across the two passes, so this offset marks where the current pass
    // begins: 0 at first, then 18, with 36 replies at the end.
    size_t seen = 0;
    for (bool checked : {false, true})
    {
        if (checked)
            pass_check();
        std::vector<std::string> expected;
        for (const std::string& key : {C_Gain, C_Label})
            for (OrvaneDravikCommandID cmd : {DravikCommand_Get, DravikCommand_GetStr, DravikCommand_Download})
                for (const DataModelValue& carried : {DataModelValue(), DataModelValue(0), DataModelValue(std::string("0"))})
                {
                    queue(cmd, key, carried);
                    const bool stored = checked && cmd == DravikCommand_GetStr;
                    // The expectation is worked out before the cycle runs, which holds because
                    // none of these commands changes the stored value.
                    expected.push_back(stored ? dm->get_data_to_str(key) : DataModelContainer::variant_to_string(carried));
                }
        handler->run_cycle(0);

        const auto answered = taken_replies();
        ASSERT_EQ(answered.size(), seen + expected.size()) << "checked " << checked;
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(answered[seen + i].value, expected[i]) << "checked " << checked << " " << i;
        seen = answered.size();
        EXPECT_EQ(dm->get_data_to_int(C_Gain), 33);
        EXPECT_EQ(dm->get_data_to_str(C_Label), "Lobby");
        EXPECT_TRUE(peer->ring_a_bytes().empty()) << "nothing reaches the engine";
    }
}

// --- the engine's reports ------------------------------------------------------------------

TEST_F(CtlMsgHandlerTest, ReportsAreStoredOnlyWhileForwardedAndInCyclesWithoutRequests)
{
    pass_check();
    std::vector<std::string> notified;
    dm->set_listener(C_Gain, [&](const std::string&, const DataModelValue& value) {
        notified.push_back(DataModelContainer::variant_to_string(value));
    });
    ASSERT_TRUE(peer->report(5, 2, 0, 9, "42"));

    handler->run_cycle(0);
    EXPECT_EQ(dm->get_data_to_int(C_Gain), 0) << "stored while forwarding was off";
    // The report stays in ring B while forwarding is off, so it is delayed and not lost: the same
    // "42" is stored two cycles later.
    EXPECT_EQ(handler->msg_available(), 1);

    handler->enable_subscription();
    queue(DravikCommand_GetStr, C_Gain, DataModelValue());
    // Forwarding is on now, yet this cycle has a request to answer and leaves the report alone.
    // Requests take precedence, and the report waits for a cycle that finds the queue empty.
    handler->run_cycle(0);
    EXPECT_EQ(taken_replies().size(), 1u);
    EXPECT_EQ(dm->get_data_to_int(C_Gain), 0) << "stored in a cycle that had requests";

    handler->run_cycle(0);
    EXPECT_EQ(dm->get_data_to_str(C_Gain), "42");
    EXPECT_EQ(notified, std::vector<std::string>{"42"});
    EXPECT_EQ(handler->msg_available(), 0);

    // An unchanged value does not notify again.
    ASSERT_TRUE(peer->report(5, 2, 0, 9, "42"));
    handler->run_cycle(0);
    EXPECT_EQ(notified.size(), 1u);
}

TEST_F(CtlMsgHandlerTest, ReportsWithoutAReportKeyAndShortMessagesAreDropped)
{
    pass_check();
    handler->enable_subscription();
    ASSERT_TRUE(peer->report(6, 0, 0, 1, "Stage"));  // kind 0: not reported back
    ASSERT_TRUE(peer->report(9, 1, 1, 1, "5"));      // never registered
    // The length word says 3, less than the 8 bytes the two command words need, so there is no
    // command to look up. The message must still be consumed whole, or the reader would lose its
    // place and misread what follows.
    ASSERT_TRUE(peer->send_raw({0, 0, 0, 3, 'a', 'b', 'c'}));
    // The same words with the write flag set are not a report of the key.
    ASSERT_TRUE(peer->send(0x20000000, 0x80A04001, std::string("8\0", 2)));
    // A valid report behind the dropped ones: storing 17 shows that the cycle passed over them and
    // did not stop at the first it could not use.
    ASSERT_TRUE(peer->report(5, 2, 0, 9, "17"));

    handler->run_cycle(0);
    EXPECT_EQ(dm->get_data_to_str(C_Label), "none");
    EXPECT_EQ(dm->get_data_to_int(C_Gain), 17);
    EXPECT_EQ(handler->msg_available(), 0);
    EXPECT_EQ(peer->index(C_RingBReadIndex), peer->index(C_RingBWriteIndex));
}

namespace
{
/** Processor time this thread has used: a loaded machine stretches the wall clock, not this. */
std::chrono::nanoseconds thread_time()
{
    timespec now{};
    // This clock counts the calling thread alone, so the measurement is meaningful only because
    // the test runs the cycle on its own thread.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}
} // namespace

TEST_F(CtlMsgHandlerTest, ACycleTakesTheReportsOfAFullRingInOrderAndInTimeProportionalToTheirNumber)
{
    pass_check();
    handler->enable_subscription();
    std::vector<int> notified;
    dm->set_listener(C_Gain, [&](const std::string&, const DataModelValue& value) {
        notified.push_back(DataModelContainer::variant_to_int(value));
    });
    // Consecutive reports carry different values, so that every one of them notifies.
    int sent = 0;
    // Writes reports until the limit is reached or the ring refuses one, and returns how many went
    // in. The counter runs on across calls, so neighbouring values differ even from one fill to
    // the next and at the wrap from 999 to 0.
    const auto fill = [&](int limit) {
        int n = 0;
        while (n < limit && peer->report(5, 2, 0, 9, std::to_string(sent % 1000)))
            ++n, ++sent;
        return n;
    };
    // Runs one cycle over the reports just written, checks their order and returns the processor
    // time spent. With 1500 sent in total and 300 expected, the first has number 1200, so the
    // listener must see 200 up to 499.
    const auto one_cycle = [&](int expected) {
        notified.clear();
        const int first = sent - expected;
        const auto start = thread_time();
        handler->run_cycle(0);
        const auto spent = thread_time() - start;
        EXPECT_EQ(handler->msg_available(), 0);
        EXPECT_EQ(peer->index(C_RingBReadIndex), peer->index(C_RingBWriteIndex));
        EXPECT_EQ(static_cast<int>(notified.size()), expected);
        for (size_t i = 0; i < notified.size(); ++i)
            if (notified[i] != (first + static_cast<int>(i)) % 1000)
            {
                ADD_FAILURE() << "report " << i << " of the cycle stored as " << notified[i];
                // One mismatch usually shifts all that follow, so reporting stops at the first and
                // does not flood the output with tens of thousands of failures.
                break;
            }
        return spent;
    };

    // The ring's capacity in reports of this size, taken by a first cycle.
    const int full = fill(std::numeric_limits<int>::max());
    ASSERT_GT(full, 60000);
    one_cycle(full);

    const int part = full / 16;
    std::chrono::nanoseconds partTime = std::chrono::nanoseconds::max();
    for (int round = 0; round < 3; ++round)
    {
        ASSERT_EQ(fill(part), part);
        // The shortest of three rounds is kept, because disturbances can only lengthen a
        // measurement and the small load is the more sensitive to them.
        partTime = std::min(partTime, one_cycle(part));
    }
    const int again = fill(std::numeric_limits<int>::max());
    ASSERT_GT(again, 60000);
    const auto fullTime = one_cycle(again);

    // About sixteen times the reports: a linear cycle spends about as much on each report in
    // both; one that counts the ring again before every report spends about sixteen times as
    // much on each report of the full ring.
    const double perReportFull = static_cast<double>(fullTime.count()) / again;
    const double perReportPart = static_cast<double>(partTime.count()) / part;
    // The factor 4 lies between the ratio of about 1 for linear work and about 16 for quadratic
    // work, leaving room for noise on either side.
    EXPECT_LT(perReportFull, 4.0 * perReportPart)
        << again << " reports: " << fullTime.count() / 1000000 << " ms; " << part
        << " reports: " << partTime.count() / 1000000 << " ms";
}

TEST_F(CtlMsgHandlerTest, ACycleEndsWhileTheEngineKeepsTheRingFull)
{
    pass_check();
    handler->enable_subscription();
    int n = 0;
    while (peer->report(5, 2, 0, 9, std::to_string(n % 1000)))
        ++n;

    // The engine writes a report whenever there is room, until the cycle has ended or, at
    // the latest, after a minute.
    std::atomic<bool> cycleOver{false};
    std::atomic<bool> engineGaveUp{false};
    // Plays an engine that refills the ring as fast as the cycle drains it. Its time limit matters
    // for a cycle that runs until the ring is empty: once the writing stops, such a cycle ends
    // too, and the test fails with a message and does not hang.
    std::thread engine([&] {
        const auto limit = Clock::now() + std::chrono::seconds(60);
        int i = 0;
        while (!cycleOver.load())
        {
            if (Clock::now() > limit)
            {
                engineGaveUp = true;
                return;
            }
            if (!peer->report(5, 2, 0, 9, std::to_string(i++ % 1000)))
                std::this_thread::yield();
        }
    });
    handler->run_cycle(0);
    cycleOver = true;
    engine.join();
    EXPECT_FALSE(engineGaveUp.load()) << "the cycle lasted as long as the engine wrote";
}

// --- the internal commands -----------------------------------------------------------------

TEST_F(CtlMsgHandlerTest, TheCheckAnswersByTheEnginesReply)
{
    struct Case
    {
        const char* name;
        std::vector<std::vector<uint8_t>> ringB;
        bool result;
        std::string lines;
    };
    // Each case lists what waits in ring B before the check. Other messages ahead of the reply are
    // taken out and skipped: a full one is printed with its words, one too short to hold them
    // leaves no line. A reply other than "2" fails the check at once.
    const std::vector<Case> cases = {
        {"reply 2", {frame(0xE0000000, 0x7FE00000, "2")}, true,
         "[DEBUG] Checking Controller state.\n[DEBUG] Controller running normally.\n"},
        {"a report first",
         {frame(0x20000000, 0x00A04001, std::string("9\0", 2)), frame(0xE0000000, 0x7FE00000, "2")}, true,
         "[DEBUG] Checking Controller state.\n[DEBUG] Controller replied with: 0x20000000  0xa04001\n"
         "[DEBUG] Controller running normally.\n"},
        {"a short message first", {{0, 0, 0, 2, 1, 2}, frame(0xE0000000, 0x7FE00000, "2")}, true,
         "[DEBUG] Checking Controller state.\n[DEBUG] Controller running normally.\n"},
        {"wrong text", {frame(0xE0000000, 0x7FE00000, "3")}, false,
         "[DEBUG] Checking Controller state.\n[DEBUG] Controller returns: 3\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A passed check is remembered by the handler, so without a new one the failing case would
        // still find is_config_ok true from the case before.
        fresh_handler();
        for (const auto& bytes : c.ringB)
            ASSERT_TRUE(peer->send_raw(bytes));
        // Starts as the opposite of the expected result, so a call that never assigned it would
        // show up.
        bool result = !c.result;
        const std::string lines = captured([&] { result = handler->check_state(); });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(handler->is_config_ok(), c.result);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(peer->ring_a_bytes(), frame(0xE0000000, 0x7FE00000));
        // A report taken by the check never reaches the data model.
        EXPECT_EQ(dm->get_data_to_int(C_Gain), 0);
    }
}

TEST_F(CtlMsgHandlerTest, APassedCheckStaysPassedAfterAFailedOne)
{
    pass_check();
    ASSERT_TRUE(peer->send(0xE0000000, 0x7FE00000, "0"));
    bool result = true;
    captured([&] { result = handler->check_state(); });
    EXPECT_FALSE(result);
    EXPECT_TRUE(handler->is_config_ok());
}

TEST_F(CtlMsgHandlerTest, TheCheckOfAnInactiveChannelSendsNothing)
{
    ASSERT_TRUE(board.folder.child("root/DravikControlDevice").deleteFile());
    // The device file must be gone before the handler is constructed; the one made in SetUp has
    // already found it.
    fresh_handler();
    ASSERT_FALSE(handler->is_active());
    bool result = true;
    const std::string lines = captured([&] { result = handler->check_state(); });
    EXPECT_FALSE(result);
    EXPECT_EQ(lines, "[DEBUG] Checking Controller state.\n[DEBUG] Controller is inactive.\n");
    EXPECT_TRUE(peer->ring_a_bytes().empty());
}

TEST_F(CtlMsgHandlerTest, TheCheckOfAnEngineThatHasEndedWaitsOutItsPollsAndFails)
{
    // The engine wrote its pid file and died without answering.
    const pid_t engine = board.spawn({true, true, false, false});
    ::kill(engine, SIGKILL);
    // Waiting reaps the child, so it is really gone and not a zombie that still holds its pid.
    // After that the system may give the number to another process, so the board must not keep it.
    ASSERT_NE(wait_child(engine, 2000), -1);
    board.forget(engine);

    bool result = true;
    std::string lines;
    // The check runs on a second thread so that one that never ends can be noticed here.
    auto done = std::async(std::launch::async, [&] { lines = captured([&] { result = handler->check_state(); }); });
    if (done.wait_for(scaled(std::chrono::seconds(60))) != std::future_status::ready)
    {
        ADD_FAILURE() << "check_state does not end";
        // Leaving the test normally would destroy the future, whose destructor waits for the task,
        // so a check that hangs would hang the test as well. Ending the process at once avoids
        // that.
        std::_Exit(1);
    }
    EXPECT_FALSE(result);
    EXPECT_EQ(lines, "[DEBUG] Checking Controller state.\n[DEBUG] Controller init failed.\n");
    EXPECT_FALSE(handler->is_config_ok());
}

TEST_F(CtlMsgHandlerTest, RunIsSentOnlyAfterAPassedCheck)
{
    std::string lines = captured([&] { handler->run_controller(); });
    EXPECT_EQ(lines, "");
    // Before a passed check the call is silent: no console line and nothing in ring A, so the
    // caller gets no sign that it was ignored.
    EXPECT_TRUE(peer->ring_a_bytes().empty());

    pass_check();
    lines = captured([&] { handler->run_controller(); });
    EXPECT_EQ(lines, "[DEBUG] Run Controller\n");
    EXPECT_EQ(peer->ring_a_bytes(), frame(0x60000000, 0xFFE00000));
}

TEST_F(CtlMsgHandlerTest, LoadConfigSendsRestartOrShutdown)
{
    std::string lines = captured([&] { handler->load_config(true); });
    EXPECT_EQ(lines, "[DEBUG] Reload Controller\n");
    // Neither command needs a passed check, unlike run_controller. Restart and shutdown share
    // word1 and differ in word0, 0x20000000 against 0x40000000.
    EXPECT_EQ(peer->ring_a_bytes(), frame(0x20000000, 0xFFE00000));
    peer->take_all();

    lines = captured([&] { handler->load_config(false); });
    EXPECT_EQ(lines, "[DEBUG] Shutdown Controller\n");
    EXPECT_EQ(peer->ring_a_bytes(), frame(0x40000000, 0xFFE00000));
    EXPECT_FALSE(handler->is_config_ok());
}

TEST_F(CtlMsgHandlerTest, InitConfigClearsTheConfigurationAndSendsWhatTheEnableKeySays)
{
    struct Case
    {
        bool power_on;
        int enable;
        std::vector<uint8_t> sent;
        std::string lines;
    };
    const std::vector<Case> cases = {
        {false, 0, frame(0x40000000, 0xFFE00000), "[DEBUG] Shutdown Controller\n"},
        {false, 1, frame(0x20000000, 0xFFE00000), "[DEBUG] Reload Controller\n"},
        {true, 1, {}, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "power on " << c.power_on << ", enable " << c.enable);
        // The previous case's init_config deleted the netlist keys and emptied the map, so both
        // are built anew; otherwise the later checks for their absence would pass without proving
        // anything.
        create_keys();
        handler->clear_map();
        register_keys();
        handler->add_static_subscription(C_Gain);
        dm->set_data(SET_DATA_NOTIFY, CtlMsgHandler::C_EnableKey, c.enable);
        peer->take_all();

        const std::string lines = captured([&] { handler->init_config(c.power_on); });
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(peer->ring_a_bytes(), c.sent);
        EXPECT_TRUE(handler->get_static_map().empty());
        uint64_t packed = 0;
        EXPECT_FALSE(handler->find_command(C_Gain, packed));
        std::string key;
        EXPECT_FALSE(handler->find_report_key(CtlInterface2::pack_ctl_command(5, 2, 0, 9), key));
        // Deletion goes by how a key was created: the two netlist keys vanish, while the enable
        // key from the model table stays, since init_config reads it to choose between restart and
        // shutdown.
        EXPECT_FALSE(dm->is_exist(C_Gain));
        EXPECT_FALSE(dm->is_exist(C_Label));
        EXPECT_TRUE(dm->is_exist(CtlMsgHandler::C_EnableKey));
    }
}

TEST_F(CtlMsgHandlerTest, StaticSubscriptionsMapEachKeyToItself)
{
    handler->add_static_subscription(C_Gain);
    handler->add_static_subscription(C_Gain);
    handler->add_static_subscription(C_Label);
    auto copy = handler->get_static_map();
    EXPECT_EQ(copy, (std::unordered_map<std::string, std::string>{{C_Gain, C_Gain}, {C_Label, C_Label}}));
    // Emptying the copy must leave the handler's own map at two entries; the key added twice
    // counts once.
    copy.clear();
    EXPECT_EQ(handler->get_static_map().size(), 2u);
    handler->clear_subscriptions();
    EXPECT_TRUE(handler->get_static_map().empty());
}

TEST_F(CtlMsgHandlerTest, WaitForIdleReturnsOnlyAfterTheCycleInProgress)
{
    pass_check();
    std::promise<void> entered;
    std::promise<void> release;
    // The callback is stored in a copyable function object, so it needs a shared future; a plain
    // one can only be moved.
    auto released = release.get_future().share();
    std::unique_ptr<Msg> msg(new Msg(
        [&entered, released](std::unique_ptr<Msg>&) {
            entered.set_value();
            released.wait();
        },
        SET_DATA_NOTIFY, DravikCommand_Set, C_Gain, DataModelValue(3)));
    ASSERT_TRUE(handler->add_to_queue(msg));

    auto cycle = std::async(std::launch::async, [&] { handler->run_cycle(0); });
    entered.get_future().wait();
    auto idle = std::async(std::launch::async, [&] { handler->wait_for_idle(); });
    // The callback holds the cycle open inside the reply, so a timeout here is the wanted outcome:
    // wait_for_idle is still blocked.
    EXPECT_EQ(idle.wait_for(std::chrono::milliseconds(150)), std::future_status::timeout);
    release.set_value();
    EXPECT_EQ(idle.wait_for(scaled(std::chrono::seconds(5))), std::future_status::ready);
    cycle.wait();
}

// --- with the handler's own thread and the dispatcher ----------------------------------------

class Responder : public MsgDispatcher, public MsgResponder
{
public:
    // Called on the handler's thread while the test thread polls answers(), so both take the lock.
    void receive_response(std::unique_ptr<Msg>& msg) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        answered.push_back(DataModelContainer::variant_to_string(msg->value));
    }
    std::vector<std::string> answers()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return answered;
    }

private:
    std::mutex mutex;
    std::vector<std::string> answered;
};

TEST(CtlMsgHandlerThread, RequestsAndReportsTravelThroughTheRunningHandler)
{
    CtlTestRoot board;
    board.install_engine();
    DataModelContainer* dm = DataModelContainer::GetInstance();
    dm->create(C_Gain, 0, 1000, 0, DATA_NUMBER, false, CREATION_NETLIST, HANDLER_CTL);
    dm->enable_listeners();

    CtlMsgHandler* handler = CtlMsgHandler::GetInstance();
    ASSERT_EQ(handler, CtlMsgHandler::GetInstance());
    ASSERT_TRUE(handler->is_active());
    ASSERT_TRUE(handler->add_to_map(C_Gain, 1, 5, 2, 0, 9));
    // Tells the dispatcher which handler serves these keys; the request dispatched below reaches
    // the singleton through this.
    MsgDispatcher::set_handler_source(HANDLER_CTL, [] { return static_cast<MsgHandler*>(CtlMsgHandler::GetInstance()); });

    CtlEnginePeer engine;
    ASSERT_TRUE(engine.open());
    // From here the peer answers on its own thread, so the check below gets its reply without one
    // placed in advance.
    engine.start(5);
    handler->start(nullptr);

    EXPECT_TRUE(handler->check_state());
    handler->enable_subscription();

    Responder front;
    DataModelValue value(250);
    ASSERT_EQ(front.dispatch(SET_DATA_NOTIFY, front.reply_callback(), DravikCommand_Set, C_Gain, value), DISPATCH_QUEUED);
    EXPECT_TRUE(eventually([&] { return front.answers().size() == 1; }));
    // Read without waiting because the value is stored before the answer is given. The engine's
    // copy needs polling, as the peer empties ring A in its own time.
    EXPECT_EQ(dm->get_data_to_int(C_Gain), 250);
    EXPECT_TRUE(eventually([&] {
        for (const auto& m : engine.messages())
            if (m.perm_id() == 5 && m.write() && m.value == std::string("250\0", 4))
                return true;
        return false;
    }));

    ASSERT_TRUE(engine.report(5, 2, 0, 9, "251"));
    EXPECT_TRUE(eventually([&] { return dm->get_data_to_int(C_Gain) == 251; }));

    // The handler's thread is stopped first, while the engine, the responder and the board it may
    // still use are alive.
    handler->stop_thread();
    engine.stop();
}
} // namespace
