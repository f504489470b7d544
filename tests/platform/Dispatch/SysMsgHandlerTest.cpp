// The system-command handler: which command serves a message, in which order, what every
// message is answered, which values the address and time keys refuse, and the factory table.
#include "Dispatch/SysMsgHandler.h"

#include "DataModel/DataModelContainer.h"
#include "Dispatch/MsgDispatcher.h"
#include "Dispatch/MsgResponder.h"
#include "TestSupport.h"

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
    int object;
    std::string key;
    std::string value;
};
std::vector<Seen> seen;
int objects_made = 0;

/** Notes each call with the number of the object that served it, and answers a read. */
class NotingSysMsg : public ISysMsg
{
public:
    NotingSysMsg() : number(++objects_made) {}
    void answer_read(std::unique_ptr<Msg>& msg) override
    {
        act(msg);
        msg->value = std::string("answer of ") + std::to_string(number);
    }
    bool reads_stored_value() const override { return false; }

protected:
    void act(std::unique_ptr<Msg>& msg) override
    {
        seen.push_back({number, msg->target, DataModelContainer::variant_to_string(msg->value)});
    }

private:
    int number;
};

/** A second class, to tell which one served. */
class OtherSysMsg : public ISysMsg
{
public:
    void answer_read(std::unique_ptr<Msg>& msg) override { act(msg); }
    bool reads_stored_value() const override { return false; }

protected:
    void act(std::unique_ptr<Msg>& msg) override { seen.push_back({0, msg->target, "other"}); }
};

/** Stores what it is given, as the generic store does (bytes converted for the key). */
class StoringSysMsg : public ISysMsg
{
protected:
    void act(std::unique_ptr<Msg>& msg) override
    {
        DataModelContainer* data = DataModelContainer::GetInstance();
        DataModelValue value = msg->value;
        if (value.which() == VALUE_VECTOR)
            value = data->vector_to_variant(msg->target, boost::get<DataModelVector>(value).data);
        data->set_data(msg->mode, msg->target, value);
    }
};

class ThrowingSysMsg : public ISysMsg
{
public:
    void answer_read(std::unique_ptr<Msg>& msg) override { act(msg); }
    bool reads_stored_value() const override { return false; }

protected:
    void act(std::unique_ptr<Msg>&) override { throw std::runtime_error("broken command"); }
};

/** The handler without its thread: the test runs its cycles. */
class CycledSysHandler : public SysMsgHandler
{
public:
    using SysMsgHandler::run_cycle;
};

struct Reply
{
    std::string key;
    int32_t result;
    DataModelValue value;
};

class SysMsgHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        seen.clear();
        objects_made = 0;
        data = DataModelContainer::GetInstance();
    }

    void textKey(const std::string& key, const std::string& value = std::string())
    {
        data->create(key, std::string(), std::string(), value, DATA_STRING, false, CREATION_MODEL_TABLE, HANDLER_SYS);
    }

    void queue(OrvaneDravikCommandID cmd, const std::string& key, DataModelValue value = DataModelValue(),
               bool withReply = true)
    {
        MsgCallback callback;
        if (withReply)
            callback = [this](std::unique_ptr<Msg>& done) { replies.push_back({done->target, done->result, done->value}); };
        std::unique_ptr<Msg> msg(new Msg(callback, SET_DATA_NOTIFY, cmd, key, std::move(value)));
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

TEST_F(SysMsgHandlerTest, MessagesRunInQueueOrderEachWithAFreshCommand)
{
    handler.set_handler("/Dev/A", &SysMsgHandler::make<NotingSysMsg>);
    queue(DravikCommand_Set, "/Dev/A", std::string("first"));
    queue(DravikCommand_Get, "/Dev/A");
    queue(DravikCommand_Set, "/Dev/A", std::string("third"));
    handler.run_cycle(0);

    ASSERT_EQ(3u, seen.size());
    EXPECT_EQ("first", seen[0].value);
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
    std::thread cycle([&] {
        handler.run_cycle(SysMsgHandler::C_QueueWaitMs);
        done.store(true);
    });
    EXPECT_TRUE(dravik::test::eventually([&] { return done.load(); })) << "the wait had no time limit";
    handler.wakeup();
    cycle.join();
    EXPECT_TRUE(replies.empty());
}

TEST_F(SysMsgHandlerTest, AKeyWithoutCommandIsAnsweredWithAFailure)
{
    textKey("/Dev/Orphan", "kept");
    handler.set_handler("/Dev/Index14", sys_command_factory(14));
    EXPECT_FALSE(handler.is_valid("/Dev/Orphan"));
    EXPECT_FALSE(handler.is_valid("/Dev/Index14"));

    queue(DravikCommand_Set, "/Dev/Orphan", std::string("changed"));
    queue(DravikCommand_Get, "/Dev/Index14");
    handler.run_cycle(0);

    ASSERT_EQ(2u, replies.size()) << "no client may wait for ever";
    EXPECT_EQ(SYS_MSG_NO_COMMAND, replies[0].result);
    EXPECT_EQ("changed", text(replies[0].value)) << "the message comes back as it came";
    EXPECT_EQ(SYS_MSG_NO_COMMAND, replies[1].result);
    EXPECT_EQ("kept", data->get_data_to_str("/Dev/Orphan"));
    EXPECT_TRUE(seen.empty());
}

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

TEST_F(SysMsgHandlerTest, AMessageWithoutReplyCallbackIsStillProcessed)
{
    textKey("/Dev/C");
    handler.set_handler("/Dev/C", &SysMsgHandler::make<StoringSysMsg>);
    queue(DravikCommand_Set, "/Dev/C", std::string("stored"), false);
    handler.run_cycle(0);
    EXPECT_EQ("stored", data->get_data_to_str("/Dev/C"));
    EXPECT_TRUE(replies.empty());
}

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
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ("after", seen[0].value);
    EXPECT_NE(std::string::npos, console.find("/Dev/Broken: broken command"));
}

