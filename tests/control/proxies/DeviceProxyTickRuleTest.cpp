// The rule every device proxy family shares with the network tick: the tick registration
// follows the online flag, whichever way the flag changes, and a proxy is deleted only off the
// tick, after the tick's call of it has ended, even when that call is the tick's own offline
// step (the flag already off, the went-offline work not yet queued) at the moment of the
// removal.
#include "ProxyTestSupport.h"

#include "identity/XCantorelleDeviceID.h"
#include "identity/XDanteDeviceID.h"
#include "identity/XDravikDeviceID.h"
#include "identity/XIP232DeviceID.h"
#include "identity/XPellanorDeviceID.h"
#include "proxies/XCantorelleDeviceProxy.h"
#include "proxies/XDanteDeviceProxy.h"
#include "proxies/XDravikDSPDeviceProxy.h"
#include "proxies/XDravikDeviceProxy.h"
#include "proxies/XIP232DeviceProxy.h"
#include "proxies/XPellanorDSPDeviceProxy.h"
#include "proxies/XPellanorDeviceProxy.h"
#include "proxies/XProxyLifetime.h"
#include "setting/XSystemSetting.h"

using namespace dravik::test;

namespace
{
template <class FamilyProxy, class FamilyRecord>
struct Family
{
    using Proxy = FamilyProxy;
    using Record = FamilyRecord;
};

template <class F>
class DeviceProxyTickRule : public ProxyTickTest
{
protected:
    void SetUp() override
    {
        ProxyTickTest::SetUp();
        tolerance = XSystemSetting::XgetInstance()->m_offlineTolerance;
        // The worker pool joins the tick with the first command a family queues: it is there
        // from the start, so that the count of listeners tells of the proxy alone.
        XProxyProcessorPool::XgetInstance();
        others = timer->XgetNumberOfListeners();
    }
    void TearDown() override
    {
        XSystemSetting::XgetInstance()->m_offlineTolerance = tolerance;
        ProxyTickTest::TearDown();
    }
    static typename F::Record* record()
    {
        auto* made = new typename F::Record();
        made->XsetDeviceID(0x0200000000A1ULL);
        made->XsetDeviceName("Annex");
        return made;
    }
    static int limitMs() { return static_cast<int>(scaled(C_WaitLimit).count()); }

    /** A proxy of the family that the hold can stop in its offline step, brought online with
        its countdown run out (tolerance 0), so that the next tick takes it offline; its
        came-online work has ended. Null when it did not come online. */
    XTickHeldProxy<typename F::Proxy>* onlineHeldProxy(OfflineStepHold& hold)
    {
        XSystemSetting::XgetInstance()->m_offlineTolerance = 0;
        auto* proxy = new XTickHeldProxy<typename F::Proxy>(record(), hold);
        proxy->XobjectInitialize();
        proxy->XsetDeviceSpecialOnlineDetectionDelay(0); // the serial gateway's own delay too
        const bool online = proxy->XsetDeviceOnlineStatus(true);
        EXPECT_TRUE(proxy->XwaitForRunningCommands(limitMs())); // the came-online work of a family
        if (online)
            return proxy;
        delete proxy;
        return nullptr;
    }

    /** Whether the proxy is on the tick, by the number of listeners. */
    bool onTick() const { return timer->XgetNumberOfListeners() == others + 1; }
    bool offTick() const { return timer->XgetNumberOfListeners() == others; }

