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
    /** Every read answers the key's value (the clock's own for "/Sys/Clock"). */
    void answer_read(std::unique_ptr<Msg>& msg) override;
    bool reads_stored_value() const override { return false; }

protected:
    /** "Set"/"SetStr" write; a write without a value does nothing, and every other command
        leaves message and keys as they are. */
    void act(std::unique_ptr<Msg>& msg) override;

private:
    void write(std::unique_ptr<Msg>& msg);
};
