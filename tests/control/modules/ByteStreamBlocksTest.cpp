// The byte-stream blocks in passes of the engine: constant, extractor, splitter, combiner,
// comparator, delay, holder, queue and the two selectors. The extractor and the splitter are
// also given ranges the daemon may write but the library does not offer (negative ones): they
// must cut only what lies inside their input.
#include "BlockTestKit.h"

#include "../../core/CapturedLog.h"

#include "modules/XCTLByteStreamBlocks.h"
#include "modules/XCTLFeedbackBlocks.h"

#include <gmock/gmock.h>

#include <numeric>

using namespace dravik::test;
using testing::ElementsAre;
using testing::IsEmpty;

namespace
{
juce::var stream(std::initializer_list<int> bytes)
{
    juce::MemoryBlock block;
    for (int b : bytes)
        block.append(&b, 1); // little-endian: the low byte first
    return block;
}

class ByteStreamBlocksTest : public ModelTest
{
protected:
    ScopedControlEngineObjects objects;
    BlockTestKit kit;

    /** The hex of a buffer's stream; "-" when never written, "?" when it holds no stream. */
    std::string hexAt(int buffer) const
    {
        if (! kit.isValid(buffer))
            return "-";
        const auto* bytes = kit.value(buffer).getBinaryData();
        return bytes == nullptr ? "?" : XCTLBlockBase::XhexText(*bytes).toStdString();
    }
    std::vector<std::string> hexes(int first, int count) const
    {
        std::vector<std::string> all;
        for (int b = first; b < first + count; ++b)
            all.push_back(hexAt(b));
        return all;
    }
    void write(unsigned short block, int channel, int param, const juce::String& text)
    {
        juce::String value(text);
        kit.block(block)->XupdateModuleParamFromNetwork(static_cast<unsigned char>(channel), 0,
                                                         static_cast<unsigned char>(param), value);
    }
};

TEST_F(ByteStreamBlocksTest, ConstantIsPutOutAfterStartAndAfterEachWriteOnly)
{
    ASSERT_TRUE(kit.load(blockElement(800400, 12, 1, "NUM_IN=\"2\"" + bufferAttributes(0, 0, 2, 2),
                                      pointElements({}, { 19, 19 }) + currentValues({ { 9, 0, 0, 4, "0a0b" } })),
                         3));
    auto reports = kit.pass();
    EXPECT_EQ(hexes(2, 2), (std::vector<std::string> { "0a0b", "" }));
    EXPECT_THAT(BlockTestKit::reportedUnder(reports, "/CTL/BCONST_C/12/9/0/0/0"), ElementsAre("0a0b"));
    EXPECT_THAT(BlockTestKit::reportedUnder(reports, "/CTL/BCONST_C/12/9/1/0/0"), ElementsAre(""));

    EXPECT_THAT(kit.pass(), IsEmpty());
    write(12, 1, 0, "ff");
    write(12, 2, 0, "ee"); // no such channel
    kit.pass();
    EXPECT_EQ(hexes(2, 2), (std::vector<std::string> { "0a0b", "ff" }));
    EXPECT_TRUE(kit.wasChanged(2));
}

TEST_F(ByteStreamBlocksTest, ExtractorCutsOnlyWhatLiesInsideTheInput)
{
    ASSERT_TRUE(kit.load(simpleBlock(800401, 4, "1", 19, 1, 19, 1), 3));
    struct Case
    {
        int from;
        int to;
        const char* out;
    };
    // The last three are ranges only the daemon can write: nothing before the input's first
    // byte is read.
    for (const Case& c : { Case { 1, 3, "020304" }, Case { 3, 10, "0405" }, Case { 6, 10, "" }, Case { 2, 1, "" },
                           Case { 0, 0, "01" }, Case { -2, 1, "0102" }, Case { -5, -1, "" }, Case { -100, 1000, "0102030405" } })
    {
        write(4, 0, 2, juce::String(c.from));
        write(4, 0, 3, juce::String(c.to));
        kit.write(2, stream({ 1, 2, 3, 4, 5 }));
        kit.pass();
        EXPECT_EQ(hexAt(3), c.out) << c.from << " to " << c.to;
    }

    // The same bytes without the changed flag: the block does not run.
    kit.pass();
    EXPECT_FALSE(kit.wasChanged(3));
}

TEST_F(ByteStreamBlocksTest, AnExtractorsRangeHeldBeyondAnIntIsTheEndItPassed)
{
    // A schematic may hold the range as numbers beyond an int: a double there is the end of the
    // range it passed (its cast would be undefined), a text reads as JUCE reads an integer.
    struct Case
    {
        int type;
        const char* from;
        const char* to;
        const char* out;
    };
    for (const Case& c : { Case { 2, "-1e11", "1e11", "0102030405" }, Case { 2, "1e11", "1e12", "" },
                           Case { 2, "-1e300", "2.9", "010203" }, Case { 3, "-4294967295", "4294967299", "020304" },
                           Case { 3, "2147483648", "2147483647", "0102030405" } })
    {
        SCOPED_TRACE(std::string(c.from) + " to " + c.to);
        BlockTestKit local;
        ASSERT_TRUE(local.load(simpleBlock(800401, 4, "1", 19, 1, 19, 1,
                                           currentValues({ { 0, 0, 2, c.type, c.from }, { 0, 0, 3, c.type, c.to } })),
                               3));
        local.write(2, stream({ 1, 2, 3, 4, 5 }));
        local.pass();
        const auto* block = local.value(3).getBinaryData();
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(XCTLBlockBase::XhexText(*block).toStdString(), c.out);
    }
}

TEST_F(ByteStreamBlocksTest, ExtractorAndSplitterCutAgainOnWritesOfTheirPinValuesOnly)
{
    // Two channels. The input (0) is block-wide: written on 255 or on a channel of the block;
    // the outputs (1) and the settings (2 and up) are per channel.
    const struct
    {
        int channel, param;
        bool cut;
    } cases[] = {
        { 255, 0, true }, { 0, 0, true }, { 1, 0, true }, { 2, 0, false }, { 254, 0, false },
        { 0, 1, true },   { 1, 1, true }, { 255, 1, false }, { 2, 1, false },
        { 255, 2, false }, { 2, 3, false }, { 0, 5, false }, { 255, 5, false },
    };
    for (int objectID : { 800401, 800408 })
    {
        BlockTestKit local;
        ASSERT_TRUE(local.load(simpleBlock(objectID, 4, "2", 19, 1, 19, 2), 5)) << objectID;
        local.write(2, stream({ 1, 2, 3, 4, 5 }));
        local.pass();
        const juce::var before = local.value(3);
        for (const auto& c : cases)
        {
            juce::String value("1");
            local.block(4)->XupdateModuleParamFromNetwork(static_cast<unsigned char>(c.channel), 0,
                                                          static_cast<unsigned char>(c.param), value);
            local.pass();
            EXPECT_EQ(local.wasChanged(3), c.cut) << objectID << " " << c.channel << "/" << c.param;
            EXPECT_EQ(local.wasChanged(4), c.cut) << objectID << " " << c.channel << "/" << c.param;
            EXPECT_EQ(local.value(3), before) << objectID << " " << c.channel << "/" << c.param;
        }
    }
}

TEST_F(ByteStreamBlocksTest, SplitterCutsAtTerminatorsOrWidthsWithTheCursorOnTheTerminator)
{
    struct Setting
    {
        int variable;
        int width;
        int terminator;
    };
    struct Case
    {
        std::vector<Setting> channels;
        std::vector<std::string> out;
    };
    for (const Case& c : { Case { { { 1, 0, 13 }, { 0, 1, 0 }, { 1, 0, 13 } }, { "4142", "0d", "4344" } },
                           Case { { { 1, 0, 13 }, { 1, 0, 13 } }, { "4142", "" } },
                           Case { { { 1, 0, 0x7f } }, { "41420d43440d" } },
                           Case { { { 0, 4, 0 }, { 0, 5, 0 } }, { "41420d43", "440d" } },
                           // A negative width written by the daemon: nothing cut, the cursor stays.
                           Case { { { 0, -3, 0 }, { 0, 2, 0 } }, { "", "4142" } } })
    {
        BlockTestKit local;
        const int n = static_cast<int>(c.channels.size());
        std::vector<StartValue> values;
        for (int k = 0; k < n; ++k)
        {
            values.push_back({ 0, k, 2, 1, juce::String(c.channels[k].variable) });
            values.push_back({ 0, k, 3, 0, juce::String(c.channels[k].width) });
            values.push_back({ 0, k, 4, 0, juce::String(c.channels[k].terminator) });
        }
        ASSERT_TRUE(local.load(blockElement(800408, 4, 1, "NUM_IN=\"" + juce::String(n) + "\"" + bufferAttributes(1, 2, n, 3),
                                            pointElements({ 19 }, std::vector<int>(static_cast<size_t>(n), 19))
                                                + currentValues(values)),
                               3 + n));
        local.write(2, stream({ 0x41, 0x42, 0x0d, 0x43, 0x44, 0x0d }));
        local.pass();
        std::vector<std::string> out;
        for (int k = 0; k < n; ++k)
            out.push_back(XCTLBlockBase::XhexText(*local.value(3 + k).getBinaryData()).toStdString());
        EXPECT_EQ(out, c.out);
    }
}

TEST_F(ByteStreamBlocksTest, CombinerJoinsOnlyOnceEveryInputWasWritten)
{
    ASSERT_TRUE(kit.load(simpleBlock(800402, 4, "3", 19, 3, 19, 1), 5));
    kit.write(2, stream({ 1 }));
    kit.write(3, stream({ 2, 3 }));
    kit.pass();
    EXPECT_EQ(hexAt(5), "-");

    kit.write(4, juce::var(0)); // valid without a stream: skipped
    auto reports = kit.pass();
    EXPECT_EQ(hexAt(5), "-"); // all valid now, but nothing new

    kit.write(3, stream({ 2, 3 })); // the same bytes, written again
    reports = kit.pass();
    EXPECT_EQ(hexAt(5), "010203");
    EXPECT_THAT(BlockTestKit::reportedUnder(reports, kit.target(4, 255, 1)), ElementsAre("010203"));

    kit.write(3, stream({ 4 }));
    kit.pass();
    EXPECT_EQ(hexAt(5), "0104");
}

// A joined stream is bounded as every byte queue of the engine is: one over the bound is not put
// out, counted and logged once until a joined stream fits again.
TEST_F(ByteStreamBlocksTest, CombinerDropsAJoinedStreamLongerThanItsBound)
{
    ASSERT_TRUE(kit.load(simpleBlock(800402, 4, "2", 19, 2, 19, 1), 4));
    auto* combiner = kit.block<XCTLBCOMB__CComponent>(4);
    const auto zeros = [](size_t size, int tag) {
        juce::MemoryBlock block(size, true);
        if (size > 0)
            static_cast<unsigned char*>(block.getData())[0] = static_cast<unsigned char>(tag);
        return juce::var(block);
    };
    const size_t half = XCTLBCOMB__CComponent::C_maxBytes / 2;
    struct Case
    {
        size_t first;
        size_t second;
        bool put;
    };
    const Case cases[] = { { half, half, true }, { half, half + 1, false }, { XCTLBCOMB__CComponent::C_maxBytes + 1, 0, false },
                           { half + 7, half + 7, false }, { 3, half, true }, { half + 1, half, false } };
    std::vector<LoggedLine> lines;
    int tag = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.first << " + " << c.second);
        ++tag;
        const auto before = combiner->XgetDroppedCount();
        const auto passLines = capturedLog([&] {
            kit.write(2, zeros(c.first, tag));
            kit.write(3, zeros(c.second, tag));
            kit.pass();
        });
        lines.insert(lines.end(), passLines.begin(), passLines.end());
        EXPECT_EQ(kit.wasChanged(4), c.put);
        EXPECT_EQ(combiner->XgetDroppedCount(), before + (c.put ? 0 : 1));
        if (c.put)
        {
            const auto* out = kit.value(4).getBinaryData();
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(out->getSize(), c.first + c.second);
            EXPECT_EQ(static_cast<const unsigned char*>(out->getData())[0], tag);
        }
    }
    // Three drops in a row are one congestion; the stream that fits ends it, and the next drop
    // is told again.
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines)
        EXPECT_THAT(line.message,
                    testing::StartsWith("XCTLBCOMB__CComponent::XprocessControlModule: Block 4: joined stream longer than 262144 bytes, dropped ("));
    EXPECT_THAT(lines[1].message, testing::EndsWith("(4 so far)"));
}

