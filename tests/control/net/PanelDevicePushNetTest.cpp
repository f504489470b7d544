// The control device and the wall controller pushed to simulated controllers on loopback, in the
// test's network namespace: a touch controller built on the class library's Dravik service
// keeps what its proxy uploads, and a wall controller that the registry finds from its
// announcement. What the controller holds afterwards is the device file the design device
// writes, with the descriptions of its pages' protocols and the Lua drivers they use.
#include "ProxyTestSupport.h"
#include "DravikProxyNetSupport.h"

#include "../design/PanelDeviceTestSupport.h"
#include "../registry/RegistryTestSupport.h"

#include "definitions/XLuaDeviceDriverDefinition.h"
#include "design/XDravikControlDevice.h"
#include "design/XTevrinDevice.h"
#include "foundation/XMessageThreadLock.h"
#include "proxies/XControlPanelDeviceProxy.h"
#include "registry/XDravikPhysicalDevice.h"
#include "registry/XPhysicalDeviceManager.h"

#include <gmock/gmock.h>

using namespace dravik::test;
using testing::HasSubstr;

namespace
{
constexpr unsigned int C_driverID = 4000003;

class PanelDevicePushNet : public DravikProxyDiscovery
{
protected:
    void SetUp() override
    {
        DravikProxyDiscovery::SetUp();
        XregisterRegistryObjects();
        settings->m_settingsFolder = home.path();
        control.answer = [this](const auto& call, XDravikMessage* reply) { store.answer(call, reply); };
        ASSERT_NO_FATAL_FAILURE(protocolInLibrary());
        const juce::File driver(XgetDevicePath(XLuaDeviceDriverDefinition::XgetLuaDriverCachedFileFullName(C_driverID)));
        ASSERT_TRUE(driver.getParentDirectory().createDirectory());
        ASSERT_TRUE(driver.replaceWithText("driver three"));
    }
    void TearDown() override
    {
        managed->XremoveDravikProxyAddedListener(XPhysicalDeviceManager::XgetInstance());
        XPhysicalDeviceManager::XclearInstance();
        // Whoever deletes a proxy waits for its commands first: the push goes on after the files
        // the test waits for (the device's name comes last).
        if (controller != nullptr)
            EXPECT_TRUE(controller->XwaitForRunningCommands(20000));
        controller.reset();
        DravikProxyDiscovery::TearDown();
    }

    /** A page using the protocol and the driver; the device compiled, so that it lists the driver. */
    static void withPage(XPanelDeviceBase& device)
    {
        auto* page = new XTestPage();
        page->XsetName("Page 1");
        page->protocols = { static_cast<OrvaneObjectID>(C_protocolID) };
        page->drivers = { static_cast<OrvaneObjectID>(C_driverID) };
        device.XaddChild(page);
        XDeviceIDMap ids, dspIDs;
        XDeviceGenericParameterMap parameters;
        XDeviceDSPTypeMap types;
        bool push = false, online = false;
        juce::String target, message;
        OrvaneDSPNetlistModifiedType change {};
        OrvaneResultStatus status {};
        EXPECT_TRUE(device.XcompileDevice(ids, dspIDs, parameters, types, push, target, online, change, message, status));
        EXPECT_TRUE(push);
    }

    /** The protocol descriptions the push exports, as a file of their own. */
    static std::string exportedProtocols()
    {
        TempFolder folder;
        const juce::File file = juce::File(folder.path()).getChildFile("protocols.xml");
        {
            juce::FileOutputStream stream(file);
            const auto* library = XDefinitionLibraryManager::XgetInstance();
            EXPECT_TRUE(library->XexportGenericProtocolXMLHeader(&stream) && library->XexportGenericProtocolXML(&stream, C_protocolID)
                        && library->XexportGenericProtocolXMLFooter(&stream));
        }
        return file.loadFileAsString().toStdString();
    }

    /** Waits until the controller holds the file with that content. */
    bool holds(const std::string& path, const std::string& content)
    {
        return eventually([&] { return store.file(path) == content; }, std::chrono::milliseconds(20000));
    }

    DeviceFiles store;
    MessageLocked<XDravikDeviceProxy> controller;
};
} // namespace

