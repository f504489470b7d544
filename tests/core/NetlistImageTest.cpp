// The netlist image's common part: core headers, record words, ID lists, hash, cached state,
// cache file and memory loads. Most cases use a small family of 64-byte sections so that a
// whole image fits in a test; the large current-family geometry is covered where the numbers
// matter.
#include "ImageTestSupport.h"
#include "image/XDSPDravikNetlist.h"
#include "image/XDSPOrvaneNetlist.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace dravik::test;

namespace
{
/** A family with 64-byte sections, at most 4 modules per core and two 16-byte ID lists after
    the sections. */
class TinyNetlist : public XDSPOrvaneNetlist
{
public:
    static constexpr unsigned int C_section = 64;
    // Room for eight 16-bit IDs, exactly 4 modules on each of 2 cores. A higher module limit or a
    // third core needs longer lists, or the permanent IDs would run into the dynamic ones behind
    // them.
    static constexpr unsigned int C_listBytes = 16;

    // Sizes the image first, lets the base class set it up, then clears the ID counters so that
    // both lists start at their first entry again.
    void XinitializeNetlistHeader(unsigned long long deviceID, unsigned int cores) override
    {
        m_maxModulesPerCore = 4;
        XreAllocateMemory(cores);
        XDSPOrvaneNetlist::XinitializeNetlistHeader(deviceID, cores);
        m_permIDCount = 0;
        m_dynamicIDCount = 0;
        // The sections and both lists count as filled: for two cores 2 × 64 + 2 × 16 = 160 bytes.
        // That is why the filled and the entire buffer have the same length in these tests until
        // XUpdateCacheFromBuffer is given another one.
        m_filledLength = m_bufferSize;
    }

    // Lays out the sections one after the other, then the permanent IDs, then the dynamic IDs.
    // With two cores the sections start at 0 and 64 and the lists at 128 and 144.
    void XreAllocateMemory(unsigned int cores) override
    {
        const int netlistSize = static_cast<int>(cores * C_section);
        const int bufferSize = netlistSize + static_cast<int>(2 * C_listBytes);

        // A repeated call with the same core count keeps the buffer it has; only a missing buffer
        // or a changed size leads to a new one.
        if (m_buffer == nullptr || netlistSize != m_netlistSize || bufferSize != m_bufferSize)
        {
            m_netlistSize = netlistSize;
            xallocateBuffer(bufferSize);
            // A new buffer holds nothing of the old image, so the old filled length must not
            // outlive it.
            m_filledLength = 0;
        }

        // Only entries 0 and 1 are set, so this family serves at most two cores. A core the image
        // lacks gets -1, since 0 would be the valid offset of the first section.
        for (unsigned int core = 0; core < 2; ++core)
            m_sectionOffset[core] = core < cores ? static_cast<int>(core * C_section) : -1;

        m_permIDListOffset = netlistSize;
        m_dynamicIDListOffset = netlistSize + static_cast<int>(C_listBytes);
    }

    // This layout ends after the ID lists, so there is no parameter section to dump.
    void XdumpParamSection() override {}
};

// In decimal this is 73588229205, the number at the front of the cache file name that the cases
// below expect.
constexpr unsigned long long C_device = 0x0000001122334455ULL;

// Copies the bytes up to the filled length, which are also what the cache file holds. The copy
// stays as it is when the image changes later, and an image without a buffer gives an empty
// vector.
std::vector<unsigned char> filledBytes(XDSPOrvaneNetlist& netlist)
{
    unsigned int size = 0;
    const unsigned char* bytes = netlist.XgetFilledNetlistBuffer(size);
    return bytes == nullptr ? std::vector<unsigned char>() : bytesOf(bytes, size);
}

// Copies the whole buffer whatever the filled length says, so a comparison before and after a call
// also shows a change behind the filled part.
std::vector<unsigned char> entireBytes(XDSPOrvaneNetlist& netlist)
{
    unsigned int size = 0;
    const unsigned char* bytes = netlist.XgetEntireNetlistBuffer(size);
    return bytes == nullptr ? std::vector<unsigned char>() : bytesOf(bytes, size);
}

/** A two-core tiny image as the compiler leaves it: records, IDs, headers, sizes, hash. */
void compileTiny(TinyNetlist& netlist)
{
    // Core 0 gets three words and core 1 one, so their positions end at 24 + 3 × 2 = 30 and 24 + 2
    // = 26. A failed ASSERT leaves only this helper: the test is marked as failed, but its body
    // goes on.
    netlist.XinitializeNetlistHeader(C_device, 2);
    for (std::uint16_t word : { 0x1001, 0x1002, 0x1003 })
        ASSERT_TRUE(netlist.XwriteBinaryDataArray(0, word));
    ASSERT_TRUE(netlist.XwriteBinaryDataArray(1, 0x2001));
    for (auto [perm, dynamic] : std::vector<std::pair<std::uint16_t, std::uint16_t>> { { 5, 50 }, { 6, 60 }, { 7, 70 } })
    {
        ASSERT_TRUE(netlist.XwritePermID(perm));
        ASSERT_TRUE(netlist.XwriteDynamicID(dynamic));
    }
    // The counts 2 and 1 add up to the three ID pairs written above, so the headers and the lists
    // agree.
    netlist.XsetHeaderNumOfModule(0, 2);
    netlist.XsetHeaderNumOfModule(1, 1);
    netlist.XsetHeaderSamplingRate(0, 2);
    // Must follow the last record word, because it writes each section's fill length from the
    // position reached. The hash comes after it, since the fill lengths lie inside the hashed
    // sections.
    netlist.XupdateNetlistSize();
    netlist.XgenerateHash();
}

class NetlistImageTest : public ImageTest
{
};
} // namespace

