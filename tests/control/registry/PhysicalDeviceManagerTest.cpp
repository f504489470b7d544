// The registry makes the physical device of each announced proxy's class (a class tested
// before the classes it derives from), announces additions on the message thread, keeps one
// device per ID, never announces a device that went before its announcement, and keeps the
// device list in the settings folder when persistence is on.
#include "RegistryTestSupport.h"

#include "foundation/XMessageThreadLock.h"
#include "foundation/XXMLUtility.h"
#include "identity/XCantorelleDeviceID.h"
#include "identity/XIdentityFileAccess.h"
#include "proxies/XDravikDeviceProxyManager.h"
#include "proxies/XPellanorDeviceProxyManager.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <thread>

using namespace dravik::test;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

namespace
{
class Registry : public RegistryTest
{
protected:
    void SetUp() override
    {
        RegistryTest::SetUp();
        registry = makeMessageLocked<XPhysicalDeviceManager>();
        registry->XaddDeviceAddedListener(&devices);
        registry->XaddDeviceRemovedListener(&devices);
    }
    void TearDown() override
    {
        registry->XstopService();
        registry.reset();
        proxies.clear();
        XDravikDeviceProxyManager::XclearInstance();
        XPellanorDeviceProxyManager::XclearInstance();
        RegistryTest::TearDown();
    }
    XDeviceProxy* keep(MessageLocked<XDeviceProxy> proxy)
    {
        proxies.push_back(std::move(proxy));
        return proxies.back().get();
    }
    /** Announces the proxy as its manager does: holding the message-manager lock. */
    void announce(XDeviceProxy* proxy)
    {
        const XMessageThreadLock lock(nullptr);
        registry->XproxyAddedHandler(proxy);
    }
    juce::File listFile() const { return settings.child("Devices.xml"); }
    /** Writes the device list as the registry does, holding own-family devices in the order
        given; its text. */
    std::string writeListOfDevices(const std::vector<std::pair<std::uint64_t, juce::String>>& listed)
    {
        std::vector<XDravikDeviceID> identities(listed.size());
        for (size_t k = 0; k < listed.size(); ++k)
        {
            identities[k].XsetDeviceID(listed[k].first);
            identities[k].XsetDeviceName(listed[k].second);
            identities[k].XsetDeviceModelName("DRAVIK MOSK1");
        }
        EXPECT_EQ(XIdentityFileAccess::XreplaceOwnerOnlyFile(listFile(), [&](juce::FileOutputStream& stream) {
                      bool ok = XXMLUtility::XwriteXMLHeader(&stream, ORVANE_XML_TYPE_SYSTEM)
                                && XXMLUtility::XappendText(&stream, "\n<DEVICES>");
                      for (auto& identity : identities)
                          ok = ok && identity.XupdateDeviceIDXML(&stream);
                      return ok && XXMLUtility::XappendText(&stream, "\n</DEVICES>") && XXMLUtility::XwriteXMLFooter(&stream);
                  }),
                  XIdentityFileAccess::ReplaceResult::Replaced);
        return readText(listFile());
    }
    std::string writeListOfOneDevice(std::uint64_t id, const juce::String& name) { return writeListOfDevices({ { id, name } }); }
    juce::String listText() const { return listFile().loadFileAsString(); }

    MessageLocked<XPhysicalDeviceManager> registry;
    DeviceRecorder devices;
    std::vector<MessageLocked<XDeviceProxy>> proxies;
};

struct ClassCase
{
    int proxyObjectID;
    int deviceObjectID;
};

class RegistryClassTable : public Registry, public testing::WithParamInterface<ClassCase>
{
};
} // namespace

TEST_P(RegistryClassTable, EachProxyClassGetsItsPhysicalDevice)
{
    auto* proxy = keep(proxyOfClass(GetParam().proxyObjectID, 0x001DC1000201ULL, "Unit"));
    ASSERT_NE(proxy, nullptr);
    announce(proxy);
    auto* device = registry->XgetDevice(0x001DC1000201LL);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->XgetObjectID(), GetParam().deviceObjectID);
    EXPECT_EQ(device->XgetDeviceProxy(), proxy);
    EXPECT_TRUE(devices.has("added Unit"));
}

