// The control blocks' side of a schematic compile: module and pin counts, the processing
// sequence by hop count with the buffers it hands out (unconnected inputs 0, unconnected
// outputs 1, connected outputs from 2), the dynamic IDs and buffer numbers written back, and
// the parameter and meter limits of the netlist.
#include "BlockTestKit.h"

#include "../../core/CapturedLog.h"
#include "../../core/ChildProcess.h"

#include "identity/XIOBufferID.h"
#include "image/XDSPDravikNetlist.h"

#include <gmock/gmock.h>

#include <initializer_list>

using namespace dravik::test;

namespace
{
class CTLCompileHooksTest : public ModelTest
{
protected:
    ScopedControlEngineObjects objects;
    BlockTestKit kit;
    XUniqueDravikAudioIOBufferID audio { 0 };
    XUniqueDravikLogicIOBufferID logic { 0 };

    /** A constant block of two channels (component 1) whose first output feeds the first input
        of an add block (component 2). */
    void loadLinkedPair()
    {
        const juce::String constant = blockElement(
            800300, 1, 0, "NUM_IN=\"2\"",
            "<CN_OUT DEF_ID=\"280018\" IO=\"1\" NU=\"0\"><CN_LNK DEF_ID=\"290015\" SRCID=\"1\" SRCIDX=\"0\" DSTID=\"2\" DSTIDX=\"0\"></CN_LNK></CN_OUT>"
            "<CN_OUT DEF_ID=\"280018\" IO=\"1\" NU=\"1\"></CN_OUT>");
        const juce::String add = blockElement(800304, 2, 1, "NUM_IN=\"2\"", pointElements({ 18, 18 }, { 18 }));
        ASSERT_TRUE(kit.load(constant + add, 1));
    }

    /** The compile's placing by hop count, which gives the points their buffers, then the
        dynamic IDs and buffer numbers of the sequence. */
    static juce::Array<XCTLCompilableComponent*> placeAndNumber(std::initializer_list<XCTLCompilableComponent*> blocks,
                                                                unsigned short modules, unsigned short& maxBuffer)
    {
        juce::Array<XCTLCompilableComponent*> sequence;
        int placed = 0;
        unsigned short ignored = 0;
        for (int level = 1; level <= modules && placed < static_cast<int>(blocks.size()); ++level)
            for (auto* block : blocks)
                block->XfillInSequenceArray(level, sequence, placed, ignored, maxBuffer);
        int next = 0;
        for (auto* block : sequence)
            EXPECT_TRUE(block->XupdateNetlistData(next));
        return sequence;
    }
};

TEST_F(CTLCompileHooksTest, ACompileCountsPinsAndGivesUnconnectedPointsTheReservedBuffers)
{
    loadLinkedPair();
    auto* constant = kit.block(1);
    auto* add = kit.block(2);
    ASSERT_NE(constant, nullptr);
    ASSERT_NE(add, nullptr);

    XCompilableComponent::XCompileEnvironment environment(&audio, &logic);
    unsigned short modules = 0;
    unsigned short pins = 0;
    ASSERT_TRUE(constant->XcompileInitialization(modules, pins));
    EXPECT_EQ(pins, 5); // no inputs and two outputs: 2 + 2 + 1
    ASSERT_TRUE(add->XcompileInitialization(modules, pins));
    EXPECT_EQ(modules, 2);
    EXPECT_EQ(pins, 5 + 2 + 1 + 1);

    constant->XcompileObject();
    unsigned short maxBuffer = 0;
    const auto sequence = placeAndNumber({ constant, add }, modules, maxBuffer);
    ASSERT_EQ(sequence.size(), 2);
    EXPECT_EQ(sequence[0], constant);
    EXPECT_EQ(constant->XgetComponentDynamicModuleID(), 0);
    EXPECT_EQ(add->XgetComponentDynamicModuleID(), 1);
    EXPECT_GE(constant->XgetOutputIOBuffer(0), 2);
    EXPECT_EQ(add->XgetInputIOBuffer(0), constant->XgetOutputIOBuffer(0));
    EXPECT_EQ(constant->XgetOutputIOBuffer(1), 1);
    EXPECT_EQ(add->XgetInputIOBuffer(1), 0);
    EXPECT_EQ(add->XgetOutputIOBuffer(0), 1);
    EXPECT_EQ(maxBuffer, constant->XgetOutputIOBuffer(0));
}

// An exhausted allocator hands out 0xFFFF and leaves the highest buffer as it was: "MAX_IO_BUF"
// then lies below the number the point carries, so the engine refuses the block instead of
// letting every output the allocator could not serve write one shared buffer.
TEST_F(CTLCompileHooksTest, AnExhaustedAllocatorLeavesTheHighestBufferAndTheEngineRefusesTheBlock)
{
    loadLinkedPair();
    auto* constant = kit.block(1);
    auto* add = kit.block(2);
    XCompilableComponent::XCompileEnvironment environment(&audio, &logic);
    unsigned short modules = 0;
    unsigned short pins = 0;
    ASSERT_TRUE(constant->XcompileInitialization(modules, pins));
    ASSERT_TRUE(add->XcompileInitialization(modules, pins));
    constant->XcompileObject();
    int taken = 0;
    while (logic.XgetNextIOBufferID() != XCompilableComponent::C_noBuffer && taken < 0x10000)
        ++taken;
    ASSERT_LT(taken, 0x10000);

    unsigned short maxBuffer = 0;
    EXPECT_EQ(placeAndNumber({ constant, add }, modules, maxBuffer).size(), 2);
    EXPECT_EQ(constant->XgetOutputIOBuffer(0), XCompilableComponent::C_noBuffer);
    EXPECT_EQ(maxBuffer, 1);
    const auto lines = capturedLog([&] { EXPECT_FALSE(constant->XvalidateIOBuffer(maxBuffer + 1)); });
    EXPECT_THAT(lines, testing::ElementsAre(errorLine("XCTLCompilableComponent::XvalidateIOBuffer : Invalid output buffer at point 0")));
}

TEST_F(CTLCompileHooksTest, ANetlistTakes16385ParametersAnd2049MetersAndNoMore)
{
    loadLinkedPair();
    auto* constant = kit.block(1); // two channels of one metered parameter each
    struct Case
    {
        unsigned int parameters;
        unsigned int meters;
        bool fits;
    };
    for (const Case& c : { Case { 16383, 0, true }, Case { 16384, 0, false }, Case { 0, 2047, true }, Case { 0, 2048, false } })
    {
        XDSPDravikNetlist netlist;
        netlist.XinitializeNetlistHeader(1, 2);
        unsigned int parameters = c.parameters;
        unsigned int meters = c.meters;
        EXPECT_EQ(constant->XwriteNetlistParam(parameters, meters, &netlist), c.fits) << c.parameters << " " << c.meters;
        if (c.fits)
        {
            EXPECT_EQ(parameters, c.parameters + 2);
            EXPECT_EQ(meters, c.meters + 2);
        }
    }
}

TEST_F(CTLCompileHooksTest, OnlyControlPointTypesTakeBuffers)
{
    loadLinkedPair();
    XCompilableComponent::XCompileEnvironment environment(&audio, &logic);
    unsigned short ignored = 0, maxBuffer = 0;
    auto* block = kit.block(2);
    EXPECT_EQ(block->XgetEmptyInputIOBuffer(18, ignored, maxBuffer), 0);
    EXPECT_EQ(block->XgetEmptyOutputIOBuffer(17, ignored, maxBuffer), 1);
    EXPECT_GE(block->XgetNextIOBuffer(19, ignored, maxBuffer), 2);
    EXPECT_EQ(block->XgetNextIOBuffer(1, ignored, maxBuffer), 0);
}
} // namespace

