/*
 * Keeps each preset as one in-memory segment, an 80-byte header followed by target/value records,
 * and moves the whole set to and from one cache file. A preset is enabled first, which writes its
 * header; values are then appended one at a time, and the hash is computed over what has been
 * filled. The record length is held twice, in m_filledSize and in header bytes 2-5: appending
 * updates both, saving goes by the header, and loading sets the array from it.
 */
#include "image/XDSPDravikPreset.h"

#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "image/XImageCacheFile.h"
#include "image/XImageRecordReader.h"
#include "parameter/XDSPOrvaneParameterID.h"

#include <cstring>
#include <vector>

namespace
{
constexpr const char* C_prefix = "XDSPDravikPreset->";

void logError(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}
} // namespace

XDSPDravikPreset::XDSPDravikPreset() : XDSPOrvanePreset(C_segmentSize, C_maxSystemPreset) {}

XDSPDravikPreset::~XDSPDravikPreset() = default;

bool XDSPDravikPreset::XenablePreset(std::uint16_t presetID, const juce::String& name, bool muteFlag)
{
    // The base call has to succeed first, since the header below is written into the segment it
    // leaves in m_segment. Preset 5, muted, then starts with the bytes 00 05 00 00 00 00 FF,
    // followed by the name from byte 7.
    if (! XDSPOrvanePreset::XenablePreset(presetID, name, muteFlag))
        return false;

    unsigned char* segment = m_segment[presetID].get();
    XImageCacheFile::XputBigEndian16(segment, presetID);
    XImageCacheFile::XputBigEndian32(segment + 2, 0);
    segment[6] = muteFlag ? 0xFF : 0x00;
    XUtility::XfillCharArrayWithString(reinterpret_cast<char*>(segment + C_nameOffset), C_nameSize, name);
    return true;
}

// An enabled preset without records counts as absent here, because the filled size has to be above
// 0 as well.
bool XDSPDravikPreset::XhasPreset(std::uint16_t presetID)
{
    if (! xisValidPresetID(presetID, "XhasPreset"))
        return false;

    return m_segment[presetID] != nullptr && m_filledSize[presetID] > 0;
}

// Header and records together: 100 record bytes give 180, and an empty preset still gives 80. The
// ID indexes the array unchecked, so it has to be valid already.
int XDSPDravikPreset::xgetFilledSize(std::uint16_t presetID)
{
    return C_headerSize + m_filledSize[presetID];
}

bool XDSPDravikPreset::XwriteNextPresetValue(std::uint16_t presetID, const juce::String& target, int value)
{
    if (! xisValidPresetID(presetID, "XwriteNextPresetValue", C_prefix))
        return false;

    unsigned char* segment = m_segment[presetID].get();

    if (segment == nullptr)
        return false;

    unsigned int used = static_cast<unsigned int>(m_filledSize[presetID]);

    // used carries the current end of the records in and the new one out. It is a local copy, so a
    // record that does not fit leaves m_filledSize and the header as they were.
    if (! XUtility::XaddNextTargetNumericDataToBuffer(segment + C_headerSize, C_recordSpace, used, target, value))
        return false;

    m_filledSize[presetID] = static_cast<int>(used);
    XImageCacheFile::XputBigEndian32(segment + 2, used);
    return true;
}

juce::String XDSPDravikPreset::XgenerateHash(std::uint16_t presetID)
{
    if (! xisValidPresetID(presetID, "XgenerateHash", C_prefix))
        return {};

    unsigned char* segment = m_segment[presetID].get();

    if (segment == nullptr || m_filledSize[presetID] <= 0)
    {
        // An empty preset drops any hash kept from earlier content instead of hashing a bare
        // header.
        m_hash[presetID].clear();
        return m_hash[presetID];
    }

    return xstampHash(presetID, C_hashOffset, C_hashSize, C_headerSize + m_filledSize[presetID]);
}

juce::String XDSPDravikPreset::XgetPresetName(std::uint16_t presetID)
{
    if (! xisValidPresetID(presetID, "XgetPresetName", C_prefix))
        return {};

    if (m_segment[presetID] == nullptr)
        return {};

    // The field width goes along because a 32-byte name fills the field and has no terminator to
    // stop at.
    return XUtility::XcreateStringFromCharArray(reinterpret_cast<const char*>(m_segment[presetID].get() + C_nameOffset),
                                                C_nameSize);
}

