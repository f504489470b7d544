// The IO box proxy against a simulated own-family device that keeps the files it is sent: the
// Bluetooth, USB and amplifier settings go out as the protocol's "Set" and "SetStr" requests
// on their targets, the amplifier's channel configuration with its apply in one request, a
// power-stage command of exactly eight bytes as an upload; the values in use are read in one
// multiple read; a firmware package sends the images whose versions differ, in one upgrade
// request whose mode names them; a load or read whose transfer fails part way leaves no
// progress shown.
#include "ProxyTestSupport.h"
#include "DravikProxyNetSupport.h"
#include "FirmwarePackageSupport.h"

#include "CapturedLog.h"
#include "foundation/BinaryData.h"
#include "foundation/XLogger.h"
#include "foundation/XMessageThreadLock.h"
#include "image/XDravikFirmware.h"
#include "parameter/XDSPOrvaneParameterID.h"
#include "proxies/XDSPProxyManager.h"
#include "proxies/XDravikZVRIODeviceProxy.h"
#include "proxies/XProxyClock.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <thread>

using namespace dravik::test;
using testing::ElementsAre;

namespace
{
class ZVRIOProxy : public DravikProxyDiscovery
{
protected:
    void SetUp() override
    {
        DravikProxyDiscovery::SetUp();
        control.answer = [this](const auto& call, XDravikMessage* reply) { store.answer(call, reply); };
    }
    void TearDown() override
    {
        box.reset();
        DravikProxyDiscovery::TearDown();
    }
    /** The IO box's proxy for the discovered device: its identity with the box's model. */
    XDravikZVRIODeviceProxy* discoveredBox(const juce::String& model = "ZVR-IO-BT")
    {
        auto* found = discoveredProxy();
        if (found == nullptr)
            return nullptr;
        auto* identity = new XDravikDeviceID();
        identity->XcopyFromIDObject(found->XgetDeviceIDObj(), false);
        identity->XsetDeviceModelName(model);
        box = makeMessageLocked<XDravikZVRIODeviceProxy>(identity);
        box->XsetDeviceDefinitionCache(found->XgetDeviceDefinitionCache());
        return box.get();
    }
    /** The settings requests the device received, as "<command> <target>=<value>". */
    std::vector<std::string> settings()
    {
        std::vector<std::string> out;
        for (const auto& call : control.calls("target"))
            if (call.target.rfind("/CPU/", 0) == 0)
                out.push_back((call.command == DravikCommand_SetStr ? "SetStr " : call.command == DravikCommand_Set ? "Set " : "? ")
                              + call.target + "=" + call.data);
        return out;
    }

    DeviceFiles store;
    MessageLocked<XDravikZVRIODeviceProxy> box;
};
} // namespace

TEST_F(ZVRIOProxy, SettingsGoOutOnTheirTargets)
{
    auto* proxy = discoveredBox();
    ASSERT_NE(proxy, nullptr);
    EXPECT_TRUE(proxy->XhasBluetooth());
    juce::String name("Lobby BT"), pin("1234"), usb("Lobby USB"), mic("Mic");
    EXPECT_TRUE(proxy->XsetDeviceBTEnable(true));
    EXPECT_TRUE(proxy->XsetDeviceBTBroadcastName(name));
    EXPECT_TRUE(proxy->XsetDeviceBTPINCode(pin));
    EXPECT_TRUE(proxy->XsetDeviceBTConfigApply());
    EXPECT_TRUE(proxy->XsetDeviceUSBName(usb));
    EXPECT_TRUE(proxy->XsetDeviceUSBConfigApply());
    EXPECT_TRUE(proxy->XsetDeviceAmpMicName(mic));
    EXPECT_TRUE(proxy->XsetDeviceAmpCh2Mute(true));
    EXPECT_THAT(settings(), ElementsAre("Set /CPU/BT/Enable=1", "SetStr /CPU/BT/BroadcastName=Lobby BT",
                                        "SetStr /CPU/BT/PinCode=1234", "Set /CPU/BT/ConfigApply=1",
                                        "SetStr /CPU/USB/Name=Lobby USB", "Set /CPU/USB/ConfigApply=1",
                                        "SetStr /CPU/VESSA-AMP/MicName=Mic", "Set /CPU/VESSA-AMP/Ch2Mute=1"));
    // The amplifier's settings are kept in the identity.
    auto* identity = dynamic_cast<XDravikDeviceID*>(proxy->XgetDeviceIDObj());
    EXPECT_EQ(identity->XgetDeviceAmpMicName(), "Mic");
    EXPECT_TRUE(identity->XgetDeviceAmpCh2Mute());
}

