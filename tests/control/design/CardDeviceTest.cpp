// Card-based design devices: cards from the definition, points laid out from the cards and
// matched by position when the cards change, the 256-point bounds, the sampling-rate checks
// and their messages, the analog channel limits, the card properties, the device element
// with its escaped board names, and the clone.
#include "CardDeviceTestSupport.h"

#include <functional>

using namespace dravik::test;
using testing::ElementsAre;

namespace
{
using Post = XTestCardDevice::Post;

// The rate check's message is this heading, then one line per card, four spaces and its
// description, then the question in C_removeCards. The tests compare the whole string, so each
// line break counts: the list ends in one newline and the question starts with two, which leaves
// two blank lines between them.
const std::string C_unsupportedCards = "The following detected I/O card(s) are not supported by the new sample rate. If you proceed, "
                                       "reselect the card(s) with the updated appropriate sample rate.\n\n";
const std::string C_removeCards = "\n\nDo you wish to proceed and remove the card(s)?";
const std::string C_danteModified = "Will modify the Dante card to support the new device sampling rate. The number of channels "
                                    "available will be modified.\n\n";

// A null entry becomes -99, so a missing point shows up as a mismatch in the list instead of a
// crash. The number can't be confused with -1, which points of the master card carry. Slot numbers
// count from 1, so a point of the card at index 0 gives 1.
std::vector<int> slotNumbers(const std::vector<XIO*>& points)
{
    std::vector<int> result;
    for (auto* point : points)
        result.push_back(point != nullptr ? point->XgetOptionCardSlotNumber() : -99);
    return result;
}

TEST_F(CardDeviceTest, InitialisationFitsTheCardsOfTheDefinitionAndBuildsNoPoints)
{
    auto* device = addDevice(C_slotDeviceID);
    ASSERT_NE(device->XgetMasterCard(), nullptr);
    EXPECT_EQ(device->XgetMasterCard()->XgetObjectID(), 600001);
    EXPECT_EQ(device->XgetMasterCard()->XgetParent(), device);
    EXPECT_EQ(device->XgetOptionCardName(0), "AIN4");
    EXPECT_EQ(device->XgetOptionCardID(0), 600002);
    EXPECT_EQ(device->XgetOptionCardDescription(0), "Four inputs");
    EXPECT_EQ(device->XgetOptionCardSKU(0), "AIN-4");
    // 9999999 is the id that stands for no card. It is the answer for an empty slot and for an
    // index outside the slots, here 24 and -1, so a caller can't tell the two apart by the id.
    EXPECT_EQ(device->XgetOptionCardID(1), 9999999);
    EXPECT_EQ(device->XgetOptionCardID(24), 9999999);
    EXPECT_EQ(device->XgetOptionCardID(-1), 9999999);
    EXPECT_EQ(device->XgetOptionCardDescription(-1), "");
    EXPECT_TRUE(device->XhasOptionCardDefined());
    // The Dante option starts without a card.
    EXPECT_EQ(device->XgetDanteCard(), nullptr);
    EXPECT_FALSE(device->XhasDanteIODefined());
    // Fitting the cards makes no points. They come with XreConstructIOPointsFromDefinition or with
    // an accepted card edit, so a test that looks at points has to call one of these first.
    EXPECT_EQ(device->XgetNumberOfInputConnection() + device->XgetNumberOfOutputConnection(), 0);

    // Without the Dante option the device has the fixed card of its rate, and the network cards.
    auto* fixed = addDevice(C_fixedDanteDeviceID);
    EXPECT_EQ(fixed->XgetDanteOptionCardName(), "D&8");
    EXPECT_EQ(fixed->XgetDanteOptionCardID(), 600006);
    EXPECT_EQ(fixed->XgetDanteOptionCardSKU(), "DNT-8");
    EXPECT_FALSE(fixed->XhasDanteIODefined());
    ASSERT_NE(fixed->XgetNetworkLogicCard(), nullptr);
    EXPECT_EQ(fixed->XgetNetworkLogicCardName(), "NETLOG");
    EXPECT_EQ(fixed->XgetMasterCard(), nullptr);
}

TEST_F(CardDeviceTest, ADeviceWithoutDefinitionSaysSoAndHasNoCards)
{
    // The row makes the factory able to build the id 7100299, for which the library has no
    // definition. Without the row no object would come back and the path for a missing definition
    // would not be reached.
    const XObjectFactoryRow row = XObjectFactory::XclassRowWithData<XTestCardDevice, XPhysicalDevice>(7100299, 7100299);
    ASSERT_TRUE(XObjectFactory::XaddRows({ row }));
    std::unique_ptr<XTestCardDevice> device;
    const auto lines = capturedLog([&] { device = make<XTestCardDevice>(7100299); });
    // The rows belong to the factory and not to the device, so the row is taken out before the
    // first assertion on the device. A fatal failure there leaves the test at once and would
    // otherwise leave the row behind.
    XObjectFactory::XremoveRows({ row });
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(lines, std::vector<LoggedLine> { errorLine("XCardConnectivityComponent::XobjectInitialize: Cannot obtain Device Definition for ID :7100299") });
    EXPECT_EQ(device->XgetMasterCard(), nullptr);
    // The rebuild still returns true: with no cards there is nothing to build, which is a result
    // of zero points and not a failure. Card edits do report the missing definition, by returning
    // false.
    EXPECT_TRUE(device->XreConstructIOPointsFromDefinition());
    EXPECT_EQ(device->XgetNumberOfInputConnection(), 0);
    // Card edits need the definition.
    EXPECT_FALSE(device->XupdateCardSlotFromCardID(1, 600002));
    EXPECT_EQ(device->XgetOptionCard(1), nullptr);
}

TEST_F(CardDeviceTest, CardNamesThatAreNoBoardsLeaveTheirCardsOutAndOnlyTwentyFourSlotsAreFilled)
{
    std::unique_ptr<XTestCardDevice> device;
    const auto lines = capturedLog([&] { device = make<XTestCardDevice>(C_unknownCardsDeviceID); });
    ASSERT_NE(device, nullptr);
    // The unknown board of slot 1 is logged twice, by two different methods during the same
    // initialisation. The whole vector is compared, so an extra line or another order fails as
    // well.
    EXPECT_EQ(lines, (std::vector<LoggedLine> {
                         errorLine("XCardConnectivityComponent::XobjectInitialize: Unknown master card definition :NO_MASTER_BOARD"),
                         errorLine("XCardConnectivityComponent::XobjectInitialize: Unknown IO card definition :NO_SLOT_BOARD for IO Slot #:1"),
                         errorLine("XCardConnectivityComponent::xreGenerateIOOptionCardObject: Unknown IO card definition :NO_SLOT_BOARD for IO Slot #:1") }));
    EXPECT_EQ(device->XgetMasterCard(), nullptr);
    EXPECT_EQ(device->XgetOptionCard(1), nullptr);
    // The slot keeps the name from the definition although no card object exists, and the
    // description falls back to that name. A name that isn't empty is therefore no proof that the
    // slot holds a card; XgetOptionCard is.
    EXPECT_EQ(device->XgetOptionCardName(1), "NO_SLOT_BOARD");
    EXPECT_EQ(device->XgetOptionCardDescription(1), "NO_SLOT_BOARD");
    // Index 23 is the last slot, and its points report slot number 24. Its four inputs are the
    // only ones of the device, since a slot whose board is unknown adds none.
    EXPECT_EQ(device->XgetOptionCardID(23), 600002);
    ASSERT_TRUE(device->XreConstructIOPointsFromDefinition());
    EXPECT_THAT(slotNumbers(points(*device, true)), ElementsAre(24, 24, 24, 24));
}

TEST_F(CardDeviceTest, PointsFollowTheCardTypesThenTheCardsWithLabelsAndSlotNumbers)
{
    auto* device = addDevice(C_slotDeviceID);
    ASSERT_TRUE(device->XreConstructIOPointsFromDefinition());

    // Audio: the master's two (a pin label, then a made one), slot 0's four; then logic.
    EXPECT_THAT(labels(*device, true), ElementsAre("Mic", "Audio 2", "Audio 1", "Audio 2", "Audio 3", "Audio 4", "Logic 1"));
    EXPECT_THAT(labels(*device, false), ElementsAre("Audio 1", "Audio 2"));
    const auto inputs = points(*device, true);
    // The master's audio inputs come first with -1, then the four of slot index 0, and the
    // master's logic input comes last. One card's points are thus not always next to each other:
    // the type decides first, and the order of the cards only within a type.
    EXPECT_THAT(slotNumbers(inputs), ElementsAre(-1, -1, 1, 1, 1, 1, -1));
    std::vector<int> indexes;
    std::vector<int> typeIndexes;
    for (auto* point : inputs)
    {
        indexes.push_back(point->XgetPointIndex());
        typeIndexes.push_back(point->XgetPointTypeIndex());
    }
    // The point index runs through all inputs, while the type index starts again at 0 for each
    // type. The logic input is therefore index 6 on the device but 0 among the logic inputs.
    EXPECT_THAT(indexes, ElementsAre(0, 1, 2, 3, 4, 5, 6));
    EXPECT_THAT(typeIndexes, ElementsAre(0, 1, 2, 3, 4, 5, 0));
    // The type of a point also decides which object is built for it: 280004 for an audio input and
    // 280005 for a logic input. A point can't be turned from one type into the other by changing
    // its label or index.
    EXPECT_EQ(inputs[0]->XgetObjectID(), 280004);
    EXPECT_EQ(inputs[6]->XgetObjectID(), 280005);
    EXPECT_EQ(device->XgetNumberOfPointForType(static_cast<OrvaneIOType>(4), OrvaneIOBehavior_Input), 6);
    EXPECT_EQ(device->XgetNumberOfPointForType(static_cast<OrvaneIOType>(5), OrvaneIOBehavior_Input), 1);
    EXPECT_EQ(device->XgetNumberOfPointForType(static_cast<OrvaneIOType>(4), OrvaneIOBehavior_Output), 2);

    // A Dante or network card builds as many points per type as its count, raised to its minimum.
    auto* fixed = addDevice(C_fixedDanteDeviceID);
    ASSERT_TRUE(fixed->XreConstructIOPointsFromDefinition());
    EXPECT_EQ(fixed->XgetDantePointCount(), 2u);
    EXPECT_EQ(fixed->XgetNetworkLogicPointCount(), 1u);
    EXPECT_THAT(labels(*fixed, true), ElementsAre("Dante 1", "Dante 2", "Net Logic 1"));
    EXPECT_THAT(labels(*fixed, false), ElementsAre("Dante 1", "Dante 2", "Net Logic 1"));
}

TEST_F(CardDeviceTest, PointsAreMatchedByPositionNotByCard)
{
    auto* device = addDevice(C_slotDeviceID);
    auto* source = addDevice(C_slotDeviceID);
    ASSERT_TRUE(source->XreConstructIOPointsFromDefinition());
    ASSERT_TRUE(device->XupdateCardSlotFromCardID(1, 600002));
    ASSERT_TRUE(device->XupdateCardSlotFromCardID(2, 600004));
    // The device was never told to build its points; each accepted slot edit does so itself and
    // posts one change. The post has the slot counted from 1, the module id of the card, which is
    // not its card id, and its number of points: index 1 with card 600002 gives 2, 500102 and 4.
    EXPECT_THAT(device->posts, ElementsAre(Post { "slot", 2, 500102, 4 }, Post { "slot", 3, 500104, 4 }));
    EXPECT_THAT(slotNumbers(points(*device, true)), ElementsAre(-1, -1, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, -1));

    // There are now 15 inputs: two of the master, four for each of the slot indexes 0, 1 and 2,
    // and one logic input. Input 6 is the first of slot index 1 and input 10 the first of slot
    // index 2, so each of the two links ends on a different card.
    XIO* slotOnePoint = device->XgetInputPoint(6);
    XLink* kept = connect(source, 0, device, 6);
    XLink* dropped = connect(source, 1, device, 10);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(dropped, nullptr);

    // Slot 1 loses its card: its point objects, with their links, now stand for slot 2's card,
    // and slot 2's own points go with their links.
    ASSERT_TRUE(device->XupdateCardSlotFromCardID(1, 9999999));
    // Emptying a slot is posted like a fitted card, with the id for no card and a count of 0, so a
    // listener hears of the removal too.
    EXPECT_EQ(device->posts.back(), (Post { "slot", 2, 9999999, 0 }));
    EXPECT_EQ(device->XgetOptionCardName(1), "");
    EXPECT_THAT(slotNumbers(points(*device, true)), ElementsAre(-1, -1, 1, 1, 1, 1, 3, 3, 3, 3, -1));
    // The object at input 6 is the same one as before, with its link and its index. Only what it
    // takes from the card has changed: the base label is now that of card 600004, and the slot
    // number went from 2 to 3.
    EXPECT_EQ(device->XgetInputPoint(6), slotOnePoint);
    EXPECT_EQ(slotOnePoint->XgetPointBaseLabel(), "B one");
    EXPECT_EQ(slotOnePoint->XgetInputLink(), kept);
    EXPECT_EQ(slotOnePoint->XgetPointIndex(), 6);
    EXPECT_EQ(source->XgetOutputPoint(0)->XgetOutputLinks().size(), 1);
    // Removing a point also takes its link off the output at the other end, so the source keeps no
    // entry for an input that is gone.
    EXPECT_TRUE(source->XgetOutputPoint(1)->XgetOutputLinks().isEmpty());
    // With four audio inputs fewer, the logic input moves up from index 14 to 10. An input index
    // held from before a card edit may therefore stand for another point afterwards.
    EXPECT_EQ(device->XgetInputPoint(10)->XgetPointBaseLabel(), "Logic 1");
}

TEST_F(CardDeviceTest, ACardThatWouldMakeMoreThan256PointsIsRefusedAndChangesNothing)
{
    auto* device = addDevice(C_slotDeviceID);
    ASSERT_TRUE(device->XupdateCardSlotFromCardID(3, 600005));
    // The 207 are the master's two audio inputs, four of slot index 0, 200 of the new card and one
    // logic input. A second card of this size would make 407, well over the bound of 256.
    ASSERT_EQ(device->XgetNumberOfInputConnection(), 207);
    // The vector holds pointers, so comparing it later shows that the very same point objects are
    // still there in the same order. A rebuild into equal but new points would fail the
    // comparison.
    const auto before = points(*device, true);
    device->posts.clear();

    juce::String description = "Two hundred inputs";
    const auto lines = capturedLog([&] {
        // The card is refused by its id and by its description alike, with one log line for each
        // refusal. The slot's name stays empty too, so the slot is not left named after a card it
        // doesn't have.
        EXPECT_FALSE(device->XupdateCardSlotFromCardID(1, 600005));
        EXPECT_FALSE(device->XupdateCardSlotFromCardDescription(2, description));
    });
    EXPECT_EQ(lines.size(), 2u);
    EXPECT_EQ(device->XgetOptionCard(1), nullptr);
    EXPECT_EQ(device->XgetOptionCardName(1), "");
    EXPECT_EQ(device->XgetOptionCardName(2), "");
    EXPECT_EQ(points(*device, true), before);
    EXPECT_TRUE(device->posts.empty());

    // A stored device with such cards is not loaded.
    auto* fresh = addDevice(C_slotDeviceID);
    // The two cards bring 400 inputs on their own, so the load must be refused whatever other
    // points the device has.
    const auto element = parsed(blockElement(C_slotDeviceID, 9, R"( CARD_NAME_1="BIG_IN" CARD_NAME_3="BIG_IN")", ""));
    capturedLog([&] { EXPECT_FALSE(fresh->XloadXML(element.get())); });
}

TEST_F(CardDeviceTest, TheRateCheckListsSlotCardsBeforeTheDanteCard)
{
    auto* device = addDevice(C_slotDeviceID);
    auto* fixed = addDevice(C_fixedDanteDeviceID);
    juce::String message = "untouched";
    // The card in slot index 0 also runs at 192K, so there is nothing to report. The check then
    // leaves the caller's text as it was, so the text says something only when the result is
    // false.
    EXPECT_TRUE(device->XcheckIOCardConfig(DSP_SAMPLING_RATE_192K, message));
    EXPECT_EQ(message, "untouched");

    ASSERT_TRUE(device->XupdateCardSlotFromCardID(1, 600003));
    ASSERT_TRUE(device->XupdateDanteSlotFromCardID(600006));

    const struct
    {
        XTestCardDevice* device;
        OrvaneDSPSamplingRate rate;
        std::string expected;
    } cases[] = {
        { device, DSP_SAMPLING_RATE_48K, C_unsupportedCards + "    Four outputs 96k\n" + C_removeCards },
        { device, DSP_SAMPLING_RATE_96K, C_unsupportedCards + "    Dante eight\n" + C_removeCards },
        { device, DSP_SAMPLING_RATE_192K, C_unsupportedCards + "    Four outputs 96k\n    Dante eight\n" + C_removeCards },
        // A fixed Dante card is replaced, not listed.
        { fixed, DSP_SAMPLING_RATE_96K, C_danteModified + C_removeCards },
    };

    for (const auto& c : cases)
    {
        // The text is set anew for each row, so the comparison shows that the check replaces what
        // the caller passed in and does not add to it.
        message = "before";
        EXPECT_FALSE(c.device->XcheckIOCardConfig(c.rate, message)) << c.rate;
        EXPECT_EQ(message.toStdString(), c.expected) << c.rate;
    }
}

TEST_F(CardDeviceTest, TheRateCleanUpRemovesSlotCardsAndReplacesAFixedDanteCard)
{
    auto* device = addDevice(C_slotDeviceID);
    ASSERT_TRUE(device->XupdateCardSlotFromCardID(1, 600003));
    ASSERT_TRUE(device->XupdateDanteSlotFromCardID(600006));
    device->posts.clear();
    device->XremoveReplaceInvalidIOCardConfig(DSP_SAMPLING_RATE_192K);
    // A single call clears every card that doesn't fit the new rate and posts one change for each,
    // slot cards first. Slot index 1 is posted as 2, while the Dante post has slot 0. Slot index 0
    // is not posted, since its card stays.
    EXPECT_THAT(device->posts, ElementsAre(Post { "slot", 2, 9999999, 0 }, Post { "dante", 0, 9999999, 0 }));
    EXPECT_EQ(device->XgetOptionCard(1), nullptr);
    EXPECT_EQ(device->XgetOptionCard(0)->XgetObjectID(), 600002);
    EXPECT_EQ(device->XgetDanteCard(), nullptr);
    EXPECT_TRUE(device->XisModified());

    auto* fixed = addDevice(C_fixedDanteDeviceID);
    fixed->XremoveReplaceInvalidIOCardConfig(DSP_SAMPLING_RATE_96K);
    // The card of that rate, its count raised to its minimum of 8.
    EXPECT_THAT(fixed->posts, ElementsAre(Post { "dante", 0, 500107, 8 }));
    EXPECT_EQ(fixed->XgetDanteOptionCardID(), 600007);
    EXPECT_EQ(fixed->XgetDanteOptionCardName(), "D8_96");
}

TEST_F(CardDeviceTest, AnalogChannelsAreLimitedOverTheSlots)
{
    auto* device = addDevice(C_slotDeviceID);
    juce::String message;
    ASSERT_TRUE(device->XupdateCardSlotFromCardID(1, 600002));
    ASSERT_TRUE(device->XupdateCardSlotFromCardID(2, 600004));
    // The three slot cards have four inputs each, which is exactly the 12 allowed. The master's
    // two audio inputs are not counted, or the total would be 14 and the check would fail.
    EXPECT_TRUE(device->XvalidateMaxAnalogPoints(message));

    // Twelve inputs fitted: four more are too many; the slot's own card is not counted twice.
    juce::String fourInputs = "Four inputs";
    // A change of card is checked with the slot's present card taken off first: slot index 1 gives
    // 12 - 4 + 4 = 12 and passes. Slot index 3 is empty, so there it is 12 + 4 = 16.
    EXPECT_TRUE(device->XvalidateCardSlotChange(1, fourInputs, message));
    EXPECT_FALSE(device->XvalidateCardSlotChange(3, fourInputs, message));
    EXPECT_EQ(message, "The number of analog input channels is limited to a maximum of 12.");

    device->rate = DSP_SAMPLING_RATE_96K;
    ASSERT_TRUE(device->XupdateCardSlotFromCardID(3, 600003));
    juce::String fourOutputs = "Four outputs 96k";
    // The text still holds the message about inputs. It is cleared so that the message read below
    // can only come from the output check.
    message.clear();
    EXPECT_TRUE(device->XvalidateCardSlotChange(3, fourOutputs, message));
    EXPECT_FALSE(device->XvalidateCardSlotChange(2, fourOutputs, message));
    EXPECT_EQ(message, "The number of analog output channels is limited to a maximum of 6.");
    // Fitting a card by its id does not apply the analog limit: the edit succeeds although the
    // check just refused it. The two four-output cards make 8 outputs against a limit of 6, which
    // XvalidateMaxAnalogPoints reports afterwards. A caller has to check before it edits.
    ASSERT_TRUE(device->XupdateCardSlotFromCardID(2, 600003));
    EXPECT_FALSE(device->XvalidateMaxAnalogPoints(message));
    EXPECT_EQ(message, "The number of analog output channels is limited to a maximum of 6.");
}

TEST_F(CardDeviceTest, MasterCountsAreEditedAsPropertiesWithinTheBounds)
{
    auto* device = addDevice<XDanteDevice>(C_danteMasterDeviceID);
    ASSERT_TRUE(device->XisDanteMaster());
    XPropertyDataList list;
    ASSERT_TRUE(device->XloadPropertyAttributes(list, true, true));
    // These properties hold the count plus one, so 1 on a new device means no points. Id 100 is
    // left out of the list because it is the one in this range that isn't offered.
    for (int id : { 96, 97, 98, 99, 101, 102, 103, 104, 105, 106, 107, 108 })
    {
        EXPECT_TRUE(list.XhasData(static_cast<OrvanePropertyID>(id))) << id;
        EXPECT_EQ(static_cast<int>(list.XgetData(static_cast<OrvanePropertyID>(id))), 1) << id;
    }
    EXPECT_FALSE(list.XhasData(static_cast<OrvanePropertyID>(100)));

    juce::var five(5);
    ASSERT_TRUE(device->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(101), five));
    // The value 5 stands for four points. The accepted edit rebuilds the points at once, so the
    // new labels are there without a further call.
    EXPECT_EQ(device->XgetMasterCard()->XgetInputPointsForType(OrvaneIOCardAvailableType_Audio), 4);
    EXPECT_THAT(labels(*device, true), ElementsAre("Audio 1", "Audio 2", "Audio 3", "Audio 4"));
    EXPECT_TRUE(device->XisModified());

