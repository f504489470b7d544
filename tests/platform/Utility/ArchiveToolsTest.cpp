/*
 * Checks the file helpers for zlib streams, tar archives and libxml2 node sets against the
 * libraries themselves, so a mistake shared by a writer and its reader would still show. The
 * archive tests run in a temporary folder that the fixture makes the working folder, which matters
 * for relative names and for hard links. Archives with unusual names, links or repeated entries
 * are written header by header with libtar, then given to extract_tar(), and the tests look both
 * at its result and at what lies inside and around the destination. The XML tests need no folder:
 * they evaluate an XPath expression on a short text and pass the resulting node set to the
 * helpers.
 */
#include "TestSupport.h"
#include "Utility/LibXmlTools.h"
#include "Utility/LibtarTools.h"
#include "Utility/ZlibTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <libtar.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <map>
#include <random>
#include <sys/stat.h>
#include <utility>
#include <vector>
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
    // A fixed seed, so each run gets the same bytes.
    std::mt19937 random(7);
    std::string data;
    data.reserve(size);
    while (data.size() < size)
    {
        // Ten draws give on average one phrase of 29 characters and nine random bytes. About 24 of
        // 100 bytes therefore resist compression: 100000 bytes hold some 23000 of them, more than
        // one buffer of 16384.
        if (random() % 10 == 0)
            data += "repeated words compress well ";
        else
            data += static_cast<char>(random() & 0xFF);
    }
    // The last phrase may run past the wanted size by up to 28 characters.
    data.resize(size);
    return data;
}

