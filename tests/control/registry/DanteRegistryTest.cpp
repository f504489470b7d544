// The Dante part of the registry and of its devices: a module announced before its host waits
// and is attached when the host comes (the host's updated event before its added one), one
// announced after is attached at once, a stand-alone Dante device gets its own device, a
// module its manager removes leaves its host and the waiting maps; the Dante letters reach the
// Dante listeners with their channel, and interface numbers other than 0 and 1 are refused.
#include "RegistryTestSupport.h"

#include "foundation/XMessageThreadLock.h"
#include "identity/XDanteDeviceID.h"
#include "proxies/XDanteDeviceProxyManager.h"
#include "registry/XDantePhysicalDevice.h"
#include "design/XDesignObjects.h"

#include <gmock/gmock.h>

using namespace dravik::test;
using testing::Contains;
using testing::ElementsAre;

namespace
{
// This MAC ties a built-in module to its host. The tests give it to a module as its own interface
// MAC and to a host as its Dante 1 MAC, so the registry can pair the two.
const unsigned char C_hostDanteMac[6] = { 0x00, 0x1D, 0xC1, 0xAA, 0x00, 0x01 };
// The same six bytes as the device id 0x001DC1000A02 used for the host. Written in lower case with
// dashes they are "00-1d-c1-00-0a-02", the module name with which the tests name a module after
// its host.
const unsigned char C_hostMac[6] = { 0x00, 0x1D, 0xC1, 0x00, 0x0A, 0x02 };

// The product type, the name and the MAC together decide how the registry treats the proxy.
// "Dravik Module" with the host's Dante MAC is a module that waits or is attached, while "Other"
// with an ordinary name and C_hostMac gets a device of its own. A manufacturer of 0 stands for a
// maker without a logo.
MessageLocked<XDanteDeviceProxy> danteProxy(std::uint64_t id, const juce::String& name, const juce::String& productType,
                                             const unsigned char* mac, std::uint64_t manufacturer = 0)
{
    auto* identity = new XDanteDeviceID();
    identity->XsetDeviceID(id);
    identity->XsetDeviceName(name);
    identity->XsetDanteNumOfInterface(1);
    identity->XsetDanteDeviceMac(0, mac);
    auto proxy = makeMessageLocked<XDanteDeviceProxy>(identity);
    proxy->XdeviceIdentityUpdate(name, "Vendor", manufacturer, productType, 7, "1.2.3");
    return proxy;
}

/** Records the Dante events as text. */
class DanteRecorder : public XPhysicalDanteDeviceStatusListener, public EventList
{
public:
    // The flag is written as a number, so a changed name on channel 3 reads "txname 0 3 Out 3" and
    // its confirmation "txname 1 3 Out 3".
    void XdeviceDanteTransmitNameChanged(bool confirmed, int channel, const juce::String& name) override
    {
        xrecord("txname " + std::to_string(confirmed) + " " + std::to_string(channel) + " " + name.toStdString());
    }
    void XdeviceDanteDeviceDetailChangedHandler() override { xrecord("detail"); }
    // The interface number is dropped. The letters test expects interface statistics on the detail
    // listener as "detail" alone, so an "ifstat" recorded there would break its exact list.
    void XdeviceDanteIfstatChanged(int) override { xrecord("ifstat"); }
    void XdeviceDanteNumberIOChangedHandler(int inputs, int outputs) override
    {
        xrecord("io " + std::to_string(inputs) + " " + std::to_string(outputs));
    }
};

class DanteRegistry : public RegistryTest
{
protected:
    void SetUp() override
    {
        RegistryTest::SetUp();
        registry = makeMessageLocked<XPhysicalDeviceManager>();
        // The recorder is not taken off the list again. That holds because TearDown destroys the
        // registry while the recorder, a member of the fixture, still lives.
        registry->XaddDeviceAddedListener(&devices);
    }
    void TearDown() override
    {
        // The registry goes first, while the proxies it was told about still exist. Left to the
        // member order, the proxies would be destroyed before it, since members go in reverse
        // order of declaration.
        registry.reset();
        proxies.clear();
        XDanteDeviceProxyManager::XclearInstance();
        RegistryTest::TearDown();
    }
    // Hands the proxy to the fixture, which owns it until TearDown. The raw pointer is read before
    // the move empties the holder, and it stays valid when the vector grows, because only the
    // holders move and not the proxies.
    template <class P>
    P* keep(MessageLocked<P> proxy)
    {
        auto* raw = proxy.get();
        proxies.push_back(std::move(proxy));
        return raw;
    }
    // Calls the registry's handler directly, as if a proxy manager had announced the proxy. The
    // message-thread lock is held for this call only, so the checks that follow run without it.
    void announce(XDeviceProxy* proxy)
    {
        const XMessageThreadLock lock(nullptr);
        registry->XproxyAddedHandler(proxy);
    }
    // Sets both MACs before the host is announced, so that either way of looking for a module has
    // its key. Tests that need another class of host, or a Dante MAC that comes late, build the
    // proxy themselves.
    XDeviceProxy* host()
    {
        auto proxy = proxyOfClass(300007, 0x001DC1000A02ULL, "Host");
        auto* identity = dynamic_cast<XDravikDeviceID*>(proxy->XgetDeviceIDObj());
        identity->XsetDeviceDante1Mac(C_hostDanteMac);
        identity->XsetDeviceMac(C_hostMac);
        return keep(std::move(proxy));
    }