TEST_F(ZVRIOProxy, TheChannelConfigurationEndsWithItsApply)
{
    auto* proxy = discoveredBox("VESSA-AMP");
    ASSERT_NE(proxy, nullptr);
    EXPECT_TRUE(proxy->XhasAmplifier());
    ASSERT_TRUE(proxy->XsetDeviceAmpChannelConfig(1, 2, 3, 4));
    EXPECT_THAT(settings(), ElementsAre("Set /CPU/VESSA-AMP/Out1Config=1", "Set /CPU/VESSA-AMP/Out2Config=2",
                                        "Set /CPU/VESSA-AMP/Out3Config=3", "Set /CPU/VESSA-AMP/Out4Config=4",
                                        "Set /CPU/VESSA-AMP/ConfigApply=1"));
}

TEST_F(ZVRIOProxy, APowerStageCommandOfEightBytesIsUploadedOthersAreRefused)
{
    auto* proxy = discoveredBox("VESSA-AMP");
    ASSERT_NE(proxy, nullptr);
    for (size_t size : { 7u, 9u })
    {
        juce::MemoryBlock command(size, true);
        EXPECT_FALSE(proxy->XsetDeviceAmpTestCmd(command)) << size;
    }
    auto uploads = [this] {
        int count = 0;
        for (const auto& call : control.calls("target"))
            count += call.command == DravikCommand_Upload && call.target == "/CPU/VESSA-AMP/PowerTest" ? 1 : 0;
        return count;
    };
    EXPECT_EQ(uploads(), 0);
    const char bytes[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    juce::MemoryBlock command(bytes, sizeof(bytes));
    EXPECT_TRUE(proxy->XsetDeviceAmpTestCmd(command));
    EXPECT_EQ(uploads(), 1);
}

TEST_F(ZVRIOProxy, AnUnknownModelLeavesTheDefaultsEmptyAndReadsNoBlock)
{
    auto* found = discoveredProxy();
    ASSERT_NE(found, nullptr);
    auto* identity = new XDravikDeviceID();
    identity->XcopyFromIDObject(found->XgetDeviceIDObj(), false);
    identity->XsetDeviceModelName("ZVR-IO-XYZ");
    box = makeMessageLocked<XDravikZVRIODeviceProxy>(identity);
    const auto lines = capturedLog([&] { box->XsetDeviceDefinitionCache(found->XgetDeviceDefinitionCache()); });
    EXPECT_THAT(lines, testing::Contains(errorLine("XDravikZVRIODeviceProxy->XDravikZVRIODeviceProxy: Unexpected model name : ZVR-IO-XYZ")));
    EXPECT_EQ(box->XgetDefaultNetlistSize(), 0u);
    EXPECT_FALSE(box->XhasBluetooth() || box->XhasUSBAudio() || box->XhasAmplifier());
}

TEST_F(ZVRIOProxy, TheValuesInUseAreReadInOneMultipleReadWhateverTheirTarget)
{
    // The engine's behaviour; the discovered device's came-online read ends before the one here.
    XDravikDSPDeviceProxy::C_proxyBehaviour = OrvaneDSPDeviceProxyBehaviour_ReadProxied;
    auto* proxy = discoveredBox();
    ASSERT_NE(proxy, nullptr);
    ASSERT_TRUE(managed->XgetDravikDeviceProxy(static_cast<long long>(C_deviceID))->XwaitForRunningCommands(10000));
    auto* manager = XDSPProxyManager::XgetInstance();
    manager->XstartService();
    const auto deviceID = static_cast<long long>(C_deviceID);
    std::vector<XDSPProxy*> held;
    for (const char* target : { "/DSP/Gain_0/12/0/3/0/9", "/CTL/LOGIC/4/2/1/0/3" })
    {
        XDSPOrvaneParameterID id;
        id.XsetDevicePhysicalID(C_deviceID);
        id.XsetDSPDeviceType(OrvaneDSPType_Dravik);
        ASSERT_TRUE(id.XdecodeParameterFromControlString(juce::String(target)));
        id.XregenerateProxyKey();
        auto* parameter = manager->XgetDSPProxyObject(deviceID, &id);
        ASSERT_NE(parameter, nullptr);
        parameter->XaddReference();
        held.push_back(parameter);
    }
    const size_t before = control.calls().size();

    proxy->XupdateAllDSPValueFromNetwork();
    std::vector<std::pair<int, std::string>> asked;
    const auto calls = control.calls();
    for (size_t i = before; i < calls.size(); ++i)
        if (calls[i].operation == "target")
            asked.emplace_back(calls[i].command, calls[i].target);
    // The box's controller values are asked for beside its processor's, in the same read.
    EXPECT_THAT(asked, testing::UnorderedElementsAre(std::make_pair(int(DravikCommand_Get), std::string("/DSP/Gain_0/12/0/3/0/9")),
                                                     std::make_pair(int(DravikCommand_Get), std::string("/CTL/LOGIC/4/2/1/0/3"))));
    for (auto* parameter : held)
        parameter->XremoveReference();
    XDravikDSPDeviceProxy::C_proxyBehaviour = OrvaneDSPDeviceProxyBehaviour_ReadAll;
    manager->XstopService();
    XDSPProxyManager::XclearInstance();
}

namespace
{
struct PackageCase
{
    const char* deviceVersions; // main board "-" front panel
    std::vector<std::string> files;
    const char* mode;
};

class ZVRIOFirmware : public ZVRIOProxy, public testing::WithParamInterface<PackageCase>
{
};
} // namespace

TEST_P(ZVRIOFirmware, ThePackageSendsWhatDiffersInOneRequestOfItsMode)
{
    own->XsetDeviceMainBoardVersion(GetParam().deviceVersions);
    auto* proxy = discoveredBox();
    ASSERT_NE(proxy, nullptr);
    // A package of the Bluetooth box: CPU 4.2.0, main board 4.3, front panel 1.7.
    const Bytes bytes = zipOf({ { "pemdra_v4.2.0.zip", zipOf({ { "cpu.img", cpuImage(0x6121) } }) },
                                { "pemdra_bt_mainboard_v4.3.xfw", bytesOfText("main board image") },
                                { "bm83_v1.7.bin", bytesOfText("front panel image") } });
    const juce::File file = home.child("box.zip");
    ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
    XDravikFirmware::Ptr firmware = new XDravikFirmware();
    juce::String error;
    ASSERT_TRUE(firmware->XisFirmwareIncludeCPUAndMain(0x6121, file, error)) << error;
    ASSERT_TRUE(firmware->XloadFirmwareIncludeCPUAndMain(0x6121, OrvaneFirmwareType_Dravik, OrvaneDravikFWUpgradeType_CPUAndMainBoard, file));

    ASSERT_TRUE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_LoadMainFirmware, juce::var(firmware.get())));
    for (const char* path : { "/root/tmp/Firmware.zip", "/root/tmp/board/mainboard.xfw", "/root/tmp/board/frontpanel.bin" })
    {
        const bool expected = std::find(GetParam().files.begin(), GetParam().files.end(), path) != GetParam().files.end();
        EXPECT_EQ(store.has(path), expected) << path;
    }
    // The device restarts into the upgrade at once: the request is not waited for.
    std::vector<std::string> modes;
    EXPECT_TRUE(eventually([&] {
        modes.clear();
        for (const auto& call : control.calls("target"))
            if (call.target == "/Dev/FirmwareRun")
                modes.push_back(call.data);
        return ! modes.empty();
    }));
    EXPECT_THAT(modes, ElementsAre(GetParam().mode));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ZVRIOFirmware,
    testing::Values(PackageCase { "4.3-1.7", { "/root/tmp/Firmware.zip" }, "1" },
                    PackageCase { "4.2-1.7", { "/root/tmp/Firmware.zip", "/root/tmp/board/mainboard.xfw" }, "2" },
                    PackageCase { "4.3-1.6", { "/root/tmp/Firmware.zip", "/root/tmp/board/frontpanel.bin" }, "4" },
                    PackageCase { "4.2-1.6", { "/root/tmp/Firmware.zip", "/root/tmp/board/mainboard.xfw", "/root/tmp/board/frontpanel.bin" },
                                  "6" }));

