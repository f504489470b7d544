#include "pellanor/XPellanorCPUDeviceMessages.h"

#include "foundation/XUtility.h"

#include <cstring>

namespace
{
// Device information body.
namespace info
{
constexpr uint32_t analog = 0, model = 2, version = 34, password = 50, reserved1 = 58, mac = 114, ip = 120,
                   gateway = 124, mask = 128, name = 132, dhcp = 164, lastPreset = 165, uninitialized = 166,
                   bootId = 167, frontPanel = 169, upgradeError = 171, dspStatus = 172, dante1Ip = 173,
                   dante1Gateway = 177, dante1Mask = 181, dante1Dhcp = 185, dante2Ip = 186, dante2Gateway = 190,
                   dante2Mask = 194, dante2Dhcp = 198, consoleApp = 199, fwUpgrade = 200, reserved2 = 201;
} // namespace info

// Short device information body.
namespace shortInfo
{
constexpr uint32_t lastPreset = 0, model = 1, mac = 33, ip = 39, gateway = 43, mask = 47, reserved = 51;
} // namespace shortInfo

// Halvat information body.
namespace halvat
{
constexpr uint32_t ntp = 0, timeZone = 1, dns = 81, email = 85, reserved = 256;
} // namespace halvat

constexpr uint32_t C_modelWidth = 32, C_versionWidth = 16, C_passwordWidth = 8, C_nameWidth = 32;
constexpr uint32_t C_timeZoneWidth = 80;
constexpr uint32_t C_emailWidth[6] = { 33, 33, 33, 6, 33, 33 };

uint8_t flagByte(bool on)
{
    return on ? 1 : 0;
}
} // namespace

// ---- XPellanorCPUDeviceInfoPayload ---------------------------------------------------------------

void XPellanorCPUDeviceInfoPayload::XloadDeviceInfo(const XDeviceID* identity)
{
    const auto* device = dynamic_cast<const XPellanorDeviceID*>(identity);
    if (device == nullptr || m_body == nullptr)
        return;

    xwriteBytes(info::analog, device->XgetDeviceAnalogInfo().data(), 2);
    xwriteText(info::model, C_modelWidth, device->XgetDeviceModelName());
    xwriteText(info::version, C_versionWidth, device->XgetDeviceVersion());
    xwriteText(info::password, C_passwordWidth, device->XgetDevicePassword());
    std::memset(m_body + info::reserved1, 0, info::mac - info::reserved1);
    xwriteBytes(info::mac, device->XgetDeviceMac().data(), 6);
    xwriteBytes(info::ip, device->XgetDeviceIP().data(), 4);
    xwriteBytes(info::gateway, device->XgetDeviceGateway().data(), 4);
    xwriteBytes(info::mask, device->XgetDeviceSubnetMask().data(), 4);
    xwriteText(info::name, C_nameWidth, device->XgetDeviceName());
    m_body[info::dhcp] = flagByte(device->XgetDeviceDHCPEnabled());
    m_body[info::lastPreset] = device->XgetDeviceLastRecalledPreset();
    m_body[info::uninitialized] = device->XgetDeviceUninitializedFlag();
    XPellanorBytes::XputU16(m_body + info::bootId, device->XgetDeviceBootID());
    xwriteBytes(info::frontPanel, device->XgetDeviceFrontPanelInfo().data(), 2);
    m_body[info::upgradeError] = device->XgetDeviceUpgradeError();
    m_body[info::dspStatus] = device->XgetDeviceDSPStatus();
    xwriteBytes(info::dante1Ip, device->XgetDeviceDante1IP().data(), 4);
    xwriteBytes(info::dante1Gateway, device->XgetDeviceDante1Gateway().data(), 4);
    xwriteBytes(info::dante1Mask, device->XgetDeviceDante1SubnetMask().data(), 4);
    m_body[info::dante1Dhcp] = flagByte(device->XgetDeviceDante1DHCPEnabled());
    xwriteBytes(info::dante2Ip, device->XgetDeviceDante2IP().data(), 4);
    xwriteBytes(info::dante2Gateway, device->XgetDeviceDante2Gateway().data(), 4);
    xwriteBytes(info::dante2Mask, device->XgetDeviceDante2SubnetMask().data(), 4);
    m_body[info::dante2Dhcp] = flagByte(device->XgetDeviceDante2DHCPEnabled());
    m_body[info::consoleApp] = static_cast<uint8_t>(device->XgetDeviceConsoleApplication());
    m_body[info::fwUpgrade] = device->XgetDeviceSupportFWUpgrade() ? 1 : 0xFF;
    std::memset(m_body + info::reserved2, 0, C_bodySize - info::reserved2);
}

