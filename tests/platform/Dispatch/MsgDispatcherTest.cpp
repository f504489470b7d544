#include "DataModel/DataModelContainer.h"
#include "Dispatch/MsgDispatcher.h"
#include "Dispatch/MsgResponder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
/** What the test handler saw of one message. */
struct Seen
{
    SetDataMode mode;
    OrvaneDravikCommandID cmd;
    std::string target;
    DataModelValue value;
};

/** A handler of the test's own: it answers every message after recording it, with the
    handler pattern of the daemon (wait with a time-out, then work off what is queued). */
class RecordingHandler : public MsgHandler
{
public:
    explicit RecordingHandler(int idle_wait_ms)
        : MsgHandler(orvane_linux::thread_arg{"TestHandler", 0, 17, SCHED_RR, false, 16384}), idle_wait(idle_wait_ms)
    {
    }

    /** The handler outlives no test: it is stopped and joined before it goes. */
    ~RecordingHandler() override
    {
        if (!started)
            return;
        stopping = true;
        wakeup();
        join();
    }

    void launch()
    {
        start(nullptr);
        started = true;
    }

    void run() override
    {
        while (!stopping)
        {
            wait(idle_wait);
            drain([this](std::unique_ptr<Msg>& msg) {
                std::lock_guard<std::mutex> lock(mutex);
                seen.push_back(Seen{msg->mode, msg->cmd, msg->target, msg->value});
                if (msg->cmd == DravikCommand_Get)
                    msg->value = std::string("read back");
                msg->result = 0;
                handler_thread = std::this_thread::get_id();
            });
        }
    }

    std::vector<Seen> seen_messages()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return seen;
    }
    std::thread::id thread_id()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return handler_thread;
    }

private:
    const int idle_wait;
    bool started = false;
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::vector<Seen> seen;
    std::thread::id handler_thread;
};

/** A front end: dispatches and waits for the answers on its own condition variable. */
class FrontEnd : public MsgDispatcher, public MsgResponder
{
public:
    void receive_response(std::unique_ptr<Msg>& msg) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        answer_thread = std::this_thread::get_id();
        answers.push_back(std::move(msg)); // taken: the handler deletes nothing
        answered.notify_all();
    }

    bool wait_answers(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return dravik::test::eventually(answered, lock, [&] { return answers.size() >= count; });
    }
    size_t answer_count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return answers.size();
    }

    std::mutex mutex;
    std::condition_variable answered;
    std::vector<std::unique_ptr<Msg>> answers;
    std::thread::id answer_thread;
};

RecordingHandler* current_handler = nullptr;
MsgHandler* test_handler()
{
    return current_handler;
}

/** A handler class reached the way the daemon's are, through its GetInstance(). */
struct SingletonHandler
{
    static RecordingHandler* GetInstance() { return current_handler; }
};

const std::string C_SysKey = "/Dev/Name";
const std::string C_DspKey = "/DSP/DVKCPU_0/1/7/255/0/0";
const std::string C_NoHandlerKey = "/Sys/Nothing";
const std::string C_OddHandlerKey = "/Sys/Odd";
const std::string C_MissingKey = "/No/Such/Key";

/** The data model names the handlers; the system and DSP keys go to the test's handler. */
class Dispatching : public testing::Test
{
protected:
    void SetUp() override
    {
        auto* model = DataModelContainer::GetInstance();
        model->create(C_SysKey, std::string(), std::string(), std::string("Dravik"), DATA_STRING, false,
                      CREATION_MODEL_TABLE, HANDLER_SYS);
        model->create(C_DspKey, 0, 100, 0, DATA_NUMBER, false, CREATION_NETLIST, HANDLER_DSP);
        model->create(C_NoHandlerKey, 0, 1, 0, DATA_NUMBER, false, CREATION_MODEL_TABLE, HANDLER_NONE);
        model->create(C_OddHandlerKey, 0, 1, 0, DATA_NUMBER, false, CREATION_MODEL_TABLE,
                      static_cast<DataHandlerType>(7));
        MsgDispatcher::set_handler_source(HANDLER_SYS, &test_handler);
        MsgDispatcher::set_handler<SingletonHandler>(HANDLER_DSP);
    }

    void use_handler(RecordingHandler& handler) { current_handler = &handler; }
};
} // namespace

