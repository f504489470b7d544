// The parameter proxy registry without a network: one proxy per (device, key) also when two
// threads ask at once, the kinds it makes and their online status, the Pellanor devices whose
// broadcasts are wanted, deliveries that create nothing or create a generic proxy, the
// clean-up on the tick (a proxy let go during one goes on the next), the subscription list, the
// Lua drivers' values while its service runs, and the periodic read setting.
#include "DSPProxyTestSupport.h"

#include "compilable/XDeviceParameterValues.h"
#include "definitions/XDefinitionLibraryManager.h"
#include "identity/XDravikDeviceID.h"
#include "lua/XLuaDeviceDriverManager.h"
#include "model/XObjectFactory.h"
#include "parameter/XDSPCantorelleParameterID.h"
#include "parameter/XDSPOrvaneParameterID.h"
#include "proxies/XDSP3rdPartyProxy.h"
#include "proxies/XDSPGenericProxy.h"
#include "proxies/XDSPProxyManager.h"
#include "proxies/XDravikDeviceProxyManager.h"
#include "proxies/XPellanorDeviceProxyManager.h"
#include "service/XPellanorService.h"
#include "setting/XSystemSetting.h"

#include <gmock/gmock.h>

#include <functional>
#include <utility>

using namespace dravik::test;

namespace
{
constexpr long long C_device = 0x020000000031LL;
constexpr long long C_other = 0x020000000032LL;

std::unique_ptr<XDSPOrvaneParameterID> orvaneKey(long long device, const char* target,
                                                 OrvaneDSPType type = OrvaneDSPType_Dravik)
{
    auto key = std::make_unique<XDSPOrvaneParameterID>();
    key->XsetDSPDeviceType(OrvaneDSPType_Dravik);
    EXPECT_TRUE(key->XdecodeParameterFromControlString(juce::String(target)));
    key->XsetDSPDeviceType(type);
    key->XsetDevicePhysicalID(static_cast<juce::uint64>(device));
    key->XregenerateProxyKey();
    return key;
}

/** An own-family proxy that runs the test's hook, once, when its device is next resolved: the
    clean-up does that while it takes the proxy and sends its unsubscription. */
class XHookedOrvaneProxy : public XDSPOrvaneProxy
{
public:
    XDeviceID* XgetDeviceIDCache() override
    {
        if (auto hook = std::exchange(C_hook, {}))
            hook();
        return XDSPOrvaneProxy::XgetDeviceIDCache();
    }
    static inline std::function<void()> C_hook;
};

/** The factory builds own-family parameter proxies as XHookedOrvaneProxy while it lives. */
struct HookedOrvaneProxies
{
    HookedOrvaneProxies()
    {
        XObjectFactory::XremoveRows(standard);
        EXPECT_TRUE(XObjectFactory::XaddRows(hooked));
    }
    ~HookedOrvaneProxies()
    {
        XHookedOrvaneProxy::C_hook = {};
        XObjectFactory::XremoveRows(hooked);
        XObjectFactory::XaddRows(standard);
    }
    const std::vector<XObjectFactoryRow> standard { XObjectFactory::XclassRow<XDSPOrvaneProxy>(310001, 310001) };
    const std::vector<XObjectFactoryRow> hooked { XObjectFactory::XclassRow<XHookedOrvaneProxy>(310001, 310001) };
};

class DSPProxyManagerTest : public DSPRegistryTest
{
protected:
    void SetUp() override
    {
        DSPRegistryTest::SetUp();
        clock.install();
    }

    XDSPProxy* take(long long device, XDSPParameterID* key)
    {
        XDSPProxy* proxy = manager->XgetDSPProxyObject(device, key);
        if (proxy != nullptr)
            proxy->XaddReference();
        return proxy;
    }

