// The older family's presets: indexed value slots with their flags, the segment layout, the
// hash rule and the cache file of whole segments.
#include "ImageTestSupport.h"
#include "image/XDSPPellanorPreset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace dravik::test;

namespace
{
// The number is also part of the cache file's name, so cacheFile() below must change together with
// it.
constexpr unsigned long long C_device = 77;
// 4608 bytes of header and slot flags plus 4096 four-byte values: 4608 + 16384 = 20992. Only 4094
// of those value places are usable, as the slot-limit test shows.
constexpr size_t C_segment = 20992;

// Returns a copy, so a segment taken before a later write or load can be compared with the state
// after it. A null buffer becomes an empty vector, which fails a size check instead of crashing
// the test.
std::vector<unsigned char> segmentOf(XDSPPellanorPreset& presets, std::uint16_t id)
{
    unsigned int length = 0;
    const unsigned char* bytes = presets.XgetFilledPresetBuffer(id, length);
    return bytes == nullptr ? std::vector<unsigned char>() : bytesOf(bytes, length);
}

// Reads a slot straight from the segment's bytes, most significant byte first, so the stored
// layout is checked without going through XgetPresetDataValue.
std::int32_t valueAt(const std::vector<unsigned char>& segment, size_t slot)
{
    // Slot 1 starts at 4608 + 4 = 4612. The caller must pass a whole segment, since the index is
    // not checked.
    const size_t at = 4608 + 4 * slot;
    return static_cast<std::int32_t>((std::uint32_t(segment[at]) << 24) | (std::uint32_t(segment[at + 1]) << 16)
                                     | (std::uint32_t(segment[at + 2]) << 8) | segment[at + 3]);
}

class PellanorPresetImageTest : public ImageTest
{
protected:
    // Only names the path; the file exists once a test or XwriteToCacheFile creates it.
    juce::File cacheFile() const { return folder.child("77_Preset.dat"); }
};
} // namespace

// Pins the byte layout: 0 enabled flag, 1 to 32 name, 33 to 64 hash, 65 mute flag, from 512 one
// flag byte per slot, from 4608 the values. Cache files hold these bytes as they are, so a moved
// field makes existing files unreadable.
TEST_F(PellanorPresetImageTest, AnEnabledSegmentCarriesFlagNameMuteFlagAndValues)
{
    XDSPPellanorPreset presets;
    presets.XinitializePresetHeader(C_device);
    ASSERT_TRUE(presets.XenablePreset(2, "Hall", true));
    // A negative value is chosen to show two's complement storage: -2 becomes FF FF FF FE.
    ASSERT_TRUE(presets.XwriteNextPresetValue(2, -2));
    ASSERT_TRUE(presets.XwriteNextPresetValue(2, 0x01020304));

    const auto segment = segmentOf(presets, 2);
    ASSERT_EQ(segment.size(), C_segment); // always the whole segment
    EXPECT_EQ(std::vector<unsigned char>(segment.begin(), segment.begin() + 5),
              (std::vector<unsigned char> { 0x00, 'H', 'a', 'l', 'l' }));
    // The name field is padded with zeros to 32 bytes, 4 letters and 28 zeros here, while
    // untouched parts of the segment stay 0xFF.
    EXPECT_EQ(std::vector<unsigned char>(segment.begin() + 5, segment.begin() + 33), std::vector<unsigned char>(28, 0x00));
    // The hash field is still blank because enabling and writing values do not compute the hash;
    // XgenerateHash does.
    EXPECT_EQ(std::vector<unsigned char>(segment.begin() + 33, segment.begin() + 65), std::vector<unsigned char>(32, 0xFF));
    // The mute flag is 0xFF for true and 0x00 for false, the reverse of the enabled flag at byte
    // 0, where 0x00 means enabled.
    EXPECT_EQ(segment[65], 0xFF);
    EXPECT_EQ(std::vector<unsigned char>(segment.begin() + 66, segment.begin() + 512), std::vector<unsigned char>(446, 0xFF));
    // A slot's flag is 0 once a value is written there. Two values clear bytes 512 and 513, and
    // byte 514 keeps 0xFF for the unused third slot.
    EXPECT_EQ(std::vector<unsigned char>(segment.begin() + 512, segment.begin() + 515), (std::vector<unsigned char> { 0, 0, 0xFF }));
    EXPECT_EQ(std::vector<unsigned char>(segment.begin() + 4608, segment.begin() + 4616),
              (std::vector<unsigned char> { 0xFF, 0xFF, 0xFF, 0xFE, 0x01, 0x02, 0x03, 0x04 }));
    EXPECT_TRUE(presets.XhasPreset(2));
    EXPECT_EQ(presets.XgetPresetName(2), "Hall");

    ASSERT_TRUE(presets.XenablePreset(3, "Dry", false));
    EXPECT_EQ(segmentOf(presets, 3)[65], 0x00);
}

