#include "TestSupport.h"
#include "Utility/LibXmlTools.h"
#include "Utility/LibtarTools.h"
#include "Utility/ZlibTools.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <libtar.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <map>
#include <random>
#include <unistd.h>
#include <zlib.h>

using dravik::test::readText;
using dravik::test::TempFolder;
using dravik::test::writeText;

namespace
{
/** Text that compresses to more than one 16 KiB buffer, so every loop turns more than once. */
std::string mixedData(size_t size)
{
    std::mt19937 random(7);
    std::string data;
    data.reserve(size);
    while (data.size() < size)
    {
        if (random() % 10 == 0)
            data += "repeated words compress well ";
        else
            data += static_cast<char>(random() & 0xFF);
    }
    data.resize(size);
    return data;
}

/** name -> content of every regular entry, read back with libtar itself. */
std::map<std::string, std::string> tarEntries(const std::string& path)
{
    std::map<std::string, std::string> entries;
    TAR* t = nullptr;
    if (tar_open(&t, path.c_str(), nullptr, O_RDONLY, 0, 0) != 0)
        return entries;
    while (th_read(t) == 0)
    {
        const std::string name = th_get_pathname(t); // libtar's own buffer
        std::string content;
        if (TH_ISREG(t))
        {
            size_t left = th_get_size(t);
            char block[T_BLOCKSIZE];
            while (left > 0)
            {
                if (tar_block_read(t, block) != T_BLOCKSIZE)
                    break;
                const size_t n = std::min<size_t>(left, T_BLOCKSIZE);
                content.append(block, n);
                left -= n;
            }
        }
        entries[name] = content;
    }
    tar_close(t);
    return entries;
}

/** A one-entry archive whose entry has the given name and kind, written header by header. */
void writeCraftedTar(const std::string& path, const std::string& name, char type, const std::string& link,
                     const std::string& content)
{
    TAR* t = nullptr;
    ASSERT_EQ(tar_open(&t, path.c_str(), nullptr, O_WRONLY | O_CREAT | O_TRUNC, 0644, TAR_GNU), 0);
    std::memset(&t->th_buf, 0, sizeof t->th_buf);
    th_set_type(t, type == SYMTYPE ? S_IFLNK | 0777 : S_IFREG | 0644);
    t->th_buf.typeflag = type;
    th_set_path(t, const_cast<char*>(name.c_str()));
    if (!link.empty())
        th_set_link(t, const_cast<char*>(link.c_str()));
    th_set_mode(t, type == SYMTYPE ? S_IFLNK | 0777 : S_IFREG | 0644);
    th_set_size(t, content.size());
    th_set_mtime(t, 0);
    th_finish(t);
    ASSERT_EQ(th_write(t), 0);
    if (!content.empty())
    {
        char block[T_BLOCKSIZE] = {};
        std::memcpy(block, content.data(), content.size());
        ASSERT_EQ(tar_block_write(t, block), T_BLOCKSIZE);
    }
    ASSERT_EQ(tar_append_eof(t), 0);
    tar_close(t);
}

class ArchiveToolsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char here[4096];
        ASSERT_NE(::getcwd(here, sizeof here), nullptr);
        previous = here;
        ASSERT_EQ(::chdir(folder.path().toRawUTF8()), 0);
    }
    void TearDown() override { ASSERT_EQ(::chdir(previous.c_str()), 0); }

    std::string path(const char* name) const { return folder.child(name).getFullPathName().toStdString(); }

    TempFolder folder;
    std::string previous;
};
} // namespace

TEST_F(ArchiveToolsTest, CompressionRoundTripsAcrossManyBuffersAndIsAZlibStream)
{
    const std::string data = mixedData(100000);
    ASSERT_TRUE(writeText(folder.child("in"), data));
    ASSERT_EQ(ZlibTools::def(path("in"), path("in.z"), 9), Z_OK);
    const std::string packed = readText(folder.child("in.z"));
    ASSERT_GT(packed.size(), 16384u);

    // Any zlib reader takes it.
    std::vector<unsigned char> out(data.size());
    uLongf size = out.size();
    ASSERT_EQ(uncompress(out.data(), &size, reinterpret_cast<const Bytef*>(packed.data()), packed.size()), Z_OK);
    EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(size)), data);

    ASSERT_EQ(ZlibTools::inf(path("in.z"), path("out")), Z_OK);
    EXPECT_EQ(readText(folder.child("out")), data);
}