TEST_F(NetlistImageTest, HeaderFieldsAreWrittenBigEndianAndReservedBytesReadZero)
{
    TinyNetlist netlist;
    netlist.XinitializeNetlistHeader(C_device, 2);

    // Nearly every byte of these values is different, so a swapped byte order or a field written
    // at a neighbour's offset shows up in the comparison.
    netlist.XsetHeaderNumOfModule(1, 0x0102);
    netlist.XsetHeaderNumOfAudioIOBuffer(1, 0x0304);
    netlist.XsetHeaderNumOfIOPin(1, 0x0506);
    netlist.XsetHeaderNumOfIIR(1, 0x0708);
    netlist.XsetHeaderNumOfEQ(1, 0x090A);
    netlist.XsetHeaderNumOfBand(1, 0x0B0C);
    netlist.XsetHeaderNumOfInterCoreAudioBuffer(1, 0x0D0E);
    netlist.XsetHeaderNumOfFIR(1, 0x11223344);
    netlist.XsetHeaderNumOfLogicIOBuffer(1, 0x1516);
    netlist.XsetHeaderSamplingRate(1, 0x17);

    const auto bytes = entireBytes(netlist);
    const std::vector<unsigned char> core1(bytes.begin() + 64, bytes.begin() + 64 + 24);
    // Offsets 12 and 13 lie between the band count and the inter-core buffers and belong to none
    // of the setters called. The FIR count is the one four-byte value, at 16 to 19, and the
    // sampling rate ends up in byte 23.
    const std::vector<unsigned char> expected { 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C,
                                                0x00, 0x00, 0x0D, 0x0E, 0x11, 0x22, 0x33, 0x44, 0x15, 0x16, 0x00, 0x17 };
    EXPECT_EQ(core1, expected);
    // Core 0 had no setter call, so its header must still be zero; a setter that ignored the core
    // number would show here.
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 24), std::vector<unsigned char>(24, 0x00));
    // Bytes nothing wrote keep the fill value.
    EXPECT_EQ(bytes[24], 0xFF);
    EXPECT_EQ(bytes[64 + 24], 0xFF);
}

