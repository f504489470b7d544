// The current-family netlist image: its geometry, trigger slots, parameter-target records and
// their reading back into parameter identities, the card list, the generic-protocol buffer
// and the network GPIO routing tables. The 1 MiB target area is checked by its layout and
// boundaries, not by its content.
#include "ImageTestSupport.h"
#include "image/XDSPDravikNetlist.h"
#include "parameter/XDSPOrvaneParameterID.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace dravik::test;

namespace
{
// The eight bytes are 00 00 00 11 22 33 44 55, so the value needs more than 32 bits and a device
// ID cut to an int on its way through the image would not compare equal.
constexpr unsigned long long C_device = 0x0000001122334455ULL;

// Copies the whole buffer, so a result taken before a change can still be compared after it. A
// null pointer gives an empty vector instead of a read through null.
std::vector<unsigned char> entireBytes(XDSPDravikNetlist& netlist)
{
    unsigned int size = 0;
    const unsigned char* bytes = netlist.XgetEntireNetlistBuffer(size);
    return bytes == nullptr ? std::vector<unsigned char>() : bytesOf(bytes, size);
}

// Stops at the filled length, so its end moves as target records are added, while entireBytes also
// covers the unused rest of the target area.
std::vector<unsigned char> filledBytes(XDSPDravikNetlist& netlist)
{
    unsigned int size = 0;
    const unsigned char* bytes = netlist.XgetFilledNetlistBuffer(size);
    return bytes == nullptr ? std::vector<unsigned char>() : bytesOf(bytes, size);
}

// The returned pointer is dropped on purpose: the call is made for the length it reports through
// its argument.
unsigned int filledLength(XDSPDravikNetlist& netlist)
{
    unsigned int size = 0;
    netlist.XgetFilledNetlistBuffer(size);
    return size;
}

/** A current-family identity, ready to take targets. */
XDSPOrvaneParameterID dravikIdentity()
{
    XDSPOrvaneParameterID param;
    param.XsetDSPDeviceType(OrvaneDSPType_Dravik);
    return param;
}

// One record as the walk sees it. Equality takes in the device as well, so a record read back
// under the wrong device ID fails a comparison even when its text and value are right.
struct ReadRecord
{
    std::string target;
    int value;
    unsigned long long device;

    bool operator==(const ReadRecord& other) const
    {
        return target == other.target && value == other.value && device == other.device;
    }
};

// GoogleTest finds this operator through the type's namespace and uses it to print a mismatch as
// target=value@device. Without it the failure message would show raw bytes.
std::ostream& operator<<(std::ostream& os, const ReadRecord& r)
{
    return os << r.target << "=" << r.value << "@" << r.device;
}

// Reads from index 0 until the first false, relying on the call to move the index past what it has
// read. A false return does not say why reading stopped, so tests that care wrap the walk in
// errorsOf and check the log too.
std::vector<ReadRecord> walk(XDSPDravikNetlist& netlist)
{
    std::vector<ReadRecord> records;
    XDSPOrvaneParameterID param = dravikIdentity();
    unsigned int index = 0;
    int value = 0;

    // The same identity object is filled again on each pass, so its target and device are copied
    // out before the next call.
    while (netlist.XobtainParamIDAndValueFromBuffer(index, param, value))
        records.push_back({ param.XgetProtocolTargetString().toStdString(), value, param.XgetDevicePhysicalID() });

    return records;
}

class DravikNetlistImageTest : public ImageTest
{
};
} // namespace

