#include "Board/NetworkSetup.h"

#include "Board/DeviceAnnouncer.h"
#include "Board/DravikPlatformLogic.h"
#include "Board/Platform.h"
#include "DataModel/DataModelContainer.h"
#include "Dispatch/ServiceLinks.h"
#include "Dispatch/SysCommand.h"
#include "Dispatch/TimerEventManager.h"
#include "Utility/Log.h"
#include "Utility/NetworkMisc.h"
#include "Utility/Util.h"
#include "foundation/XUtility.h"
#include "identity/XDravikDeviceID.h"


namespace
{
std::atomic<DravikPlatformLogic*> remembered_logic{nullptr};

struct Addresses
{
    std::string ip;
    std::string gateway;
    std::string mask;
    std::string dns;
};

std::string describe(const Addresses& a)
{
    return "IP=" + a.ip + " GW=" + a.gateway + " MASK=" + a.mask + " DNS=" + a.dns;
}

void set_up_by_dhcp(DravikPlatformLogic& logic, bool restart_status_task, int dhcp_attempts)
{
    DataModelContainer* data = DataModelContainer::GetInstance();

    // No attempt at all keeps whatever "eth0" has, which counts as success.
    bool obtained = dhcp_attempts <= 0;
    for (int attempt = 0; attempt < dhcp_attempts; ++attempt)
    {
        logic.refresh_wdt();
        if (!NetworkMisc::bound_dhcp_client(NetworkSetup::C_Interface))
        {
            obtained = true;
            break;
        }
    }

    const std::string interface = obtained ? NetworkSetup::C_Interface : NetworkSetup::C_LinkLocalInterface;
    logic.set_dhcp_failed(!obtained);
    Addresses in_force;
    // Stored as the system reports them; whatever is no address never reaches a command line
    // (the static set-up checks the stored texts).
    in_force.ip = NetworkMisc::get_ip_addr(interface);
    in_force.gateway = NetworkMisc::get_gateway_addr(interface);
    in_force.mask = NetworkMisc::get_netmask(interface);
    in_force.dns = NetworkMisc::get_dns_address();
    DebugMsg::print_console(obtained ? "DHCP successful: " : "DHCP fail: ", describe(in_force));

    data->set_data(SET_DATA_SILENT, NetworkSetup::C_IpKey, in_force.ip);
    data->set_data(SET_DATA_SILENT, NetworkSetup::C_GatewayKey, in_force.gateway);
    data->set_data(SET_DATA_SILENT, NetworkSetup::C_SubnetKey, in_force.mask);
    data->set_data(SET_DATA_SILENT, NetworkSetup::C_DnsKey, in_force.dns);

    if (restart_status_task)
        if (INetworkStatusLink* status = service_links::network_status())
            status->start_status_task();
}

void set_up_statically()
{
    DataModelContainer* data = DataModelContainer::GetInstance();
    Addresses stored;
    stored.ip = data->get_data_to_str(NetworkSetup::C_IpKey);
    stored.gateway = data->get_data_to_str(NetworkSetup::C_GatewayKey);
    stored.mask = data->get_data_to_str(NetworkSetup::C_SubnetKey);
    stored.dns = data->get_data_to_str(NetworkSetup::C_DnsKey);

    // The stored texts end up in command lines: anything but a plain address stops the
    // set-up before a command runs.
    if (!is_valid_ipv4_text(stored.ip) || !is_valid_ipv4_text(stored.gateway) || !is_valid_ipv4_text(stored.mask))
    {
        DebugMsg::print_console("Static: not applied, the stored addresses are not IPv4 addresses: ", describe(stored));
        log_inst.print<logging::debug>("DravikPlatformLogic::network_init: static set-up refused: ", describe(stored));
        return;
    }
    if (!NetworkMisc::static_ip_config(NetworkSetup::C_Interface, stored.ip, stored.mask, stored.gateway, stored.dns))
    {
        DebugMsg::print_console("Static: not applied, the stored name server is no address: ", describe(stored));
        log_inst.print<logging::debug>("DravikPlatformLogic::network_init: static set-up refused: ", describe(stored));
        return;
    }
    DebugMsg::print_console("Static: ", describe(stored));
}
} // namespace

bool NetworkSetupGuard::try_enter()
{
    return !bNetworkInit.exchange(true, std::memory_order_acq_rel);
}

void NetworkSetupGuard::leave()
{
    bNetworkInit.store(false, std::memory_order_release);
}

bool NetworkSetupGuard::is_busy() const
{
    return bNetworkInit.load(std::memory_order_acquire);
}

