/*
 * Exercises the workbook writers from a template zip to a finished xlsx file and reads the result
 * back. Template parts are built as strings, zipped into one shared memory block and handed to the
 * writers through a replaceable lookup function. A test then prepares a working folder, adds rows,
 * generates the file, and opens it again as a zip of XML parts whose cells are resolved through
 * the shared strings. The writers keep their strings, counts and settings folder in static state,
 * so the fixture resets what it can and the order serve, prepare, add rows, generate matters.
 * Further tests cover labels in other languages, colliding hash codes, damaged templates and
 * folder names that lead outside the settings folder.
 */
#include "foundation/BinaryData.h"
#include "foundation/XLabelText.h"
#include "foundation/XMSExcelDocWriter.h"
#include "foundation/XXMLUtility.h"
#include "setting/XSystemSetting.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <memory>

#include <unistd.h>
#include <string>
#include <vector>

using dravik::test::ScopedEnv;

namespace
{
/** A fresh folder of this test process, removed with everything in it when the object goes.
    The name carries the process ID and a random part, so that test processes running side by
    side never share (and delete) one another's folders. */
class OwnFolder
{
public:
    // The path is settled in the initialiser list and the folder is made in the body, so a test
    // can put files into it at once. The UUID also keeps several of these objects apart within one
    // process, as the fixture alone holds three.
    OwnFolder()
        : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile("dravik_sheet_" + juce::String((int) ::getpid()) + "_"
                                   + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }
    // Removal happens in the destructor, so a test that leaves early through a failed ASSERT still
    // cleans up. Copying is deleted because a copy would name the same folder and the first of the
    // two to go would delete it under the other.
    ~OwnFolder() { folder.deleteRecursively(); }
    OwnFolder(const OwnFolder&) = delete;
    OwnFolder& operator=(const OwnFolder&) = delete;

    const juce::File& file() const { return folder; }
    juce::String path() const { return folder.getFullPathName(); }
    juce::File child(const juce::String& relative) const { return folder.getChildFile(relative); }

private:
    juce::File folder;
};

// ---- A small template workbook, built in memory and served as the embedded template ----

const char* const templateName = "Workbook_zip";
// Shared by serve, which fills it, and serveTemplate, which hands out a pointer into it. That
// pointer holds only until the block is reset or refilled, so a template must not be replaced
// while a prepare is still reading the previous one. An empty block stands for a template that
// does not exist.
juce::MemoryBlock servedTemplate;

// Takes the place of BinaryData::getNamedResource as the writers' lookup and keeps its contract:
// the size goes out through the reference, and an unknown name gives null with size 0. An empty
// block is answered the same way, which is how a test gets the missing template case without
// changing the name.
const char* serveTemplate(const char* name, int& size)
{
    if (juce::String::fromUTF8(name) == templateName && servedTemplate.getSize() > 0)
    {
        size = (int) servedTemplate.getSize();
        return static_cast<const char*>(servedTemplate.getData());
    }
    size = 0;
    return nullptr;
}

// Besides heading the template parts, this is compared with the start of the generated shared
// strings, so its exact text, line break included, is part of what the tests demand of the writer.
const char* const xmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const char* const mainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// The type "s" makes the value an index into the shared strings rather than a number. For example,
// column B, row 1 and index 2 give <c r="B1" t="s"><v>2</v></c>, which shows whatever text the
// writer registered third.
std::string cellRef(char column, int row, int index)
{
    return std::string("<c r=\"") + column + std::to_string(row) + "\" t=\"s\"><v>" + std::to_string(index)
           + "</v></c>";
}

/** A worksheet as a spreadsheet program saves it: dimension, sheet views, columns, the sheet
    data with the fixed rows, page margins. Each fixed row is a list of (column, index). */
std::string worksheet(const std::string& dimension, const std::vector<std::vector<std::pair<char, int>>>& rows)
{
    std::string text = xmlDeclaration;
    // The x14ac prefix has to be declared here because the sheet format below uses it, and so do
    // the rows the writer inserts later. Without the declaration those attributes would have an
    // unbound prefix.
    text += std::string("<worksheet xmlns=\"") + mainNamespace
            + "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
              " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" mc:Ignorable=\"x14ac\""
              " xmlns:x14ac=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac\">";
    // The writers search for this element by its exact range and rewrite it when rows are added,
    // so the range passed in must match the one the writer under test expects. The damaged
    // template cases rely on that by changing just this text.
    text += "<dimension ref=\"" + dimension + "\"/>";
    text += "<sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>";
    text += "<sheetFormatPr defaultRowHeight=\"14.25\" x14ac:dyDescent=\"0.45\"/>";
    text += "<cols><col min=\"1\" max=\"15\" width=\"18\" customWidth=\"1\"/></cols><sheetData>";
    for (size_t r = 0; r < rows.size(); ++r)
    {
        // The row number comes from the position in the list, so an empty inner list still yields
        // an empty row element and keeps the later rows in place. Both templates use this to leave
        // rows 4 and 6 blank.
        const int row = (int) r + 1;
        text += "<row r=\"" + std::to_string(row) + "\">";
        for (const auto& [column, index] : rows[r])
            text += cellRef(column, row, index);
        text += "</row>";
    }
    text += "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\""
            " footer=\"0.3\"/></worksheet>";
    return text;
}

using Parts = std::map<std::string, std::string>;

// Builds the parts that surround the sheets: content types, relationships, workbook and shared
// strings. The sheets are declared here but their XML is not added, so a caller must supply
// sheet1.xml up to the given count. With a count of 0 the result is a consistent package without
// sheets, which one of the failure cases uses.
Parts packageParts(int sheetCount)
{
    Parts parts;
    std::string types = xmlDeclaration;
    types += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
             "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
             "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
             "<Override PartName=\"/xl/workbook.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
             "<Override PartName=\"/xl/sharedStrings.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>";
    std::string workbook = std::string(xmlDeclaration) + "<workbook xmlns=\"" + mainNamespace
                           + "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                             "<sheets>";
    std::string workbookRels = std::string(xmlDeclaration)
                               + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (int sheet = 1; sheet <= sheetCount; ++sheet)
    {
        const std::string n = std::to_string(sheet);
        types += "<Override PartName=\"/xl/worksheets/sheet" + n
                 + ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
        workbook += "<sheet name=\"Sheet" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        workbookRels += "<Relationship Id=\"rId" + n
                        + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\""
                          " Target=\"worksheets/sheet" + n + ".xml\"/>";
    }
    types += "</Types>";
    workbook += "</sheets></workbook>";
    // The shared strings take an ID far above the sheets' own, which count up from rId1, so the
    // two cannot clash for the one or two sheets used here.
    workbookRels += "<Relationship Id=\"rId99\" "
                    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
                    "Target=\"sharedStrings.xml\"/></Relationships>";

    // Five parts are set here besides the sheets, which is where the expected totals of 6 entries
    // for one sheet and 7 for two come from. The map sorts by name and '[' comes before '_' and
    // 'x', so the content types are also the first entry zipped.
    parts["[Content_Types].xml"] = types;
    parts["_rels/.rels"] = std::string(xmlDeclaration)
                           + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                             "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                             "relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
    parts["xl/workbook.xml"] = workbook;
    parts["xl/_rels/workbook.xml.rels"] = workbookRels;
    // Replaced by the writer; the stale text shows if it is not.
    parts["xl/sharedStrings.xml"] = std::string(xmlDeclaration) + "<sst xmlns=\"" + mainNamespace
                                    + "\" count=\"1\" uniqueCount=\"1\"><si><t>template text</t></si></sst>";
    return parts;
}

/** The command list's template: fixed texts 0 to 21 in rows 1 to 7. */
Parts commandListTemplate()
{
    // The indices below must agree with the order in which the writer registers its texts during
    // prepare. B1, B2 and B3 point at 2, 3 and 5, the slots of the project, company and author
    // values, while the labels beside them hold 0, 1 and 4.
    Parts parts = packageParts(1);
    std::vector<std::pair<char, int>> headings;
    for (int column = 0; column < 15; ++column)
        headings.push_back({ char('A' + column), 7 + column });
    // Row 7 carries the fifteen headings: column A refers to index 7 and column O to 7 + 14 = 21,
    // the last fixed text. Added rows therefore start at row 8.
    parts["xl/worksheets/sheet1.xml"] = worksheet(
        "A1:O7", { { { 'A', 0 }, { 'B', 2 } }, { { 'A', 1 }, { 'B', 3 } }, { { 'A', 4 }, { 'B', 5 } }, {},
                   { { 'A', 6 } }, {}, headings });
    return parts;
}

/** The bill of materials' template: fixed texts 0 to 19. */
Parts billOfMaterialsTemplate()
{
    // Both sheets draw on one list of shared strings. The equipment sheet uses 0 to 6 and 13 to
    // 19, the cable sheet 7 to 12. The order is not that of the columns: E7 refers to 19, since
    // the device options heading is registered after the three project values and their labels.
    Parts parts = packageParts(2);
    parts["xl/worksheets/sheet1.xml"] = worksheet(
        "A1:G7", { { { 'A', 13 }, { 'B', 15 } }, { { 'A', 14 }, { 'B', 16 } }, { { 'A', 17 }, { 'B', 18 } }, {},
                   { { 'A', 0 } }, {},
                   { { 'A', 1 }, { 'B', 2 }, { 'C', 3 }, { 'D', 4 }, { 'E', 19 }, { 'F', 5 }, { 'G', 6 } } });
    parts["xl/worksheets/sheet2.xml"] = worksheet(
        "A1:E7", { {}, {}, {}, {}, { { 'A', 7 } }, {}, { { 'A', 8 }, { 'B', 9 }, { 'C', 10 }, { 'D', 11 }, { 'E', 12 } } });
    return parts;
}

// Must run before the prepare that is to read the template. The assertion inside needs a void
// function, and when it fails it leaves only this helper, so the calling test goes on.
void serve(const Parts& parts)
{
    // The builder takes ownership of the streams given to it. Each stream copies its text, so the
    // entries do not depend on the parts living on until the archive is written.
    juce::ZipFile::Builder builder;
    // A zip entry's date counts years from 1980: the zero time cannot be written.
    for (const auto& [name, text] : parts)
        builder.addEntry(new juce::MemoryInputStream(text.data(), text.size(), true), 9, name, juce::Time(2024, 0, 1, 0, 0));
    // Emptying the block first drops the previous template, and the stream then writes from the
    // start instead of appending. The stream may hold the block larger than its content while it
    // is open and trims it when it goes, so the block has its true size only once this function
    // has returned.
    servedTemplate.reset();
    juce::MemoryOutputStream out(servedTemplate, false);
    ASSERT_TRUE(builder.writeToStream(out, nullptr));
}

// ---- Reading a written workbook back --------------------------------------------------------

std::map<std::string, std::string> readPackage(const juce::File& file)
{
    // Entries are keyed by name, so the result can be compared part by part without regard to zip
    // order, dates or compression. Two entries of the same name would collapse into one, the later
    // winning.
    std::map<std::string, std::string> entries;
    juce::ZipFile zip(file);
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        std::unique_ptr<juce::InputStream> in(zip.createStreamForEntry(i));
        // Stays empty when the entry cannot be opened. The part then appears with an empty text,
        // which openWorkbook reports as XML that does not parse rather than as a missing part.
        juce::MemoryBlock bytes;
        if (in != nullptr)
            in->readIntoMemoryBlock(bytes);
        entries[zip.getEntry(i)->filename.toStdString()] = bytes.toString().toStdString();
    }
    return entries;
}

