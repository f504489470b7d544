// The system-command handler: which command serves a message, in which order, on which thread,
// what a message whose key has no command becomes, and the factory table.
#include "Dispatch/SysMsgHandler.h"

#include "DataModel/DataModelContainer.h"
#include "Dispatch/MsgDispatcher.h"
#include "Dispatch/MsgRequest.h"
#include "Dispatch/MsgResponder.h"
#include "Services/DravikNetwork.h"
#include "TestSupport.h"
#include "protocol/XDravikMessage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{
/** What the test commands saw: one entry per process call. */
struct Seen
{
    // Numbers start at 1 for NotingSysMsg; OtherSysMsg writes 0, so an entry shows which class
    // served it.
    int object;
    std::string key;
    std::string value;
};
// Used without a lock, since the commands that write to it run in cycles on the test's own thread.
// SetUp clears it because it outlives the single test.
std::vector<Seen> seen;
int objects_made = 0;

/** Notes each call with the number of the object that served it, and answers a "Get". */
class NotingSysMsg : public ISysMsg
{
public:
    NotingSysMsg() : number(++objects_made) {}
    void process(std::unique_ptr<Msg>& msg) override
    {
        // Noted before a "Get" overwrites the value, so the entry holds what the message brought
        // and the reply holds what the command left.
        seen.push_back({number, msg->target, DataModelContainer::variant_to_string(msg->value)});
        if (msg->cmd == DravikCommand_Get)
            msg->value = std::string("answer of ") + std::to_string(number);
    }

private:
    int number;
};

/** A second class, to tell which one served. */
class OtherSysMsg : public ISysMsg
{
public:
    void process(std::unique_ptr<Msg>& msg) override { seen.push_back({0, msg->target, "other"}); }
};

/** Stores what a write gives it, as the generic store does (bytes converted for the key), and
    answers a "Get" with the stored value. */
class StoringSysMsg : public ISysMsg
{
public:
    // Writes through the message's own mode and target, so the tests can read the effect of a
    // command back from the data model.
    void process(std::unique_ptr<Msg>& msg) override
    {
        if (msg->cmd == DravikCommand_Get)
        {
            msg->value = DataModelContainer::GetInstance()->get_data(msg->target);
            return;
        }
        DataModelContainer* data = DataModelContainer::GetInstance();
        // A copy is converted, so the message keeps the value it arrived with and its reply shows
        // that value.
        DataModelValue value = msg->value;
        if (value.which() == VALUE_VECTOR)
            value = data->vector_to_variant(msg->target, boost::get<DataModelVector>(value).data);
        data->set_data(msg->mode, msg->target, value);
    }
};

// Stands for a command that fails by exception; the handler must turn this into a reply and carry
// on.
class ThrowingSysMsg : public ISysMsg
{
public:
    void process(std::unique_ptr<Msg>&) override { throw std::runtime_error("broken command"); }
};

/** The handler without its thread: the test runs its cycles. */
class CycledSysHandler : public SysMsgHandler
{
public:
    using SysMsgHandler::run_cycle;
};

// Holds copies of a message's fields, taken while the reply callback runs, because the message
// need not live beyond that call.
struct Reply
{
    std::string key;
    int32_t result;
    DataModelValue value;
};

