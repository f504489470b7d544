// Card-based device definitions and IO board definitions: slot and Dante choices by sampling
// rate, the fixed card configuration, the writer, the clone and the Lua driver defaults.
#include "DeviceDefinitionTestSupport.h"

#include "definitions/XCardBasedDeviceDefinition.h"
#include "definitions/XIOBoardDefinition.h"
#include "definitions/XLuaDeviceDriverDefinitionLibrary.h"
#include "lua/XLuaDriverContainer.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <map>

using namespace dravik::test;
using testing::ElementsAre;

namespace
{
/** Cards of our own making: A and C work at every rate, B at 96 kHz only, "CARD Q" (a name
    in quotes) at 48 kHz. */
const char* const C_boardRows = R"(
  <DEFINITION ID="270001" NAME="CARD_A" DESC="Four inputs" NUM_OF_POINTS="4"/>
  <DEFINITION ID="270002" NAME="CARD_B" DESC="High-rate outputs" SUPPORT_RATE="1"/>
  <DEFINITION ID="270003" NAME="CARD_C" DESC="Mixed" SUPPORT_RATE="4"/>
  <DEFINITION ID="270004" NAME="&quot;CARD Q&quot;" DESC="Quoted" SUPPORT_RATE="0"/>)";

std::unique_ptr<juce::XmlElement> element(const std::string& text)
{
    auto parsed = juce::parseXML(text);
    EXPECT_NE(parsed, nullptr) << text;
    return parsed;
}

struct Entry
{
    juce::String name;
    int index;
    juce::String description;
    bool operator==(const Entry& other) const { return name == other.name && index == other.index && description == other.description; }
};

std::ostream& operator<<(std::ostream& os, const Entry& entry)
{
    return os << '(' << entry.name << ", " << entry.index << ", " << entry.description << ')';
}

std::vector<Entry> slotEntries(const XCardBasedDeviceDefinition& device, int slot, int rate)
{
    const auto& names = device.XgetPossibleSlotCardName(slot, rate);
    const auto& indexes = device.XgetPosslbleSlotCardIndex(slot, rate);
    const auto& descriptions = device.XgetPossibleSlotCardDesc(slot, rate);
    EXPECT_EQ(names.size(), indexes.size());
    EXPECT_EQ(names.size(), descriptions.size());
    std::vector<Entry> entries;
    for (int i = 0; i < names.size(); ++i)
        entries.push_back({ names[i], indexes[i], descriptions[i] });
    return entries;
}

std::vector<Entry> danteEntries(const XCardBasedDeviceDefinition& device, int rate)
{
    const auto& names = device.XgetPossibleDanteOptionName(rate);
    const auto& indexes = device.XgetPossibleDanteOptionIndex(rate);
    const auto& descriptions = device.XgetPossibleDanteOptionDesc(rate);
    EXPECT_EQ(names.size(), indexes.size());
    EXPECT_EQ(names.size(), descriptions.size());
    std::vector<Entry> entries;
    for (int i = 0; i < names.size(); ++i)
        entries.push_back({ names[i], indexes[i], descriptions[i] });
    return entries;
}

/** A definition with cards looked up in the boards of C_boardRows (and a model library holding
    one name that is no card). */
class CardBasedDeviceTest : public DefinitionTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(boards.XloadLibraryConfigFile(writeDeviceFile("/root/data/Boards.xml", libraryDocument(oneLibrary(C_boardRows)))));
        ASSERT_TRUE(others.XloadLibraryConfigFile(
            writeDeviceFile("/root/data/Others.xml", libraryDocument(oneLibrary(R"(<DEFINITION ID="245000" NAME="CARD_M" BOOT_ID="0x2021"/>)")))));
        lookup.libraries = { &boards, &others };
    }

    XIOBoardDefinitionLibrary boards;
    XDeviceModelDefinitionLibrary others;
    LibraryLookup lookup;
};

juce::String writtenAttributes(const juce::File& folder, XObjectDefinition& definition, bool* written = nullptr)
{
    const juce::File file = folder.getChildFile("written.txt");
    file.deleteFile();
    bool ok = false;
    {
        juce::FileOutputStream stream(file);
        ok = definition.XupdateXML(&stream);
    }
    if (written != nullptr)
        *written = ok;
    return file.loadFileAsString();
}
} // namespace

TEST_F(DefinitionTest, WithoutBoardsEverySlotOffersOneEntryPerRate)
{
    // No look-up is plugged in, as in a program that loads no IO boards.
    ASSERT_EQ(XDefinitionLookup::XgetCurrent(), nullptr);
    const auto row = element(R"(<DEFINITION ID="700001" NAME="DEV" SLOT_TYPE="CARD_A CARD_B" SLOT_TYPE_5="CARD_C" IOCARD_2="CARD_A"
        DANTE_OPTION_AVAILABLE="TRUE" DANTE_TYPE="CARD_B" DANTE_DEFAULT_TYPE="CARD_B CARD_C"/>)");
    XCardBasedDeviceDefinition device;
    ASSERT_EQ(device.XloadXML(row.get()), 700001u);
    for (int slot = 0; slot < XCardBasedDeviceDefinition::C_slotCount; ++slot)
        for (int rate = 0; rate < XCardBasedDeviceDefinition::C_rateCount; ++rate)
        {
            const juce::String name = slot == 2 ? "CARD_A" : "";
            EXPECT_THAT(slotEntries(device, slot, rate), ElementsAre(Entry { name, 1, "None" })) << slot << " " << rate;
        }
    for (int rate = 0; rate < XCardBasedDeviceDefinition::C_rateCount; ++rate)
    {
        EXPECT_TRUE(device.XgetDanteDefaultCardName(rate).isEmpty()) << rate;
        EXPECT_THAT(danteEntries(device, rate), ElementsAre(Entry { "", 1, "None" })) << rate;
    }
    EXPECT_EQ(device.XgetSlotAvailableIOCardTypeName(5), "CARD_C");
    EXPECT_EQ(device.XgetAllAvailableIOCardTypeName(), "CARD_A CARD_B");
}

