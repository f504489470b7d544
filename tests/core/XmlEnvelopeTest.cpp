#include "foundation/XOem.h"
#include "foundation/XUtility.h"
#include "foundation/XXMLTreeReader.h"
#include "foundation/XXMLUtility.h"
#include "TestSupport.h"

#include "CapturedLog.h"
#include "ChildProcess.h"
#include "DiskSyncs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include <cerrno>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

#include <pthread.h>
#include <sys/stat.h>

using dravik::test::answerInChild;
using dravik::test::ChildOutcome;
using dravik::test::readText;
using dravik::test::TempFolder;
using dravik::test::writeText;

namespace
{
const std::string C_declaration = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n";

std::string headerFor(const std::string& type, const std::string& version, const std::string& oem)
{
    return C_declaration + "<ORVANE>\n  <ORVANE_HEADER XML_TYPE=\"" + type + "\" XML_CONSOLE_APP=\"DravikConsole\" XML_APP_VERSION=\""
        + version + "\" XML_OEM_ID=\"" + oem + "\"></ORVANE_HEADER>";
}

/** Writes an enveloped document the way every writer does: header, body, footer. */
bool writeDocument(const juce::File& file, OrvaneXMLType type, const juce::String& body)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream>(file, 32768);
    if (stream->failedToOpen())
        return false;
    const bool ok = XXMLUtility::XwriteXMLHeader(stream.get(), type) && XXMLUtility::XappendText(stream.get(), body)
        && XXMLUtility::XwriteXMLFooter(stream.get());
    stream->flush();
    return ok;
}

/** A stream whose writes succeed until the given one, which fails; it counts the attempts. */
class FailingStream : public juce::FileOutputStream
{
public:
    FailingStream(const juce::File& file, int failingWrite) : juce::FileOutputStream(file), failAt(failingWrite) {}

    bool write(const void* data, size_t size) override
    {
        ++attempts;
        if (attempts == failAt)
            return false;
        return juce::FileOutputStream::write(data, size);
    }

    int attempts = 0;

private:
    int failAt;
};
} // namespace

TEST(XmlEnvelope, DocumentIsDeclarationRootHeaderBodyAndFooterByteForByte)
{
    TempFolder folder;
    const juce::File file = folder.child("SystemDevice.xml");
    ASSERT_TRUE(writeDocument(file, ORVANE_XML_TYPE_SYSTEM, "\n<DEVICE NAME=\"x\">\n</DEVICE>\n"));
    EXPECT_EQ(readText(file), headerFor("4", "4.9.0", "0") + "\n<DEVICE NAME=\"x\">\n</DEVICE>\n</ORVANE>");

    // The header carries the current brand's number; the brand is put back for the next test.
    XOem::XsetOem(ORVANE_OEM_5);
    const bool written = writeDocument(file, ORVANE_XML_TYPE_LUA_DRIVER, "");
    XOem::XsetOem(ORVANE_OEM_ORVANE);
    ASSERT_TRUE(written);
    EXPECT_EQ(readText(file), headerFor("15", "4.9.0", "5") + "</ORVANE>");
}

TEST(XmlEnvelope, WrittenHeaderReadsBack)
{
    TempFolder folder;
    juce::File file = folder.child("Devices.xml");
    ASSERT_TRUE(writeDocument(file, ORVANE_XML_TYPE_SYSTEM, "\n<DEVICE>\n</DEVICE>\n"));

    juce::String app, version;
    OrvaneOemID oem = ORVANE_OEM_7;
    EXPECT_EQ(XXMLUtility::XretrieverOrvaneXMLType(file, app, version, oem), 4);
    EXPECT_EQ(app, "DravikConsole");
    EXPECT_EQ(version, "4.9.0");
    EXPECT_EQ(oem, ORVANE_OEM_ORVANE);

    juce::String path = file.getFullPathName();
    app = version = "unchanged";
    EXPECT_EQ(XXMLUtility::XretrieverOrvaneXMLType(path, app, version, oem), 4);
    EXPECT_EQ(app, "DravikConsole");
}

TEST(XmlEnvelope, HeaderReaderCases)
{
    struct Case
    {
        const char* name;
        std::optional<std::string> content; // no file at all when empty
        int type;
        bool outputsSet;
        const char* app;
        const char* version;
        int oem;
    };
    const Case cases[] = {
        { "no file", std::nullopt, 0, false, "", "", 0 },
        { "not XML", std::string("this is no XML"), 0, false, "", "", 0 },
        { "foreign root", std::string("<OTHER><ORVANE_HEADER XML_TYPE=\"4\"/></OTHER>"), 0, false, "", "", 0 },
        { "no header", std::string("<ORVANE><DEVICE/></ORVANE>"), 0, false, "", "", 0 },
        { "older console", std::string("<ORVANE><ORVANE_HEADER XML_TYPE=\"3\" XML_CONSOLE_APP=\"Quorrel\" XML_APP_VERSION=\"2.1\"/></ORVANE>"),
          3, true, "Quorrel", "2.1", 0 },
        { "foreign console", std::string("<ORVANE><ORVANE_HEADER XML_TYPE=\"4\" XML_CONSOLE_APP=\"dravikconsole\" XML_OEM_ID=\"2\"/></ORVANE>"),
          99, true, "dravikconsole", "", 2 },
        { "no console", std::string("<ORVANE><ORVANE_HEADER XML_TYPE=\"12\"/></ORVANE>"), 12, true, "", "", 0 },
        { "no type", std::string("<ORVANE><ORVANE_HEADER XML_CONSOLE_APP=\"DravikConsole\"/></ORVANE>"), 0, true, "DravikConsole", "", 0 },
        { "brand by name", std::string("<ORVANE><ORVANE_HEADER XML_TYPE=\"4\" XML_OEM=\"OEM3\" XML_OEM_ID=\"6\"/></ORVANE>"), 4, true, "", "", 3 },
        { "unknown brand name", std::string("<ORVANE><ORVANE_HEADER XML_TYPE=\"4\" XML_OEM=\"Nobody\" XML_OEM_ID=\"5\"/></ORVANE>"), 4, true, "", "", 5 },
        { "root tag in other case", std::string("<orvane><ORVANE_HEADER XML_TYPE=\"6\"/></orvane>"), 6, true, "", "", 0 },
        // Blank lines before the declaration, as a hand-edited file has them: JUCE's parser
        // skips them.
        { "blank lines before the declaration", "\n\r\n \t" + headerFor("4", "4.9.0", "3") + "</ORVANE>", 4, true, "DravikConsole", "4.9.0", 3 },
        { "header after body", std::string("<?xml version=\"1.0\"?>\n<ORVANE><DEVICE/><ORVANE_HEADER XML_TYPE=\"1\"/></ORVANE>"), 1, true, "", "", 0 },
        // A document type declaration is read past as JUCE's parser reads it, plain entities
        // expanded.
        { "document type declaration", std::string("<!DOCTYPE ORVANE><ORVANE><ORVANE_HEADER XML_TYPE=\"4\" XML_CONSOLE_APP=\"DravikConsole\"/></ORVANE>"),
          4, true, "DravikConsole", "", 0 },
        { "plain entity", std::string("<!DOCTYPE ORVANE [<!ENTITY v \"4.9.0\">]><ORVANE><ORVANE_HEADER XML_TYPE=\"4\" XML_APP_VERSION=\"&v;\"/></ORVANE>"),
          4, true, "", "4.9.0", 0 },
        // Faults the XML parser reads past are read as it reads them: nothing after the root,
        // the first of two attributes of a name, an undeclared entity as its name, an end tag
        // closing the open element.
        { "content after the root", std::string("<ORVANE><ORVANE_HEADER XML_TYPE=\"4\"/></ORVANE><X/>"), 4, true, "", "", 0 },
        { "repeated attribute", std::string("<ORVANE><ORVANE_HEADER XML_TYPE=\"4\" XML_TYPE=\"6\"/></ORVANE>"), 4, true, "", "", 0 },
        { "undeclared entity", std::string("<ORVANE><ORVANE_HEADER XML_TYPE=\"4\" XML_APP_VERSION=\"&v;\"/></ORVANE>"), 4, true, "", "v", 0 },
        { "mismatched end tag in the body", std::string("<ORVANE><ORVANE_HEADER XML_TYPE=\"4\"/><A></B></ORVANE>"), 4, true, "", "", 0 },
        // Control characters in a value, as the writers store a text that holds them.
        { "control characters in a value", std::string("<ORVANE><ORVANE_HEADER XML_TYPE=\"4\" XML_APP_VERSION=\"4\x01.9\x1f\"/></ORVANE>"),
          4, true, "", "4\x01.9\x1f", 0 },
        // Other damage is no document of any kind, even where a lenient parser would find its
        // header: past it the check cannot tell what that parser reads.
        { "value without quotes", std::string("<ORVANE><ORVANE_HEADER XML_TYPE=4/></ORVANE>"), 0, false, "", "", 0 },
        { "control character in a tag", std::string("<ORVANE><ORVANE_HEADER\x01XML_TYPE=\"4\"/></ORVANE>"), 0, false, "", "", 0 },
        { "not UTF-8", std::string("<ORVANE><ORVANE_HEADER XML_TYPE=\"4\" XML_APP_VERSION=\"\xe9\"/></ORVANE>"), 0, false, "", "", 0 },
        // A byte that is no UTF-8 inside a value: JUCE's parser would read the header, with a
        // version whose walks run past the end of its text.
        { "not UTF-8 inside a value", std::string("<ORVANE><ORVANE_HEADER XML_TYPE=\"4\" XML_CONSOLE_APP=\"DravikConsole\" XML_APP_VERSION=\"Caf\xe9 au lait\"/></ORVANE>"),
          0, false, "", "", 0 },
        { "unclosed root", std::string("<ORVANE><ORVANE_HEADER XML_TYPE=\"4\"/><A></B>"), 0, false, "", "", 0 },
    };

    TempFolder folder;
    for (const Case& c : cases)
    {
        juce::File file = folder.child("doc.xml");
        file.deleteFile();
        if (c.content)
        {
            ASSERT_TRUE(writeText(file, *c.content));
        }

        juce::String app = "before", version = "before";
        OrvaneOemID oem = ORVANE_OEM_7;
        EXPECT_EQ(XXMLUtility::XretrieverOrvaneXMLType(file, app, version, oem), c.type) << c.name;
        if (c.outputsSet)
        {
            EXPECT_EQ(app, c.app) << c.name;
            EXPECT_EQ(version, c.version) << c.name;
            EXPECT_EQ(oem, c.oem) << c.name;
        }
        else
        {
            EXPECT_EQ(app, "before") << c.name;
            EXPECT_EQ(version, "before") << c.name;
            EXPECT_EQ(oem, ORVANE_OEM_7) << c.name;
        }
    }

    juce::String empty, app, version;
    OrvaneOemID oem = ORVANE_OEM_1;
    EXPECT_EQ(XXMLUtility::XretrieverOrvaneXMLType(empty, app, version, oem), 0);
}

