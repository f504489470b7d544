// The button on a web page (its script entry and page markup per type) and in the property
// list (its entries by type, the type change and the hold time).
#include "../model/ModelTestSupport.h"

#include "elements/XControlButtonComponent.h"
#include "elements/XElementObjects.h"
#include "parameter/XPropertyData.h"
#include "proxies/XProxyObjects.h"

using namespace dravik::test;

namespace
{
constexpr OrvaneObjectID C_buttonID = 112005;

// Builds a button from attribute text, exports it and returns both outputs as text. Nothing is
// shared between tests, as each gets its own fixture with its own definition and page map.
class ButtonPageTest : public LogCaptureTest
{
protected:
    ButtonPageTest()
    {
        XregisterProxyObjects();
        XregisterElementObjects();
    }
    // The map holds plain pointers to its pages, and its own destructor would drop them without
    // deleting the objects.
    ~ButtonPageTest() override
    {
        for (XWebParameterPageMap::Iterator i(pages); i.next();)
            delete i.getValue();
    }

    // The attributes are put into the XML as they are, so a quote or line break must be passed as
    // an entity. COMP_ID 9 comes back as the name X_9 in the script and the page.
    std::unique_ptr<XControlButtonComponent> button(const std::string& attributes)
    {
        auto made = make<XControlButtonComponent>(C_buttonID);
        EXPECT_NE(made, nullptr);
        const auto xml = parsed("<COMPONENT DEF_ID=\"112005\" COMP_ID=\"9\" X=\"1\" Y=\"2\" WIDTH=\"60\" HEIGHT=\"40\" " + attributes + "/>");
        EXPECT_TRUE(made->XloadXML(xml.get()));
        return made;
    }

    /** The script entry and the page lines. */
    std::pair<std::string, std::string> exported(XControlButtonComponent& element)
    {
        TempFolder folder;
        const auto pageFile = juce::File(folder.path()).getChildFile("page.html");
        std::string script;
        {
            // The inner block closes the page stream before the file is read back; otherwise part
            // of the text could still be in its buffer.
            juce::FileOutputStream page(pageFile);
            // The counter starts at 4, so the entry is written to G_objectList[4], and one
            // exported button moves it on to 5.
            int pageIndex = 0, objects = 4;
            script = writtenBy([&](juce::FileOutputStream* s) { return element.XgenerateWebFiles(&page, s, pages, pageIndex, objects); }).text;
            EXPECT_EQ(objects, 5);
        }
        return { script, pageFile.loadFileAsString().toStdString() };
    }

    ScopedDefinition definition { C_buttonID, "BUTTON", "Button" };
    // Filled during the exports and emptied by the destructor of the fixture.
    XWebParameterPageMap pages;
};

// The part of the entry that does not depend on the type. The position comes from button(): X 1
// stays 1, while Y 2 is written as 32.
const std::string C_common = "x:1, y:32, width:60, height:40,\nfontSize:15, objColor:\"black\", borderColor:\"darkslategrey\", "
                             "textColor:\"white\",\nnumParam:0,\nnonControl:false,\nuimax:2147483647, uimin:-2147483647, "
                             "uistep:2147483647, unit:\"\", showunit:true, precision:0";

// Only the word in the comment line changes with the type; the element IDs are built from X_9 in
// each case.
std::string markup(const char* comment)
{
    return std::string("   <!-- ") + comment + " Button -->\n   <div class=\"XButtonObject\" id=\"X_9_Obj\" >\n"
           "   <div class=\"XButtonOffMask\" id=\"X_9_OffMask\"></div>\n   <div class=\"XButtonName\" id=\"X_9_Name\"></div>\n"
           "   <div class=\"XButtonAction\" id=\"X_9_Action\"></div>\n   <div class=\"XControlOff\" id=\"X_9_Off\"></div>\n   </div>\n";
}
} // namespace

TEST_F(ButtonPageTest, EveryTypeWritesItsObjectTypeFieldsAndMarkup)
{
    // VALUE 7 is written as actionValue for the action types only. The line break in the caption
    // "Go&#10;now" becomes a space.
    const std::string action = ",\nobjLabel:\"Go now\", actionValue:7\n";
    const std::string toggle = ",\nobjLabel:\"Go now\", objOnLabel:\"On\", objOffColor:\"red\", reverse:true\n";
    // A momentary button's entry is a toggle's; its comment line tells them apart.
    const std::string momentary = toggle;
    const struct
    {
        int type;
        const char* objectType;
        std::string fields;
        const char* comment;
    } cases[] = {
        { 1, "ActionButton", action, "Action" },
        { 2, "ToggleColorButton", action, "Action" },
        { 3, "ToggleRoundButton", action, "Action" },
        { 4, "ToggleButton", toggle, "Toggle" },
        { 5, "ToggleColorButton", toggle, "Toggle" },
        { 6, "ToggleRoundButton", toggle, "Toggle" },
        { 7, "ActionImageButton", ",\nimage:\"off.png\"" + action, "Action" },
        { 8, "ToggleImageButton", ",\nimage:\"off.png\", onImage:\"on.png\"" + toggle, "Toggle" },
        { 9, "ActionSimpleButton", action, "Action" },
        { 10, "ToggleSimpleButton", toggle, "Toggle" },
        { 11, "ToggleRoundButton", momentary, "Momentary" },
        { 12, "ToggleImageButton", ",\nimage:\"off.png\", onImage:\"on.png\"" + momentary, "Momentary" },
        { 13, "ToggleSimpleButton", momentary, "Momentary" },
    };

    for (const auto& c : cases)
    {
        // Every type gets the full set of attributes, so a field that is missing from an entry was
        // left out because of the type and not for want of a value.
        auto element = button("BUTTON_TYPE=\"" + std::to_string(c.type) + "\" BUTTON_TEXT=\"Go&#10;now\" BUTTON_ON_TEXT=\"On\" "
                              "BUTTON_OFF_COLOR=\"red\" REVERSE=\"TRUE\" VALUE=\"7\" BUTTON_IMG_NAME=\"off.png\" BUTTON_ON_IMG_NAME=\"on.png\"");
        const auto [script, page] = exported(*element);
        EXPECT_EQ(script, "G_objectList[4] =\n{\nobjType:\"" + std::string(c.objectType) + "\", objName:\"X_9\", \n" + C_common + c.fields
                              + "\n};\n")
            << c.type;
        EXPECT_EQ(page, markup(c.comment)) << c.type;
    }

    // No type: an empty object type and no markup.
    auto none = button("DEF_NAME=\"ActionImageButton\" BUTTON_TYPE=\"0\"");
    const auto [script, page] = exported(*none);
    EXPECT_EQ(script, "G_objectList[4] =\n{\nobjType:\"\", objName:\"X_9\", \n" + C_common + "\n};\n");
    EXPECT_EQ(page, "");

    // Captions are kept inside their script string.
    auto quoted = button("BUTTON_TYPE=\"1\" BUTTON_TEXT=\"Say &quot;hi&quot;\"");
    EXPECT_NE(exported(*quoted).first.find("objLabel:\"Say \\\"hi\\\"\""), std::string::npos);
}

