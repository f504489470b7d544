// The controller: loading, binding and stopping a schematic, and the thread's cycles and passes
// stepped one cycle at a time.
#include "EngineTestSupport.h"
#include "MessageThreadPauses.h"
#include "OneProcessor.h"

#include "service/XDravikService.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <condition_variable>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace dravik::test;


class ControllerProcessorTest : public EngineTest
{
protected:
    void TearDown() override
    {
        gate.open();
        processor.XstopProcess();
        processor.stopThread(5000);
        EngineTest::TearDown();
    }

    /** Starts the thread and waits for its first cycle. */
    void startStepped()
    {
        processor.XsetCycleWait(gate.wait());
        processor.startThread();
        ASSERT_TRUE(eventually([&] { return processor.XgetCycleCount() == 1; }));
    }
    /** One more cycle; the passes run so far. */
    int step()
    {
        const int before = processor.XgetCycleCount();
        gate.release();
        EXPECT_TRUE(eventually([&] { return processor.XgetCycleCount() == before + 1; }));
        return processor.XgetPassCount();
    }

    CycleGate gate;
    XControllerProcessor processor;
    PassRecorder recorder;
};

TEST_F(ControllerProcessorTest, FirstCycleProcessesEveryBlockThenPassesEverySecondCycle)
{
    const juce::String path = writeSchematic(constantBlock(4, 1, 2) + constantBlock(5, 2, 4), 5);
    ASSERT_TRUE(processor.XstartProcess(path));
    ASSERT_TRUE(processor.XrunProcess());
    processor.XaddParameterListener(&recorder);
    EXPECT_EQ(processor.xgetProcessorState(), OrvaneControllerProcessorState_Running);
    EXPECT_EQ(processor.XgetPassCount(), 0) << "binding starts no pass";

    startStepped();
    EXPECT_EQ(processor.XgetPassCount(), 1);
    auto passes = recorder.taken();
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_EQ(passes[0].size(), 4u) << "every block ran and reported both channels";
    EXPECT_TRUE(processor.XisValid(2));
    EXPECT_TRUE(processor.XisValid(5));

    // No update pending: a pass every second cycle.
    std::vector<int> counts;
    for (int i = 0; i < 6; ++i)
        counts.push_back(step());
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 2, 3, 3, 4}));

    // An update pending in every cycle: a pass in every cycle.
    counts.clear();
    const int base = processor.XgetPassCount();
    for (int i = 0; i < 4; ++i)
    {
        processor.XrequestControllerProcessing();
        counts.push_back(step() - base);
    }
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(recorder.taken().size(), 1u) << "passes without reports tell nobody";
}

TEST_F(ControllerProcessorTest, AWriteFromTheDaemonReachesItsBlockByModuleID)
{
    const juce::String path = writeSchematic(constantBlock(4, 1, 2), 3);
    ASSERT_TRUE(processor.XstartProcess(path));
    ASSERT_TRUE(processor.XrunProcess());
    processor.XaddParameterListener(&recorder);
    startStepped();

    juce::String value("7");
    EXPECT_FALSE(processor.XprocessCTLParameterUpdate(9, 1, 0, 0, value)) << "no block 9";
    EXPECT_TRUE(processor.XprocessCTLParameterUpdate(4, 1, 0, 0, value));
    step();
    step();
    auto passes = recorder.taken();
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_NE(std::find(passes[1].begin(), passes[1].end(), std::make_pair(std::string("/CTL/NCONST_C/4/9/1/0/0"), std::string("7"))),
              passes[1].end());
    EXPECT_FALSE(processor.XprocessCTLParameterUpdate("/CTL/NCONST_C/x/9/1/0/0", value));
    EXPECT_TRUE(processor.XprocessCTLParameterUpdate("/CTL/NCONST_C/4/9/0/0/0", value));
}

namespace
{
/** Holds the first pass that reports in its listener call, under the start lock, until released. */
class HoldingListener : public XControllerProcessorListener
{
public:
    void XModuleParameterUpdated(juce::Array<juce::String*>&, juce::StringArray&) override { held.wait(); }

    Gate held;
};
} // namespace

