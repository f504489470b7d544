#include "identity/XPellanorDeviceID.h"

const XPellanorDeviceID::FieldTable& XPellanorDeviceID::xfieldTable()
{
    static const FieldTable table = [] {
        FieldTable t;
        using Byte = XNumberField<std::uint8_t>;

        // The password entered at login belongs to this side: a copy that keeps the target's
        // own data keeps it, and it does not make two identities differ.
        t.Xadd<XTextField>("LOCAL_PASS", XIDENTITY_MEMBER(localPassword))
            .writtenUnlessEmpty().notCompared().copiedUnlessKeeping();
        t.Xadd<XTextField>("PASSWORD0", XIDENTITY_MEMBER(devicePassword)).writtenUnlessEmpty();
        t.Xadd<XNumberField<std::uint16_t>>("BOOT_ID", XIDENTITY_MEMBER(bootID));
        t.Xadd<XGroupByteField<2, 0>>("ANALOG_ID", XIDENTITY_MEMBER(analogInfo));
        t.Xadd<XGroupByteField<2, 1>>("ANALOG_VERSION", XIDENTITY_MEMBER(analogInfo));
        t.Xadd<XGroupByteField<2, 0>>("PANEL_ID", XIDENTITY_MEMBER(frontPanelInfo));
        t.Xadd<XGroupByteField<2, 1>>("PANEL_VERSION", XIDENTITY_MEMBER(frontPanelInfo));
        // Codes the device reports while it runs: carried by a copy, never saved.
        t.Xadd<Byte>(nullptr, XIDENTITY_MEMBER(upgradeError)).notCompared();
        t.Xadd<Byte>(nullptr, XIDENTITY_MEMBER(dspStatus)).notCompared();
        t.Xadd<Byte>("LAST_RECALLED_PRESET", XIDENTITY_MEMBER(lastRecalledPreset)).notCompared();
        t.Xadd<Byte>("UNINIT", XIDENTITY_MEMBER(uninitialized)).notCompared();
        t.Xadd<XIPField>("DANTE_IP_1", XIDENTITY_MEMBER(dante1IP));
        t.Xadd<XIPField>("DANTE_GATEWAY_1", XIDENTITY_MEMBER(dante1Gateway));
        t.Xadd<XIPField>("DANTE_SUBNET_1", XIDENTITY_MEMBER(dante1SubnetMask));
        t.Xadd<Byte>("DANTE_DHCP_1", XIDENTITY_MEMBER(dante1DHCP));
        t.Xadd<XIPField>("DANTE_IP_2", XIDENTITY_MEMBER(dante2IP));
        t.Xadd<XIPField>("DANTE_GATEWAY_2", XIDENTITY_MEMBER(dante2Gateway));
        t.Xadd<XIPField>("DANTE_SUBNET_2", XIDENTITY_MEMBER(dante2SubnetMask));
        t.Xadd<Byte>("DANTE_DHCP_2", XIDENTITY_MEMBER(dante2DHCP));
        t.Xadd<XIPField>("DNS_IP", XIDENTITY_MEMBER(dnsIP));
        t.Xadd<XFlagField>("NTP", XIDENTITY_MEMBER(ntpEnabled));
        t.Xadd<XTextField>("TIMEZONE", XIDENTITY_MEMBER(timeZone)).writtenUnlessEmpty();
        t.Xadd<XNumberField<OrvaneConsoleAppFlag>>("CONSOLE_APP", XIDENTITY_MEMBER(consoleApp));
        // What was last read from or loaded into the device: saved, but not part of what the
        // device is.
        t.Xadd<XNumberField<std::uint32_t>>("NETLIST_SIZE", XIDENTITY_MEMBER(netlistSize)).notCompared();
        t.Xadd<XTextField>("NETLIST_HASH", XIDENTITY_MEMBER(netlistHash)).notCompared();
        t.Xadd<XNumberField<std::uint32_t>>("SCHEMATIC_SIZE", XIDENTITY_MEMBER(schematicSize)).notCompared();
        t.Xadd<XTextField>("SCHEMATIC_HASH", XIDENTITY_MEMBER(schematicHash)).notCompared();
        t.Xadd<XFlagField>("FW_UPGRADE", XIDENTITY_MEMBER(supportFWUpgrade)).writtenOnlyWhenSet();
        t.Xadd<XFlagField>("UPGRADING", XIDENTITY_MEMBER(upgrading)).writtenOnlyWhenSet();
        return t;
    }();
    return table;
}

bool XPellanorDeviceID::XisTheSameFirmwareUpgradeStatus(const XPellanorDeviceID* other) const
{
    return other != nullptr && XidentityLoad(upgrading) == XidentityLoad(other->upgrading);
}

void XPellanorDeviceID::XsetDeviceLocalPassword(const char* password)
{
    localPassword = xtextFromCString(password, 8);
}

void XPellanorDeviceID::XsetDevicePassword(const char* password)
{
    devicePassword = xtextFromCString(password, 8);
}

void XPellanorDeviceID::XsetDeviceAnalogInfo(const unsigned char* info) { XcopyByteGroup(analogInfo, info); }
void XPellanorDeviceID::XsetDeviceFrontPanelInfo(const unsigned char* info) { XcopyByteGroup(frontPanelInfo, info); }
void XPellanorDeviceID::XsetDeviceDante1IP(const unsigned char* bytes) { XcopyByteGroup(dante1IP, bytes); }
void XPellanorDeviceID::XsetDeviceDante1Gateway(const unsigned char* bytes) { XcopyByteGroup(dante1Gateway, bytes); }
void XPellanorDeviceID::XsetDeviceDante1SubnetMask(const unsigned char* bytes) { XcopyByteGroup(dante1SubnetMask, bytes); }
void XPellanorDeviceID::XsetDeviceDante2IP(const unsigned char* bytes) { XcopyByteGroup(dante2IP, bytes); }
void XPellanorDeviceID::XsetDeviceDante2Gateway(const unsigned char* bytes) { XcopyByteGroup(dante2Gateway, bytes); }
void XPellanorDeviceID::XsetDeviceDante2SubnetMask(const unsigned char* bytes) { XcopyByteGroup(dante2SubnetMask, bytes); }
void XPellanorDeviceID::XsetDeviceDNSIP(const unsigned char* bytes) { XcopyByteGroup(dnsIP, bytes); }