    SteppedClock clock;
};

TEST_F(DSPProxyManagerTest, OneProxyPerDeviceAndKeyOfTheKindOfTheKey)
{
    auto gain = orvaneKey(C_device, "/DSP/Gain_0/12/1/3/0/9");
    auto mute = orvaneKey(C_device, "/DSP/Gain_0/12/1/3/0/1");
    XDSPProxy* first = take(C_device, gain.get());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(take(C_device, gain.get()), first);
    EXPECT_NE(dynamic_cast<XDSPOrvaneProxy*>(first), nullptr);
    // The proxy holds a copy of the key.
    EXPECT_NE(first->XgetProxyDSPParameter(), gain.get());
    EXPECT_EQ(first->XgetProxyDSPParameter()->XgenerateProxyKey(), gain->XgenerateProxyKey());

    XDSPProxy* second = take(C_device, mute.get());
    EXPECT_NE(second, first);
    juce::Array<juce::int64> devices;
    manager->XgetAllDSPProxyDeviceID(devices);
    EXPECT_EQ(devices, juce::Array<juce::int64>(C_device));
    EXPECT_TRUE(manager->XhasDSPProxy(C_device, mute.get()));
    EXPECT_FALSE(manager->XhasDSPProxy(C_other, mute.get()));

    // A device the family managers do not know: offline; generic proxies are online.
    EXPECT_FALSE(first->XgetProxyOnlineStatus());
    auto generic = genericKey(0x0A000007, 1);
    XDSPProxy* described = take(static_cast<long long>(generic->XgetDevicePhysicalID()), generic.get());
    ASSERT_NE(dynamic_cast<XDSPGenericProxy*>(described), nullptr);
    EXPECT_TRUE(described->XgetProxyOnlineStatus());
    EXPECT_TRUE(described->XgetProxyValueValidatedState());

    struct OtherKind : XDSPParameterID
    {
    } plain;
    EXPECT_EQ(manager->XgetDSPProxyObject(C_other, &plain), nullptr);
    bool interested = true;
    manager->XDSPQueryInterestedInDevice(static_cast<uint64_t>(C_other), interested);
    EXPECT_FALSE(interested);
    // Its device has an entry all the same, without proxies, which the next clean-up removes.
    devices.clear();
    manager->XgetAllDSPProxyDeviceID(devices);
    EXPECT_TRUE(devices.contains(C_other));
    XDSPProxy::C_needDSPProxyCleanup = true;
    tick();
    devices.clear();
    manager->XgetAllDSPProxyDeviceID(devices);
    EXPECT_FALSE(devices.contains(C_other));
    EXPECT_TRUE(devices.contains(C_device));
}

TEST_F(DSPProxyManagerTest, TwoThreadsAskingForANewKeyGetTheSameProxy)
{
    for (int round = 0; round < 20; ++round)
    {
        auto key = orvaneKey(C_device, ("/DSP/Gain_0/12/1/3/0/" + std::to_string(round)).c_str());
        XDSPProxy* got[2] = {};
        std::thread a([&] { got[0] = manager->XgetDSPProxyObject(C_device, key.get()); });
        std::thread b([&] { got[1] = manager->XgetDSPProxyObject(C_device, key.get()); });
        a.join();
        b.join();
        ASSERT_NE(got[0], nullptr);
        EXPECT_EQ(got[0], got[1]);
        EXPECT_EQ(manager->XgetExistingDSPProxyObject(C_device, key.get()), got[0]);
    }
}

TEST_F(DSPProxyManagerTest, APellanorDeviceIsWantedForBroadcastsWhileItHasProxies)
{
    auto* pellanor = XPellanorService::XgetInstance();
    auto key = orvaneKey(C_other, "/DSP/Gain_0/12/1/3/0/9", OrvaneDSPType_Pellanor);
    XDSPProxy* proxy = take(C_other, key.get());
    ASSERT_NE(proxy, nullptr);
    EXPECT_TRUE(pellanor->XisInterestedDSPBroadcastDeviceID(static_cast<uint64_t>(C_other)));
    bool interested = false;
    manager->XDSPQueryInterestedInDevice(static_cast<uint64_t>(C_other), interested);
    EXPECT_TRUE(interested);

    proxy->XremoveReference();
    tick();
    EXPECT_FALSE(pellanor->XisInterestedDSPBroadcastDeviceID(static_cast<uint64_t>(C_other)));
    manager->XDSPQueryInterestedInDevice(static_cast<uint64_t>(C_other), interested);
    EXPECT_FALSE(interested);
}

TEST_F(DSPProxyManagerTest, ADravikValueReachesOnlyAnExistingProxyAndMakesItValidAndOnline)
{
    auto key = orvaneKey(C_device, "/DSP/Gain_0/12/1/3/0/9");
    manager->XDSPDravikDataUpdated(static_cast<uint64_t>(C_device), key->XgenerateProxyKey(), "5");
    EXPECT_FALSE(manager->XhasDSPProxy(C_device, key.get()));

    XDSPProxy* proxy = take(C_device, key.get());
    manager->XDSPDravikDataUpdated(static_cast<uint64_t>(C_device), key->XgenerateProxyKey(), "5");
    EXPECT_EQ(proxy->XgetProxyDSPValue(), juce::var(5));
    EXPECT_TRUE(proxy->XgetProxyValueValidatedState());
    EXPECT_TRUE(proxy->XgetProxyOnlineStatus());
}

TEST_F(DSPProxyManagerTest, ACurrentValueOfADeviceProxyMakesTheProxyItIsFor)
{
    auto key = orvaneKey(C_device, "/DSP/Gain_0/12/1/3/0/9");
    juce::String text("-3");
    manager->XupdateDSPProxyValueFromNetwork(key.get(), text);
    XDSPProxy* proxy = manager->XgetExistingDSPProxyObject(C_device, key.get());
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->XgetProxyDSPValue(), juce::var(-3));
    EXPECT_TRUE(proxy->XgetProxyValueValidatedState());
}

