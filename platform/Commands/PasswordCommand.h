#pragma once
// "/Dev/Password": the device's password, kept in the data model (from where the board logic,
// the text-control login and the front end read it) and in the own device identity, whose
// device-information reply carries it as the protocol requires. A new password is announced
// at once.
#include "Dispatch/SysCommand.h"

#include <string>

/** "SetStr" with a value stores and announces the password (the empty text removes it);
    every other command, reads included, leaves message and device untouched: the password is
    never read back, a read is answered with what the message brought (the front end's reads
    bring no value). */
class PasswordSysMsg : public ISysMsg
{
public:
    void process(std::unique_ptr<Msg>& msg) override;
};
