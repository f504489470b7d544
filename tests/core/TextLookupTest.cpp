/*
 * Checks the lookups that turn an id into a label, message or tooltip text, and then the stored
 * rows behind them. Ids and languages are cast from plain ints, so values outside the tables and
 * columns can be passed in as well. The current language is static state, held separately by the
 * three lookup classes, so what a lookup should answer depends on the language set before it. The
 * last test goes past the lookups and reads the XTextTableData arrays directly, which helps to
 * tell a fault in the data from one in the lookup.
 */
#include "foundation/XLabelText.h"
#include "foundation/XLiteral.h"
#include "foundation/XTooltips.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// The id is a plain int because the same type serves label ids and message ids; the cast to the
// right enum happens at the lookup.
struct NamedRow
{
    int id;
    const char* english;
};

// Blanks and colons are part of the expected text: row 298 ends in a blank after its colon, while
// row 401 has the blank before the colon and none after it.
const NamedRow C_namedLabels[] = {
    { 111, "Manufacturer" }, { 131, "Device Name" }, { 147, "Cable ID" }, { 152, "Model/Part" },
    { 159, "Capability" }, { 298, "Project: " }, { 401, "Author :" }, { 474, "Control Max" },
    { 475, "Control Min" }, { 493, "Control Name" }, { 494, "Data Type" }, { 495, "Max (Raw)" },
    { 496, "Min (Raw)" }, { 497, "Support Toggle" }, { 498, "Support Increment" }, { 506, "Items" },
    { 547, "Module" }, { 548, "In Ch." }, { 549, "Ch./Band" }, { 550, "Parameter" },
    { 555, "Input Connections" }, { 556, "Cable #" }, { 557, "Wire Type" }, { 558, "Cable Length" },
    { 559, "Description" }, { 564, "Control Element List:" }, { 566, "Equipment List" },
    { 567, "Related Cable Item" }, { 568, "Cable List" }, { 569, "Company :" }, { 831, "Device Options" },
};

// Ids count per table: 401 is an error text here and "Author :" among the labels. Rows 403 and 404
// carry the blanks around the number that is put between them.
const NamedRow C_namedLiterals[] = {
    { 291, "Invalid DSP parameter file type. Please select the correct file" },
    { 351, "IP or gateway or subnet mask address cannot be 0.0.0.0. Please fix the issue and try again." },
    { 352, "IP and gateway need to be on the same network segment. Please fix the issue and try again." },
    { 401, "Cannot open file : " },
    { 402, "No coefficient data available in file! Please select the correct file and retry." },
    { 403, "Number of coefficient data is : " },
    { 404, " which is larger than the max number of Tap defined in FIR filter. Either increase the number of Tap or decrease the number of coefficients in file." },
};
} // namespace

TEST(TextLookup, NamedRowsGiveTheirEnglishText)
{
    // The comparison holds only while English is the current language; under another one a
    // translated row would answer its translation.
    for (const NamedRow& row : C_namedLabels)
        EXPECT_EQ(XLabelText::XgetLabel(static_cast<XLabelTextID>(row.id)), juce::String(row.english)) << "label " << row.id;
    for (const NamedRow& row : C_namedLiterals)
        EXPECT_EQ(XLiteral::XgetString(static_cast<XLiteralID>(row.id)), juce::String(row.english)) << "message " << row.id;
    // The loops reach the rows by number. These two lines go through the enumerators, so an enum
    // that has shifted against the table shows up here.
    EXPECT_EQ(XLabelText::XgetLabel(XLABEL_DEVICE_OPTIONS), "Device Options");
    EXPECT_EQ(XLiteral::XgetString(XLITERAL_CANNOT_OPEN_FILE), "Cannot open file : ");
}

TEST(TextLookup, EveryProgramButTheUpgradeToolCarriesTheFullEdition)
{
    // A row count is one past the last valid id: ids run from 0 to 995, 0 to 495 and 0 to 236. The
    // same limits are written out in the tests below and have to change together with these.
    EXPECT_EQ(XLabelText::XgetNumberOfRows(), 996);
    EXPECT_EQ(XLiteral::XgetNumberOfRows(), 496);
    EXPECT_EQ(XTooltips::XgetNumberOfRows(), 237);
}

