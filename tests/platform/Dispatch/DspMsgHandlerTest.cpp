#include "DataModel/DataModelContainer.h"
#include "Dispatch/DspMsgHandler.h"
#include "Dispatch/MsgDispatcher.h"
#include "Dispatch/MsgResponder.h"
#include "support/SharcTestBoard.h"
#include "ThreadWakeups.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

using namespace dravik::test;
using dravik::host::SharcFault;
using namespace sharc;

namespace
{
/** A front end of the test's own: dispatches one message at a time and waits for its answer. */
class TestFrontEnd : public MsgDispatcher, public MsgResponder
{
public:
    struct Answer
    {
        bool arrived = false;
        int32_t result = -1;
        DataModelValue value;
    };

    void receive_response(std::unique_ptr<Msg>& msg) override
    {
        std::lock_guard<std::mutex> guard(lock);
        answer.arrived = true;
        answer.result = msg->result;
        answer.value = msg->value;
        ready.notify_all();
    }

    Answer send(OrvaneDravikCommandID cmd, const std::string& key, DataModelValue value = DataModelValue())
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            answer = Answer();
        }
        const int status = value.which() == VALUE_BLANK ? dispatch(reply_callback(), cmd, key)
                                                         : dispatch(SET_DATA_NOTIFY, reply_callback(), cmd, key, value);
        EXPECT_EQ(DISPATCH_QUEUED, status) << key;
        std::unique_lock<std::mutex> guard(lock);
        eventually(ready, guard, [this] { return answer.arrived; });
        return answer;
    }

private:
    std::mutex lock;
    std::condition_variable ready;
    Answer answer;
};

/** One DSP parameter of a test netlist. */
struct Param
{
    std::string key;
    int kind;
    int core;
    int module, channel, aux, parameter;
    uint64_t packed() const { return packCommand(module, channel, aux, parameter); }
};

const Param C_Gain{"/DSP/Gain_0/12/5/3/0/9", 5, 0, 12, 3, 0, 9};
const Param C_Meter{"/DSP/Meter_0/30/1/0/0/2", 1, 1, 30, 0, 0, 2};
const Param C_Label{"/DSP/Label_0/40/2/0/0/1", 2, 0, 40, 0, 0, 1};

class DspMsgHandlerTest : public SharcBoardTest
{
protected:
    void SetUp() override
    {
        SharcBoardTest::SetUp();
        ASSERT_TRUE(root.child("root/tmp").createDirectory());
        ASSERT_TRUE(root.child("root/data").createDirectory());
        MsgDispatcher::set_handler_source(HANDLER_DSP, [] { return static_cast<MsgHandler*>(DspMsgHandler::GetInstance()); });
    }

    void TearDown() override
    {
        if (threadStarted)
            dsp->stop_thread();
        SharcBoardTest::TearDown();
    }

    /** Creates the handler, which boots the simulated cores. */
    void boot()
    {
        powerUp();
        dsp = DspMsgHandler::GetInstance();
        data = DataModelContainer::GetInstance();
        for (const char* key : {"/CPU/PMDA/Used/1", "/CPU/PMDA/Used/2", "/CPU/DMDA/Used/1", "/CPU/DMDA/Used/2",
                                "/CPU/ExtMem/Used/1", "/CPU/ExtMem/Used/2"})
            data->create(key, DataModelULong(0), DataModelULong(0xFFFFFFFFu), DataModelULong(0), DATA_NUMBER, false,
                         CREATION_MODEL_TABLE, HANDLER_SYS);
    }

    /** What the board logic does for a netlist: load the images, then register its
        parameters and create their keys. */
    void loadNetlist(const std::vector<Param>& params, const std::vector<uint8_t>& image1 = {1, 2, 3, 4},
                     const std::vector<uint8_t>& image2 = {5, 6, 7, 8})
    {
        const size_t before0 = core(0).commandCount();
        const size_t before1 = core(1).commandCount();
        dsp->init_netlist(image1.data(), static_cast<int>(image1.size()), image2.data(), static_cast<int>(image2.size()));
        // Each core takes its image (a header, then one word more than the header counts) from
        // its ring on a thread of its own, in its own time: what a test counts or checks next
        // must not race with that.
        if (nDspBootMode != C_DspBootOff)
        {
            ASSERT_TRUE(eventually([&] {
                return core(0).commandCount() >= before0 + 2 + image1.size() / 4
                       && core(1).commandCount() >= before1 + 2 + image2.size() / 4;
            }));
        }
        for (const auto& p : params)
        {
            ASSERT_TRUE(dsp->add_to_map(p.key, p.kind, p.core << 12 | p.module, p.channel, p.aux, p.parameter));
            if (p.kind == 2)
                data->create(p.key, std::string(), std::string(), std::string(), DATA_STRING, false, CREATION_NETLIST,
                             HANDLER_DSP);
            else
                data->create(p.key, -1000, 1000, 0, DATA_NUMBER, false, CREATION_NETLIST, HANDLER_DSP);
        }
    }

    /** Boots, loads the netlist and verifies it, its console lines left out. */
    void runNetlist(const std::vector<Param>& params)
    {
        boot();
        ASSERT_NO_FATAL_FAILURE(loadNetlist(params));
        testing::internal::CaptureStdout();
        const bool verified = dsp->verify_netlist();
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(verified);
    }

    void startThread()
    {
        dsp->start(nullptr);
        threadStarted = true;
    }

