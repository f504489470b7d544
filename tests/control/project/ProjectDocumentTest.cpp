// The project document's own element: its texts and power-on preset, the presets in their
// list (and in the layout of older files), the control schematic, the children it accepts,
// and the state after a load; a document written and read back writes the same text.
#include "../model/ModelTestSupport.h"

#include "modules/XControlSchematicContainer.h"
#include "project/XProjectContainer.h"
#include "project/XProjectObjects.h"
#include "project/XProjectWebServerContainer.h"

#include <gmock/gmock.h>

using namespace dravik::test;

namespace
{
// The constructor registers the engine's objects before the first project is made, since objects
// are built by ID. load() and save() then work on the one project member, so a test can write,
// read back and compare.
class ProjectDocumentTest : public LogCaptureTest
{
protected:
    ProjectDocumentTest()
    {
        XregisterEngineObjects();
        project = make<XProjectContainer>(130001);
    }

    bool load(const std::string& text)
    {
        // Each load starts from a new project, so nothing set before can leak into the result.
        // Pointers taken from the earlier project are dangling after this, also when the load
        // fails.
        project = make<XProjectContainer>(130001);
        const auto element = parsed(text);
        return element != nullptr && project->XloadXML(element.get());
    }

    std::string save() const
    {
        return writtenBy([&](juce::FileOutputStream* stream) { return project->XupdateXML(stream, true, true, true); }).text;
    }

    std::unique_ptr<XProjectContainer> project;
};

// The project's own attributes after the document's, in their order, escaped.
const std::string C_golden = " NAME=\"Hall\" COMPANY_NAME=\"A &amp; &quot;B&quot;\" PROJECT_TYPE=\"1\""
                             " PROJECT_ID=\"1700000000000\" COMPANY_ADDRESS=\"Street &lt;1&gt;\" AUTHOR=\"Ann\" DESC=\"Main hall\""
                             " NOTE=\"it&apos;s\" KEY=\"k\" POWERON_PRESET=\"4\">";
} // namespace

TEST_F(ProjectDocumentTest, ANewProjectHasItsListsAndNoPresets)
{
    ASSERT_NE(project->XgetProjectPresetList(), nullptr);
    ASSERT_NE(project->XgetProjectControlSchematic(), nullptr);
    EXPECT_EQ(project->XgetProjectPresetContainer(), static_cast<XBaseObject*>(project->XgetProjectPresetList()));
    EXPECT_EQ(project->XgetProjectControlSchematicContainer(), static_cast<XBaseObject*>(project->XgetProjectControlSchematic()));
    // The preset list and the control schematic exist, yet do not count as children.
    EXPECT_EQ(project->XgetNumberOfChild(), 0);
    // 1000 stands for no power-on preset.
    EXPECT_EQ(project->XgetProjectPowerOnPreset(), 1000);
    EXPECT_EQ(project->XgetProjectPresetNames(), nullptr);
    EXPECT_EQ(project->XgetProjectPresetList()->XgetParent(), static_cast<XBaseObject*>(project.get()));
    EXPECT_TRUE(project->XgetchildPrintable());
    EXPECT_TRUE(project->XisContainerSizeAutoExpandable());
    EXPECT_TRUE(project->XallowComponentPaste(1));
    // The argument has each bit set but the lowest, so no other bit allows the paste.
    EXPECT_FALSE(project->XallowComponentPaste(~1u));
    EXPECT_FALSE(project->XcheckSiteManagerDeviceExists());
}

namespace
{
/** A project that lets a test ask it to make its lists again. */
class XListCheckingProject : public XProjectContainer
{
public:
    using XProjectContainer::xcheckAndCreateDefaultChild;
};
} // namespace

