// The DSP processing block: its costs under the cost model and the fixed tables, its module
// record, parameter entries and preset values in the device images, and its part in a compile
// (counting, sequencing, buffer renumbering across cores).
#include "DSPBlockTestSupport.h"
#include "../../core/CapturedLog.h"

#include "identity/XIOBufferID.h"
#include "image/XDSPDravikNetlist.h"
#include "image/XDSPDravikPreset.h"
#include "image/XDSPPellanorNetlist.h"
#include "image/XDSPPellanorPreset.h"
#include "parameter/XDSPOrvaneParameterID.h"

#include <gmock/gmock.h>

#include <set>

using namespace dravik::test;
using testing::ElementsAre;
using testing::ElementsAreArray;

namespace
{
const std::uint32_t C_deviceMemory[7] = { 100000, 0, 50000, 0, 0, 0, 20000 };
constexpr unsigned int C_deviceMIPS = 400000;

class DSPCompilableComponentTest : public DSPBlockTest
{
protected:
    /** A block loaded from its element, so that band counts of any definition can be given. */
    XDSPCompilableComponent* shaped(OrvaneObjectID id, int inGroups, int outGroups, int bands, OrvaneDSPType type)
    {
        auto* block = dspBlock(id, 1, 1, type);
        const auto element = parsed("<COMPONENT DEF_ID=\"" + std::to_string(id) + "\" DSP_TYPE=\"" + std::to_string(type)
                                    + "\" NUM_IN=\"" + std::to_string(inGroups) + "\" NUM_OUT=\"" + std::to_string(outGroups)
                                    + "\" NUM_FRQ=\"" + std::to_string(bands) + "\"/>");
        EXPECT_TRUE(block->XloadXML(element.get()));
        EXPECT_EQ(block->XgetNumberOfInGroup(), inGroups);
        EXPECT_EQ(block->XgetNumberOfOutGroup(), outGroups);
        EXPECT_EQ(block->XgetNumberOfFrequencyBand(), bands);
        return block;
    }

    struct Costs
    {
        std::uint32_t mips = 0;
        std::uint32_t memory[7] = {};
    };

    static Costs costed(XDSPCompilableComponent* block, OrvaneDSPSamplingRate rate)
    {
        Costs costs;
        block->XcalculateModuleResource(C_deviceMIPS, C_deviceMemory, rate);
        block->XgetModuleResource(costs.mips, costs.memory);
        return costs;
    }

    /** Every target record of the netlist: target string and value. */
    static std::vector<std::pair<std::string, int>> targets(XDSPDravikNetlist& netlist)
    {
        std::vector<std::pair<std::string, int>> result;
        unsigned int index = 0;
        while (index < netlist.XgetTargetFill())
        {
            XDSPOrvaneParameterID parameter;
            parameter.XsetDSPDeviceType(OrvaneDSPType_Dravik);
            int value = 0;
            if (! netlist.XobtainParamIDAndValueFromBuffer(index, parameter, value))
                break;
            result.emplace_back(parameter.XgetProtocolTargetString().toStdString(), value);
        }
        return result;
    }
};
} // namespace

TEST_F(DSPCompilableComponentTest, ChannelsMultiplyByOutputsAndBandsUnlessTheModelCountsChannelsOnly)
{
    // 4 inputs x 2 outputs x 3 bands = 24 channels: 100 + 50 + 23 x 10.
    const auto wide = costed(shaped(C_gainBlock, 4, 2, 3, OrvaneDSPType_Dravik), DSP_SAMPLING_RATE_48K);
    EXPECT_EQ(wide.mips, 380u);
    EXPECT_EQ(wide.memory[0], 54u); // 3 + 4 + 23 x 2 = 53, raised to even
    EXPECT_EQ(wide.memory[2], 4u);
    EXPECT_EQ(wide.memory[6], 28u);

    // The older platform's model counts channels only: 4 channels, 7 + 3 + 3 x 2.
    EXPECT_EQ(costed(shaped(C_gainBlock, 4, 2, 3, OrvaneDSPType_Pellanor), DSP_SAMPLING_RATE_48K).mips, 16u);

    // One channel and one band cost base + first channel, even with hard-coded tables.
    EXPECT_EQ(costed(shaped(C_gainBlock, 1, 1, 0, OrvaneDSPType_Dravik), DSP_SAMPLING_RATE_48K).mips, 150u);
    EXPECT_EQ(costed(shaped(C_firBlock, 1, 0, 1, OrvaneDSPType_Dravik), DSP_SAMPLING_RATE_48K).mips, 42u);
}

