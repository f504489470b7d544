// The Pellanor device proxy manager against a simulated device speaking real frames on
// loopback: requests for missed device information, proxies made of the model's class,
// heartbeats that keep them online, replacement of an outdated model, removal of displaced
// and offline proxies, never under a running command.
#include "PellanorProxyNetTestSupport.h"

#include "proxies/XProxyClock.h"

#include <gmock/gmock.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace dravik::test;
using testing::ElementsAre;

namespace
{
const std::string C_missedLine = "XPellanorDeviceProxyManager::XDeviceHeartBeatReceived: *** Sending missed device info request!";

size_t linesWith(const std::vector<LoggedLine>& lines, const std::string& message)
{
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(),
                                             [&](const LoggedLine& line) { return line.message == message; }));
}

/** Requests the device should have had after that many heartbeats without a proxy. */
size_t expectedRequests(int heartbeats)
{
    size_t requests = 0;
    for (int n = 1; n <= heartbeats; ++n)
        if (n <= 128 ? (n & (n - 1)) == 0 : n % 128 == 0)
            ++requests;
    return requests;
}
} // namespace

using PellanorProxyManager = PellanorProxyNetTest;

TEST_F(PellanorProxyManager, DeviceWithoutProxyIsAskedForItsInformationAtPowersOfTwoThenEvery128thHeartbeat)
{
    // A heartbeat a second, as a device sends them: however fast the loop runs, no request
    // meets the bound on requests a second.
    std::atomic<std::int64_t> now { 5000000 };
    XProxyClock::XsetNowSource([&] { return now.load(); });
    struct RealClockAfterwards
    {
        ~RealClockAfterwards() { XProxyClock::XsetNowSource({}); }
    } realClockAfterwards;
    const auto lines = capturedLog([&] {
        for (int n = 1; n <= 384; ++n)
        {
            now += 1000;
            heartbeat();
            // Each request due by now has arrived, and none beyond.
            ASSERT_TRUE(eventually([&] { return infoRequests() >= expectedRequests(n); })) << "heartbeat " << n;
            ASSERT_LE(infoRequests(), expectedRequests(n)) << "heartbeat " << n;
        }
    });
    EXPECT_EQ(infoRequests(), 10u); // 1, 2, 4 ... 128, 256, 384
    EXPECT_EQ(linesWith(lines, C_missedLine), 8u);
    EXPECT_EQ(manager->XgetMissedInfoCount(static_cast<long long>(deviceID())), 384);

    // Once a heartbeat is accepted the count is gone, and it starts from 1 when the proxy goes.
    onlineProxy();
    heartbeat();
    EXPECT_EQ(manager->XgetMissedInfoCount(static_cast<long long>(deviceID())), 0);
    manager->XsetDeviceProxyOffline(deviceID());
    ASSERT_TRUE(manager->XremoveOfflineProxy(deviceID()));
    now += 1000;
    heartbeat();
    EXPECT_EQ(manager->XgetMissedInfoCount(static_cast<long long>(deviceID())), 1);
    EXPECT_TRUE(eventually([&] { return infoRequests() == 11u; }));
}

TEST_F(PellanorProxyManager, DeviceInformationMakesTheModelsProxyOnceAndUpdatesItAfterwards)
{
    auto* proxy = onlineProxy();
    ASSERT_NE(dynamic_cast<XPellanorDSPDeviceProxy*>(proxy), nullptr);
    EXPECT_TRUE(proxy->XgetProxyOnlineStatus());
    ASSERT_NE(proxy->XgetDeviceDefinitionCache(), nullptr);
    EXPECT_EQ(proxy->XgetDeviceModelBaseName(), "DSP8");
    EXPECT_EQ(proxy->XgetDeviceIPAddressString(), "127.0.0.1");
    EXPECT_EQ(manager->XgetPellanorDeviceProxy(juce::String("Foyer")), proxy);
    EXPECT_EQ(manager->XgetPellanorDeviceIDObj(static_cast<long long>(deviceID())), proxy->XgetDeviceIDObj());
    ASSERT_TRUE(eventually([&] { return proxies.count() == 1; }));

    XPellanorDeviceID renamed;
    renamed.XcopyFromIDObject(&device, false);
    renamed.XsetDeviceName("Lobby");
    tick(2);
    deviceInfo(renamed);
    EXPECT_EQ(manager->XgetPellanorDeviceProxy(static_cast<long long>(deviceID())), proxy);
    EXPECT_EQ(proxy->XgetDeviceName(), "Lobby");
    EXPECT_EQ(proxy->XgetOnlineCountdown(), 3) << "the second information reloads the countdown";
    // The name index keeps the name the proxy was made with.
    EXPECT_EQ(manager->XgetPellanorDeviceProxy(juce::String("Foyer")), proxy);
    EXPECT_EQ(manager->XgetPellanorDeviceProxy(juce::String("Lobby")), nullptr);
    EXPECT_EQ(proxies.count(), 1u);
}