TEST_F(NetlistImageTest, ACoreBeyondTheImageIsLoggedAndChangesNothing)
{
    // The name is more than a label for the trace: the expected log line is built from it, so it
    // must match the method name the image logs.
    struct Operation
    {
        const char* name;
        std::function<void(XDSPOrvaneNetlist&)> call;
    };

    // With two cores the index 2 is the first invalid one, which catches a check that is off by
    // one. The two getters must answer 0 besides logging.
    const std::vector<Operation> operations {
        { "XsetHeaderNumOfModule", [](XDSPOrvaneNetlist& n) { n.XsetHeaderNumOfModule(2, 1); } },
        { "XsetHeaderNumOfAudioIOBuffer", [](XDSPOrvaneNetlist& n) { n.XsetHeaderNumOfAudioIOBuffer(2, 1); } },
        { "XsetHeaderNumOfIOPin", [](XDSPOrvaneNetlist& n) { n.XsetHeaderNumOfIOPin(2, 1); } },
        { "XsetHeaderNumOfIIR", [](XDSPOrvaneNetlist& n) { n.XsetHeaderNumOfIIR(2, 1); } },
        { "XsetHeaderNumOfEQ", [](XDSPOrvaneNetlist& n) { n.XsetHeaderNumOfEQ(2, 1); } },
        { "XsetHeaderNumOfBand", [](XDSPOrvaneNetlist& n) { n.XsetHeaderNumOfBand(2, 1); } },
        { "XsetHeaderNumOfInterCoreAudioBuffer", [](XDSPOrvaneNetlist& n) { n.XsetHeaderNumOfInterCoreAudioBuffer(2, 1); } },
        { "XsetHeaderNumOfFIR", [](XDSPOrvaneNetlist& n) { n.XsetHeaderNumOfFIR(2, 1); } },
        { "XsetHeaderNumOfLogicIOBuffer", [](XDSPOrvaneNetlist& n) { n.XsetHeaderNumOfLogicIOBuffer(2, 1); } },
        { "XsetHeaderSamplingRate", [](XDSPOrvaneNetlist& n) { n.XsetHeaderSamplingRate(2, 1); } },
        { "XwriteBinaryDataArray", [](XDSPOrvaneNetlist& n) { EXPECT_FALSE(n.XwriteBinaryDataArray(2, 0x1234)); } },
        { "XgetNetlistPos", [](XDSPOrvaneNetlist& n) { EXPECT_EQ(n.XgetNetlistPos(2), 0u); } },
        { "XgetNumberOfModulesForCore", [](XDSPOrvaneNetlist& n) { EXPECT_EQ(n.XgetNumberOfModulesForCore(2), 0u); } },
    };

    for (const auto& operation : operations)
    {
        SCOPED_TRACE(operation.name);
        // Each operation gets a fresh image, so damage done by one cannot be blamed on the next.
        TinyNetlist netlist;
        compileTiny(netlist);
        const auto before = entireBytes(netlist);

        const auto errors = errorsOf([&] { operation.call(netlist); });

        EXPECT_EQ(errors, std::vector<std::string> { std::string("XDSPOrvaneNetlist::") + operation.name
                                                     + ": Invalid core number :2" });
        EXPECT_EQ(entireBytes(netlist), before);
        // Positions are kept apart from the section bytes, so comparing the buffer alone would
        // miss a moved one.
        EXPECT_EQ(netlist.XgetNetlistPos(0), 30u);
        EXPECT_EQ(netlist.XgetNetlistPos(1), 26u);
    }
}

TEST_F(NetlistImageTest, RecordWordsFollowTheHeaderAndTheFillLengthClosesTheSection)
{
    TinyNetlist netlist;
    EXPECT_EQ(netlist.XgetNetlistPos(0), 24u); // before any sizing, too
    netlist.XinitializeNetlistHeader(C_device, 2);

    EXPECT_TRUE(netlist.XwriteBinaryDataArray(0, 0xA1B2));
    EXPECT_TRUE(netlist.XwriteBinaryDataArray(0, 0xC3D4));
    EXPECT_TRUE(netlist.XwriteBinaryDataArray(0, 0x00E5));
    EXPECT_EQ(netlist.XgetNetlistPos(0), 30u);
    EXPECT_EQ(netlist.XgetNetlistPos(1), 24u);

    netlist.XupdateNetlistSize();

    const auto bytes = entireBytes(netlist);
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 24, bytes.begin() + 30),
              (std::vector<unsigned char> { 0xA1, 0xB2, 0xC3, 0xD4, 0x00, 0xE5 }));
    // The fill length sits in the last four bytes of the section, as a 16-bit value and two zero
    // bytes. It counts the header too: 0x001E is 30, which is 24 header bytes and three words.
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 60, bytes.begin() + 64),
              (std::vector<unsigned char> { 0x00, 0x1E, 0x00, 0x00 }));
    // Core 1 got no records, so its length is 0x0018, the 24 bytes of the header alone.
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 124, bytes.begin() + 128),
              (std::vector<unsigned char> { 0x00, 0x18, 0x00, 0x00 }));
}