    // 100 is applied though never offered; 1 means no point.
    juce::var three(3);
    juce::var one(1);
    ASSERT_TRUE(device->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(100), three));
    EXPECT_EQ(device->XgetMasterCard()->XgetInputOutputPointsForType(OrvaneIOCardAvailableType_USB), 2);
    // The USB count goes back to 0 so that the totals below are made of audio and Dante inputs
    // alone.
    ASSERT_TRUE(device->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(100), one));
    EXPECT_EQ(device->XgetMasterCard()->XgetInputOutputPointsForType(OrvaneIOCardAvailableType_USB), 0);

    // 4 inputs + 253 Dante inputs would be 257.
    juce::var tooMany(254);
    const auto before = points(*device, true);
    capturedLog([&] { EXPECT_FALSE(device->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(107), tooMany)); });
    EXPECT_EQ(device->XgetMasterCard()->XgetInputPointsForType(OrvaneIOCardAvailableType_Dante), 0);
    EXPECT_EQ(points(*device, true), before);
    juce::var fits(253);
    // The value 253 stands for 252 Dante inputs, which with the four audio inputs makes exactly
    // 256. The bound itself is allowed; only a total above it is refused.
    EXPECT_TRUE(device->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(107), fits));
    EXPECT_EQ(device->XgetNumberOfInputConnection(), 256);
}

