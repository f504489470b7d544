// Third-party control configuration images of both families: layout, limits, flags and the
// cache file.
#include "ImageTestSupport.h"
#include "image/XDSPOrvane3rdPartyControlConfig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace dravik::test;

namespace
{
// The ID is non-zero because loading and saving are refused for device 0. It also picks the cache
// file: two images given this ID resolve to the same path, whichever family they belong to, and
// several tests below rely on that.
constexpr juce::uint64 C_device = 0x0000AABBCCDDEEFFULL;

// Returns the image bytes as a vector of their own, so a result taken before a call can be
// compared with one taken after it. The size comes back through the reference argument, so
// XgetConfigBuffer has to run before bytesOf uses it.
std::vector<unsigned char> bufferOf(const XDSPOrvane3rdPartyControlConfig& c)
{
    std::uint32_t size = 0;
    const unsigned char* bytes = c.XgetConfigBuffer(size);
    return bytesOf(bytes, size);
}

// Reads four bytes, highest first, as a signed value: FF FF FC E0 gives -800. Each shifted byte is
// widened to unsigned first, because a byte of 0x80 or more shifted by 24 would not fit a signed
// int. The caller must make sure that at + 3 is inside the vector.
std::int32_t be32(const std::vector<unsigned char>& b, size_t at)
{
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(b[at]) << 24) | (static_cast<std::uint32_t>(b[at + 1]) << 16)
                                     | (static_cast<std::uint32_t>(b[at + 2]) << 8) | b[at + 3]);
}

class ThirdPartyConfigTest : public ImageTest
{
};

TEST_F(ThirdPartyConfigTest, FreshImagesAreEmpty)
{
    // Both families go through one loop by way of the base class pointer, so only the sizes, the
    // width of the leading count and the record limit differ between the rows.
    struct Case
    {
        const char* name;
        XDSPOrvane3rdPartyControlConfig::Ptr image;
        size_t size;
        size_t countBytes;
        int max;
    };
    const std::vector<Case> cases = {
        { "current", new XDSPDravik3rdPartyControlConfig(), 131072, 2, 1000 },
        { "older", new XDSPPellanor3rdPartyControlConfig(), 8192, 1, 100 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto b = bufferOf(*c.image);
        ASSERT_EQ(b.size(), c.size);
        // Just the count is zeroed in a new image; every byte after it is 0xFF, which is how
        // unused space can be told from a written record. ASSERT stops at the first wrong byte
        // instead of reporting up to 131072 of them, and the streamed index says which one it was.
        for (size_t i = 0; i < b.size(); ++i)
            ASSERT_EQ(b[i], i < c.countBytes ? 0x00 : 0xFF) << i;
        EXPECT_EQ(c.image->XgetNumOfConfig(), 0);
        EXPECT_EQ(c.image->XgetMaxNumOfConfig(), c.max);
        EXPECT_EQ(c.image->XgetDeviceID(), 0u);
        // The hash is the MD5 of the whole buffer, unused 0xFF bytes included, so it depends on
        // the filler as well as on the records.
        EXPECT_EQ(c.image->XgenerateHash().toStdString(), md5Of(b.data(), b.size()));
    }
}

TEST_F(ThirdPartyConfigTest, CurrentFamilyRecordLayout)
{
    XDSPDravik3rdPartyControlConfig::Ptr c = new XDSPDravik3rdPartyControlConfig();
    ASSERT_TRUE(c->XwriteDravikNextConfigValue("Gain", 9, 2, 1, 10, -800, 120, "/DSP/GAIN/3/1/0/0/9"));
    // Both strings are longer than their fields: 40 characters for a name of 33 bytes, and 5 + 65
    // = 70 characters for a target of 64.
    const std::string longName(40, 'N');
    const std::string longTarget = "/DSP/" + std::string(65, 'T');
    ASSERT_TRUE(c->XwriteDravikNextConfigValue(juce::String(longName), 25, 0, 0, -1, INT32_MIN, INT32_MAX, juce::String(longTarget)));
    EXPECT_EQ(c->XgetNumOfConfig(), 2);

    const auto b = bufferOf(*c);
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[1], 2);
    // Records start right after the two-byte count and take 128 bytes each. Offsets below are
    // relative to the record: name at 0, three single bytes from 33, three big-endian integers
    // from 36, target at 48.
    const size_t r0 = 2;
    // A short name is padded with zeros to the full 33 bytes, not left with the 0xFF filler behind
    // it.
    EXPECT_EQ(std::string(b.begin() + r0, b.begin() + r0 + 33), std::string("Gain") + std::string(29, '\0'));
    EXPECT_EQ(b[r0 + 33], 9);
    EXPECT_EQ(b[r0 + 34], 2);
    EXPECT_EQ(b[r0 + 35], 1);
    EXPECT_EQ(be32(b, r0 + 36), 10);
    EXPECT_EQ(be32(b, r0 + 40), -800);
    EXPECT_EQ(be32(b, r0 + 44), 120);
    EXPECT_EQ(std::string(b.begin() + r0 + 48, b.begin() + r0 + 67), "/DSP/GAIN/3/1/0/0/9");
    // The 19 characters of the target end at offset 66, and zeros fill the field up to offset 111.
    // The last 16 bytes of the record, 112 to 127, keep the 0xFF filler.
    EXPECT_EQ(b[r0 + 67], 0);
    EXPECT_EQ(b[r0 + 111], 0);
    EXPECT_EQ(b[r0 + 112], 0xFF);
    EXPECT_EQ(b[r0 + 127], 0xFF);

    const size_t r1 = 2 + 128;
    // An overlong name is cut to 33 bytes and fills the field with no terminating zero, so a
    // reader has to stop at the field width. The target at offset 48 behaves the same way at 64
    // bytes.
    EXPECT_EQ(std::string(b.begin() + r1, b.begin() + r1 + 33), std::string(33, 'N'));
    EXPECT_EQ(b[r1 + 33], 25);
    EXPECT_EQ(be32(b, r1 + 40), INT32_MIN);
    EXPECT_EQ(be32(b, r1 + 44), INT32_MAX);
    EXPECT_EQ(std::string(b.begin() + r1 + 48, b.begin() + r1 + 112), longTarget.substr(0, 64));
    EXPECT_EQ(b[r1 + 112], 0xFF);
    // First byte after the second record, at 2 + 2 * 128 = 258, still untouched.
    EXPECT_EQ(b[r1 + 128], 0xFF);
}

