// A project of both families through its own walk: a platform DSP device on the real DravikDsp
// on the host board and an older-family DSP device on a simulated processor, each reached by
// its family's proxy manager and the registry, as the engine reaches them. The first pass
// compiles both as differing and pushes each once; the second finds both the same, so the
// caller selects neither and nothing is pushed again. The project's list of DSP devices names
// both mapped devices in child order.
#include "DravikDaemonProxySupport.h"
#include "PellanorDSPPeer.h"
#include "PellanorPeer.h"

#include "../compilable/DSPFixtureLibrary.h"
#include "../design/DravikDSPDeviceTestSupport.h"
#include "../registry/RegistryTestSupport.h"

#include "design/XPellanorDSPDevice.h"
#include "identity/XPellanorDeviceID.h"
#include "project/XProjectContainer.h"
#include "project/XProjectObjects.h"
#include "proxies/XPellanorDSPDeviceProxy.h"
#include "proxies/XPellanorDeviceProxyManager.h"
#include "registry/XDravikPhysicalDevice.h"
#include "registry/XPellanorPhysicalDevice.h"
#include "registry/XPhysicalDeviceManager.h"
#include "service/XPellanorService.h"

#include <gmock/gmock.h>

using namespace dravik::test;

namespace
{
constexpr OrvaneObjectID C_stageDevice = 7100711;
constexpr OrvaneObjectID C_dsp8 = 700000;
/** The simulated processor answers on a loopback address of its own, apart from the engine's. */
const char* const C_olderAddress = "127.0.0.3";

class MixedProjectNet : public DravikProxyBesideDaemon
{
protected:
    void SetUp() override
    {
        DravikProxyBesideDaemon::SetUp();
        giveTheBoardsProcessorItsTwoCores();
        XDravikDSPDeviceProxy::C_proxyBehaviour = OrvaneDSPDeviceProxyBehaviour_ReadProxied;
        XDravikDeviceProxy::C_dravikDeviceProxyMode = OrvaneDravikDeviceProxyMode_LorrinOnly;
        XregisterEngineObjects();
        settings->m_settingsFolder = home.path();
        registry = XPhysicalDeviceManager::XgetInstance();
        managed->XaddDravikProxyAddedListener(registry);
        managed->XaddDravikProxyRemovedListener(registry);

        library = std::make_unique<ScopedDSPFixtureLibrary>();
        auto definition = std::make_unique<XDravikDeviceDefinition>();
        const auto element = parsed(R"(<DEFINITION ID="7100711" NAME="STAGE" DESC="Stage processor" PROCESSOR="SHARC_2C"/>)");
        ASSERT_EQ(definition->XloadXML(element.get()), 7100711u);
        stage = std::make_unique<ScopedDefinition>(OrvaneDefintionLibraryType_DravikDevice, C_stageDevice, std::move(definition));
        ASSERT_TRUE(XObjectFactory::XaddRows(rows));

        // The older family's side, started as the engine starts it.
        sim = std::make_unique<PellanorDeviceSim>(C_olderAddress);
        ASSERT_TRUE(sim->listening());
        sim->describe(older);
        older.XsetDeviceName("Foyer");
        older.XsetDeviceModelName("PELLANOR DSP8");
        older.XsetDeviceVersion("3.2.0");
        peer = std::make_unique<PellanorDSPPeer>(*sim);
        sim->setResponder([this](const PellanorFrame& request) { return peer->respond(request); });
        pellanorIdentity = std::make_unique<XPellanorDeviceID>();
        unsigned char mac[6] = { 0x00, 0x11, 0x22, 0x33, 0x44, 0x56 };
        pellanorIdentity->XsetDeviceMac(mac);
        olderService = XPellanorService::XgetInstance();
        olderService->XstartClient();
        juce::Array<int> failed;
        ASSERT_TRUE(olderService->XstartService(pellanorIdentity.get(), false, false, failed));
        olderManager = XPellanorDeviceProxyManager::XgetInstance();
        olderManager->XaddPellanorProxyAddedListener(registry);
        olderManager->XaddPellanorProxyRemovedListener(registry);
        olderManager->XstartService(OrvaneDSPDeviceProxyBehaviour_PartialRead);

        project.reset(dynamic_cast<XProjectContainer*>(XBaseObject::XcreateObject(130001, nullptr, nullptr)));
        ASSERT_NE(project, nullptr);
        project->XsetName("Mixed Site");
    }
    void TearDown() override
    {
        project.reset();
        if (olderProxy != nullptr)
            EXPECT_TRUE(olderProxy->XwaitForRunningCommands(20000));
        if (olderManager != nullptr)
        {
            olderManager->XremovePellanorProxyAddedListener(registry);
            olderManager->XremovePellanorProxyRemovedListener(registry);
            olderManager->XstopService();
        }
        XPellanorDeviceProxyManager::XclearInstance();
        if (olderService != nullptr)
        {
            olderService->XstopService();
            olderService->XstopClient();
        }
        if (sim != nullptr)
            sim->setResponder({});
        sim.reset();
        XPellanorMessage::XsetSystemDevice(nullptr);
        XObjectFactory::XremoveRows(rows);
        stage.reset();
        library.reset();
        managed->XremoveDravikProxyAddedListener(registry);
        managed->XremoveDravikProxyRemovedListener(registry);
        XPhysicalDeviceManager::XclearInstance();
        XDravikDSPDeviceProxy::C_proxyBehaviour = OrvaneDSPDeviceProxyBehaviour_ReadAll;
        DravikProxyBesideDaemon::TearDown();
    }