// A failure is recorded here with the parser's message and the first 300 bytes of the text, but
// the test carries on, so callers have to check for null before they use the root.
std::unique_ptr<juce::XmlElement> parse(const std::string& text)
{
    juce::XmlDocument document(juce::String::fromUTF8(text.data(), (int) text.size()));
    document.setEmptyTextElementsIgnored(false);
    std::unique_ptr<juce::XmlElement> root = document.getDocumentElement();
    EXPECT_NE(root, nullptr) << document.getLastParseError() << "\n" << text.substr(0, 300);
    return root;
}

// Holds the raw parts next to the decoded shared strings, because some checks need the exact bytes
// and others the text a user would see. The position in sharedStrings is the index that cells
// refer to. A count of -1 means the attribute was absent or the shared strings could not be read.
struct Workbook
{
    std::map<std::string, std::string> entries;
    std::vector<juce::String> sharedStrings;
    int count = -1;
    int uniqueCount = -1;

    /** Every cell of a sheet as displayed: shared strings resolved, numbers as written. */
    std::map<std::string, juce::String> cells(int sheet) const
    {
        std::map<std::string, juce::String> result;
        // The at call throws when the sheet is not in the package, so a wrong sheet number ends
        // the test instead of passing for an empty sheet. A part that does not parse or has no
        // sheet data gives an empty map.
        auto root = parse(entries.at("xl/worksheets/sheet" + std::to_string(sheet) + ".xml"));
        if (root == nullptr)
            return result;
        auto* data = root->getChildByName("sheetData");
        if (data == nullptr)
            return result;
        for (auto* row : data->getChildWithTagNameIterator("row"))
            for (auto* cell : row->getChildWithTagNameIterator("c"))
            {
                const juce::String value = cell->getChildElementAllSubText("v", {});
                juce::String shown = value;
                if (cell->getStringAttribute("t") == "s")
                {
                    // A cell B1 holding <v>2</v> with type "s" comes out as the third shared
                    // string. An index outside the list becomes a visible marker, so a bad
                    // reference shows up as a failed comparison and not as a read past the end. A
                    // cell of another type keeps its number as text.
                    const int index = value.getIntValue();
                    shown = index >= 0 && index < (int) sharedStrings.size() ? sharedStrings[(size_t) index]
                                                                            : juce::String("<bad index>");
                }
                result[cell->getStringAttribute("r").toStdString()] = shown;
            }
        return result;
    }

