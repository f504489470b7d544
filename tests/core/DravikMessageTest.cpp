/*
 * Builds message frames, reads them back and compares both with exact bytes. A frame is an ESC, a
 * command word, a blank, an optional ID in angle brackets, segments of target, colon and data
 * joined by semicolons, and a final CR. Writing goes through initialise or reset, then the add
 * calls, then the outgoing buffer; reading goes through one interpret call for the header and then
 * one call per segment until it returns false. One message object can do both at once, so several
 * tests check that the two sides keep separate state. The helpers at the top copy results into
 * plain values, and the log tests also compare the error lines.
 */
#include "protocol/XDravikMessage.h"
#include "service/XDravikFrameSegment.h"

#include "CapturedLog.h"
#include "GuardedBuffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

using dravik::test::capturedLog;
using dravik::test::errorLine;
using dravik::test::GuardedBuffer;

namespace
{
using namespace std::string_literals;

// Copies the frame out by its length, so NULs inside string frames survive. The copy also serves
// as a snapshot: tests keep it, call the message again and compare. A message that has no frame
// yet hands out a null pointer, which becomes an empty string here.
std::string outgoing(const XDravikMessage& message)
{
    uint32_t length = 0;
    const char* bytes = message.XgetOutgoingMessageBuffer(length);
    return bytes == nullptr ? std::string() : std::string(bytes, length);
}

// One segment as the reader reported it. The null pointer is kept apart from the text because the
// reader gives a null pointer with length 0 for empty data, and the tests hold it to that.
struct Segment
{
    std::string target;
    std::string data;
    bool hasData; // false: the reader handed out a null pointer

    // Compares the null flag as well, so seg("/a", "") and empty("/a") are different although both
    // hold an empty text.
    bool operator==(const Segment& other) const
    {
        return target == other.target && data == other.data && hasData == other.hasData;
    }
};

// GoogleTest finds this by argument lookup when a comparison fails. PrintToString escapes
// unprintable bytes, so a stray NUL or control byte shows up in the failure text.
std::ostream& operator<<(std::ostream& os, const Segment& segment)
{
    return os << '{' << testing::PrintToString(segment.target) << ", "
              << (segment.hasData ? testing::PrintToString(segment.data) : "null") << '}';
}

Segment seg(const std::string& target, const std::string& data) { return { target, data, true }; }
Segment empty(const std::string& target) { return { target, "", false }; }

/** Reads every segment of the frame (placed so that a read past its end faults). */
struct ReadResult
{
    // The defaults are what a refused frame reports: readAll returns before it asks the message
    // for a command or an ID, so expectations for refused frames list DravikCommand_Any, 0 and no
    // segments.
    bool accepted = false;
    OrvaneDravikCommandID command = DravikCommand_Any;
    uint32_t id = 0;
    std::vector<Segment> segments;
};

// Targets point into the guarded buffer, which ends with this function, so each segment is copied
// into strings before returning. The message must not be asked for more segments of this frame
// afterwards.
ReadResult readAll(XDravikMessage& message, const std::string& frame)
{
    GuardedBuffer buffer(frame);
    const char* begin = reinterpret_cast<const char*>(buffer.data());
    ReadResult result;
    result.accepted = message.XinterpretMessageBuffer(buffer.data(), static_cast<uint32_t>(buffer.size()));
    if (!result.accepted)
        return result;
    result.command = message.XgetMessageCommandID();
    result.id = message.XgetMessageID();

    const char* target = nullptr;
    const char* data = nullptr;
    uint32_t targetLength = 0;
    uint32_t dataLength = 0;
    // The loop stops at the first false, whether that means the end of the frame or a malformed
    // segment. Segments that a further call could still reach behind a malformed one are therefore
    // not in the result.
    while (message.XinterpretNextSegment(target, targetLength, data, dataLength))
    {
        // Only the target is checked against the frame bounds. Binary data is decoded into a block
        // of the message itself, so its pointer lies outside the frame by design.
        EXPECT_GE(target, begin);
        EXPECT_LE(target + targetLength, begin + frame.size());
        // Null pointer and zero length must go together; a non-null pointer with length 0, or a
        // null one with a length, fails here for each form.
        EXPECT_EQ(data == nullptr, dataLength == 0);
        result.segments.push_back(data == nullptr ? empty(std::string(target, targetLength))
                                                  : seg(std::string(target, targetLength), std::string(data, dataLength)));
    }
    return result;
}

// The data form of every command word, as the protocol defines it.
struct CommandRow
{
    OrvaneDravikCommandID id;
    const char* word;
    // Compared with a loop index in EachFormAcceptsItsOwnCommandsAndOk, so that test relies on the
    // values 0, 1 and 2 for numeric, string and binary.
    OrvaneDravikMessageType form;
};

// Drives both the writing and the reading tests, so a new command belongs here once with its exact
// spelling. Ok is listed as numeric, yet all three forms accept it; the tests treat it as the one
// exception.
const CommandRow commandTable[] = {
    { DravikCommand_Ok, "Ok", DravikMessageType_Numeric },
    { DravikCommand_Error, "Error", DravikMessageType_Numeric },
    { DravikCommand_KeepAlive, "KeepAlive", DravikMessageType_Numeric },
    { DravikCommand_DevInfo, "DevInfo", DravikMessageType_String },
    { DravikCommand_HeartBeat, "HeartBeat", DravikMessageType_String },
    { DravikCommand_ProjectGroup, "ProjectGroup", DravikMessageType_Binary },
    { DravikCommand_Get, "Get", DravikMessageType_Numeric },
    { DravikCommand_GetStr, "GetStr", DravikMessageType_String },
    { DravikCommand_Set, "Set", DravikMessageType_Numeric },
    { DravikCommand_SetStr, "SetStr", DravikMessageType_String },
    { DravikCommand_Subscribe, "Subscribe", DravikMessageType_Numeric },
    { DravikCommand_Unsubscribe, "Unsubscribe", DravikMessageType_Numeric },
    { DravikCommand_Update, "Update", DravikMessageType_Numeric },
    { DravikCommand_UpdateStr, "UpdateStr", DravikMessageType_String },
    { DravikCommand_Upload, "Upload", DravikMessageType_Binary },
    { DravikCommand_Download, "Download", DravikMessageType_Binary },
    { DravikCommand_GetFileInfo, "GetFileInfo", DravikMessageType_String },
    { DravikCommand_UploadFile, "UploadFile", DravikMessageType_Binary },
    { DravikCommand_DownloadFile, "DownloadFile", DravikMessageType_Binary },
    { DravikCommand_DeleteFile, "DeleteFile", DravikMessageType_String },
    { DravikCommand_Lock, "Lock", DravikMessageType_Numeric },
    { DravikCommand_Unlock, "Unlock", DravikMessageType_Numeric },
    { DravikCommand_Run, "Run", DravikMessageType_String },
    { DravikCommand_Reset, "Reset", DravikMessageType_String },
    { DravikCommand_SetEthernet, "SetEthernet", DravikMessageType_String },
};

// Reserves the worst case first and trims to the length the encoder returns. The data is split at
// its zeros into blocks, each led by a code that is the block's data length plus one, and every
// output byte is XORed with 0x0d. Since no byte is zero before the XOR, none is a CR after it.
// Example: 00 05 becomes 01 02 05 and then 0c 0f 08.
std::string encoded(const std::vector<uint8_t>& plain)
{
    std::string out(XDravikBinaryMessage::xmaxEncodedSize(static_cast<uint32_t>(plain.size())), '\0');
    const uint32_t length = XDravikBinaryMessage::xencodeBuffer(plain.data(), static_cast<uint32_t>(plain.size()),
                                                                reinterpret_cast<uint8_t*>(out.data()));
    out.resize(length);
    return out;
}
/** Tests that compare the exact lines the codec logs. */
class DravikMessageLog : public dravik::test::LogCaptureTest
{
};
} // namespace

//==============================================================================================
// Building frames

