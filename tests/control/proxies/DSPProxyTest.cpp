// The parameter proxy's write and read skeletons on a stepped clock: coalescing and pacing of
// local changes, device values against pending writes, writes that are not made, the write
// interval, references, validation and the online status.
#include "DSPProxyTestSupport.h"
#include "parameter/XDSPCantorelleParameterID.h"
#include "parameter/XDSPOrvaneParameterID.h"
#include "proxies/XDSPCantorelleProxy.h"
#include "proxies/XDSPOrvaneProxy.h"

#include <gmock/gmock.h>

using namespace dravik::test;
using testing::ElementsAre;
using SendResult = XScriptedDSPProxy::SendResult;

namespace
{
// Fixture with a fresh proxy for each test. Time moves only when a test sets clock.now; a recorded
// pause does not advance it. That is why the tests can compare the list of pauses exactly.
class DSPProxy : public ProxyTickTest
{
protected:
    void SetUp() override
    {
        ProxyTickTest::SetUp();
        // Must follow the base SetUp, which installs a pause source of its own; the source set
        // last is the one in force.
        clock.install();
    }
    void TearDown() override
    {
        // The scripted proxy's destructor waits without limit for its workers, so it goes first,
        // while the clock, the message loop and the base fixture's set-up are still there for
        // them.
        proxy.reset();
        ProxyTickTest::TearDown();
    }

    /** One write sent and settled, so that the next write is paced from now. */
    void writtenOnceAt(std::int64_t at, int value)
    {
        // The clock stands still during the write, so the next write's distance is exactly what
        // the test then adds to clock.now. Clearing the pauses at the end leaves only those of
        // later writes in the record.
        clock.now = at;
        juce::var v(value);
        ASSERT_TRUE(proxy->XupdateNetwork(v, false));
        ASSERT_TRUE(proxy->settled());
        clock.clearPauses();
    }