TEST_F(CardBasedDeviceTest, SlotChoicesFollowTheSamplingRateAndKeepTheirPositions)
{
    const auto row = element(R"(<DEFINITION ID="700001" NAME="DEV" SLOT_TYPE="CARD_A CARD_B CARD_C" SLOT_TYPE_1="CARD_M &quot;CARD Q&quot;"
        IOCARD_3="CARD_B" IOCARD_4="NOPE"/>)");
    XCardBasedDeviceDefinition device;
    std::vector<LoggedLine> lines;
    lines = capturedLog([&] { ASSERT_EQ(device.XloadXML(row.get()), 700001u); });
    // A name is looked up for each slot and rate: the fixed card that is no card misses once per
    // rate; CARD_M is a definition of another kind.
    EXPECT_THAT(lines, ElementsAre(missLine("NOPE"), missLine("NOPE"), missLine("NOPE")));

    const Entry none { "", 1, "None" };
    const Entry a { "CARD_A", 2, "Four inputs" }, b { "CARD_B", 3, "High-rate outputs" }, c { "CARD_C", 4, "Mixed" };
    EXPECT_THAT(slotEntries(device, 0, 0), ElementsAre(none, a, c));
    EXPECT_THAT(slotEntries(device, 0, 1), ElementsAre(none, a, b, c));
    EXPECT_THAT(slotEntries(device, 0, 2), ElementsAre(none, a, c));
    // A rate above 192 kHz is taken as 48 kHz.
    EXPECT_THAT(slotEntries(device, 0, 5), ElementsAre(none, a, c));
    // The slot's own candidates follow those of every slot; CARD_M (position 3) is skipped, and
    // the quoted token is one name, its quotes with it.
    EXPECT_THAT(slotEntries(device, 1, 0), ElementsAre(none, a, c, Entry { "\"CARD Q\"", 6, "Quoted" }));
    EXPECT_THAT(slotEntries(device, 1, 1), ElementsAre(none, a, b, c));
    // A fixed card is listed at every rate, whatever it supports; an unknown one as "None".
    for (int rate = 0; rate < 3; ++rate)
    {
        EXPECT_THAT(slotEntries(device, 3, rate), ElementsAre(Entry { "CARD_B", 1, "High-rate outputs" })) << rate;
        EXPECT_THAT(slotEntries(device, 4, rate), ElementsAre(Entry { "NOPE", 1, "None" })) << rate;
    }
    EXPECT_EQ(device.XgetIOCardTypeName(3), "CARD_B");
    // Slots outside 0..23 answer nothing rather than reading past the table.
    for (int slot : { -1, 24, 1000 })
    {
        EXPECT_TRUE(device.XgetPossibleSlotCardName(slot, 0).isEmpty()) << slot;
        EXPECT_TRUE(device.XgetPosslbleSlotCardIndex(slot, 0).isEmpty()) << slot;
        EXPECT_TRUE(device.XgetIOCardTypeName(slot).isEmpty()) << slot;
        EXPECT_TRUE(device.XgetSlotAvailableIOCardTypeName(slot).isEmpty()) << slot;
    }
}

TEST_F(CardBasedDeviceTest, EachCardNameMissesAtEverySlotAndRateAndIsAskedForOnce)
{
    // SLOT_TYPE for the 23 slots without a fixed card, the fixed card of slot 0, the default
    // Dante cards up to the first that suits the rate, and every Dante option: each at all
    // three rates. The libraries do not change while a row loads: each name is asked for once.
    const auto row = element(R"(<DEFINITION ID="700005" NAME="DEV" SLOT_TYPE="NOCARD CARD_A" SLOT_TYPE_7="OWN" IOCARD_0="FIXED"
        DANTE_DEFAULT_TYPE="DEFAULT CARD_C AFTER" DANTE_OPTION_AVAILABLE="TRUE" DANTE_TYPE="OPTION"/>)");
    for (const bool fromOutside : {false, true})
    {
        SCOPED_TRACE(fromOutside ? "a row from outside" : "a row of the program's own");
        lookup.asked.clear();
        XCardBasedDeviceDefinition device;
        std::vector<LoggedLine> lines;
        {
            std::unique_ptr<XCardBasedDeviceDefinition::XRowsFromOutside> outside;
            if (fromOutside)
                outside = std::make_unique<XCardBasedDeviceDefinition::XRowsFromOutside>();
            lines = capturedLog([&] { ASSERT_EQ(device.XloadXML(row.get()), 700005u); });
        }
        for (const char* name : {"NOCARD", "CARD_A", "OWN", "FIXED", "DEFAULT", "OPTION"})
            EXPECT_EQ(lookup.asked[name], 1) << name;
        // CARD_C suits every rate: the default after it is not looked up.
        EXPECT_EQ(lookup.asked.count("AFTER"), 0u);
        EXPECT_EQ(device.XgetDanteDefaultCardName(1), "CARD_C");

        // The 81 misses, the fixed card's at its three rates first, then the shared name's from
        // slot 1 on: each with the look-up's line, or for a row from outside the first 16 and
        // the rest in one line.
        std::vector<LoggedLine> expected(3, missLine("FIXED"));
        expected.resize(16, missLine("NOCARD"));
        if (fromOutside)
        {
            expected.push_back(warningLine("XCardBasedDeviceDefinition->XloadXML: definition 700005: 65 more card names not found (the first: \"NOCARD\")"));
            EXPECT_EQ(lines, expected);
        }
        else
        {
            ASSERT_EQ(lines.size(), 81u);
            EXPECT_EQ(std::vector<LoggedLine>(lines.begin(), lines.begin() + 16), expected);
            EXPECT_EQ(std::count(lines.begin(), lines.end(), missLine("NOCARD")), 23 * 3);
            EXPECT_EQ(std::count(lines.begin(), lines.end(), missLine("DEFAULT")), 3);
            EXPECT_EQ(std::count(lines.begin(), lines.end(), missLine("OPTION")), 3);
        }
    }
}