TEST(DravikMessageBuild, NumericFramesMatchTheWireFormat)
{
    // The segments are pairs of plain strings, so one loop can build frames with no, one or two
    // segments from the same table.
    struct Case
    {
        const char* name;
        uint32_t id;
        std::vector<std::pair<std::string, std::string>> segments;
        std::string expected;
    };
    // ID 0 means no ID and leaves the brackets out, while 4294967295 is the largest 32-bit value
    // and is written in full. The blank after the command word stays even when nothing follows it.
    // Only the first colon divides target from data, so 12:30:05 needs no escaping.
    const Case cases[] = {
        { "two segments with ID", 9, { { "/Dev/Mute", "1" }, { "/Dev/CurrentPreset", "3" } },
          "\x1bSet <9>/Dev/Mute:1;/Dev/CurrentPreset:3\r" },
        { "two segments without ID", 0, { { "/Dev/Mute", "1" }, { "/Dev/CurrentPreset", "3" } },
          "\x1bSet /Dev/Mute:1;/Dev/CurrentPreset:3\r" },
        { "no segment", 0, {}, "\x1bSet \r" },
        { "no segment with ID", 4294967295u, {}, "\x1bSet <4294967295>\r" },
        { "empty value", 0, { { "/Dev/Mute", "" } }, "\x1bSet /Dev/Mute:\r" },
        { "value with colons", 0, { { "/Sys/Clock", "12:30:05" } }, "\x1bSet /Sys/Clock:12:30:05\r" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        XDravikNumericMessage message;
        ASSERT_TRUE(message.XinitializeMessage(DravikCommand_Set, c.id));
        uint8_t count = 0;
        // Each add returns the number of segments now in the frame, so after the loop count equals
        // the table's size; without segments the loop does not run and it stays 0.
        for (const auto& [target, value] : c.segments)
            count = message.XaddNumericSegment(DravikCommand_Set, juce::String(target), juce::String(value));
        EXPECT_EQ(count, c.segments.size());
        EXPECT_EQ(message.XgetNumberOfSegments(), c.segments.size());
        EXPECT_EQ(outgoing(message), c.expected);
    }
}

// Each overload has to choose the right text for its type, and the expected frame checks them all
// at once, in the order they were added.
TEST(DravikMessageBuild, NumericValuesAreWrittenInTheirTextForms)
{
    XDravikNumericMessage message;
    ASSERT_TRUE(message.XinitializeMessage(DravikCommand_Update));
    message.XaddNumericSegment(DravikCommand_Update, "/a", -12);
    message.XaddNumericSegment(DravikCommand_Update, "/b", 0.5);
    message.XaddNumericSegment(DravikCommand_Update, "/c", -12.25);
    // Floating-point values get six significant digits: 1234567.0 becomes 1.23457e+06 and loses
    // its last digit. Small values switch to an exponent below 0.0001, so 0.0001 stays as it is
    // and 0.00001 becomes 1e-05.
    message.XaddNumericSegment(DravikCommand_Update, "/d", 1234567.0);
    message.XaddNumericSegment(DravikCommand_Update, "/e", 0.0001);
    message.XaddNumericSegment(DravikCommand_Update, "/f", 0.00001);
    // A bool has to come out as the word True or False; if it were taken as an integer, the frame
    // would carry 1 or 0.
    message.XaddNumericSegment(DravikCommand_Update, "/g", true);
    message.XaddNumericSegment(DravikCommand_Update, "/h", false);
    // In C++ a string literal converts to bool in preference to a class such as juce::String.
    // Without an overload that takes the literal itself, this line would write /i:True.
    message.XaddNumericSegment(DravikCommand_Update, "/i", "text");
    // System segments name the target by an enum value, and the message writes the matching path,
    // here /Sys/CtrlPort. They count and separate like segments with a written target.
    message.XaddNumericSystemSegment(DravikCommand_Update, DravikTarget_Sys_CtrlPort, 19150);
    message.XaddNumericSystemSegment(DravikCommand_Update, DravikTarget_Dev_Mute, true);
    message.XaddNumericSystemSegment(DravikCommand_Update, DravikTarget_Sys_Ip, juce::String("10.0.0.2"));
    EXPECT_EQ(outgoing(message), "\x1bUpdate /a:-12;/b:0.5;/c:-12.25;/d:1.23457e+06;/e:0.0001;/f:1e-05;"
                                 "/g:True;/h:False;/i:text;/Sys/CtrlPort:19150;/Dev/Mute:True;/Sys/Ip:10.0.0.2\r");
    EXPECT_EQ(message.XgetNumberOfSegments(), 12);
}

// The NUL, not the semicolon, ends a text, which is why "Hall; A:1" can hold both delimiters. An
// empty text still gets its NUL, so the password segment is a colon followed directly by a NUL.
TEST(DravikMessageBuild, StringFramesEndEachTextWithANul)
{
    XDravikStringMessage message;
    ASSERT_TRUE(message.XinitializeMessage(DravikCommand_SetStr, 17));
    EXPECT_EQ(message.XaddStringSegment(DravikCommand_SetStr, "/Dev/Name", "Hall; A:1"), 1);
    EXPECT_EQ(message.XaddStringSystemSegment(DravikCommand_SetStr, DravikTarget_Dev_Password, ""), 2);
    // The s suffix is needed: a string built from a plain literal would stop at the first NUL and
    // the comparison would lose the second segment.
    EXPECT_EQ(outgoing(message), "\x1bSetStr <17>/Dev/Name:Hall; A:1\0;/Dev/Password:\0\r"s);
}

// One call adds two segments, with /size and /hash appended to the given path, so the count
// returned is 2 and not 1. The size is written as decimal text and ends in a NUL like other string
// data.
TEST(DravikMessageBuild, FileInfoAddsSizeAndHashSegments)
{
    XDravikStringMessage message;
    ASSERT_TRUE(message.XinitializeMessage(DravikCommand_Ok));
    EXPECT_EQ(message.XaddStringFileInfoSegment(DravikCommand_Ok, "/root/data/a.xml", 4096u,
                                                "0123456789abcdef0123456789abcdef"),
              2);
    EXPECT_EQ(outgoing(message),
              "\x1bOk /root/data/a.xml/size:4096\0;/root/data/a.xml/hash:0123456789abcdef0123456789abcdef\0\r"s);
}

// Lengths must be counted in bytes. The name has 10 characters but 13 bytes in UTF-8, because one
// letter takes two bytes and another takes three; a writer that used the character count would cut
// the last three bytes off.
TEST(DravikMessageBuild, NonAsciiTextsAreWrittenWithTheirFullUtf8Length)
{
    XDravikStringMessage message;
    ASSERT_TRUE(message.XinitializeMessage(DravikCommand_SetStr));
    // The literal is split before the d because d is a hex digit: written in one piece, the escape
    // would read on as \xbcd, which does not fit a char.
    const juce::String name = juce::String::fromUTF8("Saal S\xc3\xbc" "d \xe4\xb8\xad");
    message.XaddStringSegment(DravikCommand_SetStr, juce::String::fromUTF8("/Dev/N\xc3\xa4me"), name);
    EXPECT_EQ(outgoing(message), "\x1bSetStr /Dev/N\xc3\xa4me:Saal S\xc3\xbc" "d \xe4\xb8\xad\0\r"s);
}

// Checks the encoding inside a whole frame, with the delimiters around it left unencoded.
TEST(DravikMessageBuild, BinaryFramesCarryTheEncodedBytes)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> data;
        std::string expectedData;
    };
    // Traced by hand: 11 22 has no zero, so it is one block with code 3, giving 03 11 22 and then
    // 0e 1c 2f. For 11 00 the trailing zero closes the first block and an empty block with code 1
    // follows: 02 11 01, then 0f 1c 0c. Empty data writes no code at all.
    const Case cases[] = {
        { "zero then five", { 0x00, 0x05 }, "\x0c\x0f\x08" },
        { "single zero", { 0x00 }, "\x0c\x0c" },
        { "no zero", { 0x11, 0x22 }, "\x0e\x1c\x2f" },
        { "trailing zero", { 0x11, 0x00 }, "\x0f\x1c\x0c" },
        { "empty", {}, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        XDravikBinaryMessage message;
        ASSERT_TRUE(message.XinitializeMessage(DravikCommand_Upload));
        // For the empty case data() may be a null pointer. With length 0 the segment still has to
        // be added and counted.
        EXPECT_EQ(message.XaddBinarySegment(DravikCommand_Upload, "/Dev/Netlist", c.data.data(),
                                            static_cast<uint32_t>(c.data.size())),
                  1);
        EXPECT_EQ(outgoing(message), "\x1bUpload /Dev/Netlist:" + c.expectedData + "\r");
    }
}

// A block holds at most 254 data bytes, and its code is then 255. A full block stands for no zero
// in the data, so a closing code 1 must follow to end the data: 1 + 254 + 1 = 256 bytes.
TEST(DravikMessageBuild, FullBlockOf254BytesEncodesTo256)
{
    std::vector<uint8_t> plain(254);
    // Gives the values 1 to 254, so no zero ends the block early and the full-block case is
    // reached.
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<uint8_t>(1 + i % 255);

    const std::string bytes = encoded(plain);
    ASSERT_EQ(bytes.size(), 256u);
    EXPECT_EQ(static_cast<uint8_t>(bytes.front()), 255 ^ 0x0d);
    EXPECT_EQ(static_cast<uint8_t>(bytes.back()), 1 ^ 0x0d);
    for (size_t i = 0; i < plain.size(); ++i)
        ASSERT_EQ(static_cast<uint8_t>(bytes[i + 1]), plain[i] ^ 0x0d) << i;

    // The same bytes now go through a message and back. Reading must return exactly 254 bytes; a
    // decoder that adds a zero after a full block would return 255.
    XDravikBinaryMessage writer;
    ASSERT_TRUE(writer.XinitializeMessage(DravikCommand_Upload));
    writer.XaddBinarySystemSegment(DravikCommand_Upload, DravikTarget_Dev_Netlist, plain.data(), 254);
    XDravikBinaryMessage reader;
    const ReadResult read = readAll(reader, outgoing(writer));
    ASSERT_EQ(read.segments.size(), 1u);
    EXPECT_EQ(read.segments[0], seg("/Dev/Netlist", std::string(plain.begin(), plain.end())));
}

