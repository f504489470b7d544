/*
 * Checks the conversions between text and other forms: typed values, hexadecimal, memory blocks,
 * fixed-size character fields, UTF-8, and a few rewrites and lookups. Most tests walk a table of
 * inputs and expected results and name the failing row in the message. Output blocks and fields
 * are often filled beforehand with a marker such as 0x55 or 0xEE, so that a refused call which
 * changed them, or a write past a field, shows up. For some block formats JUCE's own functions
 * supply the expected bytes. Inputs placed in a guarded buffer catch reads behind their end.
 */
#include "foundation/XUtility.h"

#include "CapturedLog.h"
#include "GuardedBuffer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using dravik::test::GuardedBuffer;

namespace
{
// A plain brace list such as blockOf({ 1, 2 }) selects this overload, since binding to an
// initializer_list ranks ahead of building a vector.
juce::MemoryBlock blockOf(std::initializer_list<unsigned char> bytes)
{
    juce::MemoryBlock block;
    for (auto b : bytes)
        block.append(&b, 1);
    return block;
}

juce::MemoryBlock blockOf(const std::vector<unsigned char>& bytes)
{
    return juce::MemoryBlock(bytes.data(), bytes.size());
}

// ---- Values by type tag -------------------------------------------------------------------

TEST(TextConversion, VarTypeOfEveryKind)
{
    // An empty var counts as Binary, the same as a real block. The 64-bit row casts before it
    // shifts, as 1 << 40 would overflow an int; its value needs more than 32 bits and still counts
    // as Integer.
    const struct
    {
        juce::var value;
        OrvaneValueDataType type;
    } cases[] = {
        { juce::var(5), OrvaneValueDataTypeInteger },
        { juce::var(static_cast<juce::int64>(1) << 40), OrvaneValueDataTypeInteger },
        { juce::var(true), OrvaneValueDataTypeBool },
        { juce::var(2.5), OrvaneValueDataTypeDouble },
        { juce::var("text"), OrvaneValueDataTypeString },
        { juce::var(blockOf({ 1, 2 })), OrvaneValueDataTypeBinary },
        { juce::var(), OrvaneValueDataTypeBinary },
    };
    for (const auto& c : cases)
        EXPECT_EQ(XUtility::XdetermineVarDataType(c.value), c.type) << c.value.toString();
}

TEST(TextConversion, TextToValueByType)
{
    juce::var v;
    XUtility::XconvertStringToVarDataValue(v, OrvaneValueDataTypeInteger, "-42");
    EXPECT_TRUE(v.isInt());
    EXPECT_EQ(static_cast<int>(v), -42);

    // Only the text "1" is true.
    for (const char* text : { "true", "0", "TRUE", "", "11" })
    {
        XUtility::XconvertStringToVarDataValue(v, OrvaneValueDataTypeBool, text);
        EXPECT_TRUE(v.isBool());
        EXPECT_FALSE(static_cast<bool>(v)) << text;
    }
    XUtility::XconvertStringToVarDataValue(v, OrvaneValueDataTypeBool, "1");
    EXPECT_TRUE(v.isBool() && static_cast<bool>(v));

    XUtility::XconvertStringToVarDataValue(v, OrvaneValueDataTypeDouble, "2.5");
    EXPECT_TRUE(v.isDouble());
    EXPECT_DOUBLE_EQ(static_cast<double>(v), 2.5);

    XUtility::XconvertStringToVarDataValue(v, OrvaneValueDataTypeString, "2.5");
    EXPECT_TRUE(v.isString());
    EXPECT_EQ(v.toString(), "2.5");

    XUtility::XconvertStringToVarDataValue(v, OrvaneValueDataTypeBinary, "0aff00");
    ASSERT_NE(v.getBinaryData(), nullptr);
    EXPECT_EQ(*v.getBinaryData(), blockOf({ 0x0a, 0xff, 0x00 }));

    // A tag this build does not know leaves the value as it was.
    v = 7;
    XUtility::XconvertStringToVarDataValue(v, static_cast<OrvaneValueDataType>(9), "3");
    EXPECT_EQ(static_cast<int>(v), 7);
}

TEST(TextConversion, ValueToTextByType)
{
    EXPECT_EQ(XUtility::XconvertVarDataValueToString(juce::var(-42), OrvaneValueDataTypeInteger), "-42");
    // Bools have to be written as 1 and 0, since the reading side takes nothing but "1" for true.
    EXPECT_EQ(XUtility::XconvertVarDataValueToString(juce::var(true), OrvaneValueDataTypeBool), "1");
    EXPECT_EQ(XUtility::XconvertVarDataValueToString(juce::var(false), OrvaneValueDataTypeBool), "0");
    EXPECT_EQ(XUtility::XconvertVarDataValueToString(juce::var(2.5), OrvaneValueDataTypeDouble), "2.5");
    EXPECT_EQ(XUtility::XconvertVarDataValueToString(juce::var("a b"), OrvaneValueDataTypeString), "a b");
    EXPECT_EQ(XUtility::XconvertVarDataValueToString(juce::var(blockOf({ 0x0a, 0xff, 0x00 })), OrvaneValueDataTypeBinary),
              "0aff00");
    // Binary asked of a value that holds none.
    EXPECT_EQ(XUtility::XconvertVarDataValueToString(juce::var(12), OrvaneValueDataTypeBinary), "");
    EXPECT_EQ(XUtility::XconvertVarDataValueToString(juce::var(12), static_cast<OrvaneValueDataType>(9)), "");

    // Text written by one side is read back unchanged by the other.
    for (auto type : { OrvaneValueDataTypeInteger, OrvaneValueDataTypeBool, OrvaneValueDataTypeDouble,
                       OrvaneValueDataTypeString, OrvaneValueDataTypeBinary })
    {
        // The text must already be in the form the writer produces, or the comparison below fails:
        // lower-case hex for binary and "1" for a bool. For a double, "-17" also requires that a
        // whole number is written without a decimal point.
        const juce::String text = type == OrvaneValueDataTypeBinary ? "00ff7f" : type == OrvaneValueDataTypeBool ? "1" : "-17";
        juce::var v;
        XUtility::XconvertStringToVarDataValue(v, type, text);
        EXPECT_EQ(XUtility::XconvertVarDataValueToString(v, type), text) << static_cast<int>(type);
    }
}

// ---- Hexadecimal ----------------------------------------------------------------------------

TEST(TextConversion, HexDigitsBothWays)
{
    // The first character gives the high four bits and the second the low four. A character that
    // is no hex digit counts as 0: '4' and 'z' make 0x40, 'g' and '1' make 0x01.
    EXPECT_EQ(XUtility::XconvertHexToNum('4', 'z'), 0x40);
    EXPECT_EQ(XUtility::XconvertHexToNum('f', 'F'), 0xFF);
    EXPECT_EQ(XUtility::XconvertHexToNum('a', '9'), 0xA9);
    EXPECT_EQ(XUtility::XconvertHexToNum('g', '1'), 0x01);

    // Index 0 is the lowest digit, so the digits of 0x3C7 come out from right to left and index 3
    // gives a leading '0'. Unlike in the display forms below, the letters are upper case.
    const char expected[] = { '7', 'C', '3', '0' };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(XUtility::XconvertNumToHex(0x3C7, i), expected[i]) << i;
    // 256 is 0x100: shifted right by four bits it is 0x10, so the digit has to be masked out and
    // not just shifted. 4096 at index 2 is the same check one place higher.
    EXPECT_EQ(XUtility::XconvertNumToHex(256, 1), '0');
    EXPECT_EQ(XUtility::XconvertNumToHex(4096, 2), '0');
    EXPECT_EQ(XUtility::XconvertNumToHex(0xA000, 7), 'A'); // higher indexes read bits 12-15
    EXPECT_EQ(XUtility::XconvertNumToHex(0xABCD, -1), 'D');
}

TEST(TextConversion, HexDisplayForms)
{
    const unsigned char bytes[] = { 0x0A, 0xFF, 0x00 };
    EXPECT_EQ(XUtility::XconvertBinaryDataToDisplayString(bytes, 3), "0a ff 00");
    EXPECT_EQ(XUtility::XconvertMemoryBlockToDisplayString(juce::MemoryBlock(bytes, 3)), "0a ff 00");
    EXPECT_EQ(XUtility::XformatHexStringData(bytes, 3), "0a ff 00");
    EXPECT_EQ(XUtility::XformatHexStringData(bytes, 1), "0a");
    EXPECT_EQ(XUtility::XconvertStringToHexDisplayStirng(juce::String::fromUTF8("A\xC3\xA9")), "41 c3 a9");

    EXPECT_EQ(XUtility::XconvertStringToHexDisplayStirng(""), "");
    EXPECT_EQ(XUtility::XconvertMemoryBlockToDisplayString(juce::MemoryBlock()), "");
    EXPECT_EQ(XUtility::XformatHexStringData(bytes, 0), "");
    EXPECT_EQ(XUtility::XformatHexStringData(nullptr, 4), "");
    EXPECT_EQ(XUtility::XconvertBinaryDataToDisplayString(bytes, 0), "");
    EXPECT_EQ(XUtility::XconvertBinaryDataToDisplayString(bytes, -1), "");
    EXPECT_EQ(XUtility::XconvertBinaryDataToDisplayString(nullptr, 3), "");
}

TEST(TextConversion, BytesAsPrintableText)
{
    // Eight bytes give seven characters: the zero byte is dropped, while 0x80, the line feed, the
    // carriage return and 0xFF each become a full stop. Positions in the text therefore need not
    // match positions in the block.
    EXPECT_EQ(XUtility::XconvertByteToASCII(blockOf({ 'A', 0x00, 'b', 0x80, '\n', '\r', 0x7E, 0xFF })), "Ab...~.");
    EXPECT_EQ(XUtility::XconvertByteToASCII(juce::MemoryBlock()), "");
}

TEST(TextConversion, HexTextIntoBlock)
{
    juce::MemoryBlock block = blockOf({ 0x55 });
    EXPECT_TRUE(XUtility::XloadMemoryBlockWithHexString("0a FF 00", block));
    EXPECT_EQ(block, blockOf({ 0x0a, 0xff, 0x00 }));

    // A space is accepted between bytes, but neither a hyphen nor a line feed is, and an empty
    // text counts as a failure, not as an empty block. The block must survive each refusal.
    for (const char* bad : { "", "0g", "0a-ff", "0a\n" })
    {
        juce::MemoryBlock kept = blockOf({ 0x55 });
        EXPECT_FALSE(XUtility::XloadMemoryBlockWithHexString(bad, kept)) << bad;
        EXPECT_EQ(kept, blockOf({ 0x55 })) << bad;
    }
}

TEST(TextConversion, HexTokensGiveOneByteEachAsJuceCutsThem)
{
    // The bytes of the pieces as juce::StringArray cuts them and juce::String reads them, one
    // string per piece.
    const auto juceBytes = [](const juce::String& text) {
        juce::MemoryBlock bytes;
        juce::StringArray tokens;
        // The false switches off quote handling. Without a list of break characters JUCE cuts at
        // blanks, tabs and line ends, and each of these ends a piece, so two in a row leave an
        // empty piece, which reads as 0.
        tokens.addTokens(text, false);
        for (const auto& token : tokens)
        {
            const auto byte = static_cast<unsigned char>(token.getHexValue32() & 0xFF);
            bytes.append(&byte, 1);
        }
        return bytes;
    };
    struct Case
    {
        const char* text;
        std::vector<unsigned char> bytes;
    };
    // " 0a  ff " is cut into five pieces, three of them empty, hence 00 0a 00 ff 00. The piece 123
    // is 0x123, and its low 8 bits are 0x23. The eleven digits of the last row overflow 32 bits,
    // but the low byte depends on the final two digits alone.
    const Case cases[] = {
        { "", {} },
        { "0a ff 3", { 0x0a, 0xff, 0x03 } },
        { " 0a  ff ", { 0x00, 0x0a, 0x00, 0xff, 0x00 } },        // every separator ends a piece
        { "0a\tFF\r\n7", { 0x0a, 0xff, 0x00, 0x07 } },
        { "0x1A zz7f 123 fff1", { 0x1a, 0x7f, 0x23, 0xf1 } },    // other characters passed over, low 8 bits
        { " ", { 0x00, 0x00 } },
        { "g", { 0x00 } },
        { "\xc3\xa9" "0b \xe2\x82\xac", { 0x0b, 0x00 } },          // characters beyond ASCII are no digits
        { "12345678123", { 0x23 } },
    };
    for (const auto& c : cases)
    {
        const juce::String text = juce::String::fromUTF8(c.text);
        juce::MemoryBlock bytes = blockOf({ 0x55 });
        XUtility::XreadHexTokenBytes(text, bytes);
        // Checked twice: against the bytes written out in the table, and against JUCE's own
        // cutting, so that neither a wrong row nor a change in JUCE goes unnoticed.
        EXPECT_EQ(bytes, blockOf(c.bytes)) << c.text;
        EXPECT_EQ(bytes, juceBytes(text)) << c.text;
    }
}

TEST(TextConversion, MemoryBlockTextFormReadsBackWhatJuceWrote)
{
    juce::MemoryBlock picture;
    // append copies the first byte of the int, which on a little-endian machine is its low byte,
    // so the block runs from 0 to 255 again and again.
    for (int i = 0; i < 1000; ++i)
        picture.append(&i, 1);
    for (const juce::MemoryBlock& written : { picture, blockOf({ 0xFF }), blockOf({ 1, 2 }), juce::MemoryBlock() })
    {
        // Four bytes are more than three of the four blocks hold, so the decoder also has to
        // shrink its output.
        juce::MemoryBlock read = blockOf({ 0x55, 0x55, 0x55, 0x55 });
        EXPECT_TRUE(XUtility::XdecodeBase64MemoryBlock(written.toBase64Encoding(), read)) << written.toBase64Encoding();
        // Compared as byte strings: JUCE's comparison hands memcmp the null data of an empty block.
        auto bytes = [](const juce::MemoryBlock& b) {
            return b.isEmpty() ? std::string() : std::string(static_cast<const char*>(b.getData()), b.getSize());
        };
        EXPECT_EQ(bytes(read), bytes(written));
    }

    // A text that holds its bytes is read whatever their number: more than the 2 MiB a
    // picture file may have, too.
    const juce::MemoryBlock large(XUtility::C_maxPictureSize + 1, true);
    juce::MemoryBlock read;
    EXPECT_TRUE(XUtility::XdecodeBase64MemoryBlock(large.toBase64Encoding(), read));
    EXPECT_EQ(read, large);
}

TEST(TextConversion, MemoryBlockTextFormWithACountItsTextCannotHoldIsRefused)
{
    // JUCE's reader takes the count as it stands: "-1." asks for SIZE_MAX bytes and throws,
    // "2000000000." takes 2 GB for nothing. What stands before the full stop is read as JUCE
    // reads an integer: a count too large for an int reads negative.
    const struct
    {
        // Counts wrap modulo 2^32 into an int: 2147483648 becomes -2147483648 and is negative,
        // while -2147483649 becomes 2147483647 and fails as too large instead. 99999999999 leaves
        // 1215752191, which is positive, so it too counts as beyond the text.
        const char* text;
        const char* line;
    } cases[] = {
        { "-1.", "negative byte count" },
        { "-1.AAAA", "negative byte count" },
        { "99999999999999999999999.A", "negative byte count" },
        { "-2147483648.AAAA", "negative byte count" },
        { "2147483648.AAAA", "negative byte count" },
        { "-99999999999.AAAA", "negative byte count" },
        { "-2147483649.AAAA", "byte count beyond the text" },
        { "99999999999.AAAA", "byte count beyond the text" },
        { "2000000000.", "byte count beyond the text" },
        { "2000000000.abcdefgh", "byte count beyond the text" },
        { "3.", "byte count beyond the text" },
        { "1001.abc", "byte count beyond the text" },
    };
    for (const auto& c : cases)
    {
        juce::MemoryBlock kept = blockOf({ 0x55 });
        bool read = true;
        const auto lines = dravik::test::capturedLog([&] { read = XUtility::XdecodeBase64MemoryBlock(c.text, kept); });
        EXPECT_FALSE(read) << c.text;
        EXPECT_EQ(kept, blockOf({ 0x55 })) << c.text;
        EXPECT_EQ(lines, std::vector<dravik::test::LoggedLine>({ { "ERROR  ", std::string("XUtility::XdecodeBase64MemoryBlock: ") + c.line } }))
            << c.text;
    }
}

TEST(TextConversion, MemoryBlockTextFormIsReadAsJuceReadsIt)
{
    // The count is the integer value of what stands before the first full stop, as JUCE's
    // getIntValue reads it (blanks and a sign taken, digits up to the first other character);
    // the block is that large, zero-filled, and takes the bits its characters give: more
    // characters than the count are cut, fewer leave zeros.
    const auto bytes = [](const juce::MemoryBlock& b) {
        return b.isEmpty() ? std::string() : std::string(static_cast<const char*>(b.getData()), b.getSize());
    };
    const struct
    {
        const char* text;
        // 2^32 + 1 leaves 1 and -(2^32 - 2) leaves 2; in "0x2" the digits stop at the x, which
        // gives 0. The count may exceed what the characters fill: "3.ab" carries 12 bits for 24
        // and "1." none at all, and both are read. "2.a.b" is split at its first full stop.
        size_t size;
    } cases[] = {
        { "4.abcde", 4 }, { "1.", 1 }, { "3.ab", 3 }, { " 2.abc", 2 }, { "+2.abc", 2 }, { "0x2.abc", 0 }, { "2 .abc", 2 },
        { ".abc", 0 }, { "abc.def", 0 }, { "4294967297.abcdefgh", 1 }, { "-4294967294.abcdefgh", 2 }, { "3.abc\n\n\n\n", 3 }, { "3.ab\n\n\n\ncd", 3 },
        { "2.a.b", 2 },
    };
    for (const auto& c : cases)
    {
        juce::MemoryBlock expected;
        ASSERT_TRUE(expected.fromBase64Encoding(c.text)) << c.text;
        // Six marker bytes are more than the largest result, so leftovers would show in the size
        // or in bytes that should be zero.
        juce::MemoryBlock read = blockOf({ 0x55, 0x55, 0x55, 0x55, 0x55, 0x55 });
        bool answered = false;
        const auto lines = dravik::test::capturedLog([&] { answered = XUtility::XdecodeBase64MemoryBlock(c.text, read); });
        EXPECT_TRUE(answered) << c.text;
        EXPECT_TRUE(lines.empty()) << c.text;
        EXPECT_EQ(read.getSize(), c.size) << c.text;
        EXPECT_EQ(bytes(read), bytes(expected)) << c.text;
    }
    // The bits of "4.abcde" up to the block's end: 'a' .. 'e' are 27 .. 31.
    juce::MemoryBlock read;
    ASSERT_TRUE(XUtility::XdecodeBase64MemoryBlock("4.abcde", read));
    // Each character gives six bits, lowest first: 27 fills bits 0 to 5, 28 bits 6 to 11, and so
    // on. The bytes come to 27, 7 | 208 = 215, 1 | 120 = 121 and 31; the fifth character reaches
    // bit 29, so the top two bits of the last byte stay zero.
    EXPECT_EQ(read, blockOf({ 27 | (28 << 6 & 0xFF), 28 >> 2 | (29 << 4 & 0xFF), 29 >> 4 | 30 << 2, 31 }));

    // A text without a full stop is no memory block: false, the block as it was, no line.
    for (const char* text : { "", "abc", "12" })
    {
        juce::MemoryBlock kept = blockOf({ 0x55 });
        bool answered = true;
        const auto lines = dravik::test::capturedLog([&] { answered = XUtility::XdecodeBase64MemoryBlock(text, kept); });
        EXPECT_FALSE(answered) << text;
        EXPECT_EQ(kept, blockOf({ 0x55 })) << text;
        EXPECT_TRUE(lines.empty()) << text;
    }
}
// ---- Character classes ------------------------------------------------------------------------

TEST(TextConversion, CharacterClassesOfUserInput)
{
    using Test = std::function<bool(const juce::String&)>;
    // Each function is wrapped once in a named object, because the table holds references to these
    // objects, which have to outlive the loop.
    const Test decimal = XUtility::XisDecimalString;
    const Test dbl = XUtility::XisDoubleNumberString;
    const Test hex = XUtility::XisHexString;
    const Test hexSpace = XUtility::XisHexStringWithSpace;
    const Test empty = XUtility::XisEmptyString;
    const Test asciiHex = XUtility::XisASCIIHexString;
    const struct
    {
        const char* name;
        const Test& test;
        // A true answer describes the characters and not a usable number: a lone "-" passes as
        // decimal and a lone space as hex with space. An empty text is refused by the decimal,
        // double and both hex tests but accepted as ASCII hex. ASCII hex reads pairs as bytes: 80
        // lies beyond ASCII, and 0A and 0D are refused as well.
        const char* text;
        bool expected;
    } cases[] = {
        { "decimal", decimal, "-", true },
        { "decimal", decimal, "-12", true },
        { "decimal", decimal, "0123", true },
        { "decimal", decimal, "--1", false },
        { "decimal", decimal, "1-", false },
        { "decimal", decimal, "1.0", false },
        { "decimal", decimal, "", false },
        { "decimal", decimal, " 1", false },
        { "double", dbl, "-.5", true },
        { "double", dbl, "1.25", true },
        { "double", dbl, "1.2.3", false },
        { "double", dbl, "1.-2", false },
        { "double", dbl, "1e5", false },
        { "double", dbl, "", false },
        { "hex", hex, "09afAF", true },
        { "hex", hex, "", false },
        { "hex", hex, "0x10", false },
        { "hex", hex, "0a ff", false },
        { "hex with space", hexSpace, "0a ff", true },
        { "hex with space", hexSpace, " ", true },
        { "hex with space", hexSpace, "", false },
        { "hex with space", hexSpace, "0a\tff", false },
        { "empty", empty, "", true },
        { "empty", empty, " \t\r\n", true },
        { "empty", empty, " x ", false },
        { "ASCII hex", asciiHex, "", true },
        { "ASCII hex", asciiHex, "414243", true },
        { "ASCII hex", asciiHex, "4180", false },
        { "ASCII hex", asciiHex, "410A", false },
        { "ASCII hex", asciiHex, "410d", false },
        { "ASCII hex", asciiHex, "41 42", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.test(c.text), c.expected) << c.name << " of \"" << c.text << "\"";

    EXPECT_TRUE(XUtility::XisASCIIHexData(juce::MemoryBlock()));
    EXPECT_TRUE(XUtility::XisASCIIHexData(blockOf({ 'a', 0x00, 0x7f })));
    EXPECT_FALSE(XUtility::XisASCIIHexData(blockOf({ 'a', 0xC3 })));
}

// ---- Fixed-size text fields ------------------------------------------------------------------------

TEST(TextConversion, FillFieldPadsWithZerosAndNeverWritesPastIt)
{
    // 8-byte field followed by guard bytes that must survive.
    std::array<char, 12> buffer;
    buffer.fill('\xEE');
    XUtility::XfillCharArrayWithString(buffer.data(), 8, "abc");
    EXPECT_EQ(std::memcmp(buffer.data(), "abc\0\0\0\0\0\xEE\xEE\xEE\xEE", 12), 0);

    buffer.fill('\xEE');
    XUtility::XfillCharArrayWithString(buffer.data(), 8, "0123456789");
    EXPECT_EQ(std::memcmp(buffer.data(), "01234567\xEE\xEE\xEE\xEE", 12), 0); // full field: no terminator

    buffer.fill('\xEE');
    XUtility::XfillCharArrayWithCharArray(buffer.data(), 8, "xyz\0ignored", 3);
    EXPECT_EQ(std::memcmp(buffer.data(), "xyz\0\0\0\0\0\xEE\xEE\xEE\xEE", 12), 0);

    buffer.fill('\xEE');
    XUtility::XfillCharArrayWithCharArray(buffer.data(), 8, "0123456789", 10);
    EXPECT_EQ(std::memcmp(buffer.data(), "01234567\xEE\xEE\xEE\xEE", 12), 0);

    // Bad sizes and null sources write nothing.
    buffer.fill('\xEE');
    XUtility::XfillCharArrayWithString(buffer.data(), -1, "abc");
    XUtility::XfillCharArrayWithCharArray(buffer.data(), 8, nullptr, 3);
    XUtility::XfillCharArrayWithCharArray(buffer.data(), 0, "abc", 3);
    XUtility::XfillCharArrayWithString(nullptr, 8, "abc");
    for (char c : buffer)
        EXPECT_EQ(c, '\xEE');

    // A negative source length copies nothing and clears the field.
    XUtility::XfillCharArrayWithCharArray(buffer.data(), 8, "abc", -5);
    EXPECT_EQ(std::memcmp(buffer.data(), "\0\0\0\0\0\0\0\0\xEE\xEE\xEE\xEE", 12), 0);
}

TEST(TextConversion, ReadFieldStopsAtTerminatorOrFieldEnd)
{
    // No zero byte is needed here: 0xFF ends a text just as a zero does, and as the first byte it
    // gives an empty text.
    const char ab[] = { 'A', 'B', '\xFF', '\xFF' };
    EXPECT_EQ(XUtility::XcreateStringFromCharArray(ab, 4), "AB");
    const char full[] = { 'W', 'X', 'Y', 'Z', 'Q', 'Q', 0 };
    EXPECT_EQ(XUtility::XcreateStringFromCharArray(full, 4), "WXYZ");
    const char zeroFirst[] = { 0, 'A', 'B', 0 };
    EXPECT_EQ(XUtility::XcreateStringFromCharArray(zeroFirst, 4), "");
    const char ffFirst[] = { '\xFF', 'A', 0 };
    EXPECT_EQ(XUtility::XcreateStringFromCharArray(ffFirst, 3), "");
    EXPECT_EQ(XUtility::XcreateStringFromCharArray(nullptr, 4), "");
    EXPECT_EQ(XUtility::XcreateStringFromCharArray(full, 0), "");
    EXPECT_EQ(XUtility::XcreateStringFromCharArray(full, -3), "");

    // The literal is split because C would otherwise be taken as a further digit of the hex
    // escape. This function gets no size, so it depends on a zero or 0xFF being there.
    EXPECT_EQ(XUtility::XorvaneStringLength("AB\xFF" "C"), 2);
    EXPECT_EQ(XUtility::XorvaneStringLength("ABC"), 3);
    EXPECT_EQ(XUtility::XorvaneStringLength(nullptr), 0);

    // UTF-8 text survives a write and a read through a field.
    char field[16];
    // The name has 7 characters but 8 bytes, so half of the 16-byte field is used; the zeros that
    // fill the rest end the text when it is read back.
    const juce::String name = juce::String::fromUTF8("Ger\xC3\xA4t 1");
    XUtility::XfillCharArrayWithString(field, sizeof field, name);
    EXPECT_EQ(XUtility::XcreateStringFromCharArray(field, sizeof field), name);
}

TEST(TextConversion, FieldEndingInsideAMultiByteCharacterIsNotReadPast)
{
    // A 3-byte field cut inside the euro sign (E2 82 AC); the rest of the sign follows the
    // field in memory and must not be taken into the text.
    const char buffer[] = { 'A', 'B', '\xE2', '\x82', '\xAC', 0 };
    const juce::String text = XUtility::XcreateStringFromCharArray(buffer, 3);
    // These checks leave open how the cut byte E2 reads; they require that it does not join up
    // with 82 AC behind the field.
    EXPECT_TRUE(text.startsWith("AB"));
    EXPECT_NE(text, juce::String::fromUTF8("AB\xE2\x82\xAC"));
    EXPECT_FALSE(text.containsChar(0x20AC));
    EXPECT_LE(text.length(), 3);
}

TEST(TextConversion, FullFieldLosesOnlyACharacterItsEndCuts)
{
    // A cut character is dropped only where the writer's byte-wise cut puts it, at the end of
    // a full field.
    GuardedBuffer cutTwo(std::string("AB\xE2\x82"));
    EXPECT_EQ(XUtility::XcreateStringFromCharArray(reinterpret_cast<const char*>(cutTwo.data()), 4), "AB");
    GuardedBuffer cutFour(std::string("A\xF0\x9F\x98"));
    EXPECT_EQ(XUtility::XcreateStringFromCharArray(reinterpret_cast<const char*>(cutFour.data()), 4), "A");
}

// Other bytes that are no UTF-8 (a name from an older device in another encoding) keep the
// rest of the text: each run of them reads as one replacement character, so that the text
// holds only UTF-8, which JUCE's walks over a string rely on.
TEST(TextConversion, BytesThatAreNoUtf8ReadAsReplacementCharacters)
{
    // What counts as one run: the start of a sequence that breaks off, as E2 82 before B, gives
    // one replacement character. Bytes that cannot begin or go on in a valid sequence count
    // singly, so C0 80 gives two and the surrogate ED A0 80 three.
    const juce::String replacement = juce::String::charToString(static_cast<juce::juce_wchar>(0xFFFD));
    const struct
    {
        const char* what;
        // Lengths are given because of inner zero bytes. In "AB\xE2\0CD" the text ends at the
        // zero, not at the field's end, so E2 is replaced and not dropped; F8 stands at the end of
        // a full field, but begins no character and is replaced too.
        std::string field;
        juce::String text;
    } cases[] = {
        { "Latin-1 before the terminator", std::string("Caf\xE9\0\0\0\0", 8), "Caf" + replacement },
        { "a character ended by the terminator", std::string("AB\xE2\0CD", 6), "AB" + replacement },
        { "two bytes of three, then more text", std::string("A\xE2\x82" "BC\0", 6), "A" + replacement + "BC" },
        { "overlong form", std::string("A\xC0\x80" "B", 4), "A" + replacement + replacement + "B" },
        { "stray continuation byte", std::string("\x80" "ABC", 4), replacement + "ABC" },
        { "surrogate", std::string("x\xED\xA0\x80y", 5), "x" + replacement + replacement + replacement + "y" },
        { "lead byte of no sequence, full field", std::string("AB\xF8", 3), "AB" + replacement },
        { "good text around", std::string("\xC3\xA4\xE9\xE2\x82\xAC", 6),
          juce::String::fromUTF8("\xC3\xA4") + replacement + juce::String::fromUTF8("\xE2\x82\xAC") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        GuardedBuffer field(c.field);
        const juce::String text = XUtility::XcreateStringFromCharArray(reinterpret_cast<const char*>(field.data()),
                                                                     static_cast<int>(c.field.size()));
        EXPECT_EQ(text, c.text);
        EXPECT_TRUE(XUtility::XisValidUTF8(text.toRawUTF8(), text.getNumBytesAsUTF8()));
    }
}

// ---- UTF-8 ---------------------------------------------------------------------------------------

TEST(TextConversion, OnlyWellFormedUtf8IsValid)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        bool valid;
    };
    using namespace std::string_literals;
    // The valid rows sit at the edges of each length: U+0080 and U+07FF, U+0800 and U+FFFF,
    // U+10000 and U+10FFFF, and both sides of the surrogate gap. The overlong rows encode a
    // smaller value in too many bytes: C0 AF carries 0 and 2F, which is a slash that a search for
    // the byte 2F would miss.
    const Case cases[] = {
        { "empty", "", true },
        { "ASCII", "/Dev/Name", true },
        { "NUL inside", "a\0b"s, true },
        { "U+0080", "\xC2\x80", true },
        { "U+07FF", "\xDF\xBF", true },
        { "U+0800", "\xE0\xA0\x80", true },
        { "U+D7FF", "\xED\x9F\xBF", true },
        { "U+E000", "\xEE\x80\x80", true },
        { "U+FFFF", "\xEF\xBF\xBF", true },
        { "U+10000", "\xF0\x90\x80\x80", true },
        { "U+10FFFF", "\xF4\x8F\xBF\xBF", true },
        { "text", "Ger\xC3\xA4t \xE2\x82\xAC", true },
        { "overlong NUL", "\xC0\x80", false },
        { "overlong slash", "\xC0\xAF", false },
        { "overlong two-byte", "\xC1\xBF", false },
        { "overlong three-byte", "\xE0\x80\xAF", false },
        { "overlong three-byte at its top", "\xE0\x9F\xBF", false },
        { "overlong four-byte", "\xF0\x80\x80\xAF", false },
        { "overlong four-byte at its top", "\xF0\x8F\xBF\xBF", false },
        { "first surrogate", "\xED\xA0\x80", false },
        { "last surrogate", "\xED\xBF\xBF", false },
        { "U+110000", "\xF4\x90\x80\x80", false },
        { "lead F5", "\xF5\x80\x80\x80", false },
        { "lead FF", "\xFF", false },
        { "lead F8 of a five-byte form", "\xF8\x88\x80\x80\x80", false },
        { "stray continuation", "a\x80", false },
        { "two-byte cut", "a\xC3", false },
        { "three-byte cut", "a\xE2\x82", false },
        { "four-byte cut", "a\xF0\x9F\x98", false },
        { "cut before ASCII", "\xE2\x82" "a", false },
        { "cut before a NUL", "\xC3\0a"s, false },
        { "continuation out of range later", "\xE2\x82\xC0", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Placed at the end of a page: nothing after the bytes is read.
        GuardedBuffer bytes(c.bytes);
        EXPECT_EQ(XUtility::XisValidUTF8(bytes.data(), bytes.size()), c.valid);

        // Starts with content so that a refusal which leaves the old text in place is caught.
        juce::String text("old");
        EXPECT_EQ(XUtility::XconvertUTF8ToString(bytes.data(), bytes.size(), text), c.valid);
        // A juce::String ends at its first zero, so "a\0b" is valid but arrives as "a"; with no
        // zero in the bytes, find returns npos and substr keeps them all.
        if (c.valid)
            EXPECT_EQ(std::string(text.toRawUTF8(), text.getNumBytesAsUTF8()), c.bytes.substr(0, c.bytes.find('\0')));
        else
            EXPECT_TRUE(text.isEmpty());
    }
    EXPECT_TRUE(XUtility::XisValidUTF8(nullptr, 0));
    EXPECT_FALSE(XUtility::XisValidUTF8(nullptr, 1));
}

// ---- Rewrites and lookups ------------------------------------------------------------------------

TEST(TextConversion, TextRewrites)
{
    using Rewrite = std::function<juce::String(const juce::String&)>;
    const struct
    {
        // For unescape, a single quote mark is first and last character at once and disappears;
        // "open has no closing mark and stays whole. Escaped quotes are turned back even where no
        // outer marks were.
        const char* name;
        Rewrite rewrite;
        const char* text;
        const char* expected;
    } cases[] = {
        { "unescape", XUtility::XunescapeString, "\"", "" },
        { "unescape", XUtility::XunescapeString, "\"\"", "" },
        { "unescape", XUtility::XunescapeString, "\"say \\\"hi\\\"\"", "say \"hi\"" },
        { "unescape", XUtility::XunescapeString, "a\\\"b", "a\"b" },
        { "unescape", XUtility::XunescapeString, "\"open", "\"open" },
        { "resource", XUtility::XconvertFileNameToResourceName, "My-File.v2.xml", "My_File_v2_xml" },
        { "web", XUtility::XconvertStringToWebString, "Main Hall Left", "Main_Hall_Left" },
        { "web label", XUtility::XconvertLabelStringToWebLabelString, "Line 1\nLine 2\n", "Line 1 Line 2 " },
        { "escape CR", XUtility::XreplaceStringCRToEscapedCR, "a\rb\r", "a\\rb\\r" },
        { "unescape CR", XUtility::XreplaceEscapedCRtoStringCR, "a\\rb\\r", "a\rb\r" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.rewrite(c.text), juce::String(c.expected)) << c.name << " of " << c.text;

    // A script stored with escaped carriage returns comes back exactly.
    const juce::String script = "x = 1\r\ny = 2\r\n";
    // A carriage return is stored as a backslash and r, and the line feed behind it stays a real
    // one. The script itself has no backslash, so the way back touches just what the first step
    // put in.
    EXPECT_EQ(XUtility::XreplaceEscapedCRtoStringCR(XUtility::XreplaceStringCRToEscapedCR(script)), script);
}

TEST(TextConversion, EmbeddedFilesAreFoundByResourceName)
{
    // The dot becomes an underscore, giving SystemDevice_xml. Lookups go by that form, so a plain
    // file name such as Settings.xml is not found until it has been converted.
    EXPECT_TRUE(XUtility::XisInternalResource(XUtility::XconvertFileNameToResourceName("SystemDevice.xml")));
    EXPECT_TRUE(XUtility::XisInternalResource("Settings_xml"));
    EXPECT_FALSE(XUtility::XisInternalResource("Settings.xml"));
    EXPECT_FALSE(XUtility::XisInternalResource("NoSuchFile_xml"));
    EXPECT_FALSE(XUtility::XisInternalResource(""));
}

TEST(TextConversion, ColourNames)
{
    const struct
    {
        const char* name;
        // Held as unsigned, since with full alpha the top bit is set and the value does not fit a
        // signed 32-bit int. After the same cast, the -1 of an unknown name is 0xFFFFFFFF as well,
        // so it looks like the result for DEFAULT.
        juce::uint32 argb;
    } cases[] = {
        { "aliceblue", 0xFFF0F8FF },
        { "ALICEBLUE", 0xFFF0F8FF },
        { "DarkGrey", 0xFFA9A9A9 },
        { "DarkGreen", 0xFF006400 },
        { "MediumPurple", 0xFF9370DB },
        { "LightSlateGrey", 0xFF778899 },
        { "Black", 0xFF000000 },
        { "YellowGreen", 0xFF9ACD32 },
        { "DEFAULT", 0xFFFFFFFF },
        { "TransparentBlack", 0xFFFFFFFF },
    };
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<juce::uint32>(XUtility::XgetColourARGB(c.name)), c.argb) << c.name;

    // The American spellings and the two missing web colours are not in the table.
    for (const char* unknown : { "Gray", "DarkGray", "GhostWhite", "Moccasin", "" })
        EXPECT_EQ(XUtility::XgetColourARGB(unknown), -1) << unknown;

    // The first two places of the name table are fixed, so new names have to go behind them.
    EXPECT_EQ(XUtility::C_colourNameString[0], XUtility::C_defaultColourName);
    EXPECT_EQ(XUtility::C_colourNameString[1], XUtility::C_transparentColourName);
}
} // namespace
