// Parameter definitions: what a DSP_PARAMETER, CTL_PARAMETER or AW_DSP_PARAMETER element gives,
// and the conversions between raw, DSP and displayed values.
#include "DefinitionTestSupport.h"

#include "definitions/XParameterDefinition.h"

#include <gmock/gmock.h>

#include <cmath>
#include <limits>

using namespace dravik::test;
using testing::ElementsAre;

namespace
{
// Builds one self-closing element from the attribute text, loads it into a new definition and
// hands ownership to the caller. The tag is DSP_PARAMETER whatever Parameter is, so the other
// kinds are loaded from that tag too. If number is given it receives what XloadXML returned, which
// the tests below check against the ID attribute.
template <class Parameter = XParameterDefinition>
std::unique_ptr<Parameter> parameterFrom(const std::string& attributes, unsigned int* number = nullptr)
{
    const auto element = juce::parseXML("<DSP_PARAMETER " + attributes + "/>");
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one. The attribute text is printed to show which element failed to
    // parse.
    EXPECT_NE(element, nullptr) << attributes;
    auto parameter = std::make_unique<Parameter>();
    const unsigned int loaded = parameter->XloadXML(element.get());
    if (number != nullptr)
        *number = loaded;
    return parameter;
}

/** The web entry the parameter writes into a fresh script file, as the file then holds it. */
std::string webEntryOf(const XDSPParameterDefinition& parameter, int count, const juce::StringArray& texts)
{
    TempFolder folder;
    const juce::File file = folder.child("web.js");
    {
        // The inner block ends the stream's life before the file is read. A FileOutputStream
        // buffers its output and flushes it on destruction, so reading while it is still open
        // could miss the entry.
        juce::FileOutputStream stream(file);
        EXPECT_TRUE(parameter.XgenerateWebFiles(&stream, count, texts));
    }
    return readText(file);
}
} // namespace

TEST(ParameterDefinition, ReadsItsAttributesWithTheirDefaults)
{
    // Starts at a value the load must overwrite, so that the 0 below can only come from the
    // element's ID.
    unsigned int number = 99;
    const auto plain = parameterFrom(R"(ID="0" NAME="Gain")", &number);
    EXPECT_EQ(number, 0u);
    EXPECT_EQ(plain->XgetDefinitionName(), "Gain");
    EXPECT_EQ(plain->XgetDefaultValueType(), OrvaneValueDataTypeInteger);
    EXPECT_EQ(plain->XgetDefaultRawValue(), juce::var(0));
    EXPECT_EQ(plain->XgetMaxRawValue(), 1);
    EXPECT_EQ(plain->XgetMinRawValue(), 0);
    EXPECT_EQ(plain->XgetStepRawValue(), 1);
    EXPECT_EQ(plain->XgetPrecision(), 0);
    EXPECT_EQ(plain->XgetModType(), 0);
    EXPECT_TRUE(plain->XgetUnitString().isEmpty());
    EXPECT_FALSE(plain->XisNoRead());
    EXPECT_FALSE(plain->XisMapString());
    EXPECT_TRUE(plain->XisCurrentValueParameter());
    EXPECT_TRUE(plain->XsupportPresetSetting());
    EXPECT_EQ(plain->XgetDuplicationPolicy(), 0);
    EXPECT_EQ(plain->XgetDisplayFormat(), "%.0f");

    // Raw limits are whole numbers scaled by the precision: with PRECISION 2 the displayed value
    // is raw / 100, so -10000 gives -100.0, 1200 gives 12.0 and a step of 10 gives 0.1. The
    // default is read by VT instead, here as the double 1.5.
    const auto full = parameterFrom(R"(ID="12" VT="2" DEFAULT="1.5" D_MAX="1200" D_MIN="-10000" D_STEP="10" UNIT="dB"
        PRECISION="2" NOREAD="TRUE" MODTYPE="5" NON_CURRENT_VALUE_PARAM="TRUE" NO_PRESET="TRUE" DUPLICATE_POLICY="CHANNEL")",
                                    &number);
    EXPECT_EQ(number, 12u);
    EXPECT_EQ(full->XgetDefaultValueType(), OrvaneValueDataTypeDouble);
    EXPECT_EQ(full->XgetDefaultRawValue(), juce::var(1.5));
    EXPECT_EQ(full->XgetMaxRawValue(), 1200);
    EXPECT_EQ(full->XgetMinRawValue(), -10000);
    EXPECT_EQ(full->XgetStepRawValue(), 10);
    EXPECT_EQ(full->XgetUnitString(), "dB");
    EXPECT_EQ(full->XgetPrecision(), 2);
    EXPECT_TRUE(full->XisNoRead());
    EXPECT_EQ(full->XgetModType(), 5);
    EXPECT_FALSE(full->XisCurrentValueParameter());
    EXPECT_FALSE(full->XsupportPresetSetting());
    EXPECT_EQ(full->XgetDuplicationPolicy(), OrvaneParameterDuplication_Channel);
    EXPECT_DOUBLE_EQ(full->XgetMinUIValue(), -100.0);
    EXPECT_DOUBLE_EQ(full->XgetMaxUIValue(), 12.0);
    EXPECT_DOUBLE_EQ(full->XgetStepUIValue(), 0.1);

    // The mod type is kept in 8 bits, the precision in 16.
    const auto narrowed = parameterFrom(R"(ID="1" MODTYPE="264" PRECISION="65537")");
    // 264 is 256 + 8, so its low 8 bits leave 8; 65537 is 65536 + 1, so its low 16 bits leave 1.
    EXPECT_EQ(narrowed->XgetModType(), 8);
    EXPECT_EQ(narrowed->XgetPrecision(), 1);
}

