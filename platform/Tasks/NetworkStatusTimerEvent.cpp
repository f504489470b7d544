#include "Tasks/NetworkStatusTimerEvent.h"

#include "Board/DeviceAnnouncer.h"
#include "Board/DravikPlatformLogic.h"
#include "Board/NetworkSetup.h"
#include "DataModel/DataModelContainer.h"
#include "Utility/Log.h"
#include "Utility/NetworkMisc.h"


DravikNetworkStatusTimerEvent::DravikNetworkStatusTimerEvent(const orvane_linux::thread_arg& arg,
                                                             const std::string& name, uint32_t interval_ms, bool once)
    : ITimerEvent(arg, name, interval_ms, once), logic(NetworkSetup::board_logic())
{
}

DravikNetworkStatusTimerEvent::~DravikNetworkStatusTimerEvent() = default;

void DravikNetworkStatusTimerEvent::run()
{
    run_each_wakeup("DravikNetworkStatusTimerEvent::run", [this] { on_wake(); });
}

void DravikNetworkStatusTimerEvent::on_wake()
{
    bool checking = false;
    if (started)
    {
        ++pass_count;
        if (pass_count % C_CheckEveryPasses == 0)
        {
            DebugMsg::print_console("NetworkStatusTimer fired!");
            checking = true;
        }
    }
    started = true;
    pass(checking);
}

void DravikNetworkStatusTimerEvent::pass(bool checking)
{
    DataModelContainer* data = DataModelContainer::GetInstance();
    if (!NetworkMisc::check_link_status(NetworkSetup::C_Interface))
    {
        // Only a change from up is reported: a link that is down from the start says nothing.
        if (link_state.load() == LINK_UP)
            DebugMsg::print_console("Ethernet link is down.");
        link_state.store(LINK_DOWN);
        return;
    }

    if (data->get_data_to_bool(NetworkSetup::C_DhcpKey))
    {
        if (link_state.load() == LINK_DOWN)
        {
            DebugMsg::print_console("Link Changed, Auto re-config network via DHCP.");
            dhcp_binding(1);
        }
        else if (checking)
        {
            const std::string address = NetworkMisc::get_ip_addr(NetworkSetup::C_Interface);
            const bool dhcp_failed = logic != nullptr && logic->get_dhcp_failed();
            if (!dhcp_failed && address != data->get_data_to_str(NetworkSetup::C_IpKey))
            {
                DebugMsg::print_console("IP changed unexpectedly!");
                dhcp_reacquire();
            }
            else if (dhcp_failed && address != NetworkSetup::C_NoAddress)
                dhcp_reacquire();
        }
    }
    link_state.store(LINK_UP);
}

void DravikNetworkStatusTimerEvent::dhcp_binding(int attempts)
{
    if (logic == nullptr)
    {
        DebugMsg::print_console("DravikNetworkStatusTimerEvent::dhcp_binding: no board logic");
        return;
    }
    // The binding resets the stored configuration before it sets the interface up again. A
    // set-up under way (a switch to a static address, the address reset) has stored the
    // configuration it applies: resetting it then would lose it, with nothing to write it back.
    // So the guard is taken before the reset and held until the binding has stored its own.
    NetworkSetupHold hold(NetworkSetup::guard());
    if (!hold.holds())
        return;

    DataModelContainer* data = DataModelContainer::GetInstance();
    DeviceAnnouncer& announcer = DeviceAnnouncer::current();
    announcer.begin_change(DEVICE_STATUS_UPDATING_CONFIG);
    for (const char* key : {NetworkSetup::C_IpKey, NetworkSetup::C_SubnetKey, NetworkSetup::C_GatewayKey,
                            NetworkSetup::C_DhcpKey})
        data->reset_data(key);
    logic->network_init_held(false, attempts);
    hold.release();
    NetworkSetup::copy_keys_to_identity(true, false);
    announcer.end_change(DEVICE_STATUS_UPDATING_CONFIG);
}

void DravikNetworkStatusTimerEvent::dhcp_reacquire()
{
    // The interface queries share their files with a running set-up, which stores the
    // addresses in force itself when it ends.
    NetworkSetupGuard& guard = NetworkSetup::guard();
    if (!guard.try_enter())
        return;

    DataModelContainer* data = DataModelContainer::GetInstance();
    DeviceAnnouncer& announcer = DeviceAnnouncer::current();
    announcer.begin_change(DEVICE_STATUS_UPDATING_CONFIG);
    for (const char* key : {NetworkSetup::C_IpKey, NetworkSetup::C_SubnetKey, NetworkSetup::C_GatewayKey})
        data->reset_data(key);
    if (logic != nullptr)
        logic->set_dhcp_failed(false);

    const std::string ip = NetworkMisc::get_ip_addr(NetworkSetup::C_Interface);
    const std::string gateway = NetworkMisc::get_gateway_addr(NetworkSetup::C_Interface);
    const std::string mask = NetworkMisc::get_netmask(NetworkSetup::C_Interface);
    const std::string dns = NetworkMisc::get_dns_address();
    data->set_data(SET_DATA_SILENT, NetworkSetup::C_IpKey, ip);
    data->set_data(SET_DATA_SILENT, NetworkSetup::C_GatewayKey, gateway);
    data->set_data(SET_DATA_SILENT, NetworkSetup::C_SubnetKey, mask);
    data->set_data(SET_DATA_SILENT, NetworkSetup::C_DnsKey, dns);
    guard.leave();

    const std::string line = "DHCP re-acquired: IP=" + ip + " GW=" + gateway + " MASK=" + mask + " DNS=" + dns;
    log_inst.print<logging::debug>(line);
    DebugMsg::print_console(line);

    NetworkSetup::copy_keys_to_identity(false, false);
    announcer.end_change(DEVICE_STATUS_UPDATING_CONFIG);
}