TEST(XmlEnvelope, HeaderReadersRefuseDocumentsThatBreakTheXmlParser)
{
    // Before the check the first document made the parser read past the end of its text and
    // the others never returned (the third and fourth are well-formed: an entity's value refers
    // to another, which the parser expands without end): each read runs in a child process.
    const std::string documents[] = {
        "<ORVANE><ORVANE_HEADER XML_TYPE=\"4\" XML_CONSOLE_APP=\"&#x",
        "<!DOCTYPE O [<!ENTITY e \"aa;&\">]><ORVANE><ORVANE_HEADER XML_TYPE=\"4\" XML_LUA_VERSION=\"&e;\"/></ORVANE>",
        "<!DOCTYPE O [<!ENTITY e \"x;y;&a;\"><!ENTITY a \"1\">]><ORVANE><ORVANE_HEADER XML_TYPE=\"4\" XML_LUA_VERSION=\"&e;\"/></ORVANE>",
        // The same entity in a comment: the parser finds it there, libxml2 reads the one after.
        "<!DOCTYPE O [<!-- <!ENTITY e \"x;y;&a;\"> --> <!ENTITY e \"1\"> <!ENTITY a \"1\">]><ORVANE><ORVANE_HEADER XML_TYPE=\"4\" "
        "XML_LUA_VERSION=\"&e;\"/></ORVANE>",
    };
    TempFolder folder;
    juce::File file = folder.child("doc.xml");
    for (const std::string& document : documents)
    {
        SCOPED_TRACE(document);
        ASSERT_TRUE(writeText(file, document));
        EXPECT_EQ(answerInChild([&] {
                      juce::String app = "before", version = "before";
                      OrvaneOemID oem = ORVANE_OEM_7;
                      return XXMLUtility::XretrieverOrvaneXMLType(file, app, version, oem) == ORVANE_XML_TYPE_NONE
                          && app == "before" && version == "before" && oem == ORVANE_OEM_7;
                  }),
                  ChildOutcome::True);
        EXPECT_EQ(answerInChild([&] {
                      juce::String luaVersion = "before";
                      return XXMLUtility::XretrieverOrvaneXMLLuaDriverType(file, luaVersion) == ORVANE_XML_TYPE_NONE
                          && luaVersion == "before";
                  }),
                  ChildOutcome::True);
    }
}

static std::string repeated(const std::string& text, int times)
{
    std::string result;
    result.reserve(text.size() * static_cast<size_t>(times));
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

// No size limit: a document larger than 64 MiB (blank runs between elements, each below the
// length up to which libxml2 takes a run of text) is read like a small one.
TEST(XmlEnvelope, HeaderReadersReadADocumentOfAnySize)
{
    std::string document = "<ORVANE><ORVANE_HEADER XML_TYPE=\"4\" XML_LUA_VERSION=\"2.0\"/>";
    for (int run = 0; run < 7; ++run)
        document += std::string(9800000, ' ') + "<b/>";
    document += "</ORVANE>";
    ASSERT_GT(document.size(), size_t(64) * 1024 * 1024);
    TempFolder folder;
    juce::File file = folder.child("large.xml");
    ASSERT_TRUE(writeText(file, document));
    document.clear();

    juce::String app = "before", version = "before", luaVersion;
    OrvaneOemID oem = ORVANE_OEM_7;
    EXPECT_EQ(XXMLUtility::XretrieverOrvaneXMLType(file, app, version, oem), 4);
    EXPECT_EQ(XXMLUtility::XretrieverOrvaneXMLLuaDriverType(file, luaVersion), 4);
    EXPECT_EQ(luaVersion, "2.0");

    // One attribute value longer than the ten million bytes libxml2 takes by default.
    const std::string longVersion(11000000, '7');
    ASSERT_TRUE(writeText(file, "<ORVANE><ORVANE_HEADER XML_TYPE=\"4\" XML_APP_VERSION=\"" + longVersion + "\"/></ORVANE>"));
    EXPECT_EQ(XXMLUtility::XretrieverOrvaneXMLType(file, app, version, oem), 4);
    EXPECT_EQ(version.length(), static_cast<int>(longVersion.size()));
}

// A document a peer can put on the device is read up to 64 MiB: a file of exactly that size
// reads, one byte more is refused unread with the reader's line; the reader without a bound
// still reads it.
TEST(XmlEnvelope, APeersDocumentIsReadUpTo64MiB)
{
    const std::string element = "<ORVANE><ORVANE_HEADER XML_TYPE=\"4\"/><ITEM N=\"1\"/></ORVANE>";
    const auto bound = static_cast<size_t>(XUtility::C_maxDocumentSize);
    ASSERT_EQ(bound, size_t(64) * 1024 * 1024);
    TempFolder folder;
    const juce::File file = folder.child("peer.xml");
    // Blanks after the root element: the document stays well-formed and its tree the same.
    std::string text = element;
    text.resize(bound, ' ');
    ASSERT_TRUE(writeText(file, text));
    ASSERT_EQ(file.getSize(), static_cast<juce::int64>(bound));

    juce::String error;
    std::unique_ptr<juce::XmlElement> root;
    auto lines = dravik::test::capturedLog([&] { root = XXMLUtility::XparsePeerDocument(file, "Reader::method", error); });
    ASSERT_NE(root, nullptr) << error;
    EXPECT_TRUE(lines.empty());
    EXPECT_NE(root->getChildByName("ITEM"), nullptr);

    ASSERT_TRUE(file.appendText(" "));
    ASSERT_EQ(file.getSize(), static_cast<juce::int64>(bound) + 1);
    lines = dravik::test::capturedLog([&] { root = XXMLUtility::XparsePeerDocument(file, "Reader::method", error); });
    EXPECT_EQ(root, nullptr);
    EXPECT_EQ(error, "file too large (67108865 bytes)");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], dravik::test::errorLine("Reader::method: " + file.getFullPathName().toStdString()
                                                + " is 67108865 bytes, more than the 67108864 read into memory"));

    EXPECT_NE(XXMLUtility::XparseXMLFile(file, error), nullptr);
}

