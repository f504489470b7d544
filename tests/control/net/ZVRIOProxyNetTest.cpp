// The IO box proxy against a simulated own-family device that keeps the files it is sent: the
// Bluetooth, USB and amplifier settings go out as the protocol's "Set" and "SetStr" requests
// on their targets, the amplifier's channel configuration with its apply in one request, a
// power-stage command of exactly eight bytes as an upload; a firmware package sends the images
// whose versions differ, in one upgrade request whose mode names them.
#include "DravikProxyNetSupport.h"
#include "FirmwarePackageSupport.h"

#include "image/XDravikFirmware.h"
#include "proxies/XDravikZVRIODeviceProxy.h"

#include <gmock/gmock.h>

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
        box = std::make_unique<XDravikZVRIODeviceProxy>(identity);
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
    std::unique_ptr<XDravikZVRIODeviceProxy> box;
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
    box = std::make_unique<XDravikZVRIODeviceProxy>(identity);
    const auto lines = capturedLog([&] { box->XsetDeviceDefinitionCache(found->XgetDeviceDefinitionCache()); });
    EXPECT_THAT(lines, testing::Contains(errorLine("XDravikZVRIODeviceProxy->XDravikZVRIODeviceProxy: Unexpected model name : ZVR-IO-XYZ")));
    EXPECT_EQ(box->XgetDefaultNetlistSize(), 0u);
    EXPECT_FALSE(box->XhasBluetooth() || box->XhasUSBAudio() || box->XhasAmplifier());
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