TEST_F(CardDeviceTest, MasterEditsWithoutAConfigurableMasterCardChangeNothing)
{
    auto* noMaster = addDevice(C_noMasterDeviceID);
    ASSERT_EQ(noMaster->XgetMasterCard(), nullptr);
    juce::var five(5);
    for (int id : { 96, 100, 101, 108 })
        EXPECT_FALSE(noMaster->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(id), five)) << id;
    // One audio input would fit easily. The answer is false because there is no master card to
    // hold the count, so false from this check doesn't always mean that the bound was passed.
    EXPECT_FALSE(noMaster->XvalidatePointSizeChangedForComponent(OrvaneIOCardAvailableType_Audio, OrvaneIOBehavior_Input, 1));
    EXPECT_FALSE(noMaster->xsetupMasterCardIOPoints(1, 1, 1, 1));
    EXPECT_EQ(noMaster->XgetNumberOfInputConnection(), 0);
    EXPECT_FALSE(noMaster->XisModified());

    // A fixed master card is neither offered nor edited.
    auto* fixedMaster = addDevice(C_slotDeviceID);
    // The points are built first so that the edit has something it could disturb. The seven inputs
    // at the end are the same as before: two audio and one logic of the master and four of slot
    // index 0.
    ASSERT_TRUE(fixedMaster->XreConstructIOPointsFromDefinition());
    XPropertyDataList list;
    ASSERT_TRUE(fixedMaster->XloadPropertyAttributes(list, true, true));
    EXPECT_FALSE(list.XhasData(static_cast<OrvanePropertyID>(101)));
    capturedLog([&] { EXPECT_FALSE(fixedMaster->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(101), five)); });
    EXPECT_EQ(fixedMaster->XgetMasterCard()->XgetInputPointsForType(OrvaneIOCardAvailableType_Audio), 2);
    EXPECT_EQ(fixedMaster->XgetNumberOfInputConnection(), 7);
}

