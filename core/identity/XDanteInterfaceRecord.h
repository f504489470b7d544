#pragma once
// The network settings of one interface of a device's Dante module, as the Dravik and
// Cantorelle identities keep them, and the five attributes that save one such interface.
#include "identity/XIdentityFieldTable.h"

#include <array>
#include <cstdint>

struct XDanteInterfaceRecord
{
    unsigned char mac[6] = {};
    unsigned char ip[4] = {};
    unsigned char gateway[4] = {};
    unsigned char subnetMask[4] = {};
    std::uint8_t dhcp = 1; ///< non-zero: DHCP on (kept as stored, also a value other than 1)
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
