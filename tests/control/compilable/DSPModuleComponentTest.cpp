// The DSP module component: bands and validity in its XML, its checks against the device,
// IO buffers by point type, property entries of multi-band blocks, numbers read from their
// leading digits, clones.
#include "DSPBlockTestSupport.h"

#include "compilable/XDSP3rdPartyControlList.h"
#include "compilable/XDSPModuleObjects.h"
#include "identity/XIOBufferID.h"
#include "identity/XUniqueName.h"
#include "parameter/XPropertyData.h"

#include <gmock/gmock.h>

using namespace dravik::test;
using testing::ElementsAre;

namespace
{
// Keeps what each callback was given, in arrival order, so a test can compare whole sequences and
// notice an extra or missing call. It fits both the value list and the resource list of a block.
// The module pointers are only kept for comparison and never owned.
class RecordingResourceListener : public XModuleComponentListener
{
public:
    void XcurrentValueUpdatedHandler(uint32_t key, bool all) override { values.emplace_back(key, all); }
    void XnumOfFrequencyBandUpdatedHandler(uint32_t count) override { bands.push_back(count); }
    void XmoduleResourceUpdateRequestHandler(XBaseObject* module) override { requests.push_back(module); }

    std::vector<std::pair<uint32_t, bool>> values;
    std::vector<uint32_t> bands;
    std::vector<XBaseObject*> requests;
};

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own.
class DSPModuleComponentTest : public DSPBlockTest
{
};
} // namespace

TEST_F(DSPModuleComponentTest, InvalidIsReadOnlyFromTRUEAndWrittenOnlyForAnInvalidBlock)
{
    struct Case
    {
        const char* attribute;
        // The comparison is exact and case-sensitive: "true" and "1" leave the block valid, just
        // as a missing attribute does. Only the upper-case TRUE makes it invalid.
        bool valid;
    } cases[] = { { "", true }, { R"( INVALID="TRUE")", false }, { R"( INVALID="true")", true }, { R"( INVALID="1")", true } };

    for (const auto& c : cases)
    {
        // A new block for each case, so the invalid flag set by the second case can't carry over
        // into the third.
        auto* block = dspBlock(C_gainBlock, 1, 1);
        const auto element = parsed(std::string(R"(<COMPONENT DEF_ID="5" NUM_FRQ="3")") + c.attribute + "/>");
        ASSERT_TRUE(block->XloadXML(element.get())) << c.attribute;
        EXPECT_EQ(block->XisValidModule(), c.valid) << c.attribute;
        EXPECT_EQ(block->XgetNumberOfFrequencyBand(), 3);

        const auto written = writtenBy([&](juce::FileOutputStream* s) { return block->XupdateXMLAttribute(s, false, false); });
        EXPECT_THAT(written.text, testing::HasSubstr(" NUM_FRQ=\"3\""));
        // The attribute is written for an invalid block only. Its absence therefore has to read
        // back as valid, which the first case checks.
        EXPECT_EQ(written.text.find("INVALID") != std::string::npos, ! c.valid) << written.text;
        // The position counts as well: INVALID comes directly after NUM_FRQ.
        if (! c.valid)
            EXPECT_THAT(written.text, testing::HasSubstr(" NUM_FRQ=\"3\" INVALID=\"TRUE\""));
    }
}