/** name -> content of every regular entry, read back with libtar itself. */
std::map<std::string, std::string> tarEntries(const std::string& path)
{
    // An archive that cannot be opened gives an empty map, which fails the caller's comparison.
    std::map<std::string, std::string> entries;
    TAR* t = nullptr;
    if (tar_open(&t, path.c_str(), nullptr, O_RDONLY, 0, 0) != 0)
        return entries;
    // th_read() returns 0 for a header it has read; the end of the archive and an error both end
    // the loop.
    while (th_read(t) == 0)
    {
        const std::string name = th_get_pathname(t); // libtar's own buffer
        std::string content;
        if (TH_ISREG(t))
        {
            // Tar data comes in blocks of 512 bytes with the last one padded. The size from the
            // header tells how much of the last block counts: 1500 bytes are 512, 512 and 476.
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
        // Folders and links are recorded as well, with empty content. If a name occurs twice, the
        // later entry wins.
        entries[name] = content;
    }
    tar_close(t);
    return entries;
}

/** One entry of a crafted archive. */
struct CraftedEntry
{
    std::string name;
    // The type flag as it stands in the header: REGTYPE, DIRTYPE, SYMTYPE or LNKTYPE.
    char type;
    // Target of a symbolic or hard link; empty for the other kinds.
    std::string link;
    // At most one block of 512 bytes, because the writer copies it into a single block.
    std::string content;
};

// File mode that goes with a type flag. A hard link has no file type of its own and gets the mode
// of a regular file.
mode_t modeOf(char type)
{
    switch (type)
    {
    case SYMTYPE:
        return S_IFLNK | 0777;
    case DIRTYPE:
        return S_IFDIR | 0755;
    default:
        return S_IFREG | 0644;
    }
}

/** An archive of the given entries, written header by header, names and links as given. */
void writeCraftedTar(const std::string& path, const std::vector<CraftedEntry>& entries)
{
    TAR* t = nullptr;
    // TAR_GNU lets names and links longer than the header's 100-byte fields be stored in extra
    // records; the tests with very long texts depend on it.
    ASSERT_EQ(tar_open(&t, path.c_str(), nullptr, O_WRONLY | O_CREAT | O_TRUNC, 0644, TAR_GNU), 0);
    for (const CraftedEntry& entry : entries)
    {
        // The header buffer is reused from entry to entry. Without clearing it, the link text of
        // one entry would still stand in the next.
        std::memset(&t->th_buf, 0, sizeof t->th_buf);
        th_set_type(t, modeOf(entry.type));
        // Set again after th_set_type(), which derives the flag from the mode: no mode stands for
        // a hard link, so LNKTYPE has to be put in directly.
        t->th_buf.typeflag = entry.type;
        th_set_path(t, const_cast<char*>(entry.name.c_str()));
        if (!entry.link.empty())
            th_set_link(t, const_cast<char*>(entry.link.c_str()));
        th_set_mode(t, modeOf(entry.type));
        th_set_size(t, entry.content.size());
        th_set_mtime(t, 0);
        // Computes the checksum over the header, so it has to come after every field is set.
        th_finish(t);
        ASSERT_EQ(th_write(t), 0);
        if (!entry.content.empty())
        {
            // Zeroed, so that the rest of the block after the content is proper padding.
            char block[T_BLOCKSIZE] = {};
            std::memcpy(block, entry.content.data(), entry.content.size());
            ASSERT_EQ(tar_block_write(t, block), T_BLOCKSIZE);
        }
    }
    ASSERT_EQ(tar_append_eof(t), 0);
    tar_close(t);
}

/** A one-entry archive whose entry has the given name and kind. */
void writeCraftedTar(const std::string& path, const std::string& name, char type, const std::string& link,
                     const std::string& content)
{
    writeCraftedTar(path, std::vector<CraftedEntry>{{name, type, link, content}});
}

/** The symbolic links below the folder whose target, followed, lies outside it. */
std::vector<std::string> linksPointingOut(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::vector<std::string> out;
    // Both sides of the comparison are resolved, or a temporary folder that is itself reached
    // through a link would make every target look foreign.
    const fs::path root = fs::weakly_canonical(folder);
    std::error_code error;
    // The iterator does not descend into linked folders, so a link to "." cannot make the walk
    // endless. An error ends the walk, and with it the list.
    for (fs::recursive_directory_iterator it(root, fs::directory_options::none, error), end; !error && it != end;
         it.increment(error))
    {
        if (!it->is_symlink())
            continue;
        // The target is taken relative to the folder the link lies in; an absolute one replaces
        // that folder. Resolving it also follows further links on the way, which catches a link
        // that leads out through another one.
        const fs::path target = fs::weakly_canonical(it->path().parent_path() / fs::read_symlink(it->path()));
        const std::string text = target.string();
        // The slash belongs to the compared prefix: without it "/t/dest2" would count as lying in
        // "/t/dest". The folder itself is allowed as a target.
        if (text.compare(0, root.string().size() + 1, root.string() + "/") != 0 && target != root)
            out.push_back(it->path().string() + " -> " + text);
    }
    return out;
}

// Gives each test an empty temporary folder and makes it the working folder of the process. As
// that setting belongs to the whole process, tests of this fixture must not run side by side in
// threads.
class ArchiveToolsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char here[4096];
        ASSERT_NE(::getcwd(here, sizeof here), nullptr);
        previous = here;
        // From here on a relative name in the tested code means a file in the test's folder.
        ASSERT_EQ(::chdir(folder.path().toRawUTF8()), 0);
    }
    // Leaves the temporary folder before the member that owns it is destroyed.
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
    // Makes sure that the data really fills more than one output buffer; otherwise the test would
    // pass without the loops being repeated.
    ASSERT_GT(packed.size(), 16384u);

    // Any zlib reader takes it.
    std::vector<unsigned char> out(data.size());
    // Goes in as the room available and comes back as the number of bytes written.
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
    // Even without data a zlib stream has its header and checksum, so the packed file is not
    // empty.
    EXPECT_GT(readText(folder.child("empty.z")).size(), 0u);
    // Old content in the destination shows that inf() truncates the file even when it has nothing
    // to write.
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
    // What was written before the error is a true beginning of the data, not just some bytes.
    EXPECT_EQ(partial, data.substr(0, partial.size()));

    ASSERT_TRUE(writeText(folder.child("junk.z"), "this is not a zlib stream"));
    EXPECT_EQ(ZlibTools::inf(path("junk.z"), path("junk")), Z_DATA_ERROR);

    // A stream that needs a preset dictionary.
    z_stream stream{};
    // zlib takes a dictionary for compression after the initialisation and before the first
    // deflate(). It then marks the stream, and inflate() asks for the dictionary instead of
    // delivering data; inf() has none to give and reports a data error.
    ASSERT_EQ(deflateInit(&stream, 6), Z_OK);
    const char dictionary[] = "dictionary";
    ASSERT_EQ(deflateSetDictionary(&stream, reinterpret_cast<const Bytef*>(dictionary), sizeof dictionary), Z_OK);
    unsigned char in[] = "dictionary dictionary";
    unsigned char out[256];
    stream.next_in = in;
    stream.avail_in = sizeof in;
    stream.next_out = out;
    stream.avail_out = sizeof out;
    // The output buffer is large enough for the whole stream, so a single call with Z_FINISH
    // completes it.
    ASSERT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    // avail_out counts the room still free, so the difference is the length of the stream.
    const std::string withDictionary(reinterpret_cast<char*>(out), sizeof out - stream.avail_out);
    deflateEnd(&stream);
    ASSERT_TRUE(writeText(folder.child("dict.z"), withDictionary));
    EXPECT_EQ(ZlibTools::inf(path("dict.z"), path("dict")), Z_DATA_ERROR);
}

