#include "Dispatch/MsgDispatcher.h"

#include "DataModel/DataModelContainer.h"
#include "Utility/Log.h"

#include <chrono>
#include <thread>

namespace
{
constexpr int C_HandlerTypes = HANDLER_CTL + 1;

std::atomic<MsgDispatcher::HandlerSource> handler_sources[C_HandlerTypes] = {};
} // namespace

MsgDispatcher::~MsgDispatcher() = default;

void MsgDispatcher::set_handler_source(DataHandlerType type, HandlerSource source)
{
    if (type > HANDLER_NONE && type < C_HandlerTypes)
        handler_sources[type] = source;
}

int MsgDispatcher::dispatch(MsgCallback reply_callback, OrvaneDravikCommandID cmd, const std::string& key)
{
    DataModelValue none;
    return xdispatch(SET_DATA_NONE, std::move(reply_callback), cmd, key, none);
}

int MsgDispatcher::dispatch(SetDataMode mode, MsgCallback reply_callback, OrvaneDravikCommandID cmd,
                            const std::string& key, DataModelValue& value)
{
    return xdispatch(mode, std::move(reply_callback), cmd, key, value);
}

int MsgDispatcher::dispatch(SetDataMode mode, OrvaneDravikCommandID cmd, const std::string& key, DataModelValue& value)
{
    return dispatch(mode, MsgCallback(), cmd, key, value);
}

int MsgDispatcher::dispatch(std::unique_ptr<Msg>&& msg)
{
    if (!msg)
        return DISPATCH_NO_HANDLER;
    if (!accepting)
    {
        DebugMsg::print_console("Not accepting new message: ", msg->target);
        return DISPATCH_REFUSED;
    }
    return xroute(msg, false);
}

int MsgDispatcher::dispatch_no_check(MsgCallback reply_callback, OrvaneDravikCommandID cmd, const std::string& key)
{
    std::unique_ptr<Msg> msg(new Msg(std::move(reply_callback), SET_DATA_NONE, cmd, key, DataModelValue()));
    return xroute(msg, true);
}

int MsgDispatcher::xdispatch(SetDataMode mode, MsgCallback reply_callback, OrvaneDravikCommandID cmd,
                             const std::string& key, DataModelValue& value)
{
    if (!accepting)
    {
        DebugMsg::print_console("Not accepting new message: ", key);
        return DISPATCH_REFUSED;
    }
    std::unique_ptr<Msg> msg(new Msg(std::move(reply_callback), mode, cmd, key, std::move(value)));
    return xroute(msg, false);
}

int MsgDispatcher::xroute(std::unique_ptr<Msg>& msg, bool name_key_when_invalid)
{
    const DataHandlerType type = DataModelContainer::GetInstance()->get_handler_type(msg->target);
    const HandlerSource source = (type > HANDLER_NONE && type < C_HandlerTypes) ? handler_sources[type].load() : nullptr;
    MsgHandler* handler = source != nullptr ? source() : nullptr;
    if (handler == nullptr)
    {
        // A key that names no handler we have is never carried out: say so rather than report
        // it queued, so that the caller answers with a failure instead of waiting for a reply.
        if (name_key_when_invalid)
            DebugMsg::print_console("Invalid message target: ", msg->target);
        else
            DebugMsg::print_console("Invalid message target.");
        msg.reset();
        return DISPATCH_NO_HANDLER;
    }

    // Back-pressure: retry every millisecond while the handler works its queue off, for as long
    // as that takes; a message once built is never dropped (the stored values the data loader
    // applies at start-up would be lost). The front end's thread waits only as long as the
    // handler takes to make room.
    while (!handler->add_to_queue(msg))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return DISPATCH_QUEUED;
}