TEST_F(DravikNetlistImageTest, AreasLieAfterBothCoreSectionsForOneAndTwoCores)
{
    struct Case
    {
        unsigned int cores;
        unsigned int permIDs;
        unsigned int dynamicIDs;
        unsigned int triggers;
        unsigned int targets;
    };

    // Where the daemon reads them for every model: a design on one core has the same layout.
    for (const Case& c : { Case { 1, 16384, 20480, 24576, 40960 }, Case { 2, 16384, 20480, 24576, 40960 } })
    {
        SCOPED_TRACE(c.cores);
        XDSPDravikNetlist netlist;
        netlist.XinitializeNetlistHeader(C_device, c.cores);

        unsigned int entire = 0;
        netlist.XgetEntireNetlistBuffer(entire);
        // The first term is two core sections of 8192 bytes. The second is 4096 for permanent IDs,
        // 4096 for dynamic IDs, 64 trigger slots of 256 bytes (16384) and the 1048576 bytes of
        // target area.
        EXPECT_EQ(entire, 16384u + 1073152u);
        // With no record written yet, the filled length already spans the fixed areas and ends
        // where the target area starts, at 40960.
        EXPECT_EQ(filledLength(netlist), c.targets);

        ASSERT_TRUE(netlist.XwritePermID(0x0102));
        ASSERT_TRUE(netlist.XwriteDynamicID(0x0304));
        ASSERT_TRUE(netlist.XwritePresetActionTriggerParameter(0, OrvaneDSPActionTriggerType_PresetRecall, 0x0506));
        ASSERT_TRUE(netlist.XwriteParameterTarget("/A", 7));
        // Writes to the last core of the design: section 0 with one core, section 1 with two. The
        // section offset computed further down follows the same rule.
        ASSERT_TRUE(netlist.XwriteBinaryDataArray(c.cores - 1, 0x0A0B));
        // Comes after the writes and before the bytes are read, because the section's fill length
        // at its end is checked below.
        netlist.XupdateNetlistSize();

        const auto bytes = entireBytes(netlist);
        EXPECT_EQ(bytes[c.permIDs], 0x01);
        EXPECT_EQ(bytes[c.permIDs + 1], 0x02);
        EXPECT_EQ(bytes[c.dynamicIDs], 0x03);
        EXPECT_EQ(bytes[c.dynamicIDs + 1], 0x04);
        // A slot starts with the trigger type in one byte, then the parameter with its high byte
        // first: 0x0506 gives 05 06. The FF after it is the filler of the unused part.
        EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + c.triggers, bytes.begin() + c.triggers + 4),
                  (std::vector<unsigned char> { 0x01, 0x05, 0x06, 0xFF }));
        EXPECT_EQ(std::string(bytes.begin() + c.targets, bytes.begin() + c.targets + 5), "/A:7\r");
        EXPECT_EQ(filledLength(netlist), c.targets + 5);

        // The last core's section: its record after the header, its fill length at the end.
        const unsigned int section = (c.cores - 1) * 8192;
        EXPECT_EQ(bytes[section + 24], 0x0A);
        // 0x001A is 26: the 24 header bytes plus the one 2-byte record 0A 0B.
        EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + section + 8188, bytes.begin() + section + 8192),
                  (std::vector<unsigned char> { 0x00, 0x1A, 0x00, 0x00 }));
    }
}

TEST_F(DravikNetlistImageTest, ADesignOnOneCoreGivesTheSecondBoardCoreAnIdleSection)
{
    XDSPDravikNetlist netlist;
    netlist.XinitializeNetlistHeader(C_device, 1);
    netlist.XsetHeaderNumOfModule(0, 3);
    netlist.XsetHeaderSamplingRate(0, 2);
    ASSERT_TRUE(netlist.XwriteBinaryDataArray(0, 0x0A0B));
    // The second section is no core of the design: nothing of it is the design's to write.
    errorsOf([&] {
        netlist.XsetHeaderNumOfModule(1, 9);
        EXPECT_FALSE(netlist.XwriteBinaryDataArray(1, 0x0C0D));
    });
    netlist.XupdateNetlistSize();

    // As the daemon checks a section: module count at 0, the length it sends at 8188, 0 at 8190.
    const auto bytes = filledBytes(netlist);
    std::vector<unsigned char> idleHeader(24, 0);
    // Byte 23 of a section header holds the sampling rate. The idle section carries the 2 that was
    // set for core 0, and its other 23 bytes are zero.
    idleHeader[23] = 2;
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 8192, bytes.begin() + 8216), idleHeader);
    // 0x0018 is 24, a header with no records behind it. The design's own section, checked next,
    // has 26 because of its one 2-byte record.
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 16380, bytes.begin() + 16384),
              (std::vector<unsigned char> { 0x00, 0x18, 0x00, 0x00 }));
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 8188, bytes.begin() + 8192),
              (std::vector<unsigned char> { 0x00, 0x1A, 0x00, 0x00 }));
    // The module count is stored high byte first, so a count of 3 sits in the second byte.
    EXPECT_EQ(bytes[1], 3);
    EXPECT_EQ(netlist.XgetNumOfCore(), 1u);

    // The hash covers both sections, the idle one included, as the device holds them.
    const juce::String hash = netlist.XgenerateHash();
    netlist.XsetHeaderSamplingRate(0, 1);
    netlist.XupdateNetlistSize();
    // Only core 0 was given the new rate, yet byte 8215, in the idle section, must follow it from
    // 2 to 1.
    EXPECT_EQ(filledBytes(netlist)[8192 + 23], 1);
    EXPECT_NE(netlist.XgenerateHash(), hash);
}

TEST_F(DravikNetlistImageTest, ThreeCoresAreRefusedAndTheImageStaysAsItWas)
{
    XDSPDravikNetlist netlist;
    netlist.XinitializeNetlistHeader(C_device, 1);
    ASSERT_TRUE(netlist.XwriteParameterTarget("/A", 1));
    const auto before = filledBytes(netlist);

    // The refused call passes a different device ID as well as too many cores. If it stored
    // anything before checking the core count, the ID, the count or the bytes compared below would
    // differ.
    const auto errors = errorsOf([&] { netlist.XinitializeNetlistHeader(99, 3); });

    EXPECT_EQ(errors, std::vector<std::string> { "XDSPDravikNetlist::XinitializeNetlistHeader: exceed max number of core" });
    EXPECT_EQ(netlist.XgetNumOfCore(), 1u);
    EXPECT_EQ(netlist.XgetDeviceID(), C_device);
    EXPECT_EQ(filledBytes(netlist), before);
}

