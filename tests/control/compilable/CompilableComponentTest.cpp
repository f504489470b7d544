// The compilable module: hop sequencing, IO-buffer assignment and release, the shared
// allocators of a compile, value sets in the module's XML, link loops.
#include "../model/ConnectivityTestSupport.h"

#include "compilable/XCompilableComponent.h"
#include "compilable/XCompilableIO.h"
#include "compilable/XCompilableObjects.h"
#include "compilable/XDSPModuleComponent.h"
#include "identity/XIOBufferID.h"
#include "modules/XCTLModuleComponent.h"

#include <gmock/gmock.h>

#include <atomic>
#include <thread>

using namespace dravik::test;
using testing::ElementsAre;

namespace
{
constexpr OrvaneObjectID C_dspBlockID = 7100201;     // audio points, one group each side
constexpr OrvaneObjectID C_ctlBlockID = 7100202;     // numeric points, one group each side
constexpr OrvaneObjectID C_ctlFeedbackID = 7100203;  // the same as a feedback block

// These two add nothing of their own: they give the DSP and the control base class a concrete type
// that the object factory can create under the test IDs.
class XTestDSPBlock : public XDSPModuleComponent {};
class XTestCTLBlock : public XCTLCompilableComponent {};
// A control block of the feedback kind, needed for the loop test. Its post-processing runs the
// ordinary control step, named with its class so that the call goes straight to that
// implementation.
class XTestCTLFeedback : public XCTLFeedbackModuleComponent
{
public:
    void XpostProcessControlModule(juce::var** values, bool* valid, bool* changed, int count,
                                   juce::Array<juce::String*>& reportTargets, juce::StringArray& reportValues) override
    {
        XCTLModuleComponent::XprocessControlModule(values, valid, changed, count, reportTargets, reportValues);
    }
};

/** The compile initialisation of a module and of its points. */
void initialise(XCompilableComponent* module)
{
    // The module's own state is reset before that of its points. Both are needed before a compile,
    // since hop counts must start as unknown (-1) for a module to tell which inputs have not
    // reported yet.
    module->XresetCompileState();
    for (int i = 0; i < module->XgetNumberOfInputConnection(); ++i)
        dynamic_cast<XCompilableIO*>(module->XgetInputPoint(i))->XcompileInitialization();
    for (int i = 0; i < module->XgetNumberOfOutputConnection(); ++i)
        dynamic_cast<XCompilableIO*>(module->XgetOutputPoint(i))->XcompileInitialization();
}

/** Runs a compile as the schematic compilers do: initialisation, hop waves, placement level
    by level, then buffers level by level. Between levels, afterLevel sees the state. */
struct TestCompile
{
    // Both allocators start at 0 and serve all levels of one run. The two highest values below are
    // passed by reference to each assignment, and the tests read them after the run.
    XUniqueDravikAudioIOBufferID audio { 0 };
    XUniqueDravikLogicIOBufferID logic { 0 };
    unsigned short highestAudio = 0;
    unsigned short highestLogic = 0;

    bool run(const std::vector<XCompilableComponent*>& modules, const std::function<void(int)>& afterLevel = {})
    {
        // Makes the two allocators the shared ones for the whole of run. It has to outlive the
        // last buffer assignment, because its end clears the shared pointers and lets a waiting
        // compile in.
        XCompilableComponent::XCompileEnvironment environment(&audio, &logic);
        for (auto* module : modules)
            initialise(module);

        bool all = false;
        // A pass starts at the modules without connected inputs and succeeds only if all of them
        // report success. With two sources feeding one module, the first source fails in pass one
        // because the second has not delivered its hop yet; pass two then succeeds for both. The
        // limit of one pass more than there are modules ends the loop when a compile cannot
        // finish.
        for (size_t pass = 0; pass <= modules.size() && ! all; ++pass)
        {
            all = true;
            // The compile call stands before the "&& all", so a failed module earlier in the pass
            // does not stop the later ones from sending their hops.
            for (auto* module : modules)
                if (module->XisSource() || module->XhasNoInputConnection())
                    all = module->XcompileObject() && all;
        }
        // Without all hop counts there is no valid level order, so the run stops before a module
        // is placed or given a buffer.
        if (! all)
            return false;

        int levels = 0;
        for (auto* module : modules)
            levels = std::max(levels, module->XgetComponentOutputHopCount());
        // Placement has to come before the buffer loop: a module that reaches its level without
        // this mark logs an error and gets no buffer.
        for (int level = 1; level <= levels; ++level)
            for (auto* module : modules)
                if (module->XgetComponentOutputHopCount() == level)
                    module->XmarkReadyForAssignment();
        for (int level = 1; level <= levels; ++level)
        {
            // All modules are offered each level and a module ignores a level that is not its own.
            // Going upward means an input's buffer is known before the module that reads it is
            // reached, and buffers freed at a lower level can be used again higher up.
            for (auto* module : modules)
                module->XassignIOBuffer(level, highestAudio, highestLogic);
            // Called once per level, after all modules have seen it, so a test can sample when
            // buffers are held and released.
            if (afterLevel)
                afterLevel(level);
        }
        return true;
    }
};

// Gives null when there is no point at the index, as for input 0 of a block made with no inputs.
XCompilableIO* in(XCompilableComponent* module, int index)
{
    return dynamic_cast<XCompilableIO*>(module->XgetInputPoint(index));
}

XCompilableIO* out(XCompilableComponent* module, int index)
{
    return dynamic_cast<XCompilableIO*>(module->XgetOutputPoint(index));
}

class CompilableComponentTest : public ConnectivityTest
{
protected:
    // The library's own classes are registered before the test rows are added. The rows member is
    // already built here, since members are initialised before the constructor body runs.
    CompilableComponentTest()
    {
        XregisterCompilableObjects();
        EXPECT_TRUE(XObjectFactory::XaddRows(rows));
    }
    // Takes the same rows out again, so that the next test's fixture can add them anew.
    ~CompilableComponentTest() override { XObjectFactory::XremoveRows(rows); }

