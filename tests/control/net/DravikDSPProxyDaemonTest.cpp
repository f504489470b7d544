// The DSP processor's proxy against the real DravikDsp on the host board: its usage read, the
// deployment of a configuration built with the image writers and verified by reading it back,
// the daemon then running it, and an unchanged redeployment that moves only what changed.
#include "DravikDaemonProxySupport.h"
#include "../proxies/ProxyTestSupport.h"

#include "CapturedLog.h"
#include "compilable/XCompilableComponent.h"
#include "compilable/XCompilableObjects.h"
#include "compilable/XSchematicContainer.h"
#include "registry/XDravikPhysicalDevice.h"
#include "definitions/XDravikDeviceDefinition.h"
#include "definitions/XLuaDeviceDriverDefinition.h"
#include "foundation/XLogger.h"
#include "foundation/XDevicePath.h"
#include "setting/XSystemSetting.h"
#include "DravikFirmwarePackage.h"
#include "micro/SimulatedMicro.h"
#include "parameter/XDSPOrvaneParameterID.h"
#include "proxies/XDSPProxy.h"
#include "proxies/XDSPProxyManager.h"
#include "protocol/XDravikMessage.h"

#include <gmock/gmock.h>

using namespace dravik::test;
using namespace dravik::host;
using testing::Contains;
using testing::Not;

namespace
{
// Both targets are written by netlist(), the second with one less than the first, so a value that
// landed on the wrong parameter shows up in the comparison.
const juce::String C_gain = "/DSP/Gain_0/12/0/3/0/9";
const juce::String C_otherGain = "/DSP/Gain_0/12/1/3/0/9";

// The fixture holds the daemon, and dspProxy() fills it, so a test calls dspProxy() before it uses
// get(), deploy() or the daemon's output. Files that the daemon should find at its start must be
// put on the board before that call.
class DravikDSPProxyBesideDaemon : public DravikProxyBesideDaemon
{
protected:
    void SetUp() override
    {
        DravikProxyBesideDaemon::SetUp();
        giveTheBoardsProcessorItsTwoCores();
        // As the engine starts the manager: values of proxied parameters only, no device files.
        XDravikDSPDeviceProxy::C_proxyBehaviour = OrvaneDSPDeviceProxyBehaviour_ReadProxied;
        XDravikDeviceProxy::C_dravikDeviceProxyMode = OrvaneDravikDeviceProxyMode_None;
    }
    void TearDown() override
    {
        // These settings are static and outlive the test, so each is put back by hand, or the next
        // fixture in the process would start with the values of this one. The log level is reset
        // here too, although the test that raises it also lowers it.
        XDravikDSPDeviceProxy::C_proxyBehaviour = OrvaneDSPDeviceProxyBehaviour_ReadAll;
        XDravikDeviceProxy::C_dravikDeviceProxyMode = OrvaneDravikDeviceProxyMode_LorrinOnly;
        XLogger::C_CurrentLogLevel = XLOG_ERROR;
        DravikProxyBesideDaemon::TearDown();
    }

    XDravikDSPDeviceProxy* dspProxy()
    {
        // The order matters: the daemon must be running before the client can be informed of it. A
        // device of another kind makes the cast give null, and the check below then stops before
        // it touches the pointer. Both null and a proxy that is not yet ready are only recorded as
        // failures here and still returned, which is why callers assert on the pointer themselves.
        daemon = startDaemon();
        startManagedClient();
        auto* proxy = dynamic_cast<XDravikDSPDeviceProxy*>(informedProxy(*daemon));
        // The came-online work has ended: a check of its own would hold the online-check flag.
        EXPECT_TRUE(proxy != nullptr && eventually([&] { return proxy->XisDeviceReady() == OrvaneDeviceReadyStatus_Ready; }));
        return proxy;
    }

    /** What the daemon answers to a "Get" of the target. */
    int get(XDravikDSPDeviceProxy* proxy, const juce::String& target)
    {
        // The key is worked out from the target's text, with the length in bytes and not in
        // characters. The start value of -12345 is one that no test expects, so a read that leaves
        // it alone cannot pass for an answer. The check on the send counts inside a polling loop
        // too: one failed read there fails the test, even if a later one gives the awaited value.
        juce::int64 key = 0;
        XDravikMessage::XdetermineTargetID(target.toRawUTF8(), static_cast<uint32_t>(target.getNumBytesAsUTF8()), key);
        int value = -12345;
        EXPECT_TRUE(XDravikService::XgetInstance()->XsendDSPRead(proxy->XgetDeviceIDObj(), target, key, value)) << target;
        return value;
    }

    /** A netlist of the board's two cores with one gain parameter. */
    XDSPDravikNetlist::Ptr netlist(int gain)
    {
        constexpr unsigned int cores = 2;
        XDSPDravikNetlist::Ptr image = new XDSPDravikNetlist();
        image->XinitializeNetlistHeader(C_daemonID, cores);
        // Each core gets three words of which only the last differs: core 0 gets 1, 0xAABB, 1 and
        // core 1 gets 1, 0xAABB, 2. Exchanged core data would therefore change the image.
        for (unsigned int core = 0; core < cores; ++core)
            for (std::uint16_t word : { std::uint16_t(1), std::uint16_t(0xAABB), std::uint16_t(core + 1) })
                EXPECT_TRUE(image->XwriteBinaryDataArray(core, word));
        EXPECT_TRUE(image->XwritePermID(12));
        EXPECT_TRUE(image->XwriteDynamicID(5));
        // With a gain of -6 the first target starts at -6 and the second at -7, the pair that the
        // full value read is checked against.
        EXPECT_TRUE(image->XwriteParameterTarget(C_gain, gain));
        EXPECT_TRUE(image->XwriteParameterTarget(C_otherGain, gain - 1));
        // The size is brought up to date after the last write. A test that adds a parameter to the
        // finished image has to call this again.
        image->XupdateNetlistSize();
        return image;
    }

    // Wraps the text as the device's schematic. The buffer is made exactly as long as the text and
    // takes no terminating zero, so the bytes and their hash cover the text alone. The power-on
    // preset travels in this image as well, and the daemon later answers it under
    // "/Dev/PowerOnPreset".
    XDSPOrvaneSchematic::Ptr schematic(const std::string& text, std::uint16_t powerOn)
    {
        XDSPOrvaneSchematic::Ptr image = new XDSPOrvaneSchematic();
        image->XsetDeviceID(C_daemonID, "P1", powerOn);
        unsigned char* bytes = image->XcreateSchematicBuffer(static_cast<std::uint32_t>(text.size()));
        std::memcpy(bytes, text.data(), text.size());
        image->XsetProjectGroupID({ 7, 0x0102030405060708LL });
        return image;
    }

