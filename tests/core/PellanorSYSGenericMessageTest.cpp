// The CPU message with a raw body of a fixed length: the frames it builds and the bodies it
// takes out of received frames, which it binds only when all their bytes are there.
#include "PellanorTestSupport.h"
#include "pellanor/XPellanorSYSMessageGeneric.h"

#include <gmock/gmock.h>

#include <cstdint>

using namespace dravik::test;
using testing::ElementsAre;

namespace
{
class PellanorSYSGeneric : public LogCaptureTest
{
};

Bytes receivedFrame(const Bytes& body, uint16_t command)
{
    const auto L = static_cast<uint16_t>(24 + body.size());
    Bytes frame = receivedHeader(L, 1);
    frame.insert(frame.end(), { static_cast<uint8_t>(command >> 8), static_cast<uint8_t>(command), 0, 0, 0, 0 });
    frame.insert(frame.end(), body.begin(), body.end());
    frame.push_back(0x05);
    return frame;
}
} // namespace

TEST_F(PellanorSYSGeneric, EmptyBodyIsAPlainCPUHeaderFrame)
{
    XPellanorSYSMessageGeneric message(0);
    uint16_t offset = 0;
    ASSERT_TRUE(message.XinitializeMessage(offset, nullptr, 0));
    EXPECT_EQ(offset, 25);
    message.XloadCommand(0x0010, 0, 0);
    ASSERT_EQ(message.XupdateMessageLengthAndCRC(), 24);
    EXPECT_EQ(sentFrame(message).size(), 26u);
}

TEST_F(PellanorSYSGeneric, FourByteBodyFrame)
{
    const OwnDevice own({ 0x02, 0x11, 0x22, 0x33, 0x44, 0x55 });
    XPellanorSYSMessageGeneric message(4);
    uint16_t offset = 0;
    ASSERT_TRUE(message.XinitializeMessage(offset, nullptr, 0));
    message.XloadCommand(0x0010, 0, 0);
    const uint8_t body[] = { 0x01, 0x02, 0x03, 0x04 };
    message.XloadData(body);
    const uint8_t destination[6] = { 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5 };
    message.XupdateSourceDestMacAddress(destination);
    message.XupdatePortType(PellanorPortType_UDP);
    ASSERT_EQ(message.XupdateMessageLengthAndCRC(), 28);

    const Bytes frame = sentFrame(message);
    ASSERT_EQ(frame.size(), 30u);
    EXPECT_THAT(slice(frame, 0, 3), ElementsAre(0x04, 0x00, 0x1C));
    EXPECT_EQ(frame[3], checksumByDefinition(frame, 28));
    EXPECT_THAT(slice(frame, 5, 6), ElementsAre(0x02, 0x11, 0x22, 0x33, 0x44, 0x55));
    EXPECT_THAT(slice(frame, 11, 6), ElementsAre(0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5));
    EXPECT_THAT(slice(frame, 17, 13),
                ElementsAre(0x01, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05));
}

TEST_F(PellanorSYSGeneric, ReceivedBodyIsCopiedOut)
{
    Bytes frame = receivedFrame({ 9, 8, 7, 6, 5 }, 0x8010);
    // A receiver takes the body length from the length field.
    XPellanorSYSMessageGeneric message(((frame[1] << 8) | frame[2]) - 24);
    uint16_t offset = 0;
    ASSERT_TRUE(message.XinitializeMessage(offset, frame.data(), static_cast<uint32_t>(frame.size())));
    uint16_t command = 0;
    message.XreadCommand(command);
    EXPECT_EQ(command, 0x8010);
    Bytes out(5, 0);
    message.XreadData(out.data());
    EXPECT_EQ(out, (Bytes { 9, 8, 7, 6, 5 }));
}

TEST_F(PellanorSYSGeneric, FrameShorterThanItsBodyIsNotBound)
{
    // Five body bytes came without the end byte: a body of 5 (or 40) is not wholly there.
    Bytes frame = receivedFrame({ 1, 2, 3, 4, 5 }, 0x8010);
    frame.pop_back(); // no end byte either
    for (const int32_t announced : { 40, 5 })
    {
        SCOPED_TRACE(announced);
        XPellanorSYSMessageGeneric message(announced);
        uint16_t offset = 0;
        std::vector<LoggedLine> lines = capturedLog([&] {
            EXPECT_FALSE(message.XinitializeMessage(offset, frame.data(), static_cast<uint32_t>(frame.size())));
        });
        EXPECT_EQ(lines.size(), 1u);
        EXPECT_FALSE(message.XisBound());
        Bytes out(64, 0xEE);
        message.XreadData(out.data());
        EXPECT_EQ(out, Bytes(64, 0xEE)) << "nothing read from an unbound message";
    }
}

