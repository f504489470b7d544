// The engine's end of the control channel against a segment laid out as the daemon makes it.
#include "EngineChannelSupport.h"
#include "../../core/CapturedLog.h"

#include "engine/CtlInterface2.h"
#include "engine/XControllerProcessor.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

using namespace ctl_channel;
using ctl_engine::CtlInterface2;
using ctl_engine::ctl_comm_cmd_t;
using dravik::test::DaemonSideSegment;

namespace
{
// The step of 7 makes neighbouring bytes differ, and no value repeats within 256 bytes, so a lost,
// doubled or shifted byte shows up. Seed 1 gives 1, 8, 15 and so on.
std::vector<uint8_t> payloadOf(size_t n, uint8_t seed)
{
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
}
} // namespace

class CtlInterface2Test : public ::testing::Test
{
protected:
    // Each test gets a new segment, zero-filled by ftruncate, so both rings start empty at index
    // 0. A failed assertion here keeps the test body from running on a null mapping.
    void SetUp() override { ASSERT_TRUE(segment.ok()); }
    DaemonSideSegment segment;
};

TEST_F(CtlInterface2Test, WithoutTheDaemonsSegmentNothingIsReadOrWritten)
{
    CtlInterface2 channel("/ctl_test_never_made");
    EXPECT_FALSE(channel.is_mapped());
    EXPECT_EQ(channel.msg_available(), 0);
    // Starts as true, so the false expected below can only come from the call itself.
    bool ok = true;
    EXPECT_TRUE(channel.read_from_cpu(false, &ok).empty());
    EXPECT_FALSE(ok);
    ctl_comm_cmd_t message{1, 2, 3};
    EXPECT_FALSE(channel.send_to_cpu(false, message));
}

TEST_F(CtlInterface2Test, AnEmptyRingAGivesNothing)
{
    CtlInterface2 channel(segment.segmentName());
    // Being mapped is what separates this case from the one without a segment: the empty result
    // and the false flag are the same in both.
    ASSERT_TRUE(channel.is_mapped());
    EXPECT_EQ(channel.msg_available(), 0);
    bool ok = true;
    EXPECT_TRUE(channel.read_from_cpu(false, &ok).empty());
    EXPECT_FALSE(ok);
}

TEST_F(CtlInterface2Test, FramesWrappingAtAnyByteAreReadBackByteForByte)
{
    // The frame (4 + 11 bytes) starts 15 bytes before the end down to the last byte: the length
    // field and the payload wrap at every position.
    for (uint32_t back = 1; back <= 15; ++back)
    {
        SCOPED_TRACE(back);
        // With back = 1 only the first length byte lies before the ring's end; with 4 the payload
        // starts exactly at index 0; with 15 the first frame ends on the last byte and the second
        // starts at 0.
        segment.startRingAAt(C_RingSize - back);
        const auto first = payloadOf(11, static_cast<uint8_t>(back));
        const auto second = payloadOf(3, 0x40);
        segment.put(first);
        segment.put(second);
        // Opened after the frames were put, so the channel has to take its position from the
        // indexes in the segment and not assume that it starts at 0.
        CtlInterface2 channel(segment.segmentName());
        EXPECT_EQ(channel.msg_available(), 2);
        bool ok = false;
        EXPECT_EQ(channel.read_from_cpu(false, &ok), first);
        EXPECT_TRUE(ok);
        EXPECT_EQ(channel.read_from_cpu(false, &ok), second);
        // Reading must also move the shared read index, since that is how the daemon learns that
        // the bytes are free again.
        EXPECT_EQ(segment.index(C_RingAReadIndex), segment.index(C_RingAWriteIndex));
        EXPECT_EQ(channel.msg_available(), 0);
    }
}

