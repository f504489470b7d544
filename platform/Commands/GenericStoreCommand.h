#pragma once
// The generic store: the command of every system key that needs no action of its own
// (status and load values, addresses, stored project files, switches and the like).
#include "Dispatch/SysCommand.h"

/** Reads ("Get", "GetStr", "Download") answer the key's current value; writes ("Set",
    "SetStr", "Upload") that carry a value store it with the message's write mode. Other
    commands leave message and data model as they came. */
class GenericSysMsg : public ISysMsg
{
public:
    void process(std::unique_ptr<Msg>& msg) override;
};
