#include "Tasks/NetworkTimerTask.h"

#include "network/XNetworkTimerManager.h"

DravikJuceNetworkTimerEvent::DravikJuceNetworkTimerEvent(const orvane_linux::thread_arg& arg, const std::string& name,
                                                         uint32_t interval_ms, bool once)
    : ITimerEvent(arg, name, interval_ms, once)
{
    (void)XNetworkTimerManager::XuseExternalTimeOut();
}

DravikJuceNetworkTimerEvent::~DravikJuceNetworkTimerEvent() = default;

void DravikJuceNetworkTimerEvent::run()
{
    run_each_wakeup("DravikJuceNetworkTimerEvent::run", [this] { pass(); });
}

void DravikJuceNetworkTimerEvent::pass()
{
    if (XNetworkTimerManager* timer = XNetworkTimerManager::XgetInstance())
        timer->XexternalTimeOut();
}
