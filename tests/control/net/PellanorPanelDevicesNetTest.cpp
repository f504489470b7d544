// The older family's panel devices of a project end to end: the project compiles and pushes
// them through the registry's physical devices and the real panel proxies to a simulated panel
// on loopback that keeps the files and pictures it is sent. The touch and PC panels end up
// holding the device file the design writes (with the touch page's picture under its list
// name), the mini panel the configuration its key and dial compile into and its device file,
// loaded again on every push; no transfer file stays behind in the settings folder.
#include "PellanorDesignNetSupport.h"
#include "PellanorPanelPeer.h"

#include "design/XPellanorDSPDevice.h"
#include "design/XPellanorPanelDevices.h"
#include "image/XPellanorMiniPanelConfig.h"
#include "panels/XControlPanelContainer.h"
#include "proxies/XPellanorPanelDeviceProxy.h"
#include "registry/XPellanorPhysicalDevice.h"

#include <gmock/gmock.h>

using namespace dravik::test;
using testing::HasSubstr;

namespace
{
class PellanorPanelDevicesNet : public PellanorDesignNetTest
{
protected:
    void SetUp() override
    {
        PellanorDesignNetTest::SetUp();
        store = std::make_unique<PanelStore>(*sim);
        sim->setResponder([this](const PellanorFrame& request) { return store->respond(request); });
    }
    void TearDown() override
    {
        if (unmanaged != nullptr)
        {
            EXPECT_TRUE(unmanaged->XwaitForRunningCommands(20000));
        }
        PellanorDesignNetTest::TearDown();
        unmanagedPhysical.reset();
        unmanaged.reset();
    }

    /** Every step of the project's compile says the mapped panel is to be loaded. */
    static void expectPanelSteps(const std::vector<XProjectDeviceStep>& steps)
    {
        ASSERT_EQ(steps.size(), 1u);
        EXPECT_TRUE(steps[0].push);
        EXPECT_TRUE(steps[0].targetOnline);
        EXPECT_EQ(steps[0].targetName, "Foyer");
        // A panel is never found the same as what it holds.
        EXPECT_EQ(steps[0].netlistChange, OrvaneDSPNetlistModifiedType_NotCompared);
        EXPECT_TRUE(steps[0].needsImages);
    }

    /** The body of a device file after its header line, whose time differs between writes. */
    static std::string bodyOf(const std::string& file, const char* tag)
    {
        const auto at = file.find(std::string("<") + tag);
        return at == std::string::npos ? std::string() : file.substr(at);
    }

    bool finishedWith(uint16_t last)
    {
        return eventually([&] {
            const auto all = sim->commands();
            return ! all.empty() && all.back() == last && proxy != nullptr && ! proxy->XisDeviceLoadingInProgress();
        }, std::chrono::milliseconds(20000));
    }

    std::unique_ptr<PanelStore> store;
    // The message thread delivers the proxy's letters to the physical device: both go under
    // its lock.
    MessageLocked<XPellanorPCDeviceProxy> unmanaged;
    MessageLocked<XPellanorPCPhysicalDevice> unmanagedPhysical;
};
} // namespace

TEST_F(PellanorPanelDevicesNet, TheTouchPanelHoldsTheDesignsDeviceFileAndThePagePictureUnderItsListName)
{
    auto* physical = registeredDevice<XPellanorTouchPhysicalDevice>("PELLANOR TOUCH7");
    ASSERT_NE(physical, nullptr);
    auto* touch = addDevice<XPellanorTouchDevice>(700104, physical, "Lobby touch");
    ASSERT_NE(touch, nullptr);
    ASSERT_TRUE(touch->XcreateDefaultChild());
    auto* page = dynamic_cast<XControlPanelContainer*>(touch->XgetAllChildrenArray().getFirst());
    ASSERT_NE(page, nullptr);
    const juce::File picture = juce::File(home.path()).getChildFile("stage.png");
    const std::string pictureBytes = "\x89PNG picture of the stage";
    ASSERT_TRUE(picture.replaceWithData(pictureBytes.data(), pictureBytes.size()));
    page->XsetBackgroundImageName(picture.getFullPathName());
    juce::String message;
    ASSERT_TRUE(page->XloadBackgroundImageDataFromImageName(message)) << message;

    auto steps = compileProject();
    ASSERT_NO_FATAL_FAILURE(expectPanelSteps(steps));
    // The page now names its picture by its place in the list.
    EXPECT_EQ(page->XgetBackgroundImageName(), "PanelImage_1");
    sim->clearRecords();
    EXPECT_EQ(pushProject(steps).size(), 1);
    ASSERT_TRUE(finishedWith(PellanorCPU_RemoteReset));

    EXPECT_EQ(store->file("PanelImage_1"), pictureBytes);
    EXPECT_FALSE(store->has("PanelImage_2"));
    const std::string held = store->file("TouchPanel.xml");
    EXPECT_THAT(held, HasSubstr("XML_TYPE=\"3\""));
    EXPECT_THAT(held, HasSubstr("PanelImage_1"));
    const juce::File saved = juce::File(home.path()).getChildFile("touch-copy.xml");
    ASSERT_TRUE(touch->XsaveTouchDeviceXML(saved));
    EXPECT_NE(bodyOf(held, "TAMSEL_TOUCH_DEVICE"), "");
    EXPECT_EQ(bodyOf(held, "TAMSEL_TOUCH_DEVICE"), bodyOf(saved.loadFileAsString().toStdString(), "TAMSEL_TOUCH_DEVICE"));
    EXPECT_TRUE(transferFilesLeft().isEmpty()) << transferFilesLeft().joinIntoString(", ");
}

