#pragma once
// The network settings of one interface of a device's Dante module, as the Dravik and
// Cantorelle identities keep them, the accessors of their two interfaces, and the five
// attributes that save one such interface.
#include "identity/XIdentityFieldTable.h"

#include <array>
#include <cstdint>

struct XDanteInterfaceRecord
{
    XIdentityBytes<6> mac;
    XIdentityBytes<4> ip;
    XIdentityBytes<4> gateway;
    XIdentityBytes<4> subnetMask;
    std::uint8_t dhcp = 1; ///< non-zero: DHCP on (kept as stored, also a value other than 1)
};

/** The two Dante interfaces of an identity, numbered 1 and 2 in the accessors; the identity
    saves them with XaddDanteInterfaceRows. */
class XDanteInterfacePair
{
public:
    /** Copies of the whole addresses. */
    XMacAddress XgetDeviceDante1Mac() const { return dante[0].mac.get(); }
    XIPAddress XgetDeviceDante1IP() const { return dante[0].ip.get(); }
    XIPAddress XgetDeviceDante1Gateway() const { return dante[0].gateway.get(); }
    XIPAddress XgetDeviceDante1SubnetMask() const { return dante[0].subnetMask.get(); }
    bool XgetDeviceDante1DHCPEnabled() const { return XidentityLoad(dante[0].dhcp) != 0; }
    XMacAddress XgetDeviceDante2Mac() const { return dante[1].mac.get(); }
    XIPAddress XgetDeviceDante2IP() const { return dante[1].ip.get(); }
    XIPAddress XgetDeviceDante2Gateway() const { return dante[1].gateway.get(); }
    XIPAddress XgetDeviceDante2SubnetMask() const { return dante[1].subnetMask.get(); }
    bool XgetDeviceDante2DHCPEnabled() const { return XidentityLoad(dante[1].dhcp) != 0; }

    /** Copy 6 (MAC) or 4 bytes; null is ignored. */
    void XsetDeviceDante1Mac(const unsigned char* bytes) { XcopyByteGroup(dante[0].mac, bytes); }
    void XsetDeviceDante1IP(const unsigned char* bytes) { XcopyByteGroup(dante[0].ip, bytes); }
    void XsetDeviceDante1Gateway(const unsigned char* bytes) { XcopyByteGroup(dante[0].gateway, bytes); }
    void XsetDeviceDante1SubnetMask(const unsigned char* bytes) { XcopyByteGroup(dante[0].subnetMask, bytes); }
    void XsetDeviceDante1DHCPEnabled(bool enabled) { XidentityStore(dante[0].dhcp, enabled ? 1 : 0); }
    void XsetDeviceDante2Mac(const unsigned char* bytes) { XcopyByteGroup(dante[1].mac, bytes); }
    void XsetDeviceDante2IP(const unsigned char* bytes) { XcopyByteGroup(dante[1].ip, bytes); }
    void XsetDeviceDante2Gateway(const unsigned char* bytes) { XcopyByteGroup(dante[1].gateway, bytes); }
    void XsetDeviceDante2SubnetMask(const unsigned char* bytes) { XcopyByteGroup(dante[1].subnetMask, bytes); }
    void XsetDeviceDante2DHCPEnabled(bool enabled) { XidentityStore(dante[1].dhcp, enabled ? 1 : 0); }

protected:
    XDanteInterfacePair() = default;
    ~XDanteInterfacePair() = default;

    XDanteInterfaceRecord dante[2];
};

/** Adds the rows of Dante interface number 1 or 2 (DANTE_MAC_n, DANTE_IP_n, DANTE_GATEWAY_n,
    DANTE_SUBNET_n, DANTE_DHCP_n, in this order); access(owner) returns the owner's record.
    Answers the five rows so that the family can set their rules. */
template <class Owner, class Access>
std::array<XIdentityField<Owner>*, 5> XaddDanteInterfaceRows(XIdentityFieldTable<Owner>& table, int number,
                                                             Access access)
{
    const juce::String n(number);
    return {
        &table.template Xadd<XMacField>("DANTE_MAC_" + n, [access](auto& o) -> auto& { return access(o).mac; }),
        &table.template Xadd<XIPField>("DANTE_IP_" + n, [access](auto& o) -> auto& { return access(o).ip; }),
        &table.template Xadd<XIPField>("DANTE_GATEWAY_" + n, [access](auto& o) -> auto& { return access(o).gateway; }),
        &table.template Xadd<XIPField>("DANTE_SUBNET_" + n, [access](auto& o) -> auto& { return access(o).subnetMask; }),
        &table.template Xadd<XNumberField<std::uint8_t>>("DANTE_DHCP_" + n,
                                                         [access](auto& o) -> auto& { return access(o).dhcp; }),
    };
}