TEST_F(CardBasedDeviceTest, AFewMissesLogTheLookUpsLineEach)
{
    struct Case
    {
        const char* what;
        const char* attributes;
        std::vector<std::string> missed;
    };
    const std::vector<Case> cases = {
        { "a fixed card, once per rate", R"(IOCARD_4="NOPE")", { "NOPE", "NOPE", "NOPE" } },
        { "two types of one slot", R"(SLOT_TYPE_3="ONE CARD_A TWO")", { "ONE", "TWO", "ONE", "TWO", "ONE", "TWO" } },
        { "a default Dante card", R"(DANTE_DEFAULT_TYPE="LOST CARD_B")", { "LOST", "LOST", "LOST" } },
        // A 48 kHz card ends the search at that rate only.
        { "as many as are told", R"(SLOT_TYPE_0="A B C D" DANTE_DEFAULT_TYPE="&quot;CARD Q&quot; X Y")",
          { "A", "B", "C", "D", "A", "B", "C", "D", "A", "B", "C", "D", "X", "Y", "X", "Y" } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto row = element(std::string(R"(<DEFINITION ID="700006" NAME="DEV" )") + c.attributes + "/>");
        XCardBasedDeviceDefinition device;
        const auto lines = capturedLog([&] { ASSERT_EQ(device.XloadXML(row.get()), 700006u); });
        std::vector<LoggedLine> expected;
        for (const auto& name : c.missed)
            expected.push_back(missLine(name));
        EXPECT_EQ(lines, expected);
    }
}

TEST_F(CardBasedDeviceTest, ManyMissesLogABoundedNumberOfLines)
{
    // A row of a driver list may name any number of cards; every slot without a fixed card
    // looks each of them up at each rate. The first misses are told one by one, the rest are
    // counted in one line that names the first not told.
    struct Case
    {
        const char* what;
        juce::String attributes;
        std::vector<std::string> told;
        juce::int64 untold;
        std::string firstUntold;
    };
    juce::StringArray many;
    for (int i = 0; i < 2000; ++i)
        many.add("MISS" + juce::String(i));
    std::vector<std::string> firstSixteen;
    for (int i = 0; i < 16; ++i)
        firstSixteen.push_back("MISS" + std::to_string(i));
    const std::vector<Case> cases = {
        { "one past the told", R"(SLOT_TYPE_0="A B C D E" DANTE_DEFAULT_TYPE="&quot;CARD Q&quot; X")",
          { "A", "B", "C", "D", "E", "A", "B", "C", "D", "E", "A", "B", "C", "D", "E", "X" }, 1, "X" },
        { "one name every slot shares", R"(SLOT_TYPE="SHARED")", std::vector<std::string>(16, "SHARED"), 24 * 3 - 16, "SHARED" },
        { "thousands of names every slot shares", "SLOT_TYPE=\"" + many.joinIntoString(" ") + "\"", firstSixteen, 2000 * 24 * 3 - 16,
          "MISS16" },
        { "thousands of default Dante cards", "DANTE_DEFAULT_TYPE=\"" + many.joinIntoString(" ") + "\"", firstSixteen, 2000 * 3 - 16,
          "MISS16" },
        { "thousands of Dante options", "DANTE_OPTION_AVAILABLE=\"TRUE\" DANTE_TYPE=\"" + many.joinIntoString(" ") + "\"", firstSixteen,
          2000 * 3 - 16, "MISS16" },
    };
    // One definition loads every row: each load counts its own misses. The rows come from
    // outside (a driver list, a cache file).
    XCardBasedDeviceDefinition device;
    const XCardBasedDeviceDefinition::XRowsFromOutside fromOutside;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto row = element(("<DEFINITION ID=\"700007\" NAME=\"DEV\" " + c.attributes + "/>").toStdString());
        const auto lines = capturedLog([&] { ASSERT_EQ(device.XloadXML(row.get()), 700007u); });
        std::vector<LoggedLine> expected;
        for (const auto& name : c.told)
            expected.push_back(missLine(name));
        expected.push_back(warningLine("XCardBasedDeviceDefinition->XloadXML: definition 700007: " + std::to_string(c.untold)
                                       + (c.untold == 1 ? " more card name" : " more card names") + " not found (the first: \""
                                       + c.firstUntold + "\")"));
        EXPECT_EQ(lines, expected);
    }

    const auto row = element(R"(<DEFINITION ID="700008" NAME="DEV" IOCARD_1="NOPE"/>)");
    EXPECT_THAT(capturedLog([&] { ASSERT_EQ(device.XloadXML(row.get()), 700008u); }),
                ElementsAre(missLine("NOPE"), missLine("NOPE"), missLine("NOPE")));
}

// A Lua driver's document comes with a schematic or a package from outside: its row's card name
// misses are bounded as a cache file's are.
TEST_F(CardBasedDeviceTest, ADriverDocumentsRowCountsItsMissesAsARowFromOutside)
{
    juce::StringArray many;
    for (int i = 0; i < 100; ++i)
        many.add("MISS" + juce::String(i));
    const auto library = element(("<LIBRARY><DRIVER_DEF><DEFINITION ID=\"4500009\" NAME=\"First\" TYPE=\"2\" SLOT_TYPE=\""
                                  + many.joinIntoString(" ") + "\"/></DRIVER_DEF><LUA_INTERFACE_DEF/></LIBRARY>")
                                     .toStdString());
    ASSERT_NE(library, nullptr);
    XLuaDriverContainer document;
    const auto lines = capturedLog([&] { document.XloadXML(library.get()); });
    const auto misses = std::count_if(lines.begin(), lines.end(), [](const LoggedLine& line) {
        return line.message.rfind("XDefinitionLibraryManager->XgetDefinition: Definition Name not found: ", 0) == 0;
    });
    EXPECT_EQ(misses, 16);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        warningLine("XCardBasedDeviceDefinition->XloadXML: definition 4500009: " + std::to_string(100 * 24 * 3 - 16)
                                    + " more card names not found (the first: \"MISS16\")")),
              lines.end());
}

