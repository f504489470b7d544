// The card modules of a current-platform DSP schematic: placement per slot and side, network
// slots, cards the factory cannot build, removal, renumbering per kind, and the labels and
// physical counts of IO points.
#include "SchematicTestSupport.h"

#include "compilable/XDSPIOModuleComponent.h"
#include "compilable/XDSPPhysicalIOCardComponent.h"
#include "definitions/XDSPModuleDefinition.h"

#include <gmock/gmock.h>

#include <tuple>

using namespace dravik::test;

namespace
{
constexpr OrvaneObjectID C_noCard = 9999999;
constexpr OrvaneObjectID C_analogIn = 65527;
constexpr OrvaneObjectID C_analogOut = 65526;
constexpr OrvaneObjectID C_logicOut = 65522;
constexpr OrvaneObjectID C_relayOut = 65505;
constexpr OrvaneObjectID C_serialIn = 65507;
constexpr OrvaneObjectID C_serialOut = 65506;
constexpr OrvaneObjectID C_danteIn = 65525;
constexpr OrvaneObjectID C_danteOut = 65524;

std::unique_ptr<XObjectDefinition> cardDefinition(OrvaneObjectID id, bool source, const std::string& io)
{
    const auto element = parsed("<DEFINITION ID=\"" + std::to_string(id) + "\" NAME=\"C" + std::to_string(id) + "\" DESC=\"Card\""
                                + (source ? " IS_SIGNAL_SOURCE=\"TRUE\"" : " IS_SIGNAL_OUTPUT=\"TRUE\"") + "><IO " + io
                                + "/></DEFINITION>");
    auto definition = std::make_unique<XDSPModuleDefinition>();
    EXPECT_EQ(definition->XloadXML(element.get()), static_cast<unsigned int>(id));
    return definition;
}

class SchematicCardsTest : public SchematicTest
{
protected:
    SchematicCardsTest() { schematic = makeSchematic(OrvaneDSPType_Dravik, 1); }

    XDSPPhysicalIOCardComponent* cardIn(unsigned int slot, bool input = true) const
    {
        for (auto* child : schematic->XgetAllChildrenArray())
            if (auto* card = dynamic_cast<XDSPPhysicalIOCardComponent*>(child))
                if (card->XgetCardSlotNumber() == slot && card->XisInputCard() == input)
                    return card;
        return nullptr;
    }

    int cards() const
    {
        int count = 0;
        for (auto* child : schematic->XgetAllChildrenArray())
            count += dynamic_cast<XDSPPhysicalIOCardComponent*>(child) != nullptr ? 1 : 0;
        return count;
    }

    static constexpr OrvaneDefintionLibraryType C_dsp = OrvaneDefintionLibraryType_DSPModule;
    // Input cards are sources of their points, output cards sinks.
    ScopedDefinition analogIn { C_dsp, C_analogIn, cardDefinition(C_analogIn, true, "G_1_T_14_OUT=\"1\" IN_1_TO_64=\"TRUE\"") };
    ScopedDefinition analogOut { C_dsp, C_analogOut, cardDefinition(C_analogOut, false, "G_1_T_14_IN=\"1\" IN_1_TO_64=\"TRUE\"") };
    std::unique_ptr<XSchematicContainer> schematic;
};
} // namespace