TEST_F(ArchiveToolsTest, FileAndLevelErrorsAreReportedBeforeAnythingIsWritten)
{
    ASSERT_TRUE(writeText(folder.child("in"), "data"));
    // zlib knows levels from -1 to 9. The level has to be rejected before the destination is
    // opened, as the next line requires that no file was made.
    EXPECT_EQ(ZlibTools::def(path("in"), path("out.z"), 10), Z_STREAM_ERROR);
    EXPECT_FALSE(folder.child("out.z").exists());
    // The source is opened before the destination: with the source missing, no empty output file
    // is left behind.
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
    // inf() needs a valid stream here, so that the full device is the one thing that can fail.
    ASSERT_EQ(ZlibTools::def(path("in"), path("in.z"), 6), Z_OK);
    EXPECT_EQ(ZlibTools::inf(path("in.z"), "/dev/full"), Z_ERRNO);
}

TEST_F(ArchiveToolsTest, CreateTarStoresRelativePathsFromTheirSlashAndTheWholeOfLongPaths)
{
    ASSERT_TRUE(folder.child("tmp").createDirectory());
    ASSERT_TRUE(folder.child("data").createDirectory());
    ASSERT_TRUE(writeText(folder.child("tmp/a.log"), "first"));
    ASSERT_TRUE(writeText(folder.child("data/b"), "second"));
    // 5 + 60 + 4 = 69 characters.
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
    // The blank before the name and the line end after it pin the name down as the whole last
    // column, without a leading "/".
    EXPECT_NE(listing.find(" tmp/a.log\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("data/b"), std::string::npos) << listing;
}

TEST_F(ArchiveToolsTest, ArchiveErrorsAreReported)
{
    EXPECT_EQ(LibtarTools::list_tar(path("missing.tar")), 0);
    EXPECT_FALSE(LibtarTools::extract_tar(path("missing.tar"), path("out")));
    // The list of files is empty, so the failure comes from the archive's own folder being
    // missing.
    EXPECT_FALSE(LibtarTools::create_tar(path("no_folder/x.tar"), {}));

    testing::internal::CaptureStdout();
    EXPECT_FALSE(LibtarTools::create_tar(path("x.tar"), {"./missing.log"}));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[DEBUG] error\n");
}

TEST_F(ArchiveToolsTest, ExtractTarRestoresTheFilesBelowTheDestination)
{
    ASSERT_TRUE(folder.child("data").createDirectory());
    ASSERT_TRUE(writeText(folder.child("data/b"), "second"));
    // 1500 bytes take three blocks, the last one with 476 bytes of content, so a file restored
    // with its padding would be too long.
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
        const char* what;
        std::vector<CraftedEntry> entries;
        /** What lies in the destination before (a link an earlier extraction left). */
        std::function<void(const juce::File&)> before;
    };
    // In the first case the link leads from dest/inner two steps up to box/escaped.txt, and the
    // second entry would write through it. For the link made through "d": "d" is the destination
    // itself, so "d/d/l" lies at its top, and "../.." leads from there to the test's folder,
    // although counted from the name "d/d" it would end in the destination.
    const std::vector<Case> cases = {
        {"a link out", {{"inner/link", SYMTYPE, "../../escaped.txt", ""}, {"inner/link", REGTYPE, "", "owned"}},
         nullptr},
        {"a link to an absolute path", {{"link", SYMTYPE, "/etc", ""}}, nullptr},
        {"a link to the folder above", {{"link", SYMTYPE, "..", ""}}, nullptr},
        {"a hard link through a link out",
         {{"hard", LNKTYPE, "a/b/l/secret", ""}, {"hard", REGTYPE, "", "owned"}},
         [](const juce::File& dest) {
             ASSERT_TRUE(dest.getChildFile("a/b").createDirectory());
             // From dest/a/b three steps up is the folder "box", so "a/b/l/secret" means
             // box/secret.
             ASSERT_EQ(::symlink("../../..", dest.getChildFile("a/b/l").getFullPathName().toRawUTF8()), 0);
         }},
        // Links that each stay inside, counted where they are made, but lead out through others.
        {"a link made through a link to the destination",
         {{"d", SYMTYPE, ".", ""}, {"d/d/l", SYMTYPE, "../..", ""}, {"d/d/l/escaped.txt", REGTYPE, "", "owned"}},
         nullptr},
        {"a link whose .. follows a name a later entry makes a link",
         {{"l", SYMTYPE, "x/..", ""}, {"x", SYMTYPE, ".", ""}, {"l/escaped.txt", REGTYPE, "", "owned"}}, nullptr},
        // Inside as the archive holds it; libtar drops the steps before the last "../", so
        // that the link it makes is "..".
        {"a link that libtar makes otherwise",
         {{"d1/", DIRTYPE, "", ""}, {"d1/d2/", DIRTYPE, "", ""}, {"l", SYMTYPE, "d1/d2/../..", ""}}, nullptr},
        {"a hard link that moves a link to another folder",
         {{"top", LNKTYPE, "a/b/l", ""}, {"top", REGTYPE, "", "owned"}},
         [](const juce::File& dest) {
             ASSERT_TRUE(dest.getChildFile("a/b").createDirectory());
             // Where it lies, in dest/a/b, the link leads to dest/escaped.txt and stays inside.
             // The same link under the name "top" starts from dest and leads to escaped.txt in the
             // test's folder.
             ASSERT_EQ(::symlink("../../escaped.txt", dest.getChildFile("a/b/l").getFullPathName().toRawUTF8()), 0);
         }},
    };
    // The destination lies two folders deep in the test's folder, so that whatever would get
    // out lands in the test's folder still.
    const juce::File dest = folder.child("box/dest");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty destination, so links from the case before cannot
        // influence it.
        ASSERT_TRUE(folder.child("box").deleteRecursively() && dest.createDirectory());
        if (c.before)
            c.before(dest);
        writeCraftedTar(path("evil.tar"), c.entries);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(LibtarTools::extract_tar(path("evil.tar"), path("box/dest")));
        // The message shows that the entry was refused, and that the extraction did not fail for
        // some other reason.
        EXPECT_NE(testing::internal::GetCapturedStdout().find("[DEBUG] LibtarTools::extract_tar: refused entry "),
                  std::string::npos);
        // One step above the destination is "box", two steps above is the test's folder; an entry
        // that got out would show up in one of them.
        EXPECT_FALSE(folder.child("box/escaped.txt").exists());
        EXPECT_FALSE(folder.child("escaped.txt").exists());
        // Removes what a failed case may have left, or the following cases would fail with it.
        ASSERT_TRUE(folder.child("box/escaped.txt").deleteFile() && folder.child("escaped.txt").deleteFile());
        // Checks the links too, since one that points outside would serve a later extraction even
        // if nothing was written through it yet.
        std::vector<std::string> out = linksPointingOut(path("box/dest"));
        if (c.before) // the link the case put there itself
            out.erase(std::remove_if(out.begin(), out.end(),
                                     [](const std::string& link) { return link.find("/a/b/l -> ") != std::string::npos; }),
                      out.end());
        EXPECT_EQ(out, std::vector<std::string>());
    }
}

