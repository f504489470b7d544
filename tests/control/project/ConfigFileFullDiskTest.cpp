// The scheduler file, the site master's project list, the project file and the control schematic
// on a disk that fills up while they are written: the write reports the failure and takes the
// truncated file away, so that no device is given half a schedule or half a schematic, and a
// project's file and backups stay as they were.
#include "../model/ModelTestSupport.h"
#include "../modules/CompileSchematicKit.h"

#include "design/XPellanorSMDevice.h"
#include "project/XProjectConfigFiles.h"
#include "project/XProjectContainer.h"
#include "project/XProjectObjects.h"
#include "project/XProjectScheduleContainer.h"
#include "setting/XSystemSetting.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace dravik::test;

namespace
{
/** A folder on a tmpfs of one page, mounted in a mount namespace of the calling thread's own:
    the host's mounts stay as they are, and the thread goes back to its namespace at the end. */
class OnePageDisk
{
public:
    explicit OnePageDisk(const juce::File& folder, int pages = 1) : m_folder(folder)
    {
        m_original = open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
        if (m_original < 0 || unshare(CLONE_NEWNS) != 0)
        {
            m_reason = "no mount namespace of its own here";
            return;
        }
        m_entered = true;
        if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || mount("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", 0, ("size=" + std::to_string(4 * pages) + "k").c_str()) != 0)
        {
            m_reason = "no tmpfs may be mounted here";
            return;
        }
        m_mounted = true;
    }
    ~OnePageDisk()
    {
        if (m_mounted)
            (void) umount2(m_folder.getFullPathName().toRawUTF8(), MNT_DETACH);
        if (m_entered)
            (void) setns(m_original, CLONE_NEWNS);
        if (m_original >= 0)
            close(m_original);
    }
    bool ready() const { return m_mounted; }
    const std::string& reason() const { return m_reason; }

private:
    juce::File m_folder;
    int m_original = -1;
    bool m_entered = false;
    bool m_mounted = false;
    std::string m_reason;
};

class ConfigFileFullDiskTest : public LogCaptureTest
{
protected:
    void SetUp() override
    {
        XregisterEngineObjects();
        previous = XSystemSetting::XgetInstance()->m_settingsFolder;
    }
    void TearDown() override { XSystemSetting::XgetInstance()->m_settingsFolder = previous; }

    /** The settings folder on a disk of one page; false (and the reason) where none can be made. */
    bool settingsOnOnePage(std::unique_ptr<OnePageDisk>& disk, std::string& reason)
    {
        const juce::File settings = root.child("settings");
        if (! settings.createDirectory())
        {
            reason = "no settings folder";
            return false;
        }
        disk = std::make_unique<OnePageDisk>(settings);
        reason = disk->reason();
        if (! disk->ready())
            return false;
        XSystemSetting::XgetInstance()->m_settingsFolder = settings.getFullPathName();
        return true;
    }

    /** A project whose name alone is far more than the one page. */
    static std::unique_ptr<XProjectContainer> bigProject()
    {
        auto project = make<XProjectContainer>(130001);
        if (project != nullptr)
            project->XsetName(juce::String::repeatedString("Hall & Foyer ", 1000));
        return project;
    }

    TempFolder root;
    juce::String previous;
};
} // namespace

TEST_F(ConfigFileFullDiskTest, AProjectFileTheDiskCannotHoldWholeLeavesTheTargetAndItsBackups)
{
    std::unique_ptr<OnePageDisk> disk;
    std::string reason;
    if (! settingsOnOnePage(disk, reason))
        GTEST_SKIP() << reason;
    const juce::File target = root.child("Project.xml");
    const auto backup = [&](int n) { return juce::File(target.getFullPathName() + "_Backup_" + juce::String(n)); };
    ASSERT_TRUE(target.replaceWithText("current"));
    ASSERT_TRUE(backup(1).replaceWithText("backup one"));
    auto project = bigProject();
    ASSERT_NE(project, nullptr);

    EXPECT_FALSE(project->XsaveProjectXML(target));
    EXPECT_EQ(target.loadFileAsString(), "current");
    EXPECT_EQ(backup(1).loadFileAsString(), "backup one");
    EXPECT_FALSE(backup(2).exists()) << "nothing rotated";
    EXPECT_FALSE(root.child("settings").getChildFile("temp_Project.xml").exists()) << "no half file is left";
}