TEST_F(DravikNetlistImageTest, TriggerSlotsRunFromZeroToSixtyThree)
{
    XDSPDravikNetlist netlist;
    netlist.XinitializeNetlistHeader(C_device, 1);

    EXPECT_TRUE(netlist.XwritePresetActionTriggerParameter(63, OrvaneDSPActionTriggerType_PresetRecall, 0x1234));
    EXPECT_FALSE(netlist.XwritePresetActionTriggerParameter(64, OrvaneDSPActionTriggerType_PresetRecall, 1));

    // Writing a slot again replaces all of it.
    EXPECT_TRUE(netlist.XwritePresetActionTriggerParameter(62, static_cast<OrvaneDSPActionTriggerType>(7), 0xFFFF));
    EXPECT_TRUE(netlist.XwritePresetActionTriggerParameter(62, OrvaneDSPActionTriggerType_PresetRecall, 0x0001));

    const auto bytes = entireBytes(netlist);
    // Slot 63 starts at 40704 and its 256 bytes end at 40960, exactly where the target area
    // begins. An overrun by one byte would therefore land in the first target record.
    const unsigned int slot63 = 24576 + 63 * 256;
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + slot63, bytes.begin() + slot63 + 3),
              (std::vector<unsigned char> { 0x01, 0x12, 0x34 }));
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + slot63 + 3, bytes.begin() + slot63 + 256),
              std::vector<unsigned char>(253, 0xFF));
    const unsigned int slot62 = 24576 + 62 * 256;
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + slot62, bytes.begin() + slot62 + 4),
              (std::vector<unsigned char> { 0x01, 0x00, 0x01, 0xFF }));
    // Nothing reached the target area that follows the last slot.
    EXPECT_EQ(bytes[40960], 0xFF);

    // An image whose header was never initialized has no place for a slot, so even the valid index
    // 0 is refused with false.
    XDSPDravikNetlist unsized;
    EXPECT_FALSE(unsized.XwritePresetActionTriggerParameter(0, OrvaneDSPActionTriggerType_PresetRecall, 1));
}

TEST_F(DravikNetlistImageTest, RecordsAreJoinedBySemicolonsAndOnlyTheLastEndsInCarriageReturn)
{
    XDSPDravikNetlist netlist;
    netlist.XinitializeNetlistHeader(C_device, 1);

    ASSERT_TRUE(netlist.XwriteParameterTarget("/A", 1));
    ASSERT_TRUE(netlist.XwriteParameterTarget("/B", 2));
    // One record is 5 bytes, "/A:1" and its carriage return. The second write turns that carriage
    // return into a semicolon and adds 5 more, so the total is 10 and not 11.
    EXPECT_EQ(filledLength(netlist), 40960u + 10u);
    ASSERT_TRUE(netlist.XwriteParameterTarget("/CTL/LOGIC/4/2/1/0/3", juce::String("on")));

    const auto bytes = filledBytes(netlist);
    // The length 35 is given explicitly because a text value is followed by a zero byte, at which
    // the plain string constructor would stop. It is 5 + 5 + 25, where the last record is 20
    // target bytes, ":on", the zero and the carriage return.
    EXPECT_EQ(std::string(bytes.begin() + 40960, bytes.end()), std::string("/A:1;/B:2;/CTL/LOGIC/4/2/1/0/3:on\0\r", 35));
    EXPECT_EQ(netlist.XgetTargetFill(), 35u);
}

TEST_F(DravikNetlistImageTest, AFullTargetAreaRefusesTheNextRecordAndKeepsItsLength)
{
    XDSPDravikNetlist netlist;
    netlist.XinitializeNetlistHeader(C_device, 1);

    // A text record that takes the 1 MiB to the last byte: 16 target bytes, ":", the text,
    // its zero byte and the carriage return.
    const std::string target = "/CTL/X/1/1/1/1/1";
    // 1048576 - 16 - 3 leaves 1048557 characters, so the record has exactly the size of the area:
    // 16 + 1 + 1048557 + 1 + 1.
    const juce::String text(std::string(1048576 - target.size() - 3, 'x'));
    ASSERT_TRUE(netlist.XwriteParameterTarget(target, text));
    EXPECT_EQ(filledLength(netlist), 40960u + 1048576u);

    // A full area refuses the record by returning false, and the filled length stays at its
    // maximum.
    EXPECT_FALSE(netlist.XwriteParameterTarget("/A", 1));
    EXPECT_EQ(filledLength(netlist), 40960u + 1048576u);

    XDSPDravikNetlist tooLong;
    tooLong.XinitializeNetlistHeader(C_device, 1);
    // One character more makes the record 1048577 bytes. It must be refused even in an empty area,
    // and the length must stay at 40960, so no shortened record is left behind.
    EXPECT_FALSE(tooLong.XwriteParameterTarget(target, text + "y"));
    EXPECT_EQ(filledLength(tooLong), 40960u);
}