    /** A block of the document with the group counts given. */
    template <class Block>
    Block* module(OrvaneObjectID id, int inputs, int outputs)
    {
        // The test definitions give each group one point, so the group counts passed here are also
        // the numbers of input and output points, and the point index equals the group index.
        auto* block = addBlock<Block>(id);
        EXPECT_TRUE(block->XsetNumberOfInGroup(inputs));
        EXPECT_TRUE(block->XsetNumberOfOutGroup(outputs));
        return block;
    }
    XTestCTLBlock* ctl(int inputs, int outputs) { return module<XTestCTLBlock>(C_ctlBlockID, inputs, outputs); }
    XTestDSPBlock* dsp(int inputs, int outputs) { return module<XTestDSPBlock>(C_dspBlockID, inputs, outputs); }

    // The IDs here must match those of the three definitions below, because a block is created by
    // its row but gets its points from its definition.
    std::vector<XObjectFactoryRow> rows { XObjectFactory::XclassRow<XTestDSPBlock>(C_dspBlockID, C_dspBlockID),
                                          XObjectFactory::XclassRow<XTestCTLBlock>(C_ctlBlockID, C_ctlBlockID),
                                          XObjectFactory::XclassRow<XTestCTLFeedback>(C_ctlFeedbackID, C_ctlFeedbackID) };
    ScopedBlockDefinition dspDefinition { C_dspBlockID, "G_1_T_0_IN=\"1\" G_2_T_0_OUT=\"1\" IN_1_TO_64=\"TRUE\" OUT_1_TO_64=\"TRUE\"" };
    ScopedBlockDefinition ctlDefinition { C_ctlBlockID, "G_1_T_18_IN=\"1\" G_2_T_18_OUT=\"1\" IN_1_TO_64=\"TRUE\" OUT_1_TO_64=\"TRUE\"" };
    ScopedBlockDefinition feedbackDefinition { C_ctlFeedbackID, "G_1_T_18_IN=\"1\" G_2_T_18_OUT=\"1\" IN_1_TO_64=\"TRUE\" OUT_1_TO_64=\"TRUE\"" };
};
} // namespace

// The hop count is the highest input hop plus one, not the number of inputs or the shortest way.
// The source is 1, the chain then counts 2, 3, 4, 5, and the target with inputs 2 and 5 gets 6.
TEST_F(CompilableComponentTest, AModuleIsOneHopAboveItsHighestInput)
{
    // source -> a1 -> a2 -> a3 -> a4; target takes a1 (hop 2) and a4 (hop 5).
    auto* source = ctl(0, 1);
    std::vector<XCompilableComponent*> chain { source };
    for (int i = 0; i < 4; ++i)
    {
        chain.push_back(ctl(1, 1));
        // The new block has just been pushed, so the one before it sits at size minus two.
        connect(chain[chain.size() - 2], 0, chain.back(), 0);
    }
    auto* target = ctl(2, 1);
    connect(chain[1], 0, target, 0);
    connect(chain[4], 0, target, 1);
    chain.push_back(target);

    TestCompile compile;
    ASSERT_TRUE(compile.run(chain));
    EXPECT_EQ(source->XgetComponentOutputHopCount(), 1);
    EXPECT_EQ(chain[4]->XgetComponentOutputHopCount(), 5);
    EXPECT_EQ(target->XgetComponentOutputHopCount(), 6);

    // With one input still unknown the module does not compile and tells its outputs nothing.
    auto* waiting = ctl(2, 1);
    auto* after = ctl(1, 1);
    connect(chain[1], 0, waiting, 0);
    connect(chain[2], 0, waiting, 1);
    connect(waiting, 0, after, 0);
    // Only this module is initialised and its input hops are set by hand, so the wait can be seen
    // step by step. After the first hop, 2, it refuses and keeps -1; after the second, 3, it
    // compiles to max(2, 3) + 1 = 4.
    initialise(waiting);
    waiting->XsetComponentInputHopCount(0, 2);
    EXPECT_FALSE(waiting->XcompileObject());
    EXPECT_EQ(waiting->XgetComponentOutputHopCount(), -1);
    EXPECT_EQ(out(waiting, 0)->XgetHopCount(), -1);
    waiting->XsetComponentInputHopCount(1, 3);
    EXPECT_TRUE(waiting->XcompileObject());
    EXPECT_EQ(waiting->XgetComponentOutputHopCount(), 4);
}

