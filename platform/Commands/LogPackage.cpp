#include "Commands/LogPackage.h"

#include "Utility/Log.h"

#include "board/XDeviceIo.h"

#include <cstdio>
#include <string>

namespace log_package
{
void prepare_log()
{
    if (std::remove(C_PackagePath) != 0)
        DebugMsg::print_console("Cannot removing previous log package file");
    if (std::remove(C_TempPath) != 0)
        DebugMsg::print_console("Cannot removing previous log package tmp file");

    std::string command = std::string("tar czf ") + C_TempPath + " ";
    for (const char* name : {"orvane.log", "orvane_runtime.log"})
        command += std::string("-C ./tmp/ ") + name + " ";
    if (dravik::io::runShell(command) < 0)
        DebugMsg::print_console("Error creating archive log tmp package");
    if (dravik::io::runShell(std::string("mv ") + C_TempPath + " " + C_PackagePath) < 0)
        DebugMsg::print_console("Error moving archive log tmp package");
}
} // namespace log_package

void LogPrepareSysMsg::act(std::unique_ptr<Msg>&)
{
    log_package::prepare_log();
}