    // Gives an empty string when the sheet does not parse or has no dimension element, so a
    // comparison with an expected range fails plainly instead of crashing.
    juce::String dimension(int sheet) const
    {
        auto root = parse(entries.at("xl/worksheets/sheet" + std::to_string(sheet) + ".xml"));
        auto* element = root == nullptr ? nullptr : root->getChildByName("dimension");
        return element == nullptr ? juce::String() : element->getStringAttribute("ref");
    }
};

/** Opens the workbook as a spreadsheet program would: every part of the package present,
    every XML part well formed, the shared strings consistent. */
Workbook openWorkbook(const juce::File& file, int sheetCount)
{
    Workbook book;
    EXPECT_TRUE(file.existsAsFile());
    book.entries = readPackage(file);

    // These five parts and the sheets are what a reader must be able to follow from the content
    // types down to the cells. The check names a missing part but goes on, so one run reports
    // everything that is absent.
    std::vector<std::string> required = { "[Content_Types].xml", "_rels/.rels", "xl/workbook.xml",
                                          "xl/_rels/workbook.xml.rels", "xl/sharedStrings.xml" };
    for (int sheet = 1; sheet <= sheetCount; ++sheet)
        required.push_back("xl/worksheets/sheet" + std::to_string(sheet) + ".xml");
    for (const std::string& name : required)
        EXPECT_EQ(book.entries.count(name), 1u) << "missing part " << name;
    // This covers the .rels parts and the content types as well as the sheets, since every part of
    // these packages is XML. A stray file of another kind in the working folder would therefore
    // fail here too.
    for (const auto& [name, text] : book.entries)
        EXPECT_NE(parse(text), nullptr) << "part " << name;

    // Without this return the subscript below would insert an empty entry and so falsify the
    // number of parts that the tests compare.
    if (book.entries.count("xl/sharedStrings.xml") == 0)
        return book;
    auto sst = parse(book.entries["xl/sharedStrings.xml"]);
    if (sst == nullptr)
        return book;
    EXPECT_TRUE(sst->hasTagName("sst"));
    EXPECT_EQ(sst->getStringAttribute("xmlns"), mainNamespace);
    // The default of -1 tells a missing attribute apart from a count of 0. The total count is only
    // stored, as it depends on the rows a test has added, while the unique count can be checked
    // here against the texts actually present.
    book.count = sst->getIntAttribute("count", -1);
    book.uniqueCount = sst->getIntAttribute("uniqueCount", -1);
    for (auto* item : sst->getChildWithTagNameIterator("si"))
        book.sharedStrings.push_back(item->getChildElementAllSubText("t", {}));
    EXPECT_EQ((int) book.sharedStrings.size(), book.uniqueCount);
    return book;
}

/** The lines the writers log while the action runs. */
std::string loggedDuring(const std::function<void()>& action)
{
    // Only one capture of standard output can be active at a time, so an action must not call this
    // function again. The flush before reading moves buffered lines into the capture, as otherwise
    // the end of the log could be missing.
    testing::internal::CaptureStdout();
    action();
    std::cout.flush();
    return testing::internal::GetCapturedStdout();
}

// Points the writers' static state at folders and a lookup of the test's own, and takes it away
// again afterwards. The string list and its counts are not touched here: a prepare resets them, so
// a test that reads them has to prepare first.
class SpreadsheetWriter : public testing::Test
{
protected:
    void SetUp() override
    {
        XSystemSetting::XgetInstance()->m_settingsFolder = settings.path();
        XMSExcelDocWriter::C_templateLookup = &serveTemplate;
        // Without this a template served by an earlier test would still be found, and a test that
        // expects none would pass or fail depending on the order of the run.
        servedTemplate.reset();
    }

    void TearDown() override
    {
        // The lookup goes back to the embedded resources and the settings folder is cleared before
        // the folders themselves are removed, as members are destroyed after TearDown.
        XMSExcelDocWriter::C_templateLookup = &BinaryData::getNamedResource;
        XSystemSetting::XgetInstance()->m_settingsFolder.clear();
    }

    // The order of these members matters: the two environment variables are initialised from the
    // path of home, so home has to be declared first. Destruction runs the other way, so the
    // folder outlives both of them.
    OwnFolder home;
    ScopedEnv homeEnv { "HOME", home.path() };
    ScopedEnv rootEnv { "DRAVIK_ROOT", home.path() };
    OwnFolder settings;
    OwnFolder output;
};
} // namespace

TEST_F(SpreadsheetWriter, CommandListIsAValidWorkbookWithEveryCellInPlace)
{
    serve(commandListTemplate());
    // A stale file in the working folder must not reach the workbook: prepare starts afresh.
    ASSERT_TRUE(settings.child("Commands/stale.txt").create().wasOk());
    // The archive writer appends, so an old workbook at the target must be replaced, not extended.
    const juce::File target = output.child("commands.xlsx");
    ASSERT_TRUE(target.replaceWithText("old workbook"));

    // The ampersand in the project name tests the escaping, and the two empty values test the
    // replacements: the company is expected as "N/A" and the author as "Unknown".
    ASSERT_TRUE(XMSExcel3rdPartyDocWriter::Xprepare3rdPartyTempDocument(templateName, "Commands", "Hall & Stage", "",
                                                                         ""));
    const juce::StringArray rows[] = {
        { "Amp 1", "Gain", "Input", "1", "0", "Level", "Amp1.Gain", "float", "RW", "12", "-80", "1200", "-8000", "0",
          "1" },
        { "Amp 1", "Mute", "Input", "1", "0", "Mute", "Amp1.Mute", "bool", "RW", "1", "0", "1", "0", "1", "0" },
        { "Mixer <main>", "Gain", "Matrix", "2", "3", "Level", "Mix \"A\"", "float", "RW", "12", "-80", "1200",
          "-8000", "0", "1" },
    };
    for (const juce::StringArray& r : rows)
        EXPECT_TRUE(XMSExcel3rdPartyDocWriter::Xadd3rdPartyRow(r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8],
                                                               r[9], r[10], r[11], r[12], r[13], r[14]));
    // From here on the checks use only the file and not the writer's memory, so they cover what
    // was really written to disk.
    ASSERT_TRUE(XMSExcel3rdPartyDocWriter::Xgenerate3rdPartyExcelFile(target.getFullPathName(), "Commands"));

    const Workbook book = openWorkbook(target, 1);
    EXPECT_EQ(book.entries.count("stale.txt"), 0u);
    EXPECT_EQ(book.entries.size(), 6u);
    EXPECT_EQ(book.count, 22 + 3 * 15); // every reference counts, repeated texts too
    // The headings end at row 7, so three added rows move the end of the range to row 10. The
    // writer has to change the dimension along with the data.
    EXPECT_EQ(book.dimension(1), "A1:O10");

    // Fixed texts at the indices the template refers to, empty values replaced.
    ASSERT_GE(book.sharedStrings.size(), 22u);
    EXPECT_EQ(book.sharedStrings[2], "Hall & Stage");
    EXPECT_EQ(book.sharedStrings[3], "N/A");
    EXPECT_EQ(book.sharedStrings[5], "Unknown");
    // User texts reach the shared strings escaped exactly once.
    const std::string& sst = book.entries.at("xl/sharedStrings.xml");
    EXPECT_NE(sst.find("<si><t>Hall &amp; Stage</t></si>"), std::string::npos);
    EXPECT_NE(sst.find("<si><t>Mixer &lt;main&gt;</t></si>"), std::string::npos);
    EXPECT_NE(sst.find("<si><t>Mix &quot;A&quot;</t></si>"), std::string::npos);
    EXPECT_EQ(sst.find("template text"), std::string::npos);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // part begins with the declaration.
    EXPECT_EQ(sst.rfind(xmlDeclaration, 0), 0u);

    std::map<std::string, juce::String> cells = book.cells(1);
    const std::map<std::string, juce::String> fixed = {
        { "A1", "Project: " },   { "B1", "Hall & Stage" }, { "A2", "Company :" },    { "B2", "N/A" },
        { "A3", "Author :" },    { "B3", "Unknown" },      { "A5", "Control Element List:" },
        { "A7", "Device Name" }, { "B7", "Items" },        { "F7", "Parameter" },    { "G7", "Control Name" },
        { "L7", "Max (Raw)" },   { "O7", "Support Increment" },
    };
    for (const auto& [ref, text] : fixed)
        EXPECT_EQ(cells[ref], text) << ref;
    // Row r of the table lands in sheet row 8 + r. For r = 2 and column 3 the reference is D10,
    // which must show "2". The comparison uses the plain texts, so names with angle brackets or
    // quotes must have been decoded back to what was passed in.
    for (int r = 0; r < 3; ++r)
        for (int column = 0; column < 15; ++column)
        {
            const std::string ref = std::string(1, char('A' + column)) + std::to_string(8 + r);
            EXPECT_EQ(cells[ref], rows[r][column]) << ref;
        }
    // Looks the cell up with count because the subscript used above would insert it. Its absence
    // shows that no fourth row follows.
    EXPECT_EQ(cells.count("A11"), 0u);

    // The rows are numbered from 8 and declare their fifteen columns.
    const std::string& sheet = book.entries.at("xl/worksheets/sheet1.xml");
    for (int row = 8; row <= 10; ++row)
        EXPECT_NE(sheet.find("<row r=\"" + std::to_string(row) + "\" spans=\"1:15\" x14ac:dyDescent=\"0.45\">"),
                  std::string::npos);
    EXPECT_NE(sheet.find("<dimension ref=\"A1:O10\"/><sheetViews>"), std::string::npos);

    // Generating again writes the same document again.
    const juce::File second = output.child("again.xlsx");
    // This requires that generating leaves the working folder, the rows and the strings as they
    // were. If the rows were inserted a second time or the counts grew, the parts would differ.
    // The comparison is between unpacked parts, so entry dates in the zip play no role.
    ASSERT_TRUE(XMSExcel3rdPartyDocWriter::Xgenerate3rdPartyExcelFile(second.getFullPathName(), "Commands"));
    EXPECT_EQ(readPackage(second), book.entries);
}

