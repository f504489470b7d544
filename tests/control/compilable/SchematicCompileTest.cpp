// The DSP schematic compiler and validation on the DSP fixture library: sequencing, the device
// limits with their codes and texts, the three images, a failed compile that leaves them as it
// found them, and compiles that share the process-wide IO-buffer allocators.
#include "DSPFixtureLibrary.h"
#include "SchematicFixtureDevice.h"
#include "SchematicTestSupport.h"

#include "compilable/XDSPCompilableComponent.h"
#include "definitions/XDSPModuleDefinition.h"
#include "identity/XIOBufferID.h"
#include "image/XDSPDravikNetlist.h"
#include "image/XDSPDravikPreset.h"
#include "image/XImageCacheFile.h"
#include "model/XLink.h"
#include "project/XProjectContainer.h"
#include "project/XProjectObjects.h"

#include <gmock/gmock.h>

#include <atomic>
#include <thread>

using namespace dravik::test;

namespace
{
constexpr OrvaneObjectID C_source = 1;
constexpr OrvaneObjectID C_gain = 5;
constexpr OrvaneObjectID C_sink = 8;
constexpr OrvaneObjectID C_feedback = 64000;

/** The three images of a device, as the device design prepares them. */
struct Images
{
    explicit Images(unsigned int cores)
    {
        netlist->XinitializeNetlistHeader(0x0102030405ULL, cores);
        preset->XinitializePresetHeader(0x0102030405ULL);
        config->XsetDeviceID(0x0102030405ULL);
    }

    std::uint16_t header(unsigned int core, unsigned int offset)
    {
        unsigned int size = 0;
        const unsigned char* bytes = netlist->XgetEntireNetlistBuffer(size);
        return XImageCacheFile::XgetBigEndian16(bytes + core * XDSPDravikNetlist::C_sectionSize + offset);
    }

    XDSPDravikNetlist::Ptr netlist { new XDSPDravikNetlist() };
    XDSPDravikPreset::Ptr preset { new XDSPDravikPreset() };
    XDSPDravik3rdPartyControlConfig::Ptr config { new XDSPDravik3rdPartyControlConfig() };
};

class SchematicCompileTest : public SchematicTest
{
protected:
    SchematicCompileTest()
    {
        XregisterEngineObjects();
        project = make<XProjectContainer>(130001);
        schematic = makeIn(OrvaneDSPType_Dravik, 1, 400000);
    }

    /** A schematic of the project with the MIPS capacity given and no memory figures. */
    std::unique_ptr<XSchematicContainer> makeIn(OrvaneDSPType type, unsigned int cores, unsigned int mips,
                                                const std::array<unsigned int, 7>& memory = {})
    {
        std::unique_ptr<XBaseObject> made(XBaseObject::XcreateObject(130005, project.get(), nullptr));
        auto* typed = dynamic_cast<XSchematicContainer*>(made.get());
        if (typed == nullptr)
            return nullptr;
        made.release();
        std::unique_ptr<XSchematicContainer> result(typed);
        result->XsetDSPDeviceType(type, cores);
        result->XsetDeviceResource(mips, memory, 64, 32, {});
        return result;
    }

    XDSPCompilableComponent* add(OrvaneObjectID id, int inGroups = 1, int outGroups = 1, XSchematicContainer* into = nullptr)
    {
        XSchematicContainer& target = into != nullptr ? *into : *schematic;
        auto* made = XBaseObject::XcreateObject(id, dynamic_cast<XBaseObject*>(&target), nullptr);
        auto* block = dynamic_cast<XDSPCompilableComponent*>(made);
        EXPECT_NE(block, nullptr);
        if (block == nullptr)
        {
            delete made;
            return nullptr;
        }
        block->XsetDSPDeviceType(target.XgetDSPDeviceType());
        if (inGroups > 0)
            EXPECT_TRUE(block->XsetNumberOfInGroup(inGroups));
        if (outGroups > 0)
            EXPECT_TRUE(block->XsetNumberOfOutGroup(outGroups));
        target.XaddChild(block);
        return block;
    }

    static void connect(XConnectivityComponent* from, int output, XConnectivityComponent* to, int input)
    {
        XIO* point = from->XgetOutputPoint(output);
        ASSERT_NE(point, nullptr);
        ASSERT_NE(point->XcreateNewOutputLink(from->XgetComponentID(), output, to->XgetComponentID(), input), nullptr);
    }

