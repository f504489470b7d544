// The site master of a project end to end: the project compiles and pushes it through the
// registry's physical device and the real site-master proxy to a simulated site master on
// loopback that keeps the files it is sent, which arrive as the compile listed them: the six
// fixed files and the two files of each page, then the forty built-in resources. A site master
// mapped to a DSP processor of the family is skipped by the compile and refused by the push.
#include "PellanorDesignNetSupport.h"
#include "PellanorPanelPeer.h"

#include "design/XPellanorSMDevice.h"
#include "foundation/BinaryData.h"
#include "foundation/XSiteWebResources.h"
#include "foundation/XLiteral.h"
#include "foundation/XUtility.h"
#include "model/XNamedComponent.h"
#include "proxies/XPellanorPanelDeviceProxy.h"
#include "registry/XPellanorPhysicalDevice.h"

#include <gmock/gmock.h>

using namespace dravik::test;

namespace
{
constexpr OrvaneObjectID C_siteMaster = 700070;

class PellanorSiteMasterNet : public PellanorDesignNetTest
{
protected:
    void SetUp() override
    {
        PellanorDesignNetTest::SetUp();
        store = std::make_unique<PanelStore>(*sim);
        sim->setResponder([this](const PellanorFrame& request) { return store->respond(request); });
    }

    /** The site master of the project with its documents and the named pages. */
    XPellanorSMDevice* siteMaster(XPhysicalDevice* physical, const juce::StringArray& pages)
    {
        auto* site = addDevice<XPellanorSMDevice>(C_siteMaster, physical, "Hall Master");
        if (site == nullptr)
            return nullptr;
        auto* server = site->XcreateDefaultWebServer();
        EXPECT_NE(server, nullptr);
        if (server == nullptr)
            return nullptr;
        for (int i = 0; i < pages.size(); ++i)
        {
            auto* page = i == 0 ? dynamic_cast<XNamedComponent*>(server->XgetAllChildrenArray()[0])
                                : dynamic_cast<XNamedComponent*>(XBaseObject::XcreateObject(130015, dynamic_cast<XBaseObject*>(server), nullptr));
            EXPECT_NE(page, nullptr);
            if (page == nullptr)
                return nullptr;
            page->XsetName(pages[i]);
            if (i > 0)
                server->XaddChild(dynamic_cast<XBaseObject*>(page));
        }
        return site;
    }

    std::unique_ptr<PanelStore> store;
};
} // namespace

TEST_F(PellanorSiteMasterNet, ThePeerReceivesTheListedFilesThenTheResourcesInTheirOrder)
{
    auto* physical = announcedSiteMaster();
    ASSERT_NE(physical, nullptr);
    auto* site = siteMaster(physical, { "Main Hall", "Lobby", "Stage" });
    ASSERT_NE(site, nullptr);

    auto steps = compileProject();
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_TRUE(steps[0].push);
    sim->clearRecords();
    EXPECT_EQ(pushProject(steps).size(), 1);
    ASSERT_TRUE(siteMasterPushFinished());

    auto* files = site->XgetWebFileList();
    ASSERT_NE(files, nullptr);
    ASSERT_EQ(files->XgetNumberOfResources(), 40);
    const auto expected = siteFilesInOrder({ "Main_Hall", "Lobby", "Stage" }, *files);
    EXPECT_EQ(expected[12], "styles/Dial10X.png");
    EXPECT_EQ(expected.back(), "cgi/XLogin.php");
    // The built-in resources the site master holds are those the program carries; a missing one
    // would arrive empty.
    for (int i = 0; i < files->XgetNumberOfResources(); ++i)
    {
        int size = 0;
        const char* bytes = XSiteWebResources::getNamedResource(
            XUtility::XconvertFileNameToResourceName(files->XgetLocalResourceNameList()[i]).toRawUTF8(), size);
        ASSERT_NE(bytes, nullptr) << files->XgetLocalResourceNameList()[i];
        EXPECT_GT(size, 0);
    }
    EXPECT_EQ(store->filesInArrivalOrder(), expected);
    EXPECT_THAT(store->file("Stage.html"), testing::HasSubstr("XObjectList_2.js"));
}

TEST_F(PellanorSiteMasterNet, MappedToADSPProcessorOfTheFamilyItIsSkippedAndItsPushRefused)
{
    auto* processor = registeredDevice<XPellanorDSPPhysicalDevice>("PELLANOR DSP8");
    ASSERT_NE(processor, nullptr);
    auto* site = siteMaster(processor, { "Main Hall" });
    ASSERT_NE(site, nullptr);

    XDeviceIDMap ids, dspIDs;
    XDeviceGenericParameterMap parameters;
    XDeviceDSPTypeMap types;
    bool push = true, online = false;
    juce::String target, message;
    OrvaneDSPNetlistModifiedType change {};
    OrvaneResultStatus status = OrvaneResultStatus_None;
    EXPECT_TRUE(site->XcompileDevice(ids, dspIDs, parameters, types, push, target, online, change, message, status));
    EXPECT_FALSE(push);
    EXPECT_EQ(status, OrvaneResultStatus_Warning);
    EXPECT_TRUE(message.isEmpty());
    EXPECT_EQ(site->XgetWebFileList(), nullptr);

    sim->clearRecords();
    juce::Array<XPhysicalDevice*> pushed;
    EXPECT_FALSE(site->XpushProjectToPhysicalDevice(pushed, false, true, message));
    EXPECT_EQ(message, XLiteral::XgetString(static_cast<XLiteralID>(12)) + "Hall Master"
                           + XLiteral::XgetString(static_cast<XLiteralID>(15)) + "\n");
    EXPECT_TRUE(pushed.isEmpty());
    EXPECT_EQ(sentCount(PellanorCPU_FileLoadBegin), 0u);
    EXPECT_TRUE(store->filesInArrivalOrder().empty());
}