TEST_F(NetlistImageTest, RecordsStopBeforeTheFillLengthFieldSoTheLastWordSurvives)
{
    TinyNetlist netlist;
    netlist.XinitializeNetlistHeader(C_device, 1);

    std::vector<std::uint16_t> accepted;
    // Offers 256 words, far more than a section holds, so the loop has to end by a refusal.
    for (std::uint16_t word = 0x4000; word < 0x4100; ++word)
    {
        if (! netlist.XwriteBinaryDataArray(0, word))
            break;
        accepted.push_back(word);
    }

    // 64-byte section: 24 header bytes, 36 record bytes, 4 bytes of fill length.
    ASSERT_EQ(accepted.size(), 18u);
    // The 18 accepted words bring the position to 24 + 36 = 60. The refused one moves it on to 64,
    // the section's end, which sets an overflow apart from an area that is exactly full.
    EXPECT_EQ(netlist.XgetNetlistPos(0), 64u); // the refusal leaves the overflow mark

    // Writing the sizes after an overflow is the risky step: a length field placed by the position
    // instead of the section's end could land on the records checked below.
    netlist.XupdateNetlistSize();

    const auto bytes = entireBytes(netlist);
    for (size_t i = 0; i < accepted.size(); ++i)
    {
        // The last word, index 17, is at 24 + 34 = 58 and fills bytes 58 and 59, right in front of
        // the length field at 60.
        const unsigned int at = 24 + 2 * static_cast<unsigned int>(i);
        EXPECT_EQ((bytes[at] << 8) | bytes[at + 1], accepted[i]) << "word " << i;
    }
}

TEST_F(NetlistImageTest, AFullRecordAreaWithoutOverflowStatesItsExactLength)
{
    TinyNetlist netlist;
    netlist.XinitializeNetlistHeader(C_device, 1);

    for (int i = 0; i < 18; ++i)
        ASSERT_TRUE(netlist.XwriteBinaryDataArray(0, static_cast<std::uint16_t>(0x5000 + i)));
    netlist.XupdateNetlistSize();

    const auto bytes = entireBytes(netlist);
    // 0x5011 is the eighteenth word, 0x5000 + 17, and 0x003C is 60, the true position. Without a
    // refused word there is no overflow mark, and the length is exact.
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 58, bytes.begin() + 64),
              (std::vector<unsigned char> { 0x50, 0x11, 0x00, 0x3C, 0x00, 0x00 }));
}

TEST_F(NetlistImageTest, IDListsHoldMaximumTimesCoresAndARepeatedIDKeepsItsFirstDynamicID)
{
    TinyNetlist netlist;
    netlist.XinitializeNetlistHeader(C_device, 2);

    // ID 5 comes twice, with the dynamic IDs 10 and 12; the lookup has to keep 10.
    const std::vector<std::pair<std::uint16_t, std::uint16_t>> modules { { 5, 10 }, { 7, 11 }, { 5, 12 } };
    for (auto [perm, dynamic] : modules)
    {
        ASSERT_TRUE(netlist.XwritePermID(perm));
        ASSERT_TRUE(netlist.XwriteDynamicID(dynamic));
    }
    netlist.XsetHeaderNumOfModule(0, 2);
    netlist.XsetHeaderNumOfModule(1, 1);
    unsigned int filled = 0;
    netlist.XgetFilledNetlistBuffer(filled);
    // The lookups below answer from state that is built here out of the buffer, so the IDs and the
    // module counts must be written before this call.
    netlist.XUpdateCacheFromBuffer(filled);

    std::uint16_t dynamic = 0;
    ASSERT_TRUE(netlist.XgetDynamicModuleID(5, dynamic));
    EXPECT_EQ(dynamic, 10);
    ASSERT_TRUE(netlist.XgetDynamicModuleID(7, dynamic));
    EXPECT_EQ(dynamic, 11);
    // The lookup goes by permanent ID. 12 is only the dynamic ID of the dropped repeat, so it must
    // not be found.
    EXPECT_FALSE(netlist.XgetDynamicModuleID(12, dynamic));
    EXPECT_EQ(netlist.XgetNumberOfModulesForCore(0), 2u);
    EXPECT_EQ(netlist.XgetNumberOfModulesForCore(1), 1u);

    // 4 per core × 2 cores: five more fit, the ninth entry does not.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(netlist.XwritePermID(static_cast<std::uint16_t>(100 + i)));
    EXPECT_FALSE(netlist.XwritePermID(200));

    const auto bytes = entireBytes(netlist);
    // The raw lists keep the repeated 5 and its 12, since only the lookup drops them. The lists
    // start right behind the sections, at 2 × 64 = 128, and 16 bytes later at 144.
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 128, bytes.begin() + 134),
              (std::vector<unsigned char> { 0x00, 0x05, 0x00, 0x07, 0x00, 0x05 }));
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 144, bytes.begin() + 150),
              (std::vector<unsigned char> { 0x00, 0x0A, 0x00, 0x0B, 0x00, 0x0C }));
}