TEST_F(ProjectDocumentTest, TheListsAFactoryCouldNotBuildAreMadeLaterAndTheOnesThereStay)
{
    // A project made while the factory builds no schedule list has none ...
    XObjectFactoryRow scheduleRow;
    ASSERT_TRUE(XObjectFactory::XfindRow(130017, scheduleRow));
    XObjectFactory::XremoveRows({ scheduleRow });
    // The constructor runs while the row is missing. The row goes back directly afterwards, so
    // that the later check can build the list and no other test misses it.
    XListCheckingProject project;
    ASSERT_TRUE(XObjectFactory::XaddRows({ scheduleRow }));
    EXPECT_EQ(project.XgetProjectScheduleContainer(), nullptr);
    auto* schematic = project.XgetProjectControlSchematic();
    ASSERT_NE(schematic, nullptr);

    // ... until the check makes it; the control schematic there is kept.
    project.xcheckAndCreateDefaultChild();
    ASSERT_NE(project.XgetProjectScheduleContainer(), nullptr);
    EXPECT_EQ(project.XgetProjectScheduleContainer()->XgetParent(), static_cast<XBaseObject*>(&project));
    EXPECT_EQ(project.XgetProjectControlSchematic(), schematic);
    auto* schedules = project.XgetProjectScheduleContainer();
    // A second check must keep the list made by the first, or the schedules in it and pointers to
    // it would be lost.
    project.xcheckAndCreateDefaultChild();
    EXPECT_EQ(project.XgetProjectScheduleContainer(), schedules);
}

TEST_F(ProjectDocumentTest, TextsAndPresetsReadBackToTheSameText)
{
    project->XsetName("Hall");
    project->XsetProjectType(1);
    project->XsetProjectID("1700000000000");
    // The texts here and below hold the five characters that XML escapes, which are the ampersand,
    // the quote, both angle brackets and the apostrophe.
    project->XsetProjectCompanyName("A & \"B\"");
    project->XsetProjectCompanyAddress("Street <1>");
    project->XsetProjectAuthor("Ann");
    project->XsetProjectDescription("Main hall");
    project->XsetProjectNote("it's");
    project->XsetProjectKey("k");
    project->XsetProjectFileName("/tmp/Hall.xml");
    project->XsetProjectPowerOnPreset(4);
    project->XsetProjectPresetName(4, "Concert");
    project->XsetProjectPresetName(0, "Speech");

    const std::string text = save();
    EXPECT_THAT(text, testing::StartsWith("\n<PROJECT DEF_ID=\"130001\" "));
    // The golden text runs from the name to the closing bracket of the start tag, so it fixes the
    // order of the attributes and that nothing stands between or after them.
    EXPECT_THAT(text, testing::HasSubstr(C_golden)) << text;
    EXPECT_THAT(text, testing::HasSubstr("\n<PROJECT_PRESET_LIST "));
    EXPECT_THAT(text, testing::HasSubstr("\n<CTL_SCHEMATIC "));
    EXPECT_THAT(text, testing::EndsWith("\n</CTL_SCHEMATIC>\n</PROJECT>"));
    EXPECT_THAT(text, testing::Not(testing::HasSubstr("Hall.xml")));

    ASSERT_TRUE(load(text));
    EXPECT_EQ(project->XgetProjectCompanyName(), "A & \"B\"");
    EXPECT_EQ(project->XgetProjectNote(), "it's");
    EXPECT_EQ(project->XgetProjectID(), "1700000000000");
    EXPECT_EQ(project->XgetProjectPowerOnPreset(), 4);
    EXPECT_EQ(project->XgetProjectPresetList()->XgetPresetName(4), "Concert");
    const juce::StringArray* names = project->XgetProjectPresetNames();
    ASSERT_NE(names, nullptr);
    // The names are indexed by preset number, 0 to 199, and not by position in the list: with
    // presets 4 and 0 set there are still 200 entries, and the unset ones are empty.
    EXPECT_EQ(names->size(), 200);
    EXPECT_EQ((*names)[0], "Speech");
    EXPECT_EQ((*names)[1], "");
    // A freshly loaded project counts as not modified.
    EXPECT_FALSE(project->XisModified());
    EXPECT_FALSE(project->XgetProjectPresetList()->XisModified());
    EXPECT_EQ(save(), text);
}

