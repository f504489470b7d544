// The Dante proxy manager: registration by ID and name with its one-time announcement, IDs
// beyond 48 bits kept by name only, duplicates of ID and name (a proxy no map holds any more is
// removed, announced and deleted), renaming, offline removal that waits for a running command,
// and listeners told without the maps locked and one removal after the other.
#include "ProxyTestSupport.h"

#include "foundation/XLogger.h"
#include "proxies/XDanteDeviceProxyManager.h"

#include <gmock/gmock.h>

using namespace dravik::test;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Not;

namespace
{
/** Counts its own deletion, so that a leaked or twice-deleted proxy shows. */
class CountedProxy : public XDanteDeviceProxy
{
public:
    CountedProxy(std::uint64_t id, const juce::String& name, std::atomic<int>& deleted)
        : XDanteDeviceProxy(identity(id, name)), deletions(deleted)
    {
        XobjectInitialize();
    }
    ~CountedProxy() override { ++deletions; }

    void makeReady()
    {
        XsetNumIOReady();
        XsetProductTypeReady();
    }

private:
    static XDanteDeviceID* identity(std::uint64_t id, const juce::String& name)
    {
        auto* record = new XDanteDeviceID();
        record->XsetDeviceID(id);
        record->XsetDeviceName(name);
        record->XsetDanteNumOfInterface(1);
        return record;
    }
    std::atomic<int>& deletions;
};

class DanteManager : public ProxyTickTest
{
protected:
    void SetUp() override
    {
        ProxyTickTest::SetUp();
        manager = std::make_unique<XDanteDeviceProxyManager>();
        manager->XaddDanteProxyAddedListener(&listener);
        manager->XaddDanteProxyRemovedListener(&listener);
    }
    void TearDown() override
    {
        manager.reset();
        XLogger::C_CurrentLogLevel = XLOG_ERROR;
        ProxyTickTest::TearDown();
    }

    CountedProxy* make(std::uint64_t id, const juce::String& name) { return new CountedProxy(id, name, deleted); }
    bool add(long long id, const juce::String& name, XDanteDeviceProxy* proxy)
    {
        bool announce = true;
        manager->xaddDeviceProxy(id, name, proxy, announce);
        return announce;
    }

