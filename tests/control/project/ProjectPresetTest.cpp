// The project's presets: an entry's element and its defaults, and the list that numbers and
// names them (refusals, the name table, the option lists, the listeners, its element).
#include "../model/ModelTestSupport.h"

#include "project/XProjectObjects.h"
#include "project/XProjectPresetContainer.h"

#include <gmock/gmock.h>

using namespace dravik::test;

namespace
{
// Registers the engine's object kinds before making the container, so each test starts with a list
// that holds no presets. Definition 78100 is used for lists and 78101 for entries throughout the
// tests.
class ProjectPresetTest : public LogCaptureTest
{
protected:
    ProjectPresetTest()
    {
        XregisterEngineObjects();
        list = make<XProjectPresetContainer>(78100);
    }

    // A failed load is reported together with its text but does not end the test: gtest's fatal
    // ASSERT macros need a function returning void, so this one uses EXPECT and still hands back
    // the entry. The parsed element dies on return, so the entry has to hold its own values by
    // then.
    std::unique_ptr<XProjectPreset> entryFrom(const std::string& text)
    {
        auto entry = make<XProjectPreset>(78101);
        const auto element = parsed(text);
        EXPECT_TRUE(entry->XloadXML(element.get())) << text;
        return entry;
    }

    // The text begins with a newline, which is why the expected strings in this file do too.
    static std::string written(XBaseObject& object)
    {
        return writtenBy([&](juce::FileOutputStream* stream) { return object.XupdateXML(stream, true, true, true); }).text;
    }

    std::vector<std::string> names() const
    {
        std::vector<std::string> result;
        for (const auto& name : list->XgetpresetOptionNameList())
            result.push_back(name.toStdString());
        return result;
    }

    // The begin and end come from two separate calls, so they form a valid range only while the
    // getter hands out the same list both times.
    std::vector<int> values() const
    {
        return { list->XgetpresetOptionIDList().begin(), list->XgetpresetOptionIDList().end() };
    }

    std::unique_ptr<XProjectPresetContainer> list;
};

// Several listeners write into one shared calls vector, which makes the order between them
// visible, while sources stays private to each. The vector is held by reference and has to outlive
// the listener.
class RecordingPresetListener : public XProjectPresetContainerListener
{
public:
    RecordingPresetListener(std::vector<std::string>& calls, std::string name) : calls(calls), name(std::move(name)) {}
    void XpresetModified(XBaseObject* source) override
    {
        // Recorded before any leaving, so the call in which a listener takes itself out is still
        // counted.
        calls.push_back(name);
        sources.push_back(source);
        if (leaveOnCall != nullptr)
            leaveOnCall->XremoveProjectPresetModifiedListener(this);
    }

    std::vector<std::string>& calls;
    std::string name;
    std::vector<XBaseObject*> sources;
    // Null means stay registered. When set, the listener removes itself in the middle of the
    // notification, which the list has to survive.
    XProjectPresetContainer* leaveOnCall = nullptr;
};
} // namespace

// ---- The entry --------------------------------------------------------------------------------------

struct EntryCase
{
    // Becomes the suffix of the gtest name, so it must be unique within the suite and free of
    // spaces and punctuation.
    const char* name;
    const char* element;
    unsigned short id;
    const char* presetName;
    bool mute;
    // The full text expected after reading element and writing it again. It differs from element
    // where reading normalises a value, such as NOMUTE "true" turning into "FALSE".
    const char* written;
};

class PresetEntry : public ProjectPresetTest, public testing::WithParamInterface<EntryCase>
{
};

TEST_P(PresetEntry, ReadsItsAttributesAndWritesThemBack)
{
    const EntryCase& c = GetParam();
    auto entry = entryFrom(c.element);
    EXPECT_EQ(entry->XgetPresetID(), c.id);
    EXPECT_EQ(entry->XgetPresetName(), juce::String::fromUTF8(c.presetName));
    EXPECT_EQ(entry->XgetPresetMuteAction(), c.mute);
    EXPECT_EQ(written(*entry), c.written);
}