// Runs the handler without its thread: queue puts messages in, run_cycle works them off on the
// calling thread, and the replies are there once it returns. That makes order and counts exact,
// with no waiting in most tests.
class SysMsgHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // These globals are shared by all tests of the fixture; without the reset, object numbers
        // would go on from the test before.
        seen.clear();
        objects_made = 0;
        data = DataModelContainer::GetInstance();
    }

    // Creates a text key as one of the model table served by the system handler. The creation kind
    // matters to the test of clear_user_data, which resets such keys and leaves netlist ones.
    void textKey(const std::string& key, const std::string& value = std::string())
    {
        data->create(key, std::string(), std::string(), value, DATA_STRING, false, CREATION_MODEL_TABLE, HANDLER_SYS);
    }

    // Queues a message and, unless told otherwise, gives it a callback that files the reply in
    // replies. Nothing is processed until a cycle runs.
    void queue(OrvaneDravikCommandID cmd, const std::string& key, DataModelValue value = DataModelValue(),
               bool withReply = true)
    {
        MsgCallback callback;
        if (withReply)
            callback = [this](std::unique_ptr<Msg>& done) { replies.push_back({done->target, done->result, done->value}); };
        std::unique_ptr<Msg> msg(new Msg(callback, SET_DATA_NOTIFY, cmd, key, std::move(value)));
        // The queue takes a limited number of messages; a refusal is reported here, but the
        // assertion leaves only this helper, not the test that called it.
        ASSERT_TRUE(handler.add_to_queue(msg));
    }

    DataModelContainer* data = nullptr;
    CycledSysHandler handler;
    std::vector<Reply> replies;
};

std::string text(const DataModelValue& value)
{
    return DataModelContainer::variant_to_string(value);
}
} // namespace

// One cycle with a wait of 0 works off all three messages. The object numbers 1, 2, 3 show that
// the registered factory is called once per message, so a command cannot carry state from one
// message to the next.
TEST_F(SysMsgHandlerTest, MessagesRunInQueueOrderEachWithAFreshCommand)
{
    handler.set_handler("/Dev/A", &SysMsgHandler::make<NotingSysMsg>);
    queue(DravikCommand_Set, "/Dev/A", std::string("first"));
    queue(DravikCommand_Get, "/Dev/A");
    queue(DravikCommand_Set, "/Dev/A", std::string("third"));
    handler.run_cycle(0);

    ASSERT_EQ(3u, seen.size());
    EXPECT_EQ("first", seen[0].value);
    // The read was queued with a default value, which converts to an empty text; the first
    // message's value has not leaked into it.
    EXPECT_EQ("", seen[1].value);
    EXPECT_EQ("third", seen[2].value);
    EXPECT_EQ(1, seen[0].object);
    EXPECT_EQ(2, seen[1].object);
    EXPECT_EQ(3, seen[2].object);

    ASSERT_EQ(3u, replies.size());
    EXPECT_EQ(SYS_MSG_DONE, replies[1].result);
    EXPECT_EQ("answer of 2", text(replies[1].value)) << "the reply carries what the command left in the message";
    EXPECT_EQ("third", text(replies[2].value));
}

TEST_F(SysMsgHandlerTest, ACycleWithoutMessagesEndsAfterTheQueueWait)
{
    // The thread's wait for a message is bounded: a cycle with nothing queued comes back.
    std::atomic<bool> done{false};
    // The cycle runs on a thread of its own, so that an endless wait fails the check below and
    // does not hang the test.
    std::thread cycle([&] {
        handler.run_cycle(SysMsgHandler::C_QueueWaitMs);
        done.store(true);
    });
    // An expectation, not an assertion: the test must reach the wakeup and the join even when this
    // fails.
    EXPECT_TRUE(dravik::test::eventually([&] { return done.load(); })) << "the wait had no time limit";
    // Releases a cycle that is still waiting, as the join would otherwise never return.
    handler.wakeup();
    cycle.join();
    EXPECT_TRUE(replies.empty());
}