    std::atomic<int> deleted { 0 };
    ProxyEventRecorder listener;
    std::unique_ptr<XDanteDeviceProxyManager> manager;
};

TEST_F(DanteManager, ARegisteredProxyIsFoundByIDAndNameAndOthersAreNot)
{
    auto* proxy = make(0x001DC1000010ULL, "Stagebox");
    add(0x001DC1000010LL, "Stagebox", proxy);

    EXPECT_EQ(manager->XgetDanteDeviceProxy(0x001DC1000010LL), proxy);
    EXPECT_EQ(manager->XgetDanteDeviceProxy(juce::String("Stagebox")), proxy);
    EXPECT_EQ(manager->XgetDanteDeviceProxy(0x001DC1000011LL), nullptr);
    EXPECT_EQ(manager->XgetDanteDeviceProxy(juce::String()), nullptr);
    EXPECT_EQ(manager->XgetDanteDeviceProxy(juce::String("Other")), nullptr);
}

TEST_F(DanteManager, AProxyIsAnnouncedOnceAndOnlyWithItsCountsAndTypeKnown)
{
    auto* proxy = make(5, "Amp");
    XLogger::C_CurrentLogLevel = XLOG_DEBUG;
    auto lines = capturedLog([&] { EXPECT_FALSE(add(5, "Amp", proxy)) << "neither ready flag is set"; });
    EXPECT_THAT(lines, ElementsAre(LoggedLine { "DEBUG  ", "XDanteDeviceProxyManager->xaddDeviceProxy: Add in Name list device ID \"5\" device Name \"Amp\"" }));

    proxy->XsetNumIOReady();
    EXPECT_FALSE(add(5, "Amp", proxy));
    proxy->XsetProductTypeReady();
    lines = capturedLog([&] {
        EXPECT_TRUE(add(5, "Amp", proxy));
        EXPECT_FALSE(add(5, "Amp", proxy)) << "announced once";
    });
    EXPECT_THAT(lines, IsEmpty()) << "registering the same proxy again logs nothing";
    EXPECT_TRUE(proxy->XisProxyAddedToManager());

    // The caller announces it; the manager itself tells nobody of additions.
    EXPECT_THAT(listener.events(), IsEmpty());
    manager->XannounceAddedProxy(proxy);
    EXPECT_THAT(listener.events(), ElementsAre("added Amp"));
}

TEST_F(DanteManager, AnIDBeyond48BitsIsKeptByNameOnlyAndDeletedOnce)
{
    auto* wide = make(1ULL << 48, "Wide");
    wide->makeReady();
    EXPECT_FALSE(add(1LL << 48, "Wide", wide)) << "only the ID map announces";
    EXPECT_EQ(manager->XgetDanteDeviceProxy(1LL << 48), nullptr);
    EXPECT_EQ(manager->XgetDanteDeviceProxy(juce::String("Wide")), wide);

    auto* both = make(7, "Both");
    add(7, "Both", both);
    manager.reset();
    EXPECT_EQ(deleted.load(), 2);
}

TEST_F(DanteManager, ASecondProxyUnderAnExistingNameTakesTheNameAndTheFirstKeepsItsID)
{
    auto* first = make(11, "Hall");
    auto* second = make(12, "Hall");
    add(11, "Hall", first);
    XLogger::C_CurrentLogLevel = XLOG_WARNING;
    const auto lines = capturedLog([&] { add(12, "Hall", second); });

    EXPECT_THAT(lines, ElementsAre(LoggedLine { "WARNING", "XDanteDeviceProxyManager->xaddDeviceProxy: try to add in duplicate device Name \"12\" device Name \"Hall\"" }));
    EXPECT_EQ(manager->XgetDanteDeviceProxy(juce::String("Hall")), second);
    EXPECT_EQ(manager->XgetDanteDeviceProxy(11LL), first);
    EXPECT_EQ(deleted.load(), 0);
    EXPECT_THAT(listener.events(), IsEmpty());
}

// A proxy that another takes the ID of stays the manager's under its own name, deleted with the
// manager; once no map holds it (the newer one takes its name too), it goes.
TEST_F(DanteManager, AProxyDisplacedByADuplicateIDStaysUnderItsNameAndGoesOnlyWhenNoMapHoldsIt)
{
    auto* older = make(21, "Left");
    auto* newer = make(21, "Right");
    add(21, "Left", older);
    XLogger::C_CurrentLogLevel = XLOG_WARNING;
    const auto lines = capturedLog([&] { add(21, "Right", newer); });

    EXPECT_THAT(lines, Contains(LoggedLine { "WARNING", "XDanteDeviceProxyManager->xaddDeviceProxy: try to add in duplicate device ID \"21\" device Name \"Right\"" }));
    EXPECT_EQ(manager->XgetDanteDeviceProxy(21LL), newer);
    EXPECT_EQ(manager->XgetDanteDeviceProxy(juce::String("Left")), older);
    EXPECT_THAT(listener.events(), IsEmpty());
    EXPECT_EQ(deleted.load(), 0);

    auto* third = make(21, "Left");
    capturedLog([&] { add(21, "Left", third); });
    EXPECT_EQ(manager->XgetDanteDeviceProxy(21LL), third);
    EXPECT_EQ(manager->XgetDanteDeviceProxy(juce::String("Left")), third);
    EXPECT_EQ(manager->XgetDanteDeviceProxy(juce::String("Right")), newer);
    EXPECT_THAT(listener.events(), ElementsAre("removed Left")) << "the proxy no map holds any more";
    EXPECT_EQ(deleted.load(), 1);
    manager.reset();
    EXPECT_EQ(deleted.load(), 3);
}

TEST_F(DanteManager, AProxyKeptByNameOnlyAndDisplacedFromItIsRemovedAnnouncedAndDeleted)
{
    auto* older = make(1ULL << 50, "Roof");
    auto* newer = make(1ULL << 50, "Roof");
    add(1LL << 50, "Roof", older);
    capturedLog([&] { add(1LL << 50, "Roof", newer); });

    EXPECT_EQ(manager->XgetDanteDeviceProxy(juce::String("Roof")), newer);
    EXPECT_THAT(listener.events(), ElementsAre("removed Roof"));
    EXPECT_EQ(deleted.load(), 1);
    manager.reset();
    EXPECT_EQ(deleted.load(), 2);
}

TEST_F(DanteManager, RenamingMovesTheNameEntryOnlyWhenBothNamesAllowIt)
{
    JuceMessageLoop loop;
    auto* a = make(31, "Front");
    auto* b = make(32, "Back");
    add(31, "Front", a);
    add(32, "Back", b);
    ActionRecorder recorder;
    a->addActionListener(&recorder);

    EXPECT_FALSE(manager->XrenameDanteDeviceProxy(a, "Front", "Back")) << "the new name is taken";
    EXPECT_FALSE(manager->XrenameDanteDeviceProxy(a, "Back", "Side")) << "the old name is another proxy's";
    EXPECT_FALSE(manager->XrenameDanteDeviceProxy(a, "Gone", "Side"));
    EXPECT_FALSE(manager->XrenameDanteDeviceProxy(a, "Front", ""));
    EXPECT_FALSE(manager->XrenameDanteDeviceProxy(nullptr, "Front", "Side"));
    EXPECT_EQ(manager->XgetDanteDeviceProxy(juce::String("Front")), a);
    EXPECT_EQ(manager->XgetDanteDeviceProxy(juce::String("Back")), b);

    EXPECT_TRUE(manager->XrenameDanteDeviceProxy(a, "Front", "Side"));
    EXPECT_EQ(manager->XgetDanteDeviceProxy(juce::String("Side")), a);
    EXPECT_EQ(manager->XgetDanteDeviceProxy(juce::String("Front")), nullptr);
    EXPECT_EQ(manager->XgetDanteDeviceProxy(31LL), a);
    EXPECT_EQ(a->XgetDeviceName(), "Side");
    a->XsendActionMessage(XProxyAction_Firmware);
    EXPECT_THAT(recorder.untilMarker("j"), ElementsAre("d"));
    removeOnMessageThread(*a, recorder);
}

TEST_F(DanteManager, OnlyAnOfflineProxyIsRemovedAndEveryRemovedListenerIsToldOnce)
{
    ProxyEventRecorder second;
    manager->XaddDanteProxyRemovedListener(&second);
    manager->XaddDanteProxyRemovedListener(&second); // not twice
    auto* proxy = make(41, "Foyer");
    add(41, "Foyer", proxy);
    proxy->XdeviceOnlineStatusUpdate("Foyer", true);

    XLogger::C_CurrentLogLevel = XLOG_WARNING;
    auto lines = capturedLog([&] { EXPECT_FALSE(manager->XremoveOfflineProxy(41)); });
    EXPECT_THAT(lines, ElementsAre(LoggedLine { "WARNING", "XDanteDeviceProxyManager::XremoveOfflineProxy: Device is ONLINE! Device ID:41" }));
    EXPECT_EQ(manager->XgetDanteDeviceProxy(41LL), proxy);

    manager->XsetDeviceProxyOffline(41);
    EXPECT_FALSE(proxy->XgetProxyOnlineStatus());
    EXPECT_TRUE(manager->XremoveOfflineProxy(41));
    EXPECT_EQ(manager->XgetDanteDeviceProxy(41LL), nullptr);
    EXPECT_EQ(manager->XgetDanteDeviceProxy(juce::String("Foyer")), nullptr);
    EXPECT_THAT(listener.events(), ElementsAre("removed Foyer"));
    EXPECT_THAT(second.events(), ElementsAre("removed Foyer"));
    EXPECT_EQ(deleted.load(), 1);

    lines = capturedLog([&] {
        EXPECT_FALSE(manager->XremoveOfflineProxy(41));
        manager->XsetDeviceProxyOffline(41); // unknown: silent
    });
    EXPECT_THAT(lines, ElementsAre(LoggedLine { "WARNING", "XDanteDeviceProxyManager::XremoveOfflineProxy: Device Not found! Device ID:41" }));
    manager->XremoveDanteProxyRemovedListener(&second);
}

TEST_F(DanteManager, ARemovalWaitsForTheCommandThatRunsOnTheProxy)
{
    auto* proxy = make(51, "Annex");
    add(51, "Annex", proxy);
    proxy->XremoteCommandStarted(); // as a pool worker does before it runs a command

    std::atomic<bool> removed { false };
    std::thread remover([&] { removed = manager->XremoveOfflineProxy(51); });
    ASSERT_TRUE(eventually([&] { return listener.events().size() == 1; }));
    EXPECT_EQ(deleted.load(), 0) << "alive while its command runs";
    EXPECT_EQ(proxy->XgetRunningCommandCount(), 1);
    proxy->XremoteCommandEnded();
    remover.join();
    EXPECT_TRUE(removed.load());
    EXPECT_EQ(deleted.load(), 1);
}

TEST_F(DanteManager, ListenersAreToldWithoutTheMapsLocked)
{
    auto* proxy = make(61, "Booth");
    add(61, "Booth", proxy);
    std::atomic<bool> answered { false };
    std::atomic<bool> answeredInTime { false };
    std::thread other;
    listener.probe = [&] {
        // Another thread looks a proxy up meanwhile, as the message thread may. It is joined
        // only after the removal, so that a lock held here fails the test instead of hanging it.
        other = std::thread([&] {
            manager->XgetDanteDeviceProxy(61LL);
            answered = true;
        });
        answeredInTime = eventually([&] { return answered.load(); }, std::chrono::milliseconds(2000));
    };
    manager->xremoveDeviceProxy(61);
    other.join();
    EXPECT_TRUE(answeredInTime.load());
}

// Removals on two threads tell the listeners one after the other: a listener list keeps its
// running walks inside itself, and two walks at once corrupt it.
TEST_F(DanteManager, RemovalsOnTwoThreadsTellTheListenersOneAfterTheOther)
{
    add(91, "Aisle", make(91, "Aisle"));
    add(92, "Bay", make(92, "Bay"));
    Gate held;
    std::atomic<int> inside { 0 }, most { 0 };
    listener.probe = [&] {
        const int now = ++inside;
        for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);)
        {
        }
        held.wait();
        --inside;
    };

    std::thread first([&] { EXPECT_TRUE(manager->XremoveOfflineProxy(91)); });
    ASSERT_TRUE(held.someoneWaits());
    std::thread second([&] { EXPECT_TRUE(manager->XremoveOfflineProxy(92)); });
    EXPECT_FALSE(eventually([&] { return listener.events().size() == 2; }, std::chrono::milliseconds(200)))
        << "the second removal was told while the first was still being told";
    held.release();
    first.join();
    second.join();
    listener.probe = nullptr;
    EXPECT_EQ(most.load(), 1);
    EXPECT_THAT(listener.events(), testing::UnorderedElementsAre("removed Aisle", "removed Bay"));
    EXPECT_EQ(deleted.load(), 2);
}

