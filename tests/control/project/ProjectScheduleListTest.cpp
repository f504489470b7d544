// The project's schedule list: its element written and read back to the same text, the
// project that owns it (the last SCHEDULER of a file wins), renames and removals with their
// messages, the sorted hand-outs, and the compile into "systemScheduler.conf" in the settings
// folder.
#include "../model/ModelTestSupport.h"

#include "PinnedZone.h"
#include "project/XProjectConfigFiles.h"
#include "project/XProjectContainer.h"
#include "project/XProjectObjects.h"
#include "setting/XSystemSetting.h"

#include "foundation/XLiteral.h"

#include <gmock/gmock.h>
#include <juce_cryptography/juce_cryptography.h>

using namespace dravik::test;

namespace
{
// Each test starts from a fresh, empty list under the number 130017, so entries, names and
// component ids of one test don't reach the next.
class ProjectScheduleListTest : public LogCaptureTest
{
protected:
    ProjectScheduleListTest()
    {
        // Registration comes before the list is made by number, and so before any test loads
        // children that are known by their DEF_ID alone.
        XregisterEngineObjects();
        list = make<XProjectScheduleContainer>(130017);
    }

    // Makes a weekly entry that ends seven days after its start and returns a plain pointer to it.
    // The caller must not delete it, since the entry belongs to the list it was added to.
    XProjectScheduleComponent* add(XProjectScheduleContainer& into, const juce::String& name, unsigned short preset,
                                   juce::int64 start)
    {
        // release() gives up the unique_ptr's hold, so from XaddChild on the entry is left to the
        // list.
        auto* entry = make<XProjectScheduleComponent>(78103, &into).release();
        into.XaddChild(entry);
        // The helper returns a value, and an ASSERT macro needs a void function, so a refused name
        // is reported with EXPECT and the test goes on.
        EXPECT_TRUE(entry->XreplaceName(name)) << name;
        entry->XsetPresetID(preset);
        entry->XsetDateTime(juce::Time(start));
        // The type is set after the start and before the end. Leaving the one-time type moves the
        // end to a day after the start, so an end set earlier would be overwritten.
        entry->XsetRecurringType(OrvaneScheduleRecurringType_Weekly);
        // For "Morning" this is 1709623800000 + 7 * 86400000 = 1710228600000, the END_DATE in the
        // golden text.
        entry->XsetEndDateTime(juce::Time(start + 7 * XProjectScheduleComponent::C_oneDayMs));
        return entry;
    }

    // Returns just the text the object writes. The result of the write is dropped, so a failed
    // write shows up as a text that differs.
    static std::string element(XBaseObject& object)
    {
        return writtenBy([&](juce::FileOutputStream* stream) { return object.XupdateXML(stream, true, true, true); }).text;
    }

    // Reduces the entries to their names in array order, so that a wrong sort is printed as names
    // and not as pointers.
    static std::vector<juce::String> names(const juce::Array<XProjectScheduleComponent*>& entries)
    {
        std::vector<juce::String> out;
        for (auto* entry : entries)
            out.push_back(entry->XgetComponentName());
        return out;
    }

