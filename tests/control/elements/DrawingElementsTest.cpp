// The drawing elements of panels and schematics: what the factory builds for each object ID
// and where it may stand, their attributes read and written back, their property lists, their
// entries on a web control page (user texts escaped for the script string, the page link
// percent-encoded, nothing from the web browser), the label's substitution when a panel is
// expanded, and the pictures of images and page buttons.
#include "../model/ModelTestSupport.h"

#include "compilable/XSchematicContainer.h"
#include "definitions/XContainerDefinition.h"
#include "elements/XDrawingImageComponent.h"
#include "elements/XDrawingPageButtonComponent.h"
#include "elements/XDrawingShapes.h"
#include "foundation/XLiteral.h"
#include "foundation/XSystemSettingBase.h"
#include "image/XPellanorPanelConfig.h"
#include "project/XProjectObjects.h"
#include "project/XSystemComponent.h"

#include <typeinfo>

using namespace dravik::test;

namespace
{
// The helpers cover the three ways the tests look at an element: read from attributes, written as
// XML, and exported for the web. The export helpers need a definition for the element's ID, which
// the tests supply with Defined.
class DrawingElementsTest : public LogCaptureTest
{
protected:
    DrawingElementsTest() { XregisterEngineObjects(); }

    /** The element built by the factory for the ID and read from the attributes. */
    template <class T>
    std::unique_ptr<T> loaded(OrvaneObjectID id, const std::string& attributes)
    {
        // T may be the exact class or a common base such as XDrawingComponent, which lets a table
        // of mixed IDs share one loop.
        auto element = make<T>(id);
        EXPECT_NE(element, nullptr) << id;
        // The attributes are pasted directly after the closing quote of DEF_ID, so a non-empty
        // string must begin with a space.
        const auto xml = parsed("<COMPONENT DEF_ID=\"" + std::to_string(id) + "\"" + attributes + "/>");
        // The order of the conditions matters: a null element or unparsed XML fails the
        // expectation before XloadXML would dereference it.
        EXPECT_TRUE(element != nullptr && xml != nullptr && element->XloadXML(xml.get())) << attributes;
        return element;
    }

    // Returns just the text; the result of XupdateXML is not checked here.
    static std::string written(XBaseObject& element)
    {
        return writtenBy([&](juce::FileOutputStream* s) { return element.XupdateXML(s, true, false, false); }).text;
    }

    struct Export
    {
        // Starts as false so that an export that never ran cannot pass for a successful one.
        bool result = false;
        std::string list;
        std::string page;
    };

    /** The element's web export into fresh streams with the counter given. */
    static Export exported(XSizableComponent& element, int& counter)
    {
        // The folder is new for each call, so the texts read back hold this one export and nothing
        // from earlier ones.
        TempFolder folder;
        Export out;
        {
            // The streams live in an inner block because JUCE buffers file output: closing them at
            // its end flushes the files before they are read below.
            juce::FileOutputStream page(folder.child("page.html"));
            juce::FileOutputStream list(folder.child("list.js"));
            XWebParameterPageMap map;
            int pageIndex = 0;
            // The counter belongs to the caller and is passed on by reference, so consecutive
            // exports in a test get consecutive G_objectList indexes. The page index and the
            // parameter map start anew each time.
            out.result = element.XgenerateWebFiles(&page, &list, map, pageIndex, counter);
        }
        out.list = readText(folder.child("list.js"));
        out.page = readText(folder.child("page.html"));
        return out;
    }