TEST(XmlEnvelope, WellFormednessIsCheckedWithoutReadingAnythingElse)
{
    TempFolder folder;
    // Were the external entity read, its content would make the document malformed. Of the
    // document type declarations only those are refused from which JUCE's parser could come to
    // expand an entity without end.
    ASSERT_TRUE(writeText(folder.child("outside.txt"), "<unclosed>"));
    const std::string outside = folder.child("outside.txt").getFullPathName().toStdString();

    const struct
    {
        const char* name;
        std::string bytes;
        bool taken;
        const char* reason;
    } cases[] = {
        { "element", "<a/>", true, "" },
        { "declaration, comment, CDATA and references", C_declaration + "<a b=\"&amp;&#x41;\"><!-- c --><![CDATA[<>]]>&lt;</a>", true, "" },
        { "empty", "", false, "no content" },
        // JUCE's parser reads no further than the root element.
        { "two roots", "<a/><b/>", true, "" },
        { "text after the root", "<a/>\nmore", true, "" },
        { "an unclosed element after the root", "<a/><b>", true, "" },
        { "an element cut short after the root", "<a/><b", true, "" },
        { "unclosed element", "<a>\n<b>", false, "(line 2)" },
        // JUCE's parser skips blanks before the declaration; the lines are counted from the
        // file's first.
        { "blank lines before the declaration", "\n\n" + C_declaration + "<a/>", true, "" },
        { "a byte-order mark and blanks before the declaration", "\xEF\xBB\xBF \r\n" + C_declaration + "<a/>", true, "" },
        { "blank lines before the declaration of a damaged document", "\n\n" + C_declaration + "<a>\n<b>", false, "(line 5)" },
        { "unterminated attribute value", "<a b=\"x", false, "(line 1)" },
        // The faults JUCE's parser reads past, and nothing else.
        { "undeclared entity", "<a b=\"&f;\">&e;</a>", true, "" },
        { "repeated attribute", "<a b=\"1\" b=\"2\"/>", true, "" },
        { "mismatched end tags", "<a><b></c><d></></a>", true, "" },
        { "repeated attribute, then a reference cut short", "<a b=\"1\" b=\"2\">&#x", false, "(line 1)" },
        { "mismatched end tag, then an unclosed element", "<a><b></c><d>", false, "" },
        { "end tag without its closing bracket", "<a><b></b</a>", false, "(line 1)" },
        { "control characters in text, values, comments and CDATA",
          "<a b=\"\x01\x02\x0b\x0c\x1f\xef\xbf\xbe\xef\xbf\xbf\">x\x1by<!-- \x05 --><![CDATA[\x06]]></a>", true, "" },
        { "a control character between attributes", "<a b=\"1\"\x01c=\"2\"/>", false, "(line 1)" },
        { "a control character in a name", "<a\x01/>", false, "(line 1)" },
        { "a control character before the root", "\x01<a/>", false, "(line 1)" },
        { "a control character by reference", "<a>&#1;</a>", false, "(line 1)" },
        { "overlong UTF-8", "<a>\xC0\xAF</a>", false, "(line 1)" },
        { "document type declaration", "<!DOCTYPE a><a/>", true, "" },
        { "internal subset", "<!DOCTYPE a [<!ELEMENT a ANY> <!ENTITY e \"x\">]><a>&e;</a>", true, "" },
        { "external entity", "<!DOCTYPE a [<!ENTITY e SYSTEM \"file://" + outside + "\">]><a>&e;</a>", true, "" },
        { "external DTD", "<!DOCTYPE a SYSTEM \"http://127.0.0.1:9/none.dtd\"><a/>", true, "" },
        // JUCE's parser expands an entity whose value holds an ampersand without end, and it
        // finds declarations even in comments.
        { "entity whose value refers to another", "<!DOCTYPE a [<!ENTITY e \"x;y;&f;\"> <!ENTITY f \"1\">]><a b=\"&e;\"/>", false,
          "has an ampersand in its document type declaration" },
        { "such an entity in a comment", "<!DOCTYPE a [<!-- <!ENTITY e \"x;y;&f;\"> --> <!ENTITY e \"1\"> <!ENTITY f \"2\">]><a b=\"&e;\"/>",
          false, "has an ampersand in its document type declaration" },
        // Past the ten million bytes up to which libxml2 reads a document held whole.
        { "twelve megabytes", "<a>" + repeated("<b c=\"1234567890\">text</b>\n", 400000) + "</a>", true, "" },
        { "twelve megabytes cut short", "<a>" + repeated("<b c=\"1234567890\">text</b>\n", 400000), false, "" },
        // Past the ten million bytes up to which libxml2 takes one attribute value or one run
        // of text.
        { "an attribute value of eleven million bytes", "<a b=\"" + std::string(11000000, 'x') + "\"/>", true, "" },
        { "a text of eleven million bytes", "<a>" + std::string(11000000, 'x') + "</a>", true, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::String error = "old";
        EXPECT_EQ(XXMLUtility::XisWellFormedXML(c.bytes.data(), c.bytes.size(), error), c.taken);
        if (c.taken)
            EXPECT_TRUE(error.isEmpty()) << error;
        else
            EXPECT_NE(error.toStdString().find(c.reason), std::string::npos) << error;
    }
}

// JUCE's parser skips its own blanks (vertical tabs and form feeds among them), comments and
// processing instructions before the declaration, and the declaration among them: what it reads
// there is taken, with the tree it makes, and the check's own bounds and refusals stay.
TEST(XmlEnvelope, WhatJucesParserSkipsBeforeTheDeclarationIsTakenAndTheBoundsStay)
{
    const std::string body = "<ORVANE><ORVANE_HEADER XML_TYPE=\"4\"/><V a=\"1\">t</V></ORVANE>";
    std::string nested;
    for (int i = 0; i <= XXMLTreeReader::C_maxElementDepth; ++i)
        nested += "<a>";
    const struct
    {
        const char* name;
        std::string bytes;
        const char* refusal; // null: taken
    } cases[] = {
        { "a vertical tab", "\v" + C_declaration + body, nullptr },
        { "a form feed and a line feed", "\f\n" + C_declaration + body, nullptr },
        { "a comment", "<!-- edited by hand -->\n" + C_declaration + body, nullptr },
        { "a byte-order mark, a form feed, a comment and an instruction",
          "\xEF\xBB\xBF\f<!-- a -->\v<?note x?>\r\n" + C_declaration + body, nullptr },
        { "a form feed in a comment and a vertical tab in an instruction", "<!-- a\f -->\n<?note\vx?>" + C_declaration + body, nullptr },
        { "a vertical tab between the declaration and the root", C_declaration + "\v\f" + body, nullptr },
        { "a vertical tab and no declaration", "\v" + body, nullptr },
        // What JUCE's parser refuses, or the check bounds, stays refused.
        { "a comment left open", "<!-- edited\n" + C_declaration + body, "" },
        { "a control character", "\x01" + C_declaration + body, "" },
        { "a comment, then a fault further on", "<!--\n-->\f\n" + C_declaration + "<ORVANE>\n<V>", "(line 5)" },
        { "a comment, then another encoding", "<!-- a -->\n<?xml version=\"1.0\" encoding=\"ISO-2022-JP\"?>" + body, "not UTF-8" },
        { "a vertical tab, then elements nested too deep", "\v" + C_declaration + nested, "nested deeper than 1000" },
        { "a comment, then an entity that refers to another",
          "<!-- a -->\v" + C_declaration + "<!DOCTYPE a [<!ENTITY e \"x;&f;\"> <!ENTITY f \"1\">]><a b=\"&e;\"/>",
          "has an ampersand in its document type declaration" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::String error = "old";
        const auto root = XXMLUtility::XparseXML(c.bytes.data(), c.bytes.size(), error);
        if (c.refusal == nullptr)
        {
            EXPECT_NE(root, nullptr) << error;
            EXPECT_TRUE(error.isEmpty()) << error;
            if (root == nullptr)
                continue;
            EXPECT_TRUE(root->hasTagName("ORVANE"));
            const juce::XmlElement* value = root->getChildByName("V");
            ASSERT_NE(value, nullptr);
            EXPECT_EQ(value->getStringAttribute("a"), "1");
            EXPECT_EQ(value->getAllSubText(), "t");
            // The tree JUCE's parser makes of the same text, given it without its byte-order mark.
            const std::string text = c.bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? c.bytes.substr(3) : c.bytes;
            const auto juces = juce::XmlDocument::parse(juce::String::fromUTF8(text.data(), static_cast<int>(text.size())));
            ASSERT_NE(juces, nullptr);
            EXPECT_TRUE(root->isEquivalentTo(juces.get(), false));
        }
        else
        {
            EXPECT_EQ(root, nullptr);
            EXPECT_FALSE(error.isEmpty());
            EXPECT_NE(error.toStdString().find(c.refusal), std::string::npos) << error;
        }
    }
}

namespace
{
/** The document with a type declaration whose internal subset is the given text. */
std::string declaredDocument(const std::string& subset, const std::string& body)
{
    return C_declaration + "<!DOCTYPE ORVANE [" + subset + "]>\n<ORVANE>" + body + "</ORVANE>";
}

/** The answer of the work run on a thread of its own with a stack of the given size (times
    the scale of an instrumented build, whose frames are larger); false when there is no such
    thread. */
bool onThreadWithStack(size_t bytes, const std::function<bool()>& work)
{
#ifdef DRAVIK_SANITIZER_STACK_SCALE
    bytes *= DRAVIK_SANITIZER_STACK_SCALE;
#endif
    struct Run
    {
        const std::function<bool()>& work;
        bool answer = false;
    } run { work };
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    pthread_t thread;
    const bool started = pthread_attr_setstacksize(&attributes, bytes) == 0
        && pthread_create(&thread, &attributes, [](void* argument) -> void* {
               auto* r = static_cast<Run*>(argument);
               r->answer = r->work();
               return nullptr;
           }, &run) == 0;
    pthread_attr_destroy(&attributes);
    if (!started)
        return false;
    pthread_join(thread, nullptr);
    return run.answer;
}

/** count times the text made by the function of the index. */
std::string eachOf(int count, const std::function<std::string(int)>& text)
{
    std::string result;
    for (int i = 0; i < count; ++i)
        result += text(i);
    return result;
}
} // namespace

// JUCE's parser looks each entity reference up by walking the whole type declaration, and the
// check walked from every "<!DOCTYPE" of the text to the end of its declaration: the time
// grew with the product of the two (16,000 declarations and references, 453 KB, took 5 s,
// twice as many 22 s). Each document of about two megabytes here is refused or read well
// within the wait limit of a child process, which takes a few hundredths of a second for a
// document of that length and which the product would pass by minutes.
TEST(XmlEnvelope, EntitiesOfATypeDeclarationAreRefusedOrReadInTimeOfTheDocumentsLength)
{
    const std::string tooMany = "has too many entity references for the length of its document type declaration";
    const struct
    {
        const char* name;
        std::string document;
        std::optional<std::string> reason; // none: read, and every X has A="v"
    } cases[] = {
        { "many declarations, each referenced",
          declaredDocument(eachOf(64000, [](int i) { return "<!ENTITY e" + std::to_string(i) + " \"v\"> "; }),
                           eachOf(64000, [](int i) { return "<X A=\"&e" + std::to_string(i) + ";\"/>"; })),
          tooMany },
        { "a large internal subset before one entity referenced many times",
          declaredDocument(eachOf(64000, [](int i) { return "<!ELEMENT x" + std::to_string(i) + " ANY> "; }) + "<!ENTITY e \"v\">",
                           eachOf(64000, [](int) { return "<X A=\"&e;\"/>"; })),
          tooMany },
        { "parameter entities spliced into the declaration",
          declaredDocument(eachOf(64000, [](int i) { return "<!ENTITY % p" + std::to_string(i) + " \"<!ELEMENT y" + std::to_string(i) + " ANY>\"> %p" + std::to_string(i) + ";"; })
                               + "<!ENTITY e \"v\">",
                           "<X A=\"&e;\"/>"),
          tooMany },
        // Entities that refer to others, each to ten of the one before.
        { "nested entities",
          declaredDocument("<!ENTITY l0 \"v\">" + eachOf(9, [](int i) {
                               return "<!ENTITY l" + std::to_string(i + 1) + " \"" + eachOf(10, [i](int) { return "&l" + std::to_string(i) + ";"; }) + "\">";
                           }),
                           eachOf(100000, [](int) { return "<X A=\"&l9;\"/>"; })),
          "" },
        { "a large internal subset and one reference",
          declaredDocument(eachOf(100000, [](int i) { return "<!ELEMENT x" + std::to_string(i) + " ANY> "; }) + "<!ENTITY e \"v\">",
                           "<X A=\"&e;\"/>"),
          std::nullopt },
        { "a large internal subset and no reference",
          declaredDocument(eachOf(100000, [](int i) { return "<!ELEMENT x" + std::to_string(i) + " ANY>"; }), "<X A=\"v\"/>"), std::nullopt },
        { "many references to an entity of a short declaration",
          declaredDocument("<!ENTITY e \"v\">", eachOf(200000, [](int) { return "<X A=\"&e;\"/>"; })), std::nullopt },
        // JUCE's parser reads the declaration at the start of the document only.
        { "type declarations in a comment",
          C_declaration + "<!DOCTYPE ORVANE>\n<ORVANE><!-- " + eachOf(200000, [](int) { return "<!DOCTYPE "; }) + "--><X A=\"v\"/></ORVANE>",
          std::nullopt },
    };

    TempFolder folder;
    const juce::File file = folder.child("declared.xml");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeText(file, c.document));
        EXPECT_EQ(answerInChild([&] {
                      juce::String error;
                      const std::unique_ptr<juce::XmlElement> root = XXMLUtility::XparseXMLFile(file, error);
                      if (c.reason)
                          return root == nullptr && error.isNotEmpty() && error.contains(juce::String(*c.reason));
                      if (root == nullptr || root->getFirstChildElement() == nullptr)
                          return false;
                      for (const auto* x : root->getChildWithTagNameIterator("X"))
                          if (x->getStringAttribute("A") != "v")
                              return false;
                      return true;
                  }),
                  ChildOutcome::True);
    }
}

