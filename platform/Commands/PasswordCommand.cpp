#include "Commands/PasswordCommand.h"

#include "Board/DeviceAnnouncer.h"
#include "Commands/DeviceNameCommand.h"
#include "DataModel/DataModelContainer.h"
#include "Utility/Log.h"
#include "identity/XDravikDeviceID.h"

std::string PasswordSysMsg::masked(const std::string& password)
{
    return password.empty() ? "(none)" : "********";
}

void PasswordSysMsg::answer_read(std::unique_ptr<Msg>& msg)
{
    msg->value = DataModelValue();
}

void PasswordSysMsg::act(std::unique_ptr<Msg>& msg)
{
    if (msg->cmd != DravikCommand_SetStr || msg->value.which() == VALUE_BLANK)
        return;

    DataModelContainer* data = DataModelContainer::GetInstance();
    data->set_data(msg->mode, msg->target, text_value_for_key(msg->target, msg->value));
    const std::string password = data->get_data_to_str(msg->target);
    DebugMsg::print_console("New Device Password is: ", masked(password));

    DeviceAnnouncer& announcer = DeviceAnnouncer::current();
    announcer.begin_change(DEVICE_STATUS_INFO_UPDATED);
    announcer.change_identity(
        [&](XDravikDeviceID& own) { own.XsetDevicePassword(juce::String::fromUTF8(password.c_str())); });
    announcer.end_change(DEVICE_STATUS_INFO_UPDATED);
}