TEST_F(DSPCompilableComponentTest, TheRateScalesMIPSAndOnlyMemoryKind6BeforeItIsRoundedToEven)
{
    struct Case
    {
        OrvaneDSPSamplingRate rate;
        std::uint32_t mips;
        std::uint32_t kind0;
        std::uint32_t kind6;
    } cases[] = { { DSP_SAMPLING_RATE_48K, 170, 12, 8 }, { DSP_SAMPLING_RATE_96K, 340, 12, 14 }, { DSP_SAMPLING_RATE_192K, 680, 12, 28 } };

    // 3 channels: MIPS 100 + 50 + 2 x 10; kind 0: 3 + 4 + 2 x 2 = 11; kind 6: 5 + 2 x 1 = 7.
    for (const auto& c : cases)
    {
        auto* block = shaped(C_gainBlock, 3, 1, 0, OrvaneDSPType_Dravik);
        const auto costs = costed(block, c.rate);
        EXPECT_EQ(costs.mips, c.mips) << c.rate;
        EXPECT_EQ(costs.memory[0], c.kind0) << c.rate;
        EXPECT_EQ(costs.memory[6], c.kind6) << c.rate;
        EXPECT_DOUBLE_EQ(block->XgetMIPSShare(), c.mips * 100.0 / C_deviceMIPS);
        EXPECT_DOUBLE_EQ(block->XgetMemoryShare(6), c.kind6 * 100.0 / 20000);
        EXPECT_DOUBLE_EQ(block->XgetMemoryShare(1), 0.0); // the device has none of kind 1
    }
}

TEST_F(DSPCompilableComponentTest, TheRoomCombinerAndFIRBlocksTakeTheFixedTablesWithinTheirRange)
{
    auto* room = shaped(C_roomCombinerBlock, 32, 0, 1, OrvaneDSPType_Dravik);
    auto costs = costed(room, DSP_SAMPLING_RATE_48K);
    EXPECT_EQ(costs.mips, 170400u);
    EXPECT_EQ(costs.memory[0], 8378u);
    EXPECT_EQ(costs.memory[6], 4u); // the model: 3, raised to even
    EXPECT_EQ(costed(room, DSP_SAMPLING_RATE_96K).mips, 340800u);
    EXPECT_EQ(costed(shaped(C_roomCombinerBlock, 32, 0, 1, OrvaneDSPType_Pellanor), DSP_SAMPLING_RATE_48K).mips, 172200u);

    // 33 channels are beyond the table: logged, and the costs stay as they were.
    const auto before = costed(room, DSP_SAMPLING_RATE_48K);
    auto* more = shaped(C_roomCombinerBlock, 33, 0, 1, OrvaneDSPType_Dravik);
    more->XcalculateModuleResource(C_deviceMIPS, C_deviceMemory, DSP_SAMPLING_RATE_48K);
    ASSERT_TRUE(more->XsetNumberOfInGroup(32));
    more->XcalculateModuleResource(C_deviceMIPS, C_deviceMemory, DSP_SAMPLING_RATE_48K);
    ASSERT_TRUE(more->XsetNumberOfInGroup(33));
    Costs after;
    const auto lines = capturedLog([&] { after = costed(more, DSP_SAMPLING_RATE_96K); });
    EXPECT_THAT(lines, testing::Contains(errorLine("XDSPCompilableComponent::XcalculateModuleResource: Room combiner exceed number of channels :!33")));
    EXPECT_EQ(after.mips, before.mips);
    EXPECT_EQ(after.memory[0], before.memory[0]);

    // FIR: channels x the table entry of the band count (2 channels x 4 bands).
    auto* fir = shaped(C_firBlock, 2, 0, 4, OrvaneDSPType_Dravik);
    costs = costed(fir, DSP_SAMPLING_RATE_48K);
    EXPECT_EQ(costs.mips, 8u * 16866u);
    EXPECT_EQ(costs.memory[0], 8u * 531u);
    EXPECT_EQ(costs.memory[2], 8u * 518u);
    const auto firLines = capturedLog([&] { costed(shaped(C_firBlock, 2, 0, 13, OrvaneDSPType_Dravik), DSP_SAMPLING_RATE_48K); });
    EXPECT_THAT(firLines, testing::Contains(errorLine("XDSPCompilableComponent::XcalculateModuleResource: FIR exceed number of Frequency Band :!13")));

    // A DSP type beyond the two has no cost record in the definition, and so no hard-coded
    // flag: the tables are not consulted, and the model's empty record costs nothing.
    for (const auto& [id, bands] : { std::pair<OrvaneObjectID, int> { C_roomCombinerBlock, 1 }, { C_firBlock, 4 } })
    {
        Costs unknown;
        const auto unknownLines
            = capturedLog([&] { unknown = costed(shaped(id, 2, 0, bands, static_cast<OrvaneDSPType>(2)), DSP_SAMPLING_RATE_48K); });
        EXPECT_TRUE(unknownLines.empty()) << id;
        EXPECT_EQ(unknown.mips, 0u) << id;
        EXPECT_EQ(unknown.memory[0], 0u) << id;
        EXPECT_EQ(unknown.memory[2], 0u) << id;
    }
}

