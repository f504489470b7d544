// A design device and the registry's physical devices: mapped at construction and listening
// once initialised, mapping by ID (a remap attaches once, an unknown ID leaves the device
// unmapped), forgetting a physical device that goes, the online state it remembers, the Dante
// queries with and without a device, and the Dante channels a push configures on a Dante
// physical device.
#include "../model/ModelTestSupport.h"
#include "DanteDeviceTestSupport.h"
#include "DesignDeviceRegistrySupport.h"

#include "design/XBaseDevice.h"
#include "foundation/XMessageThreadLock.h"
#include "registry/XDantePhysicalDevice.h"
#include "registry/XPellanorPhysicalDevice.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>

using namespace dravik::test;
using testing::ElementsAre;

namespace
{
/** What the call returns, with its log lines kept out of the test's output. */
template <class Call>
auto capturedValue(Call call)
{
    decltype(call()) value {};
    capturedLog([&] { value = call(); });
    return value;
}

/** A card-based device without definition that counts what its physical device tells it. */
class XCountingDevice : public XDravikBaseDevice
{
public:
    using XDravikBaseDevice::XDravikBaseDevice;

    void XdeviceDestroyedHandler(XComponent* component) override
    {
        ++destroyedCalls;
        XDravikBaseDevice::XdeviceDestroyedHandler(component);
    }
    void XdeviceStatusFlagChangedHandler(XComponent* component) override
    {
        ++statusCalls; // relayed on the message thread
        XDravikBaseDevice::XdeviceStatusFlagChangedHandler(component);
    }
    bool XunMapPhysicalDevice() override
    {
        ++unmapCalls;
        return XDravikBaseDevice::XunMapPhysicalDevice();
    }

    /** Takes a point of the test (owned from now on) on a side. */
    void addPoint(XIO* point, bool output)
    {
        point->XgetIOIDPtr()->m_ioBehavior = output ? OrvaneIOBehavior_Output : OrvaneIOBehavior_Input;
        (output ? xoutputPoints() : xinputPoints()).add(point);
        xsetPointCounts(xinputPoints().size(), xoutputPoints().size());
    }