// A driver document may hold any number of rows without ID before the one that loads: the
// first few are told with the row's own line, the rest counted in one line, and the row after
// them loads all the same.
TEST_F(CardBasedDeviceTest, ADriverDocumentsRowsWithoutIDAreToldUpToABoundAndTheRestCounted)
{
    const LoggedLine withoutID = errorLine("XObjectDeifnition->XloadXML: Cannot find definition ID. Definition Skipped!");
    for (const bool goodRow : { true, false })
        for (const int count : { 1, 16, 17, 1000 })
        {
            SCOPED_TRACE(std::to_string(count) + (goodRow ? " rows before a driver" : " rows alone"));
            std::string rows;
            for (int i = 0; i < count; ++i)
                rows += "<DEFINITION NAME=\"NO-ID\"/>";
            const auto library = element("<LIBRARY><DRIVER_DEF>" + rows
                                         + (goodRow ? "<DEFINITION ID=\"4500009\" NAME=\"First\" TYPE=\"2\"/>" : "")
                                         + "</DRIVER_DEF><LUA_INTERFACE_DEF/></LIBRARY>");
            ASSERT_NE(library, nullptr);
            XLuaDriverContainer document;
            bool loaded = ! goodRow;
            const auto lines = capturedLog([&] { loaded = document.XloadXML(library.get()); });
            std::vector<LoggedLine> expected(static_cast<size_t>(std::min(count, 16)), withoutID);
            if (count > 16)
                expected.push_back(errorLine("XLuaDriverContainer::XloadXML: " + std::to_string(count - 16) + " more definitions without ID skipped"));
            if (! goodRow)
                expected.push_back(errorLine("XLuaDriverContainer::XloadXML: Driver tag not found!"));
            EXPECT_EQ(lines, expected);
            EXPECT_EQ(loaded, goodRow);
            EXPECT_EQ(document.XgetDriverID(), goodRow ? 4500009u : 0u);
        }
}

TEST_F(CardBasedDeviceTest, DanteOptionsAndDefaultsByRate)
{
    const auto row = element(R"(<DEFINITION ID="700002" NAME="DEV" DANTE_OPTION_AVAILABLE="TRUE" DANTE_TYPE="CARD_B CARD_Z CARD_C"
        DANTE_DEFAULT_TYPE="CARD_B CARD_C" DANTE="TRUE"/>)");
    XCardBasedDeviceDefinition device;
    capturedLog([&] { ASSERT_EQ(device.XloadXML(row.get()), 700002u); });
    EXPECT_EQ(device.XgetDanteDefaultCardName(0), "CARD_C");
    EXPECT_EQ(device.XgetDanteDefaultCardName(1), "CARD_B");
    EXPECT_EQ(device.XgetDanteDefaultCardName(2), "CARD_C");
    EXPECT_EQ(device.XgetDanteDefaultCardName(7), "CARD_C");
    const Entry none { "", 1, "None" };
    EXPECT_THAT(danteEntries(device, 0), ElementsAre(none, Entry { "CARD_C", 4, "Mixed" }));
    EXPECT_THAT(danteEntries(device, 1), ElementsAre(none, Entry { "CARD_B", 2, "High-rate outputs" }, Entry { "CARD_C", 4, "Mixed" }));
    EXPECT_TRUE(device.XisDanteOptionAvailable());
    EXPECT_TRUE(device.XisDante());

    // Without the option the lists stay empty, and a reload rebuilds them from scratch.
    const auto plain = element(R"(<DEFINITION ID="700002" NAME="DEV" DANTE_TYPE="CARD_B" DANTE_OPTION_AVAILABLE="true"/>)");
    capturedLog([&] { ASSERT_EQ(device.XloadXML(plain.get()), 700002u); });
    for (int rate = 0; rate < 3; ++rate)
    {
        EXPECT_TRUE(danteEntries(device, rate).empty()) << rate;
        EXPECT_TRUE(device.XgetDanteDefaultCardName(rate).isEmpty()) << rate;
    }
    EXPECT_FALSE(device.XisDanteOptionAvailable());
    EXPECT_FALSE(device.XisDante());
}

TEST_F(CardBasedDeviceTest, AReloadKeepsOnlyWhatTheNewRowSays)
{
    XCardBasedDeviceDefinition device;
    const auto first = element(R"(<DEFINITION ID="700003" NAME="DEV" SLOT_TYPE_3="CARD_A" IOCARD_HARDCODE=" 270001  270003 0 "
        IOCARD_CONFIGURABLE="TRUE" IOCARD_MAX="8" MASTER_IO_CARD="CARD_C"/>)");
    ASSERT_EQ(device.XloadXML(first.get()), 700003u);
    EXPECT_TRUE(device.XisHardcodeCardConfig());
    EXPECT_THAT(ids(device.XgetHardcodeCardConfig()), ElementsAre(270001, 270003, 0));
    EXPECT_THAT(slotEntries(device, 3, 0), ElementsAre(Entry { "", 1, "None" }, Entry { "CARD_A", 2, "Four inputs" }));
    EXPECT_TRUE(device.XisIOCardConfigurable());
    EXPECT_EQ(device.XgetDeviceMaxIOSlots(), 8);
    EXPECT_EQ(device.XgetMasterIOCardTypeName(), "CARD_C");

    // Slot 3 now holds a fixed card: its choices ignore the slot types, and the slot's type
    // text keeps that of the earlier load.
    const auto second = element(R"(<DEFINITION ID="700003" NAME="DEV" IOCARD_3="CARD_C" SLOT_TYPE_3="CARD_B"/>)");
    ASSERT_EQ(device.XloadXML(second.get()), 700003u);
    EXPECT_FALSE(device.XisHardcodeCardConfig());
    EXPECT_TRUE(device.XgetHardcodeCardConfig().isEmpty());
    EXPECT_THAT(slotEntries(device, 3, 1), ElementsAre(Entry { "CARD_C", 1, "Mixed" }));
    EXPECT_EQ(device.XgetSlotAvailableIOCardTypeName(3), "CARD_A");
    EXPECT_FALSE(device.XisIOCardConfigurable());
    EXPECT_TRUE(device.XgetMasterIOCardTypeName().isEmpty());

    // A refused row reads nothing.
    const auto refused = element(R"(<DEFINITION NAME="DEV" IOCARD_3="CARD_A" BOOT_ID="0x4001"/>)");
    capturedLog([&] { EXPECT_EQ(device.XloadXML(refused.get()), 0u); });
    EXPECT_EQ(device.XgetIOCardTypeName(3), "CARD_C");
    EXPECT_EQ(device.XgetBootID(), 0);

    // A text of blanks is a text: the cards are hard-coded, to none.
    const auto blanks = element(R"(<DEFINITION ID="700003" NAME="DEV" IOCARD_HARDCODE=" "/>)");
    ASSERT_EQ(device.XloadXML(blanks.get()), 700003u);
    EXPECT_TRUE(device.XisHardcodeCardConfig());
    EXPECT_TRUE(device.XgetHardcodeCardConfig().isEmpty());
}

