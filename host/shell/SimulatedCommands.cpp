// The device's system commands as the simulated board answers them: what they print, the files
// they write and their exit status, with their effect kept in the simulated board's state and
// never on the host.
#include "net/HostNetwork.h"
#include "rtc/HostClock.h"
#include "shell/ShellContext.h"
#include "shell/SimProcesses.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace dravik::host
{
namespace
{
const char* const C_DhcpClientVersion = "v1.36.1";
// flashcpCommand erases in whole units of this size, so it also decides how many bytes behind the
// end of an image are lost.
constexpr size_t C_FlashEraseBlock = 65536;

// Takes the text only when all of it is a decimal number that fits: "12" passes, "12a" and "" do
// not. errno is cleared first because strtoll sets it on overflow but does not reset it on
// success.
bool isNumber(const std::string& text, long long& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(text.c_str(), &end, 10);
    return errno == 0 && end != nullptr && *end == 0;
}

bool appendToFile(const std::string& path, const std::string& text)
{
    // A simulated client may have been started without an output file; its messages are then
    // dropped.
    if (path.empty())
        return false;
    std::ofstream file(path, std::ios::app | std::ios::binary);
    file << text;
    return file.good();
}

bool writeFile(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::trunc | std::ios::binary);
    file << text;
    return file.good();
}

std::string classfulNetmask(const std::string& address)
{
    const int first = std::atoi(address.c_str());
    if (first < 128)
        return "255.0.0.0";
    if (first < 192)
        return "255.255.0.0";
    return "255.255.255.0";
}

std::string macText(char separator)
{
    const auto mac = HostNetwork::macAddress();
    // Six pairs of digits and five separators are 17 characters, plus the closing zero.
    char text[18];
    std::snprintf(text, sizeof text, "%02X%c%02X%c%02X%c%02X%c%02X%c%02X", mac[0], separator, mac[1], separator, mac[2],
                  separator, mac[3], separator, mac[4], separator, mac[5]);
    return text;
}

bool inSubnet(const std::string& address, const SimInterface& state)
{
    return state.address != "0.0.0.0" && networkOf(address, state.netmask) == networkOf(state.address, state.netmask);
}

/** The interface whose subnet holds the address, empty when none does. */
std::string interfaceReaching(const std::string& address)
{
    // The board's own interface is looked at even when nothing has been configured for it yet; it
    // goes in front because the first match wins.
    std::vector<std::string> names = HostNetwork::configuredInterfaces();
    if (std::find(names.begin(), names.end(), HostNetwork::C_DeviceInterface) == names.end())
        names.insert(names.begin(), HostNetwork::C_DeviceInterface);
    // Aliases are searched as well, but the answer is the name before the colon: a match on
    // eth0:avahi returns eth0, as routes are kept under the base device.
    for (const auto& name : names)
        if (auto state = HostNetwork::effectiveInterface(name); state && state->up && inSubnet(address, *state))
            return name.substr(0, name.find(':'));
    return {};
}

/** The kernel drops the routes through an interface whose address goes. */
void dropRoutesOf(const std::string& name)
{
    // Routes are stored under the base name, so the change of an alias leaves them alone.
    if (name.find(':') != std::string::npos)
        return;
    if (auto route = HostNetwork::readDefaultRoute(); route && route->device == name)
        HostNetwork::writeDefaultRoute(std::nullopt);
}

void configureAddress(const std::string& name, const std::string& address, const std::string& netmask)
{
    SimInterface state = HostNetwork::effectiveInterface(name).value_or(SimInterface());
    const bool changed = state.address != address || state.netmask != netmask;
    state.address = address;
    state.netmask = netmask;
    state.up = true;
    if (changed)
        dropRoutesOf(name);
    HostNetwork::writeInterface(name, state);
}

// Turns "15", "TERM", "term" or "SIGTERM" into the same number. Unknown names and numbers outside
// 0 to 64 give -1; 0 is valid and later only asks whether the process exists.
int signalNumber(std::string name)
{
    long long number;
    if (isNumber(name, number))
        return number >= 0 && number < 65 ? static_cast<int>(number) : -1;
    for (auto& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name.compare(0, 3, "SIG") == 0)
        name = name.substr(3);
    static const std::map<std::string, int> names{{"HUP", SIGHUP},   {"INT", SIGINT},   {"QUIT", SIGQUIT},
                                                  {"KILL", SIGKILL}, {"USR1", SIGUSR1}, {"USR2", SIGUSR2},
                                                  {"TERM", SIGTERM}, {"CONT", SIGCONT}, {"STOP", SIGSTOP},
                                                  {"ALRM", SIGALRM}, {"PIPE", SIGPIPE}, {"CHLD", SIGCHLD}};
    auto it = names.find(name);
    return it == names.end() ? -1 : it->second;
}

// ---- echo ------------------------------------------------------------------------------

int echoCommand(SimulatedCall& call)
{
    size_t first = 1;
    bool newline = true;
    // Only a first argument of exactly -n is an option; later ones, and other options such as -e,
    // are printed as text.
    if (call.args.size() > 1 && call.args[1] == "-n")
    {
        newline = false;
        first = 2;
    }
    for (size_t i = first; i < call.args.size(); ++i)
    {
        if (i > first)
            call.out += ' ';
        call.out += call.args[i];
    }
    if (newline)
        call.out += '\n';
    return 0;
}

// ---- ifconfig --------------------------------------------------------------------------

void showInterface(SimulatedCall& call, const std::string& name, const SimInterface& state)
{
    char head[64];
    std::snprintf(head, sizeof head, "%-10s", name.c_str());
    call.out += std::string(head) + "Link encap:Ethernet  HWaddr " + macText(':') + "  \n";
    if (state.address != "0.0.0.0")
        call.out += "          inet addr:" + state.address + "  Bcast:" + HostNetwork::C_Broadcast +
                    "  Mask:" + state.netmask + "\n";
    // RUNNING needs both: the interface set up and a carrier on the line. An interface that is up
    // with the cable out shows UP without it.
    std::string flags = state.up ? "UP BROADCAST " : "BROADCAST ";
    if (state.up && state.carrier)
        flags += "RUNNING ";
    call.out += "          " + flags + "MULTICAST  MTU:1500  Metric:1\n\n";
}

// Without a name it lists the interfaces, with a name alone it shows that one, and with more words
// it configures. Address and mask go through configureAddress; up and down are applied afterwards.
int ifconfigCommand(SimulatedCall& call)
{
    const auto& args = call.args;
    if (args.size() == 1 || (args.size() == 2 && args[1] == "-a"))
    {
        std::vector<std::string> names = HostNetwork::configuredInterfaces();
        if (std::find(names.begin(), names.end(), HostNetwork::C_DeviceInterface) == names.end())
            names.insert(names.begin(), HostNetwork::C_DeviceInterface);
        for (const auto& name : names)
            if (auto state = HostNetwork::effectiveInterface(name))
                showInterface(call, name, *state);
        return 0;
    }
    const std::string name = args[1];
    if (!HostNetwork::isDeviceInterface(name))
    {
        call.err += "ifconfig: SIOCGIFFLAGS: No such device\n";
        return 1;
    }
    if (args.size() == 2)
    {
        auto state = HostNetwork::effectiveInterface(name);
        if (!state)
        {
            call.err += "ifconfig: " + name + ": error fetching interface information: Device not found\n";
            return 1;
        }
        showInterface(call, name, *state);
        return 0;
    }

    std::string address;
    std::string netmask;
    // -1 means that neither up nor down was given and the state is left as the address step makes
    // it.
    int up = -1;
    // The words are all read before anything is written, so a bad one in the middle leaves the
    // interface as it was.
    for (size_t i = 2; i < args.size(); ++i)
    {
        const std::string& word = args[i];
        if (word == "up")
            up = 1;
        else if (word == "down")
            up = 0;
        else if (word == "netmask" || word == "broadcast")
        {
            if (i + 1 >= args.size() || !isIpv4Address(args[i + 1]))
            {
                call.err += "ifconfig: bad address '" + (i + 1 < args.size() ? args[i + 1] : std::string()) + "'\n";
                return 1;
            }
            // A broadcast address must be well formed but is not kept: showInterface prints the
            // fixed HostNetwork::C_Broadcast.
            if (word == "netmask")
                netmask = args[i + 1];
            ++i;
        }
        else if (address.empty() && isIpv4Address(word))
            address = word;
        else
        {
            call.err += "ifconfig: bad address '" + word + "'\n";
            return 1;
        }
    }
    // A mask can be a well-formed address and still not be usable as a mask; prefixFromNetmask
    // tells that with a negative result.
    if (!netmask.empty() && prefixFromNetmask(netmask) < 0)
    {
        call.err += "ifconfig: SIOCSIFNETMASK: Invalid argument\n";
        return 1;
    }
    auto current = HostNetwork::effectiveInterface(name);
    if (!address.empty())
    {
        if (netmask.empty())
            netmask = classfulNetmask(address);
        configureAddress(name, address, netmask);
    }
    else if (!netmask.empty())
    {
        // A mask alone is joined to the address the interface already has, so there must be an
        // existing state to take it from.
        if (!current)
        {
            call.err += "ifconfig: SIOCSIFNETMASK: Cannot assign requested address\n";
            return 1;
        }
        configureAddress(name, current->address, netmask);
    }
    if (up != -1)
    {
        SimInterface state = HostNetwork::effectiveInterface(name).value_or(SimInterface());
        state.up = up == 1;
        if (!state.up)
            dropRoutesOf(name);
        HostNetwork::writeInterface(name, state);
    }
    return 0;
}

// ---- route -----------------------------------------------------------------------------

/** Adds the default route as the kernel would; empty, or the kernel's reason for refusing. */
std::string addDefaultRoute(const std::string& gateway, std::string device)
{
    if (!gateway.empty())
    {
        const std::string reaching = interfaceReaching(gateway);
        if (reaching.empty() || (!device.empty() && device.substr(0, device.find(':')) != reaching))
            return "Network is unreachable";
        device = reaching;
    }
    else if (device.empty() || !HostNetwork::isDeviceInterface(device))
        return "No such device";
    // There is room for one default route and it is not replaced silently: the caller has to
    // delete the old one first.
    if (HostNetwork::readDefaultRoute())
        return "File exists";
    HostNetwork::writeDefaultRoute(SimDefaultRoute{gateway, device.substr(0, device.find(':'))});
    return {};
}

void routeTable(SimulatedCall& call)
{
    call.out += "Kernel IP routing table\n";
    call.out += "Destination     Gateway         Genmask         Flags Metric Ref    Use Iface\n";
    char row[128];
    if (auto route = HostNetwork::readDefaultRoute())
    {
        std::snprintf(row, sizeof row, "%-15s %-15s %-15s %-5s %-6d %-6d %3d %s\n", "0.0.0.0",
                      route->gateway.empty() ? "0.0.0.0" : route->gateway.c_str(), "0.0.0.0",
                      route->gateway.empty() ? "U" : "UG", 0, 0, 0, route->device.c_str());
        call.out += row;
    }
    // Each interface that is up and has an address stands for a route to its own subnet. These
    // rows are derived here and stored nowhere, so they follow every change of address.
    for (const auto& name : HostNetwork::configuredInterfaces())
        if (auto state = HostNetwork::effectiveInterface(name); state && state->up && state->address != "0.0.0.0")
        {
            std::snprintf(row, sizeof row, "%-15s %-15s %-15s %-5s %-6d %-6d %3d %s\n",
                          networkOf(state->address, state->netmask).c_str(), "0.0.0.0", state->netmask.c_str(), "U",
                          0, 0, 0, name.substr(0, name.find(':')).c_str());
            call.out += row;
        }
}

int routeCommand(SimulatedCall& call)
{
    const auto& args = call.args;
    // The options change nothing: addresses are printed as numbers in either case.
    if (args.size() == 1 || (args.size() == 2 && (args[1] == "-n" || args[1] == "-e")))
    {
        routeTable(call);
        return 0;
    }
    if (args.size() >= 3 && args[1] == "add" && args[2] == "default")
    {
        std::string gateway;
        std::string device;
        for (size_t i = 3; i < args.size(); ++i)
        {
            if ((args[i] == "gw" || args[i] == "dev") && i + 1 < args.size())
            {
                (args[i] == "gw" ? gateway : device) = args[i + 1];
                ++i;
            }
            else if (args[i] == "metric" && i + 1 < args.size())
                ++i;
            else if (i == args.size() - 1)
                device = args[i]; // the last word names the device
            else
            {
                call.err += "route: invalid argument '" + args[i] + "'\n";
                return 1;
            }
        }
        // Host names are not looked up; a gateway has to be a numeric address.
        if (!gateway.empty() && !isIpv4Address(gateway))
        {
            call.err += "route: resolving " + gateway + "\n";
            return 1;
        }
        const std::string refused = addDefaultRoute(gateway, device);
        if (refused.empty())
            return 0;
        call.err += "route: SIOCADDRT: " + refused + "\n";
        return 1;
    }
    if (args.size() >= 3 && args[1] == "del" && args[2] == "default")
    {
        // Words after "default" are not looked at, as there is only one default route to delete.
        if (!HostNetwork::readDefaultRoute())
        {
            call.err += "route: SIOCDELRT: No such process\n";
            return 1;
        }
        HostNetwork::writeDefaultRoute(std::nullopt);
        return 0;
    }
    call.err += "route: this form is not available on the simulated board\n";
    return 1;
}

// ---- ip --------------------------------------------------------------------------------

void ipRouteList(SimulatedCall& call)
{
    if (auto route = HostNetwork::readDefaultRoute())
    {
        // Without a gateway the destination is reached directly, which ip words as "scope link".
        // The blank before the line end belongs to the printed text, and programs that parse these
        // lines may count on it.
        if (route->gateway.empty())
            call.out += "default dev " + route->device + " scope link \n";
        else
            call.out += "default via " + route->gateway + " dev " + route->device + " \n";
    }
    std::vector<std::string> names = HostNetwork::configuredInterfaces();
    if (std::find(names.begin(), names.end(), HostNetwork::C_DeviceInterface) == names.end())
        names.insert(names.begin(), HostNetwork::C_DeviceInterface);
    for (const auto& name : names)
        if (auto state = HostNetwork::effectiveInterface(name); state && state->up && state->address != "0.0.0.0")
            call.out += networkOf(state->address, state->netmask) + "/" +
                        std::to_string(prefixFromNetmask(state->netmask)) + " dev " +
                        name.substr(0, name.find(':')) + " scope link  src " + state->address + " \n";
}

// Serves "ip addr" and "ip link" alike. The head describes eth0 once, and aliases follow as
// further inet lines that carry their full name as the label. Unlike the route list, addresses of
// an interface that is down are shown as well.
void ipAddrList(SimulatedCall& call)
{
    const auto eth0 = HostNetwork::effectiveInterface(HostNetwork::C_DeviceInterface).value_or(SimInterface());
    std::string flags = eth0.up ? "BROADCAST,MULTICAST,UP" : "BROADCAST,MULTICAST";
    if (eth0.up && eth0.carrier)
        flags += ",LOWER_UP";
    call.out += "2: eth0: <" + flags + "> mtu 1500 qdisc pfifo_fast qlen 1000\n";
    // macText gives capital letters, as ifconfig shows them; ip prints the same address in small
    // ones.
    call.out += "    link/ether " + [] {
        std::string t = macText(':');
        for (auto& c : t)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return t;
    }() + " brd ff:ff:ff:ff:ff:ff\n";
    std::vector<std::string> names = HostNetwork::configuredInterfaces();
    if (std::find(names.begin(), names.end(), HostNetwork::C_DeviceInterface) == names.end())
        names.insert(names.begin(), HostNetwork::C_DeviceInterface);
    for (const auto& name : names)
        if (auto state = HostNetwork::effectiveInterface(name); state && state->address != "0.0.0.0")
            call.out += "    inet " + state->address + "/" + std::to_string(prefixFromNetmask(state->netmask)) +
                        " brd " + HostNetwork::C_Broadcast + " scope global " + name + "\n";
}

// Picks the object and then the verb. A form that no branch handles falls through to the refusal
// at the end, so a new form must return by itself.
int ipCommand(SimulatedCall& call)
{
    const auto& args = call.args;
    if (args.size() < 2)
    {
        call.err += "Usage: ip [OPTIONS] address|route|link COMMAND\n";
        return 1;
    }
    const std::string object = args[1];
    const std::string verb = args.size() > 2 ? args[2] : "show";
    // Objects may be shortened from the end, so "ip r", "ip ro" and "ip route" are the same. The
    // three objects start with different letters, so the order of the branches does not matter.
    // Verbs are compared in full.
    auto startsWith = [](const std::string& word, const char* full) {
        return !word.empty() && std::string(full).compare(0, word.size(), word) == 0;
    };
    if (startsWith(object, "route"))
    {
        if (verb == "show" || verb == "list" || verb == "ls")
        {
            ipRouteList(call);
            return 0;
        }
        if ((verb == "add" || verb == "del" || verb == "delete") && args.size() > 3 && args[3] == "default")
        {
            if (verb != "add")
            {
                if (!HostNetwork::readDefaultRoute())
                {
                    call.err += "ip: RTNETLINK answers: No such process\n";
                    // Status 2 reports a refusal by the kernel, as against 1 for bad arguments.
                    return 2;
                }
                HostNetwork::writeDefaultRoute(std::nullopt);
                return 0;
            }
            std::string gateway;
            std::string device;
            // The words after "default" are taken in pairs; a pair with another name, such as a
            // metric, is passed over without a message.
            for (size_t i = 4; i + 1 < args.size(); i += 2)
            {
                if (args[i] == "via")
                    gateway = args[i + 1];
                else if (args[i] == "dev")
                    device = args[i + 1];
            }
            if (!gateway.empty() && !isIpv4Address(gateway))
            {
                call.err += "ip: an inet address is expected rather than \"" + gateway + "\"\n";
                return 1;
            }
            const std::string refused = addDefaultRoute(gateway, device);
            if (refused.empty())
                return 0;
            call.err += "ip: RTNETLINK answers: " + refused + "\n";
            return 2;
        }
    }
    else if (startsWith(object, "address"))
    {
        if (verb == "show" || verb == "list" || verb == "ls")
        {
            ipAddrList(call);
            return 0;
        }
        std::string device;
        std::string label;
        // Goes on word by word and not in pairs, because "dev" does not stand at a fixed place: it
        // is the first word here for flush, but follows the address for add and del.
        for (size_t i = 3; i + 1 < args.size(); ++i)
        {
            if (args[i] == "dev")
                device = args[i + 1];
            else if (args[i] == "label")
                label = args[i + 1];
        }
        if (!HostNetwork::isDeviceInterface(device))
        {
            call.err += "ip: can't find device '" + device + "'\n";
            return 1;
        }
        // A label such as eth0:avahi selects the alias entry; without one the address belongs to
        // the device itself.
        const std::string name = label.empty() ? device : label;
        if (verb == "flush")
        {
            // Aliases are removed altogether, while the device keeps its entry with 0.0.0.0.
            // Clearing its address that way also drops the default route through it, and the
            // interface is left up.
            for (const auto& configured : HostNetwork::configuredInterfaces())
                if (configured.substr(0, configured.find(':')) == device && configured != device)
                    HostNetwork::removeInterface(configured);
            configureAddress(device, "0.0.0.0", "0.0.0.0");
            return 0;
        }
        if ((verb == "add" || verb == "del") && args.size() > 3)
        {
            const std::string& prefixed = args[3];
            const size_t slash = prefixed.find('/');
            const std::string address = prefixed.substr(0, slash);
            const int prefix = slash == std::string::npos ? 32 : std::atoi(prefixed.c_str() + slash + 1);
            if (!isIpv4Address(address) || netmaskFromPrefix(prefix).empty())
            {
                call.err += "ip: an inet prefix is expected rather than \"" + prefixed + "\"\n";
                return 1;
            }
            if (verb == "add")
                configureAddress(name, address, netmaskFromPrefix(prefix));
            else if (name == device)
                configureAddress(device, "0.0.0.0", "0.0.0.0");
            else
                HostNetwork::removeInterface(name);
            return 0;
        }
    }
    else if (startsWith(object, "link"))
    {
        if (verb == "show" || verb == "list")
        {
            ipAddrList(call);
            return 0;
        }
        if (verb == "set" && args.size() > 4)
        {
            if (!HostNetwork::isDeviceInterface(args[3]))
            {
                call.err += "ip: can't find device '" + args[3] + "'\n";
                return 1;
            }
            // The address is kept while the interface goes down and up, but the default route
            // through it is dropped on the way down and does not come back by itself.
            SimInterface state = HostNetwork::effectiveInterface(args[3]).value_or(SimInterface());
            if (args[4] == "up" || args[4] == "down")
            {
                state.up = args[4] == "up";
                if (!state.up)
                    dropRoutesOf(args[3]);
                HostNetwork::writeInterface(args[3], state);
                return 0;
            }
        }
    }
    call.err += "ip: this form is not available on the simulated board\n";
    return 1;
}

// ---- udhcpc ----------------------------------------------------------------------------

void writeResolver(const ShellContext& context, const std::string& dns)
{
    // The file is rewritten as a whole, so name servers from an earlier lease disappear; a lease
    // without one leaves it empty. The directory is created first, and an error because it already
    // exists is of no interest.
    if (auto path = context.hostPath("/etc/resolv.conf"))
    {
        ::mkdir((context.root + "/etc").c_str(), 0755);
        writeFile(*path, dns.empty() ? std::string() : "nameserver " + dns + "\n");
    }
}

std::string leaseLine(const SimDhcpLease& lease)
{
    return "udhcpc: lease of " + lease.address + " obtained from " + lease.server + ", lease time " +
           std::to_string(lease.leaseSeconds) + "\n";
}

/** What the client's default script does with a lease. */
void applyLease(const ShellContext& context, const std::string& name, const SimDhcpLease& lease)
{
    configureAddress(name, lease.address, lease.netmask);
    // The zeroconf alias gives way to the DHCP address.
    HostNetwork::removeInterface(name + ":avahi");
    // The old default route is cleared first, so that a lease without a router leaves none behind.
    // The new one is written directly, without the checks of addDefaultRoute, since the server
    // named it.
    HostNetwork::writeDefaultRoute(std::nullopt);
    if (!lease.router.empty())
        HostNetwork::writeDefaultRoute(SimDefaultRoute{lease.router, name});
    writeResolver(context, lease.dns);
}

/** What the client's default script does without a lease, and the device's zeroconf service
    with the link-local alias. */
void deconfigure(const std::string& name)
{
    // Clearing the address leaves the interface up. The default route is then removed whichever
    // device it names, because configureAddress drops it only for this one.
    configureAddress(name, "0.0.0.0", "0.0.0.0");
    HostNetwork::writeDefaultRoute(std::nullopt);
    SimInterface alias;
    alias.address = HostNetwork::linkLocalAddress();
    alias.netmask = "255.255.0.0";
    HostNetwork::writeInterface(name + ":avahi", alias);
}

void writePidFile(SimulatedCall& call, const std::string& pidFile, int pid)
{
    // Without -p no file is wanted. Otherwise the name is a path on the device and is translated
    // before writing.
    if (pidFile.empty())
        return;
    if (auto path = call.context.hostPath(pidFile))
        writeFile(*path, std::to_string(pid) + "\n");
}

// Plays the whole exchange at once, without waiting. With a lease it sets up the network; without
// one it takes the address away. Unless it is told to quit or gives up, it then enters itself in
// the process table, where later signals find it.
int udhcpcCommand(SimulatedCall& call)
{
    std::string name = HostNetwork::C_DeviceInterface;
    std::string pidFile;
    bool background = false;
    bool failWithoutLease = false;
    bool quit = false;
    const auto& args = call.args;
    // Options without an effect here are still recognised, and those with a value skip it, so that
    // the value is not taken for an option. An unknown option ends the command before anything
    // changes.
    for (size_t i = 1; i < args.size(); ++i)
    {
        const std::string& a = args[i];
        if ((a == "-i" || a == "-p") && i + 1 < args.size())
            (a == "-i" ? name : pidFile) = args[++i];
        else if (a == "-b")
            background = true;
        else if (a == "-n")
            failWithoutLease = true;
        else if (a == "-q")
            quit = true;
        else if ((a == "-s" || a == "-t" || a == "-T" || a == "-A" || a == "-O" || a == "-x" || a == "-V" ||
                  a == "-H" || a == "-h" || a == "-F" || a == "-r") &&
                 i + 1 < args.size())
            ++i;
        else if (a == "-f" || a == "-S" || a == "-R" || a == "-o" || a == "-C")
            continue;
        else
        {
            call.err += "udhcpc: invalid option -- '" + a + "'\n";
            return 1;
        }
    }
    // Only the board's interface itself can ask for a lease, not an alias of it.
    if (name != HostNetwork::C_DeviceInterface)
    {
        call.err += "udhcpc: ioctl 0x8933 failed: No such device\n";
        return 1;
    }
    call.out += std::string("udhcpc: started, ") + C_DhcpClientVersion + "\n";
    const auto lease = HostNetwork::dhcpServer();
    if (lease)
    {
        call.out += "udhcpc: broadcasting discover\n";
        call.out += "udhcpc: broadcasting select for " + lease->address + ", server " + lease->server + "\n";
        call.out += leaseLine(*lease);
        applyLease(call.context, name, *lease);
        // With -q the lease stays in force but no client remains: no table entry and no pid file.
        if (quit)
            return 0;
    }
    else
    {
        for (int attempt = 0; attempt < 3; ++attempt)
            call.out += "udhcpc: broadcasting discover\n";
        deconfigure(name);
        if (!background)
        {
            // Without -b the board's client would go on trying in the foreground; here it gives
            // up as with -n rather than hold the caller for ever.
            (void)failWithoutLease;
            call.out += "udhcpc: no lease, failing\n";
            return 1;
        }
        // The client stays in the table without a lease; SIGUSR1 makes it ask the server again.
        call.out += "udhcpc: no lease, forking to background\n";
    }
    // The detail joins the interface and the file that takes the client's output, for example
    // "eth0|" and a path. signalDhcpClient splits it again, so both places must keep the same
    // form.
    const int pid = SimProcesses::addSimulated("udhcpc", name + "|" + call.stdoutPath);
    writePidFile(call, pidFile, pid);
    return 0;
}

/** A signal to the simulated DHCP client. */
void signalDhcpClient(const SimProcess& process, int signal)
{
    // The first bar separates, since an interface name has none; any further bar belongs to the
    // output path.
    const size_t bar = process.detail.find('|');
    const std::string name = process.detail.substr(0, bar);
    const std::string output = bar == std::string::npos ? std::string() : process.detail.substr(bar + 1);
    // SIGUSR1 asks for a renewal. The client has no loop of its own, so each signal is carried out
    // here at once and its messages are added to the output file. Without a server the address
    // stays as it is.
    if (signal == SIGUSR1)
    {
        if (auto lease = HostNetwork::dhcpServer())
        {
            appendToFile(output, "udhcpc: sending renew to server " + lease->server + "\n" + leaseLine(*lease));
            // Renewing does not touch the resolver when nothing changed; the context is not needed.
            configureAddress(name, lease->address, lease->netmask);
        }
        else
            appendToFile(output, "udhcpc: broadcasting discover\n");
    }
    else if (signal == SIGUSR2)
    {
        const auto state = HostNetwork::effectiveInterface(name);
        const auto lease = HostNetwork::dhcpServer();
        // A release is reported only when there is an address to give back and a server to receive
        // it.
        if (state && state->address != "0.0.0.0" && lease)
            appendToFile(output, "udhcpc: unicasting a release of " + state->address + " to " + lease->server + "\n");
        // After SIGUSR2 the address and the default route are gone but the entry stays, so a later
        // SIGUSR1 can fetch a lease again.
        appendToFile(output, "udhcpc: entering released state\n");
        configureAddress(name, "0.0.0.0", "0.0.0.0");
        HostNetwork::writeDefaultRoute(std::nullopt);
    }
    else if (signal == SIGTERM || signal == SIGKILL || signal == SIGINT || signal == SIGHUP || signal == SIGQUIT)
    {
        // Ending the client removes only its entry; address and route stay. Of these signals only
        // SIGTERM leaves a message.
        if (signal == SIGTERM)
            appendToFile(output, "udhcpc: received SIGTERM\n");
        SimProcesses::remove(process.pid);
    }
}

// ---- ntpd ------------------------------------------------------------------------------

int ntpdCommand(SimulatedCall& call)
{
    std::string pidFile;
    bool quit = false;
    const auto& args = call.args;
    for (size_t i = 1; i < args.size(); ++i)
    {
        const std::string& a = args[i];
        // Of the options with a value only the pid file is used; the others are skipped together
        // with their value.
        if ((a == "-p" || a == "-I" || a == "-S" || a == "-k") && i + 1 < args.size())
        {
            if (a == "-p")
                pidFile = args[i + 1];
            ++i;
        }
        else if (a == "-q")
            quit = true;
        else if (a == "-g" || a == "-n" || a == "-N" || a == "-w" || a == "-l" || a == "-d" || a == "-x")
            continue;
        else
        {
            call.err += "ntpd: invalid option -- '" + a + "'\n";
            return 1;
        }
    }
    // -g: the first correction may be of any size; the simulated peers tell the host's time.
    HostClock::synchroniseSystemTime();
    // The clock has been set by now, so -q means one correction and no daemon in the table.
    if (quit)
        return 0;
    // Nothing has to be remembered for this daemon: deliverSignal handles it by its name and the
    // signal alone.
    const int pid = SimProcesses::addSimulated("ntpd", std::string());
    writePidFile(call, pidFile, pid);
    return 0;
}

// ---- kill ------------------------------------------------------------------------------

int killCommand(SimulatedCall& call)
{
    // The signal may be given as "-s TERM", "-TERM" or "-15" and is SIGTERM by default. It has to
    // come before the numbers, and "--" may stand between them.
    const auto& args = call.args;
    int signal = SIGTERM;
    size_t i = 1;
    if (i < args.size() && args[i] == "-s" && i + 1 < args.size())
    {
        signal = signalNumber(args[i + 1]);
        if (signal < 0)
        {
            call.err += "kill: bad signal name '" + args[i + 1] + "'\n";
            return 1;
        }
        i += 2;
    }
    else if (i < args.size() && args[i].size() > 1 && args[i][0] == '-' && args[i] != "--")
    {
        signal = signalNumber(args[i].substr(1));
        if (signal < 0)
        {
            call.err += "kill: bad signal name '" + args[i].substr(1) + "'\n";
            return 1;
        }
        ++i;
    }
    if (i < args.size() && args[i] == "--")
        ++i;
    if (i >= args.size())
    {
        call.err += "Usage: kill [-s SIG | -SIG] PID...\n";
        return 1;
    }
    // One bad number does not stop the rest: every process in the list gets its turn, and a single
    // failure is enough for status 1.
    int status = 0;
    for (; i < args.size(); ++i)
    {
        long long pid;
        if (!isNumber(args[i], pid))
        {
            call.err += "kill: invalid number '" + args[i] + "'\n";
            status = 1;
            continue;
        }
        // Zero and negative numbers would mean process groups to the real kill; here they match no
        // process.
        const auto process = pid > 0 ? SimProcesses::find(static_cast<int>(pid)) : std::nullopt;
        if (!process)
        {
            // Only the board's own processes can be reached: nothing of the host.
            call.err += "kill: can't kill pid " + args[i] + ": No such process\n";
            status = 1;
            continue;
        }
        // A real entry can be in the table although its process has ended; deliverSignal finds
        // that out and drops the entry.
        if (!deliverSignal(*process, signal))
        {
            call.err += "kill: can't kill pid " + args[i] + ": No such process\n";
            status = 1;
        }
    }
    return status;
}

// ---- date ------------------------------------------------------------------------------

bool parseDate(const std::string& text, int64_t& when)
{
    // "@" is followed by seconds since 1970, which are used as they are, without a time zone.
    if (!text.empty() && text[0] == '@')
    {
        long long seconds;
        if (!isNumber(text.substr(1), seconds))
            return false;
        when = seconds;
        return true;
    }
    struct tm local{};
    int consumed = 0;
    int year, month, day, hour = 0, minute = 0, second = 0;
    // sscanf is content with a matching beginning, so %n is used to see how far it read.
    // "2024-03-05x" matches the date pattern with three fields, but 10 characters read out of 11
    // make it invalid.
    auto whole = [&](int fields, int wanted) { return fields == wanted && static_cast<size_t>(consumed) == text.size(); };
    consumed = 0;
    bool parsed = false;
    // The forms are tried in turn. "2024-03-05 14:30" gives only five fields here, so the next
    // pattern takes it and reads all 16 characters. A failed attempt keeps the fields it did read,
    // which is why the time fields are set back before a shorter form is tried.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second, &consumed) == 6 &&
        whole(6, 6))
        parsed = true;
    else if ((consumed = 0, second = 0,
              std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d%n", &year, &month, &day, &hour, &minute, &consumed) == 5) &&
             whole(5, 5))
        parsed = true;
    else if ((consumed = 0, hour = minute = second = 0,
              std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &year, &month, &day, &consumed) == 3) &&
             whole(3, 3))
        parsed = true;
    else if ((consumed = 0, second = 0,
              std::sscanf(text.c_str(), "%4d.%2d.%2d-%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second,
                          &consumed) == 6) &&
             whole(6, 6))
        parsed = true;
    else
    {
        consumed = 0;
        second = 0;
        // What is left is a time alone, first with seconds and then without.
        const int fields = std::sscanf(text.c_str(), "%2d:%2d:%2d%n", &hour, &minute, &second, &consumed);
        if ((fields == 3 && static_cast<size_t>(consumed) == text.size()) ||
            (consumed = 0, second = 0, std::sscanf(text.c_str(), "%2d:%2d%n", &hour, &minute, &consumed) == 2 &&
                                           static_cast<size_t>(consumed) == text.size()))
        {
            // The missing day comes from the simulated clock in local time, so "14:30" means today
            // as the board sees it.
            struct tm today{};
            HostClock::toLocal(HostClock::systemNow(), today);
            year = today.tm_year + 1900;
            month = today.tm_mon + 1;
            day = today.tm_mday;
            parsed = true;
        }
    }
    if (!parsed)
        return false;
    // struct tm counts years from 1900 and months from 0: March 2024 is stored as 124 and 2. The
    // conversion can still refuse the result, which then counts as an invalid date.
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    return HostClock::fromLocal(local, when);
}

