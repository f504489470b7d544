// The base proxy: where a command runs in each mode, what the base logs for commands nobody
// serves, the online flag, the action texts, and the count of running commands that keeps a
// proxy alive while a worker uses it.
#include "ProxyTestSupport.h"

#include <gmock/gmock.h>

using namespace dravik::test;
using testing::ElementsAre;

namespace
{
// Google Test builds a new fixture object for each test, so the events, the online flag and the
// running count of this proxy start afresh every time. The worker pool is not part of the fixture:
// the tests reach it through its static accessor.
class BaseProxy : public ProxyTickTest
{
protected:
    XWatchedProxy proxy;
};

TEST_F(BaseProxy, Mode1RunsTheCommandOnTheCallersThreadAndAnswersItsResult)
{
    // The two commands differ in their result: the first succeeds and the second fails, so both
    // answers are seen to come back to the caller unchanged.
    EXPECT_TRUE(proxy.XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_SetDeviceName, "Hall"));
    EXPECT_FALSE(proxy.XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_IdentifyDevice));

    // No hooks: they belong to the asynchronous run.
    EXPECT_THAT(proxy.events(), ElementsAre("run Hall", "fail"));
    EXPECT_THAT(proxy.threadNames(), ElementsAre("caller", "caller"));
    EXPECT_EQ(proxy.XgetRunningCommandCount(), 0);
}

TEST_F(BaseProxy, Mode0AnswersTrueAtOnceAndRunsBetweenTheHooksOnAPoolWorker)
{
    // The gate holds the command halfway, so that the proxy can be looked at while a worker still
    // uses it. Without it the worker might be done before the count is read, and the expected 1
    // would be a matter of luck.
    Gate gate;
    proxy.gate = &gate;

    // True before the command has even finished, and true for a command that fails.
    EXPECT_TRUE(proxy.XprocessRemoteCommand(XProxyProcessingMode_Async, XProxyCommand_SetDeviceName, "Foyer"));
    ASSERT_TRUE(gate.someoneWaits());
    EXPECT_EQ(proxy.XgetRunningCommandCount(), 1);
    gate.release();
    // The first command has to end before the second is sent, or the two could mix their events
    // and the order checked below would not be fixed.
    ASSERT_TRUE(proxy.XwaitForRunningCommands(-1));
    EXPECT_TRUE(proxy.XprocessRemoteCommand(XProxyProcessingMode_Async, XProxyCommand_IdentifyDevice));
    ASSERT_TRUE(proxy.XwaitForRunningCommands(-1));

    // The failure of the second command shows only here, as "fail": its caller was told true. The
    // finish hook follows a failed run just as it follows a good one.
    EXPECT_THAT(proxy.events(), ElementsAre("prepare", "run Foyer", "finish", "prepare", "fail", "finish"));
    for (const auto& name : proxy.threadNames())
        EXPECT_EQ(name, "Proxy_Processor");
}

TEST_F(BaseProxy, OtherModesAreRefusedWithoutTouchingThePool)
{
    const auto lines = capturedLog([&] {
        EXPECT_FALSE(proxy.XprocessRemoteCommand(static_cast<XProxyProcessingMode>(2), XProxyCommand_SetDeviceName, "x"));
    });

    EXPECT_EQ(lines, std::vector<LoggedLine> {
                         errorLine("XBaseProxy->XprocessRemoteCommand: Invalid proxy command mode! command operation aborted!") });
    EXPECT_TRUE(proxy.events().empty());
    // A worker handed out would count as busy and one given back as idle, so two zeros show that
    // the mode was refused before the pool was asked for one.
    EXPECT_EQ(XProxyProcessorPool::XgetInstance()->XgetNumberOfBusyProcessors(), 0);
    EXPECT_EQ(XProxyProcessorPool::XgetInstance()->XgetNumberOfIdleProcessors(), 0);
}