TEST_F(DravikNetlistImageTest, RecordsReadBackAsIdentitiesOfTheImagesDevice)
{
    XDSPDravikNetlist netlist;
    netlist.XinitializeNetlistHeader(C_device, 1);
    ASSERT_TRUE(netlist.XwriteParameterTarget("/DSP/DVKSYS10/3/1/0/0/9", -12));
    ASSERT_TRUE(netlist.XwriteParameterTarget("/DSP/DVKCPU_0/1/7/255/0/0", 40));

    // The identity is reused for both reads, as a caller walking the records would do, which is
    // what makes the key comparison further down meaningful.
    XDSPOrvaneParameterID param = dravikIdentity();
    unsigned int index = 0;
    int value = 0;

    ASSERT_TRUE(netlist.XobtainParamIDAndValueFromBuffer(index, param, value));
    EXPECT_EQ(value, -12);
    // The target takes 23 bytes, ":-12" takes 4 and the semicolon 1, so the next record begins at
    // 28.
    EXPECT_EQ(index, 28u); // at the start of the second record
    EXPECT_EQ(param.XgetModuleDefinitionName(), "DVKSYS10");
    EXPECT_EQ(param.XgetModulePermID(), 3);
    EXPECT_EQ(param.XgetDSPModType(), 1);
    EXPECT_EQ(param.XgetDSPParamID(), 9);
    // The record text holds no device ID. It comes from the image, which was initialized with
    // C_device.
    EXPECT_EQ(param.XgetDevicePhysicalID(), C_device);
    const juce::int64 firstKey = param.XgenerateProxyKey();
    EXPECT_NE(firstKey, -1);

    ASSERT_TRUE(netlist.XobtainParamIDAndValueFromBuffer(index, param, value));
    EXPECT_EQ(value, 40);
    // The numbers after the name are read by position: 1 is the permanent ID, 7 the module type
    // and 255 the channel, while the parameter ID comes last.
    EXPECT_EQ(param.XgetDSPChannelID(), 255);
    EXPECT_NE(param.XgenerateProxyKey(), firstKey) << "the proxy key follows the record";

    // The end of the area is no error.
    const auto errors = errorsOf([&] { EXPECT_FALSE(netlist.XobtainParamIDAndValueFromBuffer(index, param, value)); });
    EXPECT_TRUE(errors.empty());
}

TEST_F(DravikNetlistImageTest, AnIndexOutsideTheRecordsIsLogged)
{
    XDSPDravikNetlist netlist;
    netlist.XinitializeNetlistHeader(C_device, 1);
    ASSERT_TRUE(netlist.XwriteParameterTarget("/A", 1));
    XDSPOrvaneParameterID param = dravikIdentity();
    int value = 0;

    // The single record fills bytes 0 to 4, so 5 is the first index behind the records and 1048576
    // the first behind the whole area. Both give the same message, which names the size of the
    // area and not the filled length.
    for (const unsigned int start : { 5u, 1048576u })
    {
        unsigned int index = start;
        const auto errors = errorsOf([&] { EXPECT_FALSE(netlist.XobtainParamIDAndValueFromBuffer(index, param, value)); });
        EXPECT_EQ(errors, std::vector<std::string> {
                              "XDSPDravikNetlist->XobtainParamIDAndValueFromBuffer: BufferIndex out of range. Max size of buffer:1048576 pointer:"
                              + std::to_string(start) });
    }
}

TEST_F(DravikNetlistImageTest, ARecordThatNamesNoParameterIsPassedOverAndReported)
{
    XDSPDravikNetlist netlist;
    netlist.XinitializeNetlistHeader(C_device, 1);
    ASSERT_TRUE(netlist.XwriteParameterTarget("/DSP/DVKSYS10/3/1/0/0/9", 1));
    ASSERT_TRUE(netlist.XwriteParameterTarget("/Sys/Name", 5));
    // Four numbers follow the name here, where the records that decode have five.
    ASSERT_TRUE(netlist.XwriteParameterTarget("/DSP/A/1/2/3/4", 6)); // one field short
    // A value written as text is read back through the same call as an integer: "17" gives 17.
    ASSERT_TRUE(netlist.XwriteParameterTarget("/CTL/LOGIC/4/2/1/0/3", juce::String("17")));

    std::vector<ReadRecord> records;
    const auto errors = errorsOf([&] { records = walk(netlist); });

    // The second and third records are skipped within one call, which goes on to the fourth. If
    // the call returned false at the first bad record, the walk would end there and lose the last
    // one.
    EXPECT_EQ(records, (std::vector<ReadRecord> { { "/DSP/DVKSYS10/3/1/0/0/9", 1, C_device },
                                                  { "/CTL/LOGIC/4/2/1/0/3", 17, C_device } }));
    EXPECT_EQ(errors, (std::vector<std::string> {
                          "XDSPDravikNetlist->XobtainParamIDAndValueFromBuffer: Cannot decode target : /Sys/Name",
                          "XDSPDravikNetlist->XobtainParamIDAndValueFromBuffer: Cannot decode target : /DSP/A/1/2/3/4" }));
}