TEST_F(CardDeviceTest, CustomMasterCountsComeAsAWholeCardOrNotAtAll)
{
    auto* device = addDevice<XDanteDevice>(C_danteMasterDeviceID);
    XDeviceIOCard* original = device->XgetMasterCard();
    int inputs[12] = {};
    int none[12] = {};
    // The arrays have one count per card type, with audio at index 0 and Dante at index 1. 300
    // audio inputs alone pass the bound of 256, and the refusal leaves the old card object in
    // place, not an emptied one.
    inputs[0] = 300;
    capturedLog([&] { EXPECT_FALSE(device->XsetCustomMasterCardConfig(inputs, none, none)); });
    EXPECT_EQ(device->XgetMasterCard(), original);

    inputs[0] = 3;
    inputs[1] = 2;
    ASSERT_TRUE(device->XsetCustomMasterCardConfig(inputs, none, none));
    // An accepted set puts a new card object in place of the old one, unlike the edit of a single
    // property. A pointer to the master card taken before the call must not be used after it.
    EXPECT_NE(device->XgetMasterCard(), original);
    EXPECT_THAT(labels(*device, true), ElementsAre("Audio 1", "Audio 2", "Audio 3", "Dante 1", "Dante 2"));

    // Without the custom master board there is nothing to build the card from.
    ASSERT_TRUE(XDefinitionLibraryManager::XgetInstance()->XremoveDefinition(OrvaneDefintionLibraryType_IOBoard, 600000));
    const auto lines = capturedLog([&] { EXPECT_FALSE(device->XsetCustomMasterCardConfig(inputs, none, none)); });
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), errorLine("XCardConnectivityComponent::XsetCustomMasterCardConfig: Cannot obtain custom master card definition"));
}

