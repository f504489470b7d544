// The checked parse of a document: one libxml2 pass that checks it and builds the tree, which
// must be the very tree JUCE's parser makes of the same text.
#include "foundation/XXMLTreeReader.h"
#include "foundation/XXMLUtility.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using dravik::test::TempFolder;
using dravik::test::writeText;

namespace
{
/** JUCE's parser on the text as the checked parse reads it: UTF-8, a leading byte-order mark
    dropped. Its error (or "no element") when it gives no element. */
std::unique_ptr<juce::XmlElement> parsedByJuce(std::string bytes, juce::String& error)
{
    // compare stops at the end of the string, so text shorter than three bytes, even empty text,
    // just fails to match and nothing is erased.
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        bytes.erase(0, 3);
    // The length is passed along because the bytes come from a std::string; fromUTF8 takes an int,
    // which the largest text used here, about eleven million bytes, fits easily.
    juce::XmlDocument document(juce::String::fromUTF8(bytes.data(), static_cast<int>(bytes.size())));
    auto root = document.getDocumentElement();
    // A parsed root gives the empty string, so callers can compare this error directly with the
    // one from the checked parse. "no element" covers a null root for which JUCE recorded no
    // error.
    error = root != nullptr ? juce::String() : document.getLastParseError().isNotEmpty() ? document.getLastParseError() : juce::String("no element");
    return root;
}

// Makes line ends and tabs visible in failure messages; otherwise a line feed that became a blank
// would be hard to tell from the right value.
std::string show(const juce::String& text)
{
    return text.replace("\n", "\\n").replace("\r", "\\r").replace("\t", "\\t").toStdString();
}

/** Tag names, attribute names, values and order, text elements and children in order. */
::testing::AssertionResult sameTree(const juce::XmlElement* got, const juce::XmlElement* want, const std::string& path = "/")
{
    // Two null trees count as equal, so a document that neither parser accepts passes here. This
    // has to come first, as everything below dereferences both pointers.
    if (got == nullptr || want == nullptr)
    {
        if (got == want)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << path << ": " << (got == nullptr ? "no tree" : "a tree where JUCE gives none");
    }
    // Once both sides are known to be of the same kind, testing want alone is enough to choose
    // between comparing text and comparing tags.
    if (got->isTextElement() != want->isTextElement())
        return ::testing::AssertionFailure() << path << ": text element on one side only";
    if (want->isTextElement())
    {
        if (got->getText() != want->getText())
            return ::testing::AssertionFailure() << path << ": text \"" << show(got->getText()) << "\", JUCE \"" << show(want->getText()) << "\"";
        return ::testing::AssertionSuccess();
    }
    // The path is built from JUCE's tag names, so a failure names the place in the wanted tree
    // even when the tag itself is what differs.
    const std::string here = path + want->getTagName().toStdString();
    if (got->getTagName() != want->getTagName())
        return ::testing::AssertionFailure() << here << ": tag " << got->getTagName().toStdString();
    // Equal counts keep the index below in range on both sides; an extra attribute in got would
    // otherwise go unnoticed, as the loop runs to want's count.
    if (got->getNumAttributes() != want->getNumAttributes())
        return ::testing::AssertionFailure() << here << ": " << got->getNumAttributes() << " attributes, JUCE " << want->getNumAttributes();
    // Attributes are compared index by index, so the same set in another order fails.
    for (int i = 0; i < want->getNumAttributes(); ++i)
    {
        if (got->getAttributeName(i) != want->getAttributeName(i) || got->getAttributeValue(i) != want->getAttributeValue(i))
            return ::testing::AssertionFailure() << here << ": attribute " << i << " " << got->getAttributeName(i).toStdString() << "=\""
                                                 << show(got->getAttributeValue(i)) << "\", JUCE " << want->getAttributeName(i).toStdString()
                                                 << "=\"" << show(want->getAttributeValue(i)) << "\"";
    }
    // The loop below tests only got's child for null and steps wantChild blindly. Equal counts are
    // what keep wantChild from being null inside the body.
    if (got->getNumChildElements() != want->getNumChildElements())
        return ::testing::AssertionFailure() << here << ": " << got->getNumChildElements() << " children, JUCE " << want->getNumChildElements();
    const juce::XmlElement* wantChild = want->getFirstChildElement();
    int index = 0;
    for (const juce::XmlElement* child = got->getFirstChildElement(); child != nullptr; child = child->getNextElement(), wantChild = wantChild->getNextElement())
    {
        // Each level adds its child index: the second child b of the root a is reported as
        // "/a[1]/b". Text elements take an index too, as they are children like any other.
        auto same = sameTree(child, wantChild, here + "[" + std::to_string(index++) + "]/");
        if (!same)
            return same;
    }
    // JUCE's own comparison as a cross-check on the walk above; false means that the order of
    // attributes counts. It runs again at each level over the whole subtree, so deep trees cost
    // more than one visit per element.
    if (!got->isEquivalentTo(want, false))
        return ::testing::AssertionFailure() << here << ": not equivalent";
    return ::testing::AssertionSuccess();
}

// A count of zero or less gives the empty string.
std::string repeated(const std::string& text, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

// Closing tags are put in front of the earlier ones, so they mirror the opening tags: nested(2)
// gives <e0 level="0"><e1 level="1"></e1></e0>. Each level has its own name and number, so an
// element attached at the wrong depth shows up.
std::string nested(int depth)
{
    std::string open, close;
    for (int i = 0; i < depth; ++i)
    {
        open += "<e" + std::to_string(i) + " level=\"" + std::to_string(i) + "\">";
        close = "</e" + std::to_string(i) + ">" + close;
    }
    return open + close;
}

// The running number n makes a lost or swapped child visible, and the indentation puts blanks and
// a line feed between neighbours. Item 0 reads odd="FALSE", item 1 odd="TRUE".
std::string manyChildren(int count)
{
    std::string text = "<list>\n";
    for (int i = 0; i < count; ++i)
        text += "  <item n=\"" + std::to_string(i) + "\" odd=\"" + (i % 2 ? "TRUE" : "FALSE") + "\"/>\n";
    return text + "</list>";
}

// Numbers run downwards, so a parser that sorted attributes or reversed them would be caught:
// manyAttributes(3) gives <a A3="21" A2="14" A1="7"/>. The text, if given, goes in front of the
// number in each value and must already be escaped for XML.
std::string manyAttributes(int count, const std::string& tag = "a", const std::string& text = "")
{
    std::string element = "<" + tag;
    for (int i = count; i > 0; --i)
        element += " A" + std::to_string(i) + "=\"" + text + std::to_string(i * 7) + "\"";
    return element + "/>";
}

// One input of the tree comparison. The flag does not say whether the document is accepted, since
// all of them must be; it says which parser has to supply the tree.
struct Document
{
    const char* name;
    std::string bytes;
    bool builtInThePass; // false where the tree is left to JUCE's parser
};

// Defined ahead of the table because the table's entries copy it while they are initialized, and
// objects of one file are initialized in the order of their definitions.
const std::string C_declaration = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n";

// Literals such as "\x9F" "e" are split on purpose: a hexadecimal escape takes in every hex digit
// that follows, so an e written directly after it would become part of the escape.
const Document C_documents[] = {
    { "entities and character references in values",
      "<a x=\"&amp;&lt;&gt;&quot;&apos;\" y=\"&#65;&#x42;&#x10FFFF;&#0000000065;\" z=\"Tom &amp; Jerry &amp;amp; &#38;#38;\"/>", true },
    { "character references of blanks in values", "<a v=\"one&#10;two&#13;&#9;three&#32;four&#xD;&#xA;\"/>", true },
    { "UTF-8 values", "<a v=\"Gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xB5\" w=\"\xC3\xA9&amp;\xC3\xA8\"><b v=\"\xE2\x82\xAC\"/></a>", true },
    { "UTF-8 names", "<Gr\xC3\xB6\xC3\x9F" "e Wert=\"1\"><K\xC3\xA4se/></Gr\xC3\xB6\xC3\x9F" "e>", false },
    { "UTF-8 attribute name", "<a \xC3\xA4=\"1\"/>", false },
    { "empty elements and values", "<a><b/><c></c><d x=\"\" y=''/><e\n/></a>", true },
    { "deep nesting", nested(200), true },
    { "thousands of children in order", manyChildren(5000), true },
    { "many attributes in order", manyAttributes(40), true },
    // Past a few hundred, the element is made by JUCE's parser from the tag's bytes.
    { "hundreds of attributes in order", "<a>" + repeated(manyAttributes(300, "b"), 3) + manyAttributes(2, "c") + "</a>", true },
    { "as many attributes as taken, in order", manyAttributes(1024), true },
    { "hundreds of attributes with references and quotes", manyAttributes(300, "a", "&amp;&lt;&#65;&#x42;&quot;' >"), true },

    { "blanks, tabs and line ends between elements", "<a>\r\n\t<b/>\r\n  \t<c>\n\n</c>\r<d/>   </a>\n", true },
    { "line ends and tabs between attributes", "<a\n  x=\"1\"\r\n\ty='2'\n   z = \"3\"\n/>", true },
    { "quotes of the other kind and > inside values", "<a x='say \"hi\"' y=\"it's\" z=\"a>b\" w=\"&quot;'&apos;\"/>", true },
    { "declaration, comments and processing instructions", C_declaration + "<!-- before --><?pi data?>\n<a><!-- in --><?p q?>\n  <b/> <!-- x --> <?r?>\n</a>\n<!-- after --><?z?>\n", true },
    { "byte-order mark", "\xEF\xBB\xBF" + C_declaration + "<a x=\"1\"/>", true },
    { "names with digits, dots, dashes and underscores", "<a.b-c_d X_1=\"1\" y.z=\"2\" q-r=\"3\"><_e/></a.b-c_d>", true },
    { "text only of character references of blanks", "<a>&#10;&#32;<b/>&#x9;</a>", true },
    // Where the two parsers would differ, the tree is JUCE's.
    { "raw line feed in a value", "<a v=\"one\ntwo\" w=\"x\"/>", false },
    { "raw tab in a value", "<a v=\"one\ttwo\"/>", false },
    { "raw carriage return and line feed in a value", "<a v='one\r\ntwo'/>", false },
    { "raw line feed in a value of a deeper element", "<a><b/><c v=\"x\"><d v=\"first\nsecond\"/></c></a>", false },
    { "text element", "<a>hello &amp; bye</a>", false },
    { "text around children", "<a> x <b/> y <!-- c --> z </a>", false },
    { "text with line ends", "<a>one\r\ntwo\rthree</a>", false },
    { "CDATA", "<a><![CDATA[<x>]]></a>", false },
    { "empty CDATA", "<a><![CDATA[]]></a>", false },
    { "namespace prefixes", "<p:a xmlns:p=\"urn:p\" p:x=\"1\" y=\"2\"><p:b/></p:a>", false },
    { "default namespace", "<a x=\"1\" xmlns=\"urn:d\" y=\"2\"/>", false },
    { "undeclared prefix", "<a><p:b x=\"1\"/></a>", false },
    { "empty namespace of a prefix", "<a xmlns:p=\"\" x=\"1\"/>", false },
    { "other declared encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a x=\"1\"/>", false },
    { "hexadecimal reference longer than JUCE reads", "<a v=\"&#x0000000041;\"/>", false },
    { "decimal reference longer than JUCE reads", "<a>&#00000000000010;<b/></a>", false },
    // JUCE skips a document type declaration by counting angle brackets, not by its grammar.
    { "document type declaration", "<!DOCTYPE a><a x=\"1\"><b/></a>", false },
    { "document type declaration with a plain entity", "<!DOCTYPE a [<!ENTITY e \"one\">]><a x=\"&e;\" y=\"2\"/>", false },
    { "document type declaration with a > in a default", "<!DOCTYPE a [<!ATTLIST a d CDATA \"x>y\">]><a x=\"1\"/>", false },
};
} // namespace

// Each document is read twice, through the file entry point, which must always yield JUCE's tree,
// and through the pass alone, which may decline to build one.
TEST(XmlTreeReader, TreeIsJucesTreeOfTheSameText)
{
    TempFolder folder;
    const juce::File file = folder.child("doc.xml");
    for (const Document& document : C_documents)
    {
        SCOPED_TRACE(document.name);
        ASSERT_TRUE(writeText(file, document.bytes));
        juce::String juceError;
        const auto wanted = parsedByJuce(document.bytes, juceError);

        // Starts with a stale text, so a successful parse that forgot to clear the error would
        // fail the comparison with JUCE's empty one.
        juce::String error = "old";
        // The limit is 16,777,216 bytes, far above the largest document in the table, so size
        // never decides the outcome here.
        const auto parsed = XXMLUtility::XparseXMLFile(file, 1 << 24, error);
        EXPECT_TRUE(sameTree(parsed.get(), wanted.get()));
        EXPECT_EQ(error, juceError);

        // The pass alone builds its tree only where it is the same as JUCE's.
        std::unique_ptr<juce::XmlElement> built;
        // The return value and the tree are separate answers: true with a null tree means that the
        // document is accepted but its tree is left to JUCE's parser.
        ASSERT_TRUE(XXMLTreeReader::XcheckDocument(document.bytes.data(), document.bytes.size(), error, &built)) << error;
        // Checked in both directions: building a tree that should be left to JUCE fails, and so
        // does needlessly giving up a tree that the pass could build.
        EXPECT_EQ(built != nullptr, document.builtInThePass);
        if (built != nullptr)
            EXPECT_TRUE(sameTree(built.get(), wanted.get()));
    }
}

TEST(XmlTreeReader, LineFeedsOfAStoredTextStayWhereThePassWouldMakeThemBlanks)
{
    // The system's writers escape only & " ' < >: a multi-line description is stored with raw
    // line feeds, which libxml2 reports as blanks. Taking the pass's tree here would lose them.
    TempFolder folder;
    const juce::File file = folder.child("Described.xml");
    // Holds a raw line feed, a raw tab, an ampersand and double quotes, so both the characters the
    // writer escapes and those it leaves alone have to survive the round trip.
    const juce::String description = "First line\nsecond line\ttabbed & \"quoted\"";
    {
        // The inner block ends the stream's life before the file is parsed; its destructor writes
        // out what is still buffered, and without that the parse could see a truncated document.
        juce::FileOutputStream stream(file);
        ASSERT_TRUE(XXMLUtility::XwriteXMLHeader(&stream, ORVANE_XML_TYPE_SYSTEM));
        ASSERT_TRUE(XXMLUtility::XappendElementStart(&stream, "DEVICE"));
        // The caller supplies the blank, the name, the equals sign and the opening quote. The
        // closing quote comes from the call itself, as the next text written is the bare ">".
        ASSERT_TRUE(XXMLUtility::XappendTextAttribute(&stream, " DESC=\"", description));
        ASSERT_TRUE(XXMLUtility::XappendText(&stream, ">") && XXMLUtility::XappendElementEnd(&stream, "DEVICE"));
        ASSERT_TRUE(XXMLUtility::XwriteXMLFooter(&stream));
    }

    // The counter is shared by whatever ran earlier in the process, so only differences from this
    // value mean anything.
    const juce::int64 before = XXMLTreeReader::XtreesBuilt();
    juce::String error;
    const auto root = XXMLUtility::XparseXMLFile(file, 1 << 20, error);
    ASSERT_NE(root, nullptr) << error;
    ASSERT_NE(root->getChildByName("DEVICE"), nullptr);
    EXPECT_EQ(root->getChildByName("DEVICE")->getStringAttribute("DESC"), description);
    // An unchanged count shows that the tree came from JUCE's parser; the right description alone
    // would not tell which parser supplied it.
    EXPECT_EQ(XXMLTreeReader::XtreesBuilt(), before);

    // The same document with a one-line description is read in the one pass.
    const juce::String oneLine = "First line & \"quoted\" <x>";
    {
        // A juce::FileOutputStream on an existing file starts at its end, so without the deletion
        // the second document would be appended to the first.
        file.deleteFile();
        juce::FileOutputStream stream(file);
        ASSERT_TRUE(XXMLUtility::XwriteXMLHeader(&stream, ORVANE_XML_TYPE_SYSTEM));
        ASSERT_TRUE(XXMLUtility::XappendElementStart(&stream, "DEVICE"));
        ASSERT_TRUE(XXMLUtility::XappendTextAttribute(&stream, " DESC=\"", oneLine));
        ASSERT_TRUE(XXMLUtility::XappendText(&stream, ">") && XXMLUtility::XappendElementEnd(&stream, "DEVICE"));
        ASSERT_TRUE(XXMLUtility::XwriteXMLFooter(&stream));
    }
    const auto again = XXMLUtility::XparseXMLFile(file, 1 << 20, error);
    ASSERT_NE(again, nullptr) << error;
    EXPECT_EQ(again->getChildByName("DEVICE")->getStringAttribute("DESC"), oneLine);
    // Exactly one tree for this parse: the one-line value has nothing that the two parsers read
    // differently, as its special characters are stored escaped.
    EXPECT_EQ(XXMLTreeReader::XtreesBuilt(), before + 1);

    juce::String app, version;
    OrvaneOemID oem = ORVANE_OEM_7;
    juce::File same = file;
    EXPECT_EQ(XXMLUtility::XretrieverOrvaneXMLType(same, app, version, oem), ORVANE_XML_TYPE_SYSTEM);
    // Finding out the type parses the file as well, and that parse also takes its tree from the
    // pass, hence one more than before.
    EXPECT_EQ(XXMLTreeReader::XtreesBuilt(), before + 2);
}

TEST(XmlTreeReader, RefusalsAreThoseOfTheCheckedParse)
{
    // The reason is searched for as a part of the error. For damaged documents only the line
    // number is pinned, so the wording of libxml2's message may vary.
    const struct
    {
        const char* name;
        // Texts with NUL bytes are built with an explicit length, since a plain literal would end
        // at the first NUL: "<a/>" and its NUL make 5 bytes, and the UTF-16 text is a two-byte
        // mark plus four two-byte characters, 10 in all.
        std::string bytes;
        // Per case, so that the last one can miss by a single byte: its text is 13 bytes long and
        // the limit is 12.
        juce::int64 limit;
        const char* reason;
    } cases[] = {
        { "damaged", "<a><b></a>", 1 << 20, "(line 1)" },
        { "cut short", "<a x=\"1\"><b>", 1 << 20, "(line 1)" },
        { "a value without quotes", "<b x=1/>", 1 << 20, "(line 1)" },
        { "an entity reference without its semicolon", "<a x=\"&e\"/>", 1 << 20, "(line 1)" },
        { "entity referring to another", "<!DOCTYPE a [<!ENTITY e \"x;y;&f;\"><!ENTITY f \"x\">]><a v=\"&e;\"/>", 1 << 20,
          "has an ampersand in its document type declaration" },
        { "declared Latin-1 with a byte outside UTF-8", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a v=\"\xFC\"/>", 1 << 20, "not UTF-8" },
        { "UTF-16", std::string("\xFF\xFE<\0a\0/\0>\0", 10), 1 << 20, "not UTF-8" },
        { "NUL byte", std::string("<a/>\0", 5), 1 << 20, "not UTF-8" },
        { "NUL byte in the root", std::string("<a>\0</a>", 8), 1 << 20, "(line 1)" },
        { "blanks only", " \n", 1 << 20, "(line " },
        { "more attributes than taken", manyAttributes(XXMLTreeReader::C_maxAttributes + 1), 1 << 20,
          "has an element with more than 1024 attributes" },
        { "over the limit", "<a x=\"1234\"/>", 12, "file too large (13 bytes)" },
    };
    TempFolder folder;
    const juce::File file = folder.child("doc.xml");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeText(file, c.bytes));
        juce::String error;
        EXPECT_EQ(XXMLUtility::XparseXMLFile(file, c.limit, error), nullptr);
        EXPECT_NE(error.toStdString().find(c.reason), std::string::npos) << error;
    }
    // A missing file is refused with a fixed text, compared in full, as there is no line to
    // report.
    juce::String error;
    EXPECT_EQ(XXMLUtility::XparseXMLFile(folder.child("missing.xml"), 1 << 20, error), nullptr);
    EXPECT_EQ(error, "not a file");
}

