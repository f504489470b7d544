// DSP parameter records, single and multi DSP messages, and the CTRL messages.
#include "GuardedBuffer.h"
#include "PellanorTestSupport.h"
#include "pellanor/XPellanorDSPMessage.h"

#include <gmock/gmock.h>

using namespace dravik::test;
using testing::ElementsAre;

namespace
{
XDSPOrvaneParameterID parameter(const juce::String& name, uint8_t type, uint16_t perm, uint8_t channel, uint8_t aux,
                                uint8_t param)
{
    XDSPOrvaneParameterID id;
    id.XsetModuleDefinitionName(name);
    id.XsetDSPModType(type);
    id.XsetModulePermID(perm);
    id.XsetDSPChannelID(channel);
    id.XsetDSPAuxID(aux);
    id.XsetDSPParamID(param);
    return id;
}

std::vector<int> fields(const XDSPOrvaneParameterID& id)
{
    return { id.XgetDSPModType(), id.XgetModulePermID(), id.XgetDSPChannelID(), id.XgetDSPAuxID(),
             id.XgetDSPParamID() };
}

class PellanorDSP : public LogCaptureTest
{
};

TEST_F(PellanorDSP, ReadAndWriteRecords)
{
    const auto id = parameter("EQ5BN", 1, 3, 0, 0, 9);

    XPellanorDSPReadMessage read;
    uint16_t offset = 0;
    ASSERT_TRUE(read.XinitializeMessage(offset, nullptr, 0));
    read.XloadDSPParameter(&id);
    ASSERT_EQ(read.XupdateMessageLengthAndCRC(), 32);
    Bytes frame = sentFrame(read);
    ASSERT_EQ(frame.size(), 34u);
    EXPECT_EQ(frame[17], 0);
    EXPECT_THAT(slice(frame, 19, 14), ElementsAre('E', 'Q', '5', 'B', 'N', 0, 0, 0, 0x01, 0x00, 0x03, 0x00, 0x00, 0x09));

    XPellanorDSPWriteMessage write;
    ASSERT_TRUE(write.XinitializeMessage(offset, nullptr, 0));
    write.XloadDSPParameter(&id, -1);
    ASSERT_EQ(write.XupdateMessageLengthAndCRC(), 36);
    frame = sentFrame(write);
    ASSERT_EQ(frame.size(), 38u);
    EXPECT_THAT(slice(frame, 19, 18), ElementsAre('E', 'Q', '5', 'B', 'N', 0, 0, 0, 0x01, 0x80, 0x03, 0x00, 0x00, 0x09,
                                                  0xFF, 0xFF, 0xFF, 0xFF));

    XDSPOrvaneParameterID back;
    int32_t value = 0;
    write.XreadDSPParameter(&back, value);
    EXPECT_EQ(back.XgetModuleDefinitionName(), "EQ5BN");
    EXPECT_EQ(fields(back), (std::vector<int> { 1, 3, 0, 0, 9 }));
    EXPECT_EQ(value, -1);
}

TEST_F(PellanorDSP, NamesArePaddedOrCutToEightBytes)
{
    const struct
    {
        juce::String name;
        Bytes field;
        juce::String readBack;
    } cases[] = {
        { "MIX", { 'M', 'I', 'X', 0, 0, 0, 0, 0 }, "MIX" },
        { "ABCDEFGHIJ", { 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H' }, "ABCDEFGH" },
        { "ABCDEFGH", { 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H' }, "ABCDEFGH" },
    };
    for (const auto& c : cases)
    {
        Bytes record(14, 0x77);
        XPellanorDSPReadPayload::XwriteRecord(record.data(), parameter(c.name, 0, 0, 0, 0, 0), false);
        EXPECT_EQ(slice(record, 0, 8), c.field) << c.name;
        XDSPOrvaneParameterID id;
        XPellanorDSPReadPayload::XreadRecord(record.data(), id, false);
        EXPECT_EQ(id.XgetModuleDefinitionName(), c.readBack);
    }
}

TEST_F(PellanorDSP, WriteFlagLivesInBitFifteenOnly)
{
    const auto id = parameter("X", 2, 0x8005, 1, 2, 3);
    Bytes record(18, 0);
    uint8_t* cursor = record.data();
    XPellanorDSPReadPayload::XloadOffsetDSPParameter(cursor, &id, false);
    EXPECT_EQ(cursor, record.data() + 14);
    EXPECT_THAT(slice(record, 9, 2), ElementsAre(0x00, 0x05));

    cursor = record.data();
    XPellanorDSPWritePayload::XloadOffsetDSPParameter(cursor, &id, 1234567);
    EXPECT_EQ(cursor, record.data() + 18);
    EXPECT_THAT(slice(record, 9, 2), ElementsAre(0x80, 0x05));
    EXPECT_THAT(slice(record, 14, 4), ElementsAre(0x00, 0x12, 0xD6, 0x87));

    XDSPOrvaneParameterID back;
    int32_t value = 0;
    const uint8_t* readCursor = record.data();
    XPellanorDSPWritePayload::XreadOffsetDSPParameter(readCursor, &back, value);
    EXPECT_EQ(back.XgetModulePermID(), 5);
    EXPECT_EQ(value, 1234567);
}

TEST_F(PellanorDSP, MultiFramesOfSeventyRecords)
{
    const auto id = parameter("GAIN", 3, 17, 4, 0, 1);
    XPellanorDSPMultiReadMessage read;
    uint16_t offset = 0;
    ASSERT_TRUE(read.XinitializeMessage(offset, nullptr, 0));
    EXPECT_EQ(boundBuffer(read).size(), 1002u);
    for (uint16_t i = 0; i < 70; ++i)
        read.XloadDSPParameter(i, &id);
    read.XloadNumberOfParameters(70);
    ASSERT_EQ(read.XupdateMessageLengthAndCRC(), 1000);
    EXPECT_EQ(sentFrame(read)[17], 2);

    XPellanorDSPMultiWriteMessage write;
    ASSERT_TRUE(write.XinitializeMessage(offset, nullptr, 0));
    EXPECT_EQ(boundBuffer(write).size(), 1282u);
    for (uint16_t i = 0; i < 70; ++i)
        write.XloadDSPParameter(i, &id, i);
    write.XloadNumberOfParameters(70);
    ASSERT_EQ(write.XupdateMessageLengthAndCRC(), 1280);
}

TEST_F(PellanorDSP, CountIsCutToSeventyAndIndexSeventyIsIgnored)
{
    XPellanorDSPMultiReadMessage message;
    uint16_t offset = 0;
    ASSERT_TRUE(message.XinitializeMessage(offset, nullptr, 0));
    message.XloadNumberOfParameters(100);
    EXPECT_EQ(message.XreadNumberOfParameters(), 70);
    EXPECT_THAT(slice(boundBuffer(message), 19, 2), ElementsAre(0x00, 70));

    const Bytes before = boundBuffer(message);
    const auto id = parameter("X", 1, 1, 1, 1, 1);
    message.XloadDSPParameter(70, &id);
    EXPECT_EQ(boundBuffer(message), before);

    XDSPOrvaneParameterID untouched = parameter("KEEP", 9, 9, 9, 9, 9);
    message.XreadDSPParameter(70, &untouched);
    EXPECT_EQ(untouched.XgetModuleDefinitionName(), "KEEP");
}

TEST_F(PellanorDSP, ReceivedMultiWriteRecordsAreEighteenBytesApart)
{
    Bytes frame = receivedHeader(18 + 2 + 3 * 18, 2);
    frame.insert(frame.end(), { 0x00, 0x03 });
    for (int i = 0; i < 3; ++i)
    {
        Bytes record(18, 0);
        XPellanorDSPReadPayload::XwriteRecord(record.data(), parameter("M" + juce::String(i), 1, 10, 0, 0,
                                                                       static_cast<uint8_t>(i)),
                                              true);
        record[17] = static_cast<uint8_t>(100 + i);
        frame.insert(frame.end(), record.begin(), record.end());
    }
    frame.push_back(0x05);

    XPellanorDSPMultiWriteMessage message;
    uint16_t offset = 0;
    ASSERT_TRUE(message.XinitializeMessage(offset, frame.data(), static_cast<uint32_t>(frame.size())));
    ASSERT_EQ(message.XreadNumberOfParameters(), 3);
    for (uint16_t i = 0; i < 3; ++i)
    {
        XDSPOrvaneParameterID id;
        int32_t value = 0;
        message.XreadDSPParameter(i, &id, value);
        EXPECT_EQ(id.XgetModuleDefinitionName(), "M" + juce::String(i));
        EXPECT_EQ(id.XgetDSPParamID(), i);
        EXPECT_EQ(value, 100 + i);
    }
}

TEST_F(PellanorDSP, ReceivedCountIsLimitedToTheRecordsTheFrameHolds)
{
    // The count says 0xFFFF; the datagram holds two value records.
    Bytes bytes = receivedHeader(18 + 2 + 2 * 18, 2);
    bytes.insert(bytes.end(), { 0xFF, 0xFF });
    for (int i = 0; i < 2; ++i)
    {
        Bytes record(18, 0);
        XPellanorDSPReadPayload::XwriteRecord(record.data(), parameter("R", 1, 1, 0, 0, static_cast<uint8_t>(i)), true);
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    bytes.push_back(0x05);
    GuardedBuffer frame(bytes.data(), bytes.size());

    XPellanorDSPMultiWriteMessage message;
    uint16_t offset = 0;
    ASSERT_TRUE(message.XinitializeMessage(offset, frame.data(), static_cast<uint32_t>(frame.size())));
    const uint16_t count = message.XreadNumberOfParameters();
    EXPECT_EQ(count, 2);
    for (uint16_t i = 0; i < 70; ++i)
    {
        XDSPOrvaneParameterID id = parameter("NONE", 0, 0, 0, 0, 0xEE);
        int32_t value = -5;
        message.XreadDSPParameter(i, &id, value);
        EXPECT_EQ(id.XgetDSPParamID(), i < 2 ? i : 0xEE) << i;
    }
}

TEST_F(PellanorDSP, ReceivedCountIsLimitedByTheFrameLengthInsideALargerBlock)
{
    // A receive block of 2048 bytes holds one frame whose length field announces three read
    // records, but whose count claims fifty: the bytes after the frame are no records.
    Bytes block(2048, 0x00);
    const Bytes header = receivedHeader(18 + 2 + 3 * 14, 2);
    std::copy(header.begin(), header.end(), block.begin());
    block[19] = 0;
    block[20] = 50;

    XPellanorDSPMultiReadMessage message;
    uint16_t offset = 0;
    ASSERT_TRUE(message.XinitializeMessage(offset, block.data(), 2048));
    EXPECT_EQ(message.XreadNumberOfParameters(), 3);
}

TEST_F(PellanorDSP, ReplyBufferIsSizedForTheExpectedCount)
{
    XPellanorDSPMultiWriteMessage reply;
    uint16_t offset = 0;
    ASSERT_TRUE(reply.XinitializeMessage(offset, nullptr, 0));
    reply.XloadNumberOfParameters(5);
    reply.XregenerateMessageBufferFromMessageLength();
    EXPECT_EQ(boundBuffer(reply).size(), 18u + 2 + 5 * 18 + 2);
    EXPECT_EQ(reply.XreadNumberOfParameters(), 0) << "fields start empty again";

    const auto id = parameter("V", 1, 2, 3, 4, 5);
    for (uint16_t i = 0; i < 5; ++i)
        reply.XloadDSPParameter(i, &id, i * 10);
    reply.XloadDSPParameter(5, &id, 50); // no room: ignored
    reply.XloadNumberOfParameters(5);
    EXPECT_EQ(reply.XupdateMessageLengthAndCRC(), 110);
    EXPECT_EQ(sentFrame(reply).size(), 112u);
    EXPECT_EQ(sentFrame(reply)[17], 2);
}

TEST_F(PellanorDSP, CtrlPayloadTakesItsFlagsFromTheFrame)
{
    const auto id = parameter("LOGIC", 4, 0x0010, 1, 0, 2);
    Bytes frame = receivedHeader(36, 0);
    Bytes record(18, 0);
    XPellanorCTRLPayload::XloadOffsetDSPParameter(record.data(), &id, 99, true, true);
    frame.insert(frame.end(), record.begin(), record.end());
    frame.push_back(0x05);

    XPellanorCTRLMessage message;
    uint16_t offset = 0;
    ASSERT_TRUE(message.XinitializeMessage(offset, frame.data(), static_cast<uint32_t>(frame.size())));
    EXPECT_TRUE(message.XreadDSPRW());
    EXPECT_EQ(message.XcalculateMessageLength(), 36);
    XDSPOrvaneParameterID back;
    int32_t value = 0;
    message.XreadDSPParameter(&back, value);
    EXPECT_EQ(back.XgetModuleDefinitionName(), "LOGIC");
    EXPECT_EQ(back.XgetModulePermID(), 0x10);
    EXPECT_EQ(value, 99);

    // Bit 15 clear: a read without value.
    frame[19 + 9] = 0x00;
    XPellanorCTRLMessage readOnly;
    ASSERT_TRUE(readOnly.XinitializeMessage(offset, frame.data(), static_cast<uint32_t>(frame.size())));
    EXPECT_FALSE(readOnly.XreadDSPRW());
    EXPECT_EQ(readOnly.XcalculateMessageLength(), 32);
}

TEST_F(PellanorDSP, CtrlMessageKeepsThePayloadTypeByte)
{
    const auto id = parameter("C", 1, 1, 1, 1, 1);
    Bytes buffer(60, 0);
    buffer[17] = 0x06;
    XPellanorCTRLMessage message(true, false);
    uint16_t offset = 0;
    ASSERT_TRUE(message.XinitializeMessage(offset, buffer.data(), 60));
    message.XloadDSPParameter(&id, 7);
    ASSERT_EQ(message.XupdateMessageLengthAndCRC(), 36);
    EXPECT_EQ(buffer[17], 0x06);
    EXPECT_THAT(slice(buffer, 28, 2), ElementsAre(0x00, 0x01)) << "a read record carrying a value";
    EXPECT_THAT(slice(buffer, 33, 4), ElementsAre(0, 0, 0, 7));
}

TEST_F(PellanorDSP, CtrlMultiRecordsFollowTheFlags)
{
    const auto id = parameter("CM", 2, 0x22, 0, 1, 2);
    XPellanorCTRLMultiMessage message(false, true);
    uint16_t offset = 0;
    ASSERT_TRUE(message.XinitializeMessage(offset, nullptr, 0));
    EXPECT_EQ(boundBuffer(message).size(), 20u + 2 + 70 * 18);
    message.XloadDSPParameter(0, &id, 11);
    message.XloadDSPParameter(1, &id, 22);
    message.XloadNumberOfParameters(2);
    ASSERT_EQ(message.XupdateMessageLengthAndCRC(), 18 + 2 + 2 * 18);
    Bytes frame = sentFrame(message);
    EXPECT_THAT(slice(frame, 21 + 9, 2), ElementsAre(0x80, 0x22));
    EXPECT_THAT(slice(frame, 21 + 18 + 9, 2), ElementsAre(0x80, 0x22));

    // Parsed back, the flags come from the first record.
    XPellanorCTRLMultiMessage parsed;
    ASSERT_TRUE(parsed.XinitializeMessage(offset, frame.data(), static_cast<uint32_t>(frame.size())));
    EXPECT_TRUE(parsed.XreadDSPRW());
    ASSERT_EQ(parsed.XreadNumberOfParameters(), 2);
    XDSPOrvaneParameterID back;
    int32_t value = 0;
    parsed.XreadDSPParameter(1, &back, value);
    EXPECT_EQ(fields(back), (std::vector<int> { 2, 0x22, 0, 1, 2 }));
    EXPECT_EQ(value, 0) << "the writer had no value to carry";

    EXPECT_TRUE(parsed.XadjustBufSize(40));
    const auto lines = capturedLog([&] { EXPECT_FALSE(parsed.XadjustBufSize(static_cast<uint32_t>(frame.size()) + 1)); });
    EXPECT_EQ(lines.size(), 1u);
}

TEST_F(PellanorDSP, MissingParameterIsANoOp)
{
    XPellanorDSPWriteMessage message;
    uint16_t offset = 0;
    ASSERT_TRUE(message.XinitializeMessage(offset, nullptr, 0));
    const Bytes before = boundBuffer(message);
    message.XloadDSPParameter(nullptr, 5);
    int32_t value = 3;
    message.XreadDSPParameter(nullptr, value);
    EXPECT_EQ(boundBuffer(message), before);
    EXPECT_EQ(value, 3);
}
} // namespace