TEST_F(DefinitionTest, TheWriterEscapesTextsAndReadsBackTheSame)
{
    struct Case
    {
        const char* row;
        const char* written;
    };
    const Case cases[] = {
        { R"(<DEFINITION ID="700010" NAME="A&amp;B" DESC="say &quot;hi&quot;" MANUFACTURER="M&lt;1&gt;" BOOT_ID="0x4001"
             MASTER_IO_CARD="M&amp;C" PHYSICAL_MODEL="P'1" BASE_NAME="B&quot;" CONF_MAP="TRUE" CTL_MAP="TRUE" CTL_DRIVER_TYPE="1"
             CTL_PCOL="4500001" DANTE="TRUE" IMAGE="x.png" SLOT_TYPE="CARD_A"/>)",
          R"( ID="700010" NAME="A&amp;B" DESC="say &quot;hi&quot;" CAT1="" CAT2="" MANUFACTURER="M&lt;1&gt;" OEM="" REGION="")"
          R"( MASTER_IO_CARD="M&amp;C" BOOT_ID="0x4001" PHYSICAL_MODEL="P&apos;1" BASE_NAME="B&quot;" CONF_MAP="TRUE" CTL_MAP="TRUE")"
          R"( CTL_DRIVER_TYPE="1" CTL_PCOL="4500001" DANTE="TRUE")" },
        // BOOT_ID is read as hexadecimal and written with at least four lower-case digits;
        // an absent CTL_PCOL is written as none, flags only when set.
        { R"(<DEFINITION ID="700011" NAME="N" BOOT_ID="16385" CONF_MAP="true"/>)",
          R"( ID="700011" NAME="N" DESC="" CAT1="" CAT2="" MANUFACTURER="" OEM="" REGION="" BOOT_ID="0x6385" CTL_DRIVER_TYPE="0" CTL_PCOL="9999999")" },
        { R"(<DEFINITION ID="700012" NAME="N" BOOT_ID="0xAB"/>)",
          R"( ID="700012" NAME="N" DESC="" CAT1="" CAT2="" MANUFACTURER="" OEM="" REGION="" BOOT_ID="0x00ab" CTL_DRIVER_TYPE="0" CTL_PCOL="9999999")" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.row);
        const auto row = element(c.row);
        XCardBasedDeviceDefinition device;
        ASSERT_NE(device.XloadXML(row.get()), 0u);
        bool written = false;
        const juce::String text = writtenAttributes(home.file(), device, &written);
        EXPECT_TRUE(written);
        EXPECT_EQ(text, c.written);

        const auto back = element(("<DEFINITION" + text + "/>").toStdString());
        XCardBasedDeviceDefinition reread;
        ASSERT_NE(reread.XloadXML(back.get()), 0u);
        EXPECT_EQ(reread.XgetDefinitionName(), device.XgetDefinitionName());
        EXPECT_EQ(reread.XgetDefinitionDescription(), device.XgetDefinitionDescription());
        EXPECT_EQ(reread.XgetManufacturer(), device.XgetManufacturer());
        EXPECT_EQ(reread.XgetMasterIOCardTypeName(), device.XgetMasterIOCardTypeName());
        EXPECT_EQ(reread.XgetPhysicalModel(), device.XgetPhysicalModel());
        EXPECT_EQ(reread.XgetModelBaseName(), device.XgetModelBaseName());
        EXPECT_EQ(reread.XgetBootID(), device.XgetBootID());
        EXPECT_EQ(reread.XisSupportConfigMapping(), device.XisSupportConfigMapping());
        EXPECT_EQ(reread.XisSupportControlMapping(), device.XisSupportControlMapping());
        EXPECT_EQ(reread.XgetControlDriverType(), device.XgetControlDriverType());
        EXPECT_EQ(reread.XgetControlProtocolID(), device.XgetControlProtocolID());
        EXPECT_EQ(reread.XisDante(), device.XisDante());
    }

    // A stream that cannot be written makes the writer fail.
    XCardBasedDeviceDefinition device;
    juce::FileOutputStream broken(home.child("missing-folder/out.txt"));
    ASSERT_TRUE(broken.failedToOpen());
    EXPECT_FALSE(device.XupdateXML(&broken));
}

