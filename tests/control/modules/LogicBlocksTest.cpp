// The gates and the flip-flop in passes of the engine: when the output is written, what is
// reported, edges against the held states, and the flip-flop's persistent state.
#include "BlockTestKit.h"

#include "modules/XCTLLogicBlocks.h"

#include <gmock/gmock.h>

using namespace dravik::test;
using testing::ElementsAre;
using testing::IsEmpty;

namespace
{
class LogicBlocksTest : public ModelTest
{
protected:
    ScopedControlEngineObjects objects;
    BlockTestKit kit;

    /** A gate of n inputs (buffers 2..n+1) and one output (buffer n+2), component ID 7. */
    void loadGate(int objectID, int inputs)
    {
        ASSERT_TRUE(kit.load(simpleBlock(objectID, 7, juce::String(inputs), 17, inputs, 17, objectID == 800102 ? inputs : 1, {}, objectID != 800102),
                             2 + inputs + (objectID == 800102 ? inputs : 1)));
    }
};

struct GateCase
{
    int objectID;
    std::vector<bool> inputs;
    bool result;
};

TEST_F(LogicBlocksTest, CombiningGatesWriteTheirResultWhenAllInputsAreValidAndOneChanged)
{
    const GateCase cases[] = {
        { 800100, { true, true, false }, false }, { 800100, { true, true, true }, true },
        { 800101, { false, false, false }, false }, { 800101, { false, true, false }, true },
        { 800103, { true, true, true }, true }, { 800103, { true, true }, false }, { 800103, { false, true }, true },
    };
    for (const auto& c : cases)
    {
        BlockTestKit local;
        const int n = static_cast<int>(c.inputs.size());
        ASSERT_TRUE(local.load(simpleBlock(c.objectID, 7, juce::String(n), 17, n, 17, 1, {}, true), 2 + n));
        for (int k = 0; k < n; ++k)
            local.write(2 + k, static_cast<bool>(c.inputs[static_cast<size_t>(k)]));
        const auto reports = local.pass();
        SCOPED_TRACE(c.objectID);
        ASSERT_TRUE(local.wasChanged(2 + n));
        EXPECT_EQ(static_cast<bool>(local.value(2 + n)), c.result);
        EXPECT_THAT(BlockTestKit::reportedUnder(reports, local.target(7, 255, 1)),
                    ElementsAre(c.result ? "1" : "0"));
    }
}

TEST_F(LogicBlocksTest, AndFollowsItsInputsAndRewritesOnEveryChangedPass)
{
    loadGate(800100, 3);
    kit.write(2, true);
    kit.write(3, true);
    kit.write(4, false);
    auto reports = kit.pass();
    EXPECT_THAT(BlockTestKit::reportedUnder(reports, kit.target(7, 255, 1)), ElementsAre("0"));
    // Inputs true against the held "0" are reported; the false one is not.
    EXPECT_THAT(BlockTestKit::reportedUnder(reports, kit.target(7, 0, 0)), ElementsAre("1"));
    EXPECT_THAT(BlockTestKit::reportedUnder(reports, kit.target(7, 2, 0)), IsEmpty());

    kit.write(4, true);
    reports = kit.pass();
    EXPECT_TRUE(static_cast<bool>(kit.value(5)));
    EXPECT_THAT(BlockTestKit::reportedUnder(reports, kit.target(7, 255, 1)), ElementsAre("1"));

    // Rewritten with the same value: written and reported again.
    kit.write(4, true);
    reports = kit.pass();
    EXPECT_TRUE(kit.wasChanged(5));
    EXPECT_THAT(BlockTestKit::reportedUnder(reports, kit.target(7, 255, 1)), ElementsAre("1"));

    // Nothing changed: the gate does not run.
    EXPECT_THAT(kit.pass(), IsEmpty());
    EXPECT_FALSE(kit.wasChanged(5));
}

TEST_F(LogicBlocksTest, AGateWithAnInputNeverWrittenWritesNothingButReportsTheOthers)
{
    loadGate(800100, 3);
    kit.write(2, true);
    kit.write(3, true);
    const auto reports = kit.pass();
    EXPECT_FALSE(kit.isValid(5));
    EXPECT_THAT(BlockTestKit::reportedUnder(reports, kit.target(7, 255, 1)), IsEmpty());
    EXPECT_THAT(BlockTestKit::reportedUnder(reports, kit.target(7, 1, 0)), ElementsAre("1"));
}

TEST_F(LogicBlocksTest, OrWithValidUnchangedInputsWritesNothingOnANetworkWrite)
{
    loadGate(800101, 2);
    kit.write(2, false);
    kit.write(3, true);
    kit.pass();
    juce::String text("1");
    kit.block(7)->XupdateModuleParamFromNetwork(255, 0, 1, text);
    EXPECT_TRUE(kit.block(7)->XisProcessingNeeded());
    EXPECT_THAT(kit.pass(), IsEmpty());
    EXPECT_FALSE(kit.wasChanged(4));
}

TEST_F(LogicBlocksTest, NotWritesOnlyTheChannelsWhoseInputChanged)
{
    loadGate(800102, 2); // inputs 2, 3; outputs 4, 5
    kit.write(3, true);
    const auto reports = kit.pass();
    EXPECT_FALSE(kit.isValid(4));
    EXPECT_TRUE(kit.wasChanged(5));
    EXPECT_FALSE(static_cast<bool>(kit.value(5)));
    EXPECT_THAT(BlockTestKit::reportedUnder(reports, kit.target(7, 1, 1)), ElementsAre("0"));
    EXPECT_THAT(BlockTestKit::reportedUnder(reports, kit.target(7, 1, 0)), ElementsAre("1"));
}

class FlipFlopTest : public LogicBlocksTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kit.load(blockElement(800108, 9, 1, "NUM_IN=\"1\"" + bufferAttributes(3, 2, 1, 5),
                                          pointElements({ 17, 17, 17 }, { 17 })),
                             5));
        kit.pass();
    }

    /** Drives the inputs (Set, Reset, Trigger on buffers 2, 3, 4) for one pass. */
    std::vector<BlockTestKit::Report> drive(std::vector<std::pair<int, bool>> levels)
    {
        for (auto [buffer, level] : levels)
            kit.write(buffer, level);
        return kit.pass();
    }

    /** What is reported under "State": a target of the library's mod type 5, the persistent
        state, not the 9 of the live values. */
    std::vector<std::string> states(const std::vector<BlockTestKit::Report>& reports) const
    {
        return BlockTestKit::reportedUnder(reports, kit.target(9, 255, 4, 5));
    }
};