TEST_F(ProjectDocumentTest, EmptyTextsAndTheNoPresetValueAreLeftOutButTheTypeIsAlwaysWritten)
{
    const std::string text = save();
    // The type is followed at once by the closing bracket, so no attribute comes after it. The
    // name is the default one, as none was set.
    EXPECT_THAT(text, testing::HasSubstr(" NAME=\"Name\" PROJECT_TYPE=\"0\">\n<PROJECT_PRESET_LIST ")) << text;
    // The leading space and the equals sign make the search match whole attribute names only, so
    // KEY is not found inside a longer name.
    for (const char* attribute : { "COMPANY_NAME", "PROJECT_ID", "COMPANY_ADDRESS", "AUTHOR", "DESC", "NOTE", "KEY", "POWERON_PRESET" })
        EXPECT_THAT(text, testing::Not(testing::HasSubstr(std::string(" ") + attribute + "="))) << attribute;
    ASSERT_TRUE(load(R"(<PROJECT DEF_ID="130001"/>)"));
    EXPECT_EQ(project->XgetProjectPowerOnPreset(), 1000);
    EXPECT_EQ(project->XgetProjectType(), 0);
}

// The children field is the raw XML put between the project's tags, and presetNames is what the
// preset list must then hold, in child order.
struct PresetLayoutCase
{
    const char* name;
    const char* children;
    std::vector<std::string> presetNames;
};

class PresetLayouts : public ProjectDocumentTest, public testing::WithParamInterface<PresetLayoutCase>
{
};

TEST_P(PresetLayouts, TheFirstListWinsAndOldFilesHoldTheirPresetsDirectly)
{
    const auto& c = GetParam();
    ASSERT_TRUE(load(std::string(R"(<PROJECT DEF_ID="130001">)") + c.children + "</PROJECT>"));
    std::vector<std::string> names;
    for (auto* child : project->XgetProjectPresetList()->XgetAllChildrenArray())
        names.push_back(dynamic_cast<XProjectPreset*>(child)->XgetPresetName().toStdString());
    EXPECT_EQ(names, c.presetNames);
    // Whatever the layout, a save writes one list and no loose entries.
    const std::string text = save();
    // The first and the last match are at the same place only if there is no second list.
    EXPECT_EQ(text.find("<PROJECT_PRESET_LIST"), text.rfind("<PROJECT_PRESET_LIST"));
    // The trailing space keeps the search from matching the list element, whose name starts the
    // same way. Entries must be written exactly when some are expected.
    EXPECT_EQ(text.find("\n<PROJECT_PRESET ") == std::string::npos, c.presetNames.empty());
    ASSERT_TRUE(load(text));
    EXPECT_EQ(project->XgetProjectPresetList()->XgetNumberOfChild(), static_cast<int>(c.presetNames.size()));
}

// A list in the file shuts out loose entries, even one that stands before it, and a second list.
// Only without a list are the loose entries taken, in file order: 5 stays before 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, PresetLayouts,
    testing::Values(
        PresetLayoutCase { "listAndLooseEntries",
                           R"(<PROJECT_PRESET DEF_ID="78101" ID="1" NAME="Loose"/>
                              <PROJECT_PRESET_LIST DEF_ID="78100"><PROJECT_PRESET DEF_ID="78101" ID="2" NAME="Listed"/></PROJECT_PRESET_LIST>)",
                           { "Listed" } },
        PresetLayoutCase { "twoLists",
                           R"(<PROJECT_PRESET_LIST DEF_ID="78100"><PROJECT_PRESET DEF_ID="78101" ID="2" NAME="First"/></PROJECT_PRESET_LIST>
                              <PROJECT_PRESET_LIST DEF_ID="78100"><PROJECT_PRESET DEF_ID="78101" ID="3" NAME="Second"/></PROJECT_PRESET_LIST>)",
                           { "First" } },
        PresetLayoutCase { "olderFile",
                           R"(<PROJECT_PRESET DEF_ID="78101" ID="5" NAME="Old five"/><PROJECT_PRESET DEF_ID="78101" ID="0" NAME="Old zero"/>)",
                           { "Old five", "Old zero" } },
        PresetLayoutCase { "none", "", {} }),
    [](const testing::TestParamInfo<PresetLayoutCase>& info) { return std::string(info.param.name); });