TEST_F(DSPCompilableComponentTest, AChannelCountBeyondThirtyTwoBitsIsTakenWholeAndNotWrappedIntoTheTables)
{
    // 4 inputs x 1073741825 outputs (a group without points costs nothing to lay out) is
    // 4294967300 channels. Wrapped at 32 bits it would be 4, which the room combiner's table
    // prices as a block of four channels; taken whole it lies beyond the table: the line
    // names the whole count, and the costs stay what the block had before.
    auto* room = shaped(C_roomCombinerBlock, 32, 0, 1, OrvaneDSPType_Dravik);
    const auto before = costed(room, DSP_SAMPLING_RATE_48K);
    ASSERT_EQ(before.mips, 170400u);

    ASSERT_TRUE(room->XsetNumberOfInGroup(4));
    ASSERT_TRUE(room->XsetNumberOfOutGroup(1073741825));
    ASSERT_EQ(room->XgetNumberOfOutGroup(), 1073741825);
    Costs after;
    const auto lines = capturedLog([&] { after = costed(room, DSP_SAMPLING_RATE_48K); });

    EXPECT_THAT(lines, testing::Contains(errorLine("XDSPCompilableComponent::XcalculateModuleResource: Room combiner exceed number of channels :!4294967300")));
    EXPECT_EQ(after.mips, before.mips);
    EXPECT_NE(after.mips, XDSPCompilableComponent::C_roomCombinerMIPs[32 + 4 - 1]);
    EXPECT_EQ(after.memory[0], before.memory[0]);
    EXPECT_NE(after.memory[0], XDSPCompilableComponent::C_roomCombinerDM[32 + 4 - 1]);
}

TEST_F(DSPCompilableComponentTest, HardCodedMIPSWithoutATableKeepTheFigureTheyHadAtEveryRate)
{
    // One channel: base + first channel, scaled by the rate. Beyond it the definition names no
    // table of this system: the MIPS stay what they were, already scaled, however often the
    // schematic counts again (scaled again they would double at every count at 96 kHz).
    auto* block = shaped(C_hardCodedMIPSBlock, 1, 1, 0, OrvaneDSPType_Dravik);
    EXPECT_EQ(costed(block, DSP_SAMPLING_RATE_96K).mips, 240u);
    ASSERT_TRUE(block->XsetNumberOfInGroup(2));
    for (int count = 0; count < 3; ++count)
    {
        const auto costs = costed(block, DSP_SAMPLING_RATE_96K);
        EXPECT_EQ(costs.mips, 240u) << count;
        EXPECT_DOUBLE_EQ(block->XgetMIPSShare(), 240 * 100.0 / C_deviceMIPS) << count;
    }
    EXPECT_EQ(costed(block, DSP_SAMPLING_RATE_192K).mips, 240u);
}