TEST_F(DSPModuleComponentTest, NumbersAreReadFromTheirLeadingDigitsAndZeroWithoutAny)
{
    // The block reads what a number's leading digits give, and 0 from text without any; such a
    // number never fails the block.
    struct Case
    {
        // The attribute text goes into the COMPONENT tag and the child text inside the element.
        // The other columns are what the block must report after the load, and a case gives just
        // one of the two texts.
        const char* attribute;
        const char* child;
        int bands, core;
        double mips, memory0, memory1;
        unsigned int maxConfig;
        // Text without digits is not the same as a missing attribute. GARPH_MIN="low" gives 0,
        // while the case that has only GRAPH_SHOW_MAG keeps the default of -40.
        double graphMin;
        int showMagnitude;
    } cases[] = { { R"(NUM_FRQ="three")", "", 0, 0, 0.0, 0.0, 0.0, 0, -40.0, 0 },
                  { R"(NUM_FRQ="3x")", "", 3, 0, 0.0, 0.0, 0.0, 0, -40.0, 0 },
                  { R"(CORE="1x")", "", 0, 1, 0.0, 0.0, 0.0, 0, -40.0, 0 },
                  { R"(MIPS="fast")", "", 0, 0, 0.0, 0.0, 0.0, 0, -40.0, 0 },
                  { R"(MIPS="2.5%")", "", 0, 0, 2.5, 0.0, 0.0, 0, -40.0, 0 },
                  { R"(Memory="1.5 lots")", "", 0, 0, 0.0, 1.5, 0.0, 0, -40.0, 0 },
                  { "", R"(<DSP_3RDPARTY_LIST DEF_ID="230003" MAX_CONFIG="many"/>)", 0, 0, 0.0, 0.0, 0.0, 0, -40.0, 0 },
                  { "", R"(<DSP_3RDPARTY_LIST DEF_ID="230003" MAX_CONFIG="12 names"/>)", 0, 0, 0.0, 0.0, 0.0, 12, -40.0, 0 },
                  { "", R"(<EDIT_ATTR DEF_ID="231002" GARPH_MIN="low"/>)", 0, 0, 0.0, 0.0, 0.0, 0, 0.0, 0 },
                  { "", R"(<EDIT_ATTR DEF_ID="231002" GRAPH_SHOW_MAG="yes"/>)", 0, 0, 0.0, 0.0, 0.0, 0, -40.0, 0 } };
    for (const auto& c : cases)
    {
        const std::string label = std::string(c.attribute) + c.child;
        auto* block = dspBlock(C_gainBlock, 2, 1);
        block->XsetName("Before");
        // The core starts at 1 so that the cases expecting 0 show the load really sets it: an
        // element without CORE puts the core back to 0 and doesn't keep the earlier value.
        block->XsetDSPCore(1);
        // Name, group count and preset are readable in every case. They show that an unreadable
        // number beside them doesn't stop the rest of the element from being taken over.
        const auto element = parsed(std::string(R"(<COMPONENT DEF_ID="5" NAME="After" DSP_TYPE="0" NUM_IN="3" )") + c.attribute
                                    + R"(><PRESET ID="1000"><DSP_V P="1" V="4"/></PRESET>)" + c.child + "</COMPONENT>");
        bool loaded = false;
        // The log must stay empty too: a number without digits is read as 0 silently, without an
        // error line.
        const auto lines = capturedLog([&] { loaded = block->XloadXML(element.get()); });
        EXPECT_TRUE(loaded) << label;
        EXPECT_THAT(lines, testing::IsEmpty()) << label;
        EXPECT_EQ(block->XgetComponentName(), "After") << label;
        EXPECT_EQ(block->XgetNumberOfInGroup(), 3) << label;
        EXPECT_EQ(block->XgetNumberOfFrequencyBand(), c.bands) << label;
        EXPECT_EQ(block->XgetDSPCore(), c.core) << label;
        EXPECT_DOUBLE_EQ(block->XgetMIPSShare(), c.mips) << label;
        EXPECT_DOUBLE_EQ(block->XgetMemoryShare(0), c.memory0) << label;
        EXPECT_DOUBLE_EQ(block->XgetMemoryShare(1), c.memory1) << label;
        // The maximum is compared only where the case brings a list element; in the other rows the
        // maxConfig column is just a filler.
        if (std::string(c.child).find("DSP_3RDPARTY_LIST") != std::string::npos)
        {
            ASSERT_NE(block->Xget3rdPartyControlList(), nullptr) << label;
            EXPECT_EQ(block->Xget3rdPartyControlList()->XgetMaxNumOfConfig(), c.maxConfig) << label;
        }
        // Likewise, graphMin and showMagnitude count only for the two cases with an EDIT_ATTR
        // child.
        if (std::string(c.child).find("EDIT_ATTR") != std::string::npos)
        {
            auto* attributes = dynamic_cast<XDSPComponentEditingAttributes*>(block->XgetEditingAttributes());
            ASSERT_NE(attributes, nullptr) << label;
            double graphMax = 0.0, graphMin = 0.0;
            // Starting at -1 tells a 0 delivered by the getter from a variable it never wrote.
            int magnitude = -1, phase = -1;
            attributes->XgetGraphAttributes(graphMax, graphMin, magnitude, phase);
            EXPECT_DOUBLE_EQ(graphMin, c.graphMin) << label;
            EXPECT_EQ(magnitude, c.showMagnitude) << label;
        }
    }

    // The same element with readable numbers loads.
    auto* block = dspBlock(C_gainBlock, 2, 1);
    // Memory is a list separated by blanks, here with the trailing blank that the writer also
    // leaves. Index 1 is the second entry, so "1 2.5 3 " gives 2.5.
    const auto element = parsed(R"(<COMPONENT DEF_ID="5" NAME="After" NUM_FRQ="2" CORE="1" MIPS="1.5" Memory="1 2.5 3 "/>)");
    ASSERT_TRUE(block->XloadXML(element.get()));
    EXPECT_EQ(block->XgetComponentName(), "After");
    EXPECT_EQ(block->XgetDSPCore(), 1);
    EXPECT_DOUBLE_EQ(block->XgetMIPSShare(), 1.5);
    EXPECT_DOUBLE_EQ(block->XgetMemoryShare(1), 2.5);
}

