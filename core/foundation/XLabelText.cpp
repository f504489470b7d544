#include "foundation/XLabelText.h"
#include "foundation/XStartupOrder.h"
#include "foundation/XTextLookupTables.h"
#include "program/XProgramProfile.h"

XLanguage XLabelText::C_CurrentLanguage = XLANGUAGE_ENGLISH;

// The label table is built before the static objects of the programs, so that it outlives them all.
const std::vector<juce::String> XLabelText::C_LabelText DRAVIK_STARTUP_STEP(1) = XbuildTextTable(
    XTextTableData::C_labelRows, XTextTableData::C_labelRowCount, XgetProgramProfile().labelTextRows);

namespace
{
const juce::String d_UnknownLabel DRAVIK_STARTUP_STEP(2)("*** Unknown ***");
} // namespace

void XLabelText::XsetLanguage(XLanguage language)
{
    C_CurrentLanguage = XtoValidLanguage(language);
}

const juce::String& XLabelText::XgetLabel(XLabelTextID id)
{
    return XlookUpText(C_LabelText, id, C_CurrentLanguage, d_UnknownLabel);
}

int XLabelText::XgetNumberOfRows()
{
    return static_cast<int>(C_LabelText.size() / C_numberOfLanguages);
}