// This family has a one-byte count and 64-byte records. Name, single bytes and the first three
// integers sit at the same offsets as in the 128-byte record, but four more integers from offset
// 48 take the place of the target string.
TEST_F(ThirdPartyConfigTest, OlderFamilyRecordLayout)
{
    XDSPPellanor3rdPartyControlConfig::Ptr c = new XDSPPellanor3rdPartyControlConfig();
    ASSERT_TRUE(c->XwritePellanorNextConfigValue("Mute", 1, 3, 0, 1, 0, 1, 513, 2, -3, 70000));
    const auto b = bufferOf(*c);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(std::string(b.begin() + 1, b.begin() + 5), "Mute");
    EXPECT_EQ(b[1 + 4], 0);
    EXPECT_EQ(b[1 + 33], 1);
    EXPECT_EQ(b[1 + 34], 3);
    EXPECT_EQ(be32(b, 1 + 44), 1);
    // 513 is 00 00 02 01 in the buffer, so a swapped byte order would show. The -3 and 70000 below
    // check the sign and a value that needs more than 16 bits.
    EXPECT_EQ(be32(b, 1 + 48), 513);
    EXPECT_EQ(be32(b, 1 + 52), 2);
    EXPECT_EQ(be32(b, 1 + 56), -3);
    EXPECT_EQ(be32(b, 1 + 60), 70000);
    EXPECT_EQ(b[1 + 64], 0xFF);
}