    // x 0 and y 30 are fixed because no test here moves its element; just the size differs between
    // the expected entries.
    static std::string geometry(int width, int height)
    {
        return "x:0, y:30, width:" + std::to_string(width) + ", height:" + std::to_string(height)
               + ",\nfontSize:15, objColor:\"black\", borderColor:\"darkslategrey\", textColor:\"white\",\n";
    }
};

/** A definition for the element's ID, which the web export asks for. */
struct Defined
{
    // The name is built by a static function because this runs in the initializer list, before the
    // object is complete.
    explicit Defined(OrvaneObjectID id) : definition(OrvaneDefintionLibraryType_Container, id, named(id)) {}
    static std::unique_ptr<XObjectDefinition> named(OrvaneObjectID id)
    {
        auto definition = std::make_unique<XContainerDefinition>();
        definition->XsetDefinitionName("Drawing " + juce::String(id));
        return definition;
    }
    // Holds the definition for as long as the Defined object lives, so a test declares it before
    // its first export and keeps it to the end.
    ScopedDefinition definition;
};

TEST_F(DrawingElementsTest, EachIDBuildsItsElementWithItsSizeAndPlaces)
{
    struct Row
    {
        OrvaneObjectID id;
        // A reference to the exact class, since several IDs are built through the common base and
        // a cast would also accept a derived class.
        const std::type_info& type;
        int family;
        int width;
        int height;
        // The two masks differ in bits 0x100 and 0x002: 0x1db has both, 0xd9 has neither.
        int mask;
    } rows[] = {
        { 70010, typeid(XDrawingLabelComponent), 501304, 60, 20, 0x1db },
        { 112100, typeid(XDrawingLabelComponent), 501304, 60, 20, 0x1db },
        { 70011, typeid(XDrawingRectangleComponent), 501311, 60, 60, 0x1db },
        { 112102, typeid(XDrawingRectangleComponent), 501311, 60, 60, 0x1db },
        { 70015, typeid(XDrawingImageComponent), 501305, 60, 60, 0xd9 },
        { 112101, typeid(XDrawingImageComponent), 501305, 60, 60, 0xd9 },
        { 70016, typeid(XDrawingLineComponent), 501314, 60, 20, 0x1db },
        { 112103, typeid(XDrawingLineComponent), 501314, 60, 20, 0x1db },
        { 70017, typeid(XDrawingEllipseComponent), 501315, 60, 40, 0x1db },
        { 112104, typeid(XDrawingEllipseComponent), 501315, 60, 40, 0x1db },
        { 112105, typeid(XDrawingWebBrowserComponent), 501316, 300, 200, 0xd9 },
        { 112016, typeid(XDrawingPageButtonComponent), 501307, 80, 40, 0xd9 },
        { 112022, typeid(XDrawingPageLogoutButtonComponent), 501323, 80, 40, 0xd9 },
        { 112023, typeid(XDrawingPanelLogoutButtonComponent), 501324, 80, 40, 0xd9 },
    };

    // A schematic container serves as the probe for the masks: it must accept the elements that
    // carry bit 0x002 and refuse the rest.
    auto dsp = make<XSchematicContainer>(130005);
    ASSERT_NE(dsp, nullptr);

    for (const auto& row : rows)
    {
        auto element = make<XDrawingComponent>(row.id);
        ASSERT_NE(element, nullptr) << row.id;
        // typeid on the dereferenced pointer gives the dynamic class, so this fails if the factory
        // built a neighbouring drawing class for the ID.
        EXPECT_EQ(typeid(*element), row.type) << row.id;
        EXPECT_EQ(element->XgetClassFamilyCode(), row.family) << row.id;
        EXPECT_EQ(element->XgetComponentWidth(), row.width) << row.id;
        EXPECT_EQ(element->XgetComponentHeight(), row.height) << row.id;
        EXPECT_EQ(element->XgetAllowedContainerMask(), row.mask) << row.id;
        // For example 0x1db & 0x002 is 2, so a label may be pasted; 0xd9 & 0x002 is 0, so an image
        // may not.
        EXPECT_EQ(dsp->XallowComponentPaste(static_cast<unsigned int>(element->XgetAllowedContainerMask())), (row.mask & 0x002) != 0)
            << row.id;
    }

    // Between the drawing IDs of the first family lie system components.
    for (const OrvaneObjectID id : { 70012, 70013, 70014 })
        EXPECT_NE(make<XSystemComponent>(id), nullptr) << id;
}

TEST_F(DrawingElementsTest, AttributesReadBackAsWritten)
{
    // The cases also fix the reading rules. Flags need the exact text TRUE: FILL_AREA="True" and
    // WEB_FORWARD="true" stay off and are not written. A label's NAME is taken as its text when
    // LABEL_TEXT is missing, loses to LABEL_TEXT when both are there, and is written back as
    // LABEL_TEXT.
    struct Case
    {
        OrvaneObjectID id;
        std::string attributes;
        std::string written; // the element's own attributes, after the base's
    } cases[] = {
        { 112104, "", " LINE_THICKNESS=\"1\">" },
        { 112104, " LINE_THICKNESS=\"3\" FILL_AREA=\"TRUE\"", " LINE_THICKNESS=\"3\" FILL_AREA=\"TRUE\">" },
        { 112102, " FILL_AREA=\"True\"", " LINE_THICKNESS=\"1\">" },
        { 112103, "", " LINE_THICKNESS=\"1\" LINE_TYPE=\"1\">" },
        { 112103, " LINE_TYPE=\"4\" LINE_THICKNESS=\"2\"", " LINE_THICKNESS=\"2\" LINE_TYPE=\"4\">" },
        { 112101, " IMAGE=\"a&amp;b.png\" IMAGE_DATA=\"3.AUXF\" SYS=\"TRUE\"", " IMAGE=\"a&amp;b.png\" IMAGE_DATA=\"3.AUXF\" SYS=\"TRUE\">" },
        { 112101, " SYS=\"1\"", ">" },
        { 112100, " NAME=\"Hall &lt;1&gt;\"", " LABEL_TEXT=\"Hall &lt;1&gt;\">" },
        { 112100, " LABEL_TEXT=\"Out\" NAME=\"Old\" DYNAMIC_LABEL_TEXT=\"Out #o\"", " LABEL_TEXT=\"Out\" DYNAMIC_LABEL_TEXT=\"Out #o\">" },
        { 112016, " BUTTON_TYPE=\"2\" PAGE_NAME=\"Main Hall\" NAME=\"Go\" IMAGE=\"go.png\"",
          " BUTTON_TYPE=\"2\" PAGE_NAME=\"Main Hall\" NAME=\"Go\" IMAGE=\"go.png\">" },
        // Type 0 is written too: left out, it read back as the default, a text button.
        { 112016, " BUTTON_TYPE=\"0\"", " BUTTON_TYPE=\"0\">" },
        { 112105, " WEB_URL=\"http://x/?a=1&amp;b=2\" WEB_MENU=\"TRUE\" WEB_BACK=\"TRUE\" WEB_FORWARD=\"true\"",
          " WEB_URL=\"http://x/?a=1&amp;b=2\" WEB_MENU=\"TRUE\" WEB_BACK=\"TRUE\">" },
    };

    for (const auto& c : cases)
    {
        auto element = loaded<XDrawingComponent>(c.id, c.attributes);
        const std::string text = written(*element);
        // The result of rfind from position 0 must be 0, so the element has to start with its
        // DEF_ID, after one line break.
        EXPECT_EQ(text.rfind("\n<COMPONENT DEF_ID=\"" + std::to_string(c.id) + "\"", 0), 0u) << text;
        // The expected text ends with the closing bracket and the end tag, so a further attribute
        // written after the expected ones would fail the search.
        EXPECT_NE(text.find(c.written + "\n</COMPONENT>"), std::string::npos) << c.attributes << "\n" << text;

        // What was written loads into the same element again.
        auto again = make<XDrawingComponent>(c.id);
        ASSERT_TRUE(again->XloadXML(parsed(text).get()));
        // Comparing the second writing with the first also covers the base's attributes, which the
        // table does not list.
        EXPECT_EQ(written(*again), text);
    }
}

TEST_F(DrawingElementsTest, WebEntriesOfTheShapes)
{
    const Defined ellipseDefinition(112104), rectangleDefinition(112102), lineDefinition(112103);
    auto ellipse = make<XDrawingEllipseComponent>(112104);
    ellipse->XsetComponentID(7);
    // Odd sizes show the rounding of the halves: 61 / 2 gives 30 and 41 / 2 gives 20.
    ellipse->XsetComponentSize(61, 41);
    int counter = 3;
    const auto e = exported(*ellipse, counter);
    EXPECT_TRUE(e.result);
    // The entry uses the counter's old value, 3, and then advances it for the next element.
    EXPECT_EQ(counter, 4);
    EXPECT_EQ(e.list, "G_objectList[3] =\n{\nobjType:\"Ellipse\", objName:\"X_7\", \n" + geometry(61, 41)
                          + "lineThickness:1, halfWidth:30, halfHeight:20\n\n};\n");
    EXPECT_EQ(e.page, "   <!-- Ellipse -->\n   <div class=\"XEllipseObject\" id=\"X_7_Obj\" ></div>\n");

    auto rectangle = make<XDrawingRectangleComponent>(112102);
    // The fill flag is not exported as a field; it selects the object type, SolidRectangle or
    // Rectangle.
    rectangle->XsetFillArea(true);
    const auto filled = exported(*rectangle, counter);
    EXPECT_NE(filled.list.find("G_objectList[4] =\n{\nobjType:\"SolidRectangle\", "), std::string::npos) << filled.list;
    juce::var off(false);
    // Property 72 is the fill flag, so this edit through the property list must change the
    // exported type just as the setter did.
    EXPECT_TRUE(rectangle->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(72), off));
    const auto outlined = exported(*rectangle, counter);
    EXPECT_NE(outlined.list.find("G_objectList[5] =\n{\nobjType:\"Rectangle\", "), std::string::npos) << outlined.list;
    // The entry closes right after the thickness: the half sizes belong to the ellipse's entry,
    // not to the rectangle's.
    EXPECT_NE(outlined.list.find("lineThickness:1\n\n};\n"), std::string::npos) << outlined.list;