void XPellanorCPUDeviceInfoPayload::XreadDeviceInfo(XDeviceID* identity) const
{
    auto* device = dynamic_cast<XPellanorDeviceID*>(identity);
    if (device == nullptr || m_body == nullptr)
        return;

    device->XsetDeviceID(static_cast<uint64_t>(XUtility::XconvertMacAddressToID(m_body + info::mac)));
    device->XsetDeviceAnalogInfo(m_body + info::analog);
    device->XsetDeviceModelName(xreadText(info::model, C_modelWidth));
    device->XsetDeviceVersion(xreadText(info::version, C_versionWidth));
    device->XsetDevicePassword(xreadText(info::password, C_passwordWidth));
    device->XsetDeviceMac(m_body + info::mac);
    device->XsetDeviceIP(m_body + info::ip);
    device->XsetDeviceGateway(m_body + info::gateway);
    device->XsetDeviceSubnetMask(m_body + info::mask);
    device->XsetDeviceName(xreadText(info::name, C_nameWidth));
    device->XsetDeviceDHCPEnabled(m_body[info::dhcp] != 0);
    device->XsetDeviceLastRecalledPreset(m_body[info::lastPreset]);
    device->XsetDeviceUninitializedFlag(m_body[info::uninitialized]);
    device->XsetDeviceBootID(XPellanorBytes::XgetU16(m_body + info::bootId));
    device->XsetDeviceFrontPanelInfo(m_body + info::frontPanel);
    device->XsetDeviceUpgradeError(m_body[info::upgradeError]);
    device->XsetDeviceDSPStatus(m_body[info::dspStatus]);
    device->XsetDeviceDante1IP(m_body + info::dante1Ip);
    device->XsetDeviceDante1Gateway(m_body + info::dante1Gateway);
    device->XsetDeviceDante1SubnetMask(m_body + info::dante1Mask);
    device->XsetDeviceDante1DHCPEnabled(m_body[info::dante1Dhcp] != 0);
    device->XsetDeviceDante2IP(m_body + info::dante2Ip);
    device->XsetDeviceDante2Gateway(m_body + info::dante2Gateway);
    device->XsetDeviceDante2SubnetMask(m_body + info::dante2Mask);
    device->XsetDeviceDante2DHCPEnabled(m_body[info::dante2Dhcp] != 0);
    device->XsetDeviceConsoleApplication(static_cast<OrvaneConsoleAppFlag>(m_body[info::consoleApp]));
    device->XsetDeviceSupportFWUpgrade(m_body[info::fwUpgrade] == 1);
}

XPellanorCPUDeviceInfoMessage::XPellanorCPUDeviceInfoMessage()
{
    xsetPayload(std::make_unique<XPellanorCPUDeviceInfoPayload>());
}

void XPellanorCPUDeviceInfoMessage::XloadDeviceInfo(const XDeviceID* identity)
{
    if (auto* payload = xpayloadAs<XPellanorCPUDeviceInfoPayload>())
        payload->XloadDeviceInfo(identity);
}

void XPellanorCPUDeviceInfoMessage::XreadDeviceInfo(XDeviceID* identity) const
{
    if (auto* payload = xpayloadAs<XPellanorCPUDeviceInfoPayload>())
        payload->XreadDeviceInfo(identity);
}

// ---- XPellanorCPUShortDeviceInfoPayload ----------------------------------------------------------