    /** source -> gain -> gain -> sink */
    std::vector<XDSPCompilableComponent*> chain(XSchematicContainer* into = nullptr)
    {
        auto* source = add(C_source, 0, 1, into);
        auto* first = add(C_gain, 1, 1, into);
        auto* second = add(C_gain, 1, 1, into);
        auto* sink = add(C_sink, 1, 0, into);
        connect(source, 0, first, 0);
        connect(first, 0, second, 0);
        connect(second, 0, sink, 0);
        return { source, first, second, sink };
    }

    /** The presets as the device design prepares them before it compiles: each preset of the
        project with a name enabled under its name and mute action, the others cleared. */
    void enablePresets(Images& images) const
    {
        for (unsigned short preset = 0; preset < XModulePreset::C_presetSlotCount; ++preset)
        {
            juce::String name;
            bool mute = false;
            if (project->XgetProjectPresetEntry(preset, name, mute) && name.isNotEmpty())
                EXPECT_TRUE(images.preset->XenablePreset(preset, name, mute));
            else
                images.preset->XclearPreset(preset);
        }
    }

    /** The mute byte of an enabled preset's header. */
    static int muteByte(Images& images, std::uint16_t preset)
    {
        unsigned int length = 0;
        const unsigned char* bytes = images.preset->XgetFilledPresetBuffer(preset, length);
        return bytes != nullptr && length > 6 ? bytes[6] : -1;
    }

    bool compile(Images& images, XSchematicContainer* which = nullptr)
    {
        status = OrvaneResultStatus_None;
        return (which != nullptr ? which : schematic.get())
            ->XcompileSchematic(&device, images.netlist.get(), images.preset.get(), images.config.get(), status, message);
    }

    ScopedDSPFixtureLibrary library;
    XFixtureSchematicDevice device;
    std::unique_ptr<XProjectContainer> project;
    std::unique_ptr<XSchematicContainer> schematic;
    OrvaneResultStatus status = OrvaneResultStatus_None;
    juce::String message;
};

const juce::String C_exceedText = "Design exceed device limit. Please reduce design and try again.";
} // namespace

TEST_F(SchematicCompileTest, AChainCompilesIntoACompleteNetlist)
{
    const auto blocks = chain();
    Images images(1);
    ASSERT_TRUE(compile(images)) << message;

    EXPECT_EQ(status, OrvaneResultStatus_None);
    EXPECT_FALSE(images.netlist->XgetHash().isEmpty());
    // In hop order, numbered on core 0.
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        EXPECT_EQ(blocks[i]->XgetCompiledDynamicID(), i);
        EXPECT_EQ(blocks[i]->XgetDSPCore(), 0);
    }
    EXPECT_EQ(images.header(0, 0), 4u);
    // Type 1: the schematic counts next free - 4095, the header next free - 4096 + 1.
    EXPECT_EQ(images.header(0, 2), schematic->XgetAudioIOBufferCount());
    EXPECT_EQ(images.header(0, 14), schematic->XgetAudioIOBufferCount());
    EXPECT_EQ(images.header(0, 23), 0u);
}

TEST_F(SchematicCompileTest, TwoCoresNumberEachCoreFromItsOwnBase)
{
    auto twoCores = makeIn(OrvaneDSPType_Dravik, 2, 400000);
    const auto blocks = chain(twoCores.get());
    Images images(2);
    ASSERT_TRUE(compile(images, twoCores.get())) << message;

    // The output module moves on to the second core.
    EXPECT_THAT(std::vector<int>({ blocks[0]->XgetDSPCore(), blocks[1]->XgetDSPCore(), blocks[2]->XgetDSPCore(), blocks[3]->XgetDSPCore() }),
                testing::ElementsAre(0, 0, 0, 1));
    EXPECT_EQ(blocks[2]->XgetCompiledDynamicID(), 2);
    EXPECT_EQ(blocks[3]->XgetCompiledDynamicID(), 4096);
    EXPECT_EQ(images.header(0, 0), 3u);
    EXPECT_EQ(images.header(1, 0), 1u);
    // One buffer crosses to the other core.
    EXPECT_EQ(images.header(0, 14), images.header(1, 14));
    EXPECT_GT(twoCores->XgetMIPsFigure(1), 15.0);
}

