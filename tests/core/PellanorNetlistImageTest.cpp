// The older family's netlist image: one 4096-byte core section, then the parameter arrays,
// module names and ID lists at fixed places; indexes turned back into parameter identities,
// with their module names also after a reload from the cache file.
#include "ImageTestSupport.h"
#include "image/XDSPPellanorNetlist.h"
#include "parameter/XDSPOrvaneParameterID.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace dravik::test;

namespace
{
constexpr unsigned long long C_device = 0x0000000A0B0C0D0EULL;

std::vector<unsigned char> filledBytes(XDSPPellanorNetlist& netlist)
{
    unsigned int size = 0;
    const unsigned char* bytes = netlist.XgetFilledNetlistBuffer(size);
    return bytes == nullptr ? std::vector<unsigned char>() : bytesOf(bytes, size);
}

unsigned int be16(const std::vector<unsigned char>& b, size_t at)
{
    return static_cast<unsigned int>((b[at] << 8) | b[at + 1]);
}

/** One parameter entry written in step through all six arrays. */
void writeEntry(XDSPPellanorNetlist& n, std::uint16_t module, std::uint16_t channel, std::uint16_t aux, std::uint16_t param,
                std::uint8_t type, std::int32_t value)
{
    ASSERT_TRUE(n.XwriteModuleNumber(module));
    ASSERT_TRUE(n.XwriteChannelNumber(channel));
    ASSERT_TRUE(n.XwriteAuxNumber(aux));
    ASSERT_TRUE(n.XwriteParamNumber(param));
    ASSERT_TRUE(n.XwriteModTye(type));
    ASSERT_TRUE(n.XwriteDefaultValue(value));
}

/** A compiled image of two modules (7 "Mixer", 9 "Compress" cut to 8 bytes) with three
    parameters. */
XDSPPellanorNetlist::Ptr compiledImage()
{
    XDSPPellanorNetlist::Ptr n = new XDSPPellanorNetlist();
    n->XinitializeNetlistHeader(C_device, 1);
    n->XsetHeaderNumOfModule(0, 2);
    n->XwritePermID(7);
    n->XwriteDynamicID(70);
    n->XwritePermID(9);
    n->XwriteDynamicID(90);
    n->XwriteModuleName("Mixer");
    n->XwriteModuleName("Compressor");
    writeEntry(*n, 7, 0x0102, 0x0203, 0x0304, 0x21, -5);
    writeEntry(*n, 9, 0x0001, 0x0000, 0x0002, 0x22, 0x7FFFFFFF);
    writeEntry(*n, 9, 0x0003, 0x0001, 0x0004, 0x22, 100);
    n->XupdateNetlistSize();
    return n;
}

class PellanorNetlistTest : public ImageTest
{
};

TEST_F(PellanorNetlistTest, CompiledImageHasTheFixedLayout)
{
    auto n = compiledImage();
    const auto b = filledBytes(*n);
    ASSERT_EQ(b.size(), 65536u);

    EXPECT_EQ(be16(b, 0), 2u);                                  // module count of the core header
    EXPECT_EQ(be16(b, 4096), 7u);                               // module numbers
    EXPECT_EQ(be16(b, 4098), 9u);
    EXPECT_EQ(be16(b, 4100), 9u);
    EXPECT_EQ(be16(b, 4102), 0xFFFFu);
    EXPECT_EQ(be16(b, 12288), 0x0102u);                         // channel numbers
    EXPECT_EQ(be16(b, 20480), 0x0203u);                         // aux numbers
    EXPECT_EQ(be16(b, 28672), 0x0304u);                         // parameter numbers
    EXPECT_EQ(b[36864], 0x21);                                  // module types
    EXPECT_EQ(b[36866], 0x22);
    EXPECT_EQ(std::vector<unsigned char>(b.begin() + 40960, b.begin() + 40968),
              (std::vector<unsigned char> { 0xFF, 0xFF, 0xFF, 0xFB, 0x7F, 0xFF, 0xFF, 0xFF }));
    EXPECT_EQ(std::string(b.begin() + 57344, b.begin() + 57352), std::string("Mixer\0\0\0", 8));
    EXPECT_EQ(std::string(b.begin() + 57352, b.begin() + 57360), "Compress"); // no terminator
    EXPECT_EQ(b[57360], 0xFF);
    EXPECT_EQ(be16(b, 62464), 7u);                              // permanent IDs
    EXPECT_EQ(be16(b, 62466), 9u);
    EXPECT_EQ(be16(b, 63488), 70u);                             // dynamic IDs
    EXPECT_EQ(be16(b, 63490), 90u);
    for (size_t at : { size_t(61440), size_t(62463), size_t(64512), size_t(65535) })
        EXPECT_EQ(b[at], 0xFF) << at;                           // areas the image leaves alone
}

TEST_F(PellanorNetlistTest, OnlyOneCoreIsAccepted)
{
    auto n = compiledImage();
    const auto before = filledBytes(*n);
    const auto errors = errorsOf([&] { n->XinitializeNetlistHeader(0x99, 2); });
    EXPECT_EQ(errors, std::vector<std::string> { "XDSPPellanorNetlist::XinitializeNetlistHeader: number of core must be 1" });
    EXPECT_EQ(filledBytes(*n), before);
    EXPECT_EQ(n->XgetDeviceID(), C_device);
    EXPECT_EQ(n->XgetNumOfCore(), 1u);
}

TEST_F(PellanorNetlistTest, AllocationIsSizedByTheCoresAskedFor)
{
    for (const unsigned int cores : { 1u, 2u, 3u })
    {
        SCOPED_TRACE(cores);
        XDSPPellanorNetlist::Ptr n = new XDSPPellanorNetlist();
        n->XreAllocateMemory(cores);
        unsigned int size = 0;
        unsigned char* buffer = n->XgetEntireNetlistBuffer(size);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(size, cores * 4096u + 61440u);
        EXPECT_EQ(filledBytes(*n), std::vector<unsigned char>(size, 0xFF)) << "filled with 0xFF, all of it filled";

        // The same count again keeps the buffer and what it holds.
        buffer[5] = 0x12;
        n->XreAllocateMemory(cores);
        unsigned int again = 0;
        EXPECT_EQ(n->XgetEntireNetlistBuffer(again), buffer);
        EXPECT_EQ(again, size);
        EXPECT_EQ(buffer[5], 0x12);
    }

    // The header's one core sizes the image back to the family's 65,536 bytes.
    XDSPPellanorNetlist::Ptr n = new XDSPPellanorNetlist();
    n->XreAllocateMemory(2);
    n->XinitializeNetlistHeader(C_device, 1);
    EXPECT_EQ(filledBytes(*n).size(), 65536u);
    EXPECT_TRUE(n->XwriteModuleNumber(7));
}

TEST_F(PellanorNetlistTest, ArraysTake4094EntriesAndNames512)
{
    XDSPPellanorNetlist::Ptr n = new XDSPPellanorNetlist();
    n->XinitializeNetlistHeader(C_device, 1);

    for (unsigned int i = 0; i < 4094; ++i)
        ASSERT_TRUE(n->XwriteModuleNumber(static_cast<std::uint16_t>(i))) << i;
    EXPECT_FALSE(n->XwriteModuleNumber(0x1234));
    // A full array leaves the others free.
    EXPECT_TRUE(n->XwriteChannelNumber(5));
    for (unsigned int i = 0; i < 512; ++i)
        ASSERT_TRUE(n->XwriteModuleName("m" + juce::String(i))) << i;
    EXPECT_FALSE(n->XwriteModuleName("one more"));

    const auto b = filledBytes(*n);
    EXPECT_EQ(be16(b, 4096 + 2 * 4093), 4093u);
    EXPECT_EQ(be16(b, 4096 + 2 * 4094), 0xFFFFu); // the refused entry wrote nothing
    EXPECT_EQ(std::string(b.begin() + 57344 + 8 * 511, b.begin() + 57344 + 8 * 511 + 5), std::string("m511\0", 5));
    EXPECT_EQ(b[61440], 0xFF); // the 513th name did not spill into the next area

    struct Writer
    {
        const char* name;
        std::function<bool(XDSPPellanorNetlist&)> write;
    };
    const std::vector<Writer> writers = {
        { "channel", [](XDSPPellanorNetlist& x) { return x.XwriteChannelNumber(1); } },
        { "aux", [](XDSPPellanorNetlist& x) { return x.XwriteAuxNumber(1); } },
        { "param", [](XDSPPellanorNetlist& x) { return x.XwriteParamNumber(1); } },
        { "type", [](XDSPPellanorNetlist& x) { return x.XwriteModTye(1); } },
        { "default", [](XDSPPellanorNetlist& x) { return x.XwriteDefaultValue(1); } },
    };
    for (const auto& w : writers)
    {
        SCOPED_TRACE(w.name);
        XDSPPellanorNetlist::Ptr fresh = new XDSPPellanorNetlist();
        fresh->XinitializeNetlistHeader(C_device, 1);
        unsigned int written = 0;
        while (written < 5000 && w.write(*fresh))
            ++written;
        EXPECT_EQ(written, 4094u);
    }
}

TEST_F(PellanorNetlistTest, IndexGivesTheParameterIdentity)
{
    auto n = compiledImage();
    n->XUpdateCacheFromBuffer(65536);

    XDSPOrvaneParameterID param;
    unsigned int index = 0;
    ASSERT_TRUE(n->XobtainParamIDFromIndex(index, param));
    EXPECT_EQ(index, 0u); // read, not advanced
    EXPECT_EQ(param.XgetDevicePhysicalID(), C_device);
    EXPECT_EQ(param.XgetModulePermID(), 7);
    EXPECT_EQ(param.XgetDSPModType(), 0x21);
    EXPECT_EQ(param.XgetDSPChannelID(), 0x02);
    EXPECT_EQ(param.XgetDSPAuxID(), 0x03);
    EXPECT_EQ(param.XgetDSPParamID(), 0x04);
    EXPECT_EQ(param.XgetModuleDefinitionName(), "Mixer");

    index = 2;
    ASSERT_TRUE(n->XobtainParamIDFromIndex(index, param));
    EXPECT_EQ(param.XgetModulePermID(), 9);
    EXPECT_EQ(param.XgetDSPChannelID(), 3);
    EXPECT_EQ(param.XgetModuleDefinitionName(), "Compress");

    // An empty entry leaves the identity untouched and logs nothing.
    index = 3;
    const XDSPOrvaneParameterID before = param;
    EXPECT_TRUE(errorsOf([&] { EXPECT_FALSE(n->XobtainParamIDFromIndex(index, param)); }).empty());
    EXPECT_EQ(param.XgetModulePermID(), before.XgetModulePermID());
    EXPECT_EQ(param.XgetDSPChannelID(), before.XgetDSPChannelID());

    index = 4094;
    EXPECT_EQ(errorsOf([&] { EXPECT_FALSE(n->XobtainParamIDFromIndex(index, param)); }),
              std::vector<std::string> {
                  "XDSPPellanorNetlist->XobtainParamIDFromIndex: Index out of range. Max number of module:2 index:4094" });
}

TEST_F(PellanorNetlistTest, LastIndexIsUsable)
{
    XDSPPellanorNetlist::Ptr n = new XDSPPellanorNetlist();
    n->XinitializeNetlistHeader(C_device, 1);
    for (unsigned int i = 0; i < 4094; ++i)
        writeEntry(*n, static_cast<std::uint16_t>(i == 4093 ? 300 : 1), 1, 2, static_cast<std::uint16_t>(i & 0xFF), 3, 0);

    XDSPOrvaneParameterID param;
    unsigned int index = 4093;
    ASSERT_TRUE(n->XobtainParamIDFromIndex(index, param));
    EXPECT_EQ(param.XgetModulePermID(), 300);
    EXPECT_EQ(param.XgetDSPParamID(), 4093 & 0xFF);
}

TEST_F(PellanorNetlistTest, CacheFileRoundTripKeepsModuleNames)
{
    auto n = compiledImage();
    const auto written = filledBytes(*n);
    ASSERT_TRUE(n->XwriteToCacheFile());
    EXPECT_EQ(fileBytes(n->XgetCacheFile()), written);
    EXPECT_EQ(n->XgetCacheFile().getFileName(), juce::String(C_device) + "_Netlist.dat");

    XDSPPellanorNetlist::Ptr loaded = new XDSPPellanorNetlist();
    loaded->XsetDeviceID(C_device);
    ASSERT_TRUE(loaded->XloadFromCacheFile());
    EXPECT_EQ(filledBytes(*loaded), written);
    EXPECT_EQ(loaded->XgetTotalNumberOfModules(), 2);
    EXPECT_EQ(loaded->XgetModuleName(7), "Mixer");
    EXPECT_EQ(loaded->XgetModuleName(9), "Compress");
    std::uint16_t dynamicID = 0;
    ASSERT_TRUE(loaded->XgetDynamicModuleID(9, dynamicID));
    EXPECT_EQ(dynamicID, 90);

    XDSPOrvaneParameterID param;
    unsigned int index = 1;
    ASSERT_TRUE(loaded->XobtainParamIDFromIndex(index, param));
    EXPECT_EQ(param.XgetModuleDefinitionName(), "Compress");
    EXPECT_EQ(param.XgetDevicePhysicalID(), C_device);

    // The hash covers the core section only: the parameter arrays do not change it.
    const juce::String hash = n->XgenerateHash();
    EXPECT_EQ(hash.toStdString(), md5Of(written.data(), 4096));
}

TEST_F(PellanorNetlistTest, NameMapReadsTwoEntriesPastTheModuleCount)
{
    XDSPPellanorNetlist::Ptr n = new XDSPPellanorNetlist();
    n->XinitializeNetlistHeader(C_device, 1);
    n->XsetHeaderNumOfModule(0, 1);
    for (std::uint16_t id : { 11, 12, 13, 14, 15 })
        n->XwritePermID(id);
    for (const char* name : { "a", "b", "c", "d", "e" })
        n->XwriteModuleName(name);
    n->XUpdateCacheFromBuffer(65536);
    EXPECT_EQ(n->XgetModuleName(11), "a");
    EXPECT_EQ(n->XgetModuleName(14), "d");
    EXPECT_EQ(n->XgetModuleName(15), "");

    // An entry that was never written (ID 0xFFFF) is mapped like any other, to its field.
    XDSPPellanorNetlist::Ptr gap = new XDSPPellanorNetlist();
    gap->XinitializeNetlistHeader(C_device, 1);
    gap->XsetHeaderNumOfModule(0, 1);
    for (std::uint16_t id : { 21, 22, 23 })
        gap->XwritePermID(id);
    for (const char* name : { "a", "b", "c", "unlisted" })
        gap->XwriteModuleName(name);
    gap->XUpdateCacheFromBuffer(65536);
    EXPECT_EQ(gap->XgetModuleName(0xFFFF), "unlisted");

    // A count of 512 or more: entries 512 to 514 follow the lists, the IDs in the dynamic-ID
    // list and the names in the network-configuration area.
    XDSPPellanorNetlist::Ptr full = new XDSPPellanorNetlist();
    full->XinitializeNetlistHeader(C_device, 1);
    full->XsetHeaderNumOfModule(0, 0xFFFF);
    for (unsigned int i = 0; i < 512; ++i)
    {
        full->XwritePermID(static_cast<std::uint16_t>(i + 1));
        full->XwriteModuleName("n" + juce::String(i));
    }
    for (std::uint16_t id : { 700, 701, 702, 703 })
        full->XwriteDynamicID(id);
    unsigned int size = 0;
    unsigned char* buffer = full->XgetEntireNetlistBuffer(size);
    std::memcpy(buffer + 61440, "net0\0\0\0\0net1\0\0\0\0net2\0\0\0\0net3\0\0\0\0", 32);
    full->XUpdateCacheFromBuffer(65536);
    EXPECT_EQ(full->XgetModuleName(512), "n511");
    EXPECT_EQ(full->XgetTotalNumberOfModules(), 512);
    EXPECT_EQ(full->XgetModuleName(700), "net0");
    EXPECT_EQ(full->XgetModuleName(702), "net2");
    EXPECT_EQ(full->XgetModuleName(703), "") << "entry 515 is past the walk";
}

TEST_F(PellanorNetlistTest, DebugDumpWritesEveryArea)
{
    auto n = compiledImage();
    n->XdumpParamSection();
    const std::string text = readText(folder.child("DSP_paramDebug.txt"));
    for (const char* title : { "******** Module Number Section", "******** Default Value Section", "******** Module Name Section",
                               "******** Dynamic ID Section" })
        EXPECT_NE(text.find(title), std::string::npos) << title;
    EXPECT_NE(text.find("000000: 00 07 00 09  00 09 ff ff    ff ff ff ff  ff ff ff ff \r\n"), std::string::npos);
    EXPECT_NE(text.find("(        -5, 2147483647,        100,         -1)\r\n"), std::string::npos);
    // The names as the bytes they are: zero padding and unwritten 0xFF bytes included.
    const auto bytes = fileBytes(folder.child("DSP_paramDebug.txt"));
    const std::string raw(bytes.begin(), bytes.end());
    EXPECT_NE(raw.find(std::string("     (Mixer\0\0\0 Compress)\r\n", 26)), std::string::npos);
    EXPECT_NE(raw.find("000016: ff ff ff ff  ff ff ff ff    ff ff ff ff  ff ff ff ff     (" + std::string(8, '\xff') + " "
                       + std::string(8, '\xff') + ")\r\n"),
              std::string::npos);
}

TEST_F(PellanorNetlistTest, AHeaderOverAKeptBufferKeepsWhatALoadFilled)
{
    XDSPPellanorNetlist::Ptr n = new XDSPPellanorNetlist();
    n->XinitializeNetlistHeader(C_device, 1);
    EXPECT_EQ(filledBytes(*n).size(), 65536u);
    std::vector<unsigned char> image(8192, 0x5A);
    ASSERT_TRUE(n->XloadFromMemoryBuffer(image.data(), static_cast<int>(image.size())));
    EXPECT_EQ(filledBytes(*n).size(), 8192u);

    // The buffer is kept, and with it its filled length: what is sent is what was loaded.
    n->XinitializeNetlistHeader(C_device, 1);
    const auto filled = filledBytes(*n);
    ASSERT_EQ(filled.size(), 8192u);
    EXPECT_EQ(std::vector<unsigned char>(filled.begin(), filled.begin() + 24), std::vector<unsigned char>(24, 0));
    EXPECT_EQ(filled[8191], 0x5A);
}

TEST_F(PellanorNetlistTest, AModuleNameEndsAtAZeroByteOnly)
{
    XDSPPellanorNetlist::Ptr n = new XDSPPellanorNetlist();
    n->XinitializeNetlistHeader(C_device, 1);
    n->XsetHeaderNumOfModule(0, 1);
    for (std::uint16_t id : { 11, 12, 13 })
        n->XwritePermID(id);
    unsigned int size = 0;
    unsigned char* buffer = n->XgetEntireNetlistBuffer(size);
    // As a device or a cache file may give them: 0xFF inside a name, and a name filling its field.
    std::memcpy(buffer + 57344, "AB\xff" "CD\0\0\0" "Gain\xff\0\0\0" "Compress", 24);
    n->XUpdateCacheFromBuffer(65536);
    EXPECT_EQ(n->XgetModuleName(11), juce::String::fromUTF8("AB\xef\xbf\xbd" "CD"));
    EXPECT_EQ(n->XgetModuleName(12), juce::String::fromUTF8("Gain\xef\xbf\xbd"));
    EXPECT_EQ(n->XgetModuleName(13), "Compress");
}
} // namespace
