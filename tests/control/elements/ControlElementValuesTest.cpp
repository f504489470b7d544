// Control elements: the state a new element starts in, what a clone takes over, and the value
// forms: the element's range narrowed by the parameter's definition, and every conversion by
// the definition, the third-party parameter or the generic parameter.
#include "ElementTestSupport.h"

#include "definitions/XDSPModuleDefinition.h"
#include "elements/XControlButtonComponent.h"
#include "parameter/XControlGraphID.h"
#include "parameter/XDSP3rdPartyParameterID.h"
#include "parameter/XDSPGenericParameterID.h"
#include "parameter/XDSPOrvaneParameterID.h"
#include "parameter/XPropertyData.h"
#include "proxies/XProxyObjects.h"

#include <map>

using namespace dravik::test;

namespace
{
// The definition is registered under this ID and must also report it when loaded, so both uses
// share the constant.
constexpr OrvaneObjectID C_moduleID = 7100411;
// Written as NAME in the definition and as MN in the child elements; the two must agree for a
// parameter to belong to this module.
const char* const C_moduleName = "VALTEST1";

/** A DSP module definition holding the given parameter rows, for the life of the object. */
class ScopedModule
{
public:
    // Declare it before the elements that use it: they look for the definition while loading, and
    // reverse destruction order then removes the definition after them.
    explicit ScopedModule(const std::string& parameters)
        : scoped(OrvaneDefintionLibraryType_DSPModule, C_moduleID, moduleFrom(parameters))
    {
    }

private:
    // Static, because it runs in the constructor's initializer list, before the member it feeds
    // exists.
    static std::unique_ptr<XObjectDefinition> moduleFrom(const std::string& parameters)
    {
        // The rows are spliced in as raw XML, so special characters in them have to arrive
        // escaped, as in UNIT="&lt;x&gt;".
        const auto element = parsed("<DEFINITION ID=\"" + std::to_string(C_moduleID) + "\" NAME=\"" + C_moduleName + "\">"
                                    + parameters + "</DEFINITION>");
        auto definition = std::make_unique<XDSPModuleDefinition>();
        // XloadXML answers the ID it read, so a row that breaks the XML or the load shows up here
        // and not as a puzzling range later.
        EXPECT_EQ(definition->XloadXML(element.get()), static_cast<unsigned int>(C_moduleID));
        return definition;
    }

    // Holds the registration; its lifetime is what limits the definition to the scope of the
    // ScopedModule.
    ScopedDefinition scoped;
};

// Only the parameter and the channel vary, so two children built with the same arguments address
// the same value and share one parameter key.
std::string nativeChild(int parameterID, int channel = 0)
{
    return "<DSP_CONTROL DSP_TYPE=\"1\" MN=\"" + std::string(C_moduleName) + "\" DEVICE_PERM_ID=\"3\" MT=\"0\" C=\""
           + std::to_string(channel) + "\" A=\"0\" P=\"" + std::to_string(parameterID) + "\"/>";
}

// The helpers build elements in two ways: from XML, as a loaded panel would, or through setters
// for a third-party parameter.
class ControlValuesTest : public LogCaptureTest
{
protected:
    // A loaded element attaches the proxies of its parameters.
    ControlValuesTest() { XregisterProxyObjects(); }

    static std::unique_ptr<XControlBaseComponent> element(const std::string& attributes, const std::string& children = "")
    {
        // XobjectInitialize sets the defaults and has to run before XloadXML, which then overrides
        // those the attributes name; the other order would wipe the loaded values.
        auto made = std::make_unique<XControlBaseComponent>();
        made->XobjectInitialize();
        const auto xml = parsed("<COMPONENT " + attributes + ">" + children + "</COMPONENT>");
        // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and so cannot
        // be used in a function that returns one.
        EXPECT_TRUE(made->XloadXML(xml.get()));
        return made;
    }