// A channel or aux group without points may be counted in the millions by the file: the writer
// covers 256 channels and 256 aux as the value walk does (the keys are one byte), so the count
// costs no time beyond them and the netlist is that of the block with 256 of them. A constant
// block has one metered parameter per channel, on outputs of their own; the channels of an
// increment block carry no points, and its parameters are the block's.
TEST_F(CTLCompileHooksTest, AnAuxCountInTheMillionsWritesTheNetlistOfTheFirst256Aux)
{
    if (const std::string why = whyNoChildNow(); ! why.empty())
        GTEST_SKIP() << why;
    struct Case
    {
        int block;
        int channels;
        int aux;
    };
    const Case cases[] = {
        { 800300, 2, 257 },    { 800300, 2, 2147483647 },        { 800309, 257, 1 },
        { 800309, 300, 1 },    { 800309, 2147483647, 1 },        { 800309, 2147483647, 2147483647 },
    };
    const auto written = [this](int id, int channels, int aux, unsigned int& parameters, unsigned int& meters) {
        const juce::String element
            = blockElement(id, 1, 0, "NUM_IN=\"" + juce::String(channels) + "\" NUM_OUT=\"" + juce::String(aux) + "\"", "");
        auto* block = kit.load(element, 1) ? kit.block(1) : nullptr;
        if (block == nullptr || block->XgetNumberOfInGroup() != channels || block->XgetNumberOfOutGroup() != aux)
            return false;
        XDSPDravikNetlist netlist;
        netlist.XinitializeNetlistHeader(1, 2);
        parameters = 0;
        meters = 0;
        return block->XwriteNetlistParam(parameters, meters, &netlist);
    };
    for (const Case& c : cases)
    {
        unsigned int keyed = 0;
        unsigned int metered = 0;
        ASSERT_TRUE(written(c.block, std::min(c.channels, 256), std::min(c.aux, 256), keyed, metered));
        EXPECT_GT(keyed, 0u);
        // In a child: a walk over every group the file counts would not end.
        EXPECT_EQ(answerInChild([&] {
                      unsigned int parameters = 0;
                      unsigned int meters = 0;
                      return written(c.block, c.channels, c.aux, parameters, meters) && parameters == keyed && meters == metered;
                  }),
                  ChildOutcome::True)
            << c.block << ": " << c.channels << " channels, " << c.aux << " aux";
    }
}
