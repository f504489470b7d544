#pragma once
// Asking handler threads and waiting for their answers: what every object that dispatches
// messages and waits for the reply callbacks needs. One MsgRequest serves one asker, one
// request at a time; a request is one message or several, dispatched one after the other and
// then waited for together.
//
// - Every request has a number, and every reply callback handed out carries the number of its
//   request: an answer that comes once its request is over (given up after the wait limit, or
//   replaced by the next one) is dropped, never taken for an answer of a later request.
// - A wait is bounded: it ends when every queued message was answered or dropped, or when the
//   wait limit passes (counted from the start of the wait, or from the latest answer).
// - A message that a handler destroys without calling its reply callback is a dropped message:
//   each reply callback holds a ticket whose destruction without an answer reports the drop,
//   so the wait ends at once rather than after the limit.
// - A message that the dispatcher did not queue is neither waited for nor counted as dropped.
//
// Answers arrive on the handlers' threads; everything here may be called from any thread. The
// state the reply callbacks reach is shared with them, so a callback that outlives its
// MsgRequest (a handler still holding the message) finds it closed and does nothing.
#include "Dispatch/Msg.h"
#include "Dispatch/MsgDispatcher.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

/** How the wait of a request ended. */
enum MsgWaitEnd : int
{
    /** Every queued message was answered (also: nothing was queued). */
    MSG_WAIT_ANSWERED = 0,
    /** Every queued message was answered or dropped, and at least one was dropped. */
    MSG_WAIT_DROPPED = 1,
    /** The wait limit passed with answers still out. */
    MSG_WAIT_TIMED_OUT = 2,
    /** The request was given up: the asker stops (cancel), or a new request replaced it. */
    MSG_WAIT_CANCELLED = 3
};

/** From when a wait limit counts. */
enum MsgWaitLimit : int
{
    /** From the start of the wait: the whole request gets the limit. */
    MSG_LIMIT_TOTAL = 0,
    /** From the latest answer or drop: a long request goes on as long as answers keep coming. */
    MSG_LIMIT_SINCE_LAST_ANSWER = 1
};

/** What one request got back. */
struct MsgOutcome
{
    MsgWaitEnd end = MSG_WAIT_ANSWERED;
    /** The dispatcher's status of the last message sent (DISPATCH_REFUSED when none was). */
    int status = DISPATCH_REFUSED;
    /** Messages queued, answered and dropped. */
    int sent = 0;
    int answered = 0;
    int dropped = 0;
    /** The result code and the value of the latest answer: of the single message of a
        one-message request. */
    int32_t result = 0;
    DataModelValue value;

    /** At least one message was queued, and every queued one was answered. */
    bool answered_all() const { return sent > 0 && end == MSG_WAIT_ANSWERED; }
};

class MsgRequest
{
public:
    /** Runs on the handler's thread with every answer of the request in flight, before the
        answer is counted; it may take the message out of the pointer. */
    using AnswerHook = std::function<void(std::unique_ptr<Msg>&)>;
    /** Dispatches one message with the given reply callback; gives the dispatcher's status. */
    using Dispatch = std::function<int(MsgCallback)>;

    MsgRequest();
    /** Closes: answers that come later are dropped. Waits for an answer hook that runs. */
    ~MsgRequest();

    MsgRequest(const MsgRequest&) = delete;
    MsgRequest& operator=(const MsgRequest&) = delete;

    /** Starts the next request (with the hook for each of its answers); a request that was
        not waited for is replaced and its answers are dropped from now on. Its number. */
    uint64_t begin(AnswerHook hook = AnswerHook());
    /** Dispatches one message of the request in flight through `dispatch_with`, with a reply
        callback of this request. A queued message (DISPATCH_QUEUED) is waited for. The
        dispatcher's status. */
    int send(const Dispatch& dispatch_with);
    /** Waits for the answers of the request in flight, at most `limit` (see MsgWaitLimit),
        and ends the request. Returns at once when nothing was queued. */
    MsgOutcome wait(std::chrono::milliseconds limit, MsgWaitLimit counted = MSG_LIMIT_TOTAL);
    /** A request of one message: begin, send and wait. */
    MsgOutcome ask(const Dispatch& dispatch_with, std::chrono::milliseconds limit);

    /** An answer that comes without a reply callback of this object (an asker's
        MsgResponder::receive_response): counted for the request in flight, dropped when none
        is. */
    void answer(std::unique_ptr<Msg>& msg);
    /** Ends the wait in flight at once, and makes every later wait end at once (the asker
        stops for good). */
    void cancel();

    /** True while a request holds queued messages that nobody has waited for yet. */
    bool pending() const;
    /** The number of the latest request (0 before the first). */
    uint64_t number() const;

    struct Shared;

private:
    std::shared_ptr<Shared> shared;
};
