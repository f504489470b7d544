// The feedback blocks and the persistent store blocks in passes of the engine.
#include "BlockTestKit.h"

#include "modules/XCTLFeedbackBlocks.h"

#include <gmock/gmock.h>

#include <limits>

using namespace dravik::test;
using testing::ElementsAre;
using testing::IsEmpty;

namespace
{
// Returns a var rather than a MemoryBlock, so byte streams can stand beside bools and doubles in
// one table of inputs.
juce::var stream(std::initializer_list<int> bytes)
{
    juce::MemoryBlock block;
    for (int b : bytes)
        block.append(&b, 1);
    return block;
}

class FeedbackBlocksTest : public ModelTest
{
protected:
    // Built before the kit and destroyed after it, so the block library outlasts the blocks the
    // kit has loaded.
    ScopedControlEngineObjects objects;
    BlockTestKit kit;

    // Writes a parameter as the daemon does, as text. The block must already be loaded, because
    // the pointer is not checked, and channel and parameter are narrowed to a byte.
    void write(unsigned short block, int channel, int param, const juce::String& text)
    {
        juce::String value(text);
        kit.block(block)->XupdateModuleParamFromNetwork(static_cast<unsigned char>(channel), 0,
                                                         static_cast<unsigned char>(param), value);
    }
};

TEST_F(FeedbackBlocksTest, ALaterBlockReachesAnEarlierOneInTheNextPass)
{
    // NOT (first in the order) reads buffer 2 and writes 3; the feedback block takes 3 back to 2.
    ASSERT_TRUE(kit.load(blockElement(800102, 5, 1, "NUM_IN=\"1\"" + bufferAttributes(1, 2, 1, 3), pointElements({ 17 }, { 17 }))
                             + blockElement(800600, 7, 2, "NUM_IN=\"1\"" + bufferAttributes(1, 3, 1, 2),
                                            pointElements({ 17 }, { 17 }) + currentValues({ { 0, 0, 2, 0, "1" } })),
                         3));
    std::vector<bool> fedBack, inverted;
    std::vector<std::vector<std::string>> reported;
    for (int n = 0; n < 4; ++n)
    {
        // In every pass buffer 3 is the inverse of buffer 2 as read here, so the feedback block
        // puts its value out before the NOT runs and takes in buffer 3 only afterwards. That split
        // breaks the loop between the two blocks.
        const auto reports = kit.pass();
        EXPECT_TRUE(kit.wasChanged(2)) << n;
        fedBack.push_back(static_cast<bool>(kit.value(2)));
        inverted.push_back(static_cast<bool>(kit.value(3)));
        reported.push_back(BlockTestKit::reportedUnder(reports, "/CTL/LFB____C/7/9/0/0/0"));
    }
    // Pass 1 puts out "Initial State" 1; then each pass carries the NOT's output of the pass before.
    EXPECT_EQ(fedBack, (std::vector<bool> { true, false, true, false }));
    EXPECT_EQ(inverted, (std::vector<bool> { false, true, false, true }));
    // The reports follow the value taken in, not the one put out: false in pass 1 is no news, then
    // true, false and true from buffer 3 are reported in the same pass, one pass before they
    // appear on buffer 2.
    EXPECT_EQ(reported, (std::vector<std::vector<std::string>> { {}, { "1" }, { "0" }, { "1" } }));
}

TEST_F(FeedbackBlocksTest, EveryKindRepeatsAFedValueOnceAndReportsOnlyNewOnes)
{
    struct Case
    {
        int objectID;
        int type;
        StartValue initial;
        juce::var fed;
        std::string text;
    };
    // One case each for logic (17), numeric (18) and byte stream (19). The start value differs
    // from the fed one, so a value put out too early would show.
    for (const Case& c : { Case { 800600, 17, { 0, 0, 2, 0, "0" }, true, "1" },
                           Case { 800601, 18, { 0, 0, 2, 2, "2.5" }, 7.25, "7.25" },
                           Case { 800602, 19, { 0, 0, 2, 4, "0a" }, stream({ 0xbe, 0xef }), "beef" } })
    {
        BlockTestKit local;
        // Two channels: inputs 2, 3, outputs 4, 5; channel 1 is never fed.
        ASSERT_TRUE(local.load(blockElement(c.objectID, 7, 1, "NUM_IN=\"2\"" + bufferAttributes(2, 2, 2, 4),
                                            pointElements({ c.type, c.type }, { c.type, c.type }) + currentValues({ c.initial })),
                               5));
        // The first pass puts the initial values out on both channels, also on the one that is
        // never fed. The value kept from it is what the output must still hold while the fed value
        // waits.
        local.pass();
        EXPECT_TRUE(local.isValid(4) && local.isValid(5)) << c.objectID;
        const auto initial = local.value(4);

        local.write(2, c.fed);
        auto reports = local.pass(); // taken after the pass ...
        EXPECT_THAT(BlockTestKit::reportedUnder(reports, local.target(7, 0, 0)), ElementsAre(c.text)) << c.objectID;
        EXPECT_TRUE(local.value(4).equalsWithSameType(initial)) << c.objectID;
        local.pass(); // ... put out in the next one
        EXPECT_TRUE(local.wasChanged(4)) << c.objectID;
        // The point types 17, 18 and 19 map to the value kinds 0, 1 and 2, so all three are
        // compared as text, for example "beef" for the bytes be ef.
        EXPECT_EQ(XCTLKeptValue::XtextOf(static_cast<XCTLValueKind>(c.type - 17), local.value(4)), juce::String(c.text));
        EXPECT_FALSE(local.wasChanged(5)) << c.objectID;

        // Being equal stops only the report. The value is put out once more in the pass after this
        // one, and the pass after that leaves the output alone because nothing was written in
        // between.
        local.write(2, c.fed); // the same again: out again, not reported
        EXPECT_THAT(local.pass(), IsEmpty()) << c.objectID;
        local.pass();
        EXPECT_TRUE(local.wasChanged(4)) << c.objectID;
        local.pass();
        EXPECT_FALSE(local.wasChanged(4)) << c.objectID;
    }
}

TEST_F(FeedbackBlocksTest, ByteFeedbackIgnoresAnInputWithoutAStream)
{
    ASSERT_TRUE(kit.load(simpleBlock(800602, 7, "1", 19, 1, 19, 1), 3));
    kit.pass();
    // An int var holds no binary data. The second pass below is needed because a value that had
    // been taken in would reach the output only one pass later.
    kit.write(2, juce::var(0));
    EXPECT_THAT(kit.pass(), IsEmpty());
    kit.pass();
    EXPECT_FALSE(kit.wasChanged(3));
}

TEST_F(FeedbackBlocksTest, OnlyTheInitialValueOfAChannelIsTakenFromTheDaemon)
{
    // With taken false, none of the writes may count: parameters 0 and 1 on the valid channel, or
    // parameter 2 on channels 1 and 254 of a block with one channel. The initial value then stays
    // 0 instead of 9.
    for (const bool taken : { false, true })
    {
        BlockTestKit local;
        ASSERT_TRUE(local.load(simpleBlock(800601, 7, "1", 18, 1, 18, 1), 3));
        juce::String nine("9");
        if (taken)
            local.block(7)->XupdateModuleParamFromNetwork(0, 0, 2, nine);
        else
            for (const auto& [channel, param] : { std::pair { 0, 0 }, std::pair { 0, 1 }, std::pair { 1, 2 }, std::pair { 254, 2 } })
                local.block(7)->XupdateModuleParamFromNetwork(static_cast<unsigned char>(channel), 0,
                                                              static_cast<unsigned char>(param), nine);
        local.pass(); // the output was never valid: the initial value is put out
        EXPECT_EQ(static_cast<double>(local.value(3)), taken ? 9.0 : 0.0);
    }
}

// A logic block's "Initial State" is on only for a start value that truncates to exactly 1; a
// number beyond what an int holds is never taken for 1, as a wrapping conversion would take
// 2^32 + 1 or -(2^32 - 1).
TEST_F(FeedbackBlocksTest, ALogicInitialStateIsOnOnlyForAStartValueThatTruncatesToOne)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // On means exactly 1 after truncation, not merely other than zero: 1.75 becomes 1 and is on,
    // 0.5 becomes 0 and 2.0 stays 2, so both are off. NaN and the infinities are off too.
    const struct
    {
        double start;
        bool on;
    } cases[] = {
        { 1.0, true },   { 1.75, true },         { 0.5, false },           { 2.0, false },       { nan, false },
        { infinity, false }, { -infinity, false }, { 4294967297.0, false }, { -4294967295.0, false }, { 1e300, false },
    };
    for (const int objectID : { 800600, 800603 }) // the feedback block and the store block
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::to_string(objectID) + " from " + std::to_string(c.start));
            BlockTestKit local;
            // The feedback block starts from mod type 0, the store from mod type 5 (parameter 2 both).
            const int modType = objectID == 800600 ? 0 : 5;
            // The start value is loaded as "0" and replaced below, because the values under test
            // are doubles and must reach the block without a detour through text.
            ASSERT_TRUE(local.load(simpleBlock(objectID, 7, "1", 17, 1, 17, 1, currentValues({ { modType, 0, 2, 1, "0" } })), 3));
            auto* block = local.block(7);
            ASSERT_NE(block, nullptr);
            // As a script or a device read-back leaves it: the value held as a double.
            ASSERT_TRUE(block->XsetCurrentValue(static_cast<unsigned char>(modType), 0, 0, 2, juce::var(c.start)));
            // Must come after the value is set and before the pass, so that the block starts again
            // from the new value rather than from the "0" it was loaded with.
            block->XinitializeProcessControl();
            local.pass();
            // The feedback block shows its start value on the output in the first pass. A store
            // never puts its stored value out by itself, so there the value is read from the
            // block.
            if (objectID == 800600)
            {
                ASSERT_TRUE(local.isValid(3));
                EXPECT_EQ(static_cast<bool>(local.value(3)), c.on);
            }
            else
                EXPECT_EQ(static_cast<bool>(dynamic_cast<XCTLStoreBlock*>(block)->XgetStoredValue(0)), c.on);
        }
}

