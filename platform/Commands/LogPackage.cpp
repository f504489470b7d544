#include "Commands/LogPackage.h"

#include "Board/DravikPlatformLogic.h"
#include "Utility/Log.h"

void LogPrepareSysMsg::process(std::unique_ptr<Msg>& msg)
{
    // A read never changes the device (see is_read_command): a peer's plain read must not
    // replace a package that is being downloaded.
    if (msg->is_read())
        return;
    DravikPlatformLogic* logic = sys_board_logic();
    if (logic == nullptr)
    {
        DebugMsg::print_console("LogPrepareSysMsg: no board logic");
        msg->result = SYS_MSG_FAILED;
        return;
    }
    logic->prepare_log();
}