TEST_F(SchematicCompileTest, ALoopWithoutAFeedbackBlockCannotBeSequenced)
{
    auto* a = add(C_gain);
    auto* b = add(C_gain);
    connect(a, 0, b, 0);
    connect(b, 0, a, 0);
    Images images(1);

    EXPECT_FALSE(compile(images));
    EXPECT_EQ(status, OrvaneResultStatus_Error);
    EXPECT_EQ(message, "Internal Error. Code=SCH0002\n");

    message.clear();
    EXPECT_FALSE(schematic->XvalidateSchematic(&device, status, message));
    EXPECT_EQ(message, "Internal Error. Code=SCH0002\n");
}

TEST_F(SchematicCompileTest, AFeedbackBlockClosesALoop)
{
    auto* source = add(C_source, 0, 1);
    auto* gain = add(C_gain, 2, 1);
    auto* feedback = add(C_feedback, 1, 0);
    connect(source, 0, gain, 0);
    connect(gain, 0, feedback, 0);
    connect(feedback, 0, gain, 1);
    Images images(1);
    EXPECT_TRUE(compile(images)) << message;
    // The feedback block's source half runs first, its sink half last.
    EXPECT_EQ(gain->XgetCompiledDynamicID(), 2);
    EXPECT_EQ(feedback->XgetCompiledDynamicID(), 3);
}

TEST_F(SchematicCompileTest, TheCoresShareTheLoadOfEveryModuleCountedOnce)
{
    // A feedback block of 400 MIPS, which the compile sequence holds twice (its source half
    // first, its sink half last): source 15 -> gain 150 -> feedback 400 -> sink on two cores
    // of 2000. Each module counted once gives an average of (600 + 565) / 2 = 582 per core,
    // which source and feedback pass before the gain: the gain starts core 1.
    const auto element = parsed(R"(<DEFINITION ID="64000" NAME="FEEDBACK" DESC="Test feedback" IS_SIGNAL_SOURCE="TRUE"
                                     IS_SIGNAL_OUTPUT="TRUE"><IO G_1_T_0_IN="1" G_1_T_0_OUT="1" IN_1_TO_64="TRUE" OUT_1_TO_64="TRUE"/>
                                     <DSP_DRAVIK_MIPS MIPS_BASE="400"/></DEFINITION>)");
    auto definition = std::make_unique<XDSPModuleDefinition>();
    ASSERT_EQ(definition->XloadXML(element.get()), 64000u);
    ASSERT_TRUE(XDefinitionLibraryManager::XgetInstance()->XreplaceDefinition(OrvaneDefintionLibraryType_DSPModule, 64000,
                                                                               definition.get()));
    definition.release();

    auto twoCores = makeIn(OrvaneDSPType_Dravik, 2, 2000, { 100000, 100000, 100000, 100000, 100000, 100000, 100000 });
    auto* source = add(C_source, 0, 1, twoCores.get());
    auto* gain = add(C_gain, 1, 1, twoCores.get());
    auto* feedback = add(C_feedback, 1, 1, twoCores.get());
    auto* sink = add(C_sink, 1, 0, twoCores.get());
    connect(source, 0, gain, 0);
    connect(gain, 0, feedback, 0);
    connect(feedback, 0, sink, 0);
    Images images(2);
    ASSERT_TRUE(compile(images, twoCores.get())) << message;

    EXPECT_THAT(std::vector<int>({ source->XgetDSPCore(), gain->XgetDSPCore(), feedback->XgetDSPCore(), sink->XgetDSPCore() }),
                testing::ElementsAre(0, 1, 1, 1));
    EXPECT_EQ(source->XgetCompiledDynamicID(), 0);
    EXPECT_EQ(gain->XgetCompiledDynamicID(), 4096);
    EXPECT_EQ(sink->XgetCompiledDynamicID(), 4098);
    // Core 0: 300 + 15 + 400, core 1: 300 + 150 + 400, each with 15 % for each of the two
    // buffers renumbered between the cores (the source's to the gain, and the feedback
    // block's output, which is always renumbered).
    EXPECT_DOUBLE_EQ(twoCores->XgetMIPsFigure(0), 35.75 + 30.0);
    EXPECT_DOUBLE_EQ(twoCores->XgetMIPsFigure(1), 42.5 + 30.0);
}

