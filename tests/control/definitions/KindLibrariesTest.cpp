// The smaller definition kinds and their libraries: containers, controls, IO, link, editor and
// mini panel definitions, and system components.
#include "DefinitionTestSupport.h"

#include "definitions/XContainerDefinition.h"
#include "definitions/XPanelPartDefinitions.h"
#include "definitions/XSystemComponentDefinition.h"

#include <gmock/gmock.h>

using namespace dravik::test;
using testing::ElementsAre;

namespace
{
/** A few rows of the container library, as the control engine's container resource has them. */
const char* const C_containerRows = R"(
  <DEFINITION ID="78100" NAME="SYSTEM_PRESET_LIST" DESC="System Preset Container" DISPLAY_ORDER="1" CAT1="HIDDEN" IMAGE="" DRAG_CUR="cursor_orvane.cur" DRAG_TYPE="None"/>
  <DEFINITION ID="130010" NAME="CUSTOM_PAGE" DESC="Customized Control" DISPLAY_ORDER="1010" CAT1="PANEL" OEM="ALL" IMAGE="" DRAG_CUR="cursor_orvane.cur" DRAG_TYPE="OrvaneQuorrelCustomPageTreeItem"/>
  <DEFINITION ID="130011" NAME="PANEL_APPLICATION" DESC="Panel Application" DISPLAY_ORDER="1011" CAT1="HIDDEN" OEM="ALL" IMAGE="" DRAG_CUR="cursor_orvane.cur" DRAG_TYPE="None"/>
  <DEFINITION ID="130021" NAME="DRAVIK_EXPANABLE_PANEL" DESC="Expandable Panel" DISPLAY_ORDER="1021" CAT1="HIDDEN" IMAGE="" DRAG_CUR="cursor_orvane.cur" DRAG_TYPE="OrvaneGenericTreeItem"/>
  <DEFINITION ID="130022" NAME ="CTL_SCHEMATIC" DESC="Controller Design" DISPLAY_ORDER="1022" CAT1="HIDDEN" IMAGE="" DRAG_CUR="cursor_orvane.cur" DRAG_TYPE="OrvaneGenericTreeItem"/>
  <DEFINITION ID="231002" NAME="DSP_EDITING_ATTR" DESC="DSP Editing Attributes" DISPLAY_ORDER="5" CAT1="HIDDEN" IMAGE="" DRAG_CUR="cursor_orvane.cur" DRAG_TYPE="None"/>)";

// The cases that load a library from a written file use this fixture. The cases further down,
// which parse a single element in memory, are plain TESTs and need nothing from it.
class KindLibrariesTest : public DefinitionTest
{
};

// One entry of the table that runs the same checks over several library classes. The functions
// hide the concrete types, so a single loop can work through the base classes alone.
struct LibraryCase
{
    // Not only a trace label: the expected log line is built from it, so it must equal the class
    // name the library writes there.
    const char* name;
    // Makes a new, empty library for each case, so no rows are carried over from another one.
    std::function<std::unique_ptr<XObjectDefinitionLibrary>()> make;
    std::function<bool(const XObjectDefinition*)> isOfKind;
};

// Both types are given by the caller, as they can't be deduced from the name. The lambdas capture
// nothing; the types are fixed in them at compile time. For a null definition the cast gives null,
// so the check answers false.
template <class Library, class Definition>
LibraryCase libraryCase(const char* name)
{
    return { name, [] { return std::make_unique<Library>(); },
             [](const XObjectDefinition* definition) { return dynamic_cast<const Definition*>(definition) != nullptr; } };
}
} // namespace

