// Sizable and named components: their attributes in XML, the position and size properties
// checked against the container's drawing, colours, names and renaming through the
// container's name checker, and the web export.
#include "ModelTestSupport.h"

using namespace dravik::test;

namespace
{
// Hands back just the text that was written and drops the writer's own result, so a failed write
// shows up here as different text, not as a failure of its own.
std::string elementOf(XBaseObject& object)
{
    return writtenBy([&](juce::FileOutputStream* s) { return object.XupdateXML(s, true, true, true); }).text;
}

// One container with one child in it. The container owns the child from XaddChild on; `child` is a
// plain pointer for the tests' use and must not be deleted by them.
class SizableNamedTest : public ModelTest
{
protected:
    SizableNamedTest()
    {
        // The member initialisers have run by now, so `document` exists and can be handed over as
        // the container. release() gives up ownership because the next call passes the child to
        // the document.
        child = make<XTestComponent>(C_testComponentID, document.get()).release();
        document->XaddChild(child);
        // After the addition, which sizes a document to its children.
        document->XsetContainerSize(80, 100);
    }

    std::unique_ptr<XTestDocument> document = make<XTestDocument>(C_testNamedDocumentID);
    XTestComponent* child = nullptr;
};

// A load overwrites what the constructor set: absent WIDTH and HEIGHT become 0, not 10, and the
// empty NAME replaces "Name". On writing, zero numbers and the empty name are left out, while the
// three colours are written with their defaults.
TEST_F(SizableNamedTest, ANewComponentIsTenByTenButAMissingSizeReadsAsZero)
{
    auto component = make<XTestComponent>(C_testComponentID);
    EXPECT_EQ(component->XgetComponentWidth(), 10);
    EXPECT_EQ(component->XgetComponentHeight(), 10);
    EXPECT_EQ(component->XgetComponentName(), "Name");

    auto element = parsed("<COMPONENT DEF_ID=\"7100001\" NAME=\"\"/>");
    ASSERT_TRUE(component->XloadXML(element.get()));

    EXPECT_EQ(component->XgetComponentWidth(), 0);
    EXPECT_EQ(component->XgetComponentHeight(), 0);
    EXPECT_EQ(component->XgetComponentName(), "");
    EXPECT_EQ(elementOf(*component), "\n<COMPONENT DEF_ID=\"7100001\" COMP_COLOR=\"black\" BORDER_COLOR=\"darkslategrey\" "
                                     "TEXT_COLOR=\"white\">\n</COMPONENT>");
}

TEST_F(SizableNamedTest, AttributesRoundTripWithTextsEscaped)
{
    // X="-20" and HEIGHT="-5" would be refused or changed as property edits. A load takes them as
    // they are, so a stored drawing comes back unaltered. The texts between them use all five XML
    // escapes.
    const std::string text = "\n<COMPONENT DEF_ID=\"7100001\" COMP_ID=\"3\" DISPLAY_ORDER=\"2\" X=\"-20\" Y=\"40\" WIDTH=\"70\" "
                             "HEIGHT=\"-5\" COMP_COLOR=\"#a&amp;&quot;b\" BORDER_COLOR=\"red\" TEXT_COLOR=\"&lt;x&gt;\" "
                             "F_SIZE=\"16\" NAME=\"Gain &amp; &apos;Mix&apos;\">\n</COMPONENT>";
    auto component = make<XTestComponent>(C_testComponentID);
    auto element = parsed(text);
    ASSERT_TRUE(component->XloadXML(element.get()));

    juce::String fill, border, textColour;
    component->XgetComponentColourName(fill, border, textColour);
    EXPECT_EQ(fill, "#a&\"b");
    EXPECT_EQ(textColour, "<x>");
    EXPECT_EQ(component->XgetComponentName(), "Gain & 'Mix'");
    EXPECT_EQ(component->XgetComponentX(), -20);
    EXPECT_EQ(elementOf(*component), text);
}

TEST_F(SizableNamedTest, DefaultColourPropertyStoresTheColoursDefault)
{
    // Properties 7, 8 and 9 are the fill, border and text colours, in the order
    // XgetComponentColourName returns them, so the id less 7 is the index into `colours`.
    for (const auto& c : { std::make_pair(7, "black"), std::make_pair(8, "darkslategrey"), std::make_pair(9, "white") })
    {
        // Blue goes in first because a new component already has the default colours; without it
        // the check would pass even if "DEFAULT" did nothing.
        juce::var blue("blue");
        juce::var fallback("DEFAULT");
        ASSERT_TRUE(child->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(c.first), blue));
        ASSERT_TRUE(child->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(c.first), fallback));