    /** Presets by number, each with one value of the gain. */
    XDSPDravikPreset::Ptr presets(const std::map<std::uint16_t, int>& values)
    {
        // The map yields its numbers in ascending order and without duplicates. For { 3, -3 } and
        // { 5, -9 } the image gets preset "P3" with a gain of -3 and "P5" with -9; an empty map
        // leaves the header alone. These numbers are the proxy's own, and the daemon's upload
        // targets are one higher.
        XDSPDravikPreset::Ptr image = new XDSPDravikPreset();
        image->XinitializePresetHeader(C_daemonID);
        for (const auto& [number, value] : values)
        {
            EXPECT_TRUE(image->XenablePreset(number, "P" + juce::String(number), false));
            EXPECT_TRUE(image->XwriteNextPresetValue(number, C_gain, value));
        }
        return image;
    }

    // The configuration has a single entry, tied to C_gain, which netlist() also writes. It takes
    // no arguments, so each call describes the same content and a redeployment can treat it as
    // unchanged.
    XDSPDravik3rdPartyControlConfig::Ptr thirdParty()
    {
        XDSPDravik3rdPartyControlConfig::Ptr image = new XDSPDravik3rdPartyControlConfig();
        image->XinitializeBuffer();
        image->XsetDeviceID(C_daemonID);
        EXPECT_TRUE(image->XwriteDravikNextConfigValue("Main Gain", 0, 0, 1, 1, -100, 12, C_gain));
        return image;
    }

    // The command runs in sync mode, so the result is that of the whole deployment and not just of
    // its being queued. Each image goes into a juce::var, which holds a reference for the length
    // of the call; that lets callers pass get() of a temporary Ptr. The last argument stays empty
    // here, and the test that sends a project file name calls XprocessRemoteCommand itself.
    bool deploy(XDravikDSPDeviceProxy* proxy, XProxyCommandType command, XDSPDravikNetlist* n, XDSPOrvaneSchematic* s,
                XDSPDravikPreset* p, XDSPDravik3rdPartyControlConfig* c, const juce::String& name)
    {
        return proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, command, juce::var(n), juce::var(s), juce::var(p),
                                            juce::var(c), false, name, juce::String());
    }

    // Null until dspProxy() has run. As a member it outlives the test body and TearDown(), so the
    // daemon is still there while the client side is taken down.
    std::unique_ptr<DeviceProgram> daemon;
};

TEST_F(DravikDSPProxyBesideDaemon, TheUsageReadHoldsWhatTheDaemonAnswersToTheSameGets)
{
    auto* proxy = dspProxy();
    ASSERT_NE(proxy, nullptr);
    EXPECT_TRUE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_ReadUsage)) << daemon->out();

    // All start at -1, so a value that the getter did not fill would stand out against the
    // daemon's answer. The comparison needs readings that hold still between the usage read and
    // the single gets after it.
    int dm1 = -1, dm2 = -1, pm1 = -1, pm2 = -1, em1 = -1, em2 = -1;
    proxy->XgetDeviceMemoryUsage(dm1, dm2, pm1, pm2, em1, em2);
    EXPECT_EQ(dm1, get(proxy, "/CPU/DMDA/Used/1"));
    EXPECT_EQ(dm2, get(proxy, "/CPU/DMDA/Used/2"));
    EXPECT_EQ(pm1, get(proxy, "/CPU/PMDA/Used/1"));
    EXPECT_EQ(pm2, get(proxy, "/CPU/PMDA/Used/2"));
    EXPECT_EQ(em1, get(proxy, "/CPU/ExtMem/Used/1"));
    EXPECT_EQ(em2, get(proxy, "/CPU/ExtMem/Used/2"));
    EXPECT_EQ(proxy->XgetDeviceTemperature(), get(proxy, "/CPU/Temperature"));
    EXPECT_EQ(proxy->XgetDeviceDSPWriteErrorCount(), get(proxy, "/CPU/DspErr/Write"));
}

TEST_F(DravikDSPProxyBesideDaemon, ADeployedConfigurationIsVerifiedAndRunByTheDaemon)
{
    auto* proxy = dspProxy();
    ASSERT_NE(proxy, nullptr);
    // The gain has a different value in each source, so a later read tells where it came from: -6
    // is the netlist's, -3 that of preset 3 and -9 that of preset 5.
    auto n = netlist(-6);
    auto s = schematic("<SCHEMATIC NAME=\"Hall\"/>", 3);
    auto p = presets({ { 3, -3 }, { 5, -9 } });
    auto c = thirdParty();

    const auto lines = capturedLog([&] {
        EXPECT_TRUE(deploy(proxy, XProxyCommand_LoadNetlistPresetSchematic, n.get(), s.get(), p.get(), c.get(), "Stage Left"));
    });
    // The level is compared as padded text, seven characters wide. Without the two trailing blanks
    // no line could match, and this check would pass whatever was logged.
    EXPECT_THAT(lines, Not(Contains(testing::Field(&LoggedLine::level, "ERROR  ")))) << daemon->out();
    EXPECT_FALSE(proxy->XisDeviceLoadingInProgress());
    EXPECT_EQ(proxy->XisDeviceReady(), OrvaneDeviceReadyStatus_Ready);
    // Masked to the one bit, since the other local status bits are of no concern here.
    EXPECT_EQ(proxy->XgetDeviceLocalStatusFlag() & LOCAL_STATUS_LOAD_ERROR, 0u);

    // The mirror holds what was read back, and the identity the verified hashes.
    XDSPDravikNetlist* mirrorNetlist = nullptr;
    XDSPOrvaneSchematic* mirrorSchematic = nullptr;
    XDSPDravikPreset* mirrorPreset = nullptr;
    // The call hands out pointers to the proxy's own images and not copies. Other tests rely on
    // this when they alter the mirror through them.
    proxy->XobtainDeviceSchematicAndPresetData(mirrorNetlist, mirrorSchematic, mirrorPreset);
    EXPECT_EQ(mirrorNetlist->XgetHash(), n->XgetHash());
    EXPECT_EQ(mirrorSchematic->XgetHash(), s->XgetHash());
    // The hashes are compared twice on purpose: above from the images in the mirror, here from the
    // identity that the proxy keeps for the device. The two could differ if only one of them were
    // brought up to date.
    EXPECT_EQ(proxy->XgetDeviceNetlistHash(), n->XgetHash());
    EXPECT_EQ(proxy->XgetDevicePresetHash(3), p->XgetHash(3));
    EXPECT_EQ(proxy->XgetDevicePresetHash(5), p->XgetHash(5));
    EXPECT_TRUE(mirrorNetlist->XgetCacheFile().existsAsFile());

    // The daemon runs the new netlist under its new name and power-on preset.
    EXPECT_TRUE(eventually([&] { return get(proxy, C_gain) == -6; }, std::chrono::milliseconds(20000))) << daemon->out();
    // The daemon took the name (a control-port read of the name gives no text).
    EXPECT_TRUE(daemon->waitFor("New Device Name is: Stage Left", std::chrono::seconds(20))) << daemon->out();
    EXPECT_EQ(get(proxy, "/Dev/PowerOnPreset"), 3);
}

