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
} // namespace

// The message table is built before the static objects of the programs, so that it outlives them all.
const std::vector<juce::String> XLiteral::C_Literal DRAVIK_STARTUP_STEP(3) = buildLiteralTable();

namespace
{
const juce::String d_LiteralUnknownMessage DRAVIK_STARTUP_STEP(4)("*** Unknown Message ***");
} // namespace

void XLiteral::XsetLanguage(XLanguage language)
{
    C_CurrentLanguage = XtoValidLanguage(language);
}

const juce::String& XLiteral::XgetString(XLiteralID id)
{
    return XlookUpText(C_Literal, id, C_CurrentLanguage, d_LiteralUnknownMessage);
}

int XLiteral::XgetNumberOfRows()
{
    return static_cast<int>(C_Literal.size() / C_numberOfLanguages);
}
