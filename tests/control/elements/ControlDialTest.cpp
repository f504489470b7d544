// The dial: its look from the document or a panel device's name, the written-when rules of
// its attributes (the five remap attributes only together), the display remap on the base's
// conversions, the radio-button dial's value choice, the property edits and every look's page.
#include "ElementTestSupport.h"

#include "elements/XControlDialComponent.h"
#include "parameter/XDSP3rdPartyParameterID.h"
#include "proxies/XProxyObjects.h"
#include "parameter/XPropertyData.h"

#include <cmath>
#include <cstdio>
#include <vector>

using namespace dravik::test;

namespace
{
// The tests work on dials in three forms: loaded from text, bound to a third-party parameter with
// known ranges, or bound to a definition from a scoped module. The last two are needed wherever
// device values are converted.
class DialTest : public LogCaptureTest
{
protected:
    // Native parameters find their proxies when the element loads.
    DialTest() { XregisterProxyObjects(); }

    /** A third-party dial over the device range 0..1000, shown as 0..100 with one decimal. */
    static std::unique_ptr<XControlDialComponent> thirdPartyDial(const std::string& attributes)
    {
        auto dial = loadedElement<XControlDialComponent>("<COMPONENT" + attributes + "/>");
        // The raw range 0..100 stands against the device range 0..1000 set below, ten device units
        // to one raw step. The conversion tests rely on this ratio: device 250 is raw 25.
        dial->XsetUIRawMaxValue(100);
        dial->XsetUIRawMinValue(0);
        EXPECT_TRUE(dial->XcreateInitial3rdPartyControlParameter());
        auto* parameter = dynamic_cast<XDSP3rdPartyParameterID*>(dial->XgetFirstControlParamID());
        EXPECT_NE(parameter, nullptr);
        bool changed = false;
        // EXPECT_NE does not leave the function, so the null case has to be guarded before the
        // parameter is used.
        if (parameter != nullptr)
        {
            parameter->XsetDSPMax(1000, changed);
            parameter->XsetDSPMin(0, changed);
            parameter->XsetNumOfDecimal(1, changed);
        }
        return dial;
    }