    XPhysicalDevice* registered(std::uint64_t id)
    {
        XPhysicalDevice* found = nullptr;
        EXPECT_TRUE(eventually([&] { return (found = registry->XgetDevice(static_cast<long long>(id))) != nullptr; },
                               std::chrono::milliseconds(60000)));
        return found;
    }

    /** The simulated processor announces itself; its physical device, ready. */
    XPellanorDSPPhysicalDevice* olderDevice()
    {
        pellanor::UdpSender udp;
        EXPECT_TRUE(eventually([&] {
            udp.broadcast(pellanor::C_udpPort, pellanor::deviceInfoFrame(older, sim->mac));
            olderProxy = dynamic_cast<XPellanorDSPDeviceProxy*>(olderManager->XgetPellanorDeviceProxy(static_cast<long long>(sim->deviceID())));
            return olderProxy != nullptr && olderProxy->XisDeviceReady() == OrvaneDeviceReadyStatus_Ready;
        }));
        return dynamic_cast<XPellanorDSPPhysicalDevice*>(registered(sim->deviceID()));
    }

    std::unique_ptr<DeviceProgram> daemon;
    XPhysicalDeviceManager* registry = nullptr;
    std::unique_ptr<ScopedDSPFixtureLibrary> library;
    std::unique_ptr<ScopedDefinition> stage;
    std::vector<XObjectFactoryRow> rows { XObjectFactory::XclassRowWithData<XDravikDSPDevice, XPhysicalDevice>(C_stageDevice,
                                                                                                                C_stageDevice) };
    std::unique_ptr<PellanorDeviceSim> sim;
    std::unique_ptr<PellanorDSPPeer> peer;
    XPellanorDeviceID older;
    std::unique_ptr<XPellanorDeviceID> pellanorIdentity;
    XPellanorService* olderService = nullptr;
    XPellanorDeviceProxyManager* olderManager = nullptr;
    XPellanorDSPDeviceProxy* olderProxy = nullptr;
    std::unique_ptr<XProjectContainer> project;
};
} // namespace

