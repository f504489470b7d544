// Panel configuration images: the mini panel's control table, the panel document with its
// generic-protocol buffer, picture names and web file lists.
#include "ImageTestSupport.h"
#include "image/XPellanorMiniPanelConfig.h"
#include "image/XPellanorPanelConfig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace dravik::test;

namespace
{
// The two high bytes are zero and the other six all differ, so the eight device ID bytes in the
// item layout show both the byte order and the leading zeros.
constexpr unsigned long long C_device = 0x00001122AABBCCDDULL;

// The image reports its length through the out parameter. The vector is a copy, so it can still be
// compared after later writes, resizes or a re-initialisation have changed the image.
std::vector<unsigned char> offered(const XPellanorMiniPanelConfig& c)
{
    unsigned int size = 0;
    const unsigned char* bytes = c.XgetMiniPanelConfigBuffer(&size);
    return bytesOf(bytes, size);
}

/** One control item written the way the mini-panel elements write it. */
bool writeItem(XPellanorMiniPanelConfig& c, const juce::String& moduleName, unsigned char param)
{
    // The fields have no offsets of their own: each write lands behind the one before it, so this
    // call order is the byte layout that the layout test spells out. The results of the single
    // writes are dropped; a caller learns of failure only from this fullness check and from the
    // commit at the end.
    if (c.XcheckMiniPanelBufferFull())
        return false;
    c.XwriteDeviceID(static_cast<long long>(C_device));
    c.XwriteModuleData(0x0102, 7, moduleName);
    c.XwriteParamData(1, 2, param);
    c.XwriteDSPData(1000, -1000, 5, -42);
    c.XwriteControllerID(9);
    c.XwriteReverseStatus(1);
    return c.XcommitDataPosition();
}

// Adds nothing to the shared fixture and only gives the suite its own name. The picture name and
// web file list tests further down use plain TEST because they touch no cache files.
class PanelConfigTest : public ImageTest
{
};

TEST_F(PanelConfigTest, MiniPanelItemLayoutAndRounding)
{
    // A fresh image offers no bytes at all, not a padded block of 1024, so its hash is the MD5 of
    // empty input.
    XPellanorMiniPanelConfig::Ptr c = new XPellanorMiniPanelConfig();
    EXPECT_TRUE(offered(*c).empty());
    EXPECT_EQ(c->XgenerateHash().toStdString(), "d41d8cd98f00b204e9800998ecf8427e");

    ASSERT_TRUE(writeItem(*c, "Gain", 3));
    // Two sizes are in play. The config size counts committed items at 64 bytes each, while the
    // offered buffer is rounded up to a multiple of 1024: one item gives 64 and 1024.
    EXPECT_EQ(c->XgetMiniPanelConfigSize(), 64u);
    const auto b = offered(*c);
    ASSERT_EQ(b.size(), 1024u);
    // Multi-byte numbers are stored most significant byte first and negative ones in two's
    // complement: 1000 is 00 00 03 E8, -1000 is FF FF FC 18 and -42 is FF FF FF D6. The fields
    // fill 8 + 3 + 8 + 3 + 16 + 2 = 40 bytes.
    const std::vector<unsigned char> item = {
        0x00, 0x00, 0x11, 0x22, 0xAA, 0xBB, 0xCC, 0xDD, // device ID
        0x01, 0x02, 0x07,                               // module perm ID, type
        'G', 'a', 'i', 'n', 0, 0, 0, 0,                 // name
        1, 2, 3,                                        // channel, aux, param
        0x00, 0x00, 0x03, 0xE8, 0xFF, 0xFF, 0xFC, 0x18, // max, min
        0x00, 0x00, 0x00, 0x05, 0xFF, 0xFF, 0xFF, 0xD6, // step, target
        9, 1,                                           // controller ID, reverse
    };
    EXPECT_EQ(std::vector<unsigned char>(b.begin(), b.begin() + 40), item);
    // Bytes 40 to 63 are the unused tail of the item's 64-byte slot and the rest is rounding. Both
    // read 0xFF, so an unused slot looks the same as a blank control item.
    for (size_t i = 40; i < b.size(); ++i)
        ASSERT_EQ(b[i], 0xFF) << i;
    // The hash covers the whole padded buffer of 1024 bytes, not just the 64 committed ones, so a
    // change of the rounded size changes the hash too.
    EXPECT_EQ(c->XgenerateHash().toStdString(), md5Of(b.data(), b.size()));

    // A name of 10 characters keeps its first 8 bytes, without terminator; a blank item is
    // all 0xFF; a size that is a multiple of 1024 stays.
    ASSERT_TRUE(writeItem(*c, "Compressor", 4));
    ASSERT_TRUE(c->XwriteBlankControlItem());
    ASSERT_TRUE(c->XcommitDataPosition());
    const auto b2 = offered(*c);
    // The second item starts at 64 and its name field 11 bytes in, behind the 8-byte device ID and
    // the 3 module bytes. The field is bytes 75 to 82, and byte 83 must already be the channel, 1,
    // which shows that the long name did not spill over.
    EXPECT_EQ(std::string(b2.begin() + 64 + 11, b2.begin() + 64 + 19), "Compress");
    EXPECT_EQ(b2[64 + 19], 1);
    for (size_t i = 128; i < 192; ++i)
        ASSERT_EQ(b2[i], 0xFF) << i;
    c->XupdateMiniPanelBufferSize(2048);
    EXPECT_EQ(offered(*c).size(), 2048u);
    // 1025 is one byte past a block boundary, so it rounds up to 2048. Together with the call
    // before it, this covers both sides of the rounding.
    c->XupdateMiniPanelBufferSize(1025);
    EXPECT_EQ(offered(*c).size(), 2048u);
}

TEST_F(PanelConfigTest, MiniPanelTakes240ItemsAndNoMore)
{
    XPellanorMiniPanelConfig::Ptr c = new XPellanorMiniPanelConfig();
    // The loop index doubles as the parameter byte, so neighbouring items differ; 239 still fits
    // into an unsigned char.
    for (int i = 0; i < 240; ++i)
        ASSERT_TRUE(writeItem(*c, "m", static_cast<unsigned char>(i))) << i;
    EXPECT_TRUE(c->XcheckMiniPanelBufferFull());
    // 240 items of 64 bytes are 15360, which is exactly 15 blocks of 1024. Rounding therefore adds
    // nothing, and the offered size equals the committed size.
    EXPECT_EQ(offered(*c).size(), 15360u);
    const auto full = offered(*c);

    // Nothing is written at or past the end, and the size cannot grow beyond the buffer.
    EXPECT_FALSE(c->XwriteDeviceID(1));
    EXPECT_FALSE(c->XwriteBlankControlItem());
    EXPECT_FALSE(c->XcommitDataPosition());
    EXPECT_EQ(c->XgetMiniPanelConfigSize(), 15360u);
    // Comparing with the earlier copy shows that the refused writes changed no byte, not only that
    // they returned false.
    EXPECT_EQ(offered(*c), full);

    // A size beyond the buffer is refused with an error line and is not cut down to fit; the old
    // size of 15360 stays in force.
    EXPECT_EQ(errorsOf([&] { c->XupdateMiniPanelBufferSize(20000); }),
              std::vector<std::string> { "XPellanorMiniPanelConfig->XupdateMiniPanelBufferSize: size larger than buffer :20000" });
    EXPECT_EQ(offered(*c).size(), 15360u);

    // Initialising again is what makes a full image usable: it takes the committed size back to 0,
    // and the image accepts items again.
    c->XinitMiniPanelConfigBuffer();
    EXPECT_FALSE(c->XcheckMiniPanelBufferFull());
    EXPECT_EQ(c->XgetMiniPanelConfigSize(), 0u);
}

TEST_F(PanelConfigTest, MiniPanelCacheFile)
{
    XPellanorMiniPanelConfig::Ptr c = new XPellanorMiniPanelConfig();
    ASSERT_TRUE(writeItem(*c, "Gain", 3));
    // The device ID is part of the cache file name, so with ID 0 both directions refuse before any
    // file is made. The folder must still be empty afterwards.
    EXPECT_EQ(errorsOf([&] {
                  EXPECT_FALSE(c->XwriteToCacheFile());
                  EXPECT_FALSE(c->XloadFromCacheFile());
              }),
              (std::vector<std::string> { "XPellanorMiniPanelConfig->XwriteToCacheFile: Cannot read, device ID 0",
                                          "XPellanorMiniPanelConfig->XloadFromCacheFile: Cannot load, device ID 0" }));
    EXPECT_TRUE(folderContent().empty());

    c->XsetDeviceID(C_device);
    ASSERT_TRUE(c->XwriteToCacheFile());
    EXPECT_EQ(c->XgetCacheFile().getFileName(), juce::String(C_device) + "_MiniPanel.dat");
    // The file holds the padded buffer, 1024 bytes for this single item, and not just the 64
    // committed bytes.
    EXPECT_EQ(fileBytes(c->XgetCacheFile()), offered(*c));

    // The second image shares only the device ID with the first. That is enough to find the same
    // file, so equal bytes and an equal hash must have come from disk.
    XPellanorMiniPanelConfig::Ptr loaded = new XPellanorMiniPanelConfig();
    loaded->XsetDeviceID(C_device);
    ASSERT_TRUE(loaded->XloadFromCacheFile());
    EXPECT_EQ(offered(*loaded), offered(*c));
    EXPECT_EQ(loaded->XgenerateHash(), c->XgenerateHash());

    // 16384 is one block of 1024 more than the 15360 bytes the buffer can take.
    ASSERT_TRUE(writeBytes(c->XgetCacheFile(), std::vector<unsigned char>(16384, 0)));
    EXPECT_EQ(errorsOf([&] { EXPECT_FALSE(loaded->XloadFromCacheFile()); }),
              std::vector<std::string> { "XPellanorMiniPanelConfig->XloadFromCacheFile: cache file size too large" });
    // This failure empties the image, although it held a loaded item before. It differs from a
    // file that cannot be opened or read whole, where the old content stays, so a caller must not
    // count on the previous items after a file that is too large.
    EXPECT_EQ(loaded->XgetMiniPanelConfigSize(), 0u);
}

TEST_F(PanelConfigTest, PanelDocumentCacheFile)
{
    XPellanorPanelConfig::Ptr p = new XPellanorPanelConfig();
    const std::string document = "<PANEL><PAGE/></PANEL>";
    // The create call sets the length and hands back the image's own buffer for the caller to
    // fill. The document is copied without a terminator, so its length has to travel with it.
    std::memcpy(p->XcreatePanelConfigBuffer(static_cast<unsigned int>(document.size())), document.data(), document.size());
    std::memcpy(p->XcreatePanelGenericProtocolBuffer(3), "abc", 3);
    EXPECT_EQ(p->XgetPanelGenericProtocolSize(), 3u);
    // The generic-protocol bytes are already set here, yet the hash is that of the document alone.
    // A change in the protocol buffer can't be noticed through the hash.
    EXPECT_EQ(p->XgenerateHash().toStdString(), md5Of(reinterpret_cast<const unsigned char*>(document.data()), document.size()));

    EXPECT_EQ(errorsOf([&] {
                  EXPECT_FALSE(p->XwriteToCacheFile());
                  EXPECT_FALSE(p->XloadFromCacheFile());
              }),
              (std::vector<std::string> { "XPellanorPanelConfig->XwriteToCacheFile: Cannot read, device ID 0",
                                          "XPellanorPanelConfig->XloadFromCacheFile: Cannot load, device ID 0" }));

    p->XsetDeviceID(C_device);
    // Here the ID is valid but nothing has been written yet. The expected message joins its text
    // and the path without a space or colon.
    EXPECT_EQ(errorsOf([&] { EXPECT_FALSE(p->XloadFromCacheFile()); }),
              std::vector<std::string> { "XPellanorPanelConfig->XloadFromCacheFile: File Not Found"
                                         + p->XgetCacheFile().getFullPathName().toStdString() });
    EXPECT_EQ(p->XgetPanelConfigSize(), document.size()); // kept

    ASSERT_TRUE(p->XwriteToCacheFile());
    EXPECT_EQ(readText(p->XgetCacheFile()), document); // the document only

    XPellanorPanelConfig::Ptr loaded = new XPellanorPanelConfig();
    loaded->XsetDeviceID(C_device);
    ASSERT_TRUE(loaded->XloadFromCacheFile());
    unsigned int size = 0;
    const unsigned char* bytes = loaded->XgetPanelConfigBuffer(&size);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), size), document);
    // The protocol buffer isn't stored in the cache file, so an image loaded from disk starts
    // without one and has to get it some other way.
    EXPECT_EQ(loaded->XgetPanelGenericProtocolSize(), 0u);

    // Clearing gives a null pointer and sets the size to 0; size held the document length from the
    // call above, so the 0 must have been written by the getter.
    p->XclearPanelGenericProtocol();
    EXPECT_EQ(p->XgetPanelGenericProtocolBuffer(&size), nullptr);
    EXPECT_EQ(size, 0u);

    // A full disk: false with its line, and the cached document stays whole.
    std::memcpy(p->XcreatePanelConfigBuffer(100000), std::string(100000, 'x').data(), 100000);
    std::vector<std::string> errors;
    {
        // The limit of 4096 bytes is far below the 100000 to be written, so the write has to fail
        // part way. The inner scope lifts the limit again before the cache file is read, which is
        // also why errors is declared outside it.
        FileSizeLimit limit(4096);
        errors = errorsOf([&] { EXPECT_FALSE(p->XwriteToCacheFile()); });
    }
    EXPECT_EQ(errors.size(), 1u);
    // The old 22-byte document is still there in full, so a failed write must not have truncated
    // or partly replaced the file it was meant to update.
    EXPECT_EQ(readText(p->XgetCacheFile()), document);
}