// JUCE's parser reads elements, and its tree deletes them, by recursion: 300,000 nested
// elements (2.1 MB) ended the process with a full stack, whichever parser built the tree.
// The limit stays far above what the documents of this system nest and far below what a
// thread's stack holds: a document at the limit is read even on a thread with a quarter of
// the stack that the threads which read documents have.
TEST(XmlEnvelope, DocumentsNestedDeeperThanTheLimitAreRefusedBeforeATreeIsMade)
{
    const int limit = XXMLTreeReader::C_maxElementDepth;
    ASSERT_GE(limit, 256);
    auto nested = [](int depth, const std::string& inside) {
        return C_declaration + eachOf(depth, [](int) { return std::string("<a>"); }) + inside + eachOf(depth, [](int) { return std::string("</a>"); });
    };
    // An entity's elements stand wherever it is referenced.
    const std::string entityOf200 = "<!DOCTYPE a [<!ENTITY e \"" + eachOf(200, [](int) { return std::string("<b>"); })
        + eachOf(200, [](int) { return std::string("</b>"); }) + "\">]>";
    auto withEntity = [&](int depth, bool referencedDeep) {
        return entityOf200 + "<a>" + (referencedDeep ? "" : "&e;") + eachOf(depth - 1, [](int) { return std::string("<c>"); })
            + (referencedDeep ? "&e;" : "x") + eachOf(depth - 1, [](int) { return std::string("</c>"); }) + "</a>";
    };
    const std::string tooDeep = "has elements nested deeper than " + std::to_string(limit) + " levels";
    const struct
    {
        const char* name;
        std::string document;
        bool taken;
        int depth; // of the tree read
    } cases[] = {
        // The checking pass builds this tree, JUCE's parser the others.
        { "at the limit", nested(limit, ""), true, limit },
        { "at the limit, with text", nested(limit, "x"), true, limit },
        { "at the limit, with a type declaration", "<!DOCTYPE a>" + nested(limit, "").substr(C_declaration.size()), true, limit },
        { "at the limit with an entity's elements", withEntity(limit - 200, true), true, limit },
        { "one past the limit", nested(limit + 1, ""), false, 0 },
        { "one past the limit, with text", nested(limit + 1, "x"), false, 0 },
        { "300,000 levels", nested(300000, ""), false, 0 },
        { "300,000 levels, with text", nested(300000, "x"), false, 0 },
        { "an entity's elements referenced past the limit", withEntity(limit - 199, true), false, 0 },
        // Counted on top of the deepest element, wherever the entity is referenced.
        { "an entity's elements and a deeper part elsewhere", withEntity(limit - 199, false), false, 0 },
    };
    auto depthOf = [](const juce::XmlElement* element) {
        int depth = 0;
        for (; element != nullptr; element = element->getFirstChildElement())
            depth += element->isTextElement() ? 0 : 1;
        return depth;
    };

    TempFolder folder;
    const juce::File file = folder.child("nested.xml");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeText(file, c.document));
        EXPECT_EQ(answerInChild([&] {
                      // The threads that read documents have the system's default stack
                      // (8 MiB); this one a quarter of it.
                      return onThreadWithStack(2 * 1024 * 1024, [&] {
                          juce::String error;
                          std::unique_ptr<juce::XmlElement> root = XXMLUtility::XparseXMLFile(file, error);
                          return c.taken ? root != nullptr && depthOf(root.get()) == c.depth
                                         : root == nullptr && error == juce::String(tooDeep);
                      });
                  }),
                  ChildOutcome::True);
    }
}

