// The preset image's common part and the current family's presets: segment header, records,
// hash rule, reading records back into identities, the cache file in both directions and the
// checks on lengths that arrive from a device or a file.
#include "ImageTestSupport.h"
#include "image/XDSPDravikPreset.h"
#include "parameter/XDSPOrvaneParameterID.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace dravik::test;

namespace
{
// Part of the cache file's name, 4242_Preset.dat, which cacheFile() and the folder check spell
// out.
constexpr unsigned long long C_device = 4242;

// Copies the header and the records in use, not the full 1 MiB area. An empty vector stands for a
// null buffer.
std::vector<unsigned char> filledSegment(XDSPOrvanePreset& presets, std::uint16_t id)
{
    unsigned int length = 0;
    const unsigned char* bytes = presets.XgetFilledPresetBuffer(id, length);
    return bytes == nullptr ? std::vector<unsigned char>() : bytesOf(bytes, length);
}

// Walks a preset's records from index 0 and collects the targets, and the values if a vector is
// given. Records that cannot be decoded do not show up, so callers compare the result with the
// list of good ones.
std::vector<std::string> walkTargets(XDSPDravikPreset& presets, std::uint16_t id, std::vector<int>* values = nullptr)
{
    std::vector<std::string> targets;
    XDSPOrvaneParameterID param;
    param.XsetDSPDeviceType(OrvaneDSPType_Dravik);
    unsigned int index = 0;
    int value = 0;

    // The call moves index to the next record itself. False ends the walk, whether the records are
    // used up or an error stopped it.
    while (presets.XobtainParamIDAndDateFromBuffer(id, index, param, value))
    {
        targets.push_back(param.XgetProtocolTargetString().toStdString());
        // The records hold no device ID; the reader fills it in from the image the record came
        // from.
        EXPECT_EQ(param.XgetDevicePhysicalID(), presets.XgetDeviceID());
        if (values != nullptr)
            values->push_back(value);
    }

    return targets;
}

/** A preset with the given records, hashed as the compiler leaves it. */
void addPreset(XDSPDravikPreset& presets, std::uint16_t id, const juce::String& name,
               const std::vector<std::pair<std::string, int>>& records)
{
    // ASSERT_TRUE leaves only this helper, not the calling test, which then goes on with an
    // incomplete preset and may show further failures.
    ASSERT_TRUE(presets.XenablePreset(id, name, false));
    for (const auto& [target, value] : records)
        ASSERT_TRUE(presets.XwriteNextPresetValue(id, juce::String(target), value));
    // Has to come after the last record: the hash covers the records, so one written later makes
    // the stored hash stale.
    presets.XgenerateHash(id);
}

class PresetImageTest : public ImageTest
{
protected:
    juce::File cacheFile() const { return folder.child("4242_Preset.dat"); }
};
} // namespace

// Pins the segment layout: bytes 0 and 1 ID, 2 to 5 data length, 6 mute flag, 7 to 38 name, 39 to
// 70 hash, and the records from 80. Both numbers are stored most significant byte first.
TEST_F(PresetImageTest, AnEnabledPresetStartsWithIDLengthMuteFlagAndName)
{
    XDSPDravikPreset presets;
    presets.XsetDeviceID(C_device);
    ASSERT_TRUE(presets.XenablePreset(3, "Main", true));

    auto segment = filledSegment(presets, 3);
    // With no records the filled part is just the 80-byte header.
    ASSERT_EQ(segment.size(), 80u);
    EXPECT_EQ(std::vector<unsigned char>(segment.begin(), segment.begin() + 11),
              (std::vector<unsigned char> { 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0xFF, 'M', 'a', 'i', 'n' }));
    EXPECT_EQ(std::vector<unsigned char>(segment.begin() + 11, segment.begin() + 39), std::vector<unsigned char>(28, 0x00));
    // The 32 bytes of the hash field and the 9 bytes after it, up to the records, are still blank.
    EXPECT_EQ(std::vector<unsigned char>(segment.begin() + 39, segment.end()), std::vector<unsigned char>(41, 0xFF));
    // In this family a preset counts as present once it has a data length above 0; enabling alone
    // is not enough.
    EXPECT_FALSE(presets.XhasPreset(3)) << "no records yet";

    // The record is stored as text: 23 characters of target, a colon, "-5" and a carriage return,
    // 27 bytes in all.
    ASSERT_TRUE(presets.XwriteNextPresetValue(3, "/DSP/DVKSYS10/3/1/0/0/9", -5));
    segment = filledSegment(presets, 3);
    ASSERT_EQ(segment.size(), 80u + 27u);
    // The length in the header counts the records only, without the 80 header bytes, and is
    // brought up to date by the write itself.
    EXPECT_EQ(std::vector<unsigned char>(segment.begin() + 2, segment.begin() + 6),
              (std::vector<unsigned char> { 0x00, 0x00, 0x00, 27 }));
    EXPECT_EQ(std::string(segment.begin() + 80, segment.end()), "/DSP/DVKSYS10/3/1/0/0/9:-5\r");
    EXPECT_TRUE(presets.XhasPreset(3));
    EXPECT_EQ(presets.XgetPresetName(3), "Main");

    // Forty characters for a field of 32: the name is cut, and it must read back right with no
    // zero left to end it.
    ASSERT_TRUE(presets.XenablePreset(4, juce::String(std::string(40, 'n')), false));
    EXPECT_EQ(filledSegment(presets, 4)[6], 0x00);
    EXPECT_EQ(presets.XgetPresetName(4), juce::String(std::string(32, 'n')));
}

