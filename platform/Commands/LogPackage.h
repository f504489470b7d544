#pragma once
// "/CPU/Log/Prepare": rebuilds the log package "./tmp/orvane_log.tar.gz"
// (DravikPlatformLogic::prepare_log), which the design software then fetches with the device
// protocol's file download.
#include "Dispatch/SysCommand.h"

/** Rebuilds the log package for every command, a read too, except a read while the package is
    being downloaded (FileTransferSysMsg::is_being_downloaded), which leaves the package as it
    is; the message is answered as it came. A package packed anew ends the downloads of the
    old one (FileTransferSysMsg::end_downloads). */
class LogPrepareSysMsg : public ISysMsg
{
public:
    void process(std::unique_ptr<Msg>& msg) override;
};
