// Generic parameter keys and device attributes: the packed attribute buffers (slots, growth,
// replaced texts moving later slots), the proxy key over the used bytes, the device physical ID,
// the GENERIC_CONTROL element with its KEY_ATTR and DEV_ATTR children, and the conversions with
// and without a value table.
#include "GenericTestSupport.h"
#include "../ChildProcess.h"

#include "foundation/XUtility.h"
#include "generic/XGenericFieldDescription.h"
#include "generic/XGenericParameterIDDescription.h"
#include "parameter/XDSPGenericParameterID.h"
#include "parameter/XDeviceGenericParameterID.h"
#include "parameter/XGenericValueTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <limits>
#include <string>

#include <sys/resource.h>

namespace
{
using dravik::test::generic::bytesOf;
using dravik::test::generic::element;
using dravik::test::generic::writeWith;

// Compares what a buffer holds, not what it has room for: the bytes from xused() up to xcapacity()
// stay out. Equal results mean equal values and equal padding, and the text replacement and copy
// tests rely on that.
std::vector<int> used(const XGenericAttributeBuffer& buffer)
{
    return bytesOf(buffer.xdata(), buffer.xused());
}

// ---- The packed buffer ---------------------------------------------------------------------

struct SlotCase
{
    // Becomes the last part of the gtest name, so it must be unique within the suite and hold only
    // letters, digits and underscores.
    const char* name;
    // Adds one attribute and hands back the index the device gave it, which the test expects to be
    // 1 because one attribute is already there.
    std::function<int(XDeviceGenericParameterID&)> add;
    int type;
    // Bytes of the value alone, without the padding that fills its slot: 5 for "abcde", whose slot
    // is 8 long.
    unsigned int valueLength;
    // The whole slot as it lies in the buffer, padded with zeros to a multiple of 4 bytes.
    std::vector<int> slot;
};

// Empty on purpose: it only ties the SlotCase parameter to TEST_P.
class AttributeSlot : public testing::TestWithParam<SlotCase>
{
};

// Adds one attribute of the case's type behind another and checks both the bookkeeping (type,
// length, position) and the raw bytes, since the proxy key is a hash over such raw bytes.
TEST_P(AttributeSlot, TakesItsTypeLengthAndLittleEndianBytes)
{
    const auto& c = GetParam();
    XDeviceGenericParameterID device;
    // With a first attribute in place, a wrong index or offset shows up. One unsigned char takes a
    // full 4-byte slot, so the attribute under test has index 1 and starts at byte 4.
    device.XaddDeviceAttr(static_cast<unsigned char>(0xEE)); // something before it
    EXPECT_EQ(c.add(device), 1);
    const auto& buffer = device.XgetDeviceAttributeBuffer();
    EXPECT_EQ(buffer.xtype(1), c.type);
    EXPECT_EQ(buffer.xvalueLength(1), c.valueLength);
    EXPECT_EQ(buffer.xposition(1), 4u);
    EXPECT_EQ(buffer.xslotLength(1), c.slot.size());
    // The buffer ends right behind the second slot: for "uint64" that is 4 + 8 = 12 bytes, for
    // "uint8" 4 + 4 = 8.
    EXPECT_EQ(buffer.xused(), 4u + c.slot.size());
    EXPECT_EQ(bytesOf(buffer.xdata() + 4, c.slot.size()), c.slot);
}

// Gives the bytes as the host stores them, through memcpy because reading a double through another
// pointer type is not allowed in general. They are little-endian where the host is.
std::vector<int> doubleLE(double d)
{
    unsigned char b[8];
    std::memcpy(b, &d, 8);
    return { b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7] };
}

// The 4-byte counterpart of doubleLE, with the same dependence on the host's byte order.
std::vector<int> floatLE(float f)
{
    unsigned char b[4];
    std::memcpy(b, &f, 4);
    return { b[0], b[1], b[2], b[3] };
}

// The overload of XaddDeviceAttr picks the stored type, so the casts matter: a plain 200 would be
// stored as an int. Padding is zero even behind negative values: the short -2 is FE FF and then 00
// 00, not a sign extension. Each lambda takes auto& and gets its parameter type from the
// std::function it is stored in.
INSTANTIATE_TEST_SUITE_P(
    Types, AttributeSlot,
    testing::Values(
        SlotCase { "binary", [](auto& d) { const unsigned char b[] = { 1, 2, 3, 4, 5 }; return d.XaddDeviceAttr(b, 5u); }, X_BINARY, 5, { 1, 2, 3, 4, 5, 0, 0, 0 } },
        SlotCase { "uint8", [](auto& d) { return d.XaddDeviceAttr(static_cast<unsigned char>(200)); }, X_UINT8, 1, { 200, 0, 0, 0 } },
        SlotCase { "uint16", [](auto& d) { return d.XaddDeviceAttr(static_cast<unsigned short>(0x1234)); }, X_UINT16, 2, { 0x34, 0x12, 0, 0 } },
        SlotCase { "uint32", [](auto& d) { return d.XaddDeviceAttr(0x01020304u); }, X_UINT32, 4, { 4, 3, 2, 1 } },
        SlotCase { "uint64", [](auto& d) { return d.XaddDeviceAttr(0x0102030405060708ull); }, X_UINT64, 8, { 8, 7, 6, 5, 4, 3, 2, 1 } },
        SlotCase { "int8", [](auto& d) { return d.XaddDeviceAttr(static_cast<signed char>(-2)); }, X_INT8, 1, { 0xFE, 0, 0, 0 } },
        SlotCase { "int16", [](auto& d) { return d.XaddDeviceAttr(static_cast<short>(-2)); }, X_INT16, 2, { 0xFE, 0xFF, 0, 0 } },
        SlotCase { "int32", [](auto& d) { return d.XaddDeviceAttr(-2); }, X_INT32, 4, { 0xFE, 0xFF, 0xFF, 0xFF } },
        SlotCase { "int64", [](auto& d) { return d.XaddDeviceAttr(-2ll); }, X_INT64, 8, { 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF } },
        SlotCase { "double", [](auto& d) { return d.XaddDeviceAttr(-1.5); }, X_DOUBLE, 8, doubleLE(-1.5) },
        SlotCase { "bool", [](auto& d) { return d.XaddDeviceAttr(true); }, X_BOOL, 1, { 1, 0, 0, 0 } },
        SlotCase { "string", [](auto& d) { return d.XaddDeviceAttr("abcde"); }, X_STRING, 5, { 'a', 'b', 'c', 'd', 'e', 0, 0, 0 } },
        SlotCase { "float", [](auto& d) { return d.XaddDeviceAttr(0.25f); }, X_FLOAT, 4, floatLE(0.25f) }),
    [](const testing::TestParamInfo<SlotCase>& info) { return std::string(info.param.name); });