TEST_F(CtlInterface2Test, FramesSentWrapAtAnyByteOfRingB)
{
    for (uint32_t back = 1; back <= 15; ++back)
    {
        SCOPED_TRACE(back);
        segment.startRingBAt(C_RingSize - back);
        CtlInterface2 channel(segment.segmentName());
        auto payload = payloadOf(11, static_cast<uint8_t>(back));
        // The copy is taken before the call, so the comparison does not depend on what send_to_cpu
        // leaves in the payload it was given.
        const auto sent = payload;
        ASSERT_TRUE(channel.send_to_cpu(false, payload));
        // The length field is big-endian and counts the payload without itself: 11, although 15
        // bytes go into the ring. From back = 1 the write index therefore ends at 14.
        std::vector<uint8_t> expected{0, 0, 0, 11};
        expected.insert(expected.end(), sent.begin(), sent.end());
        EXPECT_EQ(segment.takeRingB(), expected);
        EXPECT_EQ(segment.index(C_RingBWriteIndex), (C_RingSize - back + 15) & C_RingMask);
    }
}

TEST_F(CtlInterface2Test, AnEmptyRingBTakesAFrameOfAllButOneByteAndNoMore)
{
    CtlInterface2 channel(segment.segmentName());
    segment.startRingBAt(12345);
    // Equal indexes mean an empty ring, so one byte must stay free or a full ring would look
    // empty. That leaves 0xFFFFF usable bytes of 0x100000.
    EXPECT_TRUE(channel.buffer_available(0xFFFFF));
    EXPECT_FALSE(channel.buffer_available(0x100000));
    EXPECT_FALSE(channel.write(false, ctl_comm_cmd_t(0x100000, 0x55)));
    // Waiting could not help here, since even a fully drained ring is too small; a blocking write
    // has to refuse at once or it would hang.
    EXPECT_FALSE(channel.write(true, ctl_comm_cmd_t(0x100000, 0x55))) << "never fits, even blocking";
    EXPECT_EQ(segment.index(C_RingBWriteIndex), 12345u);
    EXPECT_TRUE(channel.write(false, ctl_comm_cmd_t(0xFFFFF, 0x55)));
    // The index advances by the bytes given and nothing more, so write adds no length field. From
    // 12345 it wraps to 12344, one behind the read index.
    EXPECT_EQ(segment.index(C_RingBWriteIndex), (12345u + 0xFFFFF) & C_RingMask);
    EXPECT_FALSE(channel.buffer_available(1)) << "full: one byte stays free";
}

TEST_F(CtlInterface2Test, WithDataInRingBAFrameFitsOnlyIntoTheFreeBytes)
{
    struct Case
    {
        uint32_t read, write;
    };
    // The cases cover data that lies in one piece and data that wraps, with the indexes near both
    // ends of the ring.
    for (const Case c : {Case{100, 200}, Case{200, 100}, Case{0, C_RingMask - 5}, Case{C_RingMask, 3}})
    {
        SCOPED_TRACE(std::to_string(c.read) + " " + std::to_string(c.write));
        segment.setIndex(C_RingBReadIndex, c.read);
        segment.setIndex(C_RingBWriteIndex, c.write);
        CtlInterface2 channel(segment.segmentName());
        // Unsigned subtraction under the mask handles both orders of the indexes. Read 200 and
        // write 100 leave 99 bytes; read 0 and write C_RingMask - 5 leave 5.
        const uint32_t free = (c.read - c.write - 1) & C_RingMask;
        EXPECT_TRUE(channel.buffer_available(free));
        EXPECT_FALSE(channel.buffer_available(free + 1));
        EXPECT_FALSE(channel.write(false, ctl_comm_cmd_t(free + 1, 1)));
        // A refused write must leave no part of a frame behind, or the daemon would read its first
        // bytes as a length.
        EXPECT_EQ(segment.index(C_RingBWriteIndex), c.write);
    }
}