// A device that states no MIPS capacity (a processor definition without "MAX_MIPS") has no MIPS
// figure computed: the cores keep the base figure of their assignment, and the buffers that
// cross between them add nothing, where dividing by the capacity of 0 made both figures
// infinite and refused every two-core design as beyond the device.
TEST_F(SchematicCompileTest, TwoCoresOfADeviceWithoutAMIPSCapacityCompileWithTheirBaseFigures)
{
    auto twoCores = makeIn(OrvaneDSPType_Dravik, 2, 0);
    const auto blocks = chain(twoCores.get());
    Images images(2);
    ASSERT_TRUE(compile(images, twoCores.get())) << message;
    EXPECT_EQ(status, OrvaneResultStatus_None);
    EXPECT_TRUE(message.isEmpty());
    EXPECT_EQ(blocks[3]->XgetDSPCore(), 1);
    EXPECT_FALSE(images.netlist->XgetHash().isEmpty());
    for (unsigned int core : { 0u, 1u })
        EXPECT_DOUBLE_EQ(twoCores->XgetMIPsFigure(core), static_cast<double>(0.15f)) << core;
}

// The preset image is needed only to write a named preset: without preset names the step writes
// nothing and a compile without an image succeeds; with a name the writers refuse the missing
// image and the compile fails with the preset text.
TEST_F(SchematicCompileTest, APresetImageIsNeededOnlyWhenAPresetIsNamed)
{
    chain();
    Images images(1);
    ASSERT_TRUE(schematic->XcompileSchematic(&device, images.netlist.get(), nullptr, images.config.get(), status, message)) << message;
    EXPECT_EQ(status, OrvaneResultStatus_None);
    EXPECT_TRUE(message.isEmpty());

    project->XsetProjectPresetName(4, "Noon");
    bool compiled = true;
    const auto lines = capturedLog([&] {
        compiled = schematic->XcompileSchematic(&device, images.netlist.get(), nullptr, images.config.get(), status, message);
    });
    EXPECT_FALSE(compiled);
    EXPECT_EQ(status, OrvaneResultStatus_Error);
    EXPECT_EQ(message, "Error Generating DSP module preset data");
    EXPECT_THAT(lines, testing::Contains(errorLine("XSchematicContainer::xgeneratePresetData: Error generating DSP  module preset")));
}

TEST_F(SchematicCompileTest, MIPSAboveTheLimitsFailWithTheExceedText)
{
    struct Case
    {
        unsigned int capacity;
        double figure;
    };
    // 315 of the modules on a core of C with base C x 0.15: C = 332 gives 109.6 %, so the question
    // is asked and answered no; C = 252 gives 139.7 %, above the limit of 130.
    for (const Case& c : { Case { 332, 364.0 * 100 / 332 }, Case { 252, 352.0 * 100 / 252 } })
    {
        auto small = makeIn(OrvaneDSPType_Dravik, 1, c.capacity);
        chain(small.get());
        Images images(1);
        message = "earlier text\n";
        EXPECT_FALSE(compile(images, small.get()));
        EXPECT_EQ(status, OrvaneResultStatus_Error);
        EXPECT_EQ(message, C_exceedText);
        EXPECT_DOUBLE_EQ(small->XgetMIPsFigure(0), c.figure);

        // Validation tests no limits.
        message.clear();
        status = OrvaneResultStatus_None;
        EXPECT_TRUE(small->XvalidateSchematic(&device, status, message));
        EXPECT_TRUE(message.isEmpty());
    }
}

TEST_F(SchematicCompileTest, MemoryAboveTheDeviceFails)
{
    // Program memory A of 3: the gain blocks need 4 each.
    auto small = makeIn(OrvaneDSPType_Dravik, 1, 400000, { 0, 0, 3, 0, 0, 0, 0 });
    chain(small.get());
    Images images(1);
    EXPECT_FALSE(compile(images, small.get()));
    EXPECT_EQ(message, C_exceedText);
    EXPECT_GT(small->XgetMemoryFigure(0, 2), 100.0);
}