TEST(GenericAttributeBuffer, ReadsRefuseAnotherTypeOrIndex)
{
    XDeviceGenericParameterID device;
    device.XaddDeviceAttr(static_cast<unsigned char>(200));
    // A value other than the stored 200 or 0, so that an output written by the refused read would
    // show.
    signed char s = 7;
    unsigned char u = 0;
    // Signed and unsigned bytes count as different types although they have the same width; a
    // refused read leaves its output argument alone.
    EXPECT_FALSE(device.XreadDeviceAttr(0, s));
    EXPECT_EQ(s, 7);
    EXPECT_TRUE(device.XreadDeviceAttr(0, u));
    EXPECT_EQ(u, 200);
    // Index 1 equals the count and is therefore the first one out of range.
    EXPECT_FALSE(device.XreadDeviceAttr(1, u));
    EXPECT_FALSE(device.XreplaceDeviceAttr(0, 5));      // an int into a uint8 slot
    EXPECT_FALSE(device.XreplaceDeviceAttr(3, static_cast<unsigned char>(1)));
    // Neither refused replacement may have touched the slot, so the first value must still be
    // there.
    EXPECT_TRUE(device.XreadDeviceAttr(0, u));
    EXPECT_EQ(u, 200);
}

TEST(GenericAttributeBuffer, GrowsIn128ByteStepsKeepingPositions)
{
    XDeviceGenericParameterID device;
    // 32 ints of 4 bytes make exactly 128, which fills the first step without asking for the next
    // one.
    for (int i = 0; i < 32; ++i)
        device.XaddDeviceAttr(i);
    const auto& buffer = device.XgetDeviceAttributeBuffer();
    EXPECT_EQ(buffer.xcapacity(), 128u);
    EXPECT_EQ(buffer.xused(), 128u);
    // The 33rd int needs byte 132, so the capacity goes up by a whole step to 256 while the used
    // size grows by only 4.
    device.XaddDeviceAttr(32);
    EXPECT_EQ(buffer.xcapacity(), 256u);
    EXPECT_EQ(buffer.xused(), 132u);
    // Reads every value back after the growth: the contents must survive the larger block, and
    // positions are offsets into the buffer, so they stay 4 * i.
    for (unsigned int i = 0; i <= 32; ++i)
    {
        int value = -1;
        ASSERT_TRUE(device.XreadDeviceAttr(i, value));
        EXPECT_EQ(value, static_cast<int>(i));
        EXPECT_EQ(buffer.xposition(i), 4 * i);
    }

    XDeviceGenericParameterID copy;
    // The copy takes over the capacity as well as the bytes and positions, so it is 256 here
    // although only 132 bytes are used.
    copy.XcopyFromDeviceIDObject(&device);
    const auto& copied = copy.XgetDeviceAttributeBuffer();
    EXPECT_EQ(copied.xcapacity(), 256u);
    EXPECT_EQ(used(copied), used(buffer));
    EXPECT_EQ(copied.xposition(32), 128u);
    // The copy is its own: changing it leaves the source.
    EXPECT_TRUE(copy.XreplaceDeviceAttr(0, 99));
    int first = -1;
    // Reads the source, not the copy: a shared block would give 99 here.
    EXPECT_TRUE(device.XreadDeviceAttr(0, first));
    EXPECT_EQ(first, 0);
}