// Covers two ways to have no command: a key that was never registered, and one registered with a
// null factory, which is what index 14 of the table gives. Neither becomes valid, and their
// messages vanish without a reply, a console line or a change to the data.
TEST_F(SysMsgHandlerTest, AMessageForAKeyWithoutCommandIsDestroyedWithoutReplyOrLine)
{
    textKey("/Dev/Orphan", "kept");
    handler.set_handler("/Dev/Index14", sys_command_factory(14));
    EXPECT_FALSE(handler.is_valid("/Dev/Orphan"));
    EXPECT_FALSE(handler.is_valid("/Dev/Index14"));

    // Each reply callback holds a token: it goes when the message (with its callback) goes.
    std::vector<std::weak_ptr<int>> tokens;
    for (const auto& key : {"/Dev/Orphan", "/Dev/Index14"})
    {
        // The local token and the local callback are gone at the end of each pass, so from then on
        // only the callback inside the queued message keeps the token alive. The weak pointer then
        // expires exactly when that message is destroyed.
        auto token = std::make_shared<int>(0);
        tokens.push_back(token);
        MsgCallback callback = [this, token](std::unique_ptr<Msg>& done) {
            replies.push_back({done->target, done->result, done->value});
        };
        std::unique_ptr<Msg> msg(new Msg(callback, SET_DATA_NOTIFY, DravikCommand_Set, key,
                                         DataModelValue(std::string("changed"))));
        ASSERT_TRUE(handler.add_to_queue(msg));
    }
    // Standard output is captured around the cycle so that even one printed line would fail the
    // comparison below.
    testing::internal::CaptureStdout();
    handler.run_cycle(0);
    EXPECT_EQ("", testing::internal::GetCapturedStdout());

    EXPECT_TRUE(replies.empty());
    for (const auto& token : tokens)
        EXPECT_TRUE(token.expired()) << "the message is destroyed, its callback with it";
    EXPECT_TRUE(handler.is_empty());
    EXPECT_EQ("kept", data->get_data_to_str("/Dev/Orphan"));
    EXPECT_TRUE(seen.empty());
}

// The last registration for a key wins. The object counter staying at 0 shows that the replaced
// factory was not called at all.
TEST_F(SysMsgHandlerTest, ALaterRegistrationReplacesTheCommand)
{
    handler.set_handler("/Dev/B", &SysMsgHandler::make<NotingSysMsg>);
    handler.set_handler("/Dev/B", &SysMsgHandler::make<OtherSysMsg>);
    EXPECT_TRUE(handler.is_valid("/Dev/B"));
    queue(DravikCommand_Set, "/Dev/B", std::string("x"));
    handler.run_cycle(0);
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ("other", seen[0].value);
    EXPECT_EQ(0, objects_made);
}

// A missing callback only means that nobody wants the answer; the write must still take effect.
TEST_F(SysMsgHandlerTest, AMessageWithoutReplyCallbackIsStillProcessed)
{
    textKey("/Dev/C");
    handler.set_handler("/Dev/C", &SysMsgHandler::make<StoringSysMsg>);
    queue(DravikCommand_Set, "/Dev/C", std::string("stored"), false);
    handler.run_cycle(0);
    EXPECT_EQ("stored", data->get_data_to_str("/Dev/C"));
    EXPECT_TRUE(replies.empty());
}

// An exception in one command must not end the cycle: its message is answered with SYS_MSG_FAILED,
// the console line names the key and the exception's text, and the next message is served as
// usual.
TEST_F(SysMsgHandlerTest, AFailingCommandIsAnsweredAndTheNextMessageStillRuns)
{
    handler.set_handler("/Dev/Broken", &SysMsgHandler::make<ThrowingSysMsg>);
    handler.set_handler("/Dev/E", &SysMsgHandler::make<NotingSysMsg>);
    queue(DravikCommand_Set, "/Dev/Broken", std::string("x"));
    queue(DravikCommand_Set, "/Dev/E", std::string("after"));
    testing::internal::CaptureStdout();
    handler.run_cycle(0);
    const std::string console = testing::internal::GetCapturedStdout();
    ASSERT_EQ(2u, replies.size());
    EXPECT_EQ(SYS_MSG_FAILED, replies[0].result);
    EXPECT_EQ(SYS_MSG_DONE, replies[1].result);
    // Only the second command adds an entry, since the broken one throws without noting anything.
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ("after", seen[0].value);
    EXPECT_NE(std::string::npos, console.find("/Dev/Broken: broken command"));
}