// COMP_ID is written only in the case that supplies it. In "noID" the name and flag are still read
// into memory; only writing drops them, so the getters and the written text disagree on purpose.
INSTANTIATE_TEST_SUITE_P(
    Cases, PresetEntry,
    testing::Values(
        EntryCase { "full", R"(<PROJECT_PRESET DEF_ID="78101" COMP_ID="2" ID="7" NAME="Evening" NOMUTE="TRUE"/>)", 7, "Evening",
                    true, "\n<PROJECT_PRESET DEF_ID=\"78101\" COMP_ID=\"2\" ID=\"7\" NAME=\"Evening\" NOMUTE=\"TRUE\">\n</PROJECT_PRESET>" },
        // Only exactly "TRUE" is true.
        EntryCase { "lowerCaseTrue", R"(<PROJECT_PRESET DEF_ID="78101" ID="3" NAME="A" NOMUTE="true"/>)", 3, "A", false,
                    "\n<PROJECT_PRESET DEF_ID=\"78101\" ID=\"3\" NAME=\"A\" NOMUTE=\"FALSE\">\n</PROJECT_PRESET>" },
        EntryCase { "capitalTrue", R"(<PROJECT_PRESET DEF_ID="78101" ID="3" NAME="A" NOMUTE="True"/>)", 3, "A", false,
                    "\n<PROJECT_PRESET DEF_ID=\"78101\" ID=\"3\" NAME=\"A\" NOMUTE=\"FALSE\">\n</PROJECT_PRESET>" },
        // Without ID the entry is "no preset": it writes none of its own attributes.
        EntryCase { "noID", R"(<PROJECT_PRESET DEF_ID="78101" NAME="Lost" NOMUTE="TRUE"/>)", 200, "Lost", true,
                    "\n<PROJECT_PRESET DEF_ID=\"78101\">\n</PROJECT_PRESET>" },
        EntryCase { "escaped", R"(<PROJECT_PRESET DEF_ID="78101" ID="0" NAME="a&lt;b&amp;c&quot;" NOMUTE="FALSE"/>)", 0,
                    "a<b&c\"", false,
                    "\n<PROJECT_PRESET DEF_ID=\"78101\" ID=\"0\" NAME=\"a&lt;b&amp;c&quot;\" NOMUTE=\"FALSE\">\n</PROJECT_PRESET>" }),
    [](const testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.name); });

// A fresh entry has 1000, unlike an element without ID, which reads as 200. The difference matters
// when writing: 1000 is written like an ordinary number with name and flag, while 200 suppresses
// all three. The flag also starts true here, although a missing NOMUTE reads as false.
TEST_F(ProjectPresetTest, ANewEntryIsUnnumberedWithAnEmptyNameAndMutes)
{
    auto entry = make<XProjectPreset>(78101);
    EXPECT_EQ(written(*entry), "\n<PROJECT_PRESET DEF_ID=\"78101\" ID=\"1000\" NAME=\"\" NOMUTE=\"TRUE\">\n</PROJECT_PRESET>");
}

TEST_F(ProjectPresetTest, AnEntryNumberedNoPresetReadsBackWithTheDefaults)
{
    auto entry = entryFrom(R"(<PROJECT_PRESET DEF_ID="78101" ID="200" NAME="x" NOMUTE="TRUE"/>)");
    // Number 200 leaves only DEF_ID in the text, so "x" and TRUE are lost here and the second
    // entry shows what absent attributes read as. The substr drops the leading newline.
    auto again = entryFrom(written(*entry).substr(1));
    EXPECT_EQ(again->XgetPresetID(), 200);
    EXPECT_EQ(again->XgetPresetName(), "");
    EXPECT_FALSE(again->XgetPresetMuteAction());
}

TEST_F(ProjectPresetTest, CloneCopiesNumberNameAndFlagAndRefusesAnotherKind)
{
    auto entry = entryFrom(R"(<PROJECT_PRESET DEF_ID="78101" ID="9" NAME="Nine" NOMUTE="FALSE"/>)");
    // The target starts as 1000, empty and true, so 9, "Nine" and false each prove that their
    // field was copied.
    auto copy = make<XProjectPreset>(78101);
    entry->XobjectClone(copy.get(), true);
    EXPECT_EQ(copy->XgetPresetID(), 9);
    EXPECT_EQ(copy->XgetPresetName(), "Nine");
    EXPECT_FALSE(copy->XgetPresetMuteAction());

    // A container is not an entry, so the clone call reports the mismatch in the log instead of
    // casting blindly.
    auto other = make<XProjectPresetContainer>(78100);
    const auto lines = capturedLog([&] { entry->XobjectClone(other.get(), true); });
    EXPECT_TRUE(containsMessage(lines, "XProjectPreset::XobjectClone: Invalid object type!"));
}