// Covers combinations of target, length and zero density that the hand-written cases do not list.
// Writer and reader live through all rounds, so anything left over from an earlier frame shows up
// as well.
TEST(DravikMessageBuild, BinaryRoundTripOfRandomTargetsAndData)
{
    // The seed is fixed, so a failing round comes up again on the next run with the same standard
    // library. The failure text carries the round number.
    std::mt19937 random(20240611);
    // Holds no colon, semicolon or CR, because the writer refuses those in a target. The slash
    // each target needs in front is added separately below.
    const std::string targetChars = "/ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-[]. ";
    XDravikBinaryMessage writer;
    XDravikBinaryMessage reader;

    for (int round = 0; round < 400; ++round)
    {
        std::string target = "/";
        const int targetLength = std::uniform_int_distribution<int>(0, 40)(random);
        for (int i = 0; i < targetLength; ++i)
            target += targetChars[std::uniform_int_distribution<size_t>(0, targetChars.size() - 1)(random)];

        // Lengths around the block size and byte mixes from all-zero to no zero at all.
        const uint32_t lengths[] = { 1, 253, 254, 255, 508, 509, 3000 };
        // Every third round takes a length from the table. As 3 and 7 share no factor, all entries
        // come up: rounds 0, 3, 6, 9, 12, 15 and 18 pick the indexes 0, 3, 6, 2, 5, 1 and 4.
        const uint32_t length = round % 3 == 0 ? lengths[round % 7]
                                               : std::uniform_int_distribution<uint32_t>(1, 2000)(random);
        // One of 0, 25, 50, 75 or 100 percent. At 100 each byte is zero and each block is empty;
        // at 0 a zero can still come up by chance from the draw over 0 to 255.
        const int zeroPercent = std::uniform_int_distribution<int>(0, 4)(random) * 25;
        std::vector<uint8_t> data(length);
        for (auto& byte : data)
            byte = std::uniform_int_distribution<int>(0, 99)(random) < zeroPercent
                       ? 0
                       : static_cast<uint8_t>(std::uniform_int_distribution<int>(0, 255)(random));

        // Reuse the same objects as a service does.
        ASSERT_TRUE(round == 0 ? writer.XinitializeMessage(DravikCommand_UploadFile)
                               : writer.XresetMessage(DravikCommand_UploadFile));
        // The result must be 1 in each round: a reset that left the old count in place would make
        // the binary message refuse this segment.
        ASSERT_EQ(writer.XaddBinarySegment(DravikCommand_UploadFile, juce::String(target), data.data(), length), 1);
        const std::string frame = outgoing(writer);

        EXPECT_EQ(frame.find('\r'), frame.size() - 1) << "a CR inside the frame would end it early";
        // What remains after taking off the ESC, the ten letters of UploadFile, the blank, the
        // target, the colon and the CR. Callers such as encoded() size their buffer by the
        // maximum, so the encoder may not go beyond it.
        const size_t encodedLength = frame.size() - (1 + 10 + 1 + target.size() + 1 + 1);
        EXPECT_LE(encodedLength, XDravikBinaryMessage::xmaxEncodedSize(length));

        const ReadResult read = readAll(reader, frame);
        ASSERT_TRUE(read.accepted);
        EXPECT_EQ(read.command, DravikCommand_UploadFile);
        ASSERT_EQ(read.segments.size(), 1u) << "round " << round;
        ASSERT_EQ(read.segments[0], seg(target, std::string(data.begin(), data.end()))) << "round " << round;
    }
}

// The frame is complete after each add, with its CR in place. The next add has to replace that CR
// by a semicolon and put a new one at the end.
TEST(DravikMessageBuild, FirstCrBecomesSeparatorAndTheFrameEndsInOneCr)
{
    XDravikStringMessage message;
    ASSERT_TRUE(message.XinitializeMessage(DravikCommand_HeartBeat));
    message.XaddStringSystemSegment(DravikCommand_HeartBeat, DravikTarget_Int_SrcMac, "00-11-22-33-44-55");
    const std::string first = outgoing(message);
    EXPECT_EQ(first.back(), '\r');
    message.XaddStringSystemSegment(DravikCommand_HeartBeat, DravikTarget_Int_DestMac,
                                    XDravikMessage::C_systemBroadcastMacString);
    const std::string both = outgoing(message);
    // Takes the CR off the first frame and appends the second segment. The NUL that ended the
    // first text stays in front of the separator.
    EXPECT_EQ(both, first.substr(0, first.size() - 1) + ";/Int/DestMac:00-00-00-00-00-00\0\r"s);
    EXPECT_EQ(std::count(both.begin(), both.end(), '\r'), 1);
}

// After 256 segments the count is back at 0, so it cannot serve as the sign that a segment is the
// first one. The 257th segment would then lose its separator and be read as part of the data
// before it.
TEST(DravikMessageBuild, FramesStayWellFormedBeyond255Segments)
{
    // The segment count is 8 bits and wraps; the frame must not lose its separators.
    XDravikNumericMessage writer;
    ASSERT_TRUE(writer.XinitializeMessage(DravikCommand_Subscribe));
    // The target index repeats every 128 segments while the value goes on counting, so each value
    // tells which segment was read: i = 299 gives target 299 % 128 + 1 = 44 and value 299.
    for (int i = 0; i < 300; ++i)
        writer.XaddNumericSegment(DravikCommand_Subscribe, "/CPU/Logic/ControlIn/" + juce::String(i % 128 + 1), i);
    EXPECT_EQ(writer.XgetNumberOfSegments(), 300 % 256);

    XDravikNumericMessage reader;
    const ReadResult read = readAll(reader, outgoing(writer));
    ASSERT_EQ(read.segments.size(), 300u);
    // This is the segment written while the count had wrapped to 0, the place where a missing
    // separator would show.
    EXPECT_EQ(read.segments[256], seg("/CPU/Logic/ControlIn/1", "256"));
    EXPECT_EQ(read.segments[299], seg("/CPU/Logic/ControlIn/44", "299"));
}

// A new frame starts with 128 bytes, and one large add has to grow the buffer in the middle of
// writing.
TEST(DravikMessageBuild, LargeFramesGrowInSteps)
{
    XDravikBinaryMessage message;
    ASSERT_TRUE(message.XinitializeMessage(DravikCommand_Upload));
    EXPECT_EQ(message.XgetOutgoingBufferCapacity(), 128u);
    std::vector<uint8_t> data(100000, 0x42);
    ASSERT_EQ(message.XaddBinarySegment(DravikCommand_Upload, "/Dev/Preset/1", data.data(), 100000), 1);
    uint32_t length = 0;
    message.XgetOutgoingMessageBuffer(length);
    // The encoded part is 100000 bytes plus one code for each started block: 100000 / 254 = 393
    // full blocks and one more, 100394 in all. With ESC, Upload, blank, the 13 letters of the
    // target, colon and CR the frame has 100417 bytes, so the capacity must be at least 100480,
    // the next multiple of 128.
    EXPECT_EQ(length, 1u + 6 + 1 + 13 + 1 + (100000 + 100000 / 254 + 1) + 1);
    EXPECT_EQ(message.XgetOutgoingBufferCapacity() % 128, 0u);
    EXPECT_GE(message.XgetOutgoingBufferCapacity(), length);
}

//==============================================================================================
// Commands and their forms

TEST(DravikMessageCommands, EachFormAcceptsItsOwnCommandsAndOk)
{
    for (const auto& row : commandTable)
    {
        SCOPED_TRACE(row.word);
        XDravikNumericMessage numeric;
        XDravikStringMessage text;
        XDravikBinaryMessage binary;
        // The order must match the enum values of the forms, because the index is compared with
        // row.form below.
        XDravikMessage* forms[] = { &numeric, &text, &binary };
        for (int form = 0; form < 3; ++form)
        {
            const bool allowed = row.id == DravikCommand_Ok || row.form == form;
            EXPECT_EQ(forms[form]->XvalidateMessageCommandType(row.id), allowed) << "form " << form;
            EXPECT_EQ(forms[form]->XinitializeMessage(row.id), allowed) << "form " << form;
            // A refused command on a new message builds nothing, so its frame stays empty. An
            // accepted one gives a frame that already ends in its CR before any segment is added.
            EXPECT_EQ(outgoing(*forms[form]), allowed ? "\x1b" + std::string(row.word) + " \r" : "");
        }
    }
}

// The log lines are compared as a whole list. Three lines for four refusals show that command zero
// is logged once per form and the wrong form not at all.
TEST_F(DravikMessageLog, CommandZeroIsRefusedAndLoggedInEveryForm)
{
    XDravikNumericMessage numeric;
    XDravikStringMessage text;
    XDravikBinaryMessage binary;
    const auto lines = capturedLog([&] {
        EXPECT_FALSE(numeric.XinitializeMessage(DravikCommand_Any));
        EXPECT_FALSE(text.XinitializeMessage(DravikCommand_Any));
        EXPECT_FALSE(binary.XinitializeMessage(DravikCommand_Any));
        // A command of the wrong form is refused silently.
        EXPECT_FALSE(numeric.XinitializeMessage(DravikCommand_SetStr));
    });
    EXPECT_EQ(lines, (std::vector<dravik::test::LoggedLine> {
                         errorLine("XDravikNumericMessage::XvalidateMessageCommandType: Invalid Command!"),
                         errorLine("XDravikStringMessage::XvalidateMessageCommandType: Invalid Command!"),
                         errorLine("XDravikBinaryMessage::XvalidateMessageCommandType: Invalid Command!") }));
    EXPECT_EQ(outgoing(numeric), "");
}

// A failed call may not change anything: the frame, its command and its count are all compared
// after refusals through both the initialise and the add path.
TEST(DravikMessageCommands, RefusedCommandLeavesTheFrameAsItWas)
{
    XDravikNumericMessage message;
    ASSERT_TRUE(message.XinitializeMessage(DravikCommand_Set, 3));
    message.XaddNumericSegment(DravikCommand_Set, "/Dev/Mute", 1);
    const std::string before = outgoing(message);

    EXPECT_FALSE(message.XinitializeMessage(DravikCommand_GetStr));
    // Add calls name a command too, and it is checked before anything is written. The result 0
    // means nothing was added; it is not the current count, which is still 1.
    EXPECT_EQ(message.XaddNumericSegment(DravikCommand_GetStr, "/Dev/Name", "x"), 0);
    EXPECT_EQ(message.XaddNumericSegment(DravikCommand_Upload, "/Dev/Name", "x"), 0);
    EXPECT_EQ(outgoing(message), before);
    EXPECT_EQ(message.XgetMessageCommandID(), DravikCommand_Set);
    EXPECT_EQ(message.XgetNumberOfSegments(), 1);
}