TEST_F(SysMsgHandlerTest, EveryValueGoesToTheKeysCommandAsItCame)
{
    // The handler checks no value: the key's range and its command decide. Texts that would
    // widen a command line are kept out where the command lines are built (the network and
    // clock helpers).
    struct Case
    {
        std::string key;
        DataModelValue value;
    };
    const std::vector<Case> cases = {
        {"/Sys/Ip", std::string("10.0.0.1; reboot")},
        {"/Sys/Gateway", std::string("$(reboot)")},
        {"/Sys/Subnet", std::string("255.255.255.0 ")},
        {"/Sys/DNSIp", std::string("8.8.8.8 > /etc/passwd")},
        {"/Sys/Clock", std::string("2024-13-01 00:00:00")},
        {"/Sys/TimeZone", std::string("../../etc/shadow")},
        {"/Sys/TimeZone", DataModelVector({'U', 'T', 'C', '`'})},
    };
    for (const auto& c : cases)
    {
        // One key appears twice in the cases, once with text and once with bytes, so it must not
        // be created a second time.
        if (!data->is_exist(c.key))
            textKey(c.key, "unset");
        handler.set_handler(c.key, &SysMsgHandler::make<StoringSysMsg>);
    }
    for (const auto& c : cases)
    {
        // Puts a known value back before each case, so that a value left by an earlier case with
        // the same key cannot pass for the new one.
        data->set_data(SET_DATA_SILENT, c.key, std::string("unset"));
        replies.clear();
        queue(DravikCommand_Set, c.key, c.value);
        testing::internal::CaptureStdout();
        handler.run_cycle(0);
        EXPECT_EQ("", testing::internal::GetCapturedStdout()) << c.key << " " << text(c.value);
        ASSERT_EQ(1u, replies.size());
        EXPECT_EQ(SYS_MSG_DONE, replies[0].result) << c.key << " " << text(c.value);
        // Bytes are expected in the form the data model gives them for this key, by the same
        // conversion the storing command uses; other values are expected unchanged.
        const DataModelValue expected = c.value.which() == VALUE_VECTOR
                                            ? data->vector_to_variant(c.key, boost::get<DataModelVector>(c.value).data)
                                            : c.value;
        EXPECT_EQ(text(expected), data->get_data_to_str(c.key)) << c.key;
    }
}

TEST(SysValueCheck, AnAddressIsFourDecimalNumbersUpTo255)
{
    for (const std::string ok : {"0.0.0.0", "255.255.255.255", "10.0.0.5", "001.02.3.4"})
        EXPECT_TRUE(is_valid_ipv4_text(ok)) << ok;
    // The cases cover an empty text, too few and too many parts, empty parts at the start, middle
    // and end, signs, letters, and a blank or line break outside the digits.
    for (const std::string bad : {"", "1.2.3", "1.2.3.4.5", "1..2.3", "1.2.3.4.", ".1.2.3", "1.2.3.1000", " 1.2.3.4",
                                  "1.2.3.4\n", "a.b.c.d", "-1.2.3.4", "1.2.3.256"})
        EXPECT_FALSE(is_valid_ipv4_text(bad)) << bad;
}