// Buffers 0 and 1 stand for unconnected inputs and unconnected outputs, so the first buffer a
// connected output can get is 2. The input at the far end of the link carries the same number as
// the output that feeds it.
TEST_F(CompilableComponentTest, AControlBlockTakesTheEmptyPinsAndTheFirstFreeBufferForItsConnectedOutput)
{
    auto* first = ctl(1, 2);
    auto* second = ctl(1, 1);
    connect(first, 0, second, 0);

    TestCompile compile;
    ASSERT_TRUE(compile.run({ first, second }));
    EXPECT_EQ(in(first, 0)->XgetPointIOBuffer(), 0);
    EXPECT_EQ(out(first, 0)->XgetPointIOBuffer(), 2);
    EXPECT_EQ(out(first, 1)->XgetPointIOBuffer(), 1);
    EXPECT_EQ(in(second, 0)->XgetPointIOBuffer(), 2);
    EXPECT_EQ(out(second, 0)->XgetPointIOBuffer(), 1);
    // Numeric points draw on the logic allocator alone: its highest buffer is 2, while the audio
    // value stays where it started.
    EXPECT_EQ(compile.highestLogic, 2);
    EXPECT_EQ(compile.highestAudio, 0);
}

// The block feeding two levels is the case that matters: a is read by b at level 3 and by c at
// level 4. Freeing its buffer after the first reader would let another output overwrite data that
// c still needs.
TEST_F(CompilableComponentTest, AnOutputBufferIsFreedOnlyWhenEveryLinkIsReleasedAndThenReused)
{
    // source(1) -> a(2) -> b(3) -> c(4) -> d(5) => e(6); a also feeds c; d has two outputs.
    auto* source = dsp(0, 1);
    auto* a = dsp(1, 1);
    auto* b = dsp(1, 1);
    auto* c = dsp(2, 1);
    auto* d = dsp(1, 2);
    auto* e = dsp(2, 1);
    connect(source, 0, a, 0);
    connect(a, 0, b, 0);
    connect(b, 0, c, 0);
    connect(a, 0, c, 1);
    connect(c, 0, d, 0);
    connect(d, 0, e, 0);
    connect(d, 1, e, 1);

    std::vector<bool> aReleased;
    TestCompile compile;
    // Takes one sample after each of the six levels. At level 1 the point has no buffer yet and
    // counts as released; at 2 it gets one; at 3 only b has let go; at 4 c lets go as well.
    ASSERT_TRUE(compile.run({ source, a, b, c, d, e }, [&](int) { aReleased.push_back(out(a, 0)->XisPointIOBufferReleased()); }));

    EXPECT_EQ(c->XgetComponentOutputHopCount(), 4);
    EXPECT_THAT(aReleased, ElementsAre(true, false, false, true, true, true)); // held from level 2 until 4
    const unsigned short aBuffer = out(a, 0)->XgetPointIOBuffer();
    EXPECT_EQ(in(c, 1)->XgetPointIOBuffer(), aBuffer);
    // While b and c run, a's buffer is still being read, so neither may write its output there.
    EXPECT_NE(out(b, 0)->XgetPointIOBuffer(), aBuffer);
    EXPECT_NE(out(c, 0)->XgetPointIOBuffer(), aBuffer);
    // d needs two buffers at level 5, after a's buffer came free at level 4, so one of them must
    // be the reused one. Which output gets it is left open.
    EXPECT_TRUE(out(d, 0)->XgetPointIOBuffer() == aBuffer || out(d, 1)->XgetPointIOBuffer() == aBuffer);
    EXPECT_EQ(in(source, 0), nullptr);
}