TEST_F(DravikNetlistImageTest, ARecordThatIsNotUtf8IsPassedOverAndTheWalkGoesOn)
{
    // A received image: its bytes are whatever came. The middle record is damaged in place,
    // one table row per damage; it is passed over with its line, the records around it read.
    struct Case
    {
        const char* name;
        std::string from;
        std::string to;
    };
    // Each replacement has as many bytes as the text it overwrites. The fourth row also overwrites
    // the slash after the name, since its sequence is four bytes long.
    const Case cases[] = {
        { "overlong form in the name", "MID", "\xC0\x80M" },
        { "sequence cut before a slash", "MID", "MI\xE2" },
        { "surrogate", "MID", "\xED\xA0\x80" },
        { "above U+10FFFF", "MID/", "\xF4\x90\x80\x80" },
        { "stray continuation byte", "MID", "M\x80" "D" },
        { "value cut", ":17", ":1\xC3" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        XDSPDravikNetlist netlist;
        netlist.XinitializeNetlistHeader(C_device, 1);
        // Taken before any record is written, the filled length is the start of the target area,
        // from which the search below begins.
        const unsigned int area = filledLength(netlist);
        ASSERT_TRUE(netlist.XwriteParameterTarget("/DSP/FIRST/1/2/3/4/5", 1));
        ASSERT_TRUE(netlist.XwriteParameterTarget("/DSP/MID/1/2/3/4/5", 17));
        ASSERT_TRUE(netlist.XwriteParameterTarget("/DSP/LAST/1/2/3/4/5", 3));

        unsigned int size = 0;
        // This pointer leads into the image itself, so the patch below damages the netlist. The
        // string made from it is a copy used just for searching.
        unsigned char* bytes = netlist.XgetEntireNetlistBuffer(size);
        std::string image(reinterpret_cast<const char*>(bytes), size);
        const size_t at = image.find("/DSP/MID/1/2/3/4/5:17", area);
        ASSERT_NE(at, std::string::npos);
        // Searching from the middle record's start keeps a match in the fixed areas or in the
        // first record from being patched.
        const size_t patch = image.find(c.from, at);
        // Unequal lengths would leave part of the old text in place or overwrite bytes that belong
        // to the next record.
        ASSERT_EQ(c.from.size(), c.to.size());
        std::memcpy(bytes + patch, c.to.data(), c.to.size());

        std::vector<ReadRecord> records;
        const auto errors = errorsOf([&] { records = walk(netlist); });
        EXPECT_EQ(records, (std::vector<ReadRecord> { { "/DSP/FIRST/1/2/3/4/5", 1, C_device },
                                                      { "/DSP/LAST/1/2/3/4/5", 3, C_device } }));
        EXPECT_EQ(errors, std::vector<std::string> {
                              "XDSPDravikNetlist->XobtainParamIDAndValueFromBuffer: record is not valid UTF-8" });
    }
}

TEST_F(DravikNetlistImageTest, AnIdentityIsNotTouchedByARecordThatDoesNotDecode)
{
    XDSPDravikNetlist netlist;
    netlist.XinitializeNetlistHeader(C_device, 1);
    ASSERT_TRUE(netlist.XwriteParameterTarget("/Sys/Name", 5));

    XDSPOrvaneParameterID param = dravikIdentity();
    // Gives the identity a target, and then a device, that differ from anything in the image, so a
    // partial overwrite by the failed read would be visible.
    ASSERT_TRUE(param.XdecodeParameterFromControlString(juce::String("/DSP/OLD/8/1/2/3/4")));
    param.XsetDevicePhysicalID(77);
    // The key is rebuilt after the device ID has been set, so that the value saved next belongs to
    // the complete identity.
    param.XregenerateProxyKey();
    const juce::int64 key = param.XgenerateProxyKey();
    unsigned int index = 0;
    int value = -1;

    // Starts as true so that the false checked below must come from the call. The image holds just
    // one record, and it names no parameter, so there is nothing further to read.
    bool read = true;
    errorsOf([&] { read = netlist.XobtainParamIDAndValueFromBuffer(index, param, value); });

    EXPECT_FALSE(read);
    EXPECT_EQ(value, -1);
    EXPECT_EQ(param.XgetProtocolTargetString(), "/DSP/OLD/8/1/2/3/4");
    EXPECT_EQ(param.XgetDevicePhysicalID(), 77u);
    EXPECT_EQ(param.XgenerateProxyKey(), key);
}

TEST_F(DravikNetlistImageTest, CacheFileAndMemoryCarryTheRecordsAndLaterRecordsFollowThem)
{
    XDSPDravikNetlist compiled;
    compiled.XinitializeNetlistHeader(C_device, 2);
    ASSERT_TRUE(compiled.XwriteBinaryDataArray(1, 0x1234));
    // Permanent and dynamic IDs are written as a pair. The lookup of 3 in the loaded image must
    // later give 30.
    ASSERT_TRUE(compiled.XwritePermID(3));
    ASSERT_TRUE(compiled.XwriteDynamicID(30));
    compiled.XsetHeaderNumOfModule(1, 1);
    ASSERT_TRUE(compiled.XwritePresetActionTriggerParameter(2, OrvaneDSPActionTriggerType_PresetRecall, 4));
    ASSERT_TRUE(compiled.XwriteParameterTarget("/DSP/DVKSYS10/3/1/0/0/9", 11));
    ASSERT_TRUE(compiled.XwriteParameterTarget("/DSP/DVKSYS10/3/1/0/0/10", 12));
    compiled.XupdateNetlistSize();
    const juce::String hash = compiled.XgenerateHash();
    ASSERT_TRUE(compiled.XwriteToCacheFile());
    // The file holds the filled part and not the whole buffer: 16384 for the core sections, 24576
    // for the IDs and triggers, then records of 27 and 28 bytes. The second is longer because its
    // parameter ID has two digits.
    EXPECT_EQ(compiled.XgetCacheFile().getSize(), 16384 + 24576 + 27 + 28);

    XDSPDravikNetlist loaded;
    loaded.XinitializeNetlistHeader(C_device, 2);
    ASSERT_TRUE(loaded.XloadFromCacheFile());
    EXPECT_EQ(filledBytes(loaded), filledBytes(compiled));
    EXPECT_EQ(loaded.XgenerateHash(), hash);
    std::uint16_t dynamic = 0;
    ASSERT_TRUE(loaded.XgetDynamicModuleID(3, dynamic));
    EXPECT_EQ(dynamic, 30);
    EXPECT_EQ(walk(loaded), walk(compiled));

    // Appending works after a load only if the image has taken over the end of the loaded records.
    // Otherwise the new record would overwrite the first one or leave a gap, and the walk would
    // not find three.
    ASSERT_TRUE(loaded.XwriteParameterTarget("/DSP/DVKSYS10/3/1/0/0/11", 13));
    const auto records = walk(loaded);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[2], (ReadRecord { "/DSP/DVKSYS10/3/1/0/0/11", 13, C_device }));

    XDSPDravikNetlist fromMemory;
    fromMemory.XinitializeNetlistHeader(C_device, 2);
    const auto bytes = filledBytes(compiled);
    // The filled bytes are enough to load from: the unused rest of the target area need not be
    // supplied.
    ASSERT_TRUE(fromMemory.XloadFromMemoryBuffer(bytes.data(), static_cast<int>(bytes.size())));
    EXPECT_EQ(walk(fromMemory), walk(compiled));
}

