#include "foundation/XLabelText.h"
#include "foundation/XStartupOrder.h"
#include "foundation/XTextLookupTables.h"
#include "program/XProgramProfile.h"

XLanguage XLabelText::C_CurrentLanguage = XLANGUAGE_ENGLISH;

namespace
{
// Built on first use (and at start-up, below), so a lookup from a static initialiser that runs
// even earlier still finds the table.
const std::vector<juce::String>& labelTable()
{
    static const std::vector<juce::String> table = XbuildTextTable(
        XTextTableData::C_labelRows, XTextTableData::C_labelRowCount, XgetProgramProfile().labelTextRows);
    return table;
}

const juce::String& unknownLabel()
{
    static const juce::String d_UnknownLabel("*** Unknown ***");
    return d_UnknownLabel;
}

// The label table is built before the static objects of the programs, so that it outlives them all.
struct XBuildAtStart
{
    XBuildAtStart()
    {
        labelTable();
        unknownLabel();
    }
};
const XBuildAtStart d_builtAtStart DRAVIK_STARTUP_STEP(1);
} // namespace

void XLabelText::XsetLanguage(XLanguage language)
{
    C_CurrentLanguage = XtoValidLanguage(language);
}

const juce::String& XLabelText::XgetLabel(XLabelTextID id)
{
    return XlookUpText(labelTable(), id, C_CurrentLanguage, unknownLabel());
}

int XLabelText::XgetNumberOfRows()
{
    return static_cast<int>(labelTable().size() / C_numberOfLanguages);
}