TEST_F(CompilableComponentTest, BufferAssignmentWaitsForTheModulesLevelAndPlacement)
{
    // The block has no links, so it compiles to level 1.
    auto* block = ctl(1, 1);
    XUniqueDravikAudioIOBufferID audio(0);
    XUniqueDravikLogicIOBufferID logic(0);
    XCompilableComponent::XCompileEnvironment environment(&audio, &logic);
    // The mark for assignment is left out on purpose. Level 2 is not the block's level, so the
    // call passes silently; at level 1 the missing mark is reported and the output keeps the "no
    // buffer" value.
    block->XresetCompileState();
    block->XcompileObject();

    unsigned short highestAudio = 0, highestLogic = 0;
    auto lines = capturedLog([&] { block->XassignIOBuffer(2, highestAudio, highestLogic); });
    EXPECT_TRUE(lines.empty());
    lines = capturedLog([&] { block->XassignIOBuffer(1, highestAudio, highestLogic); });
    EXPECT_THAT(lines, ElementsAre(errorLine("XCompilableComponent::XassignIOBuffer: Module not ready for assignment")));
    EXPECT_EQ(out(block, 0)->XgetPointIOBuffer(), XCompilableIO::C_noBuffer);
}

TEST_F(CompilableComponentTest, InputsByIndexMustExistAndBeConnected)
{
    auto* from = ctl(0, 1);
    auto* to = ctl(2, 1);
    connect(from, 0, to, 1);
    // Clears the connected input first, so that the 4 read at the end can only come from the
    // setter.
    in(to, 1)->XcompileInitialization();

    // Index 2 lies past the two inputs, while index 0 exists but has no link. Both setters refuse
    // them with the same text after their own name.
    const std::pair<int, std::string> cases[] = { { 2, "Invalid Input point index!" },
                                                  { 0, "Invalid Input point or non connected input point!" } };
    for (const auto& [index, text] : cases)
    {
        auto lines = capturedLog([&, index = index] { to->XsetComponentInputHopCount(index, 4); });
        EXPECT_THAT(lines, ElementsAre(errorLine("XCompilableComponent::XsetComponentInputHopCount: " + text)));
        lines = capturedLog([&, index = index] { to->XsetComponentInputIOBuffer(index, 4); });
        EXPECT_THAT(lines, ElementsAre(errorLine("XCompilableComponent::XsetComponentInputIOBuffer: " + text)));
    }
    to->XsetComponentInputHopCount(1, 4);
    EXPECT_EQ(in(to, 1)->XgetInputHopCount(), 4);
}

TEST_F(CompilableComponentTest, ASecondCompileWaitsUntilTheFirstLetsTheAllocatorsGo)
{
    XUniqueDravikAudioIOBufferID audioA(0), audioB(0);
    XUniqueDravikLogicIOBufferID logicA(0), logicB(0);
    // Both values are written by the second thread and read by this one, so they are atomic.
    std::atomic<bool> secondEntered { false };
    std::atomic<XUniqueAudioIOBufferID*> secondSaw { nullptr };
    // Declared outside the inner block because it can be joined only after the first environment
    // has ended. A join inside would wait forever, as the second thread is waiting for that very
    // end.
    std::thread second;
    {
        XCompilableComponent::XCompileEnvironment first(&audioA, &logicA);
        second = std::thread([&] {
            XCompilableComponent::XCompileEnvironment environment(&audioB, &logicB);
            secondEntered = true;
            secondSaw = XCompilableComponent::C_audioIOBufferSequencePtr;
        });
        // Waits until the second compile is counted as waiting. It also stops if that compile gets
        // in wrongly, so that such a failure is reported by the check below instead of hanging the
        // test.
        while (XCompilableComponent::XgetWaitingCompileCount() == 0 && ! secondEntered)
            std::this_thread::yield();
        EXPECT_FALSE(secondEntered);
        EXPECT_EQ(XCompilableComponent::C_audioIOBufferSequencePtr, &audioA);
    }
    // After the join, the second thread's environment has ended too. What it saw while it ran was
    // its own allocator, and with no compile left the shared pointers are null.
    second.join();
    EXPECT_TRUE(secondEntered);
    EXPECT_EQ(secondSaw.load(), &audioB);
    EXPECT_EQ(XCompilableComponent::C_audioIOBufferSequencePtr, nullptr);
    EXPECT_EQ(XCompilableComponent::C_logicIOBufferSequencePtr, nullptr);
}