TEST_F(ProjectDocumentTest, ChildrenOutsideTheAllowedNamesAreSkipped)
{
    // The load succeeds and just passes over the element. The restriction is one of reading: the
    // editor test below puts the same kind of child in with XaddChild.
    ASSERT_TRUE(load(R"(<PROJECT DEF_ID="130001"><WEB_SERVER DEF_ID="130014"/></PROJECT>)"));
    EXPECT_EQ(project->XgetNumberOfChild(), 0);
    EXPECT_THAT(save(), testing::Not(testing::HasSubstr("WEB_SERVER")));
}

TEST_F(ProjectDocumentTest, TheControlSchematicElementIsLoadedIntoTheProjectsSchematic)
{
    ASSERT_TRUE(load(R"(<PROJECT DEF_ID="130001"><CTL_SCHEMATIC DEF_ID="130022" MAX_IO_BUF="12"/></PROJECT>)"));
    EXPECT_EQ(project->XgetProjectControlSchematic()->XgetMaxIOBuffer(), 12);
    EXPECT_THAT(save(), testing::HasSubstr(" MAX_IO_BUF=\"12\""));
}

TEST_F(ProjectDocumentTest, RemovingThePowerOnPresetFallsBackToNoPresetWithoutMarkingTheProject)
{
    project->XsetProjectPresetName(3, "Three");
    project->XsetProjectPresetName(5, "Five");
    project->XsetProjectPowerOnPreset(3);
    project->XpropagateChildModifiedState(false);
    project->XsetModifiedState(false);

    // Removing a preset other than the power-on one must leave the number alone; only the removal
    // of 3 itself turns it to 1000.
    ASSERT_TRUE(project->XgetProjectPresetList()->XremoveProjectPresetData(5));
    EXPECT_EQ(project->XgetProjectPowerOnPreset(), 3);
    ASSERT_TRUE(project->XgetProjectPresetList()->XremoveProjectPresetData(3));
    EXPECT_EQ(project->XgetProjectPowerOnPreset(), 1000);
}

TEST_F(ProjectDocumentTest, TheKeyMarksTheProjectModifiedAndTheIDIsTheTimeInMilliseconds)
{
    project->XsetModifiedState(false);
    project->XsetProjectAuthor("x");
    EXPECT_FALSE(project->XisModified());
    project->XsetProjectKey("secret");
    EXPECT_TRUE(project->XisModified());

    const juce::int64 before = juce::Time::currentTimeMillis();
    const juce::String id = project->XreGenerateProjectID();
    // Both bounds are inclusive because the call can finish within the same millisecond.
    EXPECT_GE(id.getLargeIntValue(), before);
    EXPECT_LE(id.getLargeIntValue(), juce::Time::currentTimeMillis());
    EXPECT_EQ(project->XgetProjectID(), id);
}

