#pragma once
// "/Dev/SamplingRate": the audio sampling-rate code (0 is 48 kHz) is a setting of the board
// microcontroller, read once at start. A client reads the code the board started with; a new
// code goes to the microcontroller and the device reboots to take it into use
// (DravikPlatformLogic::set_sampling_rate).
#include "Dispatch/SysCommand.h"

/** "Get" answers the code the board logic read at start (the data model is not read); "Set"
    with a value hands the code to the microcontroller and reboots (it is never answered). Any
    other command, and a "Set" without value, does nothing. */
class SamplingRateSysMsg : public ISysMsg
{
public:
    void process(std::unique_ptr<Msg>& msg) override;
};
