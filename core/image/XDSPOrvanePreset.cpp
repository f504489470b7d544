#include "image/XDSPOrvanePreset.h"

#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "image/XImageCacheFile.h"

#include <cstring>
#include <new>

const char* const XDSPOrvanePreset::C_cacheFileSuffix = "_Preset.dat";

namespace
{
void logError(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}
} // namespace

XDSPOrvanePreset::XDSPOrvanePreset(int segmentSize, unsigned int initializedMaxPreset)
    : m_segmentSize(segmentSize), m_initializedMaxPreset(initializedMaxPreset)
{
}

XDSPOrvanePreset::~XDSPOrvanePreset() = default;

bool XDSPOrvanePreset::xisValidPresetID(std::uint16_t presetID, const char* method, const char* prefix) const
{
    if (presetID >= m_maxPreset || presetID >= C_maxSystemPreset)
    {
        logError(juce::String(prefix) + method + ": Invalid preset ID:" + juce::String(presetID));
        return false;
    }

    return true;
}

std::unique_ptr<unsigned char[]> XDSPOrvanePreset::xnewSegment() const
{
    std::unique_ptr<unsigned char[]> segment(new (std::nothrow) unsigned char[static_cast<size_t>(m_segmentSize)]);

    if (segment == nullptr)
        logError("XDSPOrvanePreset::xnewSegment: Out of memory for " + juce::String(m_segmentSize) + " bytes");
    else
        std::memset(segment.get(), 0xFF, static_cast<size_t>(m_segmentSize));

    return segment;
}

void XDSPOrvanePreset::XinitializePresetHeader(unsigned long long deviceID)
{
    m_maxPreset = m_initializedMaxPreset;
    m_deviceID = deviceID;

    for (unsigned int id = 0; id < C_maxSystemPreset; ++id)
    {
        m_hash[id].clear();

        if (m_segment[id] != nullptr)
            std::memset(m_segment[id].get(), 0xFF, static_cast<size_t>(m_segmentSize));

        m_filledSize[id] = 0;
    }
}

bool XDSPOrvanePreset::XenablePreset(std::uint16_t presetID, const juce::String&, bool)
{
    if (! xisValidPresetID(presetID, "XenablePreset"))
        return false;

    if (m_segment[presetID] == nullptr)
    {
        m_segment[presetID] = xnewSegment();

        if (m_segment[presetID] == nullptr)
            return false;
    }

    m_hash[presetID].clear();
    m_filledSize[presetID] = 0;
    return true;
}

bool XDSPOrvanePreset::XhasPreset(std::uint16_t presetID)
{
    if (! xisValidPresetID(presetID, "XhasPreset"))
        return false;

    return m_segment[presetID] != nullptr;
}

bool XDSPOrvanePreset::XwriteNextPresetValue(std::uint16_t, int)
{
    logError("XDSPOrvanePreset::XwriteNextPresetValue: Program error, should not be called");
    return false;
}

bool XDSPOrvanePreset::XwriteNextPresetValue(std::uint16_t, const juce::String&, int)
{
    logError("XDSPOrvanePreset::XwriteNextPresetValue: Program error, should not be called");
    return false;
}

bool XDSPOrvanePreset::XwriteNextDisabledPresetValue(std::uint16_t)
{
    logError("XDSPOrvanePreset::XwriteNextDisabledPresetValue: Program error, should not be called");
    return false;
}

bool XDSPOrvanePreset::XupdatePresetDataSize(std::uint16_t presetID, int filledSize)
{
    if (! xisValidPresetID(presetID, "XupdatePresetDataSize"))
        return false;

    // The size is later used to hash, send and cache the segment: one beyond the segment
    // would read past its end.
    if (filledSize < 0 || filledSize > xgetMaxFilledSize())
    {
        logError("XDSPOrvanePreset->XupdatePresetDataSize: Invalid data size:" + juce::String(filledSize)
                 + " Max size:" + juce::String(xgetMaxFilledSize()));
        return false;
    }

    m_filledSize[presetID] = filledSize;
    return true;
}

void XDSPOrvanePreset::XclearPreset(std::uint16_t presetID)
{
    if (! xisValidPresetID(presetID, "XclearPreset"))
        return;

    m_segment[presetID].reset();
    m_hash[presetID].clear();
    m_filledSize[presetID] = 0;
}

