// The definition-driven DSP block: its channel count in the XML, the names its definition
// gives, and IO buffers it never takes.
#include "DSPBlockTestSupport.h"

#include "compilable/XAWDSPModuleComponent.h"

#include <gmock/gmock.h>

using namespace dravik::test;
using testing::ElementsAre;

namespace
{
// This block ID and the next are registered by the fixture with definitions of different kinds:
// 2155 with a definition-driven one, 2057 with an ordinary one. That pair lets one block class be
// tested both with and without a definition it can use.
constexpr OrvaneObjectID C_awBlockID = 2155;
constexpr OrvaneObjectID C_otherAWBlockID = 2057;

class AWDSPModuleComponentTest : public DSPBlockTest
{
protected:
    // The definition is parsed from XML first and then moved into its registration, so the pointer
    // must not be used after the move. The load returns the ID it read, here 2155, which shows
    // that the element was accepted.
    AWDSPModuleComponentTest()
    {
        const auto element = parsed(R"(<DEFINITION ID="2155" NAME="AW_EQ" DESC="Parametric EQ" CHANNEL_PARAM="Channels"/>)");
        auto definition = std::make_unique<XAWDSPModuleDefinition>();
        EXPECT_EQ(definition->XloadXML(element.get()), 2155u);
        awDefinition = std::make_unique<ScopedDefinition>(OrvaneDefintionLibraryType_DefinitionDrivenDSPModule, C_awBlockID,
                                                          std::move(definition));
    }

    // Held by pointer because the registration can be built only once the constructor body has
    // parsed the definition.
    std::unique_ptr<ScopedDefinition> awDefinition;
    // 2057 gets a definition of another kind.
    ScopedDefinition otherDefinition { C_otherAWBlockID, "NOT_AW", "Container kind" };
};
} // namespace

TEST_F(AWDSPModuleComponentTest, TheChannelCountIsWrittenOnlyWhenItIsNotOne)
{
    auto* block = addBlock<XAWDSPModuleComponent>(C_awBlockID);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->XgetNumberOfChannel(), 1);
    // Writes the block afresh on each call, so the same lambda shows the XML before and after the
    // count changes.
    const auto text = [&] { return writtenBy([&](juce::FileOutputStream* s) { return block->XupdateXML(s, false, false, false); }).text; };
    EXPECT_EQ(text().find("NUM_CH"), std::string::npos);
    // A reverse search limited to position 0 matches at the very start or not at all, which makes
    // this a "starts with" check.
    EXPECT_EQ(text().rfind("\n<COMPONENT DEF_ID=\"2155\"", 0), 0u);

    block->XsetNumberOfChannel(8);
    const std::string written = text();
    EXPECT_THAT(written, testing::HasSubstr(" NUM_CH=\"8\""));
    // 13 is the length of the newline plus the 12 characters of the closing tag.
    EXPECT_EQ(written.substr(written.size() - 13), "\n</COMPONENT>");

    auto* loaded = addBlock<XAWDSPModuleComponent>(C_awBlockID);
    ASSERT_TRUE(loaded->XloadXML(parsed(written).get()));
    EXPECT_EQ(loaded->XgetNumberOfChannel(), 8);
    // Since a count of 1 is left out when writing, a missing attribute has to put the count back
    // to 1. Keeping the 8 would break the round trip.
    ASSERT_TRUE(loaded->XloadXML(parsed(R"(<COMPONENT DEF_ID="2155"/>)").get()));
    EXPECT_EQ(loaded->XgetNumberOfChannel(), 1);

    // The count is read from its leading digits, 0 without any; the block loads either way.
    const std::pair<const char*, int> counts[] = { { "four", 0 }, { "3 channels", 3 }, { " 6", 6 } };
    for (const auto& [count, expected] : counts)
    {
        // 4 is none of the expected results 0, 3 and 6, so a load that left the count untouched
        // would be noticed.
        loaded->XsetNumberOfChannel(4);
        bool accepted = false;
        capturedLog([&, count = count] {
            accepted = loaded->XloadXML(parsed(std::string(R"(<COMPONENT DEF_ID="2155" NAME="Other" NUM_CH=")") + count + "\"/>").get());
        });
        EXPECT_TRUE(accepted) << count;
        EXPECT_EQ(loaded->XgetNumberOfChannel(), expected) << count;
        EXPECT_EQ(loaded->XgetComponentName(), "Other") << count;
    }

    auto copy = make<XAWDSPModuleComponent>(C_awBlockID);
    block->XobjectClone(copy.get(), false);
    EXPECT_EQ(copy->XgetNumberOfChannel(), 8);
    // A value set is no block, so the clone has no count to copy to and must report the wrong
    // type.
    auto notABlock = make<XModulePreset>(230000);
    const auto lines = capturedLog([&] { block->XobjectClone(notABlock.get(), false); });
    EXPECT_THAT(lines, testing::Contains(errorLine("XAWDSPModuleComponent::XobjectClone: Invalid object type!")));
}

TEST_F(AWDSPModuleComponentTest, NamesComeOnlyFromADefinitionOfItsOwnKind)
{
    auto* block = addBlock<XAWDSPModuleComponent>(C_awBlockID);
    EXPECT_EQ(block->XgetChannelParameterName(), "Channels");
    EXPECT_EQ(block->XgetModuleTypeName(), "Parametric EQ");

    // The same class over a definition of another kind finds no names: both come back empty, and
    // the "Container kind" description is not taken instead.
    auto* other = addBlock<XAWDSPModuleComponent>(C_otherAWBlockID);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(other->XgetChannelParameterName().isEmpty());
    EXPECT_TRUE(other->XgetModuleTypeName().isEmpty());
}

TEST_F(AWDSPModuleComponentTest, EveryBufferAskedForIsZeroAndNoCounterMoves)
{
    auto* block = addBlock<XAWDSPModuleComponent>(C_awBlockID);
    // The counters start at different nonzero values, so a reset, an increment or a swap would
    // show in the checks after the loop.
    unsigned short audio = 3;
    unsigned short logic = 4;
    for (int type : { 0, 1, 6, 17 })
    {
        EXPECT_EQ(block->XgetNextIOBuffer(type, audio, logic), 0);
        EXPECT_EQ(block->XgetEmptyInputIOBuffer(type, audio, logic), 0);
        EXPECT_EQ(block->XgetEmptyOutputIOBuffer(type, audio, logic), 0);
    }
    EXPECT_EQ(audio, 3);
    EXPECT_EQ(logic, 4);
    // Even binary data is handled as DSP by this block, whereas the plain DSP block in
    // CompilableComponentTest answers with the binary process type.
    EXPECT_EQ(block->XdetermineDravikProcessType(OrvaneValueDataTypeBinary), DravikProcessType_DSP);
    EXPECT_NE(dynamic_cast<XDSPComponentEditingAttributes*>(block->XcreateEditingAttributes()), nullptr);
}
