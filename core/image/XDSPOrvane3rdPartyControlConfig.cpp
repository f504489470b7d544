/*
 * Builds a fixed-size binary table of control records in memory and keeps a copy of it in a file
 * per device. The base class owns the buffer, the file access and the 48 bytes common to both
 * record layouts; the two derived classes add their own record tail and advance the count. The
 * count is stored inside the buffer, so hashing, loading or saving the buffer takes it along.
 * Initialising resets the device ID to 0, so the ID has to be set again before a load or save is
 * accepted.
 */
#include "image/XDSPOrvane3rdPartyControlConfig.h"

#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "image/XImageCacheFile.h"

#include <cstring>
#include <new>

const char* const XDSPOrvane3rdPartyControlConfig::C_cacheFileSuffix = "_3rdParty.dat";

namespace
{
void logError(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}
} // namespace

XDSPOrvane3rdPartyControlConfig::XDSPOrvane3rdPartyControlConfig(int maxNumOfConfig, std::uint32_t bufferSize)
    : m_maxNumOfConfig(maxNumOfConfig), m_bufferSize(bufferSize)
{
    // Every family constructor calls its own XinitializeBuffer once it is complete: a virtual
    // call from here would reach only this base.
    XDSPOrvane3rdPartyControlConfig::XinitializeBuffer();
}

XDSPOrvane3rdPartyControlConfig::~XDSPOrvane3rdPartyControlConfig() = default;

// Also serves as a reset: the allocation is kept, so a pointer from XgetConfigBuffer stays valid
// across calls, while all records are wiped.
void XDSPOrvane3rdPartyControlConfig::XinitializeBuffer()
{
    m_deviceID = 0;

    // A few kilobytes at most: an allocation failure here is the process running out of
    // memory altogether, which the next allocation anywhere would meet as well.
    if (m_buffer == nullptr)
        m_buffer = std::make_unique<unsigned char[]>(m_bufferSize);

    std::memset(m_buffer.get(), 0xFF, m_bufferSize);
    // After the fill the count byte would read 255, so it is cleared last.
    m_buffer[0] = 0;
}

int XDSPOrvane3rdPartyControlConfig::XgetNumOfConfig() const
{
    return m_buffer[0];
}

const unsigned char* XDSPOrvane3rdPartyControlConfig::XgetConfigBuffer(std::uint32_t& size) const
{
    size = m_bufferSize;
    return m_buffer.get();
}

// Bytes beyond the last record count too, so two images with equal records but different leftovers
// hash differently.
juce::String XDSPOrvane3rdPartyControlConfig::XgenerateHash() const
{
    return XUtility::XgenerateArrayHashCode(m_buffer.get(), static_cast<int>(m_bufferSize));
}

juce::File XDSPOrvane3rdPartyControlConfig::XgetCacheFile() const
{
    return XImageCacheFile::XgetCacheFile(m_deviceID, C_cacheFileSuffix);
}

bool XDSPOrvane3rdPartyControlConfig::XloadFromCacheFile()
{
    if (m_deviceID == 0)
    {
        logError("XDSPOrvane3rdPartyControlConfig->XloadFromCacheFile: Cannot load, device ID 0");
        return false;
    }

    const juce::File file = XgetCacheFile();

    if (! file.existsAsFile())
    {
        logError("XDSPOrvane3rdPartyControlConfig->XloadFromCacheFile: File Not Found" + file.getFullPathName());
        return false;
    }

    // Up to the buffer's size from the start of the file: a longer file gives its first bytes,
    // a shorter one leaves the rest of the buffer as it was (a wrong cache shows in its hash).
    // Read aside, so a file that cannot be opened or read so far changes nothing.
    std::unique_ptr<unsigned char[]> bytes;
    juce::int64 length = 0;
    const auto result = XImageCacheFile::XreadFileStart(file, m_bufferSize, bytes, length);

    if (result != XImageCacheFile::XReadOk)
    {
        logError(juce::String("XDSPOrvane3rdPartyControlConfig->XloadFromCacheFile: ")
                 + XImageCacheFile::XdescribeReadResult(result) + ": " + file.getFullPathName());
        return false;
    }

    // If nothing was read, the image stays as it is and the load still succeeds.
    if (length > 0)
        std::memcpy(m_buffer.get(), bytes.get(), static_cast<size_t>(length));

    return true;
}

bool XDSPOrvane3rdPartyControlConfig::XwriteToCacheFile()
{
    if (m_deviceID == 0)
    {
        logError("XDSPOrvane3rdPartyControlConfig->XwriteToCacheFile: Cannot read, device ID 0");
        return false;
    }

    return XImageCacheFile::XreplaceFileLogged("XDSPOrvane3rdPartyControlConfig->XwriteToCacheFile", "3rd Party Config",
                                               XgetCacheFile(), m_buffer.get(), m_bufferSize);
}

// Each input has its own bits: toggle, no increment, data type 2 and module type 3 give 1 + 0 + 8
// + 16 = 25. The data type has to stay within 0 to 3; a 4 would yield 16, the bit used for the
// module type.
std::uint8_t XDSPOrvane3rdPartyControlConfig::XcomputeConfigFlags(bool toggle, bool increment, std::uint8_t dataType,
                                                                  std::uint8_t moduleType)
{
    return static_cast<std::uint8_t>((toggle ? 1 : 0) + (increment ? 2 : 0) + 4 * dataType + (moduleType != 1 ? 16 : 0));
}