TEST_F(DSPCompilableComponentTest, TheModuleRecordCarriesBuffersWithBit15ForLogicAndPadsToFourBytes)
{
    XDSPDravikNetlist netlist;
    netlist.XinitializeNetlistHeader(1, 2);
    XIOBufferMap audioMap;
    XIOBufferMap logicMap;

    auto* logic = dspBlock(C_logicBlock, 1, 1);
    logic->XsetDSPCore(1);
    in(logic, 0)->XassignPointAndLinkIOBuffer(12);
    out(logic, 0)->XassignPointAndLinkIOBuffer(13);
    EXPECT_EQ(logic->XwriteNetlistData(&netlist, false, audioMap, logicMap), 36u);
    EXPECT_THAT(netlistWords(netlist, 1), ElementsAre(6, 1, 1, 0, 0x800C, 0x800D));

    // Seven words: one 0 word follows.
    auto* mixed = dspBlock(C_mixedBlock, 1, 1);
    in(mixed, 0)->XassignPointAndLinkIOBuffer(3);
    in(mixed, 1)->XassignPointAndLinkIOBuffer(4);
    out(mixed, 0)->XassignPointAndLinkIOBuffer(5);
    EXPECT_EQ(mixed->XwriteNetlistData(&netlist, false, audioMap, logicMap), 40u);
    EXPECT_THAT(netlistWords(netlist, 0), ElementsAre(7, 2, 1, 0, 0x8003, 4, 5, 0));

    // With the remap flag, buffers above 4095 take their map's number.
    audioMap.set(5000, 7);
    logicMap.set(5000, 9);
    in(logic, 0)->XassignPointAndLinkIOBuffer(5000);
    out(logic, 0)->XassignPointAndLinkIOBuffer(5001);
    EXPECT_EQ(logic->XwriteNetlistData(&netlist, true, audioMap, logicMap), 48u);
    in(mixed, 1)->XassignPointAndLinkIOBuffer(5000);
    mixed->XwriteNetlistData(&netlist, true, audioMap, logicMap);
    EXPECT_THAT(netlistWords(netlist, 1), ElementsAre(6, 1, 1, 0, 0x800C, 0x800D, 6, 1, 1, 0, 0x8009, 0x8000));
    EXPECT_THAT(netlistWords(netlist, 0), ElementsAre(7, 2, 1, 0, 0x8003, 4, 5, 0, 7, 2, 1, 0, 0x8003, 7, 5, 0));

    const auto lines = capturedLog([&] { EXPECT_EQ(logic->XwriteNetlistData(nullptr, false, audioMap, logicMap), 0u); });
    EXPECT_THAT(lines, ElementsAre(errorLine("XDSPCompilableComponent::XwriteNetlistData: null netlist parameter")));
}

TEST_F(DSPCompilableComponentTest, ParametersAreWrittenByDuplicationPolicyAndHardwareChannels)
{
    auto* block = dspBlock(C_gainBlock, 2, 1, OrvaneDSPType_Dravik, 20);
    block->XsetModuleHardwareChannels(4, 0);
    block->XsetComponentDynamicModuleID(3);
    ASSERT_TRUE(block->XsetCurrentValue(0, 1, 0, 1, juce::var(250)));

    XDSPDravikNetlist netlist;
    netlist.XinitializeNetlistHeader(1, 2);
    std::uint32_t parameters = 0;
    std::uint32_t meters = 0;
    ASSERT_TRUE(block->XwriteNetlistParam(parameters, meters, &netlist));
    EXPECT_EQ(parameters, 13u);
    EXPECT_EQ(meters, 3u); // the two levels (type 9) and the mute (type 1)

    std::vector<std::string> written;
    for (const auto& [target, value] : targets(netlist))
        written.push_back(target);
    EXPECT_THAT(written, ElementsAre(
        // channel 0: gain, level, phantom, USB (even, below 4), cross
        "/DSP/GAIN/20/0/0/0/1", "/DSP/GAIN/20/9/0/0/3", "/DSP/GAIN/20/0/0/0/4", "/DSP/GAIN/20/0/0/0/5", "/DSP/GAIN/20/0/0/0/9",
        // channel 1: no USB on an odd channel
        "/DSP/GAIN/20/0/1/0/1", "/DSP/GAIN/20/9/1/0/3", "/DSP/GAIN/20/0/1/0/4", "/DSP/GAIN/20/0/1/0/9",
        // the module as a whole: mute, the byte data, per aux on 255 and on channel 0
        "/DSP/GAIN/20/1/255/0/2", "/D_B/GAIN/20/0/255/0/6", "/DSP/GAIN/20/0/255/0/7", "/DSP/GAIN/20/0/0/0/8"));
    const auto records = targets(netlist);
    EXPECT_EQ(records[0].second, -10);
    EXPECT_EQ(records[5].second, 250);

    // Without hardware channels the phantom and USB parameters are left out.
    auto* bare = dspBlock(C_gainBlock, 2, 1, OrvaneDSPType_Dravik, 21);
    XDSPDravikNetlist other;
    other.XinitializeNetlistHeader(1, 1);
    std::uint32_t count = 0;
    meters = 0;
    ASSERT_TRUE(bare->XwriteNetlistParam(count, meters, &other));
    EXPECT_EQ(count, 10u);
}

