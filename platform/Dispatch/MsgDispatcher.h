#pragma once
// Routes every command for the daemon to one of the four handler threads, by the handler type
// that the data model names for the command's key. Front ends that dispatch derive from
// MsgDispatcher and MsgResponder.
#include "Dispatch/Msg.h"
#include "Dispatch/MsgHandler.h"

#include <atomic>
#include <memory>
#include <string>

/** What a dispatch did with the message. Anything but DISPATCH_QUEUED means that no handler
    will answer it: the caller answers its client with a failure itself. */
enum DispatchStatus : int
{
    DISPATCH_QUEUED = 0,
    /** New messages are not accepted now. */
    DISPATCH_REFUSED = 1,
    /** The key does not exist or names no handler that exists. */
    DISPATCH_NO_HANDLER = 2
};

class MsgDispatcher
{
public:
    /** Gives the handler object of one handler type, creating it on first use (the
        handlers' GetInstance). */
    using HandlerSource = MsgHandler* (*)();

    MsgDispatcher() = default;
    virtual ~MsgDispatcher() = 0;

    /** A message without value (mode SET_DATA_NONE, value blank). */
    int dispatch(MsgCallback reply_callback, OrvaneDravikCommandID cmd, const std::string& key);
    /** A message with a value; the value is moved into the message (a text or byte-sequence
        argument is left empty) once the message is built. */
    int dispatch(SetDataMode mode, MsgCallback reply_callback, OrvaneDravikCommandID cmd, const std::string& key,
                 DataModelValue& value);
    /** A message with a value and no reply callback. */
    int dispatch(SetDataMode mode, OrvaneDravikCommandID cmd, const std::string& key, DataModelValue& value);
    /** Queues a prepared message (a FileMsg, a message of the data loader). Pass a std::unique_ptr<Msg>: unless the message is
        queued or its key has no handler, it stays with the caller's pointer. */
    int dispatch(std::unique_ptr<Msg>&& msg);
    /** As the first form, also while new messages are not accepted. */
    int dispatch_no_check(MsgCallback reply_callback, OrvaneDravikCommandID cmd, const std::string& key);

    void AcceptNewMessage(bool accept) { accepting = accept; }
    bool IsAcceptingNewMessage() const { return accepting; }

    /** Installs where the messages of one handler type (HANDLER_SYS to HANDLER_CTL) go. The
        daemon's start-up installs the four handlers' GetInstance before anything dispatches. */
    static void set_handler_source(DataHandlerType type, HandlerSource source);
    /** The same for a handler class with a static GetInstance():
        MsgDispatcher::set_handler<DspMsgHandler>(HANDLER_DSP). */
    template <typename THandler>
    static void set_handler(DataHandlerType type)
    {
        set_handler_source(type, []() -> MsgHandler* { return THandler::GetInstance(); });
    }

private:
    /** Builds the message (the value moved into it) and routes it, unless new messages are
        refused. */
    int xdispatch(SetDataMode mode, MsgCallback reply_callback, OrvaneDravikCommandID cmd, const std::string& key,
                  DataModelValue& value);
    int xroute(std::unique_ptr<Msg>& msg, bool name_key_when_invalid);

    std::atomic<bool> accepting{true};
};