    MessageLocked<XPhysicalDeviceManager> registry;
    DeviceRecorder devices;
    std::vector<MessageLocked<XDeviceProxy>> proxies;
};
} // namespace

TEST_F(DanteRegistry, AModuleAnnouncedBeforeItsHostIsAttachedWhenTheHostComes)
{
    auto* module = keep(danteProxy(0x8000000000000001ULL, "module", "Dravik Module", C_hostDanteMac));
    announce(module);
    // A waiting module gets no device of its own, so its id is unknown to the registry.
    EXPECT_EQ(registry->XgetDevice(0x8000000000000001LL), nullptr);
    auto* hostProxy = host();
    announce(hostProxy);
    auto* device = registry->XgetDevice(0x001DC1000A02LL);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->XgetAuxDanteProxy(), module);
    ASSERT_TRUE(devices.has("added Host"));
    EXPECT_THAT(devices.events(), ElementsAre("updated Host", "added Host"));
}

TEST_F(DanteRegistry, AModuleNamedAfterItsHostAndAnnouncedAfterItIsAttachedAtOnce)
{
    announce(host());
    // The last WaitingCase row has the same name, product type and host class in the other order,
    // and there nothing is attached. A host already present is found by a module's name, but a
    // host of this class does not look for such a module when it comes.
    auto* module = keep(danteProxy(0x8000000000000002ULL, "00-1d-c1-00-0a-02", "Other", C_hostDanteMac));
    announce(module);
    EXPECT_EQ(registry->XgetDevice(0x001DC1000A02LL)->XgetAuxDanteProxy(), module);
    EXPECT_TRUE(devices.has("updated Host"));
}

TEST_F(DanteRegistry, AStandAloneDanteDeviceGetsItsOwnDevice)
{
    auto* alone = keep(danteProxy(0x001DC1000A03ULL, "Stage box", "Other", C_hostMac));
    announce(alone);
    auto* device = registry->XgetDevice(0x001DC1000A03LL);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->XgetObjectID(), 320007);
    // This asks about an attached module, not about the device's own proxy, so it is false even
    // for a Dante device.
    EXPECT_FALSE(device->XhasDanteProxy());
    EXPECT_EQ(device->XgetDanteDeviceName(), "Stage box");

    registry->XproxyRemovedHandler(alone);
    EXPECT_EQ(registry->XgetDevice(0x001DC1000A03LL), nullptr);
}

TEST_F(DanteRegistry, AModuleItsManagerRemovesLeavesItsHostAndTheWaitingMap)
{
    auto* waiting = keep(danteProxy(0x8000000000000004ULL, "module", "Dravik Module", C_hostDanteMac));
    announce(waiting);
    registry->XproxyRemovedHandler(waiting);
    // Had the removal left the module in the waiting map, this host would pick it up here and
    // point at a proxy that its manager had given up.
    announce(host());
    auto* device = registry->XgetDevice(0x001DC1000A02LL);
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(device->XhasDanteProxy());

    auto* attached = keep(danteProxy(0x8000000000000005ULL, "module", "Dravik Module", C_hostDanteMac));
    announce(attached);
    EXPECT_EQ(device->XgetAuxDanteProxy(), attached);
    registry->XproxyRemovedHandler(attached);
    EXPECT_FALSE(device->XhasDanteProxy());
    // Removing the module only detaches it; the host's device stays registered.
    EXPECT_NE(registry->XgetDevice(0x001DC1000A02LL), nullptr);
}

