// The wall-controller item: its attributes with their written-when rules (invert 2 kept but not
// written, option texts joined by commas), the forced write of action type 2, the selection
// list's limit of 64 steps (also with the range sentinels, a step of 0 and negative steps), the
// label length, the time-out shown as 99, and the option texts a generic control shows.
#include "ElementTestSupport.h"

#include "elements/XControlTevrinControlComponent.h"
#include "parameter/XDSPOrvaneParameterID.h"
#include "parameter/XPropertyData.h"

using namespace dravik::test;

namespace
{
class WallControllerTest : public LogCaptureTest
{
protected:
    static bool edit(XControlTevrinControlComponent& item, int id, const juce::var& value)
    {
        juce::var copy = value;
        return item.XupdatePropertyAttributes(static_cast<OrvanePropertyID>(id), copy);
    }

    static std::unique_ptr<XControlTevrinControlComponent> ranged(int maximum, int minimum, int step)
    {
        auto item = loadedElement<XControlTevrinControlComponent>("<COMPONENT ACTION_TYPE=\"1\"/>");
        item->XsetUIRawMaxValue(maximum);
        item->XsetUIRawMinValue(minimum);
        item->XsetUIRawStep(step);
        return item;
    }
};

TEST_F(WallControllerTest, ActionTypeTwoForcesWritesFromTheDocumentOnly)
{
    auto none = loadedElement<XControlTevrinControlComponent>("<COMPONENT/>");
    EXPECT_EQ(none->XgetActionType(), 0);
    EXPECT_FALSE(none->XisForcedWrite());
    EXPECT_FALSE(contains(writtenElement(*none), "ACTION_TYPE"));

    auto two = loadedElement<XControlTevrinControlComponent>("<COMPONENT ACTION_TYPE=\"2\"/>");
    EXPECT_TRUE(two->XisForcedWrite());
    EXPECT_TRUE(edit(*two, 178, 4));
    EXPECT_EQ(two->XgetActionType(), 3);
    EXPECT_EQ(two->XgetUIRawTargetValue(), -1);
    EXPECT_TRUE(two->XisForcedWrite());
    EXPECT_FALSE(edit(*two, 178, 1));  // type 0 is never chosen
    EXPECT_FALSE(edit(*two, 178, 4));  // unchanged
}

TEST_F(WallControllerTest, SelectionListsHoldAtMost64Steps)
{
    const struct
    {
        int maximum, minimum, step;
        bool taken;
    } cases[] = {
        { 640, 0, 10, true },
        { 650, 0, 10, false },
        { 64, 0, 1, true },
        { 2147483647, -2147483647, 2147483647, true },  // the sentinels: one step
        { 2147483647, -2147483647, 1, false },          // would overflow 32 bits
        { 10, 0, 0, false },                            // no step to count with
        { 10, 0, -2, true },                            // a negative quotient
        { 0, 128, -2, true },                           // runs down the range: 64 steps
        { 0, 130, -2, false },                          // 65 steps
        { 2147483647, -2147483647, -1, true },          // negative beyond 32 bits
    };
    for (const auto& c : cases)
    {
        auto item = ranged(c.maximum, c.minimum, c.step);
        juce::String message;
        EXPECT_EQ(item->xverifyNewActionType(4, message), c.taken) << c.maximum << " " << c.minimum << " " << c.step;
        EXPECT_EQ(message.isEmpty(), c.taken);
        if (! c.taken)
            EXPECT_EQ(message, "Selection list has too many values. Max supported items : 64");
        EXPECT_EQ(edit(*item, 178, 5), c.taken);
        EXPECT_EQ(item->XgetActionType(), c.taken ? 4 : 1);
    }
}

TEST_F(WallControllerTest, AttributesAreWrittenInOrderUnderTheirConditions)
{
    const std::string data = juce::MemoryBlock("pic", 3).toBase64Encoding().toStdString();
    auto item = loadedElement<XControlTevrinControlComponent>(
        "<COMPONENT CONTROLLER_ID=\"259\" TEVRIN_LABEL=\"Zone &lt;1&gt;\" REVERSE=\"1\" ACTION_TYPE=\"5\" TOGGLE_ON_TEXT=\"On\" "
        "ADVANCE=\"TRUE\" LABEL_IMAGE=\"TRUE\" IMAGE=\"a.png\" IMAGE_DATA=\"" + data + "\" SLIDER_TIMEOUT=\"7\" OPT_STR=\"Low,Mid,High\"/>");
    EXPECT_EQ(item->XgetImageMemoryBlock(), juce::MemoryBlock("pic", 3));
    EXPECT_EQ(item->XgetControllerID(), 3);
    EXPECT_EQ(item->XgetOptionStrings(), juce::StringArray({ "Low", "Mid", "High" }));
    const auto text = writtenElement(*item);
    EXPECT_TRUE(contains(text, " CONTROLLER_ID=\"3\" TEVRIN_LABEL=\"Zone &lt;1&gt;\" REVERSE=\"1\" ACTION_TYPE=\"5\" TOGGLE_ON_TEXT=\"On\" "
                               "ADVANCE=\"TRUE\" LABEL_IMAGE=\"TRUE\" IMAGE=\"a.png\" IMAGE_DATA=\"" + data + "\" SLIDER_TIMEOUT=\"7\" "
                               "OPT_STR=\"Low,Mid,High\""))
        << text;

    XControlTevrinControlComponent copy;
    copy.XobjectInitialize();
    item->XobjectClone(&copy, false);
    EXPECT_EQ(writtenElement(copy), text);

    // Invert 2 is kept and reported, but the property shows false and the writer leaves it out.
    auto two = loadedElement<XControlTevrinControlComponent>("<COMPONENT REVERSE=\"2\" ACTION_TYPE=\"1\"/>");
    EXPECT_TRUE(two->XgetButtonReverseState());
    EXPECT_FALSE(contains(writtenElement(*two), "REVERSE"));
    XPropertyDataList list;
    ASSERT_TRUE(two->XloadPropertyAttributes(list, true, true));
    EXPECT_FALSE(static_cast<bool>(list.XgetData(static_cast<OrvanePropertyID>(32))));
}

TEST_F(WallControllerTest, LabelTimeOutAndTogglePropertyEdits)
{
    auto item = loadedElement<XControlTevrinControlComponent>("<COMPONENT ACTION_TYPE=\"3\"/>");
    EXPECT_FALSE(edit(*item, 33, "ABCDEFGHIJK"));
    EXPECT_FALSE(edit(*item, 33, ""));
    EXPECT_TRUE(edit(*item, 33, "ABCDEFGHIJ"));
    EXPECT_EQ(item->XgetTevrinLabel(), "ABCDEFGHIJ");

    XPropertyDataList shown;
    ASSERT_TRUE(item->XloadPropertyAttributes(shown, true, true));
    EXPECT_EQ(static_cast<int>(shown.XgetData(static_cast<OrvanePropertyID>(179))), 99);
    EXPECT_FALSE(shown.XhasData(static_cast<OrvanePropertyID>(178)));  // no parameter
    EXPECT_TRUE(edit(*item, 179, 99));
    EXPECT_EQ(item->XgetSliderTimeout(), 0);
    EXPECT_TRUE(edit(*item, 179, 98));
    EXPECT_EQ(item->XgetSliderTimeout(), 98);

    ASSERT_TRUE(item->XaddDSPParameter(new XDSPOrvaneParameterID()));
    XPropertyDataList bound;
    ASSERT_TRUE(item->XloadPropertyAttributes(bound, true, false));
    EXPECT_EQ(static_cast<int>(bound.XgetData(static_cast<OrvanePropertyID>(178))), 4);
    EXPECT_FALSE(bound.XgetPropertyDataObject(static_cast<OrvanePropertyID>(178))->XisEditable());
    EXPECT_TRUE(bound.XhasData(static_cast<OrvanePropertyID>(183)));
}

TEST_F(WallControllerTest, GenericControlsShowTheirOptionTextsWithinTheRange)
{
    auto item = loadedElement<XControlTevrinControlComponent>("<COMPONENT OPT_STR=\"Low,Mid,High\"/>");
    ASSERT_TRUE(item->XcreateInitialGenericControlParameter());
    item->XsetUIRawMaxValue(2);
    item->XsetUIRawMinValue(0);
    item->XsetUIRawStep(1);

    EXPECT_EQ(item->XgetParameterStringList(), juce::StringArray({ "Low", "Mid", "High" }));
    EXPECT_EQ(item->XgetDSPDisplayStirngFromDisplayRawValue(1), "Mid");
    EXPECT_EQ(item->XgetDSPDisplayStirngFromDisplayRawValue(3), item->XControlBaseComponent::XgetDSPDisplayStirngFromDisplayRawValue(3));

    // A step of 0 picks no option instead of dividing by zero.
    item->XsetUIRawStep(0);
    EXPECT_EQ(item->XgetDSPDisplayStirngFromDisplayRawValue(1), item->XControlBaseComponent::XgetDSPDisplayStirngFromDisplayRawValue(1));

    // A negative step divides as any other: (v - minimum) / -3 is 0, the first option, for the
    // values less than 3 above the minimum, and below 0, no option, for the others.
    item->XsetUIRawStep(-3);
    for (int value : { 0, 1, 2 })
        EXPECT_EQ(item->XgetDSPDisplayStirngFromDisplayRawValue(value), "Low") << value;
    item->XsetUIRawMaxValue(4);
    for (int value : { 3, 4 })
        EXPECT_EQ(item->XgetDSPDisplayStirngFromDisplayRawValue(value), item->XControlBaseComponent::XgetDSPDisplayStirngFromDisplayRawValue(value))
            << value;
}
} // namespace

TEST_F(WallControllerTest, AnItemOfActionTypeTwoTakesItsTargetAsANumberOrAsANamedValue)
{
    expectTargetValueEdits<XControlTevrinControlComponent>(" ACTION_TYPE=\"2\"");
}