TEST_F(CompilableComponentTest, ValueSetsLoadIntoCurrentValuesAndSlotsByPlatform)
{
    // Slot 70 is the one whose meaning depends on the platform. Slot 5 appears twice to show that
    // the later set replaces the earlier one as a whole: parameter 2 is defined afterwards and
    // parameter 1 is not.
    const std::string presets = R"(<PRESET DEF_ID="230000" ID="70"><DSP_V MT="1" C="255" P="7" V="12"/></PRESET>
        <PRESET DEF_ID="230000" ID="3"><DSP_V P="1" V="1"/></PRESET>
        <PRESET DEF_ID="230000" ID="5"><DSP_V P="1" V="1"/></PRESET>
        <PRESET DEF_ID="230000" ID="5"><DSP_V P="2" V="2"/></PRESET>)";

    for (const int platform : { 0, 1 })
    {
        auto block = make<XTestDSPBlock>(C_dspBlockID);
        const auto element = parsed("<COMPONENT DSP_TYPE=\"" + std::to_string(platform) + "\">" + presets + "</COMPONENT>");
        ASSERT_TRUE(block->XloadXML(element.get())) << platform;
        EXPECT_EQ(block->XgetDSPDeviceType(), platform);
        ASSERT_NE(block->XgetPreset(3), nullptr);
        ASSERT_NE(block->XgetPreset(5), nullptr);
        EXPECT_TRUE(block->XgetPreset(5)->XhasValueDefined(0, 0, 0, 2));
        EXPECT_FALSE(block->XgetPreset(5)->XhasValueDefined(0, 0, 0, 1));
        juce::var value;
        // On platform 0 the set with ID 70 becomes the current values and is renumbered to 1000,
        // so slot 70 itself stays empty. On platform 1 it remains an ordinary slot and there is no
        // current value to find.
        if (platform == 0)
        {
            ASSERT_NE(block->XgetCurrentValues(), nullptr);
            EXPECT_EQ(block->XgetCurrentValues()->XgetPresetID(), 1000);
            // The first, second and fourth arguments match the MT, C and P attributes of the set.
            // The third has no attribute in the XML and is 0.
            EXPECT_TRUE(block->XgetCurrentValue(1, 255, 0, 7, value));
            EXPECT_EQ(value, juce::var(12));
            EXPECT_EQ(block->XgetPreset(70), nullptr);
        }
        else
        {
            EXPECT_NE(block->XgetPreset(70), nullptr);
            EXPECT_FALSE(block->XgetCurrentValue(1, 255, 0, 7, value));
        }
    }
}

TEST_F(CompilableComponentTest, AValueSetTheModuleCannotTakeFailsTheLoadWhereItStands)
{
    // The sets are read in document order: what comes before the bad one is taken (the
    // attributes, the current values, slot 7), what comes after it is not (slot 8).
    const std::pair<std::string, std::string> cases[] = {
        { R"(<PRESET ID="200"/>)", "XCompilableComponent->XloadXML: Invalid Preset id:200" },
        { R"(<PRESET ID="999"><DSP_V P="1" V="7"/></PRESET>)", "XCompilableComponent->XloadXML: Invalid Preset id:999" },
    };
    for (const auto& [bad, line] : cases)
    {
        auto block = make<XTestDSPBlock>(C_dspBlockID);
        // A good load comes first, so that the failing one has something to replace (value 5 in
        // the current values) and something to leave alone (slot 4).
        auto good = parsed(R"(<COMPONENT><PRESET ID="1000"><DSP_V P="1" V="5"/></PRESET><PRESET ID="4"/></COMPONENT>)");
        ASSERT_TRUE(block->XloadXML(good.get()));
        auto* current = block->XgetCurrentValues();
        auto* four = block->XgetPreset(4);

        // Traced in order: NUM_IN and DSP_TYPE are taken, the current value goes from 5 to 6, slot
        // 7 is filled, the bad ID stops the load, and slot 8 is not reached. Nothing is rolled
        // back, so a caller that gets false holds a partly loaded module.
        const auto element = parsed(R"(<COMPONENT NUM_IN="1" DSP_TYPE="1"><PRESET ID="1000"><DSP_V P="1" V="6"/></PRESET>)"
                                    R"(<PRESET ID="7"><DSP_V P="2" V="3"/></PRESET>)" + bad + R"(<PRESET ID="8"/></COMPONENT>)");
        // Starts as true, so the false checked below must come from the load.
        bool loaded = true;
        const auto lines = capturedLog([&] { loaded = block->XloadXML(element.get()); });
        EXPECT_FALSE(loaded) << bad;
        EXPECT_THAT(lines, ElementsAre(errorLine(line))) << bad;
        EXPECT_EQ(block->XgetNumberOfInGroup(), 1) << bad;
        EXPECT_EQ(static_cast<int>(block->XgetDSPDeviceType()), 1) << bad;
        ASSERT_NE(block->XgetCurrentValues(), nullptr) << bad;
        EXPECT_NE(block->XgetCurrentValues(), current) << bad;
        juce::var value;
        EXPECT_TRUE(block->XgetCurrentValue(0, 0, 0, 1, value));
        EXPECT_EQ(value, juce::var(6)) << bad;
        ASSERT_NE(block->XgetPreset(7), nullptr) << bad;
        EXPECT_TRUE(block->XgetPreset(7)->XhasValueDefined(0, 0, 0, 2)) << bad;
        EXPECT_EQ(block->XgetPreset(8), nullptr) << bad;
        // The same object is expected here, not an equal copy: a load touches only the slots it
        // names.
        EXPECT_EQ(block->XgetPreset(4), four) << "a slot the element does not name keeps its set";
    }

    // A binary value of an odd number of digits is no failure: the set takes the bytes of its
    // pairs, beside the rest of the set.
    {
        auto block = make<XTestDSPBlock>(C_dspBlockID);
        const auto element = parsed(R"(<COMPONENT><PRESET ID="4"><DSP_V P="1" VT="4" V="ABC"/><DSP_V P="2" V="3"/></PRESET></COMPONENT>)");
        bool loaded = false;
        const auto lines = capturedLog([&] { loaded = block->XloadXML(element.get()); });
        EXPECT_TRUE(loaded);
        EXPECT_TRUE(lines.empty());
        ASSERT_NE(block->XgetPreset(4), nullptr);
        // Both parameters are there, so the three-digit value neither drops its own entry nor ends
        // the reading of the set.
        EXPECT_TRUE(block->XgetPreset(4)->XhasValueDefined(0, 0, 0, 1));
        EXPECT_TRUE(block->XgetPreset(4)->XhasValueDefined(0, 0, 0, 2));
    }

    auto block = make<XTestDSPBlock>(C_dspBlockID);
    // Without a DEF_ID there is no class to build the attributes from. Only the last log line is
    // compared here, so other lines may come before it.
    const auto noEditor = parsed(R"(<COMPONENT><EDIT_ATTR/></COMPONENT>)");
    const auto lines = capturedLog([&] { EXPECT_FALSE(block->XloadXML(noEditor.get())); });
    EXPECT_EQ(lines.back(), errorLine("XCompilableComponent->XloadXML: Error loading Editing Attriubte!"));
    EXPECT_EQ(block->XgetEditingAttributes(), nullptr);
}