TEST_F(DSPProxyManagerTest, AGenericValueCreatesAValidatedOnlineProxyOnlyWhenAskedTo)
{
    auto key = genericKey(0x0A000007, 4);
    const long long device = static_cast<long long>(key->XgetDevicePhysicalID());
    manager->XDSPGenericDataUpdated(key.get(), juce::var(11), false);
    EXPECT_FALSE(manager->XhasDSPProxy(device, key.get()));

    manager->XDSPGenericDataUpdated(key.get(), juce::var(11), true);
    XDSPProxy* proxy = manager->XgetExistingDSPProxyObject(device, key.get());
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->XgetProxyDSPValue(), juce::var(11));
    EXPECT_TRUE(proxy->XgetProxyValueValidatedState());
    EXPECT_TRUE(proxy->XgetProxyOnlineStatus());

    juce::var state;
    manager->XLuaDeviceDriverDataGetState(key.get(), state);
    EXPECT_EQ(state, juce::var(11));
    auto unknown = genericKey(0x0A000007, 5);
    manager->XLuaDeviceDriverDataGetState(unknown.get(), state);
    EXPECT_EQ(state, juce::var(juce::String()));

    const auto lines = capturedLog([&] { manager->XDSPGenericDataUpdated(nullptr, juce::var(1), true); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, "XDSPProxyManager->XDSPGenericDataUpdated: Generic Parameter Parameter ID not valid");
}

// A driver (or the peer it reads its keys from) may report any number of keys: a device's new
// keys make proxies only up to a bound, logged once until the next clean-up, which the bound asks
// for and which takes the proxies nobody uses. A key someone uses still gets every value.
TEST_F(DSPProxyManagerTest, ValuesOfNewKeysMakeProxiesOnlyUpToABoundPerDeviceUntilTheCleanUpTakesTheUnusedOnes)
{
    const int bound = XDSPProxyManager::C_maxProxiesMadeByValues;
    const struct
    {
        const char* method;
        std::function<void(XDSPProxyManager&, XDSPGenericParameterID*, int)> deliver;
        unsigned int address;
    } listeners[] = {
        { "XDSPProxyManager->XLuaDeviceDriverDataUpdated",
          [](XDSPProxyManager& m, XDSPGenericParameterID* key, int v) {
              juce::var value(v);
              m.XLuaDeviceDriverDataUpdated(key, value, true);
          },
          0x0A000021 },
        { "XDSPProxyManager->XDSPGenericDataUpdated",
          [](XDSPProxyManager& m, XDSPGenericParameterID* key, int v) { m.XDSPGenericDataUpdated(key, juce::var(v), true); },
          0x0A000022 },
    };

    for (const auto& listener : listeners)
    {
        const long long device = static_cast<long long>(genericKey(listener.address, 0)->XgetDevicePhysicalID());
        const auto held = [&](unsigned int attribute) {
            auto key = genericKey(listener.address, attribute);
            return manager->XgetExistingDSPProxyObject(device, key.get());
        };
        // One key is in use before the driver reports.
        auto used = genericKey(listener.address, 0);
        XDSPProxy* usedProxy = take(device, used.get());
        ASSERT_NE(usedProxy, nullptr);

        const auto lines = capturedLog([&] {
            for (unsigned int attribute = 1; attribute <= static_cast<unsigned int>(bound) + 100; ++attribute)
            {
                auto key = genericKey(listener.address, attribute);
                listener.deliver(*manager, key.get(), static_cast<int>(attribute));
            }
            listener.deliver(*manager, used.get(), 77);
        });

        int made = 0;
        for (unsigned int attribute = 1; attribute <= static_cast<unsigned int>(bound) + 100; ++attribute)
            made += held(attribute) != nullptr ? 1 : 0;
        EXPECT_EQ(made, bound - 1) << listener.method;
        ASSERT_NE(held(static_cast<unsigned int>(bound) - 1), nullptr) << listener.method;
        EXPECT_EQ(held(static_cast<unsigned int>(bound) - 1)->XgetProxyDSPValue(), juce::var(bound - 1)) << listener.method;
        EXPECT_EQ(held(static_cast<unsigned int>(bound)), nullptr) << listener.method;
        EXPECT_EQ(usedProxy->XgetProxyDSPValue(), juce::var(77)) << listener.method;
        ASSERT_EQ(lines.size(), 1u) << listener.method;
        EXPECT_EQ(lines[0].message, std::string(listener.method) + ": device " + std::to_string(device) + " holds 4096 parameter "
                                        "proxies; values of new keys make none until the clean-up");
        EXPECT_TRUE(XDSPProxy::C_needDSPProxyCleanup.load()) << listener.method;

        // Another device's new keys are not held back.
        auto elsewhere = genericKey(listener.address + 0x100, 1);
        listener.deliver(*manager, elsewhere.get(), 5);
        EXPECT_TRUE(manager->XhasDSPProxy(static_cast<long long>(elsewhere->XgetDevicePhysicalID()), elsewhere.get())) << listener.method;

        // The clean-up takes the proxies nobody uses (the first pass leaves those just made to
        // their callers), and new keys make proxies again.
        tick(2);
        made = 0;
        for (unsigned int attribute = 1; attribute <= static_cast<unsigned int>(bound) + 100; ++attribute)
            made += held(attribute) != nullptr ? 1 : 0;
        EXPECT_EQ(made, 0) << listener.method;
        EXPECT_EQ(manager->XgetExistingDSPProxyObject(device, used.get()), usedProxy) << listener.method;
        auto later = genericKey(listener.address, static_cast<unsigned int>(bound) + 1);
        EXPECT_TRUE(capturedLog([&] { listener.deliver(*manager, later.get(), 9); }).empty()) << listener.method;
        ASSERT_NE(held(static_cast<unsigned int>(bound) + 1), nullptr) << listener.method;
        EXPECT_EQ(held(static_cast<unsigned int>(bound) + 1)->XgetProxyDSPValue(), juce::var(9)) << listener.method;
        usedProxy->XremoveReference();
    }
}

