#include "Utility/NetworkMisc.h"

#include "Utility/Util.h"
#include "board/XDeviceIo.h"
#include "board/XNetInterface.h"
#include "foundation/XDevicePath.h"

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <netinet/in.h>
#include <signal.h>
#include <sys/ioctl.h>

namespace
{
const char* const C_DhcpPidFile = "./tmp/udhcpc.pid";
const char* const C_DhcpProgram = "udhcpc";
const char* const C_DhcpOutFile = "./tmp/udhcpc.out";
const char* const C_GatewayFile = "./tmp/gw.tmp";
const char* const C_ResolvFile = "/etc/resolv.conf";
const char* const C_NoAddress = "0.0.0.0";

/** One interface request on a temporary socket. False only when no socket could be had; an
    interface the kernel does not know leaves the zero-filled answer in place. */
bool interface_request(const std::string& if_name, unsigned long request, struct ifreq& ifr)
{
    const int sock = dravik::net::openInterfaceSocket();
    if (sock < 0)
        return false;
    std::memset(&ifr, 0, sizeof ifr);
    // A name that does not fit the kernel's field cannot name an interface: the zero answer
    // stands, as for any unknown interface.
    if (if_name.size() < IFNAMSIZ)
    {
        std::memcpy(ifr.ifr_name, if_name.data(), if_name.size());
        (void)dravik::net::interfaceRequest(sock, request, ifr);
    }
    dravik::net::closeInterfaceSocket(sock);
    return true;
}

std::string dotted(const struct sockaddr& address)
{
    const auto* in = reinterpret_cast<const struct sockaddr_in*>(&address);
    char text[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) == nullptr)
        return C_NoAddress;
    return text;
}

/** The first line of the file that holds the keyword, cut to start at the first word after the
    keyword that begins with a decimal digit. False when the file cannot be read, no line holds
    the keyword, or no such word follows it. A digit inside a word is not a value: a default
    route over the device alone ("default dev eth0 scope link") has no gateway, not gateway
    "0". */
bool value_after_keyword(const std::string& path, const std::string& keyword, std::string& value)
{
    std::ifstream file(path);
    if (!file.is_open())
        return false;
    std::string line;
    while (std::getline(file, line))
    {
        const size_t at = line.find(keyword);
        if (at == std::string::npos)
            continue;
        for (size_t i = at + keyword.size(); i < line.size(); ++i)
        {
            const bool word_start = line[i - 1] == ' ' || line[i - 1] == '\t' || i == at + keyword.size();
            if (word_start && std::isdigit(static_cast<unsigned char>(line[i])))
            {
                value = line.substr(i);
                return true;
            }
        }
        return false;
    }
    return false;
}

std::string address_after_keyword(const std::string& path, const std::string& keyword)
{
    std::string value;
    if (!value_after_keyword(path, keyword, value))
        return C_NoAddress;
    const size_t blank = value.find_first_of(" \t\r");
    if (blank != std::string::npos)
        value.erase(blank);
    return value;
}

bool is_address_text(const std::string& text)
{
    for (char c : text)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.'))
            return false;
    return true;
}

bool can_open(const char* path)
{
    std::ifstream file(path);
    return file.is_open();
}

/** Releases the lease and ends a running DHCP client, and removes its files. */
void stop_dhcp_client()
{
    if (!can_open(C_DhcpPidFile))
        return;
    // The pid file lies in the temporary folder, which any peer can write with the file
    // commands: its text is read here and never by a shell, and the signals go only to the
    // DHCP client it names.
    const std::string pid_file = C_DhcpPidFile;
    Util::signal_pid_file_process(pid_file, C_DhcpProgram, SIGUSR2, "kill -SIGUSR2 `cat " + pid_file + "`");
    Util::signal_pid_file_process(pid_file, C_DhcpProgram, SIGTERM, "kill -SIGTERM `cat " + pid_file + "`");
    dravik::io::runShell("rm " + pid_file);
    dravik::io::runShell(std::string("rm ") + C_DhcpOutFile);
}
} // namespace