TEST_F(DravikNetlistImageTest, AnImageLoadedWithoutTargetAreaHasNoRecords)
{
    XDSPDravikNetlist netlist;
    netlist.XinitializeNetlistHeader(C_device, 1);
    ASSERT_TRUE(netlist.XwriteParameterTarget("/DSP/DVKSYS10/3/1/0/0/9", 1));
    const auto sections = filledBytes(netlist);

    // Just the core sections: the buffer is kept, and the record written before still sits
    // beyond the loaded length.
    ASSERT_TRUE(netlist.XloadFromMemoryBuffer(sections.data(), 16384));

    std::vector<ReadRecord> records;
    errorsOf([&] { records = walk(netlist); });
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(netlist.XgetTargetFill(), 0u);
}

TEST_F(DravikNetlistImageTest, CardListHoldsTwentyFourIDsInHostOrder)
{
    XDSPDravikNetlist netlist;
    netlist.XinitializeNetlistHeader(C_device, 1);

    // The 25th ID is dropped and the 24 before it stay: 24 times 4 bytes is 96.
    for (int id = 1; id <= 25; ++id)
        netlist.XaddCardIDToList(1000 + id);

    unsigned int size = 0;
    const int* cards = netlist.XgetCardConfigBuffer(size);
    ASSERT_EQ(size, 96u);
    EXPECT_EQ(cards[0], 1001);
    EXPECT_EQ(cards[23], 1024);

    juce::Array<int> fixed;
    for (int id = 0; id < 25; ++id)
        fixed.add(id);
    // Here the count matches the array, so it is the limit of 24 that refuses it. The earlier list
    // stays in place, as the size of 96 shows.
    netlist.XsetHardcodeCardConfig(25, fixed);
    netlist.XgetCardConfigBuffer(size);
    EXPECT_EQ(size, 96u) << "a list of 25 is refused as a whole";

    netlist.XsetHardcodeCardConfig(4, juce::Array<int> { 7, 8, 9 });
    netlist.XgetCardConfigBuffer(size);
    EXPECT_EQ(size, 96u) << "fewer IDs than the count are refused";

    // More IDs than the count are accepted, and the first three are taken: 3 times 4 bytes is 12.
    // The new list replaces the old one and is not added to it.
    netlist.XsetHardcodeCardConfig(3, juce::Array<int> { 7, 8, 9, 10 });
    cards = netlist.XgetCardConfigBuffer(size);
    ASSERT_EQ(size, 12u);
    EXPECT_EQ(cards[0], 7);
    EXPECT_EQ(cards[2], 9);

    netlist.XclearCardConfig();
    netlist.XgetCardConfigBuffer(size);
    EXPECT_EQ(size, 0u);
}