// ---- Online check and deployment against a box that keeps its configuration ----------------------

namespace
{
const char* const C_configTargets[] = { "/Dev/ProjectID", "/Dev/Netlist/Hash", "/Dev/Netlist/Size", "/Dev/Schematic/Hash",
                                        "/Dev/Schematic/Size" };

/** The box's side of a design: the five configuration values, the netlist and the
    third-party configuration it was sent, and every request in the order it came. */
class BoxConfiguration
{
public:
    void answer(const RecordingControlListener::Call& call, XDravikMessage* reply)
    {
        const std::lock_guard<std::mutex> guard(lock);
        reply->XsetMessageResultCode(0);
        if (call.operation != "target")
            return;
        requests.push_back(call.target);
        const bool configuration = std::find(std::begin(C_configTargets), std::end(C_configTargets), call.target) != std::end(C_configTargets);
        if (call.command == DravikCommand_GetStr && configuration)
            static_cast<XDravikStringMessage*>(reply)->XaddStringSegment(DravikCommand_Ok, call.target, values[call.target]);
        else if (call.command == DravikCommand_SetStr && configuration)
            values[call.target] = call.data;
        else if (call.command == DravikCommand_Upload)
        {
            images[call.target] = call.data;
            uploads.push_back(call.target);
        }
        else if (call.command == DravikCommand_Download && images.count(call.target) != 0)
            if (auto* binary = dynamic_cast<XDravikBinaryMessage*>(reply))
                binary->XaddBinarySegment(DravikCommand_Ok, call.target, images[call.target].data(),
                                          uint32_t(images[call.target].size()));
    }
    /** The box runs these netlist bytes under the hash. */
    void runs(const std::string& netlist, const juce::String& hash, const juce::String& project)
    {
        const std::lock_guard<std::mutex> guard(lock);
        images["/Dev/Netlist"] = netlist;
        values["/Dev/ProjectID"] = project.toStdString();
        values["/Dev/Netlist/Hash"] = hash.toStdString();
        values["/Dev/Netlist/Size"] = std::to_string(netlist.size());
        values["/Dev/Schematic/Hash"] = "fedcba9876543210fedcba9876543210";
        values["/Dev/Schematic/Size"] = "100";
    }
    std::string value(const std::string& target)
    {
        const std::lock_guard<std::mutex> guard(lock);
        return values[target];
    }
    std::string image(const std::string& target)
    {
        const std::lock_guard<std::mutex> guard(lock);
        return images[target];
    }
    /** How often the target was sent to the box. (The proxy's periodic online check may read
        a target at any time; a count of every request would take those reads for sends.) */
    size_t sent(const std::string& target)
    {
        const std::lock_guard<std::mutex> guard(lock);
        return size_t(std::count(uploads.begin(), uploads.end(), target));
    }
    /** How often the target was asked for, in any command. */
    size_t count(const std::string& target)
    {
        const std::lock_guard<std::mutex> guard(lock);
        return size_t(std::count(requests.begin(), requests.end(), target));
    }
    /** The position of the first request of the target, or -1. */
    long first(const std::string& target)
    {
        const std::lock_guard<std::mutex> guard(lock);
        const auto found = std::find(requests.begin(), requests.end(), target);
        return found == requests.end() ? -1 : long(found - requests.begin());
    }

private:
    std::mutex lock;
    std::map<std::string, std::string> values { { "/Dev/Netlist/Size", "0" }, { "/Dev/Schematic/Size", "0" } };
    std::map<std::string, std::string> images;
    std::vector<std::string> requests;
    std::vector<std::string> uploads;
};

class ZVRIODesign : public ZVRIOProxy
{
protected:
    void SetUp() override
    {
        ZVRIOProxy::SetUp();
        control.answer = [this](const auto& call, XDravikMessage* reply) { box.answer(call, reply); };
    }