    std::string daemonLog() { return readText(root.child("root/tmp/orvane.log")); }

    DspMsgHandler* dsp = nullptr;
    DataModelContainer* data = nullptr;
    TestFrontEnd frontEnd;
    bool threadStarted = false;
};

TEST_F(DspMsgHandlerTest, NetlistImageGoesAsHeaderAndBigEndianWords)
{
    boot();
    struct Case
    {
        std::vector<uint8_t> image;
        uint32_t header;
        std::vector<uint32_t> words;
    };
    // One word more than the header counts; it holds what is left after the counted words
    // and never bytes from beyond the image.
    const Case cases[] = {
        {{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}, 2, {0x11223344u, 0x55667788u, 0}},
        {{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA}, 2, {0x11223344u, 0x55667788u, 0x99AA0000u}},
        {{0xAB}, 0, {0xAB000000u}},
    };
    const uint64_t load = packCommand(C_SystemModule, 0, 0, C_ParamNetlistLoad);
    for (const auto& c : cases)
    {
        const size_t before = core(1).commandCount();
        loadNetlist({}, {9, 9, 9, 9}, c.image);
        ASSERT_TRUE(eventually([&] { return core(1).commandCount() >= before + 1 + c.words.size(); }));
        const auto taken = core(1).commandsTaken();
        ASSERT_EQ(before + 1 + c.words.size(), taken.size()) << "nothing more is sent";
        EXPECT_EQ(word1Of(load) | C_WriteFlag, taken[before].word1);
        EXPECT_EQ(word0Of(load), taken[before].word0);
        EXPECT_EQ(c.header, taken[before].value);
        for (size_t i = 0; i < c.words.size(); ++i)
        {
            const comm_cmd_struct& w = taken[before + 1 + i];
            EXPECT_EQ(0u, w.word0 | w.word1);
            EXPECT_EQ(c.words[i], w.value) << i;
        }
        EXPECT_FALSE(dsp->is_netlist_ok()) << "not OK until verified";
    }
    EXPECT_EQ((std::vector<uint32_t>{0x09090909u}), core(0).netlistImage());
    EXPECT_TRUE(core(0).netlistRunning());
}

TEST_F(DspMsgHandlerTest, WriteThroughTheDispatcherReachesTheCoreAndAPollReadsItBack)
{
    boot();
    loadNetlist({C_Gain, C_Meter});
    testing::internal::CaptureStdout();
    EXPECT_TRUE(dsp->verify_netlist());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(dsp->is_netlist_ok());
    EXPECT_EQ(0, dsp->get_verification_result());
    EXPECT_NE(std::string::npos, out.find("[DEBUG] size of TargetIDMap1 = 1\n"));
    EXPECT_NE(std::string::npos, out.find("[DEBUG] size of TargetIDMap2 = 1\n"));
    EXPECT_NE(std::string::npos, out.find("[DEBUG] Core1 netlist running normally.\n"));
    EXPECT_NE(std::string::npos, out.find("[DEBUG] [EXTMEM] Core 2 returns: 12\n"));
    EXPECT_EQ(35u, data->get_data_to_ulong("/CPU/PMDA/Used/2"));
    EXPECT_EQ(40u, data->get_data_to_ulong("/CPU/DMDA/Used/1"));
    startThread();

    const auto answer = frontEnd.send(DravikCommand_Set, C_Gain.key, -12);
    ASSERT_TRUE(answer.arrived);
    EXPECT_EQ(DSP_MSG_DONE, answer.result);
    EXPECT_EQ(-12, data->get_data_to_int(C_Gain.key));
    ASSERT_TRUE(eventually([&] { return core(0).parameter(word0Of(C_Gain.packed()), word1Of(C_Gain.packed())).has_value(); }));
    EXPECT_EQ(static_cast<uint32_t>(-12), *core(0).parameter(word0Of(C_Gain.packed()), word1Of(C_Gain.packed())));
    EXPECT_EQ(0, dsp->get_write_err_count());

    // The signal path moves the meter on core 2 and the gain on core 1; polling brings both
    // into the data model, where listeners see the change.
    std::atomic<int> notified{0};
    data->enable_listeners();
    data->set_listener(C_Meter.key, [&](const std::string&, const DataModelValue&) { ++notified; });
    core(1).setParameter(word0Of(C_Meter.packed()), word1Of(C_Meter.packed()), 77);
    core(0).setParameter(word0Of(C_Gain.packed()), word1Of(C_Gain.packed()), 5);
    dsp->add_static_subscription(C_Gain.key);
    dsp->add_dynamic_subscription(C_Meter.key);
    dsp->enable_subscription();
    EXPECT_TRUE(eventually([&] { return data->get_data_to_int(C_Meter.key) == 77; }));
    EXPECT_TRUE(eventually([&] { return data->get_data_to_int(C_Gain.key) == 5; }));
    EXPECT_GE(notified.load(), 1);

    // A read is answered from the data model, not from the core at that moment.
    dsp->disable_subscription();
    dsp->wait_for_idle();
    core(1).setParameter(word0Of(C_Meter.packed()), word1Of(C_Meter.packed()), 99);
    const auto read = frontEnd.send(DravikCommand_Get, C_Meter.key);
    EXPECT_EQ(DSP_MSG_DONE, read.result);
    EXPECT_EQ(DataModelValue(77), read.value);
}