TEST_F(DSPModuleComponentTest, AMultiBandDefinitionGivesItsFirstBandCountUnlessItsListIsEmpty)
{
    // The three definitions cover the three outcomes: a list of band counts gives its first entry,
    // an empty list gives 0, and a block that is not multi-band gives 0 as well.
    EXPECT_EQ(dspBlock(C_firBlock, 1, 0)->XgetNumberOfFrequencyBand(), 4);
    EXPECT_EQ(dspBlock(C_noBandsBlock, 1, 0)->XgetNumberOfFrequencyBand(), 0);
    EXPECT_EQ(dspBlock(C_gainBlock, 1, 1)->XgetNumberOfFrequencyBand(), 0);
    EXPECT_EQ(dspBlock(C_gainBlock, 1, 1)->XgetModuleDefinitionName(), "GAIN");
}

TEST_F(DSPModuleComponentTest, LogicAndControlPointsShareOneBufferSpaceAndOtherTypesAreRefused)
{
    XUniqueDravikAudioIOBufferID audio { 0 };
    XUniqueDravikLogicIOBufferID logic { 0 };
    // The block's calls below take no allocator; they find both through this environment. It is
    // declared after the allocators and so destroyed before them, which keeps its pointers valid
    // for its whole life.
    XCompilableComponent::XCompileEnvironment environment(&audio, &logic);
    auto* block = dspBlock(C_gainBlock, 1, 1);
    unsigned short highestAudio = 0;
    unsigned short highestLogic = 0;

    // Point type 1 is logic, 6 is control and 0 is audio. Types 1 and 6 must differ in number
    // because both draw from the logic allocator, and both raise only the logic counter.
    const unsigned short logicBuffer = block->XgetNextIOBuffer(1, highestAudio, highestLogic);
    const unsigned short controlBuffer = block->XgetNextIOBuffer(6, highestAudio, highestLogic);
    EXPECT_NE(logicBuffer, controlBuffer);
    EXPECT_EQ(highestLogic, std::max(logicBuffer, controlBuffer));
    EXPECT_EQ(highestAudio, 0);
    const unsigned short audioBuffer = block->XgetNextIOBuffer(0, highestAudio, highestLogic);
    EXPECT_EQ(highestAudio, audioBuffer);

    // A released number is handed out again.
    block->XreleaseIOBuffer(6, controlBuffer);
    // The number was released as type 6 and comes back for type 1, which works only if both types
    // share one pool. A released number is also preferred to a new, higher one.
    EXPECT_EQ(block->XgetNextIOBuffer(1, highestAudio, highestLogic), controlBuffer);

    // The buffers for empty pins come from the allocator of the same kind: type 6 asks the logic
    // allocator, type 0 the audio allocator.
    EXPECT_EQ(block->XgetEmptyInputIOBuffer(6, highestAudio, highestLogic), logic.XgetEmptyInputPinID());
    EXPECT_EQ(block->XgetEmptyOutputIOBuffer(0, highestAudio, highestLogic), audio.XgetEmptyOutputPinID());

    // Taken after the requests for empty pins, so the comparison at the end covers the refused
    // calls alone, whatever the earlier ones did to the counters.
    const unsigned short audioBefore = highestAudio;
    const unsigned short logicBefore = highestLogic;
    const auto lines = capturedLog([&] {
        // A refused type answers 0, not the 0xFFFF of a missing buffer, so the return value alone
        // doesn't show the refusal; the log line does. Each of the four calls logs under its own
        // method name.
        EXPECT_EQ(block->XgetNextIOBuffer(17, highestAudio, highestLogic), 0);
        EXPECT_EQ(block->XgetEmptyInputIOBuffer(2, highestAudio, highestLogic), 0);
        EXPECT_EQ(block->XgetEmptyOutputIOBuffer(14, highestAudio, highestLogic), 0);
        block->XreleaseIOBuffer(3, 5);
    });
    EXPECT_THAT(lines, ElementsAre(errorLine("XDSPModuleComponent::XgetNextIOBuffer: Invalid point type!"),
                                   errorLine("XDSPModuleComponent::XgetEmptyInputIOBuffer: Invalid point type!"),
                                   errorLine("XDSPModuleComponent::XgetEmptyOutputIOBuffer: Invalid point type!"),
                                   errorLine("XDSPModuleComponent::XreleaseIOBuffer: Invalid point type!")));
    EXPECT_EQ(highestAudio, audioBefore);
    EXPECT_EQ(highestLogic, logicBefore);
}

