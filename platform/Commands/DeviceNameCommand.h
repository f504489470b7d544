#pragma once
// "/Dev/Name": the device's name, kept in the data model and in the own device identity that
// heartbeats and device-information replies report. A new name is announced at once and
// shown on a display front panel.
#include "Dispatch/SysCommand.h"

#include <string>

/** "SetStr" with a value stores and announces the name; "Get" answers the stored name;
    every other command leaves message and device untouched. */
class DeviceNameSysMsg : public ISysMsg
{
public:
    void process(std::unique_ptr<Msg>& msg) override;
};

/** The value a text key takes from a write: a byte sequence (as the front end may pass it on)
    converted for the key, anything else as it came. */
DataModelValue text_value_for_key(const std::string& key, const DataModelValue& value);
