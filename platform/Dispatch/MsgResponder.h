#pragma once
// The objects that dispatch messages and wait for the handlers' answers implement this; their
// reply callbacks call receive_response on the handler's thread.
#include "Dispatch/Msg.h"

#include <memory>

class MsgResponder
{
public:
    virtual ~MsgResponder() = 0;
    /** The handled message; the responder may take it out of the pointer. */
    virtual void receive_response(std::unique_ptr<Msg>& msg) = 0;

    /** A reply callback bound to this responder's receive_response. */
    MsgCallback reply_callback()
    {
        return [this](std::unique_ptr<Msg>& msg) { receive_response(msg); };
    }
};

inline MsgResponder::~MsgResponder() = default;