TEST_F(CompilableComponentTest, AnEditingAttributesElementNamingAnotherClassFailsTheLoadAndLeavesNone)
{
    // The element's DEF_ID names the class the module's editing attributes are built as. An
    // object of another class (a point, a value set) is never taken for them: the load fails
    // with the line, and the module holds none, also after a good element before it.
    const std::string good = R"(<EDIT_ATTR DEF_ID="231000" X="4" SCALE="0.5"/>)";
    {
        auto block = make<XTestDSPBlock>(C_dspBlockID);
        const auto element = parsed("<COMPONENT>" + good + "</COMPONENT>");
        ASSERT_TRUE(block->XloadXML(element.get()));
        ASSERT_NE(block->XgetEditingAttributes(), nullptr);
        // The values differ from one another and are read back from the built object, which shows
        // that the element's attributes were loaded and not just an object created.
        EXPECT_EQ(block->XgetEditingAttributes()->XgetX(), 4);
        EXPECT_EQ(block->XgetEditingAttributes()->XgetScale(), 0.5);
    }

    for (const char* foreign : { "80000", "230000", "290000" })
    {
        // Run once with nothing before the foreign element and once after a good one. In the
        // second case the attributes already built must be dropped, so a failed load leaves null
        // and not the earlier object.
        for (const std::string& before : { std::string(), good })
        {
            auto block = make<XTestDSPBlock>(C_dspBlockID);
            const auto element = parsed("<COMPONENT>" + before + "<EDIT_ATTR DEF_ID=\"" + foreign + "\" X=\"7\"/></COMPONENT>");
            bool loaded = true;
            const auto lines = capturedLog([&] { loaded = block->XloadXML(element.get()); });
            EXPECT_FALSE(loaded) << foreign << " after " << before;
            EXPECT_THAT(lines, ElementsAre(errorLine("XCompilableComponent->XloadXML: Error loading Editing Attriubte!")))
                << foreign << " after " << before;
            EXPECT_EQ(block->XgetEditingAttributes(), nullptr) << foreign << " after " << before;
        }
    }
}

