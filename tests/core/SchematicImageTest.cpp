// The schematic document of a DSP device: project data, hash, cache file and export.
#include "ImageTestSupport.h"
#include "image/XDSPOrvaneSchematic.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace dravik::test;

namespace
{
// It lies 616 below 2^64, so code that passed it through a signed 64-bit value would give -616.
// The cache file names expected below would then not match.
constexpr juce::uint64 C_device = 18446744073709551000ULL; // above the largest signed value

// Fixture for tests that compare whole documents as strings. Images built by schematicOf share one
// device ID unless a test passes another, so they resolve to the same cache file: one image can
// write it and another load or overwrite it.
class SchematicTest : public ImageTest
{
protected:
    // Builds an image for the device and copies the document's bytes into the buffer that the
    // image hands out. The empty power-on project ID and preset 1000 are plain filler for these
    // tests.
    static XDSPOrvaneSchematic::Ptr schematicOf(const std::string& document, juce::uint64 device = C_device)
    {
        XDSPOrvaneSchematic::Ptr s = new XDSPOrvaneSchematic();
        s->XsetDeviceID(device, "", 1000);
        // An empty string leaves the buffer uncreated, so the image starts with no document at
        // all. Calling with size 0 would instead set up an empty one.
        if (! document.empty())
            std::memcpy(s->XcreateSchematicBuffer(static_cast<std::uint32_t>(document.size())), document.data(), document.size());
        return s;
    }

    // Copies by the reported size, so the document needs no terminator. A null buffer and an empty
    // document both come back as an empty string; tests that must tell them apart look at the
    // pointer itself.
    static std::string documentOf(const XDSPOrvaneSchematic& s)
    {
        std::uint32_t size = 0;
        const unsigned char* bytes = s.XgetSchematicBuffer(size);
        return bytes == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(bytes), size);
    }
};

TEST_F(SchematicTest, NewImageAndProjectData)
{
    XDSPOrvaneSchematic::Ptr s = new XDSPOrvaneSchematic();
    EXPECT_EQ(s->XgetProjectPowerOnPreset(), 1000);
    EXPECT_TRUE(s->XgetProjectGroupIDList().isEmpty());
    EXPECT_EQ(s->XgetSchematicSize(), 0);

    s->XsetDeviceID(42, "PRJ-7", 3);
    // The values cover a negative number and one that needs 47 bits, so a list narrowed to 32 bits
    // or to unsigned would not compare equal.
    s->XsetProjectGroupID({ -1, 5, 0x7FFFFFFFFFFFLL });
    EXPECT_EQ(s->XgetDeviceID(), 42u);
    EXPECT_EQ(s->XgetProjectID(), "PRJ-7");
    EXPECT_EQ(s->XgetProjectPowerOnPreset(), 3);
    EXPECT_EQ(s->XgetProjectGroupIDList(), juce::Array<juce::int64>({ -1, 5, 0x7FFFFFFFFFFFLL }));
    // The getter returns a reference, and assigning through it is how the name is set.
    s->XgetSchematicFileName() = "Main.xml";
    EXPECT_EQ(s->XgetSchematicFileName(), "Main.xml");
}

TEST_F(SchematicTest, CacheFileRoundTripAndHash)
{
    const std::string document = "<SCHEMATIC><MODULE ID=\"1\"/></SCHEMATIC>";
    auto s = schematicOf(document);
    // The hash is the MD5 of the raw document bytes. Generating it also stores it, which the later
    // comparison with XgetHash relies on.
    EXPECT_EQ(s->XgenerateHash().toStdString(), md5Of(reinterpret_cast<const unsigned char*>(document.data()), document.size()));
    ASSERT_TRUE(s->XwriteToCacheFile());
    EXPECT_EQ(s->XgetCacheFile().getFileName(), "18446744073709551000_Schematic.xml");
    EXPECT_EQ(readText(s->XgetCacheFile()), document);

    auto loaded = schematicOf("");
    ASSERT_TRUE(loaded->XloadFromCacheFile());
    EXPECT_EQ(documentOf(*loaded), document);
    EXPECT_EQ(loaded->XgetHash(), ""); // left for the caller
    EXPECT_EQ(loaded->XgenerateHash(), s->XgetHash());

    // A smaller document replaces the longer file completely.
    auto smaller = schematicOf("<S/>");
    // 4 bytes go over a file of 39, so a write without truncation would leave 35 old bytes at the
    // end.
    ASSERT_TRUE(smaller->XwriteToCacheFile());
    EXPECT_EQ(readText(smaller->XgetCacheFile()), "<S/>");
    EXPECT_EQ(folderContent(), std::vector<std::string> { "18446744073709551000_Schematic.xml" });
}

