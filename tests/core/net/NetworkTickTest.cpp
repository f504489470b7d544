#include "NetTestSupport.h"
#include "network/XConcurrentListenerList.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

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

TEST_F(NetworkTick, AListenerThatThrowsEndsTheTickWithItsExceptionAndIsNotLogged)
{
    CountingListener before;
    CountingListener thrower;
    CountingListener after;
    thrower.action = [] { throw std::runtime_error("boom"); };
    auto* manager = XNetworkTimerManager::XgetInstance();
    manager->XaddTimerListener(&after);
    manager->XaddTimerListener(&thrower);
    manager->XaddTimerListener(&before);

    // Listeners must not throw: the exception is the caller's of the tick, and the listeners
    // after the thrower are not called by that tick.
    const auto lines = capturedLog([&] { EXPECT_THROW(manager->XexternalTimeOut(), std::runtime_error); });
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(before.count, 1);
    EXPECT_EQ(thrower.count, 1);
    EXPECT_EQ(after.count, 0);

    // The call that threw has ended: removing the thrower from another thread does not wait,
    // and the next tick reaches the others.
    std::thread remover([&] { manager->XremoveTimerListener(&thrower); });
    remover.join();
    tick();
    EXPECT_EQ(before.count, 2);
    EXPECT_EQ(after.count, 1);

    manager->XremoveTimerListener(&after);
    manager->XremoveTimerListener(&before);
}

TEST_F(NetworkTick, AListenerRemovedDuringATickIsNotCalledByItAfterwards)
{
    std::vector<std::string> calls;
    NamedListener later("later", calls);
    NamedListener first("first", calls);
    auto* manager = XNetworkTimerManager::XgetInstance();
    manager->XaddTimerListener(&later);
    manager->XaddTimerListener(&first); // called first
    // The first call removes the listener the tick would call next, as a call that deletes a
    // listener's owner does: that owner must not be called any more.
    first.action = [&] { manager->XremoveTimerListener(&later); };

    tick();
    EXPECT_THAT(calls, ElementsAre("first"));
    EXPECT_EQ(manager->XgetNumberOfListeners(), 1);
    manager->XremoveTimerListener(&first);
}

// The tick does not hold its lock while a listener runs: a listener may wait for a thread that
// joins or leaves the tick meanwhile (the parameter proxies' clean-up waits for the message
// thread, where device proxies leave the tick).
TEST_F(NetworkTick, ListenersJoinAndLeaveWhileAListenerOfTheTickWaits)
{
    Gate gate;
    CountingListener waiting;
    waiting.action = [&] { gate.wait(); };
    CountingListener other;
    CountingListener joining;
    auto* manager = XNetworkTimerManager::XgetInstance();
    manager->XaddTimerListener(&other);
    manager->XaddTimerListener(&waiting);

    std::thread ticking([] { tick(); });
    ASSERT_TRUE(gate.someoneWaits());
    std::atomic<bool> changed { false };
    std::thread changing([&] {
        manager->XaddTimerListener(&joining);
        manager->XremoveTimerListener(&other);
        changed = true;
    });
    const bool changedDuringTheCall = eventually([&] { return changed.load(); });
    gate.release(); // lets the tick (and, on failure, the changes) end
    ticking.join();
    changing.join();

    EXPECT_TRUE(changedDuringTheCall) << "joining or leaving waited for a listener's call";
    EXPECT_EQ(other.count, 0) << "removed during the tick, before its turn";
    EXPECT_EQ(joining.count, 0) << "added during the tick: from the next one on";
    manager->XremoveTimerListener(&waiting);
    manager->XremoveTimerListener(&joining);
}