TEST_F(PellanorProxyManager, BusyHeartbeatKeepsAnOnlineProxyButDoesNotBringAnOfflineOneBack)
{
    auto* proxy = onlineProxy();
    heartbeat(DEVICE_STATUS_BUSY | DEVICE_STATUS_MUTE);
    EXPECT_TRUE(proxy->XgetProxyOnlineStatus());
    EXPECT_TRUE(proxy->XisDeviceMute());

    tick(4);
    ASSERT_FALSE(proxy->XgetProxyOnlineStatus());
    heartbeat(DEVICE_STATUS_BUSY);
    EXPECT_FALSE(proxy->XgetProxyOnlineStatus());
    EXPECT_EQ(manager->XgetMissedInfoCount(static_cast<long long>(deviceID())), 1);

    heartbeat(0);
    EXPECT_TRUE(proxy->XgetProxyOnlineStatus());
    EXPECT_FALSE(proxy->XisDeviceMute());
    EXPECT_EQ(manager->XgetMissedInfoCount(static_cast<long long>(deviceID())), 0);
}

TEST_F(PellanorProxyManager, AnotherModelReplacesTheProxyOfAnOfflineDeviceOnlyAndSaysSo)
{
    auto* first = onlineProxy();
    XPellanorDeviceID wall;
    wall.XcopyFromIDObject(&device, false);
    wall.XsetDeviceModelName("PELLANOR WALL4");

    // Online: the proxy stays and takes the new record.
    deviceInfo(wall);
    EXPECT_EQ(manager->XgetPellanorDeviceProxy(static_cast<long long>(deviceID())), first);
    EXPECT_EQ(first->XgetDeviceModelName(), "PELLANOR WALL4");

    device.XsetDeviceModelName("PELLANOR DSP8");
    manager->XsetDeviceProxyOffline(deviceID());
    deviceInfo(device);
    auto* second = manager->XgetPellanorDeviceProxy(static_cast<long long>(deviceID()));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(dynamic_cast<XPellanorDSPDeviceProxy*>(second), nullptr);
    EXPECT_TRUE(second->XgetProxyOnlineStatus());
    ASSERT_TRUE(eventually([&] { return proxies.count() == 3; }));
    const auto events = proxies.events();
    EXPECT_EQ(events[0], std::make_pair(std::string("added"), static_cast<XBaseProxy*>(first)));
    EXPECT_EQ(events[1], std::make_pair(std::string("removed"), static_cast<XBaseProxy*>(first)));
    EXPECT_EQ(events[2], std::make_pair(std::string("added"), static_cast<XBaseProxy*>(second)));
}

TEST_F(PellanorProxyManager, AnotherModelWithoutTheMessageThreadGetsANewProxyInTheOldOnesPlace)
{
    auto* first = onlineProxy();
    ASSERT_NE(first, nullptr);
    const auto firstInstance = first->XgetInstanceNumber();
    manager->XsetDeviceProxyOffline(deviceID());
    ASSERT_TRUE(eventually([&] { return proxies.count() == 1; }));

    // The information comes on a service thread that is being stopped: no message-thread lock.
    XPellanorDeviceID wall;
    wall.XcopyFromIDObject(&device, false);
    wall.XsetDeviceModelName("PELLANOR WALL4");
    const std::string tail = "\"" + std::to_string(deviceID()) + "\" device Name \"Foyer\"";
    const auto lines = capturedLog([&] { runOnAStoppingThread([&] { manager->XDeviceInfoReceived(deviceID(), &wall, false); }); });
    auto* second = manager->XgetPellanorDeviceProxy(static_cast<long long>(deviceID()));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->XgetInstanceNumber(), firstInstance);
    EXPECT_EQ(dynamic_cast<XPellanorDSPDeviceProxy*>(second), nullptr) << "still a proxy of the old model's class";
    EXPECT_EQ(second->XgetDeviceModelName(), "PELLANOR WALL4");
    EXPECT_EQ(manager->XgetPellanorDeviceProxy(juce::String("Foyer")), second);
    EXPECT_EQ(linesWith(lines, "XPellanorDeviceProxyManager::xaddDeviceProxy: try to add in duplicate device ID " + tail), 1u);
    EXPECT_EQ(linesWith(lines, "XPellanorDeviceProxyManager::xaddDeviceProxy: try to add in duplicate device Name " + tail), 1u);
    // Nobody is told of the new proxy; the old one, which no index holds any more, goes as such.
    const auto events = proxies.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1], std::make_pair(std::string("removed"), static_cast<XBaseProxy*>(first)));
}

