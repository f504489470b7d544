// The own family's parameter proxies over real sockets in the test's network namespace, with
// the engine's Dravik service as a client: the subscriptions and unsubscriptions a device's
// update port receives (a scripted device that records every frame), and paced writes and
// pushed updates beside the real DravikDsp on the host board, reached on loopback.
#include "DravikProxyNetSupport.h"
#include "DravikRequestTestSupport.h"

#include "DaemonWithNetlist.h"
#include "../modules/BlockTestKit.h"

#include "foundation/XUtility.h"
#include "parameter/XDSPOrvaneParameterID.h"
#include "modules/XCTLIOModules.h"
#include "proxies/XDSPProxyManager.h"

#include <gmock/gmock.h>

using namespace dravik::test;
using testing::ElementsAre;

namespace
{
// The manager keeps its proxies by device ID, so the daemon and the second scripted device each
// need a number of their own.
constexpr std::uint64_t C_daemonID = 0x021122334455ULL;
constexpr std::uint64_t C_secondID = 0x02000000000DULL;

// Starts only the manager's service. The cases make their devices known first and then start the
// client themselves, so it finds the ports when it connects.
class DSPProxyOnTheNetwork : public DravikProxyDiscovery
{
protected:
    void SetUp() override
    {
        DravikProxyDiscovery::SetUp();
        manager = XDSPProxyManager::XgetInstance();
        manager->XstartService();
    }
    void TearDown() override
    {
        // Both managers are singletons: without clearing them, proxies and known devices of one
        // case would turn up in the next. The service stops first, so it no longer works on
        // proxies while they go.
        manager->XstopService();
        XDSPProxyManager::XclearInstance();
        XDravikDeviceProxyManager::XclearInstance();
        DravikProxyDiscovery::TearDown();
    }

    /** The referenced proxy of a DSP target of the device. */
    XDSPOrvaneProxy* proxyOf(std::uint64_t id, const std::string& target)
    {
        // The control string fills in the parameter, the device ID is added, and only then is the
        // key generated, since the manager finds the proxy by it. The caller gets a reference of
        // its own and has to give it back.
        XDSPOrvaneParameterID key;
        key.XsetDSPDeviceType(OrvaneDSPType_Dravik);
        EXPECT_TRUE(key.XdecodeParameterFromControlString(juce::String(target)));
        key.XsetDevicePhysicalID(id);
        key.XregenerateProxyKey();
        auto* proxy = dynamic_cast<XDSPOrvaneProxy*>(manager->XgetDSPProxyObject(static_cast<long long>(id), &key));
        if (proxy != nullptr)
            proxy->XaddReference();
        return proxy;
    }

    // Turns each recorded frame into one line of command and targets, data left out, such as
    // "Subscribe /DSP/Gain_0/12/1/3/0/9". A frame with two targets gives one line with both, which
    // shows whether targets were sent together.
    static std::vector<std::string> commandsOf(const std::vector<std::string>& frames)
    {
        std::vector<std::string> out;
        for (const auto& f : frames)
        {
            std::string line = commandOf(f);
            for (const auto& [target, data] : segmentsOf(f))
                line += " " + target;
            out.push_back(line);
        }
        return out;
    }