    auto line = make<XDrawingLineComponent>(112103);
    // A number that appears nowhere else in the entry, so finding it in the text could only mean
    // that the line type was exported.
    line->XsetLineType(4321);
    const auto l = exported(*line, counter);
    EXPECT_NE(l.list.find("objType:\"Line\", "), std::string::npos);
    EXPECT_EQ(l.list.find("4321"), std::string::npos) << "the line type is not exported: " << l.list;
    EXPECT_NE(l.list.find("lineThickness:1\n\n};\n"), std::string::npos) << l.list;
    // The component ID was never set, so the name is built from 0.
    EXPECT_EQ(l.page, "   <!-- Line -->\n   <div class=\"XLineObject\" id=\"X_0_Obj\" ></div>\n");
    // Four exports from 3: the ellipse, the rectangle twice and the line.
    EXPECT_EQ(counter, 7);
}

TEST_F(DrawingElementsTest, UserTextsAreScriptStringsAndThePageIsPercentEncoded)
{
    // Each ID exported in this test needs its own definition; without one the entry would stop
    // after its kind.
    const Defined labelDefinition(112100), imageDefinition(112101), buttonDefinition(112016);
    int counter = 0;

    auto label = make<XDrawingLabelComponent>(112100);
    label->XsetComponentID(2);
    // The line break must become a space in both fields, because a raw one would end the script
    // string.
    label->XsetLabelText("Zone 1\nMain");
    const auto plain = exported(*label, counter);
    EXPECT_EQ(plain.list, "G_objectList[0] =\n{\nobjType:\"Label\", objName:\"X_2\", \n" + geometry(60, 20)
                              + "objLabel:\"Zone 1 Main\", labelText:\"Zone 1 Main\"\n};\n");
    EXPECT_EQ(plain.page, "   <!-- Label -->\n   <div class=\"XLabelObject\" id=\"X_2_Obj\" >\n"
                          "   <div class=\"XLabelName\" id=\"X_2_Name\"></div>\n   </div>\n");

    // Each text is paired with the exact characters expected between the quotes of the script.
    // Quotes and backslashes get a backslash in front, while angle brackets and control characters
    // become \x codes, so that no tag appears in the script.
    struct Case
    {
        std::string text;
        std::string script;
    } cases[] = {
        { "say \"hi\"", "say \\\"hi\\\"" },
        { "a\\b", "a\\\\b" },
        { "\"; alert(1); //", "\\\"; alert(1); //" },
        { "</script><b>", "\\x3C/script\\x3E\\x3Cb\\x3E" },
        { "it's", "it\\'s" },
        { "tab\there", "tab\\x09here" },
    };
    for (const auto& c : cases)
    {
        // The same label is reused, so the text is replaced and the counter keeps growing; the
        // search below therefore does not look at the index.
        label->XsetLabelText(juce::String::fromUTF8(c.text.c_str()));
        const auto out = exported(*label, counter);
        // Both fields carry the same text, and both must be escaped.
        EXPECT_NE(out.list.find("objLabel:\"" + c.script + "\", labelText:\"" + c.script + "\"\n};"), std::string::npos)
            << c.text << "\n" << out.list;
    }

    auto image = make<XDrawingImageComponent>(112101);
    // An image name goes through the same escaping as a label.
    image->XsetImageName("my \"logo\".png");
    const auto pictured = exported(*image, counter);
    EXPECT_NE(pictured.list.find("objType:\"Image\", "), std::string::npos);
    EXPECT_NE(pictured.list.find("image:\"my \\\"logo\\\".png\"\n\n};\n"), std::string::npos) << pictured.list;
    EXPECT_EQ(pictured.page, "   <!-- Image -->\n   <div class=\"XImageObject\" id=\"X_0_Obj\" ></div>\n");

    // Spaces become underscores, and the other reserved characters are encoded byte by byte in
    // UTF-8: the two bytes C3 A9 become %C3%A9. The slashes in "Hall/../admin" become %2F while
    // the dots stay, so the name remains a single query value.
    struct Link
    {
        const char* page;
        const char* query;
    } links[] = {
        { "Main Hall", "Main_Hall" },
        { "A&B", "A%26B" },
        { "x\" onclick=\"y", "x%22_onclick%3D%22y" },
        { "Hall/../admin?x#y", "Hall%2F..%2Fadmin%3Fx%23y" },
        { "Salle\xc3\xa9", "Salle%C3%A9" },
    };
    auto button = make<XDrawingPageButtonComponent>(112016);
    button->XsetComponentID(9);
    button->XsetLabelName("Go\nthere");
    for (const auto& link : links)
    {
        // The bytes must be read as UTF-8 explicitly, since JUCE expects plain ASCII when a String
        // is made from a char pointer.
        button->XsetPageName(juce::String::fromUTF8(link.page));
        const auto out = exported(*button, counter);
        // The ending .html is added after the encoded page name, and the label's line break has
        // become a space.
        EXPECT_NE(out.list.find(std::string("objLabel:\"Go there\", page:\"cgi/XLogin.php?PAGE=") + link.query + ".html\"\n\n};\n"),
                  std::string::npos)
            << link.page << "\n" << out.list;
    }
}