        juce::String colours[3];
        child->XgetComponentColourName(colours[0], colours[1], colours[2]);
        EXPECT_EQ(colours[c.first - 7], c.second);
    }
}

TEST_F(SizableNamedTest, PositionAndSizeAreSnappedAndKeptInsideTheDrawing)
{
    // One property edit: `property` is 3 for x, 4 for y, 5 for width and 6 for height, `taken` is
    // the result the update must return, and the last four are the whole geometry expected
    // afterwards, so a change to a neighbouring value is caught too.
    struct Case
    {
        int property;
        int value;
        bool taken;
        int x, y, width, height;
    };
    // The container is 80 by 100; each case starts from a component at 0, 0, 40 wide, 30 high.
    for (const Case& c : {
             // Values snap to tens towards zero, then are held to the room left. For x, 47 gives
             // 40; 75 snaps to 70 but the component is 40 wide in a drawing of 80, so it ends at
             // 40. For y, 95 ends at 100 - 30 = 70. A position outside the drawing is refused: -10
             // fails, while -9 snaps to 0 and is taken. A width of 3 or -9 also snaps to 0 and is
             // then raised to 10.
             Case { 3, 47, true, 40, 0, 40, 30 },  Case { 3, 75, true, 40, 0, 40, 30 },
             Case { 3, 90, false, 0, 0, 40, 30 },  Case { 3, -10, false, 0, 0, 40, 30 },
             Case { 3, -9, true, 0, 0, 40, 30 },   Case { 4, 95, true, 0, 70, 40, 30 },
             Case { 5, 3, true, 0, 0, 10, 30 },    Case { 5, 80, true, 0, 0, 80, 30 },
             Case { 6, 57, true, 0, 0, 40, 50 },   Case { 6, 100, true, 0, 0, 40, 100 },
             // A size below 0 or beyond the drawing is refused, not held to it.
             Case { 5, 90, false, 0, 0, 40, 30 },  Case { 5, -10, false, 0, 0, 40, 30 },
             Case { 6, 110, false, 0, 0, 40, 30 }, Case { 6, -20, false, 0, 0, 40, 30 },
             Case { 5, -9, true, 0, 0, 10, 30 },
         })
    {
        // The child is shared by all cases, so each one has to put the start geometry back, or a
        // taken edit would leak into the next.
        child->XsetComponentSizeAndPosition(0, 0, 40, 30);
        juce::var value(c.value);

        EXPECT_EQ(child->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(c.property), value), c.taken)
            << c.property << " " << c.value;
        int x, y, width, height;
        child->XgetComponentDimension(x, y, width, height);
        EXPECT_EQ(std::vector<int>({ x, y, width, height }), std::vector<int>({ c.x, c.y, c.width, c.height }))
            << c.property << " " << c.value;
    }
}

TEST_F(SizableNamedTest, SizeIsHeldBetweenTenAndThreeThousand)
{
    // The drawing has to be larger than the value tried. In the fixture's 80 by 100, a width of
    // 4500 would be refused before the upper limit of 3000 came into play.
    document->XsetContainerSize(5000, 5000);
    child->XsetComponentSizeAndPosition(0, 0, 40, 30);
    juce::var wide(4500);
    ASSERT_TRUE(child->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(5), wide));
    EXPECT_EQ(child->XgetComponentWidth(), 3000);

    // Without a container there is no drawing to check a position against, so the edit is refused
    // and x keeps its 0.
    auto loose = make<XTestComponent>(C_testComponentID);
    juce::var x(20);
    EXPECT_FALSE(loose->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(3), x));
    EXPECT_EQ(loose->XgetComponentX(), 0);
}