    XDSPProxyManager* manager = nullptr;
};

TEST_F(DSPProxyOnTheNetwork, TwoSubscribesAndOneUnsubscribeSubscribeOnceAndTheCleanUpUnsubscribes)
{
    // Two ports as on a device: requests go to the first, subscriptions to the second. Recording
    // them apart shows which connection a frame took.
    ScriptedDevice control, update;
    knownDevice(C_deviceID, control.port(), update.port());
    startManagedClient();
    const std::string target = "/DSP/Gain_0/12/1/3/0/9";
    XDSPOrvaneProxy* proxy = proxyOf(C_deviceID, target);
    ASSERT_NE(proxy, nullptr);

    // The count goes 1, 2, 1. Only the step from 0 to 1 sends a frame; the second call and the one
    // that takes it back stay inside the proxy.
    proxy->XsubscribeDSPNetworkUpdate(true);
    proxy->XsubscribeDSPNetworkUpdate(true);
    proxy->XsubscribeDSPNetworkUpdate(false);
    EXPECT_EQ(proxy->XgetSubscriptionCount(), 1);
    // The frame is awaited before the proxy is let go, so the subscription is on record before the
    // clean-up sends anything.
    ASSERT_TRUE(update.waitForFrames(1));
    juce::StringArray subscribed;
    manager->XgetAllSubscriptionTargetForDevice(static_cast<long long>(C_deviceID), subscribed);
    EXPECT_EQ(subscribed, juce::StringArray(target.c_str()));

    // Let go: the next tick deletes it and unsubscribes its target.
    proxy->XremoveReference();
    tick();
    ASSERT_TRUE(update.waitForFrames(2));
    // Exactly two frames. The proxy still had a subscription when it was deleted, so the clean-up
    // had to end it on the device's side.
    EXPECT_THAT(commandsOf(update.frames()), ElementsAre("Subscribe " + target, "Unsubscribe " + target));
    // The manager files a proxy under the 64-bit hash of its target text, so it can be looked up
    // without building a parameter.
    EXPECT_EQ(manager->XgetExistingDSPProxyObject(static_cast<long long>(C_deviceID),
                                                 juce::String(target).hashCode64()),
              nullptr);
    // With its last proxy gone the device itself must leave the manager's list too.
    juce::Array<juce::int64> devices;
    manager->XgetAllDSPProxyDeviceID(devices);
    EXPECT_TRUE(devices.isEmpty());
    EXPECT_TRUE(control.frames().empty());
}

// Three proxies on two devices are released in the same tick. The first device must get one frame
// with its two targets and the second one frame with its own; a target sent to the wrong device
// would show in the lines.
TEST_F(DSPProxyOnTheNetwork, TheCleanUpOfTwoDevicesUnsubscribesEachFromItsOwnTargets)
{
    ScriptedDevice control1, update1, control2, update2;
    knownDevice(C_deviceID, control1.port(), update1.port());
    knownDevice(C_secondID, control2.port(), update2.port());
    startManagedClient();
    const std::vector<std::string> first { "/DSP/Gain_0/12/1/3/0/9", "/DSP/Gain_0/12/1/4/0/9" };
    const std::string second = "/CTL/Logic_0/7/9/0/0/1";
    std::vector<XDSPOrvaneProxy*> proxies;
    for (const auto& target : first)
        proxies.push_back(proxyOf(C_deviceID, target));
    proxies.push_back(proxyOf(C_secondID, second));
    for (auto* proxy : proxies)
    {
        ASSERT_NE(proxy, nullptr);
        proxy->XsubscribeDSPNetworkUpdate(true);
    }
    // All subscriptions have to be in before the release, so that the next frame on each port can
    // only be the clean-up's.
    ASSERT_TRUE(update1.waitForFrames(2));
    ASSERT_TRUE(update2.waitForFrames(1));

    for (auto* proxy : proxies)
        proxy->XremoveReference();
    tick();
    ASSERT_TRUE(update1.waitForFrames(3));
    ASSERT_TRUE(update2.waitForFrames(2));
    const auto one = commandsOf(update1.frames());
    const auto two = commandsOf(update2.frames());
    ASSERT_EQ(one.size(), 3u);
    // One message for the device with both targets, in whatever order its map holds them.
    EXPECT_TRUE(one[2] == "Unsubscribe " + first[0] + " " + first[1] || one[2] == "Unsubscribe " + first[1] + " " + first[0])
        << one[2];
    EXPECT_THAT(two, ElementsAre("Subscribe " + second, "Unsubscribe " + second));
}

// Three states meet one tick: a proxy with a reference, one whose reference was given back, and
// one that nobody has referenced yet. Only the second may go at once.
TEST_F(DSPProxyOnTheNetwork, AProxyStillReferencedOrJustHandedOutSurvivesTheTick)
{
    ScriptedDevice control, update;
    knownDevice(C_deviceID, control.port(), update.port());
    startManagedClient();
    XDSPOrvaneProxy* kept = proxyOf(C_deviceID, "/DSP/Gain_0/12/1/3/0/9");
    XDSPOrvaneProxy* released = proxyOf(C_deviceID, "/DSP/Gain_0/12/1/4/0/9");
    released->XremoveReference();
    // Handed out without a reference yet: its caller gets one tick to take it.
    XDSPOrvaneParameterID key;
    key.XsetDSPDeviceType(OrvaneDSPType_Dravik);
    ASSERT_TRUE(key.XdecodeParameterFromControlString("/DSP/Gain_0/12/1/5/0/9"));
    key.XsetDevicePhysicalID(C_deviceID);
    key.XregenerateProxyKey();
    // Asked for directly and not through proxyOf(), which would add a reference and hide the state
    // this case is about.
    XDSPProxy* handedOut = manager->XgetDSPProxyObject(static_cast<long long>(C_deviceID), &key);
    ASSERT_NE(handedOut, nullptr);

    tick();
    // Looking a proxy up does not take a reference. It lives through this tick, and the next one
    // deletes it in spite of the lookup.
    EXPECT_EQ(manager->XgetExistingDSPProxyObject(static_cast<long long>(C_deviceID), &key), handedOut);
    EXPECT_EQ(manager->XgetExistingDSPProxyObject(static_cast<long long>(C_deviceID),
                                                 kept->XgetProxyDSPParameter()->XgenerateProxyKey()),
              kept);
    EXPECT_EQ(manager->XgetExistingDSPProxyObject(static_cast<long long>(C_deviceID),
                                                 juce::String("/DSP/Gain_0/12/1/4/0/9").hashCode64()),
              nullptr);
    tick();
    // After this tick the pointer handed out before is no longer valid, so only the manager's
    // answer is compared and the pointer is not touched.
    EXPECT_EQ(manager->XgetExistingDSPProxyObject(static_cast<long long>(C_deviceID), &key), nullptr);
    kept->XremoveReference();
}

TEST_F(DSPProxyOnTheNetwork, AControllerValueGoesAsTheTextOfItsValueTypeAndIsReadBackWithIt)
{
    const std::string target = "/CTL/NIN____C/7/9/0/0/0"; // the numeric IO block: a double
    ScriptedDevice control, update;
    // Set before the client starts, so that every request finds it. Only the read by text gets a
    // value; a write just gets an Ok.
    control.respond = [&](const std::string& f) {
        return commandOf(f) == "GetStr" ? okString({ { target, "-1.25" } }) : okString();
    };
    knownDevice(C_deviceID, control.port(), update.port());
    startManagedClient();
    XDSPOrvaneProxy* proxy = proxyOf(C_deviceID, target);
    ASSERT_NE(proxy, nullptr);
    // The type follows from the block named in the target, before any value has arrived. It
    // decides how the value is turned into text and back.
    EXPECT_EQ(proxy->XgetProxyValueType(), OrvaneValueDataTypeDouble);

    juce::var value(2.5);
    ASSERT_TRUE(proxy->XupdateNetwork(value, false));
    ASSERT_TRUE(control.waitForFrames(1));
    // The frame being recorded does not mean the reply has been handled, so the write is let
    // finish before the read begins.
    ASSERT_TRUE(proxy->XwaitForRunningCommands(static_cast<int>(scaled(C_WaitLimit).count())));
    const auto written = segmentsOf(control.frames()[0]);
    EXPECT_EQ(commandOf(control.frames()[0]), "SetStr");
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].first, target);
    // The expected text is made by the same conversion the engine uses, so the case does not
    // depend on how many decimals a double is written with.
    EXPECT_EQ(juce::String(written[0].second), XUtility::XconvertVarDataValueToString(value, OrvaneValueDataTypeDouble));

    ASSERT_TRUE(proxy->XreadProxyDSPValueFromNetwork());
    ASSERT_TRUE(proxy->XwaitForRunningCommands(static_cast<int>(scaled(C_WaitLimit).count())));
    // The reply was the text "-1.25"; the proxy must hold a number and not that text.
    EXPECT_TRUE(proxy->XgetProxyDSPValue().isDouble());
    EXPECT_DOUBLE_EQ(static_cast<double>(proxy->XgetProxyDSPValue()), -1.25);
    EXPECT_TRUE(proxy->XgetProxyValueValidatedState());
    EXPECT_TRUE(proxy->XgetProxyOnlineStatus());
    proxy->XremoveReference();
}

