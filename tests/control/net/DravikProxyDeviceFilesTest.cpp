// The own family's proxy moving files to and from a device that keeps them: a firmware upload
// read back byte for byte before the upgrade is run, a read-back that differs, the runtime log
// fetched into a local file, and a device that reports a file larger than the proxy reads.
#include "DravikProxyNetSupport.h"
#include "FileSizeLimit.h"

#include "foundation/XLogger.h"

#include <gmock/gmock.h>

#include <algorithm>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace dravik::test;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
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

/** The folder mounted read-only onto itself, in a mount namespace of the calling thread's own:
    the host's mounts stay as they are, and the thread goes back to its namespace at the end. */
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const juce::File& folder) : m_path(folder.getFullPathName().toStdString())
    {
        m_original = open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
        if (m_original < 0 || unshare(CLONE_NEWNS) != 0)
        {
            m_reason = "no mount namespace of its own here";
            return;
        }
        m_entered = true;
        if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || mount(m_path.c_str(), m_path.c_str(), nullptr, MS_BIND, nullptr) != 0)
        {
            m_reason = "no folder may be mounted here";
            return;
        }
        m_mounted = true;
        if (mount(nullptr, m_path.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        {
            m_reason = "the folder cannot be made read-only here";
            return;
        }
        m_readOnly = true;
    }
    ~ReadOnlyFolder()
    {
        if (m_mounted)
            (void) umount2(m_path.c_str(), MNT_DETACH);
        if (m_entered)
            (void) setns(m_original, CLONE_NEWNS);
        if (m_original >= 0)
            close(m_original);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
    bool ready() const { return m_readOnly; }
    const std::string& reason() const { return m_reason; }

private:
    std::string m_path;
    int m_original = -1;
    bool m_entered = false;
    bool m_mounted = false;
    bool m_readOnly = false;
    std::string m_reason;
};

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

// A folder that takes no change fails the fetch: with an earlier copy there, which cannot be
// replaced, the failure is logged; without one, nothing was there to remove.
TEST_F(DravikProxyFiles, AFetchIntoAFolderThatTakesNoChangeFailsAndLogsTheCopyItCannotReplace)
{
    XDravikDeviceProxy* proxy = discoveredProxy();
    ASSERT_NE(proxy, nullptr);
    store.put("/root/tmp/orvane_runtime.log", bytesOfLength(5000));
    const juce::File folder = home.child("locked");
    ASSERT_TRUE(folder.createDirectory());
    const juce::File local = folder.getChildFile("runtime.log");
    ASSERT_TRUE(local.replaceWithText("old"));
    const std::string removing = "XDravikDeviceProxy->xreadDeviceFileToLocalFile: error removing old File:";

    for (const bool earlierCopy : { true, false })
    {
        const juce::File target = earlierCopy ? local : folder.getChildFile("absent.log");
        bool fetched = true;
        std::vector<LoggedLine> lines;
        {
            const ReadOnlyFolder readOnly(folder);
            if (! readOnly.ready())
                GTEST_SKIP() << readOnly.reason();
            lines = capturedLog([&] {
                fetched = proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_FetchLogFile, target.getFullPathName());
            });
        }
        EXPECT_FALSE(fetched) << earlierCopy;
        EXPECT_EQ(local.loadFileAsString(), "old");
        EXPECT_FALSE(folder.getChildFile("absent.log").exists());
        EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
        // The servers' threads log their own lines meanwhile (a slow machine lets one fall in).
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [](const LoggedLine& line) { return line.message.rfind("XDravikDeviceProxy", 0) != 0; }),
                    lines.end());
        if (earlierCopy)
            EXPECT_THAT(lines, ElementsAre(errorLine(removing + target.getFullPathName().toStdString())));
        else
            EXPECT_THAT(lines, IsEmpty());
    }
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
