// The older family's panel proxies (mini, PC, touch, site master) and the control panel against
// a simulated device on loopback that keeps what it is given: the image information it is told,
// the mini-panel configuration and schematic it is sent (served back to a read), the panel
// files and pictures, and the site master's files with their hashes. The device can misbehave:
// spoil a read-back, report sizes of its own, refuse a request, or forget what it is told.
#include "ProxyTestSupport.h"
#include "PellanorPanelPeer.h"
#include "PellanorProxyNetTestSupport.h"

#include "definitions/XDefinitionLibraryManager.h"
#include "definitions/XDravikDeviceDefinition.h"
#include "foundation/XMessageThreadLock.h"
#include "image/XImageCacheFile.h"
#include "image/XPellanorPanelConfig.h"
#include "pellanor/XPellanorCPUInfoMessages.h"
#include "proxies/XControlPanelDeviceProxy.h"
#include "proxies/XPellanorPanelDeviceProxy.h"
#include "design/XPellanorPanelDevices.h"
#include "project/XProjectObjects.h"
#include "registry/XPellanorPhysicalDevice.h"

#include <gmock/gmock.h>

#include <juce_cryptography/juce_cryptography.h>

#include <map>
#include "design/XPellanorSMDevice.h"
#include "foundation/BinaryData.h"
#include "foundation/XSiteWebResources.h"
#include "foundation/XUtility.h"
#include "project/XProjectContainer.h"
#include "registry/XPhysicalDeviceManager.h"

using namespace dravik::test;
using testing::Contains;
using testing::ElementsAreArray;
using testing::Not;

namespace
{
// The fixture puts a PanelStore behind the simulated device, so that a test can compare what a
// proxy claims with what the device ended up holding. A proxy comes either from the manager,
// chosen by model name, or directly from its constructor. Tests clear the simulator's records
// before the action under test, then compare the command order from steps(), the store's contents,
// the cache files and the proxy's status.
class PanelProxyNet : public PellanorProxyNetTest
{
protected:
    void SetUp() override
    {
        PellanorProxyNetTest::SetUp();
        // The store is built on the simulator, which the base SetUp has to provide first. The
        // responder looks the store up through the fixture on each request, so both must exist for
        // as long as it is installed.
        store = std::make_unique<PanelStore>(*sim);
        sim->setResponder([this](const PellanorFrame& request) { return store->respond(request); });
    }
    void TearDown() override
    {
        // The responder goes first because it reaches into this fixture. The unmanaged proxy
        // follows while the base's surroundings still stand, and only then does the base take
        // those down.
        sim->setResponder({});
        unmanaged.reset();
        PellanorProxyNetTest::TearDown();
    }

    /** The device's proxy, made by the manager for the model, after its came-online work. */
    template <class Proxy>
    Proxy* managedProxy(const char* model)
    {
        // The manager picks the proxy class from the model name, so the name must be set before
        // the proxy is brought online. A model of another class makes the cast give null.
        device.XsetDeviceModelName(model);
        auto* proxy = dynamic_cast<Proxy*>(onlineProxy());
        EXPECT_NE(proxy, nullptr) << model;
        // Waiting for Ready lets the came-online exchange finish, so its commands do not land in
        // the records after a test has cleared them. These are EXPECT checks because a function
        // that returns a value cannot use ASSERT; callers therefore check for null themselves.
        if (proxy != nullptr)
            EXPECT_TRUE(eventually([&] { return proxy->XisDeviceReady() == OrvaneDeviceReadyStatus_Ready; }));
        return proxy;
    }

    /** A proxy of a class no model of the libraries names, for the simulated device. */
    template <class Proxy>
    Proxy* unmanagedProxy()
    {
        auto* record = new XPellanorDeviceID();
        // The record is a copy of the fixture's device ID object, so what a deployment writes into
        // it leaves the fixture's own object as it was.
        record->XcopyFromIDObject(&device, false);
        auto* proxy = new Proxy(record);
        // The fixture holds one such proxy at a time. A second call replaces the first, and a
        // pointer kept from the earlier call must not be used after that.
        unmanaged.reset(proxy);
        return proxy;
    }

    /** The CPU commands the device received, without the data segments of transfers. */
    std::vector<uint16_t> steps()
    {
        // The number of data segments depends on the size of what is sent, so they are left out
        // and an expected list names only the commands that frame a transfer. Order and repeats
        // are kept: two pictures give two PCImageLoad entries.
        std::vector<uint16_t> out;
        for (const auto command : sim->commands())
            if (command != PellanorCPU_PanelMiniLoadData && command != PellanorCPU_PanelMiniReadData
                && command != PellanorCPU_SchematicLoadData && command != PellanorCPU_SchematicReadData
                && command != PellanorCPU_FileLoadData && command != 0xFFFF)
                out.push_back(command);
        return out;
    }

    static XPellanorMiniPanelConfig::Ptr miniConfig(unsigned char controllerID)
    {
        // Builds a small configuration in which only the controller ID varies between calls. Tests
        // pass different IDs to get images with different contents, and so a deployment that has
        // something new to send.
        XPellanorMiniPanelConfig::Ptr config = new XPellanorMiniPanelConfig();
        config->XinitMiniPanelConfigBuffer();
        config->XwriteDeviceID(0x0200000000000051LL);
        config->XwriteModuleData(7, 3, "GAIN");
        config->XwriteParamData(1, 0, 2);
        config->XwriteDSPData(100, -100, 1, 0);
        config->XwriteControllerID(controllerID);
        // The commit comes after the last write, so that the position it fixes covers every value
        // written above.
        config->XcommitDataPosition();
        return config;
    }