TEST(GenericAttributeBuffer, ReplacedTextMovesLaterSlots)
{
    XDeviceGenericParameterID device;
    device.XaddDeviceAttr(1);
    device.XaddDeviceAttr("ab");
    device.XaddDeviceAttr(0x0A0B0C0D);
    const auto before = used(device.XgetDeviceAttributeBuffer());
    // Three slots of 4 bytes: the int, "ab" padded with two zeros, and the second int at byte 8.
    ASSERT_EQ(before.size(), 12u);

    // "abcde" needs 8 bytes where "ab" had 4, so the slot behind it moves from byte 8 to 12 and
    // the used size goes from 12 to 16.
    ASSERT_TRUE(device.XreplaceDeviceAttr(1, juce::String("abcde")));
    const auto& buffer = device.XgetDeviceAttributeBuffer();
    EXPECT_EQ(buffer.xused(), 16u);
    EXPECT_EQ(buffer.xslotLength(1), 8u);
    EXPECT_EQ(buffer.xposition(2), 12u);
    int last = 0;
    // Reading by index must follow the moved position; the old offset 8 now lies inside the longer
    // text.
    EXPECT_TRUE(device.XreadDeviceAttr(2, last));
    EXPECT_EQ(last, 0x0A0B0C0D);

    ASSERT_TRUE(device.XreplaceDeviceAttr(1, juce::String("ab")));
    // The shorter text pulls the last slot back to byte 8. Comparing all used bytes also shows
    // that nothing of "abcde" is left in the padding of "ab".
    EXPECT_EQ(used(buffer), before);

    // The last attribute growing from a 4-byte to an 8-byte slot; what follows lands after it.
    XDeviceGenericParameterID tail;
    tail.XaddDeviceAttr(7);
    tail.XaddDeviceAttr("xy");
    ASSERT_TRUE(tail.XreplaceDeviceAttr(1, juce::String("uvwxyz")));
    // The int's 4 bytes plus 8 for the six letters of "uvwxyz". No later slot has to move here, so
    // only the end of the used bytes can go wrong.
    EXPECT_EQ(tail.XgetDeviceAttributeBuffer().xused(), 12u);
    // A stale end would place this byte at 8, over the letters "yz"; the text read below proves
    // that it did not.
    EXPECT_EQ(tail.XaddDeviceAttr(static_cast<unsigned char>(5)), 2);
    EXPECT_EQ(tail.XgetDeviceAttributeBuffer().xposition(2), 12u);
    juce::String text;
    EXPECT_TRUE(tail.XreadDeviceAttr(1, text));
    EXPECT_EQ(text, "uvwxyz");
}

// ---- XML of the device attributes and of GENERIC_CONTROL -----------------------------------

struct DevAttrCase
{
    const char* name;
    // One DEV_ATTR element as text; the test wraps it in GENERIC_CONTROL because the loader looks
    // at the children of the element it is given.
    std::string element;
    int type;
    // All the used bytes after loading. The attribute is the only one, so its slot is the whole
    // buffer.
    std::vector<int> slot;
    unsigned int valueLength;
};

// Carries the DevAttrCase parameter; it needs no set-up of its own.
class DevAttrText : public testing::TestWithParam<DevAttrCase>
{
};

TEST_P(DevAttrText, LoadsItsValue)
{
    const auto& c = GetParam();
    auto xml = element("<GENERIC_CONTROL>" + c.element + "</GENERIC_CONTROL>");
    XDeviceGenericParameterID device;
    EXPECT_TRUE(device.XloadDeviceParamXMLAttribute(xml.get()));
    const auto& buffer = device.XgetDeviceAttributeBuffer();
    // An ASSERT, because the checks below read index 0.
    ASSERT_EQ(buffer.xcount(), 1u);
    EXPECT_EQ(buffer.xtype(0), c.type);
    EXPECT_EQ(buffer.xvalueLength(0), c.valueLength);
    EXPECT_EQ(used(buffer), c.slot);
}

// Some values traced: " 0a  ff " splits at its four blanks into empty, 0a, empty, ff and empty, so
// 00 0A 00 FF 00, five bytes in an 8-byte slot. "0x1A" passes over the x and gives 1A, and "123"
// keeps 23. 70000 - 65536 = 4464 = 0x1170, stored as 70 11. 9223372036854775809 is 2^63 + 1, so
// only the first and last bits are set. A type the loader does not know still counts as an
// attribute, with its number kept and no bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, DevAttrText,
    testing::Values(DevAttrCase { "binary_tokens", "<DEV_ATTR T=\"1\" V=\"0a ff 3\"/>", X_BINARY, { 0x0A, 0xFF, 0x03, 0 }, 3 },
                    // Every blank ends a piece, an empty piece is a 0; a byte is the low 8 bits
                    // of its piece's hex digits.
                    DevAttrCase { "binary_blanks_cut_as_tokens", "<DEV_ATTR T=\"1\" V=\" 0a  ff \"/>", X_BINARY,
                                  { 0, 0x0A, 0, 0xFF, 0, 0, 0, 0 }, 5 },
                    DevAttrCase { "binary_other_characters_passed_over", "<DEV_ATTR T=\"1\" V=\"0x1A zz7f 123\"/>", X_BINARY,
                                  { 0x1A, 0x7F, 0x23, 0 }, 3 },
                    DevAttrCase { "binary_empty", "<DEV_ATTR T=\"1\" V=\"\"/>", X_BINARY, {}, 0 },
                    DevAttrCase { "bool_lower_case_is_false", "<DEV_ATTR T=\"11\" V=\"true\"/>", X_BOOL, { 0, 0, 0, 0 }, 1 },
                    DevAttrCase { "bool_exact", "<DEV_ATTR T=\"11\" V=\"TRUE\"/>", X_BOOL, { 1, 0, 0, 0 }, 1 },
                    DevAttrCase { "uint16_wraps", "<DEV_ATTR T=\"3\" V=\"70000\"/>", X_UINT16, { 0x70, 0x11, 0, 0 }, 2 },
                    // The writer gives an unsigned 64-bit value in unsigned decimal; one above the
                    // signed range reads back as written.
                    DevAttrCase { "uint64_above_the_signed_range", "<DEV_ATTR T=\"5\" V=\"18446744073709551615\"/>",
                                  X_UINT64, { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF }, 8 },
                    DevAttrCase { "uint64_high_bit", "<DEV_ATTR T=\"5\" V=\"9223372036854775809\"/>", X_UINT64,
                                  { 0x01, 0, 0, 0, 0, 0, 0, 0x80 }, 8 },
                    DevAttrCase { "int64_negative", "<DEV_ATTR T=\"9\" V=\"-2\"/>", X_INT64,
                                  { 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF }, 8 },
                    DevAttrCase { "unknown_tag", "<DEV_ATTR T=\"20\" V=\"5\"/>", 20, {}, 0 }),
    [](const testing::TestParamInfo<DevAttrCase>& info) { return std::string(info.param.name); });

