// The Cantorelle proxy manager, driven as the family's service drives it: a discovered device
// gets the proxy its model names and goes online with the report's count, an unknown model
// gets none, a model changed while offline replaces the proxy (announced without the maps
// locked), duplicates, removals that wait for running commands, and command 15 for every
// named proxy.
#include "ProxyTestSupport.h"

#include "definitions/XDefinitionLibraryManager.h"
#include "foundation/XLogger.h"
#include "proxies/XCantorelleDeviceProxyManager.h"
#include "setting/XSystemSetting.h"

#include <gmock/gmock.h>

using namespace dravik::test;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;

namespace
{
constexpr const char* C_model = "CANTORELLE DSP16";

class XOpenManager : public XCantorelleDeviceProxyManager
{
public:
    using XCantorelleDeviceProxyManager::xaddDeviceProxy;
};

std::unique_ptr<XCantorelleDeviceID> identity(std::uint64_t id, const juce::String& name, const juce::String& model = C_model)
{
    auto record = std::make_unique<XCantorelleDeviceID>();
    record->XsetDeviceID(id);
    record->XsetDeviceName(name);
    record->XsetDeviceModelName(model);
    return record;
}

class CantorelleManager : public ProxyTickTest
{
protected:
    void SetUp() override
    {
        ProxyTickTest::SetUp();
        XSystemSetting::XgetInstance()->m_offlineTolerance = 3;
        capturedLog([] { XDefinitionLibraryManager::XgetInstance()->XinitLibraries(OrvaneLibraryMode_ControlEngine); });
        manager = std::make_unique<XOpenManager>();
        manager->XaddCantorelleProxyAddedListener(&listener);
        manager->XaddCantorelleProxyRemovedListener(&listener);
    }
    void TearDown() override
    {
        // The came-online and went-offline commands end before the proxies go.
        manager.reset();
        XLogger::C_CurrentLogLevel = XLOG_ERROR;
        XDefinitionLibraryManager::XgetInstance()->XcleanupLibraries();
        ProxyTickTest::TearDown();
    }

    /** What the service does with one discovery report of a device. */
    bool report(std::uint64_t id, const juce::String& model)
    {
        bool isNew = false;
        manager->XDeviceHeartBeatReceived(id, isNew);
        if (isNew)
            manager->XNewDeviceHeartBeatReceived(id, model, "127.0.0.1", {}, {}, false);
        manager->XupdateDeviceOnlineCount(id, 0);
        return isNew;
    }
    /** Waits until no command runs on the proxy (the online and offline commands). */
    static void settle(XBaseProxy* proxy) { ASSERT_TRUE(proxy->XwaitForRunningCommands(scaledMs(C_WaitLimit))); }
    static int scaledMs(std::chrono::milliseconds limit) { return static_cast<int>(scaled(limit).count()); }