    /** A third-party element over DSP 0..1000 shown as 0..100 with the given decimals. */
    static std::unique_ptr<XControlBaseComponent> thirdParty(int decimals)
    {
        auto made = std::make_unique<XControlBaseComponent>();
        made->XobjectInitialize();
        made->XsetUIRawMaxValue(100);
        made->XsetUIRawMinValue(0);
        // Creates the parameter that the next line fetches and casts; the DSP range and the
        // decimals live in it, while the 0..100 range lives in the element.
        made->XcreateInitial3rdPartyControlParameter();
        auto* parameter = dynamic_cast<XDSP3rdPartyParameterID*>(made->XgetFirstControlParamID());
        EXPECT_NE(parameter, nullptr);
        // The setters need this out flag; the tests look at their return value instead.
        bool changed = false;
        EXPECT_TRUE(parameter->XsetDSPMax(1000, changed));
        EXPECT_TRUE(parameter->XsetDSPMin(0, changed));
        EXPECT_TRUE(parameter->XsetNumOfDecimal(decimals, changed));
        return made;
    }
};
} // namespace

TEST_F(ControlValuesTest, ANewElementStartsFromItsDefaults)
{
    XControlBaseComponent fresh;
    fresh.XobjectInitialize();
    EXPECT_EQ(fresh.XgetComponentWidth(), 60);
    EXPECT_EQ(fresh.XgetComponentHeight(), 40);
    // The mask is ANDed first, so the test asks for the four bits of 0xd8 and leaves the others
    // open.
    EXPECT_EQ(fresh.XgetAllowedContainerMask() & 0xd8, 0xd8);
    EXPECT_EQ(fresh.XgetControlType(), 1);
    // The largest int stands for "no limit set". The minimum is its negative, one above the
    // smallest int, so negating either limit cannot overflow.
    EXPECT_EQ(fresh.XgetUIRawMaxValue(), 2147483647);
    EXPECT_EQ(fresh.XgetUIRawMinValue(), -2147483647);
    EXPECT_EQ(fresh.XgetUIRawStep(), 2147483647);
    EXPECT_EQ(fresh.XgetUIRawTargetValue(), -1);
    EXPECT_EQ(fresh.XgetNetworkDelay(), -1);
    EXPECT_EQ(static_cast<int>(fresh.XgetDSPRawValue()), -1);
    EXPECT_TRUE(fresh.XgetShowValueUnit());
    // A new element counts as online and controllable although it has no parameter yet.
    EXPECT_TRUE(fresh.XisOnline());
    EXPECT_TRUE(fresh.XisOnlineMode());
    EXPECT_TRUE(fresh.XisControllable());
    EXPECT_EQ(fresh.XgetNumberOfDSPParameters(), 0);
    EXPECT_EQ(fresh.XgetDisplayString(), "");
}

TEST_F(ControlValuesTest, ACloneOwnsCopiesOfTheParametersAndGraphsAndDropsItsOwn)
{
    ScopedModule module(R"(<DSP_PARAMETER ID="3" NAME="Gain" D_MIN="0" D_MAX="100" DEFAULT="40"/>)");
    // The second and third children are equal on purpose: the element keeps three parameters but
    // has two distinct keys, which the clone must reproduce.
    auto source = element("MAX=\"90\" CTRL_DESC=\"Level\"",
                          nativeChild(3, 0) + nativeChild(3, 1) + nativeChild(3, 1)
                              + "<GRAPH_CONTROL GRAPH_TYPE=\"0\"/><GRAPH_CONTROL GRAPH_TYPE=\"5\"/>");
    ASSERT_EQ(source->XgetNumberOfDSPParameters(), 3);

    // The target starts with a parameter of its own on channel 7, to show that cloning replaces
    // the list and does not append to it.
    auto target = element("", nativeChild(3, 7));
    source->XobjectClone(target.get(), false);

    ASSERT_EQ(target->XgetNumberOfDSPParameters(), 3);
    EXPECT_EQ(target->XgetNumberOfParameterKeys(), 2);
    for (int i = 0; i < 3; ++i)
    {
        // Different pointers with equal channels show a copy. Sharing the pointers would leave two
        // owners for one parameter.
        EXPECT_NE(target->XgetDSPParameter(i), source->XgetDSPParameter(i));
        // The target's own parameter (channel 7) is gone.
        EXPECT_EQ(target->XgetDSPParameter(i)->XgetDSPChannelID(), source->XgetDSPParameter(i)->XgetDSPChannelID());
    }
    for (int slot = 0; slot < XControlBaseComponent::C_numOfGraphSlots; ++slot)
    {
        // GRAPH_TYPE is the slot index, so types 0 and 5 fill slots 0 and 5 and the remaining
        // slots must stay null in the clone.
        EXPECT_EQ(target->XgetControlGraph(slot) != nullptr, slot == 0 || slot == 5) << slot;
        if (slot == 0 || slot == 5)
            EXPECT_NE(target->XgetControlGraph(slot), source->XgetControlGraph(slot));
    }
    EXPECT_EQ(target->XgetControlDescription(), "Level");
    EXPECT_EQ(target->XgetUIRawMaxValue(), 90);
    // The clone found the definition of its first parameter.
    EXPECT_NE(target->XgetParameterDefinitionCache(), nullptr);

    // With the source gone, reading the target's parameter proves that it does not reach into the
    // source's memory.
    source.reset();
    EXPECT_EQ(target->XgetDSPParameter(2)->XgetDSPChannelID(), 1);
}

