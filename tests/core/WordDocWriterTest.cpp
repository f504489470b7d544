/*
 * Compares the word processor XML that the writer produces with exact expected text. Each test
 * passes its writer calls as a function to one helper, which runs them on a file stream and
 * returns the bytes for comparison. The writer calls take just the stream and their values, so the
 * caller's order of calls alone decides how the elements nest. Two tests also parse the result
 * with JUCE, because text that matches piece by piece need not be a well-formed document.
 */
#include "foundation/XMSWordDocWriter.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <unistd.h>


namespace
{
/** Runs the writer calls on a fresh file stream and answers the bytes they wrote. */
std::string written(const std::function<void(juce::FileOutputStream&)>& write)
{
    dravik::test::TempFolder temp;
    const juce::File file = temp.child("report.xml");
    {
        // The inner scope destroys the stream, and so closes the file, before it is read back
        // below.
        std::unique_ptr<juce::FileOutputStream> stream(file.createOutputStream());
        // EXPECT with a separate return, because the ASSERT macros return without a value and do
        // not compile in a function that answers a string.
        EXPECT_NE(stream, nullptr);
        if (stream == nullptr)
            return {};
        write(*stream);
        stream->flush();
    }
    return dravik::test::readText(file);
}
} // namespace

TEST(WordDocWriter, WholeDocumentIsExactAndWellFormed)
{
    // Each begin call needs its end call, innermost first: the table must be closed before the
    // document, or the tags would cross and the parse below would fail.
    const std::string text = written([](juce::FileOutputStream& s) {
        XMSWordDocWriter::XbeginDoc(s, "Site Report", "J. Doe");
        XMSWordDocWriter::XwriteTitle(s, 28, "Equipment");
        XMSWordDocWriter::XwriteEmptyLine(s);
        XMSWordDocWriter::XwriteBeginTable(s, 2);
        XMSWordDocWriter::XwriteTableRow(s, juce::StringArray{ "Name", "Ip" }, 20, true, true, true, 4, 8);
        XMSWordDocWriter::XwriteTableRow(s, juce::StringArray{ "Amp 1", "10.0.0.2" }, 20, false, false, false, 0, 0);
        XMSWordDocWriter::XwriteEndTable(s);
        XMSWordDocWriter::XendDoc(s);
    });

    // Details worth knowing before changing the writer: a title gets a space after its text and a
    // table cell does not, and sizes appear exactly as passed. In the first row the side border of
    // 4 goes left on "Name" and right on "Ip", while top and bottom of 8 go on both. The second
    // row asks for no borders and has no w:pPr at all.
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<?mso-application progid=\"Word.Document\"?>\n"
        "<w:wordDocument xmlns:w=\"http://schemas.microsoft.com/office/word/2003/wordml\" "
        "xmlns:o=\"urn:schemas-microsoft-com:office:office\">\n"
        "<o:DocumentProperties>\n"
        "<o:Title>Site Report</o:Title>\n"
        "<o:Author>J. Doe</o:Author>\n"
        "</o:DocumentProperties>\n"
        "<w:fonts></w:fonts>\n"
        "<w:styles></w:styles>\n"
        "<w:docPr></w:docPr>\n"
        "<w:body>\n"
        "<w:p> <w:r> <w:rPr> <w:b /> <w:sz w:val=\"28\" /> </w:rPr> <w:t>Equipment </w:t> </w:r> </w:p>\n"
        "<w:p> </w:p>\n"
        "<w:tbl>\n"
        "  <w:tblPr> <w:tblStyle w:val=\"TableGrid\" /> <w:tblW w:w=\"5000\" w:type=\"pct\" /> </w:tblPr>\n"
        "  <w:tblGrid>\n"
        "    <w:gridCol />\n"
        "    <w:gridCol />\n"
        "  </w:tblGrid>\n"
        "  <w:tr>\n"
        "    <w:tc> <w:p> <w:pPr> <w:pBdr> <w:top w:val=\"single\" w:sz=\"8\" /> "
        "<w:left w:val=\"single\" w:sz=\"4\" /> <w:bottom w:val=\"single\" w:sz=\"8\" /> </w:pBdr> </w:pPr> "
        "<w:r> <w:rPr> <w:b /> <w:sz w:val=\"20\" /> </w:rPr> <w:t>Name</w:t> </w:r> </w:p> </w:tc>\n"
        "    <w:tc> <w:p> <w:pPr> <w:pBdr> <w:top w:val=\"single\" w:sz=\"8\" /> "
        "<w:bottom w:val=\"single\" w:sz=\"8\" /> <w:right w:val=\"single\" w:sz=\"4\" /> </w:pBdr> </w:pPr> "
        "<w:r> <w:rPr> <w:b /> <w:sz w:val=\"20\" /> </w:rPr> <w:t>Ip</w:t> </w:r> </w:p> </w:tc>\n"
        "</w:tr>\n"
        "  <w:tr>\n"
        "    <w:tc> <w:p> <w:r> <w:rPr> <w:sz w:val=\"20\" /> </w:rPr> <w:t>Amp 1</w:t> </w:r> </w:p> </w:tc>\n"
        "    <w:tc> <w:p> <w:r> <w:rPr> <w:sz w:val=\"20\" /> </w:rPr> <w:t>10.0.0.2</w:t> </w:r> </w:p> </w:tc>\n"
        "</w:tr>\n"
        "</w:tbl>\n"
        "</w:body>\n"
        "</w:wordDocument>\n";
    EXPECT_EQ(text, expected);

    // The document parses as XML and the properties sit where a reader looks for them.
    juce::XmlDocument document(juce::String::fromUTF8(text.data(), (int) text.size()));
    std::unique_ptr<juce::XmlElement> root = document.getDocumentElement();
    // A null root means the parse failed, and the parser's own message then tells where. ASSERT
    // stops the test before root is used.
    ASSERT_NE(root, nullptr) << document.getLastParseError();
    EXPECT_TRUE(root->hasTagName("w:wordDocument"));
    EXPECT_EQ(root->getStringAttribute("xmlns:o"), "urn:schemas-microsoft-com:office:office");
    // JUCE keeps the prefix as part of the tag name, so elements are looked up as "o:..." and
    // "w:...". The pointers found here belong to root and are valid only while it lives.
    auto* properties = root->getChildByName("o:DocumentProperties");
    ASSERT_NE(properties, nullptr);
    EXPECT_EQ(properties->getChildElementAllSubText("o:Title", {}), "Site Report");
    EXPECT_EQ(properties->getChildElementAllSubText("o:Author", {}), "J. Doe");
    auto* body = root->getChildByName("w:body");
    ASSERT_NE(body, nullptr);
    auto* table = body->getChildByName("w:tbl");
    ASSERT_NE(table, nullptr);
    int rows = 0;
    for (auto* row : table->getChildWithTagNameIterator("w:tr"))
    {
        // Two cells per row, matching the two grid columns announced by XwriteBeginTable.
        EXPECT_EQ(row->getNumChildElements(), 2);
        ++rows;
    }
    EXPECT_EQ(rows, 2);
}