TEST_F(DSPProxyManagerTest, AnUnreferencedProxyGoesOnTheNextTickAndItsTargetLeavesTheList)
{
    auto key = orvaneKey(C_device, "/DSP/Gain_0/12/1/3/0/9");
    auto* proxy = dynamic_cast<XDSPOrvaneProxy*>(take(C_device, key.get()));
    ASSERT_NE(proxy, nullptr);
    // The device is unknown: nothing is sent, but the subscription is listed for start-up.
    proxy->XsubscribeDSPNetworkUpdate(true);
    juce::Array<const juce::String*> startup;
    manager->XObtainStartupSubscriptionList(static_cast<uint64_t>(C_device), startup);
    ASSERT_EQ(startup.size(), 1);
    EXPECT_EQ(*startup[0], "/DSP/Gain_0/12/1/3/0/9");

    tick();
    EXPECT_EQ(manager->XgetExistingDSPProxyObject(C_device, key.get()), proxy) << "still referenced";
    proxy->XremoveReference();
    EXPECT_TRUE(XDSPProxy::C_needDSPProxyCleanup.load());
    tick();
    EXPECT_EQ(manager->XgetExistingDSPProxyObject(C_device, key.get()), nullptr);
    EXPECT_FALSE(XDSPProxy::C_needDSPProxyCleanup.load());
    juce::StringArray targets;
    manager->XgetAllSubscriptionTargetForDevice(C_device, targets);
    EXPECT_TRUE(targets.isEmpty());
    juce::Array<juce::int64> devices;
    manager->XgetAllDSPProxyDeviceID(devices);
    EXPECT_TRUE(devices.isEmpty());
}

TEST_F(DSPProxyManagerTest, AProxyLetGoWhileACleanUpRunsGoesOnTheNextTick)
{
    const HookedOrvaneProxies hooked;
    auto leaving = orvaneKey(C_device, "/DSP/Gain_0/12/1/3/0/9");
    auto staying = orvaneKey(C_other, "/DSP/Gain_0/12/1/4/0/9");
    XDSPProxy* first = take(C_device, leaving.get());
    XDSPProxy* second = take(C_other, staying.get());
    ASSERT_NE(dynamic_cast<XHookedOrvaneProxy*>(first), nullptr);
    ASSERT_NE(dynamic_cast<XHookedOrvaneProxy*>(second), nullptr);

    // While the clean-up takes the first proxy (it resolves its device for the unsubscription),
    // the second one's last user lets go: the pass has looked at it already.
    XHookedOrvaneProxy::C_hook = [second] { second->XremoveReference(); };
    first->XremoveReference();
    tick();
    ASSERT_FALSE(XHookedOrvaneProxy::C_hook) << "the clean-up did not resolve the first proxy's device";
    EXPECT_EQ(manager->XgetExistingDSPProxyObject(C_device, leaving.get()), nullptr);
    EXPECT_EQ(manager->XgetExistingDSPProxyObject(C_other, staying.get()), second);
    // That letting go is not lost: the next tick takes the second proxy.
    EXPECT_TRUE(XDSPProxy::C_needDSPProxyCleanup.load());
    tick();
    EXPECT_EQ(manager->XgetExistingDSPProxyObject(C_other, staying.get()), nullptr);
    EXPECT_FALSE(XDSPProxy::C_needDSPProxyCleanup.load());
}