    /** The Bluetooth box's embedded default netlist. */
    static std::string defaultNetlist()
    {
        int size = 0;
        const char* bytes = BinaryData::getNamedResource("PemdraBT_Netlist_dat", size);
        return bytes != nullptr ? std::string(bytes, size_t(size)) : std::string();
    }
    bool nonDefault(XDravikZVRIODeviceProxy* proxy)
    {
        return (proxy->XgetDeviceLocalStatusFlag() & XDravikZVRIODeviceProxy::C_nonDefaultNetlistFlag) != 0;
    }

    BoxConfiguration box;
};
} // namespace

TEST_F(ZVRIODesign, AnEmptyBoxComingOnlineGetsTheDefaultNetlistAndShowsNoOtherNetlist)
{
    auto* proxy = discoveredBox();
    ASSERT_NE(proxy, nullptr);
    ASSERT_FALSE(defaultNetlist().empty());
    ASSERT_EQ(proxy->XgetDefaultNetlistSize(), defaultNetlist().size());
    proxy->XupdateDeviceIDLocalStatusFlag(LOCAL_STATUS_NETLIST_MISMATCH, true);

    EXPECT_TRUE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_DeviceOnline));

    EXPECT_EQ(box.image("/Dev/Netlist"), defaultNetlist());
    EXPECT_EQ(box.value("/Dev/Netlist/Hash"), proxy->XgetDefaultNetlistHash().toStdString());
    EXPECT_EQ(box.value("/Dev/Netlist/Size"), std::to_string(defaultNetlist().size()));
    EXPECT_EQ(box.value("/Dev/ProjectID"), "");
    // Init, the netlist, then the run; the schematic itself never goes to a box.
    EXPECT_LT(box.first("/Dev/NetlistInit"), box.first("/Dev/Netlist"));
    EXPECT_LT(box.first("/Dev/Netlist"), box.first("/Dev/NetlistRun"));
    EXPECT_EQ(box.sent("/Dev/Schematic"), 0u);
    EXPECT_FALSE(nonDefault(proxy));
    EXPECT_EQ(proxy->XgetDeviceNetlistHash(), proxy->XgetDefaultNetlistHash());
    EXPECT_FALSE(proxy->XisDeviceLoadingInProgress());
}