TEST(XmlTreeReader, AMessageThatQuotesBrokenUtf8IsNotReadAsText)
{
    // libxml2 quotes 50 bytes of an unfinished comment from its first character outside
    // ASCII: cut inside a four-byte character, its message holds a lead byte whose
    // continuation would lie past the terminator, and reading it as UTF-8 text walked off the
    // message's end.
    const std::string face = "\xF0\x9F\x98\x80";
    // The quote of 50 bytes starts at the first face: 4 bytes of it and 45 of y make 49, so just
    // one byte of the next four-byte face fits and the quote ends in a lone lead byte.
    const std::string cut = "<a><!--" + face + repeated("y", 45) + face + face + " tail";
    juce::String error;
    // A null tree pointer asks for the check alone.
    EXPECT_FALSE(XXMLTreeReader::XcheckDocument(cut.data(), cut.size(), error, nullptr));
    // The unusable message is replaced by a general one, but the line number is kept.
    EXPECT_EQ(error, "not well-formed (line 1)");

    // A message that is text is kept as libxml2 wrote it.
    const std::string whole = "<a><!--" + face + repeated("y", 42) + face + face + " tail";
    // Here 4 + 42 + 4 makes exactly 50 bytes, so the quote ends on a character boundary and the
    // second face is kept whole.
    EXPECT_FALSE(XXMLTreeReader::XcheckDocument(whole.data(), whole.size(), error, nullptr));
    EXPECT_EQ(error, juce::String::fromUTF8(("Comment not terminated \n<!--" + face + repeated("y", 42) + face).c_str()) + " (line 1)");
}