bool NetworkMisc::is_valid_interface_name(const std::string& if_name)
{
    // A leading '-' would make the name an option of the command it is given to.
    if (if_name.empty() || if_name.size() >= IFNAMSIZ || if_name[0] == '-')
        return false;
    for (char c : if_name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-' || c == ':'))
            return false;
    return true;
}

bool NetworkMisc::check_link_status(const std::string& if_name)
{
    struct ifreq ifr;
    if (!interface_request(if_name, SIOCGIFFLAGS, ifr))
        return false;
    const short both = IFF_UP | IFF_RUNNING;
    return (ifr.ifr_flags & both) == both;
}

std::string NetworkMisc::get_hw_addr(const std::string& if_name)
{
    struct ifreq ifr;
    if (!interface_request(if_name, SIOCGIFHWADDR, ifr))
        return {};
    const auto* mac = reinterpret_cast<const unsigned char*>(ifr.ifr_hwaddr.sa_data);
    char text[18];
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1], mac[2], mac[3], mac[4],
                  mac[5]);
    return text;
}

std::string NetworkMisc::get_ip_addr(const std::string& if_name)
{
    struct ifreq ifr;
    if (!interface_request(if_name, SIOCGIFADDR, ifr))
        return {};
    return dotted(ifr.ifr_addr);
}

std::string NetworkMisc::get_netmask(const std::string& if_name)
{
    struct ifreq ifr;
    if (!interface_request(if_name, SIOCGIFNETMASK, ifr))
        return {};
    return dotted(ifr.ifr_netmask);
}

std::string NetworkMisc::get_gateway_addr(const std::string&)
{
    dravik::io::runShell(std::string("ip route > ") + C_GatewayFile);
    return address_after_keyword(C_GatewayFile, "default");
}

std::string NetworkMisc::get_dns_address()
{
    return address_after_keyword(XgetDevicePath(C_ResolvFile).toStdString(), "nameserver");
}

bool NetworkMisc::static_ip_config(const std::string& if_name, const std::string& ip_addr,
                                   const std::string& netmask, const std::string& gateway,
                                   const std::string& dns)
{
    // Every part below lands in a shell command line: only plain addresses and a plain
    // interface name may get there.
    if (!is_address_text(ip_addr) || !is_address_text(netmask) || !is_address_text(gateway) ||
        !is_address_text(dns))
        return false;
    if (!is_valid_interface_name(if_name))
        return false;
    try
    {
        stop_dhcp_client();
        dravik::io::runShell("ifconfig " + if_name + " " + ip_addr + " netmask " + netmask);
        dravik::io::runShell("route add default gw " + gateway);
        dravik::io::runShell("echo nameserver " + dns + " > " + C_ResolvFile);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    return true;
}

bool NetworkMisc::bound_dhcp_client(const std::string& if_name)
{
    if (!is_valid_interface_name(if_name))
        return true;
    try
    {
        stop_dhcp_client();
        dravik::io::runShell("udhcpc -i " + if_name + " -b -p " + C_DhcpPidFile + " > " + C_DhcpOutFile);
        if (get_ip_addr(if_name) == C_NoAddress)
        {
            // The link-local alias needs a way out when no DHCP server answered.
            dravik::io::runShell("route add default eth0");
            return true;
        }
    }
    catch (const std::bad_alloc&)
    {
        return true;
    }
    return false;
}

bool NetworkMisc::renew_dhcp_lease()
{
    if (!can_open(C_DhcpPidFile))
        return false;
    // Read by the program, as when the client is stopped.
    Util::signal_pid_file_process(C_DhcpPidFile, C_DhcpProgram, SIGUSR1, std::string("kill -SIGUSR1 `cat ") + C_DhcpPidFile + "`");
    return true;
}

int NetworkMisc::get_dhcp_leasetime()
{
    std::string value;
    if (!value_after_keyword(C_DhcpOutFile, "lease time", value))
        return -1;
    errno = 0;
    const long long seconds = std::strtoll(value.c_str(), nullptr, 10);
    if (seconds > INT_MAX || errno == ERANGE)
        return INT_MAX;
    return static_cast<int>(seconds);
}