TEST_F(ProjectPresetTest, EntriesSortByNumber)
{
    juce::OwnedArray<XProjectPreset> entries;
    // The same name everywhere leaves the number as the only thing to sort by. With 5 and 17 the
    // order must be numeric, since as text "17" would come before "5". The release passes
    // ownership to the OwnedArray, which deletes the entries.
    for (const char* id : { "5", "0", "17" })
        entries.add(entryFrom(std::string(R"(<PROJECT_PRESET DEF_ID="78101" NAME="p" ID=")") + id + "\"/>").release());
    XProjectPresetIDOrderComparator comparator;
    entries.sort(comparator);
    EXPECT_EQ(entries[0]->XgetPresetID(), 0);
    EXPECT_EQ(entries[1]->XgetPresetID(), 5);
    EXPECT_EQ(entries[2]->XgetPresetID(), 17);
    // A null element compares as equal instead of being dereferenced.
    EXPECT_EQ(XProjectPresetIDOrderComparator::compareElements(nullptr, entries[0]), 0);
}

// ---- The list ----------------------------------------------------------------------------------------

struct AddCase
{
    const char* name;
    // Narrowed to unsigned short at the call, so a case value has to lie within 0 to 65535 to
    // arrive unchanged.
    int id;
    const char* presetName;
    bool added;
    // An empty string means that the log must stay empty, not merely that no message is checked.
    const char* logged;
};

class PresetAdd : public ProjectPresetTest, public testing::WithParamInterface<AddCase>
{
};

TEST_P(PresetAdd, RefusesWhatTheListCannotHold)
{
    const AddCase& c = GetParam();
    // The "sameName" and "sameNumber" cases collide with this entry, so its number 4 and name
    // "Taken" must match what the table of cases expects.
    ASSERT_TRUE(list->XaddProjectPresetData(4, "Taken", true));
    const int before = list->XgetNumberOfChild();
    bool added = false;
    const auto lines = capturedLog([&] { added = list->XaddProjectPresetData(static_cast<unsigned short>(c.id), c.presetName, false); });
    EXPECT_EQ(added, c.added);
    EXPECT_EQ(list->XgetNumberOfChild(), before + (c.added ? 1 : 0));
    if (c.logged[0] != 0)
        EXPECT_TRUE(containsMessage(lines, c.logged)) << c.logged;
    else
        EXPECT_TRUE(lines.empty());
    // The name table is indexed by the preset number itself, not by child position.
    if (c.added)
        EXPECT_EQ(*list->XgetPresetNamePointers()[static_cast<size_t>(c.id)], juce::String(c.presetName));
}

// Valid numbers run from 0 to 199. Both 200 and 1000 are refused because they stand for having no
// preset. The refusals for a bad name use the free number 5, so the name is the only possible
// cause.
INSTANTIATE_TEST_SUITE_P(
    Cases, PresetAdd,
    testing::Values(AddCase { "first", 0, "Zero", true, "" }, AddCase { "last", 199, "Last", true, "" },
                    AddCase { "noPreset", 200, "X", false, "XProjectPresetContainer::XaddProjectPresetData: Invalid preset ID:200" },
                    AddCase { "none", 1000, "X", false, "XProjectPresetContainer::XaddProjectPresetData: Invalid preset ID:1000" },
                    AddCase { "emptyName", 5, "", false,
                              "XProjectPresetContainer::XaddProjectPresetData: Preset name cannot be empty string." },
                    AddCase { "sameName", 5, "Taken", false, "XProjectPresetContainer::XaddProjectPresetData: Duplicate ID or name" },
                    AddCase { "sameNumber", 4, "Other", false, "XProjectPresetContainer::XaddProjectPresetData: Duplicate ID or name" },
                    // Names are compared with case.
                    AddCase { "otherCase", 5, "TAKEN", true, "" }),
    [](const testing::TestParamInfo<AddCase>& info) { return std::string(info.param.name); });

