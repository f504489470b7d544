// The part of every control block the controller relies on: the block element written and read
// back with its compiled attributes and bound parameter, the check of its buffer numbers, and
// the needs-processing flag that makes a block run once more.
#include "BlockTestKit.h"

#include "../../core/CapturedLog.h"
#include "model/XIO.h"
#include "modules/XCTLFeedbackBlocks.h"
#include "modules/XCTLNumericBlocks.h"
#include "parameter/XDSPGenericParameterID.h"
#include "parameter/XDSPOrvaneParameterID.h"
#include "parameter/XPropertyData.h"

#include <gmock/gmock.h>

#include <limits>
#include <type_traits>

using namespace dravik::test;
using testing::Contains;
using testing::HasSubstr;
using testing::Not;

namespace
{
class CTLModuleComponentTest : public ModelTest
{
protected:
    ScopedControlEngineObjects objects;
    BlockTestKit kit;
    TempFolder folder;

    /** The block's element as the schematic file carries it. */
    std::string written(XCTLModuleComponent* block)
    {
        const auto file = juce::File(folder.path()).getChildFile("block.xml");
        {
            file.deleteFile();
            juce::FileOutputStream stream(file);
            EXPECT_TRUE(block->XupdateXML(&stream, true, true, true));
        }
        return file.loadFileAsString().toStdString();
    }
};

const juce::String C_boundIOModule = blockElement(
    800001, 3, 6, "NUM_IN=\"1\" IN_BUF_0=\"0\" OUT_BUF_0=\"2\"",
    pointElements({ 18 }, { 18 })
        + "<DSP_CONTROL DSP_TYPE=\"1\" DVK_PROC_T=\"3\" MT=\"0\" C=\"1\" A=\"0\" P=\"2\" DESC_NAME=\"Gain\"></DSP_CONTROL>"
          "<GENERIC_CONTROL IP=\"10.0.0.7\" PROTOCOL=\"2500001\" DESC_NAME=\"Volume\"></GENERIC_CONTROL>");

// The module base leaves a compile's buffer allocation to the class every block derives from:
// no block can be made of the base alone.
TEST_F(CTLModuleComponentTest, OnlyTheCompilableBlockAllocatesBuffers)
{
    EXPECT_TRUE(std::is_abstract<XCTLModuleComponent>::value);
    EXPECT_FALSE(std::is_abstract<XCTLCompilableComponent>::value);
}

TEST_F(CTLModuleComponentTest, EachFeedbackBlockCarriesItsValuesOverItself)
{
    // The feedback base has no step after the ordered one of its own.
    EXPECT_TRUE(std::is_abstract<XCTLFeedbackModuleComponent>::value);
    EXPECT_FALSE(std::is_abstract<XCTLFeedbackBlock>::value);
}

TEST_F(CTLModuleComponentTest, ABlockElementReadsBackAsItWasWrittenWithTheLastParameterBound)
{
    ASSERT_TRUE(kit.load(C_boundIOModule, 2));
    auto* block = kit.block<XCTLModuleComponent>(3);
    ASSERT_NE(block, nullptr);
    ASSERT_NE(dynamic_cast<XDSPGenericParameterID*>(block->XgetDSPParameterID()), nullptr);
    EXPECT_EQ(block->XgetDSPParameterDescriptionName(), "Volume");

    const auto text = written(block);
    EXPECT_THAT(text, HasSubstr(" DYNAMIC_ID=\"6\""));
    EXPECT_THAT(text, HasSubstr(" COMPILED_ID=\"3\""));
    EXPECT_THAT(text, HasSubstr(" OUT_BUF_0=\"2\""));
    EXPECT_THAT(text, Not(HasSubstr("IN_BUF_0")));
    EXPECT_THAT(text, HasSubstr("<GENERIC_CONTROL"));
    EXPECT_THAT(text, Not(HasSubstr("<DSP_CONTROL")));

    // Read back into a new block: the same element.
    BlockTestKit again;
    ASSERT_TRUE(again.load(juce::String(text).fromFirstOccurrenceOf("<COMPONENT", true, false), 2));
    auto* copy = again.block<XCTLModuleComponent>(3);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(written(copy), text);

    // A second binding is refused and keeps the first.
    XDSPOrvaneParameterID other;
    EXPECT_FALSE(block->XaddDSPParameter(&other));
    EXPECT_EQ(block->XgetDSPParameterDescriptionName(), "Volume");
    block->XclearDSPParameter();
    EXPECT_TRUE(block->XaddDSPParameter(&other));
    EXPECT_NE(dynamic_cast<XDSPOrvaneParameterID*>(block->XgetDSPParameterID()), nullptr);
}

TEST_F(CTLModuleComponentTest, ABufferNumberBeyondTheBuffersFailsValidationNamingThePoint)
{
    ASSERT_TRUE(kit.load(simpleBlock(800304, 4, "2", 18, 2, 18, 1), 4));
    auto* block = kit.block(4);
    block->XsetOutputIOBuffer(0, kit.count);
    const auto lines = capturedLog([&] { EXPECT_FALSE(block->XvalidateIOBuffer(kit.count)); });
    EXPECT_THAT(lines, Contains(errorLine("XCTLCompilableComponent::XvalidateIOBuffer : Invalid output buffer at point 0")));
    block->XsetOutputIOBuffer(0, kit.count - 1);
    block->XsetInputIOBuffer(1, -1);
    const auto inputLines = capturedLog([&] { EXPECT_FALSE(block->XvalidateIOBuffer(kit.count)); });
    EXPECT_THAT(inputLines, Contains(errorLine("XCTLCompilableComponent::XvalidateIOBuffer : Invalid input buffer at point 1")));
}

TEST_F(CTLModuleComponentTest, ABlockRunsOnceAfterInitialisationAndOnceAfterEachWrite)
{
    ASSERT_TRUE(kit.load(simpleBlock(800304, 4, "2", 18, 2, 18, 1), 4));
    auto* block = kit.block(4);
    EXPECT_TRUE(block->XisProcessingNeeded());
    kit.pass();
    EXPECT_FALSE(block->XisProcessingNeeded());
    bool changed[4] = {};
    EXPECT_FALSE(block->XneedToProcessModule(changed));
    changed[3] = true; // its input 1
    EXPECT_TRUE(block->XneedToProcessModule(changed));

    juce::String text("5");
    block->XupdateModuleParamFromNetwork(255, 0, 1, text); // no override: only the flag
    EXPECT_TRUE(block->XisProcessingNeeded());
    kit.pass();
    EXPECT_FALSE(block->XisProcessingNeeded());
}

TEST_F(CTLModuleComponentTest, ABlockMakesPlainEditingAttributesOnceAndGoesOnlyWhereTheControlBitIsAccepted)
{
    ASSERT_TRUE(kit.load(simpleBlock(800304, 4, "2", 18, 2, 18, 1), 4));
    auto* block = kit.block(4);
    EXPECT_EQ(block->XgetEditingAttributes(), nullptr);
    auto* attributes = block->XcreateEditingAttributes();
    ASSERT_NE(attributes, nullptr);
    EXPECT_EQ(static_cast<int>(attributes->XgetObjectID()), 231000);
    EXPECT_EQ(attributes->XgetParent(), block);
    EXPECT_EQ(block->XcreateEditingAttributes(), attributes) << "made once";
    EXPECT_EQ(block->XgetEditingAttributes(), attributes);
    EXPECT_THAT(written(block), HasSubstr("<EDIT_ATTR DEF_ID=\"231000\""));

    // The container bit of the control schematic: the design side pastes a block only where
    // the container accepts it.
    const int mask = block->XgetAllowedContainerMask();
    EXPECT_NE(mask & XCTLModuleComponent::C_controlSchematicContainerBit, 0);
    EXPECT_TRUE(kit.schematic->XallowComponentPaste(static_cast<unsigned int>(mask)));
    std::unique_ptr<XBaseObject> loose(XBaseObject::XcreateObject(800100, nullptr, nullptr));
    auto* unplaced = dynamic_cast<XCTLModuleComponent*>(loose.get());
    ASSERT_NE(unplaced, nullptr);
    EXPECT_EQ(unplaced->XgetAllowedContainerMask(), mask) << "set when the block is made, before any container";
}

TEST_F(CTLModuleComponentTest, ABlockIsOfTheCurrentFamilyWhereverItStandsAndWhateverItsFileSays)
{
    // Made by the factory without a container, read from an element that says the older
    // family, set to the older family, or standing in the control schematic: always 1.
    std::unique_ptr<XBaseObject> loose(XBaseObject::XcreateObject(800304, nullptr, nullptr));
    auto* unplaced = dynamic_cast<XCTLCompilableComponent*>(loose.get());
    ASSERT_NE(unplaced, nullptr);
    EXPECT_EQ(unplaced->XgetDSPDeviceType(), OrvaneDSPType_Dravik);
    const auto element = juce::parseXML(blockElement(800304, 9, 1, "NUM_IN=\"1\" DSP_TYPE=\"0\"", pointElements({ 18 }, { 18 })));
    ASSERT_NE(element, nullptr);
    ASSERT_TRUE(unplaced->XloadXML(element.get()));
    EXPECT_EQ(unplaced->XgetDSPDeviceType(), OrvaneDSPType_Dravik);
    unplaced->XsetDSPDeviceType(OrvaneDSPType_Pellanor);
    EXPECT_EQ(unplaced->XgetDSPDeviceType(), OrvaneDSPType_Dravik);

    // So a "PRESET" 70, the older family's current values, is an ordinary slot of a block,
    // and the block's current values are its own.
    const juce::String values = "<PRESET DEF_ID=\"230000\" ID=\"70\"><DSP_V MT=\"9\" C=\"0\" A=\"0\" P=\"0\" VT=\"2\" V=\"7.5\"/></PRESET>";
    ASSERT_TRUE(kit.load(blockElement(800304, 4, 1, "NUM_IN=\"1\" DSP_TYPE=\"0\"", pointElements({ 18 }, { 18 }) + values), 1));
    auto* block = kit.block(4);
    EXPECT_EQ(block->XgetDSPDeviceType(), OrvaneDSPType_Dravik);
    ASSERT_NE(block->XgetPreset(70), nullptr);
    juce::var value;
    ASSERT_TRUE(block->XgetCurrentValue(9, 0, 0, 0, value));
    EXPECT_EQ(static_cast<double>(value), 0.0) << "the library's default, not the slot's 7.5";
}

TEST_F(CTLModuleComponentTest, ABlockWithoutCurrentValuesTakesTheLibrarysDefaultsOnLoadAndOnANewLayout)
{
    // The variable-length extractor: per channel "Fixed/Variable" (default 0) and "Data Width"
    // (default 1), module type 0. The file gives no "PRESET" 1000.
    ASSERT_TRUE(kit.load(blockElement(800408, 4, 1, "NUM_IN=\"2\"", pointElements({ 19 }, { 19, 19 })), 1));
    auto* block = kit.block(4);
    juce::var value;
    for (unsigned char channel : { 0, 1 })
    {
        ASSERT_TRUE(block->XgetCurrentValue(0, channel, 0, 3, value)) << int(channel);
        EXPECT_EQ(static_cast<int>(value), 1) << int(channel);
        ASSERT_TRUE(block->XgetCurrentValue(0, channel, 0, 2, value)) << int(channel);
        EXPECT_FALSE(static_cast<bool>(value)) << int(channel);
    }
    EXPECT_FALSE(block->XgetCurrentValue(0, 2, 0, 3, value));
    EXPECT_THAT(written(block), HasSubstr("<PRESET DEF_ID=\"230000\" ID=\"1000\">"));

    // A third channel: its values come with it, the others keep theirs.
    ASSERT_TRUE(block->XsetCurrentValue(0, 0, 0, 3, 7));
    ASSERT_TRUE(block->XsetNumberOfInGroup(3));
    ASSERT_TRUE(block->XgetCurrentValue(0, 2, 0, 3, value));
    EXPECT_EQ(static_cast<int>(value), 1);
    ASSERT_TRUE(block->XgetCurrentValue(0, 0, 0, 3, value));
    EXPECT_EQ(static_cast<int>(value), 7);
}

TEST_F(CTLModuleComponentTest, BlocksRunInDynamicIDOrderWhateverTheirOrderInTheFile)
{
    ASSERT_TRUE(kit.load(blockElement(800304, 4, 5, "NUM_IN=\"2\"", pointElements({ 18, 18 }, { 18 }))
                             + blockElement(800304, 8, 3, "NUM_IN=\"2\"", pointElements({ 18, 18 }, { 18 })),
                         1));
    ASSERT_EQ(kit.modules.size(), 2);
    EXPECT_EQ(kit.modules[0]->XgetComponentID(), 8);
    EXPECT_EQ(kit.modules[1]->XgetComponentID(), 4);
}
} // namespace