TEST_F(PanelDevicePushNet, ATouchControllerHoldsThePushedDeviceFileItsProtocolsAndItsDrivers)
{
    XDravikDeviceProxy* discovered = discoveredProxy();
    ASSERT_NE(discovered, nullptr);
    auto* record = new XDravikDeviceID();
    record->XcopyFromIDObject(discovered->XgetDeviceIDObj(), false);
    controller = makeMessageLocked<XLorrinDeviceProxy>(record);
    controller->XsetDeviceDefinitionCache(definitionFor("DRAVIK MOSK1"));
    {
        const XMessageThreadLock lock(nullptr);
        XPhysicalDeviceManager::XgetInstance()->XproxyAddedHandler(controller.get());
    }
    auto* physical = dynamic_cast<XLorrinPhysicalDevice*>(XPhysicalDeviceManager::XgetInstance()->XgetDevice(static_cast<long long>(C_deviceID)));
    ASSERT_NE(physical, nullptr);

    XDravikControlDevice device(physical);
    const LeaveBeforeGoing leave { device };
    device.XobjectInitialize();
    device.XsetName("Lobby");
    withPage(device);
    juce::Array<XPhysicalDevice*> pushed;
    juce::String message;
    ASSERT_TRUE(device.XpushProjectToPhysicalDevice(pushed, false, true, message)) << message;

    const juce::File saved = home.child("saved.xml");
    ASSERT_TRUE(device.XsaveDravikControlDeviceXML(saved));
    const std::string document = saved.loadFileAsString().toStdString();
    EXPECT_THAT(document, HasSubstr(" INSTALLED_DRIVERS=\"4000003\""));
    EXPECT_TRUE(holds("/./ControlPanelConfig.xml", document)) << store.file("/./ControlPanelConfig.xml");
    EXPECT_TRUE(holds("/./ConfigXML/CustomGenericProtocolConf.xml", exportedProtocols()));
    EXPECT_TRUE(holds("/./LuaDriverCache/Lua_4000003.xml", "driver three"));
}

TEST_F(PanelDevicePushNet, AWallControllerFoundByTheRegistryHoldsTheWallDeviceFile)
{
    own->XsetDeviceModelName("OMELDA W2");
    managed->XaddDravikProxyAddedListener(XPhysicalDeviceManager::XgetInstance());
    ASSERT_NE(discoveredProxy(), nullptr);
    XPhysicalDevice* physical = nullptr;
    ASSERT_TRUE(eventually([&] {
        return (physical = XPhysicalDeviceManager::XgetInstance()->XgetDevice(static_cast<long long>(C_deviceID))) != nullptr;
    }, std::chrono::milliseconds(20000)));
    ASSERT_NE(dynamic_cast<XZVROmeldaPhysicalDevice*>(physical), nullptr);

    XZVROmeldaDevice device(physical);
    const LeaveBeforeGoing leave { device };
    device.XobjectInitialize();
    device.XsetName("Corridor");
    juce::var passcode("2580");
    ASSERT_TRUE(device.XupdatePropertyAttributes(static_cast<OrvanePropertyID>(70), passcode));
    withPage(device);
    juce::Array<XPhysicalDevice*> pushed;
    juce::String message;
    ASSERT_TRUE(device.XpushProjectToPhysicalDevice(pushed, false, true, message)) << message;

    const juce::File saved = home.child("wall.xml");
    ASSERT_TRUE(device.XsaveTevrinDeviceXML(saved));
    const std::string document = saved.loadFileAsString().toStdString();
    EXPECT_THAT(document, HasSubstr("<TEVRIN_DEVICE"));
    EXPECT_THAT(document, HasSubstr(" CTRL_PASSWORD=\"2580\""));
    EXPECT_TRUE(holds("/./ControlPanelConfig.xml", document)) << store.file("/./ControlPanelConfig.xml");
    EXPECT_TRUE(holds("/root/data/CustomGenericProtocolConf.xml", exportedProtocols()));
    EXPECT_TRUE(holds("/root/data/LuaDriverCache/Lua_4000003.xml", "driver three"));
}