TEST_F(SchematicTest, EmptyCacheFileIsAnEmptyDocument)
{
    auto s = schematicOf("old");
    ASSERT_TRUE(writeBytes(s->XgetCacheFile(), {}));
    ASSERT_TRUE(s->XloadFromCacheFile());
    EXPECT_EQ(s->XgetSchematicSize(), 0);
    EXPECT_EQ(s->XgenerateHash().toStdString(), "d41d8cd98f00b204e9800998ecf8427e");
}

// A cache file that exists but cannot be opened, or ends before its length was read, is no
// document: false with its line, and the image keeps the one it held.
TEST_F(SchematicTest, ACacheFileThatCannotBeOpenedOrReadWholeChangesNothing)
{
    const std::string cached = "<SCHEMATIC><MODULE ID=\"2\"/></SCHEMATIC>";
    ASSERT_TRUE(schematicOf(cached)->XwriteToCacheFile());
    auto s = schematicOf("<held/>");
    const std::string path = s->XgetCacheFile().getFullPathName().toStdString();
    for (const auto& c : unreadableCases(static_cast<juce::int64>(cached.size())))
    {
        SCOPED_TRACE(c.name);
        // Lives for one pass of the loop, so each case sets up its own fault and the load after
        // the loop meets an ordinary file.
        UnreadableCacheFiles unreadable(c.readable);
        EXPECT_EQ(errorsOf([&] { EXPECT_FALSE(s->XloadFromCacheFile()); }),
                  std::vector<std::string> { "XDSPOrvaneSchematic->XloadFromCacheFile: " + std::string(c.reason) + path });
        EXPECT_EQ(documentOf(*s), "<held/>");
    }
    // The same image now loads the same file, which shows that the failed attempts damaged
    // neither.
    ASSERT_TRUE(s->XloadFromCacheFile());
    EXPECT_EQ(documentOf(*s), cached);
}

// A size that the image's signed 32-bit size cannot hold is refused before anything is
// allocated, from a cache file as from a caller (a device announces the size it sends).
TEST_F(SchematicTest, ADocumentLongerThanTheSizeFieldHoldsIsRefused)
{
    auto s = schematicOf("<held/>");
    ASSERT_TRUE(s->XwriteToCacheFile());
    const std::string path = s->XgetCacheFile().getFullPathName().toStdString();
    {
        // 0x80000000 is 2147483648, one more than the largest signed 32-bit value.
        OversizedCacheFiles oversized(0x80000000LL);
        EXPECT_EQ(errorsOf([&] { EXPECT_FALSE(s->XloadFromCacheFile()); }),
                  std::vector<std::string> { "XDSPOrvaneSchematic->XloadFromCacheFile: file too large: " + path });
        EXPECT_EQ(OversizedCacheFiles::readsAsked(), 0);
        EXPECT_EQ(documentOf(*s), "<held/>");
    }

    // Unlike a refused load, a refused buffer does not keep the held document: the size drops from
    // 7 to 0.
    EXPECT_EQ(s->XcreateSchematicBuffer(0x80000000u), nullptr);
    EXPECT_EQ(s->XgetSchematicSize(), 0);
    EXPECT_EQ(s->XcreateSchematicBuffer(0xFFFFFFFFu), nullptr);
    EXPECT_EQ(s->XgetSchematicSize(), 0);
}