TEST_F(CardDeviceTest, ANegativeCountOfAStoredMasterCardMakesNoRoomForThePointsOfAnother)
{
    auto* device = addDevice<XDanteDevice>(C_danteMasterDeviceID);
    int inputs[12] = {};
    int none[12] = {};
    inputs[0] = 3;
    ASSERT_TRUE(device->XsetCustomMasterCardConfig(inputs, none, none));
    // The element is written by a real device and then altered in one place. All the rest of it is
    // known to be in the right form, so the altered counts are what the load refuses.
    const auto written = writtenBy([&](juce::FileOutputStream* stream) { return device->XupdateXML(stream, true, false, false); });
    ASSERT_TRUE(written.result);
    std::string text = written.text;
    const std::string stored = "TYPE_0_IN=\"3\"";
    const auto at = text.find(stored);
    ASSERT_NE(at, std::string::npos) << text;

    // 300 audio inputs beside -100 logic inputs: 200 together, but the rebuild would build all
    // 300 audio points (and a count of many millions as many).
    text.replace(at, stored.size(), "TYPE_0_IN=\"300\" TYPE_2_IN=\"-100\"");
    auto* fresh = addDevice<XDanteDevice>(C_danteMasterDeviceID);
    const auto element = parsed(text);
    ASSERT_NE(element, nullptr);
    const auto lines = capturedLog([&] { EXPECT_FALSE(fresh->XloadXML(element.get())); });
    // Other lines may be logged during the load, so the test looks for this one among them and not
    // for an exact list.
    EXPECT_THAT(lines, testing::Contains(errorLine("XCardConnectivityComponent::XloadXML: The cards make more than 256 input or "
                                                   "output points, load refused")));
    // No point is built from the card: the device holds the three its element stores.
    EXPECT_EQ(fresh->XgetNumberOfInputConnection(), 3);
}

