// The subscriptions of the update port: what the "Meters" pass puts into a subscription's
// messages reaches its connection once per wake-up, a connection that is still sending gets
// every change it subscribed (also one another connection took first), with only the newest
// value of a key once it is free again, and a stop waits for the worker. The frames are caught
// by the front end's sender, so no socket is needed here.
#include "Services/CurrentValue.h"
#include "Services/DravikNetwork.h"
#include "Services/NetworkSubscription.h"
#include "Tasks/MeterTask.h"
#include "TestSupport.h"
#include "protocol/XDravikMessage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
const std::string C_Meter = "/DSP/Meter_0/30/1/0/0/2";
const std::string C_Meter2 = "/DSP/Meter_0/30/1/1/0/2";
const std::string C_Label = "/CTL/Label/77/1/0/0/3";

using Segments = std::map<std::string, std::string>;

/** One frame as a connection received it: its command and its segments. */
struct Frame
{
    OrvaneDravikCommandID command = DravikCommand_Any;
    Segments segments;
};

/** Catches the frames of every connection; a connection can be held inside its next send
    until it is let go. */
class Wire
{
public:
    DravikNetworkSubscription::Sender sender()
    {
        return [this](int connection, XDravikMessage& frame) { return take(connection, frame); };
    }

    void hold(int connection)
    {
        std::lock_guard<std::mutex> guard(lock);
        held[connection] = true;
    }
    void release(int connection)
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            held[connection] = false;
        }
        changed.notify_all();
    }
    /** Waits until the connection's worker is inside a held send. */
    bool waiting_in_send(int connection)
    {
        std::unique_lock<std::mutex> guard(lock);
        return dravik::test::eventually(changed, guard, [&] { return blocked[connection]; });
    }
    /** Waits until the connection has received count frames (0 ms: looks only); its frames so far. */
    std::vector<Frame> frames(int connection, size_t count, std::chrono::milliseconds limit = dravik::test::C_WaitLimit)
    {
        std::unique_lock<std::mutex> guard(lock);
        dravik::test::eventually(changed, guard, [&] { return received[connection].size() >= count; }, limit);
        return received[connection];
    }

private:
    bool take(int connection, XDravikMessage& frame)
    {
        uint32_t length = 0;
        const char* bytes = frame.XgetOutgoingMessageBuffer(length);
        const std::string copy(bytes, length);
        Frame caught;
        caught.command = XDravikMessage::XobtainValidateCommandID(copy.data(), static_cast<uint32_t>(copy.size()));
        XDravikNumericMessage numeric;
        XDravikStringMessage text;
        XDravikMessage& reader = caught.command == DravikCommand_UpdateStr ? static_cast<XDravikMessage&>(text) : numeric;
        if (reader.XinterpretMessageBuffer(copy.data(), static_cast<uint32_t>(copy.size())))
        {
            const char* target = nullptr;
            const char* data = nullptr;
            uint32_t targetLength = 0;
            uint32_t dataLength = 0;
            while (reader.XinterpretNextSegment(target, targetLength, data, dataLength))
                caught.segments[std::string(target, targetLength)] = data ? std::string(data, dataLength) : "";
        }
        std::unique_lock<std::mutex> guard(lock);
        blocked[connection] = held[connection];
        changed.notify_all();
        changed.wait(guard, [&] { return !held[connection]; });
        blocked[connection] = false;
        received[connection].push_back(caught);
        changed.notify_all();
        return true;
    }

    std::mutex lock;
    std::condition_variable changed;
    std::map<int, bool> held;
    std::map<int, bool> blocked;
    std::map<int, std::vector<Frame>> received;
};

class NetworkSubscriptionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        current.clear();
        front.set_update_sender(wire.sender());
    }
    void TearDown() override
    {
        wire.release(1);
        wire.release(2);
    }

    /** An update connection that subscribed the keys. */
    void open(int connection, std::initializer_list<std::string> keys)
    {
        testing::internal::CaptureStdout();
        front.XUpdateTCPConnectionDetected(connection);
        testing::internal::GetCapturedStdout();
        std::lock_guard<std::mutex> guard(front.subscription_mutex());
        for (const std::string& key : keys)
            front.subscription_of(connection)->key_map()[key] = key;
    }

    /** A value changes as the netlist key's listener reports it, then a "Meters" pass runs. */
    void change(const std::string& key, const DataModelValue& value)
    {
        current.value_listener(key, value);
        DravikTargetUpdateTimerEvent::pass(front, current);
    }

    DravikNetworkCurrentValue current;
    Wire wire;
    DravikNetwork front;
};