TEST_F(DSPProxyOnTheNetwork, AnUnknownProcessorTypeSendsNothingAndLeavesTheProxyReady)
{
    ScriptedDevice control, update;
    knownDevice(C_deviceID, control.port(), update.port());
    startManagedClient();
    XDSPOrvaneParameterID key;
    key.XsetDSPDeviceType(OrvaneDSPType_Dravik);
    ASSERT_TRUE(key.XdecodeParameterFromControlString("/DSP/Gain_0/12/0/3/0/9"));
    key.XsetDevicePhysicalID(C_deviceID);
    // Overrides the processor type that the control string has just set, which is the only way
    // here to get a parameter that the write does not know how to send.
    key.XsetDravikProcessorType(static_cast<XDravikProcessType>(3));
    XDSPProxy* proxy = manager->XgetDSPProxyObject(static_cast<long long>(C_deviceID), &key);
    ASSERT_NE(proxy, nullptr);
    proxy->XaddReference();

    juce::var value(4);
    const auto lines = capturedLog([&] {
        // The write is accepted and fails only when its command runs, so the case waits for that
        // before it looks at the log and the state.
        ASSERT_TRUE(proxy->XupdateNetwork(value, false));
        ASSERT_TRUE(proxy->XwaitForRunningCommands(static_cast<int>(scaled(C_WaitLimit).count())));
    });
    EXPECT_TRUE(containsMessage(lines, "XDSPOrvaneProxy->xDSPWrite: Invalid processor type. Operation aborted!"));
    // Not left "sending": a value from the device is taken.
    EXPECT_EQ(proxy->XgetProxyNetworkState(), OrvaneDSPProxyNetworkState_Idle);
    juce::var fromDevice(9);
    proxy->XupdateUIObject(fromDevice);
    EXPECT_EQ(proxy->XgetProxyDSPValue(), juce::var(9));
    EXPECT_TRUE(control.frames().empty());
    proxy->XremoveReference();
}