TEST_F(CardDeviceTest, AMasterEditWhoseRebuildIsRefusedChangesNothingAndTheDeviceStillLoads)
{
    // 256 audio inputs beside -5 logic inputs: the device's check counts 251 inputs, the card
    // and the rebuild 256, since a negative count builds no point. Six control inputs pass the
    // device's check but not the card's.
    int inputs[12] = {};
    int none[12] = {};
    inputs[OrvaneIOCardAvailableType_Audio] = 256;
    inputs[OrvaneIOCardAvailableType_Logic] = -5;

    // Both ways end in the same state, 256 audio and -5 logic inputs, one through a load and one
    // through the call that sets all counts. The refused edit has to behave alike for both,
    // however the negative count got in.
    struct Way
    {
        const char* what;
        std::function<XDanteDevice*()> make;
    };
    const Way ways[] = {
        { "a stored card", [&] {
             auto* source = addDevice<XDanteDevice>(C_danteMasterDeviceID);
             int three[12] = {};
             three[OrvaneIOCardAvailableType_Audio] = 3;
             EXPECT_TRUE(source->XsetCustomMasterCardConfig(three, none, none));
             std::string text = writtenBy([&](juce::FileOutputStream* stream) { return source->XupdateXML(stream, true, false, false); }).text;
             const std::string stored = "TYPE_0_IN=\"3\"";
             const auto at = text.find(stored);
             // Inside a function that returns a value the ASSERT macros don't compile, because
             // they leave with a plain return. The lambda uses EXPECT and an if instead, and the
             // check for 256 inputs in the loop below stops the test when the setup went wrong.
             EXPECT_NE(at, std::string::npos) << text;
             if (at != std::string::npos)
                 text.replace(at, stored.size(), "TYPE_0_IN=\"256\" TYPE_2_IN=\"-5\"");
             auto* device = addDevice<XDanteDevice>(C_danteMasterDeviceID);
             const auto element = parsed(text);
             bool loaded = false;
             capturedLog([&] { loaded = element != nullptr && device->XloadXML(element.get()); });
             EXPECT_TRUE(loaded);
             return device;
         } },
        { "a whole-card set", [&] {
             auto* device = addDevice<XDanteDevice>(C_danteMasterDeviceID);
             // The set is accepted with the negative count, which is kept on the card as -5 and
             // builds no points.
             EXPECT_TRUE(device->XsetCustomMasterCardConfig(inputs, none, none));
             return device;
         } },
    };

    for (const auto& way : ways)
    {
        SCOPED_TRACE(way.what);
        auto* device = way.make();
        ASSERT_EQ(device->XgetNumberOfInputConnection(), 256);
        // The setup may have marked the device as modified. The flag is cleared after it and
        // before the edit, so the check below speaks only of the refused edit.
        device->XsetModifiedState(false);
        const auto before = points(*device, true);

        juce::var six(6);
        bool result = true;
        // The value 6 stands for five control inputs. The device's check adds 256 - 5 + 5 = 256
        // and lets it through, while the card counts 256 + 0 + 5 = 261 and refuses. The refusal
        // thus comes late, and everything changed up to then has to be put back.
        const auto lines = capturedLog([&] { result = device->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(105), six); });
        EXPECT_FALSE(result);
        EXPECT_THAT(lines, testing::Contains(errorLine("XDeviceIOCard::XsetCustomInputPointsForType: Exceed max number of Input points")));
        // The counts on the card, the point objects, the device's number per type and the modified
        // flag are looked at one by one. If only some were put back, the card and the points of
        // the device would no longer agree.
        EXPECT_EQ(device->XgetMasterCard()->XgetInputPointsForType(OrvaneIOCardAvailableType_Control), 0);
        EXPECT_EQ(device->XgetMasterCard()->XgetInputPointsForType(OrvaneIOCardAvailableType_Logic), -5);
        EXPECT_EQ(points(*device, true), before);
        EXPECT_EQ(device->XgetNumberOfPointForType(XDeviceIOCard::XgetOrvaneIOType(OrvaneIOCardAvailableType_Control), OrvaneIOBehavior_Input), 0);
        EXPECT_FALSE(device->XisModified());

        // Saved, it loads again with the points it has.
        const auto saved = writtenBy([&](juce::FileOutputStream* stream) { return device->XupdateXML(stream, true, false, false); });
        ASSERT_TRUE(saved.result);
        auto* again = addDevice<XDanteDevice>(C_danteMasterDeviceID);
        const auto element = parsed(saved.text);
        ASSERT_NE(element, nullptr);
        bool reloaded = false;
        capturedLog([&] { reloaded = again->XloadXML(element.get()); });
        EXPECT_TRUE(reloaded);
        EXPECT_EQ(again->XgetNumberOfInputConnection(), 256);
    }
}

TEST_F(CardDeviceTest, AMasterCountBelowZeroIsRefused)
{
    auto* device = addDevice<XDanteDevice>(C_danteMasterDeviceID);
    juce::var three(3);
    ASSERT_TRUE(device->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(101), three));
    // The value 3 stands for two audio inputs. Starting from a count above zero shows that a
    // refused edit keeps it and doesn't reset it to nothing.
    ASSERT_EQ(device->XgetNumberOfInputConnection(), 2);
    device->XsetModifiedState(false);
    const auto before = points(*device, true);

    // A value of 0 or less stands for a count below 0: it would lower the totals the checks
    // add up, and make room there for points no device can take.
    for (int value : { 0, -1, -1000 })
    {
        SCOPED_TRACE(value);
        // The check takes the count itself and the property the count plus one, hence value - 1
        // here: the property value 0 is the count -1.
        EXPECT_FALSE(device->XvalidatePointSizeChangedForComponent(OrvaneIOCardAvailableType_Audio, OrvaneIOBehavior_Input, value - 1));
        juce::var edit(value);
        EXPECT_FALSE(device->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(101), edit));
        EXPECT_EQ(device->XgetMasterCard()->XgetInputPointsForType(OrvaneIOCardAvailableType_Audio), 2);
        EXPECT_EQ(points(*device, true), before);
        EXPECT_FALSE(device->XisModified());
    }
    // A count of 0 is the lowest that is accepted, so an edit can still remove all points of a
    // type.
    EXPECT_TRUE(device->XvalidatePointSizeChangedForComponent(OrvaneIOCardAvailableType_Audio, OrvaneIOBehavior_Input, 0));
}

TEST_F(CardDeviceTest, ALuaDanteDeviceTakesItsChannelCountsFromItsDefinition)
{
    auto* device = addDevice<XDanteLuaDevice>(C_luaDanteDeviceID);
    // The labels show that the counts for the two directions are separate: three audio and four
    // Dante inputs, but two audio outputs and one Dante output.
    ASSERT_TRUE(device->XreConstructIOPointsFromDefinition());
    EXPECT_THAT(labels(*device, true), ElementsAre("Audio 1", "Audio 2", "Audio 3", "Dante 1", "Dante 2", "Dante 3", "Dante 4"));
    EXPECT_THAT(labels(*device, false), ElementsAre("Audio 1", "Audio 2", "Dante 1"));
}

