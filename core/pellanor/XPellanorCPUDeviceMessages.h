#pragma once
// CPU message kinds that carry a device's identity and settings: device information (full and
// short), name, password, the addresses of the device and its two Dante interfaces, DNS
// server, time zone with NTP flag, e-mail settings, the Halvat information, the real-time
// clock and one-byte actions. Bodies have fixed sizes and start at frame offset 25; texts are
// fixed-width UTF-8; addresses are four bytes in network order, copied as they stand.
//
// A missing or foreign payload, an identity of another family or a missing out-argument makes
// an operation do nothing, silently.
#include "identity/XPellanorDeviceID.h"
#include "pellanor/XPellanorCPUMessage.h"

// ---- Device information ------------------------------------------------------------------------

class XPellanorCPUDeviceInfoPayload : public XPellanorCPUBodyPayload
{
public:
    static constexpr uint32_t C_bodySize = 1024;
    XPellanorCPUDeviceInfoPayload() : XPellanorCPUBodyPayload(C_bodySize) {}

    /** Writes every field from a Pellanor identity; nothing for another identity. */
    void XloadDeviceInfo(const XDeviceID* identity);
    /** Sets the device ID from the MAC field, then every field, into a Pellanor identity;
        another identity is left untouched. */
    void XreadDeviceInfo(XDeviceID* identity) const;
};

class XPellanorCPUDeviceInfoMessage : public XPellanorCPUMessage
{
public:
    XPellanorCPUDeviceInfoMessage();
    void XloadDeviceInfo(const XDeviceID* identity);
    void XreadDeviceInfo(XDeviceID* identity) const;
};

class XPellanorCPUShortDeviceInfoPayload : public XPellanorCPUBodyPayload
{
public:
    static constexpr uint32_t C_bodySize = 128;
    XPellanorCPUShortDeviceInfoPayload() : XPellanorCPUBodyPayload(C_bodySize) {}

    void XloadDeviceInfo(const XDeviceID* identity);
    void XreadDeviceInfo(XDeviceID* identity) const;
};

class XPellanorCPUShortDeviceInfoMessage : public XPellanorCPUMessage
{
public:
    XPellanorCPUShortDeviceInfoMessage();
    void XloadDeviceInfo(const XDeviceID* identity);
    void XreadDeviceInfo(XDeviceID* identity) const;
};

// ---- E-mail settings ---------------------------------------------------------------------------

/** The six e-mail settings, in the order they travel. The devices give them their meaning. */
struct XPellanorEmailSetting
{
    juce::String setting[6];
};

// ---- Halvat information (DNS, time zone, NTP, e-mail) ------------------------------------------

class XPellanorCPUDeviceHalvatInfoPayload : public XPellanorCPUBodyPayload
{
public:
    static constexpr uint32_t C_bodySize = 1024;
    XPellanorCPUDeviceHalvatInfoPayload() : XPellanorCPUBodyPayload(C_bodySize) {}

    void XloadTimeZone(bool ntpEnabled, const juce::String& timeZone);
    void XreadTimeZone(bool& ntpEnabled, juce::String& timeZone) const;
    void XloadDNSIp(const uint8_t* dnsIp);
    void XreadDNSIp(uint8_t* dnsIp) const;
    void XloadEmailSetting(const XPellanorEmailSetting& email);
    void XreadEmailSetting(XPellanorEmailSetting& email) const;
};

class XPellanorCPUDeviceHalvatInfoMessage : public XPellanorCPUMessage
{
public:
    XPellanorCPUDeviceHalvatInfoMessage();
    void XloadTimeZone(bool ntpEnabled, const juce::String& timeZone);
    void XreadTimeZone(bool& ntpEnabled, juce::String& timeZone) const;
    void XloadDNSIp(const uint8_t* dnsIp);
    void XreadDNSIp(uint8_t* dnsIp) const;
    void XloadEmailSetting(const XPellanorEmailSetting& email);
    void XreadEmailSetting(XPellanorEmailSetting& email) const;
};