TEST_F(DSPProxyOnTheNetwork, ARemovedDeviceIsForgottenByItsParameterProxiesAndNothingIsSentToIt)
{
    ScriptedDevice control, update;
    knownDevice(C_deviceID, control.port(), update.port());
    startManagedClient();
    XDSPOrvaneProxy* proxy = proxyOf(C_deviceID, "/DSP/Gain_0/12/0/3/0/9");
    ASSERT_NE(proxy, nullptr);
    // Shows that the identity was held before the removal; without this the null below could mean
    // it had never been set.
    ASSERT_NE(proxy->XgetDeviceIDCache(), nullptr);

    // The family manager deletes the identity with the device proxy: the parameter proxy
    // must not hold on to it.
    ASSERT_TRUE(XDravikDeviceProxyManager::XgetInstance()->XremoveOfflineProxy(C_deviceID));
    EXPECT_EQ(proxy->XgetDeviceIDCache(), nullptr);
    juce::var value(3);
    const auto lines = capturedLog([&] {
        // Writing after the removal must end in a log line and not in a use of the deleted
        // identity. The value is accepted, but no frame reaches the control port.
        ASSERT_TRUE(proxy->XupdateNetwork(value, false));
        ASSERT_TRUE(proxy->XwaitForRunningCommands(static_cast<int>(scaled(C_WaitLimit).count())));
    });
    EXPECT_TRUE(containsMessage(lines, "XDSPOrvaneProxy->xDSPWrite: Null device ID object or Null parameter ID."));
    EXPECT_TRUE(control.frames().empty());
    proxy->XremoveReference();
}

// ---- Beside the real daemon ---------------------------------------------------------------------

