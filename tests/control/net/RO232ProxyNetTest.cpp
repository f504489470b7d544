// The RO232 gateway proxies and their manager against a simulated gateway on UDP port 1500 of
// the case's own network namespace: a discovery answer makes the proxy, the configuration
// command sends the 40-byte record followed by a discovery 100 ms later, and the proxy goes
// offline on the 14th tick without an answer. The saved-list proxies are made and removed
// offline, and a removal waits for what runs on the proxy.
#include "RO232Gateway.h"

#include "../proxies/ProxyTestSupport.h"
#include "PellanorProxyNetTestSupport.h"

#include "proxies/XIP232DeviceProxyManager.h"
#include "setting/XSystemSetting.h"

#include <gmock/gmock.h>

using namespace dravik::test;
using namespace std::chrono_literals;
using testing::Contains;
using testing::ElementsAre;

namespace
{
constexpr uint64_t C_gatewayID = 0x001A2B3C4D5Eull;

class RO232ProxyNet : public ProxyTickTest
{
protected:
    void SetUp() override
    {
        ProxyTickTest::SetUp();
        messageLoop = std::make_unique<JuceMessageLoop>();
        XBroadcastAddress::XsetBroadcastOverride(XBroadcastAddress::C_loopbackBroadcast);
        XSystemSetting::XgetInstance()->m_offlineTolerance = 3;
        manager = XIP232DeviceProxyManager::XgetInstance();
        manager->XaddRO232ProxyAddedListener(&proxies);
        manager->XaddRO232ProxyRemovedListener(&proxies);
    }
    void TearDown() override
    {
        XIP232DeviceProxyManager::XclearInstance();
        if (service != nullptr)
        {
            service->XstopClient();
            service->XstopService();
            service->stopThread(5000);
        }
        XIP232Service::XclearInstance();
        XIP232DeviceID::XclearAdapterPassword();
        XBroadcastAddress::XsetBroadcastOverride("");
        ProxyTickTest::TearDown();
        messageLoop.reset();
        XLogger::C_CurrentLogLevel = XLOG_ERROR;
    }

    void startService()
    {
        service = XIP232Service::XgetInstance();
        manager->XstartService();
        ASSERT_TRUE(service->XstartService(nullptr));
        ASSERT_TRUE(service->XstartClient());
        service->startThread();
    }

    XIP232DeviceProxy* proxy() { return manager->XgetRO232DeviceProxy(static_cast<long long>(C_gatewayID)); }

    static XIP232DeviceID* gatewayRecord(uint16_t port)
    {
        auto* id = new XIP232DeviceID();
        const unsigned char mac[6] = { 0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E };
        id->XsetDeviceMac(mac);
        id->XsetDeviceID(C_gatewayID);
        id->XsetDevicePort(port);
        return id;
    }

    static size_t count(const std::vector<std::string>& messages, const std::string& message)
    {
        return static_cast<size_t>(std::count(messages.begin(), messages.end(), message));
    }

    std::unique_ptr<JuceMessageLoop> messageLoop;
    XIP232Service* service = nullptr;
    XIP232DeviceProxyManager* manager = nullptr;
    ProxyEvents proxies;
    ActionRecorder actions;
};
} // namespace