    std::unique_ptr<XProjectScheduleContainer> list;
};

// Two entries as the list writes them: the list's own attributes, then each entry in child
// order, the names escaped.
const std::string C_attributes = " WIDTH=\"10\" HEIGHT=\"10\" COMP_COLOR=\"black\" BORDER_COLOR=\"darkslategrey\" TEXT_COLOR=\"white\"";
// "Morning" starts a day after "a<b&c" and still comes first, so a writer that sorted by start or
// by name would not match. The constant uses C_attributes while it is initialised, so C_attributes
// has to stay above it.
const std::string C_listGolden
    = "\n<SCHEDULER DEF_ID=\"130017\"" + C_attributes + " CONTAINER_WIDTH=\"3000\" CONTAINER_HEIGHT=\"2000\" NAME=\"Schedules\">"
      "\n<SCHEDULE_OBJECT DEF_ID=\"78103\" COMP_ID=\"1\" DISPLAY_ORDER=\"0\"" + C_attributes
      + " NAME=\"Morning\" PRESET_ID=\"3\" DATETIME=\"1709623800000\" END_DATE=\"1710228600000\" TYPE=\"2\">\n</SCHEDULE_OBJECT>"
        "\n<SCHEDULE_OBJECT DEF_ID=\"78103\" COMP_ID=\"2\" DISPLAY_ORDER=\"1\"" + C_attributes
      + " NAME=\"a&lt;b&amp;c\" PRESET_ID=\"0\" DATETIME=\"1709537400000\" END_DATE=\"1710142200000\" TYPE=\"2\">\n</SCHEDULE_OBJECT>"
        "\n</SCHEDULER>";
} // namespace

// The writer is checked against a fixed text first and the reader against the writer second. With
// the round trip alone, a mistake made the same way in both directions would go unnoticed.
TEST_F(ProjectScheduleListTest, TheListWritesTheGoldenTextAndReadsBackToTheSameText)
{
    list->XsetName("Schedules");
    add(*list, "Morning", 3, 1709623800000);
    // The markup characters in the name must be escaped on writing and come back as plain
    // characters on reading. Preset 0 is a real preset, so its attributes must be written too.
    add(*list, "a<b&c", 0, 1709537400000);
    const std::string text = element(*list);
    EXPECT_EQ(text, C_listGolden);

    auto loaded = make<XProjectScheduleContainer>(130017);
    // The parsed element is held in a variable because XloadXML takes a plain pointer, and because
    // a failed parse should stop the test with the text shown.
    const auto parsedList = parsed(text);
    ASSERT_NE(parsedList, nullptr) << text;
    ASSERT_TRUE(loaded->XloadXML(parsedList.get()));
    ASSERT_EQ(loaded->XgetNumberOfChild(), 2);
    // The children come as base objects. The cast also proves that the reader built a schedule
    // entry, and the assertion stops the test before a null pointer is used.
    auto* second = dynamic_cast<XProjectScheduleComponent*>(loaded->XgetAllChildrenArray()[1]);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->XgetComponentName(), "a<b&c");
    EXPECT_EQ(second->XgetDateTime().toMilliseconds(), 1709537400000);
    // Comparing the whole text also covers what is not asked for singly, such as the component ids
    // 1 and 2 and the display order 0 and 1.
    EXPECT_EQ(element(*loaded), text);
    // Only schedule entries are read as children.
    EXPECT_EQ(loaded->XgetComponentTreeType(), static_cast<OrvaneSelectionPanelTreeItems>(5));
}

