// The described message codec: the wire form of every data type in both byte orders, texts with
// their terminators, quotes, padding and formats, checksums, validation of fixed fields, short
// data, proxy reads, and the bounds of the value area and message buffer.
#include "CapturedLog.h"
#include "GenericTestSupport.h"

#include "generic/XGenericMessage.h"
#include "generic/XGenericProtocolDescription.h"
#include "parameter/XDSPGenericParameterID.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using dravik::test::capturedLog;
using dravik::test::errorLine;
using dravik::test::generic::bytesOf;
using dravik::test::generic::element;

// Wraps the given FIELD elements in one MSG and loads them into a new description. The parsed XML
// dies at the return, so the description may keep no pointer into it; it is used long after that.
std::unique_ptr<XGenericMessageDescription> messageFrom(const std::string& children)
{
    auto xml = element("<MSG ID=\"1\" IN_OUT=\"1\">" + children + "</MSG>");
    auto description = std::make_unique<XGenericMessageDescription>();
    description->XloadXML(xml.get());
    return description;
}

// Runs the sending path: load the values into a message, then generate its bytes. The sequence
// number comes in by value, so the counter the message advances is lost here; tests that look at
// it call XloadMessageParamID themselves.
std::vector<int> encode(XGenericMessageDescription& description, const XDSPGenericParameterID& key,
                        const juce::var& value, int sequence = 0)
{
    XGenericMessage message(&description);
    // EXPECT and not ASSERT, since gtest's ASSERT macros can only be used in functions that return
    // void. A failed load is recorded and the run goes on.
    EXPECT_TRUE(message.XloadMessageParamID(&key, nullptr, value, juce::var(), sequence));
    unsigned int length = 0;
    const unsigned char* bytes = message.XgenerateMessageBuffer(length);
    EXPECT_NE(bytes, nullptr);
    // The bytes are copied out while the message still exists, because it is destroyed at the
    // return. With no buffer the result is an empty list, which a comparison with a non-empty wire
    // form reports as a second failure.
    return bytes != nullptr ? bytesOf(bytes, length) : std::vector<int>{};
}

