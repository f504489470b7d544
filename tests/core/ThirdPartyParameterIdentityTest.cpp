// The identity of a value of another maker's device driven by raw byte commands: the byte
// templates built from the typed texts, values placed into requests and taken out of replies,
// the checksums as the devices compute them, the THIRD_PARTY_CONTROL element, setters,
// keys, conversions and editor bounds.
#include "parameter/XDSP3rdPartyParameterID.h"

#include "ParameterIdentityTestHelpers.h"
#include "foundation/XUtility.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace dravik::test::parameter;

namespace
{
using Bytes = std::vector<uint8_t>;

// Copies a block into a vector so that EXPECT_EQ compares size and content together and prints the
// bytes on a mismatch. An empty block gives an empty vector.
Bytes bytesOf(const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const uint8_t*>(block.getData());
    return Bytes(data, data + block.getSize());
}

// The opposite of bytesOf: the block gets its own copy of the bytes, so a temporary such as the
// result of hex() can be passed in.
juce::MemoryBlock blockOf(const Bytes& bytes)
{
    return juce::MemoryBlock(bytes.data(), bytes.size());
}

// Each char is converted to uint8_t, so "\xFF" becomes 0xFF even where char is signed. A text
// built from a literal ends at its first zero byte, which is why messages with zero bytes are
// spelled with hex() instead.
Bytes textBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

/** The framing and checksum settings that shape every template. */
struct Framing
{
    // The cases fill this struct by position, so the order of the fields matters: a field inserted
    // in the middle would shift the values of every case below. Fields left out at the end keep
    // the defaults given here.
    Orvane3rdPartyStringFormat format = Orvane3rdPartyString_HexBlank;
    Orvane3rdPartyStringStart start = Orvane3rdPartyStart_None;
    uint8_t customStart = 0;
    Orvane3rdPartyStringEnd end = Orvane3rdPartyEnd_None;
    uint8_t customEnd = 0;
    Orvane3rdPartyCheckSumType checkSum = Orvane3rdPartyCheckSum_None;
    // Positions count from 1 over the framed message, start byte included; -1 stands for no field.
    // Type 3 cases leave both values at -1, because that checksum finds its own place before the
    // terminator.
    int checkSumStart = -1;
    int checkSumLength = -1;
};

// Puts a whole Framing onto an identity before any text is set. The results of the setters and the
// changed flag are dropped on purpose: a checksum field that does not fit the message has to show
// up later, when the request is prepared.
void apply(XDSP3rdPartyParameterID& id, const Framing& f)
{
    bool changed = false;
    id.XsetStringFormat(f.format, changed);
    id.XsetStartBytesCustom(f.customStart, changed);
    id.XsetStartByteType(f.start, changed);
    id.XsetEndBytesCustom(f.customEnd, changed);
    id.XsetEndByteType(f.end, changed);
    id.XsetCheckSumType(f.checkSum, changed);
    id.XsetCheckSumPos(f.checkSumStart, f.checkSumLength, changed);
}

// Takes int so that character literals and numbers can be mixed in one list without casts. A value
// above 255 would be cut to its low byte without a warning.
Bytes hex(std::initializer_list<int> values)
{
    Bytes bytes;
    for (int v : values)
        bytes.push_back(static_cast<uint8_t>(v));
    return bytes;
}
} // namespace

// ---- Templates ------------------------------------------------------------------------------

struct TemplateCase
{
    const char* name;
    Framing framing;
    std::string text;
    // Tells whether the text converts. When it is false, expected is not looked at; the test
    // checks for an empty template instead.
    bool ok;
    Bytes expected;
};