// The temporary file is whole on the settings disk and the project lives on a disk of its own,
// so the new file cannot be renamed across: it is copied beside the target and renamed over it
// once whole. Where that disk has no room for it the move fails and the target keeps its bytes
// (it is never deleted before the new file is whole beside it); backup 1 is a copy of the
// target made before the move, small enough for either disk.
TEST_F(ConfigFileFullDiskTest, AProjectFileOnAnotherDiskIsReplacedOnlyWhenItsCopyIsWhole)
{
    for (const bool room : { true, false })
    {
        SCOPED_TRACE(room ? "room for the copy" : "no room for the copy");
        const juce::File folder = root.child(room ? "roomy" : "full");
        ASSERT_TRUE(folder.createDirectory());
        ASSERT_TRUE(root.child("settings").createDirectory());
        OnePageDisk disk(folder, room ? 64 : 3);
        if (! disk.ready())
            GTEST_SKIP() << disk.reason();
        XSystemSetting::XgetInstance()->m_settingsFolder = root.child("settings").getFullPathName();
        const juce::File target = folder.getChildFile("Project.xml");
        const auto backup = [&](int n) { return juce::File(target.getFullPathName() + "_Backup_" + juce::String(n)); };
        ASSERT_TRUE(target.replaceWithText("current"));
        ASSERT_TRUE(backup(1).replaceWithText("backup one"));
        auto project = bigProject();
        ASSERT_NE(project, nullptr);

        bool saved = ! room;
        const auto lines = capturedLog([&] { saved = project->XsaveProjectXML(target); });
        EXPECT_EQ(saved, room);
        if (room)
            EXPECT_THAT(target.loadFileAsString().toStdString(), testing::HasSubstr("Hall &amp; Foyer"));
        else
        {
            EXPECT_TRUE(containsMessage(lines, "XProjectContainer::XsaveProjectXML: Error copying temp file"));
            EXPECT_EQ(target.loadFileAsString(), "current");
        }
        EXPECT_EQ(backup(1).loadFileAsString(), "current");
        EXPECT_EQ(backup(2).loadFileAsString(), "backup one");
        EXPECT_FALSE(folder.getChildFile("temp_Project.xml").exists()) << "no copy is left beside the target";
        EXPECT_FALSE(root.child("settings").getChildFile("temp_Project.xml").exists());
    }
}

TEST_F(ConfigFileFullDiskTest, AProjectListTheDiskCannotHoldWholeIsReportedAndRemoved)
{
    std::unique_ptr<OnePageDisk> disk;
    std::string reason;
    if (! settingsOnOnePage(disk, reason))
        GTEST_SKIP() << reason;
    auto project = bigProject();
    ASSERT_NE(project, nullptr);

    bool written = true;
    const auto lines = capturedLog([&] { written = project->XgenerateProjectWebConfigFile(); });
    EXPECT_FALSE(written);
    const juce::File file = root.child("settings").getChildFile("project.conf");
    EXPECT_FALSE(file.exists()) << "no half list is left";
    EXPECT_TRUE(containsMessage(lines, "XProjectContainer::XgenerateProjectWebConfigFile: Cannot write " + file.getFullPathName().toStdString()));
}