TEST_F(CardDeviceTest, SlotAndDanteChoicesAreEditedAsProperties)
{
    auto* device = addDevice(C_slotDeviceID);
    XPropertyDataList list;
    ASSERT_TRUE(device->XloadPropertyAttributes(list, true, true));
    // The card of slot index n is property 114 + n, held as the card's description, with None for
    // an empty slot. Property 117 is the last one offered here, so this device has four slots.
    EXPECT_EQ(list.XgetData(static_cast<OrvanePropertyID>(114)).toString(), "Four inputs");
    EXPECT_EQ(list.XgetData(static_cast<OrvanePropertyID>(115)).toString(), "None");
    const auto* slotOne = list.XgetPropertyDataObject(static_cast<OrvanePropertyID>(115));
    EXPECT_THAT(texts(slotOne->XgetOptionTexts()), ElementsAre("None", "Four inputs", "Four inputs B", "Two hundred inputs"));
    // The values don't follow the place in the list: there is a gap at 3, and the third text has
    // the value 4. A text must be matched with its own value and not with its position.
    EXPECT_THAT(ids(slotOne->XgetOptionValues()), ElementsAre(1, 2, 4, 5));
    EXPECT_TRUE(list.XhasData(static_cast<OrvanePropertyID>(117)));
    EXPECT_FALSE(list.XhasData(static_cast<OrvanePropertyID>(118)));
    EXPECT_EQ(list.XgetData(static_cast<OrvanePropertyID>(162)).toString(), "None");
    EXPECT_FALSE(list.XhasData(static_cast<OrvanePropertyID>(184)));

    juce::var unlisted("Four outputs 96k");
    // The property accepts only a description it offers at the current rate. That is stricter than
    // the edit by card id, which other tests here use to fit this same 96k card.
    EXPECT_FALSE(device->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(115), unlisted));
    EXPECT_EQ(device->XgetOptionCard(1), nullptr);
    juce::var choice("Four inputs B");
    ASSERT_TRUE(device->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(115), choice));
    EXPECT_EQ(device->XgetOptionCardName(1), "IN<4>&B");

    // The Dante count 0 is raised to the new card's minimum of 2.
    juce::var dante("Dante eight");
    ASSERT_TRUE(device->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(162), dante));
    EXPECT_EQ(device->XgetDantePointCount(), 2u);
    EXPECT_TRUE(device->XhasDanteIODefined());
    device->posts.clear();

    XPropertyDataList after;
    ASSERT_TRUE(device->XloadPropertyAttributes(after, true, true));
    EXPECT_EQ(after.XgetData(static_cast<OrvanePropertyID>(162)).toString(), "Dante eight");
    // This property holds the count itself, not the count plus one as the master properties do. It
    // appears only with a Dante card, and its choices run from the card's minimum of 2 to its
    // maximum of 8.
    EXPECT_EQ(static_cast<int>(after.XgetData(static_cast<OrvanePropertyID>(184))), 2);
    EXPECT_THAT(ids(after.XgetPropertyDataObject(static_cast<OrvanePropertyID>(184))->XgetOptionValues()),
                ElementsAre(2, 3, 4, 5, 6, 7, 8));

    // The same count changes nothing; another one rebuilds the Dante points.
    juce::var two(2);
    juce::var five(5);
    const auto before = points(*device, true);
    // False here means that nothing was changed, not that the value is wrong. No points are
    // rebuilt and no change is posted.
    EXPECT_FALSE(device->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(184), two));
    EXPECT_EQ(points(*device, true), before);
    EXPECT_TRUE(device->posts.empty());
    ASSERT_TRUE(device->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(184), five));
    EXPECT_THAT(device->posts, ElementsAre(Post { "dante", 0, 500106, 5 }));
    EXPECT_EQ(device->XgetNumberOfPointForType(static_cast<OrvaneIOType>(2), OrvaneIOBehavior_Input), 5);
}

TEST_F(CardDeviceTest, NetworkCardCountsAreEditedThroughTheirCardsUpdateAndPutBackWhenRefused)
{
    // Each option card's count property rebuilds the points of its type and posts its own
    // change. With 250 master inputs beside the Dante (2), logic (1) and control (1) points, a
    // count that would make more than 256 inputs changes nothing, the stored count included.
    struct Row
    {
        int property;
        const char* kind;
        OrvaneObjectID module;
        int type;
        juce::uint32 (XCardConnectivityComponent::*count)() const;
        int edited;
        int tooMany;
    } rows[] = {
        { 184, "dante", 500106, 2, &XCardConnectivityComponent::XgetDantePointCount, 3, 8 },
        { 185, "logic", 500108, 3, &XCardConnectivityComponent::XgetNetworkLogicPointCount, 2, 6 },
        { 186, "control", 500109, 7, &XCardConnectivityComponent::XgetNetworkControlPointCount, 2, 4 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.property);
        // Each row gets a device of its own, so the edit of one row doesn't use up the room the
        // next one counts on.
        auto* device = addDevice(C_networkCardsDeviceID);
        ASSERT_TRUE(device->XreConstructIOPointsFromDefinition());
        ASSERT_EQ(device->XgetNumberOfInputConnection(), 254);
        const auto id = static_cast<OrvanePropertyID>(row.property);
        XPropertyDataList list;
        ASSERT_TRUE(device->XloadPropertyAttributes(list, true, true));
        ASSERT_TRUE(list.XhasData(id));
        device->posts.clear();

        juce::var edited(row.edited);
        ASSERT_TRUE(device->XupdatePropertyAttributes(id, edited));
        EXPECT_EQ((device->*row.count)(), static_cast<juce::uint32>(row.edited));
        EXPECT_THAT(device->posts, ElementsAre(Post { row.kind, 0, row.module, row.edited }));
        EXPECT_EQ(device->XgetNumberOfPointForType(static_cast<OrvaneIOType>(row.type), OrvaneIOBehavior_Input), row.edited);

        device->posts.clear();
        const auto inputs = points(*device, true);
        juce::var tooMany(row.tooMany);
        EXPECT_FALSE(device->XupdatePropertyAttributes(id, tooMany));
        // The stored count is read apart from the points, since the two could differ: a count left
        // at the refused value would be saved or used by the next rebuild although no such points
        // exist.
        EXPECT_EQ((device->*row.count)(), static_cast<juce::uint32>(row.edited));
        EXPECT_TRUE(device->posts.empty());
        EXPECT_EQ(points(*device, true), inputs);
    }
}