TEST(SysCommandTable, EveryIndexNamesItsCommandClass)
{
    // The position in this list is the index of the command, so the order matters. The empty name
    // at index 14 marks a gap that has neither class nor factory.
    const std::vector<std::string> names = {
        "GenericSysMsg",      "DeviceNameSysMsg",      "NetworkInfoSysMsg",    "NetlistRunSysMsg",
        "PresetDeleteSysMsg", "UpgradeRunSysMsg",      "AnalogMuteSysMsg",     "FrontPanelFlashSysMsg",
        "FileTransferSysMsg", "ClearUserDataSysMsg",   "PresetRecallSysMsg",   "PasswordSysMsg",
        "ClockTimeZoneSysMsg", "NetlistInitSysMsg",    "",                     "SamplingRateSysMsg",
        "SelectedPresetNumSysMsg", "SlotInfoSysMsg",   "ModelNameSysMsg",      "SerialNoSysMsg",
        "LogPrepareSysMsg"};
    // Must hold before the loop, which reads the list with indexes up to the table's count.
    ASSERT_EQ(names.size(), static_cast<size_t>(C_SysDataHandlerCount));
    for (std::uint32_t i = 0; i < C_SysDataHandlerCount; ++i)
    {
        EXPECT_EQ(names[i], sys_command_class(i)) << i;
        // Name and factory have to agree: an index has both or neither.
        EXPECT_EQ(names[i].empty(), sys_command_factory(i) == nullptr) << i;
        if (SysMsgFactory factory = sys_command_factory(i))
        {
            // The factory returns a new object that the caller owns, so it is put into a
            // unique_ptr at once.
            std::unique_ptr<ISysMsg> command(factory());
            EXPECT_NE(nullptr, command) << i;
        }
    }
    // The first index past the end and the largest 32-bit one must give null and an empty name,
    // not a read outside the table.
    EXPECT_EQ(nullptr, sys_command_factory(C_SysDataHandlerCount));
    EXPECT_EQ("", sys_command_class(0xFFFFFFFFu));
}

// Both keys are changed away from their created values. The model table key goes back to "Default
// name", while the netlist key keeps 7 and does not return to 3.
TEST_F(SysMsgHandlerTest, ClearingUserDataResetsTheModelTableKeysOnly)
{
    textKey("/Dev/Name", "Default name");
    data->create("/DSP/M/1/1/0/0/1", -10, 10, 3, DATA_NUMBER, false, CREATION_NETLIST, HANDLER_DSP);
    data->set_data(SET_DATA_SILENT, "/Dev/Name", std::string("Renamed"));
    data->set_data(SET_DATA_SILENT, "/DSP/M/1/1/0/0/1", 7);
    handler.clear_user_data();
    EXPECT_EQ("Default name", data->get_data_to_str("/Dev/Name"));
    EXPECT_EQ(7, data->get_data_to_int("/DSP/M/1/1/0/0/1"));
}

namespace
{
/** A front end of the test's own: dispatches and waits for the answer. */
class TestFrontEnd : public MsgDispatcher, public MsgResponder
{
public:
    // Copies the answer under the lock, as it may arrive on a thread other than the test's.
    void receive_response(std::unique_ptr<Msg>& msg) override
    {
        std::lock_guard<std::mutex> guard(lock);
        answers.push_back({msg->target, msg->result, msg->value});
        ready.notify_all();
    }

    bool wait_for(size_t count)
    {
        std::unique_lock<std::mutex> guard(lock);
        return dravik::test::eventually(ready, guard, [&] { return answers.size() >= count; });
    }

    std::mutex lock;
    std::condition_variable ready;
    std::vector<Reply> answers;
};
} // namespace

namespace
{
/** Notes the thread every message of its key is handled on. */
std::mutex threads_lock;
// Written on the handler's thread and read on the test's, so each access takes threads_lock.
std::vector<std::thread::id> handled_on;

class ThreadNotingSysMsg : public StoringSysMsg
{
public:
    void process(std::unique_ptr<Msg>& msg) override
    {
        {
            // The lock is held for the note only and released before the value is stored, so no
            // lock of the test is held while the data model is called.
            std::lock_guard<std::mutex> guard(threads_lock);
            handled_on.push_back(std::this_thread::get_id());
        }
        // The base class does the real store and read, which lets the test check the written value
        // as well as the thread.
        StoringSysMsg::process(msg);
    }
};
} // namespace