TEST_F(SpreadsheetWriter, CommandListWithoutRowsEndsAtRowSeven)
{
    serve(commandListTemplate());
    ASSERT_TRUE(XMSExcel3rdPartyDocWriter::Xprepare3rdPartyTempDocument(templateName, "Empty", "", "Acme", "Kim"));
    const juce::File target = output.child("empty.xlsx");
    ASSERT_TRUE(XMSExcel3rdPartyDocWriter::Xgenerate3rdPartyExcelFile(target.getFullPathName(), "Empty"));

    const Workbook book = openWorkbook(target, 1);
    // With no rows added the range keeps the value the template had. The 22 references are the
    // fixed texts alone, and since no two of them are equal here, the unique count is 22 as well.
    EXPECT_EQ(book.dimension(1), "A1:O7");
    EXPECT_EQ(book.count, 22);
    EXPECT_EQ(book.uniqueCount, 22);
    std::map<std::string, juce::String> cells = book.cells(1);
    EXPECT_EQ(cells["B1"], ""); // the project text is registered even when empty
    EXPECT_EQ(cells["B2"], "Acme");
    EXPECT_EQ(cells["B3"], "Kim");
    EXPECT_EQ(cells["O7"], "Support Increment");
}

TEST_F(SpreadsheetWriter, BillOfMaterialsFillsBothSheets)
{
    serve(billOfMaterialsTemplate());
    ASSERT_TRUE(XMSExcelBOMDocWriter::XprepareBOMTempDocument(templateName, "Bom", "", "", ""));
    EXPECT_TRUE(XMSExcelBOMDocWriter::XaddBOMEquipmentRow("1", "Stage DSP", "Maker & Co", "DX-8", "Net audio", "Mic 1-4",
                                                          "12"));
    EXPECT_TRUE(XMSExcelBOMDocWriter::XaddBOMEquipmentRow("2", "Lobby DSP", "Maker & Co", "DX-4", "", "Mic 5", "13"));
    // The number is passed as an integer, unlike the texts around it, and becomes a number cell.
    // That is why this row of five cells adds four references to the shared strings, not five.
    EXPECT_TRUE(XMSExcelBOMDocWriter::XaddBOMCableRow(12, "CAT6", "C-12", "15 m", "Stage to rack"));

    const juce::File target = output.child("bom.xlsx");
    ASSERT_TRUE(XMSExcelBOMDocWriter::XgenerateBOMExcelFile(target.getFullPathName(), "Bom"));
    const Workbook book = openWorkbook(target, 2);
    EXPECT_EQ(book.entries.size(), 7u);
    // Each sheet has its own row counter: two equipment rows end at 7 + 2 = 9 and one cable row
    // ends at 7 + 1 = 8, although both kinds go through the same list of strings.
    EXPECT_EQ(book.dimension(1), "A1:G9");
    EXPECT_EQ(book.dimension(2), "A1:E8");
    // 20 fixed texts, 14 from the two equipment rows and 4 from the cable row make 38, the number
    // that the raw text below must carry.
    EXPECT_EQ(book.count, 20 + 2 * 7 + 4);

    // Empty project, company and author each keep an index of their own.
    // (Read raw: the XML parser drops blank-only texts.)
    const std::string& sst = book.entries.at("xl/sharedStrings.xml");
    // The three empty values are stored as one, two and three spaces. Were they the same text,
    // they would share one index and the fixed texts after them would move away from the indices
    // the template refers to.
    EXPECT_NE(sst.find("count=\"38\" uniqueCount=\"" + std::to_string(book.sharedStrings.size())
                       + "\"><si><t>Equipment List</t></si><si><t>Items</t></si>"),
              std::string::npos);
    EXPECT_NE(sst.find("<si><t>Company :</t></si><si><t> </t></si><si><t>  </t></si><si><t>Author :</t></si>"
                       "<si><t>   </t></si><si><t>Device Options</t></si>"),
              std::string::npos)
        << sst;

    std::map<std::string, juce::String> equipment = book.cells(1);
    const std::map<std::string, juce::String> expectedEquipment = {
        { "A1", "Project: " },  { "A2", "Company :" },     { "A3", "Author :" },          { "A5", "Equipment List" },
        { "A7", "Items" },      { "B7", "Device Name" },   { "C7", "Manufacturer" },      { "D7", "Model/Part" },
        { "E7", "Device Options" }, { "F7", "Input Connections" }, { "G7", "Related Cable Item" },
        { "A8", "1" },          { "B8", "Stage DSP" },     { "C8", "Maker & Co" },        { "G8", "12" },
        { "B9", "Lobby DSP" },  { "E9", "" },              { "F9", "Mic 5" },             { "G9", "13" },
    };
    for (const auto& [ref, text] : expectedEquipment)
        EXPECT_EQ(equipment[ref], text) << ref;

    std::map<std::string, juce::String> cables = book.cells(2);
    const std::map<std::string, juce::String> expectedCables = {
        { "A5", "Cable List" }, { "A7", "Cable #" }, { "B7", "Wire Type" }, { "C7", "Cable ID" },
        { "D7", "Cable Length" }, { "E7", "Description" }, { "A8", "12" }, { "B8", "CAT6" }, { "E8", "Stage to rack" },
    };
    for (const auto& [ref, text] : expectedCables)
        EXPECT_EQ(cables[ref], text) << ref;

    // The cable number is a number cell and adds no shared string; the texts that repeat
    // ("12" in the equipment sheet, "Maker & Co") are stored once.
    const std::string& cableSheet = book.entries.at("xl/worksheets/sheet2.xml");
    EXPECT_NE(cableSheet.find("<row r=\"8\" spans=\"1:5\" x14ac:dyDescent=\"0.45\"><c r=\"A8\"><v>12</v></c>"
                              "<c r=\"B8\" t=\"s\">"),
              std::string::npos);
    // The text "12" comes from column G of the first equipment row. The cable number 12 must not
    // add another, and a repeated text must not be stored twice, so exactly one is expected.
    int twelves = 0;
    for (const juce::String& text : book.sharedStrings)
        twelves += text == "12" ? 1 : 0;
    EXPECT_EQ(twelves, 1);
    EXPECT_NE(book.entries.at("xl/worksheets/sheet1.xml").find("<row r=\"8\" spans=\"1:6\" x14ac:dyDescent=\"0.45\">"),
              std::string::npos);
}

