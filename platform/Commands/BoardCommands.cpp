#include "Commands/BoardCommands.h"

#include "Board/DravikPlatformLogic.h"
#include "DataModel/DataModelContainer.h"
#include "Dispatch/HwMsgHandler.h"
#include "Models/ModelSelect.h"
#include "Utility/Log.h"
#include "setting/XSystemSetting.h"

#include <algorithm>
#include <string>

namespace
{
bool is_blank(const DataModelValue& value)
{
    return value.which() == VALUE_BLANK;
}

/** A value as text: the bytes of a byte sequence as they are, anything else by its form. */
std::string text_of(const DataModelValue& value)
{
    if (const DataModelVector* bytes = boost::get<DataModelVector>(&value))
        return std::string(bytes->data.begin(), bytes->data.end());
    return DataModelContainer::variant_to_string(value);
}

/** Stores the value silently and answers what the key then holds as an integer. */
int store_switch(const std::unique_ptr<Msg>& msg)
{
    DataModelContainer* data = DataModelContainer::GetInstance();
    data->set_data(SET_DATA_SILENT, msg->target, msg->value);
    return data->get_data_to_int(msg->target);
}

DravikPlatformLogic* logic_or_fail(std::unique_ptr<Msg>& msg, const char* command)
{
    DravikPlatformLogic* logic = sys_board_logic();
    if (logic == nullptr)
    {
        DebugMsg::print_console(command, ": no board logic");
        msg->result = SYS_MSG_FAILED;
    }
    return logic;
}
} // namespace

std::uint8_t slot_report_byte(int card_type, int card_kind)
{
    if (card_type == 11)
    {
        switch (card_kind)
        {
        case 600103:
        case 600119:
        case 600123:
        case 600124:
            return 8;
        case 600120:
        case 600122:
            return 9;
        default:
            return 11;
        }
    }
    if (card_type == 17)
    {
        switch (card_kind)
        {
        case 600130:
            return 15;
        case 600131:
            return 16;
        default:
            return 17;
        }
    }
    return static_cast<std::uint8_t>(card_type);
}

std::vector<std::uint8_t> slot_report(const std::vector<int>& card_types, const std::vector<int>& card_kinds)
{
    std::vector<std::uint8_t> report;
    report.reserve(std::max(card_types.size(), C_SlotReportLength));
    for (size_t slot = 0; slot < card_types.size(); ++slot)
    {
        // The slot configuration may not have run yet: no word is no special kind.
        const int kind = slot < card_kinds.size() ? card_kinds[slot] : 0;
        report.push_back(slot_report_byte(card_types[slot], kind));
    }
    if (report.size() < C_SlotReportLength)
        report.resize(C_SlotReportLength, 0);
    return report;
}

void ModelNameSysMsg::process(std::unique_ptr<Msg>& msg)
{
    if (msg->cmd != DravikCommand_Get)
        return;
    if (DravikPlatformLogic* logic = logic_or_fail(msg, "ModelNameSysMsg"))
        msg->value = logic->get_model_info().model_name;
}

void SerialNoSysMsg::process(std::unique_ptr<Msg>& msg)
{
    if (msg->cmd != DravikCommand_GetStr && msg->cmd != DravikCommand_SetStr)
        return;
    DravikPlatformLogic* logic = logic_or_fail(msg, "SerialNoSysMsg");
    if (logic == nullptr)
        return;
    if (msg->cmd == DravikCommand_GetStr)
        msg->value = logic->read_serial_no();
    else
        // The microcontroller keeps 24 characters; a longer number is not written.
        logic->write_serial_no(text_of(msg->value));
}

void SlotInfoSysMsg::process(std::unique_ptr<Msg>& msg)
{
    DataModelContainer* data = DataModelContainer::GetInstance();
    switch (msg->cmd)
    {
    case DravikCommand_Get:
        if (DravikPlatformLogic* logic = logic_or_fail(msg, "SlotInfoSysMsg"))
        {
            const std::vector<std::uint8_t> report = slot_report(logic->get_slot_type(), logic->get_slot_ctl_type());
            msg->value = data->vector_to_variant(msg->target, report);
        }
        return;
    case DravikCommand_Upload:
        // Taken into use by the slot configuration of the next start.
        if (!is_blank(msg->value))
            data->set_data(SET_DATA_SILENT, msg->target, msg->value);
        return;
    case DravikCommand_Download:
        DebugMsg::print_console("download slot info");
        msg->value = data->get_data(msg->target);
        return;
    default:
        return;
    }
}

void AnalogMuteSysMsg::process(std::unique_ptr<Msg>& msg)
{
    // A read applies the stored mute as any command does, but not while a netlist loads: the
    // load mutes the device until its run, whatever the key holds, and a peer's plain read must
    // not unmute it meanwhile (see is_read_command).
    if (msg->is_read())
    {
        const DravikPlatformLogic* loading = sys_board_logic();
        if (loading == nullptr || loading->is_netlist_loading())
            return;
    }
    const int mute = store_switch(msg);
    XSystemSetting::XgetInstance()->XupdateSystemDeviceStatusFlag(DEVICE_STATUS_MUTE, mute != 0);
    if (DravikPlatformLogic* logic = logic_or_fail(msg, "AnalogMuteSysMsg"))
        logic->device_mute(mute != 0);
}

void FrontPanelFlashSysMsg::process(std::unique_ptr<Msg>& msg)
{
    // Any command shows the flash state the key then holds: a read, which comes without a
    // value and so stores nothing, shows the stored one again.
    const int flash = store_switch(msg);
    XSystemSetting::XgetInstance()->XupdateSystemDeviceStatusFlag(DEVICE_STATUS_FLASHING, flash != 0);
    DravikPlatformLogic* logic = logic_or_fail(msg, "FrontPanelFlashSysMsg");
    if (logic == nullptr)
        return;
    DebugMsg::print_console(flash != 0 ? "Flashing front panel" : "Not flashing front panel");
    logic->flash_k10_led(flash != 0);
}
