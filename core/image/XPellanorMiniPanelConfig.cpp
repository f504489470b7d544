/*
 * Builds a fixed table of 64-byte items in memory and moves it to and from a cache file chosen by
 * device ID. A single byte offset, the write position, decides where the field writers store their
 * bytes; they never advance it, so an item's fields may come in any order and one commit then
 * closes the item. Hashing, caching and handing out the buffer use the same rounded size and so
 * cover the same bytes. The hash is computed only on request and does not follow later changes to
 * the table.
 */
#include "image/XPellanorMiniPanelConfig.h"

#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "image/XImageCacheFile.h"

#include <cstring>

const char* const XPellanorMiniPanelConfig::C_cacheFileSuffix = "_MiniPanel.dat";

namespace
{
void logError(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}

// The cast keeps the two's complement bits of a negative value: -2 is stored as FF FF FF FE.
void putBE32(unsigned char* at, int value)
{
    XImageCacheFile::XputBigEndian32(at, static_cast<std::uint32_t>(value));
}
} // namespace

XPellanorMiniPanelConfig::XPellanorMiniPanelConfig()
{
    XinitMiniPanelConfigBuffer();
}

XPellanorMiniPanelConfig::~XPellanorMiniPanelConfig() = default;

void XPellanorMiniPanelConfig::XinitMiniPanelConfigBuffer()
{
    m_writePosition = 0;
    m_size = 0;
    // Gives unwritten fields and the padding behind the last item a fixed value; without it the
    // hash would depend on leftover bytes.
    std::memset(m_buffer, 0xFF, sizeof(m_buffer));
}

bool XPellanorMiniPanelConfig::XcheckMiniPanelBufferFull() const
{
    return m_writePosition >= static_cast<int>(C_bufferSize);
}

// The field writers take their target from here and give up on null. After two commits the
// position is 128, so fields land in the third item.
unsigned char* XPellanorMiniPanelConfig::xitem()
{
    if (m_writePosition < 0 || XcheckMiniPanelBufferFull())
        return nullptr;

    return m_buffer + m_writePosition;
}

bool XPellanorMiniPanelConfig::XwriteDeviceID(long long deviceID)
{
    unsigned char* item = xitem();

    if (item == nullptr)
        return false;

    XImageCacheFile::XputBigEndian64(item, static_cast<std::uint64_t>(deviceID));
    return true;
}

bool XPellanorMiniPanelConfig::XwriteModuleData(unsigned short modulePermID, unsigned char moduleType,
                                                const juce::String& moduleName)
{
    unsigned char* item = xitem();

    if (item == nullptr)
        return false;

    XImageCacheFile::XputBigEndian16(item + 8, modulePermID);
    item[10] = moduleType;
    // The name takes bytes 11 to 18, directly before the channel at 19; a larger limit would run
    // into it.
    XUtility::XfillCharArrayWithString(reinterpret_cast<char*>(item + 11), 8, moduleName);
    return true;
}

bool XPellanorMiniPanelConfig::XwriteParamData(unsigned char channel, unsigned char aux, unsigned char param)
{
    unsigned char* item = xitem();

    if (item == nullptr)
        return false;

    item[19] = channel;
    item[20] = aux;
    item[21] = param;
    return true;
}

bool XPellanorMiniPanelConfig::XwriteDSPData(int rawMax, int rawMin, int rawStep, int rawTarget)
{
    unsigned char* item = xitem();

    if (item == nullptr)
        return false;

    putBE32(item + 22, rawMax);
    putBE32(item + 26, rawMin);
    putBE32(item + 30, rawStep);
    putBE32(item + 34, rawTarget);
    return true;
}

bool XPellanorMiniPanelConfig::XwriteControllerID(unsigned char controllerID)
{
    unsigned char* item = xitem();

    if (item == nullptr)
        return false;

    item[38] = controllerID;
    return true;
}

bool XPellanorMiniPanelConfig::XwriteReverseStatus(unsigned char reverse)
{
    unsigned char* item = xitem();

    if (item == nullptr)
        return false;

    item[39] = reverse;
    return true;
}