// ---- Name and password -------------------------------------------------------------------------

class XPellanorCPUDeviceNamePayload : public XPellanorCPUBodyPayload
{
public:
    static constexpr uint32_t C_bodySize = 32;
    XPellanorCPUDeviceNamePayload() : XPellanorCPUBodyPayload(C_bodySize) {}

    void XloadDeviceName(const juce::String& name);
    void XreadDeviceName(juce::String& name) const;
};

class XPellanorCPUDeviceNameMessage : public XPellanorCPUMessage
{
public:
    XPellanorCPUDeviceNameMessage();
    void XloadDeviceName(const juce::String& name);
    void XreadDeviceName(juce::String& name) const;
};

/** The password the user sets: 8 bytes of text, no terminator when it has 8 bytes. */
class XPellanorCPUPasswordPayload : public XPellanorCPUBodyPayload
{
public:
    static constexpr uint32_t C_bodySize = 8;
    XPellanorCPUPasswordPayload() : XPellanorCPUBodyPayload(C_bodySize) {}

    void XloadDevicePassword(const juce::String& password);
    void XreadDevicePassword(juce::String& password) const;
};

class XPellanorCPUPasswordMessage : public XPellanorCPUMessage
{
public:
    XPellanorCPUPasswordMessage();
    void XloadDevicePassword(const juce::String& password);
    void XreadDevicePassword(juce::String& password) const;
};

// ---- Addresses ---------------------------------------------------------------------------------

/** Three interfaces of 13 bytes (IP, gateway, subnet mask, DHCP byte): the device's own, Dante
    1, Dante 2. Loads copy the addresses given and always write the DHCP byte; reads fill the
    outs given. */
class XPellanorCPUEthernetInfoPayload : public XPellanorCPUBodyPayload
{
public:
    static constexpr uint32_t C_interfaceSize = 13;
    static constexpr uint32_t C_bodySize = 3 * C_interfaceSize;
    XPellanorCPUEthernetInfoPayload() : XPellanorCPUBodyPayload(C_bodySize) {}

    void XloadDeviceIpSetup(const uint8_t* ip, const uint8_t* gateway, const uint8_t* subnetMask, uint8_t dhcp);
    void XloadDante1IpSetup(const uint8_t* ip, const uint8_t* gateway, const uint8_t* subnetMask, uint8_t dhcp);
    void XloadDante2IpSetup(const uint8_t* ip, const uint8_t* gateway, const uint8_t* subnetMask, uint8_t dhcp);
    void XreadDeviceIpSetup(uint8_t* ip, uint8_t* gateway, uint8_t* subnetMask, uint8_t* dhcp) const;
    void XreadDante1IpSetup(uint8_t* ip, uint8_t* gateway, uint8_t* subnetMask, uint8_t* dhcp) const;
    void XreadDante2IpSetup(uint8_t* ip, uint8_t* gateway, uint8_t* subnetMask, uint8_t* dhcp) const;

private:
    void xloadInterface(uint32_t index, const uint8_t* ip, const uint8_t* gateway, const uint8_t* subnetMask,
                        uint8_t dhcp);
    void xreadInterface(uint32_t index, uint8_t* ip, uint8_t* gateway, uint8_t* subnetMask, uint8_t* dhcp) const;
};

class XPellanorCPUEthernetInfoMessage : public XPellanorCPUMessage
{
public:
    XPellanorCPUEthernetInfoMessage();
    void XloadDeviceIpSetup(const uint8_t* ip, const uint8_t* gateway, const uint8_t* subnetMask, uint8_t dhcp);
    void XloadDante1IpSetup(const uint8_t* ip, const uint8_t* gateway, const uint8_t* subnetMask, uint8_t dhcp);
    void XloadDante2IpSetup(const uint8_t* ip, const uint8_t* gateway, const uint8_t* subnetMask, uint8_t dhcp);
    void XreadDeviceIpSetup(uint8_t* ip, uint8_t* gateway, uint8_t* subnetMask, uint8_t* dhcp) const;
    void XreadDante1IpSetup(uint8_t* ip, uint8_t* gateway, uint8_t* subnetMask, uint8_t* dhcp) const;
    void XreadDante2IpSetup(uint8_t* ip, uint8_t* gateway, uint8_t* subnetMask, uint8_t* dhcp) const;
};