// ---- persistent store -------------------------------------------------------------------------------------------

TEST_F(FeedbackBlocksTest, LogicStoreReportsANewInputAsPinAndStoredValue)
{
    // The start value under mod type 9 is the last input, here 0. Writing false is therefore
    // nothing new: no report, and the output has not become valid.
    ASSERT_TRUE(kit.load(simpleBlock(800603, 12, "1", 17, 1, 17, 1, currentValues({ { 9, 0, 0, 1, "0" } })), 3));
    kit.write(2, false);
    EXPECT_THAT(kit.pass(), IsEmpty());
    EXPECT_FALSE(kit.isValid(3));

    kit.write(2, true);
    // One new input gives two reports in this order: the pin under mod type 9, then the stored
    // value under mod type 5, parameter 2.
    const auto reports = kit.pass();
    EXPECT_THAT(reports, ElementsAre(std::pair<std::string, std::string> { "/CTL/LSTORE_C/12/9/0/0/0", "1" },
                                     std::pair<std::string, std::string> { "/CTL/LSTORE_C/12/5/0/0/2", "1" }));
    EXPECT_TRUE(static_cast<bool>(kit.value(3)));

    kit.write(2, true);
    EXPECT_THAT(kit.pass(), IsEmpty());
    EXPECT_FALSE(kit.wasChanged(3));
}