namespace
{
/** count attributes, named A0, A1, ..., each with the value 1 in the quotes given. */
std::string attributes(int count, char quote = '"')
{
    return eachOf(count, [&](int i) { return " A" + std::to_string(i) + "=" + quote + "1" + quote; });
}

/** count attribute declarations of the element, each of the type and default given. */
std::string attributeList(const std::string& element, int count, const std::string& typeAndDefault)
{
    return "<!ATTLIST " + element + eachOf(count, [&](int i) { return " D" + std::to_string(i) + " " + typeAndDefault; }) + ">";
}

/** The ASCII text in UTF-16, little-endian, after its byte-order mark. */
std::string utf16(const std::string& ascii)
{
    std::string wide = "\xFF\xFE";
    for (const char c : ascii)
        wide += std::string(1, c) + '\0';
    return wide;
}

/** count attributes in ISO-2022-JP whose names and values hold a character that switches to
    JIS X 0208 and back, 0x30 0x22: the second byte is the byte of a double quote. */
std::string jisAttributes(int count)
{
    const std::string kanji = "\x1B$B0\"\x1B(B";
    return eachOf(count, [&](int i) { return " " + kanji + "A" + std::to_string(i) + "=\"" + kanji + "\""; });
}

/** depth levels of elements, each declaring count namespaces, around the inside. */
std::string namespaced(int depth, int count, const std::string& inside)
{
    const std::string declarations = eachOf(count, [](int i) { return " xmlns:p" + std::to_string(i) + "=\"urn:p" + std::to_string(i) + "\""; });
    return C_declaration + "<ORVANE>" + eachOf(depth, [&](int) { return "<N" + declarations + ">"; }) + inside
        + eachOf(depth, [](int) { return std::string("</N>"); }) + "</ORVANE>";
}
} // namespace

// libxml2 compares each attribute of an element with all those before it, each default of a
// type declaration with all attributes of each element of its name, and each element's
// namespace with all namespaces in scope; JUCE's tree walks an element's attributes for each
// one set. One element of 40,000 attributes (430 KB) took 3.9 s, and libxml2 alone took 0.5 s
// for as many in an entity's text; 1000 defaults for 10,000 elements (54 KB) took 5.5 s, 4000
// ID attributes declared for one element (67 KB) 54 s; 100 levels of 1000 namespaces over
// 400,000 elements (3.8 MB) took 15 s. Each document here, where the old times grow to a
// minute or more, is refused, or read with every attribute, well within the wait limit of a
// child process.
TEST(XmlEnvelope, AttributesAndNamespacesAreRefusedOrReadInTimeOfTheDocumentsLength)
{
    const int limit = XXMLTreeReader::C_maxAttributes;
    const int namespaces = XXMLTreeReader::C_maxNamespaceDeclarations;
    ASSERT_GE(limit, 1024) << "far above the few hundred attributes the system writes on an element";
    const std::string tooMany = "has an element with more than " + std::to_string(limit) + " attributes";
    const std::string tooManyNamespaces = "has more than " + std::to_string(namespaces) + " namespace declarations";
    const std::string tooManyDefaults = "has too many attribute defaults for the number of its elements";
    const std::string body = eachOf(100000, [](int) { return std::string("<X/>"); });
    const struct
    {
        const char* name;
        std::string document;
        std::optional<std::string> reason; // none: read
        int attributes;                    // then on the first X
    } cases[] = {
        { "an element of 200,000 attributes", C_declaration + "<ORVANE><X" + attributes(200000) + "/></ORVANE>", tooMany, 0 },
        { "an element one past the limit", C_declaration + "<ORVANE><X" + attributes(limit + 1) + "/></ORVANE>", tooMany, 0 },
        // Their bytes are not the markup libxml2 reads, and so cannot be counted.
        { "an element of 200,000 attributes in UTF-16", utf16("<ORVANE><X" + attributes(200000) + "/></ORVANE>"), "not UTF-8", 0 },
        { "an element of 200,000 attributes in ISO-2022-JP, each name and value with a byte of a quote",
          "<?xml version=\"1.0\" encoding=\"ISO-2022-JP\"?><ORVANE><X" + jisAttributes(200000) + "/></ORVANE>", "not UTF-8", 0 },
        { "an element of an entity's text with 400,000 attributes", declaredDocument("<!ENTITY e \"<X" + attributes(400000, '\'') + "/>\">", "&e;"),
          tooMany, 0 },
        { "defaults of more attributes than the limit", declaredDocument(attributeList("X", limit + 1, "CDATA \"v\""), body), tooMany, 0 },
        { "1000 defaults for 100,000 elements", declaredDocument(attributeList("X", 1000, "CDATA \"v\""), body), tooManyDefaults, 0 },
        { "200 levels of 1000 namespaces over 400,000 elements", namespaced(200, 1000, eachOf(400000, [](int) { return std::string("<p0:X/>"); })),
          tooManyNamespaces, 0 },
        { "one namespace past the limit", namespaced(1, namespaces + 1, "<X/>"), tooManyNamespaces, 0 },
        { "a namespace declared by default for every element", declaredDocument("<!ATTLIST X xmlns:p CDATA \"urn:p\">", "<X/>"),
          tooManyNamespaces, 0 },
        // At the limits.
        { "elements of as many attributes as the limit, 2 MB",
          C_declaration + "<ORVANE>" + eachOf(200, [&](int) { return "<X" + attributes(limit) + "/>"; }) + "</ORVANE>", std::nullopt, limit },
        { "an element of as many attributes as the limit in ISO-8859-1",
          "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><ORVANE><X" + attributes(limit) + "/></ORVANE>", std::nullopt, limit },
        { "an entity's element of as many attributes as the limit", declaredDocument("<!ENTITY e \"<X" + attributes(limit, '\'') + "/>\">", "&e;"),
          std::nullopt, limit },
        { "as many namespaces as the limit", namespaced(1, namespaces, "<X A0=\"1\"/>"), std::nullopt, 1 },
        { "a few defaults for many elements", declaredDocument(attributeList("X", 2, "CDATA \"v\""), body), std::nullopt, 0 },
        // Declarations of attributes, which libxml2's own tree would build walking all those of
        // the element for each one, are only counted.
        { "4000 ID attributes declared for one element", declaredDocument(attributeList("X", 4000, "ID #IMPLIED"), "<X/>"),
          std::nullopt, 0 },
    };

    TempFolder folder;
    const juce::File file = folder.child("attributes.xml");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeText(file, c.document));
        EXPECT_EQ(answerInChild([&] {
                      juce::String error;
                      const std::unique_ptr<juce::XmlElement> root = XXMLUtility::XparseXMLFile(file, error);
                      if (c.reason)
                          return root == nullptr && error == juce::String(*c.reason);
                      if (root == nullptr)
                          return false;
                      const juce::XmlElement* x = root->getChildByName("X");
                      if (x == nullptr)
                          for (const auto* n = root->getChildByName("N"); n != nullptr && x == nullptr; n = n->getChildByName("N"))
                              x = n->getChildByName("X");
                      return x != nullptr && x->getNumAttributes() == c.attributes;
                  }),
                  ChildOutcome::True);
    }
}

// libxml2 writes what it finds wrong with a declaration of several ID attributes of one element
// to the standard error stream, whatever the options say, once for each pair of them: 50 such
// declarations wrote 1225 lines. The checked parse builds no attribute declaration.
TEST(XmlEnvelope, AttributeDeclarationsWriteNothingToTheStandardErrorStream)
{
    const std::string document = declaredDocument(attributeList("X", 50, "ID #IMPLIED") + attributeList("Y", 3, "CDATA \"v\""), "<X/><Y/>");
    EXPECT_EQ(answerInChild([&] {
                  testing::internal::CaptureStderr();
                  juce::String error;
                  const bool taken = XXMLUtility::XisWellFormedXML(document.data(), document.size(), error);
                  const std::string written = testing::internal::GetCapturedStderr();
                  return taken && written.empty();
              }),
              ChildOutcome::True);
}

TEST(XmlEnvelope, LuaDriverHeaderGivesTypeAndVersionWithoutConsoleCheck)
{
    TempFolder folder;
    juce::File file = folder.child("LuaDriver.xml");
    juce::String version = "before";

    ASSERT_TRUE(writeText(file, "<ORVANE><ORVANE_HEADER XML_TYPE=\"15\" XML_CONSOLE_APP=\"Other\" XML_LUA_VERSION=\"1.0.7\"/></ORVANE>"));
    EXPECT_EQ(XXMLUtility::XretrieverOrvaneXMLLuaDriverType(file, version), 15);
    EXPECT_EQ(version, "1.0.7");

    ASSERT_TRUE(writeText(file, "<ORVANE><ORVANE_HEADER XML_TYPE=\"15\"/></ORVANE>"));
    EXPECT_EQ(XXMLUtility::XretrieverOrvaneXMLLuaDriverType(file, version), 15);
    EXPECT_EQ(version, "");

    version = "before";
    ASSERT_TRUE(writeText(file, "<ORVANE></ORVANE>"));
    EXPECT_EQ(XXMLUtility::XretrieverOrvaneXMLLuaDriverType(file, version), 0);
    EXPECT_EQ(version, "before");
}

