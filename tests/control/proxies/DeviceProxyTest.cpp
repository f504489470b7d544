// The device proxy base: offline after T + D + 1 ticks without a heartbeat, the tick
// registration that follows the online flag (also under racing heartbeats and timeouts), the
// identity updates and status words with the actions they send, load progress, the ID
// override warning, the came-online guard and the answers of a proxy without a record.
#include "ProxyTestSupport.h"
#include "../CaseIsolation.h"

#include "foundation/XLogger.h"
#include "identity/XDravikDeviceID.h"
#include "proxies/XDeviceProxy.h"
#include "setting/XSystemSetting.h"

#include <gmock/gmock.h>

using namespace dravik::test;
using testing::ElementsAre;
using testing::IsEmpty;

namespace
{
/** Opens the load counters and the came-online guard that the families use. */
class XOpenDeviceProxy : public XDeviceProxy
{
public:
    using XDeviceProxy::XDeviceProxy;
    // The returned number identifies the load and is what endLoad takes to end it. The total is
    // the number of steps that the published progress is divided by.
    std::uint64_t planSteps(int total) { return xbeginLoad(total); }
    // Returns true when this call ended the load and false when that load was ended before.
    // clearShown decides whether progress still on show is cleared as well.
    bool endLoad(std::uint64_t load, bool clearShown) { return xendLoad(load, clearShown); }
    bool startCheck() { return xstartOnlineCheckProcess(); }
    void finishCheck() { xfinishOnlineCheckProcess(); }
};

// Hands out a raw record that the caller must place: a proxy built with it takes ownership,
// otherwise the test wraps it in a unique_ptr. Model and serial number are fixed, so two of these
// records differ in ID and name alone.
XDravikDeviceID* identity(std::uint64_t id, const juce::String& name)
{
    auto* record = new XDravikDeviceID();
    record->XsetDeviceID(id);
    record->XsetDeviceName(name);
    record->XsetDeviceModelName("DSP-88");
    record->XsetDeviceSerialNumber("SN-1");
    return record;
}

class DeviceProxy : public ProxyTickTest
{
protected:
    void SetUp() override
    {
        ProxyTickTest::SetUp();
        // The tolerance lives in a shared singleton that some cases change, so it is set afresh
        // before each case. With no extra delay, a heartbeat then starts the countdown at 3.
        XSystemSetting::XgetInstance()->m_offlineTolerance = 3;
        proxy = std::make_unique<XOpenDeviceProxy>(identity(77, "Stage"));
        proxy->XobjectInitialize();
    }
    void TearDown() override
    {
        // The proxy goes while the base fixture is still set up, because deleting a proxy that is
        // online takes it off the timer's listeners.
        proxy.reset();
        // The log level is static and several cases raise it, so it is put back here to keep it
        // from leaking into the next case.
        XLogger::C_CurrentLogLevel = XLOG_ERROR;
        ProxyTickTest::TearDown();
    }

