// The Pellanor frame: completion, checksum, extended form, binding of received frames and the
// raw-frame readers.
#include "GuardedBuffer.h"
#include "PellanorTestSupport.h"
#include "pellanor/XPellanorCPUDataLoadMessage.h"
#include "pellanor/XPellanorCPUDeviceMessages.h"
#include "pellanor/XPellanorCPUMessage.h"
#include "pellanor/XPellanorSYSMessageGeneric.h"

#include <gmock/gmock.h>

using namespace dravik::test;
using testing::ElementsAre;
using testing::ElementsAreArray;

namespace
{
const Bytes C_ownMac { 0x00, 0x11, 0x22, 0x33, 0x44, 0x55 };
const Bytes C_peerMac { 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF };

class PellanorFrame : public LogCaptureTest
{
};

TEST_F(PellanorFrame, PlainFrameCompletesToTwentyBytes)
{
    OwnDevice own(C_ownMac);
    XPellanorMessage message;
    uint16_t offset = 0;
    ASSERT_TRUE(message.XinitializeMessage(offset, nullptr, 0));
    EXPECT_EQ(offset, 19);

    message.XupdateSourceDestMacAddress(C_peerMac.data());
    message.XupdatePortType(PellanorPortType_UDP);
    EXPECT_EQ(message.XupdateMessageLengthAndCRC(), 18);

    // The checksum 0x0E is the 8-bit sum of 00 12, 02, both MACs, 00 and 00.
    EXPECT_THAT(sentFrame(message), ElementsAre(0x04, 0x00, 0x12, 0x0E, 0x02, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0xAA,
                                                0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00, 0x00, 0x05));
}

TEST_F(PellanorFrame, WithoutOwnDeviceOrDestinationTheAddressesAreZero)
{
    XPellanorCPUCommandMessage message;
    uint16_t offset = 0;
    ASSERT_TRUE(message.XinitializeMessage(offset, nullptr, 0));
    // Stale bytes must be overwritten, not kept.
    uint16_t size = 0;
    uint8_t* buffer = message.XgetMessageBufferAndSize(size);
    std::fill(buffer + 5, buffer + 17, 0x5A);

    message.XupdateSourceDestMacAddress(nullptr);
    message.XupdateMessageLengthAndCRC();
    EXPECT_THAT(slice(sentFrame(message), 5, 12), ElementsAreArray(Bytes(12, 0x00)));
}

TEST_F(PellanorFrame, ChecksumCoversBytesOneToLButNotItselfNorStartAndEnd)
{
    XPellanorCPUDeviceNameMessage message;
    uint16_t offset = 0;
    ASSERT_TRUE(message.XinitializeMessage(offset, nullptr, 0));
    message.XloadCommand(11, 0, 0);
    message.XloadDeviceName("Hall A");
    message.XupdatePortType(PellanorPortType_TCP);
    const uint16_t L = message.XupdateMessageLengthAndCRC();
    ASSERT_EQ(L, 56);
    const Bytes frame = sentFrame(message);
    ASSERT_EQ(frame.size(), 58u);
    EXPECT_EQ(frame[3], checksumByDefinition(frame, L));
    EXPECT_TRUE(message.XvalidateMessageCRC());

    for (uint32_t i = 0; i < frame.size(); ++i)
    {
        Bytes changed = frame;
        changed[i] ^= 0x01;
        const uint8_t sum = XPellanorMessage::XcomputeChecksum(changed.data(), L);
        const bool covered = i >= 1 && i <= L && i != 3;
        EXPECT_EQ(sum != frame[3], covered) << "byte " << i;
    }
}

TEST_F(PellanorFrame, ChecksumSwitchedOffWritesZero)
{
    ScopedChecksumSwitch off(false);
    XPellanorCPUCommandMessage message;
    uint16_t offset = 0;
    ASSERT_TRUE(message.XinitializeMessage(offset, nullptr, 0));
    message.XloadCommand(14, 0, 0);
    uint16_t size = 0;
    message.XgetMessageBufferAndSize(size)[3] = 0x77;
    ASSERT_EQ(message.XupdateMessageLengthAndCRC(), 24);
    EXPECT_EQ(sentFrame(message)[3], 0x00);
}

TEST_F(PellanorFrame, ReceivedChecksumIsValidatedWithTheValuesLogged)
{
    Bytes frame = receivedHeader(24, 1);
    frame.insert(frame.end(), { 0x00, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x05 });
    frame[3] = checksumByDefinition(frame, 24);
    const uint8_t good = frame[3];

    XPellanorCPUCommandMessage message;
    uint16_t offset = 0;
    ASSERT_TRUE(message.XinitializeMessage(offset, frame.data(), static_cast<uint32_t>(frame.size())));
    EXPECT_TRUE(message.XvalidateMessageCRC());

    frame[3] = static_cast<uint8_t>(good + 1);
    bool valid = true;
    const auto lines = capturedLog([&] { valid = message.XvalidateMessageCRC(); });
    EXPECT_FALSE(valid);
    EXPECT_THAT(lines, ElementsAre(errorLine("XPellanorMessage->XvalidateMessageCRC: Invalid CRC value "
                                             + std::to_string(good + 1) + " expected " + std::to_string(good))));
}

TEST_F(PellanorFrame, ValidationRefusesALengthBeyondTheReceivedBytes)
{
    // 26 bytes received, but the length field announces 0x4000: summing L bytes would run far
    // past the frame.
    Bytes bytes = receivedHeader(0x4000, 1);
    bytes.insert(bytes.end(), { 0x00, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x05 });
    GuardedBuffer frame(bytes.data(), bytes.size());

    XPellanorCPUCommandMessage message;
    uint16_t offset = 0;
    ASSERT_TRUE(message.XinitializeMessage(offset, frame.data(), static_cast<uint32_t>(frame.size())));
    bool valid = true;
    const auto lines = capturedLog([&] { valid = message.XvalidateMessageCRC(); });
    EXPECT_FALSE(valid);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, "ERROR  ");
}

