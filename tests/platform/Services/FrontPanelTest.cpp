// The front-panel link on the simulated board: the subscription map, the start-up reads and
// what the display receives, the panel's items (values, "*" and "~"), the pushes of each pass,
// and values sent on request. The system handler thread answers the link's requests.
#include "Services/FrontPanel.h"

#include "Commands/NetlistRunCommand.h"
#include "Dispatch/ServiceLinks.h"
#include "Dispatch/SysMsgHandler.h"
#include "Startup/DaemonLinks.h"

#include "support/BoardServicesFixture.h"
#include "ThreadWakeups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

using Bytes = std::vector<unsigned char>;
using dravik::test::eventually;

namespace
{
std::mutex stored_mutex;
std::vector<std::pair<std::string, std::string>> stored_sets;
int set_delay_ms = 0;

/** Reads and stores as the generic store does, noting every write it takes. */
class PanelStoreSysMsg : public ISysMsg
{
public:
    void process(std::unique_ptr<Msg>& msg) override
    {
        if (msg->is_read())
        {
            MsgHandler::answer_stored_value(msg);
            return;
        }
        DataModelContainer* data = DataModelContainer::GetInstance();
        DataModelValue value = msg->value;
        if (value.which() == VALUE_VECTOR)
            value = data->vector_to_variant(msg->target, boost::get<DataModelVector>(value).data);
        {
            std::lock_guard<std::mutex> lock(stored_mutex);
            const Bytes bytes = DataModelContainer::variant_to_vector(msg->value);
            stored_sets.emplace_back(msg->target, std::string(bytes.begin(), bytes.end()));
        }
        if (set_delay_ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(set_delay_ms));
        data->set_data(msg->mode, msg->target, value);
    }
};

/** A handler that drops the messages it is given without answering them: every one, or the
    writes only. */
template <bool Reads>
class DroppingSysMsg : public ISysMsg
{
public:
    void process(std::unique_ptr<Msg>& msg) override
    {
        if (msg->is_read() && !Reads)
            MsgHandler::answer_stored_value(msg);
        else
            msg.reset();
    }
};

/** Keeps the writes it is given, never answering them (until the test lets them go); answers
    reads. */
std::mutex kept_mutex;
std::vector<std::unique_ptr<Msg>> kept_writes;
class KeepingSysMsg : public ISysMsg
{
public:
    void process(std::unique_ptr<Msg>& msg) override
    {
        if (msg->is_read())
        {
            MsgHandler::answer_stored_value(msg);
            return;
        }
        std::lock_guard<std::mutex> lock(kept_mutex);
        kept_writes.push_back(std::move(msg));
    }
};

Bytes bytesOf(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

std::string textOf(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

class FrontPanelTest : public BoardServicesFixture
{
protected:
    void SetUp() override
    {
        BoardServicesFixture::SetUp();
        // The writes noted are this case's alone.
        {
            std::lock_guard<std::mutex> lock(stored_mutex);
            stored_sets.clear();
        }
        set_delay_ms = 0;
        SysMsgHandler* handler = SysMsgHandler::GetInstance();
        for (const char* key : {"/Dev/Name", "/Dev/CurrentPreset", "/Dev/SlotInfo", "/Dev/Model", "/Dev/ProjectID",
                                "/Dev/SelectedPresetName", "/Dev/ActivePresetName"})
            handler->set_handler(key, &SysMsgHandler::make<PanelStoreSysMsg>);
        MsgDispatcher::set_handler<SysMsgHandler>(HANDLER_SYS);
        handler->start(nullptr);
        data->enable_listeners();
        panel = DravikFrontpanel::GetInstance();
        panel->set_board_logic(logic.get());
    }

    void TearDown() override
    {
        SysMsgHandler::GetInstance()->stop_thread();
        {
            std::lock_guard<std::mutex> lock(kept_mutex);
            kept_writes.clear();
        }
        panel->set_board_logic(nullptr);
        BoardServicesFixture::TearDown();
    }

    /** Runs the action on a thread of its own: false when it has not returned within the
        time, so that a link that waits for ever fails the test instead of holding it. */
    static bool returns_within(std::chrono::seconds limit, const std::function<void()>& action)
    {
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> finished = done->get_future();
        std::thread([action, done] {
            action();
            done->set_value();
        }).detach();
        return finished.wait_for(limit) == std::future_status::ready;
    }

    /** The panel sends these bytes (the serial-IO task queues them one by one). */
    void feed(const std::string& bytes)
    {
        for (unsigned char byte : bytes)
        {
            auto owned = std::make_unique<unsigned char>(byte);
            ASSERT_TRUE(panel->add_to_queue(owned));
        }
    }

    /** Starts the link with the map, and forgets what the start wrote. */
    std::string start(const std::string& map)
    {
        feed(map);
        const std::string out = console([&] { panel->start_link(); });
        writesBefore = micro->frontPanelWrites().size();
        return out;
    }

    /** The writes to the display since the start. */
    std::vector<std::string> writesSinceStart() const
    {
        std::vector<std::string> texts;
        const auto all = micro->frontPanelWrites();
        for (size_t i = writesBefore; i < all.size(); ++i)
            texts.push_back(textOf(all[i]));
        return texts;
    }

    std::string pass()
    {
        return console([&] { panel->pass(); });
    }

    void setNumber(const std::string& key, int value) { data->set_data(SET_DATA_NOTIFY, key, value); }
    void setTextNotified(const std::string& key, const std::string& value)
    {
        data->set_data(SET_DATA_NOTIFY, key, value);
    }

    DravikFrontpanel* panel = nullptr;
    size_t writesBefore = 0;
};
} // namespace

TEST_F(FrontPanelTest, TheStartSendsEveryMappedValueThenReadyAndPolling)
{
    const std::string out = start("/Dev/Name:DN;/Dev/CurrentPreset:CP;");

    EXPECT_EQ("DN", panel->code_of("/Dev/Name"));
    EXPECT_EQ("/Dev/CurrentPreset", panel->key_of("CP"));
    std::vector<std::string> writes;
    for (const auto& w : micro->frontPanelWrites())
        writes.push_back(textOf(w));
    // One write per key, without ";".
    EXPECT_EQ(writes, (std::vector<std::string>{"CP:0", "DN:Dravik Device"}));
    EXPECT_EQ(0, micro->frontPanelStatus());
    EXPECT_TRUE(micro->frontPanelPolling());
    EXPECT_NE(out.find("[DEBUG] Frontpanel Total dispatched: 2\n[DEBUG] Frontpanel Total replied: 2\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("[DEBUG] Start polling for messages from front panel display!\n"), std::string::npos);
    EXPECT_TRUE(panel->is_pushed("CP"));
    EXPECT_TRUE(panel->is_pushed("DN"));
}

TEST_F(FrontPanelTest, TheChangesOfAPassGoInOneWrite)
{
    start("/Dev/Name:DN;/Dev/CurrentPreset:CP;");
    setNumber("/Dev/CurrentPreset", 5);
    setTextNotified("/Dev/Name", "Hall");
    pass();
    EXPECT_EQ(writesSinceStart(), std::vector<std::string>{"CP:5;DN:Hall;"});
    pass();
    EXPECT_EQ(1u, writesSinceStart().size());
}

TEST_F(FrontPanelTest, OncePluggedInTheNetlistRunReloadsTheLinkAndTheBoardLogicSendsThroughIt)
{
    daemon_links::plug(*logic);
    EXPECT_EQ(service_links::front_panel(), nullptr) << "the link has not started";
    start("/Dev/Name:DN;/Dev/CurrentPreset:CP;");

    // A netlist run makes the link read every mapped key again and send it.
    setNumber("/Dev/CurrentPreset", 7);
    NetlistServices::current().reload_front_panel_subscriptions();
    eventually([&] { return writesSinceStart().size() >= 2; });
    std::vector<std::string> writes = writesSinceStart();
    std::sort(writes.begin(), writes.end());
    EXPECT_EQ(writes, (std::vector<std::string>{"CP:7", "DN:Dravik Device"}));

    // What the board logic's work sends goes to the display under the key's code.
    IFrontPanelLink* link = service_links::front_panel();
    ASSERT_NE(link, nullptr);
    const Bytes name = bytesOf("Hall");
    link->tx_value("/Dev/Name", name);
    EXPECT_EQ(writesSinceStart().back(), "DN:Hall");
}

TEST_F(FrontPanelTest, EachNetlistRunReplacesTheLinksListenersInsteadOfAddingMore)
{
    // The mapped keys belong to the model table and outlive every netlist run, which starts the
    // link's subscription again: the keys keep as many listeners as before the run, and the
    // link still learns of their changes.
    const size_t preset = data->listener_count("/Dev/CurrentPreset");
    const size_t name = data->listener_count("/Dev/Name");
    start("/Dev/Name:DN;/Dev/CurrentPreset:CP;");
    EXPECT_EQ(preset + 1, data->listener_count("/Dev/CurrentPreset"));
    EXPECT_EQ(name + 1, data->listener_count("/Dev/Name"));
    for (int run = 1; run <= 3; ++run)
    {
        panel->init_subscription();
        pass();
        EXPECT_EQ(preset + 1, data->listener_count("/Dev/CurrentPreset")) << "after run " << run;
        EXPECT_EQ(name + 1, data->listener_count("/Dev/Name")) << "after run " << run;
    }
    writesBefore = micro->frontPanelWrites().size();
    setNumber("/Dev/CurrentPreset", 9);
    pass();
    EXPECT_EQ(writesSinceStart(), std::vector<std::string>{"CP:9;"});
}

TEST_F(FrontPanelTest, TildeStopsThePushesOfACodeAndStarResumesThem)
{
    start("/Dev/CurrentPreset:CP;");
    feed("CP:~;");
    pass();
    EXPECT_FALSE(panel->is_pushed("CP"));
    setNumber("/Dev/CurrentPreset", 6);
    pass();
    EXPECT_TRUE(writesSinceStart().empty());

    feed("CP:*;");
    pass();
    EXPECT_TRUE(panel->is_pushed("CP"));
    setNumber("/Dev/CurrentPreset", 7);
    pass();
    EXPECT_EQ(writesSinceStart(), std::vector<std::string>{"CP:7;"});
    // "*" and "~" set no value.
    std::lock_guard<std::mutex> lock(stored_mutex);
    EXPECT_TRUE(stored_sets.empty());
}

TEST_F(FrontPanelTest, AValueFromThePanelIsSetAndAnsweredBeforeTheNextItem)
{
    start("/Dev/CurrentPreset:CP;");
    set_delay_ms = 40;
    pass();
    feed("CP:7;CP:8;");
    pass();
    set_delay_ms = 0;
    // Both writes were carried out, in order, by the time the pass ended.
    EXPECT_EQ(8, data->get_data_to_int("/Dev/CurrentPreset"));
    std::lock_guard<std::mutex> lock(stored_mutex);
    EXPECT_EQ(stored_sets, (std::vector<std::pair<std::string, std::string>>{{"/Dev/CurrentPreset", "7"},
                                                                            {"/Dev/CurrentPreset", "8"}}));
}

TEST_F(FrontPanelTest, AValueFromThePanelIsAnsweredThroughItsReceiveResponse)
{
    struct WatchedPanel : DravikFrontpanel
    {
        void receive_response(std::unique_ptr<Msg>& msg) override
        {
            {
                std::lock_guard<std::mutex> lock(seen_mutex);
                seen.push_back(msg ? msg->target : std::string("(none)"));
            }
            DravikFrontpanel::receive_response(msg);
        }
        std::mutex seen_mutex;
        std::vector<std::string> seen;
    };
    const size_t listenersBefore = data->listener_count("/Dev/CurrentPreset");
    auto owned = std::make_unique<WatchedPanel>();
    WatchedPanel& watched = *owned;
    watched.set_board_logic(logic.get());
    for (unsigned char byte : std::string("/Dev/CurrentPreset:CP;"))
    {
        auto owned = std::make_unique<unsigned char>(byte);
        ASSERT_TRUE(watched.add_to_queue(owned));
    }
    console([&] { watched.start_link(); });
    console([&] { watched.pass(); });
    {
        std::lock_guard<std::mutex> lock(watched.seen_mutex);
        watched.seen.clear();
    }
    for (unsigned char byte : std::string("CP:5;"))
    {
        auto owned = std::make_unique<unsigned char>(byte);
        ASSERT_TRUE(watched.add_to_queue(owned));
    }
    console([&] { watched.pass(); });
    EXPECT_EQ(5, data->get_data_to_int("/Dev/CurrentPreset"));
    {
        std::lock_guard<std::mutex> lock(watched.seen_mutex);
        EXPECT_EQ(watched.seen, std::vector<std::string>{"/Dev/CurrentPreset"});
    }
    watched.set_board_logic(nullptr);

    // A panel that goes takes its listeners with it: a later change calls no object that is gone.
    owned.reset();
    EXPECT_EQ(data->listener_count("/Dev/CurrentPreset"), listenersBefore);
    setNumber("/Dev/CurrentPreset", 6);
}

TEST_F(FrontPanelTest, AValueForATextKeyStoresTheText)
{
    start("/Dev/Name:DN;/Dev/ProjectID:PI;");
    feed("DN:Lobby;PI:B-12;");
    pass();
    EXPECT_EQ("Lobby", text("/Dev/Name"));
    EXPECT_EQ("B-12", text("/Dev/ProjectID"));
    // A zero byte ends the text.
    feed(std::string("DN:Hall\0junk;", 13));
    pass();
    EXPECT_EQ("Hall", text("/Dev/Name"));
}

// The panel's value for a byte key is taken as the key's own kind of value, its raw bytes with
// their zeros: a text value in its place would be refused by the byte key's range check, and the
// value the panel set would never arrive.
TEST_F(FrontPanelTest, AValueForAByteKeyIsTakenAsItsRawBytes)
{
    start("/Dev/SlotInfo:SI;");
    feed(std::string("SI:\x01\x00\x02\xff;", 8));
    pass();
    const DataModelValue stored = data->get_data("/Dev/SlotInfo");
    ASSERT_EQ(VALUE_VECTOR, stored.which());
    EXPECT_EQ((Bytes{0x01, 0x00, 0x02, 0xff}), boost::get<DataModelVector>(stored).data);
}

TEST_F(FrontPanelTest, AMessageWithoutSeparatorLosesItsLastByte)
{
    start("/Dev/Name:DN;/Dev/CurrentPreset:CP;");
    feed("DN:Hall\r");
    pass();
    EXPECT_EQ("Hall", text("/Dev/Name"));
    feed("CP:12");
    pass();
    EXPECT_EQ(1, data->get_data_to_int("/Dev/CurrentPreset"));
    // Nothing left once the last byte is gone: no write at all.
    feed("CP:9");
    pass();
    EXPECT_EQ(1, data->get_data_to_int("/Dev/CurrentPreset"));
}

// An entry of the map with an empty key is mapped like any other: the panel's value for its code
// is a write to the key "", which no handler takes, and the link goes on.
TEST_F(FrontPanelTest, ACodeMappedToAnEmptyKeyIsWrittenToThatKey)
{
    start("/Dev/CurrentPreset:CP;:XY;");
    feed("XY:5;CP:4;");
    const std::string out = pass();
    EXPECT_EQ(std::string::npos, out.find("XY not found in map")) << out;
    EXPECT_NE(std::string::npos, out.find("Invalid message target")) << out;
    EXPECT_EQ(4, data->get_data_to_int("/Dev/CurrentPreset"));
}

TEST_F(FrontPanelTest, AnUnknownCodeIsReportedAndTheOtherItemsStillRun)
{
    start("/Dev/CurrentPreset:CP;");
    feed("XX:1;noitem;CP:4;");
    const std::string out = pass();
    EXPECT_NE(out.find("[DEBUG] XX not found in map\n"), std::string::npos) << out;
    EXPECT_EQ(4, data->get_data_to_int("/Dev/CurrentPreset"));
}

TEST_F(FrontPanelTest, ARefusedSetDoesNotHoldTheLinkAndTheCacheFollowsTheKey)
{
    start("/Dev/CurrentPreset:CP;");
    panel->AcceptNewMessage(false);
    feed("CP:9;");
    const auto before = std::chrono::steady_clock::now();
    pass();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    panel->AcceptNewMessage(true);
    EXPECT_EQ(0, data->get_data_to_int("/Dev/CurrentPreset"));
    // The cache holds the key's value again: the key changing to what the panel asked for
    // is news to the panel.
    setNumber("/Dev/CurrentPreset", 9);
    pass();
    EXPECT_EQ(writesSinceStart(), std::vector<std::string>{"CP:9;"});
}

// A handler that dropped the panel's "Set" without answering used to hold the link, and with
// it the panel, for ever.
TEST_F(FrontPanelTest, ASetAHandlerDropsEndsAtOnceAndTheCacheFollowsTheKey)
{
    SysMsgHandler::GetInstance()->set_handler("/Dev/ProjectID", &SysMsgHandler::make<DroppingSysMsg<false>>);
    start("/Dev/ProjectID:PI;/Dev/CurrentPreset:CP;");
    const std::string before = text("/Dev/ProjectID");
    ASSERT_NE("B-12", before);
    // The wait has no time limit: only the drop can end it.
    feed("PI:B-12;CP:4;");
    ASSERT_TRUE(returns_within(std::chrono::seconds(60), [this] { panel->pass(); })) << "the link waits for ever";
    EXPECT_EQ(before, text("/Dev/ProjectID"));
    EXPECT_EQ(4, data->get_data_to_int("/Dev/CurrentPreset")) << "the next item still ran";
    // The cache holds the key's value again: the key changing to what the panel asked for is
    // news to the panel.
    setTextNotified("/Dev/ProjectID", "B-12");
    pass();
    EXPECT_EQ(writesSinceStart(), std::vector<std::string>{"PI:B-12;"});
}

TEST_F(FrontPanelTest, ACacheThatFollowsAQueueKeyTakesNoByteOfIt)
{
    // A "Set" that did not take makes the cache follow the key; for a serial output queue that
    // read must leave every byte to the serial-IO task, which sends them.
    const std::string queue = "/CPU/Serial/Output/1";
    ASSERT_EQ(DATA_BYTE_QUEUE, data->get_data_type(queue));
    ASSERT_TRUE(data->append_data(SET_DATA_SILENT, queue, bytesOf("abcd")));
    start(queue + ":SO;/Dev/CurrentPreset:CP;");
    panel->AcceptNewMessage(false);
    feed("SO:x;");
    pass();
    panel->AcceptNewMessage(true);
    EXPECT_EQ(bytesOf("abcd"), DataModelContainer::variant_to_vector(data->vector_to_variant(queue, {})));
}

TEST_F(FrontPanelTest, AStartUpReadAHandlerDropsDoesNotHoldTheStart)
{
    SysMsgHandler::GetInstance()->set_handler("/Dev/ProjectID", &SysMsgHandler::make<DroppingSysMsg<true>>);
    feed("/Dev/ProjectID:PI;/Dev/CurrentPreset:CP;");
    testing::internal::CaptureStdout();
    const bool returned = returns_within(std::chrono::seconds(60), [this] { panel->start_link(); });
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(returned) << "the start waits for ever";
    EXPECT_NE(out.find("[DEBUG] Frontpanel Total dispatched: 2\n[DEBUG] Frontpanel Total replied: 1\n"),
              std::string::npos)
        << out;
    std::vector<std::string> writes;
    for (const auto& w : micro->frontPanelWrites())
        writes.push_back(textOf(w));
    EXPECT_EQ(writes, std::vector<std::string>{"CP:0"}) << "the value that was read went to the display";
    EXPECT_EQ(0, micro->frontPanelStatus());
    EXPECT_TRUE(micro->frontPanelPolling());
}

TEST_F(FrontPanelTest, ASetIsWaitedForUntilItsAnswerComesAndOnlyThenTheNextItemRuns)
{
    SysMsgHandler::GetInstance()->set_handler("/Dev/ProjectID", &SysMsgHandler::make<KeepingSysMsg>);
    start("/Dev/ProjectID:PI;/Dev/CurrentPreset:CP;");
    feed("PI:B-12;CP:4;");
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread passing([this, done] {
        panel->pass();
        done->store(true);
    });
    ASSERT_TRUE(eventually([&] {
        std::lock_guard<std::mutex> lock(kept_mutex);
        return kept_writes.size() == 1;
    }));
    // The handler holds the "Set": the link waits for it, and the next item has not run.
    EXPECT_FALSE(done->load());
    EXPECT_EQ(0, data->get_data_to_int("/Dev/CurrentPreset"));
    {
        std::lock_guard<std::mutex> lock(kept_mutex);
        MsgHandler::reply(kept_writes[0]);
    }
    EXPECT_TRUE(eventually([&] { return done->load(); })) << "the answer did not end the wait";
    passing.join();
    EXPECT_EQ(4, data->get_data_to_int("/Dev/CurrentPreset"));
}

TEST_F(FrontPanelTest, AKeyThatChangesBackAndForthInOnePassIsPushedOnceWithItsLastValue)
{
    start("/Dev/CurrentPreset:CP;");
    setNumber("/Dev/CurrentPreset", 3);
    setNumber("/Dev/CurrentPreset", 4);
    setNumber("/Dev/CurrentPreset", 3);
    pass();
    EXPECT_EQ(writesSinceStart(), std::vector<std::string>{"CP:3;"});
    // The same value again is no change.
    setNumber("/Dev/CurrentPreset", 3);
    pass();
    EXPECT_EQ(1u, writesSinceStart().size());
}

TEST_F(FrontPanelTest, ValuesSentOnRequestCarryTheKeysCode)
{
    start("/Sys/NetworkConfig:NC;");
    Bytes value = {10, 0, 0, 5};
    panel->tx_value("/Sys/NetworkConfig", value);
    EXPECT_EQ((Bytes{'N', 'C', ':', 10, 0, 0, 5}), value);

    Bytes other = {'x'};
    const std::string out = console([&] { panel->tx_value("/Dev/Unmapped", other); });
    EXPECT_EQ("[DEBUG]  not found in map.  tx_value.\n", out);
    const auto writes = micro->frontPanelWrites();
    ASSERT_GE(writes.size(), 2u);
    EXPECT_EQ((Bytes{'N', 'C', ':', 10, 0, 0, 5}), writes[writes.size() - 2]);
    EXPECT_EQ((Bytes{':', 'x'}), writes.back());
}

TEST_F(FrontPanelTest, ChangesBeyondOneFrameOfTheLinkGoInSeveralWritesOfWholeItems)
{
    start("/Dev/Name:N1;/Dev/ProjectID:N2;/Dev/SelectedPresetName:N3;/Dev/ActivePresetName:N4;");
    std::string expected;
    for (const char* key : {"/Dev/Name", "/Dev/ProjectID", "/Dev/SelectedPresetName", "/Dev/ActivePresetName"})
    {
        const std::string value(60, key[5]);
        setTextNotified(key, value);
    }
    for (const char* code : {"N1", "N2", "N3", "N4"})
        expected += std::string(code) + ":" + text(panel->key_of(code)) + ";";
    pass();
    const std::vector<std::string> writes = writesSinceStart();
    ASSERT_EQ(2u, writes.size());
    std::string joined;
    for (const std::string& w : writes)
    {
        EXPECT_LE(w.size(), DravikFrontpanel::C_MaxWriteLength);
        EXPECT_EQ(';', w.back());
        joined += w;
    }
    EXPECT_EQ(expected, joined);
}

TEST_F(FrontPanelTest, TheLinkThreadStartsAndServesThePanel)
{
    feed("/Dev/CurrentPreset:CP;");
    panel->start(nullptr);
    eventually([&] { return micro->frontPanelPolling(); });
    ASSERT_TRUE(micro->frontPanelPolling());
    feed("CP:3;");
    eventually([&] { return data->get_data_to_int("/Dev/CurrentPreset") == 3; });
    panel->stop();
    EXPECT_EQ(3, data->get_data_to_int("/Dev/CurrentPreset"));
}

TEST_F(FrontPanelTest, TheLinkThreadPassesEveryFiftyMilliseconds)
{
    feed("/Dev/CurrentPreset:CP;");
    panel->start(nullptr);
    ASSERT_TRUE(eventually([&] { return micro->frontPanelPolling(); }));

    // Nothing comes and nothing changes: the thread still wakes for its passes, one after the
    // other well under a quarter of a second apart.
    EXPECT_TRUE(dravik::test::keepsWaking("Frontpanel", std::chrono::milliseconds(5 * DravikFrontpanel::C_PassMs), 5))
        << "the thread did not pass every " << DravikFrontpanel::C_PassMs << " ms";

    // A change of a pushed key goes out in a pass, and bytes from the panel are taken.
    const size_t writes = micro->frontPanelWrites().size();
    setNumber("/Dev/CurrentPreset", 7);
    EXPECT_TRUE(eventually([&] {
        const auto all = micro->frontPanelWrites();
        return all.size() > writes && textOf(all.back()) == "CP:7;";
    }));
    feed("CP:3;");
    EXPECT_TRUE(eventually([&] { return data->get_data_to_int("/Dev/CurrentPreset") == 3; }));
    panel->stop();
}

TEST(FrontPanelMapTest, TheSubscriptionMapKeepsWellFormedFirstEntriesWithinTheLimits)
{
    struct Case
    {
        std::string map;
        std::vector<std::pair<std::string, std::string>> codes; // code -> key, "" for none
    };
    const std::vector<Case> cases = {
        {"/Dev/Name:DN", {{"DN", "/Dev/Name"}}},
        {"/Dev/Name:DN;", {{"DN", "/Dev/Name"}}},
        {":DN", {{"DN", ""}}},
        {"/Dev/Name:;/Dev/Model:MO;", {{"MO", "/Dev/Model"}}},
        {"/Dev/Name;/Dev/Model:MO", {{"MO", "/Dev/Model"}}},
        {"/Dev/Name:DN;/Dev/Model:DN;", {{"DN", "/Dev/Name"}}},
        {"/Dev/Name:DN;/Dev/Name:NM;", {{"DN", "/Dev/Name"}, {"NM", ""}}},
        {"/Dev/Name:DNX;", {{"DNX", ""}, {"DN", ""}}},
        {std::string(64, 'k') + ":LK;", {{"LK", ""}}},
    };
    for (const Case& c : cases)
    {
        DravikFrontpanel panel;
        panel.create_subscription_map(reinterpret_cast<const unsigned char*>(c.map.data()), c.map.size());
        for (const auto& code : c.codes)
            EXPECT_EQ(code.second, panel.key_of(code.first)) << c.map << " " << code.first;
    }

    // A lone item that begins with ":" is no entry; among several, an empty key is one.
    for (const std::pair<std::string, std::string> c : {std::make_pair(std::string(":DN"), std::string()),
                                                        std::make_pair(std::string(":DN;"), std::string("DN")),
                                                        std::make_pair(std::string("/Dev/Name:NM;:XY;"), std::string("XY"))})
    {
        DravikFrontpanel panel;
        panel.create_subscription_map(reinterpret_cast<const unsigned char*>(c.first.data()), c.first.size());
        EXPECT_EQ(c.second, panel.code_of("")) << c.first;
    }
}
