// The data loader against handlers of the test's own (which record, answer late or never):
// which keys a load applies and with which command, that it waits for every answer, that it
// gives up on answers that never come without counting late ones for the next load, and what
// it broadcasts.
#include "support/NetlistTestBoard.h"

#include "Services/DataLoader.h"

#include <future>
#include <set>

using namespace dravik::test;

namespace
{
/** What a handler was given. */
struct Taken
{
    OrvaneDravikCommandID cmd;
    std::string key;
    SetDataMode mode;
    std::string value;
    bool operator==(const Taken& o) const { return cmd == o.cmd && key == o.key && mode == o.mode && value == o.value; }
    bool operator<(const Taken& o) const { return std::tie(key, cmd, mode, value) < std::tie(o.key, o.cmd, o.mode, o.value); }
};

std::ostream& operator<<(std::ostream& out, const Taken& t)
{
    return out << "{" << t.cmd << " " << t.key << " mode " << t.mode << " '" << t.value << "'}";
}

/** A handler of the test's own: a worker takes the queued messages, records them and answers
    them, after a delay when asked to, keeps those of the held keys unanswered, or drops those
    of the dropped keys (destroys them without answering). */
class FakeHandler : public MsgHandler
{
public:
    FakeHandler() : MsgHandler(orvane_linux::thread_arg{"FakeHandler", 0, 0, SCHED_OTHER, false, 0})
    {
        worker = std::thread([this] {
            while (!stopping)
            {
                wait(2);
                std::unique_ptr<Msg> msg;
                while ((remove_from_queue(msg), msg))
                    take(msg);
            }
        });
    }
    ~FakeHandler() override
    {
        stopping = true;
        wakeup();
        worker.join();
    }
    void run() override {}

    std::set<Taken> taken()
    {
        std::lock_guard<std::mutex> guard(lock);
        return std::set<Taken>(records.begin(), records.end());
    }
    size_t count()
    {
        std::lock_guard<std::mutex> guard(lock);
        return records.size();
    }
    void hold(const std::string& key)
    {
        std::lock_guard<std::mutex> guard(lock);
        held_keys.insert(key);
    }
    void drop(const std::string& key)
    {
        std::lock_guard<std::mutex> guard(lock);
        dropped_keys.insert(key);
    }
    /** Answers the held message of the key now. */
    void release(const std::string& key)
    {
        std::unique_ptr<Msg> msg;
        {
            std::lock_guard<std::mutex> guard(lock);
            auto found = held.find(key);
            if (found == held.end())
                return;
            msg = std::move(found->second);
            held.erase(found);
        }
        reply(msg);
    }
    std::atomic<int> delay_ms{0};

private:
    void take(std::unique_ptr<Msg>& msg)
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            records.push_back({msg->cmd, msg->target, msg->mode, DataModelContainer::variant_to_string(msg->value)});
            if (held_keys.count(msg->target) != 0)
            {
                held[msg->target] = std::move(msg);
                return;
            }
            if (dropped_keys.count(msg->target) != 0)
            {
                msg.reset();
                return;
            }
        }
        if (delay_ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms.load()));
        reply(msg);
    }

    std::mutex lock;
    std::vector<Taken> records;
    std::set<std::string> held_keys;
    std::set<std::string> dropped_keys;
    std::map<std::string, std::unique_ptr<Msg>> held;
    std::atomic<bool> stopping{false};
    std::thread worker;
};

FakeHandler* fakeDsp = nullptr;
FakeHandler* fakeHw = nullptr;
FakeHandler* fakeCtl = nullptr;

const std::string C_Gain = "/DSP/Gain_0/12/0/3/0/9";
const std::string C_Meter = "/DSP/Meter_0/30/9/0/0/2";
const std::string C_Level = "/DSP/Level_0/12/1/1/0/4";
const std::string C_Text = "/D_B/Text_0/40/2/0/0/1";
const std::string C_Logic = "/CTL/Logic/77/2/0/0/3";
const std::string C_Phantom = "/DSP/DVKANLG0/2/2/1/0/1";

