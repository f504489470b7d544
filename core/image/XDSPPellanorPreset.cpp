/*
 * Keeps each preset as one fixed-size segment whose first byte is 0 when the preset is enabled,
 * with one flag and one big-endian 32-bit value per slot. XenablePreset writes the header and
 * restarts the slot count; the value writers then fill or skip slots in order, and
 * XgetPresetDataValue reads them back by index. XgenerateHash belongs after the last write, since
 * it covers the whole segment. The cache file is the segments laid end to end, so a preset's ID
 * gives its place in the file.
 */
#include "image/XDSPPellanorPreset.h"

#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "image/XImageCacheFile.h"

#include <vector>

namespace
{
constexpr const char* C_prefix = "XDSPPellanorPreset->";

void logError(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}
} // namespace

XDSPPellanorPreset::XDSPPellanorPreset() : XDSPOrvanePreset(C_segmentSize, C_initializedMaxPreset) {}

XDSPPellanorPreset::~XDSPPellanorPreset() = default;

bool XDSPPellanorPreset::XenablePreset(std::uint16_t presetID, const juce::String& name, bool muteFlag)
{
    if (! XDSPOrvanePreset::XenablePreset(presetID, name, muteFlag))
        return false;

    unsigned char* segment = m_segment[presetID].get();
    // The 0xFF fill means "no preset"; this 0 is what XhasPreset and the cache loader look for.
    segment[0] = 0;
    XUtility::XfillCharArrayWithString(reinterpret_cast<char*>(segment + C_nameOffset), C_nameSize, name);
    // Written in both cases: left alone in a new segment, the byte would be 0xFF, which means
    // muted.
    segment[C_muteOffset] = muteFlag ? 0xFF : 0x00;
    return true;
}

bool XDSPPellanorPreset::XhasPreset(std::uint16_t presetID)
{
    if (! xisValidPresetID(presetID, "XhasPreset"))
        return false;

    // A segment alone is not enough: XgetEntirePresetBuffer may have allocated one that still
    // holds only 0xFF.
    return m_segment[presetID] != nullptr && m_segment[presetID][0] == 0;
}

// The whole segment counts as filled however many values were written; m_filledSize serves this
// family as the next slot to write.
int XDSPPellanorPreset::xgetFilledSize(std::uint16_t)
{
    return C_segmentSize;
}

bool XDSPPellanorPreset::XwriteNextPresetValue(std::uint16_t presetID, int value)
{
    // The preset must be enabled, and an ID not below the maximum is none: refused without a line.
    if (presetID >= m_maxPreset || presetID >= C_maxSystemPreset)
        return false;

    unsigned char* segment = m_segment[presetID].get();
    const int slot = m_filledSize[presetID];

    if (segment == nullptr || slot < 0 || slot >= C_maxValues)
        return false;

    // Flag 0 marks the slot as holding a value; without it XgetPresetDataValue would refuse the
    // slot. The third value takes slot 2: its flag is at C_flagOffset + 2, its value at
    // C_valueOffset + 8, and the count becomes 3.
    segment[C_flagOffset + slot] = 0;
    XImageCacheFile::XputBigEndian32(segment + C_valueOffset + 4 * slot, static_cast<std::uint32_t>(value));
    m_filledSize[presetID] = slot + 1;
    return true;
}

// Keeps later values at their index when one has none. In a new segment, writing 5, skipping one
// and writing 7 puts 5 in slot 0 and 7 in slot 2, while slot 1 keeps flag 0xFF and reads as no
// value.
bool XDSPPellanorPreset::XwriteNextDisabledPresetValue(std::uint16_t presetID)
{
    // Only the count of slots grows: nothing is written into a segment. An ID beyond the
    // presets any image keeps has no count.
    if (presetID >= C_maxSystemPreset)
        return false;

    const int slot = m_filledSize[presetID];

    if (slot < 0 || slot >= C_maxValues)
        return false;

    m_filledSize[presetID] = slot + 1;
    return true;
}

bool XDSPPellanorPreset::XgetPresetDataValue(std::uint16_t presetID, unsigned int index, int& value)
{
    if (! xisValidPresetID(presetID, "XgetPresetDataValue", C_prefix))
        return false;

    if (index >= static_cast<unsigned int>(C_maxValues))
    {
        logError("XDSPPellanorPreset->XgetPresetDataValue: Invalid data index:" + juce::String(index));
        return false;
    }

    if (! XhasPreset(presetID))
        return false;

    const unsigned char* segment = m_segment[presetID].get();

    // The flag decides, not the filled size. On this and every other refusal, value is left as the
    // caller passed it.
    if (segment[C_flagOffset + index] != 0)
        return false;

    value = static_cast<int>(XImageCacheFile::XgetBigEndian32(segment + C_valueOffset + 4 * index));
    return true;
}