TEST_F(SchematicCompileTest, IOBuffersThatFillDataMemoryALeaveNoRoomForTheModules)
{
    // 100 bytes of data memory A, less than the IO buffers' 64 bytes each: nothing fits. A
    // wrapped-round capacity would let the design through.
    auto small = makeIn(OrvaneDSPType_Dravik, 1, 400000, { 100, 0, 0, 0, 0, 0, 0 });
    chain(small.get());
    Images images(1);
    EXPECT_FALSE(compile(images, small.get()));
    EXPECT_EQ(message, C_exceedText);
}

TEST_F(SchematicCompileTest, MorePinsThanACoreTakesFail)
{
    // Output blocks with inputs only: 2 x inputs + 1 pins each; 11 x 129 + 115 + 3 = 1537.
    for (int i = 0; i < 11; ++i)
        add(C_sink, 64, 0);
    add(C_sink, 57, 0);
    add(C_sink, 1, 0);
    Images images(1);
    EXPECT_FALSE(compile(images));
    EXPECT_EQ(status, OrvaneResultStatus_Error);
    EXPECT_EQ(message, "Number of IO pins exceed system limit. Count is: 1537\n has reached the maximum: 1536\n");
}

TEST_F(SchematicCompileTest, NamedPresetsAreWrittenIntoTheSegmentsTheCallerPrepared)
{
    const auto blocks = chain();
    for (int slot : { 0, 3, 5 })
        ASSERT_TRUE(blocks[1]->XsetCurrentValueToPreset(slot));
    ASSERT_TRUE(project->XgetProjectPresetList()->XaddProjectPresetData(0, "Morning", true));
    ASSERT_TRUE(project->XgetProjectPresetList()->XaddProjectPresetData(5, "Evening", false));

    Images images(1);
    enablePresets(images);
    // A segment the caller prepared for a preset the project does not name stays empty: the
    // project's names choose what is written.
    ASSERT_TRUE(images.preset->XenablePreset(3, "Unnamed", true));
    ASSERT_TRUE(compile(images)) << message;

    EXPECT_TRUE(images.preset->XhasPreset(0));
    EXPECT_TRUE(images.preset->XhasPreset(5));
    EXPECT_FALSE(images.preset->XhasPreset(3));
    // Name and mute action stay as the caller set them.
    EXPECT_EQ(images.preset->XgetPresetName(0), "Morning");
    EXPECT_EQ(images.preset->XgetPresetName(5), "Evening");
    EXPECT_EQ(muteByte(images, 0), 0xFF);
    EXPECT_EQ(muteByte(images, 5), 0x00);
    EXPECT_EQ(muteByte(images, 3), 0xFF);
}

TEST_F(SchematicCompileTest, AFailedCompileLeavesTheImagesAsItFoundThem)
{
    const auto blocks = chain();
    ASSERT_TRUE(blocks[1]->XsetCurrentValueToPreset(0));
    project->XsetProjectPresetName(0, "Morning");
    Images images(1);
    enablePresets(images);
    ASSERT_TRUE(compile(images)) << message;
    unsigned int filled = 0;
    images.netlist->XgetFilledNetlistBuffer(filled);
    const juce::String hash = images.netlist->XgetHash();
    ASSERT_FALSE(hash.isEmpty());
    ASSERT_GT(filled, 0u);
    ASSERT_TRUE(images.preset->XhasPreset(0));
    const int configs = images.config->XgetNumOfConfig();

    // The same images, now for a design with a loop: the compile fails before it writes, and
    // the images keep what they held (the device design takes them only on success).
    auto* a = add(C_gain);
    auto* b = add(C_gain);
    connect(a, 0, b, 0);
    connect(b, 0, a, 0);
    EXPECT_FALSE(compile(images));

    unsigned int after = 0;
    images.netlist->XgetFilledNetlistBuffer(after);
    EXPECT_EQ(after, filled);
    EXPECT_EQ(images.netlist->XgetHash(), hash);
    EXPECT_TRUE(images.preset->XhasPreset(0));
    EXPECT_EQ(images.config->XgetNumOfConfig(), configs);
    EXPECT_EQ(images.config->XgetDeviceID(), 0x0102030405ULL);
}