TEST_F(RO232ProxyNet, AGatewayIsFoundConfiguredAndGoesOfflineOnTheFourteenthTickWithoutAnswer)
{
    Gateway gateway;
    ASSERT_TRUE(gateway.bound);
    startService();
    ASSERT_TRUE(eventually([&] { return gateway.count(C_discovery) >= 1; }));

    ASSERT_TRUE(gateway.broadcast(replyRecord(0x5E, 4001)));
    ASSERT_TRUE(eventually([&] { return proxy() != nullptr && proxy()->XgetProxyOnlineStatus(); }));
    auto* found = proxy();
    found->addActionListener(&actions);
    EXPECT_EQ(found->XgetDevicePort(), 4001);
    EXPECT_EQ(found->XisDeviceReady(), OrvaneDeviceReadyStatus_Ready);
    EXPECT_TRUE(eventually([&] { return proxies.count() == 1; }));
    EXPECT_EQ(proxies.events()[0], std::make_pair(std::string("added"), static_cast<XBaseProxy*>(found)));

    // Configuration: the record, then a discovery 100 ms later; the proxy's own record waits
    // for the gateway's answer.
    ASSERT_TRUE(XIP232DeviceID::XsetAdapterPassword("135790"));
    const size_t before = gateway.requests().size();
    // Measured from the command, not from the record's arrival: the gateway's thread may read
    // the record late on a loaded machine, the discovery can never come sooner than the wait.
    const auto commanded = std::chrono::steady_clock::now();
    EXPECT_TRUE(found->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_ConfigSerialGateway,
                                             juce::var(gatewayRecord(5000))));
    ASSERT_TRUE(eventually([&] { return gateway.requests().size() >= before + 2; }));
    auto arrivals = gateway.requests();
    EXPECT_EQ(arrivals[before].bytes.substr(0, 12), std::string("\x00\x1A\x2B\x3C\x4D\x5E", 6) + "135790");
    EXPECT_EQ(arrivals[before + 1].bytes, C_discovery);
    EXPECT_GE(arrivals[before + 1].at - commanded, 100ms);
    EXPECT_EQ(found->XgetDevicePort(), 4001);

    // Anything but an RO232 record sends nothing.
    EXPECT_FALSE(found->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_ConfigSerialGateway,
                                              juce::var("port 5000")));
    EXPECT_EQ(gateway.requests().size(), before + 2);

    ASSERT_TRUE(gateway.broadcast(replyRecord(0x5E, 5000)));
    ASSERT_TRUE(eventually([&] { return found->XgetDevicePort() == 5000; }));
    // The record is taken over before the answer counts as heard: the manager's use of the
    // proxy ends only after both, and a tick before that would be undone by the answer.
    ASSERT_TRUE(found->XwaitForRunningCommands(static_cast<int>(scaled(C_WaitLimit).count())));

    tick(13);
    EXPECT_TRUE(found->XgetProxyOnlineStatus());
    tick();
    EXPECT_FALSE(found->XgetProxyOnlineStatus());
    EXPECT_EQ(found->XisDeviceReady(), OrvaneDeviceReadyStatus_Ready) << "the status follows the answers only";
    found->XsendActionMessage(XProxyAction_PhysicalDeviceAdded);
    EXPECT_EQ(count(actions.untilMarker("P"), "O"), 1u) << "went offline";
    EXPECT_EQ(proxies.count(), 1u);
}

TEST_F(RO232ProxyNet, SavedListProxiesAreMadeAndRemovedOnlyWhileOffline)
{
    XLogger::C_CurrentLogLevel = XLOG_WARNING;
    std::unique_ptr<XIP232DeviceID> saved(gatewayRecord(4001));
    const std::string id = std::to_string(C_gatewayID);
    manager->XcreateOfflineDeviceProxy(C_gatewayID, saved.get());
    auto* made = proxy();
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(made->XgetProxyOnlineStatus());
    EXPECT_EQ(made->XisDeviceReady(), OrvaneDeviceReadyStatus_NotReady);
    EXPECT_EQ(manager->XgetRO232DeviceIDObj(static_cast<long long>(C_gatewayID)), made->XgetDeviceIDObj());

    // Online (an answer): refused.
    manager->XIP232DeviceInfoReceived(C_gatewayID, saved.get(), true);
    auto lines = capturedLog([&] { EXPECT_FALSE(manager->XremoveOfflineProxy(C_gatewayID)); });
    EXPECT_THAT(lines, ElementsAre(LoggedLine { "WARNING", "XIP232DeviceProxyManager::XremoveOfflineProxy: Device is ONLINE! Device ID:" + id }));

    manager->XsetDeviceProxyOffline(C_gatewayID);
    EXPECT_TRUE(manager->XremoveOfflineProxy(C_gatewayID));
    EXPECT_EQ(proxy(), nullptr);
    const auto events = proxies.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].first, "added");
    EXPECT_EQ(events[1].first, "removed");

    lines = capturedLog([&] { EXPECT_FALSE(manager->XremoveOfflineProxy(C_gatewayID)); });
    EXPECT_THAT(lines, ElementsAre(LoggedLine { "WARNING", "XIP232DeviceProxyManager::XremoveOfflineProxy: Device Not found! Device ID:" + id }));
}

