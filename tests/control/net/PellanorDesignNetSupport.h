#pragma once
// Design devices of the older family pushed the way the engine pushes them: the simulated
// Pellanor device is found by the proxy manager, the registry hears of the proxy and makes its
// physical device, and the design device of a project is mapped to that. The simulated device
// answers through a peer the case chooses.
#include "PellanorProxyNetTestSupport.h"

#include "design/XBaseDevice.h"
#include "project/XProjectContainer.h"
#include "project/XProjectObjects.h"
#include "proxies/XPellanorDeviceProxy.h"
#include "registry/XPhysicalDeviceManager.h"

#include <string>

namespace dravik::test
{
class PellanorDesignNetTest : public PellanorProxyNetTest
{
protected:
    void SetUp() override
    {
        PellanorProxyNetTest::SetUp();
        XregisterEngineObjects();
        settings->m_settingsFolder = home.path();
        registry = XPhysicalDeviceManager::XgetInstance();
        manager->XaddPellanorProxyAddedListener(registry);
        manager->XaddPellanorProxyRemovedListener(registry);
        project.reset(dynamic_cast<XProjectContainer*>(XBaseObject::XcreateObject(130001, nullptr, nullptr)));
        ASSERT_NE(project, nullptr);
        project->XsetName("Theatre");
    }
    void TearDown() override
    {
        project.reset();
        // Whoever deletes a proxy waits for its commands first.
        if (proxy != nullptr)
            EXPECT_TRUE(proxy->XwaitForRunningCommands(20000));
        manager->XremovePellanorProxyAddedListener(registry);
        manager->XremovePellanorProxyRemovedListener(registry);
        XPhysicalDeviceManager::XclearInstance();
        sim->setResponder({});
        PellanorProxyNetTest::TearDown();
    }

    /** The simulated device as a model of the libraries: its proxy made by the manager and
        ready, and the physical device of class Physical the registry made for it. */
    template <class Physical>
    Physical* registeredDevice(const char* model)
    {
        device.XsetDeviceModelName(model);
        proxy = dynamic_cast<XPellanorDeviceProxy*>(onlineProxy());
        EXPECT_NE(proxy, nullptr) << model;
        if (proxy == nullptr)
            return nullptr;
        EXPECT_TRUE(eventually([&] { return proxy->XisDeviceReady() == OrvaneDeviceReadyStatus_Ready; })) << model;
        XPhysicalDevice* found = nullptr;
        EXPECT_TRUE(eventually([&] { return (found = registry->XgetDevice(static_cast<long long>(deviceID()))) != nullptr; }))
            << model;
        auto* physical = dynamic_cast<Physical*>(found);
        EXPECT_NE(physical, nullptr) << model;
        return physical;
    }

    /** A design device of the project made by the factory, mapped to the physical device. */
    template <class Device>
    Device* addDevice(OrvaneObjectID id, XPhysicalDevice* physical, const juce::String& name)
    {
        auto* made = dynamic_cast<Device*>(XBaseObject::XcreateObject(id, project.get(), physical));
        EXPECT_NE(made, nullptr) << id;
        if (made == nullptr)
            return nullptr;
        made->XsetName(name);
        project->XaddChild(made);
        return made;
    }

    /** The project's compile of its devices. */
    std::vector<XProjectDeviceStep> compileProject()
    {
        std::vector<XProjectDeviceStep> steps;
        OrvaneResultStatus status = OrvaneResultStatus_None;
        juce::String message;
        EXPECT_TRUE(project->XcompileProjectDevices(steps, status, message)) << message;
        return steps;
    }

    /** The project's push of what it compiled; the physical devices it pushed. */
    juce::Array<XPhysicalDevice*> pushProject(std::vector<XProjectDeviceStep>& steps)
    {
        juce::Array<XPhysicalDevice*> pushed;
        OrvaneResultStatus status = OrvaneResultStatus_None;
        juce::String message;
        EXPECT_TRUE(project->XpushProjectDevices(steps, true, pushed, status, message)) << message;
        return pushed;
    }

    /** The names of the device's transfer files ("<id>temp_…") left in the settings folder. */
    juce::StringArray transferFilesLeft() const
    {
        juce::StringArray names;
        const juce::String pattern = juce::String(static_cast<long long>(deviceID())) + "temp_*";
        for (const auto& file : juce::File(home.path()).findChildFiles(juce::File::findFiles, false, pattern))
            names.add(file.getFileName());
        return names;
    }

    size_t sentCount(uint16_t command)
    {
        const auto all = sim->commands();
        return static_cast<size_t>(std::count(all.begin(), all.end(), command));
    }

    XPhysicalDeviceManager* registry = nullptr;
    XPellanorDeviceProxy* proxy = nullptr;
    std::unique_ptr<XProjectContainer> project;
};
} // namespace dravik::test