TEST_F(DSPModuleComponentTest, AnExhaustedAllocatorsNoBufferRaisesTheCounterOfItsKind)
{
    // A DSP block counts the 0xFFFF of an exhausted allocator as any number it is handed, so
    // the compile learns that the schematic needs more buffers than there are.
    XUniqueDravikAudioIOBufferID audio { 4096 };
    XUniqueDravikLogicIOBufferID logic { 4096 };
    XCompilableComponent::XCompileEnvironment environment(&audio, &logic);
    auto* block = dspBlock(C_gainBlock, 1, 1);
    // Both allocators are drained directly, not through the block, so no counter is involved yet.
    // The list names the base type because the two pointers have different types.
    for (XIOBufferIDCommon* allocator : std::initializer_list<XIOBufferIDCommon*> { &audio, &logic })
    {
        int taken = 0;
        // The bound ends the loop if "no buffer" never comes: a 16-bit number has 0x10000 values,
        // so no allocator can hand out more distinct ones. The assertion after the loop then fails
        // instead of the test hanging.
        while (allocator->XgetNextIOBufferID() != XCompilableComponent::C_noBuffer && taken < 0x10000)
            ++taken;
        ASSERT_LT(taken, 0x10000);
    }

    struct Case
    {
        int type;
        bool audio;
    } cases[] = { { 0, true }, { 1, false }, { 6, false } };
    for (const auto& c : cases)
    {
        // The two start values differ from each other and from 0xFFFF, so a raised counter, an
        // untouched one and a mix-up can be told apart. For type 6, audio stays at 5000 while
        // logic goes from 6000 to 0xFFFF.
        unsigned short highestAudio = 5000;
        unsigned short highestLogic = 6000;
        EXPECT_EQ(block->XgetNextIOBuffer(c.type, highestAudio, highestLogic), XCompilableComponent::C_noBuffer) << c.type;
        EXPECT_EQ(highestAudio, c.audio ? 0xFFFF : 5000) << c.type;
        EXPECT_EQ(highestLogic, c.audio ? 6000 : 0xFFFF) << c.type;
    }
}

