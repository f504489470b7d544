// The compile steps of points and links between DSP blocks: one question per destination
// module, links of another class, the core check, and the fixed buffers that card modules give
// across a link.
#include "DSPBlockTestSupport.h"

#include "identity/XIOBufferID.h"
#include "image/XDSPDravikNetlist.h"

#include <gmock/gmock.h>

using namespace dravik::test;
using testing::ElementsAre;

namespace
{
constexpr OrvaneObjectID C_countingBlockID = 7100401; // two audio inputs, one audio output
constexpr OrvaneObjectID C_cardID = 7100402;          // four audio inputs, like a card module
constexpr OrvaneObjectID C_physicalBlockID = 7100403; // one physical audio point each way
constexpr OrvaneObjectID C_outputModuleID = 7100404;  // per channel a local input and a physical output
constexpr OrvaneObjectID C_networkModuleID = 7100405; // the same on the device's own network IO

/** A block that counts how often it is asked to compile. */
class XCountingBlock : public XDSPCompilableComponent
{
public:
    // The count goes up before the base class decides, so a refused attempt counts as well. The
    // last expectation on the waiting block relies on this: two calls that both fail still give 2.
    bool XcompileObject() override
    {
        ++asked;
        return XDSPCompilableComponent::XcompileObject();
    }
    int asked = 0;
};

/** A module that fixes buffer 900 + p for its point p, as card modules do. */
class XTestCard : public XDSPCompilableComponent
{
public:
    unsigned short XgetIOBufferForPhysicalPoint(int pointIndex) override
    {
        return static_cast<unsigned short>(900 + pointIndex);
    }
};

class CompilableIOTest : public DSPBlockTest
{
protected:
    // The rows member is already built when this body runs, since members are initialised first.
    // The destructor body takes the rows out again while rows still exists.
    CompilableIOTest() { EXPECT_TRUE(XObjectFactory::XaddRows(rows)); }
    ~CompilableIOTest() override { XObjectFactory::XremoveRows(rows); }

    // The third row names a first and a last ID, 7100403 to 7100405, and so also makes the output
    // module between them. The IDs have to stay consecutive for that.
    std::vector<XObjectFactoryRow> rows { XObjectFactory::XclassRow<XCountingBlock>(C_countingBlockID, C_countingBlockID),
                                          XObjectFactory::XclassRow<XTestCard>(C_cardID, C_cardID),
                                          XObjectFactory::XclassRow<XDSPCompilableComponent>(C_physicalBlockID, C_networkModuleID) };
    // Points of group 0 do not depend on the group counts: dspBlock with 0 inputs and 0 outputs
    // still gets both inputs.
    ScopedBlockDefinition countingDefinition { C_countingBlockID, "G_0_T_0_IN=\"2\" G_0_T_0_OUT=\"1\" IN_1_TO_64=\"TRUE\" OUT_1_TO_64=\"TRUE\"" };
    ScopedBlockDefinition cardDefinition { C_cardID, "G_0_T_0_IN=\"4\" G_0_T_0_OUT=\"4\" IN_1_TO_64=\"TRUE\" OUT_1_TO_64=\"TRUE\"" };
    ScopedBlockDefinition physicalDefinition { C_physicalBlockID, "G_0_T_14_IN=\"1\" G_0_T_14_OUT=\"1\" IN_1_TO_64=\"TRUE\" OUT_1_TO_64=\"TRUE\"" };
    // Both sides name group 1, so the number of input groups sets both: 2 input groups and 0
    // output groups give two local inputs and two physical outputs.
    ScopedBlockDefinition outputModule { C_outputModuleID, "G_1_T_0_IN=\"1\" G_1_T_14_OUT=\"1\" IN_1_TO_64=\"TRUE\" OUT_1_TO_64=\"TRUE\"",
                                         "IS_PHYSICAL_IO=\"TRUE\" IS_SIGNAL_OUTPUT=\"TRUE\"" };
    ScopedBlockDefinition networkModule { C_networkModuleID, "G_1_T_0_IN=\"1\" G_1_T_14_OUT=\"1\" IN_1_TO_64=\"TRUE\" OUT_1_TO_64=\"TRUE\"",
                                          "IS_PHYSICAL_IO=\"TRUE\" IS_SIGNAL_OUTPUT=\"TRUE\" IS_XIO_NETWORK_IO=\"TRUE\"" };
};
} // namespace