    static XDSPOrvaneSchematic::Ptr schematicOf(const std::string& text)
    {
        XDSPOrvaneSchematic::Ptr image = new XDSPOrvaneSchematic();
        // The buffer is exactly as long as the text, with no terminating zero. The size a proxy
        // records is therefore the character count, such as 24 for <SCHEMATIC version="1"/>.
        std::copy(text.begin(), text.end(), image->XcreateSchematicBuffer(static_cast<std::uint32_t>(text.size())));
        return image;
    }

    XPellanorPanelConfig::Ptr panelOf(const std::string& document)
    {
        XPellanorPanelConfig::Ptr panel = new XPellanorPanelConfig();
        // The panel carries the simulated device's ID, the same ID that cached() uses to find the
        // cache file after a deployment.
        panel->XsetDeviceID(deviceID());
        std::copy(document.begin(), document.end(),
                  panel->XcreatePanelConfigBuffer(static_cast<unsigned int>(document.size())));
        return panel;
    }

    bool deployMini(XPellanorMiniDeviceProxy* proxy, XPellanorMiniPanelConfig* config, XDSPOrvaneSchematic* schematic,
                    bool force = false)
    {
        // In Sync mode the command returns the deployment's own result, so callers can check the
        // device straight afterwards. The vars hold references to the images, and a temporary
        // passed through get() lives until the call's full expression ends. The last argument
        // forces a deployment even when the device already holds the same images.
        return proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_LoadMiniPanelConfig,
                                            juce::var(config), juce::var(schematic), "Stage", force);
    }

    std::string cached(const char* suffix)
    {
        juce::MemoryBlock bytes;
        // The result of the load is not looked at: a missing cache file leaves the block empty,
        // and the caller's comparison with the expected contents then fails.
        XImageCacheFile::XgetCacheFile(deviceID(), suffix).loadFileAsData(bytes);
        return std::string(static_cast<const char*>(bytes.getData()), bytes.getSize());
    }

    std::unique_ptr<PanelStore> store;
    MessageLocked<XPellanorDeviceProxy> unmanaged;
    ActionRecorder actions;
};

std::string bytesOf(const XPellanorMiniPanelConfig& config)
{
    unsigned int size = 0;
    // The size comes from the buffer itself, so a comparison covers the whole image, zero bytes
    // included, and not only the values that were written.
    const unsigned char* bytes = config.XgetMiniPanelConfigBuffer(&size);
    return std::string(reinterpret_cast<const char*>(bytes), size);
}
} // namespace

TEST_F(PanelProxyNet, AMiniDeploymentClearsTheInformationSendsVerifiesCachesAndRecords)
{
    auto* proxy = managedProxy<XPellanorMiniDeviceProxy>("PELLANOR WALL4");
    ASSERT_NE(proxy, nullptr);
    proxy->addActionListener(&actions);
    auto config = miniConfig(4);
    auto schematic = schematicOf("<SCHEMATIC version=\"1\"/>");
    // Whatever the proxy asked while coming online is dropped here, so that the exact list below
    // holds the deployment's commands and nothing else.
    sim->clearRecords();

    EXPECT_TRUE(deployMini(proxy, config.get(), schematic.get()));
    // The order protects against an interruption. The device is asked what it holds, its
    // information is cleared, both images are sent, and only then is it told their sizes and
    // hashes. It is then asked again and both images are read back for comparison. The name and
    // the reset come last, once the read-back has matched.
    EXPECT_EQ(steps(), (std::vector<uint16_t> {
                           PellanorCPU_NetlistInfoRequest, PellanorCPU_SchematicInfoRequest, PellanorCPU_LoadNetlistInfo,
                           PellanorCPU_LoadSchematicInfo, PellanorCPU_PanelMiniLoadBegin, PellanorCPU_PanelMiniLoadEnd,
                           PellanorCPU_SchematicLoadBegin, PellanorCPU_SchematicLoadEnd, PellanorCPU_LoadNetlistInfo,
                           PellanorCPU_LoadSchematicInfo, PellanorCPU_NetlistInfoRequest,
                           PellanorCPU_SchematicInfoRequest, PellanorCPU_PanelMiniReadBegin,
                           PellanorCPU_PanelMiniReadEnd, PellanorCPU_SchematicReadBegin, PellanorCPU_SchematicReadEnd,
                           PellanorCPU_SetDeviceName, PellanorCPU_RemoteReset }));
    const auto told = store->infoLoadsSeen();
    // Two pairs are expected, each with the configuration before the schematic: entries 0 and 1
    // clear the information, entries 2 and 3 announce the new images. The count is asserted
    // because the lines below index into the list.
    ASSERT_EQ(told.size(), 4u);
    EXPECT_EQ(told[0].size, 0u) << "a deployment cut short leaves a device that reports nothing";
    EXPECT_TRUE(told[0].hash.isEmpty());
    EXPECT_EQ(told[2].size, 1024u);
    EXPECT_EQ(told[2].hash, config->XgetHash());

    auto* record = dynamic_cast<XPellanorDeviceID*>(proxy->XgetDeviceIDObj());
    // The proxy's record must agree with the device after a deployment, since later online checks
    // and deployments compare against these hashes and sizes to decide what can be skipped.
    EXPECT_EQ(record->XgetDeviceNetlistHash(), config->XgetHash());
    EXPECT_EQ(record->XgetDeviceNetlistSize(), 1024u);
    EXPECT_EQ(record->XgetDeviceSchematicHash(), schematic->XgetHash());
    EXPECT_EQ(record->XgetDeviceSchematicSize(), 24u);
    EXPECT_EQ(cached("_MiniPanel.dat"), bytesOf(*config));
    EXPECT_EQ(cached("_Schematic.xml"), "<SCHEMATIC version=\"1\"/>");
    EXPECT_FALSE(proxy->XisDeviceLoadingInProgress());
    EXPECT_EQ(proxy->XisDeviceReady(), OrvaneDeviceReadyStatus_Ready);
    // This action is sent last to serve as an end marker: the recorder gathers what arrived up to
    // it, and the deployment's own action must be among that.
    proxy->XsendActionMessage(XProxyAction_PhysicalDeviceAdded);
    EXPECT_THAT(actions.untilMarker("P"), Contains("i"));

    // The same images again, unforced: the two questions only.
    sim->clearRecords();
    EXPECT_TRUE(deployMini(proxy, config.get(), schematic.get()));
    EXPECT_EQ(steps(), (std::vector<uint16_t> { PellanorCPU_NetlistInfoRequest, PellanorCPU_SchematicInfoRequest }));

    // A proxy made anew takes the configuration from its cache and finds it matches.
    auto* copy = new XPellanorDeviceID();
    // The new proxy starts from the deployed record's hashes and shares its device ID, so it finds
    // the cache file written above. An empty log shows that it had no complaint about the two.
    copy->XcopyFromIDObject(record, false);
    const auto lines = capturedLog([&] { unmanaged.reset(new XPellanorMiniDeviceProxy(copy)); });
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(bytesOf(dynamic_cast<XPellanorMiniDeviceProxy*>(unmanaged.get())->XgetMiniPanelImage()),
              bytesOf(*config));
}