TEST_F(DspMsgHandlerTest, ReadIsAnsweredOnTheCallersThreadOnlyWithNothingQueuedBeforeIt)
{
    ASSERT_NO_FATAL_FAILURE(runNetlist({C_Gain}));

    // The thread is not running yet: a write waits in the queue, and a read dispatched after
    // it must not pass it by.
    DataModelValue written(-7);
    ASSERT_EQ(DISPATCH_QUEUED, frontEnd.dispatch(SET_DATA_NOTIFY, MsgCallback(), DravikCommand_Set, C_Gain.key, written));
    std::atomic<bool> answered{false};
    std::mutex lock;
    DataModelValue read;
    ASSERT_EQ(DISPATCH_QUEUED, frontEnd.dispatch_read(
                                   [&](std::unique_ptr<Msg>& msg) {
                                       std::lock_guard<std::mutex> guard(lock);
                                       read = msg->value;
                                       answered = true;
                                   },
                                   DravikCommand_Get, C_Gain.key));
    EXPECT_FALSE(answered.load()) << "answered ahead of the queued write";
    startThread();
    ASSERT_TRUE(eventually([&] { return answered.load(); }));
    {
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_EQ(DataModelValue(-7), read);
    }

    // Idle with an empty queue: the read is answered before the dispatch returns, on the
    // caller's thread, with what the data model holds. (The thread may be finishing a pass
    // when a read comes; that read goes through the queue, so the test asks again.)
    const auto answeredHere = [&] {
        const auto caller = std::this_thread::get_id();
        auto here = std::make_shared<std::atomic<bool>>(false);
        auto value = std::make_shared<DataModelValue>();
        auto result = std::make_shared<int32_t>(-1);
        const int status = frontEnd.dispatch_read(
            [caller, here, value, result](std::unique_ptr<Msg>& msg) {
                if (std::this_thread::get_id() != caller)
                    return;
                *value = msg->value;
                *result = msg->result;
                here->store(true);
            },
            DravikCommand_Get, C_Gain.key);
        return status == DISPATCH_QUEUED && here->load() && *value == DataModelValue(-7) && *result == DSP_MSG_DONE;
    };
    EXPECT_TRUE(eventually(answeredHere));

    // A write dispatched plainly never is: it is carried out by the handler's thread (only
    // dispatch_write may carry one out on the caller's thread).
    std::atomic<bool> wroteHere{false};
    std::atomic<bool> wrote{false};
    const auto caller = std::this_thread::get_id();
    DataModelValue next(9);
    ASSERT_EQ(DISPATCH_QUEUED, frontEnd.dispatch(
                                   SET_DATA_NOTIFY,
                                   [&](std::unique_ptr<Msg>&) {
                                       wroteHere = std::this_thread::get_id() == caller;
                                       wrote = true;
                                   },
                                   DravikCommand_Set, C_Gain.key, next));
    ASSERT_TRUE(eventually([&] { return wrote.load(); }));
    EXPECT_FALSE(wroteHere.load());
    EXPECT_EQ(9, data->get_data_to_int(C_Gain.key));
}

TEST_F(DspMsgHandlerTest, WriteIsCarriedOutOnTheCallersThreadOnlyWithNothingQueuedBeforeIt)
{
    ASSERT_NO_FATAL_FAILURE(runNetlist({C_Gain}));
    const uint32_t word0 = word0Of(C_Gain.packed());
    const uint32_t word1 = word1Of(C_Gain.packed());

    // The thread is not running yet: a write waits in the queue, and a write of the same key
    // dispatched after it must neither pass it nor be passed by it.
    DataModelValue first(-7);
    ASSERT_EQ(DISPATCH_QUEUED, frontEnd.dispatch(SET_DATA_NOTIFY, MsgCallback(), DravikCommand_Set, C_Gain.key, first));
    std::atomic<bool> answered{false};
    DataModelValue second(4);
    ASSERT_EQ(DISPATCH_QUEUED, frontEnd.dispatch_write(
                                   SET_DATA_NOTIFY, [&](std::unique_ptr<Msg>&) { answered = true; }, DravikCommand_Set,
                                   C_Gain.key, second));
    EXPECT_FALSE(answered.load()) << "carried out ahead of the queued write";
    EXPECT_EQ(0, data->get_data_to_int(C_Gain.key));
    startThread();
    ASSERT_TRUE(eventually([&] { return answered.load(); }));
    EXPECT_EQ(4, data->get_data_to_int(C_Gain.key));
    ASSERT_TRUE(eventually([&] { return core(0).parameter(word0, word1) == std::optional<uint32_t>(4u); }));

    // Idle with an empty queue: the write is stored, sent to the core and answered before the
    // dispatch returns, on the caller's thread. (The thread may be finishing a pass when a
    // write comes; that write goes through the queue, so the test writes again.)
    int next = 10;
    const auto carriedOutHere = [&] {
        const auto caller = std::this_thread::get_id();
        auto here = std::make_shared<std::atomic<bool>>(false);
        auto result = std::make_shared<int32_t>(-1);
        DataModelValue value(++next);
        const int status = frontEnd.dispatch_write(
            SET_DATA_NOTIFY,
            [caller, here, result](std::unique_ptr<Msg>& msg) {
                if (std::this_thread::get_id() != caller)
                    return;
                *result = msg->result;
                here->store(true);
            },
            DravikCommand_Set, C_Gain.key, value);
        return status == DISPATCH_QUEUED && here->load() && *result == DSP_MSG_DONE;
    };
    ASSERT_TRUE(eventually(carriedOutHere));
    EXPECT_EQ(next, data->get_data_to_int(C_Gain.key));
    ASSERT_TRUE(eventually([&] { return core(0).parameter(word0, word1) == std::optional<uint32_t>(uint32_t(next)); }));
    EXPECT_EQ(0, dsp->get_write_err_count());

    // Any other command, and every write while no netlist runs, goes to the thread.
    const auto caller = std::this_thread::get_id();
    const auto servedBy = [&](OrvaneDravikCommandID cmd, DataModelValue value) {
        auto done = std::make_shared<std::atomic<bool>>(false);
        auto here = std::make_shared<std::atomic<bool>>(false);
        auto result = std::make_shared<std::atomic<int32_t>>(-1);
        EXPECT_EQ(DISPATCH_QUEUED, frontEnd.dispatch_write(
                                       SET_DATA_NOTIFY,
                                       [caller, done, here, result](std::unique_ptr<Msg>& msg) {
                                           here->store(std::this_thread::get_id() == caller);
                                           result->store(msg->result);
                                           done->store(true);
                                       },
                                       cmd, C_Gain.key, value));
        EXPECT_TRUE(eventually([&] { return done->load(); }));
        return std::make_pair(here->load(), result->load());
    };
    EXPECT_EQ(std::make_pair(false, int32_t(DSP_MSG_UNSUPPORTED)), servedBy(DravikCommand_Upload, DataModelValue(3)));
    dsp->clear_user_data();
    data->create(C_Gain.key, -1000, 1000, 0, DATA_NUMBER, false, CREATION_NETLIST, HANDLER_DSP);
    EXPECT_EQ(std::make_pair(false, int32_t(DSP_MSG_NOT_READY)), servedBy(DravikCommand_Set, DataModelValue(5)));
}

