#pragma once
// Presets of a current-family DSP device: up to 200 segments of an 80-byte header and 1 MiB
// of target/value records. Header (multi-byte values big-endian):
//
//   0-1   preset ID          2-5   data length (record bytes from byte 80)
//   6     mute flag (0xFF set, 0 clear)
//   7-38  name, UTF-8, zero-padded, no terminator when 32 bytes long
//   39-70 hash: MD5 of header and records with this field set to 0xFF, 32 hex digits
//   71-79 0xFF
//
// The cache file holds the present presets in ascending ID order, each as header and records
// back to back, with no count or index of its own.
#include "image/XDSPOrvanePreset.h"

class XDSPOrvaneParameterID;

class XDSPDravikPreset : public XDSPOrvanePreset
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<XDSPDravikPreset>;

    static constexpr int C_headerSize = 80;
    static constexpr int C_recordSpace = 1048576;
    static constexpr int C_segmentSize = C_headerSize + C_recordSpace;
    static constexpr int C_nameOffset = 7;
    static constexpr int C_nameSize = 32;
    static constexpr int C_hashOffset = 39;
    static constexpr int C_hashSize = 32;

    /** 200 presets. */
    XDSPDravikPreset();
    ~XDSPDravikPreset() override;

    /** The base operation, then the header: ID, data length 0, mute flag and name. */
    bool XenablePreset(std::uint16_t presetID, const juce::String& name, bool muteFlag) override;
    /** A segment with records in it. */
    bool XhasPreset(std::uint16_t presetID) override;
    juce::String XgenerateHash(std::uint16_t presetID) override;
    juce::String XgetPresetName(std::uint16_t presetID) override;
    bool XloadFromCacheFile() override;
    bool XwriteToCacheFile() override;
    /** Appends a numeric record; false when the preset is not enabled or the record does not
        fit (earlier records stay). */
    bool XwriteNextPresetValue(std::uint16_t presetID, const juce::String& target, int value) override;
    using XDSPOrvanePreset::XwriteNextPresetValue;

    /** Reads the record at index (an offset into the records) and moves index past it. A
        record whose target names no parameter is logged and passed over; the identity only
        receives records that decoded whole. The identity must be of DSP type 1. */
    bool XobtainParamIDAndDateFromBuffer(std::uint16_t presetID, unsigned int& index, XDSPOrvaneParameterID& param,
                                         int& value);

protected:
    int xgetFilledSize(std::uint16_t presetID) override;
    int xgetMaxFilledSize() const override { return C_recordSpace; }
};