TEST_F(PanelProxyNet, AMiniDeploymentThatCannotBeVerifiedFailsWithItsLine)
{
    auto* proxy = managedProxy<XPellanorMiniDeviceProxy>("PELLANOR WALL4");
    ASSERT_NE(proxy, nullptr);
    struct Case
    {
        const char* what;
        int spoilAt;
        bool keepInfo;
    };
    // The first case alters the read-back at position 70 while the device keeps its information.
    // The second leaves the data alone, but the device forgets the sizes and hashes it is told.
    // Both have to end in the same error line.
    for (const Case& c : { Case { "read-back differs", 70, true }, Case { "device stays empty", -1, false } })
    {
        SCOPED_TRACE(c.what);
        store->spoilReadAt = c.spoilAt;
        store->keepInfo = c.keepInfo;
        // The information kept from the previous round is dropped, so each case starts with a
        // device that reports nothing.
        store->forgetInfo();
        sim->clearRecords();
        // The result starts as the opposite of what is expected, so the check cannot pass unless
        // the deployment ran and assigned it. Other tests here do the same.
        bool result = true;
        const auto lines = capturedLog([&] {
            // The controller ID follows from the case, 70 + 2 = 72 and -1 + 2 = 1, so the two
            // rounds send different configurations. The deployment is forced as well, so neither
            // round can be skipped as unchanged.
            result = deployMini(proxy, miniConfig(static_cast<unsigned char>(c.spoilAt + 2)).get(),
                                schematicOf("<S/>").get(), true);
        });
        EXPECT_FALSE(result);
        EXPECT_THAT(lines, Contains(errorLine("XPellanorMiniDeviceProxy::xloadDeviceMiniPanelConfig: error reading device Panel Config!")));
        // A device that failed verification must not be given its new name. The name is the first
        // step after the read-back, so its absence shows that the deployment stopped there.
        EXPECT_THAT(steps(), Not(Contains(uint16_t { PellanorCPU_SetDeviceName })));
        EXPECT_FALSE(proxy->XisDeviceLoadingInProgress());
        EXPECT_EQ(proxy->XisDeviceReady(), OrvaneDeviceReadyStatus_2);
    }
}

TEST_F(PanelProxyNet, AnEmptyMiniPanelIsReportedWithStatusThree)
{
    auto* proxy = managedProxy<XPellanorMiniDeviceProxy>("PELLANOR WALL4");
    ASSERT_NE(proxy, nullptr);
    // The line this test looks for is logged at INFO, so the log level is set to let it through.
    XLogger::C_CurrentLogLevel = XLOG_INFO;
    bool result = true;
    const auto lines = capturedLog([&] { result = proxy->xcheckMiniDeviceOnlineAction(false, true); });
    EXPECT_FALSE(result);
    EXPECT_THAT(lines, Contains(LoggedLine { "INFO   ", "XPellanorMiniDeviceProxy::xcheckMiniDeviceOnlineAction: Empty Config and Schematic" }));
    // An empty panel has a status of its own, distinct from the status 2 that a failed deployment
    // leaves, so callers can tell nothing deployed from gone wrong.
    EXPECT_EQ(proxy->XisDeviceReady(), OrvaneDeviceReadyStatus_3);
}