// Names and links that stay inside are extracted below the destination at the name libtar reads
// (a leading "/" and every step up to the last ".." count for nothing), and through a link an
// earlier entry made.
TEST_F(ArchiveToolsTest, NamesAndLinksThatStayInsideAreExtractedBelowTheDestination)
{
    const juce::File dest = folder.child("dest");
    ASSERT_TRUE(dest.createDirectory());
    // The order matters: "x/b" and "a" must exist before "a/../b/file.txt", and "inner/deeper/"
    // before the file that goes through "inner/way". Reduced to what follows the last "..",
    // "inner/../../twice.txt" is "twice.txt" and "a/../b/file.txt" is "b/file.txt".
    writeCraftedTar(path("fine.tar"), {{"./", DIRTYPE, "", ""},
                                       {"/tmp/absolute.txt", REGTYPE, "", "absolute"},
                                       {"./inner/../sibling", REGTYPE, "", "sibling"},
                                       {"../above.txt", REGTYPE, "", "above"},
                                       {"inner/../../twice.txt", REGTYPE, "", "twice"},
                                       // Not "x/b", where "a/.." would lead through the link,
                                       // but "b" at the top.
                                       {"x/y/", DIRTYPE, "", ""},
                                       {"x/b", SYMTYPE, "deeper", ""},
                                       {"a", SYMTYPE, "x/y", ""},
                                       {"a/../b/file.txt", REGTYPE, "", "file"},
                                       {"inner/link", SYMTYPE, "../sibling", ""},
                                       {"inner/deeper/", DIRTYPE, "", ""},
                                       {"inner/way", SYMTYPE, "deeper", ""},
                                       {"inner/way/through.txt", REGTYPE, "", "through"}});
    testing::internal::CaptureStdout();
    EXPECT_TRUE(LibtarTools::extract_tar(path("fine.tar"), path("dest")));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(readText(dest.getChildFile("tmp/absolute.txt")), "absolute");
    EXPECT_EQ(readText(dest.getChildFile("sibling")), "sibling");
    EXPECT_EQ(readText(dest.getChildFile("above.txt")), "above");
    EXPECT_EQ(readText(dest.getChildFile("twice.txt")), "twice");
    EXPECT_EQ(readText(dest.getChildFile("b/file.txt")), "file");
    // If ".." had been taken after following "a" to x/y, the file would have gone to x/b, a link
    // to x/deeper.
    EXPECT_FALSE(dest.getChildFile("x/deeper").exists());
    // Taken literally, "../above.txt" and "inner/../../twice.txt" would both lie one step above
    // the destination.
    EXPECT_FALSE(folder.child("above.txt").exists());
    EXPECT_FALSE(folder.child("twice.txt").exists());
    EXPECT_TRUE(dest.getChildFile("inner/link").isSymbolicLink());
    EXPECT_TRUE(dest.getChildFile("inner/way").isSymbolicLink());
    EXPECT_EQ(readText(dest.getChildFile("inner/way/through.txt")), "through");
    // The same file under its real path: the link was followed and not replaced by a folder.
    EXPECT_EQ(readText(dest.getChildFile("inner/deeper/through.txt")), "through");
    EXPECT_EQ(linksPointingOut(path("dest")), std::vector<std::string>());
}