// A driver's script of a mebibyte holds a hundred thousand characters to escape: a replacement
// per character took minutes.
TEST(XmlEnvelope, EscapingTakesTimeInProportionToTheText)
{
    const auto timeOf = [](size_t lines) {
        juce::String text;
        {
            std::string bytes;
            for (size_t i = 0; i < lines; ++i)
                bytes += "if a < b and c > d then s = \"x\" & t end\n";
            text = juce::String::fromUTF8(bytes.data(), static_cast<int>(bytes.size()));
        }
        const auto start = std::chrono::steady_clock::now();
        const juce::String escaped = XXMLUtility::XconvertTextForXML(text);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(escaped.length(), text.length() + static_cast<int>(lines) * (3 + 3 + 5 + 5 + 4));
        return seconds;
    };
    double small = 1e9;
    double large = 1e9;
    for (int i = 0; i < 3; ++i)
        small = std::min(small, timeOf(1500));
    for (int i = 0; i < 3; ++i)
        large = std::min(large, timeOf(24000));
    // 16 times the text: linear work about 16 times as long, a replacement per character some 250.
    EXPECT_LT(large, 60 * std::max(small, 1e-4)) << "1500 lines: " << small << " s, 24000 lines: " << large << " s";
}

TEST(XmlEnvelope, EscapingReplacesTheFiveSpecialCharactersAmpersandFirst)
{
    const juce::String text = juce::String::fromUTF8("a&b\"c'd<e>f \xc3\xbc");
    const juce::String once = XXMLUtility::XconvertTextForXML(text);
    EXPECT_EQ(once, juce::String::fromUTF8("a&amp;b&quot;c&apos;d&lt;e&gt;f \xc3\xbc"));
    EXPECT_EQ(XXMLUtility::XconvertTextForXML(once), juce::String::fromUTF8("a&amp;amp;b&amp;quot;c&amp;apos;d&amp;lt;e&amp;gt;f \xc3\xbc"));
    EXPECT_EQ(XXMLUtility::XconvertTextForXML(""), "");

    // An escaped value written as an attribute comes back as the original text.
    auto element = juce::parseXML("<E V=\"" + once + "\"/>");
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->getStringAttribute("V"), text);
}

TEST(XmlEnvelope, AppendWritesUtf8BytesWithoutTerminator)
{
    TempFolder folder;
    const juce::File file = folder.child("text.xml");
    {
        juce::FileOutputStream stream(file);
        ASSERT_TRUE(XXMLUtility::XappendText(&stream, juce::String::fromUTF8("Gr\xc3\xbc\xc3\x9f" "e")));
        ASSERT_TRUE(XXMLUtility::XappendText(&stream, ""));
    }
    EXPECT_EQ(readText(file), "Gr\xc3\xbc\xc3\x9f" "e");
}

TEST(XmlEnvelope, AttributeWritersGiveTheBytesOfTheJoinedTexts)
{
    // The writers that skip the temporary texts must write what the joined, escaped texts
    // give, also past the room they gather an attribute in and for texts with several bytes
    // per character.
    const juce::String longPlain = juce::String::repeatedString("abcdefghij", 40);
    const juce::String longEscaped = juce::String::repeatedString("a<b&c\"", 60);
    const juce::String values[] = { "", "Add 17", "&", "\"", "'", "<", ">", "&amp;",
                                    juce::String::fromUTF8("Gr\xc3\xbc\xc3\x9f"
                                                           "e & <Bar> \"x\" 'y'"),
                                    longPlain, longEscaped, "<" + longPlain + ">" };
    const juce::String tags[] = { " NAME=\"", " " + longPlain + "=\"" };
    // Each side of every length the writers make numbers of by hand, and the library's.
    const juce::int64 numbers[] = { 0, 7, 9, 10, 99, 100, 101, 999, 1000, 9999, 10000, 65535, 99999, 100000, 999999, 1000000,
                                    9999999, 10000000, 12345678, 99999999, 100000000, -1, -10, 4294967296,
                                    std::numeric_limits<juce::int64>::min(), std::numeric_limits<juce::int64>::max() };
    const juce::String names[] = { "CN_IN", longPlain };

    TempFolder folder;
    const juce::File streamed = folder.child("streamed.xml");
    const juce::File joined = folder.child("joined.xml");
    const juce::File gathered = folder.child("gathered.xml");
    {
        juce::FileOutputStream fast(streamed);
        juce::FileOutputStream plain(joined);
        // All of it through one gathering writer too: it fills its buffer many times over and
        // meets pieces larger than the whole buffer.
        juce::FileOutputStream gatheredStream(gathered);
        XXMLUtility::XAttributeWriter writer(&gatheredStream);

        for (const auto& tag : tags)
        {
            // A tag made once, past its fixed block too for the long one.
            const XXMLUtility::XTag madeTag(tag.toRawUTF8());
            EXPECT_EQ(static_cast<const juce::String&>(madeTag), tag);
            for (const auto& value : values)
            {
                writer.XaddText(juce::String::repeatedString(value, 3));
                writer.XaddTextAttribute(madeTag, value);
                ASSERT_TRUE(XXMLUtility::XappendText(&fast, juce::String::repeatedString(value, 3)));
                ASSERT_TRUE(XXMLUtility::XappendText(&plain, juce::String::repeatedString(value, 3)));
                ASSERT_TRUE(XXMLUtility::XappendTextAttribute(&fast, tag, value));
                ASSERT_TRUE(XXMLUtility::XappendText(&plain, tag + XXMLUtility::XconvertTextForXML(value) + "\""));
            }
            for (const auto number : numbers)
            {
                writer.XaddNumberAttribute(madeTag, number);
                writer.XaddNonZeroNumberAttribute(tag, number);
                ASSERT_TRUE(XXMLUtility::XappendNumberAttribute(&fast, tag, number));
                ASSERT_TRUE(XXMLUtility::XappendText(&plain, tag + juce::String(number) + "\""));
                if (number != 0)
                {
                    ASSERT_TRUE(XXMLUtility::XappendNumberAttribute(&fast, tag, number));
                    ASSERT_TRUE(XXMLUtility::XappendText(&plain, tag + juce::String(number) + "\""));
                }
            }
        }
        // The single writers below write whole texts; the gathered bytes so far are the same.
        ASSERT_TRUE(writer.XwriteOut());
        for (const auto& name : names)
        {
            ASSERT_TRUE(XXMLUtility::XappendElementStart(&gatheredStream, name) && XXMLUtility::XappendElementEnd(&gatheredStream, name)
                        && XXMLUtility::XappendElementEndOnNewLine(&gatheredStream, name));
            ASSERT_TRUE(XXMLUtility::XappendElementStart(&fast, name) && XXMLUtility::XappendElementEnd(&fast, name)
                        && XXMLUtility::XappendElementEndOnNewLine(&fast, name));
            ASSERT_TRUE(XXMLUtility::XappendText(&plain, "\n<" + name) && XXMLUtility::XappendText(&plain, "</" + name + ">")
                        && XXMLUtility::XappendText(&plain, "\n</" + name + ">"));
        }
    }
    EXPECT_EQ(readText(streamed), readText(joined));
    EXPECT_EQ(readText(gathered), readText(joined));
    EXPECT_GT(joined.getSize(), 2000);

    // A failed write fails the attribute, whichever write failed: each of the four is one.
    for (int failing = 1; failing <= 4; ++failing)
    {
        FailingStream stream(folder.child("f" + juce::String(failing)), failing);
        EXPECT_FALSE(XXMLUtility::XappendTextAttribute(&stream, " V=\"", "a&b") && XXMLUtility::XappendTextAttribute(&stream, " W=\"", "c")
                     && XXMLUtility::XappendNumberAttribute(&stream, " N=\"", 3) && XXMLUtility::XappendElementStart(&stream, "E"))
            << failing;
    }
    // A gathering writer whose stream fails writes nothing after the failed write.
    for (int failing = 1; failing <= 2; ++failing)
    {
        FailingStream stream(folder.child("g" + juce::String(failing)), failing);
        XXMLUtility::XAttributeWriter writer(&stream);
        for (int i = 0; i < 300; ++i)
            writer.XaddNumberAttribute(" N=\"", i);
        writer.XaddTextAttribute(" V=\"", juce::String::repeatedString("a&b", 500));
        EXPECT_FALSE(writer.XwriteOut()) << failing;
        EXPECT_EQ(stream.attempts, failing);
    }
    XXMLUtility::XAttributeWriter unopened(nullptr);
    unopened.XaddText("x");
    EXPECT_FALSE(unopened.XwriteOut());
    EXPECT_FALSE(XXMLUtility::XappendTextAttribute(nullptr, " V=\"", "a"));
    EXPECT_FALSE(XXMLUtility::XappendElementStart(nullptr, "E"));
    EXPECT_FALSE(XXMLUtility::XappendElementEnd(nullptr, "E"));
    EXPECT_FALSE(XXMLUtility::XappendElementEndOnNewLine(nullptr, "E"));
}