TEST_F(PanelProxyNet, SizesAMiniPanelReportsAreBoundedBeforeAnythingIsRead)
{
    auto* proxy = managedProxy<XPellanorMiniDeviceProxy>("PELLANOR WALL4");
    ASSERT_NE(proxy, nullptr);
    // The device must hold both images first. A zero in a case means the real size is reported,
    // and on an empty device that would lead to the empty-panel result instead of the size check.
    ASSERT_TRUE(deployMini(proxy, miniConfig(1).get(), schematicOf("<S/>").get()));
    struct Case
    {
        uint32_t config;    // 0: what the device holds
        uint32_t schematic; // 0: what the device holds
        uint16_t unread;
        std::string line;
    };
    // The first size is one byte over the limit, 15361 against 15360, which pins the boundary. The
    // second, 0x7FFFFFF0 or 2147483632, is far beyond the 67108864 bytes (64 MiB) allowed for a
    // schematic. It leaves the configuration at its real size so that the check gets as far as the
    // schematic.
    for (const Case& c : {
             Case { 15361, 0, PellanorCPU_PanelMiniReadBegin,
                    "XPellanorMiniDeviceProxy::xcheckMiniDeviceOnlineAction: device reports a Config of 15361 bytes, more than the 15360 a mini panel holds!" },
             Case { 0, 0x7FFFFFF0u, PellanorCPU_SchematicReadBegin,
                    "XPellanorMiniDeviceProxy::xcheckMiniDeviceOnlineAction: device reports a Schematic of 2147483632 bytes, more than the 67108864 read into memory!" } })
    {
        SCOPED_TRACE(c.line);
        store->reportedConfigSize = c.config;
        store->reportedSchematicSize = c.schematic;
        sim->clearRecords();
        bool result = true;
        const auto lines = capturedLog([&] { result = proxy->xcheckMiniDeviceOnlineAction(false, true); });
        EXPECT_FALSE(result);
        EXPECT_THAT(lines, Contains(errorLine(c.line)));
        // The error line alone would not show when the size was checked. The absent read command
        // proves that no transfer was begun for the oversized image.
        EXPECT_THAT(sim->commands(), Not(Contains(c.unread)));
    }
}

TEST_F(PanelProxyNet, AMiniDeploymentFailingHalfWayLeavesNeitherLoadingFlagNorProgress)
{
    auto* proxy = managedProxy<XPellanorMiniDeviceProxy>("PELLANOR WALL4");
    ASSERT_NE(proxy, nullptr);
    // Refusing the schematic's end command stops the deployment late: the configuration has been
    // transferred and the schematic's data sent, but the new information has not been announced.
    store->refusedCommand = PellanorCPU_SchematicLoadEnd;
    sim->clearRecords();
    bool result = true;
    const auto lines = capturedLog([&] { result = deployMini(proxy, miniConfig(9).get(), schematicOf("<S/>").get(), true); });
    EXPECT_FALSE(result);
    EXPECT_THAT(lines, Contains(errorLine("XPellanorMiniDeviceProxy::xloadDeviceMiniPanelConfig: error updating device Panel Config!")));
    EXPECT_FALSE(proxy->XisDeviceLoadingInProgress());
    // Progress had been counted for the steps already done. The failure path has to reset it along
    // with the loading flag, or the device would go on looking busy.
    EXPECT_FALSE(proxy->XgetDeviceIDObj()->XisDeviceActionInProgress());
    EXPECT_EQ(proxy->XgetDeviceIDObj()->XgetDeviceCurrentProgress(), 0.0);
    // The sizes are still zero from the clearing at the start, because the second announcement was
    // never reached. A later check therefore does not take the half-sent images for a finished
    // deployment.
    EXPECT_EQ(store->get(store->config).size, 0u);
    EXPECT_EQ(store->get(store->schematic).size, 0u);
}

TEST_F(PanelProxyNet, PCAndTouchPanelsSendTheFileAndThePicturesByTheirPlaceInTheList)
{
    struct Case
    {
        // The proxy is made through a function so that it is created inside its own round. The PC
        // proxy is constructed directly, while the touch proxy comes from the manager by its model
        // name.
        std::function<XPellanorDeviceProxy*()> proxy;
        std::string file;
    };
    juce::MemoryBlock first("first", 5), third("third!", 6);
    for (const Case& c : { Case { [&] { return unmanagedProxy<XPellanorPCDeviceProxy>(); }, "PCPanel.xml" },
                           Case { [&] { return managedProxy<XPellanorTouchDeviceProxy>("PELLANOR TOUCH7"); }, "TouchPanel.xml" } })
    {
        SCOPED_TRACE(c.file);
        auto* proxy = c.proxy();
        ASSERT_NE(proxy, nullptr);
        XPellanorPanelImageConfig::Ptr images = new XPellanorPanelImageConfig();
        images->XsetNextImage(&first);
        // A null picture still takes a place in the list. Numbering starts at 1 and counts the
        // gap, so the next picture becomes PanelImage_3 and nothing is sent for PanelImage_2.
        images->XsetNextImage(nullptr);
        images->XsetNextImage(&third);
        sim->clearRecords();

        EXPECT_TRUE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_LoadPanelConfig,
                                                 juce::var(panelOf("<PANEL/>").get()), juce::var(images.get()), "Stage"));
        EXPECT_EQ(store->file(c.file), "<PANEL/>");
        EXPECT_EQ(store->file("PanelImage_1"), "first");
        EXPECT_FALSE(store->has("PanelImage_2"));
        EXPECT_EQ(store->file("PanelImage_3"), "third!");
        // Three list entries give only two picture loads. Unlike the mini panel's deployment, this
        // one has no information exchange and no read-back before the name and the reset.
        EXPECT_EQ(steps(), (std::vector<uint16_t> { PellanorCPU_PCConfigLoad, PellanorCPU_PCImageLoad,
                                                    PellanorCPU_PCImageLoad, PellanorCPU_SetDeviceName,
                                                    PellanorCPU_RemoteReset }));
        EXPECT_EQ(cached("_Panel.xml"), "<PANEL/>");
        EXPECT_EQ(proxy->XisDeviceReady(), OrvaneDeviceReadyStatus_Ready);
        EXPECT_FALSE(proxy->XisDeviceLoadingInProgress());
    }
}

