// The wall amplifier's proxy against a simulated device of its model that keeps the files it
// is sent: a package sends the CPU image always and the main-board image only when the device
// runs (or may run) another main-board version, each read back, in one upgrade request of
// mode 1 or 2; a recovery over a serial port, which this system cannot make, fails.
#include "DravikProxyNetSupport.h"
#include "FirmwarePackageSupport.h"

#include "foundation/XLogger.h"
#include "image/XDravikFirmware.h"
#include "image/XDravikRecoveryFirmware.h"
#include "proxies/XZVROmeldaDeviceProxy.h"

#include <gmock/gmock.h>

using namespace dravik::test;
using testing::Contains;

namespace
{
struct ModeCase
{
    const char* deviceMainBoard;
    bool mainBoardSent;
    const char* mode;
};

class OmeldaProxy : public DravikProxyDiscovery, public testing::WithParamInterface<ModeCase>
{
protected:
    void SetUp() override
    {
        DravikProxyDiscovery::SetUp();
        own->XsetDeviceModelName("OMELDA W2");
        control.answer = [this](const auto& call, XDravikMessage* reply) { store.answer(call, reply); };
    }

    /** An upgrade package of the amplifier: CPU 4.2.0 and main board 4.3. */
    XDravikFirmware::Ptr package()
    {
        const Bytes bytes = zipOf({ { "omelda_v4.2.0.zip", zippedCpu }, { "omelda_mainboard_v4.3.xfw", mainBoard } });
        const juce::File file = home.child("omelda.zip");
        EXPECT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
        XDravikFirmware::Ptr firmware = new XDravikFirmware();
        juce::String error;
        EXPECT_TRUE(firmware->XisFirmwareIncludeCPUAndMain(0x6120, file, error)) << error;
        EXPECT_TRUE(firmware->XloadFirmwareIncludeCPUAndMain(0x6120, OrvaneFirmwareType_Dravik,
                                                             OrvaneDravikFWUpgradeType_CPUAndMainBoard, file));
        return firmware;
    }
    std::vector<std::string> upgradeRequests()
    {
        std::vector<std::string> modes;
        for (const auto& call : control.calls())
            if (call.target == "/Dev/FirmwareRun")
                modes.push_back(call.data);
        return modes;
    }

    DeviceFiles store;
    const Bytes zippedCpu = zipOf({ { "cpu.img", cpuImage(0x6120) } });
    const Bytes mainBoard = bytesOfText("main board image of the amplifier");
};
} // namespace

TEST_P(OmeldaProxy, APackageSendsTheMainBoardOnlyWhenItsVersionDiffers)
{
    own->XsetDeviceMainBoardVersion(GetParam().deviceMainBoard);
    auto* proxy = dynamic_cast<XZVROmeldaDeviceProxy*>(discoveredProxy());
    ASSERT_NE(proxy, nullptr) << "the model's proxy is the amplifier's";
    auto firmware = package();

    ASSERT_TRUE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_LoadMainFirmware, juce::var(firmware.get())));
    EXPECT_TRUE(store.file("/root/tmp/Firmware.zip") == std::string(zippedCpu.begin(), zippedCpu.end()));
    EXPECT_EQ(store.has("/root/tmp/board/mainboard.xfw"), GetParam().mainBoardSent);
    EXPECT_TRUE(eventually([&] { return ! upgradeRequests().empty(); }));
    EXPECT_THAT(upgradeRequests(), testing::ElementsAre(GetParam().mode));
    // The device restarts to flash: the proxy stays loading meanwhile.
    EXPECT_TRUE(proxy->XisDeviceLoadingInProgress());
}

INSTANTIATE_TEST_SUITE_P(Versions, OmeldaProxy,
                         testing::Values(ModeCase { "4.3-1.1", false, "1" }, ModeCase { "4.2-1.1", true, "2" },
                                         // A device that tells no main-board version is not known to be current.
                                         ModeCase { "", true, "2" }));