// A byte string of a peer's file (a schematic, a protocol description) reads in memory of the
// order of its bytes: with a string per piece, the 4 MiB here would take some 180 MiB.
TEST(GenericParameterKeyXml, ALongByteStringLoadsInMemoryOfItsOwnSize)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the instrumented runtimes end a process whose allocation fails instead of throwing";
#endif
    if (const std::string why = dravik::test::whyNoChildNow(); ! why.empty())
        GTEST_SKIP() << why;

    // Each piece is three characters, two digits and a blank, so each V text is 12 MiB and stands
    // for 4 MiB of bytes.
    constexpr unsigned int C_pieces = 4 * 1024 * 1024;
    std::string value;
    value.reserve(3 * C_pieces);
    for (unsigned int i = 0; i < C_pieces; ++i)
        value += "7f ";
    // The last blank ends a piece: one more byte, a 0.
    const auto xml = element("<GENERIC_CONTROL><KEY_ATTR T=\"1\" V=\"" + value + "\"/><DEV_ATTR T=\"1\" V=\"" + value
                             + "\"/></GENERIC_CONTROL>");
    value = std::string();
    // The bytes checked are the first, the last real one and the extra zero, which shows that the
    // value was neither cut short nor shifted without comparing all 4 MiB.
    const auto loadsWhole = [](const XGenericAttributeBuffer& buffer) {
        if (buffer.xcount() != 1 || buffer.xvalueLength(0) != C_pieces + 1)
            return false;
        const unsigned char* bytes = buffer.xdata() + buffer.xposition(0);
        return bytes[0] == 0x7F && bytes[C_pieces - 1] == 0x7F && bytes[C_pieces] == 0;
    };

    // Room for both attribute buffers, with a block of the bytes for each as it is read, and
    // little more.
    constexpr rlim_t C_room = 40 * 1024 * 1024;
    // The limit is set in a child process because it holds for a whole process, and a lowered hard
    // limit cannot be raised again without privileges; in the test process it would hit every
    // later test.
    const auto outcome = dravik::test::answerInChild([&] {
        // RLIMIT_AS bounds the whole address space and not its growth, so the room is added to
        // what the child already uses, including the XML tree built before.
        const rlim_t inUse = dravik::test::addressSpaceInUse();
        const rlimit bounds { inUse + C_room, inUse + C_room };
        // A size of 0 counts as not measured. The child then answers false and the test fails,
        // instead of passing without a limit in force.
        if (inUse == 0 || setrlimit(RLIMIT_AS, &bounds) != 0)
            return false;
        XDSPGenericParameterID key;
        return key.XloadDSPParamXMLAttribute(xml.get()) && loadsWhole(key.XgetKeyAttributeBuffer())
               && loadsWhole(key.XgetDeviceAttributeBuffer());
    });
    EXPECT_EQ(outcome, dravik::test::ChildOutcome::True);
}

TEST(GenericParameterKeyXml, EmptyDeviceAttributesWriteNothing)
{
    XDeviceGenericParameterID device;
    // The writer succeeds with no output at all, not even an empty element.
    const auto written = writeWith([&](juce::FileOutputStream* s) { return device.XupdateDeviceParamXML(s); });
    EXPECT_TRUE(written.ok);
    EXPECT_EQ(written.text, "");
    auto xml = element("<GENERIC_CONTROL><KEY_ATTR T=\"2\" V=\"1\"/></GENERIC_CONTROL>");
    // Having no DEV_ATTR child is no error for the loader, and the KEY_ATTR child is not taken for
    // a device attribute.
    EXPECT_TRUE(device.XloadDeviceParamXMLAttribute(xml.get()));
    EXPECT_EQ(device.XgetNumberOfDeviceAttributers(), 0u);
}

