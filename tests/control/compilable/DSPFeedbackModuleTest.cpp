// The feedback block (two halves in the order and in the netlist), the action-trigger block
// and the DSP editing attributes.
#include "DSPBlockTestSupport.h"

#include "definitions/XDSPModuleDefinition.h"
#include "identity/XIOBufferID.h"
#include "image/XDSPDravikNetlist.h"
#include "image/XDSPPellanorNetlist.h"

#include <gmock/gmock.h>

using namespace dravik::test;
using testing::ElementsAre;

namespace
{
// Adds no state of its own: deriving from DSPBlockTest only gives these tests a suite name, while
// the document, the blocks and the compile helpers come from the base fixture.
class DSPFeedbackModuleTest : public DSPBlockTest
{
};
} // namespace

// Follows one feedback block through a whole compile: hop counts, order, buffers, per-core counts
// and netlist. The block is a single object that is visited twice, so the test checks at each
// stage that the first visit acts for the output half and the second for the input half.
TEST_F(DSPFeedbackModuleTest, AFeedbackBlockStandsTwiceInTheOrderAndWritesOneHalfIntoEachCore)
{
    // source -> gain -> feedback input 0; feedback output 0 -> loop gain -> feedback input 1.
    auto* source = dspBlock(C_sourceBlock, 0, 1);
    auto* gain = dspBlock(C_gainBlock, 1, 1);
    auto* feedback = dspBlock<XDSPFeedbackModuleComponent>(C_feedbackBlock, 2, 0);
    auto* loop = dspBlock(C_gainBlock, 1, 1);
    ASSERT_EQ(feedback->XgetNumberOfInputConnection(), 2);
    ASSERT_EQ(feedback->XgetNumberOfOutputConnection(), 2);
    connect(source, 0, gain, 0);
    connect(gain, 0, feedback, 0);
    connect(feedback, 0, loop, 0);
    connect(loop, 0, feedback, 1);
    const std::vector<XDSPCompilableComponent*> blocks { source, gain, feedback, loop };

    // The loop passes the feedback block, so it is no loop, from either side of the block.
    EXPECT_TRUE(loop->XcheckLinkLoop(feedback, false, 7));
    // True is the answer for a link that may be made. Both directions are asked because the search
    // can start at either end of the new link.
    EXPECT_TRUE(feedback->XcheckLinkLoop(loop, false, 8));

    DSPCompile compile;
    ASSERT_TRUE(compile.initialise(blocks));
    // Four blocks give five modules, since the feedback block counts once for each half.
    EXPECT_EQ(compile.modules, 5);

    // Only the source is started by hand. The hop counts read next for the other blocks must
    // therefore come from this one call travelling along the links.
    for (auto* block : blocks)
        if (block->XisSource())
            EXPECT_TRUE(block->XcompileObject());
    // The feedback block stands at hop 1 like a source, because its outputs do not wait for its
    // inputs. That puts the loop gain at hop 2, although its signal comes out of a block that is
    // itself fed by the gain.
    EXPECT_EQ(feedback->XgetComponentOutputHopCount(), 1);
    EXPECT_EQ(loop->XgetComponentOutputHopCount(), 2);
    EXPECT_EQ(gain->XgetComponentOutputHopCount(), 2);
    feedback->XoverwriteComponentOutputHopCount(3); // the schematic moves it last

    const auto sequence = compile.sequence(blocks, 3);
    EXPECT_EQ(compile.sequenced, 5);
    // The feedback block comes up at hop 1 with its output half and again at hop 3 with its input
    // half, after the gain and the loop at hop 2 have produced what it reads.
    EXPECT_THAT(sequence,
                ElementsAre(source, feedback, gain, loop, feedback));

    // The feedback block gives none of its buffers back: the loop's input still holds its own.
    const unsigned b0 = out(feedback, 0)->XgetPointIOBuffer();
    const unsigned b1 = out(feedback, 1)->XgetPointIOBuffer();
    const unsigned c0 = in(feedback, 0)->XgetPointIOBuffer();
    const unsigned c1 = in(feedback, 1)->XgetPointIOBuffer();
    EXPECT_EQ(c0, out(gain, 0)->XgetPointIOBuffer());
    EXPECT_EQ(c1, out(loop, 0)->XgetPointIOBuffer());
    // Output 1 has no link, so it gets the shared empty output pin instead of a buffer of its own.
    EXPECT_EQ(b1, compile.audio.XgetEmptyOutputPinID());
    EXPECT_FALSE(out(gain, 0)->XisPointIOBufferReleased());
    // Had the gain's buffer been given back early, the loop could have been handed the same number
    // and the two inputs would read one signal.
    EXPECT_NE(c0, c1);

    unsigned short perCoreModules[2] = {};
    unsigned short perCorePins[2] = {};
    // Walks the sequence and not the block list, so the feedback block is called twice and has to
    // count one half per call.
    for (auto* block : sequence)
        ASSERT_TRUE(block->XupdateModuleCountAndIOPin(perCoreModules, perCorePins));
    EXPECT_EQ(perCoreModules[0] + perCoreModules[1], 5);
    EXPECT_EQ(perCorePins[1], 5); // the sink half: 2 + 2 + 1

    XDSPDravikNetlist netlist;
    netlist.XinitializeNetlistHeader(1, 2);
    XIOBufferMap audioMap;
    XIOBufferMap logicMap;
    EXPECT_EQ(feedback->XwriteNetlistData(&netlist, false, audioMap, logicMap), 40u);
    // The same call with the same arguments writes the other half: the block remembers that its
    // first half is done. Both calls return 40, so the return value does not tell the halves
    // apart.
    EXPECT_EQ(feedback->XwriteNetlistData(&netlist, false, audioMap, logicMap), 40u);
    // 128 and 129 join the halves. Core 0 pairs them with the buffers of outputs 0 and 1, and core
    // 1 pairs the buffers of inputs 0 and 1 with the same two numbers.
    EXPECT_THAT(netlistWords(netlist, 0), ElementsAre(150, 2, 2, 0, 128, b0, 129, b1));
    EXPECT_THAT(netlistWords(netlist, 1), ElementsAre(150, 2, 2, 0, c0, 128, c1, 129));

    // A new compile starts again with the source half, even after a compile cut short.
    XDSPDravikNetlist scratch;
    scratch.XinitializeNetlistHeader(1, 2);
    feedback->XwriteNetlistData(&scratch, false, audioMap, logicMap);
    // The single write above leaves the block waiting for its second half. Without this reset the
    // next write would land in core 1 and core 0 would stay empty.
    ASSERT_TRUE(feedback->XcompileInitialization(compile.modules, compile.pins));
    XDSPDravikNetlist next;
    next.XinitializeNetlistHeader(1, 2);
    feedback->XwriteNetlistData(&next, false, audioMap, logicMap);
    EXPECT_EQ(netlistWords(next, 1).size(), 0u);
    EXPECT_EQ(netlistWords(next, 0)[4], 128u);
}

