#include "foundation/XMSExcelDocWriter.h"
#include "foundation/XStartupOrder.h"

#include "foundation/BinaryData.h"
#include "foundation/XLogger.h"
#include "foundation/XSystemSettingBase.h"
#include "foundation/XUtility.h"
#include "foundation/XXMLUtility.h"

XMSExcelDocWriter::XTemplateLookup XMSExcelDocWriter::C_templateLookup = &BinaryData::getNamedResource;

int XMSExcelDocWriter::C_numOfString = 0;
int XMSExcelDocWriter::C_numUniqueString = 0;
juce::HashMap<juce::int64, int> XMSExcelDocWriter::C_stringIndexMap DRAVIK_STARTUP_STEP(15)(101);
juce::StringArray XMSExcelDocWriter::C_stringArray DRAVIK_STARTUP_STEP(15);

const juce::String XMSExcelDocWriter::C_shareStringHeading DRAVIK_STARTUP_STEP(15)(
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" ");
const juce::String XMSExcelDocWriter::C_shareStringEnding DRAVIK_STARTUP_STEP(15)("</sst>");
const juce::String XMSExcelDocWriter::C_stringBegin DRAVIK_STARTUP_STEP(15)("<si><t>");
const juce::String XMSExcelDocWriter::C_stringEnd DRAVIK_STARTUP_STEP(15)("</t></si>");

bool XMSExcelDocWriter::xgetTempFolder(const juce::String& tempFolderName, const char* caller, juce::File& folder)
{
    // The prepare step deletes this folder with everything in it, and the generate step packs
    // it: a name that resolves to the settings folder itself or above it (an empty name, ".",
    // "..", "a/..") would wipe or pack the settings, or in the daemon the whole file system.
    // The name is resolved part by part, as the path reads; any folder strictly inside the
    // settings folder is taken, under the path the resolved parts give.
    juce::StringArray parts;
    parts.addTokens(tempFolderName, "/", "");
    juce::StringArray resolved;
    bool valid = true;
    for (const juce::String& part : parts)
    {
        if (part.isEmpty() || part == ".")
            continue;
        if (part != "..")
            resolved.add(part);
        else if (resolved.isEmpty())
            valid = false;
        else
            resolved.remove(resolved.size() - 1);
    }

    if (!valid || resolved.isEmpty())
    {
        XLogger::Xlog(XLOG_ERROR, juce::String(caller) + ": Invalid temporary folder name: " + tempFolderName);
        return false;
    }
    folder = juce::File(XSystemSettingBase::XgetCurrent().XgetSettingsFilePath(resolved.joinIntoString("/")));
    return true;
}

bool XMSExcelDocWriter::XprepareTempDocument(const juce::String& resourceName, const juce::String& tempFolderName)
{
    static const char* const where = "XMSExcelDocWriter::XprepareTempDocument";

    C_numOfString = 0;
    C_numUniqueString = 0;
    C_stringIndexMap.clear();
    C_stringArray.clear();

    juce::File folder;
    if (!xgetTempFolder(tempFolderName, where, folder))
        return false;

    if (folder.exists())
        folder.deleteRecursively();
    folder.createDirectory();

    int size = 0;
    const char* data = C_templateLookup != nullptr ? C_templateLookup(resourceName.toRawUTF8(), size) : nullptr;
    if (data != nullptr && size > 0 && XUtility::XunzipBinaryData(data, (unsigned int) size, folder))
        return true;

    XLogger::Xlog(XLOG_ERROR, juce::String(where) + ": Error unzip resource: " + resourceName);
    return false;
}

int XMSExcelDocWriter::XaddStringIndex(const juce::String& text)
{
    const juce::int64 hash = text.hashCode64();
    ++C_numOfString;

    if (C_stringIndexMap.contains(hash))
    {
        const int index = C_stringIndexMap[hash] - 1;
        if (C_stringArray[index] == text)
            return index;
        // The hash is weak (even two-letter texts can share one), so a hit is confirmed
        // against the text: a different text must not show up in another text's cells.
        const int existing = C_stringArray.indexOf(text);
        if (existing >= 0)
            return existing;
        C_stringArray.add(text);
        return ++C_numUniqueString - 1;
    }

    C_stringArray.add(text);
    ++C_numUniqueString;
    C_stringIndexMap.set(hash, C_numUniqueString);
    return C_numUniqueString - 1;
}

