#pragma once
// The "Meters" task (every 40 ms): collects the netlist values that changed since its last
// pass and hands them, connection by connection, to the front end's subscription workers,
// which send them as one "Update" (DSP values) and one "UpdateStr" (control and data-block
// texts) message per connection.
//
// A pass holds the front end's subscription lock throughout. A worker that is still sending
// is left alone (its messages are not touched) and gets later changes in a later pass. A
// change is taken by every connection that subscribed to it in the same pass and then marked
// done. The static subscription's keys reach the clients through the front end's value
// listeners, which send them at once; the pass only marks their changes done.
#include "Dispatch/TimerEvent.h"

class IFrontEndLink;
class DravikNetworkCurrentValue;

class DravikTargetUpdateTimerEvent : public ITimerEvent
{
public:
    DravikTargetUpdateTimerEvent(const orvane_linux::thread_arg& arg, const std::string& name, uint32_t interval_ms,
                                 bool once);
    ~DravikTargetUpdateTimerEvent() override;

    /** For ever: wait for the manager's wake-up, then one pass with the front end as it is
        plugged in (none: nothing to do). */
    void run() override;

    /** One pass over the front end's subscriptions. True when a worker was still sending,
        so that its changes wait for a later pass. */
    static bool pass(IFrontEndLink& front_end, DravikNetworkCurrentValue& current);

    static constexpr const char* C_TaskName = "Meters";
    static constexpr uint32_t C_IntervalMs = 40;
};