TEST_F(SysMsgHandlerTest, AddressAndTimeKeysStoreOnlyValidatedValues)
{
    struct Case
    {
        std::string key;
        DataModelValue value;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"/Sys/Ip", std::string("192.168.1.20"), true},
        {"/Sys/Ip", std::string("10.0.0.1; reboot"), false},
        {"/Sys/Ip", std::string("10.0.0.1 netmask 0.0.0.0"), false},
        {"/Sys/Ip", std::string("256.1.1.1"), false},
        {"/Sys/Ip", DataModelVector({'1', '0', '.', '0', '.', '0', '.', '5'}), true},
        {"/Sys/Ip", DataModelVector({'1', '.', '2', '.', '3', '.', '4', 0, ';'}), false},
        {"/Sys/Ip", 17, false},
        {"/Sys/Gateway", std::string("$(reboot)"), false},
        {"/Sys/Gateway", std::string("192.168.1.1"), true},
        {"/Sys/Subnet", std::string("255.255.255.0 "), false},
        {"/Sys/Subnet", std::string("255.255.255.0"), true},
        {"/Sys/DNSIp", std::string("8.8.8.8 > /etc/passwd"), false},
        {"/Sys/DNSIp", std::string("8.8.4.4"), true},
        {"/Sys/Clock", std::string("2024-02-29 23:59:59"), true},
        {"/Sys/Clock", std::string("2024-02-29 23:59:59\"; reboot; \""), false},
        {"/Sys/Clock", std::string("2024-13-01 00:00:00"), false},
        {"/Sys/Clock", std::string("now"), false},
        {"/Sys/TimeZone", std::string("EST5EDT,M3.2.0,M11.1.0"), true},
        {"/Sys/TimeZone", std::string("UTC`reboot`"), false},
        {"/Sys/TimeZone", std::string("../../etc/shadow"), false},
        // Other keys take text as it comes; the refusal is for what reaches command lines.
        {"/Dev/Name", std::string("Stage left; 1.2.3.4"), true},
    };
    for (const auto& c : cases)
    {
        if (!data->is_exist(c.key))
            textKey(c.key, "unset");
        handler.set_handler(c.key, &SysMsgHandler::make<StoringSysMsg>);
    }
    testing::internal::CaptureStdout();
    for (const auto& c : cases)
    {
        data->set_data(SET_DATA_SILENT, c.key, std::string("unset"));
        replies.clear();
        queue(DravikCommand_Set, c.key, c.value);
        handler.run_cycle(0);
        ASSERT_EQ(1u, replies.size());
        EXPECT_EQ(c.accepted ? SYS_MSG_DONE : SYS_MSG_REFUSED, replies[0].result) << c.key << " " << text(c.value);
        EXPECT_EQ(c.accepted, data->get_data_to_str(c.key) != "unset") << c.key << " " << text(c.value);
    }
    testing::internal::GetCapturedStdout();

    // A read of such a key carries no value and is not checked.
    replies.clear();
    handler.set_handler("/Sys/Ip", &SysMsgHandler::make<NotingSysMsg>);
    queue(DravikCommand_Get, "/Sys/Ip");
    handler.run_cycle(0);
    ASSERT_EQ(1u, replies.size());
    EXPECT_EQ(SYS_MSG_DONE, replies[0].result);
}