// Only output 1 is linked, so just one entry may appear, and it must come from the inter-core
// pass. The pass for other buffers has to leave the map empty.
TEST_F(DSPFeedbackModuleTest, RenumberingMapsEveryConnectedOutputIntoTheAudioMapOnly)
{
    auto* feedback = dspBlock<XDSPFeedbackModuleComponent>(C_feedbackBlock, 2, 0);
    auto* sink = dspBlock(C_sinkBlock, 1, 0);
    connect(feedback, 1, sink, 0);
    out(feedback, 1)->XassignPointAndLinkIOBuffer(5000);
    XIOBufferMap audioMap;
    XIOBufferMap logicMap;
    unsigned short nextAudio = 10;
    unsigned short nextLogic = 20;
    feedback->XreMapOtherIOBuffers(audioMap, nextAudio, logicMap, nextLogic);
    EXPECT_EQ(audioMap.size(), 0);
    feedback->XreMapInterCoreIOBuffers(audioMap, nextAudio, logicMap, nextLogic);
    EXPECT_EQ(audioMap.size(), 1);
    // Buffer 5000 takes the number nextAudio held on entry. The logic counter stays at 20, since
    // these outputs are audio.
    EXPECT_EQ(audioMap[5000], 10);
    EXPECT_EQ(nextLogic, 20);

    // With the remap flag the buffer of output 1 is written as its new number.
    XDSPDravikNetlist netlist;
    netlist.XinitializeNetlistHeader(1, 2);
    unsigned short modules = 0;
    unsigned short pins = 0;
    ASSERT_TRUE(feedback->XcompileInitialization(modules, pins));
    // Both outputs get their numbers after the compile initialisation, so the words checked below
    // hold these values whatever the initialisation leaves behind.
    out(feedback, 1)->XassignPointAndLinkIOBuffer(5000);
    out(feedback, 0)->XassignPointAndLinkIOBuffer(4);
    feedback->XwriteNetlistData(&netlist, true, audioMap, logicMap);
    // 5000 is in the map and goes out as 10, while 4 has no entry and goes out unchanged.
    EXPECT_THAT(netlistWords(netlist, 0), ElementsAre(150, 2, 2, 0, 128, 4, 129, 10));

    // Buffers are given at hop 1 and at the block's own hop only.
    unsigned short audioHigh = 0;
    unsigned short logicHigh = 0;
    feedback->XoverwriteComponentOutputHopCount(4);
    const auto lines = capturedLog([&] {
        // Hop 2 is neither 1 nor the block's own hop 4, so it is refused for the hop. Hop 4 passes
        // that check and is refused because the block is not ready, which gives two different
        // messages.
        feedback->XassignIOBuffer(2, audioHigh, logicHigh);
        feedback->XassignIOBuffer(4, audioHigh, logicHigh);
    });
    EXPECT_THAT(lines, ElementsAre(errorLine("XDSPFeedbackModuleComponent::XassignIOBuffer: coding logic issue. Calling assign IO "
                                             "buffer at wrong hop count!"),
                                   errorLine("XDSPFeedbackModuleComponent::XassignIOBuffer: Module not ready for assignment")));
}