TEST_F(PellanorPresetImageTest, TheLastOfTheValueSlotsIsAcceptedAndTheNextRefused)
{
    XDSPPellanorPreset presets;
    ASSERT_TRUE(presets.XenablePreset(0, "Full", false));

    // Fills slots 0 to 4092, values in the even ones and disabled slots in the odd ones, so both
    // writers must advance the same count for the limit to come out right.
    for (int slot = 0; slot < 4093; ++slot)
        ASSERT_TRUE(slot % 2 == 0 ? presets.XwriteNextPresetValue(0, slot) : presets.XwriteNextDisabledPresetValue(0));
    // Slot 4093 is the 4094th and last one; from here both writers must refuse.
    EXPECT_TRUE(presets.XwriteNextPresetValue(0, 4093));
    EXPECT_FALSE(presets.XwriteNextPresetValue(0, 4094));
    EXPECT_FALSE(presets.XwriteNextDisabledPresetValue(0));

    int value = 0;
    ASSERT_TRUE(presets.XgetPresetDataValue(0, 4093, value));
    EXPECT_EQ(value, 4093);
    // Nothing was written past the last value slot.
    const auto segment = segmentOf(presets, 0);
    // The value area has room for 4096 values but 4094 slots are used: 4608 + 4 * 4094 = 20984,
    // which leaves the last 8 bytes blank.
    EXPECT_EQ(std::vector<unsigned char>(segment.end() - 8, segment.end()), std::vector<unsigned char>(8, 0xFF));
    // The same limit in the flag area: 512 + 4094 = 4606, so the two bytes before the values stay
    // blank.
    EXPECT_EQ(std::vector<unsigned char>(segment.begin() + 4606, segment.begin() + 4608), std::vector<unsigned char>(2, 0xFF));
}

TEST_F(PellanorPresetImageTest, ADisabledSlotBetweenTwoValuesReadsAsAbsent)
{
    XDSPPellanorPreset presets;
    ASSERT_TRUE(presets.XenablePreset(1, "P", false));
    ASSERT_TRUE(presets.XwriteNextPresetValue(1, 11));
    ASSERT_TRUE(presets.XwriteNextDisabledPresetValue(1));
    ASSERT_TRUE(presets.XwriteNextPresetValue(1, 33));

    int value = 0;
    ASSERT_TRUE(presets.XgetPresetDataValue(1, 0, value));
    EXPECT_EQ(value, 11);
    // A marker value, to show that a failed read leaves the caller's variable alone.
    value = -1;
    EXPECT_FALSE(presets.XgetPresetDataValue(1, 1, value));
    EXPECT_EQ(value, -1);
    // The disabled slot used up index 1, so the value written after it sits at index 2 and does
    // not close the gap.
    ASSERT_TRUE(presets.XgetPresetDataValue(1, 2, value));
    EXPECT_EQ(value, 33);
    // Slot 1 has its flag at 512 + 1 = 513; 0xFF there is what makes the slot read as absent.
    EXPECT_EQ(segmentOf(presets, 1)[513], 0xFF);
}