TEST_F(DanteRegistry, DanteLettersReachTheDanteListenersWithTheirChannel)
{
    auto* hostProxy = host();
    auto* module = keep(danteProxy(0x8000000000000006ULL, "module", "Dravik Module", C_hostDanteMac));
    auto held = makeMessageLocked<XPhysicalDevice>(hostProxy);
    XPhysicalDevice& device = *held;
    DanteRecorder dante, detail;
    device.XaddDanteUpdatedListener(&dante);
    device.XaddDanteDetailUpdatedListener(&detail);
    device.XsetDanteAuxDeviceProxy(module);

    module->XdeviceNumberOfDanteIOUpdate(4, 4);
    module->XdeviceDanteTransmitChannelNameChanged(3, "Out 3", "");
    // The message carries the channel alone. The name in the expected "txname 1 3 Out 3" is the
    // one stored for channel 3 by the call before, so the two calls must keep this order.
    module->XsendActionMessage(XProxyAction_DanteTxNameConfirmed, 3);
    module->XsendActionMessage(XProxyAction_DanteInterfaceStatistics, 1);
    // until() gives the events recorded before the one it waits for, so an empty list means that
    // "detail" came first. The awaited event itself is seen only in events().
    EXPECT_THAT(detail.until("detail"), testing::IsEmpty());
    EXPECT_THAT(detail.events(), ElementsAre("detail"));
    EXPECT_THAT(dante.until("txname 1 3 Out 3"), ElementsAre("io 4 4", "txname 0 3 Out 3"));
    EXPECT_THAT(dante.events(), ElementsAre("io 4 4", "txname 0 3 Out 3", "txname 1 3 Out 3"));

    std::vector<LoggedLine> lines = capturedLog([&] { EXPECT_FALSE(device.XgetDanteDeviceIp(2).has_value()); });
    EXPECT_THAT(lines, ElementsAre(errorLine("XPhysicalDevice->XgetDanteDeviceIp: Invalid interface Number 2")));
    EXPECT_TRUE(device.XgetDanteDeviceIp(0).has_value());
    // The recorders are declared after the device and are destroyed before it, so the module is
    // detached while they still live.
    device.XsetDanteAuxDeviceProxy(nullptr);
}

TEST_F(DanteRegistry, AStandAloneDeviceShowsTheLogoOfAKnownMakerOnly)
{
    constexpr std::uint64_t bose = 0x426F736500000000ULL;
    auto* known = keep(danteProxy(0x001DC1000A07ULL, "Known", "Other", C_hostMac, bose));
    auto heldKnown = makeMessageLocked<XDantePhysicalDevice>(known);
    XDantePhysicalDevice& device = *heldKnown;
    // Until the design devices name the known makers, none has a logo.
    XDantePhysicalDevice::XsetDanteVendorLogoLookup(nullptr);
    // The lookup is static and outlives a test, so it was cleared above in case an earlier test
    // had filled it. Without it the device falls back to its proxy's image name.
    EXPECT_EQ(device.XgetDeviceImageName(), known->XgetDeviceImageName());
    XregisterDesignObjects();
    // The same device object now gives another answer, so the lookup is asked at each call and its
    // result is not kept from the first one.
    EXPECT_EQ(device.XgetDeviceImageName(), "device_bose_png");
    EXPECT_EQ(device.XgetDeviceVendor(), "Vendor");

    auto* unknown = keep(danteProxy(0x001DC1000A08ULL, "Unknown", "Other", C_hostMac, 0));
    auto heldUnknown = makeMessageLocked<XDantePhysicalDevice>(unknown);
    XDantePhysicalDevice& plain = *heldUnknown;
    EXPECT_EQ(plain.XgetDeviceImageName(), unknown->XgetDeviceImageName());
    const auto lines = capturedLog([&] {
        plain.XgetDanteDeviceMac(2);
        plain.XgetDanteDeviceClockState(2);
    });
    EXPECT_THAT(lines, ElementsAre(errorLine("XDanteDevice->XgetDanteDeviceMac: Invalid interface Number 2"),
                                   errorLine("XPhysicalDevice->XgetDanteDeviceClockState: Invalid interface Number 2")));

    // The host's proxy is not a Dante proxy, so the vendor is "Unknown" and not the "Vendor" that
    // danteProxy sets.
    auto heldWrong = makeMessageLocked<XDantePhysicalDevice>(host());
    XDantePhysicalDevice& wrong = *heldWrong;
    EXPECT_EQ(wrong.XgetDeviceVendor(), "Unknown");
    EXPECT_EQ(wrong.XgetDanteDeviceClockServoState(), OrvaneDanteClockServoState_None);
}

