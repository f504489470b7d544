#include "network/XIP232Message.h"

#include "foundation/XLogger.h"
#include "foundation/XUtility.h"

#include <cstring>

namespace
{
void putU16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

uint16_t getU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void putU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t getU32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

/** a.b.c.d travels as d, c, b, a; the same turn reads it back. */
void putReversed(uint8_t* field, const unsigned char* address)
{
    for (int i = 0; i < 4; ++i)
        field[i] = address[3 - i];
}

void getReversed(const uint8_t* field, unsigned char* address)
{
    for (int i = 0; i < 4; ++i)
        address[i] = field[3 - i];
}

bool fits(const uint8_t* buffer, uint32_t length, uint32_t offset, uint32_t size)
{
    return buffer != nullptr && static_cast<uint64_t>(offset) + size <= length;
}

/** The fields the two records share after the payload: ID, ID type, subnet mask. */
void loadTail(uint8_t* id, uint8_t* idType, uint8_t* mask, const XIP232DeviceID* identity)
{
    putU16(id, identity->XgetID());
    *idType = identity->XgetIDType();
    putReversed(mask, identity->XgetDeviceSubnetMask().data());
}

void readTail(const uint8_t* id, const uint8_t* idType, const uint8_t* mask, XIP232DeviceID* identity)
{
    identity->XsetID(getU16(id));
    identity->XsetIDType(*idType);
    unsigned char address[4];
    getReversed(mask, address);
    identity->XsetDeviceSubnetMask(address);
}

void readMac(const uint8_t* mac, XIP232DeviceID* identity)
{
    identity->XsetDeviceID(static_cast<uint64_t>(XUtility::XconvertMacAddressToID(mac)));
    identity->XsetDeviceMac(mac);
}
} // namespace

// ---- Payload ----------------------------------------------------------------------------------

void XIP232ConfigPayload::XinitializeMessage(uint8_t* buffer, uint32_t length, uint16_t& offset)
{
    *this = XIP232ConfigPayload();
    if (fits(buffer, length, offset, C_size))
    {
        uint8_t* p = buffer + offset;
        m_targetIP = p;
        m_targetPort = p + 4;
        m_deviceIP = p + 6;
        m_devicePort = p + 10;
        m_gateway = p + 12;
        m_mode = p + 16;
        m_serial = p + 17;
    }
    offset = static_cast<uint16_t>(offset + C_size);
}

void XIP232ConfigPayload::XloadPayload(const XIP232DeviceID* identity)
{
    if (identity == nullptr || !XisBound())
        return;
    putReversed(m_targetIP, identity->XgetTargetIP().data());
    putU16(m_targetPort, identity->XgetTargetPort());
    putReversed(m_deviceIP, identity->XgetDeviceIP().data());
    putU16(m_devicePort, identity->XgetDevicePort());
    putReversed(m_gateway, identity->XgetDeviceGateway().data());
    *m_mode = identity->XgetMode();
    putU32(m_serial, (identity->XgetBaudRate() & 0x00FFFFFFu) | (uint32_t(identity->XgetCommParam()) << 24));
}

void XIP232ConfigPayload::XreadPayload(XIP232DeviceID* identity) const
{
    if (identity == nullptr || !XisBound())
        return;
    unsigned char address[4];
    getReversed(m_targetIP, address);
    identity->XsetTargetIP(address);
    identity->XsetTargetPort(getU16(m_targetPort));
    getReversed(m_deviceIP, address);
    identity->XsetDeviceIP(address);
    identity->XsetDevicePort(getU16(m_devicePort));
    getReversed(m_gateway, address);
    identity->XsetDeviceGateway(address);
    identity->XsetMode(*m_mode);
    const uint32_t serial = getU32(m_serial);
    identity->XsetBaudRate(serial & 0x00FFFFFFu);
    identity->XsetCommParam(static_cast<uint8_t>(serial >> 24));
}

// ---- Configuration record --------------------------------------------------------------------