TEST_F(PanelProxyNet, APictureTheDeviceRefusesEndsAPanelDeploymentBeforeTheName)
{
    auto* proxy = managedProxy<XPellanorTouchDeviceProxy>("PELLANOR TOUCH7");
    ASSERT_NE(proxy, nullptr);
    juce::MemoryBlock picture("picture", 7);
    XPellanorPanelImageConfig::Ptr images = new XPellanorPanelImageConfig();
    images->XsetNextImage(&picture);
    // The panel file goes out before the pictures, so it is accepted and the refusal comes in the
    // middle of the deployment.
    store->refusedCommand = PellanorCPU_PCImageLoad;
    sim->clearRecords();
    bool result = true;
    const auto lines = capturedLog([&] {
        result = proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_LoadPanelConfig,
                                              juce::var(panelOf("<PANEL/>").get()), juce::var(images.get()), "Stage");
    });
    EXPECT_FALSE(result);
    EXPECT_THAT(lines, Contains(errorLine("XPellanorTouchDeviceProxy->xloadDevicePanelConfig: error loading image to device!")));
    // Without this check a panel lacking its pictures could be named and restarted as if the
    // deployment had completed.
    EXPECT_THAT(steps(), Not(Contains(uint16_t { PellanorCPU_SetDeviceName })));
    EXPECT_FALSE(proxy->XisDeviceLoadingInProgress());
    EXPECT_EQ(proxy->XisDeviceReady(), OrvaneDeviceReadyStatus_2);
}

TEST_F(PanelProxyNet, TheControlPanelTakesItsFileNameAndAReset)
{
    auto* proxy = managedProxy<XDravikControlDeviceProxy>("DRAVIK_CONTROL_SYSTEM");
    ASSERT_NE(proxy, nullptr);
    sim->clearRecords();
    // This command takes two arguments, the configuration and the device name, with no picture
    // list between them as the PC and touch panels have.
    EXPECT_TRUE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_LoadControlPanelConfig,
                                             juce::var(panelOf("<CONTROL/>").get()), "Desk"));
    EXPECT_EQ(store->file("ControlPanelConfig.xml"), "<CONTROL/>");
    EXPECT_EQ(cached("_Panel.xml"), "<CONTROL/>");
    EXPECT_EQ(steps(), (std::vector<uint16_t> { PellanorCPU_PCConfigLoad, PellanorCPU_SetDeviceName, PellanorCPU_RemoteReset }));

    // With three arguments it is not this proxy's deployment.
    sim->clearRecords();
    // The number of arguments is part of what selects the deployment. A call with an extra one has
    // to be refused and logged before anything goes to the device, which the empty step list
    // confirms.
    const auto lines = capturedLog([&] {
        EXPECT_FALSE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_LoadControlPanelConfig,
                                                  juce::var(panelOf("<CONTROL/>").get()), "", "Desk"));
    });
    EXPECT_FALSE(lines.empty());
    EXPECT_TRUE(steps().empty());
}

TEST_F(PanelProxyNet, ASiteMasterIsSentOnlyWhatDiffersFromItsCopies)
{
    auto* proxy = unmanagedProxy<XPellanorSMDeviceProxy>();
    const juce::File same = home.child("same.html"), changed = home.child("changed.css");
    ASSERT_TRUE(same.replaceWithText("same page"));
    ASSERT_TRUE(changed.replaceWithText("new style"));
    // The device starts with one file equal to the local one and one that differs, so the
    // comparison is exercised in both directions.
    store->put("web/same.html", "same page");
    store->put("web/changed.css", "old style");
    XPellanorWebFileListConfig::Ptr files = new XPellanorWebFileListConfig();
    files->XaddFileNameToList(same.getFullPathName(), "web/same.html");
    // The missing file sits between two that exist, which shows that it is passed over and does
    // not end the list.
    files->XaddFileNameToList(home.child("missing.js").getFullPathName(), "web/missing.js");
    files->XaddFileNameToList(changed.getFullPathName(), "web/changed.css");
    juce::MemoryBlock picture("picture", 7);
    XPellanorPanelImageConfig::Ptr images = new XPellanorPanelImageConfig();
    // The leading null puts the picture in second place, hence images/PanelImage_2 on the device.
    images->XsetNextImage(nullptr);
    images->XsetNextImage(&picture);
    sim->clearRecords();

    bool result = false;
    capturedLog([&] {
        result = proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_LoadSiteMasterConfig,
                                              juce::var(files.get()), juce::var(images.get()), "Site");
    });
    EXPECT_TRUE(result);
    // The first file request is for same.html, whose match means no upload. The second is for
    // changed.css, which differs and is sent. The third is for the picture, which the device
    // lacks. The missing local file causes no request at all. The site master ends by reloading
    // its configuration instead of taking a remote reset.
    EXPECT_EQ(steps(), (std::vector<uint16_t> {
                           PellanorCPU_ClearSiteManagerConfig, PellanorCPU_FileInfoRequest, PellanorCPU_FileInfoRequest,
                           PellanorCPU_FileLoadBegin, PellanorCPU_FileLoadEnd, PellanorCPU_FileInfoRequest,
                           PellanorCPU_FileLoadBegin, PellanorCPU_FileLoadEnd, PellanorCPU_SetDeviceName,
                           PellanorCPU_ReloadSiteManagerConfig }));
    EXPECT_EQ(store->file("web/changed.css"), "new style");
    EXPECT_FALSE(store->has("web/missing.js"));
    EXPECT_EQ(store->file("images/PanelImage_2"), "picture");
    EXPECT_EQ(proxy->XisDeviceReady(), OrvaneDeviceReadyStatus_Ready);
    EXPECT_FALSE(proxy->XisDeviceLoadingInProgress());
    // The missing file counted no step, so the steps never reached their total: the
    // deployment's end clears the progress all the same.
    EXPECT_FALSE(proxy->XgetDeviceIDObj()->XisDeviceActionInProgress());
}

