#pragma once
// Design devices of the older family pushed the way the engine pushes them: the simulated
// Pellanor device is found by the proxy manager, the registry hears of the proxy and makes its
// physical device, and the design device of a project is mapped to that. The simulated device
// answers through a peer the case chooses.
#include "ProxyTestSupport.h"
#include "PellanorProxyNetTestSupport.h"

#include "definitions/XDravikDeviceDefinition.h"
#include "design/XBaseDevice.h"
#include "foundation/XMessageThreadLock.h"
#include "image/XPellanorPanelConfig.h"
#include "model/XNamedComponent.h"
#include "project/XProjectContainer.h"
#include "project/XProjectObjects.h"
#include "proxies/XPellanorDeviceProxy.h"
#include "proxies/XPellanorPanelDeviceProxy.h"
#include "registry/XPellanorPhysicalDevice.h"
#include "registry/XPhysicalDeviceManager.h"

#include <string>
#include <vector>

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
        {
            EXPECT_TRUE(proxy->XwaitForRunningCommands(20000));
        }
        if (siteProxy != nullptr)
        {
            EXPECT_TRUE(siteProxy->XwaitForRunningCommands(20000));
        }
        manager->XremovePellanorProxyAddedListener(registry);
        manager->XremovePellanorProxyRemovedListener(registry);
        XPhysicalDeviceManager::XclearInstance();
        sim->setResponder({});
        PellanorProxyNetTest::TearDown();
        siteProxy.reset();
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

    /** No model of the libraries is a site master: one is added, and the registry hears of a
        site-master proxy of the simulated device as it hears of the manager's. */
    XPellanorSMPhysicalDevice* announcedSiteMaster()
    {
        auto* model = new XDravikDeviceDefinition();
        const auto element = juce::parseXML("<DEFINITION ID=\"700070\" NAME=\"PELLANOR SM1\" DESC=\"Site master\" "
                                            "MANUFACTURER=\"Orvane\" PHYSICAL_MODEL=\"PELLANOR_SM1\" PROCESSOR=\"\"/>");
        EXPECT_EQ(model->XloadXML(element.get()), 700070u);
        EXPECT_TRUE(XDefinitionLibraryManager::XgetInstance()->XgetLibrary(OrvaneDefintionLibraryType_DravikDevice)
                        ->XreplaceDefinition(700070, model));
        auto* record = new XPellanorDeviceID();
        record->XcopyFromIDObject(&device, false);
        siteProxy = makeMessageLocked<XPellanorSMDeviceProxy>(record);
        siteProxy->XsetDeviceDefinitionCache(model);
        siteProxy->XsetProxyOnlineStatus(true);
        {
            const XMessageThreadLock lock(nullptr);
            registry->XproxyAddedHandler(siteProxy.get());
        }
        return dynamic_cast<XPellanorSMPhysicalDevice*>(registry->XgetDevice(static_cast<long long>(deviceID())));
    }

    /** The site master's push has ended: the reload it asks for last was sent. */
    bool siteMasterPushFinished()
    {
        return eventually([&] {
            const auto all = sim->commands();
            return ! all.empty() && all.back() == PellanorCPU_ReloadSiteManagerConfig && ! siteProxy->XisDeviceLoadingInProgress();
        }, std::chrono::milliseconds(20000));
    }

    /** What a site master is sent, in order: the six fixed files, the two files of each page
        (by web name), then the built-in resources of the list. */
    static std::vector<std::string> siteFilesInOrder(const std::vector<std::string>& pages, XPellanorWebFileListConfig& files)
    {
        std::vector<std::string> expected = { "../conf/project.conf", "../conf/webserver.conf", "../conf/translator.conf",
                                              "../conf/scheduler.conf", "index.html", "../conf/password.conf" };
        for (size_t n = 0; n < pages.size(); ++n)
        {
            expected.push_back(pages[n] + ".html");
            expected.push_back("javascript/XObjectList_" + std::to_string(n) + ".js");
        }
        for (int i = 0; i < files.XgetNumberOfResources(); ++i)
            expected.push_back(files.XgetRemoteResourceNameList()[i].toStdString());
        return expected;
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

    /** The device as a saved project holds it when its physical device is not on the network:
        mapped to that ID, attached to nothing. */
    static bool mapToAbsentDevice(XBaseDevice& device, long long id)
    {
        auto* named = dynamic_cast<XNamedComponent*>(&device);
        if (named == nullptr)
            return false;
        auto element = std::make_unique<juce::XmlElement>("DEVICE");
        element->setAttribute("COMP_ID", static_cast<int>(named->XgetComponentID()));
        element->setAttribute("NAME", named->XgetComponentName());
        element->setAttribute("MAPPED_DEVICE_ID", juce::String(id));
        return named->XloadXMLAttribute(element.get()) && device.XgetMappedDeviceID() == id;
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
    MessageLocked<XPellanorSMDeviceProxy> siteProxy;
    std::unique_ptr<XProjectContainer> project;
};
} // namespace dravik::test
