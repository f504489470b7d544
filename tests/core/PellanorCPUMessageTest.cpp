// CPU header, command codes and the reply rule, the frame size of every CPU message kind, and
// the segmented transfers.
#include "GuardedBuffer.h"
#include "PellanorTestSupport.h"
#include "foundation/XUtility.h"
#include "pellanor/XPellanorCPUDataLoadMessage.h"
#include "pellanor/XPellanorCPUDeviceMessages.h"
#include "pellanor/XPellanorCPUInfoMessages.h"
#include "pellanor/XPellanorCPUMessage.h"

#include <gmock/gmock.h>

#include <functional>

using namespace dravik::test;
using testing::ElementsAre;
using testing::ElementsAreArray;

namespace
{
// Tests the CPU header, the reply codes, the frame length of each listed message kind, and the
// transfers that split an image into numbered segments. A sender is initialised, given a command
// and then data, and completed; a reader then binds the resulting bytes and is told the full size,
// from which it works out how long a segment must be. Refusals are checked through the captured
// log, the result and the outputs, which are given start values that would reveal a change. The
// last tests cover the PC data message, which works in a caller's buffer and carries a 32-bit
// length.
class PellanorCPU : public LogCaptureTest
{
};

TEST_F(PellanorCPU, HeartbeatCarriesTheStatusFlagsHighByteFirst)
{
    XPellanorCPUCommandMessage message;
    uint16_t offset = 0;
    ASSERT_TRUE(message.XinitializeMessage(offset, nullptr, 0));
    // The offset handed back is where the end byte belongs: 25 for a message without a body.
    EXPECT_EQ(offset, 25);
    message.XloadCommand(0x8000, 0, 0x1234);
    message.XupdatePortType(PellanorPortType_UDP);
    // The length field leaves out two bytes of the frame, so 24 belongs to 26 bytes.
    ASSERT_EQ(message.XupdateMessageLengthAndCRC(), 24);

    const Bytes frame = sentFrame(message);
    ASSERT_EQ(frame.size(), 26u);
    EXPECT_EQ(frame[17], 1) << "payload type CPU";
    EXPECT_THAT(slice(frame, 19, 6), ElementsAre(0x80, 0x00, 0x00, 0x00, 0x12, 0x34));
    EXPECT_EQ(frame[25], 0x05);
}

TEST_F(PellanorCPU, LoadingTheCommandAloneKeepsPresetAndSequence)
{
    XPellanorCPUCommandMessage message;
    uint16_t offset = 0;
    ASSERT_TRUE(message.XinitializeMessage(offset, nullptr, 0));
    message.XloadCommand(49, 12, 3);
    // The one-argument form replaces only the two command bytes. Preset 12 and sequence 3 from the
    // call before must survive.
    message.XloadCommand(0x8031);
    uint16_t command = 0, preset = 0, sequence = 0;
    message.XreadCommand(command, preset, sequence);
    EXPECT_EQ(command, 0x8031);
    EXPECT_EQ(preset, 12);
    EXPECT_EQ(sequence, 3);

    message.XloadPresetNumber(69);
    // Both bytes are set and differ, so a lost or swapped half would be noticed.
    message.XloadPayloadNubmer(0xBEEF);
    message.XreadPresetNumber(preset);
    message.XreadPayloadNubmer(sequence);
    EXPECT_EQ(preset, 69);
    EXPECT_EQ(sequence, 0xBEEF);
}

TEST_F(PellanorCPU, ReplyRule)
{
    // Most of these replies are the request with the top bit set: 11 is 0x0B and gives 0x800B. Two
    // groups differ: 54 is answered with 0x8001, and the requests from 0x8200 up, which already
    // have that bit, get the next number.
    const std::pair<uint16_t, uint16_t> cases[] = {
        { 1, 0x8001 },      { 11, 0x800B },     { 13, 0x800D },     { 14, 0x800E },
        { 15, 0x800F },     { 55, 0x8037 },     { 54, 0x8001 },     { 0x8200, 0x8201 },
        { 0x8202, 0x8203 }, { 0x8204, 0x8205 }, { 69, 0x8045 },     { 22, 0x8016 },
    };
    for (const auto& [request, reply] : cases)
        EXPECT_EQ(XPellanorCPUMessage::XgetReplyCommand(request), reply) << request;
}

TEST_F(PellanorCPU, TransferCodesAndSegmentSizes)
{
    // Load begin/data/end, read begin/data/end and segment size of each transfer.
    const std::vector<std::vector<int>> expected = {
        { 20, 22, 24, 19, 21, 23, 1024 }, { 28, 30, 32, 27, 29, 31, 512 }, { 34, 36, 38, 33, 35, 37, 512 },
        { 34, 36, 38, 33, 35, 37, 4096 }, { 44, 46, 48, 43, 45, 47, 512 }, { 57, 51, 59, 58, 52, 60, 1024 },
        { 81, 83, 85, 82, 84, 86, 512 },  { 61, 63, 65, 0, 0, 0, 4096 },
    };
    for (size_t i = 0; i < expected.size(); ++i)
    {
        // Rows are matched by index, so the table's order matters. Two rows share the codes 33 to
        // 38 but use 512 and 4096 bytes, so a code alone does not settle the segment size. The
        // last row has zeros for the read codes.
        const auto& t = XPellanorCPUMessage::C_transfers[i];
        EXPECT_EQ((std::vector<int> { t.loadBegin, t.loadData, t.loadEnd, t.readBegin, t.readData, t.readEnd,
                                      t.segmentSize }),
                  expected[i])
            << t.name;
    }
}

TEST_F(PellanorCPU, RawHeaderReadersNeedTheLength)
{
    Bytes frame = receivedHeader(24, 1);
    // Command 44, preset 5 and sequence 9, then the end byte; the three values differ so that a
    // reader using the wrong offset is caught.
    frame.insert(frame.end(), { 0x00, 0x2C, 0x00, 0x05, 0x00, 0x09, 0x05 });

    // For each reader, the shortest accepted length and one below it. L is counted like the length
    // field, two less than the bytes: 19 means bytes 0 to 20, which just include the command at 19
    // and 20. A short frame yields 0xFFFF for the command and 0 for the other two.
    const struct
    {
        const char* reader;
        uint32_t L;
        int expected;
        // Null means that nothing may be logged.
        const char* log;
    } cases[] = {
        { "command", 19, 0x002C, nullptr },
        { "command", 18, 0xFFFF, "XPellanorCPUMessage->XgetCPUCommand: Message length too short %18" },
        { "preset", 21, 5, nullptr },
        { "preset", 20, 0, "XPellanorCPUMessage->XgetCPUPresetNumber: Message length too short %20" },
        { "sequence", 23, 9, nullptr },
        { "sequence", 22, 0, "XPellanorCPUMessage->XgetCPUPayloadSequence: Message length too short %22" },
    };
    for (const auto& c : cases)
    {
        // The expected results are never negative, so -1 would show that no reader had run.
        int value = -1;
        const auto lines = capturedLog([&] {
            const std::string reader = c.reader;
            if (reader == "command")
                value = XPellanorCPUMessage::XgetCPUCommand(frame.data(), c.L);
            else if (reader == "preset")
                value = XPellanorCPUMessage::XgetCPUPresetNumber(frame.data(), c.L);
            else
                value = XPellanorCPUMessage::XgetCPUPayloadSequence(frame.data(), c.L);
        });
        EXPECT_EQ(value, c.expected) << c.reader << " " << c.L;
        if (c.log != nullptr)
        {
            EXPECT_THAT(lines, ElementsAre(errorLine(c.log))) << c.reader;
        }
        else
        {
            EXPECT_TRUE(lines.empty()) << c.reader;
        }
    }
}

/** A CPU message kind that lost its payload (as a kind built on the bare base would). */
class PayloadlessCPUMessage : public XPellanorCPUMessage
{
};

TEST_F(PellanorCPU, ForwardersWithoutPayloadLogAndLeaveOutValues)
{
    PayloadlessCPUMessage message;
    uint16_t offset = 0;
    // Initialisation succeeds even without a payload; the missing payload is reported only by the
    // calls that need it.
    ASSERT_TRUE(message.XinitializeMessage(offset, nullptr, 0));
    // Start values that must still be there afterwards, because a reader without payload may not
    // touch its outputs.
    uint16_t command = 7, preset = 8, sequence = 9;
    const auto lines = capturedLog([&] {
        message.XloadCommand(1, 2, 3);
        message.XloadPresetNumber(2);
        message.XloadPayloadNubmer(3);
        message.XreadCommand(command, preset, sequence);
        message.XreadPresetNumber(preset);
        message.XreadPayloadNubmer(sequence);
    });
    // ElementsAre also checks the order, so the log lines must follow the order of the calls
    // above.
    EXPECT_THAT(lines, ElementsAre(errorLine("XPellanorCPUMessage->XloadCommand: Null payload. Command aborted!"),
                                   errorLine("XPellanorCPUMessage->XloadPresetNumber: Null payload. Command aborted!"),
                                   errorLine("XPellanorCPUMessage->XloadPayloadNubmer: Null payload. Command aborted!"),
                                   errorLine("XPellanorCPUMessage->XreadCommand: Null payload. Command aborted!"),
                                   errorLine("XPellanorCPUMessage->XreadPresetNumber: Null payload. Command aborted!"),
                                   errorLine("XPellanorCPUMessage->XreadPayloadNubmer: Null payload. Command aborted!")));
    EXPECT_EQ(command, 7);
    EXPECT_EQ(preset, 8);
    EXPECT_EQ(sequence, 9);
}

struct KindSize
{
    const char* name;
    // Returns a new object that the caller owns.
    std::function<XPellanorCPUMessage*()> make;
    // 24 plus the body size; for example, a netlist information body of 36 bytes gives 60.
    uint16_t lengthField;
};

TEST_F(PellanorCPU, EveryKindCompletesToItsLengthField)
{
    const KindSize kinds[] = {
        { "Command", [] { return new XPellanorCPUCommandMessage; }, 24 },
        { "DeviceInfo", [] { return new XPellanorCPUDeviceInfoMessage; }, 1048 },
        { "ShortDeviceInfo", [] { return new XPellanorCPUShortDeviceInfoMessage; }, 152 },
        { "HalvatInfo", [] { return new XPellanorCPUDeviceHalvatInfoMessage; }, 1048 },
        { "DeviceName", [] { return new XPellanorCPUDeviceNameMessage; }, 56 },
        { "Password", [] { return new XPellanorCPUPasswordMessage; }, 32 },
        { "EthernetInfo", [] { return new XPellanorCPUEthernetInfoMessage; }, 63 },
        { "DNSSetup", [] { return new XPellanorCPUDeviceDNSSetupMessage; }, 28 },
        { "TimeZoneSetup", [] { return new XPellanorCPUDeviceTimeZoneSetupMessage; }, 105 },
        { "EmailSetup", [] { return new XPellanorCPUDeviceEmailSetupMessage; }, 195 },
        { "RTC", [] { return new XPellanorCPURTCMessage; }, 43 },
        { "Action", [] { return new XPellanorCPUActionMessage; }, 25 },
        { "NetlistInfo", [] { return new XPellanorCPUNetlistInfoMessage; }, 60 },
        { "SchematicInfo", [] { return new XPellanorCPUSchematicInfoMessage; }, 60 },
        { "FileInfoRead", [] { return new XPellanorCPUFileInfoReadMessage; }, 144 },
        { "FileInfo", [] { return new XPellanorCPUFileInfoMessage; }, 60 },
        { "FileDelete", [] { return new XPellanorCPUFileDeleteMessage; }, 144 },
        { "PresetEnableMask", [] { return new XPellanorCPUPresetEnableMaskMessage; }, 94 },
        { "PresetInfoMultiRequest", [] { return new XPellanorCPUPresetInfoMultiRequestMessage; }, 78 },
        { "PresetInfoMultiResponse", [] { return new XPellanorCPUPresetInfoMultiResponseMessage; }, 728 },
        { "LoadBegin", [] { return new XPellanorCPULoadBeginMessage; }, 25 },
        { "FileLoadBegin", [] { return new XPellanorCPUFileLoadBeginMessage; }, 180 },
    };
    for (const auto& kind : kinds)
    {
        // Takes ownership at once, so a failing ASSERT that leaves the test early does not leak
        // the message.
        std::unique_ptr<XPellanorCPUMessage> message(kind.make());
        uint16_t offset = 0;
        ASSERT_TRUE(message->XinitializeMessage(offset, nullptr, 0)) << kind.name;
        // The end byte follows the last counted byte, so its index is the length field plus one.
        EXPECT_EQ(offset, kind.lengthField + 1) << kind.name;
        message->XloadCommand(0x1234, 0, 0);
        EXPECT_EQ(message->XupdateMessageLengthAndCRC(), kind.lengthField) << kind.name;
        const Bytes frame = sentFrame(*message);
        ASSERT_EQ(frame.size(), kind.lengthField + 2u) << kind.name;
        EXPECT_EQ(frame[17], 1) << kind.name;
        EXPECT_EQ(frame.back(), 0x05) << kind.name;
    }
}

// ---- Segmented transfers -----------------------------------------------------------------------

struct TransferKind
{
    // Also becomes part of the test name, so it must be unique and contain only letters, digits or
    // underscores.
    const char* name;
    std::function<XPellanorCPUDataLoadMessage*()> make;
    // Largest number of data bytes in one frame of this kind.
    uint16_t segmentSize;
};

// Each row runs the whole transfer test once, so another kind is covered by adding a row.
const TransferKind C_transferKinds[] = {
    { "Netlist", [] { return new XPellanorCPUNetlistLoadMessage; }, 1024 },
    { "Schematic", [] { return new XPellanorCPUSchematicLoadMessage; }, 512 },
    { "Preset", [] { return new XPellanorCPUPresetLoadMessage; }, 512 },
    { "Firmware", [] { return new XPellanorCPUFirmwareLoadMessage; }, 512 },
    { "ZipFirmware", [] { return new XPellanorCPUZipFirmwareLoadMessage; }, 4096 },
    { "PanelMini", [] { return new XPellanorCPUPanelMiniLoadMessage; }, 1024 },
    { "3rdPartyConfig", [] { return new XPellanorCPU3rdPartyConfigLoadMessage; }, 512 },
    { "File", [] { return new XPellanorCPUFileLoadMessage; }, 4096 },
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TransferKind. Without it, failure messages would show the parameter as raw bytes.
void PrintTo(const TransferKind& kind, std::ostream* os)
{
    *os << kind.name;
}

// Joins the log capture with GetParam, which supplies the transfer kind.
class PellanorTransfer : public LogCaptureTest, public testing::WithParamInterface<TransferKind>
{
};

// Adding i / 256 changes the pattern from one 256-byte block to the next. Without it, byte 512
// would equal byte 0; with it they are 2 and 0, so a segment put in the wrong place is noticed.
Bytes image(size_t size)
{
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>((i * 31 + i / 256) & 0xFF);
    return bytes;
}

TEST_P(PellanorTransfer, ImageTravelsInSegmentsAndIsReassembled)
{
    const TransferKind& kind = GetParam();
    const size_t S = kind.segmentSize;
    // Two full segments and a short last one.
    const Bytes source = image(2 * S + S / 3);

    std::unique_ptr<XPellanorCPUDataLoadMessage> sender(kind.make());
    uint16_t offset = 0;
    ASSERT_TRUE(sender->XinitializeMessage(offset, nullptr, 0));
    // 25 bytes before the data and one end byte after a full segment.
    EXPECT_EQ(boundBuffer(*sender).size(), S + 26) << "largest frame";

    std::unique_ptr<XPellanorCPUDataLoadMessage> reader(kind.make());
    // The reader needs the size of the whole image to know how long the last segment must be. It
    // is set once and has to survive the binding of each new frame.
    reader->XsetupFullMessageSize(static_cast<uint32_t>(source.size()));
    Bytes reassembled;

    // Rounds up: with S = 512 the image has 1024 + 170 = 1194 bytes, and (1194 + 511) / 512 = 3.
    const size_t segments = (source.size() + S - 1) / S;
    ASSERT_EQ(segments, 3u);
    for (size_t i = 0; i < segments; ++i)
    {
        // A full segment, except for the last one: min(512, 1194 - 1024) = 170.
        const size_t length = std::min(S, source.size() - i * S);
        // Has to come before the segment is loaded: this call sets the sequence to 0, and
        // XloadDataSegment then puts in the segment number that the frame check below expects.
        sender->XloadCommand(46, 7, 0);
        ASSERT_TRUE(sender->XloadDataSegment(static_cast<uint16_t>(i), source.data() + i * S,
                                             static_cast<uint16_t>(length)));
        // The length follows the data really loaded, so it shrinks for the last segment: 24 + 170
        // = 194.
        ASSERT_EQ(sender->XupdateMessageLengthAndCRC(), 24 + length);
        Bytes frame = sentFrame(*sender);
        EXPECT_THAT(slice(frame, 19, 6), ElementsAre(0x00, 46, 0x00, 7, 0x00, static_cast<uint8_t>(i)));

        // The receiving side binds exactly the received bytes.
        ASSERT_TRUE(reader->XinitializeMessage(offset, frame.data(), static_cast<uint32_t>(frame.size())));
        uint16_t sequence = 99;
        uint8_t* data = nullptr;
        uint16_t size = 0;
        ASSERT_TRUE(reader->XgetDataSegmentSizeAndBufferFromMessage(sequence, data, size));
        EXPECT_EQ(sequence, i);
        EXPECT_EQ(size, length);
        // The pointer leads into the frame itself, so it is valid only as long as that frame
        // lives, here one pass of the loop.
        EXPECT_EQ(data, frame.data() + 25) << "read in place";

        // The destination has room for a full segment, although the last one fills only part of
        // it. Only the reported length is appended to the result.
        Bytes segment(S, 0xEE);
        uint16_t readLength = 0;
        EXPECT_EQ(reader->XreadDataSegment(sequence, segment.data(), readLength), length);
        EXPECT_EQ(readLength, length);
        reassembled.insert(reassembled.end(), segment.begin(), segment.begin() + static_cast<long>(length));
    }
    EXPECT_EQ(reassembled, source);
}

// The last argument names each run after its kind instead of its index.
INSTANTIATE_TEST_SUITE_P(Kinds, PellanorTransfer, testing::ValuesIn(C_transferKinds),
                         [](const testing::TestParamInfo<TransferKind>& info) { return std::string(info.param.name); });

TEST_F(PellanorCPU, NetlistOfFourKilobytesIsFourFullSegments)
{
    const Bytes netlist = image(4096);
    XPellanorCPUNetlistLoadMessage message;
    uint16_t offset = 0;
    ASSERT_TRUE(message.XinitializeMessage(offset, nullptr, 0));
    for (uint16_t i = 0; i < 4; ++i)
    {
        message.XloadCommand(22, 0, 0);
        // 4096 is an exact multiple of 1024, so the fourth segment is full as well and no empty
        // fifth one is needed.
        ASSERT_TRUE(message.XloadDataSegment(i, netlist.data() + i * 1024, 1024));
        EXPECT_EQ(message.XupdateMessageLengthAndCRC(), 1048);
        // The temporary frame lives until the end of the full expression, so the pointer stays
        // valid during the call. The second argument is the length field, not the frame size.
        EXPECT_EQ(XPellanorCPUMessage::XgetCPUPayloadSequence(sentFrame(message).data(), 1048), i);
    }
}

TEST_F(PellanorCPU, ReaderExpectsTheShortLastSegmentFromTheFullSize)
{
    // 1000 bytes of 3rd-party configuration: segments of 512 and 488 bytes.
    const Bytes config = image(1000);
    XPellanorCPU3rdPartyConfigLoadMessage sender;
    uint16_t offset = 0;
    ASSERT_TRUE(sender.XinitializeMessage(offset, nullptr, 0));
    sender.XloadCommand(84, 0, 0);
    // Segment 1 can be loaded without segment 0 before it; the number given decides its place, not
    // the order of calls.
    ASSERT_TRUE(sender.XloadDataSegment(1, config.data() + 512, 488));
    ASSERT_EQ(sender.XupdateMessageLengthAndCRC(), 24 + 488);
    Bytes frame = sentFrame(sender);

    XPellanorCPU3rdPartyConfigLoadMessage reader;
    ASSERT_TRUE(reader.XinitializeMessage(offset, frame.data(), static_cast<uint32_t>(frame.size())));
    // Gives the expected length of segment 1: 1000 - 512 = 488. The size may be set after binding
    // too, not only before it as in the transfer test.
    reader.XsetupFullMessageSize(1000);
    Bytes segment(512, 0);
    uint16_t sequence = 0, length = 0;
    EXPECT_EQ(reader.XreadDataSegment(sequence, segment.data(), length), 488);
    EXPECT_EQ(sequence, 1);
    EXPECT_TRUE(std::equal(config.begin() + 512, config.end(), segment.begin()));
}

TEST_F(PellanorCPU, SegmentsThatCannotBeCopiedAreRefused)
{
    // A received frame whose announced segment is larger than the bytes it carries, or that
    // lies beyond the full size, is not copied.
    XPellanorCPUSchematicLoadMessage sender;
    uint16_t offset = 0;
    ASSERT_TRUE(sender.XinitializeMessage(offset, nullptr, 0));
    const Bytes data = image(100);
    sender.XloadCommand(29, 0, 0);
    // A short segment numbered 2. Whether it is acceptable depends only on the full size the
    // reader is given, which the three cases below vary.
    ASSERT_TRUE(sender.XloadDataSegment(2, data.data(), 100));
    sender.XupdateMessageLengthAndCRC();
    const Bytes frameBytes = sentFrame(sender);
    GuardedBuffer frame(frameBytes.data(), frameBytes.size());

    XPellanorCPUSchematicLoadMessage reader;
    ASSERT_TRUE(reader.XinitializeMessage(offset, frame.data(), static_cast<uint32_t>(frame.size())));
    Bytes destination(512, 0xEE);
    uint16_t sequence = 0, length = 77;

    // Full size 1536: segment 2 should hold 512 bytes, the frame carries 100.
    reader.XsetupFullMessageSize(1536);
    // The start values 1 here and 77 for the length must both become 0 on refusal, while the
    // destination keeps its 0xEE bytes.
    uint16_t copied = 1;
    auto lines = capturedLog([&] { copied = reader.XreadDataSegment(sequence, destination.data(), length); });
    EXPECT_EQ(copied, 0);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_EQ(destination, Bytes(512, 0xEE));

    // Full size 1000: segment 2 would start at 1024.
    reader.XsetupFullMessageSize(1000);
    lines = capturedLog([&] { copied = reader.XreadDataSegment(sequence, destination.data(), length); });
    EXPECT_EQ(copied, 0);
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_EQ(destination, Bytes(512, 0xEE));

    // Full size 1124: segment 2 is exactly the 100 bytes carried.
    reader.XsetupFullMessageSize(1124);
    // 2 * 512 + 100 = 1124. The same bound frame that was refused twice is now read, so a refusal
    // does not spoil the message.
    EXPECT_EQ(reader.XreadDataSegment(sequence, destination.data(), length), 100);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), destination.begin()));
}

