#pragma once
// "/Dev/Name": the device's name, kept in the data model and in the own device identity that
// heartbeats and device-information replies report. A new name is announced at once and
// shown on a display front panel.
#include "Dispatch/SysCommand.h"

#include <string>

/** "SetStr" with a value stores it as it came (the key's range check applies) and announces
    the name the key then holds; "Get" answers the stored name; every other command leaves
    message and device untouched. */
class DeviceNameSysMsg : public ISysMsg
{
public:
    void process(std::unique_ptr<Msg>& msg) override;
};

