// The project's files: a project saved and loaded again writes the same bytes; the save goes
// through the temporary file, keeps three backups and leaves the target and its backups alone
// when the temporary file cannot be written or a device reports a problem; the load checks the
// header; the size a device's copy may have; "project.conf".
#include "../design/CardDeviceTestSupport.h"

#include "design/XDravikDSPDevice.h"
#include "foundation/XLiteral.h"
#include "project/XProjectContainer.h"
#include "project/XProjectObjects.h"
#include "setting/XSystemSetting.h"

#include <gmock/gmock.h>

#include <unistd.h>

using namespace dravik::test;

namespace
{
constexpr OrvaneObjectID C_dspID = 7100471;

const char* const C_definitionRow = R"(<DEFINITION ID="7100471" NAME="DSP_FILES" DESC="DSP device of the file tests"/>)";

/** A platform DSP device whose save check the test sets and whose mapping it names. */
class XFilesDSPDevice : public XDravikDSPDevice
{
public:
    using XDravikDSPDevice::XDravikDSPDevice;

    bool valid = true;
    OrvaneResultStatus status = OrvaneResultStatus_None;

    void mapTo(long long id) { xsetStoredMapping(id, {}); }
    bool XvalidateDeviceForSave(OrvaneResultStatus& result, juce::String& message) override
    {
        result = status;
        if (! valid)
            message << "device says no";
        return valid;
    }
    void XsaveDevicePreProcessing(XDeviceIDMap&, XDeviceIDMap&, XDeviceGenericParameterMap&, XDeviceDSPTypeMap&) override {}
    bool XneedToCheckCreateOption() override { return false; }
};

const juce::String& literal(int id)
{
    return XLiteral::XgetString(static_cast<XLiteralID>(id));
}

std::string contentOf(const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    return block.toString().toStdString();
}

class ProjectFilesTest : public CardDeviceTest
{
protected:
    ProjectFilesTest()
    {
        XregisterEngineObjects();
        held.push_back(heldDefinition(OrvaneDefintionLibraryType_DravikDevice, C_definitionRow));
        EXPECT_TRUE(XObjectFactory::XaddRows(rows));
        previousFolder = XSystemSetting::XgetInstance()->m_settingsFolder;
        XSystemSetting::XgetInstance()->m_settingsFolder = settings.path();
        project = fresh();
    }
    ~ProjectFilesTest() override
    {
        project.reset();
        XSystemSetting::XgetInstance()->m_settingsFolder = previousFolder;
        XObjectFactory::XremoveRows(rows);
    }

    static std::unique_ptr<XProjectContainer> fresh()
    {
        auto made = make<XProjectContainer>(130001);
        made->XsetName("Hall & Foyer");
        return made;
    }

    XFilesDSPDevice* addDSP(long long mappedID)
    {
        auto* device = dynamic_cast<XFilesDSPDevice*>(XBaseObject::XcreateObject(C_dspID, project.get(), nullptr));
        EXPECT_NE(device, nullptr);
        if (device == nullptr)
            return nullptr;
        device->mapTo(mappedID);
        project->XaddChild(device);
        return device;
    }

    /** A project with texts, a power-on preset, named presets and the control schematic. */
    void fillProject()
    {
        project->XsetProjectType(1);
        project->XsetProjectID("1700000000000");
        project->XsetProjectCompanyName("A & <B>");
        project->XsetProjectNote("it's");
        project->XsetProjectPresetName(0, "Speech");
        project->XsetProjectPresetName(199, "Last");
        project->XsetProjectPowerOnPreset(0);
    }

    juce::File target() const { return work.child("Hall.xml"); }
    juce::File temp() const { return settings.child("temp_Project.xml"); }
    juce::File backup(int n) const { return juce::File(target().getFullPathName() + "_Backup_" + juce::String(n)); }

    TempFolder settings;
    TempFolder work;
    juce::String previousFolder;
    std::vector<std::unique_ptr<ScopedDefinition>> held;
    std::vector<XObjectFactoryRow> rows { XObjectFactory::XclassRowWithData<XFilesDSPDevice, XPhysicalDevice>(C_dspID, C_dspID) };
    std::unique_ptr<XProjectContainer> project;
};
} // namespace

