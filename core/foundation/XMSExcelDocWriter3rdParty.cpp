/*
 * Fills a one-sheet template of fifteen text columns and packs it into a workbook. Preparation
 * unpacks the template, cuts its sheet into three pieces kept in memory and registers the fixed
 * texts. Each added row becomes finished XML text at once, while its cell texts go into the shared
 * strings. Generation joins pieces and rows, writes both parts and packs the folder. The calls
 * must come in that order and with one folder name. The string table belongs to the base class, so
 * preparing another document empties it.
 */
#include "foundation/XLabelText.h"
#include "foundation/XStartupOrder.h"
#include "foundation/XLogger.h"
#include "foundation/XMSExcelDocWriter.h"
#include "foundation/XXMLUtility.h"

// Serves both as the text searched for in the template and as the opening of the element written
// in its place. It stops after the column letter because xwriteSheet appends the last row number:
// three added rows give A1:O10, none gives A1:O7.
const juce::String XMSExcel3rdPartyDocWriter::C_sheetDimension DRAVIK_STARTUP_STEP(15)("<dimension ref=\"A1:O");
const juce::String XMSExcel3rdPartyDocWriter::C_sheetDataStart DRAVIK_STARTUP_STEP(15)("<sheetViews>");
const juce::String XMSExcel3rdPartyDocWriter::C_sheetDataEnd DRAVIK_STARTUP_STEP(15)("</sheetData>");

// Counts the added rows; the row number in the sheet is this count plus 7.
int XMSExcel3rdPartyDocWriter::C_dataRow = 0;

juce::String XMSExcel3rdPartyDocWriter::C_sheetStartString DRAVIK_STARTUP_STEP(15);
juce::String XMSExcel3rdPartyDocWriter::C_sheetMiddleString DRAVIK_STARTUP_STEP(15);
juce::String XMSExcel3rdPartyDocWriter::C_sheetEndString DRAVIK_STARTUP_STEP(15);

juce::StringArray XMSExcel3rdPartyDocWriter::C_dataList DRAVIK_STARTUP_STEP(15);

namespace
{
const char* const commandSheetPath = "xl/worksheets/sheet1.xml";
} // namespace

bool XMSExcel3rdPartyDocWriter::Xprepare3rdPartyTempDocument(const juce::String& resourceName,
                                                             const juce::String& tempFolderName,
                                                             const juce::String& projectText,
                                                             const juce::String& companyText,
                                                             const juce::String& authorText)
{
    static const juce::String where("XMSExcel3rdPartyDocWriter::Xprepare3rdPartyTempDocument: ");

    // Must run before any text is registered: it empties the shared strings, and the indices below
    // count from 0.
    if (!XprepareTempDocument(resourceName, tempFolderName))
        return false;

    C_dataRow = 0;
    // xcutSheet stores the pieces only when the whole cut succeeds, so without clearing, a failed
    // cut would leave those of the previous document in place.
    C_sheetStartString.clear();
    C_sheetMiddleString.clear();
    C_sheetEndString.clear();
    C_dataList.clear();

    juce::File folder;
    if (!xgetTempFolder(tempFolderName, "XMSExcel3rdPartyDocWriter::Xprepare3rdPartyTempDocument", folder))
        return false;
    const juce::File sheet = folder.getChildFile(commandSheetPath);
    if (!sheet.existsAsFile())
    {
        XLogger::Xlog(XLOG_ERROR, where + "Cannot locate sheet file");
        return false;
    }

    switch (xcutSheet(sheet.loadFileAsString(), C_sheetDimension, C_sheetDataStart, C_sheetDataEnd,
                      C_sheetStartString, C_sheetMiddleString, C_sheetEndString))
    {
    case XSheetCut::noDimension:
        XLogger::Xlog(XLOG_ERROR, where + "Cannot locate sheet dimension");
        return false;
    case XSheetCut::noSheetData:
        XLogger::Xlog(XLOG_ERROR, where + "Cannot locate sheet data");
        return false;
    case XSheetCut::ok:
        break;
    }

    // The template's fixed cells refer to these texts by the indices 0 to 21 they get here.
    // The labels go in as the tables hold them (an apostrophe needs no escape in a text
    // element); only the user's texts are escaped.
    XaddStringIndex(XLabelText::XgetLabel(XLABEL_PROJECT));
    XaddStringIndex(XLabelText::XgetLabel(XLABEL_COMPANY));
    XaddStringIndex(XXMLUtility::XconvertTextForXML(projectText));
    // An empty company or author is replaced by a readable text, so its cell is not blank.
    XaddStringIndex(companyText.isEmpty() ? juce::String("N/A") : XXMLUtility::XconvertTextForXML(companyText));
    XaddStringIndex(XLabelText::XgetLabel(XLABEL_AUTHOR));
    XaddStringIndex(authorText.isEmpty() ? juce::String("Unknown") : XXMLUtility::XconvertTextForXML(authorText));
    XaddStringIndex(XLabelText::XgetLabel(XLABEL_CONTROL_ELEMENT_LIST));
    // Seven texts come before these, so the fifteen labels take 7 to 21 in this order; moving or
    // inserting one shifts what the template's cells show.
    for (XLabelTextID id : { XLABEL_DEVICE_NAME, XLABEL_ITEMS, XLABEL_MODULE, XLABEL_IN_CHANNEL, XLABEL_CHANNEL_BAND,
                             XLABEL_PARAMETER, XLABEL_CONTROL_NAME, XLABEL_DATA_TYPE, XLABEL_CAPABILITY,
                             XLABEL_CONTROL_MAX, XLABEL_CONTROL_MIN, XLABEL_MAX_RAW, XLABEL_MIN_RAW,
                             XLABEL_SUPPORT_TOGGLE, XLABEL_SUPPORT_INCREMENT })
        XaddStringIndex(XLabelText::XgetLabel(id));
    return true;
}