TEST_F(DSPProxyManagerTest, ItsServiceMakesItHearTheLuaDriversUntilItStops)
{
    const auto reported = [](XDSPGenericParameterID& key, int value) {
        juce::var reportedValue(value);
        XLuaDeviceDriverManager::XgetInstance()->XLuaDeviceDriverDataUpdated(&key, reportedValue, true);
    };
    auto first = genericKey(0x0A000008, 4);
    auto second = genericKey(0x0A000008, 5);
    auto third = genericKey(0x0A000008, 6);
    const long long device = static_cast<long long>(first->XgetDevicePhysicalID());

    // A driver manager made before the service starts passes the drivers' values and requests on.
    XLuaDeviceDriverManager::XgetInstance();
    manager->XstartService();
    reported(*first, 7);
    XDSPProxy* proxy = manager->XgetExistingDSPProxyObject(device, first.get());
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->XgetProxyDSPValue(), juce::var(7));
    EXPECT_TRUE(proxy->XgetProxyValueValidatedState());
    juce::var state;
    XLuaDeviceDriverManager::XgetInstance()->XLuaDeviceDriverDataGetState(first.get(), state);
    EXPECT_EQ(state, juce::var(7));

    // So does one made while it runs.
    XLuaDeviceDriverManager::XclearInstance();
    reported(*second, 8);
    ASSERT_NE(manager->XgetExistingDSPProxyObject(device, second.get()), nullptr);
    EXPECT_EQ(manager->XgetExistingDSPProxyObject(device, second.get())->XgetProxyDSPValue(), juce::var(8));

    // Stopped, it hears nothing more.
    manager->XstopService();
    reported(*third, 9);
    EXPECT_FALSE(manager->XhasDSPProxy(device, third.get()));
    XLuaDeviceDriverManager::XclearInstance();
}

TEST_F(DSPProxyManagerTest, AProxyAWorkerRunsOnIsNotDeletedUnderIt)
{
    auto key = orvaneKey(C_device, "/DSP/Gain_0/12/1/3/0/9");
    XDSPProxy* proxy = take(C_device, key.get());
    // A write held in its pause: the proxy's last user lets go meanwhile.
    Gate pause;
    clock.holdPausesAt(&pause);
    clock.now = 50; // within 100 ms of the (never made) last write
    juce::var value(3);
    ASSERT_TRUE(proxy->XupdateNetwork(value, false));
    ASSERT_TRUE(pause.someoneWaits());
    proxy->XremoveReference();
    tick(2);
    EXPECT_EQ(manager->XgetExistingDSPProxyObject(C_device, key.get()), proxy);

    clock.holdPausesAt(nullptr);
    const auto lines = capturedLog([&] {
        pause.release();
        EXPECT_TRUE(proxy->XwaitForRunningCommands(static_cast<int>(scaled(C_WaitLimit).count())));
    });
    // The device is unknown: the write is not made, and the proxy is idle again.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, "XDSPOrvaneProxy->xDSPWrite: Null device ID object or Null parameter ID.");
    EXPECT_EQ(proxy->XgetProxyNetworkState(), OrvaneDSPProxyNetworkState_Idle);
    tick();
    EXPECT_EQ(manager->XgetExistingDSPProxyObject(C_device, key.get()), nullptr);
}

TEST_F(DSPProxyManagerTest, SubscriptionsAreCountedAndAKeyWithoutThemChangesNothing)
{
    auto key = orvaneKey(C_device, "/DSP/Gain_0/12/1/3/0/9");
    auto* proxy = dynamic_cast<XDSPOrvaneProxy*>(take(C_device, key.get()));
    proxy->XsubscribeDSPNetworkUpdate(true);
    proxy->XsubscribeDSPNetworkUpdate(true);
    proxy->XsubscribeDSPNetworkUpdate(false);
    EXPECT_EQ(proxy->XgetSubscriptionCount(), 1);
    juce::StringArray targets;
    manager->XgetAllSubscriptionTargetForDevice(C_device, targets);
    EXPECT_EQ(targets, juce::StringArray("/DSP/Gain_0/12/1/3/0/9"));
    proxy->XsubscribeDSPNetworkUpdate(false);
    manager->XgetAllSubscriptionTargetForDevice(C_device, targets);
    EXPECT_TRUE(targets.isEmpty());

    // Module type 0 pushes nothing: no subscription.
    auto plain = orvaneKey(C_device, "/DSP/Gain_0/12/0/3/0/9");
    auto* other = dynamic_cast<XDSPOrvaneProxy*>(take(C_device, plain.get()));
    EXPECT_FALSE(other->XsupportUpdateSubscription());
    other->XsubscribeDSPNetworkUpdate(true);
    EXPECT_EQ(other->XgetSubscriptionCount(), 0);
    manager->XgetAllSubscriptionTargetForDevice(C_device, targets);
    EXPECT_TRUE(targets.isEmpty());
}