TEST(SysValueCheck, ValidatorsTakeExactlyTheirForm)
{
    for (const std::string ok : {"0.0.0.0", "255.255.255.255", "10.0.0.5", "001.02.3.4"})
        EXPECT_TRUE(is_valid_ipv4_text(ok)) << ok;
    for (const std::string bad : {"", "1.2.3", "1.2.3.4.5", "1..2.3", "1.2.3.4.", ".1.2.3", "1.2.3.1000", " 1.2.3.4",
                                  "1.2.3.4\n", "a.b.c.d", "-1.2.3.4", "1.2.3.256"})
        EXPECT_FALSE(is_valid_ipv4_text(bad)) << bad;

    for (const std::string ok : {"2024-01-01 00:00:00", "1999-12-31 23:59:60"})
        EXPECT_TRUE(is_valid_clock_text(ok)) << ok;
    for (const std::string bad : {"", "2024-01-01", "2024-00-01 00:00:00", "2024-01-32 00:00:00", "2024-01-01 24:00:00",
                                  "2024-01-01 00:60:00", "2024-01-01T00:00:00", "2024-1-01 00:00:00", "2024-01-01 00:00:0x",
                                  "2024-01-01 00:00:00 "})
        EXPECT_FALSE(is_valid_clock_text(bad)) << bad;

    for (const std::string ok : {"", "UTC", "Europe/Berlin", "<+0330>-3:30", "CET-1CEST,M3.5.0,M10.5.0/3", "Etc/GMT+5"})
        EXPECT_TRUE(is_valid_time_zone_text(ok)) << ok;
    for (const std::string& bad : std::vector<std::string>{"UTC 1", "a'b", "x$y", "..", "../x", "a\nb", std::string(65, 'A')})
        EXPECT_FALSE(is_valid_time_zone_text(bad)) << bad;
}

TEST(SysCommandTable, EveryIndexNamesItsCommandClass)
{
    const std::vector<std::string> names = {
        "GenericSysMsg",      "DeviceNameSysMsg",      "NetworkInfoSysMsg",    "NetlistRunSysMsg",
        "PresetDeleteSysMsg", "UpgradeRunSysMsg",      "AnalogMuteSysMsg",     "FrontPanelFlashSysMsg",
        "FileTransferSysMsg", "ClearUserDataSysMsg",   "PresetRecallSysMsg",   "PasswordSysMsg",
        "ClockTimeZoneSysMsg", "NetlistInitSysMsg",    "",                     "SamplingRateSysMsg",
        "SelectedPresetNumSysMsg", "SlotInfoSysMsg",   "ModelNameSysMsg",      "SerialNoSysMsg",
        "LogPrepareSysMsg"};
    ASSERT_EQ(names.size(), static_cast<size_t>(C_SysDataHandlerCount));
    for (std::uint32_t i = 0; i < C_SysDataHandlerCount; ++i)
    {
        EXPECT_EQ(names[i], sys_command_class(i)) << i;
        EXPECT_EQ(names[i].empty(), sys_command_factory(i) == nullptr) << i;
        if (SysMsgFactory factory = sys_command_factory(i))
        {
            std::unique_ptr<ISysMsg> command(factory());
            EXPECT_NE(nullptr, command) << i;
        }
    }
    EXPECT_EQ(nullptr, sys_command_factory(C_SysDataHandlerCount));
    EXPECT_EQ("", sys_command_class(0xFFFFFFFFu));
}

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