TEST(GenericParameterKeyXml, KeyAndDeviceChildrenLoadInTheirOwnOrderAndRoundTrip)
{
    // The two kinds are interleaved and an unrelated element stands between them, yet each kind is
    // numbered by itself: the key attributes 7, "a&b", -2.5 and type 20 get 0 to 3, the device
    // attributes 0 and 1.
    auto xml = element("<GENERIC_CONTROL IP=\"10.0.0.7\" PERIODIC_READ=\"false\" PROTOCOL=\"2500001\" READ_MSG_ID=\"3\""
                       " DSP_MAX=\"100\" DSP_MIN=\"-10\" DSP_DECIMAL=\"1\" DSP_UNIT=\"dB &lt;rel&gt;\">"
                       "<DEV_ATTR T=\"1\" V=\"0a 0b\"/><KEY_ATTR T=\"2\" V=\"7\"/><DEV_ATTR T=\"12\" V=\"rack\"/>"
                       "<KEY_ATTR T=\"12\" V=\"a&amp;b\"/><OTHER/><KEY_ATTR T=\"10\" V=\"-2.5\"/><KEY_ATTR T=\"20\" V=\"x\"/>"
                       "</GENERIC_CONTROL>");
    XDSPGenericParameterID key;
    ASSERT_TRUE(key.XloadDSPParamXMLAttribute(xml.get()));
    EXPECT_TRUE(key.XisPeriodicRead()); // only "FALSE" clears it
    EXPECT_EQ(key.XgetProtocolID(), 2500001u);
    EXPECT_EQ(key.XgetReadMessageID(), 3u);
    EXPECT_EQ(key.XgetDSPMin(), -10);
    EXPECT_EQ(key.XgetDisplayUnit(), "dB <rel>");
    ASSERT_EQ(key.XgetNumberOfKeyAttributes(), 4u);
    unsigned char channel = 0;
    juce::String text;
    double number = 0;
    EXPECT_TRUE(key.XreadKeyAttr(0, channel));
    EXPECT_EQ(channel, 7);
    EXPECT_TRUE(key.XreadKeyAttr(1, text));
    EXPECT_EQ(text, "a&b");
    EXPECT_TRUE(key.XreadKeyAttr(2, number));
    EXPECT_EQ(number, -2.5);
    // The unknown type keeps its place and its number, so the count and the indices still match
    // the file; its value "x" is not stored.
    EXPECT_EQ(key.XgetKeyAttrType(3), 20);
    ASSERT_EQ(key.XgetNumberOfDeviceAttributers(), 2u);
    EXPECT_TRUE(key.XreadDeviceAttr(1, text));
    EXPECT_EQ(text, "rack");

    const auto written = writeWith([&](juce::FileOutputStream* s) { return key.XupdateDSPParamXML(s); });
    ASSERT_TRUE(written.ok);
    // The two blanks differ: a key attribute ends each value with a blank, a device attribute
    // puts two before T.
    EXPECT_NE(written.text.find("\n<KEY_ATTR T=\"12\" V=\"a&amp;b\" > </KEY_ATTR>"), std::string::npos) << written.text;
    // As the unknown type stored no value, it is written back with an empty one.
    EXPECT_NE(written.text.find("\n<KEY_ATTR T=\"20\" V=\"\" > </KEY_ATTR>"), std::string::npos) << written.text;
    EXPECT_NE(written.text.find("DEV_ATTR  T=\"12\""), std::string::npos) << written.text;

    auto reread = element(written.text);
    ASSERT_NE(reread, nullptr);
    XDSPGenericParameterID again;
    ASSERT_TRUE(again.XloadDSPParamXMLAttribute(reread.get()));
    // The round trip is judged by the buffers and not by the XML text: the written text differs
    // from the input, for example in the lost "x", while the packed bytes must be the same.
    EXPECT_EQ(used(again.XgetKeyAttributeBuffer()), used(key.XgetKeyAttributeBuffer()));
    EXPECT_EQ(used(again.XgetDeviceAttributeBuffer()), used(key.XgetDeviceAttributeBuffer()));
    EXPECT_EQ(again.XgetDisplayUnit(), key.XgetDisplayUnit());
    EXPECT_EQ(again.XgetDSPMax(), 100);
    EXPECT_EQ(again.XregenerateProxyKey(), key.XregenerateProxyKey());
}

// Values still at their defaults are left out of the element; the address is written even when
// empty.
TEST(GenericParameterKeyXml, DefaultKeyWritesOnlyTheAddress)
{
    XDSPGenericParameterID key;
    const auto written = writeWith([&](juce::FileOutputStream* s) { return key.XupdateDSPParamXML(s); });
    ASSERT_TRUE(written.ok);
    EXPECT_EQ(written.text, "\n<GENERIC_CONTROL IP=\"\">\n</GENERIC_CONTROL>");
}

// ---- Keys and identity ---------------------------------------------------------------------

TEST(GenericParameterKey, ProxyKeyHashesTheUsedKeyBytesOnly)
{
    XDSPGenericParameterID empty;
    XDSPGenericParameterID other;
    // The address and the protocol ID differ from those of the empty key, yet the hash must not:
    // it covers the key attribute buffer alone.
    other.XsetDeviceIPAddress("10.0.0.9");
    bool changed = false;
    other.XsetProtocolID(12, changed);
    EXPECT_EQ(empty.XregenerateProxyKey(), other.XregenerateProxyKey());
    // A key without attributes is the hash of a block of length 0, so a null pointer must be
    // accepted with that length.
    EXPECT_EQ(empty.XregenerateProxyKey(), XUtility::Xgenerate64BitHashForMemoryBlock(nullptr, 0));

    XDSPGenericParameterID a;
    XDSPGenericParameterID b;
    a.XaddKeyAttr(5u);
    b.XaddKeyAttr(5); // signed: same bytes, same key
    a.XsetDeviceIPAddress("10.0.0.1");
    b.XsetDeviceIPAddress("10.0.0.2");
    a.XregenerateProxyKey();
    b.XregenerateProxyKey();
    EXPECT_TRUE(a.XisTheSame(&b));
    EXPECT_FALSE(a.XisTheSameDevice(&b));
    // XgenerateProxyKey hands out the value cached by the last XregenerateProxyKey, which was
    // called above for both keys.
    EXPECT_NE(a.XgenerateProxyKey(), empty.XgenerateProxyKey());

    // A text replaced by a longer one and back gives the key it had.
    XDSPGenericParameterID t;
    t.XaddKeyAttr(1);
    t.XaddKeyAttr("ab");
    t.XaddKeyAttr(2);
    const auto original = t.XregenerateProxyKey();
    ASSERT_TRUE(t.XreplaceKeyAttr(1, "abcde"));
    EXPECT_NE(t.XregenerateProxyKey(), original);
    // The hash covers the padding too, so the old key comes back only if the slot shrinks to 4
    // bytes and reads 'a', 'b', 0, 0 again.
    ASSERT_TRUE(t.XreplaceKeyAttr(1, "ab"));
    EXPECT_EQ(t.XregenerateProxyKey(), original);

    // The cached key stays until regenerated.
    t.XreplaceKeyAttr(0, 9);
    EXPECT_EQ(t.XgenerateProxyKey(), original);
}