TEST_F(DanteManager, SavedDevicesGetNoProxyAndAnUnknownRemovalIsLogged)
{
    XDanteDeviceID saved;
    saved.XsetDeviceID(71);
    saved.XsetDeviceName("Saved");
    manager->XcreateOfflineDeviceProxy(71, &saved);
    EXPECT_EQ(manager->XgetDanteDeviceProxy(71LL), nullptr);
    EXPECT_EQ(manager->XgetDanteDeviceProxy(juce::String("Saved")), nullptr);

    const auto lines = capturedLog([&] { manager->xremoveDeviceProxy(71); });
    EXPECT_THAT(lines, ElementsAre(errorLine("XDanteDeviceProxyManager::xremoveDeviceProxy: Cannot find Dante Device Proxy to delete")));
    EXPECT_THAT(listener.events(), IsEmpty());
}

/** A removed listener that, as the registry does, takes the message-thread lock for its work;
    meanwhile the message thread starts adding a listener to the manager, as the registry does
    when it starts. */
class XMessageLockingListener : public XProxyListener
{
public:
    explicit XMessageLockingListener(XDanteDeviceProxyManager& m) : manager(m) {}
    void XproxyAddedHandler(XBaseProxy*) override {}
    void XproxyUpdatedHandler(XBaseProxy*) override {}
    void XproxyRemovedHandler(XBaseProxy*) override
    {
        juce::MessageManager::callAsync([this] {
            adding = true;
            manager.XaddDanteProxyAddedListener(&other);
            added = true;
        });
        // Told under the message-thread lock already, the message thread adds only after this
        // call; otherwise the message thread is let reach the manager first.
        if (!juce::MessageManager::getInstance()->currentThreadHasLockedMessageManager())
        {
            EXPECT_TRUE(eventually([&] { return adding.load(); }));
        }
        gained = XProxyManagerSupport::XunderMessageLock([] {});
    }