// Below a link that leads to no folder nothing can be written, and a folder entry cannot be made
// over a link to nothing or over a file: the extraction fails there, as the system fails it, and
// makes no folder for the link to lead to.
TEST_F(ArchiveToolsTest, AnEntryBelowALinkToNothingFailsTheExtractionAndMakesNoFolder)
{
    // Each case begins with a file that must be extracted and ends with one that must not, so the
    // failure is tied to the entry between them.
    const struct
    {
        const char* what;
        std::vector<CraftedEntry> entries;
        // Null if the case makes no link.
        const char* link;    // the link the archive made, still there
        // Null if the link leads to something that exists, or if there is no link.
        const char* missing; // what the link leads to, never made
    } cases[] = {
        {"a file below the link",
         {{"first.txt", REGTYPE, "", "first"},
          {"inner/way", SYMTYPE, "deeper", ""},
          {"inner/way/through.txt", REGTYPE, "", "through"},
          {"last.txt", REGTYPE, "", "last"}},
         "inner/way", "inner/deeper"},
        {"a folder entry of the link's name before the file",
         {{"first.txt", REGTYPE, "", "first"},
          {"inner/", DIRTYPE, "", ""},
          {"inner/way", SYMTYPE, "deeper", ""},
          {"inner/way/", DIRTYPE, "", ""},
          {"inner/way/through.txt", REGTYPE, "", "through"},
          {"last.txt", REGTYPE, "", "last"}},
         "inner/way", "inner/deeper"},
        {"a folder entry of a link's name at the top",
         {{"first.txt", REGTYPE, "", "first"}, {"l", SYMTYPE, "nothing", ""}, {"l/", DIRTYPE, "", ""},
          {"last.txt", REGTYPE, "", "last"}},
         "l", "nothing"},
        {"a folder entry of a link to a file",
         {{"first.txt", REGTYPE, "", "first"}, {"f", REGTYPE, "", "f"}, {"l", SYMTYPE, "f", ""}, {"l/", DIRTYPE, "", ""},
          {"last.txt", REGTYPE, "", "last"}},
         "l", nullptr},
        {"a folder entry of a file's name",
         {{"first.txt", REGTYPE, "", "first"}, {"f", REGTYPE, "", "f"}, {"f/", DIRTYPE, "", ""},
          {"last.txt", REGTYPE, "", "last"}},
         nullptr, nullptr},
    };
    const juce::File dest = folder.child("dest");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(dest.deleteRecursively() && dest.createDirectory());
        writeCraftedTar(path("dangling.tar"), c.entries);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(LibtarTools::extract_tar(path("dangling.tar"), path("dest")));
        // No message about a refused entry: these names stay inside, and the extraction fails as
        // an ordinary file operation does.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        // Entries before the failing one stay on disk; nothing is rolled back.
        EXPECT_EQ(readText(dest.getChildFile("first.txt")), "first");
        if (c.link != nullptr)
            EXPECT_TRUE(dest.getChildFile(c.link).isSymbolicLink());
        if (c.missing != nullptr)
            EXPECT_FALSE(dest.getChildFile(c.missing).exists());
        // The extraction stops at the first failure and does not go on with later entries.
        EXPECT_FALSE(dest.getChildFile("last.txt").exists());
    }
}