TEST_F(DrawingElementsTest, PageButtonEntriesByType)
{
    // The logout button has its own ID and so needs its own definition, although it exports the
    // same object type.
    const Defined buttonDefinition(112016), logoutDefinition(112022);
    int counter = 0;

    // No BUTTON_TYPE means a text button. It has an image name here to show that its entry leaves
    // the image out.
    auto text = loaded<XDrawingPageButtonComponent>(112016, " COMP_ID=\"4\" NAME=\"Next\" PAGE_NAME=\"Main Hall\" IMAGE=\"x.png\"");
    const auto t = exported(*text, counter);
    // Read without WIDTH and HEIGHT: 0 by 0.
    EXPECT_EQ(t.list, "G_objectList[0] =\n{\nobjType:\"PageButton\", objName:\"X_4\", \n" + geometry(0, 0)
                          + "objLabel:\"Next\", page:\"cgi/XLogin.php?PAGE=Main_Hall.html\"\n\n};\n");
    EXPECT_EQ(t.page, "   <!-- Page Button -->\n   <div class=\"XButtonObject\" id=\"X_4_Obj\" >\n"
                      "   <div class=\"XButtonName\" id=\"X_4_Name\"></div>\n"
                      "   <div class=\"XButtonAction\" id=\"X_4_Action\"></div>\n   </div>\n");

    // Type 2 puts the image before the label. An empty page name is not refused: the link then
    // ends in PAGE=.html.
    auto image = loaded<XDrawingPageButtonComponent>(112016, " BUTTON_TYPE=\"2\" NAME=\"Next\" IMAGE=\"x.png\"");
    EXPECT_NE(exported(*image, counter).list.find("objType:\"PageImageButton\", objName:\"X_0\", \n" + geometry(0, 0)
                                                  + "image:\"x.png\", objLabel:\"Next\", page:\"cgi/XLogin.php?PAGE=.html\"\n"),
              std::string::npos);

    // A type other than 1 and 2 still writes an entry and uses up an index, with an empty object
    // type.
    auto other = loaded<XDrawingPageButtonComponent>(112016, " BUTTON_TYPE=\"3\"");
    EXPECT_NE(exported(*other, counter).list.find("objType:\"\", "), std::string::npos);

    auto logout = loaded<XDrawingPageLogoutButtonComponent>(112022, " NAME=\"Bye\"");
    EXPECT_NE(exported(*logout, counter).list.find("objType:\"PageButton\", "), std::string::npos);
    // All four exports counted, including the one with the empty object type.
    EXPECT_EQ(counter, 4);
}