// Which Dante proxy answers: a device of the base class asks only the attached one, so that
// around a Dante proxy with nothing attached it gives the defaults and logs no refusal (its
// letters are still relayed from its own proxy); a stand-alone Dante device asks only its own
// device proxy, so that around a proxy of another class it gives the defaults whatever is
// attached.
TEST_F(DanteRegistry, TheBaseDeviceAsksOnlyTheAttachedDanteProxyAndADanteDeviceOnlyItsOwn)
{
    auto* standAlone = keep(danteProxy(0x001DC1000B01ULL, "Standalone", "Other", C_hostMac));
    auto heldBase = makeMessageLocked<XPhysicalDevice>(standAlone);
    XPhysicalDevice& base = *heldBase;
    DanteRecorder relayed;
    base.XaddDanteUpdatedListener(&relayed);
    EXPECT_FALSE(base.XhasDanteProxy());
    EXPECT_EQ(base.XgetDanteDeviceName(), "");
    EXPECT_EQ(base.XgetDanteDeviceVendor(), "");
    EXPECT_EQ(base.XgetDanteDeviceProductVersion(), "");
    EXPECT_EQ(base.XgetDanteNumOfInterface(), 0);
    EXPECT_EQ(base.XgetDanteDeviceClockServoState(), OrvaneDanteClockServoState_None);
    // With a module attached, interface 2 is refused with an error line. Here there is no proxy to
    // ask, and that is found out before the number is checked, so nothing is logged.
    std::vector<LoggedLine> lines = capturedLog([&] { EXPECT_FALSE(base.XgetDanteDeviceIp(2).has_value()); });
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(base.XgetDanteDeviceMac(0).has_value());
    standAlone->XdeviceNumberOfDanteIOUpdate(4, 2);
    EXPECT_THAT(relayed.until("io 4 2"), testing::IsEmpty());

    auto* module = keep(danteProxy(0x8000000000000006ULL, "Module", "Dravik Module", C_hostDanteMac));
    auto heldDante = makeMessageLocked<XDantePhysicalDevice>(host());
    XDantePhysicalDevice& dante = *heldDante;
    dante.XsetDanteAuxDeviceProxy(module);
    EXPECT_EQ(dante.XgetDeviceVendor(), "Unknown");
    EXPECT_EQ(dante.XgetDanteDeviceName(), "");
    EXPECT_EQ(dante.XgetDeviceVersionString(), "");
    EXPECT_EQ(dante.XgetDanteNumOfInterface(), 0);
    EXPECT_EQ(dante.XgetDanteDeviceClockServoState(), OrvaneDanteClockServoState_None);
    lines = capturedLog([&] {
        EXPECT_FALSE(dante.XgetDanteDeviceMac(2).has_value());
        EXPECT_FALSE(dante.XgetDanteDeviceMac(0).has_value());
    });
    EXPECT_TRUE(lines.empty());
    dante.XsetDanteAuxDeviceProxy(nullptr);
}

