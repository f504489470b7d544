// Device model and processor definitions: boot IDs read as hexadecimal, the boot-ID map of the
// model library, the card table and the processors' resources.
#include "DeviceDefinitionTestSupport.h"

#include <gmock/gmock.h>

using namespace dravik::test;
using testing::ElementsAre;

namespace
{
/** Model rows of our own making: two processors sharing a boot ID, a panel without one. */
const char* const C_modelRows = R"(
  <DEFINITION ID="245000" NAME="MODEL_PROC_A" DESC="Processor A" BOOT_ID="0x2021" PROXY_ID="300010" NV_GUI="400010"
              CPU_FW="1_2_3" ANALOG_FW="4:5" PANEL_FW="6.7" T_1="Proc A" T_3="Proc A Plus"
              IO_BOARD_T_0="270001" IO_BOARD_T_7="270007" IO_BOARD_T_22="270022"/>
  <DEFINITION ID="245001" NAME="MODEL_PROC_B" BOOT_ID="2021" PROXY_ID="300011"/>
  <DEFINITION ID="245002" NAME="MODEL_PANEL" PROXY_ID="300012" T_16="Panel"/>
  <DEFINITION ID="245003" NAME="MODEL_DANTE" BOOT_ID="0x4001" PROXY_ID="300006" NV_GUI="400006"/>)";

// Fixture for the model and processor libraries. Both are loaded through the base class reference,
// so one helper serves every test here that reads rows from a file.
class DeviceModelLibraryTest : public DefinitionTest
{
protected:
    // Wraps the rows in a library document, writes it to a device path and answers what the
    // library's loader returned. The log is captured on each call but handed out only when the
    // caller passes a vector.
    bool load(XObjectDefinitionLibrary& library, const std::string& rows, std::vector<LoggedLine>* lines = nullptr)
    {
        const juce::String path = writeDeviceFile("/root/data/Models.xml", libraryDocument(oneLibrary(rows)));
        bool loaded = false;
        const auto logged = capturedLog([&] { loaded = library.XloadLibraryConfigFile(path); });
        if (lines != nullptr)
            *lines = logged;
        return loaded;
    }
};
} // namespace

// The parser is checked without a library: it gathers the hexadecimal digits of the text, skips
// other characters and keeps the low 16 bits.
TEST(DeviceBootID, EveryHexadecimalDigitCountsAndSixteenBitsAreKept)
{
    // "16385" is read as 0x16385, whose low 16 bits are 0x6385, not as the decimal number. "none"
    // has one hexadecimal digit, its e, so it gives 0xe. In "0x1_2:3" the x, the underscore and
    // the colon drop out, which leaves 0x0123. A text without digits gives 0.
    const std::pair<const char*, std::uint16_t> cases[] = {
        { "0x6001", 0x6001 }, { "6001", 0x6001 }, { "0X2021", 0x2021 }, { "0x4001", 0x4001 },
        { "16385", 0x6385 },  { "", 0 },          { "none", 0xe },      { "0x1_2:3", 0x123 },
        { "abcdef12", 0xef12 }, { " 0x0 ", 0 },
    };
    for (const auto& [text, bootID] : cases)
        EXPECT_EQ(XDefinitionLookup::XparseBootID(text), bootID) << text;
}