TEST_F(SpreadsheetWriter, SharedStringsCountReferencesAndStoreEachTextOnce)
{
    // A prepare resets the strings even when it finds no template.
    XMSExcelDocWriter::XaddStringIndex("left over");
    // The lookup knows only the template name used in this file, so this name gives null and the
    // prepare fails. The list must be empty even so, or the indices below would not start at 0.
    EXPECT_FALSE(XMSExcelDocWriter::XprepareTempDocument("Missing_zip", "Reset"));
    EXPECT_EQ(XMSExcelDocWriter::C_numOfString, 0);
    EXPECT_EQ(XMSExcelDocWriter::C_numUniqueString, 0);

    const std::pair<const char*, int> calls[] = {
        { "alpha", 0 }, { "beta", 1 }, { "alpha", 0 }, { "", 2 }, { "Alpha", 3 }, { "beta", 1 }, { "", 2 },
    };
    // The table gives the index expected at each call. A repeated text returns its first index,
    // "Alpha" differs from "alpha" because case counts, and the empty text is stored like another.
    // Seven calls thus give a total of 7 and 4 unique texts, kept in order of first use.
    for (const auto& [text, index] : calls)
        EXPECT_EQ(XMSExcelDocWriter::XaddStringIndex(text), index) << text;
    EXPECT_EQ(XMSExcelDocWriter::C_numOfString, 7);
    EXPECT_EQ(XMSExcelDocWriter::C_numUniqueString, 4);
    EXPECT_EQ(XMSExcelDocWriter::C_stringArray, juce::StringArray({ "alpha", "beta", "", "Alpha" }));
}

TEST_F(SpreadsheetWriter, ValueEqualToAFixedTextReusesItsIndex)
{
    serve(commandListTemplate());
    // The project text equals the label "Author :", so that label takes index 2 and the
    // fixed texts after it move down by one.
    ASSERT_TRUE(XMSExcel3rdPartyDocWriter::Xprepare3rdPartyTempDocument(templateName, "Same", "Author :", "", ""));
    // All 22 texts are still counted as references, but one of them repeats, which leaves 21
    // stored. "N/A" keeps index 3, the author value moves from 5 to 4 and the last heading from 21
    // to 20.
    EXPECT_EQ(XMSExcelDocWriter::C_numOfString, 22);
    EXPECT_EQ(XMSExcelDocWriter::C_numUniqueString, 21);
    EXPECT_EQ(XMSExcelDocWriter::C_stringArray[3], "N/A");
    EXPECT_EQ(XMSExcelDocWriter::C_stringArray[4], "Unknown");
    EXPECT_EQ(XMSExcelDocWriter::C_stringArray[20], "Support Increment");
}

// The fixed texts are the labels as the tables hold them, in the current language; only what
// the user typed is escaped. A French label carries an apostrophe as it is, and a user text
// that reads like that label is stored escaped and so keeps an index of its own.
TEST_F(SpreadsheetWriter, LabelsGoInAsTheTablesHoldThemAndOnlyUserTextsAreEscaped)
{
    struct LanguageBack
    {
        // The language is static state that later tests share. Resetting it in a destructor also
        // covers the ways out through a failed ASSERT.
        ~LanguageBack() { XLabelText::XsetLanguage(XLANGUAGE_ENGLISH); }
    } languageBack;
    XLabelText::XsetLanguage(XLANGUAGE_FRENCH);
    const juce::String deviceName = XLabelText::XgetLabel(XLABEL_DEVICE_NAME);
    // These two assertions guard the test's own premise: if the labels had no apostrophe, escaped
    // and unescaped forms would be equal and the checks below would prove nothing.
    ASSERT_EQ(deviceName, juce::String::fromUTF8("Nom de l'appareil"));
    const juce::String inputs = XLabelText::XgetLabel(XLABEL_INPUT_CONNECTIONS);
    ASSERT_TRUE(inputs.containsChar('\''));

    serve(commandListTemplate());
    ASSERT_TRUE(XMSExcel3rdPartyDocWriter::Xprepare3rdPartyTempDocument(templateName, "Fr", deviceName, "", ""));
    // The project text and the heading read the same, yet 22 unique texts are expected and not 21,
    // since the project is stored with &apos; and the heading with a plain apostrophe. Index 2
    // holds the first form and index 7 the second.
    EXPECT_EQ(XMSExcelDocWriter::C_numUniqueString, 22);
    EXPECT_EQ(XMSExcelDocWriter::C_stringArray[2], "Nom de l&apos;appareil");
    EXPECT_EQ(XMSExcelDocWriter::C_stringArray[7], deviceName);
    EXPECT_EQ(XMSExcelDocWriter::C_stringArray[21], XLabelText::XgetLabel(XLABEL_SUPPORT_INCREMENT));
    const juce::File commands = output.child("fr.xlsx");
    ASSERT_TRUE(XMSExcel3rdPartyDocWriter::Xgenerate3rdPartyExcelFile(commands.getFullPathName(), "Fr"));
    const Workbook commandBook = openWorkbook(commands, 1);
    EXPECT_NE(commandBook.entries.at("xl/sharedStrings.xml").find("<si><t>Nom de l'appareil</t></si>"),
              std::string::npos);
    std::map<std::string, juce::String> cells = commandBook.cells(1);
    // Once the XML is decoded both cells show the same words, so the difference in storage is
    // invisible to whoever opens the workbook.
    EXPECT_EQ(cells["B1"], deviceName);
    EXPECT_EQ(cells["A7"], deviceName);
    EXPECT_EQ(cells["O7"], XLabelText::XgetLabel(XLABEL_SUPPORT_INCREMENT));

    serve(billOfMaterialsTemplate());
    ASSERT_TRUE(XMSExcelBOMDocWriter::XprepareBOMTempDocument(templateName, "FrBom", "L'Olympia", inputs, ""));
    // The second prepare has dropped the French command list, so the count starts again and ends
    // at the 20 fixed texts. The company equals a heading here, and it too keeps an index of its
    // own through the escaping.
    EXPECT_EQ(XMSExcelDocWriter::C_numUniqueString, 20);
    EXPECT_EQ(XMSExcelDocWriter::C_stringArray[2], deviceName);
    EXPECT_EQ(XMSExcelDocWriter::C_stringArray[5], inputs);
    EXPECT_EQ(XMSExcelDocWriter::C_stringArray[15], "L&apos;Olympia");
    EXPECT_EQ(XMSExcelDocWriter::C_stringArray[16], XXMLUtility::XconvertTextForXML(inputs));
    const juce::File bom = output.child("fr-bom.xlsx");
    ASSERT_TRUE(XMSExcelBOMDocWriter::XgenerateBOMExcelFile(bom.getFullPathName(), "FrBom"));
    cells = openWorkbook(bom, 2).cells(1);
    EXPECT_EQ(cells["B1"], "L'Olympia");
    EXPECT_EQ(cells["B2"], inputs);
    EXPECT_EQ(cells["B7"], deviceName);
    EXPECT_EQ(cells["F7"], inputs);
}

