// The control engine's application object brought up and shut down in this process, as the
// program's main runs it: start-up on the thread that becomes the message thread, the message
// loop until the engine is asked to quit, then the shutdown on the same thread. Its services
// listen in the test's network namespace; a simulated peer speaks the Pellanor protocol to
// them over loopback. The shutdown clears the program's singletons, as it does at the end of
// the program, the network tick among them, which is never made again in that process: each case
// runs in a process of its own, where the engine makes the tick as its start-up does
// (CaseIsolation.h).
#include "../CaseIsolation.h"
#include "../registry/RegistryTestSupport.h"
#include "../engine/EngineChannelSupport.h"
#include "../lua/LuaRuntimeTestSupport.h"
#include "BeastHttpServer.h"
#include "PellanorPeer.h"

#include "engine/XControlDevice.h"
#include "foundation/XMessageThreadLock.h"
#include "identity/XCantorelleDeviceID.h"
#include "identity/XDanteDeviceID.h"
#include "identity/XIP232DeviceID.h"
#include "network/XBroadcastAddress.h"
#include "network/XNetworkTimerManager.h"
#include "project/XProjectObjects.h"
#include "proxies/XCantorelleDeviceProxyManager.h"
#include "proxies/XDanteDeviceProxyManager.h"
#include "proxies/XIP232DeviceProxyManager.h"
#include "proxies/XPellanorDeviceProxyManager.h"
#include "proxies/XProxyLifetime.h"
#include "proxies/XProxyProcessorPool.h"
#include "service/XPellanorDeviceServiceListener.h"
#include "service/XPellanorService.h"

#include <gmock/gmock.h>

#include <unistd.h>

#include <array>
#include <thread>

using namespace dravik::test;
using testing::ElementsAre;

namespace
{
constexpr std::uint64_t C_savedID = 0x001DC1A0B0C1ULL;
const pellanor::Mac C_peerMac { 0x00, 0x1D, 0xC1, 0x0A, 0x0B, 0x0D };

/** Removes the saved device on the Pellanor service's thread that delivers the peer's
    heartbeat, as any removal there runs; told of the removal before the registry is (it
    listens to the manager after it), it holds the removal until the service is being stopped
    and its thread is asked to end. */
class XRemovalOnServiceThread : public XPellanorDeviceServiceListener, public XProxyListener
{
public:
    void XDeviceHeartBeatReceived(uint64_t id, uint16_t) override
    {
        if (id == pellanor::idOf(C_peerMac) && !started.exchange(true))
            removed = XPellanorDeviceProxyManager::XgetInstance()->XremoveOfflineProxy(C_savedID);
    }
    void XDeviceLocalProgressUpdate(uint64_t, bool, bool, const juce::String&, double) override {}
    void XDeviceInfoReceived(uint64_t, XDeviceID*, bool) override {}
    void XDevicePresetRecalled(uint64_t) override {}
    void XDeviceNetlistRenewed(uint64_t) override {}
    void XConfigReLoadReceived() override {}
    void XAndroidFirmwareLoadReceived() override {}
    void XDeviceFlashActionReceived(bool) override {}
    void XDeviceUDPTestResultReceived(uint64_t) override {}

    void XproxyAddedHandler(XBaseProxy*) override {}
    void XproxyUpdatedHandler(XBaseProxy*) override {}
    void XproxyRemovedHandler(XBaseProxy*) override
    {
        holding = true;
        heldUntilStop = eventually([] { return juce::Thread::currentThreadShouldExit(); });
    }

    std::atomic<bool> started { false }, removed { false }, holding { false }, heldUntilStop { false };
};

class EngineShutdown : public LogCaptureTest
{
protected:
    void SetUp() override
    {
        runsHere = inOwnProcessWithTickUnchosen();
        if (!runsHere)
            return;
        // The home folder stands in for the device's "/" too; the program works in its "/root",
        // where "./tmp/" takes its pid file.
        for (const char* folder : { "root/tmp", "root/data" })
            ASSERT_TRUE(home.child(folder).createDirectory());
        ASSERT_EQ(::chdir(home.child("root").getFullPathName().toRawUTF8()), 0);
        XBroadcastAddress::XsetBroadcastOverride(XBroadcastAddress::C_loopbackBroadcast);
        XregisterEngineObjects();
        ASSERT_TRUE(segment.ok());
        engine = std::make_unique<XControlDevice>(segment.segmentName());
    }
    void TearDown() override
    {
        if (!runsHere)
            return;
        if (app.joinable())
        {
            juce::MessageManager::getInstance()->stopDispatchLoop();
            app.join();
        }
        XPellanorService::XgetInstance()->XremoveDeviceServiceListener(&removal);
        engine.reset();
        XBroadcastAddress::XsetBroadcastOverride({});
        juce::DeletedAtShutdown::deleteAll();
        juce::MessageManager::deleteInstance();
        (void)!::chdir(workingFolder.getFullPathName().toRawUTF8());
    }