TEST_F(PellanorPanelDevicesNet, ThePCPanelHoldsTheDesignsDeviceFileUnderItsOwnName)
{
    // No model of the libraries is a PC panel: its proxy and physical device are made for the
    // simulated device directly.
    auto* record = new XPellanorDeviceID();
    record->XcopyFromIDObject(&device, false);
    unmanaged = makeMessageLocked<XPellanorPCDeviceProxy>(record);
    unmanaged->XsetProxyOnlineStatus(true);
    unmanagedPhysical = makeMessageLocked<XPellanorPCPhysicalDevice>(unmanaged.get());
    auto* pc = addDevice<XPellanorPCDevice>(700100, unmanagedPhysical.get(), "Desk PC");
    ASSERT_NE(pc, nullptr);
    ASSERT_TRUE(pc->XcreateDefaultChild());

    auto steps = compileProject();
    ASSERT_NO_FATAL_FAILURE(expectPanelSteps(steps));
    sim->clearRecords();
    EXPECT_EQ(pushProject(steps).size(), 1);
    ASSERT_TRUE(eventually([&] {
        const auto all = sim->commands();
        return ! all.empty() && all.back() == PellanorCPU_RemoteReset && ! unmanaged->XisDeviceLoadingInProgress();
    }, std::chrono::milliseconds(20000)));

    const std::string held = store->file("PCPanel.xml");
    EXPECT_THAT(held, HasSubstr("XML_TYPE=\"3\""));
    const juce::File saved = juce::File(home.path()).getChildFile("pc-copy.xml");
    ASSERT_TRUE(pc->XsavePCDeviceXML(saved));
    EXPECT_NE(bodyOf(held, "TAMSEL_PC_DEVICE"), "");
    EXPECT_EQ(bodyOf(held, "TAMSEL_PC_DEVICE"), bodyOf(saved.loadFileAsString().toStdString(), "TAMSEL_PC_DEVICE"));
    EXPECT_FALSE(store->has("TouchPanel.xml"));
    EXPECT_TRUE(transferFilesLeft().isEmpty()) << transferFilesLeft().joinIntoString(", ");
}