TEST_F(DravikDSPProxyBesideDaemon, TheExportOfItsPhysicalDeviceHoldsThePresetsTheDaemonStores)
{
    // The registration has to come before XcreateObject() further down, which makes the schematic
    // container from nothing but its number.
    XregisterCompilableObjects();
    auto* proxy = dspProxy();
    ASSERT_NE(proxy, nullptr);
    // The system module (component 3) carries parameter 1; presets 3 and 5 hold values of it.
    const juce::String level = "/DSP/System_0/3/0/0/0/1";
    auto n = netlist(-6);
    // netlist() has already closed its size when this parameter is added, hence the second size
    // update. The netlist's value of 0 differs from the presets' -30 and -50, so an export that
    // took the wrong source would show.
    ASSERT_TRUE(n->XwriteParameterTarget(level, 0));
    n->XupdateNetlistSize();
    // The numbers have to agree with the rest of the test: 130005 is the definition that
    // XcreateObject() is asked for below, and component 3 is the 3 in the level's target.
    // Otherwise the exported preset values would have no module to belong to.
    auto s = schematic("<ORVANE><SCHEMATIC DEF_ID=\"130005\" DSP_TYPE=\"1\"><SYS_COMP><COMPONENT DEF_ID=\"5\" COMP_ID=\"3\"/>"
                       "</SYS_COMP></SCHEMATIC></ORVANE>",
                       3);
    // Built by hand because presets() writes its values to C_gain, while this export needs them on
    // the system module's parameter.
    XDSPDravikPreset::Ptr p = new XDSPDravikPreset();
    p->XinitializePresetHeader(C_daemonID);
    for (const auto& [number, value] : std::map<std::uint16_t, int> { { 3, -30 }, { 5, -50 } })
    {
        ASSERT_TRUE(p->XenablePreset(number, "P" + juce::String(number), false));
        ASSERT_TRUE(p->XwriteNextPresetValue(number, level, value));
    }
    auto c = thirdParty();
    ASSERT_TRUE(deploy(proxy, XProxyCommand_LoadNetlistPresetSchematic, n.get(), s.get(), p.get(), c.get(), "Stage Left"))
        << daemon->out();

    // What the proxy read back from the daemon is what the file holds.
    auto held = makeMessageLocked<XDravikDSPPhysicalDevice>(proxy);
    // In this test the name hides the fixture's own device, whose child() gives the files on the
    // board. The object itself belongs to held and lives to the end of the test.
    XDravikDSPPhysicalDevice& device = *held;
    juce::File file = home.child("Exported.xml");
    ASSERT_TRUE(device.XexportDeviceSchamaticAndPresetToFile(file));
    // The created object is owned from here on. If the number gave an object of another class, the
    // cast would leave the pointer null and the assertion below would end the test before it is
    // used.
    std::unique_ptr<XSchematicContainer> exported(dynamic_cast<XSchematicContainer*>(XBaseObject::XcreateObject(130005, nullptr, nullptr)));
    ASSERT_NE(exported, nullptr);
    ASSERT_TRUE(exported->XloadSchematicXML(file)) << file.loadFileAsString();
    for (const auto& [number, expected] : std::map<std::uint16_t, int> { { 3, -30 }, { 5, -50 } })
    {
        juce::var value;
        // The 1 is the parameter number, the last part of the level's target. Reading it for
        // preset 3 has to give -30 and for preset 5 -50.
        EXPECT_TRUE(exported->XgetSystemModule()->XgetPresetValue(number, 1, value)) << number << file.loadFileAsString();
        EXPECT_EQ(static_cast<int>(value), expected) << number;
    }
    // Number 4 was not deployed, so the gap between 3 and 5 must remain a gap in the exported
    // file.
    EXPECT_FALSE(exported->XhasPresetDefined(4));
}