TEST_F(ProjectFilesTest, ASavedProjectLoadsAndSavesToTheSameBytes)
{
    fillProject();
    ASSERT_TRUE(project->XsaveProjectXML(target()));
    const std::string first = contentOf(target());
    EXPECT_THAT(first, testing::HasSubstr("<PROJECT "));
    EXPECT_THAT(first, testing::HasSubstr("A &amp; &lt;B&gt;"));
    EXPECT_FALSE(temp().exists());
    EXPECT_FALSE(project->XisModified());

    project = fresh();
    juce::String message = "untouched";
    ASSERT_TRUE(project->XloadProjectXML(target().getFullPathName(), message));
    EXPECT_EQ(message, "");
    EXPECT_EQ(project->XgetProjectFileName(), target().getFullPathName());
    EXPECT_EQ(project->XgetProjectPowerOnPreset(), 0);
    EXPECT_EQ(project->XgetProjectPresetList()->XgetPresetName(199), "Last");

    const juce::File again = work.child("Again.xml");
    ASSERT_TRUE(project->XsaveProjectXML(again.getFullPathName()));
    EXPECT_EQ(contentOf(again), first);
    // The empty path saves to the file the project came from.
    ASSERT_TRUE(project->XsaveProjectXML(juce::String()));
    EXPECT_EQ(contentOf(target()), first);
}

TEST_F(ProjectFilesTest, EachSaveMovesTheBackupsOnePlace)
{
    for (const char* text : { "three", "two", "one" })
    {
        project->XsetProjectNote(text);
        ASSERT_TRUE(project->XsaveProjectXML(target()));
    }
    // The newest earlier file is backup 1; the very first one saved has gone after backup 2.
    ASSERT_TRUE(backup(1).existsAsFile());
    EXPECT_THAT(contentOf(backup(1)), testing::HasSubstr("NOTE=\"two\""));
    EXPECT_THAT(contentOf(backup(2)), testing::HasSubstr("NOTE=\"three\""));
    EXPECT_FALSE(backup(3).exists());
    project->XsetProjectNote("zero");
    ASSERT_TRUE(project->XsaveProjectXML(target()));
    project->XsetProjectNote("last");
    ASSERT_TRUE(project->XsaveProjectXML(target()));
    EXPECT_THAT(contentOf(target()), testing::HasSubstr("NOTE=\"last\""));
    EXPECT_THAT(contentOf(backup(1)), testing::HasSubstr("NOTE=\"zero\""));
    EXPECT_THAT(contentOf(backup(2)), testing::HasSubstr("NOTE=\"one\""));
    EXPECT_THAT(contentOf(backup(3)), testing::HasSubstr("NOTE=\"two\""));
}

TEST_F(ProjectFilesTest, AFailedSaveLeavesTheFileAndItsBackupsAsTheyWere)
{
    ASSERT_TRUE(target().replaceWithText("current"));
    ASSERT_TRUE(backup(1).replaceWithText("backup one"));
    ASSERT_TRUE(backup(2).replaceWithText("backup two"));
    const auto unchanged = [this] {
        EXPECT_EQ(contentOf(target()), "current");
        EXPECT_EQ(contentOf(backup(1)), "backup one");
        EXPECT_EQ(contentOf(backup(2)), "backup two");
        EXPECT_FALSE(backup(3).exists());
        EXPECT_FALSE(temp().exists());
    };

    // A device that reports even a warning stops the save: the prompt answers cancel.
    auto* device = addDSP(1);
    ASSERT_NE(device, nullptr);
    device->valid = false;
    device->status = OrvaneResultStatus_Warning;
    EXPECT_FALSE(project->XsaveProjectXML(target()));
    unchanged();

    // A settings folder in which no file can be made stands for a full disk: nothing may
    // rotate. (A plain file in the folder's place refuses children even to the superuser.)
    device->valid = true;
    ASSERT_TRUE(settings.child("blocked").replaceWithText(""));
    XSystemSetting::XgetInstance()->m_settingsFolder = settings.child("blocked").getFullPathName();
    std::vector<LoggedLine> lines = capturedLog([&] { EXPECT_FALSE(project->XsaveProjectXML(target())); });
    EXPECT_THAT(lines, testing::Contains(errorLine("XProjectContainer::XsaveProjectXML: Error creating temp file")));
    unchanged();
}

struct LoadCase
{
    const char* name;
    const char* content;
    const char* logged; // null: message 2 shown, nothing logged
};

class ProjectFilesLoadTest : public ProjectFilesTest, public testing::WithParamInterface<LoadCase>
{
};

TEST_P(ProjectFilesLoadTest, AFileThatIsNoProjectIsRefused)
{
    const juce::File file = work.child("Other.xml");
    ASSERT_TRUE(file.replaceWithText(GetParam().content));
    juce::String message = "untouched";
    std::vector<LoggedLine> lines = capturedLog([&] { EXPECT_FALSE(project->XloadProjectXML(file.getFullPathName(), message)); });
    EXPECT_EQ(message, "untouched");
    EXPECT_EQ(project->XgetNumberOfChild(), 0);
    if (GetParam().logged != nullptr)
        EXPECT_THAT(lines, testing::Contains(errorLine(GetParam().logged)));
    else
        EXPECT_THAT(lines, testing::Not(testing::Contains(testing::Field(&LoggedLine::level, "ERROR  "))));
}