// Two blocks of an uploaded schematic: a byte feedback block that hands the combiner's output
// back to both of its inputs. The joined stream doubles every pass; unbounded, it grew until an
// allocation failed and the controller's thread ended (or the kernel ended the engine).
TEST_F(ByteStreamBlocksTest, ACombinerFedBackIntoItselfStopsAtItsBound)
{
    const juce::String feedback = blockElement(800602, 7, 1, "NUM_IN=\"1\"" + bufferAttributes(1, 3, 1, 2),
                                               pointElements({ 19 }, { 19 }) + currentValues({ { 0, 0, 2, 4, "01" } }));
    const juce::String combiner = blockElement(800402, 8, 2, "NUM_IN=\"2\" IN_BUF_0=\"2\" IN_BUF_1=\"2\" OUT_BUF_0=\"3\"",
                                               pointElements({ 19, 19 }, { 19 }));
    ASSERT_TRUE(kit.load(feedback + combiner, 3));
    size_t longest = 0;
    const auto lines = capturedLog([&] {
        for (int i = 0; i < 40; ++i)
        {
            kit.pass();
            const auto* out = kit.isValid(3) ? kit.value(3).getBinaryData() : nullptr;
            const size_t size = out == nullptr ? 0 : out->getSize();
            ASSERT_LE(size, XCTLBCOMB__CComponent::C_maxBytes) << "pass " << i;
            longest = std::max(longest, size);
        }
    });
    EXPECT_EQ(longest, XCTLBCOMB__CComponent::C_maxBytes);
    EXPECT_GT(kit.block<XCTLBCOMB__CComponent>(8)->XgetDroppedCount(), 0);
    EXPECT_EQ(lines.size(), 1u);
}