TEST_F(DravikDSPProxyBesideDaemon, AnUnchangedRedeploymentSendsOnlyChangedPresetsAndDeletesRemovedOnes)
{
    auto* proxy = dspProxy();
    ASSERT_NE(proxy, nullptr);
    // The same netlist, schematic and third-party objects go into both deployments, so that the
    // presets are the one thing that differs between them.
    auto n = netlist(-6);
    auto s = schematic("<SCHEMATIC NAME=\"Hall\"/>", 3);
    auto c = thirdParty();
    ASSERT_TRUE(deploy(proxy, XProxyCommand_LoadNetlistPresetSchematic, n.get(), s.get(), presets({ { 3, -3 }, { 5, -9 } }).get(),
                       c.get(), "Stage Left")) << daemon->out();

    // Preset 3 changes, 5 goes, 4 comes.
    auto next = presets({ { 3, -1 }, { 4, -2 } });
    // Marks where the output of the first deployment ends, as that one did upload a netlist and
    // would spoil the counts below.
    const size_t before = daemon->out().size();
    // The line looked for is logged as information, which the usual error level would hold back.
    // The level is raised just for this one deployment.
    XLogger::C_CurrentLogLevel = XLOG_INFO;
    const auto lines = capturedLog([&] {
        EXPECT_TRUE(deploy(proxy, XProxyCommand_LoadNetlistPresetSchematic, n.get(), s.get(), next.get(), c.get(), "Stage Left"));
    });
    XLogger::C_CurrentLogLevel = XLOG_ERROR;
    EXPECT_THAT(lines, Contains(LoggedLine { "INFO   ", "XDravikDSPDeviceProxy->xloadDeviceNetlistPresetSchematic: No need to load same "
                                                      "netlist to device. Return." }));
    EXPECT_EQ(proxy->XgetDevicePresetHash(3), next->XgetHash(3));
    EXPECT_EQ(proxy->XgetDevicePresetHash(4), next->XgetHash(4));
    EXPECT_EQ(proxy->XgetDevicePresetHash(5), "");
    EXPECT_FALSE(proxy->XisDeviceLoadingInProgress());
    // What the daemon took meanwhile (it prints every command): the changed and the new
    // preset (numbered from 1 on the wire), one deletion, no netlist or schematic.
    const std::string taken = daemon->out().substr(before);
    // Counts matches in the part of the output cut off above. The inner n is a plain counter and
    // hides the netlist of that name.
    const auto count = [&taken](const std::string& line) {
        size_t n = 0;
        for (size_t at = taken.find(line); at != std::string::npos; at = taken.find(line, at + 1))
            ++n;
        return n;
    };
    // The closing slash keeps "/Dev/PresetDelete" out of this count. Preset 3 is sent as 4 and the
    // new preset 4 as 5, which makes two uploads. The target "/Dev/Preset/5" below therefore
    // belongs to the new preset 4 and not to the removed preset 5, whose wire number would be 6.
    // The line end in those searches stops 4 from matching 40 or 41.
    EXPECT_EQ(count("Command: Upload               Target: /Dev/Preset/"), 2u) << taken;
    EXPECT_EQ(count("Target: /Dev/Preset/4\n"), 1u) << taken;
    EXPECT_EQ(count("Target: /Dev/Preset/5\n"), 1u) << taken;
    EXPECT_EQ(count("Command: Set               Target: /Dev/PresetDelete\n"), 1u) << taken;
    // This search has no line end, so it takes in every target that begins this way,
    // "/Dev/NetlistRun" among them.
    EXPECT_EQ(count("Target: /Dev/Netlist"), 0u) << taken;
    EXPECT_EQ(count("Target: /Dev/Schematic"), 0u) << taken;
    EXPECT_EQ(count("Target: /Dev/NetlistRun"), 0u) << taken;
}
} // namespace


namespace
{
TEST_F(DravikDSPProxyBesideDaemon, ADeploymentThatFailsAfterTheVerificationLeavesNoLoadingShownAndMarksTheLoadError)
{
    auto* proxy = dspProxy();
    ASSERT_NE(proxy, nullptr);
    // The netlist's cache file cannot be written: a folder stands in its place.
    XDSPDravikNetlist* mirrorNetlist = nullptr;
    XDSPOrvaneSchematic* mirrorSchematic = nullptr;
    XDSPDravikPreset* mirrorPreset = nullptr;
    // Fetched before the deployment only to learn where the netlist's cache file will be.
    proxy->XobtainDeviceSchematicAndPresetData(mirrorNetlist, mirrorSchematic, mirrorPreset);
    // A folder in the file's place stops the write for root as well, which a withdrawn write
    // permission would not do.
    ASSERT_TRUE(mirrorNetlist->XgetCacheFile().createDirectory());

    // Starts as true, so that the check for false below can be met only by what the deployment
    // returned.
    bool deployed = true;
    const auto lines = capturedLog([&] {
        deployed = deploy(proxy, XProxyCommand_LoadNetlistPresetSchematic, netlist(-6).get(),
                          schematic("<SCHEMATIC NAME=\"Hall\"/>", 3).get(), presets({ { 3, -3 } }).get(), thirdParty().get(),
                          "Stage Left");
    });
    EXPECT_FALSE(deployed);
    EXPECT_THAT(lines, Contains(errorLine("XDravikDSPDeviceProxy->xloadDeviceNetlistPresetSchematic: error saving netlist, "
                                          "schematic, preset or 3rd party config to cache file!")))
        << daemon->out();
    // The failure comes late, when loading has long been marked as begun, so this exit has to
    // clear that mark as the successful one does. A mark left standing would show the device as
    // loading without end.
    EXPECT_FALSE(proxy->XisDeviceLoadingInProgress());
    EXPECT_EQ(proxy->XgetDeviceLocalStatusFlag() & LOCAL_STATUS_LOAD_ERROR, static_cast<std::uint32_t>(LOCAL_STATUS_LOAD_ERROR));
    // The count is static and shared by all proxies of the class. One left raised by the failed
    // load would carry over to other devices and later tests.
    EXPECT_EQ(XDravikDSPDeviceProxy::XgetConcurrentProcessingCount(), 0);
}
} // namespace

namespace
{
TEST_F(DravikDSPProxyBesideDaemon, AMainBoardImageIsHandedToTheUpgradeToolWhichFlashesTheBoard)
{
    // A board whose main board takes network upgrades, with the upgrade tool in "/root".
    MicroBoardInfo board;
    // The board starts at 4.1 and the firmware below is announced as 4.2. The board's data and the
    // tool are in place before dspProxy() starts the daemon.
    board.mainBoardVersion = { 4, 1 };
    ASSERT_TRUE(SimulatedMicro::writeBoardInfo(device.path().toStdString(), board));
    ASSERT_TRUE(juce::File(DRAVIK_UPGRADE_BINARY).copyFileTo(device.child("root/DravikUpgrade2")));
    // The daemon starts the tool with execl, which needs the execute permission. What the daemon
    // calls "/root" is the folder "root" below the device's path.
    ASSERT_TRUE(device.child("root/DravikUpgrade2").setExecutePermission(true));

    auto* proxy = dspProxy();
    ASSERT_NE(proxy, nullptr);
    // Three blocks are wrapped into a firmware file under the number 0x5021. The two are kept
    // apart because the transfer is checked against the whole file and the flash against the
    // blocks alone.
    const upgradetest::Bytes blocks = upgradetest::imageBlocks(3);
    const upgradetest::Bytes image = upgradetest::xfwFile(0x5021, blocks);
    auto firmware = loadedPlatformFirmware(home.file(), image, "4.2", OrvaneDravikFWUpgradeType_MainBoard);

    bool loaded = false;
    const auto lines = capturedLog([&] {
        loaded = proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_LoadMainFirmware,
                                              juce::var(firmware.get()));
    });
    EXPECT_TRUE(loaded) << daemon->out();
    EXPECT_THAT(lines, Not(Contains(testing::Field(&LoggedLine::level, "ERROR  "))));

