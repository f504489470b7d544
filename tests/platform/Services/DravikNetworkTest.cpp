// The front end's requests of the control port, handed to it as the protocol service hands
// them (one segment and a reply frame of the command's form), against a handler thread that
// serves the data model and can be told to fail, to drop a request or to answer late: the
// reply of every command, the codes the front end sets itself, the bounded wait, late answers,
// data that is no value of its key, the Ethernet set-up and the device group.
#include "DataModel/DataModelContainer.h"
#include "Dispatch/MsgDispatcher.h"
#include "Dispatch/MsgHandler.h"
#include "Services/DravikNetwork.h"
#include "protocol/XDravikMessage.h"
#include "support/DataModelTestRoot.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
const std::string C_Gain = "/DSP/Gain_0/12/5/3/0/9";
const std::string C_Name = "/Dev/Name";
const std::string C_Blob = "/Dev/Blob";
const std::string C_Action = "/Dev/Action";
const std::string C_Orphan = "/Dev/Orphan";
const std::string C_Failing = "/DSP/Gain_0/12/5/4/0/9";
const std::string C_Dropped = "/DSP/Gain_0/12/5/5/0/9";
const std::string C_Slow = "/DSP/Gain_0/12/5/6/0/9";
const std::string C_Held = "/DSP/Gain_0/12/5/7/0/9";

/** Serves the data model as the daemon's handlers do: a write stores the value, a read hands
    back the stored one. Some keys fail, one is dropped without an answer, one is kept and
    never answered, one is answered late. */
class ScriptedHandler : public MsgHandler
{
public:
    ScriptedHandler() : MsgHandler(orvane_linux::thread_arg{"TestHandler", 0, 17, SCHED_RR, false, 16384}) {}
    ~ScriptedHandler() override { stop(); }

    void launch()
    {
        start(nullptr);
        running = true;
    }
    void stop()
    {
        if (!running)
            return;
        stopping = true;
        wakeup();
        join();
        running = false;
    }

    void run() override
    {
        while (!stopping)
        {
            wait(5);
            drain([this](std::unique_ptr<Msg>& msg) {
                {
                    std::lock_guard<std::mutex> guard(lock);
                    seen.push_back(msg->target);
                    commands.push_back(msg->cmd);
                    values.push_back(msg->value);
                }
                if (msg->target == C_Dropped)
                {
                    msg.reset();
                    return;
                }
                if (msg->target == C_Held)
                {
                    std::lock_guard<std::mutex> guard(lock);
                    kept.push_back(std::move(msg));
                    return;
                }
                if (msg->target == C_Slow)
                    std::this_thread::sleep_for(std::chrono::milliseconds(C_SlowMs));
                if (msg->target == C_Failing)
                {
                    msg->result = 12;
                    return;
                }
                DataModelContainer* data = DataModelContainer::GetInstance();
                if (msg->cmd == DravikCommand_Set || msg->cmd == DravikCommand_SetStr || msg->cmd == DravikCommand_Upload)
                    data->set_data(msg->mode, msg->target, msg->value);
                else if (msg->cmd == DravikCommand_Get || msg->cmd == DravikCommand_GetStr ||
                         msg->cmd == DravikCommand_Download)
                    msg->value = data->get_data(msg->target);
            });
        }
    }

    std::vector<std::string> requests()
    {
        std::lock_guard<std::mutex> guard(lock);
        return seen;
    }
    std::vector<DataModelValue> request_values()
    {
        std::lock_guard<std::mutex> guard(lock);
        return values;
    }
    std::vector<OrvaneDravikCommandID> request_commands()
    {
        std::lock_guard<std::mutex> guard(lock);
        return commands;
    }
    size_t kept_count()
    {
        std::lock_guard<std::mutex> guard(lock);
        return kept.size();
    }
    /** Answers the messages of the held key kept so far, on the caller's thread. */
    void answer_kept()
    {
        std::vector<std::unique_ptr<Msg>> answering;
        {
            std::lock_guard<std::mutex> guard(lock);
            answering.swap(kept);
        }
        for (std::unique_ptr<Msg>& msg : answering)
            MsgHandler::reply(msg);
    }