TEST(TextLookup, IdsOutsideTheTableGiveTheFixedTexts)
{
    struct Case
    {
        int id;
        bool inside;
    };
    // The last row of each table is inside (an empty text); one past it is outside.
    for (const Case& c : { Case { 995, true }, Case { 996, false }, Case { -1, false }, Case { 100000, false } })
    {
        const juce::String& label = XLabelText::XgetLabel(static_cast<XLabelTextID>(c.id));
        EXPECT_EQ(label, c.inside ? juce::String() : juce::String("*** Unknown ***")) << c.id;
    }
    // The last message and tooltip rows hold texts of their own (checked with the table
    // contents); here it only matters that they are rows and one past them is not.
    const juce::String unknownMessage("*** Unknown Message ***");
    for (const Case& c : { Case { 495, true }, Case { 496, false }, Case { -1, false } })
    {
        const juce::String& text = XLiteral::XgetString(static_cast<XLiteralID>(c.id));
        // An empty answer for id 496 would pass this line, which only expects false there. The
        // next line closes that gap by asking for the fixed text itself.
        EXPECT_EQ(text != unknownMessage && text.isNotEmpty(), c.inside) << c.id;
        EXPECT_EQ(text == unknownMessage, !c.inside) << c.id;
    }
    for (const Case& c : { Case { 236, true }, Case { 237, false }, Case { -5, false } })
    {
        const juce::String& text = XTooltips::XgetString(static_cast<XTooltipsID>(c.id));
        EXPECT_EQ(text != unknownMessage && text.isNotEmpty(), c.inside) << c.id;
        EXPECT_EQ(text == unknownMessage, !c.inside) << c.id;
    }
}

TEST(TextLookup, EmptyCellFallsBackToEnglishAndAFilledCellIsUsed)
{
    // The Italian column holds one label: row 569.
    XLabelText::XsetLanguage(XLANGUAGE_ITALIAN);
    // Rows 569 and 568 are neighbours, one with an Italian cell and one without, so this pair
    // shows a filled cell and the fallback side by side.
    EXPECT_EQ(XLabelText::XgetLabel(XLABEL_COMPANY), "Firma : ");
    EXPECT_EQ(XLabelText::XgetLabel(XLABEL_CABLE_LIST), "Cable List");
    EXPECT_EQ(XLabelText::XgetLabel(XLABEL_DEVICE_OPTIONS), "Device Options");
    // A row empty in both cells is an empty text, never the out-of-range text.
    EXPECT_EQ(XLabelText::XgetLabel(static_cast<XLabelTextID>(995)), juce::String());

    XLabelText::XsetLanguage(XLANGUAGE_ENGLISH);
    EXPECT_EQ(XLabelText::XgetLabel(XLABEL_COMPANY), "Company :");
}

TEST(TextLookup, TheThreeLanguagesAreIndependent)
{
    XLabelText::XsetLanguage(XLANGUAGE_ITALIAN);
    // Both checks rely on the message and tooltip languages being English when the test starts.
    EXPECT_EQ(XLiteral::C_CurrentLanguage, XLANGUAGE_ENGLISH);
    EXPECT_EQ(XTooltips::C_CurrentLanguage, XLANGUAGE_ENGLISH);

    // Three different languages are in use at once. With one shared variable the last call would
    // win, and the label and message checks below would both read Spanish.
    XLiteral::XsetLanguage(XLANGUAGE_GERMAN);
    XTooltips::XsetLanguage(XLANGUAGE_SPANISH);
    EXPECT_EQ(XLabelText::C_CurrentLanguage, XLANGUAGE_ITALIAN);
    EXPECT_EQ(XLiteral::C_CurrentLanguage, XLANGUAGE_GERMAN);
    EXPECT_EQ(XTooltips::C_CurrentLanguage, XLANGUAGE_SPANISH);
    EXPECT_EQ(XLabelText::XgetLabel(XLABEL_COMPANY), "Firma : ");
}