// A shared boot ID is no reason to refuse a row: the load succeeds, one error line is logged, and
// the later model is left out of the boot-ID map only.
TEST_F(DeviceModelLibraryTest, ModelsAreFoundByBootIDAndTheFirstKeepsASharedOne)
{
    XDeviceModelDefinitionLibrary library;
    std::vector<LoggedLine> lines;
    ASSERT_TRUE(load(library, C_modelRows, &lines));
    // 0x2021 is logged in decimal.
    EXPECT_THAT(lines, ElementsAre(errorLine("XDeviceModelDefinitionLibrary::xloadComponentDefinition: try to add in duplicate boot ID=8225")));

    // The row order decides: 245000 comes first in the rows, so it owns 0x2021 in the map. The
    // look-up by ID must lead to the very same object, not to a copy.
    auto* first = library.XgetDeviceModelDefinition(0x2021);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->XgetDefinitionID(), 245000u);
    EXPECT_EQ(library.XgetDefinition(245000u), first);
    // The model that lost the shared boot ID has to be fetched by name, since the map leads to the
    // other one.
    const auto* second = dynamic_cast<const XDeviceModelDefinition*>(library.XgetDefinition(juce::String("MODEL_PROC_B")));
    ASSERT_NE(second, nullptr);
    // It still reports the boot ID of its own row. The row writes it as 2021 without a prefix,
    // which reads the same as 0x2021.
    EXPECT_EQ(second->XgetModelBootID(), 0x2021);
    EXPECT_EQ(second->XgetProxyObjectID(), 300011);

    // A model without BOOT_ID stands under boot ID 0.
    const auto* panel = library.XgetDeviceModelDefinition(0);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->XgetDefinitionID(), 245002u);
    EXPECT_EQ(panel->XgetProxyObjectID(), 300012);
    // A missing NV_GUI gives 0 on the model itself. A device without any model answers a different
    // default.
    EXPECT_EQ(panel->XgetNetworkViewObjectID(), 0);
    // The type list takes T_16 although no lower number is present, so a gap in the numbering does
    // not end the search.
    EXPECT_THAT(texts(panel->XgetModelTypeList()), ElementsAre("Panel"));

    EXPECT_EQ(library.XgetDeviceModelDefinition(0x4001)->XgetProxyObjectID(), 300006);
    // An unknown boot ID answers null, so callers have to check before they use the model.
    EXPECT_EQ(library.XgetDeviceModelDefinition(0x4002), nullptr);
}

// Here the first row, which carries nearly all the optional attributes, is set against the Dante
// row, which carries hardly any.
TEST_F(DeviceModelLibraryTest, AModelRowGivesItsFirmwareTypesAndCardTable)
{
    XDeviceModelDefinitionLibrary library;
    ASSERT_TRUE(load(library, C_modelRows));
    const auto* model = library.XgetDeviceModelDefinition(0x2021);
    ASSERT_NE(model, nullptr);
    // Firmware versions are kept as the text of the row, separators included: 1_2_3, 4:5 and 6.7
    // are not brought to one form.
    EXPECT_EQ(model->XgetExpectedCPUFWVersion(), "1_2_3");
    EXPECT_EQ(model->XgetExpectedAnalogFWVersion(), "4:5");
    EXPECT_EQ(model->XgetExpectedFrontPanelFWVersion(), "6.7");
    EXPECT_EQ(model->XgetNetworkViewObjectID(), 400010);
    // T_2 is missing: the list holds T_1 and T_3, in that order.
    EXPECT_THAT(texts(model->XgetModelTypeList()), ElementsAre("Proc A", "Proc A Plus"));

    // Two different answers for "no card": a type inside the table without an attribute, such as 1
    // or 21, gives 0, while a type outside it, 23 or -1, gives 9999999. Code that tests for only
    // one of them misses the other.
    const std::pair<int, std::int32_t> boards[] = { { 0, 270001 }, { 1, 0 }, { 7, 270007 }, { 21, 0 }, { 22, 270022 },
                                                    { 23, 9999999 }, { -1, 9999999 } };
    for (const auto& [type, objectID] : boards)
        EXPECT_EQ(model->XgetBoardObjectIDFromType(static_cast<OrvaneDravikDeviceIOBoardType>(type)), objectID) << type;

    const auto* plain = library.XgetDeviceModelDefinition(0x4001);
    ASSERT_NE(plain, nullptr);
    // With no IO_BOARD_T attributes at all the table still exists and is filled with 0, so 9999999
    // does not appear for a type below the count.
    for (int type = 0; type < XDeviceModelDefinition::C_boardTypeCount; ++type)
        EXPECT_EQ(plain->XgetBoardObjectIDFromType(static_cast<OrvaneDravikDeviceIOBoardType>(type)), 0) << type;
    EXPECT_TRUE(plain->XgetExpectedCPUFWVersion().isEmpty());
    EXPECT_TRUE(plain->XgetModelTypeList().isEmpty());
}