TEST_F(MixedProjectNet, TwoPassesPushEachDeviceOnceAndTheProjectListNamesTheDaemonsDevice)
{
    daemon = startDaemon();
    startManagedClient();
    auto* platform = dynamic_cast<XDravikDSPPhysicalDevice*>(registered(C_daemonID));
    ASSERT_NE(platform, nullptr) << daemon->out();
    ASSERT_TRUE(eventually([&] { return platform->XisDeviceOnline() && platform->XisDeviceReady() == OrvaneDeviceReadyStatus_Ready; },
                           std::chrono::milliseconds(60000))) << daemon->out();
    auto* platformProxy = dynamic_cast<XDravikDSPDeviceProxy*>(platform->XgetDeviceProxy());
    ASSERT_NE(platformProxy, nullptr);
    auto* processor = olderDevice();
    ASSERT_NE(processor, nullptr);

    ASSERT_TRUE(project->XgetProjectPresetList()->XaddProjectPresetData(0, "Morning", false));
    ASSERT_TRUE(project->XgetProjectPresetList()->XaddProjectPresetData(120, "Late", true));
    auto* stageDSP = addDSPDevice(*project, C_stageDevice, platform, 2, "Stage DSP");
    ASSERT_NE(stageDSP, nullptr);
    ASSERT_NE(addGainChain(*schematicOf(*stageDSP), "Main"), nullptr);
    ASSERT_TRUE(stageDSP->XsetCurrentValueToPreset(0));
    auto* foyerDSP = dynamic_cast<XPellanorDSPDevice*>(XBaseObject::XcreateObject(C_dsp8, project.get(), processor));
    ASSERT_NE(foyerDSP, nullptr);
    foyerDSP->XsetName("Foyer DSP");
    project->XaddChild(foyerDSP);
    auto* schematic = dynamic_cast<XSchematicContainer*>(XBaseObject::XcreateObject(130005, foyerDSP, nullptr));
    ASSERT_NE(schematic, nullptr);
    schematic->XsetDSPDeviceType(OrvaneDSPType_Pellanor, 1);
    schematic->XsetDeviceResource(400000, { 100000, 0, 50000, 0, 0, 0, 20000 }, 64, 32, {});
    foyerDSP->XaddChild(schematic);

    // First pass: both differ from what their devices hold and both are pushed, once.
    std::vector<XProjectDeviceStep> steps;
    OrvaneResultStatus status = OrvaneResultStatus_None;
    juce::String message;
    ASSERT_TRUE(project->XcompileProjectDevices(steps, status, message)) << message;
    ASSERT_EQ(steps.size(), 2u);
    for (const auto& step : steps)
    {
        EXPECT_TRUE(step.push);
        EXPECT_TRUE(step.targetOnline);
        EXPECT_EQ(step.netlistChange, OrvaneDSPNetlistModifiedType_Modified);
        EXPECT_TRUE(step.needsImages);
    }
    const juce::String platformHash = stageDSP->XgetCompiledDSPNetlistHash();
    const juce::String olderHash = foyerDSP->XgetCompiledNetlist()->XgetHash();
    ASSERT_TRUE(project->XgenerateProjectWebConfigFile());
    const juce::String list = juce::File(home.path()).getChildFile("project.conf").loadFileAsString();
    EXPECT_THAT(list.toStdString(), testing::HasSubstr("Mixed Site"));
    const auto hex = [](std::uint64_t id) { return juce::String::toHexString(static_cast<juce::int64>(id)).paddedLeft('0', 12).toUpperCase(); };
    const int daemonAt = list.indexOf(hex(C_daemonID));
    const int olderAt = list.indexOf(hex(sim->deviceID()));
    EXPECT_GE(daemonAt, 0) << list;
    EXPECT_GT(olderAt, daemonAt) << list;

    sim->clearRecords();
    juce::Array<XPhysicalDevice*> pushed;
    ASSERT_TRUE(project->XpushProjectDevices(steps, true, pushed, status, message)) << message;
    EXPECT_EQ(pushed.size(), 2);
    EXPECT_TRUE(pushed.contains(platform));
    EXPECT_TRUE(pushed.contains(processor));
    ASSERT_TRUE(eventually([&] {
        return ! platformProxy->XisDeviceLoadingInProgress() && platformProxy->XgetDeviceNetlistHash() == platformHash
               && ! olderProxy->XisDeviceLoadingInProgress() && olderProxy->XgetDeviceNetlistHash() == olderHash;
    }, std::chrono::milliseconds(60000))) << daemon->out();
    const auto loads = [&] {
        const auto all = sim->commands();
        return std::count(all.begin(), all.end(), uint16_t { PellanorCPU_NetlistLoadBegin });
    };
    EXPECT_EQ(loads(), 1);
    EXPECT_EQ(peer->heldPresets(), (std::set<uint16_t> { 0 }));

    // Second pass, after the platform device's next online check: both are the same, the caller
    // selects only what needs its images, and nothing is pushed.
    ASSERT_TRUE(platformProxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_DeviceOnline)) << daemon->out();
    steps.clear();
    ASSERT_TRUE(project->XcompileProjectDevices(steps, status, message)) << message;
    ASSERT_EQ(steps.size(), 2u);
    for (auto& step : steps)
    {
        EXPECT_EQ(step.netlistChange, OrvaneDSPNetlistModifiedType_Same);
        EXPECT_FALSE(step.needsImages);
        step.selected = step.needsImages;
    }
    pushed.clear();
    sim->clearRecords();
    ASSERT_TRUE(project->XpushProjectDevices(steps, true, pushed, status, message)) << message;
    EXPECT_TRUE(pushed.isEmpty());
    EXPECT_EQ(loads(), 0);
    EXPECT_EQ(platformProxy->XgetDeviceNetlistHash(), platformHash);
}
