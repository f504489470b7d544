// The third-party control list: the check before a parameter is added, removal and renames by
// parameter with their messages, the devices resolved before a compile, the entries handed out
// by device or by name, and the list's element.
#include "../model/ModelTestSupport.h"

#include "project/XProjectObjects.h"
#include "project/XProjectThirdPartyControlContainer.h"

#include <gmock/gmock.h>

using namespace dravik::test;

namespace
{
// The tests compare these texts whole, so a change of even one comma in what the list reports
// fails them.
const juce::String C_unsupported("Control parameter not supported by 3rd party control protocol.");
const juce::String C_exists("Control parameter already exists.");
const juce::String C_notDeleted("Error deleting control object. Object NOT found.");
const juce::String C_notFound("Cannot rename control object. Object NOT found.");
const juce::String C_empty("Control object name cannot be empty. Please retry.");
const juce::String C_used("Control object name has already been used. Please select a different name.");

/** Parameter p of the gain module 12 on the project's device. */
XDSPOrvaneParameterID parameter(unsigned short device, unsigned char p, unsigned char moduleType = 3)
{
    XDSPOrvaneParameterID id;
    id.XsetDSPDeviceType(OrvaneDSPType_Dravik);
    id.XsetDeviceProjectPermID(device);
    id.XsetModuleDefinitionName(juce::String("Gain"));
    id.XsetModulePermID(12);
    // The default type 3 is one the check before an add accepts, and type 1 is refused there as
    // unsupported.
    id.XsetDSPModType(moduleType);
    id.XsetDSPChannelID(1);
    id.XsetDSPAuxID(0);
    id.XsetDSPParamID(p);
    return id;
}

class ProjectThirdPartyControlListTest : public LogCaptureTest
{
protected:
    ProjectThirdPartyControlListTest()
    {
        XregisterEngineObjects();
        list = make<XProjectThirdPartyControlContainer>(130016);
    }

    // Adds an entry the way a file does, without the check, so a test can build duplicates. The
    // unique_ptr gives the entry up and the list takes it over, so the returned pointer is good
    // only while the entry stays in the list.
    XProjectThirdPartyControlComponent* add(const juce::String& name, const XDSPOrvaneParameterID& id)
    {
        auto* entry = make<XProjectThirdPartyControlComponent>(78105, list.get()).release();
        entry->XsetName(name);
        // Callers mostly pass a temporary that is gone once add returns, so the tests rely on the
        // entry keeping its own copy of the data behind this pointer.
        entry->XsetParameterIDData(&id);
        list->XaddChild(entry);
        return entry;
    }

    // Gives the names in child order, so one comparison covers the number of entries, their order
    // and their names.
    juce::StringArray names() const
    {
        juce::StringArray result;
        // The result of the cast is used untested: whatever a test puts in the list must be an
        // XNamedComponent.
        for (auto* child : list->XgetAllChildrenArray())
            result.add(dynamic_cast<XNamedComponent*>(child)->XgetComponentName());
        return result;
    }

    std::unique_ptr<XProjectThirdPartyControlContainer> list;
};
} // namespace

TEST_F(ProjectThirdPartyControlListTest, TheCheckBeforeAnAddRefusesWhatTheProtocolCannotCarryOrTheListHolds)
{
    add("Level", parameter(4, 9));
    // A separate object with the values of the entry's parameter: the duplicate must be found by
    // value, since the addresses differ.
    const auto held = parameter(4, 9);
    const auto logic = parameter(4, 10, 1);
    // Differs from held only in the parameter number and from logic only in the module type, so
    // each refusal can be put down to that one difference.
    const auto fresh = parameter(4, 10);
    const struct
    {
        // A pointer, so that a row can also stand for no parameter at all.
        const XDSPOrvaneParameterID* id;
        bool okay;
        juce::String message;
    } cases[] = {
        { nullptr, false, C_unsupported }, // no parameter is unsupported before it is a duplicate
        { &logic, false, C_unsupported },
        { &held, false, C_exists },
        { &fresh, true, "untouched" },
    };
    for (const auto& c : cases)
    {
        // Set anew for each row: a text left from the row before could otherwise pass for this
        // one's, and an accepted parameter must leave it as it is.
        juce::String message("untouched");
        EXPECT_EQ(list->XaddControlParameterOkay(c.id, message), c.okay) << c.message;
        EXPECT_EQ(message, c.message);
    }
    EXPECT_EQ(list->XgetNumberOfChild(), 1) << "the check adds nothing";
}

