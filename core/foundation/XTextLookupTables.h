#pragma once
// Internal to the three text lookups: building a flat table from the data rows and the
// lookup with its English fallback.
#include "foundation/XTextLookup.h"

#include <vector>

/** A flat row-major table of numberOfRows rows, seven cells each, filled from the data rows. */
std::vector<juce::String> XbuildTextTable(const XTextTableRow* rows, int rowCount, int numberOfRows);

/** An edition of a table: each cell the rows give replaces the table's; rows outside the
    table and missing or empty cells change nothing. */
void XapplyTextTableEdition(std::vector<juce::String>& table, const XTextTableRow* rows, int rowCount);

/** The cell of row id in the language; the English cell when it is empty; unknownText for a
    row outside the table. Answers a reference to the stored string. */
const juce::String& XlookUpText(const std::vector<juce::String>& table, int id, XLanguage language, const juce::String& unknownText);
