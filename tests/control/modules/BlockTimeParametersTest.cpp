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
constexpr juce::int64 C_watched = 6000; // how long the daemon's times are watched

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

namespace
{
/** A time as the daemon writes it and the integer the blocks take from it: leading blanks
    skipped, an optional sign, the digits up to the first other character, kept to 32 bits. */
struct DaemonTime
{
    const char* text;
    juce::int64 ms;
};

const DaemonTime C_daemonTimes[] = {
    { "1e3", 1 },           // no exponent: the digits before the "e"
    { "+200", 200 },        // a sign
    { "  300", 300 },       // leading blanks
    { "250.9", 250 },       // no fraction
    { "4294967496", 200 },  // 2^32 + 200 wraps to 200
    { "21474836470", -10 }, // wraps to a negative time
    { "-300", -300 },
    // At the ends of the int range and beyond them, as JUCE's reading gives them.
    { "2147483647", 2147483647 },
    { "-2147483648", -2147483647LL - 1 },
    { "2147483648", -2147483647LL - 1 },
    { "-2147483649", 2147483647 },
    { "99999999999", 1215752191 },
    { "-99999999999", -1215752191 },
    { "99999999999999999999", -1 },
    { "-99999999999999999999", 0 },
};

/** The first pass at or after a time, on passes every C_step ms from 0. */
juce::int64 firstPassAtOrAfter(juce::int64 ms)
{
    return ms <= 0 ? 0 : (ms + C_step - 1) / C_step * C_step;
}
} // namespace

TEST_F(BlockTimeParametersTest, ATimeTheDaemonWritesIsTheTextsIntegerValueInEveryTimedBlock)
{
    // Each block holds 5000 ms in the schematic and is given the daemon's text before its
    // first pass; what it then does shows the time it took.
    struct TimedParameter
    {
        const char* name;
        int componentID;
        juce::String element;
        int maxBuffer;
        int param;
        /** The first pass that shows the time, from where the time starts; C_never for none. */
        std::function<juce::int64(BlockTestKit&)> observe;
        std::function<juce::int64(juce::int64)> expected;
    };
    const std::vector<StartValue> held { { 0, 255, 2, 0, "5000" }, { 0, 255, 3, 0, "5000" } };
    std::vector<TimedParameter> parameters;
    for (const auto& block : C_channelBlocks)
        parameters.push_back({ block.name, 4,
                               simpleBlock(block.objectID, 4, "1", block.pinType, 1, block.pinType, 1, currentValues(held)), 3, 2,
                               [input = block.input](BlockTestKit& kit) {
                                   return firstWrite(kit, 3, C_watched, [&] { kit.write(2, input); });
                               },
                               firstPassAtOrAfter });
    // The edge delay's off-time: the output first follows a rising edge at once, then the
    // falling one after the time written.
    parameters.push_back({ "LDELAY_C off-time", 4,
                           simpleBlock(800104, 4, "1", 17, 1, 17, 1, currentValues({ { 0, 255, 2, 0, "0" }, { 0, 255, 3, 0, "5000" } })),
                           3, 3,
                           [](BlockTestKit& kit) {
                               kit.write(2, true);
                               kit.pass();
                               EXPECT_TRUE(kit.wasChanged(3) && static_cast<bool>(kit.value(3)));
                               return firstWrite(kit, 3, C_watched, [&] { kit.write(2, false); }, false);
                           },
                           firstPassAtOrAfter });
    // The trigger queue's pulse ends a width after the edge; a width of 0 or below never ends.
    // A pulse that ends within the passes watched started at once (a width beyond the clock's
    // reading waits for the last fall, 0 at start, plus the width: beyond them too).
    parameters.push_back({ "LTRIG__C", 6, simpleBlock(800106, 6, "2", 17, 2, 17, 1, currentValues(held), true), 4, 2,
                           [](BlockTestKit& kit) {
                               const juce::int64 rise = firstWrite(kit, 4, 0, [&] { kit.write(2, true); }, true);
                               const juce::int64 fall = firstWrite(kit, 4, C_watched, [] {}, false);
                               if (fall != C_never)
                                   EXPECT_EQ(rise, 0);
                               return fall;
                           },
                           [](juce::int64 ms) { return ms <= 0 ? C_never : firstPassAtOrAfter(ms); } });
    // The started timer pulses at the first pass strictly after the time; 0 or below never.
    parameters.push_back({ "LTIMER_C", 6,
                           blockElement(800105, 6, 1, "NUM_IN=\"1\"" + bufferAttributes(0, 0, 1, 2),
                                        pointElements({}, { 17 }) + currentValues({ { 0, 255, 1, 1, "1" }, { 0, 255, 2, 0, "5000" } })),
                           2, 2, [](BlockTestKit& kit) { return firstWrite(kit, 2, C_watched, [] {}, true); },
                           [](juce::int64 ms) { return ms <= 0 ? C_never : (ms / C_step + 1) * C_step; } });

    for (const auto& parameter : parameters)
        for (const auto& time : C_daemonTimes)
        {
            SCOPED_TRACE(std::string(parameter.name) + " \"" + time.text + "\"");
            BlockTestKit kit;
            ASSERT_TRUE(kit.load(parameter.element, parameter.maxBuffer));
            juce::String text(time.text);
            kit.block(parameter.componentID)->XupdateModuleParamFromNetwork(255, 0, static_cast<unsigned char>(parameter.param), text);
            // A time beyond the passes watched shows as none in them.
            const juce::int64 expected = parameter.expected(time.ms);
            EXPECT_EQ(parameter.observe(kit), expected > C_watched ? C_never : expected);
        }
}