TEST_F(ProjectThirdPartyControlListTest, RemovalTakesOnlyTheFirstEntryOfTheParameter)
{
    // Two entries of one parameter come only from a file, which adds without the check.
    add("First", parameter(4, 9));
    add("Other", parameter(4, 8));
    add("Second", parameter(4, 9));
    // Makes sure that the list really holds both entries of the parameter; without that, the
    // removal below would not show which of them it takes.
    ASSERT_EQ(names(), juce::StringArray({ "First", "Other", "Second" }));

    const auto id = parameter(4, 9);
    juce::String message;
    EXPECT_TRUE(list->XremoveControlParameter(&id, message));
    // The entry at index 0 is gone and the others move up in their order. "Second" still carries
    // parameter 9 of device 4, so the parameter remains in the list after a successful removal.
    EXPECT_EQ(names(), juce::StringArray({ "Other", "Second" }));

    const auto absent = parameter(5, 9);
    EXPECT_FALSE(list->XremoveControlParameter(&absent, message));
    EXPECT_EQ(message, C_notDeleted);
    // The message is not compared here: it still holds the refusal of the call before, so a match
    // would prove nothing.
    EXPECT_FALSE(list->XremoveControlParameter(nullptr, message));
    EXPECT_EQ(names(), juce::StringArray({ "Other", "Second" }));
}

TEST_F(ProjectThirdPartyControlListTest, RenamesAreRefusedWithTheirMessagesAndLeaveTheListAsItWas)
{
    add("Level", parameter(4, 9));
    add("Mute", parameter(4, 10));
    const auto level = parameter(4, 9);
    const auto absent = parameter(7, 9);
    const struct
    {
        const XDSPOrvaneParameterID* id;
        juce::String name;
        bool renamed;
        juce::String message;
        // The names of the whole list once the row has run, which also shows that the other entry
        // was not touched.
        juce::StringArray after;
    } cases[] = {
        { &absent, "Gain", false, C_notFound, { "Level", "Mute" } },
        { &level, "", false, C_empty, { "Level", "Mute" } },
        { &level, "Level", true, "untouched", { "Level", "Mute" } },
        // The unique-name check ignores letter case and so finds the entry's own name.
        { &level, "LEVEL", false, C_used, { "Level", "Mute" } },
        { &level, "mute", false, C_used, { "Level", "Mute" } },
        { &level, "Gain", true, "untouched", { "Gain", "Mute" } },
    };
    // The rows share one list and run in order. Giving "Level" its own exact name succeeds but
    // changes nothing, so only the last row alters the names; moved further up, it would break the
    // expected names of the rows after it.
    for (const auto& c : cases)
    {
        juce::String message("untouched");
        EXPECT_EQ(list->XrenameControlObjectName(c.id, c.name, message), c.renamed) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
        EXPECT_EQ(names(), c.after) << c.name;
    }
    // The old name is free again.
    juce::String message;
    // The entry is looked up by its parameter, so level still finds it although it is called
    // "Gain" by now.
    EXPECT_TRUE(list->XrenameControlObjectName(&level, "Level", message)) << message;
}

TEST_F(ProjectThirdPartyControlListTest, TheCompileResolvesEveryDeviceOrStopsAtTheFirstItCannot)
{
    EXPECT_TRUE(list->Xcompile3rdPartyControlContainer({})) << "an empty list needs no device";

    auto* first = add("Level", parameter(4, 9));
    auto* second = add("Mute", parameter(6, 10));
    XDeviceIDMap none;
    // Fails at the first entry, because the map has nothing for device 4.
    EXPECT_FALSE(list->Xcompile3rdPartyControlContainer(none));

    XDeviceIDMap onlyFirst;
    onlyFirst.set(4, 0x1234);
    // Device 4 resolves and device 6 does not. The result is false, yet the first entry keeps the
    // 0x1234 it was given: a compile that stops does not take back what it has already resolved.
    EXPECT_FALSE(list->Xcompile3rdPartyControlContainer(onlyFirst));
    EXPECT_EQ(first->XgetParameterIDObject()->XgetDevicePhysicalID(), 0x1234u);
    // Still 0, since parameter() sets no physical ID and the compile never gave this entry one.
    EXPECT_EQ(second->XgetParameterIDObject()->XgetDevicePhysicalID(), 0u);

    // The first entry failing leaves the second untouched.
    XDeviceIDMap onlySecond;
    // Device 6 could be resolved from this map, but the entries are taken in child order and the
    // one for device 4 comes first.
    onlySecond.set(6, 0x99);
    EXPECT_FALSE(list->Xcompile3rdPartyControlContainer(onlySecond));
    EXPECT_EQ(second->XgetParameterIDObject()->XgetDevicePhysicalID(), 0u);

    // With both devices in the map the same list compiles, and the first entry's 0x1234 from the
    // earlier run is replaced by 0x55.
    onlySecond.set(4, 0x55);
    EXPECT_TRUE(list->Xcompile3rdPartyControlContainer(onlySecond));
    EXPECT_EQ(first->XgetParameterIDObject()->XgetDevicePhysicalID(), 0x55u);
    EXPECT_EQ(second->XgetParameterIDObject()->XgetDevicePhysicalID(), 0x99u);
}

