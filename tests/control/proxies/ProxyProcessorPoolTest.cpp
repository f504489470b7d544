// The worker pool: new workers while none is idle, reuse only after the tick that sees a worker
// finished, retirement after 30 idle ticks, restarts of recycled threads, and a shutdown that
// waits for running commands without blocking commands that still ask for workers.
#include "ProxyTestSupport.h"

#include <gmock/gmock.h>

#include <set>

using namespace dravik::test;
using testing::ElementsAre;

namespace
{
class ProxyPool : public ProxyTickTest
{
protected:
    /** Runs nothing (no proxy) and waits until the worker's thread has finished. */
    static void runEmpty(XProxyProcessor* worker)
    {
        worker->XsetProcessorParam(nullptr, XProxyCommand_ResetDevice);
        ASSERT_TRUE(worker->startThread());
        ASSERT_TRUE(eventually([&] { return !worker->XisRunning(); }));
    }

    void TearDown() override
    {
        // Deleted while pauses are still short.
        ownPool.reset();
        ProxyTickTest::TearDown();
    }

    // A pool of the test's own, ticked by hand.
    std::unique_ptr<XProxyProcessorPool> ownPool = std::make_unique<XProxyProcessorPool>(nullptr);
    XProxyProcessorPool& pool = *ownPool;
};

TEST_F(ProxyPool, WithoutIdleWorkersEachCommandGetsANewOne)
{
    auto* first = pool.XgetProcessor();
    auto* second = pool.XgetProcessor();

    EXPECT_NE(first, second);
    EXPECT_TRUE(first->XisRunning());
    EXPECT_EQ(first->getThreadName(), "Proxy_Processor");
    EXPECT_EQ(pool.XgetNumberOfBusyProcessors(), 2);
    EXPECT_EQ(pool.XgetNumberOfIdleProcessors(), 0);
    runEmpty(first);
    runEmpty(second);
}

TEST_F(ProxyPool, AFinishedWorkerIsReusedOnlyAfterTheNextTickAndOldestFirst)
{
    auto* first = pool.XgetProcessor();
    auto* second = pool.XgetProcessor();
    runEmpty(first);
    runEmpty(second);

    auto* beforeTick = pool.XgetProcessor();
    EXPECT_NE(beforeTick, first);
    EXPECT_NE(beforeTick, second);

    pool.XtimerCallback();
    EXPECT_EQ(pool.XgetNumberOfIdleProcessors(), 2);
    EXPECT_EQ(pool.XgetIdleIndex(beforeTick), -1); // handed out, never started: still busy

    auto* reused = pool.XgetProcessor();
    EXPECT_EQ(reused, first);
    EXPECT_EQ(pool.XgetIdleIndex(second), 0);
    runEmpty(reused);
    runEmpty(beforeTick);
}

TEST_F(ProxyPool, AnIdleWorkerIsDeletedOnThe30thTickAfterItBecameIdle)
{
    runEmpty(pool.XgetProcessor());
    pool.XtimerCallback(); // now idle
    ASSERT_EQ(pool.XgetNumberOfIdleProcessors(), 1);

    for (int t = 1; t < 30; ++t)
        pool.XtimerCallback();
    EXPECT_EQ(pool.XgetNumberOfIdleProcessors(), 1);
    pool.XtimerCallback();
    EXPECT_EQ(pool.XgetNumberOfIdleProcessors(), 0);
}

TEST_F(ProxyPool, ReuseRestartsTheIdleCount)
{
    runEmpty(pool.XgetProcessor());
    pool.XtimerCallback();
    for (int t = 0; t < 20; ++t)
        pool.XtimerCallback();

    // Used again: its 30 idle ticks start over when it next becomes idle.
    runEmpty(pool.XgetProcessor());
    pool.XtimerCallback();
    for (int t = 1; t < 30; ++t)
        pool.XtimerCallback();
    EXPECT_EQ(pool.XgetNumberOfIdleProcessors(), 1);
    pool.XtimerCallback();
    EXPECT_EQ(pool.XgetNumberOfIdleProcessors(), 0);
}

TEST_F(ProxyPool, ARecycledWorkerAlwaysStartsAgain)
{
    // The running flag falls just before the thread ends; a worker handed out again in that
    // moment must still start.
    XWatchedProxy proxy;
    for (int round = 0; round < 3000; ++round)
    {
        auto* worker = pool.XgetProcessor();
        proxy.XremoteCommandStarted();
        worker->XsetProcessorParam(&proxy, XProxyCommand_SetDeviceName, round);
        const bool started = worker->startThread();
        if (!started)
        {
            worker->XclearRunning(); // else the pool would wait for it for ever
            proxy.XremoteCommandEnded();
        }
        ASSERT_TRUE(started) << "round " << round;
        // Handed out again the moment it is seen finished.
        const auto limit = std::chrono::steady_clock::now() + scaled(C_WaitLimit);
        while (worker->XisRunning() && std::chrono::steady_clock::now() < limit)
            std::this_thread::yield();
        pool.XtimerCallback();
    }
    ASSERT_TRUE(proxy.XwaitForRunningCommands(-1));
    EXPECT_EQ(proxy.events().size(), 9000u);
    EXPECT_EQ(pool.XgetNumberOfIdleProcessors(), 1);
}

TEST_F(ProxyPool, AWorkerWithoutProxyRunsNothing)
{
    XWatchedProxy proxy;
    auto* worker = pool.XgetProcessor();
    runEmpty(worker);
    EXPECT_FALSE(worker->XisRunning());
    EXPECT_TRUE(proxy.events().empty());
}

// A worker keeps what it was given until it is given new arguments or deleted: a later command
// with fewer arguments leaves the slots above them as they were.
TEST_F(ProxyPool, AWorkerKeepsItsArgumentsUntilItIsGivenNewOnesOrDeleted)
{
    XWatchedProxy proxy;
    juce::ReferenceCountedObjectPtr<juce::DynamicObject> first(new juce::DynamicObject());
    juce::ReferenceCountedObjectPtr<juce::DynamicObject> second(new juce::DynamicObject());
    auto* worker = pool.XgetProcessor();
    proxy.XremoteCommandStarted();
    // Two arguments: the watched proxy serves the command with one only (the base logs it).
    worker->XsetProcessorParam(&proxy, XProxyCommand_SetDeviceName, juce::var(first.get()), juce::var(second.get()));
    capturedLog([&] {
        ASSERT_TRUE(worker->startThread());
        ASSERT_TRUE(proxy.XwaitForRunningCommands(-1));
    });
    ASSERT_TRUE(eventually([&] { return !worker->XisRunning(); }));
    EXPECT_EQ(first->getReferenceCount(), 2) << "the finished worker let go of its first argument";
    EXPECT_EQ(second->getReferenceCount(), 2);

    // Idle, then handed out again with one argument: the first slot takes it, the second keeps
    // what it held.
    pool.XtimerCallback();
    ASSERT_EQ(pool.XgetIdleIndex(worker), 0);
    auto* again = pool.XgetProcessor();
    ASSERT_EQ(again, worker);
    proxy.XremoteCommandStarted();
    again->XsetProcessorParam(&proxy, XProxyCommand_SetDeviceName, "Foyer");
    EXPECT_EQ(first->getReferenceCount(), 1);
    EXPECT_EQ(second->getReferenceCount(), 2);
    ASSERT_TRUE(again->startThread());
    ASSERT_TRUE(proxy.XwaitForRunningCommands(-1));
    ASSERT_TRUE(eventually([&] { return !again->XisRunning(); }));
    EXPECT_THAT(proxy.events(), testing::Contains("run Foyer"));
    EXPECT_EQ(second->getReferenceCount(), 2);

    // Deleted after its 30 idle ticks, it lets go of everything.
    for (int t = 0; t <= 30; ++t)
        pool.XtimerCallback();
    ASSERT_EQ(pool.XgetNumberOfIdleProcessors(), 0);
    EXPECT_EQ(second->getReferenceCount(), 1);
}

TEST_F(ProxyPool, ShutdownWaitsForRunningCommandsWhichMayStillAskForWorkers)
{
    XWatchedProxy proxy;
    Gate gate;
    proxy.gate = &gate;
    std::atomic<int> sleeps { 0 };
    XProxyClock::XsetSleepSource([&](int ms) {
        EXPECT_EQ(ms, 1000);
        ++sleeps;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });

    auto* own = new XProxyProcessorPool(nullptr);
    proxy.XremoteCommandStarted();
    auto* worker = own->XgetProcessor();
    worker->XsetProcessorParam(&proxy, XProxyCommand_SetDeviceName, "held");
    ASSERT_TRUE(worker->startThread());
    ASSERT_TRUE(gate.someoneWaits());

    std::atomic<bool> deleted { false };
    std::thread closer([&] {
        delete own;
        deleted = true;
    });
    ASSERT_TRUE(eventually([&] { return sleeps.load() > 0; }));
    EXPECT_FALSE(deleted.load());

    // Still running, the command queues another on the closing pool: it gets a worker, and
    // the shutdown waits for that one too.
    auto* late = own->XgetProcessor();
    proxy.XremoteCommandStarted();
    late->XsetProcessorParam(&proxy, XProxyCommand_SetDeviceName, "late");
    ASSERT_TRUE(late->startThread());
    gate.release();
    closer.join();

    EXPECT_EQ(proxy.XgetRunningCommandCount(), 0);
    EXPECT_THAT(proxy.events(), testing::IsSupersetOf({ "run held", "run late" }));
}

TEST_F(ProxyPool, TheProcesssPoolIsMadeOnceWhenManyAskAtOnce)
{
    std::vector<XProxyProcessorPool*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = XProxyProcessorPool::XgetInstance(); });
    for (auto& t : threads)
        t.join();

    EXPECT_EQ(std::set<XProxyProcessorPool*>(seen.begin(), seen.end()).size(), 1u);
    EXPECT_NE(seen[0], nullptr);
    // It listens to the process's tick.
    EXPECT_EQ(timer->XgetNumberOfListeners(), 1);
    XProxyProcessorPool::XclearInstance();
    EXPECT_EQ(timer->XgetNumberOfListeners(), 0);
}
} // namespace

