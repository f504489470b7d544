#pragma once
// The own family's proxies beside a device built on the class library's service, over real
// sockets in the test's network namespace: the device is a service of its own with the
// settings' identity, the engine's side is the program-wide service as a client whose device
// listener is a proxy manager.
#include "../../core/net/DravikServiceTestSupport.h"

#include "JuceMessageLoop.h"

#include "definitions/XDefinitionLibraryManager.h"
#include "proxies/XDravikDeviceProxyManager.h"
#include "proxies/XProxyObjects.h"
#include "proxies/XProxyProcessorPool.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace dravik::test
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
        deviceService->XaddControlCommandListener(&control);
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

    /** Starts both sides and waits until the device's proxy is online with its information. */
    XDravikDeviceProxy* discoveredProxy()
    {
        startOwnDevice();
        startManagedClient();
        XDravikDeviceProxy* proxy = nullptr;
        eventually([&] {
            proxy = managed->XgetDravikDeviceProxy(static_cast<long long>(C_deviceID));
            return proxy != nullptr && proxy->XgetDeviceName() == "Hall" && proxy->XgetProxyOnlineStatus();
        }, std::chrono::milliseconds(6000));
        return proxy != nullptr && proxy->XgetProxyOnlineStatus() ? proxy : nullptr;
    }
};
} // namespace dravik::test