TEST_F(DravikNetlistImageTest, GenericProtocolBufferIsOwnedByTheImage)
{
    XDSPDravikNetlist netlist;
    unsigned char* buffer = netlist.XcreateGenericProtocolBuffer(5);
    ASSERT_NE(buffer, nullptr);
    // The caller writes its text into the returned memory, and the getter then hands out the same
    // pointer. The caller must not free it or use it after XclearGenericProtocol.
    std::memcpy(buffer, "<X/>\n", 5);

    unsigned int size = 0;
    EXPECT_EQ(netlist.XgetGenericProtocolBuffer(size), buffer);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(netlist.XgetGenericProtocolSize(), 5u);

    netlist.XclearGenericProtocol();
    EXPECT_EQ(netlist.XgetGenericProtocolBuffer(size), nullptr);
    EXPECT_EQ(size, 0u);
    // A size of zero yields null and leaves the recorded size at zero, so a caller must check the
    // pointer before writing.
    EXPECT_EQ(netlist.XcreateGenericProtocolBuffer(0), nullptr);
    EXPECT_EQ(netlist.XgetGenericProtocolSize(), 0u);

    netlist.XsetLuaDriverList("12 40 7");
    EXPECT_EQ(netlist.XgetLuaDriverList(), "12 40 7");
}

TEST_F(DravikNetlistImageTest, RoutingEntriesAreStoredInFileFormAndBadIndexesLogged)
{
    XDSPDravikNetlist netlist;
    // An entry is 12 bytes, an 8-byte device ID and a 4-byte point, both high byte first. The
    // table has 64 of them, hence 768 bytes.
    netlist.XsetNetworkLogicConfig(0, 0x0102030405060708ULL, 0x0A0B0C0D);
    netlist.XsetNetworkVoltageConfig(63, 0x1112131415161718ULL, -1);

    unsigned int size = 0;
    const unsigned char* logic = netlist.XgetNetworkLogicBuffer(size);
    ASSERT_EQ(size, 768u);
    EXPECT_EQ(bytesOf(logic, 12), (std::vector<unsigned char> { 1, 2, 3, 4, 5, 6, 7, 8, 0x0A, 0x0B, 0x0C, 0x0D }));
    const unsigned char* voltage = netlist.XgetNetworkVoltageBuffer(size);
    ASSERT_EQ(size, 768u);
    // Entry 63 starts at 63 * 12 = 756 and is the last one that fits. The point -1 is stored as
    // four FF bytes.
    EXPECT_EQ(bytesOf(voltage + 756, 12),
              (std::vector<unsigned char> { 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0xFF, 0xFF, 0xFF, 0xFF }));
    EXPECT_EQ(bytesOf(voltage, 12), std::vector<unsigned char>(12, 0));

    const auto logicBefore = bytesOf(logic, 768);
    const auto voltageBefore = bytesOf(voltage, 768);
    // 64 and -1 lie directly outside the valid range of 0 to 63, one on either side. A write to
    // either would land outside the table.
    const auto errors = errorsOf([&] {
        netlist.XsetNetworkLogicConfig(64, 1, 1);
        netlist.XsetNetworkVoltageConfig(-1, 1, 1);
    });
    EXPECT_EQ(errors, (std::vector<std::string> { "XDSPDravikNetlist->XsetNetworkLogicConfig: Invalid Index : 64",
                                                  "XDSPDravikNetlist->XsetNetworkVoltageConfig: Invalid Index : -1" }));
    EXPECT_EQ(bytesOf(logic, 768), logicBefore);
    EXPECT_EQ(bytesOf(voltage, 768), voltageBefore);
}