TEST_F(NetworkTick, ARemovalFromAnotherThreadReturnsOnlyOnceTheListenersCallHasEnded)
{
    Gate gate;
    std::atomic<bool> callEnded { false };
    CountingListener listener;
    listener.action = [&] {
        gate.wait();
        callEnded = true;
    };
    auto* manager = XNetworkTimerManager::XgetInstance();
    manager->XaddTimerListener(&listener);

    std::thread ticking([] { tick(); });
    ASSERT_TRUE(gate.someoneWaits());
    std::atomic<bool> removed { false };
    std::atomic<bool> endedBeforeRemoval { false };
    std::thread removing([&] {
        manager->XremoveTimerListener(&listener);
        endedBeforeRemoval = callEnded.load();
        removed = true;
    });
    // While the call waits, the removal waits for it (its owner may delete the listener next).
    EXPECT_FALSE(eventually([&] { return removed.load(); }, 200ms));
    gate.release();
    ticking.join();
    removing.join();
    EXPECT_TRUE(endedBeforeRemoval);
    EXPECT_EQ(manager->XgetNumberOfListeners(), 0);
}

TEST(NetworkTickOfItsOwn, AListenerWhoseCallDeletesItsOwnerDoesNotWaitForItself)
{
    // The owner leaves the tick in its destructor, which its own call runs on the tick's
    // thread. The manager and the thread are left behind (not freed) when the tick hangs, so
    // that the case fails instead of hanging.
    struct Owner : XNetworkTimerListener
    {
        XNetworkTimerManager& manager;
        std::atomic<int>& destroyed;
        Owner(XNetworkTimerManager& m, std::atomic<int>& d) : manager(m), destroyed(d) { manager.XaddTimerListener(this); }
        ~Owner() override
        {
            manager.XremoveTimerListener(this);
            ++destroyed;
        }
        void XtimerCallback() override { delete this; }
    };

    auto* manager = new XNetworkTimerManager(false);
    auto destroyed = std::make_shared<std::atomic<int>>(0);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    new Owner(*manager, *destroyed);
    new Owner(*manager, *destroyed);
    std::thread ticking([manager, ended] {
        manager->XexternalTimeOut();
        *ended = true;
    });
    if (!eventually([&] { return ended->load(); }))
    {
        ticking.detach();
        FAIL() << "the tick waits for its own call";
    }
    ticking.join();
    EXPECT_EQ(destroyed->load(), 2);
    EXPECT_EQ(manager->XgetNumberOfListeners(), 0);
    delete manager;
}

TEST_F(NetworkTick, AfterClearingTheTickIsNotMadeAgain)
{
    if (!inOwnProcess())
        return;
    ASSERT_NE(XNetworkTimerManager::XgetInstance(), nullptr);
    XNetworkTimerManager::XclearInstance();
    EXPECT_EQ(XNetworkTimerManager::XgetInstance(), nullptr);
    EXPECT_EQ(XNetworkTimerManager::XgetInstance(), nullptr);
}

// An external tick still under way when the tick is cleared (the daemon's timer task ticks
// on a thread of its own): the clear waits for its calls, so that none returns into a manager
// that is gone.
TEST_F(NetworkTick, ClearingWaitsForATickUnderWay)
{
    if (!inOwnProcess())
        return;
    Gate gate;
    CountingListener listener;
    listener.action = [&] { gate.wait(); };
    auto* manager = XNetworkTimerManager::XgetInstance();
    manager->XaddTimerListener(&listener);
    std::thread ticking([manager] { manager->XexternalTimeOut(); });
    ASSERT_TRUE(gate.someoneWaits());

    std::atomic<bool> cleared { false };
    std::thread clearing([&] {
        XNetworkTimerManager::XclearInstance();
        cleared = true;
    });
    EXPECT_FALSE(eventually([&] { return cleared.load(); }, 300ms)) << "cleared while a listener was called";
    EXPECT_EQ(XNetworkTimerManager::XgetInstance(), nullptr) << "no new tick meanwhile";
    gate.release();
    ticking.join();
    clearing.join();
    EXPECT_TRUE(cleared);
}

class OwnTick : public LogCaptureTest
{
};