TEST_F(BaseProxy, ACommandNobodyServesIsLoggedWithItsNumberOfArguments)
{
    const juce::var v("v");
    // The position in this list is the number of arguments passed after the command: calls[0]
    // passes none and calls[8] passes eight. The loop builds the expected message from that index,
    // so the order must be kept.
    const std::vector<std::function<bool()>> calls = {
        [&] { return proxy.XperformRemoteCommand(XProxyCommand_ReadUsage); },
        [&] { return proxy.XperformRemoteCommand(XProxyCommand_ReadUsage, v); },
        [&] { return proxy.XperformRemoteCommand(XProxyCommand_ReadUsage, v, v); },
        [&] { return proxy.XperformRemoteCommand(XProxyCommand_ReadUsage, v, v, v); },
        [&] { return proxy.XperformRemoteCommand(XProxyCommand_ReadUsage, v, v, v, v); },
        [&] { return proxy.XperformRemoteCommand(XProxyCommand_ReadUsage, v, v, v, v, v); },
        [&] { return proxy.XperformRemoteCommand(XProxyCommand_ReadUsage, v, v, v, v, v, v); },
        [&] { return proxy.XperformRemoteCommand(XProxyCommand_ReadUsage, v, v, v, v, v, v, v); },
        [&] { return proxy.XperformRemoteCommand(XProxyCommand_ReadUsage, v, v, v, v, v, v, v, v); },
    };

    for (size_t n = 0; n < calls.size(); ++n)
    {
        // Starts as true so that the check for false can pass only if the call has really given
        // its answer.
        bool result = true;
        const auto lines = capturedLog([&] { result = calls[n](); });
        EXPECT_FALSE(result);
        // The 32 at the end is the number of XProxyCommand_ReadUsage. The message says "argument"
        // for every count, also for 0 and 8.
        EXPECT_EQ(lines, std::vector<LoggedLine> { errorLine("XBaseProxy->XperformRemoteCommand: unknown command with "
                                                             + std::to_string(n) + " argument :32") });
    }
}

TEST_F(BaseProxy, AServedNumberWithAnotherCountOfArgumentsReachesTheBaseThroughBothModes)
{
    // Command 1 is served with one argument only; with three it falls through to the base.
    std::vector<LoggedLine> lines = capturedLog([&] {
        EXPECT_FALSE(proxy.XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_SetDeviceName, 1, 2, 3));
        // The same failing command answers true here, since the answer tells only that a worker
        // took it. Its failure is left to the log.
        EXPECT_TRUE(proxy.XprocessRemoteCommand(XProxyProcessingMode_Async, XProxyCommand_SetDeviceName, 1, 2, 3));
        // The wait belongs inside the captured block: the worker logs from its own thread, and its
        // line could otherwise come after the capture has ended.
        ASSERT_TRUE(proxy.XwaitForRunningCommands(-1));
    });

    const auto unknown = errorLine("XBaseProxy->XperformRemoteCommand: unknown command with 3 argument :1");
    EXPECT_EQ(lines, (std::vector<LoggedLine> { unknown, unknown }));
}

TEST_F(BaseProxy, TheOnlineFlagChangesOnlyOnce)
{
    EXPECT_FALSE(proxy.XgetProxyOnlineStatus());
    // The setter answers whether the state changed, not what the state is. Setting true twice
    // gives true and then false, and going back to offline follows the same rule.
    EXPECT_TRUE(proxy.XsetProxyOnlineStatus(true));
    EXPECT_FALSE(proxy.XsetProxyOnlineStatus(true));
    EXPECT_TRUE(proxy.XgetProxyOnlineStatus());
    EXPECT_TRUE(proxy.XsetProxyOnlineStatus(false));
    EXPECT_FALSE(proxy.XsetProxyOnlineStatus(false));
}

TEST_F(BaseProxy, OfThreadsSettingTheSameStateAtOnceExactlyOneSeesTheChange)
{
    for (int round = 0; round < 50; ++round)
    {
        // Each round needs a proxy that is still offline. On one that an earlier round had set
        // online, no thread would see a change and the sum would be 0 instead of 1.
        XWatchedProxy fresh;
        std::atomic<int> changes { 0 };
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] { changes += fresh.XsetProxyOnlineStatus(true) ? 1 : 0; });
        // The threads hold references to the round's proxy and counter, so all of them must have
        // ended before the sum is read and before those two go out of scope.
        for (auto& t : threads)
            t.join();
        ASSERT_EQ(changes.load(), 1) << "round " << round;
    }
}