class XPellanorCPUDeviceDNSSetupPayload : public XPellanorCPUBodyPayload
{
public:
    static constexpr uint32_t C_bodySize = 4;
    XPellanorCPUDeviceDNSSetupPayload() : XPellanorCPUBodyPayload(C_bodySize) {}

    void XloadDNSIp(const uint8_t* dnsIp);
    void XreadDNSIp(uint8_t* dnsIp) const;
};

class XPellanorCPUDeviceDNSSetupMessage : public XPellanorCPUMessage
{
public:
    XPellanorCPUDeviceDNSSetupMessage();
    void XloadDNSIp(const uint8_t* dnsIp);
    void XreadDNSIp(uint8_t* dnsIp) const;
};

// ---- Time zone, e-mail, clock, actions -------------------------------------------------------

class XPellanorCPUDeviceTimeZoneSetupPayload : public XPellanorCPUBodyPayload
{
public:
    static constexpr uint32_t C_bodySize = 81;
    XPellanorCPUDeviceTimeZoneSetupPayload() : XPellanorCPUBodyPayload(C_bodySize) {}

    void XloadTimeZone(bool ntpEnabled, const juce::String& timeZone);
    void XreadTimeZone(bool& ntpEnabled, juce::String& timeZone) const;
};

class XPellanorCPUDeviceTimeZoneSetupMessage : public XPellanorCPUMessage
{
public:
    XPellanorCPUDeviceTimeZoneSetupMessage();
    void XloadTimeZone(bool ntpEnabled, const juce::String& timeZone);
    void XreadTimeZone(bool& ntpEnabled, juce::String& timeZone) const;
};

class XPellanorCPUDeviceEmailSetupPayload : public XPellanorCPUBodyPayload
{
public:
    static constexpr uint32_t C_bodySize = 171;
    XPellanorCPUDeviceEmailSetupPayload() : XPellanorCPUBodyPayload(C_bodySize) {}

    void XloadEmailSetting(const XPellanorEmailSetting& email);
    void XreadEmailSetting(XPellanorEmailSetting& email) const;
};

class XPellanorCPUDeviceEmailSetupMessage : public XPellanorCPUMessage
{
public:
    XPellanorCPUDeviceEmailSetupMessage();
    void XloadEmailSetting(const XPellanorEmailSetting& email);
    void XreadEmailSetting(XPellanorEmailSetting& email) const;
};

/** The local time as the 19 characters "%Y-%m-%d %H:%M:%S", without terminator. */
class XPellanorCPURTCPayload : public XPellanorCPUBodyPayload
{
public:
    static constexpr uint32_t C_bodySize = 19;
    XPellanorCPURTCPayload() : XPellanorCPUBodyPayload(C_bodySize) {}

    void XloadRTCString(const juce::String& clock);
    void XreadRTCString(juce::String& clock) const;
};

class XPellanorCPURTCMessage : public XPellanorCPUMessage
{
public:
    XPellanorCPURTCMessage();
    void XloadRTCString(const juce::String& clock);
    void XreadRTCString(juce::String& clock) const;
};

/** One action byte: 1 on, 0 off (front-panel flash, mute), or the console application. */
class XPellanorCPUActionPayload : public XPellanorCPUBodyPayload
{
public:
    static constexpr uint32_t C_bodySize = 1;
    XPellanorCPUActionPayload() : XPellanorCPUBodyPayload(C_bodySize) {}

    void XloadAction(uint8_t action);
    void XreadAction(uint8_t& action) const;
};

class XPellanorCPUActionMessage : public XPellanorCPUMessage
{
public:
    XPellanorCPUActionMessage();
    void XloadAction(uint8_t action);
    void XreadAction(uint8_t& action) const;
};
