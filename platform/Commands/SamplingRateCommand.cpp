#include "Commands/SamplingRateCommand.h"

#include "Board/DravikPlatformLogic.h"
#include "Commands/BoardCommands.h"
#include "DataModel/DataModelContainer.h"
#include "Utility/Log.h"
#include "board/XDeviceIo.h"
#include "board/XMicroFirmware.h"

#include <chrono>
#include <thread>

void set_sampling_rate(DravikPlatformLogic& logic, int code)
{
    DebugMsg::print_console("New Sampling Rate = ", code);
    const std::uint8_t rate = static_cast<std::uint8_t>(code & 0xFF);
    static_cast<K10Interface&>(logic).write(0, dravik::micro::C_cmdSetSamplingRate, &rate, 1);
    DebugMsg::print_console("Please reboot device now if it doesn't reboot automatically!");
    // Let the microcontroller store the code before the board goes down.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    dravik::io::runShell("SysReset");
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(100));
}

namespace
{
DravikPlatformLogic* logic_or_fail(std::unique_ptr<Msg>& msg)
{
    DravikPlatformLogic* logic = sys_board_logic();
    if (logic == nullptr)
    {
        DebugMsg::print_console("SamplingRateSysMsg: no board logic");
        msg->result = SYS_MSG_FAILED;
    }
    return logic;
}
} // namespace

void SamplingRateSysMsg::answer_read(std::unique_ptr<Msg>& msg)
{
    if (DravikPlatformLogic* logic = logic_or_fail(msg))
        msg->value = DataModelValue(logic->get_sampling_rate());
}

void SamplingRateSysMsg::act(std::unique_ptr<Msg>& msg)
{
    if (msg->cmd != DravikCommand_Set || msg->value.which() == VALUE_BLANK)
        return;
    if (DravikPlatformLogic* logic = logic_or_fail(msg))
        set_sampling_rate(*logic, DataModelContainer::variant_to_int(msg->value));
}