std::string formatDate(int64_t when, const std::string& format, bool utc)
{
    struct tm broken{};
    const time_t moment = static_cast<time_t>(when);
    // Without TZ in the environment there is no zone to apply, so the time is shown as UTC even
    // without -u.
    const bool asUtc = utc || std::getenv("TZ") == nullptr;
    if (asUtc)
        gmtime_r(&moment, &broken);
    else
        HostClock::toLocal(when, broken);
    std::string result;
    for (size_t i = 0; i < format.size(); ++i)
    {
        // Ordinary characters are copied, and so is a single percent sign at the very end, which
        // has no conversion letter.
        if (format[i] != '%' || i + 1 >= format.size())
        {
            result += format[i];
            continue;
        }
        // Two conversions are answered here. %s prints the given seconds, because strftime would
        // work them out again as if the fields were local time. %Z prints UTC, where the C library
        // may say GMT for a time made by gmtime_r.
        const char conversion = format[++i];
        if (conversion == 's')
            result += std::to_string(when);
        else if (conversion == 'Z' && asUtc)
            result += "UTC";
        else
        {
            char piece[128];
            const char single[3] = {'%', conversion, 0};
            // One conversion is formatted at a time and its length appended, so a conversion that
            // yields nothing adds nothing.
            const size_t n = std::strftime(piece, sizeof piece, single, &broken);
            result.append(piece, n);
        }
    }
    return result;
}

