// The own family's proxy manager, driven as the family's service drives it: heartbeats that
// are duplicates or pace the information queries, a new device whose heartbeat builds the
// proxy its model definition names, offline on the stepped tick, WAN devices, a model changed
// while offline, duplicate IDs and names, removals that wait for running commands, and the
// reports of a device with cards, of which only those whose cards changed announce new device
// settings.
#include "ProxyTestSupport.h"

#include "definitions/XDefinitionLibraryManager.h"
#include "definitions/XDravikDeviceDefinition.h"
#include "foundation/XLogger.h"
#include "foundation/XMessageThreadLock.h"
#include "identity/XDravikDeviceID.h"
#include "proxies/XDravikDeviceProxyManager.h"
#include "setting/XSystemSetting.h"

#include <algorithm>
#include <functional>
#include <gmock/gmock.h>

using namespace dravik::test;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Not;

namespace
{
constexpr const char* C_hostModel = "DRAVIK MOSK1";

/** Opens the add step, to meet a duplicate ID that only racing replies can give otherwise. */
class XOpenManager : public XDravikDeviceProxyManager
{
public:
    using XDravikDeviceProxyManager::xaddDeviceProxy;
};

std::unique_ptr<XDravikDeviceID> identity(std::uint64_t id, const juce::String& name, const juce::String& model = C_hostModel)
{
    auto record = std::make_unique<XDravikDeviceID>();
    record->XsetDeviceID(id);
    record->XsetDeviceName(name);
    record->XsetDeviceModelName(model);
    return record;
}

class DravikManager : public ProxyTickTest
{
protected:
    void SetUp() override
    {
        ProxyTickTest::SetUp();
        XSystemSetting::XgetInstance()->m_offlineTolerance = 3;
        capturedLog([] { XDefinitionLibraryManager::XgetInstance()->XinitLibraries(OrvaneLibraryMode_ControlEngine); });
        XProxyClock::XsetNowSource([this] { return now.load(); });
        manager = std::make_unique<XOpenManager>();
        manager->XaddDravikProxyAddedListener(&listener);
        manager->XaddDravikProxyRemovedListener(&listener);
    }
    void TearDown() override
    {
        manager.reset();
        XLogger::C_CurrentLogLevel = XLOG_ERROR;
        XProxyClock::XsetNowSource({});
        XDefinitionLibraryManager::XgetInstance()->XcleanupLibraries();
        ProxyTickTest::TearDown();
    }

    struct Answer
    {
        bool ignore, isNew, reconnect;
    };
    Answer heartbeat(std::uint64_t id)
    {
        Answer a { true, true, true };
        manager->XDeviceHeartBeatReceived(id, a.ignore, a.isNew, a.reconnect);
        return a;
    }
    /** What the service does with a heartbeat of a device that has no information query
        answered yet (no TCP reply in these tests). */
    void heartbeatFromDevice(std::uint64_t id, const juce::String& model, unsigned int status = 0)
    {
        const Answer a = heartbeat(id);
        if (a.ignore)
            return;
        if (a.isNew)
            manager->XNewDeviceHeartBeatReceived(id, model, "10.0.0.7", "10.0.0.1", "255.255.255.0", false);
        manager->XupdateDeviceOnlineCount(id, status);
    }