// A hard link's entry is named as libtar reads entry names: a leading "/" and every step up to the
// last "../" count for nothing, so the link is made to the entry of the name that is left.
TEST_F(ArchiveToolsTest, AHardLinkNamesItsEntryAsEntryNamesAreRead)
{
    const juce::File dest = folder.child("dest");
    ASSERT_TRUE(dest.createDirectory());
    // Two files named "f" with different places tell the readings apart. "a/../f" is cut to "f",
    // the one at the top; following the link "a" to x/y and then going up would give x/f.
    writeCraftedTar(path("links.tar"), {{"f", REGTYPE, "", "top"},
                                        {"x/y/", DIRTYPE, "", ""},
                                        {"x/f", REGTYPE, "", "below"},
                                        {"a", SYMTYPE, "x/y", ""},
                                        {"above", LNKTYPE, "../f", ""},
                                        {"through", LNKTYPE, "a/../f", ""},
                                        {"absolute", LNKTYPE, "/x/f", ""}});
    testing::internal::CaptureStdout();
    EXPECT_TRUE(LibtarTools::extract_tar(path("links.tar"), path("dest")));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Inode number of the name itself, without following a link, or 0 if there is no such name.
    // Two names with the same inode are one file.
    const auto inode = [&](const char* name) {
        struct stat status {};
        return ::lstat(dest.getChildFile(name).getFullPathName().toRawUTF8(), &status) == 0 ? status.st_ino : ino_t(0);
    };
    // Without this check a missing "f" and a missing link would both give 0 and count as equal.
    ASSERT_NE(inode("f"), ino_t(0));
    EXPECT_EQ(inode("above"), inode("f"));
    EXPECT_EQ(inode("through"), inode("f"));
    EXPECT_EQ(inode("absolute"), inode("x/f"));
}

// A hard link names an earlier entry: it is made to that entry below the destination, never to a
// file of that name in the folder the process works in (whose content a later entry of the
// link's name would then replace).
TEST_F(ArchiveToolsTest, AHardLinkIsMadeToItsEntryBelowTheDestination)
{
    const juce::File dest = folder.child("dest");
    ASSERT_TRUE(dest.createDirectory());
    // The working folder holds files with the same names as the links' targets, so a hard link
    // made relative to it would succeed and catch the wrong file.
    ASSERT_TRUE(writeText(folder.child("secret"), "outside file"));
    ASSERT_TRUE(writeText(folder.child("data"), "outside data"));

    // "sub" has no entry of its own, so its folder must be made for the link. The "/" in front of
    // "/rooted" and "/data" is dropped, and both links name the one entry "data".
    writeCraftedTar(path("links.tar"), {{"data", REGTYPE, "", "inside data"},
                                        {"sub/again", LNKTYPE, "data", ""},
                                        {"/rooted", LNKTYPE, "/data", ""}});
    EXPECT_TRUE(LibtarTools::extract_tar(path("links.tar"), path("dest")));
    struct stat original, linked, rooted;
    ASSERT_EQ(::stat(dest.getChildFile("data").getFullPathName().toRawUTF8(), &original), 0);
    ASSERT_EQ(::stat(dest.getChildFile("sub/again").getFullPathName().toRawUTF8(), &linked), 0);
    ASSERT_EQ(::stat(dest.getChildFile("rooted").getFullPathName().toRawUTF8(), &rooted), 0);
    // Equal inodes prove a real hard link; a copy with the same content would pass a comparison of
    // the text.
    EXPECT_EQ(original.st_ino, linked.st_ino);
    EXPECT_EQ(original.st_ino, rooted.st_ino);
    EXPECT_EQ(readText(folder.child("data")), "outside data");

    // "secret" is no entry of the archive: there is nothing to link.
    writeCraftedTar(path("steal.tar"), {{"x", LNKTYPE, "secret", ""}, {"x", REGTYPE, "", "owned"}});
    // If the link were made to the file in the working folder, the second entry "x" would write
    // "owned" into it.
    EXPECT_FALSE(LibtarTools::extract_tar(path("steal.tar"), path("dest")));
    EXPECT_EQ(readText(folder.child("secret")), "outside file");
    struct stat secret;
    ASSERT_EQ(::stat(folder.child("secret").getFullPathName().toRawUTF8(), &secret), 0);
    // A count of one means that no further name was given to the file, even where its content is
    // unchanged.
    EXPECT_EQ(secret.st_nlink, 1u);
}