// Channel 0 has type 1 and value 5, channel 1 has type 2, and channel 2 has type 1 but no value.
// Only channel 0 meets both conditions, so only its slot may change.
TEST_F(DSPFeedbackModuleTest, TriggersOfType1FillTheirChannelsSlotOfAPlatformNetlistOnly)
{
    auto* trigger = dspBlock<XDSPActionTriggerCompilableComponent>(C_actionTriggerBlock, 3, 0);
    ASSERT_NE(trigger, nullptr);
    ASSERT_TRUE(trigger->XsetCurrentValue(7, 0, 0, 7, juce::var(1)));
    ASSERT_TRUE(trigger->XsetCurrentValue(7, 0, 0, 8, juce::var(5)));
    ASSERT_TRUE(trigger->XsetCurrentValue(7, 1, 0, 7, juce::var(2)));
    ASSERT_TRUE(trigger->XsetCurrentValue(7, 1, 0, 8, juce::var(6)));
    ASSERT_TRUE(trigger->XsetCurrentValue(7, 2, 0, 7, juce::var(1)));
    trigger->XgetCurrentValues()->XremoveValue(7, 2, 0, 8); // a type without a value writes nothing

    XDSPDravikNetlist netlist;
    netlist.XinitializeNetlistHeader(1, 1);
    unsigned int size = 0;
    const unsigned char* buffer = netlist.XgetEntireNetlistBuffer(size);
    // The slots follow both core sections and the two ID lists, also for a one-core design.
    const unsigned int slots = 2 * XDSPDravikNetlist::C_sectionSize + 2 * XDSPDravikNetlist::C_idListSize;
    // A copy of channel 1's slot taken before anything is written. Each slot is 256 bytes long,
    // and the untouched slots are compared with this one afterwards.
    const std::vector<unsigned char> empty(buffer + slots + 256, buffer + slots + 512);

    ASSERT_TRUE(trigger->XwriteActionTriggerParam(&netlist));
    // The pointer is fetched again after the write, so the test does not rely on the buffer
    // staying where it was.
    buffer = netlist.XgetEntireNetlistBuffer(size);
    // The 1 and the 5 are the type and the value set on channel 0.
    EXPECT_THAT(std::vector<unsigned char>(buffer + slots, buffer + slots + 4), ElementsAre(1, 0, 5, 0xFF));
    EXPECT_EQ(std::vector<unsigned char>(buffer + slots + 256, buffer + slots + 512), empty);
    EXPECT_EQ(std::vector<unsigned char>(buffer + slots + 512, buffer + slots + 768), empty);

    XDSPPellanorNetlist older;
    older.XinitializeNetlistHeader(1, 1);
    EXPECT_FALSE(trigger->XwriteActionTriggerParam(&older));
}

