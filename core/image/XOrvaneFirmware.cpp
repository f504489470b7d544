#include "image/XOrvaneFirmware.h"

#include "foundation/XLiteral.h"
#include "foundation/XLogger.h"
#include "image/XImageCacheFile.h"

#include <cstdio>
#include <cstring>

namespace
{
/** The value of hexadecimal text, skipping every character that is no hexadecimal digit. */
unsigned int xhexValue(const unsigned char* text, unsigned int count)
{
    unsigned int value = 0;

    for (unsigned int i = 0; i < count; ++i)
    {
        const int digit = juce::CharacterFunctions::getHexDigitValue(text[i]);

        if (digit >= 0)
            value = (value << 4) | static_cast<unsigned int>(digit);
    }

    return value;
}

/** The trailer's characters as they stand, one character per byte. */
juce::String xtrailerText(const unsigned char* text, unsigned int count)
{
    juce::String result;

    for (unsigned int i = 0; i < count; ++i)
        result += juce::String::charToString(static_cast<juce::juce_wchar>(text[i]));

    return result;
}
} // namespace

XOrvaneFirmware::XOrvaneFirmware() = default;

XOrvaneFirmware::~XOrvaneFirmware() = default;

void XOrvaneFirmware::xsetImage(std::unique_ptr<unsigned char[]> bytes, unsigned int size)
{
    m_image = std::move(bytes);
    m_imageSize = m_image != nullptr ? size : 0u;
}

const unsigned char* XOrvaneFirmware::XgetFirmwareBuffer(unsigned int& size) const
{
    size = m_imageSize;
    return m_image.get();
}

unsigned char* XOrvaneFirmware::XgetFirmwareBuffer(unsigned int& size)
{
    size = m_imageSize;
    return m_image.get();
}

bool XOrvaneFirmware::XloadFirmwareFile(OrvaneFirmwareType type, const juce::File& file, juce::String& errorText)
{
    if (! file.existsAsFile())
        return false;

    std::unique_ptr<unsigned char[]> bytes;
    juce::int64 length = 0;
    // A file that cannot be opened or read whole is a failed load without a line: the only
    // line of this loader is the one for an empty file.
    if (XImageCacheFile::XreadWholeFile(file, C_maxFirmwareFileSize, bytes, length) != XImageCacheFile::XReadOk)
        return false;

    if (length == 0)
    {
        XLogger::Xlog(XLOG_ERROR, "XOrvaneFirmware::XloadFirmwareFile: invalid firmware size for file:" + file.getFullPathName());
        errorText = XLiteral::XgetString(XLITERAL_INVALID_FIRMWARE_FILE_SIZE);
        return false;
    }

    xsetImage(std::move(bytes), static_cast<unsigned int>(length));
    m_firmwareType = type;
    return true;
}

bool XOrvaneFirmware::XvalidateFirmwareData(std::uint16_t bootID, std::uint8_t firmwareType, juce::String& errorText)
{
    if (m_image == nullptr || m_imageSize < C_trailerSize)
        return false;

    const unsigned char* bootText = m_image.get() + m_imageSize - C_trailerSize;
    const unsigned char* typeText = m_image.get() + m_imageSize - 2;

    if (xhexValue(typeText, 2) != firmwareType)
    {
        errorText = XLiteral::XgetString(XLITERAL_INVALID_FIRMWARE_FILE_TYPE) + juce::String::toHexString(static_cast<int>(firmwareType))
                    + "->0x" + xtrailerText(typeText, 2);
        return false;
    }

    if (xhexValue(bootText, 4) != bootID)
    {
        errorText = XLiteral::XgetString(XLITERAL_INVALID_FIRMWARE_FILE_TYPE) + juce::String::toHexString(static_cast<int>(bootID))
                    + "->0x" + xtrailerText(bootText, 4);
        return false;
    }

    return true;
}

void XOrvaneFirmware::XreplaceFirmwareBootID(std::uint16_t bootID)
{
    if (m_image == nullptr || m_imageSize < C_trailerSize)
        return;

    char text[8] = {};
    std::snprintf(text, sizeof(text), "%4x", static_cast<unsigned int>(bootID));
    std::memcpy(m_image.get() + m_imageSize - C_trailerSize, text, 4);
}