// 64 channels beside a pin of their own on the same side need 65 buffer numbers where a block
// has 64: the comparator, the holder and the input selector are refused when the schematic
// loads, as their numeric twins are, instead of running 63 channels and never comparing,
// holding or selecting the 64th. 63 channels load.
TEST_F(ByteStreamBlocksTest, ChannelBlocksNeedingMoreThan64BuffersAreRefusedOnLoad)
{
    struct Case
    {
        const char* name;
        int objectID;
        std::vector<int> inputs;
        std::vector<int> outputs;
    };
    const auto channels = [](int first, int count, int type) {
        std::vector<int> pins { first };
        pins.insert(pins.end(), static_cast<size_t>(count), type);
        return pins;
    };
    for (const int n : { 63, 64 })
    {
        const Case cases[] = {
            { "BIF____C", 800403, { 19 }, channels(18, n, 17) },
            { "BBUFFERC", 800405, channels(17, n, 19), std::vector<int>(static_cast<size_t>(n), 19) },
            { "BINSEL_C", 800406, channels(18, n, 19), { 19 } },
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.name << " with " << n << " channels");
            BlockTestKit local;
            bool loaded = false;
            const auto lines = capturedLog([&] {
                loaded = local.load(blockElement(c.objectID, 4, 1, "NUM_IN=\"" + juce::String(n) + "\"",
                                                 pointElements(c.inputs, c.outputs)),
                                    3);
            });
            EXPECT_EQ(loaded, n < 64);
            EXPECT_EQ(containsMessage(lines, "XCTLCompilableComponent::XloadXML: Block 4 needs more than 64 IO buffers on one "
                                             "side. XML read aborted!"),
                      n == 64)
                << testing::PrintToString(lines);
        }
    }
}