void XIP232ConfigMessage::XinitializeMessage(uint16_t& offset, uint8_t* buffer, unsigned int length)
{
    const bool bound = fits(buffer, length, offset, C_size);
    const uint32_t start = offset;
    m_mac = bound ? buffer + start : nullptr;
    m_accessCode = bound ? buffer + start + 6 : nullptr;
    uint16_t payloadOffset = static_cast<uint16_t>(start + 12);
    m_payload.XinitializeMessage(bound ? buffer : nullptr, length, payloadOffset);
    // The caller's offset moves on by the payload's size. Every field is bound from the
    // record's start, and each record fills a datagram of its own, so nothing reads it.
    offset = static_cast<uint16_t>(start + XIP232ConfigPayload::C_size);
    m_id = bound ? buffer + start + 33 : nullptr;
    m_idType = bound ? buffer + start + 35 : nullptr;
    m_subnetMask = bound ? buffer + start + 36 : nullptr;
}

bool XIP232ConfigMessage::XloadMessage(const XIP232DeviceID* identity)
{
    if (identity == nullptr || m_mac == nullptr)
        return false;
    unsigned char code[XIP232DeviceID::C_passwordLength];
    // The code is read from its setting when the first record needs it; while the setting is
    // missing or malformed every record is refused, and each try reads it again.
    if (!XIP232DeviceID::XgetAdapterPassword(code)
        && !(XIP232DeviceID::XloadAdapterPasswordSetting() && XIP232DeviceID::XgetAdapterPassword(code)))
    {
        XLogger::Xlog(XLOG_ERROR, "XIP232ConfigMessage->XloadMessage: No RO232 access code is set. Configuration not built");
        return false;
    }
    std::memcpy(m_mac, identity->XgetDeviceMac().data(), 6);
    std::memcpy(m_accessCode, code, sizeof(code));
    loadTail(m_id, m_idType, m_subnetMask, identity);
    m_payload.XloadPayload(identity);
    return true;
}

void XIP232ConfigMessage::XreadMessage(XIP232DeviceID* identity) const
{
    if (identity == nullptr || m_mac == nullptr)
        return;
    readMac(m_mac, identity);
    readTail(m_id, m_idType, m_subnetMask, identity);
    m_payload.XreadPayload(identity);
}

// ---- Reply record ----------------------------------------------------------------------------

void XIP232ReplyMessage::XinitializeMessage(uint16_t& offset, uint8_t* buffer, unsigned int length)
{
    const bool bound = fits(buffer, length, offset, C_size);
    const uint32_t start = offset;
    m_mac = bound ? buffer + start : nullptr;
    m_versionStatus = bound ? buffer + start + 6 : nullptr;
    uint16_t payloadOffset = static_cast<uint16_t>(start + 7);
    m_payload.XinitializeMessage(bound ? buffer : nullptr, length, payloadOffset);
    // As for the configuration record: on by the payload's size.
    offset = static_cast<uint16_t>(start + XIP232ConfigPayload::C_size);
    m_id = bound ? buffer + start + 28 : nullptr;
    m_idType = bound ? buffer + start + 30 : nullptr;
    m_subnetMask = bound ? buffer + start + 31 : nullptr;
}

void XIP232ReplyMessage::XloadMessage(const XIP232DeviceID* identity)
{
    if (identity == nullptr || m_mac == nullptr)
        return;
    std::memcpy(m_mac, identity->XgetDeviceMac().data(), 6);
    *m_versionStatus = identity->XgetVersionStatus();
    loadTail(m_id, m_idType, m_subnetMask, identity);
    m_payload.XloadPayload(identity);
}

void XIP232ReplyMessage::XreadMessage(XIP232DeviceID* identity) const
{
    if (identity == nullptr || m_mac == nullptr)
        return;
    readMac(m_mac, identity);
    identity->XsetVersionStatus(*m_versionStatus);
    readTail(m_id, m_idType, m_subnetMask, identity);
    m_payload.XreadPayload(identity);
}