    std::unique_ptr<XOpenDeviceProxy> proxy;
};

struct OfflineCase
{
    int tolerance;
    int delay;
    int offlineTick; // the tick without heartbeat that sets the device offline
};

class OfflineAfterTicks : public DeviceProxy, public testing::WithParamInterface<OfflineCase>
{
};

// The countdown starts at tolerance plus delay, drops by one a tick and may rest at 0 with the
// device still online; the tick that finds it at 0 switches the device off. For tolerance 3 and
// delay 0, ticks 1 to 3 lead to 2, 1 and 0, and tick 4 sets it offline.
TEST_P(OfflineAfterTicks, TheTickAfterTheCountdownRanOutSetsTheDeviceOffline)
{
    const OfflineCase& c = GetParam();
    XSystemSetting::XgetInstance()->m_offlineTolerance = c.tolerance;
    XLogger::C_CurrentLogLevel = XLOG_DEBUG;
    // Tolerance and delay must both be in place before the heartbeat below, since the heartbeat
    // loads the countdown from them.
    proxy->XsetDeviceSpecialOnlineDetectionDelay(c.delay);

    auto lines = capturedLog([&] { EXPECT_TRUE(proxy->XsetDeviceOnlineStatus(true)); });
    EXPECT_EQ(lines, (std::vector<LoggedLine> { { "DEBUG  ", "XDeviceProxy->XsetDeviceOnlineStatus: Device 77 Go ONLINE" } }));
    EXPECT_EQ(timer->XgetNumberOfListeners(), 1);

    // For tolerance 0 this runs no tick at all: the countdown is 0 straight from the heartbeat and
    // the device is still online.
    lines = capturedLog([&] { tick(c.offlineTick - 1); });
    EXPECT_THAT(lines, IsEmpty());
    EXPECT_TRUE(proxy->XgetProxyOnlineStatus());
    EXPECT_EQ(proxy->XgetOnlineCountdown(), 0);

    lines = capturedLog([&] { tick(); });
    EXPECT_EQ(lines, (std::vector<LoggedLine> { { "DEBUG  ", "XDeviceProxy->XsetDeviceOnlineStatus: Device 77 Go OFFLINE" } }));
    EXPECT_FALSE(proxy->XgetProxyOnlineStatus());
    // A stopped countdown reads -1, which tells it apart from one that has run out at 0 while the
    // device is still online.
    EXPECT_EQ(proxy->XgetOnlineCountdown(), -1);
    EXPECT_EQ(timer->XgetNumberOfListeners(), 0);

    // Off the tick: further ticks do nothing.
    lines = capturedLog([&] { tick(3); });
    EXPECT_THAT(lines, IsEmpty());
}

// The third number is tolerance plus delay plus one, for example 3 + 10 + 1 = 14.
INSTANTIATE_TEST_SUITE_P(ToleranceAndDelay, OfflineAfterTicks,
                         testing::Values(OfflineCase { 3, 0, 4 }, OfflineCase { 0, 0, 1 }, OfflineCase { 3, 10, 14 }));

TEST_F(DeviceProxy, HeartbeatsEachTickKeepTheDeviceOnlineAndLogNothing)
{
    XLogger::C_CurrentLogLevel = XLOG_DEBUG;
    proxy->XsetDeviceOnlineStatus(true);

    const auto lines = capturedLog([&] {
        for (int t = 0; t < 10; ++t)
        {
            tick();
            // The result tells whether the flag changed, so a repeated heartbeat answers false. It
            // still restarts the countdown: the tick takes it from 3 to 2 and this call puts it
            // back to 3.
            EXPECT_FALSE(proxy->XsetDeviceOnlineStatus(true));
        }
    });

    EXPECT_THAT(lines, IsEmpty());
    EXPECT_TRUE(proxy->XgetProxyOnlineStatus());
    EXPECT_EQ(proxy->XgetOnlineCountdown(), 3);
    EXPECT_EQ(timer->XgetNumberOfListeners(), 1);
}

TEST_F(DeviceProxy, AManagerSettingTheDeviceOfflineTakesItOffTheTick)
{
    proxy->XsetDeviceOnlineStatus(true);
    EXPECT_TRUE(proxy->XsetDeviceOnlineStatus(false));
    // Already offline, so there is no change to report and no second removal from the tick.
    EXPECT_FALSE(proxy->XsetDeviceOnlineStatus(false));
    EXPECT_EQ(timer->XgetNumberOfListeners(), 0);
    EXPECT_EQ(proxy->XgetOnlineCountdown(), -1);
}

TEST_F(DeviceProxy, ADeletedOnlineProxyLeavesTheTick)
{
    proxy->XsetDeviceOnlineStatus(true);
    // This leaves the fixture's pointer null, which makes the reset in TearDown a harmless repeat.
    proxy.reset();
    EXPECT_EQ(timer->XgetNumberOfListeners(), 0);
    tick(); // would call the deleted proxy
}

TEST_F(DeviceProxy, RacingHeartbeatsAndTimeoutsLeaveTheTickRegistrationAsTheFlagSays)
{
    // With tolerance 0 a tick can take the device offline right after a heartbeat, so the ticks
    // below change the flag too, in competition with both threads.
    XSystemSetting::XgetInstance()->m_offlineTolerance = 0;
    // Which thread gets ahead is up to chance, so the race is repeated to meet many interleavings.
    for (int round = 0; round < 100; ++round)
    {
        std::atomic<bool> stop { false };
        std::thread heartbeats([&] {
            while (!stop)
                proxy->XsetDeviceOnlineStatus(true);
        });
        std::thread offline([&] {
            while (!stop)
                proxy->XsetDeviceOnlineStatus(false);
        });
        for (int t = 0; t < 20; ++t)
            tick();
        stop = true;
        // Both threads must have ended before the check: flag and registration are compared at
        // rest, and the threads use the local stop flag by reference. A failing ASSERT also
        // returns at once, which must not happen with a thread still joinable.
        heartbeats.join();
        offline.join();

        ASSERT_EQ(timer->XgetNumberOfListeners(), proxy->XgetProxyOnlineStatus() ? 1 : 0) << "round " << round;
    }
}

// The recorder keeps what it has received, so the final list also holds the first marker. It
// reads: "j" the marker, "d" for the new name, then "a" for the new ID and "d" for the name that
// came with it.
TEST_F(DeviceProxy, IdentityUpdatesSendWhatChanged)
{
    JuceMessageLoop loop;
    ActionRecorder recorder;
    proxy->addActionListener(&recorder);

    // The test keeps ownership of the records it offers for an update, unlike the one given to the
    // proxy's constructor.
    std::unique_ptr<XDeviceID> same(identity(77, "Stage"));
    EXPECT_FALSE(proxy->XcheckAndUpdateDeviceID(same.get()));
    // Sent by hand as a marker: nothing recorded ahead of its "j" proves that the identical record
    // sent no action.
    proxy->XsendActionMessage(XProxyAction_Firmware);
    EXPECT_THAT(recorder.untilMarker("j"), IsEmpty());

    std::unique_ptr<XDeviceID> renamed(identity(77, "Lobby"));
    EXPECT_TRUE(proxy->XcheckAndUpdateDeviceID(renamed.get()));
    EXPECT_EQ(proxy->XgetDeviceName(), "Lobby");

    std::unique_ptr<XDeviceID> moved(identity(78, "Gallery"));
    EXPECT_TRUE(proxy->XcheckAndUpdateDeviceID(moved.get()));
    EXPECT_EQ(proxy->XgetDeviceID(), 78u);
    proxy->XsendActionMessage(XProxyAction_DeviceSettings);

    EXPECT_THAT(recorder.untilMarker("k"), ElementsAre("j", "d", "a", "d"));
    // The recorder is a local and dies before the fixture's proxy, so it has to be unregistered
    // first.
    removeOnMessageThread(*proxy, recorder);
}

// The incoming record differs in its name, so the update really takes place, and yet the hash in
// slot 3 must remain the proxy's own.
TEST_F(DeviceProxy, AnIdentityUpdateKeepsTheOwnPresetHashes)
{
    proxy->XgetDeviceIDObj()->XsetDevicePresetHash(3, "own");
    std::unique_ptr<XDeviceID> incoming(identity(77, "Lobby"));
    incoming->XsetDevicePresetHash(3, "theirs");

    proxy->XcheckAndUpdateDeviceID(incoming.get());

    EXPECT_EQ(proxy->XgetDeviceIDObj()->XgetDevicePresetHash(3), "own");
}

// Setting a whole word sends an action only if the word changed, while updating single bits sends
// one even without a change. Hence two "e" for the status word, two "f" for the local word and one
// "b" for the ready status, whose repetition is silent.
TEST_F(DeviceProxy, StatusWordsSendTheirActions)
{
    JuceMessageLoop loop;
    ActionRecorder recorder;
    proxy->addActionListener(&recorder);

    EXPECT_TRUE(proxy->XsetDeviceIDStatusFlag(DEVICE_STATUS_MUTE | DEVICE_STATUS_DANTE_ERROR));
    EXPECT_FALSE(proxy->XsetDeviceIDStatusFlag(DEVICE_STATUS_MUTE | DEVICE_STATUS_DANTE_ERROR));
    EXPECT_TRUE(proxy->XupdateDeviceIDStatusFlag(DEVICE_STATUS_MUTE, true)); // unchanged, still sent
    EXPECT_TRUE(proxy->XsetDeviceIDLocalStatusFlag(LOCAL_STATUS_RTC_ERROR | LOCAL_STATUS_RTC_AHEAD));
    EXPECT_FALSE(proxy->XsetDeviceIDLocalStatusFlag(LOCAL_STATUS_RTC_ERROR | LOCAL_STATUS_RTC_AHEAD));
    // Clears the one bit and leaves LOCAL_STATUS_RTC_ERROR set, which is why the error is still
    // reported below but no longer as ahead.
    EXPECT_TRUE(proxy->XupdateDeviceIDLocalStatusFlag(LOCAL_STATUS_RTC_AHEAD, false));
    proxy->XsetDeviceReadyStatus(OrvaneDeviceReadyStatus_Ready);
    proxy->XsetDeviceReadyStatus(OrvaneDeviceReadyStatus_Ready);
    // The name is the one already held, but setting it still sends "d", which serves as the end
    // marker.
    proxy->XsetDeviceName("Stage");

    EXPECT_THAT(recorder.untilMarker("d"), ElementsAre("e", "e", "f", "f", "b"));
    EXPECT_TRUE(proxy->XisDeviceMute());
    EXPECT_TRUE(proxy->XisDeviceDanteError());
    EXPECT_FALSE(proxy->XisDeviceBusy());
    // Starts as true so that the false expected below must have been written by the call.
    bool ahead = true;
    EXPECT_TRUE(proxy->XisDeviceRTCError(ahead));
    EXPECT_FALSE(ahead);
    EXPECT_EQ(proxy->XisDeviceReady(), OrvaneDeviceReadyStatus_Ready);
    removeOnMessageThread(*proxy, recorder);
}

struct ProgressStep
{
    // Marks the final report of the current step, after which that step counts as done.
    bool last;
    double fraction;
    double published; // -1: the progress is cleared
};

// A total of 0 stands for a load without planned steps, where the fraction is published as it is.
struct ProgressCase
{
    int total;
    std::vector<ProgressStep> steps;
};

class LoadProgress : public DeviceProxy, public testing::WithParamInterface<ProgressCase>
{
};

// Published is (steps done + fraction) / total. With two steps, 0.5 gives (0 + 0.5) / 2 = 0.25,
// the end of the first step gives 0.5, and 0.5 of the second gives (1 + 0.5) / 2 = 0.75. The end
// of the last step clears the progress instead of showing 1.
TEST_P(LoadProgress, IsPublishedAsStepsDonePlusTheFractionOfTheCurrentOne)
{
    const ProgressCase& c = GetParam();
    proxy->planSteps(c.total);
    XDeviceID* record = proxy->XgetDeviceIDObj();

    for (size_t i = 0; i < c.steps.size(); ++i)
    {
        const ProgressStep& step = c.steps[i];
        // The first argument is true for the opening report of the whole load alone; the second
        // step's first report, at index 2, passes false.
        proxy->XupdateDeviceIDLocalProgress(i == 0, step.last, "Netlist", step.fraction);
        if (step.published < 0)
        {
            EXPECT_FALSE(record->XisDeviceActionInProgress()) << "step " << i;
        }
        else
        {
            EXPECT_TRUE(record->XisDeviceActionInProgress()) << "step " << i;
            EXPECT_DOUBLE_EQ(record->XgetDeviceCurrentProgress(), step.published) << "step " << i;
            EXPECT_EQ(record->XgetDeviceCurrentProgressName(), "Netlist");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, LoadProgress,
                         testing::Values(ProgressCase { 2, { { false, 0.5, 0.25 }, { true, 1.0, 0.5 }, { false, 0.5, 0.75 }, { true, 1.0, -1 } } },
                                         ProgressCase { 0, { { false, 0.3, 0.3 }, { true, 1.0, -1 } } }));

// A load that fails part way never hears its transfer's last report: its end clears the
// progress it left shown, and tells that as every change of the progress is told.
TEST_F(DeviceProxy, ALoadEndedWithItsProgressShownClearsItAndTellsIt)
{
    JuceMessageLoop loop;
    ActionRecorder recorder;
    proxy->addActionListener(&recorder);
    XDeviceID* record = proxy->XgetDeviceIDObj();

    const auto failed = proxy->planSteps(2);
    // Shows 0.25, half of the first of two steps, and sends the first "f"; ending the load sends
    // the second.
    proxy->XupdateDeviceIDLocalProgress(true, false, "Firmware", 0.5);
    ASSERT_TRUE(record->XisDeviceActionInProgress());
    EXPECT_TRUE(proxy->endLoad(failed, true));
    EXPECT_FALSE(record->XisDeviceActionInProgress());
    EXPECT_FALSE(proxy->XisDeviceLoadingInProgress());
    proxy->XsendActionMessage(XProxyAction_DeviceName);
    EXPECT_THAT(recorder.untilMarker("d"), ElementsAre("f", "f")) << "the report, then the clearing";

    // Nothing shown, a load that keeps what it shows, or a load ended already: nothing to tell.
    const auto quiet = proxy->planSteps(1);
    // Ending succeeds, but no progress was on show, so no "f" is sent.
    EXPECT_TRUE(proxy->endLoad(quiet, true));
    EXPECT_FALSE(proxy->endLoad(quiet, true));
    const auto kept = proxy->planSteps(2);
    proxy->XupdateDeviceIDLocalProgress(true, false, "Netlist", 0.5);
    // The load ends while its progress stays visible, so the only "f" of this part comes from the
    // report before it.
    EXPECT_TRUE(proxy->endLoad(kept, false));
    EXPECT_TRUE(record->XisDeviceActionInProgress());
    proxy->XsendActionMessage(XProxyAction_Firmware);
    // The list starts with what the first half recorded, "f", "f" and the marker "d"; the single
    // "f" after them belongs to the kept load.
    EXPECT_THAT(recorder.untilMarker("j"), ElementsAre("f", "f", "d", "f"));
    removeOnMessageThread(*proxy, recorder);
}

TEST_F(DeviceProxy, OverridingADifferentDeviceIDIsWarnedOf)
{
    XLogger::C_CurrentLogLevel = XLOG_DEBUG;
    const auto quiet = capturedLog([&] { proxy->XsetDeviceID(77); });
    EXPECT_THAT(quiet, IsEmpty());

    // This ID does not fit into 32 bits, whose largest value is 4294967295, so a narrowing in the
    // setter, the getter or the log text would show.
    const auto lines = capturedLog([&] { proxy->XsetDeviceID(5000000000LL); });
    EXPECT_EQ(lines, (std::vector<LoggedLine> {
                         { "WARNING", "XDeviceProxy->XsetDeviceID: Overriding Deivce ID Old 77, New 5000000000 for device \"Stage\"" } }));
    EXPECT_EQ(proxy->XgetDeviceID(), 5000000000u);

    // An old ID of 0 counts as not yet set, so giving the first real ID is no override and logs
    // nothing.
    XOpenDeviceProxy fresh(identity(0, "New"));
    EXPECT_THAT(capturedLog([&] { fresh.XsetDeviceID(12); }), IsEmpty());
    EXPECT_EQ(fresh.XgetDeviceID(), 12u);
}

TEST_F(DeviceProxy, ASecondCameOnlineCheckIsRefusedUntilTheFirstFinished)
{
    // The refusal is logged as a warning, so the level has to let warnings through.
    XLogger::C_CurrentLogLevel = XLOG_WARNING;
    EXPECT_TRUE(proxy->startCheck());
    const auto lines = capturedLog([&] { EXPECT_FALSE(proxy->startCheck()); });
    EXPECT_EQ(lines, (std::vector<LoggedLine> {
                         { "WARNING", "XDeviceProxy->xstartOnlineCheckProcess: --- Online checking already in progress! Skip this one." } }));
    proxy->finishCheck();
    EXPECT_TRUE(proxy->startCheck());
}

TEST_F(DeviceProxy, DescribesItselfFromTheRecord)
{
    EXPECT_EQ(proxy->XgetDeviceModelDescription(), "DSP-88");
    EXPECT_EQ(proxy->XgetDeviceSerialNumber(), "SN-1");
    EXPECT_EQ(proxy->XgetDeviceImageName(), "device_default_png");
    EXPECT_EQ(proxy->XgetNetworkViewGUIObjectID(), 410000);

    // ID and name differ from the proxy's record but the model is the same, which is enough for
    // the model check to accept it.
    std::unique_ptr<XDeviceID> sameModel(identity(5, "Other"));
    auto* otherModel = new XDeviceID();
    otherModel->XsetDeviceModelName("AMP-2");
    std::unique_ptr<XDeviceID> otherHolder(otherModel);
    EXPECT_TRUE(proxy->XcheckDeviceModelValid(sameModel.get()));
    EXPECT_FALSE(proxy->XcheckDeviceModelValid(otherModel));

    // Only own-family records carry a serial number.
    XOpenDeviceProxy plain(new XDeviceID());
    EXPECT_EQ(plain.XgetDeviceSerialNumber(), "");
}

TEST_F(DeviceProxy, WithoutARecordTheStatusAnswersAreEmpty)
{
    XOpenDeviceProxy empty(nullptr);
    empty.XobjectInitialize();
    // Set to true so that the check below proves the flag is written even when there is no record
    // to read.
    bool ahead = true;

    EXPECT_EQ(empty.XgetDeviceIDObj(), nullptr);
    EXPECT_EQ(empty.XgetDeviceName(), "");
    EXPECT_EQ(empty.XgetDeviceVersionString(), "");
    EXPECT_EQ(empty.XgetDeviceFullVersionString(), "");
    EXPECT_EQ(empty.XgetDeviceSerialNumber(), "");
    EXPECT_FALSE(empty.XisDeviceMute());
    EXPECT_FALSE(empty.XisDeviceRTCError(ahead));
    EXPECT_FALSE(ahead);
    EXPECT_EQ(empty.XgetDeviceStatusFlag(), 0u);
    EXPECT_EQ(empty.XgetDeviceLocalStatusFlag(), 0u);
    // With no record to hold the word there is nothing to change, so the setters and updates
    // answer false.
    EXPECT_FALSE(empty.XsetDeviceIDStatusFlag(1));
    EXPECT_FALSE(empty.XupdateDeviceIDStatusFlag(DEVICE_STATUS_BUSY, true));
    EXPECT_FALSE(empty.XsetDeviceIDLocalStatusFlag(1));
    EXPECT_FALSE(empty.XupdateDeviceIDLocalStatusFlag(LOCAL_STATUS_LOAD_ERROR, true));
    empty.XupdateDeviceIDLocalProgress(true, true, "x", 0.5);
    // The online flag belongs to the proxy and not to the record, so both changes succeed here as
    // usual.
    EXPECT_TRUE(empty.XsetDeviceOnlineStatus(true)); // logs its ID as 0
    EXPECT_TRUE(empty.XsetDeviceOnlineStatus(false));
}

TEST_F(DeviceProxy, TheFactoryMakesAnOfflineProxyThatOwnsItsRecord)
{
    auto* record = identity(9, "Made");
    // The record passes to the created proxy, so the test deletes only the proxy.
    std::unique_ptr<XBaseObject> made(XBaseObject::XcreateObject(300000, nullptr, record));
    auto* device = dynamic_cast<XDeviceProxy*>(made.get());
    ASSERT_NE(device, nullptr);
    // The same pointer is expected back: the proxy holds the given record itself, not a copy.
    EXPECT_EQ(device->XgetDeviceIDObj(), record);
    EXPECT_FALSE(device->XgetProxyOnlineStatus());
    EXPECT_EQ(device->XgetOnlineCountdown(), -1);
    EXPECT_EQ(device->XisDeviceReady(), OrvaneDeviceReadyStatus_NotReady);
}

// In a process where nobody chose the tick yet: the control test programs choose a stepped one for
// their other cases, which would answer the same whether the proxy made it or not.
TEST(DeviceProxyWithoutTick, AProxyThatNeverWentOnlineDoesNotStartTheProcesssTick)
{
    if (!inOwnProcessWithTickUnchosen())
        return;
    {
        // The inner scope ends the proxy before the check, so its destructor is covered too and
        // must not start the tick either.
        XOpenDeviceProxy proxy(identity(1, "Quiet"));
        proxy.XobjectInitialize();
    }
    // Still possible to choose an external tick: nobody made the process's own.
    EXPECT_TRUE(XNetworkTimerManager::XuseExternalTimeOut());
}
} // namespace

namespace
{
struct PasswordCase
{
    const char* typed;
    const char* reported;
    bool same;
};

class DevicePassword : public testing::TestWithParam<PasswordCase>
{
};

TEST_P(DevicePassword, MatchesOnlyTheWholeText)
{
    const PasswordCase& c = GetParam();
    // The texts are decoded as UTF-8 because a juce::String built straight from a char pointer
    // expects plain ASCII, which "pässwort" is not.
    EXPECT_EQ(XDeviceProxy::XisSameDevicePassword(juce::String::fromUTF8(c.typed), juce::String::fromUTF8(c.reported)), c.same);
}

// The unequal pairs cover a difference in case at either end, a text that is one character longer
// or shorter, and an empty text on each side, so a comparison that stops at the shorter length or
// ignores case would fail.
INSTANTIATE_TEST_SUITE_P(Texts, DevicePassword,
                         testing::Values(PasswordCase { "secret", "secret", true }, PasswordCase { "", "", true },
                                         PasswordCase { "secret", "secreT", false }, PasswordCase { "secret", "Secret", false },
                                         PasswordCase { "secret", "secret1", false }, PasswordCase { "secret", "secre", false },
                                         PasswordCase { "", "x", false }, PasswordCase { "x", "", false },
                                         PasswordCase { "pässwort", "pässwort", true },
                                         PasswordCase { "pässwort", "passwort", false }));
} // namespace
