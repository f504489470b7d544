#pragma once
// The set-up of the device's Ethernet interface "eth0" from the five network keys of the data
// model: by DHCP, whose results are written back into the keys, or statically from the keys.
// It runs at every start (the board logic's network_init step), after a change of the network
// configuration, after the IP-and-password reset and when the network-status task binds the
// interface again.
//
// The set-up is the board logic's network_init (restart flag, DHCP attempts), defined in
// NetworkSetup.cpp. With DHCP on: up to that many runs of the DHCP client (none for 0 or less,
// which counts as success), each after a refresh of the board watchdog; the addresses then in
// force (of "eth0", or of "eth0:avahi" when every attempt failed) are stored silently and the
// board logic's DHCP-failed flag tells which. With DHCP off the stored addresses are applied.
// The board logic is remembered for the commands and the network-status task.
//
// Only one set-up runs at a time; a call that finds one running does nothing and returns 0.
// The addresses the system reports are stored as it reports them. Every stored address goes
// into a shell command line only as a checked address: a static set-up whose stored address,
// mask or gateway is not a dotted IPv4 address runs no command at all, and neither does one
// whose name server is not digits and dots (an IPv6 name server the system reported included;
// NetworkMisc::static_ip_config). A refused set-up says so on the console and in
// the daemon log instead of the "Static: " line.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class DravikPlatformLogic;

/** Lets one network set-up run at a time: whoever finds one running leaves at once. Taking
    the guard is one atomic step, so two threads can never both find it free. */
class NetworkSetupGuard
{
public:
    /** True, with the guard taken, when no set-up was running. */
    bool try_enter();
    void leave();
    bool is_busy() const;

private:
    /** True while a network set-up runs. */
    std::atomic<bool> bNetworkInit{false};
};

/** Takes the guard when it is free and leaves it however the holder's scope ends. */
class NetworkSetupHold
{
public:
    explicit NetworkSetupHold(NetworkSetupGuard& g) : guard(g), held(g.try_enter()) {}
    ~NetworkSetupHold() { release(); }
    NetworkSetupHold(const NetworkSetupHold&) = delete;
    NetworkSetupHold& operator=(const NetworkSetupHold&) = delete;
    bool holds() const { return held; }
    void release()
    {
        if (held)
            guard.leave();
        held = false;
    }

private:
    NetworkSetupGuard& guard;
    bool held;
};

class NetworkSetup
{
public:
    static constexpr const char* C_Interface = "eth0";
    /** The link-local alias the operating system keeps when DHCP finds no server. */
    static constexpr const char* C_LinkLocalInterface = "eth0:avahi";
    static constexpr const char* C_StatusTaskName = "NetworkStatus";
    static constexpr uint32_t C_StatusTaskIntervalMs = 2000;
    static constexpr const char* C_NoAddress = "0.0.0.0";

    static constexpr const char* C_DhcpKey = "/Sys/Dhcp";
    static constexpr const char* C_IpKey = "/Sys/Ip";
    static constexpr const char* C_GatewayKey = "/Sys/Gateway";
    static constexpr const char* C_SubnetKey = "/Sys/Subnet";
    static constexpr const char* C_DnsKey = "/Sys/DNSIp";
    static constexpr const char* C_ConfigKey = "/Sys/NetworkConfig";

    /** The board logic of the last set-up, or the one set here; before either, the one
        installed in the platform (null when there is none). */
    static DravikPlatformLogic* board_logic();
    static void set_board_logic(DravikPlatformLogic* logic);

    /** The guard of the set-up. */
    static NetworkSetupGuard& guard();

    /** The four bytes of a dotted IPv4 address, first octet first; 0.0.0.0 for anything that
        is not one. */
    static std::vector<unsigned char> address_bytes(const std::string& text);

    /** The network configuration as the design software reads it, always 17 bytes: address,
        gateway, subnet mask (4 bytes each), the DHCP flag (1 or 0) and the DNS server. */
    static std::vector<unsigned char> configuration_value();

    /** Copies the stored address, subnet mask and gateway (and, when asked, the DHCP flag and
        the DNS server) into the own device identity. */
    static void copy_keys_to_identity(bool with_dhcp_flag, bool with_dns);
};
