// IO cards: counts from the board's fixed group by card type, the board getters with and
// without a board, the custom counts of a configurable card and the bounds of the single
// setters, measured from the counts however they were set, the card's element and its clone.
#include "../design/CardDeviceTestSupport.h"

#include "model/XDeviceIOCard.h"

using namespace dravik::test;
using testing::ElementsAre;

namespace
{
class DeviceIOCard : public ModelTest
{
protected:
    std::unique_ptr<XDeviceIOCard> card(OrvaneObjectID id)
    {
        std::unique_ptr<XBaseObject> made(XBaseObject::XcreateObject(id, nullptr, cards.board(id)));
        auto* typed = dynamic_cast<XDeviceIOCard*>(made.get());
        EXPECT_NE(typed, nullptr);
        made.release();
        return std::unique_ptr<XDeviceIOCard>(typed);
    }

    static std::vector<int> counts(const XDeviceIOCard& card, OrvaneIOBehavior behavior)
    {
        std::vector<int> result;
        for (int type = 0; type < XDeviceIOCard::C_cardTypeCount; ++type)
            result.push_back(card.XgetPointsForType(static_cast<OrvaneIOCardAvailableType>(type), behavior));
        return result;
    }

    ScopedCardDefinitions cards;
    const int none[12] = {};
};

TEST_F(DeviceIOCard, TakesItsCountsFromTheBoardsFixedGroupByCardType)
{
    // Master A: audio (IO type 4, card type 0) 2 in 2 out, logic (IO type 5, card type 2) 1 in.
    const auto master = card(600001);
    EXPECT_THAT(counts(*master, OrvaneIOBehavior_Input), ElementsAre(2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    EXPECT_THAT(counts(*master, OrvaneIOBehavior_Output), ElementsAre(2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    EXPECT_THAT(counts(*master, OrvaneIOBehavior_InputOutput), ElementsAre(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(master->XgetInputTotal(), 3);
    EXPECT_EQ(master->XgetPinLabel(OrvaneIOGroupType_Fixed, static_cast<OrvaneIOType>(4), OrvaneIOBehavior_Input, 0), "Mic");

    // The Dante card (IO type 2, card type 1), with a range of point counts.
    const auto dante = card(600006);
    EXPECT_EQ(dante->XgetInputPointsForType(OrvaneIOCardAvailableType_Dante), 16);
    EXPECT_EQ(dante->XgetCardModuleID(), 500106);
    EXPECT_EQ(dante->XgetSKU(), "DNT-8");
    EXPECT_EQ(dante->XgetCardDescription(), "Dante eight");
    EXPECT_EQ(dante->XgetMinNumberOfPoints(), 2);
    EXPECT_EQ(dante->XgetNumberOfPoints(), 8);
    EXPECT_EQ(dante->XgetPossibleNumOfPoints().size(), 7);
    EXPECT_TRUE(dante->XisCardVariableIOPoints());
    EXPECT_FALSE(dante->XisCardConfigurable());
    EXPECT_TRUE(dante->XsupportsSamplingRate(DSP_SAMPLING_RATE_48K));
    EXPECT_FALSE(dante->XsupportsSamplingRate(DSP_SAMPLING_RATE_96K));

    // A card for every rate, and one with a single point count.
    const auto inputs = card(600002);
    EXPECT_TRUE(inputs->XsupportsSamplingRate(DSP_SAMPLING_RATE_192K));
    EXPECT_FALSE(inputs->XisCardVariableIOPoints());
    EXPECT_EQ(XDeviceIOCard::XgetOrvaneIOType(OrvaneIOCardAvailableType_USB), 20);
}

TEST_F(DeviceIOCard, WithoutABoardAnswersNeutralValues)
{
    const auto boardless = card(600035);
    EXPECT_EQ(boardless->XgetIOBoardDefinition(), nullptr);
    EXPECT_EQ(boardless->XgetCardModuleID(), 9999999);
    EXPECT_EQ(&boardless->XgetCardDescription(), &XDeviceIOCard::C_emptyLabel);
    EXPECT_EQ(&boardless->XgetPossibleNumOfPoints(), &XDeviceIOCard::C_emptyIntArray);
    EXPECT_EQ(boardless->XgetInputTotal() + boardless->XgetOutputTotal(), 0);
    EXPECT_FALSE(boardless->XisCardConfigurable());
    // Rate 0 is accepted only because the boardless card's rate is 0 too.
    EXPECT_TRUE(boardless->XsupportsSamplingRate(DSP_SAMPLING_RATE_48K));
    EXPECT_FALSE(boardless->XsupportsSamplingRate(DSP_SAMPLING_RATE_96K));
}

TEST_F(DeviceIOCard, AFixedCardRefusesCustomCounts)
{
    const auto fixed = card(600002);
    const int inputs[12] = { 1 };
    const auto lines = capturedLog([&] {
        EXPECT_FALSE(fixed->XsetCustomCardConfig(inputs, none, none));
        EXPECT_FALSE(fixed->XsetCustomInputPointsForType(OrvaneIOCardAvailableType_Audio, 1));
        EXPECT_FALSE(fixed->XsetCustomOutputPointsForType(OrvaneIOCardAvailableType_Audio, 1));
    });
    EXPECT_EQ(lines, (std::vector<LoggedLine> {
                         errorLine("XDeviceIOCard->XsetCustomCardConfig: Trying to set custom config to fixed architecture card."),
                         errorLine("XDeviceIOCard::XsetCustomInputPointsForType: Card NON-Configurable"),
                         errorLine("XDeviceIOCard::XsetCustomOutputPointsForType: Card NON-Configurable") }));
    EXPECT_EQ(fixed->XgetInputPointsForType(OrvaneIOCardAvailableType_Audio), 4);
}

TEST_F(DeviceIOCard, CustomCountsStayWithin256PointsOnEachSide)
{
    const auto custom = card(600000);
    ASSERT_TRUE(custom->XisCardConfigurable());

    EXPECT_TRUE(custom->XsetCustomInputPointsForType(OrvaneIOCardAvailableType_Audio, 200));
    // In/outs count on the input side.
    std::vector<LoggedLine> lines = capturedLog(
        [&] { EXPECT_FALSE(custom->XsetCustomInputOutputPointsForType(OrvaneIOCardAvailableType_Network, 57)); });
    EXPECT_EQ(lines, std::vector<LoggedLine> { errorLine("XDeviceIOCard::XsetCustomInputOutputPointsForType: Exceed max number of Input points") });
    EXPECT_TRUE(custom->XsetCustomInputOutputPointsForType(OrvaneIOCardAvailableType_Network, 56));
    // Replacing a count measures against the others only.
    EXPECT_TRUE(custom->XsetCustomInputPointsForType(OrvaneIOCardAvailableType_Audio, 10));
    EXPECT_EQ(custom->XgetInputTotal(), 66);
    // The output side has its own 256.
    EXPECT_TRUE(custom->XsetCustomOutputPointsForType(OrvaneIOCardAvailableType_Audio, 256));
    lines = capturedLog([&] { EXPECT_FALSE(custom->XsetCustomOutputPointsForType(OrvaneIOCardAvailableType_Logic, 1)); });
    EXPECT_EQ(lines, std::vector<LoggedLine> { errorLine("XDeviceIOCard::XsetCustomOutputPointsForType: Exceed max number of Output points") });
    // A negative count is taken as given and lowers its side's total.
    EXPECT_TRUE(custom->XsetCustomInputPointsForType(OrvaneIOCardAvailableType_Logic, -1));
    EXPECT_EQ(custom->XgetInputPointsForType(OrvaneIOCardAvailableType_Logic), -1);
    EXPECT_EQ(custom->XgetInputTotal(), 65);
    EXPECT_EQ(custom->XgetOutputTotal(), 256);
}

TEST_F(DeviceIOCard, ACardTypeOutsideTheTwelveIsRefusedAndNoOtherCountMoves)
{
    const auto custom = card(600000);
    const auto lines = capturedLog([&] {
        EXPECT_FALSE(custom->XsetCustomInputPointsForType(static_cast<OrvaneIOCardAvailableType>(12), 5));
        EXPECT_FALSE(custom->XsetCustomInputOutputPointsForType(static_cast<OrvaneIOCardAvailableType>(12), 6));
        EXPECT_FALSE(custom->XsetCustomOutputPointsForType(static_cast<OrvaneIOCardAvailableType>(-1), 7));
    });
    EXPECT_EQ(lines, (std::vector<LoggedLine> { errorLine("XDeviceIOCard::XsetCustomInputPointsForType: Invalid card type 12"),
                                                errorLine("XDeviceIOCard::XsetCustomInputOutputPointsForType: Invalid card type 12"),
                                                errorLine("XDeviceIOCard::XsetCustomOutputPointsForType: Invalid card type -1") }));
    // The counts of one direction lie beside those of the next: a count set past the twelve of
    // one would land among another's.
    for (auto behavior : { OrvaneIOBehavior_Input, OrvaneIOBehavior_InputOutput, OrvaneIOBehavior_Output })
        EXPECT_THAT(counts(*custom, behavior), ElementsAre(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)) << behavior;
    EXPECT_EQ(custom->XgetInputTotal() + custom->XgetOutputTotal(), 0);
}

TEST_F(DeviceIOCard, AWholeCardSetTakesItsCountsAndTheSingleSettersMeasureFromThem)
{
    const auto custom = card(600000);
    int inputs[12] = {};
    int outputs[12] = {};
    inputs[0] = 250;
    outputs[0] = 257;
    // Taken as given: a device whose cards make more than 256 points is refused by its card
    // component.
    EXPECT_TRUE(custom->XsetCustomCardConfig(inputs, none, outputs));
    EXPECT_EQ(custom->XgetInputPointsForType(OrvaneIOCardAvailableType_Audio), 250);
    EXPECT_EQ(custom->XgetOutputPointsForType(OrvaneIOCardAvailableType_Audio), 257);

    // The single setters measure from the counts just set: seven more inputs would make 257,
    // and no output fits beside 257.
    const auto lines = capturedLog([&] {
        EXPECT_FALSE(custom->XsetCustomInputPointsForType(OrvaneIOCardAvailableType_Logic, 7));
        EXPECT_FALSE(custom->XsetCustomOutputPointsForType(OrvaneIOCardAvailableType_Logic, 1));
    });
    EXPECT_EQ(lines, (std::vector<LoggedLine> { errorLine("XDeviceIOCard::XsetCustomInputPointsForType: Exceed max number of Input points"),
                                                errorLine("XDeviceIOCard::XsetCustomOutputPointsForType: Exceed max number of Output points") }));
    EXPECT_TRUE(custom->XsetCustomInputPointsForType(OrvaneIOCardAvailableType_Logic, 6));
    EXPECT_EQ(custom->XgetInputTotal(), 256);

    // Counts a whole-card set lowers leave their room to the single setters.
    const auto other = card(600000);
    ASSERT_TRUE(other->XsetCustomInputPointsForType(OrvaneIOCardAvailableType_Audio, 200));
    ASSERT_TRUE(other->XsetCustomCardConfig(none, none, none));
    EXPECT_TRUE(other->XsetCustomInputPointsForType(OrvaneIOCardAvailableType_Logic, 200));
    EXPECT_EQ(other->XgetInputTotal(), 200);
}

TEST_F(DeviceIOCard, WritesOnlyTheCountsAboveZeroUnderTheirStoredNames)
{
    const auto custom = card(600000);
    EXPECT_EQ(writtenBy([&](juce::FileOutputStream* stream) { return custom->XupdateXML(stream, true, false, false); }).text,
              "\n<DEVICE_IO_CARD DEF_ID=\"600000\">\n</DEVICE_IO_CARD>");

    int inputs[12] = {};
    int inOuts[12] = {};
    int outputs[12] = {};
    inputs[0] = 3;
    inOuts[6] = 2;
    outputs[11] = 1;
    ASSERT_TRUE(custom->XsetCustomCardConfig(inputs, inOuts, outputs));
    const auto written = writtenBy([&](juce::FileOutputStream* stream) { return custom->XupdateXML(stream, true, false, false); });
    EXPECT_TRUE(written.result);
    EXPECT_EQ(written.text,
              "\n<DEVICE_IO_CARD DEF_ID=\"600000\" TYPE_0_IN=\"3\" _INOUT6_INOUT=\"2\" TYPE_11_OUT=\"1\">\n</DEVICE_IO_CARD>");

    // Read back into a card of the same board.
    const auto copy = card(600000);
    const auto element = parsed(written.text);
    ASSERT_TRUE(copy->XloadXML(element.get()));
    EXPECT_THAT(counts(*copy, OrvaneIOBehavior_Input), ElementsAre(3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    EXPECT_THAT(counts(*copy, OrvaneIOBehavior_InputOutput), ElementsAre(0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0));
    EXPECT_THAT(counts(*copy, OrvaneIOBehavior_Output), ElementsAre(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1));
    EXPECT_EQ(copy->XgetIOBoardDefinition(), cards.board(600000));
}

TEST_F(DeviceIOCard, ALoadedCardTakesItsCountsAndTheSingleSettersMeasureFromThem)
{
    const auto custom = card(600000);
    const auto loaded = parsed(R"(<DEVICE_IO_CARD DEF_ID="600000" TYPE_0_IN="200" _INOUT3_INOUT="50"/>)");
    ASSERT_TRUE(custom->XloadXML(loaded.get()));
    // The setters measure from the counts read: seven more inputs would make 257.
    capturedLog([&] { EXPECT_FALSE(custom->XsetCustomInputPointsForType(OrvaneIOCardAvailableType_Logic, 7)); });
    EXPECT_TRUE(custom->XsetCustomInputPointsForType(OrvaneIOCardAvailableType_Logic, 6));
    EXPECT_EQ(custom->XgetInputTotal(), 256);

    // A negative count builds no point: it makes no room for the points of another type.
    const auto negative = parsed(R"(<DEVICE_IO_CARD DEF_ID="600000" TYPE_2_IN="-100"/>)");
    ASSERT_TRUE(custom->XloadXML(negative.get()));
    capturedLog([&] { EXPECT_FALSE(custom->XsetCustomInputPointsForType(OrvaneIOCardAvailableType_Audio, 300)); });
    EXPECT_EQ(custom->XgetInputPointsForType(OrvaneIOCardAvailableType_Audio), 0);
    capturedLog([&] { EXPECT_FALSE(custom->XsetCustomInputPointsForType(OrvaneIOCardAvailableType_Audio, 257)); });
    EXPECT_TRUE(custom->XsetCustomInputPointsForType(OrvaneIOCardAvailableType_Audio, 256));

    // A stored card is read as it stands, whatever its counts make (the card component refuses
    // a device that would be larger than any device); the element replaces every count.
    const struct
    {
        const char* text;
        int audioIn;
        int danteIn;
        int logicIn;
        int controlOut;
    } stored[] = { { R"(<DEVICE_IO_CARD DEF_ID="600000" TYPE_0_IN="200" TYPE_1_IN="57"/>)", 200, 57, 0, 0 },
                   { R"(<DEVICE_IO_CARD DEF_ID="600000" TYPE_4_OUT="257"/>)", 0, 0, 0, 257 },
                   { R"(<DEVICE_IO_CARD DEF_ID="600000" TYPE_2_IN="-3"/>)", 0, 0, -3, 0 } };
    for (const auto& c : stored)
    {
        const auto element = parsed(c.text);
        const auto lines = capturedLog([&] { EXPECT_TRUE(custom->XloadXML(element.get())) << c.text; });
        EXPECT_TRUE(lines.empty()) << c.text;
        EXPECT_EQ(custom->XgetInputPointsForType(OrvaneIOCardAvailableType_Audio), c.audioIn) << c.text;
        EXPECT_EQ(custom->XgetInputPointsForType(OrvaneIOCardAvailableType_Dante), c.danteIn) << c.text;
        EXPECT_EQ(custom->XgetInputPointsForType(OrvaneIOCardAvailableType_Logic), c.logicIn) << c.text;
        EXPECT_EQ(custom->XgetOutputPointsForType(OrvaneIOCardAvailableType_Control), c.controlOut) << c.text;
        EXPECT_EQ(custom->XgetInputOutputPointsForType(OrvaneIOCardAvailableType_NetworkLogic), 0) << c.text;
        EXPECT_EQ(custom->XgetInputTotal(), c.audioIn + c.danteIn + c.logicIn) << c.text;
        EXPECT_EQ(custom->XgetOutputTotal(), c.controlOut) << c.text;
    }
}

TEST_F(DeviceIOCard, ACloneTakesTheBoardAndTheCounts)
{
    const auto custom = card(600000);
    ASSERT_TRUE(custom->XsetCustomOutputPointsForType(OrvaneIOCardAvailableType_Control, 9));
    std::unique_ptr<XBaseObject> made(XBaseObject::XcreateObject(600000, nullptr, nullptr));
    auto* target = dynamic_cast<XDeviceIOCard*>(made.get());
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(target->XgetIOBoardDefinition(), nullptr);

    custom->XobjectClone(target, false);
    EXPECT_EQ(target->XgetIOBoardDefinition(), cards.board(600000));
    EXPECT_EQ(target->XgetOutputPointsForType(OrvaneIOCardAvailableType_Control), 9);
    EXPECT_EQ(target->XgetOutputTotal(), 9);

    const auto other = make<XTestComponent>(C_testComponentID);
    const auto lines = capturedLog([&] { custom->XobjectClone(other.get(), false); });
    EXPECT_EQ(lines, std::vector<LoggedLine> { errorLine("XDeviceIOCard::XobjectClone: Invalid object type!") });
}
} // namespace