TEST_F(ControlValuesTest, CloningIntoAnotherKindOfObjectIsRefusedWithItsMessage)
{
    auto source = element("MAX=\"90\"");
    XTestComponent other;
    other.XobjectInitialize();
    // XobjectClone is not checked through a result but through its log line, which names the
    // method that refused; the second call below must log under its own name.
    const auto lines = capturedLog([&] { source->XobjectClone(&other, false); });
    EXPECT_TRUE(containsMessage(lines, "XControlBaseComponent::XobjectClone: Invalid object type!"));
    const auto names = capturedLog([&] { source->XcloneDynamicDisplayNames(&other); });
    EXPECT_TRUE(containsMessage(names, "XControlBaseComponent::XcloneDynamicDisplayNames: Invalid object type!"));
}

TEST_F(ControlValuesTest, DynamicNamesCarryTheRangeAndTheirResetRestoresTheSentinels)
{
    auto source = element("MAX=\"90\" MIN=\"-5\" STEP=\"3\" VALUE=\"7\" GENERIC=\"TRUE\"",
                          "<GENERIC_CONTROL IP=\"\" DEVICE_PERM_ID=\"4\" PROTOCOL=\"2000005\"/>");
    auto target = element("");
    // Copies the range and step from the source into the argument, not the other way round.
    source->XcloneDynamicDisplayNames(target.get());
    EXPECT_EQ(target->XgetUIRawMaxValue(), 90);
    EXPECT_EQ(target->XgetUIRawMinValue(), -5);
    EXPECT_EQ(target->XgetUIRawStepValue(), 3);
    // The target value is left out of the copy: it stays at -1 although the source was loaded with
    // a VALUE.
    EXPECT_EQ(target->XgetUIRawTargetValue(), -1);

    source->XclearDynamicDisplayNames();
    EXPECT_EQ(source->XgetUIRawMaxValue(), 2147483647);
    EXPECT_EQ(source->XgetUIRawMinValue(), -2147483647);
    EXPECT_EQ(source->XgetUIRawStepValue(), 2147483647);
    EXPECT_EQ(source->XgetUIRawTargetValue(), -1);
    // The reset touches the range and the target value but not the binding: the control type, 3
    // for protocol 2000005, and the one parameter survive.
    EXPECT_EQ(source->XgetControlType(), 3);
    EXPECT_EQ(source->XgetNumberOfDSPParameters(), 1);
}

