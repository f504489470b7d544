// The own family's proxy manager behind a real client service, beside a device built on the
// class library's service in the same network namespace: the device's heartbeat makes the proxy
// its model definition names, its information takes it online, a WAN query that changes the
// identity is announced, and the device that stops goes offline on the stepped tick.
#include "DravikProxyNetSupport.h"
#include "foundation/XMessageThreadLock.h"

using namespace dravik::test;

namespace
{
TEST_F(DravikProxyDiscovery, TheDevicesHeartbeatMakesItsProxyWhichGoesOfflineWhenTheDeviceStops)
{
    auto& device = startOwnDevice();
    startManagedClient();

    XDravikDeviceProxy* proxy = nullptr;
    ASSERT_TRUE(eventually([&] {
        proxy = managed->XgetDravikDeviceProxy(static_cast<long long>(C_deviceID));
        // The manager files the proxy under its name just after the name reaches the proxy.
        return proxy != nullptr && proxy->XgetDeviceName() == "Hall" && proxy->XgetProxyOnlineStatus()
            && managed->XgetDravikDeviceProxy(juce::String("Hall")) == proxy;
    }, 6000ms));
    EXPECT_NE(dynamic_cast<XDravikDSPDeviceProxy*>(proxy), nullptr);
    EXPECT_EQ(proxy->XgetDeviceModelName(), "DRAVIK MOSK1");
    EXPECT_EQ(proxy->XgetDeviceIPAddressString(), "127.0.0.1");
    EXPECT_EQ(managed->XgetDravikDeviceProxy(juce::String("Hall")), proxy);

    // The device is renamed behind the proxy's back; the WAN information query finds it out
    // and tells the proxy's listeners, whatever the device's ID.
    // A change broadcaster's listener list belongs to the message thread, which is running.
    ChangeCounter changes;
    {
        const XMessageThreadLock lock(nullptr);
        proxy->addChangeListener(&changes);
    }
    own->XsetDeviceName("Gallery");
    device.XupdateSystemDeviceInfoMessage();
    EXPECT_TRUE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_QueryWANInfo));
    EXPECT_EQ(proxy->XgetDeviceName(), "Gallery");
    EXPECT_TRUE(eventually([&] { return changes.count.load() >= 1; }));
    {
        const XMessageThreadLock lock(nullptr);
        proxy->removeChangeListener(&changes);
    }

    device.XstopService();
    device.stopThread(3000);
    startedServices.erase(std::find(startedServices.begin(), startedServices.end(), &device));
    device.XstopClient();

    // Answered as a WAN device, it is given ten ticks more than the offline tolerance of 3:
    // the 14th tick without heartbeat takes it offline.
    EXPECT_TRUE(proxy->XisWanBasedDevice());
    tick(13);
    EXPECT_TRUE(proxy->XgetProxyOnlineStatus());
    tick();
    EXPECT_FALSE(proxy->XgetProxyOnlineStatus());
    EXPECT_EQ(managed->XgetDravikDeviceProxy(static_cast<long long>(C_deviceID)), proxy);
}
} // namespace

namespace
{
TEST_F(DravikProxyDiscovery, AFallingInformationUpdatedBitFetchesTheDevicesNewInformation)
{
    XDravikDeviceProxy* proxy = discoveredProxy();
    ASSERT_NE(proxy, nullptr);
    own->XsetDeviceName("Gallery");
    deviceService->XupdateSystemDeviceInfoMessage();

    const unsigned int word = proxy->XgetDeviceStatusFlag();
    proxy->XsetDeviceIDStatusFlag(word | DEVICE_STATUS_INFO_UPDATED);
    proxy->XsetDeviceIDStatusFlag(word & ~DEVICE_STATUS_INFO_UPDATED);

    // The reply comes back through the manager, which updates the proxy and its name.
    EXPECT_EQ(proxy->XgetDeviceName(), "Gallery");
    EXPECT_EQ(managed->XgetDravikDeviceProxy(juce::String("Gallery")), proxy);
    EXPECT_EQ(managed->XgetDravikDeviceProxy(juce::String("Hall")), nullptr);
}
} // namespace
