#include "Commands/LogPackage.h"

#include "Board/BootLog.h"
#include "Board/DravikPlatformLogic.h"
#include "Commands/FileTransferCommand.h"
#include "Utility/Log.h"

void LogPrepareSysMsg::process(std::unique_ptr<Msg>& msg)
{
    // A peer's plain read between two chunks of a download of the package would replace the
    // file under it, and the chunks still to come would belong to another archive.
    if (msg->is_read() && FileTransferSysMsg::is_being_downloaded(boot_log::C_PackagePath))
        return;
    DravikPlatformLogic* logic = sys_board_logic();
    if (logic == nullptr)
    {
        DebugMsg::print_console("LogPrepareSysMsg: no board logic");
        msg->result = SYS_MSG_FAILED;
        return;
    }
    logic->prepare_log();
    // The package just replaced is not the one any running download began on.
    FileTransferSysMsg::end_downloads(boot_log::C_PackagePath);
}