// Adding does not start a frame by itself. Without an initialise or reset before it the call
// returns 0 and the outgoing buffer stays null.
TEST(DravikMessageCommands, AddingToAMessageThatWasNeverInitialisedFails)
{
    XDravikNumericMessage numeric;
    EXPECT_EQ(numeric.XaddNumericSegment(DravikCommand_Set, "/Dev/Mute", 1), 0);
    XDravikBinaryMessage binary;
    const uint8_t byte = 7;
    EXPECT_EQ(binary.XaddBinarySegment(DravikCommand_Upload, "/Dev/Netlist", &byte, 1), 0);
    EXPECT_EQ(outgoing(numeric), "");
    EXPECT_EQ(outgoing(binary), "");
}

TEST_F(DravikMessageLog, BinaryFrameTakesOneSegmentAndNoText)
{
    XDravikBinaryMessage message;
    ASSERT_TRUE(message.XinitializeMessage(DravikCommand_Download));
    const uint8_t byte = 1;
    ASSERT_EQ(message.XaddBinarySegment(DravikCommand_Download, "/Dev/Netlist", &byte, 1), 1);
    const std::string before = outgoing(message);

    // A second segment would be read as part of the first one's data.
    EXPECT_EQ(message.XaddBinarySegment(DravikCommand_Download, "/Dev/Schematic", &byte, 1), 0);
    EXPECT_EQ(outgoing(message), before);

    // The numeric and string forms write text through xwriteData, but the binary form has to
    // refuse it. The derived type calls that function directly, because the binary add calls shown
    // here do not lead to it with a text.
    struct TextWriter : XDravikBinaryMessage
    {
        bool writeText() { return xwriteData(juce::String("abc")); }
    } writer;
    const auto lines = capturedLog([&] { EXPECT_FALSE(writer.writeText()); });
    EXPECT_EQ(lines, (std::vector<dravik::test::LoggedLine> {
                         errorLine("XDravikBinaryMessage::xwriteData: Binary message does not support string data") }));
}

// Uses XaddSegment with raw pointers and lengths, so the bytes arrive at the check exactly as
// listed. A colon is refused only in the target: in a value it is plain data, since the reader
// divides at the first one.
TEST(DravikMessageCommands, DelimitersInTargetsOrDataAreRefused)
{
    struct Case
    {
        const char* name;
        std::string target;
        std::string value;
    };
    // Each would split or end the frame on the reading side.
    const Case numericCases[] = {
        { "colon in target", "/Dev/Na:me", "1" },
        { "separator in target", "/Dev/Na;me", "1" },
        { "CR in target", "/Dev/Na\rme", "1" },
        { "separator in value", "/Dev/Mute", "1;/Dev/Flash:1" },
        { "CR in value", "/Dev/Mute", "1\r\x1bSet /Dev/Flash:1" },
    };
    for (const auto& c : numericCases)
    {
        SCOPED_TRACE(c.name);
        XDravikNumericMessage message;
        ASSERT_TRUE(message.XinitializeMessage(DravikCommand_Set));
        // Puts a segment in the frame first, so the check also proves that its CR was not already
        // turned into a separator when the second one is refused.
        message.XaddNumericSegment(DravikCommand_Set, "/Dev/Mute", 0);
        const std::string before = outgoing(message);
        EXPECT_EQ(message.XaddSegment(DravikCommand_Set, c.target.data(), static_cast<uint32_t>(c.target.size()),
                                      c.value.data(), static_cast<uint32_t>(c.value.size())),
                  0);
        EXPECT_EQ(outgoing(message), before);
    }

    XDravikStringMessage text;
    ASSERT_TRUE(text.XinitializeMessage(DravikCommand_SetStr));
    // The NUL ends a text on the reading side, so "a" would be read and the b would be left in
    // front of the separator. Its length is passed as 3, since the bytes cannot be measured up to
    // a NUL.
    const std::string withNul = "a\0b"s;
    const std::string withCr = "a\rb";
    EXPECT_EQ(text.XaddSegment(DravikCommand_SetStr, "/Dev/Name", 9, withNul.data(), 3), 0);
    EXPECT_EQ(text.XaddSegment(DravikCommand_SetStr, "/Dev/Name", 9, withCr.data(), 3), 0);
    EXPECT_EQ(outgoing(text), "\x1bSetStr \r");
    // ";" and ":" are fine inside a text.
    EXPECT_EQ(text.XaddStringSegment(DravikCommand_SetStr, "/Dev/Name", "a;b:c"), 1);
}

TEST(DravikMessageCommands, TargetsThatDoNotBeginWithASlashAreRefused)
{
    // The reader takes a segment only at a "/"; right after the header a "<" would be read as
    // the start of a message ID and the whole frame refused.
    const std::string refused[] = { "<5>/Dev/Mute", "<5", "Dev/Mute", " /Dev/Mute", "" };
    for (const auto& target : refused)
    {
        SCOPED_TRACE(testing::PrintToString(target));
        XDravikNumericMessage numeric;
        ASSERT_TRUE(numeric.XinitializeMessage(DravikCommand_Set));
        EXPECT_EQ(numeric.XaddSegment(DravikCommand_Set, target.data(), static_cast<uint32_t>(target.size()), "1", 1), 0);
        EXPECT_EQ(outgoing(numeric), "\x1bSet \r");
        // Nor after a first segment.
        ASSERT_EQ(numeric.XaddNumericSegment(DravikCommand_Set, "/Dev/Flash", 1), 1);
        // The rule holds for later segments as well. There the frame has a CR to replace, and it
        // must still be in place after the refusal.
        EXPECT_EQ(numeric.XaddSegment(DravikCommand_Set, target.data(), static_cast<uint32_t>(target.size()), "1", 1), 0);
        EXPECT_EQ(outgoing(numeric), "\x1bSet /Dev/Flash:1\r");

        XDravikStringMessage text;
        ASSERT_TRUE(text.XinitializeMessage(DravikCommand_SetStr));
        EXPECT_EQ(text.XaddStringSegment(DravikCommand_SetStr, juce::String(target), "Hall"), 0);
        EXPECT_EQ(outgoing(text), "\x1bSetStr \r");

        XDravikBinaryMessage binary;
        ASSERT_TRUE(binary.XinitializeMessage(DravikCommand_Upload));
        EXPECT_EQ(binary.XaddBinarySegment(DravikCommand_Upload, juce::String(target), "\x01", 1), 0);
        EXPECT_EQ(outgoing(binary), "\x1bUpload \r");
    }
    // A null target with length 0 has to be refused like an empty one, without being read.
    XDravikNumericMessage noTarget;
    ASSERT_TRUE(noTarget.XinitializeMessage(DravikCommand_Set));
    EXPECT_EQ(noTarget.XaddSegment(DravikCommand_Set, nullptr, 0, "1", 1), 0);
    EXPECT_EQ(outgoing(noTarget), "\x1bSet \r");

    // What is taken reads back whole.
    XDravikNumericMessage message;
    ASSERT_TRUE(message.XinitializeMessage(DravikCommand_Set, 7));
    // A single slash is the shortest target taken. With an ID the frame is Set <7>/:1, so the
    // reader must end the ID at the bracket and start the target right behind it.
    ASSERT_EQ(message.XaddNumericSegment(DravikCommand_Set, "/", 1), 1);
    XDravikNumericMessage reader;
    const ReadResult read = readAll(reader, outgoing(message));
    EXPECT_TRUE(read.accepted);
    EXPECT_EQ(read.id, 7u);
    EXPECT_EQ(read.segments, std::vector<Segment> { seg("/", "1") });
}