    JuceMessageLoop loop;
    std::atomic<std::int64_t> now { 1000000 };
    ProxyEventRecorder listener;
    std::unique_ptr<XOpenManager> manager;
};

struct HeartbeatCase
{
    const char* name;
    std::int64_t first;
    std::int64_t second;
    bool ignored;
};

class HeartbeatTiming : public DravikManager, public testing::WithParamInterface<HeartbeatCase>
{
};

TEST_P(HeartbeatTiming, ASecondHeartbeatWithin100msIsADuplicate)
{
    const HeartbeatCase& c = GetParam();
    now = c.first;
    ASSERT_FALSE(heartbeat(5).ignore);
    now = c.second;
    const Answer a = heartbeat(5);
    EXPECT_EQ(a.ignore, c.ignored);
    // No proxy exists: every accepted heartbeat asks for the model and the information again.
    EXPECT_EQ(a.isNew, !c.ignored);
    EXPECT_EQ(a.reconnect, !c.ignored);
}

INSTANTIATE_TEST_SUITE_P(Cases, HeartbeatTiming,
                         testing::Values(HeartbeatCase { "after50ms", 100000, 100050, true },
                                         HeartbeatCase { "after99ms", 100000, 100099, true },
                                         HeartbeatCase { "after100ms", 100000, 100100, false },
                                         HeartbeatCase { "stored4999msAhead", 104999, 100000, true },
                                         HeartbeatCase { "stored6000msAhead", 106000, 100000, false }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DravikManager, AHeartbeatOfTheHostModelBuildsAnOfflineDSPProxyThatGoesOnlineAndTimesOut)
{
    heartbeatFromDevice(0x0012345678ULL, C_hostModel, 0);

    XDravikDeviceProxy* proxy = manager->XgetDravikDeviceProxy(0x0012345678LL);
    ASSERT_NE(proxy, nullptr);
    EXPECT_NE(dynamic_cast<XDravikDSPDeviceProxy*>(proxy), nullptr);
    EXPECT_EQ(proxy->XgetDeviceModelName(), C_hostModel);
    EXPECT_EQ(proxy->XgetDeviceIPAddressString(), "10.0.0.7");
    EXPECT_NE(proxy->XgetDeviceDefinitionCache(), nullptr);
    EXPECT_TRUE(proxy->XgetProxyOnlineStatus()) << "the heartbeat's online count follows the new proxy";
    EXPECT_THAT(listener.events(), ElementsAre("added "));

    juce::Array<XDravikDSPDeviceProxy*> dsps;
    EXPECT_TRUE(manager->XgetDravikDSPDeviceProxyList(dsps));
    EXPECT_EQ(dsps.size(), 1);

    // The 4th tick without heartbeat (tolerance 3) takes it offline; it stays in the maps.
    tick(3);
    EXPECT_TRUE(proxy->XgetProxyOnlineStatus());
    tick();
    EXPECT_FALSE(proxy->XgetProxyOnlineStatus());
    EXPECT_EQ(manager->XgetDravikDeviceProxy(0x0012345678LL), proxy);
}

TEST_F(DravikManager, HeartbeatsOfAKnownDeviceAskForItsInformationAtMostEvery10s)
{
    heartbeatFromDevice(9, C_hostModel);
    XDravikDeviceProxy* proxy = manager->XgetDravikDeviceProxy(9LL);
    ASSERT_NE(proxy, nullptr);
    proxy->XsetLastTCPReconnectTime(now);
    const std::int64_t start = now;

    now = start + 10000;
    Answer a = heartbeat(9);
    EXPECT_FALSE(a.ignore);
    EXPECT_FALSE(a.isNew);
    EXPECT_FALSE(a.reconnect);
    EXPECT_EQ(proxy->XgetLastTCPReConnectTime(), start);

    now = start + 10200;
    proxy->XsetLastTCPReconnectTime(now - 10001);
    a = heartbeat(9);
    EXPECT_FALSE(a.ignore);
    EXPECT_TRUE(a.reconnect);
    EXPECT_EQ(proxy->XgetLastTCPReConnectTime(), start + 10200);
}

TEST_F(DravikManager, AnUnknownModelBuildsNothingAndKeepsAskingForIt)
{
    std::vector<LoggedLine> lines = capturedLog([&] {
        const Answer a = heartbeat(11);
        ASSERT_TRUE(a.isNew);
        manager->XNewDeviceHeartBeatReceived(11, "NO SUCH MODEL", "10.0.0.8", "", "", true);
    });
    EXPECT_THAT(lines, Contains(errorLine("XDravikDeviceProxyManager::XDeviceInfoReceived: Unknown device model proxy object NOT "
                                          "created! Device Name=\"\" device Model \"NO SUCH MODEL\"")));
    EXPECT_EQ(manager->XgetDravikDeviceProxy(11LL), nullptr);
    now += 1000;
    EXPECT_TRUE(heartbeat(11).isNew);
    EXPECT_THAT(listener.events(), IsEmpty());
}

TEST_F(DravikManager, NewDevicesBeyondTheBoundGetNoProxyWithOneLineUntilAnOfflineOneIsRemoved)
{
    manager->XsetMaxDevices(3);
    const auto lines = capturedLog([&] {
        for (std::uint64_t id = 31; id <= 36; ++id)
            heartbeatFromDevice(id, C_hostModel);
    });
    for (std::uint64_t id = 31; id <= 33; ++id)
        EXPECT_NE(manager->XgetDravikDeviceProxy(static_cast<long long>(id)), nullptr) << id;
    for (std::uint64_t id = 34; id <= 36; ++id)
        EXPECT_EQ(manager->XgetDravikDeviceProxy(static_cast<long long>(id)), nullptr) << id;
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         errorLine("XDravikDeviceProxyManager::XDeviceInfoReceived: 3 devices are held; device ID 34 and "
                                   "further new devices get no proxy until one is removed")),
              1);
    EXPECT_THAT(listener.events(), ElementsAre("added ", "added ", "added "));

    // The devices held go on as before: their information updates them.
    auto renamed = identity(32, "Balcony");
    manager->XDeviceInfoReceived(32, renamed.get(), true, false);
    EXPECT_EQ(manager->XgetDravikDeviceProxy(juce::String("Balcony")), manager->XgetDravikDeviceProxy(32LL));

    // An offline one removed makes room for the next new device.
    manager->XsetDeviceProxyOffline(31);
    ASSERT_TRUE(manager->XremoveOfflineProxy(31));
    now += 1000;
    heartbeatFromDevice(35, C_hostModel);
    EXPECT_NE(manager->XgetDravikDeviceProxy(35LL), nullptr);
}

// At the bound the information of a new device would make no proxy: its query would only
// leave a control and an update connection open to a device nobody follows, one pair for every
// ID a peer announces. Held devices are still queried, and room made lets new ones be again.
TEST_F(DravikManager, AtTheBoundANewDevicesHeartbeatAsksForNoQueryWhileHeldDevicesStillAreQueried)
{
    manager->XsetMaxDevices(2);
    capturedLog([&] {
        EXPECT_TRUE(heartbeat(41).reconnect);
        manager->XNewDeviceHeartBeatReceived(41, C_hostModel, "10.0.0.41", "10.0.0.1", "255.255.255.0", false);
        EXPECT_TRUE(heartbeat(42).reconnect);
        manager->XNewDeviceHeartBeatReceived(42, C_hostModel, "10.0.0.42", "10.0.0.1", "255.255.255.0", false);
    });
    ASSERT_NE(manager->XgetDravikDeviceProxy(42LL), nullptr);

    now += 1000;
    const Answer refused = heartbeat(43);
    EXPECT_FALSE(refused.ignore);
    EXPECT_TRUE(refused.isNew);
    EXPECT_FALSE(refused.reconnect);
    EXPECT_TRUE(heartbeat(41).reconnect);

    manager->XsetDeviceProxyOffline(42);
    ASSERT_TRUE(manager->XremoveOfflineProxy(42));
    now += 1000;
    EXPECT_TRUE(heartbeat(43).reconnect);
}

TEST_F(DravikManager, HeartbeatTimesAreKeptForABoundedNumberOfIDsAndDuplicatesStillFound)
{
    constexpr int bound = XDravikDeviceProxyManager::C_maxHeartbeatTimes;
    // As many made-up IDs as there is room for, and more, all within one duplicate interval.
    for (std::uint64_t id = 1; id <= static_cast<std::uint64_t>(bound) + 50; ++id)
        ASSERT_FALSE(heartbeat(1000000 + id).ignore);
    EXPECT_EQ(manager->XgetHeartbeatTimeCount(), bound);
    // The times kept still find duplicates.
    EXPECT_TRUE(heartbeat(1000001).ignore);

    // Once those times can make no duplicate any more, a new ID finds room again.
    now += XDravikDeviceProxyManager::C_duplicateHeartbeatMs;
    EXPECT_FALSE(heartbeat(5).ignore);
    EXPECT_EQ(manager->XgetHeartbeatTimeCount(), 1);
    EXPECT_TRUE(heartbeat(5).ignore);
}