TEST_F(SchematicCardsTest, NewCardsGoToTheirSideAfterTheCardsThere)
{
    ASSERT_TRUE(schematic->XreplaceCardModuleToSchematic(C_analogIn, 4, 8));
    auto* first = cardIn(4);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->XgetComponentX(), 10);
    EXPECT_EQ(first->XgetComponentY(), 40);

    // 8 x 10 + 45 = 125, snapped up to 130: the next input card starts at 40 + 130 + 10.
    ASSERT_TRUE(schematic->XreplaceCardModuleToSchematic(C_analogIn, 5, 8));
    EXPECT_EQ(cardIn(5)->XgetComponentX(), 10);
    EXPECT_EQ(cardIn(5)->XgetComponentY(), 180);

    // The first output card goes to the right edge of the drawing as it was.
    const int width = schematic->XgetContainerWidth();
    ASSERT_TRUE(schematic->XreplaceCardModuleToSchematic(C_analogOut, 6, 4));
    EXPECT_EQ(cardIn(6, false)->XgetComponentX(), width - 150);
    EXPECT_EQ(cardIn(6, false)->XgetComponentY(), 40);

    // A new card of the same direction in an occupied slot takes the old card's place.
    cardIn(5)->XsetComponentPosition(300, 500);
    ASSERT_TRUE(schematic->XreplaceCardModuleToSchematic(C_analogIn, 5, 2));
    EXPECT_EQ(cardIn(5)->XgetComponentX(), 300);
    EXPECT_EQ(cardIn(5)->XgetComponentY(), 500);
    EXPECT_EQ(cardIn(5)->XgetNumberOfPointsPerCard(), 2u);
    EXPECT_EQ(cards(), 3);

    OrvaneObjectID id = 0;
    bool input = false;
    unsigned int points = 0;
    int x = 0;
    int y = 0;
    ASSERT_TRUE(schematic->XgetCardModuleDetail(6, id, input, points, x, y));
    EXPECT_EQ(id, C_analogOut);
    EXPECT_FALSE(input);
    EXPECT_EQ(points, 4u);
    EXPECT_FALSE(schematic->XgetCardModuleDetail(7, id, input, points, x, y));
}

TEST_F(SchematicCardsTest, RemovingAnEmptySlotIsFalseAndSlotZeroStays)
{
    EXPECT_FALSE(schematic->XreplaceCardModuleToSchematic(C_noCard, 3, 0));

    // Slot 32 is taken by the card operations too; clearing all answers for it last.
    ASSERT_TRUE(schematic->XreplaceCardModuleToSchematic(C_analogIn, 32, 8));
    ASSERT_TRUE(schematic->XreplaceCardModuleToSchematic(C_analogIn, 2, 8));
    // A card placed in slot 0 (by a device's fixed layout): the card operations leave it.
    auto* fixed = cardIn(2);
    ASSERT_NE(fixed, nullptr);
    fixed->XsetCardSlotNumber(0, 8);

    EXPECT_TRUE(schematic->XclearAllCardModuleFromSchematic());
    EXPECT_EQ(cards(), 1);
    EXPECT_NE(cardIn(0), nullptr);
    EXPECT_TRUE(schematic->XreplaceCardModuleToSchematic(C_noCard, 0, 0));
    EXPECT_EQ(cards(), 0);
}

TEST_F(SchematicCardsTest, ACardTheFactoryCannotBuildIsRefusedAndAddsNothing)
{
    // An ID of no class, and one of a class that is no card module (a plain IO point).
    for (const OrvaneObjectID id : { 9999990, 80000 })
    {
        SCOPED_TRACE(id);
        ASSERT_TRUE(schematic->XreplaceCardModuleToSchematic(C_analogIn, 3, 8));
        const int children = schematic->XgetAllChildrenArray().size();
        bool placed = true;
        capturedLog([&] { placed = schematic->XreplaceCardModuleToSchematic(id, 3, 8); });
        EXPECT_FALSE(placed);
        // The slot's card went before the new one was asked for; nothing took its place.
        EXPECT_EQ(cardIn(3), nullptr);
        EXPECT_EQ(schematic->XgetAllChildrenArray().size(), children - 1);
        EXPECT_EQ(cards(), 0);

        // A network slot the same way.
        capturedLog([&] { placed = schematic->XreplaceNetworkCardModuleToSchematic(id, 31, 16); });
        EXPECT_FALSE(placed);
        EXPECT_EQ(schematic->XgetAllChildrenArray().size(), children - 1);
    }
}

TEST_F(SchematicCardsTest, ASerialInputCardBringsItsOutputCard)
{
    const int width = schematic->XgetContainerWidth();
    ASSERT_TRUE(schematic->XreplaceCardModuleToSchematic(C_serialIn, 7, 1));
    EXPECT_NE(cardIn(7, true), nullptr);
    ASSERT_NE(cardIn(7, false), nullptr);
    EXPECT_EQ(cardIn(7, false)->XgetObjectID(), C_serialOut);
    EXPECT_EQ(cardIn(7, false)->XgetComponentX(), width - 150);
    EXPECT_EQ(cardIn(7, false)->XgetComponentY(), 40);
}

