// The timed logic blocks on the engine's settable clock: when each edge shows on the output,
// with passes every 100 or 200 ms as the controller makes them, and what becomes of time
// parameters written as no number, 0 or below: the integer of the text, taken as it is.
#include "BlockTestKit.h"

#include "../../core/CapturedLog.h"
#include "modules/XCTLLogicBlocks.h"

#include <gmock/gmock.h>

#include <functional>
#include <map>
#include <thread>

using namespace dravik::test;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;

namespace
{
using Changes = std::vector<std::pair<juce::int64, bool>>;

class LogicTimingBlocksTest : public ModelTest
{
protected:
    ScopedControlEngineObjects objects;
    BlockTestKit kit;
    juce::int64 start = 0;

    /** One channel block (input buffer 2, output buffer 3) with its time parameters. */
    void loadChannelBlock(int objectID, const std::vector<StartValue>& values)
    {
        ASSERT_TRUE(kit.load(simpleBlock(objectID, 6, "1", 17, 1, 17, 1, currentValues(values)), 3));
        start = BlockTestKit::now();
    }

    /** Passes every step ms until start + until; drive(t) may write inputs before the pass at
        t (relative to start). The output's writes, relative to start. */
    Changes run(juce::int64 until, juce::int64 step, int output, const std::map<juce::int64, std::function<void()>>& drive = {})
    {
        Changes changes;
        for (juce::int64 t = BlockTestKit::now() - start; t <= until; t += step)
        {
            BlockTestKit::now() = start + t;
            if (auto it = drive.find(t); it != drive.end())
                it->second();
            kit.pass();
            if (kit.wasChanged(output))
                changes.emplace_back(t, static_cast<bool>(kit.value(output)));
        }
        return changes;
    }