// A listener of the process's own tick that asks for the tick while it is being cleared (to
// leave it, as a pool or a proxy does) is told there is none; the clear, which waits for that
// tick to end, does not wait for it in return.
TEST_F(OwnTick, AListenerThatAsksForTheTickWhileItIsClearedGetsNone)
{
    if (!inOwnProcessWithItsOwnTick())
        return;
    struct Asking : XNetworkTimerListener
    {
        std::atomic<bool> entered { false };
        std::atomic<bool> toldNone { false };
        void XtimerCallback() override
        {
            if (entered.exchange(true))
                return;
            const auto end = std::chrono::steady_clock::now() + scaled(C_WaitLimit);
            while (XNetworkTimerManager::XgetInstance() != nullptr && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(1ms);
            toldNone = XNetworkTimerManager::XgetInstance() == nullptr;
        }
    };
    auto* listener = new Asking; // left alive if the clear never returns
    auto* manager = XNetworkTimerManager::XgetInstance();
    ASSERT_NE(manager, nullptr);
    manager->XaddTimerListener(listener);
    ASSERT_TRUE(eventually([&] { return listener->entered.load(); }));

    if (!returnsWithin([] { XNetworkTimerManager::XclearInstance(); }, 10s))
        FAIL() << "the clear and the tick's listener wait for each other";
    EXPECT_TRUE(listener->toldNone);
    delete listener;
}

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

// The servers call one listener list from every connection's and processor's thread at once,
// while owners join and leave it: every call reaches every listener registered throughout.
TEST(ConcurrentListenerList, CallsFromManyThreadsAtOnceReachEveryListenerWhileOthersComeAndGo)
{
    struct Counter
    {
        std::atomic<long> calls { 0 };
    };
    XConcurrentListenerList<Counter> list;
    Counter stays[2];
    list.add(&stays[0]);
    list.add(&stays[1]);
    Counter passing[8]; // outlive every caller: a call under way may still reach one removed

    constexpr int C_callers = 4;
    constexpr long C_calls = 20000;
    std::atomic<bool> go { false };
    std::atomic<int> callersDone { 0 };
    std::vector<std::thread> callers;
    for (int i = 0; i < C_callers; ++i)
        callers.emplace_back([&] {
            while (!go)
                std::this_thread::yield();
            for (long n = 0; n < C_calls; ++n)
                list.call([](Counter& c) { ++c.calls; });
            ++callersDone;
        });
    std::thread churn([&] {
        while (!go)
            std::this_thread::yield();
        while (callersDone < C_callers)
            for (auto& p : passing)
            {
                list.add(&p);
                list.remove(&p);
            }
    });
    go = true;
    for (auto& caller : callers)
        caller.join();
    churn.join();

    EXPECT_EQ(stays[0].calls, C_callers * C_calls);
    EXPECT_EQ(stays[1].calls, C_callers * C_calls);
    EXPECT_EQ(list.size(), 2);
}

// A call reaches the listeners last added first, each once however often it was added, and a
// listener removed gets no call that starts after its removal; the others keep their order.
TEST(ConcurrentListenerList, CallsGoLastAddedFirstAndARemovedListenerGetsNoLaterCall)
{
    struct Named
    {
        int id;
    };
    XConcurrentListenerList<Named> list;
    Named a{1}, b{2}, c{3};
    const auto order = [&] {
        std::vector<int> ids;
        list.call([&](Named& n) { ids.push_back(n.id); });
        return ids;
    };
    list.add(&a);
    list.add(&b);
    list.add(&a);
    list.add(nullptr);
    list.add(&c);
    EXPECT_EQ(order(), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(list.size(), 3);
    list.remove(&b);
    list.remove(&b);
    EXPECT_EQ(order(), (std::vector<int>{3, 1}));
    // A listener that removes itself during a call finishes that call; the next has it no more.
    struct SelfRemoving
    {
        XConcurrentListenerList<SelfRemoving>* list;
        int calls = 0;
    };
    XConcurrentListenerList<SelfRemoving> own;
    SelfRemoving first{&own}, second{&own};
    own.add(&first);
    own.add(&second);
    own.call([](SelfRemoving& s) {
        ++s.calls;
        s.list->remove(&s);
    });
    own.call([](SelfRemoving& s) { ++s.calls; });
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(own.size(), 0);
}