TEST_F(ControllerProcessorTest, AWriteFromTheDaemonDoesNotWaitForARunningPass)
{
    const juce::String path = writeSchematic(constantBlock(4, 1, 2), 3);
    ASSERT_TRUE(processor.XstartProcess(path));
    ASSERT_TRUE(processor.XrunProcess());
    HoldingListener holding;
    processor.XaddParameterListener(&holding);
    processor.XaddParameterListener(&recorder);
    processor.XsetCycleWait(gate.wait());
    processor.startThread();
    // The first pass reports the constants and stays in its listener call, start lock held.
    ASSERT_TRUE(holding.held.someoneWaits());

    juce::String value("7");
    auto written = std::async(std::launch::async, [&] { return processor.XprocessCTLParameterUpdate(4, 1, 0, 0, value); });
    const bool beside = written.wait_for(scaled(std::chrono::milliseconds(5000))) == std::future_status::ready;
    holding.held.release();
    EXPECT_TRUE(beside) << "the write waited for the pass";
    EXPECT_TRUE(written.get());

    // The block took it: the next pass reports the new value.
    ASSERT_TRUE(eventually([&] { return processor.XgetCycleCount() == 1; }));
    step();
    step();
    const auto passes = recorder.taken();
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_NE(std::find(passes[1].begin(), passes[1].end(), std::make_pair(std::string("/CTL/NCONST_C/4/9/1/0/0"), std::string("7"))),
              passes[1].end());
    processor.XremoveParameterListener(&holding);
}

TEST_F(ControllerProcessorTest, RestartTwiceWithoutRunCleansUpAtOnce)
{
    const juce::String path = writeSchematic(constantBlock(4, 1, 2), 3);
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        // As the daemon's restart command does it: stop, load, bind; no thread.
        auto stopped = std::async(std::launch::async, [&] { return processor.XstopProcess(); });
        ASSERT_EQ(stopped.wait_for(scaled(std::chrono::milliseconds(5000))), std::future_status::ready)
            << "a stop waited for a thread that never ran";
        EXPECT_EQ(processor.xgetProcessorState(), OrvaneControllerProcessorState_Ready);
        ASSERT_TRUE(processor.XstartProcess(path));
        ASSERT_TRUE(processor.XrunProcess());
    }
    EXPECT_EQ(processor.XgetIOBufferCount(), 4);
}

TEST_F(ControllerProcessorTest, ARunRightAfterARestartStartsAThreadOfItsOwn)
{
    const juce::String path = writeSchematic(constantBlock(4, 1, 2), 3);
    ASSERT_TRUE(processor.XstartProcess(path));
    ASSERT_TRUE(processor.XrunProcess());
    processor.XaddParameterListener(&recorder);
    // A thread that has left its cycles stays at its end until it is told to exit or let go,
    // as a thread on a loaded machine may be kept from its last steps.
    struct End
    {
        std::atomic<bool> reached { false };
        std::atomic<bool> letGo { false };
    };
    const auto end = std::make_shared<End>();
    processor.XsetThreadEnd([end](juce::Thread& thread) {
        end->reached = true;
        while (!end->letGo && !thread.threadShouldExit())
            thread.wait(5);
    });
    CycleGate first;
    processor.XsetCycleWait(first.wait());
    processor.startThread();
    ASSERT_TRUE(eventually([&] { return recorder.taken().size() == 1; }));

    // The daemon's restart and run, one after the other, as the message thread takes them.
    auto restarted = std::async(std::launch::async, [&] {
        processor.XstopProcess();
        const bool ended = !processor.isThreadRunning();
        processor.XsetCycleWait(gate.wait());
        const bool loaded = processor.XstartProcess(path) && processor.XrunProcess();
        processor.startThread();
        return ended && loaded;
    });
    first.open();
    ASSERT_TRUE(eventually([&] { return end->reached.load(); }));
    const bool done = restarted.wait_for(scaled(std::chrono::milliseconds(10000))) == std::future_status::ready;
    end->letGo = true;
    ASSERT_TRUE(done) << "the restart did not end";
    EXPECT_TRUE(restarted.get()) << "the stop came back before the thread had ended";
    // The new thread's first pass reports the start values again.
    EXPECT_TRUE(eventually([&] { return recorder.taken().size() == 2; })) << "the run after the restart started no thread";
}