TEST_F(ByteStreamBlocksTest, ComparatorTurnsOnlyTheFirstMatchingChannelTrue)
{
    ASSERT_TRUE(kit.load(blockElement(800403, 4, 1, "NUM_IN=\"3\"" + bufferAttributes(1, 2, 4, 3),
                                      pointElements({ 19 }, { 18, 17, 17, 17 })
                                          + currentValues({ { 0, 0, 3, 4, "aa" }, { 0, 1, 3, 4, "bb" }, { 0, 2, 3, 4, "aa" } })),
                         6));
    struct Case
    {
        juce::var in;
        std::vector<double> out; // Condition #, then the channels
    };
    for (const Case& c : { Case { stream({ 0xaa }), { 1, 1, 0, 0 } }, Case { stream({ 0xbb }), { 2, 0, 1, 0 } },
                           Case { stream({ 0xcc }), { 0, 0, 0, 0 } } })
    {
        kit.write(2, c.in);
        const auto reports = kit.pass();
        std::vector<double> out;
        for (int b = 3; b < 7; ++b)
            out.push_back(static_cast<double>(kit.value(b)));
        EXPECT_EQ(out, c.out);
        EXPECT_THAT(BlockTestKit::reportedUnder(reports, kit.target(4, 255, 1)),
                    ElementsAre(juce::String(c.out[0]).toStdString()));
    }

    // An empty constant matches an empty input; a write of a per-channel constant on 255 is ignored.
    write(4, 255, 3, "");
    write(4, 1, 3, "");
    kit.write(2, stream({}));
    kit.pass();
    EXPECT_EQ(static_cast<double>(kit.value(3)), 2.0);
}

