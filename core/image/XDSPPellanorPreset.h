#pragma once
// Presets of an older-family DSP device: 20,992-byte segments of up to 4094 indexed 32-bit
// values; value n belongs to parameter entry n of the device's netlist. Segment (multi-byte
// values big-endian):
//
//   0            0 when the preset is enabled, 0xFF in an empty segment
//   1-32         name, UTF-8, zero-padded, no terminator when 32 bytes long
//   33-64        hash: MD5 of the segment with this field set to 0xFF, 32 hex digits
//   65           mute flag (0xFF set, 0 clear)
//   512 + n      0 when value n is present, 0xFF when disabled
//   4608 + 4n    value n, signed 32-bit
//
// The filled size of a preset counts value slots written so far (present or disabled). The
// cache file holds exactly maximum-presets segments in ID order, an absent preset as 20,992
// bytes of 0xFF.
#include "image/XDSPOrvanePreset.h"

class XDSPPellanorPreset : public XDSPOrvanePreset
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<XDSPPellanorPreset>;

    static constexpr int C_segmentSize = C_pellanorSegmentSize;
    static constexpr unsigned int C_initializedMaxPreset = 70;
    static constexpr int C_maxValues = 4094;
    static constexpr int C_nameOffset = 1;
    static constexpr int C_nameSize = 32;
    static constexpr int C_hashOffset = 33;
    static constexpr int C_hashSize = 32;
    static constexpr int C_muteOffset = 65;
    static constexpr int C_flagOffset = 512;
    static constexpr int C_valueOffset = 4608;

    /** 200 presets until XinitializePresetHeader, 70 from then on. */
    XDSPPellanorPreset();
    ~XDSPPellanorPreset() override;

    /** The base operation, then enabled byte, name and mute flag; the slot count restarts at
        0 while earlier values stay until overwritten. */
    bool XenablePreset(std::uint16_t presetID, const juce::String& name, bool muteFlag) override;
    /** A segment whose first byte marks it enabled. */
    bool XhasPreset(std::uint16_t presetID) override;
    juce::String XgenerateHash(std::uint16_t presetID) override;
    juce::String XgetPresetName(std::uint16_t presetID) override;
    bool XloadFromCacheFile() override;
    bool XwriteToCacheFile() override;
    /** Stores the next value slot; false after 4094 slots or for a preset not enabled. */
    bool XwriteNextPresetValue(std::uint16_t presetID, int value) override;
    using XDSPOrvanePreset::XwriteNextPresetValue;
    /** Passes over the next slot, leaving it disabled. */
    bool XwriteNextDisabledPresetValue(std::uint16_t presetID) override;

    /** Value of slot index; false when the preset is not enabled or the slot is disabled. */
    bool XgetPresetDataValue(std::uint16_t presetID, unsigned int index, int& value);

protected:
    /** Always the whole segment: the device takes segments whole. */
    int xgetFilledSize(std::uint16_t presetID) override;
    int xgetMaxFilledSize() const override { return C_maxValues; }
};