// The channel and aux of a target are one byte each: a file may give a band or group count in
// the millions, and the writer covers 256 channels and 256 aux as the value walk does, so every
// target is written once and the count from the file costs no time beyond them.
TEST_F(DSPCompilableComponentTest, ParametersAreWrittenForTheFirst256AuxOfAnyCount)
{
    const auto written = [this](OrvaneObjectID id, int inGroups, int bands, std::uint32_t& parameters) {
        auto* block = shaped(id, inGroups, 0, bands, OrvaneDSPType_Dravik);
        XDSPDravikNetlist netlist;
        netlist.XinitializeNetlistHeader(1, 2);
        parameters = 0;
        std::uint32_t meters = 0;
        EXPECT_TRUE(block->XwriteNetlistParam(parameters, meters, &netlist)) << bands;
        std::vector<std::string> result;
        // Each block has an ID of its own: the target without it ("/DSP/GAIN/<id>/...").
        for (const auto& [target, value] : targets(netlist))
        {
            const auto id = target.find('/', target.find('/', 1) + 1);
            result.push_back(target.substr(0, id) + target.substr(target.find('/', id + 1)));
        }
        return result;
    };

    struct Case
    {
        OrvaneObjectID block;
        int inGroups;
        int bands;
    };
    // Each count beyond 256 writes what 256 writes, the other count as it is. Channels are
    // counted beyond 256 only where they carry no points.
    const Case cases[] = {
        { C_gainBlock, 2, 257 },
        { C_gainBlock, 2, 300 },
        { C_gainBlock, 2, 2147483647 },
        { C_channelsWithoutPointsBlock, 257, 1 },
        { C_channelsWithoutPointsBlock, 300, 1 },
        { C_channelsWithoutPointsBlock, 2147483647, 1 },
        { C_channelsWithoutPointsBlock, 2147483647, 2 },
    };
    for (const Case& c : cases)
    {
        std::uint32_t keyed = 0;
        const auto all = written(c.block, std::min(c.inGroups, 256), std::min(c.bands, 256), keyed);
        EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), all.size());
        EXPECT_EQ(keyed, all.size());
        EXPECT_GT(keyed, 256u); // the per-channel or per-aux parameters on every one of the 256

        std::uint32_t parameters = 0;
        EXPECT_EQ(written(c.block, c.inGroups, c.bands, parameters), all) << c.inGroups << " channels, " << c.bands << " aux";
        EXPECT_EQ(parameters, keyed) << c.inGroups << " channels, " << c.bands << " aux";
    }
}