TEST_F(PellanorFrame, CompletionWithoutBufferOrRoomFails)
{
    XPellanorCPUCommandMessage unbound;
    uint16_t result = 1;
    auto lines = capturedLog([&] { result = unbound.XupdateMessageLengthAndCRC(); });
    EXPECT_EQ(result, 0);
    EXPECT_THAT(lines, ElementsAre(errorLine("XPellanorMessage->XupdateMessageLengthAndCRC: Invalid Buffer")));

    // A borrowed buffer of 25 bytes holds the CPU header but not the end byte after it.
    Bytes buffer(25, 0x33);
    XPellanorCPUCommandMessage tight;
    uint16_t offset = 0;
    ASSERT_TRUE(tight.XinitializeMessage(offset, buffer.data(), 25));
    const Bytes bound = buffer;
    lines = capturedLog([&] { result = tight.XupdateMessageLengthAndCRC(); });
    EXPECT_EQ(result, 0);
    EXPECT_THAT(lines,
                ElementsAre(errorLine("XPellanorMessage->XupdateMessageLengthAndCRC: Message length larger than buffer")));
    EXPECT_EQ(buffer, bound) << "a refused completion writes nothing";
}

TEST_F(PellanorFrame, MessageLengthToSendIsLimitedToTheBuffer)
{
    Bytes bytes = receivedHeader(200, 1);
    bytes.insert(bytes.end(), { 0x00, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x05 });
    XPellanorCPUCommandMessage message;
    uint16_t offset = 0;
    ASSERT_TRUE(message.XinitializeMessage(offset, bytes.data(), static_cast<uint32_t>(bytes.size())));
    uint16_t size = 0;
    EXPECT_EQ(message.XgetMessageBufferAndMessageLength(size), bytes.data());
    EXPECT_EQ(size, bytes.size());
    EXPECT_EQ(message.XgetLength(), 200);
}