TEST_F(SchematicCompileTest, EveryModuleIsAskedForEveryNamedPresetWithOrWithoutValuesOfIt)
{
    // A block whose definition holds a control-logic parameter among its DSP parameters walks
    // past that one with a line each time it writes: it writes a named preset even when it
    // holds no values of it.
    constexpr OrvaneObjectID C_oddBlock = 20;
    const auto element = parsed(R"(<DEFINITION ID="20" NAME="ODD" DESC="Test block with a control parameter">
        <IO G_1_T_0_IN="1" G_2_T_0_OUT="1" IN_1_TO_64="TRUE" OUT_1_TO_64="TRUE"/>
        <DSP_PARAMETER ID="1" NAME="Gain" DUPLICATE_POLICY="MODULE" MODTYPE="0"/>
        <CTL_PARAMETER ID="9" NAME="Control" DUPLICATE_POLICY="MODULE"/></DEFINITION>)");
    auto definition = std::make_unique<XDSPModuleDefinition>();
    ASSERT_EQ(definition->XloadXML(element.get()), 20u);
    const ScopedDefinition scoped(OrvaneDefintionLibraryType_DSPModule, C_oddBlock, std::move(definition));

    auto* source = add(C_source, 0, 1);
    auto* odd = add(C_oddBlock, 1, 1);
    auto* sink = add(C_sink, 1, 0);
    connect(source, 0, odd, 0);
    connect(odd, 0, sink, 0);
    ASSERT_FALSE(odd->XhasPresetDefined(0));
    project->XsetProjectPresetName(0, "Morning");
    Images images(1);
    enablePresets(images);

    bool compiled = false;
    const auto lines = capturedLog([&] { compiled = compile(images); });
    EXPECT_TRUE(compiled) << message;
    EXPECT_THAT(lines, testing::Contains(errorLine("XDSPCompilableComponent::XwritePresetData: Not able to locate parameter Definition for ID:9")));

    // The blocks go before their definition.
    schematic->XclearContainer();
}

TEST_F(SchematicCompileTest, AMissingDeviceOrNetlistIsRefused)
{
    Images images(1);
    EXPECT_FALSE(schematic->XcompileSchematic(nullptr, images.netlist.get(), nullptr, nullptr, status, message));
    EXPECT_FALSE(schematic->XcompileSchematic(&device, nullptr, nullptr, nullptr, status, message));
    EXPECT_EQ(message, "Internal Error. Code=SCH0003\nInternal Error. Code=SCH0003\n");
    EXPECT_FALSE(schematic->XvalidateSchematic(nullptr, status, message));
    EXPECT_FALSE(schematic->XvalidateDSPModules(nullptr, nullptr, message));
    EXPECT_THAT(message.toStdString(), testing::EndsWith("Internal Error. Code=SCH0004\nInternal Error. Code=SCH0007\n"));
}

TEST_F(SchematicCompileTest, ASecondCompileWaitsForTheFirst)
{
    chain();
    // This thread holds the shared allocators as a compile under way would.
    auto holder = std::make_unique<XCompilableComponent::XCompileEnvironment>(nullptr, nullptr);
    std::atomic<bool> done { false };
    std::atomic<bool> result { false };
    Images images(1);
    OrvaneResultStatus otherStatus = OrvaneResultStatus_None;
    juce::String otherMessage;

    std::thread other([&] {
        result = schematic->XcompileSchematic(&device, images.netlist.get(), images.preset.get(), images.config.get(), otherStatus,
                                              otherMessage);
        done = true;
    });

    EXPECT_TRUE(eventually([] { return XCompilableComponent::XgetWaitingCompileCount() == 1; }));
    EXPECT_FALSE(done);
    holder.reset();
    other.join();
    EXPECT_TRUE(result) << otherMessage;
    EXPECT_FALSE(images.netlist->XgetHash().isEmpty());
}

TEST_F(SchematicCompileTest, ValidationNumbersTheModulesWithoutWritingImages)
{
    const auto blocks = chain();
    EXPECT_TRUE(schematic->XvalidateSchematic(&device, status, message));
    EXPECT_EQ(blocks[3]->XgetCompiledDynamicID(), 3);
    // The environment was given back: a compile can follow at once.
    Images images(1);
    EXPECT_TRUE(compile(images)) << message;
}