bool XMSExcel3rdPartyDocWriter::Xadd3rdPartyRow(const juce::String& a, const juce::String& b, const juce::String& c,
                                                const juce::String& d, const juce::String& e, const juce::String& f,
                                                const juce::String& g, const juce::String& h, const juce::String& i,
                                                const juce::String& j, const juce::String& k, const juce::String& l,
                                                const juce::String& m, const juce::String& n, const juce::String& o)
{
    // Rows 1 to 7 are left to the template, so the first added row is number 8.
    const juce::String row(++C_dataRow + 7);
    juce::String element("<row r=\"");
    // The x14ac prefix must be declared by the template's start piece, which holds the root
    // element.
    element << row << "\" spans=\"1:15\" x14ac:dyDescent=\"0.45\">";
    const juce::String* texts[] = { &a, &b, &c, &d, &e, &f, &g, &h, &i, &j, &k, &l, &m, &n, &o };
    const char* const columns[] = { "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O" };
    // Letter and text are paired by position, so both arrays and the count must change together.
    // In the first row the fourth text goes to cell D8.
    for (int column = 0; column < 15; ++column)
        element << xtextCell(columns[column], row, *texts[column]);
    element << "</row>";
    C_dataList.add(element);
    return true;
}

bool XMSExcel3rdPartyDocWriter::Xwrite3rdPartySheet(juce::FileOutputStream& stream)
{
    xwriteSheet(stream, C_sheetStartString, C_sheetDimension, C_dataRow, C_sheetMiddleString, C_dataList,
                C_sheetEndString);
    return true;
}

bool XMSExcel3rdPartyDocWriter::Xgenerate3rdPartyExcelFile(const juce::String& targetPath,
                                                           const juce::String& tempFolderName)
{
    static const juce::String where("XMSExcel3rdPartyDocWriter::Xgenerate3rdPartyExcelFile: ");

    juce::File folder;
    if (!xgetTempFolder(tempFolderName, "XMSExcel3rdPartyDocWriter::Xgenerate3rdPartyExcelFile", folder))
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
    // Row texts were registered when their rows were added, and writing the sheet registers none,
    // so the table is already complete here.
    XwriteShareString(*stream);

    // The new stream is opened first; the assignment then destroys the old one, which flushes and
    // closes the shared strings.
    stream = xcreatePart(folder, commandSheetPath);
    if (stream == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, where + "cannot create sheet file");
        return false;
    }
    Xwrite3rdPartySheet(*stream);
    // The stream is buffered, so it has to be written out and closed before packing, or the
    // archive could miss the end of the sheet.
    stream->flush();
    stream.reset();

    return XgenerateExcelFile(targetPath, tempFolderName);
}
