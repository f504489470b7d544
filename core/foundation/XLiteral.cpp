#include "foundation/XLiteral.h"
#include "foundation/XStartupOrder.h"
#include "foundation/XTextLookupTables.h"
#include "program/XProgramProfile.h"

XLanguage XLiteral::C_CurrentLanguage = XLANGUAGE_ENGLISH;

namespace
{
// Every edition of the message table has the same rows.
constexpr int C_literalRows = 496;

std::vector<juce::String> buildLiteralTable()
{
    std::vector<juce::String> table = XbuildTextTable(XTextTableData::C_literalRows, XTextTableData::C_literalRowCount, C_literalRows);
    // The upgrade tool carries an older edition, which differs in a few texts.
    if (XgetProgramProfile().kind == XProgramKind::upgradeTool)
        XapplyTextTableEdition(table, XTextTableData::C_literalUpgradeToolRows, XTextTableData::C_literalUpgradeToolRowCount);
    return table;
}

// Built on first use (and at start-up, below), so a lookup from a static initialiser that runs
// even earlier still finds the table.
const std::vector<juce::String>& literalTable()
{
    static const std::vector<juce::String> table = buildLiteralTable();
    return table;
}

const juce::String& unknownMessage()
{
    static const juce::String d_LiteralUnknownMessage("*** Unknown Message ***");
    return d_LiteralUnknownMessage;
}

// The message table is built before the static objects of the programs, so that it outlives them all.
struct XBuildAtStart
{
    XBuildAtStart()
    {
        literalTable();
        unknownMessage();
    }
};
const XBuildAtStart d_builtAtStart DRAVIK_STARTUP_STEP(3);
} // namespace

void XLiteral::XsetLanguage(XLanguage language)
{
    C_CurrentLanguage = XtoValidLanguage(language);
}

const juce::String& XLiteral::XgetString(XLiteralID id)
{
    return XlookUpText(literalTable(), id, C_CurrentLanguage, unknownMessage());
}

int XLiteral::XgetNumberOfRows()
{
    return static_cast<int>(literalTable().size() / C_numberOfLanguages);
}
