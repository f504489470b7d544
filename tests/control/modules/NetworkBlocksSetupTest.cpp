// The network blocks without a network: what a block with no port or address does (reports its
// Tx and sends nothing, logs why it set nothing up), and which daemon writes the TCP server
// block takes.
#include "BlockTestKit.h"

#include "../../core/CapturedLog.h"
#include "modules/XCTLNetworkBlocks.h"

#include <gmock/gmock.h>

using namespace dravik::test;
using testing::Contains;
using testing::ElementsAre;

namespace
{
class NetworkBlocksSetupTest : public ModelTest
{
protected:
    ScopedControlEngineObjects objects;
    BlockTestKit kit;
};

TEST_F(NetworkBlocksSetupTest, ATCPServerBlockWithoutAPortStillReportsItsTx)
{
    ASSERT_TRUE(kit.load(blockElement(800002, 3, 0, "NUM_IN=\"1\"" + bufferAttributes(1, 2, 1, 3), pointElements({ 19 }, { 19 })), 3));
    auto* block = kit.block<XCTLBTCPIN_CComponent>(3);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->XgetListeningPort(), 0);
    kit.write(2, juce::MemoryBlock("\x01\xff", 2));
    EXPECT_THAT(BlockTestKit::reportedUnder(kit.pass(), kit.target(3, 255, 0)), ElementsAre("01ff"));

    // Daemon writes: module channel only.
    juce::String never("3");
    block->XupdateModuleParamFromNetwork(0, 0, 4, never);
    EXPECT_FALSE(block->XisProcessingNeeded());
    block->XupdateModuleParamFromNetwork(255, 0, 4, never);
    EXPECT_TRUE(block->XisProcessingNeeded());
}

TEST_F(NetworkBlocksSetupTest, ClientBlocksWithoutAnAddressLogWhyAndSendNothing)
{
    const auto lines = capturedLog([&] {
        ASSERT_TRUE(kit.load(blockElement(800004, 4, 0, "NUM_IN=\"1\"" + bufferAttributes(1, 2, 3, 3), pointElements({ 19 }, { 19, 17, 17 }))
                                 + blockElement(800005, 5, 1, "NUM_IN=\"1\"" + bufferAttributes(1, 2, 0, 0), pointElements({ 19 }, {})),
                             5));
    });
    EXPECT_THAT(lines, Contains(errorLine("XCTLBTCPOUTCComponent::XinitializeProcessControl: Empty IP address or invalid port. Port : 0")));
    EXPECT_THAT(lines, Contains(errorLine("XCTLBUDPOUTCComponent::XinitializeProcessControl: Empty IP address or invalid port. Port : 0")));

    kit.write(2, juce::MemoryBlock("A", 1));
    const auto reports = kit.pass();
    EXPECT_THAT(BlockTestKit::reportedUnder(reports, kit.target(4, 255, 0)), ElementsAre("41"));
    EXPECT_THAT(BlockTestKit::reportedUnder(reports, kit.target(5, 255, 0)), ElementsAre("41"));
    EXPECT_FALSE(kit.isValid(4)); // Connecting never written
    EXPECT_FALSE(kit.isValid(5)); // Connected never written
}
// An address is the text the schematic holds: blanks are part of it, so an address of blanks
// is not an empty one and the client is set up.
TEST_F(NetworkBlocksSetupTest, AnAddressIsTakenAsTheSchematicHoldsIt)
{
    const auto lines = capturedLog([&] {
        ASSERT_TRUE(kit.load(blockElement(800005, 5, 1, "NUM_IN=\"1\"" + bufferAttributes(1, 2, 0, 0),
                                          pointElements({ 19 }, {}) + currentValues({ { 0, 255, 1, 3, "   " }, { 0, 255, 2, 0, "5000" } })),
                             2));
    });
    EXPECT_THAT(lines, testing::IsEmpty());
    EXPECT_TRUE(kit.block(5)->XisProcessingNeeded());
}
} // namespace