TEST(XmlEnvelope, FirstFailedWriteEndsTheHeader)
{
    TempFolder folder;
    // The header is eight writes; whichever fails, nothing after it is attempted.
    for (int failing = 1; failing <= 8; ++failing)
    {
        FailingStream stream(folder.child("h" + juce::String(failing)), failing);
        EXPECT_FALSE(XXMLUtility::XwriteXMLHeader(&stream, ORVANE_XML_TYPE_SYSTEM)) << failing;
        EXPECT_EQ(stream.attempts, failing);
    }
    FailingStream stream(folder.child("ok"), 100);
    EXPECT_TRUE(XXMLUtility::XwriteXMLHeader(&stream, ORVANE_XML_TYPE_SYSTEM));
    EXPECT_EQ(stream.attempts, 8);

    FailingStream footer(folder.child("footer"), 1);
    EXPECT_FALSE(XXMLUtility::XwriteXMLFooter(&footer));
    EXPECT_FALSE(XXMLUtility::XappendText(nullptr, "x"));
    EXPECT_FALSE(XXMLUtility::XwriteXMLHeader(nullptr, ORVANE_XML_TYPE_SYSTEM));
}

TEST(XmlEnvelope, StreamThatCannotOpenFailsEveryWrite)
{
    TempFolder folder;
    juce::FileOutputStream stream(folder.child("missing/folder/doc.xml"));
    ASSERT_TRUE(stream.failedToOpen());
    EXPECT_FALSE(XXMLUtility::XwriteXMLHeader(&stream, ORVANE_XML_TYPE_SYSTEM));
    EXPECT_FALSE(XXMLUtility::XappendText(&stream, "body"));
    EXPECT_FALSE(XXMLUtility::XwriteXMLFooter(&stream));
}

TEST(XmlBackup, RotatesThreeBackupsAndCopiesTheFileIntoTheFirst)
{
    struct Case
    {
        const char* name;
        std::optional<std::string> file, b1, b2, b3;
        std::optional<std::string> after1, after2, after3;
    };
    const Case cases[] = {
        { "1 and 2 present", "now", "one", "two", std::nullopt, "now", "one", "two" },
        { "all present", "now", "one", "two", "three", "now", "one", "two" },
        { "none present", "now", std::nullopt, std::nullopt, std::nullopt, "now", std::nullopt, std::nullopt },
        { "gap at 2", "now", "one", std::nullopt, "three", "now", "one", std::nullopt },
        { "no file", std::nullopt, "one", "two", std::nullopt, std::nullopt, "one", "two" },
    };
    for (const Case& c : cases)
    {
        TempFolder folder;
        juce::File file = folder.child("Project.xml");
        auto backup = [&](int n) { return juce::File(file.getFullPathName() + "_Backup_" + juce::String(n)); };
        auto put = [](const juce::File& f, const std::optional<std::string>& text) {
            if (text)
            {
                ASSERT_TRUE(writeText(f, *text));
            }
        };
        put(file, c.file);
        put(backup(1), c.b1);
        put(backup(2), c.b2);
        put(backup(3), c.b3);

        XXMLUtility::XbackupFile(file);

        const std::optional<std::string> expected[] = { c.after1, c.after2, c.after3 };
        for (int n = 1; n <= 3; ++n)
        {
            const auto& want = expected[n - 1];
            EXPECT_EQ(backup(n).existsAsFile(), want.has_value()) << c.name << " backup " << n;
            if (want)
            {
                EXPECT_EQ(readText(backup(n)), *want) << c.name << " backup " << n;
            }
        }
        EXPECT_FALSE(backup(4).exists()) << c.name;
        if (c.file)
        {
            EXPECT_EQ(readText(file), *c.file) << c.name;
        }
    }
}

TEST(XmlBackup, AReplaceThatCannotHappenLeavesTheTarget)
{
    TempFolder folder;
    const juce::File target = folder.child("Project.xml");
    ASSERT_TRUE(writeText(target, "current"));

    // No source: nothing moves.
    EXPECT_FALSE(XXMLUtility::XreplaceFile(folder.child("missing.xml"), target));
    EXPECT_EQ(readText(target), "current");

    // A source that cannot take the target's place (a folder there) stays where it is.
    const juce::File source = folder.child("temp_Project.xml");
    ASSERT_TRUE(writeText(source, "new"));
    const juce::File occupied = folder.child("Folder");
    ASSERT_TRUE(occupied.getChildFile("inside").create().wasOk());
    EXPECT_FALSE(XXMLUtility::XreplaceFile(source, occupied));
    EXPECT_EQ(readText(source), "new");
    EXPECT_TRUE(occupied.getChildFile("inside").existsAsFile());
}

TEST(XmlBackup, ACopyOntoAnotherFileSystemThatCannotReachTheDiskLeavesTheTarget)
{
    // Across file systems the source is copied beside the target; a copy that the disk does
    // not take is never renamed over it, or a power cut could leave the target empty. The
    // target and the source stay, and nothing is left beside the target.
    struct stat memory {}, disk {};
    TempFolder folder;
    if (::stat("/dev/shm", &memory) != 0 || ::stat(folder.path().toRawUTF8(), &disk) != 0 || memory.st_dev == disk.st_dev)
        GTEST_SKIP() << "no second file system: /dev/shm is missing or on the temporary folder's";
    if (const std::string why = dravik::test::whyNoChildNow(); ! why.empty())
        GTEST_SKIP() << why;
    const juce::File source = folder.child("temp_Project.xml");
    ASSERT_TRUE(writeText(source, "new"));
    const juce::File target = juce::File("/dev/shm").getNonexistentChildFile("Project", ".xml");
    ASSERT_TRUE(writeText(target, "current"));

    // Only a child that ran the case to its end reports; a runtime that ends it gives 0.
    constexpr int replaced = 1, noFilter = 2, reported = 128;
    const int found = dravik::test::exitCodeInChild([&] {
        if (! dravik::test::failEverySync())
            return noFilter;
        return reported | (XXMLUtility::XreplaceFile(source, target) ? replaced : 0);
    });
    const std::string text = readText(target);
    const bool besideLeft = target.getSiblingFile(source.getFileName()).exists();
    target.deleteFile();
    if (found == noFilter)
        GTEST_SKIP() << "this system lets no process filter its own system calls";
    EXPECT_EQ(found, reported) << "the replace did not fail, or the child did not report";
    EXPECT_EQ(text, "current");
    EXPECT_FALSE(besideLeft);
    EXPECT_EQ(readText(source), "new");
}

TEST(XmlBackup, VersionCopyReplacesAnOlderCopy)
{
    TempFolder folder;
    juce::File file = folder.child("Project.xml");
    ASSERT_TRUE(writeText(file, "current"));
    const juce::File copy(file.getFullPathName() + "_4.9.0");
    ASSERT_TRUE(writeText(copy, "older"));

    juce::String suffix = "4.9.0";
    XXMLUtility::XbackupFileVersion(file, suffix);
    EXPECT_EQ(readText(copy), "current");
    EXPECT_EQ(readText(file), "current");
}

