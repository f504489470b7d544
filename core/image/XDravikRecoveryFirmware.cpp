#include "image/XDravikRecoveryFirmware.h"

#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "image/XImageCacheFile.h"

#include <cstring>
#include <new>

const char* const XDravikRecoveryFirmware::C_networkRecoveryFileName = "recovery.xfw";
const char* const XDravikRecoveryFirmware::C_networkRecoveryZipName = "recovery.zip";

namespace
{
constexpr unsigned int C_crcPolynomial = 0xEDB88320u;
constexpr juce::int64 C_fileHeaderSize = 6;
constexpr size_t C_crcChunkSize = 1 << 20;

void logError(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}

bool xreadLength(juce::InputStream& in, juce::uint32& length)
{
    unsigned char bytes[4];

    if (! XImageCacheFile::XreadFully(in, bytes, sizeof(bytes)))
        return false;

    length = XImageCacheFile::XgetBigEndian32(bytes);
    return true;
}

/** The complemented running CRC-32 of the bytes, taken in pieces whose length an int holds. */
unsigned int xcrc32(const unsigned char* bytes, size_t count)
{
    XUtility::XinitializeCRC32Table(C_crcPolynomial);
    unsigned int crc = 0xFFFFFFFFu;

    for (size_t done = 0; done < count;)
    {
        const size_t step = juce::jmin(count - done, C_crcChunkSize);
        crc = XUtility::XcalculateCRC32(crc, bytes + done, static_cast<int>(step));
        done += step;
    }

    return ~crc;
}

/** A part of size bytes read from the stream; false when it cannot be had or read. */
bool xreadPart(juce::InputStream& in, juce::uint32 size, std::unique_ptr<unsigned char[]>& bytes)
{
    bytes.reset();

    if (size == 0)
        return true;

    bytes.reset(new (std::nothrow) unsigned char[size]);
    return bytes != nullptr && XImageCacheFile::XreadFully(in, bytes.get(), size);
}
} // namespace

XDravikRecoveryFirmware::XDravikRecoveryFirmware(OrvaneDravikRecoveryType recoveryType) : m_recoveryType(recoveryType)
{
    m_firmwareType = OrvaneFirmwareType_Dravik;
}

XDravikRecoveryFirmware::~XDravikRecoveryFirmware() = default;

std::uint16_t XDravikRecoveryFirmware::XValidategetFWFileBootID(const juce::File& file)
{
    if (! file.existsAsFile())
        return 0;

    juce::FileInputStream in(file);

    if (in.failedToOpen() || in.getTotalLength() < C_fileHeaderSize)
        return 0;

    const juce::int64 total = in.getTotalLength();
    unsigned char header[C_fileHeaderSize];

    if (! XImageCacheFile::XreadFully(in, header, sizeof(header)))
        return 0;

    // The file can be tens of megabytes: its CRC is taken block by block, never whole.
    XUtility::XinitializeCRC32Table(C_crcPolynomial);
    unsigned int crc = XUtility::XcalculateCRC32(0xFFFFFFFFu, header + 4, 2);
    std::unique_ptr<unsigned char[]> chunk(new (std::nothrow) unsigned char[C_crcChunkSize]);

    if (chunk == nullptr)
        return 0;

    for (juce::int64 left = total - C_fileHeaderSize; left > 0;)
    {
        const auto step = static_cast<size_t>(juce::jmin(left, static_cast<juce::int64>(C_crcChunkSize)));

        if (! XImageCacheFile::XreadFully(in, chunk.get(), step))
            return 0;

        crc = XUtility::XcalculateCRC32(crc, chunk.get(), static_cast<int>(step));
        left -= static_cast<juce::int64>(step);
    }

    if (~crc != XImageCacheFile::XgetBigEndian32(header))
        return 0;

    return static_cast<std::uint16_t>((header[4] << 8) | header[5]);
}

