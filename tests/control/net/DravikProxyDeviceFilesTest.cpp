// The own family's proxy moving files to and from a device that keeps them: a firmware upload
// read back byte for byte before the upgrade is run, a read-back that differs, the runtime log
// fetched into a local file, and a device that reports a file larger than the proxy reads.
#include "DravikProxyNetSupport.h"
#include "FileSizeLimit.h"

#include "foundation/XLogger.h"

#include <gmock/gmock.h>


using namespace dravik::test;
using testing::Contains;
using testing::Not;

namespace
{
std::string bytesOfLength(size_t length)
{
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    return bytes;
}

class DravikProxyFiles : public DravikProxyDiscovery
{
protected:
    void SetUp() override
    {
        DravikProxyDiscovery::SetUp();
        control.answer = [this](const auto& call, XDravikMessage* reply) { store.answer(call, reply); };
    }

    bool firmwareRunRequested()
    {
        const auto calls = control.calls();
        return std::any_of(calls.begin(), calls.end(), [](const auto& c) { return c.target == "/Dev/FirmwareRun"; });
    }

    DeviceFiles store;
};

TEST_F(DravikProxyFiles, AFirmwareIsReadBackWholeBeforeTheUpgradeIsRun)
{
    XDravikDeviceProxy* proxy = discoveredProxy();
    ASSERT_NE(proxy, nullptr);
    const std::string image = bytesOfLength(3000);
    auto firmware = platformFirmware(image);

    EXPECT_TRUE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_LoadMainFirmware, juce::var(firmware.get())));
    EXPECT_TRUE(store.file("/root/tmp/Firmware.zip") == image);
    // The device restarts into the upgrade at once: the request is not waited for.
    EXPECT_TRUE(eventually([&] { return firmwareRunRequested(); }));
    EXPECT_FALSE(proxy->XisDeviceLoadingInProgress());
}

TEST_F(DravikProxyFiles, AReadBackThatDiffersInItsLastByteStopsTheUpgrade)
{
    XDravikDeviceProxy* proxy = discoveredProxy();
    ASSERT_NE(proxy, nullptr);
    const std::string image = bytesOfLength(3000);
    auto firmware = platformFirmware(image);
    store.spoilLastByte = true;

    bool loaded = true;
    const auto lines = capturedLog([&] {
        loaded = proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_LoadMainFirmware, juce::var(firmware.get()));
    });
    EXPECT_FALSE(loaded);
    const int local = static_cast<unsigned char>(image.back());
    const int device = local ^ 0x5A;
    EXPECT_THAT(lines, Contains(errorLine("XDravikDeviceProxy::xloadDeviceFirmware: Validation error at positoin :2999 value:"
                                          + std::to_string(local) + " device value:" + std::to_string(device))));
    EXPECT_FALSE(firmwareRunRequested());
    EXPECT_FALSE(proxy->XisDeviceLoadingInProgress());
}

// A read-back the device refuses ends the load after its upload was shown done: neither the
// loading flag nor the progress shown stays, and the cleared progress is told.
TEST_F(DravikProxyFiles, AReadBackTheDeviceRefusesEndsTheLoadWithTheProgressItShowed)
{
    XDravikDeviceProxy* proxy = discoveredProxy();
    ASSERT_NE(proxy, nullptr);
    auto firmware = platformFirmware(bytesOfLength(3000));
    store.refusedDownload = { "/root/tmp/Firmware.zip" };
    ProgressAnnouncements told(*proxy, C_deviceID);

    EXPECT_FALSE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_LoadMainFirmware, juce::var(firmware.get())));
    EXPECT_FALSE(firmwareRunRequested());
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

TEST_F(DravikProxyFiles, TheRuntimeLogIsFetchedIntoALocalFile)
{
    XDravikDeviceProxy* proxy = discoveredProxy();
    ASSERT_NE(proxy, nullptr);
    const std::string log = bytesOfLength(5000);
    store.put("/root/tmp/orvane_runtime.log", log);
    const juce::File local = home.child("runtime.log");
    ASSERT_TRUE(local.replaceWithText("old"));

    EXPECT_TRUE(proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_FetchLogFile, local.getFullPathName()));
    juce::MemoryBlock written;
    ASSERT_TRUE(local.loadFileAsData(written));
    EXPECT_TRUE(std::string(static_cast<const char*>(written.getData()), written.getSize()) == log);
}

// A local disk that cannot take the whole file (here a size limit, as a full disk would set
// it) fails the fetch: the earlier copy stays as it was and no partial file is left beside it.
TEST_F(DravikProxyFiles, AFetchTheLocalDiskCannotHoldFailsAndKeepsTheEarlierCopy)
{
    XDravikDeviceProxy* proxy = discoveredProxy();
    ASSERT_NE(proxy, nullptr);
    store.put("/root/tmp/orvane_runtime.log", bytesOfLength(5000));
    const juce::File folder = home.child("fetched");
    ASSERT_TRUE(folder.createDirectory());
    const juce::File local = folder.getChildFile("runtime.log");
    ASSERT_TRUE(local.replaceWithText("old"));

    // (The limit inside the capture: the captured output goes to a file of its own, which the
    // limit would cut, and the limit passes standard output that is a file through a pipe.)
    bool fetched = true;
    const auto lines = capturedLog([&] {
        const FileSizeLimit full(4096);
        fetched = proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_FetchLogFile, local.getFullPathName());
    });
    EXPECT_FALSE(fetched);
    EXPECT_EQ(local.loadFileAsString(), "old");
    EXPECT_THAT(lines, Contains(errorLine("XDravikDeviceProxy->xreadDeviceFileToLocalFile: error writing File:"
                                          + local.getFullPathName().toStdString())));
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
}

TEST_F(DravikProxyFiles, ASizeAboveTheLimitIsRefusedBeforeAnythingIsReadOrAllocated)
{
    XDravikDeviceProxy* proxy = discoveredProxy();
    ASSERT_NE(proxy, nullptr);
    store.put("/root/tmp/orvane_log.tar.gz", "small");
    store.reportedSize = 0xFFFFFFF0u;
    const juce::File local = home.child("diagnostic.tar.gz");

    bool fetched = true;
    const auto lines = capturedLog([&] {
        fetched = proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_FetchDiagnosticArchive,
                                               local.getFullPathName());
    });
    EXPECT_FALSE(fetched);
    EXPECT_THAT(lines, Contains(errorLine("XDravikDeviceProxy->xreadDeviceFileToLocalFile: device file /root/tmp/orvane_log.tar.gz "
                                          "reports 4294967280 bytes, more than the 67108864 read into memory")));
    EXPECT_EQ(control.count("download"), 0u);
    EXPECT_FALSE(local.exists());
}
} // namespace