// The record must have at least 48 writable bytes, and the count is left to the caller. The signed
// values keep their two's complement bits through the cast, so a minimum of -1 is stored as FF FF
// FF FF.
void XDSPOrvane3rdPartyControlConfig::xwriteRecordHead(unsigned char* record, const juce::String& name, std::uint8_t flags,
                                                       std::uint8_t stringType, std::uint8_t decimals,
                                                       std::int32_t multiplier, std::int32_t minimum, std::int32_t maximum)
{
    XUtility::XfillCharArrayWithString(reinterpret_cast<char*>(record), C_nameFieldSize, name);
    record[33] = flags;
    record[34] = stringType;
    record[35] = decimals;
    XImageCacheFile::XputBigEndian32(record + 36, static_cast<std::uint32_t>(multiplier));
    XImageCacheFile::XputBigEndian32(record + 40, static_cast<std::uint32_t>(minimum));
    XImageCacheFile::XputBigEndian32(record + 44, static_cast<std::uint32_t>(maximum));
}

// ---- Current family --------------------------------------------------------------------------

XDSPDravik3rdPartyControlConfig::XDSPDravik3rdPartyControlConfig()
    : XDSPOrvane3rdPartyControlConfig(C_maxRecords, C_bufferSize)
{
    // By now the object is of this class, so its own override runs and both count bytes are
    // cleared.
    XinitializeBuffer();
}

void XDSPDravik3rdPartyControlConfig::XinitializeBuffer()
{
    // The base fill must come first, since it sets byte 1 to 0xFF; left like that, the two-byte
    // count would read 255 instead of 0.
    XDSPOrvane3rdPartyControlConfig::XinitializeBuffer();
    m_buffer[1] = 0;
}

int XDSPDravik3rdPartyControlConfig::XgetNumOfConfig() const
{
    // A count of 300 is stored as 01 2C, of which byte 0 alone would give 1.
    return XImageCacheFile::XgetBigEndian16(m_buffer.get());
}

bool XDSPDravik3rdPartyControlConfig::XwriteDravikNextConfigValue(const juce::String& name, std::uint8_t flags,
                                                                  std::uint8_t stringType, std::uint8_t decimals,
                                                                  std::int32_t multiplier, std::int32_t minimum,
                                                                  std::int32_t maximum, const juce::String& target)
{
    const int count = XgetNumOfConfig();

    // A loaded cache file may carry any count: it is checked as a whole range, so a count
    // beyond the limit cannot place a record outside the buffer.
    if (count >= C_maxRecords)
    {
        logError("XDSPDravik3rdPartyControlConfig->XwriteDravikNextConfigValue: reached max number of 3rd Party control config :"
                 + juce::String(C_maxRecords));
        return false;
    }

    // Record 3 starts at 2 + 3 * 128 = 386. The last permitted one, index 999, starts at 127874
    // and ends before byte 128002, inside the 131072-byte buffer.
    unsigned char* record = m_buffer.get() + C_firstRecord + static_cast<std::uint32_t>(count) * C_recordSize;
    xwriteRecordHead(record, name, flags, stringType, decimals, multiplier, minimum, maximum);
    XUtility::XfillCharArrayWithString(reinterpret_cast<char*>(record + 48), C_targetFieldSize, target);
    // The count goes up only after the record is complete, so it does not cover a half-written
    // one.
    XImageCacheFile::XputBigEndian16(m_buffer.get(), static_cast<std::uint16_t>(count + 1));
    return true;
}

// ---- Older family ----------------------------------------------------------------------------

XDSPPellanor3rdPartyControlConfig::XDSPPellanor3rdPartyControlConfig()
    : XDSPOrvane3rdPartyControlConfig(C_maxRecords, C_bufferSize)
{
    XinitializeBuffer();
}

bool XDSPPellanor3rdPartyControlConfig::XwritePellanorNextConfigValue(const juce::String& name, std::uint8_t flags,
                                                                      std::uint8_t stringType, std::uint8_t decimals,
                                                                      std::int32_t multiplier, std::int32_t minimum,
                                                                      std::int32_t maximum, std::int32_t moduleID,
                                                                      std::int32_t channel, std::int32_t aux,
                                                                      std::int32_t paramNumber)
{
    const int count = XgetNumOfConfig();

    // The count byte of a loaded file can be as high as 255; a record at that index would start at
    // 1 + 255 * 64 = 16321, past the 8192-byte buffer.
    if (count >= C_maxRecords)
    {
        logError("XDSPPellanor3rdPartyControlConfig->XwritePellanorNextConfigValue: reached max number of 3rd Party control config :"
                 + juce::String(C_maxRecords));
        return false;
    }

    unsigned char* record = m_buffer.get() + C_firstRecord + static_cast<std::uint32_t>(count) * C_recordSize;
    xwriteRecordHead(record, name, flags, stringType, decimals, multiplier, minimum, maximum);
    // These four values take bytes 48-63 and so fill the 64-byte record to its end.
    XImageCacheFile::XputBigEndian32(record + 48, static_cast<std::uint32_t>(moduleID));
    XImageCacheFile::XputBigEndian32(record + 52, static_cast<std::uint32_t>(channel));
    XImageCacheFile::XputBigEndian32(record + 56, static_cast<std::uint32_t>(aux));
    XImageCacheFile::XputBigEndian32(record + 60, static_cast<std::uint32_t>(paramNumber));
    // The limit of 100 keeps the new count within one byte.
    m_buffer[0] = static_cast<unsigned char>(count + 1);
    return true;
}
