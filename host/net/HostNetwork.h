#pragma once
// The device's network as the simulated board keeps it. The device's interface "eth0" stands
// for the host interface named by DRAVIK_NET_IF (default "lo"): its link state and, until the
// device's own commands set one, its address come from there. Addresses, routes and the DHCP
// lease that the device's commands set are kept in files under $DRAVIK_ROOT/sim/net/, so that
// the daemon reads back what it set and the host's network is never changed.
#include "board/XNetInterface.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dravik::host
{
/** An interface (or alias) as the device's commands configured it. */
struct SimInterface
{
    std::string address = "0.0.0.0";
    std::string netmask = "0.0.0.0";
    bool up = true;
    /** A cable in the socket; tests take it out to see a link that is up without carrier. */
    bool carrier = true;
};

struct SimDefaultRoute
{
    /** Empty for a route over the device alone ("route add default eth0"). */
    std::string gateway;
    std::string device = "eth0";
};

/** What a simulated DHCP server hands out; without one, no server answers. */
struct SimDhcpLease
{
    std::string address;
    std::string netmask = "255.255.255.0";
    std::string router;
    std::string dns;
    std::string server;
    /** Seconds; 4294967295 is an infinite lease. */
    int64_t leaseSeconds = 86400;
};

class HostNetwork
{
public:
    /** The device's own interface name. */
    static constexpr const char* C_DeviceInterface = "eth0";
    /** Broadcasts of the simulated board stay on loopback. */
    static constexpr const char* C_Broadcast = "127.255.255.255";

    /** "eth0" or one of its aliases ("eth0:avahi"). */
    static bool isDeviceInterface(const std::string& name);
    /** The host interface that stands in for "eth0": DRAVIK_NET_IF, or "lo". */
    static std::string hostInterfaceName();
    /** The MAC address of "eth0": DRAVIK_MAC ("02:11:22:33:44:55" or with "-"), else one
        derived from DRAVIK_ROOT; always locally administered when derived, never all zeros. */
    static std::array<uint8_t, 6> macAddress();
    /** The link-local address the device's zeroconf service gives "eth0:avahi" when DHCP
        fails, derived from the MAC address. */
    static std::string linkLocalAddress();

    /** The configured state of an interface, if the device's commands set one. */
    static std::optional<SimInterface> readInterface(const std::string& name);
    static bool writeInterface(const std::string& name, const SimInterface& state);
    static void removeInterface(const std::string& name);
    /** The names of the configured interfaces, "eth0" first. */
    static std::vector<std::string> configuredInterfaces();

    /** The address and netmask that "eth0" (or an alias) shows now: the configured ones, else
        for "eth0" those of the host interface; nothing for an alias that is not configured. */
    static std::optional<SimInterface> effectiveInterface(const std::string& name);

    static std::optional<SimDefaultRoute> readDefaultRoute();
    static bool writeDefaultRoute(const std::optional<SimDefaultRoute>& route);

    static std::optional<SimDhcpLease> dhcpServer();
    /** Sets up (or, with nothing, takes away) the DHCP server the device's client finds. */
    static bool setDhcpServer(const std::optional<SimDhcpLease>& lease);

    /** Forgets every address and route, as a reboot does. */
    static void resetVolatileState();

    /** $DRAVIK_ROOT/sim/net, empty when DRAVIK_ROOT is not set. */
    static std::string stateFolder();
};

/** Answers the interface requests of the device code for "eth0" and its aliases from the
    simulated state; any other name is an interface the device does not have. */
class HostInterfaceAnswerer : public dravik::net::InterfaceAnswerer
{
public:
    int request(unsigned long request, struct ifreq& ifr) override;
};

/** True for a dotted-quad IPv4 address. */
bool isIpv4Address(const std::string& text);
/** The dotted quad of a prefix length (24 gives 255.255.255.0); empty outside 0 to 32. */
std::string netmaskFromPrefix(int prefix);
/** The prefix length of a netmask, -1 when it is not one. */
int prefixFromNetmask(const std::string& netmask);
/** address AND netmask, as dotted quad. */
std::string networkOf(const std::string& address, const std::string& netmask);
} // namespace dravik::host