// Without the model's embedded netlist the default is its bare header: an empty box is sent
// that, under the default's hash and size 0, and run; it then still reports itself empty.
TEST_F(ZVRIODesign, WithoutAnEmbeddedDefaultAnEmptyBoxIsSentTheBareHeaderAndStaysEmpty)
{
    // The test program embeds no default design of the USB box.
    auto* proxy = discoveredBox("ZVR-IO-USB");
    ASSERT_NE(proxy, nullptr);
    int size = 0;
    ASSERT_EQ(BinaryData::getNamedResource("PemdraUSB_Netlist_dat", size), nullptr);
    EXPECT_EQ(proxy->XgetDefaultNetlistSize(), 0u);
    XDSPDravikNetlist header;
    header.XinitializeNetlistHeader(proxy->XgetDeviceID(),
                                    static_cast<unsigned int>(proxy->XgetDeviceDefinitionCache()->XgetDeviceNumberOfDSPCore()));
    unsigned int headerSize = 0;
    const unsigned char* headerBytes = header.XgetFilledNetlistBuffer(headerSize);
    ASSERT_GT(headerSize, 0u);
    proxy->XupdateDeviceIDLocalStatusFlag(LOCAL_STATUS_NETLIST_MISMATCH, true);

    // The came-online work tries three times; its pauses are not waited here.
    XProxyClock::XsetSleepSource([](int) {});
    const ScopedLogLevel debug(XLOG_DEBUG);
    bool online = true;
    const auto lines = capturedLog([&] { online = proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_DeviceOnline); });
    XProxyClock::XsetSleepSource({});
    EXPECT_FALSE(online);
    EXPECT_GE(box.count("/Dev/NetlistInit"), 1u);
    EXPECT_GE(box.sent("/Dev/Netlist"), 1u);
    const std::string sent = box.image("/Dev/Netlist");
    EXPECT_TRUE(sent == std::string(reinterpret_cast<const char*>(headerBytes), headerSize))
        << "the box got " << sent.size() << " bytes, the bare header is " << headerSize;
    EXPECT_EQ(box.value("/Dev/Netlist/Hash"), proxy->XgetDefaultNetlistHash().toStdString());
    EXPECT_EQ(box.value("/Dev/Netlist/Size"), "0");
    EXPECT_LT(box.first("/Dev/Netlist"), box.first("/Dev/NetlistRun"));
    EXPECT_THAT(lines, testing::Contains(LoggedLine { "DEBUG  ", "XDravikZVRIODeviceProxy->xcheckDSPDeviceOnlineAction: detected empty device!" }));
    EXPECT_FALSE(nonDefault(proxy));
    EXPECT_EQ(proxy->XisDeviceReady(), OrvaneDeviceReadyStatus_3);
    EXPECT_FALSE(proxy->XisDeviceLoadingInProgress());
}

namespace
{
struct RunningCase
{
    const char* name;
    bool runsDefault;
};
class ZVRIORunning : public ZVRIODesign, public testing::WithParamInterface<RunningCase>
{
};
} // namespace

TEST_P(ZVRIORunning, ABoxThatRunsANetlistKeepsItAndShowsWhetherItIsTheDefault)
{
    auto* proxy = discoveredBox();
    ASSERT_NE(proxy, nullptr);
    std::string netlist = defaultNetlist();
    ASSERT_FALSE(netlist.empty());
    juce::String hash = proxy->XgetDefaultNetlistHash();
    if (! GetParam().runsDefault)
    {
        netlist.back() = char(netlist.back() ^ 0x5A);
        hash = "0123456789abcdef0123456789abcdef";
    }
    box.runs(netlist, hash, "P1");
    proxy->XupdateDeviceIDLocalStatusFlag(LOCAL_STATUS_NETLIST_MISMATCH, GetParam().runsDefault);

    EXPECT_TRUE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_DeviceOnline));

    EXPECT_EQ(nonDefault(proxy), ! GetParam().runsDefault);
    EXPECT_EQ(box.count("/Dev/NetlistInit"), 0u);
    EXPECT_EQ(box.image("/Dev/Netlist"), netlist);
    EXPECT_EQ(proxy->XgetDeviceNetlistHash(), hash);
}

INSTANTIATE_TEST_SUITE_P(Netlists, ZVRIORunning,
                         testing::Values(RunningCase { "Default", true }, RunningCase { "Other", false }),
                         [](const auto& info) { return std::string(info.param.name); });

namespace
{
struct DeployCase
{
    const char* name;
    XProxyCommandType command;
    const char* project; // what the box and the schematic hold afterwards
};
class ZVRIODeploy : public ZVRIODesign, public testing::WithParamInterface<DeployCase>
{
};
} // namespace