TEST_F(SchematicCardsTest, ANetworkSlotKeepsItsCardsAndTakesTheNewChannelCount)
{
    ASSERT_TRUE(schematic->XreplaceNetworkCardModuleToSchematic(C_danteIn, 31, 16));
    ASSERT_NE(cardIn(31, true), nullptr);
    ASSERT_NE(cardIn(31, false), nullptr);
    EXPECT_EQ(cardIn(31, false)->XgetObjectID(), C_danteOut);
    auto* kept = cardIn(31, true);

    ASSERT_TRUE(schematic->XreplaceNetworkCardModuleToSchematic(C_analogIn, 31, 32));
    EXPECT_EQ(cardIn(31, true), kept);
    EXPECT_EQ(kept->XgetNumberOfInGroup(), 32);
    EXPECT_EQ(cards(), 2);

    const auto lines = capturedLog([&] { EXPECT_FALSE(schematic->XreplaceNetworkCardModuleToSchematic(C_danteIn, 30, 16)); });
    EXPECT_THAT(lines, testing::ElementsAre(errorLine(
                           "XSchematicContainer::XreplaceNetworkCardModuleToSchematic: Invalid slot number for network IO slots30")));
}

TEST_F(SchematicCardsTest, CardsAreNumberedPerKindAndRelaysCountAsLogicOutputs)
{
    ASSERT_TRUE(schematic->XreplaceCardModuleToSchematic(C_logicOut, 1, 4));
    ASSERT_TRUE(schematic->XreplaceCardModuleToSchematic(C_relayOut, 2, 4));
    ASSERT_TRUE(schematic->XreplaceCardModuleToSchematic(C_analogIn, 3, 8));
    ASSERT_TRUE(schematic->XreplaceCardModuleToSchematic(C_analogIn, 4, 8));
    ASSERT_TRUE(schematic->XreplaceCardModuleToSchematic(C_analogOut, 5, 8));

    EXPECT_EQ(cardIn(1, false)->XgetCardOrderNumberOfThisType(), 0u);
    EXPECT_EQ(cardIn(2, false)->XgetCardOrderNumberOfThisType(), 1u);
    EXPECT_EQ(cardIn(3)->XgetCardOrderNumberOfThisType(), 0u);
    EXPECT_EQ(cardIn(4)->XgetCardOrderNumberOfThisType(), 1u);
    EXPECT_EQ(cardIn(5, false)->XgetCardOrderNumberOfThisType(), 0u);

    // Removing a card renumbers the rest.
    ASSERT_TRUE(schematic->XreplaceCardModuleToSchematic(C_noCard, 3, 0));
    EXPECT_EQ(cardIn(4)->XgetCardOrderNumberOfThisType(), 0u);
}

TEST_F(SchematicCardsTest, CardLabelsGoToTheCardOfTheIndexAndItsPoint)
{
    ASSERT_TRUE(schematic->XreplaceCardModuleToSchematic(C_analogIn, 1, 4));
    ASSERT_TRUE(schematic->XreplaceCardModuleToSchematic(C_analogIn, 2, 4));

    // Device input 5 is the second input card's point 1; the input card's points are outputs.
    schematic->XsetPhysicalIOCardModulePointLabel(4, OrvaneIOBehavior_Input, 5, "Lectern");
    ASSERT_NE(cardIn(2)->XgetOutputPoint(1), nullptr);
    EXPECT_EQ(cardIn(2)->XgetOutputPoint(1)->XgetPointLabel(), "Lectern");
    EXPECT_NE(cardIn(1)->XgetOutputPoint(1)->XgetPointLabel(), "Lectern");
}

TEST_F(SchematicCardsTest, CardsAreForTheCurrentPlatformOnly)
{
    auto older = makeSchematic(OrvaneDSPType_Pellanor, 1);
    const auto lines = capturedLog([&] { EXPECT_FALSE(older->XreplaceCardModuleToSchematic(C_analogIn, 1, 4)); });
    EXPECT_THAT(lines, testing::ElementsAre(errorLine(
                           "XSchematicContainer::XreplaceCardModuleToSchematic: Not supported for NON Dravik system. Abort!")));

    EXPECT_THAT(capturedLog([&] { EXPECT_FALSE(schematic->XreplaceCardModuleToSchematic(C_analogIn, 25, 4)); }),
                testing::ElementsAre(errorLine(
                    "XSchematicContainer::XreplaceCardModuleToSchematic: Slot number larger than system max slot 25")));
}

