// The panel control blocks in passes of the engine: panel writes reaching the output, wired
// inputs driving the panel state, and a slider or radio button that follows a steady input
// without flapping between the input and the value of its truncated position.
#include "BlockTestKit.h"

#include "modules/XCTLPanelBlocks.h"

#include <gmock/gmock.h>

using namespace dravik::test;
using testing::ElementsAre;
using testing::IsEmpty;

namespace
{
class PanelBlocksTest : public ModelTest
{
protected:
    ScopedControlEngineObjects objects;
    BlockTestKit kit;

    void write(unsigned short block, int channel, int param, const juce::String& text)
    {
        juce::String value(text);
        kit.block(block)->XupdateModuleParamFromNetwork(static_cast<unsigned char>(channel), 0,
                                                         static_cast<unsigned char>(param), value);
    }
    bool loadSlider(int objectID, const std::vector<StartValue>& values)
    {
        return kit.load(simpleBlock(objectID, 7, "1", 18, 1, 18, 1, currentValues(values)), 3);
    }
};

TEST_F(PanelBlocksTest, ToggleButtonPutsAPanelWriteOutInTheNextPass)
{
    ASSERT_TRUE(kit.load(simpleBlock(800700, 7, "1", 17, 1, 17, 1), 3));
    EXPECT_THAT(BlockTestKit::reportedUnder(kit.pass(), "/CTL/UIBTN__C/7/9/255/0/1"), ElementsAre("0"));
    write(7, 255, 3, "1");
    EXPECT_THAT(BlockTestKit::reportedUnder(kit.pass(), "/CTL/UIBTN__C/7/9/255/0/1"), ElementsAre("1"));
    EXPECT_TRUE(static_cast<bool>(kit.value(3)));
    write(7, 255, 3, "1"); // again: the output is written again
    EXPECT_THAT(BlockTestKit::reportedUnder(kit.pass(), "/CTL/UIBTN__C/7/9/255/0/1"), ElementsAre("1"));
    EXPECT_TRUE(kit.wasChanged(3));
    EXPECT_THAT(kit.pass(), IsEmpty());
    EXPECT_FALSE(kit.wasChanged(3));

    for (const char* text : { "1.0", " 1", "true" }) // only "1" is true
    {
        write(7, 255, 3, text);
        kit.pass();
        EXPECT_FALSE(static_cast<bool>(kit.value(3))) << text;
    }
    write(7, 0, 3, "1"); // not the block's channel
    kit.pass();
    EXPECT_FALSE(static_cast<bool>(kit.value(3)));
}

TEST_F(PanelBlocksTest, ToggleButtonWiredInputDrivesPanelStateInEveryPass)
{
    for (const bool uiOnly : { false, true })
    {
        BlockTestKit local;
        ASSERT_TRUE(local.load(simpleBlock(800700, 7, "1", 17, 1, 17, 1, currentValues({ { 0, 255, 4, 1, uiOnly ? "1" : "0" } })), 3));
        local.pass();
        local.write(2, true);
        for (int n = 0; n < 3; ++n)
        {
            const auto reports = local.pass();
            EXPECT_THAT(BlockTestKit::reportedUnder(reports, local.target(7, 255, 0)), ElementsAre("1"));
            EXPECT_THAT(BlockTestKit::reportedUnder(reports, local.target(7, 255, 3)), ElementsAre("1"));
            EXPECT_EQ(BlockTestKit::reportedUnder(reports, local.target(7, 255, 1)).size(), ! uiOnly && n == 0 ? 1u : 0u);
            EXPECT_EQ(local.wasChanged(3), ! uiOnly) << uiOnly;
        }
        // A panel write against the input: on the output for one pass (never in UI-only mode),
        // then overwritten by the input.
        juce::String zero("0");
        local.block(7)->XupdateModuleParamFromNetwork(255, 0, 3, zero);
        local.pass();
        EXPECT_EQ(local.wasChanged(3), ! uiOnly) << uiOnly;
        EXPECT_FALSE(static_cast<bool>(local.value(3))) << uiOnly;
        const auto reports = local.pass();
        EXPECT_EQ(static_cast<bool>(local.value(3)), ! uiOnly) << uiOnly;
        EXPECT_THAT(BlockTestKit::reportedUnder(reports, local.target(7, 255, 3)), ElementsAre("1"));
    }
}

TEST_F(PanelBlocksTest, MomentaryButtonFollowsThePanel)
{
    ASSERT_TRUE(kit.load(blockElement(800702, 7, 1, "NUM_IN=\"1\"" + bufferAttributes(0, 0, 1, 2), pointElements({}, { 17 })), 2));
    EXPECT_THAT(kit.pass(), IsEmpty());
    for (const char* state : { "1", "0" })
    {
        write(7, 255, 1, state);
        EXPECT_THAT(kit.pass(), ElementsAre(std::pair<std::string, std::string> { "/CTL/UIMBTN_C/7/9/255/0/0", state }));
        EXPECT_EQ(static_cast<bool>(kit.value(2)), juce::String(state) == "1");
    }
}

TEST_F(PanelBlocksTest, SliderPositionIsAPerMilleOfTheRange)
{
    using S = XCTLSliderBlock;
    EXPECT_EQ(S::XvalueOf(250, 0, 10), 2.5);
    EXPECT_EQ(S::XvalueOf(1000, 0, 10), 10.0);
    EXPECT_EQ(S::XpositionOf(3.7777, 0, 10), 377);
    EXPECT_EQ(S::XpositionOf(12, 0, 10), 1000);
    EXPECT_EQ(S::XpositionOf(-1, 0, 10), 0);
    EXPECT_EQ(S::XpositionOf(5, 3, 3), 1000);
    EXPECT_EQ(S::XpositionOf(std::nan(""), 0, 10), 0);
}

TEST_F(PanelBlocksTest, SliderAndRadioButtonPutAPanelPositionOut)
{
    for (const int objectID : { 800701, 800703 })
    {
        BlockTestKit local;
        ASSERT_TRUE(local.load(simpleBlock(objectID, 7, "1", 18, 1, 18, 1,
                                           currentValues({ { 0, 255, 2, 2, "0" }, { 0, 255, 3, 2, "10" } })),
                               3));
        local.pass();
        EXPECT_FALSE(local.isValid(3));
        for (const auto& [position, out] : { std::pair { "250", "2.5" }, std::pair { "500", "5" } })
        {
            juce::String text(position);
            local.block(7)->XupdateModuleParamFromNetwork(255, 0, 4, text);
            const auto reports = local.pass();
            EXPECT_EQ(juce::String(static_cast<double>(local.value(3))), juce::String(out)) << objectID;
            EXPECT_THAT(BlockTestKit::reportedUnder(reports, local.target(7, 255, 1)), ElementsAre(out)) << objectID;
        }
    }
}

TEST_F(PanelBlocksTest, SliderAndRadioButtonFollowASteadyInputWithoutFlapping)
{
    struct Case
    {
        int objectID;
        double in;
        int position;
    };
    for (const Case& c : { Case { 800701, 3.7, 370 }, Case { 800701, 3.7777, 377 }, Case { 800703, 3.7777, 377 },
                           Case { 800701, 12, 1000 }, Case { 800701, -1, 0 } })
    {
        BlockTestKit local;
        ASSERT_TRUE(local.load(simpleBlock(c.objectID, 7, "1", 18, 1, 18, 1,
                                           currentValues({ { 0, 255, 2, 2, "0" }, { 0, 255, 3, 2, "10" } })),
                               3));
        local.write(2, c.in);
        std::vector<double> outs;
        std::vector<std::string> positions;
        for (int n = 0; n < 4; ++n)
        {
            const auto reports = local.pass();
            outs.push_back(static_cast<double>(local.value(3)));
            const auto reported = BlockTestKit::reportedUnder(reports, local.target(7, 255, 4));
            positions.push_back(reported.empty() ? "" : reported.back());
        }
        EXPECT_EQ(outs, std::vector<double>(4, c.in)) << c.objectID << " " << c.in;
        EXPECT_EQ(positions, std::vector<std::string>(4, std::to_string(c.position))) << c.objectID << " " << c.in;

        // The panel moved against the input: its position out once, then the input again.
        juce::String position("250");
        local.block(7)->XupdateModuleParamFromNetwork(255, 0, 4, position);
        local.pass();
        EXPECT_EQ(static_cast<double>(local.value(3)), 2.5);
        local.pass();
        EXPECT_EQ(static_cast<double>(local.value(3)), c.in);
    }
}

TEST_F(PanelBlocksTest, SliderInUiOnlyModeKeepsTheInputOffTheOutput)
{
    ASSERT_TRUE(loadSlider(800701, { { 0, 255, 2, 2, "0" }, { 0, 255, 3, 2, "10" }, { 0, 255, 5, 1, "1" } }));
    kit.pass();
    kit.write(2, 4.0);
    const auto reports = kit.pass();
    EXPECT_FALSE(kit.isValid(3));
    EXPECT_THAT(BlockTestKit::reportedUnder(reports, kit.target(7, 255, 4)), ElementsAre("400"));
    write(7, 7, 4, "900"); // not the block's channel
    kit.pass();
    EXPECT_FALSE(kit.isValid(3));
}
} // namespace
