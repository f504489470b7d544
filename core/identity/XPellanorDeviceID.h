#pragma once
// Identity of a device of the older Pellanor family: what the device reports in its
// device-information message and what this side keeps about it (login password, image sizes
// and hashes, upgrade state). The control engine's own identity is one of these.
#include "identity/XFamilyDeviceID.h"

#include <cstdint>

/** The console application a device is set up for. This class only stores, compares, copies
    and writes the number; other values than those named are kept as they come. */
enum OrvaneConsoleAppFlag : std::int32_t
{
    CONSOLE_APP_NONE = 0,
    /** Asked of a device after a design of this console was loaded into it. */
    CONSOLE_APP_DRAVIK_CONSOLE = 1
};

/** Load, save, comparison and copy are XFamilyDeviceID's over the field table:
    - comparison is false for null and for identities of other families. The local password,
      upgrade error, DSP status, last recalled preset, uninitialised flag and the image sizes
      and hashes take no part;
    - a copy that keeps the target's own data keeps its preset hashes and its local password.
      From an identity of another family only the base part is copied. */
class XPellanorDeviceID : public XFamilyDeviceID<XPellanorDeviceID>
{
public:
    static constexpr const char* C_elementTag = "DEVICE_PELLANOR";
    /** An ID and a version byte, handed out together. */
    using XBoardInfo = std::array<unsigned char, 2>;

    XPellanorDeviceID() = default;
    ~XPellanorDeviceID() override = default;

    /** Whether both identities have the same upgrading flag. */
    bool XisTheSameFirmwareUpgradeStatus(const XPellanorDeviceID* other) const;

    // ---- Getters ------------------------------------------------------------------------------
    juce::String XgetDeviceLocalPassword() const { return localPassword; }
    juce::String XgetDevicePassword() const { return devicePassword; }
    std::uint16_t XgetDeviceBootID() const { return XidentityLoad(bootID); }
    /** Board ID and board version. */
    XBoardInfo XgetDeviceAnalogInfo() const { return analogInfo.get(); }
    /** Panel ID and panel version. */
    XBoardInfo XgetDeviceFrontPanelInfo() const { return frontPanelInfo.get(); }
    std::uint8_t XgetDeviceUpgradeError() const { return XidentityLoad(upgradeError); }
    std::uint8_t XgetDeviceDSPStatus() const { return XidentityLoad(dspStatus); }
    std::uint8_t XgetDeviceLastRecalledPreset() const { return XidentityLoad(lastRecalledPreset); }
    std::uint8_t XgetDeviceUninitializedFlag() const { return XidentityLoad(uninitialized); }
    // Addresses are handed out as copies of the whole address.
    XIPAddress XgetDeviceDante1IP() const { return dante1IP.get(); }
    XIPAddress XgetDeviceDante1Gateway() const { return dante1Gateway.get(); }
    XIPAddress XgetDeviceDante1SubnetMask() const { return dante1SubnetMask.get(); }
    bool XgetDeviceDante1DHCPEnabled() const { return XidentityLoad(dante1DHCP) != 0; }
    XIPAddress XgetDeviceDante2IP() const { return dante2IP.get(); }
    XIPAddress XgetDeviceDante2Gateway() const { return dante2Gateway.get(); }
    XIPAddress XgetDeviceDante2SubnetMask() const { return dante2SubnetMask.get(); }
    bool XgetDeviceDante2DHCPEnabled() const { return XidentityLoad(dante2DHCP) != 0; }
    XIPAddress XgetDeviceDNSIP() const { return dnsIP.get(); }
    bool XgetDeviceNTPEnabled() const { return XidentityLoad(ntpEnabled); }
    juce::String XgetDeviceTimeZone() const { return timeZone; }
    OrvaneConsoleAppFlag XgetDeviceConsoleApplication() const { return XidentityLoad(consoleApp); }
    std::uint32_t XgetDeviceNetlistSize() const { return XidentityLoad(netlistSize); }
    juce::String XgetDeviceNetlistHash() const { return netlistHash; }
    std::uint32_t XgetDeviceSchematicSize() const { return XidentityLoad(schematicSize); }
    juce::String XgetDeviceSchematicHash() const { return schematicHash; }
    bool XgetDeviceSupportFWUpgrade() const { return XidentityLoad(supportFWUpgrade); }
    bool XgetDeviceUpgrading() const { return XidentityLoad(upgrading); }