bool XDravikRecoveryFirmware::XloadDataFromFirmwareFile(OrvaneFirmwareType type, const juce::File& file)
{
    // A load that fails is its result only: the loader writes no line.
    if (! file.existsAsFile())
        return false;

    juce::FileInputStream in(file);

    if (in.failedToOpen())
        return false;

    const juce::int64 total = in.getTotalLength();
    unsigned char header[C_fileHeaderSize];

    if (total < C_fileHeaderSize || ! XImageCacheFile::XreadFully(in, header, sizeof(header)))
        return false;

    juce::int64 left = total - C_fileHeaderSize;
    xPart boot, qspi, rootFS, network;

    if (type == OrvaneFirmwareType_Dravik && m_recoveryType == OrvaneDravikRecoveryType_FullImage)
    {
        juce::uint32 bootLength = 0;

        if (left < 4 || ! xreadLength(in, bootLength))
            return false;

        left -= 4;

        // Every announced length is weighed against what the file still holds, in 64 bits,
        // before a byte is allocated: a damaged length must not ask for gigabytes.
        if (static_cast<juce::int64>(bootLength) + C_qspiImageSize + 4 > left)
            return false;

        juce::uint32 rootFSLength = 0;

        if (! xreadPart(in, bootLength, boot.bytes) || ! xreadPart(in, C_qspiImageSize, qspi.bytes)
            || ! xreadLength(in, rootFSLength))
            return false;

        boot.size = bootLength;
        qspi.size = C_qspiImageSize;
        left -= static_cast<juce::int64>(bootLength) + C_qspiImageSize + 4;

        // The root file system and the network image are optional: a part the file does not
        // hold whole stays empty, and so does every part after it.
        if (static_cast<juce::int64>(rootFSLength) + 4 <= left)
        {
            juce::uint32 networkLength = 0;

            if (! xreadPart(in, rootFSLength, rootFS.bytes) || ! xreadLength(in, networkLength))
                return false;

            rootFS.size = rootFSLength;
            left -= static_cast<juce::int64>(rootFSLength) + 4;

            if (static_cast<juce::int64>(networkLength) <= left)
            {
                if (! xreadPart(in, networkLength, network.bytes))
                    return false;

                network.size = networkLength;
            }
        }
    }
    else
    {
        if (left > 0xFFFFFFFFLL)
            return false;

        if (! xreadPart(in, static_cast<juce::uint32>(left), boot.bytes))
            return false;

        boot.size = static_cast<juce::uint32>(left);
    }

    m_bootIDHi = header[4];
    m_bootIDLo = header[5];
    m_boot = std::move(boot);
    m_qspi = std::move(qspi);
    m_rootFS = std::move(rootFS);
    m_network = std::move(network);
    // The firmware type given chooses the layout only; the image keeps the type it was made
    // with, which is the one the proxies upload.
    return true;
}

