// Tooltip table data: one entry per row that has text, cells in language order (English,
// Simplified Chinese, Traditional Chinese, German, Italian, French, Spanish). Rows not listed
// are empty in every language. Adding a row or a translation touches only this list.
#include "foundation/XTextLookup.h"

// No tooltip text is used by the programs yet; the list starts with one empty row so that the
// array is never zero-sized.
const XTextTableRow XTextTableData::C_tooltipRows[] = {
    { 0, {} },
};

const int XTextTableData::C_tooltipRowCount = static_cast<int>(sizeof(C_tooltipRows) / sizeof(C_tooltipRows[0]));