TEST_F(KindLibrariesTest, ContainerRowsAreFoundByIDAndByName)
{
    // The type of the key picks the lookup: an unsigned number asks by ID, a juce::String asks by
    // name.
    XContainerDefinitionLibrary library;
    ASSERT_TRUE(library.XloadLibraryConfigFile(writeDeviceFile("/root/data/Containers.xml", libraryDocument(oneLibrary(C_containerRows)))));
    EXPECT_EQ(library.XgetNumberOfDefinition(), 6);

    // The row of this ID is written with a space before the equals sign of NAME. XML allows that,
    // and the lookup by name below shows that the attribute is still read.
    const auto* schematic = dynamic_cast<const XContainerDefinition*>(library.XgetDefinition(130022u));
    ASSERT_NE(schematic, nullptr);
    // Compares addresses: both lookups must hand out the same object, not two equal ones.
    EXPECT_EQ(library.XgetDefinition(juce::String("CTL_SCHEMATIC")), schematic);
    EXPECT_EQ(schematic->XgetDefinitionDescription(), "Controller Design");
    EXPECT_EQ(schematic->XgetDefinitionDisplayOrder(), 1022);
    EXPECT_EQ(schematic->XgetDefinitionCategory1(), "HIDDEN");
    EXPECT_EQ(schematic->XgetDefinitionDragCursor(), "cursor_orvane.cur");
    EXPECT_EQ(schematic->XgetDefinitionDragType(), "OrvaneGenericTreeItem");

    // The other way round from the check above: found by name, then asked for its ID.
    const auto* page = dynamic_cast<const XContainerDefinition*>(library.XgetDefinition(juce::String("CUSTOM_PAGE")));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->XgetDefinitionID(), 130010u);
    EXPECT_EQ(page->XgetOEMName(), "ALL");
    EXPECT_EQ(page->XgetDefinitionCategory1(), "PANEL");
    EXPECT_EQ(library.XgetDefinitionID("DRAVIK_EXPANABLE_PANEL"), 130021u);

    // No container row has IO points.
    for (int id : library.XgetDefinitionIDList())
    {
        // The ID list holds int while the lookup by ID takes unsigned, hence the cast.
        const auto* container = dynamic_cast<const XContainerDefinition*>(library.XgetDefinition(static_cast<unsigned int>(id)));
        ASSERT_NE(container, nullptr) << id;
        for (int group = 0; group < XConnectivityObjectDefinition::C_groupCount; ++group)
            EXPECT_FALSE(container->XgroupHasPoint(group)) << id << " group " << group;
    }
}

