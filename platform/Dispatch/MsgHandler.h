#pragma once
// Base of the handler threads (system, hardware, DSP, control engine): a thread together with
// the bounded queue it is the only consumer of.
#include "Dispatch/Msg.h"
#include "Dispatch/Queue.h"
#include "Utility/Thread.h"

#include <memory>

/** Capacity of a handler's ring: it holds at most C_MsgQueueSlots - 1 messages. */
constexpr int C_MsgQueueSlots = 100;

class MsgHandler : public orvane_linux::Thread, public Queue<Msg, C_MsgQueueSlots>
{
public:
    explicit MsgHandler(const orvane_linux::thread_arg& arg) : orvane_linux::Thread(arg) {}
    ~MsgHandler() override = default;

    /** Answers a read on the calling thread when the handler can do so exactly as its own
        thread would next (it is idle and nothing waits in its queue): fills the message and
        returns true; false leaves the message as it was, to be queued. A handler whose reads
        need its thread keeps this one, which never answers. */
    virtual bool serve_read(std::unique_ptr<Msg>& msg)
    {
        (void)msg;
        return false;
    }

    /** True when no message waits (callers poll it to learn that the handler has worked
        off its queue). */
    bool is_empty() { return num_available() == 0; }

    /** Gives the handled message to its reply callback, if it has one. The callback is taken
        out of the message first, so that a responder that takes and deletes the message does
        not destroy the function while it runs. */
    static void reply(std::unique_ptr<Msg>& msg)
    {
        if (!msg || !msg->reply_cb)
            return;
        MsgCallback callback = std::move(msg->reply_cb);
        callback(msg);
    }

protected:
    /** One pass of the handler pattern: takes the messages queued now, in their order, lets
        handle() act on each and then answers it through reply(); handle() may take the
        message (a handler that drops a message without answering releases it). Whatever is
        left in the pointer afterwards is deleted. */
    template <typename Handle>
    void drain(Handle&& handle)
    {
        const int count = num_available();
        for (int i = 0; i < count; ++i)
        {
            std::unique_ptr<Msg> msg;
            remove_from_queue(msg);
            if (!msg)
                break;
            handle(msg);
            reply(msg);
        }
    }
};