TEST_F(ArchiveToolsTest, ALongTextOfManyStepsIsRefusedInTimeInProportionToItsLength)
{
    using Clock = std::chrono::steady_clock;
    ASSERT_TRUE(folder.child("dest").createDirectory());
    // A text far beyond PATH_MAX, "a/" repeated: each kind of text an entry carries.
    struct Case
    {
        const char* what;
        // Builds the entry with the long text placed in the field that the case is about.
        std::function<CraftedEntry(const std::string&)> entry;
    } cases[] = {
        {"an entry's name", [](const std::string& text) { return CraftedEntry{text, REGTYPE, "", "x"}; }},
        {"a symbolic link's text", [](const std::string& text) { return CraftedEntry{"l", SYMTYPE, text, ""}; }},
        {"a hard link's entry", [](const std::string& text) { return CraftedEntry{"h", LNKTYPE, text, ""}; }},
    };
    // Gives n steps and a last name, 2 * n + 1 characters: 40001 for 20000 steps and 320001 for
    // 160000.
    const auto steps = [](size_t n) {
        std::string text;
        for (size_t i = 0; i < n; ++i)
            text += "a/";
        return text + "f";
    };
    for (const Case& c : cases)
    {
        const auto refusalTime = [&](size_t n) {
            // The archive is written before the clock starts, so that the time measured is that of
            // the extraction.
            writeCraftedTar(path("long.tar"), {c.entry(steps(n))});
            // The best of three, so that a pause of the machine does not count.
            auto best = Clock::duration::max();
            for (int attempt = 0; attempt < 3; ++attempt)
            {
                const auto begin = Clock::now();
                EXPECT_FALSE(LibtarTools::extract_tar(path("long.tar"), path("dest"))) << c.what << ", " << n;
                best = std::min(best, Clock::now() - begin);
            }
            return best;
        };
        const auto shorter = refusalTime(20000);
        // With time in proportion to the length the ratio is about 8, with a walk of quadratic
        // cost about 64. The limit of 20 lies between the two and leaves room for a noisy machine.
        const auto longer = refusalTime(160000);
        const auto us = [](Clock::duration d) { return std::chrono::duration_cast<std::chrono::microseconds>(d).count(); };
        // Eight times the steps; a walk over every step of the path so far takes sixty-four
        // times as long.
        EXPECT_LE(longer.count(), 20 * std::max<Clock::rep>(shorter.count(), 1))
            << c.what << ": 160000 steps took " << us(longer) << " us, 20000 steps " << us(shorter) << " us";
    }
    // Refused means that not even the first folders of the long name, or a link, were made.
    EXPECT_TRUE(std::filesystem::is_empty(path("dest")));
}

TEST_F(ArchiveToolsTest, ANameOfManyStepsJustBelowPathMaxIsExtractedAndOneOfPathMaxIsRefused)
{
    ASSERT_TRUE(folder.child("dest").createDirectory());
    // The limit applies to the joined path, so the length of the resolved destination has to be
    // counted in.
    const std::string root = std::filesystem::weakly_canonical(path("dest")).string();
    // The name below the destination, joined to it, takes `length` characters.
    const auto nameOf = [&](size_t length) {
        std::string name;
        // Adds steps of four characters while more than 104 are still to be filled. The last step
        // then takes 101 to 104 characters, well below the 255 that usual file systems allow for
        // one name.
        while (root.size() + 1 + name.size() + 4 + 100 < length)
            name += "ddd/";
        return name + std::string(length - root.size() - 1 - name.size(), 'f');
    };
    // The longest path that fits: with the terminating zero it takes exactly PATH_MAX bytes.
    const std::string below = nameOf(PATH_MAX - 1);
    ASSERT_EQ(root.size() + 1 + below.size(), size_t(PATH_MAX - 1));
    // Ensures that the name has many steps; a very long path of the temporary folder would leave
    // too little room for them.
    ASSERT_GT(std::count(below.begin(), below.end(), '/'), 900);
    writeCraftedTar(path("below.tar"), below, REGTYPE, "", "deep");
    EXPECT_TRUE(LibtarTools::extract_tar(path("below.tar"), path("dest")));
    std::ifstream in(root + "/" + below);
    // Stays empty if the file cannot be opened, and the comparison then fails.
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "deep");

    // One character more, so the terminating zero no longer fits.
    const std::string atLimit = nameOf(PATH_MAX);
    writeCraftedTar(path("limit.tar"), atLimit, REGTYPE, "", "none");
    EXPECT_FALSE(LibtarTools::extract_tar(path("limit.tar"), path("dest")));
    // Nothing was made at that name: its folder holds no entry of its last step.
    const size_t slash = atLimit.find_last_of('/');
    std::error_code error;
    for (const auto& made : std::filesystem::directory_iterator(root + "/" + atLimit.substr(0, slash), error))
    {
        EXPECT_NE(made.path().filename().string(), atLimit.substr(slash + 1));
    }
}