bool XPellanorMiniPanelConfig::XwriteBlankControlItem()
{
    unsigned char* item = xitem();

    if (item == nullptr)
        return false;

    // Also wipes fields already written to this item, and a commit is still needed to move on.
    std::memset(item, 0xFF, C_itemSize);
    return true;
}

bool XPellanorMiniPanelConfig::XcommitDataPosition()
{
    if (XcheckMiniPanelBufferFull())
        return false;

    // The 240th commit moves the position from 15296 to 15360 and still succeeds; the next one is
    // refused above.
    m_writePosition += static_cast<int>(C_itemSize);
    m_size += C_itemSize;
    return m_writePosition <= static_cast<int>(C_bufferSize);
}

void XPellanorMiniPanelConfig::XupdateMiniPanelBufferSize(unsigned int size)
{
    if (size > C_bufferSize)
    {
        logError("XPellanorMiniPanelConfig->XupdateMiniPanelBufferSize: size larger than buffer :" + juce::String(size));
        size = C_bufferSize;
    }

    m_writePosition = static_cast<int>(size);
    m_size = size;
}

unsigned int XPellanorMiniPanelConfig::xroundedSize() const
{
    // Three items, 192 bytes, give (192 + 1023) / 1024 = 1 and so 1024; 17 items, 1088 bytes, give
    // 2048; an empty table gives 0. The buffer is itself 15 x 1024 bytes, so the cap is a multiple
    // too.
    return juce::jmin(C_bufferSize, (m_size + C_sizeGranule - 1) / C_sizeGranule * C_sizeGranule);
}

const unsigned char* XPellanorMiniPanelConfig::XgetMiniPanelConfigBuffer(unsigned int* size) const
{
    if (size != nullptr)
        *size = xroundedSize();

    return m_buffer;
}

juce::String XPellanorMiniPanelConfig::XgenerateHash()
{
    m_hash = XUtility::XgenerateArrayHashCode(m_buffer, static_cast<int>(xroundedSize()));
    return m_hash;
}

juce::File XPellanorMiniPanelConfig::XgetCacheFile() const
{
    return XImageCacheFile::XgetCacheFile(m_deviceID, C_cacheFileSuffix);
}

bool XPellanorMiniPanelConfig::XloadFromCacheFile()
{
    if (m_deviceID == 0)
    {
        logError("XPellanorMiniPanelConfig->XloadFromCacheFile: Cannot load, device ID 0");
        return false;
    }

    const juce::File file = XgetCacheFile();

    if (! file.existsAsFile())
    {
        logError("XPellanorMiniPanelConfig->XloadFromCacheFile: File Not Found" + file.getFullPathName());
        return false;
    }

    std::unique_ptr<unsigned char[]> bytes;
    juce::int64 length = 0;
    const auto result = XImageCacheFile::XreadWholeFile(file, C_bufferSize, bytes, length);

    if (result == XImageCacheFile::XReadTooLarge)
    {
        logError("XPellanorMiniPanelConfig->XloadFromCacheFile: cache file size too large");
        // Only the size is cleared here; the buffer keeps its bytes. The other failures leave the
        // size alone as well.
        m_size = 0;
        return false;
    }

    if (result != XImageCacheFile::XReadOk)
    {
        logError(juce::String("XPellanorMiniPanelConfig->XloadFromCacheFile: ") + XImageCacheFile::XdescribeReadResult(result)
                 + ": " + file.getFullPathName());
        return false;
    }

    if (length > 0)
        std::memcpy(m_buffer, bytes.get(), static_cast<size_t>(length));

    // The file includes the padding, so a table of 192 bytes that was cached comes back with size
    // 1024.
    m_size = static_cast<unsigned int>(length);
    return true;
}

bool XPellanorMiniPanelConfig::XwriteToCacheFile()
{
    if (m_deviceID == 0)
    {
        logError("XPellanorMiniPanelConfig->XwriteToCacheFile: Cannot read, device ID 0");
        return false;
    }

    return XImageCacheFile::XreplaceFileLogged("XPellanorMiniPanelConfig->XwriteToCacheFile", "mini panel", XgetCacheFile(),
                                               m_buffer, xroundedSize());
}