TEST_F(SchematicCompileTest, ModuleChecksGiveOneLinePerModule)
{
    auto* first = add(C_gain);
    first->XsetName("G1");
    auto* source = add(C_source, 0, 1);
    source->XsetName("S");
    auto* second = add(C_gain);
    second->XsetName("G2");

    device.processor = "OTHER";
    EXPECT_FALSE(schematic->XvalidateDSPModules(&device, nullptr, message));
    EXPECT_EQ(message, "\"G1\" -- DSP module type \"Test gain\" is not supported by device model \n"
                       "\"G2\" -- DSP module type \"Test gain\" is not supported by device model \n");
    EXPECT_FALSE(first->XisValidModule());
    EXPECT_TRUE(source->XisValidModule());

    // The gain blocks exclude the 192 kHz rate; a passing check marks every module valid again.
    device.processor = "SHARC_2C";
    message.clear();
    EXPECT_TRUE(schematic->XvalidateDSPModules(&device, nullptr, message));
    EXPECT_TRUE(first->XisValidModule());
    schematic->XsetDSPSamplingRate(DSP_SAMPLING_RATE_192K);
    EXPECT_FALSE(schematic->XreValidateDSPModule("SHARC_2C", message));
    EXPECT_THAT(message.toStdString(),
                testing::HasSubstr("\"G1\" -- DSP module type \"Test gain\" is not supported for device sampling rate : 192KHz\n"));

    // On the older platform only the re-validation checks the rate.
    schematic->XsetDSPDeviceType(OrvaneDSPType_Pellanor, 1);
    message.clear();
    EXPECT_TRUE(schematic->XvalidateDSPModules(&device, nullptr, message));
    EXPECT_FALSE(schematic->XreValidateDSPModule("SHARC_2C", message));
}

TEST_F(SchematicCompileTest, CountsAndExclusiveTypes)
{
    EXPECT_TRUE(schematic->XcheckDSPModuleCountReached(C_gain, 0));
    add(C_gain);
    add(C_gain);
    EXPECT_TRUE(schematic->XcheckDSPModuleCountReached(C_gain, 2));
    EXPECT_FALSE(schematic->XcheckDSPModuleCountReached(C_gain, 3));

    juce::String name = "untouched";
    EXPECT_TRUE(schematic->XvalidateDSPModuleExclusiveID({ 1, 8 }, name));
    EXPECT_EQ(name, "untouched");
    EXPECT_FALSE(schematic->XvalidateDSPModuleExclusiveID({ 5 }, name));
    EXPECT_EQ(name, "Test gain");
}

TEST_F(SchematicCompileTest, PhantomPowerBeyondTheBudgetIsAWarningOnly)
{
    std::string text = "<ORVANE><SCHEMATIC DEF_ID=\"130005\" DSP_TYPE=\"1\"><HW_COMP><COMPONENT DEF_ID=\"5\" COMP_ID=\"2\" NUM_IN=\"2\"/>"
                       "</HW_COMP></SCHEMATIC></ORVANE>";
    auto withHardware = makeIn(OrvaneDSPType_Dravik, 1, 400000);
    ASSERT_TRUE(withHardware->XloadContainerXMLFromDataBuffer(reinterpret_cast<unsigned char*>(text.data()),
                                                              static_cast<unsigned int>(text.size())));
    // The device design gives the platform again after a load, the system modules with it.
    withHardware->XsetDSPDeviceType(OrvaneDSPType_Dravik, 1);
    chain(withHardware.get());
    auto* hardware = withHardware->XgetHardwareModule();
    ASSERT_NE(hardware, nullptr);
    // Phantom power (parameter 4, limited) on both channels of the hardware module.
    ASSERT_TRUE(hardware->XsetCurrentValue(0, 0, 0, 4, juce::var(1)));
    ASSERT_TRUE(hardware->XsetCurrentValue(0, 1, 0, 4, juce::var(1)));
    EXPECT_EQ(withHardware->XcheckNumberOfLimitedPowerDSPParameter(), 2);

    // Without a budget there is no figure; with one of 1 the design needs 200 % of it.
    Images first(1);
    ASSERT_TRUE(compile(first, withHardware.get())) << message;
    EXPECT_EQ(status, OrvaneResultStatus_None);
    EXPECT_EQ(withHardware->XgetPhantomFigure(), -1.0);

    device.phantom = 1;
    Images second(1);
    ASSERT_TRUE(compile(second, withHardware.get())) << message;
    EXPECT_EQ(status, OrvaneResultStatus_Warning);
    EXPECT_EQ(withHardware->XgetPhantomFigure(), 200.0);
    EXPECT_FALSE(second.netlist->XgetHash().isEmpty());
}