// The first option is always there: 200 gives 201. Entries follow in the order they were added, so
// 4 then 2 gives 5 then 3, unsorted. With this offset preset 0 would become 1, which suits JUCE's
// ComboBox, where an item ID may not be 0.
TEST_F(ProjectPresetTest, OptionsFollowChildOrderWithValuesOneAboveTheNumber)
{
    EXPECT_THAT(names(), testing::ElementsAre("Last Power Off Value"));
    EXPECT_THAT(values(), testing::ElementsAre(201));

    ASSERT_TRUE(list->XaddProjectPresetData(4, "A", true));
    ASSERT_TRUE(list->XaddProjectPresetData(2, "B", true));
    EXPECT_THAT(names(), testing::ElementsAre("Last Power Off Value", "A", "B"));
    EXPECT_THAT(values(), testing::ElementsAre(201, 5, 3));

    // A rename is accepted unchecked, and shows in the table without touching it.
    ASSERT_TRUE(list->XmodifyProjectPresetName(4, "B"));
    EXPECT_THAT(names(), testing::ElementsAre("Last Power Off Value", "B", "B"));
    EXPECT_EQ(*list->XgetPresetNamePointers()[4], "B");
    // Renaming takes an empty name that adding would refuse, and the slot stays non-null. A null
    // slot and an empty name are therefore different states.
    ASSERT_TRUE(list->XmodifyProjectPresetName(4, ""));
    EXPECT_EQ(*list->XgetPresetNamePointers()[4], "");

    ASSERT_TRUE(list->XremoveProjectPresetData(2));
    EXPECT_THAT(values(), testing::ElementsAre(201, 5));
    // The slot is a pointer to a name, so it has to be cleared together with the entry.
    EXPECT_EQ(list->XgetPresetNamePointers()[2], nullptr);
}

TEST_F(ProjectPresetTest, NamesAndNumbersOfTheSpecialPresets)
{
    ASSERT_TRUE(list->XaddProjectPresetData(3, "Last Power Off Value", true));
    // 200 and 1000 share one label, so going from number to name and back does not keep the
    // number: 200 gives the label, and the label gives 1000.
    EXPECT_EQ(list->XgetPresetName(200), "Last Power Off Value");
    EXPECT_EQ(list->XgetPresetName(1000), "Last Power Off Value");
    EXPECT_EQ(list->XgetPresetName(3), "Last Power Off Value");
    // The label wins over an entry of that name; an unknown name is no preset.
    EXPECT_EQ(list->XgetPresetIDByName("Last Power Off Value"), 1000);
    // The result is the same as for the label, so a caller cannot tell an unknown name from "no
    // preset" by the number alone.
    EXPECT_EQ(list->XgetPresetIDByName("nobody"), 1000);

    juce::String name;
    const auto lines = capturedLog([&] { name = list->XgetPresetName(5); });
    EXPECT_EQ(name, "Invalid Preset");
    EXPECT_TRUE(containsMessage(lines, "XProjectPresetContainer::XgetPresetName: Cannot locate preset:5"));
}

// Each call returns false and logs under its own method name, so the three messages can be told
// apart.
TEST_F(ProjectPresetTest, ChangesOfAMissingPresetAreRefusedAndLogged)
{
    const auto lines = capturedLog([&] {
        EXPECT_FALSE(list->XremoveProjectPresetData(8));
        EXPECT_FALSE(list->XmodifyProjectPresetName(8, "x"));
        EXPECT_FALSE(list->XsetProjectPresetMuteOnAction(8, true));
    });
    EXPECT_TRUE(containsMessage(lines, "XProjectPresetContainer::XremoveProjectPresetData: Cannot locate preset:8"));
    EXPECT_TRUE(containsMessage(lines, "XProjectPresetContainer::XmodifyProjectPresetName: Cannot locate preset:8"));
    EXPECT_TRUE(containsMessage(lines, "XProjectPresetContainer::XsetProjectPresetMuteOnAction: Cannot locate preset:8"));
}

TEST_F(ProjectPresetTest, ListenersHearEveryChangeNewestFirstOnceEach)
{
    std::vector<std::string> calls;
    RecordingPresetListener first(calls, "first"), second(calls, "second");
    list->XaddProjectPresetModifiedListener(&first);
    list->XaddProjectPresetModifiedListener(&second);
    // Registering again is ignored and does not move the listener to the newest place; otherwise
    // "first" would be called twice or ahead of "second".
    list->XaddProjectPresetModifiedListener(&first);

    ASSERT_TRUE(list->XaddProjectPresetData(1, "One", true));
    EXPECT_THAT(calls, testing::ElementsAre("second", "first"));
    ASSERT_TRUE(list->XsetProjectPresetMuteOnAction(1, false));
    EXPECT_FALSE(list->XgetProjectPreset(1)->XgetPresetMuteAction());
    ASSERT_TRUE(list->XmodifyProjectPresetName(1, "Uno"));
    ASSERT_TRUE(list->XremoveProjectPresetData(1));
    // Four accepted changes (add, mute, rename, remove) times two listeners make eight calls.
    EXPECT_EQ(calls.size(), 8u);
    // The source is the list, not the entry that changed, so a listener has to find out for itself
    // what is different.
    EXPECT_EQ(first.sources.front(), static_cast<XBaseObject*>(list.get()));

    // A refused change tells nobody; a listener may leave from within its call.
    calls.clear();
    capturedLog([&] { EXPECT_FALSE(list->XaddProjectPresetData(300, "x", true)); });
    EXPECT_TRUE(calls.empty());
    // Adding "Two" calls second, which leaves, and then still reaches first. Adding "Three" calls
    // first alone, which gives second, first, first.
    second.leaveOnCall = list.get();
    ASSERT_TRUE(list->XaddProjectPresetData(2, "Two", true));
    ASSERT_TRUE(list->XaddProjectPresetData(3, "Three", true));
    EXPECT_THAT(calls, testing::ElementsAre("second", "first", "first"));
    // The listeners are locals while the list belongs to the fixture, so any that is still
    // registered has to leave before the test ends.
    list->XremoveProjectPresetModifiedListener(&first);
}