TEST_F(SizableNamedTest, RenamingGoesThroughTheContainersNames)
{
    auto* other = make<XTestComponent>(C_testComponentID, document.get()).release();
    // Named before it is added, because the container already holds "Name" for `child` and takes
    // in the name the component has on addition.
    other->XsetName("Other");
    document->XaddChild(other);
    ASSERT_EQ(child->XgetComponentName(), "Name");

    // The component's own name counts as a success, although the container has it as taken.
    EXPECT_TRUE(child->XreplaceName("Name"));
    // Names compare without regard to case.
    const auto lines = capturedLog([&] { EXPECT_FALSE(child->XreplaceName("OTHER")); });
    EXPECT_EQ(lines, std::vector<LoggedLine> { errorLine("XNamedComponent::XreplaceName: Cannot use name :OTHER in container") });
    EXPECT_EQ(child->XgetComponentName(), "Name");
    // XuseName answers false for a name in use, so these two show that the refused rename left
    // both registrations in place.
    EXPECT_FALSE(document->XuseName("Name"));
    EXPECT_FALSE(document->XuseName("Other"));

    // A successful rename does both halves: the old name becomes free and the new one is taken.
    EXPECT_TRUE(child->XreplaceName("Fresh"));
    EXPECT_TRUE(document->XuseName("Name"));
    EXPECT_FALSE(document->XuseName("Fresh"));

    // A component outside any container has no names to check against, and its rename fails.
    EXPECT_FALSE(make<XTestComponent>(C_testComponentID)->XreplaceName("Lonely"));
}

TEST_F(SizableNamedTest, AFailedRenameGivesBackTheNameItReserved)
{
    // A name set without the container's knowledge cannot be released.
    child->XsetName("Unregistered");

    // The new name is reserved before the old one is released. The container knows this child as
    // "Name", so releasing "Unregistered" fails, and the reservation of "Wanted" has to be undone
    // or that name would stay blocked with nobody using it.
    const auto lines = capturedLog([&] { EXPECT_FALSE(child->XreplaceName("Wanted")); });

    EXPECT_EQ(lines, std::vector<LoggedLine> { errorLine("XNamedComponent::XreplaceName: Cannot release name :Unregistered in container") });
    EXPECT_EQ(child->XgetComponentName(), "Unregistered");
    EXPECT_TRUE(document->XuseName("Wanted"));
}

TEST_F(SizableNamedTest, NamePropertyRefusesEmptyAndTakenNames)
{
    auto* other = make<XTestComponent>(C_testComponentID, document.get()).release();
    other->XsetName("Other");
    document->XaddChild(other);
    // Sets the modified state to false after the set-up, so that the checks below tell of the
    // property edits alone.
    document->XpropagateChildModifiedState(false);

    juce::var empty("");
    // Differs from "Other" in case only, which is enough to clash.
    juce::var taken("other");
    juce::var fresh("Fresh");
    EXPECT_FALSE(child->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(1), empty));
    EXPECT_FALSE(child->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(1), taken));
    EXPECT_FALSE(document->XisModified());

    EXPECT_TRUE(child->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(1), fresh));
    EXPECT_EQ(child->XgetComponentName(), "Fresh");
    EXPECT_TRUE(document->XisModified());
}

TEST_F(SizableNamedTest, WebExportNeedsAStreamAndADefinition)
{
    XWebParameterPageMap map;
    int a = 0, b = 0;
    const auto lines = capturedLog([&] {
        EXPECT_FALSE(child->XgenerateWebFiles(nullptr, nullptr, map, a, b));
    });
    EXPECT_EQ(lines, std::vector<LoggedLine> { errorLine("XSizableComponent::XgenerateWebFiles: null file stream! Abort!") });

    ScopedDefinition definition(C_testComponentID, "TEST_COMPONENT", "");
    // Declared after the definition, so it is created while the definition is in place and
    // destroyed before it goes.
    auto defined = make<XTestComponent>(C_testComponentID);
    // The script gives y as 30 for a top of 0 and a height of 30, which is the lower edge, 0 + 30.
    // The 5 for x is not snapped, as the setter does not apply the property rules.
    defined->XsetComponentSizeAndPosition(5, 0, 20, 30);
    // The line break comes out as a space in objLabel; left as it is, it would break the script's
    // string literal.
    defined->XsetName("Two\nLines");
    TempFolder folder;
    // Declared after the folder, so the stream is closed before the folder object is destroyed.
    std::unique_ptr<juce::FileOutputStream> page(folder.child("page").createOutputStream());
    const Written script = writtenBy([&](juce::FileOutputStream* s) { return defined->XgenerateWebFiles(page.get(), s, map, a, b); });

    EXPECT_TRUE(script.result);
    EXPECT_EQ(script.text, "x:5, y:30, width:20, height:30,\n"
                           "fontSize:15, objColor:\"black\", borderColor:\"darkslategrey\", textColor:\"white\",\n"
                           "objLabel:\"Two Lines\",\n");
}