TEST_F(DanteRegistry, AModuleRemovedThroughItsManagerLeavesItsHostBeforeItIsDeleted)
{
    // The module is not passed to a handler by hand in this test. Once started, the registry hears
    // of it through the manager's own announcement and removal.
    registry->XstartService(false);
    auto* manager = XDanteDeviceProxyManager::XgetInstance();
    StatusRecorder status;
    announce(host());
    auto* device = registry->XgetDevice(0x001DC1000A02LL);
    ASSERT_NE(device, nullptr);
    device->XaddOnlineStatusChangedListener(&status);

    // The manager owns the module from here and deletes it when it removes it.
    auto* module = danteProxy(0x001DC1000B01ULL, "module", "Dravik Module", C_hostDanteMac).release();
    // As the Dante service marks a module once its counts and product type came in.
    module->XsetNumIOReady();
    module->XsetProductTypeReady();
    bool added = false;
    manager->xaddDeviceProxy(0x001DC1000B01LL, "module", module, added);
    ASSERT_TRUE(added);
    {
        const XMessageThreadLock lock(nullptr);
        manager->XannounceAddedProxy(module);
    }
    ASSERT_EQ(device->XgetAuxDanteProxy(), module);

    // The id is the module's, not the host's. After this call the module pointer dangles, so the
    // checks below use only the manager, the host's device and the recorder. The log lines are
    // captured but not compared.
    capturedLog([&] { EXPECT_TRUE(registry->XremoveOfflinePhysicalDevice(0x001DC1000B01ULL)); });
    EXPECT_EQ(manager->XgetDanteDeviceProxy(0x001DC1000B01LL), nullptr);
    EXPECT_FALSE(device->XhasDanteProxy());
    EXPECT_EQ(registry->XgetDevice(0x001DC1000A02LL), device);
    // Attached, then left: the design side hears of both.
    EXPECT_THAT(status.events(), ElementsAre("dante", "dante"));
    // The device lives until TearDown but the recorder is local, so it must leave the listener
    // list before the test returns.
    device->XremoveOnlineStatusChangedListener(&status);
    registry->XstopService();
}

namespace
{
/** A module announced before its host, and whether the host picks it up when it comes: a
    built-in module is looked for by a DSP host's Dante MAC, a module named after its host by
    the host's own MAC, and only where the host's class looks. */
struct WaitingCase
{
    const char* productType;
    const char* moduleName;
    // Selects the host's class, and with it the key the host looks by: 300007 and 300013 use the
    // Dante MAC, 300002 uses its own MAC as a module name.
    int hostObjectID;
    bool attached;
};

class DanteWaiting : public DanteRegistry, public testing::WithParamInterface<WaitingCase>
{
};
} // namespace

TEST_P(DanteWaiting, TheHostPicksUpTheModuleWhereItsClassLooks)
{
    const auto& row = GetParam();
    auto* module = keep(danteProxy(0x8000000000000009ULL, row.moduleName, row.productType, C_hostDanteMac));
    announce(module);
    EXPECT_EQ(registry->XgetDevice(0x8000000000000009LL), nullptr);

    auto proxy = proxyOfClass(row.hostObjectID, 0x001DC1000A02ULL, "Host");
    ASSERT_NE(proxy, nullptr);
    auto* identity = dynamic_cast<XDravikDeviceID*>(proxy->XgetDeviceIDObj());
    identity->XsetDeviceDante1Mac(C_hostDanteMac);
    identity->XsetDeviceMac(C_hostMac);
    announce(keep(std::move(proxy)));
    auto* device = registry->XgetDevice(0x001DC1000A02LL);
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(devices.has("added Host"));
    if (row.attached)
    {
        EXPECT_EQ(device->XgetAuxDanteProxy(), module);
        EXPECT_THAT(devices.events(), ElementsAre("updated Host", "added Host"));
    }
    else
    {
        EXPECT_FALSE(device->XhasDanteProxy());
        // The exact list also shows that a host which finds no module raises no updated event.
        EXPECT_THAT(devices.events(), ElementsAre("added Host"));
    }
}

// Each host has both MACs and each module the host's Dante MAC, so only the class and the name
// decide. In the third row class 300002 looks for "00-1d-c1-00-0a-02" and the module is called
// "module", so it stays waiting; in the fourth the name fits. In the fifth class 300007 looks by
// Dante MAC for built-in modules only, and "Other" is not one.
INSTANTIATE_TEST_SUITE_P(Hosts, DanteWaiting,
                         testing::Values(WaitingCase { "Dravik Module", "module", 300007, true },
                                         WaitingCase { "ZVR2 Module", "module", 300013, true },
                                         WaitingCase { "Vessa Device", "module", 300002, false },
                                         WaitingCase { "Other", "00-1d-c1-00-0a-02", 300002, true },
                                         WaitingCase { "Other", "00-1d-c1-00-0a-02", 300007, false }));

