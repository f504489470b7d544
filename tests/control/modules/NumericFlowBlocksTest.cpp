// The numeric blocks that steer values, in passes of the engine: the comparator in whole
// thousandths, the delay line on a clock far into the uptime, the bounded queue, the holder and
// the two selectors.
#include "BlockTestKit.h"

#include "../../core/CapturedLog.h"
#include "modules/XCTLNumericFlowBlocks.h"

#include <gmock/gmock.h>

using namespace dravik::test;
using testing::ElementsAre;
using testing::IsEmpty;

namespace
{
class NumericFlowBlocksTest : public ModelTest
{
protected:
    ScopedControlEngineObjects objects;
    BlockTestKit kit;

    std::vector<double> outputs(int first, int count) const
    {
        std::vector<double> values;
        for (int b = first; b < first + count; ++b)
            values.push_back(kit.isValid(b) ? static_cast<double>(kit.value(b)) : -999.0);
        return values;
    }
};

TEST_F(NumericFlowBlocksTest, ComparatorMatchesTheFirstChannelWhoseConditionHolds)
{
    // In Value on buffer 2; "Condition #" on 3, channel outputs on 4 and 5.
    ASSERT_TRUE(kit.load(blockElement(800302, 4, 1, "NUM_IN=\"2\"" + bufferAttributes(1, 2, 3, 3),
                                      pointElements({ 18 }, { 18, 17, 17 })
                                          + currentValues({ { 0, 0, 3, 0, "0" }, { 0, 0, 4, 2, "5" },
                                                            { 0, 1, 3, 0, "2" }, { 0, 1, 4, 2, "3" } })),
                         5));
    struct Case
    {
        double in;
        std::vector<double> out; // Condition #, channel 0, channel 1
    };
    for (const Case& c : { Case { 5, { 1, 1, 0 } }, Case { 4, { 2, 0, 1 } }, Case { 2, { 0, 0, 0 } },
                           Case { 5.0004, { 1, 1, 0 } } })
    {
        kit.write(2, c.in);
        const auto reports = kit.pass();
        EXPECT_EQ(outputs(3, 3), c.out) << c.in;
        EXPECT_THAT(BlockTestKit::reportedUnder(reports, kit.target(4, 255, 1)),
                    ElementsAre(juce::String(c.out[0]).toStdString()));
    }

    // A constant written: every output again, although the input did not change.
    juce::String constant("2");
    kit.block(4)->XupdateModuleParamFromNetwork(1, 0, 4, constant);
    kit.pass();
    EXPECT_TRUE(kit.wasChanged(3));
    EXPECT_TRUE(kit.wasChanged(4));
}

TEST_F(NumericFlowBlocksTest, ComparisonIsInWholeThousandthsWithinThirtyTwoBits)
{
    using NIF = XCTLNIF____CComponent;
    EXPECT_TRUE(NIF::XconditionHolds(0, NIF::XcomparisonValue(1.0004), NIF::XcomparisonValue(1)));
    EXPECT_TRUE(NIF::XconditionHolds(0, NIF::XcomparisonValue(-0.0009), NIF::XcomparisonValue(0)));
    EXPECT_TRUE(NIF::XconditionHolds(0, NIF::XcomparisonValue(3000000), NIF::XcomparisonValue(2500000)));
    EXPECT_FALSE(NIF::XconditionHolds(0, NIF::XcomparisonValue(1.002), NIF::XcomparisonValue(1)));
    EXPECT_FALSE(NIF::XconditionHolds(6, 1, 1));
}

TEST_F(NumericFlowBlocksTest, DelayLineIsExactAfterTwentyFiveDaysOfUptime)
{
    BlockTestKit::now() = 25LL * 24 * 3600 * 1000 + 12345;
    ASSERT_TRUE(kit.load(simpleBlock(800303, 4, "1", 18, 1, 18, 1, currentValues({ { 0, 255, 2, 0, "1000" } })), 3));
    const auto start = BlockTestKit::now().load();
    std::vector<std::pair<juce::int64, double>> left;
    for (juce::int64 t = 0; t <= 2000; t += 200)
    {
        BlockTestKit::now() = start + t;
        if (t == 200 || t == 400)
            kit.write(2, static_cast<double>(t));
        kit.pass();
        if (kit.wasChanged(3))
            left.emplace_back(t, static_cast<double>(kit.value(3)));
    }
    EXPECT_THAT(left, ElementsAre(std::make_pair(1200LL, 200.0), std::make_pair(1400LL, 400.0)));
}

// A channel takes one value per pass, and passes are at least 100 ms apart: over the longest
// delay of the library a value per pass is held, none dropped, and each leaves in turn. A delay
// beyond that range (written by the daemon) would hold more than a channel keeps: what does not
// fit is dropped, counted and logged once.
TEST_F(NumericFlowBlocksTest, DelayLineHoldsEveryValueItsDelayCanNeedAndBoundsTheRest)
{
    ASSERT_TRUE(kit.load(simpleBlock(800303, 4, "1", 18, 1, 18, 1, currentValues({ { 0, 255, 2, 0, "600000" } })), 3));
    auto* delay = kit.block<XCTLNDELAY_CComponent>(4);
    ASSERT_NE(delay, nullptr);
    const int written = 600000 / 100 + 1;
    std::vector<double> left;
    const auto collect = [&] {
        if (kit.wasChanged(3))
            left.push_back(static_cast<double>(kit.value(3)));
    };
    for (int i = 0; i < written; ++i)
    {
        kit.write(2, static_cast<double>(i));
        kit.pass();
        collect();
        BlockTestKit::now() += 100;
    }
    EXPECT_EQ(delay->XgetDroppedValueCount(), 0);
    for (int i = 0; i < written && static_cast<int>(left.size()) < written; ++i)
    {
        kit.pass();
        collect();
        BlockTestKit::now() += 100;
    }
    ASSERT_EQ(left.size(), static_cast<size_t>(written));
    for (int i = 0; i < written; ++i)
        ASSERT_EQ(left[static_cast<size_t>(i)], static_cast<double>(i)) << i;

    // Twice the longest delay: the channel fills and then drops.
    juce::String text("1200000");
    delay->XupdateModuleParamFromNetwork(255, 0, 2, text);
    const int beyond = XCTLNDELAY_CComponent::C_maxPendingPerChannel + 40;
    const auto lines = capturedLog([&] {
        for (int i = 0; i < beyond; ++i)
        {
            kit.write(2, static_cast<double>(i));
            kit.pass();
            BlockTestKit::now() += 100;
        }
    });
    EXPECT_EQ(delay->XgetDroppedValueCount(), beyond - XCTLNDELAY_CComponent::C_maxPendingPerChannel);
    EXPECT_EQ(lines.size(), 1u);
}

TEST_F(NumericFlowBlocksTest, QueueLetsOneValueOutPerPassInChannelOrder)
{
    ASSERT_TRUE(kit.load(simpleBlock(800314, 4, "3", 18, 3, 18, 1), 5));
    kit.pass();
    kit.write(2, 10.0);
    kit.write(3, 11.0);
    kit.write(4, 12.0);
    std::vector<double> out;
    for (int i = 0; i < 4; ++i)
    {
        kit.pass();
        if (kit.wasChanged(5))
            out.push_back(static_cast<double>(kit.value(5)));
    }
    EXPECT_THAT(out, ElementsAre(10.0, 11.0, 12.0));
}

TEST_F(NumericFlowBlocksTest, QueueIsBoundedAndCountsAndLogsWhatItDrops)
{
    constexpr int channels = 16;
    ASSERT_TRUE(kit.load(simpleBlock(800314, 4, juce::String(channels), 18, channels, 18, 1), 2 + channels));
    auto* queue = kit.block<XCTLNQUEUE_CComponent>(4);
    ASSERT_NE(queue, nullptr);
    const int output = 2 + channels;

    // Sixteen values in and one out per pass: full after about 70 passes.
    int next = 0;
    const auto lines = capturedLog([&] {
        for (int pass = 0; pass < 100; ++pass)
        {
            for (int c = 0; c < channels; ++c)
                kit.write(2 + c, static_cast<double>(++next));
            kit.pass();
        }
    });
    EXPECT_GT(queue->XgetDroppedValueCount(), 0);
    // Each pass takes one value out after its intake, so that the full queue holds one less.
    EXPECT_EQ(queue->XgetDroppedValueCount(), 100 * channels - 100 - (XCTLNQUEUE_CComponent::C_maxQueuedValues - 1));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.size(), 1u) << "one line for a run of drops";

