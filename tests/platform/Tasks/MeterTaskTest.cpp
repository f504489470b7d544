// The "Meters" pass over a front end of the test's own (its subscriptions record what the pass
// put into their messages and how often they were woken), and the "JuceNetwork" task's tick
// of the network timer.
#include "Dispatch/ServiceLinks.h"
#include "Dispatch/TimerEventManager.h"
#include "Services/CurrentValue.h"
#include "Tasks/MeterTask.h"
#include "Tasks/NetworkTimerTask.h"
#include "network/XNetworkTimerManager.h"
#include "support/NetlistTestBoard.h"
#include "OwnProcess.h"

#include <gtest/gtest.h>

using namespace dravik::test;

namespace
{
const std::string C_Gain = "/DSP/Gain_0/12/0/3/0/9";
const std::string C_Meter = "/DSP/Meter_0/30/9/0/0/2";
const std::string C_Text = "/D_B/Text_0/40/2/0/0/1";
const std::string C_Logic = "/CTL/Logic/77/2/0/0/3";
const std::string C_Name = "/Dev/Name";

class MeterTaskTest : public ::testing::Test
{
protected:
    void pass() { DravikTargetUpdateTimerEvent::pass(frontEnd, current); }

    /** The segments the pass left in a subscription's messages. */
    static std::map<std::string, std::string> updates(FakeSubscription& s)
    {
        XDravikNumericMessage reader;
        return segments_of(reader, frame_of(s.update));
    }
    static std::map<std::string, std::string> textUpdates(FakeSubscription& s)
    {
        XDravikStringMessage reader;
        return segments_of(reader, frame_of(s.text));
    }
    /** Leaves a segment in the messages, as an earlier pass would have. */
    static void fill(FakeSubscription& s, const std::string& key)
    {
        s.update.XaddNumericSegment(DravikCommand_Update, juce::String(key), 1);
    }

    FakeFrontEnd frontEnd;
    DravikNetworkCurrentValue current;
};

class CountingTimerListener : public XNetworkTimerListener
{
public:
    void XtimerCallback() override { ++ticks; }
    std::atomic<int> ticks{0};
};
} // namespace

TEST_F(MeterTaskTest, AChangeGoesToEveryConnectionThatSubscribedItInOnePass)
{
    FakeSubscription first{C_Gain, C_Text};
    FakeSubscription second{C_Gain, C_Logic, C_Meter};
    frontEnd.table = {&first, &second};
    current.value_listener(C_Gain, -7);
    current.value_listener(C_Text, std::string("hi"));
    current.value_listener(C_Logic, std::string("on"));
    current.value_listener(C_Meter, 3);
    current.set_taken(C_Meter);
    current.clear_marks_if_taken(C_Meter); // the meter did not change since the last pass

    pass();
    EXPECT_EQ((std::map<std::string, std::string>{{C_Gain, "-7"}}), updates(first));
    EXPECT_EQ((std::map<std::string, std::string>{{C_Text, "hi"}}), textUpdates(first));
    EXPECT_EQ((std::map<std::string, std::string>{{C_Gain, "-7"}}), updates(second));
    EXPECT_EQ((std::map<std::string, std::string>{{C_Logic, "on"}}), textUpdates(second));
    EXPECT_EQ(DravikCommand_Update, first.update.XgetMessageCommandID());
    EXPECT_EQ(DravikCommand_UpdateStr, first.text.XgetMessageCommandID());
    EXPECT_EQ(1, first.wakeups);
    EXPECT_EQ(1, second.wakeups);
    for (const std::string& key : {C_Gain, C_Text, C_Logic})
    {
        EXPECT_FALSE(current.is_changed(key)) << key;
        EXPECT_FALSE(current.is_taken(key)) << key;
    }

    // Nothing changed since: no message is started afresh and no worker woken.
    pass();
    EXPECT_EQ(1, first.wakeups);
    EXPECT_EQ(1, second.wakeups);
    EXPECT_EQ((std::map<std::string, std::string>{{C_Gain, "-7"}}), updates(first));
}

TEST_F(MeterTaskTest, ChangesOfTheStaticSubscriptionAreOnlyMarkedDone)
{
    FakeSubscription fixed{C_Meter};
    FakeSubscription other{C_Gain};
    fill(fixed, C_Meter);
    frontEnd.fixed = &fixed;
    frontEnd.table = {&other};
    current.value_listener(C_Meter, 12);

    pass();
    EXPECT_FALSE(current.is_changed(C_Meter));
    EXPECT_FALSE(current.is_taken(C_Meter));
    EXPECT_EQ(0, fixed.wakeups);
    EXPECT_EQ(0, other.wakeups);
    EXPECT_EQ((std::map<std::string, std::string>{{C_Meter, "1"}}), updates(fixed)) << "its messages are not touched";

    // While its worker sends, not even that.
    fixed.transmitting = true;
    current.value_listener(C_Meter, 13);
    pass();
    EXPECT_TRUE(current.is_changed(C_Meter));
}

TEST_F(MeterTaskTest, AConnectionStillSendingIsLeftAloneAndMissesWhatOthersTook)
{
    FakeSubscription busy{C_Gain};
    FakeSubscription idle{C_Gain};
    fill(busy, C_Name);
    busy.transmitting = true;
    frontEnd.table = {&busy, &idle};
    current.value_listener(C_Gain, 5);

    pass();
    EXPECT_EQ((std::map<std::string, std::string>{{C_Name, "1"}}), updates(busy)) << "messages of a sending worker stay";
    EXPECT_EQ(0, busy.wakeups);
    EXPECT_EQ((std::map<std::string, std::string>{{C_Gain, "5"}}), updates(idle));
    EXPECT_EQ(1, idle.wakeups);
    EXPECT_FALSE(current.is_changed(C_Gain));

    // Alone, a sending connection gets the change once it has finished.
    frontEnd.table = {&busy};
    current.value_listener(C_Gain, 6);
    pass();
    EXPECT_TRUE(current.is_changed(C_Gain));
    busy.transmitting = false;
    pass();
    EXPECT_EQ((std::map<std::string, std::string>{{C_Gain, "6"}}), updates(busy));
    EXPECT_EQ(1, busy.wakeups);
}