TEST_F(DSPModuleComponentTest, OutsideACompileNoBufferIsHandedOutAndNoneReleased)
{
    // No compile holds the shared allocators: every request answers "no buffer" with its line,
    // and a release changes nothing.
    auto* block = dspBlock(C_gainBlock, 1, 1);
    unsigned short highestAudio = 7;
    unsigned short highestLogic = 9;
    const auto lines = capturedLog([&] {
        for (const int type : { 0, 1 })
        {
            EXPECT_EQ(block->XgetNextIOBuffer(type, highestAudio, highestLogic), 0xFFFF) << type;
            EXPECT_EQ(block->XgetEmptyInputIOBuffer(type, highestAudio, highestLogic), 0xFFFF) << type;
            EXPECT_EQ(block->XgetEmptyOutputIOBuffer(type, highestAudio, highestLogic), 0xFFFF) << type;
            block->XreleaseIOBuffer(type, 5);
        }
    });
    // Six lines are three requests for each of two types. The two releases add none, so a release
    // outside a compile is silent.
    EXPECT_EQ(lines, std::vector<LoggedLine>(6, errorLine("XCompilableComponent: IO buffer asked for outside a compile")));
    // Unlike the 0xFFFF of an exhausted allocator, the same answer outside a compile leaves the
    // counters as they were.
    EXPECT_EQ(highestAudio, 7);
    EXPECT_EQ(highestLogic, 9);
}

TEST_F(DSPModuleComponentTest, AFailedCheckLeavesTheBlockInvalidUntilItIsSetValid)
{
    auto* block = dspBlock(C_gainBlock, 1, 1);
    EXPECT_TRUE(block->XcheckValidModuleForDeviceProcessor("SHARC_2C"));
    EXPECT_TRUE(block->XisValidModule());
    EXPECT_FALSE(block->XcheckValidModuleForDeviceProcessor("SHARC"));
    // The passing check comes after a failed one on purpose: it returns true but doesn't make the
    // block valid again. The flag gathers failures, so a caller who wants a new verdict has to set
    // it valid first.
    EXPECT_TRUE(block->XcheckValidModuleForDeviceSamplingRate(DSP_SAMPLING_RATE_96K));
    EXPECT_FALSE(block->XisValidModule());
    block->XsetModuleValid(true);
    EXPECT_FALSE(block->XcheckValidModuleForDeviceSamplingRate(DSP_SAMPLING_RATE_192K));
    EXPECT_FALSE(block->XisValidModule());

    // Without a DSP module definition the checks fail and the flag stays.
    auto* plain = addBlock<XDSPCompilableComponent>(9);
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->XcheckValidModuleForDeviceProcessor("SHARC_2C"));
    EXPECT_TRUE(plain->XisValidModule());
}