// A size of 0 gives an empty document, as a 0-byte cache file does.
TEST_F(SchematicTest, ABufferOfNoBytesIsAnEmptyDocument)
{
    auto s = schematicOf("<held/>");
    // A non-null result lets a caller tell an accepted empty document from a refused size, since
    // the size reads 0 in both cases.
    EXPECT_NE(s->XcreateSchematicBuffer(0), nullptr);
    EXPECT_EQ(s->XgetSchematicSize(), 0);
    EXPECT_EQ(documentOf(*s), "");
    EXPECT_EQ(s->XgenerateHash().toStdString(), "d41d8cd98f00b204e9800998ecf8427e");
    ASSERT_TRUE(s->XwriteToCacheFile());
    EXPECT_EQ(readText(s->XgetCacheFile()), "");
}

TEST_F(SchematicTest, DeviceZeroAndMissingFilesAreRefused)
{
    // The image holds a document, so the refusals below come from the device ID and not from
    // missing content.
    auto s = schematicOf("<S/>", 0);
    const juce::File exported = folder.child("export.xml");
    EXPECT_EQ(errorsOf([&] {
                  EXPECT_FALSE(s->XloadFromCacheFile());
                  EXPECT_FALSE(s->XwriteToCacheFile());
                  EXPECT_FALSE(s->XwriteToFile(exported));
              }),
              (std::vector<std::string> { "XDSPOrvaneSchematic->XloadFromCacheFile: Cannot load, device ID 0",
                                          "XDSPOrvaneSchematic->XwriteToCacheFile: Cannot read, device ID 0",
                                          "XDSPOrvaneSchematic->XwriteToFile: Cannot read, device ID 0" }));
    EXPECT_FALSE(exported.exists());

    auto missing = schematicOf("kept");
    EXPECT_EQ(errorsOf([&] { EXPECT_FALSE(missing->XloadFromCacheFile()); }),
              std::vector<std::string> { "XDSPOrvaneSchematic->XloadFromCacheFile: File Not Found"
                                         + missing->XgetCacheFile().getFullPathName().toStdString() });
    EXPECT_EQ(documentOf(*missing), "kept");
}

TEST_F(SchematicTest, ExportReplacesTheTargetFile)
{
    const juce::File exported = folder.child("export.xml");
    // The old text is longer than the new document, so any part left behind would show.
    ASSERT_TRUE(writeText(exported, "an older and much longer export"));
    auto s = schematicOf("<S/>");
    ASSERT_TRUE(s->XwriteToFile(exported));
    EXPECT_EQ(readText(exported), "<S/>");
    ASSERT_TRUE(s->XwriteToFile(exported));
    EXPECT_EQ(readText(exported), "<S/>");
}

/** A full disk: the write is reported as failed and the earlier cache file and export stay
    whole, instead of a cut-short document being reported as written. */
TEST_F(SchematicTest, WriteThatCannotFinishIsReportedAndLeavesTheOldFile)
{
    auto s = schematicOf("<old/>");
    ASSERT_TRUE(s->XwriteToCacheFile());
    const juce::File exported = folder.child("export.xml");
    ASSERT_TRUE(s->XwriteToFile(exported));

    // 200000 bytes against a limit of 4096, so neither write can complete. It shares the device
    // ID, and so the cache file, with the small image.
    auto large = schematicOf(std::string(200000, 'x'));
    std::vector<std::string> errors;
    {
        // The limit ends with this block, before the files are read back. The errors are declared
        // outside it to outlast it.
        FileSizeLimit limit(4096);
        errors = errorsOf([&] {
            EXPECT_FALSE(large->XwriteToCacheFile());
            EXPECT_FALSE(large->XwriteToFile(exported));
        });
    }
    // Stops the test here on a wrong count, because the next check indexes the list.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "XDSPOrvaneSchematic->XwriteToCacheFile: error writing schematic File:"
                             + s->XgetCacheFile().getFullPathName().toStdString());
    EXPECT_EQ(readText(s->XgetCacheFile()), "<old/>");
    EXPECT_EQ(readText(exported), "<old/>");
    // Exactly two names: the failed writes leave no partial or temporary file behind.
    EXPECT_EQ(folderContent(), (std::vector<std::string> { "18446744073709551000_Schematic.xml", "export.xml" }));
}
} // namespace