TEST_F(DanteRegistry, OfTwoModulesWaitingForOneHostTheFirstStaysAndIsAttached)
{
    auto* first = keep(danteProxy(0x800000000000000AULL, "first", "Pemdra Device", C_hostDanteMac));
    auto* second = keep(danteProxy(0x800000000000000BULL, "second", "Dravik Module", C_hostDanteMac));
    // Both modules have the same MAC and so compete for one place in the waiting map. The order of
    // these two calls decides which one the host gets.
    announce(first);
    announce(second);
    announce(host());
    EXPECT_EQ(registry->XgetDevice(0x001DC1000A02LL)->XgetAuxDanteProxy(), first);
    // The second never waited: removing it leaves the host's module in place.
    registry->XproxyRemovedHandler(second);
    EXPECT_EQ(registry->XgetDevice(0x001DC1000A02LL)->XgetAuxDanteProxy(), first);
}

TEST_F(DanteRegistry, TheDanteListForACountPairNamesOnlyStandAloneDevicesOfThoseCounts)
{
    const struct
    {
        std::uint64_t id;
        int inputs, outputs;
    } rows[] = { { 0x001DC1000D01ULL, 8, 8 }, { 0x001DC1000D02ULL, 8, 2 }, { 0x001DC1000D03ULL, 8, 8 } };
    for (const auto& row : rows)
    {
        auto* proxy = keep(danteProxy(row.id, "Box " + juce::String(static_cast<juce::int64>(row.id)), "Other", C_hostMac));
        proxy->XdeviceNumberOfDanteIOUpdate(row.inputs, row.outputs);
        announce(proxy);
    }
    // A host with an 8 x 8 module is not a Dante device of its own.
    announce(host());
    auto* module = keep(danteProxy(0x800000000000000CULL, "module", "Dravik Module", C_hostDanteMac));
    module->XdeviceNumberOfDanteIOUpdate(8, 8);
    announce(module);

    // The 42 put in beforehand shows that matches are added to the caller's list and do not
    // replace it.
    juce::Array<long long> ids { 42 };
    EXPECT_TRUE(registry->XgetDeviceListForDante(8, 8, ids));
    // The order in which the registry lists its devices is not part of what is tested, so the ids
    // are sorted before they are compared.
    ids.sort();
    EXPECT_EQ(ids, juce::Array<long long>({ 42, 0x001DC1000D01LL, 0x001DC1000D03LL }));
    // The counts are not interchangeable: the 8 x 2 box does not answer to 2 x 8. Without a match
    // the call returns false and leaves the list at its three entries, 42 and the two 8 x 8 boxes.
    EXPECT_FALSE(registry->XgetDeviceListForDante(2, 8, ids));
    EXPECT_EQ(ids.size(), 3);
}

TEST_F(DanteRegistry, AHostWhoseDanteMacArrivesLaterPicksUpItsWaitingModuleOnTheUpdate)
{
    auto proxy = proxyOfClass(300007, 0x001DC1000A02ULL, "Host");
    auto* identity = dynamic_cast<XDravikDeviceID*>(proxy->XgetDeviceIDObj());
    auto* hostProxy = keep(std::move(proxy));
    announce(hostProxy);
    auto* module = keep(danteProxy(0x800000000000000DULL, "module", "Dravik Module", C_hostDanteMac));
    announce(module);
    auto* device = registry->XgetDevice(0x001DC1000A02LL);
    ASSERT_NE(device, nullptr);
    // The host is registered but has no Dante MAC yet, so the module finds no partner and goes on
    // waiting.
    EXPECT_FALSE(device->XhasDanteProxy());

    // The identity is changed in place, which the registry does not notice by itself; the module
    // is attached only when the updated handler runs.
    identity->XsetDeviceDante1Mac(C_hostDanteMac);
    {
        const XMessageThreadLock lock(nullptr);
        registry->XproxyUpdatedHandler(hostProxy);
    }
    EXPECT_EQ(device->XgetAuxDanteProxy(), module);
    ASSERT_TRUE(devices.has("added Host"));
    EXPECT_THAT(devices.events(), Contains("updated Host"));

    // Taken out of the waiting map: a second update attaches nothing again.
    const auto before = devices.events().size();
    {
        const XMessageThreadLock lock(nullptr);
        registry->XproxyUpdatedHandler(hostProxy);
    }
    // Attaching raises an updated event, so an unchanged count shows that nothing was attached
    // again, and that an update without an attachment raises no event.
    EXPECT_EQ(devices.events().size(), before);
}