// A parameter whose value is a flag, a double or a text is written as a text record on its
// numeric target, after the warning; the netlist is built, and the record after it still reads.
TEST_F(DSPCompilableComponentTest, ParametersOfEveryValueTypeAreWrittenIntoTheNetlist)
{
    auto* block = dspBlock(10, 1, 1, OrvaneDSPType_Dravik, 30);
    XDSPDravikNetlist netlist;
    netlist.XinitializeNetlistHeader(1, 1);
    std::uint32_t parameters = 0;
    std::uint32_t meters = 0;
    bool built = false;
    (void) dravik::test::capturedLog([&] { built = block->XwriteNetlistParam(parameters, meters, &netlist); });
    ASSERT_TRUE(built);
    EXPECT_EQ(parameters, 4u);
    std::vector<std::string> written;
    for (const auto& [target, value] : targets(netlist))
        written.push_back(target);
    EXPECT_THAT(written, ElementsAre("/DSP/VALUES/30/0/255/0/1", "/DSP/VALUES/30/0/255/0/2", "/DSP/VALUES/30/0/255/0/3",
                                     "/DSP/VALUES/30/0/255/0/4"));
    EXPECT_EQ(targets(netlist)[3].second, 7);
}

TEST_F(DSPCompilableComponentTest, TheParameterLimitIsPassedByOneOnPurpose)
{
    struct Case
    {
        OrvaneDSPType type;
        std::uint32_t limit;
    } cases[] = { { OrvaneDSPType_Dravik, 16384 }, { OrvaneDSPType_Pellanor, 4094 } };

    for (const auto& c : cases)
    {
        auto* gain = dspBlock(C_gainBlock, 1, 1, c.type, 30);
        XDSPDravikNetlist platform;
        platform.XinitializeNetlistHeader(1, 2);
        XDSPPellanorNetlist older;
        older.XinitializeNetlistHeader(1, 1);
        XDSPOrvaneNetlist* netlist = c.type == OrvaneDSPType_Dravik ? static_cast<XDSPOrvaneNetlist*>(&platform) : &older;

        // The block writes 7 entries without hardware channels; the last fitting one is limit + 1.
        std::uint32_t parameters = c.limit + 1 - 7;
        std::uint32_t meters = 0;
        EXPECT_TRUE(gain->XwriteNetlistParam(parameters, meters, netlist)) << c.limit;
        EXPECT_EQ(parameters, c.limit + 1);

        parameters = c.limit + 2 - 7;
        meters = 0;
        EXPECT_FALSE(gain->XwriteNetlistParam(parameters, meters, netlist)) << c.limit;
        EXPECT_EQ(parameters, c.limit + 2);
    }
}

TEST_F(DSPCompilableComponentTest, OlderFamilyEntriesFillTheParameterArraysAndNameTheModule)
{
    auto* block = dspBlock(C_gainBlock, 1, 1, OrvaneDSPType_Pellanor, 40);
    XDSPPellanorNetlist netlist;
    netlist.XinitializeNetlistHeader(1, 1);
    std::uint32_t parameters = 0;
    std::uint32_t meters = 0;
    ASSERT_TRUE(block->XwriteNetlistParam(parameters, meters, &netlist));
    EXPECT_EQ(parameters, 7u);

    unsigned int index = 0;
    XDSPOrvaneParameterID parameter;
    ASSERT_TRUE(netlist.XobtainParamIDFromIndex(index, parameter));
    EXPECT_EQ(parameter.XgetModulePermID(), 40);
    EXPECT_EQ(parameter.XgetDSPParamID(), 1);
    EXPECT_EQ(parameter.XgetDSPChannelID(), 0);
    index = 3;
    ASSERT_TRUE(netlist.XobtainParamIDFromIndex(index, parameter));
    EXPECT_EQ(parameter.XgetDSPParamID(), 2);
    EXPECT_EQ(parameter.XgetDSPChannelID(), 255);
    EXPECT_EQ(parameter.XgetDSPModType(), 1);

    // The module's IDs and its name field close its entries.
    unsigned int size = 0;
    const unsigned char* buffer = netlist.XgetEntireNetlistBuffer(size);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer + XDSPPellanorNetlist::C_moduleNameOffset), 5), std::string("GAIN\0", 5));
    EXPECT_EQ(buffer[XDSPPellanorNetlist::C_permIDListOffset + 1], 40);
}

