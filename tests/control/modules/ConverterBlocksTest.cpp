// The type converters in passes of the engine and their conversions on their own. Settings the
// daemon may write but the library does not offer (decimals and widths outside their ranges, a
// stream shorter than its type) must neither reach printf nor read past the input.
#include "BlockTestKit.h"

#include "modules/XCTLConverterBlocks.h"

#include <gmock/gmock.h>

using namespace dravik::test;
using testing::ElementsAre;
using testing::IsEmpty;

namespace
{
// Each int adds the one byte at its address, which is its low byte on a little-endian host: 0xff
// gives ff, whatever the higher bytes hold. An empty list gives an empty block, the input the
// tests use for a stream without data.
juce::MemoryBlock bytesOf(std::initializer_list<int> bytes)
{
    juce::MemoryBlock block;
    for (int b : bytes)
        block.append(&b, 1);
    return block;
}

// Expected values are compared in the block library's own hex text: two lower-case digits a byte
// with nothing between them, and "" for an empty block.
std::string hex(const juce::MemoryBlock& bytes)
{
    return XCTLBlockBase::XhexText(bytes).toStdString();
}

class ConverterBlocksTest : public ModelTest
{
protected:
    // Declared before the kit, so the block library is loaded before the kit exists and is
    // released only after the kit is gone.
    ScopedControlEngineObjects objects;
    BlockTestKit kit;

