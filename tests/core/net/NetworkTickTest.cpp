#include "NetTestSupport.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <stdexcept>

using namespace dravik::test;
using testing::ElementsAre;

namespace
{
/** Appends its name to a shared log on every tick and runs an optional action. */
struct NamedListener : XNetworkTimerListener
{
    NamedListener(std::string n, std::vector<std::string>& l) : name(std::move(n)), log(l) {}
    void XtimerCallback() override
    {
        log.push_back(name);
        if (action)
            action();
    }
    std::string name;
    std::vector<std::string>& log;
    std::function<void()> action;
};

struct CountingListener : XNetworkTimerListener
{
    void XtimerCallback() override
    {
        ++count;
        if (action)
            action();
    }
    std::atomic<int> count { 0 };
    std::function<void()> action;
};

int errorLinesWith(const std::vector<LoggedLine>& lines, const std::string& message)
{
    return static_cast<int>(std::count(lines.begin(), lines.end(), errorLine(message)));
}

class NetworkTick : public SteppedTickTest
{
};

TEST_F(NetworkTick, ExternalTickCallsEveryListenerLastRegisteredFirst)
{
    std::vector<std::string> calls;
    NamedListener a("a", calls);
    NamedListener b("b", calls);
    NamedListener late("late", calls);
    auto* manager = XNetworkTimerManager::XgetInstance();
    ASSERT_NE(manager, nullptr);
    manager->XaddTimerListener(&a);
    manager->XaddTimerListener(&b);
    // Added while a tick runs: called from the next tick on.
    a.action = [&] { manager->XaddTimerListener(&late); };

    tick();
    EXPECT_THAT(calls, ElementsAre("b", "a"));
    calls.clear();
    a.action = nullptr;
    tick();
    EXPECT_THAT(calls, ElementsAre("late", "b", "a"));

    manager->XremoveTimerListener(&b);
    calls.clear();
    tick();
    EXPECT_THAT(calls, ElementsAre("late", "a"));
    manager->XremoveTimerListener(&a);
    manager->XremoveTimerListener(&late);
}

TEST_F(NetworkTick, AListenerThatThrowsIsLoggedAndTheTickGoesOn)
{
    CountingListener before;
    CountingListener thrower;
    CountingListener after;
    thrower.action = [] { throw std::runtime_error("boom"); };
    auto* manager = XNetworkTimerManager::XgetInstance();
    manager->XaddTimerListener(&after);
    manager->XaddTimerListener(&thrower);
    manager->XaddTimerListener(&before);

    const auto lines = capturedLog([&] { tick(2); });

    EXPECT_EQ(before.count, 2);
    EXPECT_EQ(thrower.count, 2);
    EXPECT_EQ(after.count, 2);
    EXPECT_EQ(errorLinesWith(lines, "XNetworkTimerManager::timerCallback: Exception in timer listener: boom. Tick continues"), 2);

    manager->XremoveTimerListener(&after);
    manager->XremoveTimerListener(&thrower);
    manager->XremoveTimerListener(&before);
}

TEST_F(NetworkTick, AfterClearingTheTickIsNotMadeAgain)
{
    ASSERT_NE(XNetworkTimerManager::XgetInstance(), nullptr);
    XNetworkTimerManager::XclearInstance();
    EXPECT_EQ(XNetworkTimerManager::XgetInstance(), nullptr);
    EXPECT_EQ(XNetworkTimerManager::XgetInstance(), nullptr);
}

class OwnTick : public LogCaptureTest
{
};

TEST_F(OwnTick, TicksArriveAtTheIntervalWithoutRestarts)
{
    CountingListener listener;
    std::vector<LoggedLine> lines;
    std::chrono::steady_clock::duration elapsed {};
    int counted = 0;
    lines = capturedLog([&] {
        const auto start = std::chrono::steady_clock::now();
        XNetworkTimerManager manager(true, 20);
        manager.XaddTimerListener(&listener);
        EXPECT_TRUE(eventually([&] { return listener.count >= 8; }));
        manager.XremoveTimerListener(&listener);
        counted = listener.count;
        elapsed = std::chrono::steady_clock::now() - start;
    });

    // A loaded machine may lose periods, but the tick never comes more often than its interval.
    EXPECT_GE(counted, 8);
    EXPECT_LE(counted, elapsed / 20ms + 1);
    EXPECT_EQ(errorLinesWith(lines, "***** Detected failed timer, need to restart timer"), 0);
}

TEST_F(OwnTick, AStalledTickIsRestartedAndTicksResume)
{
    CountingListener listener;
    std::atomic<bool> blocked { false };
    listener.action = [&] {
        if (!blocked.exchange(true))
            std::this_thread::sleep_for(700ms); // five watchdog wake-ups pass without a tick
    };

    std::vector<LoggedLine> lines;
    int countAfterRelease = 0;
    lines = capturedLog([&] {
        XNetworkTimerManager manager(true, 50);
        manager.XaddTimerListener(&listener);
        std::this_thread::sleep_for(1100ms);
        countAfterRelease = listener.count;
        manager.XremoveTimerListener(&listener);
    });

    const int restarts = errorLinesWith(lines, "***** Detected failed timer, need to restart timer");
    EXPECT_GE(restarts, 1);
    EXPECT_LE(restarts, 3); // at most one line per five silent wake-ups
    EXPECT_GE(countAfterRelease, 3) << "ticks resume once the listener returns";
}

// ---- Thread clean-up -------------------------------------------------------------------

/** A thread whose life can be observed after the clean-up took and deleted it. */
struct Observed
{
    std::atomic<bool> deleted { false };
    std::atomic<bool> completed { false };
};

class ObservedThread : public juce::Thread
{
public:
    ObservedThread(std::shared_ptr<Observed> o, std::function<void(juce::Thread&)> body)
        : juce::Thread("ObservedThread"), observed(std::move(o)), work(std::move(body))
    {
    }
    ~ObservedThread() override
    {
        // A running thread must never be deleted; record it if it happens.
        if (isThreadRunning())
            ADD_FAILURE() << "a running thread was deleted";
        observed->deleted = true;
    }
    void run() override
    {
        work(*this);
        observed->completed = true;
    }

private:
    std::shared_ptr<Observed> observed;
    std::function<void(juce::Thread&)> work;
};

class ThreadCleanup : public LogCaptureTest
{
};

TEST_F(ThreadCleanup, AnEndedThreadIsDeletedAtOnceWithoutALogLine)
{
    auto observed = std::make_shared<Observed>();
    auto* thread = new ObservedThread(observed, [](juce::Thread&) {});
    thread->startThread();
    ASSERT_TRUE(thread->waitForThreadToExit(2000));

    const auto lines = capturedLog([&] {
        XNetworkThreadCleanupManager cleanup;
        cleanup.XaddThreadToCleanup(thread);
        EXPECT_TRUE(eventually([&] { return observed->deleted.load(); }, 1000ms));
    });
    EXPECT_TRUE(lines.empty());
}

TEST_F(ThreadCleanup, AThreadThatNeedsLongerThan200msToEndIsLoggedWithItsTime)
{
    auto observed = std::make_shared<Observed>();
    auto* thread = new ObservedThread(observed, [](juce::Thread& self) {
        while (!self.threadShouldExit())
            self.wait(5);
        std::this_thread::sleep_for(300ms);
    });
    thread->startThread();

    const auto lines = capturedLog([&] {
        XNetworkThreadCleanupManager cleanup;
        cleanup.XaddThreadToCleanup(thread);
        EXPECT_TRUE(eventually([&] { return observed->deleted.load(); }, 3000ms));
    });

    const std::string prefix = "XNetworkThreadCleanupManager::run: **** Thread stopped using more than 200ms : ";
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, "ERROR  ");
    ASSERT_EQ(lines[0].message.rfind(prefix, 0), 0u) << lines[0].message;
    const int ms = std::stoi(lines[0].message.substr(prefix.size()));
    EXPECT_GE(ms, 295);
    EXPECT_LT(ms, 3000);
}