// The comparison that the comparator, the bytes-to-logic converter and the kept values share.
// An empty block holds no data pointer: compared through juce::MemoryBlock's own operator, that
// null pointer reached memcmp (undefined, and reported by the sanitizer build on the old form).
TEST(BlockBytes, SameBytesComparesSizesFirstAndNeverReadsAnEmptyBlock)
{
    const auto block = [](std::initializer_list<int> bytes) { return *stream(bytes).getBinaryData(); };
    struct Case
    {
        juce::MemoryBlock a, b;
        bool same;
    };
    const Case cases[] = { { {}, {}, true },
                           { {}, block({ 0 }), false },
                           { block({ 0 }), {}, false },
                           { block({ 1, 2 }), block({ 1, 2 }), true },
                           { block({ 1, 2 }), block({ 1, 3 }), false },
                           { block({ 1, 2 }), block({ 1, 2, 0 }), false } };
    for (const auto& c : cases)
    {
        EXPECT_EQ(XCTLBlockBase::XsameBytes(c.a, c.b), c.same) << XCTLBlockBase::XhexText(c.a) << " / " << XCTLBlockBase::XhexText(c.b);
        EXPECT_EQ(XCTLKeptValue::Xsame(XCTLValueKind::Bytes, c.a, c.b), c.same);
    }
}

TEST_F(ByteStreamBlocksTest, DelayReleasesEachStreamAfterItsDelayOnePerPass)
{
    ASSERT_TRUE(kit.load(simpleBlock(800404, 4, "1", 19, 1, 19, 1, currentValues({ { 0, 255, 2, 0, "1000" } })), 3));
    const auto start = BlockTestKit::now().load();
    std::vector<std::pair<juce::int64, std::string>> left;
    for (juce::int64 t = 0; t <= 2000; t += 200)
    {
        BlockTestKit::now() = start + t;
        if (t == 200)
            kit.write(2, stream({ 1 }));
        if (t == 400)
            kit.write(2, stream({ 2 }));
        if (t == 600)
            kit.write(2, stream({ 2 })); // the same bytes, written again: queued again
        kit.pass();
        if (kit.wasChanged(3))
            left.emplace_back(t, hexAt(3));
    }
    EXPECT_THAT(left, ElementsAre(std::make_pair(1200LL, std::string("01")), std::make_pair(1400LL, std::string("02")),
                                  std::make_pair(1600LL, std::string("02"))));
    EXPECT_EQ(kit.block<XCTLBDELAY_CComponent>(4)->XgetDroppedCount(), 0);
}