TEST_F(DSPProxyManagerTest, OnlyReferencedProxiesAreListedForTheDevicesRead)
{
    auto kept = orvaneKey(C_device, "/DSP/Gain_0/12/0/3/0/9");
    auto loose = orvaneKey(C_device, "/DSP/Gain_0/12/0/3/0/8");
    // Module type 1 pushes its values: it is not read.
    auto pushed = orvaneKey(C_device, "/DSP/Gain_0/12/1/3/0/9");
    XDSPProxy* proxy = take(C_device, kept.get());
    manager->XgetDSPProxyObject(C_device, loose.get());
    take(C_device, pushed.get());
    juce::Array<XDSPParameterID*> keys;
    manager->XgetAllDSPProxyParametersForDevice(C_device, keys);
    ASSERT_EQ(keys.size(), 1);
    EXPECT_EQ(keys[0], proxy->XgetProxyDSPParameter());
}

// The reads that wait for their device take copies of the keys of their own kind: a device with
// parameters of two families gives each read only its own, under the same rule as the listing.
TEST_F(DSPProxyManagerTest, TheCopiesForTheDevicesReadAreOfTheAskedKindAndOnlyOfReferencedProxiesThatAreRead)
{
    auto kept = orvaneKey(C_device, "/DSP/Gain_0/12/0/3/0/9");
    auto loose = orvaneKey(C_device, "/DSP/Gain_0/12/0/3/0/8");
    auto pushed = orvaneKey(C_device, "/DSP/Gain_0/12/1/3/0/9");
    XDSPCantorelleParameterID other;
    other.XsetDevicePhysicalID(static_cast<juce::uint64>(C_device));
    other.XsetAWModuleName("Mixer1");
    other.XsetAWHandle("gain");
    other.XregenerateProxyKey();
    ASSERT_NE(take(C_device, kept.get()), nullptr);
    ASSERT_NE(manager->XgetDSPProxyObject(C_device, loose.get()), nullptr);
    ASSERT_NE(take(C_device, pushed.get()), nullptr);
    ASSERT_NE(take(C_device, &other), nullptr);

    auto own = manager->XcopyAllDSPProxyParametersForDevice<XDSPOrvaneParameterID>(C_device);
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].XgetProtocolTargetString(), kept->XgetProtocolTargetString());
    EXPECT_EQ(own[0].XgenerateProxyKey(), kept->XgenerateProxyKey());
    auto others = manager->XcopyAllDSPProxyParametersForDevice<XDSPCantorelleParameterID>(C_device);
    ASSERT_EQ(others.size(), 1u);
    EXPECT_EQ(others[0].XgetProtocolTargetString(), other.XgetProtocolTargetString());
    EXPECT_EQ(others[0].XgenerateProxyKey(), other.XgenerateProxyKey());
    EXPECT_TRUE(manager->XcopyAllDSPProxyParametersForDevice<XDSPOrvaneParameterID>(C_other).empty());
}

TEST_F(DSPProxyManagerTest, OnlineStatusGoesToEveryProxyOfTheDevice)
{
    auto a = orvaneKey(C_device, "/DSP/Gain_0/12/1/3/0/9");
    auto b = orvaneKey(C_device, "/DSP/Gain_0/12/1/3/0/8");
    auto c = orvaneKey(C_other, "/DSP/Gain_0/12/1/3/0/9");
    XDSPProxy* pa = take(C_device, a.get());
    XDSPProxy* pb = take(C_device, b.get());
    XDSPProxy* pc = take(C_other, c.get());
    manager->XupdateDSPProxyOnlineStatus(C_device, true);
    EXPECT_TRUE(pa->XgetProxyOnlineStatus());
    EXPECT_TRUE(pb->XgetProxyOnlineStatus());
    EXPECT_FALSE(pc->XgetProxyOnlineStatus());
}

TEST_F(DSPProxyManagerTest, WithoutAPeriodicReadSettingTheCountdownIs5sAndNoReadRuns)
{
    XSystemSetting::XgetInstance()->m_thirdPartyPeriodicRead = 0;
    manager->Xenable3rdPartyProxyPeriodicSync(true);
    EXPECT_EQ(manager->XgetPeriodicReadCountdown(), 5000);
    tick(6);
    EXPECT_EQ(manager->XgetPeriodicReadCountdown(), 5000);

    XSystemSetting::XgetInstance()->m_thirdPartyPeriodicRead = 2;
    manager->Xenable3rdPartyProxyPeriodicSync(true);
    EXPECT_EQ(manager->XgetPeriodicReadCountdown(), 2000);
    tick();
    EXPECT_EQ(manager->XgetPeriodicReadCountdown(), 1000);
    tick();
    EXPECT_EQ(manager->XgetPeriodicReadCountdown(), 2000) << "read and reloaded";
}