    int destroyedCalls = 0;
    int unmapCalls = 0;
    std::atomic<int> statusCalls { 0 };

protected:
    const char* xdeviceElementName() const override { return "TEST_DEVICE"; }
};

using DesignDeviceMappingTest = DesignDeviceRegistryTest;

constexpr std::uint64_t C_first = 0x001DC1000101ULL;
constexpr std::uint64_t C_second = 0x001DC1000102ULL;

TEST_F(DesignDeviceMappingTest, ADeviceMadeWithAPhysicalDeviceIsAttachedToItAtOnce)
{
    XPhysicalDevice* physical = announce(C_first, "Stage");
    ASSERT_NE(physical, nullptr);
    XCountingDevice device(physical);
    device.XobjectInitialize();
    EXPECT_TRUE(device.XisDeviceMappedAndConnected());
    EXPECT_EQ(device.XgetMappedDeviceID(), static_cast<long long>(C_first));
    EXPECT_EQ(device.XgetDeviceID(), C_first);
    EXPECT_EQ(device.XgetDevicePhysicalName(), "Stage");
    EXPECT_EQ(device.XgetControlMappedDeviceID(), 0u);
    EXPECT_EQ(device.XgetMappedPhysicalDevice(), physical);
}

TEST_F(DesignDeviceMappingTest, ADeviceMadeWithAPhysicalDeviceHearsOfItOnlyOnceItIsWhole)
{
    // The message thread relays the proxy's letters to the physical device's listeners. A
    // design device made with a physical device joins those lists in its initialisation, after
    // every constructor has run: joining in the base class's constructor let a relay reach a
    // device whose own constructors had not run (a race that the thread-checking build of the
    // tests reports), and here the device heard the first letter.
    XPhysicalDevice* physical = announce(C_first, "Stage");
    ASSERT_NE(physical, nullptr);
    StatusRecorder status;
    physical->XaddOnlineStatusChangedListener(&status);
    std::size_t markers = 0;
    auto relayed = [&] {
        // A status letter, then a local-status one: letters are delivered in order, so once the
        // recorder heard the second, every listener has had the first.
        proxies.front()->XsendActionMessage(XProxyAction_DeviceStatus);
        proxies.front()->XsendActionMessage(XProxyAction_LocalStatus);
        ++markers;
        EXPECT_TRUE(eventually([&] {
            const auto all = status.events();
            return static_cast<std::size_t>(std::count(all.begin(), all.end(), "local")) >= markers;
        }));
    };

    XCountingDevice device(physical);
    EXPECT_EQ(device.XgetMappedPhysicalDevice(), physical) << "mapped at construction";
    relayed();
    EXPECT_EQ(device.statusCalls.load(), 0) << "a device not yet whole hears nothing";

    device.XobjectInitialize();
    relayed();
    EXPECT_EQ(device.statusCalls.load(), 1);
    device.XobjectInitialize(); // listens once
    relayed();
    EXPECT_EQ(device.statusCalls.load(), 2) << "once, not twice";
    physical->XremoveOnlineStatusChangedListener(&status);
}

TEST_F(DesignDeviceMappingTest, MappingChangesFollowTheRegistry)
{
    XPhysicalDevice* first = announce(C_first, "Stage");
    XPhysicalDevice* second = announce(C_second, "Foyer");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    struct Step
    {
        const char* what;
        long long id;
        bool result;
        long long mappedAfter;
        XPhysicalDevice* attachedAfter;
    };
    const Step steps[] = {
        { "map first", static_cast<long long>(C_first), true, static_cast<long long>(C_first), first },
        { "remap first", static_cast<long long>(C_first), true, static_cast<long long>(C_first), first },
        { "map second", static_cast<long long>(C_second), true, static_cast<long long>(C_second), second },
        // An unknown ID drops the attachment first: the device ends unmapped.
        { "map unknown", 0x1234, false, 0, nullptr },
    };

    XCountingDevice device(nullptr);
    device.XobjectInitialize();
    for (const auto& step : steps)
    {
        EXPECT_EQ(device.XmapPhysicalDevice(step.id), step.result) << step.what;
        EXPECT_EQ(device.XgetMappedDeviceID(), step.mappedAfter) << step.what;
        EXPECT_EQ(device.XgetMappedPhysicalDevice(), step.attachedAfter) << step.what;
    }
    // Each mapping while attached unmapped through the virtual table first.
    EXPECT_EQ(device.unmapCalls, 3);

    // The first device went through a remap: its going tells the device nothing now.
    remove(C_first);
    EXPECT_EQ(device.destroyedCalls, 0);
}

TEST_F(DesignDeviceMappingTest, ARemapAttachesOnceSoTheDeviceHearsOfItsGoingOnce)
{
    XPhysicalDevice* physical = announce(C_first, "Stage");
    ASSERT_NE(physical, nullptr);
    XCountingDevice device(nullptr);
    device.XobjectInitialize();
    ASSERT_TRUE(device.XmapPhysicalDevice(static_cast<long long>(C_first)));
    ASSERT_TRUE(device.XmapPhysicalDevice(static_cast<long long>(C_first)));
    ASSERT_TRUE(device.XmapPhysicalDevice(static_cast<long long>(C_first)));

    remove(C_first);
    EXPECT_EQ(device.destroyedCalls, 1);
    EXPECT_EQ(XPhysicalDeviceManager::XgetInstance()->XgetDevice(static_cast<long long>(C_first)), nullptr);
    // The device forgot the physical device and its ID.
    EXPECT_FALSE(device.XisDeviceMappedAndConnected());
    EXPECT_EQ(device.XgetMappedDeviceID(), 0);
    EXPECT_EQ(device.XgetMappedPhysicalDevice(), nullptr);
}

TEST_F(DesignDeviceMappingTest, AnUnknownIDWithoutAnAttachmentKeepsTheStoredID)
{
    XCountingDevice device(nullptr);
    device.XobjectInitialize();
    const auto element = parsed(R"(<TEST_DEVICE MAPPED_DEVICE_ID="4660"/>)");
    ASSERT_TRUE(device.XloadXMLAttribute(element.get()));
    EXPECT_FALSE(device.XmapPhysicalDevice(4660));
    EXPECT_EQ(device.XgetMappedDeviceID(), 4660);
    EXPECT_EQ(device.unmapCalls, 0);

    // Once the device is in the registry, the next map attaches it and marks the design modified.
    XPhysicalDevice* physical = announce(4660, "Late");
    ASSERT_NE(physical, nullptr);
    EXPECT_FALSE(device.XisModified());
    EXPECT_TRUE(device.XmapPhysicalDevice(4660));
    EXPECT_EQ(device.XgetMappedPhysicalDevice(), physical);
    EXPECT_TRUE(device.XisModified());
}

TEST_F(DesignDeviceMappingTest, TheOnlineStateIsRememberedWhenThePhysicalDeviceGoes)
{
    XPhysicalDevice* physical = announce(C_first, "Stage");
    ASSERT_NE(physical, nullptr);
    XCountingDevice device(physical);
    device.XobjectInitialize();
    EXPECT_FALSE(device.XgetDeviceOnline());
    EXPECT_FALSE(device.XisOnline());

    // Only the flag: no heartbeat or start-up work of a real device.
    proxies.front()->XBaseProxy::XsetProxyOnlineStatus(true);
    EXPECT_TRUE(device.XisOnline());
    EXPECT_TRUE(device.XgetDeviceOnline());

    remove(C_first);
    EXPECT_FALSE(device.XisOnline());
    EXPECT_TRUE(device.XgetDeviceOnline());
}

TEST_F(DesignDeviceMappingTest, DanteQueriesAnswerTheirDefaultsWithoutADevice)
{
    XCountingDevice device(nullptr);
    EXPECT_EQ(device.XgetDanteDeviceClockServoState(), 6);
    EXPECT_TRUE(device.XgetDanteTransmitChannelMuteState(0));
    EXPECT_TRUE(device.XgetDanteReceiveChannelMuteState(0));
    EXPECT_TRUE(device.XgetDanteDeviceAvailableSRate().isEmpty());
    EXPECT_TRUE(device.XgetDanteDeviceAvailabeEnc().isEmpty());
    EXPECT_EQ(device.XgetDanteTransmitChannelNames(), nullptr);
    EXPECT_EQ(device.XgetDanteDeviceName(), "");
    EXPECT_EQ(device.XgetDanteNumOfInput(), 0);
    EXPECT_EQ(device.XgetDeviceImageName(), "device_default_png");
    EXPECT_EQ(device.XgetDeviceVendor(), "Unknown");
    EXPECT_FALSE(device.XgetDeviceMac().has_value());
    // Without a device no interface number is logged.
    const auto lines = capturedLog([&] { EXPECT_FALSE(device.XgetDanteDeviceIp(2).has_value()); });
    EXPECT_TRUE(lines.empty());
}

TEST_F(DesignDeviceMappingTest, InterfaceQueriesTakeInterfacesZeroAndOneOnly)
{
    XPhysicalDevice* physical = announce(C_first, "Stage");
    ASSERT_NE(physical, nullptr);
    XCountingDevice device(physical);
    device.XobjectInitialize();

    const struct
    {
        int interface;
        bool logged;
    } cases[] = { { 0, false }, { 1, false }, { 2, true }, { -1, true } };
    for (const auto& c : cases)
    {
        std::optional<XIPAddress> ip;
        const auto lines = capturedLog([&] { ip = device.XgetDanteDeviceIp(c.interface); });
        if (c.logged)
            EXPECT_FALSE(ip.has_value()) << c.interface;
        else
            EXPECT_EQ(ip, capturedValue([&] { return physical->XgetDanteDeviceIp(c.interface); })) << c.interface;
        const std::string line = "XBaseDevice->XgetDanteDeviceIp: Invalid interface Number " + std::to_string(c.interface);
        EXPECT_EQ(containsMessage(lines, line), c.logged) << c.interface;
    }
}

TEST_F(DesignDeviceMappingTest, ThePasswordStateIsThatOfAnOwnFamilyPhysicalDevice)
{
    XPhysicalDevice* physical = announce(C_first, "Stage");
    ASSERT_NE(physical, nullptr);
    auto* proxy = dynamic_cast<XPellanorDeviceProxy*>(proxies.front().get());
    ASSERT_NE(proxy, nullptr);
    auto* identity = dynamic_cast<XDravikDeviceID*>(proxy->XgetDeviceIDObj());
    ASSERT_NE(identity, nullptr);
    XCountingDevice device(physical);
    device.XobjectInitialize();

    const struct
    {
        const char* password;
        const char* login; // null: no login
        bool has;
        bool valid;
    } cases[] = { { "", nullptr, false, true }, { "1234", nullptr, true, false }, { "1234", "4321", true, false },
                  { "1234", "1234", true, true } };
    for (const auto& c : cases)
    {
        identity->XsetDevicePassword(juce::String(c.password));
        if (c.login != nullptr)
            proxy->XloginToDevice(c.login, false);
        EXPECT_EQ(device.XisPhysicalDeviceHasPassword(), c.has) << c.password;
        EXPECT_EQ(device.XisPhysicalDevicePasswordValid(), c.valid) << c.password << " " << (c.login ? c.login : "-");
    }
    EXPECT_EQ(device.XgetPhysicalDeviceFirmwareStatus(), dynamic_cast<XPellanorPhysicalDevice*>(physical)->XgetDeviceFirmwareStatus());

    // Unmapped, and a Dante device (firmware counts as matching, no password).
    XCountingDevice unmapped(nullptr);
    EXPECT_FALSE(unmapped.XisPhysicalDeviceHasPassword());
    EXPECT_FALSE(unmapped.XisPhysicalDevicePasswordValid());
    EXPECT_EQ(unmapped.XgetPhysicalDeviceFirmwareStatus(), 0);
    XDantePhysicalDevice dante(nullptr);
    XCountingDevice danteDevice(&dante);
    danteDevice.XobjectInitialize();
    EXPECT_EQ(danteDevice.XgetPhysicalDeviceFirmwareStatus(), 2);
    EXPECT_FALSE(danteDevice.XisPhysicalDeviceHasPassword());
}

class DanteChannelTest : public DesignDeviceMappingTest
{
protected:
    void SetUp() override
    {
        DesignDeviceMappingTest::SetUp();
        device = std::make_unique<XCountingDevice>(&dante);
        device->XobjectInitialize();
    }
    void TearDown() override
    {
        device.reset();
        DesignDeviceMappingTest::TearDown();
    }