bool XDSPDravikPreset::XobtainParamIDAndDateFromBuffer(std::uint16_t presetID, unsigned int& index,
                                                       XDSPOrvaneParameterID& param, int& value)
{
    if (! xisValidPresetID(presetID, "XobtainParamIDAndDateFromBuffer", C_prefix))
        return false;

    // The offset counts from the first record, not from the segment start, so 0 is the record at
    // byte 80. The reader below gets the filled size as its limit, not the full record space.
    if (index >= static_cast<unsigned int>(C_recordSpace) || index >= static_cast<unsigned int>(m_segmentSize))
    {
        logError("XDSPDravikPreset->XobtainParamIDAndDateFromBuffer: BufferIndex out of range. Max size of buffer:"
                 + juce::String(C_recordSpace) + " pointer:" + juce::String(index));
        return false;
    }

    unsigned char* segment = m_segment[presetID].get();

    if (segment == nullptr || m_filledSize[presetID] <= 0)
        return false;

    return XImageRecordReader::XreadNextParameter("XDSPDravikPreset->XobtainParamIDAndDateFromBuffer",
                                                  segment + C_headerSize,
                                                  static_cast<unsigned int>(m_filledSize[presetID]), index, m_deviceID,
                                                  param, value);
}

bool XDSPDravikPreset::XwriteToCacheFile()
{
    if (m_deviceID == 0)
    {
        logError("XDSPDravikPreset->XwriteToCacheFile: Cannot read, device ID 0");
        return false;
    }

    // Which presets go into the file, and how long each entry is, as its header says: the
    // file is read back by those headers alone.
    struct Entry
    {
        const unsigned char* segment;
        std::uint32_t length;
    };

    std::vector<Entry> entries;
    juce::int64 total = 0;

    for (unsigned int id = 0; id < m_maxPreset; ++id)
    {
        const unsigned char* segment = m_segment[id].get();

        // The ID stored in the header must match the slot; a slot whose header names another
        // preset is left out, as loading would put its records under that other ID.
        if (segment == nullptr || XImageCacheFile::XgetBigEndian16(segment) != id)
            continue;

        const std::uint32_t length = XImageCacheFile::XgetBigEndian32(segment + 2);

        if (length == 0)
            continue;

        // A header received from a device may announce more than the segment holds.
        if (length > static_cast<std::uint32_t>(C_recordSpace))
        {
            logError("XDSPDravikPreset->XwriteToCacheFile: Invalid data length of preset " + juce::String(id) + " :"
                     + juce::String(length));
            continue;
        }

        entries.push_back({ segment, length });
        // Two presets with 100 and 20 record bytes give 180 + 100 = 280.
        total += C_headerSize + static_cast<juce::int64>(length);
    }

    return xreplaceCacheFile(C_prefix, total, [&entries](juce::OutputStream& out) {
        for (const auto& entry : entries)
            if (! out.write(entry.segment, static_cast<size_t>(C_headerSize) + entry.length))
                return false;

        return true;
    });
}

bool XDSPDravikPreset::XloadFromCacheFile()
{
    const std::unique_ptr<juce::InputStream> stream = xopenCacheFileForLoad(C_prefix);

    if (stream == nullptr)
        return false;

    juce::InputStream& in = *stream;
    const juce::int64 total = in.getTotalLength();
    juce::int64 position = 0;
    unsigned char header[C_headerSize];

    while (total - position >= C_headerSize)
    {
        if (! XImageCacheFile::XreadFully(in, header, sizeof(header)))
            break;

        position += C_headerSize;

        const std::uint16_t id = XImageCacheFile::XgetBigEndian16(header);
        const std::uint32_t length = XImageCacheFile::XgetBigEndian32(header + 2);

        if (id >= m_maxPreset || length > static_cast<std::uint32_t>(C_recordSpace))
            continue;

        // The announced length is held against what the file still has before a segment is
        // allocated or anything is read into it.
        if (total - position < static_cast<juce::int64>(length))
        {
            logError("XDSPDravikPreset->XloadFromCacheFile: Cannot read in full data segment of size :" + juce::String(length));
            break;
        }

        // The entry is assembled in a segment of its own and moved into its slot only once read
        // whole, so a failed read leaves that slot untouched.
        std::unique_ptr<unsigned char[]> segment = xnewSegment();

        if (segment == nullptr)
            break;

        std::memcpy(segment.get(), header, sizeof(header));

        if (! XImageCacheFile::XreadFully(in, segment.get() + C_headerSize, length))
        {
            logError("XDSPDravikPreset->XloadFromCacheFile: Cannot read in full data segment of size :" + juce::String(length));
            break;
        }

        position += length;
        // XgenerateHash works from m_segment and m_filledSize, so both are set before it runs. If
        // an ID occurs twice in the file, the later entry replaces the earlier one and the old
        // segment is freed.
        m_segment[id] = std::move(segment);
        m_filledSize[id] = static_cast<int>(length);
        XgenerateHash(id);
    }

    return true;
}