TEST(XmlTreeReader, DocumentPastTenMillionBytesIsReadInThePass)
{
    // libxml2 refuses a document held whole past ten million bytes; fed in pieces it reads it,
    // and the tree comes from the same pass.
    const std::string bytes = "<a>\n" + repeated("<b c=\"1234567890\" d=\"Stage box\"><e f=\"&lt;x&gt;\"/></b>\n", 200000) + "</a>";
    // Guards the premise of the test: each of the 200000 lines has 55 bytes, which with the root's
    // tags gives 11,000,008. A shorter text would pass without ever reaching the bound.
    ASSERT_GT(bytes.size(), 10u * 1000 * 1000);
    TempFolder folder;
    const juce::File file = folder.child("big.xml");
    ASSERT_TRUE(writeText(file, bytes));

    const juce::int64 before = XXMLTreeReader::XtreesBuilt();
    juce::String error;
    // 64 << 20 is 67,108,864 bytes, so the caller's own limit stays out of the way.
    const auto root = XXMLUtility::XparseXMLFile(file, 64 << 20, error);
    ASSERT_NE(root, nullptr) << error;
    EXPECT_EQ(XXMLTreeReader::XtreesBuilt(), before + 1);
    juce::String juceError;
    const auto wanted = parsedByJuce(bytes, juceError);
    EXPECT_TRUE(sameTree(root.get(), wanted.get()));
    // The line feeds between the elements must not become text elements, or the root would have
    // more children than the b elements written.
    EXPECT_EQ(root->getNumChildElements(), 200000);
}

