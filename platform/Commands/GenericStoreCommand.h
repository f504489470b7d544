#pragma once
// The generic store: the command of every system key that needs no action of its own
// (status and load values, addresses, stored project files, switches and the like).
#include "Dispatch/SysCommand.h"

/** Reads answer the key's current value (the base's read); writes ("Set", "SetStr",
    "Upload") that carry a value store it with the message's write mode. Other commands leave
    message and data model as they came. */
class GenericSysMsg : public ISysMsg
{
protected:
    void act(std::unique_ptr<Msg>& msg) override;
};