// Every parameter the delay lists may be written: the pin values ask for the next evaluation
// only, which queues every channel's valid input once more, the delay is stored as well. A
// write of another parameter, of a per-channel one on 255, or beyond the channels is ignored.
TEST_F(ByteStreamBlocksTest, DelayWritesOfItsParametersQueueEveryValidInputAgain)
{
    ASSERT_TRUE(kit.load(simpleBlock(800404, 4, "2", 19, 2, 19, 2, currentValues({ { 0, 255, 2, 0, "1000" } })), 5));
    kit.write(2, stream({ 1 }));
    kit.write(3, stream({ 2 }));
    kit.pass();
    BlockTestKit::now() += 1000;
    kit.pass();
    ASSERT_EQ(hexes(4, 2), (std::vector<std::string> { "01", "02" }));
    kit.pass();

    struct Case
    {
        int channel;
        int param;
        const char* text;
        bool again;
    };
    const Case cases[] = { { 0, 0, "ff", true },   { 1, 1, "", true },      { 255, 2, "1000", true }, { 1, 2, "1000", true },
                           { 255, 0, "", false }, { 255, 1, "", false }, { 2, 0, "", false },      { 0, 3, "1", false } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "channel " << c.channel << ", parameter " << c.param);
        write(4, c.channel, c.param, c.text);
        kit.pass();
        BlockTestKit::now() += 1000;
        kit.pass();
        EXPECT_EQ(kit.wasChanged(4), c.again);
        EXPECT_EQ(kit.wasChanged(5), c.again);
        EXPECT_EQ(hexes(4, 2), (std::vector<std::string> { "01", "02" }));
        kit.pass();
    }
}

// A channel takes at most one stream per pass, and passes are at least 100 ms apart: over the
// longest delay of the library a stream per pass is held, none dropped, and each leaves in turn.
// A delay beyond that range (written by the daemon) would hold more than a channel keeps: what
// does not fit is dropped, counted and logged once.
TEST_F(ByteStreamBlocksTest, DelayHoldsEveryStreamItsDelayCanNeedAndBoundsTheRest)
{
    ASSERT_TRUE(kit.load(simpleBlock(800404, 4, "2", 19, 2, 19, 2, currentValues({ { 0, 255, 2, 0, "600000" } })), 5));
    auto* delay = kit.block<XCTLBDELAY_CComponent>(4);
    const auto text = [](int i) { return XCTLBlockBase::XhexText(*stream({ i & 0xff, i >> 8 }).getBinaryData()).toStdString(); };
    const int written = 600000 / 100 + 1;
    std::vector<std::string> released;
    for (int i = 0; i < written; ++i)
    {
        kit.write(3, stream({ i & 0xff, i >> 8 }));
        kit.pass();
        if (kit.wasChanged(5))
            released.push_back(hexAt(5));
        BlockTestKit::now() += 100;
    }
    EXPECT_EQ(delay->XgetDroppedCount(), 0);
    for (int i = 0; i < written && static_cast<int>(released.size()) < written; ++i)
    {
        kit.pass();
        if (kit.wasChanged(5))
            released.push_back(hexAt(5));
        BlockTestKit::now() += 100;
    }
    ASSERT_EQ(released.size(), static_cast<size_t>(written));
    for (int i = 0; i < written; ++i)
        ASSERT_EQ(released[static_cast<size_t>(i)], text(i)) << i;

    // Twice the longest delay: the channel fills and then drops.
    write(4, 255, 2, "1200000");
    const int beyond = XCTLBDELAY_CComponent::C_maxPendingPerChannel + 40;
    const auto lines = capturedLog([&] {
        for (int i = 0; i < beyond; ++i)
        {
            kit.write(3, stream({ i & 0xff, i >> 8 }));
            kit.pass();
            BlockTestKit::now() += 100;
        }
    });
    EXPECT_EQ(delay->XgetDroppedCount(), beyond - XCTLBDELAY_CComponent::C_maxPendingPerChannel);
    EXPECT_EQ(lines.size(), 1u);
}