TEST_F(ProjectDocumentTest, OnlyAProjectOfTypeOneOffersThePowerOnPresetByName)
{
    const auto property = static_cast<OrvanePropertyID>(113);
    project->XsetProjectPresetName(2, "Two");
    XPropertyDataList none;
    ASSERT_TRUE(project->XloadPropertyAttributes(none, true, true));
    EXPECT_FALSE(none.XhasData(property));

    project->XsetProjectType(1);
    XPropertyDataList list;
    ASSERT_TRUE(project->XloadPropertyAttributes(list, true, true));
    ASSERT_TRUE(list.XhasData(property));
    const XPropertyData* data = list.XgetPropertyDataObject(property);
    EXPECT_EQ(data->XgetValue().toString(), "Last Power Off Value");
    EXPECT_TRUE(data->XisEditable());
    EXPECT_EQ(data->XgetOptionTexts(), juce::StringArray({ "Last Power Off Value", "Two" }));
    // The option value of a preset is its number plus one, so preset 2 has the value 3. The entry
    // for no preset has 201, beyond the 200 that preset 199 would get.
    EXPECT_EQ(data->XgetOptionValues(), juce::Array<int>({ 201, 3 }));
    XPropertyDataList readOnly;
    // Only the last argument differs from the call before, and it alone decides whether the value
    // can be edited.
    ASSERT_TRUE(project->XloadPropertyAttributes(readOnly, true, false));
    EXPECT_FALSE(readOnly.XgetPropertyDataObject(property)->XisEditable());

    project->XsetModifiedState(false);
    juce::var two("Two");
    EXPECT_TRUE(project->XupdatePropertyAttributes(property, two));
    EXPECT_EQ(project->XgetProjectPowerOnPreset(), 2);
    EXPECT_TRUE(project->XisModified());
    // The return value tells of a change, not of acceptance: the same name again gives false and
    // changes nothing. The unknown name below behaves alike, true from 2 to 1000 and then false.
    EXPECT_FALSE(project->XupdatePropertyAttributes(property, two));
    // A name no preset has means no preset.
    juce::var unknown("Nobody");
    EXPECT_TRUE(project->XupdatePropertyAttributes(property, unknown));
    EXPECT_EQ(project->XgetProjectPowerOnPreset(), 1000);
    EXPECT_FALSE(project->XupdatePropertyAttributes(property, unknown));
}

namespace
{
XProjectContainer* g_editedProject = nullptr;

/** Stands in for the design tool's project editor: it keeps the project it was made for. */
class XRecordingProjectEditor : public XTestComponent
{
public:
    explicit XRecordingProjectEditor(XProjectContainer* project) { g_editedProject = project; }
};
} // namespace

TEST_F(ProjectDocumentTest, TheEditorOfAChildIsTheProjectEditorAndAForeignChildIsLogged)
{
    // The unique pointer gives up ownership because the child is handed to a project next.
    auto* own = make<XProjectWebServerContainer>(130014).release();
    project->XaddChild(own);
    auto other = make<XProjectContainer>(130001);
    auto* foreign = make<XProjectWebServerContainer>(130014).release();
    other->XaddChild(foreign);
    // This is the other project: the child is looked up among the called project's own children,
    // so the foreign child is refused although it does belong to this parent, and the own child is
    // found although it does not.
    XBaseObject* parent = other.get();
    const std::string notFound = "XProjectContainer->XcreateObjectEditorForChild: Child not found!";

    // A null child is answered like a foreign one, with false and the same line.
    for (XBaseObject* child : { static_cast<XBaseObject*>(foreign), static_cast<XBaseObject*>(nullptr) })
    {
        bool made = true;
        const auto lines = capturedLog([&] { made = project->XcreateObjectEditorForChild(parent, child); });
        EXPECT_FALSE(made);
        EXPECT_THAT(lines, testing::ElementsAre(errorLine(notFound)));
    }

    // This system builds no project editor: an own child is found, and no editor comes of it.
    bool made = true;
    auto lines = capturedLog([&] { made = project->XcreateObjectEditorForChild(parent, own); });
    EXPECT_FALSE(made);
    // Both failures return false, so only the missing line tells that the child was found.
    EXPECT_FALSE(containsMessage(lines, notFound));

    // Where the factory builds one, it is made for the project, whichever child was asked for.
    const std::vector<XObjectFactoryRow> rows { XObjectFactory::XclassRowWithData<XRecordingProjectEditor, XProjectContainer>(
        XProjectContainer::C_projectEditorID, XProjectContainer::C_projectEditorID) };
    ASSERT_TRUE(XObjectFactory::XaddRows(rows));
    g_editedProject = nullptr;
    lines = capturedLog([&] { made = project->XcreateObjectEditorForChild(parent, own); });
    // The rows go before the checks, so that a later test does not find this editor in the
    // factory.
    XObjectFactory::XremoveRows(rows);
    EXPECT_TRUE(made);
    EXPECT_EQ(g_editedProject, project.get());
    EXPECT_TRUE(lines.empty());
}
