// The board logic's choice of the task that serves the IO cards.
#include "Board/DravikPlatformLogic.h"

#include "Dispatch/TimerEventManager.h"
#include "Models/ModelSelect.h"
#include "Models/ModelTables.h"
#include "Services/SerialBridge.h"
#include "Tasks/LogicIOTask.h"
#include "Tasks/SerialIOTask.h"
#include "Utility/Log.h"

#include <memory>

bool DravikPlatformLogic::serial_init()
{
    set_read_scheme(false);
    const DravikModelInfo& model_info = get_model_info();
    // The model by the identifier its table is listed under, whichever spelling the board has.
    const DravikModelTableEntry* entry = find_model_table(model_info.model_id);
    const std::string model = entry != nullptr ? entry->model_id : model_info.model_id;
    const bool serial_io = model_uses_serial_io(model, get_board_ver());
    if (model == "DRAVIK_MOSK1" || model == "DRAVIK_MOSK2" || model == "SORNET")
        DebugMsg::print_console(serial_io ? "Mosk1 is using new Serial IO Timer." : "Mosk1 is using OLD Logic IO Timer.");
    else if (model == "DRAVIK_VINT")
        DebugMsg::print_console(serial_io ? "Vint is using NEW Serial IO Timer." : "Vint is using OLD Logic IO Timer.");
    set_read_scheme(serial_io);

    const std::string name = serial_io ? DravikSerialIOTimerEvent::C_TaskName : DravikLogicIOTimerEvent::C_TaskName;
    const orvane_linux::thread_arg arg = TimerEventManager::timerevent_thread_arg(name);
    std::unique_ptr<ITimerEvent> task;
    if (serial_io)
    {
        // The bridge takes what the task receives from the serial cards from its first cycle.
        DravikSerial::GetInstance();
        task.reset(new DravikSerialIOTimerEvent(this, arg, name, DravikSerialIOTimerEvent::C_IntervalMs, false));
    }
    else
        task.reset(new DravikLogicIOTimerEvent(this, arg, name, DravikLogicIOTimerEvent::C_IntervalMs, false));
    task->start(nullptr);
    TimerEventManager::GetInstance()->add_task(std::move(task));
    return true;
}