TEST_F(PanelProxyNet, ASiteMasterResourceThatDoesNotExistIsComparedAsNothingAndItsUploadFails)
{
    auto* proxy = unmanagedProxy<XPellanorSMDeviceProxy>();
    store->put("web/logo.png", "the device's logo");
    XPellanorWebFileListConfig::Ptr files = new XPellanorWebFileListConfig();
    // No built-in resource has this name, while the device does hold a file under the remote name.
    // The two therefore count as different and an upload is attempted, which has nothing to send.
    files->XaddResourceNameToList("no-such.resource.png", "web/logo.png");
    XPellanorPanelImageConfig::Ptr images = new XPellanorPanelImageConfig();
    sim->clearRecords();

    bool result = true;
    const auto lines = capturedLog([&] {
        result = proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_LoadSiteMasterConfig,
                                              juce::var(files.get()), juce::var(images.get()), "Site");
    });
    EXPECT_FALSE(result);
    EXPECT_THAT(lines, Contains(errorLine("XPellanorSMDeviceProxy::xloadDeviceSMConfig: error loading resources to device!")));
    // The reload would make the site master take up an incomplete site, so a failed upload must
    // end the deployment before it.
    EXPECT_THAT(steps(), Not(Contains(uint16_t { PellanorCPU_ReloadSiteManagerConfig })));
    // The failed upload must leave the device's existing file as it was, neither emptied nor
    // replaced.
    EXPECT_EQ(store->file("web/logo.png"), "the device's logo");
    EXPECT_FALSE(proxy->XisDeviceLoadingInProgress());
    EXPECT_EQ(proxy->XisDeviceReady(), OrvaneDeviceReadyStatus_2);
}

TEST_F(PanelProxyNet, ASiteMasterWhoseModelAsksForItChecksTheDeviceClockWhenItComesOnline)
{
    auto* proxy = unmanagedProxy<XPellanorSMDeviceProxy>();
    struct Case
    {
        bool checked; // the model asks for the clock check
        int offset;
        std::uint32_t bits; // clock error 0x2, ahead 0x10
    };
    auto* checking = dynamic_cast<XDravikDeviceDefinition*>(XDefinitionLibraryManager::XgetInstance()->XgetDefinition("DRAVIK VINT"));
    ASSERT_NE(checking, nullptr);
    // The cases rely on this library model asking for the clock check. Asserting it here keeps a
    // change in the library from looking like a fault in the proxy.
    ASSERT_TRUE(checking->XisOnlineCheckClock());
    // The order matters, since the status bits carry over from one round to the next. An hour
    // ahead sets both bits, 0x2 + 0x10 = 0x12, and a correct clock clears them. An hour behind
    // sets only 0x2. The last round asks nothing of the device, so it still shows the 0x2 left by
    // the round before, despite its offset of 3600.
    for (const Case& c : { Case { true, 3600, 0x12 }, Case { true, 0, 0 }, Case { true, -3600, 0x2 }, Case { false, 3600, 0x2 } })
    {
        SCOPED_TRACE(c.offset);
        proxy->XsetDeviceDefinitionCache(c.checked ? checking : nullptr);
        store->clockOffsetSeconds = c.offset;
        sim->clearRecords();
        EXPECT_TRUE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_DeviceOnline));
        // The mask keeps the two clock bits, so other local status flags cannot disturb the
        // comparison.
        EXPECT_EQ(proxy->XgetDeviceLocalStatusFlag() & 0x12u, c.bits);
        EXPECT_EQ(steps(), c.checked ? (std::vector<uint16_t> { PellanorCPU_ReadRTC, PellanorCPU_HalvatInfoRequest })
                                     : std::vector<uint16_t> {});
        EXPECT_EQ(proxy->XisDeviceReady(), OrvaneDeviceReadyStatus_Ready);
    }
}

TEST_F(PanelProxyNet, AMiniPanelOnlineCheckReadsOnlyWhatDiffersFromItsRecordAndRecordsIt)
{
    // The deployment is done by a proxy with its own copy of the record, so the hashes it stores
    // do not reach the record that the manager's proxy will use.
    auto* deploying = unmanagedProxy<XPellanorMiniDeviceProxy>();
    auto config = miniConfig(6);
    auto schematic = schematicOf("<SCHEMATIC/>");
    capturedLog([&] { ASSERT_TRUE(deploying->xloadDeviceMiniPanelConfig(config.get(), schematic.get(), "Stage", true)); });
    unmanaged.reset();
    // A mini panel proxy takes its configuration from this cache file when it is made, so the file
    // must be gone before the manager's proxy exists. The configuration can then only come from
    // the device.
    XImageCacheFile::XgetCacheFile(deviceID(), "_MiniPanel.dat").deleteFile();

    // The manager's proxy knows nothing of what the device holds.
    auto* proxy = managedProxy<XPellanorMiniDeviceProxy>("PELLANOR WALL4");
    ASSERT_NE(proxy, nullptr);
    proxy->addActionListener(&actions);
    sim->clearRecords();
    EXPECT_TRUE(proxy->xcheckMiniDeviceOnlineAction(false, true));
    EXPECT_THAT(steps(), Contains(uint16_t { PellanorCPU_PanelMiniReadBegin }));
    EXPECT_THAT(steps(), Contains(uint16_t { PellanorCPU_SchematicReadBegin }));
    auto* record = dynamic_cast<XPellanorDeviceID*>(proxy->XgetDeviceIDObj());
    // The hashes and sizes must equal those of the images deployed by the other proxy, which shows
    // that the read brought back the same bytes and that the record was brought up to date.
    EXPECT_EQ(record->XgetDeviceNetlistHash(), config->XgetHash());
    EXPECT_EQ(record->XgetDeviceNetlistSize(), 1024u);
    EXPECT_EQ(record->XgetDeviceSchematicHash(), schematic->XgetHash());
    EXPECT_EQ(cached("_MiniPanel.dat"), bytesOf(*config));
    EXPECT_EQ(cached("_Schematic.xml"), "<SCHEMATIC/>");
    proxy->XsendActionMessage(XProxyAction_PhysicalDeviceAdded);
    EXPECT_THAT(actions.untilMarker("P"), Contains("i"));

    // Now the record says what the device holds: nothing is read.
    sim->clearRecords();
    EXPECT_TRUE(proxy->xcheckMiniDeviceOnlineAction(false, true));
    EXPECT_EQ(steps(), (std::vector<uint16_t> { PellanorCPU_NetlistInfoRequest, PellanorCPU_SchematicInfoRequest }));
}