TEST_F(PresetImageTest, TheHashIsTheMD5OfTheSegmentWithItsHashFieldSetToFF)
{
    XDSPDravikPreset presets;
    addPreset(presets, 7, "Hall", { { "/DSP/DVKSYS10/3/1/0/0/9", 1 }, { "/DSP/DVKSYS10/3/1/0/0/10", 2 } });

    const juce::String hash = presets.XgetHash(7);
    auto segment = filledSegment(presets, 7);
    ASSERT_EQ(hash.length(), 32);
    EXPECT_EQ(std::string(segment.begin() + 39, segment.begin() + 71), hash.toStdString());

    // The digest is computed with its own field blank, so the stored characters are replaced by
    // 0xFF before comparing.
    std::fill(segment.begin() + 39, segment.begin() + 71, 0xFF);
    EXPECT_EQ(md5Of(segment.data(), segment.size()), hash.toStdString());
    // The earlier hash is in the segment at this point and must not influence the result.
    EXPECT_EQ(presets.XgenerateHash(7), hash) << "recomputing an unchanged segment";

    // Writing a record does not refresh the hash; the call to XgenerateHash that follows does.
    ASSERT_TRUE(presets.XwriteNextPresetValue(7, "/DSP/DVKSYS10/3/1/0/0/11", 3));
    EXPECT_NE(presets.XgenerateHash(7), hash);

    // Preset 8 has a header but no records, and preset 9 has no segment; neither gets a hash.
    ASSERT_TRUE(presets.XenablePreset(8, "Empty", false));
    EXPECT_EQ(presets.XgenerateHash(8), "");
    EXPECT_EQ(presets.XgenerateHash(9), "");
}

TEST_F(PresetImageTest, ASegmentReceivedWholeHashesAsItsSenderDid)
{
    XDSPDravikPreset sender;
    addPreset(sender, 12, "Show", { { "/DSP/DVKSYS10/3/1/0/0/9", 4 } });
    const auto sent = filledSegment(sender, 12);

    XDSPDravikPreset receiver;
    unsigned int size = 0;
    // Creates a segment of full size, 80 + 1048576 = 1048656 bytes, filled with 0xFF, for a
    // transfer to write into.
    unsigned char* segment = receiver.XgetEntirePresetBuffer(12, size);
    ASSERT_NE(segment, nullptr);
    EXPECT_EQ(size, 1048656u);
    EXPECT_EQ(segment[size - 1], 0xFF);
    // Copies the sender's header as well, so name, data length and hash arrive with the records.
    std::memcpy(segment, sent.data(), sent.size());
    // The raw copy bypasses the image, so it must be told how many record bytes are in use: 106
    // received minus the header leaves 26.
    ASSERT_TRUE(receiver.XupdatePresetDataSize(12, static_cast<int>(sent.size()) - 80));

    // Recomputed on the receiving side, so it confirms the bytes and does not merely repeat the
    // hash that was copied in.
    EXPECT_EQ(receiver.XgenerateHash(12), sender.XgetHash(12));
    EXPECT_EQ(filledSegment(receiver, 12), sent);
}