TEST_F(CompilableComponentTest, TheModuleWritesItsValueSetsOnlyWhenAskedAndEveryModuleItsDSPType)
{
    auto* block = dsp(1, 1);
    block->XsetDSPDeviceType(OrvaneDSPType_Dravik);
    // Slot 7 stands before the current values here, the reverse of the order expected when
    // writing. The writer thus follows its own order, current values first, and not the one it
    // read.
    const auto element = parsed(R"(<COMPONENT DSP_TYPE="1"><PRESET ID="7"><DSP_V P="3" V="9"/></PRESET>
        <PRESET ID="1000"><DSP_V P="1" V="5"/></PRESET></COMPONENT>)");
    ASSERT_TRUE(block->XloadXML(element.get()));

    // The first flag after the stream asks for the value sets; the bare write below differs only
    // in that flag.
    const auto full = writtenBy([&](juce::FileOutputStream* s) { return block->XupdateXML(s, true, false, false); });
    ASSERT_TRUE(full.result);
    EXPECT_THAT(full.text, testing::HasSubstr(" DSP_TYPE=\"1\""));
    const auto current = full.text.find("ID=\"1000\"");
    const auto slot = full.text.find("ID=\"7\"");
    ASSERT_NE(current, std::string::npos);
    ASSERT_NE(slot, std::string::npos);
    EXPECT_LT(current, slot);

    const auto bare = writtenBy([&](juce::FileOutputStream* s) { return block->XupdateXML(s, false, false, false); });
    EXPECT_THAT(bare.text, testing::Not(testing::HasSubstr("PRESET")));
    // The closing bracket is part of the text looked for, so NUM_FRQ is the last attribute of a
    // DSP block, with no compiled module ID after it as a control block has.
    EXPECT_THAT(bare.text, testing::HasSubstr(" DSP_TYPE=\"1\" NUM_FRQ=\"0\">"));

    // A control-logic block is a compilable module like any other: its type follows the
    // connectivity attributes and comes before the block's own compiled module ID.
    auto* control = ctl(1, 1);
    const auto standalone = writtenBy([&](juce::FileOutputStream* s) { return control->XupdateXML(s, true, false, false); });
    EXPECT_THAT(standalone.text, testing::HasSubstr(" DSP_TYPE=\"0\" COMPILED_ID=\"0\""));
    control->XsetDSPDeviceType(OrvaneDSPType_Dravik);
    const auto typed = writtenBy([&](juce::FileOutputStream* s) { return control->XupdateXML(s, true, false, false); });
    EXPECT_THAT(typed.text, testing::HasSubstr(" DSP_TYPE=\"1\" COMPILED_ID=\"0\""));

    // A clone carries the sets as copies of its own.
    auto copy = make<XTestDSPBlock>(C_dspBlockID);
    // The pointers must differ, because shared sets would let a change to one module alter the
    // other. The ID, the slot's content and the DSP type must still match.
    block->XobjectClone(copy.get(), false);
    ASSERT_NE(copy->XgetCurrentValues(), nullptr);
    EXPECT_NE(copy->XgetCurrentValues(), block->XgetCurrentValues());
    EXPECT_EQ(copy->XgetCurrentValues()->XgetPresetID(), 1000);
    ASSERT_NE(copy->XgetPreset(7), nullptr);
    EXPECT_TRUE(copy->XgetPreset(7)->XhasValueDefined(0, 0, 0, 3));
    EXPECT_EQ(copy->XgetDSPDeviceType(), OrvaneDSPType_Dravik);
}

// The check follows the outputs from the module it is called on and returns false when it reaches
// the module given, true when it does not. The last argument numbers the check, and modules
// visited under that number are not walked again.
TEST_F(CompilableComponentTest, ALoopIsFoundUnlessItPassesAFeedbackBlock)
{
    auto* a = ctl(1, 1);
    auto* b = ctl(1, 1);
    auto* c = ctl(1, 1);
    connect(a, 0, b, 0);
    connect(b, 0, c, 0);
    connect(c, 0, a, 0);

    EXPECT_FALSE(a->XcheckLinkLoop(a, false, 1));
    // Uses a new number, so the visit marks of check 1 do not count. The repeat below uses 2 again
    // and returns true at once, although the loop is still there; a caller therefore needs a fresh
    // number for each new check.
    EXPECT_FALSE(b->XcheckLinkLoop(a, false, 2));
    EXPECT_TRUE(b->XcheckLinkLoop(a, false, 2)); // visited already in this check

    // The ring is x, feedback, y and back to x. Starting at x, the walk ends at the feedback block
    // before it meets y, so such a ring is allowed.
    auto* x = ctl(1, 1);
    auto* feedback = module<XTestCTLFeedback>(C_ctlFeedbackID, 1, 1);
    auto* y = ctl(1, 1);
    connect(x, 0, feedback, 0);
    connect(feedback, 0, y, 0);
    connect(y, 0, x, 0);
    // From x the only way back to y passes the feedback block.
    EXPECT_TRUE(x->XcheckLinkLoop(y, false, 3));
    EXPECT_FALSE(y->XcheckLinkLoop(x, false, 4)); // y feeds x directly
}

