#pragma once
// The upgrade tool's presence on the network: the device's identity built from its Ethernet
// interface, the Dravik service started as a server that reports the device as upgrading,
// and a control-command listener that leaves every request without effect, so that nothing
// from the network disturbs the board while it is flashed.
#include "service/XDravikControlCommandListener.h"

#include <string>

class Network : public XDravikControlCommandListener
{
public:
    /** The one instance, made on first use and never freed. */
    static Network* GetInstance();

    ~Network() override = default;

    /** Builds the identity, starts the service, marks the device as upgrading and runs the
        upgrade, which ends with the reboot: it does not come back in normal operation. */
    void start(bool dhcp, const std::string& model, const std::string& version, unsigned char mode,
               const char* filename, const std::string& currentVersions);
    /** The identity and the service of start(), without the upgrade. */
    void start_presence(bool dhcp, const std::string& model, const std::string& version);

    /** Hardware address as six upper-case hexadecimal pairs joined by "-". */
    std::string get_hw_addr(const std::string& interfaceName);
    /** IPv4 address in dotted decimal form. */
    std::string get_ip_addr(const std::string& interfaceName);
    /** Netmask in dotted decimal form. */
    std::string get_netmask(const std::string& interfaceName);
    /** The default gateway of the routing table ("0.0.0.0" when there is none); the interface
        name plays no part. */
    std::string get_gateway_addr(const std::string& interfaceName);

    // ---- XDravikControlCommandListener: every request is ignored while the board is flashed --
    void XProcessTCPCommandTarget(OrvaneDravikCommandID command, const char* target, uint32_t targetLength,
                                  const char* data, uint32_t dataLength, XDravikMessage* reply) override;
    void XProcessFileInfoRequest(const char* target, uint32_t targetLength, XDravikMessage* reply) override;
    void XProcessFileUploadRequest(const char* target, uint32_t fileNameLength, const char* data, uint32_t dataLength,
                                   const juce::Array<uint32_t>& numbers, XDravikMessage* reply) override;
    void XProcessFileDownloadRequest(const char* target, uint32_t fileNameLength, const char* data,
                                     uint32_t dataLength, const juce::Array<uint32_t>& numbers,
                                     XDravikMessage* reply) override;
    void XProcessFileDeleteRequest(const char* target, uint32_t targetLength, XDravikMessage* reply) override;
    void XProcessDeviceReset() override;
    void XProcessDeviceEthernetSetup(const uint8_t* ipAddress, const uint8_t* gateway, const uint8_t* subnetMask,
                                     bool dhcpEnabled, const uint8_t* dnsServer) override;
    void XUpdateTCPConnectionDetected(int connectionID) override;
    void XUpdateTCPConnectionDisconnected(int connectionID) override;
    void XClearAllGroupDeviceRequest() override;
    void XUpdateGroupDeviceRequest(const uint64_t* deviceIDs, int count) override;
    void XProcessUpdateTCPCommandTarget(int connectionID, OrvaneDravikCommandID command, const char* target,
                                        uint32_t targetLength, const char* data, uint32_t dataLength) override;

    /** Where get_gateway_addr has the routing table written. */
    static constexpr const char* C_gatewayFile = "/root/tmp/gw.tmp";

private:
    Network() = default;
};
