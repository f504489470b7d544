#include "net/HostNetwork.h"

#include "foundation/XDevicePath.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dravik::host
{
namespace
{
namespace fs = std::filesystem;

using Fields = std::map<std::string, std::string>;

bool readFields(const std::string& path, Fields& fields)
{
    std::ifstream file(path);
    if (!file.is_open())
        return false;
    std::string line;
    while (std::getline(file, line))
    {
        const size_t blank = line.find(' ');
        if (blank == std::string::npos)
            continue;
        fields[line.substr(0, blank)] = line.substr(blank + 1);
    }
    return true;
}

/** Written beside and renamed into place, so that a reader never sees half a file. */
bool writeFields(const std::string& path, const Fields& fields)
{
    std::error_code error;
    fs::create_directories(fs::path(path).parent_path(), error);
    const std::string temporary = path + ".new";
    {
        std::ofstream file(temporary, std::ios::trunc);
        if (!file.is_open())
            return false;
        for (const auto& [key, value] : fields)
            file << key << ' ' << value << '\n';
        if (!file.good())
            return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

std::string interfaceFile(const std::string& name)
{
    const std::string folder = HostNetwork::stateFolder();
    return folder.empty() ? std::string() : folder + "/if-" + name;
}

std::string routeFile()
{
    const std::string folder = HostNetwork::stateFolder();
    return folder.empty() ? std::string() : folder + "/default-route";
}

std::string dhcpFile()
{
    const std::string folder = HostNetwork::stateFolder();
    return folder.empty() ? std::string() : folder + "/dhcp-server";
}

uint64_t fnv1a(const std::string& text)
{
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : text)
    {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

bool parseMac(const std::string& text, std::array<uint8_t, 6>& mac)
{
    if (text.size() != 17)
        return false;
    for (size_t i = 0; i < 6; ++i)
    {
        if (i > 0 && text[i * 3 - 1] != ':' && text[i * 3 - 1] != '-')
            return false;
        const std::string pair = text.substr(i * 3, 2);
        if (!std::isxdigit(static_cast<unsigned char>(pair[0])) || !std::isxdigit(static_cast<unsigned char>(pair[1])))
            return false;
        mac[i] = static_cast<uint8_t>(std::strtoul(pair.c_str(), nullptr, 16));
    }
    for (uint8_t b : mac)
        if (b != 0)
            return true;
    return false;
}

/** Reads one address of a host interface (read-only request). */
std::string hostAddress(const std::string& name, unsigned long request)
{
    const int sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0)
        return "0.0.0.0";
    struct ifreq ifr;
    std::memset(&ifr, 0, sizeof ifr);
    std::strncpy(ifr.ifr_name, name.c_str(), IFNAMSIZ - 1);
    std::string result = "0.0.0.0";
    if (::ioctl(sock, request, &ifr) == 0)
    {
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(&ifr.ifr_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr)
            result = text;
    }
    ::close(sock);
    return result;
}

bool hostFlags(const std::string& name, short& flags)
{
    const int sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0)
        return false;
    struct ifreq ifr;
    std::memset(&ifr, 0, sizeof ifr);
    std::strncpy(ifr.ifr_name, name.c_str(), IFNAMSIZ - 1);
    const bool ok = ::ioctl(sock, SIOCGIFFLAGS, &ifr) == 0;
    ::close(sock);
    flags = ifr.ifr_flags;
    return ok;
}

void putAddress(struct sockaddr& target, const std::string& text)
{
    auto* in = reinterpret_cast<sockaddr_in*>(&target);
    in->sin_family = AF_INET;
    inet_pton(AF_INET, text.c_str(), &in->sin_addr);
}

std::string baseInterface(const std::string& name)
{
    return name.substr(0, name.find(':'));
}
} // namespace

bool isIpv4Address(const std::string& text)
{
    in_addr address;
    return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

std::string netmaskFromPrefix(int prefix)
{
    if (prefix < 0 || prefix > 32)
        return {};
    const uint32_t mask = prefix == 0 ? 0u : ~0u << (32 - prefix);
    in_addr address;
    address.s_addr = htonl(mask);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

int prefixFromNetmask(const std::string& netmask)
{
    in_addr address;
    if (inet_pton(AF_INET, netmask.c_str(), &address) != 1)
        return -1;
    const uint32_t mask = ntohl(address.s_addr);
    int prefix = 0;
    while (prefix < 32 && (mask & (0x80000000u >> prefix)) != 0)
        ++prefix;
    const uint32_t expected = prefix == 0 ? 0u : ~0u << (32 - prefix);
    return mask == expected ? prefix : -1;
}

std::string networkOf(const std::string& address, const std::string& netmask)
{
    in_addr a, m;
    if (inet_pton(AF_INET, address.c_str(), &a) != 1 || inet_pton(AF_INET, netmask.c_str(), &m) != 1)
        return "0.0.0.0";
    in_addr n;
    n.s_addr = a.s_addr & m.s_addr;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &n, text, sizeof text);
    return text;
}

std::string HostNetwork::stateFolder()
{
    const juce::String root = XgetDeviceRoot();
    return root.isEmpty() ? std::string() : root.toStdString() + "/sim/net";
}

bool HostNetwork::isDeviceInterface(const std::string& name)
{
    if (name == C_DeviceInterface)
        return true;
    const std::string prefix = std::string(C_DeviceInterface) + ":";
    return name.size() > prefix.size() && name.size() < IFNAMSIZ && name.compare(0, prefix.size(), prefix) == 0 &&
           name.find_first_of("/ ") == std::string::npos;
}

std::string HostNetwork::hostInterfaceName()
{
    const char* name = std::getenv("DRAVIK_NET_IF");
    return name != nullptr && *name != 0 ? name : "lo";
}

std::array<uint8_t, 6> HostNetwork::macAddress()
{
    std::array<uint8_t, 6> mac{};
    if (const char* text = std::getenv("DRAVIK_MAC"); text != nullptr && parseMac(text, mac))
        return mac;
    const uint64_t hash = fnv1a(XgetDeviceRoot().toStdString());
    // Locally administered, unicast: never a maker's address, never all zeros.
    mac[0] = 0x02;
    for (size_t i = 1; i < 6; ++i)
        mac[i] = static_cast<uint8_t>(hash >> (8 * (i - 1)));
    return mac;
}

std::string HostNetwork::linkLocalAddress()
{
    const auto mac = macAddress();
    // 169.254.1.0 to 169.254.254.255, the range zeroconf hosts pick from.
    const int third = 1 + mac[4] % 254;
    return "169.254." + std::to_string(third) + "." + std::to_string(mac[5]);
}

std::optional<SimInterface> HostNetwork::readInterface(const std::string& name)
{
    const std::string path = interfaceFile(name);
    Fields fields;
    if (path.empty() || !readFields(path, fields))
        return std::nullopt;
    SimInterface state;
    if (auto it = fields.find("address"); it != fields.end())
        state.address = it->second;
    if (auto it = fields.find("netmask"); it != fields.end())
        state.netmask = it->second;
    if (auto it = fields.find("up"); it != fields.end())
        state.up = it->second == "1";
    if (auto it = fields.find("carrier"); it != fields.end())
        state.carrier = it->second == "1";
    return state;
}

bool HostNetwork::writeInterface(const std::string& name, const SimInterface& state)
{
    const std::string path = interfaceFile(name);
    if (path.empty())
        return false;
    return writeFields(path, Fields{{"address", state.address},
                                    {"netmask", state.netmask},
                                    {"up", state.up ? "1" : "0"},
                                    {"carrier", state.carrier ? "1" : "0"}});
}

void HostNetwork::removeInterface(const std::string& name)
{
    const std::string path = interfaceFile(name);
    if (!path.empty())
        ::unlink(path.c_str());
}

std::vector<std::string> HostNetwork::configuredInterfaces()
{
    std::vector<std::string> names;
    const std::string folder = stateFolder();
    std::error_code error;
    if (folder.empty() || !fs::is_directory(folder, error))
        return names;
    for (const auto& entry : fs::directory_iterator(folder, error))
    {
        const std::string file = entry.path().filename().string();
        if (file.compare(0, 3, "if-") == 0 && file.find(".new") == std::string::npos)
            names.push_back(file.substr(3));
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<SimInterface> HostNetwork::effectiveInterface(const std::string& name)
{
    if (!isDeviceInterface(name))
        return std::nullopt;
    if (auto state = readInterface(name))
        return state;
    if (name != C_DeviceInterface)
        return std::nullopt;
    SimInterface state;
    state.address = hostAddress(hostInterfaceName(), SIOCGIFADDR);
    state.netmask = hostAddress(hostInterfaceName(), SIOCGIFNETMASK);
    return state;
}

std::optional<SimDefaultRoute> HostNetwork::readDefaultRoute()
{
    const std::string path = routeFile();
    Fields fields;
    if (path.empty() || !readFields(path, fields))
        return std::nullopt;
    SimDefaultRoute route;
    if (auto it = fields.find("gateway"); it != fields.end())
        route.gateway = it->second;
    if (auto it = fields.find("device"); it != fields.end())
        route.device = it->second;
    return route;
}

bool HostNetwork::writeDefaultRoute(const std::optional<SimDefaultRoute>& route)
{
    const std::string path = routeFile();
    if (path.empty())
        return false;
    if (!route)
    {
        ::unlink(path.c_str());
        return true;
    }
    Fields fields{{"device", route->device}};
    if (!route->gateway.empty())
        fields["gateway"] = route->gateway;
    return writeFields(path, fields);
}

std::optional<SimDhcpLease> HostNetwork::dhcpServer()
{
    const std::string path = dhcpFile();
    Fields fields;
    if (path.empty() || !readFields(path, fields))
        return std::nullopt;
    SimDhcpLease lease;
    lease.address = fields["address"];
    lease.netmask = fields["netmask"];
    lease.router = fields["router"];
    lease.dns = fields["dns"];
    lease.server = fields["server"];
    lease.leaseSeconds = std::strtoll(fields["lease"].c_str(), nullptr, 10);
    return lease;
}

bool HostNetwork::setDhcpServer(const std::optional<SimDhcpLease>& lease)
{
    const std::string path = dhcpFile();
    if (path.empty())
        return false;
    if (!lease)
    {
        ::unlink(path.c_str());
        return true;
    }
    return writeFields(path, Fields{{"address", lease->address},
                                    {"netmask", lease->netmask},
                                    {"router", lease->router},
                                    {"dns", lease->dns},
                                    {"server", lease->server.empty() ? lease->router : lease->server},
                                    {"lease", std::to_string(lease->leaseSeconds)}});
}

void HostNetwork::resetVolatileState()
{
    for (const std::string& name : configuredInterfaces())
        removeInterface(name);
    writeDefaultRoute(std::nullopt);
}

int HostInterfaceAnswerer::request(unsigned long request, struct ifreq& ifr)
{
    const std::string name(ifr.ifr_name, strnlen(ifr.ifr_name, IFNAMSIZ));
    const auto state = HostNetwork::effectiveInterface(name);
    if (!state)
    {
        errno = ENODEV;
        return -1;
    }
    switch (request)
    {
        case SIOCGIFFLAGS:
        {
            short flags = 0;
            if (!hostFlags(HostNetwork::hostInterfaceName(), flags))
                flags = 0;
            const auto base = HostNetwork::readInterface(baseInterface(name));
            if (!state->up || (base && !base->up))
                flags &= static_cast<short>(~(IFF_UP | IFF_RUNNING));
            if (!state->carrier || (base && !base->carrier))
                flags &= static_cast<short>(~IFF_RUNNING);
            // The device's interface is an Ethernet port, whatever stands in for it here.
            flags &= static_cast<short>(~IFF_LOOPBACK);
            flags |= IFF_BROADCAST | IFF_MULTICAST;
            ifr.ifr_flags = flags;
            return 0;
        }
        case SIOCGIFHWADDR:
        {
            const auto mac = HostNetwork::macAddress();
            ifr.ifr_hwaddr.sa_family = ARPHRD_ETHER;
            std::memcpy(ifr.ifr_hwaddr.sa_data, mac.data(), mac.size());
            return 0;
        }
        case SIOCGIFADDR:
            putAddress(ifr.ifr_addr, state->address);
            return 0;
        case SIOCGIFNETMASK:
            putAddress(ifr.ifr_netmask, state->netmask);
            return 0;
        case SIOCGIFBRDADDR:
            putAddress(ifr.ifr_broadaddr, HostNetwork::C_Broadcast);
            return 0;
        default:
            errno = EINVAL;
            return -1;
    }
}
} // namespace dravik::host
