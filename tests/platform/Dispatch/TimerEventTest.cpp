#include "Dispatch/TimerEventManager.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

using dravik::test::eventually;

namespace
{
/** Counts its jobs; a job can be held at a gate to look like a long one. */
class CountingTask : public ITimerEvent
{
public:
    CountingTask(const orvane_linux::thread_arg& arg, const std::string& name, uint32_t interval, bool once)
        : ITimerEvent(arg, name, interval, once)
    {
    }
    ~CountingTask() override { ++destroyed; }

    void run() override
    {
        while (wait())
        {
            std::unique_lock<std::mutex> lock(mutex);
            ++jobs;
            changed.notify_all();
            changed.wait(lock, [this] { return !hold; });
            ++finished;
        }
    }

    void set_hold(bool on)
    {
        std::lock_guard<std::mutex> lock(mutex);
        hold = on;
        changed.notify_all();
    }
    bool wait_jobs(int count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return eventually(changed, lock, [&] { return jobs >= count; });
    }
    int job_count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return jobs;
    }

    static std::atomic<int> destroyed;
    /** Jobs of every task of this class that ran to their end. */
    static std::atomic<int> finished;

private:
    std::mutex mutex;
    std::condition_variable changed;
    int jobs = 0;
    bool hold = false;
};
std::atomic<int> CountingTask::destroyed{0};
std::atomic<int> CountingTask::finished{0};

/** Runs the usual loop with a job that throws on its first two passes. */
class ThrowingTask : public ITimerEvent
{
public:
    ThrowingTask(const orvane_linux::thread_arg& arg, const std::string& name, uint32_t interval, bool once)
        : ITimerEvent(arg, name, interval, once)
    {
    }
    ~ThrowingTask() override { ++destroyed; }
    void run() override
    {
        run_each_wakeup("ThrowingTask::run", [this] {
            const int pass = ++jobs;
            if (pass == 1)
                throw std::runtime_error("first pass failed");
            if (pass == 2)
                throw 42;
        });
    }
    std::atomic<int> jobs{0};
    static std::atomic<int> destroyed;
};
std::atomic<int> ThrowingTask::destroyed{0};

/** Feeds the manager ticks at chosen monotonic times. */
class Ticks
{
public:
    explicit Ticks(TimerEventManager& manager) : manager(manager) { manager.tick(at); }

    int after_ms(long ms)
    {
        at.tv_nsec += ms * 1000000;
        at.tv_sec += at.tv_nsec / 1000000000;
        at.tv_nsec %= 1000000000;
        return manager.tick(at);
    }
    int after(long seconds, long nanos)
    {
        at.tv_sec += seconds;
        at.tv_nsec += nanos;
        at.tv_sec += at.tv_nsec / 1000000000;
        at.tv_nsec %= 1000000000;
        return manager.tick(at);
    }

private:
    TimerEventManager& manager;
    timespec at{1000, 0};
};

/** The manager gave the task its wake-up (taken or not yet). */
void expect_woken_once(ITimerEvent& task)
{
    EXPECT_TRUE(task.is_wake_pending() || task.wake_count() == 1);
}

/** A task built and started as register_task does, but reachable by the test. */
CountingTask* add_counting_task(TimerEventManager& manager, const std::string& name, uint32_t interval)
{
    std::unique_ptr<CountingTask> task(new CountingTask(TimerEventManager::timerevent_thread_arg(name), name, interval, false));
    task->start(nullptr);
    CountingTask* raw = task.get();
    manager.add_task(std::move(task));
    return raw;
}
} // namespace

TEST(TimerEvent, NewTaskStartsWithItsFullCountdownAndNoFlags)
{
    TimerEventManager manager;
    CountingTask* task = add_counting_task(manager, "Leds", 200);
    EXPECT_EQ(200u, task->get_left());
    EXPECT_EQ(200u, task->get_interval());
    EXPECT_FALSE(task->is_paused());
    EXPECT_FALSE(task->is_terminated());
    EXPECT_FALSE(task->is_once());
    EXPECT_FALSE(task->is_wake_pending());
    EXPECT_EQ(0u, task->wake_count());
}

