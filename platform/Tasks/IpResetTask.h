#pragma once
// "K10ipReset", every 1000 ms: carries out the reset of the network settings and the password
// that the board microcontroller asks for (status bit 0x40, the reset button held) and tells
// the microcontroller when it is done. The microcontroller clears the bit then; while the bit
// stays set, every pass resets again.
#include "Dispatch/TimerEvent.h"

#include <chrono>

class DravikPlatformLogic;

class DravikK10ipResetTimerEvent : public ITimerEvent
{
public:
    DravikK10ipResetTimerEvent(const orvane_linux::thread_arg& arg, const std::string& name, uint32_t interval_ms,
                               bool once);
    ~DravikK10ipResetTimerEvent() override;

    void run() override;
    /** One look at the status word, and the reset when it asks for one. True when it reset. */
    bool pass();

    /** The pause between the front panel's reset notice and the reset (3 s; tests shorten
        it). */
    static void set_settle_time(std::chrono::milliseconds time);

private:
    DravikPlatformLogic* logic;
};