std::vector<std::string> values_of(const std::vector<Frame>& frames, const std::string& key)
{
    std::vector<std::string> values;
    for (const Frame& frame : frames)
    {
        const auto it = frame.segments.find(key);
        if (it != frame.segments.end())
            values.push_back(it->second);
    }
    return values;
}
} // namespace

TEST_F(NetworkSubscriptionTest, AChangeReachesEveryConnectionThatSubscribedItAsUpdateOrUpdateStr)
{
    open(1, {C_Meter, C_Label});
    open(2, {C_Meter});

    current.value_listener(C_Label, std::string("Hall A"));
    change(C_Meter, 17);

    const std::vector<Frame> first = wire.frames(1, 2);
    ASSERT_EQ(2u, first.size());
    EXPECT_EQ(DravikCommand_Update, first[0].command);
    EXPECT_EQ((Segments{{C_Meter, "17"}}), first[0].segments);
    EXPECT_EQ(DravikCommand_UpdateStr, first[1].command);
    EXPECT_EQ((Segments{{C_Label, "Hall A"}}), first[1].segments);

    const std::vector<Frame> second = wire.frames(2, 1);
    ASSERT_EQ(1u, second.size());
    EXPECT_EQ((Segments{{C_Meter, "17"}}), second[0].segments);
    EXPECT_FALSE(current.is_changed(C_Meter)) << "the change is done once every connection has it";
}

// A connection whose worker is still sending used to be left out of the pass; once another
// connection had taken the change, the busy connection never got it.
TEST_F(NetworkSubscriptionTest, ABusyConnectionStillGetsTheChangeAnotherConnectionTookFirst)
{
    open(1, {C_Meter});
    open(2, {C_Meter});
    wire.hold(1);
    change(C_Meter, 1);
    ASSERT_TRUE(wire.waiting_in_send(1));
    ASSERT_EQ(1u, wire.frames(2, 1).size());

    change(C_Meter, 2);
    ASSERT_EQ(2u, wire.frames(2, 2).size());
    EXPECT_FALSE(current.is_changed(C_Meter)) << "connection 2 took the change";

    wire.release(1);
    EXPECT_EQ((std::vector<std::string>{"1", "2"}), values_of(wire.frames(1, 2), C_Meter));
}

TEST_F(NetworkSubscriptionTest, ABusyConnectionGetsOnlyTheNewestValueOfEachKeyOnceFree)
{
    open(1, {C_Meter, C_Meter2});
    wire.hold(1);
    change(C_Meter, 1);
    ASSERT_TRUE(wire.waiting_in_send(1));

    change(C_Meter, 2);
    change(C_Meter2, 5);
    change(C_Meter, 3);
    wire.release(1);

    const std::vector<Frame> frames = wire.frames(1, 2);
    ASSERT_EQ(2u, frames.size());
    EXPECT_EQ((Segments{{C_Meter, "3"}, {C_Meter2, "5"}}), frames[1].segments);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(2u, wire.frames(1, 3, std::chrono::milliseconds(0)).size()) << "one frame for everything that waited";
}

TEST_F(NetworkSubscriptionTest, AWakeUpWithoutChangesSendsNothingAndTwoWakeUpsSendOnce)
{
    open(1, {C_Meter});
    {
        std::lock_guard<std::mutex> guard(front.subscription_mutex());
        front.subscription_of(1)->wakeup();
    }
    change(C_Meter, 9);
    {
        std::lock_guard<std::mutex> guard(front.subscription_mutex());
        front.subscription_of(1)->wakeup();
    }
    ASSERT_EQ(1u, wire.frames(1, 1).size());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::vector<Frame> frames = wire.frames(1, 2, std::chrono::milliseconds(0));
    ASSERT_EQ(1u, frames.size());
    EXPECT_EQ((Segments{{C_Meter, "9"}}), frames[0].segments);
}