TEST_F(DspMsgHandlerTest, TheThreadLooksAtItsQueueEveryFewMillisecondsAndPollsOnceANetlistRuns)
{
    boot();
    loadNetlist({C_Gain});
    core(0).setParameter(word0Of(C_Gain.packed()), word1Of(C_Gain.packed()), 5);
    dsp->add_static_subscription(C_Gain.key);
    dsp->enable_subscription();
    startThread();
    ASSERT_FALSE(dsp->is_netlist_ok());
    ASSERT_TRUE(eventually([&] { return voluntarySwitches("DSP") >= 0; }));

    // No message and nothing to poll: the thread still looks at its queue at most 3 ms apart.
    const long before = voluntarySwitches("DSP");
    EXPECT_TRUE(eventually([&] { return voluntarySwitches("DSP") - before >= 10; }))
        << "the thread waited for a message without a time limit";
    EXPECT_EQ(0, data->get_data_to_int(C_Gain.key));

    // The netlist comes to run: the polls start without a message.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(dsp->verify_netlist());
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(eventually([&] { return data->get_data_to_int(C_Gain.key) == 5; }));
}

TEST_F(DspMsgHandlerTest, MessagesBeforeVerificationAreAnsweredAsFailedAndLeaveNoTrace)
{
    boot();
    loadNetlist({C_Gain});
    startThread();
    const size_t before = core(0).commandCount();
    const auto answer = frontEnd.send(DravikCommand_Set, C_Gain.key, 44);
    ASSERT_TRUE(answer.arrived);
    EXPECT_EQ(DSP_MSG_NOT_READY, answer.result);
    EXPECT_EQ(DataModelValue(44), answer.value) << "the sender sees its own value";
    EXPECT_EQ(0, data->get_data_to_int(C_Gain.key));
    // A read needs no core: it is answered from the data model all the same.
    const auto read = frontEnd.send(DravikCommand_Get, C_Gain.key);
    EXPECT_EQ(DSP_MSG_DONE, read.result);
    EXPECT_EQ(DataModelValue(0), read.value);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(before, core(0).commandCount());
}

TEST_F(DspMsgHandlerTest, SetIntoAFullRingIsAnsweredAsFailedAndCounted)
{
    boot();
    loadNetlist({C_Gain});
    ASSERT_TRUE(dsp->verify_netlist());
    startThread();
    core(0).setFault(SharcFault::StallCommands, true);
    const comm_cmd_struct filler = command(packCommand(3, 0, 0, 1), 0, true);
    while (dsp->write(0, false, filler))
    {
    }
    const auto answer = frontEnd.send(DravikCommand_Set, C_Gain.key, 17);
    EXPECT_EQ(DSP_MSG_NOT_SENT, answer.result);
    EXPECT_EQ(1, dsp->get_write_err_count());
    EXPECT_EQ(17, data->get_data_to_int(C_Gain.key)) << "the value stays stored";

    core(0).setFault(SharcFault::StallCommands, false);
    ASSERT_TRUE(eventually([&] { return dsp->write(0, false, filler); }));
    const auto next = frontEnd.send(DravikCommand_Set, C_Gain.key, 18);
    EXPECT_EQ(DSP_MSG_DONE, next.result);
    EXPECT_EQ(1, dsp->get_write_err_count());
}

