// The preset elements: the recall element inside a project follows the project's preset list
// (names of renamed and removed presets, the last power-off text) and leaves the list when it
// is destroyed, and a list destroyed first is never called; its attributes, the low 16 bits of
// a preset number, its web entry (with and without the all-device list) and its page.
#include "ElementTestSupport.h"

#include "elements/XControlPresetButtonComponent.h"
#include "parameter/XPropertyData.h"
#include "project/XProjectContainer.h"
#include "project/XProjectObjects.h"
#include "project/XProjectPresetContainer.h"

using namespace dravik::test;

namespace
{
// The fixture gives each test a fresh project whose preset list already holds preset 5. Elements
// are locals of the test body, so they go before the project member unless a test resets the
// project itself.
class PresetElementsTest : public LogCaptureTest
{
protected:
    void SetUp() override
    {
        // The objects must be registered before make can build the project, or the recall elements
        // later, from their IDs.
        XregisterEngineObjects();
        project = make<XProjectContainer>(130001);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests use project
        // and presets without checking them again.
        ASSERT_NE(project, nullptr);
        presets = project->XgetProjectPresetList();
        ASSERT_NE(presets, nullptr);
        // This preset is added before any element exists. An element made later does not pick up
        // "Evening" by itself: its name stays as loaded, or empty, until the list changes.
        ASSERT_TRUE(presets->XaddProjectPresetData(5, "Evening", false));
    }

    // The parent goes in at construction because that is when the element registers with the
    // project's list. A null parent gives an element that follows no list, and empty attributes
    // leave it as the factory made it.
    std::unique_ptr<XControlPresetButtonComponent> recallIn(XBaseObject* parent, const std::string& attributes)
    {
        auto element = make<XControlPresetButtonComponent>(112012, parent);
        // EXPECT is used because the ASSERT macros return without a value, which a function
        // returning a pointer cannot do.
        EXPECT_NE(element, nullptr);
        if (element != nullptr && ! attributes.empty())
            loadAttributes(*element, attributes);
        return element;
    }