    std::function<void()> level(int buffer, bool value)
    {
        return [this, buffer, value] { kit.write(buffer, value); };
    }
};

TEST_F(LogicTimingBlocksTest, DelayReplaysEachEdgeAfterItsTime)
{
    loadChannelBlock(800104, { { 0, 255, 2, 0, "1000" }, { 0, 255, 3, 0, "1000" } });
    EXPECT_THAT(run(2000, 200, 3, { { 0, level(2, true) }, { 400, level(2, false) } }),
                ElementsAre(Pair(1000, true), Pair(1400, false)));
}

TEST_F(LogicTimingBlocksTest, DelayNeverCancelsAnEdge)
{
    loadChannelBlock(800104, { { 0, 255, 2, 0, "3000" }, { 0, 255, 3, 0, "200" } });
    EXPECT_THAT(run(4000, 200, 3, { { 0, level(2, true) }, { 400, level(2, false) } }),
                ElementsAre(Pair(600, false), Pair(3000, true)));
}

TEST_F(LogicTimingBlocksTest, DelayTimesWrittenAsNoNumberOrBelowZeroReplayAnEdgeInThePassThatSeesIt)
{
    loadChannelBlock(800104, { { 0, 255, 2, 0, "1000" }, { 0, 255, 3, 0, "1000" } });
    juce::String text("soon");
    kit.block(6)->XupdateModuleParamFromNetwork(255, 0, 2, text);
    EXPECT_TRUE(kit.block(6)->XisProcessingNeeded());
    kit.pass();
    // No number: an on-time of 0.
    EXPECT_THAT(run(1400, 100, 3, { { 200, level(2, true) } }), ElementsAre(Pair(200, true)));

    // Negative: the edge is due at once as well, not after the library's lowest time. The
    // write queues the present level again, replayed at once with the on-time of 0.
    text = "-5000";
    kit.block(6)->XupdateModuleParamFromNetwork(255, 0, 3, text);
    const auto fallAt = BlockTestKit::now() - start + 100;
    EXPECT_THAT(run(fallAt + 400, 100, 3, { { fallAt, level(2, false) } }),
                ElementsAre(Pair(fallAt - 100, true), Pair(fallAt, false)));
}

// A channel takes one edge per pass, and passes are at least 100 ms apart: over the longest
// times of the library an edge per pass is held, none dropped, and each is replayed in turn. A
// time beyond that range (written by the daemon) would hold more than a channel keeps: what does
// not fit is dropped, counted and logged once.
TEST_F(LogicTimingBlocksTest, DelayHoldsEveryEdgeItsTimesCanNeedAndBoundsTheRest)
{
    loadChannelBlock(800104, { { 0, 255, 2, 0, "600000" }, { 0, 255, 3, 0, "600000" } });
    auto* delay = kit.block<XCTLLDELAY_CComponent>(6);
    ASSERT_NE(delay, nullptr);
    const int written = 600000 / 100 + 1;
    std::vector<bool> replayed;
    const auto collect = [&] {
        if (kit.wasChanged(3))
            replayed.push_back(static_cast<bool>(kit.value(3)));
    };
    for (int i = 0; i < written; ++i)
    {
        kit.write(2, i % 2 == 0);
        kit.pass();
        collect();
        BlockTestKit::now() += 100;
    }
    EXPECT_EQ(delay->XgetDroppedEdgeCount(), 0);
    for (int i = 0; i < written && static_cast<int>(replayed.size()) < written; ++i)
    {
        kit.pass();
        collect();
        BlockTestKit::now() += 100;
    }
    ASSERT_EQ(replayed.size(), static_cast<size_t>(written));
    for (int i = 0; i < written; ++i)
        ASSERT_EQ(replayed[static_cast<size_t>(i)], i % 2 == 0) << i;

    // Twice the longest time: the channel fills and then drops.
    for (unsigned char param : { 2, 3 })
    {
        juce::String text("1200000");
        delay->XupdateModuleParamFromNetwork(255, 0, param, text);
    }
    const int beyond = XCTLLDELAY_CComponent::C_maxPendingPerChannel + 40;
    const auto lines = capturedLog([&] {
        for (int i = 0; i < beyond; ++i)
        {
            kit.write(2, i % 2 == 0);
            kit.pass();
            BlockTestKit::now() += 100;
        }
    });
    EXPECT_EQ(delay->XgetDroppedEdgeCount(), beyond - XCTLLDELAY_CComponent::C_maxPendingPerChannel);
    EXPECT_EQ(lines.size(), 1u);
}

TEST_F(LogicTimingBlocksTest, TimerPulsesForOnePassAfterEachInterval)
{
    ASSERT_TRUE(kit.load(blockElement(800105, 6, 1, "NUM_IN=\"1\"" + bufferAttributes(0, 0, 1, 2),
                                      pointElements({}, { 17 })
                                          + currentValues({ { 0, 255, 1, 1, "1" }, { 0, 255, 2, 0, "1000" } })),
                         2));
    start = BlockTestKit::now();
    EXPECT_THAT(run(2800, 200, 2), ElementsAre(Pair(1200, true), Pair(1400, false), Pair(2600, true), Pair(2800, false)));

    // Stopped while the pulse is true: the pulse still ends, no further deadline.
    juce::String stop("0");
    kit.block(6)->XupdateModuleParamFromNetwork(255, 0, 1, stop);
    EXPECT_THAT(run(6000, 200, 2), IsEmpty());
}

TEST_F(LogicTimingBlocksTest, TimerWithATriggerTimeOfZeroNeverPulsesUntilATimeIsWritten)
{
    ASSERT_TRUE(kit.load(blockElement(800105, 6, 1, "NUM_IN=\"1\"" + bufferAttributes(0, 0, 1, 2),
                                      pointElements({}, { 17 }) + currentValues({ { 0, 255, 1, 1, "1" }, { 0, 255, 2, 0, "0" } })),
                         2));
    start = BlockTestKit::now();
    EXPECT_THAT(run(2000, 100, 2), IsEmpty());

    // No number is 0 as well, and is stored.
    juce::String text("x");
    kit.block(6)->XupdateModuleParamFromNetwork(255, 0, 2, text);
    EXPECT_TRUE(kit.block(6)->XisProcessingNeeded());
    EXPECT_THAT(run(4000, 100, 2), IsEmpty());
    // A time below the library's lowest step is taken as given.
    text = "150";
    kit.block(6)->XupdateModuleParamFromNetwork(255, 0, 2, text);
    EXPECT_THAT(run(4400, 100, 2), ElementsAre(Pair(4200, true), Pair(4300, false)));
}

TEST_F(LogicTimingBlocksTest, TriggerQueuesOnePulsePerRisingEdge)
{
    ASSERT_TRUE(kit.load(simpleBlock(800106, 6, "2", 17, 2, 17, 1, currentValues({ { 0, 255, 2, 0, "1000" } }), true), 4));
    start = BlockTestKit::now();
    EXPECT_THAT(run(6000, 100, 4,
                    { { 0, [this] { kit.write(2, true); kit.write(3, true); } },
                      { 1500, level(2, false) },
                      { 2500, level(2, true) } }),
                ElementsAre(Pair(0, true), Pair(1000, false), Pair(2000, true), Pair(3000, false), Pair(4000, true),
                            Pair(5000, false)));
}

// An input that rises more often than once per two widths (it may follow a peer) queues pulses
// faster than they play out. The queue holds a bounded number of pulses: the edges beyond it give
// none, counted and logged once, and every pulse it took still plays out in turn.
TEST_F(LogicTimingBlocksTest, TriggerQueueIsBoundedAndCountsAndLogsTheEdgesItDrops)
{
    ASSERT_TRUE(kit.load(simpleBlock(800106, 6, "1", 17, 1, 17, 1, currentValues({ { 0, 255, 2, 0, "200" } }), true), 3));
    auto* trigger = kit.block<XCTLLTRIG__CComponent>(6);
    ASSERT_NE(trigger, nullptr);
    int pulses = 0;
    const auto countPulse = [&] {
        if (kit.wasChanged(3) && static_cast<bool>(kit.value(3)))
            ++pulses;
    };

    // A rising edge every 200 ms, a pulse every 400 ms: the queue grows by one each 400 ms.
    constexpr int C_passes = 5000;
    int edges = 0;
    const auto lines = capturedLog([&] {
        for (int pass = 0; pass < C_passes; ++pass)
        {
            const bool high = pass % 2 == 0;
            edges += high ? 1 : 0;
            kit.write(2, high);
            kit.pass();
            countPulse();
            BlockTestKit::now() += 100;
        }
    });
    const auto dropped = trigger->XgetDroppedPulseCount();
    EXPECT_GT(dropped, 0);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.size(), 1u) << "one line for a run of drops";