    XRecordingDantePhysicalDevice dante;
    std::unique_ptr<XCountingDevice> device;
};

TEST_F(DanteChannelTest, TransmitChannelsOfTheNetworkAudioOutputsAreMutedBeforeAndUnmutedAfterThePush)
{
    device->addPoint(new XTestNetworkAudioIO("Out A", 0), true);
    device->addPoint(new XIO(), true); // not a network-audio point
    device->addPoint(new XTestNetworkAudioIO("Out B", 1), true);
    device->addPoint(new XTestNetworkAudioIO("In A", 0), false);

    OrvaneResultStatus status = OrvaneResultStatus_None;
    juce::String message;
    EXPECT_TRUE(device->XpushProjectPreProcessing(status, message));
    EXPECT_THAT(dante.calls, ElementsAre("mute 0 on", "mute 1 on"));
    dante.calls.clear();
    EXPECT_TRUE(device->XpushProjectPostProcessing(status, message));
    EXPECT_THAT(dante.calls, ElementsAre("mute 0 off", "mute 1 off"));
    EXPECT_EQ(status, OrvaneResultStatus_None);
    EXPECT_EQ(message, "");
}

TEST_F(DanteChannelTest, ThePushLabelsTransmitChannelsNamesReceiveChannelsAndSubscribesThem)
{
    dante.outputs = 3;
    dante.inputs = 3;
    dante.txNames[0] = "Out A"; // already so: not sent
    dante.rxNames[1] = "In B";
    device->addPoint(new XTestNetworkAudioIO("Out A", 0), true);
    device->addPoint(new XTestNetworkAudioIO("Out B", 1), true);
    device->addPoint(new XTestNetworkAudioIO("In A", 0, "Desk", "Mix L"), false);
    device->addPoint(new XTestNetworkAudioIO("In B", 1), false);

    juce::Array<XPhysicalDevice*> pushed;
    juce::String message;
    EXPECT_TRUE(device->XpushProjectToPhysicalDevice(pushed, false, false, message));
    EXPECT_THAT(dante.calls, ElementsAre("tx 1 'Out B'", "tx 2 ''", "rx 0 'In A'", "connect 0 Desk/Mix L", "clear 1", "clear 2"));
    EXPECT_EQ(message, "");

    // The skip flag leaves the Dante channels alone.
    dante.calls.clear();
    EXPECT_TRUE(device->XpushProjectToPhysicalDevice(pushed, false, true, message));
    EXPECT_TRUE(dante.calls.empty());
}

TEST_F(DanteChannelTest, ChannelCountsBeyondTheChannelListsAreBoundedByThem)
{
    // A device reporting more channels than any list holds: only the listed channels are touched.
    dante.outputs = XDanteDeviceProxy::C_maxChannels + 50;
    dante.inputs = -3;
    juce::Array<XPhysicalDevice*> pushed;
    juce::String message;
    EXPECT_TRUE(device->XpushProjectToPhysicalDevice(pushed, false, false, message));
    EXPECT_EQ(dante.calls.size(), static_cast<size_t>(XDanteDeviceProxy::C_maxChannels));
    EXPECT_EQ(dante.calls.back(), "tx " + std::to_string(XDanteDeviceProxy::C_maxChannels - 1) + " ''");
}

TEST_F(DanteChannelTest, ReadingNamesBackLabelsThePointsByTheirDanteIndex)
{
    dante.inputs = 2;
    dante.outputs = 2;
    dante.rxNames[0] = "Rx zero";
    dante.rxNames[1] = "Rx one";
    dante.txNames[0] = "Tx zero";
    dante.txNames[1] = "Tx one";
    dante.txLabels[1] = "Label one";
    auto* inOne = new XTestNetworkAudioIO("in", 1);
    auto* inFar = new XTestNetworkAudioIO("far", 5);
    auto* outZero = new XTestNetworkAudioIO("out", 0);
    auto* outOne = new XTestNetworkAudioIO("out", 1);
    device->addPoint(inOne, false);
    device->addPoint(inFar, false);
    device->addPoint(outZero, true);
    device->addPoint(outOne, true);

    int inputs = -1, outputs = -1;
    device->XupdateDanteIONamesFromPhysicalDevice(inputs, outputs);
    EXPECT_EQ(inputs, 2);
    EXPECT_EQ(outputs, 2);
    EXPECT_EQ(inOne->XgetPointLabel(), "Rx one");
    EXPECT_EQ(inFar->XgetPointLabel(), "far");
    EXPECT_EQ(outZero->XgetPointLabel(), "Tx zero");
    EXPECT_EQ(outOne->XgetPointLabel(), "Label one");
}

TEST_F(DesignDeviceMappingTest, ADeviceItsContainerDeletesLeavesThePhysicalDeviceBeforeItsDestructorsRun)
{
    // The message thread relays the proxy's letters to the mapped design devices while their
    // container deletes them on another thread. Each leaves the physical device's lists before
    // its destructors run (a relay in progress is waited for), so that no relay finds it half
    // destroyed: it used to leave only in its last destructor, after the others had run (a race
    // that the thread-checking build of the tests reports).
    XPhysicalDevice* physical = announce(C_first, "Stage");
    ASSERT_NE(physical, nullptr);
    StatusRecorder status;
    physical->XaddOnlineStatusChangedListener(&status);
    for (int round = 0; round < 20; ++round)
    {
        auto container = std::make_unique<XTestNamedContainer>();
        for (int d = 0; d < 3; ++d)
        {
            auto* device = new XCountingDevice(physical);
            device->XobjectInitialize();
            container->XaddChild(device);
        }
        for (int letter = 0; letter < 40; ++letter)
            proxies.front()->XsendActionMessage(XProxyAction_DeviceStatus);
        container.reset();
    }
    // Every letter reached the listener that stayed; the deleted devices are in no list.
    // The broadcaster's list changes only under the message-thread lock (the message thread
    // reads it while it delivers).
    ActionRecorder marker;
    {
        const XMessageThreadLock lock(nullptr);
        proxies.front()->addActionListener(&marker);
    }
    proxies.front()->XsendActionMessage(XProxyAction_LocalStatus);
    marker.untilMarker("f");
    {
        const XMessageThreadLock lock(nullptr);
        proxies.front()->removeActionListener(&marker);
    }
    EXPECT_EQ(status.until("local").size(), 20u * 40u);
    physical->XremoveOnlineStatusChangedListener(&status);
}

TEST_F(DesignDeviceMappingTest, ANonDanteDeviceReadsNoNamesBackAndConfiguresNoChannels)
{
    XPhysicalDevice* physical = announce(C_first, "Stage");
    ASSERT_NE(physical, nullptr);
    XCountingDevice device(physical);
    device.XobjectInitialize();
    int inputs = -1, outputs = -1;
    XLogger::C_CurrentLogLevel = XLOG_WARNING;
    const auto lines = capturedLog([&] { device.XupdateDanteIONamesFromPhysicalDevice(inputs, outputs); });
    XLogger::C_CurrentLogLevel = XLOG_ERROR;
    EXPECT_EQ(lines, std::vector<LoggedLine>({ { "WARNING", "XDravikBaseDevice::XupdateDanteIONamesFromPhysicalDevice: NON Dante device called. Ignored" } }));
    EXPECT_EQ(inputs, -1);
    EXPECT_EQ(outputs, -1);
}
} // namespace