TEST_F(NetlistImageTest, ModuleTotalIsCappedAtMaximumTimesCores)
{
    struct Case
    {
        std::uint16_t core0;
        std::uint16_t core1;
        std::uint16_t expected;
    };

    // The limit of 2048 for two cores means 1024 for each. In the last case 65535 + 1 would wrap
    // to 0 in 16 bits, so the sum has to be formed in a wider type before it is capped.
    for (const Case& c : { Case { 1024, 1024, 2048 }, Case { 3, 4, 7 }, Case { 1500, 1500, 2048 },
                           Case { 0xFFFF, 1, 2048 } })
    {
        SCOPED_TRACE(testing::Message() << c.core0 << " + " << c.core1);
        XDSPDravikNetlist netlist;
        netlist.XinitializeNetlistHeader(C_device, 2);
        netlist.XsetHeaderNumOfModule(0, c.core0);
        netlist.XsetHeaderNumOfModule(1, c.core1);
        unsigned int filled = 0;
        netlist.XgetFilledNetlistBuffer(filled);
        // The total is read from cached state, so the counts written above do not reach it before
        // this refresh.
        netlist.XUpdateCacheFromBuffer(filled);

        EXPECT_EQ(netlist.XgetTotalNumberOfModules(), c.expected);
    }
}

TEST_F(NetlistImageTest, HashCoversTheCoreSectionsOnly)
{
    TinyNetlist netlist;
    compileTiny(netlist);
    const auto bytes = entireBytes(netlist);

    const juce::String hash = netlist.XgetHash();
    // 128 is the two sections of 64 bytes; the ID lists begin right after them.
    EXPECT_EQ(hash.toStdString(), md5Of(bytes.data(), 128));
    EXPECT_EQ(netlist.XgenerateHash(), hash);

    ASSERT_TRUE(netlist.XwritePermID(9));
    ASSERT_TRUE(netlist.XwriteDynamicID(90));
    EXPECT_EQ(netlist.XgenerateHash(), hash) << "ID lists are not part of the hash";

    // Core 1 stands at position 26, so this word goes to bytes 90 and 91 of the buffer, inside the
    // hashed range.
    ASSERT_TRUE(netlist.XwriteBinaryDataArray(1, 0x0001));
    EXPECT_NE(netlist.XgenerateHash(), hash);
    EXPECT_EQ(netlist.XgetHash(), netlist.XgenerateHash());
}

TEST_F(NetlistImageTest, CacheFileHoldsTheFilledBytesAndLoadsBackIntoAFreshImage)
{
    TinyNetlist compiled;
    compileTiny(compiled);
    ASSERT_TRUE(compiled.XwriteToCacheFile());

    const juce::File file = folder.child("73588229205_Netlist.dat");
    EXPECT_EQ(compiled.XgetCacheFile(), file);
    EXPECT_EQ(fileBytes(file), filledBytes(compiled));

    TinyNetlist loaded;
    // The image must be sized before it loads, because the load checks the file's length against
    // the section size and the buffer size.
    loaded.XinitializeNetlistHeader(C_device, 2);
    ASSERT_TRUE(loaded.XloadFromCacheFile());

    EXPECT_EQ(filledBytes(loaded), filledBytes(compiled));
    EXPECT_EQ(loaded.XgenerateHash(), compiled.XgetHash());
    // The total of 2 + 1 comes from the headers in the file. The load refreshes the cached counts
    // and the ID lookup itself; no call of XUpdateCacheFromBuffer is needed.
    EXPECT_EQ(loaded.XgetTotalNumberOfModules(), 3);
    std::uint16_t dynamic = 0;
    ASSERT_TRUE(loaded.XgetDynamicModuleID(6, dynamic));
    EXPECT_EQ(dynamic, 60);

    TinyNetlist fromMemory;
    fromMemory.XinitializeNetlistHeader(C_device, 2);
    const auto bytes = filledBytes(compiled);
    // A load from memory takes the same bytes as the file holds, without a header or a length in
    // front.
    ASSERT_TRUE(fromMemory.XloadFromMemoryBuffer(bytes.data(), static_cast<int>(bytes.size())));
    EXPECT_EQ(filledBytes(fromMemory), bytes);
    EXPECT_EQ(fromMemory.XgenerateHash(), compiled.XgetHash());
}