TEST_F(CompilableIOTest, ADestinationReachedByTwoLinksIsAskedOncePerCompileOfItsSource)
{
    auto* source = dspBlock(C_sourceBlock, 0, 1);
    auto* other = dspBlock(C_sourceBlock, 0, 1);
    auto* target = dspBlock<XCountingBlock>(C_countingBlockID, 0, 0);
    ASSERT_EQ(target->XgetNumberOfInputConnection(), 2);
    // Both links leave the same output point and end at different inputs of one module, so asking
    // per link would give 2 instead of 1 below.
    connect(source, 0, target, 0);
    connect(source, 0, target, 1);
    unsigned short modules = 0;
    unsigned short pins = 0;
    for (auto* block : std::initializer_list<XDSPCompilableComponent*> { source, other, target })
        ASSERT_TRUE(block->XcompileInitialization(modules, pins));

    EXPECT_TRUE(source->XcompileObject());
    EXPECT_EQ(target->asked, 1);
    EXPECT_EQ(target->XgetComponentOutputHopCount(), 2);

    // A destination that cannot compile yet keeps its feeding point asking on the next call.
    auto* waiting = dspBlock<XCountingBlock>(C_countingBlockID, 0, 0);
    connect(source, 0, waiting, 0);
    // The other block is initialised but never compiled, so input 1 of the waiting block has
    // nothing behind it yet and the block has to refuse.
    connect(other, 0, waiting, 1);
    for (auto* block : std::initializer_list<XDSPCompilableComponent*> { source, other, waiting })
        ASSERT_TRUE(block->XcompileInitialization(modules, pins));
    // Destinations are noted in this list, which keeps a module reached by several links to one
    // question: three links leave the point, yet two modules are listed.
    juce::Array<unsigned short> visited;
    out(source, 0)->XsetOutputHopCount(1);
    EXPECT_FALSE(out(source, 0)->XcompileDestinationObject(visited));
    EXPECT_EQ(visited.size(), 2); // target and waiting, once each
    juce::Array<unsigned short> again;
    EXPECT_FALSE(out(source, 0)->XcompileDestinationObject(again));
    EXPECT_EQ(waiting->asked, 2);
}

TEST_F(CompilableIOTest, AnOutputLinkOfAnotherClassStopsTheCompileInitialisation)
{
    auto* source = dspBlock(C_sourceBlock, 0, 1);
    auto* sink = dspBlock(C_sinkBlock, 1, 0);
    connect(source, 0, sink, 0);
    auto plain = make<XLink>(90000);
    // The point takes over the raw pointer. It now has one compilable link and one plain XLink,
    // and the single wrong one must fail the whole initialisation of the source.
    ASSERT_TRUE(out(source, 0)->XaddOutputLink(plain.release()));

    unsigned short modules = 0;
    unsigned short pins = 0;
    bool initialised = true;
    const auto lines = capturedLog([&] { initialised = source->XcompileInitialization(modules, pins); });
    EXPECT_FALSE(initialised);
    EXPECT_THAT(lines, ElementsAre(errorLine("XCompilableIO::XcompileInitialization: Error initialize link object")));
}

TEST_F(CompilableIOTest, AnOutputIsConnectedToAnotherCoreWhenAnyDestinationRunsElsewhere)
{
    auto* source = dspBlock(C_sourceBlock, 0, 1);
    auto* first = dspBlock(C_sinkBlock, 1, 0);
    auto* second = dspBlock(C_sinkBlock, 1, 0);
    // first runs on core 1, while second keeps the core it was made with, which the last checks
    // need to be different from 1.
    first->XsetDSPCore(1);
    connect(source, 0, first, 0);
    EXPECT_FALSE(out(source, 0)->XisConnectedToDifferentCore(1));
    EXPECT_TRUE(out(source, 0)->XisConnectedToDifferentCore(0));
    connect(source, 0, second, 0);
    // One destination on another core is enough: first still matches core 1, second does not.
    EXPECT_TRUE(out(source, 0)->XisConnectedToDifferentCore(1));
    EXPECT_FALSE(out(source, 1)->XisConnectedToDifferentCore(1)); // no links
}

