// A physical device reads its device's state from the proxy it wraps and relays the proxy's
// status letters to its listeners on the message thread, once per real change: what was set
// through the device itself is not echoed back, and its end is told exactly once.
#include "RegistryTestSupport.h"

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>

using namespace dravik::test;
using testing::ElementsAre;
using testing::IsEmpty;

namespace
{
class PhysicalDevice : public RegistryTest
{
protected:
    void SetUp() override
    {
        RegistryTest::SetUp();
        proxy = proxyOfClass(300007, 0x001DC1000101ULL, "Stage");
        ASSERT_NE(proxy, nullptr);
    }
    void TearDown() override
    {
        device.reset();
        proxy.reset();
        RegistryTest::TearDown();
    }
    void makeDevice()
    {
        device = makeMessageLocked<XPhysicalDevice>(proxy.get());
        device->XaddOnlineStatusChangedListener(&status);
    }
    /** A status-word letter: once the listener heard it, every letter before it was relayed. */
    std::vector<std::string> relayed()
    {
        proxy->XsendActionMessage(XProxyAction_DeviceStatus);
        return status.until("status");
    }

    MessageLocked<XDeviceProxy> proxy;
    MessageLocked<XPhysicalDevice> device;
    StatusRecorder status;
};
} // namespace

TEST_F(PhysicalDevice, WithoutProxyEveryGetterAnswersItsDefault)
{
    XPhysicalDevice bare(nullptr);
    bool ahead = true;
    EXPECT_EQ(bare.XgetDeviceID(), 0u);
    EXPECT_EQ(bare.XgetDeviceIDObj(), nullptr);
    EXPECT_EQ(bare.XgetDeviceName(), "");
    EXPECT_FALSE(bare.XgetDeviceMac().has_value());
    EXPECT_FALSE(bare.XisDeviceOnline());
    EXPECT_FALSE(bare.XisDeviceRTCError(ahead));
    EXPECT_FALSE(ahead);
    EXPECT_EQ(bare.XgetNetworkViewGUIObjectID(), 410000);
    EXPECT_EQ(bare.XgetDeviceImageName(), "device_default_png");
    EXPECT_EQ(bare.XgetDeviceVendor(), "Unknown");
    EXPECT_EQ(bare.XisDeviceReady(), OrvaneDeviceReadyStatus_NotReady);
    bare.XsetDeviceReadyStatus(OrvaneDeviceReadyStatus_3);
    EXPECT_EQ(bare.XisDeviceReady(), OrvaneDeviceReadyStatus_NotReady);
}

TEST_F(PhysicalDevice, ReadsIdentityFromTheProxyAtTheTimeOfTheCall)
{
    makeDevice();
    EXPECT_EQ(device->XgetDeviceID(), 0x001DC1000101ULL);
    EXPECT_EQ(device->XgetDeviceModel(), "DRAVIK MOSK1");
    proxy->XsetDeviceName("Renamed");
    EXPECT_EQ(device->XgetDeviceName(), "Renamed");
    EXPECT_EQ(device->XgetNetworkViewGUIObjectID(), proxy->XgetNetworkViewGUIObjectID());
}

TEST_F(PhysicalDevice, GoingOfflineIsToldOnceAndARepeatedLetterIsNot)
{
    proxy->XsetProxyOnlineStatus(true);
    makeDevice();
    EXPECT_TRUE(device->XisDeviceOnline());

    proxy->XsetProxyOnlineStatus(false);
    proxy->XsendActionMessage(XProxyAction_OnlineStatus);
    EXPECT_THAT(relayed(), ElementsAre("online 0"));
    EXPECT_FALSE(device->XisDeviceOnline());
}

TEST_F(PhysicalDevice, AReadyStatusSetThroughTheDeviceIsNotEchoedOneSetOnTheProxyIs)
{
    makeDevice();
    device->XsetDeviceReadyStatus(OrvaneDeviceReadyStatus_3);
    EXPECT_EQ(proxy->XisDeviceReady(), OrvaneDeviceReadyStatus_3);
    EXPECT_THAT(relayed(), IsEmpty());

    proxy->XsetDeviceReadyStatus(OrvaneDeviceReadyStatus_Ready);
    proxy->XsendActionMessage(XProxyAction_LocalStatus);
    EXPECT_THAT(status.until("local"), ElementsAre("status", "ready 1"));
}