TEST_F(DSPProxyManagerTest, NullKeysFromTheServicesAreLoggedAndIgnored)
{
    juce::MemoryBlock data;
    juce::var one(1);
    juce::var out;
    const auto lines = capturedLog([&] {
        manager->XDSPPellanorDataUpdated(1, nullptr, 3);
        manager->XDSP3rdPartyDataUpdated(nullptr, data);
        manager->XLuaDeviceDriverDataUpdated(nullptr, one, true);
        manager->XLuaDeviceDriverDataGetState(nullptr, out);
    });
    std::vector<std::string> messages;
    for (const auto& line : lines)
        messages.push_back(line.message);
    EXPECT_THAT(messages,
                testing::ElementsAre("XDSPProxyManager->XDSPPellanorDataUpdated: Parameter ID not valid",
                                     "XDSPProxyManager->XDSP3rdPartyDataUpdated: 3rd Parameter Parameter ID not valid",
                                     "XDSPProxyManager->XLuaDeviceDriverDataUpdated: Generic Parameter Parameter ID not valid",
                                     "XDSPProxyManager->XLuaDeviceDriverDataGetState: Generic Parameter Parameter ID not valid"));
    juce::Array<juce::int64> devices;
    manager->XgetAllDSPProxyDeviceID(devices);
    EXPECT_TRUE(devices.isEmpty());
}
} // namespace

namespace
{
TEST_F(DSPProxyManagerTest, ModulesReadTheValueOfAnExistingProxyOfTheProcessAndMakeNone)
{
    auto* source = XDeviceParameterValueSource::XgetSource();
    ASSERT_NE(source, nullptr) << "the proxies' registration sets the source";
    auto* process = XDSPProxyManager::XgetInstance();
    auto key = orvaneKey(C_device, "/DSP/Gain_0/12/0/3/0/9");
    juce::var value(1);
    EXPECT_FALSE(source->XgetExistingParameterValue(static_cast<uint64_t>(C_device), key.get(), value));
    EXPECT_FALSE(process->XhasDSPProxy(C_device, key.get()));
    EXPECT_EQ(value, juce::var(1));

    juce::String text("-6");
    process->XupdateDSPProxyValueFromNetwork(key.get(), text);
    EXPECT_TRUE(source->XgetExistingParameterValue(static_cast<uint64_t>(C_device), key.get(), value));
    EXPECT_EQ(value, juce::var(-6));
}
} // namespace

namespace
{
/** An own-family parameter proxy whose making waits at the gate (when one is set) once it has
    found its device's identity, and notes that identity. */
class XGatedOrvaneProxy : public XDSPOrvaneProxy
{
public:
    void XinitializeDSPProxyObject(XDSPParameterID* id) override
    {
        XDSPOrvaneProxy::XinitializeDSPProxyObject(id);
        foundIdentity = XgetDeviceIDCache();
        if (gate != nullptr)
            gate->wait();
    }
    static inline Gate* gate = nullptr;
    static inline std::atomic<XDeviceID*> foundIdentity { nullptr };
};

/** The process's registries with the definition libraries: the own family's device proxies and
    the parameter proxies that find them, the parameter proxies of 310001 made gated. */
class DSPProxyManagerWithDevices : public ProxyTickTest
{
protected:
    void SetUp() override
    {
        ProxyTickTest::SetUp();
        capturedLog([] { XDefinitionLibraryManager::XgetInstance()->XinitLibraries(OrvaneLibraryMode_ControlEngine); });
        // A device coming online reads only the proxied values, instead of retrying a full
        // check against a device that is not there.
        XDravikDSPDeviceProxy::C_proxyBehaviour = OrvaneDSPDeviceProxyBehaviour_ReadProxied;
        XObjectFactory::XremoveRows(ownRows);
        ASSERT_TRUE(XObjectFactory::XaddRows(gatedRows));
    }
    void TearDown() override
    {
        XDSPProxyManager::XclearInstance();
        XDravikDeviceProxyManager::XclearInstance();
        XPellanorDeviceProxyManager::XclearInstance();
        XObjectFactory::XremoveRows(gatedRows);
        XObjectFactory::XaddRows(ownRows);
        XGatedOrvaneProxy::gate = nullptr;
        XDravikDSPDeviceProxy::C_proxyBehaviour = OrvaneDSPDeviceProxyBehaviour_ReadAll;
        XDefinitionLibraryManager::XgetInstance()->XcleanupLibraries();
        ProxyTickTest::TearDown();
    }
    /** The own family's proxy of the device, made from its information. */
    void deviceInformation(long long id, bool online)
    {
        XDravikDeviceID record;
        record.XsetDeviceID(static_cast<std::uint64_t>(id));
        record.XsetDeviceName("Stage");
        record.XsetDeviceModelName("DRAVIK MOSK1");
        XDravikDeviceProxyManager::XgetInstance()->XDeviceInfoReceived(static_cast<std::uint64_t>(id), &record, online, false);
    }