TEST_F(PellanorSYSGeneric, NewLengthChangesTheLengthsButNotTheBoundBody)
{
    XPellanorSYSMessageGeneric message(4);
    uint16_t offset = 0;
    ASSERT_TRUE(message.XinitializeMessage(offset, nullptr, 0));
    const uint8_t body[] = { 1, 2, 3, 4 };
    message.XloadData(body);
    auto* payload = dynamic_cast<XPellanorSYSGenericPayload*>(message.XgetPayload());
    ASSERT_NE(payload, nullptr);

    payload->XsetLength(100);
    EXPECT_EQ(payload->XgetLength(), 100);
    EXPECT_EQ(message.XcalculateMessageLength(), 124);
    EXPECT_EQ(message.XcalculateMaxMessageLength(), 126u);
    // The body stays the four bytes bound: reading copies no more than those.
    Bytes out(100, 0xEE);
    message.XreadData(out.data());
    EXPECT_EQ(slice(out, 0, 5), (Bytes { 1, 2, 3, 4, 0xEE }));
}

// A body length below 0 (a receiver's L - 24 of a frame shorter than a CPU header, say) is an
// empty body: the lengths and the frame are those of a plain CPU header, and no copy moves a
// byte. Kept as 0, the length never wraps into a huge copy or an offset before the body.
TEST_F(PellanorSYSGeneric, ANegativeBodyLengthIsAnEmptyBody)
{
    for (const int32_t length : { -1, -24, INT32_MIN })
    {
        SCOPED_TRACE(length);
        XPellanorSYSMessageGeneric message(length);
        auto* payload = dynamic_cast<XPellanorSYSGenericPayload*>(message.XgetPayload());
        ASSERT_NE(payload, nullptr);
        EXPECT_EQ(payload->XgetLength(), 0);
        EXPECT_EQ(message.XcalculateMessageLength(), 24);
        EXPECT_EQ(message.XcalculateMaxMessageLength(), 26u);

        uint16_t offset = 0;
        ASSERT_TRUE(message.XinitializeMessage(offset, nullptr, 0));
        EXPECT_EQ(offset, 25);
        message.XloadCommand(0x0010, 0, 0);
        const uint8_t body[4] = { 1, 2, 3, 4 };
        message.XloadData(body);
        ASSERT_EQ(message.XupdateMessageLengthAndCRC(), 24);
        const Bytes frame = sentFrame(message);
        ASSERT_EQ(frame.size(), 26u);
        EXPECT_EQ(frame.back(), 0x05);

        payload->XsetLength(length);
        EXPECT_EQ(payload->XgetLength(), 0);
        EXPECT_EQ(message.XcalculateMessageLength(), 24);
    }

    // A received plain CPU header frame read with a negative length: bound, nothing copied out.
    Bytes frame = receivedFrame({}, 0x8010);
    XPellanorSYSMessageGeneric message(-4);
    uint16_t offset = 0;
    ASSERT_TRUE(message.XinitializeMessage(offset, frame.data(), static_cast<uint32_t>(frame.size())));
    uint16_t command = 0;
    message.XreadCommand(command);
    EXPECT_EQ(command, 0x8010);
    Bytes out(8, 0xEE);
    message.XreadData(out.data());
    EXPECT_EQ(out, Bytes(8, 0xEE));
}

TEST_F(PellanorSYSGeneric, ABodyTooLongForAnOwnBufferIsRefused)
{
    // The largest frame the message could be is 26 + n bytes, counted without wrapping: a body
    // whose frame would pass 0xFFFE bytes gets no buffer of the message's own.
    const std::string refusal = "XPellnaorMessage->XinitializeMessage: Message cannot create buffer for Extended "
                                "message. Need to provie buffer to this message.";
    struct Case
    {
        int32_t length;
        bool bound;
    };
    for (const Case c : { Case { 65508, true }, Case { 65509, false }, Case { 65530, false }, Case { 65536, false },
                          Case { 200000, false } })
    {
        SCOPED_TRACE(c.length);
        XPellanorSYSMessageGeneric message(c.length);
        EXPECT_EQ(message.XcalculateMaxMessageLength(), 26u + static_cast<uint32_t>(c.length));
        uint16_t offset = 0;
        bool ok = !c.bound;
        const auto lines = capturedLog([&] { ok = message.XinitializeMessage(offset, nullptr, 0); });
        EXPECT_EQ(ok, c.bound);
        EXPECT_EQ(message.XisBound(), c.bound);
        if (c.bound)
        {
            EXPECT_TRUE(lines.empty());
            EXPECT_EQ(boundBuffer(message).size(), 26u + static_cast<uint32_t>(c.length));
        }
        else
        {
            EXPECT_THAT(lines, ElementsAre(errorLine(refusal)));
        }
    }
}