class DataLoaderTest : public DeviceBoardTest
{
protected:
    void SetUp() override
    {
        DeviceBoardTest::SetUp();
        // A netlist that counts as running without the cores: the handlers here are fakes.
        nDspBootMode = C_DspBootOff;
        const std::uint8_t image[4] = {0, 0, 0, 0};
        dsp->init_netlist(image, 4, image, 4);
        ASSERT_TRUE(dsp->is_netlist_ok());

        dspHandler = std::make_unique<FakeHandler>();
        hwHandler = std::make_unique<FakeHandler>();
        ctlHandler = std::make_unique<FakeHandler>();
        fakeDsp = dspHandler.get();
        fakeHw = hwHandler.get();
        fakeCtl = ctlHandler.get();
        MsgDispatcher::set_handler_source(HANDLER_DSP, [] { return static_cast<MsgHandler*>(fakeDsp); });
        MsgDispatcher::set_handler_source(HANDLER_HW, [] { return static_cast<MsgHandler*>(fakeHw); });
        MsgDispatcher::set_handler_source(HANDLER_CTL, [] { return static_cast<MsgHandler*>(fakeCtl); });

        createNumber(C_Gain, HANDLER_DSP);
        createNumber(C_Meter, HANDLER_DSP);
        createNumber(C_Level, HANDLER_DSP);
        for (int type : {6, 7, 8, 10})
            createNumber("/DSP/Other_0/12/" + std::to_string(type) + "/0/0/1", HANDLER_DSP);
        createNumber(C_Phantom, HANDLER_HW);
        createNumber("/DSP/Unhandled_0/12/0/0/0/1", HANDLER_NONE);
        createText(C_Text, HANDLER_DSP);
        createText(C_Logic, HANDLER_CTL);
        loader = DravikDataLoader::GetInstance();
    }

    void TearDown() override
    {
        for (DataHandlerType type : {HANDLER_DSP, HANDLER_HW, HANDLER_CTL})
            MsgDispatcher::set_handler_source(type, nullptr);
        dspHandler.reset();
        hwHandler.reset();
        ctlHandler.reset();
        DeviceBoardTest::TearDown();
    }

    void createNumber(const std::string& key, DataHandlerType handler)
    {
        data->create(key, -1000, 1000, 0, DATA_NUMBER, false, CREATION_NETLIST, handler);
    }
    void createText(const std::string& key, DataHandlerType handler)
    {
        data->create(key, std::string(), std::string(), std::string("none"), DATA_STRING, false, CREATION_NETLIST, handler);
    }

    /** The data model's own entries of these keys, as the stored-values load takes them. */
    std::unordered_map<std::string, DataModel> entriesOf(std::initializer_list<std::string> keys)
    {
        std::unordered_map<std::string, DataModel> entries;
        for (const std::string& key : keys)
            entries.emplace(key, data->get_data_objects().at(key));
        return entries;
    }

    template <typename Map>
    bool load(const Map& map)
    {
        bool complete = false;
        quietly([&] { complete = loader->data_loader(const_cast<Map&>(map)); });
        return complete;
    }

    /** Runs a load on a thread of its own, failing the test instead of hanging when it never
        returns. */
    template <typename Map>
    bool loadBounded(const Map& map, int limitMs, bool& returned)
    {
        auto result = std::make_shared<std::promise<bool>>();
        std::future<bool> done = result->get_future();
        std::thread([this, map, result] { result->set_value(loader->data_loader(const_cast<Map&>(map))); }).detach();
        returned = done.wait_for(scaled(std::chrono::milliseconds(limitMs))) == std::future_status::ready;
        return returned ? done.get() : false;
    }

    DravikDataLoader* loader = nullptr;
    std::unique_ptr<FakeHandler> dspHandler;
    std::unique_ptr<FakeHandler> hwHandler;
    std::unique_ptr<FakeHandler> ctlHandler;
};
} // namespace