bool XDravikRecoveryFirmware::XprepareDravikNetworkRecoveryBuffer()
{
    const char* const method = "XDravikRecoveryFirmware::XprepareDravikNetworkRecoveryBuffer";

    if (m_rootFS.size == 0 || m_network.size == 0)
    {
        logError(juce::String(method) + ": Invalid data buffer");
        return false;
    }

    const juce::int64 total = static_cast<juce::int64>(m_rootFS.size) + m_network.size + 16;

    // Beyond this point every failure is the result alone, without a line. An image whose
    // size does not fit its 32-bit fields, or that cannot be had in memory, is no image.
    if (total > 0xFFFFFFFFLL)
        return false;

    std::unique_ptr<unsigned char[]> image(new (std::nothrow) unsigned char[static_cast<size_t>(total)]);

    if (image == nullptr)
        return false;

    unsigned char* at = image.get();
    XImageCacheFile::XputBigEndian32(at + 4, static_cast<juce::uint32>(total - 8));
    XImageCacheFile::XputBigEndian32(at + 8, m_rootFS.size);
    std::memcpy(at + 12, m_rootFS.bytes.get(), m_rootFS.size);
    XImageCacheFile::XputBigEndian32(at + 12 + m_rootFS.size, m_network.size);
    std::memcpy(at + 16 + m_rootFS.size, m_network.bytes.get(), m_network.size);

    XImageCacheFile::XputBigEndian32(at, xcrc32(at + 4, static_cast<size_t>(total - 4)));

    const juce::File xfw = XImageCacheFile::XgetSettingsFile(C_networkRecoveryFileName);
    const juce::File zip = XImageCacheFile::XgetSettingsFile(C_networkRecoveryZipName);

    // Neither file may outlive a failed build: a later look at the folder must not find the
    // previous device's recovery image beside this one's.
    if (! xfw.deleteFile() || ! zip.deleteFile())
        return false;

    // Written through a temporary file that must come out whole: a short write zipped and
    // sent would be reported as a recovery image.
    if (XImageCacheFile::XreplaceFile(xfw, image.get(), static_cast<size_t>(total)) != XImageCacheFile::XReplaceOk)
        return false;

    // The zip is written beside its final name and moved there whole, so that no cut-short
    // archive is ever found under that name.
    {
        juce::TemporaryFile temporary(zip, juce::TemporaryFile::useHiddenFile);

        if (! XUtility::XgenerateZipFile(temporary.getFile().getFullPathName(), xfw)
            || ! temporary.overwriteTargetFileWithTemporary())
            return false;
    }

    std::unique_ptr<unsigned char[]> zipped;
    juce::int64 zippedLength = 0;
    const auto result = XImageCacheFile::XreadWholeFile(zip, C_maxFirmwareFileSize, zipped, zippedLength);

    if (result != XImageCacheFile::XReadOk || zippedLength == 0)
        return false;

    xsetImage(std::move(zipped), static_cast<unsigned int>(zippedLength));
    return true;
}

bool XDravikRecoveryFirmware::XprepareQuilletNetworkRecoveryBuffer()
{
    if (m_boot.size == 0)
    {
        logError("XDravikRecoveryFirmware::XprepareQuilletNetworkRecoveryBuffer: Invalid data buffer");
        return false;
    }

    xsetImage(std::move(m_boot.bytes), m_boot.size);
    m_boot.clear();
    return true;
}

bool XDravikRecoveryFirmware::XreplaceOmeldaFirmwareInfo(bool replaceMac, bool, std::uint16_t bootID, const juce::String& mac)
{
    if (m_boot.bytes == nullptr || m_boot.size < C_bootIDPatchOffset + 2)
    {
        logError("XDravikRecoveryFirmware::XreplaceOmeldaFirmwareInfo: Invalid data buffer : BootID segment not exists");
        return false;
    }

    m_boot.bytes[C_bootIDPatchOffset] = static_cast<unsigned char>(bootID & 0xFF);
    m_boot.bytes[C_bootIDPatchOffset + 1] = static_cast<unsigned char>(bootID >> 8);

    if (replaceMac)
    {
        if (m_boot.size <= C_macPatchOffset + 6)
        {
            logError("XDravikRecoveryFirmware::XreplaceOmeldaFirmwareInfo: Invalid data buffer. Mac address segment not exists");
            return false;
        }

        XUtility::XconvertStringToMacAddress(mac, m_boot.bytes.get() + C_macPatchOffset);
    }

    return true;
}

const unsigned char* XDravikRecoveryFirmware::xbytesOf(const xPart& part, unsigned int& size)
{
    size = part.size;
    return part.bytes.get();
}

const unsigned char* XDravikRecoveryFirmware::XgetRecoveryBootBuffer(unsigned int& size) const
{
    return xbytesOf(m_boot, size);
}

const unsigned char* XDravikRecoveryFirmware::XgetQSPIBuffer(unsigned int& size) const
{
    return xbytesOf(m_qspi, size);
}

const unsigned char* XDravikRecoveryFirmware::XgetRootFSBuffer(unsigned int& size) const
{
    return xbytesOf(m_rootFS, size);
}

const unsigned char* XDravikRecoveryFirmware::XgetNetworkUpgradeBuffer(unsigned int& size) const
{
    return xbytesOf(m_network, size);
}
