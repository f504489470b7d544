#pragma once
// The stored presets of one DSP device, each in a fixed-size segment of its own: a header
// with the preset's name and MD5 hash text, then the preset's values. The design compiler
// enables the presets and writes the values; the device proxies exchange whole segments with
// the device, compare per-preset hashes to see what changed and cache the image in
// "<deviceID>_Preset.dat" in the settings folder.
//
// Families: XDSPDravikPreset (target/value records) and XDSPPellanorPreset (indexed 32-bit
// values). Shared by reference count; no lock inside: users serialise access.
#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>

class XDSPOrvanePreset : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<XDSPOrvanePreset>;

    static constexpr unsigned int C_maxSystemPreset = 200;
    static constexpr int C_pellanorSegmentSize = 20992;
    static const char* const C_cacheFileSuffix; // "_Preset.dat"

    ~XDSPOrvanePreset() override;
    XDSPOrvanePreset(const XDSPOrvanePreset&) = delete;
    XDSPOrvanePreset& operator=(const XDSPOrvanePreset&) = delete;

    /** Stores the device ID and takes on the family's number of presets; every preset loses
        its hash, an existing segment is refilled with 0xFF and its filled size becomes 0. */
    virtual void XinitializePresetHeader(unsigned long long deviceID);
    /** Allocates the segment (0xFF) when absent, keeping an existing one's bytes; hash
        emptied, filled size 0. The families then write their header. */
    virtual bool XenablePreset(std::uint16_t presetID, const juce::String& name, bool muteFlag);
    /** Whether the segment exists (families narrow it). */
    virtual bool XhasPreset(std::uint16_t presetID);
    /** Computes the preset's hash over its segment with the hash field set to 0xFF, writes it
        into the segment and returns it; empty for an absent preset. */
    virtual juce::String XgenerateHash(std::uint16_t presetID) = 0;
    virtual juce::String XgetPresetName(std::uint16_t presetID) = 0;
    virtual bool XloadFromCacheFile() = 0;
    virtual bool XwriteToCacheFile() = 0;
    /** Value writers: each family overrides the one it uses; the others log and fail. */
    virtual bool XwriteNextPresetValue(std::uint16_t presetID, int value);
    virtual bool XwriteNextPresetValue(std::uint16_t presetID, const juce::String& target, int value);
    virtual bool XwriteNextDisabledPresetValue(std::uint16_t presetID);

    void XsetDeviceID(unsigned long long deviceID) { m_deviceID = deviceID; }
    unsigned long long XgetDeviceID() const { return m_deviceID; }
    unsigned int XgetMaxNumberOfSystemPreset() const { return m_maxPreset; }
    int XgetSegmentSize() const { return m_segmentSize; }

    /** Sets the filled size after a whole segment was written from outside. The size comes
        with the transfer, so one the segment cannot hold (negative, or more than the
        family's record space) is refused: false, nothing changed. */
    bool XupdatePresetDataSize(std::uint16_t presetID, int filledSize);
    void XclearPreset(std::uint16_t presetID);
    void XclearAllPreset();
    /** The segment and its family-defined filled length; null for an absent preset. */
    unsigned char* XgetFilledPresetBuffer(std::uint16_t presetID, unsigned int& length);
    /** The segment (allocated 0xFF when absent) and the whole segment size, for receiving a
        segment from a device. */
    unsigned char* XgetEntirePresetBuffer(std::uint16_t presetID, unsigned int& size);
    void XgenerateAllHash();
    juce::String XgetHash(std::uint16_t presetID);
    juce::String* XgetAllHash() { return m_hash; }

    /** The cache file of this image's device. */
    juce::File XgetCacheFile() const;

protected:
    /** A family's image: segments of segmentSize bytes, C_maxSystemPreset presets until
        XinitializePresetHeader sets the family's initializedMaxPreset. */
    XDSPOrvanePreset(int segmentSize, unsigned int initializedMaxPreset);

    /** Bytes (Dravik) or slots (Pellanor) of the segment that are meaningful to send. */
    virtual int xgetFilledSize(std::uint16_t presetID) = 0;
    /** The largest filled size a segment can hold. */
    virtual int xgetMaxFilledSize() const = 0;
    /** ID check shared by the operations: logs "<prefix><method>: Invalid preset ID:<id>". */
    bool xisValidPresetID(std::uint16_t presetID, const char* method, const char* prefix = "XDSPOrvanePreset->") const;
    /** A new segment of the segment size filled with 0xFF; null when out of memory. */
    std::unique_ptr<unsigned char[]> xnewSegment() const;
    /** XgenerateHash of a present segment: the MD5 text of its first hashedLength bytes, taken
        with the hash field at hashOffset set to 0xFF, written into that field (hashSize bytes
        at most), kept as the preset's hash and returned. The field takes part as 0xFF so that
        a receiver recomputes the same text from a segment that already carries it. */
    juce::String xstampHash(std::uint16_t presetID, int hashOffset, int hashSize, int hashedLength);
    /** The cache file opened for a load; null, logged as "<prefix>XloadFromCacheFile: ...",
        when the device ID is 0 or the file is missing or cannot be opened. */
    std::unique_ptr<juce::InputStream> xopenCacheFileForLoad(const char* prefix) const;
    /** Writes the cache file anew through XImageCacheFile::XreplaceFile with the body; a
        failure is logged as "<prefix>XwriteToCacheFile: ..." and answers false. */
    bool xreplaceCacheFile(const char* prefix, juce::int64 expectedLength,
                           const std::function<bool(juce::OutputStream&)>& writeBody) const;

    unsigned long long m_deviceID = 0;
    juce::String m_hash[C_maxSystemPreset];
    std::unique_ptr<unsigned char[]> m_segment[C_maxSystemPreset];
    int m_filledSize[C_maxSystemPreset] = {};
    unsigned int m_maxPreset = C_maxSystemPreset;
    int m_segmentSize;

private:
    const unsigned int m_initializedMaxPreset;
};