TEST_F(PellanorPanelDevicesNet, TheMiniPanelHoldsItsConfigurationAndItsDeviceFileLoadedAgainOnEveryPush)
{
    auto* physical = registeredDevice<XPellanorMiniPhysicalDevice>("PELLANOR WALL4");
    ASSERT_NE(physical, nullptr);
    // The processor the panel's key and dial control: in the project, mapped to a device that is
    // not on the network, so it is compiled without a push and only lends its ID to the items.
    constexpr long long C_processor = 0x001DC1000177LL;
    auto* dsp = addDevice<XPellanorDSPDevice>(700000, nullptr, "Hall DSP");
    ASSERT_NE(dsp, nullptr);
    ASSERT_TRUE(mapToAbsentDevice(*dsp, C_processor));
    const std::string perm = std::to_string(dsp->XgetComponentID());

    auto* mini = addDevice<XPellanorMiniDevice>(700110, physical, "Wall keys");
    ASSERT_NE(mini, nullptr);
    auto* panel = dynamic_cast<XControlPanelMiniContainer*>(XBaseObject::XcreateObject(130008, mini, nullptr));
    ASSERT_NE(panel, nullptr);
    mini->XaddChild(panel);
    // A mute key and a gain dial, each bound to one parameter of the processor.
    const auto document = juce::parseXML(
        "<MINI_PANEL DEF_ID=\"130008\" NAME=\"Wall\">"
        "<COMPONENT DEF_ID=\"113000\" COMP_ID=\"1\" CONTROLLER_ID=\"1\" MAX=\"1\" MIN=\"0\" STEP=\"1\" REVERSE=\"1\">"
        "<DSP_CONTROL DSP_TYPE=\"1\" MN=\"MUTE\" MID=\"12\" DEVICE_PERM_ID=\"" + perm + "\" MT=\"4\" C=\"2\" A=\"0\" P=\"1\"/>"
        "</COMPONENT>"
        "<COMPONENT DEF_ID=\"113001\" COMP_ID=\"2\" CONTROLLER_ID=\"2\" MAX=\"200\" MIN=\"-10\" STEP=\"5\">"
        "<DSP_CONTROL DSP_TYPE=\"1\" MN=\"GAIN\" MID=\"7\" DEVICE_PERM_ID=\"" + perm + "\" MT=\"9\" C=\"1\" A=\"3\" P=\"2\"/>"
        "</COMPONENT></MINI_PANEL>");
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(panel->XloadXML(document.get()));
    ASSERT_EQ(panel->XgetNumberOfChild(), 2);

    for (int push = 0; push < 2; ++push)
    {
        SCOPED_TRACE(push);
        auto all = compileProject();
        ASSERT_EQ(all.size(), 2u);
        EXPECT_EQ(all[0].device, dsp);
        EXPECT_FALSE(all[0].push);
        std::vector<XProjectDeviceStep> steps { all[1] };
        ASSERT_NO_FATAL_FAILURE(expectPanelSteps(steps));
        XPellanorMiniPanelConfig::Ptr config = mini->XgetCompiledConfig();
        ASSERT_NE(config, nullptr);
        // The two items the panel's own compile wrote, one per control, for the processor.
        ASSERT_EQ(config->XgetMiniPanelConfigSize(), 2 * XPellanorMiniPanelConfig::C_itemSize);
        const unsigned char* item = config->XgetMiniPanelConfigWritableBuffer();
        struct Expected
        {
            unsigned short module;
            const char* name;
            unsigned char channel, aux, param, controller, reverse;
        };
        const Expected expected[] = { { 12, "MUTE", 2, 0, 1, 1, 1 }, { 7, "GAIN", 1, 3, 2, 2, 0 } };
        for (int n = 0; n < 2; ++n, item += XPellanorMiniPanelConfig::C_itemSize)
        {
            SCOPED_TRACE(n);
            unsigned long long id = 0;
            for (int b = 0; b < 8; ++b)
                id = (id << 8) | item[b];
            EXPECT_EQ(id, static_cast<unsigned long long>(C_processor));
            EXPECT_EQ((item[8] << 8) | item[9], expected[n].module);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(item + 11), strnlen(reinterpret_cast<const char*>(item + 11), 8)),
                      expected[n].name);
            EXPECT_EQ(item[19], expected[n].channel);
            EXPECT_EQ(item[20], expected[n].aux);
            EXPECT_EQ(item[21], expected[n].param);
            EXPECT_EQ(item[38], expected[n].controller);
            EXPECT_EQ(item[39], expected[n].reverse);
        }
        unsigned int size = 0;
        const unsigned char* bytes = config->XgetMiniPanelConfigBuffer(&size);
        ASSERT_NE(bytes, nullptr);
        const std::vector<uint8_t> items(bytes, bytes + size);
        sim->clearRecords();
        EXPECT_EQ(pushProject(all).size(), 1);
        ASSERT_TRUE(finishedWith(PellanorCPU_RemoteReset));

        // Forced: the panel's report that it holds the same is not asked for a skip.
        EXPECT_EQ(sentCount(PellanorCPU_PanelMiniLoadBegin), 1u);
        EXPECT_EQ(sentCount(PellanorCPU_SchematicLoadBegin), 1u);
        auto loaded = sim->loaded(PellanorCPU_PanelMiniLoadData);
        ASSERT_GE(loaded.size(), items.size());
        loaded.resize(items.size());
        EXPECT_EQ(loaded, items);
        const auto file = sim->loaded(PellanorCPU_SchematicLoadData);
        const std::string text(file.begin(), file.end());
        EXPECT_THAT(text, HasSubstr("XML_TYPE=\"6\""));
        EXPECT_THAT(text, HasSubstr("<TAMSEL_MINI_DEVICE"));
        EXPECT_TRUE(transferFilesLeft().isEmpty()) << transferFilesLeft().joinIntoString(", ");
    }
}