// A cache file that exists but cannot be opened, or ends before its length was read, is no
// image: false with its line, and the image keeps what it held.
TEST_F(PanelConfigTest, CacheFilesThatCannotBeOpenedOrReadWholeChangeNothing)
{
    // The cache files are written first by separate images with the same device ID. The images
    // under test then find files at their own paths whose content differs from what they hold.
    XPellanorMiniPanelConfig::Ptr cachedMini = new XPellanorMiniPanelConfig();
    cachedMini->XsetDeviceID(C_device);
    ASSERT_TRUE(writeItem(*cachedMini, "Cached", 1));
    ASSERT_TRUE(cachedMini->XwriteToCacheFile());
    XPellanorPanelConfig::Ptr cachedPanel = new XPellanorPanelConfig();
    cachedPanel->XsetDeviceID(C_device);
    const std::string cachedDocument = "<PANEL><PAGE NAME=\"cached\"/></PANEL>";
    std::memcpy(cachedPanel->XcreatePanelConfigBuffer(static_cast<unsigned int>(cachedDocument.size())),
                cachedDocument.data(), cachedDocument.size());
    ASSERT_TRUE(cachedPanel->XwriteToCacheFile());

    XPellanorMiniPanelConfig::Ptr mini = new XPellanorMiniPanelConfig();
    mini->XsetDeviceID(C_device);
    // Two held items against one cached item make the committed sizes 128 and 64, so a load that
    // took over even just the size would show.
    ASSERT_TRUE(writeItem(*mini, "Held", 2));
    ASSERT_TRUE(writeItem(*mini, "Held", 3));
    XPellanorPanelConfig::Ptr panel = new XPellanorPanelConfig();
    panel->XsetDeviceID(C_device);
    const std::string heldDocument = "<PANEL><PAGE NAME=\"held\"/></PANEL>";
    std::memcpy(panel->XcreatePanelConfigBuffer(static_cast<unsigned int>(heldDocument.size())), heldDocument.data(),
                heldDocument.size());
    // Reads the panel afresh at each call, so the same lambda serves for the held document inside
    // the loop and for the loaded one after it.
    const auto document = [&] {
        unsigned int size = 0;
        const unsigned char* bytes = panel->XgetPanelConfigBuffer(&size);
        return std::string(reinterpret_cast<const char*>(bytes), size);
    };
    const std::string miniPath = mini->XgetCacheFile().getFullPathName().toStdString();
    const std::string panelPath = panel->XgetCacheFile().getFullPathName().toStdString();

    const auto held = offered(*mini);
    for (const auto& c : unreadableCases(static_cast<juce::int64>(cachedDocument.size())))
    {
        SCOPED_TRACE(c.name);
        // Lives for one pass of the loop, so each case starts without the previous one's
        // restriction and the loads after the loop find the files readable.
        UnreadableCacheFiles unreadable(c.readable);
        EXPECT_EQ(errorsOf([&] { EXPECT_FALSE(mini->XloadFromCacheFile()); }),
                  std::vector<std::string> { "XPellanorMiniPanelConfig->XloadFromCacheFile: " + std::string(c.reason)
                                             + miniPath });
        EXPECT_EQ(offered(*mini), held);
        EXPECT_EQ(mini->XgetMiniPanelConfigSize(), 128u);

        EXPECT_EQ(errorsOf([&] { EXPECT_FALSE(panel->XloadFromCacheFile()); }),
                  std::vector<std::string> { "XPellanorPanelConfig->XloadFromCacheFile: " + std::string(c.reason)
                                             + panelPath });
        EXPECT_EQ(document(), heldDocument);
    }

    // Readable again, both take their cache files.
    ASSERT_TRUE(mini->XloadFromCacheFile());
    EXPECT_EQ(offered(*mini), offered(*cachedMini));
    ASSERT_TRUE(panel->XloadFromCacheFile());
    EXPECT_EQ(document(), cachedDocument);
}