TEST_F(Dispatching, MessageReachesItsHandlerAndTheAnswerComesBackOnTheHandlersThread)
{
    RecordingHandler handler(8);
    use_handler(handler);
    handler.launch();
    FrontEnd front;

    DataModelValue name = std::string("Hall 3");
    EXPECT_EQ(DISPATCH_QUEUED, front.dispatch(SET_DATA_NOTIFY, front.reply_callback(), DravikCommand_SetStr, C_SysKey, name));
    // The text was moved into the message.
    EXPECT_EQ("", boost::get<std::string>(name));
    EXPECT_EQ(DISPATCH_QUEUED, front.dispatch(front.reply_callback(), DravikCommand_Get, C_DspKey));

    ASSERT_TRUE(front.wait_answers(2));
    const auto seen = handler.seen_messages();
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(SET_DATA_NOTIFY, seen[0].mode);
    EXPECT_EQ(DravikCommand_SetStr, seen[0].cmd);
    EXPECT_EQ(C_SysKey, seen[0].target);
    EXPECT_EQ(DataModelValue(std::string("Hall 3")), seen[0].value);
    EXPECT_EQ(SET_DATA_NONE, seen[1].mode);
    EXPECT_EQ(C_DspKey, seen[1].target);
    EXPECT_EQ(0, seen[1].value.which());

    std::lock_guard<std::mutex> lock(front.mutex);
    EXPECT_EQ(handler.thread_id(), front.answer_thread);
    EXPECT_NE(std::this_thread::get_id(), front.answer_thread);
    EXPECT_EQ(DataModelValue(std::string("read back")), front.answers[1]->value);
    EXPECT_EQ(0, front.answers[1]->result);
}

TEST_F(Dispatching, MessagesAreHandledInTheOrderTheyWereQueued)
{
    RecordingHandler handler(3);
    use_handler(handler);
    handler.launch();
    FrontEnd front;
    for (int i = 0; i < 250; ++i)
    {
        DataModelValue value = i % 101;
        ASSERT_EQ(DISPATCH_QUEUED, front.dispatch(SET_DATA_SILENT, front.reply_callback(), DravikCommand_Set, C_DspKey, value));
    }
    ASSERT_TRUE(front.wait_answers(250));
    const auto seen = handler.seen_messages();
    ASSERT_EQ(250u, seen.size());
    for (int i = 0; i < 250; ++i)
        EXPECT_EQ(DataModelValue(i % 101), seen[static_cast<size_t>(i)].value) << i;
}

TEST_F(Dispatching, AnIdleHandlerIsWokenAtOnceNotAfterItsIdleWait)
{
    // A handler idles a while at a time (the control engine's 250 ms); a message must not wait
    // for that. With an idle wait far beyond the answers' wait limit, a message only the idle
    // wait's end would take is never answered in time, however loaded the machine.
    RecordingHandler handler(600000);
    use_handler(handler);
    handler.launch();
    FrontEnd front;
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // lets the handler begin to idle

    for (size_t i = 1; i <= 20; ++i)
    {
        ASSERT_EQ(DISPATCH_QUEUED, front.dispatch(front.reply_callback(), DravikCommand_Get, C_SysKey));
        ASSERT_TRUE(front.wait_answers(i)) << i;
    }
}

TEST_F(Dispatching, KeysWithoutAWorkingHandlerAreRefusedNeverReportedQueued)
{
    RecordingHandler handler(8);
    use_handler(handler);
    handler.launch();
    FrontEnd front;
    const struct
    {
        const std::string& key;
        bool no_check;
        const char* console;
    } cases[] = {
        {C_MissingKey, false, "[DEBUG] Invalid message target.\n"},
        {C_NoHandlerKey, false, "[DEBUG] Invalid message target.\n"},
        {C_OddHandlerKey, false, "[DEBUG] Invalid message target.\n"},
        {C_MissingKey, true, "[DEBUG] Invalid message target: /No/Such/Key\n"},
        {C_OddHandlerKey, true, "[DEBUG] Invalid message target: /Sys/Odd\n"},
    };
    for (const auto& c : cases)
    {
        testing::internal::CaptureStdout();
        const int status = c.no_check ? front.dispatch_no_check(front.reply_callback(), DravikCommand_Get, c.key)
                                      : front.dispatch(front.reply_callback(), DravikCommand_Get, c.key);
        EXPECT_EQ(DISPATCH_NO_HANDLER, status) << c.key;
        EXPECT_EQ(c.console, testing::internal::GetCapturedStdout()) << c.key;
    }

    // A handler type that has no handler installed is no handler either.
    MsgDispatcher::set_handler_source(HANDLER_DSP, nullptr);
    testing::internal::CaptureStdout();
    EXPECT_EQ(DISPATCH_NO_HANDLER, front.dispatch(front.reply_callback(), DravikCommand_Get, C_DspKey));
    testing::internal::GetCapturedStdout();

    // None of them was handled or answered.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(handler.seen_messages().empty());
    EXPECT_EQ(0u, front.answer_count());
}