class DSPProxyBesideDaemon : public DSPProxyOnTheNetwork
{
protected:
    // The records are the keys the daemon starts with, each as target, colon, value and semicolon:
    // "/DSP/Gain_0/12/1/3/0/9:0;" starts the gain at 0.
    std::unique_ptr<DeviceProgram> bootWith(const std::string& records) { return bootDaemonWith(device.file(), records); }

    // A member of the fixture, while the program is a local variable of the case; so the daemon
    // has ended before its folder is removed.
    TempFolder device;
};

TEST_F(DSPProxyBesideDaemon, PacedWritesChangeTheDaemonsKeyAndPushedUpdatesReachTheSubscribedProxy)
{
    const std::string gain = "/DSP/Gain_0/12/1/3/0/9";
    const auto daemon = bootWith(gain + ":0;");
    // The daemon's two ports: 19150 takes requests, 19151 carries the subscriptions and pushed
    // values.
    knownDevice(C_daemonID, 19150, 19151);
    startManagedClient();
    XDSPOrvaneProxy* proxy = proxyOf(C_daemonID, gain);
    ASSERT_NE(proxy, nullptr);
    proxy->XsubscribeDSPNetworkUpdate(true);

    // Written without waiting in between. Only the last value is asked for below; whether 5 and 6
    // each reached the daemon is left open.
    for (int value : { 5, 6, 7 })
    {
        juce::var v(value);
        EXPECT_TRUE(proxy->XupdateNetwork(v, false));
    }
    EXPECT_TRUE(eventually([&] { return daemonValue(gain) == "7"; })) << daemonValue(gain) << daemon->out();
    EXPECT_TRUE(proxy->XwaitForRunningCommands(static_cast<int>(scaled(C_WaitLimit).count())));

    // Another client changes the key: the daemon pushes it to the engine's update connection.
    TcpPeer other(19150);
    ASSERT_EQ(commandOf(request(other, numericFrame(DravikCommand_Set, { { gain, "-12" } }))), "Ok") << daemon->out();
    // The push travels on another connection than the Ok above, so it may arrive later than that
    // reply and has to be waited for.
    EXPECT_TRUE(eventually([&] { return proxy->XgetProxyDSPValue() == juce::var(-12); }))
        << proxy->XgetProxyDSPValue().toString() << daemon->out();
    EXPECT_TRUE(proxy->XgetProxyValueValidatedState());
    EXPECT_TRUE(proxy->XgetProxyOnlineStatus());
    proxy->XremoveReference();
}

/** What the engine's service hears pushed on its update connections. */
class PushedValues : public XDravikDSPServiceListener
{
public:
    // Called by the service while the case is asking heard(), hence the lock. The device ID is
    // ignored, as these cases have only one device.
    void XDSPDravikDataUpdated(uint64_t, juce::int64 targetHash, const juce::String& value) override
    {
        const std::lock_guard<std::mutex> guard(lock);
        pushed.emplace_back(targetHash, value.toStdString());
    }
    bool heard(const std::string& target, const std::string& value) const
    {
        const std::lock_guard<std::mutex> guard(lock);
        // The service reports a target by the hash of its text, so the text asked for is hashed
        // the same way before it is compared.
        const auto hash = juce::String(target).hashCode64();
        return std::find(pushed.begin(), pushed.end(), std::make_pair(hash, value)) != pushed.end();
    }

private:
    mutable std::mutex lock;
    std::vector<std::pair<juce::int64, std::string>> pushed;
};