TEST(GenericParameterKey, DevicePhysicalIDFollowsTheAddressAtRegeneration)
{
    XDSPGenericParameterID key;
    key.XsetDeviceIPAddress("192.168.1.20");
    key.XregenerateProxyKey();
    EXPECT_EQ(key.XgetDevicePhysicalID(), 0x0F000000C0A80114ull);

    key.XsetDevicePhysicalID(0x0A000005ull);
    // The setter takes the address from the low 32 bits, 0A 00 00 05, and changes the address text
    // at once; the ID handed out follows only at the next regeneration.
    EXPECT_EQ(key.XgetDeviceIPAddress(), "10.0.0.5");
    EXPECT_EQ(key.XgetDevicePhysicalID(), 0x0F000000C0A80114ull); // not yet regenerated
    key.XregenerateProxyKey();
    EXPECT_EQ(key.XgetDevicePhysicalID(), 0x0F0000000A000005ull);

    key.XsetDeviceIPAddress("not an address");
    key.XregenerateProxyKey();
    // An address that cannot be parsed gives 0 in the low half and keeps the upper half, so
    // regeneration still yields an ID.
    EXPECT_EQ(key.XgetDevicePhysicalID(), 0x0F00000000000000ull);
}

TEST(GenericParameterKey, CopyTakesKeysBufferAndTable)
{
    // Declared before the keys that point to it, so it is destroyed after them.
    XGenericValueTable table;
    XDSPGenericParameterID source;
    // 40 ints are 160 bytes, past the first 128-byte step, so the copy has to reproduce a buffer
    // that has grown.
    for (int i = 0; i < 40; ++i)
        source.XaddKeyAttr(i);
    source.XaddDeviceAttr("unit");
    source.XsetDeviceIPAddress("10.1.1.1");
    source.XsetGenericValueLookupTable(&table);
    bool changed = false;
    source.XsetDSPMax(50, changed);
    source.XregenerateProxyKey();

    XDSPGenericParameterID copy;
    copy.XcopyFromIDObject(&source);
    EXPECT_EQ(copy.XgetKeyAttributeBuffer().xcapacity(), 256u);
    EXPECT_EQ(used(copy.XgetKeyAttributeBuffer()), used(source.XgetKeyAttributeBuffer()));
    // The same pointer, not an equal table: source and copy share one table that neither of them
    // duplicates.
    EXPECT_EQ(copy.XgetGenericValueLookupTable(), &table);
    EXPECT_EQ(copy.XgetDSPMax(), 50);
    EXPECT_TRUE(copy.XisSimilarModuleParamType(&source));
    // The copy hashes its own bytes afresh and must arrive at the key cached in the source.
    EXPECT_EQ(copy.XregenerateProxyKey(), source.XgenerateProxyKey());
    juce::String unit;
    EXPECT_TRUE(copy.XreadDeviceAttr(0, unit));
    EXPECT_EQ(unit, "unit");
}