// Runs each case through writer and reader of the same form and demands that they agree: either
// the segment is added and reads back unchanged, or it is refused, logged once and the frame stays
// as it was.
TEST_F(DravikMessageLog, WhatTheWriterTakesTheReaderReadsBackAndWhatTheReaderRefusesTheWriterRefuses)
{
    // Targets and numeric or string data are text to every reader, which refuses bytes that
    // are no UTF-8 and with them the rest of the frame: a frame this side builds must read.
    // Binary data is bytes and takes anything.
    enum class Refusal
    {
        None,
        Target,
        Data
    };
    struct Case
    {
        const char* name;
        OrvaneDravikCommandID command;
        std::string target;
        std::string data;
        Refusal refusal;
    };
    // Holds sequences of two, three and four bytes, so each length above plain ASCII occurs in one
    // target.
    const std::string name = "/Dev/Ger\xC3\xA4t\xE2\x82\xAC\xF0\x9F\x8E\xB5";
    // All 256 byte values, with NUL, CR, colon and semicolon among them. They may stand in binary
    // data because the encoding keeps CR out and the reader takes the rest up to the final CR as
    // data.
    const std::string allBytes = [] {
        std::string bytes;
        for (int b = 0; b < 256; ++b)
            bytes += static_cast<char>(b);
        return bytes;
    }();
    // The limits lie close together: F4 8F BF BF is U+10FFFF and passes, while F4 90 80 80 is one
    // above it and is refused. C0 80 and E0 80 AF write NUL and slash in more bytes than they
    // need, and ED A0 80 and ED B0 80 are surrogate halves, which UTF-8 does not allow.
    const Case cases[] = {
        // UTF-8 of every length, in targets and data of each form.
        { "numeric UTF-8", DravikCommand_Set, name, "\xC3\xA4 1", Refusal::None },
        { "string UTF-8", DravikCommand_SetStr, name, "\xF0\x9F\x8E\xB5 Hall; a:b", Refusal::None },
        { "binary UTF-8 target", DravikCommand_Upload, name, "\x01\x02", Refusal::None },
        { "largest code point", DravikCommand_SetStr, "/Dev/\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", Refusal::None },
        // Targets that are no UTF-8, in each form.
        { "string target cut after the slash", DravikCommand_SetStr, "/\xF9", "Hall", Refusal::Target },
        { "numeric target with an overlong NUL", DravikCommand_Set, "/Dev/\xC0\x80", "1", Refusal::Target },
        { "numeric target with a lone continuation byte", DravikCommand_Set, "/Dev/\x80Gain", "1", Refusal::Target },
        { "string target with a surrogate", DravikCommand_SetStr, "/Dev/\xED\xB0\x80", "Hall", Refusal::Target },
        { "binary target cut", DravikCommand_Upload, "/Dev/Netlist\xC3", "\x01", Refusal::Target },
        { "binary target above U+10FFFF", DravikCommand_Upload, "/Dev/\xF4\x90\x80\x80", "\x01", Refusal::Target },
        // Numeric and string data that are no UTF-8.
        { "numeric data cut", DravikCommand_Set, "/Dev/Gain", "1\xE2\x82", Refusal::Data },
        { "numeric data with a surrogate", DravikCommand_Set, "/Dev/Gain", "\xED\xA0\x80", Refusal::Data },
        { "numeric data in Latin-1", DravikCommand_Set, "/Dev/Gain", "1\xB0", Refusal::Data },
        { "string data cut", DravikCommand_SetStr, "/Dev/Name", "Hall\xC3", Refusal::Data },
        { "string data above U+10FFFF", DravikCommand_SetStr, "/Dev/Name", "\xF4\x90\x80\x80", Refusal::Data },
        { "string data overlong", DravikCommand_SetStr, "/Dev/Name", "\xE0\x80\xAF", Refusal::Data },
        // Binary data is no text: any bytes.
        { "binary data that is no UTF-8", DravikCommand_Upload, "/Dev/Netlist", "\xF9\xC0\x80", Refusal::None },
        { "binary data of every byte", DravikCommand_Upload, "/Dev/Netlist", allBytes, Refusal::None },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Makes a message of the form that fits the case's command; called once for the writer and
        // once for the reader. The return type is spelled out because the three branches return
        // different pointer types, which a lambda cannot deduce.
        const auto make = [&]() -> std::unique_ptr<XDravikMessage> {
            if (c.command == DravikCommand_Set)
                return std::make_unique<XDravikNumericMessage>();
            if (c.command == DravikCommand_SetStr)
                return std::make_unique<XDravikStringMessage>();
            return std::make_unique<XDravikBinaryMessage>();
        };
        auto writer = make();
        ASSERT_TRUE(writer->XinitializeMessage(c.command));
        const std::string before = outgoing(*writer);
        uint8_t count = 0;
        const auto lines = capturedLog([&] {
            count = writer->XaddSegment(c.command, c.target.data(), static_cast<uint32_t>(c.target.size()), c.data.data(),
                                        static_cast<uint32_t>(c.data.size()));
        });
        auto reader = make();
        // Read in refused cases too: the frame then holds only its header, which has to be
        // accepted and give no segments.
        const ReadResult read = readAll(*reader, outgoing(*writer));
        ASSERT_TRUE(read.accepted);
        EXPECT_EQ(read.command, c.command);
        switch (c.refusal)
        {
            case Refusal::None:
                EXPECT_EQ(count, 1);
                // The text after << is evaluated only when the check fails, and then lines has a
                // first entry to show.
                EXPECT_TRUE(lines.empty()) << lines.front();
                EXPECT_EQ(read.segments, std::vector<Segment> { seg(c.target, c.data) });
                break;
            case Refusal::Target:
            case Refusal::Data:
                EXPECT_EQ(count, 0);
                // Exactly one line is expected. A bad target is reported as such before the data
                // is looked at, and bad data as an error in writing the value.
                EXPECT_EQ(lines, (std::vector<dravik::test::LoggedLine> {
                                     errorLine(c.refusal == Refusal::Target ? "XDravikMessage::XaddSegment: invalid target"
                                                                            : "XDravikMessage::XaddSegment: error writing data value") }));
                EXPECT_EQ(outgoing(*writer), before);
                EXPECT_TRUE(read.segments.empty());
                break;
        }
    }
}

// Unlike the table above, the refusals here fall between two good segments, one for the target and
// one for the data.
TEST(DravikMessageCommands, ARefusedSegmentLeavesTheSegmentsBeforeItReadable)
{
    // A segment that is no UTF-8 refused after a first one: the frame still holds the first,
    // and a following one is added after it.
    XDravikNumericMessage writer;
    ASSERT_TRUE(writer.XinitializeMessage(DravikCommand_Set, 4));
    ASSERT_EQ(writer.XaddNumericSegment(DravikCommand_Set, "/Dev/Mute", 1), 1);
    EXPECT_EQ(writer.XaddSegment(DravikCommand_Set, "/Dev/\xFF", 6, "1", 1), 0);
    EXPECT_EQ(writer.XaddSegment(DravikCommand_Set, "/Dev/Gain", 9, "\xFF", 1), 0);
    // Returns 2, so the two refused segments were not counted. Anything left of their bytes or
    // separators would show in the frame compared next.
    ASSERT_EQ(writer.XaddNumericSegment(DravikCommand_Set, "/Dev/Flash", 0), 2);
    EXPECT_EQ(outgoing(writer), "\x1bSet <4>/Dev/Mute:1;/Dev/Flash:0\r");
    XDravikNumericMessage reader;
    EXPECT_EQ(readAll(reader, outgoing(writer)).segments, (std::vector<Segment> { seg("/Dev/Mute", "1"), seg("/Dev/Flash", "0") }));
}

// The result code belongs to the message object and is set back to 1 by both ways of starting a
// frame. Each step first sets another value, -7 or 0, so that the 1 cannot be left from before.
TEST(DravikMessageCommands, ResultCodeStartsAtOneOnEveryFrame)
{
    XDravikNumericMessage message;
    ASSERT_TRUE(message.XinitializeMessage(DravikCommand_Ok));
    EXPECT_EQ(message.XgetMessageResultCode(), 1);
    message.XsetMessageResultCode(-7);
    EXPECT_EQ(message.XgetMessageResultCode(), -7);
    ASSERT_TRUE(message.XresetMessage(DravikCommand_Ok));
    EXPECT_EQ(message.XgetMessageResultCode(), 1);
    message.XsetMessageResultCode(0);
    ASSERT_TRUE(message.XinitializeMessage(DravikCommand_Error));
    EXPECT_EQ(message.XgetMessageResultCode(), 1);
}

//==============================================================================================
// Reusing a message

TEST(DravikMessageReset, ResetStartsTheNextFrameOfTheSameCommand)
{
    XDravikNumericMessage message;
    ASSERT_TRUE(message.XinitializeMessage(DravikCommand_Update, 5));
    message.XaddNumericSegment(DravikCommand_Update, "/Dev/Mute", 1);

    // Without an ID argument the new frame has none: the 5 of the frame before is not carried
    // over, nor are its segments and their count.
    ASSERT_TRUE(message.XresetMessage(DravikCommand_Update));
    EXPECT_EQ(outgoing(message), "\x1bUpdate \r");
    EXPECT_EQ(message.XgetNumberOfSegments(), 0);
    message.XaddNumericSegment(DravikCommand_Update, "/Dev/Flash", 0);
    EXPECT_EQ(outgoing(message), "\x1bUpdate /Dev/Flash:0\r");

    ASSERT_TRUE(message.XresetMessage(DravikCommand_Update, 1234));
    EXPECT_EQ(outgoing(message), "\x1bUpdate <1234>\r");
    // Goes from a four-digit ID to a one-digit one, so the header gets shorter and the segment
    // must follow directly after the new bracket.
    ASSERT_TRUE(message.XresetMessage(DravikCommand_Update, 7));
    message.XaddNumericSegment(DravikCommand_Update, "/Dev/Flash", 1);
    EXPECT_EQ(outgoing(message), "\x1bUpdate <7>/Dev/Flash:1\r");
}

// A reset only rewrites a frame of the same command; for another command the caller has to
// initialise the message. The refusal is logged once and leaves the finished frame ready to send.
TEST_F(DravikMessageLog, ResetToAnotherCommandFailsAndKeepsTheFrame)
{
    XDravikNumericMessage message;
    ASSERT_TRUE(message.XinitializeMessage(DravikCommand_Update));
    message.XaddNumericSegment(DravikCommand_Update, "/Dev/Mute", 1);
    const std::string before = outgoing(message);
    const auto lines = capturedLog([&] { EXPECT_FALSE(message.XresetMessage(DravikCommand_Set)); });
    EXPECT_EQ(lines, (std::vector<dravik::test::LoggedLine> {
                         errorLine("XDravikMessage::XresetMessage: reset a message to a different command is invalid") }));
    EXPECT_EQ(outgoing(message), before);
}

TEST(DravikMessageReset, ReadingAFrameDoesNotChangeWhatAResetRewrites)
{
    // One object builds a reply while it reads a request; the request's command must not
    // leak into the reused reply frame.
    XDravikNumericMessage message;
    ASSERT_TRUE(message.XinitializeMessage(DravikCommand_Ok));
    // From here on the message has two commands: Set from the frame it read, which
    // XgetMessageCommandID reports, and Ok from the frame it built.
    ASSERT_TRUE(readAll(message, "\x1bSet <3>/Dev/Mute:1\r").accepted);
    EXPECT_EQ(message.XgetMessageCommandID(), DravikCommand_Set);

    // Refused although the message reports Set as its command: a reset goes by the command of the
    // built frame as soon as there is one.
    EXPECT_FALSE(message.XresetMessage(DravikCommand_Set));
    ASSERT_TRUE(message.XresetMessage(DravikCommand_Ok));
    message.XaddNumericSegment(DravikCommand_Ok, "/Dev/Mute", 1);
    EXPECT_EQ(outgoing(message), "\x1bOk /Dev/Mute:1\r");
}