TEST_F(DrawingElementsTest, TheWebBrowserWritesNoEntryAndAMissingDefinitionStopsThePage)
{
    // The definition is there on purpose, so the empty output below comes from the browser class
    // itself and not from a missing definition.
    const Defined browserDefinition(112105);
    auto browser = make<XDrawingWebBrowserComponent>(112105);
    browser->XsetWebURL("http://example.invalid/");
    int counter = 5;
    const auto out = exported(*browser, counter);
    EXPECT_TRUE(out.result) << "the page goes on";
    // An element without an entry must not use an index, or the list would have a gap.
    EXPECT_EQ(counter, 5);
    EXPECT_EQ(out.list, "");
    EXPECT_EQ(out.page, "");

    // No definition for the rectangle's ID in this test: the entry stops after its kind.
    auto rectangle = make<XDrawingRectangleComponent>(70011);
    rectangle->XsetComponentID(3);
    // Declared outside the lambda so that the export's outcome is still there after the log has
    // been captured.
    Export stopped;
    const auto lines = capturedLog([&] { stopped = exported(*rectangle, counter); });
    EXPECT_FALSE(stopped.result);
    // The kind and name are written before the definition is asked for, so the list file keeps
    // this unfinished entry while the page gets nothing.
    EXPECT_EQ(stopped.list, "G_objectList[5] =\n{\nobjType:\"Rectangle\", objName:\"X_3\", \n");
    EXPECT_EQ(stopped.page, "");
    EXPECT_TRUE(containsMessage(lines, "XSizableComponent::XgenerateWebFiles: null file stream! Abort!"));
}

