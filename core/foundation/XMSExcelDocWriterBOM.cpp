/*
 * Fills a template with two sheets, equipment and cables, and packs it into one workbook.
 * Preparation unpacks the template, cuts each sheet into three pieces and registers the fixed
 * texts. The two kinds of row may then be added in any mixture, since each sheet has its own
 * counter and row list. Both sheets draw on the one string table of the base class, so a text used
 * in both is stored once. Generation writes the shared strings, then the two sheets, and packs the
 * folder.
 */
#include "foundation/XLabelText.h"
#include "foundation/XStartupOrder.h"
#include "foundation/XLogger.h"
#include "foundation/XMSExcelDocWriter.h"
#include "foundation/XXMLUtility.h"

// The last column letter differs between the two sheets, so a template with its sheets swapped is
// refused at the cut instead of being filled with the wrong columns.
const juce::String XMSExcelBOMDocWriter::C_equipmentDimension DRAVIK_STARTUP_STEP(15)("<dimension ref=\"A1:G");
const juce::String XMSExcelBOMDocWriter::C_cableDimension DRAVIK_STARTUP_STEP(15)("<dimension ref=\"A1:E");
const juce::String XMSExcelBOMDocWriter::C_sheetDataStart DRAVIK_STARTUP_STEP(15)("<sheetViews>");
const juce::String XMSExcelBOMDocWriter::C_sheetDataEnd DRAVIK_STARTUP_STEP(15)("</sheetData>");

// Both counters start at 0 for each document, and a sheet's row number is its counter plus 7. Two
// equipment rows and five cable rows end at rows 9 and 12.
int XMSExcelBOMDocWriter::C_equipmentRow = 0;
int XMSExcelBOMDocWriter::C_cableRow = 0;

juce::String XMSExcelBOMDocWriter::C_equipemntStartString DRAVIK_STARTUP_STEP(15);
juce::String XMSExcelBOMDocWriter::C_equipmentMiddleString DRAVIK_STARTUP_STEP(15);
juce::String XMSExcelBOMDocWriter::C_equipmentEndString DRAVIK_STARTUP_STEP(15);
juce::String XMSExcelBOMDocWriter::C_cableStartString DRAVIK_STARTUP_STEP(15);
juce::String XMSExcelBOMDocWriter::C_cableMiddleString DRAVIK_STARTUP_STEP(15);
juce::String XMSExcelBOMDocWriter::C_cableEndString DRAVIK_STARTUP_STEP(15);

juce::StringArray XMSExcelBOMDocWriter::C_equipmentList DRAVIK_STARTUP_STEP(15);
juce::StringArray XMSExcelBOMDocWriter::C_cableList DRAVIK_STARTUP_STEP(15);

namespace
{
const char* const equipmentSheetPath = "xl/worksheets/sheet1.xml";
const char* const cableSheetPath = "xl/worksheets/sheet2.xml";
} // namespace