TEST_F(SysMsgHandlerTest, TheThreadAnswersEveryDispatchedMessage)
{
    textKey("/Dev/Served", "before");
    textKey("/Dev/Unserved", "before");
    SysMsgHandler* sys = SysMsgHandler::GetInstance();
    sys->set_handler("/Dev/Served", &SysMsgHandler::make<StoringSysMsg>);
    MsgDispatcher::set_handler_source(HANDLER_SYS, [] { return static_cast<MsgHandler*>(SysMsgHandler::GetInstance()); });
    sys->start(nullptr);

    TestFrontEnd front;
    DataModelValue served = std::string("after");
    DataModelValue unserved = std::string("after");
    EXPECT_EQ(DISPATCH_QUEUED, front.dispatch(SET_DATA_NOTIFY, front.reply_callback(), DravikCommand_Set, "/Dev/Served", served));
    EXPECT_EQ(DISPATCH_QUEUED,
              front.dispatch(SET_DATA_NOTIFY, front.reply_callback(), DravikCommand_Set, "/Dev/Unserved", unserved));
    const bool answered = front.wait_for(2);
    sys->stop_thread();
    MsgDispatcher::set_handler_source(HANDLER_SYS, nullptr);

    ASSERT_TRUE(answered);
    EXPECT_EQ("/Dev/Served", front.answers[0].key);
    EXPECT_EQ(SYS_MSG_DONE, front.answers[0].result);
    EXPECT_EQ("/Dev/Unserved", front.answers[1].key);
    EXPECT_EQ(SYS_MSG_NO_COMMAND, front.answers[1].result);
    EXPECT_EQ("after", data->get_data_to_str("/Dev/Served"));
    EXPECT_EQ("before", data->get_data_to_str("/Dev/Unserved"));
}

namespace
{
/** Stores what it is given, as the generic store does, but waits at a gate before it does:
    the test holds the thread in the middle of a write. */
std::mutex gate_mutex;
std::condition_variable gate_changed;
bool gate_open = true;
int writes_entered = 0;

class GatedStoringSysMsg : public StoringSysMsg
{
protected:
    void act(std::unique_ptr<Msg>& msg) override
    {
        {
            std::unique_lock<std::mutex> guard(gate_mutex);
            ++writes_entered;
            gate_changed.notify_all();
            gate_changed.wait(guard, [] { return gate_open; });
        }
        StoringSysMsg::act(msg);
    }
};

void set_gate(bool open)
{
    std::lock_guard<std::mutex> guard(gate_mutex);
    gate_open = open;
    gate_changed.notify_all();
}

/** One read as a front end sends it, with where and with what it was answered. */
struct ReadAnswer
{
    std::mutex lock;
    bool answered = false;
    bool on_caller = false;
    int32_t result = -1;
    DataModelValue value;
};

std::shared_ptr<ReadAnswer> read_of(MsgDispatcher& front, const std::string& key)
{
    auto answer = std::make_shared<ReadAnswer>();
    const auto caller = std::this_thread::get_id();
    const int status = front.dispatch_read(
        [answer, caller](std::unique_ptr<Msg>& msg) {
            std::lock_guard<std::mutex> guard(answer->lock);
            answer->answered = true;
            answer->on_caller = std::this_thread::get_id() == caller;
            answer->result = msg->result;
            answer->value = msg->value;
        },
        DravikCommand_Get, key);
    EXPECT_EQ(DISPATCH_QUEUED, status) << key;
    return answer;
}

bool answered(const std::shared_ptr<ReadAnswer>& answer)
{
    std::lock_guard<std::mutex> guard(answer->lock);
    return answer->answered;
}
} // namespace