    // The daemon became the upgrade tool, which flashed the board and rebooted it.
    const ProgramRun end = daemon->wait(std::chrono::seconds(120));
    ASSERT_TRUE(end.exited) << daemon->out();
    EXPECT_NE(end.out.find("[DEBUG] execl: /root/DravikUpgrade2 0 /root/tmp/board/mainboard.xfw DRAVIK MOSK1"), std::string::npos)
        << end.out;
    // Compared inside EXPECT_TRUE, so that a difference does not print the binary image into the
    // test's output.
    EXPECT_TRUE(readText(device.child("root/tmp/board/mainboard.xfw")) == std::string(image.begin(), image.end()));
    // The flash is looked at after a power cycle, so the checks see what outlasts one.
    SimulatedMicro::powerCycle(device.path().toStdString());
    const auto flash = SimulatedMicro::forRoot(device.path().toStdString())->flashImage(MicroFlashArea::mainBoard);
    EXPECT_EQ(flash.bootId, 0x5021);
    EXPECT_TRUE(flash.blocks == blocks);

    // The next start reports the upgrade.
    DeviceProgram next(DRAVIK_DSP_BINARY, device.path(), { "0" }, { { "DRAVIK_MAC", "02-11-22-33-44-55" } });
    EXPECT_TRUE(next.waitFor("Network Upgrade Result: [Mainboard][5021] Update Successful", std::chrono::seconds(60)))
        << next.out();
}
} // namespace

namespace
{
/** Runs the full online check as the design software's came-online command does. */
class FullCheck : public XDravikDSPDeviceProxy
{
public:
    static bool run(XDravikDSPDeviceProxy* proxy, bool force)
    {
        // Naming the member through FullCheck meets the rule for access to protected members,
        // while the pointer has the type of the class that declares it. It can therefore be called
        // on a plain proxy, and no FullCheck object is ever made. Only force is left to the
        // caller; the other two arguments are fixed.
        return (proxy->*(&FullCheck::xcheckDSPDeviceOnlineAction))(force, false, true);
    }
};

TEST_F(DravikDSPProxyBesideDaemon, TheFullCheckReadsTheConfigurationOnlyWhenItsHashesDifferAndCachesIt)
{
    auto* proxy = dspProxy();
    ASSERT_NE(proxy, nullptr);
    auto n = netlist(-6);
    auto s = schematic("<SCHEMATIC NAME=\"Hall\"/>", 3);
    auto p = presets({ { 3, -3 }, { 5, -9 } });
    ASSERT_TRUE(deploy(proxy, XProxyCommand_LoadNetlistPresetSchematic, n.get(), s.get(), p.get(), thirdParty().get(), "Stage Left"))
        << daemon->out();

    // The mirror is lost: its cache files and presets go, its netlist is spoiled, and the
    // definition set again finds no cache and forgets the hashes.
    XDSPDravikNetlist* mirrorNetlist = nullptr;
    XDSPOrvaneSchematic* mirrorSchematic = nullptr;
    XDSPDravikPreset* mirrorPreset = nullptr;
    proxy->XobtainDeviceSchematicAndPresetData(mirrorNetlist, mirrorSchematic, mirrorPreset);
    for (const auto& file : { mirrorNetlist->XgetCacheFile(), mirrorSchematic->XgetCacheFile(), mirrorPreset->XgetCacheFile() })
        ASSERT_TRUE(file.deleteFile());
    mirrorPreset->XclearAllPreset();
    // Turns over all bits of the first byte straight in the mirror's buffer, so 0x01 becomes 0xFE.
    // A second call would undo the first; the full read between the two calls brings the good byte
    // back, so the second one spoils the netlist again.
    auto spoilNetlist = [&] {
        unsigned int size = 0;
        mirrorNetlist->XgetEntireNetlistBuffer(size)[0] ^= 0xFF;
    };
    spoilNetlist();
    // The definition is set to the one the proxy already has, purely for the reload that comes
    // with it. The captured lines are not looked at.
    capturedLog([&] { proxy->XsetDeviceDefinitionCache(proxy->XgetDeviceDefinitionCache()); });
    EXPECT_EQ(proxy->XgetDeviceNetlistHash(), "");
    EXPECT_EQ(proxy->XgetDeviceSchematicHash(), "");

    // Everything differs: all is read and cached.
    EXPECT_TRUE(FullCheck::run(proxy, false)) << daemon->out();
    EXPECT_EQ(mirrorNetlist->XgetHash(), n->XgetHash());
    EXPECT_EQ(mirrorSchematic->XgetHash(), s->XgetHash());
    EXPECT_EQ(mirrorPreset->XgetHash(3), p->XgetHash(3));
    EXPECT_EQ(mirrorPreset->XgetHash(5), p->XgetHash(5));
    EXPECT_EQ(proxy->XgetDevicePresetHash(5), p->XgetHash(5));
    for (const auto& file : { mirrorNetlist->XgetCacheFile(), mirrorSchematic->XgetCacheFile(), mirrorPreset->XgetCacheFile() })
        EXPECT_TRUE(file.existsAsFile()) << file.getFullPathName();

    // Nothing differs: the spoiled netlist is not read again, until force asks for it.
    spoilNetlist();
    // The hashes kept by the proxy still agree with the device's, and the spoiled byte changes
    // neither, so this check has no cause to read the netlist. It still succeeds.
    EXPECT_TRUE(FullCheck::run(proxy, false));
    // The hash is generated anew from the buffer, since the byte was changed there directly and a
    // hash kept from the last read would not tell. It must differ now and agree again after the
    // forced check, which shows that only the latter read the netlist.
    EXPECT_NE(mirrorNetlist->XgenerateHash(), n->XgetHash());
    EXPECT_TRUE(FullCheck::run(proxy, true));
    EXPECT_EQ(mirrorNetlist->XgenerateHash(), n->XgetHash());
}
} // namespace