// A parse of libxml2 that builds its own tree (the schedule file's) is told beforehand whether the
// bytes would cost libxml2 more than the bounds take; whether they are well-formed is for that
// parse to find. Building the type declaration, libxml2 would walk all attributes declared for
// an element for each one added, and report each further ID attribute on the standard error
// stream: those declarations are refused as well.
TEST(XmlTreeReader, TheWorkOfLibxml2sOwnTreeIsBoundedAlike)
{
    // Taken from the reader, so the cases at the limit and one above it follow the constant; the
    // refusal texts below still spell out 1024 and have to change with it.
    const int limit = XXMLTreeReader::C_maxAttributes;
    // Declares count attributes for the element a in a single list: attributeList(2, "ID
    // #IMPLIED") gives <!ATTLIST a D0 ID #IMPLIED D1 ID #IMPLIED>.
    auto attributeList = [](int count, const std::string& typeAndDefault) {
        std::string list = "<!ATTLIST a";
        for (int i = 0; i < count; ++i)
            list += " D" + std::to_string(i) + " " + typeAndDefault;
        return list + ">";
    };
    const struct
    {
        const char* name;
        // The case of many defaults stays under the limit for a single element with its 1000
        // declarations; it is refused for the product, as 1001 elements with 1000 defaults each
        // would make 1,001,000 attributes. The namespace and nesting cases each go one past their
        // bound, with 65 and 1001.
        std::string bytes;
        const char* refusal; // null: taken
    } cases[] = {
        { "a document", manyChildren(10), nullptr },
        { "not well-formed", "<a><b></a>", nullptr },
        { "as many attributes as taken", manyAttributes(limit), nullptr },
        { "one ID attribute declared per element", "<!DOCTYPE a [" + attributeList(1, "ID #IMPLIED") + "<!ATTLIST b i ID #IMPLIED>]><a/>",
          nullptr },
        { "as many attributes declared as taken", "<!DOCTYPE a [" + attributeList(limit, "CDATA #IMPLIED") + "]><a/>", nullptr },
        { "more attributes than taken", manyAttributes(limit + 1), "has an element with more than 1024 attributes" },
        { "more attributes declared than taken", "<!DOCTYPE a [" + attributeList(limit + 1, "CDATA #IMPLIED") + "]><a/>",
          "has an element with more than 1024 attributes" },
        { "two ID attributes declared for an element", "<!DOCTYPE a [" + attributeList(2, "ID #IMPLIED") + "]><a/>",
          "declares more than one ID attribute for an element" },
        { "defaults for many elements", "<!DOCTYPE a [" + attributeList(1000, "CDATA \"v\"") + "]><a>" + repeated("<a/>", 1000) + "</a>",
          "has too many attribute defaults for the number of its elements" },
        { "namespaces past the limit", "<a" + repeated(" xmlns:p=\"urn:p\"", 65) + "/>", "has more than 64 namespace declarations" },
        { "nested past the limit", nested(1001), "has elements nested deeper than 1000 levels" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::String error = "old";
        // A document that is not well-formed still returns true here when its work is within the
        // bounds, so this result must not be taken as a check of the syntax.
        EXPECT_EQ(XXMLTreeReader::XcheckParserWork(c.bytes.data(), c.bytes.size(), error), c.refusal == nullptr);
        // The whole message is compared, and a document that is taken must clear the stale text.
        EXPECT_EQ(error, juce::String(c.refusal != nullptr ? c.refusal : ""));
    }
    juce::String error = "old";
    // No data at all is a valid input: a null pointer with size zero is taken, and the error is
    // cleared as well.
    EXPECT_TRUE(XXMLTreeReader::XcheckParserWork(nullptr, 0, error));
    EXPECT_EQ(error, "");
}
