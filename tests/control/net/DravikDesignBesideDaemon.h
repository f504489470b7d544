#pragma once
// A design beside the real DravikDsp on the host board: the registry fed by the real proxy
// manager, the fixture library's blocks, and the design's platform DSP device of a two-core
// processor with both project roles. Each test chooses which of the device's files the proxy
// reads.
#include "DravikDaemonProxySupport.h"

#include "../compilable/DSPFixtureLibrary.h"
#include "../design/DravikDSPDeviceTestSupport.h"
#include "../registry/RegistryTestSupport.h"

#include "project/XProjectObjects.h"
#include "registry/XDravikPhysicalDevice.h"
#include "registry/XPhysicalDeviceFamilies.h"

namespace dravik::test
{
constexpr OrvaneObjectID C_stageDevice = 7100711;

class DravikDesignBesideDaemon : public DravikProxyBesideDaemon
{
protected:
    explicit DravikDesignBesideDaemon(OrvaneDravikDeviceProxyMode mode) : fileMode(mode) {}

    void SetUp() override
    {
        DravikProxyBesideDaemon::SetUp();
        giveTheBoardsProcessorItsTwoCores();
        XDravikDSPDeviceProxy::C_proxyBehaviour = OrvaneDSPDeviceProxyBehaviour_ReadProxied;
        XDravikDeviceProxy::C_dravikDeviceProxyMode = fileMode;
        XregisterEngineObjects();
        settings->m_settingsFolder = home.path();
        registry = std::make_unique<XPhysicalDeviceManager>();
        managed->XaddDravikProxyAddedListener(registry.get());
        managed->XaddDravikProxyRemovedListener(registry.get());

        // The design's device: the fixture's two-core processor, whose blocks the design uses.
        library = std::make_unique<ScopedDSPFixtureLibrary>();
        auto definition = std::make_unique<XDravikDeviceDefinition>();
        const auto element = parsed(R"(<DEFINITION ID="7100711" NAME="STAGE" DESC="Stage processor" PROCESSOR="SHARC_2C"
                                         SCHEDULER="TRUE" CONTROLLER="TRUE"/>)");
        ASSERT_EQ(definition->XloadXML(element.get()), 7100711u);
        stage = std::make_unique<ScopedDefinition>(OrvaneDefintionLibraryType_DravikDevice, C_stageDevice, std::move(definition));
        ASSERT_TRUE(XObjectFactory::XaddRows(rows));
    }
    void TearDown() override
    {
        XObjectFactory::XremoveRows(rows);
        stage.reset();
        library.reset();
        managed->XremoveDravikProxyAddedListener(registry.get());
        managed->XremoveDravikProxyRemovedListener(registry.get());
        // Gone on the message thread, as in the engine: a message it posted to itself (the
        // device list written after a change) may be delivered there at any moment until then.
        juce::MessageManager::getInstance()->callFunctionOnMessageThread(
            [](void* owner) -> void* {
                static_cast<std::unique_ptr<XPhysicalDeviceManager>*>(owner)->reset();
                return nullptr;
            },
            &registry);
        XDravikDSPDeviceProxy::C_proxyBehaviour = OrvaneDSPDeviceProxyBehaviour_ReadAll;
        XDravikDeviceProxy::C_dravikDeviceProxyMode = OrvaneDravikDeviceProxyMode_All;
        DravikProxyBesideDaemon::TearDown();
    }

    XDravikDSPPhysicalDevice* readyDevice()
    {
        XPhysicalDevice* found = nullptr;
        EXPECT_TRUE(eventually([&] { return (found = registry->XgetDevice(static_cast<long long>(C_daemonID))) != nullptr; },
                               std::chrono::milliseconds(60000)))
            << daemon->out();
        auto* physical = dynamic_cast<XDravikDSPPhysicalDevice*>(found);
        EXPECT_TRUE(physical != nullptr && eventually([&] {
            return physical->XisDeviceOnline() && physical->XisDeviceReady() == OrvaneDeviceReadyStatus_Ready;
        }, std::chrono::milliseconds(60000))) << daemon->out();
        return physical;
    }

    const OrvaneDravikDeviceProxyMode fileMode;
    std::unique_ptr<DeviceProgram> daemon;
    std::unique_ptr<XPhysicalDeviceManager> registry;
    std::unique_ptr<ScopedDSPFixtureLibrary> library;
    std::unique_ptr<ScopedDefinition> stage;
    std::vector<XObjectFactoryRow> rows { XObjectFactory::XclassRowWithData<XDravikDSPDevice, XPhysicalDevice>(C_stageDevice,
                                                                                                                C_stageDevice) };
};
} // namespace dravik::test
