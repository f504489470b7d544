// Consoles acting as a touch or a PC panel, pushed through the real proxies of the older
// family to a simulated panel on loopback, in the test's network namespace: the panel keeps the
// files its proxy loads, and what it holds is the console written under the tag of the panel
// kind it stands for, the transfer file gone from the settings folder.
#include "PellanorProxyNetTestSupport.h"

#include "../design/CardDeviceTestSupport.h"

#include "definitions/XPellanorDeviceDefinition.h"
#include "design/XQuorrelDevice.h"
#include "pellanor/XPellanorCPUDataLoadMessage.h"
#include "project/XProjectContainer.h"
#include "project/XProjectObjects.h"
#include "proxies/XPellanorPanelDeviceProxy.h"
#include "registry/XPellanorPhysicalDevice.h"

#include <gmock/gmock.h>

#include <map>

using namespace dravik::test;
using testing::HasSubstr;

namespace
{
const char* const C_rows[] = {
    R"(<DEFINITION ID="200002" NAME="Q2" DESC="Touch console" COMPILE_TYPE="PELLANOR_TOUCH"/>)",
    R"(<DEFINITION ID="200004" NAME="Q4" DESC="PC console" COMPILE_TYPE="PELLANOR_PC"/>)",
};

class ConsoleDeviceNet : public PellanorProxyNetTest
{
protected:
    void SetUp() override
    {
        PellanorProxyNetTest::SetUp();
        settings->m_settingsFolder = home.path();
        XDefinitionLookup::XsetCurrent(XDefinitionLibraryManager::XgetInstance());
        XregisterEngineObjects();
        for (const char* row : C_rows)
            held.push_back(heldDefinition<XPellanorDeviceDefinition>(OrvaneDefintionLibraryType_PellanorDevice, row));
        // The panel keeps every configuration and picture it is given, by name.
        sim->setResponder([this](const PellanorFrame& request) -> std::optional<std::vector<uint8_t>> {
            if (request.command != PellanorCPU_PCConfigLoad && request.command != PellanorCPU_PCImageLoad)
                return std::nullopt;
            auto bytes = request.bytes;
            uint16_t offset = 0;
            XPellanorCPUPCDataLoadMessage load;
            load.XinitializeMessage(offset, bytes.data(), static_cast<uint32_t>(bytes.size()));
            juce::String name;
            uint8_t* data = nullptr;
            uint32_t length = 0;
            load.XgetDataSizeAndBufferFromMessage(name, data, length);
            const std::lock_guard<std::mutex> guard(lock);
            files[name.toStdString()] = std::string(reinterpret_cast<const char*>(data), length);
            return std::nullopt;
        });
    }
    void TearDown() override
    {
        sim->setResponder({});
        document.reset();
        unmanaged.reset();
        held.clear();
        XDefinitionLookup::XsetCurrent(nullptr);
        PellanorProxyNetTest::TearDown();
    }

    std::string file(const std::string& name)
    {
        const std::lock_guard<std::mutex> guard(lock);
        const auto found = files.find(name);
        return found != files.end() ? found->second : std::string();
    }

    /** The console element as the console writes it under that tag with those flags. */
    std::string element(XQuorrelDevice& device, const juce::String& tag, bool flag2)
    {
        const juce::File target = juce::File(home.path()).getChildFile("element.xml");
        {
            juce::FileOutputStream stream(target);
            EXPECT_TRUE(device.XupdateXMLWithNodeName(&stream, tag, false, flag2, true));
        }
        const std::string text = target.loadFileAsString().toStdString();
        target.deleteFile();
        return text;
    }

    std::mutex lock;
    std::map<std::string, std::string> files;
    std::vector<std::unique_ptr<ScopedDefinition>> held;
    std::unique_ptr<XBaseObject> document;
    std::unique_ptr<XPellanorDeviceProxy> unmanaged;
};
} // namespace

TEST_F(ConsoleDeviceNet, ATouchAndAPCConsoleEndUpOnTheirPanelAsTheDeviceFileOfTheirKind)
{
    struct Case
    {
        OrvaneObjectID console;
        const char* tag;
        bool flag2;
        const char* held;
        const char* transfer;
    };
    document.reset(XBaseObject::XcreateObject(130001, nullptr, nullptr));
    auto* project = dynamic_cast<XProjectContainer*>(document.get());
    ASSERT_NE(project, nullptr);

    for (const Case& c : { Case { 200002, "TAMSEL_TOUCH_DEVICE", true, "TouchPanel.xml", "PanelDevice.xml" },
                           Case { 200004, "TAMSEL_PC_DEVICE", false, "PCPanel.xml", "PCPanelDevice.xml" } })
    {
        SCOPED_TRACE(c.tag);
        std::unique_ptr<XPhysicalDevice> physical;
        XPellanorDeviceProxy* proxy = nullptr;
        if (c.console == 200002)
        {
            device.XsetDeviceModelName("PELLANOR TOUCH7");
            auto* touch = dynamic_cast<XPellanorTouchDeviceProxy*>(onlineProxy());
            ASSERT_NE(touch, nullptr);
            ASSERT_TRUE(eventually([&] { return touch->XisDeviceReady() == OrvaneDeviceReadyStatus_Ready; }));
            physical = std::make_unique<XPellanorTouchPhysicalDevice>(touch);
            proxy = touch;
        }
        else
        {
            auto* record = new XPellanorDeviceID();
            record->XcopyFromIDObject(&device, false);
            auto* pc = new XPellanorPCDeviceProxy(record);
            unmanaged.reset(pc);
            physical = std::make_unique<XPellanorPCPhysicalDevice>(pc);
            proxy = pc;
        }

        auto* console = dynamic_cast<XQuorrelDevice*>(XBaseObject::XcreateObject(c.console, project, physical.get()));
        ASSERT_NE(console, nullptr);
        project->XaddChild(console);
        console->XsetName(juce::String("Console ") + c.tag);
        ASSERT_TRUE(console->XcreateDefaultChild());

        XDeviceIDMap ids, dspIDs;
        XDeviceGenericParameterMap parameters;
        XDeviceDSPTypeMap types;
        bool push = false, online = false;
        juce::String target, message;
        OrvaneDSPNetlistModifiedType change {};
        OrvaneResultStatus status {};
        ASSERT_TRUE(console->XcompileDevice(ids, dspIDs, parameters, types, push, target, online, change, message, status)) << message;
        ASSERT_TRUE(push);
        EXPECT_EQ(target, "Foyer");

        juce::Array<XPhysicalDevice*> pushed;
        ASSERT_TRUE(console->XpushProjectToPhysicalDevice(pushed, false, true, message)) << message;
        ASSERT_TRUE(eventually([&] { return ! file(c.held).empty() && ! proxy->XisDeviceLoadingInProgress(); },
                               std::chrono::milliseconds(20000)));

        const std::string held = file(c.held);
        EXPECT_EQ(held.rfind("<?xml", 0), 0u) << held;
        EXPECT_THAT(held, HasSubstr("XML_TYPE=\"3\""));
        EXPECT_THAT(held, HasSubstr(element(*console, c.tag, c.flag2)));
        EXPECT_FALSE(juce::File(home.path())
                         .getChildFile(juce::String(static_cast<long long>(deviceID())) + "temp_" + c.transfer)
                         .exists());
        project->XremoveChild(console);
        if (proxy == unmanaged.get())
        {
            EXPECT_TRUE(unmanaged->XwaitForRunningCommands(20000));
        }
    }
}
