#include "Tasks/WatchdogTask.h"

#include "Board/DravikPlatformLogic.h"
#include "Board/Platform.h"
#include "Utility/Log.h"

#include <ctime>

DravikK10WdtTimerEvent::DravikK10WdtTimerEvent(const orvane_linux::thread_arg& arg, const std::string& name,
                                               uint32_t interval_ms, bool once)
    : ITimerEvent(arg, name, interval_ms, once), logic(Platform::GetInstance()->GetDravikLogic())
{
}

DravikK10WdtTimerEvent::~DravikK10WdtTimerEvent() = default;

void DravikK10WdtTimerEvent::run()
{
    run_each_wakeup("DravikK10WdtTimerEvent::run", [this] { pass(); });
}

void DravikK10WdtTimerEvent::pass()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    DebugMsg::print_console("Refresh WDT @ sec = ", now.tv_sec, " and nsec = ", now.tv_nsec);
    if (logic != nullptr)
        logic->refresh_wdt();
}