TEST(WordDocWriter, NonAsciiTextIsWrittenAsUtf8)
{
    // One character of two bytes and three of two or three more follow the ASCII letters; the file
    // must hold the same bytes that were decoded here, neither a local code page nor numeric
    // entities.
    const juce::String title = juce::String::fromUTF8("D\xc3\xa9mo \xe8\xae\xbe\xe5\xa4\x87");
    const std::string text = written([&](juce::FileOutputStream& s) { XMSWordDocWriter::XwriteTitle(s, 24, title); });
    EXPECT_EQ(text, "<w:p> <w:r> <w:rPr> <w:b /> <w:sz w:val=\"24\" /> </w:rPr> <w:t>D\xc3\xa9mo "
                    "\xe8\xae\xbe\xe5\xa4\x87 </w:t> </w:r> </w:p>\n");
}

TEST(WordDocWriter, BoxedTitleFramesFourSidesAndWritesItsTabs)
{
    struct Case
    {
        int tabs;
        const char* tabText;
    };
    // A count of zero or below writes no tabs and is no error, so -3 gives the same text as 0.
    const Case cases[] = { { 2, "<w:tab/> <w:tab/> " }, { 1, "<w:tab/> " }, { 0, "" }, { -3, "" } };
    for (const Case& c : cases)
    {
        const std::string text = written(
            [&](juce::FileOutputStream& s) { XMSWordDocWriter::XwriteBoxedTitle(s, 32, c.tabs, "1F3F7F", "Zone A"); });
        // The frame's size of 24 and space of 1 are fixed and independent of the text size of 32.
        // The colour is inserted as passed, without a leading hash sign, and the tabs stand inside
        // the run just before its text.
        const std::string expected =
            std::string("<w:p> <w:pPr> <w:pBdr>\n"
                        "    <w:top w:val=\"single\" w:sz=\"24\" w:space=\"1\" w:color=\"1F3F7F\" />\n"
                        "    <w:left w:val=\"single\" w:sz=\"24\" w:space=\"1\" w:color=\"1F3F7F\" />\n"
                        "    <w:bottom w:val=\"single\" w:sz=\"24\" w:space=\"1\" w:color=\"1F3F7F\" />\n"
                        "    <w:right w:val=\"single\" w:sz=\"24\" w:space=\"1\" w:color=\"1F3F7F\" />\n"
                        "     </w:pBdr> </w:pPr>\n"
                        "<w:r> <w:rPr> <w:b /> <w:sz w:val=\"32\" /> </w:rPr> ")
            + c.tabText + "<w:t>Zone A </w:t> </w:r>\n</w:p>\n";
        EXPECT_EQ(text, expected) << "tab count " << c.tabs;
    }
}