    XDanteDeviceProxyManager& manager;
    ProxyEventRecorder other;
    std::atomic<bool> adding { false }, added { false }, gained { false };
};

TEST_F(DanteManager, ARemovalIsToldUnderTheMessageThreadLockSoThatTheMessageThreadCanAddAListenerMeanwhile)
{
    JuceMessageLoop loop;
    XMessageLockingListener locking(*manager);
    manager->XaddDanteProxyRemovedListener(&locking);
    auto* proxy = make(81, "Loft");
    add(81, "Loft", proxy);

    JobThread remover([&] { manager->XremoveOfflineProxy(81); });
    ASSERT_TRUE(remover.startThread());
    // The removing thread holding the listeners while it waits for the message thread, and the
    // message thread waiting for the listeners, would wait for each other for ever; the thread
    // is asked to stop then, which ends its wait.
    EXPECT_TRUE(eventually([&] { return remover.finished(); })) << "the removal and the message thread waited for each other";
    remover.signalThreadShouldExit();
    EXPECT_TRUE(eventually([&] { return locking.added.load(); }));
    EXPECT_TRUE(locking.gained.load());
    EXPECT_EQ(deleted.load(), 1);
    EXPECT_EQ(manager->XgetDanteDeviceProxy(81LL), nullptr);
    manager->XremoveDanteProxyAddedListener(&locking.other);
    manager->XremoveDanteProxyRemovedListener(&locking);
}
} // namespace
