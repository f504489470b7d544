#include "network.h"

#include "upgrade.h"

#include "board/XDeviceIo.h"
#include "board/XNetInterface.h"
#include "foundation/XDevicePath.h"
#include "setting/XSystemSetting.h"
#include "foundation/XUtility.h"
#include "identity/XDravikDeviceID.h"
#include "service/XDravikService.h"

#include <arpa/inet.h>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <sys/ioctl.h>

namespace
{
/** One interface request on a fresh IPv4 socket; false when no socket could be had. The
    answer stays zeroed when the request fails. */
bool queryInterface(const std::string& name, unsigned long request, ifreq& ifr)
{
    std::memset(&ifr, 0, sizeof ifr);
    std::strncpy(ifr.ifr_name, name.c_str(), IFNAMSIZ - 1);
    const int socket = dravik::net::openInterfaceSocket();
    if (socket < 0)
        return false;
    if (dravik::net::interfaceRequest(socket, request, ifr) < 0)
    {
        std::memset(&ifr, 0, sizeof ifr);
        std::strncpy(ifr.ifr_name, name.c_str(), IFNAMSIZ - 1);
    }
    dravik::net::closeInterfaceSocket(socket);
    return true;
}

std::string dotted(const sockaddr& address)
{
    sockaddr_in in {};
    std::memcpy(&in, &address, sizeof in);
    char text[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &in.sin_addr, text, sizeof text) == nullptr)
        return "0.0.0.0";
    return text;
}
} // namespace

Network* Network::GetInstance()
{
    static Network* instance = new Network();
    return instance;
}

std::string Network::get_hw_addr(const std::string& interfaceName)
{
    ifreq ifr;
    if (!queryInterface(interfaceName, SIOCGIFHWADDR, ifr))
        return "";
    char text[18];
    const auto* b = reinterpret_cast<const unsigned char*>(ifr.ifr_hwaddr.sa_data);
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", b[0], b[1], b[2], b[3], b[4], b[5]);
    return text;
}

std::string Network::get_ip_addr(const std::string& interfaceName)
{
    ifreq ifr;
    if (!queryInterface(interfaceName, SIOCGIFADDR, ifr))
        return "";
    return dotted(ifr.ifr_addr);
}

std::string Network::get_netmask(const std::string& interfaceName)
{
    ifreq ifr;
    if (!queryInterface(interfaceName, SIOCGIFNETMASK, ifr))
        return "";
    return dotted(ifr.ifr_netmask);
}

std::string Network::get_gateway_addr(const std::string& /*interfaceName*/)
{
    dravik::io::runShell(std::string("ip route > ") + C_gatewayFile);
    std::ifstream in(XgetDevicePath(C_gatewayFile).toStdString());
    std::string line;
    while (in && std::getline(in, line))
    {
        const std::size_t at = line.find("default");
        if (at == std::string::npos)
            continue;
        std::size_t start = at;
        while (start < line.size() && std::isdigit(static_cast<unsigned char>(line[start])) == 0)
            ++start;
        if (start == line.size())
            return "0.0.0.0";
        const std::size_t end = line.find(' ', start);
        return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
    return "0.0.0.0";
}

void Network::start_presence(bool dhcp, const std::string& model, const std::string& version)
{
    auto* identity = new XDravikDeviceID();
    const juce::StringArray addresses;

    std::printf("IP: %s\n", get_ip_addr("eth0").c_str());
    std::printf("Netmask: %s\n", get_netmask("eth0").c_str());
    std::printf("Gateway: %s\n", get_gateway_addr("eth0").c_str());
    std::fflush(stdout);

    const std::string interfaceName = dhcp ? "eth0" : "eth0:avahi";
    unsigned char netmask[4];
    unsigned char gateway[4];
    XUtility::XconvertStringToIPAddress(juce::String(get_netmask(interfaceName)), netmask);
    XUtility::XconvertStringToIPAddress(juce::String(get_gateway_addr(interfaceName)), gateway);

    XSystemSetting* settings = XSystemSetting::XgetInstance();
    settings->XinitializeSystemDevice(identity, juce::String(get_hw_addr(interfaceName)),
                                      juce::String(get_ip_addr(interfaceName)), addresses);
    identity->XsetDeviceDHCPEnabled(dhcp);
    identity->XsetDeviceSubnetMask(netmask);
    identity->XsetDeviceGateway(gateway);
    identity->XsetDeviceVersion(juce::String(version));
    settings->XgetSystemDevice()->XsetDeviceModelName(juce::String(model));

    XDravikService* service = XDravikService::XgetInstance();
    service->XaddControlCommandListener(this);
    service->XstartClient();
    juce::Array<int> failedPorts;
    // Failures are logged by the service; the upgrade goes on without the presence.
    service->XstartService(identity, true, false, true, true, failedPorts);
    service->startThread();

    settings->XupdateSystemDeviceStatusFlag(DEVICE_STATUS_UPGRADING_FW, true);
}

void Network::start(bool dhcp, const std::string& model, const std::string& version, unsigned char mode,
                    const char* filename, const std::string& currentVersions)
{
    start_presence(dhcp, model, version);
    Upgrade::GetInstance()->start(mode, filename, currentVersions);
}

// ---- Requests from the network: none of them may touch the board during the upgrade ------

void Network::XProcessTCPCommandTarget(OrvaneDravikCommandID, const char*, uint32_t, const char*, uint32_t, XDravikMessage*) {}
void Network::XProcessFileInfoRequest(const char*, uint32_t, XDravikMessage*) {}
void Network::XProcessFileUploadRequest(const char*, uint32_t, const char*, uint32_t, const juce::Array<uint32_t>&, XDravikMessage*) {}
void Network::XProcessFileDownloadRequest(const char*, uint32_t, const char*, uint32_t, const juce::Array<uint32_t>&, XDravikMessage*) {}
void Network::XProcessFileDeleteRequest(const char*, uint32_t, XDravikMessage*) {}
void Network::XProcessDeviceReset() {}

void Network::XProcessDeviceEthernetSetup(const uint8_t*, const uint8_t*, const uint8_t*, bool, const uint8_t*)
{
    std::printf("[DEBUG] Network::XProcessDeviceEthernetSetup\n");
    std::fflush(stdout);
}

void Network::XUpdateTCPConnectionDetected(int) {}
void Network::XUpdateTCPConnectionDisconnected(int) {}
void Network::XClearAllGroupDeviceRequest() {}
void Network::XUpdateGroupDeviceRequest(const uint64_t*, int) {}
void Network::XProcessUpdateTCPCommandTarget(int, OrvaneDravikCommandID, const char*, uint32_t, const char*, uint32_t) {}