TEST_F(NetworkSubscriptionTest, StopWaitsForTheSendInProgressAndLaterWakeUpsDoNothing)
{
    DravikNetworkSubscription never(7, wire.sender());
    never.key_map()[C_Meter] = C_Meter;
    never.stop();
    EXPECT_TRUE(never.key_map().empty()) << "a subscription never started only forgets its keys";

    DravikNetworkSubscription subscription(1, wire.sender());
    subscription.key_map()[C_Meter] = C_Meter;
    subscription.start();
    subscription.update_message().XaddNumericSegment(DravikCommand_Update, juce::String(C_Meter), 4);
    wire.hold(1);
    subscription.wakeup();
    ASSERT_TRUE(wire.waiting_in_send(1));
    EXPECT_TRUE(subscription.is_sending());
    EXPECT_FALSE(subscription.is_transmitting()) << "the pass may fill its messages meanwhile";

    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        subscription.stop();
        stopped = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(stopped.load()) << "the worker is still inside its send";
    const auto released = std::chrono::steady_clock::now();
    wire.release(1);
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - released, std::chrono::milliseconds(500));
    EXPECT_FALSE(subscription.has_worker());
    EXPECT_TRUE(subscription.key_map().empty());

    subscription.update_message().XaddNumericSegment(DravikCommand_Update, juce::String(C_Meter), 5);
    subscription.wakeup();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(1u, wire.frames(1, 2, std::chrono::milliseconds(0)).size());
}

TEST_F(NetworkSubscriptionTest, ASecondOpenOfAConnectionKeepsItsEntryAndAnUnknownCloseIsIgnored)
{
    open(3, {C_Meter});
    DravikNetworkSubscription* first = nullptr;
    {
        std::lock_guard<std::mutex> guard(front.subscription_mutex());
        first = front.subscription_of(3);
    }
    open(3, {});
    testing::internal::CaptureStdout();
    front.XUpdateTCPConnectionDisconnected(99);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(1u, front.subscription_count());
    std::lock_guard<std::mutex> guard(front.subscription_mutex());
    EXPECT_EQ(first, front.subscription_of(3));
    EXPECT_EQ(1u, first->key_map().count(C_Meter)) << "its keys stay";
}

TEST_F(NetworkSubscriptionTest, APushToEveryConnectionNeverWaitsForTheSubscriptionLock)
{
    // A netlist load holds the subscription lock while it clears the data model, which waits
    // for the data model's lock; a value written meanwhile pushes from under that lock. A push
    // that waited for the subscription lock would leave the two waiting on each other for good.
    struct Push
    {
        const char* name;
        std::function<void(DravikNetwork&)> push;
        OrvaneDravikCommandID command;
        std::string value;
    };
    const Push pushes[] = {
        {"number", [](DravikNetwork& front) { front.tx_value_listener(C_Meter, DataModelValue(7)); },
         DravikCommand_Update, "7"},
        {"text", [](DravikNetwork& front) { front.tx_str_value_listener(C_Meter, DataModelValue(std::string("on"))); },
         DravikCommand_UpdateStr, "on"},
    };
    open(1, {});
    size_t received = 0;
    for (const Push& c : pushes)
    {
        std::atomic<bool> pushed{false};
        std::unique_lock<std::mutex> loading(front.subscription_mutex());
        std::thread writer([&] {
            c.push(front);
            pushed = true;
        });
        const bool done = dravik::test::eventually([&] { return pushed.load(); });
        loading.unlock();
        writer.join();
        EXPECT_TRUE(done) << c.name;

        const std::vector<Frame> frames = wire.frames(1, ++received);
        ASSERT_EQ(received, frames.size()) << c.name;
        EXPECT_EQ(c.command, frames.back().command) << c.name;
        EXPECT_EQ(std::vector<std::string>{c.value}, values_of({frames.back()}, C_Meter)) << c.name;
    }
}

// A value write pushes from the thread that changed the value, under the data model's lock: a
// push that waited for a connection still busy sending (a client that reads slowly, or not at
// all) would hold up that thread and every other client's request with it.
TEST_F(NetworkSubscriptionTest, APushNeverWaitsForAConnectionStillSendingAndEachGetsEveryPushInOrder)
{
    open(1, {});
    open(2, {});
    wire.hold(1);
    std::atomic<bool> pushed{false};
    std::thread writer([&] {
        front.tx_value_listener(C_Meter, DataModelValue(1));
        front.tx_value_listener(C_Meter, DataModelValue(2));
        front.tx_str_value_listener(C_Label, DataModelValue(std::string("Hall B")));
        front.tx_value_listener(C_Meter, DataModelValue(3));
        pushed = true;
    });
    EXPECT_TRUE(wire.waiting_in_send(1));
    const bool done = dravik::test::eventually([&] { return pushed.load(); });
    EXPECT_TRUE(done) << "the pushes waited for the connection that is still sending";
    const std::vector<Frame> reading = wire.frames(2, 4, done ? dravik::test::C_WaitLimit : std::chrono::milliseconds(0));
    wire.release(1);
    writer.join();

    for (const std::vector<Frame>& frames : {reading, wire.frames(1, 4)})
    {
        ASSERT_EQ(4u, frames.size());
        EXPECT_EQ((std::vector<std::string>{"1", "2", "3"}), values_of(frames, C_Meter));
        EXPECT_EQ(DravikCommand_UpdateStr, frames[2].command);
        EXPECT_EQ((Segments{{C_Label, "Hall B"}}), frames[2].segments);
    }
}