// The list has the project as its parent but is not counted among the project's children, so code
// that walks those children does not meet the schedules.
TEST_F(ProjectScheduleListTest, TheProjectOwnsOneListWritesItAfterThePresetsAndKeepsTheLastOfAFile)
{
    auto project = make<XProjectContainer>(130001);
    XProjectScheduleContainer* owned = project->XgetProjectScheduleContainer();
    ASSERT_NE(owned, nullptr);
    EXPECT_EQ(owned->XgetParent(), static_cast<XBaseObject*>(project.get()));
    EXPECT_EQ(project->XgetNumberOfChild(), 0);

    add(*owned, "Morning", 3, 1709623800000);
    const std::string text = element(*project);
    // The search strings begin with the line feed and end with a space, so they match an opening
    // tag and not a closing one or a longer tag name.
    const auto presets = text.find("\n<PROJECT_PRESET_LIST ");
    const auto schedules = text.find("\n<SCHEDULER ");
    const auto schematic = text.find("\n<CTL_SCHEMATIC ");
    // npos is the largest size_t, so a missing SCHEDULER would satisfy the first comparison below.
    // This check reports the absence itself and prints the text.
    ASSERT_NE(schedules, std::string::npos) << text;
    EXPECT_LT(presets, schedules);
    EXPECT_LT(schedules, schematic);

    // Saved, loaded and saved again: the same bytes, and nothing counts as modified.
    auto reloaded = make<XProjectContainer>(130001);
    // The parsed tree is a temporary that ends with this statement, so whatever the project needs
    // from it has to be taken over during XloadXML.
    ASSERT_TRUE(reloaded->XloadXML(parsed(text).get()));
    EXPECT_EQ(element(*reloaded), text);
    // Loading sets names, presets and times as an edit would, yet a project that was just opened
    // must not ask to be saved.
    EXPECT_FALSE(reloaded->XgetProjectScheduleContainer()->XisModified());

    // Of several SCHEDULER elements the last is what remains; the first's entries are gone.
    const std::string twice = "<PROJECT DEF_ID=\"130001\">"
                              "<SCHEDULER DEF_ID=\"130017\"><SCHEDULE_OBJECT DEF_ID=\"78103\" NAME=\"First\" PRESET_ID=\"1\"/>"
                              "<SCHEDULE_OBJECT DEF_ID=\"78103\" NAME=\"Second\" PRESET_ID=\"2\"/></SCHEDULER>"
                              "<SCHEDULER DEF_ID=\"130017\"><SCHEDULE_OBJECT DEF_ID=\"78103\" NAME=\"First\" PRESET_ID=\"9\"/>"
                              "<WEB_SERVER/></SCHEDULER></PROJECT>";
    // Both lists hold an entry called "First", with preset 1 in the former and 9 in the latter.
    // The result tells replacing from merging: a merge would leave more than one entry.
    auto last = make<XProjectContainer>(130001);
    ASSERT_TRUE(last->XloadXML(parsed(twice).get()));
    XProjectScheduleContainer* kept = last->XgetProjectScheduleContainer();
    // One child is left because the two earlier entries are gone and WEB_SERVER, which is no
    // schedule entry, is not read as a child.
    ASSERT_EQ(kept->XgetNumberOfChild(), 1);
    auto* entry = dynamic_cast<XProjectScheduleComponent*>(kept->XgetAllChildrenArray()[0]);
    ASSERT_NE(entry, nullptr);
    // The name arrives unchanged, so the replaced list no longer holds "First" as taken.
    EXPECT_EQ(entry->XgetComponentName(), "First");
    EXPECT_EQ(entry->XgetPresetID(), 9);
    // The schedules are no children of the project.
    EXPECT_EQ(last->XgetNumberOfChild(), 0);
}

// A refusal has three visible parts, checked together for each case: the result, the message and
// the entry's name afterwards.
TEST_F(ProjectScheduleListTest, RenamesAreRefusedWithTheirMessagesAndLeaveTheListAsItWas)
{
    auto* morning = add(*list, "Morning", 3, 1709623800000);
    add(*list, "Evening", 4, 1709660000000);
    auto other = make<XProjectScheduleContainer>(130017);
    auto* stranger = add(*other, "Noon", 5, 1709640000000);

    // The name after the call is stated separately from the one asked for, because a refused
    // rename must leave the entry's own name in place.
    struct Case
    {
        const char* what;
        XProjectScheduleComponent* entry;
        juce::String name;
        bool result;
        int message; // -1: the message is left as it was
        juce::String nameAfter;
    };
    // The cases share one list and run in order. The last one really renames the entry to "Dawn",
    // so a case placed after it could no longer expect "Morning". The first case asks for a free
    // name, which leaves the foreign entry as the sole ground for refusal. Names are compared
    // without regard to case, and the entry's own name counts as taken unless it is given letter
    // for letter.
    const Case cases[] = {
        { "an entry of another list", stranger, "Dawn", false, 273, "Noon" },
        { "an empty name", morning, "", false, 274, "Morning" },
        { "its own name", morning, "Morning", true, -1, "Morning" },
        { "its own name in other letters", morning, "MORNING", false, 279, "Morning" },
        { "another entry's name", morning, "evening", false, 279, "Morning" },
        { "a free name", morning, "Dawn", true, -1, "Dawn" },
    };
    for (const Case& c : cases)
    {
        // The message is set anew for each case, so that a success that leaves it alone can be
        // told from one that writes to it.
        juce::String message("before");
        EXPECT_EQ(list->XrenameScheduleObjectName(c.entry, c.name, message), c.result) << c.what;
        EXPECT_EQ(message, c.message < 0 ? juce::String("before") : XLiteral::XgetString(static_cast<XLiteralID>(c.message)))
            << c.what;
        EXPECT_EQ(c.entry->XgetComponentName(), c.nameAfter) << c.what;
    }
    // The old name was given back, the new one is taken.
    EXPECT_EQ(list->XobtainAvailableName("Morning"), "Morning");
    // "Dawn" is now in use, and "dawn" differs in case alone, so a different name must be offered.
    EXPECT_NE(list->XobtainAvailableName("dawn"), "dawn");
}

