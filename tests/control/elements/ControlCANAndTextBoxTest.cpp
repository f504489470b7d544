// The CAN-panel controls and the three text elements: their one-byte control ID, the settings
// the control-logic text elements keep with their written-when rules, and the text box's web
// entry, which is the base's body alone, with the lamp's page form.
#include "ElementTestSupport.h"

#include "elements/XControlCANControlComponent.h"
#include "elements/XControlTextBoxComponent.h"
#include "parameter/XPropertyData.h"

using namespace dravik::test;

namespace
{
// The fixture adds nothing of its own; it names the suite and brings in the base class for the
// tests that capture log lines.
class CANAndTextBoxTest : public LogCaptureTest
{
};

TEST_F(CANAndTextBoxTest, ControlIDKeepsItsLowByteAndIsWrittenOnlyWhenSet)
{
    // Only the low byte is kept: 300 is 256 + 44 and gives 44, and -1 gives 255. An ID of 0 counts
    // as not set, so a stored "0" and a missing attribute are written alike.
    const struct
    {
        const char* attributes;
        const char* written;  // empty: no CONTROL_ID
        int id;
    } cases[] = {
        { " CONTROL_ID=\"300\"", " CONTROL_ID=\"44\"", 44 },
        { " CONTROL_ID=\"0\"", "", 0 },
        { "", "", 0 },
        { " CONTROL_ID=\"255\"", " CONTROL_ID=\"255\"", 255 },
        { " CONTROL_ID=\"-1\"", " CONTROL_ID=\"255\"", 255 },
    };

    for (const auto& c : cases)
    {
        auto button = loadedElement<XControlCANButtonComponent>("<COMPONENT" + std::string(c.attributes) + "/>");
        const auto text = writtenElement(*button);
        // The empty case needs its own branch, because an empty text is found in every string and
        // the other check would pass without testing anything.
        if (*c.written == 0)
            EXPECT_FALSE(contains(text, "CONTROL_ID")) << text;
        else
            EXPECT_TRUE(contains(text, c.written)) << text;

        // A clone carries the ID; the dial is the same element under another object ID.
        XControlCANDialComponent dial;
        // The target is initialised before it is cloned into. Comparing the whole text, not just
        // the ID, also shows that the dial writes the same attributes as the button.
        dial.XobjectInitialize();
        button->XobjectClone(&dial, false);
        EXPECT_EQ(writtenElement(dial), text);
    }
}

TEST_F(CANAndTextBoxTest, CANControlsOfferNoShowUnitAndTellWhetherTheyAreBound)
{
    XControlCANDialComponent dial;
    dial.XobjectInitialize();
    XPropertyDataList list;
    // Property 95 is put into the list beforehand. Its absence afterwards proves that the call
    // removes it, which an empty list could not show.
    list.XaddPropertyData(static_cast<OrvanePropertyID>(95), true, juce::var(true));
    ASSERT_TRUE(dial.XloadPropertyAttributes(list, true, true));
    EXPECT_FALSE(list.XhasData(static_cast<OrvanePropertyID>(95)));
    EXPECT_FALSE(dial.XhasData());

    // The dial is the source and a text editor the target. An unrelated target type is refused
    // with a log line, and that line is what the test looks for.
    const auto lines = capturedLog([&] {
        XControlCTLTextEditorComponent other;
        other.XobjectInitialize();
        dial.XobjectClone(&other, false);
    });
    EXPECT_TRUE(containsMessage(lines, "XControlCANControlComponent::XobjectClone: Invalid object type!"));
}

TEST_F(CANAndTextBoxTest, ControlLogicTextBoxWritesOnlySettingsOffTheirDefaults)
{
    // A box that is only initialised shows the starting values: 100 by 30, not online, and none of
    // the three settings written.
    XControlCTLTextBoxComponent fresh;
    fresh.XobjectInitialize();
    EXPECT_EQ(fresh.XgetComponentWidth(), 100);
    EXPECT_EQ(fresh.XgetComponentHeight(), 30);
    EXPECT_FALSE(fresh.XisOnline());
    const auto freshText = writtenElement(fresh);
    for (const char* name : { "TEXT_VT", "HEX_CONV", "MAX_ASCII" })
        EXPECT_FALSE(contains(freshText, name)) << freshText;

    // The default of MAX_ASCII is -1, so 0 and -5 are real settings and must be written; a test
    // for values above 0 would lose them. The last row gives its attributes in the reverse order
    // to show that the writer uses its own.
    const struct
    {
        const char* attributes;
        int type, option, maxAscii;
        const char* written;
    } cases[] = {
        { "", 0, 0, -1, "" },
        { " MAX_ASCII=\"0\"", 0, 0, 0, " MAX_ASCII=\"0\"" },
        { " MAX_ASCII=\"-5\"", 0, 0, -5, " MAX_ASCII=\"-5\"" },
        { " HEX_CONV=\"1\" TEXT_VT=\"2\"", 2, 1, -1, " TEXT_VT=\"2\" HEX_CONV=\"1\"" },
    };
    for (const auto& c : cases)
    {
        auto box = loadedElement<XControlCTLTextBoxComponent>("<COMPONENT" + std::string(c.attributes) + "/>");
        EXPECT_EQ(box->XgetTextBoxDataType(), c.type);
        EXPECT_EQ(box->XgetTextBoxDisplayOption(), c.option);
        EXPECT_EQ(box->XgetMaxAscii(), c.maxAscii);
        // The getters read the loaded box, but the text is written from a clone. A setting left
        // out of XobjectClone therefore shows up as a missing attribute.
        XControlCTLTextBoxComponent copy;
        copy.XobjectInitialize();
        box->XobjectClone(&copy, false);
        const auto text = writtenElement(copy);
        if (*c.written != 0)
            EXPECT_TRUE(contains(text, c.written)) << text;
        EXPECT_EQ(contains(text, "MAX_ASCII"), c.maxAscii != -1) << text;
    }
}

TEST_F(CANAndTextBoxTest, TextEditorLoadsFromFilesUnlessADocumentSaysOtherwise)
{
    // The starting value is true, but a loaded document decides anew: without the attribute, or
    // with "true" in lower case, the result is false. That is why true has to be written and false
    // can be left out.
    XControlCTLTextEditorComponent fresh;
    fresh.XobjectInitialize();
    EXPECT_TRUE(fresh.XgetSupportLoadFromFile());
    // Its size is the base's, as any element that sets none (the CAN dial) has it.
    XControlCANDialComponent plain;
    plain.XobjectInitialize();
    EXPECT_EQ(fresh.XgetComponentWidth(), plain.XgetComponentWidth());
    EXPECT_EQ(fresh.XgetComponentHeight(), plain.XgetComponentHeight());
    EXPECT_TRUE(fresh.XisOnline());
    EXPECT_TRUE(contains(writtenElement(fresh), " LOAD_FILE=\"TRUE\""));

    // Both texts must turn the setting off, and writing the editor again must not bring LOAD_FILE
    // back.
    for (const char* attributes : { "", " LOAD_FILE=\"true\"" })
    {
        auto editor = loadedElement<XControlCTLTextEditorComponent>("<COMPONENT" + std::string(attributes) + "/>");
        EXPECT_FALSE(editor->XgetSupportLoadFromFile()) << attributes;
        EXPECT_FALSE(contains(writtenElement(*editor), "LOAD_FILE"));
    }
}

TEST_F(CANAndTextBoxTest, TextBoxEntryIsTheBaseBodyAloneWithTheLampPage)
{
    for (bool nonControllable : { false, true })
    {
        // The counter is handed from one export to the next. Two exports starting at 7 use the
        // indexes 7 and 8 and leave 9, so no two entries share a place in G_objectList.
        int counter = 7;
        std::string scripts;
        for (int i = 0; i < 2; ++i)
        {
            const auto out = exportedElement<XControlTextBoxComponent>(116004, counter, [&](XControlTextBoxComponent& box) {
                loadAttributes(box, nonControllable ? " NON_CONTROLLABLE=\"TRUE\"" : "");
            });
            ASSERT_TRUE(out.result);
            counter = out.counter;
            scripts += out.script;
            // The whole page text is compared, spaces and line ends included. Only the readonly
            // word differs between the two passes. The conditional needs its parentheses, because
            // + binds more tightly than ?:.
            EXPECT_EQ(out.page, std::string("   <!-- Text Box -->\n")
                                    + "   <div class=\"XLedObject\" id=\"X_42_Obj\" >\n"
                                      "   <div class=\"XLedOnMask\" id=\"X_42_OnMask\"></div>\n"
                                      "   <div class=\"XLedOffMask\" id=\"X_42_OffMask\"></div>\n"
                                      "   <div class=\"XLedValueHolder\" id=\"X_42_ValueHolder\">\n"
                                      "   <input class=\"XLedValue\" id=\"X_42_Value\" type=\"text\" "
                                    + (nonControllable ? "readonly></div>\n" : "></div>\n")
                                    + "   <div class=\"XControlOff\" id=\"X_42_Off\"></div>\n   </div>\n");
            // The entry must name neither a type nor an object, unlike the dial's entry, which
            // opens with both.
            EXPECT_FALSE(contains(out.script, "objType")) << out.script;
            EXPECT_FALSE(contains(out.script, "objName")) << out.script;
            EXPECT_TRUE(endsWith(out.script, "\n};\n")) << out.script;
        }
        EXPECT_EQ(counter, 9);
        EXPECT_TRUE(contains(scripts, "G_objectList[7] =\n{\n"));
        EXPECT_TRUE(contains(scripts, "G_objectList[8] =\n{\n"));
    }

    XControlTextBoxComponent box;
    box.XobjectInitialize();
    EXPECT_EQ(box.XgetComponentWidth(), 100);
    EXPECT_FALSE(box.XisOnline());
}

TEST_F(CANAndTextBoxTest, TextBoxWebExportStopsAfterTheHeadWhenTheBaseFails)
{
    XControlTextBoxComponent box;  // no definition: the geometry part refuses
    box.XobjectInitialize();
    TempFolder folder;
    XWebParameterPageMap map;
    int pageIndex = 0, counter = 0;
    {
        // The streams live in an inner block so that they are destroyed, and with that flushed,
        // before the files are read below.
        std::unique_ptr<juce::FileOutputStream> page(folder.child("page.html").createOutputStream());
        std::unique_ptr<juce::FileOutputStream> script(folder.child("script.js").createOutputStream());
        capturedLog([&] { EXPECT_FALSE(box.XgenerateWebFiles(page.get(), script.get(), map, pageIndex, counter)); });
    }
    // The opening of the entry is written before the base is asked, and a failure does not take it
    // back: the script keeps its head with no closing brace, and the page stays empty.
    EXPECT_EQ(folder.child("script.js").loadFileAsString(), "G_objectList[0] =\n{\n");
    EXPECT_EQ(folder.child("page.html").loadFileAsString(), "");
}
} // namespace
