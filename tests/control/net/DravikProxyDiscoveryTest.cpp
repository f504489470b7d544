// The own family's proxy manager behind a real client service, beside a device built on the
// program-wide service in the same network namespace: the device's heartbeat makes the proxy
// its model definition names, its information takes it online, a WAN query that changes the
// identity is announced, and the device that stops goes offline on the stepped tick.
#include "../../core/net/DravikServiceTestSupport.h"

#include "JuceMessageLoop.h"

#include "definitions/XDefinitionLibraryManager.h"
#include "proxies/XDravikDeviceProxyManager.h"
#include "proxies/XProxyObjects.h"
#include "proxies/XProxyProcessorPool.h"

#include <gtest/gtest.h>

using namespace dravik::test;

namespace
{
class ChangeCounter : public juce::ChangeListener
{
public:
    void changeListenerCallback(juce::ChangeBroadcaster*) override { ++count; }
    std::atomic<int> count { 0 };
};

class DravikProxyDiscovery : public DravikServiceTest
{
protected:
    void SetUp() override
    {
        DravikServiceTest::SetUp();
        own->XsetDeviceModelName("DRAVIK MOSK1");
        settings->m_offlineTolerance = 3;
        XregisterProxyObjects();
        capturedLog([] { XDefinitionLibraryManager::XgetInstance()->XinitLibraries(OrvaneLibraryMode_ControlEngine); });
    }
    void TearDown() override
    {
        for (auto* service : startedServices)
        {
            service->XstopService();
            service->stopThread(3000);
            service->XstopClient();
        }
        startedServices.clear();
        XDravikService::XgetInstance()->XremoveDeviceServiceListener(managed.get());
        managed.reset();
        deviceService.reset();
        XProxyProcessorPool::XclearInstance();
        XDefinitionLibraryManager::XgetInstance()->XcleanupLibraries();
        DravikServiceTest::TearDown();
    }

    /** The device: a service of its own with the settings' identity, servers and heartbeat. */
    XDravikService& startOwnDevice()
    {
        deviceService = std::make_unique<XDravikService>();
        deviceService->XstartClient();
        juce::Array<int> failed;
        EXPECT_TRUE(deviceService->XstartService(own, true, false, true, true, failed));
        deviceService->startThread();
        startedServices.push_back(deviceService.get());
        return *deviceService;
    }

    /** The engine's side: the program-wide service as a client (device-information queries
        on), whose device listener is the manager, as the engine starts them. */
    void startManagedClient()
    {
        unsigned char mac[6] = {};
        XUtility::XconvertStringToMacAddress(C_clientMac, mac);
        clientIdentity.XsetDeviceMac(mac);
        clientIdentity.XsetDeviceID(C_clientID);
        auto& engine = *XDravikService::XgetInstance();
        engine.XaddDeviceServiceListener(managed.get());
        engine.XstartClient();
        juce::Array<int> failed;
        ASSERT_TRUE(engine.XstartService(&clientIdentity, false, true, false, false, failed));
        engine.startThread();
        startedServices.push_back(&engine);
    }

    JuceMessageLoop loop;
    std::unique_ptr<XDravikService> deviceService;
    std::unique_ptr<XDravikDeviceProxyManager> managed = std::make_unique<XDravikDeviceProxyManager>();
};

TEST_F(DravikProxyDiscovery, TheDevicesHeartbeatMakesItsProxyWhichGoesOfflineWhenTheDeviceStops)
{
    auto& device = startOwnDevice();
    startManagedClient();

    XDravikDeviceProxy* proxy = nullptr;
    ASSERT_TRUE(eventually([&] {
        proxy = managed->XgetDravikDeviceProxy(static_cast<long long>(C_deviceID));
        return proxy != nullptr && proxy->XgetDeviceName() == "Hall" && proxy->XgetProxyOnlineStatus();
    }, 6000ms));
    EXPECT_NE(dynamic_cast<XDravikDSPDeviceProxy*>(proxy), nullptr);
    EXPECT_EQ(proxy->XgetDeviceModelName(), "DRAVIK MOSK1");
    EXPECT_EQ(proxy->XgetDeviceIPAddressString(), "127.0.0.1");
    EXPECT_EQ(managed->XgetDravikDeviceProxy(juce::String("Hall")), proxy);

    // The device is renamed behind the proxy's back; the WAN information query finds it out
    // and tells the proxy's listeners, whatever the device's ID.
    ChangeCounter changes;
    proxy->addChangeListener(&changes);
    own->XsetDeviceName("Gallery");
    device.XupdateSystemDeviceInfoMessage();
    EXPECT_TRUE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_QueryWANInfo));
    EXPECT_EQ(proxy->XgetDeviceName(), "Gallery");
    EXPECT_TRUE(eventually([&] { return changes.count.load() >= 1; }));
    proxy->removeChangeListener(&changes);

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