void XPellanorCPUShortDeviceInfoPayload::XloadDeviceInfo(const XDeviceID* identity)
{
    const auto* device = dynamic_cast<const XPellanorDeviceID*>(identity);
    if (device == nullptr || m_body == nullptr)
        return;
    m_body[shortInfo::lastPreset] = device->XgetDeviceLastRecalledPreset();
    xwriteText(shortInfo::model, C_modelWidth, device->XgetDeviceModelName());
    xwriteBytes(shortInfo::mac, device->XgetDeviceMac().data(), 6);
    xwriteBytes(shortInfo::ip, device->XgetDeviceIP().data(), 4);
    xwriteBytes(shortInfo::gateway, device->XgetDeviceGateway().data(), 4);
    xwriteBytes(shortInfo::mask, device->XgetDeviceSubnetMask().data(), 4);
    std::memset(m_body + shortInfo::reserved, 0, C_bodySize - shortInfo::reserved);
}

void XPellanorCPUShortDeviceInfoPayload::XreadDeviceInfo(XDeviceID* identity) const
{
    auto* device = dynamic_cast<XPellanorDeviceID*>(identity);
    if (device == nullptr || m_body == nullptr)
        return;
    device->XsetDeviceID(static_cast<uint64_t>(XUtility::XconvertMacAddressToID(m_body + shortInfo::mac)));
    device->XsetDeviceLastRecalledPreset(m_body[shortInfo::lastPreset]);
    device->XsetDeviceModelName(xreadText(shortInfo::model, C_modelWidth));
    device->XsetDeviceMac(m_body + shortInfo::mac);
    device->XsetDeviceIP(m_body + shortInfo::ip);
    device->XsetDeviceGateway(m_body + shortInfo::gateway);
    device->XsetDeviceSubnetMask(m_body + shortInfo::mask);
}

XPellanorCPUShortDeviceInfoMessage::XPellanorCPUShortDeviceInfoMessage()
{
    xsetPayload(std::make_unique<XPellanorCPUShortDeviceInfoPayload>());
}

void XPellanorCPUShortDeviceInfoMessage::XloadDeviceInfo(const XDeviceID* identity)
{
    if (auto* payload = xpayloadAs<XPellanorCPUShortDeviceInfoPayload>())
        payload->XloadDeviceInfo(identity);
}

void XPellanorCPUShortDeviceInfoMessage::XreadDeviceInfo(XDeviceID* identity) const
{
    if (auto* payload = xpayloadAs<XPellanorCPUShortDeviceInfoPayload>())
        payload->XreadDeviceInfo(identity);
}

// ---- Shared field groups -------------------------------------------------------------------------

namespace
{
/** NTP flag and time-zone text; the flag reads as on only when it is exactly 1. */
void writeTimeZone(uint8_t* body, uint32_t at, bool ntpEnabled, const juce::String& timeZone)
{
    body[at] = flagByte(ntpEnabled);
    XUtility::XfillCharArrayWithString(reinterpret_cast<char*>(body + at + 1), C_timeZoneWidth, timeZone);
}

void readTimeZone(const uint8_t* body, uint32_t at, bool& ntpEnabled, juce::String& timeZone)
{
    ntpEnabled = body[at] == 1;
    timeZone = XUtility::XcreateStringFromCharArray(reinterpret_cast<const char*>(body + at + 1), C_timeZoneWidth);
}

/** The six e-mail settings back to back from at. */
void writeEmail(uint8_t* body, uint32_t at, const XPellanorEmailSetting& email)
{
    for (int i = 0; i < 6; ++i)
    {
        XUtility::XfillCharArrayWithString(reinterpret_cast<char*>(body + at), static_cast<int>(C_emailWidth[i]),
                                           email.setting[i]);
        at += C_emailWidth[i];
    }
}

void readEmail(const uint8_t* body, uint32_t at, XPellanorEmailSetting& email)
{
    for (int i = 0; i < 6; ++i)
    {
        email.setting[i] = XUtility::XcreateStringFromCharArray(reinterpret_cast<const char*>(body + at),
                                                                static_cast<int>(C_emailWidth[i]));
        at += C_emailWidth[i];
    }
}
} // namespace

// ---- XPellanorCPUDeviceHalvatInfoPayload ---------------------------------------------------------