// A panel document longer than 2^31 - 1 bytes fits neither the image's size nor the length its
// hash takes: the load refuses it before a byte is allocated or read.
TEST_F(PanelConfigTest, APanelCacheFileLongerThanAnImageCanHoldIsRefusedUnread)
{
    XPellanorPanelConfig::Ptr panel = new XPellanorPanelConfig();
    panel->XsetDeviceID(C_device);
    const std::string held = "<PANEL><PAGE NAME=\"held\"/></PANEL>";
    std::memcpy(panel->XcreatePanelConfigBuffer(static_cast<unsigned int>(held.size())), held.data(), held.size());
    ASSERT_TRUE(panel->XwriteToCacheFile());
    const std::string path = panel->XgetCacheFile().getFullPathName().toStdString();

    // The first length is 2^31, one more than the limit. The second is 2^32 + 16, which would
    // become a harmless-looking 16 if it were cut to 32 bits, so the comparison has to be made on
    // the 64-bit length.
    for (const juce::int64 length : { juce::int64(0x80000000LL), juce::int64(0x100000010LL) })
    {
        SCOPED_TRACE(length);
        OversizedCacheFiles oversized(length);
        EXPECT_EQ(errorsOf([&] { EXPECT_FALSE(panel->XloadFromCacheFile()); }),
                  std::vector<std::string> { "XPellanorPanelConfig->XloadFromCacheFile: file too large: " + path });
        // No read was asked for, so the refusal rests on the reported length alone.
        EXPECT_EQ(OversizedCacheFiles::readsAsked(), 0);
        unsigned int size = 0;
        const unsigned char* bytes = panel->XgetPanelConfigBuffer(&size);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), size), held);
    }
}