TEST_F(PellanorPresetImageTest, EnablingAgainKeepsTheValuesAndStartsOverAtSlotZero)
{
    XDSPPellanorPreset presets;
    ASSERT_TRUE(presets.XenablePreset(4, "First", false));
    ASSERT_TRUE(presets.XwriteNextPresetValue(4, 100));
    ASSERT_TRUE(presets.XwriteNextPresetValue(4, 200));

    // Enabling a preset that already has values renames it and puts the write position back to
    // slot 0, but does not blank the old slots.
    ASSERT_TRUE(presets.XenablePreset(4, "Second", false));
    int value = 0;
    ASSERT_TRUE(presets.XgetPresetDataValue(4, 1, value));
    EXPECT_EQ(value, 200);

    // Lands in slot 0 over the 100, while slot 1 still holds 200 from the first round. A caller
    // that writes fewer values than before therefore keeps the old tail.
    ASSERT_TRUE(presets.XwriteNextPresetValue(4, 300));
    const auto segment = segmentOf(presets, 4);
    EXPECT_EQ(valueAt(segment, 0), 300);
    EXPECT_EQ(valueAt(segment, 1), 200);
    EXPECT_EQ(presets.XgetPresetName(4), "Second");
}

TEST_F(PellanorPresetImageTest, ValuesAreReadOnlyFromEnabledPresetsAndValidSlots)
{
    XDSPPellanorPreset presets;
    presets.XinitializePresetHeader(C_device);
    int value = 0;

    // After XinitializePresetHeader this family has 70 presets, so 70 is the first ID out of
    // range.
    EXPECT_EQ(errorsOf([&] { EXPECT_FALSE(presets.XgetPresetDataValue(70, 0, value)); }),
              std::vector<std::string> { "XDSPPellanorPreset->XgetPresetDataValue: Invalid preset ID:70" });
    // Preset 0 is not enabled either, yet the line names the index: the slot range is checked
    // before the preset's presence.
    EXPECT_EQ(errorsOf([&] { EXPECT_FALSE(presets.XgetPresetDataValue(0, 4094, value)); }),
              std::vector<std::string> { "XDSPPellanorPreset->XgetPresetDataValue: Invalid data index:4094" });
    // An absent preset is an ordinary answer, false without a log line, unlike an ID or index out
    // of range.
    EXPECT_TRUE(errorsOf([&] { EXPECT_FALSE(presets.XgetPresetDataValue(0, 0, value)); }).empty());

    // A segment taken for a transfer but never marked enabled is no preset.
    unsigned int size = 0;
    // Asking for the entire buffer creates the segment when there is none, but leaves its enabled
    // flag blank.
    ASSERT_NE(presets.XgetEntirePresetBuffer(5, size), nullptr);
    EXPECT_EQ(size, C_segment);
    EXPECT_FALSE(presets.XhasPreset(5));
    EXPECT_EQ(presets.XgetPresetName(5), "");
    EXPECT_FALSE(presets.XwriteNextPresetValue(6, 1)) << "preset 6 was never enabled";

    // The writer that takes a target string belongs to the other family, so the inherited version
    // answers, and its line carries the base class name.
    EXPECT_EQ(errorsOf([&] { EXPECT_FALSE(presets.XwriteNextPresetValue(5, "/A", 1)); }),
              std::vector<std::string> { "XDSPOrvanePreset::XwriteNextPresetValue: Program error, should not be called" });
    EXPECT_EQ(errorsOf([&] { EXPECT_EQ(presets.XgetPresetName(70), ""); }),
              std::vector<std::string> { "XDSPPellanorPreset->XgetPresetName: Invalid preset ID:70" });
    EXPECT_EQ(errorsOf([&] { EXPECT_FALSE(presets.XupdatePresetDataSize(5, 4095)); }).size(), 1u);
}

