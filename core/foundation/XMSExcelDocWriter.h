#pragma once
// Spreadsheet writers: fill a template workbook (a zipped SpreadsheetML package) instead of
// building one from nothing. A document is built in three steps: prepare (unpack the template
// into a folder inside the settings folder, cut the worksheet templates, register the fixed
// texts), add rows, generate (write the shared strings and the worksheets, pack the folder).
// All state is static and process-wide: one spreadsheet at a time, built on one thread.
#include <juce_core/juce_core.h>

/** The base: unpacks the template, keeps the shared strings of the document (each distinct
    text once, cells refer to it by index) and packs the folder into the workbook file. */
class XMSExcelDocWriter
{
public:
    XMSExcelDocWriter() = delete;

    /** Finds a template workbook by name: answers its bytes and stores their count, or answers
        null and stores 0. */
    using XTemplateLookup = const char* (*)(const char* resourceName, int& dataSizeInBytes);

    /** Where templates are looked up: the program's embedded files unless a program (or a
        test) installs a lookup of its own. No program embeds a workbook today. */
    static XTemplateLookup C_templateLookup;

    /** Shared-string references handed out since the last prepare (every XaddStringIndex). */
    static int C_numOfString;
    /** Distinct shared strings. */
    static int C_numUniqueString;
    /** From a text's 64-bit hash code to its index plus one (the first text with that code). */
    static juce::HashMap<juce::int64, int> C_stringIndexMap;
    /** The distinct texts in the order first added; a text's index is its position. */
    static juce::StringArray C_stringArray;

    static const juce::String C_shareStringHeading;
    static const juce::String C_shareStringEnding;
    static const juce::String C_stringBegin;
    static const juce::String C_stringEnd;

    /** Resets the shared strings, recreates the folder tempFolderName inside the settings
        folder and unpacks the template resourceName into it. The name must name a folder
        below the settings folder ("", "." and ".." parts are refused). */
    static bool XprepareTempDocument(const juce::String& resourceName, const juce::String& tempFolderName);
    /** The text's shared-string index; the text is stored as given (callers escape it). */
    static int XaddStringIndex(const juce::String& text);
    /** Writes the shared-strings part; always true (write errors stay with the stream). */
    static bool XwriteShareString(juce::FileOutputStream& stream);
    /** Packs the folder into targetPath, replacing an existing file. */
    static bool XgenerateExcelFile(const juce::String& targetPath, const juce::String& tempFolderName);

protected:
    /** The temporary folder for a name, or false (logged with the caller's name) when the name
        would not stay strictly inside the settings folder. */
    static bool xgetTempFolder(const juce::String& tempFolderName, const char* caller, juce::File& folder);

    /** The three pieces of a worksheet template: the text before the dimension, the text from
        "<sheetViews>" up to "</sheetData>", and the rest from "</sheetData>". */
    enum class XSheetCut
    {
        ok,
        noDimension,
        noSheetData
    };
    static XSheetCut xcutSheet(const juce::String& text, const juce::String& dimension, const juce::String& dataStart,
                               const juce::String& dataEnd, juce::String& start, juce::String& middle,
                               juce::String& end);

    /** A text cell: the text escaped for XML, added as a shared string, referred to by index. */
    static juce::String xtextCell(const char* column, const juce::String& row, const juce::String& text);
    /** Writes a worksheet: start piece, dimension up to the last row, middle piece, rows, end piece. */
    static void xwriteSheet(juce::FileOutputStream& stream, const juce::String& start, const juce::String& dimension,
                            int rowCount, const juce::String& middle, const juce::StringArray& rows,
                            const juce::String& end);
    /** Deletes and recreates a part of the folder and opens a buffered stream on it; null when
        the part cannot be created or opened. */
    static std::unique_ptr<juce::FileOutputStream> xcreatePart(const juce::File& folder, const char* relativePath);
    static void xappend(juce::FileOutputStream& stream, const juce::String& text);
};

/** A bill of materials: an equipment sheet (sheet1, columns A to G) and a cable sheet
    (sheet2, a cable number in column A and texts in B to E). */
class XMSExcelBOMDocWriter : public XMSExcelDocWriter
{
public:
    XMSExcelBOMDocWriter() = delete;

    static const juce::String C_equipmentDimension;
    static const juce::String C_cableDimension;
    static const juce::String C_sheetDataStart;
    static const juce::String C_sheetDataEnd;

    static int C_equipmentRow;
    static int C_cableRow;

    static juce::String C_equipemntStartString;
    static juce::String C_equipmentMiddleString;
    static juce::String C_equipmentEndString;
    static juce::String C_cableStartString;
    static juce::String C_cableMiddleString;
    static juce::String C_cableEndString;

    static juce::StringArray C_equipmentList;
    static juce::StringArray C_cableList;

    /** Prepares the document and registers the fixed texts (shared strings 0 to 19). */
    static bool XprepareBOMTempDocument(const juce::String& resourceName, const juce::String& tempFolderName,
                                        const juce::String& projectText, const juce::String& companyText,
                                        const juce::String& authorText);
    static bool XaddBOMEquipmentRow(const juce::String& a, const juce::String& b, const juce::String& c,
                                    const juce::String& d, const juce::String& e, const juce::String& f,
                                    const juce::String& g);
    static bool XaddBOMCableRow(int cableNumber, const juce::String& b, const juce::String& c, const juce::String& d,
                                const juce::String& e);
    static bool XwriteEqipmentSheet(juce::FileOutputStream& stream);
    static bool XwriteCableSheet(juce::FileOutputStream& stream);
    static bool XgenerateBOMExcelFile(const juce::String& targetPath, const juce::String& tempFolderName);
};

/** The list of the controls that external control systems address by name: one sheet
    (sheet1) of fifteen text columns, A to O. */
class XMSExcel3rdPartyDocWriter : public XMSExcelDocWriter
{
public:
    XMSExcel3rdPartyDocWriter() = delete;

    static const juce::String C_sheetDimension;
    static const juce::String C_sheetDataStart;
    static const juce::String C_sheetDataEnd;

    static int C_dataRow;

    static juce::String C_sheetStartString;
    static juce::String C_sheetMiddleString;
    static juce::String C_sheetEndString;

    static juce::StringArray C_dataList;

    /** Prepares the document and registers the fixed texts (shared strings 0 to 21). */
    static bool Xprepare3rdPartyTempDocument(const juce::String& resourceName, const juce::String& tempFolderName,
                                             const juce::String& projectText, const juce::String& companyText,
                                             const juce::String& authorText);
    static bool Xadd3rdPartyRow(const juce::String& a, const juce::String& b, const juce::String& c,
                                const juce::String& d, const juce::String& e, const juce::String& f,
                                const juce::String& g, const juce::String& h, const juce::String& i,
                                const juce::String& j, const juce::String& k, const juce::String& l,
                                const juce::String& m, const juce::String& n, const juce::String& o);
    static bool Xwrite3rdPartySheet(juce::FileOutputStream& stream);
    static bool Xgenerate3rdPartyExcelFile(const juce::String& targetPath, const juce::String& tempFolderName);
};