TEST(WordDocWriter, TableRowBordersFollowFlagsAndPosition)
{
    const std::string plainRun = "<w:r> <w:rPr> <w:sz w:val=\"18\" /> </w:rPr> <w:t>";
    // Builds the expected line for one cell. Without borders the whole w:pPr wrapper is left out,
    // not written empty.
    auto cell = [&](const std::string& borders, const std::string& text) {
        std::string line = "    <w:tc> <w:p> ";
        if (!borders.empty())
            line += "<w:pPr> <w:pBdr> " + borders + "</w:pBdr> </w:pPr> ";
        return line + plainRun + text + "</w:t> </w:r> </w:p> </w:tc>\n";
    };
    // The pieces are joined in the order top, left, bottom, right, which the exact comparison
    // makes part of the contract.
    const std::string top8 = "<w:top w:val=\"single\" w:sz=\"8\" /> ";
    const std::string bottom8 = "<w:bottom w:val=\"single\" w:sz=\"8\" /> ";
    const std::string left4 = "<w:left w:val=\"single\" w:sz=\"4\" /> ";
    const std::string right4 = "<w:right w:val=\"single\" w:sz=\"4\" /> ";

    // The body holds the cells alone; the row tags are added at the comparison.
    struct Case
    {
        const char* name;
        juce::StringArray cells;
        bool top, bottom;
        int side, topBottom;
        std::string body;
    };
    // Top and bottom borders have a flag each and share one size. Side borders have no flag: a
    // size above zero draws them, left on the first cell and right on the last. With three cells
    // and size 4, "a" gets the left, "b" none and "c" the right, while a single cell is both first
    // and last and gets both.
    const Case cases[] = {
        { "no borders", { "a", "b", "c" }, false, false, 0, 0, cell("", "a") + cell("", "b") + cell("", "c") },
        { "side borders on the outer cells only", { "a", "b", "c" }, false, false, 4, 0,
          cell(left4, "a") + cell("", "b") + cell(right4, "c") },
        { "top border on every cell", { "a", "b", "c" }, true, false, 0, 8,
          cell(top8, "a") + cell(top8, "b") + cell(top8, "c") },
        { "bottom border on every cell", { "a", "b" }, false, true, 0, 8, cell(bottom8, "a") + cell(bottom8, "b") },
        { "one cell gets both sides", { "only" }, false, false, 4, 0, cell(left4 + right4, "only") },
        { "all four in order top left bottom right", { "x" }, true, true, 4, 8,
          cell(top8 + left4 + bottom8 + right4, "x") },
        { "negative side size draws no side border", { "a", "b" }, false, false, -1, 0, cell("", "a") + cell("", "b") },
        { "no cells", {}, true, true, 4, 8, "" },
    };
    for (const Case& c : cases)
    {
        const std::string text = written([&](juce::FileOutputStream& s) {
            XMSWordDocWriter::XwriteTableRow(s, c.cells, 18, false, c.top, c.bottom, c.side, c.topBottom);
        });
        // With no cells the body is empty, yet the row is still opened and closed.
        EXPECT_EQ(text, "  <w:tr>\n" + c.body + "</w:tr>\n") << c.name;
    }
}