TEST_F(PellanorFrame, ExtendedFrameOfSeventyThousandBytes)
{
    // A PC data load with N = 70000 - 60 bytes of data gives L = 70000.
    const uint32_t dataSize = 70000 - 60;
    Bytes data(dataSize);
    for (uint32_t i = 0; i < dataSize; ++i)
        data[i] = static_cast<uint8_t>(i * 7 + 3);
    Bytes buffer(70002 + 10, 0x00);

    XPellanorCPUPCDataLoadMessage message;
    uint16_t offset = 0;
    ASSERT_TRUE(message.XinitializeMessage(offset, buffer.data(), static_cast<uint32_t>(buffer.size())));
    message.XloadCommand(0x8200);
    ASSERT_TRUE(message.XloadData("panel", data.data(), dataSize));
    ASSERT_EQ(message.XupdateExtendedMessageLengthAndCRC(), 70000u);

    EXPECT_THAT(slice(buffer, 1, 2), ElementsAre(0xFF, 0xFF));
    EXPECT_THAT(slice(buffer, 21, 4), ElementsAre(0x00, 0x01, 0x11, 0x70));
    EXPECT_EQ(buffer[0], 0x04);
    EXPECT_EQ(buffer[70001], 0x05);
    EXPECT_EQ(buffer[17], 3) << "payload type PC data";
    EXPECT_EQ(buffer[3], checksumByDefinition(buffer, 70000));
    EXPECT_EQ(message.XgetExtendedMessageLength(), 70000u);
}

TEST_F(PellanorFrame, ExtendedKindRefusesToAllocateItsOwnBuffer)
{
    XPellanorCPUPCDataLoadMessage message;
    uint16_t offset = 7;
    bool ok = true;
    const auto lines = capturedLog([&] { ok = message.XinitializeMessage(offset, nullptr, 0); });
    EXPECT_FALSE(ok);
    EXPECT_FALSE(message.XisBound());
    EXPECT_THAT(lines, ElementsAre(errorLine("XPellnaorMessage->XinitializeMessage: Message cannot create buffer for "
                                             "Extended message. Need to provie buffer to this message.")));
    EXPECT_EQ(message.XupdateExtendedMessageLengthAndCRC(), 0u);
}

