#pragma once
// "/Dev/Password": the device's password, kept in the data model (from where the board logic,
// the text-control login and the front end read it) and in the own device identity, whose
// device-information reply carries it as the protocol requires. A new password is announced
// at once. It never appears in the clear on the console or in a log.
#include "Dispatch/SysCommand.h"

#include <string>

/** "SetStr" with a value stores and announces the password (the empty text removes it);
    every other command leaves message and device untouched. The password is never read back
    on the control port: a read is answered with no value (which the front end answers as a
    segment that cannot be read), whatever data the read carried. */
class PasswordSysMsg : public ISysMsg
{
public:
    /** What a console line shows of a password: "(none)" for the empty text, a fixed mask
        otherwise (neither the text nor its length). */
    static std::string masked(const std::string& password);

    void answer_read(std::unique_ptr<Msg>& msg) override;

    bool reads_stored_value() const override { return false; }

protected:
    void act(std::unique_ptr<Msg>& msg) override;
};