TEST_F(NetlistImageTest, ACacheFileOfTheWrongLengthIsRefusedAndTheImageKept)
{
    TinyNetlist source;
    compileTiny(source);
    const auto good = filledBytes(source);

    // The accepted lengths run from the 128 bytes of the sections to the 160 of the buffer. 127 is
    // one byte too few and 161 one too many.
    for (const size_t length : { size_t(127), size_t(0), good.size() + 1 })
    {
        SCOPED_TRACE(length);
        std::vector<unsigned char> content(good);
        // Cuts the good bytes or pads them with a zero, so that the length is the only thing wrong
        // with the file.
        content.resize(length, 0x00);
        const juce::File file = folder.child("73588229205_Netlist.dat");
        ASSERT_TRUE(writeBytes(file, content));

        TinyNetlist netlist;
        compileTiny(netlist);
        const auto before = entireBytes(netlist);

        // Starts as true, so that the false expected below can only come from the call.
        bool loaded = true;
        const auto errors = errorsOf([&] { loaded = netlist.XloadFromCacheFile(); });

        EXPECT_FALSE(loaded);
        EXPECT_EQ(errors, std::vector<std::string> {
                              "XDSPOrvaneNetlist->XloadFromCacheFile: File data less than netlist size or larger than buffer. Invalid netlist file"
                              + file.getFullPathName().toStdString() });
        EXPECT_EQ(entireBytes(netlist), before);
    }
}

// A cache file that exists but cannot be opened, or ends before its length was read, is no
// netlist: the load fails with its line and the image keeps what it held, instead of being
// rebuilt as empty and reported as loaded.
TEST_F(NetlistImageTest, ACacheFileThatCannotBeOpenedOrReadWholeChangesNothing)
{
    TinyNetlist cached;
    compileTiny(cached);
    ASSERT_TRUE(cached.XwriteToCacheFile());
    const std::string path = cached.XgetCacheFile().getFullPathName().toStdString();
    const auto length = static_cast<juce::int64>(filledBytes(cached).size());

    // The number says how many bytes can be read before the file seems to end; -1 makes opening it
    // fail.
    const struct
    {
        const char* name;
        juce::int64 readable;
        std::string line;
    } cases[] = {
        { "cannot be opened", -1, "XDSPOrvaneNetlist->XloadFromCacheFile: Cannot open netlist File:" + path },
        { "ends at once", 0, "XDSPOrvaneNetlist->XloadFromCacheFile: Cannot read netlist File:" + path },
        { "ends one byte short", length - 1, "XDSPOrvaneNetlist->XloadFromCacheFile: Cannot read netlist File:" + path },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TinyNetlist netlist;
        netlist.XinitializeNetlistHeader(C_device, 2);
        // Word, module count and IDs all differ from those in the cache file, so anything the
        // failed load took over would show.
        ASSERT_TRUE(netlist.XwriteBinaryDataArray(0, 0x7777));
        netlist.XsetHeaderNumOfModule(0, 1);
        ASSERT_TRUE(netlist.XwritePermID(9));
        ASSERT_TRUE(netlist.XwriteDynamicID(90));
        // Brings the cached total and the ID lookup up to date, so the checks after the load
        // compare with a known state.
        netlist.XUpdateCacheFromBuffer(static_cast<unsigned int>(filledBytes(netlist).size()));
        const auto before = entireBytes(netlist);
        const auto filledBefore = filledBytes(netlist);

        // Works for as long as the object lives, so it is made only after the cache file was
        // written and the state before the load was recorded.
        UnreadableCacheFiles unreadable(c.readable);
        EXPECT_EQ(errorsOf([&] { EXPECT_FALSE(netlist.XloadFromCacheFile()); }), std::vector<std::string> { c.line });
        EXPECT_EQ(entireBytes(netlist), before);
        EXPECT_EQ(filledBytes(netlist), filledBefore);
        // One module as set above; a load that went through would have made it three.
        EXPECT_EQ(netlist.XgetTotalNumberOfModules(), 1);
        std::uint16_t dynamic = 0;
        EXPECT_TRUE(netlist.XgetDynamicModuleID(9, dynamic));
        EXPECT_EQ(dynamic, 90);
    }
}