TEST_F(ControllerProcessorTest, AStartThatFailsLeavesNothingLoadedAndTheBindRefuses)
{
    struct Case
    {
        const char* name;
        bool missing;
        juce::String blocks;
        int maxBuffer;
        const char* line;
        const char* cause;
    };
    const char* const invalid = "XControllerProcessor::XstartProcess: Invalid IO buffer. Abort!";
    // The buffer count comes from the uploaded file: a number that is no 16-bit buffer number
    // is refused before any buffer is made, whatever it would cost.
    const Case cases[] = {
        {"buffer equal to the count", false, constantBlock(4, 1, 3), 3, invalid, "XCTLCompilableComponent::XvalidateIOBuffer : Invalid output buffer at point 1"},
        {"no such file", true, {}, 0, "XControllerProcessor::XstartProcess: Error loading in Config file! Abort!", nullptr},
        {"MAX_IO_BUF negative", false, constantBlock(4, 1, 2), -1, invalid,
         "XControlSchematicContainer::XgetIOBufferCount: Invalid MAX_IO_BUF :-1, buffers go from 0 to 65535"},
        {"MAX_IO_BUF below -1", false, constantBlock(4, 1, 2), -2, invalid,
         "XControlSchematicContainer::XgetIOBufferCount: Invalid MAX_IO_BUF :-2, buffers go from 0 to 65535"},
        {"MAX_IO_BUF the largest int", false, constantBlock(4, 1, 2), std::numeric_limits<int>::max(), invalid,
         "XControlSchematicContainer::XgetIOBufferCount: Invalid MAX_IO_BUF :2147483647, buffers go from 0 to 65535"},
        {"MAX_IO_BUF beyond 16 bits", false, {}, 65536, invalid,
         "XControlSchematicContainer::XgetIOBufferCount: Invalid MAX_IO_BUF :65536, buffers go from 0 to 65535"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const juce::String path = c.missing ? juce::String(home.path()) + "/missing.xml" : writeSchematic(c.blocks, c.maxBuffer);
        bool started = true;
        const auto lines = capturedLog([&] { started = processor.XstartProcess(path); });
        EXPECT_FALSE(started);
        EXPECT_TRUE(containsMessage(lines, c.line)) << ::testing::PrintToString(lines);
        if (c.cause != nullptr)
            EXPECT_TRUE(containsMessage(lines, c.cause)) << ::testing::PrintToString(lines);
        EXPECT_EQ(processor.xgetProcessorState(), OrvaneControllerProcessorState_Ready);
        EXPECT_EQ(processor.XgetIOBufferCount(), 0);
        bool bound = true;
        const auto runLines = capturedLog([&] { bound = processor.XrunProcess(); });
        EXPECT_FALSE(bound);
        EXPECT_TRUE(containsMessage(runLines, "In run Process : Not in starting state. operation aborted!"));
    }
}

TEST_F(ControllerProcessorTest, TheBufferCountIsTakenUpToTheHighestBufferNumber)
{
    // Buffers beyond those the blocks use are made all the same, up to the highest 16-bit
    // buffer number.
    const std::pair<juce::String, int> cases[] = {{{}, 0}, {{}, 1}, {constantBlock(4, 1, 2), 3}, {constantBlock(4, 1, 2), 4}, {{}, 65535}};
    for (const auto& [blocks, maxBuffer] : cases)
    {
        SCOPED_TRACE(maxBuffer);
        ASSERT_TRUE(processor.XstartProcess(writeSchematic(blocks, maxBuffer)));
        EXPECT_EQ(processor.XgetIOBufferCount(), maxBuffer + 1);
        EXPECT_TRUE(processor.XstopProcess());
    }
}

TEST_F(ControllerProcessorTest, TheUnconnectedBufferIsNeverValidNorChanged)
{
    // Channel 0 on buffer 2, channel 1 unconnected (buffer 0).
    const juce::String block = blockElement(800300, 4, 1, "NUM_IN=\"2\" OUT_BUF_0=\"2\"",
                                            pointElements({}, {18, 18}) + currentValues({{9, 0, 0, 2, "1.5"}, {9, 1, 0, 2, "2.5"}}));
    const juce::String path = writeSchematic(block, 2);
    ASSERT_TRUE(processor.XstartProcess(path));
    ASSERT_TRUE(processor.XrunProcess());
    processor.XaddParameterListener(&recorder);
    startStepped();
    ASSERT_EQ(processor.XgetPassCount(), 1);
    EXPECT_TRUE(processor.XisValid(2));
    EXPECT_EQ(static_cast<double>(*processor.XgetValue(2)), 1.5);
    EXPECT_FALSE(processor.XisValid(0)) << "the write to the unconnected output was kept";
    EXPECT_TRUE(processor.XgetValue(0)->isInt());
    EXPECT_EQ(static_cast<int>(*processor.XgetValue(0)), 0);
}

TEST_F(ControllerProcessorTest, ASecondBlockWithTheSameModuleIDIsLoggedAndGetsNoWrites)
{
    const juce::String path = writeSchematic(constantBlock(4, 1, 2) + constantBlock(4, 2, 4), 5);
    bool started = false;
    const auto lines = capturedLog([&] { started = processor.XstartProcess(path); });
    ASSERT_TRUE(started) << ::testing::PrintToString(lines);
    EXPECT_TRUE(containsMessage(lines, "XControllerProcessor::XstartProcess: Duplicate module perm ID :4"))
        << ::testing::PrintToString(lines);
    ASSERT_TRUE(processor.XrunProcess());
    startStepped();
    EXPECT_TRUE(processor.XisValid(4)) << "the second block still runs";
    juce::String value("9");
    EXPECT_TRUE(processor.XprocessCTLParameterUpdate(4, 0, 0, 0, value));
    step();
    step();
    EXPECT_EQ(static_cast<double>(*processor.XgetValue(2)), 9.0) << "the first block took the write";
    EXPECT_EQ(static_cast<double>(*processor.XgetValue(4)), 1.5) << "the second did not";
}

TEST_F(ControllerProcessorTest, AnIOModuleWhoseParameterGivesNoProxyKeyStillHasItsDeviceFollowed)
{
    // An own-family parameter of a processor kind without target texts has the proxy key 0:
    // the module gets no proxy, yet the device it addresses is followed like any other.
    const juce::String io = blockElement(
        800001, 12, 1, "NUM_IN=\"1\" UI_MIN=\"0\" UI_MAX=\"100\" DSP_MIN=\"0\" DSP_MAX=\"100\"" + bufferAttributes(0, 0, 1, 2),
        pointElements({18}, {18})
            + "<DSP_CONTROL DSP_TYPE=\"2\" MN=\"Gain\" MID=\"3\" DEVICE_PHYSICAL_ID=\"81985529216486895\" MT=\"0\" C=\"1\" "
              "A=\"0\" P=\"2\"></DSP_CONTROL>");
    ASSERT_TRUE(processor.XstartProcess(writeSchematic(io, 2)));
    ASSERT_TRUE(processor.XrunProcess());
    const auto followed = XDravikService::XgetInstance()->XgetInterestedDeviceList();
    EXPECT_EQ(std::vector<uint64_t>(followed.begin(), followed.end()), std::vector<uint64_t>({81985529216486895ull}));
}

TEST_F(ControllerProcessorTest, AConstantFeedingAStoreBlockReportsTheStoredValueInTheFirstPass)
{
    const juce::String store = blockElement(800604, 12, 2, "NUM_IN=\"1\"" + bufferAttributes(1, 2, 1, 3),
                                            pointElements({18}, {18}));
    const juce::String path = writeSchematic(constantBlock(4, 1, 2, 1) + store, 3);
    ASSERT_TRUE(processor.XstartProcess(path));
    ASSERT_TRUE(processor.XrunProcess());
    processor.XaddParameterListener(&recorder);
    startStepped();

    const auto passes = recorder.taken();
    ASSERT_EQ(passes.size(), 1u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"/CTL/NCONST_C/4/9/0/0/0", "1.5"}, {"/CTL/NSTORE_C/12/9/0/0/0", "1.5"}, {"/CTL/NSTORE_C/12/5/0/0/2", "1.5"}};
    EXPECT_EQ(passes[0], expected);
}