TEST_F(PellanorProxyManager, ModelsWithoutAPellanorProxyMakeNone)
{
    struct Case
    {
        juce::String model;
        std::string line;
    };
    const uint64_t id = deviceID();
    const Case cases[] = {
        { "PL-9999", "XPellanorDeviceProxyManager::XDeviceInfoReceived: Unknown device model proxy object NOT created! "
                     "Device Name=\"Foyer\" device Model \"PL-9999\"" },
        { "DRAVIK VINT", "XPellanorDeviceProxyManager::XDeviceInfoReceived: Proxy object 300007 of device model "
                         "\"DRAVIK VINT\" is not of the Pellanor family! Device " + std::to_string(id) + " ignored." },
    };
    for (const auto& c : cases)
    {
        device.XsetDeviceModelName(c.model);
        const auto lines = capturedLog([&] { deviceInfo(device); });
        EXPECT_EQ(linesWith(lines, c.line), 1u) << c.model;
        EXPECT_EQ(manager->XgetPellanorDeviceProxy(static_cast<long long>(id)), nullptr) << c.model;
    }
    EXPECT_EQ(proxies.count(), 0u);
}

TEST_F(PellanorProxyManager, NewDevicesBeyondTheBoundGetNoProxyWithOneLineUntilOneIsRemoved)
{
    manager->XsetMaxDevices(3);
    // Made-up devices' information, each with an ID of its own, as a flood on UDP brings it.
    const auto madeUp = [&](uint64_t id) {
        XPellanorDeviceID record;
        record.XcopyFromIDObject(&device, false);
        record.XsetDeviceID(id);
        record.XsetDeviceName("Made up " + juce::String(static_cast<juce::int64>(id)));
        manager->XDeviceInfoReceived(id, &record, false);
    };
    const auto lines = capturedLog([&] {
        for (uint64_t id = 0x027B00000001ULL; id <= 0x027B00000006ULL; ++id)
            madeUp(id);
    });
    for (uint64_t id = 0x027B00000001ULL; id <= 0x027B00000003ULL; ++id)
        EXPECT_NE(manager->XgetPellanorDeviceProxy(static_cast<long long>(id)), nullptr) << id;
    for (uint64_t id = 0x027B00000004ULL; id <= 0x027B00000006ULL; ++id)
        EXPECT_EQ(manager->XgetPellanorDeviceProxy(static_cast<long long>(id)), nullptr) << id;
    EXPECT_EQ(linesWith(lines, "XPellanorDeviceProxyManager::XDeviceInfoReceived: 3 devices are held; device ID "
                                   + std::to_string(0x027B00000004ULL)
                                   + " and further new devices get no proxy until one is removed"),
              1u);
    ASSERT_TRUE(eventually([&] { return proxies.count() == 3; }));

    // A device held is still updated; one removed makes room for the next.
    XPellanorDeviceID renamed;
    renamed.XcopyFromIDObject(manager->XgetPellanorDeviceIDObj(0x027B00000002LL), false);
    renamed.XsetDeviceName("Renamed");
    manager->XDeviceInfoReceived(0x027B00000002ULL, &renamed, false);
    EXPECT_EQ(manager->XgetPellanorDeviceProxy(0x027B00000002LL)->XgetDeviceName(), "Renamed");
    ASSERT_TRUE(manager->XremoveOfflineProxy(0x027B00000001ULL));
    madeUp(0x027B00000005ULL);
    EXPECT_NE(manager->XgetPellanorDeviceProxy(0x027B00000005LL), nullptr);
}

