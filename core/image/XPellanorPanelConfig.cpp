/*
 * Holds what is prepared for a panel device: a document and an optional second buffer as raw
 * bytes, a list of picture pointers, and pairs of local and remote names. Both byte buffers are
 * made by one helper that keeps pointer and size in step; the caller fills the returned memory and
 * only then asks for the hash or the cache file. Loading from the cache replaces the document
 * alone, so the stored hash and the second buffer stay as they were until their own methods are
 * called.
 */
#include "image/XPellanorPanelConfig.h"

#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "image/XImageCacheFile.h"

#include <new>

const char* const XPellanorPanelConfig::C_cacheFileSuffix = "_Panel.xml";
const char* const XPellanorPanelImageConfig::C_imageNamePrefix = "PanelImage_";

namespace
{
void logError(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}

/** A new uninitialised buffer of the size; null (size 0) for 0 bytes or no memory. */
unsigned char* xcreate(std::unique_ptr<unsigned char[]>& buffer, unsigned int& bufferSize, unsigned int size,
                       const char* method)
{
    // The old buffer goes before the new one is requested, so the two never take up memory
    // together. The price is that a failed request leaves nothing, and pointers handed out earlier
    // are invalid either way.
    buffer.reset();
    bufferSize = 0;

    if (size == 0)
        return nullptr;

    // The nothrow form reports missing memory as null, which the check below turns into a log
    // entry; plain new would throw past it.
    buffer.reset(new (std::nothrow) unsigned char[size]);

    if (buffer == nullptr)
    {
        logError(juce::String(method) + ": Out of memory for " + juce::String(size) + " bytes");
        return nullptr;
    }

    // Set only once the memory exists, so a nonzero size always comes with a buffer. The returned
    // pointer stays owned by the unique_ptr and must not be deleted by the caller.
    bufferSize = size;
    return buffer.get();
}
} // namespace

XPellanorPanelConfig::XPellanorPanelConfig() = default;

XPellanorPanelConfig::~XPellanorPanelConfig() = default;

unsigned char* XPellanorPanelConfig::XcreatePanelConfigBuffer(unsigned int size)
{
    return xcreate(m_panel, m_panelSize, size, "XPellanorPanelConfig->XcreatePanelConfigBuffer");
}

const unsigned char* XPellanorPanelConfig::XgetPanelConfigBuffer(unsigned int* size) const
{
    if (size != nullptr)
        *size = m_panelSize;

    return m_panel.get();
}

unsigned char* XPellanorPanelConfig::XcreatePanelGenericProtocolBuffer(unsigned int size)
{
    return xcreate(m_generic, m_genericSize, size, "XPellanorPanelConfig->XcreatePanelGenericProtocolBuffer");
}

const unsigned char* XPellanorPanelConfig::XgetPanelGenericProtocolBuffer(unsigned int* size) const
{
    if (size != nullptr)
        *size = m_genericSize;

    return m_generic.get();
}

void XPellanorPanelConfig::XclearPanelGenericProtocol()
{
    m_generic.reset();
    m_genericSize = 0;
}

juce::String XPellanorPanelConfig::XgenerateHash()
{
    // The hash takes its length as an int. C_maxPanelSize is the largest 32-bit int, so the length
    // of a loaded document survives the cast. Call this again after refilling or loading the
    // document.
    m_hash = XUtility::XgenerateArrayHashCode(m_panel.get(), static_cast<int>(m_panelSize));
    return m_hash;
}

juce::File XPellanorPanelConfig::XgetCacheFile() const
{
    return XImageCacheFile::XgetCacheFile(m_deviceID, C_cacheFileSuffix);
}

bool XPellanorPanelConfig::XloadFromCacheFile()
{
    if (m_deviceID == 0)
    {
        logError("XPellanorPanelConfig->XloadFromCacheFile: Cannot load, device ID 0");
        return false;
    }

    const juce::File file = XgetCacheFile();

    if (! file.existsAsFile())
    {
        logError("XPellanorPanelConfig->XloadFromCacheFile: File Not Found" + file.getFullPathName());
        return false;
    }

    // Read aside: a file that cannot be read whole is no document, and the one held stays.
    std::unique_ptr<unsigned char[]> bytes;
    juce::int64 length = 0;
    const auto result = XImageCacheFile::XreadWholeFile(file, C_maxPanelSize, bytes, length);

    if (result != XImageCacheFile::XReadOk)
    {
        logError(juce::String("XPellanorPanelConfig->XloadFromCacheFile: ") + XImageCacheFile::XdescribeReadResult(result)
                 + ": " + file.getFullPathName());
        return false;
    }

    // Takes over the bytes without copying them and frees the previous document, so a pointer from
    // XgetPanelConfigBuffer must be fetched again after a successful load.
    m_panel = std::move(bytes);
    m_panelSize = static_cast<unsigned int>(length);
    return true;
}

bool XPellanorPanelConfig::XwriteToCacheFile()
{
    if (m_deviceID == 0)
    {
        logError("XPellanorPanelConfig->XwriteToCacheFile: Cannot read, device ID 0");
        return false;
    }

    return XImageCacheFile::XreplaceFileLogged("XPellanorPanelConfig->XwriteToCacheFile", "panel", XgetCacheFile(),
                                               m_panel.get(), m_panelSize);
}

// ---- Pictures -------------------------------------------------------------------------------

juce::String XPellanorPanelImageConfig::XsetNextImage(juce::MemoryBlock* picture)
{
    m_pictures.add(picture);
    // Counted after the add, so the first picture is "PanelImage_1". Adding the same picture twice
    // gives two names, and numbering restarts at 1 once the list is cleared.
    return C_imageNamePrefix + juce::String(m_pictures.size());
}

// ---- Web files ------------------------------------------------------------------------------

void XPellanorWebFileListConfig::XaddFileNameToList(const juce::String& local, const juce::String& remote)
{
    // The two lists are paired by index: both must grow in the same call, or later local names
    // would match the wrong remote ones.
    m_localFiles.add(local);
    m_remoteFiles.add(remote);
}

void XPellanorWebFileListConfig::XaddResourceNameToList(const juce::String& local, const juce::String& remote)
{
    m_localResources.add(local);
    m_remoteResources.add(remote);
}

void XPellanorWebFileListConfig::XclearArrays()
{
    m_localFiles.clear();
    m_remoteFiles.clear();
    m_localResources.clear();
    m_remoteResources.clear();
}
