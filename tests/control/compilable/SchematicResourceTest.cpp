// The resource accounting of a DSP schematic: whole-device figures, the per-core assignment of a
// compile with its dynamic IDs, shared groups, per-core limits, and capacities that the IO
// buffers swallow.
#include "compilable/XSchematicResource.h"

#include "../../core/CapturedLog.h"

#include <gmock/gmock.h>

#include <cmath>

using namespace dravik::test;

namespace
{
using Module = XSchematicResourceModule;

// Every memory kind gets 100000 units, so the tests that leave memory alone are decided by MIPS.
// Index 0 is data memory A, the kind the IO buffers are taken from; a test about another kind
// overwrites a single entry, as with memory[2] = 1000.
XSchematicCapacity capacity(unsigned int cores, unsigned int mips, OrvaneDSPType type = OrvaneDSPType_Dravik)
{
    XSchematicCapacity c;
    c.dspType = type;
    c.cores = cores;
    c.mips = mips;
    c.memory = { 100000, 100000, 100000, 100000, 100000, 100000, 100000 };
    return c;
}

// Modules share object ID 1 unless a test passes its own. The output, feedback, group and limit
// fields keep their defaults, so each test sets just the ones it is about.
Module module(unsigned int mips, OrvaneObjectID id = 1)
{
    Module m;
    m.mips = mips;
    m.objectID = id;
    return m;
}

// Keeps the order of the modules, so a list of expected cores can be compared position by
// position; ids() does the same for the dynamic IDs.
std::vector<unsigned int> cores(const std::vector<Module>& modules)
{
    std::vector<unsigned int> result;
    for (const auto& m : modules)
        result.push_back(m.core);
    return result;
}

std::vector<unsigned short> ids(const std::vector<Module>& modules)
{
    std::vector<unsigned short> result;
    for (const auto& m : modules)
        result.push_back(m.dynamicID);
    return result;
}

// The error flag and the message start at values that a successful compile must not leave behind.
// A test that expects no error and an empty message thereby also proves that XassignCores writes
// both.
struct Assigned
{
    XSchematicFigures figures;
    bool error = true;
    juce::String message = "stale";
};

// The same vector serves as the children, which give the average load, and as the sequence, which
// is placed; the cores and IDs are therefore written into the caller's modules. A schematic whose
// sequence repeats a block needs two separate vectors and calls XassignCores itself. The default
// single audio buffer reserves 64 units of data memory A.
Assigned assign(const XSchematicCapacity& c, std::vector<Module>& modules, int audioBuffers = 1, int logicBuffers = 0)
{
    Assigned result;
    XSchematicResourceAccount account(c, audioBuffers, logicBuffers);
    account.XassignCores(modules, modules, result.figures, result.error, result.message);
    return result;
}
} // namespace

TEST(SchematicResource, BaseLoadFactorsAreTheSinglePrecisionConstants)
{
    // These are 0.13f and 0.15f widened to double. The comparison is exact, so a factor held as
    // the double 0.15 would fail here. A type that is neither of the two gives 0.
    EXPECT_EQ(XSchematicResourceAccount::XgetBaseLoadFactor(OrvaneDSPType_Pellanor), 0.12999999523162842);
    EXPECT_EQ(XSchematicResourceAccount::XgetBaseLoadFactor(OrvaneDSPType_Dravik), 0.15000000596046448);
    EXPECT_EQ(XSchematicResourceAccount::XgetBaseLoadFactor(static_cast<OrvaneDSPType>(5)), 0.0);
}

TEST(SchematicResource, ReserveCountsAudioBuffersOrElseTheDeviceMaxima)
{
    auto c = capacity(1, 1000);
    c.maxAudioIO = 10;
    c.maxNetworkAudioIO = 6;
    // An audio buffer takes 64 units: 3 x 64 = 192. With no audio buffers the device maxima stand
    // in, 64 x (10 + 6) = 1024. A logic buffer adds a single unit, so 7 of them make 192 + 7 =
    // 199.
    EXPECT_EQ(XSchematicResourceAccount(c, 3, 0).XgetReserve(), 192u);
    EXPECT_EQ(XSchematicResourceAccount(c, 0, 0).XgetReserve(), 64u * 16u);
    EXPECT_EQ(XSchematicResourceAccount(c, 3, 7).XgetReserve(), 199u);
    // The reserve is taken from kind 0 alone; kind 1 keeps its full 100000.
    EXPECT_EQ(XSchematicResourceAccount(c, 3, 7).XgetUsableCapacity(0), 100000u - 199u);
    EXPECT_EQ(XSchematicResourceAccount(c, 3, 7).XgetUsableCapacity(1), 100000u);
}

