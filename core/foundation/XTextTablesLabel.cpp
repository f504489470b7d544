// Label table data: one entry per row that has text, cells in language order (English,
// Simplified Chinese, Traditional Chinese, German, Italian, French, Spanish). Rows not listed
// are empty in every language. Adding a row or a translation touches only this list.
#include "foundation/XTextLookup.h"

const XTextTableRow XTextTableData::C_labelRows[] = {
    { 111, { "Manufacturer" } },
    { 131, { "Device Name" } },
    { 147, { "Cable ID" } },
    { 152, { "Model/Part" } },
    { 159, { "Capability" } },
    { 298, { "Project: " } },
    { 401, { "Author :" } },
    { 474, { "Control Max" } },
    { 475, { "Control Min" } },
    { 493, { "Control Name" } },
    { 494, { "Data Type" } },
    { 495, { "Max (Raw)" } },
    { 496, { "Min (Raw)" } },
    { 497, { "Support Toggle" } },
    { 498, { "Support Increment" } },
    { 506, { "Items" } },
    { 547, { "Module" } },
    { 548, { "In Ch." } },
    { 549, { "Ch./Band" } },
    { 550, { "Parameter" } },
    { 555, { "Input Connections" } },
    { 556, { "Cable #" } },
    { 557, { "Wire Type" } },
    { 558, { "Cable Length" } },
    { 559, { "Description" } },
    { 564, { "Control Element List:" } },
    { 566, { "Equipment List" } },
    { 567, { "Related Cable Item" } },
    { 568, { "Cable List" } },
    { 569, { "Company :", "", "", "", "Firma : " } },
    { 831, { "Device Options" } },
};

const int XTextTableData::C_labelRowCount = static_cast<int>(sizeof(C_labelRows) / sizeof(C_labelRows[0]));