    const std::vector<XObjectFactoryRow> ownRows { XObjectFactory::XclassRow<XDSPOrvaneProxy>(310001, 310001) };
    const std::vector<XObjectFactoryRow> gatedRows { XObjectFactory::XclassRow<XGatedOrvaneProxy>(310001, 310001) };
    JuceMessageLoop loop;
};
} // namespace

// The registry makes a new proxy outside its lock, and the proxy finds its device's identity as
// it is made. A removal of the device proxy meanwhile has the proxies in the maps let go of
// that identity; the new one, stored after the removal, lets go of it too, instead of copying
// freed memory at its next write.
TEST_F(DSPProxyManagerWithDevices, ANewParameterProxyLetsGoOfTheIdentityOfADeviceProxyRemovedWhileItWasMade)
{
    deviceInformation(C_device, false);
    auto* devices = XDravikDeviceProxyManager::XgetInstance();
    ASSERT_NE(devices->XgetDravikDeviceIDObj(C_device), nullptr);

    Gate gate;
    XGatedOrvaneProxy::gate = &gate;
    auto key = orvaneKey(C_device, "/DSP/Gain_0/12/1/3/0/9");
    XDSPProxy* made = nullptr;
    std::thread making([&] { made = XDSPProxyManager::XgetInstance()->XgetDSPProxyObject(C_device, key.get()); });
    ASSERT_TRUE(gate.someoneWaits());
    EXPECT_EQ(XGatedOrvaneProxy::foundIdentity.load(), devices->XgetDravikDeviceIDObj(C_device));

    capturedLog([&] { EXPECT_TRUE(devices->XremoveOfflineProxy(static_cast<std::uint64_t>(C_device))); });
    gate.release();
    making.join();
    ASSERT_NE(made, nullptr);
    // The device is gone: the proxy finds no identity (a new device proxy's, once there is one).
    ASSERT_EQ(made->XgetDeviceIDCache(), nullptr) << "the proxy keeps the deleted identity";
    EXPECT_EQ(made->XcopyDeviceIDCache(), nullptr);
}

TEST_F(DSPProxyManagerWithDevices, ANewParameterProxyTakesTheOnlineStatusOfItsDeviceProxy)
{
    deviceInformation(C_device, true);
    deviceInformation(C_other, false);
    auto onKey = orvaneKey(C_device, "/DSP/Gain_0/12/1/3/0/9");
    auto offKey = orvaneKey(C_other, "/DSP/Gain_0/12/1/3/0/9");
    auto noneKey = orvaneKey(0x020000000033LL, "/DSP/Gain_0/12/1/3/0/9");
    auto* registry = XDSPProxyManager::XgetInstance();
    EXPECT_TRUE(registry->XgetDSPProxyObject(C_device, onKey.get())->XgetProxyOnlineStatus());
    EXPECT_FALSE(registry->XgetDSPProxyObject(C_other, offKey.get())->XgetProxyOnlineStatus());
    EXPECT_FALSE(registry->XgetDSPProxyObject(0x020000000033LL, noneKey.get())->XgetProxyOnlineStatus());
    bool online = false;
    EXPECT_TRUE(XDravikDeviceProxyManager::XgetInstance()->XgetDeviceOnlineStatus(C_device, online));
    EXPECT_TRUE(online);
    EXPECT_FALSE(XDravikDeviceProxyManager::XgetInstance()->XgetDeviceOnlineStatus(0x020000000033LL, online));
}

TEST_F(DSPProxyManagerWithDevices, TheValueTypeCacheIsBuiltFromTheLibrariesOnRequest)
{
    // Parameters of the control library's IO blocks, by module name and parameter ID.
    const struct
    {
        const char* module;
        std::uint8_t parameter;
        int type;
    } cases[] = { { "LIN____C", 0, OrvaneValueDataTypeBool }, { "NIN____C", 0, OrvaneValueDataTypeDouble }, { "NO_SUCH____C", 0, 0 } };
    auto* registry = XDSPProxyManager::XgetInstance();
    for (const auto& c : cases)
        EXPECT_EQ(registry->XgetCTLModuleParamDataType(c.module, c.parameter), 0) << c.module << ": not built yet";
    registry->XconstructParamDataTypeCache();
    for (const auto& c : cases)
        EXPECT_EQ(registry->XgetCTLModuleParamDataType(c.module, c.parameter), c.type) << c.module;
}