TEST_F(PellanorCPU, DataFrameAnnouncingMoreThanReceivedGivesNoData)
{
    // The length field says 1048 (1024 bytes of data) but only 60 bytes came.
    Bytes bytes = receivedHeader(1048, 1);
    bytes.insert(bytes.end(), { 0x00, 22, 0x00, 0x00, 0x00, 0x01 });
    // Leaves 60 - 25 = 35 data bytes where the length field promises 1024.
    bytes.resize(60, 0xAB);
    GuardedBuffer frame(bytes.data(), bytes.size());

    XPellanorCPUNetlistLoadMessage reader;
    uint16_t offset = 0;
    // Binding succeeds although the announced length is wrong. The mismatch is found only when the
    // data is requested, so the result of that call has to be checked.
    ASSERT_TRUE(reader.XinitializeMessage(offset, frame.data(), 60));
    uint16_t sequence = 0, size = 5;
    // Starts as a valid pointer, so the null expected below shows that a failed call clears it,
    // along with the size.
    uint8_t* data = frame.data();
    bool ok = true;
    const auto lines = capturedLog([&] { ok = reader.XgetDataSegmentSizeAndBufferFromMessage(sequence, data, size); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(lines.size(), 1u);

    // A length field below 24 carries no data length either.
    bytes[1] = 0;
    bytes[2] = 20;
    GuardedBuffer shortFrame(bytes.data(), bytes.size());
    ASSERT_TRUE(reader.XinitializeMessage(offset, shortFrame.data(), 60));
    EXPECT_FALSE(reader.XgetDataSegmentSizeAndBufferFromMessage(sequence, data, size));
}

TEST_F(PellanorCPU, OversizedSegmentIsNotLoaded)
{
    XPellanorCPUPresetLoadMessage message;
    uint16_t offset = 0;
    ASSERT_TRUE(message.XinitializeMessage(offset, nullptr, 0));
    // One byte more than a preset segment holds.
    const Bytes data = image(513);
    bool ok = true;
    const auto lines = capturedLog([&] { ok = message.XloadDataSegment(0, data.data(), 513); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(lines.size(), 1u);
    // Nothing had been loaded before, so the length is still that of an empty body; the refused
    // call must not have stored 513.
    EXPECT_EQ(message.XcalculateMessageLength(), 24) << "current data size unchanged";
}

TEST_F(PellanorCPU, DataLoadBaseWithoutPayloadLogs)
{
    // Adds no payload, so the calls below stop at the payload check, before the null pointers
    // passed to them matter.
    struct Bare : XPellanorCPUDataLoadMessage
    {
    } message;
    uint16_t sequence = 4, length = 5;
    uint8_t* data = nullptr;
    const auto lines = capturedLog([&] {
        message.XreadDataSegment(sequence, nullptr, length);
        message.XgetDataSegmentSizeAndBufferFromMessage(sequence, data, length);
        message.XsetupFullMessageSize(10);
        message.XsetupCurrentDataSize(10);
        EXPECT_FALSE(message.XloadDataSegment(0, nullptr, 0));
    });
    EXPECT_THAT(lines,
                ElementsAre(errorLine("XPellanorCPUDataLoadMessage->XreadDataSegment: Null payload. Command aborted!"),
                            errorLine("XPellanorCPUDataLoadMessage->XgetDataSegmentSizeAndBufferFromMessage: Null "
                                      "payload. Command aborted!"),
                            errorLine("XPellanorCPUDataLoadMessage->XsetupFullMessageSize: Null payload. Command "
                                      "aborted!"),
                            errorLine("XPellanorCPUDataLoadMessage->XsetupCurrentDataSize: Null payload. Command "
                                      "aborted!")));
    // Without a payload the outputs stay as they were. This differs from a refused segment, where
    // the length is set to 0.
    EXPECT_EQ(sequence, 4);
    EXPECT_EQ(length, 5);
}

TEST_F(PellanorCPU, LoadBeginCarriesTheLoadType)
{
    XPellanorCPULoadBeginMessage message;
    uint16_t offset = 0;
    ASSERT_TRUE(message.XinitializeMessage(offset, nullptr, 0));
    message.XloadCommand(44, 70, 0);
    message.XloadLoadType(0);
    ASSERT_EQ(message.XupdateMessageLengthAndCRC(), 25);
    // Six header bytes with command 44 and preset 70, then the load type as the only body byte and
    // the end byte.
    EXPECT_THAT(slice(sentFrame(message), 19, 8), ElementsAre(0x00, 44, 0x00, 70, 0x00, 0x00, 0x00, 0x05));
}

TEST_F(PellanorCPU, FileLoadBeginCutsTheNameAtOneHundredTwentyBytes)
{
    const juce::String name = juce::String::repeatedString("abcdefghij", 13); // 130 bytes
    const Bytes content = image(5000);
    const juce::String hash = XUtility::XgenerateArrayHashCode(content.data(), 5000);

    XPellanorCPUFileLoadBeginMessage message;
    uint16_t offset = 0;
    ASSERT_TRUE(message.XinitializeMessage(offset, nullptr, 0));
    message.XloadCommand(61, 0, 0);
    message.XloadFileInfo(name, 5000, hash);
    // 24 + 120 of name + 32 of hash + 4 of size.
    ASSERT_EQ(message.XupdateMessageLengthAndCRC(), 180);
    const Bytes frame = sentFrame(message);
    EXPECT_EQ(std::string(frame.begin() + 25, frame.begin() + 145), name.substring(0, 120).toStdString());
    EXPECT_EQ(std::string(frame.begin() + 145, frame.begin() + 177), hash.toStdString());
    // 5000 is 0x1388, stored high byte first. The size comes last here, at 25 + 120 + 32 = 177.
    EXPECT_THAT(slice(frame, 177, 4), ElementsAre(0x00, 0x00, 0x13, 0x88));

    juce::String readName, readHash;
    uint32_t size = 0;
    message.XreadFileInfo(readName, size, readHash);
    EXPECT_EQ(readName, name.substring(0, 120));
    EXPECT_EQ(readHash, hash);
    EXPECT_EQ(size, 5000u);
}

TEST_F(PellanorCPU, PCDataLoadOfTenThousandBytes)
{
    const Bytes data = image(10000);
    // The frame needs 61 bytes before the data and one after it, 10062 in all, so the spare 100
    // are enough.
    Bytes buffer(10000 + 100, 0);
    XPellanorCPUPCDataLoadMessage message;
    uint16_t offset = 0;
    // The message writes straight into this buffer, so the buffer must outlive it.
    ASSERT_TRUE(message.XinitializeMessage(offset, buffer.data(), static_cast<uint32_t>(buffer.size())));
    message.XloadCommand(0x8202);
    ASSERT_TRUE(message.XloadData("logo.png", data.data(), 10000));
    // 24 + 32 of name + 4 of size + 10000 of data. It is called after loading because it depends
    // on the data size.
    ASSERT_EQ(message.XupdateExtendedMessageLengthAndCRC(), 10060u);

    // The 16-bit length field holds 0xFFFF instead of the length. The real one is stored in four
    // bytes at 21, where other CPU messages keep preset and sequence: 10060 is 0x274C.
    EXPECT_THAT(slice(buffer, 1, 2), ElementsAre(0xFF, 0xFF));
    EXPECT_EQ(buffer[17], 3);
    EXPECT_THAT(slice(buffer, 19, 6), ElementsAre(0x82, 0x02, 0x00, 0x00, 0x27, 0x4C)) << "command, then L = 10060";
    EXPECT_THAT(slice(buffer, 57, 4), ElementsAre(0x00, 0x00, 0x27, 0x10));
    // 61 + 10000 = 10061, directly behind the last data byte.
    EXPECT_EQ(buffer[10061], 0x05);

    // The receiving side reads it in place.
    XPellanorCPUPCDataLoadMessage received;
    // Binds the 10062 bytes of the frame, not the larger buffer around it.
    ASSERT_TRUE(received.XinitializeMessage(offset, buffer.data(), 10062));
    juce::String name;
    uint8_t* in = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(received.XgetDataSizeAndBufferFromMessage(name, in, size), 10000u);
    EXPECT_EQ(name, "logo.png");
    EXPECT_EQ(in, buffer.data() + 61);
    EXPECT_EQ(Bytes(in, in + size), data);
}

TEST_F(PellanorCPU, PCDataLoadWithASizeBeyondTheFrameGivesNoData)
{
    Bytes bytes(200, 0);
    XPellanorCPUPCDataLoadMessage sender;
    uint16_t offset = 0;
    ASSERT_TRUE(sender.XinitializeMessage(offset, bytes.data(), 200));
    const Bytes data = image(100);
    ASSERT_TRUE(sender.XloadData("cfg", data.data(), 100));
    ASSERT_EQ(sender.XupdateExtendedMessageLengthAndCRC(), 160u);

    // The size field is changed to promise far more than came.
    bytes[57] = 0x7F;
    GuardedBuffer frame(bytes.data(), 162);
    XPellanorCPUPCDataLoadMessage received;
    ASSERT_TRUE(received.XinitializeMessage(offset, frame.data(), 162));
    juce::String name;
    // Non-null and non-zero start values show that the failed call clears the pointer, the size
    // and the result.
    uint8_t* in = frame.data();
    uint32_t size = 1;
    uint32_t result = 1;
    const auto lines = capturedLog([&] { result = received.XgetDataSizeAndBufferFromMessage(name, in, size); });
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(in, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(lines.size(), 1u);
}

TEST_F(PellanorCPU, PCDataThatDoesNotFitTheBufferIsNotLoaded)
{
    Bytes buffer(100, 0);
    XPellanorCPUPCDataLoadMessage message;
    uint16_t offset = 0;
    ASSERT_TRUE(message.XinitializeMessage(offset, buffer.data(), 100));
    // Copied after initialisation, so that only changes made by the refused load can make the
    // comparison fail.
    const Bytes bound = buffer;
    const Bytes data = image(39); // 61 + 39 = 100 leaves no room for the end byte
    bool ok = true;
    const auto lines = capturedLog([&] { ok = message.XloadData("x", data.data(), 39); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_EQ(buffer, bound);
    // 61 + 38 = 99 leaves the last byte of the buffer for the end byte, so 38 is the most that
    // fits.
    EXPECT_TRUE(message.XloadData("x", data.data(), 38));
}
} // namespace