TEST_F(PellanorProxyManager, HeartbeatCountsOfDevicesWithoutProxyAreKeptForAsManyIDsAsTheBound)
{
    manager->XsetMaxDevices(3);
    capturedLog([&] {
        for (uint64_t id = 1; id <= 3; ++id)
        {
            manager->XDeviceHeartBeatReceived(id, 0);
            manager->XDeviceHeartBeatReceived(id, 0);
        }
        EXPECT_EQ(manager->XgetMissedInfoCount(1), 2);
        // A fourth ID starts the counts again: the map never holds more than the bound.
        manager->XDeviceHeartBeatReceived(4, 0);
    });
    EXPECT_EQ(manager->XgetMissedInfoCount(4), 1);
    EXPECT_EQ(manager->XgetMissedInfoCount(1), 0);
    EXPECT_EQ(manager->XgetMissedInfoCount(3), 0);
}

// Every request for missed information is a broadcast that every device answers: a peer that
// announces a new ID in each heartbeat has at most a bounded number of them sent each second,
// whichever devices ask, and the next second has its own.
TEST_F(PellanorProxyManager, RequestsForMissedInformationAreBoundedInNumberEachSecondWhateverTheHeartbeats)
{
    std::atomic<std::int64_t> now { 5000000 };
    XProxyClock::XsetNowSource([&] { return now.load(); });
    constexpr int perSecond = XPellanorDeviceProxyManager::C_maxInfoRequestsPerSecond;
    const auto lines = capturedLog([&] {
        for (uint64_t id = 0x027B00000001ULL; id <= 0x027B00000000ULL + 20 * perSecond; ++id)
            manager->XDeviceHeartBeatReceived(id, 0);
        // The next second: another request may go, and it comes after every earlier one.
        now += 1000;
        manager->XDeviceHeartBeatReceived(0x027B00010001ULL, 0);
        ASSERT_TRUE(eventually([&] { return infoRequests() >= static_cast<size_t>(perSecond) + 1; }));
    });
    XProxyClock::XsetNowSource({});
    EXPECT_EQ(infoRequests(), static_cast<size_t>(perSecond) + 1);
    EXPECT_EQ(linesWith(lines, C_missedLine), static_cast<size_t>(perSecond) + 1);
    // The counts go on: the devices are asked again at their next due heartbeat.
    EXPECT_EQ(manager->XgetMissedInfoCount(0x027B00000005LL), 1);
}

TEST_F(PellanorProxyManager, ProxyHeldOnlyByItsNameIsRemovedAndAnnouncedWhenAnotherTakesTheName)
{
    // A saved device whose ID does not go into the ID index is held by its name alone.
    XPellanorDeviceID saved;
    saved.XcopyFromIDObject(&device, false);
    saved.XsetDeviceID(0x8000000000000001ULL);
    manager->XcreateOfflineDeviceProxy(0x8000000000000001ULL, &saved);
    auto* held = manager->XgetPellanorDeviceProxy(juce::String("Foyer"));
    ASSERT_NE(held, nullptr);

    const auto lines = capturedLog([&] { onlineProxy(); });
    auto* proxy = manager->XgetPellanorDeviceProxy(static_cast<long long>(deviceID()));
    EXPECT_EQ(manager->XgetPellanorDeviceProxy(juce::String("Foyer")), proxy);
    EXPECT_EQ(linesWith(lines, "XPellanorDeviceProxyManager::xaddDeviceProxy: try to add in duplicate device Name \""
                                   + std::to_string(deviceID()) + "\" device Name \"Foyer\""),
              1u);
    ASSERT_TRUE(eventually([&] { return proxies.count() == 2; }));
    EXPECT_EQ(proxies.events()[0], std::make_pair(std::string("removed"), static_cast<XBaseProxy*>(held)));
    EXPECT_EQ(proxies.events()[1], std::make_pair(std::string("added"), static_cast<XBaseProxy*>(proxy)));
}

