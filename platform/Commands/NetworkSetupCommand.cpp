#include "Commands/NetworkSetupCommand.h"

#include "Board/DeviceAnnouncer.h"
#include "Board/DravikPlatformLogic.h"
#include "Board/NetworkSetup.h"
#include "DataModel/DataModelContainer.h"
#include "Models/ModelSelect.h"
#include "Services/FrontPanel.h"
#include "Utility/Log.h"
#include "Utility/Util.h"

namespace
{
/** Front-panel status words shown while the network settings are applied, and after. */
constexpr std::uint16_t C_PanelApplyingNetwork = 2;
constexpr std::uint16_t C_PanelReady = 0;

bool has_display_panel(DravikPlatformLogic& logic)
{
    return logic.get_model_info().frontpanel_type == 1;
}

/** The configuration the value asks for is the one in force: flag, address, gateway, mask
    and, when the value carries one, the DNS server. */
bool is_unchanged(const std::vector<unsigned char>& value)
{
    DataModelContainer* data = DataModelContainer::GetInstance();
    if ((data->get_data_to_bool(NetworkSetup::C_DhcpKey) ? 1 : 0) != value[12])
        return false;
    if (data->get_data_to_str(NetworkSetup::C_IpKey) != Util::write_vector_to_ipv4str(value, 0))
        return false;
    if (data->get_data_to_str(NetworkSetup::C_GatewayKey) != Util::write_vector_to_ipv4str(value, 4))
        return false;
    if (data->get_data_to_str(NetworkSetup::C_SubnetKey) != Util::write_vector_to_ipv4str(value, 8))
        return false;
    if (value.size() > NetworkInfoSysMsg::C_ShortValueSize &&
        data->get_data_to_str(NetworkSetup::C_DnsKey) != Util::write_vector_to_ipv4str(value, 13))
        return false;
    return true;
}
} // namespace

void NetworkInfoSysMsg::process(std::unique_ptr<Msg>& msg)
{
    switch (msg->cmd)
    {
        case DravikCommand_Get:
            msg->value =
                DataModelContainer::GetInstance()->vector_to_variant(msg->target, NetworkSetup::configuration_value());
            break;
        case DravikCommand_Set:
        case DravikCommand_Upload:
            write(msg);
            break;
        default:
            break;
    }
}

void NetworkInfoSysMsg::write(std::unique_ptr<Msg>& msg)
{
    DataModelContainer* data = DataModelContainer::GetInstance();
    const std::vector<unsigned char> value = DataModelContainer::variant_to_vector(msg->value);
    if (value.size() < C_ShortValueSize || (value.size() > C_ShortValueSize && value.size() < C_FullValueSize))
    {
        DebugMsg::print_console("NetworkInfoSysMsg: a network configuration of ", value.size(), " bytes refused");
        msg->result = SYS_MSG_REFUSED;
        return;
    }
    if (is_unchanged(value))
    {
        DebugMsg::print_console("Network Configurations are the same!");
        return;
    }
    DravikPlatformLogic* logic = NetworkSetup::board_logic();
    if (logic == nullptr)
    {
        DebugMsg::print_console("NetworkInfoSysMsg: the network is not set up yet");
        msg->result = SYS_MSG_FAILED;
        return;
    }

    const bool panel = has_display_panel(*logic);
    if (panel)
        logic->frontpanel_write_status(C_PanelApplyingNetwork);
    DeviceAnnouncer& announcer = DeviceAnnouncer::current();
    announcer.begin_change(DEVICE_STATUS_UPDATING_CONFIG);

    // A flag other than 0 or 1 is refused by the key's range: the write then follows the
    // flag already stored.
    data->set_data(SET_DATA_SILENT, NetworkSetup::C_DhcpKey, static_cast<int>(value[12]));
    if (!data->get_data_to_bool(NetworkSetup::C_DhcpKey))
    {
        data->set_data(SET_DATA_SILENT, NetworkSetup::C_IpKey, Util::write_vector_to_ipv4str(value, 0));
        data->set_data(SET_DATA_SILENT, NetworkSetup::C_GatewayKey, Util::write_vector_to_ipv4str(value, 4));
        data->set_data(SET_DATA_SILENT, NetworkSetup::C_SubnetKey, Util::write_vector_to_ipv4str(value, 8));
        // A value without a DNS part leaves the stored name server as it is.
        if (value.size() > C_ShortValueSize)
            data->set_data(SET_DATA_SILENT, NetworkSetup::C_DnsKey, Util::write_vector_to_ipv4str(value, 13));
    }

    logic->network_init();

    NetworkSetup::copy_keys_to_identity(true, true);
    announcer.end_change(DEVICE_STATUS_UPDATING_CONFIG);

    if (panel)
    {
        std::vector<unsigned char> in_force = NetworkSetup::configuration_value();
        DravikFrontpanel::GetInstance()->tx_value(msg->target, in_force);
        logic->frontpanel_write_status(C_PanelReady);
    }
}