// Membership is decided by the list that is asked. An entry of the same class in another list is
// refused and stays where it is.
TEST_F(ProjectScheduleListTest, OnlyAnEntryOfTheListIsRemoved)
{
    auto* morning = add(*list, "Morning", 3, 1709623800000);
    auto other = make<XProjectScheduleContainer>(130017);
    auto* stranger = add(*other, "Noon", 5, 1709640000000);

    juce::String message;
    EXPECT_FALSE(list->XremoveScheduleItem(stranger, message));
    EXPECT_EQ(message, XLiteral::XgetString(static_cast<XLiteralID>(278)));
    // A null entry takes the same refusal path and must not be dereferenced.
    EXPECT_FALSE(list->XremoveScheduleItem(nullptr, message));
    EXPECT_EQ(list->XgetNumberOfChild(), 1);
    EXPECT_EQ(other->XgetNumberOfChild(), 1);

    // The message is reset to a marker because success must leave it untouched.
    message = "kept";
    // After this call the test does not use the entry's pointer again and asks the list alone.
    EXPECT_TRUE(list->XremoveScheduleItem(morning, message));
    EXPECT_EQ(message, "kept");
    EXPECT_EQ(list->XgetNumberOfChild(), 0);
    // The name comes back unchanged, which shows that removal also frees it for a new entry.
    EXPECT_EQ(list->XobtainAvailableName("Morning"), "Morning");
}

// The entries are added as b, C, a, an order that neither sort yields, so a hand-out in child
// order would fail both comparisons.
TEST_F(ProjectScheduleListTest, TheListIsHandedOutByNameOrByStartAddedToWhatTheArrayHolds)
{
    add(*list, "b", 1, 3000);
    add(*list, "C", 2, 1000);
    add(*list, "a", 3, 2000);

    juce::Array<XProjectScheduleComponent*> byName;
    list->XfillScheduleList(byName, true);
    // By character code: capitals first.
    EXPECT_EQ(names(byName), (std::vector<juce::String> { "C", "a", "b" }));

    juce::Array<XProjectScheduleComponent*> byDate;
    // The starts are 1000 for C, 2000 for a and 3000 for b, so the earliest comes first.
    list->XfillScheduleList(byDate, false);
    EXPECT_EQ(names(byDate), (std::vector<juce::String> { "C", "a", "b" }));
    // The array is not cleared by the call: 3 entries plus 3 more make 6. C (1000) is still at the
    // front and b (3000) at the back, hence the -1 below.
    list->XfillScheduleList(byDate, false);
    EXPECT_EQ(byDate.size(), 6);
    EXPECT_EQ(XScheduleDateComparator::compareElements(byDate[0], byDate[5]), -1);
    EXPECT_EQ(XScheduleNameComparator::compareElements(byName[2], byName[0]), 1);
    // A null on either side compares as equal, so the comparators never read through it.
    EXPECT_EQ(XScheduleNameComparator::compareElements(nullptr, byName[0]), 0);
    EXPECT_EQ(XScheduleDateComparator::compareElements(byDate[0], nullptr), 0);
}