/** Tells the controller's thread to exit when a stop has not come back within a bound: a stop
    that waits for ever would otherwise hang the test instead of failing it. */
class StopBound
{
public:
    explicit StopBound(XControllerProcessor& processor)
        : watcher([this, &processor] {
              std::unique_lock<std::mutex> lock(mutex);
              if (!changed.wait_for(lock, scaled(std::chrono::milliseconds(10000)), [this] { return done; }))
              {
                  exceeded = true;
                  processor.signalThreadShouldExit();
              }
          })
    {
    }
    ~StopBound() { ended(); }
    StopBound(const StopBound&) = delete;
    StopBound& operator=(const StopBound&) = delete;

    /** The stop has come back; whether it took longer than the bound. */
    bool ended()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        changed.notify_all();
        if (watcher.joinable())
            watcher.join();
        return exceeded;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    bool exceeded = false;
    std::thread watcher;
};

// As the daemon's restart and run commands make the engine do it after every netlist, with the
// next restart in the same tick of the channel as the run: the thread is started and stopped
// before it has run at all, on one processor as on the board, where the thread that starts it
// goes on first. The stop must end the thread, never be undone by it.
TEST_F(ControllerProcessorTest, ARunStoppedAtOnceOnOneProcessorEndsItsThread)
{
    const juce::String path = writeSchematic({}, 0);
    const OneProcessor one;
    ASSERT_TRUE(one.ok());
    // A stop that finds the thread not yet at its end waits 100 ms: twenty rounds are enough,
    // the old fault showed within the first two.
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE(round);
        ASSERT_TRUE(processor.XstartProcess(path));
        ASSERT_TRUE(processor.XrunProcess());
        processor.startThread();
        bool stopped = false;
        {
            StopBound bound(processor);
            stopped = processor.XstopProcess();
            ASSERT_FALSE(bound.ended()) << "the stop waited for a thread that had undone it";
        }
        ASSERT_TRUE(stopped);
        ASSERT_FALSE(processor.isThreadRunning());
        ASSERT_EQ(processor.xgetProcessorState(), OrvaneControllerProcessorState_Ready);
        ASSERT_EQ(processor.XgetIOBufferCount(), 0);
    }
}


