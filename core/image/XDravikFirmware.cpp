#include "image/XDravikFirmware.h"

#include "foundation/XLiteral.h"
#include "foundation/XUtility.h"
#include "image/XImageCacheFile.h"

#include <cstring>

namespace
{
constexpr unsigned int C_crcPolynomial = 0xEDB88320u;

const unsigned char* xbytesOf(const juce::MemoryBlock& block, unsigned int& size)
{
    size = static_cast<unsigned int>(block.getSize());
    return size > 0 ? static_cast<const unsigned char*>(block.getData()) : nullptr;
}

/** The version an entry name carries for a prefix and suffix: the text after the prefix up to
    the last occurrence of the suffix (all of it when the suffix does not occur). False when the
    name does not begin with the prefix (case-sensitive). */
bool xversionOf(const juce::String& name, const juce::String& prefix, const juce::String& suffix, juce::String& version)
{
    if (! name.startsWith(prefix))
        return false;

    version = name.substring(prefix.length()).upToLastOccurrenceOf(suffix, false, false);
    return true;
}

/** Reads a whole firmware file; a failure is the loader's result, without a line of its own. */
bool xreadFile(const juce::File& file, std::unique_ptr<unsigned char[]>& bytes, juce::int64& length)
{
    return XImageCacheFile::XreadWholeFile(file, XOrvaneFirmware::C_maxFirmwareFileSize, bytes, length)
           == XImageCacheFile::XReadOk;
}
} // namespace

XDravikFirmware::XDravikFirmware()
{
    m_firmwareType = OrvaneFirmwareType_Dravik;
}

XDravikFirmware::~XDravikFirmware() = default;

bool XDravikFirmware::xentryNamesFor(std::uint16_t bootID, xEntryNames& names)
{
    names = xEntryNames();

    switch (bootID)
    {
        case 0x5020:
            names.cpuPrefix = &C_cpuFWPrefix;
            names.mainPrefix = &C_vintFWPrefix;
            return true;
        case 0x5021:
            names.cpuPrefix = &C_cpuFWPrefix;
            names.mainPrefix = &C_moskFWPrefix;
            return true;
        case 0x6120:
            names.cpuPrefix = &C_omeldaCpuFWPrefix;
            names.mainPrefix = &C_omeldaMainFWPrefix;
            return true;
        case 0x6121:
            names.cpuPrefix = &C_pemdraCpuFWPrefix;
            names.mainPrefix = &C_pemdraBTMainFWPrefix;
            names.fpPrefix = &C_pemdraBTFPFWPrefix;
            names.fpSuffix = &C_binSubfix;
            return true;
        case 0x6122:
            names.cpuPrefix = &C_pemdraCpuFWPrefix;
            names.mainPrefix = &C_pemdraUSBMainFWPrefix;
            names.fpPrefix = &C_pemdraUSBFPFWPrefix;
            names.fpSuffix = &C_xfwSubfix;
            names.fpOptional = true;
            return true;
        case 0x6123:
            names.cpuPrefix = &C_pemdraCpuFWPrefix;
            return true;
        case 0x6124:
            names.cpuPrefix = &C_vessaCpuFWPrefix;
            names.fpPrefix = &C_vessaFPFWPrefix;
            names.fpSuffix = &C_binSubfix;
            return true;
        default:
            return false;
    }
}

bool XDravikFirmware::XisFirmwareIncludeCPUAndMain(std::uint16_t bootID, const juce::File& file, juce::String& errorText)
{
    if (! file.existsAsFile())
    {
        errorText = XLiteral::XgetString(XLITERAL_FILE_NOT_FOUND) + file.getFullPathName();
        return false;
    }

    m_cpuVersion.clear();
    m_mainVersion.clear();
    m_fpVersion.clear();

    xEntryNames names;

    if (! xentryNamesFor(bootID, names))
    {
        errorText = XLiteral::XgetString(XLITERAL_UNSUPPORTED_DEVICE_BOOT_ID) + juce::String::formatted("0x%04x", bootID);
        return false;
    }

    bool cpuFound = false;
    bool mainFound = false;
    bool fpFound = false;

    // The first name with a kind's prefix is that kind's entry; the load then asks for the
    // entry of that version by its full name.
    for (const auto& name : XUtility::XgetZipFileNames(file))
    {
        if (names.cpuPrefix != nullptr && ! cpuFound && xversionOf(name, *names.cpuPrefix, C_zipSubfix, m_cpuVersion))
            cpuFound = true;
        else if (names.mainPrefix != nullptr && ! mainFound && xversionOf(name, *names.mainPrefix, C_xfwSubfix, m_mainVersion))
            mainFound = true;
        else if (names.fpPrefix != nullptr && ! fpFound && xversionOf(name, *names.fpPrefix, *names.fpSuffix, m_fpVersion))
            fpFound = true;
    }

    if (names.cpuPrefix != nullptr && ! cpuFound)
    {
        errorText = XLiteral::XgetString(XLITERAL_FIRMWARE_WITHOUT_CPU_DATA);
        return false;
    }

    if (names.mainPrefix != nullptr && ! mainFound)
    {
        errorText = XLiteral::XgetString(XLITERAL_FIRMWARE_WITHOUT_MAIN_BOARD_DATA);
        return false;
    }

    if (names.fpPrefix != nullptr && ! fpFound && ! names.fpOptional)
    {
        errorText = XLiteral::XgetString(XLITERAL_FIRMWARE_WITHOUT_FRONT_PANEL_DATA);
        return false;
    }

    return true;
}