namespace
{
/** What the device was asked for in a file transfer, with the progress the proxy showed as
    the request came. */
struct TransferStep
{
    std::string request;
    double progress;
};

/** The amplifier's proxy with a device that records every file transfer it is asked for. */
class OmeldaTransfers : public OmeldaProxy
{
protected:
    void SetUp() override
    {
        OmeldaProxy::SetUp();
        control.answer = [this](const auto& call, XDravikMessage* reply) {
            if (call.operation == "upload" || call.operation == "download")
                if (const XDeviceID* shown = watched.load())
                {
                    const std::lock_guard<std::mutex> guard(stepsLock);
                    steps.push_back({ call.operation + " " + call.target, shown->XgetDeviceCurrentProgress() });
                }
            store.answer(call, reply);
        };
        // Both images go: the device runs another main-board version than the package's.
        own->XsetDeviceMainBoardVersion("4.2-1.1");
    }
    XZVROmeldaDeviceProxy* watchedProxy()
    {
        auto* proxy = dynamic_cast<XZVROmeldaDeviceProxy*>(discoveredProxy());
        if (proxy != nullptr)
            watched = proxy->XgetDeviceIDObj();
        return proxy;
    }
    std::vector<std::string> requests()
    {
        const std::lock_guard<std::mutex> guard(stepsLock);
        std::vector<std::string> asked;
        for (const auto& step : steps)
            asked.push_back(step.request);
        return asked;
    }
    std::vector<double> progress()
    {
        const std::lock_guard<std::mutex> guard(stepsLock);
        std::vector<double> shown;
        for (const auto& step : steps)
            shown.push_back(step.progress);
        return shown;
    }

    std::atomic<const XDeviceID*> watched { nullptr };
    std::mutex stepsLock;
    std::vector<TransferStep> steps;
};
} // namespace

// Two images, each uploaded and read back: four transfers of the one load, each a quarter of
// it, counted once each (the transfers count themselves), so that the load never shows more
// than it has done.
TEST_F(OmeldaTransfers, APackageOfTwoImagesShowsEachTransferAsAQuarterOfTheLoad)
{
    auto* proxy = watchedProxy();
    ASSERT_NE(proxy, nullptr);
    auto firmware = package();
    ASSERT_TRUE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_LoadMainFirmware, juce::var(firmware.get())));

    EXPECT_THAT(requests(), testing::ElementsAre("upload /root/tmp/Firmware.zip", "download /root/tmp/Firmware.zip",
                                                 "upload /root/tmp/board/mainboard.xfw",
                                                 "download /root/tmp/board/mainboard.xfw"));
    EXPECT_THAT(progress(), testing::ElementsAre(testing::DoubleEq(0.0), testing::DoubleEq(0.25), testing::DoubleEq(0.5),
                                                 testing::DoubleEq(0.75)));
    EXPECT_FALSE(proxy->XgetDeviceIDObj()->XisDeviceActionInProgress()) << "the load still shows progress";
}

// Every image is uploaded and read back before any is compared: a CPU image that comes back
// different is found only after the main-board image (when it goes) came back too, and nothing
// is asked to upgrade.
TEST_P(OmeldaTransfers, AReadBackThatDiffersStopsBeforeTheUpgradeRequestOnceEveryImageCameBack)
{
    own->XsetDeviceMainBoardVersion(GetParam().deviceMainBoard);
    auto* proxy = watchedProxy();
    ASSERT_NE(proxy, nullptr);
    store.spoilLastByte = true;
    auto firmware = package();
    std::vector<LoggedLine> lines;
    lines = capturedLog([&] {
        EXPECT_FALSE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_LoadMainFirmware, juce::var(firmware.get())));
    });
    std::vector<std::string> asked { "upload /root/tmp/Firmware.zip", "download /root/tmp/Firmware.zip" };
    if (GetParam().mainBoardSent)
        asked.insert(asked.end(), { "upload /root/tmp/board/mainboard.xfw", "download /root/tmp/board/mainboard.xfw" });
    EXPECT_EQ(requests(), asked);
    const auto last = zippedCpu.size() - 1;
    EXPECT_THAT(lines, Contains(errorLine("XZVROmeldaDeviceProxy::xloadDeviceFirmware: CPU FW Validation error at positoin :"
                                          + std::to_string(last) + " value:" + std::to_string(zippedCpu[last])
                                          + " device value:" + std::to_string(zippedCpu[last] ^ 0x5A))));
    for (const auto& line : lines)
        EXPECT_EQ(line.message.find("Main board Validation"), std::string::npos) << "compared past the first difference";
    EXPECT_TRUE(upgradeRequests().empty());
    EXPECT_FALSE(proxy->XisDeviceLoadingInProgress());
}

