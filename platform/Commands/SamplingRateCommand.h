#pragma once
// "/Dev/SamplingRate": the audio sampling-rate code (0 is 48 kHz) is a setting of the board
// microcontroller, read once at start. A client reads the code the board started with; a new
// code goes to the microcontroller and the device reboots to take it into use.
#include "Dispatch/SysCommand.h"

class DravikPlatformLogic;

/** Every read answers the code the board logic read at start (the data model is not read);
    "Set" with a value hands the code to the microcontroller and reboots (it is never
    answered). Any other command, and a "Set" without value, does nothing. */
class SamplingRateSysMsg : public ISysMsg
{
public:
    void answer_read(std::unique_ptr<Msg>& msg) override;
    bool reads_stored_value() const override { return false; }

protected:
    void act(std::unique_ptr<Msg>& msg) override;
};

/** Writes the new code (its low byte) to the microcontroller, reboots the device and waits
    for the reboot for ever: the calling thread never comes back. When the reboot does not
    happen the thread stays here and the console tells the operator to reboot by hand. */
[[noreturn]] void set_sampling_rate(DravikPlatformLogic& logic, int code);