// The file holds two good rows, one without an ID and one more good row. Loading stops at the
// refused row: the call returns false, the rows before it stay in the library and the row after it
// is not read.
TEST_F(KindLibrariesTest, EveryKindLoadsItsRowsAndNamesItselfWhenItRefusesOne)
{
    const LibraryCase cases[] = {
        libraryCase<XContainerDefinitionLibrary, XContainerDefinition>("XContainerDefinitionLibrary"),
        libraryCase<XControlDefinitionLibrary, XControlDefinition>("XControlDefinitionLibrary"),
        libraryCase<XIODefinitionLibrary, XIODefinition>("XIODefinitionLibrary"),
        libraryCase<XLinkDefinitionLibrary, XLinkDefinition>("XLinkDefinitionLibrary"),
        libraryCase<XEditorDefinitionLibrary, XEditorDefinition>("XEditorDefinitionLibrary"),
        libraryCase<XMiniPanelDefinitionLibrary, XMiniPanelDefinition>("XMiniPanelDefinitionLibrary"),
        libraryCase<XSystemComponentDefinitionLibrary, XSystemComponentDefinition>("XSystemComponentDefinitionLibrary"),
    };
    // The order of the rows matters. 280017 and 280018 come before the refused row and must be
    // kept; 280019 comes after it and must be absent, which tells stopping apart from merely
    // skipping the bad row.
    const juce::String path = writeDeviceFile("/root/data/Kinds.xml", libraryDocument(oneLibrary(R"(
        <DEFINITION ID="280017" NAME="LOGIC_IO" DESC="Logic" CAT2="IO" HIDDEN="TRUE"/>
        <DEFINITION ID="280018" NAME="NUMERIC_IO" DESC="Numeric"/>
        <DEFINITION NAME="Without ID"/>
        <DEFINITION ID="280019" NAME="Never read"/>)")));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto library = c.make();
        // Starts as true, so the check for false can only pass if the load itself returned false.
        bool loaded = true;
        // Only the load runs inside the capture, so the lookups below can't add lines to the list
        // compared next.
        const auto lines = capturedLog([&] { loaded = library->XloadLibraryConfigFile(path); });
        EXPECT_FALSE(loaded);
        // Exactly two lines, in this order: first the definition reports the missing ID, then the
        // library, under its own class name, reports the row it gives up on.
        EXPECT_THAT(lines, ElementsAre(errorLine("XObjectDeifnition->XloadXML: Cannot find definition ID. Definition Skipped!"),
                                       errorLine(std::string(c.name) + "->xloadComponentDefinition: Invalid definition detected!! Skipping definition!")));
        EXPECT_THAT(ids(library->XgetDefinitionIDList()), ElementsAre(280017, 280018));
        const XObjectDefinition* logic = library->XgetDefinition(juce::String("LOGIC_IO"));
        ASSERT_NE(logic, nullptr);
        // The lookup returns a base pointer, so the dynamic type is checked here: each library
        // must create definitions of its own kind.
        EXPECT_TRUE(c.isOfKind(logic));
        EXPECT_EQ(logic->XgetDefinitionID(), 280017u);
        EXPECT_EQ(logic->XgetDefinitionDescription(), "Logic");
        EXPECT_EQ(logic->XgetDefinitionCategory2(), "IO");
        EXPECT_TRUE(logic->XisHidden());
        EXPECT_EQ(library->XgetDefinitionDescription(280018), "Numeric");
    }
}

// The flag is set by the exact text TRUE. The lower-case "true" leaves it false, as a missing
// attribute does.
TEST(ControlDefinition, TemplateAndNewerPlatformFlag)
{
    struct Case
    {
        const char* attributes;
        const char* controlTemplate;
        bool dravikOnly;
    };
    // The raw string keeps the entity as written, and the XML parser turns it into a plain
    // ampersand before the definition sees it. That is why the expected template of the second
    // case differs from its attribute text.
    const Case cases[] = { { R"(TEMPLATE="Fader" DRAVIK_ONLY="TRUE")", "Fader", true },
                           { R"(TEMPLATE="Knob &amp; label" DRAVIK_ONLY="true")", "Knob & label", false },
                           { "", "", false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        // ID, name and display order are the same in each case, so only the spliced attributes can
        // change the result.
        const auto element = juce::parseXML(std::string("<DEFINITION ID=\"220001\" NAME=\"F\" DISPLAY_ORDER=\"3\" ") + c.attributes + "/>");
        ASSERT_NE(element, nullptr);
        XControlDefinition control;
        // The return value is the ID that was read; a refused element gives 0, as the last part of
        // this test shows.
        EXPECT_EQ(control.XloadXML(element.get()), 220001u);
        EXPECT_EQ(control.XgetControlTemplate(), c.controlTemplate);
        EXPECT_EQ(control.XisDravikOnly(), c.dravikOnly);
        EXPECT_EQ(control.XgetDefinitionDisplayOrder(), 3);
    }
    // Nothing is read from a refused element.
    const auto refused = juce::parseXML(R"(<DEFINITION ID="0" TEMPLATE="Fader" DRAVIK_ONLY="TRUE"/>)");
    // ID 0 counts as no ID. The object is new and the attributes differ from its defaults, so a
    // value taken over before the refusal would show.
    XControlDefinition control;
    EXPECT_EQ(control.XloadXML(refused.get()), 0u);
    EXPECT_TRUE(control.XgetControlTemplate().isEmpty());
    EXPECT_FALSE(control.XisDravikOnly());
}

TEST(MiniPanelDefinition, SizeAndPoints)
{
    struct Case
    {
        const char* attributes;
        int width, height;
    };
    // Text that is no number is read as 0, and a negative number is passed on as it is: "wide"
    // gives 0 and "-5" gives -5, with no lower limit applied.
    const Case cases[] = { { R"(WIDTH="320" HEIGHT="240")", 320, 240 }, { "", 0, 0 }, { R"(WIDTH="wide" HEIGHT="-5")", 0, -5 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        // In the IO attribute names, G is followed by the group, T by the type, and then comes the
        // direction. A further number is the pin, counted from 0, so the suffix _3 labels the
        // fourth pin.
        const auto element = juce::parseXML(std::string("<DEFINITION ID=\"250001\" NAME=\"WALL\" ") + c.attributes
                                             + "><IO G_0_T_17_INOUT=\"4\" G_0_T_17_INOUT_3=\"Fourth\"/></DEFINITION>");
        ASSERT_NE(element, nullptr);
        XMiniPanelDefinition panel;
        EXPECT_EQ(panel.XloadXML(element.get()), 250001u);
        EXPECT_EQ(panel.XgetPanelWidth(), c.width);
        EXPECT_EQ(panel.XgetPanelHeight(), c.height);
        // Direction 2 is INOUT, so this reads back the 4 written in G_0_T_17_INOUT.
        EXPECT_EQ(panel.XgetDimension(0, 17, 2), 4);
        EXPECT_EQ(panel.XgetPinLabel(0, 17, 2, 3), "Fourth");
        EXPECT_TRUE(panel.XbehaviorHasPoint(2));
    }
}

// Loads one element into both classes and compares what they read. The fixed values checked at the
// end are needed too, because two objects that had both read nothing would also agree.
TEST(SystemComponentDefinition, ReadsWhatAConnectivityDefinitionReads)
{
    const auto element = juce::parseXML(R"(<DEFINITION ID="600001" NAME="AMPLIFIER" MANUFACTURER="Maker" DISPLAY_ORDER="9" LIMITED_OBJ="TRUE">
        <IO G_1_T_2_IN="8" G_2_T_2_OUT="8" G_1_T_2_IN_0="Left" IN_1_TO_64="TRUE" SUPPORT_PROPAGATE="FALSE" INPUTOUTPUT_OFFSET="3"/>
      </DEFINITION>)");
    ASSERT_NE(element, nullptr);
    XSystemComponentDefinition component;
    XConnectivityObjectDefinition connectivity;
    ASSERT_EQ(component.XloadXML(element.get()), 600001u);
    ASSERT_EQ(connectivity.XloadXML(element.get()), 600001u);

    EXPECT_EQ(component.XgetManufacturer(), connectivity.XgetManufacturer());
    EXPECT_EQ(component.XgetDefinitionDisplayOrder(), 9);
    EXPECT_EQ(component.XisLimitedInstanceObject(), connectivity.XisLimitedInstanceObject());
    for (int key = 0; key < XConnectivityObjectDefinition::C_dimensionCount; ++key)
    {
        // Splits a flat key into its parts: 21 types of 3 directions make 63 keys a group. Key 69
        // gives group 69 / 63 = 1, type 69 / 3 % 21 = 2 and direction 69 % 3 = 0, the place of
        // G_1_T_2_IN.
        const int group = key / 63, type = key / 3 % 21, direction = key % 3;
        EXPECT_EQ(component.XgetDimension(group, type, direction), connectivity.XgetDimension(group, type, direction)) << key;
        EXPECT_EQ(component.XgetPinLabel(group, type, direction, 0), connectivity.XgetPinLabel(group, type, direction, 0)) << key;
    }
    EXPECT_EQ(component.XgetDimension(1, 2, 0), 8);
    EXPECT_EQ(component.XgetPinLabel(1, 2, 0, 0), "Left");
    EXPECT_EQ(ids(component.XgetPossibleInGroups()), ids(connectivity.XgetPossibleInGroups()));
    // IN_1_TO_64 in the IO element stands for the whole range, so 64 groups are expected without
    // listing them.
    EXPECT_EQ(component.XgetPossibleInGroups().size(), 64);
    EXPECT_FALSE(component.XsupportPinLabelPropergation());
    EXPECT_EQ(component.XgetInputOutputOffset(), 3);
}