TEST_F(PellanorPresetImageTest, TheHashIsTheMD5OfTheSegmentWithItsHashFieldSetToFF)
{
    XDSPPellanorPreset presets;
    presets.XinitializePresetHeader(C_device);
    ASSERT_TRUE(presets.XenablePreset(9, "Talk", false));
    ASSERT_TRUE(presets.XwriteNextPresetValue(9, 5));

    const juce::String hash = presets.XgenerateHash(9);
    // Taken after XgenerateHash, because that call also stores the 32 characters in the segment.
    auto segment = segmentOf(presets, 9);
    EXPECT_EQ(std::string(segment.begin() + 33, segment.begin() + 65), hash.toStdString());
    // The digest cannot cover itself, so the field is blanked to 0xFF before the comparison, the
    // state in which it was computed.
    std::fill(segment.begin() + 33, segment.begin() + 65, 0xFF);
    EXPECT_EQ(md5Of(segment.data(), segment.size()), hash.toStdString());
    // The field now holds the earlier hash; the same result shows that it does not enter the new
    // one.
    EXPECT_EQ(presets.XgenerateHash(9), hash);
    EXPECT_EQ(presets.XgetHash(9), hash);

    EXPECT_EQ(presets.XgenerateHash(10), "");
    EXPECT_EQ(errorsOf([&] { EXPECT_EQ(presets.XgenerateHash(70), ""); }),
              std::vector<std::string> { "XDSPPellanorPreset->XgenerateHash: Invalid preset ID:70" });
}

TEST_F(PellanorPresetImageTest, TheCacheFileHoldsEverySegmentAndLoadsBack)
{
    struct Case
    {
        // Chooses between XinitializePresetHeader, which sets the count to 70, and XsetDeviceID
        // alone, which leaves it at 200. The count decides how many segments the file has.
        bool initialised;
        unsigned int presets;
    };

    for (const Case& c : { Case { true, 70 }, Case { false, 200 } })
    {
        SCOPED_TRACE(c.presets);
        XDSPPellanorPreset presets;
        if (c.initialised)
            presets.XinitializePresetHeader(C_device);
        else
            presets.XsetDeviceID(C_device);
        ASSERT_TRUE(presets.XenablePreset(0, "Zero", false));
        ASSERT_TRUE(presets.XwriteNextPresetValue(0, 10));
        // 69 is the last ID of the smaller case and valid in both.
        ASSERT_TRUE(presets.XenablePreset(69, "Last", true));
        // Takes slot 0, so that -69 goes to slot 1 and the file has to carry a disabled slot too.
        ASSERT_TRUE(presets.XwriteNextDisabledPresetValue(69));
        ASSERT_TRUE(presets.XwriteNextPresetValue(69, -69));
        presets.XgenerateAllHash();

        ASSERT_TRUE(presets.XwriteToCacheFile());
        const auto file = fileBytes(cacheFile());
        // Absent presets take up their full space as well: 70 * 20992 = 1469440 bytes, or 4198400
        // for 200 presets.
        ASSERT_EQ(file.size(), c.presets * C_segment);
        EXPECT_EQ(std::vector<unsigned char>(file.begin(), file.begin() + C_segment), segmentOf(presets, 0));
        // Preset 1 is absent and is written as a blank segment. A preset's place in the file is
        // its ID times the segment size, so none may be left out.
        EXPECT_EQ(std::vector<unsigned char>(file.begin() + C_segment, file.begin() + 2 * C_segment),
                  std::vector<unsigned char>(C_segment, 0xFF));

        // The reader has to be set up like the writer: the device ID selects the file and the
        // preset count sets how many segments are expected.
        XDSPPellanorPreset loaded;
        if (c.initialised)
            loaded.XinitializePresetHeader(C_device);
        else
            loaded.XsetDeviceID(C_device);
        ASSERT_TRUE(loaded.XloadFromCacheFile());

        EXPECT_EQ(loaded.XgetHash(0), "") << "loading leaves the hashes to the caller";
        loaded.XgenerateAllHash();
        for (std::uint16_t id : { 0, 69 })
        {
            EXPECT_TRUE(loaded.XhasPreset(id));
            // Recomputed from the loaded bytes, so equal hashes mean that the segments came back
            // unchanged.
            EXPECT_EQ(loaded.XgetHash(id), presets.XgetHash(id));
        }
        EXPECT_FALSE(loaded.XhasPreset(1));
        int value = 0;
        ASSERT_TRUE(loaded.XgetPresetDataValue(69, 1, value));
        EXPECT_EQ(value, -69);
        EXPECT_FALSE(loaded.XgetPresetDataValue(69, 0, value));
    }
}

