#include "Commands/SamplingRateCommand.h"

#include "Board/DravikPlatformLogic.h"
#include "DataModel/DataModelContainer.h"
#include "Utility/Log.h"

void SamplingRateSysMsg::process(std::unique_ptr<Msg>& msg)
{
    const bool read = msg->cmd == DravikCommand_Get;
    const bool write = msg->cmd == DravikCommand_Set && msg->value.which() != VALUE_BLANK;
    if (!read && !write)
        return;
    DravikPlatformLogic* logic = sys_board_logic();
    if (logic == nullptr)
    {
        DebugMsg::print_console("SamplingRateSysMsg: no board logic");
        msg->result = SYS_MSG_FAILED;
        return;
    }
    if (read)
        msg->value = DataModelValue(logic->get_sampling_rate());
    else
        logic->set_sampling_rate(DataModelContainer::variant_to_int(msg->value));
}