TEST_F(ArchiveToolsTest, AnEmptyFileMakesACompleteStreamAndComesBackEmpty)
{
    ASSERT_TRUE(folder.child("empty").create()); // an empty file, not a missing one
    ASSERT_EQ(ZlibTools::def(path("empty"), path("empty.z"), Z_DEFAULT_COMPRESSION), Z_OK);
    EXPECT_GT(readText(folder.child("empty.z")).size(), 0u);
    ASSERT_TRUE(writeText(folder.child("out"), "old content"));
    EXPECT_EQ(ZlibTools::inf(path("empty.z"), path("out")), Z_OK);
    EXPECT_EQ(readText(folder.child("out")), "");
}

TEST_F(ArchiveToolsTest, DecompressionErrorsAreReported)
{
    const std::string data = mixedData(200000);
    ASSERT_TRUE(writeText(folder.child("in"), data));
    ASSERT_EQ(ZlibTools::def(path("in"), path("in.z"), 6), Z_OK);
    const std::string packed = readText(folder.child("in.z"));

    // Cut in half: a data error, and what was decompressed stays.
    ASSERT_TRUE(writeText(folder.child("half.z"), packed.substr(0, packed.size() / 2)));
    EXPECT_EQ(ZlibTools::inf(path("half.z"), path("half")), Z_DATA_ERROR);
    const std::string partial = readText(folder.child("half"));
    EXPECT_GT(partial.size(), 0u);
    EXPECT_LT(partial.size(), data.size());
    EXPECT_EQ(partial, data.substr(0, partial.size()));

    ASSERT_TRUE(writeText(folder.child("junk.z"), "this is not a zlib stream"));
    EXPECT_EQ(ZlibTools::inf(path("junk.z"), path("junk")), Z_DATA_ERROR);

    // A stream that needs a preset dictionary.
    z_stream stream{};
    ASSERT_EQ(deflateInit(&stream, 6), Z_OK);
    const char dictionary[] = "dictionary";
    ASSERT_EQ(deflateSetDictionary(&stream, reinterpret_cast<const Bytef*>(dictionary), sizeof dictionary), Z_OK);
    unsigned char in[] = "dictionary dictionary";
    unsigned char out[256];
    stream.next_in = in;
    stream.avail_in = sizeof in;
    stream.next_out = out;
    stream.avail_out = sizeof out;
    ASSERT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    const std::string withDictionary(reinterpret_cast<char*>(out), sizeof out - stream.avail_out);
    deflateEnd(&stream);
    ASSERT_TRUE(writeText(folder.child("dict.z"), withDictionary));
    EXPECT_EQ(ZlibTools::inf(path("dict.z"), path("dict")), Z_DATA_ERROR);
}

TEST_F(ArchiveToolsTest, FileAndLevelErrorsAreReportedBeforeAnythingIsWritten)
{
    ASSERT_TRUE(writeText(folder.child("in"), "data"));
    EXPECT_EQ(ZlibTools::def(path("in"), path("out.z"), 10), Z_STREAM_ERROR);
    EXPECT_FALSE(folder.child("out.z").exists());
    EXPECT_EQ(ZlibTools::def(path("missing"), path("out.z"), 6), Z_ERRNO);
    EXPECT_FALSE(folder.child("out.z").exists());
    EXPECT_EQ(ZlibTools::inf(path("missing"), path("out")), Z_ERRNO);
    EXPECT_EQ(ZlibTools::def(path("in"), path("no_folder/out.z"), 6), Z_ERRNO);
    EXPECT_EQ(ZlibTools::def("./in", "./relative.z", 6), Z_OK); // relative paths are the working folder's
    EXPECT_TRUE(folder.child("relative.z").existsAsFile());
}

TEST_F(ArchiveToolsTest, ADestinationThatCannotTakeTheBytesIsAFailureNotASuccess)
{
    // The device that is always full: small outputs fail only when the file is closed.
    ASSERT_TRUE(writeText(folder.child("in"), "a little data"));
    EXPECT_EQ(ZlibTools::def(path("in"), "/dev/full", 6), Z_ERRNO);
    ASSERT_EQ(ZlibTools::def(path("in"), path("in.z"), 6), Z_OK);
    EXPECT_EQ(ZlibTools::inf(path("in.z"), "/dev/full"), Z_ERRNO);
}