TEST_F(DravikMessageLog, ANewMessageHasNoCommandToBeResetTo)
{
    // A new message's command is none: a reset to any command is one to another command.
    XDravikStringMessage message;
    const auto lines = capturedLog([&] { EXPECT_FALSE(message.XresetMessage(DravikCommand_HeartBeat)); });
    EXPECT_EQ(lines, (std::vector<dravik::test::LoggedLine> {
                         errorLine("XDravikMessage::XresetMessage: reset a message to a different command is invalid") }));
    EXPECT_EQ(message.XaddStringSegment(DravikCommand_HeartBeat, "/Dev/Name", "A"), 0) << "it still has no frame";

    // Before it builds a frame, a message that read one is reset to the command it read: that
    // builds its first frame.
    XDravikNumericMessage reader;
    ASSERT_TRUE(readAll(reader, "\x1bGet /Dev/Mute:\r").accepted);
    // The read command is Get, so Set is refused with one log line, and that refusal must not
    // build a frame or change what the next reset accepts.
    EXPECT_EQ(capturedLog([&] { EXPECT_FALSE(reader.XresetMessage(DravikCommand_Set)); }).size(), 1u);
    ASSERT_TRUE(reader.XresetMessage(DravikCommand_Get));
    EXPECT_EQ(outgoing(reader), "\x1bGet \r");
    // The message now has a frame of its own, and a second reset has to find Get there as the
    // command.
    ASSERT_TRUE(reader.XresetMessage(DravikCommand_Get));
}

// Resets keep the grown buffer for reuse, but a message that once carried a large frame gives that
// memory back at reset 3602. Both sides of the limit are checked, so moving the count by one fails
// the test.
TEST(DravikMessageReset, Every3602ndResetTakesAFresh128ByteBuffer)
{
    XDravikBinaryMessage message;
    ASSERT_TRUE(message.XinitializeMessage(DravikCommand_Upload));
    // The value is not zero, so the data encodes to 5000 + 19 + 1 = 5020 bytes. The whole frame
    // then has 5042 bytes, far above the first 128.
    std::vector<uint8_t> data(5000, 0x55);
    message.XaddBinarySegment(DravikCommand_Upload, "/Dev/Netlist", data.data(), 5000);
    const uint32_t grown = message.XgetOutgoingBufferCapacity();
    ASSERT_GT(grown, 5000u);

    for (int i = 1; i <= 3601; ++i)
        ASSERT_TRUE(message.XresetMessage(DravikCommand_Upload)) << i;
    // After 3601 resets the capacity is still the grown one, although the frame itself is down to
    // its header.
    EXPECT_EQ(message.XgetOutgoingBufferCapacity(), grown);

    ASSERT_TRUE(message.XresetMessage(DravikCommand_Upload));
    EXPECT_EQ(message.XgetOutgoingBufferCapacity(), 128u);
    EXPECT_EQ(outgoing(message), "\x1bUpload \r");

    // The count starts again from there.
    message.XaddBinarySegment(DravikCommand_Upload, "/Dev/Netlist", data.data(), 5000);
    // Again 3601 resets without a release. Had the count gone on from 3602 and not from 0, the
    // buffer would have been replaced at some other point or not predictably.
    for (int i = 1; i <= 3601; ++i)
        ASSERT_TRUE(message.XresetMessage(DravikCommand_Upload));
    EXPECT_EQ(message.XgetOutgoingBufferCapacity(), grown);
}

//==============================================================================================
// Reading frames

TEST(DravikMessageRead, CommandWordsAreRecognisedExactly)
{
    for (const auto& row : commandTable)
    {
        // Joined from two parts on purpose: in a single literal such as \x1bDevInfo the letters D
        // and e would count as further hex digits of the escape.
        const std::string frame = "\x1b" + std::string(row.word) + " \r";
        EXPECT_EQ(XDravikMessage::XobtainValidateCommandID(frame.data(), static_cast<uint32_t>(frame.size())), row.id)
            << row.word;
    }
    struct Case
    {
        std::string frame;
        OrvaneDravikCommandID expected;
    };
    // Case matters, and the word must match as a whole up to the blank: ProjectGroups and SetX
    // begin with known words and are still refused, and a later Set does not help. ESC, blank and
    // CR are each required, so a missing one makes any word unknown.
    const Case cases[] = {
        { "\x1bGetStr /Dev/Name:\0\r"s, DravikCommand_GetStr },
        { "\x1bGet /Dev/Mute:1\r", DravikCommand_Get },
        { "\x1bget /Dev/Mute:1\r", DravikCommand_Any },
        { "\x1bGET \r", DravikCommand_Any },
        { "\x1b* \r", DravikCommand_Any },
        { "\x1bOk\r", DravikCommand_Any },          // no blank after the word
        { "\x1bOk \n", DravikCommand_Any },         // no CR at the end
        { "Ok \r", DravikCommand_Any },             // no ESC
        { "\x1b \r", DravikCommand_Any },
        { "\x1b\r", DravikCommand_Any },
        { "\x1bProjectGroups \r", DravikCommand_Any },
        { "\x1bSetX Set \r", DravikCommand_Any },
    };
    for (const auto& c : cases)
    {
        // The guarded copy makes a search for the blank or the CR that runs past the frame's end
        // fault at once.
        GuardedBuffer buffer(c.frame);
        EXPECT_EQ(XDravikMessage::XobtainValidateCommandID(buffer.data(), static_cast<uint32_t>(buffer.size())),
                  c.expected)
            << testing::PrintToString(c.frame);
    }
    // A null pointer is refused even though the length claims five bytes, and a lone ESC is too
    // short to hold a word, a blank and a CR.
    EXPECT_EQ(XDravikMessage::XobtainValidateCommandID(nullptr, 5), DravikCommand_Any);
    EXPECT_EQ(XDravikMessage::XobtainValidateCommandID("\x1b", 1), DravikCommand_Any);
}