// The file is made, then the disk refuses what the list holds: the project's compile and the
// site master's each report a schedule that cannot be written as a failed entry is reported,
// and take the truncated file away.
TEST_F(ConfigFileFullDiskTest, ASchedulerFileTheDiskCannotHoldWholeIsReportedAndRemoved)
{
    const juce::File settings = root.child("settings");
    ASSERT_TRUE(settings.createDirectory());
    OnePageDisk disk(settings);
    if (! disk.ready())
        GTEST_SKIP() << disk.reason();
    XSystemSetting::XgetInstance()->m_settingsFolder = settings.getFullPathName();

    // Far more than the one page: the disk takes the first page of the buffered text and no more.
    auto list = make<XProjectScheduleContainer>(130017);
    ASSERT_NE(list, nullptr);
    const juce::int64 start = juce::Time(2021, 2, 5, 8, 5, 0, 0, true).toMilliseconds();
    for (int i = 0; i < 100; ++i)
    {
        auto* entry = make<XProjectScheduleComponent>(78103, list.get()).release();
        list->XaddChild(entry);
        entry->XsetPresetID(static_cast<unsigned short>(i % 200));
        entry->XsetDateTime(juce::Time(start));
        entry->XsetRecurringType(OrvaneScheduleRecurringType_Weekly);
        entry->XsetEndDateTime(juce::Time(start + 7 * XProjectScheduleComponent::C_oneDayMs));
    }

    const struct
    {
        const char* name;
        juce::String file;
        std::function<bool(juce::String&, OrvaneResultStatus&, juce::String&)> compile;
    } cases[] = {
        { "project", XProjectConfigFiles::C_schedulerFileName,
          [&](juce::String& hash, OrvaneResultStatus& status, juce::String& message) {
              return list->XcompileScheduler(hash, status, message);
          } },
        { "site master", XProjectConfigFiles::C_siteSchedulerFileName,
          [&](juce::String& hash, OrvaneResultStatus& status, juce::String& message) {
              hash.clear(); // the site master's compile gives no hash
              return XPellanorSMDevice::XgenericCompileScheduler(*list, status, message);
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::String hash("stale"), message("before");
        OrvaneResultStatus status = OrvaneResultStatus_None;
        bool compiled = true;
        const auto lines = capturedLog([&] { compiled = c.compile(hash, status, message); });
        EXPECT_FALSE(compiled);
        EXPECT_EQ(status, OrvaneResultStatus_Error);
        EXPECT_EQ(message, "before" + XProjectConfigFiles::C_errorMessage);
        EXPECT_TRUE(hash.isEmpty());
        EXPECT_FALSE(settings.getChildFile(c.file).exists()) << "no half schedule is left";
        // A failed write is told as a failed entry is: by the status and the message.
        EXPECT_THAT(lines, testing::IsEmpty());
    }
}

TEST_F(ConfigFileFullDiskTest, AControlSchematicTheDiskCannotHoldWholeIsNotPutInPlace)
{
    std::unique_ptr<OnePageDisk> disk;
    std::string reason;
    if (! settingsOnOnePage(disk, reason))
        GTEST_SKIP() << reason;
    ScopedControlBlockLibrary blocks;
    ASSERT_TRUE(blocks.libraryLoaded);
    auto controls = dravik::schematic::makeSchematic();
    ASSERT_NE(controls, nullptr);
    for (int i = 0; i < 40; ++i)
        ASSERT_NE(addControlBlock(*controls, 800300, 1), nullptr);

    const juce::File target = root.child("settings").getChildFile("ProjectControlSchematic.xml");
    juce::String hash("stale");
    bool saved = true;
    const auto lines = capturedLog([&] { saved = controls->XsaveControlSchematicXML(target, hash, true); });
    EXPECT_FALSE(saved);
    EXPECT_TRUE(hash.isEmpty());
    EXPECT_FALSE(target.exists()) << "no half schematic takes the target's name";
    // The text fits the stream's buffer: the disk refuses it only when the stream is flushed
    // before the temporary file would take the target's place.
    EXPECT_TRUE(containsMessage(lines, "XControlSchematicContainer::XsaveControlSchematicXML: Error copying temp file"));
}