    /** Runs the engine as its main does, on a thread that becomes the message thread; true
        once it has started. */
    bool start()
    {
        app = std::thread([this] {
            juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
            engine->initialise({});
            initialised = true;
            juce::MessageManager::getInstance()->runDispatchLoop();
            engine->shutdown();
            ended = true;
        });
        return eventually([&] { return initialised.load(); });
    }
    /** Asks the engine to quit, as its application base does; true once it has shut down. */
    bool quit()
    {
        juce::MessageManager::getInstance()->stopDispatchLoop();
        const bool done = eventually([&] { return ended.load(); });
        if (done)
            app.join();
        return done;
    }

    /** False in the process that ran the case in a process of its own: the case returns at once. */
    bool runsHere = false;
    const juce::File workingFolder = juce::File::getCurrentWorkingDirectory();
    DaemonSideSegment segment;
    XRemovalOnServiceThread removal;
    DeviceRecorder devices;
    std::unique_ptr<XControlDevice> engine;
    std::thread app;
    std::atomic<bool> initialised { false }, ended { false };
};
} // namespace

TEST_F(EngineShutdown, ARemovalUnderWayWhenTheEngineStopsReachesTheRegistryBeforeItGoes)
{
    if (!runsHere)
        return;
    ASSERT_TRUE(start());
    auto* registry = XPhysicalDeviceManager::XgetInstance();
    {
        const XMessageThreadLock lock(nullptr);
        registry->XaddDeviceRemovedListener(&devices);
    }
    // A device the engine knows offline, as from a saved device list: the registry wraps it.
    XPellanorDeviceID saved;
    saved.XsetDeviceID(C_savedID);
    saved.XsetDeviceName("Foyer");
    saved.XsetDeviceModelName("PELLANOR DSP8");
    XPellanorDeviceProxyManager::XgetInstance()->XcreateOfflineDeviceProxy(C_savedID, &saved);
    ASSERT_NE(registry->XgetDevice(static_cast<long long>(C_savedID)), nullptr);

    XPellanorService::XgetInstance()->XaddDeviceServiceListener(&removal);
    XPellanorDeviceProxyManager::XgetInstance()->XaddPellanorProxyRemovedListener(&removal);
    pellanor::UdpSender udp;
    ASSERT_TRUE(udp.broadcast(pellanor::C_udpPort, pellanor::cpuFrame(PellanorCPU_Heartbeat, C_peerMac)));
    ASSERT_TRUE(eventually([&] { return removal.holding.load(); }));

    // The engine quits while the removal is being told: the services stop (the delivery ends)
    // before the registry goes, so the removal reaches the registry while it still exists.
    EXPECT_TRUE(quit()) << "the engine did not shut down";
    EXPECT_TRUE(removal.heldUntilStop.load());
    EXPECT_TRUE(removal.removed.load());
    EXPECT_THAT(devices.events(), ElementsAre("removed Foyer"));
}

// Proxies of the families the engine does not start: a Dante device, a serial gateway and a
// Cantorelle DSP, each held in use by the case as a command would hold it. The shutdown deletes
// each of them, waiting for its use to end, while the network tick is still there (and so
// before the worker pool, which goes just before the tick).
TEST_F(EngineShutdown, TheProxiesOfEveryFamilyAreDeletedBeforeTheTickGoes)
{
    if (!runsHere)
        return;
    ASSERT_TRUE(start());

    constexpr long long C_danteID = 0x001DC1D0A001LL;
    auto* danteRecord = new XDanteDeviceID();
    danteRecord->XsetDeviceID(C_danteID);
    danteRecord->XsetDeviceName("Stage box");
    auto* dante = new XDanteDeviceProxy(danteRecord);
    dante->XobjectInitialize();
    bool announce = false;
    XDanteDeviceProxyManager::XgetInstance()->xaddDeviceProxy(C_danteID, "Stage box", dante, announce);

    XIP232DeviceID gatewayRecord;
    gatewayRecord.XsetDeviceID(0x001DC1D0A002ULL);
    gatewayRecord.XsetDeviceName("Projector link");
    XIP232DeviceProxyManager::XgetInstance()->XcreateOfflineDeviceProxy(gatewayRecord.XgetDeviceID(), &gatewayRecord);

    XCantorelleDeviceID cantorelleRecord;
    cantorelleRecord.XsetDeviceID(0x001DC1D0A003ULL);
    cantorelleRecord.XsetDeviceName("Annex DSP");
    cantorelleRecord.XsetDeviceModelName("CANTORELLE DSP16");
    auto* cantorelleManager = XCantorelleDeviceProxyManager::XgetInstance();
    cantorelleManager->XDeviceInfoReceived(cantorelleRecord.XgetDeviceID(), &cantorelleRecord, false);

    struct Held
    {
        const char* family;
        XDeviceProxy* proxy;
        std::unique_ptr<XProxyUse<XDeviceProxy>> use;
    };
    std::array<Held, 3> held { {
        { "Dante", XDanteDeviceProxyManager::XgetInstance()->XgetDanteDeviceProxy(C_danteID), nullptr },
        { "RO232", XIP232DeviceProxyManager::XgetInstance()->XgetRO232DeviceProxy(static_cast<long long>(gatewayRecord.XgetDeviceID())), nullptr },
        { "Cantorelle", cantorelleManager->XgetCantorelleDeviceProxy(static_cast<long long>(cantorelleRecord.XgetDeviceID())), nullptr },
    } };
    for (auto& h : held)
    {
        ASSERT_NE(h.proxy, nullptr) << h.family << ": no proxy made";
        h.use = std::make_unique<XProxyUse<XDeviceProxy>>(h.proxy);
    }

    juce::MessageManager::getInstance()->stopDispatchLoop();
    for (size_t deleted = 0; deleted < held.size(); ++deleted)
    {
        Held* going = nullptr;
        ASSERT_TRUE(eventually([&] {
            for (auto& h : held)
                if (h.use != nullptr && h.proxy->XisBeingRemoved())
                    going = &h;
            return going != nullptr;
        })) << deleted << " of the " << held.size() << " proxies deleted at shutdown";
        EXPECT_NE(XNetworkTimerManager::XgetInstance(), nullptr) << going->family << ": the proxy is deleted after the tick went";
        EXPECT_FALSE(ended.load());
        going->use.reset(); // the deletion goes on
    }
    EXPECT_TRUE(eventually([&] { return ended.load(); })) << "the engine did not shut down";
    app.join();
}

