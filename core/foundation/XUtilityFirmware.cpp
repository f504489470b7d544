// The older family's firmware text: lines of hexadecimal digits with a checksum each and a
// trailer that describes them.
//
// Firmware texts arrive from outside (uploads), so every reader checks the layout the trailer
// describes before it touches the text and answers a malformed text with a failure instead of
// a crash or a read past the end; nothing is logged.
#include "foundation/XUtility.h"

#include <cstring>
#include <vector>

const unsigned int XUtility::C_pellanorFirmwareMaxLength = 2101262;

namespace
{
constexpr unsigned int C_pellanorTrailerLength = 14;
constexpr unsigned int C_pellanorFirstModelOffset = 0x4000;
constexpr unsigned int C_pellanorSecondModelOffset = 0x4030;

/** The value of one hexadecimal digit; any other character counts 0. */
unsigned int xhexDigit(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10u;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10u;
    return 0;
}

/** The upper-case digit of the value's nibble at the index (0 = bits 0-3). */
unsigned char xhexChar(unsigned int value, int index)
{
    return static_cast<unsigned char>("0123456789ABCDEF"[(value >> (4 * index)) & 0xFu]);
}

bool xisHexDigit(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

/** The lines that the trailer describes must lie in front of the trailer, each must at least
    hold its checksum, and the image they encode must fit the largest firmware. */
bool xisPellanorLayoutValid(unsigned int length, unsigned int lineCount, unsigned int lineLength)
{
    if (lineLength < 2)
        return false;

    const unsigned long long covered = static_cast<unsigned long long>(lineCount) * lineLength;

    if (covered > length - C_pellanorTrailerLength)
        return false;

    const unsigned long long imageSize = static_cast<unsigned long long>(lineCount) * ((lineLength - 2) / 2);

    if (imageSize > XUtility::C_pellanorFirmwareMaxLength)
        return false;

    return true;
}

bool xisPellanorLengthValid(const unsigned char* text, unsigned int length)
{
    if (text == nullptr || length <= 13 || length > XUtility::C_pellanorFirmwareMaxLength)
        return false;

    return true;
}
} // namespace

bool XUtility::XgetPellanorFirmwareInfo(const unsigned char* text, unsigned int length, unsigned int& lineCount,
                                        unsigned int& lineLength, unsigned int& thirdValue, unsigned int& fourthValue)
{
    if (! xisPellanorLengthValid(text, length))
        return false;

    const unsigned char* t = text + length - C_pellanorTrailerLength;
    const auto byteAt = [t](int index) { return xhexDigit(t[index]) * 16 + xhexDigit(t[index + 1]); };

    const unsigned int count = byteAt(0) * 256 + byteAt(2);
    const unsigned int lineChars = byteAt(4) * 256 + byteAt(6);

    if (! xisPellanorLayoutValid(length, count, lineChars))
        return false;

    lineCount = count;
    lineLength = lineChars;
    thirdValue = byteAt(8);
    fourthValue = byteAt(10);
    return true;
}

bool XUtility::XinsertModelStringIntoPellanorFirmware(unsigned char* text, unsigned int length, unsigned int lineCount,
                                                      unsigned int lineLength, const juce::String& modelName,
                                                      const juce::String& secondModelName)
{
    if (! xisPellanorLengthValid(text, length) || ! xisPellanorLayoutValid(length, lineCount, lineLength))
        return false;

    const size_t pairs = (lineLength - 2) / 2;
    const size_t imageSize = static_cast<size_t>(lineCount) * pairs;
    const size_t firstNameLength = modelName.getNumBytesAsUTF8();
    const size_t secondNameLength = secondModelName.getNumBytesAsUTF8();

    // Names beyond the encoded image would be dropped silently by the re-encoding.
    if (C_pellanorFirstModelOffset + firstNameLength > imageSize || C_pellanorSecondModelOffset + secondNameLength > imageSize)
        return false;

    // Non-hex characters would decode as 0 and come back as "0": refuse rather than alter
    // the firmware unseen.
    for (size_t line = 0; line < lineCount; ++line)
        for (size_t c = 0; c < pairs * 2; ++c)
            if (! xisHexDigit(text[line * lineLength + c]))
                return false;

    std::vector<unsigned char> image(imageSize, 0);

    for (size_t line = 0; line < lineCount; ++line)
    {
        const unsigned char* chars = text + line * lineLength;
        unsigned char* bytes = image.data() + line * pairs;

        for (size_t l = 0; l < pairs; ++l)
        {
            bytes[l] = static_cast<unsigned char>(bytes[l] + xhexDigit(chars[2 * l]));
            bytes[pairs - 1 - l] = static_cast<unsigned char>(bytes[pairs - 1 - l] + (xhexDigit(chars[2 * l + 1]) << 4));
        }
    }

    std::memcpy(image.data() + C_pellanorFirstModelOffset, modelName.toRawUTF8(), firstNameLength);
    std::memcpy(image.data() + C_pellanorSecondModelOffset, secondModelName.toRawUTF8(), secondNameLength);

    for (size_t line = 0; line < lineCount; ++line)
    {
        unsigned char* chars = text + line * lineLength;
        const unsigned char* bytes = image.data() + line * pairs;
        unsigned int checksum = 0;

        for (size_t l = 0; l < pairs; ++l)
        {
            chars[2 * l] = xhexChar(bytes[l], 0);
            chars[2 * l + 1] = xhexChar(bytes[pairs - 1 - l], 1);
            checksum += chars[2 * l] + chars[2 * l + 1];
        }

        checksum &= 0xFFu;
        chars[2 * pairs] = xhexChar(checksum, 1);
        chars[2 * pairs + 1] = xhexChar(checksum, 0);
    }

    return true;
}