    // What waits drains, one value per pass, and no more than the bound.
    int drained = 0;
    while (drained <= XCTLNQUEUE_CComponent::C_maxQueuedValues + 1)
    {
        kit.pass();
        if (! kit.wasChanged(output))
            break;
        ++drained;
    }
    EXPECT_EQ(drained, XCTLNQUEUE_CComponent::C_maxQueuedValues - 1);
}

TEST_F(NumericFlowBlocksTest, InputSelectorTakesTheTruncatedIndexFromOne)
{
    // Select on buffer 2, channels on 3, 4, 5, output on 6.
    ASSERT_TRUE(kit.load(blockElement(800312, 4, 1, "NUM_IN=\"3\"" + bufferAttributes(4, 2, 1, 6),
                                      pointElements({ 18, 18, 18, 18 }, { 18 })),
                         6));
    kit.write(3, 30.0);
    kit.write(4, 40.0);
    kit.write(5, 50.0);
    struct Case
    {
        double select;
        double out; // -999: nothing written
        const char* reported;
    };
    for (const Case& c : { Case { 0, -999, "" }, Case { 1, 30, "1" }, Case { 2.9, 40, "2" }, Case { 4, -999, "4" },
                           Case { -1, -999, "0" } })
    {
        kit.write(2, c.select);
        const auto reports = kit.pass();
        EXPECT_EQ(kit.wasChanged(6) ? static_cast<double>(kit.value(6)) : -999.0, c.out) << c.select;
        const auto index = BlockTestKit::reportedUnder(reports, kit.target(4, 255, 0));
        EXPECT_EQ(index.empty() ? std::string() : index.back(), c.reported) << c.select;
    }
}