TEST_F(PanelProxyNet, ATouchPanelDeviceOfTheDesignEndsUpOnThePeerAsItsOwnDeviceFile)
{
    // The object factory creates by numeric ID, so the engine's classes must be registered before
    // the design device is asked for below.
    XregisterEngineObjects();
    auto* proxy = managedProxy<XPellanorTouchDeviceProxy>("PELLANOR TOUCH7");
    ASSERT_NE(proxy, nullptr);
    auto owned = makeMessageLocked<XPellanorTouchPhysicalDevice>(proxy);
    XPellanorTouchPhysicalDevice& physical = *owned;
    // The design device is given the physical device by pointer. Being declared after it, the
    // design is destroyed first and never outlives what it points to.
    std::unique_ptr<XPellanorTouchDevice> design(
        dynamic_cast<XPellanorTouchDevice*>(XBaseObject::XcreateObject(700104, nullptr, &physical)));
    ASSERT_NE(design, nullptr);
    // The guard refers to the design and is declared after it, so its destructor runs while the
    // design still exists, even when an assertion ends the test early.
    const LeaveBeforeGoing leave { *design };
    design->XsetName("Lobby touch");
    ASSERT_TRUE(design->XcreateDefaultChild());

    XDeviceIDMap ids, dsp;
    XDeviceGenericParameterMap parameters;
    XDeviceDSPTypeMap types;
    bool push = false, online = false;
    juce::String target, message;
    auto change = OrvaneDSPNetlistModifiedType_Same;
    OrvaneResultStatus status = OrvaneResultStatus_None;
    ASSERT_TRUE(design->XcompileDevice(ids, dsp, parameters, types, push, target, online, change, message, status)) << message;
    EXPECT_TRUE(push);
    // There is no earlier netlist comparison behind this compile, so it reports NotCompared and
    // still asks for a push.
    EXPECT_EQ(change, OrvaneDSPNetlistModifiedType_NotCompared);

    juce::Array<XPhysicalDevice*> pushed;
    ASSERT_TRUE(design->XpushProjectToPhysicalDevice(pushed, false, true, message)) << message;
    // The push can return before the transfer is over. Waiting for the file alone would not do, as
    // the name and the reset follow it, so the loading flag must have dropped too.
    ASSERT_TRUE(eventually([&] { return store->has("TouchPanel.xml") && ! proxy->XisDeviceLoadingInProgress(); }));

    // What the peer holds is the device file the design writes (the header's time aside).
    const juce::File saved = juce::File::createTempFile(".xml");
    ASSERT_TRUE(design->XsaveTouchDeviceXML(saved));
    // Everything before the device element is cut off, because the header holds the time of
    // writing. If the element is missing, find gives npos, min turns that into the text's length,
    // and the result is an empty string instead of an exception.
    const auto body = [](const std::string& text) { return text.substr(std::min(text.size(), text.find("\n<TAMSEL_TOUCH_DEVICE"))); };
    const std::string held = store->file("TouchPanel.xml");
    EXPECT_NE(held.find("XML_TYPE=\"3\""), std::string::npos);
    // Two texts without the device element would both be cut to nothing and compare equal, so the
    // held one is first shown to have a body.
    EXPECT_NE(body(held), "");
    EXPECT_EQ(body(held), body(saved.loadFileAsString().toStdString()));
    saved.deleteFile();
}

