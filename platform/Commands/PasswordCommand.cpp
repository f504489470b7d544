#include "Commands/PasswordCommand.h"

#include "Board/DeviceAnnouncer.h"
#include "DataModel/DataModelContainer.h"
#include "identity/XDravikDeviceID.h"

void PasswordSysMsg::process(std::unique_ptr<Msg>& msg)
{
    if (msg->cmd != DravikCommand_SetStr || msg->value.which() == VALUE_BLANK)
        return;

    DataModelContainer* data = DataModelContainer::GetInstance();
    data->set_data(msg->mode, msg->target, msg->value);
    const std::string password = data->get_data_to_str(msg->target);

    DeviceAnnouncer& announcer = DeviceAnnouncer::current();
    announcer.begin_change(DEVICE_STATUS_INFO_UPDATED);
    announcer.change_identity(
        [&](XDravikDeviceID& own) { own.XsetDevicePassword(juce::String::fromUTF8(password.c_str())); });
    announcer.end_change(DEVICE_STATUS_INFO_UPDATED);
}
