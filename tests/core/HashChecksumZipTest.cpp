/*
 * Checks the helpers of XUtility: content hashes, CRC-32, zip packing and unpacking, whole-file
 * loading and saving, coefficient and configuration files, older-family firmware text, grid
 * snapping and random numbers. Expected results come from published digests, from zlib, or from
 * small encoders and decoders written here, so XUtility is not measured against itself alone. The
 * tests work in temporary folders and share one piece of state, the process-wide CRC table, which
 * is built once and then kept. Tests that need that table unbuilt run in a process of their own,
 * and tests that limit file sizes or give up rights do so in a child process.
 */
#include "foundation/XUtility.h"
#include "CapturedLog.h"
#include "ChildProcess.h"
#include "GuardedBuffer.h"
#include "OwnProcess.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

using dravik::test::answerInChild;
using dravik::test::capturedLog;
using dravik::test::ChildOutcome;
using dravik::test::GuardedBuffer;
using dravik::test::limitFileSize;
using dravik::test::readBytes;
using dravik::test::readText;
using dravik::test::TempFolder;
using dravik::test::writeText;

namespace
{
// Gives a view into the string, not a copy: the string must outlive the pointer and stay
// unchanged. An empty string still gives a pointer that is not null, so it tests "no bytes" and
// not "no buffer".
const unsigned char* bytesOf(const std::string& s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

// Takes the size from the block, so zero bytes inside the content are kept and take part in the
// comparison.
std::string toString(const juce::MemoryBlock& block)
{
    return std::string(static_cast<const char*>(block.getData()), block.getSize());
}

// The seed fixes the sequence, so a failure can be repeated with the same bytes. Such bytes hardly
// compress, which several tests use to get archives of a predictable size.
std::string randomBytes(size_t count, unsigned int seed)
{
    std::mt19937 generator(seed);
    std::string bytes(count, '\0');
    for (auto& b : bytes)
        b = static_cast<char>(generator() & 0xFF);
    return bytes;
}

struct Entry
{
    juce::String name;
    std::string bytes;
    // Level 9 packs the entry, while 0 stores it as it is, so both ways of reading an entry can be
    // tested.
    int compression = 9;
};

/** An archive built in memory with exactly the given entries, in the given order. */
std::string buildArchive(const std::vector<Entry>& entries)
{
    juce::ZipFile::Builder builder;
    // The builder takes over the stream and deletes it. The last stream argument makes it keep its
    // own copy of the bytes. The date is fixed so that the same entries give the same archive, and
    // months count from 0 in juce::Time, so this is 1 January 2020.
    for (const auto& entry : entries)
        builder.addEntry(new juce::MemoryInputStream(entry.bytes.data(), entry.bytes.size(), true), entry.compression,
                         entry.name, juce::Time(2020, 0, 1, 0, 0));
    juce::MemoryOutputStream out;
    EXPECT_TRUE(builder.writeToStream(out, nullptr));
    return toString(out.getMemoryBlock());
}

/** Overwrites a 32-bit field of every central-directory record of the archive. */
void patchCentralDirectory(std::string& archive, size_t fieldOffset, juce::uint32 value)
{
    // The signature that opens a central-directory record. fieldOffset counts from its first byte,
    // and the search goes on behind it after each record.
    const std::string signature("PK\x01\x02", 4);
    for (size_t at = archive.find(signature); at != std::string::npos; at = archive.find(signature, at + 4))
        for (int i = 0; i < 4; ++i)
            archive[at + fieldOffset + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Looks at the low four bits only, so callers may pass a larger number: for a sum of 0x1A3,
// shifting by four gives 0x1A and the digit A.
char upperHex(unsigned int v)
{
    return "0123456789ABCDEF"[v & 0xF];
}

/** Older-family firmware text: lines of n pairs and two checksum characters, then the
    trailer (line count, line length, two single-byte values, two unread characters). */
std::string encodeFirmware(const std::vector<unsigned char>& image, size_t pairs, unsigned int third, unsigned int fourth,
                           const char* unread = "..")
{
    // Bytes beyond the last full line are dropped, so callers pass an image whose size is a
    // multiple of pairs.
    const size_t lines = image.size() / pairs;
    std::string text;
    for (size_t j = 0; j < lines; ++j)
    {
        unsigned int sum = 0;
        for (size_t l = 0; l < pairs; ++l)
        {
            // A pair mixes two bytes: the low half of byte l and the high half of the byte
            // mirrored from the end of the line. With two pairs, the bytes 0x12 0x34 become "23"
            // and "41". A change to one image byte therefore touches two places in its line.
            const char low = upperHex(image[pairs * j + l]);
            const char high = upperHex(image[pairs * j + pairs - 1 - l] >> 4);
            text += low;
            text += high;
            // The checksum adds the character codes, not the digit values. For "2341" the codes
            // 0x32, 0x33, 0x34 and 0x31 add up to 0xCA, so the line ends in "CA".
            sum += static_cast<unsigned char>(low) + static_cast<unsigned char>(high);
        }
        text += upperHex(sum >> 4);
        text += upperHex(sum);
    }
    char trailer[32];
    // The trailer is 14 characters long: four, four, two and two hex digits, then the two unread
    // ones. For 520 lines of 32 pairs it begins "02080042", since the line length counts the two
    // checksum characters: 2 * 32 + 2 = 66.
    std::snprintf(trailer, sizeof(trailer), "%04X%04X%02X%02X%.2s", static_cast<unsigned int>(lines),
                  static_cast<unsigned int>(2 * pairs + 2), third, fourth, unread);
    return text + trailer;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1; // only upper-case digits are ever written
}

/** Decodes the lines; every checksum must match its pairs. */
std::vector<unsigned char> decodeFirmware(const std::string& text, size_t pairs, size_t lines)
{
    // Starts as zeros because each byte is put together by OR from two halves that are met at
    // different steps of the loop.
    std::vector<unsigned char> image(pairs * lines, 0);
    const size_t lineLength = 2 * pairs + 2;
    for (size_t j = 0; j < lines; ++j)
    {
        const char* line = text.data() + j * lineLength;
        unsigned int sum = 0;
        for (size_t l = 0; l < pairs; ++l)
        {
            EXPECT_GE(hexValue(line[2 * l]), 0);
            EXPECT_GE(hexValue(line[2 * l + 1]), 0);
            // Reverses the pairing of encodeFirmware: the first digit of pair l is the low half of
            // byte l, the second the high half of the mirrored byte. From "2341" the digits 2 and
            // 1 give back 0x12, and 4 and 3 give 0x34.
            image[pairs * j + l] = static_cast<unsigned char>(image[pairs * j + l] | hexValue(line[2 * l]));
            image[pairs * j + pairs - 1 - l] =
                static_cast<unsigned char>(image[pairs * j + pairs - 1 - l] | (hexValue(line[2 * l + 1]) << 4));
            sum += static_cast<unsigned char>(line[2 * l]) + static_cast<unsigned char>(line[2 * l + 1]);
        }
        // Just the low eight bits of the sum are written to the line, so the computed sum is cut
        // to the same width.
        EXPECT_EQ(hexValue(line[2 * pairs]) * 16 + hexValue(line[2 * pairs + 1]), static_cast<int>(sum & 0xFF))
            << "checksum of line " << j;
    }
    return image;
}

// The start of the message for a file that does not exist. The tests append the full path to it,
// so the blank at its end counts.
const std::string& cannotOpenText()
{
    static const std::string text = "Cannot open file : ";
    return text;
}
} // namespace

// ---- Hashes ---------------------------------------------------------------------------------

TEST(ContentHash, GivesLowerCaseMd5Digests)
{
    const std::pair<std::string, std::string> cases[] = {
        { "", "d41d8cd98f00b204e9800998ecf8427e" },
        { "a", "0cc175b9c0f1b6a831c399e269772661" },
        { "abc", "900150983cd24fb0d6963f7d28e17f72" },
        { "message digest", "f96b697d7cb7938d525a2f31aaf161d0" },
        { "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b" },
        { "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
          "57edf4a22be3c955ac49da2e2107b67a" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(XUtility::XgenerateArrayHashCode(bytesOf(c.first), static_cast<int>(c.first.size())), juce::String(c.second))
            << c.first;

    // Hashing never fails: no bytes, whatever the count, is the digest of nothing, silently.
    const auto lines = capturedLog([] {
        // The second call passes a count of 16 without a buffer. The result must be the digest of
        // no bytes, so the count must not be used to read anything.
        EXPECT_EQ(XUtility::XgenerateArrayHashCode(nullptr, 0), "d41d8cd98f00b204e9800998ecf8427e");
        EXPECT_EQ(XUtility::XgenerateArrayHashCode(nullptr, 16), "d41d8cd98f00b204e9800998ecf8427e");
    });
    EXPECT_TRUE(lines.empty()) << lines.front();
}

TEST(ContentHash, FileHashMatchesItsBytesAndIsEmptyWithoutContent)
{
    TempFolder temp;
    const auto bytes = randomBytes(100000, 7);
    const auto file = temp.child("netlist.bin");
    ASSERT_TRUE(writeText(file, bytes));

    EXPECT_EQ(XUtility::XgenerateFileHashCode(file),
              XUtility::XgenerateArrayHashCode(bytesOf(bytes), static_cast<int>(bytes.size())));

    // An empty file gives an empty text here, while an empty array gives the digest of nothing. A
    // caller can thus tell from the file hash alone that there was no content, but not whether the
    // file was missing, empty or a folder.
    const auto empty = temp.child("empty.bin");
    ASSERT_TRUE(writeText(empty, ""));
    EXPECT_EQ(XUtility::XgenerateFileHashCode(empty), "");
    EXPECT_EQ(XUtility::XgenerateFileHashCode(temp.child("missing.bin")), "");
    EXPECT_EQ(XUtility::XgenerateFileHashCode(temp.file()), "") << "a folder has no content hash";
}

TEST(ContentHash, ParameterKeysComeFromTheHashText)
{
    // Peers derive the same keys from the digest text, so the key is that text's hash.
    const std::string content = "abc";
    // This is the MD5 digest of "abc" as text. The keys below are JUCE's hashes of these 32
    // characters, so a change in the letter case of the digest would change the keys.
    const juce::String digest("900150983cd24fb0d6963f7d28e17f72");
    const juce::MemoryBlock block(content.data(), content.size());

    // The overloads for a block and for a pointer with a count must agree, in 32 and in 64 bits,
    // or the same data would get two keys.
    EXPECT_EQ(XUtility::Xgenerate32BitHashForMemoryBlock(block), digest.hashCode());
    EXPECT_EQ(XUtility::Xgenerate32BitHashForMemoryBlock(bytesOf(content), 3), digest.hashCode());
    EXPECT_EQ(XUtility::Xgenerate64BitHashForMemoryBlock(block), digest.hashCode64());
    EXPECT_EQ(XUtility::Xgenerate64BitHashForMemoryBlock(bytesOf(content), 3), digest.hashCode64());
    EXPECT_NE(XUtility::Xgenerate64BitHashForMemoryBlock(juce::MemoryBlock("abd", 3)), digest.hashCode64());
}

// ---- CRC-32 ---------------------------------------------------------------------------------

namespace
{
// XcalculateCRC32 updates a running value and does nothing else, so the start value of all ones
// and the final complement are added here. The table must have been built beforehand, because this
// helper does not do it.
unsigned int zipCrc(const std::string& bytes)
{
    return ~XUtility::XcalculateCRC32(0xFFFFFFFFu, bytesOf(bytes), static_cast<int>(bytes.size()));
}
} // namespace

TEST(Crc32, StartedAndComplementedByTheCallerItIsTheZlibCrc)
{
    // The table is built before the first update. The call does no harm if another test in the
    // same process has built it already.
    XUtility::XinitializeCRC32Table(0xEDB88320u);
    EXPECT_TRUE(XUtility::C_crc32Initialized);

    // For the empty text nothing is updated, so the complement of 0xFFFFFFFF gives 0.
    const std::pair<std::string, unsigned int> cases[] = {
        { "", 0x00000000u },
        { "a", 0xE8B7BE43u },
        { "123456789", 0xCBF43926u },
        { "The quick brown fox jumps over the lazy dog", 0x414FA339u },
    };
    for (const auto& c : cases)
        EXPECT_EQ(zipCrc(c.first), c.second) << c.first;

    const auto data = randomBytes(65537, 11);
    const auto expected = static_cast<unsigned int>(
        crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    EXPECT_EQ(zipCrc(data), expected);

    // The running value carries across pieces.
    unsigned int running = 0xFFFFFFFFu;
    // substr shortens the last piece by itself: 65537 bytes make 65 pieces of 1000 and one of 537.
    for (size_t at = 0; at < data.size(); at += 1000)
    {
        const auto piece = data.substr(at, 1000);
        running = XUtility::XcalculateCRC32(running, bytesOf(piece), static_cast<int>(piece.size()));
    }
    // The complement is taken once, after the last piece. Doing it after each piece would spoil
    // the value that is carried on.
    EXPECT_EQ(~running, expected);
}

TEST(Crc32, SecondInitialisationKeepsTheFirstTable)
{
    XUtility::XinitializeCRC32Table(0xEDB88320u);
    // This call must have no effect. A table rebuilt for the other polynomial would give a
    // different value for "123456789".
    XUtility::XinitializeCRC32Table(0x82F63B78u); // another polynomial
    EXPECT_EQ(zipCrc("123456789"), 0xCBF43926u);
}

TEST(Crc32, ConcurrentFirstUseSeesACompleteTable)
{
    // Runs in a process of its own, so the table is built here, by whichever thread wins.
    if (!dravik::test::inOwnProcess())
        return;
    const auto data = randomBytes(4096, 3);
    const auto expected = static_cast<unsigned int>(
        crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    // The list has its full size before the threads start. Each thread writes its own element, so
    // no lock is needed and no element moves.
    std::vector<unsigned int> results(8, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < results.size(); ++t)
        threads.emplace_back([&, t] {
            // Each thread computes right after its own initialisation call. A thread that lost the
            // race must therefore find a finished table when the call returns, because a
            // half-filled one would give a wrong sum.
            XUtility::XinitializeCRC32Table(0xEDB88320u);
            results[t] = zipCrc(data);
        });
    // The results are read after all threads have ended.
    for (auto& thread : threads)
        thread.join();
    for (const auto result : results)
        EXPECT_EQ(result, expected);
}

TEST(Crc32, TheTableIsBuiltOnlyByItsInitialisation)
{
    // Runs in a process of its own: nothing has built the table before these calls. The
    // update builds none; it works with the table as it stands, all zeros, so each byte only
    // shifts the running value.
    if (!dravik::test::inOwnProcess())
        return;
    const unsigned char bytes[] = { 0x31, 0x32 };
    // With a table of zeros each byte just shifts the value right by eight bits: 0xFFFFFFFF
    // becomes 0x00FFFFFF and then 0x0000FFFF. The values of the two bytes make no difference.
    EXPECT_EQ(XUtility::XcalculateCRC32(0xFFFFFFFFu, bytes, 2), 0x0000FFFFu);
    EXPECT_FALSE(XUtility::C_crc32Initialized);

    // The earlier update must not have marked the table as built, or this call would leave the
    // zeros in place.
    XUtility::XinitializeCRC32Table(0xEDB88320u);
    EXPECT_TRUE(XUtility::C_crc32Initialized);
    EXPECT_EQ(zipCrc("123456789"), 0xCBF43926u);
}

// ---- Zip archives ---------------------------------------------------------------------------

TEST(ZipArchive, SingleFileRoundTrip)
{
    TempFolder temp;
    const auto bytes = randomBytes(20000, 5);
    const auto file = temp.child("preset.bin");
    ASSERT_TRUE(writeText(file, bytes));

    // Given the file alone, the helper puts the archive next to it and appends ".zip" to the full
    // name, so the old extension stays: "preset.bin.zip".
    ASSERT_TRUE(XUtility::XgenerateZipFile(file));
    const auto archive = temp.child("preset.bin.zip");
    ASSERT_TRUE(archive.existsAsFile());
    EXPECT_EQ(XUtility::XgetZipFileNames(archive), juce::StringArray("preset.bin"));

    const auto out = temp.child("out");
    // The target folder is created first in these tests, before it is handed to an unzip.
    ASSERT_TRUE(out.createDirectory());
    ASSERT_TRUE(XUtility::XunzipFile(archive, out));
    EXPECT_EQ(readText(out.getChildFile("preset.bin")), bytes);

    // Extraction overwrites what is there.
    ASSERT_TRUE(writeText(out.getChildFile("preset.bin"), "old content that is longer than nothing"));
    // Picks one entry by name and must replace the old text completely, so that no part of it is
    // left behind the new bytes.
    ASSERT_TRUE(XUtility::XunzipIndividualFileWithinZipFile(archive, "preset.bin", out));
    EXPECT_EQ(readText(out.getChildFile("preset.bin")), bytes);
}

TEST(ZipArchive, NamedArchivesAndTheDefaultEntryName)
{
    TempFolder temp;
    const auto file = temp.child("project.xml");
    ASSERT_TRUE(writeText(file, "<ORVANE/>"));

    const auto named = temp.child("named.zip");
    // Here the caller chooses the archive's path, while the entry still takes the file's own name
    // without its folders.
    ASSERT_TRUE(XUtility::XgenerateZipFile(named.getFullPathName(), file));
    EXPECT_EQ(XUtility::XgetZipFileNames(named), juce::StringArray("project.xml"));

    const auto push = temp.child("push.zip");
    ASSERT_TRUE(XUtility::XgenerateZipFileWithDefaultName(push.getFullPathName(), file));
    // The entry gets the fixed name "zipFile.zip" whatever the source is called. It holds the
    // bytes of project.xml directly, as the unpacked content below shows, and not a zip within the
    // zip.
    EXPECT_EQ(XUtility::XgetZipFileNames(push), juce::StringArray("zipFile.zip"));

    const auto bytes = readBytes(push);
    juce::MemoryBlock content;
    // Unpacks without naming an entry, so the fixed name does not matter to a reader that takes
    // this route.
    ASSERT_TRUE(XUtility::XunzipMemoryToMemory(bytes.getData(), static_cast<unsigned int>(bytes.getSize()), content));
    EXPECT_EQ(toString(content), "<ORVANE/>");
}

TEST(ZipArchive, FilesDatedBefore1980AreEnteredAtTheEarliestZipDate)
{
    // A board's clock starts at 1970 until it is set; the zip date cannot go below 1980.
    TempFolder temp;
    const auto folder = temp.child("tree");
    ASSERT_TRUE(folder.createDirectory());
    const auto old = folder.getChildFile("old.txt");
    const auto recent = folder.getChildFile("recent.txt");
    writeText(old, "written before the clock was set");
    writeText(recent, "written later");
    // Months count from 0, so this is 1 January 1970, ten years before the earliest date a zip
    // entry can hold.
    ASSERT_TRUE(old.setLastModificationTime(juce::Time(1970, 0, 1, 12, 0)));
    ASSERT_TRUE(recent.setLastModificationTime(juce::Time(2024, 5, 3, 10, 20)));

    const auto single = temp.child("single.zip");
    // The single file and the folder are packed by different helpers, so both have to deal with
    // the early date.
    ASSERT_TRUE(XUtility::XgenerateZipFile(single.getFullPathName(), old));
    const auto tree = temp.child("tree.zip");
    ASSERT_TRUE(XUtility::XgenerateDirectoryZipFile(tree.getFullPathName(), folder));

    for (const auto& archive : { single, tree })
    {
        SCOPED_TRACE(archive.getFileName().toStdString());
        juce::ZipFile zip(archive);
        for (int i = 0; i < zip.getNumEntries(); ++i)
        {
            const auto* entry = zip.getEntry(i);
            ASSERT_NE(entry, nullptr);
            if (entry->filename.endsWith("old.txt"))
            {
                // The early date is raised to 1 January 1980. getMonth also counts from 0, so 0 is
                // January and the 5 below is June.
                EXPECT_EQ(entry->fileTime.getYear(), 1980);
                EXPECT_EQ(entry->fileTime.getMonth(), 0);
                EXPECT_EQ(entry->fileTime.getDayOfMonth(), 1);
            }
            else
            {
                EXPECT_EQ(entry->fileTime.getYear(), 2024);
                EXPECT_EQ(entry->fileTime.getMonth(), 5);
            }
        }
        // Each archive gets a target of its own, so the text read back cannot come from the other
        // one.
        const auto out = temp.child("out-" + archive.getFileNameWithoutExtension());
        ASSERT_TRUE(out.createDirectory());
        ASSERT_TRUE(XUtility::XunzipFile(archive, out));
        EXPECT_EQ(readText(out.getChildFile("old.txt")), "written before the clock was set");
    }
}

TEST(ZipArchive, MissingSourcesGiveFalseAndNoArchive)
{
    TempFolder temp;
    // Apart from the result, each failed call must leave no archive behind, since an empty file of
    // that name could be taken for a good one.
    EXPECT_FALSE(XUtility::XgenerateZipFile(temp.child("missing.txt")));
    EXPECT_FALSE(temp.child("missing.txt.zip").exists());
    EXPECT_FALSE(XUtility::XgenerateZipFile(temp.child("a.zip").getFullPathName(), temp.child("missing.txt")));
    EXPECT_FALSE(XUtility::XgenerateZipFileWithDefaultName(temp.child("b.zip").getFullPathName(), temp.child("missing.txt")));
    EXPECT_FALSE(temp.child("a.zip").exists());
    EXPECT_FALSE(temp.child("b.zip").exists());

    const auto plain = temp.child("plain.txt");
    ASSERT_TRUE(writeText(plain, "x"));
    // The folder helper refuses a plain file as well as a path that does not exist.
    EXPECT_FALSE(XUtility::XgenerateDirectoryZipFile(temp.child("c.zip").getFullPathName(), plain));
    EXPECT_FALSE(XUtility::XgenerateDirectoryZipFile(temp.child("c.zip").getFullPathName(), temp.child("nowhere")));
    EXPECT_FALSE(temp.child("c.zip").exists());
}

// The archive is written through a buffer: a disk that takes only part of it (or none) shows
// only when the buffer goes out, and the archive is then no archive. Each write runs in a child
// process that may write only so many bytes to any file.
TEST(ZipArchive, AnArchiveTheDiskDoesNotTakeWholeIsAFailure)
{
    TempFolder temp;
    const auto file = temp.child("preset.bin");
    // The bytes are random so that they hardly shrink: the finished archive is far larger than the
    // 200 bytes allowed below, and the write is cut short.
    ASSERT_TRUE(writeText(file, randomBytes(3000, 8)));
    const auto folder = temp.child("folder");
    ASSERT_TRUE(folder.createDirectory());
    ASSERT_TRUE(writeText(folder.getChildFile("inside.bin"), randomBytes(3000, 9)));

    for (const rlim_t limit : { rlim_t(0), rlim_t(200) })
    {
        SCOPED_TRACE(limit == 0 ? "no room at all" : "room for part of it");
        // Clears what an earlier pass may have left, so each limit starts without old archives.
        temp.child("one.zip").deleteFile();
        temp.child("all.zip").deleteFile();
        // The child answers true when the limit could be set and both helpers report failure. The
        // limit ends with the child, so the test's own process can still write freely afterwards.
        EXPECT_EQ(answerInChild([&] {
                      return limitFileSize(limit) && ! XUtility::XgenerateZipFile(temp.child("one.zip").getFullPathName(), file)
                          && ! XUtility::XgenerateDirectoryZipFile(temp.child("all.zip").getFullPathName(), folder);
                  }),
                  ChildOutcome::True);
    }
    // With room, the same archives are made.
    temp.child("one.zip").deleteFile();
    temp.child("all.zip").deleteFile();
    EXPECT_TRUE(XUtility::XgenerateZipFile(temp.child("one.zip").getFullPathName(), file));
    EXPECT_TRUE(XUtility::XgenerateDirectoryZipFile(temp.child("all.zip").getFullPathName(), folder));
}

// The zip operations, the whole-file read, the firmware operations and the device data files
// report through their results (and the data files through their message); nothing is logged.
TEST(ZipArchive, FailuresAreReportedByTheResultAlone)
{
    TempFolder temp;
    const auto missing = temp.child("missing.bin");
    const auto junk = temp.child("junk.zip");
    ASSERT_TRUE(writeText(junk, "this is no archive"));
    const std::string noArchive = "no archive";
    unsigned char* buffer = nullptr;
    unsigned int length = 0;
    juce::MemoryBlock block;
    juce::String message;
    // Twenty zero bytes. Passing a length of 13 stays below the 14 characters of a trailer, and
    // nine lines of 66 characters do not fit into 20, so both firmware calls are refused.
    unsigned char firmware[20] = {};
    unsigned int a = 0, b = 0, c = 0, d = 0;

    // Everything runs in one capture. A failing helper is then found by the logged text, which the
    // final expectation prints.
    const auto lines = capturedLog([&] {
        EXPECT_FALSE(XUtility::XgenerateZipFile(missing));
        EXPECT_FALSE(XUtility::XgenerateDirectoryZipFile(temp.child("d.zip").getFullPathName(), missing));
        EXPECT_FALSE(XUtility::XunzipFile(junk, temp.path()));
        EXPECT_FALSE(XUtility::XunzipIndividualFileWithinZipFile(junk, "x", temp.path()));
        EXPECT_FALSE(XUtility::XunzipBinaryData(noArchive.data(), static_cast<unsigned int>(noArchive.size()), temp.path()));
        EXPECT_FALSE(XUtility::XunzipMemoryToMemory(noArchive.data(), static_cast<unsigned int>(noArchive.size()), block));
        EXPECT_FALSE(XUtility::XunzipIndividualFileMemoryToMemory(nullptr, 0, "x", block));
        EXPECT_FALSE(XUtility::XloadDataFromFile(missing.getFullPathName(), buffer, length));
        EXPECT_FALSE(XUtility::XgetPellanorFirmwareInfo(firmware, 13, a, b, c, d));
        EXPECT_FALSE(XUtility::XinsertModelStringIntoPellanorFirmware(firmware, sizeof firmware, 9, 66, "M", "M"));
        EXPECT_FALSE(XUtility::XloadFIRCoefficientFromFile(missing, block, 8, message));
        EXPECT_FALSE(XUtility::XloadAECADIConfigFromFile(missing, block, message));
    });
    EXPECT_TRUE(lines.empty()) << lines.front();
}

// The archive of an empty folder holds no entries: it unpacks, to nothing. Bytes that merely
// open with no entries, being no archive at all, still fail.
TEST(ZipArchive, AnArchiveOfNoEntriesUnpacksToNothing)
{
    TempFolder temp;
    const auto empty = temp.child("empty");
    ASSERT_TRUE(empty.createDirectory());
    const auto archive = temp.child("empty.zip");
    ASSERT_TRUE(XUtility::XgenerateDirectoryZipFile(archive.getFullPathName(), empty));
    juce::MemoryBlock bytes;
    ASSERT_TRUE(archive.loadFileAsData(bytes));
    // An archive without entries consists of its end record alone, and that record is 22 bytes
    // long when it has no comment.
    ASSERT_EQ(bytes.getSize(), 22u);

    const auto target = temp.child("target");
    ASSERT_TRUE(target.createDirectory());
    EXPECT_TRUE(XUtility::XunzipFile(archive, target));
    EXPECT_TRUE(XUtility::XunzipBinaryData(bytes.getData(), static_cast<unsigned int>(bytes.getSize()), target));
    EXPECT_EQ(target.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
    EXPECT_TRUE(XUtility::XgetZipFileNames(archive).isEmpty());
    // The two questions differ here: unpacking this archive succeeds, but XisZipData wants at
    // least one entry. It cannot serve as a check for whether unpacking will work.
    EXPECT_FALSE(XUtility::XisZipData(bytes.getData(), static_cast<unsigned int>(bytes.getSize())));

    // With a comment after the record it is the same archive; with a byte more, or a record
    // that counts entries it does not have, it is none.
    juce::MemoryBlock commented(bytes);
    // Offset 20 of the end record holds the length of the comment, low byte first. Setting it to 3
    // and adding three bytes keeps the record consistent.
    commented[20] = 3;
    commented.append("abc", 3);
    EXPECT_TRUE(XUtility::XunzipBinaryData(commented.getData(), static_cast<unsigned int>(commented.getSize()), target));
    juce::MemoryBlock longer(bytes);
    // One more byte without a matching comment length makes the size wrong.
    longer.append("x", 1);
    EXPECT_FALSE(XUtility::XunzipBinaryData(longer.getData(), static_cast<unsigned int>(longer.getSize()), target));
    juce::MemoryBlock counting(bytes);
    // Offsets 8 and 10 hold the number of entries, on this disk and in total. The record now
    // claims one entry that is nowhere in the data.
    counting[8] = 1;
    counting[10] = 1;
    EXPECT_FALSE(XUtility::XunzipBinaryData(counting.getData(), static_cast<unsigned int>(counting.getSize()), target));
    const auto junk = temp.child("junk.zip");
    // The text opens with the signature of the end record, so a look at the first four bytes would
    // take it for an empty archive.
    const std::string notAnArchive = "PK\x05\x06 is not the start of an archive";
    ASSERT_TRUE(junk.replaceWithData(notAnArchive.data(), notAnArchive.size()));
    EXPECT_FALSE(XUtility::XunzipFile(junk, target));
}

TEST(ZipArchive, DirectoryRoundTripKeepsRelativeNames)
{
    TempFolder temp;
    const auto source = temp.child("logs");
    ASSERT_TRUE(source.getChildFile("sub/deeper").createDirectory());
    ASSERT_TRUE(writeText(source.getChildFile("a.txt"), "first"));
    ASSERT_TRUE(writeText(source.getChildFile("sub/b.txt"), "second"));
    ASSERT_TRUE(writeText(source.getChildFile("sub/deeper/c.bin"), randomBytes(3000, 9)));

    const auto archive = temp.child("logs.zip");
    ASSERT_TRUE(XUtility::XgenerateDirectoryZipFile(archive.getFullPathName(), source));

    auto names = XUtility::XgetZipFileNames(archive);
    // The order in which the folder is walked is not part of the promise, so the names are sorted
    // before they are compared.
    names.sort(false);
    // Names are relative to the packed folder and use forward slashes. The folder's own name
    // "logs" does not appear in them.
    EXPECT_EQ(names, juce::StringArray({ "a.txt", "sub/b.txt", "sub/deeper/c.bin" }));

    const auto out = temp.child("restored");
    ASSERT_TRUE(out.createDirectory());
    ASSERT_TRUE(XUtility::XunzipFile(archive, out));
    for (const char* name : { "a.txt", "sub/b.txt", "sub/deeper/c.bin" })
        EXPECT_EQ(readText(out.getChildFile(name)), readText(source.getChildFile(name))) << name;
}

// A link back up the tree is no endless walk: each file goes in once, under its own path.
TEST(ZipArchive, ALinkBackUpTheTreeAddsNothingTwice)
{
    TempFolder temp;
    const auto source = temp.child("logs");
    ASSERT_TRUE(source.getChildFile("sub").createDirectory());
    ASSERT_TRUE(writeText(source.getChildFile("a.txt"), "first"));
    ASSERT_TRUE(writeText(source.getChildFile("sub/b.txt"), "second"));
    // The link lies in "sub", so ".." leads back to "logs". A walk that followed it would meet the
    // same files again as "sub/up/a.txt" and so on without end.
    ASSERT_EQ(::symlink("..", source.getChildFile("sub/up").getFullPathName().toRawUTF8()), 0);

    const auto archive = temp.child("logs.zip");
    ASSERT_TRUE(XUtility::XgenerateDirectoryZipFile(archive.getFullPathName(), source));
    auto names = XUtility::XgetZipFileNames(archive);
    names.sort(false);
    EXPECT_EQ(names, juce::StringArray({ "a.txt", "sub/b.txt" }));
}

TEST(ZipArchive, EntryNamesComeInArchiveOrder)
{
    TempFolder temp;
    const auto archive = temp.child("order.zip");
    // The names are deliberately not in alphabetical order, so a helper that sorted them would
    // fail.
    ASSERT_TRUE(writeText(archive, buildArchive({ { "b.txt", "1" }, { "a.txt", "2" }, { "c/d.txt", "3" } })));
    EXPECT_EQ(XUtility::XgetZipFileNames(archive), juce::StringArray({ "b.txt", "a.txt", "c/d.txt" }));

    // A missing file and a file that is no archive both give an empty list, just like an archive
    // without entries.
    EXPECT_TRUE(XUtility::XgetZipFileNames(temp.child("missing.zip")).isEmpty());
    const auto garbage = temp.child("garbage.zip");
    ASSERT_TRUE(writeText(garbage, randomBytes(500, 1)));
    EXPECT_TRUE(XUtility::XgetZipFileNames(garbage).isEmpty());
}

TEST(ZipArchive, IndividualEntryMatchesItsNameExactly)
{
    TempFolder temp;
    const auto archive = temp.child("two.zip");
    // The two names differ in the case of one letter. The unwanted entry comes first, so a search
    // that ignored case would take the wrong one.
    ASSERT_TRUE(writeText(archive, buildArchive({ { "Data.bin", "upper" }, { "data.bin", "lower" } })));
    const auto out = temp.child("out");
    ASSERT_TRUE(out.createDirectory());

    ASSERT_TRUE(XUtility::XunzipIndividualFileWithinZipFile(archive, "data.bin", out));
    // One file in the folder shows that the other entry was not unpacked along with it.
    EXPECT_EQ(out.findChildFiles(juce::File::findFiles, false).size(), 1);
    EXPECT_EQ(readText(out.getChildFile("data.bin")), "lower");
    EXPECT_FALSE(XUtility::XunzipIndividualFileWithinZipFile(archive, "DATA.BIN", out));
    EXPECT_FALSE(XUtility::XunzipIndividualFileWithinZipFile(temp.child("missing.zip"), "data.bin", out));
}

TEST(ZipArchive, EntriesThatPointOutsideTheTargetAreRefused)
{
    TempFolder temp;
    const auto out = temp.child("inbox");
    ASSERT_TRUE(out.createDirectory());
    const auto absoluteVictim = temp.child("absolute.txt");

    // Three ways of leaving the target: one step up, a path that goes down once and up twice, and
    // an absolute path. From "inbox", the name "sub/../../escape.txt" ends next to the folder, at
    // the place checked below. The second archive begins with a harmless entry, and the call must
    // still fail as a whole.
    const std::vector<std::vector<Entry>> hostile = {
        { { "../escape.txt", "owned" } },
        { { "safe.txt", "fine" }, { "sub/../../escape.txt", "owned" } },
        { { absoluteVictim.getFullPathName(), "owned" } },
    };

    for (size_t i = 0; i < hostile.size(); ++i)
    {
        const auto bytes = buildArchive(hostile[i]);
        // The archive is tried from memory and then from a file, since both ways of unpacking have
        // to keep entries inside the target.
        EXPECT_FALSE(XUtility::XunzipBinaryData(bytes.data(), static_cast<unsigned int>(bytes.size()), out)) << i;

        const auto archive = temp.child("hostile.zip");
        ASSERT_TRUE(writeText(archive, bytes));
        EXPECT_FALSE(XUtility::XunzipFile(archive, out)) << i;

        EXPECT_FALSE(temp.child("escape.txt").exists()) << i;
        EXPECT_FALSE(absoluteVictim.exists()) << i;
    }
}

TEST(ZipArchive, MemoryArchivesExtractToFolderAndMemory)
{
    TempFolder temp;
    const auto first = randomBytes(5000, 21);
    // The first entry is packed and the second is stored with level 0, so both forms are read
    // back.
    const auto bytes = buildArchive({ { "netlist.bin", first }, { "preset.bin", "preset data", 0 } });

    EXPECT_TRUE(XUtility::XisZipData(bytes.data(), static_cast<unsigned int>(bytes.size())));

    const auto out = temp.child("out");
    ASSERT_TRUE(out.createDirectory());
    ASSERT_TRUE(XUtility::XunzipBinaryData(bytes.data(), static_cast<unsigned int>(bytes.size()), out));
    EXPECT_EQ(readText(out.getChildFile("netlist.bin")), first);
    EXPECT_EQ(readText(out.getChildFile("preset.bin")), "preset data");

    juce::MemoryBlock content;
    // Without a name the first entry is the one that comes out.
    ASSERT_TRUE(XUtility::XunzipMemoryToMemory(bytes.data(), static_cast<unsigned int>(bytes.size()), content));
    EXPECT_EQ(toString(content), first);

    juce::MemoryBlock named;
    ASSERT_TRUE(XUtility::XunzipIndividualFileMemoryToMemory(bytes.data(), static_cast<unsigned int>(bytes.size()),
                                                             "preset.bin", named));
    EXPECT_EQ(toString(named), "preset data");
    // The name must match in letter case here too, as it does when unpacking to a folder.
    EXPECT_FALSE(XUtility::XunzipIndividualFileMemoryToMemory(bytes.data(), static_cast<unsigned int>(bytes.size()),
                                                              "Preset.bin", named));

    // The output is grown to fit and never shrunk; the entry lands at its start.
    juce::MemoryBlock larger(100, false);
    larger.fillWith('x');
    ASSERT_TRUE(XUtility::XunzipIndividualFileMemoryToMemory(bytes.data(), static_cast<unsigned int>(bytes.size()),
                                                             "preset.bin", larger));
    EXPECT_EQ(larger.getSize(), 100u);
    EXPECT_EQ(toString(larger).substr(0, 12), "preset datax");
}

TEST(ZipArchive, EmptyOrMissingEntriesAreNoData)
{
    // The first entry is empty, so unpacking to memory fails. It does not move on to the second
    // entry, although that one has content.
    const auto emptyFirst = buildArchive({ { "empty.bin", "" }, { "full.bin", "abc" } });
    juce::MemoryBlock out;
    EXPECT_FALSE(XUtility::XunzipMemoryToMemory(emptyFirst.data(), static_cast<unsigned int>(emptyFirst.size()), out));
    EXPECT_TRUE(XUtility::XisZipData(emptyFirst.data(), static_cast<unsigned int>(emptyFirst.size())));

    const auto noEntries = buildArchive({});
    EXPECT_FALSE(XUtility::XisZipData(noEntries.data(), static_cast<unsigned int>(noEntries.size())));
    EXPECT_FALSE(XUtility::XunzipMemoryToMemory(noEntries.data(), static_cast<unsigned int>(noEntries.size()), out));
    // A count without a buffer must be refused before the count is used.
    EXPECT_FALSE(XUtility::XisZipData(nullptr, 100));
    EXPECT_FALSE(XUtility::XunzipMemoryToMemory(nullptr, 100, out));

    TempFolder temp;
    // Fixed random bytes that do not form an archive. They are tried from memory and from a file.
    const auto garbage = randomBytes(700, 4);
    EXPECT_FALSE(XUtility::XisZipData(garbage.data(), static_cast<unsigned int>(garbage.size())));
    EXPECT_FALSE(XUtility::XunzipBinaryData(garbage.data(), static_cast<unsigned int>(garbage.size()), temp.file()))
        << "bytes that are no archive must not pass as extracted";
    const auto garbageFile = temp.child("upload.zip");
    ASSERT_TRUE(writeText(garbageFile, garbage));
    EXPECT_FALSE(XUtility::XunzipFile(garbageFile, temp.file()));
    EXPECT_FALSE(XUtility::XunzipFile(temp.child("missing.zip"), temp.file()));
}

TEST(ZipArchive, TruncatedArchivesAreRefused)
{
    const auto whole = buildArchive({ { "a.bin", randomBytes(3000, 8) }, { "b.bin", "tail", 0 } });
    TempFolder temp;

    // Tries each length up to 64 and then every 37th, which keeps the test quick. The loop stops
    // before the full size, so the whole archive itself is not among the cuts.
    for (size_t size = 0; size < whole.size(); size += (size < 64 ? 1 : 37))
    {
        // The copy ends directly in front of a page that may not be touched. A helper that reads
        // beyond the given count crashes at once, even if its answer would have been right.
        GuardedBuffer cut(whole.data(), size);
        juce::MemoryBlock out;
        const auto count = static_cast<unsigned int>(size);
        // The directory of a zip stands at its end, so even a short cut takes away part of what is
        // needed to open it. "b.bin" is the last entry, which makes it the first to be lost.
        EXPECT_FALSE(XUtility::XisZipData(cut.data(), count)) << size;
        EXPECT_FALSE(XUtility::XunzipMemoryToMemory(cut.data(), count, out)) << size;
        EXPECT_FALSE(XUtility::XunzipIndividualFileMemoryToMemory(cut.data(), count, "b.bin", out)) << size;
        EXPECT_FALSE(XUtility::XunzipBinaryData(cut.data(), count, temp.file())) << size;
    }
}

TEST(ZipArchive, ForgedEntrySizesAreRefused)
{
    // Central-directory record: compressed size at offset 20, uncompressed size at 24.
    auto inflated = buildArchive({ { "a.bin", randomBytes(2000, 12) } });
    // The entry holds 2000 bytes and now claims 2010, so the reader runs out ten bytes early.
    patchCentralDirectory(inflated, 24, 2010);
    juce::MemoryBlock out;
    EXPECT_FALSE(XUtility::XunzipMemoryToMemory(inflated.data(), static_cast<unsigned int>(inflated.size()), out))
        << "an entry shorter than its declared size is a short read";

    // A packed and a stored entry are both tried with a claimed size of almost 4 GiB, and the real
    // content is five bytes. Both size fields are changed so that they agree with each other.
    for (const bool compressed : { true, false })
    {
        auto huge = buildArchive({ { "a.bin", "small", compressed ? 9 : 0 } });
        patchCentralDirectory(huge, 20, 0xFFFFFFF0u);
        patchCentralDirectory(huge, 24, 0xFFFFFFF0u);
        juce::MemoryBlock output;
        EXPECT_FALSE(XUtility::XunzipMemoryToMemory(huge.data(), static_cast<unsigned int>(huge.size()), output));
        // The block must still be small after the refusal, so the claimed size was not used to
        // reserve memory.
        EXPECT_LT(output.getSize(), 1024u * 1024u) << "a forged size must not be allocated";
    }
}

/** Gives the given number of zero bytes. */
class ZeroStream : public juce::InputStream
{
public:
    // The length is the only thing kept, so an input of many megabytes takes no memory of its own
    // while an archive is built from it.
    explicit ZeroStream(juce::int64 length) : total(length) {}
    juce::int64 getTotalLength() override { return total; }
    bool isExhausted() override { return position >= total; }
    juce::int64 getPosition() override { return position; }
    // Positions outside the stream are moved to its nearest end, which keeps position between 0
    // and total, as read relies on.
    bool setPosition(juce::int64 newPosition) override
    {
        position = juce::jlimit<juce::int64>(0, total, newPosition);
        return true;
    }
    // Hands out what is left when less than maxBytes remains: with a total of 10 at position 8, a
    // request for 5 gives 2. The jmax calls keep a negative count from reaching memset or the
    // position. At the end it returns 0.
    int read(void* destination, int maxBytes) override
    {
        const int count = static_cast<int>(juce::jmin<juce::int64>(maxBytes, total - position));
        std::memset(destination, 0, static_cast<size_t>(juce::jmax(count, 0)));
        position += juce::jmax(count, 0);
        return juce::jmax(count, 0);
    }

private:
    juce::int64 total;
    juce::int64 position = 0;
};

// An entry's real bytes, not only its declared size, can be many times the archive (zeros pack
// a thousand to one): an entry of the in-memory limit comes out whole, one a byte beyond it is
// refused before its block grows, by either unzip.
TEST(ZipArchive, AnEntryBeyondTheInMemoryLimitIsRefused)
{
    constexpr juce::int64 C_limit = XUtility::C_maxUnzipToMemorySize;
    juce::ZipFile::Builder builder;
    // The entry that is one byte too long comes first, because unpacking without a name takes the
    // first entry.
    builder.addEntry(new ZeroStream(C_limit + 1), 9, "beyond.bin", juce::Time(2020, 0, 1, 0, 0));
    builder.addEntry(new ZeroStream(C_limit), 9, "at.bin", juce::Time(2020, 0, 1, 0, 0));
    juce::MemoryOutputStream packed;
    ASSERT_TRUE(builder.writeToStream(packed, nullptr));
    // The archive itself is small, so its size gives no hint of what it unpacks to.
    ASSERT_LT(packed.getDataSize(), size_t(4) << 20);
    // Points into packed, which is not written to again, so the address stays valid for the rest
    // of the test.
    const auto* archive = packed.getData();
    const auto size = static_cast<unsigned int>(packed.getDataSize());

    {
        juce::MemoryBlock first;
        // Both ways of unpacking to memory are tried, and each gets a block of its own so that the
        // sizes can be checked separately.
        EXPECT_FALSE(XUtility::XunzipMemoryToMemory(archive, size, first));
        EXPECT_LT(first.getSize(), size_t(1) << 20);
        juce::MemoryBlock named;
        EXPECT_FALSE(XUtility::XunzipIndividualFileMemoryToMemory(archive, size, "beyond.bin", named));
        EXPECT_LT(named.getSize(), size_t(1) << 20);
    }

    // This block grows to the full limit. The two above have already gone out of scope by now.
    juce::MemoryBlock out;
    ASSERT_TRUE(XUtility::XunzipIndividualFileMemoryToMemory(archive, size, "at.bin", out));
    ASSERT_EQ(static_cast<juce::int64>(out.getSize()), C_limit);
    const auto* bytes = static_cast<const unsigned char*>(out.getData());
    // Looks at the start, two places inside and the last byte. Checking the whole content one by
    // one would take long and add little.
    for (juce::int64 at : { juce::int64(0), juce::int64(1) << 20, C_limit / 2, C_limit - 1 })
        EXPECT_EQ(bytes[at], 0) << at;
}

// An archive a peer sent is unpacked only up to a bound: an entry one byte above it (zeros,
// which pack to a few kilobytes) is refused before it is unpacked, one at the bound comes out
// whole. Without a bound the same entry unpacks.
TEST(ZipArchive, AnEntryAboveTheBoundOfAPeersArchiveIsNotUnpacked)
{
    // Builds an archive with one entry of the given number of zeros. It returns the block by
    // value, because the stream that holds the bytes ends with the lambda.
    const auto packedZeros = [](juce::int64 length) {
        juce::ZipFile::Builder builder;
        builder.addEntry(new ZeroStream(length), 9, "backup.xml", juce::Time(2020, 0, 1, 0, 0));
        juce::MemoryOutputStream packed;
        EXPECT_TRUE(builder.writeToStream(packed, nullptr));
        return packed.getMemoryBlock();
    };
    const juce::int64 bound = XUtility::C_maxDocumentSize;
    // Pins the bound to 64 MiB, so changing the constant has to be a deliberate step that reaches
    // this test.
    ASSERT_EQ(bound, juce::int64(64) * 1024 * 1024);

    const juce::MemoryBlock over = packedZeros(bound + 1);
    ASSERT_LT(over.getSize(), size_t(1) << 20);
    juce::MemoryBlock out;
    // The bound is the fourth argument. The block stays empty, so the entry was refused by its
    // size before unpacking began.
    EXPECT_FALSE(XUtility::XunzipMemoryToMemory(over.getData(), static_cast<unsigned int>(over.getSize()), out, bound));
    EXPECT_EQ(out.getSize(), 0u);

    const juce::MemoryBlock at = packedZeros(bound);
    // An entry of exactly the bound is accepted, so the comparison must not refuse equal sizes.
    ASSERT_TRUE(XUtility::XunzipMemoryToMemory(at.getData(), static_cast<unsigned int>(at.getSize()), out, bound));
    EXPECT_EQ(static_cast<juce::int64>(out.getSize()), bound);

    juce::MemoryBlock unbounded;
    // Leaving out the fourth argument lifts the bound of 64 MiB, and the entry that was refused
    // above comes out whole.
    EXPECT_TRUE(XUtility::XunzipMemoryToMemory(over.getData(), static_cast<unsigned int>(over.getSize()), unbounded));
    EXPECT_EQ(static_cast<juce::int64>(unbounded.getSize()), bound + 1);
}

// ---- Files ----------------------------------------------------------------------------------

TEST(DataFile, WholeFileLoadsIntoACallerOwnedBuffer)
{
    TempFolder temp;
    // The length of 9 is given because the text begins and ends with a zero byte. Without it the
    // string would be empty. The three special bytes show that nothing is treated as text.
    const auto bytes = std::string("\x00\x01\xFFpanel\x00", 9) + randomBytes(10000, 2);
    const auto file = temp.child("panel.bin");
    ASSERT_TRUE(writeText(file, bytes));

    unsigned char* buffer = nullptr;
    unsigned int length = 0;
    ASSERT_TRUE(XUtility::XloadDataFromFile(file.getFullPathName(), buffer, length));
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), length), bytes);
    // The loader allocates with new[] and the caller has to free the buffer.
    delete[] buffer;

    for (const auto& path : { temp.child("missing.bin").getFullPathName(), temp.path() })
    {
        // Sets both outputs to values that are plainly wrong, so the checks below show that a
        // failed load resets them. The pointer does not come from new[], so the loader must
        // overwrite it without freeing it.
        buffer = reinterpret_cast<unsigned char*>(&length);
        length = 77;
        EXPECT_FALSE(XUtility::XloadDataFromFile(path, buffer, length)) << path;
        EXPECT_EQ(buffer, nullptr);
        EXPECT_EQ(length, 0u);
    }

    ASSERT_TRUE(writeText(temp.child("empty.bin"), ""));
    // An empty file counts as a failure as well, so a successful load has at least one byte to
    // offer.
    EXPECT_FALSE(XUtility::XloadDataFromFile(temp.child("empty.bin").getFullPathName(), buffer, length));
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(length, 0u);
}

// A file that yields fewer bytes than its length says (a kernel file reports a page and holds
// a few bytes) is not read: the rest of the buffer would be what the allocation left there.
TEST(DataFile, AFileShorterThanItsLengthIsNotRead)
{
    const juce::File kernelFile("/sys/devices/system/cpu/online");
    // The test needs a file whose stated size is larger than what can be read from it. Where the
    // system has none, it is skipped and not failed.
    if (! kernelFile.existsAsFile() || kernelFile.getSize() <= static_cast<juce::int64>(readText(kernelFile).size()))
        GTEST_SKIP() << "no kernel file that is shorter than its length";
    // The variable's own address serves as a value that is not null, so a missing reset would be
    // noticed.
    unsigned char* buffer = reinterpret_cast<unsigned char*>(&buffer);
    unsigned int length = 77;
    EXPECT_FALSE(XUtility::XloadDataFromFile(kernelFile.getFullPathName(), buffer, length));
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(length, 0u);
}

// The length travels as an unsigned int and each read takes an int: a file from 2 GiB up is
// refused rather than read into a buffer of a wrapped length (a sparse file, no disk needed).
// Runs in a child, so that a read of it could not take the test's memory.
TEST(DataFile, AFileBeyondTheLengthsRangeIsNotRead)
{
    TempFolder temp;
    const auto file = temp.child("huge.bin");
    const int fd = ::open(file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // 1 << 31 is 2,147,483,648, one more than the largest int. The cast comes first so that the
    // shift is done in the wider type. Only the length is set and nothing is written, so the file
    // takes hardly any room.
    const bool sized = ::ftruncate(fd, static_cast<off_t>(1) << 31) == 0;
    ::close(fd);
    if (! sized)
        GTEST_SKIP() << "the file system takes no sparse file of 2 GiB";
    EXPECT_EQ(answerInChild([&] {
                  unsigned char* buffer = nullptr;
                  unsigned int length = 77;
                  // All three conditions are checked in the child: the refusal, the null pointer
                  // and the length reset from 77 to 0.
                  return ! XUtility::XloadDataFromFile(file.getFullPathName(), buffer, length) && buffer == nullptr && length == 0;
              }),
              ChildOutcome::True);
}

TEST(DataFile, SaveImageReplacesTheFile)
{
    TempFolder temp;
    const auto target = temp.child("image.bin");
    // The old content is much longer than the new one, so a save that wrote over the start of the
    // file would leave a tail and fail the comparison.
    ASSERT_TRUE(writeText(target, std::string(5000, 'o')));

    // Nine bytes with a zero in the middle. The given length has to be followed, not the end of
    // the text.
    const std::string bytes("new\0image", 9);
    ASSERT_TRUE(XUtility::XsaveImage(bytes.data(), static_cast<int>(bytes.size()), temp.path(), "image.bin"));
    EXPECT_EQ(readText(target), bytes);

    // A missing buffer is refused even with a count of 4, and no empty file is created.
    EXPECT_FALSE(XUtility::XsaveImage(nullptr, 4, temp.path(), "other.bin"));
    EXPECT_FALSE(temp.child("other.bin").exists());
}

// A disk that takes none or only part of the bytes: the save is a failure, not a success.
TEST(DataFile, SaveImageTheDiskDoesNotTakeWholeIsAFailure)
{
    TempFolder temp;
    const std::string bytes = randomBytes(5000, 3);
    for (const rlim_t limit : { rlim_t(0), rlim_t(100) })
    {
        SCOPED_TRACE(limit == 0 ? "no room at all" : "room for part of it");
        // The child limits its own file size and then tries the save. It answers true only if the
        // limit was set and the save reported failure, with no room in the first pass and room for
        // 100 of 5000 bytes in the second.
        EXPECT_EQ(answerInChild([&] {
                      return limitFileSize(limit)
                          && ! XUtility::XsaveImage(bytes.data(), static_cast<int>(bytes.size()), temp.path(), "image.bin");
                  }),
                  ChildOutcome::True);
    }
    // The same save succeeds without a limit, whatever the failed tries left in the folder.
    ASSERT_TRUE(XUtility::XsaveImage(bytes.data(), static_cast<int>(bytes.size()), temp.path(), "image.bin"));
    EXPECT_EQ(readText(temp.child("image.bin")), bytes);
}

TEST(DataFile, FileNameAndPathParts)
{
    // The last extension is cut off and earlier dots stay: "a.tar.gz" becomes "a.tar". A name
    // without a dot is left as it is.
    const std::pair<const char*, const char*> names[] = { { "/x/y/a.tar.gz", "a.tar" }, { "/x/y/plain", "plain" },
                                                          { "/x/y/z.txt", "z" } };
    for (const auto& n : names)
        EXPECT_EQ(XUtility::XgetFileName(juce::File(n.first)), n.second) << n.first;

    // The path keeps its closing slash, so a file name can be appended directly. For a file in the
    // root this leaves a single slash.
    EXPECT_EQ(XUtility::XgetPath(juce::File("/x/y/z.txt")), "/x/y/");
    EXPECT_EQ(XUtility::XgetPath(juce::File("/z.txt")), "/");
}

// ---- FIR coefficients and echo-canceller configuration ------------------------------------

TEST(FirCoefficients, NumbersBecomeBigEndianFloats)
{
    struct Case
    {
        const char* what;
        std::string content;
        std::vector<float> expected;
    };
    // Numbers are picked out of the text wherever they stand, so words, commas and line ends all
    // separate them, and "+4" and ".5" are read too. A byte above 0x7F directly behind digits
    // discards that number, and the scan then goes on. In the last row the literal is split
    // because "\xC32" would otherwise be read as one long escape.
    const Case cases[] = {
        { "one per line", "0.5\n0.25\n-1\n", { 0.5f, 0.25f, -1.0f } },
        { "last number without line end", "0.5\n0.25\n-1", { 0.5f, 0.25f, -1.0f } },
        { "commas, blanks and text between", "taps: 1, 2 3\r\n+4,.5", { 1.0f, 2.0f, 3.0f, 4.0f, 0.5f } },
        { "a byte with bit 7 drops its number", "0.5\n1\xC3\xA9\n0.25", { 0.5f, 0.25f } },
        { "the scan goes on after that byte", "0.5\n1\xC3" "2\n0.25", { 0.5f, 2.0f, 0.25f } },
    };

    for (const auto& c : cases)
    {
        TempFolder temp;
        juce::File file = temp.child("fir.txt");
        ASSERT_TRUE(writeText(file, c.content));
        // The old content must be gone afterwards. If the loader appended, the five letters would
        // stand in front of the numbers.
        juce::MemoryBlock output("stale", 5);
        juce::String message;

        ASSERT_TRUE(XUtility::XloadFIRCoefficientFromFile(file, output, 8, message)) << c.what;
        std::string expected;
        for (const float f : c.expected)
        {
            // Copies the bits of the float and writes them from the highest byte down, so the
            // expected text does not depend on the byte order of the machine.
            juce::uint32 bits = 0;
            std::memcpy(&bits, &f, 4);
            for (int shift = 24; shift >= 0; shift -= 8)
                expected += static_cast<char>((bits >> shift) & 0xFF);
        }
        EXPECT_EQ(toString(output), expected) << c.what;
    }

    TempFolder temp;
    juce::File file = temp.child("fir.txt");
    ASSERT_TRUE(writeText(file, "0.5\n0.25\n-1\n"));
    juce::MemoryBlock output;
    juce::String message;
    // The limit is 3 and the file holds three numbers, so reaching the limit exactly is allowed.
    ASSERT_TRUE(XUtility::XloadFIRCoefficientFromFile(file, output, 3, message));
    // The bytes are spelled out to check the conversion against fixed values: 0.5 is 3F000000,
    // 0.25 is 3E800000 and -1 is BF800000.
    const unsigned char exact[] = { 0x3F, 0x00, 0x00, 0x00, 0x3E, 0x80, 0x00, 0x00, 0xBF, 0x80, 0x00, 0x00 };
    EXPECT_EQ(output, juce::MemoryBlock(exact, sizeof(exact)));
}

TEST(FirCoefficients, FailuresExplainThemselves)
{
    TempFolder temp;
    juce::MemoryBlock output("keep", 4);
    juce::String message;

    juce::File tooMany = temp.child("many.txt");
    ASSERT_TRUE(writeText(tooMany, "0.5\n0.25\n-1\n"));
    // Three numbers against a limit of 2. The message gives the number found, and nothing is cut
    // down to fit.
    EXPECT_FALSE(XUtility::XloadFIRCoefficientFromFile(tooMany, output, 2, message));
    EXPECT_EQ(message, "Number of coefficient data is : 3 which is larger than the max number of Tap defined in FIR "
                       "filter. Either increase the number of Tap or decrease the number of coefficients in file.");

    juce::File none = temp.child("none.txt");
    ASSERT_TRUE(writeText(none, "no numbers here\n"));
    EXPECT_FALSE(XUtility::XloadFIRCoefficientFromFile(none, output, 8, message));
    EXPECT_EQ(message, "No coefficient data available in file! Please select the correct file and retry.");

    juce::File missing = temp.child("missing.txt");
    EXPECT_FALSE(XUtility::XloadFIRCoefficientFromFile(missing, output, 8, message));
    EXPECT_EQ(message, juce::String(cannotOpenText()) + missing.getFullPathName());

    // Checked once at the end, after three kinds of failure, because none of them may have touched
    // the block.
    EXPECT_EQ(toString(output), "keep") << "a failed load leaves the output alone";
}

// Only a missing file "cannot be opened": one that exists but cannot be read yields no bytes,
// and so no coefficients. The load runs in a child that gives up the rights of the superuser,
// who may read any file.
TEST(FirCoefficients, AFileThatCannotBeReadHoldsNoCoefficients)
{
    TempFolder temp;
    // The child may continue as another user, who must still be able to enter the folder.
    // Otherwise the file would look missing and the test would take the wrong path.
    ASSERT_EQ(::chmod(temp.path().toRawUTF8(), 0755), 0);
    juce::File locked = temp.child("locked.txt");
    ASSERT_TRUE(writeText(locked, "0.5\n0.25\n"));
    ASSERT_EQ(::chmod(locked.getFullPathName().toRawUTF8(), 0), 0);
    const juce::String noData = "No coefficient data available in file! Please select the correct file and retry.";
    EXPECT_EQ(answerInChild([&] {
                  // The group is changed before the user, because a process that has given up the
                  // superuser may no longer change its group. This cannot be undone, which is why
                  // it happens in the child.
                  if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                      return false;
                  juce::MemoryBlock output("keep", 4);
                  juce::String message;
                  // The file must still be seen as existing, so the message about missing data
                  // cannot come from a missing file. The block has to keep its old content as
                  // well.
                  return locked.existsAsFile() && ! XUtility::XloadFIRCoefficientFromFile(locked, output, 8, message)
                      && message == noData && toString(output) == "keep";
              }),
              ChildOutcome::True);
}

TEST(EchoCancellerConfig, FileBytesReplaceTheBlock)
{
    TempFolder temp;
    juce::File file = temp.child("aec.bin");
    const auto bytes = randomBytes(300, 6);
    ASSERT_TRUE(writeText(file, bytes));
    // The block starts with other content of a different length, so both replacing and resizing
    // are covered.
    juce::MemoryBlock output("previous content", 16);
    juce::String message;

    ASSERT_TRUE(XUtility::XloadAECADIConfigFromFile(file, output, message));
    EXPECT_EQ(toString(output), bytes);

    juce::File missing = temp.child("missing.bin");
    EXPECT_FALSE(XUtility::XloadAECADIConfigFromFile(missing, output, message));
    EXPECT_EQ(message, juce::String(cannotOpenText()) + missing.getFullPathName());

    juce::File empty = temp.child("empty.bin");
    ASSERT_TRUE(writeText(empty, ""));
    // Unlike the array hash, an empty input is a failure here. The block still holds the bytes of
    // the earlier good load.
    EXPECT_FALSE(XUtility::XloadAECADIConfigFromFile(empty, output, message)) << "an empty configuration is not loaded";
    EXPECT_EQ(toString(output), bytes);
}

// ---- Older-family firmware text ------------------------------------------------------------

namespace
{
constexpr size_t C_pairs = 32; // line length 66
constexpr size_t C_lines = 520; // image of 16,640 bytes, past the model names at 0x4030

std::vector<unsigned char> randomImage(size_t size)
{
    const auto bytes = randomBytes(size, 99);
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}
} // namespace

TEST(PellanorFirmware, TrailerGivesLayoutAndValues)
{
    // The two single-byte values are chosen so that swapping them, or reading their digits in the
    // wrong order, gives a different result.
    const auto text = encodeFirmware(randomImage(C_pairs * C_lines), C_pairs, 0x12, 0xAB);
    GuardedBuffer buffer(text);
    unsigned int count = 0, length = 0, third = 0, fourth = 0;

    // The counts are read from the trailer alone, with the text length as the check. The order of
    // the outputs is the order of the fields.
    ASSERT_TRUE(XUtility::XgetPellanorFirmwareInfo(buffer.data(), static_cast<unsigned int>(buffer.size()), count, length,
                                                   third, fourth));
    EXPECT_EQ(count, C_lines);
    EXPECT_EQ(length, 2 * C_pairs + 2);
    EXPECT_EQ(third, 0x12u);
    EXPECT_EQ(fourth, 0xABu);
}

TEST(PellanorFirmware, TextLengthLimits)
{
    unsigned int count = 9, length = 9, third = 9, fourth = 9;
    // One character short of a trailer. The outputs keep their 9, so callers must not read them
    // after a failure.
    const std::string thirteen = "0000000201020";
    EXPECT_FALSE(XUtility::XgetPellanorFirmwareInfo(bytesOf(thirteen), 13, count, length, third, fourth));
    EXPECT_EQ(count, 9u);

    // The shortest text that is accepted is a trailer with no lines. It reads as 0 lines of length
    // 2, which is just room for a checksum, followed by the values 1 and 0x0A.
    GuardedBuffer fourteen(std::string("00000002010A.."));
    ASSERT_TRUE(XUtility::XgetPellanorFirmwareInfo(fourteen.data(), 14, count, length, third, fourth));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(third, 1u);
    EXPECT_EQ(fourth, 0x0Au);

    EXPECT_FALSE(XUtility::XgetPellanorFirmwareInfo(nullptr, 100, count, length, third, fourth));
    // One character above the largest length. The text is all zeros, so the length is tested
    // before the content gets a chance to matter.
    const std::string tooLong(XUtility::C_pellanorFirmwareMaxLength + 1, '0');
    EXPECT_FALSE(XUtility::XgetPellanorFirmwareInfo(bytesOf(tooLong), static_cast<unsigned int>(tooLong.size()), count,
                                                    length, third, fourth));
}

TEST(PellanorFirmware, TrailerThatDoesNotFitTheTextIsRefused)
{
    struct Case
    {
        const char* what;
        const char* trailer;
    };
    // Two lines of 10 characters stand in front of each trailer.
    const Case cases[] = {
        { "more lines than the text holds", "0003000A0000.." },
        { "longer lines than the text holds", "0002000B0000.." },
        { "huge line count", "FFFF000A0000.." },
        { "line too short for its checksum", "000200010000.." },
        { "zero line length", "000200000000.." },
    };

    for (const auto& c : cases)
    {
        GuardedBuffer buffer(std::string(20, '0') + c.trailer);
        unsigned int count = 9, length = 9, third = 9, fourth = 9;
        EXPECT_FALSE(XUtility::XgetPellanorFirmwareInfo(buffer.data(), static_cast<unsigned int>(buffer.size()), count,
                                                        length, third, fourth))
            << c.what;
        // Count and length stay as they were, so a refused layout does not reach a caller who goes
        // on to use them.
        EXPECT_EQ(count, 9u) << c.what;
        EXPECT_EQ(length, 9u) << c.what;
    }

    // Two lines of 10 fill the 20 characters exactly, which shows that the refusals above are not
    // too strict.
    GuardedBuffer fits(std::string(20, '0') + "0002000A0000..");
    unsigned int count = 0, length = 0, third = 0, fourth = 0;
    EXPECT_TRUE(XUtility::XgetPellanorFirmwareInfo(fits.data(), static_cast<unsigned int>(fits.size()), count, length,
                                                   third, fourth));
}

TEST(PellanorFirmware, ModelNameLandsInTheImageAndLinesStayConsistent)
{
    auto image = randomImage(C_pairs * C_lines);
    const auto original = encodeFirmware(image, C_pairs, 0x01, 0x02);
    GuardedBuffer buffer(original);
    unsigned int count = 0, length = 0, third = 0, fourth = 0;
    ASSERT_TRUE(XUtility::XgetPellanorFirmwareInfo(buffer.data(), static_cast<unsigned int>(buffer.size()), count, length,
                                                   third, fourth));

    // Takes the count and length that the trailer gave, and rewrites the text in place without
    // changing its size.
    ASSERT_TRUE(XUtility::XinsertModelStringIntoPellanorFirmware(buffer.data(), static_cast<unsigned int>(buffer.size()),
                                                                 count, length, "DSP-88", "DSP-88 MINI"));

    const auto result = buffer.contents();
    EXPECT_EQ(result.substr(result.size() - 14), original.substr(original.size() - 14)) << "trailer unchanged";
    // Decoding also checks the checksum of each line, so a rewrite that forgot to renew one fails
    // here with the line's number.
    const auto decoded = decodeFirmware(result, C_pairs, C_lines);

    std::memcpy(image.data() + 0x4000, "DSP-88", 6);
    std::memcpy(image.data() + 0x4030, "DSP-88 MINI", 11);
    EXPECT_EQ(decoded, image);
    // Encoding the changed image again must give the same text, so the lines without a name in
    // them have not changed at all.
    EXPECT_EQ(result, encodeFirmware(image, C_pairs, 0x01, 0x02));
}

TEST(PellanorFirmware, InsertionRefusesLayoutsOutsideTheText)
{
    // All-hex trailer: only the layout check, not a stray character, can stop the rewrite.
    const auto original = encodeFirmware(randomImage(C_pairs * C_lines), C_pairs, 0, 0, "00");
    const unsigned int size = static_cast<unsigned int>(original.size());

    struct Case
    {
        const char* what;
        unsigned int lineCount;
        unsigned int lineLength;
    };
    // 521 lines of 66 characters need 34,386, more than the 34,334 in the text, trailer included.
    // Ten lines fit easily but hold just 320 bytes of image, far short of 0x4000 where the first
    // name goes.
    const Case cases[] = {
        { "one line too many", C_lines + 1, 66 },
        { "line count from a forged trailer", 0xFFFF, 66 },
        { "lines too long", C_lines, 0xFFFF },
        { "line length below its checksum", C_lines, 1 },
        { "image does not reach the model name", 10, 66 },
    };

    for (const auto& c : cases)
    {
        GuardedBuffer buffer(original);
        EXPECT_FALSE(XUtility::XinsertModelStringIntoPellanorFirmware(buffer.data(), size, c.lineCount, c.lineLength,
                                                                      "DSP-88", "DSP-88"))
            << c.what;
        // A refusal must come before the first write, since a half-changed image would no longer
        // match its checksums.
        EXPECT_EQ(buffer.contents(), original) << c.what;
    }

    EXPECT_FALSE(XUtility::XinsertModelStringIntoPellanorFirmware(nullptr, size, C_lines, 66, "A", "B"));
}

TEST(PellanorFirmware, NonHexTextIsNotRewritten)
{
    auto text = encodeFirmware(randomImage(C_pairs * C_lines), C_pairs, 0, 0);
    text[66 * 3 + 5] = 'G';
    GuardedBuffer buffer(text);
    EXPECT_FALSE(XUtility::XinsertModelStringIntoPellanorFirmware(buffer.data(), static_cast<unsigned int>(buffer.size()),
                                                                  C_lines, 66, "DSP-88", "DSP-88"));
    EXPECT_EQ(buffer.contents(), text);
}

// ---- Grid -----------------------------------------------------------------------------------

TEST(EditorGrid, SnapsToMultiplesOfTen)
{
    struct Case
    {
        int value;
        int nearest;
        int lower;
        int higher;
    };
    // A value halfway between two grid lines goes up: 15 becomes 20. Negative values move towards
    // zero, even for the lower grid, where -19 gives -10 and -7 gives 0. Multiples of ten stay
    // where they are in all three directions.
    const Case cases[] = {
        { 14, 10, 10, 20 }, { 15, 20, 10, 20 }, { -7, 0, 0, 0 }, { 19, 20, 10, 20 },
        { -19, -10, -10, -10 }, { 11, 10, 10, 20 }, { 10, 10, 10, 10 }, { 0, 0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        // The helpers change their argument in place, so each one gets its own copy of the value.
        int nearest = c.value, lower = c.value, higher = c.value;
        XUtility::XsnapToGrid(nearest);
        XUtility::XsnapToLowerGrid(lower);
        XUtility::XsnapToHigherGrid(higher);
        EXPECT_EQ(nearest, c.nearest) << c.value;
        EXPECT_EQ(lower, c.lower) << c.value;
        EXPECT_EQ(higher, c.higher) << c.value;
    }

    // The versions with several arguments handle each one by itself, and the four results are
    // compared together.
    int x = 14, y = 15, w = -7, h = 26;
    XUtility::XsnapToGrid(x, y, w, h);
    EXPECT_EQ(std::vector<int>({ x, y, w, h }), std::vector<int>({ 10, 20, 0, 30 }));
    x = 19, y = 11;
    XUtility::XsnapToLowerGrid(x, y);
    EXPECT_EQ(std::vector<int>({ x, y }), std::vector<int>({ 10, 10 }));
    x = 11, y = 10, w = 1, h = 29;
    XUtility::XsnapToHigherGrid(x, y, w, h);
    EXPECT_EQ(std::vector<int>({ x, y, w, h }), std::vector<int>({ 20, 10, 10, 30 }));
}

TEST(Random64, CallersAtTheSameMomentDrawDifferentNumbers)
{
    // The device proxies draw their phases together when they are made: numbers of one
    // millisecond must differ, also between threads.
    constexpr int C_threads = 4;
    constexpr int C_perThread = 500;
    // Each thread fills its own inner list. The outer list has its full size from the start, so
    // the threads need no lock.
    std::vector<std::vector<juce::int64>> drawn(C_threads);
    std::vector<std::thread> threads;
    for (int t = 0; t < C_threads; ++t)
        threads.emplace_back([&drawn, t] {
            for (int i = 0; i < C_perThread; ++i)
                drawn[static_cast<size_t>(t)].push_back(XUtility::XgenerateRandom64BitNumber());
        });
    for (auto& thread : threads)
        thread.join();

    // A set drops duplicates, so its size equals the number of draws only when no number came up
    // twice: 4 * 500 = 2000.
    std::set<juce::int64> distinct;
    for (const auto& numbers : drawn)
        distinct.insert(numbers.begin(), numbers.end());
    EXPECT_EQ(distinct.size(), static_cast<size_t>(C_threads * C_perThread));
    // Both halves of the 64 bits vary.
    std::set<juce::int64> high;
    std::set<juce::int64> low;
    for (const juce::int64 n : distinct)
    {
        // The number is made unsigned before the shift, so the upper half is taken as it is and
        // not filled up with copies of the sign bit.
        high.insert(static_cast<juce::int64>(static_cast<juce::uint64>(n) >> 32));
        low.insert(n & 0xFFFFFFFF);
    }
    // Some equal halves are allowed, because two different numbers may share one. A half that was
    // constant or hardly changed would stay far below this limit.
    EXPECT_GT(high.size(), distinct.size() / 2);
    EXPECT_GT(low.size(), distinct.size() / 2);
}