void XPellanorCPUDeviceHalvatInfoPayload::XloadTimeZone(bool ntpEnabled, const juce::String& timeZone)
{
    if (m_body != nullptr)
        writeTimeZone(m_body, halvat::ntp, ntpEnabled, timeZone);
}

void XPellanorCPUDeviceHalvatInfoPayload::XreadTimeZone(bool& ntpEnabled, juce::String& timeZone) const
{
    if (m_body != nullptr)
        readTimeZone(m_body, halvat::ntp, ntpEnabled, timeZone);
}

void XPellanorCPUDeviceHalvatInfoPayload::XloadDNSIp(const uint8_t* dnsIp)
{
    xwriteBytes(halvat::dns, dnsIp, 4);
}

void XPellanorCPUDeviceHalvatInfoPayload::XreadDNSIp(uint8_t* dnsIp) const
{
    xreadBytes(halvat::dns, dnsIp, 4);
}

void XPellanorCPUDeviceHalvatInfoPayload::XloadEmailSetting(const XPellanorEmailSetting& email)
{
    if (m_body == nullptr)
        return;
    writeEmail(m_body, halvat::email, email);
    std::memset(m_body + halvat::reserved, 0, C_bodySize - halvat::reserved);
}

void XPellanorCPUDeviceHalvatInfoPayload::XreadEmailSetting(XPellanorEmailSetting& email) const
{
    if (m_body != nullptr)
        readEmail(m_body, halvat::email, email);
}

XPellanorCPUDeviceHalvatInfoMessage::XPellanorCPUDeviceHalvatInfoMessage()
{
    xsetPayload(std::make_unique<XPellanorCPUDeviceHalvatInfoPayload>());
}

void XPellanorCPUDeviceHalvatInfoMessage::XloadTimeZone(bool ntpEnabled, const juce::String& timeZone)
{
    if (auto* payload = xpayloadAs<XPellanorCPUDeviceHalvatInfoPayload>())
        payload->XloadTimeZone(ntpEnabled, timeZone);
}

void XPellanorCPUDeviceHalvatInfoMessage::XreadTimeZone(bool& ntpEnabled, juce::String& timeZone) const
{
    if (auto* payload = xpayloadAs<XPellanorCPUDeviceHalvatInfoPayload>())
        payload->XreadTimeZone(ntpEnabled, timeZone);
}

void XPellanorCPUDeviceHalvatInfoMessage::XloadDNSIp(const uint8_t* dnsIp)
{
    if (auto* payload = xpayloadAs<XPellanorCPUDeviceHalvatInfoPayload>())
        payload->XloadDNSIp(dnsIp);
}

void XPellanorCPUDeviceHalvatInfoMessage::XreadDNSIp(uint8_t* dnsIp) const
{
    if (auto* payload = xpayloadAs<XPellanorCPUDeviceHalvatInfoPayload>())
        payload->XreadDNSIp(dnsIp);
}

void XPellanorCPUDeviceHalvatInfoMessage::XloadEmailSetting(const XPellanorEmailSetting& email)
{
    if (auto* payload = xpayloadAs<XPellanorCPUDeviceHalvatInfoPayload>())
        payload->XloadEmailSetting(email);
}

void XPellanorCPUDeviceHalvatInfoMessage::XreadEmailSetting(XPellanorEmailSetting& email) const
{
    if (auto* payload = xpayloadAs<XPellanorCPUDeviceHalvatInfoPayload>())
        payload->XreadEmailSetting(email);
}

// ---- Name and password ---------------------------------------------------------------------------

void XPellanorCPUDeviceNamePayload::XloadDeviceName(const juce::String& name)
{
    xwriteText(0, C_bodySize, name);
}

void XPellanorCPUDeviceNamePayload::XreadDeviceName(juce::String& name) const
{
    if (m_body != nullptr)
        name = xreadText(0, C_bodySize);
}

XPellanorCPUDeviceNameMessage::XPellanorCPUDeviceNameMessage()
{
    xsetPayload(std::make_unique<XPellanorCPUDeviceNamePayload>());
}

void XPellanorCPUDeviceNameMessage::XloadDeviceName(const juce::String& name)
{
    if (auto* payload = xpayloadAs<XPellanorCPUDeviceNamePayload>())
        payload->XloadDeviceName(name);
}

