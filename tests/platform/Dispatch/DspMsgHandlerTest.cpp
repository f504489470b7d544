#include "DataModel/DataModelContainer.h"
#include "Dispatch/DspMsgHandler.h"
#include "Dispatch/MsgDispatcher.h"
#include "Dispatch/MsgResponder.h"
#include "Services/DravikNetwork.h"
#include "protocol/XDravikMessage.h"
#include "support/SharcTestBoard.h"
#include "ThreadWakeups.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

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
        parameters and create their keys. Each image buffer holds four bytes beyond the length
        it is loaded with, as the netlist file's sections do. */
    void loadNetlist(const std::vector<Param>& params, const std::vector<uint8_t>& image1 = {1, 2, 3, 4, 0, 0, 0, 0},
                     const std::vector<uint8_t>& image2 = {5, 6, 7, 8, 0, 0, 0, 0}, int length2 = 4)
    {
        const size_t before0 = core(0).commandCount();
        const size_t before1 = core(1).commandCount();
        const int length1 = static_cast<int>(image1.size()) - 4;
        dsp->init_netlist(image1.data(), length1, image2.data(), length2);
        // Each core takes its image (a header, then one word more than the header counts) from
        // its ring on a thread of its own, in its own time: what a test counts or checks next
        // must not race with that.
        if (nDspBootMode != C_DspBootOff)
        {
            ASSERT_TRUE(eventually([&] {
                return core(0).commandCount() >= before0 + 2 + length1 / 4
                       && core(1).commandCount() >= before1 + 2 + static_cast<size_t>(length2) / 4;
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
        std::vector<uint8_t> buffer;
        int length;
        uint32_t header;
        std::vector<uint32_t> words;
    };
    // One word more than the header counts: the four bytes that follow the counted words,
    // the length's remainder and what the buffer holds after it.
    const Case cases[] = {
        {{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0xA1, 0xA2, 0xA3, 0xA4}, 8, 2,
         {0x11223344u, 0x55667788u, 0xA1A2A3A4u}},
        {{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xB1, 0xB2}, 10, 2,
         {0x11223344u, 0x55667788u, 0x99AAB1B2u}},
        {{0xAB, 0xC1, 0xC2, 0xC3}, 1, 0, {0xABC1C2C3u}},
    };
    const uint64_t load = packCommand(C_SystemModule, 0, 0, C_ParamNetlistLoad);
    for (const auto& c : cases)
    {
        const size_t before = core(1).commandCount();
        loadNetlist({}, {9, 9, 9, 9, 0, 0, 0, 0}, c.buffer, c.length);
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

// The front end's writes and reads, sent while the thread waits with nothing queued, are each
// carried out by the handler's thread: a write's listeners run there, never on the asking one.
TEST_F(DspMsgHandlerTest, TheFrontEndsRequestsAreCarriedOutOnTheHandlersThread)
{
    ASSERT_NO_FATAL_FAILURE(runNetlist({C_Gain}));
    startThread();
    std::mutex lock;
    std::vector<std::thread::id> listenedOn;
    data->enable_listeners();
    data->set_listener(C_Gain.key, [&](const std::string&, const DataModelValue&) {
        std::lock_guard<std::mutex> guard(lock);
        listenedOn.push_back(std::this_thread::get_id());
    });

    DravikNetwork network;
    const auto ask = [&](OrvaneDravikCommandID command, const std::string& value) {
        std::unique_ptr<XDravikMessage> reply;
        if (command == DravikCommand_Get || command == DravikCommand_Set)
            reply.reset(new XDravikNumericMessage());
        reply->XinitializeMessage(DravikCommand_Ok);
        testing::internal::CaptureStdout();
        network.XProcessTCPCommandTarget(command, C_Gain.key.data(), static_cast<uint32_t>(C_Gain.key.size()),
                                         value.data(), static_cast<uint32_t>(value.size()), reply.get());
        testing::internal::GetCapturedStdout();
        return reply->XgetMessageResultCode();
    };
    const auto asker = std::this_thread::get_id();
    for (int i = 1; i <= 10; ++i)
    {
        // Between two requests the thread has worked its queue off and waits.
        ASSERT_TRUE(eventually([&] { return dsp->is_empty(); }));
        dsp->wait_for_idle();
        EXPECT_EQ(DSP_MSG_DONE, ask(DravikCommand_Set, std::to_string(i)));
        EXPECT_EQ(i, data->get_data_to_int(C_Gain.key));
        EXPECT_EQ(DSP_MSG_DONE, ask(DravikCommand_Get, "0"));
    }
    std::lock_guard<std::mutex> guard(lock);
    ASSERT_EQ(10u, listenedOn.size());
    for (const auto& id : listenedOn)
        EXPECT_NE(asker, id) << "a write was carried out on the asking thread";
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
    // A read too is answered unchanged: the data model is not read.
    data->set_data(SET_DATA_SILENT, C_Gain.key, 3);
    const auto read = frontEnd.send(DravikCommand_Get, C_Gain.key);
    EXPECT_EQ(DSP_MSG_NOT_READY, read.result);
    EXPECT_EQ(VALUE_BLANK, read.value.which());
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
        const auto answer = frontEnd.send(DravikCommand_Set, "/DSP/Orphan_0/1/5/0/0/0", n);
        EXPECT_EQ(DSP_MSG_NOT_SENT, answer.result);
        EXPECT_EQ(n, dsp->get_write_err_count());
        EXPECT_EQ(n, data->get_data_to_int("/DSP/Orphan_0/1/5/0/0/0")) << "the value stays stored";
        // A retry would be a sleep of the thread. (It sleeps a few times between messages of
        // its own.)
        EXPECT_LT(voluntarySwitches("DSP") - sleepsBefore, 25) << "it was retried";
    }
}

// A write is sent once, without blocking: a ring that is full when it comes leaves the value
// stored and not sent, also when the core makes room a moment later.
TEST_F(DspMsgHandlerTest, SetIntoARingFullForAMomentIsNotSentAgainOnceTheCoreMakesRoom)
{
    boot();
    loadNetlist({C_Gain});
    ASSERT_TRUE(dsp->verify_netlist());
    startThread();
    core(0).setFault(SharcFault::StallCommands, true);
    const size_t queued = core(0).commandCount();
    const comm_cmd_struct filler = command(packCommand(3, 0, 0, 1), 0, true);
    size_t fillers = 0;
    while (dsp->write(0, false, filler))
        ++fillers;
    std::atomic<bool> answered{false};
    std::atomic<int32_t> result{-1};
    DataModelValue value(21);
    ASSERT_TRUE(eventually([&] { return voluntarySwitches("DSP") >= 0; }));
    const long sleepsBefore = voluntarySwitches("DSP");
    ASSERT_EQ(DISPATCH_QUEUED, frontEnd.dispatch(
                                   SET_DATA_NOTIFY,
                                   [&](std::unique_ptr<Msg>& msg) {
                                       result = msg->result;
                                       answered = true;
                                   },
                                   DravikCommand_Set, C_Gain.key, value));
    // Answered while the core still takes nothing: the write did not wait for room.
    ASSERT_TRUE(eventually([&] { return answered.load(); }));
    // Waiting for room would be sleeps of the thread. (It sleeps a few times around a message
    // of its own.)
    EXPECT_LT(voluntarySwitches("DSP") - sleepsBefore, 25) << "the write waited for room";
    EXPECT_EQ(DSP_MSG_NOT_SENT, result.load());
    EXPECT_EQ(1, dsp->get_write_err_count());
    EXPECT_EQ(21, data->get_data_to_int(C_Gain.key)) << "the value stays stored";

    // The core runs again and works its ring off: the gain never came in it.
    core(0).setFault(SharcFault::StallCommands, false);
    ASSERT_TRUE(eventually([&] { return core(0).commandCount() >= queued + fillers; }));
    ASSERT_EQ(DSP_MSG_DONE, frontEnd.send(DravikCommand_Get, C_Gain.key).result);
    EXPECT_FALSE(core(0).parameter(word0Of(C_Gain.packed()), word1Of(C_Gain.packed())).has_value());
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

// The daemon makes its handler once; a test that clears it gets a new one, which maps the memory
// of the device root it finds and boots the cores in the boot mode of then.
TEST_F(DspMsgHandlerTest, AClearedHandlerIsMadeAgainOnTheMemoryAndBootModeOfThen)
{
    nDspBootMode = C_DspBootOff;
    boot();
    DspMsgHandler* first = dsp;
    EXPECT_FALSE(first->is_core_active(0));
    first->start(nullptr);
    // Its running thread is stopped with it.
    DspMsgHandler::ClearInstance();

    nDspBootMode = 0;
    testing::internal::CaptureStdout();
    dsp = DspMsgHandler::GetInstance();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(dsp->is_core_active(0));
    EXPECT_TRUE(dsp->is_core_active(1));
    EXPECT_EQ(C_StatusRunning, core(0).status());
    EXPECT_EQ("0410", dsp->get_dsp_version());
    DspMsgHandler::ClearInstance();
}

// A daemon started with the DSP boot off reads no core, but an earlier run may have left replies
// in a ring (its requests sent, the daemon gone before it collected them): the collect phase
// must still end, and the thread go on answering messages and waiting between its passes.
TEST_F(DspMsgHandlerTest, WithTheDspBootOffRepliesLeftInARingDoNotHoldTheThread)
{
    nDspBootMode = C_DspBootOff;
    boot();
    loadNetlist({C_Gain});
    ASSERT_TRUE(dsp->is_netlist_ok());
    testing::internal::CaptureStdout();
    SharcProbe ring;
    testing::internal::GetCapturedStdout();
    const uint32_t readIndex = ring.blockWord(0, C_ReplyReadIndexOffset);
    ring.setBlockWord(0, C_ReplyWriteIndexOffset, (readIndex + 3) % C_RingSlots);
    ASSERT_EQ(3, dsp->dsp_msg_available(0));
    dsp->add_static_subscription(C_Gain.key);
    dsp->enable_subscription();
    startThread();
    ASSERT_TRUE(eventually([&] { return voluntarySwitches("DSP") >= 0; }));

    // Several polling cycles, each request phase followed by a collect phase, with the thread
    // waiting for its queue between passes.
    const long before = voluntarySwitches("DSP");
    EXPECT_TRUE(eventually([&] { return voluntarySwitches("DSP") - before >= 3 * 4 * 2; }))
        << "the thread stopped waiting between its passes";
    const auto answer = frontEnd.send(DravikCommand_Set, C_Gain.key, 7);
    EXPECT_EQ(DSP_MSG_DONE, answer.result);
    EXPECT_EQ(7, data->get_data_to_int(C_Gain.key));
    EXPECT_EQ(3, dsp->dsp_msg_available(0)) << "a core that is not active is not read";

    // The ring emptied, so that a thread held in the phase could still be stopped.
    ring.setBlockWord(0, C_ReplyWriteIndexOffset, readIndex);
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

TEST_F(DspMsgHandlerTest, AGetAnswersTheStoredValueOtherReadsAreNotCarriedOutAndNoneReachesACore)
{
    boot();
    loadNetlist({C_Gain, C_Label});
    ASSERT_TRUE(dsp->verify_netlist());
    data->set_data(SET_DATA_SILENT, C_Gain.key, -7);
    data->set_data(SET_DATA_SILENT, C_Label.key, std::string("text"));
    startThread();
    for (const DataModelValue& carried : {DataModelValue(), DataModelValue(0), DataModelValue(std::string("0"))})
    {
        const std::string trace = "\"" + DataModelContainer::variant_to_string(carried) + "\"";
        const auto get = frontEnd.send(DravikCommand_Get, C_Gain.key, carried);
        EXPECT_EQ(DSP_MSG_DONE, get.result) << trace;
        EXPECT_EQ(DataModelValue(-7), get.value) << trace;

        // Text is not read back from the cores: a "GetStr" is answered as not carried out.
        testing::internal::CaptureStdout();
        const auto getStr = frontEnd.send(DravikCommand_GetStr, C_Label.key, carried);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(DSP_MSG_UNSUPPORTED, getStr.result) << trace;
        EXPECT_EQ(DataModelValue(true), getStr.value) << trace;
        EXPECT_EQ("[DEBUG] Bulk receive from DSP not yet implemented.\n", out) << trace;

        const auto download = frontEnd.send(DravikCommand_Download, C_Gain.key, carried);
        EXPECT_EQ(DSP_MSG_UNSUPPORTED, download.result) << trace;
        EXPECT_EQ(carried, download.value) << trace;
    }
    EXPECT_EQ(-7, data->get_data_to_int(C_Gain.key));
    EXPECT_EQ("text", data->get_data_to_str(C_Label.key));
    EXPECT_FALSE(core(0).parameter(word0Of(C_Gain.packed()), word1Of(C_Gain.packed())).has_value())
        << "a read wrote to the core";
    EXPECT_TRUE(core(0).bulkRecords().empty()) << "a read sent a bulk packet";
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

// A read phase takes a core's answers for as long as its answer ring holds any, also when the
// core keeps giving more than the ring holds at once: no send phase comes between them.
TEST_F(DspMsgHandlerTest, AReadPhaseTakesAnswersForAsLongAsTheCoreGivesThem)
{
    boot();
    // A hardware subscription on the first core makes every send phase write a command there.
    const std::string key = "/Dev/Hw/Level";
    data->create(key, DataModelULong(0), DataModelULong(100000), DataModelULong(9), DATA_NUMBER, false,
                 CREATION_MODEL_TABLE, HANDLER_DSP);
    dsp->add_hardware_subscription(key, 0, command(packCommand(C_SystemModule, 4, 0, 40), 0, false));
    loadNetlist({C_Gain});
    testing::internal::CaptureStdout();
    ASSERT_TRUE(dsp->verify_netlist());
    testing::internal::GetCapturedStdout();
    // From here on the test stands in for the first core in its answer ring.
    core(0).setFault(SharcFault::Silent, true);
    ASSERT_TRUE(eventually([&] { return dsp->dsp_msg_available(0) == 0; }));

    const int fd = ::open(root.child("dev/mem").getFullPathName().toRawUTF8(), O_RDWR);
    ASSERT_GE(fd, 0);
    void* mapped = ::mmap(nullptr, C_CommBlockLength, PROT_READ | PROT_WRITE, MAP_SHARED, fd,
                          static_cast<off_t>(C_CommBlockPhys[0]));
    ::close(fd);
    ASSERT_NE(mapped, MAP_FAILED);
    auto* block = static_cast<uint8_t*>(mapped);
    const auto answer = [&](int n) {
        const uint32_t w = loadShared(block, C_ReplyWriteIndexOffset) % C_RingSlots;
        uint8_t* slot = block + C_ReplyRingOffset + static_cast<size_t>(w) * sizeof(comm_cmd_struct);
        storeShared(slot, 0, word0Of(C_Gain.packed()));
        storeShared(slot, 4, word1Of(C_Gain.packed()));
        storeShared(slot, 8, static_cast<uint32_t>(n % 500 + 1));
        storeShared(block, C_ReplyWriteIndexOffset, (w + 1) % C_RingSlots);
    };

    // Each answer taken brings the next, until three rings' worth have come.
    constexpr int C_Answers = 3 * static_cast<int>(C_RingSlots);
    std::atomic<int> taken{0};
    std::atomic<bool> sentBetween{false};
    uint32_t commandsAtFirst = 0;
    data->enable_listeners();
    data->set_listener(C_Gain.key, [&](const std::string&, const DataModelValue&) {
        const int n = ++taken;
        const uint32_t commands = loadShared(block, C_CommandWriteIndexOffset);
        if (n == 1)
            commandsAtFirst = commands;
        else if (commands != commandsAtFirst)
            sentBetween = true;
        if (n < C_Answers)
            answer(n);
    });
    answer(0);
    startThread();
    dsp->enable_subscription();
    ASSERT_TRUE(eventually([&] { return taken.load() == C_Answers; }));
    EXPECT_FALSE(sentBetween.load());
    EXPECT_EQ((C_Answers - 1) % 500 + 1, data->get_data_to_int(C_Gain.key));
    dsp->disable_subscription();
    dsp->wait_for_idle();
    ::munmap(mapped, C_CommBlockLength);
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

// The query is sent without blocking; when it finds the ring full the check still runs its
// tries and takes an answer that comes meanwhile (here: one the core gave to a query asked
// before and left in its reply ring).
TEST_F(DspMsgHandlerTest, AStateQueryThatFindsTheRingFullStillTakesTheAnswerThatComes)
{
    boot();
    loadNetlist({});
    const comm_cmd_struct query = command(packCommand(C_SystemModule, 0, 0, C_ParamNetlistState), 0, false);
    ASSERT_TRUE(dsp->write(0, false, query));
    ASSERT_TRUE(eventually([&] { return dsp->dsp_msg_available(0) != 0; }));
    core(0).setFault(SharcFault::StallCommands, true);
    const comm_cmd_struct filler = command(packCommand(3, 0, 0, 1), 0, true);
    while (dsp->write(0, false, filler))
    {
    }
    testing::internal::CaptureStdout();
    const bool running = dsp->check_dsp_state(0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(running) << out;
    EXPECT_EQ("[DEBUG] Checking Core1 state.\n[DEBUG] Core1 netlist running normally.\n", out);
    core(0).setFault(SharcFault::StallCommands, false);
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
    // A marker behind whatever the resets put into core 2's ring: once the core has taken it,
    // it has taken everything before it.
    ASSERT_TRUE(dsp->write(1, false, command(packCommand(3, 0, 0, 1), 0, true)));
    ASSERT_TRUE(eventually([&] { return core(1).commandCount() >= before1 + 3; }));
    EXPECT_EQ(before1 + 3, core(1).commandCount());
    const auto taken1 = core(1).commandsTaken();
    ASSERT_GE(taken1.size(), 3u);
    // Core 2 has no echo canceller: it gets its reset and its reset-tune command all zero.
    for (size_t i = taken1.size() - 3; i < taken1.size() - 1; ++i)
    {
        EXPECT_EQ(0u, taken1[i].word0);
        EXPECT_EQ(0u, taken1[i].word1);
        EXPECT_EQ(0u, taken1[i].value);
    }
}
TEST_F(DspMsgHandlerTest, AnEchoCancellerResetWhileAnImageLoadsLeavesTheImageWhole)
{
    // Until a verification finds the canceller the resets are all zero, which is an image word
    // too: an off-hook during a netlist load must not put one into the image.
    boot();
    std::vector<uint8_t> image;
    for (int i = 0; i < 200 * 4 + 4; ++i)
        image.push_back(static_cast<uint8_t>(1 + i % 250));
    std::vector<uint32_t> expected;
    // The header counts 200 words; the word after them is sent too, and the core takes it as
    // no part of the image.
    for (size_t i = 0; i + 4 <= image.size() - 4; i += 4)
        expected.push_back(uint32_t(image[i]) << 24 | uint32_t(image[i + 1]) << 16 | uint32_t(image[i + 2]) << 8 |
                           image[i + 3]);
    const std::vector<uint8_t> small = {5, 6, 7, 8, 0, 0, 0, 0};
    std::atomic<bool> loaded{false};
    std::atomic<int> resets{0};
    testing::internal::CaptureStdout();
    std::thread offHook([&] {
        while (!loaded.load())
        {
            dsp->adi_aec_reset_aec();
            dsp->adi_aec_reset_tune(0);
            ++resets;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    dsp->init_netlist(image.data(), static_cast<int>(image.size()) - 4, small.data(), 4);
    loaded = true;
    offHook.join();
    testing::internal::GetCapturedStdout();
    ASSERT_GT(resets.load(), 10) << "the resets came while the image loaded";
    ASSERT_TRUE(eventually([&] { return core(0).netlistImage().size() == expected.size(); }));
    EXPECT_EQ(expected, core(0).netlistImage());
}
} // namespace