TEST_F(CtlInterface2Test, AFrameRunningPastTheWrittenBytesDropsRingAWithALogLine)
{
    // A length that claims more than the daemon wrote, behind one good frame.
    segment.startRingAAt(500);
    segment.put({1, 2, 3, 4, 5, 6, 7, 8});
    // The length field claims 0x1000 (4096) bytes but only two follow. The good frame ends at 512
    // and the written bytes at 518, so the damaged read has to move the read index from 512 to 518
    // and no further.
    segment.putRaw({0, 0, 0x10, 0, 9, 9});
    CtlInterface2 channel(segment.segmentName());
    ASSERT_EQ(channel.msg_available(), 2);
    bool ok = false;
    EXPECT_EQ(channel.read_from_cpu(false, &ok), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    std::vector<dravik::test::LoggedLine> lines;
    ctl_comm_cmd_t damaged;
    lines = dravik::test::capturedLog([&] { damaged = channel.read_from_cpu(false, &ok); });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(damaged.empty());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].message.find("CtlInterface2::read : damaged frame"), std::string::npos) << lines[0];
    // Once a length is wrong the start of the next frame is unknown, so everything unread is
    // dropped and the ring can be used again from the write index.
    EXPECT_EQ(segment.index(C_RingAReadIndex), segment.index(C_RingAWriteIndex)) << "the read index never passes the write index";
    EXPECT_EQ(channel.msg_available(), 0);

    // A partial length field is damage too.
    segment.putRaw({0, 0});
    // Two stray bytes still count as one message, so a reader that asks first is led to the read
    // that clears them.
    EXPECT_EQ(channel.msg_available(), 1);
    dravik::test::capturedLog([&] { channel.read_from_cpu(false, &ok); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(segment.index(C_RingAReadIndex), segment.index(C_RingAWriteIndex));
}

TEST_F(CtlInterface2Test, AReportFramedStraightIntoRingBIsTheFrameSendToCpuMakes)
{
    // The report's frame (4 + 8 + text + 1 bytes) starts at every byte before the ring's end,
    // so that the length field, the header words, the text and the zero byte each wrap.
    const std::string text = "-2.5e+06";
    // Eight characters of text make a frame of 21 bytes: length field, two header words, text and
    // closing zero.
    const size_t frameLength = 4 + 8 + text.size() + 1;
    for (uint32_t back = 1; back <= frameLength; ++back)
    {
        SCOPED_TRACE(back);
        segment.startRingBAt(C_RingSize - back);
        CtlInterface2 channel(segment.segmentName());
        // Both header words are laid out big-endian, 0x20000000 and then 0x00A04021, the same
        // values passed to send_report_to_cpu below. The closing zero is added by hand here, while
        // the report call adds its own.
        ctl_comm_cmd_t built{0x20, 0, 0, 0, 0x00, 0xA0, 0x40, 0x21};
        built.insert(built.end(), text.begin(), text.end());
        built.push_back(0);
        ASSERT_TRUE(channel.send_to_cpu(false, built));
        const auto expected = segment.takeRingB();

        // Taking the bytes moved the read index, so both indexes go back to the same start;
        // otherwise the second frame would wrap at another byte than the first.
        segment.startRingBAt(C_RingSize - back);
        ASSERT_TRUE(channel.send_report_to_cpu(0x20000000u, 0x00A04021u, text.data(), text.size()));
        EXPECT_EQ(segment.takeRingB(), expected);
        EXPECT_EQ(segment.index(C_RingBWriteIndex), (C_RingSize - back + frameLength) & C_RingMask);
    }
}

TEST_F(CtlInterface2Test, AReportThatDoesNotFitIsRefusedAndLeavesRingBAsItWas)
{
    const std::string text(20, 'x');
    const uint32_t frameLength = 4 + 8 + 20 + 1;
    segment.setIndex(C_RingBReadIndex, 1000);
    // Write index 966 and read index 1000 leave 1000 - 966 - 1 = 33 bytes, exactly one frame.
    // Sending it moves the write index to 999.
    segment.setIndex(C_RingBWriteIndex, 1000 - frameLength - 1);
    CtlInterface2 channel(segment.segmentName());
    EXPECT_TRUE(channel.send_report_to_cpu(1, 2, text.data(), text.size())) << "exactly the free bytes";
    EXPECT_EQ(segment.index(C_RingBWriteIndex), 999u);
    // Even an empty text needs 13 bytes: length field, header words and closing zero.
    EXPECT_FALSE(channel.send_report_to_cpu(1, 2, "", 0)) << "full";
    EXPECT_EQ(segment.index(C_RingBWriteIndex), 999u);

    segment.startRingBAt(0);
    const std::string tooLong(C_RingMask - 4 - 8, 'y'); // one byte more than an empty ring holds
    EXPECT_FALSE(channel.send_report_to_cpu(1, 2, tooLong.data(), tooLong.size()));
    // One character less makes the frame C_RingMask bytes long, the most an empty ring takes, so
    // from 0 the write index ends on the last position.
    EXPECT_TRUE(channel.send_report_to_cpu(1, 2, tooLong.data(), tooLong.size() - 1));
    EXPECT_EQ(segment.index(C_RingBWriteIndex), C_RingMask);

    CtlInterface2 unmapped("/ctl_test_never_made");
    EXPECT_FALSE(unmapped.send_report_to_cpu(1, 2, text.data(), text.size()));
}

TEST_F(CtlInterface2Test, ABatchOfReportsIsTheFramesSentOneByOneAndAppearsWhenItEnds)
{
    // Texts of several lengths, so that the frames of the batch cross the ring's end at
    // every part of a frame as the start moves back.
    const std::vector<std::string> texts{"1", "", "-2.5e+06", "0a0b0c0d", "12345678901234567890"};
    // The five frames take 14, 13, 21, 21 and 33 bytes, 102 in all, so every start makes the batch
    // wrap. The ring's end passes through the whole of the first three frames and into the fourth.
    for (uint32_t back = 1; back <= 60; ++back)
    {
        SCOPED_TRACE(back);
        const uint32_t start = C_RingSize - back;
        segment.startRingBAt(start);
        CtlInterface2 channel(segment.segmentName());
        uint32_t word1 = 0x00A04021u;
        // Counting word1 up gives each frame its own header, so frames out of order would not
        // match. It is set back before the batch to produce the same headers.
        for (const auto& text : texts)
            ASSERT_TRUE(channel.send_report_to_cpu(0x20000000u, word1++, text.data(), text.size()));
        const auto expected = segment.takeRingB();

        segment.startRingBAt(start);
        {
            // The inner scope matters: the write index moves when the batch is destroyed, so the
            // checks after the brace see the finished batch.
            CtlInterface2::report_batch batch(channel);
            word1 = 0x00A04021u;
            for (const auto& text : texts)
                ASSERT_TRUE(batch.send(0x20000000u, word1++, text.data(), text.size()));
            EXPECT_EQ(segment.index(C_RingBWriteIndex), start) << "nothing shown before the batch ends";
        }
        EXPECT_EQ(segment.index(C_RingBWriteIndex), (start + expected.size()) & C_RingMask);
        EXPECT_EQ(segment.takeRingB(), expected);
    }
}

TEST_F(CtlInterface2Test, ABatchRefusesOnlyTheFramesThatDoNotFitAndUsesTheRoomTheDaemonFreesMeanwhile)
{
    const std::string text(20, 'x');
    const uint32_t frameLength = 4 + 8 + 20 + 1;
    // Room for exactly two frames: the rest of the ring holds frames the daemon has not taken.
    const uint32_t start = 1000 - 2 * frameLength - 1;
    segment.setIndex(C_RingBReadIndex, 1000);
    segment.setIndex(C_RingBWriteIndex, start);
    CtlInterface2 channel(segment.segmentName());
    {
        CtlInterface2::report_batch batch(channel);
        EXPECT_TRUE(batch.send(1, 2, text.data(), text.size()));
        // The frame would take 34 bytes where 33 are left. The refusal must not use up any of
        // them, since the next frame needs all 33.
        EXPECT_FALSE(batch.send(1, 2, std::string(21, 'y').data(), 21)) << "one byte more than is left";
        EXPECT_TRUE(batch.send(1, 2, text.data(), text.size())) << "a frame after a refused one still goes";
        EXPECT_FALSE(batch.send(1, 2, "", 0)) << "full";
        // Looking for room again shows the daemon the frames so far, so that it can take them.
        EXPECT_EQ(segment.index(C_RingBWriteIndex), 999u);

        // The daemon takes 40 bytes of what it had not taken: a frame of 33 fits now.
        segment.setIndex(C_RingBReadIndex, 1040);
        EXPECT_TRUE(batch.send(1, 2, text.data(), text.size()));
        EXPECT_FALSE(batch.send(1, 2, text.data(), text.size()));
    }
    EXPECT_EQ(segment.index(C_RingBWriteIndex), 999u + frameLength);
    // Moving the read index back to 933 makes takeRingB return just the 99 bytes of this batch,
    // from its first frame on.
    segment.setIndex(C_RingBReadIndex, start);
    const auto frames = segment.takeRingB();
    ASSERT_EQ(frames.size(), 3u * frameLength);
    // The length is 29: 8 bytes of header words, 20 of text and the closing zero. Three equal
    // slices show that the refused frames left nothing in between.
    std::vector<uint8_t> one{0, 0, 0, 29, 0, 0, 0, 1, 0, 0, 0, 2};
    one.insert(one.end(), text.begin(), text.end());
    one.push_back(0);
    for (size_t k = 0; k < 3; ++k)
        EXPECT_EQ(std::vector<uint8_t>(frames.begin() + k * frameLength, frames.begin() + (k + 1) * frameLength), one);

    CtlInterface2 unmapped("/ctl_test_never_made");
    // Destroying a batch on an unmapped channel is part of the test too: it happens at the end of
    // this function.
    CtlInterface2::report_batch nothing(unmapped);
    EXPECT_FALSE(nothing.send(1, 2, text.data(), text.size()));
}

TEST_F(CtlInterface2Test, TheEngineNeverRemovesTheDaemonsSegment)
{
    {
        // The inner scope destroys the channel before the name is looked up. The lookup passes no
        // O_CREAT, so it succeeds only if the name still exists.
        CtlInterface2 channel(segment.segmentName());
        ASSERT_TRUE(channel.is_mapped());
    }
    // The daemon owns the name: it may already hold the next engine's segment.
    const int fd = ::shm_open(segment.segmentName(), O_RDWR, 0);
    EXPECT_GE(fd, 0);
    if (fd >= 0)
        ::close(fd);
}

TEST(CtlCommandHeaderTest, EncodesAndDecodesTheWordsOfTheChannel)
{
    struct Case
    {
        bool write;
        uint16_t module;
        uint8_t channel, aux, param;
        std::vector<uint8_t> bytes;
    };
    // Word 1 holds, from the top, the write bit, 10 bits of module, 8 of channel, 8 of aux and the
    // upper 5 bits of the parameter; the lower 3 are the top bits of word 0. Parameter 9 = 1 * 8 +
    // 1 thus gives 0x20 in the first byte and 1 in the low bits of the last: 5 << 21, 2 << 13, 1
    // << 5 and 1 add up to 0x00A04021.
    const Case cases[] = {
        {false, 1023, 0, 0, 7, {0xE0, 0, 0, 0, 0x7F, 0xE0, 0, 0}},
        {true, 1023, 0, 0, 3, {0x60, 0, 0, 0, 0xFF, 0xE0, 0, 0}},
        {false, 5, 2, 1, 9, {0x20, 0, 0, 0, 0x00, 0xA0, 0x40, 0x21}},
        {true, 7, 255, 0, 3, {0x60, 0, 0, 0, 0x80, 0xFF, 0xE0, 0x00}},
        {false, 0, 255, 255, 255, {0xE0, 0, 0, 0, 0x00, 0x1F, 0xFF, 0xFF}},
    };
    for (const Case& c : cases)
    {
        uint32_t word0 = 0, word1 = 0;
        XControllerProcessor::XencodeCTLCommand(word0, word1, c.write, c.module, c.channel, c.aux, c.param);
        const std::vector<uint8_t> bytes{static_cast<uint8_t>(word0 >> 24), static_cast<uint8_t>(word0 >> 16),
                                         static_cast<uint8_t>(word0 >> 8),  static_cast<uint8_t>(word0),
                                         static_cast<uint8_t>(word1 >> 24), static_cast<uint8_t>(word1 >> 16),
                                         static_cast<uint8_t>(word1 >> 8),  static_cast<uint8_t>(word1)};
        EXPECT_EQ(bytes, c.bytes) << c.module << "/" << int(c.param);
        // Starts as the opposite of the expected value, so a decoder that left it alone would
        // fail.
        bool write = !c.write;
        uint16_t module = 0;
        uint8_t channel = 0, aux = 0, param = 0;
        // The lower 29 bits of word 0 carry no field. Setting them all checks that decoding takes
        // only the top three.
        XControllerProcessor::XdecodeCTLCommand(word0 | 0x1FFFFFFFu, word1, write, module, channel, aux, param);
        EXPECT_EQ(write, c.write);
        EXPECT_EQ(module, c.module);
        EXPECT_EQ(channel, c.channel);
        EXPECT_EQ(aux, c.aux);
        EXPECT_EQ(param, c.param);
    }
}