TEST_F(ControlValuesTest, TheDefinitionNarrowsTheRangeAndConvertsWithItsPrecision)
{
    // With PRECISION 1 a raw value counts tenths, so the raw range -800..120 is shown as
    // -80.0..12.0 dB.
    ScopedModule module(R"(<DSP_PARAMETER ID="3" NAME="Gain" PRECISION="1" D_MIN="-800" D_MAX="120" D_STEP="5" UNIT="dB" DEFAULT="-100"/>)");
    auto gain = element("MIN=\"-600\"", nativeChild(3));
    ASSERT_NE(gain->XgetParameterDefinitionCache(), nullptr);

    // The tighter limit wins on each side: the element's -600 lies above the definition's -800,
    // while the element sets no maximum and so gets the definition's 120.
    EXPECT_EQ(gain->XgetUIRawMinValue(), -600);
    EXPECT_EQ(gain->XgetUIRawMaxValue(), 120);
    EXPECT_EQ(gain->XgetUIRawStep(), 5);
    EXPECT_EQ(gain->XgetPrecision(), 1);
    // The DSP minimum is the definition's own and is not narrowed by the element.
    EXPECT_EQ(gain->XgetDSPMinValue(), -800);
    // Offline without a module the value is still taken (and the missing module logged).
    gain->XconnectOfflineDataValueMode(nullptr);
    const auto lines = capturedLog([&] { EXPECT_TRUE(gain->XupdateNetworkDSPValue(-100)); });
    EXPECT_TRUE(containsMessage(lines, "XControlBaseComponent->XupdateNetworkDSPValue: Error DSP module object null under offline edit mode"));
    // The conversions below fall back to this raw value when they refuse an input, so the write of
    // -100 has to come before them.
    EXPECT_EQ(gain->XgetUIRawValue(), -100);
    EXPECT_DOUBLE_EQ(gain->XgetUIValue(), -10.0);
    EXPECT_EQ(gain->XgetDisplayString(), "-10.0dB");

    EXPECT_EQ(gain->XconvertDisplayDoubleToDisplayRawValue(-70.0), -100); // -700 lies below -600
    // -12.34 becomes -123.4 and loses its fraction. The result is not snapped to the step of 5.
    EXPECT_EQ(gain->XconvertDisplayDoubleToDisplayRawValue(-12.34), -123);
    // The variant without the check returns the scaled value even when it lies outside the range:
    // -70.0 gives -700.
    EXPECT_EQ(gain->XconvertDisplayDoubleToDisplayRawValueWithoutMaxMinCheck(-70.0), -700);
    EXPECT_DOUBLE_EQ(gain->XconvertDisplayRawValueToDisplayDouble(-125), -12.5);

    // The DSP conversion follows the same rule: -700 is out of range, so the current value -100
    // comes back, while 3.0 gives 30.
    EXPECT_EQ(static_cast<int>(gain->XconvertDisplayDoubleToDSPRawValue(-70.0)), -100); // refused, kept
    EXPECT_EQ(static_cast<int>(gain->XconvertDisplayDoubleToDSPRawValue(3.0)), 30);

    // A narrower step of the element gives way to the definition's; a wider one stays.
    gain->XsetUIRawStep(2);
    EXPECT_EQ(gain->XgetUIRawStep(), 5);
    gain->XsetUIRawStep(20);
    EXPECT_EQ(gain->XgetUIRawStep(), 20);
    gain->XsetUIRawMaxValue(500);
    // A maximum beyond the definition's is accepted by the setter but capped when read, so 500
    // still reads as 120.
    EXPECT_EQ(gain->XgetUIRawMaxValue(), 120);
}

TEST_F(ControlValuesTest, MappedTextsAndTheUnitWhateverTheUnitFlagSays)
{
    // Only value 3 has a text, and the range runs past 255 so that 257 checks a value that would
    // not fit in one byte.
    ScopedModule module(R"(<DSP_PARAMETER ID="3" NAME="Mode" MAP_STR="TRUE" D_MIN="0" D_MAX="300" UNIT=" u" STR_3="Three"/>)");
    auto mode = element("SHOW_UNIT=\"FALSE\"", nativeChild(3));
    EXPECT_EQ(mode->XgetDSPDisplayStringFromDSPValue(3), "Three u");
    // Without a text the number itself is shown, still followed by the unit, although SHOW_UNIT is
    // false.
    EXPECT_EQ(mode->XgetDSPDisplayStringFromDSPValue(257), "257 u");
    EXPECT_EQ(mode->XgetDSPDisplayStirngFromDisplayRawValue(3), "Three u");

    // Names of an expanded panel come first.
    mode->XsetDynamicDisplayNames(juce::StringArray { "Zero", "", "Two" });
    // The value is the index into the names, and a name is shown as it stands, without the unit.
    EXPECT_EQ(mode->XgetDSPDisplayStringFromDSPValue(2), "Two");
    // An empty name counts as none, so value 1 falls back to its number; value 3 lies past the end
    // of the list and falls back to the definition's text.
    EXPECT_EQ(mode->XgetDSPDisplayStringFromDSPValue(1), "1 u");
    EXPECT_EQ(mode->XgetDSPDisplayStringFromDSPValue(3), "Three u");
}