TEST_F(DspMsgHandlerTest, ValueOutsideTheRangeIsAnsweredAsRefused)
{
    boot();
    loadNetlist({C_Gain});
    ASSERT_TRUE(dsp->verify_netlist());
    startThread();
    ASSERT_EQ(DSP_MSG_DONE, frontEnd.send(DravikCommand_Set, C_Gain.key, 10).result);
    const auto answer = frontEnd.send(DravikCommand_Set, C_Gain.key, 5000);
    EXPECT_EQ(DSP_MSG_REFUSED, answer.result);
    EXPECT_EQ(10, data->get_data_to_int(C_Gain.key));
}

// Such a write cannot come through however long it waits: it is answered at once, for the
// thread that carries it serves every other DSP message and poll meanwhile.
TEST_F(DspMsgHandlerTest, KeyWithoutNetlistCommandIsAnsweredAsNotSentWithoutWaiting)
{
    boot();
    loadNetlist({C_Gain});
    ASSERT_TRUE(dsp->verify_netlist());
    data->create("/DSP/Orphan_0/1/5/0/0/0", -10, 10, 0, DATA_NUMBER, false, CREATION_NETLIST, HANDLER_DSP);
    startThread();
    ASSERT_TRUE(eventually([&] { return voluntarySwitches("DSP") >= 0; }));
    for (int n = 1; n <= 3; ++n)
    {
        const long sleepsBefore = voluntarySwitches("DSP");
        const auto sent = std::chrono::steady_clock::now();
        const auto answer = frontEnd.send(DravikCommand_Set, "/DSP/Orphan_0/1/5/0/0/0", n);
        const long tookMs = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent).count());
        EXPECT_EQ(DSP_MSG_NOT_SENT, answer.result);
        EXPECT_EQ(n, dsp->get_write_err_count());
        EXPECT_EQ(n, data->get_data_to_int("/DSP/Orphan_0/1/5/0/0/0")) << "the value stays stored";
        // Each retry is a sleep of the thread and at least a millisecond: neither came near
        // the retry budget. (The thread sleeps a few times between messages of its own.)
        EXPECT_LT(voluntarySwitches("DSP") - sleepsBefore, DspMsgHandler::C_FullRingRetries / 10) << "it was retried";
        EXPECT_LT(tookMs, DspMsgHandler::C_FullRingRetries);
    }
}

// A ring that is full for a moment mends itself as the core runs: the write waits for room
// (within its retry budget) and goes through.
TEST_F(DspMsgHandlerTest, SetIntoARingFullForAMomentGoesThroughOnceTheCoreMakesRoom)
{
    boot();
    loadNetlist({C_Gain});
    ASSERT_TRUE(dsp->verify_netlist());
    startThread();
    ASSERT_TRUE(eventually([&] { return voluntarySwitches("DSP") >= 0; }));
    core(0).setFault(SharcFault::StallCommands, true);
    const comm_cmd_struct filler = command(packCommand(3, 0, 0, 1), 0, true);
    while (dsp->write(0, false, filler))
    {
    }
    std::atomic<bool> answered{false};
    std::atomic<int32_t> result{-1};
    DataModelValue value(21);
    ASSERT_EQ(DISPATCH_QUEUED, frontEnd.dispatch(
                                   SET_DATA_NOTIFY,
                                   [&](std::unique_ptr<Msg>& msg) {
                                       result = msg->result;
                                       answered = true;
                                   },
                                   DravikCommand_Set, C_Gain.key, value));
    // The value is stored before it is sent; from then on the thread sleeps only while it
    // waits for room.
    ASSERT_TRUE(eventually([&] { return data->get_data_to_int(C_Gain.key) == 21; }));
    const long sleeping = voluntarySwitches("DSP");
    ASSERT_TRUE(eventually([&] { return answered.load() || voluntarySwitches("DSP") >= sleeping + 3; }));
    EXPECT_FALSE(answered.load()) << "answered before the core made room";
    core(0).setFault(SharcFault::StallCommands, false);
    ASSERT_TRUE(eventually([&] { return answered.load(); }));
    EXPECT_EQ(DSP_MSG_DONE, result.load());
    EXPECT_EQ(0, dsp->get_write_err_count());
    const uint32_t word0 = word0Of(C_Gain.packed());
    const uint32_t word1 = word1Of(C_Gain.packed());
    EXPECT_TRUE(eventually([&] { return core(0).parameter(word0, word1) == std::optional<uint32_t>(21u); }));
}

TEST_F(DspMsgHandlerTest, WithTheDspBootOffMessagesWorkOnTheDataModelAlone)
{
    nDspBootMode = C_DspBootOff;
    boot();
    const size_t before = core(0).commandCount() + core(1).commandCount();
    loadNetlist({C_Gain});
    EXPECT_TRUE(dsp->is_netlist_ok()) << "nothing to verify without a DSP";
    EXPECT_TRUE(dsp->check_dsp_state(0));
    EXPECT_TRUE(dsp->check_dsp_usage(1, DSP_USAGE_DMDA));
    startThread();
    const auto answer = frontEnd.send(DravikCommand_Set, C_Gain.key, 7);
    EXPECT_EQ(DSP_MSG_DONE, answer.result);
    EXPECT_EQ(7, data->get_data_to_int(C_Gain.key));
    EXPECT_EQ(1, dsp->get_write_err_count()) << "no core took it";
    EXPECT_EQ(before, core(0).commandCount() + core(1).commandCount());
    EXPECT_EQ(0u, core(0).status());
}

