#pragma once
// The block of lines every daemon start writes at the head of its part of the daemon log
// "./tmp/orvane.log": the device's identity, versions and main settings, so that a log sent in
// for support tells which device and which set-up it came from. The log package packs the logs
// into one archive that the design software fetches with the device protocol's file download.
class DravikPlatformLogic;

namespace boot_log
{
/** Writes the start block for the board (the work of DravikPlatformLogic::boot_log_init)
    and ends with the DSP verification result; returns that result. */
bool write_start_block(DravikPlatformLogic& logic);

/** The log package, built under the temporary name and then moved into place, so that a
    download never sees half an archive. */
constexpr const char* C_PackagePath = "./tmp/orvane_log.tar.gz";
constexpr const char* C_PackageTempPath = "./tmp/orvane_log.tmp";
} // namespace boot_log
