#pragma once
// Third-party control configuration image: the DSP parameters of one device that external
// control systems reach by name through the device's text control protocol. The compiler
// appends one record per exposed parameter; the device proxies send the whole buffer, keep
// its hash and cache it in "<deviceID>_3rdParty.dat" in the settings folder. Every byte not
// written is 0xFF; multi-byte values are big-endian.
//
// Current family (XDSPDravik3rdPartyControlConfig), 131,072 bytes: count in bytes 0-1, up to
// 1000 records of 128 bytes from byte 2:
//
//   0-32 name (UTF-8, zero-padded, no terminator at 33 bytes)   33 flags   34 string type
//   35 decimals   36-39 multiplier   40-43 minimum raw   44-47 maximum raw
//   48-111 protocol target string (UTF-8, zero-padded)          112-127 unused
//
// Older family (XDSPPellanor3rdPartyControlConfig), 8192 bytes: count in byte 0, up to 100
// records of 64 bytes from byte 1: bytes 0-47 as above, then module ID, channel, aux and
// parameter number, 32 bits each.
//
// Flags: 1 toggle, + 2 increment, + 4 x third-party data type, + 16 when the module type is
// not 1 (XcomputeConfigFlags).
//
// Shared by reference count between the compiler and a proxy; no lock inside.
#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

class XDSPOrvane3rdPartyControlConfig : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<XDSPOrvane3rdPartyControlConfig>;

    static const char* const C_cacheFileSuffix; // "_3rdParty.dat"
    static constexpr int C_nameFieldSize = 33;

    ~XDSPOrvane3rdPartyControlConfig() override;
    XDSPOrvane3rdPartyControlConfig(const XDSPOrvane3rdPartyControlConfig&) = delete;
    XDSPOrvane3rdPartyControlConfig& operator=(const XDSPOrvane3rdPartyControlConfig&) = delete;

    /** Device ID 0 and an empty image: every byte 0xFF but the count. */
    virtual void XinitializeBuffer();
    /** The record count (byte 0 here and in the older family). */
    virtual int XgetNumOfConfig() const;

    void XsetDeviceID(juce::uint64 deviceID) { m_deviceID = deviceID; }
    juce::uint64 XgetDeviceID() const { return m_deviceID; }
    int XgetMaxNumOfConfig() const { return m_maxNumOfConfig; }

    /** The whole buffer, which is what is sent. */
    const unsigned char* XgetConfigBuffer(std::uint32_t& size) const;
    /** MD5 text of the whole buffer; not stored. */
    juce::String XgenerateHash() const;

    /** Reads up to the buffer's size from the start of the cache file over the buffer; true
        also for a longer file, of which the first bytes are taken. False, logged, for device
        ID 0, a missing file and one that cannot be opened or read so far; the image then stays
        as it was. A shorter file leaves the rest of the buffer. */
    bool XloadFromCacheFile();
    /** Replaces the cache file by the whole buffer (written aside, then renamed). False,
        logged, for device ID 0 and when the file cannot be written whole. */
    bool XwriteToCacheFile();
    juce::File XgetCacheFile() const;

    /** The flags byte of a parameter's definition. */
    static std::uint8_t XcomputeConfigFlags(bool toggle, bool increment, std::uint8_t dataType, std::uint8_t moduleType);

protected:
    XDSPOrvane3rdPartyControlConfig(int maxNumOfConfig, std::uint32_t bufferSize);

    /** Writes the 48 bytes every record starts with. */
    void xwriteRecordHead(unsigned char* record, const juce::String& name, std::uint8_t flags, std::uint8_t stringType,
                          std::uint8_t decimals, std::int32_t multiplier, std::int32_t minimum, std::int32_t maximum);

    int m_maxNumOfConfig;
    std::unique_ptr<unsigned char[]> m_buffer;
    std::uint32_t m_bufferSize;
    juce::uint64 m_deviceID = 0;
};

class XDSPDravik3rdPartyControlConfig : public XDSPOrvane3rdPartyControlConfig
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<XDSPDravik3rdPartyControlConfig>;

    static constexpr int C_maxRecords = 1000;
    static constexpr std::uint32_t C_bufferSize = 131072;
    static constexpr std::uint32_t C_recordSize = 128;
    static constexpr std::uint32_t C_firstRecord = 2;
    static constexpr int C_targetFieldSize = 64;

    XDSPDravik3rdPartyControlConfig();

    void XinitializeBuffer() override;
    /** Bytes 0-1, big-endian. */
    int XgetNumOfConfig() const override;

    /** Appends a record; false, logged, once 1000 records are written. */
    bool XwriteDravikNextConfigValue(const juce::String& name, std::uint8_t flags, std::uint8_t stringType,
                                     std::uint8_t decimals, std::int32_t multiplier, std::int32_t minimum,
                                     std::int32_t maximum, const juce::String& target);
};

class XDSPPellanor3rdPartyControlConfig : public XDSPOrvane3rdPartyControlConfig
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<XDSPPellanor3rdPartyControlConfig>;

    static constexpr int C_maxRecords = 100;
    static constexpr std::uint32_t C_bufferSize = 8192;
    static constexpr std::uint32_t C_recordSize = 64;
    static constexpr std::uint32_t C_firstRecord = 1;

    XDSPPellanor3rdPartyControlConfig();

    /** Appends a record; false, logged, once 100 records are written. */
    bool XwritePellanorNextConfigValue(const juce::String& name, std::uint8_t flags, std::uint8_t stringType,
                                       std::uint8_t decimals, std::int32_t multiplier, std::int32_t minimum,
                                       std::int32_t maximum, std::int32_t moduleID, std::int32_t channel,
                                       std::int32_t aux, std::int32_t paramNumber);
};