namespace
{
// Parses a text and evaluates one XPath expression on it, and owns the document, the context and
// the result until it goes out of scope. It must not be copied, since each copy would free the
// same three objects.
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
        // The result goes first: freeing a node set looks at the nodes it points to, and these
        // belong to the document.
        xmlXPathFreeObject(object);
        xmlXPathFreeContext(context);
        xmlFreeDoc(document);
    }
    // Borrowed from the result, and null if the evaluation gave none. The nodes live no longer
    // than this object.
    xmlNodeSetPtr nodes() const { return object != nullptr ? object->nodesetval : nullptr; }
};

// Takes over a string allocated by libxml2 and releases it with the library's own function. A null
// result becomes the text "(null)", so it can be compared like any other and told apart from empty
// content.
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
    // Two events match; the content and the attribute both have to come from the first.
    EXPECT_EQ(take(LibXmlTools::read_xpath_nodes(events.nodes())), "Morning");
    EXPECT_EQ(take(LibXmlTools::read_xpath_nodes_attribute(events.nodes(), BAD_CAST "Preset")), "3");
    EXPECT_EQ(take(LibXmlTools::read_xpath_nodes_attribute(events.nodes(), BAD_CAST "Missing")), "(null)");

    // The expression is valid but matches no node. This case and the null set further down must
    // give the same answers.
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
    // "Day" has seven child nodes: four pieces of white space, a comment and the two elements that
    // count.
    XPathResult day("<Day>\n  <Event/>\n  <!-- note -->\n  <Event/>\n</Day>", "/Day");
    EXPECT_EQ(LibXmlTools::get_xpath_nodes_child_element_count(day.nodes()), 2);
    XPathResult leaf("<Day><Event/></Day>", "/Day/Event");
    EXPECT_EQ(LibXmlTools::get_xpath_nodes_child_element_count(leaf.nodes()), 0);
}

TEST(LibXmlToolsTest, WritingSetsEveryNodeAndTakesThemOutOfTheSet)
{
    XPathResult names("<A><Name>one</Name><B><Name>two</Name></B></A>", "//Name");
    ASSERT_EQ(names.nodes()->nodeNr, 2);
    // Kept aside because the write clears the entries of the set. The nodes themselves stay in the
    // document and can still be read.
    xmlNodePtr first = names.nodes()->nodeTab[0];
    xmlNodePtr second = names.nodes()->nodeTab[1];
    LibXmlTools::write_xpath_nodes(names.nodes(), BAD_CAST "new text");
    EXPECT_EQ(take(xmlNodeGetContent(first)), "new text");
    EXPECT_EQ(take(xmlNodeGetContent(second)), "new text");
    // A cleared entry cannot lead to a node that the write has freed, neither for a later reader
    // nor when the set itself is released.
    EXPECT_EQ(names.nodes()->nodeTab[0], nullptr);
    EXPECT_EQ(names.nodes()->nodeTab[1], nullptr);
    // The set still has its two places, but the first one is null, and reading it has to give
    // null.
    EXPECT_EQ(take(LibXmlTools::read_xpath_nodes(names.nodes())), "(null)");

    // Changing an element frees the nodes below it, which come later in the set.
    XPathResult nested("<A><B>x<C>y</C></B></A>", "//B | //C | //C/text()");
    // In document order: B, the C inside it, and the text "y" inside C. Setting the content of B
    // first would free the other two while the set still pointed to them.
    ASSERT_EQ(nested.nodes()->nodeNr, 3);
    xmlNodePtr b = nested.nodes()->nodeTab[0];
    LibXmlTools::write_xpath_nodes(nested.nodes(), BAD_CAST "flat");
    // B ends with the new text alone: the old "x" and the element C are gone, so this is the one
    // node of the three that can still be looked at.
    EXPECT_EQ(take(xmlNodeGetContent(b)), "flat");
}