TEST_F(ThreadCleanup, QueuedThreadsAreStoppedOldestFirst)
{
    std::mutex orderLock;
    std::vector<int> order;
    auto body = [&](int id) {
        return [&, id](juce::Thread& self) {
            while (!self.threadShouldExit())
                self.wait(5);
            std::lock_guard<std::mutex> guard(orderLock);
            order.push_back(id);
        };
    };
    auto first = std::make_shared<Observed>();
    auto second = std::make_shared<Observed>();
    auto* one = new ObservedThread(first, body(1));
    auto* two = new ObservedThread(second, body(2));
    one->startThread();
    two->startThread();

    XNetworkThreadCleanupManager cleanup;
    cleanup.XaddThreadToCleanup(one);
    cleanup.XaddThreadToCleanup(two);
    ASSERT_TRUE(eventually([&] { return first->deleted && second->deleted; }));
    std::lock_guard<std::mutex> guard(orderLock);
    EXPECT_THAT(order, ElementsAre(1, 2));
}

// A thread that does not end within the stop time may hold a lock: it is left to finish
// and deleted afterwards, never killed.
TEST_F(ThreadCleanup, AThreadThatOverrunsTheStopTimeIsNeverKilled)
{
    auto observed = std::make_shared<Observed>();
    std::mutex held;
    std::atomic<bool> locked { false };
    auto* thread = new ObservedThread(observed, [&](juce::Thread&) {
        std::lock_guard<std::mutex> guard(held);
        locked = true;
        std::this_thread::sleep_for(600ms); // ignores the exit request meanwhile
    });
    thread->startThread();
    ASSERT_TRUE(eventually([&] { return locked.load(); }));

    const auto lines = capturedLog([&] {
        XNetworkThreadCleanupManager cleanup(100);
        cleanup.XaddThreadToCleanup(thread);
        EXPECT_TRUE(eventually([&] { return observed->deleted.load(); }, 5000ms));
    });

    EXPECT_TRUE(observed->completed);
    std::unique_lock<std::mutex> attempt(held, std::try_to_lock);
    EXPECT_TRUE(attempt.owns_lock()) << "the thread's lock stayed held";
    EXPECT_GE(errorLinesWith(lines, "XNetworkThreadCleanupManager::run: **** Thread did not stop within 100ms, kept for a "
                                    "later try : ObservedThread"),
              1);
}
} // namespace