void XPellanorCPUDeviceNameMessage::XreadDeviceName(juce::String& name) const
{
    if (auto* payload = xpayloadAs<XPellanorCPUDeviceNamePayload>())
        payload->XreadDeviceName(name);
}

void XPellanorCPUPasswordPayload::XloadDevicePassword(const juce::String& password)
{
    xwriteText(0, C_bodySize, password);
}

void XPellanorCPUPasswordPayload::XreadDevicePassword(juce::String& password) const
{
    if (m_body != nullptr)
        password = xreadText(0, C_bodySize);
}

XPellanorCPUPasswordMessage::XPellanorCPUPasswordMessage()
{
    xsetPayload(std::make_unique<XPellanorCPUPasswordPayload>());
}

void XPellanorCPUPasswordMessage::XloadDevicePassword(const juce::String& password)
{
    if (auto* payload = xpayloadAs<XPellanorCPUPasswordPayload>())
        payload->XloadDevicePassword(password);
}

void XPellanorCPUPasswordMessage::XreadDevicePassword(juce::String& password) const
{
    if (auto* payload = xpayloadAs<XPellanorCPUPasswordPayload>())
        payload->XreadDevicePassword(password);
}

// ---- XPellanorCPUEthernetInfoPayload -------------------------------------------------------------

void XPellanorCPUEthernetInfoPayload::xloadInterface(uint32_t index, const uint8_t* ip, const uint8_t* gateway,
                                                     const uint8_t* subnetMask, uint8_t dhcp)
{
    if (m_body == nullptr)
        return;
    const uint32_t at = index * C_interfaceSize;
    xwriteBytes(at, ip, 4);
    xwriteBytes(at + 4, gateway, 4);
    xwriteBytes(at + 8, subnetMask, 4);
    m_body[at + 12] = dhcp;
}

void XPellanorCPUEthernetInfoPayload::xreadInterface(uint32_t index, uint8_t* ip, uint8_t* gateway,
                                                     uint8_t* subnetMask, uint8_t* dhcp) const
{
    if (m_body == nullptr)
        return;
    const uint32_t at = index * C_interfaceSize;
    xreadBytes(at, ip, 4);
    xreadBytes(at + 4, gateway, 4);
    xreadBytes(at + 8, subnetMask, 4);
    xreadBytes(at + 12, dhcp, 1);
}

void XPellanorCPUEthernetInfoPayload::XloadDeviceIpSetup(const uint8_t* ip, const uint8_t* gateway,
                                                         const uint8_t* subnetMask, uint8_t dhcp)
{
    xloadInterface(0, ip, gateway, subnetMask, dhcp);
}

void XPellanorCPUEthernetInfoPayload::XloadDante1IpSetup(const uint8_t* ip, const uint8_t* gateway,
                                                         const uint8_t* subnetMask, uint8_t dhcp)
{
    xloadInterface(1, ip, gateway, subnetMask, dhcp);
}

void XPellanorCPUEthernetInfoPayload::XloadDante2IpSetup(const uint8_t* ip, const uint8_t* gateway,
                                                         const uint8_t* subnetMask, uint8_t dhcp)
{
    xloadInterface(2, ip, gateway, subnetMask, dhcp);
}

void XPellanorCPUEthernetInfoPayload::XreadDeviceIpSetup(uint8_t* ip, uint8_t* gateway, uint8_t* subnetMask,
                                                         uint8_t* dhcp) const
{
    xreadInterface(0, ip, gateway, subnetMask, dhcp);
}

void XPellanorCPUEthernetInfoPayload::XreadDante1IpSetup(uint8_t* ip, uint8_t* gateway, uint8_t* subnetMask,
                                                         uint8_t* dhcp) const
{
    xreadInterface(1, ip, gateway, subnetMask, dhcp);
}

void XPellanorCPUEthernetInfoPayload::XreadDante2IpSetup(uint8_t* ip, uint8_t* gateway, uint8_t* subnetMask,
                                                         uint8_t* dhcp) const
{
    xreadInterface(2, ip, gateway, subnetMask, dhcp);
}