    JuceMessageLoop loop;
    int tolerance = 3;
    int others = 0;
};

// Every class with a way of its own to change the online flag.
using AllFamilies = testing::Types<Family<XDeviceProxy, XDravikDeviceID>, Family<XPellanorDeviceProxy, XPellanorDeviceID>,
                                   Family<XDravikDeviceProxy, XDravikDeviceID>, Family<XCantorelleDeviceProxy, XCantorelleDeviceID>,
                                   Family<XDanteDeviceProxy, XDanteDeviceID>, Family<XIP232DeviceProxy, XIP232DeviceID>>;
TYPED_TEST_SUITE(DeviceProxyTickRule, AllFamilies);

template <class F>
class TickOfflineStepRemoval : public DeviceProxyTickRule<F>
{
};
// The families whose tick counts the online state down (a Dante device's online state follows
// its interfaces, and its tick only asks for statistics).
using CountingFamilies = testing::Types<Family<XDeviceProxy, XDravikDeviceID>, Family<XPellanorDeviceProxy, XPellanorDeviceID>,
                                        Family<XDravikDeviceProxy, XDravikDeviceID>,
                                        Family<XCantorelleDeviceProxy, XCantorelleDeviceID>, Family<XIP232DeviceProxy, XIP232DeviceID>>;
TYPED_TEST_SUITE(TickOfflineStepRemoval, CountingFamilies);

template <class F>
class TickOnJoining : public DeviceProxyTickRule<F>
{
};
TYPED_TEST_SUITE(TickOnJoining, CountingFamilies);

template <class F>
class TickOfflineStepHeartbeat : public DeviceProxyTickRule<F>
{
};
// The counting families, and the DSP proxies whose ticks add a periodic read to the count.
using CountingTicks = testing::Types<Family<XDeviceProxy, XDravikDeviceID>, Family<XPellanorDeviceProxy, XPellanorDeviceID>,
                                     Family<XDravikDeviceProxy, XDravikDeviceID>,
                                     Family<XCantorelleDeviceProxy, XCantorelleDeviceID>, Family<XIP232DeviceProxy, XIP232DeviceID>,
                                     Family<XDravikDSPDeviceProxy, XDravikDeviceID>,
                                     Family<XPellanorDSPDeviceProxy, XPellanorDeviceID>,
                                     Family<XCantorelleDSPDeviceProxy, XCantorelleDeviceID>>;
TYPED_TEST_SUITE(TickOfflineStepHeartbeat, CountingTicks);

/** Where a heartbeat meets the tick's offline step (the flag already off, the countdown not
    yet stopped). */
enum class HeartbeatInStep
{
    /** The whole heartbeat: countdown restarted and flag on. */
    Whole,
    /** Its restart of the countdown; its flag goes on once the step has ended. */
    RestartOnly
};

/** Opens the hold's gates when the case ends, whatever it found, so that its threads end. */
struct OpenGatesAtEnd
{
    OfflineStepHold& hold;
    ~OpenGatesAtEnd()
    {
        hold.gate.release();
        hold.onlineGate.release();
        hold.beforeOfflineGate.release();
    }
};

/** A proxy of the family on which the tick calls right after the proxy joined it on going
    online, before whoever brought it online goes on. */
template <class Family>
class XTickOnJoinProxy : public Family
{
public:
    using Family::Family;
    bool XsetProxyOnlineStatus(bool online) override
    {
        const bool changed = Family::XsetProxyOnlineStatus(online);
        if (changed && online)
            this->XtimerCallback();
        return changed;
    }
};
} // namespace

TYPED_TEST(DeviceProxyTickRule, TheTickRegistrationFollowsTheOnlineFlagWhicheverWayItChanges)
{
    MessageLocked<typename TypeParam::Proxy> proxy(new typename TypeParam::Proxy(this->record()));
    proxy->XobjectInitialize();

    ASSERT_TRUE(proxy->XsetDeviceOnlineStatus(true));
    EXPECT_TRUE(this->onTick()) << "online through a heartbeat";
    EXPECT_TRUE(proxy->XsetProxyOnlineStatus(false));
    EXPECT_TRUE(this->offTick()) << "offline by the flag alone (a disconnect)";
    EXPECT_TRUE(proxy->XsetProxyOnlineStatus(true));
    EXPECT_TRUE(this->onTick()) << "online by the flag alone";
    EXPECT_TRUE(proxy->XsetDeviceOnlineStatus(false));
    EXPECT_TRUE(this->offTick()) << "offline through the manager";
    EXPECT_TRUE(proxy->XwaitForRunningCommands(this->limitMs()));
}