TEST_F(NetlistImageTest, MemoryOfTheWrongLengthIsRefused)
{
    TinyNetlist source;
    compileTiny(source);
    auto bytes = entireBytes(source);
    // The extra byte makes the longest case 161 bytes of real memory, one more than the image's
    // buffer, so the length passed below stays true.
    bytes.push_back(0);

    for (const int length : { 0, 127, static_cast<int>(bytes.size()) })
    {
        SCOPED_TRACE(length);
        TinyNetlist netlist;
        netlist.XinitializeNetlistHeader(C_device, 2);
        bool loaded = true;
        const auto errors = errorsOf([&] { loaded = netlist.XloadFromMemoryBuffer(bytes.data(), length); });

        EXPECT_FALSE(loaded);
        EXPECT_EQ(errors, std::vector<std::string> { "XDSPOrvaneNetlist->XloadFromMemoryBuffer: data less than netlist size or larger than buffer." });
    }
}

TEST_F(NetlistImageTest, DeviceIDZeroRefusesEveryLoadAndWrite)
{
    TinyNetlist netlist;
    compileTiny(netlist);
    netlist.XsetDeviceID(0);
    // These bytes have a valid length and come from the image itself, so the device ID is left as
    // the only reason for a refusal.
    const auto bytes = filledBytes(netlist);

    EXPECT_EQ(errorsOf([&] { EXPECT_FALSE(netlist.XloadFromCacheFile()); }),
              std::vector<std::string> { "XDSPOrvaneNetlist->XloadFromCacheFile: Cannot load, device ID 0" });
    EXPECT_EQ(errorsOf([&] { EXPECT_FALSE(netlist.XloadFromMemoryBuffer(bytes.data(), static_cast<int>(bytes.size()))); }),
              std::vector<std::string> { "XDSPOrvaneNetlist->XloadFromMemoryBuffer: Cannot load, device ID 0" });
    EXPECT_EQ(errorsOf([&] { EXPECT_FALSE(netlist.XwriteToCacheFile()); }),
              std::vector<std::string> { "XDSPOrvaneNetlist->XwriteToCacheFile: Cannot read, device ID 0" });
    // The refused write must not leave a file behind, not even one named after ID 0.
    EXPECT_TRUE(folderContent().empty());
}

TEST_F(NetlistImageTest, AMissingCacheFileIsReported)
{
    TinyNetlist netlist;
    netlist.XinitializeNetlistHeader(C_device, 2);

    bool loaded = true;
    const auto errors = errorsOf([&] { loaded = netlist.XloadFromCacheFile(); });

    EXPECT_FALSE(loaded);
    EXPECT_EQ(errors, std::vector<std::string> { "XDSPOrvaneNetlist->XloadFromCacheFile: File Not Found"
                                                 + folder.child("73588229205_Netlist.dat").getFullPathName().toStdString() });
}

TEST_F(NetlistImageTest, ACacheFileThatCannotBeCreatedIsAFailure)
{
    // This folder does not exist, and the write is expected to fail without creating it, as the
    // last check confirms.
    settings.m_settingsFolder = folder.child("missing").getFullPathName();
    TinyNetlist netlist;
    compileTiny(netlist);

    bool written = true;
    const auto errors = errorsOf([&] { written = netlist.XwriteToCacheFile(); });

    EXPECT_FALSE(written);
    ASSERT_EQ(errors.size(), 1u);
    // rfind with position 0 matches only at the start of the line, so what follows the colon is
    // left open.
    EXPECT_EQ(errors[0].rfind("XDSPOrvaneNetlist->XwriteToCacheFile: Cannot create netlist File:", 0), 0u) << errors[0];
    EXPECT_FALSE(folder.child("missing").exists());
}

TEST_F(NetlistImageTest, AWriteCutShortKeepsTheOldCacheFileAndLeavesNoPartialFile)
{
    XDSPDravikNetlist netlist;
    netlist.XinitializeNetlistHeader(C_device, 1);
    ASSERT_TRUE(netlist.XwriteParameterTarget("/DSP/DVKSYS10/3/1/0/0/9", 1));
    ASSERT_TRUE(netlist.XwriteToCacheFile());
    const juce::File file = netlist.XgetCacheFile();
    const auto old = fileBytes(file);
    ASSERT_EQ(old.size(), 40960u + 26u);

    // A second target makes the new content differ from the old, so a file that was partly
    // overwritten could not pass the comparison below.
    ASSERT_TRUE(netlist.XwriteParameterTarget("/DSP/DVKSYS10/3/1/0/0/10", 2));
    bool written = true;
    {
        // 16384 bytes is less than half of the image, so the write has to break off midway. The
        // block lifts the limit again before the file is read back.
        FileSizeLimit limit(16384);
        written = netlist.XwriteToCacheFile();
    }

    EXPECT_FALSE(written);
    EXPECT_EQ(fileBytes(file), old);
    // The cache file is the only entry left, so whatever the broken write had begun was cleared
    // away.
    EXPECT_EQ(folderContent(), std::vector<std::string> { file.getFileName().toStdString() });
}