TEST_P(ZVRIODeploy, ADeploymentSendsTheNetlistAndAProjectWithoutForceTheBoxsOwn)
{
    auto* proxy = discoveredBox();
    ASSERT_NE(proxy, nullptr);
    auto* identity = dynamic_cast<XDravikDeviceID*>(proxy->XgetDeviceIDObj());
    identity->XsetDeviceSupport3rdPartyControl(true);
    box.runs(defaultNetlist(), proxy->XgetDefaultNetlistHash(), "OLD-PROJECT");

    // A design of its own: the default netlist with another parameter value.
    XDSPDravikNetlist::Ptr netlist = new XDSPDravikNetlist();
    netlist->XinitializeNetlistHeader(identity->XgetDeviceID(), 1);
    for (std::uint16_t word : { std::uint16_t(1), std::uint16_t(0x1234), std::uint16_t(1) })
        ASSERT_TRUE(netlist->XwriteBinaryDataArray(0, word));
    ASSERT_TRUE(netlist->XwritePermID(3));
    ASSERT_TRUE(netlist->XwriteDynamicID(3));
    ASSERT_TRUE(netlist->XwriteParameterTarget("/DSP/Gain_0/3/0/3/0/9", 7));
    netlist->XupdateNetlistSize();
    XDSPOrvaneSchematic::Ptr schematic = new XDSPOrvaneSchematic();
    schematic->XsetDeviceID(identity->XgetDeviceID(), "NEW-PROJECT", 4);
    const std::string text = "<SCHEMATIC/>";
    std::memcpy(schematic->XcreateSchematicBuffer(uint32_t(text.size())), text.data(), text.size());
    XDSPDravikPreset::Ptr presets = new XDSPDravikPreset();
    presets->XinitializePresetHeader(identity->XgetDeviceID());
    XDSPDravik3rdPartyControlConfig::Ptr config = new XDSPDravik3rdPartyControlConfig();
    config->XinitializeBuffer();
    config->XsetDeviceID(identity->XgetDeviceID());

    auto deploy = [&] {
        return proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, GetParam().command, juce::var(netlist.get()),
                                            juce::var(schematic.get()), juce::var(presets.get()), juce::var(config.get()), false,
                                            juce::String("Lobby Box"), juce::String());
    };
    ASSERT_TRUE(deploy());

    // Without force the box's project ID was read into the schematic and written back with the
    // netlist; with force the schematic's own went.
    EXPECT_EQ(box.value("/Dev/ProjectID"), GetParam().project);
    EXPECT_EQ(schematic->XgetProjectID(), GetParam().project);
    EXPECT_EQ(schematic->XgetDeviceID(), identity->XgetDeviceID());
    EXPECT_EQ(schematic->XgetProjectPowerOnPreset(), 4);
    unsigned int size = 0;
    const unsigned char* bytes = netlist->XgetFilledNetlistBuffer(size);
    EXPECT_EQ(box.image("/Dev/Netlist"), std::string(reinterpret_cast<const char*>(bytes), size));
    EXPECT_EQ(box.image("/Dev/3rdPartyConfig"), std::string(2, '\0'));
    EXPECT_EQ(box.value("/Dev/Schematic/Hash"), schematic->XgenerateHash().toStdString());
    EXPECT_EQ(box.sent("/Dev/Schematic"), 0u);
    EXPECT_EQ(box.count("/Dev/NetlistRun"), 1u);
    EXPECT_EQ(box.count("/Dev/Name"), 1u);
    // The box now runs a netlist of its own.
    EXPECT_TRUE(nonDefault(proxy));
    EXPECT_EQ(proxy->XisDeviceReady(), OrvaneDeviceReadyStatus_Ready);
    EXPECT_FALSE(proxy->XisDeviceLoadingInProgress());

    // Unchanged: without force no netlist goes, with force it goes again; the name is set
    // either way, and the project stays.
    const bool force = GetParam().command == XProxyCommand_ForceLoadNetlistPresetSchematic;
    XLogger::C_CurrentLogLevel = XLOG_INFO;
    const auto lines = capturedLog([&] { EXPECT_TRUE(deploy()); });
    XLogger::C_CurrentLogLevel = XLOG_ERROR;
    EXPECT_EQ(box.count("/Dev/NetlistInit"), force ? 2u : 1u);
    EXPECT_EQ(box.count("/Dev/NetlistRun"), force ? 2u : 1u);
    EXPECT_EQ(box.count("/Dev/Name"), 2u);
    EXPECT_EQ(box.value("/Dev/ProjectID"), GetParam().project);
    EXPECT_EQ(containsMessage(lines, "XDravikZVRIODeviceProxy->xloadDeviceNetlistPresetSchematic: No need to load same netlist to device. Return."),
              ! force);
}