TEST_F(BaseProxy, InitialisationLeavesAProxyOffline)
{
    // Set online first, because a new proxy is offline anyway and the check would then pass even
    // if the initialisation left the flag alone.
    proxy.XsetProxyOnlineStatus(true);
    proxy.XobjectInitialize();
    EXPECT_FALSE(proxy.XgetProxyOnlineStatus());
}

TEST_F(BaseProxy, ActionsAreSentAsTheirLetterAndIndexedOnesWithTheirNumber)
{
    // JUCE's action broadcaster delivers its messages later, on the message thread, so a running
    // loop is needed for the recorder to hear anything. It is declared before the recorder and
    // thus outlives it.
    JuceMessageLoop loop;
    ActionRecorder recorder;
    proxy.addActionListener(&recorder);

    proxy.XsendActionMessage(XProxyAction_IdentityUpdated);
    proxy.XsendActionMessage(XProxyAction_DanteTxEnable);
    proxy.XsendActionMessage(XProxyAction_DanteRxName);
    // An indexed action is sent as its letter, an "@" and the number: "N" with 2 arrives as "N@2".
    proxy.XsendActionMessage(XProxyAction_DanteInterfaceStatistics, 2);
    proxy.XsendActionMessage(XProxyAction_DanteTxName, 31);
    const auto lines = capturedLog([&] {
        // One value above the known actions and one below them, the second through the indexed
        // overload. Both are logged and neither reaches the recorder, whose list has no entry
        // between "v@31" and the marker.
        proxy.XsendActionMessage(static_cast<XProxyActionType>(42));
        proxy.XsendActionMessage(static_cast<XProxyActionType>(-1), 1);
    });
    // Sent last as the marker: once its "P" has arrived, the messages sent before it have arrived
    // too. The marker itself is not in the list that is compared.
    proxy.XsendActionMessage(XProxyAction_PhysicalDeviceAdded);

    EXPECT_THAT(recorder.untilMarker("P"), ElementsAre("a", "z", "A", "N@2", "v@31"));
    EXPECT_EQ(lines, (std::vector<LoggedLine> { errorLine("XBaseProxy->XsendActionMessage: Invalid action type :42"),
                                                errorLine("XBaseProxy->XsendActionMessage: Invalid action type :-1") }));
    // The recorder lives on this stack, so the proxy must forget it before the function returns.
    // Doing so on the message thread keeps the removal from crossing a delivery.
    removeOnMessageThread(proxy, recorder);
}

/** A worker whose thread is taken already, so that starting it for a command fails, as it
    does when the system can make no more threads. Its thread ends when it is stopped. */
class WorkerWithItsThreadTaken : public XProxyProcessor
{
public:
    WorkerWithItsThreadTaken() { startThread(); }
    // The stop has to happen in this destructor, while the object whose run() the thread executes
    // is still whole. It sets the exit flag, wakes the wait in run() and then waits without a
    // limit.
    ~WorkerWithItsThreadTaken() override { stopThread(-1); }
    void run() override
    {
        // The flag is tested again after every wake, so a stray notification does not end the
        // thread early.
        while (! threadShouldExit())
            wait(-1);
    }
};