TEST_F(FlipFlopTest, EachStateIsReportedUnderItsParametersModType)
{
    std::vector<std::string> targets;
    for (const auto& report : drive({ { 2, true } }))
        targets.push_back(report.first);
    EXPECT_THAT(targets, testing::UnorderedElementsAre("/CTL/LFLIPF_C/9/5/255/0/4", "/CTL/LFLIPF_C/9/9/255/0/0"));
}

TEST_F(FlipFlopTest, SetResetAndTriggerActOnRisingEdgesOnly)
{
    EXPECT_THAT(states(drive({ { 2, true } })), ElementsAre("1"));
    EXPECT_TRUE(static_cast<bool>(kit.value(5)));
    drive({ { 2, false } });
    // A second rise of Set changes nothing but is reported, and the output is written again.
    auto reports = drive({ { 2, true } });
    EXPECT_THAT(states(reports), ElementsAre("1"));
    EXPECT_THAT(BlockTestKit::reportedUnder(reports, kit.target(9, 255, 0)), ElementsAre("1"));
    EXPECT_THAT(states(drive({ { 4, true } })), ElementsAre("0"));
    EXPECT_FALSE(static_cast<bool>(kit.value(5)));
    // Falling edges are reported, nothing else.
    reports = drive({ { 4, false } });
    EXPECT_THAT(states(reports), IsEmpty());
    EXPECT_THAT(BlockTestKit::reportedUnder(reports, kit.target(9, 255, 2)), ElementsAre("0"));
}

TEST_F(FlipFlopTest, EdgesOfOnePassAreTakenSetResetTrigger)
{
    EXPECT_THAT(states(drive({ { 2, true }, { 3, true } })), ElementsAre("1", "0"));
    EXPECT_FALSE(static_cast<bool>(kit.value(5)));
    drive({ { 2, false }, { 3, false } });
    EXPECT_THAT(states(drive({ { 2, true }, { 3, true }, { 4, true } })), ElementsAre("1", "0", "1"));
    EXPECT_TRUE(static_cast<bool>(kit.value(5)));
}

TEST_F(FlipFlopTest, AWrittenStateShowsAtTheNextEdgeOnly)
{
    juce::String one("1");
    kit.block(9)->XupdateModuleParamFromNetwork(255, 0, 4, one);
    EXPECT_THAT(kit.pass(), IsEmpty());
    EXPECT_FALSE(kit.isValid(5));
    EXPECT_THAT(states(drive({ { 4, true } })), ElementsAre("0"));

    // Writes of other parameters or channels are dropped.
    juce::String text("1");
    kit.block(9)->XupdateModuleParamFromNetwork(255, 0, 0, text);
    kit.block(9)->XupdateModuleParamFromNetwork(7, 0, 4, text);
    EXPECT_FALSE(kit.block(9)->XisProcessingNeeded());
}

TEST_F(LogicBlocksTest, GatesOfMoreThan64ChannelsRunOnTheirFirst64)
{
    // 65 channels, inputs on 2..66 and outputs on 67..131 as far as the file numbers them: only
    // the first 64 points of a side have buffer numbers, so channel 64 reads the unconnected
    // buffer and writes none.
    ASSERT_TRUE(kit.load(simpleBlock(800102, 7, "65", 17, 65, 17, 65), 131));
    kit.write(2, true);
    kit.write(2 + 63, false);
    kit.write(2 + 64, true);
    kit.pass();
    EXPECT_TRUE(kit.wasChanged(67));
    EXPECT_FALSE(static_cast<bool>(kit.value(67)));
    EXPECT_TRUE(kit.wasChanged(67 + 63));
    EXPECT_TRUE(static_cast<bool>(kit.value(67 + 63)));
    EXPECT_FALSE(kit.isValid(67 + 64));

    // A combining gate of 65 inputs is taken as well.
    BlockTestKit gate;
    EXPECT_TRUE(gate.load(simpleBlock(800100, 7, "65", 17, 65, 17, 1, {}, true), 67));
}

TEST_F(LogicBlocksTest, AFlipFlopWhoseSetIsHeldTrueInTheSchematicSeesNoEdge)
{
    ASSERT_TRUE(kit.load(blockElement(800108, 9, 1, "NUM_IN=\"1\"" + bufferAttributes(3, 2, 1, 5),
                                      pointElements({ 17, 17, 17 }, { 17 }) + currentValues({ { 9, 255, 0, 1, "1" } })),
                         5));
    kit.write(2, true);
    EXPECT_THAT(kit.pass(), IsEmpty());
    EXPECT_FALSE(kit.isValid(5));
}
} // namespace