namespace
{
// Each count of arguments from none to eight has its form, and a worker given n of them runs
// the proxy's command with exactly those n: the watched proxy serves the command with one
// argument, and the base names the count of every other.
TEST_F(ProxyPool, AWorkerRunsTheCommandWithAsManyArgumentsAsItWasGiven)
{
    using XSet = std::function<void(XProxyProcessor&, XBaseProxy*)>;
    const juce::var v("v");
    const XProxyCommandType c = XProxyCommand_SetDeviceName;
    const std::vector<XSet> forms = {
        [&](XProxyProcessor& w, XBaseProxy* p) { w.XsetProcessorParam(p, c); },
        [&](XProxyProcessor& w, XBaseProxy* p) { w.XsetProcessorParam(p, c, "one"); },
        [&](XProxyProcessor& w, XBaseProxy* p) { w.XsetProcessorParam(p, c, v, v); },
        [&](XProxyProcessor& w, XBaseProxy* p) { w.XsetProcessorParam(p, c, v, v, v); },
        [&](XProxyProcessor& w, XBaseProxy* p) { w.XsetProcessorParam(p, c, v, v, v, v); },
        [&](XProxyProcessor& w, XBaseProxy* p) { w.XsetProcessorParam(p, c, v, v, v, v, v); },
        [&](XProxyProcessor& w, XBaseProxy* p) { w.XsetProcessorParam(p, c, v, v, v, v, v, v); },
        [&](XProxyProcessor& w, XBaseProxy* p) { w.XsetProcessorParam(p, c, v, v, v, v, v, v, v); },
        [&](XProxyProcessor& w, XBaseProxy* p) { w.XsetProcessorParam(p, c, v, v, v, v, v, v, v, v); },
    };
    for (size_t n = 0; n < forms.size(); ++n)
    {
        SCOPED_TRACE(n);
        XWatchedProxy proxy;
        auto* worker = pool.XgetProcessor();
        proxy.XremoteCommandStarted();
        forms[n](*worker, &proxy);
        const auto lines = capturedLog([&] {
            ASSERT_TRUE(worker->startThread());
            ASSERT_TRUE(proxy.XwaitForRunningCommands(-1));
        });
        if (n == 1)
        {
            EXPECT_TRUE(lines.empty());
            EXPECT_THAT(proxy.events(), ElementsAre("prepare", "run one", "finish"));
        }
        else
            EXPECT_EQ(lines, std::vector<LoggedLine> { errorLine("XBaseProxy->XperformRemoteCommand: unknown command with "
                                                                 + std::to_string(n) + " argument :1") });
        ASSERT_TRUE(eventually([&] { return !worker->XisRunning(); }));
        pool.XtimerCallback();
    }
}

TEST_F(ProxyPool, AWorkerGivenMoreThanEightArgumentsSkipsTheCommandButRunsBothHooks)
{
    XWatchedProxy proxy;
    const juce::var nine[9] = { 1, 2, 3, 4, 5, 6, 7, 8, 9 };
    auto* worker = pool.XgetProcessor();
    proxy.XremoteCommandStarted();
    worker->XsetProcessorParam(&proxy, XProxyCommand_SetDeviceName, nine, 9);

    const auto lines = capturedLog([&] {
        ASSERT_TRUE(worker->startThread());
        ASSERT_TRUE(proxy.XwaitForRunningCommands(-1));
    });

    EXPECT_EQ(lines, std::vector<LoggedLine> { errorLine("XProxyProcessor->run: Invalid number of argument :9 Operation Skipped") });
    EXPECT_THAT(proxy.events(), ElementsAre("prepare", "finish"));
}
} // namespace