TEST_F(ControlValuesTest, DecimalsComeFromThePrecisionAndTheStep)
{
    // Each factor of ten in the step takes one decimal away: precision 2 gives 2 decimals at step
    // 1, 1 at step 10 and 0 at step 100. Step 0 gives one more than the precision, 3.
    const struct
    {
        const char* row;
        int decimals;
    } cases[] = {
        { R"(PRECISION="2" D_STEP="1")", 2 }, { R"(PRECISION="2" D_STEP="10")", 1 }, { R"(PRECISION="2" D_STEP="100")", 0 },
        { R"(PRECISION="2" D_STEP="0")", 3 }, { R"(PRECISION="0" D_STEP="1")", 0 },
    };

    for (const auto& c : cases)
    {
        // Built inside the loop, so the definition of one round is removed before the next
        // registers the same ID.
        ScopedModule module(std::string("<DSP_PARAMETER ID=\"3\" NAME=\"G\" D_MIN=\"0\" D_MAX=\"1000\" ") + c.row + "/>");
        auto gain = element("", nativeChild(3));
        EXPECT_EQ(gain->XgetNumOfDecimal(), c.decimals) << c.row;
    }

    auto none = element("");
    EXPECT_EQ(none->XgetNumOfDecimal(), 0);
}

TEST_F(ControlValuesTest, AThirdPartyParameterMapsLinearlyAndTruncates)
{
    auto one = thirdParty(1);
    auto* parameter = dynamic_cast<XDSP3rdPartyParameterID*>(one->XgetFirstControlParamID());
    ASSERT_NE(parameter, nullptr);
    // The UI range 0..100 maps onto DSP 0..1000, so 55 becomes 55 * 1000 / 100 = 550.
    EXPECT_EQ(parameter->XconvertUIRawToDSPRaw(one->XgetUIRawMaxValue(), one->XgetUIRawMinValue(), 55), 550);
    // One decimal divides the raw value by ten for display; the DSP range plays no part in this
    // step.
    EXPECT_DOUBLE_EQ(one->XconvertDisplayRawValueToDisplayDouble(55), 5.5);
    EXPECT_EQ(one->XgetDSPDisplayStirngFromDisplayRawValue(55), "5.5");
    // DSP 999 maps to 99.9, is cut to raw 99 and then shown as 9.9. Rounding would give 10.0.
    EXPECT_DOUBLE_EQ(one->XconvertDSPtoDoubleDisplayValue(999), 9.9);
    // Two steps in one call: 5.5 becomes raw 55, which then maps to DSP 550.
    EXPECT_EQ(static_cast<int>(one->XconvertDisplayDoubleToDSPRawValue(5.5)), 550);
    EXPECT_EQ(one->XconvertDisplayDoubleToDisplayRawValue(5.5), 55);
    EXPECT_EQ(one->XconvertDisplayDoubleToDisplayRawValue(10.1), one->XgetUIRawValue()); // 101 above 100
    EXPECT_EQ(one->XconvertDisplayDoubleToDisplayRawValueWithoutMaxMinCheck(10.1), 101);
    EXPECT_EQ(one->XgetDSPMaxValue(), 1000);
    // The decimals set on a third-party parameter do not show up here; the getter answers 0
    // although the parameter has one.
    EXPECT_EQ(one->XgetNumOfDecimal(), 0);

    auto four = thirdParty(4);
    // Raw 12345 lies far above the maximum of 100 but is still converted: this direction makes no
    // range check. With four decimals the double is divided by 10000, while the text keeps the
    // whole number.
    EXPECT_DOUBLE_EQ(four->XconvertDisplayRawValueToDisplayDouble(12345), 1.2345);
    EXPECT_EQ(four->XgetDSPDisplayStirngFromDisplayRawValue(12345), "12345");

    // Nothing bound: the fallbacks.
    auto none = element("");
    // With no parameter there is nothing to convert by: the text is empty, the double is 0.0 and
    // the raw value is the current one.
    EXPECT_EQ(none->XgetDSPDisplayStringFromDSPValue(5), "");
    EXPECT_DOUBLE_EQ(none->XconvertDisplayRawValueToDisplayDouble(5), 0.0);
    EXPECT_EQ(none->XconvertDisplayDoubleToDisplayRawValue(5.0), none->XgetUIRawValue());
}