// The picture names and the off colour stand in double-quoted script strings like the
// captions: a quote or a closing script tag in a name the user typed must not end them.
TEST_F(ButtonPageTest, PictureNamesAndTheOffColourAreEscapedForTheScript)
{
    auto element = button("BUTTON_TYPE=\"12\" BUTTON_IMG_NAME=\"a&quot;b.png\" BUTTON_ON_IMG_NAME=\"&lt;/script&gt;.png\" "
                          "BUTTON_OFF_COLOR=\"dark&quot;red\"");
    const std::string script = exported(*element).first;
    // The slash of the closing tag is written as \/, which means the same to the script but keeps
    // the HTML parser from ending the script block inside the string.
    EXPECT_NE(script.find(",\nimage:\"a\\\"b.png\", onImage:\"<\\/script>.png\",\n"), std::string::npos) << script;
    EXPECT_NE(script.find(", objOffColor:\"dark\\\"red\", reverse:false\n"), std::string::npos) << script;

    auto single = button("BUTTON_TYPE=\"7\" BUTTON_IMG_NAME=\"it&apos;s&#10;.png\"");
    // An apostrophe is escaped as well, and a line break becomes \n, since a real one would break
    // the string. Unlike in a caption, it is not turned into a space.
    EXPECT_NE(exported(*single).first.find(",\nimage:\"it\\'s\\n.png\",\n"), std::string::npos) << exported(*single).first;
}

// One button is changed step by step, so each check depends on the state left by the one before.
TEST_F(ButtonPageTest, TheTypeDecidesTheEntriesAndATypeChangeTheTargetAndRange)
{
    auto element = button("BUTTON_TYPE=\"4\" MAX=\"10\" MIN=\"2\" STEP=\"2\"");
    XPropertyDataList list;
    ASSERT_TRUE(element->XloadPropertyAttributes(list, true, true));
    for (const int key : { 88, 78, 79, 32 })
        EXPECT_TRUE(list.XhasData(static_cast<OrvanePropertyID>(key))) << key;
    for (const int key : { 7, 26, 27, 80, 81, 82, 176, 177 })
        EXPECT_FALSE(list.XhasData(static_cast<OrvanePropertyID>(key))) << key;
    EXPECT_TRUE(element->XisForcedWrite());

    juce::var action(1);
    ASSERT_TRUE(element->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(88), action));
    // Changing to an action button leaves the target at 2, equal to the loaded MIN, and opens the
    // range to the integer limits in place of 2 to 10.
    EXPECT_EQ(element->XgetUIRawTargetValue(), 2);
    EXPECT_EQ(element->XgetUIRawMaxValue(), 2147483647);
    EXPECT_EQ(element->XgetUIRawMinValue(), -2147483647);
    EXPECT_EQ(element->XgetUIRawStepValue(), 2147483647);
    EXPECT_TRUE(element->XisForcedWrite());
    // Setting the type it already has is answered with false, so the caller can tell that nothing
    // changed.
    EXPECT_FALSE(element->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(88), action));

    juce::var toggle(4);
    ASSERT_TRUE(element->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(88), toggle));
    // Back to a toggle, the target is -1 and the forced write is off, although the button loaded
    // with this same type reported it as on.
    EXPECT_EQ(element->XgetUIRawTargetValue(), -1);
    EXPECT_FALSE(element->XisForcedWrite());

    juce::var momentary(11);
    ASSERT_TRUE(element->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(88), momentary));
    const struct
    {
        int value;
        bool taken;
        int hold;
    } holds[] = { { 50, false, 50 }, { 20, true, 50 }, { 80, true, 80 }, { 80, false, 80 } };
    // The rows build on each other, starting from a hold time of 50. Setting 50 again changes
    // nothing and is refused, 20 is accepted but the time stays at 50, 80 is taken over, and a
    // second 80 is refused.
    for (const auto& h : holds)
    {
        juce::var value(h.value);
        EXPECT_EQ(element->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(176), value), h.taken) << h.value;
        EXPECT_EQ(element->XgetButtonMomentaryMinHoldTime(), h.hold) << h.value;
    }

    // The word DEFAULT is not stored as a colour; it leaves the name empty.
    juce::var colour("DEFAULT");
    EXPECT_TRUE(element->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(82), colour));
    EXPECT_EQ(element->XgetButtonOffColorName(), "");
}
