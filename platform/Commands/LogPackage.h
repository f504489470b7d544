#pragma once
// "/CPU/Log/Prepare": packs the daemon's logs into "./tmp/orvane_log.tar.gz", which the design
// software then fetches with the device protocol's file download. The package is built under a
// temporary name and moved into place, so a download never sees half an archive.
#include "Dispatch/SysCommand.h"

namespace log_package
{
constexpr const char* C_PackagePath = "./tmp/orvane_log.tar.gz";
constexpr const char* C_TempPath = "./tmp/orvane_log.tmp";

/** Rebuilds the package from "./tmp/orvane.log" and "./tmp/orvane_runtime.log", stored under
    their bare names (the work of DravikPlatformLogic::prepare_log). */
void prepare_log();
} // namespace log_package

/** Rebuilds the log package for every command but a read (a read only answers the key's
    stored value and leaves the package as it is); the message is answered as it came. */
class LogPrepareSysMsg : public ISysMsg
{
protected:
    void act(std::unique_ptr<Msg>& msg) override;
};