TEST_F(ArchiveToolsTest, CreateTarStoresRelativePathsFromTheirSlashAndTheWholeOfLongPaths)
{
    ASSERT_TRUE(folder.child("tmp").createDirectory());
    ASSERT_TRUE(folder.child("data").createDirectory());
    ASSERT_TRUE(writeText(folder.child("tmp/a.log"), "first"));
    ASSERT_TRUE(writeText(folder.child("data/b"), "second"));
    const std::string longName = "data/" + std::string(60, 'n') + ".txt";
    ASSERT_TRUE(writeText(folder.child(longName), "long"));

    ASSERT_TRUE(LibtarTools::create_tar(path("logs.tar"), {"./tmp/a.log", "data/b", longName}));
    // "./tmp/a.log" goes in as "/tmp/a.log"; the system's libtar keeps no leading "/" in a
    // stored name.
    EXPECT_EQ(tarEntries(path("logs.tar")),
              (std::map<std::string, std::string>{{"tmp/a.log", "first"}, {"data/b", "second"}, {longName, "long"}}));

    testing::internal::CaptureStdout();
    EXPECT_EQ(LibtarTools::list_tar(path("logs.tar")), 1);
    const std::string listing = testing::internal::GetCapturedStdout();
    EXPECT_NE(listing.find(" tmp/a.log\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("data/b"), std::string::npos) << listing;
}

TEST_F(ArchiveToolsTest, ArchiveErrorsAreReported)
{
    EXPECT_EQ(LibtarTools::list_tar(path("missing.tar")), 0);
    EXPECT_FALSE(LibtarTools::extract_tar(path("missing.tar"), path("out")));
    EXPECT_FALSE(LibtarTools::create_tar(path("no_folder/x.tar"), {}));

    testing::internal::CaptureStdout();
    EXPECT_FALSE(LibtarTools::create_tar(path("x.tar"), {"./missing.log"}));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[DEBUG] error\n");
}

TEST_F(ArchiveToolsTest, ExtractTarRestoresTheFilesBelowTheDestination)
{
    ASSERT_TRUE(folder.child("data").createDirectory());
    ASSERT_TRUE(writeText(folder.child("data/b"), "second"));
    ASSERT_TRUE(writeText(folder.child("data/c"), std::string(1500, 'c')));
    ASSERT_TRUE(LibtarTools::create_tar(path("x.tar"), {"data/b", "data/c"}));
    ASSERT_TRUE(folder.child("out").createDirectory());
    ASSERT_TRUE(LibtarTools::extract_tar(path("x.tar"), path("out")));
    EXPECT_EQ(readText(folder.child("out/data/b")), "second");
    EXPECT_EQ(readText(folder.child("out/data/c")), std::string(1500, 'c'));
}

TEST_F(ArchiveToolsTest, AnArchiveCannotWriteOrPointOutsideTheDestination)
{
    struct Case
    {
        const char* name;
        char type;
        const char* link;
    };
    const Case cases[] = {
        {"../escaped.txt", REGTYPE, ""},
        {"inner/../../escaped.txt", REGTYPE, ""},
        {"/tmp/escaped-absolute.txt", REGTYPE, ""},
        {"inner/link", SYMTYPE, "../../escaped.txt"},
        {"link", SYMTYPE, "/etc"},
        {"hard", LNKTYPE, "../escaped.txt"},
    };
    ASSERT_TRUE(folder.child("dest").createDirectory());
    for (const auto& c : cases)
    {
        writeCraftedTar(path("evil.tar"), c.name, c.type, c.link, c.type == REGTYPE ? "owned" : "");
        EXPECT_FALSE(LibtarTools::extract_tar(path("evil.tar"), path("dest"))) << c.name;
        EXPECT_FALSE(folder.child("escaped.txt").exists()) << c.name;
        EXPECT_FALSE(folder.file().getParentDirectory().getChildFile("escaped.txt").exists()) << c.name;
        EXPECT_FALSE(folder.child("dest/link").existsAsFile() || folder.child("dest/link").isDirectory()) << c.name;
    }

    // A link that stays inside is fine.
    writeCraftedTar(path("fine.tar"), "inner/link", SYMTYPE, "../sibling", "");
    EXPECT_TRUE(LibtarTools::extract_tar(path("fine.tar"), path("dest")));
    EXPECT_TRUE(folder.child("dest/inner/link").isSymbolicLink());
}

namespace
{
struct XPathResult
{
    xmlDocPtr document = nullptr;
    xmlXPathContextPtr context = nullptr;
    xmlXPathObjectPtr object = nullptr;

    XPathResult(const std::string& xml, const char* expression)
    {
        document = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "test.xml", nullptr, 0);
        context = xmlXPathNewContext(document);
        object = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expression), context);
    }
    ~XPathResult()
    {
        xmlXPathFreeObject(object);
        xmlXPathFreeContext(context);
        xmlFreeDoc(document);
    }
    xmlNodeSetPtr nodes() const { return object != nullptr ? object->nodesetval : nullptr; }
};