TEST_F(PhysicalDevice, StatusLettersReachTheirHandlers)
{
    makeDevice();
    for (auto type : { XProxyAction_LocalStatus, XProxyAction_TCPTestResult, XProxyAction_UDPTestResult,
                       XProxyAction_DSPConfiguration })
        proxy->XsendActionMessage(type);
    EXPECT_THAT(relayed(), ElementsAre("local", "test", "test"));
}

TEST_F(PhysicalDevice, TheNameLetterRenamesTheComponent)
{
    makeDevice();
    proxy->XsetDeviceName("Foyer");
    relayed();
    EXPECT_EQ(device->XgetComponentName(), "Foyer");
}

TEST_F(PhysicalDevice, DeletingTheDeviceTellsItsListenersOnceAndLeavesTheProxy)
{
    makeDevice();
    device.reset();
    EXPECT_THAT(status.events(), ElementsAre("destroyed"));
    // Letters sent after the device is gone reach nobody.
    proxy->XsendActionMessage(XProxyAction_DeviceStatus);
    // The proxy's listener list changes only under the message-thread lock: the message
    // thread walks it while it delivers.
    ActionRecorder marker;
    XProxyManagerSupport::XunderMessageLock([&] { proxy->addActionListener(&marker); });
    proxy->XsendActionMessage(XProxyAction_LocalStatus);
    marker.untilMarker("f");
    EXPECT_THAT(status.events(), ElementsAre("destroyed"));
    XProxyManagerSupport::XunderMessageLock([&] { proxy->removeActionListener(&marker); });
}

TEST_F(PhysicalDevice, AnOwnerOutsideTheRegistryDeletesItOnlyBetweenTwoRelays)
{
    // The message thread relays the proxy's letters to the device while its owner deletes it
    // on another thread. Deleted under the message-thread lock, it goes once the relay in
    // progress is over; deleted plainly, it went in the middle of it (the listener below saw
    // its destructors run while it was being called from the device).
    std::atomic<bool> gone { false };
    class XWatchedDevice : public XPhysicalDevice
    {
    public:
        XWatchedDevice(XDeviceProxy* p, std::atomic<bool>& g) : XPhysicalDevice(p), flag(g) {}
        ~XWatchedDevice() override { flag = true; }

    private:
        std::atomic<bool>& flag;
    };
    class XHeldRelay : public StatusRecorder
    {
    public:
        explicit XHeldRelay(std::atomic<bool>& g) : flag(g) {}
        void XdeviceStatusFlagChangedHandler(XComponent* component) override
        {
            inside = true;
            EXPECT_TRUE(eventually([&] { return deleting.load(); }));
            // What must not happen: the device going while it calls this listener.
            goneInside = eventually([&] { return flag.load(); }, std::chrono::milliseconds(300));
            StatusRecorder::XdeviceStatusFlagChangedHandler(component);
        }
        std::atomic<bool> inside { false }, deleting { false }, goneInside { false };

    private:
        std::atomic<bool>& flag;
    };

    XHeldRelay held(gone);
    // Made under the lock too: it joins the proxy's listener list as it is made.
    XWatchedDevice* watched = nullptr;
    auto make = [&] { watched = new XWatchedDevice(proxy.get(), gone); };
    if (! XProxyManagerSupport::XunderMessageLock(make))
        make();
    watched->XaddOnlineStatusChangedListener(&held);
    proxy->XsendActionMessage(XProxyAction_DeviceStatus);
    ASSERT_TRUE(eventually([&] { return held.inside.load(); }));
    held.deleting = true;
    XProxyManagerSupport::XdeleteUnderMessageLock(watched);
    EXPECT_TRUE(gone.load());
    EXPECT_FALSE(held.goneInside.load()) << "deleted in the middle of a relay";
    EXPECT_THAT(held.events(), ElementsAre("status", "destroyed"));
}

TEST_F(PhysicalDevice, AttachingADanteProxyIsToldAlsoWhenItIsNone)
{
    makeDevice();
    device->XsetDanteAuxDeviceProxy(nullptr);
    EXPECT_FALSE(device->XhasDanteProxy());
    EXPECT_THAT(status.events(), ElementsAre("dante"));
}

TEST_F(PhysicalDevice, CloningIsRefused)
{
    makeDevice();
    XPhysicalDevice other(nullptr);
    const auto lines = capturedLog([&] { device->XobjectClone(&other, false); });
    EXPECT_THAT(lines, ElementsAre(errorLine("XPhysicalDevice::XobjectClone: Does NOT support object clone for Physical Device!")));
}
