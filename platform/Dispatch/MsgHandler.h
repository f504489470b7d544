#pragma once
// Base of the handler threads (system, hardware, DSP, control engine): a thread together with
// the bounded queue it is the only consumer of.
#include "DataModel/DataModelContainer.h"
#include "Dispatch/Msg.h"
#include "Dispatch/Queue.h"
#include "Utility/Thread.h"

#include <memory>
#include <mutex>
#include <vector>

/** Capacity of a handler's ring: it holds at most C_MsgQueueSlots - 1 messages. */
constexpr int C_MsgQueueSlots = 100;

class MsgHandler : public orvane_linux::Thread, public Queue<Msg, C_MsgQueueSlots>
{
public:
    explicit MsgHandler(const orvane_linux::thread_arg& arg) : orvane_linux::Thread(arg) { look_for_wakes_after_a_wake(); }
    ~MsgHandler() override = default;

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

    /** The key's stored value, read without changing the key: a byte queue gives its content
        as it is, since reading it the plain way would take the byte that the serial-IO task
        is to send next. Every other key reads as get_data reads it. */
    static DataModelValue stored_value(const std::string& key)
    {
        DataModelContainer* data = DataModelContainer::GetInstance();
        if (data->get_data_type(key) == DATA_BYTE_QUEUE)
            return data->vector_to_variant(key, std::vector<unsigned char>());
        return data->get_data(key);
    }

    /** The read that needs nothing but the data model: the key's stored value. */
    static void answer_stored_value(std::unique_ptr<Msg>& msg) { msg->value = stored_value(msg->target); }

protected:
    /** Holds the pass lock: the handler's thread for each pass over its queue, and
        whatever must not run beside a pass. */
    std::unique_lock<std::mutex> begin_pass() { return std::unique_lock<std::mutex>(pass_mutex); }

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

private:
    /** Held for a pass (begin_pass). */
    std::mutex pass_mutex;
};