INSTANTIATE_TEST_SUITE_P(Commands, ZVRIODeploy,
                         testing::Values(DeployCase { "WithoutForce", XProxyCommand_LoadNetlistPresetSchematic, "OLD-PROJECT" },
                                         DeployCase { "Forced", XProxyCommand_ForceLoadNetlistPresetSchematic, "NEW-PROJECT" }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ZVRIODesign, ADeploymentWhoseConfigurationReadFailsLeavesTheSchematicsProjectAlone)
{
    auto* proxy = discoveredBox();
    ASSERT_NE(proxy, nullptr);
    auto* identity = dynamic_cast<XDravikDeviceID*>(proxy->XgetDeviceIDObj());
    box.runs(defaultNetlist(), proxy->XgetDefaultNetlistHash(), "OLD-PROJECT");
    // The box refuses to tell its configuration.
    control.answer = [this](const auto& call, XDravikMessage* reply) {
        box.answer(call, reply);
        if (call.command == DravikCommand_GetStr
            && std::find(std::begin(C_configTargets), std::end(C_configTargets), call.target) != std::end(C_configTargets))
            reply->XsetMessageResultCode(1);
    };

    XDSPDravikNetlist::Ptr netlist = new XDSPDravikNetlist();
    netlist->XinitializeNetlistHeader(identity->XgetDeviceID(), 1);
    XDSPOrvaneSchematic::Ptr schematic = new XDSPOrvaneSchematic();
    schematic->XsetDeviceID(identity->XgetDeviceID(), "NEW-PROJECT", 4);
    XDSPDravikPreset::Ptr presets = new XDSPDravikPreset();
    XDSPDravik3rdPartyControlConfig::Ptr config = new XDSPDravik3rdPartyControlConfig();
    config->XinitializeBuffer();

    bool deployed = true;
    const auto lines = capturedLog([&] {
        deployed = proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_LoadNetlistPresetSchematic,
                                                juce::var(netlist.get()), juce::var(schematic.get()), juce::var(presets.get()),
                                                juce::var(config.get()), false, juce::String("Lobby Box"), juce::String());
    });
    EXPECT_FALSE(deployed);
    EXPECT_TRUE(containsMessage(lines, "XDravikZVRIODeviceProxy->xloadDeviceNetlistPresetSchematic: error reading Netlist or Schematic info!"));
    // The design's own project stays; nothing went to the box.
    EXPECT_EQ(schematic->XgetProjectID(), "NEW-PROJECT");
    EXPECT_EQ(schematic->XgetProjectPowerOnPreset(), 4);
    EXPECT_EQ(box.count("/Dev/NetlistInit"), 0u);
    EXPECT_EQ(box.value("/Dev/ProjectID"), "OLD-PROJECT");
}

// ---- Loads and reads that fail after their transfer began ------------------------------------------

namespace
{
/** Hands the box the progress reports of its own transfers, as the engine's manager hands them
    to the proxy it holds for the device (here it holds the proxy of the discovered model): the
    reports made on the case's thread, which runs the box's commands. Each one handed over is
    marked among the messages the box sends, so that what the box told after its last report
    can be picked out. */
class BoxProgress : public RecordingDeviceListener
{
public:
    static constexpr const char* C_report = "report";

    explicit BoxProgress(XDravikZVRIODeviceProxy& box) : proxy(box), caseThread(std::this_thread::get_id())
    {
        {
            // A broadcaster's listeners are the message thread's: its deliveries read them there.
            const XMessageThreadLock onMessageThread(nullptr);
            proxy.addActionListener(&actions);
        }
        XDravikService::XgetInstance()->XaddDeviceServiceListener(this);
    }
    ~BoxProgress() override
    {
        XDravikService::XgetInstance()->XremoveDeviceServiceListener(this);
        const XMessageThreadLock onMessageThread(nullptr);
        proxy.removeActionListener(&actions);
    }
    BoxProgress(const BoxProgress&) = delete;
    BoxProgress& operator=(const BoxProgress&) = delete;

    void XDeviceLocalProgressUpdate(uint64_t id, bool started, bool finished, const juce::String& text, double fraction) override
    {
        if (id != C_deviceID || std::this_thread::get_id() != caseThread)
            return;
        proxy.XupdateDeviceIDLocalProgress(started, finished, text, fraction);
        proxy.sendActionMessage(C_report);
    }