TEST_F(ProjectScheduleListTest, TheCompileWritesTheSchedulerFileInTheSettingsFolderWithItsHash)
{
    TempFolder settings;
    XSystemSetting* setting = XSystemSetting::XgetInstance();
    // The settings object is shared by the whole process, so its folder is remembered here and put
    // back at the end of the test.
    const juce::String previous = setting->m_settingsFolder;
    setting->m_settingsFolder = settings.path();
    // The file holds local dates, so the zone is pinned before a start is built or written.
    // Otherwise the expected text would depend on the machine.
    const PinnedZone zone(C_zoneEast);

    const juce::File file = settings.child("systemScheduler.conf");
    // The hash starts with a marker, which shows that the compile replaces it rather than leaving
    // it.
    juce::String hash("stale"), message;
    OrvaneResultStatus status = OrvaneResultStatus_None;
    ASSERT_TRUE(list->XcompileScheduler(hash, status, message));
    const std::string empty = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<ORVANE>\n<SCHEDULE_LIST>\n</SCHEDULE_LIST>\n</ORVANE>";
    EXPECT_EQ(readText(file), empty);
    // The hash covers the exact bytes of the file, so a final line feed would change it.
    EXPECT_EQ(hash, juce::MD5(empty.data(), empty.size()).toHexString());

    // juce::Time counts months from zero, so 2 is March and the line reads 2021-03-05.
    add(*list, "Morning", 3, juce::Time(2021, 2, 5, 8, 5, 0, 0, true).toMilliseconds());
    juce::String again;
    ASSERT_TRUE(list->XcompileScheduler(again, status, message));
    EXPECT_THAT(readText(file), testing::HasSubstr("<SCHEDULE TYPE=\"Weekly\" PRESET=\"3\" START_DATE=\"2021-03-05\""));
    EXPECT_NE(again, hash);
    juce::String third;
    // Compiling an unchanged list must give the same hash, so nothing that varies between runs,
    // such as the current time, may enter the file.
    ASSERT_TRUE(list->XcompileScheduler(third, status, message));
    EXPECT_EQ(third, again);
    EXPECT_EQ(status, OrvaneResultStatus_None);
    EXPECT_EQ(message, "");

    // An entry that cannot be written fails the compile and leaves no file behind.
    auto* broken = add(*list, "Broken", 1, 0);
    // The type 9 is brought in through the attributes, which keep a number outside the known
    // types. The refusal then comes from the compile and not from loading.
    const auto element = parsed("<SCHEDULE_OBJECT DEF_ID=\"78103\" NAME=\"Broken\" PRESET_ID=\"1\" TYPE=\"9\"/>");
    ASSERT_TRUE(broken->XloadXMLAttribute(element.get()));
    // The file of the earlier compile still exists at this point, so its absence below shows that
    // the failure removed it.
    EXPECT_FALSE(list->XcompileScheduler(hash, status, message));
    EXPECT_EQ(status, OrvaneResultStatus_Error);
    // The message was empty, so it now equals the bare constant. Text already in it would have
    // stayed in front, followed by a line feed.
    EXPECT_EQ(message, XProjectConfigFiles::C_errorMessage);
    EXPECT_EQ(hash, "");
    EXPECT_FALSE(file.exists());

    setting->m_settingsFolder = previous;
}