TEST(ParameterDefinition, TheDefaultIsReadByTheValueType)
{
    juce::MemoryBlock bytes;
    bytes.loadFromHexString("0aff");
    struct Case
    {
        const char* attributes;
        juce::var expected;
    };
    // The same DEFAULT attribute is parsed differently for each VT: 4 takes hex digits as binary
    // data, and 1 takes "1" as true but the word "TRUE" as false. An unknown type such as 9
    // ignores the text and gives 0, whereas a missing VT means integer, so "3" stays 3.
    const Case cases[] = {
        { R"(VT="0" DEFAULT="-12")", juce::var(-12) },        { R"(VT="1" DEFAULT="1")", juce::var(true) },
        { R"(VT="1" DEFAULT="TRUE")", juce::var(false) },     { R"(VT="2" DEFAULT="0.25")", juce::var(0.25) },
        { R"(VT="3" DEFAULT="a &amp; b")", juce::var("a & b") }, { R"(VT="4" DEFAULT="0aff")", juce::var(bytes) },
        { R"(VT="9" DEFAULT="7")", juce::var(0) },            { R"(DEFAULT="3")", juce::var(3) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        const auto parameter = parameterFrom(std::string("ID=\"1\" ") + c.attributes);
        // The type has to match as well as the value. Plain equality of juce::var converts between
        // types, so an integer 1 would pass for true and a wrongly typed default would go
        // unnoticed.
        EXPECT_TRUE(parameter->XgetDefaultRawValue().equalsWithSameType(c.expected)) << parameter->XgetDefaultRawValue().toString();
    }
}

TEST(ParameterDefinition, DuplicationPolicyIsReadFromItsText)
{
    // The match is exact and case-sensitive. Text that is not recognised, such as "module" in
    // lower case or PER_AUX_CHNL0, falls back to 0, the same as NONE.
    const std::pair<const char*, int> cases[] = { { "NONE", 0 }, { "MODULE", 1 },    { "CHANNEL", 2 },      { "AUX", 3 },
                                                  { "AUX_CHNL0", 4 }, { "CHANNEL_AUX", 5 }, { "PER_AUX_CHNL0", 0 }, { "module", 0 } };
    for (const auto& [text, policy] : cases)
    {
        SCOPED_TRACE(text);
        EXPECT_EQ(parameterFrom(std::string("ID=\"1\" DUPLICATE_POLICY=\"") + text + "\"")->XgetDuplicationPolicy(), policy);
    }
}

TEST(ParameterDefinition, TheDisplayFormatFollowsPrecisionAndStep)
{
    struct Case
    {
        int precision;
        int step;
        const char* format;
        int decimals;
    };
    // Decimals the step can never change are dropped: with precision 2, a step of 50 moves the
    // value by 0.50 and needs one decimal, and a step of 100 moves it by 1.00 and needs none.
    // Precision 4 shows no decimals at all. Steps of 0 and -5 leave the precision's own count in
    // place.
    const Case cases[] = { { 2, 1, "%.2f", 2 },  { 2, 50, "%.1f", 1 }, { 2, 100, "%.0f", 0 }, { 4, 1, "%.0f", 0 },
                           { 1, 5, "%.1f", 1 },  { 3, 1, "%.3f", 3 },  { 3, 10, "%.2f", 2 },  { 0, 1, "%.0f", 0 },
                           { 2, 0, "%.2f", 2 },  { 2, -5, "%.2f", 2 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "precision " << c.precision << " step " << c.step);
        const auto parameter = parameterFrom("ID=\"1\" D_MAX=\"100000\" PRECISION=\"" + std::to_string(c.precision) + "\" D_STEP=\""
                                             + std::to_string(c.step) + "\"");
        EXPECT_EQ(parameter->XgetDisplayFormat(), c.format);
        EXPECT_EQ(parameter->XgetNumberOfDecimal(), c.decimals);
    }
}

TEST(ParameterDefinition, RawValuesConvertToDisplayedValues)
{
    const auto parameter = parameterFrom(R"(ID="1" PRECISION="1" D_MIN="0" D_MAX="100" D_STEP="5")");
    EXPECT_EQ(parameter->XconvertRawValueToDisplayString(55), "5.5");
    // -3 lies below D_MIN and off the step grid, yet it is shown as it is: the conversion to text
    // only scales, it neither clamps nor snaps.
    EXPECT_EQ(parameter->XconvertRawValueToDisplayString(-3), "-0.3");
    EXPECT_DOUBLE_EQ(parameter->XconvertDSPtoDoubleDisplayValue(55), 5.5);
    EXPECT_TRUE(parameter->XgetParameterStringList().isEmpty());
    EXPECT_TRUE(parameter->XgetPerameterValueList().isEmpty());

    struct ToRaw
    {
        int precision;
        double displayed;
        int raw;
    };
    // The value is multiplied by 10 to the precision, and halves go up towards positive infinity:
    // -2.25 becomes -22.5 and then -22, while 2.25 becomes 22.5 and then 23. Results that do not
    // fit an int stop at its limits, and NaN gives 0.
    const ToRaw toRaw[] = { { 1, -2.25, -22 },   { 1, 2.25, 23 },   { 2, 0.125, 13 },  { 0, -0.5, 0 },  { 0, -1.5, -1 },
                            { 2, -1.0, -100 },   { 0, 1e20, std::numeric_limits<int>::max() },
                            { 0, -1e20, std::numeric_limits<int>::min() }, { 0, std::nan(""), 0 } };
    for (const auto& c : toRaw)
    {
        SCOPED_TRACE(testing::Message() << "precision " << c.precision << " value " << c.displayed);
        // These elements have no D_MIN or D_MAX and so have the default range 0 to 1. Results such
        // as -100 show that the conversion does not clamp to the range.
        EXPECT_EQ(parameterFrom("ID=\"1\" PRECISION=\"" + std::to_string(c.precision) + "\"")->XconvertDoubleToRawValue(c.displayed), c.raw);
    }
}

TEST(ParameterDefinition, DisplayedValuesAreRoundedHalfAwayFromZeroToTheirDecimals)
{
    struct Case
    {
        const char* attributes;
        int raw;
        double expected;
    };
    // Unlike the conversion to raw values, halves here go away from zero. Raw -125 is -1.25; a
    // step of 10 leaves one decimal, so it becomes -1.3, while a step of 1 keeps both decimals and
    // -1.25 stays. Precision 4 has no decimals, so 15000 is 1.5 and becomes 2, and -14999 is
    // -1.4999 and becomes -1.
    const Case cases[] = {
        { R"(PRECISION="2" D_STEP="10")", -125, -1.3 }, { R"(PRECISION="2" D_STEP="10")", 125, 1.3 },
        { R"(PRECISION="2" D_STEP="10")", 124, 1.2 },   { R"(PRECISION="2" D_STEP="1")", -125, -1.25 },
        { R"(PRECISION="0")", 3, 3.0 },                  { R"(PRECISION="4" D_STEP="1")", 15000, 2.0 },
        { R"(PRECISION="4" D_STEP="1")", -15000, -2.0 }, { R"(PRECISION="4" D_STEP="1")", -14999, -1.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.attributes << " raw " << c.raw);
        EXPECT_DOUBLE_EQ(parameterFrom(std::string("ID=\"1\" D_MIN=\"-100000\" D_MAX=\"100000\" ") + c.attributes)
                             ->XconvertDSPtoDoubleDisplayValueWithCorrectDecimal(c.raw),
                         c.expected);
    }
}

TEST(ParameterDefinition, ChoiceListsOfSmallWholeNumberRanges)
{
    struct Case
    {
        const char* attributes;
        int choices; // -1: the exact lists below
    };
    // A list holds (max - min) / step + 1 entries and is given only for precision 0, a minimum of
    // at least 0, a positive step and fewer than 20 steps. Near the top of int, 47 / 3 gives 15
    // steps and 16 entries; the last is 2147483645, and one more step would overflow, so the walk
    // must not compute it.
    const Case cases[] = {
        { R"(D_MIN="0" D_MAX="40" D_STEP="2")", 0 },      // 20 steps: too many
        { R"(D_MIN="0" D_MAX="38" D_STEP="2")", 20 },     // 19 steps
        { R"(D_MIN="-1" D_MAX="3" D_STEP="1")", 0 },      // negative minimum
        { R"(D_MIN="0" D_MAX="3" D_STEP="1" PRECISION="1")", 0 },
        { R"(D_MIN="5" D_MAX="3" D_STEP="1")", 0 },       // empty range
        { R"(D_MIN="0" D_MAX="3" D_STEP="0")", 0 },       // no step: neither a division by zero
        { R"(D_MIN="0" D_MAX="3" D_STEP="-1")", 0 },      // nor a walk that never ends
        { R"(D_MIN="2147483600" D_MAX="2147483647" D_STEP="3")", 16 },
        // Empty ranges whose span leaves an int: no choices either.
        { R"(D_MIN="1" D_MAX="-2147483648" D_STEP="1")", 0 },
        { R"(D_MIN="1024" D_MAX="-2147483000" D_STEP="7")", 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        const auto parameter = parameterFrom(std::string("ID=\"1\" ") + c.attributes);
        EXPECT_EQ(parameter->XgetParameterStringList().size(), c.choices);
        // The texts and the values are parallel lists, so their sizes have to agree in each case,
        // the refused ranges included.
        EXPECT_EQ(parameter->XgetPerameterValueList().size(), c.choices);
    }

    const auto four = parameterFrom(R"(ID="1" D_MIN="0" D_MAX="3" D_STEP="1")");
    EXPECT_EQ(four->XgetParameterStringList(), juce::StringArray({ "0", "1", "2", "3" }));
    // Each entry of the value list is the raw value plus one, so raw 0 is listed as 1. Code that
    // turns a chosen entry back into a raw value has to subtract it again.
    EXPECT_THAT(ids(four->XgetPerameterValueList()), ElementsAre(1, 2, 3, 4));
    // The span need not be a multiple of the step: from 2 in steps of 3 the list ends at 8,
    // because 11 would pass the maximum of 9.
    const auto stepped = parameterFrom(R"(ID="1" D_MIN="2" D_MAX="9" D_STEP="3")");
    EXPECT_EQ(stepped->XgetParameterStringList(), juce::StringArray({ "2", "5", "8" }));
    EXPECT_THAT(ids(stepped->XgetPerameterValueList()), ElementsAre(3, 6, 9));
}

TEST(ParameterDefinition, ValueTextsCoverTheRawValuesFromZeroTo256)
{
    // Raw values 2 and 3 have no STR_ attribute. The choice list keeps an empty entry for them, so
    // that an entry's position still equals its raw value, while the display string falls back to
    // the number.
    const auto parameter = parameterFrom(R"(ID="1" MAP_STR="TRUE" D_MIN="0" D_MAX="3" STR_0="Off" STR_1="On")");
    EXPECT_EQ(parameter->XgetParameterStringList(), juce::StringArray({ "Off", "On", "", "" }));
    EXPECT_THAT(ids(parameter->XgetPerameterValueList()), ElementsAre(1, 2, 3, 4));
    EXPECT_EQ(parameter->XconvertRawValueToDisplayString(1), "On");
    EXPECT_EQ(parameter->XconvertRawValueToDisplayString(3), "3");
    EXPECT_EQ(parameter->XgetMinString(), "Off");
    EXPECT_EQ(parameter->XgetMaxString(), "3");

    // The range runs from -2 to 300, but the list is cut to raw values 0 to 256, which makes 257
    // entries. STR_257 is ignored even though 257 is inside the range, and values outside the cut
    // are displayed as numbers. The limit of 20 steps for plain number lists does not apply to
    // mapped ones.
    const auto wide = parameterFrom(R"(ID="1" MAP_STR="TRUE" D_MIN="-2" D_MAX="300" STR_256="Last" STR_257="Never")");
    EXPECT_EQ(wide->XgetParameterStringList().size(), 257);
    EXPECT_EQ(wide->XgetParameterStringList()[256], "Last");
    EXPECT_EQ(wide->XconvertRawValueToDisplayString(256), "Last");
    EXPECT_EQ(wide->XconvertRawValueToDisplayString(257), "257");
    EXPECT_EQ(wide->XconvertRawValueToDisplayString(-1), "-1");
    EXPECT_TRUE(wide->XgetValueText(257).isEmpty());

    // Without MAP_STR="TRUE" the texts are not read.
    const auto unmapped = parameterFrom(R"(ID="1" MAP_STR="true" D_MIN="0" D_MAX="1" STR_0="Off")");
    EXPECT_EQ(unmapped->XconvertRawValueToDisplayString(0), "0");
    EXPECT_EQ(unmapped->XgetParameterStringList(), juce::StringArray({ "0", "1" }));
}

TEST(ParameterDefinition, LimitsOfACallerNarrowTheRange)
{
    // Limits are passed in raw units and can only tighten the definition: the smaller maximum, the
    // larger minimum and the larger step win. So 5000 leaves the maximum at 1200, and a step of 20
    // leaves 50. The UI variants narrow first and scale afterwards: 1000 / 100 is 10.0.
    const auto parameter = parameterFrom(R"(ID="1" PRECISION="2" D_MIN="-10000" D_MAX="1200" D_STEP="50" DEFAULT="-150")");
    EXPECT_EQ(parameter->XgetMaxRawValue(1000), 1000);
    EXPECT_EQ(parameter->XgetMaxRawValue(5000), 1200);
    EXPECT_EQ(parameter->XgetMinRawValue(-20000), -10000);
    EXPECT_EQ(parameter->XgetMinRawValue(-500), -500);
    // C_noLimit stands for a limit that is not set, so the definition's own step is returned.
    EXPECT_EQ(parameter->XgetStepRawValue(XParameterDefinition::C_noLimit), 50);
    EXPECT_EQ(parameter->XgetStepRawValue(20), 50);
    EXPECT_EQ(parameter->XgetStepRawValue(100), 100);
    EXPECT_DOUBLE_EQ(parameter->XgetMaxUIValue(1000), 10.0);
    EXPECT_DOUBLE_EQ(parameter->XgetMinUIValue(-500), -5.0);
    EXPECT_DOUBLE_EQ(parameter->XgetStepUIValue(100), 1.0);
    EXPECT_DOUBLE_EQ(parameter->XgetDefaultUIValue(), -1.5);
    EXPECT_DOUBLE_EQ(parameter->XgetMultiplier(), 100.0);
    EXPECT_DOUBLE_EQ(parameterFrom(R"(ID="1")")->XgetMultiplier(), 1.0);
    EXPECT_EQ(parameter->XgetMaxString(), "12.0");
    EXPECT_EQ(parameter->XgetMaxString(1000), "10.0");
    EXPECT_EQ(parameter->XgetMinString(-500), "-5.0");
    // The number of decimals follows the definition's step of 50, not the caller's. A D_STEP of
    // 100 would be formatted with "%.0f" and give "1", but here 100 is shown as "1.0".
    EXPECT_EQ(parameter->XgetStepString(100), "1.0");
    EXPECT_EQ(parameter->XgetStepString(), "0.5");
}

TEST(ParameterDefinition, SnappingMovesAValueDownOntoTheStepGrid)
{
    struct Case
    {
        const char* attributes;
        int value, upper, lower, step;
        int expected;
    };
    // The unset limit, used below both as a step and as an upper bound.
    constexpr int any = XParameterDefinition::C_noLimit;
    // The grid starts at the larger of D_MIN and the caller's lower bound, and the result is bound
    // + (value - bound) / step * step in whole numbers. With D_MIN -100 and step 30, -5 is 95
    // above the bound, which holds 3 steps, so it lands on -10. In the last case the distance is
    // 4294966651, more than an int holds, so it needs a wider type; its remainder by 7 is 3,
    // giving 2147483000.
    const Case cases[] = {
        { R"(D_MIN="0" D_MAX="1000" D_STEP="5")", 17, 100, 0, any, 15 },
        { R"(D_MIN="0" D_MAX="1000" D_STEP="5")", 0, 100, 0, any, 0 },      // at the lower bound
        { R"(D_MIN="0" D_MAX="1000" D_STEP="5")", 100, 100, 0, any, 100 },  // at the upper bound
        { R"(D_MIN="0" D_MAX="1000" D_STEP="5")", 150, 100, 0, any, 150 },  // outside
        { R"(D_MIN="0" D_MAX="1000" D_STEP="5")", 17, 100, 2, any, 17 },    // the grid starts at the bound
        { R"(D_MIN="0" D_MAX="1000" D_STEP="5")", 18, 100, 2, any, 17 },
        { R"(D_MIN="0" D_MAX="1000" D_STEP="5")", 17, 100, 0, 10, 10 },     // a coarser step of the caller
        { R"(D_MIN="0" D_MAX="1000" D_STEP="5")", 17, 100, 0, 3, 15 },      // a finer one is not taken
        { R"(D_MIN="10" D_MAX="1000" D_STEP="5")", 17, 100, 0, any, 15 },   // the range's minimum is the bound
        { R"(D_MIN="-100" D_MAX="100" D_STEP="30")", -5, 200, -200, any, -10 },
        // A step of 0 leaves every value where it is; a negative one snaps by its size.
        { R"(D_MIN="0" D_MAX="1000" D_STEP="0")", 17, 100, 0, any, 17 },
        { R"(D_MIN="0" D_MAX="1000" D_STEP="-5")", 17, 100, 0, any, 15 },
        { R"(D_MIN="0" D_MAX="1000" D_STEP="-5")", 19, 100, 0, -3, 18 },  // -3 is above -5: the caller's step
        { R"(D_MIN="0" D_MAX="1000" D_STEP="-5")", 19, 100, 0, -7, 15 },  // -7 is not: the raw step
        { R"(D_MIN="10" D_MAX="1000" D_STEP="-4")", 17, 100, 0, any, 14 },
        { R"(D_MIN="-2147483648" D_MAX="2147483647" D_STEP="7")", 2147483003, any, -2147483647 - 1, any, 2147483000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.attributes << " value " << c.value);
        // A value outside the narrowed bounds is returned unchanged, neither clamped nor snapped:
        // 150 with an upper bound of 100 stays 150. Callers that need a value within the range
        // have to limit it themselves.
        EXPECT_EQ(parameterFrom(std::string("ID=\"1\" ") + c.attributes)->XsnapDSPtoStepPosition(c.value, c.upper, c.lower, c.step),
                  c.expected);
    }
}

TEST(ParameterDefinition, TheKindsReadTheirOwnAttributes)
{
    // Text outside the known names, such as "DIAL" without its prefix, gives type 0.
    const std::pair<const char*, int> miniControls[] = { { "MINI_CONTROL_DIAL", 1 }, { "MINI_CONTROL_BUTTON", 2 },
                                                         { "MINI_CONTROL_DIAL_BUTTON", 3 }, { "DIAL", 0 } };
    for (const auto& [text, type] : miniControls)
    {
        SCOPED_TRACE(text);
        EXPECT_EQ(parameterFrom<XDSPParameterDefinition>(std::string("ID=\"1\" MINI_CONTROL_TYPE=\"") + text + "\"")->XgetMiniControlType(), type);
    }

    const auto dsp = parameterFrom<XDSPParameterDefinition>(R"(ID="3" MIC_PRE_PARAM="TRUE" HW_LOGIC_OUT_PARAM="TRUE"
        USB_CTL_PARAM="TRUE" LIMIT="TRUE" THIRD_TOGGLE="TRUE" THIRD_INC="TRUE" THIRD_TYPE="258" THIRD_STRING_TYPE="4")");
    EXPECT_TRUE(dsp->XisHWMicPreParameter());
    EXPECT_TRUE(dsp->XisHWLogicOutParameter());
    EXPECT_TRUE(dsp->XisHWUSBControlParameter());
    EXPECT_TRUE(dsp->XisLimitedOnParameter());
    EXPECT_TRUE(dsp->Xget3rdPartyToggle());
    EXPECT_TRUE(dsp->Xget3rdPartyIncrement());
    // THIRD_TYPE is 258, or 256 + 2, and only its low 8 bits are kept.
    EXPECT_EQ(dsp->Xget3rdPartyDataType(), 2);
    EXPECT_EQ(dsp->Xget3rdPartyStringType(), 4);
    // These flags are set by the exact text "TRUE" only; "true" and "1" leave them off.
    const auto quiet = parameterFrom<XDSPParameterDefinition>(R"(ID="3" MIC_PRE_PARAM="true" LIMIT="1")");
    EXPECT_FALSE(quiet->XisHWMicPreParameter());
    EXPECT_FALSE(quiet->XisLimitedOnParameter());

    EXPECT_EQ(parameterFrom<XAWDSPParameterDefinition>(R"(ID="4" NAME="Gain" HANDLE="gain_handle")")->XgetAWHandle(), "gain_handle");
    // Starts at 1 so that the 0 below proves a missing ID is reported as 0. The definition itself
    // is dropped at once, since only the returned number matters.
    unsigned int number = 1;
    parameterFrom<XCTLParameterDefinition>(R"(NAME="No number")", &number);
    EXPECT_EQ(number, 0u);
}

TEST(ParameterDefinition, WebEntriesListTheRangeAndTheValueTexts)
{
    const auto plain = parameterFrom<XDSPParameterDefinition>(R"(ID="1" D_MIN="-5" D_MAX="10" D_STEP="5")");
    // A count of 0 with no names makes the entry use the definition's own texts. This one has no
    // MAP_STR, so only the range is written.
    EXPECT_EQ(webEntryOf(*plain, 0, {}), "max:10, min:-5, step:5,\n");

    const auto mapped = parameterFrom<XDSPParameterDefinition>(R"(ID="1" MAP_STR="TRUE" D_MIN="0" D_MAX="2" STR_0="Off" STR_2="Auto")");
    // Raw value 1 has no text, and the entry fills the gap with its number, whereas
    // XgetParameterStringList leaves such an entry empty.
    EXPECT_EQ(webEntryOf(*mapped, 0, {}), "max:2, min:0, step:1,\nmapStr:true, str:[\"Off\", \"1\", \"Auto\"],\n");
    // Names passed in replace the definition's texts, and the smaller of the count and the list's
    // size decides how many are written: a count of 2 cuts three names to two, and a count of 5
    // with a single name below writes just that one.
    EXPECT_EQ(webEntryOf(*mapped, 2, { "A", "B", "C" }), "max:2, min:0, step:1,\nmapStr:true, str:[\"A\", \"B\"],\n");
    EXPECT_EQ(webEntryOf(*mapped, 5, { "A" }), "max:2, min:0, step:1,\nmapStr:true, str:[\"A\"],\n");
}

TEST(ParameterDefinition, WebEntryTextsAreEscapedForThePageScript)
{

    // The definition's own value texts and the names an element passes alike.
    const auto mapped = parameterFrom<XDSPParameterDefinition>(
        R"(ID="1" MAP_STR="TRUE" D_MIN="0" D_MAX="1" STR_0="Say &quot;hi&quot;" STR_1="a&#10;b")");
    EXPECT_EQ(webEntryOf(*mapped, 0, {}), "max:1, min:0, step:1,\nmapStr:true, str:[\"Say \\\"hi\\\"\", \"a\\nb\"],\n");
    // In JavaScript "\/" is simply "/", so the page still gets the same text, but an HTML parser
    // no longer finds a closing script tag inside the string. A backslash is doubled so that it
    // does not start an escape of its own.
    EXPECT_EQ(webEntryOf(*mapped, 2, { "</script>", "back\\slash" }),
              "max:1, min:0, step:1,\nmapStr:true, str:[\"<\\/script>\", \"back\\\\slash\"],\n");

    // Without a stream to take it the entry is not written, and the writer says so.
    EXPECT_FALSE(mapped->XgenerateWebFiles(nullptr, 0, {}));
}