std::string take(xmlChar* text)
{
    if (text == nullptr)
        return "(null)";
    std::string result(reinterpret_cast<char*>(text));
    xmlFree(text);
    return result;
}
} // namespace

TEST(LibXmlToolsTest, ReadsContentAndAttributesOfTheFirstNode)
{
    const std::string xml = "<Schedule><Event Preset=\"3\" Time=\"08:00\">Morning</Event>"
                            "<Event Preset=\"4\">Evening</Event></Schedule>";
    XPathResult events(xml, "/Schedule/Event");
    EXPECT_EQ(take(LibXmlTools::read_xpath_nodes(events.nodes())), "Morning");
    EXPECT_EQ(take(LibXmlTools::read_xpath_nodes_attribute(events.nodes(), BAD_CAST "Preset")), "3");
    EXPECT_EQ(take(LibXmlTools::read_xpath_nodes_attribute(events.nodes(), BAD_CAST "Missing")), "(null)");

    XPathResult none(xml, "/Schedule/Nothing");
    EXPECT_EQ(take(LibXmlTools::read_xpath_nodes(none.nodes())), "(null)");
    EXPECT_EQ(take(LibXmlTools::read_xpath_nodes_attribute(none.nodes(), BAD_CAST "Preset")), "(null)");
    EXPECT_EQ(LibXmlTools::get_xpath_nodes_child_element_count(none.nodes()), 0);
    EXPECT_EQ(take(LibXmlTools::read_xpath_nodes(nullptr)), "(null)");
    EXPECT_EQ(LibXmlTools::get_xpath_nodes_child_element_count(nullptr), 0);
    LibXmlTools::write_xpath_nodes(nullptr, BAD_CAST "x"); // nothing to do
}

TEST(LibXmlToolsTest, CountsOnlyElementChildren)
{
    XPathResult day("<Day>\n  <Event/>\n  <!-- note -->\n  <Event/>\n</Day>", "/Day");
    EXPECT_EQ(LibXmlTools::get_xpath_nodes_child_element_count(day.nodes()), 2);
    XPathResult leaf("<Day><Event/></Day>", "/Day/Event");
    EXPECT_EQ(LibXmlTools::get_xpath_nodes_child_element_count(leaf.nodes()), 0);
}

TEST(LibXmlToolsTest, WritingSetsEveryNodeAndTakesThemOutOfTheSet)
{
    XPathResult names("<A><Name>one</Name><B><Name>two</Name></B></A>", "//Name");
    ASSERT_EQ(names.nodes()->nodeNr, 2);
    xmlNodePtr first = names.nodes()->nodeTab[0];
    xmlNodePtr second = names.nodes()->nodeTab[1];
    LibXmlTools::write_xpath_nodes(names.nodes(), BAD_CAST "new text");
    EXPECT_EQ(take(xmlNodeGetContent(first)), "new text");
    EXPECT_EQ(take(xmlNodeGetContent(second)), "new text");
    EXPECT_EQ(names.nodes()->nodeTab[0], nullptr);
    EXPECT_EQ(names.nodes()->nodeTab[1], nullptr);
    EXPECT_EQ(take(LibXmlTools::read_xpath_nodes(names.nodes())), "(null)");

    // Changing an element frees the nodes below it, which come later in the set.
    XPathResult nested("<A><B>x<C>y</C></B></A>", "//B | //C | //C/text()");
    ASSERT_EQ(nested.nodes()->nodeNr, 3);
    xmlNodePtr b = nested.nodes()->nodeTab[0];
    LibXmlTools::write_xpath_nodes(nested.nodes(), BAD_CAST "flat");
    EXPECT_EQ(take(xmlNodeGetContent(b)), "flat");
}