TEST_F(DrawingElementsTest, DynamicLabelsOfExpandedPanels)
{
    juce::String hall("Hall"), empty;
    // The arrays hold pointers to the strings above and do not own them. Inputs are looked up by
    // row and outputs by column: null at row 0, an empty name at row 1, "Hall" at row 2.
    const juce::Array<juce::String*> inputs { nullptr, &empty, &hall };
    const juce::Array<juce::String*> outputs { &hall };

    // Rows and columns count from 0 while labels count from 1, so row 2 gives "In 3". A name
    // replaces the whole label, not just the token. With both tokens present the output one is
    // used: "#i to #o" at column 1 gives "#i to 2". A text without a token leaves the label as
    // loaded.
    struct Case
    {
        const char* dynamic;
        int perRow;
        int row;
        int column;
        bool withNames;
        const char* label;
    } cases[] = {
        { "In #i", 4, 2, 0, false, "In 3" },
        { "In #i", 4, 2, 0, true, "Hall" },
        { "In #i", 4, 1, 0, true, "In 2" },  // an empty name gives the number
        { "In #i", 4, 0, 0, true, "In 1" },  // so does a missing one
        { "In #i", 4, 7, 0, true, "In 8" },  // and a row beyond the list
        { "#i to #o", 4, 0, 1, false, "#i to 2" },
        { "#i to #o", 4, 0, 0, true, "Hall" },
        { "Band #f", 31, 0, 4, false, "Band 5" },
        { "Band#f", 31, 0, 4, false, "Band#f" }, // no whole word: the text stays
        { "#GEQFrequency", 12, 0, 5, false, "20" },
        { "Plain", 4, 1, 1, true, "unchanged" },
        { "", 4, 1, 1, true, "unchanged" },
    };

    for (const auto& c : cases)
    {
        auto label = loaded<XDrawingLabelComponent>(112100, std::string(" LABEL_TEXT=\"unchanged\" DYNAMIC_LABEL_TEXT=\"") + c.dynamic + "\"");
        // Null in place of the arrays selects plain numbering.
        label->XsubstitudeDynamicLabel(c.perRow, c.row, c.column, c.withNames ? &inputs : nullptr, c.withNames ? &outputs : nullptr);
        EXPECT_EQ(label->XgetLabelText(), c.label) << c.dynamic << " row " << c.row << " column " << c.column;
    }

    // The number of bands per row picks the table of frequencies, and the column is the index into
    // it. The same column therefore reads differently: column 1 is 63 with 10 bands and 40 with
    // 15.
    const std::pair<int, std::vector<std::string>> bands[] = {
        { 10, { "31.5", "63", "125", "250", "500", "1K", "2K", "4K", "8K", "16K" } },
        { 15, { "25", "40", "63", "100", "160", "250", "400", "630", "1K", "1.6K", "2.5K", "4K", "6.3K", "10K", "16K" } },
    };
    for (const auto& [perRow, labels] : bands)
        for (size_t column = 0; column < labels.size(); ++column)
        {
            auto label = loaded<XDrawingLabelComponent>(112100, " DYNAMIC_LABEL_TEXT=\"#GEQFrequency\"");
            label->XsubstitudeDynamicLabel(perRow, 0, static_cast<int>(column), nullptr, nullptr);
            EXPECT_EQ(label->XgetLabelText().toStdString(), labels[column]) << perRow << " bands, column " << column;
        }

    auto third = loaded<XDrawingLabelComponent>(112100, " DYNAMIC_LABEL_TEXT=\"#GEQFrequency\"");
    // Column 30 is the last of 31 bands, the upper edge of that table.
    third->XsubstitudeDynamicLabel(31, 0, 30, nullptr, nullptr);
    EXPECT_EQ(third->XgetLabelText(), "20K");
    // The same label is substituted again, which works because the dynamic text is kept beside the
    // result. With 10 bands the valid columns are 0 to 9; column 40 gives "20", not that table's
    // own first label, 31.5.
    third->XsubstitudeDynamicLabel(10, 0, 40, nullptr, nullptr);
    EXPECT_EQ(third->XgetLabelText(), "20") << "a band beyond the table reads the first label, not past the table";
}

TEST_F(DrawingElementsTest, PropertiesOfShapesLabelsAndImages)
{
    auto ellipse = make<XDrawingEllipseComponent>(112104);
    XPropertyDataList list;
    // The last argument decides whether the entries can be edited, as the second list, loaded with
    // false, shows.
    ASSERT_TRUE(ellipse->XloadPropertyAttributes(list, true, true));
    EXPECT_EQ(static_cast<int>(list.XgetData(static_cast<OrvanePropertyID>(71))), 1);
    EXPECT_FALSE(static_cast<bool>(list.XgetData(static_cast<OrvanePropertyID>(72))));
    EXPECT_TRUE(list.XgetPropertyDataObject(static_cast<OrvanePropertyID>(71))->XisEditable());
    XPropertyDataList readOnly;
    ASSERT_TRUE(ellipse->XloadPropertyAttributes(readOnly, true, false));
    EXPECT_FALSE(readOnly.XgetPropertyDataObject(static_cast<OrvanePropertyID>(71))->XisEditable());

    juce::var unknown(1);
    // An ID that the ellipse does not know is refused with false, so the caller can tell that
    // nothing was changed.
    EXPECT_FALSE(ellipse->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(33), unknown));

    auto image = loaded<XDrawingImageComponent>(112101, " IMAGE=\"a.png\" IMAGE_DATA=\"3.AUXF\"");
    EXPECT_TRUE(image->XhasImageData());
    EXPECT_FALSE(image->XisImageStored()) << "no SYS reads as not stored";
    juce::var renamed("b.png");
    // Property 31 is the image name. A new name marks the data as stale but keeps its 3 bytes,
    // whereas the empty name below drops them.
    EXPECT_TRUE(image->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(31), renamed));
    EXPECT_FALSE(image->XhasImageData()) << "stale until loaded by the new name";
    EXPECT_EQ(image->XgetImageDataPtr()->getSize(), 3u);
    juce::var none("");
    EXPECT_TRUE(image->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(31), none));
    EXPECT_EQ(image->XgetImageDataPtr()->getSize(), 0u);

    // Cloning into another class copies the base and says so.
    auto rectangle = make<XDrawingRectangleComponent>(112102);
    // The two thicknesses differ so that the result shows what was copied: the rectangle keeps its
    // 4, a value of its own class, but takes the width 90 from the base.
    rectangle->XsetLineThickness(4);
    ellipse->XsetLineThickness(9);
    ellipse->XsetComponentSize(90, 50);
    const auto lines = capturedLog([&] { ellipse->XobjectClone(rectangle.get(), true); });
    EXPECT_TRUE(containsMessage(lines, "XDrawingEllipseComponent::XobjectClone: Invalid object type!"));
    EXPECT_EQ(rectangle->XgetLineThickness(), 4);
    EXPECT_EQ(rectangle->XgetComponentWidth(), 90);
}

