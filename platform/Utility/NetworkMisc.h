#pragma once
// What the daemon knows about and does to the device's Ethernet interface: link state, MAC
// address, IPv4 address and netmask (kernel interface requests), default gateway and first
// name server (read from system files), a static set-up and the DHCP client (the device's own
// shell commands, whose exit status is not looked at; their results are read back from files
// under "./tmp/").
//
// Callers pass "eth0", or "eth0:avahi" for the link-local alias used when DHCP fails.
// Calls of the same operation must not overlap: the gateway query uses one fixed temporary
// file and the DHCP operations share the client's pid and output files.
#include <string>

class NetworkMisc
{
public:
    NetworkMisc() = default;
    ~NetworkMisc() = default;

    /** True when the interface's flags have both IFF_UP and IFF_RUNNING set. */
    static bool check_link_status(const std::string& if_name);
    /** The hardware address as six upper-case hex pairs joined by "-" (00-1A-2B-3C-4D-5E);
        all zeros for an interface the kernel does not know; empty when no socket. */
    static std::string get_hw_addr(const std::string& if_name);
    /** The IPv4 address in dotted decimal; "0.0.0.0" for an unknown interface; empty when no
        socket. */
    static std::string get_ip_addr(const std::string& if_name);
    /** The netmask, as get_ip_addr. */
    static std::string get_netmask(const std::string& if_name);
    /** The default gateway from the routing table ("0.0.0.0" when there is none); the
        interface name plays no part. */
    static std::string get_gateway_addr(const std::string& if_name);
    /** The first name server of "/etc/resolv.conf"; "0.0.0.0" when there is none. */
    static std::string get_dns_address();
    /** Stops the DHCP client and configures the interface statically. False, with nothing
        run, when the address, mask, gateway or name server text holds anything but digits
        and dots, or the interface name is not a plain interface name. */
    static bool static_ip_config(const std::string& if_name, const std::string& ip_addr,
                                 const std::string& netmask, const std::string& gateway,
                                 const std::string& dns);
    /** (Re)starts the DHCP client on the interface. True when the interface has NO address
        afterwards (then a default route over "eth0" is added), false when the DHCP address is
        in place. */
    static bool bound_dhcp_client(const std::string& if_name);
    /** Asks a running DHCP client to renew its lease; true when a client was signalled. */
    static bool renew_dhcp_lease();
    /** The lease time in seconds the DHCP client reported, -1 when there is none; a lease
        beyond the signed 32-bit range (an infinite lease) reads as 2147483647. */
    static int get_dhcp_leasetime();

    /** True for a name that may stand in a command line as an interface: 1 to 15 letters,
        digits, '.', '_', '-' or ':', not beginning with '-'. */
    static bool is_valid_interface_name(const std::string& if_name);
};
