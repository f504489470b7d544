// The point counts of a card-based device's option cards (Dante, network logic, network
// control) as edited through their properties, and the custom master card's counts as a
// Lua-driven Dante device sets them.
#include "../design/CardDeviceTestSupport.h"

using namespace dravik::test;
using testing::ElementsAre;

namespace
{
using Post = XTestCardDevice::Post;

// A master card of two audio inputs and one logic input, the fixed Dante card and both network
// GPIO cards: room for every option card's maximum.
constexpr OrvaneObjectID C_optionCardsDeviceID = 7100208;
const char* const C_optionCardsDeviceRow =
    R"(<DEFINITION ID="7100208" NAME="OPTION_CARDS" DESC="Option cards" MASTER_IO_CARD="MASTER_A" DANTE_DEFAULT_TYPE="D&amp;8 D8_96"
         NETWORK_GPIO_AVAILABLE="TRUE" NETWORK_LOGIC_TYPE="NETLOG" NETWORK_VOLTAGE_TYPE="NETCTL"/>)";

class CardCountEditingTest : public CardDeviceTest
{
protected:
    CardCountEditingTest()
    {
        definition = heldDefinition(OrvaneDefintionLibraryType_DravikDevice, C_optionCardsDeviceRow);
        EXPECT_TRUE(XObjectFactory::XaddRows(rows));
    }
    ~CardCountEditingTest() override { XObjectFactory::XremoveRows(rows); }

    std::unique_ptr<ScopedDefinition> definition;
    std::vector<XObjectFactoryRow> rows { XObjectFactory::XclassRowWithData<XTestCardDevice, XPhysicalDevice>(
        C_optionCardsDeviceID, C_optionCardsDeviceID) };
};
} // namespace

TEST_F(CardCountEditingTest, ANegativeOptionCardCountIsStoredAsUnsignedAndBuildsTheCardsMaximum)
{
    // The count is unsigned: -1 and -5 are stored as 4294967295 and 4294967291, which the
    // rebuild lowers to the card's maximum, as any count above it.
    struct Row
    {
        int property;
        const char* kind;
        OrvaneObjectID module;
        int type;
        juce::uint32 (XCardConnectivityComponent::*count)() const;
        int maximum;
    } rows[] = {
        { 184, "dante", 500106, 2, &XCardConnectivityComponent::XgetDantePointCount, 8 },
        { 185, "logic", 500108, 3, &XCardConnectivityComponent::XgetNetworkLogicPointCount, 6 },
        { 186, "control", 500109, 7, &XCardConnectivityComponent::XgetNetworkControlPointCount, 4 },
    };

    for (const auto& row : rows)
        for (int negative : { -1, -5 })
        {
            SCOPED_TRACE(std::to_string(row.property) + " " + std::to_string(negative));
            auto* device = addDevice(C_optionCardsDeviceID);
            ASSERT_TRUE(device->XreConstructIOPointsFromDefinition());
            const auto id = static_cast<OrvanePropertyID>(row.property);
            XPropertyDataList list;
            ASSERT_TRUE(device->XloadPropertyAttributes(list, true, true));
            ASSERT_TRUE(list.XhasData(id));
            ASSERT_NE((device->*row.count)(), static_cast<juce::uint32>(row.maximum));
            device->posts.clear();

            juce::var value(negative);
            EXPECT_TRUE(device->XupdatePropertyAttributes(id, value));
            EXPECT_EQ((device->*row.count)(), static_cast<juce::uint32>(row.maximum));
            EXPECT_THAT(device->posts, ElementsAre(Post { row.kind, 0, row.module, row.maximum }));
            EXPECT_EQ(device->XgetNumberOfPointForType(static_cast<OrvaneIOType>(row.type), OrvaneIOBehavior_Input), row.maximum);
            EXPECT_TRUE(device->XisModified());
        }
}

TEST_F(CardCountEditingTest, SettingUpTheCustomMasterCardTriesEveryCountAndAnswersTheLastOnes)
{
    auto* device = addDevice<XDanteDevice>(C_danteMasterDeviceID);
    XDeviceIOCard* master = device->XgetMasterCard();
    ASSERT_NE(master, nullptr);
    ASSERT_TRUE(master->XisCardConfigurable());

    // 300 audio inputs are refused; the later counts are taken and the last one answers.
    bool answer = false;
    auto lines = capturedLog([&] { answer = device->xsetupMasterCardIOPoints(300, 3, 4, 5); });
    EXPECT_TRUE(answer);
    EXPECT_THAT(lines, ElementsAre(errorLine("XDeviceIOCard::XsetCustomInputPointsForType: Exceed max number of Input points")));
    EXPECT_EQ(master->XgetInputPointsForType(OrvaneIOCardAvailableType_Audio), 0);
    EXPECT_EQ(master->XgetOutputPointsForType(OrvaneIOCardAvailableType_Audio), 3);
    EXPECT_EQ(master->XgetInputPointsForType(OrvaneIOCardAvailableType_Dante), 4);
    EXPECT_EQ(master->XgetOutputPointsForType(OrvaneIOCardAvailableType_Dante), 5);

    // 300 Dante outputs are refused: the answer is false though the others were taken.
    lines = capturedLog([&] { answer = device->xsetupMasterCardIOPoints(2, 1, 6, 300); });
    EXPECT_FALSE(answer);
    EXPECT_THAT(lines, ElementsAre(errorLine("XDeviceIOCard::XsetCustomOutputPointsForType: Exceed max number of Output points")));
    EXPECT_EQ(master->XgetInputPointsForType(OrvaneIOCardAvailableType_Audio), 2);
    EXPECT_EQ(master->XgetOutputPointsForType(OrvaneIOCardAvailableType_Audio), 1);
    EXPECT_EQ(master->XgetInputPointsForType(OrvaneIOCardAvailableType_Dante), 6);
    EXPECT_EQ(master->XgetOutputPointsForType(OrvaneIOCardAvailableType_Dante), 5);
}