TEST_F(DspMsgHandlerTest, TextValuesTravelAsBulkPackets)
{
    boot();
    loadNetlist({C_Gain, C_Label});
    ASSERT_TRUE(dsp->verify_netlist());
    startThread();
    const auto answer = frontEnd.send(DravikCommand_SetStr, C_Label.key, std::string("4142434400000001"));
    EXPECT_EQ(DSP_MSG_DONE, answer.result);
    ASSERT_TRUE(eventually([] { return !core(0).bulkRecords().empty(); }));
    const auto record = core(0).bulkRecords().front();
    EXPECT_EQ(word1Of(C_Label.packed()) | C_WriteFlag, record.word1);
    EXPECT_EQ((std::vector<uint32_t>{0x41424344u, 1u}), record.data);

    // With every slot busy the value stays stored and the sender learns it did not arrive.
    core(0).setFault(SharcFault::BusySlots, true);
    const std::vector<uint32_t> filler = {2, 1};
    for (int i = 0; i < 40; ++i)
        dsp->DspBlkXfer_Arm2DspTx(0, filler.data());
    testing::internal::CaptureStdout();
    const auto refused = frontEnd.send(DravikCommand_SetStr, C_Label.key, std::string("00000002"));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(DSP_MSG_NOT_SENT, refused.result);
    EXPECT_EQ("00000002", data->get_data_to_str(C_Label.key));
    EXPECT_NE(std::string::npos, out.find("[DEBUG] bulk xfer error\n"));
}

TEST_F(DspMsgHandlerTest, CommandsTheHandlerDoesNotCarryOutAreAnsweredAsFailed)
{
    boot();
    loadNetlist({C_Gain});
    ASSERT_TRUE(dsp->verify_netlist());
    startThread();
    EXPECT_EQ(DSP_MSG_UNSUPPORTED, frontEnd.send(DravikCommand_Upload, C_Gain.key).result);
    EXPECT_EQ(DSP_MSG_UNSUPPORTED, frontEnd.send(DravikCommand_Run, C_Gain.key).result);
}

TEST_F(DspMsgHandlerTest, ReadsAnswerTheStoredValueWhateverDataTheyCarryAndReachNoCore)
{
    boot();
    loadNetlist({C_Gain});
    ASSERT_TRUE(dsp->verify_netlist());
    data->set_data(SET_DATA_SILENT, C_Gain.key, -7);
    startThread();
    for (OrvaneDravikCommandID cmd : {DravikCommand_Get, DravikCommand_GetStr})
        for (const DataModelValue& carried : {DataModelValue(), DataModelValue(0), DataModelValue(std::string("0"))})
        {
            SCOPED_TRACE(std::to_string(cmd) + " \"" + DataModelContainer::variant_to_string(carried) + "\"");
            const auto read = frontEnd.send(cmd, C_Gain.key, carried);
            ASSERT_TRUE(read.arrived);
            EXPECT_EQ(DSP_MSG_DONE, read.result);
            EXPECT_EQ("-7", DataModelContainer::variant_to_string(read.value));
        }
    EXPECT_EQ(-7, data->get_data_to_int(C_Gain.key));
    EXPECT_FALSE(core(0).parameter(word0Of(C_Gain.packed()), word1Of(C_Gain.packed())).has_value())
        << "a read wrote to the core";
}

TEST_F(DspMsgHandlerTest, MasterMapKeepsAKeyWhileAnySubscriberHoldsIt)
{
    boot();
    loadNetlist({C_Gain, C_Meter});
    dsp->add_dynamic_subscription("/DSP/NotInNetlist/1/1/0/0/0");
    dsp->add_frontpanel_subscription("/DSP/NotInNetlist/1/1/0/0/0");
    EXPECT_EQ(0u, dsp->master_map_size()) << "keys without a netlist command are not polled";

    dsp->add_dynamic_subscription(C_Gain.key);
    dsp->add_thirdparty_subscription(C_Gain.key);
    testing::internal::CaptureStdout();
    dsp->remove_dynamic_subscription(C_Gain.key);
    EXPECT_EQ(1u, dsp->master_map_size()) << "the text-control client still holds it";
    dsp->remove_thirdparty_subscription(C_Gain.key);
    EXPECT_EQ(0u, dsp->master_map_size());

    dsp->add_frontpanel_subscription(C_Meter.key);
    dsp->add_dynamic_subscription(C_Meter.key);
    dsp->remove_dynamic_subscription(C_Meter.key);
    dsp->add_dynamic_subscription(C_Gain.key);
    dsp->remove_dynamic_subscription(C_Gain.key);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(1u, dsp->master_map_size()) << "the front panel keeps it";
    EXPECT_EQ(std::string::npos, out.find("dyn sub master map erased" + C_Meter.key));
    EXPECT_NE(std::string::npos, out.find("[DEBUG] dyn sub master map erased" + C_Gain.key + "\n")) << out;

    dsp->add_static_subscription(C_Gain.key);
    EXPECT_EQ(1u, dsp->get_static_map().size());
    dsp->clear_subscriptions();
    EXPECT_EQ(0u, dsp->master_map_size());
    EXPECT_TRUE(dsp->get_static_map().empty());
}

