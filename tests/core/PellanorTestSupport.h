#pragma once
// Helpers of the Pellanor frame tests: frames as byte vectors, an own device to send from, and
// the checksum computed by its definition (for comparing, not for building frames).
#include "CapturedLog.h"
#include "identity/XPellanorDeviceID.h"
#include "pellanor/XPellanorMessage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace dravik::test
{
using Bytes = std::vector<uint8_t>;

/** The bytes a completed normal frame occupies (L + 2). */
inline Bytes sentFrame(XPellanorMessage& message)
{
    uint16_t size = 0;
    const uint8_t* buffer = message.XgetMessageBufferAndMessageLength(size);
    return buffer != nullptr ? Bytes(buffer, buffer + size) : Bytes();
}

/** The whole bound buffer. */
inline Bytes boundBuffer(XPellanorMessage& message)
{
    uint32_t size = 0;
    const uint8_t* buffer = message.XgetExtendedMessageBufferAndSize(size);
    return buffer != nullptr ? Bytes(buffer, buffer + size) : Bytes();
}

inline Bytes slice(const Bytes& bytes, size_t from, size_t count)
{
    return Bytes(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(from + count));
}

/** Sum of bytes 1 to L without byte 3, modulo 256. */
inline uint8_t checksumByDefinition(const Bytes& frame, uint32_t L)
{
    unsigned sum = 0;
    for (uint32_t i = 1; i <= L; ++i)
        if (i != 3)
            sum += frame[i];
    return static_cast<uint8_t>(sum);
}

/** A header of 19 bytes for a received frame: start byte, L, checksum 0, port type, source
    MAC 02 00 00 00 00 07, destination MAC all 0xFF, payload type, result code. */
inline Bytes receivedHeader(uint16_t L, uint8_t payloadType, uint8_t resultCode = 0)
{
    return { 0x04, static_cast<uint8_t>(L >> 8), static_cast<uint8_t>(L), 0x00, 0x02, 0x02, 0x00, 0x00, 0x00,
             0x00, 0x07, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, payloadType, resultCode };
}

/** Makes the own device known to the frames for the test's lifetime. */
class OwnDevice
{
public:
    explicit OwnDevice(const Bytes& mac)
    {
        device.XsetDeviceMac(mac.data());
        XPellanorMessage::XsetSystemDevice(&device);
    }
    ~OwnDevice() { XPellanorMessage::XsetSystemDevice(nullptr); }
    OwnDevice(const OwnDevice&) = delete;
    OwnDevice& operator=(const OwnDevice&) = delete;

    XPellanorDeviceID device;
};

/** Restores the checksum switch after a test that turns it off. */
class ScopedChecksumSwitch
{
public:
    explicit ScopedChecksumSwitch(bool on) : previous(XPellanorMessage::C_needToGenerateCRC)
    {
        XPellanorMessage::C_needToGenerateCRC = on;
    }
    ~ScopedChecksumSwitch() { XPellanorMessage::C_needToGenerateCRC = previous; }

private:
    bool previous;
};
} // namespace dravik::test