TEST_F(PresetImageTest, ADataSizeTheSegmentCannotHoldIsRefused)
{
    XDSPDravikPreset presets;
    // "/A:1" and a carriage return are 5 bytes, so the segment has 85.
    addPreset(presets, 1, "A", { { "/A", 1 } });

    // One byte over the limit, a negative size, and the largest int, to which the 80 header bytes
    // cannot be added without overflow.
    for (const int size : { 1048577, -1, 0x7FFFFFFF })
    {
        SCOPED_TRACE(size);
        bool accepted = true;
        const auto errors = errorsOf([&] { accepted = presets.XupdatePresetDataSize(1, size); });
        EXPECT_FALSE(accepted);
        EXPECT_EQ(errors.size(), 1u);
        // A refused size leaves the earlier length in force.
        EXPECT_EQ(filledSegment(presets, 1).size(), 85u);
    }

    // The limit itself is allowed: 1 MiB of records fills the segment exactly.
    EXPECT_TRUE(presets.XupdatePresetDataSize(1, 1048576));
    EXPECT_EQ(filledSegment(presets, 1).size(), 1048656u);
}

TEST_F(PresetImageTest, ARecordThatDoesNotFitFailsAndEarlierRecordsStay)
{
    XDSPDravikPreset presets;
    ASSERT_TRUE(presets.XenablePreset(0, "Big", false));

    // Target, ":", one digit and the carriage return fill the 1 MiB exactly.
    const juce::String target("/" + std::string(1048572, 'x'));
    // 1048573 characters of target and 3 more bytes make 1048576, so a record that ends on the
    // last byte is still accepted.
    ASSERT_TRUE(presets.XwriteNextPresetValue(0, target, 1));
    EXPECT_EQ(filledSegment(presets, 0).size(), 1048656u);

    // Refused as a whole: the length stays at 0x00100000 and the last byte is still the carriage
    // return of the first record, so no part of the new one was written.
    EXPECT_FALSE(presets.XwriteNextPresetValue(0, "/A", 2));
    const auto segment = filledSegment(presets, 0);
    EXPECT_EQ(segment.size(), 1048656u);
    EXPECT_EQ(std::vector<unsigned char>(segment.begin() + 2, segment.begin() + 6),
              (std::vector<unsigned char> { 0x00, 0x10, 0x00, 0x00 }));
    EXPECT_EQ(segment.back(), '\r');

    EXPECT_FALSE(presets.XwriteNextPresetValue(1, "/A", 2)) << "preset 1 was never enabled";
}

TEST_F(PresetImageTest, RecordsReadBackAndARecordThatNamesNoParameterIsPassedOver)
{
    XDSPDravikPreset presets;
    presets.XsetDeviceID(C_device);
    // The middle record is well formed as text but its target names no parameter, so the walk has
    // to get past it to reach the third.
    addPreset(presets, 2, "P", { { "/DSP/DVKSYS10/3/1/0/0/9", 10 }, { "/Sys/Name", 5 }, { "/DSP/DVKCPU_0/1/7/255/0/0", -3 } });

    std::vector<int> values;
    std::vector<std::string> targets;
    // The bad record costs one log line and no extra call: the call that meets it goes on and
    // returns the record after it.
    const auto errors = errorsOf([&] { targets = walkTargets(presets, 2, &values); });

    EXPECT_EQ(targets, (std::vector<std::string> { "/DSP/DVKSYS10/3/1/0/0/9", "/DSP/DVKCPU_0/1/7/255/0/0" }));
    EXPECT_EQ(values, (std::vector<int> { 10, -3 }));
    EXPECT_EQ(errors, std::vector<std::string> {
                          "XDSPDravikPreset->XobtainParamIDAndDateFromBuffer: Cannot decode target : /Sys/Name" });

    // Only an undecodable record left: nothing is reported as read and the identity keeps
    // the parameter it had.
    XDSPDravikPreset bad;
    addPreset(bad, 0, "B", { { "/Sys/Name", 5 } });
    XDSPOrvaneParameterID param;
    param.XsetDSPDeviceType(OrvaneDSPType_Dravik);
    // Gives the identity a known parameter first, so that a failed read which half changed it
    // would be noticed.
    ASSERT_TRUE(param.XdecodeParameterFromControlString(juce::String("/DSP/OLD/8/1/2/3/4")));
    unsigned int index = 0;
    // No record holds -1, so finding it afterwards shows that the value was not written.
    int value = -1;
    errorsOf([&] { EXPECT_FALSE(bad.XobtainParamIDAndDateFromBuffer(0, index, param, value)); });
    EXPECT_EQ(value, -1);
    EXPECT_EQ(param.XgetProtocolTargetString(), "/DSP/OLD/8/1/2/3/4");
}