// The removal meets the tick inside its offline step: the flag is off already, so the removal's
// own change to offline changes nothing, but the tick's call goes on and queues the went-offline
// work. The removal takes the proxy off the tick all the same, waiting for that call, and so
// waits for the work it queued before the proxy goes.
TYPED_TEST(TickOfflineStepRemoval, ARemovalWaitsForTheTicksOfflineStepUnderWayAndForTheWorkItQueues)
{
    OfflineStepHold hold;
    auto* proxy = this->onlineHeldProxy(hold);
    ASSERT_NE(proxy, nullptr);
    ASSERT_TRUE(this->onTick());

    hold.armed = true;
    JobThread ticking([this] { this->tick(); });
    ticking.startThread();
    ASSERT_TRUE(hold.gate.someoneWaits()) << "the tick did not reach its offline step";
    ASSERT_FALSE(proxy->XgetProxyOnlineStatus());

    JobThread removal([proxy] { XProxyLifetime::XdeleteRemovedProxy(proxy); });
    removal.startThread();
    // A removal that does not wait for the tick's call reaches the destructor within moments;
    // one that waits stays in its wait until the step goes on.
    const bool destroyedDuringTheStep = eventually([&] { return hold.destructorBegan.load(); }, std::chrono::milliseconds(500));
    hold.abandon = destroyedDuringTheStep;
    hold.gate.release();

    EXPECT_TRUE(eventually([&] { return ticking.finished() && removal.finished(); }));
    EXPECT_FALSE(destroyedDuringTheStep) << "the proxy was deleted while the tick's offline step ran on it";
    EXPECT_FALSE(hold.destroyedWhileHeld.load());
    EXPECT_TRUE(hold.destructorBegan.load());
    EXPECT_EQ(hold.commandsAtDestruction.load(), 0) << "deleted while the work the step queued still ran";
    EXPECT_TRUE(this->offTick());
}

// A heartbeat brings a proxy online whose countdown ran out when it went offline: a tick that
// calls the proxy as soon as it joins finds the countdown restarted, and the proxy stays online.
TYPED_TEST(TickOnJoining, AProxyBroughtOnlineHasItsCountdownRestartedBeforeTheTickCallsIt)
{
    MessageLocked<XTickOnJoinProxy<typename TypeParam::Proxy>> proxy(new XTickOnJoinProxy<typename TypeParam::Proxy>(this->record()));
    proxy->XobjectInitialize();

    for (int round = 0; round < 2; ++round) // new, then after going offline
    {
        ASSERT_TRUE(proxy->XsetDeviceOnlineStatus(true));
        EXPECT_TRUE(proxy->XgetProxyOnlineStatus()) << "round " << round << ": taken offline by the tick it had just joined";
        EXPECT_TRUE(this->onTick()) << "round " << round;
        ASSERT_TRUE(proxy->XwaitForRunningCommands(this->limitMs()));
        ASSERT_TRUE(proxy->XsetDeviceOnlineStatus(false));
        ASSERT_TRUE(proxy->XwaitForRunningCommands(this->limitMs()));
    }
}

// A heartbeat comes while the tick takes the proxy offline, between the step's change of the flag
// and its stop of the countdown: whichever of the two threads goes on first, the proxy ends
// online with the countdown the heartbeat restarted, and the next tick counts it down instead
// of taking the proxy offline again.
TYPED_TEST(TickOfflineStepHeartbeat, AHeartbeatInsideTheTicksOfflineStepLeavesTheProxyOnlineAndCounting)
{
    for (const HeartbeatInStep where : { HeartbeatInStep::Whole, HeartbeatInStep::RestartOnly })
    {
        SCOPED_TRACE(where == HeartbeatInStep::Whole ? "the whole heartbeat inside the step"
                                                     : "the heartbeat's flag after the step");
        OfflineStepHold hold;
        auto* proxy = this->onlineHeldProxy(hold);
        ASSERT_NE(proxy, nullptr);

        hold.armed = true;
        JobThread ticking([this] { this->tick(); });
        JobThread heartbeat([proxy] { proxy->XsetDeviceOnlineStatus(true); });
        const OpenGatesAtEnd open { hold };
        ticking.startThread();
        ASSERT_TRUE(hold.gate.someoneWaits()) << "the tick did not reach its offline step";

        XSystemSetting::XgetInstance()->m_offlineTolerance = 3; // what the heartbeat restarts the countdown with
        hold.onlineArmed = where == HeartbeatInStep::RestartOnly;
        heartbeat.startThread();
        if (where == HeartbeatInStep::Whole)
            ASSERT_TRUE(eventually([&] { return heartbeat.finished(); }));
        else
            ASSERT_TRUE(hold.onlineGate.someoneWaits()) << "the heartbeat did not restart the countdown";
        hold.gate.release();
        ASSERT_TRUE(eventually([&] { return ticking.finished(); }));
        hold.onlineGate.release();
        ASSERT_TRUE(eventually([&] { return heartbeat.finished(); }));
        ASSERT_TRUE(proxy->XwaitForRunningCommands(this->limitMs()));

        EXPECT_TRUE(proxy->XgetProxyOnlineStatus());
        EXPECT_EQ(proxy->XgetOnlineCountdown(), 3) << "the step stopped the countdown the heartbeat restarted";
        EXPECT_TRUE(this->onTick());
        this->tick();
        EXPECT_TRUE(proxy->XgetProxyOnlineStatus()) << "the next tick took the proxy offline again";
        EXPECT_EQ(proxy->XgetOnlineCountdown(), 2);
        EXPECT_TRUE(proxy->XwaitForRunningCommands(this->limitMs()));
        XProxyLifetime::XdeleteRemovedProxy(proxy);
        EXPECT_TRUE(this->offTick());
    }
}