// The daemon's run command after a shutdown, or after a restart whose load failed: the thread it
// starts clears the stop those left and cycles over an empty processing list, polling and
// passing, until the next stop ends it; the restart after that loads and binds as ever.
TEST_F(ControllerProcessorTest, ARunWithNothingLoadedCyclesUntilTheNextStop)
{
    const juce::String path = writeSchematic(constantBlock(4, 1, 2), 3);
    struct Case
    {
        const char* name;
        std::function<void()> before;
    };
    const Case cases[] = {
        { "after a shutdown",
          [&] {
              ASSERT_TRUE(processor.XstartProcess(path));
              ASSERT_TRUE(processor.XrunProcess());
              processor.XstopProcess();
          } },
        { "after a restart whose load failed",
          [&] {
              processor.XstopProcess();
              EXPECT_FALSE(processor.XstartProcess(juce::String(home.path()) + "/missing.xml"));
              EXPECT_FALSE(processor.XrunProcess());
          } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.before();
        ASSERT_EQ(processor.xgetProcessorState(), OrvaneControllerProcessorState_Ready);
        CycleGate cycles;
        processor.XsetCycleWait(cycles.wait());
        std::vector<LoggedLine> lines;
        const int before = processor.XgetCycleCount();
        lines = capturedLog([&] {
            ASSERT_TRUE(processor.XstartControllerThread());
            ASSERT_TRUE(eventually([&] { return processor.XgetCycleCount() == before + 1; }));
            const int passes = processor.XgetPassCount();
            for (int i = 0; i < 3; ++i)
                cycles.release();
            ASSERT_TRUE(eventually([&] { return processor.XgetCycleCount() == before + 4; }));
            EXPECT_TRUE(processor.isThreadRunning());
            EXPECT_EQ(processor.xgetProcessorState(), OrvaneControllerProcessorState_Running);
            EXPECT_GE(processor.XgetPassCount(), passes + 1) << "the passes go over the empty list";
            // A second run command while the thread runs: it keeps running.
            EXPECT_FALSE(processor.XstartControllerThread());
        });
        EXPECT_TRUE(containsMessage(lines, "Polling input data....")) << ::testing::PrintToString(lines);

        cycles.open();
        auto stopped = std::async(std::launch::async, [&] { return processor.XstopProcess(); });
        ASSERT_EQ(stopped.wait_for(scaled(std::chrono::milliseconds(10000))), std::future_status::ready);
        EXPECT_FALSE(processor.isThreadRunning());
        EXPECT_EQ(processor.xgetProcessorState(), OrvaneControllerProcessorState_Ready);
        processor.XsetCycleWait(gate.wait());
        ASSERT_TRUE(processor.XstartProcess(path));
        ASSERT_TRUE(processor.XrunProcess());
        processor.XstopProcess();
    }
}

// The run command's thread, stopped at once on one processor before it has taken a step: with a
// schematic bound (the restart in the same tick as the run) and with nothing loaded (a shutdown
// right after the run). The stop ends the thread and comes back; with nothing loaded it waits
// for the thread, which would otherwise set its state after the stop, and the next start would
// wait for ever for state 0.
TEST_F(ControllerProcessorTest, ARunCommandStoppedAtOnceOnOneProcessorEndsItsThread)
{
    const juce::String path = writeSchematic({}, 0);
    const OneProcessor one;
    ASSERT_TRUE(one.ok());
    for (const bool loaded : { true, false })
        for (int round = 0; round < 20; ++round)
        {
            SCOPED_TRACE(testing::Message() << (loaded ? "bound, " : "nothing loaded, ") << "round " << round);
            if (loaded)
            {
                ASSERT_TRUE(processor.XstartProcess(path));
                ASSERT_TRUE(processor.XrunProcess());
            }
            ASSERT_TRUE(processor.XstartControllerThread());
            bool stopped = false;
            {
                StopBound bound(processor);
                stopped = processor.XstopProcess();
                ASSERT_FALSE(bound.ended()) << "the stop waited for a thread that had undone it";
            }
            ASSERT_TRUE(stopped);
            ASSERT_FALSE(processor.isThreadRunning()) << "the stop left the thread running";
            ASSERT_EQ(processor.xgetProcessorState(), OrvaneControllerProcessorState_Ready);
            auto started = std::async(std::launch::async, [&] { return processor.XstartProcess(path); });
            ASSERT_EQ(started.wait_for(scaled(std::chrono::milliseconds(10000))), std::future_status::ready)
                << "the next start waited for ever";
            ASSERT_TRUE(started.get());
            processor.XstopProcess();
        }
}

// The empty schematic loaded and stopped at once, by a thread other than the message thread, on
// one processor whose message thread is taken off it at any instant (MessageThreadPauses). The
// stop cleans up holding the message thread, and with nothing to clean it releases that hold at
// once: the message thread must never still be handing it over then. It was, now and then: it
// wrote into the released lock on the stopping thread's stack (in the address build a use of the
// stop's returned frame; without that check it overwrote what lay there by then, the next stop's
// lock, which then waited for ever, or a mutex, whose check then failed).
TEST_F(ControllerProcessorTest, AStartStoppedAtOnceOffTheMessageThreadOnOneProcessorLeavesNothingBehind)
{
    const juce::String path = writeSchematic({}, 0);
    const OneProcessor one;
    ASSERT_TRUE(one.ok());
    const MessageThreadPauses pauses;
    ASSERT_TRUE(pauses.ok());
    // The old fault showed in three runs out of four of 5000 rounds.
    for (int round = 0; round < 10000; ++round)
    {
        SCOPED_TRACE(round);
        ASSERT_TRUE(processor.XstartProcess(path));
        ASSERT_EQ(processor.xgetProcessorState(), OrvaneControllerProcessorState_Starting);
        ASSERT_TRUE(processor.XstopProcess());
        ASSERT_EQ(processor.xgetProcessorState(), OrvaneControllerProcessorState_Ready);
    }
}