// In every language the fixed texts are the labels themselves, and the workbook they make is
// well formed: no label of the two writers holds a character that a text element must escape.
TEST_F(SpreadsheetWriter, TheFixedTextsOfEveryLanguageMakeAWellFormedWorkbook)
{
    struct LanguageBack
    {
        ~LanguageBack() { XLabelText::XsetLanguage(XLANGUAGE_ENGLISH); }
    } languageBack;
    // Describes one writer so that the same steps can run for both. The template is a function
    // because it is built anew for each language, and prepare and generate are wrapped to hide
    // that the two writers are separate classes. The labels are the fixed texts without the three
    // user values: 19 of 22 for the command list, 17 of 20 for the bill of materials.
    struct Writer
    {
        const char* name;
        Parts (*workbookTemplate)();
        int sheets;
        std::vector<XLabelTextID> labels;
        std::function<bool()> prepare;
        std::function<bool(const juce::String&)> generate;
    };
    const Writer writers[] = {
        { "command list", &commandListTemplate, 1,
          { XLABEL_PROJECT, XLABEL_COMPANY, XLABEL_AUTHOR, XLABEL_CONTROL_ELEMENT_LIST, XLABEL_DEVICE_NAME,
            XLABEL_ITEMS, XLABEL_MODULE, XLABEL_IN_CHANNEL, XLABEL_CHANNEL_BAND, XLABEL_PARAMETER,
            XLABEL_CONTROL_NAME, XLABEL_DATA_TYPE, XLABEL_CAPABILITY, XLABEL_CONTROL_MAX, XLABEL_CONTROL_MIN,
            XLABEL_MAX_RAW, XLABEL_MIN_RAW, XLABEL_SUPPORT_TOGGLE, XLABEL_SUPPORT_INCREMENT },
          [] { return XMSExcel3rdPartyDocWriter::Xprepare3rdPartyTempDocument(templateName, "All", "P", "C", "A"); },
          [](const juce::String& target) { return XMSExcel3rdPartyDocWriter::Xgenerate3rdPartyExcelFile(target, "All"); } },
        { "bill of materials", &billOfMaterialsTemplate, 2,
          { XLABEL_EQUIPMENT_LIST, XLABEL_ITEMS, XLABEL_DEVICE_NAME, XLABEL_MANUFACTURER, XLABEL_MODEL_PART,
            XLABEL_INPUT_CONNECTIONS, XLABEL_RELATED_CABLE_ITEM, XLABEL_CABLE_LIST, XLABEL_CABLE_NUMBER,
            XLABEL_WIRE_TYPE, XLABEL_CABLE_ID, XLABEL_CABLE_LENGTH, XLABEL_DESCRIPTION, XLABEL_PROJECT,
            XLABEL_COMPANY, XLABEL_AUTHOR, XLABEL_DEVICE_OPTIONS },
          [] { return XMSExcelBOMDocWriter::XprepareBOMTempDocument(templateName, "All", "P", "C", "A"); },
          [](const juce::String& target) { return XMSExcelBOMDocWriter::XgenerateBOMExcelFile(target, "All"); } },
    };
    for (int language = 0; language < C_numberOfLanguages; ++language)
        for (const Writer& writer : writers)
        {
            SCOPED_TRACE(std::string(writer.name) + ", language " + std::to_string(language));
            // The language has to be set before the prepare, because that is when the labels are
            // copied into the string list. Changing it later would leave the old texts in the
            // workbook.
            XLabelText::XsetLanguage(static_cast<XLanguage>(language));
            serve(writer.workbookTemplate());
            ASSERT_TRUE(writer.prepare());
            // Finding the label in exactly the form the table returns shows that it was stored
            // without escaping.
            for (XLabelTextID id : writer.labels)
                EXPECT_GE(XMSExcelDocWriter::C_stringArray.indexOf(XLabelText::XgetLabel(id)), 0) << id;

            const juce::File target = output.child("all.xlsx");
            ASSERT_TRUE(writer.generate(target.getFullPathName()));
            const Workbook book = openWorkbook(target, writer.sheets);
            // A fatal check, so that the loop below compares two lists of equal length. A label
            // with a bare ampersand or "<" would already have failed to parse, and one holding an
            // entity such as &amp; would come back changed and fail in the loop.
            ASSERT_EQ(book.sharedStrings.size(), (size_t) XMSExcelDocWriter::C_numUniqueString);
            for (size_t i = 0; i < book.sharedStrings.size(); ++i)
                EXPECT_EQ(book.sharedStrings[i], XMSExcelDocWriter::C_stringArray[(int) i]) << i;
        }
}

