#pragma once
// The block of lines every daemon start writes at the head of its part of the daemon log
// "./tmp/orvane.log": the device's identity, versions and main settings, so that a log sent in
// for support tells which device and which set-up it came from.
class DravikPlatformLogic;

namespace boot_log
{
/** Writes the start block for the board (the work of DravikPlatformLogic::boot_log_init)
    and ends with the DSP verification result; returns that result. */
bool write_start_block(DravikPlatformLogic& logic);
} // namespace boot_log