TEST_F(DSPProxyBesideDaemon, AfterTheCleanUpsUnsubscriptionTheDaemonPushesNoMoreOfThatTarget)
{
    const std::string released = "/DSP/Gain_0/12/1/3/0/9", kept = "/DSP/Gain_0/12/1/4/0/9",
                      later = "/DSP/Gain_0/12/1/5/0/9";
    // The third key starts at 4, unlike the others, so its first pushed value is easy to
    // recognise.
    const auto daemon = bootWith(released + ":0;" + kept + ":0;" + later + ":4;");
    knownDevice(C_daemonID, 19150, 19151);
    PushedValues pushed;
    XDravikService::XgetInstance()->XaddDSPServiceListener(&pushed);
    // Taken off again however the case ends.
    const std::unique_ptr<PushedValues, void (*)(PushedValues*)> listening(
        &pushed, [](PushedValues* l) { XDravikService::XgetInstance()->XremoveDSPServiceListener(l); });
    startManagedClient();
    XDSPOrvaneProxy* first = proxyOf(C_daemonID, released);
    XDSPOrvaneProxy* second = proxyOf(C_daemonID, kept);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    first->XsubscribeDSPNetworkUpdate(true);
    second->XsubscribeDSPNetworkUpdate(true);

    TcpPeer other(19150);
    ASSERT_EQ(commandOf(request(other, numericFrame(DravikCommand_Set, { { released, "3" } }))), "Ok") << daemon->out();
    // Shows that the daemon does push this target while it is subscribed. Without it, the silence
    // checked at the end would prove nothing.
    ASSERT_TRUE(eventually([&] { return pushed.heard(released, "3"); })) << daemon->out();

    first->XremoveReference();
    tick(); // deleted, its target unsubscribed
    // A subscription after it on the same connection: once its value comes back, the daemon
    // has handled the unsubscription before it.
    XDSPOrvaneProxy* third = proxyOf(C_daemonID, later);
    third->XsubscribeDSPNetworkUpdate(true);
    ASSERT_TRUE(eventually([&] { return pushed.heard(later, "4"); })) << daemon->out();

    // The released key is changed first and the kept one second. Once 22 has been heard, a push of
    // 11 would already have come before it, so its absence needs no waiting time.
    ASSERT_EQ(commandOf(request(other, numericFrame(DravikCommand_Set, { { released, "11" } }))), "Ok");
    ASSERT_EQ(commandOf(request(other, numericFrame(DravikCommand_Set, { { kept, "22" } }))), "Ok");
    ASSERT_TRUE(eventually([&] { return pushed.heard(kept, "22"); })) << daemon->out();
    EXPECT_FALSE(pushed.heard(released, "11"));

    second->XremoveReference();
    third->XremoveReference();
}
} // namespace

// ---- IO modules of a control schematic, bound through the proxies to the daemon's keys ----------

namespace
{
// Adds a control schematic of one module to the daemon and the proxies. The engine objects are
// declared before the kit, so they exist before it and are destroyed after it.
class IOModuleBesideDaemon : public DSPProxyBesideDaemon
{
protected:
    ScopedControlEngineObjects objects;
    BlockTestKit kit;