    /** Everything the box sent so far, once all of it has been delivered. */
    std::vector<std::string> told()
    {
        proxy.XsendActionMessage(XProxyAction_PhysicalDeviceAdded);
        return actions.untilMarker("P");
    }

private:
    XDravikZVRIODeviceProxy& proxy;
    const std::thread::id caseThread;
    ActionRecorder actions;
};

struct FailingCase
{
    const char* name;
    const char* refused; // the target whose every request the box refuses
    /** Runs the work on the box; its result. */
    bool (*run)(XDravikZVRIODeviceProxy& proxy);
    /** The status bits the work tells after its transfer failed, each with its own "f" (a
        deployment tells its load-error bit whatever its outcome). */
    int bitsToldAfter;
};

void PrintTo(const FailingCase& c, std::ostream* out)
{
    *out << c.name;
}

class ZVRIOFailing : public ZVRIODesign, public testing::WithParamInterface<FailingCase>
{
protected:
    void SetUp() override
    {
        ZVRIODesign::SetUp();
        control.answer = [this](const auto& call, XDravikMessage* reply) {
            box.answer(call, reply);
            if (refusing && call.operation == "target" && call.target == GetParam().refused)
                reply->XsetMessageResultCode(1);
        };
    }

    std::atomic<bool> refusing { false };
};

bool deployForced(XDravikZVRIODeviceProxy& proxy)
{
    const auto deviceID = proxy.XgetDeviceIDObj()->XgetDeviceID();
    XDSPDravikNetlist::Ptr netlist = new XDSPDravikNetlist();
    netlist->XinitializeNetlistHeader(deviceID, 1);
    XDSPOrvaneSchematic::Ptr schematic = new XDSPOrvaneSchematic();
    schematic->XsetDeviceID(deviceID, "NEW-PROJECT", 4);
    XDSPDravikPreset::Ptr presets = new XDSPDravikPreset();
    XDSPDravik3rdPartyControlConfig::Ptr config = new XDSPDravik3rdPartyControlConfig();
    config->XinitializeBuffer();
    return proxy.XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_ForceLoadNetlistPresetSchematic,
                                       juce::var(netlist.get()), juce::var(schematic.get()), juce::var(presets.get()),
                                       juce::var(config.get()), false, juce::String("Lobby Box"), juce::String());
}

/** The box is empty: coming online, it is sent the default netlist (three tries). */
bool comeOnlineEmpty(XDravikZVRIODeviceProxy& proxy)
{
    XProxyClock::XsetSleepSource([](int) {});
    const bool online = proxy.XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_DeviceOnline);
    XProxyClock::XsetSleepSource({});
    return online;
}

bool readCurrentValues(XDravikZVRIODeviceProxy& proxy)
{
    XDravikService::XgetInstance()->XconstructNewProxyObjectMode(true);
    const bool read = proxy.XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_ReadAllDSPValues);
    XDravikService::XgetInstance()->XconstructNewProxyObjectMode(false);
    return read;
}
} // namespace

// A transfer that fails after its first report never sends its last one: the end of the load
// or read clears the progress it left shown, and tells that once more.
TEST_P(ZVRIOFailing, AWorkWhoseTransferFailsPartWayLeavesNoProgressShownAndTellsItsEnd)
{
    auto* proxy = discoveredBox();
    ASSERT_NE(proxy, nullptr);
    // The work of the discovered model's proxy may go on meanwhile: its reports are not the box's.
    BoxProgress progress(*proxy);
    refusing = true;

    bool done = true;
    capturedLog([&] { done = GetParam().run(*proxy); });
    refusing = false;

    EXPECT_FALSE(done);
    const XDeviceID* record = proxy->XgetDeviceIDObj();
    EXPECT_FALSE(proxy->XisDeviceLoadingInProgress());
    EXPECT_FALSE(record->XisDeviceActionInProgress()) << "the failed work still shows progress, at "
                                                      << record->XgetDeviceCurrentProgress() << " \""
                                                      << record->XgetDeviceCurrentProgressName() << "\"";
    const auto told = progress.told();
    const auto lastReport = std::find(told.rbegin(), told.rend(), BoxProgress::C_report);
    ASSERT_NE(lastReport, told.rend()) << "no transfer began";
    EXPECT_EQ(std::count(told.rbegin(), lastReport, std::string("f")), 1 + GetParam().bitsToldAfter)
        << "the cleared progress was not told once";
}

INSTANTIATE_TEST_SUITE_P(Works, ZVRIOFailing,
                         testing::Values(FailingCase { "Deployment", "/Dev/Netlist", deployForced, 1 },
                                         FailingCase { "DefaultReload", "/Dev/Netlist", comeOnlineEmpty, 0 },
                                         FailingCase { "CurrentValueRead", "/Dev/CurrentValue", readCurrentValues, 0 }),
                         [](const auto& info) { return std::string(info.param.name); });