TEST(SchematicResource, WholeDeviceFiguresShareTheTotalOverTheCores)
{
    auto c = capacity(2, 1000);
    c.memory[1] = 400;
    std::vector<Module> modules { module(100), module(200) };
    modules[0].memory[1] = 30;
    modules[1].memory[1] = 50;
    // Set to core 1 beforehand to show that the whole-device pass puts the module back on core 0.
    modules[1].core = 1;

    XSchematicFigures figures;
    unsigned int total = 0;
    std::array<unsigned int, 7> sums {};
    XSchematicResourceAccount(c, 1, 0).XaccountWholeDevice(modules, figures, total, sums);

    // Base load 2 x 1000 x 0.15 = 300, then 300 of the modules.
    EXPECT_EQ(total, 600u);
    // MIPS: 600 / 2 cores / 1000 = 30 %. Memory kind 1: 30 + 50 = 80, and 80 x 100 / 2 / 400 = 10
    // % for each core. The total is a whole number, so the slight excess of the single-precision
    // factor does not reach the percentages.
    EXPECT_EQ(sums[1], 80u);
    for (int core = 0; core < 2; ++core)
    {
        EXPECT_DOUBLE_EQ(figures.mips[core], 30.0);
        EXPECT_DOUBLE_EQ(figures.memory[core][1], 80.0 * 100.0 / 2 / 400);
    }
    EXPECT_THAT(cores(modules), testing::Each(0u));
}

TEST(SchematicResource, OneCoreNumbersEveryModuleOnCoreZero)
{
    std::vector<Module> modules { module(400), module(400), module(400) };
    // An output module may start the next core, but here there is none to go to. Going over the
    // capacity is not an error either: the figure simply passes 100 %.
    modules[2].output = true;
    const auto result = assign(capacity(1, 1000), modules);

    EXPECT_THAT(cores(modules), testing::ElementsAre(0u, 0u, 0u));
    EXPECT_THAT(ids(modules), testing::ElementsAre(0, 1, 2));
    EXPECT_FALSE(result.error);
    EXPECT_TRUE(result.message.isEmpty());
    // 150 base and 1200 of the modules: over the capacity, all on the only core.
    EXPECT_DOUBLE_EQ(result.figures.mips[0], 135.0);
}

TEST(SchematicResource, ModulesMoveToTheSecondCorePastTheAverageLoad)
{
    // Average of the whole device: (300 + 4 x 200) / 2 = 550 per core.
    std::vector<Module> modules { module(200), module(200), module(200), module(200) };
    // With the base load of 150, core 0 stands at 350, 550 and 750 after the first three modules.
    // The third finds 550, exactly the average, and stays; the output module finds 750 and moves
    // on.
    modules[3].output = true;
    const auto result = assign(capacity(2, 1000), modules);

    EXPECT_THAT(cores(modules), testing::ElementsAre(0u, 0u, 0u, 1u));
    // Dynamic IDs restart on each core from core x 4096, so the first module of core 1 gets 4096,
    // whatever the count on core 0.
    EXPECT_THAT(ids(modules), testing::ElementsAre(0, 1, 2, 4096));
    // Each core carries its own base load: (150 + 600) / 1000 = 75 % and (150 + 200) / 1000 = 35
    // %.
    EXPECT_DOUBLE_EQ(result.figures.mips[0], 75.0);
    EXPECT_DOUBLE_EQ(result.figures.mips[1], 35.0);
}

TEST(SchematicResource, TheAverageCountsEachChildOnceWhileTheSequenceHoldsAFeedbackBlockTwice)
{
    // source 15 -> feedback 400 -> gain 150 -> feedback again -> sink, as a compile sequences a
    // feedback block: its source half first, its sink half last. Counted once each, the
    // children give (300 + 565) / 2 = 432 per core, which the gain finds passed.
    Module source = module(15), feedback = module(400), gain = module(150), sink = module(0);
    // The flags have to be set before the vectors are filled, because the vectors hold copies;
    // both entries of the feedback block in the sequence then carry them.
    feedback.output = true;
    feedback.feedback = true;
    sink.output = true;
    std::vector<Module> children { source, gain, feedback, sink };
    std::vector<Module> sequence { source, feedback, gain, feedback, sink };

    Assigned result;
    XSchematicResourceAccount(capacity(2, 1000), 1, 0).XassignCores(children, sequence, result.figures, result.error, result.message);

    EXPECT_THAT(cores(sequence), testing::ElementsAre(0u, 0u, 1u, 1u, 1u));
    EXPECT_THAT(ids(sequence), testing::ElementsAre(0, 1, 4096, 4097, 4098));
    // Core 0 has 150 + 15 + 400 = 565, and core 1 has 150 + 150 + 400 + 0 = 700. The average
    // counts the feedback block once, but the core figures count it at each place it has in the
    // sequence.
    EXPECT_DOUBLE_EQ(result.figures.mips[0], 56.5);
    EXPECT_DOUBLE_EQ(result.figures.mips[1], 70.0);
    // The whole-device pass leaves every child on core 0.
    EXPECT_THAT(cores(children), testing::Each(0u));

    // The sequence taken for the children counts the feedback block twice: an average of 632
    // keeps the gain on core 0, which then carries 111.5 %.
    std::vector<Module> twice = sequence;
    // The copies still carry the cores and IDs of the first run, which the new assignment
    // overwrites. Core 0 now reaches 150 + 15 + 400 + 150 + 400 = 1115, and the sink is the first
    // to move.
    const auto doubled = assign(capacity(2, 1000), twice);
    EXPECT_THAT(cores(twice), testing::ElementsAre(0u, 0u, 0u, 0u, 1u));
    EXPECT_DOUBLE_EQ(doubled.figures.mips[0], 111.5);
}

