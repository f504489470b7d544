#pragma once
// The system command behind "/Sys/NetworkConfig", the one value through which the design
// software reads and changes the whole network configuration: address, gateway, subnet mask,
// DHCP flag and DNS server (13 or 17 bytes, see NetworkSetup::configuration_value). The key
// keeps no state of its own: a read is built from the five network keys, a write is spread
// onto them and the interface is set up again.
#include "Dispatch/SysCommand.h"

class NetworkInfoSysMsg : public ISysMsg
{
public:
    /** The smallest value a write may carry: no DNS server part. */
    static constexpr size_t C_ShortValueSize = 13;
    /** A value with the DNS server part. */
    static constexpr size_t C_FullValueSize = 17;

    /** "Get" puts the 17-byte configuration into the message. "Set" and "Upload" apply a changed configuration (an unchanged one only prints
        "Network Configurations are the same!") and leave the message's value as it was sent;
        a value of fewer than 13 bytes, or with a DNS part cut short, is refused
        (SYS_MSG_REFUSED) without any change. Other commands leave message and keys as they
        are. */
    void process(std::unique_ptr<Msg>& msg) override;

private:
    void write(std::unique_ptr<Msg>& msg);
};