TEST_F(ControlValuesTest, ZeroWidthRangesGiveTheLowEndInsteadOfDividingByZero)
{
    auto flat = thirdParty(0);
    // Makes the UI range 0..0, the divisor when going from UI to DSP.
    flat->XsetUIRawMaxValue(0);
    auto* parameter = dynamic_cast<XDSP3rdPartyParameterID*>(flat->XgetFirstControlParamID());
    ASSERT_NE(parameter, nullptr);
    EXPECT_EQ(static_cast<int>(flat->XconvertDisplayDoubleToDSPRawValue(0.0)), 0);
    EXPECT_EQ(flat->XconvertDSPtoDoubleDisplayValue(700), 0.0);

    bool changed = false;
    // The UI range is widened again before the DSP range is flattened to 0..0, so the last check
    // depends on the DSP width alone.
    flat->XsetUIRawMaxValue(100);
    ASSERT_TRUE(parameter->XsetDSPMax(0, changed));
    EXPECT_EQ(flat->XconvertDSPtoDoubleDisplayValue(700), 0.0);
}

TEST_F(ControlValuesTest, MergingTakesTheControlTypeFromTheProtocolIDOfTheFirstCopy)
{
    // The rows sit on both sides of each boundary: 2000000 to 3999999 gives type 3, 4000000 to
    // 5999999 gives type 4, and the neighbours 1999999 and 6000000 give type 1.
    const struct
    {
        unsigned int protocol;
        int type;
    } cases[] = { { 4000000, 4 }, { 5999999, 4 }, { 2000000, 3 }, { 3999999, 3 }, { 1999999, 1 }, { 6000000, 1 } };

    for (const auto& c : cases)
    {
        auto from = element("GENERIC=\"TRUE\"", "<GENERIC_CONTROL IP=\"\" DEVICE_PERM_ID=\"4\" PROTOCOL=\"" + std::to_string(c.protocol) + "\"/>");
        auto into = element("");
        // True means that at least one parameter was taken. The source keeps its own, so the same
        // merge can be tried again below.
        EXPECT_TRUE(into->XmergeDSPParameters(from.get())) << c.protocol;
        EXPECT_EQ(into->XgetControlType(), c.type) << c.protocol;
        EXPECT_EQ(into->XgetNumberOfDSPParameters(), 1) << c.protocol;
        // What is there already is not taken twice.
        EXPECT_FALSE(into->XmergeDSPParameters(from.get())) << c.protocol;
        EXPECT_EQ(into->XgetNumberOfDSPParameters(), 1) << c.protocol;
    }
}

TEST_F(ControlValuesTest, ChannelAndAuxAreSetOnlyOnASingleParameter)
{
    auto two = element("", nativeChild(3, 1) + nativeChild(4, 1));
    // With two parameters the call changes neither and only logs; the check that follows reads
    // channel 1 as loaded.
    const auto lines = capturedLog([&] { two->XsetDSPParameterChannelID(5); });
    EXPECT_TRUE(containsMessage(lines, "XControlBaseComponent::XsetDSPParameterChannelID: Cannot setup Channel ID for multiple DSP paremeter"));
    EXPECT_EQ(two->XgetDSPParameter(0)->XgetDSPChannelID(), 1);

    auto one = element("", nativeChild(3, 1));
    one->XsetDSPParameterChannelID(5);
    EXPECT_EQ(one->XgetDSPParameterChannelID(), 5);
}