// The boot-ID map has to follow each change of the library. An entry left behind would point at a
// model that the library has refused or let go.
TEST_F(DeviceModelLibraryTest, TheBootIDMapHoldsOnlyModelsTheLibraryHolds)
{
    XDeviceModelDefinitionLibrary library;
    // The second row repeats an ID: the library refuses it, so its boot ID must find nothing.
    ASSERT_TRUE(load(library, R"(
        <DEFINITION ID="245000" NAME="A" BOOT_ID="0x3000"/>
        <DEFINITION ID="245000" NAME="B" BOOT_ID="0x3001"/>
        <DEFINITION ID="245005" NAME="C" BOOT_ID="0x3005"/>)"));
    EXPECT_EQ(library.XgetDeviceModelDefinition(0x3001), nullptr);
    // The refused row must not disturb the model that holds the ID: 0x3000 of the first row is
    // still found.
    ASSERT_NE(library.XgetDeviceModelDefinition(0x3000), nullptr);

    // A removed model releases its boot ID; a clean-up forgets them all.
    ASSERT_TRUE(library.XremoveDefinition(245005u));
    EXPECT_EQ(library.XgetDeviceModelDefinition(0x3005), nullptr);
    // Only the model with 0x3000 is left at this point, as 245005 was removed above.
    library.XcleanupLibraries();
    EXPECT_EQ(library.XgetDeviceModelDefinition(0x3000), nullptr);
    EXPECT_EQ(library.XgetNumberOfDefinition(), 0);
}

// Replaces the model of one ID several times and checks after each step which boot IDs the map
// still knows. The steps build on one another, so their order matters.
TEST_F(DeviceModelLibraryTest, AReplacedModelHandsItsBootIDToTheModelThatReplacesIt)
{
    XDeviceModelDefinitionLibrary library;
    ASSERT_TRUE(load(library, R"(
        <DEFINITION ID="245000" NAME="A" BOOT_ID="0x3000"/>
        <DEFINITION ID="245005" NAME="C" BOOT_ID="0x3005"/>)"));
    // Builds a model outside any library and answers a raw pointer. After an accepted replacement
    // the test does not delete it; the one that is refused goes into a unique_ptr instead.
    const auto model = [](const char* row) {
        const auto element = juce::parseXML(juce::String(row));
        auto* made = new XDeviceModelDefinition();
        // EXPECT and not ASSERT: the ASSERT macros return without a value, which does not compile
        // in a lambda that answers a pointer. Hence also the null check that follows.
        EXPECT_NE(element, nullptr);
        if (element != nullptr)
        {
            // XloadXML answers the definition ID it read, and 0 stands for a refused element.
            EXPECT_NE(made->XloadXML(element.get()), 0u);
        }
        return made;
    };

    // The new model of the ID takes over; the old one's boot ID finds nothing.
    auto* second = model(R"(<DEFINITION ID="245000" NAME="A2" BOOT_ID="0x3009"/>)");
    ASSERT_TRUE(library.XreplaceDefinition(245000u, second));
    // From here on the old model is out of the library, so the checks compare with the new pointer
    // only.
    EXPECT_EQ(library.XgetDeviceModelDefinition(0x3009), second);
    EXPECT_EQ(library.XgetDeviceModelDefinition(0x3000), nullptr);

    // With the same boot ID, the map points at the new model, not at the one taken out.
    auto* third = model(R"(<DEFINITION ID="245000" NAME="A3" BOOT_ID="0x3009"/>)");
    ASSERT_TRUE(library.XreplaceDefinition(245000u, third));
    EXPECT_EQ(library.XgetDeviceModelDefinition(0x3009), third);

    // A boot ID another model holds stays with it; the replacement is found by ID only.
    auto* fourth = model(R"(<DEFINITION ID="245000" NAME="A4" BOOT_ID="0x3005"/>)");
    // Model 245005 holds 0x3005. The replacement asks for the same boot ID and is still accepted,
    // with an error line that gives 0x3005 in decimal, 12293.
    bool replaced = false;
    const auto lines = capturedLog([&] { replaced = library.XreplaceDefinition(245000u, fourth); });
    ASSERT_TRUE(replaced);
    EXPECT_THAT(lines, ElementsAre(errorLine("XDeviceModelDefinitionLibrary::xloadComponentDefinition: try to add in duplicate boot ID=12293")));
    EXPECT_EQ(library.XgetDeviceModelDefinition(0x3005), library.XgetDefinition(245005u));
    // The model taken out releases 0x3009 even though its successor could not enter its own boot
    // ID.
    EXPECT_EQ(library.XgetDeviceModelDefinition(0x3009), nullptr);
    EXPECT_EQ(library.XgetDefinition(245000u), fourth);

    // A refused replacement moves no boot ID.
    std::unique_ptr<XDeviceModelDefinition> refused(model(R"(<DEFINITION ID="245000" NAME="C" BOOT_ID="0x3007"/>)"));
    // This row differs from the accepted ones in that its name C already belongs to model 245005.
    // The refused model stays with the unique_ptr, which frees it.
    EXPECT_FALSE(library.XreplaceDefinition(245000u, refused.get()));
    EXPECT_EQ(library.XgetDeviceModelDefinition(0x3007), nullptr);
    EXPECT_EQ(library.XgetDeviceModelDefinition(0x3005), library.XgetDefinition(245005u));
}

// Unlike a shared boot ID, a row without an ID stops the load: rows before it stay, rows after it
// are not read.
TEST_F(DeviceModelLibraryTest, ARefusedModelEndsTheLoad)
{
    XDeviceModelDefinitionLibrary library;
    std::vector<LoggedLine> lines;
    EXPECT_FALSE(load(library, R"(<DEFINITION ID="245000" NAME="A" BOOT_ID="1"/><DEFINITION NAME="B" BOOT_ID="2"/><DEFINITION ID="245002" NAME="C" BOOT_ID="3"/>)", &lines));
    // Two lines for one bad row: first the definition says what is missing, then the library says
    // that it skips it.
    EXPECT_THAT(lines, ElementsAre(errorLine("XObjectDeifnition->XloadXML: Cannot find definition ID. Definition Skipped!"),
                                   errorLine("XDeviceModelDefinitionLibrary->xloadComponentDefinition: Invalid definition detected!! Skipping definition!")));
    EXPECT_NE(library.XgetDeviceModelDefinition(1), nullptr);
    EXPECT_EQ(library.XgetDeviceModelDefinition(2), nullptr);
    // The third row is valid by itself and is missing only because the load ended at the second.
    EXPECT_EQ(library.XgetDeviceModelDefinition(3), nullptr);
}

// The first row sets every resource, the second almost none, and the third has no ID, so the load
// answers false while the first two stay usable.
TEST_F(DeviceModelLibraryTest, ProcessorsGiveTheirResources)
{
    XDeviceProcessorDefinitionLibrary library;
    std::vector<LoggedLine> lines;
    EXPECT_FALSE(load(library, R"(
        <DEFINITION ID="260000" NAME="PROC_BIG" NUM_OF_DSP_CORE="4" MAX_MIPS="2400" MAX_MEM="100 200 300 400 500 600 700 800"
                    MAX_AUDIO_IO="64" MAX_NETWORK_IO="32" MAX_RESERVED_IO="2" MAX_LOGIC_IO="16" MAX_CONTROL_IO="8" MAX_TRIGGER_IO="4"
                    HW_MOD_ID="1" HW_MOD_DEF="65531" SYS_MOD_ID="2" SYS_MOD_DEF="65532" CPU_MOD_ID="3" CPU_MOD_DEF="70000"
                    SAMPLE_RATES="0  1
 2"/>
        <DEFINITION ID="260001" NAME="PROC_SMALL" MAX_MEM="  11	22 "/>
        <DEFINITION NAME="PROC_NONE"/>)", &lines));
    EXPECT_THAT(lines, ElementsAre(errorLine("XObjectDeifnition->XloadXML: Cannot find definition ID. Definition Skipped!"),
                                   errorLine("XDeviceProcessorDefinitionLibrary->xloadComponentDefinition: Invalid definition detected!! Skipping definition!")));

    const auto* big = dynamic_cast<const XDeviceProcessorDefinition*>(library.XgetDefinition(juce::String("PROC_BIG")));
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->XgetNumberOfDSPCore(), 4);
    EXPECT_EQ(big->XgetDeviceMIPs(), 2400);
    // The accessor answers a bare pointer without a length, so the test copies seven numbers.
    // MAX_MEM of this row lists eight; the last one, 800, is not among those read.
    EXPECT_THAT(std::vector<std::uint32_t>(big->XgetDeviceMemory(), big->XgetDeviceMemory() + 7),
                ElementsAre(100u, 200u, 300u, 400u, 500u, 600u, 700u));
    const std::vector<int> figures = { big->XgetMaxAudioIO(),   big->XgetMaxNetworkIO(),       big->XgetMaxReservedIO(),
                                       big->XgetMaxLogicIO(),   big->XgetMaxControlIO(),       big->XgetMaxTriggerIO(),
                                       big->XgetHWModuleID(),   big->XgetHWModuleDefinition(), big->XgetSysModuleID(),
                                       big->XgetSysModuleDefinition(), big->XgetCPUModuleID(), big->XgetCPUModuleDefinition() };
    // CPU_MOD_DEF is kept in 16 bits: 70000 becomes 4464.
    EXPECT_THAT(figures, ElementsAre(64, 32, 2, 16, 8, 4, 1, 65531, 2, 65532, 3, 4464));
    // The rates are parted by two blanks and by a line break with a blank, and no empty entry
    // comes of it. 0, 1 and 2 become the 48K, 96K and 192K values, in the order of the row.
    EXPECT_THAT(ids(big->XgetSupportedSamplingRate()), ElementsAre(DSP_SAMPLING_RATE_48K, DSP_SAMPLING_RATE_96K, DSP_SAMPLING_RATE_192K));

    const auto* small = dynamic_cast<const XDeviceProcessorDefinition*>(library.XgetDefinition(260001u));
    ASSERT_NE(small, nullptr);
    // Without NUM_OF_DSP_CORE a processor counts as having one core, whereas the other missing
    // figures are 0.
    EXPECT_EQ(small->XgetNumberOfDSPCore(), 1);
    // The list starts with blanks, is parted by a tab and ends early: the two numbers take the
    // first places and the rest are 0.
    EXPECT_THAT(std::vector<std::uint32_t>(small->XgetDeviceMemory(), small->XgetDeviceMemory() + 7), ElementsAre(11u, 22u, 0u, 0u, 0u, 0u, 0u));
    EXPECT_EQ(small->XgetMaxAudioIO(), 0);
    EXPECT_TRUE(small->XgetSupportedSamplingRate().isEmpty());
}

TEST_F(DeviceModelLibraryTest, MemoryBudgetsAreUnsigned32BitNumbers)
{
    XDeviceProcessorDefinitionLibrary library;
    EXPECT_TRUE(load(library, R"(<DEFINITION ID="260002" NAME="PROC_WIDE" MAX_MEM="3000000000 4294967295 99999999999 -1 +7 2147483648 0"/>)"));
    const auto* wide = dynamic_cast<const XDeviceProcessorDefinition*>(library.XgetDefinition(260002u));
    ASSERT_NE(wide, nullptr);
    // 3000000000 and 2147483648 are beyond a signed 32-bit number and must come through unchanged.
    // 99999999999 is held at the largest value, 4294967295, -1 comes out as that value too, and a
    // plus sign is accepted.
    EXPECT_THAT(std::vector<std::uint32_t>(wide->XgetDeviceMemory(), wide->XgetDeviceMemory() + 7),
                ElementsAre(3000000000u, 4294967295u, 4294967295u, 4294967295u, 7u, 2147483648u, 0u));
}