TEST_F(ProjectPresetTest, LastAppliedOfflineMarksModifiedOnlyWhenItChanges)
{
    EXPECT_EQ(list->XgetLastAppliedOnlinePreset(), 1000);
    EXPECT_EQ(list->XgetLastAppliedOfflinePreset(), 1000);
    // Gives a known starting point, so that a later modified state can only come from the setters
    // below.
    list->XsetModifiedState(false);
    list->XsetLastAppliedOfflinePreset(1000);
    // The online preset really changes here, from 1000 to 4, yet the list stays unmodified. Only
    // the offline one counts as a change to the project.
    list->XsetLastAppliedOnlinePreset(4);
    EXPECT_FALSE(list->XisModified());
    list->XsetLastAppliedOfflinePreset(5);
    EXPECT_TRUE(list->XisModified());
    EXPECT_EQ(list->XgetLastAppliedOfflinePreset(), 5);
    EXPECT_EQ(list->XgetLastAppliedOnlinePreset(), 4);
}

TEST_F(ProjectPresetTest, PastesOnlyWithItsBit)
{
    EXPECT_TRUE(list->XallowComponentPaste(4));
    // The argument is read as a bit mask: setting every bit except this one is still refused.
    EXPECT_FALSE(list->XallowComponentPaste(~4u));
}

// Loading is more lenient than adding. Entries that XaddProjectPresetData would refuse still
// become children and options, and only the name table leaves them out. So all four children show
// up in the options, 250 as 251 and both sixes as 7.
TEST_F(ProjectPresetTest, ALoadedListKeepsInvalidEntriesOutOfTheTableAndTheLaterOfTwoNumbers)
{
    const auto element = parsed(R"(<PROJECT_PRESET_LIST DEF_ID="78100">
        <PROJECT_PRESET DEF_ID="78101" ID="250" NAME="Far" NOMUTE="TRUE"/>
        <PROJECT_PRESET DEF_ID="78101" ID="6" NAME="Early" NOMUTE="TRUE"/>
        <PROJECT_PRESET DEF_ID="78101" ID="6" NAME="Late" NOMUTE="FALSE"/>
        <PROJECT_PRESET DEF_ID="78101" ID="7" NAME="" NOMUTE="FALSE"/></PROJECT_PRESET_LIST>)");
    std::vector<std::string> calls;
    RecordingPresetListener listener(calls, "listener");
    list->XaddProjectPresetModifiedListener(&listener);
    bool loaded = false;
    const auto lines = capturedLog([&] { loaded = list->XloadXML(element.get()); });
    ASSERT_TRUE(loaded);
    // Loading adds children without notifying listeners, so whoever loads a list has to refresh
    // its views separately.
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(containsMessage(lines, "XProjectPresetContainer::XaddChild: Invalid preset ID or name"));
    EXPECT_EQ(list->XgetNumberOfChild(), 4);
    // A file without the attributes reads them as "no preset".
    EXPECT_EQ(list->XgetLastAppliedOnlinePreset(), 200);
    // A list that was never loaded reports 1000 here instead, so code that checks for "no preset"
    // has to accept both numbers.
    EXPECT_EQ(list->XgetLastAppliedOfflinePreset(), 200);
    EXPECT_EQ(*list->XgetPresetNamePointers()[6], "Late");
    EXPECT_EQ(list->XgetPresetNamePointers()[7], nullptr);
    EXPECT_THAT(values(), testing::ElementsAre(201, 251, 7, 7, 8));

    // The entry numbered 250 cannot be removed; removing either 6 clears its table place.
    auto* far = list->XgetProjectPreset(250);
    const auto removal = capturedLog([&] { list->XremoveChild(far); });
    EXPECT_TRUE(containsMessage(removal, "XProjectPresetContainer::XremoveChild: Invalid preset ID"));
    EXPECT_EQ(list->XgetProjectPreset(250), far);
    // The lookup finds the first child with the number, which is "Early". After its removal the
    // same lookup finds "Late", still a child but without a place in the table.
    list->XremoveChild(list->XgetProjectPreset(6));
    EXPECT_EQ(list->XgetPresetNamePointers()[6], nullptr);
    EXPECT_EQ(list->XgetProjectPreset(6)->XgetPresetName(), "Late");
    list->XremoveProjectPresetModifiedListener(&listener);
}