namespace
{
/** The DSP parameter proxies, as the engine starts them. */
class DravikDSPProxyValuesBesideDaemon : public DravikDSPProxyBesideDaemon
{
protected:
    void SetUp() override
    {
        DravikDSPProxyBesideDaemon::SetUp();
        // The base comes first, so the behaviour flags are set before the manager's service
        // starts.
        XDSPProxyManager::XgetInstance()->XstartService();
    }
    void TearDown() override
    {
        // The references go back while the manager still runs, before its service is stopped. The
        // manager's instance is cleared last, which keeps it in place while the base tears down.
        for (auto* held : references)
            held->XremoveReference();
        XDSPProxyManager::XgetInstance()->XstopService();
        DravikDSPProxyBesideDaemon::TearDown();
        XDSPProxyManager::XclearInstance();
    }

    static XDSPOrvaneParameterID key(const juce::String& target)
    {
        // The device, the processor type and the parameter are filled in first and the proxy key
        // is made last, so that it is formed from the complete ID.
        XDSPOrvaneParameterID id;
        id.XsetDevicePhysicalID(C_daemonID);
        id.XsetDSPDeviceType(OrvaneDSPType_Dravik);
        EXPECT_TRUE(id.XdecodeParameterFromControlString(target)) << target;
        id.XregenerateProxyKey();
        return id;
    }

    /** The parameter proxy of the target, with a reference held as an IO module holds one. */
    XDSPProxy* referenced(const juce::String& target)
    {
        auto id = key(target);
        XDSPProxy* proxy = XDSPProxyManager::XgetInstance()->XgetDSPProxyObject(static_cast<long long>(C_daemonID), &id);
        // The assertion macros work only in functions that return void, so the null is recorded
        // here and then kept away from the reference by a plain condition.
        EXPECT_NE(proxy, nullptr);
        if (proxy != nullptr)
        {
            proxy->XaddReference();
            references.push_back(proxy);
        }
        return proxy;
    }

    // Looks a proxy up without making one and takes no reference. For a target that nobody has
    // asked for it gives null, which the tests use to see what a read has created.
    XDSPProxy* existing(const juce::String& target)
    {
        auto id = key(target);
        return XDSPProxyManager::XgetInstance()->XgetExistingDSPProxyObject(static_cast<long long>(C_daemonID), &id);
    }

    /** The daemon runs a netlist in which the gains start at the value given. */
    XDravikDSPDeviceProxy* deployed(int gain)
    {
        // No presets are deployed, so the netlist is the gain's only source. A null proxy is
        // passed on, and a failed deployment is recorded but still returns the proxy, so callers
        // check the pointer and then the values.
        auto* proxy = dspProxy();
        if (proxy != nullptr)
            EXPECT_TRUE(deploy(proxy, XProxyCommand_LoadNetlistPresetSchematic, netlist(gain).get(),
                               schematic("<SCHEMATIC NAME=\"Hall\"/>", 1000).get(), presets({}).get(), thirdParty().get(), "Hall"))
                << daemon->out();
        return proxy;
    }

    // Holds one entry for each reference taken, so a proxy asked for twice stands here twice and
    // is released twice.
    std::vector<XDSPProxy*> references;
};

TEST_F(DravikDSPProxyValuesBesideDaemon, ThePartialReadGivesTheProxiedParametersTheDaemonsValues)
{
    auto* proxy = deployed(-6);
    ASSERT_NE(proxy, nullptr);
    XDSPProxy* gain = referenced(C_gain);
    ASSERT_NE(gain, nullptr);

    EXPECT_TRUE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_ReadAllDSPValues));
    // Polled, because with this behaviour the values may reach the parameter proxy after the
    // command has returned.
    EXPECT_TRUE(eventually([&] { return gain->XgetProxyDSPValue() == juce::var(-6); })) << gain->XgetProxyDSPValue().toString();
    // Only what is proxied is read.
    EXPECT_EQ(existing(C_otherGain), nullptr);
}

TEST_F(DravikDSPProxyValuesBesideDaemon, TheFullReadAppliesTheWholeValueBufferAndHoldsTheProxiesItMade)
{
    auto* proxy = deployed(-6);
    ASSERT_NE(proxy, nullptr);
    XDSPProxy* gain = referenced(C_gain);
    ASSERT_NE(gain, nullptr);

    // Switched only after the deployment, so that the reads below are the first to run this way in
    // the test. TearDown() sets the final value in any case.
    XDravikDSPDeviceProxy::C_proxyBehaviour = OrvaneDSPDeviceProxyBehaviour_ReadAll;
    EXPECT_TRUE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_ReadAllDSPValues)) << daemon->out();
    // No polling here: the full read has to have applied its buffer by the time the command
    // returns.
    EXPECT_EQ(gain->XgetProxyDSPValue(), juce::var(-6));
    XDSPProxy* other = existing(C_otherGain);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->XgetProxyDSPValue(), juce::var(-7));
    // Nobody else asked for this proxy, so the single reference shows that the device proxy holds
    // what it created. The gain existed already with the test's reference and gets no further one.
    EXPECT_EQ(other->XgetReferenceCount(), 1); // the device proxy's
    EXPECT_EQ(gain->XgetReferenceCount(), 1);  // the test's only
    EXPECT_FALSE(proxy->XisDeviceLoadingInProgress());

    // A second full read takes no second reference.
    EXPECT_TRUE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_ReadAllDSPValues));
    EXPECT_EQ(other->XgetReferenceCount(), 1);
}
} // namespace

namespace
{
TEST_F(DravikDSPProxyValuesBesideDaemon, ANetlistRunOnTheDeviceReReadsTheValuesWhenItsLoadingBitFalls)
{
    auto* proxy = deployed(-6);
    ASSERT_NE(proxy, nullptr);
    XDSPProxy* gain = referenced(C_gain);
    ASSERT_NE(gain, nullptr);
    // A first read brings the proxy to a known -6. Without it, the later -2 could come from a
    // first read instead of a repeated one.
    ASSERT_TRUE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_ReadAllDSPValues));
    ASSERT_TRUE(eventually([&] { return gain->XgetProxyDSPValue() == juce::var(-6); }));

    // Someone else loads another netlist into the device; its heartbeats show the load.
    auto* service = XDravikService::XgetInstance();
    auto* id = proxy->XgetDeviceIDObj();
    // The requests go straight to the service, past the proxy's own deployment, so it can learn of
    // the load only from the device. The loading bit must have been seen set before the netlist is
    // sent and run; if the load ended between two heartbeats, the proxy would have no fall of the
    // bit to react to.
    ASSERT_TRUE(service->XsendDeviceNetlistInitRequest(id));
    EXPECT_TRUE(eventually([&] { return (proxy->XgetDeviceStatusFlag() & DEVICE_STATUS_LOADING_NETLIST) != 0; },
                           std::chrono::milliseconds(10000)));
    auto next = netlist(-2);
    unsigned int size = 0;
    // The pointer leads into the netlist's own buffer, so next has to stay alive until the load
    // has returned.
    const unsigned char* bytes = next->XgetFilledNetlistBuffer(size);
    ASSERT_TRUE(service->XloadDeviceNetlist(id, bytes, size));
    ASSERT_TRUE(service->XsendDeviceNetlistRunRequest(id));

    // The bit falls with the run; the proxy reads the values again.
    EXPECT_TRUE(eventually([&] { return gain->XgetProxyDSPValue() == juce::var(-2); }, std::chrono::milliseconds(20000)))
        << gain->XgetProxyDSPValue().toString() << daemon->out();
    EXPECT_EQ(proxy->XgetDeviceStatusFlag() & DEVICE_STATUS_LOADING_NETLIST, 0u);
}
} // namespace

