// The time parameters of the timed blocks (edge delay, flicker filter, numeric and byte-stream
// delays, trigger queue, interval timer) on the engine's settable clock with a pass every
// 100 ms: a time is the integer the schematic or the daemon gives, below the library's lowest
// step, 0, negative or beyond its highest alike; only a time the schematic does not hold takes
// the library's default of 200 ms.
#include "BlockTestKit.h"

#include "modules/XCTLByteStreamBlocks.h"
#include "modules/XCTLLogicBlocks.h"
#include "modules/XCTLNumericFlowBlocks.h"

#include <gmock/gmock.h>

#include <optional>

using namespace dravik::test;
using testing::ElementsAreArray;

namespace
{
constexpr juce::int64 C_step = 100;
constexpr juce::int64 C_never = -1;

/** A block of one channel (input on buffer 2, output on buffer 3) and what its input is given. */
struct ChannelBlock
{
    const char* name;
    int objectID;
    int pinType;
    juce::var input;
};

juce::var bytes()
{
    const char data[] = { 7, 9 };
    return juce::MemoryBlock(data, sizeof data);
}

const ChannelBlock C_channelBlocks[] = { { "LDELAY_C", 800104, 17, true },
                                         { "LFLICK_C", 800107, 17, true },
                                         { "NDELAY_C", 800303, 18, 5.0 },
                                         { "BDELAY_C", 800404, 19, bytes() } };

/** How the time (parameter 2) reaches the block: as the schematic holds it (none: not held),
    or written by the daemon before the first pass over a schematic's 5000 ms. */
struct TimeCase
{
    std::optional<juce::String> text;
    bool written;
    juce::int64 expected; // when the input first shows on the output, from the input's pass
};

const TimeCase C_timeCases[] = {
    { std::nullopt, false, 200 }, { juce::String("0"), false, 0 },      { juce::String("-400"), false, 0 },
    { juce::String("100"), false, 100 }, { juce::String("250"), false, 300 },
    { juce::String("700000"), false, 700000 }, { juce::String("0"), true, 0 },  { juce::String("100"), true, 100 },
    { juce::String("soon"), true, 0 },  { juce::String("700000"), true, 700000 },
};

class BlockTimeParametersTest : public ModelTest
{
protected:
    ScopedControlEngineObjects objects;

    /** Passes every C_step ms from the kit's now on; before the first, drive(); the time of the
        first pass (from the first) that writes buffer `output` with the value `wanted` (any
        value when it holds none), C_never when none does until `until`. */
    static juce::int64 firstWrite(BlockTestKit& kit, int output, juce::int64 until, const std::function<void()>& drive,
                                  const std::optional<bool>& wanted = std::nullopt)
    {
        const juce::int64 start = BlockTestKit::now();
        drive();
        for (juce::int64 t = 0; t <= until; t += C_step)
        {
            BlockTestKit::now() = start + t;
            kit.pass();
            if (kit.wasChanged(output) && (! wanted.has_value() || static_cast<bool>(kit.value(output)) == *wanted))
                return t;
        }
        return C_never;
    }
};
} // namespace

TEST_F(BlockTimeParametersTest, AChannelBlocksTimeIsTheIntegerGivenWithoutTheLibrarysRange)
{
    for (const auto& block : C_channelBlocks)
        for (const auto& c : C_timeCases)
        {
            SCOPED_TRACE(std::string(block.name) + " " + (c.written ? "written " : "held ")
                         + (c.text ? c.text->toStdString() : std::string("nothing")));
            std::vector<StartValue> values;
            if (c.written)
                values.push_back({ 0, 255, 2, 0, "5000" });
            else if (c.text)
                values.push_back({ 0, 255, 2, 0, *c.text });
            BlockTestKit kit;
            ASSERT_TRUE(kit.load(simpleBlock(block.objectID, 4, "1", block.pinType, 1, block.pinType, 1, currentValues(values)), 3));
            if (c.written)
            {
                juce::String text = *c.text;
                kit.block(4)->XupdateModuleParamFromNetwork(255, 0, 2, text);
                EXPECT_TRUE(kit.block(4)->XisProcessingNeeded()) << "the write is stored";
            }
            EXPECT_EQ(firstWrite(kit, 3, c.expected + C_step, [&] { kit.write(2, block.input); }), c.expected);
        }
}

TEST_F(BlockTimeParametersTest, ATriggerQueuesPulsesOfTheWidthGiven)
{
    // The first rising edge starts its pulse at once; the pulse ends a width later.
    const std::pair<std::optional<juce::String>, juce::int64> cases[] = {
        { std::nullopt, 200 }, { juce::String("100"), 100 }, { juce::String("90000"), 90000 }
    };
    for (const auto& [text, width] : cases)
    {
        SCOPED_TRACE(text ? text->toStdString() : std::string("nothing"));
        std::vector<StartValue> values;
        if (text)
            values.push_back({ 0, 255, 2, 0, *text });
        BlockTestKit kit;
        ASSERT_TRUE(kit.load(simpleBlock(800106, 6, "2", 17, 2, 17, 1, currentValues(values), true), 4));
        EXPECT_EQ(firstWrite(kit, 4, 0, [&] { kit.write(2, true); }, true), 0);
        // The next search starts at the pulse's start.
        EXPECT_EQ(firstWrite(kit, 4, width + C_step, [] {}, false), width);
    }
}

TEST_F(BlockTimeParametersTest, AStartedTimerPulsesAtTheTriggerTimeGivenAndNeverAtZeroOrBelow)
{
    struct Case
    {
        std::optional<juce::String> text;
        bool written;
        juce::int64 until;
        std::vector<juce::int64> pulses; // the passes that write true
    };
    // A deadline armed at a pass is passed at the first pass strictly later; the pulse's end
    // arms the next one.
    const Case cases[] = {
        { std::nullopt, false, 1000, { 300, 700 } },
        { juce::String("100"), false, 1000, { 200, 500, 800 } },
        { juce::String("0"), false, 2000, {} },
        { juce::String("-200"), false, 2000, {} },
        { juce::String("700000"), false, 700100, { 700100 } },
        { juce::String("100"), true, 1000, { 200, 500, 800 } },
        { juce::String("0"), true, 2000, {} },
        { juce::String("x"), true, 2000, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE((c.written ? "written " : "held ") + (c.text ? c.text->toStdString() : std::string("nothing")));
        std::vector<StartValue> values { { 0, 255, 1, 1, "1" } };
        if (c.written)
            values.push_back({ 0, 255, 2, 0, "5000" });
        else if (c.text)
            values.push_back({ 0, 255, 2, 0, *c.text });
        BlockTestKit kit;
        ASSERT_TRUE(kit.load(blockElement(800105, 6, 1, "NUM_IN=\"1\"" + bufferAttributes(0, 0, 1, 2),
                                          pointElements({}, { 17 }) + currentValues(values)),
                             2));
        if (c.written)
        {
            juce::String text = *c.text;
            kit.block(6)->XupdateModuleParamFromNetwork(255, 0, 2, text);
            EXPECT_TRUE(kit.block(6)->XisProcessingNeeded()) << "the write is stored";
        }
        const juce::int64 start = BlockTestKit::now();
        std::vector<juce::int64> pulses;
        for (juce::int64 t = 0; t <= c.until; t += C_step)
        {
            BlockTestKit::now() = start + t;
            kit.pass();
            if (kit.wasChanged(2) && static_cast<bool>(kit.value(2)))
                pulses.push_back(t);
        }
        EXPECT_THAT(pulses, ElementsAreArray(c.pulses));
    }
}