bool XMSExcelBOMDocWriter::XprepareBOMTempDocument(const juce::String& resourceName,
                                                   const juce::String& tempFolderName,
                                                   const juce::String& projectText, const juce::String& companyText,
                                                   const juce::String& authorText)
{
    static const juce::String where("XMSExcelBOMDocWriter::XprepareBOMTempDocument: ");

    if (!XprepareTempDocument(resourceName, tempFolderName))
        return false;

    C_equipmentRow = 0;
    C_cableRow = 0;
    // A cut that fails stores nothing, so the pieces are emptied first to keep those of an earlier
    // document from surviving.
    C_equipemntStartString.clear();
    C_equipmentMiddleString.clear();
    C_equipmentEndString.clear();
    C_cableStartString.clear();
    C_cableMiddleString.clear();
    C_cableEndString.clear();
    C_equipmentList.clear();
    C_cableList.clear();

    juce::File folder;
    if (!xgetTempFolder(tempFolderName, "XMSExcelBOMDocWriter::XprepareBOMTempDocument", folder))
        return false;
    const juce::File equipmentSheet = folder.getChildFile(equipmentSheetPath);
    const juce::File cableSheet = folder.getChildFile(cableSheetPath);
    // Both sheets are required before either is cut, even for a document that will get no cable
    // rows.
    if (!equipmentSheet.existsAsFile() || !cableSheet.existsAsFile())
    {
        XLogger::Xlog(XLOG_ERROR, where + "Cannot locate sheet file");
        return false;
    }

    // The pieces stay in memory from here on, which lets generation delete and rewrite the
    // template's sheet files.
    switch (xcutSheet(equipmentSheet.loadFileAsString(), C_equipmentDimension, C_sheetDataStart, C_sheetDataEnd,
                      C_equipemntStartString, C_equipmentMiddleString, C_equipmentEndString))
    {
    case XSheetCut::noDimension:
        XLogger::Xlog(XLOG_ERROR, where + "Cannot locate equipment dimension");
        return false;
    case XSheetCut::noSheetData:
        XLogger::Xlog(XLOG_ERROR, where + "Cannot locate sheet data");
        return false;
    case XSheetCut::ok:
        break;
    }

    // A failure here returns with the equipment pieces already stored but no fixed text
    // registered, so the document is usable only after a preparation that answers true.
    switch (xcutSheet(cableSheet.loadFileAsString(), C_cableDimension, C_sheetDataStart, C_sheetDataEnd,
                      C_cableStartString, C_cableMiddleString, C_cableEndString))
    {
    case XSheetCut::noDimension:
        XLogger::Xlog(XLOG_ERROR, where + "Cannot locate cable dimension");
        return false;
    case XSheetCut::noSheetData:
        XLogger::Xlog(XLOG_ERROR, where + "Cannot locate sheet data");
        return false;
    case XSheetCut::ok:
        break;
    }

    // The template's fixed cells refer to these texts by the indices 0 to 19 they get here.
    // The labels go in as the tables hold them (an apostrophe needs no escape in a text
    // element); only the user's texts are escaped.
    // The replacements for empty values differ so that each keeps an index of its own.
    for (XLabelTextID id : { XLABEL_EQUIPMENT_LIST, XLABEL_ITEMS, XLABEL_DEVICE_NAME, XLABEL_MANUFACTURER,
                             XLABEL_MODEL_PART, XLABEL_INPUT_CONNECTIONS, XLABEL_RELATED_CABLE_ITEM, XLABEL_CABLE_LIST,
                             XLABEL_CABLE_NUMBER, XLABEL_WIRE_TYPE, XLABEL_CABLE_ID, XLABEL_CABLE_LENGTH,
                             XLABEL_DESCRIPTION, XLABEL_PROJECT, XLABEL_COMPANY })
        XaddStringIndex(XLabelText::XgetLabel(id));
    // The fifteen labels above take 0 to 14, so project, company and author belong at 15, 16 and
    // 18. If an empty project and an empty company shared one blank text, the company would get 15
    // again and the author label would slip from 17 to 16.
    XaddStringIndex(projectText.isEmpty() ? juce::String(" ") : XXMLUtility::XconvertTextForXML(projectText));
    XaddStringIndex(companyText.isEmpty() ? juce::String("  ") : XXMLUtility::XconvertTextForXML(companyText));
    XaddStringIndex(XLabelText::XgetLabel(XLABEL_AUTHOR));
    XaddStringIndex(authorText.isEmpty() ? juce::String("   ") : XXMLUtility::XconvertTextForXML(authorText));
    // The last fixed text, at index 19; the first new text from a row therefore gets 20.
    XaddStringIndex(XLabelText::XgetLabel(XLABEL_DEVICE_OPTIONS));
    return true;
}