// Runs the real thread from end to end: a network command is dispatched, handled on the thread and
// answered to the asker. The command and the handler source are set before the thread starts, and
// the thread is stopped before the source is taken away.
TEST_F(SysMsgHandlerTest, TheThreadRunsEveryCommandAndAnswersEveryMessageOfAKeyWithOne)
{
    {
        // Only this case's messages are counted.
        std::lock_guard<std::mutex> guard(threads_lock);
        handled_on.clear();
    }
    textKey("/Dev/Served", "before");
    textKey("/Dev/Unserved", "before");
    SysMsgHandler* sys = SysMsgHandler::GetInstance();
    sys->set_handler("/Dev/Served", &SysMsgHandler::make<ThreadNotingSysMsg>);
    // Tells the dispatcher where to find the handler for keys marked HANDLER_SYS. The source is
    // global, so it is cleared again at the end of the test.
    MsgDispatcher::set_handler_source(HANDLER_SYS, [] { return static_cast<MsgHandler*>(SysMsgHandler::GetInstance()); });
    sys->start(nullptr);

    // The front end's reads and writes, sent while the thread waits with nothing queued, are
    // each handled on the thread, never on the asking one.
    DravikNetwork network;
    const std::string key = "/Dev/Served";
    // Sends one command as a client would and returns the result code from the reply. The call
    // comes back only after the command has run, which is why the stored value can be checked
    // right after it.
    const auto ask = [&](OrvaneDravikCommandID command, const std::string& value) {
        std::unique_ptr<XDravikMessage> reply(new XDravikStringMessage());
        if (command == DravikCommand_Get)
            reply.reset(new XDravikNumericMessage());
        reply->XinitializeMessage(DravikCommand_Ok);
        // Keeps whatever the call prints out of the test's output; the captured text is thrown
        // away.
        testing::internal::CaptureStdout();
        network.XProcessTCPCommandTarget(command, key.data(), static_cast<uint32_t>(key.size()), value.data(),
                                         static_cast<uint32_t>(value.size()), reply.get());
        testing::internal::GetCapturedStdout();
        return reply->XgetMessageResultCode();
    };
    for (int i = 0; i < 10; ++i)
    {
        // Waits until the queue is empty, so that the next message finds the thread with nothing
        // queued and has to wake it.
        ASSERT_TRUE(dravik::test::eventually([&] { return sys->is_empty(); }));
        EXPECT_EQ(SYS_MSG_DONE, ask(DravikCommand_SetStr, "after " + std::to_string(i)));
        EXPECT_EQ("after " + std::to_string(i), data->get_data_to_str(key));
        ASSERT_TRUE(dravik::test::eventually([&] { return sys->is_empty(); }));
        EXPECT_EQ(SYS_MSG_DONE, ask(DravikCommand_Get, ""));
    }

    // A message of a key without command is dropped: the asker learns it at once.
    TestFrontEnd front;
    MsgRequest request;
    DataModelValue unserved = std::string("after");
    // The dispatch succeeds because the key has a handler; only the handler finds that it has no
    // command. It destroys the message, and the lost callback ends this wait long before its 30
    // seconds.
    const MsgOutcome outcome = request.ask(
        [&](MsgCallback callback) {
            return front.dispatch(SET_DATA_NOTIFY, std::move(callback), DravikCommand_Set, "/Dev/Unserved", unserved);
        },
        std::chrono::seconds(30));
    sys->stop_thread();
    MsgDispatcher::set_handler_source(HANDLER_SYS, nullptr);

    std::lock_guard<std::mutex> guard(threads_lock);
    // Ten rounds of one write and one read make 20. The message for the key without a command adds
    // none, as no command object ran for it.
    EXPECT_EQ(20u, handled_on.size());
    for (const auto& id : handled_on)
        EXPECT_NE(std::this_thread::get_id(), id) << "a message was handled on the asking thread";
    EXPECT_EQ(MSG_WAIT_DROPPED, outcome.end);
    EXPECT_EQ(1, outcome.dropped);
    EXPECT_EQ("before", data->get_data_to_str("/Dev/Unserved"));
}