    static constexpr int C_SlowMs = 600;

private:
    std::atomic<bool> stopping{false};
    bool running = false;
    std::mutex lock;
    std::vector<std::string> seen;
    std::vector<OrvaneDravikCommandID> commands;
    std::vector<DataModelValue> values;
    /** The messages of the held key, never answered. */
    std::vector<std::unique_ptr<Msg>> kept;
};

ScriptedHandler*& installed()
{
    static ScriptedHandler* handler = nullptr;
    return handler;
}

/** A reply frame of the command's form, started as the service starts it ("Ok", code 1). */
std::unique_ptr<XDravikMessage> reply_for(OrvaneDravikCommandID command)
{
    std::unique_ptr<XDravikMessage> reply;
    switch (XDravikMessage::C_protocolCommandMsgType[command])
    {
        case DravikMessageType_String: reply.reset(new XDravikStringMessage()); break;
        case DravikMessageType_Binary: reply.reset(new XDravikBinaryMessage()); break;
        default: reply.reset(new XDravikNumericMessage()); break;
    }
    reply->XinitializeMessage(DravikCommand_Ok);
    return reply;
}

/** The segments of a built reply (binary data decoded), target to data. */
std::map<std::string, std::string> segments_of(const XDravikMessage& reply, OrvaneDravikCommandID command)
{
    std::map<std::string, std::string> found;
    uint32_t length = 0;
    const char* frame = reply.XgetOutgoingMessageBuffer(length);
    const std::string bytes(frame, length);
    std::unique_ptr<XDravikMessage> reader = reply_for(command);
    if (!reader->XinterpretMessageBuffer(bytes.data(), static_cast<uint32_t>(bytes.size())))
        return found;
    const char* target = nullptr;
    const char* data = nullptr;
    uint32_t targetLength = 0;
    uint32_t dataLength = 0;
    while (reader->XinterpretNextSegment(target, targetLength, data, dataLength))
        found[std::string(target, targetLength)] = data != nullptr ? std::string(data, dataLength) : std::string();
    return found;
}

struct Outcome
{
    int code = -1;
    std::map<std::string, std::string> segments;
};

class DravikNetworkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        data = DataModelContainer::GetInstance();
        for (const std::string& key : {C_Gain, C_Failing, C_Dropped, C_Slow, C_Held})
            data->create(key, -1000, 1000, 0, DATA_NUMBER, false, CREATION_NETLIST, HANDLER_DSP);
        data->create(C_Name, std::string(), std::string(), std::string("Hall"), DATA_STRING, true,
                     CREATION_MODEL_TABLE, HANDLER_SYS);
        data->create(C_Blob, DataModelVector(), DataModelVector(), DataModelVector({0x00, 0x0D, 0xFF, 0x3B}),
                     DATA_BYTES, false, CREATION_MODEL_TABLE, HANDLER_SYS);
        data->create(C_Action, DataModelValue(), DataModelValue(), DataModelValue(), DATA_NONE, false,
                     CREATION_MODEL_TABLE, HANDLER_SYS);
        data->create(C_Orphan, 0, 10, 0, DATA_NUMBER, false, CREATION_MODEL_TABLE, HANDLER_NONE);
        data->create(DravikNetwork::C_NetworkConfigKey, DataModelVector(), DataModelVector(), DataModelVector(),
                     DATA_BYTES, false, CREATION_MODEL_TABLE, HANDLER_SYS);
        data->create(DravikNetwork::C_GroupKey, DataModelVector(), DataModelVector(), DataModelVector(), DATA_BYTES,
                     true, CREATION_MODEL_TABLE, HANDLER_SYS);
        data->set_data(SET_DATA_SILENT, C_Gain, 5);
        data->set_data(SET_DATA_SILENT, C_Slow, 77);

        installed() = &handler;
        for (DataHandlerType type : {HANDLER_SYS, HANDLER_DSP})
            MsgDispatcher::set_handler_source(type, [] { return static_cast<MsgHandler*>(installed()); });
        handler.launch();
    }

    void TearDown() override
    {
        DravikNetwork::set_reply_wait_limit(DravikNetwork::C_DefaultReplyWaitLimitMs);
        handler.stop();
    }

    /** One request segment as the service hands it over; the reply's code and segments. The
        console lines are swallowed unless requests run on several threads at once (only one
        capture may run at a time). */
    Outcome request(OrvaneDravikCommandID command, const std::string& key, const std::string& value = "0",
                    bool capture = true)
    {
        std::unique_ptr<XDravikMessage> reply = reply_for(command);
        if (capture)
            testing::internal::CaptureStdout();
        front.XProcessTCPCommandTarget(command, key.data(), static_cast<uint32_t>(key.size()), value.data(),
                                       static_cast<uint32_t>(value.size()), reply.get());
        if (capture)
            testing::internal::GetCapturedStdout();
        Outcome outcome;
        outcome.code = reply->XgetMessageResultCode();
        outcome.segments = segments_of(*reply, command);
        return outcome;
    }

    /** The same on a thread of its own, so that a request that never returns fails the test
        instead of hanging it. */
    bool request_within(OrvaneDravikCommandID command, const std::string& key, int limitMs, Outcome& outcome)
    {
        auto result = std::make_shared<std::promise<Outcome>>();
        std::future<Outcome> done = result->get_future();
        std::thread([this, command, key, result] { result->set_value(request(command, key)); }).detach();
        if (done.wait_for(dravik::test::scaled(std::chrono::milliseconds(limitMs))) != std::future_status::ready)
            return false;
        outcome = done.get();
        return true;
    }

    DataModelTestRoot root;
    DataModelContainer* data = nullptr;
    ScriptedHandler handler;
    DravikNetwork front;
};