    // Quiet input: what waits plays out, one pulse after the other, and no more than the bound.
    const int given = pulses;
    bool noneChanged[4] = {};
    kit.write(2, false);
    for (int pass = 0; pass < 4 * XCTLLTRIG__CComponent::C_maxQueuedPulses + 8 && trigger->XneedToProcessModule(noneChanged);
         ++pass)
    {
        kit.pass();
        countPulse();
        BlockTestKit::now() += 200;
    }
    EXPECT_FALSE(trigger->XneedToProcessModule(noneChanged)) << "the queue has drained";
    EXPECT_LE(pulses - given, XCTLLTRIG__CComponent::C_maxQueuedPulses);
    EXPECT_EQ(pulses, edges - dropped) << "every edge the queue took gave its pulse";
}

TEST_F(LogicTimingBlocksTest, FlickerFilterPassesOnlyStatesThatHold)
{
    loadChannelBlock(800107, { { 0, 255, 2, 0, "1000" } });
    std::map<juce::int64, std::function<void()>> toggles;
    for (juce::int64 t = 0; t < 3000; t += 400)
        toggles[t] = level(2, (t / 400) % 2 == 0);
    EXPECT_THAT(run(3000, 200, 3, toggles), IsEmpty());
}

TEST_F(LogicTimingBlocksTest, FlickerFilterWritesAStateThatReturnedAgain)
{
    loadChannelBlock(800107, { { 0, 255, 2, 0, "1000" } });
    EXPECT_THAT(run(2000, 100, 3, { { 0, level(2, true) } }), ElementsAre(Pair(1000, true)));
    // Out and back within the delay: the unchanged state is written again a delay after the return.
    const auto t = BlockTestKit::now() - start + 100;
    EXPECT_THAT(run(t + 1500, 100, 3, { { t, level(2, false) }, { t + 300, level(2, true) } }),
                ElementsAre(Pair(t + 1300, true)));
}

