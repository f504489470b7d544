#pragma once
// The system command behind the three clock keys: "/Sys/Clock" (the local date and time, which
// a read always takes from the clock service, never from the stored carrier value),
// "/Sys/TimeZone" (a TZ text) and "/Sys/NTPEnable" (0 or 1). Writes go through the clock
// service; a change of the time zone or of the time-server setting is announced to the network
// and copied into the own device identity.
#include "Dispatch/SysCommand.h"

class ClockTimeZoneSysMsg : public ISysMsg
{
public:
    /** "Get"/"GetStr" answer the key's value (the clock's own for "/Sys/Clock"); "Set"/"SetStr"
        write, a write without a value doing nothing; every other command leaves message and
        keys as they are. */
    void process(std::unique_ptr<Msg>& msg) override;

private:
    void read(std::unique_ptr<Msg>& msg);
    void write(std::unique_ptr<Msg>& msg);
};
