#pragma once
// Base of the handler threads (system, hardware, DSP, control engine): a thread together with
// the bounded queue it is the only consumer of.
#include "DataModel/DataModelContainer.h"
#include "Dispatch/Msg.h"
#include "Dispatch/Queue.h"
#include "Utility/Thread.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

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

    /** Carries out a write on the calling thread when the handler can do so exactly as its
        own thread would next (it is idle and nothing waits in its queue): fills in the result
        and returns true; false leaves the message as it was, to be queued. A handler whose
        writes need its thread keeps this one, which never carries one out. */
    virtual bool serve_write(std::unique_ptr<Msg>& msg)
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

    /** The read that needs nothing but the data model: the key's stored value. A byte queue
        is answered with its content as it is: reading it the plain way would take the byte
        that the serial-IO task is to send next. */
    static void answer_stored_value(std::unique_ptr<Msg>& msg)
    {
        DataModelContainer* data = DataModelContainer::GetInstance();
        if (data->get_data_type(msg->target) == DATA_BYTE_QUEUE)
            msg->value = data->vector_to_variant(msg->target, std::vector<unsigned char>());
        else
            msg->value = data->get_data(msg->target);
    }

protected:
    /** Answers a read on the calling thread with `answer` when the handler is between two
        passes (serve_between_passes). Whatever data the read carried is dropped first, as on
        the thread.
        One read at a time is answered so: the reads that come meanwhile are queued, and the
        thread answers them in one pass. Reads of many connections answered side by side on
        their own threads (the lock shared among them) were slower at 16 connections than
        this (docs/benchmarks.md). */
    template <typename Answer>
    bool serve_read_between_passes(std::unique_ptr<Msg>& msg, Answer&& answer)
    {
        if (!msg || !msg->is_read())
            return false;
        return serve_between_passes(msg, [&answer](std::unique_ptr<Msg>& read) {
            read->mode = SET_DATA_NONE;
            read->value = DataModelValue();
            return answer(read);
        });
    }

    /** Runs `serve` on the calling thread for a message when the handler is between two
        passes (its pass lock free, no thread waiting for it) and nothing waits in its queue,
        so that the message cannot overtake one queued before it nor run beside a pass:
        `serve` runs under the pass lock, as the thread's own pass would, and says whether it
        took the message (false leaves it, unchanged, to be queued). A write carried out so
        saves the two thread hand-offs of a queued one and keeps the handler the one place
        where its writes happen, one at a time and in the order they came. */
    template <typename Serve>
    bool serve_between_passes(std::unique_ptr<Msg>& msg, Serve&& serve)
    {
        if (!msg)
            return false;
        // A thread that waits for its pass goes first: askers that keep coming must not hold
        // the thread's own work back.
        if (passes_waiting.load() != 0)
            return false;
        std::unique_lock<std::mutex> pass(pass_mutex, std::try_to_lock);
        if (!pass.owns_lock() || num_available() != 0)
            return false;
        return serve(msg);
    }

    /** Holds the pass lock alone: the handler's thread for each pass over its queue, and
        whatever must not run beside a pass. */
    std::unique_lock<std::mutex> begin_pass()
    {
        ++passes_waiting;
        std::unique_lock<std::mutex> pass(pass_mutex);
        --passes_waiting;
        return pass;
    }

private:
    /** Held for a pass (begin_pass), and by a message served on an asker's thread. */
    std::mutex pass_mutex;
    std::atomic<int> passes_waiting{0};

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

    /** One pass as above, with reads told apart from every other command: this is where each
        handler thread of the daemon takes its messages, so that no path of a handler that
        stores, sends or acts ever sees a read. A read (Msg::is_read) goes to answer_read,
        which leaves the key's value in the message and changes nothing; whatever data the read
        carried is dropped first, as it is no value to store nor an answer to give back. Every
        other command goes to act. */
    template <typename Read, typename Act>
    void drain(Read&& answer_read, Act&& act)
    {
        drain([&](std::unique_ptr<Msg>& msg) {
            if (!msg->is_read())
            {
                act(msg);
                return;
            }
            msg->mode = SET_DATA_NONE;
            msg->value = DataModelValue();
            answer_read(msg);
        });
    }
};
