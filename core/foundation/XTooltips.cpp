#include "foundation/XTooltips.h"
#include "foundation/XStartupOrder.h"
#include "foundation/XTextLookupTables.h"
#include "program/XProgramProfile.h"

XLanguage XTooltips::C_CurrentLanguage = XLANGUAGE_ENGLISH;

// The tooltip table is built before the static objects of the programs, so that it outlives them all.
const std::vector<juce::String> XTooltips::C_Tooltips DRAVIK_STARTUP_STEP(5) = XbuildTextTable(
    XTextTableData::C_tooltipRows, XTextTableData::C_tooltipRowCount, XgetProgramProfile().tooltipRows);

namespace
{
const juce::String d_TooltipsUnknownMessage DRAVIK_STARTUP_STEP(6)("*** Unknown Message ***");
} // namespace

void XTooltips::XsetLanguage(XLanguage language)
{
    C_CurrentLanguage = XtoValidLanguage(language);
}

const juce::String& XTooltips::XgetString(XTooltipsID id)
{
    return XlookUpText(C_Tooltips, id, C_CurrentLanguage, d_TooltipsUnknownMessage);
}

int XTooltips::XgetNumberOfRows()
{
    return static_cast<int>(C_Tooltips.size() / C_numberOfLanguages);
}