    /** An IO module (component ID 12) with its input on buffer 2, output on buffer 3, bound to
        the proxy of the daemon's key. */
    XCTLIOModuleComponent* bind(int objectID, int type, const juce::String& range, XDSPProxy* proxy)
    {
        // The module reads buffer 2 and writes buffer 3; the cases put their input into the one
        // and read the result from the other.
        const bool ok = kit.load(blockElement(objectID, 12, 1, "NUM_IN=\"1\" " + range + bufferAttributes(1, 2, 1, 3),
                                              pointElements({ type }, { type })),
                                 3);
        auto* module = ok ? kit.block<XCTLIOModuleComponent>(12) : nullptr;
        // A schematic that did not load gives a null module, which is returned as it is for the
        // case to assert on.
        if (module != nullptr)
            module->XsetDSPProxy(proxy);
        return module;
    }
};

TEST_F(IOModuleBesideDaemon, ANumericModuleSetsTheDaemonsKeyInRawUnitsAndShowsItsValues)
{
    const std::string gain = "/DSP/Gain_0/12/1/3/0/9";
    const auto daemon = bootWith(gain + ":0;");
    knownDevice(C_daemonID, 19150, 19151);
    startManagedClient();
    XDSPOrvaneProxy* proxy = proxyOf(C_daemonID, gain);
    ASSERT_NE(proxy, nullptr);
    proxy->XsubscribeDSPNetworkUpdate(true);
    // Waits for the proxy to come online before the module is bound, so the first pass already
    // works with a device that answers.
    ASSERT_TRUE(eventually([&] { return proxy->XgetProxyOnlineStatus(); }));
    // The two ranges make one shown unit ten raw units: 0 to 100 on the module's side is 0 to 1000
    // on the device's side.
    ASSERT_NE(bind(800001, 18, "UI_MIN=\"0\" UI_MAX=\"100\" DSP_MIN=\"0\" DSP_MAX=\"1000\"", proxy), nullptr);

    kit.write(2, 12.34);
    kit.pass();
    // 12.34 becomes 123.4 raw units, and the daemon's key holds the whole number 123.
    EXPECT_TRUE(eventually([&] { return daemonValue(gain) == "123"; })) << daemonValue(gain) << daemon->out();
    EXPECT_TRUE(proxy->XwaitForRunningCommands(static_cast<int>(scaled(C_WaitLimit).count())));

    TcpPeer other(19150);
    ASSERT_EQ(commandOf(request(other, numericFrame(DravikCommand_Set, { { gain, "500" } }))), "Ok") << daemon->out();
    EXPECT_TRUE(eventually([&] {
        // The module moves a value to its output only during a pass, so each try has to run one.
        kit.pass();
        return static_cast<double>(kit.value(3)) == 50.0;
    })) << kit.value(3).toString() << daemon->out();
    // The value read is not written back: the module keeps showing what the daemon holds (the
    // daemon may still settle its key from the core's read-back, which the proxy then brings).
    for (int i = 0; i < 5; ++i)
        kit.pass();
    EXPECT_TRUE(proxy->XwaitForRunningCommands(static_cast<int>(scaled(C_WaitLimit).count())));
    EXPECT_TRUE(eventually([&] {
        kit.pass();
        // Turns the shown value back into raw units to compare it with the key: 50.0 times 10 is
        // 500. Both sides are read again on each try, because either may still be changing.
        return juce::String(juce::roundToInt(static_cast<double>(kit.value(3)) * 10)).toStdString() == daemonValue(gain);
    })) << kit.value(3).toString() << " " << daemonValue(gain);
    // The module still holds the proxy, so it is cleaned up before the case gives back its own
    // reference.
    kit.modules[0]->XcleanupProcessControl();
    proxy->XremoveReference();
}

TEST_F(IOModuleBesideDaemon, ALogicModuleTurnsADeviceValueOfFiveIntoOnAndNormalisesTheKey)
{
    const std::string mute = "/DSP/Gain_0/12/1/3/0/9";
    const auto daemon = bootWith(mute + ":0;");
    knownDevice(C_daemonID, 19150, 19151);
    startManagedClient();
    XDSPOrvaneProxy* proxy = proxyOf(C_daemonID, mute);
    ASSERT_NE(proxy, nullptr);
    proxy->XsubscribeDSPNetworkUpdate(true);
    ASSERT_TRUE(eventually([&] { return proxy->XgetProxyOnlineStatus(); }));
    // The range is 0 to 1, so the 5 set below lies outside it; the module has to read it as on and
    // not as a number.
    ASSERT_NE(bind(800000, 17, "DSP_MIN=\"0\" DSP_MAX=\"1\"", proxy), nullptr);

    TcpPeer other(19150);
    ASSERT_EQ(commandOf(request(other, numericFrame(DravikCommand_Set, { { mute, "5" } }))), "Ok") << daemon->out();
    std::vector<std::string> reported;
    EXPECT_TRUE(eventually([&] {
        // The reports of all passes are collected, because the change is reported in the pass
        // where it happens, which need not be the last one.
        for (const auto& text : BlockTestKit::reportedUnder(kit.pass(), kit.target(12, 255, 0)))
            reported.push_back(text);
        return static_cast<bool>(kit.value(3));
    })) << daemon->out();
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), "1");
    // The module does not only show the value as on, it also writes it back in its own form, so
    // the daemon's 5 becomes 1.
    EXPECT_TRUE(eventually([&] { return daemonValue(mute) == "1"; })) << daemonValue(mute) << daemon->out();
    EXPECT_TRUE(proxy->XwaitForRunningCommands(static_cast<int>(scaled(C_WaitLimit).count())));
    kit.modules[0]->XcleanupProcessControl();
    proxy->XremoveReference();
}
} // namespace