// Streams as large as a network block hands on (up to its queue's bound each), one per pass: a
// channel holds no more bytes than every byte queue of the engine, and drops the rest, counted,
// while the ones it holds still leave in turn after the delay.
TEST_F(ByteStreamBlocksTest, DelayBoundsTheBytesAChannelHolds)
{
    ASSERT_TRUE(kit.load(simpleBlock(800404, 4, "1", 19, 1, 19, 1, currentValues({ { 0, 255, 2, 0, "600000" } })), 3));
    auto* delay = kit.block<XCTLBDELAY_CComponent>(4);
    constexpr size_t C_size = 64 * 1024;
    const int held = static_cast<int>(XCTLBDELAY_CComponent::C_maxPendingBytesPerChannel / C_size);
    const auto large = [](int tag) {
        juce::MemoryBlock block(C_size, true);
        static_cast<unsigned char*>(block.getData())[0] = static_cast<unsigned char>(tag);
        return juce::var(block);
    };
    const int written = held + 3;
    for (int i = 0; i < written; ++i)
    {
        kit.write(2, large(i));
        kit.pass();
        BlockTestKit::now() += 100;
    }
    EXPECT_EQ(delay->XgetDroppedCount(), written - held);

    BlockTestKit::now() += 600000;
    std::vector<int> released;
    for (int i = 0; i < written; ++i)
    {
        kit.pass();
        if (kit.wasChanged(3))
        {
            const auto* bytes = kit.value(3).getBinaryData();
            ASSERT_NE(bytes, nullptr);
            ASSERT_EQ(bytes->getSize(), C_size);
            released.push_back(static_cast<const unsigned char*>(bytes->getData())[0]);
        }
        BlockTestKit::now() += 100;
    }
    std::vector<int> first(static_cast<size_t>(held));
    std::iota(first.begin(), first.end(), 0);
    EXPECT_EQ(released, first);
}

TEST_F(ByteStreamBlocksTest, HolderCopiesOnTheEnablingWriteOrWhileEnabledInLevelMode)
{
    for (const bool level : { false, true })
    {
        BlockTestKit local;
        ASSERT_TRUE(local.load(blockElement(800405, 4, 1, "NUM_IN=\"2\"" + bufferAttributes(3, 2, 2, 5),
                                            pointElements({ 17, 19, 19 }, { 19, 19 })
                                                + currentValues({ { 0, 255, 3, 1, level ? "1" : "0" },
                                                                  { 9, 255, 0, 1, "1" } })),
                               6));
        // The stored enable state is 1, the input has no value yet: "0" is reported.
        auto reports = local.pass();
        EXPECT_THAT(BlockTestKit::reportedUnder(reports, local.target(4, 255, 0)), ElementsAre("0")) << level;

        local.write(3, stream({ 1 }));
        local.write(2, true);
        local.pass();
        EXPECT_EQ(XCTLBlockBase::XhexText(*local.value(5).getBinaryData()), "01");
        EXPECT_FALSE(local.isValid(6));

        local.write(3, stream({ 5 }));
        local.write(4, stream({ 6 }));
        local.pass();
        EXPECT_EQ(local.wasChanged(5), level) << level;
        EXPECT_EQ(local.wasChanged(6), level) << level;
    }
}

TEST_F(ByteStreamBlocksTest, QueueLetsOneStreamOutPerPassAndIsBounded)
{
    ASSERT_TRUE(kit.load(simpleBlock(800409, 4, "3", 19, 3, 19, 1), 5));
    kit.pass();
    kit.write(2, stream({ 1 }));
    kit.write(4, stream({ 3 }));
    kit.pass();
    EXPECT_EQ(hexAt(5), "01");
    kit.pass();
    EXPECT_EQ(hexAt(5), "03");
    EXPECT_TRUE(kit.wasChanged(5));
    kit.pass();
    EXPECT_FALSE(kit.wasChanged(5));

    // Three new streams per pass against one out: the queue fills and then drops, by count.
    auto* queue = kit.block<XCTLBQUEUE_CComponent>(4);
    for (int i = 0; i < 200; ++i)
    {
        kit.write(2, stream({ i, 0 }));
        kit.write(3, stream({ i, 1 }));
        kit.write(4, stream({ i, 2 }));
        kit.pass();
    }
    // Full after the pushes of the last pass, one let out since.
    EXPECT_EQ(queue->XgetQueuedCount(), XCTLByteQueue::C_maxMessages - 1);
    EXPECT_EQ(queue->XgetDroppedCount(), 3 * 200 - 200 - (XCTLByteQueue::C_maxMessages - 1));

    // And by bytes: one stream as large as the whole budget cannot be queued beside others.
    const juce::MemoryBlock big(XCTLByteQueue::C_maxBytes, true);
    const auto before = queue->XgetDroppedCount();
    kit.write(2, big);
    kit.pass();
    EXPECT_EQ(queue->XgetDroppedCount(), before + 1);
}