TEST_F(DSPModuleComponentTest, CoefficientWordsCountWholeFourByteWordsOfTheBinaryValue)
{
    auto* block = dspBlock(C_coefficientFirBlock, 1, 0);
    // Loads a new property list at each call, so the number reflects the block's value at that
    // moment. It uses EXPECT because a fatal ASSERT can't be used in a function that returns a
    // value.
    const auto wordsShown = [&] {
        XPropertyDataList list;
        EXPECT_TRUE(block->XloadPropertyAttributes(list, true, true));
        EXPECT_TRUE(list.XhasData(static_cast<OrvanePropertyID>(180)));
        EXPECT_TRUE(list.XhasData(static_cast<OrvanePropertyID>(181)));
        EXPECT_FALSE(list.XgetPropertyDataObject(static_cast<OrvanePropertyID>(182))->XisEditable());
        return static_cast<int>(list.XgetData(static_cast<OrvanePropertyID>(182)));
    };
    EXPECT_EQ(wordsShown(), 0);
    // Ten bytes hold two whole words (10 / 4 = 2); the two bytes left over are not counted.
    ASSERT_TRUE(block->XsetCurrentValue(0, 255, 0, 6, juce::var(juce::MemoryBlock(10))));
    EXPECT_EQ(wordsShown(), 2);
    // A plain integer is not binary data, so it counts as 0 words even though 12 bytes would have
    // made 3.
    ASSERT_TRUE(block->XsetCurrentValue(0, 255, 0, 6, juce::var(12)));
    EXPECT_EQ(wordsShown(), 0);
}

TEST_F(DSPModuleComponentTest, ABandPropertyRebuildsTheValuesAndAsksForResources)
{
    auto* room = dspBlock(C_roomCombinerBlock, 2, 0);
    XPropertyDataList list;
    ASSERT_TRUE(room->XloadPropertyAttributes(list, true, true));
    ASSERT_TRUE(list.XhasData(static_cast<OrvanePropertyID>(168)));
    EXPECT_FALSE(list.XhasData(static_cast<OrvanePropertyID>(12)));
    // This block offers a single choice, so the list has just the entry 1.
    const auto& options = list.XgetPropertyDataObject(static_cast<OrvanePropertyID>(168))->XgetOptionValues();
    ASSERT_EQ(options.size(), 1);
    EXPECT_EQ(options[0], 1);

    RecordingResourceListener listener;
    auto* fir = dspBlock(C_firBlock, 2, 0);
    fir->XaddResourceChangedListener(&listener);
    fir->XaddValueChangedListener(&listener);
    // Cleared after the setup, so the modified state checked below can come only from the property
    // update.
    fir->XsetModifiedState(false);
    juce::var bands(8);
    ASSERT_TRUE(fir->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(180), bands));
    EXPECT_EQ(fir->XgetNumberOfFrequencyBand(), 8);
    // One property update gives one resource request, carrying the block itself, and one band
    // notification with the new count.
    EXPECT_THAT(listener.requests, ElementsAre(fir));
    EXPECT_THAT(listener.bands, ElementsAre(8u));
    EXPECT_TRUE(fir->XisModified());

    // A property id the block doesn't take is answered with false.
    juce::var other(3);
    EXPECT_FALSE(fir->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(170), other));
    // The listener is a local object, so it leaves both lists before it is destroyed; the block
    // would otherwise keep a dangling pointer.
    fir->XremoveResourceChangedListener(&listener);
    fir->XremoveValueChangedListener(&listener);
}

