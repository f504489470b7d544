#include "foundation/XTextLookup.h"
#include "foundation/XTextLookupTables.h"

XLanguage XtoValidLanguage(int language)
{
    if (language < 0 || language >= C_numberOfLanguages)
        return XLANGUAGE_ENGLISH;
    return static_cast<XLanguage>(language);
}

std::vector<juce::String> XbuildTextTable(const XTextTableRow* rows, int rowCount, int numberOfRows)
{
    std::vector<juce::String> table(static_cast<size_t>(numberOfRows) * C_numberOfLanguages);
    XapplyTextTableEdition(table, rows, rowCount);
    return table;
}

void XapplyTextTableEdition(std::vector<juce::String>& table, const XTextTableRow* rows, int rowCount)
{
    const int numberOfRows = static_cast<int>(table.size() / C_numberOfLanguages);
    for (int r = 0; r < rowCount; ++r)
    {
        const XTextTableRow& row = rows[r];
        // An older edition of the tables is shorter: rows past its end do not exist there.
        if (row.id < 0 || row.id >= numberOfRows)
            continue;
        for (int lang = 0; lang < C_numberOfLanguages; ++lang)
        {
            const char* cell = row.cells[lang];
            if (cell != nullptr && *cell != 0)
                table[static_cast<size_t>(row.id) * C_numberOfLanguages + static_cast<size_t>(lang)] = juce::String::fromUTF8(cell);
        }
    }
}

const juce::String& XlookUpText(const std::vector<juce::String>& table, int id, XLanguage language, const juce::String& unknownText)
{
    const int numberOfRows = static_cast<int>(table.size() / C_numberOfLanguages);
    if (id < 0 || id >= numberOfRows)
        return unknownText;
    const size_t row = static_cast<size_t>(id) * C_numberOfLanguages;
    // The stored language is always valid through XsetLanguage, but the member is public and
    // may be assigned directly: never let it index into the next row.
    const int lang = (language < 0 || language >= C_numberOfLanguages) ? 0 : static_cast<int>(language);
    const juce::String& cell = table[row + static_cast<size_t>(lang)];
    if (cell.isEmpty())
        return table[row];
    return cell;
}