TEST_F(DspMsgHandlerTest, HardwareSubscriptionSendsTheKeysValueAndStoresTheAnswer)
{
    boot();
    const std::string key = "/Dev/Hw/Level";
    data->create(key, DataModelULong(0), DataModelULong(100000), DataModelULong(9), DATA_NUMBER, false,
                 CREATION_MODEL_TABLE, HANDLER_DSP);
    const comm_cmd_struct hw = command(packCommand(C_SystemModule, 4, 0, 40), 0, false);
    dsp->add_hardware_subscription(key, 1, hw);
    loadNetlist({C_Gain});
    ASSERT_TRUE(dsp->verify_netlist());
    core(1).setParameter(hw.word0, hw.word1, 4321);
    const size_t before = core(1).commandCount();
    startThread();
    dsp->enable_subscription();
    ASSERT_TRUE(eventually([&] { return data->get_data_to_ulong(key) == 4321u; }));
    const auto taken = core(1).commandsTaken();
    ASSERT_GT(taken.size(), before);
    EXPECT_EQ(hw.word1, taken[before].word1);
    EXPECT_EQ(9u, taken[before].value) << "the request carries the key's value";
    EXPECT_EQ(VALUE_ULONG, data->get_data(key).which());

    // A user-data clear keeps the hardware subscriptions and drops the netlist.
    dsp->disable_subscription();
    dsp->clear_user_data();
    EXPECT_FALSE(dsp->is_netlist_ok());
    EXPECT_FALSE(data->is_exist(C_Gain.key));
    EXPECT_FALSE(dsp->send_to_dsp(false, true, C_Gain.key, 1));
    EXPECT_TRUE(data->is_exist(key));
    loadNetlist({});
    testing::internal::CaptureStdout();
    EXPECT_TRUE(dsp->verify_netlist());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("[DEBUG] size of hardware map = 1\n"));
    EXPECT_NE(std::string::npos, out.find("[DEBUG] size of static map = 0\n"));
}

TEST_F(DspMsgHandlerTest, PerformingSubscriptionIsTrueExactlyWhileAPollingCycleRuns)
{
    boot();
    const std::string key = "/Dev/Hw/Level";
    data->create(key, DataModelULong(0), DataModelULong(100000), DataModelULong(9), DATA_NUMBER, false,
                 CREATION_MODEL_TABLE, HANDLER_DSP);
    dsp->add_hardware_subscription(key, 1, command(packCommand(C_SystemModule, 4, 0, 40), 0, false));
    loadNetlist({C_Gain});
    ASSERT_TRUE(dsp->verify_netlist());
    EXPECT_FALSE(dsp->is_performing_subscription());

    // A listener that holds the data model's lock holds the cycle where its request phase
    // reads the hardware key's value from the data model.
    std::mutex gate;
    std::condition_variable opened;
    bool open = false;
    bool holding = false;
    data->set_listener(C_Gain.key, [&](const std::string&, const DataModelValue&) {
        std::unique_lock<std::mutex> lock(gate);
        holding = true;
        opened.notify_all();
        opened.wait(lock, [&] { return open; });
    });
    data->enable_listeners();
    std::thread writer([&] { data->set_data(SET_DATA_NOTIFY, C_Gain.key, 7); });
    {
        std::unique_lock<std::mutex> lock(gate);
        ASSERT_TRUE(eventually(opened, lock, [&] { return holding; }));
    }
    startThread();
    dsp->enable_subscription();
    EXPECT_TRUE(eventually([&] { return dsp->is_performing_subscription(); }));
    {
        std::lock_guard<std::mutex> lock(gate);
        open = true;
        opened.notify_all();
    }
    writer.join();

    // Between cycles it is false: once polling is off and the thread is between passes.
    dsp->disable_subscription();
    dsp->wait_for_idle();
    EXPECT_FALSE(dsp->is_performing_subscription());
}

TEST_F(DspMsgHandlerTest, FirstVerificationRecordsFailuresLaterOnesOnlyLogThem)
{
    boot();
    core(1).setUnanswered(C_ParamExtMemUsage, true);
    loadNetlist({C_Gain});
    testing::internal::CaptureStdout();
    EXPECT_TRUE(dsp->verify_netlist()) << "usage failures do not stop the netlist";
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("[DEBUG] Core2 usage failed.\n"));
    EXPECT_EQ(0x80, dsp->get_verification_result());
    EXPECT_EQ(std::string::npos, daemonLog().find("Netlist loading result")) << "the boot log writes it";

    EXPECT_FALSE(dsp->log_dsp_verification_result());
    EXPECT_NE(std::string::npos, daemonLog().find("<ERROR>: \tDSP verification error: 0x80\n"));

    core(1).setUnanswered(C_ParamExtMemUsage, false);
    core(0).setFault(SharcFault::RejectNetlist, true);
    loadNetlist({C_Gain});
    EXPECT_FALSE(dsp->verify_netlist());
    EXPECT_FALSE(dsp->is_netlist_ok());
    EXPECT_EQ(0x80, dsp->get_verification_result()) << "only the first verification sets the bits";
    const std::string log = daemonLog();
    EXPECT_EQ(2u, [&] {
        size_t n = 0;
        for (size_t at = log.find("DSP verification error: 0x80"); at != std::string::npos;
             at = log.find("DSP verification error: 0x80", at + 1))
            ++n;
        return n;
    }());
}

