#pragma once
// The records of the RO232 serial gateways on UDP port 1500. Integers are little-endian, and
// an IPv4 address a.b.c.d travels with its bytes reversed (d, c, b, a).
//
//   payload (21 bytes): target IP, target port, device IP, device port, gateway, mode,
//                       serial settings (baud rate in bits 0-23, parameter code in 24-31)
//   configuration (40): MAC, access code (6 ASCII digits), payload, ID, ID type, subnet mask
//   reply (35):         MAC, version and status, payload, ID, ID type, subnet mask
//
// The classes hold no bytes: each points into a caller's buffer, which must hold the record
// from the offset given on. Every operation does nothing with a null identity or unbound.
//
// The access code is the same for every gateway (the gateways accept their own fixed code);
// it is a setting of the RO232 identity (XIP232DeviceID::C_password, read from its settings
// file when the first configuration record is built) and never part of the program. Without
// it a configuration record cannot be written.
#include "identity/XIP232DeviceID.h"

#include <cstdint>

class XIP232ConfigPayload
{
public:
    static constexpr uint32_t C_size = 21;

    /** Points the seven fields into the buffer at offset and moves offset on by 21; leaves
        them unbound when the buffer cannot hold them. */
    void XinitializeMessage(uint8_t* buffer, uint32_t length, uint16_t& offset);
    void XloadPayload(const XIP232DeviceID* identity);
    void XreadPayload(XIP232DeviceID* identity) const;
    bool XisBound() const { return m_targetIP != nullptr; }

private:
    uint8_t* m_targetIP = nullptr;
    uint8_t* m_targetPort = nullptr;
    uint8_t* m_deviceIP = nullptr;
    uint8_t* m_devicePort = nullptr;
    uint8_t* m_gateway = nullptr;
    uint8_t* m_mode = nullptr;
    uint8_t* m_serial = nullptr;
};

class XIP232ConfigMessage
{
public:
    static constexpr uint32_t C_size = 40;

    /** Binds the record at offset (callers pass 0) and moves offset on by the payload's 21
        bytes. */
    void XinitializeMessage(uint16_t& offset, uint8_t* buffer, unsigned int length);
    /** Writes the record; false (nothing written but what was there) without a valid access
        code setting (read here when none is held yet), unbound or with a null identity. */
    bool XloadMessage(const XIP232DeviceID* identity);
    void XreadMessage(XIP232DeviceID* identity) const;

private:
    uint8_t* m_mac = nullptr;
    uint8_t* m_accessCode = nullptr;
    XIP232ConfigPayload m_payload;
    uint8_t* m_id = nullptr;
    uint8_t* m_idType = nullptr;
    uint8_t* m_subnetMask = nullptr;
};

class XIP232ReplyMessage
{
public:
    static constexpr uint32_t C_size = 35;

    /** Binds the record at offset (callers pass 0) and moves offset on by the payload's 21
        bytes. */
    void XinitializeMessage(uint16_t& offset, uint8_t* buffer, unsigned int length);
    void XloadMessage(const XIP232DeviceID* identity);
    /** Fills the identity, its device ID made from the MAC (first byte most significant). */
    void XreadMessage(XIP232DeviceID* identity) const;

private:
    uint8_t* m_mac = nullptr;
    uint8_t* m_versionStatus = nullptr;
    XIP232ConfigPayload m_payload;
    uint8_t* m_id = nullptr;
    uint8_t* m_idType = nullptr;
    uint8_t* m_subnetMask = nullptr;
};