TEST_F(DSPCompilableComponentTest, PresetValuesAreWrittenInEntryOrderAndMissingOnesAreDisabled)
{
    auto* block = dspBlock(C_gainBlock, 2, 1, OrvaneDSPType_Pellanor, 50);
    ASSERT_TRUE(block->XsetDataValueToPreset(3, 0, 1, 0, 1, juce::var(77)));

    XDSPPellanorPreset older;
    older.XinitializePresetHeader(1);
    ASSERT_TRUE(older.XenablePreset(3, "P3", false));
    ASSERT_TRUE(block->XwritePresetData(3, &older));
    // Channel 0: gain, phantom, USB, cross; channel 1: the same; then mute, coefficients, bus,
    // first. The level has no presets. Only gain on channel 1 has a value.
    int value = 0;
    EXPECT_TRUE(older.XgetPresetDataValue(3, 4, value));
    EXPECT_EQ(value, 77);
    for (unsigned int slot : { 0u, 1u, 2u, 3u, 5u, 11u })
        EXPECT_FALSE(older.XgetPresetDataValue(3, slot, value)) << slot;

    // A preset the block has no values for: every slot disabled, and the same number of them.
    ASSERT_TRUE(older.XenablePreset(4, "P4", false));
    ASSERT_TRUE(block->XwritePresetData(4, &older));
    EXPECT_FALSE(older.XgetPresetDataValue(4, 4, value));

    // The platform image takes only the values the preset has, by target.
    auto* platformBlock = dspBlock(C_gainBlock, 2, 1, OrvaneDSPType_Dravik, 51);
    ASSERT_TRUE(platformBlock->XsetDataValueToPreset(3, 0, 1, 0, 1, juce::var(77)));
    ASSERT_TRUE(platformBlock->XsetDataValueToPreset(3, 1, 255, 0, 2, juce::var(1)));
    XDSPDravikPreset platform;
    platform.XinitializePresetHeader(1);
    ASSERT_TRUE(platform.XenablePreset(3, "P3", false));
    ASSERT_TRUE(platformBlock->XwritePresetData(3, &platform));
    ASSERT_TRUE(platformBlock->XwritePresetData(4, &platform));
    std::vector<std::pair<std::string, int>> records;
    unsigned int index = 0;
    XDSPOrvaneParameterID parameter;
    parameter.XsetDSPDeviceType(OrvaneDSPType_Dravik);
    while (platform.XobtainParamIDAndDateFromBuffer(3, index, parameter, value))
        records.emplace_back(parameter.XgetProtocolTargetString().toStdString(), value);
    EXPECT_THAT(records, ElementsAre(std::make_pair(std::string("/DSP/GAIN/51/0/1/0/1"), 77),
                                     std::make_pair(std::string("/DSP/GAIN/51/1/255/0/2"), 1)));
}

TEST_F(DSPCompilableComponentTest, ACompileCountsSequencesAndRenumbersBuffersThatCrossCoresFirst)
{
    // source (core 0) -> gain (core 1) -> sink (core 1); the source's logic output -> logic
    // block (core 0).
    auto* source = dspBlock(C_sourceBlock, 0, 1);
    auto* gain = dspBlock(C_gainBlock, 1, 1);
    auto* sink = dspBlock(C_sinkBlock, 1, 0);
    auto* logic = dspBlock(C_logicBlock, 1, 1);
    gain->XsetDSPCore(1);
    sink->XsetDSPCore(1);
    ASSERT_NE(connect(source, 0, gain, 0), nullptr);
    ASSERT_NE(connect(gain, 0, sink, 0), nullptr);
    ASSERT_NE(connect(source, 1, logic, 0), nullptr);
    const std::vector<XDSPCompilableComponent*> blocks { source, gain, sink, logic };

    DSPCompile compile;
    ASSERT_TRUE(compile.initialise(blocks));
    EXPECT_EQ(compile.modules, 4);
    EXPECT_EQ(compile.pins, (2 + 2 + 1) + (1 + 1 + 1) + (1 + 1 + 1) + (1 + 1 + 1));

    for (int pass = 0; pass < 4; ++pass)
        for (auto* block : blocks)
            if (block->XisSource() || block->XhasNoInputConnection())
                block->XcompileObject();
    EXPECT_EQ(sink->XgetComponentOutputHopCount(), 3);

    const auto sequence = compile.sequence(blocks, 3);
    EXPECT_EQ(compile.sequenced, 4);
    EXPECT_THAT(sequence, ElementsAre(source, gain, logic, sink));
    EXPECT_EQ(in(gain, 0)->XgetPointIOBuffer(), out(source, 0)->XgetPointIOBuffer());

    XIOBufferMap audioMap;
    XIOBufferMap logicMap;
    unsigned short nextAudio = 100;
    unsigned short nextLogic = 200;
    for (auto* block : sequence)
        block->XreMapInterCoreIOBuffers(audioMap, nextAudio, logicMap, nextLogic);
    EXPECT_EQ(audioMap.size(), 1);
    EXPECT_EQ(audioMap[out(source, 0)->XgetPointIOBuffer()], 100);
    for (auto* block : sequence)
        block->XreMapOtherIOBuffers(audioMap, nextAudio, logicMap, nextLogic);
    EXPECT_EQ(audioMap.size(), 2);
    EXPECT_EQ(audioMap[out(gain, 0)->XgetPointIOBuffer()], 101);
    EXPECT_EQ(logicMap[out(source, 1)->XgetPointIOBuffer()], 200);

    unsigned short perCoreModules[2] = {};
    unsigned short perCorePins[2] = {};
    for (auto* block : sequence)
        ASSERT_TRUE(block->XupdateModuleCountAndIOPin(perCoreModules, perCorePins));
    EXPECT_EQ(perCoreModules[0], 2);
    EXPECT_EQ(perCoreModules[1], 2);
    EXPECT_EQ(perCorePins[0] + perCorePins[1], compile.pins);
}

