#pragma once
// Firmware of a current-family device as the design side loads it before a network upgrade:
// a zip package holding the CPU image, the main-board image and on some boards the
// front-panel image, each found by the board's boot ID; or a single CPU image file; or a
// whole .xfw file; or a plain zip.
//
// CPU image (the first entry of the package's CPU entry, or of a single CPU image file):
//
//   0   4 bytes  CRC-32 of bytes 4 to the end, big-endian (reflected, 0xEDB88320,
//                initial value all ones, result complemented)
//   4   4 bytes  length = total size - 8, big-endian
//   8   1 byte   boot ID high byte
//   9   1 byte   boot ID low byte
//   10  ...      image data
//
// Package entries are named prefix + version + suffix; the prefixes depend on the boot ID:
//
//   boot ID  CPU (".zip")         main board (".xfw")        front panel
//   0x5020   dravik_unified_v     dravik_vint_main_v         -
//   0x5021   dravik_unified_v     dravik_mosk1_v             -
//   0x6120   omelda_v             omelda_mainboard_v         -
//   0x6121   pemdra_v             pemdra_bt_mainboard_v      bm83_v ... ".bin"
//   0x6122   pemdra_v             pemdra_usb_mainboard_v     pemdra_usb_lpc_v ... ".xfw", optional
//   0x6123   pemdra_v             -                          -
//   0x6124   vessa_v              -                          vessa_amp_v ... ".bin"
//
// The image base holds the CPU entry as stored in the package (still zipped, which is what
// is sent), a single CPU image file, or a plain zip.
#include "identity/XIdentityTables.h"
#include "image/XOrvaneFirmware.h"

class XDravikFirmware : public XOrvaneFirmware, public XDravikFirmwareConstants
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<XDravikFirmware>;

    /** Shortest CPU image: the header up to the boot ID. */
    static constexpr unsigned int C_cpuHeaderSize = 10;

    /** Firmware type 4, upgrade type 1. */
    XDravikFirmware();
    ~XDravikFirmware() override;

    /** Whether the package holds every entry the boot ID needs (the optional front panel of
        0x6122 excepted), and the three versions the entry names carry. An entry is the first name that
        begins with the kind's prefix; its version runs from the prefix up to the last
        occurrence of the kind's suffix (to the name's end when it has none).
        On failure the error text names the reason: file not found (with its path), an
        unsupported boot ID ("0x%04x"), or the first missing entry (CPU, main board, front
        panel). */
    bool XisFirmwareIncludeCPUAndMain(std::uint16_t bootID, const juce::File& file, juce::String& errorText);
    /** Extracts the entries that XisFirmwareIncludeCPUAndMain found on this object, checks the
        CPU image (CRC, length) and takes its boot ID. Sets no error text. */
    bool XloadFirmwareIncludeCPUAndMain(std::uint16_t bootID, OrvaneFirmwareType type,
                                        OrvaneDravikFWUpgradeType upgradeType, const juce::File& file);
    /** A single CPU image file (zipped): the file becomes the image, its first entry the
        checked CPU image. */
    bool XloadFirmwareFile(OrvaneFirmwareType type, const juce::File& file, juce::String& errorText) override;
    /** A whole .xfw file for the upgrade tool; its layout is not looked at here. */
    bool XloadXFWFirmwareFile(OrvaneDravikFWUpgradeType upgradeType, const juce::File& file, juce::String& errorText);
    /** A plain zip read whole into the image; the firmware type stays as it was. */
    bool XloadDataFromPlainZipFirmwareFile(OrvaneFirmwareType type, const juce::File& file,
                                           OrvaneDravikFWUpgradeType upgradeType, juce::String& errorText);
    /** Whether the CPU image's boot ID suits a device of the boot ID: boards of one group take
        each other's images (0x5020/0x5021, 0x3022/0x6024, 0x6120 to 0x6124), any other board
        only its own. */
    bool XvalidateFirmwareData(std::uint16_t bootID, std::uint8_t firmwareType, juce::String& errorText) override;

    /** CPU firmware 4.1.0 or later takes the newer network upgrade command. */
    static bool XsupportNewNetworkUpgradeCommand(const juce::String& cpuVersion);
    /** Main boards that take a network upgrade: 0x5020 from 6.0, 0x5021 from 4.1; no other. */
    static bool XsupportNetworkMainBoardUpgrade(std::uint16_t bootID, const juce::String& mainVersion);

    std::uint8_t XgetBootIDHi() const { return m_bootIDHi; }
    std::uint8_t XgetBootIDLo() const { return m_bootIDLo; }
    OrvaneDravikFWUpgradeType XgetDravikFirmwareUpgradeType() const { return m_upgradeType; }
    const juce::String& XgetCpuFirmwareVersion() const { return m_cpuVersion; }
    const juce::String& XgetMainFirmwareVersion() const { return m_mainVersion; }
    const juce::String& XgetFPFirmwareVersion() const { return m_fpVersion; }
    /** The unzipped CPU image of the last CPU load. */
    const juce::MemoryBlock& XgetCpuImage() const { return m_cpuImage; }

    /** Each image's bytes (null when absent) with its size; size 0 also for an optional
        front-panel entry that the package does not hold. */
    const unsigned char* XgetMainFirmwareBuffer(unsigned int& size) const;
    const unsigned char* XgetXfwFirmwareBuffer(unsigned int& size) const;
    const unsigned char* XgetFPFirmwareBuffer(unsigned int& size) const;
    unsigned int XgetMainFirmwareSize() const { return static_cast<unsigned int>(m_main.getSize()); }
    unsigned int XgetXfwFirmwareSize() const { return static_cast<unsigned int>(m_xfw.getSize()); }
    unsigned int XgetFPFirmwareSize() const { return static_cast<unsigned int>(m_fp.getSize()); }

private:
    /** Entry prefixes and suffixes of a boot ID; false for an unsupported one. */
    struct xEntryNames
    {
        const juce::String* cpuPrefix = nullptr;
        const juce::String* mainPrefix = nullptr;
        const juce::String* fpPrefix = nullptr;
        const juce::String* fpSuffix = nullptr;
        bool fpOptional = false;
    };
    static bool xentryNamesFor(std::uint16_t bootID, xEntryNames& names);

    /** The outcome of xtakeCpuImage. */
    enum xCpuImageResult
    {
        xCpuImageOk,
        xCpuImageUnreadable, // no first entry, or fewer bytes than the header
        xCpuImageBadCRC,
        xCpuImageBadLength
    };
    /** Unzips the first entry of the zipped bytes and checks it as a CPU image; when it is
        sound it becomes the CPU image and gives the boot ID. */
    xCpuImageResult xtakeCpuImage(const void* zipped, size_t size);

    std::uint8_t m_bootIDHi = 0;
    std::uint8_t m_bootIDLo = 0;
    juce::MemoryBlock m_cpuImage;
    OrvaneDravikFWUpgradeType m_upgradeType = OrvaneDravikFWUpgradeType_CPU;
    juce::String m_cpuVersion;
    juce::String m_mainVersion;
    juce::String m_fpVersion;
    juce::MemoryBlock m_main;
    juce::MemoryBlock m_xfw;
    juce::MemoryBlock m_fp;
};