// The IO box before the DSP processor it derives from, the second wall panel before the first.
INSTANTIATE_TEST_SUITE_P(Classes, RegistryClassTable,
                         testing::Values(ClassCase { 300013, 320013 }, ClassCase { 300007, 320008 },
                                         ClassCase { 300015, 320014 }, ClassCase { 300012, 320012 },
                                         ClassCase { 300011, 320011 }, ClassCase { 300002, 320002 },
                                         ClassCase { 300003, 320003 }, ClassCase { 300004, 320004 },
                                         ClassCase { 300005, 320005 }, ClassCase { 300008, 320006 },
                                         ClassCase { 300009, 320009 }, ClassCase { 300010, 320010 }));

TEST_F(Registry, AProxyOfNoListedClassIsLoggedWithItsObjectID)
{
    auto* proxy = keep(proxyOfClass(300014, 0x001DC1000202ULL, "Remote"));
    const auto lines = capturedLog([&] { announce(proxy); });
    EXPECT_THAT(lines, Contains(errorLine("XPhysicalDeviceManager::XproxyAddedHandler: Unexpected Proxy Type \"300014\". Abort Adding Device!")));
    EXPECT_EQ(registry->XgetDevice(0x001DC1000202LL), nullptr);
}

TEST_F(Registry, AProxyWithoutItsModelDefinitionAddsNothing)
{
    auto* proxy = keep(proxyOfClass(300007, 0x001DC1000203ULL, "Bare", "DRAVIK MOSK1", false));
    const auto lines = capturedLog([&] { announce(proxy); });
    EXPECT_THAT(lines, Contains(errorLine("XPhysicalDeviceManager::XproxyAddedHandler: Dravik DSP Device Definition is null. Abort Adding Device!")));
    EXPECT_EQ(registry->XgetDevice(0x001DC1000203LL), nullptr);
}

TEST_F(Registry, AdditionsAreAnnouncedOnTheMessageThreadInTheirOrder)
{
    announce(keep(proxyOfClass(300007, 0x001DC1000211ULL, "First")));
    announce(keep(proxyOfClass(300007, 0x001DC1000212ULL, "Second")));
    ASSERT_TRUE(devices.has("added Second"));
    EXPECT_THAT(devices.events(), ElementsAre("added First", "added Second"));
    EXPECT_THAT(devices.onMessageThread(), ElementsAre(true, true));
}

TEST_F(Registry, TwoAnnouncementsOfOneIDGiveOneDevice)
{
    auto* first = keep(proxyOfClass(300007, 0x001DC1000221ULL, "Twin"));
    auto* second = keep(proxyOfClass(300007, 0x001DC1000221ULL, "Twin"));
    announce(first);
    const auto lines = capturedLog([&] { announce(second); });
    EXPECT_THAT(lines, Contains(errorLine("XPhysicalDeviceManager::XaddDevice: try to add in duplicate device")));
    EXPECT_EQ(registry->XgetDevice(0x001DC1000221LL)->XgetDeviceProxy(), first);
    ASSERT_TRUE(devices.has("added Twin"));
    EXPECT_THAT(devices.events(), ElementsAre("added Twin"));
}

// The removal of the proxy whose device was refused takes nothing: the device of the ID wraps
// the other proxy, which is still there.
TEST_F(Registry, TheRemovalOfAProxyWhoseDeviceWasRefusedKeepsTheDeviceOfTheOtherProxy)
{
    auto* first = keep(proxyOfClass(300007, 0x001DC1000222ULL, "Twin"));
    auto* second = keep(proxyOfClass(300007, 0x001DC1000222ULL, "Twin"));
    announce(first);
    capturedLog([&] { announce(second); });
    ASSERT_TRUE(devices.has("added Twin"));

    onMessageThread([&] { registry->XproxyRemovedHandler(second); });
    auto* device = registry->XgetDevice(0x001DC1000222LL);
    ASSERT_NE(device, nullptr) << "the other proxy's device went";
    EXPECT_EQ(device->XgetDeviceProxy(), first);
    EXPECT_THAT(devices.events(), ElementsAre("added Twin"));

    onMessageThread([&] { registry->XproxyRemovedHandler(first); });
    EXPECT_EQ(registry->XgetDevice(0x001DC1000222LL), nullptr);
    ASSERT_TRUE(devices.has("removed Twin"));
    EXPECT_THAT(devices.events(), ElementsAre("added Twin", "removed Twin"));
}