TEST_F(DrawingElementsTest, PageButtonAndWebBrowserProperties)
{
    // Builds the property list anew at each call, because which properties are listed depends on
    // the button's current type.
    const auto has = [](XDrawingComponent& element, int id) {
        XPropertyDataList list;
        EXPECT_TRUE(element.XloadPropertyAttributes(list, true, true));
        return list.XhasData(static_cast<OrvanePropertyID>(id));
    };

    auto text = make<XDrawingPageButtonComponent>(112016);
    EXPECT_TRUE(has(*text, 85) && has(*text, 21) && has(*text, 83));
    EXPECT_FALSE(has(*text, 84));
    // The button starts as type 1, so setting 1 is no change and returns false.
    juce::var same(1), image(2);
    EXPECT_FALSE(text->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(85), same)) << "an unchanged type";
    EXPECT_TRUE(text->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(85), image));
    // Changing the type swaps the properties: 83 is listed for a text button and 84 for an image
    // button.
    EXPECT_TRUE(has(*text, 84));
    EXPECT_FALSE(has(*text, 83));

    auto logout = make<XDrawingPanelLogoutButtonComponent>(112023);
    EXPECT_TRUE(has(*logout, 85) && has(*logout, 83));
    // The logout button has the type and label entries of the page button but not property 21.
    EXPECT_FALSE(has(*logout, 21));

    // A clone copies page, label and image name only: the target stays a text button without data.
    auto source = loaded<XDrawingPageButtonComponent>(112016, " BUTTON_TYPE=\"2\" PAGE_NAME=\"P\" NAME=\"L\" IMAGE=\"i.png\" IMAGE_DATA=\"3.AUXF\"");
    auto copy = make<XDrawingPageButtonComponent>(112016);
    source->XobjectClone(copy.get(), true);
    // The source is type 2, so the 1 here is the target's own default and was not overwritten.
    EXPECT_EQ(copy->XgetPageButtonType(), 1);
    EXPECT_EQ(copy->XgetPageName(), "P");
    EXPECT_EQ(copy->XgetLabelName(), "L");
    EXPECT_EQ(copy->XgetImageName(), "i.png");
    EXPECT_EQ(copy->XgetImageDataPtr()->getSize(), 0u);

    auto browser = loaded<XDrawingWebBrowserComponent>(112105, " WEB_MENU=\"TRUE\" WEB_RELOAD=\"TRUE\" WEB_BACK=\"TRUE\" WEB_FORWARD=\"TRUE\"");
    juce::var on(true), off(false);
    EXPECT_FALSE(browser->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(149), on)) << "back is on already";
    // Property 148 is the menu. Switching it off also clears reload, back and forward, which were
    // all on before.
    EXPECT_TRUE(browser->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(148), off));
    EXPECT_FALSE(browser->XisShowReload() || browser->XisShowBack() || browser->XisShowForward());
    XPropertyDataList list;
    ASSERT_TRUE(browser->XloadPropertyAttributes(list, true, true));
    // The list was asked for as editable, so it is the menu being off that locks these three.
    for (const int id : { 149, 150, 151 })
        EXPECT_FALSE(list.XgetPropertyDataObject(static_cast<OrvanePropertyID>(id))->XisEditable()) << id;
    EXPECT_TRUE(browser->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(148), on));
    EXPECT_FALSE(browser->XisShowBack()) << "switching the menu on again leaves the buttons off";
}