// An image the device refuses ends the load part way: the load leaves neither its flag nor the
// progress it showed, as a failed single upload does, and tells the cleared progress.
TEST_F(OmeldaTransfers, AnImageTheDeviceRefusesEndsTheLoadWithTheProgressItShowed)
{
    auto* proxy = watchedProxy();
    ASSERT_NE(proxy, nullptr);
    store.refusedUpload = { "/root/tmp/board/mainboard.xfw" };
    auto firmware = package();
    ProgressAnnouncements told(*proxy, C_deviceID);
    EXPECT_FALSE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_LoadMainFirmware, juce::var(firmware.get())));
    EXPECT_THAT(requests(), Contains("upload /root/tmp/board/mainboard.xfw"));
    EXPECT_TRUE(upgradeRequests().empty());
    const XDeviceID* record = proxy->XgetDeviceIDObj();
    EXPECT_FALSE(proxy->XisDeviceLoadingInProgress());
    EXPECT_FALSE(record->XisDeviceActionInProgress()) << "the failed load still shows progress, at "
                                                      << record->XgetDeviceCurrentProgress();
    EXPECT_EQ(record->XgetDeviceCurrentProgress(), 0.0);
    ASSERT_GT(told.transferReports(), 0);
    // Beside one announcement per report and the one of the cleared progress, the device's own
    // status reports may be told in the meantime (the heartbeat's status word): at least one more.
    EXPECT_GE(told.localStatusAnnouncements(), told.transferReports() + 1) << "the cleared progress was not told";
}

INSTANTIATE_TEST_SUITE_P(Versions, OmeldaTransfers,
                         testing::Values(ModeCase { "4.3", false, "1" }, ModeCase { "4.2-1.1", true, "2" }),
                         [](const testing::TestParamInfo<ModeCase>& info) {
                             return std::string(info.param.mainBoardSent ? "CPUAndMainBoard" : "CPUOnly");
                         });

TEST_F(OmeldaProxy, ASerialRecoveryThisSystemCannotMakeFailsWithALine)
{
    auto* proxy = dynamic_cast<XZVROmeldaDeviceProxy*>(discoveredProxy());
    ASSERT_NE(proxy, nullptr);
    // A recovery file: a header of six bytes, then a boot image long enough to take a boot ID.
    Bytes bytes = { 0, 0, 0, 0, 0x40, 0x40 };
    bytes.resize(6 + XDravikRecoveryFirmware::C_bootIDPatchOffset + 2, 0x5A);
    const juce::File file = home.child("recovery.bin");
    ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
    XDravikRecoveryFirmware::Ptr recovery = new XDravikRecoveryFirmware(static_cast<OrvaneDravikRecoveryType>(2));
    ASSERT_TRUE(recovery->XloadDataFromFirmwareFile(OrvaneFirmwareType_Dravik, file));
    recovery->XsetSerialPortName("ttyUSB0");
    const auto lines = capturedLog([&] {
        EXPECT_FALSE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_LoadUSBFirmware, juce::var(recovery.get())));
    });
    EXPECT_THAT(lines, Contains(errorLine("XDravikDeviceProxy::xprocessOmeldaUSBFirmwareUpgrade: no serial transfer on this system, "
                                          + std::to_string(XDravikRecoveryFirmware::C_bootIDPatchOffset + 2)
                                          + " bytes not sent to port \"ttyUSB0\"")));
    EXPECT_FALSE(proxy->XisUSBRecoveryInProgress());
    EXPECT_FALSE(dynamic_cast<XDravikDeviceID*>(proxy->XgetDeviceIDObj())->XgetDeviceUpgrading());
}
