// The project's files: a project saved and loaded again writes the same bytes; the save goes
// through the temporary file, keeps three backups and leaves the target and its backups alone
// when the temporary file cannot be written or a device reports a problem; the load checks the
// header; the size a device's copy may have; "project.conf".
#include "../design/CardDeviceTestSupport.h"
#include "../modules/CompileSchematicKit.h"
#include "../../core/ChildProcess.h"

#include "definitions/XDefinitionLibraryManager.h"
#include "definitions/XLuaDeviceDriverDefinition.h"
#include "design/XDanteDevice.h"
#include "design/XDravikDSPDevice.h"
#include "foundation/XLiteral.h"
#include "modules/XCTLIOModules.h"
#include "parameter/XDSPGenericParameterID.h"
#include "project/XProjectContainer.h"
#include "project/XProjectObjects.h"
#include "setting/XSystemSetting.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

#include <unistd.h>

using namespace dravik::test;

namespace
{
constexpr OrvaneObjectID C_dspID = 7100471;

constexpr OrvaneObjectID C_customID = 4500000;
constexpr OrvaneObjectID C_otherCustomID = 4500001;
constexpr OrvaneObjectID C_secondCustomID = 4500002;
constexpr OrvaneObjectID C_plainDanteID = 7100472;

const char* const C_definitionRows[] = {
    R"(<DEFINITION ID="7100471" NAME="DSP_FILES" DESC="DSP device of the file tests"/>)",
    R"(<DEFINITION ID="4500000" NAME="LUA_A" DESC="Lua A" MASTER_IO_CARD="CARD_CUSTOM_MASTER" CTL_DRIVER_TYPE="1" CTL_PCOL="4500000"/>)",
    R"(<DEFINITION ID="4500001" NAME="LUA_B" DESC="Lua B" MASTER_IO_CARD="CARD_CUSTOM_MASTER" CTL_DRIVER_TYPE="1" CTL_PCOL="4500001"/>)",
    R"(<DEFINITION ID="4500002" NAME="LUA_C" DESC="Lua C" MASTER_IO_CARD="CARD_CUSTOM_MASTER" CTL_DRIVER_TYPE="1" CTL_PCOL="4500002"/>)",
    R"(<DEFINITION ID="7100472" NAME="PLAIN_DANTE" DESC="Plain Dante" MASTER_IO_CARD="CARD_CUSTOM_MASTER"/>)",
};

/** A Dante device element of a project file, driven by the Lua driver of that ID. */
std::string danteElement(OrvaneObjectID id, const char* signature, const char* description)
{
    return "<DANTE_DEVICE DEF_ID=\"" + std::to_string(id) + "\" NAME=\"D" + std::to_string(id) + "\" LUA_SIGN=\"" + signature
           + "\" LUA_DESC=\"" + description + "\" LUA_MANF=\"Manf\" LUA_AUTHOR=\"Auth\" LUA_CDATE=\"2020\"/>";
}

/** A platform DSP device whose save check the test sets and whose mapping it names. */
class XFilesDSPDevice : public XDravikDSPDevice
{
public:
    using XDravikDSPDevice::XDravikDSPDevice;

    bool valid = true;
    OrvaneResultStatus status = OrvaneResultStatus_None;
    int validated = 0;

    void mapTo(long long id) { xsetStoredMapping(id, {}); }
    bool XvalidateDeviceForSave(OrvaneResultStatus& result, juce::String& message) override
    {
        ++validated;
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
        for (const char* row : C_definitionRows)
            held.push_back(heldDefinition(OrvaneDefintionLibraryType_DravikDevice, row));
        EXPECT_TRUE(XObjectFactory::XaddRows(rows));
        previousFolder = XSystemSetting::XgetInstance()->m_settingsFolder;
        XSystemSetting::XgetInstance()->m_settingsFolder = settings.path();
        project = fresh();
    }
    ~ProjectFilesTest() override
    {
        project.reset();
        XSystemSetting::XgetInstance()->m_settingsFolder = previousFolder;
        auto& library = XDefinitionLibraryManager::XgetInstance()->XgetLuaDriverLibrary();
        for (OrvaneObjectID id : drivers)
            library.XremoveDefinition(static_cast<unsigned int>(id));
        XObjectFactory::XremoveRows(rows);
    }