    // Hands a setting to a loaded block the way the daemon does, as text. The block must be loaded
    // first, since the pointer from the kit is used unchecked. Channel and parameter are narrowed
    // to a byte; channel 255 addresses the settings of the block as a whole, such as the decimals
    // and the width.
    void write(unsigned short block, int channel, int param, const juce::String& text)
    {
        juce::String value(text);
        kit.block(block)->XupdateModuleParamFromNetwork(static_cast<unsigned char>(channel), 0,
                                                         static_cast<unsigned char>(param), value);
    }
};

TEST_F(ConverterBlocksTest, NumberToBytesEncodesByTypeAndByteOrder)
{
    struct Case
    {
        double x;
        int type;
        bool swap;
        const char* out;
    };
    // The integer types differ in how they treat a value that does not fit. As type 0, 300 (0x12c)
    // keeps its low byte 2c and 256 becomes 00, while 3e10 as type 2 stops at the largest int,
    // ffffff7f with the low byte first. Fractions are cut, so 255.9 gives ff. 258 is 0x0102,
    // written 02 01 unless swapped. A type beyond the known ones gives no bytes.
    for (const Case& c : { Case { 300, 0, false, "2c" }, Case { -1, 0, false, "ff" }, Case { 255.9, 0, false, "ff" },
                           Case { 256, 0, false, "00" }, Case { 258, 1, false, "0201" }, Case { 258, 1, true, "0102" },
                           Case { -1, 1, false, "ffff" }, Case { 1.5, 3, false, "0000c03f" }, Case { 1.5, 3, true, "3fc00000" },
                           Case { 1.0, 4, false, "000000000000f03f" }, Case { 3e10, 2, false, "ffffff7f" },
                           Case { 1, 5, false, "" } })
        EXPECT_EQ(hex(XCTLNTOB___CComponent::Xencode(c.x, c.type, c.swap)), c.out) << c.x << " type " << c.type;
}

TEST_F(ConverterBlocksTest, BytesToNumberDecodesByTypeAndNeverReadsPastTheInput)
{
    struct Case
    {
        juce::MemoryBlock in;
        int type;
        bool swap;
        double out;
    };
    // Integers decode as signed, so a single ff is -1. Bytes 01 02 are 0x0201 = 513 with the low
    // byte first and 0x0102 = 258 when swapped. Bytes after the width of the type are left alone,
    // as the 7 after four ff bytes shows, and an unknown type reads as 0.
    for (const Case& c : { Case { bytesOf({ 0xff }), 0, false, -1 }, Case { bytesOf({ 1, 2 }), 1, false, 513 },
                           Case { bytesOf({ 1, 2 }), 1, true, 258 }, Case { bytesOf({ 0xff, 0xff, 0xff, 0xff }), 2, false, -1 },
                           Case { bytesOf({ 0xff, 0xff, 0xff, 0xff, 7 }), 2, false, -1 },
                           Case { bytesOf({ 0x3f, 0xc0, 0, 0 }), 3, true, 1.5 },
                           Case { bytesOf({ 0, 0, 0, 0, 0, 0, 0xf0, 0x3f }), 4, false, 1.0 },
                           Case { bytesOf({ 1 }), 7, false, 0 },
                           // Shorter than the type: 0, nothing read beyond the two bytes.
                           Case { bytesOf({ 1, 2 }), 4, false, 0 }, Case { bytesOf({ 1 }), 1, true, 0 } })
        EXPECT_EQ(XCTLBTON___CComponent::Xdecode(c.in, c.type, c.swap), c.out) << hex(c.in) << " type " << c.type;
}

TEST_F(ConverterBlocksTest, TextToNumberReadsTheLeadingNumberByType)
{
    struct Case
    {
        juce::MemoryBlock in;
        int type;
        double out;
    };
    // Here the type decides only about the fraction: "1.5" is 1 as type 0 but stays 1.5 as types 3
    // and 4. The value is not cut to the width of the type, so "300" as type 0 is 300, where
    // Xencode would wrap it to 2c. A leading blank is skipped, a zero byte ends the text ("7", 0,
    // "8" reads as 7), and text without digits or an empty input gives 0.
    for (const Case& c : { Case { bytesOf({ 0x20, 0x31, 0x32 }), 0, 12 }, Case { bytesOf({ 0x31, 0x2e, 0x35 }), 0, 1 },
                           Case { bytesOf({ 0x31, 0x2e, 0x35 }), 4, 1.5 }, Case { bytesOf({ 0x31, 0x2e, 0x35 }), 3, 1.5 },
                           Case { bytesOf({ 0x61, 0x62 }), 4, 0 }, Case { bytesOf({ 0x37, 0, 0x38 }), 0, 7 },
                           Case { bytesOf({ 0x33, 0x30, 0x30 }), 0, 300 }, Case { bytesOf({}), 2, 0 } })
        EXPECT_EQ(XCTLBSTON__CComponent::XparseText(c.in, c.type), c.out) << hex(c.in) << " type " << c.type;
}

// A width of 0 leaves the number out of the format altogether, yet the left flag stays, hence
// "%-.0f". The upper limits show in the case of 99 decimals and width 500, which becomes
// "%20.10f".
TEST_F(ConverterBlocksTest, NumberToTextFormatIsBuiltFromClampedSettingsOnly)
{
    struct Case
    {
        int decimals;
        int width;
        bool left;
        const char* format;
    };
    // The last ones the daemon can write: a width or decimals beyond the library's ranges, or
    // negative ones that would turn into a flag or a "*" in the format, are clamped.
    for (const Case& c : { Case { 2, 8, false, "%8.2f" }, Case { 2, 8, true, "%-8.2f" }, Case { 0, 0, false, "%.0f" },
                           Case { 3, 0, false, "%.3f" }, Case { 99, 500, false, "%20.10f" }, Case { -4, -7, false, "%.0f" },
                           Case { -1, -1, true, "%-.0f" } })
        EXPECT_EQ(XCTLNTOBS__CComponent::XformatOf(c.decimals, c.width, c.left).toStdString(), c.format);
}

TEST_F(ConverterBlocksTest, NumberToTextPadsToTheWidthInPasses)
{
    // The input is buffer 2 and the output buffer 3. The start values set parameter 2 (decimals)
    // to 2, parameter 3 (width) to 8 and parameter 4 (left) to 0.
    ASSERT_TRUE(kit.load(simpleBlock(800505, 4, "1", 18, 1, 19, 1,
                                     currentValues({ { 0, 255, 2, 0, "2" }, { 0, 255, 3, 0, "8" }, { 0, 255, 4, 1, "0" } })),
                         3));
    struct Case
    {
        const char* setting; // param=value written before the pass, or ""
        double x;
        const char* out;
    };
    // The block stays loaded, so each setting holds for the cases after it and their order
    // matters. 3.14 is padded to eight places first on the left, then on the right; with three
    // decimals -0.5 becomes "-0.500" and two blanks, and width 0 drops the blanks. The last
    // setting is clamped to ten decimals, which gives "1." and ten zeros.
    for (const Case& c : { Case { "", 3.14159, "2020202033 2e3134" }, Case { "4=1", 3.14159, "332e313420202020" },
                           Case { "2=3", -0.5, "2d302e3530302020" }, Case { "3=0", -0.5, "2d302e353030" },
                           Case { "2=0", 33, "3333" }, Case { "3=-5", 33, "3333" }, Case { "2=2147483647", 1, "312e30303030303030303030" } })
    {
        const juce::String setting(c.setting);
        if (setting.isNotEmpty())
            write(4, 255, setting.upToFirstOccurrenceOf("=", false, false).getIntValue(),
                  setting.fromFirstOccurrenceOf("=", false, false));
        kit.write(2, c.x);
        kit.pass();
        EXPECT_EQ(hex(*kit.value(3).getBinaryData()), juce::String(c.out).removeCharacters(" ").toStdString())
            << c.setting << " " << c.x;
    }
}

TEST_F(ConverterBlocksTest, BytesToNumberWithAnEmptyInputSkipsOnlyThatChannel)
{
    // Two channels: inputs on buffers 2 and 3, outputs on 4 and 5. The pass before the writes
    // keeps the start of the block out of the reports checked below.
    ASSERT_TRUE(kit.load(simpleBlock(800507, 4, "2", 19, 2, 18, 2), 5));
    kit.pass();
    kit.write(2, bytesOf({}));
    kit.write(3, bytesOf({ 7 }));
    const auto reports = kit.pass();
    EXPECT_FALSE(kit.wasChanged(4));
    ASSERT_TRUE(kit.wasChanged(5));
    EXPECT_EQ(static_cast<double>(kit.value(5)), 7.0);
    EXPECT_THAT(BlockTestKit::reportedUnder(reports, kit.target(4, 1, 1)), ElementsAre("7"));
    EXPECT_THAT(BlockTestKit::reportedUnder(reports, kit.target(4, 0, 1)), IsEmpty());
}

TEST_F(ConverterBlocksTest, NumberToLogicComparesInThousandthsAndReportsThreeDecimals)
{
    // Parameter 2 chooses the comparison and parameter 3 holds the value compared with, at first
    // 2.5.
    ASSERT_TRUE(kit.load(simpleBlock(800503, 4, "1", 18, 1, 17, 1,
                                     currentValues({ { 0, 255, 2, 0, "2" }, { 0, 255, 3, 2, "2.5" } })),
                         3));
    struct Case
    {
        const char* setting;
        double x;
        bool out;
    };
    // 2.5004 and 2.5 are both 2500 thousandths, so comparison 2 is false, while 2.51 is 2510 and
    // makes it true. Settings carry over from case to case: 0.1 is compared with 0.1 under
    // comparison 0, and the unknown comparison 9 then gives false for the same pair.
    for (const Case& c : { Case { "", 2.5004, false }, Case { "", 2.51, true }, Case { "2=0", 2.5, true },
                           Case { "3=0.1", 0.1, true }, Case { "2=9", 0.1, false } })
    {
        const juce::String setting(c.setting);
        if (setting.isNotEmpty())
            write(4, 255, setting.upToFirstOccurrenceOf("=", false, false).getIntValue(),
                  setting.fromFirstOccurrenceOf("=", false, false));
        kit.write(2, c.x);
        kit.pass();
        EXPECT_EQ(static_cast<bool>(kit.value(3)), c.out) << c.setting << " " << c.x;
    }

    // Comparison 9 is still set, so this also shows that the input is reported when the comparison
    // is unknown.
    kit.write(2, 2.0);
    EXPECT_THAT(BlockTestKit::reportedUnder(kit.pass(), kit.target(4, 0, 0)), ElementsAre("2.000"));
}

TEST_F(ConverterBlocksTest, LogicToNumberRewritesOnEveryWriteAndReportsOnlyNewInputs)
{
    // Parameter 2 is the number put out for on and parameter 3 the one for off. The last start
    // value, under mod type 9, is the input as last stored.
    ASSERT_TRUE(kit.load(simpleBlock(800501, 4, "1", 17, 1, 18, 1,
                                     currentValues({ { 0, 255, 2, 2, "100" }, { 0, 255, 3, 2, "-5" }, { 9, 0, 0, 1, "1" } })),
                         3));
    kit.write(2, true);
    auto reports = kit.pass();
    EXPECT_EQ(static_cast<double>(kit.value(3)), 100.0);
    EXPECT_THAT(BlockTestKit::reportedUnder(reports, kit.target(4, 0, 0)), IsEmpty()); // the stored "In State" was 1
    // An equal input still marks the output as changed and reports 100 again; only the report of
    // the input depends on a new value.
    kit.write(2, true);
    reports = kit.pass();
    EXPECT_TRUE(kit.wasChanged(3));
    EXPECT_THAT(BlockTestKit::reportedUnder(reports, kit.target(4, 0, 1)), ElementsAre("100"));
    kit.write(2, false);
    reports = kit.pass();
    EXPECT_EQ(static_cast<double>(kit.value(3)), -5.0);
    EXPECT_THAT(BlockTestKit::reportedUnder(reports, kit.target(4, 0, 0)), ElementsAre("0"));
}

TEST_F(ConverterBlocksTest, ConvertersWithoutAStoredInputReportTheFirstInputWhateverItIs)
{
    struct Case
    {
        int objectID;
        int inType;
        int outType;
        juce::var in;
        const char* reported;
        const char* out;
    };
    for (const Case& c : { Case { 800502, 17, 19, false, "0", "" }, Case { 800504, 18, 19, 0.0, "0", "00" },
                           Case { 800506, 19, 17, bytesOf({}), "", "1" } })
    {
        // A new kit for each case, so that no earlier input is remembered and even false or 0.0
        // counts as new.
        BlockTestKit local;
        ASSERT_TRUE(local.load(simpleBlock(c.objectID, 4, "1", c.inType, 1, c.outType, 1), 3));
        local.write(2, c.in);
        const auto reports = local.pass();
        // The empty stream gives no report of the input, although its output is still reported as
        // "1"; false and 0.0 give one report each.
        EXPECT_EQ(BlockTestKit::reportedUnder(reports, local.target(4, 0, 0)).size(), c.objectID == 800506 ? 0u : 1u)
            << c.objectID;
        EXPECT_THAT(BlockTestKit::reportedUnder(reports, local.target(4, 0, 1)), ElementsAre(c.out)) << c.objectID;
    }
}

TEST_F(ConverterBlocksTest, WritesOutOfRangeOrOfUnknownParametersAreIgnored)
{
    ASSERT_TRUE(kit.load(simpleBlock(800504, 4, "1", 18, 1, 19, 1), 3));
    kit.write(2, 300.0);
    kit.pass();
    // The pass above has used up the written input, so a request for processing could come only
    // from these writes. The block has one channel, which rules out channels 1, 3 and 255 here,
    // and parameter 5 is refused on the valid channel 0.
    for (const auto& [channel, param] : { std::pair { 1, 0 }, std::pair { 255, 0 }, std::pair { 0, 5 }, std::pair { 3, 2 } })
    {
        write(4, channel, param, "1");
        EXPECT_FALSE(kit.block(4)->XisProcessingNeeded()) << channel << "/" << param;
    }
    // A known channel and parameter ask for processing even with empty text. No input is written
    // again, so the next pass works on the 300 still in buffer 2 and its low byte 2c is on the
    // output.
    write(4, 0, 1, "");
    EXPECT_TRUE(kit.block(4)->XisProcessingNeeded());
    kit.pass();
    EXPECT_EQ(hex(*kit.value(3).getBinaryData()), "2c");
}
} // namespace