TEST_F(CompilableComponentTest, ParameterNamesAndRangesComeFromTheModuleDefinition)
{
    auto* block = ctl(1, 1);
    // All five outputs start with values other than the expected ones, so the checks show that the
    // call overwrites them. The definition has no parameter 9, and the answer is zeros and an
    // empty unit, not values left as they were.
    double maxDisplay = 1, minDisplay = 1;
    int maxRaw = 1, minRaw = 1;
    juce::String unit("x");
    block->XgetModuleParameterRange(9, maxDisplay, minDisplay, maxRaw, minRaw, unit);
    EXPECT_EQ(maxDisplay, 0.0);
    EXPECT_EQ(minDisplay, 0.0);
    EXPECT_EQ(maxRaw + minRaw, 0);
    EXPECT_TRUE(unit.isEmpty());
    EXPECT_TRUE(block->XgetModuleParameterName(9).isEmpty());
    EXPECT_TRUE(block->XsupportPresetSetting());

    // The same binary data type gives a different process type by kind of block: control for the
    // control block, binary for the DSP block. For integer data the DSP block answers DSP.
    EXPECT_EQ(block->XdetermineDravikProcessType(OrvaneValueDataTypeBinary), DravikProcessType_Control);
    auto* module = dsp(1, 1);
    EXPECT_EQ(module->XdetermineDravikProcessType(OrvaneValueDataTypeBinary), DravikProcessType_Binary);
    EXPECT_EQ(module->XdetermineDravikProcessType(OrvaneValueDataTypeInteger), DravikProcessType_DSP);
}

TEST_F(CompilableComponentTest, ASourceAsksAgainUntilEveryDestinationCompiled)
{
    auto* from = ctl(0, 1);
    auto* other = ctl(0, 1);
    auto* to = ctl(2, 1);
    connect(from, 0, to, 0);
    connect(other, 0, to, 1);
    for (auto* module : std::initializer_list<XCompilableComponent*> { from, other, to })
        initialise(module);

    // The source has already delivered its hop of 1 but still answers false, because the
    // destination lacks its other input. Asking again changes nothing until that input is known,
    // which is why a compile runs in repeated passes.
    EXPECT_FALSE(from->XcompileObject());
    EXPECT_FALSE(from->XcompileObject());
    EXPECT_EQ(in(to, 0)->XgetInputHopCount(), 1);
    // Stands in for the other source, which is not compiled here. With inputs 1 and 3 the
    // destination becomes 3 + 1 = 4, and it is the next call on the first source that compiles it.
    to->XsetComponentInputHopCount(1, 3);
    EXPECT_TRUE(from->XcompileObject());
    EXPECT_EQ(to->XgetComponentOutputHopCount(), 4);
    EXPECT_TRUE(from->XisModuleCompiled());
}

TEST_F(CompilableComponentTest, PointsRefuseTheStepsOfTheOtherDirection)
{
    auto* from = ctl(1, 1);
    auto* to = ctl(1, 1);
    connect(from, 0, to, 0);
    auto* output = out(from, 0);
    auto* input = in(to, 0);
    output->XcompileInitialization();
    input->XcompileInitialization();
    // Set on the output, the hop count travels over the link to the connected input, where the 3
    // is read back.
    output->XsetOutputHopCount(3);
    EXPECT_EQ(input->XgetInputHopCount(), 3);

    // A refused step still gives a defined answer: -1 for the hop count, true for "all released",
    // false for "different core". The true does not mean that links were released, so the
    // direction of a point has to be known before asking.
    const auto lines = capturedLog([&] {
        EXPECT_EQ(output->XgetInputHopCount(), -1);
        input->XsetOutputHopCount(9);
        EXPECT_TRUE(input->XisAllOutputLinkReleased());
        EXPECT_FALSE(input->XisConnectedToDifferentCore(1));
    });
    EXPECT_THAT(lines, ElementsAre(errorLine("XCompilableIO::XgetInputHopCount: Invalid IO point behaviour!"),
                                   errorLine("XCompilableIO::XsetOutputHopCount: Invalid IO point behaviour!"),
                                   errorLine("XCompilableIO::XisAllOutputLinkReleased: Invalid IO point behaviour!"),
                                   errorLine("XCompilableIO::XisConnectedToDifferentCore: Invalid IO point behaviour!")));
    // Still the 3 from the output; the refused 9 changed nothing.
    EXPECT_EQ(input->XgetInputHopCount(), 3);

    // An output's buffer reaches its links and the input at the far end; the links then hold it.
    output->XassignPointAndLinkIOBuffer(7);
    // The buffer is held through the link until the reading side lets go. Releasing the single
    // input is enough here, because the output has just this one link.
    EXPECT_EQ(input->XgetPointIOBuffer(), 7);
    EXPECT_FALSE(output->XisAllOutputLinkReleased());
    input->XreleasePointIOBuffer();
    EXPECT_TRUE(output->XisAllOutputLinkReleased());
}