    void installDriver(OrvaneObjectID id, const juce::String& signature)
    {
        auto definition = std::make_unique<XLuaDeviceDriverDefinition>();
        definition->XsetDefinitionName("Driver" + juce::String(id));
        definition->XsetDriverSignature(signature);
        definition->XsetCustomDriver(true);
        definition->XsetDefinitionID(static_cast<unsigned int>(id));
        auto& library = XDefinitionLibraryManager::XgetInstance()->XgetLuaDriverLibrary();
        ASSERT_TRUE(library.XreplaceDefinition(static_cast<unsigned int>(id), definition.release()));
        library.XupdateDefinitionSignature(id, signature);
        drivers.push_back(id);
    }

    /** A project file of type 4 around the PROJECT element with these children. */
    juce::File projectFile(const std::string& children) const
    {
        const juce::File file = work.child("Lua.xml");
        EXPECT_TRUE(file.replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ORVANE>\n<ORVANE_HEADER XML_TYPE=\"4\"/>\n"
                                         "<PROJECT DEF_ID=\"130001\" NAME=\"Lua\">"
                                         + juce::String(children) + "</PROJECT>\n</ORVANE>"));
        return file;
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
    std::vector<OrvaneObjectID> drivers;
    std::vector<XObjectFactoryRow> rows { XObjectFactory::XclassRowWithData<XFilesDSPDevice, XPhysicalDevice>(C_dspID, C_dspID),
                                          XObjectFactory::XclassRowWithData<XDanteDevice, XPhysicalDevice>(C_plainDanteID, C_plainDanteID) };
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
    struct stat replaced {};
    ASSERT_EQ(::stat(target().getFullPathName().toRawUTF8(), &replaced), 0);
    project->XsetProjectNote("last");
    ASSERT_TRUE(project->XsaveProjectXML(target()));
    EXPECT_THAT(contentOf(target()), testing::HasSubstr("NOTE=\"last\""));
    EXPECT_THAT(contentOf(backup(1)), testing::HasSubstr("NOTE=\"zero\""));
    // Backup 1 is a copy of the file before, a file of its own, not a second name of it.
    struct stat first {};
    ASSERT_EQ(::stat(backup(1).getFullPathName().toRawUTF8(), &first), 0);
    EXPECT_NE(first.st_ino, replaced.st_ino);
    EXPECT_EQ(first.st_nlink, 1u);
    EXPECT_THAT(contentOf(backup(2)), testing::HasSubstr("NOTE=\"one\""));
    EXPECT_THAT(contentOf(backup(3)), testing::HasSubstr("NOTE=\"two\""));
}

// A save rotates the backups only when it replaces a file: with the file gone (moved away by
// the user, say) a rotation would make no new backup 1 and drop the oldest backup for nothing.
TEST_F(ProjectFilesTest, ASaveToAFileThatIsGoneLeavesItsBackupsAsTheyWere)
{
    ASSERT_TRUE(backup(1).replaceWithText("backup one"));
    ASSERT_TRUE(backup(2).replaceWithText("backup two"));
    ASSERT_TRUE(backup(3).replaceWithText("backup three"));
    ASSERT_FALSE(target().exists());

    project->XsetProjectNote("new");
    ASSERT_TRUE(project->XsaveProjectXML(target()));
    EXPECT_THAT(contentOf(target()), testing::HasSubstr("NOTE=\"new\""));
    EXPECT_EQ(contentOf(backup(1)), "backup one");
    EXPECT_EQ(contentOf(backup(2)), "backup two");
    EXPECT_EQ(contentOf(backup(3)), "backup three");

    // The next save replaces a file: now the oldest backup goes and the file becomes backup 1.
    project->XsetProjectNote("newer");
    ASSERT_TRUE(project->XsaveProjectXML(target()));
    EXPECT_THAT(contentOf(backup(1)), testing::HasSubstr("NOTE=\"new\""));
    EXPECT_EQ(contentOf(backup(2)), "backup one");
    EXPECT_EQ(contentOf(backup(3)), "backup two");
}

// Without a path and a file name the save names no file: the devices are validated and the
// temporary file is written, and the move onto no file fails with its line. Nothing of the
// working folder is touched, its files named like backups of no file included.
TEST_F(ProjectFilesTest, ASaveWithoutPathOrFileNameValidatesAndFailsAtTheMove)
{
    TempFolder cwd;
    const juce::File previous = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE(cwd.file().setAsCurrentWorkingDirectory());
    struct Restore
    {
        juce::File folder;
        ~Restore() { folder.setAsCurrentWorkingDirectory(); }
    } restore { previous };
    for (int n = 1; n <= 3; ++n)
        ASSERT_TRUE(cwd.child("_Backup_" + juce::String(n)).replaceWithText("kept " + juce::String(n)));

    auto* device = addDSP(1);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(project->XgetProjectFileName(), "");
    project->XpropagateChildModifiedState(true);
    std::vector<LoggedLine> lines = capturedLog([&] { EXPECT_FALSE(project->XsaveProjectXML(juce::String())); });
    EXPECT_THAT(lines, testing::Contains(errorLine("XProjectContainer::XsaveProjectXML: Error copying temp file")));
    EXPECT_EQ(device->validated, 1);
    EXPECT_FALSE(temp().exists());
    EXPECT_TRUE(project->XisModified());
    const auto left = cwd.file().findChildFiles(juce::File::findFilesAndDirectories, false, "*");
    EXPECT_EQ(left.size(), 3);
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(contentOf(cwd.child("_Backup_" + juce::String(n))), "kept " + std::to_string(n)) << n;

    // A device that says no stops the same save before anything is written.
    device->valid = false;
    device->status = OrvaneResultStatus_Error;
    lines = capturedLog([&] { EXPECT_FALSE(project->XsaveProjectXML(juce::String())); });
    EXPECT_EQ(device->validated, 2);
    EXPECT_THAT(lines, testing::Not(testing::Contains(errorLine("XProjectContainer::XsaveProjectXML: Error copying temp file"))));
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

// The file is written through a buffer: a disk that takes only part of it (or none) shows only
// when the buffer goes out. Nothing rotates, the target stays, and no temporary file is left.
// Each save runs in a child process that may write only so many bytes to any file.
TEST_F(ProjectFilesTest, ASaveWhoseLastFlushFailsLeavesTheFileAndItsBackupsAsTheyWere)
{
    ASSERT_TRUE(target().replaceWithText("current"));
    ASSERT_TRUE(backup(1).replaceWithText("backup one"));
    ASSERT_TRUE(backup(2).replaceWithText("backup two"));
    for (const rlim_t limit : { rlim_t(0), rlim_t(100) })
    {
        SCOPED_TRACE(limit == 0 ? "no room at all" : "room for part of it");
        EXPECT_EQ(answerInChild([&] {
                      if (! limitFileSize(limit))
                          return false;
                      return ! project->XsaveProjectXML(target()) && contentOf(target()) == "current"
                             && contentOf(backup(1)) == "backup one" && contentOf(backup(2)) == "backup two" && ! backup(3).exists()
                             && ! temp().exists();
                  }),
                  ChildOutcome::True);
    }
    // With room, the same save goes through.
    ASSERT_TRUE(project->XsaveProjectXML(target()));
    EXPECT_THAT(contentOf(target()), testing::HasSubstr("<PROJECT"));
}

TEST_F(ProjectFilesTest, AControlSchematicThatCannotBeSequencedStopsTheSaveBeforeTheBackups)
{
    ScopedControlBlockLibrary blocks;
    ASSERT_TRUE(blocks.libraryLoaded);
    XControlSchematicContainer& controls = *project->XgetProjectControlSchematic();
    ASSERT_TRUE(link(addControlBlock(controls, 800300, 1), 0, addControlBlock(controls, 800304, 2), 0));

    // Blocks that can be sequenced are saved.
    ASSERT_TRUE(target().replaceWithText("current"));
    ASSERT_TRUE(project->XsaveProjectXML(target()));
    const std::string saved = contentOf(target());
    EXPECT_THAT(saved, testing::HasSubstr("DEF_ID=\"800304\""));
    EXPECT_EQ(contentOf(backup(1)), "current");

    ASSERT_TRUE(addUnsequenceableLoop(controls));
    std::vector<LoggedLine> lines = capturedLog([&] { EXPECT_FALSE(project->XsaveProjectXML(target())); });
    EXPECT_THAT(lines, testing::Contains(errorLine("XControlSchematicContainer::xpreCompileSchematic: Invalid Sequence!")));
    EXPECT_EQ(contentOf(target()), saved);
    EXPECT_EQ(contentOf(backup(1)), "current");
    EXPECT_FALSE(backup(2).exists());
    EXPECT_FALSE(temp().exists());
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
        LoadCase { "NotXML", "no markup at all", nullptr },
        // A project header before a body with a value without quotes, which JUCE's parser
        // alone would take in part: the checked parse refuses the file whole, so nothing of
        // the body loads.
        LoadCase { "DamagedAfterItsHeader",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ORVANE>\n<ORVANE_HEADER XML_TYPE=\"4\"/>\n<PROJECT>\n"
                   "<COMPONENT DEF_ID=\"75000\" COMP_ID=1 NAME=\"Box\">\n</COMPONENT>\n</PROJECT>\n</ORVANE>",
                   nullptr }),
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

TEST_F(ProjectFilesTest, TheLoadByFileRefusesADamagedBodyWholeAsTheLoadByPathDoes)
{
    // A value without quotes inside the project, which JUCE's parser alone would take in part.
    const juce::File file = work.child("Damaged.xml");
    ASSERT_TRUE(file.replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ORVANE>\n<ORVANE_HEADER XML_TYPE=\"4\"/>\n<PROJECT>\n"
                                     "<COMPONENT DEF_ID=\"75000\" COMP_ID=1 NAME=\"Box\">\n</COMPONENT>\n</PROJECT>\n</ORVANE>"));
    juce::String message;
    std::vector<LoggedLine> lines = capturedLog([&] { EXPECT_FALSE(project->XloadProjectXML(file, message)); });
    EXPECT_THAT(lines, testing::Contains(errorLine("XProjectContainer::XloadProjectXML: Project Node not found, Invalid XML file!")));
    EXPECT_EQ(project->XgetNumberOfChild(), 0);
}

TEST_F(ProjectFilesTest, AMismatchedEndTagIsReadAsTheXmlParserReadsItByFileAndByPath)
{
    // The end tag closes the open element whatever it names.
    const juce::File file = work.child("Mismatched.xml");
    ASSERT_TRUE(file.replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ORVANE>\n<ORVANE_HEADER XML_TYPE=\"4\"/>\n<PROJECT>\n"
                                     "<COMPONENT DEF_ID=\"75000\" COMP_ID=\"1\" NAME=\"Box\">\n</WRONG>\n</PROJECT>\n</ORVANE>"));
    juce::String message;
    auto byFile = fresh();
    (void) capturedLog([&] { EXPECT_TRUE(byFile->XloadProjectXML(file, message)) << message; });
    EXPECT_EQ(byFile->XgetNumberOfChild(), 1);
    auto byPath = fresh();
    (void) capturedLog([&] { EXPECT_TRUE(byPath->XloadProjectXML(file.getFullPathName(), message)) << message; });
    EXPECT_EQ(byPath->XgetNumberOfChild(), 1);
}