TEST_F(CardBasedDeviceTest, ACloneCopiesEveryCardField)
{
    const auto row = element(R"(<DEFINITION ID="700020" NAME="SRC" MANUFACTURER="Maker" IMAGE="src.png" BOOT_ID="0x2021" SLOT_TYPE="CARD_A CARD_B"
        SLOT_TYPE_2="CARD_C" IOCARD_5="CARD_A" DANTE_OPTION_AVAILABLE="TRUE" DANTE_TYPE="CARD_C" DANTE_DEFAULT_TYPE="CARD_B"
        IOCARD_HARDCODE="1 2" PHYSICAL_MODEL="PM" BASE_NAME="BN" CONF_MAP="TRUE" CTL_DRIVER_TYPE="1" CTL_PCOL="4500002" DANTE="TRUE"
        IOCARD_CONFIGURABLE="TRUE" IOCARD_MAX="4" MASTER_IO_CARD="CARD_C"/>)");
    XCardBasedDeviceDefinition source;
    ASSERT_EQ(source.XloadXML(row.get()), 700020u);
    XCardBasedDeviceDefinition target;
    source.XcloneObject(&target);

    EXPECT_EQ(target.XgetDefinitionID(), 700020u);
    EXPECT_EQ(target.XgetManufacturer(), "Maker");
    EXPECT_TRUE(target.XgetDefinitionImageFile().isEmpty());   // drag attributes are not copied
    EXPECT_EQ(target.XgetBootID(), 0x2021);
    EXPECT_TRUE(target.XisIOCardConfigurable());
    EXPECT_EQ(target.XgetDeviceMaxIOSlots(), 4);
    EXPECT_EQ(target.XgetMasterIOCardTypeName(), "CARD_C");
    EXPECT_EQ(target.XgetAllAvailableIOCardTypeName(), "CARD_A CARD_B");
    EXPECT_EQ(target.XgetSlotAvailableIOCardTypeName(2), "CARD_C");
    EXPECT_EQ(target.XgetIOCardTypeName(5), "CARD_A");
    for (int slot = 0; slot < XCardBasedDeviceDefinition::C_slotCount; ++slot)
        for (int rate = 0; rate < 3; ++rate)
            EXPECT_EQ(slotEntries(target, slot, rate), slotEntries(source, slot, rate)) << slot << " " << rate;
    EXPECT_EQ(slotEntries(target, 2, 1).size(), 4u);
    for (int rate = 0; rate < 3; ++rate)
    {
        EXPECT_EQ(danteEntries(target, rate), danteEntries(source, rate)) << rate;
        EXPECT_EQ(target.XgetDanteDefaultCardName(rate), source.XgetDanteDefaultCardName(rate)) << rate;
    }
    EXPECT_EQ(target.XgetDanteDefaultCardName(1), "CARD_B");
    EXPECT_THAT(ids(target.XgetHardcodeCardConfig()), ElementsAre(1, 2));
    EXPECT_TRUE(target.XisHardcodeCardConfig());
    EXPECT_EQ(target.XgetPhysicalModel(), "PM");
    EXPECT_EQ(target.XgetModelBaseName(), "BN");
    EXPECT_TRUE(target.XisSupportConfigMapping());
    EXPECT_EQ(target.XgetControlDriverType(), 1);
    EXPECT_EQ(target.XgetControlProtocolID(), 4500002);
    EXPECT_TRUE(target.XisDante());
    EXPECT_TRUE(target.XisDanteOptionAvailable());

    // A clone into itself or into null changes nothing.
    source.XcloneObject(&source);
    source.XcloneObject(nullptr);
    EXPECT_EQ(source.XgetBootID(), 0x2021);
}

TEST(CardBasedLuaDriverDefaults, AUserDriverIsAGenericDanteDeviceControlledByItself)
{
    const auto row = juce::parseXML(R"(<DEFINITION ID="4500001" NAME="DRV" BOOT_ID="0x2021" CONF_MAP="TRUE" DANTE="TRUE"/>)");
    XCardBasedDeviceDefinition driver;
    ASSERT_EQ(driver.XloadXML(row.get()), 4500001u);
    driver.XinitDefinitionForLuaDriver();
    EXPECT_EQ(driver.XgetBootID(), 0x4001);
    EXPECT_TRUE(driver.XisSupportControlMapping());
    EXPECT_FALSE(driver.XisSupportConfigMapping());
    EXPECT_EQ(driver.XgetControlDriverType(), 1);
    EXPECT_EQ(driver.XgetControlProtocolID(), 4500001);
    EXPECT_EQ(driver.XgetMasterIOCardTypeName(), "CARD_CUSTOM_MASTER");
    EXPECT_EQ(driver.XgetManufacturer(), "User Defined");
    EXPECT_EQ(driver.XgetDefinitionCategory1(), "Custom Defined");

    // On save, configuration mapping follows the Dante flag.
    driver.XupdateDefinitionForLuaDriverSave();
    EXPECT_TRUE(driver.XisSupportConfigMapping());
    const auto plain = juce::parseXML(R"(<DEFINITION ID="4500002" NAME="DRV2" CONF_MAP="TRUE"/>)");
    ASSERT_EQ(driver.XloadXML(plain.get()), 4500002u);
    driver.XupdateDefinitionForLuaDriverSave();
    EXPECT_FALSE(driver.XisSupportConfigMapping());
    driver.XsetSupportConfigMapping(true);
    driver.XsetControlProtocolID(2000003);
    EXPECT_TRUE(driver.XisSupportConfigMapping());
    EXPECT_EQ(driver.XgetControlProtocolID(), 2000003);
}