TEST_F(DravikNetlistImageTest, ReloadingARoutingFileTakesWholeEntriesInHostOrder)
{
    const juce::File dataFolder = root.child("root/data");
    ASSERT_TRUE(dataFolder.createDirectory().wasOk());

    // A second image serves to produce the bytes of the file, since its setters store entries in
    // the form the file uses.
    XDSPDravikNetlist source;
    source.XsetNetworkLogicConfig(0, 0x1122334455667788ULL, -2);
    source.XsetNetworkLogicConfig(1, 0x99, 3);
    unsigned int size = 0;
    const auto fileForm = bytesOf(source.XgetNetworkLogicBuffer(size), 768);

    struct Case
    {
        size_t fileLength;
        int wholeEntries;
    };

    // With 12 bytes to an entry, a 13-byte file gives one entry and its odd byte is ignored. An
    // empty file gives none, 24 bytes give two and 768 the full table.
    for (const Case& c : { Case { 13, 1 }, Case { 0, 0 }, Case { 24, 2 }, Case { 768, 64 } })
    {
        SCOPED_TRACE(c.fileLength);
        // In spite of its extension the file holds the raw binary table.
        ASSERT_TRUE(writeBytes(dataFolder.getChildFile("NetworkLogicConfig.xml"),
                               std::vector<unsigned char>(fileForm.begin(), fileForm.begin() + static_cast<long>(c.fileLength))));

        XDSPDravikNetlist netlist;
        netlist.XsetNetworkLogicConfig(5, 0xDEAD, 9); // replaced by the reload
        netlist.XreloadNetworkLogicConfigFile();
        const unsigned char* table = netlist.XgetNetworkLogicBuffer(size);

        unsigned long long device = 0;
        int point = 0;
        // Reloaded entries are in host order, unlike those stored by the setters, so they are read
        // through this helper instead of being compared with the file's bytes.
        XDSPDravikNetlist::XgetHostOrderNetworkEntry(table, 0, device, point);
        EXPECT_EQ(device, c.wholeEntries > 0 ? 0x1122334455667788ULL : 0ULL);
        EXPECT_EQ(point, c.wholeEntries > 0 ? -2 : 0);
        XDSPDravikNetlist::XgetHostOrderNetworkEntry(table, 1, device, point);
        EXPECT_EQ(device, c.wholeEntries > 1 ? 0x99ULL : 0ULL);
        EXPECT_EQ(point, c.wholeEntries > 1 ? 3 : 0);
        XDSPDravikNetlist::XgetHostOrderNetworkEntry(table, 5, device, point);
        EXPECT_EQ(device, 0u);
        EXPECT_EQ(point, 0);
    }
}

TEST_F(DravikNetlistImageTest, AMissingRoutingFileLeavesAZeroTable)
{
    XDSPDravikNetlist netlist;
    // Entry 3 is set in both tables so that the zeros expected at the end show that a failed
    // reload clears the earlier contents.
    netlist.XsetNetworkLogicConfig(3, 5, 5);
    netlist.XsetNetworkVoltageConfig(3, 5, 5);

    const auto errors = errorsOf([&] {
        netlist.XreloadNetworkLogicConfigFile();
        netlist.XreloadNetworkVoltageConfigFile();
    });

    const std::string data = root.child("root/data").getFullPathName().toStdString();
    // The two messages are compared exactly, and they differ: the logic one has a colon after
    // "Found", the voltage one has just a space.
    EXPECT_EQ(errors, (std::vector<std::string> {
                          "XDSPDravikNetlist::XreloadNetworkLogicConfigFile: File Not Found : " + data + "/NetworkLogicConfig.xml",
                          "XDSPDravikNetlist::XreloadNetworkVoltageConfigFile: File Not Found " + data + "/NetworkVoltageConfig.xml" }));
    unsigned int size = 0;
    EXPECT_EQ(bytesOf(netlist.XgetNetworkLogicBuffer(size), 768), std::vector<unsigned char>(768, 0));
    EXPECT_EQ(bytesOf(netlist.XgetNetworkVoltageBuffer(size), 768), std::vector<unsigned char>(768, 0));
}

TEST_F(DravikNetlistImageTest, ParameterDumpListsIDsTriggersAndRecords)
{
    XDSPDravikNetlist netlist;
    netlist.XinitializeNetlistHeader(C_device, 1);
    ASSERT_TRUE(netlist.XwritePermID(5));
    ASSERT_TRUE(netlist.XwritePresetActionTriggerParameter(0, OrvaneDSPActionTriggerType_PresetRecall, 2));
    ASSERT_TRUE(netlist.XwriteParameterTarget("/A", 1));
    ASSERT_TRUE(netlist.XwriteParameterTarget("/B", 2));

    netlist.XdumpParamSection();

    const std::string text = readText(folder.child("DSP_paramDebug.txt"));
    // The dump shows 16 bytes to a row, with the offset in decimal, so the second row starts at
    // 000016. The permanent ID 5 appears as 00 05, and unused places as ff.
    const std::string start = "\r\n\r\n******** Perm ID Section *********** \r\n"
                              "000000: 00 05 ff ff  ff ff ff ff    ff ff ff ff  ff ff ff ff \r\n"
                              "000016: ff ff ff ff  ff ff ff ff    ff ff ff ff  ff ff ff ff \r\n";
    EXPECT_EQ(text.substr(0, start.size()), start);
    EXPECT_NE(text.find("******** Action Trigger section *********** \r\n     * Channel : 0\r\n"
                        "        01 00 02 ff  ff ff ff ff    ff ff ff ff  ff ff ff ff\r\n"),
              std::string::npos);
    // In the dump every record gets its own line with " : " between target and value, in place of
    // the semicolons and the final carriage return of the image.
    const std::string end = "******** Parameter section *********** \r\n/A : 1\r\n/B : 2\r\n";
    // Guards the subtraction below: with a shorter text the unsigned result would wrap around and
    // substr would throw.
    ASSERT_GE(text.size(), end.size());
    EXPECT_EQ(text.substr(text.size() - end.size()), end);
}