TEST_F(SysMsgHandlerTest, AStoredValueReadIsAnsweredOnTheCallerOnlyWhenNoWriteIsQueuedOrUnderWay)
{
    textKey("/Dev/Stored", "first");
    textKey("/Dev/Own", "stored");
    textKey("/Dev/Commandless", "stored");
    SysMsgHandler* sys = SysMsgHandler::GetInstance();
    sys->set_handler("/Dev/Stored", &SysMsgHandler::make<GatedStoringSysMsg>);
    sys->set_handler("/Dev/Own", &SysMsgHandler::make<NotingSysMsg>);
    MsgDispatcher::set_handler_source(HANDLER_SYS, [] { return static_cast<MsgHandler*>(SysMsgHandler::GetInstance()); });
    TestFrontEnd front;

    // The thread is not running yet: a read sent after a queued write waits behind it.
    DataModelValue second = std::string("second");
    ASSERT_EQ(DISPATCH_QUEUED, front.dispatch(SET_DATA_NOTIFY, MsgCallback(), DravikCommand_Set, "/Dev/Stored", second));
    const auto behindQueued = read_of(front, "/Dev/Stored");
    EXPECT_FALSE(answered(behindQueued)) << "a read passed a queued write";
    sys->start(nullptr);
    ASSERT_TRUE(dravik::test::eventually([&] { return answered(behindQueued); }));
    EXPECT_EQ("second", text(behindQueued->value));
    EXPECT_FALSE(behindQueued->on_caller);

    // Idle, nothing queued: answered before the dispatch returns, on the asking thread. (The
    // thread may be ending its pass when a read comes; that read is queued, so ask again.)
    EXPECT_TRUE(dravik::test::eventually([&] {
        const auto now = read_of(front, "/Dev/Stored");
        return answered(now) && now->on_caller && text(now->value) == "second" && now->result == SYS_MSG_DONE;
    }));

    // A write under way on the thread (taken from the queue, which is empty again): a read
    // must wait for it, not answer the value before it.
    set_gate(false);
    DataModelValue third = std::string("third");
    ASSERT_EQ(DISPATCH_QUEUED, front.dispatch(SET_DATA_NOTIFY, MsgCallback(), DravikCommand_Set, "/Dev/Stored", third));
    {
        std::unique_lock<std::mutex> guard(gate_mutex);
        ASSERT_TRUE(dravik::test::eventually(gate_changed, guard, [] { return writes_entered == 2; }));
    }
    ASSERT_TRUE(sys->is_empty());
    const auto duringWrite = read_of(front, "/Dev/Stored");
    EXPECT_FALSE(answered(duringWrite)) << "a read was answered while a write was under way";
    set_gate(true);
    ASSERT_TRUE(dravik::test::eventually([&] { return answered(duringWrite); }));
    EXPECT_EQ("third", text(duringWrite->value));

    // A command with a read of its own, and a key without command, are left to the thread,
    // however idle it is.
    ASSERT_TRUE(dravik::test::eventually([&] { return read_of(front, "/Dev/Stored")->on_caller; }));
    for (int i = 0; i < 20; ++i)
    {
        const auto own = read_of(front, "/Dev/Own");
        const auto commandless = read_of(front, "/Dev/Commandless");
        ASSERT_TRUE(dravik::test::eventually([&] { return answered(own) && answered(commandless); }));
        EXPECT_FALSE(own->on_caller);
        EXPECT_EQ(0u, text(own->value).find("answer of ")) << text(own->value);
        EXPECT_FALSE(commandless->on_caller);
        EXPECT_EQ(SYS_MSG_NO_COMMAND, commandless->result);
    }

    sys->stop_thread();
    MsgDispatcher::set_handler_source(HANDLER_SYS, nullptr);
}

// The handler answers a read on the asking thread when the command says that its read is the
// stored value: a class that reads the board or builds its answer must not say so.
TEST_F(SysMsgHandlerTest, EveryCommandThatSaysItReadsTheStoredValueAnswersExactlyThat)
{
    const std::vector<std::string> keys = {"/Sys/Clock", "/Sys/Dhcp", "/Dev/Password", "/Dev/Plain"};
    for (const std::string& key : keys)
        textKey(key, "stored " + key);
    int stored_reads = 0;
    for (uint32_t index = 0; index < C_SysDataHandlerCount; ++index)
    {
        const SysMsgFactory factory = sys_command_factory(index);
        if (factory == nullptr)
            continue;
        std::unique_ptr<ISysMsg> command(factory());
        if (!command->reads_stored_value())
            continue;
        ++stored_reads;
        for (const std::string& key : keys)
        {
            std::unique_ptr<Msg> msg(new Msg(MsgCallback(), SET_DATA_NONE, DravikCommand_Get, key, DataModelValue()));
            command->answer_read(msg);
            ASSERT_NE(nullptr, msg) << sys_command_class(index);
            EXPECT_EQ("stored " + key, text(msg->value)) << sys_command_class(index) << " " << key;
            EXPECT_EQ(SYS_MSG_DONE, msg->result) << sys_command_class(index) << " " << key;
        }
    }
    // The generic store serves most system keys ("/Sys/Dhcp" among them).
    EXPECT_TRUE(std::unique_ptr<ISysMsg>(sys_command_factory(0)())->reads_stored_value());
    EXPECT_GT(stored_reads, 1);
}
