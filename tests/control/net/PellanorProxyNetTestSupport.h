#pragma once
// The Pellanor proxies and their manager against a simulated device on loopback: the program's
// Pellanor service started as the control engine starts it (clients and UDP servers), the
// definition libraries of the program loaded, the manager listening, and a simulated device of
// model "PELLANOR DSP8" named "Foyer" that sends real heartbeats and device information to the
// service's UDP port. The network tick is stepped by the test and a message loop runs for the
// notifications that need the message thread.
#include "PellanorDeviceSim.h"
#include "PellanorPeer.h"
#include "PellanorServiceTestSupport.h"
#include "ProxyTestSupport.h"

#include "definitions/XDefinitionLibraryManager.h"
#include "foundation/XLogger.h"
#include "identity/XPellanorDeviceID.h"
#include "network/XBroadcastAddress.h"
#include "proxies/XPellanorDeviceProxyManager.h"
#include "service/XPellanorService.h"
#include "setting/XSystemSetting.h"

#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace dravik::test
{
/** Records what the manager tells of its proxies, in order. */
class ProxyEvents : public XProxyListener
{
public:
    void XproxyAddedHandler(XBaseProxy* proxy) override { add("added", proxy); }
    void XproxyRemovedHandler(XBaseProxy* proxy) override { add("removed", proxy); }
    void XproxyUpdatedHandler(XBaseProxy* proxy) override { add("updated", proxy); }

    std::vector<std::pair<std::string, XBaseProxy*>> events() const
    {
        const std::lock_guard<std::mutex> guard(lock);
        return recorded;
    }
    size_t count() const { return events().size(); }

private:
    void add(const std::string& what, XBaseProxy* proxy)
    {
        const std::lock_guard<std::mutex> guard(lock);
        recorded.emplace_back(what, proxy);
    }

    mutable std::mutex lock;
    std::vector<std::pair<std::string, XBaseProxy*>> recorded;
};

class PellanorProxyNetTest : public ProxyTickTest
{
protected:
    void SetUp() override
    {
        ProxyTickTest::SetUp();
        messageLoop = std::make_unique<JuceMessageLoop>();
        XBroadcastAddress::XsetBroadcastOverride(XBroadcastAddress::C_loopbackBroadcast);
        settings = XSystemSetting::XgetInstance();
        // Set before any network thread starts: they read it without a lock.
        settings->m_offlineTolerance = offlineTolerance;
        auto* identity = new XPellanorDeviceID();
        settings->XinitializeSystemDevice(identity, C_ownMacText, "127.0.0.1", juce::StringArray("127.0.0.1"));
        // No own addresses: a request to every device leaves as one datagram, so they can be counted.
        settings->m_ownIPList.clear();
        ASSERT_TRUE(XDefinitionLibraryManager::XgetInstance()->XinitLibraries(OrvaneLibraryMode_ControlEngine));

        sim = std::make_unique<PellanorDeviceSim>("127.0.0.1");
        ASSERT_TRUE(sim->listening());
        sim->describe(device);
        device.XsetDeviceName("Foyer");
        device.XsetDeviceModelName("PELLANOR DSP8");
        device.XsetDeviceVersion("3.2.0");

        service = XPellanorService::XgetInstance();
        service->XsetBusyRetryDelay(50);
        // Added before the manager, so it hears each event after the manager has handled it.
        service->XaddDeviceServiceListener(&heard);
        service->XstartClient();
        juce::Array<int> failed;
        ASSERT_TRUE(service->XstartService(identity, false, false, failed));

        manager = XPellanorDeviceProxyManager::XgetInstance();
        manager->XaddPellanorProxyAddedListener(&proxies);
        manager->XaddPellanorProxyRemovedListener(&proxies);
        manager->XstartService(OrvaneDSPDeviceProxyBehaviour_PartialRead);
    }

    void TearDown() override
    {
        if (manager != nullptr)
            manager->XstopService();
        XPellanorDeviceProxyManager::XclearInstance();
        if (service != nullptr)
        {
            service->XremoveDeviceServiceListener(&heard);
            service->XstopService();
            service->XstopClient();
        }
        sim.reset();
        XPellanorMessage::XsetSystemDevice(nullptr);
        XBroadcastAddress::XsetBroadcastOverride({});
        ProxyTickTest::TearDown();
        messageLoop.reset();
        XLogger::C_CurrentLogLevel = XLOG_ERROR;
    }

    uint64_t deviceID() const { return sim->deviceID(); }
    pellanor::Mac mac() const { return sim->mac; }

    /** Sends a heartbeat of the device with the status word and waits until the manager has
        handled it. */
    void heartbeat(uint16_t status = 0)
    {
        const size_t before = heardCount("heartbeat ");
        ASSERT_TRUE(udp.broadcast(pellanor::C_udpPort,
                                  pellanor::cpuFrame(PellanorCPU_Heartbeat, mac(), 0, status)));
        ASSERT_TRUE(eventually([&] { return heardCount("heartbeat ") > before; }));
    }

    /** Sends the record as the device's information and waits until the manager has handled it. */
    void deviceInfo(const XPellanorDeviceID& record)
    {
        const size_t before = heardCount("info ");
        ASSERT_TRUE(udp.broadcast(pellanor::C_udpPort, pellanor::deviceInfoFrame(record, mac())));
        ASSERT_TRUE(eventually([&] { return heardCount("info ") > before; }));
    }

    /** The proxy of the simulated device, made from its information. */
    XPellanorDeviceProxy* onlineProxy()
    {
        deviceInfo(device);
        auto* proxy = manager->XgetPellanorDeviceProxy(static_cast<long long>(deviceID()));
        EXPECT_NE(proxy, nullptr);
        return proxy;
    }

    size_t heardCount(const std::string& prefix)
    {
        size_t count = 0;
        for (const auto& event : heard.events())
            if (event.rfind(prefix, 0) == 0)
                ++count;
        return count;
    }

    /** The device-information requests the device received. */
    size_t infoRequests()
    {
        size_t count = 0;
        for (const auto& frame : sim->datagrams())
            if (frame.command == PellanorCPU_DeviceInfoRequest)
                ++count;
        return count;
    }

    /** The ticks a device stays online without heartbeat; a case that waits many ticks sets it
        in its constructor. */
    int offlineTolerance = 3;
    std::unique_ptr<JuceMessageLoop> messageLoop;
    XSystemSetting* settings = nullptr;
    std::unique_ptr<PellanorDeviceSim> sim;
    XPellanorDeviceID device;
    XPellanorService* service = nullptr;
    XPellanorDeviceProxyManager* manager = nullptr;
    PellanorDeviceRecorder heard;
    ProxyEvents proxies;
    pellanor::UdpSender udp;
};
} // namespace dravik::test