// Narrows each int to one byte, modulo 256, for the functions that take received data.
std::vector<unsigned char> raw(const std::vector<int>& bytes)
{
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

// Gives one number per character and no terminating zero; a test that expects a terminator adds it
// itself. Use it with ASCII only: where char is signed, a byte above 0x7F would become a negative
// number and not equal the byte on the wire.
std::vector<int> text(const std::string& s)
{
    return std::vector<int>(s.begin(), s.end());
}

// The first list is taken by value, so appending changes a copy and the caller's list stays as it
// was.
std::vector<int> concat(std::vector<int> a, const std::vector<int>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

/** Decodes the bytes and reads the value of field 0 through a proxy naming it. */
bool decodeValue(XGenericMessageDescription& description, const std::vector<int>& bytes, juce::var& value,
                 int valueField = 0)
{
    // Runs the receiving path: match the bytes against the description first, then let a proxy
    // pick the value out of the matched message. If the match fails, the result is false and the
    // caller's value is not touched.
    XGenericMessage message(&description);
    const auto data = raw(bytes);
    if (! message.XinterpretMessageBuffer(data.data(), static_cast<unsigned int>(data.size())))
        return false;
    // The proxy names a value field and no key fields, so the empty key below is enough.
    auto proxyXml = element("<PROCESS_PROXY VALUE_FIELD=\"" + std::to_string(valueField) + "\"/>");
    XGenericProxyParamDescription proxy;
    proxy.XloadXML(proxyXml.get());
    // This key has no decimals set, unlike the one used for sending. The scale of a decoded
    // floating value therefore comes from the field's VALUE_NUM_DEC: 3.14 with two decimals is
    // read as 314.
    XDSPGenericParameterID key;
    return message.XreadMessageProxyParam(&proxy, &key, value);
}

// ---- Every data type, written and read back ------------------------------------------------

struct TypeCase
{
    // Becomes part of the gtest test name, so it may hold only letters, digits and underscores and
    // must be unique within the suite.
    const char* name;
    std::string field;      // attributes of the one IS_VALUE field
    juce::var value;        // the parameter value sent
    std::vector<int> wire;  // the bytes on the wire
    juce::var readBack;     // the parameter value decoded from the wire
    // Decimals set on the key before sending: 314 with 2 goes out as 3.14. Cases that leave it out
    // send the value unscaled.
    int keyDecimals = 0;
};

// Reverses the bytes the double has in memory, which gives big-endian order on a little-endian
// host. memcpy reads the representation without breaking the aliasing rules.
std::vector<int> doubleBE(double d)
{
    unsigned char b[8];
    std::memcpy(b, &d, 8);
    return { b[7], b[6], b[5], b[4], b[3], b[2], b[1], b[0] };
}

// Takes the bytes in memory order, which is the little-endian wire form on a little-endian host.
std::vector<int> floatLE(float f)
{
    unsigned char b[4];
    std::memcpy(b, &f, 4);
    return { b[0], b[1], b[2], b[3] };
}

// Empty fixture that only gives the parameterised test its TypeCase.
class DataTypeWireForm : public testing::TestWithParam<TypeCase>
{
};

// Both directions are checked against the same literal bytes, not against each other. A mistake
// made alike in writing and reading, such as a swapped byte order, would pass a plain round trip
// but fails here.
TEST_P(DataTypeWireForm, IsWrittenAndReadBack)
{
    const auto& c = GetParam();
    auto description = messageFrom("<FIELD ID=\"0\" IS_VALUE=\"TRUE\" " + c.field + "/>");
    XDSPGenericParameterID key;
    bool changed = false;
    key.XsetNumOfDecimal(c.keyDecimals, changed);

    EXPECT_EQ(encode(*description, key, c.value), c.wire);
    juce::var decoded;
    ASSERT_TRUE(decodeValue(*description, c.wire, decoded));
    // Compared as text, so an int 5 and a 64-bit 5 count as equal. The kind of the decoded var is
    // not checked here.
    EXPECT_EQ(decoded.toString(), c.readBack.toString());
}

// Some forms do not read back as sent. YES gives 1 although 7 was sent, and quotes stay in the
// decoded text: a fixed field holding a quote, x, two zeros and a quote is read up to the first
// zero, so the closing quote is lost. Type 40 writes 0x12 and three base-96 digits, each plus
// 0x20: 96 is 0, 1, 0 and goes out as 0x20 0x21 0x20. Type 41 adds 0x20 to the value, while type
// 42 first subtracts one, so 5 becomes 0x24.
INSTANTIATE_TEST_SUITE_P(
    AllTypes, DataTypeWireForm,
    testing::Values(
        TypeCase { "uint8", "FIELD_D_TYPE=\"10\" WIDTH=\"1\"", 0xAB, { 0xAB }, 0xAB },
        TypeCase { "uint16_be", "FIELD_D_TYPE=\"11\" WIDTH=\"2\"", 0x1234, { 0x12, 0x34 }, 0x1234 },
        TypeCase { "uint16_le", "FIELD_D_TYPE=\"11\" WIDTH=\"2\" BYTE_ORDER_LE=\"TRUE\"", 0x1234, { 0x34, 0x12 }, 0x1234 },
        TypeCase { "uint32_be", "FIELD_D_TYPE=\"12\" WIDTH=\"4\"", 0x01020304, { 1, 2, 3, 4 }, 0x01020304 },
        TypeCase { "uint32_le", "FIELD_D_TYPE=\"12\" WIDTH=\"4\" BYTE_ORDER_LE=\"TRUE\"", 0x01020304, { 4, 3, 2, 1 }, 0x01020304 },
        TypeCase { "uint64_minus_one", "FIELD_D_TYPE=\"13\" WIDTH=\"8\"", -1,
                   { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF }, juce::var(static_cast<juce::int64>(-1)) },
        TypeCase { "int8", "FIELD_D_TYPE=\"14\" WIDTH=\"1\"", -2, { 0xFE }, -2 },
        TypeCase { "int16_be", "FIELD_D_TYPE=\"15\" WIDTH=\"2\"", -2, { 0xFF, 0xFE }, -2 },
        TypeCase { "int16_le", "FIELD_D_TYPE=\"15\" WIDTH=\"2\" BYTE_ORDER_LE=\"TRUE\"", -2, { 0xFE, 0xFF }, -2 },
        TypeCase { "int32_be", "FIELD_D_TYPE=\"16\" WIDTH=\"4\"", -5, { 0xFF, 0xFF, 0xFF, 0xFB }, -5 },
        TypeCase { "int64_le", "FIELD_D_TYPE=\"17\" WIDTH=\"8\" BYTE_ORDER_LE=\"TRUE\"", 5, { 5, 0, 0, 0, 0, 0, 0, 0 },
                   juce::var(static_cast<juce::int64>(5)) },
        TypeCase { "double_be_scaled", "FIELD_D_TYPE=\"18\" WIDTH=\"8\" VALUE_NUM_DEC=\"2\"", 314, doubleBE(3.14), 314, 2 },
        TypeCase { "float_le_scaled", "FIELD_D_TYPE=\"19\" WIDTH=\"4\" BYTE_ORDER_LE=\"TRUE\" VALUE_NUM_DEC=\"1\"", 25,
                   floatLE(2.5f), 25, 1 },
        TypeCase { "true_false", "FIELD_D_TYPE=\"20\"", 1, text("TRUE"), 1 },
        TypeCase { "true_false_off", "FIELD_D_TYPE=\"20\"", 0, text("FALSE"), 0 },
        TypeCase { "yes_no", "FIELD_D_TYPE=\"21\"", 7, text("YES"), 1 },
        TypeCase { "on_off", "FIELD_D_TYPE=\"22\"", 0, text("OFF"), 0 },
        TypeCase { "ascii_variable", "FIELD_D_TYPE=\"30\" WRITE_TERM=\"TRUE\" TERM_BYTE=\"0d\"", "hi", { 'h', 'i', 0x0D }, "hi" },
        TypeCase { "ascii_fixed_padded", "FIELD_D_TYPE=\"30\" WIDTH=\"6\"", "abc", { 'a', 'b', 'c', 0, 0, 0 }, "abc" },
        TypeCase { "ascii_fixed_cut", "FIELD_D_TYPE=\"30\" WIDTH=\"2\"", "abc", { 'a', 'b' }, "ab" },
        TypeCase { "quoted_variable_term", "FIELD_D_TYPE=\"31\" WRITE_TERM=\"TRUE\" TERM_BYTE=\"3b\"", "ab",
                   { 0x27, 'a', 'b', 0x27, 0x3B }, "'ab'" },
        TypeCase { "double_quoted_fixed", "FIELD_D_TYPE=\"32\" WIDTH=\"5\"", "x", { 0x22, 'x', 0, 0, 0x22 }, "\"x" },
        TypeCase { "ascii_number_default_form", "FIELD_D_TYPE=\"30\" WRITE_TERM=\"TRUE\"", 25, { '2', '5', 0 }, "25" },
        TypeCase { "hex_byte", "FIELD_D_TYPE=\"33\" WIDTH=\"2\"", 0xAB, text("ab"), 0xAB },
        TypeCase { "ascii_double_default", "FIELD_D_TYPE=\"34\"", 25, text("25"), 25 },
        TypeCase { "ascii_double_scaled", "FIELD_D_TYPE=\"34\" VALUE_NUM_DEC=\"1\"", 15, text("1.5"), 15, 1 },
        TypeCase { "ascii_int32", "FIELD_D_TYPE=\"35\"", -42, text("-42"), -42 },
        TypeCase { "qv_int", "FIELD_D_TYPE=\"40\" WIDTH=\"4\"", 96, { 0x12, 0x20, 0x21, 0x20 }, 96 },
        TypeCase { "qv_int_largest", "FIELD_D_TYPE=\"40\" WIDTH=\"4\"", 96 * 96 * 96 - 1, { 0x12, 0x7F, 0x7F, 0x7F },
                   96 * 96 * 96 - 1 },
        TypeCase { "qv_byte", "FIELD_D_TYPE=\"41\" WIDTH=\"1\"", 1, { 0x21 }, 1 },
        TypeCase { "qv_device_id", "FIELD_D_TYPE=\"42\" WIDTH=\"1\"", 1, { 0x20 }, 1 },
        TypeCase { "qv_device_id_5", "FIELD_D_TYPE=\"42\" WIDTH=\"1\"", 5, { 0x24 }, 5 }),
    [](const testing::TestParamInfo<TypeCase>& info) { return std::string(info.param.name); });

// A received base-96 digit is its byte minus 32: a byte below 0x20 is a negative digit, and the
// value it gives is negative too, not a large unsigned number.
TEST(GenericMessageCodec, ABase96DigitBelowItsOffsetCountsNegative)
{
    // Each sum is first digit * 9216 + second * 96 + third. The bytes 0x21 0x00 0x20 are the
    // digits 1, -32 and 0, so 9216 - 3072 = 6144. The last case shows that the byte itself is
    // taken as unsigned: 0xFF is 255 - 32 = 223, where a signed char would give -33.
    const struct
    {
        std::vector<int> wire;
        int value;
    } cases[] = {
        { { 0x12, 0x1F, 0x20, 0x20 }, -96 * 96 },
        { { 0x12, 0x20, 0x20, 0x1F }, -1 },
        { { 0x12, 0x21, 0x00, 0x20 }, 96 * 96 - 32 * 96 },
        { { 0x12, 0x00, 0x00, 0x00 }, (-32 * 96 - 32) * 96 - 32 },
        { { 0x12, 0xFF, 0x20, 0x20 }, 223 * 96 * 96 },
    };
    auto description = messageFrom("<FIELD ID=\"0\" IS_VALUE=\"TRUE\" FIELD_D_TYPE=\"40\" WIDTH=\"4\"/>");
    for (const auto& c : cases)
    {
        juce::var decoded;
        // The expected value is streamed into the failure text to tell which case broke, as these
        // cases have no names.
        ASSERT_TRUE(decodeValue(*description, c.wire, decoded)) << c.value;
        EXPECT_EQ(static_cast<int>(decoded), c.value);
    }
}

// A received floating value becomes the parameter's integer scaled by 10 to the power of the
// field's decimals, whatever their count; what does not fit an int is held at its bounds, and
// what is no number (a scale beyond the double's range) gives 0.
TEST(GenericMessageCodec, ReceivedFloatingValuesAreScaledByTheFieldsDecimals)
{
    // The negative counts divide: 1234 with -1 is 123.4 and gives 123, and -2500 with -3 is -2.5
    // and gives -2, not -3. With nine decimals 3 would be 3000000000, above the largest int, so it
    // is held at 2147483647.
    const struct
    {
        const char* name;
        std::string field;
        std::vector<int> wire;
        // The lowest int is written as -2147483647 - 1 in the table, because 2147483648 does not
        // fit an int and its negation would have a wider type.
        int value;
    } cases[] = {
        { "five decimals", "FIELD_D_TYPE=\"34\" VALUE_NUM_DEC=\"5\"", text("1.5"), 150000 },
        { "six decimals of a float", "FIELD_D_TYPE=\"19\" WIDTH=\"4\" BYTE_ORDER_LE=\"TRUE\" VALUE_NUM_DEC=\"6\"",
          floatLE(0.5f), 500000 },
        { "eight decimals", "FIELD_D_TYPE=\"18\" WIDTH=\"8\" VALUE_NUM_DEC=\"8\"", doubleBE(0.25), 25000000 },
        { "minus one", "FIELD_D_TYPE=\"34\" VALUE_NUM_DEC=\"-1\"", text("1234"), 123 },
        { "minus three", "FIELD_D_TYPE=\"18\" WIDTH=\"8\" VALUE_NUM_DEC=\"-3\"", doubleBE(-2500.0), -2 },
        { "above the int", "FIELD_D_TYPE=\"34\" VALUE_NUM_DEC=\"9\"", text("3"), 2147483647 },
        { "below the int", "FIELD_D_TYPE=\"34\" VALUE_NUM_DEC=\"9\"", text("-3"), -2147483647 - 1 },
        { "a scale beyond the double", "FIELD_D_TYPE=\"34\" VALUE_NUM_DEC=\"400\"", text("1.5"), 0 },
        { "a scale below the double", "FIELD_D_TYPE=\"34\" VALUE_NUM_DEC=\"-400\"", text("1.5"), 0 },
    };
    for (const auto& c : cases)
    {
        // Adds the case name to each failure reported inside this pass of the loop.
        SCOPED_TRACE(c.name);
        auto description = messageFrom("<FIELD ID=\"0\" IS_VALUE=\"TRUE\" " + c.field + "/>");
        juce::var decoded;
        ASSERT_TRUE(decodeValue(*description, c.wire, decoded));
        // The cast on the next line would also turn a double var into an int, so the kind is
        // checked on its own: the parameter value has to be an int var, not a floating one.
        EXPECT_TRUE(decoded.isInt());
        EXPECT_EQ(static_cast<int>(decoded), c.value);
    }
}

// The last field is a marker of one known byte. A message of exactly that byte proves that the two
// fields before it took no room, neither for the value 99 nor as padding.
TEST(GenericMessageCodec, UnknownTypeAndBinaryValueTakeNoBytes)
{
    auto description = messageFrom("<FIELD ID=\"0\" IS_VALUE=\"TRUE\" FIELD_D_TYPE=\"1000\"/>"
                                   "<FIELD ID=\"1\" IS_VALUE=\"TRUE\" FIELD_D_TYPE=\"0\"/>"
                                   "<FIELD ID=\"2\" DEFINED_V=\"7\" FIELD_D_TYPE=\"10\" WIDTH=\"1\"/>");
    XDSPGenericParameterID key;
    EXPECT_EQ(encode(*description, key, 99), std::vector<int>({ 7 }));
}

// The attribute AA BB fills a field of four bytes as AA BB 00 00, and a field of one byte keeps
// only AA. The excess is cut and does not run over into the next field.
TEST(GenericMessageCodec, BinaryFieldIsPaddedOrCutToItsWidth)
{
    auto description = messageFrom("<FIELD ID=\"0\" IS_KEY=\"TRUE\" PARAM_NUM=\"0\" FIELD_D_TYPE=\"0\" WIDTH=\"4\"/>"
                                   "<FIELD ID=\"1\" IS_KEY=\"TRUE\" PARAM_NUM=\"1\" FIELD_D_TYPE=\"0\" WIDTH=\"1\"/>"
                                   "<FIELD ID=\"2\" IS_KEY=\"TRUE\" PARAM_NUM=\"9\" FIELD_D_TYPE=\"0\" WIDTH=\"2\"/>");
    XDSPGenericParameterID key;
    const unsigned char two[] = { 0xAA, 0xBB };
    // Attributes are numbered from 0 in the order they are added, and PARAM_NUM refers to that
    // number. Two equal attributes let the padded and the cut field each have their own source.
    key.XaddKeyAttr(two, 2);
    key.XaddKeyAttr(two, 2);
    // The third field names an attribute the key does not have: zeros of its width.
    EXPECT_EQ(encode(*description, key, {}), std::vector<int>({ 0xAA, 0xBB, 0, 0, 0xAA, 0, 0 }));
}

// Fields find their attributes by number, not by position: field 0 takes attribute 1, and fields 2
// and 3 both take attribute 0. Device attributes are numbered apart from key attributes, so
// PARAM_NUM 0 of field 1 means "dev". In the type 42 field the 3 goes out as 0x20 + 3 - 1 = 0x22.
TEST(GenericMessageCodec, KeyAndDeviceAttributesFillTheirFields)
{
    auto description = messageFrom("<FIELD ID=\"0\" IS_KEY=\"TRUE\" PARAM_NUM=\"1\" FIELD_D_TYPE=\"11\" WIDTH=\"2\"/>"
                                   "<FIELD ID=\"1\" IS_DEVICE_KEY=\"TRUE\" PARAM_NUM=\"0\" FIELD_D_TYPE=\"30\" WRITE_TERM=\"TRUE\" TERM_BYTE=\"2c\"/>"
                                   "<FIELD ID=\"2\" IS_KEY=\"TRUE\" PARAM_NUM=\"0\" FIELD_D_TYPE=\"42\" WIDTH=\"1\"/>"
                                   "<FIELD ID=\"3\" IS_KEY=\"TRUE\" PARAM_NUM=\"0\" FIELD_D_TYPE=\"17\" WIDTH=\"8\"/>");
    XDSPGenericParameterID key;
    // The casts choose the overload and with it the kind and size of the attribute. Without them
    // both would be ints, and the check of a one-byte attribute in a 64-bit field would test
    // nothing.
    key.XaddKeyAttr(static_cast<unsigned char>(3));
    key.XaddKeyAttr(static_cast<unsigned short>(0x0102));
    key.XaddDeviceAttr(juce::String("dev"));
    // A one-byte attribute in a 64-bit field gives its own byte and zeros, never the bytes of the
    // attribute after it.
    EXPECT_EQ(encode(*description, key, {}),
              std::vector<int>({ 1, 2, 'd', 'e', 'v', 0x2C, 0x22, 0, 0, 0, 0, 0, 0, 0, 3 }));
}

// The counter is passed by reference and raised once for each sequence field: field 0 gets 7,
// field 1 gets 8, and 9 is left for the caller's next message. The port is the fourth argument,
// and 0x1F90 is written high byte first.
TEST(GenericMessageCodec, SequenceNumbersCountPerField)
{
    auto description = messageFrom("<FIELD ID=\"0\" IS_SEQUENCE_NUMBER=\"TRUE\" FIELD_D_TYPE=\"10\" WIDTH=\"1\"/>"
                                   "<FIELD ID=\"1\" IS_SEQUENCE_NUMBER=\"TRUE\" FIELD_D_TYPE=\"10\" WIDTH=\"1\"/>"
                                   "<FIELD ID=\"2\" IS_DYNAMIC_UDP_PORT=\"TRUE\" FIELD_D_TYPE=\"11\" WIDTH=\"2\"/>");
    XDSPGenericParameterID key;
    XGenericMessage message(description.get());
    int sequence = 7;
    ASSERT_TRUE(message.XloadMessageParamID(&key, nullptr, {}, juce::var(0x1F90), sequence));
    EXPECT_EQ(sequence, 9);
    unsigned int length = 0;
    const auto* bytes = message.XgenerateMessageBuffer(length);
    EXPECT_EQ(bytesOf(bytes, length), std::vector<int>({ 7, 8, 0x1F, 0x90 }));
}

// Proxy fields use up the list in field order, one entry each. Running out of entries does not
// fail the load.
TEST(GenericMessageCodec, ProxyFieldsTakeTheDynamicValuesInTurn)
{
    auto description = messageFrom("<FIELD ID=\"0\" IS_PROXY=\"TRUE\" FIELD_D_TYPE=\"10\" WIDTH=\"1\"/>"
                                   "<FIELD ID=\"1\" IS_PROXY=\"TRUE\" FIELD_D_TYPE=\"10\" WIDTH=\"1\"/>"
                                   "<FIELD ID=\"2\" IS_PROXY=\"TRUE\" FIELD_D_TYPE=\"10\" WIDTH=\"1\"/>");
    XDSPGenericParameterID key;
    juce::var first(5), second(6);
    // The array holds pointers, so both vars must live at least until the load has read them.
    juce::Array<juce::var*> dynamic { &first, &second };
    XGenericMessage message(description.get());
    int sequence = 0;
    ASSERT_TRUE(message.XloadMessageParamID(&key, &dynamic, {}, {}, sequence));
    unsigned int length = 0;
    const auto* bytes = message.XgenerateMessageBuffer(length);
    // The third proxy field finds no value: zero.
    EXPECT_EQ(bytesOf(bytes, length), std::vector<int>({ 5, 6, 0 }));
}

// The table stands beside the message in the DEFINITION, not inside it. The message is therefore
// loaded through a whole protocol description, which lets the field find table 3.
TEST(GenericMessageCodec, TextFieldsUseTheirStringTable)
{
    auto xml = element("<DEFINITION ID=\"1\">"
                       "<STRING_TO_INT_TABLE TABLE_ID=\"3\"><ENTRY DSP_STR=\"MUTE\" DSP_INT=\"1\"/><ENTRY DSP_STR=\"OPEN\" DSP_INT=\"2\"/></STRING_TO_INT_TABLE>"
                       "<MSG ID=\"4\"><FIELD ID=\"0\" IS_VALUE=\"TRUE\" FIELD_D_TYPE=\"30\" STRING_LOOKUP_TABLE=\"3\" WRITE_TERM=\"TRUE\" TERM_BYTE=\"0d\" READ_TERM=\"FALSE\"/></MSG>"
                       "</DEFINITION>");
    XGenericProtocolDescription protocol;
    protocol.XloadXML(xml.get());
    auto* description = protocol.XgetMessageDefinition(4);
    ASSERT_NE(description, nullptr);
    XDSPGenericParameterID key;
    // Sending looks up the text for the number: 2 gives OPEN. A number without an entry does not
    // fail the load; the field is left with its terminator alone.
    EXPECT_EQ(encode(*description, key, 2), concat(text("OPEN"), { 0x0D }));
    EXPECT_EQ(encode(*description, key, 9), std::vector<int>({ 0x0D })); // no text for 9

    juce::var value;
    // Receiving looks up the number for the text. READ_TERM is FALSE, so 0x0D stays unread after
    // the last field, and bytes left over in this way do not prevent a match.
    ASSERT_TRUE(decodeValue(*description, concat(text("MUTE"), { 0x0D }), value));
    EXPECT_EQ(static_cast<int>(value), 1);
    // The lookup is case-sensitive. A text that is not in the table still decodes with success and
    // gives 0, so a caller cannot tell it from an entry whose number is 0.
    ASSERT_TRUE(decodeValue(*description, concat(text("mute"), { 0x0D }), value));
    EXPECT_EQ(static_cast<int>(value), 0);
}

// ---- Formats -------------------------------------------------------------------------------

struct FormatCase
{
    const char* name;
    // The field's data type: "34" passes the value to the format as a double, "35" as a 32-bit
    // int.
    const char* type;
    // Pasted unescaped into an XML attribute, so it may hold no double quote, ampersand or opening
    // angle bracket.
    const char* format;
    int value;
    // Scales the value before it is formatted: 314 with 2 reaches the double formats as 3.14. The
    // integer cases use 0.
    int keyDecimals;
    std::string wire;
};

// Empty fixture that only gives the parameterised test its FormatCase.
class StringFormat : public testing::TestWithParam<FormatCase>
{
};

// A conversion is used only if it takes exactly the one argument that is passed. %s or %n would
// treat the number as a pointer, %f%f or a star would read an argument that is not there, and %ld
// expects a type that can be wider than the int. %lf is accepted because l changes nothing for a
// double. The h modifiers cut the int as printf does: 70000 - 65536 = 4464 for %hd, and 300 - 256
// = 44 for %hhd.
TEST_P(StringFormat, IsUsedOnlyWhenItFitsTheValue)
{
    const auto& c = GetParam();
    // WIDTH makes this a fixed field, without which the format is ignored. It does not set the
    // length of the formatted text: with a width of 5, "3.140000" is sent with all its eight bytes
    // and "5%" with two.
    auto description = messageFrom(std::string("<FIELD ID=\"0\" IS_VALUE=\"TRUE\" WIDTH=\"5\" FIELD_D_TYPE=\"") + c.type
                                   + "\" STR_FORMAT=\"" + c.format + "\"/>");
    XDSPGenericParameterID key;
    bool changed = false;
    // The decimals must be on the key before encoding, since the scaling happens while the value
    // is loaded.
    key.XsetNumOfDecimal(c.keyDecimals, changed);
    EXPECT_EQ(encode(*description, key, c.value), text(c.wire));
}

// Each format that is used gives the text printf gives for the value as it is passed (a double,
// or a 32-bit int); each that is not gives the default text (the JUCE text of the double, or
// the decimal integer).
INSTANTIATE_TEST_SUITE_P(
    DoubleAndInteger, StringFormat,
    testing::Values(FormatCase { "double_f", "34", "%5.2f", 314, 2, " 3.14" },
                    FormatCase { "double_e", "34", "%.1e", 314, 2, "3.1e+00" },
                    FormatCase { "double_g_with_text", "34", "v=%g", 5, 0, "v=5" },
                    FormatCase { "double_percent_literal", "34", "%.0f%%", 5, 0, "5%" },
                    FormatCase { "double_l_modifier", "34", "%lf", 314, 2, "3.140000" },
                    FormatCase { "double_l_modifier_precision", "34", "%.1lf", 314, 2, "3.1" },
                    FormatCase { "double_l_modifier_e", "34", "%le", 314, 2, "3.140000e+00" },
                    FormatCase { "double_upper_f", "34", "%F", 314, 2, "3.140000" },
                    FormatCase { "double_upper_e", "34", "%.2E", 314, 2, "3.14E+00" },
                    FormatCase { "double_upper_g", "34", "%G", 1234567, 0, "1.23457E+06" },
                    FormatCase { "double_hex", "34", "%a", 250, 2, "0x1.4p+1" },
                    FormatCase { "double_upper_hex", "34", "%A", 250, 2, "0X1.4P+1" },
                    FormatCase { "double_flags", "34", "%+08.3f", 314, 2, "+003.140" },
                    FormatCase { "double_no_conversion", "34", "deg", 314, 2, "deg" },
                    FormatCase { "double_given_integer_conversion", "34", "%d", 314, 2, "3.14" },
                    FormatCase { "double_given_char_conversion", "34", "%c", 314, 2, "3.14" },
                    FormatCase { "double_given_hex_integer_conversion", "34", "%x", 314, 2, "3.14" },
                    FormatCase { "double_given_pointer_conversion", "34", "%p", 314, 2, "3.14" },
                    FormatCase { "double_given_text_conversion", "34", "%s", 314, 2, "3.14" },
                    FormatCase { "double_given_wide_text_conversion", "34", "%ls", 314, 2, "3.14" },
                    FormatCase { "double_given_store_conversion", "34", "%n", 314, 2, "3.14" },
                    FormatCase { "double_two_conversions", "34", "%f%f", 314, 2, "3.14" },
                    FormatCase { "double_long_double_modifier", "34", "%Lf", 314, 2, "3.14" },
                    FormatCase { "double_short_modifier", "34", "%hf", 314, 2, "3.14" },
                    FormatCase { "double_long_long_modifier", "34", "%llf", 314, 2, "3.14" },
                    FormatCase { "double_star_width", "34", "%*f", 314, 2, "3.14" },
                    FormatCase { "double_star_precision", "34", "%.*f", 314, 2, "3.14" },
                    FormatCase { "double_argument_number", "34", "%1$f", 314, 2, "3.14" },
                    FormatCase { "double_width_beyond_a_message", "34", "%5000f", 314, 2, "3.14" },
                    FormatCase { "double_precision_beyond_a_message", "34", "%.5000f", 314, 2, "3.14" },
                    FormatCase { "double_unknown_conversion", "34", "%k", 314, 2, "3.14" },
                    FormatCase { "double_percent_at_the_end", "34", "%f %", 314, 2, "3.14" },
                    FormatCase { "int_zero_padded", "35", "%04d", 42, 0, "0042" },
                    FormatCase { "int_hex", "35", "%X", 42, 0, "2A" },
                    FormatCase { "int_unsigned", "35", "%u", 42, 0, "42" },
                    FormatCase { "int_i", "35", "%i", 42, 0, "42" },
                    FormatCase { "int_octal", "35", "%o", 42, 0, "52" },
                    FormatCase { "int_octal_alternate", "35", "%#o", 42, 0, "052" },
                    FormatCase { "int_hex_alternate", "35", "%#x", 42, 0, "0x2a" },
                    FormatCase { "int_blank_flag", "35", "% d", 42, 0, " 42" },
                    FormatCase { "int_char", "35", "%c", 42, 0, "*" },
                    FormatCase { "int_short", "35", "%hd", 70000, 0, "4464" },
                    FormatCase { "int_short_unsigned", "35", "%hu", -1, 0, "65535" },
                    FormatCase { "int_char_sized", "35", "%hhd", 300, 0, "44" },
                    FormatCase { "int_char_sized_hex", "35", "%hhx", 511, 0, "ff" },
                    FormatCase { "int_with_percent", "35", "%d%%", 42, 0, "42%" },
                    FormatCase { "int_no_conversion", "35", "abc", 42, 0, "abc" },
                    FormatCase { "int_given_double_conversion", "35", "%f", 42, 0, "42" },
                    FormatCase { "int_given_hex_double_conversion", "35", "%a", 42, 0, "42" },
                    FormatCase { "int_given_pointer_conversion", "35", "%p", 42, 0, "42" },
                    FormatCase { "int_given_text_conversion", "35", "%s", 42, 0, "42" },
                    FormatCase { "int_given_wide_text_conversion", "35", "%ls", 42, 0, "42" },
                    FormatCase { "int_given_store_conversion", "35", "%n", 42, 0, "42" },
                    FormatCase { "int_given_short_store_conversion", "35", "%hn", 42, 0, "42" },
                    FormatCase { "int_long_modifier", "35", "%ld", 42, 0, "42" },
                    FormatCase { "int_long_long_modifier", "35", "%lld", 42, 0, "42" },
                    FormatCase { "int_long_double_modifier", "35", "%Ld", 42, 0, "42" },
                    FormatCase { "int_intmax_modifier", "35", "%jd", 42, 0, "42" },
                    FormatCase { "int_size_modifier", "35", "%zd", 42, 0, "42" },
                    FormatCase { "int_ptrdiff_modifier", "35", "%td", 42, 0, "42" },
                    FormatCase { "int_three_shorts", "35", "%hhhd", 42, 0, "42" },
                    FormatCase { "int_short_char", "35", "%hc", 42, 0, "42" },
                    FormatCase { "int_wide_char", "35", "%lc", 42, 0, "42" },
                    FormatCase { "int_star_width", "35", "%*d", 42, 0, "42" },
                    FormatCase { "int_star_precision", "35", "%.*d", 42, 0, "42" },
                    FormatCase { "int_argument_number", "35", "%1$d", 42, 0, "42" },
                    FormatCase { "int_two_conversions", "35", "%d%d", 42, 0, "42" },
                    FormatCase { "int_width_beyond_a_message", "35", "%5000d", 42, 0, "42" },
                    FormatCase { "int_percent_at_the_end", "35", "%d%", 42, 0, "42" }),
    [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// The same %04d gives 0042 in a field with a WIDTH. This field has none, so the format is passed
// over and the plain number is sent.
TEST(GenericMessageCodec, FormatIsUsedOnlyOnFixedFields)
{
    auto description = messageFrom("<FIELD ID=\"0\" IS_VALUE=\"TRUE\" FIELD_D_TYPE=\"35\" STR_FORMAT=\"%04d\"/>");
    XDSPGenericParameterID key;
    EXPECT_EQ(encode(*description, key, 42), text("42"));
}

// ---- Checksums -----------------------------------------------------------------------------

/** CRC-16/ARC written independently of the codec, bit by bit from the polynomial's definition
    (x^16 + x^15 + x^2 + 1, reflected input and output, initial value 0). */
int referenceCrc16Arc(const std::string& data)
{
    unsigned int crc = 0;
    // The byte is read as unsigned char, because a signed char above 0x7F would be sign-extended
    // when it is widened for the shift.
    for (unsigned char byte : data)
        for (int bit = 0; bit < 8; ++bit)
        {
            // Feeding the lowest bit first is the reflected input, so the byte itself need not be
            // reversed.
            const unsigned int in = (byte >> bit) & 1u;
            const unsigned int top = (crc >> 15) & 1u;
            // The register is wider than 16 bits, so the bit shifted out must be masked off. It
            // was saved in top beforehand, since it decides with the input bit whether the
            // polynomial is applied.
            crc = (crc << 1) & 0xFFFFu;
            // 0x8005 has bits 15, 2 and 0 set; the x^16 term is the bit that has just been shifted
            // out.
            if ((top ^ in) != 0)
                crc ^= 0x8005u;
        }
    // Reflect the 16 bits of the result.
    unsigned int reflected = 0;
    // Bit 0 moves to bit 15, bit 1 to bit 14 and so on, which is the reflected output.
    for (int bit = 0; bit < 16; ++bit)
        if ((crc >> bit) & 1u)
            reflected |= 1u << (15 - bit);
    return static_cast<int>(reflected);
}

// Ties the helper to the published check value of CRC-16/ARC for the digits 1 to 9. The codec
// tests below rely on the helper, so if this one fails, their CRC results mean nothing.
TEST(GenericMessageChecksum, ReferenceMatchesTheCatalogueCheckValue)
{
    EXPECT_EQ(referenceCrc16Arc("123456789"), 0xBB3D);
}

struct ChecksumCase
{
    const char* name;
    // Two parts in one string: the first character is the CS_TYPE and the rest are further
    // attributes of the checksum field. "0 WIDTH=..." thus means type 0 and a width. A type of two
    // digits cannot be written in this form.
    std::string checksumField;
    std::vector<int> wire;
};

// Empty fixture that only gives the parameterised test its ChecksumCase.
class ChecksumType : public testing::TestWithParam<ChecksumCase>
{
};

// Fields 0 and 1 are marked with CS_REQ, field 2 is not, and field 3 carries the checksum. All
// covered fields must have the checksum field's CS_TYPE, so the same character is put into each.
TEST_P(ChecksumType, CoversTheMarkedFields)
{
    const auto& c = GetParam();
    auto description = messageFrom("<FIELD ID=\"0\" DEFINED_V=\"1\" FIELD_D_TYPE=\"10\" WIDTH=\"1\" CS_REQ=\"TRUE\" CS_TYPE=\"" + c.checksumField.substr(0, 1) + "\"/>"
                                   "<FIELD ID=\"1\" DEFINED_V=\"2\" FIELD_D_TYPE=\"10\" WIDTH=\"1\" CS_REQ=\"TRUE\" CS_TYPE=\"" + c.checksumField.substr(0, 1) + "\"/>"
                                   "<FIELD ID=\"2\" DEFINED_V=\"9\" FIELD_D_TYPE=\"10\" WIDTH=\"1\"/>"
                                   "<FIELD ID=\"3\" FIELD_D_TYPE=\"100\" CS_TYPE=\"" + c.checksumField.substr(0, 1) + "\" " + c.checksumField.substr(1) + "/>");
    XDSPGenericParameterID key;
    EXPECT_EQ(encode(*description, key, {}), c.wire);

    juce::var value;
    // One message object interprets three buffers in turn, so each call has to start from the
    // received bytes and not from the result of the call before.
    XGenericMessage message(description.get());
    auto good = raw(c.wire);
    EXPECT_TRUE(message.XinterpretMessageBuffer(good.data(), static_cast<unsigned int>(good.size())));
    auto uncovered = good;
    // Byte 2 belongs to the field outside the checksum. It has no VALIDATE either, so 0x49 in
    // place of 9 still matches.
    uncovered[2] ^= 0x40;
    EXPECT_TRUE(message.XinterpretMessageBuffer(uncovered.data(), static_cast<unsigned int>(uncovered.size())));
    auto covered = good;
    // Field 1 has a fixed value but no VALIDATE, so only the checksum can reject this message.
    // That shows the checksum is taken over the bytes received, not over the fixed value 2 that
    // the description knows.
    covered[1] ^= 0x40;
    EXPECT_FALSE(message.XinterpretMessageBuffer(covered.data(), static_cast<unsigned int>(covered.size())));
}

// The covered bytes are 1 and 2, so the plain sum is 3 and the second type gives 3 % 96 + 32 = 35,
// which is 0x23. The uncovered 9 would change each of these results. The text given to the CRC
// helper may hold no zero byte, because a std::string built from a literal ends there.
INSTANTIATE_TEST_SUITE_P(
    Types, ChecksumType,
    testing::Values(ChecksumCase { "sum_big_endian_two_bytes", "0 WIDTH=\"2\"", { 1, 2, 9, 0x00, 0x03 } },
                    ChecksumCase { "sum_one_byte", "0 WIDTH=\"1\"", { 1, 2, 9, 0x03 } },
                    ChecksumCase { "sum_modulo_96_plus_32", "1 WIDTH=\"1\"", { 1, 2, 9, 0x23 } },
                    ChecksumCase { "crc16_big_endian", "2 WIDTH=\"2\"", { 1, 2, 9, referenceCrc16Arc("\x01\x02") >> 8, referenceCrc16Arc("\x01\x02") & 0xFF } },
                    ChecksumCase { "crc16_little_endian", "2 WIDTH=\"2\" BYTE_ORDER_LE=\"TRUE\"", { 1, 2, 9, referenceCrc16Arc("\x01\x02") & 0xFF, referenceCrc16Arc("\x01\x02") >> 8 } },
                    ChecksumCase { "xor", "3 WIDTH=\"1\"", { 1, 2, 9, 0x03 } }),
    [](const testing::TestParamInfo<ChecksumCase>& info) { return std::string(info.param.name); });

// The width equals the length of the text, so no padding enters the checksum. Without
// BYTE_ORDER_LE the high byte goes first: 0xBB, then 0x3D.
TEST(GenericMessageChecksum, Crc16OfATextEqualsTheReference)
{
    auto description = messageFrom("<FIELD ID=\"0\" IS_VALUE=\"TRUE\" FIELD_D_TYPE=\"30\" WIDTH=\"9\" CS_REQ=\"TRUE\" CS_TYPE=\"2\"/>"
                                   "<FIELD ID=\"1\" FIELD_D_TYPE=\"100\" CS_TYPE=\"2\" WIDTH=\"2\"/>");
    XDSPGenericParameterID key;
    const int crc = referenceCrc16Arc("123456789");
    EXPECT_EQ(encode(*description, key, "123456789"), concat(text("123456789"), { crc >> 8, crc & 0xFF }));
}

// ---- Receiving -----------------------------------------------------------------------------

TEST(GenericMessageReceive, ValidatedFixedFieldsDecideTheMatch)
{
    // 258 is 0x0102 and arrives as 01 02. The binary value "0a 0b" is two bytes in a field of
    // three, so a received message must also carry the zero that pads it. Only fields with
    // VALIDATE are compared.
    auto description = messageFrom("<FIELD ID=\"0\" DEFINED_V=\"258\" FIELD_D_TYPE=\"15\" WIDTH=\"2\" VALIDATE=\"TRUE\"/>"
                                   "<FIELD ID=\"1\" DEFINED_V=\"ab\" FIELD_D_TYPE=\"30\" WIDTH=\"2\" VALIDATE=\"TRUE\"/>"
                                   "<FIELD ID=\"2\" DEFINED_V=\"0a 0b\" FIELD_D_TYPE=\"0\" WIDTH=\"3\" VALIDATE=\"TRUE\"/>"
                                   "<FIELD ID=\"3\" DEFINED_V=\"7\" FIELD_D_TYPE=\"10\" WIDTH=\"1\"/>");
    XGenericMessage message(description.get());
    const std::vector<std::pair<std::vector<int>, bool>> cases = {
        { { 0x01, 0x02, 'a', 'b', 0x0A, 0x0B, 0x00, 0x55 }, true },  // unvalidated field 3 differs
        { { 0x02, 0x01, 'a', 'b', 0x0A, 0x0B, 0x00, 7 }, false },    // number in the wrong byte order
        { { 0x01, 0x02, 'a', 'c', 0x0A, 0x0B, 0x00, 7 }, false },    // text differs
        { { 0x01, 0x02, 'a', 'b', 0x0A, 0x0B, 0x01, 7 }, false },    // padding of the binary value
    };
    for (const auto& [bytes, matches] : cases)
    {
        auto data = raw(bytes);
        EXPECT_EQ(message.XinterpretMessageBuffer(data.data(), static_cast<unsigned int>(data.size())), matches)
            << testing::PrintToString(bytes);
    }
    // A fixed field takes its fixed value, whatever arrived.
    auto data = raw({ 0x01, 0x02, 'a', 'b', 0x0A, 0x0B, 0x00, 0x55 });
    // The same object matches again after three rejected buffers, so a failed match leaves nothing
    // behind that would block the next one.
    ASSERT_TRUE(message.XinterpretMessageBuffer(data.data(), static_cast<unsigned int>(data.size())));
    unsigned int length = 0;
    const auto* value = message.XgetFieldValue(3, length);
    ASSERT_EQ(length, 1u);
    // The description's 7 is returned, although 0x55 arrived in this field.
    EXPECT_EQ(value[0], 7);
}

TEST(GenericMessageReceive, TerminatorIsLeftForTheNextFieldUnlessReadTermIsSet)
{
    // Shared tail for both variants: one byte that must be 0x0D, then a one-byte value. It shows
    // whether the text field has left the terminator unread or taken it.
    const std::string terminatorField = "<FIELD ID=\"1\" DEFINED_V=\"13\" FIELD_D_TYPE=\"10\" WIDTH=\"1\" VALIDATE=\"TRUE\"/>"
                                        "<FIELD ID=\"2\" IS_VALUE=\"TRUE\" FIELD_D_TYPE=\"10\" WIDTH=\"1\"/>";
    auto left = messageFrom("<FIELD ID=\"0\" IS_VALUE=\"TRUE\" FIELD_D_TYPE=\"30\" TERM_BYTE=\"0d\"/>" + terminatorField);
    auto consumed = messageFrom("<FIELD ID=\"0\" IS_VALUE=\"TRUE\" FIELD_D_TYPE=\"30\" TERM_BYTE=\"0d\" READ_TERM=\"TRUE\"/>" + terminatorField);
    auto data = raw({ 'a', 'b', 0x0D, 0x0D, 0x09 });

    XGenericMessage first(left.get());
    ASSERT_TRUE(first.XinterpretMessageBuffer(data.data(), static_cast<unsigned int>(data.size())));
    // The text ends after two bytes. The first 0x0D is still unread and satisfies field 1, and the
    // second becomes the value of field 2.
    EXPECT_EQ(first.XgetFieldDataWidth(), std::vector<unsigned int>({ 2, 1, 1 }));

    XGenericMessage second(consumed.get());
    ASSERT_TRUE(second.XinterpretMessageBuffer(data.data(), static_cast<unsigned int>(data.size())));
    // The width of three counts the consumed terminator. The second 0x0D now satisfies field 1,
    // and field 2 gets 0x09.
    EXPECT_EQ(second.XgetFieldDataWidth(), std::vector<unsigned int>({ 3, 1, 1 }));

    // Without READ_TERM a second 0x0D where the value should be fails the validation...
    auto other = raw({ 'a', 'b', 0x0A, 0x0D, 0x09 });
    // 0x0A is not this field's terminator, so the text runs on over three bytes up to 0x0D. That
    // byte then satisfies field 1, and 0x09 is the value.
    EXPECT_TRUE(first.XinterpretMessageBuffer(other.data(), static_cast<unsigned int>(other.size())));
    // ...and the scan stops at the terminator, never past the data.
    auto unterminated = raw({ 'a', 'b', 'c' });
    EXPECT_TRUE(first.XinterpretMessageBuffer(unterminated.data(), static_cast<unsigned int>(unterminated.size())));
    // Field 1 has VALIDATE, yet the message matches: a field for which no data is left gets width
    // 0 and is not compared.
    EXPECT_EQ(first.XgetFieldDataWidth(), std::vector<unsigned int>({ 3, 0, 0 }));
}

// Too little data is not a failed match. After field 0 only two bytes remain for a field of four,
// so that field and the one after it have no value, and XgetFieldValue returns null for them.
// Callers must check for null even after a successful match.
TEST(GenericMessageReceive, ShortDataLeavesTheRestWithoutValue)
{
    auto description = messageFrom("<FIELD ID=\"0\" IS_VALUE=\"TRUE\" FIELD_D_TYPE=\"10\" WIDTH=\"1\"/>"
                                   "<FIELD ID=\"1\" IS_VALUE=\"TRUE\" FIELD_D_TYPE=\"12\" WIDTH=\"4\"/>"
                                   "<FIELD ID=\"2\" IS_VALUE=\"TRUE\" FIELD_D_TYPE=\"30\" WIDTH=\"10\"/>");
    XGenericMessage message(description.get());
    auto data = raw({ 0x05, 0x00, 0x00 });
    ASSERT_TRUE(message.XinterpretMessageBuffer(data.data(), static_cast<unsigned int>(data.size())));
    unsigned int length = 0;
    EXPECT_NE(message.XgetFieldValue(0, length), nullptr);
    EXPECT_EQ(message.XgetFieldValue(1, length), nullptr);
    EXPECT_EQ(message.XgetFieldValue(2, length), nullptr);

    // A fixed text cut short is not read past the received bytes either.
    auto cut = raw({ 0x05, 0, 0, 0, 1, 'a', 'b' });
    ASSERT_TRUE(message.XinterpretMessageBuffer(cut.data(), static_cast<unsigned int>(cut.size())));
    EXPECT_NE(message.XgetFieldValue(1, length), nullptr);
    // Two of the ten bytes arrived. The field is dropped as a whole instead of handing out the
    // part that is there.
    EXPECT_EQ(message.XgetFieldValue(2, length), nullptr);
}

// A checksum of 3000 bytes is wider than the 1024-byte value area, so it has to be rejected before
// anything that size is stored.
TEST(GenericMessageReceive, ChecksumBeyondTheValueAreaDoesNotMatch)
{
    auto description = messageFrom("<FIELD ID=\"0\" DEFINED_V=\"1\" FIELD_D_TYPE=\"10\" WIDTH=\"1\" CS_REQ=\"TRUE\"/>"
                                   "<FIELD ID=\"1\" FIELD_D_TYPE=\"100\" CS_TYPE=\"0\" WIDTH=\"3000\"/>");
    XGenericMessage message(description.get());
    // Longer than the whole message of 3001 bytes, because short data would leave the checksum
    // field without a value and be accepted.
    std::vector<unsigned char> data(4000, 0);
    data[0] = 1;
    // Byte 3000 is the last byte of the checksum field, which begins at byte 1. In big-endian
    // order it makes the received sum 1, the right sum for field 0, so a wrong checksum value
    // cannot be the cause of the rejection.
    data[3000] = 1;
    EXPECT_FALSE(message.XinterpretMessageBuffer(data.data(), static_cast<unsigned int>(data.size())));
}

// ---- Proxy reads ---------------------------------------------------------------------------

TEST(GenericMessageProxyRead, KeyFieldsFixedValuesMaskAndShift)
{
    // Field 3 has two bytes, so in the buffer below it is 0x12 0x34, field 4 is 0xA5 and field 5
    // is "abc".
    auto description = messageFrom(
        "<FIELD ID=\"0\" FIELD_D_TYPE=\"10\" WIDTH=\"1\"/>"
        "<FIELD ID=\"1\" FIELD_D_TYPE=\"10\" WIDTH=\"1\"/>"
        "<FIELD ID=\"2\" FIELD_D_TYPE=\"10\" WIDTH=\"1\"/>"
        "<FIELD ID=\"3\" FIELD_D_TYPE=\"11\" WIDTH=\"2\"/>"
        "<FIELD ID=\"4\" FIELD_D_TYPE=\"10\" WIDTH=\"1\"/>"
        "<FIELD ID=\"5\" FIELD_D_TYPE=\"30\" WIDTH=\"3\"/>");
    XDSPGenericParameterID key;
    // The attributes must be there before the read, each of the kind its source delivers: a read
    // replaces values but neither adds attributes nor changes their kind. The values given here
    // are all overwritten.
    key.XaddKeyAttr(static_cast<unsigned short>(0));
    key.XaddKeyAttr(0);
    key.XaddKeyAttr(juce::String("zz"));

    // The position in KEY_FIELDS is the number of the key attribute and the entry is the message
    // field: attribute 0 comes from field 3 and attribute 2 from field 5. The -1 names no field,
    // and attribute 1 gets the hardcoded bytes instead, which are in little-endian order and give
    // 1.
    auto proxyXml = element("<PROCESS_PROXY KEY_FIELDS=\"3 -1 5\" VALUE_FIELD=\"4\" VALUE_BIT_MASK=\"0xf0\" VALUE_BIT_SHIFT=\"4\">"
                            "<HARDCODE_PARAM_ID PARAM_KEY_NUM=\"1\" FIELD_D_TYPE=\"16\" HARDCODED_VALUE=\"01 00 00 00\"/>"
                            "</PROCESS_PROXY>");
    XGenericProxyParamDescription proxy;
    proxy.XloadXML(proxyXml.get());

    XGenericMessage message(description.get());
    auto data = raw({ 9, 9, 9, 0x12, 0x34, 0xA5, 'a', 'b', 'c' });
    ASSERT_TRUE(message.XinterpretMessageBuffer(data.data(), static_cast<unsigned int>(data.size())));
    juce::var value;
    ASSERT_TRUE(message.XreadMessageProxyParam(&proxy, &key, value));
    // The mask is applied before the shift: 0xA5 & 0xF0 = 0xA0, and 0xA0 >> 4 = 10.
    EXPECT_EQ(static_cast<int>(value), 10);

    unsigned short first = 0;
    int second = 0;
    juce::String third;
    ASSERT_TRUE(key.XreadKeyAttr(0, first));
    ASSERT_TRUE(key.XreadKeyAttr(1, second));
    ASSERT_TRUE(key.XreadKeyAttr(2, third));
    EXPECT_EQ(first, 0x1234);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(third, "abc");
}

// The mask is hexadecimal with or without the 0x prefix. No shift is given, so 0x35 & 0x0F = 5 is
// the result as it stands.
TEST(GenericMessageProxyRead, LowMaskKeepsTheLowNibble)
{
    auto description = messageFrom("<FIELD ID=\"0\" FIELD_D_TYPE=\"10\" WIDTH=\"1\"/>");
    auto proxyXml = element("<PROCESS_PROXY VALUE_FIELD=\"0\" VALUE_BIT_MASK=\"0F\"/>");
    XGenericProxyParamDescription proxy;
    proxy.XloadXML(proxyXml.get());
    XGenericMessage message(description.get());
    auto data = raw({ 0x35 });
    ASSERT_TRUE(message.XinterpretMessageBuffer(data.data(), 1));
    XDSPGenericParameterID key;
    juce::var value;
    ASSERT_TRUE(message.XreadMessageProxyParam(&proxy, &key, value));
    EXPECT_EQ(static_cast<int>(value), 5);
}

TEST(GenericMessageProxyRead, AValueFieldOfATypeWithoutValueLeavesTheCallersValue)
{
    // A binary or checksum value field gives no parameter value: the value handed in stays,
    // mask or not; the key fields are still read.
    const struct
    {
        const char* name;
        std::string fields;
        std::vector<unsigned char> wire;
        // Extra proxy attributes, pasted right after VALUE_FIELD, so a text that is not empty must
        // begin with a blank.
        const char* mask;
    } cases[] = {
        { "binary", "<FIELD ID=\"0\" FIELD_D_TYPE=\"0\" WIDTH=\"2\"/><FIELD ID=\"1\" FIELD_D_TYPE=\"10\" WIDTH=\"1\"/>", { 1, 2, 9 }, "" },
        { "binary masked", "<FIELD ID=\"0\" FIELD_D_TYPE=\"0\" WIDTH=\"2\"/><FIELD ID=\"1\" FIELD_D_TYPE=\"10\" WIDTH=\"1\"/>", { 1, 2, 9 },
          " VALUE_BIT_MASK=\"0f\"" },
        { "checksum", "<FIELD ID=\"0\" FIELD_D_TYPE=\"100\" WIDTH=\"1\" CS_TYPE=\"4\"/><FIELD ID=\"1\" FIELD_D_TYPE=\"10\" WIDTH=\"1\"/>",
          { 0, 9 }, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto description = messageFrom(c.fields);
        auto proxyXml = element(std::string("<PROCESS_PROXY KEY_FIELDS=\"1\" VALUE_FIELD=\"0\"") + c.mask + "/>");
        XGenericProxyParamDescription proxy;
        proxy.XloadXML(proxyXml.get());
        XGenericMessage message(description.get());
        ASSERT_TRUE(message.XinterpretMessageBuffer(c.wire.data(), static_cast<unsigned int>(c.wire.size())));
        XDSPGenericParameterID key;
        key.XaddKeyAttr(static_cast<unsigned char>(0));
        // A value that none of the received bytes could give, so finding 42 afterwards proves that
        // nothing was written.
        juce::var value(42);
        // The read reports success although no value was delivered, so the return value alone does
        // not tell a caller whether the value is new.
        ASSERT_TRUE(message.XreadMessageProxyParam(&proxy, &key, value));
        EXPECT_TRUE(value.isInt());
        EXPECT_EQ(static_cast<int>(value), 42);
        unsigned char keyValue = 0;
        ASSERT_TRUE(key.XreadKeyAttr(0, keyValue));
        EXPECT_EQ(keyValue, 9);
    }
}

// Replacing needs three things to agree: the attribute exists, it has the kind of the field type,
// and enough bytes are given. If one of them is missing, the result is false.
TEST(GenericMessageProxyRead, AttributeOfAnotherKindIsNotReplaced)
{
    XDSPGenericParameterID key;
    key.XaddKeyAttr(static_cast<unsigned char>(4));
    const unsigned char bytes[] = { 1, 0, 0, 0 };
    // Attribute 0 is a single byte, so a 32-bit value is refused even though four bytes are at
    // hand.
    EXPECT_FALSE(XGenericMessage::XreplaceParamIDKeyAttribute(&key, X_FIELD_INT32, 0, bytes, 4));
    // The kind would fit, but the key has only attribute 0 at this point.
    EXPECT_FALSE(XGenericMessage::XreplaceParamIDKeyAttribute(&key, X_FIELD_UINT8, 1, bytes, 1));
    // A value shorter than the attribute's kind is not read past its end.
    key.XaddKeyAttr(7);
    EXPECT_FALSE(XGenericMessage::XreplaceParamIDKeyAttribute(&key, X_FIELD_INT32, 1, bytes, 2));
    EXPECT_TRUE(XGenericMessage::XreplaceParamIDKeyAttribute(&key, X_FIELD_UINT8, 0, bytes, 1));
    unsigned char first = 0;
    ASSERT_TRUE(key.XreadKeyAttr(0, first));
    EXPECT_EQ(first, 1);

    // Device attributes follow the same length rule: a short needs two bytes, so one is refused
    // and two are taken.
    key.XaddDeviceAttr(static_cast<short>(0));
    const unsigned char deviceID[] = { 0x04 };
    EXPECT_FALSE(XGenericMessage::XreplaceParamIDDeviceAttribute(&key, X_FIELD_INT16, 0, deviceID, 1));
    const unsigned char two[] = { 0x10, 0x00 };
    EXPECT_TRUE(XGenericMessage::XreplaceParamIDDeviceAttribute(&key, X_FIELD_INT16, 0, two, 2));
}

// ---- Bounds and null descriptions ----------------------------------------------------------

class GenericMessageBounds : public dravik::test::LogCaptureTest
{
};

// The first text of 1000 characters fits into the 1024 bytes by itself; the second brings the
// total to 1100. The limit therefore holds for the values of all fields together, not for each
// one.
TEST_F(GenericMessageBounds, ValuesThatDoNotFitFailAndAreLogged)
{
    auto description = messageFrom("<FIELD ID=\"0\" IS_KEY=\"TRUE\" PARAM_NUM=\"0\" FIELD_D_TYPE=\"30\"/>"
                                   "<FIELD ID=\"1\" IS_KEY=\"TRUE\" PARAM_NUM=\"1\" FIELD_D_TYPE=\"30\"/>");
    XDSPGenericParameterID key;
    key.XaddKeyAttr(juce::String::repeatedString("a", 1000));
    key.XaddKeyAttr(juce::String::repeatedString("b", 100));
    XGenericMessage message(description.get());
    // Starts as true, so the false checked below can only come from the call inside the lambda.
    bool loaded = true;
    const auto lines = capturedLog([&] {
        int sequence = 0;
        loaded = message.XloadMessageParamID(&key, nullptr, {}, {}, sequence);
    });
    EXPECT_FALSE(loaded);
    EXPECT_EQ(lines, std::vector<dravik::test::LoggedLine>(
                         { errorLine("XGenericMessage::XloadMessageParamID: Values do not fit into the 1024-byte value area. Message not loaded") }));
}

// The widths add up to 1025, one byte over the limit. The fields have no value source, so loading
// succeeds and only generating the message, where they take up their full width, can fail.
TEST_F(GenericMessageBounds, MessageThatDoesNotFitFailsAndIsLogged)
{
    auto description = messageFrom("<FIELD ID=\"0\" FIELD_D_TYPE=\"0\" WIDTH=\"1000\"/>"
                                   "<FIELD ID=\"1\" FIELD_D_TYPE=\"0\" WIDTH=\"25\"/>");
    XDSPGenericParameterID key;
    XGenericMessage message(description.get());
    // A pointer that is not null and is never dereferenced. Together with the length of 99 it
    // shows that the failing call itself returned null and set the length to 0.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(1);
    unsigned int length = 99;
    const auto lines = capturedLog([&] {
        int sequence = 0;
        // ASSERT inside the lambda leaves only the lambda, not the test. The checks after it still
        // run and fail on the starting values.
        ASSERT_TRUE(message.XloadMessageParamID(&key, nullptr, {}, {}, sequence));
        bytes = message.XgenerateMessageBuffer(length);
    });
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(lines, std::vector<dravik::test::LoggedLine>(
                         { errorLine("XGenericMessage::XgenerateMessageBuffer: Message does not fit into the 1024-byte buffer. Not generated") }));
}

// A message without a description can be constructed; each operation then fails by its return
// value and logs one line. None of them may get as far as using the description.
TEST_F(GenericMessageBounds, NullDescriptionFailsEveryOperation)
{
    XGenericMessage message(nullptr);
    XDSPGenericParameterID key;
    XGenericProxyParamDescription proxy;
    juce::var value;
    // Starts at 5 to show that the length is reset to 0 on this path as well, so a caller who
    // looks only at the length sees no bytes.
    unsigned int length = 5;
    const unsigned char byte = 0;
    const auto lines = capturedLog([&] {
        int sequence = 0;
        EXPECT_FALSE(message.XloadMessageParamID(&key, nullptr, {}, {}, sequence));
        EXPECT_EQ(message.XgenerateMessageBuffer(length), nullptr);
        EXPECT_FALSE(message.XinterpretMessageBuffer(&byte, 1));
        EXPECT_FALSE(message.XreadMessageProxyParam(&proxy, &key, value));
    });
    EXPECT_EQ(length, 0u);
    // The lines are compared in the order of the calls and with their full text. If the wording is
    // changed in the codec, it has to be changed here too.
    EXPECT_EQ(lines, std::vector<dravik::test::LoggedLine>({
                         errorLine("XGenericMessage::XloadMessageParamID: Null messsage description"),
                         errorLine("XGenericMessage::XgenerateMessageBuffer: Null messsage description"),
                         errorLine("XGenericMessage::XinterpretMessageBuffer: Null messsage description"),
                         errorLine("XGenericMessage::XreadMessageProxyParam: Null messsage description"),
                     }));
}
} // namespace