TEST_F(PresetImageTest, ARecordThatIsNotUtf8IsPassedOverAndTheRecordsAfterItRead)
{
    // A segment received from a device holds whatever came: the middle record is damaged in
    // place, in its target or in its value. It is passed over with its line; the records on
    // both sides of it read, and the identity only ever holds a record that read whole.
    struct Case
    {
        const char* name;
        // Both strings must have the same length, since the damage is written over the record in
        // place and must not move the records after it.
        std::string from;
        std::string to;
    };
    // 0x80 is a continuation byte with no lead byte, C0 80 is an overlong form, and C3 announces a
    // second byte but meets the carriage return. The first literal is split because the D would
    // otherwise be read as a further digit of the hex escape.
    const Case cases[] = {
        { "stray continuation byte in the target", "MID", "M\x80" "D" },
        { "overlong form in the target", "MID", "\xC0\x80M" },
        { "value cut inside a sequence", ":17", ":1\xC3" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        XDSPDravikPreset presets;
        presets.XsetDeviceID(C_device);
        addPreset(presets, 4, "P",
                  { { "/DSP/FIRST/1/2/3/4/5", 1 }, { "/DSP/MID/1/2/3/4/5", 17 }, { "/DSP/LAST/1/2/3/4/5", 3 } });

        unsigned int length = 0;
        // Points into the image's own segment, not into a copy, so the damage written through it
        // is what the walk reads.
        unsigned char* bytes = presets.XgetFilledPresetBuffer(4, length);
        ASSERT_NE(bytes, nullptr);
        std::string segment(reinterpret_cast<const char*>(bytes), length);
        const size_t at = segment.find("/DSP/MID/1/2/3/4/5:17");
        ASSERT_NE(at, std::string::npos);
        // Searches from the start of the middle record, so the damage lands there and not in a
        // neighbour.
        const size_t patch = segment.find(c.from, at);
        ASSERT_EQ(c.from.size(), c.to.size());
        // The stored hash no longer fits after this. The walk reads the records all the same, so
        // it does not depend on the hash.
        std::memcpy(bytes + patch, c.to.data(), c.to.size());

        std::vector<int> values;
        std::vector<std::string> targets;
        // The broken record must still be stepped over up to its carriage return, or the third
        // record would be lost.
        const auto errors = errorsOf([&] { targets = walkTargets(presets, 4, &values); });
        EXPECT_EQ(targets, (std::vector<std::string> { "/DSP/FIRST/1/2/3/4/5", "/DSP/LAST/1/2/3/4/5" }));
        EXPECT_EQ(values, (std::vector<int> { 1, 3 }));
        EXPECT_EQ(errors, std::vector<std::string> {
                              "XDSPDravikPreset->XobtainParamIDAndDateFromBuffer: record is not valid UTF-8" });
    }
}

TEST_F(PresetImageTest, ReadingOutsideTheRecordsOrAnAbsentPreset)
{
    XDSPDravikPreset presets;
    addPreset(presets, 0, "P", { { "/A", 1 } });
    XDSPOrvaneParameterID param;
    param.XsetDSPDeviceType(OrvaneDSPType_Dravik);
    int value = 0;

    // The first index past the 1 MiB record area. This counts as a wrong call and is logged,
    // unlike the two cases below.
    unsigned int index = 1048576;
    EXPECT_EQ(errorsOf([&] { EXPECT_FALSE(presets.XobtainParamIDAndDateFromBuffer(0, index, param, value)); }),
              std::vector<std::string> {
                  "XDSPDravikPreset->XobtainParamIDAndDateFromBuffer: BufferIndex out of range. Max size of buffer:1048576 pointer:1048576" });

    index = 0;
    EXPECT_TRUE(errorsOf([&] { EXPECT_FALSE(presets.XobtainParamIDAndDateFromBuffer(5, index, param, value)); }).empty());
    // Inside the area but past the 5 bytes in use, which is the normal end of a walk, so it is
    // false without a line.
    index = 40;
    EXPECT_TRUE(errorsOf([&] { EXPECT_FALSE(presets.XobtainParamIDAndDateFromBuffer(0, index, param, value)); }).empty());
}

TEST_F(PresetImageTest, AnInvalidPresetIDIsLoggedByEveryOperation)
{
    XDSPDravikPreset presets;
    XDSPOrvaneParameterID param;
    unsigned int number = 0;
    int value = 0;

    struct Operation
    {
        std::string message;
        std::function<void()> call;
    };

    // IDs run from 0 to 199, so 200 is the first invalid one. The class name in a line tells
    // whether the common base or this family's class made the check.
    const std::vector<Operation> operations {
        { "XDSPOrvanePreset->XgetHash: Invalid preset ID:200", [&] { EXPECT_EQ(presets.XgetHash(200), ""); } },
        { "XDSPOrvanePreset->XenablePreset: Invalid preset ID:200", [&] { EXPECT_FALSE(presets.XenablePreset(200, "X", false)); } },
        { "XDSPOrvanePreset->XupdatePresetDataSize: Invalid preset ID:200", [&] { EXPECT_FALSE(presets.XupdatePresetDataSize(200, 1)); } },
        { "XDSPOrvanePreset->XclearPreset: Invalid preset ID:200", [&] { presets.XclearPreset(200); } },
        { "XDSPOrvanePreset->XhasPreset: Invalid preset ID:200", [&] { EXPECT_FALSE(presets.XhasPreset(200)); } },
        { "XDSPOrvanePreset->XgetFilledPresetBuffer: Invalid preset ID:200",
          [&] { EXPECT_EQ(presets.XgetFilledPresetBuffer(200, number), nullptr); } },
        { "XDSPOrvanePreset->XgetEntirePresetBuffer: Invalid preset ID:200",
          [&] { EXPECT_EQ(presets.XgetEntirePresetBuffer(200, number), nullptr); } },
        { "XDSPDravikPreset->XgenerateHash: Invalid preset ID:200", [&] { EXPECT_EQ(presets.XgenerateHash(200), ""); } },
        { "XDSPDravikPreset->XgetPresetName: Invalid preset ID:200", [&] { EXPECT_EQ(presets.XgetPresetName(200), ""); } },
        { "XDSPDravikPreset->XwriteNextPresetValue: Invalid preset ID:200",
          [&] { EXPECT_FALSE(presets.XwriteNextPresetValue(200, "/A", 1)); } },
        { "XDSPDravikPreset->XobtainParamIDAndDateFromBuffer: Invalid preset ID:200",
          [&] { EXPECT_FALSE(presets.XobtainParamIDAndDateFromBuffer(200, number, param, value)); } },
    };

    for (const auto& operation : operations)
    {
        SCOPED_TRACE(operation.message);
        // The whole list is compared, so an operation that passes the bad ID on to another one and
        // logs twice fails here.
        EXPECT_EQ(errorsOf(operation.call), std::vector<std::string> { operation.message });
    }

    // A valid ID without a segment gets a line of its own, distinct from that of an invalid ID.
    EXPECT_EQ(errorsOf([&] { EXPECT_EQ(presets.XgetFilledPresetBuffer(4, number), nullptr); }),
              std::vector<std::string> { "XDSPOrvanePreset->XgetFilledPresetBuffer: Null buffer detected" });
}

TEST_F(PresetImageTest, TheValueWritersOfTheOtherFamilyAreProgramErrors)
{
    XDSPDravikPreset presets;
    // Enabled first, so that the refusals below cannot come from a missing preset.
    ASSERT_TRUE(presets.XenablePreset(0, "P", false));

    EXPECT_EQ(errorsOf([&] { EXPECT_FALSE(presets.XwriteNextPresetValue(0, 5)); }),
              std::vector<std::string> { "XDSPOrvanePreset::XwriteNextPresetValue: Program error, should not be called" });
    EXPECT_EQ(errorsOf([&] { EXPECT_FALSE(presets.XwriteNextDisabledPresetValue(0)); }),
              std::vector<std::string> { "XDSPOrvanePreset::XwriteNextDisabledPresetValue: Program error, should not be called" });
}

TEST_F(PresetImageTest, ClearingAndReinitialisingEmptyThePresets)
{
    XDSPDravikPreset presets;
    addPreset(presets, 1, "A", { { "/A", 1 } });
    addPreset(presets, 2, "B", { { "/B", 2 } });

    presets.XclearPreset(1);
    EXPECT_FALSE(presets.XhasPreset(1));
    EXPECT_EQ(presets.XgetHash(1), "");
    EXPECT_EQ(presets.XgetPresetName(1), "");

    // Sets the device ID and empties what is left, here preset 2, while the count stays at 200.
    presets.XinitializePresetHeader(C_device);
    EXPECT_EQ(presets.XgetDeviceID(), C_device);
    EXPECT_EQ(presets.XgetMaxNumberOfSystemPreset(), 200u);
    EXPECT_FALSE(presets.XhasPreset(2));
    EXPECT_EQ(presets.XgetHash(2), "");
    unsigned int size = 0;
    const unsigned char* segment = presets.XgetEntirePresetBuffer(2, size);
    // 90 bytes cover the header and the place where the 5-byte record of "B" was, so neither may
    // survive.
    EXPECT_EQ(bytesOf(segment, 90), std::vector<unsigned char>(90, 0xFF));

    // Preset 2 has just been given a blank segment again; after this call the segment itself is
    // gone, not only its content.
    presets.XclearAllPreset();
    EXPECT_EQ(errorsOf([&] { presets.XgetFilledPresetBuffer(2, size); }),
              std::vector<std::string> { "XDSPOrvanePreset->XgetFilledPresetBuffer: Null buffer detected" });
}

TEST_F(PresetImageTest, CacheFileHoldsThePresentPresetsAndLoadsBack)
{
    XDSPDravikPreset presets;
    presets.XsetDeviceID(C_device);
    // Added before preset 1 on purpose: the file is written in order of ID, not of creation.
    addPreset(presets, 4, "Four", { { "/DSP/DVKSYS10/3/1/0/0/9", 4 }, { "/DSP/DVKSYS10/3/1/0/0/10", 44 } });
    addPreset(presets, 1, "One", { { "/DSP/DVKSYS10/3/1/0/0/9", 1 } });
    ASSERT_TRUE(presets.XenablePreset(2, "Nothing", false)); // data length 0: not cached

    ASSERT_TRUE(presets.XwriteToCacheFile());
    EXPECT_EQ(presets.XgetCacheFile(), cacheFile());

    // The file is the filled segments one after another, without gaps or blanks for absent
    // presets. A reader finds the next entry only through the data length in each header.
    std::vector<unsigned char> expected = filledSegment(presets, 1);
    const auto four = filledSegment(presets, 4);
    expected.insert(expected.end(), four.begin(), four.end());
    EXPECT_EQ(fileBytes(cacheFile()), expected);

    XDSPDravikPreset loaded;
    loaded.XsetDeviceID(C_device);
    // Unlike the older family's load, this one touches only the presets that have an entry in the
    // file.
    ASSERT_TRUE(loaded.XenablePreset(2, "Kept", false)); // not in the file: keeps its state
    ASSERT_TRUE(loaded.XloadFromCacheFile());

    for (std::uint16_t id : { 1, 4 })
    {
        SCOPED_TRACE(id);
        EXPECT_TRUE(loaded.XhasPreset(id));
        // No XgenerateHash call is needed after this load; the hash is there at once.
        EXPECT_EQ(loaded.XgetHash(id), presets.XgetHash(id));
        EXPECT_EQ(loaded.XgetPresetName(id), presets.XgetPresetName(id));
        EXPECT_EQ(walkTargets(loaded, id), walkTargets(presets, id));
    }
    EXPECT_FALSE(loaded.XhasPreset(0));
    EXPECT_EQ(loaded.XgetPresetName(2), "Kept");
}

// A cache file that exists but cannot be opened is no preset image: the load fails with its
// line instead of answering true for nothing read, and every preset keeps its state.
TEST_F(PresetImageTest, ACacheFileThatCannotBeOpenedFailsTheLoadAndChangesNothing)
{
    XDSPDravikPreset cached;
    cached.XsetDeviceID(C_device);
    addPreset(cached, 1, "Cached", { { "/DSP/DVKSYS10/3/1/0/0/9", 1 } });
    ASSERT_TRUE(cached.XwriteToCacheFile());

    XDSPDravikPreset presets;
    presets.XsetDeviceID(C_device);
    // Same ID as in the file but another name and value, so a load that changed the preset before
    // failing would be seen.
    addPreset(presets, 1, "Held", { { "/DSP/DVKSYS10/3/1/0/0/9", 5 } });
    const auto held = filledSegment(presets, 1);
    {
        // Ends with the block, so the last load of the test finds the file readable.
        UnreadableCacheFiles unreadable(-1);
        EXPECT_EQ(errorsOf([&] { EXPECT_FALSE(presets.XloadFromCacheFile()); }),
                  std::vector<std::string> { "XDSPDravikPreset->XloadFromCacheFile: Cannot open preset File:"
                                             + cacheFile().getFullPathName().toStdString() });
    }
    EXPECT_EQ(filledSegment(presets, 1), held);
    EXPECT_EQ(presets.XgetPresetName(1), "Held");

    // The file was intact all along: the same call now replaces "Held" with "Cached".
    ASSERT_TRUE(presets.XloadFromCacheFile());
    EXPECT_EQ(presets.XgetPresetName(1), "Cached");
}

TEST_F(PresetImageTest, AnEntryCutShortOrAnnouncingMoreThanTheFileHoldsEndsTheLoad)
{
    XDSPDravikPreset source;
    addPreset(source, 1, "One", { { "/A", 1 } });
    addPreset(source, 3, "Three", { { "/B", 2 }, { "/C", 3 } });
    const auto first = filledSegment(source, 1);
    const auto second = filledSegment(source, 3);

    struct Case
    {
        const char* name;
        std::vector<unsigned char> secondEntry;
        std::string message;
    };

    // Loses only the final carriage return: the header announces 10 bytes of records and 9 are
    // there.
    auto cut = second;
    cut.resize(cut.size() - 1);
    auto huge = std::vector<unsigned char>(second.begin(), second.begin() + 80);
    // 0x000F4240 is below the 1 MiB limit, so the length passes as possible and only the missing
    // bytes give it away.
    huge[2] = 0x00; huge[3] = 0x0F; huge[4] = 0x42; huge[5] = 0x40; // 1,000,000 bytes announced
    huge.push_back('/');

    const std::vector<Case> cases {
        { "cut by one byte", cut, "XDSPDravikPreset->XloadFromCacheFile: Cannot read in full data segment of size :10" },
        { "announces 1,000,000", huge, "XDSPDravikPreset->XloadFromCacheFile: Cannot read in full data segment of size :1000000" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A good entry stands in front, to show that what was read before the broken one is kept.
        std::vector<unsigned char> content(first);
        content.insert(content.end(), c.secondEntry.begin(), c.secondEntry.end());
        ASSERT_TRUE(writeBytes(cacheFile(), content));

        XDSPDravikPreset loaded;
        loaded.XsetDeviceID(C_device);
        bool result = false;
        const auto errors = errorsOf([&] { result = loaded.XloadFromCacheFile(); });

        // The load reports success in spite of the broken tail; only the log line tells that an
        // entry was dropped.
        EXPECT_TRUE(result);
        EXPECT_EQ(errors, std::vector<std::string> { c.message });
        EXPECT_TRUE(loaded.XhasPreset(1));
        EXPECT_EQ(loaded.XgetHash(1), source.XgetHash(1));
        EXPECT_FALSE(loaded.XhasPreset(3));
    }
}

TEST_F(PresetImageTest, HeadersWithAnImpossibleIDOrLengthArePassedOver)
{
    XDSPDravikPreset source;
    addPreset(source, 5, "Five", { { "/A", 1 } });
    const auto good = filledSegment(source, 5);

    std::vector<unsigned char> badID(80, 0xFF);
    badID[0] = 0x00; badID[1] = 200;     // ID 200
    // Announces 5 bytes of records, but none follow in the file. A refused header is passed over
    // by its own 80 bytes, not by the length it claims, so the next header is still found.
    badID[2] = badID[3] = badID[4] = 0; badID[5] = 5;
    std::vector<unsigned char> badLength(80, 0xFF);
    badLength[0] = 0; badLength[1] = 6;
    // 0x00100001 is 1048577, one more than a segment can hold.
    badLength[2] = 0x00; badLength[3] = 0x10; badLength[4] = 0x00; badLength[5] = 0x01; // 1 MiB + 1

    std::vector<unsigned char> content(badID);
    content.insert(content.end(), badLength.begin(), badLength.end());
    // The good entry comes last, so it is found only if the loader keeps its place through both
    // bad headers.
    content.insert(content.end(), good.begin(), good.end());
    ASSERT_TRUE(writeBytes(cacheFile(), content));

    XDSPDravikPreset loaded;
    loaded.XsetDeviceID(C_device);
    ASSERT_TRUE(loaded.XloadFromCacheFile());
    EXPECT_TRUE(loaded.XhasPreset(5));
    EXPECT_FALSE(loaded.XhasPreset(6));
    EXPECT_EQ(loaded.XgetHash(5), source.XgetHash(5));
}

TEST_F(PresetImageTest, ASegmentWhoseHeaderAnnouncesMoreThanItHoldsIsNotCached)
{
    XDSPDravikPreset presets;
    presets.XsetDeviceID(C_device);
    addPreset(presets, 0, "Zero", { { "/A", 1 } });

    // As a device transfer may leave it: the header claims 2 MiB of records.
    unsigned int size = 0;
    // Gives preset 7 a blank segment, as for a transfer; the six bytes written below are its ID
    // and a length of 0x00200000.
    unsigned char* segment = presets.XgetEntirePresetBuffer(7, size);
    ASSERT_NE(segment, nullptr);
    const unsigned char header[] = { 0x00, 0x07, 0x00, 0x20, 0x00, 0x00 };
    std::memcpy(segment, header, sizeof(header));
    // Accepted, as 5 is a possible size, but the header goes on claiming 2097152 bytes, and that
    // is the length the cache writer checks.
    ASSERT_TRUE(presets.XupdatePresetDataSize(7, 5));

    bool written = false;
    const auto errors = errorsOf([&] { written = presets.XwriteToCacheFile(); });

    // One bad preset is left out with a line and does not fail the write; the other presets still
    // reach the file.
    EXPECT_TRUE(written);
    EXPECT_EQ(errors, std::vector<std::string> { "XDSPDravikPreset->XwriteToCacheFile: Invalid data length of preset 7 :2097152" });
    EXPECT_EQ(fileBytes(cacheFile()), filledSegment(presets, 0));
}

TEST_F(PresetImageTest, CacheFileFailuresAreReportedAndLeaveNoPartialFile)
{
    XDSPDravikPreset presets;
    // Without a device ID there is no file name, so both directions are refused before any file is
    // looked for.
    EXPECT_EQ(errorsOf([&] { EXPECT_FALSE(presets.XwriteToCacheFile()); }),
              std::vector<std::string> { "XDSPDravikPreset->XwriteToCacheFile: Cannot read, device ID 0" });
    EXPECT_EQ(errorsOf([&] { EXPECT_FALSE(presets.XloadFromCacheFile()); }),
              std::vector<std::string> { "XDSPDravikPreset->XloadFromCacheFile: Cannot load, device ID 0" });

    presets.XsetDeviceID(C_device);
    EXPECT_EQ(errorsOf([&] { EXPECT_FALSE(presets.XloadFromCacheFile()); }),
              std::vector<std::string> { "XDSPDravikPreset->XloadFromCacheFile: File Not Found" + cacheFile().getFullPathName().toStdString() });

    addPreset(presets, 0, "Zero", { { "/A", 1 } });
    ASSERT_TRUE(presets.XwriteToCacheFile());
    const auto old = fileBytes(cacheFile());

    // Adds 540 bytes, 10 records of 26 and 10 of 28, which brings the segment from 85 to 625
    // bytes, well over the limit set below.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(presets.XwriteNextPresetValue(0, "/DSP/DVKSYS10/3/1/0/0/" + juce::String(i), i));
    presets.XgenerateHash(0);

    bool written = true;
    {
        FileSizeLimit limit(200);
        errorsOf([&] { written = presets.XwriteToCacheFile(); });
    }
    EXPECT_FALSE(written);
    // The earlier file survives a write that fails partway, so a full disk does not cost the last
    // good cache.
    EXPECT_EQ(fileBytes(cacheFile()), old);
    // Nothing else may remain in the folder, such as a half-written temporary file.
    EXPECT_EQ(folderContent(), std::vector<std::string> { "4242_Preset.dat" });

    // Points the settings at a folder that does not exist. The write must fail and must not create
    // the folder on its way.
    settings.m_settingsFolder = folder.child("missing").getFullPathName();
    errorsOf([&] { written = presets.XwriteToCacheFile(); });
    EXPECT_FALSE(written);
    EXPECT_FALSE(folder.child("missing").exists());
}