TEST_F(ProjectThirdPartyControlListTest, EntriesAreHandedOutByDeviceOrByNameBesideWhatTheArrayHolds)
{
    // The devices are 10, 2, 10 and 300. Sorted as numbers they give 2, 10, 10, 300; sorted as
    // text, 10 would come before 2.
    auto* alpha = add("alpha", parameter(10, 1));
    auto* zulu = add("Zulu", parameter(2, 2));
    auto* beta = add("Beta", parameter(10, 3));
    auto* kilo = add("Kilo", parameter(300, 4));

    juce::Array<XProjectThirdPartyControlComponent*> byDevice;
    list->Xfill3rdPartyControlList(byDevice, false);
    ASSERT_EQ(byDevice.size(), 4);
    EXPECT_EQ(byDevice[0], zulu) << "device 2 sorts before device 10 whatever the names";
    // Both entries are on device 10 and compare as equal, so either order is accepted.
    EXPECT_TRUE((byDevice[1] == alpha && byDevice[2] == beta) || (byDevice[1] == beta && byDevice[2] == alpha));
    EXPECT_EQ(byDevice[3], kilo);

    juce::Array<XProjectThirdPartyControlComponent*> byName;
    // Kilo is put in beforehand and added again by the fill, so it stands in the array twice.
    byName.add(kilo);
    list->Xfill3rdPartyControlList(byName, true);
    ASSERT_EQ(byName.size(), 5) << "the array is not emptied first";
    // Names compare by character code: upper case before lower case.
    EXPECT_EQ(byName.getFirst(), beta);
    EXPECT_EQ(byName.getLast(), alpha);
    // The order is Beta, Kilo, Kilo, Zulu, alpha. The entry that was there before is sorted along
    // with the new ones; had it kept its place, Kilo would be first.
    EXPECT_EQ(byName.indexOf(zulu), 3);

    // With null on either side the comparators answer 0, that is equal, without looking at the
    // other entry's values.
    EXPECT_EQ(X3rdPartyDeviceComparator::compareElements(nullptr, zulu), 0);
    EXPECT_EQ(X3rdPartyNameComparator::compareElements(alpha, nullptr), 0);
}

TEST_F(ProjectThirdPartyControlListTest, TheElementReadsBackToTheSameTextAndTheEditorIsNoneThisSystemBuilds)
{
    add("Level", parameter(4, 9));
    add("Mute", parameter(6, 10));
    const auto text = writtenBy([&](juce::FileOutputStream* s) { return list->XupdateXML(s, true, true, true); }).text;
    // The element puts a line break before itself and none after its end tag.
    EXPECT_THAT(text, testing::StartsWith("\n<THIRD_PARTY_CONTROL DEF_ID=\"130016\""));
    EXPECT_THAT(text, testing::EndsWith("\n</THIRD_PARTY_CONTROL>"));

    auto back = make<XProjectThirdPartyControlContainer>(130016);
    const auto element = parsed(text);
    // Ends the test here if the text is not well-formed, before the pointer is handed to XloadXML.
    ASSERT_NE(element, nullptr) << text;
    ASSERT_TRUE(back->XloadXML(element.get()));
    EXPECT_EQ(back->XgetNumberOfChild(), 2);
    // Comparing the written texts covers the names, parameters and order of both entries at once,
    // without reading each value back.
    EXPECT_EQ(writtenBy([&](juce::FileOutputStream* s) { return back->XupdateXML(s, true, true, true); }).text, text);

    // Starts at 3 so that the 0 expected below must have been set by the call.
    OrvaneEditingPanelType type = static_cast<OrvaneEditingPanelType>(3);
    juce::Array<XBaseObject*> editors;
    EXPECT_FALSE(list->XcreateObjectEditor(nullptr, type, editors));
    EXPECT_EQ(type, static_cast<OrvaneEditingPanelType>(0));
    EXPECT_TRUE(editors.isEmpty());
}