XPellanorCPUEthernetInfoMessage::XPellanorCPUEthernetInfoMessage()
{
    xsetPayload(std::make_unique<XPellanorCPUEthernetInfoPayload>());
}

void XPellanorCPUEthernetInfoMessage::XloadDeviceIpSetup(const uint8_t* ip, const uint8_t* gateway,
                                                         const uint8_t* subnetMask, uint8_t dhcp)
{
    if (auto* payload = xpayloadAs<XPellanorCPUEthernetInfoPayload>())
        payload->XloadDeviceIpSetup(ip, gateway, subnetMask, dhcp);
}

void XPellanorCPUEthernetInfoMessage::XloadDante1IpSetup(const uint8_t* ip, const uint8_t* gateway,
                                                         const uint8_t* subnetMask, uint8_t dhcp)
{
    if (auto* payload = xpayloadAs<XPellanorCPUEthernetInfoPayload>())
        payload->XloadDante1IpSetup(ip, gateway, subnetMask, dhcp);
}

void XPellanorCPUEthernetInfoMessage::XloadDante2IpSetup(const uint8_t* ip, const uint8_t* gateway,
                                                         const uint8_t* subnetMask, uint8_t dhcp)
{
    if (auto* payload = xpayloadAs<XPellanorCPUEthernetInfoPayload>())
        payload->XloadDante2IpSetup(ip, gateway, subnetMask, dhcp);
}

void XPellanorCPUEthernetInfoMessage::XreadDeviceIpSetup(uint8_t* ip, uint8_t* gateway, uint8_t* subnetMask,
                                                         uint8_t* dhcp) const
{
    if (auto* payload = xpayloadAs<XPellanorCPUEthernetInfoPayload>())
        payload->XreadDeviceIpSetup(ip, gateway, subnetMask, dhcp);
}

void XPellanorCPUEthernetInfoMessage::XreadDante1IpSetup(uint8_t* ip, uint8_t* gateway, uint8_t* subnetMask,
                                                         uint8_t* dhcp) const
{
    if (auto* payload = xpayloadAs<XPellanorCPUEthernetInfoPayload>())
        payload->XreadDante1IpSetup(ip, gateway, subnetMask, dhcp);
}

void XPellanorCPUEthernetInfoMessage::XreadDante2IpSetup(uint8_t* ip, uint8_t* gateway, uint8_t* subnetMask,
                                                         uint8_t* dhcp) const
{
    if (auto* payload = xpayloadAs<XPellanorCPUEthernetInfoPayload>())
        payload->XreadDante2IpSetup(ip, gateway, subnetMask, dhcp);
}

// ---- DNS, time zone, e-mail ----------------------------------------------------------------------

void XPellanorCPUDeviceDNSSetupPayload::XloadDNSIp(const uint8_t* dnsIp)
{
    xwriteBytes(0, dnsIp, 4);
}

void XPellanorCPUDeviceDNSSetupPayload::XreadDNSIp(uint8_t* dnsIp) const
{
    xreadBytes(0, dnsIp, 4);
}

XPellanorCPUDeviceDNSSetupMessage::XPellanorCPUDeviceDNSSetupMessage()
{
    xsetPayload(std::make_unique<XPellanorCPUDeviceDNSSetupPayload>());
}

void XPellanorCPUDeviceDNSSetupMessage::XloadDNSIp(const uint8_t* dnsIp)
{
    if (auto* payload = xpayloadAs<XPellanorCPUDeviceDNSSetupPayload>())
        payload->XloadDNSIp(dnsIp);
}

void XPellanorCPUDeviceDNSSetupMessage::XreadDNSIp(uint8_t* dnsIp) const
{
    if (auto* payload = xpayloadAs<XPellanorCPUDeviceDNSSetupPayload>())
        payload->XreadDNSIp(dnsIp);
}

void XPellanorCPUDeviceTimeZoneSetupPayload::XloadTimeZone(bool ntpEnabled, const juce::String& timeZone)
{
    if (m_body != nullptr)
        writeTimeZone(m_body, 0, ntpEnabled, timeZone);
}