int dateCommand(SimulatedCall& call)
{
    // Options only fill variables here; the clock is touched after the whole command line has been
    // read and the date understood.
    const auto& args = call.args;
    std::string set;
    std::string show;
    std::string format = "%a %b %e %H:%M:%S %Z %Y";
    bool utc = false;
    bool haveSet = false;
    bool haveShow = false;
    for (size_t i = 1; i < args.size(); ++i)
    {
        const std::string& a = args[i];
        if ((a == "-s" || a == "-d") && i + 1 < args.size())
        {
            (a == "-s" ? set : show) = args[++i];
            (a == "-s" ? haveSet : haveShow) = true;
        }
        else if (a.compare(0, 6, "--set=") == 0)
        {
            set = a.substr(6);
            haveSet = true;
        }
        else if (a.compare(0, 7, "--date=") == 0)
        {
            show = a.substr(7);
            haveShow = true;
        }
        else if (a == "-u" || a == "--utc")
            utc = true;
        else if (a == "-R")
            format = "%a, %d %b %Y %H:%M:%S %z";
        else if (!a.empty() && a[0] == '+')
            format = a.substr(1);
        else
        {
            call.err += "date: invalid date '" + a + "'\n";
            return 1;
        }
    }
    int64_t when = HostClock::systemNow();
    if (haveSet || haveShow)
    {
        // When both are given, the date to set wins over the date to show.
        const std::string& text = haveSet ? set : show;
        if (!parseDate(text, when))
        {
            call.err += "date: invalid date '" + text + "'\n";
            return 1;
        }
    }
    // This sets the simulated clock. The new time is printed afterwards like any other, and a
    // refusal prints no date.
    if (haveSet && !HostClock::setSystemTime(when))
    {
        call.err += "date: can't set date: Operation not permitted\n";
        return 1;
    }
    call.out += formatDate(when, format, utc) + "\n";
    return 0;
}