TEST_F(DSPModuleComponentTest, BandAndResourceListenersAreToldMostRecentlyRegisteredFirst)
{
    // As the value listeners are: the schematic registers on its blocks' resource lists, panel
    // controls on the value lists.
    std::string calls;
    // Both listeners append to one shared string, so the order between them shows as well as the
    // order of the kinds of call. Each call adds the listener's letter and then v, b or r.
    struct Ordered : XModuleComponentListener
    {
        Ordered(std::string& into, char name) : calls(into), name(name) {}
        // The one-character string is needed: adding a char to a literal would be pointer
        // arithmetic, not concatenation.
        void XcurrentValueUpdatedHandler(uint32_t, bool) override { calls += std::string(1, name) + "v"; }
        void XnumOfFrequencyBandUpdatedHandler(uint32_t) override { calls += std::string(1, name) + "b"; }
        void XmoduleResourceUpdateRequestHandler(XBaseObject*) override { calls += std::string(1, name) + "r"; }
        std::string& calls;
        char name;
    } older(calls, 'A'), newer(calls, 'B');

    auto* fir = dspBlock(C_firBlock, 2, 0);
    for (auto* listener : { &older, &newer })
    {
        fir->XaddResourceChangedListener(listener);
        fir->XaddValueChangedListener(listener);
    }
    juce::var bands(8);
    ASSERT_TRUE(fir->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(180), bands));
    // Read in pairs: B then A for the resource request, then B then A for the band count. All
    // resource listeners are thus told before the first band listener, and no value notification
    // ("v") is sent.
    EXPECT_EQ(calls, "BrArBbAb");

    calls.clear();
    ASSERT_TRUE(fir->XsetCurrentValue(0, 255, 0, 6, juce::var(1)));
    EXPECT_EQ(calls, "BvAv");
    for (auto* listener : { &older, &newer })
    {
        fir->XremoveResourceChangedListener(listener);
        fir->XremoveValueChangedListener(listener);
    }
}

TEST_F(DSPModuleComponentTest, PastingAppliesOnlyValuesOfTheSameKindAndShape)
{
    auto* source = dspBlock(C_gainBlock, 2, 1);
    auto* same = dspBlock(C_gainBlock, 2, 1);
    auto* wider = dspBlock(C_gainBlock, 3, 1);
    ASSERT_TRUE(source->XsetCurrentValue(0, 1, 0, 1, juce::var(-600)));
    // The copy goes into a buffer shared by all blocks, which is how another block can paste it.
    ASSERT_TRUE(source->XsetCurrentValueToParamCopyBuffer());

    RecordingResourceListener listener;
    same->XaddValueChangedListener(&listener);
    EXPECT_TRUE(same->XapplyParamCopyBuffer());
    juce::var value;
    ASSERT_TRUE(same->XgetCurrentValue(0, 1, 0, 1, value));
    EXPECT_EQ(static_cast<int>(value), -600);
    // A paste reports once, with key 0 and the "all" flag set, and not once for each value.
    EXPECT_THAT(listener.values, ElementsAre(std::make_pair(0u, true)));
    same->XremoveValueChangedListener(&listener);

    // Same definition but a different shape, 3 against 2, so the paste is refused as a whole.
    EXPECT_FALSE(wider->XapplyParamCopyBuffer());
    // The buffer is global and would outlive this test, so it is emptied here.
    XDSPModuleComponent::XcleanupGlobalCopyBuffer();
    EXPECT_TRUE(XCompilableComponent::C_globalModuleParamCopyBuffer.XisEmpty());
}

TEST_F(DSPModuleComponentTest, EditingAttributesAreMadeOnceAsDSPAttributes)
{
    auto* block = dspBlock(C_gainBlock, 1, 1);
    auto* attributes = block->XcreateEditingAttributes();
    ASSERT_NE(dynamic_cast<XDSPComponentEditingAttributes*>(attributes), nullptr);
    // A second call returns the existing object, so pointers obtained earlier stay usable.
    EXPECT_EQ(block->XcreateEditingAttributes(), attributes);
}