namespace
{
/** A script block (module 4) with a logic input, a numeric input and a numeric output. */
juce::String scriptBlockElement()
{
    return blockElement(800800, 4, 1, "U_IN_17=\"1\" U_IN_18=\"1\" U_OUT_18=\"1\"",
                        "<CL_IN DEF_ID=\"280017\" IO=\"0\" NU=\"0\"></CL_IN><CN_IN DEF_ID=\"280018\" IO=\"0\" NU=\"1\"></CN_IN>"
                        "<CN_OUT DEF_ID=\"280018\" IO=\"1\" NU=\"0\"></CN_OUT>");
}

TEST_F(CTLModuleComponentTest, AScriptBlockCountsItsPinsThroughOneBasedProperties)
{
    ASSERT_TRUE(kit.load(scriptBlockElement(), 1));
    auto* script = kit.block(4);
    ASSERT_NE(script, nullptr);
    XPropertyDataList list;
    ASSERT_TRUE(script->XloadPropertyAttributes(list, true, true));
    EXPECT_FALSE(list.XhasData(static_cast<OrvanePropertyID>(10)));
    ASSERT_TRUE(list.XhasData(static_cast<OrvanePropertyID>(193)));
    EXPECT_EQ(static_cast<int>(list.XgetPropertyDataObject(static_cast<OrvanePropertyID>(193))->XgetValue()), 2);
    EXPECT_EQ(static_cast<int>(list.XgetPropertyDataObject(static_cast<OrvanePropertyID>(198))->XgetValue()), 1);

    juce::var same(2);
    EXPECT_FALSE(script->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(193), same));
    juce::var none(1);
    ASSERT_TRUE(script->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(193), none));
    EXPECT_EQ(script->XgetNumberOfInputConnection(), 1);
    juce::var threeBytes(4);
    ASSERT_TRUE(script->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(198), threeBytes));
    EXPECT_EQ(script->XgetNumberOfOutputConnection(), 4);
}