    JuceMessageLoop loop;
    ProxyEventRecorder listener;
    std::unique_ptr<XOpenManager> manager;
};

TEST_F(CantorelleManager, ADiscoveredDeviceGetsItsModelsProxyAndGoesOnlineWithTheReport)
{
    capturedLog([&] {
        EXPECT_TRUE(report(0x001122334455ULL, C_model));
        settle(manager->XgetCantorelleDeviceProxy(0x001122334455LL));
    });

    XCantorelleDeviceProxy* proxy = manager->XgetCantorelleDeviceProxy(0x001122334455LL);
    ASSERT_NE(proxy, nullptr);
    EXPECT_NE(dynamic_cast<XCantorelleDSPDeviceProxy*>(proxy), nullptr);
    EXPECT_NE(proxy->XgetDeviceDefinitionCache(), nullptr);
    EXPECT_EQ(proxy->XgetDeviceIPAddressString(), "127.0.0.1");
    EXPECT_NE(dynamic_cast<XCantorelleDeviceID*>(proxy->XgetDeviceIDObj()), nullptr);
    EXPECT_TRUE(proxy->XgetProxyOnlineStatus());
    EXPECT_EQ(manager->XgetCantorelleDeviceIDObj(0x001122334455LL), proxy->XgetDeviceIDObj());
    EXPECT_THAT(listener.events(), ElementsAre("added "));

    capturedLog([&] { EXPECT_FALSE(report(0x001122334455ULL, C_model)) << "the proxy exists now"; });
    EXPECT_EQ(manager->XgetCantorelleDeviceProxy(0x001122334455LL), proxy);

    // Without reports the 4th tick (tolerance 3) takes it offline; it stays registered.
    capturedLog([&] {
        tick(4);
        settle(proxy);
    });
    EXPECT_FALSE(proxy->XgetProxyOnlineStatus());
    EXPECT_EQ(manager->XgetCantorelleDeviceProxy(0x001122334455LL), proxy);
}

TEST_F(CantorelleManager, AnUnknownModelGetsNoProxyAndEveryReportCallsTheDeviceNew)
{
    const auto lines = capturedLog([&] {
        EXPECT_TRUE(report(12, "NO SUCH MODEL"));
        EXPECT_TRUE(report(12, "NO SUCH MODEL"));
        EXPECT_TRUE(report(13, ""));
    });
    EXPECT_THAT(lines, Contains(errorLine("XCantorelleDeviceProxyManager::XDeviceInfoReceived: Unknown device model proxy object "
                                          "NOT created! Device Name=\"\" device Model \"NO SUCH MODEL\"")));
    EXPECT_EQ(manager->XgetCantorelleDeviceProxy(12LL), nullptr);
    EXPECT_EQ(manager->XgetCantorelleDeviceProxy(13LL), nullptr);
    EXPECT_THAT(listener.events(), IsEmpty());
}

TEST_F(CantorelleManager, AModelChangedWhileOfflineReplacesTheProxyWithoutTheMapsLocked)
{
    // Every announcement looks a proxy up from another thread, as the message thread may,
    // while the announcing thread holds the message-thread lock.
    std::atomic<int> probes { 0 };
    std::atomic<int> answered { 0 };
    listener.probe = [&] {
        ++probes;
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::thread other([this, done] {
            manager->XgetCantorelleDeviceProxy(1LL);
            *done = true;
        });
        if (eventually([&] { return done->load(); }, std::chrono::milliseconds(2000)))
            ++answered;
        other.detach();
    };

    auto first = identity(31, "Rack");
    manager->XDeviceInfoReceived(31, first.get(), false);
    XCantorelleDeviceProxy* old = manager->XgetCantorelleDeviceProxy(31LL);
    ASSERT_NE(old, nullptr);

    auto otherModel = identity(31, "Rack", "DRAVIK MOSK1");
    capturedLog([&] { manager->XDeviceInfoReceived(31, otherModel.get(), false); });
    // The new model is of another family: the old proxy went, no new one came.
    EXPECT_EQ(manager->XgetCantorelleDeviceProxy(31LL), nullptr);
    EXPECT_THAT(listener.events(), ElementsAre("added Rack", "removed Rack"));

    auto back = identity(31, "Rack");
    manager->XDeviceInfoReceived(31, back.get(), false);
    ASSERT_NE(manager->XgetCantorelleDeviceProxy(31LL), nullptr);
    EXPECT_EQ(manager->XgetCantorelleDeviceProxy(juce::String("Rack")), manager->XgetCantorelleDeviceProxy(31LL));
    EXPECT_EQ(probes.load(), 3);
    EXPECT_EQ(answered.load(), 3);
    listener.probe = nullptr;
}

TEST_F(CantorelleManager, AModelChangedWhileOfflineWithoutTheMessageThreadLeavesTheProxyUntold)
{
    auto first = identity(31, "Rack");
    manager->XDeviceInfoReceived(31, first.get(), false);
    XCantorelleDeviceProxy* old = manager->XgetCantorelleDeviceProxy(31LL);
    ASSERT_NE(old, nullptr);

    // On a service thread that is being stopped, a report of a model of another family: the old
    // proxy is not removed (that needs the message-thread lock), and no new one can be made.
    auto otherModel = identity(31, "Rack", "DRAVIK MOSK1");
    capturedLog([&] { runOnAStoppingThread([&] { manager->XDeviceInfoReceived(31, otherModel.get(), false); }); });
    EXPECT_EQ(manager->XgetCantorelleDeviceProxy(31LL), old);
    EXPECT_EQ(manager->XgetCantorelleDeviceProxy(juce::String("Rack")), old);
    EXPECT_THAT(listener.events(), ElementsAre("added Rack"));
}

TEST_F(CantorelleManager, InformationOfAnOnlineDeviceUpdatesItsProxy)
{
    auto first = identity(41, "Stage");
    capturedLog([&] {
        manager->XDeviceInfoReceived(41, first.get(), true);
        settle(manager->XgetCantorelleDeviceProxy(41LL));
    });
    XCantorelleDeviceProxy* proxy = manager->XgetCantorelleDeviceProxy(41LL);
    ASSERT_NE(proxy, nullptr);

    auto renamed = identity(41, "Lobby");
    manager->XDeviceInfoReceived(41, renamed.get(), true);
    EXPECT_EQ(manager->XgetCantorelleDeviceProxy(41LL), proxy);
    EXPECT_EQ(proxy->XgetDeviceName(), "Lobby");
    EXPECT_THAT(listener.events(), ElementsAre("added Stage", "updated Lobby"));
}

TEST_F(CantorelleManager, AProxyDisplacedByADuplicateIDLeavesBothMaps)
{
    auto* older = new XCantorelleDSPDeviceProxy(identity(51, "Left").release());
    auto* newer = new XCantorelleDSPDeviceProxy(identity(51, "Right").release());
    bool added = false;
    std::vector<XCantorelleDeviceProxy*> displaced;
    manager->xaddDeviceProxy(51, "Left", older, added, displaced);
    EXPECT_TRUE(added);
    const auto lines = capturedLog([&] { manager->xaddDeviceProxy(51, "Right", newer, added, displaced); });

    EXPECT_FALSE(added);
    EXPECT_THAT(lines, ElementsAre(errorLine("XCantorelleDeviceProxyManager::xaddDeviceProxy: try to add in duplicate device ID \"51\" device Name \"Right\"")));
    EXPECT_THAT(displaced, ElementsAre(older));
    EXPECT_EQ(manager->XgetCantorelleDeviceProxy(51LL), newer);
    EXPECT_EQ(manager->XgetCantorelleDeviceProxy(juce::String("Left")), nullptr);
    delete older;
}

TEST_F(CantorelleManager, ANamelessDeviceWhoseIDIsTakenOverIsRemovedAndAnnounced)
{
    // An ID with the top bit set is kept by name only; the device's next information builds a
    // new proxy that takes the name over, and the older one, in no map any more, goes.
    const std::uint64_t topBit = 0x8000000000000061ULL;
    auto record = identity(topBit, "Roof");
    manager->XDeviceInfoReceived(topBit, record.get(), false);
    XCantorelleDeviceProxy* first = manager->XgetCantorelleDeviceProxy(juce::String("Roof"));
    ASSERT_NE(first, nullptr);

    capturedLog([&] { manager->XDeviceInfoReceived(topBit, record.get(), false); });
    XCantorelleDeviceProxy* second = manager->XgetCantorelleDeviceProxy(juce::String("Roof"));
    EXPECT_NE(second, first);
    // Kept by name only, the proxy was never new in the ID map: both arrivals are updates.
    EXPECT_THAT(listener.events(), ElementsAre("updated Roof", "updated Roof", "removed Roof"));
}

TEST_F(CantorelleManager, ADeviceWithNeitherAUsableIDNorANameGetsNoProxy)
{
    // Nothing could find or delete such a proxy later: it is not kept, and nobody hears of it.
    const std::uint64_t topBit = 0x8000000000000061ULL;
    auto record = identity(topBit, "");
    const auto lines = capturedLog([&] { manager->XDeviceInfoReceived(topBit, record.get(), false); });
    EXPECT_THAT(lines, Contains(errorLine("XCantorelleDeviceProxyManager::XDeviceInfoReceived: Device ID -9223372036854775711"
                                          " without name cannot be kept; proxy object NOT created!")));
    EXPECT_EQ(manager->XgetCantorelleDeviceProxy(static_cast<long long>(topBit)), nullptr);
    EXPECT_THAT(listener.events(), IsEmpty());
}

TEST_F(CantorelleManager, OnlyAnOfflineProxyIsRemovedAndTheRemovalWaitsForItsCommand)
{
    auto record = identity(71, "Foyer");
    capturedLog([&] {
        manager->XDeviceInfoReceived(71, record.get(), true);
        settle(manager->XgetCantorelleDeviceProxy(71LL));
    });
    XCantorelleDeviceProxy* proxy = manager->XgetCantorelleDeviceProxy(71LL);
    ASSERT_NE(proxy, nullptr);

    XLogger::C_CurrentLogLevel = XLOG_WARNING;
    auto lines = capturedLog([&] { EXPECT_FALSE(manager->XremoveOfflineProxy(71)); });
    EXPECT_THAT(lines, Contains(LoggedLine { "WARNING", "XCantorelleDeviceProxyManager::XremoveOfflineProxy: Device is ONLINE! Device ID:71" }));

    capturedLog([&] {
        manager->XsetDeviceProxyOffline(71);
        settle(proxy);
    });
    proxy->XremoteCommandStarted(); // as a pool worker does before it runs a command
    std::atomic<bool> removed { false };
    std::thread remover([&] { removed = manager->XremoveOfflineProxy(71); });
    ASSERT_TRUE(eventually([&] { return listener.events().size() == 2; }));
    EXPECT_EQ(proxy->XgetRunningCommandCount(), 1) << "alive while its command runs";
    EXPECT_FALSE(removed.load());
    proxy->XremoteCommandEnded();
    remover.join();

    EXPECT_TRUE(removed.load());
    EXPECT_EQ(manager->XgetCantorelleDeviceProxy(71LL), nullptr);
    EXPECT_EQ(manager->XgetCantorelleDeviceProxy(juce::String("Foyer")), nullptr);
    EXPECT_THAT(listener.events(), ElementsAre("added Foyer", "removed Foyer"));
    lines = capturedLog([&] { EXPECT_FALSE(manager->XremoveOfflineProxy(71)); });
    EXPECT_THAT(lines, Contains(LoggedLine { "WARNING", "XCantorelleDeviceProxyManager::XremoveOfflineProxy: Device Not found! Device ID:71" }));
}

TEST_F(CantorelleManager, ReadingAllDSPValuesAsksEveryNamedProxyAndSavedDevicesGetNone)
{
    auto named = identity(81, "Named");
    auto nameless = identity(82, "");
    manager->XDeviceInfoReceived(81, named.get(), false);
    manager->XDeviceInfoReceived(82, nameless.get(), false);
    XCantorelleDeviceID saved;
    saved.XsetDeviceModelName(C_model);
    manager->XcreateOfflineDeviceProxy(83, &saved);
    EXPECT_EQ(manager->XgetCantorelleDeviceProxy(83LL), nullptr);

    const auto lines = capturedLog([&] {
        manager->XsynchAllRemoteDSPDeviceData();
        settle(manager->XgetCantorelleDeviceProxy(81LL));
        settle(manager->XgetCantorelleDeviceProxy(82LL));
    });
    // The family carries command 15 out nowhere: it is logged as unknown, once, by the one
    // proxy that has a name.
    EXPECT_THAT(lines, ElementsAre(errorLine("XBaseProxy->XperformRemoteCommand: unknown command with 0 argument :15")));
}

/** A DSP proxy that says when it has taken an update over. */
class XUpdateSignallingProxy : public XCantorelleDSPDeviceProxy
{
public:
    using XCantorelleDSPDeviceProxy::XCantorelleDSPDeviceProxy;
    bool XcheckAndUpdateDeviceID(XDeviceID* incoming) override
    {
        const bool changed = XCantorelleDSPDeviceProxy::XcheckAndUpdateDeviceID(incoming);
        updated = true;
        return changed;
    }
    std::atomic<bool> updated { false };
};

TEST_F(CantorelleManager, AnUpdateWaitsForTheMessageThreadWithoutKeepingARemovalThereFromDeletingTheProxy)
{
    auto* proxy = new XUpdateSignallingProxy(identity(91, "Vault").release());
    proxy->XobjectInitialize();
    bool added = false;
    std::vector<XCantorelleDeviceProxy*> displaced;
    manager->xaddDeviceProxy(91, "Vault", proxy, added, displaced);
    ASSERT_TRUE(added);

    // The message thread removes the offline device once the service's thread has updated it;
    // the service's thread then waits for the message thread to announce the update.
    std::atomic<bool> removed { false }, removalDone { false };
    juce::MessageManager::callAsync([&] {
        EXPECT_TRUE(eventually([&] { return proxy->updated.load(); }));
        removed = manager->XremoveOfflineProxy(91);
        removalDone = true;
    });
    auto renamed = identity(91, "Crypt");
    JobThread service([&] { manager->XDeviceInfoReceived(91, renamed.get(), false); });
    ASSERT_TRUE(service.startThread());

    // Kept in use while it waits, the proxy would keep the removal waiting on the message
    // thread for ever; asking the service's thread to stop ends its wait.
    EXPECT_TRUE(eventually([&] { return removalDone.load(); })) << "the update and the removal waited for each other";
    service.signalThreadShouldExit();
    EXPECT_TRUE(eventually([&] { return removalDone.load() && service.finished(); }));
    EXPECT_TRUE(removed.load());
    EXPECT_EQ(manager->XgetCantorelleDeviceProxy(91LL), nullptr);
    // Removed before the update could be told: nobody hears of an update of a proxy gone.
    EXPECT_THAT(listener.events(), ElementsAre("removed Crypt"));
}
} // namespace