TEST_F(DravikManager, InformationOfAKnownDeviceUpdatesItAndAWanDeviceGetsTenMoreTicks)
{
    auto first = identity(21, "Stage");
    manager->XDeviceInfoReceived(21, first.get(), true, false);
    XDravikDeviceProxy* proxy = manager->XgetDravikDeviceProxy(21LL);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->XgetOnlineCountdown(), 3);
    EXPECT_FALSE(proxy->XisWanBasedDevice());

    auto renamed = identity(21, "Lobby");
    manager->XDeviceInfoReceived(21, renamed.get(), true, true);
    EXPECT_EQ(manager->XgetDravikDeviceProxy(21LL), proxy);
    EXPECT_EQ(proxy->XgetDeviceName(), "Lobby");
    EXPECT_TRUE(proxy->XisWanBasedDevice());
    EXPECT_EQ(proxy->XgetOnlineCountdown(), 13);
    EXPECT_EQ(manager->XgetDravikDeviceProxy(juce::String("Lobby")), proxy) << "the name follows the update";
    EXPECT_EQ(manager->XgetDravikDeviceProxy(juce::String("Stage")), nullptr);
    EXPECT_THAT(listener.events(), ElementsAre("added Stage", "updated Lobby"));
}

TEST_F(DravikManager, AModelChangedWhileOfflineReplacesTheProxyAndWhileOnlineOnlyUpdatesIt)
{
    auto dsp = identity(31, "Rack");
    manager->XDeviceInfoReceived(31, dsp.get(), true, false);
    XDravikDeviceProxy* online = manager->XgetDravikDeviceProxy(31LL);
    ASSERT_NE(online, nullptr);

    auto otherModel = identity(31, "Rack", "DRAVIK VINT");
    manager->XDeviceInfoReceived(31, otherModel.get(), true, false);
    EXPECT_EQ(manager->XgetDravikDeviceProxy(31LL), online);
    EXPECT_THAT(listener.removed(), IsEmpty());

    manager->XsetDeviceProxyOffline(31);
    auto back = identity(31, "Rack");
    manager->XDeviceInfoReceived(31, back.get(), false, false);
    XDravikDeviceProxy* replaced = manager->XgetDravikDeviceProxy(31LL);
    ASSERT_NE(replaced, nullptr);
    EXPECT_THAT(listener.removed(), ElementsAre(online));
    EXPECT_EQ(manager->XgetDravikDeviceProxy(juce::String("Rack")), replaced);
    EXPECT_EQ(replaced->XgetDeviceModelName(), C_hostModel);
    EXPECT_THAT(listener.events(), ElementsAre("added Rack", "updated Rack", "removed Rack", "added Rack"));
}

TEST_F(DravikManager, AModelChangedWhileOfflineWithoutTheMessageThreadGetsANewProxyInTheOldOnesPlace)
{
    auto dsp = identity(31, "Rack");
    manager->XDeviceInfoReceived(31, dsp.get(), false, false);
    XDravikDeviceProxy* old = manager->XgetDravikDeviceProxy(31LL);
    ASSERT_NE(old, nullptr);
    const auto oldInstance = old->XgetInstanceNumber();

    // The report comes on a service thread that is being stopped: no message-thread lock.
    auto otherModel = identity(31, "Rack", "DRAVIK VINT");
    const auto lines = capturedLog([&] { runOnAStoppingThread([&] { manager->XDeviceInfoReceived(31, otherModel.get(), false, false); }); });
    XDravikDeviceProxy* replaced = manager->XgetDravikDeviceProxy(31LL);
    ASSERT_NE(replaced, nullptr);
    EXPECT_NE(replaced->XgetInstanceNumber(), oldInstance);
    EXPECT_EQ(replaced->XgetDeviceModelName(), "DRAVIK VINT");
    EXPECT_EQ(manager->XgetDravikDeviceProxy(juce::String("Rack")), replaced);
    EXPECT_THAT(lines, Contains(errorLine("XDravikDeviceProxyManager::xaddDeviceProxy: try to add in duplicate device ID \"31\" "
                                          "device Name \"Rack\"")));
    // Nobody is told of the new proxy; the old one, which no map holds any more, goes as such.
    EXPECT_THAT(listener.events(), ElementsAre("added Rack", "removed Rack"));
}

TEST_F(DravikManager, OnlyAnOfflineProxyIsRemovedOnRequest)
{
    auto record = identity(41, "Foyer");
    manager->XDeviceInfoReceived(41, record.get(), true, false);
    XDravikDeviceProxy* proxy = manager->XgetDravikDeviceProxy(41LL);

    XLogger::C_CurrentLogLevel = XLOG_WARNING;
    const auto lines = capturedLog([&] { EXPECT_FALSE(manager->XremoveOfflineProxy(41)); });
    EXPECT_THAT(lines, Contains(LoggedLine { "WARNING", "XDravikDeviceProxyManager::XremoveOfflineProxy: Device is ONLINE! Device ID:41" }));
    EXPECT_EQ(manager->XgetDravikDeviceProxy(41LL), proxy);

    manager->XsetDeviceProxyOffline(41);
    EXPECT_TRUE(manager->XremoveOfflineProxy(41));
    EXPECT_EQ(manager->XgetDravikDeviceProxy(41LL), nullptr);
    EXPECT_EQ(manager->XgetDravikDeviceProxy(juce::String("Foyer")), nullptr);
    EXPECT_THAT(listener.events(), ElementsAre("added Foyer", "removed Foyer"));
    EXPECT_FALSE(manager->XremoveOfflineProxy(41));
}