TEST_F(SpreadsheetWriter, TextsWithTheSameHashCodeKeepTheirOwnIndex)
{
    // Two different texts whose 64-bit hash codes are equal.
    const juce::String first = juce::String::fromUTF8("B\xc6\x80");  // B, U+0180
    const juce::String second = juce::String::fromUTF8("C\xc4\x9b"); // C, U+011B
    ASSERT_NE(first, second);
    // The hash multiplies by 101 and adds the next character: 66 * 101 + 384 and 67 * 101 + 283
    // both give 7050. The assertion keeps the test meaningful, as without a real collision it
    // would pass for a lookup that trusts the hash alone.
    ASSERT_EQ(first.hashCode64(), second.hashCode64());

    serve(commandListTemplate());
    ASSERT_TRUE(XMSExcel3rdPartyDocWriter::Xprepare3rdPartyTempDocument(templateName, "Hash", "P", "C", "A"));
    // The two texts alternate over columns A to D, so each is looked up again after the other has
    // been stored. A lookup by hash alone would return the first text's index for the second, and
    // B8 and D8 would show the wrong text.
    EXPECT_TRUE(XMSExcel3rdPartyDocWriter::Xadd3rdPartyRow(first, second, first, second, "", "", "", "", "", "", "",
                                                           "", "", "", ""));
    const juce::File target = output.child("hash.xlsx");
    ASSERT_TRUE(XMSExcel3rdPartyDocWriter::Xgenerate3rdPartyExcelFile(target.getFullPathName(), "Hash"));

    std::map<std::string, juce::String> cells = openWorkbook(target, 1).cells(1);
    EXPECT_EQ(cells["A8"], first);
    EXPECT_EQ(cells["B8"], second);
    EXPECT_EQ(cells["C8"], first);
    EXPECT_EQ(cells["D8"], second);
    // Adding a known text returns its existing index, which must be where a plain search by
    // content finds it. These calls also raise the reference count, so they come after the
    // workbook has been generated.
    EXPECT_EQ(XMSExcelDocWriter::C_stringArray.indexOf(first), XMSExcelDocWriter::XaddStringIndex(first));
    EXPECT_EQ(XMSExcelDocWriter::C_stringArray.indexOf(second), XMSExcelDocWriter::XaddStringIndex(second));
}

TEST_F(SpreadsheetWriter, BrokenTemplatesFailThePrepareWithTheirMessage)
{
    // Works on its own copy of the parts and replaces the first match, leaving the caller's
    // template intact. When the text is not found the parts come back unchanged, and the case then
    // fails because the prepare succeeds.
    const auto cut = [](Parts parts, const std::string& sheet, const std::string& from, const std::string& to) {
        std::string& text = parts[sheet];
        const size_t at = text.find(from);
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
        return parts;
    };
    const std::string sheet1 = "xl/worksheets/sheet1.xml";
    const std::string sheet2 = "xl/worksheets/sheet2.xml";
    const std::string commands = "XMSExcel3rdPartyDocWriter::Xprepare3rdPartyTempDocument: ";
    const std::string bom = "XMSExcelBOMDocWriter::XprepareBOMTempDocument: ";

    Parts bomWithoutCableSheet = billOfMaterialsTemplate();
    // The package still declares the second sheet in its workbook and relationships, so only the
    // file itself is absent after unpacking.
    bomWithoutCableSheet.erase(sheet2);
    Parts dataEndBeforeViews = commandListTemplate();
    // Moves the end tag in two steps: one is inserted before the views, then the real one,
    // recognised by the margins after it, is taken out. The tag is still in the file, so a writer
    // that merely looks for it without regard to position would accept this template.
    dataEndBeforeViews[sheet1] = cut(dataEndBeforeViews, sheet1, "<sheetViews>", "</sheetData><sheetViews>")[sheet1];
    dataEndBeforeViews[sheet1] = cut(dataEndBeforeViews, sheet1, "</sheetData><pageMargins", "<pageMargins")[sheet1];

    struct Case
    {
        const char* name;
        bool billOfMaterials;
        Parts parts; // empty: nothing or garbage served
        std::string message;
        bool garbage = false;
    };
    // Each case breaks one thing and leaves the rest whole, so the message shows which check
    // caught it. The ranges are swapped between the sheets on purpose: A1:G7 is right for the
    // equipment sheet but must be refused for the command list and the cable sheet.
    const Case cases[] = {
        { "no template", false, {}, "XMSExcelDocWriter::XprepareTempDocument: Error unzip resource: Workbook_zip" },
        { "not a zip", false, {}, "XMSExcelDocWriter::XprepareTempDocument: Error unzip resource: Workbook_zip",
          true },
        { "no sheet", false, packageParts(0), commands + "Cannot locate sheet file" },
        { "no dimension", false, cut(commandListTemplate(), sheet1, "<dimension ref=\"A1:O7\"/>", ""),
          commands + "Cannot locate sheet dimension" },
        { "dimension of another sheet", false, cut(commandListTemplate(), sheet1, "A1:O7", "A1:G7"),
          commands + "Cannot locate sheet dimension" },
        { "no end of sheet data", false, cut(commandListTemplate(), sheet1, "</sheetData>", ""),
          commands + "Cannot locate sheet data" },
        { "no sheet views", false, cut(commandListTemplate(), sheet1, "<sheetViews>", "<views>"),
          commands + "Cannot locate sheet data" },
        { "sheet data ends before the views", false, dataEndBeforeViews, commands + "Cannot locate sheet data" },
        { "bill without cable sheet", true, bomWithoutCableSheet, bom + "Cannot locate sheet file" },
        { "equipment dimension missing", true, cut(billOfMaterialsTemplate(), sheet1, "A1:G7", "A1:E7"),
          bom + "Cannot locate equipment dimension" },
        { "cable dimension missing", true, cut(billOfMaterialsTemplate(), sheet2, "A1:E7", "A1:G7"),
          bom + "Cannot locate cable dimension" },
        { "cable sheet data missing", true, cut(billOfMaterialsTemplate(), sheet2, "</sheetData>", ""),
          bom + "Cannot locate sheet data" },
    };

    for (const Case& c : cases)
    {
        // Clearing first keeps the previous case's template from being served again. The first
        // case leaves the block empty, and the garbage case puts in 17 bytes that begin like a zip
        // but hold no directory of entries.
        servedTemplate.reset();
        if (c.garbage)
            servedTemplate.append("PK not an archive", 17);
        else if (!c.parts.empty())
            serve(c.parts);

        // Starts as true so that the check for false can only pass through the value the prepare
        // returned. The same pattern is used in the tests below.
        bool result = true;
        const std::string log = loggedDuring([&] {
            result = c.billOfMaterials
                         ? XMSExcelBOMDocWriter::XprepareBOMTempDocument(templateName, "Broken", "p", "c", "a")
                         : XMSExcel3rdPartyDocWriter::Xprepare3rdPartyTempDocument(templateName, "Broken", "p", "c",
                                                                                    "a");
        });
        EXPECT_FALSE(result) << c.name;
        // The leading "* " and the line break pin the message down as a whole line, so a longer
        // message with the same beginning does not count.
        EXPECT_NE(log.find("* " + c.message + "\n"), std::string::npos) << c.name << ": " << log;
    }
}