struct Case
{
    const char* what;
    OrvaneDravikCommandID command;
    std::string key;
    std::string data;
    int code;
    std::map<std::string, std::string> segments;
};
} // namespace

TEST_F(DravikNetworkTest, EveryCommandIsAnsweredWithTheHandlersResultAndItsSegments)
{
    const std::vector<Case> cases = {
        {"numeric read", DravikCommand_Get, C_Gain, "0", 0, {{C_Gain, "5"}}},
        {"text read", DravikCommand_GetStr, C_Name, "0", 0, {{C_Name, "Hall"}}},
        {"byte read, delimiters included", DravikCommand_Download, C_Blob, "", 0,
         {{C_Blob, std::string("\x00\x0D\xFF\x3B", 4)}}},
        {"the leading number of a text", DravikCommand_Get, C_Name, "0", 0, {{C_Name, "0"}}},
        {"read answered blank", DravikCommand_Get, C_Action, "0", DravikNetwork::C_ResultBlank, {}},
        {"key without handler", DravikCommand_Get, C_Orphan, "0", DravikNetwork::C_ResultNoHandler, {}},
        {"key nobody made", DravikCommand_Set, "/DSP/Nothing_0/1/5/0/0/1", "3", DravikNetwork::C_ResultNoHandler, {}},
        {"numeric write", DravikCommand_Set, C_Gain, "42", 0, {}},
        {"text write", DravikCommand_SetStr, C_Name, "Foyer", 0, {}},
        {"write on an action key", DravikCommand_Run, C_Action, "1", 0, {}},
        {"handler's failure passed on", DravikCommand_Set, C_Failing, "1", 12, {}},
        {"command without an answer of its own", DravikCommand_Lock, C_Gain, "42", 1, {}},
    };
    for (const Case& c : cases)
    {
        const Outcome outcome = request(c.command, c.key, c.data);
        EXPECT_EQ(c.code, outcome.code) << c.what;
        EXPECT_EQ(c.segments, outcome.segments) << c.what;
    }
    EXPECT_EQ(42, data->get_data_to_int(C_Gain));
    EXPECT_EQ("Foyer", data->get_data_to_str(C_Name));
}