    JuceMessageLoop loop;
    SteppedClock clock;
    std::unique_ptr<XScriptedDSPProxy> proxy = std::make_unique<XScriptedDSPProxy>();
};

TEST_F(DSPProxy, ThreeQuickWritesAreSentOnceWithTheLastValueAfter100ms)
{
    writtenOnceAt(clock.now, 1);
    Gate pause;
    clock.holdPausesAt(&pause);
    clock.now += 20; // the previous write was 20 ms ago

    // With the last write 20 ms back and no interval given, the worker started by 2 pauses for 100
    // ms. 3 and then 4 replace the pending value meanwhile, so 4 is the only one of the three to
    // be sent.
    for (int value : { 2, 3, 4 })
    {
        juce::var v(value);
        EXPECT_TRUE(proxy->XupdateNetwork(v, false));
    }
    // The checks below need the worker to be inside its pause; without this wait they would race
    // with its start.
    ASSERT_TRUE(pause.someoneWaits());
    // Only the first change started a worker; it waits out the pause with the value pending.
    EXPECT_EQ(proxy->XgetRunningCommandCount(), 1);
    EXPECT_EQ(proxy->XgetProxyNetworkState(), OrvaneDSPProxyNetworkState_WritePending);
    // Disarmed before the release, so that the 200 ms pause after the send does not pick up the
    // gate. The worker already waiting holds its own copy of the pointer and still needs the
    // release. The gate is also a local that the clock must not keep.
    clock.holdPausesAt(nullptr);
    pause.release();

    ASSERT_TRUE(proxy->settled());
    EXPECT_THAT(proxy->sent(), ElementsAre(juce::var(1), juce::var(4)));
    // The 100 ms pause, then the 200 ms in which no device value is reported.
    EXPECT_THAT(clock.recordedPauses(), ElementsAre(100, 200));
    EXPECT_EQ(proxy->XgetProxyNetworkState(), OrvaneDSPProxyNetworkState_Idle);
    EXPECT_EQ(proxy->XgetProxyDSPValue(), juce::var(4));
}

// One row of the pacing table: the interval passed with the second write (-1 for unset), the
// clock's distance from the first write, and every pause expected, including the closing 200 ms
// that follows a send.
struct PacingCase
{
    const char* name;
    int interval;
    std::int64_t sinceLastWrite;
    std::vector<int> pauses;
};

class Pacing : public DSPProxy, public testing::WithParamInterface<PacingCase>
{
};

// The pause is the whole interval, not the remainder: with 500 ms set and 200 ms gone, the worker
// waits 500, not 300. Once the interval has fully passed, as at exactly 100 of 100 ms, it does not
// wait before the send.
TEST_P(Pacing, TheSecondWriteWaitsAWholeIntervalOrNothing)
{
    const PacingCase& c = GetParam();
    writtenOnceAt(clock.now, 1);
    clock.now += c.sinceLastWrite;
    juce::var v(2);
    ASSERT_TRUE(proxy->XupdateNetwork(v, false, c.interval));
    ASSERT_TRUE(proxy->settled());
    EXPECT_EQ(clock.recordedPauses(), c.pauses);
    EXPECT_THAT(proxy->sent(), ElementsAre(juce::var(1), juce::var(2)));
}

// The two out-of-range rows are chosen so that the result tells which interval was used. If 50
// counted, a write after 60 ms would not wait, yet 100 is recorded; if 2001 counted, a write after
// 150 ms would wait 2001, yet only the closing 200 is recorded.
INSTANTIATE_TEST_SUITE_P(
    Cases, Pacing,
    testing::Values(PacingCase { "unsetAfter50ms", -1, 50, { 100, 200 } },
                    PacingCase { "unsetAfter100ms", -1, 100, { 200 } },
                    PacingCase { "interval100After99ms", 100, 99, { 100, 200 } },
                    PacingCase { "interval500After200msWaitsAll500", 500, 200, { 500, 200 } },
                    PacingCase { "interval500After500ms", 500, 500, { 200 } },
                    PacingCase { "interval50IsUnsetAfter60ms", 50, 60, { 100, 200 } },
                    PacingCase { "interval2001IsUnsetAfter150ms", 2001, 150, { 200 } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DSPProxy, OnlyIntervalsFrom100To2000AreStored)
{
    // Both bounds belong to the range. The order matters for the last pair: 2000 is stored when
    // 2001 arrives, so the expected -1 shows that an out-of-range interval resets the stored one
    // instead of leaving it.
    const std::vector<std::pair<int, int>> cases { { 50, -1 }, { 99, -1 }, { 100, 100 }, { 2000, 2000 }, { 2001, -1 } };
    for (const auto& [given, stored] : cases)
    {
        juce::var v(given); // a new value each time
        proxy->XupdateNetwork(v, false, given);
        EXPECT_EQ(proxy->XgetWriteInterval(), stored) << given;
        ASSERT_TRUE(proxy->settled());
    }
}

TEST_F(DSPProxy, WritingTheHeldValueStartsNoWorkerUnlessForced)
{
    writtenOnceAt(clock.now, 5);
    juce::var same(5);
    // True here means the value is accepted, not that something was sent: the running count of 0
    // right after the call shows that no worker was started.
    EXPECT_TRUE(proxy->XupdateNetwork(same, false));
    EXPECT_EQ(proxy->XgetRunningCommandCount(), 0);
    // Another type is another value.
    juce::var text("5");
    // The comparison with the held value has to consider the type, because juce::var's own ==
    // converts and would take the number 5 and the text "5" as equal.
    EXPECT_TRUE(proxy->XupdateNetwork(text, false));
    ASSERT_TRUE(proxy->settled());
    EXPECT_TRUE(proxy->XupdateNetwork(same, true));
    ASSERT_TRUE(proxy->settled());
    EXPECT_THAT(proxy->sent(), ElementsAre(juce::var(5), juce::var("5"), juce::var(5)));
}

TEST_F(DSPProxy, ADeviceValueIsIgnoredWhileAWriteIsPendingOrBeingSentAndTakenWhenIdle)
{
    Gate send;
    // Set before the write, since the worker reads this plain pointer without a lock.
    proxy->sendGate = &send;
    juce::var local(7);
    ASSERT_TRUE(proxy->XupdateNetwork(local, false));
    ASSERT_TRUE(send.someoneWaits());
    EXPECT_EQ(proxy->XgetProxyNetworkState(), OrvaneDSPProxyNetworkState_Sending);

    juce::var fromDevice(9);
    // The call answers true although the value is dropped. It is not kept for later either: after
    // the send has settled the proxy still holds 7, not 9.
    EXPECT_TRUE(proxy->XupdateUIObject(fromDevice));
    EXPECT_EQ(proxy->XgetProxyDSPValue(), juce::var(7));
    send.release();
    ASSERT_TRUE(proxy->settled());
    EXPECT_EQ(proxy->XgetProxyDSPValue(), juce::var(7));

    ChangeCount changes(*proxy);
    EXPECT_TRUE(proxy->XupdateUIObject(fromDevice));
    EXPECT_EQ(proxy->XgetProxyDSPValue(), juce::var(9));
    EXPECT_EQ(proxy->XgetProxyNetworkState(), OrvaneDSPProxyNetworkState_Idle);
    // Change messages arrive asynchronously on the message thread and may be merged, so the test
    // waits for at least one rather than an exact number.
    EXPECT_TRUE(eventually([&] { return changes.count.load() >= 1; }));
}

TEST_F(DSPProxy, ALocalChangeDuringASendIsSentAfterIt)
{
    Gate send;
    proxy->sendGate = &send;
    juce::var first(1), second(2);
    ASSERT_TRUE(proxy->XupdateNetwork(first, false));
    // The first value must already be in the send before the second is written; otherwise 2 could
    // replace 1 while it is pending, and only 2 would be sent.
    ASSERT_TRUE(send.someoneWaits());
    ASSERT_TRUE(proxy->XupdateNetwork(second, false));
    // The new change turns Sending back into WritePending, so the end of the first send must not
    // set the proxy to idle before 2 has gone out as well.
    EXPECT_EQ(proxy->XgetProxyNetworkState(), OrvaneDSPProxyNetworkState_WritePending);
    send.release();
    ASSERT_TRUE(proxy->settled());
    EXPECT_THAT(proxy->sent(), ElementsAre(juce::var(1), juce::var(2)));
    EXPECT_EQ(proxy->XgetProxyNetworkState(), OrvaneDSPProxyNetworkState_Idle);
}

// A write that was not made must not leave the proxy "sending": it would ignore every device
// value, and a later write of the same value would never be sent.
class UnmadeWrite : public DSPProxy, public testing::WithParamInterface<SendResult>
{
};

TEST_P(UnmadeWrite, LeavesTheProxyIdleWithTheDeviceValueAndReadyForTheNextWrite)
{
    // A validated device value of 3 is the state that the unmade write has to return to.
    juce::var fromDevice(3);
    proxy->XupdateUIObject(fromDevice);
    proxy->XsetProxyValueValidated();

    proxy->result = GetParam();
    juce::var local(8);
    // Still true with a scripted failure: the call only hands the value to a worker, and the
    // result comes later, inside the send.
    ASSERT_TRUE(proxy->XupdateNetwork(local, false));
    ASSERT_TRUE(proxy->settled());
    EXPECT_EQ(proxy->XgetProxyNetworkState(), OrvaneDSPProxyNetworkState_Idle);
    EXPECT_EQ(proxy->XgetProxyDSPValue(), juce::var(3));
    // Only a failed send leaves the device's value in doubt.
    EXPECT_EQ(proxy->XgetProxyValueValidatedState(), GetParam() != SendResult::Failed);

    juce::var newer(4);
    EXPECT_TRUE(proxy->XupdateUIObject(newer));
    EXPECT_EQ(proxy->XgetProxyDSPValue(), juce::var(4));

    proxy->result = SendResult::Sent;
    // The same 8 as before. Had the proxy kept it after the unmade write, this call would count as
    // unchanged and start no worker.
    ASSERT_TRUE(proxy->XupdateNetwork(local, false));
    ASSERT_TRUE(proxy->settled());
    // The scripted send records its value before it answers, so the unmade attempt is listed too.
    EXPECT_THAT(proxy->sent(), ElementsAre(juce::var(8), juce::var(8)));
    EXPECT_EQ(proxy->XgetProxyDSPValue(), juce::var(8));
}

INSTANTIATE_TEST_SUITE_P(Results, UnmadeWrite, testing::Values(SendResult::NotSent, SendResult::Failed),
                         [](const auto& info) { return info.param == SendResult::Failed ? "failedSend" : "notSent"; });

// A write for which the pool has no worker is never sent: the proxy goes back to idle with the
// device's value at once, so that device values and later writes still reach it.
TEST_F(DSPProxy, AWriteThePoolHasNoWorkerForLeavesTheProxyIdleWithTheDeviceValue)
{
    juce::var fromDevice(3);
    proxy->XupdateUIObject(fromDevice);
    proxy->XsetProxyValueValidated();
    // A new pool, so that no idle worker is left to hand out, which can make none.
    XProxyProcessorPool::XclearInstance();
    XProxyProcessorPool::XsetWorkerSource([]() -> XProxyProcessor* { return nullptr; });

    juce::var local(8);
    // Starts as true so that the false expected below can only come from the call.
    bool written = true;
    const auto lines = capturedLog([&] { written = proxy->XupdateNetwork(local, false); });
    // The worker source is shared by the process, so it is put back before an assertion can end
    // the test early.
    XProxyProcessorPool::XsetWorkerSource({});
    EXPECT_FALSE(written);
    EXPECT_THAT(lines, ElementsAre(errorLine("XDSPProxy->XupdateNetwork: Cannot get processor.")));
    EXPECT_EQ(proxy->XgetProxyNetworkState(), OrvaneDSPProxyNetworkState_Idle);
    EXPECT_EQ(proxy->XgetProxyDSPValue(), juce::var(3));
    EXPECT_TRUE(proxy->XgetProxyValueValidatedState()) << "nothing went to the device";

    juce::var newer(4);
    EXPECT_TRUE(proxy->XupdateUIObject(newer));
    EXPECT_EQ(proxy->XgetProxyDSPValue(), juce::var(4));
    // With workers again, the same local value is written.
    ASSERT_TRUE(proxy->XupdateNetwork(local, false));
    ASSERT_TRUE(proxy->settled());
    // A single 8: the refused write never reached the send step, unlike a failed send, which would
    // have been recorded.
    EXPECT_THAT(proxy->sent(), ElementsAre(juce::var(8)));
}

TEST_F(DSPProxy, AReadDeliversValidatesAndGoesOnline)
{
    proxy->readValue = 42;
    ASSERT_TRUE(proxy->XreadProxyDSPValueFromNetwork());
    ASSERT_TRUE(proxy->settled());
    EXPECT_EQ(proxy->XgetProxyDSPValue(), juce::var(42));
    EXPECT_TRUE(proxy->XgetProxyValueValidatedState());
    EXPECT_TRUE(proxy->XgetProxyOnlineStatus());
    EXPECT_EQ(proxy->XgetProxyNetworkState(), OrvaneDSPProxyNetworkState_Idle);
}

TEST_F(DSPProxy, TheLastReferenceAsksForTheCleanUpAndTheCountStaysAtZero)
{
    // The flag is static and shared by all proxies, so an earlier test may have left it set.
    XDSPProxy::C_needDSPProxyCleanup = false;
    proxy->XaddReference();
    proxy->XaddReference();
    proxy->XremoveReference();
    EXPECT_FALSE(XDSPProxy::C_needDSPProxyCleanup.load());
    EXPECT_TRUE(proxy->XisProxyHasReference());
    proxy->XremoveReference();
    EXPECT_TRUE(XDSPProxy::C_needDSPProxyCleanup.load());
    // One removal too many. If the count fell to -1 here, the next added reference would bring it
    // to 0 instead of 1, and a proxy in use would look unreferenced.
    proxy->XremoveReference();
    EXPECT_EQ(proxy->XgetReferenceCount(), 0);
    proxy->XaddReference();
    EXPECT_EQ(proxy->XgetReferenceCount(), 1);
}

TEST_F(DSPProxy, ReferencesFromManyThreadsAddUp)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this] {
            // Each round adds two and removes one, so 4 threads with 1000 rounds leave 4000.
            // Adding first keeps the count above zero at every removal, so the stop at zero cannot
            // distort the sum.
            for (int i = 0; i < 1000; ++i)
            {
                proxy->XaddReference();
                proxy->XaddReference();
                proxy->XremoveReference();
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(proxy->XgetReferenceCount(), 4000);
}

TEST_F(DSPProxy, GoingOfflineClearsValidatedAndComingBackLeavesItCleared)
{
    proxy->XsetProxyOnlineStatus(true);
    proxy->XsetProxyValueValidated();
    ChangeCount changes(*proxy);
    EXPECT_TRUE(proxy->XsetProxyOnlineStatus(false));
    EXPECT_FALSE(proxy->XgetProxyValueValidatedState());
    EXPECT_TRUE(eventually([&] { return changes.count.load() >= 1; }));
    // The answer tells whether the status changed: repeating offline gives false, while the return
    // to online below gives true.
    EXPECT_FALSE(proxy->XsetProxyOnlineStatus(false));
    EXPECT_TRUE(proxy->XsetProxyOnlineStatus(true));
    // Being online again does not confirm the value; the validated mark has to be earned anew, for
    // example by a read.
    EXPECT_FALSE(proxy->XgetProxyValueValidatedState());
}

TEST_F(DSPProxy, CommandsAreTakenOnlyThroughWritesAndReads)
{
    const auto lines = capturedLog([&] {
        EXPECT_FALSE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_WriteDSPValue));
        EXPECT_FALSE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Async, XProxyCommand_ReadDSPValue, juce::var(1)));
        EXPECT_FALSE(proxy->XperformRemoteCommand(XProxyCommand_ResetDevice));
    });
    // Each refused call logs exactly one line. This is an assertion because the lines are indexed
    // next.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].message, "XDSPProxy->XprocessRemoteCommand: DSPProxy does not support this calling method!");
    EXPECT_EQ(lines[2].message, "XDSPProxy->XperformRemoteCommand: DSPProxy does not support this calling method!");
    EXPECT_TRUE(proxy->sent().empty());
}
// A proxy that holds no key of its own kind has no target: both kinds answer the empty text,
// also when they were given a key of the other kind that has a target of its own.
TEST(DSPProxyProtocolControlString, IsEmptyWithoutAKeyOfTheProxysKind)
{
    XDSPOrvaneParameterID orvaneKey;
    orvaneKey.XsetDSPDeviceType(OrvaneDSPType_Dravik);
    ASSERT_TRUE(orvaneKey.XdecodeParameterFromControlString("/DSP/Gain_0/12/1/5/0/9"));
    orvaneKey.XregenerateProxyKey();
    XDSPCantorelleParameterID cantorelleKey;
    cantorelleKey.XsetAWModuleName("Mixer1");
    cantorelleKey.XsetAWHandle("gain");
    cantorelleKey.XregenerateProxyKey();
    // Both keys must have a target of their own; otherwise the empty answers below would prove
    // nothing about the check of the key's kind.
    ASSERT_TRUE(orvaneKey.XgetProtocolTargetString().isNotEmpty());
    ASSERT_TRUE(cantorelleKey.XgetProtocolTargetString().isNotEmpty());

    XDSPOrvaneProxy orvaneWithoutKey;
    XDSPCantorelleProxy cantorelleWithoutKey;
    XDSPOrvaneProxy orvaneGivenCantorelleKey;
    XDSPCantorelleProxy cantorelleGivenOrvaneKey;
    const auto lines = capturedLog([&] {
        // A key of the other kind is refused with a logged error, and the proxy stays as if it had
        // never been given one.
        orvaneGivenCantorelleKey.XinitializeDSPProxyObject(&cantorelleKey);
        cantorelleGivenOrvaneKey.XinitializeDSPProxyObject(&orvaneKey);
    });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].message, "XDSPOrvaneProxy->XinitializeDSPProxyObject: Invalid DSP Parameter.");
    EXPECT_EQ(lines[1].message, "XDSPCantorelleProxy->XinitializeDSPProxyObject: Invalid DSP Parameter.");

    EXPECT_EQ(orvaneWithoutKey.XgetProtocolControlString(), juce::String());
    EXPECT_EQ(cantorelleWithoutKey.XgetProtocolControlString(), juce::String());
    EXPECT_EQ(orvaneGivenCantorelleKey.XgetProtocolControlString(), juce::String());
    EXPECT_EQ(cantorelleGivenOrvaneKey.XgetProtocolControlString(), juce::String());
}
} // namespace
