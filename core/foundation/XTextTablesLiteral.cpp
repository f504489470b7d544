// Message table data: one entry per row that has text, cells in language order (English,
// Simplified Chinese, Traditional Chinese, German, Italian, French, Spanish). Rows not listed
// are empty in every language. Adding a row or a translation touches only this list.
#include "foundation/XTextLookup.h"

const XTextTableRow XTextTableData::C_literalRows[] = {
    { 291, { "Invalid DSP parameter file type. Please select the correct file" } },
    { 351, { "IP or gateway or subnet mask address cannot be 0.0.0.0. Please fix the issue and try again." } },
    { 352, { "IP and gateway need to be on the same network segment. Please fix the issue and try again." } },
    { 401, { "Cannot open file : " } },
    { 402, { "No coefficient data available in file! Please select the correct file and retry." } },
    { 403, { "Number of coefficient data is : " } },
    { 404, { " which is larger than the max number of Tap defined in FIR filter. Either increase the number of Tap or decrease the number of coefficients in file." } },
};

const int XTextTableData::C_literalRowCount = static_cast<int>(sizeof(C_literalRows) / sizeof(C_literalRows[0]));
