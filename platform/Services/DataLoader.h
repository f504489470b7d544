#pragma once
// Applies a whole set of key values at once: one message per eligible key goes to the handler
// threads, all of them queued before the first wait, and the load returns once every queued
// message has been answered.
// - With the data model's own entries it makes the handlers send the stored values of the DSP
//   and data-block keys to the cores (start-up, and after a netlist was started).
// - With a map of values (a preset) it writes the values, and then tells every update
//   connection of the front end about them in one "Update" and one "UpdateStr" message.
//
// A load never waits for ever: when no answer has come for the reply wait limit, it gives up
// on the messages still out, says how many, and reports failure; a message that a handler
// drops without answering is given up at once. An answer that comes after its load was given
// up is recognised and not counted for a later load.
#include "DataModel/DataModel.h"
#include "Dispatch/MsgDispatcher.h"
#include "Dispatch/MsgRequest.h"
#include "Dispatch/MsgResponder.h"

#include <mutex>
#include <string>
#include <unordered_map>

class DravikDataLoader : public MsgDispatcher, public MsgResponder
{
public:
    /** The one loader, made on the first call; in the daemon it lives until the process ends. */
    static DravikDataLoader* GetInstance();
    /** Deletes the daemon's loader (no load may be under way): the next GetInstance() makes a new
        one. The daemon never does; a test does, so that the next test meets it as a new run of the
        daemon would. Nothing may use it meanwhile. */
    static void ClearInstance();
    ~DravikDataLoader() override;

    /** Sends the stored value of every DSP ("Set") and data-block ("SetStr") key of an
        eligible type to its handler. True when every queued message was answered (also when
        there was nothing to do). */
    bool data_loader(std::unordered_map<std::string, DataModel>& entries);
    /** Writes the values (silently) through the DSP, hardware and control handlers and then
        broadcasts them to the update connections; control keys only while the control engine
        has passed its check. True when every queued message was answered. */
    bool data_loader(const std::unordered_map<std::string, DataModelValue>& values);

    /** The reply callback of every message a load dispatches: counts the answer for the load
        that sent it (nothing, once that load is over) and destroys the message. */
    void receive_response(std::unique_ptr<Msg>& msg) override;

    /** True for a key a load applies: a target of a known kind whose type field is 0, 2, 3,
        4, 5 or 9. */
    static bool is_eligible(const std::string& key);

    /** How long a load waits without any answer before it gives up on the rest. */
    static void set_reply_wait_limit(int milliseconds);
    static int get_reply_wait_limit();
    static constexpr int C_DefaultReplyWaitLimitMs = 10000;

protected:
    DravikDataLoader();

private:
    /** Dispatches one message of the current load, with receive_response as its reply
        callback; true when it was queued. */
    bool xsend(SetDataMode mode, OrvaneDravikCommandID cmd, const std::string& key, const DataModelValue& value);
    /** Waits until every queued message of the current load was answered or dropped, or
        until the wait limit passes without an answer (then a console and a log line say how
        many are missing), and ends the load. The number of answers that came. */
    int xwait_for_replies(int queued);
    /** A running netlist: without it a load does nothing. */
    static bool xready();
    /** The control engine passed its check: without it the control keys are left out. */
    static bool xengine_ready();

    std::mutex load_mutex;
    /** The current load: its messages, their answers, and the number that tells a late
        answer of an earlier load. */
    MsgRequest load_requests;
};