// A request a driver's script waits for is let go of when the engine stops the driver; the
// shutdown waits for it to end (the peer answers three seconds after the driver was stopped,
// later than the rest of the shutdown takes) before the tick, the settings and the program's
// statics it uses go.
TEST_F(EngineShutdown, ARequestAStoppedDriverLetGoOfHasEndedWhenTheEngineHasShutDown)
{
    if (!runsHere)
        return;
    BeastHttpServer http;
    ASSERT_TRUE(http.isListening());
    http.setReply("/slow", HttpReply::json(200, R"({"volume":[1]})"));
    http.hold("/slow");
    ASSERT_TRUE(start());
    const auto definition = luaDriver("function LuaDriverInitialization(pid, ip, params) PID = pid C = XURLClientSetup(pid) end\n"
                                      "function LuaUIUpdatedCallback(k, v) XURLSendGetRequest(PID, C, '"
                                      + http.url("/slow") + "') end");
    juce::String error;
    auto* manager = XLuaDeviceDriverManager::XgetInstance();
    ASSERT_TRUE(manager->XregisterLuaDeviceDriverProcessing("127.0.0.1", definition.get(), nullptr, error));
    auto* driver = manager->XgetDeviceDriverProcessor("127.0.0.1");
    ASSERT_NE(driver, nullptr);
    std::thread writer([driver] {
        XDSPGenericParameterID key;
        key.XaddKeyAttr(juce::String("go"));
        driver->XUIChangedHandler(&key, juce::var(1));
    });
    ASSERT_TRUE(eventually([&] { return http.requestCount() >= 1; }));

    // The script returns once the engine's stop let go of its request; the peer answers late.
    juce::MessageManager::getInstance()->stopDispatchLoop();
    writer.join();
    std::thread latePeer([&] {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        http.release();
    });
    EXPECT_TRUE(eventually([&] { return ended.load(); })) << "the engine did not shut down";
    EXPECT_TRUE(XLuaDeviceDriverProcessor::XwaitForDetachedRequests(0)) << "a request runs on after the shutdown";
    latePeer.join();
    app.join();
}

// The proxies' workers are gone when the engine has shut down: none is left to run on while the
// program's statics are destroyed.
TEST_F(EngineShutdown, TheProxyWorkersAreGoneWhenTheEngineHasShutDown)
{
    if (!runsHere)
        return;
    ASSERT_TRUE(start());
    XProxyProcessor* worker = XProxyProcessorPool::XgetInstance()->XgetProcessor();
    ASSERT_NE(worker, nullptr);
    worker->XsetProcessorParam(nullptr, XProxyCommand_ResetDevice);
    ASSERT_TRUE(worker->startThread());
    ASSERT_EQ(XProxyProcessorPool::XgetInstance()->XgetNumberOfBusyProcessors()
                  + XProxyProcessorPool::XgetInstance()->XgetNumberOfIdleProcessors(),
              1);

    EXPECT_TRUE(quit()) << "the engine did not shut down";
    EXPECT_EQ(XProxyProcessorPool::XgetInstance()->XgetNumberOfBusyProcessors()
                  + XProxyProcessorPool::XgetInstance()->XgetNumberOfIdleProcessors(),
              0);
}
