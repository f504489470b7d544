// The device list carries device passwords and is all the next start knows of the devices: a
// writer killed at any moment, or a write the disk refuses, must leave a reader the old list or
// the new one, whole, and never a file others may read.
#include "RegistryTestSupport.h"
#include "../../core/ImageTestSupport.h"

#include "identity/XIdentityFileAccess.h"
#include "proxies/XDravikDeviceProxyManager.h"

#include <gmock/gmock.h>

#include <csignal>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace dravik::test;

namespace
{
/** A body of the given letter, large enough that a kill often lands inside a write. */
std::string body(char letter)
{
    return "<ORVANE>" + std::string(256 * 1024, letter) + "</ORVANE>";
}

bool writeBody(const juce::File& target, const std::string& text)
{
    return XIdentityFileAccess::XreplaceOwnerOnlyFile(target, [&](juce::FileOutputStream& stream) {
               return stream.write(text.data(), text.size());
           })
           == XIdentityFileAccess::ReplaceResult::Replaced;
}

mode_t modeOf(const juce::File& file)
{
    struct stat info {};
    return ::stat(file.getFullPathName().toRawUTF8(), &info) == 0 ? (info.st_mode & 0777) : 0;
}
} // namespace

TEST(DeviceListFile, AWriterKilledAtAnyMomentLeavesTheOldListOrTheNewOneWhole)
{
    TempFolder folder;
    const auto target = folder.child("Devices.xml");
    const std::string first = body('a'), second = body('b');
    ASSERT_TRUE(writeBody(target, first));

    std::mt19937 random(20261217);
    for (int round = 0; round < 25; ++round)
    {
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            ::close(pipeEnds[0]);
            for (int n = 0;; ++n)
            {
                if (! writeBody(target, n % 2 == 0 ? second : first))
                    ::_exit(2);
                const char done = 'w';
                if (::write(pipeEnds[1], &done, 1) != 1)
                    ::_exit(3);
            }
        }
        ::close(pipeEnds[1]);
        // Let the child finish a few replacements, then kill it wherever it is.
        const int finished = 1 + static_cast<int>(random() % 3);
        for (int i = 0; i < finished; ++i)
        {
            char done = 0;
            ASSERT_EQ(::read(pipeEnds[0], &done, 1), 1) << "the writer failed";
        }
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ::close(pipeEnds[0]);

        const auto text = readText(target);
        EXPECT_TRUE(text == first || text == second) << "round " << round << ": a list of " << text.size() << " bytes";
        EXPECT_EQ(modeOf(target), 0600u);
    }
}

TEST(DeviceListFile, AFailingWriterLeavesTheOldListAndNoTemporaryFile)
{
    TempFolder folder;
    const auto target = folder.child("Devices.xml");
    ASSERT_TRUE(writeBody(target, body('a')));
    const auto result = XIdentityFileAccess::XreplaceOwnerOnlyFile(target, [](juce::FileOutputStream& stream) {
        stream.writeText("<ORVANE>half", false, false, nullptr);
        return false;
    });
    EXPECT_EQ(result, XIdentityFileAccess::ReplaceResult::WriteFailed);
    EXPECT_EQ(readText(target), body('a'));
    EXPECT_FALSE(XIdentityFileAccess::XtemporaryFileFor(target).exists());
}

namespace
{
class DeviceListWrite : public RegistryTest
{
protected:
    void TearDown() override
    {
        registry.reset();
        XDravikDeviceProxyManager::XclearInstance();
        RegistryTest::TearDown();
    }
    MessageLocked<XPhysicalDeviceManager> registry = makeMessageLocked<XPhysicalDeviceManager>();
};
} // namespace

TEST_F(DeviceListWrite, AWriteTheDiskRefusesFailsAndKeepsTheOldList)
{
    registry->XstartService(false);
    recreateOfflineDevice(0x001DC1000601ULL, "Kept");
    ASSERT_TRUE(registry->XupdateSystemDeviceList());
    const auto list = XPhysicalDeviceManager::XgetDeviceListFile();
    const auto before = readText(list);
    ASSERT_NE(before.find("Kept"), std::string::npos);
    registry->XgetDevice(0x001DC1000601LL)->XgetDeviceProxy()->XsetDeviceName("Changed");

    // The disk takes no more than a few bytes of any file, as a full one would. The registry
    // tells it with its one line of a list that did not reach the device file.
    // (The limit inside the capture: the captured output goes to a file of its own, which the
    // limit would cut, and the limit passes standard output that is a file through a pipe.)
    std::vector<LoggedLine> lines;
    {
        const ScopedLogLevel level(XLOG_INFO);
        lines = capturedLog([&] {
            const FileSizeLimit full(64);
            EXPECT_FALSE(registry->XupdateSystemDeviceList()) << "the refused write was reported as done";
        });
    }
    EXPECT_EQ(lines, (std::vector<LoggedLine> {
                         { "INFO   ", "XPhysicalDeviceManager::xupdateDeviceListXML: Error copying temp file to device file" } }));
    EXPECT_EQ(readText(list), before);
    EXPECT_FALSE(XIdentityFileAccess::XtemporaryFileFor(list).exists());

    ASSERT_TRUE(registry->XupdateSystemDeviceList());
    EXPECT_NE(readText(list).find("Changed"), std::string::npos);
}