TEST(IOBoardDefinition, PointCountsRatesAndCodes)
{
    const auto countsFrom = [](int first, int last) {
        std::vector<int> counts;
        for (int count = first; count <= last; ++count)
            counts.push_back(count);
        return counts;
    };
    struct Case
    {
        const char* attributes;
        int points, minimum;
        std::vector<int> offered;
    };
    const Case cases[] = {
        { R"(NUM_OF_POINTS="8" MIN_NUM_OF_POINTS="2")", 8, 2, { 2, 3, 4, 5, 6, 7, 8 } },
        { R"(NUM_OF_POINTS="8")", 8, 8, {} },
        { R"(NUM_OF_POINTS="8" MIN_NUM_OF_POINTS="0")", 8, 0, {} },
        { R"(NUM_OF_POINTS="4" MIN_NUM_OF_POINTS="6")", 4, 6, {} },
        { "", 0, 0, {} },
        // Every count up to the board's own, above 256 too (a device refuses such a choice).
        { R"(NUM_OF_POINTS="300" MIN_NUM_OF_POINTS="254")", 300, 254, countsFrom(254, 300) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        const auto row = juce::parseXML(std::string(R"(<DEFINITION ID="270010" NAME="CARD" DESC="Card desc" )") + c.attributes + "/>");
        ASSERT_NE(row, nullptr);
        XIOBoardDefinition board;
        ASSERT_EQ(board.XloadXML(row.get()), 270010u);
        EXPECT_EQ(board.XgetNumberOfPoints(), c.points);
        EXPECT_EQ(board.XgetMinNumberOfPoints(), c.minimum);
        EXPECT_EQ(ids(board.XgetPossibleNumOfPoints()), c.offered);
        ASSERT_EQ(board.XgetPossibleNumberOfPointsStrings().size(), static_cast<int>(c.offered.size()));
        for (size_t i = 0; i < c.offered.size(); ++i)
            EXPECT_EQ(board.XgetPossibleNumberOfPointsStrings()[static_cast<int>(i)], juce::String(c.offered[i]));
    }

    const auto full = juce::parseXML(R"(<DEFINITION ID="270011" NAME="CARD" DESC="Card desc" IOFIX="TRUE" MASTER="TRUE" CARD_MODULE_ID="65000"
        SUPPORT_RATE="1" AFFELIATES=" 270001  270002" SKU="SKU-1">
        <IO G_1_T_2_IN="4"/></DEFINITION>)");
    XIOBoardDefinition board;
    ASSERT_EQ(board.XloadXML(full.get()), 270011u);
    EXPECT_TRUE(board.XisFixedArchitecture());
    EXPECT_TRUE(board.XisMasterBoard());
    EXPECT_EQ(board.XgetCardModuleID(), 65000);
    EXPECT_EQ(board.XgetSupportedSamplingRate(), 1);
    EXPECT_TRUE(board.XisAffeliateCard(270002));
    EXPECT_FALSE(board.XisAffeliateCard(270003));
    // The blank before the first ID makes no card 0.
    EXPECT_FALSE(board.XisAffeliateCard(0));
    EXPECT_EQ(board.XgetSKU(), "SKU-1");
    EXPECT_EQ(board.XgetDimension(1, 2, 0), 4);
    EXPECT_TRUE(board.XisSamplingRateSupported(1));
    EXPECT_FALSE(board.XisSamplingRateSupported(0));

    const auto bare = juce::parseXML(R"(<DEFINITION ID="270012" NAME="BARE" DESC="Bare card" IOFIX="true"/>)");
    XIOBoardDefinition plain;
    ASSERT_EQ(plain.XloadXML(bare.get()), 270012u);
    EXPECT_FALSE(plain.XisFixedArchitecture());
    EXPECT_EQ(plain.XgetCardModuleID(), 9999999);
    EXPECT_EQ(plain.XgetSupportedSamplingRate(), XIOBoardDefinition::C_everySamplingRate);
    for (int rate = 0; rate < 3; ++rate)
        EXPECT_TRUE(plain.XisSamplingRateSupported(rate)) << rate;
    EXPECT_FALSE(plain.XisAffeliateCard(0));
    EXPECT_EQ(plain.XgetSKU(), "Bare card");
}

TEST_F(DefinitionTest, TheIOBoardLibraryNamesItselfWhenItRefusesARow)
{
    XIOBoardDefinitionLibrary library;
    bool loaded = true;
    const auto lines = capturedLog([&] {
        loaded = library.XloadLibraryConfigFile(writeDeviceFile("/root/data/Boards.xml", libraryDocument(oneLibrary(R"(
            <DEFINITION ID="270001" NAME="CARD_A"/><DEFINITION NAME="CARD_B"/>)"))));
    });
    EXPECT_FALSE(loaded);
    EXPECT_THAT(lines, ElementsAre(errorLine("XObjectDeifnition->XloadXML: Cannot find definition ID. Definition Skipped!"),
                                   errorLine("XIOBoardDefinitionLibrary->xloadComponentDefinition: Invalid definition detected!! Skipping definition!")));
    EXPECT_NE(dynamic_cast<const XIOBoardDefinition*>(library.XgetDefinition(juce::String("CARD_A"))), nullptr);
}

// A row is reckoned before it is read, and the rows of the official list and of the driver
// cache files are held up to a bound on that reckoning: a list attribute splits two bytes of
// text into an entry of its own (and a card name into a choice of many slot lists), so the
// reckoning must count the entries, not only the text, or the bound would not hold.
struct ListRow
{
    const char* name;
    std::string attributes;
    // The entries the loaded row holds, to see that the lists were built.
    std::function<size_t(const XCardBasedDeviceDefinition&)> entries;
    size_t expected;
};

void PrintTo(const ListRow& row, std::ostream* os)
{
    *os << row.name;
}

std::string repeated(const std::string& text, int count)
{
    std::string out;
    out.reserve(text.size() * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        out += text;
    return out;
}

class RowLists : public CardBasedDeviceTest, public testing::WithParamInterface<ListRow>
{
};

TEST_P(RowLists, AreReckonedAtLeastAtWhatTheyBuild)
{
    const ListRow& c = GetParam();
    const auto row = element("<DEFINITION ID=\"4000001\" NAME=\"DEV\" " + c.attributes + "/>");
    ASSERT_NE(row, nullptr);
    const juce::int64 reckoned = XLuaDeviceDriverDefinitionLibrary::XreckonDefinitionCost(*row);

    auto device = std::make_unique<XCardBasedDeviceDefinition>();
    const size_t before = heapInUse();
    ASSERT_EQ(device->XloadXML(row.get()), 4000001u);
    const size_t built = heapInUse() - before;

    EXPECT_EQ(c.entries(*device), c.expected);
    EXPECT_LE(static_cast<juce::int64>(built), reckoned) << "built " << built << " bytes";
}

// The hard-coded cards are split into a text per token while the row loads: the reckoning covers
// that peak too, not only the numbers kept.
TEST_F(CardBasedDeviceTest, HardcodedCardsAreReckonedAtLeastAtWhatTheirSplitHoldsWhileTheRowLoads)
{
    const std::string text = repeated("1 ", 256 * 1024);
    const auto row = element("<DEFINITION ID=\"4000001\" NAME=\"DEV\" IOCARD_HARDCODE=\"" + text + "\"/>");
    ASSERT_NE(row, nullptr);
    const juce::int64 reckoned = XLuaDeviceDriverDefinitionLibrary::XreckonDefinitionCost(*row);
    const juce::String hardcoded = row->getStringAttribute("IOCARD_HARDCODE");
    const size_t before = heapInUse();
    size_t peak = 0;
    {
        juce::StringArray tokens;
        tokens.addTokens(hardcoded, " \t\r\n", "\"");
        peak = heapInUse() - before;
        EXPECT_EQ(tokens.size(), 256 * 1024 + 1); // the split's last, empty token included
    }
    EXPECT_LE(static_cast<juce::int64>(peak), reckoned) << "the split holds " << peak << " bytes";
}

// The default Dante cards are split into a text per token, and each name the load looks up is
// remembered with its answer until the load ends: the reckoning covers that peak, which the row
// reaches at its last look-up, though it keeps three names at most.
TEST_F(DefinitionTest, DefaultDanteCardsAreReckonedAtLeastAtWhatTheirSplitAndLookUpsHoldWhileTheRowLoads)
{
    class PeakLookup : public XDefinitionLookup
    {
    public:
        PeakLookup() { XsetCurrent(this); }
        ~PeakLookup() override { XsetCurrent(nullptr); }
        PeakLookup(const PeakLookup&) = delete;
        PeakLookup& operator=(const PeakLookup&) = delete;

        XObjectDefinition* XgetDefinition(const juce::String& name) override { return XfindDefinition(name); }
        XObjectDefinition* XfindDefinition(const juce::String&) override
        {
            ++asked;
            peak = std::max(peak, heapInUse());
            return nullptr;
        }
        XDeviceModelDefinition* XgetDeviceModelDefinition(std::uint16_t) override { return nullptr; }

        int asked = 0;
        size_t peak = 0;
    };

    constexpr int C_names = 64 * 1024;
    std::string text;
    for (int i = 0; i < C_names; ++i)
        text += "D" + std::to_string(100000 + i) + " ";
    const auto row = element("<DEFINITION ID=\"4000001\" NAME=\"DEV\" DANTE_DEFAULT_TYPE=\"" + text + "\"/>");
    ASSERT_NE(row, nullptr);
    const juce::int64 reckoned = XLuaDeviceDriverDefinitionLibrary::XreckonDefinitionCost(*row);

    PeakLookup lookup;
    const XCardBasedDeviceDefinition::XRowsFromOutside fromOutside;
    XCardBasedDeviceDefinition loaded;
    std::vector<LoggedLine> lines;
    lookup.peak = heapInUse();
    const size_t before = lookup.peak;
    lines = capturedLog([&] { ASSERT_EQ(loaded.XloadXML(row.get()), 4000001u); });
    // Every name misses at every rate: each asked for once, the misses past the first few counted.
    EXPECT_EQ(lookup.asked, C_names);
    EXPECT_EQ(lines.size(), 17u);
    EXPECT_TRUE(loaded.XgetDanteDefaultCardName(0).isEmpty());
    const size_t peak = lookup.peak - before;
    EXPECT_LE(static_cast<juce::int64>(peak), reckoned) << "the load holds " << peak << " bytes at its peak";
}

size_t slotEntryCount(const XCardBasedDeviceDefinition& device)
{
    size_t count = 0;
    for (int slot = 0; slot < XCardBasedDeviceDefinition::C_slotCount; ++slot)
        for (int rate = 0; rate < XCardBasedDeviceDefinition::C_rateCount; ++rate)
            count += static_cast<size_t>(device.XgetPossibleSlotCardName(slot, rate).size());
    return count;
}

std::string slotTypes()
{
    // Every slot lists one more card of its own than the one before, so that no two slots
    // share a list; CARD_B works at 96 kHz only, so that the rates do not share one either.
    std::string text = "SLOT_TYPE=\"" + repeated("CARD_A CARD_B ", 2048) + "\"";
    for (int slot = 0; slot < XCardBasedDeviceDefinition::C_slotCount; ++slot)
        text += " SLOT_TYPE_" + std::to_string(slot) + "=\"" + repeated("CARD_A ", slot) + "\"";
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RowLists,
    testing::Values(
        ListRow { "HardcodedCards", "IOCARD_HARDCODE=\"" + repeated("1 ", 256 * 1024) + "\"",
                  [](const XCardBasedDeviceDefinition& device) { return static_cast<size_t>(device.XgetHardcodeCardConfig().size()); },
                  256 * 1024 },
        // 4096 cards at 48 and 192 kHz and 6144 at 96 kHz in every slot, plus the slot's own
        // and the empty choice.
        ListRow { "SlotTypes", slotTypes(), slotEntryCount,
                  static_cast<size_t>(XCardBasedDeviceDefinition::C_slotCount) * (2048 + 4096 + 2048 + 3)
                      + static_cast<size_t>(3 * (XCardBasedDeviceDefinition::C_slotCount - 1) * XCardBasedDeviceDefinition::C_slotCount / 2) },
        // The slots' own lists alone, without the list for every slot.
        ListRow { "SlotTypesOfEachSlot",
                  [] {
                      std::string text;
                      for (int slot = 0; slot < XCardBasedDeviceDefinition::C_slotCount; ++slot)
                          text += " SLOT_TYPE_" + std::to_string(slot) + "=\"" + repeated("CARD_A ", 8192) + "\"";
                      return text;
                  }(),
                  slotEntryCount, static_cast<size_t>(XCardBasedDeviceDefinition::C_slotCount) * (8192 * 3 + 3) },
        ListRow { "DanteTypes", "DANTE_OPTION_AVAILABLE=\"TRUE\" DANTE_TYPE=\"" + repeated("CARD_A CARD_B ", 64 * 1024) + "\"",
                  [](const XCardBasedDeviceDefinition& device) {
                      size_t count = 0;
                      for (int rate = 0; rate < XCardBasedDeviceDefinition::C_rateCount; ++rate)
                          count += static_cast<size_t>(device.XgetPossibleDanteOptionName(rate).size());
                      return count;
                  },
                  64 * 1024 * 4 + 3 }),
    [](const testing::TestParamInfo<ListRow>& info) { return std::string(info.param.name); });
