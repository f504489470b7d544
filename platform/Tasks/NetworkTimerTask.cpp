#include "Tasks/NetworkTimerTask.h"

#include "Utility/Log.h"
#include "network/XNetworkTimerManager.h"

DravikJuceNetworkTimerEvent::DravikJuceNetworkTimerEvent(const orvane_linux::thread_arg& arg, const std::string& name,
                                                         uint32_t interval_ms, bool once)
    : ITimerEvent(arg, name, interval_ms, once), driving(XNetworkTimerManager::XuseExternalTimeOut())
{
    if (!driving)
        DebugMsg::print_console(name, ": the network timer ticks by itself");
}

DravikJuceNetworkTimerEvent::~DravikJuceNetworkTimerEvent() = default;

void DravikJuceNetworkTimerEvent::run()
{
    run_each_wakeup("DravikJuceNetworkTimerEvent::run", [this] { pass(); });
}

void DravikJuceNetworkTimerEvent::pass()
{
    if (!driving)
        return;
    if (XNetworkTimerManager* timer = XNetworkTimerManager::XgetInstance())
        timer->XexternalTimeOut();
}