// A heartbeat comes after the tick found the countdown run out but before the tick's change of
// the flag: the heartbeat restarts the countdown and finds the flag still on, so it changes
// nothing itself. Whether its own change of the flag comes before the tick goes on or after the
// tick's step has ended, the flag never goes off: the device heard a moment ago stays online,
// counting down from the heartbeat's restart, and its came-online work does not run again.
TYPED_TEST(TickOfflineStepHeartbeat, AHeartbeatJustBeforeTheTicksChangeOfTheFlagKeepsTheProxyOnline)
{
    for (const HeartbeatInStep where : { HeartbeatInStep::Whole, HeartbeatInStep::RestartOnly })
    {
        SCOPED_TRACE(where == HeartbeatInStep::Whole ? "the whole heartbeat before the tick's change"
                                                     : "the heartbeat's flag after the tick's step");
        OfflineStepHold hold;
        auto* proxy = this->onlineHeldProxy(hold);
        ASSERT_NE(proxy, nullptr);

        hold.beforeOfflineArmed = true;
        JobThread ticking([this] { this->tick(); });
        JobThread heartbeat([proxy] { proxy->XsetDeviceOnlineStatus(true); });
        const OpenGatesAtEnd open { hold };
        ticking.startThread();
        ASSERT_TRUE(hold.beforeOfflineGate.someoneWaits()) << "the tick did not reach its offline step";
        ASSERT_TRUE(proxy->XgetProxyOnlineStatus());

        XSystemSetting::XgetInstance()->m_offlineTolerance = 3; // what the heartbeat restarts the countdown with
        hold.onlineArmed = where == HeartbeatInStep::RestartOnly;
        heartbeat.startThread();
        if (where == HeartbeatInStep::Whole)
            ASSERT_TRUE(eventually([&] { return heartbeat.finished(); }));
        else
            ASSERT_TRUE(hold.onlineGate.someoneWaits()) << "the heartbeat did not restart the countdown";
        hold.beforeOfflineGate.release();
        ASSERT_TRUE(eventually([&] { return ticking.finished(); }));
        hold.onlineGate.release();
        ASSERT_TRUE(eventually([&] { return heartbeat.finished(); }));
        ASSERT_TRUE(proxy->XwaitForRunningCommands(this->limitMs()));

        EXPECT_EQ(hold.offlineChanges.load(), 0) << "the tick took offline a device heard after its countdown ran out";
        EXPECT_TRUE(proxy->XgetProxyOnlineStatus());
        EXPECT_EQ(proxy->XgetOnlineCountdown(), 3) << "the tick's step stopped the countdown the heartbeat restarted";
        EXPECT_TRUE(this->onTick());
        EXPECT_FALSE(proxy->XsetDeviceOnlineStatus(true)) << "the next heartbeat brought the proxy online again";
        this->tick();
        EXPECT_TRUE(proxy->XgetProxyOnlineStatus()) << "the next tick took the proxy offline";
        EXPECT_EQ(proxy->XgetOnlineCountdown(), 2);

        // The tick that finds the countdown run out with no heartbeat after it still takes the
        // proxy offline.
        XSystemSetting::XgetInstance()->m_offlineTolerance = 0;
        proxy->XsetDeviceOnlineStatus(true);
        this->tick();
        EXPECT_FALSE(proxy->XgetProxyOnlineStatus());
        EXPECT_EQ(hold.offlineChanges.load(), 1);
        EXPECT_EQ(proxy->XgetOnlineCountdown(), -1);
        EXPECT_TRUE(this->offTick());
        EXPECT_TRUE(proxy->XwaitForRunningCommands(this->limitMs()));
        XProxyLifetime::XdeleteRemovedProxy(proxy);
        EXPECT_TRUE(this->offTick());
    }
}