TEST(DravikMessageRead, NumericFramesAreSplitIntoSegments)
{
    struct Case
    {
        const char* name;
        std::string frame;
        bool accepted;
        OrvaneDravikCommandID command;
        uint32_t id;
        std::vector<Segment> segments;
    };
    // Accepted speaks only for the header. A bad ID refuses the whole frame, while a bad segment
    // leaves the frame accepted and just ends the list, as the last two cases show. The ID is 0
    // when the frame has none.
    const Case cases[] = {
        { "Ok alone", "\x1bOk \r", true, DravikCommand_Ok, 0, {} },
        { "example", "\x1bSet <9>/Dev/Mute:1;/Dev/CurrentPreset:3\r", true, DravikCommand_Set, 9,
          { seg("/Dev/Mute", "1"), seg("/Dev/CurrentPreset", "3") } },
        { "ID 17", "\x1bGet <17>/Sys/Ip:\r", true, DravikCommand_Get, 17, { empty("/Sys/Ip") } },
        { "empty data", "\x1bGet /Dev/Mute:;/Dev/Flash:\r", true, DravikCommand_Get, 0,
          { empty("/Dev/Mute"), empty("/Dev/Flash") } },
        { "colons in the data", "\x1bSet /Sys/Clock:12:30:05\r", true, DravikCommand_Set, 0,
          { seg("/Sys/Clock", "12:30:05") } },
        { "ID without closing bracket", "\x1bSet <17/Dev/Mute:1\r", false, DravikCommand_Any, 0, {} },
        { "ID cut by the end", "\x1bSet <17\r", false, DravikCommand_Any, 0, {} },
        { "segment without colon ends reading", "\x1bSet /Dev/Mute\r", true, DravikCommand_Set, 0, {} },
        { "not a segment", "\x1bSet Dev/Mute:1\r", true, DravikCommand_Set, 0, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        XDravikNumericMessage message;
        const ReadResult read = readAll(message, c.frame);
        EXPECT_EQ(read.accepted, c.accepted);
        // For refused frames this and the ID are the defaults of ReadResult, not values taken from
        // the message.
        EXPECT_EQ(read.command, c.command);
        EXPECT_EQ(read.id, c.id);
        EXPECT_EQ(read.segments, c.segments);
    }
}

// Calls the reader by hand, because readAll would stop at the first false and miss the second
// segment.
TEST(DravikMessageRead, SegmentWithoutColonIsSkippedUpToTheNextSeparator)
{
    XDravikNumericMessage message;
    const std::string frame = "\x1bSet /Dev/Mute;/Dev/Flash:1\r";
    ASSERT_TRUE(message.XinterpretMessageBuffer(frame.data(), static_cast<uint32_t>(frame.size())));
    const char* target = nullptr;
    const char* data = nullptr;
    uint32_t targetLength = 0;
    uint32_t dataLength = 0;
    // Returns false for /Dev/Mute, yet moves on past the semicolon, so the next call starts at
    // /Dev/Flash. False therefore does not prove that the frame is at its end.
    EXPECT_FALSE(message.XinterpretNextSegment(target, targetLength, data, dataLength));
    ASSERT_TRUE(message.XinterpretNextSegment(target, targetLength, data, dataLength));
    EXPECT_EQ(std::string(target, targetLength), "/Dev/Flash");
    EXPECT_EQ(std::string(data, dataLength), "1");
    EXPECT_FALSE(message.XinterpretNextSegment(target, targetLength, data, dataLength));
}

TEST(DravikMessageRead, StringFramesEndTheirTextsAtTheNul)
{
    struct Case
    {
        const char* name;
        std::string frame;
        std::vector<Segment> segments;
    };
    // The first text holds a semicolon and a colon and still reads whole, because only the NUL
    // ends it. Without a NUL the segment is dropped, and segments read before it stay valid.
    const Case cases[] = {
        { "two texts", "\x1bSetStr /Dev/Name:Hall; A:1\0;/Dev/Password:\0\r"s,
          { seg("/Dev/Name", "Hall; A:1"), empty("/Dev/Password") } },
        { "utf-8", "\x1bUpdateStr /Dev/Name:S\xc3\xbc" "d\0\r"s, { seg("/Dev/Name", "S\xc3\xbc" "d") } },
        // The text's NUL is missing: nothing past the frame is read, no text is handed out.
        { "no NUL", "\x1bSetStr /Dev/Name:Hall\r", {} },
        { "no NUL in the second", "\x1bSetStr /Dev/Name:a\0;/Dev/Model:b\r"s, { seg("/Dev/Name", "a") } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        XDravikStringMessage message;
        const ReadResult read = readAll(message, c.frame);
        EXPECT_TRUE(read.accepted);
        EXPECT_EQ(read.segments, c.segments);
    }
}

// A semicolon has no meaning in binary data, so the reader does not look for a next segment and a
// binary frame yields at most one.
TEST(DravikMessageRead, BinarySegmentTakesEverythingUpToTheFinalCr)
{
    struct Case
    {
        const char* name;
        std::string frame;
        std::vector<Segment> segments;
    };
    // Decoding reverses the XOR and then follows the codes. For the Ok case 0f 0c becomes 02 01:
    // code 2 announces one data byte, which is 01, and the end of the data adds no zero.
    const Case cases[] = {
        { "example", "\x1bUpload /Dev/Netlist:\x0c\x0f\x08\r", { seg("/Dev/Netlist", "\0\x05"s) } },
        { "empty data", "\x1bUpload /Dev/Netlist:\r", { empty("/Dev/Netlist") } },
        { "separator bytes in the data", "\x1bUpload /a:" + encoded({ ';', ':', '/', 0x1b }) + "\r",
          { seg("/a", ";:/\x1b") } },
        { "Ok in binary form", "\x1bOk /Dev/CurrentValue:\x0f\x0c\r", { seg("/Dev/CurrentValue", "\x01") } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        XDravikBinaryMessage message;
        const ReadResult read = readAll(message, c.frame);
        EXPECT_TRUE(read.accepted);
        EXPECT_EQ(read.segments, c.segments);
        EXPECT_FALSE(message.XisLastSegmentTruncated());
    }
}

TEST_F(DravikMessageLog, TruncatedBinaryDataIsHandedOutAsFarAsItDecodedAndFlagged)
{
    struct Case
    {
        const char* name;
        std::string encodedData;
        std::vector<Segment> segments;
    };
    const std::string target = "/root/data/x[0 7 7]";
    // Before the XOR this is 04 01 02 03 04 04 05 06: two blocks with code 4 and three data bytes
    // each, and the zero of the data lies between them.
    const std::string full = encoded({ 1, 2, 3, 0, 4, 5, 6 });
    std::vector<uint8_t> block(300, 0x33);
    // 300 equal bytes make a full block with code 255 and 254 data bytes, then code 47 with the
    // remaining 46. The first 255 bytes are thus the full block without the code that must follow
    // it.
    const std::string longBlock = encoded(block);
    // In the first case the second code 4 announces three bytes and only two remain, so 01 02 03
    // and the zero are handed out and the cut block is dropped. In the last case 0c gives code 1,
    // an empty block with its zero, and 0d gives code 0, where decoding stops.
    const Case cases[] = {
        // The last code announces more bytes than remain: the blocks before it count, with the
        // zero that ended the first one.
        { "last block cut", full.substr(0, full.size() - 1), { seg(target, "\x01\x02\x03\0"s) } },
        { "code only", std::string(1, char(5 ^ 0x0d)), { empty(target) } },
        // A full 254-byte block must be followed by a code; without it a data byte is lost.
        { "final code missing", longBlock.substr(0, 255), { seg(target, std::string(254, '\x33')) } },
        // A code of zero never comes from the encoder.
        { "code zero", "\x0c\x0d\x0c"s, { seg(target, "\0"s) } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        XDravikBinaryMessage message;
        const std::string frame = "\x1bUploadFile " + target + ":" + c.encodedData + "\r";
        // Declared outside the lambda so that the result outlives the capture and can be checked
        // afterwards.
        ReadResult read;
        const auto lines = capturedLog([&] { read = readAll(message, frame); });
        // Cut data does not refuse the frame. The segment is still handed out, so a caller that
        // needs complete data has to ask XisLastSegmentTruncated.
        EXPECT_TRUE(read.accepted);
        EXPECT_EQ(read.segments, c.segments);
        EXPECT_TRUE(message.XisLastSegmentTruncated());
        EXPECT_EQ(lines, (std::vector<dravik::test::LoggedLine> {
                             errorLine("XDravikBinaryMessage::xdecodeBuffer: Got unexpected encoded message! message chopped") }));
    }

    // The flag belongs to the frame: the next good frame clears it.
    XDravikBinaryMessage message;
    // Three encoded bytes are code 4 and two of its three data bytes, so nothing decodes and only
    // the flag remains. The same object then reads the full data, which has to clear it.
    capturedLog([&] { readAll(message, "\x1bUpload /a:" + full.substr(0, 3) + "\r"); });
    ASSERT_TRUE(message.XisLastSegmentTruncated());
    EXPECT_EQ(readAll(message, "\x1bUpload /a:" + full + "\r").segments,
              std::vector<Segment> { seg("/a", "\x01\x02\x03\0\x04\x05\x06"s) });
    EXPECT_FALSE(message.XisLastSegmentTruncated());
}

// The message alone would hand out the decoded beginning; XDravikFrameSegment turns that into a
// failure. After it the segment's pointers are null, while the flag on the message tells a cut
// frame from an empty one.
TEST_F(DravikMessageLog, TheServiceTakesNoSegmentWhoseBinaryDataWasCutShort)
{
    // The service walks every frame with XDravikFrameSegment: a segment that is only the
    // beginning of its data reaches none of its listeners, and the frame tells why.
    const std::string full = encoded({ 1, 2, 3, 0, 4, 5, 6 });
    const std::string frame = "\x1bUpload /Dev/Netlist:" + full.substr(0, full.size() - 1) + "\r";
    XDravikBinaryMessage message;
    XDravikFrameSegment segment;
    capturedLog([&] { EXPECT_FALSE(segment.XreadFirst(message, frame.data(), static_cast<uint32_t>(frame.size()))); });
    EXPECT_TRUE(message.XisLastSegmentTruncated());
    EXPECT_EQ(segment.target, nullptr);
    EXPECT_EQ(segment.data, nullptr);
    EXPECT_EQ(segment.dataLength, 0u);

    const std::string whole = "\x1bUpload /Dev/Netlist:" + full + "\r";
    // Uses the same message and segment again, so neither the flag nor the cleared fields may keep
    // a good frame from being read.
    ASSERT_TRUE(segment.XreadFirst(message, whole.data(), static_cast<uint32_t>(whole.size())));
    EXPECT_EQ(segment.XgetTargetText(), "/Dev/Netlist");
    EXPECT_EQ(std::string(segment.data, segment.dataLength), "\x01\x02\x03\0\x04\x05\x06"s);
}

TEST_F(DravikMessageLog, TextThatIsNotUtf8EndsTheReadingOfTheFrame)
{
    // Targets, numeric data and string data become text on the reading side: bytes that are no
    // UTF-8 make the segment malformed, and what follows it in the frame is not read either.
    // Each frame has a good segment first, which still reads.
    struct Case
    {
        const char* name;
        std::string frame;
        const char* logged;
    };
    const char* const badTarget = "XDravikMessage::XinterpretNextSegment: target is not valid UTF-8";
    const char* const badNumber = "XDravikNumericMessage::xreadData: data is not valid UTF-8";
    const char* const badText = "XDravikStringMessage::xreadData: text is not valid UTF-8";
    // In the first case f0 announces three more bytes, and the next three are the colon, the 1 and
    // the semicolon. A check that did not stop at the target's end would take them as part of the
    // character.
    const Case cases[] = {
        { "target cut at its end", "\x1bSet /Dev/Mute:1;/Dev/Name\xf0:1;/Dev/Flash:1\r", badTarget },
        { "target with an overlong NUL", "\x1bSet /Dev/Mute:1;/Dev/\xc0\x80:1\r", badTarget },
        { "target with a surrogate", "\x1bSet /Dev/Mute:1;/Dev/\xed\xa0\x80:1\r", badTarget },
        { "target above U+10FFFF", "\x1bSet /Dev/Mute:1;/Dev/\xf4\x90\x80\x80:1\r", badTarget },
        { "numeric data cut", "\x1bSet /Dev/Mute:1;/Dev/Flash:1\xe2\x82;/Dev/Gain:2\r", badNumber },
        { "numeric data with a stray continuation byte", "\x1bSet /Dev/Mute:1;/Dev/Flash:\x80\r", badNumber },
        { "string data cut", "\x1bSetStr /Dev/Mute:1\0;/Dev/Name:Hall\xc3\0;/Dev/Model:X\0\r"s, badText },
        { "string data overlong", "\x1bSetStr /Dev/Mute:1\0;/Dev/Name:\xe0\x80\xaf\0\r"s, badText },
        { "string target cut", "\x1bSetStr /Dev/Mute:1\0;/Dev/Nam\xe2:x\0\r"s, badTarget },
        { "binary target cut", "\x1bUpload /Dev/Netlist\xc3:\x0c\x0f\x08\r", badTarget },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<XDravikMessage> message;
        // Finds the form from the frame's own command, since each frame has to be read by a
        // message of the matching form.
        const auto command = XDravikMessage::XobtainValidateCommandID(c.frame.data(), static_cast<uint32_t>(c.frame.size()));
        if (command == DravikCommand_SetStr)
            message = std::make_unique<XDravikStringMessage>();
        else if (command == DravikCommand_Upload)
            message = std::make_unique<XDravikBinaryMessage>();
        else
            message = std::make_unique<XDravikNumericMessage>();

        ReadResult read;
        const auto lines = capturedLog([&] { read = readAll(*message, c.frame); });
        EXPECT_TRUE(read.accepted);
        // A binary frame has a single segment, here the bad one, so there is no good segment
        // before it. In the other frames /Dev/Mute comes first and must still be read, and the
        // good segments behind the bad one must not.
        const std::vector<Segment> first = command == DravikCommand_Upload ? std::vector<Segment> {}
                                                                           : std::vector<Segment> { seg("/Dev/Mute", "1") };
        EXPECT_EQ(read.segments, first);
        // Asserted, because front() of an empty list in the next check would be undefined.
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), errorLine(c.logged));
        // Malformed text is a different failure from binary data cut short, so it must not set the
        // truncation flag.
        EXPECT_FALSE(message->XisLastSegmentTruncated());
    }

    // Every form of UTF-8 up to four bytes reads, up to the largest code point.
    XDravikStringMessage text;
    // The first and last code points of each length: U+0080 and U+07FF, U+0800 and U+FFFF, U+10000
    // and U+10FFFF, together with U+D7FF and U+E000 on both sides of the surrogates. Each of them
    // is valid and would fail under a limit that is off by one.
    const std::string name = "A\xc2\x80\xdf\xbf\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf";
    EXPECT_EQ(readAll(text, "\x1bSetStr /Dev/" + name + ":" + name + "\0\r"s).segments,
              std::vector<Segment> { seg("/Dev/" + name, name) });
}

// Bytes that are not valid UTF-8 give an empty text as a whole, not the part before the fault: AB
// followed by a cut sequence does not become AB.
TEST(DravikFrameSegment, DataIsTextOnlyWhenItIsValidUtf8)
{
    // Binary data comes through the frame reader unchecked; taken as text it must not be read
    // past its end, which is placed right before a page that may not be touched.
    const struct
    {
        const char* name;
        std::string bytes;
        std::string text;
    } cases[] = {
        { "ASCII", "192.168.0.5", "192.168.0.5" },
        { "UTF-8", "Ger\xC3\xA4t", "Ger\xC3\xA4t" },
        { "cut at the end", "AB\xE2\x82", "" },
        { "lead byte at the end", "AB\xF0", "" },
        { "overlong", "A\xC0\x80", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        GuardedBuffer bytes(c.bytes);
        XDravikFrameSegment segment;
        // The fields are set by hand and point into the guarded buffer, so the buffer has to live
        // until the text has been taken. A lead byte f0 at the very end would draw a careless
        // decoder three bytes further, into the guarded page.
        segment.data = reinterpret_cast<const char*>(bytes.data());
        segment.dataLength = static_cast<uint32_t>(bytes.size());
        EXPECT_EQ(segment.XgetText().toStdString(), c.text);
    }
}

TEST(DravikMessageRead, ReadingLeavesTheOutgoingFrameAlone)
{
    XDravikStringMessage message;
    ASSERT_TRUE(message.XinitializeMessage(DravikCommand_Ok));
    message.XaddStringSystemSegment(DravikCommand_Ok, DravikTarget_Dev_Name, "Hall");
    const std::string reply = outgoing(message);

    const ReadResult read = readAll(message, "\x1bGetStr <4>/Dev/Name:\0;/Dev/Model:\0\r"s);
    EXPECT_EQ(read.id, 4u);
    EXPECT_EQ(read.segments.size(), 2u);
    EXPECT_EQ(outgoing(message), reply);
    // Returns 2: one segment from before and this one. The two segments read in between did not
    // touch the count of the outgoing frame.
    EXPECT_EQ(message.XaddStringSystemSegment(DravikCommand_Ok, DravikTarget_Dev_Model, "X"), 2);
}


// The add call's source lies in memory owned by the very message that is writing. Neither starting
// the new frame nor growing the outgoing buffer may move, release or overwrite that block before
// its bytes are encoded.
TEST(DravikMessageRead, ABinaryMessageWritesBackTheDataItHandedOut)
{
    // The data a read hands out lives in the message's own plain block; one object that
    // answers a request with the data it read must write those bytes as they were.
    std::vector<uint8_t> data(300000);
    // The step of 7 runs through all 256 byte values, so zeros come up regularly and the data is
    // split into many blocks.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 7);
    XDravikBinaryMessage request;
    ASSERT_TRUE(request.XinitializeMessage(DravikCommand_Download));
    ASSERT_EQ(request.XaddBinarySegment(DravikCommand_Download, "/Dev/Netlist", data.data(), static_cast<uint32_t>(data.size())), 1);
    const std::string frame = outgoing(request);

    XDravikBinaryMessage message;
    ASSERT_TRUE(message.XinterpretMessageBuffer(frame.data(), static_cast<uint32_t>(frame.size())));
    const char *target = nullptr, *read = nullptr;
    uint32_t targetLength = 0, readLength = 0;
    ASSERT_TRUE(message.XinterpretNextSegment(target, targetLength, read, readLength));
    ASSERT_EQ(readLength, data.size());

    // Starts the reply between reading and writing, as a service would; read must still point to
    // the decoded bytes after it.
    ASSERT_TRUE(message.XinitializeMessage(DravikCommand_Download));
    ASSERT_EQ(message.XaddBinarySegment(DravikCommand_Download, "/Dev/Netlist", read, readLength), 1);
    // The request was built by another object from the untouched vector, so equal frames prove
    // that the bytes came through unchanged.
    EXPECT_EQ(outgoing(message), frame);
}
TEST(DravikMessageRead, ARefusedFrameLeavesNothingToRead)
{
    XDravikNumericMessage message;
    // Reads a good frame first, so the message has an earlier position that a refused frame could
    // leave behind.
    ASSERT_TRUE(readAll(message, "\x1bSet /Dev/Mute:1\r").accepted);
    const std::string bad = "\x1bSet <5/Dev/Mute:1\r";
    EXPECT_FALSE(message.XinterpretMessageBuffer(bad.data(), static_cast<uint32_t>(bad.size())));
    const char* target = nullptr;
    const char* data = nullptr;
    uint32_t targetLength = 0;
    uint32_t dataLength = 0;
    // False here means the old frame is gone as well: a caller that ignores the refusal must not
    // get segments of the frame before.
    EXPECT_FALSE(message.XinterpretNextSegment(target, targetLength, data, dataLength));
    // A null pointer with a length and a valid pointer with length 0 are both refused before any
    // byte is looked at.
    EXPECT_FALSE(message.XinterpretMessageBuffer(nullptr, 10));
    EXPECT_FALSE(message.XinterpretMessageBuffer(bad.data(), 0));
}

TEST_F(DravikMessageLog, RandomBytesNeverLeadOutsideTheFrame)
{
    // Frames come from any host: whatever the bytes, every pointer handed out stays inside
    // the frame (binary data inside the message's own block) and nothing faults.
    std::mt19937 random(7);
    // An array of 16 single characters, not a string, so sizeof gives the number of entries and
    // the NUL is one of them. The characters are mostly those with a meaning in a frame, which
    // makes nearly valid frames frequent.
    const char alphabet[] = { '\x1b', '\r', '\0', ';', ':', '/', '<', '>', ' ', 'S', 'e', 't', 'O', 'k', '1', '\x0c' };
    XDravikNumericMessage numeric;
    XDravikStringMessage text;
    XDravikBinaryMessage binary;
    XDravikMessage* readers[] = { &numeric, &text, &binary };
    const char* const heads[] = { "\x1bSet ", "\x1bSetStr ", "\x1bUpload ", "\x1bOk " };

    // Collects the output until GetCapturedStdout is called after the loop, which discards it; the
    // log of thousands of refused frames would bury the test's own result.
    testing::internal::CaptureStdout(); // the readers log what they refuse
    for (int round = 0; round < 3000; ++round)
    {
        // Starts with a real header, so that many frames get past the command check and reach the
        // reading of segments.
        std::string frame = heads[round % 4];
        const int length = std::uniform_int_distribution<int>(0, 40)(random);
        for (int i = 0; i < length; ++i)
            frame += alphabet[std::uniform_int_distribution<size_t>(0, sizeof(alphabet) - 1)(random)];
        // Each fifth frame gets no CR of its own. As 4 and 5 share no factor, this meets each of
        // the four headers in turn.
        if (round % 5 != 0)
            frame += '\r';

        // Each frame goes to all three forms, whatever its command, and the readers are kept for
        // all rounds, so state from the frame before is tested too.
        for (XDravikMessage* reader : readers)
        {
            GuardedBuffer buffer(frame);
            const char* begin = reinterpret_cast<const char*>(buffer.data());
            if (!reader->XinterpretMessageBuffer(buffer.data(), static_cast<uint32_t>(buffer.size())))
                continue;
            const char* target = nullptr;
            const char* data = nullptr;
            uint32_t targetLength = 0;
            uint32_t dataLength = 0;
            // A frame has at most 8 + 40 + 1 = 49 bytes and so cannot hold 64 segments. The limit
            // only matters if a reader stopped advancing, and it keeps the test from running
            // forever then.
            for (int guard = 0; guard < 64 && reader->XinterpretNextSegment(target, targetLength, data, dataLength);
                 ++guard)
            {
                ASSERT_TRUE(target >= begin && target + targetLength <= begin + frame.size());
                if (reader != &binary && data != nullptr)
                {
                    ASSERT_TRUE(data >= begin && data + dataLength <= begin + frame.size());
                }
                if (reader == &binary)
                {
                    // Decoding takes at least one code for each block and so cannot make data
                    // longer than its encoded form. A length above the frame's size would mean
                    // that bytes were read from elsewhere.
                    ASSERT_LE(dataLength, frame.size());
                }
            }
        }
    }
    testing::internal::GetCapturedStdout();
}