// No size limit and no refusal of a document type declaration that gives the parser nothing to
// expand without end: a project file larger than 64 MiB (blank runs between elements, each
// below the length up to which libxml2 takes a run of text) loads by path and by file.
TEST_F(ProjectFilesTest, AProjectFileOfAnySizeWithAPlainDocumentTypeLoads)
{
    const juce::File file = work.child("Large.xml");
    {
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE ORVANE>\n<ORVANE>\n<ORVANE_HEADER XML_TYPE=\"4\"/>\n"
                           "<PROJECT DEF_ID=\"130001\" NAME=\"Large\">"
                           + blankRunsBeyond64MiB("<PROJECT_NOTE/>") + "</PROJECT>\n</ORVANE>";
        ASSERT_GT(text.size(), size_t(64) * 1024 * 1024);
        ASSERT_TRUE(writeText(file, text));
    }
    juce::String message;
    auto byPath = fresh();
    EXPECT_TRUE(byPath->XloadProjectXML(file.getFullPathName(), message)) << message;
    EXPECT_EQ(byPath->XgetComponentName(), "Large");
    auto byFile = fresh();
    EXPECT_TRUE(byFile->XloadProjectXML(file, message)) << message;
    EXPECT_EQ(byFile->XgetComponentName(), "Large");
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

TEST_F(ProjectFilesTest, TheWebConfigListsTheDSPDevicesWithTheNameEscaped)
{
    addDSP(1);
    addDSP(0x00A1B2C3D4E5LL);
    addDSP(0);
    ASSERT_TRUE(project->XgenerateProjectWebConfigFile());
    EXPECT_EQ(contentOf(settings.child("project.conf")),
              "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
              "<ORVANE>\n<PROJECT NAME=\"Hall &amp; Foyer\">\n"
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

TEST_F(ProjectFilesTest, EveryMissingLuaDriverIsNamedAndNothingLoads)
{
    // The plain Dante device lies outside the drivers' range and is not asked.
    const juce::File file = projectFile(danteElement(C_customID, "S1", "First") + danteElement(C_plainDanteID, "", "")
                                        + danteElement(C_secondCustomID, "S2", "Second"));
    juce::String message;
    EXPECT_FALSE(project->XloadProjectXML(file.getFullPathName(), message));
    EXPECT_EQ(project->XgetNumberOfChild(), 0);
    const int first = message.indexOf("4500000");
    const int second = message.indexOf("4500002");
    EXPECT_TRUE(message.startsWith(literal(467))) << message;
    ASSERT_GE(first, 0) << message;
    EXPECT_GT(second, first) << message;
    EXPECT_LT(message.indexOf("First"), message.indexOf("Second"));
    EXPECT_EQ(message.indexOf("7100472"), -1);

    // With both drivers there, the same file loads and the message is cleared.
    installDriver(C_customID, "S1");
    installDriver(C_secondCustomID, "S2");
    EXPECT_TRUE(project->XloadProjectXML(file.getFullPathName(), message)) << message;
    EXPECT_EQ(message, "");
    EXPECT_EQ(project->XgetNumberOfChild(), 3);
}

TEST_F(ProjectFilesTest, ADriverInstalledUnderANewIDMovesTheLoadedDevice)
{
    installDriver(C_customID, "S1");
    const juce::File file = projectFile(danteElement(C_customID, "S1", "First"));
    juce::String message;
    ASSERT_TRUE(project->XloadProjectXML(file, message)) << message;
    ASSERT_EQ(project->XgetNumberOfChild(), 1);

    bool changed = true;
    EXPECT_TRUE(project->XvalidateLuaDeviceDriver(changed, message));
    EXPECT_FALSE(changed);

    // The driver is now installed under another ID only; its signature finds it.
    auto& library = XDefinitionLibraryManager::XgetInstance()->XgetLuaDriverLibrary();
    library.XremoveDefinition(static_cast<unsigned int>(C_customID));
    installDriver(C_otherCustomID, "S1");
    EXPECT_TRUE(project->XvalidateLuaDeviceDriver(changed, message)) << message;
    EXPECT_TRUE(changed);
    EXPECT_EQ(project->XgetAllChildrenArray()[0]->XgetObjectID(), C_otherCustomID);
}

TEST_F(ProjectFilesTest, AProjectSavedWithItsDriverUnderAnotherIDLoadsAgain)
{
    // The custom driver sits under another ID than the device's: the project loads (its
    // signature finds the driver), and its save keeps the identity the device was loaded
    // with. Dropped, the signature left a file whose device matched no driver.
    installDriver(C_otherCustomID, "S1&\"");
    juce::String message;
    ASSERT_TRUE(project->XloadProjectXML(projectFile(danteElement(C_customID, "S1&amp;&quot;", "First")), message)) << message;
    ASSERT_TRUE(project->XsaveProjectXML(target()));
    const std::string first = contentOf(target());
    EXPECT_THAT(first, testing::HasSubstr(R"( LUA_MANF="Manf" LUA_AUTHOR="Auth" LUA_CDATE="2020" LUA_DESC="First" LUA_SIGN="S1&amp;&quot;")"));

    project = fresh();
    ASSERT_TRUE(project->XloadProjectXML(target().getFullPathName(), message)) << message;
    ASSERT_TRUE(project->XsaveProjectXML(work.child("Again.xml")));
    EXPECT_EQ(contentOf(work.child("Again.xml")), first);
}

TEST_F(ProjectFilesTest, TheControlSchematicsModulesFollowADriverInstalledUnderANewID)
{
    ScopedControlBlockLibrary blocks;
    ASSERT_TRUE(blocks.libraryLoaded);
    installDriver(C_customID, "S1");
    juce::String message;
    ASSERT_TRUE(project->XloadProjectXML(projectFile(danteElement(C_customID, "S1", "First")), message)) << message;
    ASSERT_EQ(project->XgetNumberOfChild(), 1);
    const auto device = static_cast<unsigned short>(project->XgetAllChildrenArray()[0]->XgetComponentID());

    // A module of the driven device and one of a device the project does not hold.
    auto* schematic = project->XgetProjectControlSchematic();
    ASSERT_NE(schematic, nullptr);
    const auto moduleOf = [&](unsigned short owner) -> XDSPGenericParameterID* {
        auto* module = dynamic_cast<XCTLIOModuleComponent*>(addControlBlock(*schematic, 800001, 1));
        if (module == nullptr)
            return nullptr;
        XDSPGenericParameterID parameter;
        parameter.XsetDeviceProjectPermID(owner);
        bool changed = false;
        parameter.XsetProtocolID(static_cast<unsigned int>(C_customID), changed);
        module->XaddDSPParameter(&parameter);
        return dynamic_cast<XDSPGenericParameterID*>(module->XgetDSPParameterID());
    };
    auto* driven = moduleOf(device);
    auto* other = moduleOf(static_cast<unsigned short>(device + 100));
    ASSERT_TRUE(driven != nullptr && other != nullptr);

    XDefinitionLibraryManager::XgetInstance()->XgetLuaDriverLibrary().XremoveDefinition(static_cast<unsigned int>(C_customID));
    installDriver(C_otherCustomID, "S1");
    bool changed = false;
    EXPECT_TRUE(project->XvalidateLuaDeviceDriver(changed, message)) << message;
    EXPECT_TRUE(changed);
    EXPECT_EQ(driven->XgetProtocolID(), static_cast<unsigned int>(C_otherCustomID));
    EXPECT_EQ(other->XgetProtocolID(), static_cast<unsigned int>(C_customID));
}