// ---- flashcp ---------------------------------------------------------------------------

bool isMtdDevice(const std::string& path)
{
    // Accepts /dev/mtd0 but neither /dev/mtd nor /dev/mtdblock0. flashcpCommand joins the name to
    // the root without hostPath, so nothing but digits may follow.
    if (path.compare(0, 8, "/dev/mtd") != 0 || path.size() == 8)
        return false;
    return std::all_of(path.begin() + 8, path.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// A flash partition is an ordinary file under the root's dev directory. The command reads it,
// changes the copy in memory as erasing and writing would, and stores the whole of it again.
int flashcpCommand(SimulatedCall& call)
{
    std::vector<std::string> operands;
    bool verbose = false;
    for (size_t i = 1; i < call.args.size(); ++i)
    {
        if (call.args[i] == "-v" || call.args[i] == "--verbose")
            verbose = true;
        else
            operands.push_back(call.args[i]);
    }
    if (operands.size() != 2)
    {
        call.err += "usage: flashcp [ -v | --verbose ] <filename> <device>\n";
        return 1;
    }
    const auto source = call.context.hostPath(operands[0]);
    std::ifstream in;
    if (source)
        in.open(*source, std::ios::binary);
    // One test covers both a path that has no place on the host and a file that cannot be opened.
    if (!in.is_open())
    {
        call.err += "While trying to open " + operands[0] + " for read access: No such file or directory\n";
        return 1;
    }
    const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!isMtdDevice(operands[1]))
    {
        call.err += "While trying to open " + operands[1] + " for read/write access: No such file or directory\n";
        return 1;
    }
    const std::string device = call.context.root + operands[1];
    ::mkdir((call.context.root + "/dev").c_str(), 0755);
    // The present contents are needed because the flash behind the erased blocks has to stay as it
    // is. A partition that was not written before is simply empty.
    std::string flash;
    {
        std::ifstream current(device, std::ios::binary);
        flash.assign((std::istreambuf_iterator<char>(current)), std::istreambuf_iterator<char>());
    }
    // Rounds up to whole blocks: 70000 bytes need 2 blocks, so 131072 bytes are erased. An empty
    // image needs none and changes nothing.
    const size_t blocks = (image.size() + C_FlashEraseBlock - 1) / C_FlashEraseBlock;
    const size_t erased = blocks * C_FlashEraseBlock;
    // The file grows when the image needs more room but is not cut when the image is smaller.
    if (flash.size() < erased)
        flash.resize(erased, '\xFF');
    // Erased flash reads as 0xFF. Filling before copying leaves that value between the end of the
    // image and the end of its last block, instead of remains of the old contents.
    std::fill(flash.begin(), flash.begin() + static_cast<std::ptrdiff_t>(erased), '\xFF');
    std::copy(image.begin(), image.end(), flash.begin());
    if (!writeFile(device, flash))
    {
        call.err += "While writing data to 0x00000000-0x" + std::to_string(image.size()) + " on " + operands[1] +
                    ": Input/output error\n";
        return 1;
    }
    if (verbose)
    {
        // Whole kilobytes, rounded down: 70000 bytes show as 68k. The three lines come out
        // together after the write has succeeded, with no progress in between.
        const std::string kib = std::to_string(image.size() / 1024) + "k";
        call.out += "Erasing blocks: " + std::to_string(blocks) + "/" + std::to_string(blocks) + " (100%)\n";
        call.out += "Writing data: " + kib + "/" + kib + " (100%)\n";
        call.out += "Verifying data: " + kib + "/" + kib + " (100%)\n";
    }
    return 0;
}

// ---- SysReset --------------------------------------------------------------------------

int sysResetCommand(SimulatedCall& call)
{
    // Only leaves a request in the call; nothing is restarted here, and acting on it is left to
    // the caller.
    call.reboot = true;
    return 0;
}
} // namespace

