#pragma once
// The "JuceNetwork" task (every 1000 ms) gives the class library's shared network timer its
// tick: idle time-outs, online countdowns and the periodic work of the network services run
// on it. The task asks for the externally driven tick when it is made, which the front end
// does before any network object of the daemon exists.
#include "Dispatch/TimerEvent.h"

class DravikJuceNetworkTimerEvent : public ITimerEvent
{
public:
    DravikJuceNetworkTimerEvent(const orvane_linux::thread_arg& arg, const std::string& name, uint32_t interval_ms,
                                bool once);
    ~DravikJuceNetworkTimerEvent() override;

    /** For ever: wait for the manager's wake-up, then one tick. */
    void run() override;
    /** One tick of the network timer. */
    void pass();

    static constexpr const char* C_TaskName = "JuceNetwork";
    static constexpr uint32_t C_IntervalMs = 1000;
};