void XPellanorCPUDeviceTimeZoneSetupPayload::XreadTimeZone(bool& ntpEnabled, juce::String& timeZone) const
{
    if (m_body != nullptr)
        readTimeZone(m_body, 0, ntpEnabled, timeZone);
}

XPellanorCPUDeviceTimeZoneSetupMessage::XPellanorCPUDeviceTimeZoneSetupMessage()
{
    xsetPayload(std::make_unique<XPellanorCPUDeviceTimeZoneSetupPayload>());
}

void XPellanorCPUDeviceTimeZoneSetupMessage::XloadTimeZone(bool ntpEnabled, const juce::String& timeZone)
{
    if (auto* payload = xpayloadAs<XPellanorCPUDeviceTimeZoneSetupPayload>())
        payload->XloadTimeZone(ntpEnabled, timeZone);
}

void XPellanorCPUDeviceTimeZoneSetupMessage::XreadTimeZone(bool& ntpEnabled, juce::String& timeZone) const
{
    if (auto* payload = xpayloadAs<XPellanorCPUDeviceTimeZoneSetupPayload>())
        payload->XreadTimeZone(ntpEnabled, timeZone);
}

void XPellanorCPUDeviceEmailSetupPayload::XloadEmailSetting(const XPellanorEmailSetting& email)
{
    if (m_body != nullptr)
        writeEmail(m_body, 0, email);
}

void XPellanorCPUDeviceEmailSetupPayload::XreadEmailSetting(XPellanorEmailSetting& email) const
{
    if (m_body != nullptr)
        readEmail(m_body, 0, email);
}

XPellanorCPUDeviceEmailSetupMessage::XPellanorCPUDeviceEmailSetupMessage()
{
    xsetPayload(std::make_unique<XPellanorCPUDeviceEmailSetupPayload>());
}

void XPellanorCPUDeviceEmailSetupMessage::XloadEmailSetting(const XPellanorEmailSetting& email)
{
    if (auto* payload = xpayloadAs<XPellanorCPUDeviceEmailSetupPayload>())
        payload->XloadEmailSetting(email);
}

void XPellanorCPUDeviceEmailSetupMessage::XreadEmailSetting(XPellanorEmailSetting& email) const
{
    if (auto* payload = xpayloadAs<XPellanorCPUDeviceEmailSetupPayload>())
        payload->XreadEmailSetting(email);
}

// ---- Clock and actions ---------------------------------------------------------------------------

void XPellanorCPURTCPayload::XloadRTCString(const juce::String& clock)
{
    xwriteText(0, C_bodySize, clock);
}

void XPellanorCPURTCPayload::XreadRTCString(juce::String& clock) const
{
    if (m_body != nullptr)
        clock = xreadText(0, C_bodySize);
}

XPellanorCPURTCMessage::XPellanorCPURTCMessage()
{
    xsetPayload(std::make_unique<XPellanorCPURTCPayload>());
}

void XPellanorCPURTCMessage::XloadRTCString(const juce::String& clock)
{
    if (auto* payload = xpayloadAs<XPellanorCPURTCPayload>())
        payload->XloadRTCString(clock);
}

void XPellanorCPURTCMessage::XreadRTCString(juce::String& clock) const
{
    if (auto* payload = xpayloadAs<XPellanorCPURTCPayload>())
        payload->XreadRTCString(clock);
}

void XPellanorCPUActionPayload::XloadAction(uint8_t action)
{
    if (m_body != nullptr)
        m_body[0] = action;
}

void XPellanorCPUActionPayload::XreadAction(uint8_t& action) const
{
    if (m_body != nullptr)
        action = m_body[0];
}

XPellanorCPUActionMessage::XPellanorCPUActionMessage()
{
    xsetPayload(std::make_unique<XPellanorCPUActionPayload>());
}

void XPellanorCPUActionMessage::XloadAction(uint8_t action)
{
    if (auto* payload = xpayloadAs<XPellanorCPUActionPayload>())
        payload->XloadAction(action);
}

void XPellanorCPUActionMessage::XreadAction(uint8_t& action) const
{
    if (auto* payload = xpayloadAs<XPellanorCPUActionPayload>())
        payload->XreadAction(action);
}