TEST_F(CardDeviceTest, TheDeviceElementKeepsCardsAndLinksWithEscapedBoardNames)
{
    auto* device = addDevice(C_slotDeviceID, 1);
    auto* source = addDevice(C_slotDeviceID, 2);
    ASSERT_TRUE(source->XreConstructIOPointsFromDefinition());
    ASSERT_TRUE(device->XupdateCardSlotFromCardID(1, 600004));
    ASSERT_TRUE(device->XupdateDanteSlotFromCardID(600006));
    juce::var five(5);
    // The count is set to 5 because the card's minimum is 2. If the load ignored the stored
    // number, it would come back as 2 and be noticed below.
    ASSERT_TRUE(device->XupdatePropertyAttributes(static_cast<OrvanePropertyID>(184), five));
    // Input 7 is the second point of slot index 1, after two master inputs and four of slot index
    // 0. The link can be restored only if the slot's card, and with it the point, is there again
    // after the load.
    ASSERT_NE(connect(source, 1, device, 7), nullptr);

    // The labels are copied before the load, so the comparison afterwards needs nothing from the
    // old device.
    const auto expectedLabels = labels(*device, true);
    const std::string text = save();
    EXPECT_NE(text.find(R"(CARD_NAME_0="AIN4" CARD_NAME_1="IN&lt;4&gt;&amp;B" DANTE_OPTION_NAME="D&amp;8" DANTE_NUM_PTS="5")"),
              std::string::npos)
        << text;

    ASSERT_TRUE(load(text)) << text;
    auto* loaded = block<XTestCardDevice>(1);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->XgetOptionCardName(1), "IN<4>&B");
    EXPECT_EQ(loaded->XgetDanteOptionCardName(), "D&8");
    EXPECT_EQ(loaded->XgetDantePointCount(), 5u);
    EXPECT_EQ(labels(*loaded, true), expectedLabels);
    ASSERT_NE(loaded->XgetInputPoint(7), nullptr);
    EXPECT_NE(loaded->XgetInputPoint(7)->XgetInputLink(), nullptr);
    EXPECT_EQ(loaded->XgetInputPoint(7)->XgetOptionCardSlotNumber(), 2);

    // What a loaded device writes (its offsets now done) loads and saves back as it was.
    const std::string written = save();
    ASSERT_TRUE(load(written));
    EXPECT_EQ(save(), written);
}

TEST_F(CardDeviceTest, ACloneHasCardsOfItsOwn)
{
    auto* device = addDevice(C_slotDeviceID);
    ASSERT_TRUE(device->XupdateCardSlotFromCardID(2, 600004));
    ASSERT_TRUE(device->XupdateDanteSlotFromCardID(600006));
    auto copy = make<XTestCardDevice>(C_slotDeviceID);
    ASSERT_NE(copy, nullptr);
    // The clone is written into an object the caller has already made, here one of the same class
    // with the cards of its definition. Its slot index 2 and its Dante card have to be filled from
    // the original.
    device->XobjectClone(copy.get(), false);

    ASSERT_NE(copy->XgetOptionCard(2), nullptr);
    // The two devices must not share a card or a point: the ids, names and labels are equal, but
    // the objects are different. Otherwise an edit of one device would change the other as well.
    EXPECT_NE(copy->XgetOptionCard(2), device->XgetOptionCard(2));
    EXPECT_EQ(copy->XgetOptionCardID(2), 600004);
    EXPECT_EQ(copy->XgetOptionCardName(2), "IN<4>&B");
    EXPECT_NE(copy->XgetDanteCard(), device->XgetDanteCard());
    EXPECT_EQ(copy->XgetDanteOptionCardID(), 600006);
    EXPECT_EQ(labels(*copy, true), labels(*device, true));
    EXPECT_NE(copy->XgetInputPoint(0), device->XgetInputPoint(0));

    // A target that is not a card-based device is turned away with a log line. The call returns
    // nothing the test could check, so the log is how the refusal is seen.
    const auto other = make<XTestComponent>(C_testComponentID);
    const auto lines = capturedLog([&] { device->XobjectClone(other.get(), false); });
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), errorLine("XCardConnectivityComponent::XobjectClone: Invalid object type!"));
}
} // namespace

namespace
{
TEST_F(CardDeviceTest, EachCardBasedDeviceClassWritesItsOwnElement)
{
    XregisterDesignObjects();
    const struct
    {
        OrvaneObjectID id;
        std::string element;
    } cases[] = { { 701005, "THIRD_PARTY_DEVICE" }, { 701004, "GENERIC_DEVICE" }, { 701021, "TEVRIN_DEVICE" },
                  { 701003, "DRAVIK_CONTROL_DEVICE" }, { 700700, "DRAVIK_DSP_DEVICE" }, { 900001, "DANTE_DEVICE" } };

    for (const auto& c : cases)
    {
        std::unique_ptr<XDravikBaseDevice> device;
        capturedLog([&] { device = make<XDravikBaseDevice>(c.id); });
        ASSERT_NE(device, nullptr) << c.id;
        const auto written = writtenBy([&](juce::FileOutputStream* stream) { return device->XupdateXML(stream, true, false, false); });
        EXPECT_TRUE(written.result);
        // Searching backwards from position 0 can match only at the very start, so this tests for
        // a prefix. The element begins on a new line, and DEF_ID is its first attribute.
        EXPECT_EQ(written.text.rfind("\n<" + c.element + " DEF_ID=\"" + std::to_string(c.id) + "\"", 0), 0u) << written.text;
        const std::string end = "\n</" + c.element + ">";
        // The length is checked first because the sizes are unsigned: with a shorter text the
        // subtraction below would wrap round to a huge position and substr would throw.
        ASSERT_GE(written.text.size(), end.size());
        EXPECT_EQ(written.text.substr(written.text.size() - end.size()), end) << written.text;
    }
}
} // namespace

namespace
{
TEST_F(CardDeviceTest, TheFactoryBuildsEachDesignDeviceAtTheSizeItsClassDrawsIt)
{
    // The factory initialises right after construction; the size the class chose must survive
    // it rather than fall back to the smallest side of a new component.
    XregisterDesignObjects();
    const struct
    {
        OrvaneObjectID id;
        int width;
        int height;
    } cases[] = { { 701005, 250, 120 }, { 701004, 250, 120 }, { 701036, 250, 120 }, { 700700, 250, 120 },
                  { 701023, 250, 120 }, { 900001, 250, 120 }, { 4000001, 250, 120 }, { 702000, 250, 120 },
                  { 701003, 200, 300 }, { 701021, 200, 300 }, { 701500, 200, 300 } };

    for (const auto& c : cases)
    {
        std::unique_ptr<XBaseObject> device;
        // XcreateObject returns a plain pointer, which the unique_ptr takes over at once, so the
        // object is freed even when an assertion below leaves the test.
        capturedLog([&] { device.reset(XBaseObject::XcreateObject(c.id, nullptr, nullptr)); });
        auto* sizable = dynamic_cast<XSizableComponent*>(device.get());
        // The cast gives null both when no object was built and when its class has no size, so
        // this one assertion covers both before the pointer is used.
        ASSERT_NE(sizable, nullptr) << c.id;
        EXPECT_EQ(std::make_pair(sizable->XgetComponentWidth(), sizable->XgetComponentHeight()), std::make_pair(c.width, c.height))
            << c.id;
    }
}
} // namespace