TEST_F(DataLoaderTest, StoredValuesGoToTheHandlersOfTheDspAndDataBlockKeys)
{
    configureController();
    std::unordered_map<std::string, DataModel> entries =
        entriesOf({C_Gain, C_Meter, C_Level, "/DSP/Other_0/12/6/0/0/1", "/DSP/Other_0/12/7/0/0/1", "/DSP/Other_0/12/8/0/0/1",
                   "/DSP/Other_0/12/10/0/0/1", C_Phantom, "/DSP/Unhandled_0/12/0/0/0/1", C_Text, C_Logic, "/Sys/Ip",
                   "/Dev/Name"});
    EXPECT_TRUE(load(entries));

    // Without a value: the handler sends what the key holds.
    EXPECT_EQ((std::set<Taken>{{DravikCommand_Set, C_Gain, SET_DATA_NONE, ""},
                               {DravikCommand_Set, C_Meter, SET_DATA_NONE, ""},
                               {DravikCommand_SetStr, C_Text, SET_DATA_NONE, ""}}),
              fakeDsp->taken());
    EXPECT_EQ((std::set<Taken>{{DravikCommand_Set, C_Phantom, SET_DATA_NONE, ""}}), fakeHw->taken());
    EXPECT_EQ(0u, fakeCtl->count()) << "control keys are not sent from the stored values";
    EXPECT_TRUE(consoleHas("[DEBUG] Total dispatched: 4\n[DEBUG] Total replied: 4\n")) << console;
    EXPECT_TRUE(frontEnd.broadcast_frames().empty());
}

TEST_F(DataLoaderTest, GivenValuesAreWrittenSilentlyAndBroadcastInOneMessagePerForm)
{
    configureController();
    const std::unordered_map<std::string, DataModelValue> values = {
        {C_Gain, 5},          {C_Meter, 6},       {C_Level, 7},         {C_Text, std::string("abc")},
        {C_Logic, std::string("go")}, {C_Phantom, 1}, {"/Sys/Ip", std::string("1.2.3.4")}, {"/Dev/Name", std::string("x")},
        {"nonsense", 3}};
    EXPECT_TRUE(load(values));

    EXPECT_EQ((std::set<Taken>{{DravikCommand_Set, C_Gain, SET_DATA_SILENT, "5"},
                               {DravikCommand_Set, C_Meter, SET_DATA_SILENT, "6"},
                               {DravikCommand_SetStr, C_Text, SET_DATA_SILENT, "abc"}}),
              fakeDsp->taken());
    EXPECT_EQ((std::set<Taken>{{DravikCommand_Set, C_Phantom, SET_DATA_SILENT, "1"}}), fakeHw->taken());
    EXPECT_EQ((std::set<Taken>{{DravikCommand_SetStr, C_Logic, SET_DATA_SILENT, "go"}}), fakeCtl->taken());
    EXPECT_TRUE(consoleHas("[DEBUG] Total dispatched: 5\n[DEBUG] Total replied: 5\n")) << console;

    const auto frames = frontEnd.broadcast_frames();
    ASSERT_EQ(2u, frames.size());
    XDravikNumericMessage numeric;
    XDravikStringMessage text;
    EXPECT_EQ((std::map<std::string, std::string>{{C_Gain, "5"}, {C_Meter, "6"}, {C_Phantom, "1"}}),
              segments_of(numeric, frames[0]));
    EXPECT_EQ(DravikCommand_Update, numeric.XgetMessageCommandID());
    EXPECT_EQ((std::map<std::string, std::string>{{C_Text, "abc"}, {C_Logic, "go"}}), segments_of(text, frames[1]));
    EXPECT_EQ(DravikCommand_UpdateStr, text.XgetMessageCommandID());

    // Values of DSP keys only: one "Update", no "UpdateStr".
    EXPECT_TRUE(load(std::unordered_map<std::string, DataModelValue>{{C_Gain, 8}, {C_Meter, 9}}));
    const auto more = frontEnd.broadcast_frames();
    ASSERT_EQ(3u, more.size());
    EXPECT_EQ((std::map<std::string, std::string>{{C_Gain, "8"}, {C_Meter, "9"}}), segments_of(numeric, more[2]));
}