void XMSExcelDocWriter::xappend(juce::FileOutputStream& stream, const juce::String& text)
{
    stream.write(text.toRawUTF8(), text.getNumBytesAsUTF8());
}

bool XMSExcelDocWriter::XwriteShareString(juce::FileOutputStream& stream)
{
    juce::String head(C_shareStringHeading);
    head << "count=\"" << C_numOfString << "\" uniqueCount=\"" << C_numUniqueString << "\">";
    xappend(stream, head);
    for (const juce::String& text : C_stringArray)
        xappend(stream, C_stringBegin + text + C_stringEnd);
    xappend(stream, C_shareStringEnding);
    return true;
}

bool XMSExcelDocWriter::XgenerateExcelFile(const juce::String& targetPath, const juce::String& tempFolderName)
{
    static const char* const where = "XMSExcelDocWriter::XgenerateExcelFile";

    juce::File folder;
    if (!xgetTempFolder(tempFolderName, where, folder))
        return false;

    // The archive writer appends to an existing file, so an old workbook must go first.
    const juce::File target = juce::File::getCurrentWorkingDirectory().getChildFile(targetPath);
    if (target.exists())
        target.deleteFile();

    if (folder.isDirectory())
        return XUtility::XgenerateDirectoryZipFile(targetPath, folder);

    XLogger::Xlog(XLOG_ERROR, juce::String(where) + ": directory does not exists: " + tempFolderName);
    return false;
}

XMSExcelDocWriter::XSheetCut XMSExcelDocWriter::xcutSheet(const juce::String& text, const juce::String& dimension,
                                                          const juce::String& dataStart, const juce::String& dataEnd,
                                                          juce::String& start, juce::String& middle, juce::String& end)
{
    const int dimensionAt = text.indexOf(dimension);
    if (dimensionAt < 0)
        return XSheetCut::noDimension;
    // The rest of the template's dimension element is dropped; a sheet without the sheet
    // views after it, or without the end of the sheet data after those, cannot be cut.
    const int middleAt = text.indexOf(dimensionAt + dimension.length(), dataStart);
    const int endAt = middleAt < 0 ? -1 : text.indexOf(middleAt + dataStart.length(), dataEnd);
    if (endAt < 0)
        return XSheetCut::noSheetData;

    start = text.substring(0, dimensionAt);
    middle = text.substring(middleAt, endAt);
    end = text.substring(endAt);
    return XSheetCut::ok;
}

juce::String XMSExcelDocWriter::xtextCell(const char* column, const juce::String& row, const juce::String& text)
{
    const int index = XaddStringIndex(XXMLUtility::XconvertTextForXML(text));
    juce::String cell("<c r=\"");
    cell << column << row << "\" t=\"s\"><v>" << index << "</v></c>";
    return cell;
}

void XMSExcelDocWriter::xwriteSheet(juce::FileOutputStream& stream, const juce::String& start,
                                    const juce::String& dimension, int rowCount, const juce::String& middle,
                                    const juce::StringArray& rows, const juce::String& end)
{
    xappend(stream, start);
    xappend(stream, dimension + juce::String(rowCount + 7) + "\"/>");
    xappend(stream, middle);
    for (const juce::String& row : rows)
        xappend(stream, row);
    xappend(stream, end);
}

std::unique_ptr<juce::FileOutputStream> XMSExcelDocWriter::xcreatePart(const juce::File& folder,
                                                                       const char* relativePath)
{
    const juce::File part = folder.getChildFile(relativePath);
    if (part.exists())
        part.deleteFile();
    part.create();
    std::unique_ptr<juce::FileOutputStream> stream(part.createOutputStream(32768));
    if (!part.existsAsFile() || stream == nullptr)
        return nullptr;
    return stream;
}
