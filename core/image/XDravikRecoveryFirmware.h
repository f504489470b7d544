#pragma once
// The images that bring a current-family device back from a broken or empty system, read from
// one recovery file, and what is built from them to be sent.
//
// Recovery file (all lengths unsigned 32-bit big-endian):
//
//   0    4 bytes  CRC-32 of bytes 4 to the end, big-endian (XValidategetFWFileBootID checks it)
//   4    1 byte   boot ID high byte
//   5    1 byte   boot ID low byte
//   6    ...      payload
//
// For firmware type 4 with recovery type 3 the payload is
//
//   L1, recovery boot image (L1 bytes), QSPI flash image (33,554,432 bytes),
//   L2, root file-system image (L2 bytes), L3, network upgrade image (L3 bytes)
//
// where the file may end after L2's image or after L2 (those parts are then empty); any other
// combination takes the whole payload as the recovery boot image.
//
// Network recovery image "recovery.xfw" (R root file-system bytes, N network upgrade bytes):
//
//   0       CRC-32 of bytes 4 to the end     4       R + N + 8
//   8       R                                12      root file-system image
//   12 + R  N                                16 + R  network upgrade image
//
// It is written to the settings folder and zipped into "recovery.zip" beside it, whose bytes
// become the image sent. The wall amplifier's boot image is patched in place: the boot ID at
// 0x42000 (low byte first), the MAC address at 0x40028.
#include "image/XOrvaneFirmware.h"

class XDravikRecoveryFirmware : public XOrvaneFirmware
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<XDravikRecoveryFirmware>;

    static constexpr juce::uint32 C_qspiImageSize = 0x2000000; // 33,554,432
    static constexpr juce::uint32 C_bootIDPatchOffset = 0x42000;
    static constexpr juce::uint32 C_macPatchOffset = 0x40028;
    static const char* const C_networkRecoveryFileName; // "recovery.xfw"
    static const char* const C_networkRecoveryZipName;  // "recovery.zip"

    explicit XDravikRecoveryFirmware(OrvaneDravikRecoveryType recoveryType);
    ~XDravikRecoveryFirmware() override;

    /** The file's boot ID (byte 4 x 256 + byte 5) when it exists, holds at least 6 bytes,
        reads whole and its stored CRC matches; else 0. */
    static std::uint16_t XValidategetFWFileBootID(const juce::File& file);

    /** Reads the recovery file. Every length the file announces is checked against the bytes
        the file still holds before anything is allocated: an L1 that the file cannot hold
        together with the QSPI image and L2 fails the load; an L2 or L3 that it cannot hold
        leaves that part and the ones after it empty. A failed load changes nothing and writes
        no line. The firmware type chooses the layout; the image's own type stays as it was. */
    bool XloadDataFromFirmwareFile(OrvaneFirmwareType type, const juce::File& file);
    /** Builds "recovery.xfw" from the root file-system and network upgrade images, zips it
        into "recovery.zip" and takes the zip's bytes as the image. False when either part is
        empty (logged) or a file cannot be written whole (the result alone). */
    bool XprepareDravikNetworkRecoveryBuffer();
    /** Moves the recovery boot image into the image. False, logged, when there is none. */
    bool XprepareQuilletNetworkRecoveryBuffer();
    /** Writes the boot ID into the recovery boot image and, when replaceMac is set, the MAC
        address of the text (six zero bytes for a text that is no MAC address). The second
        flag has no meaning here. False, logged, when the image does not reach the place. */
    bool XreplaceOmeldaFirmwareInfo(bool replaceMac, bool, std::uint16_t bootID, const juce::String& mac);

    OrvaneDravikRecoveryType XgetRecoveryType() const { return m_recoveryType; }
    std::uint8_t XgetBootIDHi() const { return m_bootIDHi; }
    std::uint8_t XgetBootIDLo() const { return m_bootIDLo; }

    /** Each image's bytes (null when empty) with its size. */
    const unsigned char* XgetRecoveryBootBuffer(unsigned int& size) const;
    const unsigned char* XgetQSPIBuffer(unsigned int& size) const;
    const unsigned char* XgetRootFSBuffer(unsigned int& size) const;
    const unsigned char* XgetNetworkUpgradeBuffer(unsigned int& size) const;

private:
    struct xPart
    {
        std::unique_ptr<unsigned char[]> bytes;
        juce::uint32 size = 0;

        void clear()
        {
            bytes.reset();
            size = 0;
        }
    };

    static const unsigned char* xbytesOf(const xPart& part, unsigned int& size);

    OrvaneDravikRecoveryType m_recoveryType;
    xPart m_boot;
    xPart m_qspi;
    xPart m_rootFS;
    xPart m_network;
    std::uint8_t m_bootIDHi = 0;
    std::uint8_t m_bootIDLo = 0;
};