TEST_F(DataLoaderTest, AGivenValueForAKeyTheDeviceLacksIsRefusedBeforeItsValueIsConverted)
{
    // The value becomes a number for the update message only once its message is queued: a
    // key the data model lacks is refused by the dispatch alone.
    configureController();
    const std::string missing = "/DSP/Gain_0/12/0/77/0/9";
    EXPECT_TRUE(load(std::unordered_map<std::string, DataModelValue>{{missing, std::string("loud")}}));
    EXPECT_TRUE(consoleHas("Invalid message target.")) << console;
    EXPECT_FALSE(consoleHas("GetDataToIntVisitor")) << console;
    EXPECT_TRUE(fakeDsp->taken().empty());
    EXPECT_TRUE(frontEnd.broadcast_frames().empty());
}

TEST_F(DataLoaderTest, WithoutAConfiguredEngineOnlyTheControlKeysAreLeftOut)
{
    // The engine has not passed its check (or is not there at all): the DSP, data-block and
    // hardware values still reach their handlers, at start and from a preset.
    const std::unordered_map<std::string, DataModelValue> values = {
        {C_Gain, 5}, {C_Text, std::string("abc")}, {C_Phantom, 1}, {C_Logic, std::string("go")}};
    EXPECT_TRUE(load(values));
    EXPECT_EQ((std::set<Taken>{{DravikCommand_Set, C_Gain, SET_DATA_SILENT, "5"},
                               {DravikCommand_SetStr, C_Text, SET_DATA_SILENT, "abc"}}),
              fakeDsp->taken());
    EXPECT_EQ((std::set<Taken>{{DravikCommand_Set, C_Phantom, SET_DATA_SILENT, "1"}}), fakeHw->taken());
    EXPECT_EQ(0u, fakeCtl->count());
    EXPECT_TRUE(consoleHas("[DEBUG] Total dispatched: 3\n[DEBUG] Total replied: 3\n")) << console;
    const auto frames = frontEnd.broadcast_frames();
    ASSERT_EQ(2u, frames.size());
    XDravikStringMessage text;
    EXPECT_EQ((std::map<std::string, std::string>{{C_Text, "abc"}}), segments_of(text, frames[1]))
        << "a value left out is not announced";

    std::unordered_map<std::string, DataModel> entries = entriesOf({C_Gain, C_Text});
    EXPECT_TRUE(load(entries));
    EXPECT_EQ(4u, fakeDsp->count());
}

TEST_F(DataLoaderTest, NothingIsLoadedWithoutARunningNetlist)
{
    configureController();
    dsp->clear_user_data();
    for (const std::string& key : {C_Gain, C_Text, C_Logic})
        createNumber(key, HANDLER_DSP);
    const std::unordered_map<std::string, DataModelValue> values = {{C_Gain, 5}, {C_Logic, std::string("go")}};
    std::unordered_map<std::string, DataModel> entries = entriesOf({C_Gain, C_Text});
    EXPECT_TRUE(load(values));
    EXPECT_EQ("", console);
    EXPECT_TRUE(load(entries));
    EXPECT_EQ("", console);
    EXPECT_EQ(0u, fakeDsp->count() + fakeCtl->count());
    EXPECT_TRUE(frontEnd.broadcast_frames().empty());
}

TEST_F(DataLoaderTest, AMessageThatCannotBeQueuedIsNotWaitedFor)
{
    configureController();
    MsgDispatcher::set_handler_source(HANDLER_CTL, nullptr);
    bool returned = false;
    EXPECT_TRUE(loadBounded(std::unordered_map<std::string, DataModelValue>{{C_Gain, 1}, {C_Logic, std::string("x")}},
                            3000, returned));
    ASSERT_TRUE(returned);
    EXPECT_EQ(1u, fakeDsp->count());

    // A closed dispatcher queues nothing and waits for nothing.
    loader->AcceptNewMessage(false);
    EXPECT_TRUE(load(std::unordered_map<std::string, DataModelValue>{{C_Gain, 2}}));
    loader->AcceptNewMessage(true);
    EXPECT_FALSE(consoleHas("Total dispatched")) << console;
    EXPECT_EQ(1u, fakeDsp->count());
}

