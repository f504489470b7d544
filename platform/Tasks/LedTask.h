#pragma once
// "Leds", every 200 ms: drives the signal and clip LEDs of the first input and output from
// the hardware subscription keys, and the network LED from the link of "eth0". Models with
// signal and clip indicators instead of a display (front-panel kind 2) get the four values
// as one record.
#include "Dispatch/TimerEvent.h"

#include <cstdint>

class DravikPlatformLogic;

class DravikLedsTimerEvent : public ITimerEvent
{
public:
    static constexpr std::uint8_t C_LedOff = 0;
    static constexpr std::uint8_t C_LedSignal = 1;
    static constexpr std::uint8_t C_LedClip = 2;
    static constexpr std::uint8_t C_NetworkUp = 1;
    static constexpr std::uint8_t C_NetworkDown = 2;

    DravikLedsTimerEvent(const orvane_linux::thread_arg& arg, const std::string& name, uint32_t interval_ms, bool once);
    ~DravikLedsTimerEvent() override;

    void run() override;
    void pass();

    /** The LED value of a clip and a signal-present value. */
    static std::uint8_t led_value(std::uint32_t clip, std::uint32_t signal);

private:
    DravikPlatformLogic* logic;
};