TEST_F(DravikNetworkTest, ARequestOfSeveralSegmentsIsAnsweredOkOnlyWhenEverySegmentWasAnswered)
{
    const std::string second = "/DSP/Gain_0/12/5/8/0/9";
    data->create(second, -1000, 1000, 0, DATA_NUMBER, false, CREATION_NETLIST, HANDLER_DSP);
    data->set_data(SET_DATA_SILENT, second, -3);
    const struct
    {
        const char* what;
        std::vector<std::string> keys;
        int code;
        std::map<std::string, std::string> segments;
    } cases[] = {
        {"every segment read", {C_Gain, second}, 0, {{C_Gain, "5"}, {second, "-3"}}},
        {"first answered blank", {C_Action, C_Gain}, DravikNetwork::C_ResultBlank, {}},
        {"first without handler", {C_Orphan, C_Gain}, DravikNetwork::C_ResultNoHandler, {}},
        {"last without handler", {C_Gain, C_Orphan}, DravikNetwork::C_ResultNoHandler, {}},
        {"the first failure is the one answered", {C_Action, C_Orphan, C_Gain}, DravikNetwork::C_ResultBlank, {}},
    };
    for (const auto& c : cases)
    {
        // As the service hands the segments of one frame over: one call each, one reply.
        std::unique_ptr<XDravikMessage> reply = reply_for(DravikCommand_Get);
        testing::internal::CaptureStdout();
        for (const std::string& key : c.keys)
            front.XProcessTCPCommandTarget(DravikCommand_Get, key.data(), static_cast<uint32_t>(key.size()), "0", 1,
                                           reply.get());
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.code, reply->XgetMessageResultCode()) << c.what;
        if (c.code == 0)
        {
            EXPECT_EQ(c.segments, segments_of(*reply, DravikCommand_Get)) << c.what;
        }
    }
    for (const DataModelValue& value : handler.request_values())
        EXPECT_EQ(VALUE_BLANK, value.which()) << "a read reached its handler with the data it carried";
    EXPECT_EQ(5, data->get_data_to_int(C_Gain));
    EXPECT_EQ(-3, data->get_data_to_int(second));
}

// Data that is no value of the key reaches the key's handler as a request without a value,
// answered with the handler's result; the data model stores nothing of it.
TEST_F(DravikNetworkTest, DataThatIsNoValueOfTheKeyReachesTheHandlerWithoutAValue)
{
    const std::vector<std::string> bad{std::string("loud"), std::string(""), std::string("12abc"), std::string("\x01\xFF", 2)};
    for (const std::string& text : bad)
    {
        const Outcome outcome = request(DravikCommand_Set, C_Gain, text);
        EXPECT_EQ(0, outcome.code) << text;
        EXPECT_TRUE(outcome.segments.empty()) << text;
    }
    EXPECT_EQ(std::vector<std::string>(bad.size(), C_Gain), handler.requests());
    for (const DataModelValue& value : handler.request_values())
        EXPECT_EQ(VALUE_BLANK, value.which());
    EXPECT_EQ(5, data->get_data_to_int(C_Gain)) << "the stored value is untouched";

    // A reply frame of the wrong form cannot carry the answer: it is left as it is.
    XDravikStringMessage wrong;
    wrong.XinitializeMessage(DravikCommand_Ok);
    front.XProcessTCPCommandTarget(DravikCommand_Get, C_Gain.data(), static_cast<uint32_t>(C_Gain.size()), nullptr, 0,
                                   &wrong);
    EXPECT_EQ(1, wrong.XgetMessageResultCode());
    EXPECT_EQ(0, wrong.XgetNumberOfSegments());
}

TEST_F(DravikNetworkTest, AClosedDispatcherIsAnsweredAtOnceWithTen)
{
    front.accept_new_messages(false);
    const auto begun = std::chrono::steady_clock::now();
    for (OrvaneDravikCommandID command : {DravikCommand_Get, DravikCommand_Set, DravikCommand_Run, DravikCommand_Upload})
        EXPECT_EQ(DravikNetwork::C_ResultNotAccepted, request(command, C_Gain, "1").code) << command;
    EXPECT_EQ(1, request(DravikCommand_Unlock, C_Gain, "1").code) << "no code of its own for other commands";
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::milliseconds(500));
    EXPECT_TRUE(handler.requests().empty());

    front.accept_new_messages(true);
    EXPECT_EQ(0, request(DravikCommand_Get, C_Gain).code);
}