TEST_F(ProjectPresetTest, TheListElementReadsBackToTheSameText)
{
    ASSERT_TRUE(list->XaddProjectPresetData(12, "Morning & \"noon\"", true));
    // Added after 12 although its number is lower, so the text comparison at the end also shows
    // that reading keeps the child order.
    ASSERT_TRUE(list->XaddProjectPresetData(3, "Night", false));
    list->XsetLastAppliedOnlinePreset(12);
    list->XsetLastAppliedOfflinePreset(3);
    const std::string text = written(*list);
    EXPECT_THAT(text, testing::StartsWith("\n<PROJECT_PRESET_LIST DEF_ID=\"78100\""));
    EXPECT_THAT(text, testing::HasSubstr(" LAST_ONLINE=\"12\" LAST_OFFLINE=\"3\">"));
    EXPECT_THAT(text, testing::HasSubstr("NAME=\"Morning &amp; &quot;noon&quot;\""));
    EXPECT_THAT(text, testing::EndsWith("\n</PROJECT_PRESET_LIST>"));

    auto again = make<XProjectPresetContainer>(78100);
    const auto element = parsed(text);
    ASSERT_TRUE(again->XloadXML(element.get()));
    EXPECT_EQ(again->XgetPresetName(12), "Morning & \"noon\"");
    EXPECT_FALSE(again->XgetProjectPreset(3)->XgetPresetMuteAction());
    // Comparing the whole text covers every attribute that gets written, including those without a
    // check of their own above.
    EXPECT_EQ(written(*again), text);
}

namespace
{
/** A listener that, when told, takes another listener out of the list. */
class DismissingPresetListener : public XProjectPresetContainerListener
{
public:
    // Keeps references only, so the list and the other listener must outlive this one.
    DismissingPresetListener(std::vector<std::string>& calls, XProjectPresetContainer& list, XProjectPresetContainerListener& other)
        : calls(calls), list(list), other(other)
    {
    }
    void XpresetModified(XBaseObject*) override
    {
        calls.push_back("dismissing");
        // Runs on every call, so from the second change on it removes a listener that has already
        // gone, which has to be harmless.
        list.XremoveProjectPresetModifiedListener(&other);
    }

    std::vector<std::string>& calls;
    XProjectPresetContainer& list;
    XProjectPresetContainerListener& other;
};
} // namespace

// Notification runs from newest to oldest, so the removal hits a listener whose turn is still to
// come. In an array of oldest, middle and newest, taking out index 0 moves newest from 2 to 1, and
// a loop that simply counted down would call it a second time.
TEST_F(ProjectPresetTest, AListenerTakenOutByAnotherDuringTheCallIsNotToldAndNobodyIsToldTwice)
{
    std::vector<std::string> calls;
    RecordingPresetListener oldest(calls, "oldest"), middle(calls, "middle");
    DismissingPresetListener newest(calls, *list, oldest);
    list->XaddProjectPresetModifiedListener(&oldest);
    list->XaddProjectPresetModifiedListener(&middle);
    list->XaddProjectPresetModifiedListener(&newest);

    ASSERT_TRUE(list->XaddProjectPresetData(1, "One", true));
    EXPECT_THAT(calls, testing::ElementsAre("dismissing", "middle"));

    calls.clear();
    ASSERT_TRUE(list->XmodifyProjectPresetName(1, "Uno"));
    EXPECT_THAT(calls, testing::ElementsAre("dismissing", "middle"));
    // The oldest was already taken out during the first change, so only these two are left to
    // remove before the locals go away.
    list->XremoveProjectPresetModifiedListener(&newest);
    list->XremoveProjectPresetModifiedListener(&middle);
}