TEST_F(FeedbackBlocksTest, StoredValueWrittenByTheDaemonIsKeptButNeverPutOut)
{
    ASSERT_TRUE(kit.load(simpleBlock(800603, 12, "1", 17, 1, 17, 1), 3));
    kit.pass();
    auto* store = kit.block<XCTLLSTORE_CComponent>(12);
    // None of these may touch the stored value: the wrong parameter on the valid channel, then the
    // right parameter on 255 and on channel 1 of a block with one channel.
    for (const auto& [channel, param] : { std::pair { 0, 0 }, std::pair { 255, 2 }, std::pair { 1, 2 } })
        write(12, channel, param, "1");
    EXPECT_FALSE(static_cast<bool>(store->XgetStoredValue(0)));

    write(12, 0, 2, "1");
    EXPECT_TRUE(static_cast<bool>(store->XgetStoredValue(0)));
    EXPECT_THAT(kit.pass(), IsEmpty());
    EXPECT_FALSE(kit.isValid(3));

    kit.write(2, false); // the same as the last input: nothing, the stored value stays
    kit.pass();
    EXPECT_TRUE(static_cast<bool>(store->XgetStoredValue(0)));
    // An input is compared with the last input, not with the stored value. True has to pass first
    // so that the false after it differs, and only then does the daemon's 1 give way to 0.
    kit.write(2, true);
    kit.pass();
    kit.write(2, false);
    kit.pass();
    EXPECT_FALSE(static_cast<bool>(store->XgetStoredValue(0)));
}

TEST_F(FeedbackBlocksTest, NumericAndByteStoresPassOnlyDifferingInputs)
{
    {
        BlockTestKit local;
        ASSERT_TRUE(local.load(simpleBlock(800604, 12, "1", 18, 1, 18, 1, currentValues({ { 9, 0, 0, 2, "0.3" } })), 3));
        std::vector<std::vector<std::string>> reported;
        // 3 differs from the stored last input 0.3 and is reported, its repetition is not. 0.1 +
        // 0.2 is 0.30000000000000004, so it passes as different from 0.3 although both are
        // reported as "0.3": the comparison is of the doubles, not of their text.
        for (const double x : { 3.0, 3.0, 0.3, 0.1 + 0.2 })
        {
            local.write(2, x);
            reported.push_back(BlockTestKit::reportedUnder(local.pass(), "/CTL/NSTORE_C/12/5/0/0/2"));
        }
        EXPECT_EQ(reported, (std::vector<std::vector<std::string>> { { "3" }, {}, { "0.3" }, { "0.3" } }));
    }
    {
        BlockTestKit local;
        ASSERT_TRUE(local.load(simpleBlock(800605, 12, "1", 19, 1, 19, 1), 3));
        std::vector<std::vector<std::string>> reported;
        // The int 0 holds no stream and is ignored. An empty stream is a real input: after aa it
        // differs, so it is stored and reported as empty text.
        for (const juce::var& x : { juce::var(0), stream({ 0xaa }), stream({ 0xaa }), stream({}) })
        {
            local.write(2, x);
            reported.push_back(BlockTestKit::reportedUnder(local.pass(), "/CTL/BSTORE_C/12/5/0/0/2"));
        }
        EXPECT_EQ(reported, (std::vector<std::vector<std::string>> { {}, { "aa" }, {}, { "" } }));
    }
}
} // namespace