TEST_F(ControlValuesTest, DeviceFilesCarryTheDefinitionSummary)
{
    // Each row gives the definition, the element's own attributes and the text expected at the end
    // of the written attributes. A missing D_STEP is written as 1, and each mapped text carries
    // the unit, so "Off" with unit <x> becomes Off&lt;x&gt;.
    const struct
    {
        const char* row;
        const char* attributes;
        // Starts with a space, because it is compared as a direct continuation of the plain
        // attributes.
        std::string summary;
    } cases[] = {
        { R"(MAP_STR="TRUE" D_MIN="0" D_MAX="3" UNIT="&lt;x&gt;" STR_0="Off" STR_1="A&amp;B" STR_2="Two" STR_3="Three")", "",
          R"( D_MAX="3" D_MIN="0" D_STEP="1" UNIT="&lt;x&gt;" PRECISION="0" MAP_STR="TRUE" STR_0="Off&lt;x&gt;" STR_1="A&amp;B&lt;x&gt;" STR_2="Two&lt;x&gt;" STR_3="Three&lt;x&gt;")" },
        // The element's own range narrows the walk.
        { R"(MAP_STR="TRUE" D_MIN="0" D_MAX="3" STR_0="Off" STR_1="On" STR_2="Two" STR_3="Three")", R"(MIN="1" MAX="2")",
          R"( D_MAX="2" D_MIN="1" D_STEP="1" UNIT="" PRECISION="0" MAP_STR="TRUE" STR_1="On" STR_2="Two")" },
        // A step that does not advance writes the minimum's text alone.
        { R"(MAP_STR="TRUE" D_MIN="0" D_MAX="3" D_STEP="0" STR_0="Off")", "",
          R"( D_MAX="3" D_MIN="0" D_STEP="0" UNIT="" PRECISION="0" MAP_STR="TRUE" STR_0="Off")" },
        // No texts: the range only.
        { R"(D_MIN="-5" D_MAX="5" PRECISION="1")", "", R"( D_MAX="5" D_MIN="-5" D_STEP="1" UNIT="" PRECISION="1")" },
    };

    for (const auto& c : cases)
    {
        ScopedModule module(std::string("<DSP_PARAMETER ID=\"3\" NAME=\"G\" ") + c.row + "/>");
        auto mapped = element(c.attributes, nativeChild(3));
        // The same element is written twice, differing in the first flag alone, so the plain text
        // serves as the baseline and other attributes may change without breaking the test.
        const auto plain = writtenBy([&](juce::FileOutputStream* s) { return mapped->XupdateXMLAttribute(s, false, false); }).text;
        const auto withSummary = writtenBy([&](juce::FileOutputStream* s) { return mapped->XupdateXMLAttribute(s, true, false); }).text;
        EXPECT_EQ(withSummary, plain + c.summary) << c.row;
    }

    // A generic element has no definition to summarise.
    auto generic = element("GENERIC=\"TRUE\"", "<GENERIC_CONTROL IP=\"\" DEVICE_PERM_ID=\"4\" PROTOCOL=\"2000005\"/>");
    const auto plain = writtenBy([&](juce::FileOutputStream* s) { return generic->XupdateXMLAttribute(s, false, false); }).text;
    EXPECT_EQ(writtenBy([&](juce::FileOutputStream* s) { return generic->XupdateXMLAttribute(s, true, false); }).text, plain);
}

// ---- properties ------------------------------------------------------------------------------------

namespace
{
// Maps each offered property key to whether it may be edited; a key that is missing from the map
// is not offered at all.
std::map<int, bool> entries(XControlBaseComponent& element, bool flag1, bool flag2)
{
    return controlEntries(element, flag1, flag2);
}

// Answers whether the edit was taken. The key is a plain int so that a test can also pass one that
// no property uses, such as 9999.
bool edit(XControlBaseComponent& element, int key, juce::var value)
{
    return element.XupdatePropertyAttributes(static_cast<OrvanePropertyID>(key), value);
}
} // namespace