namespace
{
TEST_F(DravikDSPProxyBesideDaemon, TheDevicesFilesAreFetchedIntoLocalFilesTheBackupUnzipped)
{
    const std::string report = "diagnostic report\n", lorrin = "<LORRIN/>", project = "<PROJECT NAME=\"Hall\"/>";
    ASSERT_TRUE(writeText(device.child("root/report"), report));
    ASSERT_TRUE(writeText(device.child("root/data/LorrinConfig.xml"), lorrin));
    {
        // The backup is kept zipped on the device.
        juce::ZipFile::Builder zip;
        // The stream keeps its own copy of the text and passes into the builder's ownership. The
        // enclosing block closes the output file, so the whole archive is on disk before the
        // daemon starts.
        zip.addEntry(new juce::MemoryInputStream(project.data(), project.size(), true), 9, "ProjectFileBackup.xml",
                     juce::Time::getCurrentTime());
        juce::FileOutputStream out(device.child("root/data/ProjectFileBackup.xml"));
        ASSERT_TRUE(out.openedOk() && zip.writeToStream(out, nullptr));
    }
    auto* proxy = dspProxy();
    ASSERT_NE(proxy, nullptr);

    // Each case pairs a command with a local file name and the expected text. For the backup that
    // is the plain project text and not the zipped bytes on the device, so a fetch that merely
    // copied the file would fail.
    struct Case
    {
        XProxyCommandType command;
        const char* local;
        std::string content;
    } cases[] = {
        { XProxyCommand_FetchDiagnosticFile, "report.txt", report },
        { XProxyCommand_FetchProjectBackup, "backup.xml", project },
        { XProxyCommand_FetchTouchPanelConfig, "lorrin.xml", lorrin },
    };
    for (const auto& c : cases)
    {
        const juce::File local = home.child(c.local);
        EXPECT_TRUE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, c.command, local.getFullPathName())) << c.local;
        EXPECT_TRUE(readText(local) == c.content) << c.local << ": " << readText(local);
    }
    // With an empty path there is nowhere to write, and the command has to report failure.
    EXPECT_FALSE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_FetchDiagnosticFile, juce::String()));
}
} // namespace

namespace
{
TEST_F(DravikDSPProxyBesideDaemon, SchedulerAndControllerFilesGoWithTheDeploymentAndAnOldProtocolGoes)
{
    ASSERT_TRUE(writeText(device.child("root/data/CustomGenericProtocolConf.xml"), "<OLD/>"));
    const std::string scheduler = "scheduler lines\n", control = "<CONTROL_SCHEMATIC/>", backup = "PK zipped project";
    // The local names differ from those on the device: systemScheduler.conf arrives as
    // scheduler.conf and TempProjectXML.zip as ProjectFileBackup.xml, while the control schematic
    // keeps its name. The backup's text is no real archive, which is enough because its bytes are
    // sent as they are.
    ASSERT_TRUE(writeText(juce::File(XSystemSetting::XgetInstance()->XgetSettingsFilePath("systemScheduler.conf")), scheduler));
    ASSERT_TRUE(writeText(juce::File(XSystemSetting::XgetInstance()->XgetSettingsFilePath("ProjectControlSchematic.xml")), control));
    ASSERT_TRUE(writeText(juce::File(XSystemSetting::XgetInstance()->XgetSettingsFilePath("TempProjectXML.zip")), backup));
    auto* proxy = dspProxy();
    ASSERT_NE(proxy, nullptr);
    auto n = netlist(-6);
    // The two options set to true turn on the scheduler and the controller; the daemon's answers
    // of 1 at the end confirm both.
    n->XenableDravikDSPOptions(false, true, true);

    const auto lines = capturedLog([&] {
        // Called directly and not through deploy(), because this deployment also gives the
        // project's file name as its last argument.
        EXPECT_TRUE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_LoadNetlistPresetSchematic, juce::var(n.get()),
                                                 juce::var(schematic("<SCHEMATIC/>", 1000).get()), juce::var(presets({}).get()),
                                                 juce::var(thirdParty().get()), false, "Hall", "Hall.xml"));
    });
    EXPECT_THAT(lines, Not(Contains(testing::Field(&LoggedLine::level, "ERROR  ")))) << daemon->out();
    EXPECT_TRUE(readText(device.child("root/data/scheduler.conf")) == scheduler);
    EXPECT_TRUE(readText(device.child("root/data/ProjectControlSchematic.xml")) == control);
    EXPECT_TRUE(readText(device.child("root/data/ProjectFileBackup.xml")) == backup);
    EXPECT_FALSE(device.child("root/data/CustomGenericProtocolConf.xml").exists());
    EXPECT_EQ(get(proxy, "/Dev/Scheduler/Enable"), 1);
    EXPECT_EQ(get(proxy, "/Dev/Controller/Enable"), 1);
}
} // namespace