// A device that reports an empty netlist leaves an empty cache file: the netlist cached
// before is gone, and a later start finds nothing it could load in its place.
TEST_F(NetlistImageTest, AFilledLengthOfZeroReplacesTheCacheFileWithAnEmptyOne)
{
    TinyNetlist netlist;
    compileTiny(netlist);
    ASSERT_TRUE(netlist.XwriteToCacheFile());
    const juce::File file = netlist.XgetCacheFile();
    ASSERT_GT(file.getSize(), 0);

    // Sets only the filled length to 0; the buffer and its sections stay allocated. The write then
    // counts as a success and logs no error.
    netlist.XUpdateCacheFromBuffer(0);
    EXPECT_TRUE(errorsOf([&] { EXPECT_TRUE(netlist.XwriteToCacheFile()); }).empty());
    EXPECT_TRUE(file.existsAsFile());
    EXPECT_EQ(file.getSize(), 0);
    EXPECT_EQ(folderContent(), std::vector<std::string> { file.getFileName().toStdString() });

    TinyNetlist later;
    later.XinitializeNetlistHeader(C_device, 2);
    bool loaded = true;
    const auto errors = errorsOf([&] { loaded = later.XloadFromCacheFile(); });
    EXPECT_FALSE(loaded);
    EXPECT_EQ(errors, std::vector<std::string> { "XDSPOrvaneNetlist->XloadFromCacheFile: File data less than netlist "
                                                 "size or larger than buffer. Invalid netlist file"
                                                 + file.getFullPathName().toStdString() });

    // An image that was never sized holds no buffer and fills nothing: it too writes the file
    // empty.
    ASSERT_TRUE(writeBytes(file, { 1, 2, 3 }));
    // The three bytes put into the file first prove that the write replaced it. The device ID must
    // be set, since with ID 0 the write would be refused.
    XDSPDravikNetlist unsized;
    unsized.XsetDeviceID(C_device);
    EXPECT_TRUE(unsized.XwriteToCacheFile());
    EXPECT_EQ(file.getSize(), 0);
}

TEST_F(NetlistImageTest, AFilledLengthBeyondTheBufferIsCutToTheBuffer)
{
    TinyNetlist netlist;
    compileTiny(netlist);
    unsigned int entire = 0;
    netlist.XgetEntireNetlistBuffer(entire);

    // 160 + 4096 is cut back to 160 with one logged error. Without the cut the cache file would be
    // written from memory behind the buffer.
    const auto errors = errorsOf([&] { netlist.XUpdateCacheFromBuffer(entire + 4096); });

    EXPECT_EQ(errors.size(), 1u);
    unsigned int filled = 0;
    netlist.XgetFilledNetlistBuffer(filled);
    EXPECT_EQ(filled, entire);
    ASSERT_TRUE(netlist.XwriteToCacheFile());
    EXPECT_EQ(netlist.XgetCacheFile().getSize(), static_cast<juce::int64>(entire));
}

TEST_F(NetlistImageTest, DebugDumpShowsTheSectionFourBytesALine)
{
    TinyNetlist netlist;
    compileTiny(netlist);

    netlist.XdumpDebug(0);

    const std::string text = readText(folder.child("DSP_debug_0.txt"));
    // The first line holds the module count 2 and a zero buffer count, the sixth ends in the
    // sampling rate 2. The three record words fill one and a half lines, and the rest of the
    // eighth still shows the fill value.
    std::string expected = "0x00020000,\r\n0x00000000,\r\n0x00000000,\r\n0x00000000,\r\n"
                           "0x00000000,\r\n0x00000002,\r\n0x10011002,\r\n0x1003ffff,\r\n";
    for (int line = 8; line < 15; ++line)
        expected += "0xffffffff,\r\n";
    expected += "0x001e0000,\r\n";
    EXPECT_EQ(text, expected);
}