TEST_F(ControlValuesTest, AThirdPartyElementOffersItsEntriesEditableOnlyWhenTheCallerAllows)
{
    auto third = thirdParty(1);
    const std::map<int, bool> open { { 23, true }, { 24, true }, { 25, true }, { 95, true }, { 138, true }, { 139, true }, { 140, true },
                                     { 141, true }, { 142, true }, { 143, true }, { 144, true }, { 145, true } };
    EXPECT_EQ(entries(*third, true, true), open);

    // The closed map keeps the same keys, so the comparison below shows that the second flag locks
    // the entries and hides none.
    auto closed = open;
    for (auto& entry : closed)
        entry.second = false;
    EXPECT_EQ(entries(*third, true, false), closed);

    // Keep-connection belongs to the first transport only.
    ASSERT_TRUE(edit(*third, 141, 2));
    // The edit of entry 141 to 2 is what makes entry 142 disappear; it was in the map above.
    EXPECT_EQ(entries(*third, true, true).count(142), 0u);
}

TEST_F(ControlValuesTest, EditsTakeWhatIsValidAndRefuseTheRest)
{
    auto third = thirdParty(1);
    auto* parameter = dynamic_cast<XDSP3rdPartyParameterID*>(third->XgetFirstControlParamID());
    ASSERT_NE(parameter, nullptr);
    // Sets the port directly, so that the first row, which sends 4000 again, is an edit without
    // change.
    parameter->m_port = 4000;

    // The rows run in order on one element and build on each other. With one decimal, "5" sets the
    // maximum to raw 50; then "-20" is refused as below the minimum 0, a minimum of "5" as equal
    // to the maximum, and "2" is taken as raw 20. Repeating a value is refused for entries 140, 24
    // and 95 but accepted for 144.
    const struct
    {
        int key;
        juce::var value;
        bool taken;
    } cases[] = {
        { 140, 4000, false },  { 140, 0, false },          { 140, 65536, false }, { 140, 65535, true },
        { 144, 6, false },     { 144, 2, true },           { 144, 2, true },      { 139, "10.0.0.300", false },
        { 139, "0.0.0.0", false }, { 139, "10.0.0.3", true }, { 23, "5", true },   { 23, "-20", false },
        { 24, "0", false },    { 24, "5", false },         { 24, "2", true },     { 23, "abc", false },
        { 25, "0.5", true },   { 95, false, true },        { 95, false, false },  { 163, "x", false },
        { 202, "x", false },   { 9999, 1, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ(edit(*third, c.key, c.value), c.taken) << c.key << " " << c.value.toString();

    // The state left at the end shows that the refused edits changed nothing: the last accepted
    // value of each entry is still there.
    EXPECT_EQ(parameter->m_port, 65535u);
    EXPECT_EQ(parameter->m_deviceIP, "10.0.0.3");
    EXPECT_EQ(third->XgetUIRawMaxValue(), 50);
    EXPECT_EQ(third->XgetUIRawMinValue(), 20);
    EXPECT_EQ(third->XgetUIRawStepValue(), 5);
    EXPECT_FALSE(third->XgetShowValueUnit());
}

TEST_F(ControlValuesTest, TheParameterListEntryRemovesAllButTheLastParameter)
{
    auto one = element("", nativeChild(3, 0));
    // The value is the index of the parameter to remove. Index 0 exists here, but it is the last
    // parameter left, so the edit is refused.
    EXPECT_FALSE(edit(*one, 19, 0));
    EXPECT_EQ(one->XgetNumberOfDSPParameters(), 1);

    auto two = element("", nativeChild(3, 0) + nativeChild(3, 1));
    // Index 2 is one past the end of a list of two, so nothing is removed and the next edit still
    // finds both.
    EXPECT_FALSE(edit(*two, 19, 2));
    EXPECT_TRUE(edit(*two, 19, 1));
    ASSERT_EQ(two->XgetNumberOfDSPParameters(), 1);
    // Index 1 was the child on channel 1, so the one on channel 0 must remain.
    EXPECT_EQ(two->XgetDSPParameter(0)->XgetDSPChannelID(), 0);
}