TEST_F(ThirdPartyConfigTest, FullImagesRefuseTheNextRecord)
{
    XDSPDravik3rdPartyControlConfig::Ptr current = new XDSPDravik3rdPartyControlConfig();
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(current->XwriteDravikNextConfigValue("p" + juce::String(i), 0, 0, 0, 1, 0, 1, "/DSP/X/1/1/0/0/0")) << i;
    auto before = bufferOf(*current);
    // The count is big-endian as well: 1000 is 0x03E8.
    EXPECT_EQ(before[0], 0x03);
    EXPECT_EQ(before[1], 0xE8);
    EXPECT_EQ(std::string(before.begin() + 2 + 128 * 999, before.begin() + 2 + 128 * 999 + 4), "p999");
    // Byte 128001 is the last filler byte of record 999 and 128002 is the first byte past it. The
    // buffer runs on to 131072, so the refusal below comes from the limit of 1000 records and not
    // from lack of space.
    EXPECT_EQ(before[128001], 0xFF);
    EXPECT_EQ(before[128002], 0xFF);
    EXPECT_EQ(errorsOf([&] { EXPECT_FALSE(current->XwriteDravikNextConfigValue("more", 0, 0, 0, 1, 0, 1, "/DSP/X")); }),
              std::vector<std::string> {
                  "XDSPDravik3rdPartyControlConfig->XwriteDravikNextConfigValue: reached max number of 3rd Party control config :1000" });
    // A refused record changes nothing, neither the count nor the unused bytes behind the last
    // record.
    EXPECT_EQ(bufferOf(*current), before);

    XDSPPellanor3rdPartyControlConfig::Ptr older = new XDSPPellanor3rdPartyControlConfig();
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(older->XwritePellanorNextConfigValue("q", 0, 0, 0, 1, 0, 1, 1, 0, 0, 0)) << i;
    EXPECT_EQ(older->XgetNumOfConfig(), 100);
    before = bufferOf(*older);
    EXPECT_EQ(errorsOf([&] { EXPECT_FALSE(older->XwritePellanorNextConfigValue("q", 0, 0, 0, 1, 0, 1, 1, 0, 0, 0)); }),
              std::vector<std::string> {
                  "XDSPPellanor3rdPartyControlConfig->XwritePellanorNextConfigValue: reached max number of 3rd Party control config :100" });
    EXPECT_EQ(bufferOf(*older), before);
    EXPECT_EQ(before[6400], 0x00); // the last record ends at byte 6400
    EXPECT_EQ(before[6401], 0xFF);
}

// Uses a suite name of its own because GoogleTest does not allow TEST and TEST_F in the same
// suite.
TEST(ThirdPartyConfigFlags, FlagsOfAParameterDefinition)
{
    struct Case
    {
        bool toggle, increment;
        std::uint8_t dataType, moduleType, flags;
    };
    // The expected values are sums of bits: 1 for toggle, 2 for increment, the data type shifted
    // left by two, and 16 in the rows whose module type is 0 or 3 but not where it is 1. For
    // example, toggle with data type 2 and module type 3 gives 1 + 8 + 16 = 25.
    for (const auto& c : { Case { true, false, 2, 1, 9 }, Case { true, false, 2, 3, 25 }, Case { false, true, 0, 1, 2 },
                           Case { true, true, 3, 0, 31 }, Case { false, false, 0, 1, 0 } })
        EXPECT_EQ(XDSPOrvane3rdPartyControlConfig::XcomputeConfigFlags(c.toggle, c.increment, c.dataType, c.moduleType), c.flags);
}

TEST_F(ThirdPartyConfigTest, CacheFileRoundTrip)
{
    XDSPDravik3rdPartyControlConfig::Ptr c = new XDSPDravik3rdPartyControlConfig();
    c->XsetDeviceID(C_device);
    ASSERT_TRUE(c->XwriteDravikNextConfigValue("Gain", 9, 2, 1, 10, -800, 120, "/DSP/GAIN/3/1/0/0/9"));
    ASSERT_TRUE(c->XwriteToCacheFile());
    EXPECT_EQ(c->XgetCacheFile().getFileName(), juce::String(C_device) + "_3rdParty.dat");
    EXPECT_EQ(fileBytes(c->XgetCacheFile()), bufferOf(*c));

    XDSPDravik3rdPartyControlConfig::Ptr loaded = new XDSPDravik3rdPartyControlConfig();
    // The device ID has to be set before loading, since the file name is built from it.
    loaded->XsetDeviceID(C_device);
    ASSERT_TRUE(loaded->XloadFromCacheFile());
    EXPECT_EQ(bufferOf(*loaded), bufferOf(*c));
    EXPECT_EQ(loaded->XgetNumOfConfig(), 1);
    EXPECT_EQ(loaded->XgenerateHash(), c->XgenerateHash());

    // A shorter file is read over the start and leaves the rest of the buffer.
    XDSPPellanor3rdPartyControlConfig::Ptr older = new XDSPPellanor3rdPartyControlConfig();
    older->XsetDeviceID(C_device);
    // This replaces the file written above, as both families use the same path for one device. Two
    // bytes are the whole file here, so the load succeeds, unlike a read that breaks off early.
    ASSERT_TRUE(writeBytes(older->XgetCacheFile(), { 1, 'A' }));
    ASSERT_TRUE(older->XloadFromCacheFile());
    const auto b = bufferOf(*older);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[1], 'A');
    EXPECT_EQ(b[2], 0xFF);
}