TEST(WordDocWriter, TableGridHasOneColumnPerCount)
{
    const std::string head = "<w:tbl>\n  <w:tblPr> <w:tblStyle w:val=\"TableGrid\" /> <w:tblW w:w=\"5000\" "
                             "w:type=\"pct\" /> </w:tblPr>\n  <w:tblGrid>\n";
    // Zero and negative counts give an empty grid; the table properties and the grid tags around
    // it stay.
    const std::pair<int, std::string> cases[] = {
        { 0, "" }, { -2, "" }, { 3, "    <w:gridCol />\n    <w:gridCol />\n    <w:gridCol />\n" } };
    for (const auto& [count, columns] : cases)
    {
        const std::string text = written([&](juce::FileOutputStream& s) { XMSWordDocWriter::XwriteBeginTable(s, count); });
        EXPECT_EQ(text, head + columns + "  </w:tblGrid>\n") << "count " << count;
    }
}

TEST(WordDocWriter, UserTextsAreEscapedAndTheDocumentStillParses)
{
    // Holds all five characters for which XML predefines an entity, so a missed one shows up in
    // the comparison.
    const juce::String nasty = "R&D <Hall> \"A\" 'B'";
    const std::string text = written([&](juce::FileOutputStream& s) {
        XMSWordDocWriter::XbeginDoc(s, nasty, "<unknown>");
        XMSWordDocWriter::XwriteTitle(s, 24, nasty);
        XMSWordDocWriter::XwriteBoxedTitle(s, 24, 1, "000000", nasty);
        XMSWordDocWriter::XwriteBeginTable(s, 2);
        XMSWordDocWriter::XwriteTableRow(s, juce::StringArray { nasty, "plain" }, 20, false, false, false, 0, 0);
        XMSWordDocWriter::XwriteEndTable(s);
        XMSWordDocWriter::XendDoc(s);
    });
    EXPECT_NE(text.find("<o:Title>R&amp;D &lt;Hall&gt; &quot;A&quot; &apos;B&apos;</o:Title>\n"), std::string::npos) << text;
    EXPECT_NE(text.find("<o:Author>&lt;unknown&gt;</o:Author>\n"), std::string::npos) << text;

    // A raw ampersand or angle bracket in any of the texts would break the parse and give null
    // here.
    std::unique_ptr<juce::XmlElement> root = juce::XmlDocument::parse(juce::String::fromUTF8(text.c_str()));
    ASSERT_NE(root, nullptr);
    // Every text run shows the name exactly as the user typed it.
    int found = 0;
    // A std::function, since a lambda held in an auto variable cannot call itself by name. The
    // trim removes the space that the title calls put after their text.
    std::function<void(const juce::XmlElement&)> walk = [&](const juce::XmlElement& e) {
        if (e.getTagName() == "w:t" && e.getAllSubText().trim() == nasty)
            ++found;
        for (auto* child : e.getChildIterator())
            walk(*child);
    };
    walk(*root);
    // The title, the boxed title and the first cell. The document property has another tag and is
    // not counted, and the cell "plain" does not match.
    EXPECT_EQ(found, 3);
}

TEST(WordDocWriter, AppendedMarkupIsWrittenAsGiven)
{
    // Unlike the calls above, this one does not escape, so a bare ampersand reaches the file. Text
    // typed by a user has to be escaped before it is passed here.
    const std::string text = written([](juce::FileOutputStream& s) { XMSWordDocWriter::XappendText(s, "<w:br/> & more"); });
    EXPECT_EQ(text, "<w:br/> & more");
}