TEST_F(PellanorProxyManager, OfflineProxiesAreCreatedFromTheSavedListAndRemovedOnlyWhileOffline)
{
    XLogger::C_CurrentLogLevel = XLOG_WARNING;
    manager->XcreateOfflineDeviceProxy(deviceID(), &device);
    auto* proxy = manager->XgetPellanorDeviceProxy(static_cast<long long>(deviceID()));
    ASSERT_NE(proxy, nullptr);
    EXPECT_FALSE(proxy->XgetProxyOnlineStatus());

    heartbeat();
    ASSERT_TRUE(proxy->XgetProxyOnlineStatus());
    const std::string id = std::to_string(deviceID());
    auto lines = capturedLog([&] { EXPECT_FALSE(manager->XremoveOfflineProxy(deviceID())); });
    EXPECT_THAT(lines, ElementsAre(LoggedLine { "WARNING", "XPellanorDeviceProxyManager::XremoveOfflineProxy: Device is ONLINE! Device ID:" + id }));

    manager->XcreateOfflineDeviceProxy(deviceID(), &device);
    EXPECT_FALSE(proxy->XgetProxyOnlineStatus());
    EXPECT_TRUE(manager->XremoveOfflineProxy(deviceID()));
    EXPECT_EQ(manager->XgetPellanorDeviceProxy(static_cast<long long>(deviceID())), nullptr);
    lines = capturedLog([&] { EXPECT_FALSE(manager->XremoveOfflineProxy(deviceID())); });
    EXPECT_THAT(lines, ElementsAre(LoggedLine { "WARNING", "XPellanorDeviceProxyManager::XremoveOfflineProxy: Device Not found! Device ID:" + id }));
}

TEST_F(PellanorProxyManager, ProxyIsNotDeletedWhileACommandRunsOnIt)
{
    manager->XcreateOfflineDeviceProxy(deviceID(), &device);
    auto* proxy = manager->XgetPellanorDeviceProxy(static_cast<long long>(deviceID()));
    ASSERT_NE(proxy, nullptr);

    Gate gate;
    sim->setResponder([&](const PellanorFrame&) -> std::optional<std::vector<uint8_t>> {
        gate.wait();
        return std::nullopt;
    });
    ASSERT_TRUE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Async, XProxyCommand_TCPTest));
    ASSERT_TRUE(gate.someoneWaits());

    std::atomic<bool> removed { false };
    std::thread remover([&] { removed = manager->XremoveOfflineProxy(deviceID()); });
    // Announced at once, but deleted only after the command.
    // (The offline proxy's addition was announced before: the removal is the event after it.)
    ASSERT_TRUE(eventually([&] {
        const auto events = proxies.events();
        return std::any_of(events.begin(), events.end(), [](const auto& e) { return e.first == "removed"; });
    }));
    EXPECT_FALSE(removed.load());
    EXPECT_EQ(proxy->XgetRunningCommandCount(), 1);

    const auto lines = capturedLog([&] {
        gate.release();
        remover.join();
    });
    EXPECT_TRUE(removed.load());
    EXPECT_EQ(linesWith(lines, "XBaseProxy->~XBaseProxy: Proxy deleted while 1 command(s) still run on it!"), 0u);
}

TEST_F(PellanorProxyManager, AServiceThreadAskedToStopLeavesItsWaitForABusyMessageThread)
{
    // The message thread does not come back to its loop (in the engine's shutdown it never
    // does again).
    // Shared with the message thread, which may come to it late, and released on every way
    // out: a failed check that left the message thread in the gate made the tear-down wait
    // for it for ever, and the failure was never printed.
    const auto messageThreadBusy = std::make_shared<Gate>();
    juce::MessageManager::callAsync([busy = messageThreadBusy] { busy->wait(); });
    std::atomic<bool> stopped { false };
    std::thread stopping;
    struct ReleaseOnExit
    {
        Gate& gate;
        std::thread& stopping;
        ~ReleaseOnExit()
        {
            gate.release();
            if (stopping.joinable())
                stopping.join();
        }
    } releaseOnExit { *messageThreadBusy, stopping };
    ASSERT_TRUE(messageThreadBusy->someoneWaits());

    // A new device's information: the proxy is made, then its addition waits for the message
    // thread on the service's thread.
    ASSERT_TRUE(udp.broadcast(pellanor::C_udpPort, pellanor::deviceInfoFrame(device, mac())));
    ASSERT_TRUE(eventually([&] { return manager->XgetPellanorDeviceProxy(static_cast<long long>(deviceID())) != nullptr; }));

    // Stopping the service waits for its deliveries: the thread asked to stop gives the
    // announcement up.
    stopping = std::thread([&] {
        service->XstopService();
        stopped = true;
    });
    EXPECT_TRUE(eventually([&] { return stopped.load(); })) << "the service's thread kept waiting for the message thread";
    EXPECT_EQ(proxies.count(), 0u) << "an addition was told without the message thread held";
}