// The site master design device end to end: its compile writes the site's files, its push
// goes through the registry's physical device and the real proxy, and the simulated site
// master ends up holding every file, every built-in resource and the pages, under their names.
TEST_F(PanelProxyNet, ACompiledSiteMasterLeavesItsPeerHoldingTheSiteFilesResourcesAndPages)
{
    XregisterEngineObjects();
    // The compile writes the site's files under the settings folder, so it is pointed at the
    // test's own directory.
    settings->m_settingsFolder = home.path();
    // A site master model of the device library, for the registry to make its physical device.
    auto* model = new XDravikDeviceDefinition();
    const auto element = juce::parseXML("<DEFINITION ID=\"700070\" NAME=\"PELLANOR SM1\" DESC=\"Site master\" MANUFACTURER=\"Orvane\" "
                                        "PHYSICAL_MODEL=\"PELLANOR_SM1\" PROCESSOR=\"\"/>");
    // Loading returns the ID read from the XML. It has to be 700070, the ID under which the
    // definition is entered in the library and by which the design device is created further down.
    ASSERT_EQ(model->XloadXML(element.get()), 700070u);
    ASSERT_TRUE(XDefinitionLibraryManager::XgetInstance()->XgetLibrary(OrvaneDefintionLibraryType_DravikDevice)->XreplaceDefinition(700070, model));
    auto* proxy = unmanagedProxy<XPellanorSMDeviceProxy>();
    // The proxy is constructed directly and gets no model from the manager, so the definition is
    // handed to it before the registry has to choose a physical device class for it.
    proxy->XsetDeviceDefinitionCache(model);
    {
        // The registry's handler is called from the test's thread, so the message thread is held
        // off meanwhile. The block releases the lock before the push, whose work may need that
        // thread.
        const XMessageThreadLock lock(nullptr);
        XPhysicalDeviceManager::XgetInstance()->XproxyAddedHandler(proxy);
    }
    XPhysicalDevice* physical = XPhysicalDeviceManager::XgetInstance()->XgetDevice(static_cast<long long>(deviceID()));
    // The cast checks that the registry chose the site master's class from the definition, and did
    // not merely make some device for this ID.
    ASSERT_NE(dynamic_cast<XPellanorSMPhysicalDevice*>(physical), nullptr);

    std::unique_ptr<XProjectContainer> project(dynamic_cast<XProjectContainer*>(XBaseObject::XcreateObject(130001, nullptr, nullptr)));
    ASSERT_NE(project, nullptr);
    project->XsetName("Site");
    auto* device = dynamic_cast<XPellanorSMDevice*>(XBaseObject::XcreateObject(700070, project.get(), physical));
    ASSERT_NE(device, nullptr);
    device->XsetName("Hall Master");
    project->XaddChild(device);
    auto* server = device->XcreateDefaultWebServer();
    ASSERT_NE(server, nullptr);
    // The default web server already has one child, which is renamed here. Its name returns as the
    // page file Main_Hall.html, with the space turned into an underscore.
    dynamic_cast<XNamedComponent*>(server->XgetAllChildrenArray()[0])->XsetName("Main Hall");
    auto* lobby = dynamic_cast<XNamedComponent*>(XBaseObject::XcreateObject(130015, dynamic_cast<XBaseObject*>(server), nullptr));
    ASSERT_NE(lobby, nullptr);
    lobby->XsetName("Lobby");
    server->XaddChild(dynamic_cast<XBaseObject*>(lobby));

    XDeviceIDMap ids, dspIDs;
    XDeviceGenericParameterMap parameters;
    XDeviceDSPTypeMap types;
    bool push = false, online = false;
    juce::String target, message;
    OrvaneDSPNetlistModifiedType change {};
    OrvaneResultStatus status {};
    ASSERT_TRUE(device->XcompileDevice(ids, dspIDs, parameters, types, push, target, online, change, message, status)) << message;
    ASSERT_TRUE(push);
    sim->clearRecords();
    juce::Array<XPhysicalDevice*> pushed;
    bool result = false;
    capturedLog([&] { result = device->XpushProjectToPhysicalDevice(pushed, false, true, message); });
    ASSERT_TRUE(result) << message;

    // The reload is the last command of a site master deployment, so its arrival marks the end of
    // the transfer. The list is copied once per poll, so the empty test and back() look at the
    // same state. The longer limit allows for the many files and resources sent.
    ASSERT_TRUE(eventually([&] {
        const auto done = steps();
        return ! done.empty() && done.back() == PellanorCPU_ReloadSiteManagerConfig;
    }, std::chrono::milliseconds(20000)));
    auto* files = device->XgetWebFileList();
    ASSERT_NE(files, nullptr);
    // The exact count keeps the loop below from passing on an empty or shortened list. The count
    // of 40 resources does the same for the second loop.
    ASSERT_EQ(files->XgetNumberOfFiles(), 10);
    for (int i = 0; i < files->XgetNumberOfFiles(); ++i)
    {
        const juce::File local(files->XgetLocalFileNameList()[i]);
        ASSERT_TRUE(local.existsAsFile()) << local.getFullPathName();
        EXPECT_EQ(store->file(files->XgetRemoteFileNameList()[i].toStdString()), local.loadFileAsString().toStdString())
            << files->XgetRemoteFileNameList()[i];
    }
    ASSERT_EQ(files->XgetNumberOfResources(), 40);
    for (int i = 0; i < files->XgetNumberOfResources(); ++i)
    {
        int size = 0;
        // Built-in resources are stored under identifier-like names, so the file name is converted
        // before the lookup. The size comes back separately because resources such as pictures may
        // contain zero bytes.
        const char* bytes = XSiteWebResources::getNamedResource(
            XUtility::XconvertFileNameToResourceName(files->XgetLocalResourceNameList()[i]).toRawUTF8(), size);
        // This has to be an assertion, because building a string from a null pointer on the next
        // line would be undefined.
        ASSERT_NE(bytes, nullptr) << files->XgetLocalResourceNameList()[i];
        EXPECT_EQ(store->file(files->XgetRemoteResourceNameList()[i].toStdString()), std::string(bytes, static_cast<size_t>(size)));
    }
    EXPECT_EQ(store->file("../conf/project.conf"), "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<ORVANE>\n<PROJECT NAME=\"Site\">\n"
                                                   "</PROJECT>\n</ORVANE>\n");
    EXPECT_TRUE(store->has("Main_Hall.html") && store->has("javascript/XObjectList_1.js"));
    EXPECT_THAT(steps(), Contains(uint16_t { PellanorCPU_SetDeviceName }));

    // The design device was created with the registry's physical device, so the project goes
    // before the registry is cleared. The registry must not stay filled either, as it would carry
    // this device into later tests.
    project.reset();
    XPhysicalDeviceManager::XclearInstance();
}