// A handler that never answered a request used to leave it, and every request after it,
// waiting for ever.
TEST_F(DravikNetworkTest, ARequestNoHandlerAnswersIsAnsweredAfterTheWaitLimitAndTheNextOneIsServed)
{
    DravikNetwork::set_reply_wait_limit(300);
    Outcome outcome;
    const auto begun = std::chrono::steady_clock::now();
    ASSERT_TRUE(request_within(DravikCommand_Get, C_Held, 5000, outcome)) << "the request never returned";
    EXPECT_GE(std::chrono::steady_clock::now() - begun, std::chrono::milliseconds(300));
    EXPECT_EQ(DravikNetwork::C_ResultNotAccepted, outcome.code);
    EXPECT_TRUE(outcome.segments.empty());

    ASSERT_TRUE(request_within(DravikCommand_Get, C_Gain, 5000, outcome));
    EXPECT_EQ(0, outcome.code);
    EXPECT_EQ((std::map<std::string, std::string>{{C_Gain, "5"}}), outcome.segments);
}

// A message the handler destroys without answering cannot be answered any more: the request
// is answered at once rather than after the wait limit.
TEST_F(DravikNetworkTest, ARequestTheHandlerDropsIsAnsweredWithTenAtOnce)
{
    DravikNetwork::set_reply_wait_limit(120000);
    for (OrvaneDravikCommandID command : {DravikCommand_Get, DravikCommand_Set})
    {
        Outcome outcome;
        ASSERT_TRUE(request_within(command, C_Dropped, 60000, outcome)) << "the request waits out its limit";
        EXPECT_EQ(DravikNetwork::C_ResultNotAccepted, outcome.code) << command;
        EXPECT_TRUE(outcome.segments.empty()) << command;
    }
    Outcome next;
    ASSERT_TRUE(request_within(DravikCommand_Get, C_Gain, 60000, next));
    EXPECT_EQ(0, next.code);
    EXPECT_EQ((std::map<std::string, std::string>{{C_Gain, "5"}}), next.segments);
}

TEST_F(DravikNetworkTest, AnAnswerThatComesTooLateIsNeverTakenForTheNextRequest)
{
    DravikNetwork::set_reply_wait_limit(200);
    EXPECT_EQ(DravikNetwork::C_ResultNotAccepted, request(DravikCommand_Get, C_Slow).code);
    // The handler is still busy with the slow key; its answer (77) comes while this request
    // waits for its own.
    DravikNetwork::set_reply_wait_limit(3000);
    const Outcome next = request(DravikCommand_Get, C_Gain);
    EXPECT_EQ(0, next.code);
    EXPECT_EQ((std::map<std::string, std::string>{{C_Gain, "5"}}), next.segments);
}

// Every request used to hold one lock of the front end until its handler answered, so that a
// request waiting for a slow handler held up the requests of every other connection.
TEST_F(DravikNetworkTest, ARequestWaitingForItsHandlerHoldsUpNoOtherConnectionsRequest)
{
    // Far longer than the test waits: only the answer ends the first request's wait.
    DravikNetwork::set_reply_wait_limit(600000);
    std::future<Outcome> waiting = std::async(std::launch::async, [this] {
        return request(DravikCommand_Set, C_Held, "9", false);
    });
    ASSERT_TRUE(dravik::test::eventually([&] { return handler.kept_count() == 1; }));

    // Another connection's requests, each waiting for its answer: a write, and reads of the
    // value it wrote and of a text key.
    std::future<std::vector<Outcome>> other = std::async(std::launch::async, [this] {
        return std::vector<Outcome>{request(DravikCommand_Set, C_Gain, "42", false),
                                    request(DravikCommand_Get, C_Gain, "0", false),
                                    request(DravikCommand_GetStr, C_Name, "0", false)};
    });
    const bool answered = other.wait_for(dravik::test::scaled(std::chrono::seconds(30))) == std::future_status::ready;
    const bool firstStillWaits = waiting.wait_for(std::chrono::seconds(0)) == std::future_status::timeout;
    handler.answer_kept();
    ASSERT_TRUE(answered) << "the other connection waited for the first one's answer";
    EXPECT_TRUE(firstStillWaits) << "the first request did not wait for its answer";
    const std::vector<Outcome> outcomes = other.get();
    EXPECT_EQ(0, outcomes[0].code);
    EXPECT_EQ((std::map<std::string, std::string>{{C_Gain, "42"}}), outcomes[1].segments);
    EXPECT_EQ((std::map<std::string, std::string>{{C_Name, "Hall"}}), outcomes[2].segments);
    const Outcome first = waiting.get();
    EXPECT_EQ(0, first.code) << "the answer that came late for the others is the first request's own";
}