int DravikPlatformLogic::network_init(bool restart_status_task, int dhcp_attempts)
{
    NetworkSetupHold hold(NetworkSetup::guard());
    if (!hold.holds())
        return 0;
    network_init_held(restart_status_task, dhcp_attempts);
    return 1;
}

void DravikPlatformLogic::network_init_held(bool restart_status_task, int dhcp_attempts)
{
    NetworkSetup::set_board_logic(this);

    if (restart_status_task)
        TimerEventManager::GetInstance()->unregister_task(NetworkSetup::C_StatusTaskName);

    DataModelContainer* data = DataModelContainer::GetInstance();
    if (data->get_data_to_bool(NetworkSetup::C_DhcpKey))
        set_up_by_dhcp(*this, restart_status_task, dhcp_attempts);
    else
        set_up_statically();

    log_inst.print<logging::debug>("DHCP: ", data->get_data_to_bool(NetworkSetup::C_DhcpKey) ? "On" : "Off",
                                   "  IP Addr: ", data->get_data_to_str(NetworkSetup::C_IpKey),
                                   "  Gateway: ", data->get_data_to_str(NetworkSetup::C_GatewayKey),
                                   "  Subnet: ", data->get_data_to_str(NetworkSetup::C_SubnetKey),
                                   "  DNS IP: ", data->get_data_to_str(NetworkSetup::C_DnsKey));
}

DravikPlatformLogic* NetworkSetup::board_logic()
{
    DravikPlatformLogic* logic = remembered_logic.load();
    return logic != nullptr ? logic : Platform::GetInstance()->GetDravikLogic();
}

void NetworkSetup::set_board_logic(DravikPlatformLogic* logic)
{
    remembered_logic.store(logic);
}

NetworkSetupGuard& NetworkSetup::guard()
{
    static NetworkSetupGuard the_guard;
    return the_guard;
}

std::vector<unsigned char> NetworkSetup::address_bytes(const std::string& text)
{
    // The dotted numbers as the record holds them, each its low eight bits; a text that holds
    // fewer numbers leaves the rest zero.
    std::vector<unsigned char> bytes;
    Util::load_ipv4_to_vector(text, bytes);
    bytes.resize(4, 0);
    return bytes;
}

std::vector<unsigned char> NetworkSetup::configuration_value()
{
    DataModelContainer* data = DataModelContainer::GetInstance();
    std::vector<unsigned char> value;
    value.reserve(17);
    for (const char* key : {C_IpKey, C_GatewayKey, C_SubnetKey})
    {
        const std::vector<unsigned char> bytes = address_bytes(data->get_data_to_str(key));
        value.insert(value.end(), bytes.begin(), bytes.end());
    }
    value.push_back(data->get_data_to_bool(C_DhcpKey) ? 1 : 0);
    const std::vector<unsigned char> dns = address_bytes(data->get_data_to_str(C_DnsKey));
    value.insert(value.end(), dns.begin(), dns.end());
    return value;
}

void NetworkSetup::copy_keys_to_identity(bool with_dhcp_flag, bool with_dns)
{
    DataModelContainer* data = DataModelContainer::GetInstance();
    const std::string ip = data->get_data_to_str(C_IpKey);
    const std::string mask = data->get_data_to_str(C_SubnetKey);
    const std::string gateway = data->get_data_to_str(C_GatewayKey);
    const std::string dns = data->get_data_to_str(C_DnsKey);
    const bool dhcp = data->get_data_to_bool(C_DhcpKey);

    // The identity takes an address through the library's conversion: four numbers of 0 to
    // 255, anything else the address 0.0.0.0 (the network record keeps each number's low bits).
    const auto identity_bytes = [](const std::string& text) {
        unsigned char bytes[4] = {};
        XUtility::XconvertStringToIPAddress(juce::String(text), bytes);
        return std::vector<unsigned char>(bytes, bytes + 4);
    };
    DeviceAnnouncer::current().change_identity([&](XDravikDeviceID& own) {
        own.XsetDeviceSubnetMask(identity_bytes(mask).data());
        own.XsetDeviceGateway(identity_bytes(gateway).data());
        own.XsetDeviceIP(identity_bytes(ip).data());
        if (with_dns)
            own.XsetDeviceDNSIP(identity_bytes(dns).data());
        if (with_dhcp_flag)
            own.XsetDeviceDHCPEnabled(dhcp);
    });
}

bool DravikPlatformLogic::network_init()
{
    // Every set-up from here restarts the network-status task and tries DHCP once.
    return network_init(true, 1) == 1;
}