// A file longer than the buffer gives as many of its first bytes as the buffer holds: a cache
// that is no image of this family shows in its hash, which the device's does not match.
TEST_F(ThirdPartyConfigTest, ALongerCacheFileGivesItsFirstBytes)
{
    XDSPDravik3rdPartyControlConfig::Ptr current = new XDSPDravik3rdPartyControlConfig();
    current->XsetDeviceID(C_device);
    ASSERT_TRUE(current->XwriteDravikNextConfigValue("Gain", 9, 2, 1, 10, -800, 120, "/DSP/GAIN/3/1/0/0/9"));
    ASSERT_TRUE(current->XwriteToCacheFile());
    const auto written = fileBytes(current->XgetCacheFile());
    ASSERT_EQ(written.size(), 131072u);

    XDSPPellanor3rdPartyControlConfig::Ptr older = new XDSPPellanor3rdPartyControlConfig();
    older->XsetDeviceID(C_device);
    EXPECT_TRUE(errorsOf([&] { EXPECT_TRUE(older->XloadFromCacheFile()); }).empty());
    // The older image takes the first 8192 of the 131072 bytes without an error, so a successful
    // load does not prove that the file belongs to the family.
    EXPECT_EQ(bufferOf(*older), std::vector<unsigned char>(written.begin(), written.begin() + 8192));
    EXPECT_NE(older->XgenerateHash(), current->XgenerateHash());

    // One byte more than the current family's buffer: the buffer takes all but that byte.
    std::vector<unsigned char> longer(131073, 0x5A);
    longer[0] = 0x00;
    longer[1] = 0x02;
    ASSERT_TRUE(writeBytes(current->XgetCacheFile(), longer));
    EXPECT_TRUE(errorsOf([&] { EXPECT_TRUE(current->XloadFromCacheFile()); }).empty());
    EXPECT_EQ(bufferOf(*current), std::vector<unsigned char>(longer.begin(), longer.end() - 1));
    // The count is taken from the leading bytes 00 02 alone; the 0x5A bytes behind them are not
    // checked as records.
    EXPECT_EQ(current->XgetNumOfConfig(), 2);
}

