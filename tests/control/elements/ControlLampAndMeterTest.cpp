// The LED and the meter: what a new one is, the attributes each writes only when they differ
// from the defaults, the LED count a document may carry, the look a panel device's name gives,
// the property edits (which ones count as a change) and their web page entries.
#include "ElementTestSupport.h"

#include "elements/XControlLedComponent.h"
#include "elements/XControlMeterComponent.h"
#include "parameter/XPropertyData.h"

using namespace dravik::test;

namespace
{
class LampAndMeterTest : public LogCaptureTest
{
};

// A new element is built with XobjectInitialize instead of loaded from a document, so what it
// writes shows its own starting state.
TEST_F(LampAndMeterTest, NewElementsHaveTheirSizeAreOfflineAndWriteNoneOfTheirAttributes)
{
    XControlLedComponent led;
    led.XobjectInitialize();
    EXPECT_EQ(led.XgetComponentWidth(), 70);
    EXPECT_EQ(led.XgetComponentHeight(), 30);
    EXPECT_FALSE(led.XisOnline());
    const auto ledText = writtenElement(led);
    for (const char* name : { "THRESHOLD", "LED_COLOR", "REVERSE" })
        EXPECT_FALSE(contains(ledText, name)) << ledText;

    XControlMeterComponent meter;
    meter.XobjectInitialize();
    EXPECT_EQ(meter.XgetComponentWidth(), 50);
    EXPECT_EQ(meter.XgetComponentHeight(), 100);
    EXPECT_FALSE(meter.XisOnline());
    EXPECT_EQ(meter.XgetNumberOfLEDs(), 16);
    const auto meterText = writtenElement(meter);
    // The meter type is written even by a new meter, which starts as type 1. A meter loaded from a
    // document that names no type ends at 0 instead, as the look test below shows.
    EXPECT_TRUE(contains(meterText, " METER_TYPE=\"1\"")) << meterText;
    EXPECT_FALSE(contains(meterText, "NUM_LED")) << meterText;
}

TEST_F(LampAndMeterTest, LedAttributesAreEachWrittenByThemselvesAndReadBack)
{
    // Each string starts with a blank because it is joined directly to "<COMPONENT". The second
    // row leaves its threshold of 0 out of the output, the third shows that the writing order is
    // fixed and not that of the document, and the last shows that only the upper-case "TRUE"
    // switches the reverse state on.
    const struct
    {
        const char* attributes;
        const char* expected;  // what the LED writes of its own
    } cases[] = {
        { " THRESHOLD=\"-5\"", " THRESHOLD=\"-5\"" },
        { " THRESHOLD=\"0\" LED_COLOR=\"red &amp; &quot;blue&quot;\"", " LED_COLOR=\"red &amp; &quot;blue&quot;\"" },
        { " REVERSE=\"TRUE\" THRESHOLD=\"7\"", " THRESHOLD=\"7\" REVERSE=\"TRUE\"" },
        { " REVERSE=\"true\"", "" },
    };

    for (const auto& c : cases)
    {
        auto led = loadedElement<XControlLedComponent>("<COMPONENT" + std::string(c.attributes) + "/>");
        const auto text = writtenElement(*led);
        // Finds the first of the LED's own attributes in the order they are written: threshold,
        // colour, reverse. If none is there the position stays npos and the text compared below is
        // empty.
        const auto at = text.find(" THRESHOLD=") != std::string::npos   ? text.find(" THRESHOLD=")
                        : text.find(" LED_COLOR=") != std::string::npos ? text.find(" LED_COLOR=")
                                                                         : text.find(" REVERSE=");
        // The text is cut to the length of the expected string. With both threshold and reverse
        // expected, this also proves that they stand next to each other, with nothing in between.
        const std::string own = at == std::string::npos ? "" : text.substr(at, std::string(c.expected).size());
        EXPECT_EQ(own, c.expected) << c.attributes << "\n" << text;
        // The cut above cannot see what follows it, and for an empty expectation it has length 0
        // and matches any text. This check is what catches a REVERSE that should not have been
        // written, as in the "true" row.
        EXPECT_EQ(contains(text, " REVERSE="), contains(c.expected, "REVERSE")) << text;

        // Whatever is written ahead of the element is dropped, so that the reader gets the element
        // alone. The getters are compared, not the text, so a default that was left out must also
        // come back as the same value.
        auto again = loadedElement<XControlLedComponent>(text.substr(text.find("<COMPONENT")));
        EXPECT_EQ(again->XgetLedThreshold(), led->XgetLedThreshold());
        EXPECT_EQ(again->XgetLedColourName(), led->XgetLedColourName());
        EXPECT_EQ(again->XgetLedReverseState(), led->XgetLedReverseState());
    }
}

TEST_F(LampAndMeterTest, MeterKeepsAtMost32LedsFromADocumentButNotFromAnEdit)
{
    // The limit works at the upper end only: 40 becomes 32, while 0 and -3 are kept as they are. A
    // missing attribute leaves the default of 16.
    const struct
    {
        const char* attributes;
        int leds;
    } cases[] = { { " NUM_LED=\"40\"", 32 }, { " NUM_LED=\"32\"", 32 }, { " NUM_LED=\"0\"", 0 }, { " NUM_LED=\"-3\"", -3 }, { "", 16 } };

    for (const auto& c : cases)
        EXPECT_EQ(loadedElement<XControlMeterComponent>("<COMPONENT" + std::string(c.attributes) + "/>")->XgetNumberOfLEDs(), c.leds)
            << c.attributes;

    // An edit goes past the document's limit. The 40 is kept and written in full, and drops to 32
    // only when the text is loaded again, so saving and loading can change an edited meter.
    XControlMeterComponent meter;
    meter.XobjectInitialize();
    juce::var forty(40);
    EXPECT_TRUE(meter.XupdatePropertyAttributes(static_cast<OrvanePropertyID>(75), forty));
    EXPECT_EQ(meter.XgetNumberOfLEDs(), 40);
    const auto text = writtenElement(meter);
    EXPECT_TRUE(contains(text, " NUM_LED=\"40\"")) << text;
    EXPECT_EQ(loadedElement<XControlMeterComponent>(text.substr(text.find("<COMPONENT")))->XgetNumberOfLEDs(), 32);
}

TEST_F(LampAndMeterTest, MeterLookComesFromThePanelDeviceNameOnlyWhenNoneIsStored)
{
    // A stored METER_TYPE wins over the name: the third row stays at 1 although its name alone
    // would give 4. The name must match in full and in case, so "Meter" and "verticalmeter" both
    // end at 0.
    const struct
    {
        const char* attributes;
        int type;
    } cases[] = {
        { " DEF_NAME=\"HorizontalPeakMeter\"", 4 }, { " DEF_NAME=\"VerticalMeter\"", 1 },
        { " METER_TYPE=\"1\" DEF_NAME=\"HorizontalPeakMeter\"", 1 }, { " DEF_NAME=\"Meter\"", 0 },
        { " DEF_NAME=\"verticalmeter\"", 0 }, { "", 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ(loadedElement<XControlMeterComponent>("<COMPONENT" + std::string(c.attributes) + "/>")->XgetMeterType(), c.type)
            << c.attributes;

    // The name goes back only into panel device files, and never to a clone.
    auto meter = loadedElement<XControlMeterComponent>("<COMPONENT DEF_NAME=\"VerticalMeter\" MAX_LABEL=\"+6\"/>");
    EXPECT_TRUE(contains(writtenElement(*meter, true), " DEF_NAME=\"VerticalMeter\""));
    EXPECT_FALSE(contains(writtenElement(*meter, false), "DEF_NAME"));
    XControlMeterComponent copy;
    copy.XobjectInitialize();
    meter->XobjectClone(&copy, false);
    EXPECT_EQ(copy.XgetMaxLabel(), "+6");
    // Written with the flag that lets the name out, so its absence proves that the clone never
    // received it. The label check above shows that the clone did copy other attributes.
    EXPECT_FALSE(contains(writtenElement(copy, true), "DEF_NAME"));
}

TEST_F(LampAndMeterTest, PropertyEditsReportAChangeAsEachKeyDefines)
{
    XControlLedComponent led;
    led.XobjectInitialize();
    // Has to hold before the first edit, otherwise the check after that edit would prove nothing.
    ASSERT_FALSE(led.XisModified());
    juce::var same(false);
    // An LED edit counts even when nothing changes.
    EXPECT_TRUE(led.XupdatePropertyAttributes(static_cast<OrvanePropertyID>(32), same));
    EXPECT_TRUE(led.XisModified());
    // "DEFAULT" is the property value for no colour of its own and is stored as an empty name.
    juce::var colour("DEFAULT");
    EXPECT_TRUE(led.XupdatePropertyAttributes(static_cast<OrvanePropertyID>(30), colour));
    EXPECT_EQ(led.XgetLedColourName(), "");
    // The LED does not report every property ID as a change: 31 gives false.
    juce::var other(5);
    EXPECT_FALSE(led.XupdatePropertyAttributes(static_cast<OrvanePropertyID>(31), other));

    XControlMeterComponent meter;
    meter.XobjectInitialize();
    // The rows run in order on one meter, so each starts from what the earlier ones left.
    // Properties 87 and 90 compare with the present value: type 1 is what a new meter has and
    // gives false, 3 gives true. Properties 75 and 76 do not compare: 16 LEDs and "DEFAULT" count
    // as changes although the meter already had both.
    const struct
    {
        int id;
        juce::var value;
        bool changed;
    } cases[] = {
        { 87, 1, false }, { 87, 3, true }, { 90, "", false }, { 90, "+6", true },
        { 91, "-60", true }, { 76, "DEFAULT", true }, { 77, "grey", true }, { 75, 16, true }, { 29, 1, false },
    };
    for (const auto& c : cases)
    {
        juce::var value = c.value;
        EXPECT_EQ(meter.XupdatePropertyAttributes(static_cast<OrvanePropertyID>(c.id), value), c.changed) << c.id;
    }
    // The end state shows that the edits were stored and not just reported: the last accepted
    // type, the empty name behind "DEFAULT", and the off colour as given.
    EXPECT_EQ(meter.XgetMeterType(), 3);
    EXPECT_EQ(meter.XgetLedColourName(), "");
    EXPECT_EQ(meter.XgetLedOffColourName(), "grey");
}

TEST_F(LampAndMeterTest, PropertyListsAreLockedUnlessTheCallerAndTheElementAllowEdits)
{
    auto locked = loadedElement<XControlMeterComponent>("<COMPONENT NON_EDITABLE=\"TRUE\"/>");
    XControlMeterComponent open;
    open.XobjectInitialize();

    // Four rounds, of which only the open meter with f2 set may give editable entries.
    // NON_EDITABLE keeps the first meter locked even when the caller allows edits.
    for (auto* meter : { locked.get(), &open })
        for (bool f2 : { false, true })
        {
            // A new list for each round, so that no entry of an earlier round can satisfy the
            // checks.
            XPropertyDataList list;
            ASSERT_TRUE(meter->XloadPropertyAttributes(list, true, f2));
            for (int id : { 87, 75, 76, 77, 90, 91 })
            {
                ASSERT_TRUE(list.XhasData(static_cast<OrvanePropertyID>(id))) << id;
                EXPECT_EQ(list.XgetPropertyDataObject(static_cast<OrvanePropertyID>(id))->XisEditable(), f2 && meter == &open) << id;
            }
        }
}

TEST_F(LampAndMeterTest, LedWebEntryAndPage)
{
    for (bool nonControllable : { false, true })
    {
        // The start value 3 becomes the index in G_objectList, and the export hands back 4 for the
        // next element.
        const auto out = exportedElement<XControlLedComponent>(112006, 3, [&](XControlLedComponent& led) {
            loadAttributes(led, nonControllable ? " NON_CONTROLLABLE=\"TRUE\"" : "");
            led.XsetLedThreshold(-5);
            led.XsetLedColourName("dark\"red");
        });
        ASSERT_TRUE(out.result);
        EXPECT_EQ(out.counter, 4);
        // Searching backwards from position 0 can only match at the very start, so this is a
        // "starts with" check.
        EXPECT_EQ(out.script.rfind("G_objectList[3] =\n{\nobjType:\"Led\", objName:\"X_42\", \n", 0), 0u) << out.script;
        EXPECT_TRUE(endsWith(out.script, ",\nreverse:false, threshold:-5, ledColor:\"dark\\\"red\"\n\n};\n")) << out.script;
        // The page is compared as a whole: between the two rounds only the "readonly" of the input
        // may differ.
        EXPECT_EQ(out.page, std::string("   <!-- Led -->\n")
                                + "   <div class=\"XLedObject\" id=\"X_42_Obj\" >\n"
                                  "   <div class=\"XLedOnMask\" id=\"X_42_OnMask\"></div>\n"
                                  "   <div class=\"XLedOffMask\" id=\"X_42_OffMask\"></div>\n"
                                  "   <div class=\"XLedValueHolder\" id=\"X_42_ValueHolder\">\n"
                                  "   <input class=\"XLedValue\" id=\"X_42_Value\" type=\"text\" "
                                + (nonControllable ? "readonly></div>\n" : "></div>\n")
                                + "   <div class=\"XControlOff\" id=\"X_42_Off\"></div>\n   </div>\n");
    }
}

TEST_F(LampAndMeterTest, MeterWebEntryAndItsTwoPageTemplates)
{
    // Builds the expected page from the direction alone. A plain meter and a peak meter of the
    // same direction share it, and only objType in the script tells them apart.
    const auto page = [](const std::string& p) {
        return "   <!-- " + p + " Meter -->\n"
               "   <div class=\"X" + p + "MeterObject\" id=\"X_42_Obj\" >\n"
               "   <div class=\"X" + p + "MeterScale\" id=\"X_42_Scale\"></div>\n"
               "   <div class=\"X" + p + "MeterMask\" id=\"X_42_Mask\"></div>\n"
               "   <div class=\"X" + p + "MeterOffMask\" id=\"X_42_OffMask\"></div>\n"
               "   <div class=\"X" + p + "MeterPeak\" id=\"X_42_Peak\"></div>\n"
               "   <div class=\"X" + p + "MeterValueHolder\" id=\"X_42_ValueHolder\">\n"
               "   <input class=\"X" + p + "MeterValue\" id=\"X_42_Value\" type=\"text\" readonly></div>\n"
               "   <div class=\"XControlOff\" id=\"X_42_Off\"></div>\n   </div>\n";
    };
    // Types 0 and 5 lie outside the four looks. Their export still succeeds, with an empty objType
    // and no page text, but the script entry is written all the same.
    const struct
    {
        int type;
        const char* webType;
        std::string page;
    } cases[] = {
        { 1, "VerticalMeter", page("Vertical") },       { 2, "HorizontalMeter", page("Horizontal") },
        { 3, "VerticalPeakMeter", page("Vertical") },   { 4, "HorizontalPeakMeter", page("Horizontal") },
        { 0, "", "" },                                  { 5, "", "" },
    };

    for (const auto& c : cases)
    {
        const auto out = exportedElement<XControlMeterComponent>(112003, 0, [&](XControlMeterComponent& meter) {
            loadAttributes(meter, " LED_COLOR=\"DEFAULT\" LED_OFF_COLOR=\"grey\"");
            // Set after the attributes are loaded, so that loading cannot replace the type under
            // test.
            meter.XsetMeterType(c.type);
            juce::var colour("DEFAULT");
            // The edit turns "DEFAULT" into an empty name, which is why the script shows an empty
            // objLEDColor while the off colour stays "grey".
            meter.XupdatePropertyAttributes(static_cast<OrvanePropertyID>(76), colour);
        });
        ASSERT_TRUE(out.result) << c.type;
        EXPECT_EQ(out.script.rfind("G_objectList[0] =\n{\nobjType:\"" + std::string(c.webType) + "\", objName:\"X_42\", \n", 0), 0u)
            << out.script;
        EXPECT_TRUE(endsWith(out.script, ",\nobjLEDColor:\"\", objLEDOffColor:\"grey\"\n};\n")) << out.script;
        EXPECT_EQ(out.page, c.page) << c.type;
    }
}

// Both colour names stand in double-quoted script strings: a quote, a line feed or a closing
// script tag the user typed must not end them.
TEST_F(LampAndMeterTest, MeterColourNamesAreEscapedForTheScript)
{
    const auto out = exportedElement<XControlMeterComponent>(112003, 0, [&](XControlMeterComponent& meter) {
        // The entities are resolved on loading, so the meter holds a real quote, tag and line
        // feed. The script then needs its own escapes: the quote gets a backslash, the slash of
        // the closing tag becomes "\/", and the line feed becomes "\n".
        loadAttributes(meter, " LED_COLOR=\"dark&quot;red\" LED_OFF_COLOR=\"&lt;/script&gt;&#10;grey\"");
        meter.XsetMeterType(1);
    });
    ASSERT_TRUE(out.result);
    EXPECT_TRUE(endsWith(out.script, ",\nobjLEDColor:\"dark\\\"red\", objLEDOffColor:\"<\\/script>\\ngrey\"\n};\n")) << out.script;
}

TEST_F(LampAndMeterTest, CloneIntoAnotherClassIsLoggedAndCopiesNothingOfTheLeaf)
{
    XControlLedComponent led;
    led.XobjectInitialize();
    led.XsetLedThreshold(9);
    XControlMeterComponent meter;
    meter.XobjectInitialize();

    // The target is a meter, so the LED's clone refuses it and logs a message that names the class
    // whose clone was called.
    const auto lines = capturedLog([&] { led.XobjectClone(&meter, false); });
    EXPECT_TRUE(containsMessage(lines, "XControlLedComponent::XobjectClone: Invalid object type!"));

    XControlLedComponent copy;
    copy.XobjectInitialize();
    led.XsetLedReverseState(true);
    led.XsetLedColourName("red");
    // The same source then goes into a matching class, where all three LED values must arrive.
    led.XobjectClone(&copy, false);
    EXPECT_EQ(copy.XgetLedThreshold(), 9);
    EXPECT_TRUE(copy.XgetLedReverseState());
    EXPECT_EQ(copy.XgetLedColourName(), "red");
}
} // namespace