namespace
{
TEST_F(DravikDSPProxyBesideDaemon, ARecalledPresetGivesTheDaemonItsValues)
{
    auto* proxy = dspProxy();
    ASSERT_NE(proxy, nullptr);
    ASSERT_TRUE(deploy(proxy, XProxyCommand_LoadNetlistPresetSchematic, netlist(-6).get(), schematic("<SCHEMATIC/>", 1000).get(),
                       presets({ { 3, -3 } }).get(), thirdParty().get(), "Hall"))
        << daemon->out();
    // The recall waits until the daemon runs the netlist at -6. Only then does a later -3 prove
    // that the preset changed the value.
    ASSERT_TRUE(eventually([&] { return get(proxy, C_gain) == -6; }, std::chrono::milliseconds(20000)));

    EXPECT_TRUE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_RecallPreset, 3)) << daemon->out();
    EXPECT_TRUE(eventually([&] { return get(proxy, C_gain) == -3; }, std::chrono::milliseconds(20000))) << daemon->out();
}
} // namespace

namespace
{
/** How often the daemon's output holds the text. */
size_t occurrences(const std::string& out, const std::string& text)
{
    // The search moves on by the length of the text, so matches do not overlap. The text must not
    // be empty, or the search would stay where it is.
    size_t count = 0;
    for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + text.size()))
        ++count;
    return count;
}

TEST_F(DravikDSPProxyBesideDaemon, AWanDevicesUpdateConnectionIsDroppedAndMadeAgainAfterTheRun)
{
    const std::string dropped = "DravikNetwork::XUpdateTCPConnectionDisconnected: ";
    const std::string made = "DravikNetwork::XUpdateTCPConnectionDetected: ";
    auto* proxy = dspProxy();
    ASSERT_NE(proxy, nullptr);
    // Sets the starting point: the update connection has been made and none has been dropped yet.
    ASSERT_TRUE(daemon->waitFor(made, std::chrono::seconds(10))) << daemon->out();
    ASSERT_EQ(occurrences(daemon->out(), dropped), 0u) << daemon->out();

    // Reached over a WAN, the device's update connection is dropped after the run and made
    // again: once the daemon has seen a connection go, it holds one again (the end of the
    // device's netlist load, which its heartbeats tell, may renew it once more, and the
    // connection that renewal replaces goes at a later tick).
    proxy->XsetDeviceAsWanBased(true);
    ASSERT_TRUE(deploy(proxy, XProxyCommand_ForceLoadNetlistPresetSchematic, netlist(-5).get(), schematic("<SCHEMATIC/>", 1000).get(),
                       presets({}).get(), thirdParty().get(), "Hall"))
        << daemon->out();
    EXPECT_TRUE(eventually([&] {
        // One copy of the output serves both counts, as two separate reads could fall on either
        // side of a new line. At the start there is one connection made and none dropped, which
        // already satisfies the second condition; the first one rules that state out. One renewal
        // gives two made and one dropped, a second gives three and two.
        const std::string out = daemon->out();
        return occurrences(out, dropped) >= 1 && occurrences(out, made) == occurrences(out, dropped) + 1;
    }, std::chrono::milliseconds(30000)))
        << daemon->out();
    proxy->XsetDeviceAsWanBased(false);
}

TEST_F(DravikDSPProxyBesideDaemon, TheNetlistsLuaDriversGoWithTheControllerEachFromItsCacheFile)
{
    // The engine's cache of two drivers; a third driver of the list has none.
    const auto cached = [](unsigned int id) { return juce::File(XgetDevicePath(XLuaDeviceDriverDefinition::XgetLuaDriverCachedFileFullName(id))); };
    const auto onDevice = [this](unsigned int id) {
        return device.child("root/data/LuaDriverCache/" + XLuaDeviceDriverDefinition::XgetLuaDriverCachedFileName(id).toStdString());
    };
    ASSERT_TRUE(cached(4000011).getParentDirectory().createDirectory());
    ASSERT_TRUE(writeText(cached(4000011), "<ORVANE>driver eleven</ORVANE>"));
    ASSERT_TRUE(writeText(cached(4000012), "<ORVANE>driver twelve</ORVANE>"));
    ASSERT_FALSE(cached(4000013).exists());
    // If both paths led to the same file, the driver would be "on the device" without ever being
    // sent, and the checks below would prove nothing.
    ASSERT_NE(cached(4000011).getFullPathName(), juce::File(onDevice(4000011).getFullPathName()).getFullPathName());
    ASSERT_TRUE(writeText(device.child("root/data/CustomGenericProtocolConf.xml"), "<OLD/>"));
    ASSERT_TRUE(device.child("root/data/LuaDriverCache").createDirectory()); // the board's folder of the drivers
    ASSERT_TRUE(writeText(juce::File(XSystemSetting::XgetInstance()->XgetSettingsFilePath("ProjectControlSchematic.xml")),
                          "<CONTROL_SCHEMATIC/>"));
    auto* proxy = dspProxy();
    ASSERT_NE(proxy, nullptr);

    // Without the controller no driver is touched.
    auto off = netlist(-6);
    // The driver is listed and its cache file exists, so the controller option, left off here, is
    // the one thing that holds it back.
    off->XsetLuaDriverList("4000011");
    ASSERT_TRUE(deploy(proxy, XProxyCommand_ForceLoadNetlistPresetSchematic, off.get(), schematic("<SCHEMATIC/>", 1000).get(),
                       presets({}).get(), thirdParty().get(), "Hall"))
        << daemon->out();
    EXPECT_FALSE(onDevice(4000011).exists());

    auto on = netlist(-6);
    on->XenableDravikDSPOptions(false, false, true);
    // The list mixes a blank, a line break and a trailing blank as separators, and the end must
    // not count as a further driver. The one without a cache file stands in the middle, so the
    // arrival of 4000012 shows that the work goes on after it.
    on->XsetLuaDriverList("4000011 4000013\n4000012 ");
    const auto lines = capturedLog([&] {
        EXPECT_TRUE(deploy(proxy, XProxyCommand_ForceLoadNetlistPresetSchematic, on.get(), schematic("<SCHEMATIC/>", 1000).get(),
                           presets({}).get(), thirdParty().get(), "Hall"))
            << daemon->out();
    });
    // A listed driver without a cache file is passed over without an error in the log, and the
    // deployment still succeeds.
    EXPECT_THAT(lines, Not(Contains(testing::Field(&LoggedLine::level, "ERROR  ")))) << daemon->out();
    EXPECT_EQ(readText(onDevice(4000011)), "<ORVANE>driver eleven</ORVANE>");
    EXPECT_EQ(readText(onDevice(4000012)), "<ORVANE>driver twelve</ORVANE>");
    EXPECT_FALSE(onDevice(4000013).exists());
}
} // namespace