TEST_F(DataLoaderTest, ALoadGivesUpOnAnswersThatNeverComeAndIgnoresThemWhenTheyComeLate)
{
    configureController();
    DravikDataLoader::set_reply_wait_limit(300);
    const std::string hold = "/DSP/Hold_0/12/0/9/0/1";
    createNumber(hold, HANDLER_DSP);
    fakeDsp->hold(C_Meter);
    fakeDsp->hold(hold);

    testing::internal::CaptureStdout();
    bool returned = false;
    const bool first = loadBounded(std::unordered_map<std::string, DataModelValue>{{C_Gain, 1}, {C_Meter, 2}}, 5000, returned);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(returned) << "a load must not wait for ever";
    EXPECT_FALSE(first);
    EXPECT_NE(std::string::npos, out.find("[DEBUG] data_loader: 1 of 2 messages not answered\n")) << out;
    EXPECT_NE(std::string::npos, out.find("[DEBUG] Total replied: 1\n")) << out;
    EXPECT_NE(std::string::npos, readText(root.child("root/tmp/orvane.log")).find("<ERROR>: data_loader: 1 of 2 messages not answered"));

    // The next load's message stays unanswered too; the first load's answer comes meanwhile
    // and must not stand in for it.
    auto result = std::make_shared<std::promise<bool>>();
    std::future<bool> done = result->get_future();
    std::thread([this, result, hold] {
        result->set_value(loader->data_loader(std::unordered_map<std::string, DataModelValue>{{hold, 3}}));
    }).detach();
    ASSERT_TRUE(eventually([] { return fakeDsp->count() == 3; }));
    fakeDsp->release(C_Meter);
    ASSERT_EQ(std::future_status::ready, done.wait_for(scaled(std::chrono::seconds(5))));
    EXPECT_FALSE(done.get());

    // Answers that keep coming keep a long load going, whatever its total time.
    fakeDsp->delay_ms = 120;
    const std::unordered_map<std::string, DataModelValue> slow = {{C_Gain, 4}, {"/DSP/Other_0/12/0/0/0/1", 5},
                                                                  {"/DSP/Other_0/12/2/0/0/1", 6}, {"/DSP/Other_0/12/3/0/0/1", 7},
                                                                  {"/DSP/Other_0/12/4/0/0/1", 8}};
    for (const auto& pair : slow)
        createNumber(pair.first, HANDLER_DSP);
    EXPECT_TRUE(loadBounded(slow, 10000, returned));
    EXPECT_TRUE(returned);
}

// A message a handler destroys without answering can never be answered: the load gives up on
// it at once, as it does on an answer that never comes, instead of waiting out the limit.
TEST_F(DataLoaderTest, ALoadGivesUpAtOnceOnAMessageAHandlerDrops)
{
    configureController();
    DravikDataLoader::set_reply_wait_limit(600000);
    fakeDsp->drop(C_Meter);

    testing::internal::CaptureStdout();
    bool returned = false;
    const bool complete =
        loadBounded(std::unordered_map<std::string, DataModelValue>{{C_Gain, 1}, {C_Meter, 2}}, 60000, returned);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(returned) << "the load waits out its limit";
    EXPECT_FALSE(complete);
    EXPECT_NE(std::string::npos, out.find("[DEBUG] data_loader: 1 of 2 messages not answered\n")) << out;
    EXPECT_NE(std::string::npos, out.find("[DEBUG] Total dispatched: 2\n[DEBUG] Total replied: 1\n")) << out;
    EXPECT_NE(std::string::npos, readText(root.child("root/tmp/orvane.log")).find("<ERROR>: data_loader: 1 of 2 messages not answered"));
    EXPECT_EQ(2u, fakeDsp->count());
}

