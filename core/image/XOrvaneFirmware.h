#pragma once
// A firmware image as a device proxy sends it: the bytes of one firmware file, its firmware
// type and, for an upgrade over a serial or USB port, the name of that port. Reference-counted,
// so that a physical device can build it on its own thread and hand it to the device proxy,
// which reads it while it transfers the image. No lock inside: the image is prepared by one
// thread and, once it has been handed over, changed only by the proxy it was handed to (the
// older family's serial upgrade writes the device's model names into it).
//
// A generic image carries its boot ID and firmware type as hexadecimal text in its last six
// bytes:
//
//   size - 6   4 characters  boot ID, printed "%4x" (lower case, blanks on the left)
//   size - 2   2 characters  firmware type
//
// Both are read as hexadecimal numbers that skip every character that is no hexadecimal
// digit, so "  5a" reads 0x5A.
#include "image/OrvaneFirmwareTypes.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

class XOrvaneFirmware : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<XOrvaneFirmware>;

    /** Size of the boot ID and type trailer of a generic image. */
    static constexpr unsigned int C_trailerSize = 6;
    /** Largest file a firmware image takes: its size is held in 32 bits. */
    static constexpr juce::int64 C_maxFirmwareFileSize = 0xFFFFFFFFLL;

    XOrvaneFirmware();
    ~XOrvaneFirmware() override;
    XOrvaneFirmware(const XOrvaneFirmware&) = delete;
    XOrvaneFirmware& operator=(const XOrvaneFirmware&) = delete;

    /** Reads the whole file as the image and stores the firmware type. False without an error
        text when the file does not exist or cannot be read whole (not logged); an empty file is
        logged, gets the literal "Invalid Firmware File Size. Operation Abort." and fails. A
        failed load leaves the image as it was. */
    virtual bool XloadFirmwareFile(OrvaneFirmwareType type, const juce::File& file, juce::String& errorText);
    /** Checks the trailer against the expected firmware type first, then the boot ID. A
        mismatch sets the literal "Invalid Firmware File Type. (Expected->Actual) : ", the
        expected value in hexadecimal, "->" and "0x" with the trailer's characters. An image
        shorter than the trailer fails without a text. */
    virtual bool XvalidateFirmwareData(std::uint16_t bootID, std::uint8_t firmwareType, juce::String& errorText);

    /** Writes the boot ID, printed "%4x", over the trailer's boot ID (a recovery image carrying
        the general boot ID is given the device's own). An image of 5 bytes or fewer stays as
        it is. */
    void XreplaceFirmwareBootID(std::uint16_t bootID);

    OrvaneFirmwareType XgetFirmwareType() const { return m_firmwareType; }
    /** The image bytes (null when there are none); size receives the image size. */
    const unsigned char* XgetFirmwareBuffer(unsigned int& size) const;
    unsigned char* XgetFirmwareBuffer(unsigned int& size);
    unsigned int XgetFirmwareSize() const { return m_imageSize; }

    const juce::String& XgetSerialPortName() const { return m_serialPortName; }
    void XsetSerialPortName(const juce::String& name) { m_serialPortName = name; }

protected:
    /** Replaces the image by the bytes. */
    void xsetImage(std::unique_ptr<unsigned char[]> bytes, unsigned int size);

    OrvaneFirmwareType m_firmwareType = OrvaneFirmwareType_None;
    unsigned int m_imageSize = 0;
    std::unique_ptr<unsigned char[]> m_image;
    juce::String m_serialPortName;
};