TEST(TextLookup, LanguageOutsideTheSevenColumnsIsEnglish)
{
    // With language 7 the cell of row 568 would be the English cell of row 569: a lookup must
    // never read into the next row.
    for (int language : { 7, 8, -1, 1000 })
    {
        XLabelText::XsetLanguage(static_cast<XLanguage>(language));
        XLiteral::XsetLanguage(static_cast<XLanguage>(language));
        XTooltips::XsetLanguage(static_cast<XLanguage>(language));
        // The setter is expected to store English in place of the bad value, not merely to read it
        // as English later.
        EXPECT_EQ(XLabelText::C_CurrentLanguage, XLANGUAGE_ENGLISH) << language;
        EXPECT_EQ(XLiteral::C_CurrentLanguage, XLANGUAGE_ENGLISH) << language;
        EXPECT_EQ(XTooltips::C_CurrentLanguage, XLANGUAGE_ENGLISH) << language;
        // Counted as one flat run of seven cells per row, 568 * 7 + 7 and 569 * 7 + 0 are both
        // cell 3983, so an unchecked language 7 would answer "Company :" here.
        EXPECT_EQ(XLabelText::XgetLabel(XLABEL_CABLE_LIST), "Cable List") << language;
        EXPECT_EQ(XLabelText::XgetLabel(XLABEL_COMPANY), "Company :") << language;
    }

    // The member is public: a value assigned directly is also read as English.
    XLabelText::C_CurrentLanguage = static_cast<XLanguage>(7);
    EXPECT_EQ(XLabelText::XgetLabel(XLABEL_CABLE_LIST), "Cable List");
    XLabelText::C_CurrentLanguage = static_cast<XLanguage>(-3);
    EXPECT_EQ(XLabelText::XgetLabel(XLABEL_CABLE_LIST), "Cable List");
}

TEST(TextLookup, LookupAnswersTheStoredStringWithoutCopying)
{
    // Row 35 ("Clear") has no German text: German falls back to the very same stored string.
    const XLabelTextID clear = static_cast<XLabelTextID>(35);
    const juce::String& first = XLabelText::XgetLabel(clear);
    XLabelText::XsetLanguage(XLANGUAGE_GERMAN);
    // Addresses are compared, not texts: a fallback that built a new string would have equal text
    // but fail here.
    EXPECT_EQ(&XLabelText::XgetLabel(clear), &first);
    XLabelText::XsetLanguage(XLANGUAGE_ENGLISH);
    EXPECT_EQ(&XLiteral::XgetString(static_cast<XLiteralID>(496)), &XLiteral::XgetString(static_cast<XLiteralID>(9999)));
}

TEST(TextTableData, RowsAreUniqueInsideTheTablesAndCarryEnglish)
{
    // Rows whose English cell is empty in the full tables.
    const std::set<int> englishEmptyLabels = { 107, 108, 110, 125, 157, 158, 169, 303, 843, 995 };
    const std::set<int> englishEmptyLiterals = { 171, 212, 219, 297, 438 };

    struct Table
    {
        const char* name;
        const XTextTableRow* rows;
        int rowCount;
        int tableRows;
        std::set<int> englishEmpty;
    };
    const Table tables[] = {
        { "label", XTextTableData::C_labelRows, XTextTableData::C_labelRowCount, 996, englishEmptyLabels },
        { "message", XTextTableData::C_literalRows, XTextTableData::C_literalRowCount, 496, englishEmptyLiterals },
        { "tooltip", XTextTableData::C_tooltipRows, XTextTableData::C_tooltipRowCount, 237, {} },
    };
    for (const Table& table : tables)
    {
        std::set<int> seen;
        for (int r = 0; r < table.rowCount; ++r)
        {
            const XTextTableRow& row = table.rows[r];
            EXPECT_TRUE(row.id >= 0 && row.id < table.tableRows) << table.name << " row " << row.id;
            // insert reports false in second when the id is already in the set, which is how a row
            // listed twice is caught.
            EXPECT_TRUE(seen.insert(row.id).second) << table.name << " row " << row.id << " listed twice";
            bool anyText = false;
            // A null cell and an empty string both count as no text.
            for (const char* cell : row.cells)
                anyText = anyText || (cell != nullptr && *cell != 0);
            const bool englishText = row.cells[0] != nullptr && *row.cells[0] != 0;
            // Rows in the set must have an empty English cell. Other rows need English only if
            // some cell holds text, so a wholly empty row outside the set passes this test.
            if (table.englishEmpty.count(row.id) != 0)
            {
                EXPECT_FALSE(englishText) << table.name << " row " << row.id << " must have no English text";
            }
            else if (anyText)
            {
                EXPECT_TRUE(englishText) << table.name << " row " << row.id << " has a translation but no English text";
            }
        }
    }
}
