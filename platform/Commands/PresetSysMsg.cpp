#include "Commands/PresetSysMsg.h"

#include "Board/DravikPlatformLogic.h"
#include "DataModel/DataModelContainer.h"
#include "DataModel/PresetFile.h"
#include "Dispatch/HwMsgHandler.h"
#include "Dispatch/ServiceLinks.h"
#include "Utility/Log.h"

#include <cstdio>

namespace
{
/** Display status words while a recall runs and after it. */
constexpr std::uint16_t C_StatusRecalling = 4;
constexpr std::uint16_t C_StatusIdle = 0;
const char* const C_SelectedPresetNameKey = "/Dev/SelectedPresetName";

bool is_blank(const DataModelValue& value)
{
    return value.which() == VALUE_BLANK;
}
} // namespace

DravikPlatformLogic* preset_board_logic()
{
    return dynamic_cast<DravikPlatformLogic*>(HwMsgHandler::get_board_logic());
}

void PresetRecallSysMsg::process(std::unique_ptr<Msg>& msg)
{
    if (msg->cmd != DravikCommand_Set)
        return;
    DataModelContainer* data = DataModelContainer::GetInstance();
    if (!is_blank(msg->value))
        data->set_data(SET_DATA_SILENT, msg->target, msg->value);

    DravikPlatformLogic* logic = preset_board_logic();
    if (logic == nullptr)
    {
        DebugMsg::print_console("PresetRecallSysMsg: no board logic");
        msg->result = SYS_MSG_FAILED;
        return;
    }
    logic->frontpanel_write_status(C_StatusRecalling);
    logic->preset_recall(data->get_data_to_int(msg->target), false);
    logic->frontpanel_write_status(C_StatusIdle);
}

void PresetDeleteSysMsg::process(std::unique_ptr<Msg>& msg)
{
    if (msg->cmd != DravikCommand_Set || is_blank(msg->value))
        return;
    DataModelContainer* data = DataModelContainer::GetInstance();
    // A value the key refuses removes nothing: the number the key still holds names another
    // preset than the one asked for.
    if (!data->set_data(msg->mode, msg->target, msg->value))
        return;
    // A missing file is no error: the preset is gone either way.
    std::remove(preset_file::path(data->get_data_to_int(msg->target)).c_str());
}

void SelectedPresetNumSysMsg::process(std::unique_ptr<Msg>& msg)
{
    DataModelContainer* data = DataModelContainer::GetInstance();
    switch (msg->cmd)
    {
    case DravikCommand_Get:
        msg->value = data->get_data(msg->target);
        return;
    case DravikCommand_Set:
    {
        if (is_blank(msg->value))
            return;
        data->set_data(msg->mode, msg->target, msg->value);
        std::string name = DravikPlatformLogic::get_preset_name(data->get_data_to_int(msg->target));
        if (name.size() < preset_file::C_NameSize)
            name.append(preset_file::C_NameSize - name.size(), ' ');
        if (IFrontPanelLink* front_panel = service_links::front_panel())
            front_panel->tx_value(C_SelectedPresetNameKey, std::vector<unsigned char>(name.begin(), name.end()));
        return;
    }
    default:
        return;
    }
}