TEST(GenericParameterKey, SettersRefuseWhatTheRangeForbids)
{
    XDSPGenericParameterID key;
    // Starts as true so that the refused call can be seen to set it to false.
    bool changed = true;
    EXPECT_FALSE(key.XsetNumOfDecimal(5, changed));
    EXPECT_FALSE(changed);
    EXPECT_TRUE(key.XsetNumOfDecimal(-1, changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(key.XgetNumOfDecimal(), -1);
    EXPECT_EQ(key.XconvertUIRawToUIString(12345), "12345"); // -1 counts as no decimals
    EXPECT_FALSE(key.XsetDSPMax(-1, changed));              // below the minimum 0
    // A refused value leaves the old one in place, here the default maximum of 1.
    EXPECT_EQ(key.XgetDSPMax(), 1);
    EXPECT_FALSE(key.XsetDSPMin(2, changed));               // above the maximum 1
    // Equal ends are allowed: minimum 1 with maximum 1 is a range of width 0, which the
    // conversions must then cope with.
    EXPECT_TRUE(key.XsetDSPMin(1, changed));
    EXPECT_EQ(key.XgetDSPMin(), 1);
}

// ---- Conversions ---------------------------------------------------------------------------

TEST(GenericParameterConversion, LinearMapsAndDecimals)
{
    XDSPGenericParameterID key;
    bool changed = false;
    key.XsetDSPMax(1000, changed);
    key.XsetDSPMin(-1000, changed);
    // The arguments are the UI maximum, the UI minimum and the value. 50 of 0..100 is the middle
    // of -1000..1000: -1000 + 50 * 2000 / 100 = 0.
    EXPECT_EQ(key.XconvertUIRawToDSPRaw(100, 0, 50), 0);
    EXPECT_EQ(key.XconvertUIRawToDSPRaw(100, 0, 1), -980);
    EXPECT_EQ(key.XconvertDSPRawToUIRaw(100, 0, -990), 0);  // -0.5 truncates toward zero
    EXPECT_EQ(key.XconvertDSPRawToUIRaw(100, 0, 1000), 100);
    // (500 + 1000) * 100 / 2000 = 75, turned into text without decimals.
    EXPECT_EQ(key.XconvertDSPRawToUIString(100, 0, 500), "75");
    // Halves go up and not away from zero, as floor(x + 0.5) does: 2.5 gives 3, while -2.5 gives
    // -2.
    EXPECT_EQ(key.XconvertDSPDoubleToDSPRaw(2.5), 3);
    EXPECT_EQ(key.XconvertDSPDoubleToDSPRaw(-2.5), -2);
    EXPECT_EQ(key.XconvertDSPRawToDSPString(-7), "-7");

    key.XsetNumOfDecimal(4, changed);
    EXPECT_DOUBLE_EQ(key.XconvertUIRawToUIDouble(12345), 1.2345);
    // With 4 decimals the double is scaled but the text shows the plain raw number; with 2
    // decimals, below, the text has its point.
    EXPECT_EQ(key.XconvertUIRawToUIString(12345), "12345");
    key.XsetNumOfDecimal(2, changed);
    EXPECT_EQ(key.XconvertUIRawToUIString(12345), "123.45");
    EXPECT_EQ(key.XconvertUIDoubleToUIRaw(1.234), 123);
    EXPECT_EQ(key.XconvertUIDoubleToDSPRaw(2, 0, 0.02), 1000); // raw 2 of 0..2
}

TEST(GenericParameterConversion, EmptyRangesAndZeroStepHaveTheirDocumentedValues)
{
    XDSPGenericParameterID key;
    bool changed = false;
    // The maximum has to go first: the default maximum is 1, and a minimum of 10 above it would be
    // refused.
    key.XsetDSPMax(40, changed);
    key.XsetDSPMin(10, changed);
    // A panel range of width 0 maps onto the DSP minimum, a device range of width 0 onto the
    // UI minimum; neither divides by zero.
    EXPECT_EQ(key.XconvertUIRawToDSPRaw(5, 5, 5), 10);
    // Lowers the maximum onto the minimum, which makes the device range 10..10.
    key.XsetDSPMax(10, changed);
    EXPECT_EQ(key.XconvertDSPRawToUIRaw(100, 3, 10), 3);
    EXPECT_EQ(key.XsnapDSPtoStepPosition(17, 100, 0, 0), 17);
}

TEST(GenericParameterConversion, ResultsBeyondTheIntRangeStopAtItsEndsAndNaNGivesZero)
{
    // A device answers what it likes; a panel control may hand over any number. Narrowed from
    // 64 bits, 5,000,000 on the range 0..1 shown on 0..1000 would read 705032704; a double out
    // of the int range has no int at all.
    constexpr int C_max = std::numeric_limits<int>::max();
    constexpr int C_min = std::numeric_limits<int>::min();
    const double C_nan = std::numeric_limits<double>::quiet_NaN();
    XDSPGenericParameterID key;
    bool changed = false;
    ASSERT_TRUE(key.XsetDSPMax(1, changed));

    EXPECT_EQ(key.XconvertDSPRawToUIRaw(1000, 0, 5000000), C_max);
    EXPECT_EQ(key.XconvertDSPRawToUIRaw(1000, 0, -5000000), C_min);
    EXPECT_EQ(key.XconvertDSPRawToUIString(1000, 0, 5000000), juce::String(C_max));
    EXPECT_DOUBLE_EQ(key.XconvertDSPRawToUIDouble(1000, 0, 5000000), static_cast<double>(C_max));

    // The widest range an int allows. Its width of 2^32 - 1 does not fit an int itself, and 3
    // times that width from the minimum lies far above C_max.
    key.XsetDSPMax(C_max, changed);
    key.XsetDSPMin(C_min, changed);
    EXPECT_EQ(key.XconvertUIRawToDSPRaw(1, 0, 3), C_max);
    EXPECT_EQ(key.XconvertUIRawToDSPRaw(1, 0, -2), C_min);

    EXPECT_EQ(key.XconvertDSPDoubleToDSPRaw(3e9), C_max);
    EXPECT_EQ(key.XconvertDSPDoubleToDSPRaw(-3e9), C_min);
    EXPECT_EQ(key.XconvertDSPDoubleToDSPRaw(C_nan), 0);
    key.XsetNumOfDecimal(2, changed);
    // Two decimals multiply by 100: 3e7 becomes 3e9, above 2147483647.
    EXPECT_EQ(key.XconvertUIDoubleToUIRaw(3e7), C_max);
    EXPECT_EQ(key.XconvertUIDoubleToUIRaw(-1e300), C_min);
    EXPECT_EQ(key.XconvertUIDoubleToUIRaw(C_nan), 0);
    key.XsetDSPMax(10, changed);
    key.XsetDSPMin(-10, changed);
    EXPECT_EQ(key.XconvertUIDoubleToDSPRaw(1, 0, C_nan), -10); // raw 0 of 0..1: the DSP minimum
    // The raw value stops at C_max first, and mapping that from 0..1 onto -10..10 leaves the int
    // range again. The result stops at the end of int, not at the DSP maximum of 10.
    EXPECT_EQ(key.XconvertUIDoubleToDSPRaw(1, 0, 1e300), C_max);
}

struct SnapCase
{
    // The maximum comes before the minimum, in the argument order of XsnapDSPtoStepPosition; rows
    // are filled by position, so swapping the two would still compile.
    int value, maximum, minimum, step, expected;
};

class SnapToStep : public testing::TestWithParam<SnapCase>
{
};

TEST_P(SnapToStep, KeepsTheEndsAndTheNoStepValue)
{
    const auto& c = GetParam();
    XDSPGenericParameterID key;
    EXPECT_EQ(key.XsnapDSPtoStepPosition(c.value, c.maximum, c.minimum, c.step), c.expected);
}

// Steps are counted from the minimum and rounded down: -7 is 13 above -20, which holds two whole
// steps of 5, so -10, although -5 is nearer. The step 2147483647 means no step and returns 17
// unchanged, where counting steps would give 0.
INSTANTIATE_TEST_SUITE_P(Cases, SnapToStep,
                         testing::Values(SnapCase { 17, 100, 0, 5, 15 }, SnapCase { 100, 100, 0, 5, 100 },
                                         SnapCase { 17, 100, 0, 2147483647, 17 }, SnapCase { -7, 0, -20, 5, -10 },
                                         SnapCase { 0, 100, 0, 5, 0 }));

TEST(GenericParameterConversion, ValueTableAnswersFirstAndHasNoNumberFallbackForTexts)
{
    // The second entry lies off the linear map on purpose: 1 of 0..10 onto 0..100 would give 10,
    // so 77 can only come from the table.
    auto xml = element("<VALUE_TABLE TABLE_ID=\"1\"><ENTRY DSP=\"0\" UI=\"0\" DS=\"off\"/>"
                       "<ENTRY DSP=\"77\" UI=\"1\" DS=\"low\"/></VALUE_TABLE>");
    XGenericValueTable table;
    ASSERT_TRUE(table.XloadXML(xml.get()));
    XDSPGenericParameterID key;
    bool changed = false;
    key.XsetDSPMax(100, changed);
    key.XsetGenericValueLookupTable(&table);
    EXPECT_EQ(key.XconvertUIRawToDSPRaw(10, 0, 1), 77);   // from the table
    EXPECT_EQ(key.XconvertUIRawToDSPRaw(10, 0, 5), 50);   // no entry: linear
    EXPECT_EQ(key.XconvertUIRawToUIString(1), "low");
    EXPECT_EQ(key.XconvertUIRawToUIString(5), "");        // no entry: empty, not a number
    // The table also answers in the other direction, found by the DSP value; the linear map would
    // have given 8 for 77.
    EXPECT_EQ(key.XconvertDSPRawToUIString(10, 0, 77), "low");
    EXPECT_EQ(key.XconvertDSPRawToUIRaw(10, 0, 77), 1);
}
// ---- Editing checks of attribute and field values ------------------------------------------

TEST(GenericValueCheck, DecimalRangesHoldForNumbersBeyond64Bits)
{
    // The key attribute and the field of each type check the same ranges with the same texts.
    struct Case
    {
        // Keys and fields number the same types differently: in each row the field's number is the
        // key's plus 8.
        int keyType;
        int fieldType;
        const char* text;
        const char* error; // empty: accepted
    };
    // The large numbers are picked so that arithmetic modulo 2^64 would let them through:
    // -9223372036854775809 would wrap to a large positive number, and 18446744071562067968 is 2^64
    // - 2^31, which would read as -2147483648, a value the row before it accepts.
    const Case cases[] = {
        { 2, 10, "255", "" },
        { 2, 10, "256", "Value cannot be greater than 255." },
        { 2, 10, "-1", "Value cannot be less than 0." },
        // 2^64 + 5 would pass as 5 if read modulo 2^64, 2^64 - 1 as -1, -(2^64) + 3 as 3.
        { 2, 10, "18446744073709551621", "Value cannot be greater than 255." },
        { 2, 10, "18446744073709551615", "Value cannot be greater than 255." },
        { 2, 10, "-18446744073709551613", "Value cannot be less than 0." },
        { 2, 10, "12x", "Value contain non-decimal characters." },
        { 6, 14, "-128", "" },
        { 6, 14, "-9223372036854775809", "Value cannot be less than -128." },
        { 6, 14, "9223372036854775808", "Value cannot be greater than 127." },
        { 4, 12, "4294967295", "" },
        { 4, 12, "4294967296", "Value cannot be greater than 4294967296." },
        { 4, 12, "18446744073709551616", "Value cannot be greater than 4294967296." },
        { 8, 16, "-2147483648", "" },
        { 8, 16, "18446744071562067968", "Value cannot be greater than 2147483648." },
    };
    for (const auto& c : cases)
    {
        // Both descriptions are built anew for each row, so no type or error text carries over
        // from the row before.
        auto keyXml = element("<KEY_PARAM_ID ID=\"0\" PARAM_ID_D_TYPE=\"" + std::to_string(c.keyType) + "\"/>");
        XGenericParameterIDDescription key;
        key.XloadXML(keyXml.get());
        auto fieldXml = element("<FIELD ID=\"0\" FIELD_D_TYPE=\"" + std::to_string(c.fieldType) + "\" WIDTH=\"1\"/>");
        XGenericFieldDescription field;
        field.XloadXML(fieldXml.get());

        const bool accepted = juce::String(c.error).isEmpty();
        // Both start empty, so an accepted value must also leave its error text empty to match the
        // row.
        juce::String keyError, fieldError;
        EXPECT_EQ(key.XvalidateDataValue(c.text, keyError), accepted) << c.text;
        EXPECT_EQ(keyError, c.error) << c.text;
        EXPECT_EQ(field.XvalidateDataValue(c.text, fieldError), accepted) << c.text;
        EXPECT_EQ(fieldError, c.error) << c.text;
    }
}
} // namespace