// A comment or instruction left open to the end of a large document is refused in time that grows
// with its length, not with its square (the parser looked for its end from its start again with
// every piece of the document it was given).
TEST(XmlEnvelope, AnOpenCommentOrInstructionOfALargeDocumentIsRefusedInLinearTime)
{
    const auto timeOf = [](const std::string& head, size_t length) {
        std::string bytes = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n" + head;
        bytes.append(length, 'a');
        juce::String error;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(XXMLUtility::XparseXML(bytes.data(), bytes.size(), error), nullptr);
        EXPECT_TRUE(error.isNotEmpty());
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    for (const char* head : {"<!-- ", "<?x "})
    {
        SCOPED_TRACE(head);
        // The best of three, so that a pause of the machine does not count.
        double small = 1e9;
        double large = 1e9;
        for (int i = 0; i < 3; ++i)
            small = std::min(small, timeOf(head, 1u << 20));
        for (int i = 0; i < 3; ++i)
            large = std::min(large, timeOf(head, 24u << 20));
        // 24 times the bytes: linear work takes about 24 times as long, work that grows with the
        // square some 500 times.
        EXPECT_LT(large, 120 * std::max(small, 1e-3)) << "1 MiB: " << small << " s, 24 MiB: " << large << " s";
    }
}

namespace
{
/** A document whose element t holds the value; with text, the checking pass leaves the tree to
    JUCE's parser, without it the pass builds the tree itself. */
std::string withValue(const std::string& value, bool text)
{
    return C_declaration + "<ORVANE>" + (text ? "x" : "") + "<t v=\"" + value + "\"/></ORVANE>";
}
} // namespace

// JUCE's parser appends each reference of an attribute value, and each run between them, to the
// value, measuring it from its start each time: 4 MiB of "&amp;" in one value took it 7 seconds,
// the size cap half an hour. Where it is to read the document, such a value is refused in time
// of the document's length.
TEST(XmlEnvelope, AValueOfManyReferencesOnJucesRoadIsRefusedInLinearTime)
{
    const auto timeOf = [](size_t references, bool refused) {
        const std::string bytes = withValue(repeated("&amp;", static_cast<int>(references)), true);
        juce::String error;
        const auto start = std::chrono::steady_clock::now();
        const std::unique_ptr<juce::XmlElement> root = XXMLUtility::XparseXML(bytes.data(), bytes.size(), error);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(root == nullptr, refused) << error;
        return seconds;
    };
    // The best of three, so that a pause of the machine does not count.
    double small = 1e9;
    double large = 1e9;
    for (int i = 0; i < 3; ++i)
        small = std::min(small, timeOf(50000, false));  // 250 kB, read
    for (int i = 0; i < 3; ++i)
        large = std::min(large, timeOf(800000, true)); // 4 MB, refused
    // 16 times the bytes: linear work takes about 16 times as long, JUCE's reading some 250 times.
    EXPECT_LT(large, 60 * std::max(small, 1e-3)) << "250 kB: " << small << " s, 4 MB: " << large << " s";
}

// A driver's script as this system writes it: its line feeds as they are (so JUCE's parser reads
// the document) and a few characters of each line escaped. A script of a mebibyte passes the
// check for JUCE's reading (which then takes it some seconds, its own cost); a smaller one is
// read back as it was written.
TEST(XmlEnvelope, AScriptOfAMebibyteAsThisSystemWritesItIsRead)
{
    const auto document = [](size_t bytes, std::string& script) {
        const std::string line = "if a < b and c > d then s = \"x\" & t end\n";
        script.clear();
        while (script.size() < bytes)
            script += line;
        const std::string escaped = XXMLUtility::XconvertTextForXML(juce::String::fromUTF8(script.c_str())).toStdString();
        EXPECT_NE(escaped.find('\n'), std::string::npos);
        return C_declaration + "<ORVANE><D LUA_SCRIPT=\"" + escaped + "\"/></ORVANE>";
    };
    std::string script;
    const std::string large = document(1u << 20, script);
    juce::String error;
    EXPECT_TRUE(XXMLTreeReader::XcheckDocument(large.data(), large.size(), error, nullptr)) << error;

    const std::string small = document(64u << 10, script);
    const std::unique_ptr<juce::XmlElement> root = XXMLUtility::XparseXML(small.data(), small.size(), error);
    ASSERT_NE(root, nullptr) << error;
    const juce::XmlElement* d = root->getChildByName("D");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->getStringAttribute("LUA_SCRIPT").toStdString(), script);
}

TEST(XmlEnvelope, ValuesOfReferencesAreReadAsBeforeWithinTheBoundAndRefusedBeyondItOnJucesRoadOnly)
{
    const std::string refusal = "has too many entity references for the length of its attribute values";
    const std::string ordinary = "a&amp;b &lt;c&gt; &quot;d&quot; &apos;e&apos; &#38;&#x41;&#66;";
    const std::string ordinaryRead = "a&b <c> \"d\" 'e' &AB";
    const std::string huge = repeated("&amp;", 800000);
    // An element of more attributes than the tree builder sets one by one is made by JUCE's
    // parser from its tag's bytes, even where the builder makes the rest of the tree.
    std::string manyAttributes;
    for (int i = 0; i < 300; ++i)
        manyAttributes += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    const struct
    {
        const char* name;
        std::string document;
        std::optional<std::string> value; // none: refused with the refusal
    } cases[] = {
        { "ordinary references, tree left to JUCE's parser", withValue(ordinary, true), ordinaryRead },
        { "ordinary references, tree built by the pass", withValue(ordinary, false), ordinaryRead },
        { "many small values with references, tree left to JUCE's parser",
          C_declaration + "<ORVANE>x" + repeated("<u v=\"&amp;&lt;&gt;\"/>", 200000) + "<t v=\"" + ordinary + "\"/></ORVANE>",
          ordinaryRead },
        { "a value of many references, tree built by the pass (in linear time)", withValue(huge, false), std::string(800000, '&') },
        { "a value of many references, tree left to JUCE's parser", withValue(huge, true), std::nullopt },
        { "a value of many references on an element made by JUCE's parser",
          C_declaration + "<ORVANE><t" + manyAttributes + " v=\"" + huge + "\"/></ORVANE>", std::nullopt },
        { "a masked control character leaves the tree to JUCE's parser", withValue("\x01" + huge, false), std::nullopt },
        // 16 MiB with a reference every 2 KiB: JUCE's parser copies the long value at the
        // memory's pace for each (ten seconds and more).
        { "a long value of few references, tree left to JUCE's parser", withValue(repeated(std::string(2047, 'v') + "&amp;", 8192), true),
          std::nullopt },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::String error;
        const std::unique_ptr<juce::XmlElement> root = XXMLUtility::XparseXML(c.document.data(), c.document.size(), error);
        if (!c.value)
        {
            EXPECT_EQ(root, nullptr);
            EXPECT_EQ(error.toStdString(), refusal);
            continue;
        }
        ASSERT_NE(root, nullptr) << error;
        const juce::XmlElement* t = root->getChildByName("t");
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->getStringAttribute("v").toStdString(), *c.value);
    }
}

// With a type declaration libxml2 keeps its own limits: they are what bounds its expansion of
// entities that refer to others in an attribute value (its checks of the expansion against the
// bytes read are lifted with those limits). Ten levels of ten references give a thousand
// million bytes from one reference, which the parser would build in full before the pass could
// refuse the document for the ampersands of its declaration.
TEST(XmlEnvelope, OneReferenceToNestedEntitiesInAValueIsStoppedByTheParsersOwnLimit)
{
    const std::string subset = "<!ENTITY l0 \"vvvvvvvvvv\">" + eachOf(9, [](int i) {
        return "<!ENTITY l" + std::to_string(i + 1) + " \"" + eachOf(10, [i](int) { return "&l" + std::to_string(i) + ";"; }) + "\">";
    });
    const std::string document = declaredDocument(subset, "<X A=\"&l9;\"/>");
    EXPECT_EQ(answerInChild([&] {
                  juce::String error;
                  const std::unique_ptr<juce::XmlElement> root = XXMLUtility::XparseXML(document.data(), document.size(), error);
                  return root == nullptr && error.isNotEmpty();
              }),
              ChildOutcome::True);
}

// The same nested entities referred to once from element text: libxml2 read the entity's
// text again at each level (ten times as long per level: minutes at nine). Entities that
// expand to more references than the bound are refused before the first element is read, for
// JUCE's parser and for a reader that parses with libxml2 itself; a few nested ones are not.
TEST(XmlEnvelope, OneReferenceToNestedEntitiesInTextIsRefusedInTime)
{
    const std::string subset = "<!ENTITY l0 \"vvvvvvvvvv\">" + eachOf(9, [](int i) {
        return "<!ENTITY l" + std::to_string(i + 1) + " \"" + eachOf(10, [i](int) { return "&l" + std::to_string(i) + ";"; }) + "\">";
    });
    const std::string document = declaredDocument(subset, "<X>&l9;</X>");
    EXPECT_EQ(answerInChild([&] {
                  juce::String error;
                  const std::unique_ptr<juce::XmlElement> root = XXMLUtility::XparseXML(document.data(), document.size(), error);
                  return root == nullptr && error == "has entities that expand to more than 1048576 references";
              }),
              ChildOutcome::True);
    EXPECT_EQ(answerInChild([&] {
                  juce::String error;
                  return !XXMLTreeReader::XcheckParserWork(document.data(), document.size(), error)
                         && error == "has entities that expand to more than 1048576 references";
              }),
              ChildOutcome::True);

    // Three levels, 1110 references: within the bound, left to libxml2's own reading, as
    // before (for JUCE's parser refused, as every declaration with an ampersand).
    const std::string few = declaredDocument("<!ENTITY l0 \"vvvvvvvvvv\">" + eachOf(3, [](int i) {
        return "<!ENTITY l" + std::to_string(i + 1) + " \"" + eachOf(10, [i](int) { return "&l" + std::to_string(i) + ";"; }) + "\">";
    }), "<X>&l3;</X>");
    juce::String error;
    XXMLTreeReader::XcheckParserWork(few.data(), few.size(), error);
    EXPECT_FALSE(error.startsWith("has entities that expand")) << error;
    EXPECT_EQ(XXMLUtility::XparseXML(few.data(), few.size(), error), nullptr);
    EXPECT_TRUE(error.isNotEmpty());
    EXPECT_FALSE(error.startsWith("has entities that expand")) << error;
}