TEST_F(DSPModuleComponentTest, ACloneTakesValidityBandsCoreAndSharesButNotCosts)
{
    auto* block = dspBlock(C_gainBlock, 3, 1);
    const std::uint32_t memory[7] = { 1000, 0, 1000, 0, 0, 0, 1000 };
    block->XcalculateModuleResource(1000, memory, DSP_SAMPLING_RATE_48K);
    block->XsetDSPCore(1);
    block->XsetModuleValid(false);
    std::uint32_t mips = 0;
    std::uint32_t costs[7] = {};
    block->XgetModuleResource(mips, costs);
    // Guards the check on the copy: its cost of 0 proves something only if the source has a cost
    // above 0.
    ASSERT_GT(mips, 0u);

    auto copy = make<XDSPCompilableComponent>(C_gainBlock);
    block->XobjectClone(copy.get(), false);
    EXPECT_FALSE(copy->XisValidModule());
    EXPECT_EQ(copy->XgetDSPCore(), 1);
    EXPECT_DOUBLE_EQ(copy->XgetMIPSShare(), block->XgetMIPSShare());
    EXPECT_DOUBLE_EQ(copy->XgetMemoryShare(6), block->XgetMemoryShare(6));
    // Starts at 1 so that the 0 expected below must have been written by the getter. The shares
    // are copied, but the costs they go with are not.
    std::uint32_t copiedMips = 1;
    copy->XgetModuleResource(copiedMips, costs);
    EXPECT_EQ(copiedMips, 0u);

    auto notABlock = make<XModulePreset>(230000);
    // A target of another type is reported in the log. Contains allows for further lines beside
    // this one.
    const auto lines = capturedLog([&] { block->XobjectClone(notABlock.get(), false); });
    EXPECT_THAT(lines, testing::Contains(errorLine("XDSPModuleComponent::XobjectClone: Invalid object type!")));
}

TEST_F(DSPModuleComponentTest, ADocumentOfDSPBlocksReadsBackAsItWasWritten)
{
    XUniqueName names;
    unsigned int count = 0;
    auto* gain = dspBlock(C_gainBlock, 2, 1, OrvaneDSPType_Dravik, 5);
    auto* sink = dspBlock(C_sinkBlock, 1, 0, OrvaneDSPType_Dravik, 6);
    connect(gain, 0, sink, 0);
    gain->XsetDSPCore(1);
    gain->XsetModuleValid(false);
    // The quotation marks in the name must be escaped in the XML and restored on reading, which
    // the name check at the end confirms.
    ASSERT_TRUE(gain->Xset3rdPartyConfig(0, 1, 0, 1, "Left \"gain\"", names, count));
    ASSERT_TRUE(gain->XsetCurrentValue(0, 1, 0, 1, juce::var(-300)));
    ASSERT_TRUE(gain->XsetCurrentValueToPreset(4));
    ASSERT_NE(gain->XcreateEditingAttributes(), nullptr);
    // Without memory figures the seven memory shares are all 0, which gives the "0 0 0 0 0 0 0 "
    // expected in the text below, trailing blank included.
    gain->XcalculateModuleResource(1000, nullptr, DSP_SAMPLING_RATE_48K);

    // Values within a set come out in the order of their map, which a reload may change: the
    // document is compared line by line whatever the order.
    const auto lines = [](const std::string& text) {
        juce::StringArray all;
        all.addLines(juce::String(text));
        all.sort(false);
        return all;
    };
    const std::string first = save();
    ASSERT_TRUE(load(first));
    // The second save is made from the loaded blocks, so anything the reader drops or alters shows
    // up as a difference from the first text.
    EXPECT_EQ(lines(save()), lines(first));
    EXPECT_THAT(first, testing::HasSubstr(" INVALID=\"TRUE\" CORE=\"1\" MIPS=\"16\" Memory=\"0 0 0 0 0 0 0 \">"));

    // Looked up again by id and not through the pointer from before the load, so the checks read
    // what the load built.
    auto* read = block<XDSPCompilableComponent>(5);
    ASSERT_NE(read, nullptr);
    EXPECT_FALSE(read->XisValidModule());
    EXPECT_EQ(read->XgetDSPCore(), 1);
    juce::String name;
    EXPECT_TRUE(read->Xget3rdPartyConfigName(0, 1, 0, 1, name));
    EXPECT_EQ(name, "Left \"gain\"");
    EXPECT_TRUE(read->XhasPresetDefined(4));
    // The connection is checked at its receiving end, input 0 of block 6.
    EXPECT_TRUE(in(block<XDSPCompilableComponent>(6), 0)->XisConnected());
}