// What waits for one connection is bounded: a connection that lets more pile up is closed, with
// a console line, and gets nothing more; the others get everything.
TEST_F(NetworkSubscriptionTest, AConnectionThatLetsTooMuchPileUpIsClosedWithALineAndTakesNoMore)
{
    std::mutex closedLock;
    std::vector<int> closed;
    front.set_update_closer([&](int connection) {
        std::lock_guard<std::mutex> guard(closedLock);
        closed.push_back(connection);
    });
    const auto closedOnes = [&] {
        std::lock_guard<std::mutex> guard(closedLock);
        return closed;
    };
    open(1, {});
    open(2, {});
    wire.hold(1);
    front.tx_value_listener(C_Meter, DataModelValue(0));
    ASSERT_TRUE(wire.waiting_in_send(1));

    // The connection's worker holds the first frame; the bound's worth waits behind it, and one
    // more passes the bound.
    const int pushes = static_cast<int>(DravikNetworkSubscription::C_MaxQueuedPushes) + 1;
    for (int i = 1; i <= pushes; ++i)
        front.tx_value_listener(C_Meter, DataModelValue(i));
    {
        std::lock_guard<std::mutex> guard(front.subscription_mutex());
        EXPECT_TRUE(front.subscription_of(1)->is_overrun());
        EXPECT_FALSE(front.subscription_of(2)->is_overrun());
    }
    EXPECT_TRUE(closedOnes().empty()) << "the worker closes it once its send is over";

    testing::internal::CaptureStdout();
    wire.release(1);
    const bool closing = dravik::test::eventually([&] { return !closedOnes().empty(); });
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(closing);
    EXPECT_EQ(std::vector<int>{1}, closedOnes());
    EXPECT_NE(std::string::npos, out.find("[DEBUG] DravikNetwork: update connection 1 does not keep up with its updates, "
                                          "closing it\n"))
        << out;

    front.tx_value_listener(C_Meter, DataModelValue(-1));
    const std::vector<Frame> others = wire.frames(2, static_cast<size_t>(pushes) + 2);
    ASSERT_EQ(static_cast<size_t>(pushes) + 2, others.size());
    EXPECT_EQ("-1", values_of({others.back()}, C_Meter).front());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(1u, wire.frames(1, 2, std::chrono::milliseconds(0)).size()) << "nothing after the frame it was sending";
}

// The data loader's broadcast goes to every connection as the loader built it, and the message
// stays the loader's.
TEST_F(NetworkSubscriptionTest, ABroadcastReachesEveryConnectionWithItsSegmentsAndStaysTheCallers)
{
    open(1, {});
    open(2, {});
    XDravikStringMessage texts;
    texts.XinitializeMessage(DravikCommand_UpdateStr);
    texts.XaddStringSegment(DravikCommand_UpdateStr, juce::String(C_Label), juce::String("Hall C"));
    texts.XaddStringSegment(DravikCommand_UpdateStr, juce::String("/CTL/Label/78/1/0/0/3"), juce::String(""));
    front.broadcast_update_message(texts);
    // The loader may build its next message in it at once.
    texts.XresetMessage(DravikCommand_UpdateStr);
    texts.XaddStringSegment(DravikCommand_UpdateStr, juce::String(C_Label), juce::String("later"));
    for (int connection : {1, 2})
    {
        const std::vector<Frame> frames = wire.frames(connection, 1);
        ASSERT_EQ(1u, frames.size()) << connection;
        EXPECT_EQ(DravikCommand_UpdateStr, frames[0].command);
        EXPECT_EQ((Segments{{C_Label, "Hall C"}, {"/CTL/Label/78/1/0/0/3", ""}}), frames[0].segments);
    }
}
