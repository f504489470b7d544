#pragma once
// What the three text lookups share (labels, messages, tooltips): the language columns
// and the layout of the tables. Each table is one flat array of juce::String, seven cells a
// row (one per language); an empty cell means the row has no text in that language.
#include <juce_core/juce_core.h>

/** The language columns of the text tables, in column order. English is the fallback. */
enum XLanguage : int
{
    XLANGUAGE_ENGLISH = 0,
    XLANGUAGE_SIMPLIFIED_CHINESE = 1,
    XLANGUAGE_TRADITIONAL_CHINESE = 2,
    XLANGUAGE_GERMAN = 3,
    XLANGUAGE_ITALIAN = 4,
    XLANGUAGE_FRENCH = 5,
    XLANGUAGE_SPANISH = 6
};

/** Number of language columns of every text table. */
constexpr int C_numberOfLanguages = 7;

/** One row of a text table as it is written in the data files: the row number and its seven
    UTF-8 cells in language order (nullptr or "" for a missing translation). Plain data, so the
    data files need no constructor to run before main. */
struct XTextTableRow
{
    int id;
    const char* cells[C_numberOfLanguages];
};

/** The rows of the three tables that the data files supply. Rows not listed are empty in all
    languages; adding a translation is adding or extending a row in XTextTables*.cpp. */
struct XTextTableData
{
    static const XTextTableRow C_labelRows[];
    static const int C_labelRowCount;
    static const XTextTableRow C_literalRows[];
    static const int C_literalRowCount;
    static const XTextTableRow C_tooltipRows[];
    static const int C_tooltipRowCount;
    /** The upgrade tool's edition of the message table: the same rows, with the cells given
        here in place of those of C_literalRows (a missing or empty cell keeps the full
        table's). */
    static const XTextTableRow C_literalUpgradeToolRows[];
    static const int C_literalUpgradeToolRowCount;
};

/** A language that is not one of the seven columns reads as English, so a bad value from the
    settings file can never index past a row. */
XLanguage XtoValidLanguage(int language);