TEST_F(Registry, ADeviceRemovedBeforeItsAnnouncementIsNeverAnnounced)
{
    auto* gone = keep(proxyOfClass(300007, 0x001DC1000231ULL, "Gone"));
    // Both on the message thread, so the announcement can only follow the removal.
    onMessageThread([&] {
        registry->XproxyAddedHandler(gone);
        registry->XproxyRemovedHandler(gone);
    });
    announce(keep(proxyOfClass(300007, 0x001DC1000232ULL, "Stays")));
    ASSERT_TRUE(devices.has("added Stays"));
    EXPECT_THAT(devices.events(), ElementsAre("removed Gone", "added Stays"));
    EXPECT_EQ(registry->XgetDevice(0x001DC1000231LL), nullptr);
}

TEST_F(Registry, AProxyItsManagerDeletedUnannouncedIsLeftAloneByItsDeviceAndTheRegistry)
{
    // A manager that goes deletes its proxies without announcing them; the registry may still
    // hold their devices then (a teardown that clears the managers first).
    auto owned = proxyOfClass(300007, 0x001DC1000251ULL, "Freed");
    auto* proxy = owned.get();
    announce(proxy);
    auto* device = registry->XgetDevice(0x001DC1000251LL);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->XgetDeviceProxy(), proxy);
    XBaseProxy::XdeleteOnMessageThreadTerms(owned.release());

    // The device reads as one without a proxy; the registry's end (and so the device's, at the
    // end of the case) leaves the deleted proxy's broadcasters alone, where it used to reach
    // into the freed proxy.
    EXPECT_EQ(device->XgetDeviceProxy(), nullptr);
    EXPECT_EQ(device->XgetDeviceName(), "");
    EXPECT_FALSE(device->XgetDeviceOnline());
}

TEST_F(Registry, ADeviceRemovedOffTheMessageThreadNeverGoesInTheMiddleOfARelay)
{
    // The message thread relays the proxy's letters to the device and its listener while a
    // manager's thread removes the proxy. The device must go between two relays, never during
    // one: it used to be deleted on the removing thread at once (a use after free, and a race
    // that the thread-checking build of the tests reports).
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE(round);
        const auto id = 0x001DC1000260ULL + static_cast<std::uint64_t>(round);
        auto* proxy = keep(proxyOfClass(300007, id, "Busy"));
        announce(proxy);
        auto* device = registry->XgetDevice(static_cast<long long>(id));
        ASSERT_NE(device, nullptr);
        StatusRecorder status;
        device->XaddOnlineStatusChangedListener(&status);
        for (int letter = 0; letter < 50; ++letter)
            proxy->XsendActionMessage(letter % 2 == 0 ? XProxyAction_DeviceStatus : XProxyAction_LocalStatus);
        std::thread remover([&] { registry->XproxyRemovedHandler(proxy); });
        remover.join();
        EXPECT_EQ(registry->XgetDevice(static_cast<long long>(id)), nullptr);
        // Its listener heard of its end once, and nothing after it.
        ActionRecorder marker;
        {
            const XMessageThreadLock lock(nullptr);
            proxy->addActionListener(&marker);
        }
        proxy->XsendActionMessage(XProxyAction_LocalStatus);
        marker.untilMarker("f");
        {
            const XMessageThreadLock lock(nullptr);
            proxy->removeActionListener(&marker);
        }
        const auto events = status.events();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), "destroyed");
        EXPECT_EQ(std::count(events.begin(), events.end(), "destroyed"), 1);
    }
}

