#include "Commands/DeviceNameCommand.h"

#include "Board/DeviceAnnouncer.h"
#include "Board/DravikPlatformLogic.h"
#include "Commands/BoardCommands.h"
#include "DataModel/DataModelContainer.h"
#include "Dispatch/ServiceLinks.h"
#include "Models/ModelSelect.h"
#include "Utility/Log.h"
#include "identity/XDravikDeviceID.h"

void DeviceNameSysMsg::process(std::unique_ptr<Msg>& msg)
{
    DataModelContainer* data = DataModelContainer::GetInstance();
    if (msg->cmd == DravikCommand_Get)
    {
        msg->value = data->get_data(msg->target);
        return;
    }
    if (msg->cmd != DravikCommand_SetStr || msg->value.which() == VALUE_BLANK)
        return;

    // A value the key refuses is not stored: the name it holds is announced again.
    data->set_data(msg->mode, msg->target, msg->value);
    const std::string name = data->get_data_to_str(msg->target);
    DebugMsg::print_console("New Device Name is: ", name);

    DeviceAnnouncer& announcer = DeviceAnnouncer::current();
    announcer.begin_change(DEVICE_STATUS_INFO_UPDATED);
    announcer.change_identity([&](XDravikDeviceID& own) { own.XsetDeviceName(juce::String::fromUTF8(name.c_str())); });
    announcer.end_change(DEVICE_STATUS_INFO_UPDATED);

    DravikPlatformLogic* logic = sys_board_logic();
    if (logic == nullptr || logic->get_model_info().frontpanel_type != 1)
        return;
    if (IFrontPanelLink* front_panel = service_links::front_panel())
        front_panel->tx_value(msg->target, DataModelContainer::variant_to_vector(data->get_data(msg->target)));
}