// A cache file that exists but cannot be opened is no preset image: the load fails with its
// line instead of answering true for nothing read, and every preset keeps its state.
TEST_F(PellanorPresetImageTest, ACacheFileThatCannotBeOpenedFailsTheLoadAndChangesNothing)
{
    XDSPPellanorPreset cached;
    cached.XinitializePresetHeader(C_device);
    ASSERT_TRUE(cached.XenablePreset(3, "Cached", false));
    ASSERT_TRUE(cached.XwriteToCacheFile());

    // Holds the same preset ID as the file but with other content, so a load that cleared or
    // replaced anything before failing would show.
    XDSPPellanorPreset presets;
    presets.XinitializePresetHeader(C_device);
    ASSERT_TRUE(presets.XenablePreset(3, "Held", false));
    ASSERT_TRUE(presets.XwriteNextPresetValue(3, 33));
    const auto held = segmentOf(presets, 3);
    {
        // Lives only for this block; the load further down needs the file readable again.
        UnreadableCacheFiles unreadable(-1);
        EXPECT_EQ(errorsOf([&] { EXPECT_FALSE(presets.XloadFromCacheFile()); }),
                  std::vector<std::string> { "XDSPPellanorPreset->XloadFromCacheFile: Cannot open preset File:"
                                             + cacheFile().getFullPathName().toStdString() });
    }
    EXPECT_EQ(segmentOf(presets, 3), held);

    // The same call succeeds once the file opens, which ties the failure above to the opening
    // alone.
    ASSERT_TRUE(presets.XloadFromCacheFile());
    EXPECT_EQ(presets.XgetPresetName(3), "Cached");
}

TEST_F(PellanorPresetImageTest, OnlyEnabledSegmentsOfTheFileBecomePresets)
{
    std::vector<unsigned char> content(70 * C_segment, 0xFF);
    // Byte 0 of segment 5, at 5 * 20992 = 104960, is the only enabled flag set in this file.
    content[5 * C_segment] = 0x00;
    // Copies the four letters without zeros after them. The rest of the name field stays 0xFF, and
    // the name must still end after "Five".
    std::memcpy(content.data() + 5 * C_segment + 1, "Five", 4);
    content[7 * C_segment + 1] = 'X'; // written to, but not enabled
    ASSERT_TRUE(writeBytes(cacheFile(), content));

    XDSPPellanorPreset presets;
    presets.XinitializePresetHeader(C_device);
    // A load replaces what was held: a preset whose segment in the file is blank is gone
    // afterwards.
    ASSERT_TRUE(presets.XenablePreset(3, "Before", false)); // the file has it empty

    ASSERT_TRUE(presets.XloadFromCacheFile());

    for (std::uint16_t id = 0; id < 70; ++id)
        EXPECT_EQ(presets.XhasPreset(id), id == 5) << "preset " << id;
    EXPECT_EQ(presets.XgetPresetName(5), "Five");
}

TEST_F(PellanorPresetImageTest, ASegmentTheFileDoesNotHoldInFullIsNoPreset)
{
    // Three whole segments and half of the fourth, 62976 + 10496 = 73472 bytes, so presets 0 to 2
    // are complete and preset 3 is cut.
    std::vector<unsigned char> content(3 * C_segment + C_segment / 2, 0xFF);
    content[1 * C_segment] = 0x00;
    content[3 * C_segment] = 0x00; // enabled, but cut in half
    ASSERT_TRUE(writeBytes(cacheFile(), content));

    XDSPPellanorPreset presets;
    presets.XinitializePresetHeader(C_device);
    // Presets 3 and 50 exist beforehand to show that both are emptied, the one the file cuts short
    // and the one past its end.
    ASSERT_TRUE(presets.XenablePreset(3, "Old", false));
    ASSERT_TRUE(presets.XenablePreset(50, "Old", false));

    bool loaded = false;
    const auto errors = errorsOf([&] { loaded = presets.XloadFromCacheFile(); });

    EXPECT_TRUE(loaded);
    // Only the segment that was begun gets a line; those wholly past the end of the file are
    // emptied silently, and the load still counts as a success.
    EXPECT_EQ(errors, std::vector<std::string> { "XDSPPellanorPreset->XloadFromCacheFile: Cannot read in full data segment of preset :3" });
    EXPECT_TRUE(presets.XhasPreset(1));
    EXPECT_FALSE(presets.XhasPreset(3));
    EXPECT_FALSE(presets.XhasPreset(50));
}