TEST_F(SchematicCardsTest, AnIOTypeOutsideTheTwentyOneIsIgnoredByThePhysicalCounts)
{
    // The counts are kept per IO type 0..20: any other type is not stored (it would overwrite
    // the counts of another type), and asking for it gives 0 and 0.
    auto schematic = makeSchematic(OrvaneDSPType_Pellanor, 1);
    schematic->XsetAvailablePhysicalIO(0, 1, 2);
    schematic->XsetAvailablePhysicalIO(20, 5, 6);
    for (const int outside : { 21, -1, 1000, -1000 })
    {
        SCOPED_TRACE(outside);
        schematic->XsetAvailablePhysicalIO(outside, 9, 7);
        int a = -5;
        int b = -5;
        schematic->XgetAvailablePhysicalIO(outside, a, b);
        EXPECT_EQ(a, 0);
        EXPECT_EQ(b, 0);
        for (const auto& [type, wantedA, wantedB] : { std::tuple { 0, 1, 2 }, std::tuple { 20, 5, 6 } })
        {
            schematic->XgetAvailablePhysicalIO(type, a, b);
            EXPECT_EQ(a, wantedA) << type;
            EXPECT_EQ(b, wantedB) << type;
        }
    }
}

TEST_F(SchematicCardsTest, IOModulesTakeThePhysicalCountsOfTheirType)
{
    const ScopedDefinition sourceIO(C_dsp, 3, cardDefinition(3, true, "G_2_T_0_OUT=\"1\" OUT_1_TO_64=\"TRUE\""));
    const ScopedDefinition sinkIO(C_dsp, 4, cardDefinition(4, false, "G_1_T_0_IN=\"1\" IN_1_TO_64=\"TRUE\""));
    auto older = makeSchematic(OrvaneDSPType_Pellanor, 1);

    const auto add = [&](OrvaneObjectID id, bool source) {
        auto* made = XBaseObject::XcreateObject(id, dynamic_cast<XBaseObject*>(older.get()), nullptr);
        auto* module = dynamic_cast<XDSPIOModuleComponent*>(made);
        EXPECT_NE(module, nullptr);
        EXPECT_TRUE(source ? module->XsetNumberOfOutGroup(2) : module->XsetNumberOfInGroup(2));
        older->XaddChild(made);
        return module;
    };
    auto* source = add(3, true);
    auto* sink = add(4, false);

    // A source stands for the device's inputs: it takes a as its physical outputs; a sink b as
    // its physical inputs.
    older->XsetAvailablePhysicalIO(4, 6, 8);
    EXPECT_EQ(source->XgetNumberOfPhysicalOutput(), 6);
    EXPECT_EQ(sink->XgetNumberOfPhysicalInput(), 8);
    int a = 0;
    int b = 0;
    older->XgetAvailablePhysicalIO(4, a, b);
    EXPECT_EQ(a, 6);
    EXPECT_EQ(b, 8);

    // Asked for an input label: the source module's output takes it; for an output, the sink's input.
    older->XsetIOModulePointLabel(4, OrvaneIOBehavior_Input, 1, "Mic 2");
    older->XsetIOModulePointLabel(4, OrvaneIOBehavior_Output, 0, "Zone 1");
    EXPECT_EQ(source->XgetOutputPoint(1)->XgetPointLabel(), "Mic 2");
    EXPECT_EQ(sink->XgetInputPoint(0)->XgetPointLabel(), "Zone 1");

    juce::String panel;
    XDSPModuleComponent* micPre = nullptr;
    XDSPCompilableComponent* hardware = nullptr;
    XDSPCompilableComponent* system = nullptr;
    XDSPCompilableComponent* cpu = nullptr;
    older->XgetSchematicMicPreModules(panel, micPre, hardware, system, cpu);
    EXPECT_EQ(micPre, source);

    EXPECT_THAT(capturedLog([&] { schematic->XsetIOModulePointLabel(4, OrvaneIOBehavior_Input, 0, "x"); }),
                testing::ElementsAre(errorLine("XSchematicContainer::XsetIOModulePointLabel: Invalid Schematic type")));
}