TEST_F(CompilableIOTest, ALinkFindsTheBufferACardModuleFixesAtEitherEnd)
{
    auto* card = dspBlock<XTestCard>(C_cardID, 0, 0);
    auto* block = dspBlock(C_physicalBlockID, 0, 0);
    ASSERT_EQ(card->XgetNumberOfOutputConnection(), 4);

    auto* toBlock = dynamic_cast<XCompilableLink*>(connect(card, 2, block, 0));
    auto* toCard = dynamic_cast<XCompilableLink*>(connect(block, 0, card, 3));
    ASSERT_NE(toBlock, nullptr);
    ASSERT_NE(toCard, nullptr);
    // toBlock starts at card point 2, so 900 + 2 is found at its source end. The block at the
    // other end fixes no buffer, which reads as 0xFFFF; the second link is the mirror image with
    // point 3.
    EXPECT_EQ(toBlock->XgetLinkSourcePhysicalCardIOBuffer(), 902);
    EXPECT_EQ(toBlock->XgetLinkDestPhysicalCardIOBuffer(), 0xFFFF);
    EXPECT_EQ(toCard->XgetLinkDestPhysicalCardIOBuffer(), 903);
    EXPECT_EQ(toCard->XgetLinkSourcePhysicalCardIOBuffer(), 0xFFFF);

    auto* input = dynamic_cast<XDSPPhysicalIO*>(block->XgetInputPoint(0));
    auto* output = dynamic_cast<XDSPPhysicalIO*>(block->XgetOutputPoint(0));
    ASSERT_NE(input, nullptr);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(input->XgetInputLinkPhysicalCardIOBuffer(), 902);
    EXPECT_EQ(output->XgetOutputLinkPhysicalCardIOBuffer(), 903);
    // Each asks only its own direction.
    EXPECT_EQ(input->XgetOutputLinkPhysicalCardIOBuffer(), 0xFFFF);
    EXPECT_EQ(output->XgetInputLinkPhysicalCardIOBuffer(), 0xFFFF);
}

TEST_F(CompilableIOTest, APhysicalModuleWritesTheCardBufferOrTheEmptyPinBesideEachLocalBuffer)
{
    XUniqueDravikAudioIOBufferID audio { 0 };
    XUniqueDravikLogicIOBufferID logic { 0 };
    XCompilableComponent::XCompileEnvironment environment(&audio, &logic);
    auto* card = dspBlock<XTestCard>(C_cardID, 0, 0);
    auto* module = dspBlock(C_outputModuleID, 2, 0);
    ASSERT_EQ(module->XgetNumberOfInputConnection(), 2);
    ASSERT_EQ(module->XgetNumberOfOutputConnection(), 2);
    // Channel 1 stays without a link, which gives the second pair of words its empty pin.
    connect(module, 0, card, 3);
    // The local buffers are set by hand because no compile runs here; the numbers 21 and 22 return
    // in the expected words.
    in(module, 0)->XassignPointAndLinkIOBuffer(21);
    in(module, 1)->XassignPointAndLinkIOBuffer(22);

    XDSPDravikNetlist netlist;
    netlist.XinitializeNetlistHeader(1, 1);
    XIOBufferMap audioMap;
    XIOBufferMap logicMap;
    module->XwriteNetlistData(&netlist, false, audioMap, logicMap);
    auto* network = dspBlock(C_networkModuleID, 2, 0);
    in(network, 0)->XassignPointAndLinkIOBuffer(31);
    in(network, 1)->XassignPointAndLinkIOBuffer(32);
    network->XwriteNetlistData(&netlist, false, audioMap, logicMap);

    const auto words = netlistWords(netlist, 0);
    // An output module counts its inputs on both sides. Channel 0 leads to the card's point 3,
    // channel 1 nowhere; the device's own network IO numbers channels from 64.
    const unsigned empty = audio.XgetEmptyOutputPinID();
    // Each module starts with the low 16 bits of its ID, 22516 for 7100404 (7100404 - 108 *
    // 65536). Pairs of local buffer and physical target follow the head: 21 with 903, which is 900
    // + 3, then 22 with the empty pin.
    EXPECT_THAT(words, ElementsAre(C_outputModuleID & 0xFFFF, 2, 2, 0, 21, 903, 22, empty,
                                   C_networkModuleID & 0xFFFF, 2, 2, 0, 31, 64, 32, 65));
}