TEST_F(SizableNamedTest, ColourTextsAreEscapedInTheWebScript)
{
    // Colours are the user's texts: one that holds a quote or "</script>" must neither end the
    // script string nor the page's script block; a plain colour name stays as it is.
    ScopedDefinition definition(C_testComponentID, "TEST_COMPONENT", "");
    auto defined = make<XTestComponent>(C_testComponentID);
    // The XML parser turns the entities back into characters, so the component holds a real quote
    // and a real "</script>" by the time it is exported.
    const auto xml = parsed("<COMPONENT NAME=\"N\" COMP_COLOR=\"red&quot;;alert(1);&quot;\" BORDER_COLOR=\"&lt;/script&gt;&lt;b&gt;\" "
                            "TEXT_COLOR=\"#00FF00\"/>");
    ASSERT_TRUE(defined->XloadXMLAttribute(xml.get()));
    XWebParameterPageMap map;
    int a = 0, b = 0;
    TempFolder folder;
    std::unique_ptr<juce::FileOutputStream> page(folder.child("page").createOutputStream());
    const Written script = writtenBy([&](juce::FileOutputStream* s) { return defined->XgenerateWebFiles(page.get(), s, map, a, b); });

    EXPECT_TRUE(script.result);
    // Skips the first line, which holds the position and size, and the comparison then takes the
    // text up to and including the next line break, which is the line with the colours.
    const auto second = script.text.substr(script.text.find('\n') + 1);
    EXPECT_EQ(second.substr(0, second.find('\n') + 1),
              "fontSize:15, objColor:\"red\\\";alert(1);\\\"\", borderColor:\"<\\/script><b>\", textColor:\"#00FF00\",\n");
}
} // namespace

namespace
{
TEST_F(SizableNamedTest, PropertiesAreEditableOnlyWithBothFlagsOnAnEditableComponent)
{
    struct Case
    {
        bool flag1, flag2, nonEditable, editable;
    };
    // Both flags and an editable component are needed together; each of the other cases takes away
    // one of the three. The non-editable case stands last, so no round depends on a later load
    // clearing NON_EDITABLE from the shared child.
    for (const Case& c : { Case { true, true, false, true }, Case { true, false, false, false }, Case { false, true, false, false },
                           Case { true, true, true, false } })
    {
        auto element = parsed(c.nonEditable ? "<COMPONENT NON_EDITABLE=\"TRUE\" NAME=\"N\"/>" : "<COMPONENT NAME=\"N\"/>");
        ASSERT_TRUE(child->XloadXMLAttribute(element.get()));
        XPropertyDataList list;
        ASSERT_TRUE(child->XloadPropertyAttributes(list, c.flag1, c.flag2));

        for (int id : { 1, 3, 4, 5, 6, 7, 8, 9, 22 })
            EXPECT_EQ(list.XgetPropertyDataObject(static_cast<OrvanePropertyID>(id))->XisEditable(), c.editable) << id;
        // Property 0 stays read-only even in the case where all the others can be edited.
        EXPECT_FALSE(list.XgetPropertyDataObject(static_cast<OrvanePropertyID>(0))->XisEditable());
        EXPECT_EQ(list.XgetData(static_cast<OrvanePropertyID>(1)).toString(), "N");
    }
}

TEST_F(SizableNamedTest, BillOfMaterialsRowsCarryTheNameAndTheCounts)
{
    XBOMData record;
    juce::Array<XBOMData*> rows;
    bool added = false;
    int primary = 3, secondary = 8;

    child->XfillBOMList(&record, true, added, rows, false, primary, secondary);

    EXPECT_TRUE(added);
    EXPECT_EQ(rows.size(), 1);
    // Compares addresses, not texts: the record points at the component's own name, so it must not
    // be used after the component is gone.
    EXPECT_EQ(record.m_componentName, &child->XgetComponentName());
    // The first count goes into the record as it is and the second one higher: 3 and 8 give 3 and
    // 9.
    EXPECT_EQ(std::make_pair(record.m_equipmentNumber, record.m_cableNumber), std::make_pair(3, 9));

    added = true;
    // A null record is logged and otherwise has no effect here: the flag that went in as true
    // stays true and the first count keeps its 3.
    const auto lines = capturedLog([&] { child->XfillBOMList(nullptr, true, added, rows, true, primary, secondary); });
    EXPECT_EQ(lines, std::vector<LoggedLine> { errorLine("XNamedComponent::XfillBOMList: null bomData") });
    EXPECT_TRUE(added);
    EXPECT_EQ(primary, 3);
}
} // namespace