TEST(SchematicResource, AFeedbackModuleNeverAdvancesTheCore)
{
    std::vector<Module> modules { module(100), module(100) };
    modules[1].output = true;
    // Core 0 already stands at 150 + 100 = 250, which equals the average of (300 + 200) / 2, when
    // this module arrives; being a feedback module, it stays although it is an output.
    modules[1].feedback = true;
    assign(capacity(2, 1000), modules);

    EXPECT_THAT(cores(modules), testing::ElementsAre(0u, 0u));
    EXPECT_THAT(ids(modules), testing::ElementsAre(0, 1));
}

TEST(SchematicResource, AnUnusedCoreKeepsTheBareFactor)
{
    std::vector<Module> modules { module(10) };
    const auto result = assign(capacity(2, 1000), modules);

    EXPECT_THAT(cores(modules), testing::ElementsAre(0u));
    // An unused core reports the factor itself, 0.15, and not the 15 % that its base load would
    // make. Code that reads the figures must not take this for a worked-out percentage.
    EXPECT_EQ(result.figures.mips[1], 0.15000000596046448);
}

TEST(SchematicResource, ASharedMIPSGroupCountsOncePerCore)
{
    std::vector<Module> modules { module(100), module(100), module(100), module(100) };
    for (auto& m : modules)
    {
        m.singleMIPs = true;
        m.mipsGroup = 7;
    }
    // The average is (300 + 100) / 2 = 200, since the group counts once. The second module already
    // finds 250 on core 0 and still stays: a load past the average is not enough, and the move
    // waits for this output module.
    modules[2].output = true;

    XSchematicFigures figures;
    unsigned int total = 0;
    std::array<unsigned int, 7> sums {};
    XSchematicResourceAccount(capacity(1, 1000), 1, 0).XaccountWholeDevice(modules, figures, total, sums);
    EXPECT_EQ(total, 150u + 100u);

    const auto result = assign(capacity(2, 1000), modules);
    EXPECT_THAT(cores(modules), testing::ElementsAre(0u, 0u, 1u, 1u));
    // Core 0 counts the group once: 150 + 100.
    EXPECT_DOUBLE_EQ(result.figures.mips[0], 25.0);
}

TEST(SchematicResource, ASharedDataMemoryBlockCountsOncePerGroup)
{
    auto c = capacity(1, 1000);
    std::vector<Module> modules { module(0), module(0) };
    for (auto& m : modules)
    {
        m.memory = { 5, 5, 5, 5, 5, 5, 5 };
        m.hasSharedDataMemory = true;
        // The block replaces the module's own need for a kind where it is not 0. Data memory A
        // therefore sums to 40, not 40 + 5 + 5, while kind 1 sums the modules' own 5 + 5.
        m.sharedDataMemory = { 40, 0, 0, 0, 0, 0, 0 };
        m.dataMemoryGroup = 3;
    }

    XSchematicFigures figures;
    unsigned int total = 0;
    std::array<unsigned int, 7> sums {};
    XSchematicResourceAccount(c, 1, 0).XaccountWholeDevice(modules, figures, total, sums);

    // The block once for data memory A; the kinds the block leaves at 0 keep each module's own.
    EXPECT_EQ(sums[0], 40u);
    EXPECT_EQ(sums[1], 10u);
}

TEST(SchematicResource, APerCoreLimitMovesTheNextInstanceOnAndRestartsTheGroups)
{
    std::vector<Module> modules { module(10, 77), module(10, 77), module(10, 77) };
    for (auto& m : modules)
    {
        m.limited = true;
        // No module is marked as an output, so the limit alone moves the third instance on; unlike
        // the move by average load, it does not wait for one.
        m.perCoreLimit = 2;
        m.singleMIPs = true;
        m.mipsGroup = 4;
    }
    const auto result = assign(capacity(2, 1000), modules);

    EXPECT_THAT(cores(modules), testing::ElementsAre(0u, 0u, 1u));
    EXPECT_THAT(ids(modules), testing::ElementsAre(0, 1, 4096));
    EXPECT_FALSE(result.error);
    // The group counted afresh on core 1: 150 + 10.
    EXPECT_DOUBLE_EQ(result.figures.mips[1], 16.0);
}