TEST_F(MeterTaskTest, AChangedKeyOfNoValueKindStillWakesItsWorkerWithEmptyMessages)
{
    FakeSubscription s{C_Name};
    fill(s, C_Gain);
    frontEnd.table = {&s};
    current.value_listener(C_Name, std::string("box"));

    pass();
    EXPECT_TRUE(updates(s).empty());
    EXPECT_TRUE(textUpdates(s).empty());
    EXPECT_EQ(1, s.wakeups);
    EXPECT_FALSE(current.is_changed(C_Name));
}

TEST_F(MeterTaskTest, AValueChangingAgainDuringAPassGoesOutInTheNext)
{
    FakeSubscription s{C_Gain};
    frontEnd.table = {&s};
    current.value_listener(C_Gain, 1);
    // The value changes on another thread after the pass took it, while it fills the messages.
    int calls = 0;
    s.on_message = [&] {
        if (++calls == 2)
            current.value_listener(C_Gain, 2);
    };

    pass();
    EXPECT_EQ((std::map<std::string, std::string>{{C_Gain, "1"}}), updates(s));
    EXPECT_EQ(1, s.wakeups);
    EXPECT_TRUE(current.is_changed(C_Gain)) << "the second change must not be marked done with the first";
    s.on_message = nullptr;
    pass();
    EXPECT_EQ((std::map<std::string, std::string>{{C_Gain, "2"}}), updates(s));
    EXPECT_EQ(2, s.wakeups);
    EXPECT_FALSE(current.is_changed(C_Gain));
}

TEST_F(MeterTaskTest, ThePassHoldsTheSubscriptionLock)
{
    FakeSubscription s{C_Gain};
    frontEnd.table = {&s};
    current.value_listener(C_Gain, 1);
    std::unique_lock<std::mutex> held(frontEnd.subscription_mutex());
    std::thread task([&] { pass(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(0, s.wakeups) << "no pass while the lock is held elsewhere (a netlist load)";
    held.unlock();
    task.join();
    EXPECT_EQ(1, s.wakeups);
}

TEST_F(MeterTaskTest, TheTaskPassesEveryIntervalWhetherOrNotAnythingChanged)
{
    FakeSubscription connection{C_Gain};
    frontEnd.table = {&connection};
    service_links::install_front_end(&frontEnd);
    TimerEventManager* manager = TimerEventManager::GetInstance();
    manager->start(nullptr);
    std::unique_ptr<DravikTargetUpdateTimerEvent> owned(new DravikTargetUpdateTimerEvent(
        TimerEventManager::timerevent_thread_arg(DravikTargetUpdateTimerEvent::C_TaskName),
        DravikTargetUpdateTimerEvent::C_TaskName, DravikTargetUpdateTimerEvent::C_IntervalMs, false));
    owned->start(nullptr);
    DravikTargetUpdateTimerEvent* task = owned.get();
    manager->add_task(std::move(owned));

    // Nothing changes: the task is woken for its passes all the same, never held paused.
    EXPECT_TRUE(eventually([&] { return task->wake_count() >= 5; })) << "the task rested";
    EXPECT_FALSE(task->is_paused());
    EXPECT_EQ(0, connection.wakeups);

    // A change goes out with the next pass.
    DravikNetworkCurrentValue::instance().value_listener(C_Gain, 5);
    EXPECT_TRUE(eventually([&] {
        std::lock_guard<std::mutex> guard(frontEnd.subscription_mutex());
        return connection.wakeups == 1;
    }));
    {
        std::lock_guard<std::mutex> guard(frontEnd.subscription_mutex());
        EXPECT_EQ((std::map<std::string, std::string>{{C_Gain, "5"}}), updates(connection));
    }

    manager->unregister_task(DravikTargetUpdateTimerEvent::C_TaskName);
    EXPECT_TRUE(eventually([&] { return !manager->task_exist(DravikTargetUpdateTimerEvent::C_TaskName); }));
    service_links::install_front_end(nullptr);
}

// The task makes the process's tick one it steps: the case needs a process whose tick is not made yet.
TEST(NetworkTimerTaskTest, TheTaskGivesTheNetworkTimerOneTickPerWakeUp)
{
    if (!dravik::test::inOwnProcess())
        return;
    DravikJuceNetworkTimerEvent task(TimerEventManager::timerevent_thread_arg(DravikJuceNetworkTimerEvent::C_TaskName),
                                     DravikJuceNetworkTimerEvent::C_TaskName, DravikJuceNetworkTimerEvent::C_IntervalMs,
                                     false);
    XNetworkTimerManager* timer = XNetworkTimerManager::XgetInstance();
    ASSERT_NE(nullptr, timer);
    EXPECT_FALSE(timer->isThreadRunning()) << "the timer does not tick by itself";
    CountingTimerListener listener;
    timer->XaddTimerListener(&listener);

    task.start(nullptr);
    for (int i = 1; i <= 3; ++i)
    {
        task.wakeup();
        EXPECT_TRUE(eventually([&] { return listener.ticks.load() == i; })) << i;
    }
    task.stop();
    task.join();
    timer->XremoveTimerListener(&listener);
}