    std::unique_ptr<XProjectContainer> project;
    // Borrowed from the project, which owns the list. A test that resets the project sets this to
    // null as well, so that no dangling pointer remains.
    XProjectPresetContainer* presets = nullptr;
};

TEST_F(PresetElementsTest, RecallElementsFollowEveryChangeOfTheirProjectsPresetList)
{
    auto five = recallIn(project.get(), " PRESET_ID=\"5\" PRESET_NAME=\"Stored\"");
    // Without a PRESET_ID the number is 1000, the one shown as the last power-off value.
    auto lastOff = recallIn(project.get(), "");
    auto noPreset = recallIn(project.get(), " PRESET_ID=\"200\"");
    EXPECT_EQ(five->XgetPresetName(), "Stored");  // until the list next changes
    EXPECT_EQ(lastOff->XgetPresetID(), 1000);

    // Renaming preset 5 refreshes the elements with other numbers too: lastOff and noPreset get
    // their texts from this same call.
    ASSERT_TRUE(presets->XmodifyProjectPresetName(5, "Night"));
    EXPECT_EQ(five->XgetPresetName(), "Night");
    EXPECT_EQ(lastOff->XgetPresetName(), "Last Power Off Value");
    // The list never held 200, yet it reads like 1000, whereas the removed preset 5 below reads
    // "Invalid Preset". Absence from the list alone therefore does not decide the text.
    EXPECT_EQ(noPreset->XgetPresetName(), "Last Power Off Value");

    // The captured line comes from the list's own name lookup, which shows that the entry is
    // already gone when the element's name is looked up again.
    const auto lines = capturedLog([&] { ASSERT_TRUE(presets->XremoveProjectPresetData(5)); });
    EXPECT_EQ(five->XgetPresetName(), "Invalid Preset");
    // The element keeps its number after the removal; just the name tells that the preset is
    // missing.
    EXPECT_EQ(five->XgetPresetID(), 5);
    EXPECT_TRUE(containsMessage(lines, "XProjectPresetContainer::XgetPresetName: Cannot locate preset:5"));

    // Outside a project nothing is followed.
    auto alone = recallIn(nullptr, " PRESET_ID=\"5\" PRESET_NAME=\"Alone\"");
    ASSERT_TRUE(presets->XaddProjectPresetData(6, "Six", false));
    EXPECT_EQ(alone->XgetPresetName(), "Alone");
}

// Two elements share preset 5, so the test also shows that one leaving does not take the other's
// registration with it.
TEST_F(PresetElementsTest, ADeletedElementIsNoLongerCalledByTheList)
{
    auto gone = recallIn(project.get(), " PRESET_ID=\"5\"");
    auto kept = recallIn(project.get(), " PRESET_ID=\"5\"");
    gone.reset();

    // The list would call the deleted element here if it were still registered.
    ASSERT_TRUE(presets->XmodifyProjectPresetName(5, "After"));
    EXPECT_EQ(kept->XgetPresetName(), "After");
}

TEST_F(PresetElementsTest, AMovedElementKeepsTheListItRegisteredWithWhenItWasMade)
{
    // The registration lasts for the element's life: a new parent changes nothing of it.
    auto other = make<XProjectContainer>(130001);
    // Both projects use number 5 with different names, so the name shown tells which list made the
    // call.
    ASSERT_TRUE(other->XgetProjectPresetList()->XaddProjectPresetData(5, "Other", false));
    auto element = recallIn(project.get(), " PRESET_ID=\"5\"");

    // Both the parent and the container are switched, and neither step registers the element with
    // the new project's list.
    element->xreParentObject(other.get());
    element->XupdateParentContainer(other.get());
    ASSERT_TRUE(other->XgetProjectPresetList()->XmodifyProjectPresetName(5, "New project"));
    // The name is empty rather than "Evening": the attributes gave none, and the old list has not
    // changed since the element was made.
    EXPECT_EQ(element->XgetPresetName(), "");
    ASSERT_TRUE(presets->XmodifyProjectPresetName(5, "Old project"));
    EXPECT_EQ(element->XgetPresetName(), "Old project");

    // The list it follows going first is still forgotten, not called.
    project.reset();
    presets = nullptr;
    ASSERT_TRUE(other->XgetProjectPresetList()->XmodifyProjectPresetName(5, "Later"));
    EXPECT_EQ(element->XgetPresetName(), "Old project");
    // The element is destroyed here while its new parent still lives and the list it registered
    // with does not.
    element.reset();
}

TEST_F(PresetElementsTest, AListDestroyedFirstIsNeverCalled)
{
    auto element = recallIn(project.get(), " PRESET_ID=\"5\"");
    project.reset();  // the list goes with its project
    presets = nullptr;
    element.reset();  // would leave a list that is gone
    // There is no value to compare. The test passes when the element's destructor returns without
    // touching the destroyed list.
    SUCCEED();
}

TEST_F(PresetElementsTest, AttributesAndTheLow16BitsOfThePresetNumber)
{
    // Worked example: 70000 - 65536 = 4464, and the cut number is also what is written back. The
    // last case reads the number before the name but expects the name written first.
    const struct
    {
        const char* attributes;
        int id;
        const char* written;
    } cases[] = {
        { "", 1000, " PRESET_ID=\"1000\"" },
        { " PRESET_ID=\"70000\"", 4464, " PRESET_ID=\"4464\"" },
        { " PRESET_ID=\"3\" PRESET_NAME=\"A &amp; B\"", 3, " PRESET_NAME=\"A &amp; B\" PRESET_ID=\"3\"" },
    };
    for (const auto& c : cases)
    {
        auto element = loadedElement<XControlPresetButtonComponent>("<COMPONENT" + std::string(c.attributes) + "/>");
        EXPECT_EQ(element->XgetPresetID(), c.id);
        const auto text = writtenElement(*element);
        EXPECT_TRUE(contains(text, c.written)) << text;
        // This checks both directions: a name must be written when one was read, and the attribute
        // must be left out when there was none.
        EXPECT_EQ(contains(text, "PRESET_NAME"), contains(c.written, "PRESET_NAME")) << text;
    }

    XControlPresetButtonComponent fresh;
    fresh.XobjectInitialize();
    EXPECT_TRUE(fresh.XisForcedWrite());
    EXPECT_FALSE(fresh.XisOnline());
    EXPECT_EQ(fresh.XgetComponentWidth(), 80);
    EXPECT_EQ(fresh.XgetComponentHeight(), 40);

    XPropertyDataList list;
    // Property 24 is put in beforehand so that its absence afterwards proves that loading the
    // element's properties removes it, not merely that it was never added.
    list.XaddPropertyData(static_cast<OrvanePropertyID>(24), true, juce::var("0"));
    ASSERT_TRUE(fresh.XloadPropertyAttributes(list, true, true));
    EXPECT_FALSE(list.XhasData(static_cast<OrvanePropertyID>(24)));
}

TEST_F(PresetElementsTest, WebEntryNeedsABoundParameterAndListsAllDevicesWhenSentToThem)
{
    // This child binds a parameter to the element. Without it the export below returns false and
    // leaves the page empty.
    const std::string child = "<DSP_CONTROL DSP_TYPE=\"1\" MN=\"M\" DEVICE_PERM_ID=\"3\" MT=\"0\" C=\"0\" A=\"0\" P=\"1\"/>";
    const auto exportWith = [&](const std::string& attributes, const std::string& children) {
        return exportedElement<XControlPresetButtonComponent>(112012, 2, [&](XControlPresetButtonComponent& element) {
            auto xml = parsed("<COMPONENT" + attributes + ">" + children + "</COMPONENT>");
            ASSERT_TRUE(element.XloadXML(xml.get()));
        });
    };

    const auto unbound = exportWith(" PRESET_ID=\"5\"", "");
    EXPECT_FALSE(unbound.result);
    EXPECT_EQ(unbound.page, "");

    // The C++ literal holds a backslash followed by n, not a line break. The export doubles the
    // backslash, so the script string gives back the same two characters.
    const auto one = exportWith(" PRESET_ID=\"5\" PRESET_NAME=\"Eve\\ning\"", child);
    ASSERT_TRUE(one.result);
    // Searching backwards from position 0 finds the text only at the very start, so this is a
    // prefix test.
    EXPECT_EQ(one.script.rfind("G_objectList[2] =\n{\nobjType:\"PresetButton\", objName:\"X_42\", \n", 0), 0u) << one.script;
    EXPECT_TRUE(endsWith(one.script, ",\npresetID:5, presetNameString:\"Eve\\\\ning\"\n\n};\n")) << one.script;
    EXPECT_EQ(one.page, "   <!-- Preset Button -->\n"
                        "   <div class=\"XPresetObject\" id=\"X_42_Obj\" >\n"
                        "   <div class=\"XPresetNumber\" id=\"X_42_Number\"></div>\n"
                        "   <div class=\"XPresetName\" id=\"X_42_Name\"></div>\n"
                        "   <div class=\"XPresetAction\" id=\"X_42_Action\"></div>\n   </div>\n");

    // Device numbers are read as decimal and exported as 12 hex digits: 11259375 becomes
    // 0x000000ABCDEF. The missing preset name is still exported, as an empty string.
    const auto all = exportWith(" PRESET_ID=\"5\" TO_ALL_DEVICES=\"TRUE\" ALL_DEVICE_ID=\"11259375 1\" ALL_DSP_TYPE=\"1 1\"", child);
    ASSERT_TRUE(all.result);
    EXPECT_TRUE(endsWith(all.script, ",\ntoAllDevice:true, deviceList:[0x000000ABCDEF, 0x000000000001],\npresetID:5, presetNameString:\"\"\n\n};\n"))
        << all.script;
}

TEST_F(PresetElementsTest, UpdateElementIsTheBaseAlone)
{
    auto update = loadedElement<XControlPresetUpdateComponent>("<COMPONENT MAX=\"4\"/>");
    const auto text = writtenElement(*update);
    // The same attributes go through the base class, so equal texts show that the update element
    // writes nothing of its own.
    auto base = loadedElement<XControlBaseComponent>("<COMPONENT MAX=\"4\"/>");
    EXPECT_EQ(text, writtenElement(*base));
}
} // namespace