namespace
{
struct SystemModulesOf
{
    explicit SystemModulesOf(const XDSPPhysicalIOCardComponent& card) { card.XgetSystemModules(hardware, system, cpu); }
    XDSPCompilableComponent* hardware = nullptr;
    XDSPCompilableComponent* system = nullptr;
    XDSPCompilableComponent* cpu = nullptr;
};

bool loadBuffer(XSchematicContainer& schematic, const std::string& body)
{
    std::string text = "<ORVANE><SCHEMATIC DEF_ID=\"130005\" DSP_TYPE=\"1\">" + body + "</SCHEMATIC></ORVANE>";
    return schematic.XloadContainerXMLFromDataBuffer(reinterpret_cast<unsigned char*>(text.data()), static_cast<unsigned int>(text.size()));
}

std::string systemElement(const char* tag, const std::string& name, const std::string& inside = "")
{
    return std::string("<") + tag + "><COMPONENT DEF_ID=\"" + std::to_string(C_testSchematicBlockID) + "\" NAME=\"" + name + "\">"
           + inside + "</COMPONENT></" + tag + ">";
}
} // namespace

TEST_F(SchematicCardsTest, AFailedLoadHasToldTheCardsTheSystemModulesItReadBeforeTheFailure)
{
    // The system module loads; the CPU module after it cannot be built, and the load fails.
    // What was read before the failure stands, for the cards too.
    ASSERT_TRUE(schematic->XreplaceCardModuleToSchematic(C_analogIn, 3, 8));
    bool loaded = true;
    const auto lines = capturedLog([&] {
        loaded = loadBuffer(*schematic, systemElement("SYS_COMP", "sys") + "<CPU_COMP><COMPONENT DEF_ID=\"6999999\"/></CPU_COMP>");
    });
    EXPECT_FALSE(loaded);
    EXPECT_THAT(lines, testing::Contains(errorLine("XSchematicContainer::XloadXML: Error loading in cpu module.")));

    ASSERT_NE(schematic->XgetSystemModule(), nullptr);
    EXPECT_EQ(schematic->XgetSystemModule()->XgetComponentName(), "sys");
    EXPECT_EQ(schematic->XgetCPUModule(), nullptr);
    ASSERT_NE(cardIn(3), nullptr);
    const SystemModulesOf told(*cardIn(3));
    EXPECT_EQ(told.system, schematic->XgetSystemModule());
    EXPECT_EQ(told.hardware, nullptr);
    EXPECT_EQ(told.cpu, nullptr);
}

TEST_F(SchematicCardsTest, ACardNeverKeepsASystemModuleThatALoadReplaced)
{
    // The second file's hardware module takes the place of the first's and then fails to
    // load (a value set of no slot): the first's is gone, and the cards hold the one the
    // schematic now holds, never the one deleted.
    ASSERT_TRUE(schematic->XreplaceCardModuleToSchematic(C_analogIn, 3, 8));
    ASSERT_TRUE(loadBuffer(*schematic, systemElement("HW_COMP", "hw1")));
    ASSERT_NE(schematic->XgetHardwareModule(), nullptr);
    EXPECT_EQ(SystemModulesOf(*cardIn(3)).hardware, schematic->XgetHardwareModule());

    bool loaded = true;
    const auto lines = capturedLog([&] { loaded = loadBuffer(*schematic, systemElement("HW_COMP", "hw2", "<PRESET ID=\"300\"/>")); });
    EXPECT_FALSE(loaded);
    EXPECT_THAT(lines, testing::Contains(errorLine("XSchematicContainer::XloadXML: Error loading in hardward module.")));
    ASSERT_NE(schematic->XgetHardwareModule(), nullptr);
    EXPECT_EQ(schematic->XgetHardwareModule()->XgetComponentName(), "hw2");
    EXPECT_EQ(SystemModulesOf(*cardIn(3)).hardware, schematic->XgetHardwareModule());
}