juce::String XDSPPellanorPreset::XgenerateHash(std::uint16_t presetID)
{
    if (! xisValidPresetID(presetID, "XgenerateHash", C_prefix))
        return {};

    if (m_segment[presetID] == nullptr)
    {
        // Drops the stored hash too, so that no text of an earlier segment stays behind for an
        // absent preset.
        m_hash[presetID].clear();
        return m_hash[presetID];
    }

    return xstampHash(presetID, C_hashOffset, C_hashSize, C_segmentSize);
}

juce::String XDSPPellanorPreset::XgetPresetName(std::uint16_t presetID)
{
    if (! xisValidPresetID(presetID, "XgetPresetName", C_prefix))
        return {};

    const unsigned char* segment = m_segment[presetID].get();

    if (segment == nullptr || segment[0] == 0xFF)
        return {};

    return XUtility::XcreateStringFromCharArray(reinterpret_cast<const char*>(segment + C_nameOffset), C_nameSize);
}

bool XDSPPellanorPreset::XwriteToCacheFile()
{
    if (m_deviceID == 0)
    {
        logError("XDSPPellanorPreset->XwriteToCacheFile: Cannot read, device ID 0");
        return false;
    }

    const juce::int64 total = static_cast<juce::int64>(m_maxPreset) * C_segmentSize;

    return xreplaceCacheFile(C_prefix, total, [this](juce::OutputStream& out) {
        // Stands in for each absent preset, so that preset n always starts at n * C_segmentSize.
        // Its first byte, 0xFF, makes the loader treat the place as empty.
        const std::vector<unsigned char> empty(static_cast<size_t>(C_segmentSize), 0xFF);

        for (unsigned int id = 0; id < m_maxPreset; ++id)
        {
            const unsigned char* segment = m_segment[id] != nullptr ? m_segment[id].get() : empty.data();

            if (! out.write(segment, static_cast<size_t>(C_segmentSize)))
                return false;
        }

        return true;
    });
}

// Replaces the segments but not the hashes or filled sizes. If the file cannot be opened, the
// segments stay as they were. Once it is open the answer is true even when the file is short: with
// two and a half segments in it, presets 0 and 1 are taken if enabled, and the rest become absent.
bool XDSPPellanorPreset::XloadFromCacheFile()
{
    const std::unique_ptr<juce::InputStream> stream = xopenCacheFileForLoad(C_prefix);

    if (stream == nullptr)
        return false;

    juce::InputStream& in = *stream;
    const juce::int64 total = in.getTotalLength();
    juce::int64 position = 0;

    // One work buffer travels down the presets: an enabled segment keeps it, an empty one
    // hands it on to the next preset.
    std::unique_ptr<unsigned char[]> work;

    for (unsigned int id = 0; id < m_maxPreset; ++id)
    {
        // Either way m_segment[id] is now empty, so no old preset survives at an ID the file marks
        // as empty. Taking over the old segment saves a new allocation.
        if (work == nullptr)
            work = std::move(m_segment[id]);
        else
            m_segment[id].reset();

        // A segment the file does not hold in full is no preset: it stays absent, and so do
        // the ones after it, which the file does not reach.
        if (total - position >= C_segmentSize && work == nullptr)
            work = xnewSegment();

        if (total - position < C_segmentSize || work == nullptr
            || ! XImageCacheFile::XreadFully(in, work.get(), static_cast<size_t>(C_segmentSize)))
        {
            logError("XDSPPellanorPreset->XloadFromCacheFile: Cannot read in full data segment of preset :" + juce::String(id));

            // The partly read bytes are in work, not in m_segment, and go when the function
            // returns. Old segments from here on are dropped so that they do not mix with the
            // loaded ones.
            for (unsigned int rest = id; rest < m_maxPreset; ++rest)
                m_segment[rest].reset();

            break;
        }

        position += C_segmentSize;

        // The move leaves work null, so the next round takes or allocates another buffer.
        // Otherwise work is kept, and the next read overwrites it in full.
        if (work[0] == 0)
            m_segment[id] = std::move(work);
    }

    return true;
}