// The result is false, yet the panel type is still filled in. It starts at 0 so that the 3 can
// come from nowhere but the call.
TEST_F(ProjectScheduleListTest, TheEditorIsNoneThisSystemBuilds)
{
    OrvaneEditingPanelType type = static_cast<OrvaneEditingPanelType>(0);
    juce::Array<XBaseObject*> editors;
    EXPECT_FALSE(list->XcreateObjectEditor(nullptr, type, editors));
    EXPECT_EQ(type, static_cast<OrvaneEditingPanelType>(3));
    EXPECT_TRUE(editors.isEmpty());
}

TEST_F(ProjectScheduleListTest, AnEmptyListCompilesToTheSameFileTwiceAndAFailedCompileLeavesNoOldFile)
{
    TempFolder settings;
    XSystemSetting* setting = XSystemSetting::XgetInstance();
    const juce::String previous = setting->m_settingsFolder;
    setting->m_settingsFolder = settings.path();
    const juce::File file = settings.child("systemScheduler.conf");

    juce::String first, second, message;
    OrvaneResultStatus status = OrvaneResultStatus_None;
    ASSERT_TRUE(list->XcompileScheduler(first, status, message));
    const juce::String once = file.loadFileAsString();
    ASSERT_TRUE(list->XcompileScheduler(second, status, message));
    EXPECT_EQ(file.loadFileAsString(), once);
    // The five lines are the declaration, two opening tags and two closing tags.
    EXPECT_EQ(juce::StringArray::fromLines(once).size(), 5);
    EXPECT_FALSE(once.endsWithChar('\n'));
    EXPECT_EQ(second, first);
    // The length is counted in UTF-8 bytes, not characters, because the hash is taken over the
    // bytes on disk.
    EXPECT_EQ(first, juce::MD5(once.toRawUTF8(), once.getNumBytesAsUTF8()).toHexString());

    // A compile that fails must not leave the earlier file for the device to receive.
    auto* broken = add(*list, "Broken", 1, 0);
    const auto element = parsed("<SCHEDULE_OBJECT DEF_ID=\"78103\" NAME=\"Broken\" PRESET_ID=\"1\" TYPE=\"9\"/>");
    ASSERT_TRUE(broken->XloadXMLAttribute(element.get()));
    juce::String hash("stale");
    // The list compiled twice before the bad entry came in, so this failure meets an existing,
    // valid file.
    EXPECT_FALSE(list->XcompileScheduler(hash, status, message));
    EXPECT_EQ(status, OrvaneResultStatus_Error);
    EXPECT_TRUE(hash.isEmpty());
    EXPECT_FALSE(file.exists());

    setting->m_settingsFolder = previous;
}

TEST_F(ProjectScheduleListTest, ASchedulerFileThatCannotBeMadeIsLoggedByTheCompile)
{
    // A plain file stands where a folder is expected. This makes creation fail whatever rights the
    // test runs with, which removing write permission would not do for a superuser.
    TempFolder settings;
    // The settings folder is a plain file: nothing can be made inside it.
    const juce::File blocker = settings.child("settings");
    ASSERT_TRUE(blocker.replaceWithText("not a folder"));
    XSystemSetting* setting = XSystemSetting::XgetInstance();
    const juce::String previous = setting->m_settingsFolder;
    setting->m_settingsFolder = blocker.getFullPathName();

    juce::String hash("stale"), message;
    OrvaneResultStatus status = OrvaneResultStatus_None;
    // Starts as true so that the false checked below must come from the call inside the lambda.
    bool compiled = true;
    const auto lines = capturedLog([&] { compiled = list->XcompileScheduler(hash, status, message); });
    EXPECT_FALSE(compiled);
    EXPECT_TRUE(hash.isEmpty());
    // The line carries the compile's own name. The file writer, when called directly, logs the
    // same failure under its name.
    EXPECT_TRUE(containsMessage(lines, "XProjectScheduleContainer::XcompileScheduler: Cannot create config files. Scheduler NOT saved!"));
    // The failed attempt must not replace or empty the file that stood in the way.
    EXPECT_EQ(blocker.loadFileAsString(), "not a folder");

    setting->m_settingsFolder = previous;
}