    // Returns what the element reports: true when the edit was taken, false when it was refused or
    // changed nothing.
    static bool edit(XControlDialComponent& dial, int id, const juce::var& value)
    {
        // The call gets a copy, so whatever it does to its argument, the caller's value stays as
        // it was.
        juce::var copy = value;
        return dial.XupdatePropertyAttributes(static_cast<OrvanePropertyID>(id), copy);
    }
};

TEST_F(DialTest, LookComesFromTheDocumentOrFromTheFirstSevenPanelDeviceNames)
{
    // A stored DIAL_TYPE wins over the name: 3 stays although the name is Dial. CompactDial and
    // SimpleDial are the names of looks 8 and 11, beyond the first seven, so they give 0. So does
    // "dial", because case counts.
    const struct
    {
        const char* attributes;
        int type;
    } cases[] = {
        { " DEF_NAME=\"TextDial\"", 4 },           { " DIAL_TYPE=\"3\" DEF_NAME=\"Dial\"", 3 },
        { " DEF_NAME=\"CompactDial\"", 0 },        { " DEF_NAME=\"OptionDial\"", 7 },
        { " DEF_NAME=\"SimpleDial\"", 0 },         { " DEF_NAME=\"dial\"", 0 },
        { "", 0 },                                 { " DIAL_TYPE=\"12\"", 12 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(loadedElement<XControlDialComponent>("<COMPONENT" + std::string(c.attributes) + "/>")->XgetDialType(), c.type)
            << c.attributes;

    // A dial that is only initialised has look 2, while one loaded without DIAL_TYPE has look 0:
    // loading replaces the starting value even when the attribute is missing.
    XControlDialComponent fresh;
    fresh.XobjectInitialize();
    EXPECT_EQ(fresh.XgetDialType(), 2);
    EXPECT_EQ(fresh.XgetComponentWidth(), 50);
    EXPECT_EQ(fresh.XgetComponentHeight(), 100);
    EXPECT_FALSE(fresh.XisOnline());
    // Only "TRUE" in capitals switches the flag on.
    EXPECT_FALSE(loadedElement<XControlDialComponent>("<COMPONENT NO_TEXT_INPUT=\"true\"/>")->XgetNoTextInput());
}

TEST_F(DialTest, RemapAttributesAreWrittenAllTogetherOrNotAtAll)
{
    // Only the switch and the maximum are given. The writer must still add the other three with
    // their values, 0, 0 and an empty unit, since the five go together.
    auto on = loadedElement<XControlDialComponent>("<COMPONENT DIAL_TYPE=\"2\" CTL_REMAP=\"TRUE\" CTL_REMAP_MAX=\"10\"/>");
    const auto text = writtenElement(*on);
    EXPECT_TRUE(contains(text, " DIAL_TYPE=\"2\" CTL_REMAP=\"TRUE\" CTL_REMAP_MAX=\"10\" CTL_REMAP_MIN=\"0\" CTL_REMAP_DEC=\"0\" "
                               "CTL_REMAP_UNIT=\"\""))
        << text;

    // Off: no remap attribute, whatever the stored range; a range read without attributes is 0..1.
    auto off = loadedElement<XControlDialComponent>("<COMPONENT CTL_REMAP=\"true\" CTL_REMAP_MAX=\"5\" CTL_REMAP_UNIT=\"dB\"/>");
    // The lower-case "true" is what leaves the remap off here. The stored maximum and unit do not
    // switch it on.
    EXPECT_FALSE(off->XisRemapOn());
    EXPECT_FALSE(contains(writtenElement(*off), "CTL_REMAP")) << writtenElement(*off);
    auto plain = loadedElement<XControlDialComponent>("<COMPONENT/>");
    EXPECT_EQ(plain->XgetRemap().m_max, 1.0);
    // Without loading, the maximum is 0, so the 1 above comes from reading the document and not
    // from initialising.
    XControlDialComponent fresh;
    fresh.XobjectInitialize();
    EXPECT_EQ(fresh.XgetRemap().m_max, 0.0);

    // Read back, the written remap is the same.
    auto again = loadedElement<XControlDialComponent>(text.substr(text.find("<COMPONENT")));
    EXPECT_TRUE(again->XisRemapOn());
    EXPECT_EQ(again->XgetRemap().m_max, 10.0);
    EXPECT_EQ(writtenElement(*again), text);
}

TEST_F(DialTest, TextsAndColoursAreWrittenWhenSetAndTheNameOnlyIntoPanelDeviceFiles)
{
    auto dial = loadedElement<XControlDialComponent>(
        "<COMPONENT DIAL_TYPE=\"9\" MAX_LABEL=\"a&amp;b\" RADIO_LABEL=\"r\" KNOB_COLOR=\"red\" NO_TEXT_INPUT=\"TRUE\" DEF_NAME=\"Dial\"/>");
    // With the flag set, the name of the panel device comes last, after the texts and colours. The
    // label is held unescaped as "a&b" and escaped again on writing.
    const auto text = writtenElement(*dial, true);
    EXPECT_TRUE(contains(text, " DIAL_TYPE=\"9\" MAX_LABEL=\"a&amp;b\" RADIO_LABEL=\"r\" KNOB_COLOR=\"red\" NO_TEXT_INPUT=\"TRUE\" "
                               "DEF_NAME=\"Dial\""))
        << text;
    EXPECT_FALSE(contains(writtenElement(*dial, false), "DEF_NAME"));

    // The word DEFAULT is not stored as a colour: it empties the name, and an empty name is not
    // written.
    EXPECT_TRUE(edit(*dial, 93, "DEFAULT"));
    EXPECT_EQ(dial->XgetKnobColorName(), "");
    EXPECT_FALSE(contains(writtenElement(*dial), "KNOB_COLOR"));

    // Cloning carries the label and the look but not the panel device's name, so even the panel
    // device form of the copy has no DEF_NAME.
    XControlDialComponent copy;
    copy.XobjectInitialize();
    dial->XobjectClone(&copy, false);
    EXPECT_EQ(copy.XgetMaxLabel(), "a&b");
    EXPECT_EQ(copy.XgetDialType(), 9);
    EXPECT_FALSE(contains(writtenElement(copy, true), "DEF_NAME"));
}

TEST_F(DialTest, RemapShowsTheDeviceValueOnTheDesignersScale)
{
    auto dial = thirdPartyDial(" CTL_REMAP=\"TRUE\" CTL_REMAP_MAX=\"10\" CTL_REMAP_MIN=\"0\" CTL_REMAP_DEC=\"1\" CTL_REMAP_UNIT=\" V\" "
                               "SHOW_UNIT=\"FALSE\"");
    // The mapping is linear from 0..1000 to 0..10: device 333 is 3.33 and is shown with one
    // decimal as "3.3". Values outside the range are not clamped, so -100 gives "-1.0".
    // SHOW_UNIT="FALSE" keeps the " V" away.
    const struct
    {
        int device;
        const char* text;
    } cases[] = { { 0, "0.0" }, { 1000, "10.0" }, { 333, "3.3" }, { 250, "2.5" }, { -100, "-1.0" } };
    for (const auto& c : cases)
        EXPECT_EQ(dial->XgetDSPDisplayStringFromDSPValue(c.device), c.text) << c.device;

    // Without SHOW_UNIT the unit is shown. It is joined to the number as stored, so the space in
    // front of the V has to be part of the unit itself.
    auto withUnit = thirdPartyDial(" CTL_REMAP=\"TRUE\" CTL_REMAP_MAX=\"10\" CTL_REMAP_DEC=\"1\" CTL_REMAP_UNIT=\" V\"");
    EXPECT_EQ(withUnit->XgetDSPDisplayStringFromDSPValue(250), "2.5 V");

    // Typed values go back through the remap: 5.0 of 0..20 is device 250, shown by the base as
    // 25 on its 0..100 scale (without the remap 5.0 would be 50).
    auto wide = thirdPartyDial(" CTL_REMAP=\"TRUE\" CTL_REMAP_MAX=\"20\" CTL_REMAP_DEC=\"1\"");
    EXPECT_EQ(wide->XconvertDisplayDoubleToDisplayRawValue(5.0), 25);
    EXPECT_EQ(wide->XconvertDisplayDoubleToDisplayRawValueWithoutMaxMinCheck(5.0), 25);
    EXPECT_EQ(static_cast<int>(wide->XconvertDisplayDoubleToDSPRawValue(5.0)), 250);
    // Without a remap, one decimal means ten raw steps to each shown unit, so 5.0 is raw 50.
    auto plain = thirdPartyDial("");
    EXPECT_EQ(plain->XconvertDisplayDoubleToDisplayRawValue(5.0), 50);
}

TEST_F(DialTest, RemapTextsCarryTheStoredDecimalsUpToTheLastDigitADoubleHas)
{
    // The expected texts are printed from the double itself, not typed in. The buffer of 8192
    // characters has ample room for the longest case of 1074 decimals.
    const auto printed = [](int decimals, double value) {
        std::vector<char> text(8192);
        std::snprintf(text.data(), text.size(), "%.*f", decimals, value);
        return juce::String(text.data());
    };
    // From the document and from property 171 (decimals + 1) alike.
    auto dial = thirdPartyDial(" CTL_REMAP=\"TRUE\" CTL_REMAP_MAX=\"10\" CTL_REMAP_MIN=\"0\" CTL_REMAP_DEC=\"45\" SHOW_UNIT=\"FALSE\"");
    EXPECT_EQ(dial->XgetDSPDisplayStringFromDSPValue(250), printed(45, 2.5));
    // The property holds the number of decimals plus one, so 101 stands for 100.
    ASSERT_TRUE(edit(*dial, 171, 101));
    // With 100 decimals the text shows the exact value of the double, not just its first digits. A
    // change in the order of multiplying and dividing that lands on a neighbouring double would
    // fail here.
    EXPECT_EQ(dial->XgetDSPDisplayStringFromDSPValue(1), printed(100, 0.01));

    // The smallest double is 2 to the power -1074, so no double has a digit other than 0 after the
    // 1074th decimal. A count of two thousand million must end there and must not ask for that
    // much text.
    const struct
    {
        int decimals;
        juce::String text;
    } cases[] = {
        { 41, printed(41, 0.1) },
        { 1074, printed(1074, 0.1) },
        // Past the 1074th decimal every digit of a double is 0: the text ends there.
        { 2000000000, printed(1074, 0.1) },
        // A negative count is no pattern: no decimals.
        { -3, "0" },
    };
    for (const auto& c : cases)
    {
        XDialRemap remap;
        remap.m_max = 1.0;
        remap.m_decimals = c.decimals;
        // The arguments are the device value, then the device maximum and minimum. Device 1 of
        // 0..10 on a scale of 0..1 is 0.1, which without decimals rounds to "0".
        EXPECT_EQ(remap.XtoDisplayText(1, 10, 0), c.text) << c.decimals;
    }
}

TEST_F(DialTest, ZeroWidthRangesGiveTheOtherSidesMinimum)
{
    // The shown range 3..3 has no width, so going back to a device value would divide by zero. The
    // device minimum, 10, is returned instead, whatever was typed.
    XDialRemap flat;
    flat.m_max = flat.m_min = 3.0;
    flat.m_decimals = 1;
    EXPECT_EQ(flat.XtoDevice(7.0, 1000, 10), 10);
    EXPECT_EQ(flat.XtoDisplayText(500, 1000, 10), "3.0");

    XDialRemap scale;
    scale.m_max = 10.0;
    scale.m_min = 2.0;
    // Here the device range has no width. The plain formula would give 0 / 0, which is not a
    // number; the rule is to return the shown minimum, 2.
    EXPECT_EQ(scale.XtoDisplay(5, 5, 5), 2.0);
    EXPECT_FALSE(std::isnan(scale.XtoDisplay(5, 5, 5)));

    // The widest device range and values far beyond it stay defined.
    XDialRemap unit;
    unit.m_max = 1.0;
    // This range is 4294967294 wide, more than an int can hold, so the width has to be computed in
    // a wider type. Results beyond an int end at its limits, and not at the device range: the
    // lower result is one below the device minimum. It is spelled -2147483647 - 1 because
    // 2147483648 does not fit an int.
    EXPECT_EQ(unit.XtoDevice(1e30, 2147483647, -2147483647), 2147483647);
    EXPECT_EQ(unit.XtoDevice(-1e30, 2147483647, -2147483647), -2147483647 - 1);
    EXPECT_EQ(unit.XtoDisplay(2147483647, 2147483647, -2147483647), 1.0);
}

TEST_F(DialTest, RemapPropertiesRefuseAReversedRangeAndReplaceTheRangeTexts)
{
    auto dial = loadedElement<XControlDialComponent>("<COMPONENT CTL_REMAP=\"TRUE\" CTL_REMAP_MAX=\"10\" CTL_REMAP_MIN=\"2\" "
                                                     "CTL_REMAP_DEC=\"2\"/>");
    XPropertyDataList list;
    // Property 23 is put in beforehand, so its absence below shows that the remap takes it out of
    // the list.
    list.XaddPropertyData(static_cast<OrvanePropertyID>(23), true, juce::var("x"));
    ASSERT_TRUE(dial->XloadPropertyAttributes(list, true, true));
    // The limits are given as texts with the remap's own two decimals, and property 171 shows
    // those two decimals as 3.
    EXPECT_EQ(list.XgetData(static_cast<OrvanePropertyID>(169)).toString(), "10.00");
    EXPECT_EQ(list.XgetData(static_cast<OrvanePropertyID>(170)).toString(), "2.00");
    EXPECT_EQ(static_cast<int>(list.XgetData(static_cast<OrvanePropertyID>(171))), 3);
    for (int gone : { 23, 90, 91 })
        EXPECT_FALSE(list.XhasData(static_cast<OrvanePropertyID>(gone))) << gone;

    // The rows run in order on one dial, and each starts from what the one before left. A maximum
    // of 2 or 1 is refused against the minimum 2, and 10 is already set. Once 12.5 is taken, it
    // becomes the bound that refuses the minimums 12.5 and 13. Moving a row changes the expected
    // results.
    const struct
    {
        int id;
        const char* value;
        bool changed;
    } cases[] = {
        { 169, "2", false }, { 169, "1", false }, { 169, "10", false }, { 169, "12.5", true },
        { 170, "12.5", false }, { 170, "13", false }, { 170, "-1", true }, { 171, "3", false }, { 171, "1", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(edit(*dial, c.id, c.value), c.changed) << c.id << " " << c.value;
    // Only the three accepted edits may show here. The last one, 1 for property 171, means no
    // decimals.
    EXPECT_EQ(dial->XgetRemap().m_max, 12.5);
    EXPECT_EQ(dial->XgetRemap().m_min, -1.0);
    EXPECT_EQ(dial->XgetRemap().m_decimals, 0);
}

TEST_F(DialTest, PropertyEntriesDependOnTheLook)
{
    // The look decides which entries appear: look 10 adds 93 and 94, the knob and rail colours, to
    // those of look 2, and look 12 has 204 and 26 but not the range entries 90 and 91. The
    // third-party row shows that the kind of parameter counts too, since the same look 7 then
    // offers 92.
    const struct
    {
        const char* attributes;
        std::vector<int> offered;
        std::vector<int> absent;
    } cases[] = {
        { " DIAL_TYPE=\"2\"", { 86, 90, 91, 164 }, { 92, 93, 94, 204 } },
        { " DIAL_TYPE=\"10\"", { 86, 90, 91, 164, 93, 94 }, { 92, 204 } },
        { " DIAL_TYPE=\"7\"", { 86, 90, 91 }, { 164, 92, 93 } },
        { " DIAL_TYPE=\"7\" THIRD_PARTY=\"TRUE\"", { 86, 92 }, { 164 } },
        { " DIAL_TYPE=\"12\"", { 86, 204, 26 }, { 90, 91, 164, 92 } },
    };
    for (const auto& c : cases)
    {
        auto dial = loadedElement<XControlDialComponent>("<COMPONENT" + std::string(c.attributes) + "/>");
        // Each row needs a fresh list, because entries left by the look before would hide a
        // missing one or fail the absent checks.
        XPropertyDataList list;
        ASSERT_TRUE(dial->XloadPropertyAttributes(list, true, true));
        for (int id : c.offered)
            EXPECT_TRUE(list.XhasData(static_cast<OrvanePropertyID>(id))) << c.attributes << " " << id;
        for (int id : c.absent)
            EXPECT_FALSE(list.XhasData(static_cast<OrvanePropertyID>(id))) << c.attributes << " " << id;
    }
}

TEST_F(DialTest, RemapLeavesTheTextsOfRawValuesAsTheDefinitionGivesThem)
{
    // The remap rescales device values; the choices of a radio-button dial and the summary of a
    // device file name raw values and keep the definition's texts.
    ScopedLeafModule module(R"(<DSP_PARAMETER ID="3" NAME="Mode" MAP_STR="TRUE" D_MIN="0" D_MAX="2" UNIT="dB" )"
                            R"(STR_0="Off" STR_1="On" STR_2="Auto"/>)");
    auto dial = loadedElement<XControlDialComponent>("<COMPONENT DIAL_TYPE=\"12\" VALUE=\"1\" CTL_REMAP=\"TRUE\" CTL_REMAP_MAX=\"10\" "
                                                     "CTL_REMAP_DEC=\"1\">"
                                                     + leafParameterChild(3) + "</COMPONENT>");
    // The same value 1 gives two texts. As a device value it is remapped: 1 of 0..2 on a scale of
    // 0..10 is "5.0". As a raw value it keeps the definition's text "On" with the unit joined on.
    EXPECT_EQ(dial->XgetDSPDisplayStringFromDSPValue(1), "5.0");
    EXPECT_EQ(dial->XgetDSPDisplayStirngFromDisplayRawValue(1), "OndB");

    XPropertyDataList list;
    ASSERT_TRUE(dial->XloadPropertyAttributes(list, true, true));
    auto* entry = list.XgetPropertyDataObject(static_cast<OrvanePropertyID>(27));
    ASSERT_NE(entry, nullptr);
    // The choices run from the highest raw value down, each with its raw value in brackets. The
    // current choice below has the same form, and an edit passes such a text back to pick raw 2.
    EXPECT_EQ(entry->XgetOptionTexts(), juce::StringArray({ "AutodB (2)", "OndB (1)", "OffdB (0)" }));
    EXPECT_EQ(list.XgetData(static_cast<OrvanePropertyID>(27)).toString(), "OndB (1)");
    EXPECT_TRUE(edit(*dial, 27, "AutodB (2)"));
    EXPECT_EQ(dial->XgetUIRawTargetValue(), 2);

    // The texts in the summary also carry the unit, so STR_0 is "OffdB" and not the bare "Off" of
    // the definition.
    const auto summary = writtenBy([&](juce::FileOutputStream* s) { return dial->XupdateXMLAttribute(s, true, false); }).text;
    EXPECT_TRUE(contains(summary, R"( STR_0="OffdB" STR_1="OndB" STR_2="AutodB")")) << summary;
}

TEST_F(DialTest, RadioButtonDialOffersEachStepFromTheTopAndTakesTheChosenOne)
{
    ScopedLeafModule module(R"(<DSP_PARAMETER ID="3" NAME="Mode" D_MIN="0" D_MAX="5" D_STEP="2"/>)");
    auto dial = loadedElement<XControlDialComponent>("<COMPONENT DIAL_TYPE=\"12\" VALUE=\"2\">" + leafParameterChild(3) + "</COMPONENT>");
    // The step has to have arrived from the definition, as every number below is worked out from
    // it.
    ASSERT_EQ(dial->XgetUIRawStep(), 2);

    XPropertyDataList list;
    ASSERT_TRUE(dial->XloadPropertyAttributes(list, true, true));
    auto* entry = list.XgetPropertyDataObject(static_cast<OrvanePropertyID>(27));
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(entry->XhasOptions());
    // (5 - 0) / 2 is cut to 2 steps, so the choices are 2 * 2, 1 * 2 and 0. The maximum 5 lies on
    // no step and is not offered. The option values are the raw values plus one: 5, 3 and 1.
    EXPECT_EQ(entry->XgetOptionTexts(), juce::StringArray({ "4 (4)", "2 (2)", "0 (0)" }));
    EXPECT_EQ(entry->XgetOptionValues(), juce::Array<int>({ 5, 3, 1 }));
    EXPECT_EQ(list.XgetData(static_cast<OrvanePropertyID>(27)).toString(), "2 (2)");

    EXPECT_TRUE(edit(*dial, 27, "4 (4)"));
    EXPECT_EQ(dial->XgetUIRawTargetValue(), 4);
    EXPECT_TRUE(edit(*dial, 27, "4 (4)"));  // counts again
    // The text is in the right form and 5 is within the range, but it was not offered. It is
    // refused and the target stays at 4.
    EXPECT_FALSE(edit(*dial, 27, "5 (5)"));
    EXPECT_EQ(dial->XgetUIRawTargetValue(), 4);
}

TEST_F(DialTest, RadioButtonDialCountsItsStepsTowardZeroWhateverTheirSign)
{
    // count = (max - min) / step, truncated toward zero, and one option per k from count down
    // to 0: a negative step narrower than the range gives 0 steps, the minimum alone; a wider
    // range gives a negative count and no option; a step of 0 offers nothing.
    const struct
    {
        const char* row;
        juce::StringArray texts;
        juce::Array<int> values;
    } cases[] = {
        { R"(D_MIN="0" D_MAX="3" D_STEP="-5")", { "Off (0)" }, { 1 } },
        { R"(D_MIN="0" D_MAX="12" D_STEP="-5")", {}, {} },
        { R"(D_MIN="0" D_MAX="3" D_STEP="0")", {}, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.row);
        ScopedLeafModule module(std::string(R"(<DSP_PARAMETER ID="3" NAME="Mode" MAP_STR="TRUE" STR_0="Off" STR_1="On" )") + c.row
                                + "/>");
        auto dial = loadedElement<XControlDialComponent>("<COMPONENT DIAL_TYPE=\"12\" VALUE=\"1\">" + leafParameterChild(3) + "</COMPONENT>");
        // Checks that the zero or negative step reached the dial unchanged; a step corrected on
        // the way would make the rows test something else.
        ASSERT_LE(dial->XgetUIRawStep(), 0);

        XPropertyDataList list;
        ASSERT_TRUE(dial->XloadPropertyAttributes(list, true, true));
        auto* entry = list.XgetPropertyDataObject(static_cast<OrvanePropertyID>(27));
        // The entry itself is present even when it has no choices, so an empty list of texts is
        // not the same as a missing property.
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->XgetOptionTexts(), c.texts);
        EXPECT_EQ(entry->XgetOptionValues(), c.values);

        // Only an offered text is taken.
        EXPECT_EQ(edit(*dial, 27, "Off (0)"), ! c.texts.isEmpty());
        // Where nothing is offered, the edit fails and the target keeps the loaded value 1.
        EXPECT_EQ(dial->XgetUIRawTargetValue(), c.texts.isEmpty() ? 1 : 0);
    }
}

TEST_F(DialTest, EveryLookWritesItsTemplate)
{
    // The pieces below are put together into the exact page of each look, so a change of one space
    // in a shared part fails in every look that uses it. The 42 in the ids is the same throughout.
    const std::string up = "   <div class=\"XDialUp\" id=\"X_42_Up\" ></div>\n   <div class=\"XDialDown\" id=\"X_42_Down\" ></div>\n";
    const std::string close = "   <div class=\"XControlOff\" id=\"X_42_Off\"></div>\n   </div>\n";
    // The value box of the dials and sliders. For an element that cannot be controlled, readonly
    // is the only difference.
    const auto box = [](const std::string& holder, const std::string& input, bool nc) {
        return "   <div class=\"" + holder + "\" id=\"X_42_ValueHolder\">\n   <input class=\"" + input
               + "\" id=\"X_42_Value\" type=\"text\" " + (nc ? "readonly></div>\n" : "></div>\n");
    };
    const auto dialBox = [&](bool nc) { return box("XDialValueHolder", "XDialValue", nc); };
    // The simple sliders, 9 and 10, use the classes of 2 and 3 for everything but the thumb, so
    // the thumb's class is passed on its own.
    const auto slider = [&](const std::string& p, const std::string& thumb, bool nc) {
        return "   <div class=\"X" + p + "SliderObject\" id=\"X_42_Obj\" >\n   <div class=\"X" + p
               + "SliderSlit\" id=\"X_42_Slit\"></div>\n   <div class=\"" + thumb + "\" id=\"X_42_Thumb\"></div>\n"
               + box("X" + p + "SliderValueHolder", "X" + p + "SliderValue", nc);
    };
    // The option list uses disabled where the value boxes use readonly, since HTML has no readonly
    // for a select.
    const auto select = [](const std::string& comment, bool nc) {
        return comment + "   <div class=\"XOptionObject\" id=\"X_42_Obj\" >\n   <select class=\"XOptionSelect\" id=\"X_42_Select\" "
               + (nc ? "disabled" : "") + "></select>\n";
    };
    // Looks 4 and 8 share this page, comment line included. Only the objType in the script tells
    // them apart.
    const auto textDial = [&](bool nc) {
        return "   <!-- Text Dial -->\n   <div class=\"XDialObject\" id=\"X_42_Obj\" >\n"
               "   <div class=\"XDialThumb\" id=\"X_42_Thumb\" ></div>\n   <div class=\"XDialIndicator\" id=\"X_42_Indicator\" ></div>\n"
               + dialBox(nc);
    };

    for (bool nc : { false, true })
    {
        // The looks 0 and 13 lie outside 1..12: the export still succeeds and uses up a counter
        // value, but the type name and the page are empty.
        const std::map<int, std::pair<std::string, std::string>> expected = {
            { 1, { "Dial", "   <!-- Round Dial -->\n   <div class=\"XDialObject\" id=\"X_42_Obj\" >\n"
                           "   <div class=\"XDialRotateThumb\" id=\"X_42_RotateThumb\" ></div>\n" + up + dialBox(nc) } },
            { 2, { "VerticalSlider", "   <!-- Vertical Slider -->\n" + slider("Vertical", "XVerticalSliderThumb", nc) } },
            { 3, { "HorizontalSlider", "   <!-- Horizontal Slider -->\n" + slider("Horizontal", "XHorizontalSliderThumb", nc) } },
            { 4, { "TextDial", textDial(nc) } },
            { 5, { "UpDownDial", "   <!-- Up Down Dial -->\n   <div class=\"XDialObject\" id=\"X_42_Obj\" >\n" + up + dialBox(nc) } },
            { 6, { "UpDownScaleDial", "   <!-- Up Down Scale Dial -->\n   <div class=\"XDialObject\" id=\"X_42_Obj\" >\n" + up
                                          + "   <div class=\"XDial1X\" id=\"X_42_1X\" ></div>\n   <div class=\"XDial5X\" id=\"X_42_5X\" ></div>\n"
                                            "   <div class=\"XDial10X\" id=\"X_42_10X\" ></div>\n"
                                          + dialBox(nc) } },
            { 7, { "OptionDial", select("   <!-- Option Dial -->\n", nc) } },
            { 8, { "CompactDial", textDial(nc) } },
            { 9, { "VerticalSimpleSlider", "   <!-- Vertical Simple Slider -->\n" + slider("Vertical", "XVerticalSimpleSliderThumb", nc) } },
            { 10, { "HorizontalSimpleSlider",
                    "   <!-- Horizontal Simple Slider -->\n" + slider("Horizontal", "XHorizontalSimpleSliderThumb", nc) } },
            { 11, { "SimpleDial", "   <!-- Simple Round Dial -->\n   <div class=\"XDialObject\" id=\"X_42_Obj\" >\n"
                                  "   <div class=\"XDialSimpleRotateThumb\" id=\"X_42_RotateThumb\" >\n"
                                  "        <div class=\"XDialSimpleRotateMark\" id=\"X_42_RotateMark\" ></div>\n</div>\n"
                                  + up + dialBox(nc) } },
            { 12, { "OptionDial", select("   <!-- Radio Button Dial TEMP use Option menu -->\n", nc) } },
            { 0, { "", "" } },
            { 13, { "", "" } },
        };

        for (const auto& [type, look] : expected)
        {
            // The look is set after the attributes are loaded, because loading without DIAL_TYPE
            // would set it back to 0. The capture type = type makes a copy, since before C++20 a
            // lambda cannot capture a structured binding directly.
            const auto out = exportedElement<XControlDialComponent>(112000, 5, [&, type = type](XControlDialComponent& dial) {
                loadAttributes(dial, nc ? " NON_CONTROLLABLE=\"TRUE\"" : "");
                dial.XsetDialType(type);
            });
            ASSERT_TRUE(out.result) << type;
            EXPECT_EQ(out.counter, 6);
            // Searching backwards from position 0 can only match at the very start, so this checks
            // the opening of the entry and leaves the rest of the script open.
            EXPECT_EQ(out.script.rfind("G_objectList[5] =\n{\nobjType:\"" + look.first + "\", objName:\"X_42\", \n", 0), 0u)
                << out.script;
            // The closing part belongs to a look's page, so it is expected only where there is
            // one; a look without a page writes not even that.
            EXPECT_EQ(out.page, look.second.empty() ? "" : look.second + close) << type << " nc " << nc;
        }
    }
}

TEST_F(DialTest, OnlySimpleLooksExportTheirColoursEscapedForTheScript)
{
    // Looks 9, 10 and 11 have a knob and a rail; look 2 is the counter-example, with the same
    // colours loaded but none exported.
    for (int type : { 9, 10, 11, 2 })
    {
        const auto out = exportedElement<XControlDialComponent>(112000, 0, [&](XControlDialComponent& dial) {
            // The parsed colour is a"b</c. In the script the quote becomes \" so that it does not
            // end the string, and </ becomes <\/ because a closing tag inside a script element
            // could end the element. To the script, \/ is just a slash.
            loadAttributes(dial, " KNOB_COLOR=\"a&quot;b&lt;/c\" RAIL_COLOR=\"DEFAULT\"");
            dial.XsetDialType(type);
            // Setting property 94 to DEFAULT clears the rail colour, and the export then writes it
            // as an empty text; the field itself is not left out.
            edit(dial, 94, "DEFAULT");
        });
        ASSERT_TRUE(out.result);
        // The colours come last in the entry, directly before its closing brace, so the end of the
        // script is what is compared.
        if (XControlDialComponent::XhasKnobAndRail(type))
            EXPECT_TRUE(endsWith(out.script, ",\nobjKnobColor:\"a\\\"b<\\/c\", objRailColor:\"\"\n};\n")) << out.script;
        else
            EXPECT_FALSE(contains(out.script, "objKnobColor")) << out.script;
    }
}
} // namespace