TEST(PanelPictureNames, PicturesAreNumberedFromOne)
{
    XPellanorPanelImageConfig::Ptr images = new XPellanorPanelImageConfig();
    // The list stores the addresses of these blocks and no copies, so a block has to exist for as
    // long as its entry is used. The caller keeps ownership.
    juce::MemoryBlock a("a", 1), b("bb", 2), c("ccc", 3);
    EXPECT_EQ(images->XsetNextImage(&a), "PanelImage_1");
    EXPECT_EQ(images->XsetNextImage(&b), "PanelImage_2");
    EXPECT_EQ(images->XsetNextImage(&c), "PanelImage_3");
    EXPECT_EQ(images->XgetNumberOfImages(), 3);
    // The names count from 1 but the array from 0, so index 1 belongs to PanelImage_2.
    EXPECT_EQ(images->XgetMemoryBlockArray()[1], &b);
    images->XclearBuffer();
    EXPECT_EQ(images->XgetNumberOfImages(), 0);
    EXPECT_EQ(a.getSize(), 1u); // not freed
    // Clearing also restarts the numbering. A block that was PanelImage_3 can come back as
    // PanelImage_1, so names from before a clear must not be used afterwards.
    EXPECT_EQ(images->XsetNextImage(&c), "PanelImage_1");
}