TEST_F(DSPFeedbackModuleTest, ATriggerBlockOfMoreThan256ChannelsWritesTheTriggersOfItsChannelBytes)
{
    // A trigger block whose channels have no points takes any channel count. Channel 256 has
    // the key of channel 0 and writes its slot again: the block still writes its triggers.
    constexpr OrvaneObjectID id = 7100400;
    // The definition has no IO element, which is what leaves the channels without points and lets
    // the block take 257 of them.
    const auto element = juce::parseXML(R"(<DEFINITION ID="7100400" NAME="TRIGGER_WIDE" DESC="Test trigger without points">
        <DSP_PARAMETER ID="7" NAME="Type" DUPLICATE_POLICY="CHANNEL" MODTYPE="7"/>
        <DSP_PARAMETER ID="8" NAME="Value" DUPLICATE_POLICY="CHANNEL" MODTYPE="7"/></DEFINITION>)");
    auto definition = std::make_unique<XDSPModuleDefinition>();
    ASSERT_EQ(definition->XloadXML(element.get()), static_cast<unsigned int>(id));
    auto* manager = XDefinitionLibraryManager::XgetInstance();
    ASSERT_TRUE(manager->XreplaceDefinition(OrvaneDefintionLibraryType_DSPModule, id, definition.get()));
    // The manager owns the definition once it has accepted it. Releasing only after the assertion
    // keeps the pointer responsible for it on a refusal.
    definition.release();
    const std::vector<XObjectFactoryRow> rows { XObjectFactory::XclassRow<XDSPActionTriggerCompilableComponent>(id, id) };
    ASSERT_TRUE(XObjectFactory::XaddRows(rows));
    // Takes the factory row and the definition out again even when an assertion below returns
    // early, so that later tests do not meet them. It refers to rows, which must therefore be
    // declared before it.
    struct Undo
    {
        const std::vector<XObjectFactoryRow>& rows;
        ~Undo()
        {
            XObjectFactory::XremoveRows(rows);
            XDefinitionLibraryManager::XgetInstance()->XremoveDefinition(OrvaneDefintionLibraryType_DSPModule, 7100400);
        }
    } undo { rows };

    // 257 channels are numbered 0 to 256, and 256 cut to one byte is 0. The last channel thus
    // finds type 1 and value 5 of channel 0 and writes the same bytes to the same slot.
    auto* trigger = dspBlock<XDSPActionTriggerCompilableComponent>(id, 257, 0);
    ASSERT_NE(trigger, nullptr);
    ASSERT_EQ(trigger->XgetNumberOfInGroup(), 257);
    ASSERT_TRUE(trigger->XsetCurrentValue(7, 0, 0, 7, juce::var(1)));
    ASSERT_TRUE(trigger->XsetCurrentValue(7, 0, 0, 8, juce::var(5)));

    XDSPDravikNetlist netlist;
    netlist.XinitializeNetlistHeader(1, 1);
    EXPECT_TRUE(trigger->XwriteActionTriggerParam(&netlist));
    unsigned int size = 0;
    const unsigned char* buffer = netlist.XgetEntireNetlistBuffer(size);
    const unsigned int slots = 2 * XDSPDravikNetlist::C_sectionSize + 2 * XDSPDravikNetlist::C_idListSize;
    EXPECT_THAT(std::vector<unsigned char>(buffer + slots, buffer + slots + 4), ElementsAre(1, 0, 5, 0xFF));

    // The block goes before its definition.
    document->XremoveChild(trigger);
}

TEST_F(DSPFeedbackModuleTest, GraphAttributesAreWrittenOnlyAwayFromTheirDefaults)
{
    auto attributes = make<XDSPComponentEditingAttributes>(231002);
    ASSERT_NE(attributes, nullptr);
    const auto attributesText = [&] {
        return writtenBy([&](juce::FileOutputStream* s) { return attributes->XupdateXMLAttribute(s, false, false); }).text;
    };
    EXPECT_EQ(attributesText(), " DEF_ID=\"231002\"");
    // These are the default values, so nothing changes and the call reports false.
    EXPECT_FALSE(attributes->XsetGraphAttributes(40.0, -40.0, 0, 0));

    EXPECT_TRUE(attributes->XsetGraphAttributes(12.5, -40.0, 0, 1));
    EXPECT_EQ(attributesText(), " DEF_ID=\"231002\" GRAPH_MAX=\"12.5\" GRAPH_SHOW_PHASE=\"1\"");
    // The call replaces all four values, so the maximum going back to 40 takes GRAPH_MAX out of
    // the text again.
    EXPECT_TRUE(attributes->XsetGraphAttributes(40.0, -60.0, 1, 0));
    // GARPH_MIN is the key for writing and for the loading below, so both sides have to keep the
    // same spelling.
    EXPECT_EQ(attributesText(), " DEF_ID=\"231002\" GARPH_MIN=\"-60\" GRAPH_SHOW_MAG=\"1\"");

    auto loaded = make<XDSPComponentEditingAttributes>(231002);
    ASSERT_TRUE(loaded->XloadXMLAttribute(parsed(R"(<EDIT_ATTR GRAPH_MAX="6" GARPH_MIN="-12" GRAPH_SHOW_MAG="1"/>)").get()));
    double maximum = 0;
    double minimum = 0;
    int magnitude = 0;
    // Starts at 1 so that the 0 expected below proves the getter wrote it. The element has no
    // GRAPH_SHOW_PHASE, which leaves the default.
    int phase = 1;
    loaded->XgetGraphAttributes(maximum, minimum, magnitude, phase);
    EXPECT_DOUBLE_EQ(maximum, 6.0);
    EXPECT_DOUBLE_EQ(minimum, -12.0);
    EXPECT_EQ(magnitude, 1);
    EXPECT_EQ(phase, 0);
}