TEST(SchematicResource, APerCoreLimitUsedUpOnTheLastCoreIsAnErrorButStillPlaced)
{
    std::vector<Module> modules { module(10, 77), module(10, 77), module(10, 77) };
    for (auto& m : modules)
    {
        m.limited = true;
        m.perCoreLimit = 2;
        // The description is what names the module type in the error message.
        m.description = "Ducker";
    }
    // With a single core the third instance has nowhere to go. The error is reported, yet the
    // module still gets core 0 and the next ID, so the sequence stays completely numbered.
    const auto result = assign(capacity(1, 1000), modules);

    EXPECT_TRUE(result.error);
    EXPECT_EQ(result.message, "Too Many DSP module of type :Ducker. Please reduce the number of DSP module of this type.");
    EXPECT_THAT(cores(modules), testing::ElementsAre(0u, 0u, 0u));
    EXPECT_THAT(ids(modules), testing::ElementsAre(0, 1, 2));
}

TEST(SchematicResource, WithoutMIPSCapacityNoMIPSFigureIsWorkedOut)
{
    std::vector<Module> modules { module(100) };
    XSchematicFigures figures;
    // Recognisable starting values: with a capacity of 0 there is no percentage to work out, and
    // the whole-device pass must leave them as they are.
    figures.mips = { 12.0, 13.0 };
    unsigned int total = 0;
    std::array<unsigned int, 7> sums {};
    XSchematicResourceAccount(capacity(2, 0), 1, 0).XaccountWholeDevice(modules, figures, total, sums);
    EXPECT_EQ(figures.mips[0], 12.0);
    EXPECT_EQ(figures.mips[1], 13.0);

    // The assignment does write the figures, but just the bare factor, for core 0 with its module
    // as for the empty core 1.
    const auto result = assign(capacity(2, 0), modules);
    EXPECT_EQ(result.figures.mips[0], 0.15000000596046448);
    EXPECT_EQ(result.figures.mips[1], 0.15000000596046448);
}

TEST(SchematicResource, AMemoryKindThatWouldFillUpMovesTheModuleOn)
{
    auto c = capacity(2, 100000);
    c.memory[2] = 1000;
    std::vector<Module> modules { module(1), module(1) };
    modules[0].memory[2] = 600;
    // 600 + 400 reaches the capacity of 1000 exactly, without passing it. That already counts as
    // full, so the second module goes to core 1.
    modules[1].memory[2] = 400;
    const auto result = assign(c, modules);

    EXPECT_THAT(cores(modules), testing::ElementsAre(0u, 1u));
    EXPECT_DOUBLE_EQ(result.figures.memory[0][2], 60.0);
    EXPECT_DOUBLE_EQ(result.figures.memory[1][2], 40.0);
}

TEST(SchematicResource, IOBuffersBeyondDataMemoryALeaveNothingUsable)
{
    // 64 x 40 buffers = 2560 bytes of a 2000-byte data memory A: no room for any module. A
    // wrapped-round difference would show a need of 10 as almost nothing.
    auto c = capacity(1, 1000);
    c.memory[0] = 2000;
    XSchematicResourceAccount account(c, 40, 0);
    EXPECT_EQ(account.XgetUsableCapacity(0), 0u);

    std::vector<Module> modules { module(1) };
    modules[0].memory[0] = 10;
    XSchematicFigures figures;
    unsigned int total = 0;
    std::array<unsigned int, 7> sums {};
    account.XaccountWholeDevice(modules, figures, total, sums);
    // Nothing is usable, so no exact percentage exists; the test asks just for a figure above 100
    // that shows the overload.
    EXPECT_GT(figures.memory[0][0], 100.0);

    const auto result = assign(c, modules, 40);
    EXPECT_GT(result.figures.memory[0][0], 100.0);

    // Despite its name the list holds one module, which needs no data memory A. Its figure is 0
    // even with nothing usable: the IO buffers lower the capacity and are not counted as load.
    std::vector<Module> none { module(1) };
    const auto empty = assign(c, none, 40);
    EXPECT_EQ(empty.figures.memory[0][0], 0.0);
}

TEST(SchematicResource, AThirdCoreIsNotAccounted)
{
    std::vector<Module> modules { module(10), module(10) };
    modules[1].output = true;
    assign(capacity(3, 1000), modules);
    EXPECT_THAT(cores(modules), testing::ElementsAre(0u, 1u));
    // Three cores are given, and the second module still opens core 1 with ID 4096, as on a device
    // with two.
    EXPECT_THAT(ids(modules), testing::ElementsAre(0, 4096));
}