TEST_F(ByteStreamBlocksTest, InputSelectorTakesTheTruncatedIndexFromOne)
{
    ASSERT_TRUE(kit.load(blockElement(800406, 4, 1, "NUM_IN=\"3\"" + bufferAttributes(4, 2, 1, 6),
                                      pointElements({ 18, 19, 19, 19 }, { 19 })),
                         6));
    kit.write(3, stream({ 0x30 }));
    kit.write(4, stream({ 0x40 }));
    kit.write(5, stream({ 0x50 }));
    struct Case
    {
        double select;
        const char* out; // "" : nothing written in the pass
    };
    for (const Case& c : { Case { 0, "" }, Case { 1, "30" }, Case { 2.7, "40" }, Case { 4, "" }, Case { -1, "" } })
    {
        kit.write(2, c.select);
        kit.pass();
        EXPECT_EQ(kit.wasChanged(6) ? hexAt(6) : "", c.out) << c.select;
    }
}

TEST_F(ByteStreamBlocksTest, OutputSelectorMovesWithoutClearingTheOldOutput)
{
    ASSERT_TRUE(kit.load(blockElement(800407, 4, 1, "NUM_IN=\"3\"" + bufferAttributes(2, 2, 3, 4),
                                      pointElements({ 18, 19 }, { 19, 19, 19 })),
                         6));
    kit.write(3, stream({ 0xaa }));
    kit.write(2, 3.0);
    kit.pass();
    EXPECT_EQ(hexes(4, 3), (std::vector<std::string> { "-", "-", "aa" }));
    kit.write(2, 1.0);
    kit.pass();
    EXPECT_EQ(hexes(4, 3), (std::vector<std::string> { "aa", "-", "aa" }));
}
} // namespace

namespace
{
// The selectors and the holder share their passes with the number blocks; a byte-stream block
// still takes only streams: an input that holds a number is not a stream of its own.
TEST_F(ByteStreamBlocksTest, SelectorsAndHolderTakeNoNumberForAStream)
{
    ASSERT_TRUE(kit.load(blockElement(800406, 4, 1, "NUM_IN=\"3\"" + bufferAttributes(4, 2, 1, 6),
                                      pointElements({ 18, 19, 19, 19 }, { 19 })),
                         6));
    kit.write(3, stream({ 0x30 }));
    kit.write(2, 1.0);
    kit.pass();
    ASSERT_EQ(hexAt(6), "30");
    // The selected input now holds a number: the stream it last held is put out again.
    kit.write(3, 7.0);
    kit.pass();
    EXPECT_TRUE(kit.wasChanged(6));
    EXPECT_EQ(hexAt(6), "30");

    BlockTestKit outSelector;
    ASSERT_TRUE(outSelector.load(blockElement(800407, 4, 1, "NUM_IN=\"3\"" + bufferAttributes(2, 2, 3, 4),
                                              pointElements({ 18, 19 }, { 19, 19, 19 })),
                                 6));
    outSelector.write(3, 5.0);
    outSelector.write(2, 1.0);
    outSelector.pass();
    EXPECT_FALSE(outSelector.isValid(4));

    BlockTestKit holder;
    ASSERT_TRUE(holder.load(blockElement(800405, 4, 1, "NUM_IN=\"2\"" + bufferAttributes(3, 2, 2, 5),
                                         pointElements({ 17, 19, 19 }, { 19, 19 }) + currentValues({ { 0, 255, 3, 1, "1" } })),
                            6));
    holder.write(3, 9.0);
    holder.write(4, stream({ 6 }));
    holder.write(2, true);
    holder.pass();
    EXPECT_FALSE(holder.isValid(5));
    ASSERT_TRUE(holder.isValid(6));
    EXPECT_EQ(XCTLBlockBase::XhexText(*holder.value(6).getBinaryData()), "06");
}
} // namespace