void XDSPOrvanePreset::XclearAllPreset()
{
    for (unsigned int id = 0; id < m_maxPreset; ++id)
        XclearPreset(static_cast<std::uint16_t>(id));
}

unsigned char* XDSPOrvanePreset::XgetFilledPresetBuffer(std::uint16_t presetID, unsigned int& length)
{
    length = 0;

    if (! xisValidPresetID(presetID, "XgetFilledPresetBuffer"))
        return nullptr;

    if (m_segment[presetID] == nullptr)
    {
        logError("XDSPOrvanePreset->XgetFilledPresetBuffer: Null buffer detected");
        return nullptr;
    }

    length = static_cast<unsigned int>(juce::jlimit(0, m_segmentSize, xgetFilledSize(presetID)));
    return m_segment[presetID].get();
}

unsigned char* XDSPOrvanePreset::XgetEntirePresetBuffer(std::uint16_t presetID, unsigned int& size)
{
    size = 0;

    if (! xisValidPresetID(presetID, "XgetEntirePresetBuffer"))
        return nullptr;

    if (m_segment[presetID] == nullptr)
    {
        m_segment[presetID] = xnewSegment();

        if (m_segment[presetID] == nullptr)
            return nullptr;

        m_filledSize[presetID] = 0;
    }

    size = static_cast<unsigned int>(m_segmentSize);
    return m_segment[presetID].get();
}

void XDSPOrvanePreset::XgenerateAllHash()
{
    for (unsigned int id = 0; id < m_maxPreset; ++id)
        XgenerateHash(static_cast<std::uint16_t>(id));
}

juce::String XDSPOrvanePreset::XgetHash(std::uint16_t presetID)
{
    if (! xisValidPresetID(presetID, "XgetHash"))
        return {};

    return m_hash[presetID];
}

juce::File XDSPOrvanePreset::XgetCacheFile() const
{
    return XImageCacheFile::XgetCacheFile(m_deviceID, C_cacheFileSuffix);
}

juce::String XDSPOrvanePreset::xstampHash(std::uint16_t presetID, int hashOffset, int hashSize, int hashedLength)
{
    unsigned char* segment = m_segment[presetID].get();
    std::memset(segment + hashOffset, 0xFF, static_cast<size_t>(hashSize));
    const juce::String hash = XUtility::XgenerateArrayHashCode(segment, hashedLength);
    std::memcpy(segment + hashOffset, hash.toRawUTF8(),
                static_cast<size_t>(juce::jmin(hashSize, static_cast<int>(hash.getNumBytesAsUTF8()))));
    m_hash[presetID] = hash;
    return hash;
}

std::unique_ptr<juce::InputStream> XDSPOrvanePreset::xopenCacheFileForLoad(const char* prefix) const
{
    const juce::String method = juce::String(prefix) + "XloadFromCacheFile: ";

    if (m_deviceID == 0)
    {
        logError(method + "Cannot load, device ID 0");
        return nullptr;
    }

    const juce::File file = XgetCacheFile();

    if (! file.existsAsFile())
    {
        logError(method + "File Not Found" + file.getFullPathName());
        return nullptr;
    }

    // A file that exists but cannot be opened is no preset image: the load fails instead of
    // answering true for nothing read.
    auto in = XImageCacheFile::XopenForReading(file);

    if (in == nullptr)
        logError(method + "Cannot open preset File:" + file.getFullPathName());

    return in;
}

bool XDSPOrvanePreset::xreplaceCacheFile(const char* prefix, juce::int64 expectedLength,
                                         const std::function<bool(juce::OutputStream&)>& writeBody) const
{
    const juce::String method = juce::String(prefix) + "XwriteToCacheFile: ";
    const juce::File file = XgetCacheFile();

    switch (XImageCacheFile::XreplaceFile(file, expectedLength, writeBody))
    {
        case XImageCacheFile::XReplaceOk:
            return true;
        case XImageCacheFile::XReplaceCannotCreate:
            logError(method + "Cannot create preset File:" + file.getFullPathName());
            return false;
        case XImageCacheFile::XReplaceWriteFailed:
            logError(method + "error writing preset File:" + file.getFullPathName());
            return false;
        case XImageCacheFile::XReplaceCannotRename:
            logError(method + "error removing old preset File:" + file.getFullPathName());
            return false;
    }

    return false;
}
