#pragma once
// "K10Wdt", every 30000 ms and only in DSP boot mode 1 (which arms the board watchdog):
// refreshes the board microcontroller's watchdog, saying when on the console.
#include "Dispatch/TimerEvent.h"

class DravikPlatformLogic;

class DravikK10WdtTimerEvent : public ITimerEvent
{
public:
    DravikK10WdtTimerEvent(const orvane_linux::thread_arg& arg, const std::string& name, uint32_t interval_ms,
                           bool once);
    ~DravikK10WdtTimerEvent() override;

    void run() override;
    /** One refresh. */
    void pass();

private:
    DravikPlatformLogic* logic;
};
