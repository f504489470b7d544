// The computing numeric blocks in passes of the engine: results and their texts, the inputs
// that must all be valid, division's integer result and remainder, the range converter and the
// counter that steps on release.
#include "BlockTestKit.h"

#include "modules/XCTLNumericBlocks.h"

#include <gmock/gmock.h>

#include <limits>

using namespace dravik::test;
using testing::ElementsAre;
using testing::IsEmpty;

namespace
{
class NumericBlocksTest : public ModelTest
{
protected:
    // Members are built in this order and destroyed in reverse, so the engine objects exist before
    // the kit and outlive it. Keep objects first.
    ScopedControlEngineObjects objects;
    BlockTestKit kit;
};

// One row of the table test: the inputs go to buffers 2 onwards in the order given, and the
// outputs take the buffers right after them.
struct CombiningCase
{
    int objectID;
    std::vector<double> inputs;
    int outputs;
    std::vector<std::string> results; // texts of Result (and Remainder)
    // Parameter the result is reported under at channel 255: 1 for sum and product, 2 for
    // difference and quotient. A remainder is expected under 3.
    int resultParam;
};

TEST_F(NumericBlocksTest, ABufferNumberBeyondTheBuffersIsRefusedAlsoForAPointTheBlockDoesNotHold)
{
    // The element counts one output and numbers it far beyond the buffers, but holds no output
    // point: the block's fixed output pin would use that number in every pass.
    const auto attributes = [](const char* output) {
        // Builds an element with inputs in buffers 2 to 4 and a single output whose number is the
        // argument. 2000000000 still fits an int, so reading the text does not overflow and the
        // number itself has to be refused.
        return juce::String("NUM_IN_IO=\"3\" NUM_OUT_IO=\"1\" CH_OFFSET_DONE=\"TRUE\" IN_BUF_0=\"2\" IN_BUF_1=\"3\" "
                            "IN_BUF_2=\"4\" OUT_BUF_0=\"") + output + "\"";
    };
    std::vector<LoggedLine> lines = capturedLog([&] {
        EXPECT_FALSE(kit.load(blockElement(800309, 7, 0, attributes("2000000000"), pointElements({ 17, 17, 17 }, {})), 5));
    });
    EXPECT_THAT(lines, testing::Contains(errorLine("XCTLCompilableComponent::XvalidateIOBuffer : Invalid output buffer at point 0")));

    // A number inside the buffers is kept as read, and the pass uses it.
    ASSERT_TRUE(kit.load(blockElement(800309, 7, 0, attributes("5"), pointElements({ 17, 17, 17 }, {})), 6));
    auto* block = kit.block(7);
    ASSERT_NE(block, nullptr);
    // No output point is held, yet the buffer number is still there to read: it comes from the
    // element's attributes, not from its points.
    EXPECT_EQ(block->XgetNumberOfOutputConnection(), 0);
    EXPECT_EQ(block->XgetOutputIOBuffer(0), 5);
    kit.pass();
}

TEST_F(NumericBlocksTest, CombiningBlocksComputeWhenAllInputsAreValid)
{
    // The first four rows are 1.5+2-0.5, 1e6+0, 2.5*4*0.5 and 10-3-4. Division truncates towards
    // zero and keeps the rest: -7/2 is -3.5, so -3 with remainder -7-(-3*2) = -1. Several divisors
    // are multiplied first: 9/(2*2) gives 2, remainder 1. When the quotient saturates, the
    // remainder is taken from the saturated value, so 1e10/1 leaves 1e10-2147483647.
    const CombiningCase cases[] = {
        { 800304, { 1.5, 2, -0.5 }, 1, { "3" }, 1 },
        { 800304, { 1e6, 0 }, 1, { "1e+06" }, 1 },
        { 800306, { 2.5, 4, 0.5 }, 1, { "5" }, 1 },
        { 800305, { 10, 3, 4 }, 1, { "3" }, 2 },
        { 800307, { 7, 2 }, 2, { "3", "1" }, 2 },
        { 800307, { -7, 2 }, 2, { "-3", "-1" }, 2 },
        { 800307, { 7.5, 2 }, 2, { "3", "1.5" }, 2 },
        { 800307, { 9, 2, 2 }, 2, { "2", "1" }, 2 },
        { 800307, { 1e10, 1 }, 2, { "2147483647", juce::String(1e10 - 2147483647.0).toStdString() }, 2 },
        { 800307, { -1e10, 1 }, 2, { "-2147483648", juce::String(-1e10 + 2147483648.0).toStdString() }, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.objectID);
        // A fresh kit for each row, so no buffer value or pending report carries over from the row
        // before.
        BlockTestKit local;
        const int n = static_cast<int>(c.inputs.size());
        // Subtraction and division have a leading input that NUM_IN does not count: for 10-3-4
        // there are three input points but NUM_IN is 2.
        const bool lead = c.objectID == 800305 || c.objectID == 800307;
        ASSERT_TRUE(local.load(simpleBlock(c.objectID, 4, juce::String(lead ? n - 1 : n), 18, n, 18, c.outputs), 1 + n + c.outputs));
        for (int k = 0; k < n; ++k)
            local.write(2 + k, c.inputs[static_cast<size_t>(k)]);
        const auto reports = local.pass();
        ASSERT_TRUE(local.wasChanged(2 + n));
        const auto& result = local.value(2 + n);
        // A quotient is held as an int and gives its own text; the other results are doubles and
        // go through juce::String, which is how 1e6 becomes the expected 1e+06.
        EXPECT_EQ((result.isInt() ? result.toString() : juce::String(static_cast<double>(result))).toStdString(), c.results[0]);
        EXPECT_THAT(BlockTestKit::reportedUnder(reports, local.target(4, 255, c.resultParam)), ElementsAre(c.results[0]));
        if (c.outputs == 2)
        {
            EXPECT_TRUE(local.value(2 + n).isInt());
            EXPECT_THAT(BlockTestKit::reportedUnder(reports, local.target(4, 255, 3)), ElementsAre(c.results[1]));
        }
    }
}

TEST_F(NumericBlocksTest, QuotientsOutsideThirtyTwoBitsSaturateAndNaNGivesZero)
{
    // Converting a double outside int's range, or a NaN, straight to int is undefined in C++, so
    // these values need explicit answers.
    EXPECT_EQ(XCTLCombiningNumericComponent::XtruncateQuotient(1e10), std::numeric_limits<int>::max());
    EXPECT_EQ(XCTLCombiningNumericComponent::XtruncateQuotient(-1e300), std::numeric_limits<int>::min());
    EXPECT_EQ(XCTLCombiningNumericComponent::XtruncateQuotient(std::numeric_limits<double>::quiet_NaN()), 0);
    // Truncation, not rounding down: -3.9 gives -3, not -4. This is what gives a negative dividend
    // a remainder of its own sign.
    EXPECT_EQ(XCTLCombiningNumericComponent::XtruncateQuotient(-3.9), -3);
}

TEST_F(NumericBlocksTest, DivisionByAZeroProductWritesNothing)
{
    ASSERT_TRUE(kit.load(simpleBlock(800307, 4, "2", 18, 3, 18, 2), 6));
    kit.write(2, 7.0);
    kit.write(3, 2.0);
    // One zero among the divisors is enough: 2*0 makes the product zero, although the first
    // divisor is usable.
    kit.write(4, 0.0);
    const auto reports = kit.pass();
    EXPECT_FALSE(kit.isValid(5));
    EXPECT_THAT(BlockTestKit::reportedUnder(reports, kit.target(4, 255, 2)), IsEmpty());
    // The inputs are still reported when no quotient can be computed: the first divisor appears
    // under channel 0, parameter 1.
    EXPECT_THAT(BlockTestKit::reportedUnder(reports, kit.target(4, 0, 1)), ElementsAre("2"));
}

TEST_F(NumericBlocksTest, AddWithAnInputNeverWrittenReportsChangedInputsOnly)
{
    ASSERT_TRUE(kit.load(simpleBlock(800304, 4, "3", 18, 3, 18, 1), 5));
    kit.write(2, 1.5);
    kit.write(3, 2.0);
    auto reports = kit.pass();
    // Buffer 4 has no value yet, so the sum is not written, but the two inputs that did arrive are
    // reported, each under its own channel.
    EXPECT_FALSE(kit.isValid(5));
    EXPECT_THAT(BlockTestKit::reportedUnder(reports, kit.target(4, 0, 0)), ElementsAre("1.5"));
    EXPECT_THAT(BlockTestKit::reportedUnder(reports, kit.target(4, 1, 0)), ElementsAre("2"));

    // A subtrahend reported once is not reported again while it stays the same.
    kit.write(4, 1.0);
    // Writes the value the buffer already holds, to show that reports follow a changed value and
    // not the write itself.
    kit.write(3, 2.0);
    reports = kit.pass();
    EXPECT_THAT(BlockTestKit::reportedUnder(reports, kit.target(4, 1, 0)), IsEmpty());
    // 1.5+2+1: the values from before the first pass still count, so a late input completes the
    // sum without the others changing.
    EXPECT_EQ(static_cast<double>(kit.value(5)), 4.5);
}

TEST_F(NumericBlocksTest, ConstantsAreWrittenFirstAndAfterEveryStoredWrite)
{
    // A block with no inputs and three outputs in buffers 2 to 4. In a currentValues row the
    // second and third numbers are the channel and the parameter, so channels 0 and 1 get a
    // constant and channel 2 is left out.
    ASSERT_TRUE(kit.load(blockElement(800300, 4, 1, "NUM_IN=\"3\"" + bufferAttributes(0, 0, 3, 2),
                                      pointElements({}, { 18, 18, 18 })
                                          + currentValues({ { 9, 0, 0, 2, "2.5" }, { 9, 1, 0, 2, "1000000" } })),
                         4));
    auto reports = kit.pass();
    EXPECT_THAT(BlockTestKit::reportedUnder(reports, kit.target(4, 0, 0)), ElementsAre("2.5"));
    EXPECT_THAT(BlockTestKit::reportedUnder(reports, kit.target(4, 1, 0)), ElementsAre("1e+06"));
    EXPECT_THAT(kit.pass(), IsEmpty());

    juce::String text("7");
    kit.block(4)->XupdateModuleParamFromNetwork(255, 0, 0, text); // a channel value for the module: dropped
    EXPECT_THAT(kit.pass(), IsEmpty());
    kit.block(4)->XupdateModuleParamFromNetwork(1, 0, 0, text);
    reports = kit.pass();
    // Storing one channel makes the block report all three again, not just the one that changed.
    EXPECT_EQ(reports.size(), 3u);
    // Channel 1 writes buffer 3, the first output buffer 2 plus the channel number.
    EXPECT_EQ(static_cast<double>(kit.value(3)), 7.0);
}

TEST_F(NumericBlocksTest, AConstantWithAnExponentBeyondAnIntIsTheEndItGoesTo)
{
    // The daemon's text, and the schematic's, are read with an exponent too long for an int:
    // such a number is infinite, or zero for a negative exponent, as every exponent beyond a
    // double's range gives.
    ASSERT_TRUE(kit.load(blockElement(800300, 4, 1, "NUM_IN=\"3\"" + bufferAttributes(0, 0, 3, 2),
                                      pointElements({}, { 18, 18, 18 })
                                          + currentValues({ { 9, 0, 0, 2, "-1e99999999999" }, { 9, 1, 0, 2, "3" } })),
                         4));
    auto reports = kit.pass();
    EXPECT_THAT(BlockTestKit::reportedUnder(reports, kit.target(4, 0, 0)), ElementsAre("-inf"));
    EXPECT_THAT(BlockTestKit::reportedUnder(reports, kit.target(4, 1, 0)), ElementsAre("3"));

    struct Case
    {
        const char* text;
        const char* reported;
    };
    // 4294967306 is 2^32+10: an exponent wrapped to 32 bits would be read as 10 and give 1e10
    // instead of inf. 7e2 shows that an ordinary exponent still works after the extreme ones.
    for (const auto& c : { Case { "1e4294967306", "inf" }, Case { "2.5e-12345678901", "0" }, Case { "7e2", "700" } })
    {
        juce::String text(c.text);
        kit.block(4)->XupdateModuleParamFromNetwork(1, 0, 0, text);
        reports = kit.pass();
        EXPECT_THAT(BlockTestKit::reportedUnder(reports, kit.target(4, 1, 0)), ElementsAre(c.reported)) << c.text;
    }
}

TEST_F(NumericBlocksTest, RangeConverterClampsAndInterpolates)
{
    struct Case
    {
        // Input range a to b, mapped onto output range c to d; x is the input and y the expected
        // output.
        double a, b, c, d;
        double x, y;
    };
    // Inside the range the result is linear: 2.5 of 0..10 onto 0..100 gives 25. With a reversed
    // range nothing is interpolated: any x up to a=10 gives c=100, so 5 yields 100 and not 50, and
    // 10.5 gives d=0. The order in which the two ends are tested matters here.
    const Case cases[] = {
        { 0, 10, 0, 100, -5, 0 }, { 0, 10, 0, 100, 0, 0 }, { 0, 10, 0, 100, 2.5, 25 },
        { 0, 10, 0, 100, 10, 100 }, { 0, 10, 0, 100, 12, 100 },
        { 10, 0, 100, 0, 5, 100 }, { 10, 0, 100, 0, 10, 100 }, { 10, 0, 100, 0, 10.5, 0 },
    };
    for (const auto& c : cases)
    {
        const double range[4] = { c.a, c.b, c.c, c.d };
        EXPECT_EQ(XCTLNRCONV_CComponent::XconvertRange(c.x, range), c.y) << c.a << " " << c.b << " " << c.x;
    }

    // In a pass, with the range from the schematic.
    ASSERT_TRUE(kit.load(simpleBlock(800301, 4, "1", 18, 1, 18, 1,
                                     currentValues({ { 0, 255, 2, 2, "0" }, { 0, 255, 3, 2, "10" },
                                                     { 0, 255, 4, 2, "0" }, { 0, 255, 5, 2, "100" } })),
                         3));
    kit.write(2, 2.5);
    const auto reports = kit.pass();
    EXPECT_EQ(static_cast<double>(kit.value(3)), 25.0);
    EXPECT_THAT(BlockTestKit::reportedUnder(reports, kit.target(4, 0, 1)), ElementsAre("25"));
}

TEST_F(NumericBlocksTest, CounterStepsOnTheReleaseWithinItsLimits)
{
    // Inputs are in buffers 2 to 4 and the result in buffer 5. Parameter 4 is the step, 1, and
    // parameter 6 the upper limit, 3.
    ASSERT_TRUE(kit.load(blockElement(800309, 4, 1, "NUM_IN=\"1\"" + bufferAttributes(3, 2, 1, 5),
                                      pointElements({ 17, 17, 17 }, { 18 })
                                          + currentValues({ { 0, 255, 4, 2, "1" }, { 0, 255, 5, 2, "0" },
                                                            { 0, 255, 6, 2, "3" }, { 0, 255, 7, 2, "0" } })),
                         5));
    const auto result = kit.target(4, 255, 3);
    // The starting value is reported in the first pass, before any input is written. Taking it
    // here keeps it out of the list of released results below.
    EXPECT_THAT(BlockTestKit::reportedUnder(kit.pass(), result), ElementsAre("0"));

    std::vector<std::string> released;
    for (int press = 0; press < 4; ++press)
    {
        kit.write(3, true);
        EXPECT_THAT(BlockTestKit::reportedUnder(kit.pass(), result), IsEmpty()); // pressing does nothing
        kit.write(3, false);
        for (const auto& text : BlockTestKit::reportedUnder(kit.pass(), result))
            released.push_back(text);
    }
    // The fourth release would give 4 and is held at 3, yet it is reported again: a release
    // reports its result even when the value stays the same.
    EXPECT_THAT(released, ElementsAre("1", "2", "3", "3"));

    // Held pressed: nothing.
    kit.write(3, true);
    kit.pass();
    kit.write(3, true);
    EXPECT_THAT(BlockTestKit::reportedUnder(kit.pass(), result), IsEmpty());

    // Buffer 2 is the reset, and it too acts on the release: the count goes from 3 back to 0.
    kit.write(2, true);
    kit.pass();
    kit.write(2, false);
    EXPECT_THAT(BlockTestKit::reportedUnder(kit.pass(), result), ElementsAre("0"));
    EXPECT_EQ(static_cast<double>(kit.value(5)), 0.0);

    // The step is a module value: channel 255 is taken.
    juce::String step("2");
    kit.block(4)->XupdateModuleParamFromNetwork(255, 0, 4, step);
    // Accepting the value marks the block for processing; a dropped one would leave the flag
    // unset, as no write is pending after the last pass.
    EXPECT_TRUE(kit.block(4)->XisProcessingNeeded());
}

// Settings the schematic's current values leave out take the library's default, 0.0: a step of 1
// within limits 0 and 0 keeps the result at 0.
TEST_F(NumericBlocksTest, ACounterSettingTheSchematicDoesNotHoldIsTheLibrarysDefault)
{
    ASSERT_TRUE(kit.load(blockElement(800309, 4, 1, "NUM_IN=\"1\"" + bufferAttributes(3, 2, 1, 5),
                                      pointElements({ 17, 17, 17 }, { 18 }) + currentValues({ { 0, 255, 4, 2, "1" } })),
                         5));
    const auto result = kit.target(4, 255, 3);
    EXPECT_THAT(BlockTestKit::reportedUnder(kit.pass(), result), ElementsAre("0"));
    kit.write(3, true);
    kit.pass();
    kit.write(3, false);
    // 0+1 is cut back to the upper limit 0. The release still produces a report, so the counter
    // did act and was not merely idle.
    EXPECT_THAT(BlockTestKit::reportedUnder(kit.pass(), result), ElementsAre("0"));
    EXPECT_EQ(static_cast<double>(kit.value(5)), 0.0);
}

TEST_F(NumericBlocksTest, ASecondInitialisationStartsClean)
{
    ASSERT_TRUE(kit.load(simpleBlock(800304, 4, "2", 18, 2, 18, 1), 4));
    // Runs the set-up again on a block that is already loaded, before any input has arrived.
    kit.block(4)->XinitializeProcessControl();
    kit.write(2, 1.0);
    kit.write(3, 2.0);
    const auto reports = kit.pass();
    EXPECT_THAT(BlockTestKit::reportedUnder(reports, kit.target(4, 255, 1)), ElementsAre("3"));
    // Exactly two inputs and one sum. Anything left over from the first set-up, such as a doubled
    // input, would show up as extra reports.
    EXPECT_EQ(reports.size(), 3u);
}

TEST_F(NumericBlocksTest, ChannelBlocksNeedingMoreThan64BuffersAreRefusedOnLoad)
{
    // 63 channels of subtrahends after the Value input fit.
    std::vector<int> inputs(64, 18);
    EXPECT_TRUE(kit.load(blockElement(800305, 4, 1, "NUM_IN=\"63\"", pointElements(inputs, { 18 })), 3));
    // 64 of them: 65 inputs. The same kit takes the refusals after its successful load.
    inputs.push_back(18);
    EXPECT_FALSE(kit.load(blockElement(800305, 4, 1, "NUM_IN=\"64\"", pointElements(inputs, { 18 })), 3));
    // Division has a leading input as well, so 64 divisors also make 65 inputs and meet the same
    // limit.
    EXPECT_FALSE(kit.load(blockElement(800307, 4, 1, "NUM_IN=\"64\"", pointElements(inputs, { 18, 18 })), 3));
}
} // namespace