TEST_F(Dispatching, ClosedDispatcherRefusesAllButTheUncheckedRead)
{
    RecordingHandler handler(8);
    use_handler(handler);
    handler.launch();
    FrontEnd front;
    EXPECT_TRUE(front.IsAcceptingNewMessage());
    front.AcceptNewMessage(false);
    EXPECT_FALSE(front.IsAcceptingNewMessage());

    testing::internal::CaptureStdout();
    DataModelValue value = std::string("kept");
    EXPECT_EQ(DISPATCH_REFUSED, front.dispatch(front.reply_callback(), DravikCommand_Get, C_SysKey));
    EXPECT_EQ(DISPATCH_REFUSED, front.dispatch(SET_DATA_NOTIFY, front.reply_callback(), DravikCommand_SetStr, C_SysKey, value));
    EXPECT_EQ(DISPATCH_REFUSED, front.dispatch(SET_DATA_NOTIFY, DravikCommand_SetStr, C_SysKey, value));
    std::unique_ptr<Msg> file(new FileMsg(front.reply_callback(), DravikCommand_DeleteFile, C_SysKey, "./tmp/x"));
    Msg* prepared = file.get();
    EXPECT_EQ(DISPATCH_REFUSED, front.dispatch(std::move(file)));
    EXPECT_EQ("[DEBUG] Not accepting new message: /Dev/Name\n"
              "[DEBUG] Not accepting new message: /Dev/Name\n"
              "[DEBUG] Not accepting new message: /Dev/Name\n"
              "[DEBUG] Not accepting new message: /Dev/Name\n",
              testing::internal::GetCapturedStdout());
    // No message was built: the value and the prepared message stay with the caller.
    EXPECT_EQ(DataModelValue(std::string("kept")), value);
    EXPECT_EQ(prepared, file.get());

    EXPECT_EQ(DISPATCH_QUEUED, front.dispatch_no_check(front.reply_callback(), DravikCommand_Get, C_SysKey));
    ASSERT_TRUE(front.wait_answers(1));
    EXPECT_EQ(1u, handler.seen_messages().size());

    front.AcceptNewMessage(true);
    EXPECT_EQ(DISPATCH_QUEUED, front.dispatch(std::move(file)));
    EXPECT_EQ(nullptr, file);
    ASSERT_TRUE(front.wait_answers(2));
    std::lock_guard<std::mutex> lock(front.mutex);
    auto* answered = dynamic_cast<FileMsg*>(front.answers[1].get());
    ASSERT_NE(nullptr, answered);
    EXPECT_EQ("./tmp/x", answered->filename);
    EXPECT_EQ(DravikCommand_DeleteFile, answered->cmd);
}

TEST_F(Dispatching, FullQueueWaitsForRoomHoweverLongItTakes)
{
    // The handler's thread is not started: nothing takes messages unless the test does.
    RecordingHandler handler(8);
    use_handler(handler);
    FrontEnd front;
    for (int i = 0; i < 99; ++i)
        ASSERT_EQ(DISPATCH_QUEUED, front.dispatch(front.reply_callback(), DravikCommand_Get, C_SysKey));
    ASSERT_EQ(99, handler.num_available());
    EXPECT_FALSE(handler.is_empty());

    // The hundredth waits while the queue is full, also far longer than a handler ever takes
    // (a stored value of the start-up load must not be lost to a busy handler), and goes in
    // once the handler takes one. A prepared message waits the same way.
    DataModelValue value = 5;
    testing::internal::CaptureStdout();
    auto hundredth = std::async(std::launch::async, [&] {
        return front.dispatch(SET_DATA_NOTIFY, front.reply_callback(), DravikCommand_Set, C_DspKey, value);
    });
    EXPECT_EQ(std::future_status::timeout, hundredth.wait_for(std::chrono::milliseconds(5500)));
    std::unique_ptr<Msg> taken;
    handler.remove_from_queue(taken);
    ASSERT_EQ(std::future_status::ready, hundredth.wait_for(dravik::test::scaled(std::chrono::seconds(2))));
    EXPECT_EQ(DISPATCH_QUEUED, hundredth.get());
    EXPECT_EQ(99, handler.num_available());

    std::unique_ptr<Msg> file(new FileMsg(front.reply_callback(), DravikCommand_GetFileInfo, C_SysKey, "./tmp/y"));
    auto prepared = std::async(std::launch::async, [&] { return front.dispatch(std::move(file)); });
    EXPECT_EQ(std::future_status::timeout, prepared.wait_for(std::chrono::milliseconds(100)));
    handler.remove_from_queue(taken);
    ASSERT_EQ(std::future_status::ready, prepared.wait_for(dravik::test::scaled(std::chrono::seconds(2))));
    EXPECT_EQ(DISPATCH_QUEUED, prepared.get());
    EXPECT_EQ(nullptr, file);
    EXPECT_EQ("", testing::internal::GetCapturedStdout()) << "nothing is dropped, nothing is said";
    EXPECT_EQ(99, handler.num_available());
    EXPECT_EQ(0u, front.answer_count());
}

TEST(MsgHandlerReply, ResponderMayTakeAndDeleteTheMessageInsideTheCallback)
{
    int calls = 0;
    std::unique_ptr<Msg> msg(new Msg([&](std::unique_ptr<Msg>& handled) {
        ++calls;
        handled.reset(); // deletes the message, and with it anything it still owned
    }, SET_DATA_NONE, DravikCommand_Get, "/Dev/Name", DataModelValue()));
    MsgHandler::reply(msg);
    EXPECT_EQ(1, calls);
    EXPECT_EQ(nullptr, msg);

    std::unique_ptr<Msg> without_callback(new Msg());
    MsgHandler::reply(without_callback);
    EXPECT_NE(nullptr, without_callback);
}