bool XMSExcelBOMDocWriter::XaddBOMEquipmentRow(const juce::String& a, const juce::String& b, const juce::String& c,
                                               const juce::String& d, const juce::String& e, const juce::String& f,
                                               const juce::String& g)
{
    // The counter is raised before use, so the first row is 8 and follows the rows 1 to 7 left to
    // the template.
    const juce::String row(++C_equipmentRow + 7);
    // The span says 1:6 although seven cells follow; spreadsheet programs take spans as a
    // hint only, and the templates in use were made with it.
    juce::String element("<row r=\"");
    element << row << "\" spans=\"1:6\" x14ac:dyDescent=\"0.45\">";
    // Each call escapes and registers its text and returns a cell holding only the index. A text
    // that occurs in several rows leads to the same index each time.
    element << xtextCell("A", row, a) << xtextCell("B", row, b) << xtextCell("C", row, c) << xtextCell("D", row, d)
            << xtextCell("E", row, e) << xtextCell("F", row, f) << xtextCell("G", row, g);
    element << "</row>";
    // The finished XML is kept in the order of the calls, which is also the order of the row
    // numbers.
    C_equipmentList.add(element);
    return true;
}

bool XMSExcelBOMDocWriter::XaddBOMCableRow(int cableNumber, const juce::String& b, const juce::String& c,
                                           const juce::String& d, const juce::String& e)
{
    const juce::String row(++C_cableRow + 7);
    juce::String element("<row r=\"");
    element << row << "\" spans=\"1:5\" x14ac:dyDescent=\"0.45\">";
    // Without the shared-string type mark the value is the number itself, not an index: cable 12
    // in the first row puts 12 into A8 and adds nothing to the string table.
    element << "<c r=\"A" << row << "\"><v>" << cableNumber << "</v></c>";
    element << xtextCell("B", row, b) << xtextCell("C", row, c) << xtextCell("D", row, d) << xtextCell("E", row, e);
    element << "</row>";
    C_cableList.add(element);
    return true;
}

bool XMSExcelBOMDocWriter::XwriteEqipmentSheet(juce::FileOutputStream& stream)
{
    // The row count goes along for the dimension, so it must match the length of the list; both
    // grow by one in each added row.
    xwriteSheet(stream, C_equipemntStartString, C_equipmentDimension, C_equipmentRow, C_equipmentMiddleString,
                C_equipmentList, C_equipmentEndString);
    return true;
}

bool XMSExcelBOMDocWriter::XwriteCableSheet(juce::FileOutputStream& stream)
{
    xwriteSheet(stream, C_cableStartString, C_cableDimension, C_cableRow, C_cableMiddleString, C_cableList,
                C_cableEndString);
    return true;
}

bool XMSExcelBOMDocWriter::XgenerateBOMExcelFile(const juce::String& targetPath, const juce::String& tempFolderName)
{
    static const juce::String where("XMSExcelBOMDocWriter::XgenerateBOMExcelFile: ");

    juce::File folder;
    if (!xgetTempFolder(tempFolderName, "XMSExcelBOMDocWriter::XgenerateBOMExcelFile", folder))
        return false;
    if (!folder.isDirectory())
    {
        XLogger::Xlog(XLOG_ERROR, where + "directory does not exists: " + tempFolderName);
        return false;
    }

    std::unique_ptr<juce::FileOutputStream> stream = xcreatePart(folder, "xl/sharedStrings.xml");
    if (stream == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, where + "cannot create share string file");
        return false;
    }
    // Can precede the sheets because all indices were handed out while the rows were added; the
    // sheet writers only copy finished text.
    XwriteShareString(*stream);

    // Assigning the new stream destroys the previous one, which flushes and closes the shared
    // strings; the next assignment does the same for the equipment sheet.
    stream = xcreatePart(folder, equipmentSheetPath);
    if (stream == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, where + "cannot create equipment file");
        return false;
    }
    XwriteEqipmentSheet(*stream);

    stream = xcreatePart(folder, cableSheetPath);
    if (stream == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, where + "cannot create cable file");
        return false;
    }
    XwriteCableSheet(*stream);
    // No further assignment closes the cable sheet, so it is flushed and closed by hand before the
    // folder is packed.
    stream->flush();
    stream.reset();

    // The target is first touched here, so a part that cannot be created above leaves an existing
    // workbook as it was. Rows and pieces are kept, and another call writes the same document
    // again.
    return XgenerateExcelFile(targetPath, tempFolderName);
}