/** The lock a block holds for its pass, reached as a class derived from the blocks' base may
    reach it. */
struct ModuleLockOf : XCTLModuleComponent
{
    static juce::CriticalSection& of(XCTLModuleComponent& block) { return block.*(&ModuleLockOf::m_moduleLock); }
};

/** The kit's clock, which looks at each reading whether a daemon's write could take the lock
    of the block under test meanwhile (another thread tries it and lets go at once). */
struct LockWatchingClock
{
    static inline juce::CriticalSection* watched = nullptr;
    static inline int readings = 0;
    static inline int readingsWithTheLockFree = 0;

    static juce::int64 read()
    {
        bool free = false;
        std::thread([&free] {
            if (watched->tryEnter())
            {
                free = true;
                watched->exit();
            }
        }).join();
        ++readings;
        readingsWithTheLockFree += free ? 1 : 0;
        return BlockTestKit::now().load();
    }
};

struct TimedBlockCase
{
    const char* name;
    juce::String element;
    int maxBuffer;
};

// A pass reads the clock once, before the block takes its lock: a daemon's write that holds
// the lock meanwhile does not move the time the pass goes by.
TEST_F(LogicTimingBlocksTest, APassReadsTheClockOnceBeforeTheBlockTakesItsLock)
{
    const std::vector<TimedBlockCase> cases {
        { "LDELAY_C", simpleBlock(800104, 6, "1", 17, 1, 17, 1, currentValues({ { 0, 255, 2, 0, "1000" } })), 3 },
        { "LTIMER_C",
          blockElement(800105, 6, 1, "NUM_IN=\"1\"" + bufferAttributes(0, 0, 1, 2),
                       pointElements({}, { 17 }) + currentValues({ { 0, 255, 1, 1, "1" }, { 0, 255, 2, 0, "1000" } })),
          2 },
        { "LTRIG__C", simpleBlock(800106, 6, "1", 17, 1, 17, 1, currentValues({ { 0, 255, 2, 0, "1000" } }), true), 3 },
        { "LFLICK_C", simpleBlock(800107, 6, "1", 17, 1, 17, 1, currentValues({ { 0, 255, 2, 0, "1000" } })), 3 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(kit.load(c.element, c.maxBuffer));
        auto* block = kit.block<XCTLModuleComponent>(6);
        ASSERT_NE(block, nullptr);
        ASSERT_EQ(block->XgetModuleDefinitionName(), c.name);
        LockWatchingClock::watched = &ModuleLockOf::of(*block);
        LockWatchingClock::readings = 0;
        LockWatchingClock::readingsWithTheLockFree = 0;
        XCTLModuleComponent::XsetClockSource(&LockWatchingClock::read);
        if (c.maxBuffer > 2)
            kit.write(2, true);
        kit.pass();
        XCTLModuleComponent::XsetClockSource(nullptr);
        EXPECT_EQ(LockWatchingClock::readings, 1);
        EXPECT_EQ(LockWatchingClock::readingsWithTheLockFree, 1);
    }
}
} // namespace