TEST_F(RO232ProxyNet, WithoutAMessageLoopANewProxyIsToldToNobody)
{
    // The additions are told holding the message-thread lock, which no thread gains without a
    // message loop.
    messageLoop.reset();
    ASSERT_EQ(juce::MessageManager::getInstanceWithoutCreating(), nullptr);
    std::unique_ptr<XIP232DeviceID> saved(gatewayRecord(4001));
    manager->XcreateOfflineDeviceProxy(C_gatewayID, saved.get());
    ASSERT_NE(proxy(), nullptr);
    EXPECT_EQ(proxies.count(), 0u);
}

TEST_F(RO232ProxyNet, AProxyIsNotDeletedWhileACommandRunsOnIt)
{
    std::unique_ptr<XIP232DeviceID> saved(gatewayRecord(4001));
    manager->XcreateOfflineDeviceProxy(C_gatewayID, saved.get());
    auto* made = proxy();
    ASSERT_NE(made, nullptr);
    made->XremoteCommandStarted(); // a command on a worker

    std::atomic<bool> removed { false };
    std::thread remover([&] { removed = manager->XremoveOfflineProxy(C_gatewayID); });
    // Announced at once, deleted only after the command.
    ASSERT_TRUE(eventually([&] { return proxies.count() == 2; }));
    EXPECT_FALSE(removed.load());
    EXPECT_EQ(made->XgetRunningCommandCount(), 1);
    const auto lines = capturedLog([&] {
        made->XremoteCommandEnded();
        remover.join();
    });
    EXPECT_TRUE(removed.load());
    EXPECT_TRUE(lines.empty());
}

TEST_F(RO232ProxyNet, AProxyWithoutAnRO232RecordAnswersTheDefaults)
{
    XIP232DeviceProxy plain(new XDeviceID());
    EXPECT_EQ(plain.XgetDeviceOperatingMode(), 1);
    EXPECT_EQ(plain.XgetDeviceBaudRate(), 600u);
    EXPECT_EQ(plain.XgetDeviceCommParam(), 3);
    EXPECT_EQ(plain.XgetDevicePort(), 0);
    EXPECT_EQ(plain.XgetDeviceTargetPort(), 0);
    EXPECT_EQ(plain.XgetRO232VersionStatus(), 0);
    EXPECT_EQ(plain.XgetDeviceTargetIPString(), "0.0.0.0");
    EXPECT_EQ(plain.XgetDeviceImageName(), "device_ro232_png");
}

TEST_F(RO232ProxyNet, TheManagerIsFreeWhileItWaitsForTheMessageThreadToAnnounceAProxy)
{
    Gate busy;
    juce::MessageManager::callAsync([&] { busy.wait(); });
    ASSERT_TRUE(busy.someoneWaits());

    std::unique_ptr<XIP232DeviceID> reply(gatewayRecord(4001));
    std::thread discovery([&] { manager->XIP232DeviceInfoReceived(C_gatewayID, reply.get(), true); });
    // The reply waits for the message thread to announce the proxy; the manager keeps
    // answering meanwhile (a lookup on the message thread would otherwise never end).
    std::atomic<int> answers { 0 };
    std::atomic<bool> released { false };
    std::thread lookup([&] {
        while (!released)
            if (proxy() != nullptr)
                ++answers;
    });
    EXPECT_TRUE(eventually([&] { return answers.load() >= 20000; }));
    EXPECT_EQ(proxies.count(), 0u) << "announced on the message thread only";

    released = true;
    busy.release();
    lookup.join();
    discovery.join();
    EXPECT_TRUE(eventually([&] { return proxies.count() == 1; }));
    EXPECT_TRUE(proxy()->XgetProxyOnlineStatus());
}