// Sends a signal to a process of the table: through the kernel for a real one, by changing the
// simulated state for the others. False means that the process no longer exists or could not be
// signalled.
bool deliverSignal(const SimProcess& process, int signal)
{
    if (process.real)
    {
        // The start time is compared before the signal goes out, so that a number the host has
        // since given to another program is not hit. An entry that fails either step is removed.
        // One that was killed stays until the next signal finds its process gone.
        if (SimProcesses::stillRuns(process) && ::kill(process.pid, signal) == 0)
            return true;
        SimProcesses::remove(process.pid);
        return false;
    }
    // Signal 0 only asks whether the process exists, and for a simulated one the entry is the
    // answer.
    if (signal == 0)
        return true;
    // The DHCP client gives signals a meaning of its own. Another simulated daemon has no state to
    // change: it ignores the four signals below and ends with any other.
    if (process.name == "udhcpc")
        signalDhcpClient(process, signal);
    else if (signal != SIGUSR1 && signal != SIGUSR2 && signal != SIGCONT && signal != SIGCHLD)
        SimProcesses::remove(process.pid);
    return true;
}

SimulatedCommand findSimulatedCommand(const std::string& name)
{
    // Built on the first call and kept. Names must match exactly, capitals included, as in
    // SysReset; a new command needs its function above and a row here.
    static const std::map<std::string, SimulatedCommand> commands{
        {"echo", &echoCommand},   {"ifconfig", &ifconfigCommand}, {"route", &routeCommand},
        {"ip", &ipCommand},       {"udhcpc", &udhcpcCommand},     {"ntpd", &ntpdCommand},
        {"kill", &killCommand},   {"date", &dateCommand},         {"flashcp", &flashcpCommand},
        {"SysReset", &sysResetCommand}};
    const auto it = commands.find(name);
    // A null result tells the caller that there is no simulated command of this name.
    return it == commands.end() ? nullptr : it->second;
}
} // namespace dravik::host