// A pin count edited through a property arrives as a number of any size: one beyond what an int
// holds is the largest (or smallest) int, never a count the conversion made up.
TEST_F(CTLModuleComponentTest, APinCountBeyondAnIntIsTakenAtTheNearestEndOfTheRange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const struct
    {
        double value;
        bool tooMany; // taken as the largest int: refused by the block's point limit
        int logicInputs;
    } cases[] = {
        { nan, false, 1 },       { -infinity, false, 1 }, { -1e12, false, 1 },  { -4294967295.0, false, 1 },
        { 0.0, false, 1 },       { -1.0, false, 1 },
        { infinity, true, 1 },   { 1e12, true, 1 },       { 4294967298.0, true, 1 }, { 3.75, false, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        BlockTestKit local;
        ASSERT_TRUE(local.load(scriptBlockElement(), 1));
        auto* script = local.block(4);
        ASSERT_NE(script, nullptr);
        juce::var value(c.value);
        const auto lines = capturedLog([&] { script->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(193), value); });
        EXPECT_EQ(script->XgetNumberOfUserInputs(17), c.logicInputs);
        EXPECT_EQ(script->XgetNumberOfInputConnection(), c.logicInputs + 1);
        EXPECT_EQ(script->XgetNumberOfUserInputs(18), 1);
        if (c.tooMany)
            EXPECT_THAT(lines, testing::ElementsAre(errorLine("XModuleConnectivityComponent::XsetNumberOfUserInputs: Too many points: 2147483647 "
                                                     "inputs, 1 outputs, the maximum is "
                                                     + std::to_string(XIO::C_maxPointsPerSide))));
        else
            EXPECT_THAT(lines, testing::IsEmpty());
    }
}

// A pin count that comes as another kind of value is read as JUCE reads an integer: a text by
// its leading digits, a 64-bit number by its low 32 bits.
TEST_F(CTLModuleComponentTest, APinCountOfAnyKindOfValueIsReadAsJuceReadsAnInteger)
{
    const struct
    {
        juce::var value;
        int logicInputs;
    } cases[] = {
        { juce::var("3e1"), 2 },
        { juce::var(" 4 pins"), 3 },
        { juce::var("none"), 1 },
        { juce::var(static_cast<juce::int64>(4294967299LL)), 2 },
        { juce::var(true), 0 },
        // Texts beyond the int range: their low 32 bits, as JUCE's reading gives them.
        { juce::var("4294967299"), 2 },
        { juce::var("-4294967293"), 2 },
        { juce::var("-2147483648"), 1 },
        { juce::var("2147483648"), 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value.toString());
        BlockTestKit local;
        ASSERT_TRUE(local.load(scriptBlockElement(), 1));
        auto* script = local.block(4);
        ASSERT_NE(script, nullptr);
        juce::var value(c.value);
        script->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(193), value);
        EXPECT_EQ(script->XgetNumberOfUserInputs(17), c.logicInputs);
    }
}
} // namespace