// A command whose worker cannot start runs nowhere: the caller is told so, and the proxy is
// not held as if a command still ran on it. The worker goes back to the pool unused.
TEST_F(BaseProxy, Mode0WithAWorkerWhoseThreadCannotStartAnswersFalseAndLeavesTheProxyFree)
{
    // A new pool, so that no idle worker is handed out instead.
    XProxyProcessorPool::XclearInstance();
    XProxyProcessorPool::XsetWorkerSource([]() -> XProxyProcessor* { return new WorkerWithItsThreadTaken(); });
    auto* pool = XProxyProcessorPool::XgetInstance();

    bool handedOver = true;
    const auto lines = capturedLog([&] {
        handedOver = proxy.XprocessRemoteCommand(XProxyProcessingMode_Async, XProxyCommand_SetDeviceName, "Hall");
    });
    // The special source is taken away directly after the one command it is meant for, so that
    // later commands do not get workers that cannot start.
    XProxyProcessorPool::XsetWorkerSource({});

    EXPECT_FALSE(handedOver);
    EXPECT_EQ(lines, std::vector<LoggedLine> {
                         errorLine("XBaseProxy->XprocessRemoteCommand: Cannot create processor. command operation aborted!") });
    EXPECT_EQ(proxy.XgetRunningCommandCount(), 0);
    // A wait of 0 only asks and does not block, so true means that no command is counted as
    // running.
    EXPECT_TRUE(proxy.XwaitForRunningCommands(0));
    EXPECT_TRUE(proxy.events().empty());
    // The worker returns to the idle ones on a tick, so the pool's counts are read after it. One
    // idle and none busy means that the failed start did not lose the worker.
    tick();
    EXPECT_EQ(pool->XgetNumberOfBusyProcessors(), 0);
    EXPECT_EQ(pool->XgetNumberOfIdleProcessors(), 1);
}

TEST_F(BaseProxy, ADeleterThatWaitsFindsTheWorkerDoneWithTheProxy)
{
    // Made with new instead of using the fixture's proxy, because another thread deletes it during
    // the test.
    auto* doomed = new XWatchedProxy();
    Gate gate;
    doomed->gate = &gate;
    ASSERT_TRUE(doomed->XprocessRemoteCommand(XProxyProcessingMode_Async, XProxyCommand_SetDeviceName, "x"));
    ASSERT_TRUE(gate.someoneWaits());

    // The command is held at the gate, so asking without waiting must answer false: the proxy may
    // not be deleted yet.
    EXPECT_FALSE(doomed->XwaitForRunningCommands(0));

    std::vector<std::string> eventsSeenByDeleter;
    std::thread deleter([&] {
        doomed->XwaitForRunningCommands(-1);
        // Copied before the deletion, since the events go with the proxy. The main thread reads
        // the copy only after the join.
        eventsSeenByDeleter = doomed->events();
        delete doomed;
    });
    gate.release();
    deleter.join();

    // The worker had run the finish hook, its last touch of the proxy, before the deletion.
    EXPECT_THAT(eventsSeenByDeleter, ElementsAre("prepare", "run x", "finish"));
}

TEST_F(BaseProxy, AWorkerIsReusedAfterTheNextTickOfTheProcesssNetworkTimer)
{
    auto* pool = XProxyProcessorPool::XgetInstance();
    ASSERT_TRUE(proxy.XprocessRemoteCommand(XProxyProcessingMode_Async, XProxyCommand_SetDeviceName, "1"));
    ASSERT_TRUE(proxy.XwaitForRunningCommands(-1));
    // The wait above tells that the proxy is free, not that its worker is back in the pool. The
    // tick is therefore repeated until the worker counts as idle.
    ASSERT_TRUE(eventually([&] {
        tick();
        return pool->XgetNumberOfIdleProcessors() == 1;
    }));

    ASSERT_TRUE(proxy.XprocessRemoteCommand(XProxyProcessingMode_Async, XProxyCommand_SetDeviceName, "2"));
    // The only idle worker was taken for the second command. Had a new one been made instead, one
    // idle worker would still be counted.
    EXPECT_EQ(pool->XgetNumberOfIdleProcessors(), 0);
    EXPECT_EQ(pool->XgetNumberOfBusyProcessors(), 1);
    ASSERT_TRUE(proxy.XwaitForRunningCommands(-1));
    EXPECT_THAT(proxy.events(), ElementsAre("prepare", "run 1", "finish", "prepare", "run 2", "finish"));
}
} // namespace
