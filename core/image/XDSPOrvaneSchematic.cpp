#include "image/XDSPOrvaneSchematic.h"

#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "image/XImageCacheFile.h"

#include <new>

const char* const XDSPOrvaneSchematic::C_cacheFileSuffix = "_Schematic.xml";

namespace
{
void logError(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}
} // namespace

XDSPOrvaneSchematic::XDSPOrvaneSchematic() = default;

XDSPOrvaneSchematic::~XDSPOrvaneSchematic() = default;

void XDSPOrvaneSchematic::XsetDeviceID(juce::uint64 deviceID, const juce::String& projectID, std::uint16_t powerOnPreset)
{
    m_deviceID = deviceID;
    m_projectID = projectID;
    m_powerOnPreset = powerOnPreset;
}

unsigned char* XDSPOrvaneSchematic::XcreateSchematicBuffer(std::uint32_t size)
{
    m_buffer.reset();
    m_size = 0;

    // The size is kept in 32 signed bits and hashed with a signed length: a larger one (a
    // device may announce any) would turn negative there.
    if (size > static_cast<std::uint32_t>(C_maxSchematicSize))
        return nullptr;

    m_buffer.reset(new (std::nothrow) unsigned char[size]);

    if (m_buffer == nullptr)
    {
        logError("XDSPOrvaneSchematic::XcreateSchematicBuffer: Out of memory for " + juce::String(size) + " bytes");
        return nullptr;
    }

    m_size = static_cast<std::int32_t>(size);
    return m_buffer.get();
}

unsigned char* XDSPOrvaneSchematic::XgetSchematicBuffer(std::uint32_t& size) const
{
    size = static_cast<std::uint32_t>(m_size);
    return m_buffer.get();
}

juce::String XDSPOrvaneSchematic::XgenerateHash()
{
    m_hash = XUtility::XgenerateArrayHashCode(m_buffer.get(), m_size);
    return m_hash;
}

juce::File XDSPOrvaneSchematic::XgetCacheFile() const
{
    return XImageCacheFile::XgetCacheFile(m_deviceID, C_cacheFileSuffix);
}

bool XDSPOrvaneSchematic::XloadFromCacheFile()
{
    if (m_deviceID == 0)
    {
        logError("XDSPOrvaneSchematic->XloadFromCacheFile: Cannot load, device ID 0");
        return false;
    }

    const juce::File file = XgetCacheFile();

    if (! file.existsAsFile())
    {
        logError("XDSPOrvaneSchematic->XloadFromCacheFile: File Not Found" + file.getFullPathName());
        return false;
    }

    // Read aside first: a file that cannot be read whole must not leave the image half old,
    // half new, nor be taken for a complete document.
    std::unique_ptr<unsigned char[]> bytes;
    juce::int64 length = 0;
    const auto result = XImageCacheFile::XreadWholeFile(file, C_maxSchematicSize, bytes, length);

    if (result != XImageCacheFile::XReadOk)
    {
        logError(juce::String("XDSPOrvaneSchematic->XloadFromCacheFile: ") + XImageCacheFile::XdescribeReadResult(result)
                 + ": " + file.getFullPathName());
        return false;
    }

    m_buffer = std::move(bytes);
    m_size = static_cast<std::int32_t>(length);
    return true;
}

bool XDSPOrvaneSchematic::XwriteToCacheFile()
{
    if (m_deviceID == 0)
    {
        logError("XDSPOrvaneSchematic->XwriteToCacheFile: Cannot read, device ID 0");
        return false;
    }

    return XImageCacheFile::XreplaceFileLogged("XDSPOrvaneSchematic->XwriteToCacheFile", "schematic", XgetCacheFile(),
                                               m_buffer.get(), static_cast<size_t>(m_size));
}

bool XDSPOrvaneSchematic::XwriteToFile(const juce::File& file)
{
    if (m_deviceID == 0)
    {
        logError("XDSPOrvaneSchematic->XwriteToFile: Cannot read, device ID 0");
        return false;
    }

    // An export replaces the file the user chose: appending to an older export would leave
    // two documents in one file, which no reader takes.
    return XImageCacheFile::XreplaceFileLogged("XDSPOrvaneSchematic->XwriteToFile", "schematic", file, m_buffer.get(),
                                               static_cast<size_t>(m_size));
}