TEST(ThirdPartyTemplate, TypedTextsBecomeFramedBytes)
{
    // The first two cases share one text to show that the format alone decides. As decimals, "0A"
    // stops at the letter and gives 0, so three zero bytes stand between the start byte and CR. In
    // the hex case "0xFF  a", the x is passed over and the doubled blank makes no token, which
    // leaves FF and 0A.
    const std::vector<TemplateCase> cases = {
        {"hex with start byte and CR", {Orvane3rdPartyString_HexBlank, Orvane3rdPartyStart_Custom, 0x02, Orvane3rdPartyEnd_CR},
         "0A 0B 0C", true, hex({0x02, 0x0A, 0x0B, 0x0C, 0x0D})},
        {"same text read as decimals", {Orvane3rdPartyString_DecimalBlank, Orvane3rdPartyStart_Custom, 0x02, Orvane3rdPartyEnd_CR},
         "0A 0B 0C", true, hex({0x02, 0x00, 0x00, 0x00, 0x0D})},
        {"empty token between commas skipped", {Orvane3rdPartyString_HexComma}, "1,,2", true, hex({0x01, 0x02})},
        {"hex 100 is above a byte", {Orvane3rdPartyString_HexComma}, "100", false, {}},
        {"decimal 100 is a byte", {Orvane3rdPartyString_DecimalComma}, "100", true, hex({100})},
        {"decimal 256 is above a byte", {Orvane3rdPartyString_DecimalComma}, "255,256", false, {}},
        {"negative decimal refused", {Orvane3rdPartyString_DecimalBlank}, "-5", false, {}},
        {"hex ignores other characters in a token", {Orvane3rdPartyString_HexBlank}, "0xFF  a", true, hex({0xFF, 0x0A})},
        {"decimal stops at the first other character", {Orvane3rdPartyString_DecimalBlank}, "12ab 7", true, hex({12, 7})},
        {"text with LF, which is 0x0F", {Orvane3rdPartyString_ASCII, Orvane3rdPartyStart_None, 0, Orvane3rdPartyEnd_LF},
         "AB", true, hex({'A', 'B', 0x0F})},
        {"CR then 0x0F", {Orvane3rdPartyString_ASCII, Orvane3rdPartyStart_None, 0, Orvane3rdPartyEnd_CRLF}, "AB", true,
         hex({'A', 'B', 0x0D, 0x0F})},
        {"custom end byte", {Orvane3rdPartyString_ASCII, Orvane3rdPartyStart_None, 0, Orvane3rdPartyEnd_Custom, 0x7E}, "A",
         true, hex({'A', 0x7E})},
        {"text is UTF-8", {Orvane3rdPartyString_ASCII}, "\xC3\xA9", true, hex({0xC3, 0xA9})},
        {"unknown string format", {static_cast<Orvane3rdPartyStringFormat>(9)}, "01", false, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new identity for each case starts with an empty template, so "kept as it was" can be
        // tested as "still empty".
        XDSP3rdPartyParameterID id;
        apply(id, c.framing);
        bool changed = false;
        // The setter answers true even for a text that does not convert, so the return value
        // cannot tell a caller about a bad token. The buffer is the place where the failure shows.
        EXPECT_TRUE(id.XsetWriteRawString(juce::String::fromUTF8(c.text.c_str()), changed));
        if (c.ok)
            EXPECT_EQ(bytesOf(id.XgetWriteBuffer()), c.expected);
        else
            EXPECT_TRUE(id.XgetWriteBuffer().isEmpty()) << "a failed conversion keeps the template as it was";
    }
}

TEST(ThirdPartyTemplate, FailedConversionKeepsThePreviousTemplate)
{
    XDSP3rdPartyParameterID id;
    apply(id, {Orvane3rdPartyString_HexComma});
    bool changed = false;
    id.XsetWriteRawString("01,02", changed);
    // "100" is read as hex, which is 256 and does not fit a byte. The text itself is still taken
    // over, so changed is true although the bytes remain those of "01,02".
    id.XsetWriteRawString("01,100", changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(bytesOf(id.XgetWriteBuffer()), hex({1, 2}));
}

TEST(ThirdPartyTemplate, TextLimitIs1024Bytes)
{
    XDSP3rdPartyParameterID id;
    // With no start byte, terminator or checksum set, the size of the template equals the size of
    // the text in bytes, and the limit can be measured directly.
    apply(id, {Orvane3rdPartyString_ASCII});
    bool changed = false;
    id.XsetWriteRawString(juce::String(std::string(1024, 'x')), changed);
    EXPECT_EQ(id.XgetWriteBuffer().getSize(), 1024u);
    // One byte over the limit. The letter differs from the one before, so the comparison below
    // shows which of the two texts the template was built from.
    id.XsetWriteRawString(juce::String(std::string(1025, 'y')), changed);
    EXPECT_EQ(bytesOf(id.XgetWriteBuffer()), Bytes(1024, 'x'));
    // Multi-byte characters count by their UTF-8 bytes: 513 two-byte characters are too many.
    juce::String wide;
    // 513 characters of two bytes make 1026 bytes. A limit that counted characters would let this
    // text through.
    for (int i = 0; i < 513; ++i)
        wide += juce::String::fromUTF8("\xC3\xA9");
    id.XsetWriteRawString(wide, changed);
    EXPECT_EQ(bytesOf(id.XgetWriteBuffer()), Bytes(1024, 'x'));
}

TEST(ThirdPartyTemplate, EmptyTextEmptiesTheTemplateWithoutFraming)
{
    XDSP3rdPartyParameterID id;
    apply(id, {Orvane3rdPartyString_HexBlank, Orvane3rdPartyStart_Custom, 0x02, Orvane3rdPartyEnd_CR});
    bool changed = false;
    // This text gives 02 01 0D. The empty text that follows has to give no bytes at all, not the
    // bare frame 02 0D, which would otherwise go out as a message.
    id.XsetWriteRawString("01", changed);
    id.XsetWriteRawString("", changed);
    EXPECT_TRUE(id.XgetWriteBuffer().isEmpty());
}

TEST(ThirdPartyTemplate, FramingChangesRebuildAllTemplates)
{
    XDSP3rdPartyParameterID id;
    bool changed = false;
    id.XsetReadEnable(true, changed);
    id.XsetStringFormat(Orvane3rdPartyString_HexBlank, changed);
    id.XsetWriteRawString("01", changed);
    id.XsetReadRawString("02", changed);
    id.XsetReadResultRawString("03", changed);
    // The three texts are set before the terminator. The setter therefore has to convert the
    // stored texts again and append CR to each template; without that, the buffers would still end
    // at 01, 02 and 03.
    id.XsetEndByteType(Orvane3rdPartyEnd_CR, changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(bytesOf(id.XgetWriteBuffer()), hex({1, 0x0D}));
    EXPECT_EQ(bytesOf(id.XgetReadBuffer()), hex({2, 0x0D}));
    EXPECT_EQ(bytesOf(id.XgetReadResultBuffer()), hex({3, 0x0D}));
    EXPECT_EQ(id.XgetTerminatorLength(), 1);
    EXPECT_EQ(id.XgetLastTerminatorByte(), 0x0D);
}

TEST(ThirdPartyTemplate, BreakdownListsTheTokens)
{
    XDSP3rdPartyParameterID id;
    bool changed = false;
    id.XsetStringFormat(Orvane3rdPartyString_DecimalComma, changed);
    id.XsetWriteRawString("1,,20,3", changed);
    EXPECT_EQ(id.XgetWriteMessageBreakdown(), juce::StringArray({"1", "20", "3"}));
    // The raw text outlives the change of format and is split anew. "1,,20,3" has seven
    // characters, and the commas count as entries now that they no longer separate tokens.
    id.XsetStringFormat(Orvane3rdPartyString_ASCII, changed);
    EXPECT_EQ(id.XgetWriteMessageBreakdown().size(), 7) << "one entry per character";
}

// ---- Checksums ------------------------------------------------------------------------------

struct CheckSumCase
{
    const char* name;
    Framing framing;
    // Includes placeholder bytes where the checksum goes. The checksum overwrites them and does
    // not lengthen the message.
    std::string text;
    bool ok;
    // Compared for failing cases too, unlike in the template cases: a refused checksum still hands
    // out the framed message with its placeholders.
    Bytes expected;
};

TEST(ThirdPartyCheckSum, GeneratedIntoRequestsLowByteFirst)
{
    // Types 1 and 2 add up the bytes before the field: 01+02+03 is 6, written as 06 00, and FF+FF
    // is 0x1FE, written as FE 01. The placeholders 77 77 do not enter the sum. The type 3 results
    // equal the sum modulo 96 plus 32: 0x41+0x42 is 131, the remainder is 35, and 67 is 0x43. With
    // FF FF the sum is first cut to 0xFE, or 254, the remainder is 62, and 94 is 0x5E.
    const std::vector<CheckSumCase> cases = {
        {"type 1 over the whole message", {Orvane3rdPartyString_HexBlank, Orvane3rdPartyStart_None, 0, Orvane3rdPartyEnd_CR, 0,
                                           Orvane3rdPartyCheckSum_IncludeStart, 4, 2},
         "01 02 03 00 00", true, hex({1, 2, 3, 0x06, 0x00, 0x0D})},
        {"type 1 with a sum above one byte", {Orvane3rdPartyString_HexBlank, Orvane3rdPartyStart_None, 0, Orvane3rdPartyEnd_None,
                                              0, Orvane3rdPartyCheckSum_IncludeStart, 3, 2},
         "FF FF 77 77", true, hex({0xFF, 0xFF, 0xFE, 0x01})},
        {"type 1 counts the start byte", {Orvane3rdPartyString_HexBlank, Orvane3rdPartyStart_Custom, 0xAA, Orvane3rdPartyEnd_CR,
                                          0, Orvane3rdPartyCheckSum_IncludeStart, 4, 1},
         "01 02 55", true, hex({0xAA, 1, 2, 0xAD, 0x0D})},
        {"type 2 leaves the start byte out", {Orvane3rdPartyString_HexBlank, Orvane3rdPartyStart_Custom, 0xAA, Orvane3rdPartyEnd_CR,
                                              0, Orvane3rdPartyCheckSum_ExcludeStart, 4, 1},
         "01 02 55", true, hex({0xAA, 1, 2, 0x03, 0x0D})},
        {"type 3 before the terminator", {Orvane3rdPartyString_HexBlank, Orvane3rdPartyStart_None, 0, Orvane3rdPartyEnd_CR, 0,
                                          Orvane3rdPartyCheckSum_Printable},
         "41 42 3F", true, hex({0x41, 0x42, 0x43, 0x0D})},
        {"type 3 summed in 8 bits", {Orvane3rdPartyString_HexBlank, Orvane3rdPartyStart_None, 0, Orvane3rdPartyEnd_CR, 0,
                                     Orvane3rdPartyCheckSum_Printable},
         "FF FF 00", true, hex({0xFF, 0xFF, 0x5E, 0x0D})},
        {"field on the start byte", {Orvane3rdPartyString_HexBlank, Orvane3rdPartyStart_Custom, 0xAA, Orvane3rdPartyEnd_None, 0,
                                     Orvane3rdPartyCheckSum_IncludeStart, 1, 1},
         "01 02", false, hex({0xAA, 1, 2})},
        {"field over the terminator", {Orvane3rdPartyString_HexBlank, Orvane3rdPartyStart_None, 0, Orvane3rdPartyEnd_CR, 0,
                                       Orvane3rdPartyCheckSum_IncludeStart, 3, 2},
         "01 02 03", false, hex({1, 2, 3, 0x0D})},
        {"type 3 needs three bytes", {Orvane3rdPartyString_HexBlank, Orvane3rdPartyStart_None, 0, Orvane3rdPartyEnd_CR, 0,
                                      Orvane3rdPartyCheckSum_Printable},
         "41", false, hex({0x41, 0x0D})},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        XDSP3rdPartyParameterID id;
        apply(id, c.framing);
        bool changed = false;
        id.XsetWriteRawString(c.text, changed);
        juce::MemoryBlock out;
        // The three refused cases are a field on the start byte at position 1, a field whose
        // second byte would fall on the CR at position 4, and a type 3 message of two bytes where
        // three are needed.
        EXPECT_EQ(id.XprepareWriteString(out), c.ok);
        EXPECT_EQ(bytesOf(out), c.expected);
    }
}

// The field check takes any length from 0; a length below 0, which an element with a
// checksum type but no CHECK_SUM_LENGTH loads, fails instead of clearing a field of that many
// bytes.
TEST(ThirdPartyCheckSum, AFieldOfNoBytesIsWrittenAndCheckedAndANegativeLengthFails)
{
    // The field starts at 2 but has length 0, so there is nothing to write or compare. Preparing
    // the request succeeds and leaves the message unchanged.
    const Framing none {Orvane3rdPartyString_HexBlank, Orvane3rdPartyStart_None, 0, Orvane3rdPartyEnd_CR, 0,
                        Orvane3rdPartyCheckSum_IncludeStart, 2, 0};
    XDSP3rdPartyParameterID id;
    apply(id, none);
    bool changed = false;
    id.XsetWriteRawString("01 02 03", changed);
    juce::MemoryBlock out;
    EXPECT_TRUE(id.XprepareWriteString(out));
    EXPECT_EQ(bytesOf(out), hex({1, 2, 3, 0x0D}));

    id.XsetReadEnable(true, changed);
    id.XsetReadResultRawString("01 02 03", changed);
    id.XsetValueFormat(Orvane3rdPartyValue_Binary8, changed);
    // The value field covers the third byte, so 0x7F may stand there in the reply although the
    // expected reply has 03. The remaining bytes still have to match.
    ASSERT_TRUE(id.XsetReadResultValuePos(3, 1, changed));
    int value = 0;
    EXPECT_TRUE(id.XinterpretReadResultString(blockOf(hex({1, 2, 0x7F, 0x0D})), value));
    EXPECT_EQ(value, 0x7F);

    // The element names a checksum type and a start but no length, so the length loads as -1. The
    // request further down comes out as 01 02 03 0D, so the text was read as hex tokens and closed
    // with CR.
    const auto loadedElement = element("<THIRD_PARTY_CONTROL IP=\"10.0.0.1\" PORT=\"1\" CHECK_SUM=\"1\" CHECK_SUM_START=\"2\" "
                                "STRING_FORMAT=\"1\" END_TYPE=\"1\" WRITE_ENABLE=\"TRUE\" WRITE_RAW=\"01 02 03\"/>");
    ASSERT_NE(loadedElement, nullptr);
    XDSP3rdPartyParameterID loaded;
    ASSERT_TRUE(loaded.XloadDSPParamXMLAttribute(loadedElement.get()));
    ASSERT_EQ(loaded.XgetCheckSumLength(), -1);
    juce::MemoryBlock request;
    EXPECT_FALSE(loaded.XprepareWriteString(request));
    EXPECT_EQ(bytesOf(request), hex({1, 2, 3, 0x0D})) << "the placeholders stay as typed";
}

struct ReplyCheckCase
{
    const char* name;
    Framing framing;
    Bytes reply;
    bool passes;
};

// Replies carry the two-byte sum with the high byte first, the reverse of requests: 1+2+3 must
// arrive as 00 06, and FF+FF+03, which is 0x201, as 02 01. Type 3 takes the remainder of the whole
// sum here: 0x1FE is 510, modulo 96 that is 30, and plus 32 it is 0x3E. The 0x5E of the 8-bit sum
// is therefore refused.
TEST(ThirdPartyCheckSum, CheckedOnRepliesHighByteFirst)
{
    const Framing type1 {Orvane3rdPartyString_HexBlank, Orvane3rdPartyStart_None, 0, Orvane3rdPartyEnd_CR, 0,
                         Orvane3rdPartyCheckSum_IncludeStart, 4, 2};
    const Framing type3 {Orvane3rdPartyString_HexBlank, Orvane3rdPartyStart_None, 0, Orvane3rdPartyEnd_CR, 0,
                         Orvane3rdPartyCheckSum_Printable};
    const std::vector<ReplyCheckCase> cases = {
        {"type 1 most significant first", type1, hex({1, 2, 3, 0x00, 0x06, 0x0D}), true},
        {"type 1 in the request's order fails", type1, hex({1, 2, 3, 0x06, 0x00, 0x0D}), false},
        {"type 1 sum above one byte", type1, hex({0xFF, 0xFF, 3, 0x02, 0x01, 0x0D}), true},
        {"type 3 checked over the full sum", type3, hex({0xFF, 0xFF, 0x3E, 0x0D}), true},
        {"type 3 8-bit sum fails the check", type3, hex({0xFF, 0xFF, 0x5E, 0x0D}), false},
        {"type 3 small sum", type3, hex({0x41, 0x42, 0x43, 0x0D}), true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        XDSP3rdPartyParameterID id;
        apply(id, c.framing);
        bool changed = false;
        id.XsetReadEnable(true, changed);
        // The expected reply is the reply itself, so that only the checksum decides.
        const Bytes body(c.reply.begin(), c.reply.end() - 1);
        juce::String text;
        for (auto b : body)
            text += juce::String::toHexString(static_cast<int>(b)) + " ";
        id.XsetReadResultRawString(text.trim(), changed);
        id.XsetValueFormat(Orvane3rdPartyValue_Binary8, changed);
        // The first byte serves as the value field. Reading it as a signed 8-bit number turns FF
        // into -1, which is why the expectation casts to int8_t.
        id.XsetReadResultValuePos(1, 1, changed);
        // A start value that none of the replies contains. It must survive a failed check, so a
        // caller keeps its old value when the checksum is wrong.
        int value = 12345;
        EXPECT_EQ(id.XinterpretReadResultString(blockOf(c.reply), value), c.passes);
        if (c.passes)
            EXPECT_EQ(value, static_cast<int8_t>(c.reply[0]));
        else
            EXPECT_EQ(value, 12345);
    }
}

// ---- Values in requests ---------------------------------------------------------------------

struct WriteCase
{
    const char* name;
    Orvane3rdPartyValueFormat format;
    int decimals;
    int start, length;
    int value;
    // The answer of XprepareWriteString. It is also true for a value field that reaches the
    // terminator, where nothing is placed; the bytes alone show that difference.
    bool ok;
    Bytes expected;
};

TEST(ThirdPartyWrite, ValuePlacedInItsFormat)
{
    // Template: "S" then ten "0" placeholders, then CR.
    const std::vector<WriteCase> cases = {
        {"decimal text with two decimals", Orvane3rdPartyValue_Decimal, 2, 2, 6, 1234, true, textBytes("S012.340000\r")},
        {"decimal text cut at the right", Orvane3rdPartyValue_Decimal, 0, 2, 3, 12345, true, textBytes("S1230000000\r")},
        {"negative decimal text", Orvane3rdPartyValue_Decimal, 0, 2, 3, -5, true, textBytes("S-050000000\r")},
        {"decimal with 4 decimals", Orvane3rdPartyValue_Decimal, 4, 2, 6, -15, true, textBytes("S-0.0010000\r")},
        {"32-bit big-endian", Orvane3rdPartyValue_Binary32, 0, 2, 4, 0x01020304, true,
         hex({'S', 1, 2, 3, 4, '0', '0', '0', '0', '0', '0', 0x0D})},
        {"16-bit big-endian", Orvane3rdPartyValue_Binary16, 0, 3, 2, 0x1FFFE, true,
         hex({'S', '0', 0xFF, 0xFE, '0', '0', '0', '0', '0', '0', '0', 0x0D})},
        {"8-bit", Orvane3rdPartyValue_Binary8, 0, 11, 1, -1, true, textBytes("S000000000\xFF\r")},
        {"base 96 from the last byte", Orvane3rdPartyValue_Base96, 0, 2, 3, 96 * 96 * 2 + 96 * 3 + 4, true,
         textBytes("S\"#$0000000\r")},
        {"negative base 96 in signed digits", Orvane3rdPartyValue_Base96, 0, 2, 3, -5, true,
         hex({'S', 0x20, 0x20, 0x1B, '0', '0', '0', '0', '0', '0', '0', 0x0D})},
        {"negative base 96 with a digit below -32", Orvane3rdPartyValue_Base96, 0, 2, 3, -40, true,
         hex({'S', 0x20, 0x1F, 0x58, '0', '0', '0', '0', '0', '0', '0', 0x0D})},
        {"field over the terminator is left alone", Orvane3rdPartyValue_Binary32, 0, 9, 4, 7, true, textBytes("S0000000000\r")},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        XDSP3rdPartyParameterID id;
        bool changed = false;
        id.XsetEndByteType(Orvane3rdPartyEnd_CR, changed);
        id.XsetWriteRawString("S0000000000", changed);
        // The format has to be set before the position, because it also sets the lengths of the
        // value fields. Called later, it would replace the length given by the case.
        id.XsetValueFormat(c.format, changed);
        id.XsetNumOfDecimal(c.decimals, changed);
        // The setter compares the field with the whole template, terminator included. This is why
        // start 9 with length 4, which ends on the CR at 12, is accepted here and is dealt with
        // when the request is prepared.
        ASSERT_TRUE(id.XsetWriteValuePos(c.start, c.length, changed));
        juce::MemoryBlock out;
        EXPECT_EQ(id.XprepareWriteString(out, c.value), c.ok);
        EXPECT_EQ(bytesOf(out), c.expected);
        // The value goes into the copy handed out. If it were written into the template, the next
        // value would start from the digits of this one.
        EXPECT_EQ(bytesOf(id.XgetWriteBuffer()), textBytes("S0000000000\r")) << "the template stays as it is";
    }
}

// A device echoes the value it was sent: every value that fits the field must read back as
// the value written, the negative ones too.
TEST(ThirdPartyWrite, Base96ValuesReadBackAsWritten)
{
    // The values sit at the edges of the digit encoding. 95 and 96 are on either side of a carry,
    // and 884735 is 96*96*96-1, the largest value in three digits. -32 is the lowest value one
    // digit holds, as its byte is then 0, and -33 is the first that has to borrow from the next
    // digit.
    for (const int value : { 0, 5, 95, 96, 884735, -1, -5, -32, -33, -40, -95, -96, -97, -9000, -400000 })
    {
        SCOPED_TRACE(value);
        XDSP3rdPartyParameterID id;
        bool changed = false;
        id.XsetStringFormat(Orvane3rdPartyString_ASCII, changed);
        id.XsetEndByteType(Orvane3rdPartyEnd_CR, changed);
        id.XsetWriteRawString("S0000", changed);
        id.XsetValueFormat(Orvane3rdPartyValue_Base96, changed);
        ASSERT_TRUE(id.XsetWriteValuePos(2, 4, changed));
        juce::MemoryBlock out;
        ASSERT_TRUE(id.XprepareWriteString(out, value));

        // The reply is the request itself, its value field as the expected reply's.
        id.XsetReadEnable(true, changed);
        // The expected reply still has "0000" where the request now has the encoded value. The
        // match succeeds because the bytes of the value field are left out of the comparison.
        id.XsetReadResultRawString("S0000", changed);
        ASSERT_TRUE(id.XsetReadResultValuePos(2, 4, changed));
        // A start value outside the list, so a call that answers true without storing anything
        // would be noticed.
        int read = 12345;
        ASSERT_TRUE(id.XinterpretReadResultString(out, read));
        EXPECT_EQ(read, value);
    }
}

TEST(ThirdPartyWrite, BinaryFormatOfTheWrongWidthFails)
{
    XDSP3rdPartyParameterID id;
    bool changed = false;
    id.XsetWriteRawString("S0000", changed);
    id.XsetValueFormat(Orvane3rdPartyValue_Binary32, changed);
    // The setter accepts a two-byte field for a 32-bit value because it fits the template. The
    // width is compared with the format when the request is prepared, and that call fails.
    ASSERT_TRUE(id.XsetWriteValuePos(2, 2, changed));
    juce::MemoryBlock out;
    EXPECT_FALSE(id.XprepareWriteString(out, 5));
}

TEST(ThirdPartyWrite, ChecksumFollowsThePlacedValue)
{
    XDSP3rdPartyParameterID id;
    apply(id, {Orvane3rdPartyString_HexBlank, Orvane3rdPartyStart_Custom, 0x02, Orvane3rdPartyEnd_CR, 0,
               Orvane3rdPartyCheckSum_ExcludeStart, 5, 1});
    bool changed = false;
    // Framed, the message is 02 10 00 00 00 0D: the value goes to positions 3 and 4, and the
    // checksum to 5.
    id.XsetWriteRawString("10 00 00 00", changed);
    id.XsetValueFormat(Orvane3rdPartyValue_Binary16, changed);
    ASSERT_TRUE(id.XsetWriteValuePos(3, 2, changed));
    juce::MemoryBlock out;
    // The value must be placed before the sum is taken. With 01 02 in the field, 10+01+02 gives
    // 0x13; a sum over the template would give 0x10. The start byte 02 is left out by type 2.
    ASSERT_TRUE(id.XprepareWriteString(out, 0x0102));
    EXPECT_EQ(bytesOf(out), hex({0x02, 0x10, 0x01, 0x02, 0x13, 0x0D}));
}

// ---- Replies --------------------------------------------------------------------------------

struct ReadCase
{
    const char* name;
    Orvane3rdPartyValueFormat format;
    int decimals;
    std::string expectedText; // hex tokens of the expected reply, without the CR
    int start, length;
    Bytes reply;
    bool ok;
    // What the caller's variable, set to 99 beforehand, holds after the call. Failed reads leave
    // the 99, except for the case without a value format, which answers false and stores 0.
    int value;
};

TEST(ThirdPartyRead, ValueTakenOutOfAMatchingReply)
{
    // The widths differ in sign: FF FE in 16 bits is 65534, while 8 and 32 bits are signed and
    // give -1 and -2. Decimal text is scaled by the decimals, so "012.34" with two of them is
    // 1234. It is also the format that copes with a shorter reply: "78" followed by CR is read
    // from a field of six, whereas a 16-bit field missing a byte fails.
    const std::vector<ReadCase> cases = {
        {"16-bit unsigned", Orvane3rdPartyValue_Binary16, 0, "52 00 00", 2, 2, hex({0x52, 0xFF, 0xFE, 0x0D}), true, 65534},
        {"8-bit signed", Orvane3rdPartyValue_Binary8, 0, "52 00", 2, 1, hex({0x52, 0xFF, 0x0D}), true, -1},
        {"32-bit signed", Orvane3rdPartyValue_Binary32, 0, "52 00 00 00 00", 2, 4, hex({0x52, 0xFF, 0xFF, 0xFF, 0xFE, 0x0D}),
         true, -2},
        {"base 96", Orvane3rdPartyValue_Base96, 0, "52 20 20 20", 2, 3, hex({0x52, 0x22, 0x23, 0x24, 0x0D}), true,
         96 * 96 * 2 + 96 * 3 + 4},
        {"decimal text with decimals", Orvane3rdPartyValue_Decimal, 2, "52 30 30 30 30 30 30", 2, 6,
         hex({0x52, '0', '1', '2', '.', '3', '4', 0x0D}), true, 1234},
        {"decimal text, sign and blanks", Orvane3rdPartyValue_Decimal, 0, "52 30 30 30 30", 2, 4,
         hex({0x52, ' ', '-', '4', '2', 0x0D}), true, -42},
        {"decimal text cut to a shorter reply", Orvane3rdPartyValue_Decimal, 0, "52 30 30 30 30 30 30", 2, 6,
         hex({0x52, '7', '8', 0x0D}), true, 78},
        {"other byte differs", Orvane3rdPartyValue_Binary8, 0, "52 00", 2, 1, hex({0x53, 0x05, 0x0D}), false, 99},
        {"reply longer than expected", Orvane3rdPartyValue_Binary8, 0, "52 00", 2, 1, hex({0x52, 0x05, 0x0D, 0x00}), false, 99},
        {"shorter reply without the value field", Orvane3rdPartyValue_Binary16, 0, "52 00 00", 2, 2, hex({0x52, 0x05}), false,
         99},
        {"empty reply", Orvane3rdPartyValue_Binary8, 0, "52 00", 2, 1, {}, false, 99},
        {"no value format", Orvane3rdPartyValue_None, 0, "52 00", 2, 1, hex({0x52, 0x00, 0x0D}), false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        XDSP3rdPartyParameterID id;
        bool changed = false;
        id.XsetReadEnable(true, changed);
        id.XsetStringFormat(Orvane3rdPartyString_HexBlank, changed);
        id.XsetEndByteType(Orvane3rdPartyEnd_CR, changed);
        id.XsetReadResultRawString(c.expectedText, changed);
        id.XsetValueFormat(c.format, changed);
        id.XsetNumOfDecimal(c.decimals, changed);
        ASSERT_TRUE(id.XsetReadResultValuePos(c.start, c.length, changed));
        int value = 99;
        EXPECT_EQ(id.XinterpretReadResultString(blockOf(c.reply), value), c.ok);
        EXPECT_EQ(value, c.value);
    }
}

// Fields that hold no byte and texts that hold no number: a reply of the device's choosing
// always gives a defined value.
TEST(ThirdPartyRead, AnEmptyFieldReadsZeroAndSoDoesANotANumberText)
{
    // Each case carries its own terminator and expected text, because the outcome depends on where
    // the terminator lands relative to the value field.
    struct Case
    {
        const char* name;
        Orvane3rdPartyStringEnd end;
        const char* expected;
        Orvane3rdPartyValueFormat format;
        int decimals;
        int start;
        int length;
        std::string reply;
        bool ok;
        int value;
    };
    // In the first two cases the expected reply has seven bytes and the actual one four. The field
    // starts at 3, where the reply already has its CR, so no digit is left and the answer is 0. A
    // 16-bit field needs its two bytes and fails instead. Converting a NaN to int is undefined in
    // C++, so the "nan" texts have to be turned into 0 before the cast.
    const std::vector<Case> cases = {
        // The reply ends where the field starts: the cut leaves it no byte.
        { "decimal field cut to nothing", Orvane3rdPartyEnd_CRLF, "AB123", Orvane3rdPartyValue_Decimal, 0, 3, 3, "AB\r\x0F", true, 0 },
        { "decimal field cut to nothing, with decimals", Orvane3rdPartyEnd_CRLF, "AB123", Orvane3rdPartyValue_Decimal, 2, 3, 3,
          "AB\r\x0F", true, 0 },
        { "base 96 of no byte", Orvane3rdPartyEnd_CR, "AB123", Orvane3rdPartyValue_Base96, 0, 3, 0, "AB123\r", true, 0 },
        { "base 96 of a negative length", Orvane3rdPartyEnd_CR, "AB123", Orvane3rdPartyValue_Base96, 0, 3, -2, "AB123\r", true, 0 },
        { "16 bits of no byte", Orvane3rdPartyEnd_CR, "AB123", Orvane3rdPartyValue_Binary16, 0, 3, 0, "AB123\r", false, 99 },
        { "not a number", Orvane3rdPartyEnd_CR, "V0000", Orvane3rdPartyValue_Decimal, 2, 2, 4, "Vnan \r", true, 0 },
        { "not a number, signed", Orvane3rdPartyEnd_CR, "V0000", Orvane3rdPartyValue_Decimal, 1, 2, 4, "V-NaN\r", true, 0 },
        { "a number beside it", Orvane3rdPartyEnd_CR, "V0000", Orvane3rdPartyValue_Decimal, 2, 2, 4, "V1.5 \r", true, 150 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        XDSP3rdPartyParameterID id;
        bool changed = false;
        id.XsetReadEnable(true, changed);
        id.XsetStringFormat(Orvane3rdPartyString_ASCII, changed);
        id.XsetEndByteType(c.end, changed);
        id.XsetReadResultRawString(c.expected, changed);
        id.XsetValueFormat(c.format, changed);
        id.XsetNumOfDecimal(c.decimals, changed);
        // Lengths of 0 and -2 pass the setter as well, so reading has to cope with a field that
        // holds no byte.
        ASSERT_TRUE(id.XsetReadResultValuePos(c.start, c.length, changed));
        int value = 99;
        EXPECT_EQ(id.XinterpretReadResultString(blockOf(textBytes(c.reply)), value), c.ok);
        EXPECT_EQ(value, c.value);
    }
}

TEST(ThirdPartyRead, ReplyBufferAndEndByteFollowTheSettings)
{
    XDSP3rdPartyParameterID id;
    bool changed = false;
    id.XsetReadEnable(true, changed);
    id.XsetEndByteType(Orvane3rdPartyEnd_CRLF, changed);
    juce::MemoryBlock reply;
    int expected = -1;
    bool checkEnd = false;
    uint8_t endByte = 0;
    // No expected reply has been set, so the expected length is 0 and the end byte is what marks
    // the end of the reply. Of the two terminator bytes it is the last one that is reported, 0x0F,
    // since stopping at the CR would leave a byte unread.
    ASSERT_TRUE(id.XprepareReadReplyBuffer(reply, expected, checkEnd, endByte));
    EXPECT_EQ(expected, 0);
    EXPECT_TRUE(checkEnd);
    EXPECT_EQ(endByte, 0x0F);
    id.XsetReadResultRawString("OK1", changed);
    ASSERT_TRUE(id.XprepareReadReplyBuffer(reply, expected, checkEnd, endByte));
    // Three characters of text plus the two terminator bytes.
    EXPECT_EQ(expected, 5);
}

// ---- XML ------------------------------------------------------------------------------------

TEST(ThirdPartyXml, MissingAttributesReadAsTheirDefaults)
{
    // Several attributes here depend on another one that is missing: the custom bytes on their
    // type, the checksum position on a checksum type, and the texts and the value position on
    // their enable flag. They must be ignored, not loaded into fields that are switched off.
    auto e = element(R"(<THIRD_PARTY_CONTROL IP="10.0.0.5" PORT="4000" CHECK_SUM_START="3" START_RAW="7" END_RAW="8"
                          WRITE_RAW="AB" WRITE_VALUE_START="1" READ_RAW="x"/>)");
    XDSP3rdPartyParameterID id;
    ASSERT_TRUE(id.XloadDSPParamXMLAttribute(e.get()));
    EXPECT_EQ(id.m_deviceIP, "10.0.0.5");
    EXPECT_EQ(id.m_port, 4000u);
    EXPECT_FALSE(id.m_keepConnection);
    EXPECT_TRUE(id.m_periodicRead);
    EXPECT_EQ(id.XgetValueFormat(), Orvane3rdPartyValue_Decimal) << "elements without VALUE_FORMAT carry decimal text";
    EXPECT_EQ(id.XgetCheckSumPos(), -1) << "read only with a checksum type";
    EXPECT_EQ(id.XgetCustomStartByte(), 0);
    EXPECT_EQ(id.XgetCustomEndByte(), 0);
    EXPECT_FALSE(id.XgetWriteEnable());
    EXPECT_TRUE(id.XgetWriteRawString().isEmpty());
    EXPECT_EQ(id.XgetWriteValuePos(), -1);
    EXPECT_TRUE(id.XgetReadRawString().isEmpty());
    EXPECT_EQ(id.XgetDSPMax(), 1);
    // A new object has no value format, while loading an element without one sets decimal text.
    // The two defaults differ, so loading such an element is not the same as leaving a new object
    // alone.
    EXPECT_EQ(XDSP3rdPartyParameterID().XgetValueFormat(), Orvane3rdPartyValue_None);
    EXPECT_FALSE(id.XloadDSPParamXMLAttribute(nullptr));
}

TEST(ThirdPartyXml, WrittenElementLoadsBackTheSameIdentity)
{
    XDSP3rdPartyParameterID id;
    bool changed = false;
    // The address is typed by a user: a quote or "&" in it must not break the element.
    id.m_deviceIP = "192.168.1.20\" & <x>";
    id.m_port = 7000;
    id.m_transport = Orvane3rdPartyTransport_UDP;
    id.m_periodicRead = false;
    id.XsetParameterDescriptionName("Gain \"main\"");
    id.XsetReadEnable(true, changed);
    id.XsetEndBytesCustom(0x7E, changed);
    id.XsetEndByteType(Orvane3rdPartyEnd_Custom, changed);
    id.XsetCheckSumType(Orvane3rdPartyCheckSum_Printable, changed);
    id.XsetWriteRawString("SET \"A\" & 000", changed);
    id.XsetReadRawString("GET", changed);
    id.XsetReadResultRawString("VAL 000", changed);
    id.XsetValueFormat(Orvane3rdPartyValue_Decimal, changed);
    // The position is bounded by the template, so the text has to be set first. The text has 13
    // characters and the field covers the three zeros at 11 to 13.
    ASSERT_TRUE(id.XsetWriteValuePos(11, 3, changed));
    ASSERT_TRUE(id.XsetReadResultValuePos(5, 3, changed));
    id.XsetDSPMax(500, changed);
    id.XsetDSPMin(-20, changed);
    id.XsetNumOfDecimal(1, changed);
    id.XsetDisplayUnit("dB <x>", changed);

    const auto written = writeWith([&](juce::FileOutputStream* s) { return id.XupdateDSPParamXML(s); });
    ASSERT_TRUE(written.ok);
    // The parse below would also fail on a raw quote, but looking at the written text shows which
    // attribute was escaped and how.
    EXPECT_NE(written.text.find("&quot;A&quot; &amp;"), std::string::npos) << written.text;
    EXPECT_NE(written.text.find(" IP=\"192.168.1.20&quot; &amp; &lt;x&gt;\""), std::string::npos) << written.text;
    EXPECT_NE(written.text.find(" TCP_KEEP=\"TRUE\""), std::string::npos) << written.text;
    auto e = element(written.text);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->getTagName(), "THIRD_PARTY_CONTROL");

    XDSP3rdPartyParameterID back;
    // Set to the opposite of the expected value, so the check further down proves that loading
    // stored it. TCP_KEEP is written for this UDP device too.
    back.m_keepConnection = false;
    ASSERT_TRUE(back.XloadDSPParamXML(e.get()));
    EXPECT_EQ(back.XgetParameterDescriptionName(), "Gain \"main\"");
    EXPECT_EQ(back.m_deviceIP, id.m_deviceIP);
    EXPECT_EQ(back.m_port, 7000u);
    EXPECT_EQ(back.m_transport, Orvane3rdPartyTransport_UDP);
    EXPECT_TRUE(back.m_keepConnection);
    EXPECT_FALSE(back.m_periodicRead);
    EXPECT_EQ(back.XgetWriteRawString(), id.XgetWriteRawString());
    EXPECT_EQ(back.XgetReadResultRawString(), "VAL 000");
    EXPECT_EQ(back.XgetWriteValuePos(), 11);
    EXPECT_EQ(back.XgetReadResultValueLength(), 3);
    // No length was set by hand. Choosing the type 3 checksum set it to 1, and that has to survive
    // the round trip.
    EXPECT_EQ(back.XgetCheckSumLength(), 1);
    EXPECT_EQ(back.XgetCustomEndByte(), 0x7E);
    EXPECT_EQ(back.XgetDSPMin(), -20);
    EXPECT_EQ(back.XgetNumOfDecimal(), 1);
    EXPECT_EQ(back.XgetDisplayUnit(), "dB <x>");
    EXPECT_EQ(bytesOf(back.XgetWriteBuffer()), bytesOf(id.XgetWriteBuffer())) << "templates rebuilt on load";
    EXPECT_EQ(bytesOf(back.XgetReadResultBuffer()), bytesOf(id.XgetReadResultBuffer()));
}

TEST(ThirdPartyXml, DefaultValuedAttributesAreNotWritten)
{
    XDSP3rdPartyParameterID id;
    const auto written = writeWith([&](juce::FileOutputStream* s) { return id.XupdateDSPParamXML(s); });
    ASSERT_TRUE(written.ok);
    auto e = element(written.text);
    ASSERT_NE(e, nullptr);
    std::vector<std::string> names;
    for (const auto& a : attributesOf(*e))
        names.push_back(a.first);
    // The comparison covers order as well as names, so moving an attribute in the writer fails
    // here, as does writing a new attribute at its default value.
    EXPECT_EQ(names, (std::vector<std::string> {"IP", "PORT", "TRANSPORT", "TCP_KEEP", "WRITE_ENABLE", "STRING_FORMAT", "VALUE_FORMAT"}));
    expectFailsOnEveryShortWrite([&](juce::FileOutputStream* s) { return id.XupdateDSPParamXML(s); });
}

// ---- Setters --------------------------------------------------------------------------------

TEST(ThirdPartySetters, RefusalsLeaveTheOldValue)
{
    XDSP3rdPartyParameterID id;
    bool changed = true;
    EXPECT_TRUE(id.XsetDSPMax(10, changed));
    EXPECT_TRUE(changed);
    // The minimum may not pass the maximum of 10. A refusal also sets changed to false, so a flag
    // left over from an earlier call is not mistaken for a change.
    EXPECT_FALSE(id.XsetDSPMin(11, changed));
    EXPECT_FALSE(changed);
    EXPECT_FALSE(id.XsetDSPMax(-1, changed));
    EXPECT_EQ(id.XgetDSPMax(), 10);
    EXPECT_FALSE(id.XsetNumOfDecimal(5, changed));
    EXPECT_EQ(id.XgetNumOfDecimal(), 0);
    // The return value says that the value is acceptable, and changed says whether it differs from
    // the stored one. Setting the same value again is therefore a success without a change.
    EXPECT_TRUE(id.XsetDSPMax(10, changed));
    EXPECT_FALSE(changed) << "the same value changes nothing";

    id.XsetWriteRawString("ABC", changed);
    // Start 2 with length 3 would end at position 4 of a template of three bytes. Length 2 ends
    // exactly at 3 and is accepted.
    EXPECT_FALSE(id.XsetWriteValuePos(2, 3, changed)) << "ends past the template";
    EXPECT_TRUE(id.XsetWriteValuePos(2, 2, changed));
    EXPECT_TRUE(changed);
    // Changing the length alone is held to the same limit, counted from the stored start of 2, and
    // a refusal keeps the old length.
    EXPECT_FALSE(id.XsetWriteValueLength(3, changed));
    EXPECT_EQ(id.XgetWriteValueLength(), 2);
}

TEST(ThirdPartySetters, FormatsSetTheirDependentFields)
{
    XDSP3rdPartyParameterID id;
    bool changed = false;
    id.XsetCheckSumType(Orvane3rdPartyCheckSum_Printable, changed);
    EXPECT_EQ(id.XgetCheckSumLength(), 1);
    // The order of this list matters. Decimal text has no width of its own and keeps a length that
    // is already set, so it shows the 3 left by base 96. The new identity below has no length yet
    // and gets 4.
    const std::vector<std::pair<Orvane3rdPartyValueFormat, int>> widths = {
        {Orvane3rdPartyValue_Binary16, 2}, {Orvane3rdPartyValue_Binary32, 4}, {Orvane3rdPartyValue_Binary8, 1},
        {Orvane3rdPartyValue_Base96, 3}, {Orvane3rdPartyValue_Decimal, 3}};
    for (const auto& w : widths)
    {
        id.XsetValueFormat(w.first, changed);
        EXPECT_EQ(id.XgetWriteValueLength(), w.second);
        EXPECT_EQ(id.XgetReadResultValueLength(), w.second);
    }
    XDSP3rdPartyParameterID fresh;
    fresh.XsetValueFormat(Orvane3rdPartyValue_Decimal, changed);
    EXPECT_EQ(fresh.XgetWriteValueLength(), 4);
}

TEST(ThirdPartySetters, NewTextClearsAValuePositionThatNoLongerFits)
{
    XDSP3rdPartyParameterID id;
    bool changed = false;
    id.XsetWriteRawString("ABCDEF", changed);
    // The field covers positions 4 to 6. The shorter text that follows ends at 3, so start and
    // length are both reset to -1; a field left in place would point past the template.
    ASSERT_TRUE(id.XsetWriteValuePos(4, 3, changed));
    id.XsetWriteRawString("ABC", changed);
    EXPECT_EQ(id.XgetWriteValuePos(), -1);
    EXPECT_EQ(id.XgetWriteValueLength(), -1);
}

// ---- Keys -----------------------------------------------------------------------------------

TEST(ThirdPartyKeys, PhysicalIDFromAddressAndPort)
{
    // The upper half holds C0, FF, 01 and 0A: the first, third and fourth numbers of the address,
    // with FF in the second place. The lower half is the port, 5000 being 0x1388. A text that is
    // no address gives zeros around the FF and keeps its port.
    EXPECT_EQ(XDSP3rdPartyParameterID::XcomputeDevicePhysicalID("192.168.1.10", 5000), 0xC0FF010A00001388ull);
    EXPECT_EQ(XDSP3rdPartyParameterID::XcomputeDevicePhysicalID("no address", 80), 0x00FF000000000050ull);
}

TEST(ThirdPartyKeys, ProxyKeyFollowsTheReadCommandElseTheWriteCommand)
{
    // The address and the port stay at their defaults, so differences between the keys come from
    // the two commands alone.
    auto make = [](const char* write, const char* read) {
        XDSP3rdPartyParameterID id;
        bool changed = false;
        id.XsetReadEnable(true, changed);
        id.XsetWriteRawString(write, changed);
        id.XsetReadRawString(read, changed);
        return id;
    };
    // The five identities form pairs that differ in one command: a and b in the write command, a
    // and c in the read command, and d and e in the write command with no read command to go by.
    auto a = make("W1", "R1"), b = make("W2", "R1"), c = make("W1", "R2"), d = make("W1", ""), e = make("W2", "");
    EXPECT_EQ(a.XgenerateProxyKey(), b.XgenerateProxyKey());
    EXPECT_NE(a.XgenerateProxyKey(), c.XgenerateProxyKey());
    EXPECT_NE(d.XgenerateProxyKey(), e.XgenerateProxyKey()) << "without a read command the write command counts";
    EXPECT_EQ(a.XgenerateParamKey(), b.XgenerateParamKey());
    EXPECT_NE(a.XgenerateParamKey(), c.XgenerateParamKey());
    EXPECT_EQ(d.XgenerateParamKey(), e.XgenerateParamKey()) << "the parameter key hashes the read command only";
    // Equality follows the read command as the keys do: a and b write differently and still count
    // as the same parameter.
    EXPECT_TRUE(a.XisTheSame(&b));
    EXPECT_FALSE(a.XisTheSame(&c));
}

TEST(ThirdPartyKeys, UnchangedReadTextStillRegeneratesTheKeys)
{
    XDSP3rdPartyParameterID id;
    bool changed = false;
    id.XsetReadRawString("R", changed);
    const auto before = id.XgetDevicePhysicalID();
    // Address and port are plain public fields, so assigning them updates no key. The keys stay
    // those of the old address until a setter regenerates them, and setting the read text does so
    // even when the text is the same.
    id.m_deviceIP = "10.1.2.3";
    id.m_port = 9;
    id.XsetReadRawString("R", changed);
    EXPECT_FALSE(changed);
    EXPECT_NE(id.XgetDevicePhysicalID(), before);
    EXPECT_EQ(id.XgetDevicePhysicalID(), XDSP3rdPartyParameterID::XcomputeDevicePhysicalID("10.1.2.3", 9));
}

TEST(ThirdPartyKeys, CopyTakesFieldsAndKeysButNotTestResults)
{
    XDSP3rdPartyParameterID a;
    bool changed = false;
    a.m_deviceIP = "10.0.0.1";
    a.XsetWriteRawString("W", changed);
    a.XsetReadRawString("R", changed);
    // The test state and the test buffer belong to the one object that ran the test. They are
    // filled here so that the checks at the end can show they stay behind.
    a.XsetTCPConnectinTestState(Orvane3rdPartyTCPTest_Passed);
    a.XgetWriteTestBuffer().append("x", 1);
    XDSP3rdPartyParameterID b;
    b.XcopyFromIDObject(&a);
    EXPECT_EQ(b.XgenerateProxyKey(), a.XgenerateProxyKey());
    EXPECT_TRUE(b.XisTheSame(&a));
    EXPECT_TRUE(b.XisTheSameDevice(&a));
    EXPECT_EQ(b.XgetDevicePhysicalID(), a.XgetDevicePhysicalID());
    EXPECT_EQ(bytesOf(b.XgetWriteBuffer()), textBytes("W"));
    EXPECT_EQ(b.XgetTCPConnectionTestState(), Orvane3rdPartyTCPTest_NotTested);
    EXPECT_TRUE(b.XgetWriteTestBuffer().isEmpty());
}

// ---- Conversions ----------------------------------------------------------------------------

TEST(ThirdPartyConversion, RangesAndDecimals)
{
    XDSP3rdPartyParameterID id;
    bool changed = false;
    // The raw conversions take the maximum first, then the minimum, then the value. With a device
    // range of -1000 to 1000, 33 of 0..100 is -1000 + 33*2000/100, or -340. In the other direction
    // 999 gives 99.95, which is cut to 99, not rounded.
    id.XsetDSPMax(1000, changed);
    id.XsetDSPMin(-1000, changed);
    EXPECT_EQ(id.XconvertUIRawToDSPRaw(100, 0, 50), 0);
    EXPECT_EQ(id.XconvertUIRawToDSPRaw(100, 0, 33), -340) << "truncated toward zero";
    EXPECT_EQ(id.XconvertDSPRawToUIRaw(100, 0, 999), 99);
    // The distance from the minimum is 4000000000, which already exceeds a 32-bit int before it is
    // multiplied by the device range of 2000.
    EXPECT_EQ(id.XconvertUIRawToDSPRaw(2000000000, -2000000000, 2000000000), 1000) << "64-bit products";
    id.XsetNumOfDecimal(2, changed);
    // Conversions from floating point round to the nearest value, unlike the integer ones: 123.4
    // becomes 123 and -123.6 becomes -124.
    EXPECT_EQ(id.XconvertUIDoubleToUIRaw(1.234), 123);
    EXPECT_EQ(id.XconvertUIDoubleToUIRaw(-1.236), -124);
    EXPECT_DOUBLE_EQ(id.XconvertUIRawToUIDouble(-250), -2.5);
    EXPECT_EQ(id.XconvertUIRawToUIString(-250), "-2.50");
    // Two steps in one call: 0.5 with two decimals is 50, and 50 of 0..200 lies a quarter of the
    // way up from -1000, at -500.
    EXPECT_EQ(id.XconvertUIDoubleToDSPRaw(200, 0, 0.5), -500);
    EXPECT_DOUBLE_EQ(id.XconvertDSPRawToUIDouble(200, 0, 0), 1.0);
    EXPECT_EQ(id.XconvertDSPRawToDSPString(1234), "1234") << "value format 0 is plain";
    id.XsetValueFormat(Orvane3rdPartyValue_Decimal, changed);
    EXPECT_EQ(id.XconvertDSPRawToDSPString(1234), "12.34");
    EXPECT_EQ(id.XconvertDSPRawToUIString(200, 0, 1000), "2.00");
    EXPECT_EQ(id.XconvertDSPDoubleToDSPRaw(1.006), 101);
    id.XsetNumOfDecimal(4, changed);
    // Four decimals affect the text and the number differently: the text shows the raw integer
    // without a point, while converting 1.5 below still multiplies by 10000.
    EXPECT_EQ(id.XconvertUIRawToUIString(12345), "12345") << "four decimals show the integer";
    EXPECT_EQ(id.XconvertUIDoubleToUIRaw(1.5), 15000);
}

// Only a count above 4 is refused. A negative one is stored as given, and every conversion
// treats it as no decimals.
TEST(ThirdPartySetters, ANegativeDecimalCountIsStoredAndConvertsAsNone)
{
    XDSP3rdPartyParameterID id;
    bool changed = false;
    id.XsetNumOfDecimal(2, changed);
    // The earlier count of 2 makes this a real change, and it shows that the conversions below do
    // not go on using the old count.
    EXPECT_TRUE(id.XsetNumOfDecimal(-1, changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(id.XgetNumOfDecimal(), -1);

    id.XsetValueFormat(Orvane3rdPartyValue_Decimal, changed);
    EXPECT_EQ(id.XconvertUIRawToUIString(-250), "-250");
    EXPECT_EQ(id.XconvertDSPRawToDSPString(1234), "1234");
    // Without decimals the factor is 1, and rounding to the nearest value still applies: 1.4 gives
    // 1, and 1.6 at the end gives 2.
    EXPECT_EQ(id.XconvertUIDoubleToUIRaw(1.4), 1);
    EXPECT_DOUBLE_EQ(id.XconvertUIRawToUIDouble(-250), -250.0);
    EXPECT_EQ(id.XconvertDSPDoubleToDSPRaw(1.6), 2);
}

TEST(ThirdPartyConversion, EmptyRangesAnswerTheLowEnd)
{
    XDSP3rdPartyParameterID id;
    bool changed = false;
    id.XsetDSPMax(7, changed);
    id.XsetDSPMin(7, changed);
    // The device range is 7 to 7, so scaling would divide by zero. The answer is the low end of
    // the target range, which is 10.
    EXPECT_EQ(id.XconvertDSPRawToUIRaw(100, 10, 7), 10);
    id.XsetDSPMax(50, changed);
    // Now the source range 5 to 5 is the empty one, and the answer is the device minimum of 7.
    EXPECT_EQ(id.XconvertUIRawToDSPRaw(5, 5, 5), 7);
}

TEST(ThirdPartyConversion, SnapToStep)
{
    struct Case
    {
        int value, maximum, minimum, step, expected;
    };
    // Steps are counted from the minimum, not from 0: 17 is 7 above 10, one whole step of 5 fits,
    // and the result is 15. Likewise -7 is 3 above -10 and goes down to -8. The maximum stays as
    // it is although 90 is no multiple of 7. A step of 0, a negative step and one far larger than
    // the range leave the value alone.
    const std::vector<Case> cases = {
        {17, 100, 10, 5, 15}, {17, 100, 10, 2147483647, 17}, {10, 100, 10, 5, 10}, {100, 100, 10, 7, 100},
        {17, 100, 10, 0, 17}, {17, 100, 10, -3, 17}, {-7, 0, -10, 2, -8},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XDSP3rdPartyParameterID::XsnapDSPtoStepPosition(c.value, c.maximum, c.minimum, c.step), c.expected)
            << c.value << " step " << c.step;
}

// ---- Editor bounds --------------------------------------------------------------------------

TEST(ThirdPartyBounds, ChecksumAndValueFieldBounds)
{
    XDSP3rdPartyParameterID id;
    bool changed = false;
    // A start value that is not a possible bound. When there is no field to bound, the call
    // answers false and must not write to the outputs.
    int minStart = -9, maxStart = -9, minLength = -9, maxLength = -9;
    EXPECT_FALSE(id.XgetCheckSumBoundaryValue(minStart, maxStart, minLength, maxLength));
    EXPECT_FALSE(id.XgetWriteValueBoundaryValue(minStart, maxStart, minLength, maxLength));
    EXPECT_EQ(minStart, -9);

    apply(id, {Orvane3rdPartyString_ASCII, Orvane3rdPartyStart_Custom, 0x02, Orvane3rdPartyEnd_CR, 0,
               Orvane3rdPartyCheckSum_IncludeStart, 7, 2});
    id.XsetReadEnable(true, changed);
    id.XsetWriteRawString("ABCDEFGH", changed);     // 10 bytes framed
    id.XsetReadResultRawString("ABCDEF", changed);  // 8 bytes framed: the reference
    // The eight bytes of the expected reply set the limits, and the CR at 8 is out of reach. A
    // field of two bytes can start at 6 at the latest, and from the current start of 7 there is
    // room for one byte. Counting from the ten bytes of the request would give 8 and 3. The
    // smallest start is 2 because the start byte holds position 1.
    ASSERT_TRUE(id.XgetCheckSumBoundaryValue(minStart, maxStart, minLength, maxLength));
    EXPECT_EQ(minStart, 2);
    EXPECT_EQ(maxStart, 6);
    EXPECT_EQ(minLength, 1);
    EXPECT_EQ(maxLength, 1);

    id.XsetValueFormat(Orvane3rdPartyValue_Decimal, changed);
    ASSERT_TRUE(id.XsetWriteValuePos(3, 2, changed));
    // The ten bytes of the request count here, with CR at 10. Length 2 may start at 8 at the
    // latest, and from start 3 there is room for seven bytes, 3 to 9.
    ASSERT_TRUE(id.XgetWriteValueBoundaryValue(minStart, maxStart, minLength, maxLength));
    EXPECT_EQ(minStart, 2);
    EXPECT_EQ(maxStart, 8);
    EXPECT_EQ(minLength, 1);
    EXPECT_EQ(maxLength, 7);
    // This format sets the length of both value fields to 3, so the length bounds close to 3 and
    // 3. In the reply of eight bytes, such a field ends at 7 at the latest and thus starts at 5.
    id.XsetValueFormat(Orvane3rdPartyValue_Base96, changed);
    ASSERT_TRUE(id.XgetReadResultValueBoundaryValue(minStart, maxStart, minLength, maxLength));
    EXPECT_EQ(maxStart, 5);
    EXPECT_EQ(minLength, 3);
    EXPECT_EQ(maxLength, 3);
}