TEST_F(DrawingElementsTest, PicturesJoinThePanelImageList)
{
    XPellanorPanelImageConfig list;
    // Status and message are passed through all the calls, so they gather the outcome of the whole
    // panel rather than of one element.
    OrvaneResultStatus status = OrvaneResultStatus_None;
    juce::String message;

    // The four cover the combinations: name and data, name without data, a button with neither,
    // and data without a name.
    auto first = loaded<XDrawingImageComponent>(112101, " IMAGE=\"a.png\" IMAGE_DATA=\"3.AUXF\"");
    auto named = loaded<XDrawingImageComponent>(112101, " IMAGE=\"b.png\"");
    auto button = loaded<XDrawingPageButtonComponent>(112016, " NAME=\"text only\"");
    auto second = loaded<XDrawingImageComponent>(112101, " IMAGE_DATA=\"3.AUXF\"");

    // The order of these calls sets the numbers: the first picture gets 1, the one without data
    // takes none, the button gets 2 and the last image 3.
    EXPECT_TRUE(first->XgenerateImageList(&list, status, message));
    EXPECT_TRUE(named->XgenerateImageList(&list, status, message));
    EXPECT_TRUE(button->XgenerateImageList(&list, status, message));
    EXPECT_TRUE(second->XgenerateImageList(&list, status, message));

    EXPECT_EQ(first->XgetImageName(), "PanelImage_1");
    // Joining the list replaces the element's own name and marks the picture as stored, which the
    // XML at the end of the test writes as SYS.
    EXPECT_TRUE(first->XisImageStored());
    EXPECT_EQ(named->XgetImageName(), "b.png") << "a name without data adds nothing";
    EXPECT_EQ(button->XgetImageName(), "PanelImage_2") << "a text button adds an empty picture";
    EXPECT_EQ(second->XgetImageName(), "PanelImage_3");
    EXPECT_EQ(list.XgetNumberOfImages(), 3);
    // Because the list holds pointers, an element must stay alive, and keep its bytes in place,
    // for as long as the list's blocks are read.
    EXPECT_EQ(list.XgetMemoryBlockArray()[0], first->XgetImageDataPtr()) << "the list refers to the element's bytes";
    // The one warning comes from b.png, the element with a name but no data; the message names it.
    EXPECT_EQ(status, OrvaneResultStatus_Warning);
    EXPECT_EQ(message, XLiteral::XgetString(static_cast<XLiteralID>(84)) + "b.png\n");

    // The call would report a warning for b.png again, so starting from an error shows that the
    // status is raised but never lowered.
    status = OrvaneResultStatus_Error;
    named->XgenerateImageList(&list, status, message);
    EXPECT_EQ(status, OrvaneResultStatus_Error) << "a higher status stays";

    const std::string text = written(*first);
    EXPECT_NE(text.find(" IMAGE=\"PanelImage_1\" IMAGE_DATA=\"3.AUXF\" SYS=\"TRUE\">"), std::string::npos) << text;
}
TEST_F(DrawingElementsTest, AnImageLoadsByNameFromTheSettingsFolder)
{
    auto image = loaded<XDrawingImageComponent>(112101, " IMAGE=\"old.png\" IMAGE_DATA=\"3.AUXF\"");
    juce::var renamed("stage-plan.png");
    // The rename makes the old bytes stale, so the later XhasImageData can turn true only through
    // a load.
    ASSERT_TRUE(image->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(31), renamed));
    ASSERT_FALSE(image->XhasImageData());

    juce::String message;
    const juce::String inSettings = XSystemSettingBase::XgetCurrent().XgetSettingsFilePath("stage-plan.png");
    // The first load runs before the file exists. Its message ends with the full path that was
    // tried, which also shows where the name is looked up.
    EXPECT_FALSE(image->XloadImageDataFromImageName(message));
    EXPECT_EQ(message, XLiteral::XgetString(static_cast<XLiteralID>(80)) + inSettings);
    EXPECT_EQ(image->XgetImageDataPtr()->getSize(), 3u) << "a failed load leaves the bytes";

    // The settings folder may not exist yet, and writing the file needs it.
    ASSERT_TRUE(juce::File(inSettings).getParentDirectory().createDirectory());
    ASSERT_TRUE(juce::File(inSettings).replaceWithText("plan"));
    EXPECT_TRUE(image->XloadImageDataFromImageName(message));
    EXPECT_TRUE(image->XhasImageData());
    // The new content replaces the 3 old bytes instead of being added to them.
    EXPECT_EQ(image->XgetImageDataPtr()->toString(), "plan");

    const juce::File large(home.child("large.png"));
    // The temporary string lives until the end of this full expression, so the pointer is valid
    // while the file is written.
    ASSERT_TRUE(large.replaceWithData(std::string(3000000, 'z').data(), 3000000));
    // This load takes a full path instead of a name. The file exists and can be read, so the
    // refusal is due to its size, which the message gives in bytes.
    EXPECT_FALSE(image->XloadImageDataFromFile(large.getFullPathName(), message));
    EXPECT_EQ(message, XLiteral::XgetString(static_cast<XLiteralID>(81)) + "3000000");
}
} // namespace