TEST_F(DataLoaderTest, ALoadLargerThanAHandlerQueueIsQueuedWholeAndAnsweredWhole)
{
    configureController();
    std::unordered_map<std::string, DataModelValue> values;
    for (int i = 0; i < 250; ++i)
    {
        const std::string key = "/DSP/Bulk_0/12/0/" + std::to_string(i) + "/0/1";
        createNumber(key, HANDLER_DSP);
        values[key] = i;
    }
    EXPECT_TRUE(load(values));
    EXPECT_EQ(250u, fakeDsp->count());
    EXPECT_TRUE(consoleHas("[DEBUG] Total dispatched: 250\n[DEBUG] Total replied: 250\n")) << console;
}

namespace
{
/** A loader of the test's own that notes the key of every answer its receive_response gets.
    Made once and kept, as the loader itself is: a handler may still be returning from an
    answer when the load that waited for it has returned. */
class WatchedLoader : public DravikDataLoader
{
public:
    static WatchedLoader& instance()
    {
        static WatchedLoader* const watched = new WatchedLoader();
        return *watched;
    }
    void receive_response(std::unique_ptr<Msg>& msg) override
    {
        if (msg)
        {
            std::lock_guard<std::mutex> guard(lock);
            keys.insert(msg->target);
        }
        DravikDataLoader::receive_response(msg);
    }
    std::multiset<std::string> take()
    {
        std::lock_guard<std::mutex> guard(lock);
        std::multiset<std::string> all = std::move(keys);
        keys.clear();
        return all;
    }

private:
    std::mutex lock;
    std::multiset<std::string> keys;
};
} // namespace

// Every message a load dispatches carries the loader's receive_response as its reply callback:
// each answer reaches the loader there, and the load counts it as before.
TEST_F(DataLoaderTest, EveryAnswerOfALoadReachesTheLoaderThroughReceiveResponse)
{
    configureController();
    WatchedLoader& watched = WatchedLoader::instance();
    watched.take();

    std::unordered_map<std::string, DataModel> entries = entriesOf({C_Gain, C_Text, C_Phantom, "/Sys/Ip"});
    bool complete = false;
    quietly([&] { complete = watched.data_loader(entries); });
    EXPECT_TRUE(complete);
    EXPECT_TRUE(consoleHas("[DEBUG] Total dispatched: 3\n[DEBUG] Total replied: 3\n")) << console;
    EXPECT_EQ((std::multiset<std::string>{C_Gain, C_Text, C_Phantom}), watched.take());

    const std::unordered_map<std::string, DataModelValue> values = {
        {C_Gain, 5}, {C_Logic, std::string("go")}, {C_Phantom, 1}, {"/Dev/Name", std::string("x")}};
    quietly([&] { complete = watched.data_loader(values); });
    EXPECT_TRUE(complete);
    EXPECT_TRUE(consoleHas("[DEBUG] Total dispatched: 3\n[DEBUG] Total replied: 3\n")) << console;
    EXPECT_EQ((std::multiset<std::string>{C_Gain, C_Logic, C_Phantom}), watched.take());
}

// A load of the stored values looks at no value itself: the plain read of a serial queue would
// take the byte that the serial-IO task is to send next.
TEST_F(DataLoaderTest, ALoadOfTheStoredValuesTakesNoByteFromAQueue)
{
    configureController();
    const std::string queue = "/CPU/Serial/Output/1";
    ASSERT_EQ(DATA_BYTE_QUEUE, data->get_data_type(queue));
    ASSERT_TRUE(data->append_data(SET_DATA_SILENT, queue, {'a', 'b', 'c'}));

    EXPECT_TRUE(load(data->get_data_objects()));
    EXPECT_TRUE(consoleHas("[DEBUG] Total replied: ")) << console;
    std::string held;
    for (auto one = DataModelContainer::variant_to_vector(data->get_data(queue)); !one.empty();
         one = DataModelContainer::variant_to_vector(data->get_data(queue)))
        held.append(one.begin(), one.end());
    EXPECT_EQ("abc", held);
}