XDravikFirmware::xCpuImageResult XDravikFirmware::xtakeCpuImage(const void* zipped, size_t size)
{
    juce::MemoryBlock image;

    if (size == 0 || size > 0xFFFFFFFFu || ! XUtility::XunzipMemoryToMemory(zipped, static_cast<unsigned int>(size), image)
        || image.getSize() < C_cpuHeaderSize)
        return xCpuImageUnreadable;

    const auto* bytes = static_cast<const unsigned char*>(image.getData());
    const juce::uint64 total = image.getSize();

    XUtility::XinitializeCRC32Table(C_crcPolynomial);
    const unsigned int crc = ~XUtility::XcalculateCRC32(0xFFFFFFFFu, bytes + 4, static_cast<int>(total - 4));

    if (crc != XImageCacheFile::XgetBigEndian32(bytes))
        return xCpuImageBadCRC;

    if (static_cast<juce::uint64>(XImageCacheFile::XgetBigEndian32(bytes + 4)) + 8 != total)
        return xCpuImageBadLength;

    m_bootIDHi = bytes[8];
    m_bootIDLo = bytes[9];
    m_cpuImage = std::move(image);
    return xCpuImageOk;
}

bool XDravikFirmware::XloadFirmwareIncludeCPUAndMain(std::uint16_t bootID, OrvaneFirmwareType type,
                                                     OrvaneDravikFWUpgradeType upgradeType, const juce::File& file)
{
    if (! file.existsAsFile())
        return false;

    m_upgradeType = upgradeType;
    xEntryNames names;

    if (! xentryNamesFor(bootID, names))
        return false;

    std::unique_ptr<unsigned char[]> package;
    juce::int64 packageSize = 0;

    if (! xreadFile(file, package, packageSize) || packageSize == 0)
        return false;

    const auto packageLength = static_cast<unsigned int>(packageSize);
    const juce::String cpuEntry = *names.cpuPrefix + m_cpuVersion + C_zipSubfix;
    juce::MemoryBlock zippedCpu;

    if (! XUtility::XunzipIndividualFileMemoryToMemory(package.get(), packageLength, cpuEntry, zippedCpu))
        return false;

    if (xtakeCpuImage(zippedCpu.getData(), zippedCpu.getSize()) != xCpuImageOk)
        return false;

    m_firmwareType = type;
    auto cpuCopy = std::make_unique<unsigned char[]>(zippedCpu.getSize());
    std::memcpy(cpuCopy.get(), zippedCpu.getData(), zippedCpu.getSize());
    xsetImage(std::move(cpuCopy), static_cast<unsigned int>(zippedCpu.getSize()));

    m_main.reset();
    m_fp.reset();

    if (names.mainPrefix != nullptr)
    {
        juce::MemoryBlock mainImage;

        if (! XUtility::XunzipIndividualFileMemoryToMemory(package.get(), packageLength,
                                                           *names.mainPrefix + m_mainVersion + C_xfwSubfix, mainImage))
            return false;

        m_main = std::move(mainImage);
    }

    if (names.fpPrefix != nullptr)
    {
        const juce::String fpEntry = *names.fpPrefix + m_fpVersion + *names.fpSuffix;

        // The optional entry is looked for first, so that its absence, which is normal, is
        // not reported as a broken archive.
        if (names.fpOptional && ! XUtility::XgetZipFileNames(file).contains(fpEntry))
            return true;

        juce::MemoryBlock fpImage;

        if (! XUtility::XunzipIndividualFileMemoryToMemory(package.get(), packageLength, fpEntry, fpImage))
            return names.fpOptional;

        m_fp = std::move(fpImage);
    }

    return true;
}