TEST_F(DspMsgHandlerTest, CleanVerificationLogsTheUsageOfBothCores)
{
    core(0).setUsage(DSP_USAGE_PMDA, 51);
    core(1).setUsage(DSP_USAGE_EXTMEM, 7);
    boot();
    loadNetlist({C_Gain});
    ASSERT_TRUE(dsp->verify_netlist());
    EXPECT_EQ(8, board.watchdogRefreshes.load()) << "refreshed after each of the eight queries";
    EXPECT_TRUE(dsp->log_dsp_verification_result());
    const std::string log = daemonLog();
    EXPECT_NE(std::string::npos, log.find(": Netlist loading result ...\n"));
    EXPECT_NE(std::string::npos, log.find(": \tPMDA core 1 usage: 51  PMDA core 2 usage: 35\n"));
    EXPECT_NE(std::string::npos, log.find(": \tDMDA core 1 usage: 40  DMDA core 2 usage: 40\n"));
    EXPECT_NE(std::string::npos, log.find(": \tEXTMEM core 1 usage: 12  EXTMEM core 2 usage: 7\n"));
}

TEST_F(DspMsgHandlerTest, StateCheckReportsWhatTheCoreAnswers)
{
    boot();
    core(1).setFault(SharcFault::RejectNetlist, true);
    loadNetlist({});
    testing::internal::CaptureStdout();
    EXPECT_TRUE(dsp->check_dsp_state(0));
    EXPECT_FALSE(dsp->check_dsp_state(1));
    core(1).setFault(SharcFault::Silent, true);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(dsp->check_dsp_state(1));
    const auto took = std::chrono::steady_clock::now() - start;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("[DEBUG] Checking Core1 state.\n"));
    EXPECT_NE(std::string::npos, out.find("[DEBUG] Core2 is in reset state (nothing loaded).\n"));
    EXPECT_NE(std::string::npos, out.find("[DEBUG] Core2 netlist failed.\n"));
    // The check gives up after a fixed number of short polls (about 2.5 s on an idle
    // machine, longer on a loaded one); a form that waits for the answer for good does not end.
    EXPECT_LT(took, scaled(C_WaitLimit));
}

TEST_F(DspMsgHandlerTest, MemoryTestRunsOnlyInItsBootMode)
{
    core(1).setMemoryTest(0xBEEF, 30);
    boot();
    const size_t before = core(1).commandCount();
    EXPECT_EQ(-1, dsp->start_mem_test());
    EXPECT_EQ(before, core(1).commandCount());

    nDspBootMode = C_DspBootMemoryTest;
    testing::internal::CaptureStdout();
    EXPECT_EQ(0xBEEF, dsp->start_mem_test());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("[DEBUG] Starting DSP Memory Test ...\n"));
    EXPECT_NE(std::string::npos, out.find("[DEBUG] DSP Mem Test result: 48879\n"));
}

TEST_F(DspMsgHandlerTest, EchoCancellerTestDataGoesOutAndComesBack)
{
    boot();
    const Param aec1{"/DSP/AECADI_0/17/1/255/0/50", 1, 0, 17, 255, 0, 50};
    loadNetlist({C_Gain, aec1});
    testing::internal::CaptureStdout();
    ASSERT_TRUE(dsp->verify_netlist());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("[DEBUG] ADI AEC core1 dynamic mod # = 17\n"));
    EXPECT_EQ(std::string::npos, out.find("ADI AEC core2"));

    const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    ASSERT_TRUE(dsp->adi_aec_test_tx(0, false, bytes, static_cast<uint32_t>(bytes.size())));
    std::vector<uint32_t> buffer(C_BulkSlotBytes / 4);
    EXPECT_EQ(9, dsp->adi_aec_test_rx(0, buffer.data()));
    EXPECT_EQ(0x04030201u, buffer[9]) << "data words are little-endian";
    EXPECT_EQ(0x08070605u, buffer[10]);
    const auto record = core(0).bulkRecords().back();
    const uint64_t testData = packCommand(17, 255, 0, 50);
    EXPECT_EQ(word1Of(testData) | C_WriteFlag, record.word1);
    EXPECT_EQ(2u, record.data.size()) << "the ninth byte is not a whole word";

    EXPECT_FALSE(dsp->adi_aec_test_tx(2, false, bytes, 9));
    EXPECT_FALSE(dsp->adi_aec_test_tx(0, false, std::vector<uint8_t>((C_BulkMaxWords - 8) * 4), 0))
        << "test data longer than a slot is refused";

    core(0).queueDsp2ArmPacket({9, 2, 7, 0, 0, 4, 0, 0, 0});
    EXPECT_EQ(0, dsp->adi_aec_test_rx(0, buffer.data())) << "a packet of another type carries no reply";
    EXPECT_EQ(0, dsp->adi_aec_test_rx(1, buffer.data()));

    const size_t before0 = core(0).commandCount();
    const size_t before1 = core(1).commandCount();
    testing::internal::CaptureStdout();
    dsp->adi_aec_reset_aec();
    dsp->adi_aec_reset_tune(0);
    dsp->adi_aec_reset_tune(1);
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("[DEBUG] Off-hook - reset ADI AEC\n"));
    ASSERT_TRUE(eventually([&] { return core(0).commandCount() >= before0 + 2; }));
    const auto taken = core(0).commandsTaken();
    EXPECT_EQ(8, parameterOf(taken[before0].word0, taken[before0].word1));
    EXPECT_EQ(49, parameterOf(taken[before0 + 1].word0, taken[before0 + 1].word1));
    EXPECT_EQ(1u, taken[before0].value);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(before1, core(1).commandCount()) << "core 2 has no echo canceller: nothing is sent";
}
} // namespace