TEST(TimerEvent, TaskIsWokenOnTheTickAfterItsCountdownReachesZero)
{
    TimerEventManager manager;
    Ticks ticks(manager);
    CountingTask* task = add_counting_task(manager, "Meters", 40);

    // Ticks counted off as 4, 7, 4, 7 ... ms: 40 → 36 → 29 → 25 → 18 → 14 → 7 → 3 → 0 after 44 ms.
    const uint32_t expected_left[] = {36, 29, 25, 18, 14, 7, 3, 0};
    long step = 4;
    for (uint32_t left : expected_left)
    {
        ticks.after_ms(step);
        step = step == 4 ? 7 : 4;
        EXPECT_EQ(left, task->get_left());
        EXPECT_FALSE(task->is_wake_pending());
        EXPECT_EQ(0u, task->wake_count());
    }
    ticks.after_ms(4);
    expect_woken_once(*task);
    ASSERT_TRUE(task->wait_jobs(1));
    EXPECT_TRUE(eventually([&] { return task->get_left() == 40u; }));
}

TEST(TimerEvent, StepFollowsTheNanosecondsOfTheLastCycle)
{
    TimerEventManager manager;
    Ticks ticks(manager);
    CountingTask* task = add_counting_task(manager, "NetworkStatus", 2000);
    const struct
    {
        long seconds;
        long nanos;
        int step;
    } cases[] = {
        {0, 4000000, 7},   {0, 4999999, 7}, {0, 5000000, 4}, {0, 11000000, 4},
        {0, 11000001, 3},  {0, 25000000, 3},
        {1, 2000000, 7},   // only the nanoseconds of the difference count
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.step, ticks.after(c.seconds, c.nanos)) << c.seconds << " s " << c.nanos << " ns";

    // After the manager stood still for 1.5 s the next step is 3 ms and every countdown has
    // dropped by 1500 ms.
    TimerEventManager paused_manager;
    Ticks paused_ticks(paused_manager);
    CountingTask* slow = add_counting_task(paused_manager, "DspStatus", 2000);
    EXPECT_EQ(3, paused_ticks.after(1, 500000000));
    EXPECT_EQ(500u, slow->get_left());
    EXPECT_EQ(0u, task->wake_count());
}

TEST(TimerEvent, LongJobIsNotWokenAgainUntilItEnds)
{
    TimerEventManager manager;
    Ticks ticks(manager);
    CountingTask* task = add_counting_task(manager, "SerialIO", 10);
    task->set_hold(true);

    ticks.after_ms(10);
    ticks.after_ms(4);
    ASSERT_TRUE(task->wait_jobs(1));
    ASSERT_TRUE(task->is_running());
    EXPECT_TRUE(manager.is_task_running("SerialIO"));

    // The countdown runs out while the job still runs: no wake-up.
    for (int i = 0; i < 6; ++i)
        ticks.after_ms(4);
    EXPECT_EQ(0u, task->get_left());
    EXPECT_FALSE(task->is_wake_pending());

    task->set_hold(false);
    ASSERT_TRUE(eventually([&] { return !task->is_running(); }));
    EXPECT_FALSE(manager.is_task_running("SerialIO"));
    ticks.after_ms(4);
    ASSERT_TRUE(task->wait_jobs(2));
}

TEST(TimerEvent, PauseLetsTheJobFinishAndHoldsTheTaskUntilUnpaused)
{
    TimerEventManager manager;
    Ticks ticks(manager);
    CountingTask* task = add_counting_task(manager, "LogicIO", 10);
    task->set_hold(true);
    ticks.after_ms(10);
    ticks.after_ms(4);
    ASSERT_TRUE(task->wait_jobs(1));

    manager.pause_task("LogicIO");
    EXPECT_TRUE(task->is_paused());
    task->set_hold(false);
    ASSERT_TRUE(eventually([&] { return !task->is_running(); }));
    for (int i = 0; i < 10; ++i)
        ticks.after_ms(4);
    EXPECT_EQ(0u, task->get_left());
    EXPECT_FALSE(task->is_wake_pending());
    EXPECT_EQ(1, task->job_count());

    manager.unpause_task("LogicIO");
    ticks.after_ms(4);
    ASSERT_TRUE(task->wait_jobs(2));
}

TEST(TimerEvent, UnregisteredTaskIsRemovedOnTheNextTick)
{
    TimerEventManager manager;
    Ticks ticks(manager);
    CountingTask::destroyed = 0;
    add_counting_task(manager, "NetworkStatus", 2000);
    CountingTask* other = add_counting_task(manager, "Leds", 200);

    manager.unregister_task("NetworkStatus");
    EXPECT_TRUE(manager.task_exist("NetworkStatus"));
    ticks.after_ms(4);
    EXPECT_FALSE(manager.task_exist("NetworkStatus"));
    EXPECT_EQ(1, CountingTask::destroyed.load());
    EXPECT_TRUE(manager.task_exist("Leds"));
    EXPECT_EQ(196u, other->get_left());
}