bool XDravikFirmware::XloadFirmwareFile(OrvaneFirmwareType type, const juce::File& file, juce::String& errorText)
{
    if (! file.existsAsFile())
    {
        errorText = XLiteral::XgetString(XLITERAL_FILE_NOT_FOUND) + file.getFullPathName();
        return false;
    }

    std::unique_ptr<unsigned char[]> bytes;
    juce::int64 length = 0;

    if (! xreadFile(file, bytes, length))
        return false;

    switch (xtakeCpuImage(bytes.get(), static_cast<size_t>(length)))
    {
        case xCpuImageOk:
            break;
        case xCpuImageUnreadable:
            return false;
        case xCpuImageBadCRC:
            errorText = "Invalid CRC32 checksum";
            return false;
        case xCpuImageBadLength:
            errorText = "Detected invalid Dravik DSP fimware file!";
            return false;
    }

    xsetImage(std::move(bytes), static_cast<unsigned int>(length));
    m_firmwareType = type;
    return true;
}

bool XDravikFirmware::XloadXFWFirmwareFile(OrvaneDravikFWUpgradeType upgradeType, const juce::File& file,
                                           juce::String&)
{
    m_upgradeType = upgradeType;

    if (! file.existsAsFile())
        return false;

    std::unique_ptr<unsigned char[]> bytes;
    juce::int64 length = 0;

    if (! xreadFile(file, bytes, length))
        return false;

    m_xfw.replaceAll(bytes.get(), static_cast<size_t>(length));
    return true;
}

bool XDravikFirmware::XloadDataFromPlainZipFirmwareFile(OrvaneFirmwareType, const juce::File& file,
                                                        OrvaneDravikFWUpgradeType upgradeType, juce::String& errorText)
{
    if (! file.existsAsFile())
    {
        errorText = XLiteral::XgetString(XLITERAL_FILE_NOT_FOUND) + file.getFullPathName();
        return false;
    }

    std::unique_ptr<unsigned char[]> bytes;
    juce::int64 length = 0;

    if (! xreadFile(file, bytes, length))
    {
        errorText = "Cannot read fimware file!";
        return false;
    }

    xsetImage(std::move(bytes), static_cast<unsigned int>(length));
    m_upgradeType = upgradeType;
    return true;
}

bool XDravikFirmware::XvalidateFirmwareData(std::uint16_t bootID, std::uint8_t, juce::String& errorText)
{
    const auto imageBootID = static_cast<std::uint16_t>((m_bootIDHi << 8) | m_bootIDLo);
    bool accepted = false;

    if (bootID == 0x5020 || bootID == 0x5021)
        accepted = imageBootID == 0x5020 || imageBootID == 0x5021;
    else if (bootID == 0x3022 || bootID == 0x6024)
        accepted = imageBootID == 0x3022 || imageBootID == 0x6024;
    else if (bootID >= 0x6120 && bootID <= 0x6124)
        accepted = imageBootID >= 0x6120 && imageBootID <= 0x6124;
    else
        accepted = imageBootID == bootID;

    if (! accepted)
        errorText = XLiteral::XgetString(XLITERAL_INVALID_FIRMWARE_FILE_TYPE) + juce::String::toHexString(static_cast<int>(bootID))
                    + "->" + juce::String::formatted("%2x", m_bootIDHi) + juce::String::formatted("%2x", m_bootIDLo);

    return accepted;
}

bool XDravikFirmware::XsupportNewNetworkUpgradeCommand(const juce::String& cpuVersion)
{
    return XUtility::XcheckDeviceVersion(C_cpuNewUpgradeVersion, cpuVersion);
}

bool XDravikFirmware::XsupportNetworkMainBoardUpgrade(std::uint16_t bootID, const juce::String& mainVersion)
{
    if (bootID == 0x5020)
        return XUtility::XcheckDeviceVersion(C_vintNewMainVersion, mainVersion);

    if (bootID == 0x5021)
        return XUtility::XcheckDeviceVersion(C_moskNewMainVersion, mainVersion);

    return false;
}

const unsigned char* XDravikFirmware::XgetMainFirmwareBuffer(unsigned int& size) const
{
    return xbytesOf(m_main, size);
}

const unsigned char* XDravikFirmware::XgetXfwFirmwareBuffer(unsigned int& size) const
{
    return xbytesOf(m_xfw, size);
}

const unsigned char* XDravikFirmware::XgetFPFirmwareBuffer(unsigned int& size) const
{
    return xbytesOf(m_fp, size);
}