TEST_F(Registry, LookUpsByModelMacAndName)
{
    announce(keep(proxyOfClass(300007, 0x001DC1000241ULL, "Left")));
    announce(keep(proxyOfClass(300013, 0x001DC1000242ULL, "Right", "DRAVIK MOSK2")));
    juce::Array<long long> ids { 7 };
    EXPECT_TRUE(registry->XgetDeviceListForModel("DRAVIK MOSK1", ids));
    EXPECT_THAT(std::vector<long long>(ids.begin(), ids.end()), ElementsAre(7, 0x001DC1000241LL));
    EXPECT_FALSE(registry->XgetDeviceListForModel("NONE", ids));
    EXPECT_EQ(ids.size(), 2);
    EXPECT_FALSE(registry->XcheckAvailableDeviceName("Right"));
    EXPECT_TRUE(registry->XcheckAvailableDeviceName("Centre"));
}

// ---- The device list ----------------------------------------------------------------------------------

TEST_F(Registry, WithPersistenceEveryAdditionRemovalAndRenameRewritesTheOwnerOnlyList)
{
    registry->XstartService(true);
    recreateOfflineDevice(0x001DC1000301ULL, "Hall", "secret");
    ASSERT_NE(registry->XgetDevice(0x001DC1000301LL), nullptr);
    EXPECT_THAT(listText().toStdString(), HasSubstr("Hall"));

    struct stat info {};
    ASSERT_EQ(::stat(listFile().getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    registry->XgetDevice(0x001DC1000301LL)->XgetDeviceProxy()->XsetDeviceName("Stage");
    EXPECT_TRUE(eventually([&] { return listText().contains("Stage"); }));

    EXPECT_TRUE(registry->XremoveOfflinePhysicalDevice(0x001DC1000301ULL));
    EXPECT_EQ(registry->XgetDevice(0x001DC1000301LL), nullptr);
    EXPECT_THAT(listText().toStdString(), Not(HasSubstr("Stage")));
    EXPECT_FALSE(XIdentityFileAccess::XtemporaryFileFor(listFile()).exists());
}

TEST_F(Registry, ARestartRecreatesTheListedDevicesAsOfflineProxies)
{
    XDravikDeviceID hall;
    hall.XsetDeviceID(0x001DC1000401ULL);
    hall.XsetDeviceName("Hall");
    hall.XsetDeviceModelName("DRAVIK MOSK1");
    XPellanorDeviceID engine;
    engine.XsetDeviceID(0x001DC1000402ULL);
    engine.XsetDeviceName("Engine");
    engine.XsetDeviceModelName("DRAVIK_CONTROL");
    XPellanorDeviceID old;
    old.XsetDeviceID(0x001DC1000403ULL);
    old.XsetDeviceName("Old");
    old.XsetDeviceModelName("PELLANOR DSP8");
    XCantorelleDeviceID other;
    other.XsetDeviceID(0x001DC1000404ULL);
    other.XsetDeviceName("Other");
    other.XsetDeviceModelName("CANTORELLE DSP16");
    ASSERT_EQ(XIdentityFileAccess::XreplaceOwnerOnlyFile(listFile(), [&](juce::FileOutputStream& stream) {
                  bool ok = XXMLUtility::XwriteXMLHeader(&stream, ORVANE_XML_TYPE_SYSTEM)
                            && XXMLUtility::XappendText(&stream, "\n<DEVICES>");
                  for (XDeviceID* identity : std::initializer_list<XDeviceID*> { &hall, &engine, &old, &other })
                      ok = ok && identity->XupdateDeviceIDXML(&stream);
                  return ok && XXMLUtility::XappendText(&stream, "\n</DEVICES>") && XXMLUtility::XwriteXMLFooter(&stream);
              }),
              XIdentityFileAccess::ReplaceResult::Replaced);

    registry->XstartService(true);
    auto* hallDevice = registry->XgetDevice(0x001DC1000401LL);
    ASSERT_NE(hallDevice, nullptr);
    EXPECT_FALSE(hallDevice->XisDeviceOnline());
    EXPECT_EQ(hallDevice->XgetDeviceName(), "Hall");
    EXPECT_NE(registry->XgetDevice(0x001DC1000403LL), nullptr);
    EXPECT_EQ(registry->XgetDevice(0x001DC1000402LL), nullptr);
    EXPECT_EQ(registry->XgetDevice(0x001DC1000404LL), nullptr);
}

/** Hears the additions of the own-family manager. */
struct AdditionWatcher : public XProxyListener
{
    std::function<void()> added;
    void XproxyAddedHandler(XBaseProxy*) override { added(); }
    void XproxyRemovedHandler(XBaseProxy*) override {}
    void XproxyUpdatedHandler(XBaseProxy*) override {}
};

// The list is read whole before anything else gets in: its devices are added while it is read,
// the message thread tells of none of them before the last is in, and a proxy that another
// thread announces meanwhile (under the message-thread lock, as the managers do) waits until
// the list is read. Read with no lock held, the message thread told of the first
// device before the second was read, and the other thread's device could come between two
// devices of the list.
TEST_F(Registry, AProxyAnnouncedWhileTheListIsReadIsAddedOnceTheWholeListIsIn)
{
    const std::vector<std::pair<std::uint64_t, juce::String>> listed {
        { 0x001DC1000431ULL, "Hall" }, { 0x001DC1000432ULL, "Foyer" }, { 0x001DC1000433ULL, "Stage" }
    };
    writeListOfDevices(listed);
    auto* visitor = keep(proxyOfClass(300007, 0x001DC1000439ULL, "Visitor"));

    std::thread announcer;
    std::vector<int> heldAtEachAddition;
    std::vector<size_t> toldAtEachAddition;
    AdditionWatcher watcher;
    watcher.added = [&] {
        int held = 0;
        for (const auto& device : listed)
            held += registry->XgetDevice(static_cast<long long>(device.first)) != nullptr ? 1 : 0;
        heldAtEachAddition.push_back(held);
        toldAtEachAddition.push_back(devices.events().size());
        if (! announcer.joinable())
            announcer = std::thread([&] { announce(visitor); });
    };
    auto* manager = XDravikDeviceProxyManager::XgetInstance();
    manager->XaddDravikProxyAddedListener(&watcher);
    registry->XstartService(true);
    manager->XremoveDravikProxyAddedListener(&watcher);
    ASSERT_TRUE(announcer.joinable());
    announcer.join();

    // The watcher, added before the registry, is told after it of each listed proxy.
    EXPECT_THAT(heldAtEachAddition, ElementsAre(1, 2, 3));
    EXPECT_THAT(toldAtEachAddition, ElementsAre(0u, 0u, 0u));
    ASSERT_TRUE(devices.has("added Visitor"));
    EXPECT_THAT(devices.events(), ElementsAre("added Hall", "added Foyer", "added Stage", "added Visitor"));
}

TEST_F(Registry, WithoutPersistenceOnlyTheExplicitUpdateWritesTheList)
{
    registry->XstartService(false);
    recreateOfflineDevice(0x001DC1000501ULL, "Quiet");
    ASSERT_NE(registry->XgetDevice(0x001DC1000501LL), nullptr);
    EXPECT_FALSE(listFile().exists());
    EXPECT_TRUE(registry->XupdateSystemDeviceList());
    EXPECT_THAT(listText().toStdString(), HasSubstr("Quiet"));
}

struct BrokenListCase
{
    const char* name;
    std::string (*damage)(const std::string& list);
};

class BrokenList : public Registry, public testing::WithParamInterface<BrokenListCase>
{
};

TEST_P(BrokenList, IsReadAsEmpty)
{
    // Read by JUCE's parser alone, the first list never returned (its entity expansion loops),
    // the second was read past its end, and the third, not UTF-8, recreated a device of a
    // garbled name.
    const std::string list = writeListOfOneDevice(0x001DC1000411ULL, "Hall");
    ASSERT_NE(list.find("\"Hall\""), std::string::npos) << list;
    ASSERT_TRUE(writeText(listFile(), GetParam().damage(list)));

    registry->XstartService(true);
    EXPECT_EQ(registry->XgetDevice(0x001DC1000411LL), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, BrokenList,
    testing::Values(BrokenListCase { "entityLoop",
                                     [](const std::string& list) {
                                         std::string text = list;
                                         text.replace(text.find("\"Hall\""), 6, "\"&e;\"");
                                         return text.insert(text.find("?>") + 2, "<!DOCTYPE ORVANE [<!ENTITY e \"aa;&\">]>");
                                     } },
                    BrokenListCase { "characterReferenceCut",
                                     [](const std::string& list) { return list.substr(0, list.find("\"Hall\"") + 1) + "&#x"; } },
                    BrokenListCase { "notUtf8",
                                     [](const std::string& list) {
                                         std::string text = list;
                                         return text.replace(text.find("\"Hall\""), 6, "\"Hall\xE9\"");
                                     } }),
    [](const testing::TestParamInfo<BrokenListCase>& info) { return std::string(info.param.name); });

struct ListHeaderCase
{
    const char* name;
    std::string (*change)(const std::string& list);
};

class ListHeader : public Registry, public testing::WithParamInterface<ListHeaderCase>
{
};

/** The text from the first "from" on up to and including the first "to" after it, replaced. */
static std::string replaced(std::string text, const std::string& from, const std::string& to, const std::string& with)
{
    const auto begin = text.find(from);
    const auto end = begin == std::string::npos ? begin : text.find(to, begin + from.size());
    EXPECT_NE(end, std::string::npos) << text;
    return end == std::string::npos ? text : text.replace(begin, end + to.size() - begin, with);
}

// The device list's header is not checked: the devices of every DEVICES element of the root
// are recreated whatever the root is called and whatever its header says (or lacks).
TEST_P(ListHeader, TheDevicesOfAListAreReadWhateverItsHeader)
{
    const std::string list = writeListOfOneDevice(0x001DC1000421ULL, "Hall");
    ASSERT_NE(list.find("\"Hall\""), std::string::npos) << list;
    ASSERT_TRUE(writeText(listFile(), GetParam().change(list)));

    registry->XstartService(true);
    auto* device = registry->XgetDevice(0x001DC1000421LL);
    ASSERT_NE(device, nullptr) << readText(listFile());
    EXPECT_EQ(device->XgetDeviceName(), "Hall");
}

INSTANTIATE_TEST_SUITE_P(
    Headers, ListHeader,
    testing::Values(ListHeaderCase { "asWritten", [](const std::string& list) { return list; } },
                    ListHeaderCase { "withoutHeader",
                                     [](const std::string& list) { return replaced(list, "<ORVANE_HEADER", "</ORVANE_HEADER>", ""); } },
                    ListHeaderCase { "ofAnotherType",
                                     [](const std::string& list) { return replaced(list, "XML_TYPE=\"", "\"", "XML_TYPE=\"77\""); } },
                    // A list of any size is read: one refused for its size would be replaced,
                    // without its devices, at the next write.
                    ListHeaderCase { "beyond64MiB",
                                     [](const std::string& list) {
                                         return replaced(list, "</ORVANE>", "", blankRunsBeyond64MiB("<NOTE/>") + "</ORVANE>");
                                     } },
                    ListHeaderCase { "underAnotherRoot",
                                     [](const std::string& list) {
                                         return replaced(replaced(list, "<ORVANE>", "", "<DEVICE_LIST>"), "</ORVANE>", "",
                                                         "</DEVICE_LIST>");
                                     } }),
    [](const testing::TestParamInfo<ListHeaderCase>& info) { return std::string(info.param.name); });

TEST_F(Registry, ADamagedListIsReadAsEmptyAndReplacedAtTheNextWrite)
{
    ASSERT_TRUE(writeText(listFile(), "<ORVANE><DEVICES><DEVICE_DRAVIK DEVICE_ID=\"0x0"));
    registry->XstartService(true);
    EXPECT_EQ(registry->XgetDevice(0), nullptr);
    ASSERT_TRUE(registry->XupdateSystemDeviceList());
    auto root = juce::XmlDocument::parse(listFile());
    ASSERT_NE(root, nullptr);
    EXPECT_NE(root->getChildByName("DEVICES"), nullptr);
}