TEST_F(SpreadsheetWriter, GenerateWithoutThePreparedFolderFailsAndLeavesTheTarget)
{
    // An old workbook is in place because a successful generate replaces its target. The test asks
    // that the folder is checked before that happens, so a failed export does not cost the user
    // the previous file.
    const juce::File target = output.child("keep.xlsx");
    ASSERT_TRUE(target.replaceWithText("previous workbook"));

    struct Case
    {
        bool billOfMaterials;
        std::string message;
    };
    const Case cases[] = {
        { false, "XMSExcel3rdPartyDocWriter::Xgenerate3rdPartyExcelFile: directory does not exists: NotThere" },
        { true, "XMSExcelBOMDocWriter::XgenerateBOMExcelFile: directory does not exists: NotThere" },
    };
    for (const Case& c : cases)
    {
        bool result = true;
        const std::string log = loggedDuring([&] {
            result = c.billOfMaterials
                         ? XMSExcelBOMDocWriter::XgenerateBOMExcelFile(target.getFullPathName(), "NotThere")
                         : XMSExcel3rdPartyDocWriter::Xgenerate3rdPartyExcelFile(target.getFullPathName(), "NotThere");
        });
        EXPECT_FALSE(result);
        EXPECT_NE(log.find("* " + c.message + "\n"), std::string::npos) << log;
        EXPECT_EQ(target.loadFileAsString(), "previous workbook");
        // The failed call must not create the folder it was looking for, or a second attempt would
        // find an empty one and pack it.
        EXPECT_FALSE(settings.child("NotThere").exists());
    }

    // The shared base function is also called directly, since it has a check and a message of its
    // own that the two writers above do not reach in this situation.
    const std::string log = loggedDuring(
        [&] { EXPECT_FALSE(XMSExcelDocWriter::XgenerateExcelFile(target.getFullPathName(), "NotThere")); });
    EXPECT_NE(log.find("* XMSExcelDocWriter::XgenerateExcelFile: directory does not exists: NotThere\n"),
              std::string::npos)
        << log;
}

TEST_F(SpreadsheetWriter, OnlyFolderNamesInsideTheSettingsFolderAreTaken)
{
    // The prepare deletes its folder with everything in it and the generate packs it: neither
    // may ever reach the settings folder itself or anything above it.
    serve(commandListTemplate());
    // Stands for the user's other settings. Its survival with unchanged content shows that no
    // refused name led to the settings folder being emptied.
    const juce::File keep = settings.child("Settings.xml");
    ASSERT_TRUE(keep.replaceWithText("<settings/>"));
    const juce::File target = output.child("out.xlsx");

    // The names are judged by where they lead, not by how they look: "a/.." and "a/b/../.." come
    // back to the settings folder itself, "a/../.." to its parent and "../escaped" to a neighbour.
    // A check for a leading ".." alone would let several of them through.
    for (const char* name : { "", ".", "..", "/", "a/..", "a/b/../..", "a/../..", "../escaped", "./", "a/../../escaped" })
    {
        bool prepared = true;
        const std::string log = loggedDuring([&] {
            prepared = XMSExcel3rdPartyDocWriter::Xprepare3rdPartyTempDocument(templateName, name, "p", "c", "a");
        });
        EXPECT_FALSE(prepared) << "'" << name << "'";
        EXPECT_NE(log.find("* XMSExcelDocWriter::XprepareTempDocument: Invalid temporary folder name: "
                           + std::string(name) + "\n"),
                  std::string::npos)
            << log;
        EXPECT_TRUE(keep.existsAsFile()) << "'" << name << "'";
        // The generate has to refuse these names by itself, because here the folder above does
        // exist and could be packed. The target must not even be created.
        EXPECT_FALSE(XMSExcel3rdPartyDocWriter::Xgenerate3rdPartyExcelFile(target.getFullPathName(), name));
        EXPECT_FALSE(XMSExcelBOMDocWriter::XgenerateBOMExcelFile(target.getFullPathName(), name));
        EXPECT_FALSE(target.exists()) << "'" << name << "'";
    }
    EXPECT_EQ(keep.loadFileAsString(), "<settings/>");
    // Had a template been unpacked despite the refusal, its "xl" folder would lie directly in the
    // settings folder. The next check looks beside it, which works because the output and settings
    // folders have the same parent.
    EXPECT_FALSE(settings.child("xl").exists());
    EXPECT_FALSE(output.file().getParentDirectory().getChildFile("escaped").exists());

    // Any name whose folder lies inside the settings folder is fine, however it is written.
    const std::pair<const char*, const char*> inside[] = {
        { "Export/Commands", "Export/Commands" }, { "./Sheets", "Sheets" },       { "a/../b", "b" },
        { "a/b/../c/", "a/c" },                   { "x//y/./z", "x/y/z" },         { "/Root", "Root" },
    };
    // The first of each pair is passed in and the second is the folder expected: "a/b/../c/" leads
    // to "a/c", and "/Root" is taken below the settings folder, not as an absolute path.
    for (const auto& name : inside)
    {
        SCOPED_TRACE(name.first);
        ASSERT_TRUE(XMSExcel3rdPartyDocWriter::Xprepare3rdPartyTempDocument(templateName, name.first, "", "", ""));
        EXPECT_TRUE(settings.child(juce::String(name.second) + "/xl/worksheets/sheet1.xml").existsAsFile());
        const juce::File written = output.child("inside.xlsx");
        // The rounds share one target, so the old file is removed first. Otherwise the existence
        // check could be met by the workbook of the round before.
        written.deleteFile();
        EXPECT_TRUE(XMSExcel3rdPartyDocWriter::Xgenerate3rdPartyExcelFile(written.getFullPathName(), name.first));
        EXPECT_TRUE(written.existsAsFile());
    }
    EXPECT_EQ(keep.loadFileAsString(), "<settings/>");
}

TEST_F(SpreadsheetWriter, WithoutASettingsFolderTheWorkFolderLiesUnderTheDeviceRoot)
{
    // The daemon never sets up a settings folder: its folder names a place under the device's
    // "/", which on a development machine is DRAVIK_ROOT.
    OwnFolder root;
    ScopedEnv deviceRoot("DRAVIK_ROOT", root.path());
    // Undoes what SetUp did, which makes the writer fall back to the device root. The variable set
    // just above hides the fixture's own value for the rest of this test, so the fallback lands in
    // a folder that may be emptied.
    XSystemSetting::XgetInstance()->m_settingsFolder.clear();
    ASSERT_TRUE(root.child("root/data/keep.bin").create().wasOk());

    serve(commandListTemplate());
    // With no settings folder an empty name would mean the root itself, and the prepare would
    // delete everything below it. The file placed deep inside shows whether that happened.
    EXPECT_FALSE(XMSExcel3rdPartyDocWriter::Xprepare3rdPartyTempDocument(templateName, "", "p", "c", "a"));
    EXPECT_TRUE(root.child("root/data/keep.bin").existsAsFile());

    ASSERT_TRUE(XMSExcel3rdPartyDocWriter::Xprepare3rdPartyTempDocument(templateName, "Sheets", "p", "c", "a"));
    EXPECT_TRUE(root.child("Sheets/xl/worksheets/sheet1.xml").existsAsFile());
    const juce::File target = output.child("device.xlsx");
    ASSERT_TRUE(XMSExcel3rdPartyDocWriter::Xgenerate3rdPartyExcelFile(target.getFullPathName(), "Sheets"));
    // Reading a cell back confirms that the generate resolved the name to the same folder as the
    // prepare, since both have to apply the fallback in the same way.
    EXPECT_EQ(openWorkbook(target, 1).cells(1)["B1"], "p");
}