// A cache file that exists but cannot be opened, or ends before the bytes it was to give, is no
// image: false with its line, and the image keeps what it held.
TEST_F(ThirdPartyConfigTest, ACacheFileThatCannotBeOpenedOrReadChangesNothing)
{
    XDSPDravik3rdPartyControlConfig::Ptr cached = new XDSPDravik3rdPartyControlConfig();
    cached->XsetDeviceID(C_device);
    ASSERT_TRUE(cached->XwriteDravikNextConfigValue("Cached", 0, 0, 0, 1, 0, 1, "/DSP/C"));
    ASSERT_TRUE(cached->XwriteToCacheFile());
    const std::string path = cached->XgetCacheFile().getFullPathName().toStdString();
    const auto cachedBytes = fileBytes(cached->XgetCacheFile());

    XDSPDravik3rdPartyControlConfig::Ptr current = new XDSPDravik3rdPartyControlConfig();
    current->XsetDeviceID(C_device);
    ASSERT_TRUE(current->XwriteDravikNextConfigValue("Held", 1, 0, 0, 1, 0, 1, "/DSP/H"));
    XDSPPellanor3rdPartyControlConfig::Ptr older = new XDSPPellanor3rdPartyControlConfig();
    older->XsetDeviceID(C_device);
    ASSERT_TRUE(older->XwritePellanorNextConfigValue("Held", 1, 0, 0, 1, 0, 1, 2, 3, 4, 5));

    const struct
    {
        const char* name;
        // Number of bytes that can be read before the simulated failure; -1 makes the opening
        // itself fail.
        juce::int64 readable;
        // Left empty for the one case in which the families differ: 100000 bytes are too few for
        // the current family's 131072 but enough for the older family's 8192.
        std::string line;
    } cases[] = {
        { "cannot be opened", -1, "cannot open file: " + path },
        { "ends at once", 0, "cannot read the whole file: " + path },
        { "ends within the older family's buffer", 8191, "cannot read the whole file: " + path },
        { "ends within the current family's buffer", 100000, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Taken anew in each round, because the last case does load the older image.
        const auto heldCurrent = bufferOf(*current);
        const auto heldOlder = bufferOf(*older);
        UnreadableCacheFiles unreadable(c.readable);

        EXPECT_EQ(errorsOf([&] { EXPECT_FALSE(current->XloadFromCacheFile()); }),
                  std::vector<std::string> { "XDSPOrvane3rdPartyControlConfig->XloadFromCacheFile: "
                                             + (c.line.empty() ? "cannot read the whole file: " + path : c.line) });
        EXPECT_EQ(bufferOf(*current), heldCurrent);

        if (c.line.empty())
        {
            // The older family's 8192 bytes are all there.
            EXPECT_TRUE(errorsOf([&] { EXPECT_TRUE(older->XloadFromCacheFile()); }).empty());
            EXPECT_EQ(bufferOf(*older), std::vector<unsigned char>(cachedBytes.begin(), cachedBytes.begin() + 8192));
            continue;
        }
        EXPECT_EQ(errorsOf([&] { EXPECT_FALSE(older->XloadFromCacheFile()); }),
                  std::vector<std::string> { "XDSPOrvane3rdPartyControlConfig->XloadFromCacheFile: " + c.line });
        EXPECT_EQ(bufferOf(*older), heldOlder);
    }
}

TEST_F(ThirdPartyConfigTest, DeviceZeroMissingFileAndFullDisk)
{
    XDSPDravik3rdPartyControlConfig::Ptr c = new XDSPDravik3rdPartyControlConfig();
    // With device ID 0 both calls fail, each with its own message, before any file is needed.
    EXPECT_EQ(errorsOf([&] {
                  EXPECT_FALSE(c->XloadFromCacheFile());
                  EXPECT_FALSE(c->XwriteToCacheFile());
              }),
              (std::vector<std::string> { "XDSPOrvane3rdPartyControlConfig->XloadFromCacheFile: Cannot load, device ID 0",
                                          "XDSPOrvane3rdPartyControlConfig->XwriteToCacheFile: Cannot read, device ID 0" }));

    c->XsetDeviceID(C_device);
    EXPECT_EQ(errorsOf([&] { EXPECT_FALSE(c->XloadFromCacheFile()); }),
              std::vector<std::string> { "XDSPOrvane3rdPartyControlConfig->XloadFromCacheFile: File Not Found"
                                         + c->XgetCacheFile().getFullPathName().toStdString() });

    ASSERT_TRUE(c->XwriteToCacheFile());
    const auto written = fileBytes(c->XgetCacheFile());
    // The added record makes the image differ from the file on disk, so the final comparison can
    // tell old content from new.
    ASSERT_TRUE(c->XwriteDravikNextConfigValue("x", 0, 0, 0, 1, 0, 1, "/DSP/X"));
    std::vector<std::string> errors;
    {
        // 4096 bytes is far less than the 131072 to be written, so the save fails. The block lifts
        // the limit again before the file is read back, and the earlier file must still be there
        // in full.
        FileSizeLimit limit(4096);
        errors = errorsOf([&] { EXPECT_FALSE(c->XwriteToCacheFile()); });
    }
    EXPECT_EQ(errors, std::vector<std::string> { "XDSPOrvane3rdPartyControlConfig->XwriteToCacheFile: error writing 3rd Party Config File:"
                                                 + c->XgetCacheFile().getFullPathName().toStdString() });
    EXPECT_EQ(fileBytes(c->XgetCacheFile()), written);
}
} // namespace
