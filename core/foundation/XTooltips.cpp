#include "foundation/XTooltips.h"
#include "foundation/XStartupOrder.h"
#include "foundation/XTextLookupTables.h"
#include "program/XProgramProfile.h"

XLanguage XTooltips::C_CurrentLanguage = XLANGUAGE_ENGLISH;

namespace
{
// Built on first use (and at start-up, below), so a lookup from a static initialiser that runs
// even earlier still finds the table.
const std::vector<juce::String>& tooltipTable()
{
    static const std::vector<juce::String> table = XbuildTextTable(
        XTextTableData::C_tooltipRows, XTextTableData::C_tooltipRowCount, XgetProgramProfile().tooltipRows);
    return table;
}

const juce::String& unknownTooltip()
{
    static const juce::String d_TooltipsUnknownMessage("*** Unknown Message ***");
    return d_TooltipsUnknownMessage;
}

// The tooltip table is built before the static objects of the programs, so that it outlives them all.
struct XBuildAtStart
{
    XBuildAtStart()
    {
        tooltipTable();
        unknownTooltip();
    }
};
const XBuildAtStart d_builtAtStart DRAVIK_STARTUP_STEP(5);
} // namespace

void XTooltips::XsetLanguage(XLanguage language)
{
    C_CurrentLanguage = XtoValidLanguage(language);
}

const juce::String& XTooltips::XgetString(XTooltipsID id)
{
    return XlookUpText(tooltipTable(), id, C_CurrentLanguage, unknownTooltip());
}

int XTooltips::XgetNumberOfRows()
{
    return static_cast<int>(tooltipTable().size() / C_numberOfLanguages);
}