TEST_F(NumericFlowBlocksTest, OutputSelectorMovesWithoutClearingTheOldOutput)
{
    ASSERT_TRUE(kit.load(blockElement(800313, 4, 1, "NUM_IN=\"3\"" + bufferAttributes(2, 2, 3, 4),
                                      pointElements({ 18, 18 }, { 18, 18, 18 })),
                         6));
    kit.write(3, 7.0);
    kit.write(2, 2.0);
    kit.pass();
    EXPECT_EQ(outputs(4, 3), (std::vector<double> { -999, 7, -999 }));
    kit.write(3, 8.0);
    kit.write(2, 3.0);
    kit.pass();
    EXPECT_EQ(outputs(4, 3), (std::vector<double> { -999, 7, 8 }));
}

TEST_F(NumericFlowBlocksTest, HolderCopiesOnTheEnablingWriteOrWhileEnabledInLevelMode)
{
    for (const bool level : { false, true })
    {
        BlockTestKit local;
        ASSERT_TRUE(local.load(blockElement(800311, 4, 1, "NUM_IN=\"2\"" + bufferAttributes(3, 2, 2, 5),
                                            pointElements({ 17, 18, 18 }, { 18, 18 })
                                                + currentValues({ { 0, 255, 3, 1, level ? "1" : "0" } })),
                               6));
        local.write(3, 1.0);
        local.write(4, 2.0);
        local.write(2, true);
        local.pass();
        EXPECT_EQ(static_cast<double>(local.value(5)), 1.0);
        local.write(3, 5.0);
        local.pass();
        EXPECT_EQ(static_cast<double>(local.value(5)), level ? 5.0 : 1.0) << level;
    }
}

TEST_F(NumericFlowBlocksTest, SelectorsAndComparatorsNeedingMoreThan64BuffersAreRefused)
{
    std::vector<int> ins(65, 18);
    EXPECT_FALSE(kit.load(blockElement(800312, 4, 1, "NUM_IN=\"64\"", pointElements(ins, { 18 })), 3));
    EXPECT_FALSE(kit.load(blockElement(800311, 4, 1, "NUM_IN=\"64\"", pointElements(ins, std::vector<int>(64, 18))), 3));
    std::vector<int> outs(65, 17);
    outs[0] = 18;
    EXPECT_FALSE(kit.load(blockElement(800302, 4, 1, "NUM_IN=\"64\"", pointElements({ 18 }, outs)), 3));
}
} // namespace