TEST_F(PellanorFrame, AnExtendedFrameTooShortForItsLengthFieldIsNotCompleted)
{
    // The 32-bit length takes offsets 21 to 24; a frame that ends before 24 would get its end
    // byte inside that field. A CPU header makes L = 24, the smallest that holds it.
    struct Case
    {
        const char* name;
        std::unique_ptr<XPellanorMessage> message;
        uint32_t expected;
    };
    Case cases[] = {
        { "no payload, L = 18", std::make_unique<XPellanorMessage>(), 0 },
        { "CPU header, L = 24", std::make_unique<XPellanorCPUCommandMessage>(), 24 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bytes buffer(40, 0x00);
        uint16_t offset = 0;
        ASSERT_TRUE(c.message->XinitializeMessage(offset, buffer.data(), static_cast<uint32_t>(buffer.size())));
        const Bytes bound = buffer;
        uint32_t result = 1;
        const auto lines = capturedLog([&] { result = c.message->XupdateExtendedMessageLengthAndCRC(); });
        EXPECT_EQ(result, c.expected);
        if (c.expected == 0)
        {
            EXPECT_THAT(lines, ElementsAre(errorLine("XPellanorMessage->XupdateExtendedMessageLengthAndCRC: "
                                                     "Message length larger than buffer")));
            EXPECT_EQ(buffer, bound) << "a refused completion writes nothing";
            continue;
        }
        EXPECT_TRUE(lines.empty());
        EXPECT_THAT(slice(buffer, 1, 2), ElementsAre(0xFF, 0xFF));
        EXPECT_THAT(slice(buffer, 21, 4), ElementsAre(0x00, 0x00, 0x00, 24));
        EXPECT_EQ(buffer[25], 0x05);
    }
}

TEST_F(PellanorFrame, ANormalFrameIsNeverSizedToTheExtendedMark)
{
    // A length field of 0xFFFF makes a receiver read the frame as extended: a frame of that
    // length cannot be sent as a normal one, and its buffer is not made. One byte less can.
    const std::string refusal = "XPellnaorMessage->XregenerateMessageBufferFromMessageLength: Message cannot create "
                                "buffer for Extended message. Need to provie buffer to this message.";
    for (const uint16_t L : { uint16_t(0xFFFF), uint16_t(0xFFFE) })
    {
        SCOPED_TRACE(L);
        XPellanorSYSMessageGeneric message(L - 24);
        Bytes given(70000, 0x00);
        uint16_t offset = 0;
        ASSERT_TRUE(message.XinitializeMessage(offset, given.data(), static_cast<uint32_t>(given.size())));
        ASSERT_EQ(message.XcalculateMessageLength(), L);

        const auto lines = capturedLog([&] { message.XregenerateMessageBufferFromMessageLength(); });
        uint32_t size = 0;
        const uint8_t* buffer = message.XgetExtendedMessageBufferAndSize(size);
        if (L == 0xFFFF)
        {
            EXPECT_THAT(lines, ElementsAre(errorLine(refusal)));
            EXPECT_EQ(buffer, given.data()) << "the buffer stays as it was";
            EXPECT_EQ(size, given.size());
            continue;
        }
        EXPECT_TRUE(lines.empty());
        EXPECT_NE(buffer, given.data());
        EXPECT_EQ(size, uint32_t(L) + 2);
        message.XloadCommand(0x0010, 0, 0);
        EXPECT_EQ(message.XupdateMessageLengthAndCRC(), L);
    }
}

TEST_F(PellanorFrame, BindingAReceivedFrameClearsItsResultCode)
{
    // A busy reply (result code 20) to a device name request: read on the raw bytes before
    // binding, the code is there; binding writes 0 in its place, in the received buffer too,
    // and the kind's payload type; every other byte stays as received.
    Bytes frame = receivedHeader(24, 1, XPellanorMessage::C_resultBusy);
    frame.insert(frame.end(), { 0x80, 0x0B, 0x00, 0x00, 0x00, 0x00, 0x05 });
    frame[17] = 0x09;
    EXPECT_EQ(XPellanorMessage::XgetResultCode(frame.data(), static_cast<uint32_t>(frame.size())), 20);
    Bytes expected = frame;
    expected[17] = 1;
    expected[18] = 0;

    XPellanorCPUCommandMessage message;
    uint16_t offset = 0;
    ASSERT_TRUE(message.XinitializeMessage(offset, frame.data(), static_cast<uint32_t>(frame.size())));
    EXPECT_EQ(frame, expected);
    EXPECT_EQ(XPellanorMessage::XgetResultCode(frame.data(), static_cast<uint32_t>(frame.size())), 0);

    uint16_t command = 0;
    message.XreadCommand(command);
    EXPECT_EQ(command, 0x800B);
}

TEST_F(PellanorFrame, BorrowedBufferGetsItsPayloadTypeWhenBound)
{
    Bytes buffer(40, 0x00);
    buffer[17] = 0x09;
    buffer[18] = 0x07;
    XPellanorCPUActionMessage message;
    uint16_t offset = 0;
    ASSERT_TRUE(message.XinitializeMessage(offset, buffer.data(), 40));
    EXPECT_EQ(buffer[17], 1);
    EXPECT_EQ(buffer[18], 0);
    message.XloadCommand(42, 0, 0);
    message.XloadAction(1);
    ASSERT_EQ(message.XupdateMessageLengthAndCRC(), 25);
    EXPECT_EQ(buffer[17], 1);
}

TEST_F(PellanorFrame, BufferTooShortForTheFieldsIsNotBound)
{
    // 30 bytes cannot hold a 1024-byte device information body.
    Bytes bytes = receivedHeader(28, 1);
    bytes.insert(bytes.end(), { 0x80, 0x0E, 0x00, 0x00, 0x00, 0x00, 0xAB, 0xCD, 0xEF, 0x12, 0x05 });
    GuardedBuffer frame(bytes.data(), bytes.size());

    XPellanorCPUDeviceInfoMessage message;
    uint16_t offset = 0;
    bool ok = true;
    const auto lines = capturedLog([&] { ok = message.XinitializeMessage(offset, frame.data(), 30); });
    EXPECT_FALSE(ok);
    EXPECT_FALSE(message.XisBound());
    EXPECT_THAT(lines, ElementsAre(errorLine("XPellanorMessage->XinitializeMessage: Buffer of 30 bytes too short for "
                                             "the message fields (1049 bytes)")));

    XPellanorDeviceID identity;
    identity.XsetDeviceName("unchanged");
    message.XreadDeviceInfo(&identity);
    EXPECT_EQ(identity.XgetDeviceName(), "unchanged");
    EXPECT_EQ(frame.contents(), std::string(bytes.begin(), bytes.end()));
}

// Sized anew, a message binds every field to its new buffer, the 32-bit length at offset 21
// too: left on the buffer bound before (freed when it was the message's own), an extended
// completion or read would touch that buffer.
TEST_F(PellanorFrame, ABufferMadeForTheCurrentFieldsCarriesTheExtendedLengthToo)
{
    XPellanorSYSMessageGeneric message(40);
    Bytes given(200, 0xAB);
    uint16_t offset = 0;
    ASSERT_TRUE(message.XinitializeMessage(offset, given.data(), static_cast<uint32_t>(given.size())));
    const Bytes bound = given;
    auto* payload = dynamic_cast<XPellanorSYSGenericPayload*>(message.XgetPayload());
    ASSERT_NE(payload, nullptr);
    payload->XsetLength(10);
    message.XregenerateMessageBufferFromMessageLength();

    uint32_t size = 0;
    const uint8_t* buffer = message.XgetExtendedMessageBufferAndSize(size);
    ASSERT_NE(buffer, given.data());
    ASSERT_EQ(size, 36u);
    EXPECT_EQ(message.XgetExtendedMessageLength(), 0u) << "read from the new buffer";
    message.XloadCommand(0x0010, 0, 0);
    // The extended length of this kind counts its CPU header: 24.
    ASSERT_EQ(message.XupdateExtendedMessageLengthAndCRC(), 24u);
    EXPECT_THAT(Bytes(buffer + 21, buffer + 25), ElementsAre(0x00, 0x00, 0x00, 24));
    EXPECT_EQ(message.XgetExtendedMessageLength(), 24u);
    EXPECT_EQ(given, bound) << "the buffer bound before is not written";
}

// The 16-bit size of a buffer larger than 0xFFFF bytes is 0xFFFF, never the size's low bits
// (70000 would read as 4464).
TEST_F(PellanorFrame, TheSixteenBitSizeOfALargerBufferIsItsLargestValue)
{
    XPellanorCPUPCDataLoadMessage message;
    for (const uint32_t bytes : { 70000u, 65535u, 1000u })
    {
        SCOPED_TRACE(bytes);
        Bytes buffer(bytes, 0x00);
        uint16_t offset = 0;
        ASSERT_TRUE(message.XinitializeMessage(offset, buffer.data(), bytes));
        uint16_t size = 0;
        EXPECT_EQ(message.XgetMessageBufferAndSize(size), buffer.data());
        EXPECT_EQ(size, std::min<uint32_t>(bytes, 0xFFFF));
        uint32_t whole = 0;
        message.XgetExtendedMessageBufferAndSize(whole);
        EXPECT_EQ(whole, bytes);
    }
}

TEST_F(PellanorFrame, RebindingFreesTheOwnedBufferAndBindsTheNewOne)
{
    XPellanorCPUCommandMessage message;
    uint16_t offset = 0;
    ASSERT_TRUE(message.XinitializeMessage(offset, nullptr, 0));
    Bytes frame = receivedHeader(24, 1);
    frame.insert(frame.end(), { 0x00, 0x37, 0x00, 0x00, 0x00, 0x00, 0x05 });
    ASSERT_TRUE(message.XinitializeMessage(offset, frame.data(), static_cast<uint32_t>(frame.size())));
    uint16_t size = 0;
    EXPECT_EQ(message.XgetMessageBufferAndSize(size), frame.data());
    EXPECT_EQ(size, frame.size());
    uint16_t command = 0;
    message.XreadCommand(command);
    EXPECT_EQ(command, 55);
}

TEST_F(PellanorFrame, RawReadersNeedTheirByteInsideTheCount)
{
    Bytes frame = receivedHeader(18, 2, 7);
    frame.push_back(0x05);

    const struct
    {
        const char* reader;
        uint32_t count;
        int expected;
        const char* log;
    } cases[] = {
        { "port", 5, 2, nullptr },
        { "port", 4, 99, "XPellanorMessage->XgetPortType: Message length too short %4" },
        { "payload", 18, 2, nullptr },
        { "payload", 17, 99, "XPellanorMessage->XgetPayloadType: Message length too short 17" },
        { "result", 19, 7, nullptr },
        { "result", 18, 0, "XPellanorMessage->XgetResultCode: Message length too short 18" },
    };
    for (const auto& c : cases)
    {
        int value = -1;
        const auto lines = capturedLog([&] {
            const std::string reader = c.reader;
            if (reader == "port")
                value = XPellanorMessage::XgetPortType(frame.data(), c.count);
            else if (reader == "payload")
                value = XPellanorMessage::XgetPayloadType(frame.data(), c.count);
            else
                value = XPellanorMessage::XgetResultCode(frame.data(), c.count);
        });
        EXPECT_EQ(value, c.expected) << c.reader << " " << c.count;
        if (c.log != nullptr)
            EXPECT_THAT(lines, ElementsAre(errorLine(c.log))) << c.reader << " " << c.count;
        else
            EXPECT_TRUE(lines.empty()) << c.reader << " " << c.count;
    }
}

TEST_F(PellanorFrame, DeviceIdIsTheSourceMacMostSignificantFirst)
{
    Bytes frame = receivedHeader(18, 1);
    std::copy(C_ownMac.begin(), C_ownMac.end(), frame.begin() + 5);
    EXPECT_EQ(XPellanorMessage::XgetDeviceID(frame.data(), 11), 0x001122334455ull);

    uint64_t id = 1;
    const auto lines = capturedLog([&] { id = XPellanorMessage::XgetDeviceID(frame.data(), 10); });
    EXPECT_EQ(id, 0u);
    EXPECT_THAT(lines, ElementsAre(errorLine("XPellanorMessage->XgetDeviceID: Message length too short %10")));
}

TEST_F(PellanorFrame, SelfBroadcastIsRecognisedByTheOwnMac)
{
    Bytes frame = receivedHeader(18, 1);
    std::copy(C_ownMac.begin(), C_ownMac.end(), frame.begin() + 5);
    EXPECT_FALSE(XPellanorMessage::XisSelfBroadcastMessage(frame.data(), 19)) << "no own device yet";

    OwnDevice own(C_ownMac);
    EXPECT_TRUE(XPellanorMessage::XisSelfBroadcastMessage(frame.data(), 19));
    EXPECT_FALSE(XPellanorMessage::XisSelfBroadcastMessage(frame.data(), 10)) << "MAC not inside the count";
    frame[10] ^= 1;
    EXPECT_FALSE(XPellanorMessage::XisSelfBroadcastMessage(frame.data(), 19));
}
} // namespace