// Many connections at once, each writing and reading back its own key: every answer is the
// one of its own request.
TEST_F(DravikNetworkTest, ConcurrentRequestsEachGetTheAnswerOfTheirOwnMessage)
{
    constexpr int C_Connections = 8;
    constexpr int C_Rounds = 50;
    std::vector<std::string> keys;
    for (int i = 0; i < C_Connections; ++i)
    {
        keys.push_back("/DSP/Gain_0/12/6/" + std::to_string(i) + "/0/9");
        data->create(keys.back(), -100000, 100000, 0, DATA_NUMBER, false, CREATION_NETLIST, HANDLER_DSP);
    }
    std::vector<std::future<int>> connections;
    for (int i = 0; i < C_Connections; ++i)
        connections.push_back(std::async(std::launch::async, [this, &keys, i] {
            int wrong = 0;
            for (int round = 0; round < C_Rounds; ++round)
            {
                const std::string value = std::to_string(i * 1000 + round);
                wrong += request(DravikCommand_Set, keys[i], value, false).code != 0;
                const Outcome read = request(DravikCommand_Get, keys[i], "0", false);
                wrong += read.code != 0 || read.segments != std::map<std::string, std::string>{{keys[i], value}};
            }
            return wrong;
        }));
    for (int i = 0; i < C_Connections; ++i)
    {
        EXPECT_EQ(0, connections[i].get()) << "connection " << i;
        EXPECT_EQ(i * 1000 + C_Rounds - 1, data->get_data_to_int(keys[i])) << "connection " << i;
    }
}

TEST_F(DravikNetworkTest, TheEthernetSetUpGoesToTheNetworkConfigurationAsSeventeenBytes)
{
    const uint8_t ip[4] = {192, 168, 1, 20};
    const uint8_t gateway[4] = {192, 168, 1, 1};
    const uint8_t mask[4] = {255, 255, 255, 0};
    const uint8_t dns[4] = {8, 8, 4, 4};
    testing::internal::CaptureStdout();
    front.XProcessDeviceEthernetSetup(ip, gateway, mask, true, dns);
    testing::internal::GetCapturedStdout();

    ASSERT_EQ(std::vector<std::string>{DravikNetwork::C_NetworkConfigKey}, handler.requests());
    EXPECT_EQ(DravikCommand_Upload, handler.request_commands()[0]);
    const std::vector<unsigned char> expected = {192, 168, 1, 20, 192, 168, 1, 1, 255, 255, 255, 0, 1, 8, 8, 4, 4};
    EXPECT_EQ(expected, DataModelContainer::variant_to_vector(handler.request_values()[0]));
}

TEST_F(DravikNetworkTest, TheDeviceGroupIsStoredEightBytesPerDeviceMostSignificantFirst)
{
    const uint64_t ids[2] = {0x0002C0A80114ULL, 0x1122334455667788ULL};
    testing::internal::CaptureStdout();
    front.XClearAllGroupDeviceRequest();
    front.XUpdateGroupDeviceRequest(ids, 2);
    const std::string printed = testing::internal::GetCapturedStdout();
    const std::vector<unsigned char> expected = {0, 0, 0, 0x02, 0xC0, 0xA8, 0x01, 0x14,
                                                 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    EXPECT_EQ(expected, DataModelContainer::variant_to_vector(data->get_data(DravikNetwork::C_GroupKey)));
    EXPECT_NE(std::string::npos, printed.find(std::to_string(0x1122334455667788ULL)));
}