TEST_F(DSPCompilableComponentTest, ACoreOutsideTheNetlistsCoresIsRefusedWhenCounting)
{
    // The core comes from the schematic file; counting it must not write past the cores' counts.
    auto* block = dspBlock(C_gainBlock, 1, 1);
    ASSERT_TRUE(block->XloadXML(parsed(R"(<COMPONENT DEF_ID="5" DSP_TYPE="1" NUM_IN="1" NUM_OUT="1" CORE="7"/>)").get()));
    unsigned short modules[8] = {};
    unsigned short pins[8] = {};
    bool counted = true;
    const auto lines = capturedLog([&] { counted = block->XupdateModuleCountAndIOPin(modules, pins); });
    EXPECT_FALSE(counted);
    EXPECT_THAT(lines, ElementsAre(errorLine("XDSPCompilableComponent::XupdateModuleCountAndIOPin: Invalid core number:7")));
    EXPECT_THAT(modules, testing::Each(0));
    EXPECT_THAT(pins, testing::Each(0));
    block->XsetDSPCore(1);
    EXPECT_TRUE(block->XupdateModuleCountAndIOPin(modules, pins));
    EXPECT_EQ(modules[1], 1);
}

TEST_F(DSPCompilableComponentTest, CompileInitialisationNeedsADefinitionAndPropertiesShowCoreFromOne)
{
    auto* plain = addBlock<XDSPCompilableComponent>(9);
    unsigned short modules = 0;
    unsigned short pins = 0;
    const auto lines = capturedLog([&] { EXPECT_FALSE(plain->XcompileInitialization(modules, pins)); });
    EXPECT_THAT(lines, ElementsAre(errorLine("XDSPCompilableComponent::XcompileInitialization: Connot obtain module definition!")));
    EXPECT_EQ(modules, 0);

    auto* block = shaped(C_gainBlock, 3, 1, 0, OrvaneDSPType_Dravik);
    block->XsetDSPCore(1);
    costed(block, DSP_SAMPLING_RATE_48K);
    XPropertyDataList list;
    ASSERT_TRUE(block->XloadPropertyAttributes(list, true, true));
    EXPECT_EQ(static_cast<int>(list.XgetData(static_cast<OrvanePropertyID>(60))), 2);
    EXPECT_DOUBLE_EQ(static_cast<double>(list.XgetData(static_cast<OrvanePropertyID>(61))), block->XgetMIPSShare());
    EXPECT_FALSE(list.XgetPropertyDataObject(static_cast<OrvanePropertyID>(68))->XisEditable());

    const auto written = writtenBy([&](juce::FileOutputStream* s) { return block->XupdateXMLAttribute(s, false, false); });
    EXPECT_THAT(written.text, testing::HasSubstr(" CORE=\"1\" MIPS=\"0.0425\" Memory=\"0.012 0 0.008 0 0 0 0.04 \""));
}