TEST(PanelWebFileList, LocalAndRemoteNamesPairUp)
{
    XPellanorWebFileListConfig::Ptr list = new XPellanorWebFileListConfig();
    list->XaddFileNameToList("/home/u/index.html", "/www/index.html");
    // The resource is added between two files to show that the kinds are kept in separate lists:
    // the files stay neighbours and app.js gets index 1, not 2.
    list->XaddResourceNameToList("logo.png", "/www/img/logo.png");
    list->XaddFileNameToList("/home/u/app.js", "/www/app.js");
    EXPECT_EQ(list->XgetNumberOfFiles(), 2);
    EXPECT_EQ(list->XgetNumberOfResources(), 1);
    // Local and remote names are parallel arrays joined only by their index, so both must keep the
    // order in which the pairs were added.
    EXPECT_EQ(list->XgetLocalFileNameList(), juce::StringArray({ "/home/u/index.html", "/home/u/app.js" }));
    EXPECT_EQ(list->XgetRemoteFileNameList(), juce::StringArray({ "/www/index.html", "/www/app.js" }));
    EXPECT_EQ(list->XgetLocalResourceNameList(), juce::StringArray({ "logo.png" }));
    EXPECT_EQ(list->XgetRemoteResourceNameList(), juce::StringArray({ "/www/img/logo.png" }));
    list->XclearArrays();
    EXPECT_EQ(list->XgetNumberOfFiles() + list->XgetNumberOfResources(), 0);
    EXPECT_TRUE(list->XgetRemoteResourceNameList().isEmpty());
}
} // namespace