TEST_F(PellanorPresetImageTest, CacheFileFailuresAreReportedAndTheOldFileKept)
{
    XDSPPellanorPreset presets;
    // The file is named after the device ID, so with ID 0 both directions stop before touching a
    // file.
    EXPECT_EQ(errorsOf([&] { EXPECT_FALSE(presets.XwriteToCacheFile()); }),
              std::vector<std::string> { "XDSPPellanorPreset->XwriteToCacheFile: Cannot read, device ID 0" });
    EXPECT_EQ(errorsOf([&] { EXPECT_FALSE(presets.XloadFromCacheFile()); }),
              std::vector<std::string> { "XDSPPellanorPreset->XloadFromCacheFile: Cannot load, device ID 0" });

    presets.XinitializePresetHeader(C_device);
    EXPECT_EQ(errorsOf([&] { EXPECT_FALSE(presets.XloadFromCacheFile()); }),
              std::vector<std::string> { "XDSPPellanorPreset->XloadFromCacheFile: File Not Found" + cacheFile().getFullPathName().toStdString() });

    // Not a valid image on purpose: the content is only compared byte for byte to show that a
    // failed write leaves it in place.
    const std::vector<unsigned char> old { 'o', 'l', 'd' };
    ASSERT_TRUE(writeBytes(cacheFile(), old));
    ASSERT_TRUE(presets.XenablePreset(0, "P", false));

    bool written = true;
    {
        // A full image needs 1469440 bytes, so it cannot be completed under a limit of 100000.
        FileSizeLimit limit(100000);
        errorsOf([&] { written = presets.XwriteToCacheFile(); });
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(fileBytes(cacheFile()), old);
    // One entry in the folder means that the failed write left no temporary file behind either.
    EXPECT_EQ(folderContent(), std::vector<std::string> { "77_Preset.dat" });
}

TEST_F(PellanorPresetImageTest, TheValueWritersRefuseWithoutALineAndADisabledSlotOnlyCounts)
{
    XDSPPellanorPreset presets;
    presets.XinitializePresetHeader(C_device);
    ASSERT_EQ(presets.XgetMaxNumberOfSystemPreset(), 70u);

    std::vector<bool> results;
    const auto errors = errorsOf([&] {
        // The value writers answer false without a line here, where XgetPresetDataValue logs an
        // invalid ID.
        results.push_back(presets.XwriteNextPresetValue(70, 1));  // beyond the maximum
        results.push_back(presets.XwriteNextPresetValue(4, 1));   // not enabled
        results.push_back(presets.XwriteNextDisabledPresetValue(4));
        // ID 70 is past this image's 70 presets but below the fixed 200, and the disabled writer
        // checks only the latter.
        results.push_back(presets.XwriteNextDisabledPresetValue(70));
        results.push_back(presets.XwriteNextDisabledPresetValue(200)); // beyond any image's presets
    });
    EXPECT_EQ(results, (std::vector<bool> { false, false, true, true, false }));
    EXPECT_TRUE(errors.empty());
    EXPECT_FALSE(presets.XhasPreset(4));

    // A disabled slot writes nothing and needs no segment: only the count grows, up to the
    // last of the value slots.
    for (int slot = 1; slot < 4094; ++slot)
        ASSERT_TRUE(presets.XwriteNextDisabledPresetValue(4)) << slot;
    EXPECT_FALSE(presets.XwriteNextDisabledPresetValue(4));
    EXPECT_FALSE(presets.XhasPreset(4));
}