TEST_F(DravikManager, ARemovalWaitsForTheCommandThatRunsOnTheProxy)
{
    auto record = identity(51, "Annex");
    manager->XDeviceInfoReceived(51, record.get(), false, false);
    XDravikDeviceProxy* proxy = manager->XgetDravikDeviceProxy(51LL);
    ASSERT_NE(proxy, nullptr);

    proxy->XremoteCommandStarted(); // as a pool worker does before it runs a command
    std::vector<LoggedLine> lines;
    std::atomic<bool> removed { false };
    std::thread remover([&] {
        lines = capturedLog([&] { removed = manager->XremoveOfflineProxy(51); });
    });
    ASSERT_TRUE(eventually([&] { return listener.removed().size() == 1; }));
    EXPECT_EQ(proxy->XgetRunningCommandCount(), 1) << "still alive while its command runs";
    EXPECT_FALSE(removed.load());
    proxy->XremoteCommandEnded();
    remover.join();

    EXPECT_TRUE(removed.load());
    for (const auto& line : lines)
        EXPECT_EQ(line.message.find("still run"), std::string::npos) << line;
}

TEST_F(DravikManager, AProxyDisplacedFromEveryMapIsRemovedAnnouncedAndDeleted)
{
    // A device ID with the top bit set is kept by name only: its next information builds a
    // new proxy, which takes the name over from the older one.
    const std::uint64_t topBit = 0x8000000000000005ULL;
    auto record = identity(topBit, "Roof");
    manager->XDeviceInfoReceived(topBit, record.get(), false, false);
    XDravikDeviceProxy* first = manager->XgetDravikDeviceProxy(juce::String("Roof"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(manager->XgetDravikDeviceProxy(static_cast<long long>(topBit)), nullptr);

    capturedLog([&] { manager->XDeviceInfoReceived(topBit, record.get(), false, false); });
    XDravikDeviceProxy* second = manager->XgetDravikDeviceProxy(juce::String("Roof"));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_THAT(listener.removed(), ElementsAre(first));
}

TEST_F(DravikManager, ADeviceWithNeitherAUsableIDNorANameGetsNoProxy)
{
    // Nothing could find or delete such a proxy later: it is not kept, and nobody hears of it.
    const std::uint64_t topBit = 0x8000000000000005ULL;
    auto record = identity(topBit, "");
    const auto lines = capturedLog([&] { manager->XDeviceInfoReceived(topBit, record.get(), false, false); });
    EXPECT_THAT(lines, Contains(errorLine("XDravikDeviceProxyManager::XDeviceInfoReceived: Device ID -9223372036854775803"
                                          " without name cannot be kept; proxy object NOT created!")));
    EXPECT_EQ(manager->XgetDravikDeviceProxy(static_cast<long long>(topBit)), nullptr);
    EXPECT_THAT(listener.events(), IsEmpty());
}

TEST_F(DravikManager, TwoDevicesOfOneNameKeepTheirProxiesByID)
{
    auto a = identity(61, "Hall");
    auto b = identity(62, "Hall");
    manager->XDeviceInfoReceived(61, a.get(), false, false);
    XDravikDeviceProxy* first = manager->XgetDravikDeviceProxy(61LL);
    const auto lines = capturedLog([&] { manager->XDeviceInfoReceived(62, b.get(), false, false); });

    EXPECT_THAT(lines, Contains(errorLine("XDravikDeviceProxyManager::xaddDeviceProxy: try to add in duplicate device Name for ID "
                                          "\"62\" device Name \"Hall\"")));
    EXPECT_EQ(manager->XgetDravikDeviceProxy(61LL), first);
    EXPECT_EQ(manager->XgetDravikDeviceProxy(juce::String("Hall")), manager->XgetDravikDeviceProxy(62LL));
    EXPECT_THAT(listener.removed(), IsEmpty());
}

TEST_F(DravikManager, AProxyDisplacedByADuplicateIDLeavesBothMaps)
{
    auto a = identity(71, "Left");
    auto b = identity(71, "Right");
    auto* older = new XDravikDSPDeviceProxy(a.release());
    auto* newer = new XDravikDSPDeviceProxy(b.release());
    bool added = false;
    std::vector<XDravikDeviceProxy*> displaced;
    manager->xaddDeviceProxy(71, "Left", older, added, displaced);
    EXPECT_TRUE(added);
    const auto lines = capturedLog([&] { manager->xaddDeviceProxy(71, "Right", newer, added, displaced); });

    EXPECT_FALSE(added);
    EXPECT_THAT(lines, Contains(errorLine("XDravikDeviceProxyManager::xaddDeviceProxy: try to add in duplicate device ID \"71\" device Name \"Right\"")));
    EXPECT_THAT(displaced, ElementsAre(older));
    EXPECT_EQ(manager->XgetDravikDeviceProxy(71LL), newer);
    EXPECT_EQ(manager->XgetDravikDeviceProxy(juce::String("Left")), nullptr);
    delete older;
}
} // namespace

namespace
{
/** Looks a proxy up from another thread while the manager announces a removal: the thread
    that holds the message-thread lock must not hold the manager's lock, or the message
    thread, looking proxies up, and the announcing thread would wait for each other. */
class LookupWhileAnnounced : public XProxyListener
{
public:
    explicit LookupWhileAnnounced(XDravikDeviceProxyManager& m) : manager(m) {}
    void XproxyAddedHandler(XBaseProxy*) override { probe(); }
    void XproxyRemovedHandler(XBaseProxy*) override { probe(); }
    void XproxyUpdatedHandler(XBaseProxy*) override { probe(); }

    std::atomic<int> probes { 0 };
    std::atomic<int> answered { 0 };

private:
    void probe()
    {
        ++probes;
        std::atomic<bool> done { false };
        std::thread other([&] {
            manager.XgetDravikDeviceProxy(1LL);
            done = true;
        });
        if (eventually([&] { return done.load(); }, std::chrono::milliseconds(2000)))
            ++answered;
        other.join();
    }
    XDravikDeviceProxyManager& manager;
};
} // namespace

TEST_F(DravikManager, NoAnnouncementIsMadeWhileTheMapsAreLocked)
{
    LookupWhileAnnounced probe(*manager);
    manager->XaddDravikProxyAddedListener(&probe);
    manager->XaddDravikProxyRemovedListener(&probe);

    auto dsp = identity(91, "Booth");
    manager->XDeviceInfoReceived(91, dsp.get(), false, false);
    auto otherModel = identity(91, "Booth", "DRAVIK VINT");
    manager->XDeviceInfoReceived(91, otherModel.get(), false, false); // removal, then addition

    EXPECT_EQ(probe.probes.load(), 3);
    EXPECT_EQ(probe.answered.load(), 3);
    manager->XremoveDravikProxyAddedListener(&probe);
    manager->XremoveDravikProxyRemovedListener(&probe);
}

TEST_F(DravikManager, AWanDeviceStaysOnlineTenTicksLongerThanALocalOne)
{
    auto local = identity(51, "Local");
    auto remote = identity(52, "Remote");
    manager->XDeviceInfoReceived(51, local.get(), true, false);
    manager->XDeviceInfoReceived(52, remote.get(), true, true);
    XDravikDeviceProxy* localProxy = manager->XgetDravikDeviceProxy(51LL);
    XDravikDeviceProxy* remoteProxy = manager->XgetDravikDeviceProxy(52LL);
    ASSERT_NE(localProxy, nullptr);
    ASSERT_NE(remoteProxy, nullptr);
    ASSERT_TRUE(localProxy->XgetProxyOnlineStatus() && remoteProxy->XgetProxyOnlineStatus());

    // Tolerance 3: the local device goes on the 4th tick without a heartbeat, the WAN one on
    // the 14th.
    tick(3);
    EXPECT_TRUE(localProxy->XgetProxyOnlineStatus());
    tick();
    EXPECT_FALSE(localProxy->XgetProxyOnlineStatus());
    EXPECT_TRUE(remoteProxy->XgetProxyOnlineStatus());
    tick(9);
    EXPECT_TRUE(remoteProxy->XgetProxyOnlineStatus());
    tick();
    EXPECT_FALSE(remoteProxy->XgetProxyOnlineStatus());

    // A heartbeat brings it back with the same ten ticks: its WAN flag stays.
    manager->XupdateDeviceOnlineCount(52, 0);
    EXPECT_TRUE(remoteProxy->XgetProxyOnlineStatus());
    tick(13);
    EXPECT_TRUE(remoteProxy->XgetProxyOnlineStatus());
    tick();
    EXPECT_FALSE(remoteProxy->XgetProxyOnlineStatus());
}

namespace
{
/** A DSP proxy that notes, whenever the manager calls it, how many commands (the manager's
    uses among them) count it as in use at that moment. */
class XUseNotingProxy : public XDravikDSPDeviceProxy
{
public:
    using XDravikDSPDeviceProxy::XDravikDSPDeviceProxy;
    bool XsetDeviceOnlineStatus(bool online) override
    {
        note();
        return XDravikDSPDeviceProxy::XsetDeviceOnlineStatus(online);
    }
    bool XsetDeviceIDStatusFlag(unsigned int flags) override
    {
        note();
        return XDravikDSPDeviceProxy::XsetDeviceIDStatusFlag(flags);
    }
    bool XcheckAndUpdateDeviceID(XDeviceID* incoming) override
    {
        note();
        return XDravikDSPDeviceProxy::XcheckAndUpdateDeviceID(incoming);
    }
    std::vector<int> counts()
    {
        const std::lock_guard<std::mutex> guard(lock);
        return noted;
    }

private:
    void note()
    {
        const std::lock_guard<std::mutex> guard(lock);
        noted.push_back(XgetRunningCommandCount());
    }
    std::mutex lock;
    std::vector<int> noted;
};

struct UseCase
{
    const char* name;
    std::function<void(XDravikDeviceProxyManager&, std::uint64_t)> call;
};

class ManagerUse : public DravikManager, public testing::WithParamInterface<UseCase>
{
};
} // namespace

TEST_P(ManagerUse, AProxyIsInUseWhileTheManagerCallsItSoThatNoRemovalDeletesItMeanwhile)
{
    // An offline proxy on which nothing runs: every command counted now is the manager's use.
    auto* proxy = new XUseNotingProxy(identity(111, "Vault").release());
    proxy->XobjectInitialize();
    bool added = false;
    std::vector<XDravikDeviceProxy*> displaced;
    manager->xaddDeviceProxy(111, "Vault", proxy, added, displaced);
    ASSERT_TRUE(added);

    GetParam().call(*manager, 111);
    const auto counts = proxy->counts();
    ASSERT_FALSE(counts.empty());
    for (const int count : counts)
        EXPECT_GE(count, 1) << "called while nothing kept it from being deleted";
    EXPECT_TRUE(proxy->XwaitForRunningCommands(static_cast<int>(scaled(std::chrono::milliseconds(10000)).count())));
}

INSTANTIATE_TEST_SUITE_P(
    Calls, ManagerUse,
    testing::Values(UseCase { "setOffline", [](XDravikDeviceProxyManager& m, std::uint64_t id) { m.XsetDeviceProxyOffline(id); } },
                    UseCase { "onlineCount", [](XDravikDeviceProxyManager& m, std::uint64_t id) { m.XupdateDeviceOnlineCount(id, 0x4); } },
                    UseCase { "deviceInfo",
                              [](XDravikDeviceProxyManager& m, std::uint64_t id) {
                                  auto renamed = identity(id, "Crypt");
                                  m.XDeviceInfoReceived(id, renamed.get(), false, false);
                              } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DravikManager, AUDPTestAnswerReachesTheProxyOfItsDevice)
{
    auto record = identity(121, "Cellar");
    manager->XDeviceInfoReceived(121, record.get(), true, false);
    XDravikDeviceProxy* proxy = manager->XgetDravikDeviceProxy(121LL);
    ASSERT_NE(proxy, nullptr);

    // The probe goes out through the family's service (not started here: it is built, and the
    // answer is what the test is about).
    capturedLog([&] { EXPECT_TRUE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_UDPTest)); });
    EXPECT_EQ(proxy->XgetDeviceUDPTestStatus(), OrvaneNetworkTest_Running);
    manager->XDeviceUDPTestResultReceived(999); // another device's answer
    EXPECT_EQ(proxy->XgetDeviceUDPTestStatus(), OrvaneNetworkTest_Running);
    manager->XDeviceUDPTestResultReceived(121);
    EXPECT_EQ(proxy->XgetDeviceUDPTestStatus(), OrvaneNetworkTest_Passed);
}

TEST_F(DravikManager, AManagerThatGoesDeletesEachProxyOnlyBetweenTwoDeliveriesOfItsLetters)
{
    // The message thread delivers a proxy's letter to a listener while the manager's owner
    // deletes the manager on another thread. Each proxy goes under the message-thread lock,
    // once the delivery in progress is over; deleted plainly, it went in the middle of it (the
    // listener below saw it gone while it was being called from it).
    auto record = identity(61, "Gallery");
    manager->XDeviceInfoReceived(61, record.get(), false, false);
    XDravikDeviceProxy* proxy = manager->XgetDravikDeviceProxy(61LL);
    ASSERT_NE(proxy, nullptr);

    class XHeldDelivery : public juce::ActionListener
    {
    public:
        explicit XHeldDelivery(XDravikDeviceProxy* p) : alive(p) {}
        void actionListenerCallback(const juce::String&) override
        {
            if (inside.exchange(true))
                return;
            EXPECT_TRUE(eventually([&] { return deleting.load(); }));
            goneInside = eventually([&] { return alive.get() == nullptr; }, std::chrono::milliseconds(300));
            finished = true;
        }
        juce::WeakReference<juce::ActionBroadcaster> alive;
        std::atomic<bool> inside { false }, deleting { false }, goneInside { false }, finished { false };
    };
    XHeldDelivery held(proxy);
    XProxyManagerSupport::XunderMessageLock([&] { proxy->addActionListener(&held); });
    proxy->XsendActionMessage(XProxyAction_DeviceStatus);
    ASSERT_TRUE(eventually([&] { return held.inside.load(); }));
    held.deleting = true;
    manager.reset();
    EXPECT_TRUE(held.finished.load()) << "the manager went before the delivery in progress was over";
    EXPECT_FALSE(held.goneInside.load()) << "a proxy was deleted in the middle of a delivery";
}

namespace
{
/** What a watched proxy saw: each command that ran on it, those among them that ran while it
    was being deleted, and the test's word that it has ticked meanwhile. */
struct DeletionWatch
{
    std::atomic<bool> deleting { false };
    std::atomic<bool> ticked { false };
    std::mutex lock;
    std::vector<int> commands;
    std::vector<int> duringDeletion;

    std::vector<int> ran()
    {
        const std::lock_guard<std::mutex> guard(lock);
        return commands;
    }
    std::vector<int> ranWhileDeleted()
    {
        const std::lock_guard<std::mutex> guard(lock);
        return duringDeletion;
    }
};

/** A DSP proxy whose commands only note themselves, and whose deletion is held until the test
    has stepped the tick: whatever the tick can still start on a proxy that is being deleted
    starts then. */
class XTickWatchedProxy : public XDravikDSPDeviceProxy
{
public:
    XTickWatchedProxy(XDeviceID* record, DeletionWatch& w) : XDravikDSPDeviceProxy(record), watch(w) {}
    ~XTickWatchedProxy() override
    {
        watch.deleting = true;
        EXPECT_TRUE(eventually([&] { return watch.ticked.load(); }));
        // A command started meanwhile ends before the memory goes, so the faulty form fails
        // here instead of crashing.
        XwaitForRunningCommands(-1);
    }

    using XDravikDSPDeviceProxy::XperformRemoteCommand;
    bool XperformRemoteCommand(XProxyCommandType command) override
    {
        const std::lock_guard<std::mutex> guard(watch.lock);
        watch.commands.push_back(command);
        if (watch.deleting)
            watch.duringDeletion.push_back(command);
        return true;
    }

private:
    DeletionWatch& watch;
};

struct GoingCase
{
    const char* name;
    /** Removed as offline while a heartbeat that looked it up before brings it back online;
        otherwise the manager goes while the proxy is online. */
    bool removedUnderAHeartbeat;
};

class ProxyGoing : public DravikManager, public testing::WithParamInterface<GoingCase>
{
protected:
    void TearDown() override
    {
        XSystemSetting::XgetInstance()->m_dspPeriodicRead = periodicRead;
        DravikManager::TearDown();
    }
    const int periodicRead = XSystemSetting::XgetInstance()->m_dspPeriodicRead;
};
} // namespace

TEST_P(ProxyGoing, NoTickStartsACommandOnAProxyThatIsBeingDeleted)
{
    auto* settings = XSystemSetting::XgetInstance();
    settings->m_dspPeriodicRead = 1;
    settings->m_offlineTolerance = 10;
    const int limit = static_cast<int>(scaled(C_WaitLimit).count());
    DeletionWatch watch;
    auto* proxy = new XTickWatchedProxy(identity(131, "Spire").release(), watch);
    proxy->XobjectInitialize();
    bool added = false;
    std::vector<XDravikDeviceProxy*> displaced;
    manager->xaddDeviceProxy(131, "Spire", proxy, added, displaced);
    ASSERT_TRUE(added);

    // On the tick, an online proxy with a period of one reads all its values at the third tick.
    proxy->XsetDeviceOnlineStatus(true);
    tick(3);
    ASSERT_TRUE(proxy->XwaitForRunningCommands(limit));
    ASSERT_THAT(watch.ran(), Contains(static_cast<int>(XProxyCommand_ReadAllDSPValues)));

    std::atomic<bool> removed { false };
    std::thread going;
    if (GetParam().removedUnderAHeartbeat)
    {
        manager->XsetDeviceProxyOffline(131);
        ASSERT_TRUE(proxy->XwaitForRunningCommands(limit));
        proxy->XremoteCommandStarted(); // the heartbeat's use, taken before the removal
        going = std::thread([&] { removed = manager->XremoveOfflineProxy(131); });
        EXPECT_TRUE(eventually([&] { return listener.removed().size() == 1; }));
        // What the heartbeat does with it: back online, and so back on the tick.
        proxy->XsetDeviceOnlineStatus(true);
        proxy->XremoteCommandEnded();
    }
    else
    {
        going = std::thread([&] { manager.reset(); });
    }

    EXPECT_TRUE(eventually([&] { return watch.deleting.load(); }));
    tick(3);
    watch.ticked = true;
    going.join();
    EXPECT_THAT(watch.ranWhileDeleted(), IsEmpty()) << "the tick started a command on a proxy under deletion";
    EXPECT_EQ(removed.load(), GetParam().removedUnderAHeartbeat);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProxyGoing,
                         testing::Values(GoingCase { "removedUnderAHeartbeat", true },
                                         GoingCase { "managerGoes", false }),
                         [](const auto& info) { return std::string(info.param.name); });

namespace
{
/** A DSP proxy that counts the reads of all its values (command 15) instead of making them. */
class XReadCountingProxy : public XDravikDSPDeviceProxy
{
public:
    using XDravikDSPDeviceProxy::XDravikDSPDeviceProxy;
    using XDravikDSPDeviceProxy::XperformRemoteCommand;
    bool XperformRemoteCommand(XProxyCommandType command) override
    {
        if (command != XProxyCommand_ReadAllDSPValues)
            return XDravikDSPDeviceProxy::XperformRemoteCommand(command);
        ++reads;
        return true;
    }
    std::atomic<int> reads { 0 };
};
} // namespace

// The proxies known by name are read; one made from a heartbeat, which has no name (and no
// information) yet, is not.
TEST_F(DravikManager, ReadingAllDSPValuesReachesTheProxiesKnownByName)
{
    auto* named = new XReadCountingProxy(identity(131, "Nave").release());
    auto* nameless = new XReadCountingProxy(identity(132, "").release());
    bool added = false;
    std::vector<XDravikDeviceProxy*> displaced;
    for (auto* proxy : { named, nameless })
    {
        proxy->XobjectInitialize();
        manager->xaddDeviceProxy(static_cast<long long>(proxy->XgetDeviceID()), proxy->XgetDeviceName(), proxy, added, displaced);
        ASSERT_TRUE(added);
    }

    manager->XsynchAllRemoteDSPDeviceData();
    const int limit = static_cast<int>(scaled(std::chrono::milliseconds(10000)).count());
    EXPECT_TRUE(named->XwaitForRunningCommands(limit));
    EXPECT_TRUE(nameless->XwaitForRunningCommands(limit));
    EXPECT_EQ(named->reads.load(), 1);
    EXPECT_EQ(nameless->reads.load(), 0);
}

namespace
{
struct CardReportCase
{
    const char* name;
    /** What the next report of the device changes; `other` is a second card type that the
        model maps to another board. */
    std::function<void(XDravikDeviceID&, OrvaneDravikDeviceIOBoardType other)> change;
    /** Device-settings announcements (action 10) of that report and of its repeat together. */
    long settingsActions;
};
void PrintTo(const CardReportCase& c, std::ostream* out)
{
    *out << c.name;
}

/** A device with cards, known to the manager from its first report, whose further reports
    arrive as the family's service reads them: card types and versions, card IDs 0. */
class DravikCardReports : public DravikManager, public testing::WithParamInterface<CardReportCase>
{
protected:
    static constexpr std::uint64_t C_id = 141;

    void SetUp() override
    {
        DravikManager::SetUp();
        definition = dynamic_cast<XDravikDeviceDefinition*>(XDefinitionLibraryManager::XgetInstance()->XgetDefinition(juce::String(C_hostModel)));
        ASSERT_NE(definition, nullptr);
        for (int t = 1; t < 23 && types.size() < 2; ++t)
        {
            const auto type = static_cast<OrvaneDravikDeviceIOBoardType>(t);
            const int board = definition->XgetBoardObjectIDFromType(type);
            if (board > 0 && (types.empty() || board != definition->XgetBoardObjectIDFromType(types[0])))
                types.push_back(type);
        }
        ASSERT_EQ(types.size(), 2u) << "two card types of two boards";
    }

    std::unique_ptr<XDravikDeviceID> report() const
    {
        auto read = identity(C_id, "Stage");
        read->XsetDeviceTimeZone("UTC");
        read->XsetDeviceClock("2026-03-01 10:00:00");
        read->XsetCardDanteType(C_danteType);
        for (unsigned int slot = 0; slot < 3; ++slot)
        {
            read->XsetCardType(slot, types[0]);
            read->XsetCardVersion(slot, "1.0");
        }
        return read;
    }

    static constexpr auto C_danteType = static_cast<OrvaneDravikDeviceIOBoardType>(8);
    XDravikDeviceDefinition* definition = nullptr;
    std::vector<OrvaneDravikDeviceIOBoardType> types;
    ActionRecorder actions; // outlives the manager's proxies
};
} // namespace

// The proxy's record names the cards by the boards the model maps their types to, the report
// by their types only: a report is compared with its cards mapped in the same way, so that a
// report that changes something else announces no new device settings.
TEST_P(DravikCardReports, OnlyAReportWhoseCardsChangedAnnouncesNewDeviceSettingsAndOnlyOnce)
{
    auto first = report();
    manager->XDeviceInfoReceived(C_id, first.get(), false, false);
    XDravikDeviceProxy* proxy = manager->XgetDravikDeviceProxy(static_cast<long long>(C_id));
    ASSERT_NE(proxy, nullptr);
    ASSERT_EQ(proxy->XgetCardID(0), definition->XgetBoardObjectIDFromType(types[0]));
    ASSERT_NE(proxy->XgetCardDanteID(), 0);
    {
        const XMessageThreadLock lock(nullptr);
        proxy->addActionListener(&actions);
    }

    auto next = report();
    GetParam().change(*next, types[1]);
    manager->XDeviceInfoReceived(C_id, next.get(), false, false);
    manager->XDeviceInfoReceived(C_id, next.get(), false, false); // the same report again
    proxy->XsendActionMessage(XProxyAction_PhysicalDeviceAdded);
    const auto received = actions.untilMarker("P");
    EXPECT_EQ(std::count(received.begin(), received.end(), "k"), GetParam().settingsActions)
        << testing::PrintToString(received);

    // The report was taken over, its cards mapped to their boards.
    const auto* record = dynamic_cast<const XDravikDeviceID*>(proxy->XgetDeviceIDObj());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->XgetDeviceName(), next->XgetDeviceName());
    EXPECT_EQ(record->XgetDeviceTimeZone(), next->XgetDeviceTimeZone());
    EXPECT_EQ(record->XgetCardDanteID(), definition->XgetBoardObjectIDFromType(next->XgetCardDanteType()));
    for (unsigned int slot = 0; slot < XDravikDeviceID::C_cardSlotCount; ++slot)
    {
        EXPECT_EQ(record->XgetCardType(slot), next->XgetCardType(slot)) << "slot " << slot;
        EXPECT_EQ(record->XgetCardID(slot), definition->XgetBoardObjectIDFromType(next->XgetCardType(slot))) << "slot " << slot;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Reports, DravikCardReports,
    testing::Values(
        CardReportCase { "unchanged", [](XDravikDeviceID&, OrvaneDravikDeviceIOBoardType) {}, 0 },
        CardReportCase { "nameOnly", [](XDravikDeviceID& r, OrvaneDravikDeviceIOBoardType) { r.XsetDeviceName("Lobby"); }, 0 },
        CardReportCase { "clockAndNetwork",
                         [](XDravikDeviceID& r, OrvaneDravikDeviceIOBoardType) {
                             const unsigned char ip[4] = { 10, 0, 0, 9 };
                             r.XsetDeviceIP(ip);
                             r.XsetDeviceTimeZone("CET");
                             r.XsetDeviceClock("2026-03-01 10:00:05");
                         },
                         0 },
        CardReportCase { "cardVersionOnly", [](XDravikDeviceID& r, OrvaneDravikDeviceIOBoardType) { r.XsetCardVersion(1, "1.1"); }, 0 },
        CardReportCase { "slotTypeChanged", [](XDravikDeviceID& r, OrvaneDravikDeviceIOBoardType other) { r.XsetCardType(1, other); }, 1 },
        CardReportCase { "cardAdded", [](XDravikDeviceID& r, OrvaneDravikDeviceIOBoardType other) { r.XsetCardType(7, other); }, 1 },
        CardReportCase { "cardRemoved", [](XDravikDeviceID& r, OrvaneDravikDeviceIOBoardType) { r.XsetCardType(2, IO_BOARD_TYPE_NONE); }, 1 },
        CardReportCase { "danteTypeChanged",
                         [](XDravikDeviceID& r, OrvaneDravikDeviceIOBoardType) {
                             r.XsetCardDanteType(static_cast<OrvaneDravikDeviceIOBoardType>(10));
                         },
                         1 },
        CardReportCase { "nameAndSlotType",
                         [](XDravikDeviceID& r, OrvaneDravikDeviceIOBoardType other) {
                             r.XsetDeviceName("Lobby");
                             r.XsetCardType(0, other);
                         },
                         1 }),
    [](const auto& info) { return std::string(info.param.name); });

// A device that comes back with another model (or is removed while offline) meets the tick
// taking its proxy offline: the flag is off already while the tick's offline step still runs
// and is about to queue the went-offline work. The removal waits for that step, and for the
// work it queues, before the proxy goes.
TEST_F(DravikManager, ARemovalDuringTheTicksOfflineStepWaitsForTheStepAndItsWork)
{
    XSystemSetting::XgetInstance()->m_offlineTolerance = 0;
    OfflineStepHold hold;
    auto* proxy = new XTickHeldProxy<XDravikDeviceProxy>(identity(0x31, "Annex").release(), hold);
    proxy->XobjectInitialize();
    bool added = false;
    std::vector<XDravikDeviceProxy*> displaced;
    manager->xaddDeviceProxy(0x31, "Annex", proxy, added, displaced);
    ASSERT_TRUE(added);
    manager->XupdateDeviceOnlineCount(0x31, 0);
    ASSERT_TRUE(proxy->XwaitForRunningCommands(static_cast<int>(scaled(C_WaitLimit).count())));
    ASSERT_TRUE(proxy->XgetProxyOnlineStatus());
    const int withProxy = timer->XgetNumberOfListeners(); // the proxy and the worker pool

    hold.armed = true;
    JobThread ticking([this] { tick(); });
    ticking.startThread();
    ASSERT_TRUE(hold.gate.someoneWaits()) << "the tick did not reach its offline step";

    std::atomic<bool> removed { false };
    JobThread removal([&] { removed = manager->XremoveOfflineProxy(0x31); });
    removal.startThread();
    const bool destroyedDuringTheStep = eventually([&] { return hold.destructorBegan.load(); }, std::chrono::milliseconds(500));
    hold.abandon = destroyedDuringTheStep;
    hold.gate.release();

    EXPECT_TRUE(eventually([&] { return ticking.finished() && removal.finished(); }));
    EXPECT_TRUE(removed.load());
    EXPECT_FALSE(destroyedDuringTheStep) << "the proxy was deleted while the tick's offline step ran on it";
    EXPECT_EQ(hold.commandsAtDestruction.load(), 0) << "deleted while the went-offline work still ran";
    EXPECT_THAT(listener.events(), Contains("removed Annex"));
    EXPECT_EQ(manager->XgetDravikDeviceProxy(0x31LL), nullptr);
    EXPECT_EQ(timer->XgetNumberOfListeners(), withProxy - 1);
}