INSTANTIATE_TEST_SUITE_P(
    Files, ProjectFilesLoadTest,
    testing::Values(
        LoadCase { "PanelFile",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ORVANE>\n<ORVANE_HEADER XML_TYPE=\"3\"/>\n<PROJECT/>\n</ORVANE>",
                   nullptr },
        LoadCase { "SettingsFile",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ORVANE>\n<ORVANE_HEADER XML_TYPE=\"4\"/>\n<SETTINGS/>\n</ORVANE>",
                   "XProjectContainer::XloadProjectXML: Project Node not found, Invalid XML file!" },
        LoadCase { "NotXML", "no markup at all", nullptr }),
    [](const testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

TEST_F(ProjectFilesTest, AFileWithoutAProjectOrNotThereFailsTheLoadByFile)
{
    const juce::File file = work.child("Broken.xml");
    ASSERT_TRUE(file.replaceWithText("<ORVANE><ORVANE_HEADER XML_TYPE=\"4\"/><PROJECT"));
    juce::String message;
    std::vector<LoggedLine> lines = capturedLog([&] { EXPECT_FALSE(project->XloadProjectXML(file, message)); });
    EXPECT_THAT(lines, testing::Contains(errorLine("XProjectContainer::XloadProjectXML: Project Node not found, Invalid XML file!")));
    // The name is taken before the parse.
    EXPECT_EQ(project->XgetProjectFileName(), file.getFullPathName());

    lines = capturedLog([&] { EXPECT_FALSE(project->XloadProjectXML(work.child("Missing.xml"), message)); });
    EXPECT_THAT(lines, testing::Contains(errorLine("XProjectContainer::XloadProjectXML: Project file does not exists!")));
}

TEST_F(ProjectFilesTest, TheSizeLimitPassesExactlyTheLimit)
{
    juce::String message;
    EXPECT_TRUE(project->XcheckProjectBackupFileSizeLimit(message));
    EXPECT_EQ(message, literal(459));

    project->XsetProjectFileName(work.child("Gone.xml").getFullPathName());
    EXPECT_FALSE(project->XcheckProjectBackupFileSizeLimit(message));
    EXPECT_EQ(message, literal(460) + work.child("Gone.xml").getFullPathName());

    const juce::File file = work.child("Big.xml");
    project->XsetProjectFileName(file.getFullPathName());
    ASSERT_TRUE(file.create().wasOk());
    // A sparse file: its size is what counts, not its blocks.
    ASSERT_EQ(truncate(file.getFullPathName().toRawUTF8(), 52480000), 0);
    EXPECT_TRUE(project->XcheckProjectBackupFileSizeLimit(message));
    EXPECT_EQ(message, literal(463));

    ASSERT_EQ(truncate(file.getFullPathName().toRawUTF8(), 52480001), 0);
    EXPECT_FALSE(project->XcheckProjectBackupFileSizeLimit(message));
    EXPECT_EQ(message, literal(461) + "52480001" + literal(462));
    EXPECT_THAT(message.toStdString(), testing::HasSubstr("52480001Bytes is larger than system supoorted backup size 50MB."));
}

TEST_F(ProjectFilesTest, TheWebConfigListsTheDSPDevicesWithTheNameAsItStands)
{
    addDSP(1);
    addDSP(0x00A1B2C3D4E5LL);
    addDSP(0);
    ASSERT_TRUE(project->XgenerateProjectWebConfigFile());
    EXPECT_EQ(contentOf(settings.child("project.conf")),
              "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
              "<ORVANE>\n<PROJECT NAME=\"Hall & Foyer\">\n"
              "    <DEVICE ID=\"0x000000000001\"></DEVICE>\n"
              "    <DEVICE ID=\"0x00A1B2C3D4E5\"></DEVICE>\n"
              "    <DEVICE ID=\"0x000000000000\"></DEVICE>\n"
              "</PROJECT>\n</ORVANE>\n");

    // Written again from scratch, not appended.
    ASSERT_TRUE(project->XgenerateProjectWebConfigFile());
    EXPECT_EQ(contentOf(settings.child("project.conf")).find("</ORVANE>\n<?xml"), std::string::npos);
}

TEST_F(ProjectFilesTest, AWebConfigThatCannotBeMadeFailsAndLogs)
{
    addDSP(1);
    ASSERT_TRUE(settings.child("blocked").replaceWithText(""));
    XSystemSetting::XgetInstance()->m_settingsFolder = settings.child("blocked").getFullPathName();
    bool result = true;
    std::vector<LoggedLine> lines = capturedLog([&] { result = project->XgenerateProjectWebConfigFile(); });
    EXPECT_FALSE(result);
    EXPECT_THAT(lines, testing::Contains(errorLine("XProjectContainer::XgenerateProjectWebConfigFile: Cannot create web config file!")));
}