TEST(TimerEvent, ATaskRemovedDuringItsJobEndsOnlyWhenTheJobIsDone)
{
    TimerEventManager manager;
    Ticks ticks(manager);
    CountingTask::destroyed = 0;
    CountingTask::finished = 0;
    CountingTask* task = add_counting_task(manager, "SerialIO", 10);
    task->set_hold(true);
    ticks.after_ms(10);
    ticks.after_ms(4);
    ASSERT_TRUE(task->wait_jobs(1));

    manager.unregister_task("SerialIO");
    // The removing tick takes the task out of the list, then waits for its thread, which
    // ends at its next wait: after the job.
    std::thread removing([&] { ticks.after_ms(4); });
    ASSERT_TRUE(eventually([&] { return !manager.task_exist("SerialIO"); }));
    EXPECT_EQ(0, CountingTask::destroyed.load());
    task->set_hold(false);
    removing.join();
    EXPECT_EQ(1, CountingTask::destroyed.load());
    EXPECT_EQ(1, CountingTask::finished.load());
}

TEST(TimerEvent, AJobThatThrowsIsReportedAndRunsAgainAtTheNextWakeUp)
{
    testing::internal::CaptureStdout();
    {
        TimerEventManager manager;
        Ticks ticks(manager);
        ThrowingTask::destroyed = 0;
        std::unique_ptr<ThrowingTask> owned(
            new ThrowingTask(TimerEventManager::timerevent_thread_arg("Throwing"), "Throwing", 2, false));
        ThrowingTask* task = owned.get();
        task->start(nullptr);
        manager.add_task(std::move(owned));

        for (int pass = 1; pass <= 3; ++pass)
        {
            ASSERT_TRUE(eventually([&] { return !task->is_running() && !task->is_wake_pending(); }));
            // One tick counts the interval down, the next wakes the task.
            ticks.after_ms(4);
            ticks.after_ms(4);
            ASSERT_TRUE(eventually([&] { return task->jobs.load() >= pass; })) << "pass " << pass;
        }
        // The stop still ends the loop that catches everything.
        manager.unregister_task("Throwing");
        ASSERT_TRUE(eventually([&] { return !task->is_running(); }));
        ticks.after_ms(4);
        EXPECT_FALSE(manager.task_exist("Throwing"));
        EXPECT_EQ(1, ThrowingTask::destroyed.load());
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ThrowingTask::run: first pass failed"), std::string::npos) << out;
    EXPECT_NE(out.find("ThrowingTask::run: unknown exception"), std::string::npos) << out;
}

TEST(TimerEvent, NamesOfNoTaskChangeNothing)
{
    TimerEventManager manager;
    Ticks ticks(manager);
    CountingTask* task = add_counting_task(manager, "Leds", 8);
    manager.pause_task("Led");
    manager.unregister_task("leds");
    manager.unpause_task("");
    EXPECT_FALSE(manager.is_task_running("Meters"));
    EXPECT_FALSE(manager.task_exist("Meters"));
    ticks.after_ms(4);
    ticks.after_ms(4);
    ticks.after_ms(4);
    ASSERT_TRUE(task->wait_jobs(1));
    EXPECT_TRUE(manager.task_exist("Leds"));
}

TEST(TimerEvent, LateTickIsReportedForTheWatchdogTaskOnly)
{
    const struct
    {
        const char* name;
        long gap_ms;
        std::string console;
    } cases[] = {
        {"K10Wdt", 25, "[DEBUG] diff = 25  interval = 30000   count left = 30000\n"},
        {"K10Wdt", 20, ""},
        {"Leds", 25, ""},
    };
    for (const auto& c : cases)
    {
        TimerEventManager manager;
        Ticks ticks(manager);
        CountingTask* task = add_counting_task(manager, c.name, 30000);
        testing::internal::CaptureStdout();
        ticks.after_ms(c.gap_ms);
        EXPECT_EQ(c.console, testing::internal::GetCapturedStdout()) << c.name << " " << c.gap_ms;
        EXPECT_EQ(30000u - c.gap_ms, task->get_left());
    }
}

TEST(TimerEvent, OnceTaskRunsItsJobOnceAndIsRemoved)
{
    TimerEventManager manager;
    Ticks ticks(manager);
    CountingTask::destroyed = 0;
    std::unique_ptr<CountingTask> once(new CountingTask(TimerEventManager::timerevent_thread_arg("Once"), "Once", 8, true));
    once->start(nullptr);
    CountingTask* task = once.get();
    manager.add_task(std::move(once));

    ticks.after_ms(8);
    ticks.after_ms(4);
    ASSERT_TRUE(task->wait_jobs(1));
    ASSERT_TRUE(eventually([&] { return task->is_terminated(); }));
    ticks.after_ms(4);
    EXPECT_FALSE(manager.task_exist("Once"));
    EXPECT_EQ(1, CountingTask::destroyed.load());
}

TEST(TimerEvent, ATaskNameLongerThanAKernelThreadNameIsKeptWhole)
{
    TimerEventManager manager;
    CountingTask::destroyed = 0;
    manager.register_task<CountingTask>("NetworkStatusLong", 1000, false);
    ASSERT_TRUE(manager.task_exist("NetworkStatusLong"));
    manager.unregister_task("NetworkStatusLong");
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    manager.tick(now);
    EXPECT_FALSE(manager.task_exist("NetworkStatusLong"));
    EXPECT_EQ(1, CountingTask::destroyed.load()) << "cancelled, joined and deleted";
}

TEST(TimerEvent, RunningManagerCountsDownOnTicksAFewMillisecondsApart)
{
    // The manager ticks every 3 to 7 ms whether or not a task is due, so a long countdown
    // runs down in small steps rather than in one when it ends.
    TimerEventManager manager;
    manager.start(nullptr);
    CountingTask* task = add_counting_task(manager, "DspStatus", 30000);
    uint32_t previous = task->get_left();
    bool small_step = false;
    EXPECT_TRUE(eventually([&] {
        const uint32_t left = task->get_left();
        if (left != previous)
        {
            small_step = left < previous && previous - left < 500;
            previous = left;
        }
        return small_step;
    })) << "last countdown seen: " << previous;
    EXPECT_EQ(0, task->job_count());
}

TEST(TimerEvent, RunningManagerWakesPausesAndStopsTasksByName)
{
    TimerEventManager manager;
    manager.start(nullptr);
    CountingTask::destroyed = 0;
    const auto registered = std::chrono::steady_clock::now();
    CountingTask* task = add_counting_task(manager, "Meters", 20);
    // A task that is never due: its countdown shows how far the manager has ticked.
    CountingTask* clock = add_counting_task(manager, "DspStatus", 100000);

    ASSERT_TRUE(task->wait_jobs(4));
    manager.pause_task("Meters");
    ASSERT_TRUE(eventually([&] { return !manager.is_task_running("Meters"); }));
    const int at_pause = task->job_count();
    // Never more often than every 20 ms (a loaded machine may make it rarer, never more often).
    const auto ran_for = std::chrono::steady_clock::now() - registered;
    EXPECT_LE(at_pause, ran_for / std::chrono::milliseconds(20) + 1);

    // The paused task's countdown runs down to 0 and stays there; the ticks go on past it
    // without waking it.
    ASSERT_TRUE(eventually([&] { return task->get_left() == 0; }));
    const uint32_t then = clock->get_left();
    ASSERT_TRUE(eventually([&] { return clock->get_left() + 40 <= then; }));
    EXPECT_EQ(at_pause, task->job_count());
    EXPECT_FALSE(task->is_wake_pending());

    manager.unpause_task("Meters");
    ASSERT_TRUE(task->wait_jobs(at_pause + 1));

    manager.unregister_task("Meters");
    ASSERT_TRUE(eventually([&] { return !manager.task_exist("Meters"); }));
    // Taken out of the list first, then joined and deleted outside the list lock.
    EXPECT_TRUE(eventually([&] { return CountingTask::destroyed.load() == 1; }));
}

TEST(TimerEvent, TheDaemonsManagerClearedIsMadeAgainWithoutTheTasksOfTheOldOne)
{
    TimerEventManager* first = TimerEventManager::GetInstance();
    CountingTask::destroyed = 0;
    add_counting_task(*first, "Leds", 200);
    ASSERT_TRUE(first->task_exist("Leds"));

    TimerEventManager::ClearInstance();
    EXPECT_EQ(1, CountingTask::destroyed.load()) << "the old manager's tasks go with it";
    TimerEventManager* second = TimerEventManager::GetInstance();
    ASSERT_NE(nullptr, second);
    EXPECT_FALSE(second->task_exist("Leds"));
    add_counting_task(*second, "Meters", 40);
    EXPECT_TRUE(second->task_exist("Meters"));
    TimerEventManager::ClearInstance();
    EXPECT_EQ(2, CountingTask::destroyed.load());
}
