#include "Commands/ClockCommand.h"

#include "Board/DeviceAnnouncer.h"
#include "DataModel/DataModelContainer.h"
#include "Services/ClockService.h"
#include "identity/XDravikDeviceID.h"

namespace
{
const char* const C_ClockKey = "/Sys/Clock";
const char* const C_TimeZoneKey = "/Sys/TimeZone";
const char* const C_NtpKey = "/Sys/NTPEnable";
} // namespace

void ClockTimeZoneSysMsg::read(std::unique_ptr<Msg>& msg)
{
    if (msg->target == C_ClockKey)
        msg->value = DravikClock::GetInstance()->get_localtime();
    else
        msg->value = DataModelContainer::GetInstance()->get_data(msg->target);
}

void ClockTimeZoneSysMsg::process(std::unique_ptr<Msg>& msg)
{
    switch (msg->cmd)
    {
        case DravikCommand_Get:
        case DravikCommand_GetStr:
            read(msg);
            break;
        case DravikCommand_Set:
        case DravikCommand_SetStr:
            write(msg);
            break;
        default:
            break;
    }
}

void ClockTimeZoneSysMsg::write(std::unique_ptr<Msg>& msg)
{
    if (msg->value.which() == VALUE_BLANK)
        return;
    DataModelContainer* data = DataModelContainer::GetInstance();
    // Stored as it came. A value the key refuses is not stored; what follows then acts on the
    // value it held.
    data->set_data(msg->mode, msg->target, msg->value);

    DravikClock* clock = DravikClock::GetInstance();
    if (msg->target == C_ClockKey)
    {
        clock->set_localtime(data->get_data_to_str(C_ClockKey));
        return;
    }
    if (msg->target != C_TimeZoneKey && msg->target != C_NtpKey)
        return;

    DeviceAnnouncer& announcer = DeviceAnnouncer::current();
    announcer.begin_change(DEVICE_STATUS_INFO_UPDATED);
    if (msg->target == C_TimeZoneKey)
    {
        const std::string zone = data->get_data_to_str(C_TimeZoneKey);
        clock->get_rtc().set_time_zone(zone);
        announcer.change_identity([&](XDravikDeviceID& own) { own.XsetDeviceTimeZone(juce::String(zone)); });
    }
    else
    {
        const bool ntp = data->get_data_to_bool(C_NtpKey);
        if (ntp)
            clock->enable_ntp();
        else
            clock->disable_ntp();
        announcer.change_identity([&](XDravikDeviceID& own) { own.XsetDeviceNTPEnabled(ntp); });
    }
    announcer.end_change(DEVICE_STATUS_INFO_UPDATED);
}