    // ---- Setters ------------------------------------------------------------------------------
    void XsetDeviceLocalPassword(const juce::String& password) { localPassword = password; }
    /** From the 8-byte password field of a message: at most 8 bytes are kept. */
    void XsetDeviceLocalPassword(const char* password);
    void XsetDevicePassword(const juce::String& password) { devicePassword = password; }
    /** At most 8 bytes are kept. */
    void XsetDevicePassword(const char* password);
    void XsetDeviceBootID(std::uint16_t id) { XidentityStore(bootID, id); }
    /** Copies 2 bytes: board ID, board version. */
    void XsetDeviceAnalogInfo(const unsigned char* info);
    /** Copies 2 bytes: panel ID, panel version. */
    void XsetDeviceFrontPanelInfo(const unsigned char* info);
    void XsetDeviceUpgradeError(std::uint8_t code) { XidentityStore(upgradeError, code); }
    void XsetDeviceDSPStatus(std::uint8_t code) { XidentityStore(dspStatus, code); }
    void XsetDeviceLastRecalledPreset(std::uint8_t preset) { XidentityStore(lastRecalledPreset, preset); }
    void XsetDeviceUninitializedFlag(std::uint8_t flag) { XidentityStore(uninitialized, flag); }
    void XsetDeviceDante1IP(const unsigned char* bytes);
    void XsetDeviceDante1Gateway(const unsigned char* bytes);
    void XsetDeviceDante1SubnetMask(const unsigned char* bytes);
    void XsetDeviceDante1DHCPEnabled(bool enabled) { XidentityStore(dante1DHCP, enabled ? 1 : 0); }
    void XsetDeviceDante2IP(const unsigned char* bytes);
    void XsetDeviceDante2Gateway(const unsigned char* bytes);
    void XsetDeviceDante2SubnetMask(const unsigned char* bytes);
    void XsetDeviceDante2DHCPEnabled(bool enabled) { XidentityStore(dante2DHCP, enabled ? 1 : 0); }
    void XsetDeviceDNSIP(const unsigned char* bytes);
    void XsetDeviceNTPEnabled(bool enabled) { XidentityStore(ntpEnabled, enabled); }
    void XsetDeviceTimeZone(const juce::String& zone) { timeZone = zone; }
    void XsetDeviceConsoleApplication(OrvaneConsoleAppFlag app) { XidentityStore(consoleApp, app); }
    void XsetDeviceNetlistSize(std::uint32_t size) { XidentityStore(netlistSize, size); }
    void XsetDeviceNetlistHash(const juce::String& hash) { netlistHash = hash; }
    void XsetDeviceSchematicSize(std::uint32_t size) { XidentityStore(schematicSize, size); }
    void XsetDeviceSchematicHash(const juce::String& hash) { schematicHash = hash; }
    void XsetDeviceSupportFWUpgrade(bool supported) { XidentityStore(supportFWUpgrade, supported); }
    void XsetDeviceUpgrading(bool isUpgrading) { XidentityStore(upgrading, isUpgrading); }

private:
    friend class XFamilyDeviceID<XPellanorDeviceID>;
    using FieldTable = XIdentityFieldTable<XPellanorDeviceID>;
    static const FieldTable& xfieldTable();

    XIdentityText localPassword;
    XIdentityText devicePassword;
    std::uint16_t bootID = 0;
    XIdentityBytes<2> analogInfo;
    XIdentityBytes<2> frontPanelInfo;
    std::uint8_t upgradeError = 0xFF;
    std::uint8_t dspStatus = 1;
    std::uint8_t lastRecalledPreset = 0;
    std::uint8_t uninitialized = 0;
    XIdentityBytes<4> dante1IP;
    XIdentityBytes<4> dante1Gateway;
    XIdentityBytes<4> dante1SubnetMask;
    std::uint8_t dante1DHCP = 1;
    XIdentityBytes<4> dante2IP;
    XIdentityBytes<4> dante2Gateway;
    XIdentityBytes<4> dante2SubnetMask;
    std::uint8_t dante2DHCP = 1;
    XIdentityBytes<4> dnsIP;
    bool ntpEnabled = false;
    XIdentityText timeZone;
    OrvaneConsoleAppFlag consoleApp = CONSOLE_APP_NONE;
    std::uint32_t netlistSize = 0;
    XIdentityText netlistHash;
    std::uint32_t schematicSize = 0;
    XIdentityText schematicHash;
    bool supportFWUpgrade = false;
    bool upgrading = false;
};
